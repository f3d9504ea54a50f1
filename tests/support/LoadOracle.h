#pragma once

#include "text/EditorText.h"
#include "text/TextBuffer.h"
#include "text/TextFileEncoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>

// What a text loaded in pieces must be: the text of decoding the whole file
// at once, with its line count and its longest line (a line's units with
// its line break).
struct ExpectedText {
    std::optional<QString> text;

    static ExpectedText Of(const QString& text) { return {text}; }
    static ExpectedText Decoding(const QByteArray& bytes, const TEncoding& ansi)
    {
        const DecodedFile decoded = DecodeFileBytes(bytes, ansi);
        if (!decoded.text)
            return {};
        return {TextBeforeNull(*decoded.text).toString()};
    }

    qint64 LongestLine() const
    {
        qint64 longest = 0;
        for (qsizetype i = 0, start = 0; i <= text->size(); ++i) {
            if (i == text->size() || text->at(i) == u'\n') {
                longest = std::max<qint64>(longest, std::min<qsizetype>(i + 1, text->size()) - start);
                start = i + 1;
            }
        }
        return longest;
    }

    // What differs between the text built and this one; empty when nothing.
    QString Mismatch(const std::optional<TextBuffer>& built) const
    {
        if (built.has_value() != text.has_value())
            return built ? QStringLiteral("a text where the open fails") : QStringLiteral("no text");
        if (!text)
            return {};
        const QString got = built->Text();
        if (got != *text) {
            qsizetype at = 0;
            while (at < got.size() && at < text->size() && got[at] == text->at(at))
                ++at;
            return QStringLiteral("text of %1 units differs from %2 at %3").arg(got.size()).arg(text->size()).arg(at);
        }
        if (built->LineCount() != text->count(u'\n') + 1)
            return QStringLiteral("%1 lines").arg(built->LineCount());
        if (built->LongestLineAsBuilt() != LongestLine())
            return QStringLiteral("longest line %1, not %2").arg(built->LongestLineAsBuilt().value_or(-1)).arg(LongestLine());
        return built->CheckTree();
    }
};

// Lines of random letters from a fixed seed, as files have them: each of
// `shortest` to `longest` letters, ended by one of `breaks`, with `odd` put
// in after the letters of one line in `oddEvery`, and every `rareEvery`th
// line ended by `rare` instead.
struct SeededLines {
    int shortest = 1;
    int longest = 140;
    QList<QByteArray> breaks {"\n"};
    QByteArray odd;
    int oddEvery = 50;
    QByteArray rare;
    int rareEvery = 200;
    qsizetype size = 50'000;

    QByteArray Make(QByteArray bytes = {}) const
    {
        std::uint32_t seed = 12345;
        const auto next = [&seed](std::uint32_t below) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % below;
        };
        const qsizetype end = bytes.size() + size;
        for (int line = 1; bytes.size() < end; ++line) {
            const int length = shortest + int(next(std::uint32_t(longest - shortest + 1)));
            for (int i = 0; i < length; ++i)
                bytes += char('a' + next(26));
            if (!odd.isEmpty() && next(std::uint32_t(oddEvery)) == 0)
                bytes += odd;
            const QByteArray& lineBreak = breaks[qsizetype(next(std::uint32_t(breaks.size())))];
            bytes += !rare.isEmpty() && line % rareEvery == 0 ? rare : lineBreak;
        }
        return bytes;
    }
};

// Line breaks at every place in a 64-byte block and across its edges: lines
// of 0 to 199 letters, ended by a CR LF or, one in three, a lone LF, `times`
// over.
inline QByteArray BreaksAtBlockEdges(int times)
{
    QByteArray edges;
    for (int width = 0; width < 200; ++width)
        edges += QByteArray(width, 'x') + (width % 3 ? "\r\n" : "\n");
    return edges.repeated(times);
}
