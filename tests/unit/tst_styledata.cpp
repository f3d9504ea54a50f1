// The stored style: its values, its packed form, and finding styles by name.
#include "errors/Exceptions.h"
#include "style/DarkStyle.h"
#include "style/StyleData.h"
#include "style/StyleManager.h"

#include <QFile>
#include <QTest>

using Resources = QList<QPair<QString, QByteArray>>;

namespace {

// Reads and parses the style source anew at each call. The path is a string literal macro that the
// build has to define. A file that can't be opened gives an empty style, which shows up in the
// tests as values that don't match.
StyleData sourceStyle()
{
    QFile source(QStringLiteral(MEMO_STYLE_SOURCE));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    return ParseStyleSource(QString::fromUtf8(source.readAll()));
}

// A small style for the discovery tests, which tell styles apart by their stored name alone.
StyleData named(const QString& name)
{
    StyleData style;
    style.name = name;
    style.version = QStringLiteral("1.0");
    style.colors = {{QStringLiteral("Edit"), QStringLiteral("clBlack")}};
    return style;
}

} // namespace

// The tests of single values parse literal strings, those of whole styles start from the real
// style source, and the discovery tests pack small styles of their own. No slot depends on another
// having run before it.
class TestStyleData : public QObject {
    Q_OBJECT
private slots:
    void colors_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("rgb");
        QTest::newRow("clBlack") << "clBlack" << "#000000";
        QTest::newRow("clWhite") << "clWhite" << "#ffffff";
        QTest::newRow("clGray") << "clGray" << "#808080";
        // The digits after $00 are blue, green, red: B1 is blue, 62 green and 00 red, which QColor
        // names in the opposite order as #0062b1.
        QTest::newRow("blue green red") << "$00B16200" << "#0062b1";
        QTest::newRow("dark grey") << "$00151515" << "#151515";
        QTest::newRow("lower-case hex") << "$00b16200" << "#0062b1";
        QTest::newRow("unknown name") << "clNothing" << "";
        // Six digits after the $ are refused, not padded to eight.
        QTest::newRow("too short") << "$00B162" << "";
        QTest::newRow("not hex") << "$00GGGGGG" << "";
        QTest::newRow("empty") << "" << "";
    }
    void colors()
    {
        QFETCH(QString, value);
        QFETCH(QString, rgb);
        const std::optional<QColor> color = ParseStyleColor(value);
        // A value that is no colour becomes an empty string here, which is what the rows with an
        // empty rgb expect.
        QCOMPARE(color ? color->name() : QString(), rgb);
    }

    void fonts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("rgb");
        QTest::addColumn<QString>("styles");
        // The fields are the face, the size, one that these tests don't check, then red, green and
        // blue, and after them any style words.
        QTest::newRow("caption") << "Tahoma,8,1,255,255,255,bold" << true << "Tahoma" << 8 << "#ffffff" << "b";
        QTest::newRow("plain") << "Tahoma,9,1,192,192,192" << true << "Tahoma" << 9 << "#c0c0c0" << "";
        QTest::newRow("red green blue order") << "Arial,10,1,1,2,3" << true << "Arial" << 10 << "#010203" << "";
        // The words come in another order than the letters expected, since fonts() collects the
        // letters in a fixed order: b, i, u, s.
        QTest::newRow("all styles") << "X,9,1,0,0,0,italic,underline,strikeout,bold" << true << "X" << 9 << "#000000" << "bius";
        QTest::newRow("semicolon ends the face") << "Tahoma;x,9,1,0,0,0" << true << "Tahoma" << 9 << "#000000" << "";
        // Without the comma the last field reads "0 bold", and the whole font is refused instead
        // of the word being dropped.
        QTest::newRow("style word needs its comma") << "Tahoma,9,1,0,0,0 bold" << false << "" << 0 << "" << "";
        QTest::newRow("colour out of range") << "Tahoma,9,1,256,0,0" << false << "" << 0 << "" << "";
        QTest::newRow("too few fields") << "Tahoma,9,1" << false << "" << 0 << "" << "";
        QTest::newRow("no size") << "Tahoma,x,1,0,0,0" << false << "" << 0 << "" << "";
    }
    void fonts()
    {
        QFETCH(QString, value);
        QFETCH(bool, valid);
        QFETCH(QString, face);
        QFETCH(int, size);
        QFETCH(QString, rgb);
        QFETCH(QString, styles);
        const std::optional<StyleFont> font = ParseStyleFont(value);
        // Whether there is a font is checked first, so the placeholder values in the rows of
        // refused fonts are never compared.
        QCOMPARE(font.has_value(), valid);
        if (!font)
            return;
        QCOMPARE(font->face, face);
        QCOMPARE(font->size, size);
        QCOMPARE(font->color.name(), rgb);
        QString seen;
        if (font->bold) seen += u'b';
        if (font->italic) seen += u'i';
        if (font->underline) seen += u'u';
        if (font->strikeout) seen += u's';
        QCOMPARE(seen, styles);
    }

    void systemColors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rgb");
        const QList<QPair<const char*, const char*>> map = {
            {"clActiveBorder", "#000000"}, {"clActiveCaption", "#151515"}, {"clBtnFace", "#000000"},
            {"clBtnHighlight", "#333333"}, {"clBtnShadow", "#333333"}, {"clBtnText", "#ffffff"},
            {"clCaptionText", "#ffffff"}, {"clGrayText", "#808080"}, {"clHighlight", "#0062b1"},
            {"clHighlightText", "#ffffff"}, {"clInactiveBorder", "#808080"}, {"clInactiveCaption", "#000000"},
            {"clInactiveCaptionText", "#ffffff"}, {"clInfoBk", "#000000"}, {"clInfoText", "#ffffff"},
            {"clMenu", "#000000"}, {"clMenuText", "#ffffff"}, {"clScrollBar", "#0e0e0e"},
            {"cl3DDkShadow", "#000000"}, {"cl3DLight", "#252525"}, {"clWindow", "#000000"},
            {"clWindowFrame", "#5a5a5a"}, {"clWindowText", "#ffffff"},
        };
        // The colour's name also serves as the row's name, so a failure says which colour is
        // wrong.
        for (const auto& [name, rgb] : map)
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(rgb);
    }
    void systemColors()
    {
        QFETCH(QString, name);
        QFETCH(QString, rgb);
        QCOMPARE(SystemColor(sourceStyle(), name).name(), rgb);
    }

    void paletteFromStyle()
    {
        const QPalette palette = BuildPalette(sourceStyle());
        QCOMPARE(palette.color(QPalette::Base).name(), QStringLiteral("#000000"));
        QCOMPARE(palette.color(QPalette::Text).name(), QStringLiteral("#ffffff"));
        QCOMPARE(palette.color(QPalette::Window).name(), QStringLiteral("#000000"));
        QCOMPARE(palette.color(QPalette::WindowText).name(), QStringLiteral("#ffffff"));
        QCOMPARE(palette.color(QPalette::Highlight).name(), QStringLiteral("#0062b1"));
        // Disabled text has a grey of its own for each role: lighter for Text than for WindowText.
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::Text).name(), QStringLiteral("#c0c0c0"));
        QCOMPARE(palette.color(QPalette::Disabled, QPalette::WindowText).name(), QStringLiteral("#808080"));
    }

    void packedRoundTrip()
    {
        const StyleData style = sourceStyle();
        QCOMPARE(style.name, QStringLiteral("Windows10 Dark"));
        QCOMPARE(style.version, QStringLiteral("1.0"));
        // As many as systemColors_data has rows; a colour added to the source needs a change in
        // both places.
        QCOMPARE(style.sysColors.size(), 23);
        QCOMPARE(style.Value(style.fonts, QStringLiteral("CaptionTextNormal")), QStringLiteral("Tahoma,8,1,255,255,255,bold"));
        QCOMPARE(style.Value(style.colors, QStringLiteral("Edit")), QStringLiteral("clBlack"));

        const QByteArray packed = PackStyle(style);
        // The signature stands in front as plain text, 13 bytes long, which damagedData_data
        // relies on when it replaces it.
        QVERIFY(packed.startsWith("APP_STYLE 2.0"));
        QCOMPARE(*ReadStyleName(packed), style.name);
        const StyleData back = ReadStyleData(packed);
        QCOMPARE(back.name, style.name);
        QCOMPARE(back.colors, style.colors);
        QCOMPARE(back.sysColors, style.sysColors);
        QCOMPARE(back.fonts, style.fonts);
        // The older signature is read the same way.
        QCOMPARE(*ReadStyleName(PackStyle(style, "APP_STYLE 1.0")), style.name);
    }

    void damagedData_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("nameReadable");
        const QByteArray good = PackStyle(sourceStyle());
        // Only the signature is replaced and the rest stays intact, so nothing but the signature
        // can be the reason for refusing it.
        QTest::newRow("wrong signature") << "APP_STYLE 3.0" + good.mid(13) << false;
        QTest::newRow("signature only") << QByteArray("APP_STYLE 2.0") << false;
        QTest::newRow("not zlib") << QByteArray("APP_STYLE 2.0 this is not a zlib stream") << false;
        // The name can be read from the first half of the data, so ReadStyleName succeeds here
        // although the whole style can't be read.
        QTest::newRow("cut short") << good.left(good.size() / 2) << true;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void damagedData()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, nameReadable);
        QCOMPARE(ReadStyleName(bytes).has_value(), nameReadable);
        // Every row must throw, also the one whose name is readable: a style is never returned in
        // part.
        QVERIFY_THROWS_EXCEPTION(EReadError, ReadStyleData(bytes));
    }

    void discovery()
    {
        StyleRegistry registry;
        // Each pair is a resource name and the packed bytes stored under it.
        registry.Discover({{"WINDOWSDARK", PackStyle(named("Windows10 Dark"))}, {"OTHER", PackStyle(named("Other"))}});
        // Found by the stored name, not the resource name, without regard to case.
        QVERIFY(registry.Find("windows10 DARK"));
        QVERIFY(registry.Find("Other"));
        QVERIFY(!registry.Find("WINDOWSDARK"));
    }

    void discoveryFailures_data()
    {
        QTest::addColumn<Resources>("resources");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("registered");
        const QByteArray dark = PackStyle(named("Windows10 Dark"));
        // With one failure the message quotes the resource name, as the style's own name may not
        // be readable.
        QTest::newRow("bad signature") << Resources{{"WINDOWSDARK", "APP_STYLE 9.9" + dark.mid(13)}}
                                       << "Unable to load style 'WINDOWSDARK'" << QStringList();
        // Names that differ only in case are the same name. The second style is refused and the
        // first stays registered.
        QTest::newRow("name already registered")
            << Resources{{"A", dark}, {"B", PackStyle(named("WINDOWS10 dark"))}}
            << "Unable to load style 'B'" << QStringList{"Windows10 Dark"};
        // A failure doesn't end the discovery: B is registered although A before it failed. The
        // failures are gathered into one message, in the order of the resources and without
        // quotes.
        QTest::newRow("several")
            << Resources{{"A", "junk"}, {"B", dark}, {"C", "APP_STYLE 2.0 junk"}}
            << "Unable to load styles: A, C" << QStringList{"Windows10 Dark"};
    }
    void discoveryFailures()
    {
        QFETCH(Resources, resources);
        QFETCH(QString, message);
        QFETCH(QStringList, registered);
        StyleRegistry registry;
        try {
            registry.Discover(resources);
            // Reached only if Discover throws nothing, which would otherwise let the row pass
            // without its message being compared.
            QFAIL("no error");
        } catch (const ECustomStyleException& e) {
            QCOMPARE(e.Message(), message);
        }
        // Looked up after the exception, since the styles that could be read must stay registered
        // in spite of it.
        for (const QString& name : registered)
            QVERIFY(registry.Find(name));
    }
};

// No application object is created, so all that is called here, BuildPalette included, has to work
// without one.
QTEST_APPLESS_MAIN(TestStyleData)
#include "tst_styledata.moc"
