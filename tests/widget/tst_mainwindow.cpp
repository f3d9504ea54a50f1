// The main window as the form data builds it, its menu, and how keys reach
// the menu before the editor.
#include "editor/Unit1.h"
#include "errors/Exceptions.h"
#include "tests/support/WidgetTest.h"

#include <QClipboard>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <new>

namespace {

// Where an image shows the colour, as a mask.
QImage pixelsOf(const QImage& image, const QColor& color)
{
    // QImage leaves a new image's pixels uninitialised, so the fill below is what makes every
    // unmatched pixel 0. Two masks are equal only if the colour sits in the same places, so the
    // selection tests can compare the highlight alone and ignore whatever else is drawn.
    QImage mask(image.size(), QImage::Format_Mono);
    mask.fill(0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The match is exact: a pixel blended from this colour and another, as at the edge of
            // a smoothed letter, counts as not matching.
            if (image.pixelColor(x, y) == color)
                mask.setPixel(x, y, 1);
        }
    }
    return mask;
}

// Compares the mask with a cleared one of the same size. The selection tests need this check
// before they compare two masks, since two masks without any highlight would be equal as well.
bool isBlank(const QImage& mask)
{
    QImage blank(mask.size(), QImage::Format_Mono);
    blank.fill(0);
    return mask == blank;
}

} // namespace

// The tests act on m_form, which the base class supplies, and count on its starting state: the
// text "Memo1\r\n", the caret on the empty second line and the focus in the editor. Keys are sent
// to Memo1 rather than to the menu, so a command that runs shows that the editor passed the key
// on.
class TestMainWindow : public MainWindowTest {
    Q_OBJECT
private:
    // The order matters: the "item" column of shortCutsClickTheirItem_data is an index into this
    // list, from 0 for N2 to 5 for N7. Moving an entry changes what those rows expect.
    QList<TMenuItem*> commands() const
    {
        return {m_form->N2, m_form->N3, m_form->N41, m_form->N5, m_form->N6, m_form->N7};
    }

    // Another window of the program takes the focus, or the main window gets it back.
    void activate(QWidget* window)
    {
        window->show();
        window->activateWindow();
        // The window system grants activation some time after the request, so focus may be checked
        // only once this wait is over.
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

private slots:
    void builtFromFormData()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Form1"));
        TMemo* memo = m_form->Memo1;
        QCOMPARE(m_form->centralWidget(), memo);
        QCOMPARE(memo->size(), QSize(624, 421));
        QCOMPARE(memo->Text(), QStringLiteral("Memo1\r\n"));
        // The caret starts at the beginning of the empty second line.
        QCOMPARE(memo->Buffer().LineOf(memo->Position()), 1);
        QCOMPARE(memo->Position(), memo->Buffer().LineStart(1));
        QVERIFY(!memo->HasSelection());
        QVERIFY(memo->hasFocus());
        QVERIFY(!memo->Modified());
        QCOMPARE(memo->Font()->Name(), QStringLiteral("Segoe UI"));
        QCOMPARE(memo->Font()->Height(), -12);
        // Height and size describe one font: 12 pixels at 96 per inch are 12 * 72 / 96 = 9 points.
        // The negative height stands for the character height.
        QCOMPARE(memo->Font()->Size(), 9);
        QCOMPARE(memo->ScrollBars(), TScrollStyle::ssNone);
        QVERIFY(memo->WordWrap());
        // At the start the editor wraps although N7 is unchecked. The check mark and the wrapping
        // agree only from the first toggle on.
        QVERIFY(!m_form->N7->Checked());
        QCOMPARE(m_form->SaveDialog1->DefaultExt, QStringLiteral(".txt"));
        QCOMPARE(m_form->OpenDialog1->DefaultExt, QStringLiteral(".txt"));
        QVERIFY(m_form->SaveDialog1->FileName.isEmpty());
        QVERIFY(m_form->OpenDialog1->FileName.isEmpty());
        QCOMPARE(m_form->Menu(), m_form->MainMenu1);
    }

