#pragma once

#include "text/TextBuffer.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

// The editor text is UTF-16 code units that never hold U+0000; text read from
// a file, typed, pasted or dropped has CR LF line breaks.

// The longest editor text, in code units.
inline constexpr qint64 MaxEditorTextLength = 0x3FFFFFFF;

// What an edit control keeps of a text: everything before its first U+0000.
QStringView TextBeforeNull(QStringView text);

// CR LF stays, a lone CR or a lone LF becomes CR LF; nothing else changes.
QString AdjustLineBreaks(const QString& text);

// What typing, pasting or dropping a text puts into the editor.
QString InsertableText(QStringView text);

// The same two rules for a text that arrives in pieces: each piece is
// written straight into a buffer under construction, its LFs indexed on the
// way. A CR LF may be split between two pieces.
class LineBreakNormalizer {
public:
    LineBreakNormalizer(TextBuffer::Builder& out, qint64 maxLength);

    void Append(QStringView piece);

    // Code units given, up to and including a U+0000.
    qint64 UnitsSeen() const { return m_seen; }
    // A U+0000 has ended the text; nothing after it is kept.
    bool Cut() const { return m_cut; }
    // The text grew past maxLength; what came after was dropped.
    bool TooLong() const { return m_tooLong; }

private:
    TextBuffer::Builder& m_out;
    qint64 m_maxLength;
    qint64 m_seen = 0;
    bool m_afterCR = false;
    bool m_cut = false;
    bool m_tooLong = false;
    std::vector<std::uint32_t> m_lineFeeds;
};
