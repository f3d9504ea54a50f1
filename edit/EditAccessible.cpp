/*
 * Answers an accessibility client's questions about an edit control, carries out its requests, and
 * announces edits, caret moves and selection changes as Qt events. Incoming character offsets
 * become buffer offsets through editorOffset, the work is done on the control's buffer, and
 * results go back through readerOffset. Edits all end in replaceText, which hands them to
 * WorkGate, while text() leaves a note in m_partServed that deleteText reads within the same
 * request. On the event side BeforeChange has to run before AfterChange, which relies on the
 * offset, the removed text and the listening flag it stored.
 */
#include "edit/EditAccessible.h"

#include "edit/EditControl.h"
#include "edit/SafeAnswer.h"
#include "edit/WorkGate.h"
#include "text/EditorText.h"
#include "text/TextUnits.h"

#include <QPointer>
#include <climits>

namespace {

// Saturates instead of wrapping, because buffer offsets are 64-bit while Qt's accessibility
// interface takes ints: 3000000000 becomes 2147483647, not a negative offset.
int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// Where the part of the editor text [from, to) that a reader is handed
// ends: at most MaxUnits on, and never inside a CR LF or a surrogate pair,
// so that the part holds whole characters.
qint64 boundedEnd(const TextBuffer& buffer, qint64 from, qint64 to)
{
    // A range of exactly MaxUnits, 65536, passes whole. Past this test the cut lies below the
    // range's end, so reading the unit after the cut stays within the range.
    if (to - from <= EditAccessible::MaxUnits)
        return to;
    qint64 end = from + EditAccessible::MaxUnits;
    const char16_t before = buffer.At(end - 1);
    const char16_t after = buffer.At(end);
    // For the range 0 to 100000 the cut falls at 65536. If unit 65535 is a CR and unit 65536 its
    // LF, the cut steps back to 65535 and both are left for the next part.
    if ((before == u'\r' && after == u'\n') || (QChar::isHighSurrogate(before) && QChar::isLowSurrogate(after)))
        --end;
    return end;
}

// At most MaxUnits of the editor text from an offset, as a reader gets it.
QString boundedText(const TextBuffer& buffer, qint64 from, qint64 to)
{
    // The limit is applied to buffer units, before each CR LF is turned into one LF, so the string
    // can be shorter than the range it covers.
    return LineFeedText(buffer).Text(from, boundedEnd(buffer, from, to));
}

} // namespace

EditAccessible::EditAccessible(EditControl* control)
    : QAccessibleWidget(control, QAccessible::EditableText)
{
}

QAccessibleInterface* EditAccessible::Create(const QString& className, QObject* object)
{
    // The class name is what makes the downcast valid, so it has to be checked first. A null
    // answer lets Qt go on to its other factories.
    if (className == QLatin1String("EditControl") && object && object->isWidgetType())
        return new EditAccessible(static_cast<EditControl*>(object));
    return nullptr;
}

EditControl* EditAccessible::control() const
{
    return static_cast<EditControl*>(widget());
}

qint64 EditAccessible::editorOffset(int offset) const
{
    return LineFeedText(control()->Buffer()).EditorOffset(offset);
}

int EditAccessible::readerOffset(qint64 editorOffset) const
{
    return clampToInt(LineFeedText(control()->Buffer()).CharactersBefore(editorOffset));
}

void* EditAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The result travels as void*, and the caller casts it straight to the interface it asked for.
    // With several base classes each has its own address, so the cast to the exact base has to
    // happen here.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State EditAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
}

QString EditAccessible::text(QAccessible::Text t) const
{
    return SafeAnswer(QString(), [&]() -> QString {
        // The value is the start of the text, up to MaxUnits. Name, description and the other
        // kinds come from the widget's own properties through the base class.
        if (t == QAccessible::Value)
            return boundedText(control()->Buffer(), 0, control()->Buffer().Length());
        return QAccessibleWidget::text(t);
    });
}

void EditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    // Both outputs are zeroed first, so an index other than 0, or a control with nothing selected,
    // reports the empty range 0 to 0.
    SafeDo([&] {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && control()->HasSelection()) {
            *startOffset = readerOffset(control()->SelectionStart());
            *endOffset = readerOffset(control()->SelectionEnd());
        }
    });
}

