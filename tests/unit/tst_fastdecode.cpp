// The fast decoders against ICU, which they stand in for, on every
// instruction set this processor runs: each way UTF-8 is ill formed, at
// every place in a vector step and across the end of a piece. Each byte
// literal says the command that makes it; piped into xxd -p, it prints the
// hex digits.
#include "tests/support/ByteRows.h"
#include "text/ByteScan.h"
#include "text/FastDecode.h"
#include "text/TextFileEncoding.h"

#include <QRandomGenerator>
#include <QTest>
#include <string_view>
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
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("UTF-8", &status);
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::vector<UChar> units(size_t(bytes.size()) + 1);
    UChar* target = units.data();
    const char* source = bytes.constData();
    ucnv_toUnicode(converter, &target, units.data() + units.size(), &source, source + bytes.size(), nullptr, true,
                   &status);
    ucnv_close(converter);
    return {QString(reinterpret_cast<const QChar*>(units.data()), target - units.data()), bool(U_FAILURE(status))};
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
        if (piece.IsLatin1())
            decoded.text += QLatin1StringView(piece.Latin1Units(), piece.size());
        else
            decoded.text += piece.Utf16();
    };
    const QByteArrayView all(bytes);
    decoded.failed = !decoder.Decode(all.first(cut), false, text);
    if (!decoded.failed)
        decoded.failed = !decoder.Decode(all.sliced(cut), true, text);
    return decoded;
}

// The paths the decoder itself can be made to take, with the switches the
// tests have; the portable emulation of vectors only runs when called.
bool decoderTakes(const FastDecode::Path& path)
{
    FastDecode::vectorAllowed = path.target != 0;
    ByteScan::avx2Allowed = std::string_view(path.name) == "AVX2";
    return FastDecode::BestPath() == path;
}

} // namespace

class TestFastDecode : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        FastDecode::vectorAllowed = true;
        ByteScan::avx2Allowed = true;
    }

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

    void utf8AcrossPieces_data() { utf8Sequences_data(); }
    // The decoder, given the bytes in two pieces cut before, inside and
    // after the sequence, on each path it takes: the same text and failure
    // as ICU over the whole, and the same as ICU when the bytes are cut
    // inside a sequence and end there.
    void utf8AcrossPieces()
    {
        QFETCH(QByteArray, sequence);
        const QByteArray letter = hex("D0B6");
        for (const FastDecode::Path& path : FastDecode::Paths()) {
            if (!decoderTakes(path))
                continue;
            for (int before : {0, 15, 16, 31, 32, 63, 64, 101}) {
                const QByteArray lead = QByteArray(before % 2, 'a') + letter.repeated(before / 2);
                const QByteArray bytes = lead + sequence + letter.repeated(40);
                const Decoded expected = icuUtf8(bytes);
                for (qsizetype cut = std::max(0, before - 2); cut <= before + sequence.size() + 1; ++cut)
                    QCOMPARE(decoderInTwo(bytes, cut, TEncoding::UTF8()), expected);
                const QByteArray cutShort = lead + sequence.first(sequence.size() / 2 + 1);
                for (qsizetype cut = std::max(0, before - 1); cut <= cutShort.size(); ++cut)
                    QCOMPARE(decoderInTwo(cutShort, cut, TEncoding::UTF8()), icuUtf8(cutShort));
            }
        }
    }

    // Random text of one- to four-byte characters and ASCII runs, whole
    // and with a byte changed: every path agrees with ICU.
    void utf8Random()
    {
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
            for (const FastDecode::Path& path : FastDecode::Paths())
                QCOMPARE(fastUtf8(bytes, path), expected);
        }
    }
};

QTEST_APPLESS_MAIN(TestFastDecode)
#include "tst_fastdecode.moc"
