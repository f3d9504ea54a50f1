/*
 * Drives a widget-based QFileDialog through its name field, as one answer for ModalAnswers. The
 * closure that answerDialog returns can first copy the dialog's settings and place into a
 * SeenDialog, then sends the keys that confirm or cancel it. It holds that SeenDialog by pointer,
 * so the struct must live until the dialog has been answered.
 */
#pragma once

#include "tests/support/WidgetTest.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QScreen>

// What a file dialog showed when it came up.
struct SeenDialog {
    QString offeredName;
    QString directory;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    QFileDialog::Options options;
    QString defaultSuffix;
    QStringList filters;
    QPoint position;
    QSize frameSize;
    QRect screen;
};

inline QLineEdit* fileNameEdit(QWidget* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Types a name into the dialog and confirms it, or cancels with an empty name.
inline ModalAnswers::Answer answerDialog(const QString& name, SeenDialog* seen = nullptr)
{
    return [name, seen](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        QLineEdit* edit = fileNameEdit(widget);
        // Another modal window, or a dialog without that line edit, is closed at once and leaves
        // seen untouched, so its fields keep what they held.
        if (!dialog || !edit) {
            widget->close();
            return;
        }
        if (seen) {
            seen->offeredName = edit->text();
            seen->directory = dialog->directory().absolutePath();
            seen->acceptMode = dialog->acceptMode();
            seen->fileMode = dialog->fileMode();
            seen->options = dialog->options();
            seen->defaultSuffix = dialog->defaultSuffix();
            seen->filters = dialog->nameFilters();
            seen->position = dialog->frameGeometry().topLeft();
            seen->frameSize = dialog->frameGeometry().size();
            seen->screen = dialog->screen()->geometry();
        }
        if (name.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Escape);
            return;
        }
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

