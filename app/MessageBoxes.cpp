/*
 * Shows the program's modal error boxes, each in the program's own frame, and writes start-up
 * errors to standard error when no application object exists.
 */
#include "app/MessageBoxes.h"

#include "app/ErrorText.h"
#include "platform/FormFrame.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <cstdio>

namespace {

// The texts use CR LF; a message box and a terminal want LF alone.
QString forDisplay(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

void ShowErrorBox(QWidget* owner, const QString& caption, const QString& text)
{
    // The window may be destroyed while the box runs its own event loop; QPointer then turns null
    // and the activation is skipped.
    const QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    FormFrame::Wear(box, FormFrame::Sizing::Fixed);
    box.exec();
    if (previouslyActive)
        previouslyActive->activateWindow();
}

void PrintStartupError(const QString& text)
{
    std::fputs(forDisplay(text).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void ShowStartupErrorBox(const QString& text)
{
    // A message box needs a QApplication, which is missing if the error came before the toolkit
    // was built.
    if (!qApp) {
        PrintStartupError(text);
        return;
    }
    // The limit is applied before CR LF becomes LF, so each line end counts as two characters
    // towards the 1024.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    forDisplay(text.left(StartupErrorBoxLimit)), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    FormFrame::Wear(box, FormFrame::Sizing::Fixed);
    box.exec();
}

void ShowStyleErrorDialog(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::NoButton);
    box.addButton(QStringLiteral("&Close"), QMessageBox::AcceptRole);
    FormFrame::Wear(box, FormFrame::Sizing::Fixed);
    // The box takes its final size first, as the centring below uses its width and height.
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
    }
    box.exec();
}
