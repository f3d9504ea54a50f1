#include "text/TextFileIO.h"

#include "errors/Exceptions.h"
#include "text/TextFileEncoding.h"

#include <QDir>
#include <QMap>
#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr qint64 MaxOpenSize = qint64(1) << 31;
constexpr qsizetype BufferSize = 1 << 20;
// A save's bytes go to the disk while the next are written: write-back
// starts on each window written and is waited for a window behind, so that
// a large save takes the disk's time rather than the copy's and then the
// disk's, and holds few dirty pages. A 1.9 GiB save took 1.3-1.7 s to copy
// into the page cache and then 2 s in fsync.
constexpr qint64 WriteBackWindow = qint64(8) << 20;
// A file whose size is unknown is read in pieces of this size.
constexpr qsizetype ReadPieceSize = 1 << 16;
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
    int release() { return std::exchange(m_fd, -1); }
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

} // namespace

QString ExpandFileName(const QString& fileName)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(fileName));
}

QString SystemErrorDescription(int errorCode)
{
    // The C library writes its messages in the locale's character set, the
    // one the ANSI code page is derived from; deriving it sets that locale.
    const TEncoding encoding = TEncoding::Ansi(SystemAnsiCodePage());
    const char* message = std::strerror(errorCode);
    QString text = encoding.GetString(message, qsizetype(std::strlen(message))).value_or(QString());
    while (!text.isEmpty() && (text.back() <= u' ' || text.back() == u'.'))
        text.chop(1);
    return text;
}

FileReader::FileReader(const QString& fileName)
    : m_fileName(fileName)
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
    m_reportedSize = info.st_size;
    m_fd = fd.release();
}

FileReader::~FileReader()
{
    ::close(m_fd);
}

qsizetype FileReader::Read(char* buffer, qsizetype size)
{
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, size_t(size));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            throw EReadError(QString::fromLatin1(Messages::SReadError));
        m_read += got;
        if (m_read >= MaxOpenSize)
            raiseOpenError(m_fileName, QString::fromLatin1(Messages::SFileTooLarge));
        return got;
    }
}

qsizetype FileReader::ReadAt(char* buffer, qsizetype size, qint64 offset) const
{
    for (;;) {
        const ssize_t got = ::pread(m_fd, buffer, size_t(size), off_t(offset));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            throw EReadError(QString::fromLatin1(Messages::SReadError));
        if (offset + got >= MaxOpenSize)
            raiseOpenError(m_fileName, QString::fromLatin1(Messages::SFileTooLarge));
        return got;
    }
}

QByteArray ReadFileBytes(const QString& fileName)
{
    FileReader reader(fileName);
    QByteArray bytes(qsizetype(reader.ReportedSize()), Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(done + std::max(ReadPieceSize, done / 2));
        const qsizetype got = reader.Read(bytes.data() + done, bytes.size() - done);
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

namespace {

[[noreturn]] void raiseWriteError()
{
    throw EWriteError(QString::fromLatin1(Messages::SWriteError));
}

// Writes all the bytes at the offset; false, with errno set, when a write
// fails or makes no progress.
bool writeAt(int fd, QByteArrayView bytes, qint64 offset)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(std::min<qsizetype>(left, 1 << 30)), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        left -= written;
        offset += written;
    }
    return true;
}

// Copies the first size bytes of one file over the start of another.
bool copyBytes(int from, int to, qint64 size)
{
    QByteArray buffer(BufferSize, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const ssize_t got = ::pread(from, buffer.data(), size_t(std::min<qint64>(BufferSize, size - done)), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !writeAt(to, QByteArrayView(buffer.constData(), got), done))
            return false;
        done += got;
    }
    return true;
}

void syncFolder(const QByteArray& folder)
{
    FileDescriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : ".");
}

QByteArray temporaryFolder()
{
    return QFile::encodeName(QDir::tempPath());
}

// A fresh hidden name beside the target, ".name" + mark + six random
// characters, the name cut so that the whole fits in 255 bytes.
QByteArray hiddenName(const QByteArray& folder, const QByteArray& name, char mark)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(6, Qt::Uninitialized);
    for (char& letter : suffix)
        letter = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return folder + "/." + name.left(NAME_MAX - 8) + mark + suffix;
}

