#include "text/EditorText.h"

#include "text/ByteScan.h"

#include "text/TextFileEncoding.h"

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

} // namespace

Offset ClampToBoundary(const TextBuffer& text, Offset offset)
{
    offset = std::clamp<qint64>(offset, 0, text.Length());
    if (offset > 0 && offset < text.Length()) {
        const char16_t before = text.At(offset - 1);
        const char16_t at = text.At(offset);
        if ((before == u'\r' && at == u'\n') || (QChar::isHighSurrogate(before) && QChar::isLowSurrogate(at)))
            --offset;
    }
    return offset;
}

Offset BackspaceStart(const TextBuffer& text, Offset offset)
{
    offset = std::clamp<qint64>(offset, 0, text.Length());
    if (offset == 0)
        return 0;
    const char16_t last = text.At(offset - 1);
    const char16_t before = offset >= 2 ? text.At(offset - 2) : u'\0';
    if ((QChar::isLowSurrogate(last) && QChar::isHighSurrogate(before)) || (last == u'\n' && before == u'\r'))
        return offset - 2;
    return offset - 1;
}

LinesReplaced LinesOfEdit(const TextBuffer& text, Offset offset, qint64 inserted, qint64 lineCountBefore)
{
    const qint64 line = text.LineOf(offset);
    const qint64 insertedFeeds = text.LineOf(offset + inserted) - line;
    const qint64 removedFeeds = insertedFeeds - (text.LineCount() - lineCountBefore);
    return {line, removedFeeds + 1, insertedFeeds + 1};
}

QStringView TextBeforeNull(QStringView text)
{
    const qsizetype null = text.indexOf(QChar(0));
    return null < 0 ? text : text.first(null);
}

QString AdjustLineBreaks(const QString& text)
{
    const QChar* in = text.constData();
    const qsizetype size = text.size();
    qsizetype extra = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] == u'\r') {
            if (i + 1 < size && in[i + 1] == u'\n')
                ++i;
            else
                ++extra;
        } else if (in[i] == u'\n') {
            ++extra;
        }
    }
    if (extra == 0)
        return text;

    QString out(size + extra, Qt::Uninitialized);
    QChar* o = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = in[i];
        if (c == u'\r' || c == u'\n') {
            *o++ = u'\r';
            *o++ = u'\n';
            if (c == u'\r' && i + 1 < size && in[i + 1] == u'\n')
                ++i;
        } else {
            *o++ = c;
        }
    }
    return out;
}

QString InsertableText(QStringView text)
{
    return AdjustLineBreaks(TextBeforeNull(text).toString());
}

qint64 LineFeedText::CharactersBefore(Offset editorOffset) const
{
    const TextBuffer::Counts before = m_buffer.CountsBefore(editorOffset);
    return before.length - before.crLfPairs - before.surrogatePairs;
}

