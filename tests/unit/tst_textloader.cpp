// Files read into the editor's storage in pieces: the text is the same as
// decoding the whole file at once.
#include "tests/support/BlockPasses.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/LoadOracle.h"
#include "text/EditorText.h"
#include "text/TextFile.h"
#include "text/TextLoader.h"

#include <QDir>
#include <QTemporaryDir>
#include <unistd.h>
#include <QTest>

namespace {

// How the loop gets the bytes: in reads of the size asked for, or by a
// thread of its own that reads ahead, with reads cut short at random and the
// size the source reports wrong both ways, as a file's may be; or in two
// parts at once, wherever an LF lies near the middle, reads cut short.
enum class Reading { Plain, Thread, CutReadsNoSize, CutReadsLongerSize, TwoParts };

// Under ThreadSanitizer, ten times slower, the matrix keeps what it checks
// there: the reading thread, with one instruction set.
#if defined(__SANITIZE_THREAD__)
constexpr bool UnderThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool UnderThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool UnderThreadSanitizer = false;
#endif

QList<Reading> readings()
{
    if (UnderThreadSanitizer)
        return {Reading::Thread, Reading::CutReadsLongerSize, Reading::TwoParts};
    return {Reading::Plain, Reading::Thread, Reading::CutReadsNoSize, Reading::CutReadsLongerSize, Reading::TwoParts};
}

QList<bool> avx2Choices()
{
    return UnderThreadSanitizer ? QList<bool> {ByteScan::UseAvx2()} : BlockPass::Avx2Choices();
}

QByteArray utf16le(const QString& text)
{
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QByteArray utf16be(const QString& text)
{
    QByteArray bytes("\xFE\xFF", 2);
    for (const QChar unit : text)
        bytes += char(unit.unicode() >> 8) + QByteArray(1, char(unit.unicode() & 0xFF));
    return bytes;
}

// Loaded in two parts wherever the file allows, the middle searched 128
// bytes on.
LoadTuning inTwoParts()
{
    LoadTuning tuning;
    tuning.twoPartsFromBytes = 0;
    tuning.cutSearchBytes = 128;
    tuning.pieceBytes = 97;
    tuning.chunkUnits = 61;
    return tuning;
}

} // namespace

class TestTextLoader : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    // Bytes read in pieces into chunks of every kind of size, by the loop
    // alone and with its reading thread, with the SSE2 passes and, where the
    // processor has them, the AVX2 ones: the text, its line index and its
    // longest line are those of decoding the whole file at once, wherever a
    // chunk's end, a piece's edge, a gap and a carried CR fall. Byte literals
    // are loaded at chunks of 2 to 5 units in pieces of every size; the
    // seeded texts at small, middling and default chunks.
    void matchesDecodingAtOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        const QByteArray bom("\xEF\xBB\xBF");
        QTest::newRow("CR LF across chunk ends") << QByteArray("ab\r\ncd\r\n\r\nefg\r\nh") << 1252;
        QTest::newRow("lone LF and CR") << QByteArray("a\nb\rc\r\n\n\r\rd\n") << 1252;
        QTest::newRow("a CR ends the file") << QByteArray("abc\r\nd\r") << 1252;
        // printf 'жab\r\nж' (UTF-8, with preamble): units from 256 up first
        // and last, and sequences across pieces.
        QTest::newRow("UTF-8 beside ASCII") << bom + QByteArray("\xD0\xB6" "ab\r\n" "\xD0\xB6") << 1252;
        // printf 'a€b\r\n' without preamble on a UTF-8 machine.
        QTest::newRow("UTF-8 as the code page") << QByteArray("a\xE2\x82\xAC" "b\r\n\xC3\xA9") << 65001;
        // printf 'abc\r\nжук\r\n' | iconv -t CP1251
        QTest::newRow("CP1251 beside ASCII") << QByteArray("abc\r\n\xE6\xF3\xEA\r\nd") << 1251;
        QTest::newRow("Latin-1 beside ASCII") << QByteArray("caf\xE9\r\n\xFF") << 1252;
        // Bytes CP1253 has no letter for, which decode alike.
        QTest::newRow("CP1253 without letters") << QByteArray("a\xD2\r\n\xFF\xE1\xD2") << 1253;
        QTest::newRow("U+0000 cuts") << QByteArray("ab\r\n\0cd", 7) << 1252;
        QTest::newRow("ill-formed UTF-8 in a later piece") << bom + QByteArray("abc\r\ndef\r\n\xC3(") << 1252;
        QTest::newRow("ill-formed UTF-8 after a U+0000") << bom + QByteArray("ab\0cd\xFF", 7) << 1252;

