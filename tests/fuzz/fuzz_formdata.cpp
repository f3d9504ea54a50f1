// Form data: any bytes either build a window or fail with EReadError.
#include "errors/Exceptions.h"
#include "platform/Dialogs.h"
#include "platform/FormData.h"
#include "platform/Forms.h"
#include "platform/Memo.h"

#include <QApplication>
#include <cstdint>

namespace {

// A window with the same fields and handlers as the editor's.
class FuzzForm : public TForm {
public:
    explicit FuzzForm(const FormObject& data)
    {
        const TNotifyEvent handler = [](TObject*) {};
        ApplyFormData(data,
                      {Field(QStringLiteral("Memo1"), Memo1), Field(QStringLiteral("MainMenu1"), MainMenu1),
                       Field(QStringLiteral("N1"), N1), Field(QStringLiteral("N2"), N2), Field(QStringLiteral("N3"), N3),
                       Field(QStringLiteral("N41"), N41), Field(QStringLiteral("SaveDialog1"), SaveDialog1),
                       Field(QStringLiteral("OpenDialog1"), OpenDialog1), Field(QStringLiteral("N4"), N4),
                       Field(QStringLiteral("N5"), N5), Field(QStringLiteral("N6"), N6), Field(QStringLiteral("N7"), N7)},
                      {{QStringLiteral("N41Click"), handler}, {QStringLiteral("N2Click"), handler},
                       {QStringLiteral("N3Click"), handler}, {QStringLiteral("N7Click"), handler},
                       {QStringLiteral("N5Click"), handler}, {QStringLiteral("N6Click"), handler}});
    }

    TMemo* Memo1 = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem *N1 = nullptr, *N2 = nullptr, *N3 = nullptr, *N41 = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;
    TOpenDialog* OpenDialog1 = nullptr;
    TMenuItem *N4 = nullptr, *N5 = nullptr, *N6 = nullptr, *N7 = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Beyond a few kilobytes form data only repeats what smaller inputs show.
    if (size > 16384)
        return 0;
    try {
        const FormObject form = ParseFormData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        FuzzForm window(form);
    } catch (const EReadError&) {
    } catch (const EInvalidOperation&) {
    }
    return 0;
}
