// The edit session without a window: what typing, deleting, pasting,
// dropping, moving the caret and undoing do to the text, the caret, the
// selection and the undo steps, what listeners hear of each change, and
// where a place goes when the text changes around it.
#include "text/EditSession.h"
#include "text/TextUnits.h"

#include <QTest>

namespace {

// A state as the rows write it: the text with "|" where the caret is and
// "^" where the anchor is when something is selected; "~" is a CR LF.
QString withBreaks(QString text)
{
    return text.replace(u'~', QStringLiteral("\r\n"));
}

void setState(EditSession& session, const QString& state)
{
    QString text;
    Offset position = 0;
    Offset anchor = -1;
    for (const QChar c : withBreaks(state)) {
        if (c == u'|')
            position = text.size();
        else if (c == u'^')
            anchor = text.size();
        else
            text.append(c);
    }
    session.SetText(TextBuffer(text));
    session.SetSelection(anchor < 0 ? position : anchor, position);
}

QString stateOf(const EditSession& session)
{
    QString state = session.Buffer().Text();
    const Offset anchor = session.Anchor();
    const Offset position = session.Position();
    // The later mark goes in first, so that the earlier one's place holds.
    if (session.HasSelection() && anchor > position)
        state.insert(anchor, u'^');
    state.insert(position, u'|');
    if (session.HasSelection() && anchor < position)
        state.insert(anchor, u'^');
    return state.replace(QStringLiteral("\r\n"), QStringLiteral("~"));
}

// Runs a row's actions: "t:ab" types, "b" is a Backspace and "d" a Delete
// at the caret, "x" deletes the selection, "r2:5" deletes [2, 5) as a word
// is, "p:ab" pastes, "i2:3:ab" is an input method's commit of [2, 3),
// "k2:3:ab" replaces [2, 3) keeping the caret, "m5" moves the caret, "M5"
// extends the selection to 5, "s1:4" selects from 1 to 4, "a" selects all,
// "D5" drops the selection at 5 as a move, "C5:ab" drops a copy of "ab" at
// 5, "u" undoes, "R" redoes, "L3" makes the capacity 3 and "O" makes the
// text read-only.
void perform(EditSession& session, const QString& actions)
{
    for (const QString& action : actions.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList args = action.mid(1).split(u':');
        const auto number = [&args](int at) { return Offset(args.value(at).toLongLong()); };
        const TextBuffer& buffer = session.Buffer();
        const Offset caret = session.Position();
        switch (action[0].unicode()) {
        case 't': session.Type(withBreaks(args.value(1))); break;
        case 'b': session.DeleteCharacter(BackspaceStart(buffer, caret)); break;
        case 'd': session.DeleteCharacter(UnitAt(buffer, QTextBoundaryFinder::Grapheme, caret).end); break;
        case 'x': session.DeleteSelection(); break;
        case 'r': session.DeleteRange(number(0), number(1)); break;
        case 'p': session.Paste(TextBuffer(withBreaks(args.value(1)))); break;
        case 'i': session.Commit(number(0), number(1), withBreaks(args.value(2))); break;
        case 'k': session.ReplaceKeepingCaret(number(0), number(1), withBreaks(args.value(2))); break;
        case 'm': session.MoveCaret(number(0), false); break;
        case 'M': session.MoveCaret(number(0), true); break;
        case 's': session.SetSelection(number(0), number(1)); break;
        case 'a': session.SelectAll(); break;
        case 'D':
            session.Drop(buffer.Copy(session.SelectionStart(), session.SelectionEnd() - session.SelectionStart()),
                         number(0), true);
            break;
        case 'C': session.Drop(TextBuffer(withBreaks(args.value(1))), number(0), false); break;
        case 'u': session.Undo(); break;
        case 'R': session.Redo(); break;
        case 'L': session.SetCapacity(number(0)); break;
        case 'O': session.SetReadOnly(true); break;
        default: QFAIL(qPrintable("unknown action " + action));
        }
    }
}

// Hears each change as one line: where it was and what it did, the text
// just before and just after it, and the line count before it; and each
// placing of the caret as the state it left.
struct Heard : EditSession::Listener {
    explicit Heard(const EditSession& session) : session(session) {}

