// Opening and saving through the editor's lines, beside the floors: reading
// the bytes alone, putting already-decoded text into a bare QPlainTextEdit,
// and writing the bytes with fsync. The text layer alone: opening into its
// buffer beside reading and decoding at once, single edits and position
// lookups, saving from the buffer. Then the view commands and typing on large
// texts. Each measurement runs in a child process of its own so that its peak
// memory is its own.
#include "editor/Unit1.h"
#include "platform/Memo.h"
#include "text/TextFile.h"
#include "text/TextFileEncoding.h"
#include "text/TextFileIO.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <functional>
#include <memory>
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
    // What the measured step reports of the text it made, if anything.
    qint64 units = 0;
    qint64 lines = 0;
};

// Set by a measured step to report its text.
qint64 g_units = 0;
qint64 g_lines = 0;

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
        // Memory freed so far goes back to the system, so that the peak
        // counts what the measured step takes, not what it reuses.
        malloc_trim(0);
        const long base = statusKiB("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        measured();
        Figure figure {timer.nsecsElapsed() / 1e6, (statusKiB("VmHWM:") - base) / 1024.0, g_units, g_lines};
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

struct Sample {
    QString name;
    TEncoding encoding;
    QString path;
};

QList<Sample> makeSamples(const QString& folder, const QList<int>& sizesMiB)
{
    struct Kind {
        const char* name;
        TEncoding encoding;
        bool cyrillic;
    };
    const QList<Kind> kinds = {
        {"ASCII UTF-8 with preamble", TEncoding::UTF8(), false},
        {"Cyrillic code page 1251", TEncoding::Ansi(1251), true},
        {"Cyrillic UTF-16LE", TEncoding::Unicode(), true},
    };
    QList<Sample> samples;
    for (int mib : sizesMiB) {
        for (const Kind& kind : kinds) {
            const QString path = folder + QStringLiteral("/%1-%2.txt").arg(samples.size()).arg(mib);
            if (!QFile::exists(path))
                writeSample(path, makeText(qint64(mib) << 20, kind.cyrillic, false, kind.encoding), kind.encoding);
            samples.append({QStringLiteral("%1 MB %2").arg(mib).arg(kind.name), kind.encoding, path});
        }
    }
    const QString singleLine = folder + QStringLiteral("/single-line.txt");
    if (!QFile::exists(singleLine))
        writeSample(singleLine, makeText(10 << 20, false, true, TEncoding::UTF8()), TEncoding::UTF8());
    samples.append({QStringLiteral("10 MB single line UTF-8"), TEncoding::UTF8(), singleLine});
    return samples;
}

TEncoding ansiFor(const TEncoding& encoding)
{
    return encoding.kind() == TEncoding::Kind::Ansi ? encoding : TEncoding::Ansi(1252);
}

// The floor of an open: one read(2) of the whole file into a fresh buffer,
// then one decode into a fresh string.
std::optional<QString> readAndDecode(const QString& path, const TEncoding& ansi)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    QByteArray bytes(QFileInfo(path).size(), Qt::Uninitialized);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got <= 0)
            break;
        done += got;
    }
    ::close(fd);
    const DetectedEncoding detected = GetBufferEncoding(bytes, ansi);
    return detected.encoding.GetString(bytes.constData() + detected.preambleLength,
                                       bytes.size() - detected.preambleLength);
}

struct CallTimes {
    double firstUs;
    double medianUs;
    double worstUs; // after the first
};

// Times each call on its own.
CallTimes timeCalls(int count, const std::function<void(int)>& call)
{
    std::vector<double> times;
    times.reserve(size_t(count));
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        call(i);
        times.push_back(timer.nsecsElapsed() / 1e3);
    }
    const double first = times.front();
    const double worst = *std::max_element(times.begin() + 1, times.end());
    std::nth_element(times.begin(), times.begin() + count / 2, times.end());
    return {first, times[size_t(count / 2)], worst};
}

void printCalls(const char* what, const CallTimes& times)
{
    std::printf("  %-34s median %7.2f us  worst %8.2f us  (first %8.2f us)\n", what, times.medianUs, times.worstUs,
                times.firstUs);
}

