#include "edit/EditAccessible.h"

#include "edit/EditControl.h"

#include <QTextBoundaryFinder>
#include <climits>

namespace {

// Around an offset, how much of a long line the word and sentence finders see.
constexpr qint64 FinderWindow = 4096;
// The most text handed out as the control's value.
constexpr qint64 ValueUnits = 1 << 16;

int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

} // namespace

EditAccessible::EditAccessible(EditControl* control)
    : QAccessibleWidget(control, QAccessible::EditableText)
{
}

QAccessibleInterface* EditAccessible::Create(const QString& className, QObject* object)
{
    if (className == QLatin1String("EditControl") && object && object->isWidgetType())
        return new EditAccessible(static_cast<EditControl*>(object));
    return nullptr;
}

EditControl* EditAccessible::control() const
{
    return static_cast<EditControl*>(widget());
}

void* EditAccessible::interface_cast(QAccessible::InterfaceType type)
{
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
    if (t == QAccessible::Value)
        return control()->Buffer().Text(0, ValueUnits);
    return QAccessibleWidget::text(t);
}

void EditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0 && control()->HasSelection()) {
        *startOffset = clampToInt(control()->SelectionStart());
        *endOffset = clampToInt(control()->SelectionEnd());
    }
}

int EditAccessible::selectionCount() const
{
    return control()->HasSelection() ? 1 : 0;
}

void EditAccessible::addSelection(int startOffset, int endOffset)
{
    control()->SetSelection(startOffset, endOffset);
}

void EditAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        control()->SetSelection(control()->Position(), control()->Position());
}

void EditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        control()->SetSelection(startOffset, endOffset);
}

int EditAccessible::cursorPosition() const
{
    return clampToInt(control()->Position());
}

void EditAccessible::setCursorPosition(int position)
{
    control()->SetSelection(position, position);
}

QString EditAccessible::text(int startOffset, int endOffset) const
{
    return control()->Buffer().Text(startOffset, qint64(endOffset) - startOffset);
}

int EditAccessible::characterCount() const
{
    return clampToInt(control()->Buffer().Length());
}

std::pair<qint64, qint64> EditAccessible::unitAt(qint64 offset, QAccessible::TextBoundaryType type) const
{
    const TextBuffer& buffer = control()->Buffer();
    offset = std::clamp<qint64>(offset, 0, buffer.Length());
    const qint64 line = buffer.LineOf(offset);
    const qint64 lineStart = buffer.LineStart(line);
    const qint64 lineEnd = buffer.LineEnd(line);
    switch (type) {
    case QAccessible::NoBoundary:
        return {0, buffer.Length()};
    case QAccessible::ParagraphBoundary:
        return {lineStart, lineEnd};
    case QAccessible::LineBoundary:
        return control()->RowRange(offset);
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
        break;
    }
    if (offset >= lineEnd) {
        // The line break is a character of its own.
        const qint64 next = line + 1 < buffer.LineCount() ? buffer.LineStart(line + 1) : lineEnd;
        return {offset, type == QAccessible::CharBoundary ? next : offset};
    }
    const qint64 from = std::max(lineStart, offset - FinderWindow);
    const qint64 to = std::min(lineEnd, offset + FinderWindow);
    const QString text = buffer.Text(from, to - from);
    const auto finderType = type == QAccessible::CharBoundary ? QTextBoundaryFinder::Grapheme
        : type == QAccessible::WordBoundary                  ? QTextBoundaryFinder::Word
                                                             : QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(finderType, text);
    finder.setPosition(qsizetype(offset - from));
    qsizetype start = finder.position();
    if (!finder.isAtBoundary())
        start = finder.toPreviousBoundary();
    finder.setPosition(start);
    qsizetype end = finder.toNextBoundary();
    return {from + std::max<qsizetype>(start, 0), from + (end < 0 ? text.size() : end)};
}

QString EditAccessible::textOf(std::pair<qint64, qint64> range, int* startOffset, int* endOffset) const
{
    *startOffset = clampToInt(range.first);
    *endOffset = clampToInt(range.second);
    return control()->Buffer().Text(range.first, range.second - range.first);
}

QString EditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                     int* endOffset) const
{
    return textOf(unitAt(offset, boundaryType), startOffset, endOffset);
}

QString EditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const
{
    const qint64 start = unitAt(offset, boundaryType).first;
    if (start <= 0) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return textOf(unitAt(start - 1, boundaryType), startOffset, endOffset);
}

QString EditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                        int* endOffset) const
{
    const qint64 end = unitAt(offset, boundaryType).second;
    if (end >= control()->Buffer().Length() || end <= offset) {
        *startOffset = *endOffset = -1;
        return {};
    }
    return textOf(unitAt(end, boundaryType), startOffset, endOffset);
}

QRect EditAccessible::characterRect(int offset) const
{
    const QRect rect = control()->CharacterRect(offset);
    return QRect(control()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int EditAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = control()->viewport()->mapFromGlobal(point);
    if (!control()->viewport()->rect().contains(local))
        return -1;
    return clampToInt(control()->OffsetAt(local));
}

void EditAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    control()->SetSelection(startIndex, endIndex);
    control()->EnsureCaretVisible();
}

QString EditAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // Plain text: one run without attributes.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void EditAccessible::deleteText(int startOffset, int endOffset)
{
    control()->ReplaceRange(startOffset, endOffset, {});
}

void EditAccessible::insertText(int offset, const QString& text)
{
    control()->ReplaceRange(offset, offset, text);
}

void EditAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    control()->ReplaceRange(startOffset, endOffset, text);
}
