// Font size arithmetic: points from pixel heights at 96 pixels per inch.
#include "platform/CheckedMath.h"
#include "platform/Font.h"

#include <QTest>
#include <climits>

// Checks rounded multiply-and-divide, the conversion between font size and height built on the
// same arithmetic, and addition that throws on overflow. A positive size gives a negative height
// and a negative size a positive one, at 96 pixels to 72 points. The conversion must lose nothing
// on the way back, and the font must signal a change only when the height really differs.
class TestFont : public QObject {
    Q_OBJECT
private slots:
    void mulDiv_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("result");
        QTest::newRow("exact") << -12 << 72 << 96 << -9;
        QTest::newRow("round down") << 10 << 96 << 72 << 13;
        QTest::newRow("half up") << 1 << 3 << 2 << 2;
        QTest::newRow("half away from zero") << -1 << 3 << 2 << -2;
        QTest::newRow("negative divisor") << 1 << 3 << -2 << -2;
        QTest::newRow("both negative") << -1 << 3 << -2 << 2;
        QTest::newRow("64-bit product") << INT_MAX << INT_MAX << INT_MAX << INT_MAX;
        // A zero divisor gives -1, as does a result out of range, so a caller can't tell failure
        // from a true quotient of -1.
        QTest::newRow("zero divisor") << 5 << 5 << 0 << -1;
        QTest::newRow("too large") << INT_MAX << 2 << 1 << -1;
        QTest::newRow("INT_MIN is out of range") << INT_MIN << 1 << 1 << -1;
        QTest::newRow("most negative in range") << -INT_MAX << 1 << 1 << -INT_MAX;
    }
    void mulDiv()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, result);
        QCOMPARE(MulDiv(a, b, c), result);
    }

    void sizeToHeight_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("height");
        // Heights are size * 96 / 72, rounded to nearest, with the sign turned: 11 gives 14.67 and
        // so -15, 10 gives 13.33 and so -13.
        const QList<QPair<int, int>> table = {
            {12, -16}, {11, -15}, {10, -13}, {9, -12}, {8, -11}, {7, -9}, {2, -3},
            {1, -1}, {0, 0}, {-1, 1}, {-2, 3}, {-9, 12}, {-20, 27},
        };
        for (const auto& [size, height] : table)
            QTest::addRow("size %d", size) << size << height;
    }
    void sizeToHeight()
    {
        QFETCH(int, size);
        QFETCH(int, height);
        TFont font;
        font.SetSize(size);
        QCOMPARE(font.Height(), height);
        QCOMPARE(font.Size(), size);
    }

    void everySizeReadsBack()
    {
        TFont font;
        // Rounding shifts a height by at most 1/3 pixel, which is 1/4 point on the way back, so
        // every size can survive. Size 10 becomes 13 pixels, 9.75 points, and rounds to 10.
        for (int size = -5000; size <= 5000; ++size) {
            font.SetSize(size);
            if (font.Size() != size)
                QFAIL(qPrintable(QStringLiteral("size %1 reads back as %2").arg(size).arg(font.Size())));
        }
    }

    void checkedAddition()
    {
        QCOMPARE(CheckedAdd(9, 1), 10);
        // Unlike MulDiv, the addition accepts INT_MIN as a result.
        QCOMPARE(CheckedAdd(INT_MIN + 1, -1), INT_MIN);
        QVERIFY_THROWS_EXCEPTION(EIntOverflow, CheckedAdd(INT_MAX, 1));
        // The macro above checks just the exception type, so a plain try block is needed to read
        // the message.
        try {
            CheckedAdd(INT_MIN, -1);
            QFAIL("no overflow");
        } catch (const EIntOverflow& e) {
            QCOMPARE(e.Message(), QStringLiteral("Integer overflow"));
        }
    }

    void sameHeightChangesNothing()
    {
        TFont font;
        font.SetHeight(-12);
        int changes = 0;
        // Connected after SetHeight, so that the setup isn't counted.
        connect(&font, &TFont::Changed, this, [&] { ++changes; });
        // Size 9 works out to height -12, which is already set; size 10 gives -13.
        font.SetSize(9);
        QCOMPARE(changes, 0);
        font.SetSize(10);
        QCOMPARE(changes, 1);
    }
};

QTEST_APPLESS_MAIN(TestFont)
#include "tst_font.moc"
