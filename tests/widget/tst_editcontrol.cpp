// The edit control does what users expect of a text control: keys, mouse,
// clipboard and undo on text in many scripts, checked row by row and, where
// the result should be the same, against QPlainTextEdit as the reference.
#include "edit/EditControl.h"
#include "tests/support/EditDrivers.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <memory>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// Turns an action's name into the key to press. The six names in the table go through the
// platform's standard shortcuts, so "Undo" follows the platform's binding; other names, such as
// "Shift+Right", are parsed as shortcut text. In both cases the first combination of the sequence
// is used, since one action is one key press.
QKeyCombination keyFor(const QString& name)
{
    static const QHash<QString, QKeySequence::StandardKey> standard = {
        {"Undo", QKeySequence::Undo}, {"Redo", QKeySequence::Redo}, {"Copy", QKeySequence::Copy},
        {"Cut", QKeySequence::Cut}, {"Paste", QKeySequence::Paste}, {"SelectAll", QKeySequence::SelectAll},
    };
    // The table is asked first because its names are commands. Parsing "SelectAll" or "Undo" as
    // shortcut text would not give the keys bound to them.
    if (standard.contains(name))
        return QKeySequence(standard.value(name))[0];
    return QKeySequence(name)[0];
}

// Runs a row's actions: keys by name ("Shift+Right", "Undo"), "type:" text,
// "clip:" text put on the clipboard, and mouse actions at offsets:
// "click@3", "shiftclick@3", "dblclick@3", "tripleclick@3", "drag@1-4".
void perform(Driver& driver, const QStringList& actions)
{
    // The tests for prefixes come before the test for "@", so text typed or put on the clipboard
    // may itself hold an "@" without being taken for a mouse action. Both prefixes are five
    // characters long, hence the mid(5). Whatever matches none of the three forms is a key name.
    for (const QString& action : actions) {
        if (action.startsWith(QLatin1String("type:"))) {
            // keyClicks() sends a press and a release for each character, so "type:ab" reaches the
            // control as two separate edits. Tests that count signals or undo steps rely on this.
            QTest::keyClicks(driver.widget(), action.mid(5));
        } else if (action.startsWith(QLatin1String("clip:"))) {
            QGuiApplication::clipboard()->setText(action.mid(5));
        } else if (action.contains(u'@')) {
            const QString what = action.section(u'@', 0, 0);
            // The offsets after the "@" are split at "-": "drag@1-4" gives "1" and "4", "click@3"
            // gives just "3". The second one is read in the drag branch alone, so a drag without
            // it would index past the list's end.
            const QStringList at = action.section(u'@', 1).split(u'-');
            const QPoint point = driver.pointOf(at[0].toLongLong());
            QWidget* view = driver.viewport();
            if (what == QLatin1String("click")) {
                QTest::mouseClick(view, Qt::LeftButton, {}, point);
            } else if (what == QLatin1String("shiftclick")) {
                QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, point);
            } else if (what == QLatin1String("dblclick")) {
                QTest::mouseDClick(view, Qt::LeftButton, {}, point);
            } else if (what == QLatin1String("tripleclick")) {
                // A triple click is a double click followed by one more click at the same point.
                // The control has to tie the third press to the double click before it.
                QTest::mouseDClick(view, Qt::LeftButton, {}, point);
                QTest::mouseClick(view, Qt::LeftButton, {}, point);
            } else if (what == QLatin1String("drag")) {
                // Both ends are turned into points before the button goes down, so that the
                // selection growing under the drag has no say in where it ends. The pointer then
                // travels by way of the midpoint: the view gets a move on the way as well as one
                // at the end.
                const QPoint to = driver.pointOf(at[1].toLongLong());
                QTest::mousePress(view, Qt::LeftButton, {}, point);
                QTest::mouseMove(view, (point + to) / 2);
                QTest::mouseMove(view, to);
                QTest::mouseRelease(view, Qt::LeftButton, {}, to);
            } else {
                // QFAIL returns from this function and not from the test that called it. The
                // remaining actions are skipped and the test is marked as failed, but the caller
                // still runs its own comparisons afterwards.
                QFAIL(qPrintable("unknown mouse action " + action));
            }
        } else {
            const QKeyCombination key = keyFor(action);
            QTest::keyClick(driver.widget(), key.key(), key.keyboardModifiers());
        }
    }
}

// Shows a control with a text, focused.
std::unique_ptr<EditControl> shown(const QString& text, bool wrap = true, QSize size = QSize(300, 200))
{
    // Font, size, scroll bars and wrapping are set before the text, so the text comes into a
    // control that already has its geometry. The caller owns the control, and it goes away with
    // the test function's scope.
    auto control = std::make_unique<EditControl>();
    control->setFont(testFont());
    control->resize(size);
    // Fixed scroll bar policies keep the viewport the same size whatever the text's length. With a
    // bar that comes and goes, the width left for text, and so where rows wrap, would depend on
    // how many lines there are.
    control->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    control->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    control->SetWrap(wrap);
    control->SetBuffer(TextBuffer(text));
    control->show();
    control->activateWindow();
    control->setFocus();
    // A window that stays inactive gives a warning and no failure here, since some tests need no
    // focus. If a test that does need it fails later, this line in the log tells why.
    if (!QTest::qWaitForWindowActive(control.get()))
        qWarning("the control's window did not become active");
    return control;
}

// How many pixels of a colour an image holds.
int countColour(const QImage& image, QColor colour)
{
    // A pixel counts if its colour is equal exactly, alpha included. Blended pixels, such as the
    // smoothed edges of letters over a selection, are left out, so the result is less than the
    // area painted.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    }
    return count;
}

// The accessibility events a control sends, while assistive technology
// listens.
struct AccessibilityEvents {
    // Accessibility is switched on first, because Qt sends these events only while it is active.
    // While a handler is installed, updates go to it and not to the platform's bridge. An object
    // of this type must be alive while the edits happen: what was sent before it is not recorded.
    AccessibilityEvents()
    {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        s_events = &events;
        // The update handler is a plain function pointer, so the lambda can't capture anything and
        // finds the list through the static pointer. That allows one recorder at a time: a second
        // one would take over the events of the first, and its end would stop both.
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (!s_events)
                return;
            // The detail depends on the type: the text for an insertion or a removal, the new
            // position as digits for a caret move. For the other types it stays empty, which is
            // why the tests look up a selection change with {}. The casts hold because Qt ties
            // these event types to these classes.
            QString detail;
            if (event->type() == QAccessible::TextInserted)
                detail = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
            else if (event->type() == QAccessible::TextRemoved)
                detail = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
            else if (event->type() == QAccessible::TextCaretMoved)
                detail = QString::number(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
            s_events->append({event->type(), detail});
        });
    }
    // The handler goes first and the pointer after it, so no event can arrive in between and write
    // to a list about to be destroyed. Accessibility is switched off again to leave the next test
    // without it.
    ~AccessibilityEvents()
    {
        QAccessible::installUpdateHandler(nullptr);
        s_events = nullptr;
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    }
    // Both type and detail have to match one recorded event. A caret move to 6 is found with "6"
    // and no other text; use any() where the detail doesn't matter.
    bool contains(QAccessible::Event type, const QString& detail) const
    {
        return events.contains({type, detail});
    }
    bool any(QAccessible::Event type) const
    {
        return std::any_of(events.begin(), events.end(), [type](const auto& event) { return event.first == type; });
    }

    // The events in the order they came. Tests clear the list between steps, so that a later check
    // can't be met by an event from an earlier one.
    QList<std::pair<QAccessible::Event, QString>> events;
    static inline QList<std::pair<QAccessible::Event, QString>>* s_events = nullptr;
};

// This is 110 units without a line break, too long for one row at the width the tests use. Some
// rows below depend on that length: the unwrapped End is expected at 110.
const QString LongWrapped = QStringLiteral(
    "The quick brown fox jumps over the lazy dog, and then it runs far away into the woods where nobody can see it.");

} // namespace

