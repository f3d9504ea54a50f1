// What the user does to the edit control: keys, input methods, the mouse,
// the wheel, drag and drop and the context menu.
#include "edit/EditControl.h"
#include "edit/OfferedText.h"
#include "edit/SafeAnswer.h"

#include "text/EditorText.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyle>
#include <QTextCharFormat>
#include <cmath>

namespace {

// A Row move stays within the visual row that wrapping makes, a Line move within the whole line up
// to its break; without wrapping the two can meet at the same place.
enum class Move {
    Left, Right, WordLeft, WordRight, RowStart, RowEnd, LineStart, LineEnd,
    Up, Down, PageUp, PageDown, TextStart, TextEnd,
};

// One platform key binding and the move it makes; extend leaves the anchor where it is, so the
// selection grows or shrinks with the caret.
struct MoveKey {
    QKeySequence::StandardKey key;
    Move move;
    bool extend;
};

// Each move appears twice, first plain and then extending the selection. The toolkit's "Line" is a
// visual row here and its "Block" is a whole line, so StartOfLine maps to RowStart and
// StartOfBlock to LineStart. Both event and handleMoveKey read this table, so a row added here is
// claimed from shortcuts and acted on alike.
const MoveKey MoveKeys[] = {
    {QKeySequence::MoveToNextChar, Move::Right, false},
    {QKeySequence::SelectNextChar, Move::Right, true},
    {QKeySequence::MoveToPreviousChar, Move::Left, false},
    {QKeySequence::SelectPreviousChar, Move::Left, true},
    {QKeySequence::MoveToNextWord, Move::WordRight, false},
    {QKeySequence::SelectNextWord, Move::WordRight, true},
    {QKeySequence::MoveToPreviousWord, Move::WordLeft, false},
    {QKeySequence::SelectPreviousWord, Move::WordLeft, true},
    {QKeySequence::MoveToStartOfLine, Move::RowStart, false},
    {QKeySequence::SelectStartOfLine, Move::RowStart, true},
    {QKeySequence::MoveToEndOfLine, Move::RowEnd, false},
    {QKeySequence::SelectEndOfLine, Move::RowEnd, true},
    {QKeySequence::MoveToStartOfBlock, Move::LineStart, false},
    {QKeySequence::SelectStartOfBlock, Move::LineStart, true},
    {QKeySequence::MoveToEndOfBlock, Move::LineEnd, false},
    {QKeySequence::SelectEndOfBlock, Move::LineEnd, true},
    {QKeySequence::MoveToNextLine, Move::Down, false},
    {QKeySequence::SelectNextLine, Move::Down, true},
    {QKeySequence::MoveToPreviousLine, Move::Up, false},
    {QKeySequence::SelectPreviousLine, Move::Up, true},
    {QKeySequence::MoveToNextPage, Move::PageDown, false},
    {QKeySequence::SelectNextPage, Move::PageDown, true},
    {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
    {QKeySequence::SelectPreviousPage, Move::PageUp, true},
    {QKeySequence::MoveToStartOfDocument, Move::TextStart, false},
    {QKeySequence::SelectStartOfDocument, Move::TextStart, true},
    {QKeySequence::MoveToEndOfDocument, Move::TextEnd, false},
    {QKeySequence::SelectEndOfDocument, Move::TextEnd, true},
};

// The standard keys handleEditKey acts on. A key handled there but left out here could be taken by
// a shortcut of the window before it reaches keyPressEvent; plain Backspace and Enter have tests
// of their own.
const QKeySequence::StandardKey EditKeys[] = {
    QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste,
    QKeySequence::SelectAll, QKeySequence::Delete, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteEndOfLine,
};

bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Shift+Tab arrives as Backtab, so both keys count. With Ctrl or Alt held the key is not a Tab in
// this sense and goes on through the other handlers.
bool isTab(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool isBackspace(const QKeyEvent* event)
{
    // Shift and the keypad flag are let through, so Shift+Backspace deletes a character too; with
    // Ctrl or Alt it is no plain Backspace and has to match a standard key to do anything.
    return event->key() == Qt::Key_Backspace && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
}

// Text a key press types: its first character is printable (a surrogate
// pair counts as the character it makes).
bool typesText(const QKeyEvent* event)
{
    const QString text = event->text();
    // The text is converted to whole code points first, because half a surrogate pair is not
    // printable by itself. Control characters, such as the one Ctrl+A may carry, fail the test.
    return !text.isEmpty() && QChar::isPrint(text.toUcs4().value(0));
}

// The context menu's texts are those of the toolkit's own text controls,
// in the desktop's language where the toolkit has it.
QString textControl(const char* text)
{
    // The context name has to be exactly this one to find the toolkit's entries; where there is no
    // translation, the English text comes back unchanged.
    return QCoreApplication::translate("QWidgetTextControl", text);
}

// How far from the middle of the text a composing input method sees.
constexpr qint64 SurroundingUnits = 1024;

} // namespace

// Accepting a ShortcutOverride makes Qt send the key on as an ordinary key press instead of
// triggering a shortcut, so keyPressEvent gets it next.
bool EditControl::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Editing keys belong to the control, whatever else might claim them.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool moveKey = std::any_of(std::begin(MoveKeys), std::end(MoveKeys),
                                         [key](const MoveKey& move) { return key->matches(move.key); });
        const bool editKey = std::any_of(std::begin(EditKeys), std::end(EditKeys),
                                         [key](QKeySequence::StandardKey edit) { return key->matches(edit); });
        // Printable text with Ctrl held is not claimed, which leaves such combinations to the
        // window's shortcuts unless one of the tables lists them.
        if (moveKey || editKey || isEnter(key) || isBackspace(key)
            || (typesText(key) && !(key->modifiers() & Qt::ControlModifier))) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void EditControl::keyPressEvent(QKeyEvent* event)
{
    // Tab is never text here; it moves the focus, and this is the only control.
    if (isTab(event)) {
        event->ignore();
        return;
    }
    // Commands are tried before text, so a key bound to an edit or a move is not also typed. What
    // nobody takes is ignored and passes to the parent widget.
    if (handleEditKey(event) || handleMoveKey(event)) {
        event->accept();
        return;
    }
    if (typesText(event)) {
        InsertText(event->text());
        event->accept();
        return;
    }
    event->ignore();
}

// Returns true once a key is recognized, even when the session refuses the edit: the beep is the
// answer then, and the key goes no further.
bool EditControl::handleEditKey(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Undo))
        Undo();
    else if (event->matches(QKeySequence::Redo))
        Redo();
    else if (event->matches(QKeySequence::Cut))
        Cut();
    else if (event->matches(QKeySequence::Copy))
        Copy();
    else if (event->matches(QKeySequence::Paste))
        Paste();
    else if (event->matches(QKeySequence::SelectAll))
        SelectAll();
    else if (event->matches(QKeySequence::Delete))
        deleteForward(false);
    else if (event->matches(QKeySequence::DeleteEndOfWord))
        deleteForward(true);
    else if (event->matches(QKeySequence::DeleteStartOfWord))
        deleteBackward(true);
    else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        if (HasSelection()) {
            DeleteSelection();
        } else {
            // With the caret at 18 in a row that ends at 25, this deletes 18 to 25. With the caret
            // already at the row's end the range would be empty, so the next character goes
            // instead.
            const Offset position = Position();
            const Offset end = RowRange(position).end;
            beepIfRefused(m_session.DeleteRange(
                position, end > position ? end : m_geometry.NextOffset(position, QTextLayout::SkipCharacters)));
        }
    } else if (isBackspace(event))
        deleteBackward(false);
    else if (isEnter(event))
        // Every Enter is a line break, whatever is held with it.
        InsertText(u"\r\n");
    else
        return false;
    return true;
}

