#pragma once

#include "text/ByteSource.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// File access for saving and opening; errors are raised as the stream errors
// with their fixed messages.

// The absolute form of a path, resolved against the current folder.
QString ExpandFileName(const QString& fileName);

// The system's description of an errno value, without trailing spaces or full stops.
QString SystemErrorDescription(int errorCode);

// Hands out a file's bytes in pieces, to its end. The constructor raises
// EFOpenError when the file cannot be opened, is not a regular file or is
// 2 GiB or larger; Read raises EReadError when a read fails, and EFOpenError
// when the file turns out to hold 2 GiB or more (files such as those in /proc
// report a size of 0 and still have contents).
class FileReader final : public ByteSource {
public:
    explicit FileReader(const QString& fileName);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The size the system reports; the bytes read may differ.
    qint64 ReportedSize() const override { return m_reportedSize; }
    // Fills up to size bytes; 0 at the end of the file.
    qsizetype Read(char* buffer, qsizetype size);
    // The same from a place of the caller's, leaving Read's where it was;
    // another thread may read so while one does.
    qsizetype ReadAt(char* buffer, qsizetype size, qint64 offset) const override;

private:
    QString m_fileName;
    int m_fd = -1;
    qint64 m_reportedSize = 0;
    qint64 m_read = 0;
};

// The whole file at once, with the errors of FileReader.
QByteArray ReadFileBytes(const QString& fileName);

// Replaces a file's contents without ever losing the old ones. The new bytes
// go to a file beside the target, unnamed while written where the file system
// allows it, which then takes the target's place if nothing but its contents
// tells them apart (owner, group, mode, ACL, extended attributes, no other
// hard link) and the rename is allowed. Otherwise, or where no file can be
// made beside the target, the new bytes are copied into the target itself,
// after its space is reserved and its old contents are copied aside, so that
// a failure can put them back. The constructor raises EFCreateError when the
// target cannot be written; Write and Commit raise EWriteError. Unless
// committed, nothing of the new contents is left. A write past the file-size
// limit fails like any other instead of ending the program.
class FileWriter {
public:
    explicit FileWriter(const QString& fileName);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void Write(QByteArrayView bytes);
    // Takes the new bytes to the disk ahead of Commit, which then has little
    // left to wait for; errors are Commit's to raise.
    void Sync();
    // Puts the new bytes in the target's place. mayReplace is asked just
    // before the first change to the target, after everything that can be
    // done without one (keeping the old contents aside included); when it
    // says no, the save is given up as if never committed and Commit
    // returns false.
    bool Commit(const std::function<bool()>& mayReplace = {});

private:
    struct Save;
    void flush();

    std::unique_ptr<Save> m_save;
    QByteArray m_buffer;
};

// The whole contents in one go.
void WriteFileBytes(const QString& fileName, const QByteArray& preamble, const QByteArray& bytes);
