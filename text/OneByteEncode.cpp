// Compiled once for each instruction set Highway targets, as
// text/FastDecode.cpp is, and with the same targets, so that its paths
// name these too.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "text/OneByteEncode.cpp"
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_AVX3 | HWY_AVX3_DL | HWY_SSE4)
#endif
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "text/OneByteEncode.h"

#include "text/ByteScan.h"
#include "text/ByteShuffles.h"

#include <cstdint>
#include <cstring>

#ifndef MEMO_ONE_BYTE_ENCODE_ONCE
#define MEMO_ONE_BYTE_ENCODE_ONCE

namespace OneByteEncode::Scalar {

inline char16_t swapped(char16_t unit)
{
    return char16_t((unit << 8) | (unit >> 8));
}

// A byte at a time through the table: every table, and every path's tail.
inline void toUtf16(const unsigned char* in, qsizetype size, HighUnits high, bool swap, char16_t* out)
{
    for (qsizetype at = 0; at < size; ++at) {
        const char16_t unit = in[at] < 0x80 ? char16_t(in[at]) : high[in[at] - 0x80];
        out[at] = swap ? swapped(unit) : unit;
    }
}

// Eight units of one or two bytes (a bit each for those of two, kept in
// the two bytes of a 16-bit lane) laid side by side: the one step that
// expands eight units at once.
inline constexpr ByteShuffles Expand = MakeByteShuffles([](int lane, bool twoBytes, std::uint8_t* row, int to) {
    row[to++] = std::uint8_t(2 * lane);
    if (twoBytes)
        row[to++] = std::uint8_t(2 * lane + 1);
    return to;
});

} // namespace OneByteEncode::Scalar

#endif // MEMO_ONE_BYTE_ENCODE_ONCE

HWY_BEFORE_NAMESPACE();
namespace OneByteEncode::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
qsizetype WindowUtf8Kernel(const unsigned char* in, qsizetype size, char16_t, const Utf8Table& table, char* out)
{
    return TableToUtf8(reinterpret_cast<const char*>(in), size, table, out);
}
void Utf16Kernel(const unsigned char* in, qsizetype size, HighUnits high, char16_t, bool swap, char16_t* out)
{
    Scalar::toUtf16(in, size, high, swap, out);
}
#else
// Sixteen bytes a step, in 128-bit vectors on every target: the shuffle
// works within 128 bits anyway, and the step is not what a save waits for.
using D8 = hn::Full128<std::uint8_t>;
using D16 = hn::Full128<std::uint16_t>;
// Eight bytes, widened to D16.
using Eight = hn::Full64<std::uint8_t>;

// The bits of a mask of sixteen bytes.
HWY_INLINE unsigned maskBits(hn::Mask<D8> mask)
{
    std::uint8_t bits[8];
    hn::StoreMaskBits(D8(), mask, bits);
    return unsigned(bits[0]) | unsigned(bits[1]) << 8;
}

// The UTF-8 of eight bytes at `in`, written at `out`, where those from
// 0x80 up (`highs`, a bit each) are window bytes: a unit from `offset` on
// below U+0800, two bytes, each in one 16-bit lane, then laid side by side
// by one shuffle. Writes sixteen bytes; returns how many it keeps.
HWY_INLINE qsizetype expandEight(const unsigned char* in, unsigned highs, hn::Vec<D16> offset, char* out)
{
    const D16 d16;
    const D8 d8;
    const auto bytes = hn::PromoteTo(d16, hn::LoadU(Eight(), in));
    const auto unit = hn::Add(bytes, offset);
    const auto lead = hn::Or(hn::ShiftRight<6>(unit), hn::Set(d16, 0xC0));
    const auto trail = hn::Or(hn::ShiftLeft<8>(hn::And(unit, hn::Set(d16, 0x3F))), hn::Set(d16, 0x8000));
    const auto pairs = hn::IfThenElse(hn::Gt(bytes, hn::Set(d16, 0x7F)), hn::Or(lead, trail), bytes);
    const auto shuffle = hn::Load(d8, Scalar::Expand.rows[highs & 0xFF]);
    hn::StoreU(hn::TableLookupBytes(hn::BitCast(d8, pairs), shuffle), d8, reinterpret_cast<std::uint8_t*>(out));
    return 8 + __builtin_popcount(highs & 0xFF);
}

