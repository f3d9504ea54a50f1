// Saving never destroys the old file; opening refuses what it cannot read.
#include "errors/Exceptions.h"
#include "tests/support/FileHelpers.h"
#include "text/TextFileIO.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

} // namespace

class TestTextFileIO : public QObject {
    Q_OBJECT
private:
    QTemporaryDir* m_dir = nullptr;
    QString path(const QString& name) const { return m_dir->filePath(name); }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        // The unprivileged checks must reach into the folder.
        QFile::setPermissions(m_dir->path(), QFileDevice::Permissions(0x7777));
    }
    void cleanup()
    {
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
        QTest::newRow("folder name") << "folder" << "Is a directory";
        QTest::newRow("under a regular file") << "plain.txt/x.txt" << "Not a directory";
        QTest::newRow("missing folder") << "missing/x.txt" << "No such file or directory";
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
        QCOMPARE(message, QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(path("missing/x.txt")));
    }

    void readOnlyTargetStaysAsItWas()
    {
        writeFile(path("ro.txt"), "old");
        QVERIFY(chmod(QFile::encodeName(path("ro.txt")), 0444) == 0);
        const QString target = path("ro.txt");
        const int result = inChild(true, [&] {
            return createErrorFor(target) == QStringLiteral("Cannot create file \"%1\". Permission denied").arg(target) ? 0 : 1;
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
            if (createErrorFor(fresh) != QStringLiteral("Cannot create file \"%1\". Permission denied").arg(fresh))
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

    void diskFullKeepsOldFile_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("existing file") << true;
        QTest::newRow("new file") << false;
    }
    void diskFullKeepsOldFile()
    {
        QFETCH(bool, existing);
        if (existing)
            writeFile(path("full.txt"), "old contents");
        const QString target = path("full.txt");
        const int result = inChild(false, [&] {
            // Writing past this size fails as a full disk would.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit {100, 100};
            setrlimit(RLIMIT_FSIZE, &limit);
            try {
                WriteFileBytes(target, "\xEF\xBB\xBF", QByteArray(1000, 'x'));
            } catch (const EWriteError& e) {
                return e.Message() == "Stream write error" ? 0 : 1;
            }
            return 2;
        });
        QCOMPARE(result, 0);
        if (existing) {
            QCOMPARE(readAll(target), QByteArray("old contents"));
            QCOMPARE(folderEntries(m_dir->path()), QStringList{"full.txt"});
        } else {
            QCOMPARE(folderEntries(m_dir->path()), QStringList());
        }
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
        QTest::newRow("missing") << "missing.txt" << "No such file or directory";
        QTest::newRow("folder") << "folder" << "Is a directory";
        QTest::newRow("under a regular file") << "plain.txt/x" << "Not a directory";
        // A pipe would block for ever waiting for a writer.
        QTest::newRow("pipe") << "fifo" << "Invalid argument";
        QTest::newRow("2 GiB") << "huge.bin" << "The file is 2 GiB or larger, too large to open";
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
                     return openErrorFor(target) == QStringLiteral("Cannot open file \"%1\". Permission denied").arg(target) ? 0 : 1;
                 }),
                 0);
    }
};

QTEST_APPLESS_MAIN(TestTextFileIO)
#include "tst_textfileio.moc"
