/*
 * Turns text offsets into places on screen and back, by asking TextLayouts, which lays a segment
 * out when its layout is first needed. Caret moves follow one path: SpotOf finds the segment, row
 * and layout index, the layout or StepRows makes the move, and OffsetOf or OffsetAtX maps the
 * result back to the text. A Spot points to a layout that TextLayouts owns, so it is for immediate
 * use: an edit, a relayout or a trim can destroy that layout.
 */
#include "edit/TextGeometry.h"

#include "text/EditorText.h"

#include <QTextLine>
#include <cmath>

TextGeometry::TextGeometry(const TextBuffer& buffer, TextLayouts& layouts)
    : m_buffer(buffer), m_layouts(layouts)
{
}

TextGeometry::Spot TextGeometry::spotIn(LineNumber line, std::size_t segment, Offset lineStart, Offset offsetInLine)
{
    Spot spot;
    spot.lineStart = lineStart;
    // The layout comes before the index: laying out decides where the segment's layout starts, and
    // IndexInSegment counts from there.
    spot.layout = &m_layouts.SegmentLayout(line, segment);
    spot.index = m_layouts.IndexInSegment(line, segment, offsetInLine);
    const QTextLine textLine = spot.layout->lineForTextPosition(spot.index);
    // A position no row holds falls to the last row.
    spot.row = {line, segment, textLine.isValid() ? textLine.lineNumber() : std::max(spot.layout->lineCount() - 1, 0)};
    spot.textLine = spot.layout->lineAt(spot.row.row);
    return spot;
}

TextGeometry::Spot TextGeometry::SpotOf(Offset offset, bool preeditCaret)
{
    offset = std::clamp<Offset>(offset, 0, m_buffer.Length());
    const LineNumber line = m_buffer.LineOf(offset);
    const Offset lineStart = m_buffer.LineStart(line);
    const Offset inLine = offset - lineStart;
    std::size_t segment = m_layouts.SegmentHolding(line, inLine);
    // Called for its effect: laying out records where the segment's last row starts, which the
    // choice below depends on.
    m_layouts.SegmentLayout(line, segment);
    // The end of a wrapped segment shows in the next one's first row.
    const LineSegments& segments = m_layouts.SegmentsOf(line);
    // For example, a wrapped segment laid out in five rows shows four; an offset in the fifth is
    // found in row 0 of the next segment, whose layout starts there.
    if (!segments.IsLast(segment) && !segments.Shows(segment, inLine, m_layouts.Wraps()))
        ++segment;
    Spot spot = spotIn(line, segment, lineStart, inLine);
    const TextLayouts::Preedit& preedit = m_layouts.CurrentPreedit();
    if (preeditCaret && offset == preedit.offset) {
        // The index stands before the pre-edit text, so the cursor's place in it is added: index
        // 10 and cursor 3 give 13. That may fall in a later row, so the row is looked up again.
        spot.index += preedit.cursor;
        const QTextLine textLine = spot.layout->lineForTextPosition(spot.index);
        if (textLine.isValid()) {
            spot.row.row = textLine.lineNumber();
            spot.textLine = textLine;
        }
    }
    return spot;
}

Offset TextGeometry::OffsetOf(const ViewRow& row, LayoutIndex index)
{
    return ClampToBoundary(m_buffer, m_buffer.LineStart(row.line) + m_layouts.OffsetInLine(row.line, row.segment, index));
}

std::optional<TextGeometry::LayoutIndex> TextGeometry::IndexShown(LineNumber line, std::size_t segment, Offset offset)
{
    const Offset inLine = offset - m_buffer.LineStart(line);
    // Nothing here lays the segment out, so the answer rests on the layout start already recorded
    // for it.
    if (!m_layouts.SegmentsOf(line).Shows(segment, inLine, m_layouts.Wraps()))
        return std::nullopt;
    return m_layouts.IndexInSegment(line, segment, inLine);
}

std::optional<TextGeometry::Shown> TextGeometry::RangeShown(LineNumber line, std::size_t segment, TextRange range)
{
    const LineSegments& segments = m_layouts.SegmentsOf(line);
    const Offset lineStart = m_buffer.LineStart(line);
    // What the layout holds.
    const Offset layoutStart = lineStart + segments.LayoutStart(segment);
    const Offset layoutEnd = lineStart + segments.End(segment);
    // Both ranges exclude their end, so touching is not overlapping. With a layout of 90 to 200
    // and a range of 50 to 120, the part shown starts at index 0 and is 30 long, plus any pre-edit
    // text inside it.
    if (range.start >= layoutEnd || range.end <= layoutStart)
        return std::nullopt;
    const Offset from = std::max(range.start, layoutStart) - lineStart;
    const Offset to = std::min(range.end, layoutEnd) - lineStart;
    Shown shown;
    shown.start = m_layouts.IndexInSegment(line, segment, from);
    shown.length = m_layouts.IndexInSegment(line, segment, to) - shown.start;
    return shown;
}

bool TextGeometry::HoldsLineBreak(LineNumber line, TextRange range)
{
    const Offset lineEnd = m_buffer.LineStart(line) + m_layouts.SegmentsOf(line).Length();
    // The break sits at lineEnd: for a line of 0 to 10, a range ending at 10 leaves it out and one
    // ending at 11 takes it in.
    return range.start <= lineEnd && range.end > lineEnd && line + 1 < m_buffer.LineCount();
}

