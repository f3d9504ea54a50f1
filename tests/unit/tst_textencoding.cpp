// Bytes to text and back: preamble detection, the four encodings, line breaks.
// Each byte literal says the command that makes it; piped into xxd -p, it
// prints the hex digits.
#include "tests/support/ByteRows.h"
#include "tests/support/VectorPaths.h"
#include "text/ByteScan.h"
#include "text/EditorText.h"
#include "text/FastDecode.h"
#include "text/TextFileEncoding.h"
#include "text/TextFile.h"
#include "text/TextLoader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <array>

namespace {

// The encoding a save row names by its code page.
TEncoding savedAs(int codePage)
{
    switch (codePage) {
    case CodePageUtf8: return TEncoding::UTF8();
    case CodePageUtf16LE: return TEncoding::Unicode();
    case CodePageUtf16BE: return TEncoding::BigEndianUnicode();
    default: return TEncoding::Ansi(codePage);
    }
}

// The tables one-byte pieces are encoded with, by the name a row gives.
HighUnits highUnits(const QString& name)
{
    // A window on a block at the bytes from 0xA0 up, and below them units
    // as they came: dashes of three UTF-8 bytes and signs of two, in turn.
    const auto window = [](char16_t first) {
        std::array<char16_t, 128> high {};
        for (int at = 0; at < 32; ++at)
            high[std::size_t(at)] = char16_t(at % 2 ? 0x00A0 + at : 0x2010 + at);
        for (int at = 32; at < 128; ++at)
            high[std::size_t(at)] = char16_t(first + at - 32);
        return high;
    };
    static const auto cyrillic = window(0x0400);
    // Its last units take three bytes in UTF-8.
    static const auto devanagari = window(0x0900);
    if (name == "Cyrillic")
        return cyrillic.data();
    if (name == "Devanagari")
        return devanagari.data();
    if (name == "CP1251")
        return TDecoder(TEncoding::Ansi(1251)).OneByteHigh();
    return Latin1HighUnits();
}

} // namespace

