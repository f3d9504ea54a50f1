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

// Replaces a file's contents. The old contents stay intact until the new
// ones are on disk: they go to a temporary file beside the target, which is
// flushed and renamed over it. A target with other hard links, or in a folder
// where no temporary file can be made, is written in place. The constructor
// raises EFCreateError when the target cannot be written; Write and Commit
// raise EWriteError. Unless committed, nothing of the new contents is left.
class FileWriter {
public:
    explicit FileWriter(const QString& fileName);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void Write(QByteArrayView bytes);
    void Commit();

private:
    void flush();
    [[noreturn]] void fail();

    QByteArray m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    bool m_createdTarget = false;
    bool m_committed = false;
    QByteArray m_buffer;
};

// The whole contents in one go.
void WriteFileBytes(const QString& fileName, const QByteArray& preamble, const QByteArray& bytes);
