// The rules of the editor text: line breaks as CR LF, nothing from a U+0000
// on, and the same when the text arrives in pieces.
#include "tests/support/BlockPasses.h"
#include "tests/support/LoadOracle.h"
#include "text/EditorText.h"
#include "text/LineBreakNormalizer.h"
#include "text/TextUnits.h"

#include <QStringEncoder>
#include <QTest>

namespace {

// Runs the normaliser over the text cut at every place into two pieces.
QList<QString> normalisedInTwoPieces(const QString& text)
{
    QList<QString> results;
    // Both ends are included, so an empty first piece and an empty second one are tried too: n
    // units give n + 1 results, and an empty text gives one. For "a\r\nb" the cut at 2 ends the
    // first piece with the CR and starts the second with the LF, which must still come out as a
    // single break.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        TextBuffer::Builder builder;
        LineBreakNormalizer normalizer(builder, MaxEditorTextLength);
        normalizer.Append(QStringView(text).first(cut));
        normalizer.Append(QStringView(text).sliced(cut));
        results.append(builder.Finish().Text());
    }
    return results;
}

} // namespace

// A test function with a _data twin runs once for each row the twin adds. QFETCH finds a column by
// its name and checks its exact type, so a column changed in one function has to change in the
// other.
class TestEditorText : public QObject {
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lineBreaks");
        QTest::addColumn<QString>("beforeNull");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("CR LF stays") << "a\r\nb" << "a\r\nb" << "a\r\nb";
        QTest::newRow("lone LF") << "a\nb" << "a\r\nb" << "a\nb";
        QTest::newRow("lone CR") << "a\rb" << "a\r\nb" << "a\rb";
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << "a\r\n\r\nb" << "a\n\rb";
        // The first CR is not followed by an LF and is a break of its own; the second pairs with
        // the LF. That makes two breaks, not three.
        QTest::newRow("CR CR LF") << "\r\r\n" << "\r\n\r\n" << "\r\r\n";
        QTest::newRow("break at the end") << "a\r" << "a\r\n" << "a\r";
        QTest::newRow("other separators stay") << QStringLiteral("a\u2028b\u2029c\u0085d")
                                               << QStringLiteral("a\u2028b\u2029c\u0085d")
                                               << QStringLiteral("a\u2028b\u2029c\u0085d");
        // The null is added as a QChar because a plain literal would end at it. AdjustLineBreaks
        // is expected to go on past it and still turn the last LF into CR LF; cutting the text is
        // the work of TextBeforeNull alone.
        QTest::newRow("U+0000 ends the text") << QStringLiteral("ab") + QChar(0) + "c\n" << QStringLiteral("ab") + QChar(0) + "c\r\n" << "ab";
        QTest::newRow("U+0000 first") << QString(QChar(0)) + "x" << QString(QChar(0)) + "x" << "";
    }
    void rules()
    {
        QFETCH(QString, text);
        QFETCH(QString, lineBreaks);
        QFETCH(QString, beforeNull);
        QCOMPARE(AdjustLineBreaks(text), lineBreaks);
        // The normaliser does both jobs in one pass, so its results below are held to the line
        // breaks of the text already cut at the null, not to the lineBreaks column.
        QCOMPARE(TextBeforeNull(text).toString(), beforeNull);
        // In pieces, cut anywhere, even between a CR and its LF.
        for (const QString& result : normalisedInTwoPieces(text))
            QCOMPARE(result, AdjustLineBreaks(beforeNull));
    }

    // UTF-8 as other programs expect it: a lone surrogate is U+FFFD.
    static QByteArray utf8Of(const QString& text)
    {
        // Stateless, so that a high surrogate at the very end is encoded at once instead of being
        // held back for a next call that never comes.
        QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        return utf8.encode(text);
    }

    // What other programs get: each CR LF one LF, places counted in
    // characters (a CR LF one, a surrogate pair one), the same whether the
    // text lies in one piece or in one piece a unit.
    void lineFeedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outside");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no break") << "abc" << "abc";
        QTest::newRow("CR LF") << "ab\r\ncd\r\n" << "ab\ncd\n";
        QTest::newRow("only breaks") << "\r\n\r\n\r\n" << "\n\n\n";
        QTest::newRow("lone LF stays") << "a\nb\r\nc" << "a\nb\nc";
        QTest::newRow("lone CR stays") << "a\rb\r" << "a\rb\r";
        QTest::newRow("CR CR LF") << "\r\r\n" << "\r\n";
        QTest::newRow("LF CR") << "\n\r" << "\n\r";
        QTest::newRow("pair and surrogates") << QStringLiteral("\U0001F600\r\n\U0001F600") << QStringLiteral("\U0001F600\n\U0001F600");
        QTest::newRow("one-byte and wide units") << QStringLiteral("\u00E9\r\n\u0436\r\u00FF\r") << QStringLiteral("\u00E9\n\u0436\r\u00FF\r");
        QTest::newRow("emoji line") << QStringLiteral("Smile \U0001F600 for me\r\n\U0001F468\u200D\U0001F469") << QStringLiteral("Smile \U0001F600 for me\n\U0001F468\u200D\U0001F469");
        QTest::newRow("lone surrogates") << QStringView(u"a\xD83D\r\n\xDE00").toString() + u'b' << QStringView(u"a\xD83D\n\xDE00").toString() + u'b';
    }
    void lineFeedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, outside);
        TextBuffer whole(text);
        TextBuffer scattered;
        // Goes from the last unit to the first, so that inserting at 0 each time rebuilds the text
        // in its order. Each CR LF and surrogate pair is thereby split over two inserts.
        for (qsizetype i = text.size() - 1; i >= 0; --i)
            scattered.Insert(0, QStringView(text).sliced(i, 1));
        for (const TextBuffer* buffer : {&whole, &scattered}) {
            const LineFeedText view(*buffer);
            QCOMPARE(view.Characters(), outside.toUcs4().size());
            QCOMPARE(view.Text(0, text.size()), outside);
            QCOMPARE(view.Utf8(0, text.size()), utf8Of(outside));
            // True when the offset falls between the two halves of a CR LF or of a surrogate pair.
            // It is false at 0 and at the end of the text, so both ends are checked in the loop
            // below.
            const auto pairAt = [&text](qsizetype second) {
                return second > 0 && second < text.size()
                    && ((text[second - 1] == u'\r' && text[second] == u'\n')
                        || (text[second - 1].isHighSurrogate() && text[second].isLowSurrogate()));
            };
            // Two running counts follow the offset: characters passed, and units passed in the
            // outside text. In "ab\r\ncd" both are 2 at offset 2. The CR raises neither, offset 3
            // is skipped as the middle of a pair, the LF raises both, and at offset 4 both are 3.
            // A surrogate pair raises characters by one but outsideAt by two.
            qint64 characters = 0;
            qsizetype outsideAt = 0;
            for (qsizetype offset = 0; offset <= text.size(); ++offset) {
                // The middle of a pair has no character count of its own, so going from characters
                // back to an offset could not return it.
                if (!pairAt(offset)) {
                    QCOMPARE(view.CharactersBefore(offset), characters);
                    QCOMPARE(view.EditorOffset(characters), offset);
                    QCOMPARE(view.Text(offset, text.size()), outside.sliced(outsideAt));
                    QCOMPARE(view.Utf8(offset, text.size()), utf8Of(outside.sliced(outsideAt)));
                }
                if (offset < text.size() && !pairAt(offset + 1))
                    ++characters;
                if (offset < text.size() && !(text[offset] == u'\r' && pairAt(offset + 1)))
                    ++outsideAt;
            }
        }
    }

    // Units as a screen reader walks them: from one unit's start to the
    // next one's; and the word a double click takes.
    void units_data()
    {
        // The expected numbers are wrapped in qint64 in the rows because the column type must
        // match exactly; a bare literal would be an int. The type column is an int so that it can
        // also hold -1, which is no boundary type.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        const int word = QTextBoundaryFinder::Word;
        const int sentence = QTextBoundaryFinder::Sentence;
        const int grapheme = QTextBoundaryFinder::Grapheme;
        // -1: the word a double click takes.
        const int click = -1;
        QTest::newRow("word with its blank") << "alpha beta gamma" << word << qint64(2) << qint64(0) << qint64(6);
        QTest::newRow("word at a blank") << "alpha beta gamma" << word << qint64(5) << qint64(0) << qint64(6);
        QTest::newRow("word at its start") << "alpha beta gamma" << word << qint64(6) << qint64(6) << qint64(11);
        // The offset is the end of the text, which still belongs to the last word. For graphemes
        // the same place gives an empty range, as the row "nothing at the end" shows.
        QTest::newRow("last word") << "alpha beta gamma" << word << qint64(16) << qint64(11) << qint64(16);
        QTest::newRow("leading blanks") << "  alpha" << word << qint64(1) << qint64(0) << qint64(2);
        QTest::newRow("word takes the line break") << "gamma\r\nbeta" << word << qint64(2) << qint64(0) << qint64(7);
        QTest::newRow("word at the line break") << "gamma\r\nbeta" << word << qint64(5) << qint64(0) << qint64(7);
        // The empty line is a unit of its own, made of its break alone: units 3 and 4.
        QTest::newRow("empty line") << "a\r\n\r\nb" << word << qint64(3) << qint64(3) << qint64(5);
        QTest::newRow("punctuation goes with the word") << "one, two" << word << qint64(3) << qint64(0) << qint64(5);
        QTest::newRow("sentence") << "One. Two." << sentence << qint64(2) << qint64(0) << qint64(5);
        QTest::newRow("next sentence") << "One. Two." << sentence << qint64(5) << qint64(5) << qint64(9);
        QTest::newRow("sentence at the line end") << "One. Two.\r\nThree" << sentence << qint64(9) << qint64(5) << qint64(11);
        // Each of the two regional indicators takes two units, so offset 2 lies between them, and
        // the range has to grow both ways to take in the whole flag.
        QTest::newRow("a flag is one character") << QStringLiteral("\U0001F1E9\U0001F1EAx") << grapheme << qint64(2) << qint64(0) << qint64(4);
        QTest::newRow("a line break is one character") << "a\r\nb" << grapheme << qint64(1) << qint64(1) << qint64(3);
        QTest::newRow("a line's last character leaves the break") << "ab\r\nc" << grapheme << qint64(1) << qint64(1) << qint64(2);
        QTest::newRow("a line's last pair leaves the break") << QStringLiteral("a\U0001F600\r\nc") << grapheme << qint64(1) << qint64(1) << qint64(3);
        QTest::newRow("a line's last cluster leaves the break") << QStringLiteral("e\u0301\nc") << grapheme << qint64(0) << qint64(0) << qint64(2);
        QTest::newRow("a one-character line") << "a\r\nb" << grapheme << qint64(0) << qint64(0) << qint64(1);
        QTest::newRow("nothing at the end") << "ab" << grapheme << qint64(2) << qint64(2) << qint64(2);
        QTest::newRow("click in a word") << "hello world" << click << qint64(7) << qint64(6) << qint64(11);
        // The blank at 5 is not taken: a click prefers the word that ends there and leaves the
        // blank out, whereas the word unit at the same kind of place runs on over the blank. On a
        // run of blanks with no word touching the offset, the run itself is taken, as in the last
        // row.
        QTest::newRow("click just after a word") << "hello world" << click << qint64(5) << qint64(0) << qint64(5);
        QTest::newRow("click at the end") << "hello world" << click << qint64(11) << qint64(6) << qint64(11);
        QTest::newRow("click on blanks") << "a   b" << click << qint64(2) << qint64(1) << qint64(4);
    }
    void units()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(qint64, offset);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        const TextBuffer buffer(text);
        const TextRange range = type < 0 ? WordAt(buffer, offset)
                                         : UnitAt(buffer, QTextBoundaryFinder::BoundaryType(type), offset);
        QCOMPARE(range.start, start);
        QCOMPARE(range.end, end);
    }

    // A long line is laid out in parts cut near a nominal place: never
    // inside a grapheme cluster, after a space where one is near.
    void clusterCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("nominal");
        QTest::addColumn<qint64>("cut");
        const QString x = QStringLiteral("x");
        const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
        const QString family = QStringLiteral("\U0001F469\u200D\U0001F467");
        QTest::newRow("between letters") << x.repeated(200) << qint64(100) << qint64(100);
        // The space is unit 50, so the cut comes after it at 51, well before the nominal 100.
        QTest::newRow("after a near space") << x.repeated(50) + " " + x.repeated(150) << qint64(100) << qint64(51);
        // The space and the mark form one cluster, so this is no place to break after a space, and
        // the cut stays at the nominal 100.
        QTest::newRow("a space with a mark on it") << x.repeated(50) + QStringLiteral(" \u0301") + x.repeated(150) << qint64(100) << qint64(100);
        // The mark is unit 100 and belongs to the letter at 99, so the cut moves back to 99,
        // before that letter.
        QTest::newRow("before a combining mark") << x.repeated(100) + QStringLiteral("\u0301") + x.repeated(100) << qint64(100) << qint64(99);
        QTest::newRow("inside a surrogate pair") << x.repeated(99) + QStringLiteral("\U0001F600") + x.repeated(100) << qint64(100) << qint64(99);
        QTest::newRow("inside a flag") << x.repeated(98) + flag + x.repeated(100) << qint64(100) << qint64(98);
        QTest::newRow("inside a joined emoji") << x.repeated(97) + family + x.repeated(100) << qint64(100) << qint64(97);
        // Regional indicators pair up counting from the start of their run. With four units to a
        // flag, 302 is the middle of the flag that starts at 300; a search that began at 302
        // itself would pair the wrong halves.
        QTest::newRow("flags paired from their start") << flag.repeated(100) << qint64(302) << qint64(300);
        // The letter and its 300 marks are a single cluster from 0 to 301. Moving back from 100
        // would leave an empty part, so the cut goes forward to the cluster's end.
        QTest::newRow("a cluster longer than the part") << "e" + QStringLiteral("\u0301").repeated(300) + x.repeated(50) << qint64(100) << qint64(301);
    }
    void clusterCut()
    {
        QFETCH(QString, text);
        QFETCH(qint64, nominal);
        QFETCH(qint64, cut);
        QCOMPARE(ClusterCut(TextBuffer(text), 0, nominal, text.size()), cut);
    }

    // Where the caret may stand, and what Backspace takes.
    void boundaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("clamped");
        QTest::addColumn<qint64>("backspace");
        const QString pair = QStringLiteral("\U0001F600");
        QTest::newRow("between letters") << "abc" << qint64(2) << qint64(2) << qint64(1);
        QTest::newRow("at the start") << "abc" << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("past the end") << "abc" << qint64(9) << qint64(3) << qint64(2);
        // The caret is moved back before the CR, to 1. Backspace from the raw offset 2 also starts
        // at 1, not at 0: the letter before the break is not touched.
        QTest::newRow("inside a CR LF") << "a\r\nb" << qint64(2) << qint64(1) << qint64(1);
        QTest::newRow("after a CR LF") << "a\r\nb" << qint64(3) << qint64(3) << qint64(1);
        QTest::newRow("after a lone LF") << "a\nb" << qint64(2) << qint64(2) << qint64(1);
        QTest::newRow("inside a surrogate pair") << "a" + pair << qint64(2) << qint64(1) << qint64(1);
        QTest::newRow("after a surrogate pair") << "a" + pair << qint64(3) << qint64(3) << qint64(1);
        // Backspace takes only the mark and leaves the letter, though the two form one cluster. A
        // surrogate pair or a CR LF goes as a whole.
        QTest::newRow("after a mark") << QStringLiteral("e\u0301") << qint64(2) << qint64(2) << qint64(1);
    }
    void boundaries()
    {
        QFETCH(QString, text);
        QFETCH(qint64, offset);
        QFETCH(qint64, clamped);
        QFETCH(qint64, backspace);
        const TextBuffer buffer(text);
        QCOMPARE(ClampToBoundary(buffer, offset), clamped);
        QCOMPARE(BackspaceStart(buffer, offset), backspace);
    }

    // Which lines an edit replaced, from the text after it.
    void linesOfEdit_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<qint64>("line");
        QTest::addColumn<qint64>("linesRemoved");
        QTest::addColumn<qint64>("linesInserted");
        QTest::newRow("inside a line") << "ab\ncd" << qint64(4) << qint64(0) << "x" << qint64(1) << qint64(1) << qint64(1);
        QTest::newRow("a break typed") << "ab\ncd" << qint64(1) << qint64(0) << "\r\n" << qint64(0) << qint64(1) << qint64(2);
        QTest::newRow("a break taken") << "ab\ncd\nef" << qint64(2) << qint64(1) << "" << qint64(0) << qint64(2) << qint64(1);
        // Removing "b\nc\n" and inserting "x\ny" leaves "a\nx\nyd". Line d counts as replaced
        // because the new text runs into it: b, c and d go, x and yd come. The line counts agree:
        // 4 before, 3 after, so one more line is removed than inserted.
        QTest::newRow("lines for lines") << "a\nb\nc\nd" << qint64(2) << qint64(4) << "x\ny" << qint64(1) << qint64(3) << qint64(2);
    }
    void linesOfEdit()
    {
        QFETCH(QString, before);
        QFETCH(qint64, offset);
        QFETCH(qint64, removed);
        QFETCH(QString, inserted);
        QFETCH(qint64, line);
        QFETCH(qint64, linesRemoved);
        QFETCH(qint64, linesInserted);
        TextBuffer buffer(before);
        // Taken before the edit, since LinesOfEdit sees only the text after it and needs the old
        // count to tell how many lines went.
        const qint64 lineCount = buffer.LineCount();
        buffer.Remove(offset, removed);
        buffer.Insert(offset, inserted);
        QCOMPARE(LinesOfEdit(buffer, offset, inserted.size(), lineCount), (LinesReplaced {line, linesRemoved, linesInserted}));
    }

    // One-byte text megabytes long, given in pieces of every size to chunks
    // large and small: the blocks taken sixty-four units at a time give the
    // same text, line index and longest line as the rules, wherever a line
    // break, a block's edge, a piece's edge and a chunk's end fall; with SSE2
    // and, where the processor has it, AVX2.
    void oneByteBlocks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The letters come from a fixed seed, so a failing row fails again with the same bytes.
        // Odd bytes, where given, follow the letters of about one line in fifty.
        const auto lines = [](QList<QByteArray> breaks, QByteArray odd = {}) {
            SeededLines made;
            made.breaks = std::move(breaks);
            made.odd = std::move(odd);
            made.size = 300'000;
            return made.Make();
        };
        QTest::newRow("LF") << lines({"\n"});
        QTest::newRow("CR LF") << lines({"\r\n"});
        QTest::newRow("LF, CR LF, lone CR, LF CR") << lines({"\n", "\r\n", "\r", "\n\r"});
        QTest::newRow("bytes from 0x80 up") << lines({"\n", "\r\n"}, "caf\xE9 \xFF");
        // The length is passed because the literal holds a null. The lines after it are there to
        // be dropped: the expected text ends with the x.
        QTest::newRow("U+0000 late") << lines({"\n"}) + QByteArray("x\0y\n", 4) + lines({"\n"});
        QTest::newRow("breaks at block edges") << BreaksAtBlockEdges(20);
    }
    void oneByteBlocks()
    {
        QFETCH(QByteArray, bytes);
        // The expected text is made once for the row by the plain rules over the whole text,
        // without pieces or chunks, so each combination below is held to the same answer.
        const ExpectedText expected =
            ExpectedText::Of(AdjustLineBreaks(TextBeforeNull(QString::fromLatin1(bytes)).toString()));
        for (const bool avx2 : BlockPass::Avx2Choices()) {
            const BlockPass pass(avx2);
            for (const qsizetype chunkUnits : {qsizetype(200), qsizetype(4099), TextBuffer::DefaultLoadChunkUnits}) {
                // Against blocks of 64 units, 63 falls just short of one, 81 is one block and 17
                // units over, and 1000 is 15 blocks and 40 over. Pieces of 1 part each CR from its
                // LF. The chunk sizes 200 and 4099 are no multiples of 64 either.
                for (const qsizetype pieceSize : {qsizetype(1), qsizetype(63), qsizetype(81), qsizetype(1000), bytes.size()}) {
                    TextBuffer::Builder builder(chunkUnits);
                    LineBreakNormalizer normalizer(builder, MaxEditorTextLength);
                    for (qsizetype at = 0; at < bytes.size(); at += pieceSize) {
                        const qsizetype size = std::min(pieceSize, bytes.size() - at);
                        normalizer.Append(TextPiece::Latin1(bytes.constData() + at, size));
                    }
                    const QString mismatch = expected.Mismatch(builder.Finish());
                    const QString where = QStringLiteral("chunks of %1, pieces of %2%3: ")
                                              .arg(chunkUnits).arg(pieceSize).arg(avx2 ? ", AVX2" : "");
                    QVERIFY2(mismatch.isEmpty(), qPrintable(where + mismatch));
                }
            }
        }
    }

    // Two-byte text in lines of every length, each with one unit the fast
    // pass of eight units stops at or passes, at every place in the eight
    // and across their edges, given in pieces of several sizes to chunks
    // large and small: the same text, line index, longest line and
    // surrogate pairs as the rules.
    void twoByteUnits_data()
    {
        QTest::addColumn<QStringList>("odd");
        // Lines from one with one of `odd` to the next.
        QTest::addColumn<int>("every");
        QTest::newRow("line breaks alone") << QStringList() << 1;
        QTest::newRow("controls below CR") << QStringList {"\t", "\x01", "\x0B", "\x0C"} << 1;
        QTest::newRow("surrogate pairs") << QStringList {QStringLiteral("\U0001F600")} << 1;
        // The two alternate from line to line. Each line gets one of them and ends in a break, so
        // a high and a low one never meet to form a pair.
        QTest::newRow("lone surrogates") << QStringList {QString(QChar(0xD800)), QString(QChar(0xDC00))} << 1;
        QTest::newRow("U+0000 late") << QStringList {QString(QChar(0))} << 500;
    }
    void twoByteUnits()
    {
        QFETCH(QStringList, odd);
        QFETCH(int, every);
        const QString breaks[] = {"\n", "\r\n", "\r", "\n\r"};
        QString text;
        for (int line = 1; line <= 600; ++line) {
            // Lengths run from 0 to 36 letters. U+0436 does not fit in one byte, which keeps the
            // text two bytes a unit. As 37 and 4 share no factor, each length meets each of the
            // four breaks within 148 lines.
            QString letters(line % 37, QChar(0x0436));
            if (!odd.isEmpty() && line % every == 0)
                letters.insert(line % (letters.size() + 1), odd[line % odd.size()]);
            text += letters + breaks[line % 4];
        }
        const ExpectedText expected = ExpectedText::Of(AdjustLineBreaks(TextBeforeNull(text).toString()));
        for (const qsizetype chunkUnits : {qsizetype(200), qsizetype(4099), TextBuffer::DefaultLoadChunkUnits}) {
            // Against the eight units of the fast pass, 7 falls just short, 8 fits exactly, and 81
            // leaves one unit over.
            for (const qsizetype pieceSize : {qsizetype(1), qsizetype(7), qsizetype(8), qsizetype(81), text.size()}) {
                TextBuffer::Builder builder(chunkUnits);
                LineBreakNormalizer normalizer(builder, MaxEditorTextLength);
                for (qsizetype at = 0; at < text.size(); at += pieceSize)
                    normalizer.Append(QStringView(text).sliced(at, std::min(pieceSize, text.size() - at)));
                const QString mismatch = expected.Mismatch(builder.Finish());
                QVERIFY2(mismatch.isEmpty(),
                         qPrintable(QStringLiteral("chunks of %1, pieces of %2: ").arg(chunkUnits).arg(pieceSize) + mismatch));
            }
        }
    }

    // The limit applies to the text as built, with CR LF breaks, while UnitsSeen counts the units
    // taken in. "ab\n" becomes four units, which a limit of 4 still allows; the c would be the
    // fifth, though only the fourth seen.
    void normalizerCountsAndStops()
    {
        TextBuffer::Builder builder;
        LineBreakNormalizer normalizer(builder, 4);
        normalizer.Append(u"ab\n");
        QVERIFY(normalizer.TooLong() == false);
        normalizer.Append(u"c");
        QVERIFY(normalizer.TooLong());
        QCOMPARE(normalizer.UnitsSeen(), 4);

        TextBuffer::Builder cut;
        LineBreakNormalizer stopping(cut, MaxEditorTextLength);
        // The view gets its length because the literal holds a null. The x and the null are
        // counted as seen; the y after them and the whole next piece are not, and neither reaches
        // the text.
        stopping.Append(QStringView(u"x\0y", 3));
        stopping.Append(u"more");
        QVERIFY(stopping.Cut());
        QCOMPARE(stopping.UnitsSeen(), 2);
        QCOMPARE(cut.Finish().Text(), QStringLiteral("x"));
    }
};

// No application object is created, so tests added here cannot rely on one.
QTEST_APPLESS_MAIN(TestEditorText)
#include "tst_editortext.moc"