// A file made for one save, closed and removed unless kept. Where the file
// system allows it, it has no name while it is written, so that a crash or
// a kill leaves nothing behind.
class TemporaryFile {
public:
    // Null, with errno set, when the folder takes no new file.
    static std::unique_ptr<TemporaryFile> create(const QByteArray& folder, const QByteArray& name, char mark)
    {
        int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return std::unique_ptr<TemporaryFile>(new TemporaryFile(fd, {}));
        if (errno != EOPNOTSUPP && errno != EISDIR)
            return nullptr;
        // This file system has no unnamed files; a named one has to do.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray path = hiddenName(folder, name, mark);
            fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0)
                return std::unique_ptr<TemporaryFile>(new TemporaryFile(fd, path));
            if (errno != EEXIST)
                return nullptr;
        }
        return nullptr;
    }
    ~TemporaryFile()
    {
        ::close(m_fd);
        removeName();
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return m_fd; }
    // Empty while the file has no name.
    const QByteArray& path() const { return m_path; }

    // Links the finished file into the folder under a fresh hidden name.
    bool giveName(const QByteArray& folder, const QByteArray& name, char mark)
    {
        if (!m_path.isEmpty())
            return true;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray path = hiddenName(folder, name, mark);
            int result = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW);
            // Without /proc, linking the descriptor itself needs a privilege.
            if (result != 0 && errno == ENOENT)
                result = ::linkat(m_fd, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH);
            if (result == 0) {
                m_path = path;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }
    void removeName()
    {
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
        m_path.clear();
    }
    // The name now belongs to the target, or to a backup the user is told of.
    void keep() { m_path.clear(); }

private:
    TemporaryFile(int fd, QByteArray path) : m_fd(fd), m_path(std::move(path)) {}

    int m_fd;
    QByteArray m_path;
};

// A write past the file-size limit raises SIGXFSZ, whose default action ends
// the program with the text unsaved; ignored, the write fails with EFBIG.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_previous);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &m_previous, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction m_previous {};
};

// The size of a list the kernel fills in, asked first; asked again if it
// grew in between.
template <typename Read>
std::optional<QByteArray> readSized(Read read)
{
    for (;;) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray bytes(size, Qt::Uninitialized);
        const ssize_t got = read(bytes.data(), size_t(size));
        if (got >= 0)
            return bytes.left(got);
        if (errno != ERANGE)
            return std::nullopt;
    }
}

using Attributes = QMap<QByteArray, QByteArray>;

// Every extended attribute this user can see, the ACL among them
// (system.posix_acl_access); none where the file system has none.
std::optional<Attributes> extendedAttributes(int fd)
{
    const auto names = readSized([fd](char* list, size_t size) { return ::flistxattr(fd, list, size); });
    if (!names)
        return errno == ENOTSUP ? std::optional(Attributes()) : std::nullopt;
    Attributes attributes;
    for (const QByteArray& name : names->split('\0')) {
        if (name.isEmpty())
            continue;
        const auto value = readSized([&](char* bytes, size_t size) { return ::fgetxattr(fd, name.constData(), bytes, size); });
        if (!value)
            return std::nullopt;
        attributes.insert(name, *value);
    }
    return attributes;
}

// Gives the new file exactly the old one's extended attributes: those it got
// on its own (a default ACL of the folder, say) go, the old ones are set.
bool copyExtendedAttributes(int from, int to)
{
    const auto wanted = extendedAttributes(from);
    const auto present = extendedAttributes(to);
    if (!wanted || !present)
        return false;
    for (const QByteArray& name : present->keys()) {
        if (!wanted->contains(name) && ::fremovexattr(to, name.constData()) != 0)
            return false;
    }
    for (auto it = wanted->cbegin(); it != wanted->cend(); ++it) {
        if (::fsetxattr(to, it.key().constData(), it.value().constData(), size_t(it.value().size()), 0) != 0)
            return false;
    }
    return true;
}

