#include "text/TextLoader.h"

#include "text/PageMemory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The longest preamble.
constexpr qsizetype PreambleBytes = 3;

// A thread that reads a file ahead of the loader, into the places where the
// loader will take the bytes: a room of the text's, where it takes them in
// order, then on into the text's next chunk, a piece at a time. The loader
// takes each piece as soon as it is read, and the reader goes on meanwhile,
// so that neither waits for the other but at a room's end, and then
// sleeps: a side that spun instead kept the core the other side needed
// whenever another program ran (an open 10 times slower beside two busy
// loops), and a wait that costs nothing more when the other side is
// descheduled keeps the open at its share of the machine.
//
// Reads are made at offsets of the reader's own, so that bytes read ahead
// that the loader does not take where they lie are read again where it
// wants them; nothing is read but where told, and Stop ends the reading
// before the loader writes where it was.
class ReadAhead {
public:
    ReadAhead(const ByteSource& source, qsizetype pieceBytes, LoadWaits* waits)
        : m_source(source), m_pieceBytes(pieceBytes), m_waits(waits), m_thread([this] { run(); })
    {
    }
    ~ReadAhead()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
        if (m_waits)
            *m_waits = m_counted;
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Reads the file from `offset` into the room at `to`, and on into
    // `beyond`; what it read before is forgotten.
    void Start(TextLoader::Destination to, qint64 offset, TextLoader::Beyond beyond)
    {
        std::unique_lock lock(m_mutex);
        if (!m_runs.empty())
            ++m_counted.restarts;
        stop(lock);
        m_runs.push_back({to.bytes, to.bytes, to.room, offset, TextLoader::Beyond::AfterCR, true});
        if (beyond.chunk)
            m_runs.push_back({beyond.chunk, beyond.chunk, beyond.size, 0, beyond.gap, false});
        m_wake.notify_all();
    }
    // The chunk after the last one given, read on into when the reading gets
    // there; nothing when it is among them already or the reading ended.
    void Extend(TextLoader::Beyond beyond)
    {
        const std::lock_guard lock(m_mutex);
        if (!beyond.chunk || m_runs.empty() || m_ended)
            return;
        for (const Run& run : m_runs) {
            if (run.room == beyond.chunk)
                return;
        }
        m_runs.push_back({beyond.chunk, beyond.chunk, beyond.size, 0, beyond.gap, false});
        m_wake.notify_all();
    }
    // Whether the reading goes, or may go, through `bytes` at `offset`.
    bool Covers(const char* bytes, qint64 offset)
    {
        const std::lock_guard lock(m_mutex);
        return find(bytes, offset) != Find::Elsewhere;
    }
    // The bytes read at `to` from `offset`, up to its size, once read: fewer
    // only at the end of the file. Reads them itself when the reading goes
    // elsewhere. Raises what reading them raised.
    qsizetype Take(TextLoader::Destination to, qint64 offset, const TextLoader::Beyond& beyond = {})
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            const Find found = find(to.bytes, offset);
            if (found == Find::Elsewhere) {
                lock.unlock();
                Start(to, offset, beyond);
                lock.lock();
                continue;
            }
            if (found == Find::Read) {
                const Run& run = m_runs[m_found];
                const qsizetype at = qsizetype(offset - run.offset);
                if (run.filled >= at + to.size || m_ended) {
                    if (run.filled < at + to.size && m_error && m_errorAt < offset + to.size)
                        std::rethrow_exception(m_error);
                    return std::clamp<qsizetype>(run.filled - at, 0, to.size);
                }
            }
            ++m_waiting;
            const Clock::time_point asleep = Clock::now();
            m_done.wait(lock);
            ++m_counted.loaderWaits;
            m_counted.loaderWaitMs += millisecondsSince(asleep);
            --m_waiting;
        }
    }
    // Has the system give the storage its pages when there is nothing to
    // read: the text's next chunk, which the loader will write, decoding.
    void Populate(std::shared_ptr<const ChunkMemory> memory)
    {
        const std::lock_guard lock(m_mutex);
        m_populate = std::move(memory);
        m_wake.notify_all();
    }
    // Nothing more is read, and no read is under way, until told again.
    void Stop()
    {
        std::unique_lock lock(m_mutex);
        stop(lock);
    }

