// Saving and opening through the editor's lines on a real edit control: the
// remembered encoding, the errors, and bytes that come back exactly.
#include "errors/Exceptions.h"
#include "platform/Memo.h"
#include "tests/support/ByteRows.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/WidgetTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>

namespace {

// Bytes as another tool writes them.
QByteArray shell(const QString& command)
{
    // Going through sh -c lets the rows use pipes and several commands in one string. Only
    // standard output is returned, so a command that cannot start gives an empty array, which
    // roundTrips rejects.
    QProcess process;
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    process.waitForFinished();
    return process.readAllStandardOutput();
}

} // namespace

// The tests use a bare TMemo without the main window. Most write bytes to a file, load it through
// Lines(), check the text and the remembered encoding, then save and compare the bytes. The editor
// is new for each test and each data row, while the folder is shared by the whole run, so file
// names such as in.txt come up again.
class TestMemoLines : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Exists only between init and cleanup. It has no parent, so cleanup has to delete it.
    TMemo* m_memo = nullptr;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void init()
    {
        m_memo = new TMemo;
        // Fixed so that files without a preamble decode alike on every machine, whatever its own
        // code page is.
        m_memo->Lines()->DefaultEncoding = TEncoding::Ansi(1252);
        // The text that the failure tests expect to find untouched.
        m_memo->SetText("Memo1\r\n");
        m_memo->show();
    }
    void cleanup()
    {
        delete m_memo;
        m_memo = nullptr;
    }

    void open_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The encoding the editor should remember after the load. A preamble decides it; without
        // one it is the default set in init.
        QTest::addColumn<TEncoding::Kind>("kind");
        QTest::addColumn<QString>("text");
        using K = TEncoding::Kind;
        // In the rows below a preamble is removed before decoding. FF FE 41 00 42 becomes "A" from
        // 41 00, and the odd byte 42 is dropped. Without a preamble, 48 00 69 00 is read byte by
        // byte as H, U+0000, i, U+0000, so only "H" stays.
        QTest::newRow("empty file empties the editor") << hex("") << K::Ansi << "";
        // printf '\357\273\277'
        QTest::newRow("UTF-8 preamble only") << hex("EFBBBF") << K::Utf8 << "";
        // printf 'a\nb\rc'
        QTest::newRow("LF and CR breaks") << hex("610A620D63") << K::Ansi << "a\r\nb\r\nc";
        // printf '\377\376'; printf 'AB' | iconv -t UTF-16LE | head -c 3
        QTest::newRow("UTF-16LE odd byte") << hex("FFFE410042") << K::Utf16LE << "A";
        // The control keeps only what precedes the first U+0000.
        // printf 'A' | iconv -t UTF-32 | head -c 4
        QTest::newRow("UTF-32 preamble") << hex("FFFE0000") << K::Utf16LE << "";
        // printf 'Hi' | iconv -t UTF-16LE
        QTest::newRow("UTF-16LE without preamble") << hex("48006900") << K::Ansi << "H";
        // printf 'Hi' | iconv -t UTF-16BE
        QTest::newRow("UTF-16BE without preamble") << hex("00480069") << K::Ansi << "";
        // head -c 9 /bin/sh, the start of an x86-64 program
        QTest::newRow("binary") << hex("7F454C46 02010100 00") << K::Ansi << "\x7F" "ELF\x02\x01\x01";
    }
    void open()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(TEncoding::Kind, kind);
        QFETCH(QString, text);
        writeFile(path("in.txt"), bytes);
        m_memo->Lines()->LoadFromFile(path("in.txt"));
        QCOMPARE(m_memo->Text(), text);
        // Encoding is empty until a file has been opened, so it is checked before the next line
        // dereferences it.
        QVERIFY(m_memo->Lines()->Encoding.has_value());
        QCOMPARE(m_memo->Lines()->Encoding->kind(), kind);
    }

    // A failed decode keeps the text but remembers the encoding, so the next
    // save writes its preamble.
    void failedDecodeRemembersEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // What the next save must write: the preamble of the failed file's encoding, then the old
        // text "Memo1\r\n" in that encoding.
        QTest::addColumn<QByteArray>("saved");
        // file: printf '\357\273\277\377'; saved: printf '\357\273\277Memo1\r\n'
        QTest::newRow("ill-formed UTF-8") << hex("EFBBBF FF") << hex("EFBBBF 4D656D6F310D0A");
        // file: printf '\357\273\277'; printf 'aé' | head -c 2; saved: printf '\357\273\277Memo1\r\n'
        QTest::newRow("truncated UTF-8") << hex("EFBBBF 61C3") << hex("EFBBBF 4D656D6F310D0A");
        // file: printf '\377\376A'; saved: printf '\377\376'; printf 'Memo1\r\n' | iconv -t UTF-16LE
        QTest::newRow("one-byte UTF-16LE") << hex("FFFE 41") << hex("FFFE 4D0065006D006F0031000D000A00");
    }
    // Unlike the odd byte after a whole character in open_data, which is dropped, a body of just
    // one byte in UTF-16LE counts as an error. The editor then holds the old text together with
    // the new encoding.
    void failedDecodeRemembersEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, saved);
        writeFile(path("bad.txt"), bytes);
        try {
            m_memo->Lines()->LoadFromFile(path("bad.txt"));
            QFAIL("no error");
        } catch (const EEncodingError& e) {
            QCOMPARE(e.Message(), QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page"));
        }
        QCOMPARE(m_memo->Text(), QStringLiteral("Memo1\r\n"));
        // The error path must leave painting enabled, or the editor would stop redrawing.
        QVERIFY(m_memo->updatesEnabled());
        // No encoding is named here, so the bytes show which one the failed load left behind.
        m_memo->Lines()->SaveToFile(path("out.txt"));
        QCOMPARE(readAll(path("out.txt")), saved);
    }

    void missingFileChangesNothing()
    {
        const QString previous = QDir::currentPath();
        // The relative name is looked up in the test's folder, while the message must give the
        // full path. The current folder belongs to the whole process, so it is put back before the
        // first check, as a failing check returns at once.
        QDir::setCurrent(m_dir.path());
        QString message;
        try {
            m_memo->Lines()->LoadFromFile("missing.txt");
        } catch (const EFOpenError& e) {
            message = e.Message();
        }
        QDir::setCurrent(previous);
        QCOMPARE(message, QStringLiteral("Cannot open file \"%1\". %2").arg(path("missing.txt"), systemErrorText(ENOENT)));
        QCOMPARE(m_memo->Text(), QStringLiteral("Memo1\r\n"));
        // A file that cannot be opened leaves no encoding behind, in contrast to one that opens
        // but fails to decode.
        QVERIFY(!m_memo->Lines()->Encoding.has_value());
    }

    void saveUsesDefaultUntilAFileIsOpened()
    {
        // No file has been opened, so the default applies. Code page 1252 has no preamble, which
        // leaves just the seven bytes of "Memo1\r\n".
        m_memo->Lines()->SaveToFile(path("first.txt"));
        QCOMPARE(readAll(path("first.txt")), hex("4D656D6F310D0A"));
        // On a UTF-8 machine the default writes a preamble.
        m_memo->Lines()->DefaultEncoding = TEncoding::Ansi(65001);
        // The new default takes effect, so the first save did not make the editor remember an
        // encoding.
        m_memo->Lines()->SaveToFile(path("utf8.txt"));
        QCOMPARE(readAll(path("utf8.txt")), hex("EFBBBF 4D656D6F310D0A"));
    }

    // Files made by iconv open and save back to the same bytes.
    void roundTrips_data()
    {
        QTest::addColumn<QString>("command");
        // The default encoding for the row, which decodes files without a preamble. The rows with
        // a preamble keep 1252 and would come out garbled if the preamble were not recognised.
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QString>("text");
        // C++ turns each double backslash into a single one, so it is printf in the shell that
        // produces the CR and LF.
        QTest::newRow("CP1251") << "printf 'Привет,\\r\\nмир' | iconv -t CP1251" << 1251 << "Привет,\r\nмир";
        QTest::newRow("KOI8-R") << "printf 'Съешь\\r\\n' | iconv -t KOI8-R" << 20866 << "Съешь\r\n";
        QTest::newRow("CP932") << "printf '日本語' | iconv -t CP932" << 932 << "日本語";
        QTest::newRow("UTF-8 with preamble") << "printf '\\357\\273\\277ёж\\r\\n'" << 1252 << "ёж\r\n";
        QTest::newRow("UTF-16LE") << "printf '\\377\\376'; printf 'Ёлка\\r\\n' | iconv -t UTF-16LE" << 1252 << "Ёлка\r\n";
        QTest::newRow("UTF-16BE") << "printf '\\376\\377'; printf 'Ёлка' | iconv -t UTF-16BE" << 1252 << "Ёлка";
    }
    void roundTrips()
    {
        QFETCH(QString, command);
        QFETCH(int, codePage);
        QFETCH(QString, text);
        const QByteArray bytes = shell(command);
        // Without this check a missing iconv would leave an empty file to compare.
        QVERIFY(!bytes.isEmpty());
        writeFile(path("in.txt"), bytes);
        // Must be set before the load, which uses it to decode. The save then uses the encoding
        // remembered from that load.
        m_memo->Lines()->DefaultEncoding = TEncoding::Ansi(codePage);
        m_memo->Lines()->LoadFromFile(path("in.txt"));
        QCOMPARE(m_memo->Text(), text);
        m_memo->Lines()->SaveToFile(path("out.txt"));
        QCOMPARE(readAll(path("out.txt")), bytes);
    }

    // Characters the edit control's document treats specially come back out
    // byte for byte.
    void specialCharactersSurvive_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no-break space") << QStringLiteral("a\u00A0b");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b");
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b");
        QTest::newRow("zero-width no-break space") << QStringLiteral("a\uFEFFb");
        QTest::newRow("frame markers") << QStringLiteral("a\uFDD0b\uFDD1c");
        QTest::newRow("object replacement") << QStringLiteral("a\uFFFCb");
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + "a" + QChar(0xDFFF);
        QTest::newRow("all together") << QStringLiteral("\u00A0\u2028\r\n\u2029\uFEFF") + QChar(0xDC00);
    }
    void specialCharactersSurvive()
    {
        QFETCH(QString, text);
        // GetBytes supplies the text alone, so the preamble is put in front by hand. It makes the
        // load choose this encoding instead of the default 1252.
        const QByteArray bytes = TEncoding::Unicode().GetPreamble() + TEncoding::Unicode().GetBytes(text);
        writeFile(path("in.txt"), bytes);
        m_memo->Lines()->LoadFromFile(path("in.txt"));
        QCOMPARE(m_memo->Text(), text);
        m_memo->Lines()->SaveToFile(path("out.txt"));
        QCOMPARE(readAll(path("out.txt")), bytes);
        // Rebuilding the control for the wrap toggle is no edit.
        m_memo->SetScrollBars(TScrollStyle::ssBoth);
        // The bytes match again only if the rebuilt control keeps both the text and the remembered
        // encoding.
        m_memo->Lines()->SaveToFile(path("again.txt"));
        QCOMPARE(readAll(path("again.txt")), bytes);
    }

    void typedTextReadsBackWithCrLf()
    {
        m_memo->SetText("a\u00A0b\u2028c");
        // Puts the caret behind the "c", so that the typed "d" and the line break land at the end.
        m_memo->SetSelection(m_memo->Buffer().Length(), m_memo->Buffer().Length());
        QTest::keyClicks(m_memo, "d");
        QTest::keyClick(m_memo, Qt::Key_Return);
        QCOMPARE(m_memo->Text(), QStringLiteral("a\u00A0b\u2028cd\r\n"));
    }

    void sameTextLeavesEditorUntouched()
    {
        m_memo->SetText("one\r\ntwo\r\nthree");
        m_memo->SetSelection(2, 6);
        m_memo->SetModified(true);
        // Only the first break differs from the editor's text. Once the LF has become CR LF the
        // two are equal, so selection and modified flag must stay as they are, although the
        // encoding is still recorded.
        writeFile(path("same.txt"), "one\ntwo\r\nthree");
        m_memo->Lines()->LoadFromFile(path("same.txt"));
        QCOMPARE(m_memo->Anchor(), 2);
        QCOMPARE(m_memo->Position(), 6);
        QVERIFY(m_memo->Modified());
        QCOMPARE(m_memo->Lines()->Encoding->kind(), TEncoding::Kind::Ansi);
    }

    void newTextResetsEditor()
    {
        // Typing gives the editor a modified flag and an undo step, so the checks below show that
        // the load clears both.
        QTest::keyClicks(m_memo, "typed");
        writeFile(path("other.txt"), "other");
        m_memo->Lines()->LoadFromFile(path("other.txt"));
        QCOMPARE(m_memo->Text(), QStringLiteral("other"));
        QVERIFY(!m_memo->Modified());
        QVERIFY(!m_memo->CanUndo());
    }
};

MEMO_WIDGET_TEST_MAIN(TestMemoLines)
#include "tst_memolines.moc"
