/*
 * Implements a scrolling plain-text widget that turns commands and clipboard data into calls on an
 * edit session and keeps layouts, view and scroll bars in step with the result. The session calls
 * back through BeforeChange and AfterChange for edits and SelectionPlaced for the caret;
 * AfterChange has to update the layouts before the view and the bars, which measure by them. While
 * m_placingShowsCaret is false, a placed selection does not scroll the view. Scroll positions pass
 * both ways, from view to bars in updateScrollBars and back in scrollContentsBy. Painting draws
 * just the visible segments and may refine row counts, so it refreshes the bars too.
 */
#include "edit/EditControl.h"

#include "edit/EditAccessible.h"
#include "edit/OfferedText.h"
#include "edit/SafeAnswer.h"
#include "text/EditorText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <cmath>

namespace {

// A scroll bar counts in ints; a longer range goes onto it in steps this
// many pixels or rows each.
qreal barScale(qreal maximum)
{
    // Up to 2^30 the scale is 1 and bar steps match pixels or rows; a maximum of 2^32 gives 4,
    // which brings the bar's end back to 2^30. It is never below 1, so dividing by it is fine for
    // an empty range.
    return std::max<qreal>(1, maximum / (1 << 30));
}

// Geometry far off screen still makes a rectangle.
qreal onScreenish(qreal coordinate)
{
    // Rounding to a QRect needs values that fit an int. The limit of 2^30 also leaves room to add
    // a width or height.
    return std::clamp<qreal>(coordinate, -(1 << 30), 1 << 30);
}

} // namespace

