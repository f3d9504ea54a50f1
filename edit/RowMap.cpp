#include "edit/RowMap.h"

#include <algorithm>
#include <numeric>

namespace {

// Lines a block holds when filled; it splits at twice that.
constexpr std::size_t BlockLines = 1024;

} // namespace

RowMap::RowMap()
{
    Reset({1});
}

std::vector<RowMap::Block> RowMap::cutIntoBlocks(const std::vector<std::uint32_t>& rows)
{
    std::vector<Block> blocks;
    for (std::size_t at = 0; at < rows.size(); at += BlockLines) {
        Block block;
        block.rows.assign(rows.begin() + qsizetype(at), rows.begin() + qsizetype(std::min(rows.size(), at + BlockLines)));
        block.total = std::accumulate(block.rows.begin(), block.rows.end(), qint64(0));
        blocks.push_back(std::move(block));
    }
    return blocks;
}

void RowMap::Reset(const std::vector<std::uint32_t>& rows)
{
    m_blocks = cutIntoBlocks(rows);
    if (m_blocks.empty())
        m_blocks.emplace_back();
    m_lineCount = qint64(rows.size());
    m_sumsValid = false;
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
        lines += qint64(m_blocks[i].rows.size());
        rows += m_blocks[i].total;
    }
    m_sumsValid = true;
}

RowMap::BlockLine RowMap::blockOf(LineNumber line) const
{
    refreshSums();
    const auto after = std::upper_bound(m_linesBefore.begin(), m_linesBefore.end(), line);
    std::size_t block = std::size_t(std::max<qsizetype>(after - m_linesBefore.begin() - 1, 0));
    // Empty blocks are skipped, so the line lands in the block that holds it.
    while (block + 1 < m_blocks.size() && line - m_linesBefore[block] >= qint64(m_blocks[block].rows.size()))
        ++block;
    return {block, line - m_linesBefore[block]};
}

qint64 RowMap::TotalRows() const
{
    refreshSums();
    return m_rowsBefore.back() + m_blocks.back().total;
}

std::uint32_t RowMap::Rows(LineNumber line) const
{
    const auto [block, index] = blockOf(line);
    const std::vector<std::uint32_t>& rows = m_blocks[block].rows;
    return index >= 0 && index < qint64(rows.size()) ? rows[std::size_t(index)] : 0;
}

void RowMap::SetRows(LineNumber line, std::uint32_t rows)
{
    const auto [block, index] = blockOf(line);
    Block& b = m_blocks[block];
    if (index < 0 || index >= qint64(b.rows.size()) || b.rows[std::size_t(index)] == rows)
        return;
    b.total += qint64(rows) - qint64(b.rows[std::size_t(index)]);
    b.rows[std::size_t(index)] = rows;
    m_sumsValid = false;
}

qint64 RowMap::RowOf(LineNumber line) const
{
    const auto [block, index] = blockOf(line);
    const std::vector<std::uint32_t>& rows = m_blocks[block].rows;
    const qint64 inBlock = std::min<qint64>(index, qint64(rows.size()));
    return m_rowsBefore[block] + std::accumulate(rows.begin(), rows.begin() + qsizetype(inBlock), qint64(0));
}

RowMap::LineRow RowMap::LineAtRow(qint64 row) const
{
    refreshSums();
    row = std::clamp<qint64>(row, 0, std::max<qint64>(TotalRows() - 1, 0));
    const auto after = std::upper_bound(m_rowsBefore.begin(), m_rowsBefore.end(), row);
    std::size_t block = std::size_t(std::max<qsizetype>(after - m_rowsBefore.begin() - 1, 0));
    while (block + 1 < m_blocks.size() && row - m_rowsBefore[block] >= m_blocks[block].total)
        ++block;
    qint64 left = row - m_rowsBefore[block];
    const std::vector<std::uint32_t>& rows = m_blocks[block].rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (left < qint64(rows[i]))
            return {m_linesBefore[block] + qint64(i), left};
        left -= rows[i];
    }
    return {std::max<qint64>(m_lineCount - 1, 0), 0};
}

void RowMap::Replace(LineNumber line, qint64 removed, const std::vector<std::uint32_t>& rows)
{
    line = std::clamp<qint64>(line, 0, m_lineCount);
    removed = std::clamp<qint64>(removed, 0, m_lineCount - line);
    // Removal may span blocks; taken block by block from the first.
    qint64 left = removed;
    auto [block, index] = blockOf(line);
    std::size_t current = block;
    while (left > 0 && current < m_blocks.size()) {
        Block& b = m_blocks[current];
        const qint64 from = current == block ? index : 0;
        const qint64 count = std::min<qint64>(left, qint64(b.rows.size()) - from);
        const auto first = b.rows.begin() + qsizetype(from);
        b.total -= std::accumulate(first, first + qsizetype(count), qint64(0));
        b.rows.erase(first, first + qsizetype(count));
        left -= count;
        ++current;
    }
    Block& target = m_blocks[block];
    target.rows.insert(target.rows.begin() + qsizetype(std::min<qint64>(index, qint64(target.rows.size()))),
                       rows.begin(), rows.end());
    target.total += std::accumulate(rows.begin(), rows.end(), qint64(0));
    m_lineCount += qint64(rows.size()) - removed;
    // Blocks emptied by the removal go, but one always stays.
    m_blocks.erase(std::remove_if(m_blocks.begin() + qsizetype(block) + 1, m_blocks.end(),
                                  [](const Block& b) { return b.rows.empty(); }),
                   m_blocks.end());
    splitLarge(block);
    m_sumsValid = false;
}

void RowMap::splitLarge(std::size_t block)
{
    if (m_blocks[block].rows.size() <= 2 * BlockLines)
        return;
    std::vector<Block> pieces = cutIntoBlocks(m_blocks[block].rows);
    m_blocks.erase(m_blocks.begin() + qsizetype(block));
    m_blocks.insert(m_blocks.begin() + qsizetype(block), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
}
