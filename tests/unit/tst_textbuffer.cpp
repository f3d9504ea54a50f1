// The editor text's storage and its undo history, checked against a plain
// QString that takes the same edits.
#include "tests/support/LoadOracle.h"
#include "text/LineBreakNormalizer.h"
#include "text/TextBuffer.h"
#include "text/TextFileEncoding.h"
#include "text/UndoHistory.h"

#include <QTest>
#include <memory>

namespace {

// An edit as a table row writes it: "+5:abc" inserts "abc" at 5, "-5:2"
// removes two units at 5.
struct Edit {
    bool insert;
    qint64 offset;
    QString text;
    qint64 length;
};

QString withBreaks(QString text)
{
    return text.replace(u'|', u'\n').replace(u'~', u'\r');
}

Edit parseEdit(const QString& step)
{
    const qsizetype colon = step.indexOf(u':');
    const qint64 offset = step.mid(1, colon - 1).toLongLong();
    const QString rest = step.mid(colon + 1);
    if (step.startsWith(u'+'))
        return {true, offset, withBreaks(rest), 0};
    return {false, offset, {}, rest.toLongLong()};
}

// Everything the buffer says of its text agrees with the text itself.
void compareWith(const TextBuffer& buffer, const QString& text)
{
    QCOMPARE(buffer.CheckTree(), QString());
    QCOMPARE(buffer.Length(), text.size());
    QCOMPARE(buffer.Text(), text);
    // The reader hands out UTF-16 whatever form a piece is kept in.
    for (const qint64 from : {qint64(0), qint64(text.size() / 3)}) {
        QString read;
        TextBuffer::Reader reader(buffer, from, text.size());
        for (QStringView piece = reader.Next(); !piece.isEmpty(); piece = reader.Next())
            read.append(piece);
        QCOMPARE(read, text.mid(from));
    }
    QList<qint64> starts {0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            starts.append(i + 1);
    }
    QCOMPARE(buffer.LineCount(), starts.size());
    // In one pass: every line, every third from the second, every other from
    // the middle, and lines past the last.
    for (const auto& [from, step] : {std::pair {qint64(0), qint64(1)}, std::pair {qint64(1), qint64(3)},
                                     std::pair {qint64(starts.size() / 2), qint64(2)}}) {
        std::vector<LineNumber> lines;
        QList<qint64> expected;
        for (qint64 line = from; line < starts.size() + 2; line += step) {
            lines.push_back(line);
            expected.append(line < starts.size() ? starts[line] : text.size());
        }
        const std::vector<Offset> found = buffer.LineStarts(lines);
        QCOMPARE(QList<qint64>(found.begin(), found.end()), expected);
    }
    for (qsizetype line = 0; line < starts.size(); ++line) {
        QCOMPARE(buffer.LineStart(line), starts[line]);
        qint64 end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
        if (line + 1 < starts.size() && end > starts[line] && text[end - 1] == u'\r')
            --end;
        QCOMPARE(buffer.LineEnd(line), end);
        QCOMPARE(buffer.LineText(line), text.mid(starts[line], end - starts[line]));
    }
    qint64 line = 0;
    qint64 pairs = 0;
    for (qsizetype offset = 0; offset <= text.size(); ++offset) {
        while (line + 1 < starts.size() && starts[line + 1] <= offset)
            ++line;
        QCOMPARE(buffer.LineOf(offset), line);
        QCOMPARE(buffer.CrLfBefore(offset), pairs);
        if (offset < text.size())
            QCOMPARE(buffer.At(offset), text[offset].unicode());
        if (offset > 0 && offset < text.size() && text[offset] == u'\n' && text[offset - 1] == u'\r')
            ++pairs;
    }
    for (qsizetype from = 0; from <= text.size(); from += 3)
        QCOMPARE(buffer.Text(from, 4), text.mid(from, 4));
    QList<qint64> lineFeeds;
    buffer.ForEachLineFeed(0, buffer.Length(), [&lineFeeds](qint64 at) { lineFeeds.append(at + 1); });
    QCOMPARE(lineFeeds, starts.mid(1));
    for (qsizetype from = 0; from <= text.size(); ++from) {
        lineFeeds.clear();
        buffer.ForEachLineFeed(from, from + 3, [&lineFeeds](qint64 at) { lineFeeds.append(at); });
        QCOMPARE(lineFeeds.size(), text.mid(from, 3).count(u'\n'));
    }
}

// A buffer the way the loader makes one, each piece in a chunk of its own
// unless the chunks are larger.
TextBuffer built(const QStringList& pieces, qsizetype chunkUnits = 1)
{
    TextBuffer::Builder builder(chunkUnits);
    for (const QString& piece : pieces) {
        TextBuffer::Builder::Room room = builder.Reserve(piece.size());
        // One byte a unit while the chunk has a byte for each unit.
        QByteArray bytes;
        for (qsizetype i = 0; room.latin1 && i < piece.size(); ++i) {
            const char16_t unit = piece[i].unicode();
            const char byte = unit < 0x80 ? char(unit) : builder.ByteFor(unit);
            if (byte == 0 && unit != 0) {
                builder.Widen();
                room = builder.Reserve(piece.size());
            }
            bytes += byte;
        }
        std::vector<std::uint32_t> lineFeeds;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            if (room.latin1)
                room.latin1[i] = bytes[i];
            else
                room.utf16[i] = piece[i].unicode();
            if (piece[i] == u'\n')
                lineFeeds.push_back(std::uint32_t(i));
        }
        builder.Commit(piece.size(), lineFeeds);
    }
    return builder.Finish();
}

} // namespace

