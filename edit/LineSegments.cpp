/*
 * Keeps a long line as a list of cuts and answers which segment an offset, a row or an x falls in.
 * Rows and widths come from m_shown where a segment has an entry and from the caller's
 * SegmentEstimate elsewhere, so answers sharpen as segments are laid out. When a line's length
 * changes, Resize has to shift the later starts before Recut is called, as Recut reads its range
 * from them. m_starts and m_settled stay equally long with at least one entry, and the keys of
 * m_shown are indexes into both.
 */
#include "edit/LineSegments.h"

#include <algorithm>
#include <cmath>

LineSegments::LineSegments(qint64 length)
    : m_length(length), m_starts(nominalCuts(0, length)), m_settled(m_starts.size(), false)
{
    // nominalCuts gives at least one cut even for an empty line, so entry 0 exists.
    m_settled[0] = true;
}

// The loop body runs before its test, so an empty range still yields one cut. For [0, 10000) the
// cuts are 0, 4096 and 8192, and the last segment keeps the remaining 1808 units; exactly 4096
// units stay one segment.
std::vector<std::uint32_t> LineSegments::nominalCuts(Offset from, Offset end)
{
    std::vector<std::uint32_t> cuts;
    cuts.reserve(std::size_t(std::max<qint64>(end - from - 1, 0) / SegmentUnits + 1));
    Offset at = from;
    do {
        cuts.push_back(std::uint32_t(at));
        at += SegmentUnits;
    } while (end - (at - SegmentUnits) > SegmentUnits);
    return cuts;
}

std::size_t LineSegments::Holding(Offset offset) const
{
    // A negative offset would turn into a huge unsigned one, hence the clamp to 0. An offset on a
    // cut belongs to the segment starting there: with starts 0, 4096 and 8192, offset 4096 gives
    // segment 1.
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), std::uint32_t(std::max<Offset>(offset, 0)));
    return std::size_t(std::max<qsizetype>(after - m_starts.begin() - 1, 0));
}

LineSegments::Shown* LineSegments::ShownOf(std::size_t index)
{
    const auto found = m_shown.find(index);
    return found == m_shown.end() ? nullptr : &found->second;
}

const LineSegments::Shown* LineSegments::ShownOf(std::size_t index) const
{
    const auto found = m_shown.find(index);
    return found == m_shown.end() ? nullptr : &found->second;
}

// A new entry takes over from the estimate at once: Rows and Width answer 1 and 0 until the caller
// stores what it measured.
LineSegments::Shown& LineSegments::Show(std::size_t index)
{
    const auto [found, made] = m_shown.try_emplace(index);
    if (made)
        found->second.layoutStart = Start(index);
    return found->second;
}

Offset LineSegments::LayoutStart(std::size_t index) const
{
    const Shown* shown = ShownOf(index);
    // The kept layoutStart counts only while the layout exists; once that is dropped, the
    // segment's own start stands in.
    return shown && shown->layout ? shown->layoutStart : Start(index);
}

Offset LineSegments::Tail(std::size_t index) const
{
    const Shown* shown = ShownOf(index);
    return shown ? shown->tail : -1;
}

bool LineSegments::Shows(std::size_t index, Offset offset, bool wrap) const
{
    if (offset < LayoutStart(index))
        return false;
    if (IsLast(index))
        return offset <= End(index);
    // Without a known tail a wrapped segment is taken to show everything up to its end.
    return offset < (wrap && Tail(index) >= 0 ? Tail(index) : End(index));
}

int LineSegments::Rows(std::size_t index, const SegmentEstimate& estimate) const
{
    const Shown* shown = ShownOf(index);
    return shown ? shown->rows : estimate.Rows(LengthOf(index));
}

qreal LineSegments::Width(std::size_t index, const SegmentEstimate& estimate) const
{
    const Shown* shown = ShownOf(index);
    return shown ? shown->width : estimate.Width(LengthOf(index));
}

// Walks the segments and m_shown in step. The map's keys ascend, so one iterator moving forward
// replaces a lookup for each segment.
template <typename Measure, typename Estimated>
auto LineSegments::sumBefore(std::size_t end, Measure measure, Estimated estimated) const
{
    // Most segments are as long as a segment is meant to be: their estimate
    // is worked out once.
    const auto nominal = estimated(SegmentUnits);
    decltype(estimated(SegmentUnits)) sum {};
    auto shown = m_shown.begin();
    for (std::size_t index = 0; index < end; ++index) {
        if (shown != m_shown.end() && shown->first == index) {
            sum += measure(shown->second);
            ++shown;
            continue;
        }
        const qint64 units = LengthOf(index);
        sum += units == SegmentUnits ? nominal : estimated(units);
    }
    return sum;
}

