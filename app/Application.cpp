/*
 * Starts the Qt toolkit, runs the start-up callback with its event loop, and turns escaped errors
 * into message boxes. RunApplication builds the toolkit first and the application object second,
 * and takes them down in reverse. The application object publishes itself through the global
 * Application pointer, which the toolkit class uses to pass on quit requests and errors thrown
 * while an event is delivered. A quit request, a termination signal and the closing of the main
 * form all lead to Terminate, which ends the loop that Run keeps going.
 */
#include "app/Application.h"

#include "app/ErrorText.h"
#include "app/MessageBoxes.h"
#include "edit/WorkGate.h"
#include "errors/Exceptions.h"
#include "platform/FileWork.h"
#include "platform/Font.h"
#include "style/StyleManager.h"

#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QDir>
#include <QTranslator>
#include <QSocketNotifier>
#include <csignal>
#include <cxxabi.h>
#include <new>
#include <sys/socket.h>
#include <typeinfo>
#include <unistd.h>

TApplication* Application = nullptr;

namespace {

QString executablePath()
{
    const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return path.isEmpty() ? QStringLiteral("memo") : path;
}

QString executableName()
{
    // With no slash lastIndexOf gives -1, so the fallback "memo" is kept whole; "/usr/bin/memo"
    // also gives "memo".
    const QString path = executablePath();
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString demangledName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates the name with malloc, so it is released with free; on failure the
    // raw type name is used instead.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && name ? name : type.name());
    std::free(name);
    return result;
}

// A polite kill at log-off or shutdown ends the program the way closing its
// window does.
int g_terminatePipe[2] = {-1, -1};

void onTerminateSignal(int)
{
    // A signal handler may call only async-signal-safe functions. It therefore just writes one
    // byte, and the notifier does the real work later in the event loop.
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_terminatePipe[1], &byte, 1);
}

void watchTerminateSignals(TApplication* application)
{
    // Without the socket pair no handler is installed, and the signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_terminatePipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_terminatePipe[0], QSocketNotifier::Read, application);
    QObject::connect(notifier, &QSocketNotifier::activated, application, [application] {
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(g_terminatePipe[0], &byte, 1);
        application->Terminate();
    });
    // The handlers go in last, once the descriptors they write to are valid and the notifier is
    // listening.
    struct sigaction action {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// Qt ends the process from inside QApplication when no display can be
// opened; say so the way any start-up error is said.
bool g_platformStarting = false;
// Takes the messages that platformMessageHandler does not turn into a start-up error.
QtMessageHandler g_previousHandler = nullptr;

void platformMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && g_platformStarting) {
        // The text goes to standard error because no box can be shown without a display.
        // PrintStartupError flushes it, which matters as _exit runs no destructors and flushes no
        // streams.
        PrintStartupError(StartupErrorText(QStringLiteral("EOSError"), executableName(), 0,
                                           QStringLiteral("Cannot open the display")));
        ::_exit(1);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

Translations::Translations(const QLocale& language)
{
    // A translator whose file fails to load is not installed, so those texts stay in English.
    if (m_toolkit.load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_toolkit);
    // Installed last, the editor's own texts are looked up first.
    if (m_own.load(language, QStringLiteral("memo"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(&m_own);
}

QStringList Translations::OwnLanguages()
{
    QStringList languages;
    // Cuts the 5 characters of "memo_" and the 3 of ".qm": "memo_pt_BR.qm" has 13 characters, so 5
    // are taken from index 5, giving "pt_BR".
    for (const QString& name : QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("memo_*.qm")}))
        languages.append(name.mid(5, name.size() - 8));
    return languages;
}

MemoQApplication::MemoQApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // The loop ends through Terminate, which the main form's Closed signal calls, and not because
    // no window happens to be visible.
    setQuitOnLastWindowClosed(false);
}

bool MemoQApplication::event(QEvent* event)
{
    // The session manager's last word when the session ends (XSMP Die) comes
    // as a quit request. Saving the session without ending it (a checkpoint)
    // asks for data and state only, and must leave the editor running.
    if (event->type() == QEvent::Quit && Application) {
        // The base class is not called, so the quit waits for Terminate's queued work instead of
        // ending the loop at once.
        Application->Terminate();
        return true;
    }
    return QApplication::event(event);
}

bool MemoQApplication::notify(QObject* receiver, QEvent* event)
{
    // Errors are stopped here because an exception must not travel through Qt's own event code.
    // False reports the event as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (Application)
            Application->HandleException(receiver, std::current_exception());
        return false;
    }
}

TApplication::TApplication(const QString& title)
    : Title(title), m_startupShow(QString::fromLocal8Bit(qgetenv("STARTUP_SHOW")).toLower())
{
    // Set before the rest of the set-up and before the start-up callback runs, since that callback
    // reaches the object through this pointer.
    Application = this;
    m_translations = std::make_unique<Translations>(QLocale());
    InstallFontSubstitutes();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    SetExceptionHandler([this](TObject* sender, std::exception_ptr error) { HandleException(sender, error); });
    TStyleManager::SetErrorDialog(ShowStyleErrorDialog);
    watchTerminateSignals(this);
}

TApplication::~TApplication()
{
    // Owned windows go first, then the handler that reports into them.
    m_otherForms.clear();
    m_mainForm.reset();
    // The handler captured this object, so it must be gone before the object is.
    SetExceptionHandler(nullptr);
    TStyleManager::SetErrorDialog(nullptr);
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
}

void TApplication::adoptForm(std::unique_ptr<TForm> form)
{
    // Only the first form is tied to Terminate; closing a later one leaves the program running.
    // CreateForm has already set the caller's pointer by now.
    if (m_mainForm) {
        m_otherForms.push_back(std::move(form));
        return;
    }
    m_mainForm = std::move(form);
    connect(m_mainForm.get(), &TForm::Closed, this, &TApplication::Terminate);
}

void TApplication::Run()
{
    if (!m_mainForm)
        return;
    if (ShowMainForm) {
        // The constructor lower-cased STARTUP_SHOW, so "Minimized" matches too; an unset or
        // unknown value shows the window normally.
        if (m_startupShow == QLatin1String("minimized"))
            m_mainForm->showMinimized();
        else if (m_startupShow == QLatin1String("maximized"))
            m_mainForm->showMaximized();
        else
            m_mainForm->show();
    }
    // Only Terminate ends the loop, as only the quit message ends the
    // platform's: should the toolkit end exec() by itself (a quit it asks
    // for its own reasons), the loop goes on.
    while (!Terminated)
        QApplication::exec();
}

void TApplication::Terminate()
{
    // Queued, so the work runs from inside the event loop even when Terminate is called before
    // Run: exit() has no effect on a loop that has not started.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A save the user started finishes first, with its progress
            // window; an open is given up.
            FileWork::GiveUpOpen();
            WorkGate::WhenIdle([this] {
                // The flag must be set before the loop returns, or Run would start it again.
                // exit() ends the loop without a Quit event, which MemoQApplication::event would
                // turn into another Terminate.
                Terminated = true;
                QCoreApplication::exit(0);
            });
        },
        Qt::QueuedConnection);
}

