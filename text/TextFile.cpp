#include "text/TextFile.h"

#include "text/TextFileIO.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <sys/mman.h>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Older C libraries lack the name; kernels before 5.14 refuse it, and the
// loader then makes the pages itself.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Large enough to keep system calls few, small enough that the bytes and
// their text stay in the cache while they are decoded and indexed.
constexpr qsizetype ReadPieceBytes = qsizetype(1) << 18;
// Text is encoded this much at a time.
constexpr qsizetype EncodePieceUnits = qsizetype(1) << 16;
// The longest preamble.
constexpr qsizetype PreambleBytes = 3;

// After bytes that did not stand as they are, this many reads go to the
// loader's buffers before the text's storage is tried again.
constexpr int AsideReads = 64;
// Room ahead of where LF text is written, beyond that for the CRs its LFs
// are expected to add.
constexpr qsizetype GapMarginUnits = 1024;
// Files from this size on are read on a thread of their own, a piece ahead
// of the one being taken.
constexpr qint64 ReadAheadFromBytes = qint64(1) << 22;

// A thread that reads a file one piece at a time, each into the place it is
// given, while the thread that gave it takes the piece before. Nothing is
// read unless asked; the destructor waits for a read under way. A piece
// takes tens of microseconds either side, less than waking a sleeping
// thread can, so each side spins a while before it sleeps.
class ReadAhead {
public:
    explicit ReadAhead(FileReader& file) : m_file(file), m_thread([this] { run(); }) {}
    ~ReadAhead()
    {
        await(Asked);
        m_state.store(Quit, std::memory_order_release);
        m_state.notify_one();
        m_thread.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Reads into `bytes`; then, while the reader would wait, makes the
    // pages of `prepare` without writing them.
    void Start(char* bytes, qsizetype size, TextLoader::Destination prepare = {})
    {
        m_bytes = bytes;
        m_size = size;
        m_prepare = prepare;
        m_state.store(Asked, std::memory_order_release);
        m_state.notify_one();
    }
    // The bytes the read started last put there, or what it raised.
    qsizetype Wait()
    {
        await(Asked);
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        return m_got;
    }

private:
    enum State { Idle, Asked, Quit };

    // Until the state is no longer `from`, spinning a while before sleeping:
    // a sleeping thread here can take a millisecond to wake, and a rule that
    // slept at once after a long wait kept both sides sleeping from then on.
    State await(State from, std::chrono::microseconds spin = SpinBeforeSleep)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        for (int spins = 1;; ++spins) {
            const State now = m_state.load(std::memory_order_acquire);
            if (now != from)
                return now;
            if (spins % 64 == 0 && Clock::now() - start >= spin)
                break;
#if defined(__SSE2__)
            _mm_pause();
#endif
        }
        for (;;) {
            m_state.wait(from, std::memory_order_acquire);
            const State now = m_state.load(std::memory_order_acquire);
            if (now != from)
                return now;
        }
    }

    void run()
    {
        // The first piece comes after the loader has read and taken the
        // one before, which takes longer than a spin; sleeping through it
        // would start the two sides sleeping through each hand-over.
        for (std::chrono::microseconds spin = FirstSpin; await(Idle, spin) == Asked; spin = SpinBeforeSleep) {
            const TextLoader::Destination prepare = m_prepare;
            try {
                m_got = m_file.Read(m_bytes, m_size);
            } catch (...) {
                m_got = 0;
                m_error = std::current_exception();
            }
            m_state.store(Idle, std::memory_order_release);
            m_state.notify_one();
            // The loader may be writing there already: the pages are made
            // as a write would make them, and nothing in them changes.
            if (prepare.bytes)
                madvise(prepare.bytes, size_t(prepare.size), MADV_POPULATE_WRITE);
        }
    }

    // A few pieces' time, and that of making a chunk's pages, for which the
    // reader keeps the loader waiting every eighth piece; a read from a slow
    // disk takes longer, and the waiting side then sleeps.
    static constexpr std::chrono::microseconds SpinBeforeSleep {2000};
    static constexpr std::chrono::microseconds FirstSpin {50000};

