// The fast decoders against ICU, which they stand in for, on every
// instruction set this processor runs: each way UTF-8 is ill formed, at
// every place in a vector step and across the end of a piece; every byte of
// the single-byte code pages; and text in each encoding as iconv writes it,
// through the loader and back. Each byte literal says the command that makes
// it; piped into xxd -p, it prints the hex digits.
#include "tests/support/ByteRows.h"
#include "tests/support/IcuReference.h"
#include "tests/support/VectorPaths.h"
#include "text/ByteScan.h"
#include "text/FastDecode.h"
#include "text/TextFileEncoding.h"
#include "text/TextLoader.h"

#include <QRandomGenerator>
#include <QTest>
#include <array>
#include <unicode/ucnv.h>
#include <vector>

namespace {

// Text and whether decoding failed; on failure, the text before the
// ill-formed sequence.
struct Decoded {
    QString text;
    bool failed = false;
    friend bool operator==(const Decoded&, const Decoded&) = default;
};

char* toString(const Decoded& decoded)
{
    QByteArray units;
    for (const QChar unit : decoded.text)
        units += QByteArray::number(unit.unicode(), 16) + ' ';
    return qstrdup((decoded.failed ? "failed after: " : "text: ") + units);
}

// ICU's strict UTF-8 converter over the whole input, as the decoder had it.
Decoded icuUtf8(const QByteArray& bytes)
{
    const IcuUtf8 icu = DecodeWithIcuUtf8(bytes);
    return {icu.text, icu.failed};
}

// One call of the fast decoder over the whole input: a character the input
// ends inside of fails, as at the end of a file.
Decoded fastUtf8(const QByteArray& bytes, const FastDecode::Path& path)
{
    std::vector<char16_t> units(size_t(bytes.size() + FastDecode::OutSlack));
    const FastDecode::Utf8Step step = FastDecode::Utf8ToUtf16(bytes.constData(), bytes.size(), units.data(), path);
    return {QString(reinterpret_cast<const QChar*>(units.data()), step.written),
            step.illFormed || step.read < bytes.size()};
}

// The decoder, given the bytes in two pieces cut at `cut`.
Decoded decoderInTwo(const QByteArray& bytes, qsizetype cut, const TEncoding& encoding)
{
    TDecoder decoder(encoding);
    Decoded decoded;
    const auto text = [&](TextPiece piece) {
        QString units(piece.size(), Qt::Uninitialized);
        piece.WidenInto(reinterpret_cast<char16_t*>(units.data()));
        decoded.text += units;
    };
    const QByteArrayView all(bytes);
    decoded.failed = !decoder.Decode(all.first(cut), false, text);
    if (!decoded.failed)
        decoded.failed = !decoder.Decode(all.sliced(cut), true, text);
    return decoded;
}

} // namespace

