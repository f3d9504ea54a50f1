// The dialogs speak the desktop's language: run once under a Russian
// locale and once under C. The toolkit's texts and the editor's own few
// follow it; the messages the commands show stay as they are.
#include "tests/support/FileCommandFixture.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <cerrno>

namespace {

bool russian()
{
    return QLocale().language() == QLocale::Russian;
}

QString withoutAccelerator(QString text)
{
    return text.remove(u'&');
}

} // namespace

class TestDialogLanguage : public MainWindowTest {
    Q_OBJECT
private slots:
    void initTestCase() { SetCustomStyleActive(true); }

    void openDialog()
    {
        QString title;
        QString accept;
        ModalAnswers answers({[&](QWidget* widget) {
            title = widget->windowTitle();
            if (auto* buttons = widget->findChild<QDialogButtonBox*>())
                accept = withoutAccelerator(buttons->buttons().first()->text());
            widget->close();
        }});
        m_form->N3->Action()->trigger();
        QVERIFY(answers.allAnswered());
        QCOMPARE(title, russian() ? QStringLiteral("Открыть") : QStringLiteral("Open"));
        QCOMPARE(accept, russian() ? QStringLiteral("Открыть") : QStringLiteral("Open"));
    }

    // The error's own words stay English whatever the desktop; the reason is
    // the C library's, in its locale's language where the machine has it.
    void errorBoxKeepsItsMessage()
    {
        SeenBox box;
        ModalAnswers answers({answerDialog(QStringLiteral("/nonexistent/missing.txt")), recordBox(box)});
        m_form->N3->Action()->trigger();
        QVERIFY(answers.allAnswered());
        QCOMPARE(box.text, QStringLiteral("Cannot open file \"/nonexistent/missing.txt\". %1.").arg(systemErrorText(ENOENT)));
        QCOMPARE(box.title, QStringLiteral("memo"));
    }

    void progressWindow()
    {
        QString title;
        QString cancel;
        answerProgress(m_form, FileWork::Kind::Open, QStringLiteral("slow.txt"), [&](ProgressWindow* progress) {
            title = progress->windowTitle();
            cancel = withoutAccelerator(progress->findChild<QPushButton*>()->text());
            QTest::keyClick(progress, Qt::Key_Escape);
        });
        QCOMPARE(title, russian() ? QStringLiteral("Открытие slow.txt") : QStringLiteral("Opening slow.txt"));
        QCOMPARE(cancel, russian() ? QStringLiteral("Отмена") : QStringLiteral("Cancel"));
    }
};

MEMO_WIDGET_TEST_MAIN(TestDialogLanguage)
#include "tst_dialoglanguage.moc"