Offset TextGeometry::OffsetAtX(const ViewRow& at, qreal x, QTextLine::CursorPosition mode)
{
    ViewRow row = at;
    // Across an unwrapped line, the segment under the x.
    if (!m_layouts.Wraps())
        row.segment = m_layouts.SegmentAtX(row.line, x);
    QTextLayout& layout = m_layouts.SegmentLayout(row.line, row.segment);
    // The row may have been reckoned from estimates, and the layout may turn out to have fewer.
    const QTextLine textLine = layout.lineAt(std::clamp(row.row, 0, layout.lineCount() - 1));
    // The x is measured across the line, while the layout counts from its own left edge.
    return OffsetOf(row, textLine.xToCursor(x - m_layouts.SegmentX(row.line, row.segment), mode));
}

Offset TextGeometry::NextOffset(Offset offset, QTextLayout::CursorMode mode)
{
    const LineNumber line = m_buffer.LineOf(offset);
    const Offset lineStart = m_buffer.LineStart(line);
    if (offset - lineStart >= m_layouts.SegmentsOf(line).Length())
        return m_buffer.LineStart(line + 1);
    const Spot spot = SpotOf(offset);
    const LayoutIndex to = spot.layout->nextCursorPosition(spot.index, mode);
    // The layout returns the same index when it has no further position, so the step is at least
    // one unit.
    return OffsetOf(spot.row, std::max(to, spot.index + 1));
}

Offset TextGeometry::PreviousOffset(Offset offset, QTextLayout::CursorMode mode)
{
    const LineNumber line = m_buffer.LineOf(offset);
    const Offset lineStart = m_buffer.LineStart(line);
    const Offset inLine = offset - lineStart;
    if (inLine == 0)
        return line > 0 ? m_buffer.LineEnd(line - 1) : 0;
    Spot spot = SpotOf(offset);
    // At the start of a segment's layout the step goes back into the one before.
    while (spot.index == 0 && spot.row.segment > 0)
        spot = spotIn(line, spot.row.segment - 1, lineStart, inLine);
    const LayoutIndex to = spot.layout->previousCursorPosition(spot.index, mode);
    return OffsetOf(spot.row, std::min(to, spot.index - 1));
}

Offset TextGeometry::VisualNeighbour(Offset offset, bool right)
{
    const Spot spot = SpotOf(offset);
    const LayoutIndex to = right ? spot.layout->rightCursorPosition(spot.index) : spot.layout->leftCursorPosition(spot.index);
    // An unchanged index means the layout has nothing further that way.
    if (to != spot.index)
        return OffsetOf(spot.row, to);
    // At the visual end of a segment the caret goes on to the neighbouring
    // segment or line: forward for the arrow pointing the way the text runs.
    const bool forward = right != spot.layout->text().isRightToLeft();
    // In right-to-left text the right arrow gives forward == false, so it goes to the previous
    // offset.
    return forward ? NextOffset(offset, QTextLayout::SkipCharacters) : PreviousOffset(offset, QTextLayout::SkipCharacters);
}

Offset TextGeometry::VerticalNeighbour(Offset offset, RowNumber rows, qreal goalX)
{
    // StepRows stops at the first or last row, where the caret then moves to goalX within that
    // row.
    return OffsetAtX(m_layouts.StepRows(SpotOf(offset).row, rows), goalX, QTextLine::CursorBetweenCharacters);
}

TextRange TextGeometry::RowRange(Offset offset)
{
    const Spot spot = SpotOf(offset);
    // Unwrapped, one row spans all the line's segments, so a single layout's row would give only
    // part of it.
    if (!m_layouts.Wraps())
        return {spot.lineStart, spot.lineStart + m_layouts.SegmentsOf(spot.row.line).Length()};
    return {OffsetOf(spot.row, spot.textLine.textStart()),
            OffsetOf(spot.row, spot.textLine.textStart() + spot.textLine.textLength())};
}

qreal TextGeometry::X(const Spot& spot)
{
    return m_layouts.SegmentX(spot.row.line, spot.row.segment) + spot.textLine.cursorToX(spot.index);
}

QRectF TextGeometry::CharacterBox(Offset offset, bool preeditCaret)
{
    offset = std::clamp<Offset>(offset, 0, m_buffer.Length());
    const Spot spot = SpotOf(offset, preeditCaret);
    const qreal start = X(spot);
    // A character runs to the next caret position; the line's end is as
    // wide as a caret.
    const bool atLineEnd = offset >= spot.lineStart + m_layouts.SegmentsOf(spot.row.line).Length();
    // The difference can be negative, since in right-to-left text the next position lies further
    // left.
    const qreal width = atLineEnd
        ? 1
        : std::abs(spot.textLine.cursorToX(spot.layout->nextCursorPosition(spot.index)) - spot.textLine.cursorToX(spot.index));
    const qreal rowHeight = m_layouts.RowHeight();
    // The y counts rows from the top, including estimates for lines not laid out, so it can shift
    // as they are. Row 12 at a height of 20 gives 240.
    return QRectF(start, qreal(m_layouts.RowFromTop(spot.row)) * rowHeight, std::max<qreal>(width, 1), rowHeight);
}
