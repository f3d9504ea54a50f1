/*
 * Maps between lines and rows of a text without laying all of it out. Lines are grouped in blocks;
 * a block keeps measured rows for some lines, in ascending index order, and spreads one estimate
 * over the rest. Running sums of lines and rows before each block are rebuilt by refreshSums on
 * the next question, so whatever changes a block's lines, units or rows has to clear m_sumsValid.
 * SetRows feeds in measurements, and LinesReplaced follows an edit once the buffer already holds
 * the new text.
 */
#include "edit/RowMap.h"

#include <algorithm>
#include <cmath>

namespace {

// Lines a block holds when filled; it splits at twice that.
constexpr qint64 BlockLines = 1024;

} // namespace

int RowMap::Estimate::Rows(qint64 units) const
{
    if (!wrap || units == 0)
        return 1;
    // With 80 units to a row, 100 units give 2 rows. The upper bound keeps the conversion to int
    // in range.
    return int(std::clamp<qreal>(std::ceil(units / unitsPerRow), 1, 1 << 30));
}

RowNumber RowMap::Estimate::RowsOfLines(qint64 lines, qint64 units) const
{
    if (lines == 0 || !wrap)
        return lines;
    // One unit a line is taken off, and half a row a line is added for last rows that are only
    // partly filled. Ten lines of 810 units at 80 a row give 800 / 80 + 5 = 15 rows. The result is
    // never below the number of lines, as each shows at least one row.
    const qreal filled = std::max<qreal>(units - lines, 0) / unitsPerRow + lines / 2.0;
    return std::max<qint64>(lines, qint64(std::min<qreal>(std::ceil(filled), qreal(1LL << 50))));
}

RowMap::RowMap(const TextBuffer& buffer)
    : m_buffer(buffer)
{
    Reset();
}

std::vector<RowMap::Block> RowMap::cutIntoBlocks(LineNumber first, qint64 count) const
{
    // The blocks' first lines and the line after the last, found in one
    // pass: a loaded text of a million lines has a thousand blocks.
    std::vector<LineNumber> edges;
    edges.reserve(size_t(count / BlockLines + 2));
    for (qint64 at = 0; at < count; at += BlockLines)
        edges.push_back(first + at);
    // The closing edge makes the last block the short one: 2500 lines become blocks of 1024, 1024
    // and 452. It can be one past the text's last line, so the buffer has to give a start for that
    // too.
    edges.push_back(first + count);
    const std::vector<Offset> starts = m_buffer.LineStarts(edges);
    std::vector<Block> blocks(edges.size() - 1);
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].lines = edges[i + 1] - edges[i];
        blocks[i].units = starts[i + 1] - starts[i];
    }
    return blocks;
}

// Builds all blocks anew, which also drops every measured row. The estimate stays.
void RowMap::Reset()
{
    m_lineCount = m_buffer.LineCount();
    m_blocks = cutIntoBlocks(0, m_lineCount);
    m_sumsValid = false;
}

void RowMap::SetEstimate(Estimate estimate)
{
    m_estimate = estimate;
    // Rows measured under the old estimate's wrapping no longer hold, so all lines go back to
    // being estimated.
    for (Block& block : m_blocks)
        block.exact.clear();
    m_sumsValid = false;
}

RowMap::Rest RowMap::restOf(const Block& block) const
{
    const qint64 lines = block.lines - qint64(block.exact.size());
    qint64 units = block.units;
    // Measured lines leave with their units too, so a very long line that has been laid out no
    // longer inflates the estimate for its neighbours.
    for (const Exact& exact : block.exact)
        units -= exact.units;
    return {lines, m_estimate.RowsOfLines(lines, units)};
}

RowNumber RowMap::rowsOf(const Block& block) const
{
    qint64 rows = restOf(block).rows;
    for (const Exact& exact : block.exact)
        rows += exact.rows;
    return rows;
}

// Finds the first measured line at or after the index. Its distance from the beginning is the
// number of measured lines before the index, which callers subtract to get a position among the
// estimated ones.
std::vector<RowMap::Exact>::const_iterator RowMap::exactAt(const Block& block, qint64 index) const
{
    return std::lower_bound(block.exact.begin(), block.exact.end(), index,
                            [](const Exact& exact, qint64 wanted) { return exact.index < wanted; });
}

