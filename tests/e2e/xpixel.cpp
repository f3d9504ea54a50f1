// Reads pixels of a window on the X server, as a user would see them.
// Usage: xpixel WINDOW X Y WIDTH HEIGHT   prints "dominant=#rrggbb white=0|1"
//        xpixel --words WINDOW X Y WIDTH HEIGHT
//                                         prints a line per row of light text:
//                                         "TOP BOTTOM LEFT-RIGHT LEFT-RIGHT ...",
//                                         a box per word, in window coordinates
//        xpixel --save FILE               saves the whole screen as PNG
//        xpixel --crop IN X Y WIDTH HEIGHT OUT   cuts a PNG
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

namespace {

bool isInk(QRgb pixel)
{
    return qGray(pixel) > 128;
}

// Rows of light text on a dark ground, and in each the words: runs of ink
// apart by more than a few pixels.
void printWords(const QImage& image, int left, int top)
{
    auto rowHasInk = [&](int y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isInk(image.pixel(x, y)))
                return true;
        }
        return false;
    };
    auto columnHasInk = [&](int x, int from, int to) {
        for (int y = from; y <= to; ++y) {
            if (isInk(image.pixel(x, y)))
                return true;
        }
        return false;
    };
    // Letters of this font stand at most 3 empty columns apart, words at least 5.
    constexpr int WordGap = 5;
    for (int y = 0; y < image.height(); ++y) {
        if (!rowHasInk(y))
            continue;
        const int first = y;
        while (y + 1 < image.height() && rowHasInk(y + 1))
            ++y;
        std::printf("%d %d", top + first, top + y);
        int start = -1;
        int lastInk = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (!columnHasInk(x, first, y))
                continue;
            if (start >= 0 && x - lastInk > WordGap) {
                std::printf(" %d-%d", left + start, left + lastInk);
                start = -1;
            }
            if (start < 0)
                start = x;
            lastInk = x;
        }
        if (start >= 0)
            std::printf(" %d-%d", left + start, left + lastInk);
        std::printf("\n");
    }
}

} // namespace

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
    if (argc == 7 && qstrcmp(argv[1], "--words") == 0) {
        const WId window = WId(QByteArray(argv[2]).toULongLong(nullptr, 0));
        const int left = atoi(argv[3]);
        const int top = atoi(argv[4]);
        printWords(screen->grabWindow(window, left, top, atoi(argv[5]), atoi(argv[6])).toImage(), left, top);
        return 0;
    }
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
