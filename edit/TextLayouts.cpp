#include "edit/TextLayouts.h"

#include "text/TextUnits.h"

#include <QFontMetricsF>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace {

// A line that does not wrap is laid out in a row this wide at most.
constexpr qreal UnwrappedWidth = 16777215;
// Laid-out lines kept beyond those asked to be kept.
constexpr qint64 KeptAround = 64;
// How many segments before it a segment lays out to start where its first
// row starts in one layout of the whole line.
constexpr int ChainedSegments = 8;

} // namespace

TextLayouts::TextLayouts(const TextBuffer& buffer)
    : m_buffer(buffer), m_rows(buffer)
{
    measureFont();
}

void TextLayouts::measureFont()
{
    // The height of a row as QTextLayout gives it, leading included.
    QTextLayout probe(QStringLiteral("x"), m_font);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(UnwrappedWidth);
    probe.endLayout();
    m_rowHeight = line.height() + (line.leading() < 0 ? std::ceil(line.leading()) : 0);
    m_ascent = line.ascent();
    m_averageAdvance = std::max<qreal>(QFontMetricsF(m_font).averageCharWidth(), 1);
}

void TextLayouts::SetFont(const QFont& font)
{
    m_font = font;
    measureFont();
    relayout();
}

void TextLayouts::SetWrap(bool wrap)
{
    if (m_wrap == wrap)
        return;
    m_wrap = wrap;
    relayout();
}

void TextLayouts::SetViewportWidth(int width)
{
    if (m_viewportWidth == width)
        return;
    m_viewportWidth = width;
    if (m_wrap)
        relayout();
}

void TextLayouts::SetPreedit(Preedit preedit)
{
    const qint64 oldLine = m_preedit.offset >= 0 ? m_buffer.LineOf(m_preedit.offset) : -1;
    m_preedit = std::move(preedit);
    const qint64 newLine = m_preedit.offset >= 0 ? m_buffer.LineOf(m_preedit.offset) : -1;
    for (const qint64 line : {oldLine, newLine}) {
        if (line < 0)
            continue;
        const auto found = m_lines.find(line);
        if (found != m_lines.end())
            found->second.DropLayouts([](const LineSegments::Shown&) { return true; });
    }
}

void TextLayouts::Reset()
{
    m_lines.clear();
    m_longestLine = 0;
    // A loaded text knows its longest line.
    if (const std::optional<qint64> longest = m_buffer.LongestLineAsBuilt())
        m_longestLine = *longest;
    else
        measureLines(0, m_buffer.LineCount());
    m_rows.Reset();
    relayout();
}

void TextLayouts::relayout()
{
    // Where lines are cut depends on their text only: long lines keep their
    // cuts, and what the font, the wrap or the width decided goes.
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        if (it->second.Count() == 1) {
            it = m_lines.erase(it);
            continue;
        }
        it->second.ForgetAll();
        ++it;
    }
    const qreal available = std::max(m_viewportWidth - 2 * Margin, 1);
    const qreal unitsPerRow = std::max<qreal>(available / m_averageAdvance, 1);
    m_estimate = {{m_wrap, unitsPerRow}, m_averageAdvance};
    m_rows.SetEstimate(m_estimate.rows);
    m_maxWidth = m_longestLine * m_averageAdvance;
}

void TextLayouts::measureLines(LineNumber first, qint64 count)
{
    Offset start = m_buffer.LineStart(first);
    m_buffer.ForEachLineFeed(start, m_buffer.LineStart(first + count - 1), [&](Offset lineFeed) {
        m_longestLine = std::max(m_longestLine, lineFeed - start);
        start = lineFeed + 1;
    });
    m_longestLine = std::max(m_longestLine, m_buffer.LineEnd(first + count - 1) - start);
}

void TextLayouts::LinesReplaced(LineNumber line, qint64 removed, qint64 inserted)
{
    std::map<LineNumber, LineSegments> kept;
    for (auto& [number, segments] : m_lines) {
        if (number < line)
            kept.emplace(number, std::move(segments));
        else if (number >= line + removed)
            kept.emplace(number + inserted - removed, std::move(segments));
    }
    m_lines = std::move(kept);
    m_rows.LinesReplaced(line, removed, inserted);
    measureLines(line, inserted);
    m_maxWidth = std::max(m_maxWidth, m_longestLine * m_averageAdvance);
}