int EditAccessible::selectionCount() const
{
    return control()->HasSelection() ? 1 : 0;
}

void EditAccessible::addSelection(int startOffset, int endOffset)
{
    // The control holds a single selection, so adding one replaces whatever was selected before.
    setSelection(0, startOffset, endOffset);
}

void EditAccessible::removeSelection(int selectionIndex)
{
    SafeDo([&] {
        // Both ends are put at the caret, which therefore stays where it is while the selection
        // disappears.
        if (selectionIndex == 0)
            control()->SetSelection(control()->Position(), control()->Position());
    });
}

void EditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    SafeDo([&] {
        // The start becomes the anchor and the end becomes the caret. An index other than 0 is
        // ignored, as there is no second selection to change.
        if (selectionIndex == 0)
            control()->SetSelection(editorOffset(startOffset), editorOffset(endOffset));
    });
}

int EditAccessible::cursorPosition() const
{
    return SafeAnswer(0, [&]() -> int {
        return readerOffset(control()->Position());
    });
}

void EditAccessible::setCursorPosition(int position)
{
    SafeDo([&] {
        const qint64 offset = editorOffset(position);
        control()->SetSelection(offset, offset);
    });
}

// With 10 characters, (2, -1) gives 2 to 10, (4, 50) gives 4 to 10, and the reversed (8, 3) gives
// the empty range 8 to 8. The end is clamped from the start upwards, so a result never runs
// backwards.
std::pair<int, int> EditAccessible::readerRange(int startOffset, int endOffset) const
{
    const int count = characterCount();
    const int start = std::clamp(startOffset, 0, count);
    return {start, endOffset < 0 ? count : std::clamp(endOffset, start, count)};
}

QString EditAccessible::text(int startOffset, int endOffset) const
{
    return SafeAnswer(QString(), [&]() -> QString {
        // -1 asks for everything to the end; a reader gets a bounded part of it.
        const auto [start, end] = readerRange(startOffset, endOffset);
        const TextBuffer& buffer = control()->Buffer();
        // Asking for 0 to -1 in 100000 plain characters makes the end 100000 and the served end
        // 65536, and the note {0, 100000, 65536} is kept for a deleteText that may follow in the
        // same request.
        const qint64 from = editorOffset(start);
        const qint64 to = editorOffset(end);
        const qint64 servedTo = boundedEnd(buffer, from, to);
        if (servedTo < to)
            notePartServed({start, end, readerOffset(servedTo)});
        return LineFeedText(buffer).Text(from, servedTo);
    });
}

void EditAccessible::notePartServed(PartServed part) const
{
    // A note already present means that its reset is already queued, so the new range just takes
    // its place and is cleared by that same call.
    const bool forgetting = m_partServed.has_value();
    m_partServed = part;
    if (forgetting)
        return;
    // Forgotten once the request that asked has been answered: the next
    // thing the event loop does.
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<EditAccessible*>(this));
    // The interface is looked up by its id when the call runs, since it may have been deleted by
    // then; the lookup then yields null. With the control as context, Qt drops the call if the
    // control is destroyed first.
    QMetaObject::invokeMethod(
        control(),
        [id] {
            if (auto* self = static_cast<EditAccessible*>(QAccessible::accessibleInterface(id)))
                self->m_partServed.reset();
        },
        Qt::QueuedConnection);
}

int EditAccessible::characterCount() const
{
    return SafeAnswer(0, [&]() -> int {
        return clampToInt(LineFeedText(control()->Buffer()).Characters());
    });
}

