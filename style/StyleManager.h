#pragma once

#include "style/StyleData.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// The styles the program carries, registered under the names stored in them.
class StyleRegistry {
public:
    using Resource = QPair<QString, QByteArray>;

    // Registers every resource whose signature and name can be read and whose
    // name is new; then raises ECustomStyleException naming those that failed.
    void Discover(const QList<Resource>& resources);
    // The stored bytes of the style of that name, compared without regard to case.
    const QByteArray* Find(const QString& styleName) const;

private:
    QList<QPair<QString, QByteArray>> m_styles;
};

// Finds a style by name among the program's resources of type APPSTYLE and
// makes it the look of every window created afterwards.
class TStyleManager {
public:
    static bool TrySetStyle(const QString& styleName, bool showErrorDialog = true);

    // How the error dialog is shown; the application sets it. Without one
    // nothing is shown.
    using ErrorDialog = void (*)(const QString& text);
    static void SetErrorDialog(ErrorDialog dialog);

    static QList<StyleRegistry::Resource> StyleResources();
};

// Makes a style active: palette, drawing and the main window's own frame.
void ActivateStyle(const StyleData& style);
