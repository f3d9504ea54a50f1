// Compiled once for each instruction set Highway targets: foreach_target.h
// includes this file again for each, and the code between the namespace
// markers is built for that target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "text/FastDecode.cpp"
// AVX-512 is not built: no machine the decoders are measured on has it.
// SSE4 adds nothing they use over SSSE3.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_AVX3 | HWY_AVX3_DL | HWY_SSE4)
#endif
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#include "text/ByteShuffles.h"
#include "text/FastDecode.h"

#include <cstdint>
#include <cstring>

#ifndef MEMO_FAST_DECODE_ONCE
#define MEMO_FAST_DECODE_ONCE

namespace FastDecode::Scalar {

// How many bytes the character a lead byte starts has; 0 for a byte that
// starts none (a continuation byte, C0, C1, F5 to FF).
inline int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xC2)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return lead < 0xF5 ? 4 : 0;
}

// Whether the second byte of a sequence fits its lead: the rest of the
// continuation bytes are 80 to BF, and so is this one, narrowed where the
// lead would otherwise make an overlong form (E0, F0), a surrogate (ED) or
// a code point past U+10FFFF (F4).
inline bool secondFits(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return second >= 0x80 && second <= 0xBF;
    }
}

inline bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Copies the ASCII from `at` on, eight bytes at a time while it can, and
// says where it stopped: at the end or at a byte from 0x80 up.
template <typename Unit>
inline qsizetype copyAscii(const unsigned char* in, qsizetype at, qsizetype size, Unit*& written)
{
    while (size - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, in + at, 8);
        if (word & 0x8080808080808080u)
            break;
        for (int i = 0; i < 8; ++i)
            written[i] = in[at + i];
        at += 8;
        written += 8;
    }
    while (at < size && in[at] < 0x80)
        *written++ = in[at++];
    return at;
}

// A character at a time, ASCII eight bytes at a time.
inline Utf8Step utf8ToUtf16(const unsigned char* in, qsizetype size, char16_t* out)
{
    qsizetype at = 0;
    char16_t* written = out;
    while (at < size) {
        at = copyAscii(in, at, size, written);
        if (at == size)
            break;
        const unsigned char lead = in[at];
        const int length = sequenceLength(lead);
        const qsizetype there = std::min<qsizetype>(length, size - at);
        bool fits = length > 0 && (there < 2 || secondFits(lead, in[at + 1]));
        for (qsizetype i = 2; fits && i < there; ++i)
            fits = isContinuation(in[at + i]);
        if (!fits)
            return {at, written - out, true};
        // Well formed so far, and the rest is in the next bytes.
        if (there < length)
            break;
        char32_t point = lead & (0x7F >> length);
        for (int i = 1; i < length; ++i)
            point = (point << 6) | (in[at + i] & 0x3F);
        if (point >= 0x10000) {
            *written++ = char16_t(0xD7C0 + (point >> 10));
            *written++ = char16_t(0xDC00 | (point & 0x3FF));
        } else {
            *written++ = char16_t(point);
        }
        at += length;
    }
    return {at, written - out, false};
}

// Lanes of 16 bits kept (a bit each) moved to the front, in order.
// Highway's own compression of 16-bit lanes copies its table to the stack
// at each call when built with GCC 12.
inline constexpr ByteShuffles Compress16 = MakeByteShuffles([](int lane, bool kept, std::uint8_t* row, int to) {
    if (kept) {
        row[to++] = std::uint8_t(2 * lane);
        row[to++] = std::uint8_t(2 * lane + 1);
    }
    return to;
});

// UTF-8 into one byte a unit: ASCII as it is, any other unit as `given`
// has it (0: none). Stops before the first character it cannot write so.
inline Utf8Step utf8ToBytes(const unsigned char* in, qsizetype size, unsigned char* out, const unsigned char* given)
{
    qsizetype at = 0;
    unsigned char* written = out;
    while (at < size) {
        at = copyAscii(in, at, size, written);
        if (at == size)
            break;
        const unsigned char lead = in[at];
        const int length = sequenceLength(lead);
        if (length < 2 || length > 3 || size - at < length || !secondFits(lead, in[at + 1])
            || (length == 3 && !isContinuation(in[at + 2])))
            break;
        const char16_t unit = length == 2
            ? char16_t(((lead & 0x1F) << 6) | (in[at + 1] & 0x3F))
            : char16_t(((lead & 0x0F) << 12) | ((in[at + 1] & 0x3F) << 6) | (in[at + 2] & 0x3F));
        const unsigned char byte = given[unit];
        if (byte == 0)
            break;
        *written++ = byte;
        at += length;
    }
    return {at, written - out, false};
}

