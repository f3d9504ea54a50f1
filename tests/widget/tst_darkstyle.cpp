// The dark style as the program activates it, checked on the pixels the
// widgets draw.
#include "editor/Unit1.h"
#include "errors/Exceptions.h"
#include "platform/StyleServices.h"
#include "style/StyleManager.h"
#include "tests/support/WidgetTest.h"

#include <QFileDialog>
#include <QMenuBar>
#include <QSignalSpy>
#include <memory>

namespace {

// A threshold and not exact white, since smoothed text may have no pixel at full 255. All three
// channels must pass, so a strong colour such as 255, 255, 0 fails on its blue, and so does a dark
// grey.
bool isWhite(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200;
}

// Whether some pixel in the area passes.
bool anyPixel(const QImage& image, const QRect& area, bool (*test)(QRgb))
{
    // An area may reach outside the image, where pixel() must not be asked. With no overlap the
    // result is an empty rectangle, whose bottom lies above its top, so the loops don't run and
    // the answer is false.
    const QRect clipped = area.intersected(image.rect());
    // QRect's bottom() and right() are the last row and column inside it, hence <=.
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (test(image.pixel(x, y)))
                return true;
        }
    }
    return false;
}

// The name is "#rrggbb" in lower case and without alpha, so expected values must be written that
// way. The point must lie inside the image.
QString colorAt(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y)).name();
}

} // namespace

