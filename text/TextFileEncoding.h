#pragma once

#include "text/TextPiece.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Code pages by their numbers.
inline constexpr int CodePageUtf16LE = 1200;
inline constexpr int CodePageUtf16BE = 1201;
inline constexpr int CodePageUtf8 = 65001;

// The four encodings a text file is saved and opened in. The ANSI encoding is
// a legacy code page given by number, so the same rules run for any machine.
class TEncoding {
public:
    enum class Kind { Ansi, Utf8, Utf16LE, Utf16BE };

    static TEncoding Ansi(int codePage) { return TEncoding(Kind::Ansi, codePage); }
    static TEncoding UTF8() { return TEncoding(Kind::Utf8, CodePageUtf8); }
    static TEncoding Unicode() { return TEncoding(Kind::Utf16LE, CodePageUtf16LE); }
    static TEncoding BigEndianUnicode() { return TEncoding(Kind::Utf16BE, CodePageUtf16BE); }

    Kind kind() const { return m_kind; }
    int CodePage() const { return m_codePage; }

    // Decided by the code-page number alone.
    QByteArray GetPreamble() const;

    // Never fails for ANSI; nullopt when strict UTF-8 meets an ill-formed sequence.
    std::optional<QString> GetString(const char* bytes, qsizetype size) const;
    std::optional<QString> GetString(const QByteArray& bytes) const
    {
        return GetString(bytes.constData(), bytes.size());
    }

    // Never fails: characters a code page lacks become the converter's substitute,
    // lone surrogates written as UTF-8 become U+FFFD.
    QByteArray GetBytes(const QString& text) const;

    friend bool operator==(const TEncoding&, const TEncoding&) = default;

private:
    TEncoding(Kind kind, int codePage) : m_kind(kind), m_codePage(codePage) {}

    Kind m_kind;
    int m_codePage;
};

// Encodes a text piece by piece; a surrogate pair split between two pieces
// is joined. The bytes returned stay valid until the next call.
class HighBytes;

class TEncoder {
public:
    explicit TEncoder(const TEncoding& encoding);
    ~TEncoder();
    TEncoder(const TEncoder&) = delete;
    TEncoder& operator=(const TEncoder&) = delete;

    QByteArrayView Encode(QStringView text, bool last);
    // The same for a piece in either form; one-byte pieces go to UTF-8 and
    // UTF-16 without widening (text/OneByteEncode.h).
    QByteArrayView EncodePiece(TextPiece text, bool last);
    // The same, appended to out.
    void EncodeInto(QStringView text, bool last, QByteArray& out);

private:
    struct Converter;
    TEncoding m_encoding;
    std::unique_ptr<Converter> m_converter;
    QByteArray m_buffer;
    QString m_joined;
    QString m_widened;
    char16_t m_heldSurrogate = 0;
    // One-byte pieces as UTF-16, into m_buffer.
    void encodeOneByteAsUtf16(TextPiece text, bool last);
    // The window of the table last seen there (OneByteEncode::WindowOf).
    HighUnits m_windowOf = nullptr;
    char16_t m_window = 0;
    // For one-byte pieces, where the encoding writes ASCII as it is and
    // each other unit on its own; null where it does not.
    std::unique_ptr<HighBytes> m_highBytes;
};

namespace FastDecode {
class ByteTable;
}

// A one-byte chunk that decoded UTF-8 may be written into as it is kept:
// its table, the bytes it has given its units (by unit, 0 for none), and
// its window (text/TextBuffer.h, Builder::Window), 0 for none.
struct OneByteTarget {
    HighUnits high = nullptr;
    const unsigned char* given = nullptr;
    char16_t window = 0;
};

// Decodes bytes piece by piece; a character split between two pieces is
// joined, and the result is the same however the bytes are cut. UTF-8 and
// the single-byte code pages go through the fast decoders
// (text/FastDecode.h), UTF-16 goes as it is where it can, and the rest,
// and what lenient UTF-8 has ill formed, goes through ICU.
class TDecoder {
public:
    explicit TDecoder(const TEncoding& encoding);
    ~TDecoder();
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    // Hands the text of the next bytes to `text`, in one or more parts; `last`
    // ends the input. False once strict UTF-8 has met an ill-formed sequence.
    // Runs of ASCII in UTF-8 come as Latin-1 pieces, the rest as UTF-16.
    bool Decode(QByteArrayView bytes, bool last, const std::function<void(TextPiece)>& text);
    // Bytes below 0x80 are ASCII and need no converter (UTF-8, and the
    // single-byte code pages over ASCII).
    bool PassesAscii() const { return m_passesAscii; }
    // What the bytes from 0x80 up stand for when each decodes on its own to
    // one unit from 0x80 up, as in most single-byte code pages over ASCII:
    // the text is then the bytes themselves, one byte a unit, and Decode
    // hands them on as they are. Null for every other encoding.
    HighUnits OneByteHigh() const { return m_oneByteHigh; }
    // The converter holds part of a sequence, which the next bytes finish.
    bool HoldsPart() const;
    // UTF-8 goes out one byte a unit, in pieces of the target's table,
    // while the target (asked before each step) has a window and the text
    // stays in it and the units it has given: one pass less than UTF-16,
    // which the text would be narrowed from.
    void DecodeOneByte(std::function<OneByteTarget()> target) { m_target = std::move(target); }

private:
    struct Converter;
    bool convert(QByteArrayView bytes, bool last, const std::function<void(TextPiece)>& text);
    bool convertUtf8(QByteArrayView bytes, bool last, const std::function<void(TextPiece)>& text);
    bool convertIcu(QByteArrayView bytes, bool last, const std::function<void(TextPiece)>& text);
    TEncoding m_encoding;
    // ICU, where no fast decoder serves, and beside it for lenient UTF-8.
    std::unique_ptr<Converter> m_converter;
    std::shared_ptr<const FastDecode::ByteTable> m_table;
    HighUnits m_oneByteHigh = nullptr;
    bool m_utf8 = false;
    QString m_buffer;
    std::function<OneByteTarget()> m_target;
    QByteArray m_oneByte;
    // UTF-16: a byte waiting for its partner. UTF-8: the start of a
    // character waiting for the rest.
    int m_heldByte = -1;
    char m_held[4] = {};
    int m_heldCount = 0;
    // Lenient UTF-8: ICU decodes until after the next ASCII byte.
    bool m_icuUntilAscii = false;
    bool m_passesAscii = false;
    bool m_failed = false;
};

struct DetectedEncoding {
    TEncoding encoding;
    int preambleLength;
};

// Looks only at the preamble: EF BB BF, then FF FE, then FE FF, else the default.
DetectedEncoding GetBufferEncoding(const QByteArray& bytes, const TEncoding& defaultEncoding);

struct DecodedFile {
    TEncoding encoding;
    // Empty when bytes were to be decoded and no code unit came out.
    std::optional<QString> text;
};

// What opening a file makes of its bytes: the encoding its preamble names (or
// the default), and the text after the preamble with CR LF line breaks.
DecodedFile DecodeFileBytes(const QByteArray& bytes, const TEncoding& defaultEncoding);

// The machine's ANSI code page, from the locale's character set.
int SystemAnsiCodePage();

// Windows code-page number for a character-set name as nl_langinfo reports it;
// 0 when there is none.
int CodePageFromCharsetName(const QByteArray& charset);