// Offsets here come in three kinds, and mixing them up is the easiest way to break a test. The
// drivers' rows write a line break as "|" and count it as one. The control itself counts UTF-16
// units, with CR LF as two. The accessibility interface counts characters, with CR LF as one and
// an emoji as one. After "ab", a break and an emoji, these give 5, 6 and 4. Functions ending in
// _data fill the table for the test of the same name.
class TestEditControl : public QObject {
    Q_OBJECT
private slots:
    void actions_data()
    {
        // A row gives a text, the selection to start from, the actions to perform and what should
        // come out. Equal anchor and position mean a caret without a selection; a position before
        // the anchor means a selection made backwards.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<qint64>("startAnchor");
        QTest::addColumn<qint64>("startPosition");
        QTest::addColumn<QStringList>("actions");
        // Expected text, anchor and position; an empty text means "what the
        // reference gives", for rows that depend on where rows wrap.
        QTest::addColumn<QString>("result");
        // With reference set, QPlainTextEdit goes through the same actions and has to give the
        // same text, selection and clipboard. It is false for rows where the expected result
        // stands on its own, such as Tab inserting nothing.
        QTest::addColumn<qint64>("anchor");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<bool>("reference");
        const QString emoji = QStringLiteral("\U0001F600");
        // Lengths matter in the rows that use these. The family is three emoji of two units each
        // and two joiners of one, 8 units in all; the flag is two regional letters of two units
        // each, 4 in all. So one step over the family from offset 1 ends at 9.
        const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
        const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
        // Streams its arguments in the order in which the columns were added, which differs from
        // the order of its own parameters: wrap comes last here but second in the table. QTest
        // matches values to columns by place and checks their types, so a new column needs a
        // change in both places.
        auto row = [](const char* name, const QString& text, qint64 anchor, qint64 position, const QStringList& actions,
                      const QString& result, qint64 endAnchor, qint64 endPosition, bool reference, bool wrap = true) {
            QTest::newRow(name) << text << wrap << anchor << position << actions << result << endAnchor << endPosition
                                << reference;
        };
        // Typing and deleting.
        row("type at the end", "abc", 3, 3, {"type:de"}, "abcde", 5, 5, true);
        row("backspace", "abc", 3, 3, {"Backspace"}, "ab", 2, 2, true);
        row("delete", "abc", 0, 0, {"Delete"}, "bc", 0, 0, true);
        row("typing replaces the selection", "hello", 1, 4, {"type:X"}, "hXo", 2, 2, true);
        // A word goes backwards without the blank before it: from 13 the deletion reaches 8, the
        // start of "three", and "one two " keeps its last blank. Forwards, in the next row, the
        // blank after the word goes with it, so "one " is removed.
        row("ctrl+backspace takes a word", "one two three", 13, 13, {"Ctrl+Backspace"}, "one two ", 8, 8, true);
        row("ctrl+delete takes a word", "one two three", 0, 0, {"Ctrl+Del"}, "two three", 0, 0, true);
        // Moving and selecting.
        row("arrows", "abc", 1, 1, {"Right", "Right", "Left"}, "abc", 2, 2, true);
        row("shift selects", "abc", 0, 0, {"Shift+Right", "Shift+Right"}, "abc", 0, 2, true);
        // An arrow without Shift drops a selection by going to its edge and not one step from the
        // caret. Here the caret is at 3 and Left goes to 1, not 2. In the next row the selection
        // runs backwards from 3 to 1, and Right goes to 3, so it is the edge that counts and not
        // the anchor's side.
        row("left drops the selection at its start", "abcd", 1, 3, {"Left"}, "abcd", 1, 1, true);
        row("right drops the selection at its end", "abcd", 3, 1, {"Right"}, "abcd", 3, 3, true);
        row("ctrl+right by words", "one two three", 0, 0, {"Ctrl+Right", "Ctrl+Right"}, "one two three", 8, 8, true);
        row("ctrl+left by words", "one two three", 13, 13, {"Ctrl+Left"}, "one two three", 8, 8, true);
        row("select all", "ab|cd", 1, 1, {"SelectAll"}, "ab|cd", 0, 5, true);
        // Wrapping is off here, so Home and End are those of the line. The second line starts at 3
        // and ends at 7; End puts the caret at 7, and Shift+Home leaves the anchor there and takes
        // the position to 3.
        row("home and end", "ab|cdef", 4, 4, {"End", "Shift+Home"}, "ab|cdef", 7, 3, true, false);
        row("ctrl+end and ctrl+home", "ab|cd", 1, 1, {"Ctrl+End", "Shift+Ctrl+Home"}, "ab|cd", 5, 0, true);
        // Line breaks.
        row("enter breaks the line", "ab", 1, 1, {"Return"}, "a|b", 2, 2, true);
        row("shift+enter breaks the line too", "ab", 1, 1, {"Shift+Return"}, "a|b", 2, 2, false);
        row("keypad enter breaks the line", "ab", 1, 1, {"Enter"}, "a|b", 2, 2, true);
        row("right steps over a line break", "a|b", 1, 1, {"Right"}, "a|b", 2, 2, true);
        row("left steps back over it", "a|b", 2, 2, {"Left"}, "a|b", 1, 1, true);
        row("backspace joins lines", "a|b", 2, 2, {"Backspace"}, "ab", 1, 1, true);
        row("delete joins lines", "a|b", 1, 1, {"Delete"}, "ab", 1, 1, true);
        // The lines start at 0, 4 and 7. Column 2 is offset 2 on the first, 6 on the second, where
        // it is also the line's end, and 9 on the third; Up then returns to 6.
        row("down and up keep the column", "abc|de|fgh", 2, 2, {"Down", "Down", "Up"}, "abc|de|fgh", 6, 6, true);
        row("up on the first line stays", "abc|de", 1, 1, {"Up"}, "abc|de", 1, 1, true);
        // Tabs never go into the text; tabs in it are characters like others.
        row("tab inserts nothing", "ab", 1, 1, {"Tab", "Shift+Tab"}, "ab", 1, 1, false);
        row("a tab is stepped over", "a\tb", 1, 1, {"Right", "Shift+Right"}, "a\tb", 2, 3, true);
        // Scripts.
        row("cyrillic words", QStringLiteral("Привет мир"), 0, 0, {"Ctrl+Right", "Shift+Ctrl+Right"},
            QStringLiteral("Привет мир"), 7, 10, true);
        row("cjk characters", QStringLiteral("日本語"), 0, 0, {"Right", "Right", "Backspace"}, QStringLiteral("日語"), 1, 1,
            true);
        row("a surrogate pair is one step", "a" + emoji + "b", 1, 1, {"Right"}, "a" + emoji + "b", 3, 3, true);
        row("backspace takes a pair whole", "a" + emoji + "b", 3, 3, {"Backspace"}, "ab", 1, 1, true);
        row("delete takes a pair whole", "a" + emoji + "b", 1, 1, {"Delete"}, "ab", 1, 1, true);
        row("a combining mark goes with its letter", QStringLiteral("e\u0301x"), 0, 0, {"Right"},
            QStringLiteral("e\u0301x"), 2, 2, true);
        // Backspace and Delete differ on a letter with a mark. Backspace removes the last code
        // point, so "e" stays with the caret at 1; Delete, in the next row, removes the whole
        // cluster. The emoji sequence further down follows the same rule.
        row("backspace takes the mark alone", QStringLiteral("e\u0301x"), 2, 2, {"Backspace"}, "ex", 1, 1, true);
        row("delete takes the letter with its mark", QStringLiteral("e\u0301x"), 0, 0, {"Delete"}, "x", 0, 0, true);
        row("an emoji sequence is one step", "a" + family + "b", 1, 1, {"Right"}, "a" + family + "b", 9, 9, true);
        row("delete takes the sequence whole", "a" + family + "b", 1, 1, {"Delete"}, "ab", 1, 1, true);
        // The first six units of the sequence are emoji, joiner, emoji, joiner: 2 + 1 + 2 + 1.
        // Backspace removes just the last emoji, and the caret ends at 1 + 6 = 7, after a joiner
        // that now joins nothing.
        row("backspace takes its last code point", "a" + family + "b", 9, 9, {"Backspace"},
            "a" + family.left(6) + "b", 7, 7, true);
        row("a flag is one step", flag + "x", 0, 0, {"Right"}, flag + "x", 4, 4, true);
        // Clipboard.
        row("copy and paste", "abc", 0, 2, {"Copy", "End", "Paste"}, "abcab", 5, 5, true);
        row("cut and paste", "abc", 0, 1, {"Cut", "End", "Paste"}, "bca", 3, 3, true);
        // LF, CR and CR LF each count as one line break. Four letters and three breaks put the
        // caret at 7; if CR LF were taken as two breaks, an empty line would appear before "w".
        row("paste breaks lines as Enter does", "", 0, 0, {"clip:x\ny\rz\r\nw", "Paste"}, "x|y|z|w", 7, 7, true);
        row("paste stops at a U+0000", "", 0, 0, {QStringLiteral("clip:ab") + QChar(0) + "cd", "Paste"}, "ab", 2, 2, false);
        // Pasting an empty clipboard must not act as a replacement by nothing, which would delete
        // the selected "b". Text and selection both stay.
        row("paste of nothing does nothing", "abc", 1, 2, {"clip:", "Paste"}, "abc", 1, 2, false);
        // What leaves the control has LF line breaks; the rows compare the
        // clipboard with the reference's.
        row("copy of two lines", "ab|cd", 1, 4, {"Copy"}, "ab|cd", 1, 4, true);
        row("cut of two lines", "ab|cd|", 1, 6, {"Cut"}, "a", 1, 1, true);
        row("select all and copy", "ab||cd", 0, 0, {"SelectAll", "Copy"}, "ab||cd", 0, 6, true);
        row("copy and paste two lines", "ab|cd", 0, 5, {"Copy", "Ctrl+End", "Paste"}, "ab|cdab|cd", 10, 10, true);
        // The copied "ab" is deleted from the text and other text typed in its place before the
        // paste. The clipboard has to hold its own content by then, not a range in a text that has
        // since changed: "xy", then "ab", then the "c" that was left.
        row("a copy survives later edits", "abc", 0, 2, {"Copy", "Delete", "type:xy", "Paste"}, "xyabc", 4, 4, true);
        row("a copy of one-byte and wide text", QStringLiteral("\u00E9|\u0436"), 0, 3, {"Copy", "Ctrl+End", "Paste"},
            QStringLiteral("\u00E9|\u0436\u00E9|\u0436"), 6, 6, true);
        // Undo and redo.
        row("undo a typed run", "x", 1, 1, {"type:abc", "Undo"}, "x", 1, 1, true);
        row("redo it", "x", 1, 1, {"type:abc", "Undo", "Redo"}, "xabc", 4, 4, true);
        // Undo removes the pasted "pq" and leaves the typed "a", so a paste doesn't join the
        // typing before it. By contrast, the next row undoes two Backspaces in a row as one step.
        row("a paste is a step of its own", "x", 1, 1, {"type:a", "clip:pq", "Paste", "Undo"}, "xa", 2, 2, true);
        row("undo deletions", "abc", 3, 3, {"Backspace", "Backspace", "Undo"}, "abc", 3, 3, true);
        row("undo a line break", "ab", 1, 1, {"Return", "Undo"}, "ab", 1, 1, true);
        // A line break ends a run of typing. The first Undo takes "def" and leaves the caret after
        // the break, at 5; the row after this one undoes once more and gets the break, back to 4.
        row("undo takes the last typed line", "x", 1, 1, {"type:abc", "Return", "type:def", "Undo"}, "xabc|", 5, 5,
            true);
        row("then the line break", "x", 1, 1, {"type:abc", "Return", "type:def", "Undo", "Undo"}, "xabc", 4, 4, true);
        // The mouse.
        row("click places the caret", "hello world", 0, 0, {"click@6"}, "hello world", 6, 6, true);
        row("shift+click extends", "hello world", 0, 0, {"click@2", "shiftclick@8"}, "hello world", 2, 8, true);
        row("double click selects a word", "hello world", 0, 0, {"dblclick@7"}, "hello world", 6, 11, true);
        // The selection takes in the line break: "ab cd" is five characters and the break makes
        // six, so the caret ends at the start of the next line.
        row("triple click selects the line", "ab cd|ef", 0, 0, {"tripleclick@1"}, "ab cd|ef", 0, 6, false);
        row("drag selects", "hello world", 0, 0, {"drag@1-4"}, "hello world", 1, 4, true);
        // Rows that wrap: where they break is QTextLayout's, as in the reference.
        row("end of a wrapped row", LongWrapped, 0, 0, {"End"}, {}, 0, 0, true);
        // For rows with an empty result, the last two numbers aren't compared with anything.
        // actions() overwrites text, anchor and position with what the reference gave, so these
        // rows hold whatever the font's widths are.
        row("home of a wrapped row", LongWrapped, 60, 60, {"Home"}, {}, 0, 0, true);
        row("down through wrapped rows", LongWrapped, 5, 5, {"Down", "Down"}, {}, 0, 0, true);
        row("click on a wrapped row", LongWrapped, 0, 0, {"click@70"}, LongWrapped, 70, 70, true);
        // Without wrapping, End goes to the end of the line at 110, before the break, and not to
        // the end of a visible part. The second line "|x" is there to show that it doesn't run on
        // to the text's end.
        row("unwrapped end is the line's", LongWrapped + "|x", 0, 0, {"End"}, LongWrapped + "|x", 110, 110, true, false);
    }

