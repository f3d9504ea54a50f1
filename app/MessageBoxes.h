#pragma once

#include <QString>

class QWidget;

// Every message box the program shows is built here.

// The error box: the text under the caption, one OK button and the error
// icon, modal to the program's windows; the window that was active is
// active again when it closes.
void ShowErrorBox(QWidget* owner, const QString& caption, const QString& text);

// The start-up error box; on standard error when there is no display.
void ShowStartupErrorBox(const QString& text);
// The start-up error text on standard error.
void PrintStartupError(const QString& text);

// The style's own error dialog: "Error", the text, one Close button, centred
// on the primary screen.
void ShowStyleErrorDialog(const QString& text);