// Single edits and lookups on a loaded text, a thousand of each.
void editBenchmarks(const Sample& sample, const QList<std::pair<const char*, double>>& places)
{
    int channel[2];
    if (pipe(channel) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        LoadedText loaded = LoadTextFile(sample.path, ansiFor(sample.encoding));
        TextBuffer& text = *loaded.text;
        std::printf("%s: %lld units, %lld lines\n", qPrintable(sample.name), text.Length(), text.LineCount());
        constexpr int Count = 1000;
        for (const auto& [place, fraction] : places) {
            const qint64 at = qint64(text.Length() * fraction);
            const CallTimes inserts = timeCalls(Count, [&](int) { text.Insert(at, u"x"); });
            const CallTimes removes = timeCalls(Count, [&](int) { text.Remove(at, 1); });
            printCalls(qPrintable(QStringLiteral("insert a character %1").arg(QLatin1String(place))), inserts);
            printCalls(qPrintable(QStringLiteral("remove a character %1").arg(QLatin1String(place))), removes);
        }
        std::uint32_t seed = 12345;
        auto random = [&seed](qint64 limit) {
            seed = seed * 1664525u + 1013904223u;
            return qint64(seed % std::uint32_t(std::max<qint64>(limit, 1)));
        };
        printCalls("offset to line", timeCalls(Count, [&](int) { text.LineOf(random(text.Length())); }));
        printCalls("line to offset", timeCalls(Count, [&](int) { text.LineStart(random(text.LineCount())); }));
        std::fflush(stdout);
        _exit(0);
    }
    close(channel[0]);
    close(channel[1]);
    waitpid(pid, nullptr, 0);
}

void textBenchmarks(const QString& folder, const QList<int>& sizesMiB)
{
    std::printf("== The text layer alone: open into the buffer beside read(2) + one decode; save from the buffer\n");
    const QList<Sample> samples = makeSamples(folder, sizesMiB);
    for (const Sample& sample : samples) {
        const TEncoding ansi = ansiFor(sample.encoding);
        std::optional<QString> decoded;
        const Figure floor = measure([] {}, [&] { decoded = readAndDecode(sample.path, ansi); });
        std::optional<LoadedText> loaded;
        const Figure open = measure([] {}, [&] {
            loaded = LoadTextFile(sample.path, ansi);
            g_units = loaded->text->Length();
            g_lines = loaded->text->LineCount();
        });
        printRow(sample.name + " open", open, floor, "read+decode");
        std::printf("%-34s %lld units, %lld lines: memory target 1.1 x text + 16 B a line = %.1f MiB\n", "",
                    open.units, open.lines, (1.1 * double(open.units) * 2 + 16.0 * double(open.lines)) / (1 << 20));

        const QString target = sample.path + QStringLiteral(".saved");
        QByteArray bytes;
        const Figure rawWrite = measure([&] { bytes = ReadFileBytes(sample.path); },
                                        [&] {
                                            const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                            [[maybe_unused]] auto written = ::write(fd, bytes.constData(), size_t(bytes.size()));
                                            ::fsync(fd);
                                            ::close(fd);
                                        });
        const Figure save = measure([&] { loaded = LoadTextFile(sample.path, ansi); },
                                    [&] { SaveTextFile(target, loaded->encoding, true, *loaded->text); });
        printRow(sample.name + " save", save, rawWrite, "write+fsync");
        QFile::remove(target);
    }
    for (const Sample& sample : samples) {
        if (sample.name.startsWith(QLatin1String("100 MB ASCII")))
            editBenchmarks(sample, {{"at the start", 0.0}, {"in the middle", 0.5}, {"at the end", 1.0}});
        else if (sample.name.contains(QLatin1String("single line")))
            editBenchmarks(sample, {{"in the middle", 0.5}});
    }
}

void fileBenchmarks(const QString& folder, const QList<int>& sizesMiB)
{
    std::printf("== Through the editor's lines, beside read + a bare QPlainTextEdit; save beside write + fsync\n");
    const QList<Sample> samples = makeSamples(folder, sizesMiB);
    for (const auto& [name, encoding, path] : samples) {
        const TEncoding ansi = ansiFor(encoding);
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

// A view command or key, timed until the editor is idle and repainted.
double timeAction(QWidget* widget, const std::function<void()>& action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    settle(widget);
    return timer.nsecsElapsed() / 1e6;
}

struct ActionTimes {
    double median = 0;
    double worst = 0;
};

ActionTimes timeActions(QWidget* widget, int count, const std::function<void()>& action)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        times.push_back(timeAction(widget, action));
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

// Runs a step in a child process with a fresh toolkit; what it prints goes
// straight to the output.
void inChild(const std::function<void()>& step)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        int argc = 1;
        char name[] = "filebench";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        step();
        std::fflush(stdout);
        _exit(0);
    }
    waitpid(pid, nullptr, 0);
}