// Makes the new file indistinguishable from the old one but by its contents.
// False when it cannot be: an ordinary user cannot give a file away, nor
// set every attribute.
bool makeAlike(int oldFd, int newFd)
{
    struct stat old {};
    if (::fstat(oldFd, &old) != 0 || ::fchown(newFd, old.st_uid, old.st_gid) != 0
        || !copyExtendedAttributes(oldFd, newFd)
        // The mode goes last: it sets the ACL's mask, and the ACL the group bits.
        || ::fchmod(newFd, old.st_mode & 07777) != 0)
        return false;
    struct stat made {};
    const auto wanted = extendedAttributes(oldFd);
    return ::fstat(newFd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid
        && (made.st_mode & 07777) == (old.st_mode & 07777) && wanted && wanted == extendedAttributes(newFd);
}

// Allocates the blocks the new contents need, growing the file with zeros
// past its old end, so that a full disk fails before any old byte changes.
// Where the file system cannot, the copy of the old contents still covers it.
bool reserve(int fd, qint64 size)
{
    return size == 0 || ::fallocate(fd, 0, 0, size) == 0 || errno == EOPNOTSUPP;
}

bool restore(const TemporaryFile* backup, int fd, qint64 size)
{
    return (!backup || copyBytes(backup->fd(), fd, size)) && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
}

} // namespace

struct FileWriter::Save {
    enum class Outcome { Done, NotPossible, GivenUp };

    void stage(QByteArrayView bytes);
    bool moveStagingToTemporaryFolder();
    Outcome replaceTarget(const std::function<bool()>& mayReplace);
    std::unique_ptr<TemporaryFile> keepOldContents(qint64 size);
    Outcome writeInPlace(const std::function<bool()>& mayReplace);
    ~Save()
    {
        if (createdTarget && !committed)
            ::unlink(target.constData());
    }

    FileSizeSignalIgnored fileSizeSignalIgnored;
    QByteArray target;
    QByteArray folder;
    QByteArray name;
    FileDescriptor targetFd;
    bool createdTarget = false;
    // The new bytes, and how many of them are written.
    std::unique_ptr<TemporaryFile> staging;
    qint64 size = 0;
    // The bytes before this are being written back.
    qint64 writingBack = 0;
    // Beside the target, so that it can take the target's place.
    bool stagingBeside = false;
    bool committed = false;
};

