// The rules behind the error boxes' texts and captions.
#include "app/Application.h"
#include "app/ErrorText.h"
#include "errors/Exceptions.h"

#include <QTest>
#include <new>

// Checks the pure functions that turn a program path, a message or an exception into text for the
// user, and the lookup that turns a code address into a module name and offset. The first three
// tests are table driven: Qt Test runs each _data slot first, then calls the slot of the same name
// once per row. The last two feed real and made-up addresses to the lookup whose result has the
// form the start-up text prints.
class TestErrorText : public QObject {
    Q_OBJECT
private slots:
    void title_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/memo" << "memo";
        QTest::newRow("capital first") << "/opt/Editor.exe" << "Editor";
        // Only the letters after the first are lowered; the first stays as it is, so "memo" above
        // does not become "Memo".
        QTest::newRow("all capitals") << "/opt/EDITOR.EXE" << "Editor";
        QTest::newRow("cut at first dot") << "/home/u/notes.old.exe" << "notes";
        QTest::newRow("cyrillic lowered") << "/opt/РЕДАКТОР" << "Редактор";
        // The folder has to go before the dot is looked for, or "/a.b/memo" would be cut to "a".
        QTest::newRow("dot in folder only") << "/a.b/memo" << "memo";
        QTest::newRow("starts with dot") << "/opt/.hidden" << "";
        QTest::newRow("no folder") << "memo-noform" << "memo-noform";
        // The path is cut to 255 code units before anything else.
        QTest::newRow("long path cut") << "/" + QString(250, u'd') + "/NAME.txt" << "Nam";
    }
    void title()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        // In the long row the folder and its two slashes take 252 units, which leaves 3 of the 255
        // for the name: "NAM", then "Nam".
        QCOMPARE(TitleFromExecutablePath(path), title);
    }

    void fullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Integer overflow" << "Integer overflow.";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("closing parenthesis") << "(x)" << "(x)";
        QTest::newRow("double quote") << "file \"a\"" << "file \"a\"";
        QTest::newRow("single quote") << "'a'" << "'a'";
        QTest::newRow("space") << "a " << "a ";
        QTest::newRow("line break") << "a\r\n" << "a\r\n";
        QTest::newRow("exclamation") << "a!" << "a!";
        QTest::newRow("comma") << "a," << "a,";
        QTest::newRow("hyphen") << "a-" << "a-";
        QTest::newRow("digit") << "code 5" << "code 5.";
        // Not all punctuation keeps the stop away: a slash or a colon gets one, as a letter does.
        QTest::newRow("slash") << "path/" << "path/.";
        QTest::newRow("colon") << "reason:" << "reason:.";
        QTest::newRow("cyrillic") << "ошибка" << "ошибка.";
    }
    void fullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    void startupText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // The offset 0x12ab is padded to 16 upper-case hex digits.
        QTest::newRow("stop added") << "Resource TForm1 not found"
                                    << "Exception EResNotFound in module memo at 00000000000012AB.\r\nResource TForm1 not found.\r\n";
        QTest::newRow("stop kept") << "Gone." << "Exception EResNotFound in module memo at 00000000000012AB.\r\nGone.\r\n";
        // Unlike the error box, only a full stop itself keeps one from being added.
        QTest::newRow("parenthesis") << "(x)" << "Exception EResNotFound in module memo at 00000000000012AB.\r\n(x).\r\n";
        // An empty message gets no stop but keeps its line break, so the text ends in a blank
        // line.
        QTest::newRow("empty") << "" << "Exception EResNotFound in module memo at 00000000000012AB.\r\n\r\n";
    }
    void startupText()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(StartupErrorText("EResNotFound", "memo", 0x12ab, message), text);
    }

    // Memory running out at start-up is named as the platform's error.
    void startupTextForOutOfMemory()
    {
        QCOMPARE(StartupErrorTextFor(std::make_exception_ptr(std::bad_alloc()), "memo"),
                 QStringLiteral("Exception EOutOfMemory in module memo at 0000000000000000.\r\nOut of memory.\r\n"));
    }

    void raiseAddressNamesThisModule()
    {
        try {
            // Really thrown, since the raise address is checked below.
            throw EResNotFound("x");
        } catch (const Exception& e) {
            QCOMPARE(e.ClassName(), "EResNotFound");
            const CodeLocation where = LocateCodeAddress(e.RaiseAddress(), "fallback");
            // This is the test program's own name, so renaming the program breaks the check.
            QCOMPARE(where.moduleName, QStringLiteral("tst_errortext"));
            QVERIFY(where.offset > 0);
            // An offset below the raw address shows that a module base was subtracted.
            QVERIFY(where.offset < quintptr(e.RaiseAddress()));
        }
    }

    void addressOutsideModules()
    {
        QCOMPARE(LocateCodeAddress(nullptr, "memo").offset, quintptr(0));
        QCOMPARE(LocateCodeAddress(nullptr, "memo").moduleName, QStringLiteral("memo"));
        // An address in no module takes the fallback name, and its offset comes out 0x1000 lower;
        // null stays at 0.
        const CodeLocation wild = LocateCodeAddress(reinterpret_cast<void*>(0x5000), "memo");
        QCOMPARE(wild.moduleName, QStringLiteral("memo"));
        QCOMPARE(wild.offset, quintptr(0x4000));
    }
};

// No application object is created, so these tests must not need one.
QTEST_APPLESS_MAIN(TestErrorText)
#include "tst_errortext.moc"