// Works out the new caret offset for a move key and hands it to moveTo. Returns false when no
// entry matches, so that keyPressEvent can try the key as text.
bool EditControl::handleMoveKey(QKeyEvent* event)
{
    const MoveKey* found = std::find_if(std::begin(MoveKeys), std::end(MoveKeys),
                                        [event](const MoveKey& move) { return event->matches(move.key); });
    if (found == std::end(MoveKeys))
        return false;
    const bool extend = found->extend;
    switch (found->move) {
    case Move::Left:
    case Move::Right: {
        // With 5 to 9 selected, Right alone puts the caret at 9 and Left at 5, not at 10 or 4.
        // With Shift, or without a selection, the caret steps to its neighbour on that side.
        const bool right = found->move == Move::Right;
        // An arrow without Shift first drops the selection at its edge.
        if (HasSelection() && !extend)
            moveTo(right ? SelectionEnd() : SelectionStart(), false);
        else
            moveTo(m_geometry.VisualNeighbour(Position(), right), extend);
        break;
    }
    case Move::WordLeft:
        moveTo(m_geometry.PreviousOffset(Position(), QTextLayout::SkipWords), extend);
        break;
    case Move::WordRight:
        moveTo(m_geometry.NextOffset(Position(), QTextLayout::SkipWords), extend);
        break;
    case Move::RowStart:
        moveTo(RowRange(Position()).start, extend);
        break;
    case Move::RowEnd: {
        // An end short of the line's end means the row is wrapped. For a row from 0 to 12 with a
        // space at 11, in a line ending at 30, End goes to 11, since 12 is where the next row
        // starts.
        const LineNumber line = Buffer().LineOf(Position());
        Offset end = RowRange(Position()).end;
        // A wrapped row that ends in a space keeps the caret before it, on the row.
        if (end < Buffer().LineEnd(line) && end > 0 && QChar(Buffer().At(end - 1)).isSpace())
            --end;
        moveTo(end, extend);
        break;
    }
    case Move::LineStart:
        moveTo(Buffer().LineStart(Buffer().LineOf(Position())), extend);
        break;
    case Move::LineEnd:
        moveTo(Buffer().LineEnd(Buffer().LineOf(Position())), extend);
        break;
    case Move::Up:
    case Move::Down:
    case Move::PageUp:
    case Move::PageDown: {
        const bool page = found->move == Move::PageUp || found->move == Move::PageDown;
        const bool up = found->move == Move::Up || found->move == Move::PageUp;
        // Signed number of rows to go: with 30 visible rows, Page Up gives -30 and Down gives 1.
        const int rows = (page ? m_view.VisibleRows() : 1) * (up ? -1 : 1);
        // The goal is the place across where the run of vertical moves began. Starting at 300 and
        // passing a row only 80 wide, the caret still returns to 300 on the next long row.
        const qreal goal = m_goalX >= 0 ? m_goalX : m_geometry.X(m_geometry.SpotOf(Position()));
        // A page move scrolls the view by the same number of rows as the caret goes, and does it
        // first, so the caret can keep its height on screen instead of being chased by the view.
        if (page) {
            m_view.ScrollByRows(rows);
            viewMoved();
        }
        // keepGoal is true here, unlike in the other moves, and the goal is stored afterwards for
        // the next vertical key.
        moveTo(m_geometry.VerticalNeighbour(Position(), rows, goal), extend, true);
        m_goalX = goal;
        break;
    }
    case Move::TextStart:
        moveTo(0, extend);
        break;
    case Move::TextEnd:
        moveTo(Buffer().Length(), extend);
        break;
    }
    return true;
}

