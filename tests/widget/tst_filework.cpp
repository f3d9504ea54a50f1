// Long opens and saves run beside the window and keep every promise the
// program made when it did them on the window's thread: a progress window
// comes up when they take long and Esc gives them up until they can no
// longer be given up; commands started meanwhile, however they are started,
// wait for the end, and so do keys, which then arrive in order; the end of
// the program waits for a save; what the work throws reaches the caller.
#include "edit/WorkGate.h"
#include "errors/Exceptions.h"
#include "tests/support/FileCommandFixture.h"
#include "text/TextFileIO.h"

#include <QAccessible>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

// Runs an action as soon as work has started: queued before the work, it
// comes before anything the work's end queues.
void onceWorkRuns(QObject* context, std::function<void()> action)
{
    QTimer::singleShot(0, context, [action = std::move(action)] {
        QVERIFY(WorkGate::Busy());
        action();
    });
}

// Presses a menu item the way a screen reader does, through the
// accessibility interface of the menu that holds it.
void pressThroughAccessibility(TMenuItem* item)
{
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(item->Parent()->DropDown());
    QVERIFY(menu);
    for (int i = 0; i < menu->childCount(); ++i) {
        QAccessibleInterface* child = menu->child(i);
        if (child->object() == item->Action()) {
            child->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            return;
        }
    }
    QFAIL("the item is not in its menu's accessible children");
}

} // namespace

