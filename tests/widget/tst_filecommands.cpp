// Ctrl+S and Ctrl+O through the real file dialogs.
#include "editor/Unit1.h"
#include "tests/support/FileCommandFixture.h"

#include <QFile>
#include <cerrno>

// Drives the memo form's save and open commands from keystroke or menu action to the bytes on
// disk. Answers for the modal dialogs are queued in ModalAnswers before the command is triggered,
// because the dialog opens and closes inside that call and the checks straight after it need the
// finished result. The cases count on a form whose text is Memo1 plus CRLF, on dialogs with no
// remembered FileName, and on an empty directory behind path(), so state left over from another
// case would break them.
class TestFileCommands : public FileCommandTest {
    Q_OBJECT
private slots:
    void saveThroughDialog()
    {
        SeenDialog seen;
        ModalAnswers answers({answerDialog(path("out"), &seen)});
        QTest::keyClick(m_form->Memo1, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(answers.allAnswered());
        // The default extension is added to a bare name.
        QCOMPARE(readAll(path("out.txt")), QByteArray("Memo1\r\n"));
        QCOMPARE(m_form->SaveDialog1->FileName, path("out.txt"));
        QVERIFY(m_form->OpenDialog1->FileName.isEmpty());
        QCOMPARE(m_form->Memo1->Text(), QStringLiteral("Memo1\r\n"));

        QVERIFY(seen.offeredName.isEmpty());
        QCOMPARE(seen.acceptMode, QFileDialog::AcceptSave);
        QCOMPARE(seen.fileMode, QFileDialog::AnyFile);
        // Without this flag, saving over an existing file would raise a second modal question that
        // existingFileReplacedWithoutQuestion has no answer for.
        QVERIFY(seen.options.testFlag(QFileDialog::DontConfirmOverwrite));
        // A native dialog is not made of Qt widgets, so the queued answers could not reach its
        // controls.
        QVERIFY(seen.options.testFlag(QFileDialog::DontUseNativeDialog));
        QCOMPARE(seen.defaultSuffix, QStringLiteral("txt"));
        QCOMPARE(seen.filters, QStringList{QFileDialog::tr("All Files (*)")});
        // The expected position is computed from the screen and frame size recorded while the
        // dialog was up, so the check holds on displays of differing size.
        QCOMPARE(seen.position, DialogPlacement(seen.screen, seen.frameSize));
    }

    void cancelChangesNothing()
    {
        m_form->SaveDialog1->FileName = path("kept.txt");
        // The empty name stands for cancelling. FileName is set beforehand so that a cancel that
        // cleared or replaced it would show.
        ModalAnswers answers({answerDialog(QString())});
        QTest::keyClick(m_form->Memo1, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(answers.allAnswered());
        QCOMPARE(m_form->SaveDialog1->FileName, path("kept.txt"));
        QVERIFY(!QFile::exists(path("kept.txt")));
        // Listing the whole directory also catches a file written under some name other than
        // kept.txt.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    void existingFileReplacedWithoutQuestion()
    {
        writeFile(path("old.txt"), "old contents");
        ModalAnswers answers({answerDialog(path("old.txt"))});
        QTest::keyClick(m_form->Memo1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(answers.answered(), 1);
        QCOMPARE(readAll(path("old.txt")), QByteArray("Memo1\r\n"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void openThroughDialog()
    {
        // printf 'Привет\r\n' | iconv -t UTF-16LE, after FF FE
        writeFile(path("in.txt"), QByteArray::fromHex("FFFE 1F04400438043204350442040D000A00"));
        ModalAnswers answers({answerDialog(path("in.txt"))});
        QTest::keyClick(m_form->Memo1, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(answers.allAnswered());
        QCOMPARE(m_form->Memo1->Text(), QStringLiteral("Привет\r\n"));
        QCOMPARE(m_form->OpenDialog1->FileName, path("in.txt"));
        // Opening must not pass its name on to the save dialog; the two remember names separately.
        QVERIFY(m_form->SaveDialog1->FileName.isEmpty());

        // A later save keeps the encoding the open found.
        ModalAnswers saving({answerDialog(path("again.txt"))});
        QTest::keyClick(m_form->Memo1, Qt::Key_S, Qt::ControlModifier);
        // Comparing raw bytes covers the byte order mark, the UTF-16 byte order and the line ends
        // together.
        QCOMPARE(readAll(path("again.txt")), readAll(path("in.txt")));
    }

    void eachDialogOffersItsOwnName()
    {
        SeenDialog firstOpen, secondSave;
        // Answers are used in order: the first save is accepted, then the open and the second save
        // are cancelled after their state is recorded.
        ModalAnswers answers({answerDialog(path("saved.txt")), answerDialog(QString(), &firstOpen),
                              answerDialog(QString(), &secondSave)});
        QTest::keyClick(m_form->Memo1, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(m_form->Memo1, Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(m_form->Memo1, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(answers.allAnswered());
        QVERIFY(firstOpen.offeredName.isEmpty());
        QCOMPARE(firstOpen.acceptMode, QFileDialog::AcceptOpen);
        // The name is offered without its path; the directory is checked on its own.
        QCOMPARE(secondSave.offeredName, QStringLiteral("saved.txt"));
        QCOMPARE(secondSave.directory, m_dir->path());
    }

    void missingFileShowsOpenError()
    {
        SeenBox box;
        SeenDialog again;
        // The dialog accepts a name that does not exist; reading it fails.
        ModalAnswers answers({answerDialog(path("missing")), recordBox(box), answerDialog(QString(), &again)});
        QTest::keyClick(m_form->Memo1, Qt::Key_O, Qt::ControlModifier);
        // Two of the three answers are used here, the file dialog and the error box. The third
        // waits for the second Ctrl+O.
        QCOMPARE(answers.answered(), 2);
        QCOMPARE(box.title, QStringLiteral("memo"));
        QCOMPARE(box.text, QStringLiteral("Cannot open file \"%1\". %2.").arg(path("missing.txt"), systemErrorText(ENOENT)));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(m_form->Memo1->Text(), QStringLiteral("Memo1\r\n"));
        // The name is kept although reading failed, so the next dialog offers missing.txt again.
        QCOMPARE(m_form->OpenDialog1->FileName, path("missing.txt"));

        QTest::keyClick(m_form->Memo1, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(answers.allAnswered());
        QCOMPARE(again.offeredName, QStringLiteral("missing.txt"));
    }

    void unwritableTargetShowsCreateError()
    {
        // A plain file used as a directory makes creation fail with ENOTDIR, which does not depend
        // on the permissions of the user running the test.
        writeFile(path("plain"), "x");
        SeenBox box;
        ModalAnswers answers({answerDialog(path("plain/inside.txt")), recordBox(box)});
        QTest::keyClick(m_form->Memo1, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(answers.allAnswered());
        QCOMPARE(box.text, QStringLiteral("Cannot create file \"%1\". %2.").arg(path("plain/inside.txt"), systemErrorText(ENOTDIR)));
        QCOMPARE(m_form->SaveDialog1->FileName, path("plain/inside.txt"));
        QCOMPARE(readAll(path("plain")), QByteArray("x"));
    }

    void menuChoiceRunsTheSameCommand()
    {
        ModalAnswers answers({answerDialog(path("menu"))});
        // Triggering the action bypasses the keyboard, so this covers the menu item's own link to
        // the save command.
        m_form->N2->Action()->trigger();
        QVERIFY(answers.allAnswered());
        QCOMPARE(readAll(path("menu.txt")), QByteArray("Memo1\r\n"));
    }
};

MEMO_WIDGET_TEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
