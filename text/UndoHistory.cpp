/*
 * Applies edits to a TextBuffer and keeps what each removed, so that steps of edits can be undone
 * and redone. The first m_applied entries of m_steps are in the text, the rest wait for redo. An
 * edit either grows the last step or goes through record, which drops the redo steps; Undo and
 * Redo move m_applied and exchange each edit's text with the buffer's. Offsets are only good for
 * the text as it stood at that point, so the buffer must change through here alone while there are
 * steps.
 */
#include "text/UndoHistory.h"

#include <algorithm>

UndoHistory::Change UndoHistory::Replace(TextBuffer& buffer, Offset offset, Offset length, QStringView text, Kind kind)
{
    offset = std::clamp<Offset>(offset, 0, buffer.Length());
    length = std::clamp<Offset>(length, 0, buffer.Length() - offset);
    if (mergeIntoLast(buffer, offset, length, text, kind))
        return {offset, length, text.size()};
    return record(buffer, offset, length, text.size(), kind, [&] { buffer.Insert(offset, text); });
}

// Goes straight to record, so even a Typing edit starts a step of its own unless one is open.
UndoHistory::Change UndoHistory::ReplaceWithBuffer(TextBuffer& buffer, Offset offset, Offset length, TextBuffer text, Kind kind)
{
    offset = std::clamp<Offset>(offset, 0, buffer.Length());
    length = std::clamp<Offset>(length, 0, buffer.Length() - offset);
    const Offset inserted = text.Length();
    return record(buffer, offset, length, inserted, kind, [&] { buffer.Put(offset, text.Take(0, inserted)); });
}

UndoHistory::Change UndoHistory::record(TextBuffer& buffer, Offset offset, Offset length, Offset inserted, Kind kind,
                                        const std::function<void()>& put)
{
    const Change change {offset, length, inserted};
    // A new step ends the redo steps; the unmodified state may go with them.
    m_steps.resize(size_t(m_applied));
    // With five steps, three applied and the unmodified state at four, that state can no longer be
    // reached; -1 matches no m_applied.
    if (m_unmodifiedAt > m_applied)
        m_unmodifiedAt = -1;
    Edit edit {offset, inserted, buffer.Take(offset, length)};
    put();
    // beginStep seals, so the first edit of an open step starts a new entry; record then unseals,
    // and the edits after it join that entry.
    if (m_openSteps > 0 && !m_sealed && !m_steps.empty() && m_steps.back().kind == Kind::Other
        && m_applied == qsizetype(m_steps.size())) {
        m_steps.back().edits.push_back(std::move(edit));
    } else {
        Step step {{}, m_openSteps > 0 ? Kind::Other : kind};
        step.edits.push_back(std::move(edit));
        m_steps.push_back(std::move(step));
        ++m_applied;
    }
    m_sealed = false;
    return change;
}

bool UndoHistory::mergeIntoLast(TextBuffer& buffer, Offset offset, Offset length, QStringView text, Kind kind)
{
    // Merging leaves m_applied as it is, so growing the step that ends at the unmodified state
    // would leave the mark on a changed text.
    if (m_sealed || m_openSteps > 0 || kind == Kind::Other || m_applied == 0
        || m_applied != qsizetype(m_steps.size()) || m_unmodifiedAt == m_applied)
        return false;
    Step& last = m_steps.back();
    if (last.kind != kind || last.edits.size() != 1)
        return false;
    Edit& edit = last.edits.front();
    if (kind == Kind::Typing) {
        // Typing must go on where the last insertion ends: after 3 units put at 10, only an
        // insertion at 13 merges, making the length 4.
        if (length != 0 || offset != edit.offset + edit.length)
            return false;
        buffer.Insert(offset, text);
        edit.length += text.size();
        return true;
    }
    // Deleting: Backspace takes text before the last deletion, Delete after it.
    if (!text.isEmpty() || edit.length != 0)
        return false;
    // Backspace at [9, 10) after a deletion at 10: the new text goes before the old, and the edit
    // moves to 9.
    if (offset + length == edit.offset) {
        TextBuffer::Fragment taken = buffer.Take(offset, length);
        taken.Append(std::move(edit.aside));
        edit.aside = std::move(taken);
        edit.offset = offset;
        return true;
    }
    if (offset == edit.offset) {
        edit.aside.Append(buffer.Take(offset, length));
        return true;
    }
    return false;
}

void UndoHistory::beginStep()
{
    // Steps nest: only the outermost begin and end seal.
    if (m_openSteps++ == 0)
        m_sealed = true;
}

void UndoHistory::endStep()
{
    if (m_openSteps > 0 && --m_openSteps == 0)
        m_sealed = true;
}

void UndoHistory::Seal()
{
    m_sealed = true;
}

// Leaves the edit as its own inverse, so one routine serves undo and redo. With 3 units in the
// text and 5 aside, the change is {offset, 3, 5}; afterwards 5 are in the text and 3 aside.
// `before` sees the old text, `after` the new.
UndoHistory::Change UndoHistory::swap(TextBuffer& buffer, Edit& edit, const ChangeHook& before, const ChangeHook& after)
{
    const Change change {edit.offset, edit.length, edit.aside.Length()};
    if (before)
        before(change);
    TextBuffer::Fragment taken = buffer.Take(edit.offset, edit.length);
    buffer.Put(edit.offset, std::move(edit.aside));
    edit.aside = std::move(taken);
    edit.length = change.inserted;
    if (after)
        after(change);
    return change;
}

std::vector<UndoHistory::Change> UndoHistory::Undo(TextBuffer& buffer, const ChangeHook& before, const ChangeHook& after)
{
    std::vector<Change> changes;
    if (!CanUndo())
        return changes;
    Step& step = m_steps[size_t(--m_applied)];
    // Last edit first, as each offset counts in the text its predecessors left.
    for (auto edit = step.edits.rbegin(); edit != step.edits.rend(); ++edit)
        changes.push_back(swap(buffer, *edit, before, after));
    m_sealed = true;
    return changes;
}

std::vector<UndoHistory::Change> UndoHistory::Redo(TextBuffer& buffer, const ChangeHook& before, const ChangeHook& after)
{
    std::vector<Change> changes;
    if (!CanRedo())
        return changes;
    Step& step = m_steps[size_t(m_applied++)];
    for (Edit& edit : step.edits)
        changes.push_back(swap(buffer, edit, before, after));
    m_sealed = true;
    return changes;
}

void UndoHistory::Clear()
{
    const bool modified = IsModified();
    m_steps.clear();
    m_applied = 0;
    // A modified text stays so at every step count until SetModified(false).
    m_unmodifiedAt = modified ? -1 : 0;
    m_sealed = false;
}

void UndoHistory::SetModified(bool modified)
{
    m_unmodifiedAt = modified ? -1 : m_applied;
    m_sealed = true;
}

// For a change {10, 4, 6}, place 20 moves to 22 and place 12, inside the removed text, falls back
// to 10. Place 14, at its end, goes to 16 with MovesOnInsert and to 10 with StaysOnInsert.
Offset FollowChange(Offset place, const UndoHistory::Change& change, PlaceSide side)
{
    const Offset end = change.offset + change.removed;
    if (place < change.offset || (side == PlaceSide::StaysOnInsert && place == change.offset))
        return place;
    if (place > end || (side == PlaceSide::MovesOnInsert && place == end))
        return place + change.inserted - change.removed;
    return change.offset;
}
