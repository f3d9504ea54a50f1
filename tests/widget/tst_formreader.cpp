// Form data builds a window, each component reading its own stored
// properties, or fails with EReadError naming the component and property.
#include "errors/Exceptions.h"
#include "platform/Dialogs.h"
#include "platform/FormData.h"
#include "platform/Forms.h"
#include "platform/Memo.h"
#include "tests/support/WidgetTest.h"

namespace {

// A window with a field of each class the reader makes, and one method.
class SmallForm : public TForm {
public:
    // The pointers start null through their member initializers, which run before this body, so
    // what the reader stores here stays. An EReadError thrown by the reader leaves the
    // constructor, and then no SmallForm exists to look at.
    explicit SmallForm(const QByteArray& data)
    {
        // Form data knows fields and methods only as text, so the form passes two tables: one from
        // component name to pointer, one from method name to the code it runs. A component whose
        // name is in no Field entry is an error, as is an OnClick naming a method outside the
        // second table.
        ApplyFormData(ParseFormData(data),
                      {Field(QStringLiteral("Memo1"), Memo1), Field(QStringLiteral("MainMenu1"), MainMenu1),
                       Field(QStringLiteral("N1"), N1), Field(QStringLiteral("N2"), N2),
                       Field(QStringLiteral("SaveDialog1"), SaveDialog1)},
                      {{QStringLiteral("N2Click"), [this](TObject*) { ++clicks; }}});
    }

    TMemo* Memo1 = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* N2 = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;
    // Counts runs of N2Click, the one sign that a stored method name was tied to its code.
    int clicks = 0;
};

// Form data for a form F with these properties and components (JSON lists
// without their brackets).
QByteArray formData(const char* properties, const char* components)
{
    // Both arguments go between brackets as they are, so several entries need their own commas.
    // The form's name F is what the expected messages for form properties begin with.
    return QByteArray(R"({"name":"F","class":"TF","properties":[)") + properties + R"(],"components":[)" + components + "]}";
}

const char* const Memo = R"({"name":"Memo1","class":"TMemo","properties":[["Lines",["a","b"]],["Align","alClient"],["Left",0],["Width",10],["TabOrder",0]]})";
// N2 lies inside N1, which lies inside the menu, so reading it takes two levels of nesting. The
// shortcut 16467 is 0x4053: 0x4000 for Ctrl plus 0x53 for the letter S.
const char* const Menu = R"({"name":"MainMenu1","class":"TMainMenu","properties":[["Left",1],["Top",2]],"components":[
    {"name":"N1","class":"TMenuItem","properties":[["Caption","File"]],"components":[
        {"name":"N2","class":"TMenuItem","properties":[["Caption","Save"],["ShortCut",16467],["OnClick","N2Click"]]}]}]})";
const char* const Dialog = R"({"name":"SaveDialog1","class":"TSaveDialog","properties":[["DefaultExt",".txt"],["Left",3],["Top",4]]})";
// Menu names a component that the data lists only after these properties, so the reference can't
// be settled by reading straight through.
const char* const FormProperties = R"(["Left",0],["Top",0],["Caption","Title"],["ClientWidth",300],["ClientHeight",200],
    ["Color","clBtnFace"],["Font.Charset","DEFAULT_CHARSET"],["Font.Color","clWindowText"],["Font.Height",-12],
    ["Font.Name","Segoe UI"],["Font.Style",["fsBold"]],["Menu","MainMenu1"],["OldCreateOrder",true],
    ["PixelsPerInch",96],["TextHeight",15])";

// More is appended straight after the dialog, so it must bring its own leading comma, as in the
// rows that add a second edit control or a taken name.
QByteArray withAll(const QByteArray& more = {})
{
    return formData(FormProperties, QByteArray(Memo) + "," + Menu + "," + Dialog + more);
}

} // namespace

class TestFormReader : public QObject {
    Q_OBJECT
private slots:
    void everyClassReadsItsProperties()
    {
        SmallForm form(withAll());
        QCOMPARE(form.windowTitle(), QStringLiteral("Title"));
        QCOMPARE(form.Font()->Height(), -12);
        QCOMPARE(form.Font()->Name(), QStringLiteral("Segoe UI"));
        QVERIFY(form.Font()->ToQFont().bold());
        // Two stored lines give two line ends: the last line is ended as well.
        QCOMPARE(form.Memo1->Text(), QStringLiteral("a\r\nb\r\n"));
        QCOMPARE(form.Menu(), form.MainMenu1);
        QCOMPARE(form.N2->Caption(), QStringLiteral("Save"));
        QCOMPARE(form.N2->ShortCut(), TShortCut(0x4053));
        // Clicking goes through the stored OnClick, so a count of one shows that the name N2Click
        // led to the form's lambda.
        form.N2->Click();
        QCOMPARE(form.clicks, 1);
        QCOMPARE(form.SaveDialog1->DefaultExt, QStringLiteral(".txt"));
    }

