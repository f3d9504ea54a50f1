// Opening and saving through the editor's lines, beside the floors: reading
// the bytes alone, putting already-decoded text into a bare QPlainTextEdit,
// and writing the bytes with fsync. The text layer alone: opening into its
// buffer beside reading and decoding at once, single edits and position
// lookups, saving from the buffer. Then the view commands and typing on large
// texts, how long the largest texts keep the window from answering, and what
// opening the files people open at these sizes takes in time and memory. Each
// measurement runs in a child process of its own so that its peak memory is
// its own.
#include "editor/Unit1.h"
#include "platform/Memo.h"
#include "tests/support/EditDrivers.h"
#include "text/TextFile.h"
#include "text/TextFileEncoding.h"
#include "text/TextFileIO.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <memory>
#include <optional>
#include <sys/mman.h>
#include <sys/wait.h>
#include <csignal>
#include <type_traits>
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

// Runs a step in a child process with a fresh QApplication, so that its
// memory and the toolkit's state are its own, and returns what the step
// returned through a pipe.
template <typename Step>
auto inChild(Step step) -> std::invoke_result_t<Step&>
{
    using Result = std::invoke_result_t<Step&>;
    static_assert(std::is_trivially_copyable_v<Result>, "a step's figures cross the pipe as bytes");
    Result result {};
    int channel[2];
    if (pipe(channel) != 0)
        return result;
    // Output still buffered here would otherwise be written twice.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        int argc = 1;
        char name[] = "filebench";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        result = step();
        [[maybe_unused]] auto written = write(channel[1], &result, sizeof result);
        _exit(0);
    }
    close(channel[1]);
    // A child that died sends nothing, and the pipe's end comes at once.
    if (pid < 0 || read(channel[0], &result, sizeof result) != ssize_t(sizeof result)) {
        std::fprintf(stderr, "filebench: a step ended without its figures\n");
        result = Result {};
    }
    close(channel[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return result;
}

struct Figure {
    double milliseconds = 0;
    double peakMiB = 0;
};

// What a measured step that returns nothing reports.
struct Nothing {};

// A figure with what its measured step reported of its result.
template <typename Report>
struct Reported : Figure {
    Report report;
};

// The peak memory from its making on, above what the process held then.
class PeakMemory {
public:
    PeakMemory()
    {
        // Memory freed so far goes back to the system, so that the peak
        // counts what the measured step takes, not what it reuses.
        malloc_trim(0);
        m_baseKiB = statusKiB("VmRSS:");
        resetPeak();
    }
    double MiB() const { return (statusKiB("VmHWM:") - m_baseKiB) / 1024.0; }
    // What the measured step holds now, past the start.
    double NowMiB() const { return (statusKiB("VmRSS:") - m_baseKiB) / 1024.0; }

private:
    long m_baseKiB = 0;
};

// Times measured() after prepare(), in a child process of its own; the peak
// memory counts what measured() takes. What measured() returns comes back
// beside the figure.
template <typename Measured>
auto measure(const std::function<void()>& prepare, Measured measured)
{
    return inChild([&] {
        prepare();
        QApplication::processEvents();
        const PeakMemory peak;
        QElapsedTimer timer;
        timer.start();
        auto report = [&] {
            if constexpr (std::is_void_v<std::invoke_result_t<Measured&>>) {
                measured();
                return Nothing {};
            } else {
                return measured();
            }
        }();
        const double milliseconds = timer.nsecsElapsed() / 1e6;
        return Reported<decltype(report)> {{milliseconds, peak.MiB()}, report};
    });
}

// The floor of a save: one write(2) of the file's bytes, then fsync.
Figure writeFloor(const QString& source, const QString& target)
{
    QByteArray bytes;
    return measure([&] { bytes = ReadFileBytes(source); },
                   [&] {
                       const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                       [[maybe_unused]] auto written = ::write(fd, bytes.constData(), size_t(bytes.size()));
                       ::fsync(fd);
                       ::close(fd);
                   });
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

// Russian as people write it beside their work: prose with English words,
// numbers and punctuation, and code, lines of every length.
QString makeMixedText(qint64 bytes, const TEncoding& encoding)
{
    const QStringList lines {
        QStringLiteral("Функция parseConfig() читает файл settings.json и возвращает 42 значения — «по умолчанию»."),
        QStringLiteral("    if (count > 0 && name.isEmpty()) { return Error::NotFound; } // пустое имя"),
        QStringLiteral("Сборка 2026-12-18 прошла за 3,5 минуты; см. https://example.org/docs/build?id=1187."),
        QStringLiteral(""),
        QStringLiteral("Итого: 1 024 строки, 17 файлов, ошибок нет. Next: deploy to staging."),
        QStringLiteral("- Пункт № 7: обновить README.md и CHANGELOG (версия 3.1.4)."),
        QStringLiteral("        for (int i = 0; i < size; ++i) total += values[i] * weight;"),
        QStringLiteral("Ёлка, ёж и щётка — слова с буквой ё; «кавычки» и “английские кавычки”…"),
    };
    QString unit;
    for (const QString& line : lines)
        unit += line + QStringLiteral("\r\n");
    const double bytesPerChar = double(encoding.GetBytes(unit).size()) / unit.size();
    const qint64 characters = qint64(bytes / bytesPerChar);
    QString text;
    text.reserve(characters + unit.size());
    while (text.size() < characters)
        text += unit;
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
    double firstUs = 0;
    double medianUs = 0;
    double worstUs = 0; // after the first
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

// What the edits and lookups on a loaded text report.
struct EditFigures {
    static constexpr int MaxPlaces = 3;
    qint64 units = 0;
    qint64 lines = 0;
    // At each place, in the order given.
    std::array<CallTimes, MaxPlaces> inserts {};
    std::array<CallTimes, MaxPlaces> removes {};
    CallTimes offsetToLine;
    CallTimes lineToOffset;
};

// Single edits and lookups on a loaded text, a thousand of each.
void editBenchmarks(const Sample& sample, const QList<std::pair<const char*, double>>& places)
{
    Q_ASSERT(places.size() <= EditFigures::MaxPlaces);
    const EditFigures figures = inChild([&] {
        LoadedText loaded = LoadTextFile(sample.path, ansiFor(sample.encoding));
        TextBuffer& text = *loaded.text;
        EditFigures figures;
        figures.units = text.Length();
        figures.lines = text.LineCount();
        constexpr int Count = 1000;
        for (qsizetype i = 0; i < places.size(); ++i) {
            const qint64 at = qint64(text.Length() * places[i].second);
            figures.inserts[size_t(i)] = timeCalls(Count, [&](int) { text.Insert(at, u"x"); });
            figures.removes[size_t(i)] = timeCalls(Count, [&](int) { text.Remove(at, 1); });
        }
        std::uint32_t seed = 12345;
        auto random = [&seed](qint64 limit) {
            seed = seed * 1664525u + 1013904223u;
            return qint64(seed % std::uint32_t(std::max<qint64>(limit, 1)));
        };
        figures.offsetToLine = timeCalls(Count, [&](int) { text.LineOf(random(text.Length())); });
        figures.lineToOffset = timeCalls(Count, [&](int) { text.LineStart(random(text.LineCount())); });
        return figures;
    });
    std::printf("%s: %lld units, %lld lines\n", qPrintable(sample.name), figures.units, figures.lines);
    for (qsizetype i = 0; i < places.size(); ++i) {
        const QLatin1String place(places[i].first);
        printCalls(qPrintable(QStringLiteral("insert a character %1").arg(place)), figures.inserts[size_t(i)]);
        printCalls(qPrintable(QStringLiteral("remove a character %1").arg(place)), figures.removes[size_t(i)]);
    }
    printCalls("offset to line", figures.offsetToLine);
    printCalls("line to offset", figures.lineToOffset);
    std::fflush(stdout);
}

// What an open reports of the text it made.
struct TextSize {
    qint64 units = 0;
    qint64 lines = 0;
};

void textBenchmarks(const QString& folder, const QList<int>& sizesMiB)
{
    std::printf("== The text layer alone: open into the buffer beside read(2) + one decode; save from the buffer\n");
    const QList<Sample> samples = makeSamples(folder, sizesMiB);
    for (const Sample& sample : samples) {
        const TEncoding ansi = ansiFor(sample.encoding);
        std::optional<QString> decoded;
        const Figure floor = measure([] {}, [&] { decoded = readAndDecode(sample.path, ansi); });
        std::optional<LoadedText> loaded;
        const auto open = measure([] {}, [&] {
            loaded = LoadTextFile(sample.path, ansi);
            return TextSize {loaded->text->Length(), loaded->text->LineCount()};
        });
        printRow(sample.name + " open", open, floor, "read+decode");
        const auto [units, lines] = open.report;
        std::printf("%-34s %lld units, %lld lines: memory target 1.1 x text + 16 B a line = %.1f MiB\n", "", units,
                    lines, (1.1 * double(units) * 2 + 16.0 * double(lines)) / (1 << 20));

        const QString target = sample.path + QStringLiteral(".saved");
        const Figure rawWrite = writeFloor(sample.path, target);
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
    for (const Sample& sample : samples) {
        // Plain names, since clang before 16 cannot capture structured bindings.
        const QString& name = sample.name;
        const QString& path = sample.path;
        const TEncoding ansi = ansiFor(sample.encoding);
        const Figure read = measure([] {}, [&] { ReadFileBytes(path); });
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
        const Figure rawWrite = writeFloor(path, target);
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

// The control under test in the window it is measured in: the editor's
// TForm1 with Memo1, or a bare QPlainTextEdit as the reference.
struct ViewUnderTest {
    virtual ~ViewUnderTest() = default;
    // What is repainted until idle after each step.
    virtual QWidget* window() = 0;
    virtual Driver& control() = 0;
    virtual void open(const QString& path) = 0;
    virtual void toggleWrap() = 0;
    virtual void fontStep() = 0;
};

struct OurView final : ViewUnderTest {
    TForm1 form;
    OurDriver driver {*form.Memo1};
    OurView() { form.show(); }
    QWidget* window() override { return &form; }
    Driver& control() override { return driver; }
    void open(const QString& path) override { form.Memo1->Lines()->LoadFromFile(path); }
    // The form's own commands, through their shortcuts.
    void toggleWrap() override { driver.key(Qt::Key_D, Qt::ControlModifier); }
    void fontStep() override { driver.key(Qt::Key_F1, Qt::ControlModifier); }
};

struct ReferenceView final : ViewUnderTest {
    ReferenceDriver driver;
    ReferenceView()
    {
        driver.edit.resize(624, 421);
        driver.edit.show();
    }
    QWidget* window() override { return &driver.edit; }
    Driver& control() override { return driver; }
    void open(const QString& path) override
    {
        driver.edit.setPlainText(*DecodeFileBytes(ReadFileBytes(path), TEncoding::Ansi(65001)).text);
    }
    void toggleWrap() override { driver.setWrap(!driver.wraps()); }
    void fontStep() override
    {
        QFont font = driver.edit.font();
        font.setPixelSize(QFontInfo(font).pixelSize() + 1);
        driver.edit.setFont(font);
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
            std::unique_ptr<ViewUnderTest> under;
            return measure(
                [&] {
                    under = makeView();
                    settle(under->window());
                },
                [&] {
                    under->open(view.path);
                    settle(under->window());
                });
        };
        const Figure ours = openFigure([] { return std::make_unique<OurView>(); });
        Figure theirs {-1, -1};
        if (reference)
            theirs = openFigure([] { return std::make_unique<ReferenceView>(); });
        viewRow("open to first paint", ours.milliseconds, theirs.milliseconds);
        viewRow("peak memory with it open", ours.peakMiB, theirs.peakMiB, "MiB");

        // Each step runs in a fresh process for each control, the file open.
        using StepFigures = std::array<double, 3>;
        auto report = [&](const QStringList& names, const std::function<StepFigures(ViewUnderTest&)>& step) {
            Q_ASSERT(names.size() <= qsizetype(StepFigures().size()));
            auto run = [&](auto makeView) {
                return inChild([&] {
                    auto under = makeView();
                    under->open(view.path);
                    settle(under->window());
                    return step(*under);
                });
            };
            const StepFigures ourFigures = run([] { return std::make_unique<OurView>(); });
            StepFigures theirFigures;
            theirFigures.fill(-1);
            if (reference)
                theirFigures = run([] { return std::make_unique<ReferenceView>(); });
            for (qsizetype i = 0; i < names.size(); ++i)
                viewRow(qPrintable(names[i]), ourFigures[size_t(i)], theirFigures[size_t(i)]);
        };
        auto typing = [&](bool wrapped) {
            return [&, wrapped](ViewUnderTest& under) {
                const bool ours = dynamic_cast<OurView*>(&under) != nullptr;
                if (!wrapped) {
                    // Ours starts wrapped without bars; the second toggle unwraps.
                    under.toggleWrap();
                    if (ours)
                        under.toggleWrap();
                    settle(under.window());
                }
                under.control().placeCaret(view.typingAt);
                settle(under.window());
                const ActionTimes times = timeActions(under.window(), ours ? view.keys : referenceKeys,
                                                      [&] { under.control().key(Qt::Key_A); });
                return StepFigures {times.median, times.worst};
            };
        };
        report({"typed key, wrapped: median", "typed key, wrapped: worst"}, typing(true));
        report({"typed key, unwrapped: median", "typed key, unwrapped: worst"}, typing(false));
        report({"wrap toggle", "font one point larger"}, [](ViewUnderTest& under) {
            const double wrap = timeAction(under.window(), [&] { under.toggleWrap(); });
            return StepFigures {wrap, timeAction(under.window(), [&] { under.fontStep(); })};
        });
        if (view.large) {
            report({"Ctrl+End", "Page Down", "scroll-bar drag to the middle"}, [](ViewUnderTest& under) {
                Driver& control = under.control();
                const double end = timeAction(under.window(), [&] { control.key(Qt::Key_End, Qt::ControlModifier); });
                control.key(Qt::Key_Home, Qt::ControlModifier);
                settle(under.window());
                const double page = timeAction(under.window(), [&] { control.key(Qt::Key_PageDown); });
                return StepFigures {end, page, timeAction(under.window(), [&] { control.scrollToMiddle(); })};
            });
        }
        std::fflush(stdout);
    }
}

// How long the event loop goes unserved: a timer due every 10 ms keeps how
// late it fired at worst. It also notes when a progress window first shows,
// which can only happen while the loop is served.
class LoopWatch {
public:
    LoopWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(IntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { fired(); });
        m_clock.start();
        m_timer.start();
    }
    // The wait since the last firing counts too, for work that has just ended.
    double WorstLateMs() const { return std::max({m_worstMs, nowMs() - m_lastMs - IntervalMs, 0.0}); }
    // Since the watch started; negative when none showed.
    double ProgressShownMs() const { return m_progressMs; }

private:
    static constexpr int IntervalMs = 10;

    double nowMs() const { return m_clock.nsecsElapsed() / 1e6; }
    void fired()
    {
        const double now = nowMs();
        m_worstMs = std::max(m_worstMs, now - m_lastMs - IntervalMs);
        m_lastMs = now;
        if (m_progressMs < 0) {
            const QWidgetList windows = QApplication::topLevelWidgets();
            if (std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
                    return window->isVisible() && window->objectName() == QLatin1String("FileProgress");
                }))
                m_progressMs = now;
        }
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_lastMs = 0;
    double m_worstMs = 0;
    double m_progressMs = -1;
};

// A step timed until idle and repainted, with the event loop's worst lateness
// during it.
struct Watched {
    double milliseconds = 0;
    double lateMs = 0;
};

Watched watchAction(QWidget* window, const std::function<void()>& action)
{
    const LoopWatch watch;
    const double milliseconds = timeAction(window, action);
    return {milliseconds, watch.WorstLateMs()};
}

// The median and the worst of a few watched steps, and the worst lateness
// during any of them.
struct WatchedSeries {
    double medianMs = 0;
    double worstMs = 0;
    double lateMs = 0;
};

WatchedSeries watchActions(QWidget* window, int count, const std::function<void(int)>& action)
{
    std::vector<double> times;
    double late = 0;
    for (int i = 0; i < count; ++i) {
        const Watched step = watchAction(window, [&] { action(i); });
        times.push_back(step.milliseconds);
        late = std::max(late, step.lateMs);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), late};
}

// An open or a save of the editor's lines.
struct FileStep {
    bool done = false;
    double milliseconds = 0;
    double peakMiB = 0;
    // Held once the step is done.
    double afterMiB = 0;
    double lateMs = 0;
    double progressMs = -1;
};

// Runs an open or a save in the shown window until idle and repainted.
FileStep watchFileStep(QWidget* window, const std::function<void()>& step)
{
    const PeakMemory peak;
    const LoopWatch watch;
    FileStep figures;
    QElapsedTimer timer;
    timer.start();
    try {
        step();
        figures.done = true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "filebench: %s\n", error.what());
    }
    settle(window);
    figures.milliseconds = timer.nsecsElapsed() / 1e6;
    figures.lateMs = watch.WorstLateMs();
    figures.progressMs = watch.ProgressShownMs();
    figures.peakMiB = peak.MiB();
    figures.afterMiB = peak.NowMiB();
    return figures;
}

// Writes `count` lines of `line`, each ended by CR LF, a few megabytes at a time.
void writeLines(const QString& path, const QByteArray& line, qint64 count)
{
    const QByteArray unit = line + "\r\n";
    const qint64 perBlock = std::max<qint64>(1, (4 << 20) / unit.size());
    const QByteArray block = unit.repeated(perBlock);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (qint64 left = count; left > 0; left -= perBlock)
        file.write(left >= perBlock ? block : unit.repeated(left));
}

void freezeRow(const char* what, const QString& figure, double lateMs, const QString& target)
{
    std::printf("  %-40s %-28s late %8.1f ms | target %s\n", what, qPrintable(figure), lateMs, qPrintable(target));
}

QString milliseconds(double value)
{
    return QStringLiteral("%1 ms").arg(value, 0, 'f', 1);
}

QString withPeak(double ms, double peakMiB, int decimals = 1)
{
    return QStringLiteral("%1 ms, %2 MiB").arg(ms, 0, 'f', decimals).arg(peakMiB, 0, 'f', 1);
}

QString seriesFigure(const WatchedSeries& series)
{
    return QStringLiteral("%1 / %2 ms").arg(series.medianMs, 0, 'f', 1).arg(series.worstMs, 0, 'f', 1);
}

const QString LateTarget = QStringLiteral("late ≤ 100 ms");

QString targetWith(const QString& target)
{
    return target + QStringLiteral(", ") + LateTarget;
}

void emptyLinesBenchmarks(const QString& folder)
{
    constexpr qint64 Lines = 50'000'000;
    std::printf("50 million empty lines (%lld bytes of CR LF)\n", Lines * 2);
    const QString path = folder + QStringLiteral("/freeze-empty-lines.txt");
    writeLines(path, QByteArray(), Lines);

    const FileStep open = inChild([&] {
        OurView view;
        settle(view.window());
        return watchFileStep(view.window(), [&] { view.open(path); });
    });
    freezeRow("open to first paint", open.done ? withPeak(open.milliseconds, open.peakMiB) : QStringLiteral("failed"),
              open.lateMs, targetWith(QStringLiteral("≤ 1500 ms")));

    constexpr int Resizes = 20;
    struct Commands {
        Watched wrapOff;
        Watched wrapOn;
        Watched font;
        WatchedSeries resizes;
        double resizesMs = 0;
    };
    const Commands commands = inChild([&] {
        OurView view;
        view.open(path);
        settle(view.window());
        Commands figures;
        // The window starts wrapped: the first toggle unwraps, the second wraps again.
        figures.wrapOff = watchAction(view.window(), [&] { view.toggleWrap(); });
        figures.wrapOn = watchAction(view.window(), [&] { view.toggleWrap(); });
        figures.font = watchAction(view.window(), [&] { view.fontStep(); });
        // As a drag of the window's edge makes them: wider then narrower
        // again, each repainted before the next.
        QWidget& window = *view.window();
        QElapsedTimer all;
        all.start();
        figures.resizes = watchActions(&window, Resizes, [&](int i) {
            const int step = i < Resizes / 2 ? 1 : -1;
            window.resize(window.width() + 4 * step, window.height() + 2 * step);
        });
        figures.resizesMs = all.nsecsElapsed() / 1e6;
        return figures;
    });
    const QString viewTarget = targetWith(QStringLiteral("≤ 50 ms"));
    freezeRow("wrap toggle (Ctrl+D), off", milliseconds(commands.wrapOff.milliseconds), commands.wrapOff.lateMs,
              viewTarget);
    freezeRow("wrap toggle (Ctrl+D), on again", milliseconds(commands.wrapOn.milliseconds), commands.wrapOn.lateMs,
              viewTarget);
    freezeRow("font one point larger (Ctrl+F1)", milliseconds(commands.font.milliseconds), commands.font.lateMs,
              viewTarget);
    freezeRow("20 resizes by 4 px, each: median / worst", seriesFigure(commands.resizes), commands.resizes.lateMs,
              targetWith(QStringLiteral("≤ 50 ms each")));
    freezeRow("20 resizes, all", milliseconds(commands.resizesMs), commands.resizes.lateMs, LateTarget);
    std::fflush(stdout);
}

// 200 MB of text in lines of 80 characters, the LF that ends each included,
// as other programs put it on the clipboard.
QString pastedText()
{
    constexpr qsizetype Characters = 200'000'000;
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog while the editor measures itself...").left(79)
        + u'\n';
    QString text;
    text.reserve(Characters);
    while (text.size() < Characters)
        text += line;
    return text;
}

void pasteBenchmarks()
{
    std::printf("Paste of 200 MB of text in 80-character lines (LF) from the clipboard\n");
    // The floor: the text read from a QMimeData in this process, as the
    // clipboard here holds it, and as UTF-8 bytes, as another program's
    // clipboard gives it.
    auto floorRead = [](bool asBytes) {
        std::unique_ptr<QMimeData> data;
        return measure(
            [&] {
                data = std::make_unique<QMimeData>();
                if (asBytes)
                    data->setData(QStringLiteral("text/plain"), pastedText().toUtf8());
                else
                    data->setText(pastedText());
            },
            [&] { return data->text().size(); });
    };
    const auto floor = floorRead(false);
    const auto bytesFloor = floorRead(true);

    constexpr int ShiftRights = 5;
    struct Figures {
        Watched paste;
        double pasteMiB = 0;
        qint64 units = 0;
        Watched selectAll;
        WatchedSeries shiftRight;
    };
    const Figures figures = inChild([] {
        OurView view;
        QGuiApplication::clipboard()->setText(pastedText());
        settle(view.window());
        Figures figures;
        const PeakMemory peak;
        figures.paste = watchAction(view.window(), [&] { view.driver.key(Qt::Key_V, Qt::ControlModifier); });
        figures.pasteMiB = peak.MiB();
        figures.units = view.driver.control.Buffer().Length();
        figures.selectAll = watchAction(view.window(), [&] { view.driver.key(Qt::Key_A, Qt::ControlModifier); });
        figures.shiftRight = watchActions(view.window(), ShiftRights,
                                          [&](int) { view.driver.key(Qt::Key_Right, Qt::ShiftModifier); });
        return figures;
    });
    freezeRow("Ctrl+V", withPeak(figures.paste.milliseconds, figures.pasteMiB), figures.paste.lateMs,
              targetWith(QStringLiteral("≤ 1.5 × QMimeData::text() = %1 ms").arg(1.5 * floor.milliseconds, 0, 'f', 3)));
    std::printf("  %-40s %lld units in the editor after it\n", "", figures.units);
    std::printf("  %-40s %-28s (floor)\n", "QMimeData::text(), held as a QString",
                qPrintable(withPeak(floor.milliseconds, floor.peakMiB, 3)));
    std::printf("  %-40s %-28s (for comparison)\n", "QMimeData::text(), held as UTF-8 bytes",
                qPrintable(withPeak(bytesFloor.milliseconds, bytesFloor.peakMiB)));
    freezeRow("Ctrl+A on it", milliseconds(figures.selectAll.milliseconds), figures.selectAll.lateMs,
              targetWith(QStringLiteral("≤ 10 ms")));
    freezeRow("5 × Shift+Right after it: median / worst", seriesFigure(figures.shiftRight), figures.shiftRight.lateMs,
              LateTarget);
    std::fflush(stdout);
}

void largeFileBenchmarks(const QString& folder)
{
    constexpr qint64 Bytes = 1'000'000'000;
    const QByteArray line = QByteArrayLiteral("The quick brown fox jumps over the lazy dog while the editor measures itself...").left(78);
    std::printf("Open and save of %lld bytes of ASCII in 80-character lines (CR LF)\n", Bytes);
    const QString path = folder + QStringLiteral("/freeze-1g.txt");
    writeLines(path, line, Bytes / (line.size() + 2));
    const QString target = folder + QStringLiteral("/freeze-1g-saved.txt");

    const FileStep open = inChild([&] {
        OurView view;
        settle(view.window());
        return watchFileStep(view.window(), [&] { view.open(path); });
    });
    const FileStep save = inChild([&] {
        OurView view;
        view.open(path);
        settle(view.window());
        return watchFileStep(view.window(), [&] { view.form.Memo1->Lines()->SaveToFile(target); });
    });
    const qint64 savedBytes = QFileInfo(target).size();
    QFile::remove(target);
    QFile::remove(path);

    auto row = [](const char* what, const FileStep& step) {
        freezeRow(what, step.done ? withPeak(step.milliseconds, step.peakMiB) : QStringLiteral("failed"), step.lateMs,
                  LateTarget);
        std::printf("  %-40s %s\n", "", step.progressMs < 0
                        ? "progress: none shown"
                        : qPrintable(QStringLiteral("progress: shown after %1 ms").arg(step.progressMs, 0, 'f', 1)));
    };
    row("open (LoadFromFile) to first paint", open);
    row("save (SaveToFile) to a new file", save);
    std::printf("  %-40s %lld bytes saved\n", "", savedBytes);
    std::fflush(stdout);
}

// One line as long as a text may be, of words: opening it shows its first
// row, and the view commands lay out what is shown, not the line.
void longestLineBenchmarks(const QString& folder)
{
    constexpr qint64 Units = 0x7FFFFFFF;
    std::printf("One line of %lld units (words, no line break)\n", Units);
    const QString path = folder + QStringLiteral("/freeze-longest-line.txt");
    {
        const QByteArray block = QByteArrayLiteral("word ").repeated((4 << 20) / 5);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (qint64 left = Units; left > 0; left -= block.size())
            file.write(block.constData(), std::min<qint64>(left, block.size()));
    }
    struct Figures {
        FileStep open;
        Watched wrapOff;
        Watched wrapOn;
        Watched font;
        Watched end;
        Watched key;
    };
    const Figures figures = inChild([&] {
        OurView view;
        settle(view.window());
        Figures figures;
        figures.open = watchFileStep(view.window(), [&] { view.open(path); });
        figures.wrapOff = watchAction(view.window(), [&] { view.toggleWrap(); });
        figures.wrapOn = watchAction(view.window(), [&] { view.toggleWrap(); });
        figures.font = watchAction(view.window(), [&] { view.fontStep(); });
        figures.end = watchAction(view.window(), [&] { view.driver.key(Qt::Key_End, Qt::ControlModifier); });
        figures.key = watchAction(view.window(), [&] { view.driver.key(Qt::Key_Backspace, {}); });
        return figures;
    });
    QFile::remove(path);
    const QString target = targetWith(QStringLiteral("milliseconds"));
    freezeRow("open to first paint", figures.open.done ? withPeak(figures.open.milliseconds, figures.open.peakMiB)
                                                       : QStringLiteral("failed"),
              figures.open.lateMs, LateTarget);
    freezeRow("wrap toggle (Ctrl+D), off", milliseconds(figures.wrapOff.milliseconds), figures.wrapOff.lateMs, target);
    freezeRow("wrap toggle (Ctrl+D), on again", milliseconds(figures.wrapOn.milliseconds), figures.wrapOn.lateMs, target);
    freezeRow("font one point larger (Ctrl+F1)", milliseconds(figures.font.milliseconds), figures.font.lateMs, target);
    freezeRow("Ctrl+End", milliseconds(figures.end.milliseconds), figures.end.lateMs, target);
    freezeRow("Backspace at its end", milliseconds(figures.key.milliseconds), figures.key.lateMs, target);
    std::fflush(stdout);
}

void freezeBenchmarks(const QString& folder)
{
    std::printf("== The largest texts in the editor's window, until idle and repainted; \"late\" is the longest the "
                "event loop went unserved\n");
    longestLineBenchmarks(folder);
    emptyLinesBenchmarks(folder);
    pasteBenchmarks();
    largeFileBenchmarks(folder);
}

// The floor of an open: read(2) of the whole file into fresh memory, taken
// as the text's chunks are (in 2 MiB steps, on huge pages where the system
// allows), and a memchr count of its line feeds.
double readFloorMs(const QString& path)
{
    struct Floor {
        double milliseconds = 0;
        qint64 lineFeeds = 0;
    };
    const Floor floor = inChild([&] {
        QElapsedTimer timer;
        timer.start();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        const size_t size = size_t(QFileInfo(path).size());
        constexpr size_t Step = size_t(1) << 21;
        const size_t rounded = (size + Step - 1) / Step * Step;
        char* bytes = static_cast<char*>(std::aligned_alloc(Step, std::max(rounded, Step)));
        madvise(bytes, rounded, MADV_HUGEPAGE);
        size_t done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd, bytes + done, size - done);
            if (got <= 0)
                break;
            done += size_t(got);
        }
        ::close(fd);
        Floor result;
        for (const char* at = bytes; (at = static_cast<const char*>(std::memchr(at, '\n', size_t(bytes + done - at)))); ++at)
            ++result.lineFeeds;
        result.milliseconds = timer.nsecsElapsed() / 1e6;
        std::free(bytes);
        return result;
    });
    return floor.milliseconds;
}

