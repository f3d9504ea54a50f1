#include "text/TextFileEncoding.h"

#include "text/ByteScan.h"
#include "text/EditorText.h"
#include "text/FastDecode.h"
#include "text/HighBytes.h"
#include "text/OneByteEncode.h"

#include <QStringEncoder>
#include <QSysInfo>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <clocale>
#include <langinfo.h>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterHandle = std::unique_ptr<UConverter, ConverterCloser>;

// The ISO 8859 parts are code pages 28591 to 28606.
constexpr int Iso8859Base = 28590;
constexpr int Iso8859Parts = 16;

// A code page known by name: its ICU converter (none where ICU's windows-N
// serves), and the names the C library gives the character set. Other code
// pages go by number: windows-N and CPN, and ISO-8859-N above Iso8859Base.
struct NamedCodePage {
    int codePage;
    const char* icuName;
    std::array<const char*, 4> charsets;
};

constexpr NamedCodePage NamedCodePages[] = {
    {CodePageUtf8, "UTF-8", {"UTF-8", "UTF8", "ANSI_X3.4-1968", "ASCII"}},
    {20866, "KOI8-R", {"KOI8-R"}},
    {21866, "KOI8-U", {"KOI8-U"}},
    {20932, "EUC-JP", {"EUC-JP"}},
    {51949, "EUC-KR", {"EUC-KR"}},
    {54936, "GB18030", {"GB18030"}},
    {50220, "ISO-2022-JP", {}},
    {932, nullptr, {"SHIFT_JIS"}},
    {936, nullptr, {"GB2312", "GBK"}},
    {950, nullptr, {"BIG5", "BIG5-HKSCS"}},
    {874, nullptr, {"TIS-620"}},
};

QByteArray icuNameForCodePage(int codePage)
{
    for (const NamedCodePage& row : NamedCodePages) {
        if (row.codePage == codePage && row.icuName)
            return row.icuName;
    }
    if (codePage > Iso8859Base && codePage <= Iso8859Base + Iso8859Parts)
        return "ISO-8859-" + QByteArray::number(codePage - Iso8859Base);
    return "windows-" + QByteArray::number(codePage);
}

ConverterHandle openConverter(int codePage)
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterHandle converter(ucnv_open(icuNameForCodePage(codePage).constData(), &status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        converter.reset(ucnv_open(("cp" + QByteArray::number(codePage)).constData(), &status));
    }
    if (U_FAILURE(status)) {
        // An unknown code page still has to open and save: fall back to Latin-1,
        // which maps every byte.
        status = U_ZERO_ERROR;
        converter.reset(ucnv_open("ISO-8859-1", &status));
    }
    return converter;
}

// Runs ICU over the whole input in bounded chunks so no length has to fit in
// 32 bits. Returns false when a strict conversion stops on an error.
bool toUnicode(UConverter* converter, const char* bytes, qsizetype size, QString& out)
{
    out.resize(size + 16);
    auto* target = reinterpret_cast<UChar*>(out.data());
    auto* targetLimit = target + out.size();
    const char* source = bytes;
    const char* sourceLimit = bytes + size;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, targetLimit, &source, sourceLimit, nullptr, true, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            const qsizetype used = target - reinterpret_cast<UChar*>(out.data());
            out.resize(out.size() + (sourceLimit - source) + 1024);
            target = reinterpret_cast<UChar*>(out.data()) + used;
            targetLimit = reinterpret_cast<UChar*>(out.data()) + out.size();
            continue;
        }
        if (U_FAILURE(status))
            return false;
        break;
    }
    out.truncate(target - reinterpret_cast<UChar*>(out.data()));
    return true;
}

