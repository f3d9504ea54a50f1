#include "text/LineBreakNormalizer.h"

#include "text/ByteScan.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The fast pass takes this many units at a time, and at most FoundUnits in
// one call, so that the line feeds it notes take little room.
constexpr qsizetype AsciiBlockUnits = 64;
constexpr qsizetype FoundUnits = qsizetype(1) << 16;
// A block, or a slow step of as many units, writes at most twice as many
// and sixteen more: writing that far behind reading never reaches a unit
// not yet read.
constexpr qsizetype InPlaceDistance = 2 * AsciiBlockUnits + 16;

#if defined(__SSE2__)
// The 64-unit passes' steps, built once for SSE2, which every x86-64
// processor has, and once for AVX2 where the processor has it.
struct Sse2Blocks {
    static ByteScan::BlockMasks Masks(const char* in) { return ByteScan::Block(in); }
    static void Copy(char* out, const char* in)
    {
        __m128i units[4];
        for (int part = 0; part < 4; ++part)
            units[part] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * part));
        for (int part = 0; part < 4; ++part)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part), units[part]);
    }
    static void Copy16(char* out, const char* in)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    }
    // Notes where the LFs of a block lie.
    static std::uint32_t* Note(std::uint64_t lfs, std::uint32_t offset, std::uint32_t* lineFeed)
    {
        for (; lfs != 0; lfs &= lfs - 1)
            *lineFeed++ = offset + std::uint32_t(__builtin_ctzll(lfs));
        return lineFeed;
    }
};

#if defined(BYTESCAN_AVX2)
#define AVX2_TARGET gnu::target("avx2,bmi,popcnt")
struct Avx2Blocks {
    [[AVX2_TARGET]] static ByteScan::BlockMasks Masks(const char* in) { return ByteScan::WideBlock(in); }
    [[AVX2_TARGET]] static void Copy(char* out, const char* in)
    {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), high);
    }
    [[AVX2_TARGET]] static void Copy16(char* out, const char* in) { Sse2Blocks::Copy16(out, in); }
    // The first two LFs' places are written whether the block has them or
    // not, without a branch that lines of changing length would mispredict;
    // the notes' room has two more than the LFs it may take.
    [[AVX2_TARGET]] static std::uint32_t* Note(std::uint64_t lfs, std::uint32_t offset, std::uint32_t* lineFeed)
    {
        const int count = __builtin_popcountll(lfs);
        lineFeed[0] = offset + std::uint32_t(_tzcnt_u64(lfs));
        lfs = _blsr_u64(lfs);
        lineFeed[1] = offset + std::uint32_t(_tzcnt_u64(lfs));
        if (count > 2)
            Sse2Blocks::Note(_blsr_u64(lfs), offset, lineFeed + 2);
        return lineFeed + count;
    }
};
#endif

// Where a pass over ASCII with CR LF breaks stopped.
struct CrLfRun {
    // Units looked at, in whole blocks.
    qsizetype at = 0;
    // The first unit that does not stand as it is, if a block had one.
    qsizetype stop = -1;
    // Bytes from 0x80 up stop the pass (all ones), or stand as they are (0).
    std::uint64_t highStops = ~std::uint64_t(0);
    std::uint32_t* lineFeed = nullptr;
    // The last block ended in a CR.
    bool afterCR = false;
};