private:
    // Where the file's bytes from `offset` on go, in the order read: a room
    // of the text's, the bytes placed when the reading gets there.
    struct Run {
        // The room as given, and where the bytes go in it once placed.
        char* room = nullptr;
        char* chunk = nullptr;
        qsizetype size = 0;
        qint64 offset = 0;
        qsizetype gap = TextLoader::Beyond::AfterCR;
        bool placed = false;
        qsizetype filled = 0;
        bool full() const { return filled == size; }
    };
    enum class Find { Read, NotYet, Elsewhere };

    // Which run reads `bytes` from `offset` (m_found): read or being read;
    // one the reading has not got to yet, whose bytes may go there; or none.
    Find find(const char* bytes, qint64 offset)
    {
        for (std::size_t i = 0; i < m_runs.size(); ++i) {
            const Run& run = m_runs[i];
            const qsizetype lead = run.gap >= 0 ? run.gap : 0;
            if (!run.placed) {
                const Run& before = m_runs[i - 1];
                const bool there = bytes >= run.room + lead && bytes <= run.room + lead + 1
                    && offset == before.offset + before.size;
                return there && !m_ended ? Find::NotYet : Find::Elsewhere;
            }
            if (bytes >= run.chunk && bytes < run.chunk + run.size && run.offset + (bytes - run.chunk) == offset) {
                m_found = i;
                return Find::Read;
            }
        }
        return Find::Elsewhere;
    }

    void stop(std::unique_lock<std::mutex>& lock)
    {
        m_stopping = true;
        m_done.wait(lock, [this] { return !m_reading; });
        m_stopping = false;
        m_runs.clear();
        m_ended = false;
        m_error = nullptr;
        m_wake.notify_all();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            Run* run = nullptr;
            const auto given = [&] {
                run = m_ended || m_stopping ? nullptr : next();
                return m_quit || run || m_populate;
            };
            if (!given()) {
                const Clock::time_point asleep = Clock::now();
                m_wake.wait(lock, given);
                ++m_counted.readerWaits;
                m_counted.readerWaitMs += millisecondsSince(asleep);
            }
            if (m_quit)
                return;
            if (!run) {
                std::shared_ptr<const ChunkMemory> memory = std::exchange(m_populate, nullptr);
                lock.unlock();
                memory->Populate();
                memory.reset();
                lock.lock();
                continue;
            }
            // Extend may move the runs while the lock is let go.
            const std::size_t index = std::size_t(run - m_runs.data());
            const qsizetype count = std::min(m_pieceBytes, run->size - run->filled);
            char* const at = run->chunk + run->filled;
            const qint64 offset = run->offset + run->filled;
            m_reading = true;
            lock.unlock();
            qsizetype got = 0;
            std::exception_ptr error;
            try {
                got = m_source.ReadAt(at, count, offset);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            ++m_counted.reads;
            m_reading = false;
            if (!m_stopping) {
                m_runs[index].filled += got;
                m_lastByte = got > 0 ? at[got - 1] : m_lastByte;
                if (error) {
                    m_error = error;
                    m_errorAt = offset;
                }
                m_ended = got == 0;
            }
            if (m_waiting > 0 || m_stopping)
                m_done.notify_all();
        }
    }

    // The run to read into next, placed in its chunk once the one before
    // is full: a gap in, or a byte in after a CR, which the loader carries.
    Run* next()
    {
        for (std::size_t i = 0; i < m_runs.size(); ++i) {
            Run& run = m_runs[i];
            if (!run.placed) {
                const Run& before = m_runs[i - 1];
                const qsizetype lead = run.gap >= 0 ? run.gap : (m_lastByte == '\r' ? 1 : 0);
                run.chunk = run.room + lead;
                run.size = std::max<qsizetype>(run.size - lead, 0);
                run.offset = before.offset + before.size;
                run.placed = true;
                m_done.notify_all();
            }
            if (!run.full())
                return &run;
        }
        return nullptr;
    }

    using Clock = std::chrono::steady_clock;
    static double millisecondsSince(Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    const ByteSource& m_source;
    const qsizetype m_pieceBytes;
    LoadWaits* const m_waits;
    LoadWaits m_counted;
    std::mutex m_mutex;
    // The reader waits on m_wake for runs, the loader on m_done for bytes
    // and for a read to end.
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<Run> m_runs;
    std::size_t m_found = 0;
    char m_lastByte = 0;
    // The file ended, or a read failed at m_errorAt, where the runs got to.
    bool m_ended = false;
    std::exception_ptr m_error;
    qint64 m_errorAt = 0;
    bool m_reading = false;
    bool m_stopping = false;
    int m_waiting = 0;
    bool m_quit = false;
    std::shared_ptr<const ChunkMemory> m_populate;
    std::thread m_thread;
};

} // namespace

