#pragma once

#include "text/EditorText.h"
#include "text/TextBuffer.h"
#include "text/TextFileEncoding.h"
#include "text/WorkProgress.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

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
class TextLoader {
public:
    explicit TextLoader(const TEncoding& defaultEncoding, qint64 maxLength = MaxEditorTextLength);
    ~TextLoader();

    void Feed(QByteArrayView bytes);
    // No later byte can change the result.
    bool Done() const;
    LoadedText Finish();

private:
    void decode(QByteArrayView bytes, bool last);

    TEncoding m_defaultEncoding;
    std::optional<DetectedEncoding> m_detected;
    QByteArray m_head;
    std::unique_ptr<TDecoder> m_decoder;
    TextBuffer::Builder m_builder;
    LineBreakNormalizer m_normalizer;
    qint64 m_payload = 0;
    bool m_failed = false;
};

// Reads a file through the loader, with the open and read errors of
// FileReader, reporting the bytes read and stopping when asked to.
LoadedText LoadTextFile(const QString& fileName, const TEncoding& defaultEncoding,
                        qint64 maxLength = MaxEditorTextLength, WorkProgress* progress = nullptr);

// Writes the text, piece by piece, through the encoder and the safe writer,
// with the errors of FileWriter, reporting the units written. Asked to stop
// before it commits (progress->Commit), it leaves the file as it was and
// nothing beside it, and returns false; once committed it finishes.
bool SaveTextFile(const QString& fileName, const TEncoding& encoding, bool writePreamble, const TextBuffer& text,
                  WorkProgress* progress = nullptr);
