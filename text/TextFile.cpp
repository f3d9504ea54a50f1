#include "text/TextFile.h"

#include "text/TextFileIO.h"

#include <algorithm>

namespace {

// Text is encoded this much at a time.
constexpr qsizetype EncodePieceUnits = qsizetype(1) << 16;

} // namespace

LoadedText LoadTextFile(const QString& fileName, const TEncoding& defaultEncoding, qint64 maxLength,
                        WorkProgress* progress, const LoadTuning& tuning, LoadWaits* waits)
{
    const FileReader file(fileName);
    return RunTextLoader(file, defaultEncoding, maxLength, progress, tuning, waits);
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
