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
        if (found == m_lines.end())
            continue;
        for (Segment& segment : found->second.segments)
            segment.layout.reset();
    }
}

int TextLayouts::estimatedRows(qint64 length) const
{
    if (!m_wrap || length == 0)
        return 1;
    const qreal available = std::max(m_viewportWidth - 2 * Margin, 1);
    return int(std::clamp<qreal>(std::ceil(length * m_averageAdvance / available), 1, 1 << 30));
}

void TextLayouts::Reset()
{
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
    m_lines.clear();
    const qreal available = std::max(m_viewportWidth - 2 * Margin, 1);
    m_rows.SetEstimate({m_wrap, std::max<qreal>(available / m_averageAdvance, 1)});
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
    std::map<LineNumber, LineLayout> kept;
    for (auto& [number, laidOut] : m_lines) {
        if (number < line)
            kept.emplace(number, std::move(laidOut));
        else if (number >= line + removed)
            kept.emplace(number + inserted - removed, std::move(laidOut));
    }
    m_lines = std::move(kept);
    m_rows.LinesReplaced(line, removed, inserted);
    measureLines(line, inserted);
    m_maxWidth = std::max(m_maxWidth, m_longestLine * m_averageAdvance);
}

void TextLayouts::LineEdited(LineNumber line, qint64 at, qint64 removed, qint64 inserted)
{
    const auto found = m_lines.find(line);
    if (found == m_lines.end()) {
        LinesReplaced(line, 1, 1);
        return;
    }
    LineLayout& laidOut = found->second;
    std::vector<Segment>& segments = laidOut.segments;
    const std::size_t index = segmentOf(laidOut, at);
    Segment& edited = segments[index];
    if (at + removed > edited.start + edited.length) {
        m_lines.erase(found);
        LinesReplaced(line, 1, 1);
        return;
    }
    // An edit at a cut may join what lies either side of it into one
    // cluster: the segments that meet there are cut anew.
    const std::size_t first = index > 0 && at == edited.start ? index - 1 : index;
    const std::size_t last = index + 1 < segments.size() && at + removed == edited.start + edited.length ? index + 1 : index;
    const qint64 delta = inserted - removed;
    edited.length += delta;
    laidOut.length += delta;
    for (std::size_t after = index + 1; after < segments.size(); ++after)
        segments[after].start += delta;
    // So is a segment that outgrew its size, or a line that grew long or
    // shrank short; their rows stay estimates until they are laid out.
    const bool segmented = segments.size() > 1 || laidOut.length > SegmentUnits;
    if (segmented
        && (first != last || edited.length > 2 * SegmentUnits || laidOut.length <= SegmentUnits || edited.length == 0)) {
        const qint64 lineStart = m_buffer.LineStart(line);
        if (laidOut.length <= SegmentUnits || segments.size() == 1) {
            segments = cutIntoSegments(lineStart, 0, laidOut.length);
        } else {
            const qint64 from = segments[first].start;
            std::vector<Segment> pieces = cutIntoSegments(lineStart, from, segments[last].start + segments[last].length - from);
            segments.erase(segments.begin() + qsizetype(first), segments.begin() + qsizetype(last) + 1);
            if (!(pieces.size() == 1 && pieces.front().length == 0))
                segments.insert(segments.begin() + qsizetype(first), std::make_move_iterator(pieces.begin()),
                                std::make_move_iterator(pieces.end()));
        }
    }
    // Wrapped, the segments after the edit ran on from text it changed.
    forgetFrom(laidOut, std::min(first, laidOut.segments.size() - 1));
    // The line's units changed: its block measures them anew.
    m_rows.LinesReplaced(line, 1, 1);
    m_rows.SetRows(line, lineRows(laidOut));
    m_longestLine = std::max(m_longestLine, laidOut.length);
}

std::vector<TextLayouts::Segment> TextLayouts::cutIntoSegments(Offset lineStart, qint64 from, qint64 length) const
{
    std::vector<Segment> segments;
    qint64 at = from;
    const qint64 end = from + length;
    while (end - at > SegmentUnits) {
        const qint64 cut = ClusterCut(m_buffer, lineStart + at, lineStart + at + SegmentUnits, lineStart + end) - lineStart;
        segments.push_back(estimatedSegment(at, cut - at));
        at = cut;
    }
    segments.push_back(estimatedSegment(at, end - at));
    return segments;
}