// The files people open, through the editor's window: how long until the
// text is painted beside the floor, the memory it takes beside the file's
// bytes, how long the window went unserved, when the progress window came,
// and how much of the text is kept one byte a unit.
struct OpenCase {
    const char* name;
    QString path;
    TEncoding encoding;
    // The view commands and a typed key are timed on it too.
    bool commands = false;
};

struct OpenFigures {
    FileStep open;
    qint64 units = 0;
    qint64 oneByteUnits = 0;
    double wrapToggleMs = 0;
    double fontStepMs = 0;
    double ctrlEndMs = 0;
    double typedKeyMs = 0;
};

OpenFigures openInWindow(const OpenCase& sample)
{
    return inChild([&] {
        OurView view;
        view.form.Memo1->Lines()->DefaultEncoding = sample.encoding;
        settle(view.window());
        OpenFigures result;
        result.open = watchFileStep(view.window(), [&] { view.open(sample.path); });
        const TextBuffer& text = view.form.Memo1->Buffer();
        result.units = text.Length();
        result.oneByteUnits = text.OneByteUnits();
        if (sample.commands) {
            QWidget* window = view.window();
            result.wrapToggleMs = timeAction(window, [&] { view.toggleWrap(); });
            result.fontStepMs = timeAction(window, [&] { view.fontStep(); });
            result.ctrlEndMs = timeAction(window, [&] { view.control().key(Qt::Key_End, Qt::ControlModifier); });
            result.typedKeyMs = timeActions(window, 21, [&] { view.control().key(Qt::Key_X); }).median;
        }
        return result;
    });
}