// Input methods

void EditControl::inputMethodEvent(QInputMethodEvent* event)
{
    // A replacement may come with an empty commit string, which makes it a plain deletion, so it
    // has to be handled even when there is no text to commit.
    const bool replaces = event->replacementLength() > 0 || event->replacementStart() != 0;
    if (!event->commitString().isEmpty() || replaces) {
        Offset from = SelectionStart();
        Offset to = SelectionEnd();
        if (replaces) {
            // The replacement counts from the caret: at 10, a start of -3 and a length of 2
            // replace 7 to 9. Clamping keeps the range inside the text and its end from falling
            // before its start.
            from = std::clamp<Offset>(Position() + event->replacementStart(), 0, Buffer().Length());
            to = std::clamp<Offset>(from + event->replacementLength(), from, Buffer().Length());
        }
        beepIfRefused(m_session.Commit(from, to, event->commitString()));
    }
    const QString preedit = event->preeditString();
    // A composition starts by typing over the selection.
    if (!preedit.isEmpty() && HasSelection())
        beepIfRefused(m_session.Type({}));

    TextLayouts::Preedit composing;
    // An offset of -1 stands for no composition. The whole state is built anew for each event, so
    // an event with an empty preedit string clears what was shown before.
    composing.offset = preedit.isEmpty() ? -1 : Position();
    composing.text = preedit;
    // The cursor stands after the composing text unless a Cursor attribute below places it
    // elsewhere; such an attribute with length 0 hides it.
    composing.cursor = TextLayouts::LayoutIndex(preedit.size());
    // Undoes the subtraction made in inputMethodAnswer: with the caret at 5000 in a line that
    // starts at 4000, the query answers 1000 and the start is 4000. A Selection attribute with
    // start 10 and length 5 then selects 4010 to 4015.
    const qint64 surroundingStart = Position() - inputMethodQuery(Qt::ImCursorPosition).toLongLong();
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (format.isValid())
                composing.formats.append({attribute.start, attribute.length, format});
        } else if (attribute.type == QInputMethodEvent::Cursor) {
            composing.cursor = attribute.start;
            composing.cursorVisible = attribute.length != 0;
        } else if (attribute.type == QInputMethodEvent::Selection && preedit.isEmpty()) {
            // Selection positions count from the start of the surrounding text.
            SetSelection(surroundingStart + attribute.start, surroundingStart + attribute.start + attribute.length);
        }
    }
    m_layouts.SetPreedit(std::move(composing));
    EnsureCaretVisible();
    viewport()->update();
    // Tells the input method to ask again for the caret's rectangle and the surrounding text, both
    // of which may have changed.
    updateMicroFocus();
    event->accept();
}

