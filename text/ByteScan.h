#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define BYTESCAN_AVX2 1
#endif

// Finding the bytes a fast copy of text stops at: a line break, a U+0000,
// and where asked, a byte from 0x80 up (not ASCII). Sixteen bytes at a time
// with SSE2, which every x86-64 processor has; eight at a time elsewhere.
// The loader's 64-byte passes take their masks from Block (SSE2) or, on a
// processor that has it, WideBlock (AVX2, compiled for that target alone and
// chosen at run time by UseAvx2).
namespace ByteScan {

inline bool stops(unsigned char byte, bool nonAscii)
{
    return byte == '\r' || byte == '\n' || byte == 0 || (nonAscii && byte >= 0x80);
}

#if defined(__SSE2__)
// Of sixteen bytes, those that stop a copy, as the bits of a mask.
inline unsigned StopMask(__m128i bytes, bool nonAscii)
{
    const __m128i breaks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                                        _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    const int mask = _mm_movemask_epi8(breaks) | (nonAscii ? _mm_movemask_epi8(bytes) : 0);
    return unsigned(mask);
}
#endif

#if defined(__SSE2__)
// Of sixty-four bytes, as the bits of four masks: the CRs, the LFs, the
// NULs, and those from 0x80 up.
struct BlockMasks {
    std::uint64_t crs;
    std::uint64_t lfs;
    std::uint64_t nuls;
    std::uint64_t highs;
};
inline BlockMasks Block(const char* sixtyFour)
{
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    // Written out sixteen at a time: as a loop it kept variable shifts.
    const auto sixteen = [&](int part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixtyFour + 16 * part));
        const int shift = 16 * part;
        return BlockMasks {
            std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))) << shift,
            std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))) << shift,
            std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)))) << shift,
            std::uint64_t(unsigned(_mm_movemask_epi8(bytes))) << shift};
    };
    const BlockMasks a = sixteen(0);
    const BlockMasks b = sixteen(1);
    const BlockMasks c = sixteen(2);
    const BlockMasks d = sixteen(3);
    return {a.crs | b.crs | c.crs | d.crs, a.lfs | b.lfs | c.lfs | d.lfs, a.nuls | b.nuls | c.nuls | d.nuls,
            a.highs | b.highs | c.highs | d.highs};
}
#endif

#if defined(BYTESCAN_AVX2)
// Of two 32-byte masks, one of sixty-four bits.
[[gnu::target("avx2")]] inline std::uint64_t WideMask(__m256i low, __m256i high)
{
    return std::uint64_t(std::uint32_t(_mm256_movemask_epi8(low)))
        | std::uint64_t(std::uint32_t(_mm256_movemask_epi8(high))) << 32;
}

// The same masks from two 32-byte loads, for code built for AVX2 alone.
[[gnu::target("avx2")]] inline BlockMasks WideBlock(const char* sixtyFour)
{
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sixtyFour));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sixtyFour + 32));
    return {WideMask(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr)),
            WideMask(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf)),
            WideMask(_mm256_cmpeq_epi8(low, zero), _mm256_cmpeq_epi8(high, zero)), WideMask(low, high)};
}

// Whether this processor has AVX2, and BMI and POPCNT with it.
inline bool ProcessorHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
        && __builtin_cpu_supports("popcnt");
    return has;
}
#else
inline bool ProcessorHasAvx2() { return false; }
#endif

// The tests turn AVX2 off to run the passes built without it as well.
inline std::atomic<bool> avx2Allowed {true};
// Whether the 64-byte passes run with AVX2.
inline bool UseAvx2()
{
    return ProcessorHasAvx2() && avx2Allowed.load(std::memory_order_relaxed);
}

// The first byte in [from, end) that is a CR, an LF or a NUL, or with
// `nonAscii` one from 0x80 up; end when there is none.
inline const char* NextStop(const char* from, const char* end, bool nonAscii)
{
    const char* at = from;
#if defined(__SSE2__)
    while (end - at >= 16) {
        const unsigned mask = StopMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), nonAscii);
        if (mask != 0)
            return at + __builtin_ctz(mask);
        at += 16;
    }
#else
    // A byte below 0x0E sets its top bit in the test word; the bytes that
    // did are looked at one by one.
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    constexpr std::uint64_t High = Ones * 0x80;
    while (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        if ((((word - Ones * 0x0E) & ~word) | (nonAscii ? word : 0)) & High)
            break;
        at += 8;
    }
#endif
    while (at < end && !stops(static_cast<unsigned char>(*at), nonAscii))
        ++at;
    return at;
}

// The first byte in [from, end) from 0x80 up; end when there is none.
inline const char* NextNonAscii(const char* from, const char* end)
{
    const char* at = from;
#if defined(__SSE2__)
    while (end - at >= 16) {
        const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
        if (mask != 0)
            return at + __builtin_ctz(unsigned(mask));
        at += 16;
    }
#else
    while (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        if (word & 0x8080808080808080u)
            break;
        at += 8;
    }
#endif
    while (at < end && static_cast<unsigned char>(*at) < 0x80)
        ++at;
    return at;
}

} // namespace ByteScan
