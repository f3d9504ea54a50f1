#pragma once

#include "edit/TextGeometry.h"
#include "edit/TextLayouts.h"
#include "text/TextBuffer.h"
#include "text/UndoHistory.h"

#include <QSize>
#include <functional>

// Where the view stands over the text: the row of a line at its top and how
// many pixels into that row, how far across it is scrolled, and whether it
// follows the caret. The rules for moving it are here: scrolling stops at
// either end of the text, the caret comes into view with some room beside
// it, and the top stays on the text it showed while the text changes. The
// control draws what this says and keeps its scroll bars in step with it.
class ViewTop {
public:
    // The view's size in pixels, asked for whenever a rule needs it: it
    // changes as scroll bars come and go.
    using ViewSize = std::function<QSize()>;

    ViewTop(const TextBuffer& buffer, TextLayouts& layouts, TextGeometry& geometry, ViewSize viewSize);

    // The top: a row of a line.
    LineRow Top() const { return m_top; }
    // The top row, from the top of the text.
    RowNumber TopRow() const;
    // Where the top row starts, down from the view's top edge: below the
    // margin at the top of the text, else above the edge by the pixels
    // scrolled into it.
    qreal FirstRowY() const;
    // Pixels across; lines may be wider than an int counts.
    qreal ScrollX() const { return m_scrollX; }
    // The rows the view shows, one at least.
    int VisibleRows() const;
    // The lowest the top row goes: a view of the text's last rows.
    RowNumber LastTopRow() const;
    // The farthest across the view goes; nothing while lines wrap.
    qreal MaxScrollX() const;
    // The view keeps the caret in view as its size changes, until the user
    // scrolls away from it.
    bool FollowsCaret() const { return m_followCaret; }

    // Scrolling, within the text: by rows, keeping the pixels into the top
    // row, as a page does; by pixels, as a wheel or a held button does.
    void ScrollByRows(RowNumber rows);
    void ScrollByPixels(qreal pixels);
    // Across, by pixels; false, doing nothing, while lines wrap.
    bool ScrollAcross(qreal pixels);
    // The scroll bars moved: the top to the start of a row, and across.
    void ShowRow(RowNumber row);
    void SetScrollX(qreal x);
    // The user scrolled: the caret is followed no more.
    void LeaveCaret();
    // Brings the caret into view and follows it from now on.
    void KeepInView(Offset caret);
    // The view's size changed: a caret it follows stays in view. True when
    // the view was moved for it.
    bool Resized(Offset caret);
    // Across, no farther than the widest line allows.
    void ClampAcross();
    // A top row that laying out showed not to exist moves to the line's last.
    void FitTopRow();

    // The text changes: the top stays on the text it showed.
    void BeforeChange();
    void AfterChange(const UndoHistory::Change& change);
    // A new text is shown from its start.
    void NewText();
    // Lines begin or stop wrapping: the view goes to the start of the top line.
    void WrapChanged();

private:
    void setTopRow(RowNumber row, int pixels);
    void setTop(LineRow top);

    const TextBuffer& m_buffer;
    TextLayouts& m_layouts;
    TextGeometry& m_geometry;
    ViewSize m_viewSize;

    LineRow m_top;
    qreal m_topPixels = 0;
    // Where the top line started before the change being made.
    Offset m_topLineStart = 0;
    bool m_followCaret = true;
    qreal m_scrollX = 0;
};