TextLoader::TextLoader(const TEncoding& defaultEncoding, qint64 maxLength, const LoadTuning& tuning)
    : m_defaultEncoding(defaultEncoding), m_tuning(tuning), m_builder(tuning.chunkUnits), m_normalizer(m_builder, maxLength)
{
}

TextLoader::~TextLoader() = default;

std::shared_ptr<const ChunkMemory> TextLoader::SpareToPopulate()
{
    // Text read into the text's storage has its pages given as it is read.
    if (m_current.roomEnd || !m_detected || m_failed)
        return nullptr;
    return m_builder.SpareToPopulate();
}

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
    const double perUnit =
        length > 0 ? double(m_builder.LineFeedCount()) / double(length) : m_tuning.firstLineFeedsPerUnit;
    if (perUnit > m_tuning.gapLineFeedsAtMost)
        return std::nullopt;
    return qsizetype(perUnit * m_tuning.gapGrowth * double(roomUnits)) + m_tuning.gapMarginUnits;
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
        if (room.latin1 && gap && room.size <= *gap + m_tuning.gapMarginUnits) {
            room = m_builder.Reserve(room.size + 1);
            gap = gapFor(room.size);
        }
        if (room.latin1 && gap && room.size > *gap && straightIntoText()) {
            m_current = {room.latin1 + *gap, std::min(room.size - *gap, most), room.latin1 + room.size, nullptr, true};
            return destinationOf(m_current);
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
            return destinationOf(m_current);
        }
    }
    m_current = {asideBuffer(m_asideIndex, most), most, nullptr};
    return destinationOf(m_current);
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
            const std::optional<qsizetype> gap =
                next.latin1 && next.latin1 == std::exchange(m_followingChunk, nullptr) ? m_followingGap : gapFor(next.size);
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
    } else if (!m_current.roomEnd && m_detected
               && !(m_decoder->PassesAscii() && m_asideFor <= 1 && !m_builder.WritesWide())) {
        // The other of the two buffers, while these are decoded; not when
        // the text may take the next bytes as they are, one byte a unit.
        m_ahead = {asideBuffer(1 - m_asideIndex, most), most, nullptr};
    }
    return destinationOf(m_ahead);
}

TextLoader::Destination TextLoader::destinationOf(const Slot& slot)
{
    return {slot.bytes, slot.size, slot.roomEnd ? qsizetype(slot.roomEnd - slot.bytes) : slot.size};
}

