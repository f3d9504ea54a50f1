#include "text/TextBuffer.h"

#include "text/PageMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Offsets inside a chunk are 32-bit.
constexpr qsizetype MaxChunkUnits = qsizetype(1) << 30;

// The huge pages the line-feed indexes are cut from.
constexpr size_t HugePageBytes = ChunkMemory::HugePageBytes;

} // namespace

// Huge pages that the line-feed indexes of a large text's chunks are cut
// from, front to back, while the text is built: an index faulted in 4 KiB at
// a time costs about as much as writing the text it indexes. What an index
// gives back stays unused until the text goes, which frees the pages.
class TextBuffer::IndexArena {
public:
    // Null when the piece would not fit well, or building is over.
    void* Take(size_t bytes)
    {
        constexpr size_t Alignment = 64;
        bytes = (bytes + Alignment - 1) / Alignment * Alignment;
        if (m_closed || bytes > HugePageBytes / 4)
            return nullptr;
        if (m_blocks.empty() || m_used + bytes > HugePageBytes) {
            m_blocks.push_back(std::make_unique<ChunkMemory>(HugePageBytes));
            m_used = 0;
        }
        char* const piece = m_blocks.back()->bytes() + m_used;
        m_used += bytes;
        return piece;
    }
    bool Owns(const void* memory) const
    {
        const auto* byte = static_cast<const char*>(memory);
        return std::any_of(m_blocks.begin(), m_blocks.end(), [byte](const std::unique_ptr<ChunkMemory>& block) {
            return byte >= block->bytes() && byte < block->bytes() + HugePageBytes;
        });
    }
    // Indexes that grow after the text is built take memory of their own.
    // The last block's pages past what was cut go back when they are most
    // of it: giving back part of a huge page splits it into small pages,
    // and on some machines the first read of each page kept is then slow
    // (5-8 us a page in a virtual machine, 1-3 ms for a 100 MB text's view).
    void Close()
    {
        m_closed = true;
        if (!m_blocks.empty() && m_used < HugePageBytes / 2)
            m_blocks.back()->ReleaseAfter(m_used);
    }

private:
    std::vector<std::unique_ptr<ChunkMemory>> m_blocks;
    size_t m_used = 0;
    bool m_closed = false;
};

namespace {

// Memory for an index: from the text's arena while it is built, or else, for
// a large one, its pages made in one call rather than one fault at a time as
// it fills.
template <typename T, typename Arena>
struct BulkAllocator {
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    BulkAllocator() = default;
    explicit BulkAllocator(std::shared_ptr<Arena> arena) : arena(std::move(arena)) {}
    template <typename U>
    BulkAllocator(const BulkAllocator<U, Arena>& other) : arena(other.arena)
    {
    }
    template <typename U>
    struct rebind {
        using other = BulkAllocator<U, Arena>;
    };

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (arena) {
            if (void* piece = arena->Take(bytes))
                return static_cast<T*>(piece);
        }
        return reinterpret_cast<T*>(ScratchMemory::Allocate(bytes));
    }
    void deallocate(T* memory, std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (arena && arena->Owns(memory))
            return;
        ScratchMemory::Free(reinterpret_cast<char*>(memory), bytes);
    }
    friend bool operator==(const BulkAllocator& a, const BulkAllocator& b) { return a.arena == b.arena; }

    std::shared_ptr<Arena> arena;
};


} // namespace

namespace {

// Where the offsets of a sorted index fall: how many are below `offset`.
// A whole chunk is answered by the index's ends, without a search: a
// loaded text's pieces start as whole chunks.
template <typename Index>
qint64 countBelow(const Index& index, qint64 offset)
{
    if (index.empty() || offset <= qint64(index.front()))
        return 0;
    if (offset > qint64(index.back()))
        return qint64(index.size());
    return std::lower_bound(index.begin(), index.end(), std::uint32_t(offset)) - index.begin();
}

bool crLf(char16_t before, char16_t after)
{
    return before == u'\r' && after == u'\n';
}

bool surrogatePair(char16_t before, char16_t after)
{
    return QChar::isHighSurrogate(before) && QChar::isLowSurrogate(after);
}

} // namespace

TextBuffer::Counts TextBuffer::Counts::operator+(const Counts& next) const
{
    if (length == 0)
        return next;
    if (next.length == 0)
        return *this;
    return {length + next.length,
            lineFeeds + next.lineFeeds,
            crLfPairs + next.crLfPairs + crLf(last, next.first),
            surrogatePairs + next.surrogatePairs + surrogatePair(last, next.first),
            first,
            next.last};
}

namespace {

// The first unit of the window a letter of an alphabet past Latin-1 opens
// in a one-byte chunk: the start of its block of 128. 0 for any other unit.
char16_t windowFor(char16_t unit)
{
    return unit >= 0x100 && unit < 0x2000 && QChar::isLetter(unit) ? char16_t(unit & ~char16_t(0x7F)) : 0;
}

} // namespace

struct TextBuffer::Chunk {
    using LineFeedIndex = std::vector<std::uint32_t, BulkAllocator<std::uint32_t, IndexArena>>;

    // A one-byte chunk's bytes from 0x80 up stand for Latin-1, or, with
    // `ownHigh`, for the units it gives them as they come (high).
    Chunk(qsizetype capacity, bool utf16, bool ownHigh = false)
        : memory(std::make_shared<ChunkMemory>(size_t(capacity) * (utf16 ? 2 : 1))), utf16(utf16),
          ownHigh(ownHigh), capacity(capacity)
    {
    }

