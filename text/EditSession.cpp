/*
 * Carries out every change to an edited text and its caret, and tells listeners about each one.
 * Ordinary edits go through replace or replaceWithBuffer into apply, which clamps, checks,
 * announces and makes the change by way of the undo history; SetText and walkHistory do their own
 * announcing. The public calls add what differs between them: where undo steps are sealed, and the
 * single SelectionPlaced at the end. The history is handed m_buffer to edit, so buffer, history
 * and caret have to change together, in that order.
 */
#include "text/EditSession.h"

#include "text/ReleaseAside.h"

#include <algorithm>

// For an offset in the last line this asks LineStart for the line after the last, and relies on it
// giving the end of the text.
TextRange LineWithBreak(const TextBuffer& buffer, Offset offset)
{
    const LineNumber line = buffer.LineOf(offset);
    return {buffer.LineStart(line), buffer.LineStart(line + 1)};
}

void EditSession::AddListener(Listener* listener)
{
    m_listeners.push_back(listener);
}

// Drops every entry equal to the pointer, and does nothing if there is none. The tell methods walk
// this vector directly, so it must stay unchanged while a listener is being called.
void EditSession::RemoveListener(Listener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

void EditSession::tellChanging(const UndoHistory::Change& change)
{
    for (Listener* listener : m_listeners)
        listener->BeforeChange(change);
}

void EditSession::tellChanged(const ChangeMade& made)
{
    for (Listener* listener : m_listeners)
        listener->AfterChange(made);
}

void EditSession::tellPlaced()
{
    for (Listener* listener : m_listeners)
        listener->SelectionPlaced();
}

// Edits pass their outcome through here last, so a refused or empty edit stays silent and a Drop
// of two changes is still told as one placing.
EditSession::Outcome EditSession::placedBy(Outcome outcome)
{
    if (outcome == Outcome::Made)
        tellPlaced();
    return outcome;
}

void EditSession::SetText(TextBuffer text)
{
    // Both lengths are read before the buffers move: replacing 5 units with 3 gives {0, 5, 3}.
    // Neither read-only nor the capacity is checked here.
    const UndoHistory::Change change {0, m_buffer.Length(), text.Length()};
    const LineNumber lineCount = m_buffer.LineCount();
    tellChanging(change);
    TextBuffer before = std::exchange(m_buffer, std::move(text));
    UndoHistory history = std::exchange(m_history, UndoHistory());
    // Reset before tellChanged, so that no listener sees offsets of the old text against the new
    // one.
    m_anchor = m_position = 0;
    tellChanged({change, lineCount, true});
    // A large text, or the history that may hold one, goes on another
    // thread.
    if (before.Length() >= ReleaseAsideFromUnits || history.CanUndo() || history.CanRedo())
        ReleaseAside(std::move(before), std::move(history));
    tellPlaced();
}

void EditSession::SetSelection(Offset anchor, Offset position)
{
    select(anchor, position);
    tellPlaced();
}

// Places and seals without telling listeners, so that Drop can select its text and still report
// only once.
void EditSession::select(Offset anchor, Offset position)
{
    m_anchor = ClampToBoundary(m_buffer, anchor);
    m_position = ClampToBoundary(m_buffer, position);
    m_history.Seal();
}

void EditSession::MoveCaret(Offset position, bool extend)
{
    m_position = ClampToBoundary(m_buffer, position);
    if (!extend)
        m_anchor = m_position;
    m_history.Seal();
    tellPlaced();
}

void EditSession::SelectAll()
{
    m_anchor = 0;
    m_position = m_buffer.Length();
    m_history.Seal();
    tellPlaced();
}

EditSession::Outcome EditSession::Type(QStringView text)
{
    const QString typed = InsertableText(text);
    // A typed line break ends the run before it and is a step of its own,
    // so that one undo never takes away more than the line being typed.
    const bool lineBreak = typed.contains(u'\n');
    // Typing "a", "b", a line break and "c" leaves three steps: "ab", the break, "c". The run is
    // ended even if the edit is then refused.
    if (lineBreak)
        m_history.Seal();
    const Outcome outcome = replace(SelectionStart(), SelectionEnd(), typed, UndoHistory::Kind::Typing);
    if (lineBreak)
        m_history.Seal();
    return placedBy(outcome);
}

// Works from the caret alone, ignoring the selection; `to` may lie on either side, as apply puts
// the ends in order.
EditSession::Outcome EditSession::DeleteCharacter(Offset to)
{
    return placedBy(replace(m_position, to, {}, UndoHistory::Kind::Deleting));
}

EditSession::Outcome EditSession::DeleteSelection()
{
    return placedBy(replace(SelectionStart(), SelectionEnd(), {}, UndoHistory::Kind::Other));
}

EditSession::Outcome EditSession::DeleteRange(Offset from, Offset to)
{
    return placedBy(replace(from, to, {}, UndoHistory::Kind::Other));
}

EditSession::Outcome EditSession::Paste(TextBuffer text)
{
    m_history.Seal();
    return placedBy(replaceWithBuffer(SelectionStart(), SelectionEnd(), std::move(text), UndoHistory::Kind::Other));
}

EditSession::Outcome EditSession::Commit(Offset from, Offset to, QStringView text)
{
    m_history.Seal();
    const Outcome outcome = replace(from, to, InsertableText(text), UndoHistory::Kind::Other);
    m_history.Seal();
    return placedBy(outcome);
}

EditSession::Outcome EditSession::ReplaceKeepingCaret(Offset from, Offset to, QStringView text)
{
    m_history.Seal();
    return placedBy(replace(from, to, InsertableText(text), UndoHistory::Kind::Other, Caret::Kept));
}

EditSession::Outcome EditSession::Drop(TextBuffer text, Offset at, bool moveSelection)
{
    // A drop goes in whole or not at all: a move whose text cannot go in
    // takes nothing away.
    const Offset length = text.Length();
    const Offset taken = moveSelection ? SelectionEnd() - SelectionStart() : 0;
    if (m_readOnly || length == 0)
        return Outcome::Nothing;
    // Tested for the whole move at once, since apply would refuse the insertion only after the
    // removal. Moving 3 of 10 units needs room for 10 - 3 + 3 = 10.
    if (m_buffer.Length() - taken + length > m_capacity)
        return Outcome::TooLong;
    m_history.Seal();
    Outcome outcome;
    {
        const UndoHistory::OneStep step(m_history);
        if (moveSelection) {
            // Noted before replace collapses the selection. Moving 2..5 to offset 8 shifts the
            // target to 5, and the text ends up selected at 5..8.
            const UndoHistory::Change removal {SelectionStart(), taken, 0};
            replace(removal.offset, removal.offset + removal.removed, {}, UndoHistory::Kind::Other);
            at = FollowChange(at, removal, PlaceSide::MovesOnInsert);
        }
        outcome = replaceWithBuffer(at, at, std::move(text), UndoHistory::Kind::Other);
    }
    // The caret is after the text where it went in, which may not be `at`.
    if (outcome == Outcome::Made)
        select(m_position - length, m_position);
    return placedBy(outcome);
}

EditSession::Outcome EditSession::Undo()
{
    return walkHistory(false);
}

EditSession::Outcome EditSession::Redo()
{
    return walkHistory(true);
}

EditSession::Outcome EditSession::walkHistory(bool forward)
{
    if (m_readOnly || (forward ? !m_history.CanRedo() : !m_history.CanUndo()))
        return Outcome::Nothing;
    // Shared by both callbacks: refreshed before each change of a step, so every AfterChange gets
    // the count from just before its own change.
    LineNumber lineCount = 0;
    const auto before = [&](const UndoHistory::Change& change) {
        lineCount = m_buffer.LineCount();
        tellChanging(change);
    };
    const auto after = [&](const UndoHistory::Change& change) { tellChanged({change, lineCount}); };
    const auto changes = forward ? m_history.Redo(m_buffer, before, after) : m_history.Undo(m_buffer, before, after);
    // The CanUndo or CanRedo check above is what lets this count on at least one change.
    const UndoHistory::Change& last = changes.back();
    m_anchor = m_position = ClampToBoundary(m_buffer, last.offset + last.inserted);
    return placedBy(Outcome::Made);
}

EditSession::Outcome EditSession::replace(Offset from, Offset to, QStringView text, UndoHistory::Kind kind, Caret caret)
{
    return apply(from, to, text.size(), caret, [&](Offset at, Offset length) {
        return m_history.Replace(m_buffer, at, length, text, kind);
    });
}

// The length is read before the text is moved, which happens only once apply runs the edit.
EditSession::Outcome EditSession::replaceWithBuffer(Offset from, Offset to, TextBuffer text, UndoHistory::Kind kind)
{
    return apply(from, to, text.Length(), Caret::ToEdit, [&](Offset at, Offset length) {
        return m_history.ReplaceWithBuffer(m_buffer, at, length, std::move(text), kind);
    });
}

EditSession::Outcome EditSession::apply(Offset from, Offset to, Offset inserted, Caret caret,
                                        const std::function<UndoHistory::Change(Offset, Offset)>& edit)
{
    from = ClampToBoundary(m_buffer, from);
    to = ClampToBoundary(m_buffer, to);
    if (from > to)
        std::swap(from, to);
    if ((from == to && inserted == 0) || m_readOnly)
        return Outcome::Nothing;
    // Checked before anything is announced, so a refusal reaches no listener. With 10 units and a
    // capacity of 12, putting 6 in place of 3 makes 13 and is refused; exactly 12 would pass.
    if (m_buffer.Length() - (to - from) + inserted > m_capacity)
        return Outcome::TooLong;
    const LineNumber lineCount = m_buffer.LineCount();
    tellChanging({from, to - from, inserted});
    const UndoHistory::Change change = edit(from, to - from);
    if (caret == Caret::ToEdit) {
        m_anchor = m_position = change.offset + change.inserted;
    } else {
        // As a text cursor elsewhere would.
        m_anchor = ClampToBoundary(m_buffer, FollowChange(m_anchor, change, PlaceSide::MovesOnInsert));
        // Clamped again because the edit may have joined a CR and an LF, or two surrogates, around
        // the caret.
        m_position = ClampToBoundary(m_buffer, FollowChange(m_position, change, PlaceSide::MovesOnInsert));
    }
    tellChanged({change, lineCount});
    return Outcome::Made;
}