// Bytes kept (a bit each) moved to the front, in order.
inline constexpr ByteShuffles Compress8 = MakeByteShuffles([](int lane, bool kept, std::uint8_t* row, int to) {
    if (kept)
        row[to++] = std::uint8_t(lane);
    return to;
});

inline void bytesThroughTable(const unsigned char* in, qsizetype size, char16_t* out, const char16_t* table)
{
    for (qsizetype at = 0; at < size; ++at)
        out[at] = table[in[at]];
}

} // namespace FastDecode::Scalar

#endif // MEMO_FAST_DECODE_ONCE

HWY_BEFORE_NAMESPACE();
namespace FastDecode::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Validation by table lookups (Keiser and Lemire, "Validating UTF-8 in less
// than one instruction per byte"): each byte with the one before it is
// looked up three times, by the high and low halves of the one before and
// the high half of its own, and the three results share a bit only where
// the pair cannot occur in well-formed UTF-8. Four-byte leads (F_) never
// get this far: a step with one goes to the scalar loop. The bits, one for
// each way a pair goes wrong:
constexpr std::uint8_t TooShort = 1 << 0;  // a lead byte, then no continuation
constexpr std::uint8_t TooLong = 1 << 1;   // ASCII, then a continuation
constexpr std::uint8_t Overlong3 = 1 << 2; // E0, then 80 to 9F
constexpr std::uint8_t Surrogate = 1 << 4; // ED, then A0 to BF
constexpr std::uint8_t Overlong2 = 1 << 5; // C0 or C1, then a continuation
// A continuation, then another: right only as the third byte of a
// sequence, which the byte two back tells; the top bit, so that that can
// be laid over it.
constexpr std::uint8_t TwoConts = 1 << 7;
// Every bit the low half of the byte before plays no part in.
constexpr std::uint8_t Carry = TooShort | TooLong | TwoConts;

alignas(16) constexpr std::uint8_t ByHighOfPrevious[16] = {
    // 0_ to 7_: ASCII
    TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong,
    // 8_ to B_: continuations
    TwoConts, TwoConts, TwoConts, TwoConts,
    TooShort | Overlong2,             // C_
    TooShort,                         // D_
    TooShort | Overlong3 | Surrogate, // E_
    TooShort,                         // F_
};
alignas(16) constexpr std::uint8_t ByLowOfPrevious[16] = {
    Carry | Overlong3 | Overlong2, // _0
    Carry | Overlong2,             // _1
    Carry, Carry, Carry, Carry, Carry, Carry, Carry, Carry, Carry, Carry, Carry, // _2 to _C
    Carry | Surrogate,             // _D
    Carry, Carry,                  // _E, _F
};
alignas(16) constexpr std::uint8_t ByHighOfByte[16] = {
    // 0_ to 7_: ASCII
    TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,
    TooLong | Overlong2 | TwoConts | Overlong3, // 8_
    TooLong | Overlong2 | TwoConts | Overlong3, // 9_
    TooLong | Overlong2 | TwoConts | Surrogate, // A_
    TooLong | Overlong2 | TwoConts | Surrogate, // B_
    // C_ to F_: leads
    TooShort, TooShort, TooShort, TooShort,
};

#if HWY_TARGET != HWY_SCALAR
// Writes the lanes of each 128-bit block of `units` that `kept` has a bit
// for, a bit a lane, in order, and says where they end. Writes a block's
// worth past that.
template <class D16>
HWY_INLINE std::uint16_t* squeeze(D16 d16, hn::Vec<D16> units, std::uint64_t kept, std::uint16_t* written)
{
    if constexpr (hn::MaxLanes(d16) <= 8) {
        const hn::Repartition<std::uint8_t, D16> bytes;
        const unsigned eight = unsigned(kept & 0xFF);
        const auto shuffle = hn::Load(bytes, Scalar::Compress16.rows[eight]);
        hn::StoreU(hn::BitCast(d16, hn::TableLookupBytes(hn::BitCast(bytes, units), shuffle)), d16, written);
        return written + __builtin_popcount(eight);
    } else {
        const hn::Half<D16> half;
        written = squeeze(half, hn::LowerHalf(half, units), kept, written);
        return squeeze(half, hn::UpperHalf(half, units), kept >> hn::MaxLanes(half), written);
    }
}
#endif

// Bytes from a character's start on, whole characters at a time, a vector
// a step: the step is validated, and the characters that start in it and
// end in it are written, each made from its first three bytes (UTF-8 of up
// to three bytes makes one UTF-16 unit) and the units of the bytes that
// start no character squeezed out. A step with a four-byte lead, or with
// anything ill formed, goes to the scalar loop, which stops exactly where
// ICU would.
#if HWY_TARGET == HWY_SCALAR
// One lane a vector: the scalar loop is the same thing, faster.
Utf8Step Utf8Kernel(const unsigned char* in, qsizetype size, char16_t* out)
{
    return Scalar::utf8ToUtf16(in, size, out);
}
#else
Utf8Step Utf8Kernel(const unsigned char* in, qsizetype size, char16_t* out)
{
    const hn::ScalableTag<std::uint8_t> d8;
    const hn::RebindToSigned<decltype(d8)> signed8;
    const hn::ScalableTag<std::uint16_t> d16;
    // As many bytes as d16 has lanes: half a vector.
    const hn::Rebind<std::uint8_t, decltype(d16)> halfBytes;
    const qsizetype lanes = qsizetype(hn::Lanes(d8));
    const qsizetype half = qsizetype(hn::Lanes(d16));
    auto* const units = reinterpret_cast<std::uint16_t*>(out);

    // The scalar loop takes the first few bytes, so that a step always has
    // two bytes before it to look back at: whole characters, which is as
    // good as nothing before them.
    const Utf8Step head = Scalar::utf8ToUtf16(in, std::min<qsizetype>(size, 6), out);
    if (head.illFormed)
        return head;
    if (size < lanes + 8 || head.read < 2)
        return Scalar::utf8ToUtf16(in, size, out);

    const auto byHighOfPrevious = hn::LoadDup128(d8, ByHighOfPrevious);
    const auto byLowOfPrevious = hn::LoadDup128(d8, ByLowOfPrevious);
    const auto byHighOfByte = hn::LoadDup128(d8, ByHighOfByte);
    const auto lowNibble = hn::Set(d8, 0x0F);
    const auto fourByteLeads = hn::Set(d8, 0x0F);
    const auto third = hn::Set(d8, 0xE0 - 0x80);
    const auto topBit = hn::Set(d8, 0x80);
    // Continuations are 80 to BF: as signed bytes, -128 to -65.
    const auto lastContinuation = hn::Set(signed8, -65);
    const auto low6 = hn::Set(d16, 0x3F);
    const auto low5 = hn::Set(d16, 0x1F);
    const auto continuation = hn::Set(d16, 0x80);
    const auto firstThreeByte = hn::Set(d16, 0xE0);

    qsizetype at = head.read;
    std::uint16_t* written = units + head.written;
    // A step reads two bytes past its vector.
    while (size - at >= lanes + 2) {
        const unsigned char* const bytes = in + at;
        const auto here = hn::LoadU(d8, bytes);
        if (hn::AllFalse(signed8, hn::Lt(hn::BitCast(signed8, here), hn::Zero(signed8)))) {
            for (qsizetype part = 0; part < lanes; part += half)
                hn::StoreU(hn::PromoteTo(d16, hn::LoadU(halfBytes, bytes + part)), d16, written + part);
            written += lanes;
            at += lanes;
            continue;
        }
        const auto previous1 = hn::LoadU(d8, bytes - 1);
        const auto previous2 = hn::LoadU(d8, bytes - 2);
        const auto highOfByte = hn::ShiftRight<4>(here);
        const auto special = hn::And(
            hn::And(hn::TableLookupBytes(byHighOfPrevious, hn::ShiftRight<4>(previous1)),
                    hn::TableLookupBytes(byLowOfPrevious, hn::And(previous1, lowNibble))),
            hn::TableLookupBytes(byHighOfByte, highOfByte));
        const auto thirdByte = hn::And(hn::SaturatedSub(previous2, third), topBit);
        const auto wrong = hn::Xor(special, thirdByte);
        if (!hn::AllTrue(d8, hn::Eq(wrong, hn::Zero(d8))) || !hn::AllFalse(d8, hn::Eq(highOfByte, fourByteLeads))) {
            // The scalar loop over whole characters up to just past this
            // step; it stops at whatever is ill formed.
            const qsizetype span = std::min<qsizetype>(size - at, lanes + 3);
            const Utf8Step step = Scalar::utf8ToUtf16(bytes, span, reinterpret_cast<char16_t*>(written));
            written += step.written;
            at += step.read;
            if (step.illFormed)
                return {at, written - units, true};
            if (step.read == 0)
                break;
            continue;
        }
        // A character that starts in the last two bytes and goes on past
        // them waits for the next step.
        const qsizetype cut = (bytes[lanes - 1] >= 0xC0) + 2 * (bytes[lanes - 2] >= 0xE0);
        const qsizetype whole = lanes - cut;
        // A bit for each byte that starts a character.
        std::uint8_t startBits[8];
        hn::StoreMaskBits(signed8, hn::Gt(hn::BitCast(signed8, here), lastContinuation), startBits);
        // Read back as written, so that the store goes straight to the load.
        std::uint64_t starts = 0;
        std::memcpy(&starts, startBits, (hn::MaxLanes(d8) + 7) / 8);
        starts &= ~(~std::uint64_t(0) << whole);
        for (qsizetype part = 0; part < lanes; part += half, starts >>= half) {
            const auto lead = hn::PromoteTo(d16, hn::LoadU(halfBytes, bytes + part));
            const auto next1 = hn::And(hn::PromoteTo(d16, hn::LoadU(halfBytes, bytes + part + 1)), low6);
            const auto next2 = hn::And(hn::PromoteTo(d16, hn::LoadU(halfBytes, bytes + part + 2)), low6);
            const auto two = hn::Or(hn::ShiftLeft<6>(hn::And(lead, low5)), next1);
            const auto three = hn::Or(hn::ShiftLeft<12>(lead), hn::Or(hn::ShiftLeft<6>(next1), next2));
            const auto unit = hn::IfThenElse(hn::Lt(lead, continuation), lead,
                                             hn::IfThenElse(hn::Lt(lead, firstThreeByte), two, three));
            written = squeeze(d16, unit, starts, written);
        }
        at += whole;
    }
    const Utf8Step tail = Scalar::utf8ToUtf16(in + at, size - at, reinterpret_cast<char16_t*>(written));
    return {at + tail.read, (written - units) + tail.written, tail.illFormed};
}
#endif

#if HWY_TARGET == HWY_SCALAR
Utf8Step BytesKernel(const unsigned char* in, qsizetype size, unsigned char* out, char16_t window,
                     const unsigned char* given)
{
    (void)window;
    return Scalar::utf8ToBytes(in, size, out, given);
}
#else
// Writes the bytes of `bytes` that `kept` has a bit for, a bit a lane, in
// order, and says where they end. Writes sixteen bytes past that.
template <class D8>
HWY_INLINE std::uint8_t* squeezeBytes(D8 d8, hn::Vec<D8> bytes, std::uint64_t kept, std::uint8_t* written)
{
    if constexpr (hn::MaxLanes(d8) <= 16) {
        const unsigned low = unsigned(kept & 0xFF);
        const unsigned high = unsigned((kept >> 8) & 0xFF);
        hn::StoreU(hn::TableLookupBytes(bytes, hn::Load(d8, Scalar::Compress8.rows[low])), d8, written);
        written += __builtin_popcount(low);
        const auto upper = hn::Add(hn::Load(d8, Scalar::Compress8.rows[high]), hn::Set(d8, 8));
        hn::StoreU(hn::TableLookupBytes(bytes, upper), d8, written);
        return written + __builtin_popcount(high);
    } else {
        const hn::Half<D8> half;
        written = squeezeBytes(half, hn::LowerHalf(half, bytes), kept, written);
        return squeezeBytes(half, hn::UpperHalf(half, bytes), kept >> hn::MaxLanes(half), written);
    }
}

// The bytes a table of 64 has for each lane's index (0 to 63).
template <class D8>
HWY_INLINE hn::Vec<D8> lookup64(D8 d8, const std::uint8_t* table, hn::Vec<D8> index)
{
    const auto column = hn::And(index, hn::Set(d8, 0x0F));
    const auto row = hn::ShiftRight<4>(index);
    auto value = hn::TableLookupBytes(hn::LoadDup128(d8, table), column);
    for (int upper = 1; upper < 4; ++upper)
        value = hn::IfThenElse(hn::Eq(row, hn::Set(d8, std::uint8_t(upper))),
                               hn::TableLookupBytes(hn::LoadDup128(d8, table + 16 * upper), column), value);
    return value;
}

// A vector a step of ASCII and the window's letters, whose two-byte UTF-8
// (two lead bytes, the second for the window's last 32 units) makes the
// byte arithmetically; and the punctuation and signs prose puts beside its
// letters (U+0080 to U+00BF: « » ° §; U+2000 to U+203F: — “ ” …; U+2100 to
// U+213F: №), looked up in what the chunk has given them. A step with
// anything else goes to the scalar loop, which looks up what the chunk has
// given and stops where it cannot go on.
Utf8Step BytesKernel(const unsigned char* in, qsizetype size, unsigned char* out, char16_t window,
                     const unsigned char* given)
{
    const hn::ScalableTag<std::uint8_t> d8;
    const hn::RebindToSigned<decltype(d8)> signed8;
    const qsizetype lanes = qsizetype(hn::Lanes(d8));
    const bool twoByteWindow = window >= 0x80 && window + 96 <= 0x800 && window % 64 == 0;
    if (!twoByteWindow || size < lanes + 8)
        return Scalar::utf8ToBytes(in, size, out, given);
    // The scalar loop takes the first characters, so that a step always has
    // a whole character before it.
    const Utf8Step head = Scalar::utf8ToBytes(in, 4, out, given);
    if (head.read == 0)
        return head;

    const auto firstLead = hn::Set(d8, std::uint8_t(0xC0 | (window >> 6)));
    const auto secondLead = hn::Set(d8, std::uint8_t((0xC0 | (window >> 6)) + 1));
    const auto topTwo = hn::Set(d8, 0xC0);
    const auto continuation = hn::Set(d8, 0x80);
    const auto beyondWindow = hn::Set(d8, 0x20);
    const auto low6 = hn::Set(d8, 0x3F);
    const auto firstByte = hn::Set(d8, 0xA0);
    // The bytes the chunk has given the units of three blocks of 64, whose
    // UTF-8 starts C2, E2 80 and E2 84.
    alignas(16) std::uint8_t signs[3][64];
    for (int at = 0; at < 64; ++at) {
        signs[0][at] = given[0x80 + at];
        signs[1][at] = given[0x2000 + at];
        signs[2][at] = given[0x2100 + at];
    }
    const auto twoByteSign = hn::Set(d8, 0xC2);
    const auto threeByteSign = hn::Set(d8, 0xE2);
    const auto punctuation = hn::Set(d8, 0x80);
    const auto letterlike = hn::Set(d8, 0x84);

    qsizetype at = head.read;
    std::uint8_t* written = out + head.written;
    // A step reads two bytes past its vector.
    while (size - at >= lanes + 2) {
        const unsigned char* const bytes = in + at;
        const auto here = hn::LoadU(d8, bytes);
        const auto high = hn::Lt(hn::BitCast(signed8, here), hn::Zero(signed8));
        if (hn::AllFalse(signed8, high)) {
            hn::StoreU(here, d8, written);
            written += lanes;
            at += lanes;
            continue;
        }
        const auto previous = hn::LoadU(d8, bytes - 1);
        const auto next = hn::LoadU(d8, bytes + 1);
        const auto isContinuation = hn::Eq(hn::And(here, topTwo), continuation);
        const auto isLead = hn::Or(hn::Eq(here, firstLead), hn::Eq(here, secondLead));
        const auto afterLead = hn::Or(hn::Eq(previous, firstLead), hn::Eq(previous, secondLead));
        // Wrong: a byte from 0x80 up that is neither the window's lead nor
        // a continuation; a continuation not after a lead, or a lead not
        // before one (seen at its next byte); a unit past the window.
        auto starts = isLead;
        auto expected = afterLead;
        auto signValue = hn::Zero(d8);
        auto unGiven = hn::Zero(d8);
        const auto isTwoByteSign = hn::Eq(here, twoByteSign);
        const auto isThreeByteLead = hn::Eq(here, threeByteSign);
        // Signs are looked up only in steps that have them: two more loads
        // and six lookups.
        if (at >= 2 && !hn::AllFalse(d8, hn::Or(isTwoByteSign, isThreeByteLead))) {
            const auto next2 = hn::LoadU(d8, bytes + 2);
            const auto previous2 = hn::LoadU(d8, bytes - 2);
            const auto isPunctuation = hn::Eq(next, punctuation);
            const auto isThreeByteSign = hn::And(isThreeByteLead, hn::Or(isPunctuation, hn::Eq(next, letterlike)));
            const auto twoByteValue = lookup64(d8, signs[0], hn::And(next, low6));
            const auto threeByteValue = hn::IfThenElse(isPunctuation, lookup64(d8, signs[1], hn::And(next2, low6)),
                                                       lookup64(d8, signs[2], hn::And(next2, low6)));
            starts = hn::Or(starts, hn::Or(isTwoByteSign, isThreeByteSign));
            // A continuation after a sign's lead, and the third byte of one.
            expected = hn::Or(expected, hn::Or(hn::Or(hn::Eq(previous, twoByteSign), hn::Eq(previous, threeByteSign)),
                                               hn::Eq(previous2, threeByteSign)));
            signValue = hn::IfThenElse(isTwoByteSign, twoByteValue, hn::IfThenElse(isThreeByteSign, threeByteValue, signValue));
            // A sign the chunk has given no byte yet.
            unGiven = hn::VecFromMask(d8, hn::And(hn::Or(isTwoByteSign, isThreeByteSign), hn::Eq(signValue, hn::Zero(d8))));
        }
        // Wrong: a byte from 0x80 up that starts nothing here and is no
        // continuation; a continuation where none is due, or none where
        // one is (seen at that byte); a unit past the window; a sign given
        // no byte.
        const auto wrong = hn::Or(
            hn::Or(hn::AndNot(hn::VecFromMask(d8, hn::Or(starts, isContinuation)), hn::VecFromMask(d8, hn::RebindMask(d8, high))),
                   hn::Xor(hn::VecFromMask(d8, isContinuation), hn::VecFromMask(d8, expected))),
            hn::Or(hn::And(hn::VecFromMask(d8, hn::Eq(previous, secondLead)), hn::And(here, beyondWindow)), unGiven));
        // The characters before the first wrong byte go as the step would
        // have them (not one that starts just before it), the one there
        // through the scalar loop; a character that the step's last bytes
        // start waits for the next step.
        const std::intptr_t firstWrong =
            hn::AllTrue(d8, hn::Eq(wrong, hn::Zero(d8))) ? -1 : hn::FindFirstTrue(d8, hn::Ne(wrong, hn::Zero(d8)));
        qsizetype whole = firstWrong < 0 ? lanes : qsizetype(firstWrong);
        if (whole > 0 && bytes[whole - 1] >= 0xC0)
            --whole;
        else if (whole > 1 && bytes[whole - 2] >= 0xE0)
            whole -= 2;
        const auto letter = hn::Add(hn::Add(firstByte, hn::ShiftLeft<6>(hn::Sub(here, firstLead))), hn::And(next, low6));
        const auto value = hn::IfThenElse(isLead, letter, hn::IfThenElse(hn::Eq(signValue, hn::Zero(d8)), here, signValue));
        std::uint8_t keptBits[8];
        hn::StoreMaskBits(d8, hn::Not(isContinuation), keptBits);
        std::uint64_t kept = 0;
        std::memcpy(&kept, keptBits, (hn::MaxLanes(d8) + 7) / 8);
        kept &= ~(~std::uint64_t(0) << whole);
        written = squeezeBytes(d8, value, kept, written);
        at += whole;
        if (firstWrong >= 0) {
            const Utf8Step step = Scalar::utf8ToBytes(in + at, std::min<qsizetype>(size - at, 4), written, given);
            written += step.written;
            at += step.read;
            if (step.read == 0)
                break;
        }
    }
    const Utf8Step tail = Scalar::utf8ToBytes(in + at, size - at, written, given);
    return {at + tail.read, (written - out) + tail.written, false};
}
#endif

#if HWY_TARGET != HWY_AVX2
// Without AVX2 the lookups cost more than the scalar loop's (SSSE3 took
// 1.7 times as long, lacking a byte blend and short of registers).
void TableKernel(const unsigned char* in, qsizetype size, char16_t* out, const ByteTable& table)
{
    Scalar::bytesThroughTable(in, size, out, table.Units());
}
#else
// A vector of bytes at a time: ASCII as it is, and each byte from 0x80 up
// looked up by its low half in the row of sixteen its high half picks,
// the low and high bytes of its unit apart.
void TableKernel(const unsigned char* in, qsizetype size, char16_t* out, const ByteTable& table)
{
    if (!table.PassesAscii()) {
        Scalar::bytesThroughTable(in, size, out, table.Units());
        return;
    }
    const hn::ScalableTag<std::uint8_t> d8;
    const hn::RebindToSigned<decltype(d8)> signed8;
    const hn::ScalableTag<std::uint16_t> d16;
    const hn::Rebind<std::uint8_t, decltype(d16)> halfBytes;
    const qsizetype lanes = qsizetype(hn::Lanes(d8));
    const qsizetype half = qsizetype(hn::Lanes(d16));
    auto* written = reinterpret_cast<std::uint16_t*>(out);
    const auto lowNibble = hn::Set(d8, 0x0F);
    qsizetype at = 0;
    for (; size - at >= lanes; at += lanes, written += lanes) {
        const auto bytes = hn::LoadU(d8, in + at);
        if (hn::AllFalse(signed8, hn::Lt(hn::BitCast(signed8, bytes), hn::Zero(signed8)))) {
            for (qsizetype part = 0; part < lanes; part += half)
                hn::StoreU(hn::PromoteTo(d16, hn::LoadU(halfBytes, in + at + part)), d16, written + part);
            continue;
        }
        const auto column = hn::And(bytes, lowNibble);
        const auto row = hn::ShiftRight<4>(bytes);
        auto low = bytes;
        auto high = hn::Zero(d8);
        for (int upper = 0; upper < 8; ++upper) {
            const auto here = hn::Eq(row, hn::Set(d8, std::uint8_t(8 + upper)));
            low = hn::IfThenElse(here, hn::TableLookupBytes(hn::LoadDup128(d8, table.LowBytes() + 16 * upper), column), low);
            high = hn::IfThenElse(here, hn::TableLookupBytes(hn::LoadDup128(d8, table.HighBytes() + 16 * upper), column), high);
        }
        // Low and high bytes side by side make the units, in each 128-bit
        // block; blocks in order after.
        const auto first = hn::BitCast(d16, hn::InterleaveLower(d8, low, high));
        const auto second = hn::BitCast(d16, hn::InterleaveUpper(d8, low, high));
        if constexpr (hn::MaxLanes(d8) > 16) {
            hn::StoreU(hn::ConcatLowerLower(d16, second, first), d16, written);
            hn::StoreU(hn::ConcatUpperUpper(d16, second, first), d16, written + half);
        } else {
            hn::StoreU(first, d16, written);
            hn::StoreU(second, d16, written + half);
        }
    }
    Scalar::bytesThroughTable(in + at, size - at, reinterpret_cast<char16_t*>(written), table.Units());
}
#endif

} // namespace FastDecode::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include "text/ByteScan.h"
#include "text/TextPiece.h"

