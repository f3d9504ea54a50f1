/*
 * Registers the styles built into the program and activates one by name. The first TrySetStyle
 * call loads the resources and passes them to Discover; later calls only search the registry.
 * Discovery reads just the names, so damaged tables show up when a style is activated.
 */
#include "style/StyleManager.h"

#include "errors/Exceptions.h"
#include "style/DarkStyle.h"

#include <QDir>
#include <QFile>

namespace {

// The system's own look counts as a loaded style.
const QString StandardStyleName = QStringLiteral("Windows");

StyleRegistry& registry()
{
    static StyleRegistry instance;
    return instance;
}

TStyleManager::ErrorDialog g_errorDialog = nullptr;

} // namespace

void StyleRegistry::Discover(const QList<Resource>& resources)
{
    // Failures are collected and raised after the loop, so one bad resource does not keep the
    // others from being registered.
    QStringList failed;
    for (const auto& [resourceName, bytes] : resources) {
        const std::optional<QString> styleName = ReadStyleName(bytes);
        if (!styleName || Find(*styleName)) {
            failed.append(resourceName);
            continue;
        }
        m_styles.append({*styleName, bytes});
    }
    if (failed.size() == 1)
        throw ECustomStyleException(QString::fromLatin1(Messages::SStyleLoadError).arg(failed.first()));
    if (failed.size() > 1)
        throw ECustomStyleException(QString::fromLatin1(Messages::SStyleLoadErrors).arg(failed.join(QLatin1String(", "))));
}

// The pointer leads into m_styles and holds only until that list changes.
const QByteArray* StyleRegistry::Find(const QString& styleName) const
{
    for (const auto& [name, bytes] : m_styles) {
        if (name.compare(styleName, Qt::CaseInsensitive) == 0)
            return &bytes;
    }
    return nullptr;
}

QList<StyleRegistry::Resource> TStyleManager::StyleResources()
{
    QList<StyleRegistry::Resource> resources;
    const QDir folder(QStringLiteral(":/APPSTYLE"));
    // Sorting by name fixes which of two equally named styles is registered.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            resources.append({name, file.readAll()});
    }
    return resources;
}

bool TStyleManager::TrySetStyle(const QString& styleName, bool showErrorDialog)
{
    static bool discovered = false;
    if (!discovered) {
        // Set before Discover, which may throw: a later call then works with the styles that did
        // register.
        discovered = true;
        registry().Discover(StyleResources());
    }
    if (styleName.compare(StandardStyleName, Qt::CaseInsensitive) == 0)
        return true;
    if (const QByteArray* bytes = registry().Find(styleName)) {
        // Reading may raise EReadError, but it finishes before ActivateStyle changes anything.
        ActivateStyle(ReadStyleData(*bytes));
        return true;
    }
    if (showErrorDialog && g_errorDialog)
        g_errorDialog(QString::fromLatin1(Messages::SStyleNotFound).arg(styleName));
    return false;
}

void TStyleManager::SetErrorDialog(ErrorDialog dialog)
{
    g_errorDialog = dialog;
}
