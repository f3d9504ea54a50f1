#pragma once

#include "text/PageMemory.h"
#include "text/TextBuffer.h"

#include <QStringView>
#include <cstdint>
#include <vector>

// The editor text's two rules (InsertableText in text/EditorText.h: CR LF
// line breaks, nothing from a first U+0000 on) for a text that arrives in
// pieces: each piece is written straight into a buffer under construction,
// its LFs indexed on the way. A CR LF may be split between two pieces.
class LineBreakNormalizer {
public:
    LineBreakNormalizer(TextBuffer::Builder& out, qint64 maxLength);

    void Append(QStringView piece);
    void Append(TextPiece piece);
    // Units already written at the start of the builder's room, one byte a
    // unit, as a file's bytes are read straight into it: takes the longest
    // beginning that stands as it is (ASCII whose line breaks are all CR LF,
    // without U+0000, and bytes from 0x80 up in a chunk the builder preset)
    // and says how long it is; the rest is the caller's to hand on to Append.
    qsizetype TakeInPlace(qsizetype units);
    // Appends the longest beginning of the bytes that is ASCII, or bytes
    // from 0x80 up in a chunk the builder preset, and says how long it is.
    // The bytes may lie in the builder's room, ahead of where it writes:
    // then it stops where writing comes too close to reading.
    qsizetype AppendAscii(QByteArrayView bytes);

    // Code units given, up to and including a U+0000.
    qint64 UnitsSeen() const { return m_seen; }
    // A U+0000 has ended the text; nothing after it is kept.
    bool Cut() const { return m_cut; }
    // The text grew past maxLength; what came after was dropped.
    bool TooLong() const { return m_tooLong; }

private:
    // What one pass wrote: units read and written, and whether it stopped at
    // a unit the one-byte room cannot hold.
    struct Step {
        qsizetype read = 0;
        qsizetype written = 0;
        bool needsUtf16 = false;
        // Asked for ASCII, it stopped at a unit from 0x80 up.
        bool nonAscii = false;
        // The line feeds noted in m_found, by the fast pass.
        qsizetype lineFeeds = 0;
    };
    qsizetype append(TextPiece piece, bool asciiOnly);
    // ASCII whose line breaks are LF or CR LF, sixty-four units at a time
    // (and bytes from 0x80 up, with m_highStands):
    // each lone LF grows to CR LF on the way, and the LFs written are noted
    // in m_found. Stops before a block that holds anything else.
    Step writeAsciiBlocks(const char* in, const char* end, char* out, qsizetype room, bool inPlace);
    void noteRoom(qsizetype lineFeeds);
    std::uint32_t* found() const { return reinterpret_cast<std::uint32_t*>(m_found.data()); }
    template <typename In, typename Out>
    Step write(const In* in, const In* end, Out* out, qsizetype room, bool asciiOnly);

    TextBuffer::Builder& m_out;
    qint64 m_maxLength;
    qint64 m_seen = 0;
    bool m_afterCR = false;
    // What the bytes from 0x80 up of the one-byte piece being written stand for.
    HighUnits m_inHigh = nullptr;
    // The one-byte piece being written goes to a chunk whose bytes from 0x80
    // up stand for the same units: they are written as they are.
    bool m_highStands = false;
    bool m_cut = false;
    bool m_tooLong = false;
    std::vector<std::uint32_t> m_lineFeeds;
    // Where TakeInPlace and writeAsciiBlocks note the line feeds they find.
    ScratchMemory m_found;
};