    FileReader& m_file;
    std::atomic<State> m_state {Idle};
    char* m_bytes = nullptr;
    qsizetype m_size = 0;
    TextLoader::Destination m_prepare;
    qsizetype m_got = 0;
    std::exception_ptr m_error;
    std::thread m_thread;
};

} // namespace

TextLoader::TextLoader(const TEncoding& defaultEncoding, qint64 maxLength, qsizetype chunkUnits)
    : m_defaultEncoding(defaultEncoding), m_builder(chunkUnits), m_normalizer(m_builder, maxLength)
{
}

TextLoader::~TextLoader() = default;

bool TextLoader::straightIntoText() const
{
    return m_detected && m_asideFor == 0 && !m_failed && m_decoder->PassesAscii() && !m_decoder->HoldsPart()
        && !m_normalizer.Cut() && !m_normalizer.TooLong();
}

std::optional<qsizetype> TextLoader::gapFor(qsizetype roomUnits) const
{
    // Room for the CRs the LFs of that many bytes will add, judged by the
    // text so far, a quarter more, and a margin; none for a text of short
    // lines, which would leave too little room to read into, and goes aside.
    const qint64 length = m_builder.Length();
    const double perUnit = length > 0 ? double(m_builder.LineFeedCount()) / double(length) : 1.0 / 32;
    if (perUnit > 0.25)
        return std::nullopt;
    return qsizetype(perUnit * 1.25 * double(roomUnits)) + GapMarginUnits;
}

TextLoader::Destination TextLoader::Next(qsizetype most)
{
    most = std::max<qsizetype>(most, 1);
    m_current = {};
    if (m_lineFeedText && straightIntoText()) {
        flushCarriedCR();
        TextBuffer::Builder::Room room = m_builder.Reserve(1);
        std::optional<qsizetype> gap = gapFor(room.size);
        // What is left of this chunk when a gap and a little more fit
        // there; else the next chunk.
        if (room.latin1 && gap && room.size <= *gap + GapMarginUnits) {
            room = m_builder.Reserve(room.size + 1);
            gap = gapFor(room.size);
        }
        if (room.latin1 && gap && room.size > *gap && straightIntoText()) {
            m_current = {room.latin1 + *gap, std::min(room.size - *gap, most), room.latin1 + room.size, nullptr, true};
            return {m_current.bytes, m_current.size};
        }
    } else if (straightIntoText()) {
        // What is left of the chunk being written, after a CR that waits
        // there for its LF; a new chunk, with the CR, when it is full.
        const TextBuffer::Builder::Room room = m_builder.Reserve(m_carriedCR ? 2 : 1);
        if (room.latin1) {
            if (m_carriedCR)
                room.latin1[0] = '\r';
            const qsizetype carried = m_carriedCR ? 1 : 0;
            m_current = {room.latin1 + carried, std::min(room.size - carried, most), room.latin1 + room.size};
            return {m_current.bytes, m_current.size};
        }
    }
    m_current = {asideBuffer(m_asideIndex, most), most, nullptr};
    return {m_current.bytes, m_current.size};
}

TextLoader::Destination TextLoader::Ahead(qsizetype count, qsizetype most)
{
    most = std::max<qsizetype>(most, 1);
    settle(count);
    m_ahead = {};
    m_aheadPayload = m_payload + count;
    if (m_current.roomEnd && straightIntoText()) {
        // Right after these bytes, while they stand as they are there; in
        // the next chunk when they fill this one.
        char* const after = m_current.bytes + count;
        if (m_current.roomEnd > after) {
            m_ahead = {after, std::min<qsizetype>(m_current.roomEnd - after, most), m_current.roomEnd, nullptr,
                       m_current.gapped};
        } else if (m_current.gapped) {
            // A gap into the next chunk, where the text goes once this one
            // is full; not when these bytes fill that chunk already.
            const TextBuffer::Builder::Room next = m_builder.Spare();
            const std::optional<qsizetype> gap = gapFor(next.size);
            const bool inNext = next.latin1 && m_current.roomEnd == next.latin1 + next.size;
            if (m_payload + count < m_expected && !inNext && next.latin1 && gap && next.size > *gap)
                m_ahead = {next.latin1 + *gap, std::min(next.size - *gap, most), next.latin1 + next.size, nullptr,
                           true};
        } else if (m_payload + count < m_expected) {
            // A byte in when these end in a CR, which may be carried there.
            const TextBuffer::Builder::Room next = m_builder.Spare();
            const qsizetype lead = count > 0 && after[-1] == '\r' ? 1 : 0;
            if (next.latin1 && next.size > lead)
                m_ahead = {next.latin1 + lead, std::min(next.size - lead, most), next.latin1 + next.size, next.latin1};
        }
    } else if (!m_current.roomEnd && m_detected && !(m_decoder->PassesAscii() && m_asideFor <= 1)) {
        // The other of the two buffers, while these are decoded; not when
        // the text may take the next bytes as they are.
        m_ahead = {asideBuffer(1 - m_asideIndex, most), most, nullptr};
    }
    return {m_ahead.bytes, m_ahead.size};
}

