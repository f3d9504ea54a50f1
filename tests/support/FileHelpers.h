#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>
#include <cstring>

// A file's bytes, or "<missing>" when it cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The C library's description of an error, in this process's locale: the
// Russian one where the machine has ru_RU and the C library's Russian
// messages. The editor's messages quote it without a closing full stop.
inline QString systemErrorText(int errorCode)
{
    QString text = QString::fromLocal8Bit(std::strerror(errorCode));
    while (text.endsWith(u'.') || text.endsWith(u' '))
        text.chop(1);
    return text;
}