// Sixty-four units at a time, up to the first block with a unit that does
// not stand as it is: not ASCII, U+0000, a lone LF, or a CR without its LF.
template <typename Blocks>
void takeCrLfBlocks(const char* bytes, qsizetype units, CrLfRun& run)
{
    std::uint32_t* lineFeed = run.lineFeed;
    bool afterCR = false;
    qsizetype at = 0;
    for (; units - at >= 64; at += 64) {
        const auto [crs, lfs, nuls, highs] = Blocks::Masks(bytes + at);
        // Each LF comes just after a CR, and each CR just before an LF.
        const std::uint64_t expected = (crs << 1) | std::uint64_t(afterCR);
        const std::uint64_t wrong = (expected ^ lfs) | nuls | (highs & run.highStops);
        if (wrong != 0) {
            const int first = __builtin_ctzll(wrong);
            const bool crWithoutLf = ((expected >> first) & 1u) && !((lfs >> first) & 1u);
            run.stop = at + first - (crWithoutLf ? 1 : 0);
            lineFeed = Blocks::Note(lfs & ((std::uint64_t(1) << first) - 1), std::uint32_t(at), lineFeed);
            break;
        }
        lineFeed = Blocks::Note(lfs, std::uint32_t(at), lineFeed);
        afterCR = (crs >> 63) & 1u;
    }
    run.at = at;
    run.lineFeed = lineFeed;
    run.afterCR = afterCR;
}

[[gnu::flatten]] void takeCrLfSse2(const char* bytes, qsizetype units, CrLfRun& run)
{
    takeCrLfBlocks<Sse2Blocks>(bytes, units, run);
}

#if defined(BYTESCAN_AVX2)
[[AVX2_TARGET, gnu::flatten]] void takeCrLfAvx2(const char* bytes, qsizetype units, CrLfRun& run)
{
    takeCrLfBlocks<Avx2Blocks>(bytes, units, run);
}
#endif

// Where a pass writing ASCII with LF or CR LF breaks stopped.
struct AsciiRun {
    const char* in;
    char* out;
    std::uint32_t* lineFeed;
    // The last block ended in the CR of a CR LF.
    bool afterCR = false;
    // Bytes from 0x80 up stop the pass (all ones), or stand as they are (0).
    std::uint64_t highStops = ~std::uint64_t(0);
};

// Sixty-four units at a time, each lone LF grown to CR LF, up to the first
// block that holds anything else. A block reads up to a block past its end,
// and writes up to sixteen units past where it ends, grown by one for each
// lone LF, or a block and one.
template <typename Blocks>
void writeAsciiBlockRun(const char* end, char* limit, bool inPlace, AsciiRun& run)
{
    constexpr qsizetype Slack = AsciiBlockUnits;
    const char* in = run.in;
    char* out = run.out;
    char* const started = out;
    std::uint32_t* lineFeed = run.lineFeed;
    bool afterCR = false;
    while (end - in >= AsciiBlockUnits + Slack && (inPlace ? in - out : limit - out) >= InPlaceDistance) {
        const auto [crs, lfs, nuls, highs] = Blocks::Masks(in);
        Blocks::Copy(out, in);
        // Each CR has its LF after it, the last one's in the next block.
        const std::uint64_t lfAfter = (lfs >> 1) | (std::uint64_t(in[AsciiBlockUnits] == '\n') << 63);
        if ((nuls | (highs & run.highStops) | (crs & ~lfAfter)) != 0)
            break;
        // The block is written as it is; from each lone LF on it is written
        // again one unit further, with a CR before it.
        const std::uint64_t lone = lfs & ~((crs << 1) | std::uint64_t(afterCR));
        const auto offset = std::uint32_t(out - started);
        if (crs == 0 && (lfs & (lfs - 1)) == 0 && !afterCR) {
            // LF text in lines longer than a block: at most one LF, lone,
            // without a branch on whether there is one. The block is written
            // again from it on, a unit further and with a CR before it; with
            // none, past the block, where the next block writes.
            const int at = lfs == 0 ? int(AsciiBlockUnits) : __builtin_ctzll(lfs);
            out[at] = '\r';
            Blocks::Copy(out + at + 1, in + at);
            *lineFeed = offset + std::uint32_t(at + 1);
            lineFeed += lfs != 0;
            out += lfs != 0;
        } else if (lone == 0) {
            lineFeed = Blocks::Note(lfs, offset, lineFeed);
        } else {
            qsizetype grown = 0;
            for (std::uint64_t each = lfs; each != 0; each &= each - 1) {
                const int at = __builtin_ctzll(each);
                if ((lone >> at) & 1u) {
                    out[at + grown] = '\r';
                    ++grown;
                    for (int part = at; part < AsciiBlockUnits; part += 16)
                        Blocks::Copy16(out + part + grown, in + part);
                }
                *lineFeed++ = offset + std::uint32_t(at + grown);
            }
            out += grown;
        }
        afterCR = (crs >> 63) & 1u;
        in += AsciiBlockUnits;
        out += AsciiBlockUnits;
    }
    run.in = in;
    run.out = out;
    run.lineFeed = lineFeed;
    run.afterCR = afterCR;
}

