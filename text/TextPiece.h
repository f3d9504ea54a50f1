#pragma once

#include <QStringView>
#include <algorithm>
#include <array>

// The code units the bytes from 0x80 up stand for in a run kept one byte a
// unit: 128 of them, bytes below 0x80 being ASCII. A chunk of text in one
// alphabet (Cyrillic, Greek, Latin-1 and its punctuation) holds it in one
// byte a letter this way.
using HighUnits = const char16_t*;

// Bytes from 0x80 up standing for U+0080 to U+00FF: Latin-1.
HighUnits Latin1HighUnits();

// A run of text in either form the text layer keeps it in: one byte a code
// unit, ASCII and 128 units of its chunk's choosing (HighUnits), or UTF-16.
class TextPiece {
public:
    TextPiece() = default;
    TextPiece(QStringView utf16) : m_utf16(utf16.utf16()), m_size(utf16.size()) {}
    // One byte a unit, the bytes from 0x80 up standing for `high`.
    static TextPiece OneByte(const char* bytes, qsizetype size, HighUnits high)
    {
        TextPiece piece;
        piece.m_bytes = bytes;
        piece.m_high = high;
        piece.m_size = size;
        return piece;
    }
    static TextPiece Latin1(const char* units, qsizetype size) { return OneByte(units, size, Latin1HighUnits()); }

    bool IsOneByte() const { return m_bytes != nullptr; }
    // One byte a unit, each byte its own unit.
    bool IsLatin1() const { return m_bytes && m_high == Latin1HighUnits(); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // One of the two, as IsOneByte says.
    const char* Bytes() const { return m_bytes; }
    HighUnits High() const { return m_high; }
    QStringView Utf16() const { return QStringView(m_utf16, m_size); }
    char16_t Unit(qsizetype at) const
    {
        if (!m_bytes)
            return m_utf16[at];
        const auto byte = static_cast<unsigned char>(m_bytes[at]);
        return byte < 0x80 ? char16_t(byte) : m_high[byte - 0x80];
    }

    TextPiece sliced(qsizetype from, qsizetype size) const
    {
        return IsOneByte() ? OneByte(m_bytes + from, size, m_high) : TextPiece(Utf16().sliced(from, size));
    }
    TextPiece sliced(qsizetype from) const { return sliced(from, m_size - from); }

    // Writes the units as UTF-16 to out, which has room for size().
    void WidenInto(char16_t* out) const;

private:
    // Widens a long one-byte piece, many units a step where its table
    // holds a window (text/OneByteEncode.h).
    void widenLong(char16_t* out) const;

    const char* m_bytes = nullptr;
    HighUnits m_high = nullptr;
    const char16_t* m_utf16 = nullptr;
    qsizetype m_size = 0;
};

inline HighUnits Latin1HighUnits()
{
    static constexpr auto Table = [] {
        std::array<char16_t, 128> table {};
        for (int i = 0; i < 128; ++i)
            table[std::size_t(i)] = char16_t(0x80 + i);
        return table;
    }();
    return Table.data();
}

inline void TextPiece::WidenInto(char16_t* out) const
{
    if (!IsOneByte()) {
        std::copy_n(m_utf16, m_size, out);
        return;
    }
    // Locals, so that the compiler need not fear the writes change them.
    const auto* in = reinterpret_cast<const unsigned char*>(m_bytes);
    const qsizetype size = m_size;
    if (IsLatin1()) {
        for (qsizetype at = 0; at < size; ++at)
            out[at] = in[at];
        return;
    }
    // Finding the window costs as much as widening a few dozen units.
    if (size >= 256) {
        widenLong(out);
        return;
    }
    const HighUnits high = m_high;
    for (qsizetype at = 0; at < size; ++at)
        out[at] = in[at] < 0x80 ? char16_t(in[at]) : high[in[at] - 0x80];
}