    char* latin1() const { return memory->bytes(); }
    char16_t* wide() const { return reinterpret_cast<char16_t*>(memory->bytes()); }
    HighUnits highUnits() const { return ownHigh ? high.data() : Latin1HighUnits(); }
    char16_t unit(qint64 at) const
    {
        if (utf16)
            return wide()[at];
        const auto byte = static_cast<unsigned char>(latin1()[at]);
        return byte < 0x80 ? char16_t(byte) : highUnits()[byte - 0x80];
    }
    TextPiece piece(qint64 from, qint64 size) const
    {
        return utf16 ? TextPiece(QStringView(wide() + from, size))
                     : TextPiece::OneByte(latin1() + from, size, highUnits());
    }
    // Whether its last units are of more than one alphabet (more different
    // units from 0x80 up than a one-byte chunk could hold beside others):
    // text that goes on past the chunk likely is too. Units a preset chunk
    // would hold do not count.
    bool endsWide(HighUnits preset) const
    {
        constexpr qsizetype Tail = 64;
        if (!utf16)
            return false;
        const char16_t* const from = wide() + std::max<qsizetype>(size - Tail, 0);
        const char16_t* const to = wide() + size;
        // Nor do those of the window its first letter would open.
        char16_t window = 0;
        for (const char16_t* at = from; at < to && !preset && window == 0; ++at)
            window = windowFor(*at);
        const auto outside = [preset, window](char16_t unit) {
            if (preset)
                return unit >= 0x80 && std::find(preset, preset + 128, unit) == preset + 128;
            return unit >= 0x80 && !(window != 0 && char16_t(unit - window) < Builder::WindowUnits);
        };
        std::array<char16_t, Tail> units {};
        const auto end = std::copy_if(from, to, units.begin(), outside);
        std::sort(units.begin(), end);
        return std::unique(units.begin(), end) - units.begin() > Tail / 2;
    }
    // Keeps the units written so far as UTF-16, before any piece refers to them.
    void widen()
    {
        if (utf16)
            return;
        auto wider = std::make_unique<ChunkMemory>(size_t(capacity) * 2);
        piece(0, size).WidenInto(reinterpret_cast<char16_t*>(wider->bytes()));
        memory = std::move(wider);
        utf16 = true;
    }
    // Writes units at the end; the caller has checked the room and, for a
    // one-byte chunk, that every unit is below 256.
    void append(QStringView text)
    {
        if (utf16) {
            std::copy_n(text.utf16(), text.size(), wide() + size);
        } else {
            char* out = latin1() + size;
            for (const QChar unit : text)
                *out++ = char(unit.unicode());
        }
        for (qsizetype at = size; at < size + text.size(); ++at) {
            if (unit(at) == u'\n')
                noteLineFeed(at);
        }
        noteSurrogatePairs(size, text.size());
        size += text.size();
    }

    // What the units [from, from + length) hold.
    Counts countsOf(qint64 from, qint64 length) const
    {
        if (length <= 0)
            return {};
        const qint64 to = from + length;
        const qint64 feeds = countBelow(lineFeeds, to) - countBelow(lineFeeds, from);
        // The LFs after a CR, and the second halves of surrogate pairs, whose
        // first unit is in the run too.
        const qint64 afterCR = (countBelow(lineFeeds, to) - countBelow(lineFeeds, from + 1))
            - (countBelow(bareLineFeeds, to) - countBelow(bareLineFeeds, from + 1));
        const qint64 pairs = countBelow(surrogatePairs, to) - countBelow(surrogatePairs, from + 1);
        return {length, feeds, afterCR, pairs, unit(from), unit(to - 1)};
    }
    qint64 firstLineFeedAtOrAfter(qint64 offset) const { return countBelow(lineFeeds, offset); }

    void noteLineFeed(qsizetype at)
    {
        lineFeeds.push_back(std::uint32_t(at));
        if (at == 0 || unit(at - 1) != u'\r')
            bareLineFeeds.push_back(std::uint32_t(at));
    }
    // Records the surrogate pairs that end in units just written at
    // [from, from + count); one-byte units hold none.
    void noteSurrogatePairs(qsizetype from, qsizetype count)
    {
        if (!utf16)
            return;
        const char16_t* units = wide();
        const qsizetype end = from + count;
        qsizetype at = std::max<qsizetype>(from, 1);
        while (at < end) {
            qsizetype stop = end;
#if defined(__SSE2__)
            // Eight units at a time while none of them is a low surrogate:
            // most text has no surrogates at all. The eight that has one is
            // looked at a unit at a time.
            const __m128i surrogateBits = _mm_set1_epi16(short(0xFC00));
            const __m128i lowSurrogate = _mm_set1_epi16(short(0xDC00));
            while (end - at >= 8) {
                const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(eight, surrogateBits), lowSurrogate)) != 0)
                    break;
                at += 8;
            }
            stop = std::min(end, at + 8);
#endif
            for (; at < stop; ++at) {
                if (QChar::isLowSurrogate(units[at]) && QChar::isHighSurrogate(units[at - 1]))
                    surrogatePairs.push_back(std::uint32_t(at));
            }
        }
    }

    // Shared with a thread that has the system give it its pages.
    std::shared_ptr<ChunkMemory> memory;
    bool utf16;
    bool ownHigh;
    // The units the bytes 0x80 to 0x80 + highCount stand for, with ownHigh,
    // given as they come; with a window, those from 0xA0 up stand for its
    // units, and the first 32 are given as they come.
    std::array<char16_t, 128> high {};
    int highCount = 0;
    int highEnd = 128;
    char16_t window = 0;
    // The builder's preset high units, which `high` holds from the start.
    HighUnits presetFrom = nullptr;
    qsizetype capacity;
    qsizetype size = 0;
    // Where the LFs are, ascending.
    LineFeedIndex lineFeeds;
    // The LFs not after a CR in the chunk, ascending; few or none.
    std::vector<std::uint32_t> bareLineFeeds;
    // The second halves of the surrogate pairs in the chunk, ascending.
    std::vector<std::uint32_t> surrogatePairs;
};

