#pragma once

#include <cstdint>

// Byte shuffles, as SSSE3's PSHUFB and Highway's TableLookupBytes take them,
// for eight lanes at once: a row for each set of eight bits, a bit a lane,
// listing each lane's source bytes in order as laneBytes(lane, bit, row, to)
// writes them from `to` on and says where they end; past them the row
// writes zero bytes. The vector decoders squeeze lanes out with them, and
// the encoders spread units over one or two bytes.
struct ByteShuffles {
    alignas(16) std::uint8_t rows[256][16];
};

template <typename LaneBytes>
constexpr ByteShuffles MakeByteShuffles(LaneBytes laneBytes)
{
    ByteShuffles shuffles {};
    for (int bits = 0; bits < 256; ++bits) {
        int to = 0;
        for (int lane = 0; lane < 8; ++lane)
            to = laneBytes(lane, ((bits >> lane) & 1) != 0, shuffles.rows[bits], to);
        while (to < 16)
            shuffles.rows[bits][to++] = 0x80;
    }
    return shuffles;
}