[[gnu::flatten]] void writeAsciiBlockRunSse2(const char* end, char* limit, bool inPlace, AsciiRun& run)
{
    writeAsciiBlockRun<Sse2Blocks>(end, limit, inPlace, run);
}

#if defined(BYTESCAN_AVX2)
[[AVX2_TARGET, gnu::flatten]] void writeAsciiBlockRunAvx2(const char* end, char* limit, bool inPlace, AsciiRun& run)
{
    writeAsciiBlockRun<Avx2Blocks>(end, limit, inPlace, run);
}
#undef AVX2_TARGET
#endif
#endif

#if defined(__SSE2__)
// Decoded text a byte a unit, sixteen units at a time while each is ASCII
// from 0x0E up or in the chunk's window, whose byte is the unit less the
// window's start; stops before the first that is neither. Writes up to
// sixteen bytes past where it stops.
void narrowWindow(const char16_t*& in, const char16_t* end, char*& out, const char* limit, char16_t window)
{
    const __m128i bias = _mm_set1_epi16(short(0x8000));
    const __m128i asciiFrom = _mm_set1_epi16(short(0x0E));
    const __m128i asciiUnits = _mm_set1_epi16(short(0x80 - 0x0E - 0x8000));
    const __m128i windowFrom = _mm_set1_epi16(short(window));
    const __m128i windowUnits = _mm_set1_epi16(short(TextBuffer::Builder::WindowUnits - 0x8000));
    const __m128i toByte = _mm_set1_epi16(short(window - TextBuffer::Builder::WindowByte));
    const auto eight = [&](const char16_t* units, __m128i& bytes) {
        const __m128i unit = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
        // Unsigned comparisons, made signed by moving both sides.
        const __m128i ascii = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(unit, asciiFrom), bias), asciiUnits);
        const __m128i inWindow = _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(unit, windowFrom), bias), windowUnits);
        bytes = _mm_or_si128(_mm_and_si128(ascii, unit), _mm_andnot_si128(ascii, _mm_sub_epi16(unit, toByte)));
        return _mm_or_si128(ascii, inWindow);
    };
    while (end - in >= 16 && limit - out >= 16) {
        __m128i low;
        __m128i high;
        const __m128i fits = _mm_packs_epi16(eight(in, low), eight(in + 8, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
        const unsigned stops = ~unsigned(_mm_movemask_epi8(fits)) & 0xFFFFu;
        const int same = stops == 0 ? 16 : __builtin_ctz(stops);
        in += same;
        out += same;
        if (same < 16)
            return;
    }
}
#endif

} // namespace

LineBreakNormalizer::LineBreakNormalizer(TextBuffer::Builder& out, qint64 maxLength)
    : m_out(out), m_maxLength(maxLength)
{
}

void LineBreakNormalizer::Append(QStringView piece)
{
    Append(TextPiece(piece));
}

void LineBreakNormalizer::Append(TextPiece piece)
{
    append(piece, false);
}

qsizetype LineBreakNormalizer::AppendAscii(QByteArrayView bytes)
{
    const HighUnits high = m_out.Preset() ? m_out.Preset() : Latin1HighUnits();
    return append(TextPiece::OneByte(bytes.constData(), bytes.size(), high), true);
}