struct TextBuffer::Node {
    std::shared_ptr<Chunk> chunk;
    qint64 start;
    // What the piece holds, and what its subtree does.
    Counts piece;
    Counts total;
    std::uint32_t priority;
    NodePtr left;
    NodePtr right;

    qint64 length() const { return piece.length; }
    // Counts what the piece holds, after its extent changed.
    void measure(qint64 length) { piece = chunk->countsOf(start, length); }
};

// A treap keyed by position: a node's priority is never below its children's,
// which keeps the tree balanced with high probability.
struct TextBuffer::Tree {
    static Counts total(const Node* node) { return node ? node->total : Counts(); }
    static qint64 length(const Node* node) { return node ? node->total.length : 0; }

    static Counts sumsOf(const Node* node) { return total(node->left.get()) + node->piece + total(node->right.get()); }
    static void update(Node* node) { node->total = sumsOf(node); }

    static NodePtr makeNode(std::shared_ptr<Chunk> chunk, qint64 start, qint64 length, std::uint32_t priority)
    {
        auto node = std::make_unique<Node>();
        node->chunk = std::move(chunk);
        node->start = start;
        node->priority = priority;
        node->measure(length);
        update(node.get());
        return node;
    }

    // The first `at` units go left, the rest right; a piece that straddles
    // the point is cut in two.
    static std::pair<NodePtr, NodePtr> split(NodePtr node, Offset at)
    {
        if (!node)
            return {};
        const Offset leftLength = length(node->left.get());
        if (at <= leftLength) {
            auto [a, b] = split(std::move(node->left), at);
            node->left = std::move(b);
            update(node.get());
            return {std::move(a), std::move(node)};
        }
        if (at >= leftLength + node->length()) {
            auto [a, b] = split(std::move(node->right), at - leftLength - node->length());
            node->right = std::move(a);
            update(node.get());
            return {std::move(node), std::move(b)};
        }
        const qint64 cut = at - leftLength;
        // The second half keeps the priority, so it may head what was right of it.
        NodePtr second = makeNode(node->chunk, node->start + cut, node->length() - cut, node->priority);
        second->right = std::move(node->right);
        update(second.get());
        node->measure(cut);
        update(node.get());
        return {std::move(node), std::move(second)};
    }

    static NodePtr merge(NodePtr a, NodePtr b)
    {
        if (!a)
            return b;
        if (!b)
            return a;
        if (a->priority >= b->priority) {
            a->right = merge(std::move(a->right), std::move(b));
            update(a.get());
            return a;
        }
        b->left = merge(std::move(a), std::move(b->left));
        update(b.get());
        return b;
    }

    // What a descent counts its way down by.
    enum class By { Units, LineFeeds };
    struct Descent {
        // The node whose piece holds the place; none past the end.
        Node* node = nullptr;
        // What lies before that piece, or before the end.
        Counts before;
    };

    // Walks down to the piece holding unit `key`, or line feed `key` (from
    // 0), adding up what lies before it; the nodes passed go to `path`.
    static Descent descend(Node* node, By by, qint64 key, std::vector<Node*>* path = nullptr)
    {
        const auto measure = [by](const Counts& counts) { return by == By::Units ? counts.length : counts.lineFeeds; };
        Descent descent;
        while (node) {
            if (path)
                path->push_back(node);
            const Counts left = total(node->left.get());
            const qint64 base = measure(descent.before);
            if (key < base + measure(left)) {
                node = node->left.get();
                continue;
            }
            descent.before = descent.before + left;
            if (key < base + measure(left) + measure(node->piece)) {
                descent.node = node;
                return descent;
            }
            descent.before = descent.before + node->piece;
            node = node->right.get();
        }
        return descent;
    }