class TestTextBuffer : public QObject {
    Q_OBJECT
private slots:
    // Every row runs with chunks of 1 to 4 units, so that pieces meet
    // everywhere, and with the chunks the program uses.
    void edits_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("result");
        QTest::addColumn<qsizetype>("chunkUnits");
        struct Row {
            const char* name;
            QString initial;
            QStringList edits;
            QString result;
        };
        // In the rows "|" stands for LF and "~" for CR.
        const Row rows[] = {
            {"empty stays empty", "", {"-0:5", "+0:"}, ""},
            {"into empty", "", {"+0:ab|c"}, "ab|c"},
            {"at the start", "bc", {"+0:a"}, "abc"},
            {"at the end", "ab", {"+2:c", "+3:d"}, "abcd"},
            {"inside a piece", "ad", {"+1:bc"}, "abcd"},
            {"remove at both ends", "abcd", {"-0:1", "-2:1"}, "bc"},
            {"remove across pieces", "ae", {"+1:bcd", "+1:X", "-1:3"}, "ade"},
            {"remove everything", "a~|b", {"-0:4"}, ""},
            {"remove past the end", "abc", {"-2:10"}, "ab"},
            {"line break inserted", "ab", {"+1:~|"}, "a~|b"},
            {"line break removed", "a~|b", {"-1:2"}, "ab"},
            {"CR LF split by an insert", "a~|b", {"+2:x"}, "a\rx\nb"},
            {"CR LF split by a removal", "a~|b", {"-2:1"}, "a\rb"},
            {"CR LF joined by an edit", "a~x|b", {"-2:1"}, "a\r\nb"},
            {"only line breaks", "", {"+0:|||", "+1:~", "-3:1"}, "\n\r\n"},
            {"typing runs", "x", {"+1:a", "+2:b", "+3:|", "+4:c", "+0:y"}, "yxab\nc"},
            {"a wide unit into one-byte text", "abc|def", {"+2:\u0436", "+6:\u00E9\u0437"}, "ab\u0436c|d\u00E9\u0437ef"},
            {"one-byte units between wide ones", "\u0436\u0437", {"+1:a\u00FF|", "+0:~|"}, "~|\u0436a\u00FF|\u0437"},
            {"typing alternates kinds", "", {"+0:a", "+1:\u0436", "+2:b", "+3:\u0437", "-1:2"}, "a\u0437"},
            {"CR LF across kinds", "a~", {"+2:\u0436", "-2:1", "+2:|"}, "a~|"},
            {"surrogate pair kept apart", QStringLiteral("\U0001F600"), {"+1:a"}, QString(QChar(0xD83D)) + "a" + QChar(0xDE00)},
        };
        for (const Row& row : rows) {
            for (const qsizetype chunkUnits : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(4),
                                               TextBuffer::DefaultAddChunkUnits})
                QTest::addRow("%s, chunks of %lld", row.name, qlonglong(chunkUnits))
                    << row.initial << row.edits << row.result << chunkUnits;
        }
    }
    void edits()
    {
        QFETCH(QString, initial);
        QFETCH(QStringList, edits);
        QFETCH(QString, result);
        QFETCH(qsizetype, chunkUnits);
        QString model = withBreaks(initial);
        QStringList pieces;
        for (qsizetype at = 0; at < model.size(); at += chunkUnits)
            pieces.append(model.mid(at, chunkUnits));
        TextBuffer buffer = built(pieces, chunkUnits);
        compareWith(buffer, model);
        for (const QString& step : edits) {
            const Edit edit = parseEdit(step);
            if (edit.insert) {
                buffer.Insert(edit.offset, edit.text);
                model.insert(edit.offset, edit.text);
            } else {
                buffer.Remove(edit.offset, edit.length);
                model.remove(edit.offset, edit.length);
            }
            compareWith(buffer, model);
        }
        QCOMPARE(model, withBreaks(result));
    }

    // A loaded text lies in several chunks; lines that cross a chunk's end
    // and edits there work as anywhere else.
    void builtInChunks()
    {
        TextBuffer buffer = built({"ab\nc", "d\r", "\nef", "", "\n"});
        QString model = "ab\ncd\r\nef\n";
        compareWith(buffer, model);
        buffer.Insert(5, u"X\n");
        model.insert(5, "X\n");
        buffer.Remove(2, 6);
        model.remove(2, 6);
        compareWith(buffer, model);
        buffer.Insert(buffer.Length(), u"end");
        model.append("end");
        compareWith(buffer, model);
    }

    // A built text knows its longest line until it is edited.
    void longestLineAsBuilt()
    {
        TextBuffer buffer = built({"ab\ncdef", "g\n\nh", "ijklmn"});
        QCOMPARE(buffer.LongestLineAsBuilt(), std::optional<qint64>(7));
        QCOMPARE(built({"abc"}).LongestLineAsBuilt(), std::optional<qint64>(3));
        buffer.Insert(0, u"x");
        QCOMPARE(buffer.LongestLineAsBuilt(), std::nullopt);
        QCOMPARE(TextBuffer(u"typed\n").LongestLineAsBuilt(), std::nullopt);
    }

    // Text loaded through the line-break normaliser into chunks of 256
    // units: one alphabet stays one byte a unit, whichever it is; a unit
    // the chunk has no byte for (a surrogate, a 129th letter from 0x80 up)
    // widens that chunk alone, arriving at its first, a middle or its last
    // unit; and edits that put in or take out units of other alphabets
    // anywhere keep the text the same as the same text held as UTF-16.
    void alphabetChunks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("oneByte");
        // The code page whose bytes from 0x80 up each chunk is preset to, or 0.
        QTest::addColumn<int>("preset");
        const auto letters = [](char16_t first, int count) {
            QString run;
            for (int i = 0; i < count; ++i)
                run += QChar(char16_t(first + i));
            return run;
        };
        const QString cyrillic = letters(0x0430, 32) + letters(0x0410, 32) + "\u0451\u0401\r\n";
        QTest::newRow("Cyrillic") << cyrillic.repeated(9) << qint64(612) << 0;
        QTest::newRow("Greek beside Latin-1") << (letters(0x03B1, 25) + "\u00AB\u00BB\u00E9 ").repeated(20) << qint64(580) << 0;
        // A window on the Hebrew block holds most of its letters, and the
        // bytes given as they come the rest; after more units than the window
        // leaves room for, Cyrillic takes bytes as they come.
        QTest::newRow("Hebrew past its window") << (letters(0x05D0, 27) + "\u2014 ").repeated(12) << qint64(348) << 0;
        QTest::newRow("Cyrillic after many others") << letters(0x00A1, 40) + cyrillic.repeated(4) << qint64(312) << 0;
        // A window leaves 32 bytes for other units: a 33rd widens its chunk.
        QTest::newRow("a 33rd unit past the window")
            << cyrillic + letters(0x03B1, 33) + cyrillic.repeated(5) << qint64(441 - 256) << 0;
        // A chunk preset to a code page holds its letters, and widens for
        // any other.
        QTest::newRow("Cyrillic, preset to CP1251") << (cyrillic + "\u00AB\u2116\u00BB").repeated(9) << qint64(639) << 1251;
        QTest::newRow("a Greek letter in a chunk preset to CP1251")
            << cyrillic.repeated(3) + "\u03B1" + cyrillic.repeated(6) << qint64(613 - 256) << 1251;
        const QString ideographs = letters(0x4E00, 128);
        QTest::newRow("a surrogate pair first") << QString(256, u'x') + "\U0001F600" + QString(255, u'y') << qint64(257) << 0;
        QTest::newRow("a 129th letter in the middle")
            << ideographs + QString(100, u'x') + "\u4E80" + QString(27, u'y') + QString(100, u'z') << qint64(100) << 0;
        // The chunk is widened, and the letter, finding less room than a
        // line break takes, starts the next one, one byte a unit.
        QTest::newRow("a 129th letter last")
            << ideographs + QString(127, u'x') + "\u4E80" + QString(100, u'z') << qint64(101) << 0;
        // Text that goes on in more letters than a chunk has bytes for
        // starts the next chunk wide.
        QTest::newRow("ideographs on") << letters(0x4E00, 400) << qint64(0) << 0;
    }
    void alphabetChunks()
    {
        QFETCH(QString, text);
        QFETCH(qint64, oneByte);
        QFETCH(int, preset);
        TextBuffer::Builder builder(256);
        builder.Expect(256);
        if (preset)
            builder.PresetHigh(TDecoder(TEncoding::Ansi(preset)).OneByteHigh());
        LineBreakNormalizer normalizer(builder, 1 << 20);
        normalizer.Append(QStringView(text));
        TextBuffer buffer = builder.Finish();
        compareWith(buffer, text);
        QCOMPARE(buffer.OneByteUnits(), oneByte);
        QString held = text;
        for (const auto& [at, put] : {std::pair {0, QStringLiteral("\u0436\u00E9")}, std::pair {63, QStringLiteral("\U0001F600")},
                                      std::pair {130, QStringLiteral("\u4E00z\r\n")}}) {
            buffer.Insert(at, put);
            held.insert(at, put);
            compareWith(buffer, held);
        }
        buffer.Remove(60, 10);
        held.remove(60, 10);
        compareWith(buffer, held);
    }

    // A builder used again after Finish starts afresh: neither the bytes
    // its last chunk gave out nor a code page it was preset to carry over.
    void builderUsedAgain()
    {
        TextBuffer::Builder builder(256);
        builder.PresetHigh(TDecoder(TEncoding::Ansi(1251)).OneByteHigh());
        for (const QString& text : {QStringLiteral("\u0436\u0451\u00AB").repeated(50),
                                    QStringLiteral("\u03B1\u03B2\u00E9").repeated(50)}) {
            LineBreakNormalizer normalizer(builder, 1 << 20);
            normalizer.Append(QStringView(text));
            const TextBuffer buffer = builder.Finish();
            compareWith(buffer, text);
            QCOMPARE(buffer.OneByteUnits(), text.size());
        }
    }

    // Two texts built apart join into one: its lines, its longest line
    // (known when the first text's last line has ended), and typing at its
    // end and between the two, in chunks of either kind.
    void joined_data()
    {
        QTest::addColumn<QStringList>("head");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("lines end at the join") << QStringList {"ab\r\n", "cdefg\r\n"} << QStringList {"\u0436\u0451\r", "\nxyz"};
        QTest::newRow("a line across the join") << QStringList {"abcdef"} << QStringList {"gh\r\ni"};
        QTest::newRow("wide after one byte a unit") << QStringList {"a\n"} << QStringList {"\U0001F600\n", "\u4E00"};
        QTest::newRow("an empty tail") << QStringList {"a\n"} << QStringList {};
    }
    void joined()
    {
        QFETCH(QStringList, head);
        QFETCH(QStringList, tail);
        TextBuffer buffer = built(head, 4);
        buffer.Append(built(tail, 4));
        QString held = head.join(QString()) + tail.join(QString());
        compareWith(buffer, held);
        const bool linesEnd = head.join(QString()).endsWith(u'\n');
        QCOMPARE(buffer.LongestLineAsBuilt().has_value(), linesEnd);
        if (linesEnd)
            QCOMPARE(*buffer.LongestLineAsBuilt(), ExpectedText::Of(held).LongestLine());
        for (const QString& typed : {QStringLiteral("x\u00E9"), QStringLiteral("\u4E01")}) {
            buffer.Insert(buffer.Length(), typed);
            held += typed;
            buffer.Insert(head.join(QString()).size(), typed);
            held.insert(head.join(QString()).size(), typed);
        }
        compareWith(buffer, held);
    }

    // A chunk keeps one byte a unit while its units from 0x80 up are few
    // enough (one alphabet beside Latin-1), and is widened for a surrogate
    // pair or more units than that; the two kinds of chunk meet anywhere in
    // a text.
    void chunkKinds()
    {
        const TextBuffer alphabets = built({"ab\r", "\ncd\u00E9", "\u0436e\n", "fg"}, 3);
        QCOMPARE(alphabets.OneByteUnits(), alphabets.Length());
        compareWith(alphabets, "ab\r\ncd\u00E9\u0436e\nfg");
        TextBuffer buffer = built({"ab\r", "\ncd\U0001F600", "e\n", "fg"}, 3);
        QCOMPARE(buffer.OneByteUnits(), 7);
        QString many;
        for (char16_t unit = 0x4E00; unit < 0x4E00 + 129; ++unit)
            many += QChar(unit);
        QCOMPARE(built({"a", many}, 200).OneByteUnits(), 0);
        QCOMPARE(built({"a", many.chopped(1)}, 200).OneByteUnits(), 129);
        // A one-byte chunk and a widened one with the same units are the same text.
        TextBuffer widened = built({"ab\r\U0001F600\ncd\u00E9"}, 9);
        widened.Remove(3, 2);
        QCOMPARE(widened.OneByteUnits(), 0);
        QVERIFY(widened == built({"ab\r\ncd\u00E9"}, 8));
        QCOMPARE(widened.LineStart(1), 4);
        // Pieces come as they are kept.
        QStringList kinds;
        TextBuffer::Reader reader(buffer, 1, buffer.Length() - 1);
        for (TextPiece piece = reader.NextPiece(); !piece.isEmpty(); piece = reader.NextPiece())
            kinds.append(piece.IsOneByte() ? "1" : "2");
        QCOMPARE(kinds.join(""), "1211");
        // A loaded text lying in many one-byte chunks reads back in any step.
        for (const QChar letter : {QChar(u'\u00E9'), QChar(u'\u0436')}) {
            const QString long1 = QString(40000, u'x') + "\n" + QString(40000, letter);
            TextBuffer big = built({long1}, TextBuffer::DefaultAddChunkUnits);
            QCOMPARE(big.OneByteUnits(), long1.size());
            compareWith(big, long1);
        }
    }

    // Typing at the end of a loaded text goes on in its last piece.
    void typingKeepsOnePiece()
    {
        TextBuffer buffer = built({"line\n"}, TextBuffer::DefaultLoadChunkUnits);
        for (int i = 0; i < 100; ++i)
            buffer.Insert(buffer.Length(), u"x");
        QCOMPARE(buffer.PieceCount(), 1);
        buffer.Insert(2, u"y");
        for (int i = 0; i < 100; ++i)
            buffer.Insert(3 + i, u"z");
        QCOMPARE(buffer.PieceCount(), 3);
    }

    // A taken fragment goes back anywhere, and the text it holds is the
    // text that was taken, whatever happens to the buffer meanwhile.
    void fragments()
    {
        TextBuffer buffer(u"one\ntwo\nthree");
        TextBuffer::Fragment taken = buffer.Take(3, 5);
        QCOMPARE(taken.Text(), QString("\ntwo\n"));
        QCOMPARE(taken.Length(), 5);
        buffer.Insert(3, u"!");
        buffer.Insert(0, u"?");
        TextBuffer::Fragment more = buffer.Take(0, 1);
        more.Append(std::move(taken));
        QCOMPARE(more.Text(), QString("?\ntwo\n"));
        buffer.Put(buffer.Length(), std::move(more));
        compareWith(buffer, "one!three?\ntwo\n");
    }

    // A copy of a range holds its text, and stays as it was whatever
    // happens to the buffer it came from.
    void copies()
    {
        TextBuffer buffer = built({"one\r", "\ntwo", "\nthree"});
        buffer.Insert(5, u"X");
        const QString model = buffer.Text();
        for (qint64 from = 0; from <= model.size(); ++from) {
            for (qint64 length = 0; from + length <= model.size(); ++length)
                compareWith(buffer.Copy(from, length), model.mid(from, length));
        }
        TextBuffer copy = buffer.Copy(2, 6);
        buffer.Remove(0, buffer.Length());
        buffer.Insert(0, u"gone");
        compareWith(copy, model.mid(2, 6));
    }

    void equality_data()
    {
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("right");
        QTest::addColumn<bool>("equal");
        QTest::newRow("both empty") << QStringList {} << QStringList {""} << true;
        QTest::newRow("cut differently") << QStringList {"ab", "c\nd"} << QStringList {"a", "bc\n", "d"} << true;
        QTest::newRow("one unit apart") << QStringList {"abc"} << QStringList {"abd"} << false;
        QTest::newRow("longer") << QStringList {"abc"} << QStringList {"abc", "\n"} << false;
    }
    void equality()
    {
        QFETCH(QStringList, left);
        QFETCH(QStringList, right);
        QFETCH(bool, equal);
        QCOMPARE(built(left) == built(right), equal);
    }

    // Each row is a sequence of actions: "t5:x" types x at 5, "b5" is a
    // Backspace removing the unit before 5, "d5" a Delete removing the unit
    // at 5, "p5:xy" pastes at 5, "r2:3:z" replaces 3 units at 2, "s" seals
    // the step, "u" undoes, "R" redoes, "m" marks the text unmodified, "[" and
    // "]" open and close a step of several edits.
    void undo_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("canUndo");
        QTest::addColumn<bool>("canRedo");
        QTest::newRow("typed run is one step") << "" << "t0:a t1:b t2:c u" << "" << false << false << true;
        QTest::newRow("redo brings the run back") << "" << "t0:a t1:b u R" << "ab" << true << true << false;
        QTest::newRow("a jump starts a new run") << "xy" << "t0:a t1:b t4:c u" << "abxy" << true << true << true;
        QTest::newRow("seal starts a new run") << "" << "t0:a s t1:b u" << "a" << true << true << true;
        QTest::newRow("paste is its own step") << "" << "t0:a p1:bc t3:d u u" << "a" << true << true << true;
        QTest::newRow("backspaces are one step") << "abcd" << "b4 b3 b2 u" << "abcd" << false << false << true;
        QTest::newRow("deletes are one step") << "abcd" << "d1 d1 d1 u" << "abcd" << false << false << true;
        QTest::newRow("backspace then delete") << "abcd" << "b2 d1 u" << "abcd" << false << false << true;
        QTest::newRow("typing then backspace") << "" << "t0:a t1:b b2 u" << "ab" << true << true << true;
        QTest::newRow("replace selection") << "hello" << "r1:3:E u" << "hello" << false << false << true;
        QTest::newRow("replace redone") << "hello" << "r1:3:E u R" << "hEo" << true << true << false;
        QTest::newRow("new edit drops redo") << "" << "t0:a u t0:b" << "b" << true << true << false;
        QTest::newRow("undo to the unmodified mark") << "" << "t0:a m t1:b u" << "a" << false << true << true;
        QTest::newRow("redo away from the mark") << "" << "t0:a m t1:b u R" << "ab" << true << true << false;
        QTest::newRow("mark lost with the redo steps") << "" << "t0:a s t1:b m u t1:c" << "ac" << true << true << false;
        QTest::newRow("step of two edits") << "abc" << "[ d0 t2:X ] u" << "abc" << false << false << true;
        QTest::newRow("step of two edits redone") << "abc" << "[ d0 t2:X ] u R" << "bcX" << true << true << false;
        QTest::newRow("nothing to undo") << "abc" << "u R" << "abc" << false << false << false;
        QTest::newRow("line breaks undone") << "a\r\nb" << "b3 b2 u" << "a\r\nb" << false << false << true;
        QTest::newRow("a wide unit in one-byte text undone") << "abc" << "t1:\u0436 t2:d u" << "abc" << false << false << true;
        QTest::newRow("and redone") << "abc" << "t1:\u0436 t2:d u R" << "a\u0436dbc" << true << true << false;
        QTest::newRow("pastes of both kinds undone") << "\u0436" << "p1:ab s p0:\u0437\u00E9 u" << "\u0436ab" << true << true << true;
    }
    void undo()
    {
        QFETCH(QString, initial);
        QFETCH(QString, actions);
        QFETCH(QString, text);
        QFETCH(bool, modified);
        QFETCH(bool, canUndo);
        QFETCH(bool, canRedo);
        TextBuffer buffer(initial);
        UndoHistory history;
        std::unique_ptr<UndoHistory::OneStep> step;
        for (const QString& action : actions.split(u' ')) {
            const QStringList parts = action.mid(1).split(u':');
            const qint64 at = parts[0].toLongLong();
            switch (action[0].unicode()) {
            case 't': history.Replace(buffer, at, 0, parts[1], UndoHistory::Kind::Typing); break;
            case 'b': history.Replace(buffer, at - 1, 1, {}, UndoHistory::Kind::Deleting); break;
            case 'd': history.Replace(buffer, at, 1, {}, UndoHistory::Kind::Deleting); break;
            case 'p': history.Replace(buffer, at, 0, parts[1], UndoHistory::Kind::Other); break;
            case 'r': history.Replace(buffer, at, parts[1].toLongLong(), parts[2], UndoHistory::Kind::Typing); break;
            case 's': history.Seal(); break;
            case 'u': history.Undo(buffer); break;
            case 'R': history.Redo(buffer); break;
            case 'm': history.SetModified(false); break;
            case '[': step = std::make_unique<UndoHistory::OneStep>(history); break;
            case ']': step.reset(); break;
            default: QFAIL(qPrintable("unknown action " + action));
            }
        }
        compareWith(buffer, text);
        QCOMPARE(history.IsModified(), modified);
        QCOMPARE(history.CanUndo(), canUndo);
        QCOMPARE(history.CanRedo(), canRedo);
    }

    // Undo and redo say what they changed, so a view can follow.
    void undoReportsChanges()
    {
        TextBuffer buffer(u"abc");
        UndoHistory history;
        {
            const UndoHistory::OneStep step(history);
            history.Replace(buffer, 0, 1, {}, UndoHistory::Kind::Other);
            history.Replace(buffer, 2, 0, u"XY", UndoHistory::Kind::Other);
        }
        using C = UndoHistory::Change;
        QCOMPARE(history.Undo(buffer), (std::vector<C> {{2, 2, 0}, {0, 0, 1}}));
        QCOMPARE(history.Redo(buffer), (std::vector<C> {{0, 1, 0}, {2, 0, 2}}));
    }

    // Emptying the history keeps the modified state as it was.
    void clearKeepsModified()
    {
        TextBuffer buffer;
        UndoHistory history;
        history.Clear();
        QVERIFY(!history.IsModified());
        history.Replace(buffer, 0, 0, u"a", UndoHistory::Kind::Typing);
        history.Clear();
        QVERIFY(history.IsModified());
        QVERIFY(!history.CanUndo());
        history.SetModified(false);
        history.Replace(buffer, 1, 0, u"b", UndoHistory::Kind::Typing);
        history.Undo(buffer);
        QVERIFY(!history.IsModified());
    }
};

QTEST_APPLESS_MAIN(TestTextBuffer)
#include "tst_textbuffer.moc"