qsizetype LineBreakNormalizer::append(TextPiece piece, bool asciiOnly)
{
    if (m_cut || m_tooLong)
        return 0;
    qsizetype taken = 0;
    while (!piece.isEmpty()) {
        if (m_out.Length() > m_maxLength) {
            m_tooLong = true;
            return taken;
        }
        // A line break writes two units.
        const TextBuffer::Builder::Room room = m_out.Reserve(2);
        Step step;
        m_inHigh = piece.High();
        m_highStands = false;
        if (piece.IsOneByte() && room.latin1) {
            m_highStands = m_out.HighStands(piece.High());
            const char* in = piece.Bytes();
            // Units that lie in the room itself, ahead of where it is
            // written, are read before anything is written over them.
            const auto at = [](const char* place) { return std::uintptr_t(place); };
            const bool inPlace = at(in) >= at(room.latin1) && at(in) < at(room.latin1 + room.size);
            if (inPlace && in - room.latin1 < InPlaceDistance)
                return taken;
            step = writeAsciiBlocks(in, in + std::min(piece.size(), FoundUnits), room.latin1, room.size, inPlace);
            if (step.read > 0) {
                m_seen += step.read;
                taken += step.read;
                piece = piece.sliced(step.read);
                m_out.Commit(step.written, std::span<const std::uint32_t>(found(), size_t(step.lineFeeds)),
                             TextBuffer::Builder::LineFeeds::EachAfterCR);
                continue;
            }
            // A block the fast pass does not take goes the slow way, and the
            // fast pass is tried again after it.
            step = write(in, in + std::min(piece.size(), AsciiBlockUnits), room.latin1, room.size, asciiOnly);
        } else if (piece.IsOneByte()) {
            const char* in = piece.Bytes();
            step = write(in, in + piece.size(), room.utf16, room.size, asciiOnly);
        } else {
            const char16_t* in = piece.Utf16().utf16();
            step = room.latin1 ? write(in, in + piece.size(), room.latin1, room.size, false)
                               : write(in, in + piece.size(), room.utf16, room.size, false);
        }
        m_seen += step.read;
        taken += step.read;
        piece = piece.sliced(step.read);
        m_out.Commit(step.written, m_lineFeeds);
        if (m_cut || step.nonAscii) {
            // What came before a U+0000 may be too long already, and nothing
            // after it looks again.
            m_tooLong = m_out.Length() > m_maxLength;
            return taken;
        }
        if (step.needsUtf16)
            m_out.Widen();
    }
    m_tooLong = m_out.Length() > m_maxLength;
    return taken;
}

qsizetype LineBreakNormalizer::TakeInPlace(qsizetype units)
{
    if (m_cut || m_tooLong || units <= 0)
        return 0;
    const TextBuffer::Builder::Room room = m_out.Reserve(units);
    if (!room.latin1)
        return 0;
    const char* const bytes = room.latin1;
    // Bytes from 0x80 up stand as they are in a chunk preset to the units
    // the text's bytes stand for.
    const bool highStands = m_out.HighStands(m_out.Preset());
    // An LF just after a CR that already wrote CR LF belongs to that CR.
    if (m_afterCR && bytes[0] == '\n')
        return 0;
    // In CR LF text at most every other unit is an LF.
    noteRoom(units / 2 + 1);
    std::uint32_t* lineFeed = found();
    // The first unit that does not stand as it is: not ASCII, U+0000, a lone
    // LF, or a CR without its LF (at the end, it waits for the next bytes).
    qsizetype stop = units;
    bool afterCR = false;
    qsizetype at = 0;
#if defined(__SSE2__)
    CrLfRun run;
    run.lineFeed = lineFeed;
    run.highStops = highStands ? 0 : ~std::uint64_t(0);
#if defined(BYTESCAN_AVX2)
    if (ByteScan::UseAvx2())
        takeCrLfAvx2(bytes, units, run);
    else
#endif
        takeCrLfSse2(bytes, units, run);
    at = run.at;
    lineFeed = run.lineFeed;
    afterCR = run.afterCR;
    if (run.stop >= 0)
        stop = run.stop;
#endif
    if (stop == units) {
        for (; at < units; ++at) {
            const auto unit = static_cast<unsigned char>(bytes[at]);
            if (afterCR) {
                if (unit != '\n') {
                    stop = at - 1;
                    break;
                }
                *lineFeed++ = std::uint32_t(at);
                afterCR = false;
            } else if (unit == '\r') {
                afterCR = true;
            } else if (unit == '\n' || unit == 0 || (unit >= 0x80 && !highStands)) {
                stop = at;
                break;
            }
        }
        if (stop == units && afterCR)
            stop = units - 1;
    }
    if (stop <= 0)
        return 0;
    m_seen += stop;
    m_afterCR = false;
    // Each LF taken follows a CR: the pass stops at one that does not.
    m_out.Commit(stop, std::span<const std::uint32_t>(found(), size_t(lineFeed - found())),
                 TextBuffer::Builder::LineFeeds::EachAfterCR);
    m_tooLong = m_out.Length() > m_maxLength;
    return stop;
}

