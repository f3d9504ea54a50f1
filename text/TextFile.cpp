#include "text/TextFile.h"

#include "text/TextFileIO.h"

#include <cstring>

namespace {

// Large enough to keep system calls few, small enough that the bytes and
// their text stay in the cache while they are decoded and indexed.
constexpr qsizetype ReadPieceBytes = qsizetype(1) << 18;
// Text is encoded this much at a time.
constexpr qsizetype EncodePieceUnits = qsizetype(1) << 16;
// The longest preamble.
constexpr qsizetype PreambleBytes = 3;

// After bytes that did not stand as they are, this many reads go to the
// loader's buffer before the text's storage is tried again.
constexpr int AsideReads = 64;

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

TextLoader::Destination TextLoader::Next(qsizetype most)
{
    most = std::max<qsizetype>(most, 1);
    m_intoText = false;
    if (straightIntoText()) {
        // What is left of the chunk being written, after a CR that waits
        // there for its LF; a new chunk, with the CR, when it is full.
        const TextBuffer::Builder::Room room = m_builder.Reserve(m_carriedCR ? 2 : 1);
        if (room.latin1) {
            m_intoText = true;
            if (m_carriedCR)
                room.latin1[0] = '\r';
            const qsizetype carried = m_carriedCR ? 1 : 0;
            return {room.latin1 + carried, std::min(room.size - carried, most)};
        }
    }
    if (m_aside.size() < most)
        m_aside.resize(most);
    return {m_aside.data(), most};
}

void TextLoader::Took(qsizetype count)
{
    if (count <= 0)
        return;
    if (!m_intoText) {
        if (m_asideFor > 0)
            --m_asideFor;
        flushCarriedCR();
        takeAside(QByteArrayView(m_aside.constData(), count));
        return;
    }
    // A CR carried from the last bytes stands before these.
    const qsizetype units = count + (m_carriedCR ? 1 : 0);
    m_payload += count;
    m_carriedCR = false;
    const qsizetype taken = m_normalizer.TakeInPlace(units);
    if (taken == units)
        return;
    const char* const rest = m_builder.Reserve(1).latin1;
    // A CR at the end waits where it is for the next bytes, which may start
    // with its LF.
    if (taken == units - 1 && rest[0] == '\r') {
        m_carriedCR = true;
        return;
    }
    // The rest is moved aside before it is decoded into the room it lies in.
    const qsizetype left = units - taken;
    if (m_aside.size() < left)
        m_aside.resize(left);
    std::memcpy(m_aside.data(), rest, size_t(left));
    m_payload -= left;
    m_asideFor = AsideReads;
    takeAside(QByteArrayView(m_aside.constData(), left));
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
    while (!bytes.isEmpty()) {
        const Destination to = Next(bytes.size());
        const qsizetype count = std::min(to.size, bytes.size());
        std::memcpy(to.bytes, bytes.constData(), size_t(count));
        Took(count);
        bytes = bytes.sliced(count);
    }
}

void TextLoader::takeAside(QByteArrayView bytes)
{
    if (m_detected) {
        decode(bytes, false);
        return;
    }
    // The preamble decides the encoding, and it may come in more than one piece.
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
    qint64 read = 0;
    while (!loader.Done()) {
        if (progress && progress->Stopping()) {
            LoadedText abandoned {defaultEncoding, std::nullopt};
            abandoned.abandoned = true;
            return abandoned;
        }
        const TextLoader::Destination to = loader.Next(ReadPieceBytes);
        const qsizetype got = file.Read(to.bytes, to.size);
        if (got == 0)
            break;
        loader.Took(got);
        read += got;
        if (progress)
            progress->Report(read, file.ReportedSize());
    }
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
