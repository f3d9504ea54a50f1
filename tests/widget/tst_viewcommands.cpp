// Font size by points and the word-wrap toggle, through their shortcuts.
#include "editor/Unit1.h"
#include "tests/support/WidgetTest.h"

#include <QMenuBar>
#include <QScrollBar>

// Sends Ctrl+F1, Ctrl+F2 and Ctrl+D to the editor of the real main window and checks what changes
// and what must not. The font tests start from size 9 and follow size, height and the pixels on
// screen. The wrap tests toggle repeatedly and expect text, caret, selection and font to outlast
// each toggle, while the undo history does not. Nearly all of them go through press; only the last
// one triggers the menu action directly.
class TestViewCommands : public MainWindowTest {
    Q_OBJECT
private:
    // Adds Ctrl to each key. With times 0 nothing is sent, which the data rows with a 0 column
    // depend on.
    void press(Qt::Key key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(m_form->Memo1, key, Qt::ControlModifier);
    }

private slots:
    void fontSteps_data()
    {
        QTest::addColumn<int>("larger");
        QTest::addColumn<int>("smaller");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("height");
        // The size starts at 9 and moves by one per key press. The height is -size * 96 / 72,
        // rounded: size 10 gives -13.33, so -13, and size 209 gives -278.67, so -279. The size may
        // pass through 0 into negative values, where the height turns positive: -20 gives 26.67,
        // so 27.
        QTest::newRow("Ctrl+F1") << 1 << 0 << 10 << -13;
        QTest::newRow("Ctrl+F2 twice") << 0 << 2 << 7 << -9;
        QTest::newRow("nine Ctrl+F2") << 0 << 9 << 0 << 0;
        QTest::newRow("ten Ctrl+F2") << 0 << 10 << -1 << 1;
        QTest::newRow("twenty-nine Ctrl+F2") << 0 << 29 << -20 << 27;
        QTest::newRow("no upper bound") << 200 << 0 << 209 << -279;
    }
    void fontSteps()
    {
        QFETCH(int, larger);
        QFETCH(int, smaller);
        QFETCH(int, size);
        QFETCH(int, height);
        // Taken before the keys are pressed, to show that neither the window nor its menu bar
        // picks up the editor's font.
        const QFont windowFont = m_form->font();
        const QFont menuFont = m_form->MenuBar()->font();
        press(Qt::Key_F1, larger);
        press(Qt::Key_F2, smaller);
        QCOMPARE(m_form->Memo1->Font()->Size(), size);
        QCOMPARE(m_form->Memo1->Font()->Height(), height);
        QCOMPARE(m_form->Memo1->font().family(), m_form->Memo1->Font()->ToQFont().family());
        // Only the editor's font changes.
        QCOMPARE(m_form->font(), windowFont);
        QCOMPARE(m_form->MenuBar()->font(), menuFont);
        QCOMPARE(m_form->Memo1->Text(), QStringLiteral("Memo1\r\n"));
    }

    void fontHeightsOnScreen()
    {
        // Height -12 is a 12-pixel character height.
        QCOMPARE(m_form->Memo1->font().pixelSize(), 12);
        // Height 0 is the face's default, larger than size 1.
        press(Qt::Key_F2, 8);
        // Eight steps down from 9 is size 1. QFontInfo tells the size of the font really used,
        // which is needed for size 0, where the face's default is chosen.
        const int sizeOne = QFontInfo(m_form->Memo1->font()).pixelSize();
        press(Qt::Key_F2);
        QVERIFY(QFontInfo(m_form->Memo1->font()).pixelSize() > sizeOne);
        // Height +1 is a one-pixel cell.
        press(Qt::Key_F2);
        // The tenth step gives size -1 and so height 1.
        QCOMPARE(m_form->Memo1->font().pixelSize(), 1);
    }

