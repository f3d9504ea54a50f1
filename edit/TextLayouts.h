#pragma once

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
// code units, between grapheme clusters and after a space where one is near,
// and each segment is laid out on its own when it is shown, so a line of any
// length costs what is on screen.
//
// Every question of where an offset is on screen, and which offset is at a
// place, goes through one lookup (SpotOf) and its inverse (OffsetOf).
class TextLayouts {
public:
    // An index into a segment's QTextLayout: the offset in the segment, but
    // past a pre-edit text shown in the segment it counts that text too.
    using LayoutIndex = int;

    // A part of a long line. Wrapped, its layout starts where the row that
    // runs into it starts in the segment before, so rows run on across the
    // cut as in one layout of the whole line; that row is shown by this
    // segment, not the one before.
    struct Segment {
        // Where it lies in its line.
        qint64 start;
        qint64 length;
        // Where its layout's text starts in the line: at the start, or at
        // the last row of the segment before.
        qint64 layoutStart;
        // Where its layout's last row starts; -1 until it is laid out.
        qint64 tail = -1;
        // The rows it shows: exact once laid out, estimated before.
        int rows = 1;
        qreal width = 0;
        std::unique_ptr<QTextLayout> layout;
        quint64 lastUsed = 0;
    };
    struct LineLayout {
        qint64 length = 0;
        std::vector<Segment> segments;
    };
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
    static constexpr qint64 SegmentUnits = 4096;

    explicit TextLayouts(const TextBuffer& buffer);

    void SetFont(const QFont& font);
    void SetWrap(bool wrap);
    void SetViewportWidth(int width);
    void SetPreedit(Preedit preedit);
    const Preedit& CurrentPreedit() const { return m_preedit; }
    bool Composing() const { return m_preedit.offset >= 0; }
    bool Wraps() const { return m_wrap; }
    const QFont& Font() const { return m_font; }

    // The text was replaced whole.
    void Reset();
    // Lines [line, line + removed) of the old text are now [line, line + inserted).
    void LinesReplaced(LineNumber line, qint64 removed, qint64 inserted);
    // An edit inside one line that added and removed no line break; the
    // line's other segments keep what they know.
    void LineEdited(LineNumber line, qint64 at, qint64 removed, qint64 inserted);

    const RowMap& Rows() const { return m_rows; }
    qreal RowHeight() const { return m_rowHeight; }
    qreal Ascent() const { return m_ascent; }
    // The widest line, exact where lines have been laid out, else estimated.
    qreal MaxWidth() const { return m_maxWidth; }

    LineLayout& LayoutOfLine(LineNumber line);
    // The segment's layout, made if needed; its rows go into the row map.
    QTextLayout& SegmentLayout(LineNumber line, std::size_t segment);
    // Where a segment starts, across, when lines do not wrap.
    qreal SegmentX(const LineLayout& line, std::size_t segment) const;
    LayoutIndex IndexInSegment(LineNumber line, const Segment& segment, qint64 offsetInLine) const;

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
    Offset VerticalNeighbour(Offset offset, qint64 rows, qreal goalX);
    // The row an offset lies in, as shown.
    TextRange RowRange(Offset offset);
    // How far across its line a spot is.
    qreal X(const Spot& spot) const;
    // The box of the character at an offset, or of the caret there: x from
    // the text's left, y from its first row's top.
    QRectF CharacterBox(Offset offset, bool preeditCaret = false);

    // Rows: a row counted in its line, counted from the top of the text,
    // and back; the row some rows away, stepping over laid-out segments
    // and stopping at either end of the text.
    qint64 RowInLine(const ViewRow& row);
    qint64 RowFromTop(const ViewRow& row);
    ViewRow RowOfLine(LineNumber line, qint64 rowInLine);
    ViewRow StepRows(ViewRow row, qint64 rows);

    // Drops layouts not used since the last few calls, keeping lines
    // [from, to) and the line `keep`.
    void Trim(LineNumber from, LineNumber to, LineNumber keep);

private:
    // Segments for units [from, from + length) of a line.
    std::vector<Segment> cutIntoSegments(Offset lineStart, qint64 from, qint64 length) const;
    // Lays a segment out, and first the segments before it whose last rows
    // it needs, as far back as `depth` allows.
    QTextLayout& segmentLayout(LineNumber line, std::size_t segment, int depth);
    // Segments from `first` on lose their layouts, and what they knew of
    // where their rows start.
    static void forgetFrom(LineLayout& line, std::size_t first);
    // The rows a segment shows, laid out.
    int shownRows(LineNumber line, std::size_t segment);
    Segment estimatedSegment(qint64 start, qint64 length) const;
    int estimatedRows(qint64 length) const;
    // Lays everything out anew, after the font, the wrap or the width changed.
    void relayout();
    // Lines [first, first + count) count towards the longest line.
    void measureLines(LineNumber first, qint64 count);
    std::uint32_t lineRows(const LineLayout& line) const;
    // The segment holding an offset in the line; the end of the line belongs
    // to the last segment.
    std::size_t segmentOf(const LineLayout& line, qint64 offsetInLine) const;
    // The segment under an x across an unwrapped line; the last past its end.
    std::size_t segmentAtX(const LineLayout& line, qreal x) const;
    qint64 preeditIn(LineNumber line, const Segment& segment) const;
    qint64 offsetInLine(LineNumber line, const Segment& segment, LayoutIndex index) const;
    Spot spotIn(LineNumber line, std::size_t segment, Offset lineStart, qint64 offsetInLine);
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
    std::map<LineNumber, LineLayout> m_lines;
    quint64 m_clock = 0;
};
