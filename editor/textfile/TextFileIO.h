#pragma once

#include <QByteArray>
#include <QString>

// File access for saving and opening; errors are raised as the stream errors
// with their fixed messages.

// The absolute form of a path, resolved against the current folder.
QString ExpandFileName(const QString& fileName);

// The system's description of an errno value, without trailing spaces or full stops.
QString SystemErrorDescription(int errorCode);

// Reads the whole file. Raises EFOpenError when it cannot be opened, is not a
// regular file or is 2 GiB or larger, and EReadError when a read fails.
QByteArray ReadFileBytes(const QString& fileName);

// Replaces the file's contents with the preamble and the text bytes. The old
// contents stay intact until the new ones are on disk: they are written to a
// temporary file beside the target, flushed and renamed over it. A target with
// other hard links, or in a folder where no temporary file can be made, is
// written in place. Raises EFCreateError when the target cannot be written and
// EWriteError when writing fails.
void WriteFileBytes(const QString& fileName, const QByteArray& preamble, const QByteArray& bytes);
