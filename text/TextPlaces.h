#pragma once

#include <QtGlobal>

// The words the text layer and the views over it count places with.

// A place in the editor text: UTF-16 code units from its start. A length of
// the text counts the same units.
using Offset = qint64;
// A line of the editor text, from 0; a line ends after each LF. A count of
// lines counts in it too.
using LineNumber = qint64;
// A row on screen, from the top of the text or of a line.
using RowNumber = qint64;

// A range of the editor text: offsets [start, end).
struct TextRange {
    Offset start = 0;
    Offset end = 0;

    qint64 Length() const { return end - start; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A row of a line: the line, and the row's place in it.
struct LineRow {
    LineNumber line = 0;
    RowNumber rowInLine = 0;
    friend bool operator==(const LineRow&, const LineRow&) = default;
};