// Appends the encoded text to out; the converter keeps a lead surrogate that
// ends a piece until the next one.
void fromUnicode(UConverter* converter, QStringView text, bool last, QByteArray& out)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * qsizetype(ucnv_getMaxCharSize(converter)) + 16);
    char* target = out.data() + start;
    const auto* source = reinterpret_cast<const UChar*>(text.data());
    const auto* sourceLimit = source + text.size();
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, sourceLimit, nullptr, last, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            const qsizetype used = target - out.data();
            out.resize(out.size() * 2 + 16);
            target = out.data() + used;
            continue;
        }
        break;
    }
    out.truncate(target - out.data());
}

QString decodeUtf16(const char* bytes, qsizetype size, bool bigEndian)
{
    const qsizetype units = size / 2;
    if (units == 0)
        return {};
    QString out(units, Qt::Uninitialized);
    auto* dest = reinterpret_cast<char16_t*>(out.data());
    if (bigEndian)
        qFromBigEndian<char16_t>(bytes, units, dest);
    else
        qFromLittleEndian<char16_t>(bytes, units, dest);
    return out;
}

// How many bytes from the start are below 0x80.
qsizetype asciiPrefix(const char* bytes, qsizetype size)
{
    return ByteScan::NextNonAscii(bytes, bytes + size) - bytes;
}

void encodeUtf16(QStringView text, bool bigEndian, QByteArray& out)
{
    // An empty view may have no data pointer at all, and memcpy must not see it.
    if (text.isEmpty())
        return;
    const qsizetype start = out.size();
    out.resize(start + text.size() * 2);
    if (bigEndian)
        qToBigEndian<char16_t>(text.utf16(), text.size(), out.data() + start);
    else
        qToLittleEndian<char16_t>(text.utf16(), text.size(), out.data() + start);
}

} // namespace

QByteArray TEncoding::GetPreamble() const
{
    switch (m_codePage) {
    case CodePageUtf16LE: return QByteArray("\xFF\xFE", 2);
    case CodePageUtf16BE: return QByteArray("\xFE\xFF", 2);
    case CodePageUtf8: return QByteArray("\xEF\xBB\xBF", 3);
    default: return {};
    }
}

std::optional<QString> TEncoding::GetString(const char* bytes, qsizetype size) const
{
    switch (m_kind) {
    case Kind::Utf16LE:
        return decodeUtf16(bytes, size, false);
    case Kind::Utf16BE:
        return decodeUtf16(bytes, size, true);
    case Kind::Utf8: {
        ConverterHandle converter = openConverter(CodePageUtf8);
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        QString out;
        if (!toUnicode(converter.get(), bytes, size, out))
            return std::nullopt;
        return out;
    }
    case Kind::Ansi: {
        ConverterHandle converter = openConverter(m_codePage);
        QString out;
        toUnicode(converter.get(), bytes, size, out);
        return out;
    }
    }
    return std::nullopt;
}

QByteArray TEncoding::GetBytes(const QString& text) const
{
    QByteArray bytes;
    TEncoder(*this).EncodeInto(text, true, bytes);
    return bytes;
}

struct TEncoder::Converter {
    Converter(int codePage) : handle(openConverter(codePage))
    {
        if (codePage != CodePageUtf8) {
            // Like the legacy conversion: best-fit mappings first, then "?".
            UErrorCode status = U_ZERO_ERROR;
            ucnv_setFallback(handle.get(), true);
            ucnv_setSubstChars(handle.get(), "?", 1, &status);
        }
    }
    ConverterHandle handle;
};

namespace {
bool singleByteOverAscii(int codePage);
} // namespace

TEncoder::TEncoder(const TEncoding& encoding)
    : m_encoding(encoding)
{
    if (encoding.kind() == TEncoding::Kind::Ansi && encoding.CodePage() != CodePageUtf8)
        m_converter = std::make_unique<Converter>(encoding.CodePage());
    if (encoding.CodePage() == CodePageUtf8 || (m_converter && singleByteOverAscii(encoding.CodePage())))
        m_highBytes = std::make_unique<HighBytes>(
            [this](char16_t unit, QByteArray& out) { EncodeInto(QStringView(&unit, 1), true, out); });
}

