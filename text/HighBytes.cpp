#include "text/HighBytes.h"

#include "text/ByteScan.h"

#include <algorithm>
#include <cstring>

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
    const char* in = piece.Bytes();
    const char* const end = in + piece.size();
    qsizetype at = out.size();
    out.resize(at + piece.size() * 4);
    char* const bytes = out.data();
    while (in < end) {
        const char* const ascii = ByteScan::NextNonAscii(in, end);
        std::memcpy(bytes + at, in, size_t(ascii - in));
        at += ascii - in;
        in = ascii;
        // Letters come in runs, and so do their lookups.
        while (in < end && static_cast<unsigned char>(*in) >= 0x80) {
            const std::size_t byte = static_cast<unsigned char>(*in++) - 0x80;
            std::memcpy(bytes + at, table.bytes[byte].data(), 4);
            at += table.lengths[byte];
        }
    }
    out.truncate(at);
}