TextRange EditAccessible::unitAt(qint64 offset, QAccessible::TextBoundaryType type) const
{
    const TextBuffer& buffer = control()->Buffer();
    // The text's length itself is a valid offset here, because a caret can stand after the last
    // character.
    offset = std::clamp<qint64>(offset, 0, buffer.Length());
    const qint64 line = buffer.LineOf(offset);
    TextRange range;
    switch (type) {
    case QAccessible::NoBoundary:
        range = {0, buffer.Length()};
        break;
    case QAccessible::ParagraphBoundary:
        range = LineWithBreak(buffer, offset);
        break;
    case QAccessible::LineBoundary:
        // A row as shown; the line's last row takes the line break.
        range = control()->RowRange(offset);
        // Only the last row of a line ends at LineEnd. Giving it the break leaves no gap between
        // it and the next line's first row, which textAfterOffset needs to step from one to the
        // other.
        if (range.end == buffer.LineEnd(line))
            range.end = buffer.LineStart(line + 1);
        break;
    case QAccessible::CharBoundary:
        range = UnitAt(buffer, QTextBoundaryFinder::Grapheme, offset);
        break;
    case QAccessible::WordBoundary:
        range = UnitAt(buffer, QTextBoundaryFinder::Word, offset);
        break;
    case QAccessible::SentenceBoundary:
        range = UnitAt(buffer, QTextBoundaryFinder::Sentence, offset);
        break;
    }
    return range;
}

// The offsets describe the whole unit even when the string is cut: a paragraph of 200000 plain
// characters reports its true end along with its first 65536 characters.
QString EditAccessible::textOf(TextRange range, int* startOffset, int* endOffset) const
{
    *startOffset = readerOffset(range.start);
    *endOffset = readerOffset(range.end);
    return boundedText(control()->Buffer(), range.start, range.end);
}

QString EditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                     int* endOffset) const
{
    return SafeAnswer(QString(), [&]() -> QString {
        return textOf(unitAt(editorOffset(offset), boundaryType), startOffset, endOffset);
    });
}

QString EditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const
{
    return SafeAnswer(QString(), [&]() -> QString {
        // Units adjoin, so the offset just before this unit's start belongs to the previous one.
        // In "one\ntwo" the paragraph at offset 5 starts at 4, and offset 3, the line break, leads
        // to the first paragraph. At the start of the text both offsets are -1.
        const qint64 start = unitAt(editorOffset(offset), boundaryType).start;
        if (start <= 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return textOf(unitAt(start - 1, boundaryType), startOffset, endOffset);
    });
}

QString EditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                        int* endOffset) const
{
    return SafeAnswer(QString(), [&]() -> QString {
        const qint64 at = editorOffset(offset);
        const qint64 end = unitAt(at, boundaryType).end;
        // A unit that reaches the end of the text has nothing after it. The second test stops when
        // the unit does not extend past the offset, as stepping from its end would not move
        // forward.
        if (end >= control()->Buffer().Length() || end <= at) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return textOf(unitAt(end, boundaryType), startOffset, endOffset);
    });
}

QRect EditAccessible::characterRect(int offset) const
{
    return SafeAnswer(QRect(), [&]() -> QRect {
        // The control answers in viewport coordinates. Moving to screen coordinates only shifts
        // the rectangle, so mapping its corner is enough.
        const QRect rect = control()->CharacterRect(editorOffset(offset));
        return QRect(control()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    });
}

int EditAccessible::offsetAtPoint(const QPoint& point) const
{
    return SafeAnswer(-1, [&]() -> int {
        const QPoint local = control()->viewport()->mapFromGlobal(point);
        // This test is needed because OffsetAt clamps to the nearest row and would find an offset
        // for a point far outside the text.
        if (!control()->viewport()->rect().contains(local))
            return -1;
        return readerOffset(control()->OffsetAt(local, QTextLine::CursorOnCharacter));
    });
}

void EditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    SafeDo([&] {
        // The range is selected, which puts the caret at its end. SetSelection leaves the view
        // where it is, so the scrolling has to be asked for separately.
        control()->SetSelection(editorOffset(startIndex), editorOffset(endIndex));
        control()->EnsureCaretVisible();
    });
}

QString EditAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // Plain text: one run without attributes.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