    void wrapCycle()
    {
        TMemo* memo = m_form->Memo1;
        memo->SetText("first line that is long enough to wrap " + QString(200, u'x') + "\r\nsecond");
        // The typed text replaces positions 3 to 10, so the caret ends at 3 + 5 = 8, the position
        // each state below expects. It also leaves an undo step and sets the modified flag.
        memo->SetSelection(3, 10);
        QTest::keyClicks(memo, "typed");
        QVERIFY(memo->CanUndo());
        const QString text = memo->Text();
        press(Qt::Key_F1);

        struct State {
            TScrollStyle scrollBars;
            Qt::ScrollBarPolicy vertical, horizontal;
            bool wraps;
            bool checked;
        };
        const State start {TScrollStyle::ssNone, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff, true, false};
        const State wrapped {TScrollStyle::ssVertical, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff, true, true};
        const State unwrapped {TScrollStyle::ssBoth, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOn, false, false};
        // The first entry is the state before any toggle. After it Ctrl+D alternates between
        // wrapped and unwrapped, and ssNone does not come back.
        for (const State& state : {start, wrapped, unwrapped, wrapped, unwrapped}) {
            QCOMPARE(memo->ScrollBars(), state.scrollBars);
            QCOMPARE(memo->verticalScrollBarPolicy(), state.vertical);
            QCOMPARE(memo->horizontalScrollBarPolicy(), state.horizontal);
            QCOMPARE(memo->Wraps(), state.wraps);
            QCOMPARE(m_form->N7->Checked(), state.checked);
            QCOMPARE(m_form->N7->Action()->isChecked(), state.checked);
            QCOMPARE(memo->Text(), text);
            QCOMPARE(memo->Position(), 8);
            QVERIFY(memo->Modified());
            QVERIFY(memo->hasFocus());
            QCOMPARE(memo->Font()->Size(), 10);
            // Until the first toggle the undo step from the typing is still there. Toggling
            // rebuilds the control, and its undo history is gone from then on.
            if (state.scrollBars != TScrollStyle::ssNone)
                QVERIFY(!memo->CanUndo());
            press(Qt::Key_D);
        }
    }

    void selectionSurvivesToggle()
    {
        TMemo* memo = m_form->Memo1;
        memo->SetSelection(1, 4);
        press(Qt::Key_D);
        // Anchor and caret are checked separately, so a selection restored the wrong way round
        // would fail.
        QCOMPARE(memo->Anchor(), 1);
        QCOMPARE(memo->Position(), 4);
        QVERIFY(!memo->Modified());
    }

    void caretScrolledIntoView()
    {
        TMemo* memo = m_form->Memo1;
        QStringList lines;
        for (int i = 0; i < 500; ++i)
            lines.append(QStringLiteral("line %1 ").arg(i) + QString(300, u'w'));
        memo->SetText(lines.join("\r\n"));
        // The caret goes to the end of the last long line. The second toggle turns wrapping off,
        // so the view has to scroll both down and far to the right to show it.
        memo->SetSelection(memo->Buffer().Length(), memo->Buffer().Length());
        press(Qt::Key_D);
        press(Qt::Key_D);
        QVERIFY(memo->viewport()->rect().contains(memo->CaretRect()));
    }

    // The caret is in view after every toggle, wherever it is and whatever
    // the font, once the view has been drawn.
    void caretInViewAfterToggles_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("larger");
        QTest::newRow("middle") << 250 << 0;
        QTest::newRow("middle, larger font") << 250 << 3;
        QTest::newRow("near the end, larger font") << 480 << 3;
        QTest::newRow("near the start, larger font") << 3 << 3;
    }
    void caretInViewAfterToggles()
    {
        QFETCH(int, line);
        QFETCH(int, larger);
        TMemo* memo = m_form->Memo1;
        QStringList lines;
        // Lines have from 10 to 59 words, so when wrapped they take up different numbers of rows,
        // and a scroll position cannot be worked out from the line number alone.
        for (int i = 0; i < 500; ++i)
            lines.append(QStringLiteral("line %1 ").arg(i) + QStringLiteral("word ").repeated(10 + i % 50));
        memo->SetText(lines.join("\r\n"));
        // Even the shortest line has more than 50 characters, so 30 characters in is still on the
        // chosen line.
        const qint64 caret = memo->Buffer().LineStart(line) + 30;
        memo->SetSelection(caret, caret);
        press(Qt::Key_F1, larger);
        for (int toggle = 0; toggle < 5; ++toggle) {
            press(Qt::Key_D);
            // repaint() draws at once. Processing events then runs whatever is still queued, and
            // the second repaint draws the outcome before the caret is checked.
            memo->viewport()->repaint();
            QCoreApplication::processEvents();
            memo->viewport()->repaint();
            QVERIFY2(memo->viewport()->rect().contains(memo->CaretRect()),
                     qPrintable(QStringLiteral("toggle %1: caret at %2,%3").arg(toggle).arg(memo->CaretRect().x()).arg(memo->CaretRect().y())));
            QCOMPARE(memo->Position(), caret);
        }
    }

    void menuChoiceChecksItem()
    {
        m_form->N7->Action()->trigger();
        QVERIFY(m_form->N7->Checked());
        // The item and its QAction each hold a checked state, and both must change together when
        // the choice comes from the menu.
        QVERIFY(m_form->N7->Action()->isChecked());
        m_form->N7->Action()->trigger();
        QVERIFY(!m_form->N7->Checked());
        QVERIFY(!m_form->N7->Action()->isChecked());
    }
};

MEMO_WIDGET_TEST_MAIN(TestViewCommands)
#include "tst_viewcommands.moc"