class TestTextEncoding : public QObject {
    Q_OBJECT
private slots:
    void open_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("ansiCodePage");
        QTest::addColumn<TEncoding::Kind>("kind");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("text");
        using K = TEncoding::Kind;
        QTest::newRow("empty file") << hex("") << 1252 << K::Ansi << false << "";
        // printf '\357\273\277'
        QTest::newRow("UTF-8 preamble only") << hex("EFBBBF") << 1252 << K::Utf8 << false << "";
        // printf '\377\376'
        QTest::newRow("UTF-16LE preamble only") << hex("FFFE") << 1252 << K::Utf16LE << false << "";
        // printf '\376\377'
        QTest::newRow("UTF-16BE preamble only") << hex("FEFF") << 1252 << K::Utf16BE << false << "";
        // printf '\357\273'
        QTest::newRow("short of a preamble") << hex("EFBB") << 1252 << K::Ansi << false << "ï»";
        // printf '\357\273\277a\r\nb'
        QTest::newRow("UTF-8") << hex("EFBBBF 610D0A62") << 1252 << K::Utf8 << false << "a\r\nb";
        // printf '\377\376'; printf 'a\r\nb' | iconv -t UTF-16LE
        QTest::newRow("UTF-16LE") << hex("FFFE 61000D000A006200") << 1252 << K::Utf16LE << false << "a\r\nb";
        // printf '\376\377'; printf 'a\r\nb' | iconv -t UTF-16BE
        QTest::newRow("UTF-16BE") << hex("FEFF 0061000D000A0062") << 1252 << K::Utf16BE << false << "a\r\nb";
        // printf '\377\376'; printf 'AB' | iconv -t UTF-16LE | head -c 3
        QTest::newRow("odd byte ignored") << hex("FFFE 410042") << 1252 << K::Utf16LE << false << "A";
        // printf '\377\376A'
        QTest::newRow("one-byte UTF-16LE payload") << hex("FFFE 41") << 1252 << K::Utf16LE << true << "";
        // printf '\376\377A'
        QTest::newRow("one-byte UTF-16BE payload") << hex("FEFF 41") << 1252 << K::Utf16BE << true << "";
        // printf 'A' | iconv -t UTF-32 | head -c 4
        QTest::newRow("UTF-32 looks like UTF-16LE") << hex("FFFE0000") << 1252 << K::Utf16LE << false << QString(QChar(0));
        // printf '\357\273\277a\377'
        QTest::newRow("UTF-8 byte FF") << hex("EFBBBF 61FF") << 1252 << K::Utf8 << true << "";
        // printf '\357\273\277'; printf 'aé' | head -c 2
        QTest::newRow("UTF-8 truncated at end") << hex("EFBBBF 61C3") << 1252 << K::Utf8 << true << "";
        // printf '\357\273\277\355\240\200', U+D800 written as if it were a character
        QTest::newRow("UTF-8 encoded surrogate") << hex("EFBBBF EDA080") << 1252 << K::Utf8 << true << "";
        // printf '\357\273\277\300\257', \"/\" in two bytes
        QTest::newRow("UTF-8 overlong") << hex("EFBBBF C0AF") << 1252 << K::Utf8 << true << "";
        // printf '\357\273\277'; printf '\uffff'
        QTest::newRow("UTF-8 noncharacter is fine") << hex("EFBBBF EFBFBF") << 1252 << K::Utf8 << false << QString(QChar(0xFFFF));
        // printf '\357\273\277\357\273\277a'
        QTest::newRow("UTF-8 preamble twice") << hex("EFBBBF EFBBBF 61") << 1252 << K::Utf8 << false << QString(QChar(0xFEFF)) + "a";
        // Without a preamble the ANSI code page decodes, byte by byte where it is single-byte.
        // printf 'é'
        QTest::newRow("UTF-8 without preamble, 1252") << hex("C3A9") << 1252 << K::Ansi << false << "Ã©";
        // printf 'é'
        QTest::newRow("UTF-8 without preamble, 65001") << hex("C3A9") << 65001 << K::Ansi << false << "é";
        // printf '\377a'
        QTest::newRow("65001 decodes leniently") << hex("FF61") << 65001 << K::Ansi << false << QString(QChar(0xFFFD)) + "a";
        // printf 'Привет' | iconv -t CP1251
        QTest::newRow("1251 Cyrillic") << hex("CFF0E8E2E5F2") << 1251 << K::Ansi << false << "Привет";
        // printf 'Привет' | iconv -t KOI8-R
        QTest::newRow("KOI8-R Cyrillic") << hex("F0D2C9D7C5D4") << 20866 << K::Ansi << false << "Привет";
        // printf '日本' | iconv -t CP932
        QTest::newRow("932 double-byte") << hex("93FA967B") << 932 << K::Ansi << false << "日本";
        // printf 'A日' | iconv -t CP932 | head -c 2
        QTest::newRow("932 lone lead byte") << hex("41 93") << 932 << K::Ansi << false << "A\x1A";
        // printf '\201\215\217\220\235'
        QTest::newRow("1252 undefined bytes") << hex("818D8F909D") << 1252 << K::Ansi << false << QStringLiteral("\u0081\u008D\u008F\u0090\u009D");
        // printf 'AB' | iconv -t UTF-16LE
        QTest::newRow("UTF-16LE without preamble") << hex("41004200") << 1252 << K::Ansi << false << QStringLiteral("A") + QChar(0) + "B" + QChar(0);
        // Runs of ASCII in UTF-8 and the sequences beside them.
        const QByteArray run(70, 'a');
        // printf '\357\273\277'; printf 'a%.0s' {1..70}; printf 'é'; printf 'a%.0s' {1..70}
        QTest::newRow("UTF-8 between ASCII runs") << hex("EFBBBF") + run + hex("C3A9") + run << 1252 << K::Utf8 << false
                                                  << QString(70, u'a') + QStringLiteral("é") + QString(70, u'a');
        // printf '\357\273\277'; printf 'a%.0s' {1..70}; printf '\377'
        QTest::newRow("UTF-8 ill-formed after a run") << hex("EFBBBF") + run + hex("FF") << 1252 << K::Utf8 << true << "";
        // printf '\357\273\277'; printf 'a%.0s' {1..70}; printf '\303'
        QTest::newRow("UTF-8 truncated after a run") << hex("EFBBBF") + run + hex("C3") << 1252 << K::Utf8 << true << "";
        // printf '\357\273\277\303'; printf 'a%.0s' {1..70}
        QTest::newRow("UTF-8 cut short by a run") << hex("EFBBBF C3") + run << 1252 << K::Utf8 << true << "";
        // printf 'a%.0s' {1..70}; printf '\303a%.0s' {1..70}
        QTest::newRow("65001 cut short by a run") << run + hex("C3") + run << 65001 << K::Ansi << false
                                                  << QString(70, u'a') + QChar(0xFFFD) + QString(70, u'a');
        // Line breaks: CR LF stays, lone CR and LF become CR LF, LF CR becomes two.
        // printf 'a\nb\rc\n\rd'
        QTest::newRow("line breaks") << hex("610A620D630A0D64") << 1252 << K::Ansi << false << "a\r\nb\r\nc\r\n\r\nd";
        // printf 'a\r'
        QTest::newRow("CR at end") << hex("610D") << 1252 << K::Ansi << false << "a\r\n";
        // printf '\377\376'; printf '\n' | iconv -t UTF-16LE
        QTest::newRow("UTF-16 line feed") << hex("FFFE 0A00") << 1252 << K::Utf16LE << false << "\r\n";
    }
    void open()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, ansiCodePage);
        QFETCH(TEncoding::Kind, kind);
        QFETCH(bool, fails);
        QFETCH(QString, text);
        const DecodedFile decoded = DecodeFileBytes(bytes, TEncoding::Ansi(ansiCodePage));
        QCOMPARE(decoded.encoding.kind(), kind);
        QCOMPARE(!decoded.text.has_value(), fails);
        if (!fails)
            QCOMPARE(*decoded.text, text);
    }

    // The same table through the loader, with the bytes cut into pieces of
    // every small size, so that preambles, characters and CR LF pairs are
    // split between pieces.
    void loader_data() { open_data(); }
    void loader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, ansiCodePage);
        QFETCH(TEncoding::Kind, kind);
        QFETCH(bool, fails);
        QFETCH(QString, text);
        for (qsizetype pieceSize = 1; pieceSize <= bytes.size() + 1; ++pieceSize) {
            LoadTuning tuning;
            tuning.pieceBytes = pieceSize;
            const LoadedText loaded = RunTextLoader(BytesInMemory(bytes), TEncoding::Ansi(ansiCodePage),
                                                    MaxEditorTextLength, nullptr, tuning);
            QCOMPARE(loaded.encoding.kind(), kind);
            QCOMPARE(!loaded.text.has_value(), fails);
            if (!fails) {
                QCOMPARE(loaded.text->Text(), TextBeforeNull(text).toString());
                QCOMPARE(loaded.text->LineCount(), TextBeforeNull(text).count(u'\n') + 1);
            }
        }
    }

    void save_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // printf 'a\r\nb'
        QTest::newRow("ANSI") << 1252 << "a\r\nb" << hex("610D0A62");
        // printf '\357\273\277a\r\nb'
        QTest::newRow("UTF-8") << 65001 << "a\r\nb" << hex("EFBBBF 610D0A62");
        // printf '\377\376'; printf 'a\r\nb' | iconv -t UTF-16LE
        QTest::newRow("UTF-16LE") << 1200 << "a\r\nb" << hex("FFFE 61000D000A006200");
        // printf '\376\377'; printf 'a\r\nb' | iconv -t UTF-16BE
        QTest::newRow("UTF-16BE") << 1201 << "a\r\nb" << hex("FEFF 0061000D000A0062");
        // printf 'Memo1\r\n'
        QTest::newRow("initial text") << 1252 << "Memo1\r\n" << hex("4D656D6F310D0A");
        // printf 'abc'
        QTest::newRow("no line break added") << 1252 << "abc" << hex("616263");
        QTest::newRow("empty ANSI") << 1252 << "" << hex("");
        // printf '\357\273\277'
        QTest::newRow("empty UTF-8") << 65001 << "" << hex("EFBBBF");
        // printf '\377\376'
        QTest::newRow("empty UTF-16LE") << 1200 << "" << hex("FFFE");
        // printf '\376\377'
        QTest::newRow("empty UTF-16BE") << 1201 << "" << hex("FEFF");
        // printf 'Привет' | iconv -t CP1251
        QTest::newRow("1251 Cyrillic") << 1251 << "Привет" << hex("CFF0E8E2E5F2");
        // printf 'Привет' | iconv -t KOI8-R
        QTest::newRow("KOI8-R Cyrillic") << 20866 << "Привет" << hex("F0D2C9D7C5D4");
        // printf '日本' | iconv -t CP932
        QTest::newRow("932 double-byte") << 932 << "日本" << hex("93FA967B");
        // Characters a code page lacks are replaced, the save goes on.
        // printf 'a?b'
        QTest::newRow("1251 lacks CJK") << 1251 << "a日b" << hex("613F62");
        // printf '?a'
        QTest::newRow("lone surrogate in ANSI") << 1252 << QString(QChar(0xD800)) + "a" << hex("3F61");
        // printf '\357\273\277'; printf '\ufffda'
        QTest::newRow("lone surrogate in UTF-8") << 65001 << QString(QChar(0xD800)) + "a" << hex("EFBBBF EFBFBD61");
        // printf '\377\376\000\334'
        QTest::newRow("lone surrogate in UTF-16LE") << 1200 << QString(QChar(0xDC00)) << hex("FFFE 00DC");
        // printf '\357\273\277'; printf '\U0001F600'
        QTest::newRow("pair in UTF-8") << 65001 << QStringLiteral("\U0001F600") << hex("EFBBBF F09F9880");
    }
    void save()
    {
        QFETCH(int, encoding);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const TEncoding chosen = savedAs(encoding);
        QCOMPARE(chosen.GetPreamble() + chosen.GetBytes(text), bytes);
    }

    // Text of one alphabet opened in each encoding lies one byte a letter in
    // the editor's storage, its bytes from 0x80 up standing for its own
    // letters, and is saved back byte for byte, in pieces of any size.
    void oneAlphabetRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        // printf 'Привет, «мир» — ёЁ №5\r\n' | iconv -t CP1251
        const QByteArray cp1251 = hex("cff0e8e2e5f22c20abece8f0bb209720b8a820b9350d0a");
        QTest::newRow("CP1251") << cp1251.repeated(50) << 1251;
        // printf '\357\273\277'; printf 'Привет, «мир» — ёЁ №5\r\n'
        QTest::newRow("UTF-8") << hex("efbbbf") + hex("d09fd180d0b8d0b2d0b5d1822c20c2abd0bcd0b8d180c2bb20e2809420d191d08120e28496350d0a").repeated(50) << 1252;
        // printf '\377\376'; printf 'Привет, «мир» — ёЁ №5\r\n' | iconv -t UTF-16LE
        QTest::newRow("UTF-16LE") << hex("fffe") + hex("1f04400438043204350442042c002000ab003c0438044004bb00200014202000510401042000162135000d000a00").repeated(50) << 1252;
        // printf 'Καλημέρα, «κόσμε» — ά\r\n' | iconv -t CP1253
        QTest::newRow("CP1253") << hex("cae1ebe7ecddf1e12c20abeafcf3ece5bb209720dc0d0a").repeated(50) << 1253;
    }
    void oneAlphabetRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        for (const qsizetype chunkUnits : {qsizetype(7), qsizetype(100), TextBuffer::DefaultLoadChunkUnits}) {
            LoadTuning tuning;
            tuning.chunkUnits = chunkUnits;
            const LoadedText loaded = RunTextLoader(BytesInMemory(bytes), TEncoding::Ansi(codePage), MaxEditorTextLength,
                                                    nullptr, tuning);
            QVERIFY(loaded.text);
            QCOMPARE(loaded.text->OneByteUnits(), loaded.text->Length());
            QCOMPARE(loaded.text->Text(), *DecodeFileBytes(bytes, TEncoding::Ansi(codePage)).text);
            const QTemporaryDir folder;
            const QString path = folder.filePath("alphabet.txt");
            QVERIFY(SaveTextFile(path, loaded.encoding, !loaded.encoding.GetPreamble().isEmpty(), *loaded.text));
            QFile saved(path);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), bytes);
        }
    }

    // The same bytes when the text is saved from the editor's storage,
    // where text whose units are all below 256 is kept one byte a unit.
    void saveFromBuffer_data()
    {
        save_data();
        // printf '\357\273\277a\303\251\303\277'
        QTest::newRow("Latin-1 in UTF-8") << 65001 << "a\u00E9\u00FF" << hex("EFBBBF 61C3A9C3BF");
        // printf '\376\377'; printf 'aé' | iconv -t UTF-16BE
        QTest::newRow("Latin-1 in UTF-16BE") << 1201 << "a\u00E9" << hex("FEFF 006100E9");
        // printf '\377\376'; printf 'aé' | iconv -t UTF-16LE
        QTest::newRow("Latin-1 in UTF-16LE") << 1200 << "a\u00E9" << hex("FFFE 6100E900");
        // printf 'a\351'
        QTest::newRow("Latin-1 in 1252") << 1252 << "a\u00E9" << hex("61E9");
    }
    void saveFromBuffer()
    {
        QFETCH(int, encoding);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const TEncoding chosen = savedAs(encoding);
        // Half of it typed one unit at a time, so that it lies in pieces.
        TextBuffer buffer(QStringView(text).first(text.size() / 2));
        for (qsizetype at = text.size() / 2; at < text.size(); ++at)
            buffer.Insert(at, QStringView(text).sliced(at, 1));
        QTemporaryDir folder;
        const QString path = folder.filePath("saved.txt");
        QVERIFY(SaveTextFile(path, chosen, true, buffer));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);
    }

    // Every UTF-16 code unit survives a round trip, lone surrogates included.
    void utf16RoundTrip_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::newRow("LE") << 1200;
        QTest::newRow("BE") << 1201;
    }
    void utf16RoundTrip()
    {
        QFETCH(int, encoding);
        const TEncoding chosen = encoding == 1200 ? TEncoding::Unicode() : TEncoding::BigEndianUnicode();
        QString all(0x10000 - 1, Qt::Uninitialized);
        for (int unit = 1; unit < 0x10000; ++unit)
            all[unit - 1] = QChar(char16_t(unit));
        const QByteArray bytes = chosen.GetBytes(all);
        QCOMPARE(bytes.size(), all.size() * 2);
        QCOMPARE(*chosen.GetString(bytes), all);
    }

    void cleanup() { AllowEveryPath(); }

    void ansiPreamble()
    {
        QCOMPARE(TEncoding::Ansi(65001).GetPreamble(), hex("EFBBBF"));
        QCOMPARE(TEncoding::Ansi(1251).GetPreamble(), QByteArray());
        // A 65001 ANSI text writes like UTF-8 but decodes without the strictness.
        QCOMPARE(TEncoding::Ansi(65001).GetBytes("é"), hex("C3A9"));
    }

    void charsetNames_data()
    {
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<int>("codePage");
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << 65001;
        QTest::newRow("C locale") << QByteArray("ANSI_X3.4-1968") << 65001;
        QTest::newRow("CP1251") << QByteArray("CP1251") << 1251;
        QTest::newRow("KOI8-R") << QByteArray("KOI8-R") << 20866;
        QTest::newRow("ISO-8859-1") << QByteArray("ISO-8859-1") << 28591;
        QTest::newRow("ISO-8859-15") << QByteArray("ISO-8859-15") << 28605;
        QTest::newRow("EUC-JP") << QByteArray("EUC-JP") << 20932;
        QTest::newRow("unknown") << QByteArray("TSCII") << 0;
    }
    void charsetNames()
    {
        QFETCH(QByteArray, charset);
        QFETCH(int, codePage);
        QCOMPARE(CodePageFromCharsetName(charset), codePage);
    }

    void legacyCodePagesRoundTrip_data()
    {
        QTest::addColumn<int>("codePage");
        for (int codePage : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874, 20866, 21866, 28591, 28595})
            QTest::addRow("%d", codePage) << codePage;
    }
    // Every byte a single-byte code page defines decodes to one character and
    // encodes back to itself.
    void legacyCodePagesRoundTrip()
    {
        QFETCH(int, codePage);
        const TEncoding ansi = TEncoding::Ansi(codePage);
        for (int byte = 1; byte < 256; ++byte) {
            const QByteArray one(1, char(byte));
            const QString text = *ansi.GetString(one);
            QCOMPARE(text.size(), 1);
            if (text[0] != QChar(0xFFFD) && text[0] != QChar(0x1A))
                QCOMPARE(ansi.GetBytes(text), one);
        }
    }

    // A one-byte piece is written as its units are, on every path, in
    // UTF-8 and UTF-16 both ways: window bytes, ASCII and the bytes below
    // the window at the first, middle and last bytes of a vector step of
    // sixteen and at the piece's end, past the last whole step; windows of
    // two- and three-byte UTF-8, and tables that are no window. And the
    // same units widened.
    void oneBytePieces_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("bytes");
        constexpr qsizetype Size = 83;
        const auto letters = [](qsizetype size) {
            QByteArray bytes(size, Qt::Uninitialized);
            for (qsizetype at = 0; at < size; ++at)
                bytes[at] = char(0xA0 + at * 7 % 96);
            return bytes;
        };
        const auto put = [](QByteArray bytes, std::initializer_list<qsizetype> places, char byte) {
            for (const qsizetype at : places)
                bytes[at] = byte;
            return bytes;
        };
        // A unit as it came ends a UTF-8 step, and the next starts past it:
        // these places are also the first, seventh, eighth, ninth and last
        // byte of a step after one.
        const auto edges = {qsizetype(0),  qsizetype(16), qsizetype(23), qsizetype(31), qsizetype(41),
                            qsizetype(50), qsizetype(66), qsizetype(79), Size - 1};
        const QByteArray ascii(Size, 'x');
        const QByteArray run = put(put(letters(Size), {14, 16, 18, 20}, char(0x80)), {15, 17, 19, 21}, char(0x81));
        for (const QString table : {"Cyrillic", "Devanagari", "Latin-1", "CP1251"}) {
            const auto row = [&](const char* name, const QByteArray& bytes) {
                QTest::addRow("%s, %s", qPrintable(table), name) << table << bytes;
            };
            row("letters", letters(Size));
            row("ASCII amid letters", put(letters(Size), edges, 'x'));
            row("letters amid ASCII", put(ascii, edges, char(0xC5)));
            row("units as they came amid letters", put(put(letters(Size), edges, char(0x80)), {23, 79}, char(0x81)));
            row("units as they came amid ASCII", put(put(ascii, edges, char(0x81)), {16, 79}, char(0x80)));
            row("units as they came in a run across steps", run);
            row("shorter than a step", put(letters(5), {2}, char(0x80)) + "z");
        }
    }
    void oneBytePieces()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, bytes);
        const TextPiece piece = TextPiece::OneByte(bytes.constData(), bytes.size(), highUnits(table));
        QString text;
        for (qsizetype at = 0; at < piece.size(); ++at)
            text += QChar(piece.Unit(at));
        for (const TEncoding& encoding : {TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode()}) {
            const QByteArray expected = TEncoder(encoding).Encode(text, true).toByteArray();
            for (const FastDecode::Path& path : FastDecode::Paths()) {
                if (!TakePath(path))
                    continue;
                TEncoder encoder(encoding);
                const QByteArray written = encoder.EncodePiece(piece, true).toByteArray();
                const QByteArray where = QByteArray(path.name) + ", " + QByteArray::number(encoding.CodePage()) + ": ";
                QCOMPARE(where + written.toHex(), where + expected.toHex());
            }
        }
        // Widened, as the text is shown, long enough to take the vector steps.
        const QByteArray longer = bytes.repeated(4);
        for (const FastDecode::Path& path : FastDecode::Paths()) {
            if (!TakePath(path))
                continue;
            QString widened(longer.size(), Qt::Uninitialized);
            TextPiece::OneByte(longer.constData(), longer.size(), highUnits(table))
                .WidenInto(reinterpret_cast<char16_t*>(widened.data()));
            QCOMPARE(path.name + widened, path.name + text.repeated(4));
        }
    }

    // A lead surrogate that ends a piece meets the one-byte piece after it
    // as it would the same units in UTF-16: a lone surrogate.
    void heldSurrogateBeforeOneBytePiece()
    {
        const QByteArray bytes = QByteArray("\xD0\xA0z\x80") + QByteArray(40, char(0xC1));
        const TextPiece piece = TextPiece::OneByte(bytes.constData(), bytes.size(), highUnits("Cyrillic"));
        QString text = QStringLiteral("a") + QChar(0xD83D);
        for (qsizetype at = 0; at < piece.size(); ++at)
            text += QChar(piece.Unit(at));
        for (const TEncoding& encoding : {TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode()}) {
            for (const FastDecode::Path& path : FastDecode::Paths()) {
                if (!TakePath(path))
                    continue;
                TEncoder encoder(encoding);
                QByteArray written = encoder.EncodePiece(TextPiece(QStringView(text).first(2)), false).toByteArray();
                written += encoder.EncodePiece(piece, false).toByteArray();
                written += encoder.Encode(QStringView(), true).toByteArray();
                const QByteArray where = QByteArray(path.name) + ", " + QByteArray::number(encoding.CodePage()) + ": ";
                QCOMPARE(where + written.toHex(), where + TEncoder(encoding).Encode(text, true).toByteArray().toHex());
            }
        }
    }

    // The scan the decoder splits text by, sixteen bytes at a time, finds
    // what a byte-by-byte look finds: in random mixes of ASCII runs of every
    // length and of bytes from 0x80 up, from every starting offset.
    void byteScansAgreeWithBytes()
    {
        QRandomGenerator random(27);
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes;
            while (bytes.size() < 400) {
                bytes += QByteArray(random.bounded(67), 'a');
                bytes += QByteArray(random.bounded(1, 4), char(0xD0));
            }
            const char* const end = bytes.constEnd() - random.bounded(20);
            for (const char* from = bytes.constBegin(); from < end; ++from) {
                QCOMPARE(ByteScan::NextNonAscii(from, end) - from,
                         std::find_if(from, end, [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; }) - from);
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestTextEncoding)
#include "tst_textencoding.moc"
