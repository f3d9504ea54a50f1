// How the text lies on screen, without a window: where long lines are cut
// into segments, how the cuts follow edits, and the way from an offset to
// its place in a layout and back.
#include "edit/TextGeometry.h"
#include "edit/TextLayouts.h"
#include "text/EditorText.h"

#include <QTest>
#include <QTextBoundaryFinder>

namespace {

QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

// Layouts over a buffer as the control sets them up, and the geometry that
// asks them.
struct Layouts {
    explicit Layouts(const TextBuffer& buffer, bool wrap = true) : layouts(buffer), geometry(buffer, layouts)
    {
        layouts.SetFont(testFont());
        layouts.SetWrap(wrap);
        layouts.SetViewportWidth(300);
        layouts.Reset();
    }
    TextLayouts layouts;
    TextGeometry geometry;
};

// The segments of a line, as they are laid out, cover it in order, each cut
// between grapheme clusters and none much longer than a segment is meant to
// be.
void checkSegments(TextLayouts& layouts, const TextBuffer& buffer, LineNumber line)
{
    const QString text = buffer.LineText(line);
    for (std::size_t index = 0; index < layouts.SegmentsOf(line).Count(); ++index)
        layouts.SegmentLayout(line, index);
    const LineSegments& segments = layouts.SegmentsOf(line);
    QCOMPARE(segments.Length(), text.size());
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qint64 at = 0;
    for (std::size_t index = 0; index < segments.Count(); ++index) {
        QCOMPARE(segments.Start(index), at);
        QVERIFY(segments.Settled(index));
        QVERIFY(segments.LengthOf(index) > 0 || segments.Count() == 1);
        QVERIFY(segments.LengthOf(index) <= 2 * TextLayouts::SegmentUnits);
        clusters.setPosition(qsizetype(at));
        QVERIFY2(clusters.isAtBoundary(), qPrintable(QStringLiteral("cut inside a cluster at %1").arg(at)));
        at += segments.LengthOf(index);
    }
    QCOMPARE(at, text.size());
}

} // namespace

