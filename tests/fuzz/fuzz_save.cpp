// Editor text to file bytes. The first byte picks the encoding and where the
// text is split into pieces; the rest are UTF-16 code units, lone surrogates
// included.
#include "text/TextFileEncoding.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

TEncoding pick(uint8_t selector)
{
    switch (selector % 7) {
    case 0: return TEncoding::UTF8();
    case 1: return TEncoding::Unicode();
    case 2: return TEncoding::BigEndianUnicode();
    case 3: return TEncoding::Ansi(65001);
    case 4: return TEncoding::Ansi(1251);
    case 5: return TEncoding::Ansi(1252);
    default: return TEncoding::Ansi(932);
    }
}

// Lone surrogates become U+FFFD, pairs stay.
QString withoutLoneSurrogates(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate())
            ++i;
        else if (out[i].isSurrogate())
            out[i] = QChar(0xFFFD);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const TEncoding encoding = pick(data[0]);
    const qsizetype units = qsizetype((size - 1) / 2);
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), data + 1, size_t(units) * 2);

    const QByteArray whole = encoding.GetBytes(text);

    // Encoded in pieces, as a save streams the text, the bytes are the same.
    const qsizetype split = units == 0 ? 0 : qsizetype(data[0] / 7) % (units + 1);
    TEncoder encoder(encoding);
    QByteArray pieces;
    pieces += encoder.Encode(QStringView(text).left(split), false).toByteArray();
    pieces += encoder.Encode(QStringView(text).mid(split), false).toByteArray();
    pieces += encoder.Encode({}, true).toByteArray();
    check(pieces == whole);

    switch (encoding.kind()) {
    case TEncoding::Kind::Utf16LE:
    case TEncoding::Kind::Utf16BE:
        check(whole.size() == units * 2);
        check(*encoding.GetString(whole) == text);
        break;
    case TEncoding::Kind::Utf8:
        // Always well-formed, and only lone surrogates are changed.
        check(*encoding.GetString(whole) == withoutLoneSurrogates(text));
        break;
    case TEncoding::Kind::Ansi: {
        // Every code page here keeps printable ASCII and line breaks as they
        // are. (Characters a code page lacks may become "?" or, for invisible
        // format characters, nothing; 932 moves some control characters.)
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && ((c.unicode() >= 0x20 && c.unicode() < 0x7F) || c == u'\r' || c == u'\n' || c == u'\t');
        if (ascii)
            check(whole == text.toLatin1());
        break;
    }
    }
    return 0;
}
