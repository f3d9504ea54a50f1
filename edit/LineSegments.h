#pragma once

#include "edit/RowMap.h"
#include "text/TextBuffer.h"

#include <QTextLayout>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// How many rows, and how wide, a segment counts before it is laid out: the
// rows the row map estimates for its units, and its units at the average
// advance.
struct SegmentEstimate {
    RowMap::Estimate rows;
    qreal advance = 1;

    int Rows(qint64 units) const { return rows.Rows(units); }
    qreal Width(qint64 units) const { return units * advance; }
};

// A line cut into segments of about SegmentUnits code units, each laid out
// on its own when it is shown. A cut is kept as an offset, four bytes a
// segment, and starts where a segment is meant to end; it moves between
// grapheme clusters (settles) when a segment beside it is laid out. What
// laying a segment out finds is kept for the segments laid out only, so a
// line of two thousand million units costs its cuts and what is shown.
class LineSegments {
public:
    // Lines longer than this are laid out in segments.
    static constexpr qint64 SegmentUnits = 4096;

    // A row of a segment: the segment, and the row in its layout.
    struct SegmentRow {
        std::size_t segment = 0;
        int row = 0;
    };

    // What laying a segment out found.
    struct Shown {
        // Where its layout's text starts in the line: at the segment's
        // start, or, wrapped, at the last row of the segment before, so that
        // rows run on across the cut as in one layout of the whole line.
        Offset layoutStart = 0;
        // Where its layout's last row starts; -1 until it is laid out.
        Offset tail = -1;
        // The rows it shows (a wrapped segment's last row is shown by the
        // next one) and its width.
        int rows = 1;
        qreal width = 0;
        std::unique_ptr<QTextLayout> layout;
        quint64 lastUsed = 0;
    };

    // A line of `length` units, cut where segments are meant to end.
    explicit LineSegments(qint64 length = 0);

    qint64 Length() const { return m_length; }
    std::size_t Count() const { return m_starts.size(); }
    bool IsLast(std::size_t index) const { return index + 1 == Count(); }
    Offset Start(std::size_t index) const { return m_starts[index]; }
    Offset End(std::size_t index) const { return IsLast(index) ? m_length : Offset(m_starts[index + 1]); }
    qint64 LengthOf(std::size_t index) const { return End(index) - Start(index); }
    // Its start is a cut between clusters; a line's start is one.
    bool Settled(std::size_t index) const { return m_settled[index]; }
    // The segment holding an offset of the line; its end belongs to the last.
    std::size_t Holding(Offset offset) const;

    // What laying a segment out found, or null; Show makes room for it.
    Shown* ShownOf(std::size_t index);
    const Shown* ShownOf(std::size_t index) const;
    Shown& Show(std::size_t index);
    // Where the layout of a segment starts, and where its last row does (-1
    // until it is laid out).
    Offset LayoutStart(std::size_t index) const;
    Offset Tail(std::size_t index) const;
    // Whether a laid-out segment shows an offset of the line: from its
    // layout's start to its end, the line's end in the last one; wrapped, a
    // segment's last row goes on in the next one, which shows the offsets
    // from where that row starts.
    bool Shows(std::size_t index, Offset offset, bool wrap) const;
    int Rows(std::size_t index, const SegmentEstimate& estimate) const;
    qreal Width(std::size_t index, const SegmentEstimate& estimate) const;

    // Rows of all segments, and of those before one; wrapped, the segment
    // showing a row of the line and the row in it, the last row for any
    // row past the end.
    RowNumber TotalRows(const SegmentEstimate& estimate) const;
    RowNumber RowsBefore(std::size_t index, const SegmentEstimate& estimate) const;
    SegmentRow AtRow(RowNumber rowInLine, const SegmentEstimate& estimate) const;
    // Unwrapped: how far across a segment starts, the widest a line is, and
    // the segment under an x, the last past the end.
    qreal X(std::size_t index, const SegmentEstimate& estimate) const;
    qreal TotalWidth(const SegmentEstimate& estimate) const;
    std::size_t AtX(qreal x, const SegmentEstimate& estimate) const;

    // Moves the start of a segment, and with it the end of the one before,
    // and settles it; neither may be laid out.
    void Settle(std::size_t index, Offset cut);
    // Segment `index` took `delta` more units (fewer when negative); the
    // segments after it start that much further.
    void Resize(std::size_t index, qint64 delta);
    // Segments [first, last] are cut anew where segments are meant to end,
    // from the first one's start; what was known of them goes.
    void Recut(std::size_t first, std::size_t last);
    // Segments from `first` on lose their layouts and tails; their measured
    // rows stay until they are laid out again.
    void ForgetFrom(std::size_t first);
    // Everything laying out found goes: the font, the wrap or the width
    // changed. The cuts stay.
    void ForgetAll() { m_shown.clear(); }
    // Drops the layouts that `drop` says to, keeping what they measured.
    template <typename Drop>
    void DropLayouts(Drop drop)
    {
        for (auto& [index, shown] : m_shown) {
            if (shown.layout && drop(shown))
                shown.layout.reset();
        }
    }

private:
    // Nominal cuts for units [from, end), the first at `from`.
    static std::vector<std::uint32_t> nominalCuts(Offset from, Offset end);
    // Sums some measure over segments [0, end), laid out or estimated.
    template <typename Measure, typename Estimated>
    auto sumBefore(std::size_t end, Measure measure, Estimated estimated) const;

    qint64 m_length = 0;
    // Where each segment starts, ascending; a line is at most 2^31 - 1 units.
    std::vector<std::uint32_t> m_starts;
    std::vector<bool> m_settled;
    std::map<std::size_t, Shown> m_shown;
};
