// The stored style: any bytes either load or fail with the reading errors the
// program defines.
#include "errors/Exceptions.h"
#include "style/DarkStyle.h"
#include "style/StyleData.h"
#include "style/StyleManager.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ReadStyleName(bytes);
    try {
        StyleRegistry registry;
        registry.Discover({{QStringLiteral("FUZZ"), bytes}});
    } catch (const ECustomStyleException&) {
    }
    try {
        const StyleData style = ReadStyleData(bytes);
        for (const auto* table : {&style.colors, &style.sysColors, &style.fonts}) {
            for (const auto& [name, value] : *table) {
                ParseStyleColor(value);
                ParseStyleFont(value);
            }
        }
        BuildPalette(style);
        // Whatever was read packs and reads back the same.
        const StyleData again = ReadStyleData(PackStyle(style));
        if (again.colors != style.colors || again.fonts != style.fonts || again.sysColors != style.sysColors)
            std::abort();
    } catch (const EReadError&) {
    }
    // Values on their own.
    const QString text = QString::fromUtf8(bytes);
    ParseStyleColor(text);
    ParseStyleFont(text);
    return 0;
}
