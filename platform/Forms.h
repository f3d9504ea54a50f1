#pragma once

#include "platform/Dispatch.h"
#include "platform/Font.h"
#include "platform/FormData.h"
#include "platform/FormFrame.h"
#include "platform/Menus.h"

#include <QMainWindow>
#include <QMenuBar>
#include <functional>

// Binds a component read from the form data to the form's field of that name.
struct FieldBinding {
    QString name;
    std::function<bool(QObject*)> assign;
};

template <typename T>
FieldBinding Field(const QString& name, T*& field)
{
    return {name, [&field](QObject* component) {
                field = qobject_cast<T*>(component);
                return field != nullptr;
            }};
}

// A top-level window built from its form data. Its menu matches shortcut keys
// before the focused control sees them.
class TForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    TFont* Font() const { return m_font; }
    QMenuBar* MenuBar() const { return m_menuBar; }
    // The caption bar the window draws while a custom style is active, else null.
    CaptionBar* OwnCaptionBar() const { return m_frame ? m_frame->Bar() : nullptr; }
    TMainMenu* Menu() const { return m_menu; }

    // Closing asks nobody anything; the application ends when its main
    // window closes.
    void Close();

signals:
    void Closed();

protected:
    // Creates the components of the form data resource of the class, binds
    // them to the fields and their events to the methods.
    void ReadFormData(const QString& className, const QList<FieldBinding>& fields, const MethodTable& methods);
    // The same from form data already parsed.
    void ApplyFormData(const FormObject& root, const QList<FieldBinding>& fields, const MethodTable& methods);

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Reader;

    void setMenu(TMainMenu* menu);
    bool offerShortCut(QObject* receiver, QEvent* event);

    TFont* m_font;
    TMainMenu* m_menu = nullptr;
    QMenuBar* m_menuBar = nullptr;
    // Drawn by the window itself while a custom style is active, else null.
    FormFrame* m_frame = nullptr;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
};