void RowMap::refreshSums() const
{
    if (m_sumsValid)
        return;
    m_linesBefore.resize(m_blocks.size());
    m_rowsBefore.resize(m_blocks.size());
    qint64 lines = 0;
    qint64 rows = 0;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        m_linesBefore[i] = lines;
        m_rowsBefore[i] = rows;
        lines += m_blocks[i].lines;
        rows += rowsOf(m_blocks[i]);
    }
    m_sumsValid = true;
}

RowMap::BlockLine RowMap::blockOf(LineNumber line) const
{
    refreshSums();
    line = std::clamp<LineNumber>(line, 0, m_lineCount - 1);
    // An emptied block shares its first line with the block after it; upper_bound settles on the
    // later one, which holds the line.
    const auto after = std::upper_bound(m_linesBefore.begin(), m_linesBefore.end(), line);
    const std::size_t block = std::size_t(std::max<qsizetype>(after - m_linesBefore.begin() - 1, 0));
    return {block, line - m_linesBefore[block]};
}

RowNumber RowMap::TotalRows() const
{
    refreshSums();
    return m_rowsBefore.back() + rowsOf(m_blocks.back());
}

std::uint32_t RowMap::Rows(LineNumber line) const
{
    const BlockLine at = blockOf(line);
    const Block& block = m_blocks[at.block];
    const auto exact = exactAt(block, at.index);
    if (exact != block.exact.end() && exact->index == at.index)
        return exact->rows;
    const Rest rest = restOf(block);
    const qint64 k = at.index - (exact - block.exact.begin());
    // The difference of two running totals, not a rounded average, so the rows of single lines add
    // up to what FirstRowOf reports.
    return std::uint32_t(rest.RowsOfFirst(k + 1) - rest.RowsOfFirst(k));
}

RowNumber RowMap::FirstRowOf(LineNumber line) const
{
    if (line >= m_lineCount)
        return TotalRows();
    const BlockLine at = blockOf(line);
    const Block& block = m_blocks[at.block];
    const auto exact = exactAt(block, at.index);
    qint64 rows = m_rowsBefore[at.block];
    for (auto before = block.exact.begin(); before != exact; ++before)
        rows += before->rows;
    return rows + restOf(block).RowsOfFirst(at.index - (exact - block.exact.begin()));
}

LineRow RowMap::LineAtRow(RowNumber row) const
{
    refreshSums();
    row = std::clamp<RowNumber>(row, 0, std::max<RowNumber>(TotalRows() - 1, 0));
    const auto after = std::upper_bound(m_rowsBefore.begin(), m_rowsBefore.end(), row);
    std::size_t index = std::size_t(std::max<qsizetype>(after - m_rowsBefore.begin() - 1, 0));
    // Blocks of no rows are passed over.
    while (index + 1 < m_blocks.size() && row - m_rowsBefore[index] >= rowsOf(m_blocks[index]))
        ++index;
    const Block& block = m_blocks[index];
    const Rest rest = restOf(block);
    qint64 left = row - m_rowsBefore[index];
    // Between laid-out lines lie runs of estimated ones.
    qint64 line = 0;
    qint64 restBefore = 0;
    auto inRun = [&](qint64 runLines) -> bool {
        const qint64 runRows = rest.RowsOfFirst(restBefore + runLines) - rest.RowsOfFirst(restBefore);
        if (left >= runRows) {
            left -= runRows;
            line += runLines;
            restBefore += runLines;
            return false;
        }
        // The estimated line k holds estimated rows [RowsOfFirst(k), RowsOfFirst(k + 1)).
        const qint64 target = rest.RowsOfFirst(restBefore) + left;
        // Finds the last line starting at or before target when line k starts at k * rows / lines,
        // rounded down. Four lines in 10 rows start at 0, 2, 5 and 7; for target 4 this gives (5 *
        // 4 - 1) / 10 = 1, the line starting at row 2.
        qint64 k = ((target + 1) * rest.lines - 1) / rest.rows;
        k = std::clamp<qint64>(k, restBefore, restBefore + runLines - 1);
        line += k - restBefore;
        left = target - rest.RowsOfFirst(k);
        return true;
    };
    // Each measured line is preceded by a run of estimated ones, possibly empty; an empty run
    // takes no rows and falls through to the measured line.
    for (const Exact& exact : block.exact) {
        if (inRun(exact.index - line))
            return {m_linesBefore[index] + line, left};
        if (left < exact.rows)
            return {m_linesBefore[index] + line, left};
        left -= exact.rows;
        ++line;
    }
    if (line < block.lines && inRun(block.lines - line))
        return {m_linesBefore[index] + line, left};
    return {m_lineCount - 1, 0};
}