void LineBreakNormalizer::noteRoom(qsizetype lineFeeds)
{
    // The AVX2 pass writes two notes past those it keeps.
    const size_t bytes = size_t(lineFeeds + 2) * sizeof(std::uint32_t);
    if (m_found.size() < bytes)
        m_found = ScratchMemory(bytes);
}

LineBreakNormalizer::Step LineBreakNormalizer::writeAsciiBlocks(const char* in, const char* end, char* out,
                                                                qsizetype room, bool inPlace)
{
    Step step;
#if defined(__SSE2__)
    // An LF after a CR that wrote CR LF belongs to that CR: the slow way.
    if (m_afterCR)
        return step;
    const char* const from = in;
    char* const started = out;
    noteRoom(end - in);
    AsciiRun run {in, out, found()};
    run.highStops = m_highStands ? 0 : ~std::uint64_t(0);
#if defined(BYTESCAN_AVX2)
    if (ByteScan::UseAvx2())
        writeAsciiBlockRunAvx2(end, out + room, inPlace, run);
    else
#endif
        writeAsciiBlockRunSse2(end, out + room, inPlace, run);
    in = run.in;
    out = run.out;
    const bool afterCR = run.afterCR;
    std::uint32_t* const lineFeed = run.lineFeed;
    // A CR ending the last block goes the slow way, which writes its LF.
    if (afterCR) {
        --in;
        --out;
    }
    step.read = in - from;
    step.written = out - started;
    step.lineFeeds = lineFeed - found();
#else
    Q_UNUSED(in);
    Q_UNUSED(end);
    Q_UNUSED(out);
    Q_UNUSED(room);
    Q_UNUSED(inPlace);
#endif
    return step;
}

template <typename In, typename Out>
LineBreakNormalizer::Step LineBreakNormalizer::write(const In* in, const In* end, Out* out, qsizetype room,
                                                     bool asciiOnly)
{
    Out* const started = out;
    const In* const from = in;
    Out* const limit = out + room;
    m_lineFeeds.clear();
    Step step;
    // The one-byte chunk's bytes for units from 0x80 up, as given so far.
    const unsigned char* const given = sizeof(Out) == 1 ? m_out.BytesGiven() : nullptr;
    while (in < end && out < limit) {
#if defined(__SSE2__)
        if constexpr (sizeof(In) == 2 && sizeof(Out) == 2) {
            // Eight units at a time go as they are while none of them is
            // below 0x0E (a line break, U+0000, or another control the slow
            // way looks at first); the units written past the first stop
            // are written over after it.
            const __m128i controls = _mm_set1_epi16(0x0D);
            while (end - in >= 8 && limit - out >= 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                const unsigned stops = unsigned(
                    _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(units, controls), _mm_setzero_si128())));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
                const int same = stops == 0 ? 8 : __builtin_ctz(stops) / 2;
                if (same > 0)
                    m_afterCR = false;
                in += same;
                out += same;
                if (same < 8)
                    break;
            }
            if (in == end || out == limit)
                break;
        }
