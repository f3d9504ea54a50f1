// The rows of every line, kept in blocks: lookups agree with a plain list of
// counts through edits that split, empty and merge the blocks.
#include "edit/RowMap.h"

#include <QTest>
#include <random>

namespace {

void compareWith(const RowMap& map, const std::vector<std::uint32_t>& rows)
{
    QCOMPARE(map.LineCount(), qint64(rows.size()));
    qint64 row = 0;
    for (std::size_t line = 0; line < rows.size(); ++line) {
        QCOMPARE(map.Rows(qint64(line)), rows[line]);
        QCOMPARE(map.RowOf(qint64(line)), row);
        for (std::uint32_t inLine = 0; inLine < rows[line]; ++inLine)
            QVERIFY(map.LineAtRow(row + inLine) == (RowMap::LineRow {qint64(line), qint64(inLine)}));
        row += rows[line];
    }
    QCOMPARE(map.TotalRows(), row);
}

} // namespace

class TestRowMap : public QObject {
    Q_OBJECT
private slots:
    void edits_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("one block") << 10;
        QTest::newRow("several blocks") << 5000;
    }
    // Random replacements of line ranges, small and across blocks, against
    // the same replacements of a plain vector.
    void edits()
    {
        QFETCH(int, lines);
        std::mt19937 random(lines);
        std::vector<std::uint32_t> model(std::size_t(lines), 1);
        for (std::uint32_t& rows : model)
            rows = 1 + random() % 3;
        RowMap map;
        map.Reset(model);
        compareWith(map, model);
        for (int step = 0; step < 60; ++step) {
            const qint64 line = random() % (model.size() + 1);
            const qint64 removed = std::min<qint64>(random() % (step % 10 == 0 ? 3000 : 4), qint64(model.size()) - line);
            std::vector<std::uint32_t> inserted(random() % (step % 7 == 0 ? 2500 : 3));
            for (std::uint32_t& rows : inserted)
                rows = 1 + random() % 5;
            // The text always has a line.
            if (qint64(model.size()) - removed + qint64(inserted.size()) == 0)
                inserted.push_back(1);
            map.Replace(line, removed, inserted);
            model.erase(model.begin() + line, model.begin() + line + removed);
            model.insert(model.begin() + line, inserted.begin(), inserted.end());
            if (step % 5 == 0) {
                const qint64 measured = random() % model.size();
                model[std::size_t(measured)] = 7;
                map.SetRows(measured, 7);
            }
            compareWith(map, model);
        }
    }

    // Rows past the end land on the last line.
    void clampsRows()
    {
        RowMap map;
        map.Reset({2, 3});
        QVERIFY(map.LineAtRow(-5) == (RowMap::LineRow {0, 0}));
        QVERIFY(map.LineAtRow(100) == (RowMap::LineRow {1, 2}));
        QCOMPARE(map.RowOf(2), 5);
    }
};

QTEST_APPLESS_MAIN(TestRowMap)
#include "tst_rowmap.moc"