// Window bytes and ASCII a vector at a time; a byte from 0x80 to 0x9F ends
// the step there and goes through the table.
qsizetype WindowUtf8Kernel(const unsigned char* in, qsizetype size, char16_t window, const Utf8Table& table, char* out)
{
    const D8 d8;
    const hn::RebindToSigned<D8> signed8;
    const auto offset = hn::Set(D16(), std::uint16_t(window - 0xA0));
    char* written = out;
    qsizetype at = 0;
    while (size - at >= 16) {
        const auto bytes = hn::BitCast(signed8, hn::LoadU(d8, in + at));
        const unsigned highs = maskBits(hn::RebindMask(d8, hn::Lt(bytes, hn::Zero(signed8))));
        if (highs == 0) {
            hn::StoreU(hn::BitCast(d8, bytes), d8, reinterpret_cast<std::uint8_t*>(written));
            written += 16;
            at += 16;
            continue;
        }
        // 0x80 to 0x9F are -128 to -97 as signed bytes.
        const unsigned given = maskBits(hn::RebindMask(d8, hn::Lt(bytes, hn::Set(signed8, -96))));
        const int kept = given ? __builtin_ctz(given) : 16;
        if (kept > 0) {
            const qsizetype first = expandEight(in + at, highs, offset, written);
            if (kept > 8)
                expandEight(in + at + 8, highs >> 8, offset, written + first);
        }
        written += kept + __builtin_popcount(highs & ((1u << kept) - 1));
        at += kept;
        if (kept < 16) {
            const std::size_t byte = in[at++] - 0x80;
            std::memcpy(written, table.bytes[byte].data(), 4);
            written += table.lengths[byte];
        }
    }
    return (written - out) + TableToUtf8(reinterpret_cast<const char*>(in + at), size - at, table, written);
}

// Units a vector at a time: ASCII widened, window bytes plus the offset to
// their units; the few bytes from 0x80 to 0x9F are looked up after.
template <bool Swap>
void windowToUtf16(const unsigned char* in, qsizetype size, HighUnits high, char16_t window, char16_t* out)
{
    const D8 d8;
    const D16 d16;
    const hn::RebindToSigned<D8> signed8;
    const auto offset = hn::Set(d16, std::uint16_t(window - 0xA0));
    const auto ascii = hn::Set(d16, 0x7F);
    auto* const units = reinterpret_cast<std::uint16_t*>(out);
    qsizetype at = 0;
    for (; size - at >= 16; at += 16) {
        for (int part = 0; part < 16; part += 8) {
            const auto bytes = hn::PromoteTo(d16, hn::LoadU(Eight(), in + at + part));
            auto unit = hn::IfThenElse(hn::Gt(bytes, ascii), hn::Add(bytes, offset), bytes);
            if constexpr (Swap)
                unit = hn::Or(hn::ShiftLeft<8>(unit), hn::ShiftRight<8>(unit));
            hn::StoreU(unit, d16, units + at + part);
        }
        const auto bytes = hn::BitCast(signed8, hn::LoadU(d8, in + at));
        for (unsigned given = maskBits(hn::RebindMask(d8, hn::Lt(bytes, hn::Set(signed8, -96)))); given;
             given &= given - 1) {
            const int lane = __builtin_ctz(given);
            const char16_t unit = high[in[at + lane] - 0x80];
            out[at + lane] = Swap ? Scalar::swapped(unit) : unit;
        }
    }
    Scalar::toUtf16(in + at, size - at, high, Swap, out + at);
}

void Utf16Kernel(const unsigned char* in, qsizetype size, HighUnits high, char16_t window, bool swap, char16_t* out)
{
    if (!window)
        Scalar::toUtf16(in, size, high, swap, out);
    else if (swap)
        windowToUtf16<true>(in, size, high, window, out);
    else
        windowToUtf16<false>(in, size, high, window, out);
}
#endif

} // namespace OneByteEncode::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace OneByteEncode {

