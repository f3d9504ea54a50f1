#pragma once

#include "text/ByteSource.h"
#include "text/EditorText.h"
#include "text/LineBreakNormalizer.h"
#include "text/PageMemory.h"
#include "text/TextBuffer.h"
#include "text/TextFileEncoding.h"
#include "text/WorkProgress.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// What the loader's speed rests on, together, each with what it was
// measured against: filebench --tuning, which loads 100 MB of ASCII with
// CR LF and with LF and of Cyrillic UTF-8 with each figure a few values
// either side of today's, medians of five beside the floor (read(2) into
// fresh memory and a count of the line feeds), on the two-core build
// machine. Its waits tell more than its times, which move by a third
// between runs. Tests make the sizes small, so that every chunk's end and
// every piece's edge meets the reading thread.
struct LoadTuning {
    // The text's chunks: fifty for 100 MB. At 2^21 units CR LF and LF open
    // at 1.0-1.5 x the floor, as at 2^22 and 2^23; at 2^19 and 2^20 at 2.4-2.8 x,
    // the loader sleeping for bytes once a read (380 times against 90-210),
    // as the reading thread reads on only one chunk ahead.
    qsizetype chunkUnits = TextBuffer::DefaultLoadChunkUnits;
    // Bytes read at a time. 2^16 takes 1.4-1.8 x the floor with 300-470
    // sleeps; 2^18 to 2^20 take 1.0-1.1 x; the smallest of those keeps the
    // bytes and their text in the cache while they are decoded and indexed.
    qsizetype pieceBytes = qsizetype(1) << 18;
    // Files from this size on are read by a thread of its own, ahead of the
    // loader. With the file in the page cache the thread changes nothing
    // measurable at 1, 4, 16 or 100 MiB, quiet or beside a busy loop on each
    // core (100 MB of LF: 42 ms with it, 37 without; busy, 46 and 45); it is
    // for the slow phases, when read(2) into fresh memory bounds the open and
    // the two overlap. At 1 and 4 MiB starting it costs 0.3-0.4 ms of opens
    // of 1.6-2.6 ms.
    qint64 readAheadFromBytes = qint64(1) << 22;
    // After bytes that did not stand as they are, this many reads go to the
    // loader's buffers before the text's storage is tried again. Neither
    // all-ASCII nor all-Cyrillic text tells 4 from 256 apart; text that
    // mixes the two is where it counts.
    int asideReads = 64;
    // LF text is read a gap into the text: the CRs its LFs are expected to
    // add, judged by the text so far (before any, one LF in
    // 1 / firstLineFeedsPerUnit units), times gapGrowth, and a margin; no
    // gap for text with more LFs a unit than gapLineFeedsAtMost, whose gap
    // would leave too little room to read into, and which goes aside. On
    // 100 MB of LF text, margins of 256-4096 units, growths of 1.05-2 and
    // first guesses of 1/128-1/8 all open at 1.06-1.16 x the floor with
    // 100-125 sleeps: the gap is rarely short. Short lines (1-8 letters)
    // open at 0.9 x the floor with 0.125 and 0.25, at 1.3 x with 0.5.
    qsizetype gapMarginUnits = 1024;
    double gapGrowth = 1.25;
    double firstLineFeedsPerUnit = 1.0 / 32;
    double gapLineFeedsAtMost = 0.25;
    // Files from this size on whose bytes must be decoded (UTF-8 beyond
    // ASCII, UTF-16) are cut in two after an LF found within cutSearchBytes
    // of the middle, and the parts decoded at once, each on a core, the
    // second part's text then joined to the first's: decoding bounds those
    // opens, as reading bounds the others. 100 MB of Cyrillic UTF-8 opens
    // at 1.0-1.3 x the floor so on a quiet machine, at 1.6-2.0 x in one
    // part. Below 16 MiB the second thread's start and page faults weigh:
    // Cyrillic UTF-8 in one part against two, medians of 15 by hand, 4 MiB
    // 3.5 against 5.8 ms, 8 MiB 7.3 against 8.4, 16 MiB 10.5 against 8.4;
    // in filebench --tuning, medians of 5, 4 MiB 3.3 against 4.9, 8 MiB
    // 6.8 against 5.9, just under 16 MiB 11.8 against 7.4.
    qint64 twoPartsFromBytes = qint64(16) << 20;
    qsizetype cutSearchBytes = qsizetype(1) << 16;

    bool operator==(const LoadTuning&) const = default;
};

// What the loader and its reading thread waited for in one open, so that a
// change to how they hand the bytes over shows in one run, not only in a time
// inside the machine's noise.
struct LoadWaits {
    // The loader waited for bytes not yet read, asleep.
    int loaderWaits = 0;
    double loaderWaitMs = 0;
    // The reading thread had read all it was given and slept.
    int readerWaits = 0;
    double readerWaitMs = 0;
    int reads = 0;
    // The reading went elsewhere than it read on to: bytes read again.
    int restarts = 0;
    // The parts decoded at once, the first part's waits the ones above.
    int parts = 1;
};

struct LoadedText {
    // The encoding the preamble named, or the default.
    TEncoding encoding;
    // Empty when bytes were to be decoded and no code unit came out, or
    // when the text is too long.
    std::optional<TextBuffer> text;
    // The text is longer than an editor text may be; reading stopped there.
    bool tooLong = false;
    // Asked to stop, the open stopped before the end; nothing else holds.
    bool abandoned = false;
};