QWidget* TApplication::errorBoxOwner() const
{
    // May give null when no window is active and there is no main form; the box then has no owner.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return m_mainForm.get();
}

void TApplication::HandleException(TObject*, std::exception_ptr error)
{
    // A widget still holding the mouse would keep the clicks meant for the error box.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // Rethrowing lets the catch clauses sort the error by type. EAbort comes first and ends the
    // command without a box; errors of unknown type get the start-up form of the text.
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::bad_alloc&) {
        // What the failed command held is freed by now, enough for the box.
        ShowException(EOutOfMemory(QString::fromLatin1(Messages::SOutOfMemory)));
    } catch (...) {
        ShowStartupErrorBox(StartupErrorTextFor(std::current_exception(), executableName()));
    }
}

void TApplication::ShowException(const Exception& error)
{
    ShowErrorBox(errorBoxOwner(), Title, ErrorBoxText(error.Message()));
}

QString StartupErrorTextFor(std::exception_ptr error, const QString& executable)
{
    // Only Exception carries a raise address to look up; the others report the executable with
    // offset 0. bad_alloc must stand before std::exception, its base class, to get its own text.
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        const CodeLocation where = LocateCodeAddress(e.RaiseAddress(), executable);
        return StartupErrorText(QString::fromLatin1(e.ClassName()), where.moduleName, where.offset, e.Message());
    } catch (const std::bad_alloc&) {
        return StartupErrorText(QStringLiteral("EOutOfMemory"), executable, 0, QString::fromLatin1(Messages::SOutOfMemory));
    } catch (const std::exception& e) {
        return StartupErrorText(demangledName(typeid(e)), executable, 0, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return StartupErrorText(QStringLiteral("Exception"), executable, 0, QString());
    }
}

int RunApplication(int& argc, char** argv, const std::function<void()>& startup)
{
    const QString title = TitleFromExecutablePath(executablePath());
    std::unique_ptr<MemoQApplication> toolkit;
    std::unique_ptr<TApplication> application;
    // Stays 1 until the callback has returned normally.
    int exitCode = 1;
    try {
        g_previousHandler = qInstallMessageHandler(platformMessageHandler);
        // The flag covers the toolkit's constructor alone, so a fatal message after it goes to the
        // previous handler.
        g_platformStarting = true;
        toolkit = std::make_unique<MemoQApplication>(argc, argv);
        g_platformStarting = false;
        application = std::make_unique<TApplication>(title);
        startup();
        exitCode = application->ExitCode;
    } catch (...) {
        g_platformStarting = false;
        ShowStartupErrorBox(StartupErrorTextFor(std::current_exception(), executableName()));
        exitCode = 1;
    }
    // The forms and translators go while the toolkit still exists; widgets must not outlive
    // QApplication.
    application.reset();
    toolkit.reset();
    return exitCode;
}
