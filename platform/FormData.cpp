/*
 * Turns a form resource's JSON into a tree of FormObject and checks values as components read
 * them. LoadFormResource finds the resource, ParseFormData parses the text, and parseObject
 * recurses through the components, checking structure only and keeping property values as raw
 * JSON. Their types are checked later, when a StoredProperty is read through AsInt, AsString and
 * the like. Malformed structure and wrong value types both end in EReadError.
 */
#include "platform/FormData.h"

#include "errors/Exceptions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Bounds the recursion of parseObject. The root has depth 0, so 33 levels are accepted and the
// next is refused.
constexpr int MaxDepth = 32;

[[noreturn]] void invalid(const QString& what)
{
    throw EReadError(QStringLiteral("Invalid form data: %1").arg(what));
}

FormObject parseObject(const QJsonValue& value, int depth)
{
    if (depth > MaxDepth)
        invalid(QStringLiteral("components nested too deeply"));
    if (!value.isObject())
        invalid(QStringLiteral("a component is not an object"));
    const QJsonObject object = value.toObject();
    FormObject result;
    // toString() gives an empty string for a missing or non-string value, so the one check below
    // covers those cases as well as an empty name.
    result.name = object.value(QLatin1String("name")).toString();
    result.className = object.value(QLatin1String("class")).toString();
    if (result.name.isEmpty() || result.className.isEmpty())
        invalid(QStringLiteral("a component has no name or class"));

    // Properties are pairs in a list, so their stored order survives.
    const QJsonValue properties = object.value(QLatin1String("properties"));
    // The list may be absent, in which case toArray() is empty and the loop does nothing; an
    // explicit null is refused.
    if (!properties.isUndefined() && !properties.isArray())
        invalid(QStringLiteral("properties of %1 are not a list").arg(result.name));
    for (const QJsonValue& entry : properties.toArray()) {
        const QJsonArray pair = entry.toArray();
        if (!entry.isArray() || pair.size() != 2 || !pair.at(0).isString())
            invalid(QStringLiteral("a property of %1 is not a name and a value").arg(result.name));
        // The value may have any JSON type here, and a repeated name is kept as a second entry.
        result.properties.append({pair.at(0).toString(), pair.at(1)});
    }

    const QJsonValue children = object.value(QLatin1String("components"));
    if (!children.isUndefined() && !children.isArray())
        invalid(QStringLiteral("components of %1 are not a list").arg(result.name));
    for (const QJsonValue& child : children.toArray())
        result.children.append(parseObject(child, depth + 1));
    return result;
}

} // namespace

FormObject ParseFormData(const QByteArray& data)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        invalid(error.errorString());
    // If the top level is an array, object() is empty and parseObject refuses it for having no
    // name or class.
    return parseObject(document.object(), 0);
}

FormObject LoadFormResource(const QString& className)
{
    QFile resource(QLatin1String(":/") + className.toUpper());
    if (!resource.open(QIODevice::ReadOnly))
        throw EResNotFound(QString::fromLatin1(Messages::SResNotFound).arg(className));
    return ParseFormData(resource.readAll());
}

void FailReading(const QString& component, const QString& property, const QString& what)
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside a name or message is
    // not replaced again.
    throw EReadError(QStringLiteral("Error reading %1.%2: %3").arg(component, property, what));
}

void StoredProperty::Fail(const QString& what) const
{
    FailReading(component, name, what);
}

void StoredProperty::Invalid() const
{
    Fail(QStringLiteral("Invalid property value"));
}

int StoredProperty::AsInt() const
{
    // The range is checked before the conversion: a double beyond it has no integer value.
    const double number = value.toDouble();
    if (!value.isDouble() || !(number >= -2147483648.0 && number <= 2147483647.0) || number != double(int(number)))
        Invalid();
    return int(number);
}

QString StoredProperty::AsString() const
{
    if (!value.isString())
        Invalid();
    return value.toString();
}

QStringList StoredProperty::AsStrings() const
{
    if (!value.isArray())
        Invalid();
    QStringList strings;
    // Each item is wrapped under this property's names, so a wrong element raises an error that
    // names the component and property.
    for (const QJsonValue& item : value.toArray())
        strings.append(StoredProperty {component, name, item}.AsString());
    return strings;
}

// Only JSON true and false pass; 0, 1 or "true" raises EReadError.
bool StoredProperty::AsBool() const
{
    if (!value.isBool())
        Invalid();
    return value.toBool();
}

bool StoredProperty::IsPosition() const
{
    return name == QLatin1String("Left") || name == QLatin1String("Top");
}