QVariant EditControl::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return SafeAnswer(QVariant(), [&] { return inputMethodAnswer(query); });
}

// Answers about surrounding text all use one window and count from its start, so the cursor, the
// anchor and the text agree with each other. ImAbsolutePosition alone counts from the start of the
// whole text.
QVariant EditControl::inputMethodAnswer(Qt::InputMethodQuery query) const
{
    // The input method sees the caret's line, or the part of a long line
    // around the caret.
    const TextBuffer& buffer = Buffer();
    const Offset position = Position();
    const LineNumber line = buffer.LineOf(position);
    // In a line from 0 to 20000 with the caret at 5000 the window is 3976 to 6024; a line that
    // ends sooner on either side cuts it there.
    const Offset surroundingStart = std::max(buffer.LineStart(line), position - SurroundingUnits);
    const Offset surroundingEnd = std::min(buffer.LineEnd(line), position + SurroundingUnits);
    // CaretRect and CharacterRect answer in viewport coordinates, while Qt expects these
    // rectangles relative to the widget, so they are shifted by the viewport's position.
    const QPoint toWidget = viewport()->pos();
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImHints:
        return int(inputMethodHints() | Qt::ImhMultiLine);
    case Qt::ImReadOnly:
        return IsReadOnly();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle:
        return QRectF(CaretRect().translated(toWidget));
    case Qt::ImAnchorRectangle: {
        QRect rect = CharacterRect(Anchor());
        // The anchor is a place between characters, so the character's rectangle is narrowed to a
        // line at its left edge.
        rect.setWidth(1);
        return QRectF(rect.translated(toWidget));
    }
    case Qt::ImSurroundingText:
        return buffer.Text(surroundingStart, surroundingEnd - surroundingStart);
    case Qt::ImCursorPosition:
        return int(position - surroundingStart);
    case Qt::ImAnchorPosition:
        // The anchor may lie in another line or far away; it is then reported at the nearer end of
        // the window.
        return int(std::clamp(Anchor(), surroundingStart, surroundingEnd) - surroundingStart);
    case Qt::ImAbsolutePosition:
        return qlonglong(position);
    case Qt::ImTextBeforeCursor:
        return buffer.Text(surroundingStart, position - surroundingStart);
    case Qt::ImTextAfterCursor:
        return buffer.Text(position, surroundingEnd - position);
    case Qt::ImCurrentSelection:
        // At most 2048 units are handed out, so that a selection of a huge text is not copied
        // whole for every query.
        return buffer.Text(SelectionStart(), std::min(SelectionEnd() - SelectionStart(), 2 * SurroundingUnits));
    case Qt::ImMaximumTextLength:
        // No limit is reported; an edit that would exceed the capacity is refused by the session.
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// The mouse

void EditControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Ends a running composition before the point is turned into an offset, so that the offset is
    // taken from the text as it stands after the commit.
    if (!m_layouts.CurrentPreedit().text.isEmpty())
        QGuiApplication::inputMethod()->commit();
    if (event->button() == Qt::MiddleButton) {
        // The X11 primary selection pastes where the middle button clicks.
        if (QGuiApplication::clipboard()->supportsSelection()) {
            // Moving the caret first also drops the selection, so the paste goes in at the click
            // and does not replace the selected text.
            moveTo(OffsetAt(point), false);
            insertFromMimeData(QGuiApplication::clipboard()->mimeData(QClipboard::Selection));
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const qint64 offset = OffsetAt(point);
    // A press soon after a double click, by the events' own times: a busy
    // machine that handles them late does not make two clicks one.
    if (m_doubleClickTime && event->timestamp() - *m_doubleClickTime < quint64(QApplication::doubleClickInterval())
        && (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_selectUnit = Unit::Line;
        m_selectedUnit = LineWithBreak(Buffer(), offset);
        select(m_selectedUnit.start, m_selectedUnit.end);
        m_selecting = true;
        // Forgotten at once, so a fourth press in quick succession counts as a new single click.
        m_doubleClickTime.reset();
    } else if (event->modifiers() & Qt::ShiftModifier) {
        m_selectUnit = Unit::Character;
        moveTo(offset, true);
        m_selecting = true;
    } else if (HasSelection() && offset >= SelectionStart() && offset < SelectionEnd()) {
        // A press on the selection may start dragging it.
        m_mayDrag = true;
    } else {
        m_selectUnit = Unit::Character;
        moveTo(offset, false);
        m_selecting = true;
    }
    m_pressPoint = point;
    event->accept();
}

void EditControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Were this still set, the release would take the double click for a plain click on the
    // selection and drop the word just selected.
    m_mayDrag = false;
    const QPoint point = event->position().toPoint();
    m_selectUnit = Unit::Word;
    m_selectedUnit = WordAt(Buffer(), OffsetAt(point));
    select(m_selectedUnit.start, m_selectedUnit.end);
    m_selecting = true;
    m_tripleClickPoint = point;
    // Read by the next press. With a double click interval of 400 ms, one at 1000 is followed by a
    // third click at 1399 but no longer at 1400.
    m_doubleClickTime = event->timestamp();
    event->accept();
}

void EditControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (m_mayDrag) {
        // Until the mouse has gone the platform's drag distance, this may still turn out to be a
        // click, which mouseReleaseEvent finishes.
        if ((point - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        m_mayDrag = false;
        // The range is noted beforehand because exec runs an event loop of its own, during which
        // the selection can change. Qt deletes the QDrag, and the mime data it owns, when the drag
        // is over.
        const qint64 from = SelectionStart();
        const qint64 to = SelectionEnd();
        auto* drag = new QDrag(this);
        drag->setMimeData(OfferSelection());
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        // A move into another widget takes the text away from here; a move
        // within this one was done by the drop.
        if (action == Qt::MoveAction && drag->target() != viewport() && drag->target() != this)
            beepIfRefused(m_session.DeleteRange(from, to));
        return;
    }
    if (!m_selecting)
        return;
    const Offset offset = OffsetAt(point);
    if (m_selectUnit == Unit::Character) {
        moveTo(offset, true);
    } else {
        // Starting from the word 10 to 15, reaching the word 2 to 6 selects from 15 back to 2, and
        // reaching 20 to 24 selects from 10 to 24. The anchor changes ends so that the first word
        // stays covered.
        const TextRange unit = m_selectUnit == Unit::Word ? WordAt(Buffer(), offset) : LineWithBreak(Buffer(), offset);
        // The selection keeps the unit it started from, and grows by units away from it.
        if (unit.start < m_selectedUnit.start)
            select(m_selectedUnit.end, unit.start);
        else
            select(m_selectedUnit.start, std::max(unit.end, m_selectedUnit.end));
    }
    // Outside the view the selection goes on, scrolling, while the button is held.
    if (viewport()->rect().contains(point)) {
        m_autoScrollTimer.stop();
    } else {
        m_autoScrollPoint = point;
        // A running timer is left alone; restarting it with every move would put off the scrolling
        // for as long as the mouse keeps moving.
        if (!m_autoScrollTimer.isActive())
            m_autoScrollTimer.start(50, this);
    }
}

void EditControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The press was on the selection and no drag came of it, so it was a click after all: the
        // caret goes there and the selection is dropped.
        if (m_mayDrag)
            moveTo(OffsetAt(event->position().toPoint()), false);
        m_mayDrag = false;
        m_selecting = false;
        m_autoScrollTimer.stop();
        if (HasSelection())
            publishPrimarySelection();
        requestInputPanel();
    }
    // Cleared only after requestInputPanel has read it, so the next click counts as one into a
    // control that had the focus already.
    m_clickGaveFocus = false;
    event->accept();
}

void EditControl::requestInputPanel()
{
    // An on-screen keyboard comes up on a click into the text, when the
    // style asks for it on every click or the control had the focus already.
    if (!qApp->autoSipEnabled())
        return;
    const auto request = QStyle::RequestSoftwareInputPanel(style()->styleHint(QStyle::SH_RequestSoftwareInputPanel));
    if (!m_clickGaveFocus || request == QStyle::RSIP_OnMouseClick)
        QGuiApplication::inputMethod()->show();
}

void EditControl::wheelEvent(QWheelEvent* event)
{
    m_view.LeaveCaret();
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // A touchpad reports pixels; a wheel reports steps of 120 per notch.
    const qreal dy = !pixels.isNull() ? -pixels.y()
                                      : -angle.y() / 120.0 * QApplication::wheelScrollLines() * m_layouts.RowHeight();
    // With three lines per notch, one notch scrolls three rows down or 60 pixels across. The signs
    // are turned because Qt reports a wheel rolled away from the user as positive, which moves the
    // view up.
    const qreal dx = !pixels.isNull() ? -pixels.x() : -angle.x() / 120.0 * QApplication::wheelScrollLines() * 20;
    if (dy != 0) {
        m_view.ScrollByPixels(dy);
        viewMoved();
    }
    if (dx != 0 && m_view.ScrollAcross(dx))
        viewMoved();
    event->accept();
}

void EditControl::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_popupOpen = false;
    // The focus comes before the press that caused it is handled; the flag lasts until that
    // press's release, where it decides about the on-screen keyboard.
    m_clickGaveFocus = event->reason() == Qt::MouseFocusReason;
    restartBlink();
}

