#pragma once

#include <QString>

// Rules for what the error boxes say; none of them needs a window.

// The application's title from the executable's path: the file name up to its
// first ".", every character after the first lower-cased.
QString TitleFromExecutablePath(const QString& path);

// An error box shows the message with "." added when it ends in a character
// coded above ".".
QString ErrorBoxText(const QString& message);

// "Exception <class> in module <module> at <offset>." then the message, with a
// full stop unless it already ends in one, each line ended by CR LF.
QString StartupErrorText(const QString& className, const QString& moduleName, quintptr offset, const QString& message);

// The start-up error box shows at most this much of its text.
inline constexpr qsizetype StartupErrorBoxLimit = 1024;

struct CodeLocation {
    QString moduleName;
    quintptr offset;
};

// The module holding a code address and the address's offset in it; for an
// address in no module, the executable and the address less 0x1000.
CodeLocation LocateCodeAddress(const void* address, const QString& executableName);