// Edits from a reader wait, as every command does, for work on the text to
// end; their offsets count in the text as it is then.
void EditAccessible::deleteText(int startOffset, int endOffset)
{
    SafeDo([&] {
        // Qt's bridge cuts a range by reading it with text(), deleting it,
        // and putting what it read on the clipboard, all in one request. A
        // range longer than a reader is handed is read in part: only that
        // part goes, so that no text is deleted that the clipboard lacks.
        if (m_partServed) {
            // The range is normalised just as text() normalised it, so a read of (0, -1) matches a
            // deletion of (0, 100000) when the text has 100000 characters. A range that does not
            // match the note is deleted as asked.
            const auto [start, end] = readerRange(startOffset, endOffset);
            if (start == m_partServed->start && end == m_partServed->end)
                endOffset = m_partServed->servedEnd;
        }
    });
    // The shortened end is passed by value, so the edit may wait in the gate after the note has
    // been cleared.
    replaceText(startOffset, endOffset, {});
}

void EditAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void EditAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    SafeDo([&] {
        // The edit can run after this call has returned, so it owns copies of the offsets and the
        // text. The QPointer turns null if the control is destroyed while the edit waits.
        WorkGate::WhenIdle([control = QPointer<EditControl>(control()), startOffset, endOffset, text] {
            if (!control)
                return;
            const LineFeedText readerText(control->Buffer());
            // -1 runs to the end, as it does when a reader reads.
            const qint64 end = endOffset < 0 ? control->Buffer().Length() : readerText.EditorOffset(endOffset);
            control->ReplaceRange(readerText.EditorOffset(startOffset), end, text);
        });
    });
}

void AccessibleEdits::BeforeChange(const UndoHistory::Change& change)
{
    // Decided once for each change and reused in AfterChange, so a reader that appears between the
    // two calls is not sent an offset and removed text left from an earlier change.
    m_listening = QAccessible::isActive();
    if (!m_listening)
        return;
    m_readerOffset = clampToInt(LineFeedText(m_control->Buffer()).CharactersBefore(change.offset));
    m_removed = boundedText(m_control->Buffer(), change.offset, change.offset + change.removed);
}

void AccessibleEdits::AfterChange(const EditSession::ChangeMade& made)
{
    if (!m_listening)
        return;
    const UndoHistory::Change& change = made.change;
    // The buffer already holds the new text at this point, so the inserted part can be read from
    // the change's offset.
    const QString text = boundedText(m_control->Buffer(), change.offset, change.offset + change.inserted);
    // Replacing "cat" with "dog" sends one update event, deleting "cat" a remove event, and typing
    // where nothing was removed an insert event.
    if (m_removed.isEmpty()) {
        QAccessibleTextInsertEvent event(m_control, m_readerOffset, text);
        QAccessible::updateAccessibility(&event);
    } else if (text.isEmpty()) {
        QAccessibleTextRemoveEvent event(m_control, m_readerOffset, m_removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(m_control, m_readerOffset, m_removed, text);
        QAccessible::updateAccessibility(&event);
    }
}

void AccessibleEdits::SelectionPlaced()
{
    // A caret that moves with nothing selected before or after changes no selection.
    const TextRange selection {m_control->SelectionStart(), m_control->SelectionEnd()};
    // A caret going from 5 to 9 with nothing selected compares unequal, yet both ranges are empty,
    // so no selection event follows. Going from 5 to 9 selected to a bare caret at 9 does send
    // one.
    const bool selectionChanged = selection != m_announcedSelection
        && (selection.Length() > 0 || m_announcedSelection.Length() > 0);
    m_announcedSelection = selection;
    // A selection that only collapses onto the caret moves no caret.
    const bool caretMoved = m_control->Position() != m_announcedCaret;
    m_announcedCaret = m_control->Position();
    // The check comes after the stored state is updated, so a reader that starts later is not told
    // of moves made before it listened.
    if (!QAccessible::isActive())
        return;
    const LineFeedText text(m_control->Buffer());
    if (caretMoved) {
        QAccessibleTextCursorEvent cursor(m_control, clampToInt(text.CharactersBefore(m_control->Position())));
        QAccessible::updateAccessibility(&cursor);
    }
    if (selectionChanged) {
        QAccessibleTextSelectionEvent event(m_control, clampToInt(text.CharactersBefore(selection.start)),
                                            clampToInt(text.CharactersBefore(selection.end)));
        QAccessible::updateAccessibility(&event);
    }
}
