// Reads pixels of a window on the X server, as a user would see them.
// Usage: xpixel WINDOW X Y WIDTH HEIGHT   prints "dominant=#rrggbb white=0|1"
//        xpixel --save FILE               saves the whole screen as PNG
//        xpixel --crop IN X Y WIDTH HEIGHT OUT   cuts a PNG
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc == 8 && qstrcmp(argv[1], "--crop") == 0) {
        const QImage in(QString::fromLocal8Bit(argv[2]));
        return in.copy(atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6])).save(QString::fromLocal8Bit(argv[7])) ? 0 : 1;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (argc == 3 && qstrcmp(argv[1], "--save") == 0)
        return screen->grabWindow(0).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc != 6) {
        std::fprintf(stderr, "usage: xpixel WINDOW X Y WIDTH HEIGHT | xpixel --save FILE\n");
        return 2;
    }
    const WId window = WId(QByteArray(argv[1]).toULongLong(nullptr, 0));
    const QImage image = screen->grabWindow(window, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5])).toImage();
    QHash<QRgb, int> counts;
    bool white = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
            ++counts[pixel];
            white = white || (qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200);
        }
    }
    QRgb dominant = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            dominant = it.key();
        }
    }
    std::printf("dominant=%s white=%d\n", qPrintable(QColor(dominant).name()), white ? 1 : 0);
    return 0;
}