    static QString text(const Node* root, Offset from, Offset to)
    {
        QString text(std::max<qint64>(to - from, 0), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        Reader reader(root, from, to);
        for (TextPiece piece = reader.NextPiece(); !piece.isEmpty(); piece = reader.NextPiece()) {
            piece.WidenInto(out);
            out += piece.size();
        }
        return text;
    }

    // The pieces of a subtree that lie in [from, to), in order; the subtree
    // starts at base.
    static void collect(const Node* node, Offset base, Offset from, Offset to,
                        std::vector<std::tuple<std::shared_ptr<Chunk>, Offset, qint64>>& pieces)
    {
        if (!node || base >= to || base + node->total.length <= from)
            return;
        collect(node->left.get(), base, from, to, pieces);
        const Offset pieceStart = base + length(node->left.get());
        const Offset start = std::max(from, pieceStart);
        const Offset end = std::min(to, pieceStart + node->length());
        if (start < end)
            pieces.emplace_back(node->chunk, node->start + (start - pieceStart), end - start);
        collect(node->right.get(), pieceStart + node->length(), from, to, pieces);
    }

    // What is wrong with a subtree, or nothing.
    static QString check(const Node* node)
    {
        if (!node)
            return {};
        const Chunk& chunk = *node->chunk;
        const auto units = [&chunk](qint64 at) { return chunk.unit(at); };
        for (const Node* child : {node->left.get(), node->right.get()}) {
            if (child && child->priority > node->priority)
                return QStringLiteral("a child outranks its parent");
        }
        if (node->length() <= 0 || node->start < 0 || node->start + node->length() > chunk.size)
            return QStringLiteral("a piece outside its chunk");
        std::vector<std::uint32_t> lineFeeds;
        std::vector<std::uint32_t> bare;
        std::vector<std::uint32_t> surrogates;
        for (qsizetype at = 0; at < chunk.size; ++at) {
            if (units(at) == u'\n') {
                lineFeeds.push_back(std::uint32_t(at));
                if (at == 0 || units(at - 1) != u'\r')
                    bare.push_back(std::uint32_t(at));
            }
            if (at > 0 && surrogatePair(units(at - 1), units(at)))
                surrogates.push_back(std::uint32_t(at));
        }
        if (!std::equal(lineFeeds.begin(), lineFeeds.end(), chunk.lineFeeds.begin(), chunk.lineFeeds.end())
            || bare != chunk.bareLineFeeds || surrogates != chunk.surrogatePairs)
            return QStringLiteral("a chunk's line feeds or surrogate pairs are not where it says");
        Counts counted;
        for (qint64 at = node->start; at < node->start + node->length(); ++at) {
            const char16_t unit = units(at);
            counted = counted + Counts {1, unit == u'\n', 0, 0, unit, unit};
        }
        if (counted != node->piece)
            return QStringLiteral("a piece miscounts what it holds");
        for (const Node* child : {node->left.get(), node->right.get()}) {
            if (const QString problem = check(child); !problem.isEmpty())
                return problem;
        }
        if (sumsOf(node) != node->total)
            return QStringLiteral("a node's sums disagree with its subtree");
        return {};
    }

    static qint64 count(const Node* node)
    {
        return node ? 1 + count(node->left.get()) + count(node->right.get()) : 0;
    }
};

// Fragment

TextBuffer::Fragment::Fragment() = default;
TextBuffer::Fragment::Fragment(NodePtr root) : m_root(std::move(root)) {}
TextBuffer::Fragment::~Fragment() = default;
TextBuffer::Fragment::Fragment(Fragment&&) noexcept = default;
TextBuffer::Fragment& TextBuffer::Fragment::operator=(Fragment&&) noexcept = default;

qint64 TextBuffer::Fragment::Length() const
{
    return Tree::length(m_root.get());
}

QString TextBuffer::Fragment::Text() const
{
    return Tree::text(m_root.get(), 0, Length());
}

void TextBuffer::Fragment::Append(Fragment other)
{
    m_root = Tree::merge(std::move(m_root), std::move(other.m_root));
}

// Reader

TextBuffer::Reader::Reader(const TextBuffer& buffer, Offset from, Offset to)
    : Reader(buffer.m_root.get(), from, to)
{
}

TextBuffer::Reader::~Reader() = default;

TextBuffer::Reader::Reader(const Node* root, Offset from, Offset to)
    : m_from(std::max<Offset>(from, 0)), m_to(std::min(to, Tree::length(root)))
{
    if (m_from < m_to)
        descendLeft(root, 0);
}

void TextBuffer::Reader::descendLeft(const Node* node, Offset base)
{
    while (node) {
        const Offset pieceStart = base + Tree::length(node->left.get());
        const Offset pieceEnd = pieceStart + node->length();
        if (pieceEnd <= m_from) {
            base = pieceEnd;
            node = node->right.get();
            continue;
        }
        m_stack.emplace_back(node, pieceStart);
        if (pieceStart <= m_from)
            break;
        node = node->left.get();
    }
}

std::pair<const TextBuffer::Node*, Offset> TextBuffer::Reader::nextNode()
{
    while (!m_stack.empty()) {
        const auto [node, pieceStart] = m_stack.back();
        m_stack.pop_back();
        if (pieceStart >= m_to) {
            m_stack.clear();
            break;
        }
        descendLeft(node->right.get(), pieceStart + node->length());
        if (std::max(m_from, pieceStart) < std::min(m_to, pieceStart + node->length()))
            return {node, pieceStart};
    }
    return {nullptr, 0};
}

TextPiece TextBuffer::Reader::NextPiece()
{
    if (!m_latin1Left.isEmpty())
        return std::exchange(m_latin1Left, {});
    const auto [node, pieceStart] = nextNode();
    if (!node)
        return {};
    const Offset from = std::max(m_from, pieceStart);
    const Offset to = std::min(m_to, pieceStart + node->length());
    m_from = to;
    return node->chunk->piece(node->start + (from - pieceStart), to - from);
}

QStringView TextBuffer::Reader::Next()
{
    // Small enough to stay in the cache, large enough that a call does real work.
    constexpr qsizetype WidenedUnits = qsizetype(1) << 14;
    if (m_latin1Left.isEmpty()) {
        const TextPiece piece = NextPiece();
        if (!piece.IsOneByte())
            return piece.Utf16();
        m_latin1Left = piece;
    }
    if (!m_widened)
        m_widened = std::make_unique_for_overwrite<char16_t[]>(WidenedUnits);
    const TextPiece part = m_latin1Left.sliced(0, std::min(WidenedUnits, m_latin1Left.size()));
    m_latin1Left = m_latin1Left.sliced(part.size());
    part.WidenInto(m_widened.get());
    return QStringView(m_widened.get(), part.size());
}

// Builder

TextBuffer::Builder::Builder(qsizetype chunkUnits)
    : m_chunkUnits(std::max<qsizetype>(chunkUnits, 1)), m_nextChunkUnits(std::min(m_chunkUnits, DefaultAddChunkUnits))
{
}
TextBuffer::Builder::~Builder() = default;

void TextBuffer::Builder::Expect(qint64 units)
{
    if (units >= m_chunkUnits) {
        m_nextChunkUnits = m_chunkUnits;
        if (!m_indexArena)
            m_indexArena = std::make_shared<IndexArena>();
    }
}

std::shared_ptr<TextBuffer::Chunk> TextBuffer::Builder::newChunk(qsizetype capacity, bool utf16) const
{
    auto chunk = std::make_shared<Chunk>(capacity, utf16, true);
    if (m_presetHigh && !utf16)
        presetChunk(*chunk, m_presetHigh);
    if (m_indexArena)
        chunk->lineFeeds = Chunk::LineFeedIndex(Chunk::LineFeedIndex::allocator_type(m_indexArena));
    return chunk;
}

TextBuffer::Builder::Room TextBuffer::Builder::Reserve(qsizetype minUnits)
{
    if (m_chunks.empty() || m_chunks.back()->capacity - m_chunks.back()->size < minUnits) {
        // Text that needed UTF-16 up to the end of a chunk starts the next
        // one so, rather than in one byte a unit widened a moment later.
        const bool wide = !m_chunks.empty() && m_chunks.back()->endsWide(m_presetHigh);
        std::shared_ptr<Chunk> spare = std::move(m_spare);
        if (spare && !wide && spare->capacity >= minUnits)
            m_chunks.push_back(std::move(spare));
        else
            m_chunks.push_back(newChunk(std::max(m_nextChunkUnits, minUnits), wide));
        m_nextChunkUnits = std::min(m_nextChunkUnits * 2, m_chunkUnits);
        // Room for as many line feeds as the text so far has for its
        // length, so that the index is not copied as it grows.
        if (m_length > 0) {
            Chunk& chunk = *m_chunks.back();
            const double perUnit = double(m_lineFeeds) / double(m_length);
            chunk.lineFeeds.reserve(std::size_t(perUnit * double(chunk.capacity) * 1.05) + 16);
        }
    }
    const Chunk& chunk = *m_chunks.back();
    Room room;
    room.size = chunk.capacity - chunk.size;
    if (chunk.utf16)
        room.utf16 = chunk.wide() + chunk.size;
    else
        room.latin1 = chunk.latin1() + chunk.size;
    return room;
}

std::shared_ptr<const ChunkMemory> TextBuffer::Builder::SpareToPopulate()
{
    // Text written in UTF-16 likely goes on so, in a chunk other than the spare.
    if (!m_chunks.empty() && m_chunks.back()->utf16)
        return nullptr;
    if (!Spare().latin1 || m_spare.get() == m_populated)
        return nullptr;
    m_populated = m_spare.get();
    return m_spare->memory;
}

TextBuffer::Builder::Room TextBuffer::Builder::Spare()
{
    if (!m_chunks.empty() && m_chunks.back()->endsWide(m_presetHigh))
        return {};
    if (!m_spare)
        m_spare = newChunk(m_nextChunkUnits, false);
    return {m_spare->latin1(), nullptr, m_spare->capacity};
}

bool TextBuffer::Builder::WritesWide() const
{
    if (m_chunks.empty())
        return false;
    const Chunk& chunk = *m_chunks.back();
    return chunk.utf16 && (chunk.capacity > chunk.size || chunk.endsWide(m_presetHigh));
}

void TextBuffer::Builder::Widen()
{
    if (!m_chunks.empty())
        m_chunks.back()->widen();
}

const unsigned char* TextBuffer::Builder::BytesGiven()
{
    if (!m_bytes)
        m_bytes = std::make_unique<std::array<unsigned char, 0x10000>>();
    // The bytes the last chunk gave out are forgotten when another is written.
    const Chunk* const chunk = m_chunks.empty() ? nullptr : m_chunks.back().get();
    if (chunk != m_bytesOf) {
        for (const char16_t given : m_givenUnits)
            (*m_bytes)[given] = 0;
        m_givenUnits.clear();
        m_bytesOf = chunk;
        // A preset chunk has given out its bytes from the start; a unit two
        // bytes stand for takes the first.
        m_window = chunk && !chunk->utf16 ? chunk->window : 0;
        for (int at = 0; chunk && !chunk->utf16 && at < int(chunk->high.size()); ++at) {
            const char16_t unit = chunk->high[std::size_t(at)];
            if (unit != 0 && (*m_bytes)[unit] == 0) {
                (*m_bytes)[unit] = static_cast<unsigned char>(0x80 + at);
                m_givenUnits.push_back(unit);
            }
        }
    }
    return m_bytes->data();
}

void TextBuffer::Builder::presetChunk(Chunk& chunk, HighUnits high)
{
    std::copy_n(high, chunk.high.size(), chunk.high.begin());
    chunk.highCount = int(chunk.high.size());
    chunk.presetFrom = high;
    // Latin-1 is what a chunk's bytes stand for without a table of its own.
    chunk.ownHigh = high != Latin1HighUnits();
}

void TextBuffer::Builder::PresetHigh(HighUnits high)
{
    m_presetHigh = high;
    m_spare.reset();
    if (!high || m_chunks.empty())
        return;
    Chunk& chunk = *m_chunks.back();
    if (!chunk.utf16 && chunk.highCount == 0 && chunk.window == 0) {
        presetChunk(chunk, high);
        // Forgets what it knew of the chunk's bytes, which are others now.
        m_bytesOf = nullptr;
    }
}

bool TextBuffer::Builder::HighStands(HighUnits high) const
{
    if (m_chunks.empty() || !high)
        return false;
    const Chunk& chunk = *m_chunks.back();
    return !chunk.utf16 && (chunk.presetFrom == high || chunk.highUnits() == high);
}

HighUnits TextBuffer::Builder::WrittenHigh() const
{
    if (m_chunks.empty() || m_chunks.back()->utf16)
        return nullptr;
    return m_chunks.back()->highUnits();
}

char TextBuffer::Builder::ByteFor(char16_t unit)
{
    BytesGiven();
    Chunk& chunk = *m_chunks.back();
    // Surrogates stay in UTF-16, where the chunk notes its pairs.
    if (QChar::isSurrogate(unit))
        return 0;
    unsigned char& byte = (*m_bytes)[unit];
    // The first letter of an alphabet past Latin-1 opens a window on its
    // block, from where it starts, unless the chunk has given out more
    // bytes than the window leaves.
    constexpr int Given = WindowByte - 0x80;
    if (byte == 0 && chunk.window == 0 && !chunk.presetFrom && chunk.highCount <= Given && windowFor(unit) != 0) {
        chunk.window = m_window = windowFor(unit);
        chunk.highEnd = Given;
        for (int at = 0; at < WindowUnits; ++at) {
            const auto windowUnit = char16_t(chunk.window + at);
            chunk.high[std::size_t(Given + at)] = windowUnit;
            (*m_bytes)[windowUnit] = static_cast<unsigned char>(WindowByte + at);
            m_givenUnits.push_back(windowUnit);
        }
    }
    if (byte == 0 && chunk.highCount < chunk.highEnd) {
        byte = static_cast<unsigned char>(0x80 + chunk.highCount);
        chunk.high[std::size_t(chunk.highCount++)] = unit;
        m_givenUnits.push_back(unit);
    }
    return char(byte);
}

void TextBuffer::Builder::Commit(qsizetype units, std::span<const std::uint32_t> lineFeeds, LineFeeds after)
{
    Chunk& chunk = *m_chunks.back();
    const std::size_t before = chunk.lineFeeds.size();
    chunk.lineFeeds.insert(chunk.lineFeeds.end(), lineFeeds.begin(), lineFeeds.end());
    std::uint32_t* const noted = chunk.lineFeeds.data() + before;
    const std::uint32_t base = std::uint32_t(chunk.size);
    // In one pass: the offsets move to the chunk's count, and the longest
    // line is measured as its line feeds go by.
    qint64 lineStart = m_lineStart - m_length;
    qint64 longest = m_longestLine;
    for (std::size_t i = 0; i < lineFeeds.size(); ++i) {
        const std::uint32_t at = lineFeeds[i];
        noted[i] = at + base;
        longest = std::max(longest, qint64(at) + 1 - lineStart);
        lineStart = qint64(at) + 1;
    }
    m_longestLine = longest;
    m_lineStart = m_length + lineStart;
    m_lineFeeds += qint64(lineFeeds.size());
    // Loaded text has CR LF line breaks: an LF alone is rare.
    const auto bare = [&](auto units) {
        for (std::size_t i = 0; i < lineFeeds.size(); ++i) {
            if (noted[i] == 0 || units[noted[i] - 1] != u'\r')
                chunk.bareLineFeeds.push_back(noted[i]);
        }
    };
    if (after == LineFeeds::AnyAfter) {
        if (chunk.utf16)
            bare(chunk.wide());
        else
            bare(reinterpret_cast<const unsigned char*>(chunk.latin1()));
    }
    chunk.noteSurrogatePairs(chunk.size, units);
    chunk.size += units;
    m_length += units;
}

TextBuffer TextBuffer::Builder::Finish()
{
    TextBuffer buffer;
    m_spare.reset();
    // Indexes cut from the arena keep their room: a smaller copy would not
    // free the arena's pages.
    const bool arena = bool(m_indexArena);
    if (arena)
        std::exchange(m_indexArena, nullptr)->Close();
    for (std::shared_ptr<Chunk>& chunk : m_chunks) {
        if (chunk->size == 0)
            continue;
        // The index goes to its size where the guess of its room was far off.
        if (!arena && chunk->lineFeeds.capacity() > chunk->lineFeeds.size() + chunk->lineFeeds.size() / 8 + 64)
            chunk->lineFeeds.shrink_to_fit();
        chunk->bareLineFeeds.shrink_to_fit();
        chunk->surrogatePairs.shrink_to_fit();
        const qint64 size = chunk->size;
        buffer.m_root = Tree::merge(std::move(buffer.m_root),
                                    Tree::makeNode(chunk, 0, size, buffer.nextPriority()));
    }
    // Typing at the end of the text goes on in the last chunk, whose free
    // room costs nothing until then: typed units below 256 go one byte a
    // unit there when its bytes from 0x80 up stand for none of its own.
    if (!m_chunks.empty()) {
        Chunk& last = *m_chunks.back();
        last.memory->ReleaseAfter(size_t(last.size) * (last.utf16 ? 2 : 1));
        if (!last.utf16 && last.highCount == 0 && last.window == 0)
            last.ownHigh = false;
        if (last.utf16 || !last.ownHigh)
            (last.utf16 ? buffer.m_utf16Adds : buffer.m_latin1Adds) = m_chunks.back();
    }
    buffer.m_addChunkUnits = std::min(m_chunkUnits, DefaultAddChunkUnits);
    buffer.m_longestLineAsBuilt = std::max(m_longestLine, m_length - m_lineStart);
    m_chunks.clear();
    // A chunk made later may lie where the last one did: its bytes are its own.
    if (m_bytes)
        BytesGiven();
    m_length = m_lineStart = m_longestLine = m_lineFeeds = 0;
    // The next text may be of another encoding.
    m_presetHigh = nullptr;
    m_populated = nullptr;
    m_nextChunkUnits = std::min(m_chunkUnits, DefaultAddChunkUnits);
    return buffer;
}

// TextBuffer

TextBuffer::TextBuffer() = default;

TextBuffer::TextBuffer(QStringView text, qsizetype chunkUnits) : m_addChunkUnits(std::max<qsizetype>(chunkUnits, 1))
{
    Insert(0, text);
}

TextBuffer::~TextBuffer() = default;
TextBuffer::TextBuffer(TextBuffer&&) noexcept = default;
TextBuffer& TextBuffer::operator=(TextBuffer&&) noexcept = default;

std::uint32_t TextBuffer::nextPriority()
{
    // xorshift32: cheap, and the same tree shape on every run.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    return m_seed;
}

qint64 TextBuffer::Length() const
{
    return Tree::length(m_root.get());
}

qint64 TextBuffer::LineCount() const
{
    return Tree::total(m_root.get()).lineFeeds + 1;
}

std::shared_ptr<TextBuffer::Chunk>& TextBuffer::addChunkFor(QStringView text)
{
    const bool latin1 = std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < 256; });
    return latin1 ? m_latin1Adds : m_utf16Adds;
}