class TestTextLayouts : public QObject {
    Q_OBJECT
private slots:
    void segmentCuts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("afterSpaces");
        QTest::newRow("short") << QStringLiteral("a short line") << false;
        QTest::newRow("words") << QStringLiteral("word ").repeated(3000) << true;
        QTest::newRow("no break opportunity") << QStringLiteral("x").repeated(20000) << false;
    }
    void segmentCuts()
    {
        QFETCH(QString, line);
        QFETCH(bool, afterSpaces);
        const TextBuffer buffer(line);
        Layouts view(buffer);
        checkSegments(view.layouts, buffer, 0);
        const LineSegments& segments = view.layouts.SegmentsOf(0);
        QCOMPARE(segments.Count() > 1, line.size() > TextLayouts::SegmentUnits);
        if (afterSpaces) {
            for (std::size_t index = 1; index < segments.Count(); ++index)
                QCOMPARE(line[segments.Start(index) - 1], u' ');
        }
    }

    // After edits, a line's segments follow the same rules as a fresh cut,
    // and every caret step near the edits lands where a fresh layout's does.
    void cutsFollowEdits_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<QString>("inserted");
        const QString words = QStringLiteral("word ").repeated(3000);
        const QString letters = QStringLiteral("x").repeated(12000);
        QTest::newRow("typed in a segment") << words << qint64(100) << qint64(0) << "abc";
        QTest::newRow("typed where segments meet") << letters << qint64(4096) << qint64(0) << QStringLiteral("\u0301");
        QTest::newRow("taken where segments meet") << letters << qint64(4090) << qint64(12) << "";
        QTest::newRow("a segment outgrows its size") << letters << qint64(5000) << qint64(0) << QStringLiteral("y").repeated(9000);
        QTest::newRow("a segment emptied") << letters << qint64(4096) << qint64(4096) << "";
        QTest::newRow("the line shrinks short") << letters << qint64(10) << qint64(11000) << "";
        QTest::newRow("a flag split by a cut") << letters << qint64(4095) << qint64(0) << QStringLiteral("\U0001F1E9\U0001F1EA");
    }
    void cutsFollowEdits()
    {
        QFETCH(QString, line);
        QFETCH(qint64, at);
        QFETCH(qint64, removed);
        QFETCH(QString, inserted);
        TextBuffer buffer(line);
        Layouts edited(buffer);
        for (std::size_t index = 0; index < edited.layouts.SegmentsOf(0).Count(); ++index)
            edited.layouts.SegmentLayout(0, index);
        buffer.Remove(at, removed);
        buffer.Insert(at, inserted);
        edited.layouts.LineEdited(0, at, removed, inserted.size());
        checkSegments(edited.layouts, buffer, 0);

        Layouts fresh(buffer);
        const Offset from = std::max<Offset>(at - 40, 0);
        const Offset to = std::min<Offset>(at + inserted.size() + 40, buffer.Length());
        for (Offset offset = from; offset <= to; ++offset) {
            QCOMPARE(edited.geometry.NextOffset(offset, QTextLayout::SkipCharacters),
                     fresh.geometry.NextOffset(offset, QTextLayout::SkipCharacters));
            QCOMPARE(edited.geometry.PreviousOffset(offset, QTextLayout::SkipCharacters),
                     fresh.geometry.PreviousOffset(offset, QTextLayout::SkipCharacters));
        }
        // Each segment's layout holds the text of its range.
        const LineSegments& segments = edited.layouts.SegmentsOf(0);
        for (std::size_t index = 0; index < segments.Count(); ++index) {
            const QString laidOutText = edited.layouts.SegmentLayout(0, index).text();
            QCOMPARE(laidOutText, buffer.Text(segments.LayoutStart(index), segments.End(index) - segments.LayoutStart(index)));
        }
    }

    // Showing a place of a long line cuts the segments shown there, not the
    // line: the other cuts stay where segments were meant to end until they
    // are shown, and then they are where a fresh cut puts them.
    void cutsAreMadeWhereShown_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("wrapped") << true;
        QTest::newRow("unwrapped") << false;
    }
    void cutsAreMadeWhereShown()
    {
        QFETCH(bool, wrap);
        const QString line = QStringLiteral("words in a line ").repeated(100'000);
        const TextBuffer buffer(line);
        Layouts view(buffer, wrap);
        const auto settledCuts = [&] {
            int settled = 0;
            const LineSegments& segments = view.layouts.SegmentsOf(0);
            for (std::size_t index = 0; index < segments.Count(); ++index)
                settled += segments.Settled(index);
            return settled;
        };
        QVERIFY(view.layouts.SegmentsOf(0).Count() > 300);
        view.geometry.SpotOf(0);
        view.geometry.SpotOf(line.size() / 2);
        view.geometry.SpotOf(line.size());
        // Wrapped, a segment's first row comes from the last rows of a few
        // segments before it.
        QVERIFY2(settledCuts() <= 40, qPrintable(QString::number(settledCuts())));
        // The font, the wrap and the width change the layouts, not the cuts.
        view.layouts.SetViewportWidth(280);
        view.layouts.SetWrap(!wrap);
        QVERIFY2(settledCuts() <= 40, qPrintable(QString::number(settledCuts())));
        checkSegments(view.layouts, buffer, 0);
    }

    // Every offset of a long line is shown by one segment, the one the
    // lookup finds it in: wrapped, the offsets in a segment's last row by
    // the segment after it.
    void oneSegmentShowsAnOffset_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("wrapped") << true;
        QTest::newRow("unwrapped") << false;
    }
    void oneSegmentShowsAnOffset()
    {
        QFETCH(bool, wrap);
        const TextBuffer buffer(QStringLiteral("words in a line ").repeated(1000));
        Layouts view(buffer, wrap);
        const std::size_t count = view.layouts.SegmentsOf(0).Count();
        QVERIFY(count > 2);
        for (std::size_t index = 0; index < count; ++index)
            view.layouts.SegmentLayout(0, index);
        const LineSegments& segments = view.layouts.SegmentsOf(0);
        for (std::size_t cut = 1; cut < count; ++cut) {
            for (Offset offset = segments.Start(cut) - 100; offset <= segments.Start(cut) + 20; ++offset) {
                std::size_t showing = count;
                for (std::size_t index = 0; index < count; ++index) {
                    if (segments.Shows(index, offset, wrap)) {
                        QCOMPARE(showing, count);
                        showing = index;
                    }
                }
                // The row it lies in is one the segment shows.
                const TextLayouts::ViewRow row = view.geometry.SpotOf(offset).row;
                QCOMPARE(row.segment, showing);
                QVERIFY(row.row < view.layouts.SegmentRows(0, row.segment));
            }
        }
        QVERIFY(segments.Shows(count - 1, buffer.Length(), wrap));
    }

    // What of a selection a line's layout highlights, and whether the line
    // break after it is selected too.
    void rangeShown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("line");
        // The layout's indexes highlighted, none when start is -1.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("lineBreak");
        const QString lines = QStringLiteral("one\r\ntwo three\r\n");
        QTest::newRow("inside a line") << lines << qint64(5) << qint64(8) << qint64(1) << 0 << 3 << false;
        QTest::newRow("over a line break") << lines << qint64(2) << qint64(7) << qint64(0) << 2 << 1 << true;
        QTest::newRow("and into the next line") << lines << qint64(2) << qint64(7) << qint64(1) << 0 << 2 << false;
        QTest::newRow("up to a line's end") << lines << qint64(1) << qint64(3) << qint64(0) << 1 << 2 << false;
        QTest::newRow("from a line's end: its break alone") << lines << qint64(3) << qint64(6) << qint64(0) << -1 << 0 << true;
        QTest::newRow("a line after it") << lines << qint64(0) << qint64(2) << qint64(1) << -1 << 0 << false;
    }
    void rangeShown()
    {
        QFETCH(QString, text);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(qint64, line);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(bool, lineBreak);
        const TextBuffer buffer(text);
        Layouts view(buffer);
        view.layouts.SegmentLayout(line, 0);
        const std::optional<TextGeometry::Shown> shown = view.geometry.RangeShown(line, 0, {from, to});
        QCOMPARE(shown.has_value(), start >= 0);
        if (shown) {
            QCOMPARE(shown->start, start);
            QCOMPARE(shown->length, length);
        }
        QCOMPARE(view.geometry.HoldsLineBreak(line, {from, to}), lineBreak);
    }

    // From an offset to its index in a layout and back, with a pre-edit text
    // shown in the line and without.
    void indexRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("preeditAt");
        QTest::addColumn<bool>("wrap");
        const QString longLine = QStringLiteral("abcd efgh ").repeated(1000);
        QTest::newRow("short lines") << QStringLiteral("one\r\ntwo three\r\n") << qint64(-1) << true;
        QTest::newRow("pre-edit in a short line") << QStringLiteral("one\r\ntwo three\r\n") << qint64(7) << true;
        QTest::newRow("pre-edit in a long line") << longLine << qint64(5000) << true;
        QTest::newRow("long line unwrapped") << longLine << qint64(-1) << false;
        QTest::newRow("pre-edit at a line's end") << QStringLiteral("one\r\ntwo") << qint64(3) << false;
    }
    void indexRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(qint64, preeditAt);
        QFETCH(bool, wrap);
        const TextBuffer buffer(text);
        Layouts view(buffer, wrap);
        if (preeditAt >= 0) {
            TextLayouts::Preedit preedit;
            preedit.offset = preeditAt;
            preedit.text = QStringLiteral("\u3042\u3044\u3046");
            view.layouts.SetPreedit(preedit);
        }
        for (Offset offset = 0; offset <= buffer.Length(); ++offset) {
            if (ClampToBoundary(buffer, offset) != offset)
                continue;
            const TextGeometry::Spot spot = view.geometry.SpotOf(offset);
            QCOMPARE(view.geometry.OffsetOf(spot.row, spot.index), offset);
            QVERIFY(spot.textLine.isValid());
            QVERIFY(spot.index >= spot.textLine.textStart());
            QVERIFY(spot.index <= spot.textLine.textStart() + spot.textLine.textLength());
            // Inside the pre-edit text, indexes lead back to where it is shown.
            if (offset == preeditAt) {
                for (int inside = 1; inside <= 3; ++inside)
                    QCOMPARE(view.geometry.OffsetOf(spot.row, spot.index + inside), offset);
            }
        }
    }
};

QTEST_MAIN(TestTextLayouts)
#include "tst_textlayouts.moc"