TextLayouts::Segment TextLayouts::estimatedSegment(qint64 start, qint64 length) const
{
    Segment segment;
    segment.start = start;
    segment.length = length;
    segment.layoutStart = start;
    segment.rows = estimatedRows(length);
    segment.width = length * m_averageAdvance;
    return segment;
}

TextLayouts::LineLayout& TextLayouts::LayoutOfLine(LineNumber line)
{
    const auto found = m_lines.find(line);
    if (found != m_lines.end())
        return found->second;
    const qint64 start = m_buffer.LineStart(line);
    LineLayout laidOut;
    laidOut.length = m_buffer.LineEnd(line) - start;
    laidOut.segments = cutIntoSegments(start, 0, laidOut.length);
    return m_lines.emplace(line, std::move(laidOut)).first->second;
}

std::uint32_t TextLayouts::lineRows(const LineLayout& line) const
{
    if (!m_wrap)
        return 1;
    qint64 rows = 0;
    for (const Segment& segment : line.segments)
        rows += segment.rows;
    return std::uint32_t(std::min<qint64>(rows, 1 << 30));
}

qint64 TextLayouts::preeditIn(LineNumber line, const Segment& segment) const
{
    if (m_preedit.offset < 0)
        return -1;
    const qint64 lineStart = m_buffer.LineStart(line);
    const qint64 at = m_preedit.offset - lineStart;
    const qint64 end = segment.start + segment.length;
    const bool lastSegment = end == m_buffer.LineEnd(line) - lineStart;
    if (at < segment.layoutStart || at > end || (at == end && !lastSegment))
        return -1;
    return at - segment.layoutStart;
}

QTextLayout& TextLayouts::SegmentLayout(LineNumber line, std::size_t index)
{
    return segmentLayout(line, index, 0);
}

QTextLayout& TextLayouts::segmentLayout(LineNumber line, std::size_t index, int depth)
{
    LineLayout& laidOut = LayoutOfLine(line);
    Segment& segment = laidOut.segments[index];
    segment.lastUsed = m_clock;
    if (segment.layout)
        return *segment.layout;

    // Wrapped, the layout starts at the last row of the segment before,
    // which is laid out first if it has to be. Far into a line not yet laid
    // out, the chain stops and a segment starts at its cut.
    segment.layoutStart = segment.start;
    if (m_wrap && index > 0) {
        const Segment& previous = laidOut.segments[index - 1];
        if (previous.tail < 0 && depth < ChainedSegments)
            segmentLayout(line, index - 1, depth + 1);
        if (previous.tail >= 0)
            segment.layoutStart = previous.tail;
    }

    const Offset lineStart = m_buffer.LineStart(line);
    auto layout = std::make_unique<QTextLayout>(
        m_buffer.Text(lineStart + segment.layoutStart, segment.start + segment.length - segment.layoutStart), m_font);
    QTextOption option;
    option.setWrapMode(m_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    if (!m_wrap)
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    if (const qint64 at = preeditIn(line, segment); at >= 0) {
        layout->setPreeditArea(int(at), m_preedit.text);
        QList<QTextLayout::FormatRange> formats = m_preedit.formats;
        for (QTextLayout::FormatRange& format : formats)
            format.start += int(at);
        layout->setFormats(formats);
    }

    const qreal available = m_wrap ? std::max(m_viewportWidth - 2 * Margin, 1) : UnwrappedWidth;
    int rows = 0;
    qreal width = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(available);
        // Every row is as high as the font's, with one baseline for all,
        // whatever fallback fonts a row needs.
        row.setPosition(QPointF(0, rows * m_rowHeight + m_ascent - row.ascent()));
        width = std::max(width, row.naturalTextWidth());
        ++rows;
    }
    layout->endLayout();

    const bool last = index + 1 == laidOut.segments.size();
    const qint64 tail = offsetInLine(line, segment, layout->lineAt(std::max(rows - 1, 0)).textStart());
    // The last row runs on into the next segment, which shows it.
    segment.rows = m_wrap && !last ? rows - 1 : std::max(rows, 1);
    segment.width = width;
    segment.layout = std::move(layout);
    if (segment.tail != tail) {
        // The segments after ran on from where this one's last row started.
        if (m_wrap)
            forgetFrom(laidOut, index + 1);
        segment.tail = tail;
    }
    m_rows.SetRows(line, lineRows(laidOut));
    qreal lineWidth = 0;
    for (const Segment& each : laidOut.segments)
        lineWidth = m_wrap ? std::max(lineWidth, each.width) : lineWidth + each.width;
    m_maxWidth = std::max(m_maxWidth, lineWidth);
    return *segment.layout;
}