void TextLayouts::LineEdited(LineNumber line, Offset at, qint64 removed, qint64 inserted)
{
    const auto found = m_lines.find(line);
    if (found == m_lines.end()) {
        LinesReplaced(line, 1, 1);
        return;
    }
    LineSegments& segments = found->second;
    const std::size_t index = segments.Holding(at);
    if (at + removed > segments.End(index)) {
        m_lines.erase(found);
        LinesReplaced(line, 1, 1);
        return;
    }
    // An edit at a cut may join what lies either side of it into one
    // cluster: the segments that meet there are cut anew.
    const std::size_t first = index > 0 && at == segments.Start(index) ? index - 1 : index;
    const std::size_t last = !segments.IsLast(index) && at + removed == segments.End(index) ? index + 1 : index;
    segments.Resize(index, inserted - removed);
    // So is a segment that outgrew its size, or a line that grew long or
    // shrank short; their rows stay estimates until they are laid out.
    const qint64 length = segments.Length();
    const bool segmented = segments.Count() > 1 || length > SegmentUnits;
    const qint64 edited = segments.LengthOf(index);
    if (segmented && (first != last || edited > 2 * SegmentUnits || length <= SegmentUnits || edited == 0)) {
        if (length <= SegmentUnits || segments.Count() == 1)
            segments = LineSegments(length);
        else
            segments.Recut(first, last);
    }
    // Wrapped, the segments after the edit ran on from text it changed.
    segments.ForgetFrom(std::min(first, segments.Count() - 1));
    // The line's units changed: its block measures them anew.
    m_rows.LinesReplaced(line, 1, 1);
    m_rows.SetRows(line, lineRows(segments));
    m_longestLine = std::max(m_longestLine, length);
}

void TextLayouts::settleCut(LineSegments& segments, Offset lineStart, std::size_t index) const
{
    if (index == 0 || index >= segments.Count() || segments.Settled(index))
        return;
    const Offset before = segments.Start(index - 1);
    const Offset nominal = segments.Start(index);
    const Offset end = segments.End(index);
    // From a settled cut before it, or else from the line's start: either is
    // between clusters, and flags pair up from there.
    const Offset from = segments.Settled(index - 1) ? before : 0;
    Offset cut = ClusterCut(m_buffer, lineStart + from, lineStart + nominal, lineStart + segments.Length()) - lineStart;
    // A cluster longer than a segment is cut where the segment was meant to end.
    if (cut <= before || cut >= end)
        cut = nominal;
    segments.Settle(index, cut);
}

std::size_t TextLayouts::SegmentHolding(LineNumber line, Offset offsetInLine)
{
    LineSegments& segments = segmentsOf(line);
    const std::size_t nominal = segments.Holding(offsetInLine);
    const Offset lineStart = m_buffer.LineStart(line);
    settleCut(segments, lineStart, nominal);
    settleCut(segments, lineStart, nominal + 1);
    return segments.Holding(offsetInLine);
}

LineSegments& TextLayouts::segmentsOf(LineNumber line)
{
    const auto found = m_lines.find(line);
    if (found != m_lines.end())
        return found->second;
    const Offset start = m_buffer.LineStart(line);
    return m_lines.emplace(line, LineSegments(m_buffer.LineEnd(line) - start)).first->second;
}

const LineSegments& TextLayouts::SegmentsOf(LineNumber line)
{
    return segmentsOf(line);
}

int TextLayouts::SegmentRows(LineNumber line, std::size_t segment)
{
    return segmentsOf(line).Rows(segment, m_estimate);
}

qreal TextLayouts::SegmentWidth(LineNumber line, std::size_t segment)
{
    return segmentsOf(line).Width(segment, m_estimate);
}

std::uint32_t TextLayouts::lineRows(const LineSegments& segments) const
{
    if (!m_wrap)
        return 1;
    return std::uint32_t(std::min<qint64>(segments.TotalRows(m_estimate), 1 << 30));
}

