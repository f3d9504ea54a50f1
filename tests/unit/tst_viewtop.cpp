// Where the view stands over the text, without a window: scrolling stops at
// the ends of the text, the top stays on its text through edits, and the
// caret is brought into view and followed.
#include "edit/TextGeometry.h"
#include "edit/TextLayouts.h"
#include "edit/ViewTop.h"
#include "text/EditorText.h"

#include <QTest>
#include <cmath>

Q_DECLARE_METATYPE(LineRow)

char* toString(const LineRow& row)
{
    return qstrdup(qPrintable(QStringLiteral("line %1, row %2").arg(row.line).arg(row.rowInLine)));
}

namespace {

QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

// Lines of a length, joined by CR LF.
QString lines(int count, int length)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("%1 ").arg(i, 3).repeated(length / 4 + 1).left(length));
    return lines.join(QStringLiteral("\r\n"));
}

// A view over a buffer as the control sets it up, ten rows high.
struct View {
    explicit View(TextBuffer& text, bool wrap = false)
        : buffer(text), layouts(buffer), geometry(buffer, layouts), top(buffer, layouts, geometry, [this] { return size; })
    {
        layouts.SetFont(testFont());
        layouts.SetWrap(wrap);
        layouts.SetViewportWidth(size.width());
        layouts.Reset();
        SetRows(10);
    }
    void SetRows(int rows) { size.setHeight(int((rows + 0.5) * layouts.RowHeight())); }
    // Replaces a range as the control's session does, telling the layouts
    // and the view.
    void Replace(Offset offset, qint64 removed, const QString& inserted)
    {
        const qint64 lineCount = buffer.LineCount();
        top.BeforeChange();
        buffer.Remove(offset, removed);
        buffer.Insert(offset, inserted);
        const LinesReplaced replaced = LinesOfEdit(buffer, offset, inserted.size(), lineCount);
        layouts.LinesReplaced(replaced.line, replaced.removed, replaced.inserted);
        top.AfterChange({offset, removed, inserted.size()});
    }

    TextBuffer& buffer;
    QSize size {300, 0};
    TextLayouts layouts;
    TextGeometry geometry;
    ViewTop top;
};

} // namespace

class TestViewTop : public QObject {
    Q_OBJECT
private slots:
    // A hundred one-row lines under ten rows: the top goes from row 0 to row 90.
    void scrolls_data()
    {
        QTest::addColumn<RowNumber>("startRow");
        QTest::addColumn<int>("startPixels");
        QTest::addColumn<int>("byPixels");
        QTest::addColumn<RowNumber>("byRows");
        QTest::addColumn<RowNumber>("row");
        // Where the top row starts: below the margin at the top of the text.
        QTest::addColumn<qreal>("firstRowY");
        const qreal margin = TextLayouts::Margin;
        QTest::newRow("pixels into a row") << RowNumber(10) << 0 << 3 << RowNumber(0) << RowNumber(10) << qreal(-3);
        QTest::newRow("pixels back past the start") << RowNumber(5) << 3 << -100000 << RowNumber(0) << RowNumber(0) << margin;
        QTest::newRow("pixels on past the end") << RowNumber(80) << 0 << 100000 << RowNumber(0) << RowNumber(90) << qreal(0);
        QTest::newRow("a page keeps the pixels") << RowNumber(10) << 3 << 0 << RowNumber(10) << RowNumber(20) << qreal(-3);
        QTest::newRow("a page back past the start") << RowNumber(5) << 0 << 0 << RowNumber(-10) << RowNumber(0) << margin;
        QTest::newRow("a page on past the end") << RowNumber(85) << 3 << 0 << RowNumber(10) << RowNumber(90) << qreal(0);
    }
    void scrolls()
    {
        QFETCH(RowNumber, startRow);
        QFETCH(int, startPixels);
        QFETCH(int, byPixels);
        QFETCH(RowNumber, byRows);
        QFETCH(RowNumber, row);
        QFETCH(qreal, firstRowY);
        TextBuffer buffer(lines(100, 10));
        View view(buffer);
        QCOMPARE(view.top.VisibleRows(), 10);
        QCOMPARE(view.top.LastTopRow(), RowNumber(90));
        view.top.ShowRow(startRow);
        view.top.ScrollByPixels(startPixels);
        if (byPixels != 0)
            view.top.ScrollByPixels(byPixels);
        if (byRows != 0)
            view.top.ScrollByRows(byRows);
        QCOMPARE(view.top.TopRow(), row);
        QCOMPARE(view.top.FirstRowY(), firstRowY);
    }