// The loader alone, in a process of its own as the window's open is: what
// the window adds is the rest.
// With what the loader and its reading thread waited for, which tells a
// change to their hand-over in one run.
struct LoaderFigures {
    double ms = -1;
    LoadWaits waits;
};

LoaderFigures loaderFigures(const QString& path, const TEncoding& encoding, const LoadTuning& tuning = {})
{
    return inChild([&] {
        LoaderFigures figures;
        QElapsedTimer timer;
        timer.start();
        const LoadedText loaded = LoadTextFile(path, encoding, MaxEditorTextLength, nullptr, tuning, &figures.waits);
        figures.ms = loaded.text ? timer.nsecsElapsed() / 1e6 : -1.0;
        return figures;
    });
}

// The median of `rounds` runs of the loader alone, by time.
LoaderFigures medianLoad(int rounds, const QString& path, const TEncoding& encoding, const LoadTuning& tuning = {})
{
    std::vector<LoaderFigures> loads;
    for (int round = 0; round < rounds; ++round)
        loads.push_back(loaderFigures(path, encoding, tuning));
    std::sort(loads.begin(), loads.end(), [](const LoaderFigures& a, const LoaderFigures& b) { return a.ms < b.ms; });
    return loads[std::size_t(rounds / 2)];
}

QByteArray describeWaits(const LoadWaits& waits)
{
    if (waits.parts > 1)
        return QStringLiteral("decoded in %1 parts at once, each reading its own bytes").arg(waits.parts).toUtf8();
    return QStringLiteral("%1 reads; the loader slept %2 times, %3 ms; the reading thread slept %4 times, %5 ms; "
                          "%6 reads redirected")
        .arg(waits.reads).arg(waits.loaderWaits).arg(waits.loaderWaitMs, 0, 'f', 1).arg(waits.readerWaits)
        .arg(waits.readerWaitMs, 0, 'f', 1).arg(waits.restarts).toUtf8();
}

