/*
 * The top of the view is held as a row of a line plus the pixels scrolled into it, and its row
 * number in the whole text is worked out from the row map each time it is asked for. Scrolling by
 * rows or pixels turns that into a row number, moves it and clamps it; the scroll bar and the
 * caret set a row of a line directly and clear the pixels. A change to the text takes two calls,
 * one while the buffer holds the old text and one when it holds the new.
 */
#include "edit/ViewTop.h"

#include <cmath>

namespace {

// Across, the view keeps this share of its width beside the caret.
constexpr int ScrollSlackDivisor = 4;

} // namespace

ViewTop::ViewTop(const TextBuffer& buffer, TextLayouts& layouts, TextGeometry& geometry, ViewSize viewSize)
    : m_buffer(buffer), m_layouts(layouts), m_geometry(geometry), m_viewSize(std::move(viewSize))
{
}

RowNumber ViewTop::TopRow() const
{
    return m_layouts.Rows().FirstRowOf(m_top.line) + m_top.rowInLine;
}

qreal ViewTop::FirstRowY() const
{
    // At the very top, 3 pixels scrolled in give 4 - 3 = 1; on a later row they give -3.
    return (m_top == LineRow {} ? TextLayouts::Margin : 0) - m_topPixels;
}

int ViewTop::VisibleRows() const
{
    // A row only partly shown is not counted: 105 pixels at 20 a row give 5.
    return std::max(1, int(m_viewSize().height() / m_layouts.RowHeight()));
}

RowNumber ViewTop::LastTopRow() const
{
    return std::max<RowNumber>(m_layouts.Rows().TotalRows() - VisibleRows(), 0);
}

qreal ViewTop::MaxScrollX() const
{
    if (m_layouts.Wraps())
        return 0;
    return std::max<qreal>(std::ceil(m_layouts.MaxWidth() + 2 * TextLayouts::Margin - m_viewSize().width()), 0);
}

void ViewTop::setTopRow(RowNumber row, int pixels)
{
    const RowNumber last = LastTopRow();
    row = std::clamp<RowNumber>(row, 0, last);
    m_top = m_layouts.Rows().LineAtRow(row);
    // The last top row takes no pixels, or the view would slide past the end of the text.
    m_topPixels = row == last ? 0 : pixels;
}

void ViewTop::setTop(LineRow top)
{
    m_top = top;
    m_topPixels = 0;
}

void ViewTop::ScrollByRows(RowNumber rows)
{
    setTopRow(TopRow() + rows, int(m_topPixels));
}

void ViewTop::ScrollByPixels(qreal pixels)
{
    const qreal rowHeight = m_layouts.RowHeight();
    qreal offset = m_topPixels + pixels;
    // Rounding down keeps the rest from 0 up to a row's height: 5 pixels into a row 20 high,
    // scrolling by -12 gives -7, so one row up and 13 pixels into it.
    const qint64 rows = qint64(std::floor(offset / rowHeight));
    offset -= rows * rowHeight;
    const RowNumber row = TopRow() + rows;
    if (row < 0)
        setTopRow(0, 0);
    else
        setTopRow(row, int(offset));
}

bool ViewTop::ScrollAcross(qreal pixels)
{
    if (m_layouts.Wraps())
        return false;
    m_scrollX = std::clamp<qreal>(m_scrollX + pixels, 0, MaxScrollX());
    return true;
}

void ViewTop::ShowRow(RowNumber row)
{
    setTop(m_layouts.Rows().LineAtRow(row));
}

void ViewTop::SetScrollX(qreal x)
{
    m_scrollX = x;
}

void ViewTop::LeaveCaret()
{
    m_followCaret = false;
}

void ViewTop::KeepInView(Offset caret)
{
    m_followCaret = true;
    // Rows are counted on laid-out lines from the caret up, never on
    // estimates, so the caret lands in view whatever lies around it.
    const TextGeometry::Spot spot = m_geometry.SpotOf(caret, true);
    const LineRow caretRow = m_layouts.LineRowOf(spot.row);
    const auto before = [](LineRow row, LineRow other) {
        return row.line < other.line || (row.line == other.line && row.rowInLine < other.rowInLine);
    };
    // A caret row at the top but partly scrolled off counts as out of view.
    if (before(caretRow, m_top) || (caretRow == m_top && m_topPixels > 0)) {
        setTop(caretRow);
    } else {
        // The highest top that still shows the caret, on the bottom row: with 10 rows visible, 9
        // rows above it.
        const LineRow top = m_layouts.LineRowOf(m_layouts.StepRows(spot.row, -(VisibleRows() - 1)));
        if (before(m_top, top))
            setTop(top);
    }

    if (!m_layouts.Wraps()) {
        const qreal available = std::max(m_viewSize().width() - 2 * TextLayouts::Margin, 1);
        const qreal x = std::floor(m_geometry.X(spot));
        // With 400 pixels available and the view at 200, a caret at 700 scrolls it to 700 - 400 +
        // 100 = 400, and one at 50 to 0.
        if (x < m_scrollX)
            m_scrollX = std::max<qreal>(0, x - std::floor(available / ScrollSlackDivisor));
        else if (x > m_scrollX + available)
            m_scrollX = x - available + std::floor(available / ScrollSlackDivisor);
    }
}

bool ViewTop::Resized(Offset caret)
{
    if (!m_followCaret)
        return false;
    KeepInView(caret);
    return true;
}

void ViewTop::ClampAcross()
{
    m_scrollX = std::min(m_scrollX, MaxScrollX());
}

void ViewTop::FitTopRow()
{
    m_top.rowInLine = std::min<RowNumber>(m_top.rowInLine, m_layouts.Rows().Rows(m_top.line) - 1);
}

void ViewTop::BeforeChange()
{
    // Must be read before the buffer changes, as AfterChange follows this offset from the old text
    // into the new.
    m_topLineStart = m_buffer.LineStart(m_top.line);
}

void ViewTop::AfterChange(const UndoHistory::Change& change)
{
    // The top of the view stays on the text it showed; when that text is
    // taken away, the view shows the line the change starts on from its top.
    const Offset top = FollowChange(m_topLineStart, change, PlaceSide::StaysOnInsert);
    if (top == change.offset && top != m_topLineStart)
        m_top.rowInLine = 0;
    m_top.line = m_buffer.LineOf(top);
}

void ViewTop::NewText()
{
    m_top = {};
    m_topPixels = 0;
    m_scrollX = 0;
}

void ViewTop::WrapChanged()
{
    m_scrollX = 0;
    m_top.rowInLine = 0;
    m_topPixels = 0;
}
