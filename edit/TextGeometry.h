#pragma once

#include "edit/TextLayouts.h"
#include "text/TextBuffer.h"

#include <QRectF>
#include <QTextLayout>
#include <optional>

// Where an offset is on screen, and what is at a place, asked of the
// layouts: the one lookup from an offset to its line, segment, row and index
// in the row's layout (SpotOf), its inverse (OffsetOf), the caret's moves
// built on the two, and where painting shows an offset. The layouts keep
// what laying out found; this keeps nothing.
class TextGeometry {
public:
    using LayoutIndex = TextLayouts::LayoutIndex;
    using ViewRow = TextLayouts::ViewRow;

    // Where an offset is on screen: its row, and its place in the row's layout.
    struct Spot {
        ViewRow row;
        Offset lineStart = 0;
        QTextLayout* layout = nullptr;
        QTextLine textLine;
        LayoutIndex index = 0;
    };

    TextGeometry(const TextBuffer& buffer, TextLayouts& layouts);

    // Where an offset is; at the pre-edit's offset, the caret may be asked
    // for, which stands inside the pre-edit text.
    Spot SpotOf(Offset offset, bool preeditCaret = false);
    // The offset at an index of a row's layout, between characters.
    Offset OffsetOf(const ViewRow& row, LayoutIndex index);
    // The offset at an x across a row, as a caret position or as the
    // character under it.
    Offset OffsetAtX(const ViewRow& row, qreal x, QTextLine::CursorPosition mode);
    // Where a segment's layout shows an offset of the text, when the
    // segment shows it: where painting puts a caret there.
    std::optional<LayoutIndex> IndexShown(LineNumber line, std::size_t segment, Offset offset);
    // The part of a range of the text a segment's layout holds, in the
    // layout's indexes, when it holds any: what painting highlights of a
    // selection there.
    struct Shown {
        LayoutIndex start = 0;
        LayoutIndex length = 0;
    };
    std::optional<Shown> RangeShown(LineNumber line, std::size_t segment, TextRange range);
    // Whether a range takes in the line break that ends a line; the last
    // line has none.
    bool HoldsLineBreak(LineNumber line, TextRange range);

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

private:
    Spot spotIn(LineNumber line, std::size_t segment, Offset lineStart, Offset offsetInLine);

    const TextBuffer& m_buffer;
    TextLayouts& m_layouts;
};
