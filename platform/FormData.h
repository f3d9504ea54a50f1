#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// A component as the form data stores it: its name, class, properties in
// stored order, and the components it owns.
struct FormObject {
    QString name;
    QString className;
    QList<QPair<QString, QJsonValue>> properties;
    QList<FormObject> children;
};

// Parses form data; raises EReadError for anything that is not well-formed.
FormObject ParseFormData(const QByteArray& data);

// Loads the form data resource named after a form class ("TForm1" from
// resource "TFORM1"); raises EResNotFound when there is none.
FormObject LoadFormResource(const QString& className);