class TestFastDecode : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { AllowEveryPath(); }

    void paths()
    {
        // The scalar loop always, and vector code where the processor has it.
        const std::vector<FastDecode::Path>& paths = FastDecode::Paths();
        QVERIFY(!paths.empty());
        QCOMPARE(paths.front().target, 0);
        if (__builtin_cpu_supports("avx2"))
            QCOMPARE(FastDecode::BestPath().name, "AVX2");
        for (const FastDecode::Path& path : paths)
            qInfo("path %s", path.name);
    }

    void utf8Sequences_data()
    {
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<bool>("wellFormed");
        // printf '\200'
        QTest::newRow("lone continuation") << hex("80") << false;
        // printf '\303\251\200'
        QTest::newRow("continuation past a character") << hex("C3A9 80") << false;
        // printf '\303A'
        QTest::newRow("two-byte lead cut short") << hex("C3 41") << false;
        // printf '\342\202A'
        QTest::newRow("three-byte lead cut short") << hex("E282 41") << false;
        // printf '\360\237\230A'
        QTest::newRow("four-byte lead cut short") << hex("F09F98 41") << false;
        // printf '\303\303\251'
        QTest::newRow("lead after lead") << hex("C3 C3A9") << false;
        // printf '\300\257', "/" in two bytes
        QTest::newRow("overlong C0") << hex("C0AF") << false;
        // printf '\301\277'
        QTest::newRow("overlong C1") << hex("C1BF") << false;
        // printf '\340\200\200', U+0000 in three bytes
        QTest::newRow("overlong three bytes, 80") << hex("E08080") << false;
        // printf '\340\237\277', U+07FF in three bytes
        QTest::newRow("overlong three bytes, 9F") << hex("E09FBF") << false;
        // printf '\360\200\200\200', U+0000 in four bytes
        QTest::newRow("overlong four bytes, 80") << hex("F0808080") << false;
        // printf '\360\217\277\277', U+FFFF in four bytes
        QTest::newRow("overlong four bytes, 8F") << hex("F08FBFBF") << false;
        // printf '\355\240\200', U+D800
        QTest::newRow("first surrogate") << hex("EDA080") << false;
        // printf '\355\277\277', U+DFFF
        QTest::newRow("last surrogate") << hex("EDBFBF") << false;
        // printf '\364\220\200\200', U+110000
        QTest::newRow("past U+10FFFF") << hex("F4908080") << false;
        // printf '\364\277\277\277'
        QTest::newRow("past U+10FFFF, BF") << hex("F4BFBFBF") << false;
        // printf '\365\200\200\200'
        QTest::newRow("lead F5") << hex("F5808080") << false;
        // printf '\355\240'
        QTest::newRow("surrogate cut short") << hex("EDA0") << false;
        // printf '\342\202\254\202', a continuation after a three-byte character
        QTest::newRow("continuation past three bytes") << hex("E282AC 82") << false;
        // printf '\370\210\200\200\200', a five-byte form
        QTest::newRow("five bytes") << hex("F888808080") << false;
        // printf '\376'
        QTest::newRow("byte FE") << hex("FE") << false;
        // printf '\377'
        QTest::newRow("byte FF") << hex("FF") << false;
        // The well-formed sequences at each edge of those ranges.
        // printf '\u0080\u07ff\u0800\ud7ff\ue000\uffff' | xxd -p
        QTest::newRow("edges up to U+FFFF") << hex("C280 DFBF E0A080 ED9FBF EE8080 EFBFBF") << true;
        // printf '\U00010000\U0010ffff' | xxd -p
        QTest::newRow("edges past U+FFFF") << hex("F0908080 F48FBFBF") << true;
    }
    // Each sequence after every count of bytes of text, so that it falls on
    // the first, a middle and the last byte of a vector step of 16, 32 and
    // 64 bytes, with text after it or as the last bytes; then cut short by
    // the end of the bytes. Every path agrees with ICU on the text and the
    // failure, and on the text before the failure.
    void utf8Sequences()
    {
        QFETCH(QByteArray, sequence);
        QFETCH(bool, wellFormed);
        // printf 'ж' | xxd -p
        const QByteArray letter = hex("D0B6");
        for (int before = 0; before <= 140; ++before) {
            const QByteArray lead = QByteArray(before % 2, 'a') + letter.repeated(before / 2);
            const QByteArray placed[] = {lead + sequence + letter.repeated(40), lead + sequence,
                                         lead + sequence.chopped(1)};
            QCOMPARE(icuUtf8(placed[0]).failed, !wellFormed);
            for (const QByteArray& bytes : placed) {
                const Decoded expected = icuUtf8(bytes);
                for (const FastDecode::Path& path : FastDecode::Paths()) {
                    if (fastUtf8(bytes, path) != expected)
                        qInfo("%s, %d bytes before", path.name, before);
                    QCOMPARE(fastUtf8(bytes, path), expected);
                }
            }
        }
    }

    void utf8ToBytes_data()
    {
        utf8Sequences_data();
        // printf 'ё' ; printf 'ѣ', past the window's 96 ; printf 'é' ;
        // printf '—' ; printf '€' ; each | xxd -p
        QTest::newRow("last lead of the window") << hex("D191") << true;
        QTest::newRow("past the window") << hex("D1A3") << true;
        QTest::newRow("given, another lead") << hex("C3A9") << true;
        QTest::newRow("given, three bytes") << hex("E28094") << true;
        QTest::newRow("given none") << hex("E282AC") << true;
        // printf '«' ; '°' ; '№' ; '‰' ; '™' ; '«—№«—' ; each | xxd -p
        QTest::newRow("a sign given, two bytes") << hex("C2AB") << true;
        QTest::newRow("a sign given none, two bytes") << hex("C2B0") << true;
        QTest::newRow("a sign given, E2 84") << hex("E28496") << true;
        QTest::newRow("a sign given none, E2 80") << hex("E280B0") << true;
        QTest::newRow("a sign given none, E2 84") << hex("E284A2") << true;
        QTest::newRow("signs side by side") << hex("C2AB E28094 E28496 C2AB E28094") << true;
        // printf '\u2096', at the place № has in its block
        QTest::newRow("the place of a given sign in another block") << hex("E28296") << true;
        // printf '\302A' ; printf '\342\200A' ; printf '\342\200ж'
        QTest::newRow("a sign's lead cut short, two bytes") << hex("C2 41") << false;
        QTest::newRow("a sign's lead cut short, three bytes") << hex("E280 41") << false;
        QTest::newRow("a lead where a sign's third byte is due") << hex("E280 D0B6") << false;
    }
    // Decoding into a chunk's bytes, with the Cyrillic window and four
    // units given beside it: each sequence placed as above, on every path, writes
    // the bytes of ICU's text of what it read, and reads up to the first
    // character it cannot write so (ill formed, cut short, four bytes, or a
    // unit given no byte), no further and no less.
    void utf8ToBytes()
    {
        QFETCH(QByteArray, sequence);
        constexpr char16_t Window = 0x0400;
        std::vector<unsigned char> given(0x10000, 0);
        std::array<char16_t, 128> high {};
        for (int at = 0; at < 96; ++at) {
            given[Window + at] = static_cast<unsigned char>(0xA0 + at);
            high[size_t(0x20 + at)] = char16_t(Window + at);
        }
        given[0x2014] = 0x80;
        high[0] = 0x2014;
        given[0x00E9] = 0x81;
        high[1] = 0x00E9;
        given[0x00AB] = 0x82;
        high[2] = 0x00AB;
        given[0x2116] = 0x83;
        high[3] = 0x2116;
        // Whole characters from the start while each is well formed and
        // ASCII or given a byte.
        const auto writable = [&](const QByteArray& bytes) {
            qsizetype at = 0;
            while (at < bytes.size()) {
                const auto lead = static_cast<unsigned char>(bytes[at]);
                const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                const IcuUtf8 one = DecodeWithIcuUtf8(bytes.mid(at, length));
                if (at + length > bytes.size() || one.failed || one.text.size() != 1
                    || (one.text[0].unicode() >= 0x80 && given[one.text[0].unicode()] == 0))
                    break;
                at += length;
            }
            return at;
        };
        const QByteArray letter = hex("D0B6");
        for (int before = 0; before <= 140; ++before) {
            const QByteArray lead = QByteArray(before % 2, 'a') + letter.repeated(before / 2);
            for (const QByteArray& bytes : {lead + sequence + letter.repeated(40), lead + sequence}) {
                const qsizetype expected = writable(bytes);
                for (const FastDecode::Path& path : FastDecode::Paths()) {
                    QByteArray out(bytes.size() + FastDecode::OutSlack, Qt::Uninitialized);
                    const FastDecode::Utf8Step step =
                        FastDecode::Utf8ToBytes(bytes.constData(), bytes.size(), out.data(), Window, given.data(), path);
                    QString units(step.written, Qt::Uninitialized);
                    TextPiece::OneByte(out.constData(), step.written, high.data())
                        .WidenInto(reinterpret_cast<char16_t*>(units.data()));
                    if (step.read != expected)
                        qInfo("%s, %d bytes before", path.name, before);
                    QCOMPARE(step.read, expected);
                    QCOMPARE(units, DecodeWithIcuUtf8(bytes.first(expected)).text);
                }
            }
        }
    }

    void utf8AcrossPieces_data() { utf8Sequences_data(); }
    // The decoder, given the bytes in two pieces cut before, inside and
    // after the sequence, on each path it takes: the same text and failure
    // as ICU over the whole, and the same as ICU when the bytes are cut
    // inside a sequence and end there. UTF-8 as the ANSI code page, which
    // puts U+FFFD for what is ill formed, makes what ICU makes of it, the
    // text after it too.
    void utf8AcrossPieces()
    {
        QFETCH(QByteArray, sequence);
        const QByteArray letter = hex("D0B6");
        const TEncoding lenient = TEncoding::Ansi(CodePageUtf8);
        for (const FastDecode::Path& path : FastDecode::Paths()) {
            if (!TakePath(path))
                continue;
            for (int before : {0, 15, 16, 31, 32, 63, 64, 101}) {
                const QByteArray lead = QByteArray(before % 2, 'a') + letter.repeated(before / 2);
                const QByteArray bytes = lead + sequence + letter.repeated(20) + "a" + letter.repeated(20);
                const Decoded expected = icuUtf8(bytes);
                const Decoded substituted {*lenient.GetString(bytes), false};
                for (qsizetype cut = std::max(0, before - 2); cut <= before + sequence.size() + 1; ++cut) {
                    QCOMPARE(decoderInTwo(bytes, cut, TEncoding::UTF8()), expected);
                    QCOMPARE(decoderInTwo(bytes, cut, lenient), substituted);
                }
                const QByteArray cutShort = lead + sequence.first(sequence.size() / 2 + 1);
                for (qsizetype cut = std::max(0, before - 1); cut <= cutShort.size(); ++cut) {
                    QCOMPARE(decoderInTwo(cutShort, cut, TEncoding::UTF8()), icuUtf8(cutShort));
                    QCOMPARE(decoderInTwo(cutShort, cut, lenient), (Decoded {*lenient.GetString(cutShort), false}));
                }
            }
        }
    }

    // Random text of one- to four-byte characters and ASCII runs, whole
    // and with a byte changed: every path agrees with ICU, strict and
    // lenient.
    void utf8Random()
    {
        const TEncoding lenient = TEncoding::Ansi(CodePageUtf8);
        QRandomGenerator random(5);
        // printf 'aé€😀' | xxd -p
        const QByteArray characters[] = {hex("61"), hex("C3A9"), hex("E282AC"), hex("F09F9880"), hex("D0B6"), hex("20")};
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes;
            while (bytes.size() < 300)
                bytes += characters[random.bounded(round % 3 == 0 ? 6 : 2) + (round % 3 == 0 ? 0 : 4)];
            if (round % 2)
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            const Decoded expected = icuUtf8(bytes);
            const Decoded substituted {*lenient.GetString(bytes), false};
            for (const FastDecode::Path& path : FastDecode::Paths()) {
                QCOMPARE(fastUtf8(bytes, path), expected);
                if (TakePath(path))
                    QCOMPARE(decoderInTwo(bytes, round % int(bytes.size()), lenient), substituted);
            }
        }
    }

    void singleByteCodePages_data()
    {
        QTest::addColumn<int>("codePage");
        for (int codePage : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874, 866, 437, 20866, 21866,
                             28591, 28592, 28595, 28597, 28605})
            QTest::addRow("%d", codePage) << codePage;
    }
    // Every byte, unmapped ones included, in random order and runs of each,
    // decodes as ICU decodes it, on each path the decoder takes.
    void singleByteCodePages()
    {
        QFETCH(int, codePage);
        const TEncoding encoding = TEncoding::Ansi(codePage);
        QRandomGenerator random {quint32(codePage)};
        QByteArray bytes;
        for (int round = 0; round < 8; ++round) {
            for (int byte = 0; byte < 256; ++byte)
                bytes += QByteArray(1 + random.bounded(round), char(byte));
            for (int byte = 0; byte < 256; ++byte)
                bytes += char(random.bounded(256));
        }
        const QString expected = *encoding.GetString(bytes);
        for (const FastDecode::Path& path : FastDecode::Paths()) {
            if (!TakePath(path))
                continue;
            for (qsizetype cut : {qsizetype(0), qsizetype(33), bytes.size() / 2})
                QCOMPARE(decoderInTwo(bytes, cut, encoding), (Decoded {expected, false}));
        }
    }

    void encodings_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString russian = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю.");
        // printf 'Съешь же ещё — 日本語のテキスト 😀🎉 ok' | xxd -p
        QTest::newRow("UTF-8") << 65001
                               << hex("d0a1d18ad0b5d188d18c20d0b6d0b520d0b5d189d19120e2809420e697a5e69cace8aa9ee381aee38386"
                                      "e382ade382b9e3838820f09f9880f09f8e89206f6b")
                               << QStringLiteral("Съешь же ещё — 日本語のテキスト 😀🎉 ok");
        // printf 'Съешь же ещё этих мягких французских булок, да выпей чаю.' | iconv -t UTF-16LE
        QTest::newRow("UTF-16LE") << 1200
                                  << hex("21044a04350448044c04200036043504200035044904510420004d0442043804450420003c044f"
                                         "0433043a043804450420004404400430043d0446044304370441043a04380445042000310443"
                                         "043b043e043a042c00200034043004200032044b043f04350439042000470430044e042e00")
                                  << russian;
        // printf 'Съешь же ещё этих мягких французских булок, да выпей чаю.' | iconv -t UTF-16BE
        QTest::newRow("UTF-16BE") << 1201
                                  << hex("0421044a04350448044c00200436043500200435044904510020044d0442043804450020043c"
                                         "044f0433043a043804450020044404400430043d0446044304370441043a0438044500200431"
                                         "0443043b043e043a002c00200434043000200432044b043f04350439002004470430044e002e")
                                  << russian;
        // printf '\000\330A\000', a lone surrogate, which stays
        QTest::newRow("UTF-16LE lone surrogate") << 1200 << hex("00D8 4100") << QString(QChar(0xD800)) + "A";
        // printf '\334\000\000A'
        QTest::newRow("UTF-16BE lone surrogate") << 1201 << hex("DC00 0041") << QString(QChar(0xDC00)) + "A";
        // printf 'Съешь же ещё этих мягких французских булок, да выпей чаю.' | iconv -t CP1251
        QTest::newRow("1251") << 1251
                              << hex("d1fae5f8fc20e6e520e5f9b820fdf2e8f520ecffe3eae8f520f4f0e0edf6f3e7f1eae8f520e1f3ebeeea2c"
                                     "20e4e020e2fbefe5e920f7e0fe2e")
                              << russian;
        // printf 'Съешь же ещё этих мягких французских булок, да выпей чаю.' | iconv -t KOI8-R
        QTest::newRow("KOI8-R") << 20866
                                << hex("f3dfc5dbd820d6c520c5dda320dcd4c9c820cdd1c7cbc9c820c6d2c1cec3d5dad3cbc9c820c2d5cccfcb"
                                       "2c20c4c120d7d9d0c5ca20dec1c02e")
                                << russian;
        // printf 'Съешь же ещё этих мягких французских булок, да выпей чаю.' | iconv -t CP866
        QTest::newRow("866") << 866
                             << hex("91eaa5e8ec20a6a520a5e9f120ede2a8e520acefa3aaa8e520e4e0a0ade6e3a7e1aaa8e520a1e3abaeaa2c"
                                    "20a4a020a2ebafa5a920e7a0ee2e")
                             << russian;
        // printf 'Съешь же ещё этих мягких французских булок, да выпей чаю.' | iconv -t ISO-8859-5
        QTest::newRow("ISO-8859-5") << 28595
                                    << hex("c1ead5e8ec20d6d520d5e9f120ede2d8e520dcefd3dad8e520e4e0d0dde6e3d7e1dad8e520d1e3dbde"
                                           "da2c20d4d020d2ebdfd5d920e7d0ee2e")
                                    << russian;
        // printf 'Ça va très bien, naïve façade, «déjà vu» über Größe €5' | iconv -t CP1252
        QTest::newRow("1252") << 1252
                              << hex("c761207661207472e873206269656e2c206e61ef7665206661e76164652c20ab64e96ae0207675bb20fc62"
                                     "6572204772f6df65208035")
                              << QStringLiteral("Ça va très bien, naïve façade, «déjà vu» über Größe €5");
        // printf 'Ça va très bien, naïve façade, «déjà vu» über Größe' | iconv -t ISO-8859-1
        QTest::newRow("ISO-8859-1") << 28591
                                    << hex("c761207661207472e873206269656e2c206e61ef7665206661e76164652c20ab64e96ae0207675bb"
                                           "20fc626572204772f6df65")
                                    << QStringLiteral("Ça va très bien, naïve façade, «déjà vu» über Größe");
        // printf 'Příliš žluťoučký kůň úpěl ďábelské ódy' | iconv -t CP1250
        QTest::newRow("1250") << 1250 << hex("50f8ed6c699a209e6c759d6f75e86bfd206bf9f220fa70ec6c20efe162656c736be920f36479")
                              << QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy");
        // printf 'Ξεσκεπάζω την ψυχοφθόρα βδελυγμία' | iconv -t CP1253
        QTest::newRow("1253") << 1253 << hex("cee5f3eae5f0dce6f920f4e7ed20f8f5f7eff6e8fcf1e120e2e4e5ebf5e3ecdfe1")
                              << QStringLiteral("Ξεσκεπάζω την ψυχοφθόρα βδελυγμία");
        // printf 'Pijamalı hasta yağız şoföre çabucak güvendi' | iconv -t CP1254
        QTest::newRow("1254") << 1254 << hex("50696a616d616cfd206861737461207961f0fd7a20fe6f66f6726520e761627563616b2067fc76656e6469")
                              << QStringLiteral("Pijamalı hasta yağız şoföre çabucak güvendi");
        // printf 'דג סקרן שט בים מאוכזב ולפתע מצא חברה' | iconv -t CP1255
        QTest::newRow("1255") << 1255 << hex("e3e220f1f7f8ef20f9e820e1e9ed20eee0e5ebe6e120e5ecf4faf220eef6e020e7e1f8e4")
                              << QStringLiteral("דג סקרן שט בים מאוכזב ולפתע מצא חברה");
        // printf 'نص حكيم له سر قاطع وذو شأن عظيم' | iconv -t CP1256
        QTest::newRow("1256") << 1256 << hex("e4d520cddfede320e1e520d3d120dec7d8da20e6d0e620d4c3e420dad9ede3")
                              << QStringLiteral("نص حكيم له سر قاطع وذو شأن عظيم");
        // printf 'Įlinkdama fechtuotojo špaga sublykčiojusi pragręžė' | iconv -t CP1257
        QTest::newRow("1257") << 1257
                              << hex("c16c696e6b64616d61206665636874756f746f6a6f20f070616761207375626c796be8696f6a7573692070"
                                     "72616772e6feeb")
                              << QStringLiteral("Įlinkdama fechtuotojo špaga sublykčiojusi pragręžė");
        // printf 'เป็นมนุษย์สุดประเสริฐเลิศคุณค่า' | iconv -t CP874
        QTest::newRow("874") << 874 << hex("e0bbe7b9c1b9d8c9c2eccad8b4bbc3d0e0cac3d4b0e0c5d4c8a4d8b3a4e8d2")
                             << QStringLiteral("เป็นมนุษย์สุดประเสริฐเลิศคุณค่า");
    }
    // The loader makes the text of the bytes, given in pieces of every small
    // size, on each path the decoder takes; ICU makes the same of them, and
    // saving the text writes the same bytes.
    void encodings()
    {
        QFETCH(int, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const TEncoding encoding = codePage == CodePageUtf8 ? TEncoding::UTF8()
            : codePage == CodePageUtf16LE                    ? TEncoding::Unicode()
            : codePage == CodePageUtf16BE                    ? TEncoding::BigEndianUnicode()
                                                             : TEncoding::Ansi(codePage);
        QCOMPARE(*encoding.GetString(bytes), text);
        QCOMPARE(encoding.GetBytes(text), bytes);
        const QByteArray file = encoding.GetPreamble() + bytes;
        for (const FastDecode::Path& path : FastDecode::Paths()) {
            if (!TakePath(path))
                continue;
            for (qsizetype pieceSize = 1; pieceSize <= file.size(); pieceSize += pieceSize < 8 ? 1 : 7) {
                LoadTuning tuning;
                tuning.pieceBytes = pieceSize;
                const LoadedText loaded =
                    RunTextLoader(BytesInMemory(file), encoding, MaxEditorTextLength, nullptr, tuning);
                QVERIFY(loaded.text);
                QCOMPARE(loaded.text->Text(), text);
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestFastDecode)
#include "tst_fastdecode.moc"
