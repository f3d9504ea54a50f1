#pragma once

#include "platform/FileWork.h"
#include "platform/ProgressWindow.h"
#include "platform/StyleServices.h"
#include "tests/support/FileDialogAnswers.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/WidgetTest.h"
#include "text/WorkProgress.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

// The fixture of the tests that run the file commands and long file work
// in the main window: a folder of the test's own, the dialogs answered as
// they come up (FileDialogAnswers.h), and the progress window.

// The progress window on the screen, if any.
inline ProgressWindow* shownProgress()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("FileProgress") && widget->isVisible())
            return qobject_cast<ProgressWindow*>(widget);
    }
    return nullptr;
}

// Work that goes on, reporting, until it is asked to stop.
inline void workUntilStopped(WorkProgress& progress)
{
    for (qint64 done = 0; !progress.Stopping(); ++done) {
        progress.Report(std::min<qint64>(done, 99), 100);
        QThread::msleep(2);
    }
}

// Runs file work that goes on until it is given up, and hands its progress
// window to the answer once it shows; the answer is to give the work up.
inline void answerProgress(QWidget* window, FileWork::Kind kind, const QString& fileName,
                           const std::function<void(ProgressWindow*)>& answer)
{
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ProgressWindow* progress = answered ? nullptr : shownProgress();
        if (!progress)
            return;
        answered = true;
        answer(progress);
    });
    poll.start(10);
    FileWork::Run(window, kind, fileName, workUntilStopped);
}

// Each test gets a fresh main window, with the widget-based dialogs the
// dark style brings, and a fresh folder for its files. A text whose
// encoding was never found is saved in code page 1252.
class FileCommandTest : public MainWindowTest {
    Q_OBJECT
protected:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // The files in the folder, hidden ones too.
    QStringList filesInFolder() const
    {
        return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

protected slots:
    void initTestCase()
    {
        // The dark style is on in the program, and with it the widget-based dialog.
        SetCustomStyleActive(true);
    }
    void init()
    {
        MainWindowTest::init();
        m_dir = std::make_unique<QTemporaryDir>();
        m_form->Memo1->Lines()->DefaultEncoding = TEncoding::Ansi(1252);
    }
    void cleanup()
    {
        MainWindowTest::cleanup();
        m_dir.reset();
    }
};