void RowMap::SetRows(LineNumber line, std::uint32_t rows)
{
    if (line < 0 || line >= m_lineCount)
        return;
    const BlockLine at = blockOf(line);
    Block& block = m_blocks[at.block];
    const auto found = exactAt(block, at.index);
    if (found != block.exact.end() && found->index == at.index) {
        // An unchanged count returns early and spares rebuilding the sums.
        if (found->rows == rows)
            return;
        block.exact[std::size_t(found - block.exact.begin())].rows = rows;
    } else {
        const qint64 units = m_buffer.LineStart(line + 1) - m_buffer.LineStart(line);
        block.exact.insert(block.exact.begin() + (found - block.exact.begin()), Exact {at.index, rows, units});
    }
    // Only rows changed: the lines before each block stay.
    m_sumsValid = false;
}

void RowMap::LinesReplaced(LineNumber line, qint64 removed, qint64 inserted)
{
    line = std::clamp<LineNumber>(line, 0, m_lineCount);
    removed = std::clamp<qint64>(removed, 0, m_lineCount - line);
    // Text added after the last line has no block of its own and joins the end of the last one.
    const BlockLine at = line < m_lineCount ? blockOf(line) : BlockLine {m_blocks.size() - 1, m_blocks.back().lines};
    // The removed lines may span blocks; they go block by block from the first.
    qint64 left = removed;
    for (std::size_t current = at.block; left > 0 && current < m_blocks.size(); ++current) {
        Block& block = m_blocks[current];
        const qint64 from = current == at.block ? at.index : 0;
        const qint64 count = std::min(left, block.lines - from);
        std::vector<Exact> kept;
        for (const Exact& exact : block.exact) {
            if (exact.index < from)
                kept.push_back(exact);
            else if (exact.index >= from + count)
                kept.push_back({exact.index - count, exact.rows, exact.units});
        }
        block.exact = std::move(kept);
        block.lines -= count;
        left -= count;
    }
    Block& target = m_blocks[at.block];
    for (Exact& exact : target.exact) {
        if (exact.index >= at.index)
            exact.index += inserted;
    }
    target.lines += inserted;
    m_lineCount += inserted - removed;
    // Blocks emptied by the removal go, but one always stays.
    m_blocks.erase(std::remove_if(m_blocks.begin() + qsizetype(at.block) + 1, m_blocks.end(),
                                  [](const Block& block) { return block.lines == 0; }),
                   m_blocks.end());
    m_sumsValid = false;
    // The blocks whose lines changed measure their units anew.
    refreshSums();
    // A removal leaves at most two blocks cut into, the first and the one where it ended; the
    // emptied ones between are gone, so these two are now neighbours.
    for (std::size_t current = at.block; current < m_blocks.size() && current <= at.block + 1; ++current) {
        const LineNumber first = m_linesBefore[current];
        m_blocks[current].units = m_buffer.LineStart(first + m_blocks[current].lines) - m_buffer.LineStart(first);
    }
    splitLarge(at.block);
    // The sums made above served only for the lines before each block; units have changed since,
    // and a split may have added blocks.
    m_sumsValid = false;
}

void RowMap::splitLarge(std::size_t index)
{
    Block& block = m_blocks[index];
    if (block.lines <= 2 * BlockLines)
        return;
    refreshSums();
    std::vector<Block> pieces = cutIntoBlocks(m_linesBefore[index], block.lines);
    for (const Exact& exact : block.exact) {
        Block& piece = pieces[std::size_t(exact.index / BlockLines)];
        piece.exact.push_back({exact.index % BlockLines, exact.rows, exact.units});
    }
    // This ends the life of the reference `block`, so the pieces have to be complete by now.
    m_blocks.erase(m_blocks.begin() + qsizetype(index));
    m_blocks.insert(m_blocks.begin() + qsizetype(index), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
}
