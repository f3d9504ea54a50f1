#pragma once

#include "text/EditorText.h"
#include "text/TextBuffer.h"
#include "text/TextFileEncoding.h"
#include "text/TextLoader.h"
#include "text/WorkProgress.h"

#include <QString>

// Reads a file through the loader, with the open and read errors of
// FileReader, reporting the bytes read and stopping when asked to.
LoadedText LoadTextFile(const QString& fileName, const TEncoding& defaultEncoding,
                        qint64 maxLength = MaxEditorTextLength, WorkProgress* progress = nullptr,
                        const LoadTuning& tuning = {}, LoadWaits* waits = nullptr);

// Writes the text, piece by piece, through the encoder and the safe writer,
// with the errors of FileWriter, reporting the units written. Asked to stop
// before it commits (progress->Commit), it leaves the file as it was and
// nothing beside it, and returns false; once committed it finishes.
bool SaveTextFile(const QString& fileName, const TEncoding& encoding, bool writePreamble, const TextBuffer& text,
                  WorkProgress* progress = nullptr);
