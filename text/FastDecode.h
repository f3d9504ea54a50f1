#pragma once

#include <QtGlobal>
#include <array>
#include <atomic>
#include <vector>

// Decoders for the encodings most files are in, many bytes a step, beside
// ICU, which stays the reference and decodes everything else: UTF-8 to
// UTF-16, and the single-byte code pages through a table ICU made.
//
// Each decoder is built for several instruction sets: a portable scalar
// loop, and vector code through Highway for each target it compiles (SSSE3
// and AVX2 on x86-64, chosen at run time by what the processor has).
namespace FastDecode {

// An instruction set a decoder runs with: the portable scalar loop, or one
// of Highway's targets.
struct Path {
    // Highway's target bit; 0 for the scalar loop.
    qint64 target = 0;
    const char* name = "scalar";
    friend bool operator==(const Path& a, const Path& b) { return a.target == b.target; }
};

// Every path this processor can run, the scalar loop first.
const std::vector<Path>& Paths();
// The one the decoders use: the best of Paths(), without AVX2 where
// ByteScan::avx2Allowed is off, and without vector code where
// vectorAllowed is.
Path BestPath();
// The tests turn vector code off to run the scalar loop inside the loader.
inline std::atomic<bool> vectorAllowed {true};

// What a step of UTF-8 decoding did: bytes read, code units written, and
// whether it stopped at an ill-formed sequence. It reads whole characters
// only: short of the end without meeting one, it stopped at the start of a
// character the bytes end inside of, which is well formed so far.
struct Utf8Step {
    qsizetype read = 0;
    qsizetype written = 0;
    bool illFormed = false;
};

// The code units out needs room for, past those the bytes make: vector
// stores write a little further than they keep.
inline constexpr qsizetype OutSlack = 64;

// Strict UTF-8 to UTF-16: stops before a truncated sequence, an overlong
// form, a surrogate, a code point beyond U+10FFFF or a continuation byte
// without its lead, as ICU's converter does; out has room for size +
// OutSlack units.
Utf8Step Utf8ToUtf16(const char* bytes, qsizetype size, char16_t* out, const Path& path = BestPath());

// Strict UTF-8 into one byte a unit, as a one-byte chunk keeps its text:
// ASCII as it is, and every other unit as `given` has it (a byte for each
// unit, 0 for none), where those of `window` (96 units from a multiple of
// 64 up, at bytes 0xA0 to 0xFF) are worked out many at a step. Stops
// before the first character it cannot write so: a unit given no byte, a
// surrogate pair, one the bytes end inside of, or anything ill formed,
// which Utf8ToUtf16 then tells. out has room for size + OutSlack bytes.
Utf8Step Utf8ToBytes(const char* bytes, qsizetype size, char* out, char16_t window, const unsigned char* given,
                     const Path& path = BestPath());

// A single-byte code page: the unit of each byte, as ICU's own converter
// makes it of that byte alone (the decoder asks it once for each code page).
class ByteTable {
public:
    explicit ByteTable(const std::array<char16_t, 256>& units);

    // Bytes below 0x80 decode to themselves.
    bool PassesAscii() const { return m_passesAscii; }
    // The units of the bytes from 0x80 up, when the table passes ASCII and
    // each of them is from 0x80 up and no surrogate, so that the bytes can
    // stand for their units as they are; Latin-1's own table for Latin-1.
    // Null otherwise.
    const char16_t* OneByteHigh() const { return m_oneByteHigh; }
    // out has room for size + OutSlack units.
    void Decode(const char* bytes, qsizetype size, char16_t* out, const Path& path = BestPath()) const;

    // The unit of each byte; and of the bytes from 0x80 up, the low and the
    // high bytes of their units, sixteen bytes a row, for vector lookups.
    const char16_t* Units() const { return m_units.data(); }
    const unsigned char* LowBytes() const { return m_lowBytes.data(); }
    const unsigned char* HighBytes() const { return m_highBytes.data(); }

private:
    alignas(64) std::array<char16_t, 256> m_units;
    alignas(16) std::array<unsigned char, 128> m_lowBytes;
    alignas(16) std::array<unsigned char, 128> m_highBytes;
    bool m_passesAscii = false;
    const char16_t* m_oneByteHigh = nullptr;
};

} // namespace FastDecode
