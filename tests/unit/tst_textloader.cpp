// Files read into the editor's storage in pieces: the text is the same as
// decoding the whole file at once.
#include "tests/support/BlockPasses.h"
#include "tests/support/FileHelpers.h"
#include "text/EditorText.h"
#include "text/TextFile.h"
#include "text/TextLoader.h"

#include <QDir>
#include <QTemporaryDir>
#include <unistd.h>
#include <QTest>

namespace {

// What decoding the whole file at once makes of it.
QString decodedAtOnce(const QByteArray& bytes, const TEncoding& ansi)
{
    const DecodedFile decoded = DecodeFileBytes(bytes, ansi);
    return TextBeforeNull(*decoded.text).toString();
}

// Lines of `shortest` to `longest` letters, from a fixed seed, each ended by
// an LF but every thousandth, ended by `every`, after a UTF-8 preamble.
QByteArray seededLines(int shortest, int longest, const QByteArray& every, qsizetype size)
{
    QByteArray bytes("\xEF\xBB\xBF");
    std::uint32_t seed = 777;
    for (int line = 0; bytes.size() < size; ++line) {
        seed = seed * 1664525u + 1013904223u;
        bytes += QByteArray(shortest + int((seed >> 8) % std::uint32_t(longest - shortest + 1)), char('a' + line % 26));
        bytes += line % 1000 == 999 ? every : QByteArray("\n");
    }
    return bytes;
}

} // namespace

