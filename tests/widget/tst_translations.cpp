// The editor's windows speak every language the toolkit translates: the
// window menu of the style's frame and the progress window come out in it,
// from the toolkit's texts and the editor's own, and no two items of a
// window menu share an access key in any of them.
#include "platform/FormFrame.h"
#include "tests/support/FileCommandFixture.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLibraryInfo>
#include <QMenu>
#include <QPushButton>

namespace {

// The languages of the toolkit's translations on this machine; English is
// the texts' own.
QStringList toolkitLanguages()
{
    QStringList languages;
    const QDir folder(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    for (const QString& name : folder.entryList({QStringLiteral("qtbase_*.qm")})) {
        const QString language = name.mid(7, name.size() - 10);
        if (language != QLatin1String("en"))
            languages.append(language);
    }
    return languages;
}

// The items of a frame's window menu, separators left out.
QStringList windowMenu(CaptionBar::Kind kind)
{
    QDialog window;
    CaptionBar bar(&window, kind);
    const std::unique_ptr<QMenu> menu = bar.CreateWindowMenu(QStringLiteral("xcb"));
    QStringList items;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            items.append(action->text());
    }
    return items;
}

// The characters marked as access keys in an item's text ("&&" is an
// ampersand), in lower case.
QString accessKeys(const QString& text)
{
    QString keys;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            keys.append(text[i + 1].toLower());
        ++i;
    }
    return keys;
}

constexpr CaptionBar::Kind FrameKinds[] = {CaptionBar::Kind::MainWindow, CaptionBar::Kind::Dialog,
                                           CaptionBar::Kind::ResizableDialog};

const char* const FileWorkTexts[] = {"Opening %1", "Saving %1",
                                     "Finishing the save of %1; it can no longer be cancelled."};

} // namespace

class TestTranslations : public MainWindowTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SetCustomStyleActive(true);
        QVERIFY2(toolkitLanguages().size() >= 3, "the toolkit's translations (qt6-translations-l10n) are missing");
    }

    // Each language the toolkit speaks has the editor's own texts beside
    // it, and the window menu comes out in it.
    void everyToolkitLanguage_data()
    {
        QTest::addColumn<QString>("language");
        for (const QString& language : toolkitLanguages())
            QTest::newRow(qPrintable(language)) << language;
    }
    void everyToolkitLanguage()
    {
        QFETCH(QString, language);
        QVERIFY2(Translations::OwnLanguages().contains(language), "the editor has no translation of its own");
        const QStringList english = windowMenu(CaptionBar::Kind::MainWindow);
        const Translations translations {QLocale(language)};
        for (const char* text : FileWorkTexts) {
            const QString translated = QCoreApplication::translate("FileWork", text);
            QVERIFY2(translated != QLatin1String(text), text);
            QVERIFY2(translated.contains(QLatin1String("%1")), text);
        }
        const QStringList items = windowMenu(CaptionBar::Kind::MainWindow);
        QCOMPARE(items.size(), english.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            QVERIFY2(items[i] != english[i], qPrintable(english[i]));
    }

    // Every item of each window menu has one access key, and no two the
    // same, in every language the editor or the toolkit ships, and in English.
    void distinctAccessKeys_data()
    {
        QTest::addColumn<QString>("language");
        QStringList languages = toolkitLanguages() + Translations::OwnLanguages();
        languages.append(QStringLiteral("en"));
        languages.sort();
        languages.removeDuplicates();
        for (const QString& language : languages)
            QTest::newRow(qPrintable(language)) << language;
    }
    void distinctAccessKeys()
    {
        QFETCH(QString, language);
        const Translations translations {QLocale(language)};
        for (CaptionBar::Kind kind : FrameKinds) {
            QString taken;
            for (const QString& item : windowMenu(kind)) {
                const QString keys = accessKeys(item);
                QVERIFY2(keys.size() == 1, qPrintable(item + QLatin1String(": not one access key")));
                QVERIFY2(!taken.contains(keys), qPrintable(item + QLatin1String(": its access key is taken")));
                taken.append(keys);
            }
        }
    }

    // What the desktop shows in a few languages: the main window's window
    // menu and the progress window of an open.
    void translated_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QString>("progressTitle");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("en") << "en"
                            << QStringList {"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "&Close\tAlt+F4"}
                            << "Opening cyr.txt" << "Cancel";
        QTest::newRow("de") << "de_DE"
                            << QStringList {"Wieder&herstellen", "Ver&schieben", "&Größe", "Mi&nimieren",
                                            "Ma&ximieren", "Schl&ießen\tAlt+F4"}
                            << "cyr.txt wird geöffnet" << "Abbrechen";
        QTest::newRow("fr") << "fr_FR"
                            << QStringList {"&Restaurer", "&Déplacer", "&Taille", "Réd&uire", "A&grandir",
                                            "&Fermer\tAlt+F4"}
                            << "Ouverture de cyr.txt" << "Annuler";
        QTest::newRow("ru") << "ru_RU"
                            << QStringList {"&Восстановить", "&Переместить", "&Размер", "&Свернуть", "Р&азвернуть",
                                            "&Закрыть\tAlt+F4"}
                            << "Открытие cyr.txt" << "Отмена";
        QTest::newRow("ja") << "ja_JP"
                            << QStringList {"元に戻す(&R)", "移動(&M)", "サイズ(&S)", "最小化(&N)", "最大化(&X)",
                                            "閉じる(&C)\tAlt+F4"}
                            << "cyr.txt を開いています" << "キャンセル";
        QTest::newRow("pt_BR") << "pt_BR"
                               << QStringList {"&Restaurar", "&Mover", "&Tamanho", "Mi&nimizar", "Ma&ximizar",
                                               "Fe&char\tAlt+F4"}
                               << "Abrindo cyr.txt" << "Cancelar";
    }
    void translated()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, menu);
        QFETCH(QString, progressTitle);
        QFETCH(QString, cancel);
        const Translations translations {QLocale(language)};
        QCOMPARE(windowMenu(CaptionBar::Kind::MainWindow), menu);

        QString title;
        QString cancelText;
        answerProgress(m_form, FileWork::Kind::Open, QStringLiteral("cyr.txt"), [&](ProgressWindow* progress) {
            title = progress->windowTitle();
            cancelText = progress->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
            QTest::keyClick(progress, Qt::Key_Escape);
        });
        QCOMPARE(title, progressTitle);
        QCOMPARE(cancelText.remove(u'&'), cancel);
    }
};

MEMO_WIDGET_TEST_MAIN(TestTranslations)
#include "tst_translations.moc"
