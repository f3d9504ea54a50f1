// The rows lines take on screen: exact for laid-out lines, estimated per
// block for the others, always adding up, through edits across blocks.
#include "edit/RowMap.h"
#include "text/EditorText.h"

#include <QTest>
#include <map>
#include <random>

namespace {

// Rows and lines agree everywhere: each line's rows follow from where it and
// the next one start, every row leads back to its line, laid-out lines
// have their rows, and no line has none.
void checkMap(const RowMap& map, const TextBuffer& buffer, const std::map<LineNumber, std::uint32_t>& exact, bool wrap)
{
    QCOMPARE(map.LineCount(), buffer.LineCount());
    qint64 row = 0;
    for (LineNumber line = 0; line < buffer.LineCount(); ++line) {
        const std::uint32_t rows = map.Rows(line);
        QVERIFY(rows >= 1);
        if (const auto found = exact.find(line); found != exact.end())
            QCOMPARE(rows, found->second);
        else if (!wrap)
            QCOMPARE(rows, 1u);
        QCOMPARE(map.FirstRowOf(line), row);
        for (std::uint32_t inLine = 0; inLine < rows; ++inLine)
            QVERIFY(map.LineAtRow(row + inLine) == (LineRow {line, qint64(inLine)}));
        row += rows;
    }
    QCOMPARE(map.TotalRows(), row);
}

QString randomLines(std::mt19937& random, int lines)
{
    QString text;
    for (int line = 0; line < lines; ++line) {
        if (line > 0)
            text += QStringLiteral("\r\n");
        text += QString(int(random() % 200), u'x');
    }
    return text;
}

} // namespace

class TestRowMap : public QObject {
    Q_OBJECT
private slots:
    void edits_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("wrap");
        QTest::newRow("one block") << 10 << true;
        QTest::newRow("several blocks") << 5000 << true;
        QTest::newRow("several blocks unwrapped") << 5000 << false;
    }
    // Random replacements of line ranges, small and across blocks, made to a
    // text and told to the map, with lines laid out here and there.
    void edits()
    {
        QFETCH(int, lines);
        QFETCH(bool, wrap);
        std::mt19937 random(lines);
        TextBuffer buffer(randomLines(random, lines));
        RowMap map(buffer);
        map.SetEstimate({wrap, 37});
        std::map<LineNumber, std::uint32_t> exact;
        checkMap(map, buffer, exact, wrap);
        for (int step = 0; step < 40; ++step) {
            const LineNumber line = random() % buffer.LineCount();
            const LineNumber last = std::min<LineNumber>(line + random() % (step % 10 == 0 ? 3000 : 4), buffer.LineCount() - 1);
            const Offset from = buffer.LineStart(line) + random() % (buffer.LineEnd(line) - buffer.LineStart(line) + 1);
            const Offset to = std::max(from, buffer.LineStart(last) + Offset(random() % (buffer.LineEnd(last) - buffer.LineStart(last) + 1)));
            const QString inserted = randomLines(random, 1 + int(random() % (step % 7 == 0 ? 2500 : 3)));
            const qint64 lineCount = buffer.LineCount();
            buffer.Remove(from, to - from);
            buffer.Insert(from, inserted);
            const LinesReplaced replaced = LinesOfEdit(buffer, from, inserted.size(), lineCount);
            map.LinesReplaced(replaced.line, replaced.removed, replaced.inserted);
            std::map<LineNumber, std::uint32_t> shifted;
            for (const auto& [number, rows] : exact) {
                if (number < replaced.line)
                    shifted.emplace(number, rows);
                else if (number >= replaced.line + replaced.removed)
                    shifted.emplace(number + replaced.inserted - replaced.removed, rows);
            }
            exact = std::move(shifted);
            for (int laidOut = 0; laidOut < 3; ++laidOut) {
                const LineNumber measured = random() % buffer.LineCount();
                const std::uint32_t rows = wrap ? 1 + random() % 9 : 1;
                exact[measured] = rows;
                map.SetRows(measured, rows);
            }
            checkMap(map, buffer, exact, wrap);
        }
        // A new estimate forgets what was laid out.
        map.SetEstimate({wrap, 11});
        checkMap(map, buffer, {}, wrap);
    }

    // Lines that fit a row estimate at one row each; longer ones at about
    // as many rows as they fill.
    void estimates_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<qint64>("low");
        QTest::addColumn<qint64>("high");
        // 2000 lines of a length, rows of 60 units.
        QTest::newRow("short lines") << 20 << qint64(2000) << qint64(2000);
        QTest::newRow("two rows each") << 80 << qint64(3400) << qint64(4000);
        QTest::newRow("ten rows each") << 580 << qint64(19000) << qint64(21000);
        QTest::newRow("empty lines") << 0 << qint64(2000) << qint64(2000);
    }
    void estimates()
    {
        QFETCH(int, length);
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        QStringList lines;
        for (int line = 0; line < 2000; ++line)
            lines.append(QString(length, u'x'));
        const TextBuffer buffer(lines.join(QStringLiteral("\r\n")));
        RowMap map(buffer);
        map.SetEstimate({true, 60});
        QVERIFY2(map.TotalRows() >= low && map.TotalRows() <= high, qPrintable(QString::number(map.TotalRows())));
        map.SetEstimate({false, 60});
        QCOMPARE(map.TotalRows(), qint64(2000));
    }

    // The rows of a run of units in a line, rows of 60 units.
    void estimateRows_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<int>("rows");
        QTest::newRow("nothing") << true << qint64(0) << 1;
        QTest::newRow("a unit") << true << qint64(1) << 1;
        QTest::newRow("a full row") << true << qint64(60) << 1;
        QTest::newRow("a unit more") << true << qint64(61) << 2;
        QTest::newRow("ten rows") << true << qint64(600) << 10;
        QTest::newRow("more rows than counted") << true << (qint64(1) << 40) << (1 << 30);
        QTest::newRow("unwrapped") << false << qint64(600) << 1;
    }
    void estimateRows()
    {
        QFETCH(bool, wrap);
        QFETCH(qint64, units);
        QFETCH(int, rows);
        QCOMPARE((RowMap::Estimate {wrap, 60}.Rows(units)), rows);
    }

    // Rows past the end land on the last line.
    void clampsRows()
    {
        const TextBuffer buffer(u"ab\r\ncd");
        RowMap map(buffer);
        map.SetEstimate({true, 10});
        map.SetRows(0, 2);
        map.SetRows(1, 3);
        QVERIFY(map.LineAtRow(-5) == (LineRow {0, 0}));
        QVERIFY(map.LineAtRow(100) == (LineRow {1, 2}));
        QCOMPARE(map.FirstRowOf(2), 5);
    }
};

QTEST_APPLESS_MAIN(TestRowMap)
#include "tst_rowmap.moc"