// Processes that spin on every core while they live, as other programs on a
// busy desktop do.
class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        std::fflush(stdout);
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                for (;;)
                    asm volatile("");
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (const pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<pid_t> m_pids;
};

// The best of each beside the medians: on a shared machine the best rounds
// are those least disturbed.
struct OpenBests {
    double openMs;
    double floorMs;
    double loaderMs;
};

void printOpen(const OpenCase& sample, const OpenFigures& figures, double floorMs, const LoaderFigures& loader,
               const OpenBests& best)
{
    const double loaderMs = loader.ms;
    const double fileMiB = QFileInfo(sample.path).size() / double(1 << 20);
    std::printf("  %-34s %7.1f MiB | %s %8.1f ms, floor %7.1f ms = x%.2f | %7.1f MiB after = x%.2f the bytes "
                "(peak %.1f MiB = x%.2f) | late %.1f ms",
                sample.name, fileMiB, figures.open.done ? "open" : "FAILED", figures.open.milliseconds, floorMs,
                floorMs > 0 ? figures.open.milliseconds / floorMs : 0.0, figures.open.afterMiB,
                figures.open.afterMiB / fileMiB, figures.open.peakMiB, figures.open.peakMiB / fileMiB,
                figures.open.lateMs);
    if (figures.open.progressMs >= 0)
        std::printf(", progress after %.0f ms", figures.open.progressMs);
    const auto ratio = [](double ms, double floor) { return floor > 0 ? ms / floor : 0.0; };
    std::printf("\n  %-34s best open %.1f ms, floor %.1f ms = x%.2f; the loader alone %.1f ms = x%.2f (best %.1f ms = x%.2f)",
                "", best.openMs, best.floorMs, ratio(best.openMs, best.floorMs), loaderMs, ratio(loaderMs, floorMs),
                best.loaderMs, ratio(best.loaderMs, best.floorMs));
    std::printf("\n  %-34s %lld units, %.0f %% kept one byte a unit\n", "", qlonglong(figures.units),
                figures.units ? 100.0 * figures.oneByteUnits / figures.units : 0.0);
    std::printf("  %-34s the loader alone's waits: %s\n", "", describeWaits(loader.waits).constData());
    if (sample.commands)
        std::printf("  %-34s wrap toggle %.1f ms, font step %.1f ms, Ctrl+End %.1f ms, typed key %.2f ms (median)\n",
                    "", figures.wrapToggleMs, figures.fontStepMs, figures.ctrlEndMs, figures.typedKeyMs);
    std::fflush(stdout);
}