FileWriter::FileWriter(const QString& fileName)
    : m_save(std::make_unique<Save>())
{
    Save& save = *m_save;
    save.target = finalTarget(QFile::encodeName(fileName));
    save.folder = folderOf(save.target);
    save.name = save.target.mid(save.target.lastIndexOf('/') + 1);

    // Open the target first: this is what fails for a read-only file, a folder
    // name, a missing folder or one without access, and it changes nothing.
    // Read access lets the old contents be kept for a save in place.
    const char* target = save.target.constData();
    save.targetFd.reset(::open(target, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!save.targetFd.valid() && errno == EACCES)
        save.targetFd.reset(::open(target, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!save.targetFd.valid() && errno == ENOENT) {
        save.targetFd.reset(::open(target, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        save.createdTarget = save.targetFd.valid();
    }
    if (!save.targetFd.valid())
        raiseCreateError(fileName, errno);
    struct stat info {};
    if (::fstat(save.targetFd.get(), &info) != 0)
        raiseCreateError(fileName, errno);
    if (!S_ISREG(info.st_mode))
        raiseCreateError(fileName, EINVAL);

    // Beside the target the new bytes can replace it whole; where the folder
    // takes no new file, they wait in the temporary folder to be copied in.
    save.staging = TemporaryFile::create(save.folder, save.name, '.');
    save.stagingBeside = save.staging != nullptr;
    if (!save.staging)
        save.staging = TemporaryFile::create(temporaryFolder(), save.name, '.');
    if (!save.staging)
        raiseCreateError(fileName, errno);
    m_buffer.reserve(BufferSize);
}

FileWriter::~FileWriter() = default;

void FileWriter::Write(QByteArrayView bytes)
{
    if (m_buffer.size() + bytes.size() > BufferSize)
        flush();
    if (bytes.size() >= BufferSize) {
        m_save->stage(bytes);
        return;
    }
    m_buffer.append(bytes);
}

void FileWriter::flush()
{
    m_save->stage(m_buffer);
    m_buffer.resize(0);
}

void FileWriter::Sync()
{
    flush();
    ::fsync(m_save->staging->fd());
}

bool FileWriter::Commit(const std::function<bool()>& mayReplace)
{
    flush();
    Save::Outcome outcome = m_save->replaceTarget(mayReplace);
    if (outcome == Save::Outcome::NotPossible)
        outcome = m_save->writeInPlace(mayReplace);
    m_save->committed = outcome == Save::Outcome::Done;
    return m_save->committed;
}

void FileWriter::Save::stage(QByteArrayView bytes)
{
    if (!writeAt(staging->fd(), bytes, size)) {
        // A full disk need not end the save: the new bytes can wait in the
        // temporary folder and then go into the old file's own space.
        const bool full = errno == ENOSPC || errno == EDQUOT;
        if (!(full && stagingBeside && moveStagingToTemporaryFolder() && writeAt(staging->fd(), bytes, size)))
            raiseWriteError();
    }
    size += bytes.size();
    // fsync reports what goes wrong here.
    const int fd = staging->fd();
    for (; writingBack + WriteBackWindow <= size; writingBack += WriteBackWindow) {
        ::sync_file_range(fd, writingBack, WriteBackWindow, SYNC_FILE_RANGE_WRITE);
        if (writingBack >= WriteBackWindow)
            ::sync_file_range(fd, writingBack - WriteBackWindow, WriteBackWindow,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
}

bool FileWriter::Save::moveStagingToTemporaryFolder()
{
    auto moved = TemporaryFile::create(temporaryFolder(), name, '.');
    if (!moved || !copyBytes(staging->fd(), moved->fd(), size))
        return false;
    staging = std::move(moved);
    stagingBeside = false;
    return true;
}

// The new file takes the old one's place unless another hard link would keep
// the old contents, the new file cannot be made to look like the old one, or
// the folder refuses the rename (a sticky folder, say).
FileWriter::Save::Outcome FileWriter::Save::replaceTarget(const std::function<bool()>& mayReplace)
{
    struct stat old {};
    if (!stagingBeside || ::fstat(targetFd.get(), &old) != 0 || old.st_nlink > 1
        || !makeAlike(targetFd.get(), staging->fd()))
        return Outcome::NotPossible;
    if (::fsync(staging->fd()) != 0)
        raiseWriteError();
    if (!staging->giveName(folder, name, '.'))
        return Outcome::NotPossible;
    if (mayReplace && !mayReplace())
        return Outcome::GivenUp;
    if (::rename(staging->path().constData(), target.constData()) != 0) {
        staging->removeName();
        return Outcome::NotPossible;
    }
    staging->keep();
    syncFolder(folder);
    return Outcome::Done;
}

// A copy of the old contents, beside the target or, where the folder takes no
// new file, in the temporary folder. It is named once complete, so that it
// outlives a crash during the overwrite.
std::unique_ptr<TemporaryFile> FileWriter::Save::keepOldContents(qint64 oldSize)
{
    for (const QByteArray& where : {folder, temporaryFolder()}) {
        auto backup = TemporaryFile::create(where, name, '~');
        if (backup && copyBytes(targetFd.get(), backup->fd(), oldSize) && ::fsync(backup->fd()) == 0
            && backup->giveName(where, name, '~')) {
            syncFolder(where);
            return backup;
        }
    }
    return nullptr;
}

// Writes the new bytes over the old ones. Nothing is touched before the old
// contents are kept and the space is reserved, and a failure puts the old
// contents back; if even that fails, the user is told where they are.
FileWriter::Save::Outcome FileWriter::Save::writeInPlace(const std::function<bool()>& mayReplace)
{
    const int fd = targetFd.get();
    struct stat old {};
    if (::fstat(fd, &old) != 0)
        raiseWriteError();
    std::unique_ptr<TemporaryFile> backup;
    if (old.st_size > 0 && !(backup = keepOldContents(old.st_size)))
        raiseWriteError();
    if (mayReplace && !mayReplace())
        return Outcome::GivenUp;
    if (reserve(fd, size) && copyBytes(staging->fd(), fd, size) && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0)
        return Outcome::Done;
    if (restore(backup.get(), fd, old.st_size) || !backup)
        raiseWriteError();
    const QString kept = QFile::decodeName(backup->path());
    backup->keep();
    throw EWriteError(QString::fromLatin1(Messages::SWriteErrorOldContentsKept).arg(kept));
}

void WriteFileBytes(const QString& fileName, const QByteArray& preamble, const QByteArray& bytes)
{
    FileWriter writer(fileName);
    writer.Write(preamble);
    writer.Write(bytes);
    writer.Commit();
}
