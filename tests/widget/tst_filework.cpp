// Long opens and saves run beside the window: a progress window comes up
// when they take long, Esc stops them, the text takes no input meanwhile,
// and what they throw reaches the caller.
#include "errors/Exceptions.h"
#include "platform/FileWork.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/WidgetTest.h"

#include <QDir>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QThread>

namespace {

QProgressDialog* shownProgress()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("FileProgress") && widget->isVisible())
            return qobject_cast<QProgressDialog*>(widget);
    }
    return nullptr;
}

// Work that goes on, reporting, until it is asked to stop.
void workUntilStopped(WorkProgress& progress)
{
    for (qint64 done = 0; !progress.Stopping(); ++done) {
        progress.Report(std::min<qint64>(done, 99), 100);
        QThread::msleep(2);
    }
}

} // namespace

class TestFileWork : public MainWindowTest {
    Q_OBJECT
private slots:
    void quickWorkShowsNothing()
    {
        bool ran = false;
        bool shown = false;
        FileWork::Run(m_form, QStringLiteral("Opening quick.txt"), [&](WorkProgress& progress) {
            progress.Report(1, 1);
            ran = true;
        });
        shown = shownProgress() != nullptr;
        QVERIFY(ran);
        QVERIFY(!shown);
    }

    // The progress window shows how far the work got; Esc in it stops the
    // work, and while it runs the text and the commands take no keys.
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
                // Typing, a shortcut and a click go nowhere.
                QTest::keyClicks(memo, "typed");
                QTest::keyClick(memo, Qt::Key_D, Qt::ControlModifier);
                QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            }
            QProgressDialog* progress = shownProgress();
            if (!progress || progress->value() < 90)
                return;
            seenValue = progress->value();
            QTest::keyClick(progress, Qt::Key_Escape);
        });
        poll.start(20);
        bool stopped = false;
        FileWork::Run(m_form, QStringLiteral("Opening slow.txt"), [&](WorkProgress& progress) {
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
        // Afterwards the text takes keys again.
        QTest::keyClicks(memo, "x");
        QCOMPARE(memo->Text().size(), text.size() + 1);
    }

    // Esc stops the work before the progress window is there, too, and the
    // window does not close while the work runs.
    void escapeAndCloseWhileWorking()
    {
        QTimer::singleShot(30, m_form, [this] {
            m_form->close();
            QTest::keyClick(m_form->Memo1, Qt::Key_Escape);
        });
        bool stopped = false;
        FileWork::Run(m_form, QStringLiteral("Saving slow.txt"), [&](WorkProgress& progress) {
            workUntilStopped(progress);
            stopped = true;
        });
        QVERIFY(stopped);
        QVERIFY(m_form->isVisible());
    }

    // Given up, an open leaves the editor as it was, and a save the old
    // file as it was with nothing beside it. Esc comes as soon as the
    // work runs.
    void abandonedOpenAndSave()
    {
        QTemporaryDir folder;
        TMemo* memo = m_form->Memo1;
        const QString big = folder.filePath("big.txt");
        writeFile(big, QByteArray(20'000'000, 'x'));
        const QString text = memo->Text();
        memo->SetSelection(2, 4);
        const auto escapeSoon = [memo] { QTimer::singleShot(0, memo, [memo] { QTest::keyClick(memo, Qt::Key_Escape); }); };
        escapeSoon();
        memo->Lines()->LoadFromFile(big);
        QCOMPARE(memo->Text(), text);
        QCOMPARE(memo->SelectionStart(), 2);
        QCOMPARE(memo->SelectionEnd(), 4);
        QVERIFY(!memo->Modified());
        QVERIFY(!memo->Lines()->Encoding);

        memo->Lines()->LoadFromFile(big);
        QCOMPARE(memo->Buffer().Length(), 20'000'000);
        const QString old = folder.filePath("old.txt");
        writeFile(old, "old contents");
        escapeSoon();
        memo->Lines()->SaveToFile(old);
        QCOMPARE(readAll(old), QByteArray("old contents"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList {"big.txt", "old.txt"}));
    }

    // What the work throws, the caller catches, with its message.
    void failuresReachTheCaller()
    {
        try {
            FileWork::Run(m_form, QStringLiteral("Opening missing.txt"), [](WorkProgress&) {
                throw EFOpenError(QStringLiteral("Cannot open file \"missing.txt\". No such file or directory"));
            });
            QFAIL("nothing was thrown");
        } catch (const EFOpenError& error) {
            QCOMPARE(error.Message(), QStringLiteral("Cannot open file \"missing.txt\". No such file or directory"));
        }
    }
};

MEMO_WIDGET_TEST_MAIN(TestFileWork)
#include "tst_filework.moc"
