#pragma once

#include "app/Application.h"
#include "editor/Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>

// The program's own handling of SIGTERM, which QTest's crash handler takes
// over; a test that sends the signal puts it back for the moment.
inline struct sigaction& ProgramTerminateAction()
{
    static struct sigaction action {};
    return action;
}

// A widget test runs inside the same application objects as the program, so
// errors reach the real error box.
#define MEMO_WIDGET_TEST_MAIN(TestClass)                        \
    int main(int argc, char** argv)                             \
    {                                                           \
        MemoQApplication toolkit(argc, argv);                   \
        TApplication application(QStringLiteral("memo"));       \
        sigaction(SIGTERM, nullptr, &ProgramTerminateAction()); \
        TestClass test;                                         \
        return QTest::qExec(&test, argc, argv);                 \
    }

// Answers modal windows as they come up, one action each, in order. Arm it
// before the action that opens them.
class ModalAnswers : public QObject {
public:
    using Answer = std::function<void(QWidget*)>;

    explicit ModalAnswers(QList<Answer> answers) : m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::poll);
        m_timer.start(10);
    }

    int answered() const { return m_answered; }
    bool allAnswered() const { return m_answered == m_answers.size(); }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_last || m_answered >= m_answers.size())
            return;
        m_last = modal;
        m_answers[m_answered++](modal);
    }

    QList<Answer> m_answers;
    int m_answered = 0;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QString buttonText;
};

// Records a message box and presses its button.
inline ModalAnswers::Answer recordBox(SeenBox& seen)
{
    return [&seen](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box) {
            seen.title = QStringLiteral("<not a message box: %1>").arg(widget->metaObject()->className());
            widget->close();
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = int(box->buttons().size());
        seen.buttonText = box->buttons().first()->text();
        box->buttons().first()->click();
    };
}

// Each test of a subclass gets a fresh main window, shown and active.
class MainWindowTest : public QObject {
    Q_OBJECT
protected:
    TForm1* m_form = nullptr;

protected slots:
    void init()
    {
        m_form = new TForm1;
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form));
    }
    void cleanup()
    {
        delete m_form;
        m_form = nullptr;
    }
};
