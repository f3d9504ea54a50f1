// The rules of the editor text: line breaks as CR LF, nothing from a U+0000
// on, and the same when the text arrives in pieces.
#include "text/EditorText.h"

#include <QTest>

namespace {

// Runs the normaliser over the text cut at every place into two pieces.
QList<QString> normalisedInTwoPieces(const QString& text)
{
    QList<QString> results;
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        TextBuffer::Builder builder;
        LineBreakNormalizer normalizer(builder, MaxEditorTextLength);
        normalizer.Append(QStringView(text).first(cut));
        normalizer.Append(QStringView(text).sliced(cut));
        results.append(builder.Finish().Text());
    }
    return results;
}

} // namespace

class TestEditorText : public QObject {
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lineBreaks");
        QTest::addColumn<QString>("beforeNull");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("CR LF stays") << "a\r\nb" << "a\r\nb" << "a\r\nb";
        QTest::newRow("lone LF") << "a\nb" << "a\r\nb" << "a\nb";
        QTest::newRow("lone CR") << "a\rb" << "a\r\nb" << "a\rb";
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << "a\r\n\r\nb" << "a\n\rb";
        QTest::newRow("CR CR LF") << "\r\r\n" << "\r\n\r\n" << "\r\r\n";
        QTest::newRow("break at the end") << "a\r" << "a\r\n" << "a\r";
        QTest::newRow("other separators stay") << QStringLiteral("a\u2028b\u2029c\u0085d")
                                               << QStringLiteral("a\u2028b\u2029c\u0085d")
                                               << QStringLiteral("a\u2028b\u2029c\u0085d");
        QTest::newRow("U+0000 ends the text") << QStringLiteral("ab") + QChar(0) + "c\n" << QStringLiteral("ab") + QChar(0) + "c\r\n" << "ab";
        QTest::newRow("U+0000 first") << QString(QChar(0)) + "x" << QString(QChar(0)) + "x" << "";
    }
    void rules()
    {
        QFETCH(QString, text);
        QFETCH(QString, lineBreaks);
        QFETCH(QString, beforeNull);
        QCOMPARE(AdjustLineBreaks(text), lineBreaks);
        QCOMPARE(TextBeforeNull(text).toString(), beforeNull);
        // What typing, pasting or dropping puts into the editor: both rules.
        QCOMPARE(InsertableText(text), AdjustLineBreaks(beforeNull));
        // In pieces, cut anywhere, even between a CR and its LF.
        for (const QString& result : normalisedInTwoPieces(text))
            QCOMPARE(result, AdjustLineBreaks(beforeNull));
    }

    void normalizerCountsAndStops()
    {
        TextBuffer::Builder builder;
        LineBreakNormalizer normalizer(builder, 4);
        normalizer.Append(u"ab\n");
        QVERIFY(normalizer.TooLong() == false);
        normalizer.Append(u"c");
        QVERIFY(normalizer.TooLong());
        QCOMPARE(normalizer.UnitsSeen(), 4);

        TextBuffer::Builder cut;
        LineBreakNormalizer stopping(cut, MaxEditorTextLength);
        stopping.Append(QStringView(u"x\0y", 3));
        stopping.Append(u"more");
        QVERIFY(stopping.Cut());
        QCOMPARE(stopping.UnitsSeen(), 2);
        QCOMPARE(cut.Finish().Text(), QStringLiteral("x"));
    }
};

QTEST_APPLESS_MAIN(TestEditorText)
#include "tst_editortext.moc"
