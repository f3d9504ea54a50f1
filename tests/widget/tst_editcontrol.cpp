// The edit control does what users expect of a text control: keys, mouse,
// clipboard and undo on text in many scripts, checked row by row and, where
// the result should be the same, against QPlainTextEdit as the reference.
#include "edit/EditControl.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <memory>

namespace {

// In the rows "|" stands for a line break: CR LF in the control, a block
// break in the reference.
QString withBreaks(const QString& text)
{
    return QString(text).replace(u'|', QStringLiteral("\r\n"));
}

QString withBars(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
}

QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

// One control under test, ours or the reference, driven the same way.
class Driver {
public:
    virtual ~Driver() = default;
    virtual QWidget* widget() = 0;
    virtual QWidget* viewport() = 0;
    // Texts and offsets as the rows write them.
    virtual void setText(const QString& text) = 0;
    virtual QString text() = 0;
    virtual void select(qint64 anchor, qint64 position) = 0;
    virtual qint64 anchor() = 0;
    virtual qint64 position() = 0;
    // A point of the viewport on the left edge of the character at an offset.
    virtual QPoint pointOf(qint64 offset) = 0;

    void show(bool wrap)
    {
        QWidget* w = widget();
        w->setFont(testFont());
        w->resize(300, 200);
        setWrap(wrap);
        w->show();
        w->activateWindow();
        w->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

protected:
    virtual void setWrap(bool wrap) = 0;
};

class OurDriver : public Driver {
public:
    EditControl control;

    QWidget* widget() override { return &control; }
    QWidget* viewport() override { return control.viewport(); }
    void setText(const QString& text) override { control.SetBuffer(TextBuffer(withBreaks(text))); }
    QString text() override { return withBars(control.Buffer().Text()); }
    void select(qint64 anchor, qint64 position) override
    {
        control.SetSelection(ours(anchor), ours(position));
    }
    qint64 anchor() override { return rows(control.Anchor()); }
    qint64 position() override { return rows(control.Position()); }
    QPoint pointOf(qint64 offset) override
    {
        const QRect rect = control.CharacterRect(ours(offset));
        return QPoint(rect.left() + 1, rect.center().y());
    }

protected:
    void setWrap(bool wrap) override
    {
        control.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        control.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        control.SetWrap(wrap);
    }

private:
    // Row offsets count a line break as one, the control as two.
    qint64 ours(qint64 rowOffset)
    {
        const QString text = control.Buffer().Text();
        qint64 row = 0;
        for (qint64 i = 0; i < text.size(); ++i, ++row) {
            if (row == rowOffset)
                return i;
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        }
        return text.size();
    }
    qint64 rows(qint64 offset) { return offset - control.Buffer().Text(0, offset).count(QStringLiteral("\r\n")); }
};

class ReferenceDriver : public Driver {
public:
    QPlainTextEdit edit;

