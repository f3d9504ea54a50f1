#pragma once

#include "text/TextPiece.h"
#include "text/TextPlaces.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class ChunkMemory;

// The editor text as UTF-16 code units: a piece table in a balanced tree.
// Pieces point into chunks of storage that never change once written; each
// tree node carries the length and the line-feed count of its subtree, so
// every position lookup and every edit is O(log n) and no edit copies the
// text around it. A line ends after each LF; the code units are kept exactly
// as given. A chunk whose units are all below 256 keeps one byte a unit, as
// most large files are ASCII; the interface speaks UTF-16 all the same.
class TextBuffer {
    struct Chunk;
    class IndexArena;
    struct Node;
    struct Tree;
    using NodePtr = std::unique_ptr<Node>;

public:
    // What a run of the text holds, for counting places by: its units, its
    // line feeds, the pairs of units that stand for one character (CR LF,
    // and the halves of a surrogate pair), and its first and last unit,
    // which tell whether a pair forms where two runs meet.
    struct Counts {
        qint64 length = 0;
        qint64 lineFeeds = 0;
        qint64 crLfPairs = 0;
        qint64 surrogatePairs = 0;
        char16_t first = 0;
        char16_t last = 0;

        // This run with another after it.
        Counts operator+(const Counts& next) const;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    // A run of text taken out of a buffer: its pieces, not a copy of them.
    // It can be put back into the buffer it came from, anywhere.
    class Fragment {
    public:
        Fragment();
        ~Fragment();
        Fragment(Fragment&&) noexcept;
        Fragment& operator=(Fragment&&) noexcept;

        qint64 Length() const;
        QString Text() const;
        // Puts another fragment's text after this one's.
        void Append(Fragment other);

    private:
        friend class TextBuffer;
        explicit Fragment(NodePtr root);
        NodePtr m_root;
    };

    // Hands out the text of a range piece by piece, in order.
    class Reader {
    public:
        Reader(const TextBuffer& buffer, Offset from, Offset to);
        ~Reader();
        // The next piece as UTF-16, or an empty view at the end. One-byte
        // pieces come a part at a time, widened into the reader's own
        // storage: the view holds until the next call.
        QStringView Next();
        // The next piece as it is stored, or an empty piece at the end.
        TextPiece NextPiece();

    private:
        friend class TextBuffer;
        friend struct TextBuffer::Tree;
        Reader(const Node* root, Offset from, Offset to);
        void descendLeft(const Node* node, Offset base);
        // The node of the next piece in the range and where its piece
        // starts in the text; none at the end.
        std::pair<const Node*, Offset> nextNode();

        std::vector<std::pair<const Node*, Offset>> m_stack;
        Offset m_from;
        Offset m_to;
        // What Next has yet to widen of a one-byte piece.
        TextPiece m_latin1Left;
        std::unique_ptr<char16_t[]> m_widened;
    };

    // Fills a new buffer from the front, writing straight into its storage.
    class Builder {
    public:
        // Free storage in one of the two forms: latin1 takes units below
        // 256, one byte each, utf16 any unit.
        struct Room {
            char* latin1 = nullptr;
            char16_t* utf16 = nullptr;
            qsizetype size = 0;
        };

