#include "text/EditorText.h"

#include <algorithm>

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

qint64 LineFeedText::OffsetOf(Offset editorOffset) const
{
    editorOffset = std::clamp<qint64>(editorOffset, 0, m_buffer.Length());
    return editorOffset - m_buffer.CrLfBefore(editorOffset);
}

Offset LineFeedText::EditorOffset(qint64 offset) const
{
    offset = std::clamp<qint64>(offset, 0, Length());
    // The last line that starts at or before the offset; inside it, units
    // and characters are one to one up to its line break.
    qint64 first = 0;
    qint64 last = m_buffer.LineCount() - 1;
    while (first < last) {
        const qint64 middle = first + (last - first + 1) / 2;
        if (OffsetOf(m_buffer.LineStart(middle)) <= offset)
            first = middle;
        else
            last = middle - 1;
    }
    const qint64 lineStart = m_buffer.LineStart(first);
    return lineStart + (offset - OffsetOf(lineStart));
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
    if (m_cut || m_tooLong)
        return;
    const char16_t* in = piece.utf16();
    const char16_t* const end = in + piece.size();
    while (in < end) {
        if (m_out.Length() > m_maxLength) {
            m_tooLong = true;
            return;
        }
        // Every unit writes at most two, so the loop stops one short of the room.
        const TextBuffer::Builder::Room room = m_out.Reserve(2);
        char16_t* out = room.data;
        char16_t* const last = room.data + room.size - 1;
        const char16_t* const started = in;
        m_lineFeeds.clear();
        while (in < end && out < last) {
            const char16_t c = *in++;
            if (c > u'\r') {
                *out++ = c;
                m_afterCR = false;
            } else if (c == u'\n') {
                if (!m_afterCR) {
                    *out++ = u'\r';
                    m_lineFeeds.push_back(std::uint32_t(out - room.data));
                    *out++ = u'\n';
                }
                m_afterCR = false;
            } else if (c == u'\r') {
                *out++ = u'\r';
                m_lineFeeds.push_back(std::uint32_t(out - room.data));
                *out++ = u'\n';
                m_afterCR = true;
            } else if (c == 0) {
                m_cut = true;
                break;
            } else {
                *out++ = c;
                m_afterCR = false;
            }
        }
        m_seen += in - started;
        m_out.Commit(out - room.data, m_lineFeeds);
        if (m_cut)
            return;
    }
    m_tooLong = m_out.Length() > m_maxLength;
}
