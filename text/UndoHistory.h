#pragma once

#include "text/TextBuffer.h"
#include "text/TextPlaces.h"

#include <QStringView>
#include <functional>
#include <vector>

// The steps undo and redo walk through. A step is one or more edits; an edit
// swaps a range of the buffer with the text kept aside for it, so undoing and
// redoing it are the same swap, and nothing is copied: the text kept aside is
// the buffer's own pieces.
class UndoHistory {
public:
    // How an edit groups with the one before it: a run of typed characters
    // is one step, as is a run of single deletions in one direction.
    enum class Kind { Typing, Deleting, Other };

    // Where an edit was, and how many units it took away there and put in.
    struct Change {
        Offset offset;
        Offset removed;
        Offset inserted;
        friend bool operator==(const Change&, const Change&) = default;
    };

    // Replaces a range of the buffer with text and records it.
    Change Replace(TextBuffer& buffer, Offset offset, Offset length, QStringView text, Kind kind);
    // The same with a text already in chunks of its own, whose pieces move
    // into the buffer as they are.
    Change ReplaceWithBuffer(TextBuffer& buffer, Offset offset, Offset length, TextBuffer text, Kind kind);

    // The edits made while one lives make one step, apart from the edits
    // before and after it.
    class OneStep {
    public:
        [[nodiscard]] explicit OneStep(UndoHistory& history) : m_history(history) { m_history.beginStep(); }
        ~OneStep() { m_history.endStep(); }
        OneStep(const OneStep&) = delete;
        OneStep& operator=(const OneStep&) = delete;

    private:
        UndoHistory& m_history;
    };

    // The next edit starts a step of its own, whatever its kind.
    void Seal();

    bool CanUndo() const { return m_applied > 0; }
    bool CanRedo() const { return m_applied < qsizetype(m_steps.size()); }
    // Told of a change just before it is made to the buffer, or just after.
    using ChangeHook = std::function<void(const Change&)>;
    // The changes made to the buffer, in the order they were made; a step of
    // several edits makes several, each told of before and after it is made.
    std::vector<Change> Undo(TextBuffer& buffer, const ChangeHook& before = {}, const ChangeHook& after = {});
    std::vector<Change> Redo(TextBuffer& buffer, const ChangeHook& before = {}, const ChangeHook& after = {});

    // Forgets every step; the text stays as modified as it was.
    void Clear();
    // Whether the text differs from the state last marked unmodified.
    bool IsModified() const { return m_unmodifiedAt != m_applied; }
    void SetModified(bool modified);

private:
    struct Edit {
        Offset offset;
        // Length of the edit's text now in the buffer.
        Offset length;
        // The text now out of the buffer.
        TextBuffer::Fragment aside;
    };
    struct Step {
        std::vector<Edit> edits;
        Kind kind;
    };

    void beginStep();
    void endStep();
    static Change swap(TextBuffer& buffer, Edit& edit, const ChangeHook& before, const ChangeHook& after);
    // Records a new edit that puts `inserted` units in with `put`.
    Change record(TextBuffer& buffer, Offset offset, Offset length, Offset inserted, Kind kind,
                  const std::function<void()>& put);
    bool mergeIntoLast(TextBuffer& buffer, Offset offset, Offset length, QStringView text, Kind kind);

    std::vector<Step> m_steps;
    qsizetype m_applied = 0;
    // How many steps were applied when the text was last unmodified; -1
    // when no walk through the steps leads back there.
    qsizetype m_unmodifiedAt = 0;
    int m_openSteps = 0;
    bool m_sealed = false;
};

// Which way a place at an edit's point goes when text is put in there: on
// past the text, as a caret does, or not, as the start of a line does.
enum class PlaceSide { MovesOnInsert, StaysOnInsert };

// Where a place of the text is after a change. Before the change it stays,
// after it it moves with the text; a place in the text taken away goes to
// the change's start. At the change's edges the side decides: a place that
// moves on insert holds on to the text after it, one that stays to the text
// before it.
Offset FollowChange(Offset place, const UndoHistory::Change& change, PlaceSide side);