void EditControl::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The context menu takes the focus with this reason, which tells a short absence from really
    // leaving the control.
    m_popupOpen = event->reason() == Qt::PopupFocusReason;
    m_blinkTimer.stop();
    m_autoScrollTimer.stop();
    viewport()->update();
}

void EditControl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        // Only the caret's surroundings are redrawn, one pixel wider on either side, rather than
        // the whole viewport at each blink.
        viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        // No move events come while the mouse rests outside the view, so the last point is used
        // again at each tick: one row every 50 ms, about 20 rows a second.
        const QRect view = viewport()->rect();
        if (m_autoScrollPoint.y() < view.top()) {
            m_view.ScrollByPixels(-m_layouts.RowHeight());
            viewMoved();
        } else if (m_autoScrollPoint.y() > view.bottom()) {
            m_view.ScrollByPixels(m_layouts.RowHeight());
            viewMoved();
        }
        // Clamped into the view, the point hits the row at the edge, which is the one just
        // scrolled in, so the selection grows along with the scrolling.
        const QPoint inside(std::clamp(m_autoScrollPoint.x(), view.left(), view.right()),
                            std::clamp(m_autoScrollPoint.y(), view.top(), view.bottom()));
        if (m_selecting)
            moveTo(OffsetAt(inside), true);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// The context menu

