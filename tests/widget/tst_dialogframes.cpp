// Every window of the editor wears the style's frame while the style is
// active: the file dialogs, the error boxes, the style's error dialog and
// the progress window draw the caption bar with a close button only, keep
// their title, owner and modality, and only the file dialogs can be
// resized from their edges. Without the style the window manager frames
// them.
#include "app/MessageBoxes.h"
#include "platform/FormFrame.h"
#include "style/StyleManager.h"
#include "tests/support/FileCommandFixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

namespace {

struct SeenFrame {
    bool shown = false;
    bool frameless = false;
    QString title;
    QString caption;
    bool closeButton = false;
    bool otherButtons = false;
    bool resizeCursorAtCorner = false;
    bool modal = false;
    QWidget* owner = nullptr;
};

SeenFrame look(QWidget* window)
{
    SeenFrame seen;
    seen.shown = true;
    seen.frameless = window->windowFlags().testFlag(Qt::FramelessWindowHint);
    seen.title = window->windowTitle();
    seen.modal = window->isModal();
    seen.owner = window->parentWidget();
    if (CaptionBar* bar = window->findChild<CaptionBar*>()) {
        const QFontMetrics metrics(ActiveCaptionLook().font);
        seen.caption = FitCaption(window->windowTitle(), bar->CaptionRect().width(),
                                  [&metrics](const QString& text) { return metrics.horizontalAdvance(text); });
        seen.closeButton = !bar->ButtonRect(CaptionBar::Button::Close).isEmpty();
        seen.otherButtons = !bar->ButtonRect(CaptionBar::Button::Minimize).isEmpty()
            || !bar->ButtonRect(CaptionBar::Button::Maximize).isEmpty();
    }
    // The pointer over the bottom right corner.
    const QPoint corner(window->width() - 1, window->height() - 1);
    QMouseEvent move(QEvent::MouseMove, corner, window->mapToGlobal(corner), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(window, &move);
    seen.resizeCursorAtCorner = window->testAttribute(Qt::WA_SetCursor) && window->cursor().shape() == Qt::SizeFDiagCursor;
    return seen;
}

} // namespace

class TestDialogFrames : public MainWindowTest {
    Q_OBJECT
private:
    // Shows one of the editor's windows by its name, hands it to the
    // action once it is up, and closes it if the action left it open.
    // Returns the title the window is to have.
    QString showWindow(const QString& window, const std::function<void(QWidget*)>& action)
    {
        const auto closeAfter = [&action](QWidget* shown, bool progress) {
            action(shown);
            if (shown->isVisible()) {
                if (progress)
                    QTest::keyClick(shown, Qt::Key_Escape);
                else
                    shown->close();
            }
        };
        if (window == QLatin1String("progress")) {
            // A file name of 40 characters shows whole in the caption.
            const QString name = QStringLiteral("a-file-name-of-forty-characters-long.txt");
            answerProgress(m_form, FileWork::Kind::Save, name, [&closeAfter](ProgressWindow* shown) { closeAfter(shown, true); });
            return QStringLiteral("Saving ") + name;
        }
        ModalAnswers answers({[&closeAfter](QWidget* shown) { closeAfter(shown, false); }});
        QString title;
        if (window == QLatin1String("open")) {
            m_form->N3->Action()->trigger();
            title = QStringLiteral("Open");
        } else if (window == QLatin1String("save")) {
            m_form->N2->Action()->trigger();
            title = QStringLiteral("Save As");
        } else if (window == QLatin1String("error box")) {
            ShowErrorBox(m_form, QStringLiteral("memo"), QStringLiteral("Some error."));
            title = QStringLiteral("memo");
        } else if (window == QLatin1String("start-up error box")) {
            ShowStartupErrorBox(QStringLiteral("Exception EResNotFound in module memo at 0000000000001234.\r\n"));
            title = QStringLiteral("Application Error");
        } else {
            ShowStyleErrorDialog(QStringLiteral("Style 'Windows10 Dark' not found"));
            title = QStringLiteral("Error");
        }
        [&] { QVERIFY(answers.allAnswered()); }();
        return title;
    }

private slots:
    void initTestCase() { QVERIFY(TStyleManager::TrySetStyle(QStringLiteral("Windows10 Dark"))); }
    void cleanup()
    {
        SetCustomStyleActive(true);
        MainWindowTest::cleanup();
    }