        const QList<QByteArray> everyBreak {"\n", "\r\n", "\r", "\n\r"};
        const auto lines = [](int shortest, int longest, QList<QByteArray> breaks = {"\n"}) {
            SeededLines made;
            made.shortest = shortest;
            made.longest = longest;
            made.breaks = std::move(breaks);
            return made;
        };
        const auto rare = [&](const QByteArray& ending) {
            SeededLines made = lines(20, 120);
            made.rare = ending;
            return made;
        };
        QTest::newRow("CR LF") << lines(20, 120, {"\r\n"}).Make() << 1252;
        QTest::newRow("LF") << lines(20, 120).Make(bom) << 1252;
        QTest::newRow("LF, runs of LFs") << rare(QByteArray(3000, '\n')).Make(bom) << 1252;
        QTest::newRow("LF, short lines") << lines(0, 6).Make() << 1252;
        QTest::newRow("LF, lone CRs") << rare("\r\n\r").Make() << 1252;
        QTest::newRow("LF, bytes to decode") << rare("\xC3\xA9\n").Make(bom) << 1252;
        QTest::newRow("every line break") << lines(1, 140, everyBreak).Make() << 1252;
        SeededLines latin1 = lines(1, 140, {"\n", "\r\n"});
        latin1.odd = "caf\xE9 \xFF";
        QTest::newRow("bytes from 0x80 up") << latin1.Make() << 1252;
        QTest::newRow("U+0000 late") << lines(20, 120).Make() + QByteArray("x\0y\n", 4) + lines(1, 2).Make() << 1252;
        QTest::newRow("breaks at block edges") << BreaksAtBlockEdges(3) << 1252;
        // Texts decoded all through take a hand-over a piece: shorter.
        SeededLines cyrillic = lines(1, 60, everyBreak);
        cyrillic.size = 20'000;
        cyrillic.odd = QByteArray::fromHex("CFF0E8E2E5F22C20ECE8F0"); // "Привет, мир"
        cyrillic.oddEvery = 1;
        QTest::newRow("CP1251") << cyrillic.Make() << 1251;
        // Read straight into the text, bytes from 0x80 up and all.
        for (const auto& [name, lineBreak] : {std::pair {"CP1251, CR LF", "\r\n"}, std::pair {"CP1251, LF", "\n"}}) {
            SeededLines prose = lines(20, 120, {lineBreak});
            prose.size = 60'000;
            prose.odd = cyrillic.odd;
            prose.oddEvery = 1;
            QTest::newRow(name) << prose.Make() << 1251;
        }
        SeededLines wide = lines(1, 60, everyBreak);
        wide.size = 16'000;
        wide.odd = QStringLiteral("Привет, 世界 \U0001F600").toUtf8();
        wide.oddEvery = 2;
        const QByteArray utf8 = wide.Make();
        QTest::newRow("UTF-8 beyond ASCII") << bom + utf8 << 1252;
        QTest::newRow("UTF-8 beyond ASCII as the code page") << utf8 << 65001;
        QTest::newRow("UTF-16LE") << utf16le(QString::fromUtf8(utf8)) << 1252;
        QTest::newRow("ill-formed UTF-8 late") << lines(20, 120).Make(bom) + "\xC3(" << 1252;
    }
    void matchesDecodingAtOnce()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        const TEncoding ansi = TEncoding::Ansi(codePage);
        const ExpectedText expected = ExpectedText::Decoding(bytes, ansi);
        const bool literal = bytes.size() < 100;
        QList<qsizetype> chunks {61, 4099, TextBuffer::DefaultLoadChunkUnits};
        QList<qsizetype> pieces {7, 997, 65536};
        if (literal) {
            chunks = {2, 3, 4, 5};
            pieces.clear();
            for (qsizetype piece = 1; piece <= bytes.size(); ++piece)
                pieces.append(piece);
        }
        for (const bool avx2 : avx2Choices()) {
            const BlockPass pass(avx2);
            for (const qsizetype chunkUnits : chunks) {
                for (const qsizetype pieceBytes : pieces) {
                    for (const Reading reading : readings()) {
                        BytesInMemory source(bytes);
                        if (reading != Reading::Plain && reading != Reading::Thread)
                            source.CuttingReads(std::uint32_t(pieceBytes), std::max<qsizetype>(pieceBytes / 2, 1));
                        if (reading == Reading::CutReadsNoSize)
                            source.ReportingSize(0);
                        if (reading == Reading::CutReadsLongerSize)
                            source.ReportingSize(bytes.size() + 1000);
                        LoadWaits waits;
                        LoadTuning tuning;
                        tuning.chunkUnits = chunkUnits;
                        tuning.pieceBytes = pieceBytes;
                        tuning.readAheadFromBytes = reading == Reading::Plain ? std::numeric_limits<qint64>::max() : 0;
                        if (reading == Reading::TwoParts) {
                            tuning.twoPartsFromBytes = 0;
                            tuning.cutSearchBytes = 64;
                        }
                        const LoadedText loaded =
                            RunTextLoader(source, ansi, MaxEditorTextLength, nullptr, tuning, &waits);
                        const QByteArray where = QStringLiteral("chunks of %1, pieces of %2, reading %3%4")
                                                     .arg(chunkUnits).arg(pieceBytes).arg(int(reading))
                                                     .arg(avx2 ? ", AVX2" : "").toUtf8();
                        QVERIFY2(expected.Mismatch(loaded.text).isEmpty(),
                                 (where + ": " + expected.Mismatch(loaded.text).toUtf8()).constData());
                        // The thread read the longer texts where a gap fits
                        // a chunk; at smaller chunks LF text goes aside.
                        const bool threadReads = reading != Reading::Plain && reading != Reading::TwoParts && chunkUnits >= 4096
                            && bytes.size() >= 4 * pieceBytes;
                        QVERIFY2(!threadReads || waits.reads > 0, where.constData());
                        // A one-byte text is kept one byte a unit.
                        if (expected.text && std::all_of(expected.text->cbegin(), expected.text->cend(),
                                                         [](QChar unit) { return unit.unicode() < 256; }))
                            QVERIFY2(loaded.text->OneByteUnits() == loaded.text->Length(), where.constData());
                    }
                }
            }
        }
    }

    // A file cut after an LF near its middle, the parts decoded at once: the
    // text is that of decoding the whole file at once, whatever each part
    // meets (an ill-formed sequence, a U+0000, a preamble's bytes just
    // after the cut), and it is too long exactly when the whole would be.
    // UTF-16's LF is looked for at a unit's place only.
    void twoParts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<int>("parts");
        const QByteArray bom("\xEF\xBB\xBF");
        SeededLines prose;
        // An LF within 64 bytes of any place: short lines, each broken by one.
        prose.breaks = {"\n", "\r\n", "\n\r"};
        prose.longest = 20;
        prose.odd = QStringLiteral("Съешь же ещё — «№ 5»").toUtf8();
        prose.oddEvery = 1;
        prose.size = 3000;
        const QByteArray cyrillic = prose.Make();
        // `middle` about the file's middle, the halves either side of it.
        const auto around = [](const QByteArray& head, const QByteArray& middle, const QByteArray& half) {
            return head + half + middle + half;
        };
        const QByteArray half = QStringLiteral("Привет, мир\n").toUtf8().repeated(20);
        QTest::newRow("UTF-8") << bom + cyrillic << 1252 << 2;
        QTest::newRow("UTF-8 as the code page") << cyrillic << 65001 << 2;
        QTest::newRow("UTF-16LE") << utf16le(QString::fromUtf8(cyrillic)) << 1252 << 2;
        QTest::newRow("UTF-16BE") << utf16be(QString::fromUtf8(cyrillic)) << 1252 << 2;
        QTest::newRow("UTF-8, a preamble's bytes after the cut") << around(bom, "ab\n" + bom + "x", half) << 1252 << 2;
        QTest::newRow("UTF-8, ill-formed in the second part") << bom + cyrillic + "\xC3(" << 1252 << 2;
        QTest::newRow("UTF-8, ill-formed in the first part") << bom + "\xC3(" + cyrillic << 1252 << 2;
        QTest::newRow("UTF-8, U+0000 in the first part") << bom + QByteArray("a\0", 2) + cyrillic << 1252 << 2;
        QTest::newRow("UTF-8, U+0000 in the second part") << bom + cyrillic + QByteArray("a\0b", 3) << 1252 << 2;
        QTest::newRow("UTF-8, U+0000 then ill-formed in the second part")
            << bom + QByteArray("a\0", 2) + cyrillic + "\xC3(" << 1252 << 2;
        const QString wideHalf = QString::fromUtf8(half);
        // U+0A41 U+0100 is 41 0A 00 01: an LF's bytes one byte off a unit's place.
        QTest::newRow("UTF-16LE, an LF's bytes off a unit's place")
            << utf16le(wideHalf + QStringLiteral("\u0A41\u0100ж\nж") + wideHalf.chopped(4)) << 1252 << 2;
        QTest::newRow("UTF-16LE, U+0000 in the first part, a lone surrogate in the second")
            << utf16le(QStringLiteral("a") + QChar(0) + wideHalf + wideHalf + QChar(0xDC00)) << 1252 << 2;
        QTest::newRow("UTF-16LE, a lone surrogate after the cut")
            << utf16le(wideHalf + QStringLiteral("\n") + QChar(0xDC00) + wideHalf) << 1252 << 2;
        QTest::newRow("UTF-8, ASCII at the middle") << around(bom, QByteArray(400, 'a') + "\n", half) << 1252 << 1;
        QTest::newRow("UTF-8, no LF near the middle") << around(bom, QStringLiteral("ж").toUtf8().repeated(150), half) << 1252 << 1;
        QTest::newRow("code page") << QByteArray("\xCF\xF0\xE8\n").repeated(200) << 1251 << 1;
    }
    void twoParts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        QFETCH(int, parts);
        const TEncoding ansi = TEncoding::Ansi(codePage);
        const ExpectedText expected = ExpectedText::Decoding(bytes, ansi);
        BytesInMemory source(bytes);
        source.CuttingReads(7, 31);
        LoadWaits waits;
        const LoadedText loaded = RunTextLoader(source, ansi, MaxEditorTextLength, nullptr, inTwoParts(), &waits);
        QCOMPARE(waits.parts, parts);
        QCOMPARE(expected.Mismatch(loaded.text), QString());
        if (!expected.text)
            return;
        // Too long exactly when the file loaded in one part is.
        LoadTuning onePart = inTwoParts();
        onePart.twoPartsFromBytes = std::numeric_limits<qint64>::max();
        for (const qint64 longest : {qint64(expected.text->size()), qint64(expected.text->size()) - 1}) {
            const LoadedText whole = RunTextLoader(source, ansi, longest, nullptr, onePart);
            const LoadedText limited = RunTextLoader(source, ansi, longest, nullptr, inTwoParts());
            QCOMPARE(limited.tooLong, whole.tooLong);
            QCOMPARE(bool(limited.text), bool(whole.text));
        }
    }

    // Past a U+0000 in the first part, strict UTF-8 still fails for an
    // ill-formed sequence far into the second, past where a text would be
    // too long.
    void twoPartsLookOnPastTooLong()
    {
        const QByteArray half = QStringLiteral("ж\n").toUtf8().repeated(100);
        const QByteArray bytes = "\xEF\xBB\xBF" + QByteArray("a\0\n", 3) + half + half + half + "\xC3(";
        for (const qint64 longest : {qint64(10), MaxEditorTextLength}) {
            const LoadedText loaded = RunTextLoader(BytesInMemory(bytes), TEncoding::Ansi(1252), longest, nullptr, inTwoParts());
            QVERIFY(!loaded.text && !loaded.tooLong);
        }
    }

    // In two parts, the open reports all of the file read, and stops when
    // asked to.
    void twoPartsReportAndStop()
    {
        const QByteArray bytes = QStringLiteral("Привет, мир\r\n").toUtf8().repeated(1000);
        BytesInMemory source(bytes);
        WorkProgress reading;
        LoadWaits waits;
        const LoadedText loaded = RunTextLoader(source, TEncoding::UTF8(), MaxEditorTextLength, &reading, inTwoParts(), &waits);
        QCOMPARE(waits.parts, 2);
        QVERIFY(loaded.text && !loaded.abandoned);
        QCOMPARE(reading.Done(), bytes.size());
        WorkProgress stopped;
        stopped.Stop();
        const LoadedText abandoned = RunTextLoader(source, TEncoding::UTF8(), MaxEditorTextLength, &stopped, inTwoParts());
        QVERIFY(abandoned.abandoned && !abandoned.text);
    }

    // Megabytes of text through the real file path and its reading thread:
    // Latin-1 and Cyrillic stay one byte a unit; more different letters
    // than a chunk has bytes for (a run of ideographs), megabytes in, widen
    // only the chunk where they arrive; and the text is that of decoding it
    // at once.
    void largeFileWidensLate_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<bool>("widens");
        const QByteArray bom("\xEF\xBB\xBF");
        const QByteArray after = QByteArray("more\r\n").repeated(1000);
        QString ideographs;
        for (char16_t unit = 0x4E00; unit < 0x4E00 + 200; ++unit)
            ideographs += QChar(unit);
        // Read straight into the text until the first byte that needs
        // decoding, and a gap into it, which the writing fills as LFs grow.
        const QByteArray ascii = QByteArray("log line ok\r\n").repeated(400'000);
        const QByteArray late = QStringLiteral("\u0436 ").toUtf8() + ideographs.toUtf8();
        QTest::newRow("UTF-8, ASCII with CR LF first") << bom + ascii + late + after.repeated(100) << 1252 << true;
        QTest::newRow("UTF-8, ASCII with LF first")
            << bom + QByteArray(ascii).replace("\r\n", "\n") + late + after.repeated(100) << 1252 << true;
        // Decoded from the start.
        const QByteArray before = QByteArray("log line \xE9 ok\n").repeated(400'000);
        const QString text = QString::fromLatin1(before) + QStringLiteral("\u0436") + ideographs + QString::fromLatin1(after);
        QTest::newRow("UTF-8") << bom + text.toUtf8() << 1252 << true;
        QTest::newRow("UTF-16LE") << utf16le(text) << 1252 << true;
        // printf 'log line \xE9 ok\n' ... and 'ж' in CP1251: a code page
        // has too few letters to widen a chunk.
        QTest::newRow("CP1251") << QByteArray(before).replace('\xE9', '\xE6') + "\xE6" + after << 1251 << false;
    }
    void largeFileWidensLate()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        QFETCH(bool, widens);
        const QString path = m_dir.filePath("late.txt");
        writeFile(path, bytes);
        const ExpectedText expected = ExpectedText::Decoding(bytes, TEncoding::Ansi(codePage));
        for (const bool avx2 : avx2Choices()) {
            const BlockPass pass(avx2);
            LoadWaits waits;
            const LoadedText loaded = LoadTextFile(path, TEncoding::Ansi(codePage), MaxEditorTextLength, nullptr, {}, &waits);
            QVERIFY2(expected.Mismatch(loaded.text).isEmpty(), qPrintable(expected.Mismatch(loaded.text)));
            QVERIFY(waits.reads > 0);
            const qint64 wide = loaded.text->Length() - loaded.text->OneByteUnits();
            if (widens)
                QVERIFY2(wide > 0 && wide <= TextBuffer::DefaultLoadChunkUnits, qPrintable(QString::number(wide)));
            else
                QCOMPARE(wide, 0);
        }
    }

    // A text of mostly empty lines, too many LFs to read with a gap, fills
    // its chunks as any text does, rather than starting one for each read.
    void emptyLinesFillChunks()
    {
        const QString path = m_dir.filePath("empty-lines.txt");
        const QByteArray bytes = QByteArray("a\n") + QByteArray(6'000'000, '\n');
        writeFile(path, bytes);
        const LoadedText loaded = LoadTextFile(path, TEncoding::Ansi(1252));
        QVERIFY(loaded.text);
        QCOMPARE(loaded.text->LineCount(), qint64(6'000'002));
        QCOMPARE_LE(loaded.text->PieceCount(), loaded.text->Length() / TextBuffer::DefaultLoadChunkUnits + 2);
    }

    // Files such as those in /proc report a size of 0 and still have contents.
    void systemFileReportingNoSize()
    {
        QFile file("/proc/version");
        if (!file.open(QIODevice::ReadOnly))
            QSKIP("/proc/version cannot be read here");
        const QByteArray contents = file.readAll();
        QVERIFY(!contents.isEmpty());
        QCOMPARE(QFileInfo("/proc/version").size(), 0);
        const LoadedText loaded = LoadTextFile("/proc/version", TEncoding::Ansi(65001));
        QCOMPARE(ExpectedText::Decoding(contents, TEncoding::Ansi(65001)).Mismatch(loaded.text), QString());
    }

    // A text longer than an editor text may be is flagged, not kept whole.
    void tooLong_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("tooLong");
        QTest::newRow("at the limit") << QByteArray("abc\r\n") << false;
        QTest::newRow("a lone LF grows past it") << QByteArray("abcd\n") << true;
        QTest::newRow("past it") << QByteArray(5'000'000, 'x') << true;
        QTest::newRow("past it after a U+0000") << QByteArray("abc\0defghij", 11) << false;
        QTest::newRow("past it before a U+0000") << QByteArray("abcdefg\0h", 9) << true;
    }
    void tooLong()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, tooLong);
        const QString path = m_dir.filePath("long.txt");
        writeFile(path, bytes);
        const LoadedText loaded = LoadTextFile(path, TEncoding::Ansi(1252), 5);
        QCOMPARE(loaded.tooLong, tooLong);
        QCOMPARE(bool(loaded.text), !tooLong);
    }

    // Long work reports how far it got, and stops when asked to: an open
    // then holds nothing, and a save leaves the file as it was and nothing
    // beside it.
    void reportsAndStops()
    {
        const QString path = m_dir.filePath("progress.txt");
        const QByteArray bytes = QByteArray("0123456789abcdef\r\n").repeated(300000);
        writeFile(path, bytes);
        WorkProgress reading;
        const LoadedText loaded = LoadTextFile(path, TEncoding::Ansi(1252), MaxEditorTextLength, &reading);
        QVERIFY(loaded.text && !loaded.abandoned);
        QCOMPARE(reading.Done(), bytes.size());
        QCOMPARE(reading.Total(), bytes.size());
        WorkProgress stopped;
        stopped.Stop();
        const LoadedText abandoned = LoadTextFile(path, TEncoding::Ansi(1252), MaxEditorTextLength, &stopped);
        QVERIFY(abandoned.abandoned && !abandoned.text);

        WorkProgress writing;
        const QString copy = m_dir.filePath("copy.txt");
        QVERIFY(SaveTextFile(copy, TEncoding::Ansi(1252), false, *loaded.text, &writing));
        QCOMPARE(writing.Done(), loaded.text->Length());
        QCOMPARE(readAll(copy), bytes);
    }

    void abandonedSave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("over a file") << "existing";
        QTest::newRow("a new file") << "new";
        QTest::newRow("over a file with a second name") << "linked";
    }
    void abandonedSave()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        const QString target = folder.filePath("target.txt");
        if (kind != QLatin1String("new"))
            writeFile(target, "old contents");
        if (kind == QLatin1String("linked"))
            QCOMPARE(::link(QFile::encodeName(target), QFile::encodeName(folder.filePath("other.txt"))), 0);
        const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const TextBuffer text(QString(300000, u'x'));
        WorkProgress progress;
        progress.Stop();
        QVERIFY(!SaveTextFile(target, TEncoding::Ansi(65001), true, text, &progress));
        QVERIFY(progress.Done() > 0);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        if (kind != QLatin1String("new"))
            QCOMPARE(readAll(target), QByteArray("old contents"));
    }

    // Reading stops as soon as the text is too long, even where an
    // ill-formed sequence further on would fail the whole file.
    void stopsPastTheLimit()
    {
        const QByteArray bytes("\xEF\xBB\xBF" "abcdef\xC3(");
        LoadTuning tuning;
        tuning.pieceBytes = 3;
        const LoadedText loaded = RunTextLoader(BytesInMemory(bytes), TEncoding::Ansi(1252), 5, nullptr, tuning);
        QVERIFY(loaded.tooLong);
        QVERIFY(!loaded.text);
        QCOMPARE(loaded.encoding.kind(), TEncoding::Kind::Utf8);
        QVERIFY(!RunTextLoader(BytesInMemory(bytes), TEncoding::Ansi(1252), 50, nullptr, tuning).text);
    }
};

QTEST_APPLESS_MAIN(TestTextLoader)
#include "tst_textloader.moc"
