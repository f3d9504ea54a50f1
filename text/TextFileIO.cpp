#include "text/TextFileIO.h"

#include "errors/Exceptions.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 MaxOpenSize = qint64(1) << 31;
constexpr qsizetype BufferSize = 1 << 20;
// As many symbolic links as the kernel follows in one path.
constexpr int MaxSymlinkHops = 40;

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
    for (int hop = 0; hop < MaxSymlinkHops; ++hop) {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(current.constData(), buffer, sizeof buffer);
        if (length < 0 || length == sizeof buffer)
            return current;
        QByteArray next(buffer, length);
        if (!next.startsWith('/')) {
            const qsizetype slash = current.lastIndexOf('/');
            next = (slash >= 0 ? current.left(slash + 1) : QByteArray()) + next;
        }
        current = next;
    }
    return current;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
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

void syncFolder(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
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

FileWriter::FileWriter(const QString& fileName)
    : m_target(finalTarget(QFile::encodeName(fileName)))
{
    // Open the target first: this is what fails for a read-only file, a folder
    // name, a missing folder or one without access, and it changes nothing.
    FileDescriptor targetFd(::open(m_target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!targetFd.valid() && errno == ENOENT) {
        targetFd.reset(::open(m_target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        m_createdTarget = targetFd.valid();
    }
    if (!targetFd.valid())
        raiseCreateError(fileName, errno);

    struct stat info {};
    if (::fstat(targetFd.get(), &info) != 0)
        raiseCreateError(fileName, errno);
    if (!S_ISREG(info.st_mode))
        raiseCreateError(fileName, EINVAL);

    if (info.st_nlink <= 1) {
        const qsizetype slash = m_target.lastIndexOf('/');
        QByteArray temporary = m_target.left(slash + 1) + '.' + m_target.mid(slash + 1) + ".XXXXXX";
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = temporary;
            ::fchmod(m_fd, info.st_mode & 07777);
            if (::fchown(m_fd, info.st_uid, info.st_gid) != 0) {
                // Only root may give a file away; the new file stays ours.
            }
        }
    }
    if (m_fd < 0) {
        // In place: other hard links must see the new contents, or the folder
        // takes no new file.
        m_fd = ::dup(targetFd.get());
        if (m_fd < 0 || ::ftruncate(m_fd, 0) != 0)
            fail();
    }
    m_buffer.reserve(BufferSize);
}

FileWriter::~FileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_committed)
        return;
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    if (m_createdTarget)
        ::unlink(m_target.constData());
}

void FileWriter::Write(QByteArrayView bytes)
{
    if (m_buffer.size() + bytes.size() > BufferSize)
        flush();
    if (bytes.size() >= BufferSize) {
        if (!writeAll(m_fd, bytes))
            fail();
        return;
    }
    m_buffer.append(bytes);
}

void FileWriter::flush()
{
    if (!writeAll(m_fd, m_buffer))
        fail();
    m_buffer.resize(0);
}

void FileWriter::Commit()
{
    flush();
    if (::fsync(m_fd) != 0)
        fail();
    if (!m_temporary.isEmpty()) {
        if (::rename(m_temporary.constData(), m_target.constData()) != 0)
            fail();
        m_temporary.clear();
        syncFolder(m_target);
    }
    m_committed = true;
}

void FileWriter::fail()
{
    throw EWriteError(QString::fromLatin1(Messages::SWriteError));
}

void WriteFileBytes(const QString& fileName, const QByteArray& preamble, const QByteArray& bytes)
{
    FileWriter writer(fileName);
    writer.Write(preamble);
    writer.Write(bytes);
    writer.Commit();
}
