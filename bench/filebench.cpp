// Opening and saving through the editor's lines, beside the floors: reading
// the bytes alone, putting already-decoded text into a bare QPlainTextEdit,
// and writing the bytes with fsync. Then the view commands and typing on
// large texts. Each measurement runs in a child process of its own so that
// its peak memory is its own.
#include "editor/Unit1.h"
#include "platform/Memo.h"
#include "text/TextFileEncoding.h"
#include "text/TextFileIO.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Figure {
    double milliseconds = 0;
    double peakMiB = 0;
};

// Runs prepare() then measured() in a child process with a fresh toolkit.
Figure measure(const std::function<void()>& prepare, const std::function<void()>& measured)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        int argc = 1;
        char name[] = "filebench";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        prepare();
        QApplication::processEvents();
        const long base = statusKiB("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        measured();
        Figure figure {timer.nsecsElapsed() / 1e6, (statusKiB("VmHWM:") - base) / 1024.0};
        [[maybe_unused]] auto written = write(channel[1], &figure, sizeof figure);
        _exit(0);
    }
    close(channel[1]);
    Figure figure;
    [[maybe_unused]] auto got = read(channel[0], &figure, sizeof figure);
    close(channel[0]);
    waitpid(pid, nullptr, 0);
    return figure;
}

void settle(QWidget* widget)
{
    QApplication::processEvents();
    widget->repaint();
    QApplication::processEvents();
}

struct Sample {
    QString name;
    TEncoding encoding;
    QString path;
};

QString makeText(qint64 bytes, bool cyrillic, bool singleLine, const TEncoding& encoding)
{
    const QString line = cyrillic ? QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. Широкая электрификация")
                                  : QStringLiteral("The quick brown fox jumps over the lazy dog while the editor measures itself...");
    // Aim at the byte size in the file's encoding.
    const double bytesPerChar = double(encoding.GetBytes(line).size()) / line.size();
    const qint64 characters = qint64(bytes / bytesPerChar);
    QString text;
    text.reserve(characters + 100);
    if (singleLine) {
        while (text.size() < characters)
            text += line;
    } else {
        const QString unit = line.left(78) + QStringLiteral("\r\n");
        while (text.size() < characters)
            text += unit;
    }
    text.truncate(characters);
    return text;
}

void writeSample(const QString& path, const QString& text, const TEncoding& encoding)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(encoding.GetPreamble());
    file.write(encoding.GetBytes(text));
}

void printRow(const QString& what, const Figure& ours, const Figure& floor, const char* floorName)
{
    std::printf("%-34s %9.1f ms %8.1f MiB | %-14s %9.1f ms %8.1f MiB | time x%.2f  memory x%.2f\n", qPrintable(what),
                ours.milliseconds, ours.peakMiB, floorName, floor.milliseconds, floor.peakMiB,
                floor.milliseconds > 0 ? ours.milliseconds / floor.milliseconds : 0.0,
                floor.peakMiB > 0 ? ours.peakMiB / floor.peakMiB : 0.0);
    std::fflush(stdout);
}

