#include "text/EditorText.h"

#include "text/TextFileEncoding.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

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

QString LineFeedText::Text(Offset editorFrom, Offset editorTo) const
{
    editorFrom = std::clamp<qint64>(editorFrom, 0, m_buffer.Length());
    editorTo = std::clamp<qint64>(editorTo, editorFrom, m_buffer.Length());
    QString text(editorTo - editorFrom, Qt::Uninitialized);
    char16_t* const start = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = start;
    // A CR at the end of one piece may meet its LF at the start of the next.
    bool pendingCR = false;
    TextBuffer::Reader reader(m_buffer, editorFrom, editorTo);
    for (QStringView piece = reader.Next(); !piece.isEmpty(); piece = reader.Next()) {
        for (const QChar unit : piece) {
            const char16_t c = unit.unicode();
            if (pendingCR && c != u'\n')
                *out++ = u'\r';
            pendingCR = c == u'\r';
            if (!pendingCR)
                *out++ = c;
        }
    }
    if (pendingCR)
        *out++ = u'\r';
    text.truncate(out - start);
    return text;
}

QByteArray LineFeedText::Utf8(Offset editorFrom, Offset editorTo) const
{
    editorFrom = std::clamp<qint64>(editorFrom, 0, m_buffer.Length());
    editorTo = std::clamp<qint64>(editorTo, editorFrom, m_buffer.Length());
    QByteArray utf8;
    utf8.reserve(editorTo - editorFrom);
    TEncoder encoder(TEncoding::UTF8());
    const auto add = [&](TextPiece piece) { utf8.append(encoder.EncodePiece(piece, false)); };
    // A CR at the end of one piece may meet its LF at the start of the next.
    bool pendingCR = false;
    TextBuffer::Reader reader(m_buffer, editorFrom, editorTo);
    for (TextPiece piece = reader.NextPiece(); !piece.isEmpty(); piece = reader.NextPiece()) {
        const auto unit = [&piece](qsizetype at) {
            return piece.IsLatin1() ? char16_t(static_cast<unsigned char>(piece.Latin1Units()[at]))
                                    : piece.Utf16()[at].unicode();
        };
        if (pendingCR && unit(0) != u'\n')
            add(QStringView(u"\r"));
        pendingCR = false;
        // Each CR goes out unless an LF follows it.
        qsizetype start = 0;
        for (qsizetype at = 0; at < piece.size(); ++at) {
            if (unit(at) != u'\r')
                continue;
            add(piece.sliced(start, at - start));
            start = at + 1;
            if (at + 1 == piece.size())
                pendingCR = true;
            else if (unit(at + 1) != u'\n')
                add(QStringView(u"\r"));
        }
        add(piece.sliced(start));
    }
    if (pendingCR)
        add(QStringView(u"\r"));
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
    if (m_cut || m_tooLong)
        return;
    while (!piece.isEmpty()) {
        if (m_out.Length() > m_maxLength) {
            m_tooLong = true;
            return;
        }
        // A line break writes two units.
        const TextBuffer::Builder::Room room = m_out.Reserve(2);
        Step step;
        if (piece.IsLatin1()) {
            const char* in = piece.Latin1Units();
            step = room.latin1 ? write(in, in + piece.size(), room.latin1, room.size)
                               : write(in, in + piece.size(), room.utf16, room.size);
        } else {
            const char16_t* in = piece.Utf16().utf16();
            step = room.latin1 ? write(in, in + piece.size(), room.latin1, room.size)
                               : write(in, in + piece.size(), room.utf16, room.size);
        }
        m_seen += step.read;
        piece = piece.sliced(step.read);
        m_out.Commit(step.written, m_lineFeeds);
        if (m_cut)
            return;
        if (step.needsUtf16)
            m_out.Widen();
    }
    m_tooLong = m_out.Length() > m_maxLength;
}

template <typename In, typename Out>
LineBreakNormalizer::Step LineBreakNormalizer::write(const In* in, const In* end, Out* out, qsizetype room)
{
    Out* const started = out;
    const In* const from = in;
    Out* const limit = out + room;
    m_lineFeeds.clear();
    bool needsUtf16 = false;
    while (in < end && out < limit) {
        if constexpr (sizeof(In) == 1 && sizeof(Out) == 1) {
            // Eight at a time while none of them is a line break or U+0000:
            // a byte below 0x0E sets its top bit in the test word.
            constexpr std::uint64_t Ones = 0x0101010101010101u;
            const char* const copied = in;
            while (end - in >= 8 && limit - out >= 8) {
                std::uint64_t word;
                std::memcpy(&word, in, 8);
                if (((word - Ones * 0x0E) & ~word & (Ones * 0x80)) != 0)
                    break;
                std::memcpy(out, in, 8);
                in += 8;
                out += 8;
            }
            if (in != copied)
                m_afterCR = false;
            if (in == end || out == limit)
                break;
        }
        const char16_t c = static_cast<std::make_unsigned_t<In>>(*in);
        if (c > u'\r') {
            if (sizeof(Out) == 1 && c > 0xFF) {
                needsUtf16 = true;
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
    return {in - from, out - started, needsUtf16};
}