        // Chunks of up to chunkUnits, or more for a longer room; tests cut
        // texts finer.
        explicit Builder(qsizetype chunkUnits = DefaultLoadChunkUnits);
        ~Builder();
        // About this many units will come: chunks are as large as they may
        // be from the first on when that is more than one holds.
        void Expect(qint64 units);
        // Free storage at the end of the text, at least minUnits long. A new
        // chunk starts as one byte a unit, unless the chunk before it ended
        // in units from 256 up.
        Room Reserve(qsizetype minUnits);
        // The one-byte chunk that Reserve will start next, made now so that
        // it can be written while the one before is filled; Reserve drops
        // it where it will not do (a chunk in UTF-16, a longer room). None
        // (null) when the next chunk will be in UTF-16.
        Room Spare();
        // The storage of the spare chunk (Spare), the first time it is asked
        // for that chunk, for another thread to have its pages given while
        // this one writes the chunk before; null after.
        std::shared_ptr<const ChunkMemory> SpareToPopulate();
        // The room Reserve gives next is UTF-16: the chunk being written has
        // units from 256 up and room left, or ends in them.
        bool WritesWide() const;
        // The byte that stands for `unit` (from 0x80 up) in the one-byte
        // chunk being written, given out now when the chunk has bytes left:
        // a chunk keeps the units of one alphabet one byte each. 0 when it
        // has none left or the unit is a surrogate, and the chunk must be
        // widened to hold it.
        char ByteFor(char16_t unit);
        // The bytes ByteFor has given out in the chunk being written, by
        // unit (0: none yet), good until another chunk is written.
        const unsigned char* BytesGiven();
        // A chunk's first letter of an alphabet past Latin-1 opens a window:
        // the 96 units from the start of its block of 128 take the bytes
        // from WindowByte up, so that a letter's byte is worked out rather
        // than looked up. The first unit of the window of the chunk being
        // written, or 0; good after BytesGiven until another chunk is.
        char16_t Window() const { return m_window; }
        // The table of the one-byte chunk being written; null when it is
        // in UTF-16 or none is.
        HighUnits WrittenHigh() const;
        static constexpr int WindowByte = 0xA0;
        static constexpr int WindowUnits = 0x100 - WindowByte;
        // Each one-byte chunk written from now on, and the one being written
        // if it has given out no byte yet, has its bytes from 0x80 up stand
        // for `high` from the start: text one byte a unit in those units
        // (a single-byte code page's) goes in as it is. Until Finish.
        void PresetHigh(HighUnits high);
        HighUnits Preset() const { return m_presetHigh; }
        // The room Reserve gave last is one byte a unit, its bytes from 0x80
        // up standing for `high`: as PresetHigh set them, or the chunk's own.
        bool HighStands(HighUnits high) const;
        // The chunk being written keeps its units as UTF-16 from now on, so
        // that a unit from 256 up can follow them.
        void Widen();
        // Takes the units just written at the start of the room; lineFeeds
        // lists the offsets of their LFs, counted from the start of the room.
        // The caller may know that each LF follows a CR.
        enum class LineFeeds { AnyAfter, EachAfterCR };
        void Commit(qsizetype units, std::span<const std::uint32_t> lineFeeds,
                    LineFeeds after = LineFeeds::AnyAfter);
        qint64 Length() const { return m_length; }
        qint64 LineFeedCount() const { return m_lineFeeds; }
        TextBuffer Finish();

    private:
        std::shared_ptr<Chunk> newChunk(qsizetype capacity, bool utf16) const;
        static void presetChunk(Chunk& chunk, HighUnits high);

        std::vector<std::shared_ptr<Chunk>> m_chunks;
        std::shared_ptr<Chunk> m_spare;
        // ByteFor's bytes for the chunk m_bytesOf, by unit, and the units it
        // gave them to.
        std::unique_ptr<std::array<unsigned char, 0x10000>> m_bytes;
        std::vector<char16_t> m_givenUnits;
        const Chunk* m_bytesOf = nullptr;
        const Chunk* m_populated = nullptr;
        HighUnits m_presetHigh = nullptr;
        char16_t m_window = 0;
        // Where the chunks' line-feed indexes are cut from, for a large text.
        std::shared_ptr<IndexArena> m_indexArena;
        qsizetype m_chunkUnits;
        // Chunks grow to chunkUnits from the add chunks' size, so that a
        // small text takes little.
        qsizetype m_nextChunkUnits;
        qint64 m_length = 0;
        qint64 m_lineStart = 0;
        qint64 m_longestLine = 0;
        qint64 m_lineFeeds = 0;
    };

    // A loaded text is fifty chunks for 100 MB; typed and pasted text goes
    // to chunks of at least the second size.
    static constexpr qsizetype DefaultLoadChunkUnits = qsizetype(1) << 21;
    static constexpr qsizetype DefaultAddChunkUnits = qsizetype(1) << 16;

