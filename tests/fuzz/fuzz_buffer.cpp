// Random edits, undos and redos on the editor's storage and on a plain
// QString side by side: the text and its line index always agree.
#include "text/TextBuffer.h"
#include "text/UndoHistory.h"

#include <QSet>
#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void compare(const TextBuffer& buffer, const QString& model)
{
    check(buffer.CheckTree().isEmpty());
    check(buffer.Length() == model.size());
    check(buffer.Text() == model);
    qint64 line = 0;
    qint64 lineStart = 0;
    qint64 pairs = 0;
    qint64 surrogatePairs = 0;
    for (qsizetype i = 0; i <= model.size(); ++i) {
        check(buffer.LineOf(i) == line);
        check(buffer.CrLfBefore(i) == pairs);
        check(buffer.CountsBefore(i).surrogatePairs == surrogatePairs);
        if (i > 0 && i < model.size() && model[i] == u'\n' && model[i - 1] == u'\r')
            ++pairs;
        if (i > 0 && i < model.size() && model[i].isLowSurrogate() && model[i - 1].isHighSurrogate())
            ++surrogatePairs;
        if (i < model.size() && model[i] == u'\n') {
            check(buffer.LineStart(line + 1) == i + 1);
            ++line;
            lineStart = i + 1;
        }
    }
    check(buffer.LineCount() == line + 1);
    check(buffer.LineStart(line) == lineStart);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small chunks make pieces meet in more places.
    TextBuffer buffer({}, size > 0 ? 1 + data[0] % 8 : TextBuffer::DefaultAddChunkUnits);
    UndoHistory history;
    QString model;
    // Every text the edits made; undo may only lead to one of them.
    QSet<QString> seen {model};
    // What each redo must give back, the next one last.
    std::vector<QString> redoes;
    // Units below 256 go to one-byte chunks, the others to UTF-16 ones.
    static const char16_t Units[] = {u'a', u'b', u'\r', u'\n', 0x0416, 0xD83D, 0xDE00, u' ', 0x00E9};

    for (std::size_t at = 0; at + 3 <= size; at += 3) {
        const std::uint8_t op = data[at];
        const qint64 offset = model.isEmpty() ? 0 : data[at + 1] % (model.size() + 1);
        const std::uint8_t arg = data[at + 2];
        switch (op % 6) {
        case 0:
        case 1: { // typing or pasting
            QString text;
            for (int i = 0; i <= arg % 4; ++i)
                text += QChar(Units[(arg + i) % std::size(Units)]);
            history.Replace(buffer, offset, 0, text, op % 6 == 0 ? UndoHistory::Kind::Typing : UndoHistory::Kind::Other);
            model.insert(offset, text);
            redoes.clear();
            break;
        }
        case 2: { // deleting
            const qint64 length = std::min<qint64>(arg % 5, model.size() - offset);
            history.Replace(buffer, offset, length, {}, arg & 8 ? UndoHistory::Kind::Deleting : UndoHistory::Kind::Other);
            model.remove(offset, length);
            redoes.clear();
            break;
        }
        case 3:
            if (history.CanUndo()) {
                redoes.push_back(model);
                history.Undo(buffer);
                model = buffer.Text();
                check(seen.contains(model));
            }
            break;
        case 4:
            if (history.CanRedo()) {
                check(!redoes.empty());
                history.Redo(buffer);
                model = buffer.Text();
                check(model == redoes.back());
                redoes.pop_back();
            }
            break;
        case 5:
            history.Seal();
            break;
        }
        seen.insert(model);
        compare(buffer, model);
    }
    // Undoing everything gives the empty text back, redoing everything the
    // text before the undos not yet redone.
    const QString last = redoes.empty() ? buffer.Text() : redoes.front();
    while (history.CanUndo())
        history.Undo(buffer);
    check(buffer.Length() == 0 && !history.IsModified());
    while (history.CanRedo())
        history.Redo(buffer);
    check(buffer.Text() == last);
    return 0;
}