    void actions()
    {
        QFETCH(QString, text);
        QFETCH(bool, wrap);
        QFETCH(qint64, startAnchor);
        QFETCH(qint64, startPosition);
        QFETCH(QStringList, actions);
        QFETCH(QString, result);
        QFETCH(qint64, anchor);
        QFETCH(qint64, position);
        QFETCH(bool, reference);

        // Both controls use the one application clipboard. It is cleared before each of them runs
        // and the reference's content is saved in between, so what one copied can't be pasted, or
        // counted as copied, by the other.
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        ReferenceDriver theirs;
        QString theirClipboard;
        if (reference || result.isEmpty()) {
            theirs.show(wrap);
            theirs.setText(text);
            theirs.select(startAnchor, startPosition);
            perform(theirs, actions);
            theirClipboard = clipboard->text();
            clipboard->clear();
        }
        // The expected values are replaced before our control is checked, so the comparisons below
        // are the same for both kinds of row.
        if (result.isEmpty()) {
            result = theirs.text();
            anchor = theirs.anchor();
            position = theirs.position();
        }

        OurDriver ours;
        ours.show(wrap);
        ours.setText(text);
        ours.select(startAnchor, startPosition);
        perform(ours, actions);
        QCOMPARE(ours.text(), result);
        QCOMPARE(ours.anchor(), anchor);
        QCOMPARE(ours.position(), position);

        // The reference is also held to the expected values in the row. If a row's numbers were
        // wrong, or QPlainTextEdit behaved differently, the failure shows here and isn't put down
        // to our control. The clipboard now holds what our control left there.
        if (reference) {
            QCOMPARE(theirs.text(), result);
            QCOMPARE(theirs.anchor(), anchor);
            QCOMPARE(theirs.position(), position);
            QCOMPARE(clipboard->text(), theirClipboard);
        }
    }

