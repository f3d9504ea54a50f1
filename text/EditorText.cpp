/*
 * Keeps offsets, line breaks and counts consistent between the editor's CR LF text and the LF text
 * other programs get. Text coming in is cut at a null and its breaks widened to CR LF, either as a
 * string or straight into a new buffer. Text going out passes through one run splitter that drops
 * the CR of each CR LF, and both the UTF-16 and the UTF-8 export are built on it. Character counts
 * come from the buffer's index, and the way back from a count to an offset is a search over those
 * same counts.
 */
#include "text/EditorText.h"

#include "text/LineBreakNormalizer.h"
#include "text/TextFileEncoding.h"

#include <algorithm>

Offset ClampToBoundary(const TextBuffer& text, Offset offset)
{
    offset = std::clamp<qint64>(offset, 0, text.Length());
    // Both ends of the text are boundaries already, and skipping them keeps both reads in range. A
    // pair is two units, so one step back is enough: in "a\r\nb" offset 2 becomes 1.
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
    // At offset 1 there is no unit before the last; the zero matches neither a CR nor a high
    // surrogate, so a single unit is taken.
    const char16_t before = offset >= 2 ? text.At(offset - 2) : u'\0';
    if ((QChar::isLowSurrogate(last) && QChar::isHighSurrogate(before)) || (last == u'\n' && before == u'\r'))
        return offset - 2;
    return offset - 1;
}

LinesReplaced LinesOfEdit(const TextBuffer& text, Offset offset, qint64 inserted, qint64 lineCountBefore)
{
    const qint64 line = text.LineOf(offset);
    const qint64 insertedFeeds = text.LineOf(offset + inserted) - line;
    // The line count changes by inserted minus removed feeds, which gives the removed ones without
    // the old text. With 10 lines before, 9 after and 1 feed inserted, 1 - (9 - 10) = 2 were
    // removed, so 3 lines became 2.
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
    // Nothing to widen, so the string is returned as it came, with no second pass.
    if (extra == 0)
        return text;

    // The size is exact and the memory uninitialized, so the loop below must pair CR and LF just
    // as the count did. "a\rb\n" has 4 units and 2 lone breaks, and fills 6.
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
    // Each pair is two units but one character: "a", a CR LF and a surrogate pair are 5 units, so
    // 5 - 1 - 1 = 3.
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
        // Rounded up, so that low moves even when high is low + 1; rounding down would loop
        // forever. For 2 characters of "a\r\nb" the search goes from 2..4 to 3, past the whole CR
        // LF.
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
        const auto unit = [&piece](qsizetype at) { return piece.Unit(at); };
        // The CR held back from the last piece goes out only now that the next unit is known not
        // to be an LF.
        if (pendingCR && unit(0) != u'\n')
            run(loneCR);
        pendingCR = false;
        // Each CR goes out unless an LF follows it.
        qsizetype start = 0;
        for (qsizetype at = 0; at < piece.size(); ++at) {
            if (unit(at) != u'\r')
                continue;
            // The run stops before the CR, and the next starts after it, so a following LF opens
            // that run. Runs can be empty, as between two CRs.
            run(piece.sliced(start, at - start));
            start = at + 1;
            if (at + 1 == piece.size())
                pendingCR = true;
            else if (unit(at + 1) != u'\n')
                run(loneCR);
        }
        run(piece.sliced(start));
    }
    // A range that ends in a CR keeps it, since no LF follows within the range.
    if (pendingCR)
        run(loneCR);
}

QString LineFeedText::Text(Offset editorFrom, Offset editorTo) const
{
    editorFrom = std::clamp<Offset>(editorFrom, 0, m_buffer.Length());
    // Clamped from editorFrom up, so a reversed range gives an empty text rather than a negative
    // size.
    editorTo = std::clamp<Offset>(editorTo, editorFrom, m_buffer.Length());
    QString text(editorTo - editorFrom, Qt::Uninitialized);
    char16_t* const start = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = start;
    forEachRun(editorFrom, editorTo, [&out](TextPiece run) {
        run.WidenInto(out);
        out += run.size();
    });
    // The allocation was for every unit of the range; dropped CRs leave it too long.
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
    // One encoder takes the runs in order, and this closing call must come after the last of them.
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
    // Checked before the builder is finished, so a text over the limit yields no buffer at all,
    // not a shortened one.
    if (normalizer.TooLong())
        return std::nullopt;
    return builder.Finish();
}