TextLoader::Destination TextLoader::Prepare()
{
    // The text's next chunk, while the one before is read into or written:
    // a read into a chunk whose pages are not made yet makes them, and the
    // loader waits for it. Not when the file ends before that chunk.
    if (!m_ahead.bytes)
        return {};
    const qint64 preamble = m_detected ? m_detected->preambleLength : 0;
    if (m_ahead.roomEnd && m_aheadPayload + (m_ahead.roomEnd - m_ahead.bytes) >= m_expected - preamble)
        return {};
    const TextBuffer::Builder::Room next = m_builder.Spare();
    if (!next.latin1 || next.latin1 == m_prepared)
        return {};
    m_prepared = next.latin1;
    return {next.latin1, next.size};
}

char* TextLoader::asideBuffer(int index, qsizetype size)
{
    ScratchMemory& buffer = m_asides[index];
    if (buffer.size() < size_t(size))
        buffer = ScratchMemory(size_t(size));
    return buffer.data();
}

void TextLoader::settle(qsizetype count)
{
    char* const start = m_current.nextChunk;
    if (!start)
        return;
    // The chunk before is full: the next one starts, with the CR carried
    // from it before these bytes.
    const qsizetype carried = m_carriedCR ? 1 : 0;
    [[maybe_unused]] const TextBuffer::Builder::Room room = m_builder.Reserve(carried + 1);
    Q_ASSERT(room.latin1 == start);
    if (m_current.bytes != start + carried)
        std::memmove(start + carried, m_current.bytes, size_t(count));
    if (carried)
        start[0] = '\r';
    m_current = {start + carried, m_current.size, m_current.roomEnd};
}

bool TextLoader::Took(qsizetype count, const std::function<qsizetype()>& ahead)
{
    settle(count);
    const Slot current = std::exchange(m_current, std::exchange(m_ahead, {}));
    if (!current.roomEnd) {
        // Read aside: the bytes read ahead, if any, are in the other buffer.
        if (m_current.bytes)
            m_asideIndex = 1 - m_asideIndex;
        if (count <= 0)
            return false;
        if (m_asideFor > 0)
            --m_asideFor;
        flushCarriedCR();
        noteLineFeedText(QByteArrayView(current.bytes, count));
        takeAside(QByteArrayView(current.bytes, count));
        return false;
    }
    if (count <= 0)
        return false;
    // A CR carried from the last bytes stands before these.
    const qsizetype carried = m_carriedCR ? 1 : 0;
    const qsizetype units = count + carried;
    m_payload += count;
    m_carriedCR = false;
    qsizetype taken = 0;
    if (current.gapped)
        taken = m_normalizer.AppendAscii(QByteArrayView(current.bytes, units));
    else if (straightIntoText())
        taken = m_normalizer.TakeInPlace(units);
    if (taken == units)
        return false;
    char* const rest = current.bytes - carried + taken;
    // A CR at the end waits where it is for the next bytes, which may start
    // with its LF.
    if (!current.gapped && taken == units - 1 && rest[0] == '\r' && straightIntoText()) {
        m_carriedCR = true;
        return false;
    }
    // From a lone LF on, the text is read with a gap, from the next read.
    const bool lineFeed = !current.gapped && rest[0] == '\n';
    m_lineFeedText = m_lineFeedText || lineFeed;
    // The rest is decoded into the room it lies in, and so would the bytes
    // being read after it be written over: they are waited for, and both
    // are moved aside first.
    const qsizetype restUnits = units - taken;
    qsizetype more = 0;
    bool tookAhead = false;
    if (m_current.bytes) {
        more = ahead ? ahead() : 0;
        m_payload += more;
        tookAhead = true;
    }
    const qsizetype left = restUnits + more;
    char* const aside = asideBuffer(m_asideIndex, left);
    std::memcpy(aside, rest, size_t(restUnits));
    if (more > 0)
        std::memcpy(aside + restUnits, m_current.bytes, size_t(more));
    m_current = {};
    m_payload -= left;
    m_asideFor = lineFeed ? 0 : AsideReads;
    takeAside(QByteArrayView(aside, left));
    return tookAhead;
}