void openBenchmarks(const QString& folder)
{
    std::printf("== Opening in the editor's window until painted, beside read(2) into fresh memory + a memchr count "
                "of the line feeds (medians of 7, taking turns)\n");
    const auto sample = [&](const char* file, qint64 bytes, bool cyrillic, bool singleLine, const TEncoding& encoding) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(file);
        writeSample(path, makeText(bytes, cyrillic, singleLine, encoding), encoding);
        return path;
    };
    constexpr qint64 Hundred = qint64(100) << 20;
    const QString asciiCrLf = sample("opens-ascii-crlf.txt", Hundred, false, false, TEncoding::UTF8());
    const QString asciiLf = folder + QStringLiteral("/opens-ascii-lf.txt");
    {
        // The same lines with LF alone, as most files on Linux have them.
        QFile in(asciiCrLf);
        QFile out(asciiLf);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(in.readAll().replace("\r\n", "\n"));
    }
    const QString utf8 = sample("opens-utf8.txt", Hundred, true, false, TEncoding::UTF8());
    const QString cp1251 = sample("opens-1251.txt", Hundred, true, false, TEncoding::Ansi(1251));
    const QString utf16 = sample("opens-utf16.txt", Hundred, true, false, TEncoding::Unicode());
    const QString mixed = folder + QStringLiteral("/opens-mixed.txt");
    writeSample(mixed, makeMixedText(Hundred, TEncoding::UTF8()), TEncoding::UTF8());
    const QString line = sample("opens-line.txt", 10 << 20, false, true, TEncoding::UTF8());
    // 1.9 GiB of a log: under the largest text, CR LF already.
    const QString log = folder + QStringLiteral("/opens-log.txt");
    const QByteArray logLine = QByteArrayLiteral("2026-12-15 17:30:00.123 INFO  worker-3 request 8812 served in 12 ms from cache");
    writeLines(log, logLine, (qint64(19) << 30) / 10 / (logLine.size() + 2));

    const OpenCase cases[] = {
        {"100 MB ASCII, UTF-8 + preamble, CR LF", asciiCrLf, TEncoding::UTF8()},
        {"100 MB ASCII, UTF-8 + preamble, LF", asciiLf, TEncoding::UTF8()},
        {"100 MB Cyrillic, UTF-8", utf8, TEncoding::UTF8()},
        {"100 MB Cyrillic, code page 1251", cp1251, TEncoding::Ansi(1251)},
        {"100 MB Cyrillic, UTF-16LE", utf16, TEncoding::Unicode()},
        {"100 MB Russian beside code, UTF-8", mixed, TEncoding::UTF8()},
        {"10 MB line, UTF-8", line, TEncoding::UTF8()},
        {"1.9 GiB ASCII log, CR LF", log, TEncoding::UTF8(), true},
    };
    // The samples reach the disk first, so that no write-back runs beside
    // the reads; the floor and the open then take turns, and the medians
    // are shown, those of the open's run with the median time.
    ::sync();
    // Seven rounds: on a shared machine one run in three can be far off.
    constexpr int Rounds = 7;
    for (const OpenCase& each : cases) {
        std::vector<double> floors;
        std::vector<LoaderFigures> loads;
        std::vector<OpenFigures> opens;
        for (int round = 0; round < Rounds; ++round) {
            floors.push_back(readFloorMs(each.path));
            loads.push_back(loaderFigures(each.path, each.encoding));
            opens.push_back(openInWindow(each));
        }
        std::sort(floors.begin(), floors.end());
        std::sort(loads.begin(), loads.end(), [](const LoaderFigures& a, const LoaderFigures& b) { return a.ms < b.ms; });
        std::sort(opens.begin(), opens.end(), [](const OpenFigures& a, const OpenFigures& b) {
            return a.open.milliseconds < b.open.milliseconds;
        });
        printOpen(each, opens[Rounds / 2], floors[Rounds / 2], loads[Rounds / 2],
                  {opens.front().open.milliseconds, floors.front(), loads.front().ms});
        // Beside a busy loop on every core, as a desktop with other programs
        // running has it: the hand-over's waits show what the load costs.
        const int cores = int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
        const BusyLoops busy(cores);
        const LoaderFigures loaded = medianLoad(3, each.path, each.encoding);
        const double busyFloor = readFloorMs(each.path);
        std::printf("  %-34s beside %d busy loops: the loader alone %.1f ms, floor %.1f ms = x%.2f; waits: %s\n", "",
                    cores, loaded.ms, busyFloor, busyFloor > 0 ? loaded.ms / busyFloor : 0.0,
                    describeWaits(loaded.waits).constData());
    }
    // Saves after the busy loops are gone: each text loaded, then saved in
    // its own encoding to a new file, beside write(2) of the file's bytes
    // and fsync, taking turns (medians of 3).
    for (const OpenCase& each : cases) {
        const QString target = each.path + QStringLiteral(".saved");
        std::vector<double> saves;
        std::vector<double> floors;
        for (int round = 0; round < 3; ++round) {
            floors.push_back(writeFloor(each.path, target).milliseconds);
            std::optional<LoadedText> loaded;
            saves.push_back(measure([&] { loaded = LoadTextFile(each.path, each.encoding); },
                                    [&] { SaveTextFile(target, loaded->encoding, true, *loaded->text); })
                                .milliseconds);
        }
        std::sort(saves.begin(), saves.end());
        std::sort(floors.begin(), floors.end());
        std::printf("  %-34s save %8.1f ms, write+fsync %8.1f ms = x%.2f (best %.1f against %.1f)\n", each.name,
                    saves[1], floors[1], floors[1] > 0 ? saves[1] / floors[1] : 0.0, saves[0], floors[0]);
        std::fflush(stdout);
        QFile::remove(target);
    }
    for (const QString& path : {asciiCrLf, asciiLf, utf8, cp1251, utf16, mixed, line, log})
        QFile::remove(path);
}

