#include "text/TextUnits.h"

#include <algorithm>

namespace {

// The part of a line around an offset that a finder sees.
struct Window {
    qint64 lineStart;
    qint64 lineEnd;
    // Where the next line starts: the line break lies in [lineEnd, next).
    qint64 next;
    qint64 start;
    QString text;
};

Window windowAround(const TextBuffer& buffer, qint64 offset)
{
    Window window;
    const qint64 line = buffer.LineOf(offset);
    window.lineStart = buffer.LineStart(line);
    window.lineEnd = buffer.LineEnd(line);
    window.next = buffer.LineStart(line + 1);
    window.start = std::max(window.lineStart, offset - UnitWindow);
    const qint64 end = std::min(window.lineEnd, offset + UnitWindow);
    window.text = buffer.Text(window.start, std::max<qint64>(end - window.start, 0));
    return window;
}

// How far before a nominal cut a space is looked for.
constexpr qint64 SpaceWindow = 128;
// A boundary this close to where a window starts may be one only because
// the window starts there.
constexpr qint64 UntrustedUnits = 32;

bool isRegionalIndicatorAt(const TextBuffer& buffer, qint64 offset)
{
    // U+1F1E6 to U+1F1FF, as a surrogate pair.
    const char16_t low = buffer.At(offset + 1);
    return buffer.At(offset) == 0xD83C && low >= 0xDDE6 && low <= 0xDDFF;
}

bool startsUnit(const QTextBoundaryFinder& finder)
{
    return finder.isAtBoundary()
        && (finder.type() != QTextBoundaryFinder::Word || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem));
}

} // namespace

TextRange UnitAt(const TextBuffer& buffer, QTextBoundaryFinder::BoundaryType type, Offset offset)
{
    offset = std::clamp<qint64>(offset, 0, buffer.Length());
    const qint64 line = buffer.LineOf(offset);
    const qint64 lineStart = buffer.LineStart(line);
    const qint64 lineEnd = buffer.LineEnd(line);
    if (offset >= lineEnd) {
        const qint64 next = buffer.LineStart(line + 1);
        if (type == QTextBoundaryFinder::Grapheme || lineEnd == lineStart)
            return {lineEnd, next};
        // The line break goes with the unit before it.
        offset = lineEnd - 1;
    }
    const Window window = windowAround(buffer, offset);
    const qsizetype at = qsizetype(offset - window.start);
    QTextBoundaryFinder finder(type, window.text);

    finder.setPosition(at);
    qsizetype start = at;
    if (!startsUnit(finder)) {
        do
            start = finder.toPreviousBoundary();
        while (start > 0 && !startsUnit(finder));
        start = std::max<qsizetype>(start, 0);
    }
    finder.setPosition(at);
    qsizetype end = -1;
    do
        end = finder.toNextBoundary();
    while (end >= 0 && end < window.text.size() && !startsUnit(finder));
    if (end < 0 || end >= window.text.size()) {
        end = window.text.size();
        // A word or sentence that runs to the line's end takes the line
        // break; a character never does, the break is one of its own.
        if (type != QTextBoundaryFinder::Grapheme && window.start + end == window.lineEnd)
            return {window.start + start, window.next};
    }
    return {window.start + start, window.start + end};
}

TextRange WordAt(const TextBuffer& buffer, Offset offset)
{
    offset = std::clamp<qint64>(offset, 0, buffer.Length());
    const Window window = windowAround(buffer, offset);
    if (window.text.isEmpty())
        return {offset, offset};
    const qsizetype at = std::min<qsizetype>(qsizetype(offset - window.start), window.text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window.text);
    finder.setPosition(at);
    // A click just after a word's last character takes that word.
    qsizetype start = at;
    if (at == window.text.size() || !finder.isAtBoundary()
        || !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
        start = std::max<qsizetype>(finder.toPreviousBoundary(), 0);
    finder.setPosition(start);
    const qsizetype end = finder.toNextBoundary();
    return {window.start + start, window.start + (end < 0 ? window.text.size() : end)};
}

Offset ClusterCut(const TextBuffer& buffer, Offset from, Offset nominal, Offset end)
{
    // The finder sees a window before the cut and the code point after it.
    const qint64 to = std::min(end, nominal + 2);
    for (qint64 reach = SpaceWindow;; reach *= 2) {
        qint64 start = std::max(from, nominal - reach);
        if (start > from && QChar::isLowSurrogate(buffer.At(start)))
            --start;
        // Flags pair up their regional indicators from the start of a run:
        // the window starts before the run, or where a cut already is.
        while (start > from + 1 && isRegionalIndicatorAt(buffer, start - 2))
            start -= 2;
        const QString text = buffer.Text(start, to - start);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        const qsizetype first = start == from ? 1 : UntrustedUnits;
        const qsizetype spaceFrom = std::max<qsizetype>(first, qsizetype(nominal - start) - SpaceWindow);
        qsizetype last = -1;
        finder.setPosition(qsizetype(nominal - start));
        for (qsizetype at = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary(); at >= first;
             at = finder.toPreviousBoundary()) {
            if (last < 0)
                last = at;
            if (at < spaceFrom)
                break;
            if (text[at - 1] == u' ')
                return start + at;
        }
        if (last >= 0)
            return start + last;
        if (start == from)
            break;
    }
    // A cluster longer than everything before the nominal cut: after it.
    const qint64 ahead = std::min(end, nominal + SpaceWindow * 32);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, buffer.Text(from, ahead - from));
    finder.setPosition(qsizetype(nominal - from));
    const qsizetype next = finder.toNextBoundary();
    return next > 0 && from + next < ahead ? from + next : ahead;
}