TEncoder::~TEncoder() = default;

QByteArrayView TEncoder::Encode(QStringView text, bool last)
{
    m_buffer.resize(0); // keeps the allocation for the next piece
    EncodeInto(text, last, m_buffer);
    return m_buffer;
}

QByteArrayView TEncoder::EncodePiece(TextPiece text, bool last)
{
    if (!text.IsOneByte() || text.isEmpty())
        return Encode(text.Utf16(), last);
    m_buffer.resize(0);
    if (!m_converter && m_encoding.CodePage() != CodePageUtf8) {
        encodeOneByteAsUtf16(text, last);
        return m_buffer;
    }
    // A held surrogate must meet what follows it; code pages over ASCII and
    // UTF-8 take each unit on its own (Latin-1 being a window of its own),
    // others go through the converter.
    if (!m_heldSurrogate && m_highBytes) {
        m_highBytes->Append(text, m_buffer);
    } else {
        m_widened.resize(text.size());
        text.WidenInto(reinterpret_cast<char16_t*>(m_widened.data()));
        EncodeInto(m_widened, last, m_buffer);
    }
    return m_buffer;
}

void TEncoder::encodeOneByteAsUtf16(TextPiece text, bool last)
{
    // In one pass, as EncodeInto would have it widened: the held surrogate
    // first, and one that ends the piece held in turn.
    const char16_t held = std::exchange(m_heldSurrogate, 0);
    qsizetype size = text.size();
    if (!last && QChar::isHighSurrogate(text.Unit(size - 1)))
        m_heldSurrogate = text.Unit(--size);
    const bool bigEndian = m_encoding.kind() == TEncoding::Kind::Utf16BE;
    const bool swap = bigEndian == (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
    m_buffer.resize((size + (held ? 1 : 0)) * 2);
    auto* out = reinterpret_cast<char16_t*>(m_buffer.data());
    if (held)
        *out++ = swap ? char16_t((held << 8) | (held >> 8)) : held;
    // Tables change with the chunk; a text has few of them, in runs.
    if (text.High() != m_windowOf) {
        m_windowOf = text.High();
        m_window = OneByteEncode::WindowOf(m_windowOf);
    }
    OneByteEncode::ToUtf16(text.Bytes(), size, text.High(), m_window, swap, out);
}

void TEncoder::EncodeInto(QStringView text, bool last, QByteArray& out)
{
    // A lead surrogate that ends a piece waits for the rest of its pair, so
    // every piece can be converted on its own.
    if (m_heldSurrogate) {
        m_joined.resize(0);
        m_joined.append(QChar(m_heldSurrogate));
        m_joined.append(text);
        m_heldSurrogate = 0;
        text = m_joined;
    }
    if (!last && !text.isEmpty() && text.back().isHighSurrogate()) {
        m_heldSurrogate = text.back().unicode();
        text.chop(1);
    }
    if (m_encoding.CodePage() == CodePageUtf8) {
        // Qt's encoder is the fast one, and writes a lone surrogate as U+FFFD.
        QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const qsizetype start = out.size();
        out.resize(start + utf8.requiredSpace(text.size()));
        char* end = utf8.appendToBuffer(out.data() + start, text);
        out.truncate(end - out.data());
    } else if (m_converter) {
        fromUnicode(m_converter->handle.get(), text, true, out);
    } else {
        encodeUtf16(text, m_encoding.kind() == TEncoding::Kind::Utf16BE, out);
    }
}

namespace {

// The converter holds the start of a sequence it has not finished.
bool holdsPart(UConverter* converter)
{
    UErrorCode status = U_ZERO_ERROR;
    return ucnv_toUCountPending(converter, &status) != 0;
}

} // namespace

// Lenient: strict UTF-8 has a decoder of its own.
struct TDecoder::Converter {
    explicit Converter(int codePage) : handle(openConverter(codePage)) {}
    ConverterHandle handle;
};

namespace {

// A single-byte code page whose bytes below 0x80 are ASCII: they need no
// converter, and a converter holds nothing between them.
bool singleByteOverAscii(int codePage)
{
    const ConverterHandle converter = openConverter(codePage);
    if (!converter || ucnv_getType(converter.get()) != UCNV_SBCS)
        return false;
    char bytes[128];
    for (int byte = 0; byte < 128; ++byte)
        bytes[byte] = char(byte);
    UChar units[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t count = ucnv_toUChars(converter.get(), units, 128, bytes, 128, &status);
    if (U_FAILURE(status) || count != 128)
        return false;
    for (int byte = 0; byte < 128; ++byte) {
        if (units[byte] != byte)
            return false;
    }
    return true;
}

// A single-byte code page's table, made once for each code page from its
// converter, a byte at a time: what it makes of a byte is what it makes of
// that byte anywhere, an unmapped one included. None where the code page is
// not single-byte, or a byte does not make one code unit.
std::shared_ptr<const FastDecode::ByteTable> byteTableFor(int codePage)
{
    static std::mutex mutex;
    static std::map<int, std::shared_ptr<const FastDecode::ByteTable>> tables;
    const std::lock_guard lock(mutex);
    if (const auto found = tables.find(codePage); found != tables.end())
        return found->second;
    std::shared_ptr<const FastDecode::ByteTable> table;
    const ConverterHandle converter = openConverter(codePage);
    const UConverterType type = converter ? ucnv_getType(converter.get()) : UCNV_UNSUPPORTED_CONVERTER;
    if ((type == UCNV_SBCS || type == UCNV_LATIN_1 || type == UCNV_US_ASCII) && ucnv_getMaxCharSize(converter.get()) == 1) {
        std::array<char16_t, 256> units {};
        bool single = true;
        for (int byte = 0; byte < 256 && single; ++byte) {
            const char in = char(byte);
            UChar out[4];
            UErrorCode status = U_ZERO_ERROR;
            single = ucnv_toUChars(converter.get(), out, 4, &in, 1, &status) == 1 && U_SUCCESS(status);
            units[size_t(byte)] = out[0];
        }
        if (single)
            table = std::make_shared<const FastDecode::ByteTable>(units);
    }
    tables.emplace(codePage, table);
    return table;
}

} // namespace

TDecoder::TDecoder(const TEncoding& encoding)
    : m_encoding(encoding)
{
    if (encoding.kind() == TEncoding::Kind::Utf8) {
        m_utf8 = true;
        m_passesAscii = true;
    } else if (encoding.kind() == TEncoding::Kind::Ansi && encoding.CodePage() == CodePageUtf8) {
        // Lenient: what is well formed goes through the fast decoder, the
        // rest through ICU, which puts in U+FFFD as it always did.
        m_utf8 = true;
        m_converter = std::make_unique<Converter>(CodePageUtf8);
        m_passesAscii = true;
    } else if (encoding.kind() == TEncoding::Kind::Ansi) {
        m_table = byteTableFor(encoding.CodePage());
        if (m_table) {
            m_passesAscii = m_table->PassesAscii();
            m_oneByteHigh = m_table->OneByteHigh();
        } else {
            m_converter = std::make_unique<Converter>(encoding.CodePage());
            m_passesAscii = encoding.CodePage() == CodePageUtf8 || singleByteOverAscii(encoding.CodePage());
        }
    }
}

bool TDecoder::HoldsPart() const
{
    if (m_heldCount > 0)
        return true;
    return m_converter && holdsPart(m_converter->handle.get());
}

TDecoder::~TDecoder() = default;

namespace {

// Runs of ASCII shorter than this go through the converter with the rest.
constexpr qsizetype AsciiRunBytes = 64;
// The converter takes this much at a time, and a long run of ASCII is looked
// for only where it stops: a scan ahead for runs cost text in other
// scripts a pass of its own (13 ms for 100 MB of Cyrillic), and the fast
// decoder and the narrowing take short runs at vector speed anyway.
constexpr qsizetype ConverterStepBytes = qsizetype(16) << 10;

} // namespace

bool TDecoder::Decode(QByteArrayView bytes, bool last, const std::function<void(TextPiece)>& text)
{
    if (m_failed)
        return false;
    if (!m_passesAscii || m_oneByteHigh)
        return convert(bytes, last, text);
    // ASCII is its own UTF-8, its own code-page text here and its own
    // Latin-1: long runs of it go out as they are, and the rest goes through
    // the converter. A run may not start while the converter holds part of
    // a sequence.
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
        const qsizetype run = asciiPrefix(at, end - at);
        if (run >= AsciiRunBytes && !HoldsPart()) {
            m_icuUntilAscii = false;
            text(TextPiece::Latin1(at, run));
            at += run;
            continue;
        }
        const char* const next = at + std::min<qsizetype>(end - at, std::max<qsizetype>(run, 1) + ConverterStepBytes);
        if (!convert(QByteArrayView(at, next), last && next == end, text))
            return false;
        at = next;
    }
    if (last && bytes.isEmpty())
        return convert({}, true, text);
    if (last && HoldsPart())
        return convert({}, true, text);
    return true;
}

namespace {

// Bytes decoded at a time, so that they and their text stay in the cache.
constexpr qsizetype DecodeStepBytes = qsizetype(1) << 16;
// Bytes decoded to UTF-16 where decoding one byte a unit stopped: the
// character it stopped at and a little after.
constexpr qsizetype OneByteStopBytes = 64;

} // namespace

bool TDecoder::convert(QByteArrayView bytes, bool last, const std::function<void(TextPiece)>& text)
{
    if (m_failed)
        return false;
    if (m_utf8)
        return convertUtf8(bytes, last, text);
    if (m_oneByteHigh) {
        if (!bytes.isEmpty())
            text(TextPiece::OneByte(bytes.data(), bytes.size(), m_oneByteHigh));
        return true;
    }
    if (m_table) {
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype step = std::min(bytes.size() - at, DecodeStepBytes);
            m_buffer.resize(step + FastDecode::OutSlack);
            auto* const out = reinterpret_cast<char16_t*>(m_buffer.data());
            m_table->Decode(bytes.data() + at, step, out);
            text(TextPiece(QStringView(out, step)));
            at += step;
        }
        return true;
    }
    if (!m_converter) {
        // UTF-16: a byte that ends a piece waits for its partner; a last odd
        // byte is dropped.
        const bool bigEndian = m_encoding.kind() == TEncoding::Kind::Utf16BE;
        if (m_heldByte >= 0 && !bytes.isEmpty()) {
            const char pair[2] = {char(m_heldByte), bytes.front()};
            const char16_t unit = bigEndian ? qFromBigEndian<char16_t>(pair) : qFromLittleEndian<char16_t>(pair);
            m_heldByte = -1;
            bytes = bytes.sliced(1);
            text(TextPiece(QStringView(&unit, 1)));
        }
        const qsizetype units = bytes.size() / 2;
        if (bytes.size() % 2)
            m_heldByte = static_cast<unsigned char>(bytes.back());
        // The bytes in the machine's order, aligned, are the units already:
        // they go as they are, lone surrogates and all.
        const bool asTheyAre = (Q_BYTE_ORDER == Q_BIG_ENDIAN) == bigEndian
            && reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(char16_t) == 0;
        if (units > 0 && asTheyAre) {
            text(TextPiece(QStringView(reinterpret_cast<const char16_t*>(bytes.data()), units)));
        } else if (units > 0) {
            m_buffer.resize(units);
            auto* out = reinterpret_cast<char16_t*>(m_buffer.data());
            if (bigEndian)
                qFromBigEndian<char16_t>(bytes.data(), units, out);
            else
                qFromLittleEndian<char16_t>(bytes.data(), units, out);
            text(TextPiece(m_buffer));
        }
        return true;
    }
    return convertIcu(bytes, last, text);
}