    TextBuffer();
    // Typed and pasted text goes to chunks of chunkUnits or more; tests cut
    // texts finer.
    explicit TextBuffer(QStringView text, qsizetype chunkUnits = DefaultAddChunkUnits);
    ~TextBuffer();
    TextBuffer(TextBuffer&&) noexcept;
    TextBuffer& operator=(TextBuffer&&) noexcept;

    qint64 Length() const;
    // LF count plus one: an empty text has one line.
    qint64 LineCount() const;

    void Insert(Offset offset, QStringView text);
    void Remove(Offset offset, qint64 length);
    Fragment Take(Offset offset, qint64 length);
    // A buffer holding a range of this one's text: its pieces, not a copy of
    // them, so it costs the pieces, whatever the text's length.
    TextBuffer Copy(Offset offset, qint64 length) const;
    void Put(Offset offset, Fragment fragment);
    // The text of `tail` after this one's, its pieces taken as they are: a
    // text built in parts at once becomes one.
    void Append(TextBuffer&& tail);

    char16_t At(Offset offset) const;
    QString Text() const;
    QString Text(Offset offset, qint64 length) const;

    // Where a line starts, and where its text ends: before its LF, or before
    // the CR of a CR LF.
    Offset LineStart(LineNumber line) const;
    // Where each of these lines starts, the lines in ascending order: one
    // pass over the pieces from the first, not a descent for each.
    std::vector<Offset> LineStarts(std::span<const LineNumber> lines) const;
    Offset LineEnd(LineNumber line) const;
    QString LineText(LineNumber line) const;
    // The line an offset lies on; an offset just after an LF is on the next line.
    LineNumber LineOf(Offset offset) const;

    // What the text before an offset holds; a pair counts once it ends.
    Counts CountsBefore(Offset offset) const;
    // How many CR LF pairs end before an offset.
    qint64 CrLfBefore(Offset offset) const;

    // The offset of every LF in [from, to), in order, in one pass over the pieces.
    void ForEachLineFeed(Offset from, Offset to, const std::function<void(Offset)>& lineFeed) const;

    // The units of the longest line, its line break included, as the
    // buffer was built, while nothing has edited it: a view can have it
    // without a pass over the lines.
    std::optional<qint64> LongestLineAsBuilt() const;

    // How many pieces the tree holds; tests and benchmarks look at it.
    qint64 PieceCount() const;
    // How many units lie in one-byte chunks; tests and benchmarks look at it.
    qint64 OneByteUnits() const;
    // What is wrong with the tree, or nothing: its order, its balance and
    // what each node says of its subtree. For tests and fuzzers.
    QString CheckTree() const;

    friend bool operator==(const TextBuffer& a, const TextBuffer& b) { return Same(a, b); }
    // The same comparison, which gives up, saying false, once `stop` says
    // so; it is asked every few hundred thousand units.
    static bool Same(const TextBuffer& a, const TextBuffer& b, const std::function<bool()>& stop = {});

private:
    // The LFs of each piece in [from, to) in one pass over the pieces, taken
    // from the chunks' indexes: visit(lineFeeds, base) is given the piece's
    // run of its chunk's index, each entry plus `base` an LF's offset, and
    // says whether to go on.
    template <typename Visit>
    void walkLineFeeds(Offset from, Offset to, Visit visit) const;

    std::uint32_t nextPriority();
    bool extendLastTyped(Offset offset, QStringView text);
    NodePtr storeText(QStringView text);
    std::shared_ptr<Chunk>& addChunkFor(QStringView text);

    NodePtr m_root;
    // Where typed and pasted text goes: units below 256 to the first, others
    // to the second.
    std::shared_ptr<Chunk> m_latin1Adds;
    std::shared_ptr<Chunk> m_utf16Adds;
    qsizetype m_addChunkUnits = DefaultAddChunkUnits;
    // -1 once edited, or when not built.
    qint64 m_longestLineAsBuilt = -1;
    std::uint32_t m_seed = 0x9E3779B9u;
};
