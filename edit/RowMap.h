#pragma once

#include <QtGlobal>
#include <cstdint>
#include <utility>
#include <vector>

// How many rows each line takes on screen, so that a scroll position can be
// turned into a line and back without laying out the lines before it. Lines
// are kept in blocks with their sums: a lookup walks the block sums, then
// one block.
class RowMap {
public:
    RowMap();

    // Starts over with these counts, one a line.
    void Reset(const std::vector<std::uint32_t>& rows);
    // Lines [line, line + removed) give way to lines with these counts.
    void Replace(qint64 line, qint64 removed, const std::vector<std::uint32_t>& rows);
    void SetRows(qint64 line, std::uint32_t rows);

    qint64 LineCount() const { return m_lineCount; }
    qint64 TotalRows() const;
    std::uint32_t Rows(qint64 line) const;
    // The row a line starts at.
    qint64 RowOf(qint64 line) const;
    // The line holding a row, and the row's place within the line.
    std::pair<qint64, qint64> LineAtRow(qint64 row) const;

private:
    struct Block {
        std::vector<std::uint32_t> rows;
        qint64 total = 0;
    };

    static std::vector<Block> cutIntoBlocks(const std::vector<std::uint32_t>& rows);
    std::pair<std::size_t, qint64> blockOf(qint64 line) const;
    void refreshSums() const;
    void splitLarge(std::size_t block);

    std::vector<Block> m_blocks;
    qint64 m_lineCount = 0;
    // Lines and rows before each block; rebuilt when a block changes.
    mutable std::vector<qint64> m_linesBefore;
    mutable std::vector<qint64> m_rowsBefore;
    mutable bool m_sumsValid = false;
};
