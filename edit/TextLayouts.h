#pragma once

#include "edit/LineSegments.h"
#include "edit/RowMap.h"
#include "text/TextBuffer.h"
#include "text/TextUnits.h"

#include <QFont>
#include <QList>
#include <QTextLayout>
#include <map>
#include <memory>
#include <vector>

// How the text lies on screen. Only lines that are shown get laid out, each
// with QTextLayout; every other line counts the rows its length suggests
// until it is laid out. A long line is cut into segments of a few thousand
// code units, and each segment is laid out on its own when it is shown, so a
// line of any length costs what is on screen. The cuts are first where a
// segment is meant to end; a cut moves between grapheme clusters, after a
// space where one is near, only when a segment beside it is laid out, so
// that showing a line of two thousand million units cuts what is shown.
//
// These are what laying out found: the segments of the lines, their
// layouts and the rows. Where an offset is among them is TextGeometry's
// question.
class TextLayouts {
public:
    // An index into a segment's QTextLayout: the offset in the segment, but
    // past a pre-edit text shown in the segment it counts that text too.
    using LayoutIndex = int;

    // A row on screen: a row of the layout of a segment of a line.
    struct ViewRow {
        LineNumber line = 0;
        std::size_t segment = 0;
        int row = 0;
    };
    // A text being composed by an input method, shown at an offset but not
    // yet part of the text, with the input method's caret in it.
    struct Preedit {
        Offset offset = -1;
        QString text;
        QList<QTextLayout::FormatRange> formats;
        LayoutIndex cursor = 0;
        bool cursorVisible = true;
    };

    // The left and right margin, and the one above the first line.
    static constexpr int Margin = 4;
    // Lines longer than this are laid out in segments.
    static constexpr qint64 SegmentUnits = LineSegments::SegmentUnits;

    explicit TextLayouts(const TextBuffer& buffer);

    void SetFont(const QFont& font);
    void SetWrap(bool wrap);
    void SetViewportWidth(int width);
    void SetPreedit(Preedit preedit);
    const Preedit& CurrentPreedit() const { return m_preedit; }
    bool Wraps() const { return m_wrap; }

    // The text was replaced whole.
    void Reset();
    // Lines [line, line + removed) of the old text are now [line, line + inserted).
    void LinesReplaced(LineNumber line, qint64 removed, qint64 inserted);
    // An edit inside one line that added and removed no line break; the
    // line's other segments keep what they know.
    void LineEdited(LineNumber line, Offset at, qint64 removed, qint64 inserted);

    const RowMap& Rows() const { return m_rows; }
    qreal RowHeight() const { return m_rowHeight; }
    // The widest line, exact where lines have been laid out, else estimated.
    qreal MaxWidth() const { return m_maxWidth; }

    // How a line is cut into segments.
    const LineSegments& SegmentsOf(LineNumber line);
    // The rows a segment shows and its width: measured once it has been
    // laid out, estimated before.
    int SegmentRows(LineNumber line, std::size_t segment);
    qreal SegmentWidth(LineNumber line, std::size_t segment);
    // The segment's layout, made if needed; its rows go into the row map.
    QTextLayout& SegmentLayout(LineNumber line, std::size_t segment);
    // Where a segment starts, across, when lines do not wrap.
    qreal SegmentX(LineNumber line, std::size_t segment);
    // The segment under an x across an unwrapped line; the last past its end.
    std::size_t SegmentAtX(LineNumber line, qreal x);
    // The segment holding an offset of a line, its cuts settled.
    std::size_t SegmentHolding(LineNumber line, Offset offsetInLine);
    // From an offset of a line to its index in a segment's layout, and back.
    LayoutIndex IndexInSegment(LineNumber line, std::size_t segment, Offset offsetInLine);
    Offset OffsetInLine(LineNumber line, std::size_t segment, LayoutIndex index);

    // Rows: a row as a row of its line, as a row from the top of the text,
    // and back; the row some rows away, stepping over laid-out segments
    // and stopping at either end of the text.
    LineRow LineRowOf(const ViewRow& row);
    RowNumber RowFromTop(const ViewRow& row);
    ViewRow ViewRowOf(LineRow row);
    ViewRow StepRows(ViewRow row, RowNumber rows);

    // Drops layouts not used since the last few calls, keeping lines
    // [from, to) and the line `keep`.
    void Trim(LineNumber from, LineNumber to, LineNumber keep);

private:
    LineSegments& segmentsOf(LineNumber line);
    // Settles the cut at a segment's start, unless it is settled already.
    void settleCut(LineSegments& segments, Offset lineStart, std::size_t segment) const;
    // Lays a segment out, and first the segments before it whose last rows
    // it needs, as far back as `depth` allows.
    QTextLayout& segmentLayout(LineNumber line, std::size_t segment, int depth);
    // The rows a segment shows, laid out.
    int shownRows(LineNumber line, std::size_t segment);
    // Lays everything out anew, after the font, the wrap or the width changed.
    void relayout();
    // Lines [first, first + count) count towards the longest line.
    void measureLines(LineNumber first, qint64 count);
    std::uint32_t lineRows(const LineSegments& segments) const;
    Offset preeditIn(LineNumber line, const LineSegments& segments, std::size_t segment) const;
    Offset offsetInLine(LineNumber line, const LineSegments& segments, std::size_t segment, LayoutIndex index) const;
    void measureFont();

    const TextBuffer& m_buffer;
    QFont m_font;
    bool m_wrap = true;
    int m_viewportWidth = 0;
    qreal m_rowHeight = 1;
    qreal m_ascent = 0;
    qreal m_averageAdvance = 1;
    qreal m_maxWidth = 0;
    // Units of the longest line; it may have become shorter since.
    qint64 m_longestLine = 0;
    Preedit m_preedit;
    RowMap m_rows;
    SegmentEstimate m_estimate;
    std::map<LineNumber, LineSegments> m_lines;
    quint64 m_clock = 0;
};
