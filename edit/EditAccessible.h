#pragma once

#include "text/EditSession.h"
#include "text/TextUnits.h"

#include <QAccessibleWidget>
#include <QString>

#include <optional>
#include <utility>

class EditControl;

// What a screen reader sees of the edit control: its text by character,
// word, line and paragraph, the caret and the selection, and edits. The text
// is served in bounded ranges, read from the buffer as asked, never copied
// whole; as everywhere outside the control, a CR LF is one LF. Places are
// counted in characters, as the accessibility bus counts them: an emoji is
// one, and a CR LF one. Whatever an answer throws stays here: the reader
// gets an empty answer, and the editor carries on.
class EditAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    // The most text a reader is handed at once: the value, a range it asks
    // for, or the text of an event. A cut through Qt's bridge takes no more.
    static constexpr qint64 MaxUnits = 1 << 16;

    explicit EditAccessible(EditControl* control);

    // For QAccessible::installFactory.
    static QAccessibleInterface* Create(const QString& className, QObject* object);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    // A range a reader asked for that was longer than it is handed at once,
    // and where the part it was handed ends, in characters.
    struct PartServed {
        int start;
        int end;
        int servedEnd;
    };

    EditControl* control() const;
    // A reader's range, with -1 for the end, within the text.
    std::pair<int, int> readerRange(int startOffset, int endOffset) const;
    // Keeps the range until the request that asked for it has been answered.
    void notePartServed(PartServed part) const;
    // The editor text's offset for a reader's, and back.
    qint64 editorOffset(int offset) const;
    int readerOffset(qint64 editorOffset) const;
    // The unit of text holding an offset of the editor text.
    TextRange unitAt(qint64 offset, QAccessible::TextBoundaryType type) const;
    QString textOf(TextRange range, int* startOffset, int* endOffset) const;

    // The range text() last served in part, during the request that asked.
    mutable std::optional<PartServed> m_partServed;
};

// The edits of a control's text as a listening reader hears of them: each
// change is taken just before it is made, while the text it removes is still
// there, and announced after it. A reader hears where the caret is when it
// moved, and where the selection is when it changed. Costs little while no
// reader listens.
class AccessibleEdits final : public EditSession::Listener {
public:
    explicit AccessibleEdits(EditControl* control) : m_control(control) {}

    void BeforeChange(const UndoHistory::Change& change) override;
    void AfterChange(const EditSession::ChangeMade& made) override;
    void SelectionPlaced() override;

private:
    EditControl* m_control;
    bool m_listening = false;
    int m_readerOffset = 0;
    QString m_removed;
    // The selection and the caret a reader was last told of, kept up to date
    // while no reader listens too.
    TextRange m_announcedSelection;
    Offset m_announcedCaret = 0;
};
