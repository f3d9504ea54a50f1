#pragma once

#include "platform/Dispatch.h"
#include "platform/Forms.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>
#include <exception>
#include <functional>
#include <memory>

class Exception;

// The toolkit's texts (the dialogs, the boxes, the context menu, the window
// menu) and the editor's own few in a language, with English where there is
// no translation, for as long as the object lives. The texts the commands
// show stay as they are.
class Translations {
public:
    explicit Translations(const QLocale& language);
    // The languages the editor's own texts are translated into: "de",
    // "pt_BR", ...
    static QStringList OwnLanguages();

private:
    QTranslator m_toolkit;
    QTranslator m_own;
};

// The toolkit application; no error escapes one event into the event loop,
// and the end of the session ends the program.
class MemoQApplication : public QApplication {
    Q_OBJECT
public:
    MemoQApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;
};

// The application object: owns the main window, runs the loop, reports errors.
class TApplication : public QObject {
    Q_OBJECT
public:
    explicit TApplication(const QString& title);
    ~TApplication() override;

    QString Title;
    bool MainFormOnTaskBar = false;
    bool ShowMainForm = true;
    bool Terminated = false;
    int ExitCode = 0;

    void Initialize();

    // Creates a form; the first one becomes the main window.
    template <typename TFormClass>
    void CreateForm(TFormClass*& reference)
    {
        reference = nullptr;
        auto form = std::make_unique<TFormClass>();
        reference = form.get();
        adoptForm(std::move(form));
    }

    // Shows the main window and runs the loop until Terminate.
    void Run();
    // Asks the loop to end once it takes its next event.
    void Terminate();

    // Reports an error that escaped a command; the program carries on.
    void HandleException(TObject* Sender, std::exception_ptr error = std::current_exception());
    void ShowException(const Exception& error);

private:
    void adoptForm(std::unique_ptr<TForm> form);
    QWidget* errorBoxOwner() const;

    std::unique_ptr<TForm> m_mainForm;
    std::vector<std::unique_ptr<TForm>> m_otherForms;
    QString m_startupShow;
    std::unique_ptr<Translations> m_translations;
};

extern TApplication* Application;

// Everything from the platform's start to the program's end inside one error
// trap: an error before the loop runs shows the start-up error box and gives
// exit code 1. Returns the exit code.
int RunApplication(int& argc, char** argv, const std::function<void()>& startup);

// The start-up error box text for any error.
QString StartupErrorTextFor(std::exception_ptr error, const QString& executableName);
