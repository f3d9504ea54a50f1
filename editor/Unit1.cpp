/*
 * Ties the window's members and handlers to the names the form data uses, and carries out the menu
 * commands. Both constructors pass the same two tables, one for the components and one for the
 * events, and differ only in where the form data comes from. The handlers use the memo, the
 * dialogs and the menu item without checking for null, so those must be bound before a command
 * runs.
 */
#include "editor/Unit1.h"

#include "platform/CheckedMath.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent)
    : TForm(parent)
{
    ReadFormData(QStringLiteral("TForm1"), fields(), methods());
}

TForm1::TForm1(const FormObject& data, QWidget* parent)
    : TForm(parent)
{
    ApplyFormData(data, fields(), methods());
}

QList<FieldBinding> TForm1::fields()
{
    return {
        Field(QStringLiteral("Memo1"), Memo1),
        Field(QStringLiteral("MainMenu1"), MainMenu1),
        Field(QStringLiteral("N1"), N1),
        Field(QStringLiteral("N2"), N2),
        Field(QStringLiteral("N3"), N3),
        Field(QStringLiteral("N41"), N41),
        Field(QStringLiteral("SaveDialog1"), SaveDialog1),
        Field(QStringLiteral("OpenDialog1"), OpenDialog1),
        Field(QStringLiteral("N4"), N4),
        Field(QStringLiteral("N5"), N5),
        Field(QStringLiteral("N6"), N6),
        Field(QStringLiteral("N7"), N7),
    };
}

MethodTable TForm1::methods()
{
    // The entries capture this window, so they must not be called after it is gone.
    return {
        {QStringLiteral("N41Click"), [this](TObject* sender) { N41Click(sender); }},
        {QStringLiteral("N2Click"), [this](TObject* sender) { N2Click(sender); }},
        {QStringLiteral("N3Click"), [this](TObject* sender) { N3Click(sender); }},
        {QStringLiteral("N7Click"), [this](TObject* sender) { N7Click(sender); }},
        {QStringLiteral("N5Click"), [this](TObject* sender) { N5Click(sender); }},
        {QStringLiteral("N6Click"), [this](TObject* sender) { N6Click(sender); }},
    };
}

void TForm1::N41Click(TObject*)
{
    Close();
}

void TForm1::N2Click(TObject*)
{
    if (SaveDialog1->Execute())
        Memo1->Lines()->SaveToFile(SaveDialog1->FileName);
}

void TForm1::N3Click(TObject*)
{
    if (OpenDialog1->Execute())
        Memo1->Lines()->LoadFromFile(OpenDialog1->FileName);
}

void TForm1::N7Click(TObject*)
{
    // The check mark is what tells the two states apart: checked goes to both scroll bars and
    // clears the mark, unchecked goes to the vertical one and sets it. Bars and mark have to
    // change together, or the next click would set the bars already shown.
    if (N7->Checked()) {
        Memo1->SetScrollBars(TScrollStyle::ssBoth);
        N7->SetChecked(false);
    } else {
        Memo1->SetScrollBars(TScrollStyle::ssVertical);
        N7->SetChecked(true);
    }
}

void TForm1::N5Click(TObject*)
{
    const int size = Memo1->Font()->Size();
    // One step up, 12 to 13, through CheckedAdd because plain int addition past the limit is
    // undefined.
    Memo1->Font()->SetSize(CheckedAdd(size, 1));
}

void TForm1::N6Click(TObject*)
{
    const int size = Memo1->Font()->Size();
    Memo1->Font()->SetSize(CheckedAdd(size, -1));
}