    // Each message reads "Error reading", the component, a dot, the property, then the reason.
    // Where the component itself is refused, "class", "name" or "components" stands in the
    // property's place.
    void errors_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");
        auto row = [](const char* name, const QByteArray& data, const char* message) {
            QTest::newRow(name) << data << QString::fromUtf8(message);
        };
        row("unknown form property", formData(R"(["Bogus",1])", ""), "Error reading F.Bogus: Property Bogus does not exist");
        row("unknown font property", formData(R"(["Font.Size",9])", ""), "Error reading F.Font.Size: Property Font.Size does not exist");
        row("text for a number", formData(R"(["ClientWidth","wide"])", ""), "Error reading F.ClientWidth: Invalid property value");
        // Rounding or cutting 1.5 to a whole number would hide the mistake, so it is refused.
        row("fraction for a number", formData(R"(["ClientHeight",1.5])", ""), "Error reading F.ClientHeight: Invalid property value");
        // 4294967296 is 2 to the 32nd; cut to 32 bits it would become 0 and pass for a good
        // position.
        row("number beyond 32 bits", formData(R"(["Left",4294967296])", ""), "Error reading F.Left: Invalid property value");
        row("number for a truth value", formData(R"(["OldCreateOrder",1])", ""), "Error reading F.OldCreateOrder: Invalid property value");
        row("number among font styles", formData(R"(["Font.Style",[1]])", ""), "Error reading F.Font.Style: Invalid property value");
        // Memo1 is present in this data, so the name can be found; what fails is its class.
        row("menu that is no menu", formData(R"(["Menu","Memo1"])", Memo), "Error reading F.Menu: Invalid property value");
        // The dialog does take Left and Top, as the full form shows, but not a size.
        row("edit control size on a dialog", formData("", R"({"name":"SaveDialog1","class":"TSaveDialog","properties":[["Width",1]]})"),
            "Error reading SaveDialog1.Width: Property Width does not exist");
        row("size of the menu", formData("", R"({"name":"MainMenu1","class":"TMainMenu","properties":[["Width",1]]})"),
            "Error reading MainMenu1.Width: Property Width does not exist");
        row("text for a position", formData("", R"({"name":"MainMenu1","class":"TMainMenu","properties":[["Top","up"]]})"),
            "Error reading MainMenu1.Top: Invalid property value");
        row("edit control not filling the window", formData("", R"({"name":"Memo1","class":"TMemo","properties":[["Align","alTop"]]})"),
            "Error reading Memo1.Align: Invalid property value");
        row("lines not a list", formData("", R"({"name":"Memo1","class":"TMemo","properties":[["Lines","a"]]})"),
            "Error reading Memo1.Lines: Invalid property value");
        row("caption on the edit control", formData("", R"({"name":"Memo1","class":"TMemo","properties":[["Caption","a"]]})"),
            "Error reading Memo1.Caption: Property Caption does not exist");
        // The form has no field Memo2 either, so this message also fixes the order: the limit of
        // one edit control is reported ahead of the missing field.
        row("second edit control", withAll(R"(,{"name":"Memo2","class":"TMemo"})"),
            "Error reading Memo2.class: The window holds one edit control");
        row("menu item outside a menu", formData("", R"({"name":"N1","class":"TMenuItem"})"),
            "Error reading N1.class: Class TMenuItem not found");
        row("edit control inside a menu", formData("", R"({"name":"MainMenu1","class":"TMainMenu","components":[{"name":"Memo1","class":"TMemo"}]})"),
            "Error reading Memo1.class: A menu holds only menu items");
        row("unknown class", formData("", R"({"name":"B","class":"TButton"})"), "Error reading B.class: Class TButton not found");
        // The first N1 sits inside the menu and the second beside it, so names must be unique
        // across the whole form, not just within one owner. The taken name is reported ahead of
        // the mismatch with the field's class.
        row("name taken", withAll(R"(,{"name":"N1","class":"TSaveDialog"})"),
            "Error reading N1.name: A component named N1 already exists");
        row("no field of that name", formData("", R"({"name":"Other","class":"TSaveDialog"})"),
            "Error reading Other.name: Field Other not found");
        row("field of another class", formData("", R"({"name":"Memo1","class":"TSaveDialog"})"),
            "Error reading Memo1.class: Field Memo1 is not a TSaveDialog");
        row("components of the edit control", formData("", R"({"name":"Memo1","class":"TMemo","components":[{"name":"N1","class":"TMenuItem"}]})"),
            "Error reading Memo1.components: Memo1 owns no components");
        // 65536 is one more than 16 bits hold; cut down it would be 0 instead of an error.
        row("shortcut beyond 16 bits", formData("", R"({"name":"MainMenu1","class":"TMainMenu","components":[{"name":"N1","class":"TMenuItem","properties":[["ShortCut",65536]]}]})"),
            "Error reading N1.ShortCut: Invalid property value");
        row("unknown method", formData("", R"({"name":"MainMenu1","class":"TMainMenu","components":[{"name":"N1","class":"TMenuItem","properties":[["OnClick","Gone"]]}]})"),
            "Error reading N1.OnClick: Invalid property value: method Gone not found");
        // A menu item can be checked while the program runs, but the reader doesn't take that
        // state from form data.
        row("checked item", formData("", R"({"name":"MainMenu1","class":"TMainMenu","components":[{"name":"N1","class":"TMenuItem","properties":[["Checked",true]]}]})"),
            "Error reading N1.Checked: Property Checked does not exist");
    }
    void errors()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        try {
            SmallForm form(data);
            // Reached only if the bad data was accepted. The handler below takes EReadError alone,
            // so a failure of another type doesn't count as the expected one.
            QFAIL("no error");
        } catch (const EReadError& e) {
            QCOMPARE(e.Message(), message);
        }
    }
};

MEMO_WIDGET_TEST_MAIN(TestFormReader)
#include "tst_formreader.moc"
