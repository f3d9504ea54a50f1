#pragma once

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Memo.h"
#include "platform/Menus.h"

// The editor's one window: an edit control under a menu of six commands.
class TForm1 : public TForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    // The same window from form data already parsed.
    explicit TForm1(const FormObject& data, QWidget* parent = nullptr);

    TMemo* Memo1 = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* N3 = nullptr;
    TMenuItem* N41 = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;
    TOpenDialog* OpenDialog1 = nullptr;
    TMenuItem* N4 = nullptr;
    TMenuItem* N5 = nullptr;
    TMenuItem* N6 = nullptr;
    TMenuItem* N7 = nullptr;

    void N41Click(TObject* Sender);
    void N2Click(TObject* Sender);
    void N3Click(TObject* Sender);
    void N7Click(TObject* Sender);
    void N5Click(TObject* Sender);
    void N6Click(TObject* Sender);

private:
    // The fields the form data's components bind to, and the methods its events name.
    QList<FieldBinding> fields();
    MethodTable methods();
};

extern TForm1* Form1;
