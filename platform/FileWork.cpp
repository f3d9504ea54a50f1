#include "platform/FileWork.h"

#include "edit/WorkGate.h"
#include "platform/FormFrame.h"
#include "platform/ProgressWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <exception>
#include <memory>

namespace {

// A progress window comes up when the work takes longer than this.
constexpr int ProgressDelayMs = 333;
// How often it shows how far the work got.
constexpr int ProgressUpdateMs = 50;

// What the work that runs is: whether work runs at all the gate says.
struct RunningWork {
    WorkProgress* progress = nullptr;
    FileWork::Kind kind = FileWork::Kind::Open;
    QWidget* window = nullptr;
    // A widget pointer: it is looked at while the window is being destroyed.
    QPointer<QWidget> progressWindow;
};
RunningWork* g_details = nullptr;

// The work that runs, or null when the gate says none does.
RunningWork* running()
{
    return WorkGate::Busy() ? g_details : nullptr;
}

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

bool isEscape(const QEvent* event)
{
    return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

bool isKey(const QEvent* event)
{
    return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
        || event->type() == QEvent::ShortcutOverride;
}

// Stands between the window and its input while work runs, and until what
// it kept meanwhile has been handed on. Keys and input-method text are kept
// and arrive later, each where the focus is by then, as they would have from
// the window system's queue; Esc gives the work up instead. Clicks, wheel
// turns, context menus and drops do nothing while the work runs, but the
// window's caption bar and edges still move and resize it. The progress
// window's clicks and the keys that work it stay its own; other keys and
// text that reach it, when a window manager gives it the focus, were typed
// for the text and are kept with the rest.
class HeldInput : public QObject {
public:
    // Installed anew, it sees events before every other filter of the
    // application, the window's shortcut matching among them.
    static void Install()
    {
        static QPointer<HeldInput> instance;
        if (!instance)
            instance = new HeldInput(qApp);
        qApp->removeEventFilter(instance);
        qApp->installEventFilter(instance);
    }

protected:
    explicit HeldInput(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event == m_handingOn || !receiver->isWidgetType() || !WorkGate::Holding())
            return false;
        auto* widget = static_cast<QWidget*>(receiver);
        RunningWork* const work = running();
        if (work && work->progressWindow && isInside(widget, work->progressWindow)) {
            // No longer one while it is being destroyed.
            // Its window menu's keys are the menu's.
            const auto* progressWindow = qobject_cast<const ProgressWindow*>(work->progressWindow.data());
            const bool typed = progressWindow && widget->window() == progressWindow
                && (event->type() == QEvent::InputMethod
                    || (isKey(event) && !progressWindow->OwnsKey(static_cast<QKeyEvent*>(event))));
            if (!typed)
                return false;
            // Kept for the text: the progress window is gone when it arrives,
            // and the focus may not yet be back in the window.
            widget = work->window ? work->window->focusWidget() : nullptr;
            if (!widget)
                widget = work->window;
        }
        switch (event->type()) {
        case QEvent::KeyPress:
            if (work && isEscape(event)) {
                work->progress->Stop();
                m_escapeTaken = true;
                return true;
            }
            hold(widget, event);
            return true;
        case QEvent::KeyRelease:
            if (m_escapeTaken && isEscape(event)) {
                m_escapeTaken = static_cast<QKeyEvent*>(event)->isAutoRepeat();
                return true;
            }
            hold(widget, event);
            return true;
        case QEvent::InputMethod:
            hold(widget, event);
            return true;
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            // The key press itself comes back later, and is matched then.
            return true;
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return work != nullptr;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            // The window's own edges resize it; its caption bar moves it.
            return work && receiver != work->window && !isInCaptionBar(receiver);
        default:
            return false;
        }
    }

private:
    void hold(QWidget* receiver, const QEvent* event)
    {
        std::shared_ptr<QEvent> kept(event->clone());
        WorkGate::WhenIdle([this, kept, receiver = QPointer<QWidget>(receiver)] {
            QWidget* target = QApplication::focusWidget();
            if (!target)
                target = receiver;
            if (!target)
                return;
            const QEvent* outer = std::exchange(m_handingOn, kept.get());
            QCoreApplication::sendEvent(target, kept.get());
            m_handingOn = outer;
        });
    }

    // The kept event being handed on now, which passes.
    const QEvent* m_handingOn = nullptr;
    // The Esc that gave work up goes nowhere, its release neither.
    bool m_escapeTaken = false;
};

// The work is registered for its whole run: commands wait meanwhile.
class Registration {
public:
    explicit Registration(RunningWork& work) : m_outer(std::exchange(g_details, &work)) { WorkGate::Enter(); }
    ~Registration()
    {
        g_details = m_outer;
        WorkGate::Leave();
    }

private:
    RunningWork* m_outer;
};

} // namespace

void FileWork::Run(QWidget* window, Kind kind, const QString& fileName, const std::function<void(WorkProgress&)>& work)
{
    HeldInput::Install();
    const QString name = QFileInfo(fileName).fileName();
    const QString title = kind == Kind::Open ? QCoreApplication::translate("FileWork", "Opening %1").arg(name)
                                             : QCoreApplication::translate("FileWork", "Saving %1").arg(name);

    WorkProgress progress;
    RunningWork running {&progress, kind, window ? window->window() : nullptr, {}};
    const Registration registration(running);
    std::exception_ptr failure;
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);

    std::unique_ptr<ProgressWindow> progressWindow;
    QTimer update;
    QObject::connect(&update, &QTimer::timeout, &loop, [&] {
        if (!progressWindow) {
            progressWindow = std::make_unique<ProgressWindow>(title, title, running.window);
            QObject::connect(progressWindow.get(), &ProgressWindow::CancelRequested, &loop, [&progress] { progress.Stop(); });
            running.progressWindow = progressWindow.get();
            progressWindow->show();
            update.setInterval(ProgressUpdateMs);
        }
        if (progress.Committed() && progressWindow->Cancellable()) {
            progressWindow->SetCancellable(false);
            progressWindow->SetLabel(
                QCoreApplication::translate("FileWork", "Finishing the save of %1; it can no longer be cancelled.").arg(name));
        }
        progressWindow->SetProgress(progress.Done(), progress.Total());
    });
    update.start(ProgressDelayMs);

    thread->start();
    loop.exec();
    if (!thread->isFinished()) {
        // Only the end of the application ends the loop early: an open is
        // given up, and a save has no window left to show it, but finishes.
        GiveUpOpen();
        thread->wait();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void FileWork::GiveUpOpen()
{
    if (RunningWork* work = running(); work && work->kind == Kind::Open)
        work->progress->Stop();
}
