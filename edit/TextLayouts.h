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
// Every question of where an offset is on screen, and which offset is at a
// place, goes through one lookup (SpotOf) and its inverse (OffsetOf).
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
    // Where an offset is on screen: its row, and its place in the row's layout.
    struct Spot {
        ViewRow row;
        Offset lineStart = 0;
        QTextLayout* layout = nullptr;
        QTextLine textLine;
        LayoutIndex index = 0;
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
    LayoutIndex IndexInSegment(LineNumber line, std::size_t segment, Offset offsetInLine);

    // Where an offset is; at the pre-edit's offset, the caret may be asked
    // for, which stands inside the pre-edit text.
    Spot SpotOf(Offset offset, bool preeditCaret = false);
    // The offset at an index of a row's layout, between characters.
    Offset OffsetOf(const ViewRow& row, LayoutIndex index);
    // The offset at an x across a row, as a caret position or as the
    // character under it.
    Offset OffsetAtX(const ViewRow& row, qreal x, QTextLine::CursorPosition mode);

    // The caret's neighbours: by character or word in the text's order, by
    // character as shown, and by rows at a goal x.
    Offset NextOffset(Offset offset, QTextLayout::CursorMode mode);
    Offset PreviousOffset(Offset offset, QTextLayout::CursorMode mode);
    Offset VisualNeighbour(Offset offset, bool right);
    Offset VerticalNeighbour(Offset offset, RowNumber rows, qreal goalX);
    // The row an offset lies in, as shown.
    TextRange RowRange(Offset offset);
    // How far across its line a spot is.
    qreal X(const Spot& spot);
    // The box of the character at an offset, or of the caret there: x from
    // the text's left, y from its first row's top.
    QRectF CharacterBox(Offset offset, bool preeditCaret = false);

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
    // The segment holding an offset of a line, its cuts settled.
    std::size_t segmentHolding(LineNumber line, Offset offsetInLine);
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
    Spot spotIn(LineNumber line, std::size_t segment, Offset lineStart, Offset offsetInLine);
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
