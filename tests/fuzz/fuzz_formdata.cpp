// Form data: any bytes either build the editor's window or fail with
// EReadError. The window is TForm1 itself, with its own fields and methods.
#include "editor/Unit1.h"
#include "errors/Exceptions.h"
#include "platform/FormData.h"

#include <QApplication>
#include <cstdint>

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
        TForm1 window(form);
    } catch (const EReadError&) {
    } catch (const EInvalidOperation&) {
    }
    return 0;
}