namespace {

struct Kernels {
    Path path;
    qsizetype (*utf8)(const unsigned char*, qsizetype, char16_t, const Utf8Table&, char*);
    void (*utf16)(const unsigned char*, qsizetype, HighUnits, char16_t, bool, char16_t*);
};

qsizetype scalarUtf8(const unsigned char* in, qsizetype size, char16_t, const Utf8Table& table, char* out)
{
    return TableToUtf8(reinterpret_cast<const char*>(in), size, table, out);
}

void scalarUtf16(const unsigned char* in, qsizetype size, HighUnits high, char16_t, bool swap, char16_t* out)
{
    Scalar::toUtf16(in, size, high, swap, out);
}

const Kernels AllKernels[] = {
#if HWY_TARGETS & HWY_AVX2
    {{HWY_AVX2, "AVX2"}, &N_AVX2::WindowUtf8Kernel, &N_AVX2::Utf16Kernel},
#endif
#if HWY_TARGETS & HWY_SSSE3
    {{HWY_SSSE3, "SSSE3"}, &N_SSSE3::WindowUtf8Kernel, &N_SSSE3::Utf16Kernel},
#endif
#if HWY_TARGETS & HWY_NEON
    {{HWY_NEON, "NEON"}, &N_NEON::WindowUtf8Kernel, &N_NEON::Utf16Kernel},
#endif
#if HWY_TARGETS & HWY_EMU128
    {{HWY_EMU128, "EMU128"}, &N_EMU128::WindowUtf8Kernel, &N_EMU128::Utf16Kernel},
#endif
    {{0, "scalar"}, &scalarUtf8, &scalarUtf16},
};

// A path FastDecode knows and this file was not built for takes the
// scalar loop.
const Kernels& kernelsFor(const Path& path)
{
    for (const Kernels& kernels : AllKernels) {
        if (kernels.path == path)
            return kernels;
    }
    return AllKernels[std::size(AllKernels) - 1];
}

} // namespace

char16_t WindowOf(HighUnits high)
{
    constexpr int First = 0x20;
    const char16_t window = high[First];
    // Units not yet given are 0, and a window starts past ASCII.
    if (window < 0x80)
        return 0;
    bool inRow = true;
    for (int at = 0; at < 0x60; ++at)
        inRow &= high[First + at] == char16_t(window + at);
    return inRow ? window : 0;
}

qsizetype TableToUtf8(const char* in, qsizetype size, const Utf8Table& table, char* out)
{
    const char* const end = in + size;
    char* written = out;
    while (in < end) {
        const char* const ascii = ByteScan::NextNonAscii(in, end);
        std::memcpy(written, in, size_t(ascii - in));
        written += ascii - in;
        in = ascii;
        // Letters come in runs, and so do their lookups.
        while (in < end && static_cast<unsigned char>(*in) >= 0x80) {
            const std::size_t byte = static_cast<unsigned char>(*in++) - 0x80;
            std::memcpy(written, table.bytes[byte].data(), 4);
            written += table.lengths[byte];
        }
    }
    return written - out;
}

qsizetype WindowToUtf8(const char* in, qsizetype size, char16_t window, const Utf8Table& table, char* out,
                       const Path& path)
{
    return kernelsFor(path).utf8(reinterpret_cast<const unsigned char*>(in), size, window, table, out);
}

void ToUtf16(const char* in, qsizetype size, HighUnits high, char16_t window, bool swap, char16_t* out,
             const Path& path)
{
    kernelsFor(path).utf16(reinterpret_cast<const unsigned char*>(in), size, high, window, swap, out);
}

} // namespace OneByteEncode

void TextPiece::widenLong(char16_t* out) const
{
    OneByteEncode::ToUtf16(m_bytes, m_size, m_high, OneByteEncode::WindowOf(m_high), false, out);
}

#endif // HWY_ONCE
