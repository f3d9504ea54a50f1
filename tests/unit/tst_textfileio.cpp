// Saving never destroys the old file; opening refuses what it cannot read.
#include "errors/Exceptions.h"
#include "tests/support/FileHelpers.h"
#include "text/TextFileIO.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Runs the check in a child process, as an unprivileged user when asked, and
// gives its exit code. Permission bits mean nothing to root, so those tests
// drop privileges first.
int inChild(bool unprivileged, const std::function<int()>& check)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(90);
        int result = 91;
        try {
            result = check();
        } catch (...) {
            result = 92;
        }
        _exit(result);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

QString createErrorFor(const QString& path)
{
    try {
        WriteFileBytes(path, "", "new");
    } catch (const EFCreateError& e) {
        return e.Message();
    }
    return "no error";
}

QString openErrorFor(const QString& path)
{
    try {
        ReadFileBytes(path);
    } catch (const EFOpenError& e) {
        return e.Message();
    }
    return "no error";
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Runs the work in a child process, as user 65534 when asked, and gives back
// what it wrote to the pipe it is handed, or how it ended otherwise. When the
// child writes killMark, it is killed there and then.
QString reportFromChild(bool unprivileged, const std::function<void(int pipe)>& work, const QByteArray& killMark = {})
{
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        if (unprivileged && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(90);
        try {
            work(ends[1]);
        } catch (...) {
            _exit(92);
        }
        _exit(0);
    }
    close(ends[1]);
    QByteArray report;
    char chunk[512];
    for (;;) {
        const ssize_t got = read(ends[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        report.append(chunk, got);
        if (!killMark.isEmpty() && report.endsWith(killMark)) {
            kill(pid, SIGKILL);
            report.chop(killMark.size());
        }
    }
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return QStringLiteral("killed by signal %1").arg(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0)
        return QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
    return QString::fromUtf8(report);
}

void report(int pipe, const QByteArray& text)
{
    if (write(pipe, text.constData(), size_t(text.size())) != text.size())
        _exit(93);
}

// Owner, group, mode, ACL and the other extended attributes, as text.
QString attributesOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (lstat(name.constData(), &info) != 0)
        return "<missing>";
    QString text = QStringLiteral("owner %1, group %2, mode %3\n")
                       .arg(info.st_uid)
                       .arg(info.st_gid)
                       .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    QProcess getfacl;
    getfacl.start("getfacl", {"--omit-header", "--numeric", "--absolute-names", path});
    getfacl.waitForFinished();
    text += QString::fromUtf8(getfacl.readAllStandardOutput());
    char names[4096];
    const ssize_t size = llistxattr(name.constData(), names, sizeof names);
    for (const QByteArray& attribute : QByteArray(names, std::max<ssize_t>(size, 0)).split('\0')) {
        char value[4096];
        const ssize_t length = lgetxattr(name.constData(), attribute.constData(), value, sizeof value);
        if (!attribute.isEmpty() && attribute != "system.posix_acl_access")
            text += QStringLiteral("%1=%2\n").arg(QString::fromUtf8(attribute), QString::fromUtf8(value, std::max<ssize_t>(length, 0)));
    }
    return text;
}

int runTool(const QString& program, const QStringList& arguments)
{
    return QProcess::execute(program, arguments);
}

// A small file system of its own, gone again at the end of the test.
class Mount {
public:
    Mount(const QString& folder, const char* type, const QByteArray& options)
        : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        if (mount(type, m_folder.constData(), type, 0, options.constData()) != 0)
            m_error = QString::fromLocal8Bit(strerror(errno));
    }
    ~Mount()
    {
        if (m_error.isEmpty())
            umount2(m_folder.constData(), MNT_DETACH);
    }
    // Empty once mounted.
    const QString& error() const { return m_error; }

private:
    QByteArray m_folder;
    QString m_error;
};

// What a full disk leaves: no free block, no free inode, or neither.
enum class Fill { Nothing, Blocks, Inodes, Both };

// Fills the file system as asked; false if it is not then full that way.
bool fillUp(const QString& folder, Fill fill)
{
    QDir().mkpath(folder);
    const bool blocks = fill == Fill::Blocks || fill == Fill::Both;
    const bool inodes = fill == Fill::Inodes || fill == Fill::Both;
    if (blocks) {
        const int fd = open(QFile::encodeName(folder + "/blocks").constData(), O_WRONLY | O_CREAT, 0600);
        const QByteArray chunk(64 * 1024, 'f');
        while (write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        close(fd);
    }
    for (int i = 0; inodes; ++i) {
        const int fd = open(QFile::encodeName(folder + "/" + QString::number(i)).constData(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0)
            break;
        close(fd);
    }
    if (fill == Fill::Nothing)
        return true;
    struct statvfs left {};
    return statvfs(QFile::encodeName(folder).constData(), &left) == 0 && (left.f_bavail == 0) == blocks
        && (left.f_favail == 0) == inodes;
}

} // namespace

// One way a save can go wrong, on a small file system of its own.
struct SaveCase {
    const char* fileSystem = "tmpfs";
    mode_t folderMode = 0755;
    bool existing = true;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0644;
    const char* acl = nullptr;               // setfacl -m on the file
    const char* folderDefaultAcl = nullptr;  // setfacl -d -m on its folder
    bool extendedAttribute = false;
    bool hardLink = false;
    bool longName = false;
    Fill fill = Fill::Nothing;
    bool unprivileged = false;
    qsizetype oldSize = 12;
    qsizetype newSize = 1000;
    rlim_t sizeLimit = RLIM_INFINITY;
    bool limitOnlyAtCommit = false;          // the new bytes are all written first
    bool killWhileWriting = false;
};
Q_DECLARE_METATYPE(SaveCase)

class TestTextFileIO : public QObject {
    Q_OBJECT
private:
    QTemporaryDir* m_dir = nullptr;
    QTemporaryDir* m_temporaryFolder = nullptr;
    QString path(const QString& name) const { return m_dir->filePath(name); }

private slots:
    // The locale the editor runs in, as its application object sets it: the
    // C library's error texts the tests expect come in its language.
    void initTestCase() { std::setlocale(LC_ALL, ""); }

    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        // The unprivileged checks must reach into the folder.
        QFile::setPermissions(m_dir->path(), QFileDevice::Permissions(0x7777));
        // A save may keep bytes in the temporary folder; none may stay there.
        m_temporaryFolder = new QTemporaryDir;
        QVERIFY(m_temporaryFolder->isValid());
        QCOMPARE(chmod(QFile::encodeName(m_temporaryFolder->path()), 01777), 0);
        qputenv("TMPDIR", QFile::encodeName(m_temporaryFolder->path()));
    }
    void cleanup()
    {
        qunsetenv("TMPDIR");
        delete m_temporaryFolder;
        m_temporaryFolder = nullptr;
        delete m_dir;
        m_dir = nullptr;
    }

    void savesPreambleAndBytes()
    {
        WriteFileBytes(path("a.txt"), "\xEF\xBB\xBF", "abc");
        QCOMPARE(readAll(path("a.txt")), QByteArray("\xEF\xBB\xBF" "abc"));
        QCOMPARE(folderEntries(m_dir->path()), QStringList{"a.txt"});
    }

    void replacesAndKeepsPermissions()
    {
        writeFile(path("a.txt"), "old contents");
        QVERIFY(chmod(QFile::encodeName(path("a.txt")), 0640) == 0);
        WriteFileBytes(path("a.txt"), "", "new");
        QCOMPARE(readAll(path("a.txt")), QByteArray("new"));
        struct stat info {};
        QCOMPARE(stat(QFile::encodeName(path("a.txt")), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        QCOMPARE(folderEntries(m_dir->path()), QStringList{"a.txt"});
    }

    void writesThroughSymbolicLink()
    {
        writeFile(path("target.txt"), "old");
        QVERIFY(QFile::link(path("target.txt"), path("link.txt")));
        WriteFileBytes(path("link.txt"), "", "new");
        QVERIFY(QFileInfo(path("link.txt")).isSymLink());
        QCOMPARE(readAll(path("target.txt")), QByteArray("new"));
    }

    void danglingLinkCreatesItsTarget()
    {
        QVERIFY(QFile::link("made.txt", path("link.txt")));
        WriteFileBytes(path("link.txt"), "", "new");
        QVERIFY(QFileInfo(path("link.txt")).isSymLink());
        QCOMPARE(readAll(path("made.txt")), QByteArray("new"));
    }

    void hardLinksShareNewContents()
    {
        writeFile(path("one.txt"), "old");
        QVERIFY(link(QFile::encodeName(path("one.txt")), QFile::encodeName(path("two.txt"))) == 0);
        WriteFileBytes(path("one.txt"), "", "new");
        QCOMPARE(readAll(path("two.txt")), QByteArray("new"));
        QCOMPARE(readAll(path("one.txt")), QByteArray("new"));
    }

    void createErrors_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder name") << "folder" << systemErrorText(EISDIR);
        QTest::newRow("under a regular file") << "plain.txt/x.txt" << systemErrorText(ENOTDIR);
        QTest::newRow("missing folder") << "missing/x.txt" << systemErrorText(ENOENT);
    }
    void createErrors()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QVERIFY(QDir(m_dir->path()).mkdir("folder"));
        writeFile(path("plain.txt"), "keep");
        QCOMPARE(createErrorFor(path(target)),
                 QStringLiteral("Cannot create file \"%1\". %2").arg(path(target), reason));
        QCOMPARE(readAll(path("plain.txt")), QByteArray("keep"));
        QCOMPARE(folderEntries(m_dir->path()), (QStringList{"folder", "plain.txt"}));
    }

    void errorNamesAbsolutePath()
    {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_dir->path());
        const QString message = createErrorFor("sub/../missing/x.txt");
        QDir::setCurrent(previous);
        QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". %2").arg(path("missing/x.txt"), systemErrorText(ENOENT)));
    }

    void readOnlyTargetStaysAsItWas()
    {
        writeFile(path("ro.txt"), "old");
        QVERIFY(chmod(QFile::encodeName(path("ro.txt")), 0444) == 0);
        const QString target = path("ro.txt");
        const int result = inChild(true, [&] {
            return createErrorFor(target) == QStringLiteral("Cannot create file \"%1\". %2").arg(target, systemErrorText(EACCES))
                       ? 0
                       : 1;
        });
        QCOMPARE(result, 0);
        QCOMPARE(readAll(target), QByteArray("old"));
        QCOMPARE(folderEntries(m_dir->path()), QStringList{"ro.txt"});
    }

    void unwritableFolder()
    {
        QVERIFY(QDir(m_dir->path()).mkdir("locked"));
        writeFile(path("locked/open.txt"), "old");
        QVERIFY(chmod(QFile::encodeName(path("locked/open.txt")), 0666) == 0);
        QVERIFY(chmod(QFile::encodeName(path("locked")), 0555) == 0);
        const QString fresh = path("locked/new.txt");
        const QString writable = path("locked/open.txt");
        const int result = inChild(true, [&] {
            // No new file can be made there...
            if (createErrorFor(fresh) != QStringLiteral("Cannot create file \"%1\". %2").arg(fresh, systemErrorText(EACCES)))
                return 1;
            // ...but a writable file in it is written in place.
            WriteFileBytes(writable, "", "new");
            return 0;
        });
        chmod(QFile::encodeName(path("locked")), 0755);
        QCOMPARE(result, 0);
        QCOMPARE(readAll(writable), QByteArray("new"));
        QCOMPARE(folderEntries(path("locked")), QStringList{"open.txt"});
    }

    // Every fault leaves the old file as it was, byte for byte and in owner,
    // group, mode, ACL and extended attributes, or saves the new bytes with
    // all of those kept; nothing is ever left beside the file or in the
    // temporary folder.
    void saveFaults_data()
    {
        QTest::addColumn<SaveCase>("fault");
        QTest::addColumn<QString>("outcome");
        const QString saved = "saved";
        const QString writeError = "Stream write error";

        // A write past the limit raises SIGXFSZ, which by default ends the program.
        QTest::newRow("size limit") << SaveCase{.sizeLimit = 100} << writeError;
        QTest::newRow("size limit, new file") << SaveCase{.existing = false, .sizeLimit = 100} << writeError;
        // The new bytes never had a name, so nothing partial is left.
        QTest::newRow("killed while writing") << SaveCase{.newSize = 2 << 20, .killWhileWriting = true}
                                              << "killed by signal 9";
        QTest::newRow("killed while writing, hard link")
            << SaveCase{.hardLink = true, .newSize = 2 << 20, .killWhileWriting = true} << "killed by signal 9";

        // A new file would belong to this user: the old one is written in place.
        QTest::newRow("another user's file, writable by group")
            << SaveCase{.folderMode = 0777, .group = 65534, .mode = 0664, .unprivileged = true} << saved;
        QTest::newRow("another user's file, writable by all")
            << SaveCase{.folderMode = 0777, .mode = 0666, .unprivileged = true} << saved;
        QTest::newRow("another user's file, writable through an ACL")
            << SaveCase{.folderMode = 0777, .mode = 0600, .acl = "u:65534:rw", .unprivileged = true} << saved;
        // Its old contents cannot be kept aside, so they are not overwritten.
        QTest::newRow("another user's file, writable but unreadable")
            << SaveCase{.folderMode = 0777, .mode = 0622, .unprivileged = true} << writeError;
        // The rename over another user's file is refused there.
        QTest::newRow("sticky folder") << SaveCase{.folderMode = 01777, .mode = 0666, .unprivileged = true} << saved;

        // The mask of the ACL must not become the group's bits.
        QTest::newRow("ACL for one more user") << SaveCase{.mode = 0600, .acl = "u:65534:rw"} << saved;
        QTest::newRow("extended attribute") << SaveCase{.extendedAttribute = true} << saved;
        // A new file would inherit the folder's ACL that the old one lacks.
        QTest::newRow("folder's default ACL") << SaveCase{.mode = 0600, .folderDefaultAcl = "u:65534:rw"} << saved;

        // In place, the old contents survive a full disk.
        QTest::newRow("disk full") << SaveCase{.fill = Fill::Both, .newSize = 64 << 10} << writeError;
        QTest::newRow("disk full, new file") << SaveCase{.existing = false, .fill = Fill::Blocks} << writeError;
        QTest::newRow("hard link, disk full") << SaveCase{.hardLink = true, .fill = Fill::Both, .newSize = 64 << 10}
                                              << writeError;
        QTest::newRow("hard link, disk full, shorter text")
            << SaveCase{.hardLink = true, .fill = Fill::Both, .newSize = 3} << saved;
        QTest::newRow("long name") << SaveCase{.longName = true} << saved;
        QTest::newRow("long name, disk full") << SaveCase{.longName = true, .fill = Fill::Both, .newSize = 64 << 10}
                                              << writeError;
        QTest::newRow("read-only folder, disk full")
            << SaveCase{.folderMode = 0555, .mode = 0666, .fill = Fill::Both, .unprivileged = true, .newSize = 64 << 10}
            << writeError;
        QTest::newRow("no inode for a temporary file") << SaveCase{.fill = Fill::Inodes, .newSize = 64 << 10} << saved;
        QTest::newRow("no block for a temporary file, shorter text")
            << SaveCase{.fill = Fill::Blocks, .newSize = 3} << saved;
        // Without a reservation the overwrite fails midway and is undone. The
        // new bytes are more than the writer buffers, so they are all staged
        // before the limit is set.
        QTest::newRow("write fails midway")
            << SaveCase{.fileSystem = "ramfs", .hardLink = true, .oldSize = 8 << 10, .newSize = 2 << 20,
                        .sizeLimit = 16 << 10, .limitOnlyAtCommit = true}
            << writeError;
    }
    void saveFaults()
    {
        QFETCH(SaveCase, fault);
        QFETCH(QString, outcome);
        QVERIFY2(!QStandardPaths::findExecutable("setfacl").isEmpty(), "setfacl and getfacl (package acl) are needed");
        const Mount mounted(path("fs"), fault.fileSystem, "size=4m,nr_inodes=64,mode=0755");
        if (!mounted.error().isEmpty())
            QSKIP(qPrintable("a small file system cannot be mounted here: " + mounted.error()));
        const QString folder = path("fs/folder");
        QVERIFY(QDir().mkdir(folder));
        const QString target = folder + "/" + (fault.longName ? QString(246, 'n') + ".txt" : QString("a.txt"));
        const QString otherLink = folder + "/link.txt";
        const QByteArray oldBytes = QByteArray("old contents").repeated(fault.oldSize / 12 + 1).left(fault.oldSize);
        const QByteArray newBytes(fault.newSize, 'n');
        if (fault.existing) {
            writeFile(target, oldBytes);
            QCOMPARE(chown(QFile::encodeName(target), fault.owner, fault.group), 0);
            QCOMPARE(chmod(QFile::encodeName(target), fault.mode), 0);
        }
        if (fault.acl)
            QCOMPARE(runTool("setfacl", {"-m", fault.acl, target}), 0);
        if (fault.extendedAttribute)
            QCOMPARE(setxattr(QFile::encodeName(target), "user.note", "kept", 4, 0), 0);
        if (fault.folderDefaultAcl)
            QCOMPARE(runTool("setfacl", {"-d", "-m", fault.folderDefaultAcl, folder}), 0);
        if (fault.hardLink)
            QCOMPARE(link(QFile::encodeName(target), QFile::encodeName(otherLink)), 0);
        QCOMPARE(chmod(QFile::encodeName(folder), fault.folderMode), 0);
        QVERIFY(fillUp(path("fs/fill"), fault.fill));
        const QString attributes = attributesOf(target);
        const QStringList entries = folderEntries(folder);

        const QString result = reportFromChild(fault.unprivileged, [&](int pipe) {
            // The default action, as the editor runs: its own code must cope.
            signal(SIGXFSZ, SIG_DFL);
            const rlimit limit {fault.sizeLimit, fault.sizeLimit};
            if (!fault.limitOnlyAtCommit)
                setrlimit(RLIMIT_FSIZE, &limit);
            QByteArray outcome = "saved";
            try {
                FileWriter writer(target);
                writer.Write(newBytes);
                if (fault.killWhileWriting) {
                    report(pipe, "writing");
                    pause();
                }
                setrlimit(RLIMIT_FSIZE, &limit);
                writer.Commit();
            } catch (const Exception& e) {
                outcome = e.Message().toUtf8();
            }
            struct sigaction after {};
            sigaction(SIGXFSZ, nullptr, &after);
            if (after.sa_handler != SIG_DFL)
                outcome += " (SIGXFSZ left changed)";
            report(pipe, outcome);
        }, "writing");

        QCOMPARE(result, outcome);
        QCOMPARE(readAll(target), outcome == "saved" ? newBytes : fault.existing ? oldBytes : QByteArray("<missing>"));
        QCOMPARE(attributesOf(target), attributes);
        if (fault.hardLink)
            QCOMPARE(readAll(otherLink), readAll(target));
        chmod(QFile::encodeName(folder), 0755);
        QCOMPARE(folderEntries(folder), entries);
        QCOMPARE(folderEntries(m_temporaryFolder->path()), QStringList());
    }

    // The C library's text comes in the locale's character set, here CP1251.
    void errorTextInLegacyLocale()
    {
        const QString locales = path("locales");
        QVERIFY(QDir().mkpath(locales));
        QProcess localedef;
        localedef.start("localedef", {"-i", "ru_RU", "-f", "CP1251", locales + "/ru_RU.CP1251"});
        if (!localedef.waitForFinished() || localedef.exitCode() != 0)
            QSKIP(qPrintable("localedef cannot make ru_RU.CP1251 here: " + localedef.errorString() + " "
                             + QString::fromLocal8Bit(localedef.readAllStandardError())));
        QVERIFY2(QFile::exists("/usr/share/locale/ru/LC_MESSAGES/libc.mo"),
                 "the C library's Russian messages (package libc-l10n) are needed");
        const QString missing = path("missing.txt");
        const QString result = reportFromChild(false, [&](int pipe) {
            setenv("LOCPATH", QFile::encodeName(locales).constData(), 1);
            setenv("LC_ALL", "ru_RU.CP1251", 1);
            // A desktop's list of languages would speak before the locale.
            unsetenv("LANGUAGE");
            // As the application object does at start-up.
            if (!setlocale(LC_ALL, ""))
                report(pipe, "the locale did not load");
            report(pipe, (openErrorFor(missing) + "\n" + createErrorFor(path("missing/x.txt"))).toUtf8());
        });
        QCOMPARE(result, QStringLiteral("Cannot open file \"%1\". Нет такого файла или каталога\n"
                                        "Cannot create file \"%2\". Нет такого файла или каталога")
                             .arg(missing, path("missing/x.txt")));
    }

    void reads()
    {
        writeFile(path("a.txt"), QByteArray("a\0b", 3));
        QCOMPARE(ReadFileBytes(path("a.txt")), QByteArray("a\0b", 3));
        writeFile(path("empty.txt"), "");
        QCOMPARE(ReadFileBytes(path("empty.txt")), QByteArray());
    }

    void openErrors_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing.txt" << systemErrorText(ENOENT);
        QTest::newRow("folder") << "folder" << systemErrorText(EISDIR);
        QTest::newRow("under a regular file") << "plain.txt/x" << systemErrorText(ENOTDIR);
        // A pipe would block for ever waiting for a writer.
        QTest::newRow("pipe") << "fifo" << systemErrorText(EINVAL);
        QTest::newRow("2 GiB") << "huge.bin" << QStringLiteral("The file is 2 GiB or larger, too large to open");
    }
    void openErrors()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QVERIFY(QDir(m_dir->path()).mkdir("folder"));
        writeFile(path("plain.txt"), "x");
        QVERIFY(mkfifo(QFile::encodeName(path("fifo")), 0644) == 0);
        QFile huge(path("huge.bin"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64(1) << 31));
        huge.close();
        QCOMPARE(openErrorFor(path(target)), QStringLiteral("Cannot open file \"%1\". %2").arg(path(target), reason));
    }

    void unreadableFile()
    {
        writeFile(path("secret.txt"), "x");
        QVERIFY(chmod(QFile::encodeName(path("secret.txt")), 0600) == 0);
        const QString target = path("secret.txt");
        QCOMPARE(inChild(true, [&] {
                     return openErrorFor(target) == QStringLiteral("Cannot open file \"%1\". %2").arg(target, systemErrorText(EACCES))
                                ? 0
                                : 1;
                 }),
                 0);
    }
};

QTEST_APPLESS_MAIN(TestTextFileIO)
#include "tst_textfileio.moc"
