#pragma once

#include "text/EditorText.h"
#include "text/TextBuffer.h"
#include "text/TextPlaces.h"
#include "text/UndoHistory.h"

#include <QStringView>
#include <algorithm>
#include <functional>
#include <vector>

// What selecting by lines takes at an offset: its line, with the line break
// that ends it.
TextRange LineWithBreak(const TextBuffer& buffer, Offset offset);

// The text an edit control edits, with its undo history, its anchor and its
// caret, and the rules that bind them: where each edit leaves the caret and
// the selection, which edits make one undo step, and what ends a step. A
// view follows it as a listener, told of every change of the text just
// before and just after it is made, and of every placing of the caret; the
// session knows nothing of views.
class EditSession {
public:
    // A change of the text as listeners hear of it once it is made.
    struct ChangeMade {
        UndoHistory::Change change;
        // The text's lines before the change.
        LineNumber lineCountBefore = 1;
        // A new text took the old one's place whole, with a new undo history
        // and the caret at its start.
        bool newText = false;
    };

    class Listener {
    public:
        // Just before a change, while the text it takes away is still there.
        virtual void BeforeChange(const UndoHistory::Change& change) = 0;
        // Just after it, before the caret follows an undo or a redo.
        virtual void AfterChange(const ChangeMade& made) = 0;
        // Once a call has placed the anchor and the caret: a move or a
        // selection, even onto where they were, an edit made, or a new text.
        // Each such call is heard of once, after all its changes; a call
        // that made nothing is not heard of.
        virtual void SelectionPlaced() = 0;

    protected:
        ~Listener() = default;
    };

    // What became of an edit: it was made; there was nothing to do, as it
    // changed nothing or the text is read-only; or it was refused, as the
    // text would grow longer than the capacity.
    enum class Outcome { Made, Nothing, TooLong };

    EditSession() = default;
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // Listeners hear of each change and each placing in the order they were
    // added.
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    const TextBuffer& Buffer() const { return m_buffer; }
    // A new text: the caret goes to its start, the undo history is emptied
    // and the text is unmodified.
    void SetText(TextBuffer text);

    Offset Anchor() const { return m_anchor; }
    Offset Position() const { return m_position; }
    Offset SelectionStart() const { return std::min(m_anchor, m_position); }
    Offset SelectionEnd() const { return std::max(m_anchor, m_position); }
    bool HasSelection() const { return m_anchor != m_position; }

    // Moving the caret ends a run of typing or deleting. Offsets are moved
    // off the middle of a CR LF or of a surrogate pair.
    void SetSelection(Offset anchor, Offset position);
    // The caret goes to a place; the anchor goes with it, or stays where it
    // is when the selection is extended.
    void MoveCaret(Offset position, bool extend);
    void SelectAll();

    // A read-only text takes no edits.
    bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // The longest the text may grow: an edit that would make it longer puts
    // nothing in.
    qint64 Capacity() const { return m_capacity; }
    void SetCapacity(qint64 units) { m_capacity = units; }

    bool IsModified() const { return m_history.IsModified(); }
    void SetModified(bool modified) { m_history.SetModified(modified); }
    bool CanUndo() const { return m_history.CanUndo(); }
    bool CanRedo() const { return m_history.CanRedo(); }
    void ClearUndo() { m_history.Clear(); }

    // The edits. Each leaves the caret after the text it put in, with
    // nothing selected, but for ReplaceKeepingCaret and Drop. A text given
    // as a string goes in as typing puts it (InsertableText).

    // Typing replaces the selection with what it types; a run of typing, each
    // where the last left the caret, is one undo step. A line break typed
    // ends the run and is a step of its own.
    Outcome Type(QStringView text);
    // Backspace or Delete takes the character between the caret and `to`; a
    // run of them, each beside where the last one took its character, is one
    // undo step.
    Outcome DeleteCharacter(Offset to);
    // The selection, or a range (a word, the rest of a row, text dragged
    // away), goes as a step of its own.
    Outcome DeleteSelection();
    Outcome DeleteRange(Offset from, Offset to);
    // A paste replaces the selection, as a step of its own apart from the
    // typing before and after it.
    Outcome Paste(TextBuffer text);
    // An input method's commit replaces a range, as a step of its own apart
    // from the typing before and after it.
    Outcome Commit(Offset from, Offset to, QStringView text);
    // Replaces a range, as a step of its own; the caret and the selection
    // stay on the text they were on.
    Outcome ReplaceKeepingCaret(Offset from, Offset to, QStringView text);
    // A drop puts a text at an offset and selects it, as a step of its own;
    // a move first takes the selection away, in the same step. A drop that
    // cannot put its text in changes nothing, not even the selection.
    Outcome Drop(TextBuffer text, Offset at, bool moveSelection);
    Outcome Undo();
    Outcome Redo();

private:
    // Where the caret goes after an edit: after the text it put in, or
    // along with the text it was on.
    enum class Caret { ToEdit, Kept };

    Outcome replace(Offset from, Offset to, QStringView text, UndoHistory::Kind kind, Caret caret = Caret::ToEdit);
    Outcome replaceWithBuffer(Offset from, Offset to, TextBuffer text, UndoHistory::Kind kind);
    // Makes an edit that puts `inserted` units in place of [from, to), moves
    // the caret and tells the listeners.
    Outcome apply(Offset from, Offset to, Offset inserted, Caret caret,
                  const std::function<UndoHistory::Change(Offset, Offset)>& edit);
    Outcome walkHistory(bool forward);
    void select(Offset anchor, Offset position);
    void tellChanging(const UndoHistory::Change& change);
    void tellChanged(const ChangeMade& made);
    void tellPlaced();
    // Tells the listeners of the caret an edit placed, when it was made.
    Outcome placedBy(Outcome outcome);

    TextBuffer m_buffer;
    UndoHistory m_history;
    Offset m_anchor = 0;
    Offset m_position = 0;
    qint64 m_capacity = MaxEditorTextLength;
    bool m_readOnly = false;
    std::vector<Listener*> m_listeners;
};