Offset LineFeedText::EditorOffset(qint64 characters) const
{
    characters = std::clamp<qint64>(characters, 0, Characters());
    // The last offset with no more characters before it, which is never
    // inside a pair. A character takes one unit or two.
    Offset low = characters;
    Offset high = std::min(m_buffer.Length(), 2 * characters);
    while (low < high) {
        const Offset middle = low + (high - low + 1) / 2;
        if (CharactersBefore(middle) <= characters)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

template <typename Run>
void LineFeedText::forEachRun(Offset editorFrom, Offset editorTo, Run run) const
{
    static constexpr char16_t LoneCR = u'\r';
    const TextPiece loneCR(QStringView(&LoneCR, 1));
    // A CR at the end of one piece may meet its LF at the start of the next.
    bool pendingCR = false;
    TextBuffer::Reader reader(m_buffer, editorFrom, editorTo);
    for (TextPiece piece = reader.NextPiece(); !piece.isEmpty(); piece = reader.NextPiece()) {
        const auto unit = [&piece](qsizetype at) {
            return piece.IsLatin1() ? char16_t(static_cast<unsigned char>(piece.Latin1Units()[at]))
                                    : piece.Utf16()[at].unicode();
        };
        if (pendingCR && unit(0) != u'\n')
            run(loneCR);
        pendingCR = false;
        // Each CR goes out unless an LF follows it.
        qsizetype start = 0;
        for (qsizetype at = 0; at < piece.size(); ++at) {
            if (unit(at) != u'\r')
                continue;
            run(piece.sliced(start, at - start));
            start = at + 1;
            if (at + 1 == piece.size())
                pendingCR = true;
            else if (unit(at + 1) != u'\n')
                run(loneCR);
        }
        run(piece.sliced(start));
    }
    if (pendingCR)
        run(loneCR);
}

QString LineFeedText::Text(Offset editorFrom, Offset editorTo) const
{
    editorFrom = std::clamp<Offset>(editorFrom, 0, m_buffer.Length());
    editorTo = std::clamp<Offset>(editorTo, editorFrom, m_buffer.Length());
    QString text(editorTo - editorFrom, Qt::Uninitialized);
    char16_t* const start = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = start;
    forEachRun(editorFrom, editorTo, [&out](TextPiece run) {
        run.WidenInto(out);
        out += run.size();
    });
    text.truncate(out - start);
    return text;
}

QByteArray LineFeedText::Utf8(Offset editorFrom, Offset editorTo) const
{
    editorFrom = std::clamp<Offset>(editorFrom, 0, m_buffer.Length());
    editorTo = std::clamp<Offset>(editorTo, editorFrom, m_buffer.Length());
    QByteArray utf8;
    utf8.reserve(editorTo - editorFrom);
    TEncoder encoder(TEncoding::UTF8());
    forEachRun(editorFrom, editorTo, [&](TextPiece run) { utf8.append(encoder.EncodePiece(run, false)); });
    utf8.append(encoder.Encode(QStringView(), true));
    return utf8;
}

std::optional<TextBuffer> InsertableBuffer(QStringView text, qint64 maxLength)
{
    // Room for the text and a few line breaks grown to CR LF; more chunks
    // follow if it needs them.
    TextBuffer::Builder builder(std::min(TextBuffer::DefaultLoadChunkUnits, text.size() + text.size() / 8 + 16));
    LineBreakNormalizer normalizer(builder, maxLength);
    normalizer.Append(text);
    if (normalizer.TooLong())
        return std::nullopt;
    return builder.Finish();
}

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
    return append(TextPiece::Latin1(bytes.constData(), bytes.size()), true);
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
        if (piece.IsLatin1() && room.latin1) {
            const char* in = piece.Latin1Units();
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
        } else if (piece.IsLatin1()) {
            const char* in = piece.Latin1Units();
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
        if (m_cut || step.nonAscii)
            return taken;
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
    // Sixty-four units at a time.
    for (; units - at >= 64; at += 64) {
        const auto [crs, lfs, bad] = ByteScan::Block(bytes + at);
        // Each LF comes just after a CR, and each CR just before an LF.
        const std::uint64_t expected = (crs << 1) | std::uint64_t(afterCR);
        const std::uint64_t wrong = (expected ^ lfs) | bad;
        std::uint64_t found = lfs;
        if (wrong != 0) {
            const int first = __builtin_ctzll(wrong);
            const bool crWithoutLf = ((expected >> first) & 1u) && !((lfs >> first) & 1u);
            stop = at + first - (crWithoutLf ? 1 : 0);
            found &= (std::uint64_t(1) << first) - 1;
        }
        for (; found != 0; found &= found - 1)
            *lineFeed++ = std::uint32_t(at + __builtin_ctzll(found));
        if (wrong != 0)
            break;
        afterCR = (crs >> 63) & 1u;
    }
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
            } else if (unit == '\n' || unit == 0 || unit >= 0x80) {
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
    if (m_found.size() < size_t(lineFeeds) * sizeof(std::uint32_t))
        m_found = ScratchMemory(size_t(lineFeeds) * sizeof(std::uint32_t));
}

LineBreakNormalizer::Step LineBreakNormalizer::writeAsciiBlocks(const char* in, const char* end, char* out,
                                                                qsizetype room, bool inPlace)
{
    Step step;
#if defined(__SSE2__)
    // An LF after a CR that wrote CR LF belongs to that CR: the slow way.
    if (m_afterCR)
        return step;
    // A block looks at the unit after it, and writes up to sixteen units
    // past where it ends, grown by one for each lone LF.
    constexpr qsizetype Slack = 16;
    const char* const from = in;
    char* const started = out;
    char* const limit = out + room;
    noteRoom(end - in);
    std::uint32_t* lineFeed = found();
    const auto load = [](const char* sixteen) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)); };
    const auto store = [](char* sixteen, __m128i units) { _mm_storeu_si128(reinterpret_cast<__m128i*>(sixteen), units); };
    // The block before ended in the CR of a CR LF.
    bool afterCR = false;
    while (end - in >= AsciiBlockUnits + Slack && (inPlace ? in - out : limit - out) >= InPlaceDistance) {
        const __m128i units[4] = {load(in), load(in + 16), load(in + 32), load(in + 48)};
        const auto [crs, lfs, bad] = ByteScan::Block(in);
        for (int part = 0; part < 4; ++part)
            store(out + 16 * part, units[part]);
        // Each CR has its LF after it, the last one's in the next block.
        const std::uint64_t lfAfter = (lfs >> 1) | (std::uint64_t(in[AsciiBlockUnits] == '\n') << 63);
        if ((bad | (crs & ~lfAfter)) != 0)
            break;
        // The block is written as it is; from each lone LF on it is written
        // again one unit further, with a CR before it.
        const std::uint64_t lone = lfs & ~((crs << 1) | std::uint64_t(afterCR));
        qsizetype grown = 0;
        for (std::uint64_t each = lfs; each != 0; each &= each - 1) {
            const int at = __builtin_ctzll(each);
            if ((lone >> at) & 1u) {
                out[at + grown] = '\r';
                ++grown;
                for (int part = at; part < AsciiBlockUnits; part += 16)
                    store(out + part + grown, load(in + part));
            }
            *lineFeed++ = std::uint32_t(out - started + at + grown);
        }
        afterCR = (crs >> 63) & 1u;
        in += AsciiBlockUnits;
        out += AsciiBlockUnits + grown;
    }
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
    while (in < end && out < limit) {
        if constexpr (sizeof(In) == 1 && sizeof(Out) == 1) {
#if defined(__SSE2__)
            // Sixteen units at a time go as they are while none of them is a
            // line break or U+0000 (or, asked for ASCII, from 0x80 up); the
            // units written past the first stop are written over after it.
            while (end - in >= 16 && limit - out >= 16) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                const unsigned stops = ByteScan::StopMask(units, asciiOnly);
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
            const char* const stop = ByteScan::NextStop(in, in + std::min(end - in, limit - out), asciiOnly);
            if (stop != in) {
                std::memcpy(out, in, size_t(stop - in));
                out += stop - in;
                in = stop;
                m_afterCR = false;
                if (in == end || out == limit)
                    break;
            }
        }
        const char16_t c = static_cast<std::make_unsigned_t<In>>(*in);
        if (c > u'\r') {
            if (asciiOnly && c >= 0x80) {
                step.nonAscii = true;
                break;
            }
            if (sizeof(Out) == 1 && c > 0xFF) {
                step.needsUtf16 = true;
                break;
            }
            *out++ = Out(c);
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