void fileBenchmarks(const QString& folder, const QList<int>& sizesMiB)
{
    struct Kind {
        const char* name;
        TEncoding encoding;
        bool cyrillic;
        bool singleLine;
    };
    const QList<Kind> kinds = {
        {"ASCII UTF-8 with preamble", TEncoding::UTF8(), false, false},
        {"Cyrillic code page 1251", TEncoding::Ansi(1251), true, false},
        {"Cyrillic UTF-16LE", TEncoding::Unicode(), true, false},
    };
    QList<std::tuple<QString, TEncoding, QString>> samples;
    for (int mib : sizesMiB) {
        for (const Kind& kind : kinds) {
            const QString path = folder + QStringLiteral("/%1-%2.txt").arg(samples.size()).arg(mib);
            writeSample(path, makeText(qint64(mib) << 20, kind.cyrillic, false, kind.encoding), kind.encoding);
            samples.append({QStringLiteral("%1 MB %2").arg(mib).arg(kind.name), kind.encoding, path});
        }
    }
    const QString singleLine = folder + QStringLiteral("/single-line.txt");
    writeSample(singleLine, makeText(10 << 20, false, true, TEncoding::UTF8()), TEncoding::UTF8());
    samples.append({QStringLiteral("10 MB single line UTF-8"), TEncoding::UTF8(), singleLine});

    for (const auto& [name, encoding, path] : samples) {
        const TEncoding ansi = encoding.kind() == TEncoding::Kind::Ansi ? encoding : TEncoding::Ansi(1252);
        const Figure read = measure([] {}, [path = path] { ReadFileBytes(path); });
        QString decoded;
        QPlainTextEdit* bare = nullptr;
        const Figure widget = measure(
            [&] {
                decoded = *DecodeFileBytes(ReadFileBytes(path), ansi).text;
                bare = new QPlainTextEdit;
                bare->resize(624, 421);
                bare->show();
            },
            [&] {
                bare->setPlainText(decoded);
                settle(bare);
            });
        TMemo* memo = nullptr;
        const Figure open = measure(
            [&] {
                memo = new TMemo;
                memo->Lines()->DefaultEncoding = ansi;
                memo->resize(624, 421);
                memo->show();
            },
            [&] {
                memo->Lines()->LoadFromFile(path);
                settle(memo);
            });
        Figure floor {read.milliseconds + widget.milliseconds, widget.peakMiB};
        printRow(name + " open", open, floor, "read+widget");

        const QString target = path + QStringLiteral(".saved");
        QByteArray bytes;
        const Figure rawWrite = measure([&] { bytes = ReadFileBytes(path); },
                                        [&] {
                                            const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                            [[maybe_unused]] auto written = ::write(fd, bytes.constData(), size_t(bytes.size()));
                                            ::fsync(fd);
                                            ::close(fd);
                                        });
        const Figure save = measure(
            [&] {
                memo = new TMemo;
                memo->Lines()->DefaultEncoding = ansi;
                memo->Lines()->LoadFromFile(path);
            },
            [&] { memo->Lines()->SaveToFile(target); });
        printRow(name + " save", save, rawWrite, "write+fsync");
        QFile::remove(target);
    }
}

void viewBenchmarks(const QString& folder)
{
    const QString large = folder + QStringLiteral("/view-100.txt");
    writeSample(large, makeText(qint64(100) << 20, false, false, TEncoding::UTF8()), TEncoding::UTF8());
    const QString single = folder + QStringLiteral("/view-single.txt");
    writeSample(single, makeText(10 << 20, false, true, TEncoding::UTF8()), TEncoding::UTF8());

    // Each key on a 10 MB line costs seconds in the edit control, so fewer
    // keys are timed there.
    struct ViewCase {
        QString name;
        QString path;
        int keys;
    };
    for (const auto& [name, path, keys] : {ViewCase{QStringLiteral("100 MB, 80-character lines"), large, 100},
                                           ViewCase{QStringLiteral("10 MB single line"), single, 5}}) {
        TForm1* form = nullptr;
        auto loaded = [&, path = path] {
            form = new TForm1;
            form->show();
            form->Memo1->Lines()->LoadFromFile(path);
            settle(form);
        };
        auto keyTime = [&](Qt::Key key) {
            return measure(loaded, [&] {
                QTest::keyClick(form->Memo1, key, Qt::ControlModifier);
                settle(form);
            });
        };
        const Figure wrap = keyTime(Qt::Key_D);
        const Figure font = keyTime(Qt::Key_F1);
        const Figure typing = measure(
            [&] {
                loaded();
                form->Memo1->moveCursor(QTextCursor::End);
            },
            [&, keys = keys] {
                for (int i = 0; i < keys; ++i) {
                    QTest::keyClick(form->Memo1, Qt::Key_A);
                    settle(form->Memo1);
                }
            });
        std::printf("%-30s Ctrl+D %8.1f ms | Ctrl+F1 %8.1f ms | typing %9.2f ms a key (%d keys)\n", qPrintable(name),
                    wrap.milliseconds, font.milliseconds, typing.milliseconds / keys, keys);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QList<int> sizes = {1, 10, 100};
    bool files = true, view = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--quick")
            sizes = {1, 10};
        else if (arg == "--files")
            view = false;
        else if (arg == "--view")
            files = false;
    }
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/filebench-XXXXXX"));
    if (files)
        fileBenchmarks(folder.path(), sizes);
    if (view)
        viewBenchmarks(folder.path());
    return 0;
}