// The drawing tests work in pairs: one pixel at a spot clear of text must have the exact
// background colour, and some pixel in an area must be light, which shows that text is drawn on
// it.
class TestDarkStyle : public MainWindowTest {
    Q_OBJECT
private slots:
    // Runs once, before the tests, which all rely on the style staying active.
    void initTestCase()
    {
        // Found by the name stored in it, without regard to case.
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("WINDOWS10 dark")));
        QVERIFY(CustomStyleActive());
    }

    void editorIsWhiteOnBlack()
    {
        QTest::keyClicks(m_form->Memo1, "WWWWWWWWWW");
        const QImage image = m_form->Memo1->viewport()->grab().toImage();
        QCOMPARE(colorAt(image, image.width() - 5, image.height() - 5), QStringLiteral("#000000"));
        // Typing leaves the caret after the last W, so the area reaches 200 pixels back from it
        // over the typed text. What falls left of the viewport is clipped in anyPixel.
        const QRect secondLine = m_form->Memo1->CaretRect().adjusted(-200, 0, 0, 0);
        QVERIFY(anyPixel(image, secondLine, isWhite));
    }

    void ownCaptionBar()
    {
        QVERIFY(m_form->windowFlags().testFlag(Qt::FramelessWindowHint));
        CaptionBar* caption = m_form->OwnCaptionBar();
        QVERIFY(caption);
        const QImage image = caption->grab().toImage();
        QCOMPARE(colorAt(image, caption->CaptionRect().right() - 2, 2), QStringLiteral("#151515"));
        QVERIFY(anyPixel(image, caption->CaptionRect(), isWhite));
        const QFont font = ActiveCaptionLook().font;
        QCOMPARE(font.family(), QStringLiteral("Tahoma"));
        QVERIFY(font.bold());
        QCOMPARE(font.pointSize(), 8);
        // The caption bar sits above the menu bar; the editor keeps its client size.
        QVERIFY(caption->geometry().bottom() < m_form->MenuBar()->mapTo(m_form, QPoint(0, 0)).y());
        QCOMPARE(m_form->Memo1->size(), QSize(624, 421));
    }

    // The steps build on each other: the double click restores what the button maximized, and
    // closing comes last. The window state is waited for, as a window manager may apply it later.
    void captionButtons()
    {
        CaptionBar* caption = m_form->OwnCaptionBar();
        QTest::mouseClick(caption, Qt::LeftButton, {}, caption->ButtonRect(CaptionBar::Button::Maximize).center());
        QTRY_VERIFY(m_form->isMaximized());
        QTest::mouseDClick(caption, Qt::LeftButton, {}, caption->CaptionRect().center());
        QTRY_VERIFY(!m_form->isMaximized());
        // Has to be listening before the click. The count is read straight after it, so the signal
        // must come during the click, and exactly once.
        QSignalSpy closed(m_form, &TForm::Closed);
        QTest::mouseClick(caption, Qt::LeftButton, {}, caption->ButtonRect(CaptionBar::Button::Close).center());
        QCOMPARE(closed.size(), 1);
    }

    void menusAreDark()
    {
        const QImage bar = m_form->MenuBar()->grab().toImage();
        QCOMPARE(colorAt(bar, bar.width() - 3, bar.height() / 2), QStringLiteral("#000000"));
        QVERIFY(anyPixel(bar, bar.rect(), isWhite));

        QMenu* dropDown = m_form->N4->DropDown();
        // popup() returns at once, unlike exec(), so the test can go on to grab the open menu.
        dropDown->popup(QPoint(0, 0));
        QTRY_VERIFY(dropDown->isVisible());
        const QImage menu = dropDown->grab().toImage();
        QCOMPARE(colorAt(menu, menu.width() / 2, menu.height() - 3), QStringLiteral("#000000"));
        QVERIFY(anyPixel(menu, menu.rect(), isWhite));
        dropDown->close();
    }

    // The editor's own context menu is drawn in the style too.
    void contextMenuIsDark()
    {
        // The caller owns the menu; the pointer deletes it even when a check returns early.
        std::unique_ptr<QMenu> contextMenu(m_form->Memo1->CreateContextMenu());
        contextMenu->popup(QPoint(0, 0));
        QTRY_VERIFY(contextMenu->isVisible());
        const QImage menu = contextMenu->grab().toImage();
        QCOMPARE(colorAt(menu, menu.width() - 3, menu.height() / 2), QStringLiteral("#000000"));
        QVERIFY(anyPixel(menu, menu.rect(), isWhite));
    }

    void fileDialogIsDark()
    {
        QImage image;
        // Set up before the key press, which doesn't return until the modal dialog is closed. The
        // handler grabs the dialog while it is still up, then closes it.
        ModalAnswers answers({[&image](QWidget* dialog) {
            image = dialog->grab().toImage();
            dialog->close();
        }});
        QTest::keyClick(m_form->Memo1, Qt::Key_O, Qt::ControlModifier);
        // Checked before the pixels: without a dialog the image would still be null.
        QVERIFY(answers.allAnswered());
        QCOMPARE(colorAt(image, 2, image.height() / 2), QStringLiteral("#000000"));
        QVERIFY(anyPixel(image, image.rect(), isWhite));
    }

    void errorBoxIsDark()
    {
        // Stands in for a command that fails, so that Ctrl+F1 on this menu item brings up the
        // error box.
        m_form->N5->OnClick = [](TObject*) { throw EIntOverflow("Integer overflow"); };
        QImage image;
        ModalAnswers answers({[&image](QWidget* box) {
            image = box->grab().toImage();
            box->close();
        }});
        QTest::keyClick(m_form->Memo1, Qt::Key_F1, Qt::ControlModifier);
        QVERIFY(answers.allAnswered());
        QCOMPARE(colorAt(image, 2, 2), QStringLiteral("#000000"));
        QVERIFY(anyPixel(image, image.rect(), isWhite));
    }

    void unknownStyleIsReported()
    {
        // Declared before the answers, whose handler writes into it, so that it outlives them.
        SeenBox seen;
        ModalAnswers answers({recordBox(seen)});
        QVERIFY(!TStyleManager::TrySetStyle(QStringLiteral("Nope")));
        QVERIFY(answers.allAnswered());
        QCOMPARE(seen.title, QStringLiteral("Error"));
        QCOMPARE(seen.text, QStringLiteral("Style 'Nope' not found"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, 1);
        QCOMPARE(seen.buttonText, QStringLiteral("&Close"));
    }
};

MEMO_WIDGET_TEST_MAIN(TestDarkStyle)
#include "tst_darkstyle.moc"
