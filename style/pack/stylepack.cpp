// Packs the readable style source into the stored style resource.
// Usage: stylepack SOURCE OUTPUT [--name NAME] [--signature SIGNATURE]
// The options make the damaged variants that tests start the program with.
#include "errors/Exceptions.h"
#include "style/StyleData.h"

#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: stylepack SOURCE OUTPUT [--name NAME] [--signature SIGNATURE]\n");
        return 2;
    }
    QByteArray signature = StyleSignature;
    QString name;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--name") == 0)
            name = QString::fromUtf8(argv[i + 1]);
        else if (qstrcmp(argv[i], "--signature") == 0)
            signature = QByteArray(argv[i + 1]).leftJustified(StyleSignatureLength, ' ');
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "stylepack: cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        StyleData style = ParseStyleSource(QString::fromUtf8(source.readAll()));
        if (!name.isEmpty())
            style.name = name;
        QFile output(QString::fromLocal8Bit(argv[2]));
        if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(PackStyle(style, signature)) < 0) {
            std::fprintf(stderr, "stylepack: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "stylepack: %s\n", e.what());
        return 1;
    }
    return 0;
}
