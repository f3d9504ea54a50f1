#pragma once

#include <QStringView>
#include <algorithm>

// A run of text in either form the text layer keeps it in: one byte a code
// unit, for runs whose units are all below 256 (Latin-1), or UTF-16.
class TextPiece {
public:
    TextPiece() = default;
    TextPiece(QStringView utf16) : m_utf16(utf16.utf16()), m_size(utf16.size()) {}
    static TextPiece Latin1(const char* units, qsizetype size)
    {
        TextPiece piece;
        piece.m_latin1 = units;
        piece.m_size = size;
        return piece;
    }

    bool IsLatin1() const { return m_latin1 != nullptr; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // One of the two, as IsLatin1 says.
    const char* Latin1Units() const { return m_latin1; }
    QStringView Utf16() const { return QStringView(m_utf16, m_size); }

    TextPiece sliced(qsizetype from, qsizetype size) const
    {
        return IsLatin1() ? Latin1(m_latin1 + from, size) : TextPiece(Utf16().sliced(from, size));
    }
    TextPiece sliced(qsizetype from) const { return sliced(from, m_size - from); }

    // Writes the units as UTF-16 to out, which has room for size().
    void WidenInto(char16_t* out) const;

private:
    const char* m_latin1 = nullptr;
    const char16_t* m_utf16 = nullptr;
    qsizetype m_size = 0;
};

inline void TextPiece::WidenInto(char16_t* out) const
{
    if (!IsLatin1()) {
        std::copy_n(m_utf16, m_size, out);
        return;
    }
    // Locals, so that the compiler need not fear the writes change them.
    const auto* in = reinterpret_cast<const unsigned char*>(m_latin1);
    const qsizetype size = m_size;
    for (qsizetype at = 0; at < size; ++at)
        out[at] = in[at];
}