    void BeforeChange(const UndoHistory::Change& change) override
    {
        pending = QStringLiteral("%1-%2+%3 %4").arg(change.offset).arg(change.removed).arg(change.inserted).arg(text());
    }
    void AfterChange(const EditSession::ChangeMade& made) override
    {
        const UndoHistory::Change& change = made.change;
        const QString before = QStringLiteral("%1-%2+%3 ").arg(change.offset).arg(change.removed).arg(change.inserted);
        QVERIFY2(pending.startsWith(before), qPrintable(pending + " then " + before));
        changes.append(QStringLiteral("%1>%2 of %3 lines%4")
                           .arg(pending, text())
                           .arg(made.lineCountBefore)
                           .arg(made.newText ? QStringLiteral(", new") : QString()));
        pending.clear();
    }
    void SelectionPlaced() override { placed.append(stateOf(session)); }
    QString text() const { return session.Buffer().Text().replace(QStringLiteral("\r\n"), QStringLiteral("~")); }

    const EditSession& session;
    QString pending;
    QStringList changes;
    QStringList placed;
};

} // namespace

class TestEditSession : public QObject {
    Q_OBJECT
private slots:
    // After the actions: the state, and each state that undoing step by
    // step leads to, until there is nothing left to undo. Redoing every step
    // then brings the text back.
    void steps_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("undone");
        // Typing.
        QTest::newRow("a typed run is one step") << "|" << "t:a t:b t:c" << "abc|" << QStringList {"|"};
        QTest::newRow("a caret move ends the run") << "|" << "t:a t:b m0 t:c" << "c|ab" << QStringList {"|ab", "|"};
        QTest::newRow("typing over a selection runs on")
            << "a^bc|d" << "t:x t:y" << "axy|d" << QStringList {"abc|d"};
        QTest::newRow("a line break ends the run") << "|" << "t:a t:b t:c t:~ t:d t:e t:f" << "abc~def|"
                                                   << QStringList {"abc~|", "abc|", "|"};
        QTest::newRow("a line break first") << "|" << "t:~ t:a t:b" << "~ab|" << QStringList {"~|", "|"};
        QTest::newRow("a line break last") << "|" << "t:a t:b t:~" << "ab~|" << QStringList {"ab|", "|"};
        QTest::newRow("each line break is a step") << "ab|" << "t:~ t:~ t:c" << "ab~~c|"
                                                   << QStringList {"ab~~|", "ab~|", "ab|"};
        QTest::newRow("a line break over a selection") << "a^bc|" << "t:~ t:x" << "a~x|" << QStringList {"a~|", "abc|"};
        QTest::newRow("a lone LF typed is a line break")
            << "|" << "t:a t:\n t:b" << "a~b|" << QStringList {"a~|", "a|", "|"};
        QTest::newRow("a redone run") << "|" << "t:a t:b u R" << "ab|" << QStringList {"|"};
        QTest::newRow("a new edit drops the steps to redo") << "|" << "t:a u t:b" << "b|" << QStringList {"|"};
        // Deleting.
        QTest::newRow("backspaces are one step") << "abcd|" << "b b b" << "a|" << QStringList {"abcd|"};
        QTest::newRow("deletes are one step") << "a|bcd" << "d d" << "a|d" << QStringList {"abc|d"};
        QTest::newRow("backspace then delete") << "ab|cd" << "b d" << "a|d" << QStringList {"abc|d"};
        QTest::newRow("a caret move ends a deleting run") << "abcd|" << "b m2 b" << "a|c" << QStringList {"ab|c", "abcd|"};
        QTest::newRow("a line break goes whole") << "a~b|" << "b b" << "a|" << QStringList {"a~b|"};
        QTest::newRow("a word is a step of its own") << "one two|" << "r4:7 b" << "one|" << QStringList {"one |", "one two|"};
        QTest::newRow("the selection goes whole") << "a^bc|d" << "x" << "a|d" << QStringList {"abc|d"};
        // Pastes, commits and drops.
        QTest::newRow("a paste is a step of its own")
            << "|" << "t:a p:bc t:d" << "abcd|" << QStringList {"abc|", "a|", "|"};
        QTest::newRow("a paste replaces the selection") << "a^bc|d" << "p:~" << "a~|d" << QStringList {"abc|d"};
        QTest::newRow("a commit is a step of its own")
            << "|" << "t:a i1:1:X t:b" << "aXb|" << QStringList {"aX|", "a|", "|"};
        QTest::newRow("a commit replaces text") << "abc|" << "i1:2:XY" << "aXY|c" << QStringList {"ab|c"};
        QTest::newRow("a drop-move forward is one step") << "a^bc|de" << "D5" << "ade^bc|" << QStringList {"abc|de"};
        QTest::newRow("a drop-move back is one step") << "ab^cd|e" << "D1" << "a^cd|be" << QStringList {"abcd|e"};
        QTest::newRow("a dropped copy is selected") << "ab|" << "C1:xy" << "a^xy|b" << QStringList {"a|b"};
        QTest::newRow("a copy dropped inside a CR LF goes before it") << "ab~cd|" << "C3:xy" << "ab^xy|~cd"
                                                                    << QStringList {"ab|~cd"};
        QTest::newRow("a drop-move on a read-only text") << "a^bc|de" << "O D5" << "a^bc|de" << QStringList {};
        QTest::newRow("a dropped copy past the capacity") << "ab|" << "L3 C1:xy" << "ab|" << QStringList {};
        // Replacing a range keeps the caret on its text.
        QTest::newRow("a caret after the range") << "abc|def" << "k0:2:XYZ" << "XYZc|def" << QStringList {"ab|cdef"};
        QTest::newRow("a caret inside the range") << "ab|cde" << "k1:4:X" << "a|Xe" << QStringList {"abcd|e"};
        QTest::newRow("a caret at an insert moves with it") << "ab|c" << "k2:2:X" << "abX|c" << QStringList {"ab|c"};
        QTest::newRow("a selection around the range") << "a^bcd|e" << "k2:3:XY" << "a^bXYd|e" << QStringList {"abc|de"};
        // The caret and the selection.
        QTest::newRow("the caret stays off a CR LF") << "ab~cd|" << "s3:3" << "ab|~cd" << QStringList {};
        QTest::newRow("shift extends") << "a|bcd" << "M3 M4" << "a^bcd|" << QStringList {};
        QTest::newRow("select all") << "a|b" << "a" << "^ab|" << QStringList {};
        // What the text may not take.
        QTest::newRow("past the capacity nothing goes in") << "ab|" << "L3 t:cd t:c p:d" << "abc|" << QStringList {"ab|"};
        QTest::newRow("a read-only text") << "a^b|" << "O t:x b p:y u" << "a^b|" << QStringList {};
    }
    void steps()
    {
        QFETCH(QString, initial);
        QFETCH(QString, actions);
        QFETCH(QString, state);
        QFETCH(QStringList, undone);
        EditSession session;
        setState(session, initial);
        perform(session, actions);
        QCOMPARE(stateOf(session), state);
        const QString text = session.Buffer().Text();

        session.SetReadOnly(false);
        QStringList states;
        while (session.CanUndo()) {
            QCOMPARE(session.Undo(), EditSession::Outcome::Made);
            states.append(stateOf(session));
        }
        QCOMPARE(states, undone);
        QCOMPARE(session.Undo(), EditSession::Outcome::Nothing);
        while (session.CanRedo())
            session.Redo();
        QCOMPARE(session.Buffer().Text(), text);
    }

    // Each change is heard of just before it is made, while the text it
    // takes away is there, and just after, with the line count before it; a
    // step of several edits is heard of edit by edit.
    void listenersHearEachChange_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("typing") << "a|" << "t:b t:~" << QStringList {"1-0+1 a>ab of 1 lines", "2-0+2 ab>ab~ of 1 lines"};
        QTest::newRow("a drop-move") << "a^b~|c" << "D5"
                                     << QStringList {"1-3+0 ab~c>ac of 2 lines", "2-0+3 ac>acb~ of 1 lines"};
        QTest::newRow("its undo") << "a^b~|c" << "D5 u"
                                  << QStringList {"1-3+0 ab~c>ac of 2 lines", "2-0+3 ac>acb~ of 1 lines",
                                                  "2-3+0 acb~>ac of 2 lines", "1-0+3 ac>ab~c of 1 lines"};
        QTest::newRow("nothing to do") << "ab|" << "m0 d b R O t:x" << QStringList {"0-1+0 ab>b of 1 lines"};
    }
    void listenersHearEachChange()
    {
        QFETCH(QString, initial);
        QFETCH(QString, actions);
        QFETCH(QStringList, heard);
        EditSession session;
        setState(session, initial);
        Heard listener(session);
        session.AddListener(&listener);
        perform(session, actions);
        QCOMPARE(listener.changes, heard);
    }

    // Each call that places the caret is heard of once it is done, even one
    // that leaves the caret where it was; a call that made nothing is not.
    void listenersHearEachPlacing_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QStringList>("placed");
        QTest::newRow("moves") << "ab|" << "m0 M1" << QStringList {"|ab", "^a|b"};
        QTest::newRow("a move onto the caret") << "ab|" << "m2" << QStringList {"ab|"};
        QTest::newRow("selections") << "ab|" << "s0:1 a" << QStringList {"^a|b", "^ab|"};
        QTest::newRow("each typing") << "|" << "t:a t:b t:~" << QStringList {"a|", "ab|", "ab~|"};
        QTest::newRow("edits") << "ab|" << "p:x i0:1:Y r0:1 x b"
                               << QStringList {"abx|", "Y|bx", "|bx"};
        QTest::newRow("a caret kept") << "ab|c" << "k2:3:X" << QStringList {"ab|X"};
        QTest::newRow("a drop-move once") << "a^bc|de" << "D5" << QStringList {"ade^bc|"};
        QTest::newRow("an undo and a redo of two edits") << "a^bc|de" << "D5 u R"
                                                         << QStringList {"ade^bc|", "abc|de", "adebc|"};
        QTest::newRow("nothing made") << "ab|" << "d O t:x b D0 u R" << QStringList {};
        QTest::newRow("refused") << "ab|" << "L2 t:x C0:y p:z" << QStringList {};
    }
    void listenersHearEachPlacing()
    {
        QFETCH(QString, initial);
        QFETCH(QString, actions);
        QFETCH(QStringList, placed);
        EditSession session;
        setState(session, initial);
        Heard listener(session);
        session.AddListener(&listener);
        perform(session, actions);
        QCOMPARE(listener.placed, placed);
    }

    // Where a place goes when the text changes around it: the change
    // [5, 7) replaced by three units, or three units put in at 5.
    void followChange_data()
    {
        QTest::addColumn<qint64>("place");
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<qint64>("moving");
        QTest::addColumn<qint64>("staying");
        QTest::newRow("before") << qint64(4) << qint64(2) << qint64(4) << qint64(4);
        QTest::newRow("after") << qint64(9) << qint64(2) << qint64(10) << qint64(10);
        QTest::newRow("inside what is taken") << qint64(6) << qint64(2) << qint64(5) << qint64(5);
        QTest::newRow("at the start of what is taken") << qint64(5) << qint64(2) << qint64(5) << qint64(5);
        QTest::newRow("at the end of what is taken") << qint64(7) << qint64(2) << qint64(8) << qint64(5);
        QTest::newRow("at an insert") << qint64(5) << qint64(0) << qint64(8) << qint64(5);
        QTest::newRow("after an insert") << qint64(6) << qint64(0) << qint64(9) << qint64(9);
    }
    void followChange()
    {
        QFETCH(qint64, place);
        QFETCH(qint64, removed);
        QFETCH(qint64, moving);
        QFETCH(qint64, staying);
        const UndoHistory::Change change {5, removed, 3};
        QCOMPARE(FollowChange(place, change, PlaceSide::MovesOnInsert), moving);
        QCOMPARE(FollowChange(place, change, PlaceSide::StaysOnInsert), staying);
    }

    // Selecting by lines takes a line with its line break.
    void lineWithBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::newRow("a middle line") << "ab~cd~ef" << qint64(5) << qint64(4) << qint64(8);
        QTest::newRow("before its line break") << "ab~cd~ef" << qint64(6) << qint64(4) << qint64(8);
        QTest::newRow("the last line") << "ab~cd~ef" << qint64(8) << qint64(8) << qint64(10);
        QTest::newRow("an empty text") << "" << qint64(0) << qint64(0) << qint64(0);
    }
    void lineWithBreak()
    {
        QFETCH(QString, text);
        QFETCH(qint64, offset);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QCOMPARE(LineWithBreak(TextBuffer(withBreaks(text)), offset), (TextRange {start, end}));
    }

    // A new text is heard of as one change of the whole text; a listener
    // removed hears no more.
    void newText()
    {
        EditSession session;
        setState(session, "ab~c|");
        session.Type(u"d");
        Heard listener(session);
        session.AddListener(&listener);
        session.SetText(TextBuffer(u"xyz"));
        QCOMPARE(listener.changes, QStringList {"0-6+3 ab~cd>xyz of 2 lines, new"});
        QCOMPARE(listener.placed, QStringList {"|xyz"});
        QCOMPARE(stateOf(session), QStringLiteral("|xyz"));
        QVERIFY(!session.CanUndo());
        QVERIFY(!session.IsModified());
        session.RemoveListener(&listener);
        session.Type(u"w");
        QCOMPARE(listener.changes.size(), 1);
        QCOMPARE(listener.placed.size(), 1);
    }
};

QTEST_APPLESS_MAIN(TestEditSession)
#include "tst_editsession.moc"