#include <algorithm>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace FastDecode {

namespace {

struct Kernels {
    Path path;
    Utf8Step (*utf8)(const unsigned char*, qsizetype, char16_t*);
    void (*table)(const unsigned char*, qsizetype, char16_t*, const ByteTable&);
    Utf8Step (*bytes)(const unsigned char*, qsizetype, unsigned char*, char16_t, const unsigned char*);
};

Utf8Step scalarUtf8(const unsigned char* in, qsizetype size, char16_t* out)
{
    return Scalar::utf8ToUtf16(in, size, out);
}

void scalarTable(const unsigned char* in, qsizetype size, char16_t* out, const ByteTable& table)
{
    Scalar::bytesThroughTable(in, size, out, table.Units());
}

Utf8Step scalarBytes(const unsigned char* in, qsizetype size, unsigned char* out, char16_t, const unsigned char* given)
{
    return Scalar::utf8ToBytes(in, size, out, given);
}

// The targets built, best first, and the scalar loop last.
const Kernels AllKernels[] = {
#if HWY_TARGETS & HWY_AVX2
    {{HWY_AVX2, "AVX2"}, &N_AVX2::Utf8Kernel, &N_AVX2::TableKernel, &N_AVX2::BytesKernel},
#endif
#if HWY_TARGETS & HWY_SSSE3
    {{HWY_SSSE3, "SSSE3"}, &N_SSSE3::Utf8Kernel, &N_SSSE3::TableKernel, &N_SSSE3::BytesKernel},
#endif
#if HWY_TARGETS & HWY_NEON
    {{HWY_NEON, "NEON"}, &N_NEON::Utf8Kernel, &N_NEON::TableKernel, &N_NEON::BytesKernel},
#endif
#if HWY_TARGETS & HWY_EMU128
    {{HWY_EMU128, "EMU128"}, &N_EMU128::Utf8Kernel, &N_EMU128::TableKernel, &N_EMU128::BytesKernel},
#endif
    {{0, "scalar"}, &scalarUtf8, &scalarTable, &scalarBytes},
};

const Kernels& kernelsFor(const Path& path)
{
    for (const Kernels& kernels : AllKernels) {
        if (kernels.path == path)
            return kernels;
    }
    return AllKernels[std::size(AllKernels) - 1];
}

// The targets this processor runs, found from the processor's own word
// rather than Highway's library, whose loading alone cost every start of
// the program 4 ms (it times its clock then). The features are those each
// target is compiled for (HWY_TARGET_STR_*), and the system's saving of
// the AVX registers.
qint64 supportedTargets()
{
    qint64 targets = HWY_EMU128 | HWY_SCALAR;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return targets;
    const auto has = [](unsigned word, int bit) { return ((word >> bit) & 1u) != 0; };
    const bool ssse3 = has(c, 9);
    const bool sse4 = has(c, 19) && has(c, 20) && has(c, 1) && has(c, 25);
    const auto savedRegisters = [] {
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        return low;
    };
    // XGETBV only where the system says it saves the extended registers.
    const bool avxSaved = has(c, 27) && has(c, 28) && (savedRegisters() & 6u) == 6u;
    const bool fma = has(c, 12);
    const bool f16c = has(c, 29);
    if (ssse3)
        targets |= HWY_SSSE3;
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    if (ssse3 && sse4 && avxSaved && fma && f16c && __get_cpuid_count(7, 0, &a7, &b7, &c7, &d7)
        && has(b7, 5) && has(b7, 3) && has(b7, 8))
        targets |= HWY_AVX2;
#elif HWY_ARCH_ARM_A64
    // Every 64-bit Arm processor has NEON.
    targets |= HWY_NEON;
#endif
    return targets;
}

} // namespace