bool TDecoder::convertIcu(QByteArrayView bytes, bool last, const std::function<void(TextPiece)>& text)
{
    // ICU, in bounded steps, so no length has to fit in 32 bits.
    m_buffer.resize(std::min<qsizetype>(bytes.size(), 1 << 16) + 64);
    const char* source = bytes.data();
    const char* const sourceLimit = source + bytes.size();
    for (;;) {
        auto* const start = reinterpret_cast<UChar*>(m_buffer.data());
        UChar* target = start;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(m_converter->handle.get(), &target, start + m_buffer.size(), &source, sourceLimit, nullptr,
                       last, &status);
        if (target > start)
            text(TextPiece(QStringView(start, target - start)));
        if (status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(status)) {
            m_failed = true;
            return false;
        }
        return true;
    }
}

bool TDecoder::convertUtf8(QByteArrayView bytes, bool last, const std::function<void(TextPiece)>& text)
{
    // Lenient UTF-8 that met an ill-formed sequence goes through ICU up to
    // and with the next ASCII byte, after which ICU holds nothing, as
    // before the sequence: from there on its text and the fast decoder's
    // are the same.
    const auto throughIcu = [&]() {
        const char* const ascii =
            std::find_if(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
        const qsizetype upto = ascii == bytes.end() ? bytes.size() : ascii - bytes.begin() + 1;
        m_icuUntilAscii = upto == bytes.size() && (upto == 0 || static_cast<unsigned char>(bytes[upto - 1]) >= 0x80);
        const bool done = convertIcu(bytes.first(upto), last && upto == bytes.size(), text);
        bytes = bytes.sliced(upto);
        return done;
    };
    if (m_icuUntilAscii && !throughIcu())
        return false;
    if (m_icuUntilAscii)
        return true;
    // A character the last bytes ended inside of is finished first, on its
    // own; what is held is well formed so far.
    if (m_heldCount > 0) {
        const auto lead = static_cast<unsigned char>(m_held[0]);
        const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const int taken = int(std::min<qsizetype>(length - m_heldCount, bytes.size()));
        // An empty view may have no data pointer at all, and memcpy must not see it.
        if (taken > 0)
            std::memcpy(m_held + m_heldCount, bytes.data(), size_t(taken));
        char16_t units[4 + FastDecode::OutSlack];
        const FastDecode::Utf8Step step = FastDecode::Utf8ToUtf16(m_held, m_heldCount + taken, units, FastDecode::Path());
        if ((step.illFormed || (step.read == 0 && last)) && !m_converter) {
            m_failed = true;
            return false;
        }
        if (step.illFormed || (step.read == 0 && last)) {
            // ICU takes the held bytes, and the rest as after any other
            // ill-formed sequence.
            const int held = std::exchange(m_heldCount, 0);
            if (!convertIcu(QByteArrayView(m_held, held), last && bytes.isEmpty(), text) || !throughIcu())
                return false;
            if (m_icuUntilAscii)
                return true;
        } else if (step.read == 0) {
            m_heldCount += taken;
            return true;
        } else {
            m_heldCount = 0;
            text(TextPiece(QStringView(units, step.written)));
            bytes = bytes.sliced(taken);
        }
    }
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype step = std::min(bytes.size() - at, DecodeStepBytes);
        if (const OneByteTarget target = m_target ? m_target() : OneByteTarget(); target.window != 0) {
            m_oneByte.resize(step + FastDecode::OutSlack);
            const FastDecode::Utf8Step done =
                FastDecode::Utf8ToBytes(bytes.data() + at, step, m_oneByte.data(), target.window, target.given);
            if (done.written > 0)
                text(TextPiece::OneByte(m_oneByte.constData(), done.written, target.high));
            at += done.read;
            if (at == bytes.size())
                break;
            // What it stopped at goes to UTF-16, a short step, and the
            // bytes after it one byte a unit again.
            step = std::min<qsizetype>(bytes.size() - at, OneByteStopBytes);
        }
        m_buffer.resize(step + FastDecode::OutSlack);
        auto* const out = reinterpret_cast<char16_t*>(m_buffer.data());
        const FastDecode::Utf8Step done = FastDecode::Utf8ToUtf16(bytes.data() + at, step, out);
        // The text before an ill-formed sequence goes out, as ICU's would.
        if (done.written > 0)
            text(TextPiece(QStringView(out, done.written)));
        at += done.read;
        if (done.illFormed && !m_converter) {
            m_failed = true;
            return false;
        }
        if (done.illFormed) {
            bytes = bytes.sliced(at);
            at = 0;
            if (!throughIcu())
                return false;
            if (m_icuUntilAscii)
                return true;
            continue;
        }
        // The bytes end inside a character: its start waits for the rest.
        if (done.read < step && at + (step - done.read) == bytes.size()) {
            m_heldCount = int(bytes.size() - at);
            std::memcpy(m_held, bytes.data() + at, size_t(m_heldCount));
            break;
        }
    }
    if (last && m_heldCount > 0 && !m_converter) {
        m_failed = true;
        return false;
    }
    if (last && m_heldCount > 0) {
        // ICU makes what it makes of a sequence cut short by the end.
        const int held = std::exchange(m_heldCount, 0);
        return convertIcu(QByteArrayView(m_held, held), true, text);
    }
    return true;
}

