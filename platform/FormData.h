#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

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

// Raises EReadError: "Error reading <component>.<property>: <what>".
[[noreturn]] void FailReading(const QString& component, const QString& property, const QString& what);

// One stored property as its component reads it. Each value check raises
// EReadError naming the component and the property.
struct StoredProperty {
    QString component;
    QString name;
    QJsonValue value;

    int AsInt() const;
    QString AsString() const;
    QStringList AsStrings() const;
    bool AsBool() const;
    // Left or Top: where the component sat on the designer's form. The window
    // system places the window and the layout its controls, so these are only
    // checked.
    bool IsPosition() const;
    [[noreturn]] void Invalid() const;
    [[noreturn]] void Fail(const QString& what) const;
};