#endif
        if constexpr (sizeof(In) == 2 && sizeof(Out) == 1) {
            // Decoded letters of the chunk's alphabet, and ASCII, go a byte
            // each in a loop of their own; a line break, U+0000 or another
            // control, and a unit the chunk has given no byte yet, the slow
            // way below.
            const In* const run = in;
            const int window = m_out.Window();
            for (;;) {
#if defined(__SSE2__)
                if (window != 0)
                    narrowWindow(in, end, out, limit, char16_t(window));
#endif
                // What the vector loop stopped at, a unit at a time: one,
                // when the loop takes it on after it.
                const In* const step = in;
                while (in < end && out < limit) {
                    const char16_t unit = *in;
                    if (unit <= u'\r')
                        break;
                    const unsigned char byte = unit < 0x80 ? static_cast<unsigned char>(unit) : given[unit];
                    if (byte == 0)
                        break;
                    *out++ = char(byte);
                    ++in;
                    if (window != 0 && end - in >= 16)
                        break;
                }
                if (in == step || in == end || out == limit || window == 0)
                    break;
            }
            if (in != run)
                m_afterCR = false;
            if (in == end || out == limit)
                break;
        }
        if constexpr (sizeof(In) == 1 && sizeof(Out) == 1) {
#if defined(__SSE2__)
            // Sixteen units at a time go as they are while none of them is a
            // line break or U+0000 (or, asked for ASCII, from 0x80 up); the
            // units written past the first stop are written over after it.
            while (end - in >= 16 && limit - out >= 16) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                // Bytes from 0x80 up stand for what the piece says, and take
                // the chunk's own byte for it, one at a time below.
                const unsigned stops = ByteScan::StopMask(units, !m_highStands);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
                const int same = stops == 0 ? 16 : __builtin_ctz(stops);
                if (same > 0)
                    m_afterCR = false;
                in += same;
                out += same;
                if (same < 16)
                    break;
            }
            if (in == end || out == limit)
                break;
#endif
            // Up to the next line break or U+0000 the units go as they are.
            const char* const stop = ByteScan::NextStop(in, in + std::min(end - in, limit - out), !m_highStands);
            if (stop != in) {
                std::memcpy(out, in, size_t(stop - in));
                out += stop - in;
                in = stop;
                m_afterCR = false;
                if (in == end || out == limit)
                    break;
            }
        }
        char16_t c = static_cast<std::make_unsigned_t<In>>(*in);
        if (sizeof(In) == 1 && c >= 0x80)
            c = m_inHigh[c - 0x80];
        if (c > u'\r') {
            if (asciiOnly && c >= 0x80 && !m_highStands) {
                step.nonAscii = true;
                break;
            }
            if constexpr (sizeof(Out) == 1) {
                char byte = char(c);
                if (c >= 0x80) {
                    byte = char(given[c]);
                    if (byte == 0)
                        byte = m_out.ByteFor(c);
                }
                if (byte == 0) {
                    step.needsUtf16 = true;
                    break;
                }
                *out++ = byte;
            } else {
                *out++ = Out(c);
            }
            m_afterCR = false;
        } else if ((c == u'\n' && !m_afterCR) || c == u'\r') {
            // A CR, an LF or a CR LF all write CR LF: room for both, or the
            // next room takes it.
            if (limit - out < 2)
                break;
            *out++ = Out(u'\r');
            m_lineFeeds.push_back(std::uint32_t(out - started));
            *out++ = Out(u'\n');
            m_afterCR = c == u'\r';
        } else if (c == u'\n') {
            // The LF of a CR LF whose CR already wrote both.
            m_afterCR = false;
        } else if (c == 0) {
            m_cut = true;
            ++in;
            break;
        } else {
            *out++ = Out(c);
            m_afterCR = false;
        }
        ++in;
    }
    step.read = in - from;
    step.written = out - started;
    return step;
}
