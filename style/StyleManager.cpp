#include "style/StyleManager.h"

#include "errors/Exceptions.h"
#include "style/DarkStyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

// The system's own look counts as a loaded style.
const QString StandardStyleName = QStringLiteral("Windows");

StyleRegistry& registry()
{
    static StyleRegistry instance;
    return instance;
}

void showNotFound(const QString& styleName)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QString::fromLatin1(Messages::SStyleNotFound).arg(styleName), QMessageBox::NoButton);
    box.addButton(QStringLiteral("&Close"), QMessageBox::AcceptRole);
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
    }
    box.exec();
}

} // namespace

void StyleRegistry::Discover(const QList<Resource>& resources)
{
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
        discovered = true;
        registry().Discover(StyleResources());
    }
    if (styleName.compare(StandardStyleName, Qt::CaseInsensitive) == 0)
        return true;
    if (const QByteArray* bytes = registry().Find(styleName)) {
        ActivateStyle(ReadStyleData(*bytes));
        return true;
    }
    if (showErrorDialog)
        showNotFound(styleName);
    return false;
}
