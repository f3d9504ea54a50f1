#pragma once

#include "text/TextBuffer.h"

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
    void Replace(LineNumber line, qint64 removed, const std::vector<std::uint32_t>& rows);
    void SetRows(LineNumber line, std::uint32_t rows);

    qint64 LineCount() const { return m_lineCount; }
    qint64 TotalRows() const;
    std::uint32_t Rows(LineNumber line) const;
    // The row a line starts at.
    qint64 RowOf(LineNumber line) const;
    // A row as a line and the row's place within the line.
    struct LineRow {
        LineNumber line;
        qint64 rowInLine;
        friend bool operator==(const LineRow&, const LineRow&) = default;
    };
    LineRow LineAtRow(qint64 row) const;

private:
    struct Block {
        std::vector<std::uint32_t> rows;
        qint64 total = 0;
    };

    static std::vector<Block> cutIntoBlocks(const std::vector<std::uint32_t>& rows);
    // A line as a block and its place in the block.
    struct BlockLine {
        std::size_t block;
        qint64 index;
    };
    BlockLine blockOf(LineNumber line) const;
    void refreshSums() const;
    void splitLarge(std::size_t block);

    std::vector<Block> m_blocks;
    qint64 m_lineCount = 0;
    // Lines and rows before each block; rebuilt when a block changes.
    mutable std::vector<qint64> m_linesBefore;
    mutable std::vector<qint64> m_rowsBefore;
    mutable bool m_sumsValid = false;
};
