#pragma once

#include <QColor>
#include <QFont>

// What the active custom style tells the platform classes: whether one is
// active at all (the file dialogs and the main window's frame depend on it)
// and how the main window's caption bar looks.
bool CustomStyleActive();
void SetCustomStyleActive(bool active);

struct CaptionLook {
    QFont font;
    QColor text = Qt::white;
    QColor background = QColor(0x15, 0x15, 0x15);
    QColor border = QColor(0x5A, 0x5A, 0x5A);
};
const CaptionLook& ActiveCaptionLook();
void SetCaptionLook(const CaptionLook& look);