DetectedEncoding GetBufferEncoding(const QByteArray& bytes, const TEncoding& defaultEncoding)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {TEncoding::UTF8(), 3};
    if (bytes.startsWith("\xFF\xFE"))
        return {TEncoding::Unicode(), 2};
    if (bytes.startsWith("\xFE\xFF"))
        return {TEncoding::BigEndianUnicode(), 2};
    return {defaultEncoding, 0};
}

DecodedFile DecodeFileBytes(const QByteArray& bytes, const TEncoding& defaultEncoding)
{
    const DetectedEncoding detected = GetBufferEncoding(bytes, defaultEncoding);
    const qsizetype payload = bytes.size() - detected.preambleLength;
    std::optional<QString> text = detected.encoding.GetString(bytes.constData() + detected.preambleLength, payload);
    if (!text || (payload > 0 && text->isEmpty()))
        return {detected.encoding, std::nullopt};
    return {detected.encoding, AdjustLineBreaks(*text)};
}

int CodePageFromCharsetName(const QByteArray& charset)
{
    const QByteArray name = charset.toUpper();
    if (name.isEmpty())
        return CodePageUtf8;
    for (const NamedCodePage& row : NamedCodePages) {
        for (const char* charsetName : row.charsets) {
            if (charsetName && name == charsetName)
                return row.codePage;
        }
    }
    if (name.startsWith("CP") || name.startsWith("WINDOWS-")) {
        bool ok = false;
        const int number = name.mid(name.indexOf(name.startsWith("CP") ? "P" : "-") + 1).toInt(&ok);
        if (ok)
            return number;
    }
    if (name.startsWith("ISO-8859-")) {
        bool ok = false;
        const int part = name.mid(9).toInt(&ok);
        if (ok && part >= 1 && part <= Iso8859Parts)
            return Iso8859Base + part;
    }
    return 0;
}

int SystemAnsiCodePage()
{
    // Only the character set is needed, and Qt sets the locale the same way.
    std::setlocale(LC_ALL, "");
    const int codePage = CodePageFromCharsetName(nl_langinfo(CODESET));
    // A character set without a Windows number is read as UTF-8, like the C locale.
    return codePage != 0 ? codePage : CodePageUtf8;
}