TextBuffer::NodePtr TextBuffer::storeText(QStringView text)
{
    std::shared_ptr<Chunk>& adds = addChunkFor(text);
    if (!adds || adds->capacity - adds->size < text.size())
        adds = std::make_shared<Chunk>(std::max(m_addChunkUnits, text.size()), &adds == &m_utf16Adds);
    const qsizetype start = adds->size;
    adds->append(text);
    return Tree::makeNode(adds, start, text.size(), nextPriority());
}

// Typing appends to the piece the last keystroke made, so a run of typed
// characters stays one piece.
bool TextBuffer::extendLastTyped(Offset offset, QStringView text)
{
    const std::shared_ptr<Chunk>& adds = addChunkFor(text);
    if (!adds || offset == 0 || adds->capacity - adds->size < text.size())
        return false;
    std::vector<Node*> path;
    const Tree::Descent at = Tree::descend(m_root.get(), Tree::By::Units, offset - 1, &path);
    Node* const node = at.node;
    if (!node || at.before.length + node->length() != offset || node->chunk != adds
        || node->start + node->length() != adds->size)
        return false;

    adds->append(text);
    node->measure(node->length() + text.size());
    for (auto onPath = path.rbegin(); onPath != path.rend(); ++onPath)
        Tree::update(*onPath);
    return true;
}

