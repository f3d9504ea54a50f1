#pragma once

#include "text/TextBuffer.h"

#include <QTextBoundaryFinder>

// Grapheme clusters, words and sentences around an offset, found by
// QTextBoundaryFinder in a window of the offset's line, so that a line of
// any length costs the window.

// How far each way from an offset the finders look, within its line.
inline constexpr qint64 UnitWindow = 4096;

// From the start of the unit holding an offset to the start of the next one:
// a grapheme cluster, a word with what follows it up to the next word, or a
// sentence with the blanks after it. A line's last word or sentence takes
// the line break with it; as a character the line break is one of its own.
TextRange UnitAt(const TextBuffer& buffer, QTextBoundaryFinder::BoundaryType type, Offset offset);

// What a double click at an offset selects: the word there, or the one that
// ends there, or else the blanks there.
TextRange WordAt(const TextBuffer& buffer, Offset offset);

// Where to cut the text [from, end) near `nominal` (from < nominal < end),
// so that it can be laid out in parts: after a space close before it if
// there is one, else at the last grapheme-cluster boundary before it; never
// inside a cluster. `from` must be a cluster boundary.
Offset ClusterCut(const TextBuffer& buffer, Offset from, Offset nominal, Offset end);