// The control under test: the editor's window with Memo1, or a bare
// QPlainTextEdit as the reference.
struct ViewUnderTest {
    virtual ~ViewUnderTest() = default;
    virtual QWidget* widget() = 0;
    virtual void open(const QString& path) = 0;
    virtual void toggleWrap() = 0;
    virtual void fontStep() = 0;
    virtual void placeCaret(double fraction) = 0;
    virtual void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) = 0;
    virtual void scrollToMiddle() = 0;
};

struct OurView : ViewUnderTest {
    TForm1 form;
    OurView() { form.show(); }
    QWidget* widget() override { return &form; }
    void open(const QString& path) override { form.Memo1->Lines()->LoadFromFile(path); }
    void toggleWrap() override { QTest::keyClick(form.Memo1, Qt::Key_D, Qt::ControlModifier); }
    void fontStep() override { QTest::keyClick(form.Memo1, Qt::Key_F1, Qt::ControlModifier); }
    void placeCaret(double fraction) override
    {
        const qint64 at = qint64(form.Memo1->Buffer().Length() * fraction);
        form.Memo1->SetSelection(at, at);
        form.Memo1->EnsureCaretVisible();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers) override { QTest::keyClick(form.Memo1, key, modifiers); }
    void scrollToMiddle() override
    {
        QScrollBar* bar = form.Memo1->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
    }
};

struct ReferenceView : ViewUnderTest {
    QPlainTextEdit edit;
    ReferenceView()
    {
        edit.resize(624, 421);
        edit.show();
    }
    QWidget* widget() override { return &edit; }
    void open(const QString& path) override
    {
        edit.setPlainText(*DecodeFileBytes(ReadFileBytes(path), TEncoding::Ansi(65001)).text);
    }
    void toggleWrap() override
    {
        edit.setLineWrapMode(edit.lineWrapMode() == QPlainTextEdit::NoWrap ? QPlainTextEdit::WidgetWidth
                                                                           : QPlainTextEdit::NoWrap);
    }
    void fontStep() override
    {
        QFont font = edit.font();
        font.setPixelSize(QFontInfo(font).pixelSize() + 1);
        edit.setFont(font);
    }
    void placeCaret(double fraction) override
    {
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(int(edit.document()->characterCount() * fraction) - (fraction >= 1 ? 1 : 0));
        edit.setTextCursor(cursor);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers) override { QTest::keyClick(&edit, key, modifiers); }
    void scrollToMiddle() override
    {
        QScrollBar* bar = edit.verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
    }
};

struct ViewCase {
    QString name;
    QString path;
    // Where typing goes, as a share of the text.
    double typingAt;
    // Keys typed in each wrapping state.
    int keys;
    bool large;
};

void viewRow(const char* what, double ours, double theirs, const char* unit = "ms")
{
    if (theirs >= 0)
        std::printf("  %-34s %10.2f %-3s | QPlainTextEdit %10.2f %s\n", what, ours, unit, theirs, unit);
    else
        std::printf("  %-34s %10.2f %-3s | QPlainTextEdit   (not run)\n", what, ours, unit);
}