// What opening a file makes of its bytes, built as they arrive: the encoding
// its preamble names (or the default), and the text after the preamble with
// CR LF line breaks, up to a first U+0000, decoded piece by piece straight
// into a buffer. The result does not depend on where the pieces are cut.
//
// A file's bytes can be read straight into the text's storage: ASCII whose
// line breaks are CR LF stands there as it is, and needs no second pass or
// copy. ASCII with lone LFs, which grow to CR LF, is read a gap further on
// and written in place, the writing following the reading. What does not
// stand either way (bytes that need decoding) is moved aside and decoded,
// and the next bytes go to a buffer of the loader's until ASCII is likely
// again.
class TextLoader {
public:
    explicit TextLoader(const TEncoding& defaultEncoding, qint64 maxLength = MaxEditorTextLength,
                        const LoadTuning& tuning = {});
    ~TextLoader();

    // Where the next bytes of the file are to be read: at most `most` of
    // them, at the returned place.
    struct Destination {
        char* bytes = nullptr;
        qsizetype size = 0;
        // From `bytes` on, the room the text takes the file's bytes in, in
        // order, when they stand as they are there: at least `size`.
        qsizetype room = 0;
    };
    Destination Next(qsizetype most);
    // Where the bytes after the `count` just read into the last destination
    // may be read while those are taken: right after them in the text, in
    // the text's next chunk when they fill this one and the file goes on,
    // or in the second of the loader's buffers; nowhere (null) when none
    // will do.
    Destination Ahead(qsizetype count, qsizetype most);
    // The text's next chunk, where the bytes after the room of the last
    // destination Ahead gave go when the file goes on past it and they stand
    // as they are: `gap` units in, or, for a gap of Beyond::AfterCR, one
    // unit in when the room's last byte is a CR, which is carried there. A
    // reading thread may read on into it; Ahead then gives that place.
    // None (null) when the text has no such chunk to give.
    struct Beyond {
        static constexpr qsizetype AfterCR = -1;
        char* chunk = nullptr;
        qsizetype size = 0;
        qsizetype gap = AfterCR;
    };
    Beyond Following();
    // The file says it holds this many bytes; it may hold more or fewer.
    void Expect(qint64 bytes)
    {
        m_expected = bytes;
        m_builder.Expect(bytes);
    }
    // The first `count` bytes of the last destination hold the next bytes;
    // what Ahead gave is the last destination after this. When bytes were
    // read ahead into the text and these must be decoded where those lie,
    // `ahead` is asked to wait for them and say how many they are, they
    // are taken too, and Took says so.
    bool Took(qsizetype count, const std::function<qsizetype()>& ahead = {});
    // The storage of the text's next chunk, once, for a reading thread to
    // have its pages given while the loader decodes into the one before.
    std::shared_ptr<const ChunkMemory> SpareToPopulate();
    // The bytes are all of `encoding`, without a preamble: a part of a file
    // after the first, which named it. Before any bytes.
    void StartAs(const TEncoding& encoding)
    {
        m_part = true;
        startDecoding({encoding, 0});
    }
    // No later byte can change the result.
    bool Done() const;
    // A U+0000 has ended the text.
    bool Cut() const { return m_normalizer.Cut(); }
    LoadedText Finish();

private:
    void takeAside(QByteArrayView bytes);
    void startDecoding(const DetectedEncoding& detected);
    void decode(QByteArrayView bytes, bool last);
    bool straightIntoText() const;
    std::optional<qsizetype> gapFor(qsizetype roomUnits) const;
    void flushCarriedCR();
    void noteLineFeedText(QByteArrayView bytes);
    void settle(qsizetype count);

    TEncoding m_defaultEncoding;
    LoadTuning m_tuning;
    std::optional<DetectedEncoding> m_detected;
    QByteArray m_head;
    std::unique_ptr<TDecoder> m_decoder;
    TextBuffer::Builder m_builder;
    LineBreakNormalizer m_normalizer;
    qint64 m_payload = 0;
    qint64 m_expected = 0;
    bool m_failed = false;
    bool m_part = false;
    char* asideBuffer(int index, qsizetype size);

    // A destination handed out, and where the room it lies in ends when it
    // is in the text (null when in a buffer of the loader's). In the text's
    // next chunk, until the text reaches it, that chunk's start: the bytes
    // may start a byte in, kept for a CR that may be carried there. Gapped
    // when the bytes lie a gap ahead of where the text is written, as LF
    // text is read, and are written in place behind the reading.
    struct Slot {
        char* bytes = nullptr;
        qsizetype size = 0;
        char* roomEnd = nullptr;
        char* nextChunk = nullptr;
        bool gapped = false;
    };
    Slot m_current;
    Slot m_ahead;
    static Destination destinationOf(const Slot& slot);
    // The loader's two buffers, one being read into while the other is
    // decoded, and the one the last destination is in.
    ScratchMemory m_asides[2];
    int m_asideIndex = 0;
    // Reads that go to the buffer before the text is tried again.
    int m_asideFor = 0;
    // The bytes of the file before those Ahead asked for, and the chunk and
    // gap Following gave for LF text, which Ahead keeps to.
    qint64 m_aheadPayload = 0;
    char* m_followingChunk = nullptr;
    qsizetype m_followingGap = 0;
    // The last bytes read into the text ended in a CR, which waits there,
    // not yet taken, for the LF that may start the next.
    bool m_carriedCR = false;
    // The text has had a lone LF: its bytes are read with a gap before them.
    bool m_lineFeedText = false;
};

// The one loop that drives a loader, whatever the bytes come from: hands the
// source's bytes to it a piece at a time, with a thread of its own reading
// ahead from tuning.readAheadFromBytes on.
LoadedText RunTextLoader(const ByteSource& source, const TEncoding& defaultEncoding,
                         qint64 maxLength = MaxEditorTextLength, WorkProgress* progress = nullptr,
                         const LoadTuning& tuning = {}, LoadWaits* waits = nullptr);
