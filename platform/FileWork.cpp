#include "platform/FileWork.h"

#include "platform/FormFrame.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <exception>

namespace {

// A progress window comes up when the work takes longer than this.
constexpr int ProgressDelayMs = 333;
// How often it shows how far the work got.
constexpr int ProgressUpdateMs = 50;
constexpr int ProgressSteps = 1000;

bool isInside(const QObject* object, const QObject* container)
{
    for (; object; object = object->parent()) {
        if (object == container)
            return true;
    }
    return false;
}

bool isInCaptionBar(const QObject* object)
{
    for (; object; object = object->parent()) {
        if (qobject_cast<const CaptionBar*>(object))
            return true;
    }
    return false;
}

// Keeps input from the window while the work runs: keys, clicks, drops and
// input methods never reach the text or the menus, and the window does not
// close. Its caption bar and edges still move and resize it, and Esc asks
// the work to stop.
class InputBlock : public QObject {
public:
    InputBlock(QWidget* window, WorkProgress& progress) : m_window(window), m_progress(progress)
    {
        qApp->installEventFilter(this);
    }
    ~InputBlock() override { qApp->removeEventFilter(this); }

    void SetDialog(QWidget* dialog) { m_dialog = dialog; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!receiver->isWidgetType() || (m_dialog && isInside(receiver, m_dialog)))
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                m_progress.Stop();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            // The window's own edges resize it; its caption bar moves it.
            return receiver != m_window && !isInCaptionBar(receiver);
        case QEvent::Close:
            if (receiver == m_window) {
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    QWidget* m_window;
    WorkProgress& m_progress;
    QPointer<QWidget> m_dialog;
};

} // namespace

void FileWork::Run(QWidget* window, const QString& label, const std::function<void(WorkProgress&)>& work)
{
    window = window ? window->window() : nullptr;
    WorkProgress progress;
    std::exception_ptr failure;
    QThread* const thread = QThread::create([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    InputBlock block(window, progress);

    std::unique_ptr<QProgressDialog> dialog;
    QTimer update;
    QObject::connect(&update, &QTimer::timeout, &loop, [&] {
        if (!dialog) {
            dialog = std::make_unique<QProgressDialog>(label, QProgressDialog::tr("Cancel"), 0, ProgressSteps, window);
            dialog->setObjectName(QStringLiteral("FileProgress"));
            dialog->setWindowTitle(label);
            dialog->setWindowModality(Qt::NonModal);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            // It shows now, when this says so, not when it thinks fit.
            dialog->setMinimumDuration(INT_MAX);
            QObject::connect(dialog.get(), &QProgressDialog::canceled, &loop, [&progress] { progress.Stop(); });
            QObject::connect(dialog.get(), &QDialog::rejected, &loop, [&progress] { progress.Stop(); });
            block.SetDialog(dialog.get());
            dialog->show();
            update.setInterval(ProgressUpdateMs);
        }
        // Without a known size it shows that work goes on.
        const qint64 total = progress.Total();
        if (total <= 0)
            dialog->setRange(0, 0);
        else
            dialog->setValue(int(std::min<qint64>(progress.Done(), total) * ProgressSteps / total));
    });
    update.setSingleShot(false);
    update.start(ProgressDelayMs);

    thread->start();
    loop.exec();
    // The loop may end before the work does, when the application quits.
    progress.Stop();
    thread->wait();
    delete thread;
    if (failure)
        std::rethrow_exception(failure);
}
