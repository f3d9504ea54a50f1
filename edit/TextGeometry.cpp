// Where offsets are on screen, and which offset is at a place: the one
// lookup from an offset to its line, segment, row and index in the row's
// layout, its inverse, and the caret's moves built on the two.
#include "edit/TextLayouts.h"

#include "text/EditorText.h"

#include <QTextLine>
#include <cmath>

TextLayouts::Spot TextLayouts::spotIn(LineNumber line, std::size_t segment, Offset lineStart, Offset offsetInLine)
{
    Spot spot;
    spot.lineStart = lineStart;
    spot.layout = &SegmentLayout(line, segment);
    spot.index = IndexInSegment(line, segment, offsetInLine);
    const QTextLine textLine = spot.layout->lineForTextPosition(spot.index);
    spot.row = {line, segment, textLine.isValid() ? textLine.lineNumber() : std::max(spot.layout->lineCount() - 1, 0)};
    spot.textLine = spot.layout->lineAt(spot.row.row);
    return spot;
}

TextLayouts::Spot TextLayouts::SpotOf(Offset offset, bool preeditCaret)
{
    offset = std::clamp<Offset>(offset, 0, m_buffer.Length());
    const LineNumber line = m_buffer.LineOf(offset);
    const Offset lineStart = m_buffer.LineStart(line);
    const qint64 inLine = offset - lineStart;
    std::size_t segment = segmentHolding(line, inLine);
    SegmentLayout(line, segment);
    // The end of a wrapped segment shows in the next one's first row.
    const LineSegments& segments = segmentsOf(line);
    if (!segments.IsLast(segment) && !segments.Shows(segment, inLine, m_wrap))
        ++segment;
    Spot spot = spotIn(line, segment, lineStart, inLine);
    if (preeditCaret && offset == m_preedit.offset) {
        spot.index += m_preedit.cursor;
        const QTextLine textLine = spot.layout->lineForTextPosition(spot.index);
        if (textLine.isValid()) {
            spot.row.row = textLine.lineNumber();
            spot.textLine = textLine;
        }
    }
    return spot;
}

Offset TextLayouts::OffsetOf(const ViewRow& row, LayoutIndex index)
{
    return ClampToBoundary(m_buffer,
                           m_buffer.LineStart(row.line) + offsetInLine(row.line, segmentsOf(row.line), row.segment, index));
}

Offset TextLayouts::OffsetAtX(const ViewRow& at, qreal x, QTextLine::CursorPosition mode)
{
    ViewRow row = at;
    // Across an unwrapped line, the segment under the x.
    if (!m_wrap)
        row.segment = SegmentAtX(row.line, x);
    QTextLayout& layout = SegmentLayout(row.line, row.segment);
    const QTextLine textLine = layout.lineAt(std::clamp(row.row, 0, layout.lineCount() - 1));
    return OffsetOf(row, textLine.xToCursor(x - SegmentX(row.line, row.segment), mode));
}

Offset TextLayouts::NextOffset(Offset offset, QTextLayout::CursorMode mode)
{
    const LineNumber line = m_buffer.LineOf(offset);
    const Offset lineStart = m_buffer.LineStart(line);
    if (offset - lineStart >= segmentsOf(line).Length())
        return m_buffer.LineStart(line + 1);
    const Spot spot = SpotOf(offset);
    const LayoutIndex to = spot.layout->nextCursorPosition(spot.index, mode);
    return OffsetOf(spot.row, std::max(to, spot.index + 1));
}

Offset TextLayouts::PreviousOffset(Offset offset, QTextLayout::CursorMode mode)
{
    const LineNumber line = m_buffer.LineOf(offset);
    const Offset lineStart = m_buffer.LineStart(line);
    const qint64 inLine = offset - lineStart;
    if (inLine == 0)
        return line > 0 ? m_buffer.LineEnd(line - 1) : 0;
    Spot spot = SpotOf(offset);
    // At the start of a segment's layout the step goes back into the one before.
    while (spot.index == 0 && spot.row.segment > 0)
        spot = spotIn(line, spot.row.segment - 1, lineStart, inLine);
    const LayoutIndex to = spot.layout->previousCursorPosition(spot.index, mode);
    return OffsetOf(spot.row, std::min(to, spot.index - 1));
}

Offset TextLayouts::VisualNeighbour(Offset offset, bool right)
{
    const Spot spot = SpotOf(offset);
    const LayoutIndex to = right ? spot.layout->rightCursorPosition(spot.index) : spot.layout->leftCursorPosition(spot.index);
    if (to != spot.index)
        return OffsetOf(spot.row, to);
    // At the visual end of a segment the caret goes on to the neighbouring
    // segment or line: forward for the arrow pointing the way the text runs.
    const bool forward = right != spot.layout->text().isRightToLeft();
    return forward ? NextOffset(offset, QTextLayout::SkipCharacters) : PreviousOffset(offset, QTextLayout::SkipCharacters);
}

Offset TextLayouts::VerticalNeighbour(Offset offset, RowNumber rows, qreal goalX)
{
    return OffsetAtX(StepRows(SpotOf(offset).row, rows), goalX, QTextLine::CursorBetweenCharacters);
}

TextRange TextLayouts::RowRange(Offset offset)
{
    const Spot spot = SpotOf(offset);
    if (!m_wrap)
        return {spot.lineStart, spot.lineStart + segmentsOf(spot.row.line).Length()};
    return {OffsetOf(spot.row, spot.textLine.textStart()),
            OffsetOf(spot.row, spot.textLine.textStart() + spot.textLine.textLength())};
}

qreal TextLayouts::X(const Spot& spot)
{
    return SegmentX(spot.row.line, spot.row.segment) + spot.textLine.cursorToX(spot.index);
}

QRectF TextLayouts::CharacterBox(Offset offset, bool preeditCaret)
{
    offset = std::clamp<Offset>(offset, 0, m_buffer.Length());
    const Spot spot = SpotOf(offset, preeditCaret);
    const qreal start = X(spot);
    // A character runs to the next caret position; the line's end is as
    // wide as a caret.
    const bool atLineEnd = offset >= spot.lineStart + segmentsOf(spot.row.line).Length();
    const qreal width = atLineEnd
        ? 1
        : std::abs(spot.textLine.cursorToX(spot.layout->nextCursorPosition(spot.index)) - spot.textLine.cursorToX(spot.index));
    return QRectF(start, qreal(RowFromTop(spot.row)) * m_rowHeight, std::max<qreal>(width, 1), m_rowHeight);
}