    void editorFillsWindowWhenResized()
    {
        m_form->resize(800, 600);
        // The layout may follow the resize only once events have run, so the comparison is
        // retried. The two checks after it rely on that layout being finished.
        QTRY_COMPARE(m_form->Memo1->geometry(), m_form->centralWidget()->geometry());
        QCOMPARE(m_form->Memo1->width(), 800);
        // The editor gets all the height that the menu leaves of the 600, with no margin in
        // between.
        QCOMPARE(m_form->Memo1->height(), 600 - m_form->menuWidget()->height());
    }

    void menuTexts()
    {
        const QList<QAction*> bar = m_form->MenuBar()->actions();
        QCOMPARE(bar.size(), 2);
        QCOMPARE(bar[0]->text(), QStringLiteral("шаманим с файлами"));
        QCOMPARE(bar[1]->text(), QStringLiteral("доп действия"));

        QMenu* files = m_form->N1->DropDown();
        QMenu* view = m_form->N4->DropDown();
        QVERIFY(files && view);
        // These are the texts before any drop-down has opened, so no "&" appears yet. QMenu shows
        // what follows the tab in its shortcut column. The check has to run before the popup calls
        // below, which add the access key.
        const QStringList expected = {
            "закрыт и сохранит\tCtrl+S", "а может открыт\tCtrl+O", "АЛЬТ Ф4\tAlt+F4",
            "увеличить шрифт\tCtrl+F1", "уменьшит шрифт\tCtrl+F2", "перенос слов\tCtrl+D",
        };
        // Both menus go into one list, files first, so the comparison also fixes the order of the
        // items and fails on an extra one.
        QStringList shown;
        for (QMenu* menu : {files, view}) {
            for (QAction* action : menu->actions())
                shown.append(action->text());
        }
        QCOMPARE(shown, expected);

        // Access keys are given as each drop-down opens: only the "4".
        files->popup(QPoint(0, 0));
        QTRY_VERIFY(files->isVisible());
        QCOMPARE(m_form->N41->Caption(), QStringLiteral("АЛЬТ Ф&4"));
        QCOMPARE(m_form->N2->Caption(), QStringLiteral("закрыт и сохранит"));
        // The mark goes to the 4 of the caption, not to the one in "Alt+F4", and the shortcut
        // column stays as it was.
        QCOMPARE(files->actions()[2]->text(), QStringLiteral("АЛЬТ Ф&4\tAlt+F4"));
        // Pressing 4 in the open drop-down chooses the close command.
        QSignalSpy closed(m_form, &TForm::Closed);
        QTest::keyClick(files, Qt::Key_4);
        QCOMPARE(closed.size(), 1);

        view->popup(QPoint(0, 0));
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(m_form->N5->Caption(), QStringLiteral("увеличить шрифт"));
        view->close();
        // Opening the drop-downs gives their items access keys, but the caption on the bar itself
        // stays unmarked.
        QCOMPARE(m_form->N1->Caption(), QStringLiteral("шаманим с файлами"));
    }