TextLoader::Beyond TextLoader::Following()
{
    // Not when the file ends in the room Ahead gave, nor when that room is
    // the next chunk already.
    if (!m_ahead.roomEnd || !straightIntoText())
        return {};
    const qint64 preamble = m_detected ? m_detected->preambleLength : 0;
    if (m_aheadPayload + (m_ahead.roomEnd - m_ahead.bytes) >= m_expected - preamble)
        return {};
    const TextBuffer::Builder::Room next = m_builder.Spare();
    if (!next.latin1 || m_ahead.roomEnd == next.latin1 + next.size)
        return {};
    if (!m_ahead.gapped)
        return {next.latin1, next.size, Beyond::AfterCR};
    // The gap is judged now, by the text so far, and kept to when the text
    // gets there, as the bytes may be read into it before then.
    if (next.latin1 != m_followingChunk) {
        const std::optional<qsizetype> gap = gapFor(next.size);
        if (!gap || next.size <= *gap)
            return {};
        m_followingChunk = next.latin1;
        m_followingGap = *gap;
    }
    return {next.latin1, next.size, m_followingGap};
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
    m_asideFor = lineFeed ? 0 : m_tuning.asideReads;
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

void TextLoader::takeAside(QByteArrayView bytes)
{
    if (m_detected) {
        decode(bytes, false);
        return;
    }
    // The preamble decides the encoding, and it may come in more than one
    // piece; the bytes are kept only until it is whole.
    if (m_head.isEmpty() && bytes.size() >= PreambleBytes) {
        startDecoding(GetBufferEncoding(bytes.first(PreambleBytes).toByteArray(), m_defaultEncoding));
        decode(bytes.sliced(m_detected->preambleLength), false);
        return;
    }
    m_head.append(bytes);
    if (m_head.size() < PreambleBytes)
        return;
    startDecoding(GetBufferEncoding(m_head, m_defaultEncoding));
    decode(QByteArrayView(m_head).sliced(m_detected->preambleLength), false);
    m_head = QByteArray();
}

void TextLoader::startDecoding(const DetectedEncoding& detected)
{
    m_detected = detected;
    m_decoder = std::make_unique<TDecoder>(detected.encoding);
    // A code page's bytes are the text's own, one byte a unit: they go in
    // as they are, read straight into the text as ASCII is.
    m_builder.PresetHigh(m_decoder->OneByteHigh());
    m_decoder->DecodeOneByte([this] {
        OneByteTarget target;
        target.high = m_builder.WrittenHigh();
        if (target.high) {
            target.given = m_builder.BytesGiven();
            target.window = m_builder.Window();
        }
        return target;
    });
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
        startDecoding(GetBufferEncoding(m_head, m_defaultEncoding));
        decode(QByteArrayView(m_head).sliced(m_detected->preambleLength), true);
    } else {
        decode({}, true);
    }
    LoadedText loaded {m_detected->encoding, std::nullopt, m_normalizer.TooLong()};
    // A part after the first may decode to nothing: the units came before.
    if (!m_failed && !loaded.tooLong && !(m_payload > 0 && m_normalizer.UnitsSeen() == 0 && !m_part))
        loaded.text = m_builder.Finish();
    return loaded;
}

namespace {

// Hands the source's bytes to the loader a piece at a time; `going` is told
// how many it has had and says whether to go on.
LoadedText runLoader(TextLoader& loader, const ByteSource& source, const TEncoding& defaultEncoding,
                     const std::function<bool(qint64)>& going, const LoadTuning& tuning, LoadWaits* waits)
{
    loader.Expect(source.ReportedSize());
    const qsizetype piece = std::max<qsizetype>(tuning.pieceBytes, 1);
    // Declared after the loader, so that a read into its storage ends first.
    std::optional<ReadAhead> reader;
    if (source.ReportedSize() >= tuning.readAheadFromBytes)
        reader.emplace(source, piece, waits);
    // The source's bytes before those not yet given to the loader.
    qint64 offset = 0;
    qsizetype got = 0;
    const auto readNext = [&] {
        const TextLoader::Destination to = loader.Next(piece);
        // The loader may write where the reader was reading on.
        if (reader)
            reader->Stop();
        got = source.ReadAt(to.bytes, to.size, offset);
    };
    readNext();
    while (got > 0) {
        offset += got;
        if (!going(offset)) {
            LoadedText abandoned {defaultEncoding, std::nullopt};
            abandoned.abandoned = true;
            return abandoned;
        }
        // The next piece is read while this one is taken, and the reading
        // goes on through the room it lies in and the chunk after.
        const TextLoader::Destination next = reader ? loader.Ahead(got, piece) : TextLoader::Destination();
        const TextLoader::Beyond beyond = next.bytes ? loader.Following() : TextLoader::Beyond();
        if (next.bytes && reader->Covers(next.bytes, offset))
            reader->Extend(beyond);
        else if (next.bytes)
            reader->Start(next, offset, beyond);
        else if (reader)
            reader->Stop();
        const bool aheadTaken = loader.Took(got, [&] {
            // The loader writes there next: the reading stops.
            const qsizetype more = reader->Take(next, offset, beyond);
            reader->Stop();
            offset += more;
            return more;
        });
        if (reader) {
            if (std::shared_ptr<const ChunkMemory> memory = loader.SpareToPopulate())
                reader->Populate(std::move(memory));
        }
        if (loader.Done())
            break;
        if (next.bytes && !aheadTaken)
            got = reader->Take(next, offset, beyond);
        else
            readNext();
    }
    // Nothing is read into the loader's storage while it finishes.
    reader.reset();
    return loader.Finish();
}

// Bytes of a source from `from` up to `to`.
class SourcePart final : public ByteSource {
public:
    SourcePart(const ByteSource& source, qint64 from, qint64 to) : m_source(source), m_from(from), m_to(to) {}
    qint64 ReportedSize() const override
    {
        return std::clamp<qint64>(std::min(m_to, m_source.ReportedSize()) - m_from, 0, m_to - m_from);
    }
    qsizetype ReadAt(char* buffer, qsizetype size, qint64 offset) const override
    {
        const qsizetype count = qsizetype(std::clamp<qint64>(m_to - m_from - offset, 0, size));
        return count > 0 ? m_source.ReadAt(buffer, count, m_from + offset) : 0;
    }

private:
    const ByteSource& m_source;
    const qint64 m_from;
    const qint64 m_to;
};

// Up to `size` bytes from `offset`, fewer only at the end.
QByteArray readFully(const ByteSource& source, qint64 offset, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < size) {
        const qsizetype read = source.ReadAt(bytes.data() + got, size - got, offset + got);
        if (read <= 0)
            break;
        got += read;
    }
    bytes.truncate(got);
    return bytes;
}