RowNumber LineSegments::TotalRows(const SegmentEstimate& estimate) const
{
    return RowsBefore(Count(), estimate);
}

RowNumber LineSegments::RowsBefore(std::size_t index, const SegmentEstimate& estimate) const
{
    return sumBefore(
        index, [](const Shown& shown) { return RowNumber(shown.rows); },
        [&estimate](qint64 units) { return RowNumber(estimate.Rows(units)); });
}

LineSegments::SegmentRow LineSegments::AtRow(RowNumber rowInLine, const SegmentEstimate& estimate) const
{
    auto shown = m_shown.begin();
    for (std::size_t index = 0; index < Count(); ++index) {
        while (shown != m_shown.end() && shown->first < index)
            ++shown;
        const int rows = shown != m_shown.end() && shown->first == index ? shown->second.rows
                                                                          : estimate.Rows(LengthOf(index));
        if (rowInLine < rows)
            return {index, int(rowInLine)};
        // What is left counts from the next segment's first row: with segments of 3 and 5 rows,
        // row 4 becomes row 1 of segment 1.
        rowInLine -= rows;
    }
    const std::size_t last = Count() - 1;
    return {last, std::max(Rows(last, estimate) - 1, 0)};
}

qreal LineSegments::X(std::size_t index, const SegmentEstimate& estimate) const
{
    return sumBefore(
        index, [](const Shown& shown) { return shown.width; }, [&estimate](qint64 units) { return estimate.Width(units); });
}

qreal LineSegments::TotalWidth(const SegmentEstimate& estimate) const
{
    return X(Count(), estimate);
}

std::size_t LineSegments::AtX(qreal x, const SegmentEstimate& estimate) const
{
    qreal right = 0;
    auto shown = m_shown.begin();
    for (std::size_t index = 0; index < Count(); ++index) {
        while (shown != m_shown.end() && shown->first < index)
            ++shown;
        right += shown != m_shown.end() && shown->first == index ? shown->second.width
                                                                  : estimate.Width(LengthOf(index));
        if (x < right)
            return index;
    }
    return Count() - 1;
}

// Needs an index of at least 1, as the segment before it changes length too. Both entries in
// m_shown go because their rows and widths were measured for the old cut.
void LineSegments::Settle(std::size_t index, Offset cut)
{
    m_starts[index] = std::uint32_t(cut);
    m_settled[index] = true;
    m_shown.erase(index - 1);
    m_shown.erase(index);
}

// Only the starts and the line's length move. A layoutStart or tail kept for a later segment still
// holds its old offset, which ForgetFrom clears.
void LineSegments::Resize(std::size_t index, qint64 delta)
{
    for (std::size_t after = index + 1; after < Count(); ++after)
        m_starts[after] = std::uint32_t(m_starts[after] + delta);
    m_length += delta;
}

void LineSegments::Recut(std::size_t first, std::size_t last)
{
    const Offset from = Start(first);
    const Offset end = End(last);
    // Read before the erase below: the first start stays where it was, so it stays settled if it
    // was, while the new cuts after it are nominal and unsettled.
    const bool settled = Settled(first);
    std::vector<std::uint32_t> cuts = nominalCuts(from, end);
    // An emptied run of segments goes, unless it is the whole line.
    if (from == end && last + 1 - first < Count())
        cuts.clear();
    const auto replaced = qsizetype(last + 1 - first);
    m_starts.erase(m_starts.begin() + qsizetype(first), m_starts.begin() + qsizetype(first) + replaced);
    m_starts.insert(m_starts.begin() + qsizetype(first), cuts.begin(), cuts.end());
    m_settled.erase(m_settled.begin() + qsizetype(first), m_settled.begin() + qsizetype(first) + replaced);
    m_settled.insert(m_settled.begin() + qsizetype(first), cuts.size(), false);
    if (!cuts.empty())
        m_settled[first] = settled || first == 0;
    if (first == 0)
        m_settled[0] = true;

    // What was known of the segments cut anew goes; those after move.
    std::map<std::size_t, Shown> shown;
    // Entries behind the run shift by the change in count: two segments recut into three give 1,
    // so entry 5 becomes entry 6 and keeps its layout.
    const qsizetype moved = qsizetype(cuts.size()) - replaced;
    for (auto& [index, what] : m_shown) {
        if (index < first)
            shown.emplace(index, std::move(what));
        else if (index > last)
            shown.emplace(std::size_t(qsizetype(index) + moved), std::move(what));
    }
    m_shown = std::move(shown);
}

// The entries themselves stay, so Rows and Width go on answering with the last measurement instead
// of jumping back to the estimate.
void LineSegments::ForgetFrom(std::size_t first)
{
    for (auto it = m_shown.lower_bound(first); it != m_shown.end(); ++it) {
        it->second.layout.reset();
        it->second.tail = -1;
    }
}