Offset TextLayouts::preeditIn(LineNumber line, const LineSegments& segments, std::size_t segment) const
{
    if (m_preedit.offset < 0)
        return -1;
    const qint64 at = m_preedit.offset - m_buffer.LineStart(line);
    const qint64 layoutStart = segments.LayoutStart(segment);
    const qint64 end = segments.End(segment);
    if (at < layoutStart || at > end || (at == end && !segments.IsLast(segment)))
        return -1;
    return at - layoutStart;
}

QTextLayout& TextLayouts::SegmentLayout(LineNumber line, std::size_t index)
{
    return segmentLayout(line, index, 0);
}

QTextLayout& TextLayouts::segmentLayout(LineNumber line, std::size_t index, int depth)
{
    LineSegments& segments = segmentsOf(line);
    if (LineSegments::Shown* shown = segments.ShownOf(index); shown && shown->layout) {
        shown->lastUsed = m_clock;
        return *shown->layout;
    }
    const Offset lineStart = m_buffer.LineStart(line);
    // A segment is laid out between settled cuts; the segments beside it
    // are not laid out yet, or their cuts would be settled already.
    settleCut(segments, lineStart, index);
    settleCut(segments, lineStart, index + 1);

    // Wrapped, the layout starts at the last row of the segment before,
    // which is laid out first if it has to be. Far into a line not yet laid
    // out, the chain stops and a segment starts at its cut.
    Offset layoutStart = segments.Start(index);
    if (m_wrap && index > 0) {
        if (segments.Tail(index - 1) < 0 && depth < ChainedSegments)
            segmentLayout(line, index - 1, depth + 1);
        if (segments.Tail(index - 1) >= 0)
            layoutStart = segments.Tail(index - 1);
    }
    LineSegments::Shown& shown = segments.Show(index);
    shown.lastUsed = m_clock;
    shown.layoutStart = layoutStart;
    const Offset end = segments.End(index);

    auto layout = std::make_unique<QTextLayout>(m_buffer.Text(lineStart + layoutStart, end - layoutStart), m_font);
    QTextOption option;
    option.setWrapMode(m_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    if (!m_wrap)
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    shown.layout = std::move(layout);
    QTextLayout& laidOut = *shown.layout;
    if (const qint64 at = preeditIn(line, segments, index); at >= 0) {
        laidOut.setPreeditArea(int(at), m_preedit.text);
        QList<QTextLayout::FormatRange> formats = m_preedit.formats;
        for (QTextLayout::FormatRange& format : formats)
            format.start += int(at);
        laidOut.setFormats(formats);
    }

    const qreal available = m_wrap ? std::max(m_viewportWidth - 2 * Margin, 1) : UnwrappedWidth;
    int rows = 0;
    qreal width = 0;
    laidOut.beginLayout();
    for (QTextLine row = laidOut.createLine(); row.isValid(); row = laidOut.createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(available);
        // Every row is as high as the font's, with one baseline for all,
        // whatever fallback fonts a row needs.
        row.setPosition(QPointF(0, rows * m_rowHeight + m_ascent - row.ascent()));
        width = std::max(width, row.naturalTextWidth());
        ++rows;
    }
    laidOut.endLayout();

    const Offset tail = offsetInLine(line, segments, index, laidOut.lineAt(std::max(rows - 1, 0)).textStart());
    // The last row runs on into the next segment, which shows it.
    shown.rows = m_wrap && !segments.IsLast(index) ? rows - 1 : std::max(rows, 1);
    shown.width = width;
    if (shown.tail != tail) {
        // The segments after ran on from where this one's last row started.
        if (m_wrap)
            segments.ForgetFrom(index + 1);
        shown.tail = tail;
    }
    m_rows.SetRows(line, lineRows(segments));
    const qreal lineWidth = m_wrap ? width : segments.TotalWidth(m_estimate);
    m_maxWidth = std::max(m_maxWidth, lineWidth);
    return laidOut;
}

int TextLayouts::shownRows(LineNumber line, std::size_t segment)
{
    SegmentLayout(line, segment);
    return segmentsOf(line).Rows(segment, m_estimate);
}

TextLayouts::ViewRow TextLayouts::ViewRowOf(LineRow row)
{
    if (!m_wrap)
        return {row.line, 0, 0};
    const LineSegments::SegmentRow at = segmentsOf(row.line).AtRow(row.rowInLine, m_estimate);
    return {row.line, at.segment, at.row};
}

LineRow TextLayouts::LineRowOf(const ViewRow& row)
{
    if (!m_wrap)
        return {row.line, 0};
    return {row.line, segmentsOf(row.line).RowsBefore(row.segment, m_estimate) + row.row};
}

RowNumber TextLayouts::RowFromTop(const ViewRow& row)
{
    return m_rows.FirstRowOf(row.line) + LineRowOf(row).rowInLine;
}

TextLayouts::ViewRow TextLayouts::StepRows(ViewRow at, RowNumber rows)
{
    const LineNumber lastLine = m_buffer.LineCount() - 1;
    if (!m_wrap)
        return {std::clamp<LineNumber>(at.line + rows, 0, lastLine), 0, 0};
    // A segment whose text all runs on into the next shows no row of its own.
    while (rows < 0) {
        if (at.row > 0) {
            const int step = int(std::min<qint64>(at.row, -rows));
            at.row -= step;
            rows += step;
            continue;
        }
        ViewRow previous = at;
        do {
            if (previous.segment > 0) {
                --previous.segment;
            } else if (previous.line > 0) {
                --previous.line;
                previous.segment = segmentsOf(previous.line).Count() - 1;
            } else {
                return at;
            }
        } while (shownRows(previous.line, previous.segment) == 0);
        at = previous;
        at.row = shownRows(at.line, at.segment) - 1;
        ++rows;
    }
    while (rows > 0) {
        const int count = shownRows(at.line, at.segment);
        if (at.row + 1 < count) {
            const int step = int(std::min<qint64>(count - 1 - at.row, rows));
            at.row += step;
            rows -= step;
            continue;
        }
        ViewRow next = at;
        do {
            if (!segmentsOf(next.line).IsLast(next.segment)) {
                ++next.segment;
            } else if (next.line < lastLine) {
                ++next.line;
                next.segment = 0;
            } else {
                return at;
            }
        } while (shownRows(next.line, next.segment) == 0);
        at = next;
        at.row = 0;
        --rows;
    }
    return at;
}

qreal TextLayouts::SegmentX(LineNumber line, std::size_t segment)
{
    return m_wrap ? 0 : segmentsOf(line).X(segment, m_estimate);
}

std::size_t TextLayouts::SegmentAtX(LineNumber line, qreal x)
{
    return segmentsOf(line).AtX(x, m_estimate);
}

TextLayouts::LayoutIndex TextLayouts::IndexInSegment(LineNumber line, std::size_t segment, Offset offsetInLine)
{
    const LineSegments& segments = segmentsOf(line);
    qint64 index = offsetInLine - segments.LayoutStart(segment);
    const qint64 preedit = preeditIn(line, segments, segment);
    if (preedit >= 0 && index > preedit)
        index += m_preedit.text.size();
    return LayoutIndex(index);
}

Offset TextLayouts::OffsetInLine(LineNumber line, std::size_t segment, LayoutIndex index)
{
    return offsetInLine(line, segmentsOf(line), segment, index);
}

Offset TextLayouts::offsetInLine(LineNumber line, const LineSegments& segments, std::size_t segment,
                                 LayoutIndex index) const
{
    qint64 offset = index;
    const qint64 preedit = preeditIn(line, segments, segment);
    if (preedit >= 0 && offset > preedit)
        offset = std::max<qint64>(preedit, offset - m_preedit.text.size());
    return segments.LayoutStart(segment) + offset;
}

void TextLayouts::Trim(LineNumber from, LineNumber to, LineNumber keep)
{
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        const qint64 line = it->first;
        const bool near = (line >= from - KeptAround && line < to + KeptAround) || line == keep;
        // A long line keeps its segments' measured rows, so that scrolling
        // through it stays steady; only their layouts go.
        if (!near && it->second.Count() == 1) {
            it = m_lines.erase(it);
            continue;
        }
        it->second.DropLayouts([&](const LineSegments::Shown& shown) { return !near || m_clock - shown.lastUsed > 2; });
        ++it;
    }
    ++m_clock;
}
