/*
 * Reads a whole file into memory and replaces a file's contents, turning system errors into the
 * exceptions the callers expect. Saving first finds the file behind any symbolic links and opens
 * it to learn whether it can be written, then normally fills a temporary file beside it and
 * renames that over the target. When the target has other hard links or the temporary file cannot
 * be made, the open target is emptied and written instead. Descriptors close themselves on each
 * way out, exceptions included.
 */
#include "TextFileIO.h"

#include "Exceptions.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 2147483648 bytes; a file of exactly this size is refused, one a byte smaller is read.
constexpr qint64 MaxOpenSize = qint64(1) << 31;

// Owns one descriptor, with -1 for none. It cannot be copied, since two owners would close the
// same number twice, and the second close could hit a file opened in between.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

[[noreturn]] void raiseCreateError(const QString& fileName, int errorCode)
{
    throw EFCreateError(QString::fromLatin1(Messages::SFCreateError)
                            .arg(ExpandFileName(fileName), SystemErrorDescription(errorCode)));
}

[[noreturn]] void raiseOpenError(const QString& fileName, const QString& description)
{
    throw EFOpenError(QString::fromLatin1(Messages::SFOpenError).arg(ExpandFileName(fileName), description));
}

// Follows symbolic links to the file that really gets the bytes, so that saving
// through a link keeps the link. A dangling link gives the path it points to.
QByteArray finalTarget(const QByteArray& path)
{
    QByteArray current = path;
    // The limit ends a ring of links; the path reached by then is returned.
    for (int depth = 0; depth < 40; ++depth) {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(current.constData(), buffer, sizeof buffer);
        // readlink fails on a path that is no link, which is the usual end of the walk. A
        // completely filled buffer may hold a target cut short, so it is not followed.
        if (length < 0 || length == sizeof buffer)
            return current;
        QByteArray next(buffer, length);
        if (!next.startsWith('/')) {
            const qsizetype slash = current.lastIndexOf('/');
            // A relative link counts from the folder of the link, not the current one:
            // "/docs/a.txt" pointing to "old/b.txt" gives "/docs/old/b.txt".
            next = (slash >= 0 ? current.left(slash + 1) : QByteArray()) + next;
        }
        current = next;
    }
    return current;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // One call may take fewer bytes than asked for, so the loop goes on from what was written;
        // each request is capped at 1 GiB.
        const ssize_t written = ::write(fd, data, size_t(std::min<qsizetype>(left, 1 << 30)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

bool writeContents(int fd, const QByteArray& preamble, const QByteArray& bytes)
{
    // The flush is part of success: the caller renames only after it, so the target's name does
    // not come to stand for contents still unwritten.
    return writeAll(fd, preamble) && writeAll(fd, bytes) && ::fsync(fd) == 0;
}

void syncFolder(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/docs/a.txt" gives "/docs", "/a.txt" gives "/" and a bare "a.txt" gives ".". The rename is
    // an entry in this folder, so the folder is flushed too; a failure is ignored because the new
    // contents are already in place.
    const QByteArray folder = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    FileDescriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

} // namespace

QString ExpandFileName(const QString& fileName)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(fileName));
}

QString SystemErrorDescription(int errorCode)
{
    QString text = QString::fromLocal8Bit(std::strerror(errorCode));
    while (!text.isEmpty() && (text.back() <= u' ' || text.back() == u'.'))
        text.chop(1);
    return text;
}

QByteArray ReadFileBytes(const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    // Non-blocking, so that opening a pipe cannot hang the editor.
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        raiseOpenError(fileName, SystemErrorDescription(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        raiseOpenError(fileName, SystemErrorDescription(errno));
    if (S_ISDIR(info.st_mode))
        raiseOpenError(fileName, SystemErrorDescription(EISDIR));
    // Devices and pipes have no size to read up to and may never end.
    if (!S_ISREG(info.st_mode))
        raiseOpenError(fileName, SystemErrorDescription(EINVAL));
    if (info.st_size >= MaxOpenSize)
        raiseOpenError(fileName, QString::fromLatin1(Messages::SFileTooLarge));

    // Left unfilled because reading overwrites it; any tail not reached is cut off below. Bytes
    // added to the file after its size was taken are not read.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            throw EReadError(QString::fromLatin1(Messages::SReadError));
        if (got == 0)
            break; // the file shrank while it was read
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

void WriteFileBytes(const QString& fileName, const QByteArray& preamble, const QByteArray& bytes)
{
    const QByteArray target = finalTarget(QFile::encodeName(fileName));

    // Open the target first: this is what fails for a read-only file, a folder
    // name, a missing folder or one without access, and it changes nothing.
    bool created = false;
    FileDescriptor targetFd(::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!targetFd.valid() && errno == ENOENT) {
        // With O_EXCL this fails if the file has appeared since the first try, so `created` is
        // true only for a file made by this call, which may then be deleted if writing fails.
        targetFd.reset(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        created = targetFd.valid();
    }
    if (!targetFd.valid())
        raiseCreateError(fileName, errno);

    struct stat info {};
    if (::fstat(targetFd.get(), &info) != 0)
        raiseCreateError(fileName, errno);
    if (!S_ISREG(info.st_mode))
        raiseCreateError(fileName, EINVAL);

    if (info.st_nlink <= 1) {
        const qsizetype slash = target.lastIndexOf('/');
        // In the target's own folder, since rename cannot cross file systems: "/docs/a.txt" gives
        // "/docs/.a.txt.XXXXXX". mkostemp puts the real name into this same array, which the
        // rename and the clean-up then use.
        QByteArray temporary = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
        FileDescriptor tempFd(::mkostemp(temporary.data(), O_CLOEXEC));
        if (tempFd.valid()) {
            ::fchmod(tempFd.get(), info.st_mode & 07777);
            if (::fchown(tempFd.get(), info.st_uid, info.st_gid) != 0) {
                // Only root may give a file away; the new file stays ours.
            }
            if (!writeContents(tempFd.get(), preamble, bytes) || ::rename(temporary.constData(), target.constData()) != 0) {
                ::unlink(temporary.constData());
                // Removes the empty file made above; a target that existed before still has its
                // old contents here.
                if (created)
                    ::unlink(target.constData());
                throw EWriteError(QString::fromLatin1(Messages::SWriteError));
            }
            syncFolder(target);
            return;
        }
    }

    // In place: other hard links must see the new contents, or the folder
    // takes no new file.
    if (::ftruncate(targetFd.get(), 0) != 0 || !writeContents(targetFd.get(), preamble, bytes)) {
        if (created)
            ::unlink(target.constData());
        throw EWriteError(QString::fromLatin1(Messages::SWriteError));
    }
}