// The layouts, the geometry and the view are all built on the session's buffer, so m_session has
// to be constructed before them. The view gets a function for the viewport's size, so it can ask
// for the current one at any time.
EditControl::EditControl(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_layouts(m_session.Buffer()),
      m_geometry(m_session.Buffer(), m_layouts),
      m_view(m_session.Buffer(), m_layouts, m_geometry, [this] { return viewport()->size(); }),
      m_accessibleEdits(std::make_unique<AccessibleEdits>(this))
{
    // A local static runs its initialiser once per process, so the first control installs the
    // factory and later ones do not add it again.
    static const bool accessible = [] {
        QAccessible::installFactory(&EditAccessible::Create);
        return true;
    }();
    Q_UNUSED(accessible);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The vertical bar counts rows and the horizontal one pixels, so a single step is one row down
    // but 20 pixels across.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    m_layouts.SetFont(font());
    // Readers hear of an edit once the view has followed it.
    m_session.AddListener(this);
    m_session.AddListener(m_accessibleEdits.get());
}

// Defined here because destroying the owned AccessibleEdits needs its full type, which this file
// includes.
EditControl::~EditControl() = default;

// The text

void EditControl::SetBuffer(TextBuffer buffer)
{
    // SelectionPlaced reads this flag during the call below and then does not scroll to the caret.
    // The former value returns when the scope ends, even through an exception.
    const QScopedValueRollback viewStays(m_placingShowsCaret, false);
    m_session.SetText(std::move(buffer));
}

QString EditControl::SelectedText() const
{
    return Buffer().Text(SelectionStart(), SelectionEnd() - SelectionStart());
}

OfferedText* EditControl::OfferSelection() const
{
    // The offer holds its own copy of the selected text, so later edits do not change what is
    // pasted. The caller takes ownership, and passing it to setMimeData gives it to the clipboard.
    return new OfferedText(Buffer().Copy(SelectionStart(), SelectionEnd() - SelectionStart()));
}

void EditControl::SetSelection(Offset anchor, Offset position)
{
    const QScopedValueRollback viewStays(m_placingShowsCaret, false);
    m_session.SetSelection(anchor, position);
    m_goalX = -1;
}

void EditControl::SetWrap(bool wrap)
{
    // The layouts change first, since the view and the bars work from the row counts they give.
    m_layouts.SetWrap(wrap);
    m_view.WrapChanged();
    updateScrollBars();
    EnsureCaretVisible();
    viewport()->update();
}

// Editing

void EditControl::beepIfRefused(EditSession::Outcome outcome)
{
    if (outcome == EditSession::Outcome::TooLong)
        QApplication::beep();
}

void EditControl::BeforeChange(const UndoHistory::Change&)
{
    // Called while the buffer still holds the old text; the view hears again from AfterChange,
    // once the layouts match the new one.
    m_view.BeforeChange();
}

void EditControl::AfterChange(const EditSession::ChangeMade& made)
{
    const UndoHistory::Change& change = made.change;
    const TextBuffer& buffer = Buffer();
    m_goalX = -1;
    // A wholly new text is not patched in line by line: the layouts start afresh, and the view is
    // told of new text rather than of a change within the old one.
    if (made.newText) {
        m_view.NewText();
        m_layouts.SetPreedit({});
        m_layouts.Reset();
        updateScrollBars();
        viewport()->update();
        emit TextChanged(change.offset, change.removed, change.inserted);
        return;
    }
    // The buffer already holds the new text, so the number of lines the edit removed can only be
    // worked out with the count from before it.
    const LinesReplaced lines = LinesOfEdit(buffer, change.offset, change.inserted, made.lineCountBefore);
    // Typing a letter within a line replaces one line with one, and that layout is updated in
    // place. Typing a line break in it turns one line into two and goes the other way, as the
    // lines below shift.
    if (lines.removed == 1 && lines.inserted == 1)
        m_layouts.LineEdited(lines.line, change.offset - buffer.LineStart(lines.line), change.removed, change.inserted);
    else
        m_layouts.LinesReplaced(lines.line, lines.removed, lines.inserted);
    // The view follows only after the layouts, because it finds its place through them.
    m_view.AfterChange(change);
    m_layouts.SetPreedit({});
    updateScrollBars();
    viewport()->update();
    // Emitted last, so that a connected slot finds the layouts, the view and the bars already
    // matching the new text.
    emit TextChanged(change.offset, change.removed, change.inserted);
}

void EditControl::Undo()
{
    beepIfRefused(m_session.Undo());
}

void EditControl::Redo()
{
    beepIfRefused(m_session.Redo());
}

void EditControl::Cut()
{
    if (!HasSelection())
        return;
    // The copy has to come first, as it is taken from the selection that the next call deletes.
    Copy();
    DeleteSelection();
}

void EditControl::Copy() const
{
    if (HasSelection())
        QGuiApplication::clipboard()->setMimeData(OfferSelection(), QClipboard::Clipboard);
}

void EditControl::Paste()
{
    insertFromMimeData(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

void EditControl::DeleteSelection()
{
    if (HasSelection())
        beepIfRefused(m_session.DeleteSelection());
}

void EditControl::SelectAll()
{
    // The caret moves with the selection, but the view stays on the part of the text being read.
    const QScopedValueRollback viewStays(m_placingShowsCaret, false);
    m_session.SelectAll();
}

void EditControl::InsertText(QStringView text)
{
    beepIfRefused(m_session.Type(text));
}

void EditControl::ReplaceRange(Offset from, Offset to, QStringView text)
{
    const QScopedValueRollback viewStays(m_placingShowsCaret, false);
    beepIfRefused(m_session.ReplaceKeepingCaret(from, to, text));
}

std::optional<TextBuffer> EditControl::insertableFrom(const QMimeData* data) const
{
    // With no clipboard owner the toolkit may hand over nothing at all.
    if (!data || !data->hasText())
        return std::nullopt;
    // Our own offer is editor text already: its pieces go back as they are.
    std::optional<TextBuffer> text;
    // The cast succeeds only for an offer made within this process. Other data comes as a plain
    // string and has to pass InsertableBuffer, which is given the remaining capacity.
    if (const auto* offered = dynamic_cast<const OfferedText*>(data))
        text = offered->Text().Copy(0, offered->Text().Length());
    else
        text = InsertableBuffer(data->text(), Capacity());
    // Text that could not be made insertable gives a beep, while text that is merely empty is
    // dropped in silence.
    if (!text)
        QApplication::beep();
    if (!text || text->Length() == 0)
        return std::nullopt;
    return text;
}

void EditControl::insertFromMimeData(const QMimeData* data)
{
    if (std::optional<TextBuffer> text = insertableFrom(data))
        beepIfRefused(m_session.Paste(std::move(*text)));
}

void EditControl::deleteBackward(bool word)
{
    // A selection goes first, whether or not a whole word was asked for.
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    const Offset position = Position();
    if (position == 0)
        return;
    // A word is deleted back to the stop the geometry finds, but a single backspace takes its
    // start from BackspaceStart, which can differ from where the caret would stop.
    if (word)
        beepIfRefused(m_session.DeleteRange(m_geometry.PreviousOffset(position, QTextLayout::SkipWords), position));
    else
        beepIfRefused(m_session.DeleteCharacter(BackspaceStart(Buffer(), position)));
}

void EditControl::deleteForward(bool word)
{
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    const Offset position = Position();
    const Offset to = m_geometry.NextOffset(position, word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    // At the end of the text there is no further stop, so nothing is deleted.
    if (to <= position)
        return;
    // DeleteCharacter takes just the far end of the deletion, here after the caret and in
    // deleteBackward before it; the caret is the other end.
    beepIfRefused(word ? m_session.DeleteRange(position, to) : m_session.DeleteCharacter(to));
}

// The caret

void EditControl::moveTo(Offset position, bool extend, bool keepGoal)
{
    m_session.MoveCaret(position, extend);
    if (!keepGoal)
        m_goalX = -1;
}

// Unlike SetSelection, this leaves m_placingShowsCaret alone, so the view follows the caret
// whenever the flag is set.
void EditControl::select(Offset anchor, Offset position)
{
    m_session.SetSelection(anchor, position);
    m_goalX = -1;
}

TextRange EditControl::RowRange(Offset offset) const
{
    return m_geometry.RowRange(offset);
}

void EditControl::SelectionPlaced()
{
    // Scrolling comes first, so that slots of SelectionChanged and the input method, told by
    // updateMicroFocus, see the caret at its final place.
    if (m_placingShowsCaret)
        EnsureCaretVisible();
    emit SelectionChanged();
    if (HasSelection() && !m_selecting)
        publishPrimarySelection();
    restartBlink();
    updateMicroFocus();
    viewport()->update();
}

void EditControl::publishPrimarySelection()
{
    // Many changes in a row, as Shift+arrow makes them, are offered once.
    if (m_primaryPending || !QGuiApplication::clipboard()->supportsSelection())
        return;
    // The flag holds until the event loop next runs the timer, and the selection is read only
    // then, so the last state of a burst is offered. A selection gone by that time is not offered,
    // and destroying the control cancels the timer.
    m_primaryPending = true;
    QTimer::singleShot(0, this, [this] {
        m_primaryPending = false;
        if (HasSelection()) {
            QGuiApplication::clipboard()->setMimeData(OfferSelection(), QClipboard::Selection);
        }
    });
}

void EditControl::restartBlink()
{
    // The caret is shown at once, so it does not vanish while it moves. A flash time of 1000 ms
    // starts a 500 ms timer; below 2 the half would be 0 or less, so the timer stops and the caret
    // stays lit.
    m_caretShown = true;
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flashTime >= 2)
        m_blinkTimer.start(flashTime / 2, this);
    else
        m_blinkTimer.stop();
    viewport()->update();
}

// Geometry

void EditControl::viewMoved()
{
    updateScrollBars();
    viewport()->update();
}

void EditControl::updateScrollBars()
{
    const RowMap& rows = m_layouts.Rows();
    const int visible = m_view.VisibleRows();
    {
        QScrollBar* bar = verticalScrollBar();
        // Without the blocker, setting the range or value would signal the scroll area and come
        // back through scrollContentsBy.
        const QSignalBlocker blocker(bar);
        // With 100 rows and 30 visible, the last top row is 70, and the bar runs from 0 to 70. A
        // text shorter than the viewport gives 0.
        const RowNumber last = std::max<RowNumber>(rows.TotalRows() - visible, 0);
        const qreal scale = barScale(qreal(last));
        bar->setRange(0, int(last / scale));
        bar->setPageStep(std::max(1, int(visible / scale)));
        bar->setValue(int(m_view.TopRow() / scale));
    }
    {
        QScrollBar* bar = horizontalScrollBar();
        const QSignalBlocker blocker(bar);
        const qreal last = m_view.MaxScrollX();
        const qreal scale = barScale(last);
        // The position is clamped before it is read for the bar below, since a narrower text may
        // have left it too far right.
        m_view.ClampAcross();
        bar->setRange(0, int(last / scale));
        bar->setPageStep(std::max(1, int(viewport()->width() / scale)));
        bar->setValue(int(m_view.ScrollX() / scale));
    }
}

void EditControl::scrollContentsBy(int, int)
{
    // The bars are the truth here; they may have been set without signals.
    m_view.LeaveCaret();
    // Positions are compared in bar steps, not rows. At a scale of 4, top row 42 shows as step 10;
    // turning 10 back into a row would give 40, so the view is moved only if the bar really
    // differs.
    const qreal rowScale = barScale(qreal(m_view.LastTopRow()));
    if (verticalScrollBar()->value() != int(m_view.TopRow() / rowScale))
        m_view.ShowRow(RowNumber(verticalScrollBar()->value() * rowScale));
    const qreal scale = barScale(m_view.MaxScrollX());
    if (horizontalScrollBar()->value() != int(m_view.ScrollX() / scale))
        m_view.SetScrollX(horizontalScrollBar()->value() * scale);
    viewport()->update();
    updateMicroFocus();
}

void EditControl::EnsureCaretVisible()
{
    // The view moves first, and then viewMoved carries its new position to the bars.
    m_view.KeepInView(Position());
    viewMoved();
}

QRect EditControl::CaretRect() const
{
    QRect rect = CharacterRect(Position());
    rect.setWidth(1);
    return rect;
}

QRect EditControl::CharacterRect(Offset offset) const
{
    // The caret is drawn inside a pre-edit text.
    const QRectF box = m_geometry.CharacterBox(offset, offset == Position());
    const qreal x = TextLayouts::Margin - m_view.ScrollX() + box.x();
    // The box counts from the top of the whole text, so the rows above the view are taken off: a
    // box at 240 with top row 10, rows 20 high and FirstRowY 0 lands at 40.
    const qreal y = m_view.FirstRowY() + box.y() - qreal(m_view.TopRow()) * m_layouts.RowHeight();
    return QRectF(onScreenish(x), onScreenish(y), box.width(), box.height()).toAlignedRect();
}

Offset EditControl::OffsetAt(QPoint point, QTextLine::CursorPosition mode) const
{
    const RowMap& rows = m_layouts.Rows();
    // Rounding down matters above the first row: with FirstRowY 0 and rows 20 high, y = -5 gives
    // row -1 relative to the top, where truncating would give 0. The clamp then keeps the row
    // within the text.
    const RowNumber row = std::clamp<RowNumber>(
        m_view.TopRow() + RowNumber(std::floor((point.y() - m_view.FirstRowY()) / m_layouts.RowHeight())), 0,
        std::max<RowNumber>(rows.TotalRows() - 1, 0));
    // The margin and scroll shift is the reverse of the one in CharacterRect, so the two agree on
    // where a character lies.
    return m_geometry.OffsetAtX(m_layouts.ViewRowOf(rows.LineAtRow(row)), point.x() - TextLayouts::Margin + m_view.ScrollX(),
                                mode);
}

// Drawing

void EditControl::drawSegment(QPainter& painter, LineNumber line, std::size_t index, QPointF origin, const QRect& clip)
{
    QTextLayout& layout = m_layouts.SegmentLayout(line, index);
    const bool lastSegment = m_layouts.SegmentsOf(line).IsLast(index);
    const QRectF shownRows(clip.left(), origin.y(), clip.width(), m_layouts.SegmentRows(line, index) * m_layouts.RowHeight());

    QList<QTextLayout::FormatRange> selections;
    // The selection is shown only while the control has the focus.
    const bool showSelection = HasSelection() && (hasFocus() || m_popupOpen);
    const TextRange selection {SelectionStart(), SelectionEnd()};
    const std::optional<TextGeometry::Shown> selected =
        showSelection ? m_geometry.RangeShown(line, index, selection) : std::nullopt;
    if (selected) {
        QTextLayout::FormatRange range;
        range.start = selected->start;
        range.length = selected->length;
        range.format.setBackground(palette().brush(QPalette::Highlight));
        range.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections.append(range);
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.save();
    // Glyphs that reach beyond the segment's own rows are cut off here, so they do not spill onto
    // its neighbours.
    painter.setClipRect(shownRows, Qt::IntersectClip);
    layout.draw(&painter, origin, selections, shownRows.intersected(QRectF(clip)));
    painter.restore();

    // A selected line break shows as a space's width of highlight.
    if (showSelection && lastSegment && m_geometry.HoldsLineBreak(line, selection)) {
        // The break follows the line's last row, so its mark starts where that row's text ends and
        // is drawn with the last segment alone.
        const QTextLine last = layout.lineAt(layout.lineCount() - 1);
        const qreal rowTop = origin.y() + (layout.lineCount() - 1) * m_layouts.RowHeight();
        const qreal width = QFontMetricsF(font()).horizontalAdvance(u' ');
        painter.fillRect(QRectF(origin.x() + last.x() + last.naturalTextWidth(), rowTop, width, m_layouts.RowHeight()),
                         palette().brush(QPalette::Highlight));
    }

    // An offset shown in another segment yields no index, so nothing is drawn here. The extra
    // places the caret within a pre-edit text: index 10 with the pre-edit cursor at 3 draws at 13.
    auto drawCaretAt = [&](Offset offset, TextLayouts::LayoutIndex extra) {
        if (const std::optional<TextLayouts::LayoutIndex> at = m_geometry.IndexShown(line, index, offset))
            layout.drawCursor(&painter, origin, *at + extra, 1);
    };
    // While an input method composes, its caret stands in the pre-edit text.
    const TextLayouts::Preedit& preedit = m_layouts.CurrentPreedit();
    const bool composing = preedit.offset == Position();
    if (hasFocus() && m_caretShown && (!composing || preedit.cursorVisible))
        drawCaretAt(Position(), composing ? preedit.cursor : 0);
    // A negative offset means no drop position. The mark depends on neither focus nor blinking,
    // since a drag can come from another window.
    if (m_dropOffset >= 0)
        drawCaretAt(m_dropOffset, 0);
}

void EditControl::paintEvent(QPaintEvent* event)
{
    // Short of memory, the text is not drawn this time; the next paint may be.
    const bool painted = SafeAnswer(false, [&] {
        paint(event->rect());
        return true;
    });
    // The painter in paint() has been destroyed by now, so a new one can open on the viewport to
    // clear it. Trimming to the top line and the caret's line gives back layout memory before the
    // next attempt.
    if (!painted) {
        QPainter(viewport()).fillRect(event->rect(), viewport()->palette().base());
        m_layouts.Trim(m_view.Top().line, m_view.Top().line, Buffer().LineOf(Position()));
    }
}

void EditControl::paint(const QRect& clip)
{
    QPainter painter(viewport());
    const qreal rowHeight = m_layouts.RowHeight();
    const int height = viewport()->height();
    const int width = viewport()->width();

    // This may change the top row, so it has to run before the top position is read.
    m_view.FitTopRow();
    const LineRow top = m_view.Top();
    const qreal firstRowY = m_view.FirstRowY();
    const qreal scrollX = m_view.ScrollX();

    LineNumber line = top.line;
    // The top line may begin above the viewport: when its fourth row is the top one, rowInLine is
    // 3 and y starts three row heights higher.
    qreal y = firstRowY - top.rowInLine * rowHeight;
    for (; line < Buffer().LineCount() && y < height; ++line) {
        const std::size_t count = m_layouts.SegmentsOf(line).Count();
        if (m_layouts.Wraps()) {
            // The top line is drawn from the segment that shows the top row.
            std::size_t index = 0;
            // Starting at this segment avoids laying out the earlier part of a long wrapped line.
            // The y is worked out anew, because it now belongs to the segment's first row and not
            // the line's.
            if (line == top.line) {
                const TextLayouts::ViewRow topRow = m_layouts.ViewRowOf(top);
                index = topRow.segment;
                y = firstRowY - topRow.row * rowHeight;
            }
            for (; index < count && y < height; ++index) {
                // A segment that ends at or above the viewport's upper edge only moves y on and is
                // not drawn.
                if (y + m_layouts.SegmentRows(line, index) * rowHeight <= 0) {
                    y += m_layouts.SegmentRows(line, index) * rowHeight;
                    continue;
                }
                drawSegment(painter, line, index, QPointF(TextLayouts::Margin, y), clip);
                // Laying the segment out may have measured it anew.
                y += m_layouts.SegmentRows(line, index) * rowHeight;
            }
        } else {
            // Across, from the segment under the left edge.
            std::size_t index = m_layouts.SegmentAtX(line, scrollX - TextLayouts::Margin);
            // Without wrapping each line takes one row, and drawing stops at the right edge, so a
            // very long line costs only the segments in view.
            qreal x = TextLayouts::Margin - scrollX + m_layouts.SegmentX(line, index);
            for (; index < count && x <= width; ++index) {
                drawSegment(painter, line, index, QPointF(x, y), clip);
                x += m_layouts.SegmentWidth(line, index);
            }
            y += rowHeight;
        }
    }
    // Here line is one past the last line drawn. The caret's line is passed as well, since it may
    // lie outside the view.
    m_layouts.Trim(top.line, line, Buffer().LineOf(Position()));
    // Laying out may have measured lines differently than estimated.
    updateScrollBars();
}

void EditControl::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The width goes to the layouts before the bars are updated, because wrapped row counts depend
    // on it.
    m_layouts.SetViewportWidth(viewport()->width());
    updateScrollBars();
    if (m_view.Resized(Position()))
        viewMoved();
}

void EditControl::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font changes row heights and line widths, so the layouts take it first. The caret
        // may have left the view as a result and is brought back at the end.
        m_layouts.SetFont(font());
        m_layouts.SetViewportWidth(viewport()->width());
        updateScrollBars();
        EnsureCaretVisible();
    }
}
