#pragma once

#include "text/TextBuffer.h"

#include <QtGlobal>
#include <cstdint>
#include <vector>

// How many rows the lines take on screen, so that a scroll position can be
// turned into a line and back without laying out the lines before it. Lines
// are kept in blocks of about a thousand; a block knows how many lines and
// code units it holds and the exact rows of those of its lines that are laid
// out, and estimates the rows of the others from its length. Nothing is kept
// for every line, so a new font, width or wrap costs the blocks, not the
// lines.
class RowMap {
public:
    // How many rows text not laid out takes: unwrapped, a row a line;
    // wrapped, as many as its code units fill rows of unitsPerRow units, and
    // never fewer than a row a line.
    struct Estimate {
        bool wrap = false;
        qreal unitsPerRow = 1;

        // The rows of a run of units within a line: as many as they fill,
        // one at least, 2^30 at most.
        int Rows(qint64 units) const;
        // The rows of `lines` whole lines of `units` units, their line
        // breaks included: on average half a row more a line than their
        // units fill, less a unit a line for its line break.
        RowNumber RowsOfLines(qint64 lines, qint64 units) const;
    };

    explicit RowMap(const TextBuffer& buffer);

    // The text was replaced whole.
    void Reset();
    // New estimates; every line counts as not laid out.
    void SetEstimate(Estimate estimate);
    // Lines [line, line + removed) of the old text are now [line, line + inserted).
    void LinesReplaced(LineNumber line, qint64 removed, qint64 inserted);
    // A line was laid out in this many rows.
    void SetRows(LineNumber line, std::uint32_t rows);

    qint64 LineCount() const { return m_lineCount; }
    // How many rows all lines take.
    RowNumber TotalRows() const;
    std::uint32_t Rows(LineNumber line) const;
    // The row a line starts at, from the top of the text.
    RowNumber FirstRowOf(LineNumber line) const;
    // The line holding a row, and the row's place within the line.
    LineRow LineAtRow(RowNumber row) const;

private:
    // A laid-out line of a block: its place in the block, rows and units.
    struct Exact {
        qint64 index;
        std::uint32_t rows;
        qint64 units;
    };
    struct Block {
        qint64 lines = 0;
        // From the block's first line's start to the next block's.
        qint64 units = 0;
        // By index.
        std::vector<Exact> exact;
    };
    // The lines of a block that are not laid out, and their estimated rows.
    struct Rest {
        qint64 lines;
        RowNumber rows;
        // Rows of the first k of them.
        RowNumber RowsOfFirst(qint64 k) const { return lines == 0 ? 0 : k * rows / lines; }
    };
    // A line as a block and its place in the block.
    struct BlockLine {
        std::size_t block;
        qint64 index;
    };

    Rest restOf(const Block& block) const;
    RowNumber rowsOf(const Block& block) const;
    std::vector<Exact>::const_iterator exactAt(const Block& block, qint64 index) const;
    BlockLine blockOf(LineNumber line) const;
    // Blocks of at most BlockLines lines for lines [first, first + count).
    std::vector<Block> cutIntoBlocks(LineNumber first, qint64 count) const;
    void splitLarge(std::size_t block);
    void refreshSums() const;

    const TextBuffer& m_buffer;
    Estimate m_estimate;
    std::vector<Block> m_blocks;
    qint64 m_lineCount = 1;
    // Lines and rows before each block; rebuilt when a block changes.
    mutable std::vector<qint64> m_linesBefore;
    mutable std::vector<RowNumber> m_rowsBefore;
    mutable bool m_sumsValid = false;
};