void TextLayouts::forgetFrom(LineLayout& line, std::size_t first)
{
    for (std::size_t index = first; index < line.segments.size(); ++index) {
        line.segments[index].layout.reset();
        line.segments[index].tail = -1;
    }
}

int TextLayouts::shownRows(LineNumber line, std::size_t segment)
{
    SegmentLayout(line, segment);
    return LayoutOfLine(line).segments[segment].rows;
}

TextLayouts::ViewRow TextLayouts::RowOfLine(LineNumber line, qint64 rowInLine)
{
    LineLayout& laidOut = LayoutOfLine(line);
    if (!m_wrap)
        return {line, 0, 0};
    for (std::size_t index = 0; index < laidOut.segments.size(); ++index) {
        const int rows = laidOut.segments[index].rows;
        if (rowInLine < rows)
            return {line, index, int(rowInLine)};
        rowInLine -= rows;
    }
    const std::size_t last = laidOut.segments.size() - 1;
    return {line, last, laidOut.segments[last].rows - 1};
}

qint64 TextLayouts::RowInLine(const ViewRow& row)
{
    if (!m_wrap)
        return 0;
    const LineLayout& laidOut = LayoutOfLine(row.line);
    qint64 rows = row.row;
    for (std::size_t before = 0; before < row.segment; ++before)
        rows += laidOut.segments[before].rows;
    return rows;
}

qint64 TextLayouts::RowFromTop(const ViewRow& row)
{
    return m_rows.RowOf(row.line) + RowInLine(row);
}

TextLayouts::ViewRow TextLayouts::StepRows(ViewRow at, qint64 rows)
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
                previous.segment = LayoutOfLine(previous.line).segments.size() - 1;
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
            if (next.segment + 1 < LayoutOfLine(next.line).segments.size()) {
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

std::size_t TextLayouts::segmentOf(const LineLayout& line, qint64 offsetInLine) const
{
    const auto after = std::upper_bound(line.segments.begin(), line.segments.end(), offsetInLine,
                                        [](qint64 offset, const Segment& segment) { return offset < segment.start; });
    return std::size_t(std::max<qsizetype>(after - line.segments.begin() - 1, 0));
}

qreal TextLayouts::SegmentX(const LineLayout& line, std::size_t segment) const
{
    if (m_wrap)
        return 0;
    qreal x = 0;
    for (std::size_t before = 0; before < segment; ++before)
        x += line.segments[before].width;
    return x;
}

std::size_t TextLayouts::segmentAtX(const LineLayout& line, qreal x) const
{
    qreal right = 0;
    for (std::size_t index = 0; index < line.segments.size(); ++index) {
        right += line.segments[index].width;
        if (x < right)
            return index;
    }
    return line.segments.size() - 1;
}

TextLayouts::LayoutIndex TextLayouts::IndexInSegment(LineNumber line, const Segment& segment, qint64 offsetInLine) const
{
    qint64 index = offsetInLine - segment.layoutStart;
    const qint64 preedit = preeditIn(line, segment);
    if (preedit >= 0 && index > preedit)
        index += m_preedit.text.size();
    return LayoutIndex(index);
}

qint64 TextLayouts::offsetInLine(LineNumber line, const Segment& segment, LayoutIndex index) const
{
    qint64 offset = index;
    const qint64 preedit = preeditIn(line, segment);
    if (preedit >= 0 && offset > preedit)
        offset = std::max<qint64>(preedit, offset - m_preedit.text.size());
    return segment.layoutStart + offset;
}

void TextLayouts::Trim(LineNumber from, LineNumber to, LineNumber keep)
{
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        const qint64 line = it->first;
        const bool near = (line >= from - KeptAround && line < to + KeptAround) || line == keep;
        // A long line keeps its segments' measured rows, so that scrolling
        // through it stays steady; only their layouts go.
        if (!near && it->second.segments.size() == 1) {
            it = m_lines.erase(it);
            continue;
        }
        for (Segment& segment : it->second.segments) {
            if (segment.layout && (!near || m_clock - segment.lastUsed > 2))
                segment.layout.reset();
        }
        ++it;
    }
    ++m_clock;
}