void TextBuffer::Append(TextBuffer&& tail)
{
    // The longest line holds when this text's last line has ended.
    const qint64 length = Length();
    const bool linesEnd = length == 0 || At(length - 1) == u'\n';
    m_longestLineAsBuilt = linesEnd && m_longestLineAsBuilt >= 0 && tail.m_longestLineAsBuilt >= 0
        ? std::max(m_longestLineAsBuilt, tail.m_longestLineAsBuilt)
        : -1;
    m_root = Tree::merge(std::move(m_root), std::move(tail.m_root));
    // Typing goes on after the tail's text.
    if (tail.m_latin1Adds)
        m_latin1Adds = std::move(tail.m_latin1Adds);
    if (tail.m_utf16Adds)
        m_utf16Adds = std::move(tail.m_utf16Adds);
}

std::optional<qint64> TextBuffer::LongestLineAsBuilt() const
{
    if (m_longestLineAsBuilt < 0)
        return std::nullopt;
    return m_longestLineAsBuilt;
}

void TextBuffer::Insert(Offset offset, QStringView text)
{
    m_longestLineAsBuilt = -1;
    offset = std::clamp<Offset>(offset, 0, Length());
    while (!text.isEmpty()) {
        const QStringView part = text.first(std::min(text.size(), MaxChunkUnits));
        if (!extendLastTyped(offset, part)) {
            auto [left, right] = Tree::split(std::move(m_root), offset);
            m_root = Tree::merge(Tree::merge(std::move(left), storeText(part)), std::move(right));
        }
        offset += part.size();
        text = text.sliced(part.size());
    }
}