class TestFileWork : public FileCommandTest {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // What a test typed during its work has arrived before the next one.
        QTRY_VERIFY(!WorkGate::Holding());
        FileCommandTest::cleanup();
    }

    void quickWorkShowsNothing()
    {
        bool ran = false;
        bool shown = false;
        FileWork::Run(m_form, FileWork::Kind::Open, QStringLiteral("quick.txt"), [&](WorkProgress& progress) {
            progress.Report(1, 1);
            ran = true;
        });
        shown = shownProgress() != nullptr;
        QVERIFY(ran);
        QVERIFY(!shown);
    }

    // The progress window shows how far the work got, and Esc in it stops
    // the work. Typing and a shortcut meanwhile arrive when the work is
    // done; a click goes nowhere.
    void slowWorkShowsProgressAndStops()
    {
        TMemo* memo = m_form->Memo1;
        const QString text = memo->Text();
        int seenValue = -1;
        bool typedWhileWorking = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!typedWhileWorking) {
                typedWhileWorking = true;
                QTest::keyClicks(memo, "typed");
                QTest::keyClick(memo, Qt::Key_D, Qt::ControlModifier);
                QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            }
            ProgressWindow* progress = shownProgress();
            if (!progress || progress->findChild<QProgressBar*>()->value() < 90)
                return;
            seenValue = progress->findChild<QProgressBar*>()->value();
            QTest::keyClick(progress, Qt::Key_Escape);
        });
        poll.start(20);
        bool stopped = false;
        FileWork::Run(m_form, FileWork::Kind::Open, QStringLiteral("slow.txt"), [&](WorkProgress& progress) {
            workUntilStopped(progress);
            stopped = true;
        });
        poll.stop();
        QVERIFY(stopped);
        QVERIFY(seenValue >= 900);
        QVERIFY(typedWhileWorking);
        QCOMPARE(memo->Text(), text);
        QVERIFY(!m_form->N7->Checked());
        QVERIFY(!shownProgress());
        QTRY_COMPARE(memo->Text(), text + "typed");
        QTRY_VERIFY(m_form->N7->Checked());
    }

    // Esc stops the work before the progress window is there, too, and is
    // not handed on; the window does not close while the work runs.
    void escapeAndCloseWhileWorking()
    {
        QTimer::singleShot(30, m_form, [this] {
            m_form->close();
            QTest::keyClick(m_form->Memo1, Qt::Key_Escape);
        });
        bool stopped = false;
        FileWork::Run(m_form, FileWork::Kind::Save, QStringLiteral("slow.txt"), [&](WorkProgress& progress) {
            workUntilStopped(progress);
            stopped = true;
        });
        QVERIFY(stopped);
        QVERIFY(m_form->isVisible());
        QVERIFY(!WorkGate::Holding());
    }

    // Given up, an open leaves the editor as it was, and a save the old
    // file as it was with nothing beside it, whether it would have replaced
    // the file or written into it (a file with a second link). Esc comes as
    // soon as the work runs.
    void abandonedOpenAndSave_data()
    {
        QTest::addColumn<bool>("secondLink");
        QTest::newRow("replaced") << false;
        QTest::newRow("written in place") << true;
    }
    void abandonedOpenAndSave()
    {
        QFETCH(bool, secondLink);
        TMemo* memo = m_form->Memo1;
        const QString big = path("big.txt");
        writeFile(big, QByteArray(20'000'000, 'x'));
        const QString text = memo->Text();
        memo->SetSelection(2, 4);
        const auto escapeSoon = [memo] { onceWorkRuns(memo, [memo] { QTest::keyClick(memo, Qt::Key_Escape); }); };
        escapeSoon();
        memo->Lines()->LoadFromFile(big);
        QCOMPARE(memo->Text(), text);
        QCOMPARE(memo->SelectionStart(), 2);
        QCOMPARE(memo->SelectionEnd(), 4);
        QVERIFY(!memo->Modified());
        QVERIFY(!memo->Lines()->Encoding);

        memo->Lines()->LoadFromFile(big);
        QCOMPARE(memo->Buffer().Length(), 20'000'000);
        const QString old = path("old.txt");
        writeFile(old, "old contents");
        if (secondLink)
            QCOMPARE(::link(QFile::encodeName(old).constData(), QFile::encodeName(path("link.txt")).constData()), 0);
        const QStringList before = filesInFolder();
        escapeSoon();
        memo->Lines()->SaveToFile(old);
        QCOMPARE(readAll(old), QByteArray("old contents"));
        QCOMPARE(filesInFolder(), before);
        QTRY_VERIFY(!WorkGate::Holding());
    }

    // A save that writes into the old file can be given up while it keeps
    // the old contents aside; once it starts to write over them, Esc, its
    // Cancel button and its close button are refused, the progress window
    // says so and stays, and the save finishes.
    void escapeAtEachPhaseOfAnInPlaceSave_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::newRow("keeping the old contents aside") << false;
        QTest::newRow("writing over them") << true;
    }
    void escapeAtEachPhaseOfAnInPlaceSave()
    {
        QFETCH(bool, committed);
        const QString target = path("linked.txt");
        writeFile(target, "old contents");
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(path("other.txt")).constData()), 0);
        const QStringList before = filesInFolder();

        std::atomic<bool> reached {false};
        std::atomic<bool> answered {false};
        bool stayed = false;
        bool saysFinishing = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            ProgressWindow* progress = shownProgress();
            if (!reached || !progress || answered)
                return;
            if (committed && progress->Cancellable())
                return;
            QTest::keyClick(progress, Qt::Key_Escape);
            if (committed) {
                progress->findChild<QPushButton*>()->click();
                progress->close();
                stayed = progress->isVisible();
                saysFinishing = progress->findChild<QLabel*>()->text().contains(QLatin1String("no longer"));
            }
            answered = true;
        });
        poll.start(10);
        bool replaced = false;
        FileWork::Run(m_form, FileWork::Kind::Save, target, [&](WorkProgress& progress) {
            FileWriter writer(target);
            writer.Write("new contents");
            writer.Sync();
            replaced = writer.Commit([&] {
                // The old contents are aside; the old file is next.
                const bool mayGoOn = committed && progress.Commit();
                reached = true;
                while (!answered)
                    QThread::msleep(1);
                return mayGoOn || progress.Commit();
            });
        });
        poll.stop();
        QVERIFY(answered);
        QCOMPARE(replaced, committed);
        QCOMPARE(readAll(target), committed ? QByteArray("new contents") : QByteArray("old contents"));
        QCOMPARE(readAll(path("other.txt")), readAll(target));
        QCOMPARE(filesInFolder(), before);
        QCOMPARE(stayed, committed);
        QCOMPARE(saysFinishing, committed);
        QVERIFY(!shownProgress());
    }

    // What the work throws, the caller catches, with its message.
    void failuresReachTheCaller()
    {
        try {
            FileWork::Run(m_form, FileWork::Kind::Open, QStringLiteral("missing.txt"), [](WorkProgress&) {
                throw EFOpenError(QStringLiteral("Cannot open file \"missing.txt\". No such file or directory"));
            });
            QFAIL("nothing was thrown");
        } catch (const EFOpenError& error) {
            QCOMPARE(error.Message(), QStringLiteral("Cannot open file \"missing.txt\". No such file or directory"));
        }
    }

    // Each command, pressed as a screen reader presses it while an open or
    // a save runs, waits for the work to end; the save writes the text it
    // started with, and the open's text is there before the command runs.
    void commandsWaitForTheWork_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QString>("item");
        for (const bool saving : {false, true}) {
            for (const char* item : {"N2", "N3", "N41", "N5", "N6", "N7"})
                QTest::addRow("%s during %s", item, saving ? "a save" : "an open") << saving << QString::fromLatin1(item);
        }
    }
    void commandsWaitForTheWork()
    {
        QFETCH(bool, saving);
        QFETCH(QString, item);
        TMemo* memo = m_form->Memo1;
        writeFile(path("opened.txt"), "opened text");
        writeFile(path("later.txt"), "opened later");
        memo->SetText(QStringLiteral("the text at the start"));
        auto* menuItem = m_form->findChild<TMenuItem*>(item);
        QVERIFY(menuItem);

        int ran = 0;
        bool ranWhileWorking = false;
        QString textWhenRun;
        const TNotifyEvent command = menuItem->OnClick;
        menuItem->OnClick = [&](TObject* sender) {
            ++ran;
            ranWhileWorking = ranWhileWorking || WorkGate::Busy();
            textWhenRun = memo->Text();
            command(sender);
        };
        // The dialogs of the two file commands, when they come.
        ModalAnswers answers({answerDialog(item == QLatin1String("N2") ? path("later-save.txt") : path("later.txt"))});
        onceWorkRuns(memo, [menuItem] { pressThroughAccessibility(menuItem); });
        if (saving)
            memo->Lines()->SaveToFile(path("saved.txt"));
        else
            memo->Lines()->LoadFromFile(path("opened.txt"));
        QCOMPARE(ran, 0);
        QTRY_COMPARE(ran, 1);
        QTRY_VERIFY(!WorkGate::Holding());
        QVERIFY(!ranWhileWorking);
        QCOMPARE(textWhenRun, saving ? QStringLiteral("the text at the start") : QStringLiteral("opened text"));
        if (saving)
            QCOMPARE(readAll(path("saved.txt")), QByteArray("the text at the start"));
        if (item == QLatin1String("N3"))
            QCOMPARE(memo->Text(), QStringLiteral("opened later"));
        if (item == QLatin1String("N2"))
            QCOMPARE(readAll(path("later-save.txt")), textWhenRun.toLatin1());
        menuItem->OnClick = command;
    }

    // Keys and input-method text that reach the window while an open runs
    // arrive when it is done, in order, where the focus is.
    void keysTypedDuringAnOpenArriveAfterIt()
    {
        TMemo* memo = m_form->Memo1;
        writeFile(path("opened.txt"), "line one\r\nline two");
        onceWorkRuns(memo, [memo] {
            QTest::keyClicks(memo, "ab");
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("ж"));
            QApplication::sendEvent(memo, &commit);
            QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(memo, "c");
        });
        memo->Lines()->LoadFromFile(path("opened.txt"));
        QCOMPARE(memo->Text(), QStringLiteral("line one\r\nline two"));
        QTRY_COMPARE(memo->Text(), QStringLiteral("abжline one\r\nline twoc"));
        QVERIFY(!WorkGate::Holding());
    }

    // While the progress window shows, typing stays the text's. The
    // offscreen platform gives the progress window the focus, as some window
    // managers do whatever it asks; keys typed into it, as into the window,
    // arrive in the text when the work is done, in order, and neither a
    // space nor Return is taken for its Cancel. Esc, a click on Cancel, and
    // Tab to it then Space still give the work up.
    void typingWhileTheProgressWindowShows_data()
    {
        QTest::addColumn<bool>("intoProgress");
        QTest::addColumn<QString>("ending");
        QTest::newRow("into the window") << false << "";
        QTest::newRow("into the progress window") << true << "";
        QTest::newRow("into it, then Esc") << true << "Escape";
        QTest::newRow("into it, then a click on Cancel") << true << "click";
        QTest::newRow("into it, then Tab and Space") << true << "Tab Space";
        QTest::newRow("into the window, then a click on Cancel") << false << "click";
    }
    void typingWhileTheProgressWindowShows()
    {
        QFETCH(bool, intoProgress);
        QFETCH(QString, ending);
        TMemo* memo = m_form->Memo1;
        memo->SetText(QStringLiteral("text "));
        memo->SetSelection(5, 5);

        std::atomic<bool> finish {false};
        QPointer<ProgressWindow> progress;
        bool cancelTakesSpace = true;
        bool cancelTakesReturn = true;
        bool typed = false;
        bool looked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!progress) {
                progress = shownProgress();
                return;
            }
            // A tick later, showing it has given it the focus.
            if (!looked) {
                looked = true;
                auto* cancel = progress->findChild<QPushButton*>();
                cancelTakesSpace = progress->focusWidget() == cancel;
                cancelTakesReturn = cancel->isDefault() || cancel->autoDefault();
                if (intoProgress)
                    progress->activateWindow();
            }
            if (typed || (intoProgress && QApplication::activeWindow() != progress))
                return;
            typed = true;
            QWindow* target = (intoProgress ? static_cast<QWidget*>(progress) : m_form)->windowHandle();
            for (const char key : QByteArrayView("ab cd"))
                QTest::keyClick(target, key);
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, 'e');
            for (const QString& key : ending.split(u' ', Qt::SkipEmptyParts)) {
                if (key == QLatin1String("click"))
                    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
                else
                    QTest::keyClick(progress->windowHandle(), QKeySequence(key)[0].key());
            }
            finish = true;
        });
        poll.start(10);
        bool stopped = false;
        FileWork::Run(m_form, FileWork::Kind::Open, QStringLiteral("slow.txt"), [&](WorkProgress& work) {
            for (qint64 done = 0; !work.Stopping() && !finish; ++done) {
                work.Report(std::min<qint64>(done, 99), 100);
                QThread::msleep(2);
            }
            // What gave it up came before the end of the typing.
            stopped = work.Stopping();
        });
        poll.stop();
        QVERIFY(typed);
        QCOMPARE(stopped, !ending.isEmpty());
        QTRY_COMPARE(memo->Text(), QStringLiteral("text ab cd\r\ne"));
        // Nor would they be with a different focus.
        QVERIFY(!cancelTakesSpace);
        QVERIFY(!cancelTakesReturn);
    }

    // Alt+Space in the progress window opens its window menu, whose keys
    // are its own: neither gives the work up or types into the text.
    void windowMenuKeyWhileWorkRuns()
    {
        TMemo* memo = m_form->Memo1;
        memo->SetText(QStringLiteral("text "));
        memo->SetSelection(5, 5);
        std::atomic<bool> finish {false};
        QPointer<ProgressWindow> progress;
        QPointer<QMenu> menu;
        bool pressed = false;
        bool menuOpened = false;
        bool menuClosed = false;
        // The menu runs a loop of its own, in which a timer whose call is
        // under way does not fire again: a second one works the menu.
        QTimer onMenu;
        QObject::connect(&onMenu, &QTimer::timeout, [&] {
            if (menuOpened || !(menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())))
                return;
            menuOpened = true;
            // A letter no item takes, which the text would.
            QTest::keyClick(menu, Qt::Key_Q);
            QTest::keyClick(menu, Qt::Key_Escape);
            menuClosed = !menu || !menu->isVisible();
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!progress) {
                progress = shownProgress();
                if (progress)
                    progress->activateWindow();
                return;
            }
            if (pressed || QApplication::activeWindow() != progress)
                return;
            pressed = true;
            onMenu.start(10);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, Qt::AltModifier);
            onMenu.stop();
            finish = true;
        });
        poll.start(10);
        bool stopped = false;
        FileWork::Run(m_form, FileWork::Kind::Open, QStringLiteral("slow.txt"), [&](WorkProgress& work) {
            while (!work.Stopping() && !finish)
                QThread::msleep(2);
            stopped = work.Stopping();
        });
        poll.stop();
        QVERIFY2(menuOpened, "Alt+Space opened no window menu");
        QVERIFY(menuClosed);
        QVERIFY(!stopped);
        // Once what was kept is handed on.
        QTRY_VERIFY(!WorkGate::Holding());
        QCOMPARE(memo->Text(), QStringLiteral("text "));
    }

    // The end of the session during a save (SIGTERM, as at log-off) ends
    // the program once the save is done, with the new text in the file.
    // Last: the application's loop has been told to end.
    void terminateDuringASaveFinishesItFirst()
    {
        TMemo* memo = m_form->Memo1;
        memo->SetText(QString(4'000'000, u'n'));
        writeFile(path("saved.txt"), "old");
        onceWorkRuns(memo, [] {
            struct sigaction crashHandler {};
            sigaction(SIGTERM, &ProgramTerminateAction(), &crashHandler);
            std::raise(SIGTERM);
            sigaction(SIGTERM, &crashHandler, nullptr);
        });
        memo->Lines()->SaveToFile(path("saved.txt"));
        QCOMPARE(readAll(path("saved.txt")), QByteArray(4'000'000, 'n'));
        QVERIFY(!Application->Terminated);
        QTRY_VERIFY(Application->Terminated);
    }
};

MEMO_WIDGET_TEST_MAIN(TestFileWork)
#include "tst_filework.moc"
