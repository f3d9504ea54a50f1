#pragma once

#include "text/TextPiece.h"

#include <QByteArray>
#include <array>
#include <functional>
#include <vector>

// Writes one-byte pieces in an encoding that writes ASCII as it is and each
// other unit on its own, whatever is beside it (UTF-8, the single-byte code
// pages over ASCII): the bytes of each of a piece's 128 high units are
// worked out once for its chunk, then each byte of the piece is looked up.
class HighBytes {
public:
    // How the encoder writes one unit from 0x80 up on its own.
    using EncodeUnit = std::function<void(char16_t unit, QByteArray& out)>;
    explicit HighBytes(EncodeUnit encodeUnit) : m_encodeUnit(std::move(encodeUnit)) {}

    void Append(TextPiece piece, QByteArray& out);

private:
    struct Table {
        HighUnits high = nullptr;
        std::array<std::array<char, 4>, 128> bytes {};
        std::array<unsigned char, 128> lengths {};
        // Each byte writes itself: the piece is written as it is.
        bool same = false;
        // The table holds a window whose units it writes as their two-byte
        // UTF-8: their bytes are worked out many a step. 0 where not.
        char16_t utf8Window = 0;
    };
    const Table& tableFor(HighUnits high);

    EncodeUnit m_encodeUnit;
    // A text holds a table a chunk: few enough to look through.
    std::vector<Table> m_tables;
    std::size_t m_last = 0;
};