QMenu* EditControl::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    auto add = [menu](const QString& text, QKeySequence::StandardKey key, bool enabled, auto action) {
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        // The menu shows what follows a tab in its shortcut column. It is text only and registers
        // no shortcut, and an entry without a key, like Delete, gets no tab.
        QAction* item = menu->addAction(shortcut.isEmpty() ? text : text + u'\t' + shortcut);
        item->setEnabled(enabled);
        QObject::connect(item, &QAction::triggered, menu, action);
        return item;
    };
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    add(textControl("&Undo"), QKeySequence::Undo, CanUndo(), [this] { Undo(); });
    add(textControl("&Redo"), QKeySequence::Redo, CanRedo(), [this] { Redo(); });
    menu->addSeparator();
    add(textControl("Cu&t"), QKeySequence::Cut, HasSelection(), [this] { Cut(); });
    add(textControl("&Copy"), QKeySequence::Copy, HasSelection(), [this] { Copy(); });
    add(textControl("&Paste"), QKeySequence::Paste, clipboard && clipboard->hasText(), [this] { Paste(); });
    add(textControl("Delete"), QKeySequence::UnknownKey, HasSelection(), [this] { DeleteSelection(); });
    menu->addSeparator();
    add(textControl("Select All"), QKeySequence::SelectAll, Buffer().Length() > 0, [this] { SelectAll(); });
    return menu;
}