// Where a file whose bytes must be decoded (UTF-8 beyond ASCII, UTF-16)
// can be cut in two, to be decoded in two parts at once: just after the
// first LF from the middle on, where no character, CR LF or line spans the
// cut and the decoder holds nothing. None for a smaller file, one whose
// middle has no LF, and UTF-8 whose middle is ASCII, which is read
// straight into the text.
std::optional<qint64> cutInTwo(const ByteSource& source, const DetectedEncoding& detected, const LoadTuning& tuning)
{
    const qint64 size = source.ReportedSize();
    const TEncoding::Kind kind = detected.encoding.kind();
    // The code page may be UTF-8, read leniently: an LF ends any sequence
    // before it there too.
    const bool utf8 = kind == TEncoding::Kind::Utf8 || detected.encoding.CodePage() == CodePageUtf8;
    if (size < tuning.twoPartsFromBytes || (kind == TEncoding::Kind::Ansi && !utf8))
        return std::nullopt;
    const int unit = utf8 ? 1 : 2;
    // Units lie at even offsets in UTF-16, after a preamble of two bytes.
    const qint64 middle = size / 2 / unit * unit;
    const QByteArray bytes = readFully(source, middle, tuning.cutSearchBytes);
    if (utf8) {
        const qsizetype lineFeed = bytes.indexOf('\n');
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char byte) { return (byte & 0x80) == 0; });
        if (lineFeed < 0 || ascii)
            return std::nullopt;
        return middle + lineFeed + 1;
    }
    const char low = kind == TEncoding::Kind::Utf16LE ? '\n' : '\0';
    const char high = kind == TEncoding::Kind::Utf16LE ? '\0' : '\n';
    for (qsizetype at = 0; at + 1 < bytes.size(); at += 2) {
        if (bytes[at] == low && bytes[at + 1] == high)
            return middle + at + 2;
    }
    return std::nullopt;
}

// Whether the first part's outcome is the file's, as reading would have
// stopped there: asked to stop, a failure, a text too long, or, for all but
// strict UTF-8, which reads on for an ill-formed sequence, a U+0000.
bool firstEnds(const LoadedText& first, bool cut)
{
    const bool strict = first.encoding.kind() == TEncoding::Kind::Utf8;
    return first.abandoned || !first.text || first.tooLong || (cut && !strict);
}