void TextLoader::noteLineFeedText(QByteArrayView bytes)
{
    // The first line break of the first bytes tells how the text breaks its
    // lines, before the text's storage is tried.
    if (m_lineFeedText || m_payload > 0)
        return;
    const auto lineFeed = static_cast<const char*>(std::memchr(bytes.data(), '\n', size_t(bytes.size())));
    m_lineFeedText = lineFeed && (lineFeed == bytes.data() || lineFeed[-1] != '\r');
}

void TextLoader::flushCarriedCR()
{
    if (!m_carriedCR)
        return;
    m_carriedCR = false;
    m_payload -= 1;
    takeAside(QByteArrayView("\r", 1));
}

void TextLoader::Feed(QByteArrayView bytes)
{
    // As a file is read: each piece read ahead while the one before is
    // taken, in reads of a third of the bytes, so that a run of them takes
    // turns in the loader's buffers or follows one another in the text.
    const qsizetype step = (bytes.size() + 2) / 3;
    m_expected = std::max(m_expected, m_payload + bytes.size());
    const auto read = [&bytes](Destination to) {
        const qsizetype count = std::min(to.size, bytes.size());
        std::memcpy(to.bytes, bytes.constData(), size_t(count));
        bytes = bytes.sliced(count);
        return count;
    };
    qsizetype count = read(Next(step));
    while (count > 0) {
        const Destination next = bytes.isEmpty() ? Destination() : Ahead(count, step);
        const qsizetype nextCount = next.bytes ? read(next) : 0;
        const bool aheadTaken = Took(count, [nextCount] { return nextCount; });
        if (next.bytes && !aheadTaken)
            count = nextCount;
        else
            count = bytes.isEmpty() ? 0 : read(Next(step));
    }
}

void TextLoader::takeAside(QByteArrayView bytes)
{
    if (m_detected) {
        decode(bytes, false);
        return;
    }
    // The preamble decides the encoding, and it may come in more than one
    // piece; the bytes are kept only until it is whole.
    if (m_head.isEmpty() && bytes.size() >= PreambleBytes) {
        m_detected = GetBufferEncoding(bytes.first(PreambleBytes).toByteArray(), m_defaultEncoding);
        m_decoder = std::make_unique<TDecoder>(m_detected->encoding);
        decode(bytes.sliced(m_detected->preambleLength), false);
        return;
    }
    m_head.append(bytes);
    if (m_head.size() < PreambleBytes)
        return;
    m_detected = GetBufferEncoding(m_head, m_defaultEncoding);
    m_decoder = std::make_unique<TDecoder>(m_detected->encoding);
    decode(QByteArrayView(m_head).sliced(m_detected->preambleLength), false);
    m_head = QByteArray();
}

bool TextLoader::Done() const
{
    // Past a U+0000 only strict UTF-8 still has something to say: an
    // ill-formed sequence anywhere fails the whole file. Past the longest
    // text nothing has: the file is refused.
    const bool strict = m_detected && m_detected->encoding.kind() == TEncoding::Kind::Utf8;
    return m_failed || m_normalizer.TooLong() || (m_normalizer.Cut() && !strict);
}