    void frames_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("styled");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<bool>("owned");
        for (const char* window : {"open", "save", "error box", "start-up error box", "style error", "progress"}) {
            const QString name = QString::fromLatin1(window);
            const bool fileDialog = name == QLatin1String("open") || name == QLatin1String("save");
            const bool owned = fileDialog || name == QLatin1String("error box") || name == QLatin1String("progress");
            QTest::addRow("%s", window) << name << true << fileDialog << owned;
        }
        QTest::newRow("error box without the style") << "error box" << false << false << true;
    }
    void frames()
    {
        QFETCH(QString, window);
        QFETCH(bool, styled);
        QFETCH(bool, resizable);
        QFETCH(bool, owned);
        SetCustomStyleActive(styled);
        SeenFrame seen;
        const QString expectedTitle = showWindow(window, [&seen](QWidget* shown) { seen = look(shown); });
        if (window == QLatin1String("progress"))
            QCOMPARE(expectedTitle.size(), QStringLiteral("Saving ").size() + 40);
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, expectedTitle);
        QCOMPARE(seen.frameless, styled);
        QCOMPARE(seen.owner != nullptr, owned);
        if (!styled)
            return;
        QCOMPARE(seen.caption, expectedTitle);
        QVERIFY(seen.closeButton);
        QVERIFY(!seen.otherButtons);
        QCOMPARE(seen.resizeCursorAtCorner, resizable);
        QCOMPARE(seen.modal, window != QLatin1String("progress"));
    }

    // Alt+Space opens the window menu whichever control has the focus, and
    // that control does nothing with it: a button is not pressed, a file
    // name gets no space.
    void altSpaceOpensWindowMenu_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focusedKind");
        QTest::newRow("open") << "open" << "QLineEdit";
        QTest::newRow("save") << "save" << "QLineEdit";
        QTest::newRow("error box") << "error box" << "QPushButton";
        QTest::newRow("start-up error box") << "start-up error box" << "QPushButton";
        QTest::newRow("style error") << "style error" << "QPushButton";
        QTest::newRow("progress") << "progress" << "QPushButton";
    }
    void altSpaceOpensWindowMenu()
    {
        QFETCH(QString, window);
        QFETCH(QString, focusedKind);
        QString focused;
        QStringList menu;
        bool pressed = false;
        bool openAfter = false;
        QString textBefore;
        QString textAfter;
        showWindow(window, [&](QWidget* shown) {
            // The progress window holds the focus itself; Tab takes it to
            // Cancel, which Alt+Space must not press.
            if (window == QLatin1String("progress"))
                shown->findChild<QPushButton*>()->setFocus(Qt::TabFocusReason);
            // A file dialog gives its file name the focus once it is active.
            if (!QTest::qWaitFor([shown] {
                    QWidget* control = QApplication::focusWidget();
                    return control && control != shown && control->window() == shown;
                }))
                return;
            QWidget* control = QApplication::focusWidget();
            focused = QString::fromLatin1(control->metaObject()->className());
            for (QAbstractButton* button : shown->findChildren<QAbstractButton*>())
                QObject::connect(button, &QAbstractButton::pressed, [&pressed] { pressed = true; });
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                textBefore = edit->text();
            // The menu runs its own loop until it is closed.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!popup || popup->parentWidget() != shown->findChild<CaptionBar*>())
                    return;
                for (QAction* action : popup->actions())
                    menu.append(action->text());
                popup->close();
            });
            poll.start(10);
            QTest::keyClick(control, Qt::Key_Space, Qt::AltModifier);
            poll.stop();
            openAfter = shown->isVisible();
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                textAfter = edit->text();
        });
        QCOMPARE(focused, focusedKind);
        QVERIFY(!menu.isEmpty());
        QCOMPARE(menu.first(), QStringLiteral("&Move"));
        QVERIFY(!pressed);
        QVERIFY(openAfter);
        QCOMPARE(textAfter, textBefore);
    }

    // The close button closes a box as the window manager's would.
    void closeButtonClosesABox()
    {
        bool closedByButton = false;
        ModalAnswers answers({[&](QWidget* window) {
            CaptionBar* bar = window->findChild<CaptionBar*>();
            QVERIFY(bar);
            const QPoint close = bar->ButtonRect(CaptionBar::Button::Close).center();
            QTest::mouseClick(bar, Qt::LeftButton, {}, close);
            closedByButton = !window->isVisible();
            if (!closedByButton)
                window->close();
        }});
        ShowErrorBox(m_form, QStringLiteral("memo"), QStringLiteral("Some error."));
        QVERIFY(answers.allAnswered());
        QVERIFY(closedByButton);
    }

    // A dialog's window menu offers what applies: move, size only where the
    // window can be resized, close.
    void windowMenus_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("box") << int(CaptionBar::Kind::Dialog) << QStringList {"&Move", "", "&Close\tAlt+F4"};
        QTest::newRow("file dialog") << int(CaptionBar::Kind::ResizableDialog)
                                     << QStringList {"&Move", "&Size", "", "&Close\tAlt+F4"};
    }
    void windowMenus()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, entries);
        QDialog dialog;
        CaptionBar bar(&dialog, CaptionBar::Kind(kind));
        const std::unique_ptr<QMenu> menu = bar.CreateWindowMenu(QStringLiteral("xcb"));
        QStringList seen;
        for (QAction* action : menu->actions())
            seen.append(action->text());
        QCOMPARE(seen, entries);
    }
};

MEMO_WIDGET_TEST_MAIN(TestDialogFrames)
#include "tst_dialogframes.moc"