const std::vector<Path>& Paths()
{
    static const std::vector<Path> paths = [] {
        std::vector<Path> runnable;
        const qint64 supported = supportedTargets();
        for (auto it = std::rbegin(AllKernels); it != std::rend(AllKernels); ++it) {
            if (it->path.target == 0 || (it->path.target & supported))
                runnable.push_back(it->path);
        }
        return runnable;
    }();
    return paths;
}

Path BestPath()
{
    if (!vectorAllowed.load(std::memory_order_relaxed))
        return Path();
    const bool avx2 = ByteScan::avx2Allowed.load(std::memory_order_relaxed);
    const std::vector<Path>& paths = Paths();
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        // The portable emulation is for the tests: the scalar loop is faster.
        if (it->target == HWY_EMU128 || (!avx2 && it->target == HWY_AVX2))
            continue;
        return *it;
    }
    return Path();
}

Utf8Step Utf8ToUtf16(const char* bytes, qsizetype size, char16_t* out, const Path& path)
{
    return kernelsFor(path).utf8(reinterpret_cast<const unsigned char*>(bytes), size, out);
}

Utf8Step Utf8ToBytes(const char* bytes, qsizetype size, char* out, char16_t window, const unsigned char* given,
                     const Path& path)
{
    return kernelsFor(path).bytes(reinterpret_cast<const unsigned char*>(bytes), size,
                                  reinterpret_cast<unsigned char*>(out), window, given);
}

ByteTable::ByteTable(const std::array<char16_t, 256>& units)
    : m_units(units)
{
    m_passesAscii = true;
    for (int byte = 0; byte < 0x80; ++byte)
        m_passesAscii = m_passesAscii && units[size_t(byte)] == byte;
    for (size_t byte = 0x80; byte < 0x100; ++byte) {
        m_lowBytes[byte - 0x80] = static_cast<unsigned char>(units[byte] & 0xFF);
        m_highBytes[byte - 0x80] = static_cast<unsigned char>(units[byte] >> 8);
    }
    const auto high = m_units.begin() + 0x80;
    const bool oneByte = m_passesAscii && std::all_of(high, m_units.end(), [](char16_t unit) {
        return unit >= 0x80 && (unit < 0xD800 || unit > 0xDFFF);
    });
    if (oneByte)
        m_oneByteHigh = std::equal(high, m_units.end(), Latin1HighUnits()) ? Latin1HighUnits() : &*high;
}

void ByteTable::Decode(const char* bytes, qsizetype size, char16_t* out, const Path& path) const
{
    kernelsFor(path).table(reinterpret_cast<const unsigned char*>(bytes), size, out, *this);
}

} // namespace FastDecode

#endif // HWY_ONCE