    // The top of a hundred lines stands on the second row of line 50 as an
    // edit replaces lines [from, to) with some lines: it stays on its text,
    // or goes to the start of the line the edit starts on when its text is
    // taken away. A text that shrinks below a view's height under the top
    // leaves it there until the view scrolls, which takes it back.
    void followsTheText_data()
    {
        QTest::addColumn<LineNumber>("from");
        QTest::addColumn<LineNumber>("to");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<LineRow>("top");
        QTest::addColumn<bool>("scrollsBack");
        QTest::newRow("lines inserted above") << LineNumber(10) << LineNumber(10) << 2 << LineRow {52, 1} << false;
        QTest::newRow("lines taken above") << LineNumber(10) << LineNumber(20) << 0 << LineRow {40, 1} << false;
        QTest::newRow("lines taken below") << LineNumber(60) << LineNumber(70) << 0 << LineRow {50, 1} << false;
        QTest::newRow("its line taken") << LineNumber(40) << LineNumber(60) << 1 << LineRow {40, 0} << false;
        // What is left is lines 0 to 19 and an empty last line.
        QTest::newRow("the text ends above it") << LineNumber(20) << LineNumber(100) << 0 << LineRow {20, 0} << true;
    }
    void followsTheText()
    {
        QFETCH(LineNumber, from);
        QFETCH(LineNumber, to);
        QFETCH(int, inserted);
        QFETCH(LineRow, top);
        QFETCH(bool, scrollsBack);
        // Lines of two rows or more, as estimated; none is laid out.
        TextBuffer buffer(lines(100, 200));
        View view(buffer, true);
        QVERIFY(view.layouts.Rows().Rows(50) >= 2);
        view.top.ShowRow(view.layouts.Rows().FirstRowOf(50) + 1);
        QCOMPARE(view.top.Top(), (LineRow {50, 1}));
        const Offset start = buffer.LineStart(from);
        const Offset end = to < buffer.LineCount() ? buffer.LineStart(to) : buffer.Length();
        view.Replace(start, end - start, QStringLiteral("new\r\n").repeated(inserted));
        QCOMPARE(view.top.Top(), top);
        const RowNumber row = view.top.TopRow();
        QCOMPARE(row > view.top.LastTopRow(), scrollsBack);
        view.top.ScrollByRows(0);
        QCOMPARE(view.top.TopRow(), scrollsBack ? view.top.LastTopRow() : row);
    }

    // The caret is brought into view, and kept there as the view's size
    // changes, until the user scrolls away.
    void followsTheCaret()
    {
        TextBuffer text(lines(100, 10) + QStringLiteral("\r\n") + QStringLiteral("x").repeated(500));
        View view(text);
        view.top.KeepInView(view.buffer.LineStart(80));
        QVERIFY(view.top.FollowsCaret());
        QCOMPARE(view.top.TopRow(), RowNumber(71));
        view.SetRows(5);
        QVERIFY(view.top.Resized(view.buffer.LineStart(80)));
        QCOMPARE(view.top.TopRow(), RowNumber(76));

        view.top.LeaveCaret();
        view.SetRows(2);
        QVERIFY(!view.top.Resized(view.buffer.LineStart(80)));
        QCOMPARE(view.top.TopRow(), RowNumber(76));

        // Across, a caret that leaves the view brings it a quarter of its
        // width farther than the caret needs.
        const Offset longLine = text.LineStart(100);
        const qreal available = view.size.width() - 2 * TextLayouts::Margin;
        const auto caretX = [&](Offset offset) {
            return std::floor(view.geometry.X(view.geometry.SpotOf(offset))) - view.top.ScrollX();
        };
        view.top.KeepInView(longLine);
        QCOMPARE(view.top.ScrollX(), qreal(0));
        view.top.KeepInView(longLine + 250);
        QCOMPARE(caretX(longLine + 250), available - std::floor(available / 4));
        QVERIFY(view.top.ScrollX() <= view.top.MaxScrollX());
        view.top.KeepInView(longLine + 100);
        QCOMPARE(caretX(longLine + 100), std::floor(available / 4));

        view.top.WrapChanged();
        QCOMPARE(view.top.ScrollX(), qreal(0));
        view.top.NewText();
        QCOMPARE(view.top.Top(), LineRow {});
        QCOMPARE(view.top.FirstRowY(), qreal(TextLayouts::Margin));
    }
};

QTEST_MAIN(TestViewTop)
#include "tst_viewtop.moc"
