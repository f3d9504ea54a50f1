#pragma once

#include <QStringList>

// Gives the items of one menu level access keys ("&" before a character) from
// the Latin letters and digits in their captions, serving as many items as it
// can. Separators ("-") and empty captions are passed over.
QStringList AutoHotkeys(const QStringList& captions);
