#pragma once

#include "text/TextFileEncoding.h"

#include <QByteArray>
#include <QMetaType>

// For tables of bytes and encodings.

// Bytes written as hex digits; spaces between them are ignored.
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

Q_DECLARE_METATYPE(TEncoding::Kind)
