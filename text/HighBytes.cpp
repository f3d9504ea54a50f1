#include "text/HighBytes.h"

#include "text/OneByteEncode.h"

#include <algorithm>
#include <cstring>

namespace {

// The window the table holds, where it writes each of its units as that
// unit's two-byte UTF-8, as the vector step would; 0 otherwise (a code
// page, a window of three-byte units).
template <class Table>
char16_t utf8Window(const Table& table)
{
    const char16_t window = OneByteEncode::WindowOf(table.high);
    if (!OneByteEncode::TwoByteUtf8Window(window))
        return 0;
    for (int at = 0; at < 0x60; ++at) {
        const auto unit = unsigned(window + at);
        const auto& bytes = table.bytes[std::size_t(0x20 + at)];
        if (table.lengths[std::size_t(0x20 + at)] != 2 || static_cast<unsigned char>(bytes[0]) != (0xC0 | (unit >> 6))
            || static_cast<unsigned char>(bytes[1]) != (0x80 | (unit & 0x3F)))
            return 0;
    }
    return window;
}

} // namespace

const HighBytes::Table& HighBytes::tableFor(HighUnits high)
{
    if (m_last < m_tables.size() && m_tables[m_last].high == high)
        return m_tables[m_last];
    for (std::size_t i = 0; i < m_tables.size(); ++i) {
        if (m_tables[i].high == high) {
            m_last = i;
            return m_tables[i];
        }
    }
    Table table;
    table.high = high;
    QByteArray bytes;
    table.same = true;
    for (std::size_t byte = 0; byte < 128; ++byte) {
        bytes.resize(0);
        m_encodeUnit(high[byte], bytes);
        // A unit no chunk gives a byte (U+0000) or one the encoding writes
        // in more bytes than kept here never comes; the lengths stay right.
        const auto length = std::min<qsizetype>(bytes.size(), 4);
        std::memcpy(table.bytes[byte].data(), bytes.constData(), size_t(length));
        table.lengths[byte] = static_cast<unsigned char>(length);
        table.same = table.same && bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) == 0x80 + byte;
    }
    table.utf8Window = utf8Window(table);
    m_tables.push_back(table);
    m_last = m_tables.size() - 1;
    return m_tables.back();
}

void HighBytes::Append(TextPiece piece, QByteArray& out)
{
    const Table& table = tableFor(piece.High());
    if (table.same) {
        // A code page's text loaded one byte a unit goes back as it came.
        out.append(piece.Bytes(), piece.size());
        return;
    }
    qsizetype at = out.size();
    out.resize(at + piece.size() * 4);
    const OneByteEncode::Utf8Table bytes {table.bytes.data(), table.lengths.data()};
    at += table.utf8Window ? OneByteEncode::WindowToUtf8(piece.Bytes(), piece.size(), table.utf8Window, bytes, out.data() + at)
                           : OneByteEncode::TableToUtf8(piece.Bytes(), piece.size(), bytes, out.data() + at);
    out.truncate(at);
}