    // Arrows move in visual order through text that mixes directions, as
    // QPlainTextEdit does when told to move visually.
    void visualOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Hebrew in Latin") << QStringLiteral("abc \u05D0\u05D1\u05D2 def");
        QTest::newRow("Arabic in Latin") << QStringLiteral("one \u0645\u0631\u062D\u0628\u0627 two");
        QTest::newRow("Hebrew line") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
        QTest::newRow("Latin in Arabic") << QStringLiteral("\u0645\u0631\u062D\u0628\u0627 abc \u0645\u0631");
    }
    void visualOrder()
    {
        QFETCH(QString, text);
        ReferenceDriver theirs;
        // The reference moves in logical order unless told otherwise. Without this line the two
        // would part at the first character that runs the other way.
        theirs.edit.document()->setDefaultCursorMoveStyle(Qt::VisualMoveStyle);
        theirs.show(true);
        theirs.setText(text);
        OurDriver ours;
        ours.show(true);
        ours.setText(text);
        // Right starts from offset 0 and Left from the text's end. In a line that runs from right
        // to left, offset 0 is at the right edge, so there the first presses check that a caret at
        // the edge stays in place.
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left}) {
            for (Driver* driver : {static_cast<Driver*>(&theirs), static_cast<Driver*>(&ours)})
                driver->select(key == Qt::Key_Right ? 0 : text.size(), key == Qt::Key_Right ? 0 : text.size());
            // The positions are compared after each press, not just at the end, as a wrong order
            // could still finish in the right place. There is one press more than the text has
            // units, so what happens at the far edge is compared too.
            for (int press = 0; press < text.size() + 1; ++press) {
                QTest::keyClick(ours.widget(), key);
                QTest::keyClick(theirs.widget(), key);
                QCOMPARE(ours.position(), theirs.position());
            }
        }
    }

    // A line of tens of thousands of units, with spaces and without, wraps at
    // the control's edge and edits like any other.
    void longLine_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("no break opportunity") << QStringLiteral("abcdefghij");
        QTest::newRow("words") << QStringLiteral("word word ");
        QTest::newRow("surrogate pairs") << QStringLiteral("\U0001F600x");
    }
    void longLine()
    {
        QFETCH(QString, unit);
        // The unit is 10 units long in two rows and 3 in the last, so the line is 30,000 or 9,000
        // units. Both lengths are well past the 4096 and 8200 tried below.
        const QString text = unit.repeated(3000);
        auto control = shown(text);
        const int right = control->viewport()->width();

        // Down walks the rows in order, each row narrower than the control.
        qint64 previous = 0;
        for (int row = 0; row < 40; ++row) {
            QTest::keyClick(control.get(), Qt::Key_Down);
            // Each Down has to go forward, by fewer than 100 units. A caret that stuck at a place
            // where the layout is split would fail the first check, and a row that ran on past the
            // control's edge would fail the second.
            QVERIFY(control->Position() > previous);
            QVERIFY(control->Position() - previous < 100);
            previous = control->Position();
        }
        for (qint64 offset : {qint64(0), qint64(4095), qint64(4096), qint64(8200), qint64(text.size() - 1)}) {
            const QRect character = control->CharacterRect(offset);
            QVERIFY2(character.right() <= right, qPrintable(QStringLiteral("offset %1 beyond the edge").arg(offset)));
        }

        // Edits at the end, in the middle and where the line is laid out in
        // parts; from the back, so that the places stay between characters.
        QString model = text;
        // Declared outside the loop because the check after Undo needs the place of the last edit.
        qint64 at = 0;
        for (qint64 units : {qint64(3000), qint64(1500), 4096 / unit.size()}) {
            // Multiplying by the unit's length puts the place between two units and so not inside
            // a surrogate pair. The last entry lands just before 4096: 409 * 10 = 4090, or 1365 *
            // 3 = 4095 for the pairs.
            at = units * unit.size();
            control->SetSelection(at, at);
            QTest::keyClicks(control.get(), "XY");
            // The model goes through the same steps as the control: "XY" goes in, then Backspace
            // takes the "Y" at at + 1. One unit more remains at each place.
            model.insert(at, "XY");
            QTest::keyClick(control.get(), Qt::Key_Backspace);
            model.remove(at + 1, 1);
            QCOMPARE(control->Position(), at + 1);
        }
        QCOMPARE(control->Buffer().Text(), model);
        QTest::keyClick(control.get(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(control->Position(), qint64(model.size()));
        QTest::keyClick(control.get(), Qt::Key_Home);
        // Home goes to the start of the last row and not of the line, so the caret ends up before
        // the text's end but within 100 units of it.
        QVERIFY(control->Position() > model.size() - 100 && control->Position() < model.size());
        // Undo takes back the last Backspace.
        QTest::keyClick(control.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(control->Buffer().Text(), model.insert(at + 1, "Y"));
    }

    // A wrapped line longer than a segment breaks into the same rows as one
    // layout of the whole line in QPlainTextEdit: no row ends early where
    // the line is laid out in parts.
    void longLineRowsLikeQPlainTextEdit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("words of one length") << QStringLiteral("word ").repeated(3000);
        QTest::newRow("words of many lengths") << QStringLiteral("a bb ccc dddd eeeee ffffff ggggggg ").repeated(500);
        QTest::newRow("no break opportunity") << QStringLiteral("abcdefghij").repeated(1500);
    }
    void longLineRowsLikeQPlainTextEdit()
    {
        QFETCH(QString, text);
        ReferenceDriver theirs;
        theirs.show(true);
        theirs.setText(text);
        const QTextBlock block = theirs.edit.document()->firstBlock();
        // QPlainTextEdit lays out a block when it is needed. Asking for the block's rectangle
        // forces this, for otherwise the layout could still have no lines when they are counted
        // below.
        theirs.edit.document()->documentLayout()->blockBoundingRect(block);
        QList<qint64> theirRows;
        for (int row = 0; row < block.layout()->lineCount(); ++row)
            theirRows.append(block.layout()->lineAt(row).textStart());

        OurDriver ours;
        ours.show(true);
        ours.setText(text);
        QList<qint64> ourRows;
        // Walks the rows from the start, taking each row's end as the next row's beginning. The
        // loop ends at the text's end, or at once if a row doesn't get past its own offset, so a
        // fault in RowRange gives a failed comparison and not an endless loop.
        for (Offset offset = 0;;) {
            const TextRange row = ours.control.RowRange(offset);
            ourRows.append(row.start);
            if (row.end >= text.size() || row.end <= offset)
                break;
            offset = row.end;
        }
        // The texts have no line breaks, so offsets mean the same in both controls. The counts are
        // compared first because a differing number of rows is easier to read in a failure than
        // two long lists.
        QCOMPARE(ourRows.size(), theirRows.size());
        QCOMPARE(ourRows, theirRows);
    }

    // A cluster where a long line is laid out in parts stays whole for
    // every key, wrapped and not.
    void clusterAtLongLineCut_data()
    {
        QTest::addColumn<QString>("cluster");
        QTest::addColumn<bool>("wrap");
        const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("flag") << flag << true;
        QTest::newRow("flag unwrapped") << flag << false;
        QTest::newRow("joined emoji") << family << true;
        QTest::newRow("letter and marks") << QStringLiteral("e\u0301\u0323") << true;
    }
    void clusterAtLongLineCut()
    {
        QFETCH(QString, cluster);
        QFETCH(bool, wrap);
        // Puts the middle of the cluster at 4096. A flag of 4 units covers 4094 to 4098 and the
        // joined emoji, 8 units, cover 4092 to 4100, so a cut at exactly 4096 would fall inside
        // either. A letter with two marks covers 4095 to 4098.
        const qint64 before = 4096 - cluster.size() / 2;
        const QString text = QString(before, u'x') + cluster + QString(5000, u'y');
        auto control = shown(text, wrap);
        const qint64 after = before + cluster.size();
        // Starts three units before the cluster and presses Right six times: three presses to
        // reach it, one over it and two beyond. The position may be on either edge but not between
        // them.
        control->SetSelection(before - 3, before - 3);
        for (int press = 0; press < 6; ++press) {
            QTest::keyClick(control.get(), Qt::Key_Right);
            QVERIFY2(control->Position() <= before || control->Position() >= after,
                     qPrintable(QStringLiteral("stopped at %1").arg(control->Position())));
        }
        control->SetSelection(after, after);
        QTest::keyClick(control.get(), Qt::Key_Left);
        QCOMPARE(control->Position(), before);
        QTest::keyClick(control.get(), Qt::Key_Delete);
        QCOMPARE(control->Buffer().Text(), QString(before, u'x') + QString(5000, u'y'));
        QTest::keyClick(control.get(), Qt::Key_Z, Qt::ControlModifier);
        // Typing a mark where the parts meet joins it to the letter before.
        control->SetSelection(before, before);
        // There is no key for a combining mark, so the event carries it as text with an unknown
        // key. The mark goes in after the last "x", before the cluster. Left then has to pass the
        // "x" and its mark together: for the flag, from 4095 to 4093.
        QKeyEvent mark(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u0301"));
        QApplication::sendEvent(control.get(), &mark);
        QTest::keyClick(control.get(), Qt::Key_Left);
        QCOMPARE(control->Position(), before - 1);
    }

    // Unwrapped, a long line scrolls across: the caret at its end is in view.
    void longLineUnwrapped_data()
    {
        QTest::addColumn<qint64>("units");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("long") << qint64(30000) << 13;
        // Wider than an int counts pixels.
        QTest::newRow("wider than 2^31 pixels") << qint64(4000000) << 1000;
    }
    void longLineUnwrapped()
    {
        QFETCH(qint64, units);
        QFETCH(int, pixelSize);
        const QString text = QString(units, u'x');
        auto control = shown(text, false);
        QFont font = testFont();
        font.setPixelSize(pixelSize);
        // The font changes after the text is in the control, so widths worked out for the first
        // font must not be used for the new one.
        control->setFont(font);
        // The caret's row may be taller than the view: only across counts.
        const auto caretInView = [&control] {
            const int x = control->CaretRect().x();
            return x >= 0 && x < control->viewport()->width();
        };
        QTest::keyClick(control.get(), Qt::Key_End);
        QCOMPARE(control->Position(), qint64(text.size()));
        // The caret at the line's end corresponds to the far end of the scroll bar's range. This
        // holds for the widest line too, where the bar's values are ints while the width in pixels
        // is more than an int can hold.
        QCOMPARE(control->horizontalScrollBar()->value(), control->horizontalScrollBar()->maximum());
        QVERIFY(control->horizontalScrollBar()->value() > 0);
        QVERIFY(caretInView());
        QTest::keyClick(control.get(), Qt::Key_Left);
        QVERIFY(caretInView());
        // Scrolling by the bar leaves the caret where it is, so at half the range it has to be out
        // of view. That shows that the check can fail, and that Home below is what brings the view
        // back.
        control->horizontalScrollBar()->setValue(control->horizontalScrollBar()->maximum() / 2);
        QVERIFY(!caretInView());
        QTest::keyClick(control.get(), Qt::Key_Home);
        QCOMPARE(control->horizontalScrollBar()->value(), 0);
        QVERIFY(caretInView());
    }

    // No edit makes the text longer than the control holds; edits that
    // keep it within still work.
    void capacity()
    {
        auto control = shown(QStringLiteral("abcdefgh"));
        // Eight of ten units are used, so of "xyz" the first two go in and the "z" is refused. At
        // ten, both Return and the paste have no room left.
        control->SetCapacity(10);
        control->SetSelection(8, 8);
        QTest::keyClicks(control.get(), "xyz");
        QCOMPARE(control->Buffer().Text(), QStringLiteral("abcdefghxy"));
        QTest::keyClick(control.get(), Qt::Key_Return);
        QGuiApplication::clipboard()->setText(QStringLiteral("12"));
        QTest::keyClick(control.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(control->Buffer().Text(), QStringLiteral("abcdefghxy"));
        // What counts is the length after the edit. Three units go and two come in, 10 - 3 + 2 =
        // 9, so the paste that was refused before works now. One more letter then fills the text
        // up to ten.
        control->SetSelection(0, 3);
        QTest::keyClick(control.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(control->Buffer().Text(), QStringLiteral("12defghxy"));
        QTest::keyClicks(control.get(), "Q");
        QCOMPARE(control->Buffer().Text(), QStringLiteral("12Qdefghxy"));
    }

    void inputMethod()
    {
        auto control = shown(QStringLiteral("ab\r\ncd"));
        // The line break takes two units, so offset 5 lies between "c" and "d", one unit into the
        // second line.
        control->SetSelection(5, 5);

        // A pre-edit text is shown but not part of the text.
        const QImage before = control->viewport()->grab().toImage();
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        // Two characters are being composed. The format underlines both, and the cursor attribute
        // places a visible caret after the first of them.
        QInputMethodEvent compose(QStringLiteral("\u3042\u3044"),
                                  {{QInputMethodEvent::TextFormat, 0, 2, underline}, {QInputMethodEvent::Cursor, 1, 1, {}}});
        QApplication::sendEvent(control.get(), &compose);
        QCOMPARE(control->Buffer().Text(), QStringLiteral("ab\r\ncd"));
        QVERIFY(control->viewport()->grab().toImage() != before);
        // An input method is given the caret's line alone, without the text being composed, and a
        // position counted from that line's start: "cd" and 1, not the whole text and 5.
        QCOMPARE(control->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("cd"));
        QCOMPARE(control->inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);

        // The candidate window goes where the caret is.
        const QRect caret = control->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY(control->rect().contains(caret));
        // CaretRect() is the caret's place in the text itself. The rectangle for the input method
        // has to be further right, by the one composed character before its caret, or the
        // candidate window would cover the text being composed.
        QVERIFY(caret.x() > control->CaretRect().x());

        // Commit puts it in the text, as one undo step.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("\u3042\u3044"));
        QApplication::sendEvent(control.get(), &commit);
        QCOMPARE(control->Buffer().Text(), QStringLiteral("ab\r\nc\u3042\u3044d"));
        // The caret ends after what was committed: 5 + 2 = 7. One Ctrl+Z then removes both
        // characters, which shows that the commit was a single step.
        QCOMPARE(control->Position(), 7);
        QCOMPARE(control->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("c\u3042\u3044d"));
        QTest::keyClick(control.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(control->Buffer().Text(), QStringLiteral("ab\r\ncd"));

        // A commit may replace text around the caret, and set the selection.
        control->SetSelection(6, 6);
        QInputMethodEvent replace;
        // The replaced range is counted from the caret: starting at -1 and one long, it is the "d"
        // from 5 to 6. The new "D" takes its place.
        replace.setCommitString(QStringLiteral("D"), -1, 1);
        QApplication::sendEvent(control.get(), &replace);
        QCOMPARE(control->Buffer().Text(), QStringLiteral("ab\r\ncD"));
        // The attribute counts from the start of the caret's line, so 0 and 2 select "cD", at 4 to
        // 6 in the text. Counted from the text's start it would have selected "ab". The anchor is
        // reported in the same way, as 0.
        QInputMethodEvent select(QString(), {{QInputMethodEvent::Selection, 0, 2, {}}});
        QApplication::sendEvent(control.get(), &select);
        QCOMPARE(control->SelectedText(), QStringLiteral("cD"));
        QCOMPARE(control->inputMethodQuery(Qt::ImCurrentSelection).toString(), QStringLiteral("cD"));
        QCOMPARE(control->inputMethodQuery(Qt::ImAnchorPosition).toInt(), 0);
        QVERIFY(control->inputMethodQuery(Qt::ImHints).toInt() & Qt::ImhMultiLine);
        QVERIFY(control->inputMethodQuery(Qt::ImEnabled).toBool());
        QVERIFY(control->testAttribute(Qt::WA_InputMethodEnabled));
    }

    // A screen reader reads the text with LF line breaks, a CR LF counting
    // as one character in every offset.
    // Each commit of an input method is an undo step of its own, as in
    // QPlainTextEdit, apart from the typing before it.
    void inputMethodCommitsAreUndoSteps()
    {
        OurDriver ours;
        ReferenceDriver theirs;
        for (Driver* driver : {static_cast<Driver*>(&ours), static_cast<Driver*>(&theirs)}) {
            driver->show(true);
            driver->setText({});
            QTest::keyClicks(driver->widget(), "abc ");
            for (const QString& commit : {QStringLiteral("\u4F60\u597D"), QStringLiteral("\u4E2D\u56FD")}) {
                // Each commit comes after an event that shows the same text as being composed, as
                // input methods do. The composition must leave no trace in the undo history, or
                // there would be more than three steps.
                QInputMethodEvent compose(commit, {});
                QApplication::sendEvent(driver->widget(), &compose);
                QInputMethodEvent event;
                event.setCommitString(commit);
                QApplication::sendEvent(driver->widget(), &event);
            }
        }
        QCOMPARE(ours.text(), theirs.text());
        // Three undos take back the second commit, the first commit and the typed "abc ", in that
        // order. Comparing after each one checks where the steps are divided, not just that the
        // text ends up empty.
        for (int undo = 0; undo < 3; ++undo) {
            for (Driver* driver : {static_cast<Driver*>(&ours), static_cast<Driver*>(&theirs)})
                QTest::keyClick(driver->widget(), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(ours.text(), theirs.text());
        }
        QCOMPARE(ours.text(), QString());

        // Typing after a commit is a step of its own too.
        for (int redo = 0; redo < 3; ++redo)
            QTest::keyClick(ours.widget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        // The three redos bring both commits back. Undo has to take "de" alone; if it had joined
        // the second commit, the last two characters would be gone with it.
        QTest::keyClicks(ours.widget(), "de");
        QTest::keyClick(ours.widget(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ours.text(), QStringLiteral("abc \u4F60\u597D\u4E2D\u56FD"));
    }

    void accessibleText()
    {
        const QString text = QStringLiteral("one two\r\nthree \U0001F600 four\r\n") + LongWrapped;
        // This is the text as a screen reader sees it, used below for the expected values. The
        // control's own text keeps CR LF, so the two have different offsets from the second line
        // on.
        const QString read = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        auto control = shown(text);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control.get());
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().editable && accessible->state().multiLine);
        QAccessibleTextInterface* textInterface = accessible->textInterface();
        QVERIFY(textInterface);
        // Places count characters, as the accessibility bus does: the emoji
        // is one.
        QCOMPARE(textInterface->characterCount(), read.toUcs4().size());
        // An end of -1 stands for the end of the text.
        QCOMPARE(textInterface->text(0, -1), read);
        QCOMPARE(textInterface->text(4, 10), QStringLiteral("two\nth"));
        // The second line starts at 8 and the emoji is character 14. Counted as one, with a blank,
        // "four" and the line break after it, it makes seven characters, up to 21.
        QCOMPARE(textInterface->text(14, 21), QStringLiteral("\U0001F600 four\n"));
        QCOMPARE(accessible->text(QAccessible::Value), read);

        int start = 0;
        int end = 0;
        // A line is a row as shown: a wrapped line gives one row.
        const qint64 third = QStringView(read).first(read.indexOf(LongWrapped)).toUcs4().size();
        // The third line starts at character 21, and the offset asked for is two further on. What
        // comes back has to be the start of the long line and shorter than the whole, since the
        // line wraps.
        const QString row = textInterface->textAtOffset(int(third + 2), QAccessible::LineBoundary, &start, &end);
        QCOMPARE(start, third);
        QVERIFY(!row.isEmpty() && row.size() < LongWrapped.size());
        QVERIFY(LongWrapped.startsWith(row));

        // Set in the control's units and read in characters. The CR LF before the selection counts
        // as two in one and as one in the other, so 9 and 12 become 8 and 11. The calls after this
        // go the opposite way, from 4 and 10 to seven units that include the CR LF.
        control->SetSelection(9, 12);
        QCOMPARE(textInterface->cursorPosition(), 11);
        QCOMPARE(textInterface->selectionCount(), 1);
        textInterface->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(8, 11));
        textInterface->setSelection(0, 4, 10);
        QCOMPARE(control->SelectedText(), QStringLiteral("two\r\nth"));
        textInterface->setCursorPosition(8);
        QCOMPARE(control->Position(), 9);
        QCOMPARE(textInterface->selectionCount(), 0);

        // A point names the character under it, in either half of it.
        for (int offset : {5, 9}) {
            // Points one pixel inside the character's left and right edges are tried. The nearest
            // caret place would be the next offset for the right one, as in a mouse click, but
            // here both must give the same character. Offset 5 is on the first line and 9 is after
            // a line break.
            const QRect character = textInterface->characterRect(offset);
            const int y = character.top() + character.height() / 2;
            QCOMPARE(textInterface->offsetAtPoint(QPoint(character.left() + 1, y)), offset);
            QCOMPARE(textInterface->offsetAtPoint(QPoint(character.right() - 1, y)), offset);
        }

        // Edits through the interface leave the caret on its text.
        textInterface->setCursorPosition(10);
        QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
        QVERIFY(editable);
        // All three edits come before the caret, which has to stay after "th". In characters it
        // goes from 10 to 8 when "two" becomes "2", to 9 with the ">", and to 6 when "one" is
        // removed. In the control's units this is 7, because of the CR LF.
        editable->replaceText(4, 7, QStringLiteral("2"));
        editable->insertText(0, QStringLiteral(">"));
        editable->deleteText(1, 4);
        QVERIFY(control->Buffer().Text().startsWith(QStringLiteral("> 2\r\nthree")));
        QCOMPARE(control->Position(), qint64(7));
        QCOMPARE(textInterface->cursorPosition(), 6);
        // An insertion exactly at the caret pushes it along, so it ends after the new character,
        // at 8. The "|" here is the character itself and not a line break.
        editable->insertText(6, QStringLiteral("|"));
        QVERIFY(control->Buffer().Text().startsWith(QStringLiteral("> 2\r\nth|ree")));
        QCOMPARE(control->Position(), qint64(8));
        // Each edit through the interface is an undo step of its own. Two undos take back the "|"
        // and the removal of "one", while the ">" and the "2" stay.
        QTest::keyClick(control.get(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(control.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(control->Buffer().Text().startsWith(QStringLiteral(">one 2\r\n")));
    }

    // What a screen reader gets around an offset: from one unit's start to
    // the next one's, a line break going with the unit before it, and
    // before and after that the neighbouring units.
    void accessibleBoundaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("boundary");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        const QString words = QStringLiteral("alpha beta gamma|дельта");
        const int word = QAccessible::WordBoundary;
        const int line = QAccessible::LineBoundary;
        const int sentence = QAccessible::SentenceBoundary;
        const int character = QAccessible::CharBoundary;
        const int paragraph = QAccessible::ParagraphBoundary;
        // A blank belongs to the word before it, so asking at the blank, offset 5, gives "alpha "
        // from 0 to 6. The words of a line thus follow one another without a gap.
        QTest::newRow("word at a blank") << words << word << "at" << 5 << "alpha " << 0 << 6;
        QTest::newRow("word at a word") << words << word << "at" << 7 << "beta " << 6 << 11;
        QTest::newRow("word after a word") << words << word << "after" << 0 << "beta " << 6 << 11;
        QTest::newRow("word before a word") << words << word << "before" << 8 << "alpha " << 0 << 6;
        QTest::newRow("last word takes the break") << words << word << "at" << 13 << "gamma\n" << 11 << 17;
        QTest::newRow("word after the line's last") << words << word << "after" << 12 << "дельта" << 17 << 23;
        QTest::newRow("line after is the next") << "one|two|three" << line << "after" << 1 << "two\n" << 4 << 8;
        // Offset 3 is the line break itself and counts as part of "one", so the line after it is
        // still "two" and not "three".
        QTest::newRow("line after from its end") << "one|two|three" << line << "after" << 3 << "two\n" << 4 << 8;
        QTest::newRow("line before") << "one|two|three" << line << "before" << 9 << "two\n" << 4 << 8;
        QTest::newRow("last line") << "one|two" << line << "at" << 5 << "two" << 4 << 7;
        // Where there is no such unit, the text is empty and both offsets are -1. A start and an
        // end of 0 would instead look like an empty unit at the beginning of the text.
        QTest::newRow("nothing after the last line") << "one|two" << line << "after" << 5 << "" << -1 << -1;
        QTest::newRow("sentence at a line end") << "One. Two.|Three." << sentence << "at" << 9 << "Two.\n" << 5 << 10;
        QTest::newRow("sentence after") << "One. Two.|Three." << sentence << "after" << 6 << "Three." << 10 << 16;
        QTest::newRow("line break as a character") << "ab|cd" << character << "at" << 2 << "\n" << 2 << 3;
        QTest::newRow("character after a line break") << "ab|cd" << character << "after" << 2 << "c" << 3 << 4;
        // The character under the caret at a line's end is that character
        // alone, a surrogate pair whole; the line break is the next one.
        const QString ending = QStringLiteral("ab\U0001F600c|d\U0001F600|e");
        // Counted in characters the text is a 0, b 1, emoji 2, c 3, break 4, d 5, emoji 6, break 7
        // and e 8. In the rows below, an emoji counted as two would move each offset after it by
        // one.
        QTest::newRow("line's last character") << ending << character << "at" << 3 << "c" << 3 << 4;
        QTest::newRow("line's last character, before the break") << ending << character << "before" << 4 << "c" << 3 << 4;
        QTest::newRow("line's last character, after the one before") << ending << character << "after" << 2 << "c" << 3 << 4;
        QTest::newRow("the break after a line's last character") << ending << character << "after" << 3 << "\n" << 4 << 5;
        QTest::newRow("line's last emoji") << ending << character << "at" << 6 << "\U0001F600" << 6 << 7;
        QTest::newRow("line's last emoji, before the break") << ending << character << "before" << 7 << "\U0001F600" << 6 << 7;
        QTest::newRow("last line's last character") << ending << character << "at" << 8 << "e" << 8 << 9;
        QTest::newRow("paragraph") << "ab|cd|ef" << paragraph << "at" << 4 << "cd\n" << 3 << 6;
        QTest::newRow("paragraph after") << "ab|cd|ef" << paragraph << "after" << 4 << "ef" << 6 << 8;
        // An emoji is one character, and a line holding one is read whole.
        const QString smile = QStringLiteral("Smile \U0001F600 for me|next");
        // The emoji is character 6, "for" starts at 8 and the line break is 14, so the first line
        // runs from 0 to 15 with its break. If the end were worked out in UTF-16 units, it would
        // be one too far.
        QTest::newRow("emoji line") << smile << line << "at" << 3 << "Smile \U0001F600 for me\n" << 0 << 15;
        QTest::newRow("line after an emoji line") << smile << line << "after" << 3 << "next" << 15 << 19;
        QTest::newRow("emoji as a character") << smile << character << "at" << 6 << "\U0001F600" << 6 << 7;
        QTest::newRow("character after an emoji") << smile << character << "after" << 6 << " " << 7 << 8;
        QTest::newRow("word after an emoji") << smile << word << "at" << 8 << "for " << 8 << 12;
    }
    void accessibleBoundaries()
    {
        QFETCH(QString, text);
        QFETCH(int, boundary);
        QFETCH(QString, where);
        QFETCH(int, offset);
        QFETCH(QString, expected);
        QFETCH(int, start);
        QFETCH(int, end);
        // The control is wider than usual so that these short lines don't wrap. A line boundary
        // goes by rows as shown, and a wrapped row would give just part of a line.
        auto control = shown(withBreaks(text), true, QSize(600, 200));
        QAccessibleTextInterface* textInterface = QAccessible::queryAccessibleInterface(control.get())->textInterface();
        const auto type = QAccessible::TextBoundaryType(boundary);
        int gotStart = 0;
        int gotEnd = 0;
        // "at" and "after" are matched by name, and any other word reads the unit before the
        // offset. A misspelt name in the table would therefore be tested as "before".
        const QString got = where == QLatin1String("at") ? textInterface->textAtOffset(offset, type, &gotStart, &gotEnd)
            : where == QLatin1String("after")          ? textInterface->textAfterOffset(offset, type, &gotStart, &gotEnd)
                                                       : textInterface->textBeforeOffset(offset, type, &gotStart, &gotEnd);
        QCOMPARE(got, expected);
        QCOMPARE(gotStart, start);
        QCOMPARE(gotEnd, end);
    }

    // A screen reader hears every edit and follows the caret; it hears of
    // the selection when there is one to hear of.
    void accessibleEvents()
    {
        auto control = shown(QStringLiteral("ab\r\nc"));
        control->SetSelection(5, 5);
        QVERIFY(QAccessible::queryAccessibleInterface(control.get()));
        AccessibilityEvents heard;
        QTest::keyClicks(control.get(), "xy");
        QVERIFY(heard.contains(QAccessible::TextInserted, "x"));
        QVERIFY(heard.contains(QAccessible::TextInserted, "y"));
        // In the control's units the caret is at 7 after the two letters, but the event has 6,
        // with CR LF counted as one. Typing without a selection must not report a selection change
        // either, as the next check shows.
        QVERIFY(heard.contains(QAccessible::TextCaretMoved, "6"));
        QVERIFY(!heard.contains(QAccessible::TextSelectionChanged, {}));
        QTest::keyClick(control.get(), Qt::Key_Backspace);
        QVERIFY(heard.contains(QAccessible::TextRemoved, "y"));
        QTest::keyClick(control.get(), Qt::Key_Home, Qt::ShiftModifier);
        QVERIFY(heard.contains(QAccessible::TextSelectionChanged, {}));
        heard.events.clear();
        // The first Undo brings back the "y" that Backspace removed, the second takes away the
        // typed run "xy". Each must be told once and as a whole: a count above 1 would make a
        // reader say it twice.
        QTest::keyClick(control.get(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(control.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(heard.events.count({QAccessible::TextInserted, "y"}), 1);
        QCOMPARE(heard.events.count({QAccessible::TextRemoved, "xy"}), 1);
        control->SelectAll();
        heard.events.clear();
        QTest::keyClick(control.get(), Qt::Key_Delete);
        // The removed text is reported with LF, as a reader gets it elsewhere, though the buffer
        // held CR LF. The selection is reported too, since the deletion ended it.
        QVERIFY(heard.contains(QAccessible::TextRemoved, "ab\nc"));
        QVERIFY(heard.contains(QAccessible::TextSelectionChanged, {}));

        // End that only collapses a selection ending at the caret moves no
        // caret: the selection changes, and a reader hears only that.
        control->SetBuffer(TextBuffer(QStringLiteral("one \U0001F600 two")));
        // The emoji takes two units, so 10 is the end of the text and the caret is already where
        // End would put it.
        control->SetSelection(0, 10);
        heard.events.clear();
        QTest::keyClick(control.get(), Qt::Key_End);
        QCOMPARE(control->Position(), 10);
        QVERIFY(!heard.any(QAccessible::TextCaretMoved));
        QVERIFY(heard.contains(QAccessible::TextSelectionChanged, {}));
        // Places after the emoji count it as one character.
        QTest::keyClick(control.get(), Qt::Key_Left);
        // Left goes to 9 in the control's units. The emoji before it counts as one character, so a
        // reader is told 8.
        QVERIFY(heard.contains(QAccessible::TextCaretMoved, "8"));
        QTest::keyClicks(control.get(), "!");
        QVERIFY(heard.contains(QAccessible::TextInserted, "!"));
        QCOMPARE(heard.events.count({QAccessible::TextInserted, "!"}), 1);
    }

    // The value, and any range a screen reader asks for, is a bounded part
    // of a large text.
    void accessibleTextIsBounded()
    {
        // The text has 1,048,576 units and what is handed out stops at 65,536. The character count
        // still has to be the whole, or a reader couldn't ask for later parts. The last range
        // begins at 100, which shows that the limit counts from the range's start and not from the
        // text's.
        auto control = shown(QString(1 << 20, u'x'));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control.get());
        QCOMPARE(accessible->text(QAccessible::Value).size(), 1 << 16);
        QCOMPARE(accessible->textInterface()->characterCount(), 1 << 20);
        QCOMPARE(accessible->textInterface()->text(0, -1).size(), 1 << 16);
        QCOMPARE(accessible->textInterface()->text(100, 1 << 20).size(), 1 << 16);
    }

    // Qt's bridge cuts a range by reading it with text(), deleting it and
    // putting what it read on the clipboard, in one request: what goes is
    // what the reader was handed, whole characters, even of a range longer
    // than that. A delete of its own, later, takes the whole range.
    void accessibleCutTakesWhatItReads_data()
    {
        // The last column tells whether the range fits within what text() hands out at once. When
        // it does, exactly the range asked for is removed; when it doesn't, a first part of it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("whole");
        // Five units a line and three characters: a bound of 65,536 units
        // from a line's start ends inside the emoji, from its line break
        // inside the CR LF.
        const QString lines = QStringLiteral("\U0001F600x|").repeated(40000);
        QTest::newRow("short range") << lines << 4 << 20 << true;
        QTest::newRow("100,000 characters") << lines << 5 << 100005 << false;
        QTest::newRow("to the end") << lines << 7 << -1 << false;
        // From the text's start the bound is at unit 65,536, and 65,536 mod 5 = 1 is the middle of
        // an emoji. In the next row the range starts at unit 3 of its line, and 65,539 mod 5 = 4
        // lies between the CR and the LF. In both cases a whole character has to be taken or left.
        QTest::newRow("bound inside a surrogate pair") << lines << 0 << 90000 << false;
        QTest::newRow("bound inside a CR LF") << lines << 2 << 90000 << false;
        // Here a line is still four units, as "|" is one until it is replaced. Thirty units are
        // seven lines and one emoji, so the shortened text doesn't end in half a pair.
        QTest::newRow("short range to the end") << lines.first(30) << 3 << -1 << true;
    }
    void accessibleCutTakesWhatItReads()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(bool, whole);
        auto control = shown(withBreaks(text));
        // Gives the text as code points with LF breaks, so an index into this list is the same as
        // an offset in the accessibility interface.
        const auto readerText = [&control] {
            return QString(control->Buffer().Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUcs4();
        };
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control.get());
        const QList<uint> before = readerText();
        // The read and the deletion follow each other without a return to the event loop, which is
        // what makes them one request. Nothing that processes events may be put between these two
        // lines.
        const QList<uint> taken = accessible->textInterface()->text(start, end).toUcs4();
        accessible->editableTextInterface()->deleteText(start, end);
        QVERIFY(!taken.isEmpty());
        // The size taken is equal to the size asked for exactly when the row says the range fits;
        // a range longer than the bound that came back whole would fail as well. The two checks
        // after this one make sure that what was removed is what was read, no more and no less.
        QCOMPARE(taken.size() == (end < 0 ? before.size() : end) - start, whole);
        QCOMPARE(taken, before.mid(start, taken.size()));
        QCOMPARE(readerText(), before.first(start) + before.mid(start + taken.size()));

        accessible->textInterface()->text(0, -1);
        // A turn of the event loop ends the request that the read belongs to. The deletion after
        // it is then one of its own and has to empty the text, even where the read returned just a
        // part.
        QCoreApplication::processEvents();
        accessible->editableTextInterface()->deleteText(0, -1);
        QCOMPARE(control->Buffer().Length(), 0);
    }

    // Short lines look exactly as QPlainTextEdit draws them: both break rows
    // with QTextLayout, at the same margins.
    void rendersLikeQPlainTextEdit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::newRow("wrapped prose") << LongWrapped + "\n\nSecond paragraph\twith a tab.\n" << true;
        QTest::newRow("cyrillic") << QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.\nШирокая электрификация") << true;
        QTest::newRow("unwrapped") << LongWrapped + "\nshort" << false;
    }
    void rendersLikeQPlainTextEdit()
    {
        QFETCH(QString, text);
        QFETCH(bool, wrap);
        // Neither has the focus, so neither draws a caret.
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* ours = new EditControl;
        auto* theirs = new QPlainTextEdit;
        auto* focus = new QLineEdit;
        // Both areas get the same font, size and scroll bar policies, so the two viewports are
        // equally large and a difference in the pictures can come only from how the text is drawn.
        // The layout gives the widgets to the window, which deletes them.
        for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(ours), static_cast<QAbstractScrollArea*>(theirs)}) {
            area->setFont(testFont());
            area->setFixedSize(320, 200);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            layout->addWidget(area);
        }
        layout->addWidget(focus);
        ours->SetWrap(wrap);
        theirs->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        // Each control gets the line breaks it works with: CR LF in our buffer, LF in
        // QPlainTextEdit.
        ours->SetBuffer(TextBuffer(QString(text).replace(u'\n', QStringLiteral("\r\n"))));
        theirs->setPlainText(text);
        window.show();
        focus->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage ourImage = ours->viewport()->grab().toImage();
        const QImage theirImage = theirs->viewport()->grab().toImage();
        // Sizes are compared first, so that a difference in the frame or the margins is reported
        // as such and not as a difference in pixels.
        QCOMPARE(ourImage.size(), theirImage.size());
        QCOMPARE(ourImage, theirImage);
    }

    // A third click counts by the events' own times, not by when they are
    // handled: on a busy machine a double click and a press well after it
    // can come in together.
    void tripleClickByEventTimes_data()
    {
        QTest::addColumn<int>("after");
        QTest::addColumn<qint64>("anchor");
        QTest::addColumn<qint64>("position");
        QTest::newRow("soon: the line") << 50 << qint64(0) << qint64(7);
        // Within the interval the third press selects the line with its CR LF, 5 + 2 = 7 units.
        // Past it, the press is an ordinary click that puts the caret at 1. The wait is taken from
        // the application's setting, so the row holds on desktops with another interval.
        QTest::newRow("past the interval: a click") << QApplication::doubleClickInterval() + 50 << qint64(1) << qint64(1);
    }
    void tripleClickByEventTimes()
    {
        QFETCH(int, after);
        QFETCH(qint64, anchor);
        QFETCH(qint64, position);
        auto control = shown(QStringLiteral("ab cd\r\nef"));
        const QRect character = control->CharacterRect(1);
        const QPoint point(character.left() + 1, character.center().y());
        // The events are sent directly to the viewport with times of their own, so all six are
        // handled within moments of each other whatever times they carry. A release carries no
        // pressed button, as a real one doesn't.
        const auto send = [&](QEvent::Type type, quint64 time) {
            QMouseEvent event(type, point, control->viewport()->mapToGlobal(point), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
            event.setTimestamp(time);
            QApplication::sendEvent(control->viewport(), &event);
        };
        send(QEvent::MouseButtonPress, 10'000);
        send(QEvent::MouseButtonRelease, 10'050);
        send(QEvent::MouseButtonDblClick, 10'100);
        send(QEvent::MouseButtonRelease, 10'150);
        // The third press comes `after` milliseconds from the release that ended the double click.
        // With 50 that is 100 ms after the double click itself, well within an ordinary interval.
        send(QEvent::MouseButtonPress, 10'150 + after);
        send(QEvent::MouseButtonRelease, 10'200 + after);
        QCOMPARE(control->Anchor(), anchor);
        QCOMPARE(control->Position(), position);
    }

    // No selection is drawn while the control has no focus; it comes back
    // unchanged with the focus.
    void hidesSelectionWithoutFocus()
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* control = new EditControl;
        auto* other = new QLineEdit;
        layout->addWidget(control);
        layout->addWidget(other);
        control->SetBuffer(TextBuffer(QStringLiteral("select some of this text")));
        window.show();
        control->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Offsets 7 to 16 are "some of t". The selection is checked again at the end to show that
        // it was hidden and not dropped.
        control->SetSelection(7, 16);
        const QColor highlight = control->palette().color(QPalette::Highlight);
        // How many highlighted pixels there are depends on the font and the style, so a low limit
        // is used here. Without focus, below, the count has to be exactly 0.
        QVERIFY(countColour(control->viewport()->grab().toImage(), highlight) > 50);
        other->setFocus();
        // The focus may change a little later than the call, so this waits for it. A picture taken
        // at once could still show the focused state.
        QTRY_VERIFY(!control->hasFocus());
        QCOMPARE(countColour(control->viewport()->grab().toImage(), highlight), 0);
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());
        QVERIFY(countColour(control->viewport()->grab().toImage(), highlight) > 50);
        QCOMPARE(control->SelectedText(), QStringLiteral("some of t"));
    }

    // The control tells of each change of its text, and of the caret and
    // the selection after every move, selection and edit made, even one that
    // leaves them where they were; when it tells, the view already shows a
    // caret that moves or edits brought into view. Setting the selection,
    // selecting all and replacing a range leave the view where it is.
    void tellsOfChanges_data()
    {
        QTest::addColumn<int>("startLine");
        QTest::addColumn<QStringList>("actions");
        // At each SelectionChanged, whether the caret was in view.
        QTest::addColumn<QStringList>("selections");
        QTest::addColumn<int>("texts");
        const QString shown = QStringLiteral("shown");
        const QString hidden = QStringLiteral("hidden");
        QTest::newRow("a move") << 99 << QStringList {"Right"} << QStringList {shown} << 0;
        QTest::newRow("a move onto where the caret is") << 0 << QStringList {"Left"} << QStringList {shown} << 0;
        QTest::newRow("shift extends") << 99 << QStringList {"Shift+Down"} << QStringList {shown} << 0;
        QTest::newRow("a click") << 0 << QStringList {"click@3"} << QStringList {shown} << 0;
        QTest::newRow("typing") << 99 << QStringList {"type:ab"} << QStringList {shown, shown} << 2;
        QTest::newRow("a deletion") << 99 << QStringList {"Backspace"} << QStringList {shown} << 1;
        // An action that changes nothing in the text and moves nothing is silent: there is neither
        // a signal for the selection nor one for the text. The rows for a full and a read-only
        // text expect the same.
        QTest::newRow("nothing to delete") << 0 << QStringList {"Backspace"} << QStringList {} << 0;
        QTest::newRow("an edit past the capacity") << 99 << QStringList {"capacity", "type:x"} << QStringList {} << 0;
        QTest::newRow("a read-only text") << 99 << QStringList {"readOnly", "type:x", "Delete"} << QStringList {} << 0;
        // Three actions give three selection signals, and the two that change the text give one
        // text signal each. Ctrl+Home takes the caret away from the edit first, so Undo has to
        // scroll back down to it.
        QTest::newRow("an undo") << 99 << QStringList {"type:a", "Ctrl+Home", "Undo"}
                                 << QStringList {shown, shown, shown} << 2;
        QTest::newRow("a paste") << 99 << QStringList {"clip:xy", "Paste"} << QStringList {shown} << 1;
        QTest::newRow("an input method's commit") << 99 << QStringList {"commit:xy"} << QStringList {shown} << 1;
        QTest::newRow("setting the selection") << 0 << QStringList {"select:99"} << QStringList {hidden} << 0;
        QTest::newRow("select all") << 0 << QStringList {"SelectAll"} << QStringList {hidden} << 0;
        QTest::newRow("replacing a range") << 99 << QStringList {"replace"} << QStringList {hidden} << 1;
        QTest::newRow("a new text") << 99 << QStringList {"newText"} << QStringList {shown} << 1;
    }
    void tellsOfChanges()
    {
        QFETCH(int, startLine);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, selections);
        QFETCH(int, texts);
        QStringList lines;
        for (int i = 0; i < 100; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        auto control = shown(lines.join(QStringLiteral("\r\n")));
        const auto lineStart = [&control](int line) { return control->Buffer().LineStart(line); };
        control->SetSelection(lineStart(startLine), lineStart(startLine));
        QCOMPARE(control->verticalScrollBar()->value(), 0);

        QStringList heardSelections;
        int heardTexts = 0;
        // The check runs while the signal is being sent, so it sees the view as a listener would.
        // Looking after the action would miss a control that scrolls only once it has told of the
        // change.
        QObject::connect(control.get(), &EditControl::SelectionChanged, control.get(), [&] {
            heardSelections.append(control->viewport()->rect().contains(control->CaretRect()) ? "shown" : "hidden");
        });
        QObject::connect(control.get(), &EditControl::TextChanged, control.get(), [&] { ++heardTexts; });
        // Drives the control made above instead of one of its own, so that perform() can be used
        // on it.
        OurDriver driver(*control);
        for (const QString& action : actions) {
            // These words are handled here because they call the control itself and not its keys
            // or mouse. Anything else goes to perform(), one action at a time.
            if (action == QLatin1String("capacity")) {
                control->SetCapacity(control->Buffer().Length());
            } else if (action == QLatin1String("readOnly")) {
                control->SetReadOnly(true);
            } else if (action.startsWith(QLatin1String("select:"))) {
                const Offset at = lineStart(action.mid(7).toInt());
                control->SetSelection(at, at);
            } else if (action == QLatin1String("replace")) {
                control->ReplaceRange(0, 4, u"LINE");
            } else if (action == QLatin1String("newText")) {
                control->SetBuffer(TextBuffer(u"new"));
            } else if (action.startsWith(QLatin1String("commit:"))) {
                QInputMethodEvent commit;
                commit.setCommitString(action.mid(7));
                QApplication::sendEvent(control.get(), &commit);
            } else {
                perform(driver, {action});
            }
        }
        QCOMPARE(heardSelections, selections);
        QCOMPARE(heardTexts, texts);
    }

    void scrolling()
    {
        QStringList lines;
        for (int i = 0; i < 1000; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        auto control = shown(lines.join(QStringLiteral("\r\n")));
        const int rowHeight = control->CaretRect().height();
        // Rows that fit completely; a part of a row at the bottom is dropped by the division. The
        // bar's range counts rows, so with 1000 short lines the last value is 1000 less this
        // number.
        const int visible = control->viewport()->height() / rowHeight;
        // Short lines: the bar counts them exactly.
        QCOMPARE(control->verticalScrollBar()->maximum(), 1000 - visible);

        QTest::keyClick(control.get(), Qt::Key_End, Qt::ControlModifier);
        QVERIFY(control->viewport()->rect().contains(control->CaretRect()));
        QCOMPARE(control->verticalScrollBar()->value(), control->verticalScrollBar()->maximum());

        // A touchpad scrolls by pixels, a wheel notch by rows.
        control->verticalScrollBar()->setValue(100);
        const int top = control->CharacterRect(control->Buffer().LineStart(101)).y();
        // The event carries a pixel delta and an angle delta. The text has to move by exactly the
        // 7 pixels of the first, so the second is ignored when both are there.
        QWheelEvent pixels(QPointF(50, 50), control->mapToGlobal(QPointF(50, 50)), QPoint(0, -7), QPoint(0, -20),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(control->viewport(), &pixels);
        QCOMPARE(control->CharacterRect(control->Buffer().LineStart(101)).y(), top - 7);
        // Without a pixel delta, the angle counts: -120 is one notch down, which scrolls by the
        // number of lines set for the application. The seven pixels scrolled before don't show in
        // the bar's value.
        QWheelEvent notch(QPointF(50, 50), control->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(control->viewport(), &notch);
        QCOMPARE(control->verticalScrollBar()->value(), 100 + QApplication::wheelScrollLines());

        // Page Down moves the caret a page and keeps it in view.
        control->SetSelection(0, 0);
        control->verticalScrollBar()->setValue(0);
        QTest::keyClick(control.get(), Qt::Key_PageDown);
        QCOMPARE(control->Buffer().LineOf(control->Position()), visible);
        QVERIFY(control->viewport()->rect().contains(control->CaretRect()));
    }

    void contextMenu()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
        auto control = shown(QStringLiteral("some text"));
        // Makes a new menu at each call, because what is enabled depends on the selection, the
        // clipboard and the undo history at that moment. The caller owns the menu, hence the
        // unique_ptr. The names are taken without the shortcut after the tab and without the "&"
        // of the accelerator.
        auto enabled = [&control] {
            std::unique_ptr<QMenu> menu(control->CreateContextMenu());
            QStringList names;
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator() && action->isEnabled())
                    names.append(action->text().section(u'\t', 0, 0).remove(u'&'));
            }
            return names;
        };
        QCOMPARE(enabled(), (QStringList {"Paste", "Select All"}));
        control->SetSelection(0, 4);
        QCOMPARE(enabled(), (QStringList {"Cut", "Copy", "Paste", "Delete", "Select All"}));
        std::unique_ptr<QMenu> menu(control->CreateContextMenu());
        // The index counts separators and disabled entries as well, so it has to change if the
        // menu's order does. The text below shows that it was Delete: the four selected letters
        // are gone and the clipboard is still there to paste.
        menu->actions().at(6)->trigger(); // Delete
        QCOMPARE(control->Buffer().Text(), QStringLiteral(" text"));
        QCOMPARE(enabled(), (QStringList {"Undo", "Paste", "Select All"}));
        QGuiApplication::clipboard()->clear();
        QCOMPARE(enabled(), (QStringList {"Undo", "Select All"}));
    }

    // Text dropped from another program goes in where it is dropped, line
    // breaks as Enter makes them and nothing from a U+0000 on.
    void dropFromOutside()
    {
        auto control = shown(QStringLiteral("hello world"));
        QMimeData data;
        data.setText(QStringLiteral("big\nnew") + QChar(0) + "ignored ");
        // A point just inside the "w", near its left edge, so the nearest place between characters
        // is offset 6, before it.
        const QPoint at = control->CharacterRect(6).topLeft() + QPoint(1, 3);
        // A drag has to be accepted on entering before a drop can follow, so both events are sent
        // and checked in that order. The events refer to the data without owning it; it stays on
        // the stack until the test ends.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(control->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(control->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        // The LF became CR LF, and the text from the U+0000 on was left out, with its blank, so
        // "new" runs into "world". What was dropped is selected, and one Undo takes it all back.
        QCOMPARE(control->Buffer().Text(), QStringLiteral("hello big\r\nnewworld"));
        QCOMPARE(control->SelectedText(), QStringLiteral("big\r\nnew"));
        QTest::keyClick(control.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(control->Buffer().Text(), QStringLiteral("hello world"));

        // On a read-only text a drop puts nothing in and selects nothing,
        // and is not taken: a program that moves text out deletes it only
        // once the drop is accepted.
        control->SetSelection(1, 1);
        control->SetReadOnly(true);
        // The action is a move this time, the case in which accepting the drop without taking the
        // text would lose it in the other program. The caret is set to 1 first, so that a drop
        // that moved it to 6 would be noticed.
        QDragEnterEvent enterReadOnly(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(control->viewport(), &enterReadOnly);
        QDropEvent readOnly(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(control->viewport(), &readOnly);
        QVERIFY(!readOnly.isAccepted());
        QCOMPARE(control->Buffer().Text(), QStringLiteral("hello world"));
        QCOMPARE(control->Anchor(), 1);
        QCOMPARE(control->Position(), 1);
        control->SetReadOnly(false);

        QMimeData image;
        // The data holds a picture and no text, so the drag is already refused on entering.
        image.setImageData(QImage(4, 4, QImage::Format_RGB32));
        QDragEnterEvent refused(at, Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(control->viewport(), &refused);
        QVERIFY(!refused.isAccepted());
    }
};

// Creates the application, runs the private slots of the class and returns the number of failures.
// The class is declared in a .cpp file, so the code that moc makes for it has to be included after
// it.
QTEST_MAIN(TestEditControl)
#include "tst_editcontrol.moc"