// Every figure of LoadTuning, each a few values either side of the one the
// loader has, on the files that figure matters for: the loader alone's time
// beside the floor (medians of 5) and its waits, so that what a figure rests
// on can be seen in one run.
void tuningBenchmarks(const QString& folder, bool busy)
{
    std::printf("== The loader's tuning: each figure a few values either side of today's (*), the loader alone "
                "beside the floor (medians of 5), with its waits\n");
    struct Sample {
        const char* name;
        QString path;
        TEncoding encoding;
        double floorMs = 0;
    };
    const auto made = [&](const char* name, const char* file, const QByteArray& bytes, const TEncoding& encoding) {
        Sample sample {name, folder + QLatin1Char('/') + QLatin1String(file), encoding};
        QFile out(sample.path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(bytes);
        return sample;
    };
    constexpr qint64 Hundred = qint64(100) << 20;
    const QString ascii = makeText(Hundred, false, false, TEncoding::UTF8());
    const QByteArray crlf = ascii.toUtf8();
    const QByteArray cyrillic = makeText(Hundred, true, false, TEncoding::UTF8()).toUtf8();
    // The first MiBs, up to a line's end.
    const auto firstLines = [&cyrillic](qsizetype bytes) { return cyrillic.first(cyrillic.lastIndexOf('\n', bytes) + 1); };
    const QByteArray lf = QByteArray(crlf).replace("\r\n", "\n");
    QByteArray shortLines;
    for (std::uint32_t seed = 1; shortLines.size() < (qint64(10) << 20);) {
        seed = seed * 1664525u + 1013904223u;
        shortLines += QByteArray(1 + int((seed >> 8) % 8), 'x') + '\n';
    }
    std::vector<Sample> samples {
        made("100 MB ASCII, CR LF", "tune-crlf.txt", crlf, TEncoding::UTF8()),
        made("100 MB ASCII, LF", "tune-lf.txt", lf, TEncoding::UTF8()),
        made("100 MB Cyrillic, UTF-8", "tune-utf8.txt", cyrillic, TEncoding::UTF8()),
        made("10 MB lines of 1-8 letters, LF", "tune-short.txt", shortLines, TEncoding::UTF8()),
        made("1 MiB ASCII, LF", "tune-1.txt", lf.first(1 << 20), TEncoding::UTF8()),
        made("4 MiB ASCII, LF", "tune-4.txt", lf.first(4 << 20), TEncoding::UTF8()),
        made("16 MiB ASCII, LF", "tune-16.txt", lf.first(16 << 20), TEncoding::UTF8()),
        made("4 MiB Cyrillic, UTF-8", "tune-utf8-4.txt", firstLines(4 << 20), TEncoding::UTF8()),
        made("8 MiB Cyrillic, UTF-8", "tune-utf8-8.txt", firstLines(8 << 20), TEncoding::UTF8()),
        made("16 MiB Cyrillic, UTF-8", "tune-utf8-16.txt", firstLines(16 << 20), TEncoding::UTF8()),
    };
    ::sync();
    // With --busy, everything beside a busy loop on every core.
    std::optional<BusyLoops> loops;
    if (busy) {
        const int cores = int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
        std::printf("  beside %d busy loops\n", cores);
        loops.emplace(cores);
    }
    for (Sample& sample : samples) {
        std::vector<double> floors;
        for (int round = 0; round < 3; ++round)
            floors.push_back(readFloorMs(sample.path));
        std::sort(floors.begin(), floors.end());
        sample.floorMs = floors[1];
    }
    enum { CrLf, Lf, Cyrillic, Short, Mib1, Mib4, Mib16, Cyrillic4, Cyrillic8, Cyrillic16 };
    struct Figure {
        const char* name;
        std::vector<int> on;
        std::vector<double> values;
    };
    const std::vector<Figure> figures {
        {"pieceBytes", {CrLf, Lf, Cyrillic}, {1 << 16, 1 << 17, 1 << 18, 1 << 19, 1 << 20}},
        {"chunkUnits", {CrLf, Lf, Cyrillic}, {1 << 19, 1 << 20, 1 << 21, 1 << 22, 1 << 23}},
        {"readAheadFromBytes (0: always, 2^40: never)", {Mib1, Mib4, Mib16, Lf}, {0, double(qint64(1) << 40)}},
        {"asideReads", {Lf, Cyrillic}, {4, 16, 64, 256}},
        {"gapMarginUnits", {Lf}, {256, 1024, 4096}},
        {"gapGrowth", {Lf}, {1.05, 1.25, 1.5, 2.0}},
        {"firstLineFeedsPerUnit", {Lf}, {1.0 / 128, 1.0 / 32, 1.0 / 8}},
        {"gapLineFeedsAtMost", {Short, Lf}, {0.125, 0.25, 0.5}},
        {"twoPartsFromBytes (0: always, 2^40: never)", {Cyrillic4, Cyrillic8, Cyrillic16, Cyrillic},
         {0, double(16 << 20), double(qint64(1) << 40)}},
    };
    const auto set = [](LoadTuning& tuning, const QByteArray& name, double value) {
        if (name == "pieceBytes")
            tuning.pieceBytes = qsizetype(value);
        else if (name == "chunkUnits")
            tuning.chunkUnits = qsizetype(value);
        else if (name.startsWith("readAheadFromBytes"))
            tuning.readAheadFromBytes = qint64(value);
        else if (name == "asideReads")
            tuning.asideReads = int(value);
        else if (name == "gapMarginUnits")
            tuning.gapMarginUnits = qsizetype(value);
        else if (name == "gapGrowth")
            tuning.gapGrowth = value;
        else if (name == "firstLineFeedsPerUnit")
            tuning.firstLineFeedsPerUnit = value;
        else if (name == "gapLineFeedsAtMost")
            tuning.gapLineFeedsAtMost = value;
        else if (name.startsWith("twoPartsFromBytes"))
            tuning.twoPartsFromBytes = qint64(value);
    };
    const LoadTuning today;
    for (const Figure& figure : figures) {
        std::printf("  %s\n", figure.name);
        for (const double each : figure.values) {
            LoadTuning tuning;
            set(tuning, figure.name, each);
            const bool isToday = tuning == today;
            for (const int on : figure.on) {
                const Sample& sample = samples[std::size_t(on)];
                const LoaderFigures loaded = medianLoad(5, sample.path, sample.encoding, tuning);
                std::printf("    %10g%s %-32s %8.1f ms, floor %7.1f ms = x%.2f; %s\n", each, isToday ? "*" : " ",
                            sample.name, loaded.ms, sample.floorMs, sample.floorMs > 0 ? loaded.ms / sample.floorMs : 0.0,
                            describeWaits(loaded.waits).constData());
            }
        }
        std::fflush(stdout);
    }
    for (const Sample& sample : samples)
        QFile::remove(sample.path);
}

// What to run: the parts named, or all of them when none is.
struct Options {
    bool files = false;
    bool text = false;
    bool view = false;
    bool freeze = false;
    bool opens = false;
    bool tuning = false;
    // The tuning part beside a busy loop on every core.
    bool busy = false;
    // Leaves out the 100 MB files of the files and text parts.
    bool quick = false;
    // Runs QPlainTextEdit beside the view.
    bool reference = true;
};

std::optional<Options> parseOptions(const QStringList& arguments)
{
    Options options;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--files"))
            options.files = true;
        else if (argument == QLatin1String("--text"))
            options.text = true;
        else if (argument == QLatin1String("--view"))
            options.view = true;
        else if (argument == QLatin1String("--freeze"))
            options.freeze = true;
        else if (argument == QLatin1String("--opens"))
            options.opens = true;
        else if (argument == QLatin1String("--tuning"))
            options.tuning = true;
        else if (argument == QLatin1String("--busy"))
            options.busy = true;
        else if (argument == QLatin1String("--quick"))
            options.quick = true;
        else if (argument == QLatin1String("--no-reference"))
            options.reference = false;
        else
            return std::nullopt;
    }
    if (!options.files && !options.text && !options.view && !options.freeze && !options.opens && !options.tuning)
        options.files = options.text = options.view = options.freeze = options.opens = true;
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const bool help = arguments.contains(QLatin1String("--help"));
    const std::optional<Options> options = help ? std::nullopt : parseOptions(arguments);
    if (!options) {
        std::fprintf(help ? stdout : stderr,
                     "usage: filebench [--files] [--text] [--view] [--freeze] [--opens] [--tuning [--busy]] [--quick] [--no-reference]\n"
                     "  --files, --text, --view, --freeze, --opens, --tuning\n"
                     "                           run only these parts (none named: all)\n"
                     "  --busy                   run the tuning part beside a busy loop on every core\n"
                     "  --quick                  leave out the 100 MB files of the files and text parts\n"
                     "  --no-reference           leave out QPlainTextEdit in the view part\n");
        return help ? 0 : 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each child process would otherwise warn that it has none.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    const QList<int> sizes = options->quick ? QList<int> {1, 10} : QList<int> {1, 10, 100};
    QStringList parts;
    if (options->files)
        parts.append(QStringLiteral("files"));
    if (options->text)
        parts.append(QStringLiteral("text"));
    if (options->view)
        parts.append(QStringLiteral("view"));
    if (options->freeze)
        parts.append(QStringLiteral("freeze"));
    if (options->opens)
        parts.append(QStringLiteral("opens"));
    if (options->tuning)
        parts.append(QStringLiteral("tuning"));
    std::printf("Parts: %s; sizes for files and text: %s MB; QPlainTextEdit beside the view: %s\n",
                qPrintable(parts.join(QStringLiteral(", "))), options->quick ? "1, 10" : "1, 10, 100",
                options->reference ? "yes" : "no");
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/filebench-XXXXXX"));
    if (options->files)
        fileBenchmarks(folder.path(), sizes);
    if (options->text)
        textBenchmarks(folder.path(), sizes);
    if (options->view)
        viewBenchmarks(folder.path(), options->reference);
    if (options->freeze)
        freezeBenchmarks(folder.path());
    if (options->opens)
        openBenchmarks(folder.path());
    if (options->tuning)
        tuningBenchmarks(folder.path(), options->busy);
    return 0;
}
