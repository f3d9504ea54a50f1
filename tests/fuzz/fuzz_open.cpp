// Bytes of a file to the text the editor shows. The first byte picks the
// machine's ANSI code page and whether AVX2 may be used, the second how the
// loader gets the bytes cut into pieces and chunks; the rest is the file.
#include "tests/support/IcuReference.h"
#include "text/ByteScan.h"
#include "text/EditorText.h"
#include "text/FastDecode.h"
#include "text/TextFileEncoding.h"
#include "text/TextLoader.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The fast decoders on every path they have against ICU. Strict UTF-8
// decoded at once: the same text up to where ICU's converter stops, and a
// stop where it stops. Through the decoder, in two pieces cut at `cut`, as
// the loader uses it: the same text as ICU makes of the whole, or a failure
// where ICU fails.
void checkFastDecoders(const QByteArray& payload, const TEncoding& encoding, qsizetype cut)
{
    if (encoding.kind() == TEncoding::Kind::Utf8) {
        const IcuUtf8 icu = DecodeWithIcuUtf8(payload);
        std::vector<char16_t> fast(size_t(payload.size() + FastDecode::OutSlack));
        for (const FastDecode::Path& path : FastDecode::Paths()) {
            const FastDecode::Utf8Step step =
                FastDecode::Utf8ToUtf16(payload.constData(), payload.size(), fast.data(), path);
            check(QStringView(fast.data(), step.written) == icu.text);
            check((step.illFormed || step.read < payload.size()) == icu.failed);
        }
    }
    const std::optional<QString> icuText = encoding.GetString(payload);
    const QByteArrayView bytes(payload);
    const bool avx2 = ByteScan::avx2Allowed;
    for (const FastDecode::Path& path : FastDecode::Paths()) {
        FastDecode::vectorAllowed = path.target != 0;
        ByteScan::avx2Allowed = std::string_view(path.name) == "AVX2";
        if (!(FastDecode::BestPath() == path))
            continue;
        TDecoder decoder(encoding);
        QString text;
        const auto add = [&](TextPiece piece) {
            QString units(piece.size(), Qt::Uninitialized);
            piece.WidenInto(reinterpret_cast<char16_t*>(units.data()));
            text += units;
        };
        const bool decoded = decoder.Decode(bytes.first(cut), false, add) && decoder.Decode(bytes.sliced(cut), true, add);
        check(decoded == icuText.has_value());
        check(!decoded || text == *icuText);
    }
    FastDecode::vectorAllowed = true;
    ByteScan::avx2Allowed = avx2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int CodePages[] = {65001, 1251, 1252, 932};
    const TEncoding ansi = TEncoding::Ansi(CodePages[data[0] % 4]);
    // The 64-byte passes built for SSE2 as well as those for AVX2.
    ByteScan::avx2Allowed = (data[0] & 4) != 0;
    std::uint32_t seed = data[1] | 1u;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));

    // The loader, given the bytes in reads of random sizes, into chunks of
    // a size the input picks, small or as the program has them, agrees with
    // decoding at once; the bytes that stand as they are go straight into
    // the chunks, and so do those read a gap ahead, in pieces long enough
    // for blocks. One input in four is read by the loader's reading thread,
    // one in four reports a size other than its own, and one in two is
    // decoded in two parts wherever an LF lies near its middle.
    LoadTuning tuning;
    tuning.chunkUnits = data[1] & 0x80 ? TextBuffer::DefaultLoadChunkUnits : 2 + (data[1] >> 3) % 14;
    tuning.pieceBytes = data[1] & 0x40 ? 4096 : 64;
    tuning.readAheadFromBytes = (data[1] & 3) == 0 ? 0 : std::numeric_limits<qint64>::max();
    if (data[0] & 16) {
        tuning.twoPartsFromBytes = 0;
        tuning.cutSearchBytes = 1 + data[1] % 64;
    }
    BytesInMemory source(bytes);
    source.CuttingReads(seed, tuning.pieceBytes);
    if ((data[1] & 6) == 6)
        source.ReportingSize(data[0] & 8 ? 0 : bytes.size() + 100);
    const LoadedText loaded = RunTextLoader(source, ansi, MaxEditorTextLength, nullptr, tuning);
    const DecodedFile decoded = DecodeFileBytes(bytes, ansi);
    check(loaded.encoding == decoded.encoding);
    check(loaded.text.has_value() == decoded.text.has_value());
    check(!loaded.tooLong);

    const int preamble = decoded.encoding.GetPreamble().size() > 0 && bytes.startsWith(decoded.encoding.GetPreamble())
        ? int(decoded.encoding.GetPreamble().size()) : 0;
    const QByteArray payload = bytes.mid(preamble);
    checkFastDecoders(payload, decoded.encoding, qsizetype((std::uint32_t(data[0]) << 8 | data[1]) % (payload.size() + 1)));
    if (!decoded.text) {
        // Only strict UTF-8 and a one-byte UTF-16 payload may fail.
        check(decoded.encoding.kind() == TEncoding::Kind::Utf8
              || ((decoded.encoding.kind() == TEncoding::Kind::Utf16LE || decoded.encoding.kind() == TEncoding::Kind::Utf16BE)
                  && payload.size() == 1));
        return 0;
    }
    const QString& text = *decoded.text;
    const QString shown = loaded.text->Text();
    check(shown == TextBeforeNull(text));
    check(loaded.text->LineCount() == shown.count(u'\n') + 1);
    check(loaded.text->CheckTree().isEmpty());

    // Every line break is CR LF.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r')
            check(i + 1 < text.size() && text[i + 1] == u'\n');
        if (text[i] == u'\n')
            check(i > 0 && text[i - 1] == u'\r');
    }
    // What the editor keeps holds no U+0000.
    check(!shown.contains(QChar(0)));

    // UTF-16 without CR or LF in it comes back byte for byte.
    const bool utf16 = decoded.encoding.kind() == TEncoding::Kind::Utf16LE || decoded.encoding.kind() == TEncoding::Kind::Utf16BE;
    if (utf16 && payload.size() % 2 == 0) {
        const QString raw = *decoded.encoding.GetString(payload);
        check(decoded.encoding.GetBytes(raw) == payload);
        if (!raw.contains(u'\r') && !raw.contains(u'\n'))
            check(decoded.encoding.GetBytes(text) == payload);
    }
    return 0;
}