class TestTextLoader : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    // Several megabytes cross the loader's read pieces and its storage
    // chunks at every kind of place: inside a character, a CR LF, a line.
    void largeFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        QByteArray cyrillic; // "Привет, мир" in CP1251 with every kind of line break
        QByteArray utf8;
        QByteArray utf16;
        for (int line = 0; cyrillic.size() < 5'000'000; ++line) {
            const char* breaks[] = {"\r\n", "\n", "\r", "\n\r"};
            cyrillic += QByteArray::fromHex("CFF0E8E2E5F22C20ECE8F0") + QByteArray::number(line) + breaks[line % 4];
            utf8 += QStringLiteral("Привет, 世界 \U0001F600 %1").arg(line).toUtf8() + breaks[line % 4];
        }
        const QString text = QString::fromUtf8(utf8);
        utf16 = QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QTest::newRow("CP1251") << cyrillic << 1251;
        QTest::newRow("UTF-8 with preamble") << QByteArray("\xEF\xBB\xBF") + utf8 << 1252;
        QTest::newRow("UTF-8 as the ANSI code page") << utf8 << 65001;
        QTest::newRow("UTF-16LE") << utf16 << 1252;
    }
    void largeFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        const QString path = m_dir.filePath("large.txt");
        writeFile(path, bytes);
        const LoadedText loaded = LoadTextFile(path, TEncoding::Ansi(codePage));
        QVERIFY(loaded.text);
        QVERIFY(!loaded.tooLong);
        const QString expected = decodedAtOnce(bytes, TEncoding::Ansi(codePage));
        QCOMPARE(loaded.text->Length(), expected.size());
        QVERIFY(loaded.text->Text() == expected);
        QCOMPARE(loaded.text->LineCount(), expected.count(u'\n') + 1);
        const qint64 middle = loaded.text->LineCount() / 2;
        QCOMPARE(loaded.text->LineText(middle), expected.section(u'\n', middle, middle).chopped(1));
    }

    // Byte literals loaded at chunks of 2 to 5 units and in read pieces of
    // every size, so that each falls at a chunk's end and a piece's edge:
    // the bytes read straight into the text and those decoded give the text
    // of decoding the whole file at once, its line index and its longest
    // line.
    void chunkEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<bool>("fails");
        const QByteArray bom("\xEF\xBB\xBF");
        QTest::newRow("CR LF across chunk ends") << QByteArray("ab\r\ncd\r\n\r\nefg\r\nh") << 1252 << false;
        QTest::newRow("lone LF and CR") << QByteArray("a\nb\rc\r\n\n\r\rd\n") << 1252 << false;
        QTest::newRow("a CR ends the file") << QByteArray("abc\r\nd\r") << 1252 << false;
        // printf 'жab\r\nж' (UTF-8, with preamble): units from 256 up first
        // and last, and sequences across pieces.
        QTest::newRow("UTF-8 beside ASCII") << bom + QByteArray("\xD0\xB6" "ab\r\n" "\xD0\xB6") << 1252 << false;
        // printf 'a€b\r\n' without preamble on a UTF-8 machine.
        QTest::newRow("UTF-8 as the code page") << QByteArray("a\xE2\x82\xAC" "b\r\n\xC3\xA9") << 65001 << false;
        // printf 'abc\r\nжук\r\n' | iconv -t CP1251
        QTest::newRow("CP1251 beside ASCII") << QByteArray("abc\r\n\xE6\xF3\xEA\r\nd") << 1251 << false;
        QTest::newRow("Latin-1 beside ASCII") << QByteArray("caf\xE9\r\n\xFF") << 1252 << false;
        QTest::newRow("U+0000 cuts") << QByteArray("ab\r\n\0cd", 7) << 1252 << false;
        QTest::newRow("ill-formed UTF-8 in a later piece") << bom + QByteArray("abc\r\ndef\r\n\xC3(") << 1252 << true;
        QTest::newRow("ill-formed UTF-8 after a U+0000") << bom + QByteArray("ab\0cd\xFF", 7) << 1252 << true;
    }
    void chunkEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        QFETCH(bool, fails);
        const TEncoding ansi = TEncoding::Ansi(codePage);
        const QString expected = fails ? QString() : decodedAtOnce(bytes, ansi);
        qint64 longestLine = 0;
        for (qsizetype i = 0, start = 0; i <= expected.size(); ++i) {
            if (i == expected.size() || expected[i] == u'\n') {
                longestLine = std::max<qint64>(longestLine, std::min<qsizetype>(i + 1, expected.size()) - start);
                start = i + 1;
            }
        }
        for (const qsizetype chunkUnits : {2, 3, 4, 5}) {
            for (qsizetype pieceSize = 1; pieceSize <= bytes.size(); ++pieceSize) {
                TextLoader loader(ansi, MaxEditorTextLength, chunkUnits);
                for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
                    loader.Feed(QByteArrayView(bytes).sliced(at, std::min(pieceSize, bytes.size() - at)));
                const LoadedText loaded = loader.Finish();
                const QByteArray where = QStringLiteral("chunks of %1, pieces of %2").arg(chunkUnits).arg(pieceSize).toUtf8();
                QVERIFY2(loaded.text.has_value() != fails, where.constData());
                if (fails)
                    continue;
                QVERIFY2(loaded.text->Text() == expected, where.constData());
                QVERIFY2(loaded.text->LineCount() == expected.count(u'\n') + 1, where.constData());
                QVERIFY2(loaded.text->CheckTree().isEmpty(), where.constData());
                QVERIFY2(loaded.text->LongestLineAsBuilt() == longestLine, where.constData());
            }
        }
    }

    // ASCII with lone LFs is read a gap into the text's storage and written
    // in place behind the reading: chunks and pieces of several sizes, runs
    // of line feeds longer than any gap, and what the gap cannot take (a
    // byte to decode, a lone CR, a U+0000) give the text of decoding the
    // whole file at once.
    void lineFeedText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto lines = [](int shortest, int longest, const QByteArray& every) {
            return seededLines(shortest, longest, every, 400'000);
        };
        QTest::newRow("LF") << lines(20, 120, "\n");
        QTest::newRow("runs of LFs") << lines(20, 120, QByteArray(5000, '\n'));
        QTest::newRow("short lines") << lines(0, 6, "\n");
        QTest::newRow("CR LF, lone CR") << lines(20, 120, "\r\n\r");
        QTest::newRow("bytes to decode") << lines(20, 120, "\xC3\xA9\n");
        QTest::newRow("U+0000 late") << lines(20, 120, "\n") + QByteArray("x\0y", 3) + lines(1, 2, "\n");
    }
    void lineFeedText()
    {
        QFETCH(QByteArray, bytes);
        const TEncoding ansi = TEncoding::Ansi(1252);
        const QString expected = decodedAtOnce(bytes, ansi);
        for (const bool avx2 : BlockPass::Avx2Choices()) {
            const BlockPass pass(avx2);
            for (const qsizetype chunkUnits : {qsizetype(1) << 14, qsizetype(1) << 16, TextBuffer::DefaultLoadChunkUnits}) {
                for (const qsizetype pieceSize : {qsizetype(4096), qsizetype(65543), bytes.size()}) {
                    TextLoader loader(ansi, MaxEditorTextLength, chunkUnits);
                    loader.Expect(bytes.size());
                    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
                        loader.Feed(QByteArrayView(bytes).sliced(at, std::min(pieceSize, bytes.size() - at)));
                    const LoadedText loaded = loader.Finish();
                    const QByteArray where = QStringLiteral("chunks of %1, pieces of %2%3")
                                                 .arg(chunkUnits).arg(pieceSize).arg(avx2 ? ", AVX2" : "").toUtf8();
                    QVERIFY2(loaded.text, where.constData());
                    QVERIFY2(loaded.text->Text() == expected, where.constData());
                    QVERIFY2(loaded.text->LineCount() == expected.count(u'\n') + 1, where.constData());
                    QVERIFY2(loaded.text->CheckTree().isEmpty(), where.constData());
                }
            }
        }
    }

    // Files read by the thread that reads ahead, at chunks of a few units and
    // pieces of a few bytes, so that every chunk's end, gap and carried CR
    // meets the reading on into the next chunk: the text is that of decoding
    // the whole file at once.
    void readingThread_data()
    {
        chunkEnds_data();
        const auto lines = [](int shortest, int longest, const QByteArray& every) {
            return seededLines(shortest, longest, every, 120'000);
        };
        QTest::newRow("CR LF") << lines(20, 120, "\r\n").replace("\n", "\r\n").replace("\r\r", "\r") << 1252 << false;
        QTest::newRow("LF") << lines(20, 120, "\n") << 1252 << false;
        QTest::newRow("LF, runs of LFs") << lines(20, 120, QByteArray(3000, '\n')) << 1252 << false;
        QTest::newRow("LF, short lines") << lines(0, 6, "\n") << 1252 << false;
        QTest::newRow("LF, lone CRs") << lines(20, 120, "\r\n\r") << 1252 << false;
        QTest::newRow("LF, bytes to decode") << lines(20, 120, "\xC3\xA9\n") << 1252 << false;
        QTest::newRow("ill-formed UTF-8 late") << lines(20, 120, "\n") + "\xC3(" << 1252 << true;
    }
    void readingThread()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        QFETCH(bool, fails);
        const TEncoding ansi = TEncoding::Ansi(codePage);
        const QString expected = fails ? QString() : decodedAtOnce(bytes, ansi);
        const QString path = m_dir.filePath("read-ahead.txt");
        writeFile(path, bytes);
        const bool small = bytes.size() < 100;
        const std::vector<qsizetype> chunks = small ? std::vector<qsizetype> {2, 3, 4, 5} : std::vector<qsizetype> {61, 4096, 65536};
        const std::vector<qsizetype> pieces = small ? std::vector<qsizetype> {1, 2, 3, 5, 64} : std::vector<qsizetype> {7, 997, 65536};
        for (const qsizetype chunkUnits : chunks) {
            for (const qsizetype pieceBytes : pieces) {
                LoadWaits waits;
                const LoadTuning tuning {chunkUnits, pieceBytes, 0, &waits};
                const LoadedText loaded = LoadTextFile(path, ansi, MaxEditorTextLength, nullptr, tuning);
                const QByteArray where = QStringLiteral("chunks of %1, pieces of %2").arg(chunkUnits).arg(pieceBytes).toUtf8();
                // The reading thread read the longer texts, and said so; at
                // chunks too small for a gap LF text goes aside, read where
                // it is taken.
                QVERIFY2(chunkUnits < 4096 || bytes.size() < 4 * pieceBytes || waits.reads > 0, where.constData());
                QVERIFY2(loaded.text.has_value() != fails, where.constData());
                if (fails)
                    continue;
                QVERIFY2(loaded.text->Text() == expected, where.constData());
                QVERIFY2(loaded.text->LineCount() == expected.count(u'\n') + 1, where.constData());
                QVERIFY2(loaded.text->CheckTree().isEmpty(), where.constData());
            }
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

    // A text is kept one byte a unit while its units stay below 256; the
    // chunk where the first unit from 256 up arrives, megabytes in, is
    // widened, and the text is the same as decoding it at once, with the
    // SSE2 passes and, where the processor has it, the AVX2 ones.
    void oneByteUntilLate_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        const QByteArray before = QByteArray("log line \xE9 ok\n").repeated(400'000);
        const QByteArray after = QByteArray("more\r\n").repeated(1000);
        const QString text = QString::fromLatin1(before) + QStringLiteral("\u0436") + QString::fromLatin1(after);
        QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << 1252;
        // Read straight into the text, a piece ahead, until the first byte
        // that needs decoding, with pieces after it.
        const QByteArray ascii = QByteArray("log line ok\r\n").repeated(400'000);
        QTest::newRow("UTF-8, ASCII with CR LF first") << QByteArray("\xEF\xBB\xBF") + ascii
                + QStringLiteral("\u0436").toUtf8() + after.repeated(100) << 1252;
        // Read a gap into the text, which the writing fills as LFs grow.
        QTest::newRow("UTF-8, ASCII with LF first") << QByteArray("\xEF\xBB\xBF") + QByteArray(ascii).replace("\r\n", "\n")
                + QStringLiteral("\u0436").toUtf8() + after.repeated(100) << 1252;
        QTest::newRow("CP1251") << QByteArray(before).replace('\xE9', 'e') + "\xE6" + after << 1251;
        QTest::newRow("UTF-16LE") << QByteArray("\xFF\xFE", 2)
                + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) << 1252;
    }
    void oneByteUntilLate()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        const QString path = m_dir.filePath("late.txt");
        writeFile(path, bytes);
        const QString expected = decodedAtOnce(bytes, TEncoding::Ansi(codePage));
        for (const bool avx2 : BlockPass::Avx2Choices()) {
            const BlockPass pass(avx2);
            const LoadedText loaded = LoadTextFile(path, TEncoding::Ansi(codePage));
            QVERIFY(loaded.text);
            QVERIFY2(loaded.text->Text() == expected, avx2 ? "AVX2" : "SSE2");
            const qint64 wide = loaded.text->Length() - loaded.text->Latin1Units();
            QVERIFY2(wide > 0 && wide <= TextBuffer::DefaultLoadChunkUnits, qPrintable(QString::number(wide)));
            QCOMPARE(loaded.text->CheckTree(), QString());
        }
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
        QVERIFY(loaded.text);
        QCOMPARE(loaded.text->Text(), decodedAtOnce(contents, TEncoding::Ansi(65001)));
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
        TextLoader loader(TEncoding::Ansi(1252), 5);
        loader.Feed(QByteArrayView("\xEF\xBB\xBF" "abc"));
        QVERIFY(!loader.Done());
        loader.Feed(QByteArrayView("def"));
        QVERIFY(loader.Done());
        const LoadedText loaded = loader.Finish();
        QVERIFY(loaded.tooLong);
        QCOMPARE(loaded.encoding.kind(), TEncoding::Kind::Utf8);
    }
};

QTEST_APPLESS_MAIN(TestTextLoader)
#include "tst_textloader.moc"
