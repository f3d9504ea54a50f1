// The frame the main window draws itself under the dark style: moving by the
// caption bar, its window menu, and the border of a normal window.
#include "editor/Unit1.h"
#include "platform/StyleServices.h"
#include "style/StyleManager.h"
#include "tests/support/WidgetTest.h"

#include <QMenu>
#include <QTimer>

Q_DECLARE_METATYPE(Qt::WindowState)

class TestWindowFrame : public MainWindowTest {
    Q_OBJECT
private:
    CaptionBar* bar() const { return m_form->OwnCaptionBar(); }

private slots:
    void initTestCase()
    {
        QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Windows10 Dark")));
        QVERIFY(CustomStyleActive());
    }

    // A press on the caption moves the window only once the pointer has gone
    // the drag distance. The offscreen platform moves no window itself, so
    // the caption bar moves it by hand.
    void pressMovesPastDragDistance_data()
    {
        const int distance = QApplication::startDragDistance();
        QTest::addColumn<QPoint>("step");
        QTest::addColumn<bool>("moves");
        QTest::newRow("press only") << QPoint(0, 0) << false;
        QTest::newRow("one pixel") << QPoint(1, 0) << false;
        QTest::newRow("just short of the distance") << QPoint(distance - 2, 1) << false;
        QTest::newRow("the distance") << QPoint(distance, 0) << true;
        QTest::newRow("far up and left") << QPoint(-3 * distance, -distance) << true;
    }
    void pressMovesPastDragDistance()
    {
        QFETCH(QPoint, step);
        QFETCH(bool, moves);
        const QPoint start = m_form->pos();
        const QPoint press = bar()->CaptionRect().center();
        QTest::mousePress(bar(), Qt::LeftButton, {}, press);
        QTest::mouseMove(bar(), press + step);
        QTest::mouseRelease(bar(), Qt::LeftButton, {}, press + step);
        if (moves) {
            QTRY_COMPARE(m_form->pos(), start + step);
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(m_form->pos(), start);
        }
    }

    // Two clicks in place, as the window system delivers them.
    void doubleClickTogglesMaximized()
    {
        const QPoint point = bar()->CaptionRect().center();
        const auto doubleClick = [this, point] {
            QTest::mousePress(bar(), Qt::LeftButton, {}, point);
            QTest::mouseRelease(bar(), Qt::LeftButton, {}, point);
            QTest::mousePress(bar(), Qt::LeftButton, {}, point);
            QTest::mouseDClick(bar(), Qt::LeftButton, {}, point);
            QTest::mouseRelease(bar(), Qt::LeftButton, {}, point);
        };
        doubleClick();
        QTRY_VERIFY(m_form->isMaximized());
        doubleClick();
        QTRY_VERIFY(!m_form->isMaximized());
    }

    // The items that can be chosen, without access keys and shortcut texts.
    void windowMenuItems_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QStringList>("enabled");
        const QStringList all = {"Move", "Size", "Minimize", "Maximize", "Close"};
        const QStringList whenMaximized = {"Restore", "Minimize", "Close"};
        QTest::newRow("xcb") << "xcb" << false << all;
        QTest::newRow("offscreen") << "offscreen" << false << all;
        QTest::newRow("xcb, maximized") << "xcb" << true << whenMaximized;
        // A compositor moves or resizes a window only from a press in progress.
        QTest::newRow("wayland") << "wayland" << false << QStringList {"Minimize", "Maximize", "Close"};
        QTest::newRow("wayland-egl") << "wayland-egl" << false << QStringList {"Minimize", "Maximize", "Close"};
        QTest::newRow("wayland, maximized") << "wayland" << true << whenMaximized;
    }
    void windowMenuItems()
    {
        QFETCH(QString, platform);
        QFETCH(bool, maximized);
        QFETCH(QStringList, enabled);
        if (maximized)
            m_form->showMaximized();
        const std::unique_ptr<QMenu> menu = bar()->CreateWindowMenu(platform);
        QStringList shown;
        QStringList canChoose;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const QString text = action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
            shown.append(text);
            if (action->isEnabled())
                canChoose.append(text);
        }
        QCOMPARE(shown, QStringList({"Restore", "Move", "Size", "Minimize", "Maximize", "Close"}));
        QCOMPARE(canChoose, enabled);
    }

    // Alt+Space in the text opens the window menu, and the text gets no
    // space.
    void windowMenuKeyInTheText()
    {
        TMemo* memo = m_form->Memo1;
        const QString before = memo->Text();
        QStringList items;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup || popup->parentWidget() != bar())
                return;
            for (QAction* action : popup->actions())
                items.append(action->text());
            popup->close();
        });
        poll.start(10);
        QTest::keyClick(memo, Qt::Key_Space, Qt::AltModifier);
        poll.stop();
        QVERIFY(!items.isEmpty());
        QCOMPARE(items.first(), QStringLiteral("&Restore"));
        QCOMPARE(memo->Text(), before);
    }

    // A maximized or full-screen window has no border: the caption bar sits
    // at its corner. A normal one gets its border back.
    void borderOnlyWhenNormal_data()
    {
        QTest::addColumn<Qt::WindowState>("state");
        QTest::newRow("maximized") << Qt::WindowMaximized;
        QTest::newRow("full screen") << Qt::WindowFullScreen;
    }
    void borderOnlyWhenNormal()
    {
        QFETCH(Qt::WindowState, state);
        const QColor border = ActiveCaptionLook().border;
        const QMargins borderMargins(4, 4, 4, 4);
        QCOMPARE(m_form->contentsMargins(), borderMargins);
        QCOMPARE(m_form->grab().toImage().pixelColor(0, 0), border);

        m_form->setWindowState(state);
        QCOMPARE(m_form->contentsMargins(), QMargins());
        QTRY_COMPARE(m_form->menuWidget()->pos(), QPoint(0, 0));
        QVERIFY(m_form->grab().toImage().pixelColor(0, 0) != border);

        m_form->setWindowState(Qt::WindowNoState);
        QCOMPARE(m_form->contentsMargins(), borderMargins);
        QTRY_COMPARE(m_form->menuWidget()->pos(), QPoint(4, 4));
        QCOMPARE(m_form->grab().toImage().pixelColor(0, 0), border);
    }
};

MEMO_WIDGET_TEST_MAIN(TestWindowFrame)
#include "tst_windowframe.moc"