void TextBuffer::Remove(Offset offset, qint64 length)
{
    Take(offset, length);
}

TextBuffer::Fragment TextBuffer::Take(Offset offset, qint64 length)
{
    m_longestLineAsBuilt = -1;
    offset = std::clamp<Offset>(offset, 0, Length());
    length = std::clamp<qint64>(length, 0, Length() - offset);
    if (length == 0)
        return {};
    auto [left, rest] = Tree::split(std::move(m_root), offset);
    auto [middle, right] = Tree::split(std::move(rest), length);
    m_root = Tree::merge(std::move(left), std::move(right));
    return Fragment(std::move(middle));
}

TextBuffer TextBuffer::Copy(Offset offset, qint64 length) const
{
    offset = std::clamp<Offset>(offset, 0, Length());
    length = std::clamp<qint64>(length, 0, Length() - offset);
    std::vector<std::tuple<std::shared_ptr<Chunk>, Offset, qint64>> pieces;
    Tree::collect(m_root.get(), 0, offset, offset + length, pieces);
    TextBuffer copy;
    for (auto& [chunk, start, units] : pieces)
        copy.m_root = Tree::merge(std::move(copy.m_root), Tree::makeNode(std::move(chunk), start, units, copy.nextPriority()));
    return copy;
}

void TextBuffer::Put(Offset offset, Fragment fragment)
{
    m_longestLineAsBuilt = -1;
    if (!fragment.m_root)
        return;
    offset = std::clamp<Offset>(offset, 0, Length());
    auto [left, right] = Tree::split(std::move(m_root), offset);
    m_root = Tree::merge(Tree::merge(std::move(left), std::move(fragment.m_root)), std::move(right));
}

char16_t TextBuffer::At(Offset offset) const
{
    if (offset < 0)
        return u'\0';
    const Tree::Descent at = Tree::descend(m_root.get(), Tree::By::Units, offset);
    return at.node ? at.node->chunk->unit(at.node->start + offset - at.before.length) : u'\0';
}

QString TextBuffer::Text() const
{
    return Text(0, Length());
}

QString TextBuffer::Text(Offset offset, qint64 length) const
{
    offset = std::clamp<Offset>(offset, 0, Length());
    length = std::clamp<qint64>(length, 0, Length() - offset);
    return Tree::text(m_root.get(), offset, offset + length);
}