// The text of both parts, as if the file had been decoded in one: the
// second part's text follows the first's, and counts only as far as the
// first would have let reading go on.
LoadedText joinParts(LoadedText first, LoadedText second, bool firstCut, qint64 maxLength)
{
    const auto failed = [](const LoadedText& part) { return !part.text && !part.tooLong && !part.abandoned; };
    if (firstEnds(first, firstCut))
        return first;
    if (second.abandoned) {
        first.text.reset();
        first.abandoned = true;
        return first;
    }
    if (failed(second)) {
        first.text.reset();
        return first;
    }
    if (firstCut)
        return first;
    if (second.tooLong || first.text->Length() + second.text->Length() > maxLength) {
        first.text.reset();
        first.tooLong = true;
        return first;
    }
    first.text->Append(std::move(*second.text));
    return first;
}

} // namespace

LoadedText RunTextLoader(const ByteSource& source, const TEncoding& defaultEncoding, qint64 maxLength,
                         WorkProgress* progress, const LoadTuning& tuning, LoadWaits* waits)
{
    const auto report = [progress, &source](qint64 done) {
        if (progress)
            progress->Report(done, source.ReportedSize());
        return !(progress && progress->Stopping());
    };
    const auto inOnePart = [&] {
        TextLoader loader(defaultEncoding, maxLength, tuning);
        return runLoader(loader, source, defaultEncoding, report, tuning, waits);
    };
    const qint64 size = source.ReportedSize();
    std::optional<qint64> cut;
    DetectedEncoding detected {defaultEncoding, 0};
    if (size >= tuning.twoPartsFromBytes) {
        detected = GetBufferEncoding(readFully(source, 0, PreambleBytes), defaultEncoding);
        cut = cutInTwo(source, detected, tuning);
    }
    if (!cut)
        return inOnePart();

    // Each part reads its own bytes: a reading thread for each would put
    // four threads on the two cores the parts already keep busy (100 MB of
    // Cyrillic UTF-8 opened in 32-36 ms with them, 28-35 ms without).
    LoadTuning partTuning = tuning;
    partTuning.readAheadFromBytes = std::numeric_limits<qint64>::max();
    // The second part on a thread of its own, told to stop when the first
    // part ends reading before it.
    const SourcePart firstPart(source, 0, *cut);
    const SourcePart secondPart(source, *cut, std::numeric_limits<qint64>::max());
    std::atomic<qint64> secondDone {0};
    std::atomic<bool> stopSecond {false};
    LoadedText second {detected.encoding, std::nullopt};
    std::exception_ptr secondError;
    const auto runSecond = [&] {
        try {
            TextLoader loader(detected.encoding, maxLength, partTuning);
            loader.StartAs(detected.encoding);
            second = runLoader(loader, secondPart, detected.encoding, [&](qint64 done) {
                secondDone.store(done, std::memory_order_relaxed);
                return !stopSecond.load(std::memory_order_relaxed) && !(progress && progress->Stopping());
            }, partTuning, nullptr);
        } catch (...) {
            secondError = std::current_exception();
        }
    };
    std::thread secondThread;
    try {
        secondThread = std::thread(runSecond);
    } catch (const std::system_error&) {
        // No thread to be had: the file is read in one part.
        return inOnePart();
    }
    LoadedText first {detected.encoding, std::nullopt};
    bool firstCut = false;
    qint64 firstDone = 0;
    try {
        TextLoader loader(defaultEncoding, maxLength, partTuning);
        first = runLoader(loader, firstPart, defaultEncoding, [&](qint64 done) {
            firstDone = done;
            return report(done + secondDone.load(std::memory_order_relaxed));
        }, partTuning, waits);
        firstCut = loader.Cut();
    } catch (...) {
        stopSecond = true;
        secondThread.join();
        throw;
    }
    // Reading on past where the first part ends it is for nothing, and
    // what the second part met there does not count.
    const bool firstEnded = firstEnds(first, firstCut);
    stopSecond = firstEnded;
    secondThread.join();
    if (secondError && !firstEnded)
        std::rethrow_exception(secondError);
    // Past a U+0000 in the first part, strict UTF-8 looks on to the end for
    // an ill-formed sequence, and a second part too long to keep stopped
    // looking: the file is read again in one part, which looks.
    if (firstCut && second.tooLong)
        return inOnePart();
    if (waits)
        waits->parts = 2;
    report(firstDone + secondDone.load(std::memory_order_relaxed));
    return joinParts(std::move(first), std::move(second), firstCut, maxLength);
}
