#pragma once

#include "edit/RowMap.h"
#include "text/TextBuffer.h"

#include <QFont>
#include <QList>
#include <QTextLayout>
#include <map>
#include <memory>
#include <vector>

// How the text lies on screen. Only lines that are shown get laid out, each
// with QTextLayout; every other line counts the rows its length suggests
// until it is laid out. A long line is cut into segments of a few thousand
// code units, at a space where one is near, and each segment is laid out on
// its own when it is shown, so a line of any length costs what is on screen.
class TextLayouts {
public:
    struct Segment {
        // Where it lies in its line.
        qint64 start;
        qint64 length;
        // Exact once laid out, estimated before.
        int rows = 1;
        qreal width = 0;
        std::unique_ptr<QTextLayout> layout;
        quint64 lastUsed = 0;
    };
    struct Line {
        qint64 length = 0;
        std::vector<Segment> segments;
    };
    // A row on screen: the segment of its line, and the row in the segment.
    struct RowPlace {
        std::size_t segment;
        int row;
    };
    // A text being composed by an input method, shown at an offset but not
    // yet part of the text.
    struct Preedit {
        qint64 offset = -1;
        QString text;
        QList<QTextLayout::FormatRange> formats;
    };

    // The left and right margin, and the one above the first line.
    static constexpr int Margin = 4;
    // Lines longer than this are laid out in segments.
    static constexpr qint64 SegmentUnits = 4096;

    explicit TextLayouts(const TextBuffer& buffer);

    void SetFont(const QFont& font);
    void SetWrap(bool wrap);
    void SetViewportWidth(int width);
    void SetPreedit(Preedit preedit);
    const Preedit& CurrentPreedit() const { return m_preedit; }
    bool Wraps() const { return m_wrap; }
    const QFont& Font() const { return m_font; }

    // The text was replaced whole.
    void Reset();
    // Lines [line, line + removed) of the old text are now [line, line + inserted).
    void LinesReplaced(qint64 line, qint64 removed, qint64 inserted);
    // An edit inside one line that added and removed no line break; the
    // line's other segments keep what they know.
    void LineEdited(qint64 line, qint64 at, qint64 removed, qint64 inserted);

    const RowMap& Rows() const { return m_rows; }
    qreal RowHeight() const { return m_rowHeight; }
    qreal Ascent() const { return m_ascent; }
    // The widest line, exact where lines have been laid out, else estimated.
    qreal MaxWidth() const { return m_maxWidth; }

    Line& LineAt(qint64 line);
    // The segment's layout, made if needed; its rows go into the row map.
    QTextLayout& SegmentLayout(qint64 line, std::size_t segment);
    RowPlace PlaceOfRow(qint64 line, qint64 rowInLine);
    // A row's place in its line as the view counts it: the rows of the
    // segments before it, then its row in its segment.
    qint64 RowInLine(qint64 line, RowPlace place);
    // The row `count` rows above a row of a line, counted on laid-out
    // segments, laying out those it passes; the first row at most.
    std::pair<qint64, RowPlace> RowsAbove(qint64 line, RowPlace place, qint64 count);
    // The segment holding an offset in the line; the end of the line belongs
    // to the last segment.
    std::size_t SegmentOf(const Line& line, qint64 offsetInLine) const;
    // Row of the line where an offset lies.
    qint64 RowOfOffset(qint64 line, qint64 offsetInLine);
    // Where a segment starts, across, when lines do not wrap.
    qreal SegmentX(const Line& line, std::size_t segment) const;
    // The segment under an x across an unwrapped line; the last past its end.
    std::size_t SegmentAtX(const Line& line, qreal x) const;

    // Positions in a segment's layout differ from those in the text where a
    // preedit text lies in it.
    int LayoutPosition(qint64 line, const Segment& segment, qint64 offsetInLine) const;
    qint64 OffsetInLine(qint64 line, const Segment& segment, int layoutPosition) const;

    // Drops layouts not used since the last few calls, keeping lines
    // [from, to) and the line `keep`.
    void Trim(qint64 from, qint64 to, qint64 keep);

private:
    // Segments for units [from, from + length) of a line.
    std::vector<Segment> cutIntoSegments(qint64 lineStart, qint64 from, qint64 length) const;
    Segment estimatedSegment(qint64 start, qint64 length) const;
    int estimatedRows(qint64 length) const;
    // Estimated rows of lines [first, first + count), widening MaxWidth.
    std::vector<std::uint32_t> estimateLines(qint64 first, qint64 count);
    std::uint32_t lineRows(const Line& line) const;
    qint64 preeditIn(qint64 line, const Segment& segment) const;
    void measureFont();

    const TextBuffer& m_buffer;
    QFont m_font;
    bool m_wrap = true;
    int m_viewportWidth = 0;
    qreal m_rowHeight = 1;
    qreal m_ascent = 0;
    qreal m_averageAdvance = 1;
    qreal m_maxWidth = 0;
    Preedit m_preedit;
    RowMap m_rows;
    std::map<qint64, Line> m_lines;
    quint64 m_clock = 0;
};
