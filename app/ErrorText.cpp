/*
 * Builds the texts of the error boxes and the program's title from plain strings, and turns a code
 * address into a module name and offset.
 */
#include "app/ErrorText.h"

#include <dlfcn.h>

QString TitleFromExecutablePath(const QString& path)
{
    // The path is read into 256 code units, terminator included.
    const QString kept = path.left(255);
    // "/opt/MEMO.app.bin" gives "MEMO.app.bin", is cut at the first dot to "MEMO", and becomes
    // "Memo".
    QString name = kept.mid(kept.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString ErrorBoxText(const QString& message)
{
    // "Failed" gains a full stop, while "Done!" keeps its ending because "!" is coded below ".".
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString StartupErrorText(const QString& className, const QString& moduleName, quintptr offset, const QString& message)
{
    // The offset is padded to 16 hexadecimal digits: 0x1a2b prints as 0000000000001A2B.
    QString text = QStringLiteral("Exception %1 in module %2 at %3.\r\n")
                       .arg(className, moduleName, QStringLiteral("%1").arg(quint64(offset), 16, 16, QChar(u'0')).toUpper());
    text += message;
    if (!message.isEmpty() && message.back() != u'.')
        text += u'.';
    return text + QLatin1String("\r\n");
}

CodeLocation LocateCodeAddress(const void* address, const QString& executableName)
{
    Dl_info info {};
    if (address && dladdr(address, &info) && info.dli_fbase) {
        QString module = QString::fromLocal8Bit(info.dli_fname ? info.dli_fname : "");
        module = module.mid(module.lastIndexOf(u'/') + 1);
        if (module.isEmpty())
            module = executableName;
        return {module, quintptr(address) - quintptr(info.dli_fbase)};
    }
    const quintptr raw = quintptr(address);
    // Null stays 0; 0x5000 gives 0x4000.
    return {executableName, raw == 0 ? 0 : raw - 0x1000};
}