void TextLoader::decode(QByteArrayView bytes, bool last)
{
    if (m_failed)
        return;
    m_payload += bytes.size();
    // ASCII needs no decoder: it goes into the text in the same pass that
    // finds its line breaks, and the decoder takes what follows.
    if (m_decoder->PassesAscii() && !m_decoder->HoldsPart()) {
        const qsizetype ascii = m_normalizer.AppendAscii(bytes);
        bytes = bytes.sliced(std::min(ascii, bytes.size()));
        if (m_normalizer.TooLong())
            return;
    }
    if (!m_decoder->Decode(bytes, last, [this](TextPiece text) { m_normalizer.Append(text); }))
        m_failed = true;
}

LoadedText TextLoader::Finish()
{
    flushCarriedCR();
    if (!m_detected) {
        m_detected = GetBufferEncoding(m_head, m_defaultEncoding);
        m_decoder = std::make_unique<TDecoder>(m_detected->encoding);
        decode(QByteArrayView(m_head).sliced(m_detected->preambleLength), true);
    } else {
        decode({}, true);
    }
    LoadedText loaded {m_detected->encoding, std::nullopt, m_normalizer.TooLong()};
    if (!m_failed && !loaded.tooLong && !(m_payload > 0 && m_normalizer.UnitsSeen() == 0))
        loaded.text = m_builder.Finish();
    return loaded;
}

LoadedText LoadTextFile(const QString& fileName, const TEncoding& defaultEncoding, qint64 maxLength,
                        WorkProgress* progress)
{
    FileReader file(fileName);
    TextLoader loader(defaultEncoding, maxLength);
    loader.Expect(file.ReportedSize());
    // Declared after the loader, so that a read into its storage ends first.
    std::optional<ReadAhead> reader;
    if (file.ReportedSize() >= ReadAheadFromBytes)
        reader.emplace(file);
    qint64 read = 0;
    qsizetype got = 0;
    const auto readNext = [&] {
        const TextLoader::Destination to = loader.Next(ReadPieceBytes);
        got = file.Read(to.bytes, to.size);
    };
    readNext();
    while (got > 0) {
        read += got;
        if (progress) {
            progress->Report(read, file.ReportedSize());
            if (progress->Stopping()) {
                LoadedText abandoned {defaultEncoding, std::nullopt};
                abandoned.abandoned = true;
                return abandoned;
            }
        }
        // The next piece is read while this one is taken.
        const TextLoader::Destination next = reader ? loader.Ahead(got, ReadPieceBytes) : TextLoader::Destination();
        if (next.bytes)
            reader->Start(next.bytes, next.size, loader.Prepare());
        const bool aheadTaken = loader.Took(got, [&] {
            const qsizetype more = reader->Wait();
            read += more;
            return more;
        });
        if (loader.Done()) {
            // What is being read ahead lands before the loader finishes.
            reader.reset();
            break;
        }
        if (next.bytes && !aheadTaken)
            got = reader->Wait();
        else
            readNext();
    }
    // Nothing is read or made in the loader's storage while it finishes.
    reader.reset();
    return loader.Finish();
}

bool SaveTextFile(const QString& fileName, const TEncoding& encoding, bool writePreamble, const TextBuffer& text,
                  WorkProgress* progress)
{
    FileWriter file(fileName);
    if (writePreamble)
        file.Write(encoding.GetPreamble());
    TEncoder encoder(encoding);
    TextBuffer::Reader reader(text, 0, text.Length());
    qint64 written = 0;
    for (TextPiece piece = reader.NextPiece(); !piece.isEmpty(); piece = reader.NextPiece()) {
        // Bounded steps keep the encoder's buffer small whatever the piece.
        for (qsizetype at = 0; at < piece.size(); at += EncodePieceUnits) {
            const qsizetype units = std::min(EncodePieceUnits, piece.size() - at);
            file.Write(encoder.EncodePiece(piece.sliced(at, units), false));
            written += units;
            if (progress) {
                progress->Report(written, text.Length());
                // Until it is committed, the writer leaves nothing behind.
                if (progress->Stopping())
                    return false;
            }
        }
    }
    file.Write(encoder.Encode(QStringView(), true));
    if (!progress) {
        file.Commit();
        return true;
    }
    // The longest wait of a save is for the disk: it can be given up too,
    // and so can keeping the old contents aside, until the old file is
    // about to change.
    file.Sync();
    return file.Commit([progress] { return progress->Commit(); });
}
