#include "text/TextFile.h"

#include "text/TextFileIO.h"

namespace {

// Large enough to keep system calls few, small enough that the bytes and
// their text stay in the cache while they are decoded and indexed.
constexpr qsizetype ReadPieceBytes = qsizetype(1) << 17;
// Text is encoded this much at a time.
constexpr qsizetype EncodePieceUnits = qsizetype(1) << 16;
// The longest preamble.
constexpr qsizetype PreambleBytes = 3;

} // namespace

TextLoader::TextLoader(const TEncoding& defaultEncoding, qint64 maxLength)
    : m_defaultEncoding(defaultEncoding), m_normalizer(m_builder, maxLength)
{
}

TextLoader::~TextLoader() = default;

void TextLoader::Feed(QByteArrayView bytes)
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
    if (!m_decoder->Decode(bytes, last, [this](TextPiece text) { m_normalizer.Append(text); }))
        m_failed = true;
}

LoadedText TextLoader::Finish()
{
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
    const std::unique_ptr<char[]> piece(new char[ReadPieceBytes]);
    qint64 read = 0;
    while (!loader.Done()) {
        if (progress && progress->Stopping()) {
            LoadedText abandoned {defaultEncoding, std::nullopt};
            abandoned.abandoned = true;
            return abandoned;
        }
        const qsizetype got = file.Read(piece.get(), ReadPieceBytes);
        if (got == 0)
            break;
        loader.Feed(QByteArrayView(piece.get(), got));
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