    QWidget* widget() override { return &edit; }
    QWidget* viewport() override { return edit.viewport(); }
    void setText(const QString& text) override { edit.setPlainText(QString(text).replace(u'|', u'\n')); }
    QString text() override { return edit.toPlainText().replace(u'\n', u'|'); }
    void select(qint64 anchor, qint64 position) override
    {
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(int(anchor));
        cursor.setPosition(int(position), QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
    }
    qint64 anchor() override { return edit.textCursor().anchor(); }
    qint64 position() override { return edit.textCursor().position(); }
    QPoint pointOf(qint64 offset) override
    {
        QTextCursor cursor(edit.document());
        cursor.setPosition(int(offset));
        const QRect rect = edit.cursorRect(cursor);
        return QPoint(rect.left() + 1, rect.center().y());
    }

protected:
    void setWrap(bool wrap) override
    {
        edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
};

QKeyCombination keyFor(const QString& name)
{
    static const QHash<QString, QKeySequence::StandardKey> standard = {
        {"Undo", QKeySequence::Undo}, {"Redo", QKeySequence::Redo}, {"Copy", QKeySequence::Copy},
        {"Cut", QKeySequence::Cut}, {"Paste", QKeySequence::Paste}, {"SelectAll", QKeySequence::SelectAll},
    };
    if (standard.contains(name))
        return QKeySequence(standard.value(name))[0];
    return QKeySequence(name)[0];
}

// Runs a row's actions: keys by name ("Shift+Right", "Undo"), "type:" text,
// "clip:" text put on the clipboard, and mouse actions at offsets:
// "click@3", "shiftclick@3", "dblclick@3", "tripleclick@3", "drag@1-4".
void perform(Driver& driver, const QStringList& actions)
{
    for (const QString& action : actions) {
        if (action.startsWith(QLatin1String("type:"))) {
            QTest::keyClicks(driver.widget(), action.mid(5));
        } else if (action.startsWith(QLatin1String("clip:"))) {
            QGuiApplication::clipboard()->setText(action.mid(5));
        } else if (action.contains(u'@')) {
            const QString what = action.section(u'@', 0, 0);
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
                QTest::mouseDClick(view, Qt::LeftButton, {}, point);
                QTest::mouseClick(view, Qt::LeftButton, {}, point);
            } else if (what == QLatin1String("drag")) {
                const QPoint to = driver.pointOf(at[1].toLongLong());
                QTest::mousePress(view, Qt::LeftButton, {}, point);
                QTest::mouseMove(view, (point + to) / 2);
                QTest::mouseMove(view, to);
                QTest::mouseRelease(view, Qt::LeftButton, {}, to);
            } else {
                QFAIL(qPrintable("unknown mouse action " + action));
            }
        } else {
            const QKeyCombination key = keyFor(action);
            QTest::keyClick(driver.widget(), key.key(), key.keyboardModifiers());
        }
    }
}

const QString LongWrapped = QStringLiteral(
    "The quick brown fox jumps over the lazy dog, and then it runs far away into the woods where nobody can see it.");

} // namespace

class TestEditControl : public QObject {
    Q_OBJECT
private slots:
    void actions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<qint64>("startAnchor");
        QTest::addColumn<qint64>("startPosition");
        QTest::addColumn<QStringList>("actions");
        // Expected text, anchor and position; an empty text means "what the
        // reference gives", for rows that depend on where rows wrap.
        QTest::addColumn<QString>("result");
        QTest::addColumn<qint64>("anchor");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<bool>("reference");
        const QString emoji = QStringLiteral("\U0001F600");
        const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
        const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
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
        row("ctrl+backspace takes a word", "one two three", 13, 13, {"Ctrl+Backspace"}, "one two ", 8, 8, true);
        row("ctrl+delete takes a word", "one two three", 0, 0, {"Ctrl+Del"}, "two three", 0, 0, true);
        // Moving and selecting.
        row("arrows", "abc", 1, 1, {"Right", "Right", "Left"}, "abc", 2, 2, true);
        row("shift selects", "abc", 0, 0, {"Shift+Right", "Shift+Right"}, "abc", 0, 2, true);
        row("left drops the selection at its start", "abcd", 1, 3, {"Left"}, "abcd", 1, 1, true);
        row("right drops the selection at its end", "abcd", 3, 1, {"Right"}, "abcd", 3, 3, true);
        row("ctrl+right by words", "one two three", 0, 0, {"Ctrl+Right", "Ctrl+Right"}, "one two three", 8, 8, true);
        row("ctrl+left by words", "one two three", 13, 13, {"Ctrl+Left"}, "one two three", 8, 8, true);
        row("select all", "ab|cd", 1, 1, {"SelectAll"}, "ab|cd", 0, 5, true);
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
        row("backspace takes the mark alone", QStringLiteral("e\u0301x"), 2, 2, {"Backspace"}, "ex", 1, 1, true);
        row("delete takes the letter with its mark", QStringLiteral("e\u0301x"), 0, 0, {"Delete"}, "x", 0, 0, true);
        row("an emoji sequence is one step", "a" + family + "b", 1, 1, {"Right"}, "a" + family + "b", 9, 9, true);
        row("delete takes the sequence whole", "a" + family + "b", 1, 1, {"Delete"}, "ab", 1, 1, true);
        row("backspace takes its last code point", "a" + family + "b", 9, 9, {"Backspace"},
            "a" + family.left(6) + "b", 7, 7, true);
        row("a flag is one step", flag + "x", 0, 0, {"Right"}, flag + "x", 4, 4, true);
        // Clipboard.
        row("copy and paste", "abc", 0, 2, {"Copy", "End", "Paste"}, "abcab", 5, 5, true);
        row("cut and paste", "abc", 0, 1, {"Cut", "End", "Paste"}, "bca", 3, 3, true);
        row("paste breaks lines as Enter does", "", 0, 0, {"clip:x\ny\rz\r\nw", "Paste"}, "x|y|z|w", 7, 7, true);
        row("paste stops at a U+0000", "", 0, 0, {QStringLiteral("clip:ab") + QChar(0) + "cd", "Paste"}, "ab", 2, 2, false);
        row("paste of nothing does nothing", "abc", 1, 2, {"clip:", "Paste"}, "abc", 1, 2, false);
        // Undo and redo.
        row("undo a typed run", "x", 1, 1, {"type:abc", "Undo"}, "x", 1, 1, true);
        row("redo it", "x", 1, 1, {"type:abc", "Undo", "Redo"}, "xabc", 4, 4, true);
        row("a paste is a step of its own", "x", 1, 1, {"type:a", "clip:pq", "Paste", "Undo"}, "xa", 2, 2, true);
        row("undo deletions", "abc", 3, 3, {"Backspace", "Backspace", "Undo"}, "abc", 3, 3, true);
        row("undo a line break", "ab", 1, 1, {"Return", "Undo"}, "ab", 1, 1, true);
        // The mouse.
        row("click places the caret", "hello world", 0, 0, {"click@6"}, "hello world", 6, 6, true);
        row("shift+click extends", "hello world", 0, 0, {"click@2", "shiftclick@8"}, "hello world", 2, 8, true);
        row("double click selects a word", "hello world", 0, 0, {"dblclick@7"}, "hello world", 6, 11, true);
        row("triple click selects the line", "ab cd|ef", 0, 0, {"tripleclick@1"}, "ab cd|ef", 0, 6, false);
        row("drag selects", "hello world", 0, 0, {"drag@1-4"}, "hello world", 1, 4, true);
        // Rows that wrap: where they break is QTextLayout's, as in the reference.
        row("end of a wrapped row", LongWrapped, 0, 0, {"End"}, {}, 0, 0, true);
        row("home of a wrapped row", LongWrapped, 60, 60, {"Home"}, {}, 0, 0, true);
        row("down through wrapped rows", LongWrapped, 5, 5, {"Down", "Down"}, {}, 0, 0, true);
        row("click on a wrapped row", LongWrapped, 0, 0, {"click@70"}, LongWrapped, 70, 70, true);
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

        ReferenceDriver theirs;
        if (reference || result.isEmpty()) {
            theirs.show(wrap);
            theirs.setText(text);
            theirs.select(startAnchor, startPosition);
            perform(theirs, actions);
        }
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

        if (reference) {
            QCOMPARE(theirs.text(), result);
            QCOMPARE(theirs.anchor(), anchor);
            QCOMPARE(theirs.position(), position);
        }
    }
};

QTEST_MAIN(TestEditControl)
#include "tst_editcontrol.moc"
