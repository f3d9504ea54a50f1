#pragma once

#include "text/FastDecode.h"
#include "text/TextPiece.h"

#include <array>

// Encoders for one-byte pieces (text/TextPiece.h), many bytes a step where
// the piece's table holds a window: its bytes from 0xA0 up standing for 96
// units in a row, as a chunk's first letter past Latin-1 makes it
// (TextBuffer::Builder::Window). A window byte's unit is worked out rather
// than looked up; ASCII is itself, and the bytes 0x80 to 0x9F go through
// the table. Built, as the fast decoders are, for the scalar loop, which
// stays the reference, and for Highway's targets, chosen at run time.
namespace OneByteEncode {

using FastDecode::Path;

// The first unit of the window `high` holds, or 0 if it holds none.
char16_t WindowOf(HighUnits high);

// What each byte from 0x80 up writes in UTF-8: up to four bytes, and how
// many of them.
struct Utf8Table {
    const std::array<char, 4>* bytes;
    const unsigned char* lengths;
};

// Whether the window from `window` on writes two bytes a unit in UTF-8,
// so that the vector step works them out.
inline bool TwoByteUtf8Window(char16_t window)
{
    return window >= 0x80 && window + 0x5F < 0x800;
}

// The bytes as UTF-8, each byte from 0x80 up as `table` writes it, where
// the table writes the window from `window` on (TwoByteUtf8Window) as its
// units' UTF-8. out has room for four bytes a byte; returns the bytes
// written.
qsizetype WindowToUtf8(const char* in, qsizetype size, char16_t window, const Utf8Table& table, char* out,
                       const Path& path = FastDecode::BestPath());

// The bytes through the table alone, a byte at a time: every table, and
// the reference for the one above.
qsizetype TableToUtf8(const char* in, qsizetype size, const Utf8Table& table, char* out);

// The units of the bytes as UTF-16, their two bytes swapped where `swap`
// says; `window` is WindowOf(high). out has room for size units.
void ToUtf16(const char* in, qsizetype size, HighUnits high, char16_t window, bool swap, char16_t* out,
             const Path& path = FastDecode::BestPath());

} // namespace OneByteEncode