    void shortCutsClickTheirItem_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // An index into commands(), or -1 when the key must not click any item.
        QTest::addColumn<int>("item");
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << 0;
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << 1;
        QTest::newRow("Alt+F4") << int(Qt::Key_F4) << int(Qt::AltModifier) << 2;
        QTest::newRow("Ctrl+F1") << int(Qt::Key_F1) << int(Qt::ControlModifier) << 3;
        QTest::newRow("Ctrl+F2") << int(Qt::Key_F2) << int(Qt::ControlModifier) << 4;
        QTest::newRow("Ctrl+D") << int(Qt::Key_D) << int(Qt::ControlModifier) << 5;
        // The modifiers have to match exactly: an extra Shift turns the save shortcut into a key
        // that clicks nothing.
        QTest::newRow("Shift+Ctrl+S is no shortcut") << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::ShiftModifier) << -1;
        QTest::newRow("plain D is text") << int(Qt::Key_D) << 0 << -1;
    }
    void shortCutsClickTheirItem()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, item);
        QList<int> clicked;
        const QList<TMenuItem*> items = commands();
        // Recorders replace all six handlers, so no real command runs and a key that clicked two
        // items would show up as two entries. The index is captured by value because i changes
        // with each round.
        for (int i = 0; i < items.size(); ++i)
            items[i]->OnClick = [&clicked, i](TObject*) { clicked.append(i); };

        const QString before = m_form->Memo1->Text();
        QTest::keyClick(m_form->Memo1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (item >= 0) {
            QCOMPARE(clicked, QList<int>{item});
            // A key that runs a command must not reach the editor as text too. The -1 rows skip
            // this check, as a plain D does type a letter.
            QCOMPARE(m_form->Memo1->Text(), before);
        } else {
            QVERIFY(clicked.isEmpty());
        }
    }

    // Under a Cyrillic layout the key reports a Cyrillic letter; the physical
    // S key still saves.
    void physicalKeyUnderCyrillicLayout()
    {
        int saves = 0;
        m_form->N2->OnClick = [&saves](TObject*) { ++saves; };
        const QString before = m_form->Memo1->Text();
        // Built by hand because QTest::keyClick cannot set native codes. Key and text both say "ы"
        // and the virtual key is 0, so the scan code 39 is the only thing left that identifies the
        // S key.
        QKeyEvent press(QEvent::KeyPress, 0x42b /* Cyrillic_YERU */, Qt::ControlModifier, 39, 0, 0, QStringLiteral("ы"));
        QApplication::sendEvent(m_form->Memo1, &press);
        QCOMPARE(saves, 1);
        QCOMPARE(m_form->Memo1->Text(), before);
    }

    void shortCutOverrideIsClaimed()
    {
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_D, Qt::ControlModifier);
        // The event starts out ignored, so being accepted afterwards can only come from its
        // delivery. Qt then hands an accepted override to the focused widget as an ordinary key
        // press instead of matching it against its own shortcuts.
        override.ignore();
        QApplication::sendEvent(m_form->Memo1, &override);
        QVERIFY(override.isAccepted());
        // Ctrl+Q belongs to no menu item, so the editor must leave it unclaimed for others.
        QKeyEvent other(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
        other.ignore();
        QApplication::sendEvent(m_form->Memo1, &other);
        QVERIFY(!other.isAccepted());
    }

    void enterAndTab()
    {
        TMemo* memo = m_form->Memo1;
        QTest::keyClicks(memo, "ab");
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(memo, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClicks(memo, "c");
        QTest::keyClick(memo, Qt::Key_Tab);
        QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
        // Return, Shift+Return and the keypad's Enter each add one line break, which makes the
        // three between "ab" and "c". Tab and Backtab add nothing, and the next check shows that
        // they do not move the focus either.
        QCOMPARE(memo->Text(), QStringLiteral("Memo1\r\nab\r\n\r\n\r\nc"));
        QVERIFY(memo->hasFocus());
        QVERIFY(memo->Modified());
    }

    void handlerErrorShowsErrorBox_data()
    {
        QTest::addColumn<bool>("byShortCut");
        QTest::addColumn<bool>("outOfMemory");
        QTest::addColumn<QString>("text");
        // The handler throws "Integer overflow" without a full stop; the box is expected to add
        // it.
        QTest::newRow("shortcut") << true << false << "Integer overflow.";
        QTest::newRow("menu choice") << false << false << "Integer overflow.";
        // Memory running out is the platform's out-of-memory error.
        QTest::newRow("out of memory, shortcut") << true << true << "Out of memory.";
        QTest::newRow("out of memory, menu choice") << false << true << "Out of memory.";
    }
    void handlerErrorShowsErrorBox()
    {
        QFETCH(bool, byShortCut);
        QFETCH(bool, outOfMemory);
        QFETCH(QString, text);
        // One handler is reached by two routes, the shortcut and the menu action, and an error
        // thrown on either must end in the same box.
        m_form->N5->OnClick = [outOfMemory](TObject*) {
            if (outOfMemory)
                throw std::bad_alloc();
            throw EIntOverflow("Integer overflow");
        };
        SeenBox seen;
        // The answer has to be set up before the command runs, because a modal box holds up the
        // call that opened it until it is closed.
        ModalAnswers answers({recordBox(seen)});
        if (byShortCut)
            QTest::keyClick(m_form->Memo1, Qt::Key_F1, Qt::ControlModifier);
        else
            m_form->N5->Action()->trigger();
        // Checked first, since the fields of seen mean something only if a box really appeared.
        QVERIFY(answers.allAnswered());
        QCOMPARE(seen.title, QStringLiteral("memo"));
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, 1);
        // The editor carries on.
        QTRY_VERIFY(m_form->isActiveWindow());
        QTest::keyClicks(m_form->Memo1, "x");
        QCOMPARE(m_form->Memo1->Text(), QStringLiteral("Memo1\r\nx"));
    }

    // Without the focus nothing is drawn for the selection; with the focus
    // back the same selection is drawn and still selected.
    void selectionHiddenWithoutFocus()
    {
        TMemo* memo = m_form->Memo1;
        QWidget other;
        other.resize(100, 100);
        activate(&other);
        QVERIFY(!memo->hasFocus());
        // The reference picture: no focus and nothing selected. Later the selected but unfocused
        // editor must match it pixel for pixel.
        const QImage unselected = memo->grab().toImage();

        activate(m_form);
        QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
        const QColor highlight = memo->palette().color(QPalette::Active, QPalette::Highlight);
        const QImage selected = pixelsOf(memo->grab().toImage(), highlight);
        QVERIFY(!isBlank(selected));

        activate(&other);
        // The whole picture is compared, not just a mask, so no trace of the selection may remain
        // in any colour.
        QCOMPARE(memo->grab().toImage(), unselected);

        activate(m_form);
        QVERIFY(memo->hasFocus());
        QCOMPARE(pixelsOf(memo->grab().toImage(), highlight), selected);
        QTest::keyClicks(memo, "x");
        // Typing replaces the selected "Memo1" with "x" and keeps the line break, which proves
        // that the selection itself survived and not only its drawing.
        QCOMPARE(memo->Text(), QStringLiteral("x\r\n"));
    }

    // A menu open over the editor leaves it the focus, and the selection stays drawn.
    void selectionShownWhileMenuOpen()
    {
        TMemo* memo = m_form->Memo1;
        QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
        const QColor highlight = memo->palette().color(QPalette::Active, QPalette::Highlight);
        const QImage selected = pixelsOf(memo->grab().toImage(), highlight);
        QVERIFY(!isBlank(selected));
        QMenu* dropDown = m_form->N4->DropDown();
        // popup() returns at once, unlike exec(), so the test can look at the editor while the
        // menu is open.
        dropDown->popup(QPoint(0, 0));
        QTRY_VERIFY(dropDown->isVisible());
        QVERIFY(memo->hasFocus());
        QCOMPARE(pixelsOf(memo->grab().toImage(), highlight), selected);
        dropDown->close();
    }

    void pasteSurvivesEmptyClipboard()
    {
        QGuiApplication::clipboard()->clear();
        m_form->Memo1->Paste();
        QCOMPARE(m_form->Memo1->Text(), QStringLiteral("Memo1\r\n"));

        // The clipboard takes ownership in setMimeData, so the test must not delete this object.
        auto* data = new QMimeData;
        // The lone LF and the lone CR each arrive as CR LF, and the text is cut at U+0000, so
        // "lost" never appears.
        data->setText(QStringLiteral("a\nb\rc") + QChar(0) + "lost");
        QGuiApplication::clipboard()->setMimeData(data);
        m_form->Memo1->Paste();
        QCOMPARE(m_form->Memo1->Text(), QStringLiteral("Memo1\r\na\r\nb\r\nc"));
    }

    void everyCloseRunsOneClose()
    {
        QSignalSpy closed(m_form, &TForm::Closed);
        m_form->N41->Click();
        QCOMPARE(closed.size(), 1);
        // The window system's close asks nothing and closes the same way.
        m_form->Memo1->SetText("unsaved");
        m_form->close();
        QCOMPARE(closed.size(), 2);
        // Closed is reported for both routes, yet the window stays up, which is why the test can
        // go on using m_form after the first close.
        QVERIFY(m_form->isVisible());
    }
};

MEMO_WIDGET_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
