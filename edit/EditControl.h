#pragma once

#include "edit/TextGeometry.h"
#include "edit/TextLayouts.h"
#include "edit/ViewTop.h"
#include "text/EditSession.h"
#include "text/EditorText.h"
#include "text/TextBuffer.h"
#include "text/TextUnits.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPointer>
#include <memory>
#include <optional>

class AccessibleEdits;
class QMenu;
class OfferedText;
class QMimeData;

// A multi-line plain-text edit control: the view of an edit session, which
// holds the text, the undo history and the selection. Events come in as
// calls on the session, the session's changes come back to be shown, and
// only what is on screen is laid out. Offsets are UTF-16 code units from the
// start of the text.
class EditControl : public QAbstractScrollArea, private EditSession::Listener {
    Q_OBJECT
public:
    explicit EditControl(QWidget* parent = nullptr);
    ~EditControl() override;

    const TextBuffer& Buffer() const { return m_session.Buffer(); }
    // Replaces the whole text: the caret goes to the start, the undo history
    // is emptied and the text is unmodified.
    void SetBuffer(TextBuffer buffer);

    Offset Position() const { return m_session.Position(); }
    Offset Anchor() const { return m_session.Anchor(); }
    Offset SelectionStart() const { return m_session.SelectionStart(); }
    Offset SelectionEnd() const { return m_session.SelectionEnd(); }
    bool HasSelection() const { return m_session.HasSelection(); }
    QString SelectedText() const;
    // The selection as it leaves the control, for the clipboards and drags:
    // each CR LF one LF, as other programs expect, made when they ask.
    OfferedText* OfferSelection() const;
    // Offsets are moved off the middle of a CR LF.
    void SetSelection(Offset anchor, Offset position);

    // A read-only control shows its text and takes no edits.
    bool IsReadOnly() const { return m_session.IsReadOnly(); }
    void SetReadOnly(bool readOnly) { m_session.SetReadOnly(readOnly); }

    // The longest text the control holds: an edit that would make it
    // longer puts nothing in.
    qint64 Capacity() const { return m_session.Capacity(); }
    void SetCapacity(qint64 units) { m_session.SetCapacity(units); }

    bool IsModified() const { return m_session.IsModified(); }
    void SetModified(bool modified) { m_session.SetModified(modified); }
    bool CanUndo() const { return m_session.CanUndo(); }
    bool CanRedo() const { return m_session.CanRedo(); }
    void ClearUndo() { m_session.ClearUndo(); }

    bool Wraps() const { return m_layouts.Wraps(); }
    void SetWrap(bool wrap);
    void EnsureCaretVisible();
    // The caret's rectangle in viewport coordinates.
    QRect CaretRect() const;
    // The offset shown at a point of the viewport: the caret position
    // nearest to it, or the character under it.
    Offset OffsetAt(QPoint point, QTextLine::CursorPosition mode = QTextLine::CursorBetweenCharacters) const;
    // The rectangle of the character at an offset, in viewport coordinates.
    QRect CharacterRect(Offset offset) const;

    // What the user does, also offered to menus and assistive technology.
    void Undo();
    void Redo();
    void Cut();
    void Copy() const;
    void Paste();
    void DeleteSelection();
    void SelectAll();
    // Replaces the selection as typing would.
    void InsertText(QStringView text);
    // Replaces a range, as one step of its own; the caret and the selection
    // stay on the text they were on.
    void ReplaceRange(Offset from, Offset to, QStringView text);

    // The visual row an offset lies in.
    TextRange RowRange(Offset offset) const;

    QMenu* CreateContextMenu();
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // After every change of the text, the caret or the selection.
    void TextChanged(qint64 offset, qint64 removed, qint64 inserted);
    void SelectionChanged();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Unit { Character, Word, Line };

    // Editing.
    // The view follows each change of the session's text, and each placing
    // of its caret: it brings the caret into view, unless the call that
    // placed it keeps the view, and tells of the selection.
    void BeforeChange(const UndoHistory::Change& change) override;
    void AfterChange(const EditSession::ChangeMade& made) override;
    void SelectionPlaced() override;
    // An edit of the session that was refused beeps.
    void beepIfRefused(EditSession::Outcome outcome);
    void deleteBackward(bool word);
    void deleteForward(bool word);
    // What pasting or dropping takes from the data, in chunks of its own;
    // nothing when it has no text.
    std::optional<TextBuffer> insertableFrom(const QMimeData* data) const;
    void insertFromMimeData(const QMimeData* data);

    // The caret.
    void moveTo(Offset position, bool extend, bool keepGoal = false);
    // Selects from an anchor to a caret, by the mouse.
    void select(Offset anchor, Offset position);
    bool handleMoveKey(QKeyEvent* event);
    bool handleEditKey(QKeyEvent* event);
    void publishPrimarySelection();
    void requestInputPanel();
    void restartBlink();

    // Geometry.
    // The view moved: the scroll bars follow it and it is drawn anew.
    void viewMoved();
    void updateScrollBars();

    QVariant inputMethodAnswer(Qt::InputMethodQuery query) const;

    // Drawing.
    void paint(const QRect& clip);
    void drawSegment(QPainter& painter, LineNumber line, std::size_t segment, QPointF origin, const QRect& clip);

    EditSession m_session;
    mutable TextLayouts m_layouts;
    mutable TextGeometry m_geometry;
    // Where the view stands over the text.
    ViewTop m_view;
    std::unique_ptr<AccessibleEdits> m_accessibleEdits;

    // Where Up and Down aim, across, while they repeat; negative when unset.
    qreal m_goalX = -1;
    // Whether the session placing the caret brings it into view; the calls
    // that keep the view where it is turn this off while they last.
    bool m_placingShowsCaret = true;

    QBasicTimer m_blinkTimer;
    bool m_caretShown = true;
    QBasicTimer m_autoScrollTimer;
    QPoint m_autoScrollPoint;
    // When and where the last double click was, for a third click.
    std::optional<quint64> m_doubleClickTime;
    QPoint m_tripleClickPoint;

    bool m_selecting = false;
    Unit m_selectUnit = Unit::Character;
    TextRange m_selectedUnit;
    bool m_mayDrag = false;
    // The press that ends now gave the control the focus.
    bool m_clickGaveFocus = false;
    QPoint m_pressPoint;
    Offset m_dropOffset = -1;
    bool m_primaryPending = false;
    // A menu over the control has the focus for a moment; the selection
    // stays shown meanwhile.
    bool m_popupOpen = false;

};
