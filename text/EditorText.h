#pragma once

#include "text/TextBuffer.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The editor text is UTF-16 code units that never hold U+0000; text read from
// a file, typed, pasted or dropped has CR LF line breaks.

// The longest editor text, in code units: that of the largest file a text
// may be opened from.
inline constexpr qint64 MaxEditorTextLength = 0x7FFFFFFF;

// The nearest place at or before an offset that is between characters:
// never between the two halves of a CR LF or of a surrogate pair.
Offset ClampToBoundary(const TextBuffer& text, Offset offset);

// Where Backspace at an offset starts taking text: one code point back, so
// that an accent can be taken off its letter; a surrogate pair and a CR LF
// go whole.
Offset BackspaceStart(const TextBuffer& text, Offset offset);

// The lines an edit replaced: lines [line, line + removed) of the text
// before it are lines [line, line + inserted) after it.
struct LinesReplaced {
    LineNumber line;
    qint64 removed;
    qint64 inserted;
    friend bool operator==(const LinesReplaced&, const LinesReplaced&) = default;
};
// From the text after an edit that put `inserted` units at `offset`, and
// the line count before it.
LinesReplaced LinesOfEdit(const TextBuffer& text, Offset offset, qint64 inserted, qint64 lineCountBefore);

// What an edit control keeps of a text: everything before its first U+0000.
QStringView TextBeforeNull(QStringView text);

// CR LF stays, a lone CR or a lone LF becomes CR LF; nothing else changes.
QString AdjustLineBreaks(const QString& text);

// What typing, pasting or dropping a text puts into the editor.
QString InsertableText(QStringView text);
// The same written straight into chunks of a buffer of its own, in one pass,
// for texts of any length; nothing when it grows past maxLength.
std::optional<TextBuffer> InsertableBuffer(QStringView text, qint64 maxLength);

// The editor text as other programs see it: the clipboard, the primary
// selection, drag data and assistive technology. Every CR LF there is one LF,
// as Linux programs expect. Places are counted in characters, as assistive
// technology counts them: a code point each, a surrogate pair as one, and a
// CR LF as one; they are turned into the editor's offsets through the
// buffer's index, never by reading the text.
class LineFeedText {
public:
    explicit LineFeedText(const TextBuffer& buffer) : m_buffer(buffer) {}

    qint64 Characters() const { return CharactersBefore(m_buffer.Length()); }
    // The characters before an offset of the editor text.
    qint64 CharactersBefore(Offset editorOffset) const;
    // The editor text's offset after that many characters.
    Offset EditorOffset(qint64 characters) const;
    // The editor text's units [from, to) as this text has them.
    QString Text(Offset editorFrom, Offset editorTo) const;
    // The same in UTF-8, made from the text's pieces as they are stored.
    QByteArray Utf8(Offset editorFrom, Offset editorTo) const;

private:
    // Hands the editor text's units [from, to) on in runs as this text has
    // them: the CR of each CR LF left out, a pair across pieces included.
    template <typename Run>
    void forEachRun(Offset editorFrom, Offset editorTo, Run run) const;

    const TextBuffer& m_buffer;
};