Offset TextBuffer::LineStart(LineNumber line) const
{
    if (line <= 0)
        return 0;
    if (line >= LineCount())
        return Length();
    // The start of a line is just after the line-th LF.
    const Tree::Descent at = Tree::descend(m_root.get(), Tree::By::LineFeeds, line - 1);
    const Chunk& chunk = *at.node->chunk;
    const qint64 index = chunk.firstLineFeedAtOrAfter(at.node->start) + (line - 1 - at.before.lineFeeds);
    return at.before.length + (chunk.lineFeeds[size_t(index)] - at.node->start) + 1;
}

template <typename Visit>
void TextBuffer::walkLineFeeds(Offset from, Offset to, Visit visit) const
{
    // The pieces as the reader walks them, but their line feeds from the
    // chunks' indexes, not their units.
    Reader pieces(*this, from, to);
    for (auto [node, pieceStart] = pieces.nextNode(); node; std::tie(node, pieceStart) = pieces.nextNode()) {
        const Chunk& chunk = *node->chunk;
        const Offset first = node->start + std::max<Offset>(from - pieceStart, 0);
        const Offset end = node->start + std::min(node->length(), to - pieceStart);
        const std::uint32_t* const index = chunk.lineFeeds.data();
        const std::span<const std::uint32_t> lineFeeds(index + chunk.firstLineFeedAtOrAfter(first),
                                                       index + chunk.firstLineFeedAtOrAfter(end));
        if (!visit(lineFeeds, pieceStart - node->start))
            return;
    }
}

std::vector<Offset> TextBuffer::LineStarts(std::span<const LineNumber> lines) const
{
    std::vector<Offset> starts;
    starts.reserve(lines.size());
    auto wanted = lines.begin();
    for (; wanted != lines.end() && *wanted <= 0; ++wanted)
        starts.push_back(0);
    const qint64 lineCount = LineCount();
    const auto inText = [&] { return wanted != lines.end() && *wanted < lineCount; };
    if (inText()) {
        // A line starts just after the LF before it: the pieces are walked
        // from the first wanted line's LF on, counting their LFs.
        qint64 lineFeedsBefore = *wanted - 1;
        walkLineFeeds(LineStart(*wanted) - 1, Length(), [&](std::span<const std::uint32_t> lineFeeds, Offset base) {
            const qint64 here = qint64(lineFeeds.size());
            for (; inText() && *wanted - 1 < lineFeedsBefore + here; ++wanted)
                starts.push_back(base + lineFeeds[size_t(*wanted - 1 - lineFeedsBefore)] + 1);
            lineFeedsBefore += here;
            return inText();
        });
    }
    // Lines past the last start where the text ends.
    for (; wanted != lines.end(); ++wanted)
        starts.push_back(Length());
    return starts;
}

Offset TextBuffer::LineEnd(LineNumber line) const
{
    if (line + 1 >= LineCount())
        return Length();
    const Offset start = LineStart(line);
    Offset end = LineStart(line + 1) - 1;
    if (end > start && At(end - 1) == u'\r')
        --end;
    return end;
}

QString TextBuffer::LineText(LineNumber line) const
{
    const Offset start = LineStart(line);
    return Text(start, LineEnd(line) - start);
}

LineNumber TextBuffer::LineOf(Offset offset) const
{
    return CountsBefore(offset).lineFeeds;
}

TextBuffer::Counts TextBuffer::CountsBefore(Offset offset) const
{
    offset = std::clamp<Offset>(offset, 0, Length());
    const Tree::Descent at = Tree::descend(m_root.get(), Tree::By::Units, offset);
    if (!at.node)
        return at.before;
    return at.before + at.node->chunk->countsOf(at.node->start, offset - at.before.length);
}

qint64 TextBuffer::CrLfBefore(Offset offset) const
{
    return CountsBefore(offset).crLfPairs;
}

void TextBuffer::ForEachLineFeed(Offset from, Offset to, const std::function<void(Offset)>& lineFeed) const
{
    walkLineFeeds(from, to, [&](std::span<const std::uint32_t> lineFeeds, Offset base) {
        for (const std::uint32_t at : lineFeeds)
            lineFeed(base + at);
        return true;
    });
}

qint64 TextBuffer::PieceCount() const
{
    return Tree::count(m_root.get());
}

qint64 TextBuffer::OneByteUnits() const
{
    qint64 units = 0;
    Reader pieces(*this, 0, Length());
    for (TextPiece piece = pieces.NextPiece(); !piece.isEmpty(); piece = pieces.NextPiece())
        units += piece.IsOneByte() ? piece.size() : 0;
    return units;
}

QString TextBuffer::CheckTree() const
{
    return Tree::check(m_root.get());
}

bool TextBuffer::Same(const TextBuffer& a, const TextBuffer& b, const std::function<bool()>& stop)
{
    constexpr qint64 StopCheckUnits = qint64(1) << 18;
    if (a.Length() != b.Length() || a.LineCount() != b.LineCount())
        return false;
    TextBuffer::Reader left(a, 0, a.Length());
    TextBuffer::Reader right(b, 0, b.Length());
    QStringView x = left.Next();
    QStringView y = right.Next();
    qint64 sinceCheck = 0;
    while (!x.isEmpty() && !y.isEmpty()) {
        const qsizetype n = std::min(x.size(), y.size());
        if (std::memcmp(x.utf16(), y.utf16(), size_t(n) * sizeof(char16_t)) != 0)
            return false;
        x = x.size() == n ? left.Next() : x.sliced(n);
        y = y.size() == n ? right.Next() : y.sliced(n);
        sinceCheck += n;
        if (stop && sinceCheck >= StopCheckUnits) {
            if (stop())
                return false;
            sinceCheck = 0;
        }
    }
    return x.isEmpty() && y.isEmpty();
}