void viewBenchmarks(const QString& folder, bool withReference)
{
    std::printf("== The view: the editor's Memo1 beside QPlainTextEdit, until idle and repainted\n");
    const QString large = folder + QStringLiteral("/view-100.txt");
    writeSample(large, makeText(qint64(100) << 20, false, false, TEncoding::UTF8()), TEncoding::UTF8());
    const QString spaced = folder + QStringLiteral("/view-line-spaces.txt");
    writeSample(spaced, makeText(10 << 20, false, true, TEncoding::UTF8()), TEncoding::UTF8());
    const QString unbroken = folder + QStringLiteral("/view-line-unbroken.txt");
    writeSample(unbroken, QString(10 << 20, u'x'), TEncoding::UTF8());

    const QList<ViewCase> cases = {
        {QStringLiteral("100 MB, 80-character lines"), large, 1.0, 50, true},
        {QStringLiteral("10 MB line with spaces"), spaced, 0.5, 50, false},
        {QStringLiteral("10 MB line without spaces"), unbroken, 0.5, 50, false},
    };
    for (const ViewCase& view : cases) {
        std::printf("%s\n", qPrintable(view.name));
        // The reference takes seconds a key on a long line and minutes to
        // wrap one without spaces, so it types less there or not at all.
        const bool reference = withReference && view.path != unbroken;
        const int referenceKeys = view.large ? view.keys : 3;

        // Open to first paint, with the window already shown.
        auto openFigure = [&](auto makeView) {
            std::unique_ptr<ViewUnderTest> control;
            return measure([&] { control = makeView(); settle(control->widget()); },
                           [&] {
                               control->open(view.path);
                               settle(control->widget());
                           });
        };
        const Figure ours = openFigure([] { return std::make_unique<OurView>(); });
        Figure theirs {-1, -1};
        if (reference)
            theirs = openFigure([] { return std::make_unique<ReferenceView>(); });
        viewRow("open to first paint", ours.milliseconds, theirs.milliseconds);
        viewRow("peak memory with it open", ours.peakMiB, theirs.peakMiB, "MiB");

        // Each step runs in a fresh process for each control, the file open;
        // the figures come back through a pipe.
        auto report = [&](const QStringList& names, const std::function<std::vector<double>(ViewUnderTest&)>& step) {
            int channel[2];
            if (pipe(channel) != 0)
                return;
            auto run = [&](auto makeView) {
                inChild([&] {
                    auto control = makeView();
                    control->open(view.path);
                    settle(control->widget());
                    const std::vector<double> figures = step(*control);
                    [[maybe_unused]] auto written = write(channel[1], figures.data(), figures.size() * sizeof(double));
                });
            };
            std::vector<double> ourFigures(size_t(names.size()), -1);
            std::vector<double> theirFigures(size_t(names.size()), -1);
            run([] { return std::make_unique<OurView>(); });
            [[maybe_unused]] auto got = read(channel[0], ourFigures.data(), ourFigures.size() * sizeof(double));
            if (reference) {
                run([] { return std::make_unique<ReferenceView>(); });
                got = read(channel[0], theirFigures.data(), theirFigures.size() * sizeof(double));
            }
            close(channel[0]);
            close(channel[1]);
            for (qsizetype i = 0; i < names.size(); ++i)
                viewRow(qPrintable(names[i]), ourFigures[size_t(i)], theirFigures[size_t(i)]);
        };
        auto typing = [&](bool wrapped) {
            return [&, wrapped](ViewUnderTest& control) {
                const bool ours = dynamic_cast<OurView*>(&control) != nullptr;
                if (!wrapped) {
                    // Ours starts wrapped without bars; the second toggle unwraps.
                    control.toggleWrap();
                    if (ours)
                        control.toggleWrap();
                    settle(control.widget());
                }
                control.placeCaret(view.typingAt);
                settle(control.widget());
                const ActionTimes times = timeActions(control.widget(), ours ? view.keys : referenceKeys,
                                                      [&] { control.key(Qt::Key_A); });
                return std::vector<double> {times.median, times.worst};
            };
        };
        report({"typed key, wrapped: median", "typed key, wrapped: worst"}, typing(true));
        report({"typed key, unwrapped: median", "typed key, unwrapped: worst"}, typing(false));
        report({"wrap toggle", "font one point larger"}, [](ViewUnderTest& control) {
            const double wrap = timeAction(control.widget(), [&] { control.toggleWrap(); });
            return std::vector<double> {wrap, timeAction(control.widget(), [&] { control.fontStep(); })};
        });
        if (view.large) {
            report({"Ctrl+End", "Page Down", "scroll-bar drag to the middle"}, [](ViewUnderTest& control) {
                const double end = timeAction(control.widget(), [&] { control.key(Qt::Key_End, Qt::ControlModifier); });
                control.key(Qt::Key_Home, Qt::ControlModifier);
                settle(control.widget());
                const double page = timeAction(control.widget(), [&] { control.key(Qt::Key_PageDown); });
                return std::vector<double> {end, page, timeAction(control.widget(), [&] { control.scrollToMiddle(); })};
            });
        }
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QList<int> sizes = {1, 10, 100};
    QSet<QByteArray> parts;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--quick")
            sizes = {1, 10};
        else if (arg.startsWith("--"))
            parts.insert(arg.mid(2));
    }
    // With no part named, all of them.
    const bool all = parts.isEmpty();
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/filebench-XXXXXX"));
    if (all || parts.contains("files"))
        fileBenchmarks(folder.path(), sizes);
    if (all || parts.contains("text"))
        textBenchmarks(folder.path(), sizes);
    if (all || parts.contains("view"))
        viewBenchmarks(folder.path(), !parts.contains("no-reference"));
    return 0;
}