void EditControl::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateContextMenu();
    // popup returns at once while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// Drag and drop

void EditControl::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void EditControl::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Kept while the drag hovers, as the place a drop would go; -1 means there is none. It changes
    // with every move, hence the repaint below.
    m_dropOffset = OffsetAt(event->position().toPoint());
    // Dropping a text on itself does nothing.
    if (event->source() == this && m_dropOffset > SelectionStart() && m_dropOffset < SelectionEnd())
        event->ignore();
    else
        event->acceptProposedAction();
    viewport()->update();
}

void EditControl::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropOffset = -1;
    viewport()->update();
    event->accept();
}

void EditControl::dropEvent(QDropEvent* event)
{
    m_dropOffset = -1;
    const Offset at = OffsetAt(event->position().toPoint());
    std::optional<TextBuffer> text;
    // The optional stays empty both for a drop inside the dragged selection and for data without
    // text, and either way the drop is ignored.
    if (!(event->source() == this && at > SelectionStart() && at < SelectionEnd()))
        text = insertableFrom(event->mimeData());
    if (!text) {
        event->ignore();
        viewport()->update();
        return;
    }
    // Only a move within this control has the session remove the old text as well. mouseMoveEvent
    // leaves the text alone when the target is this control, so it is not removed twice.
    const bool move = event->source() == this && event->dropAction() == Qt::MoveAction;
    const EditSession::Outcome outcome = m_session.Drop(std::move(*text), at, move);
    beepIfRefused(outcome);
    // A drop that put nothing in is not taken, so that a program moving the
    // text out of itself keeps it.
    if (outcome == EditSession::Outcome::Made)
        event->acceptProposedAction();
    else
        event->ignore();
}
