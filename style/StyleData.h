#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// A style as it is stored: its name, version and three tables of name/value
// strings. The stored form is a signature, then a zlib stream that starts
// with the name.
struct StyleData {
    using Table = QList<QPair<QString, QString>>;
    QString name;
    QString version;
    Table colors;
    Table sysColors;
    Table fonts;

    QString Value(const Table& table, const QString& entry) const;
};

inline constexpr char StyleSignature[] = "APP_STYLE 2.0";
inline constexpr char OlderStyleSignature[] = "APP_STYLE 1.0";
inline constexpr int StyleSignatureLength = sizeof(StyleSignature) - 1;
static_assert(sizeof(OlderStyleSignature) == sizeof(StyleSignature));

// Reads the readable source form; raises EReadError naming the bad line.
StyleData ParseStyleSource(const QString& source);
QByteArray PackStyle(const StyleData& style, const QByteArray& signature = StyleSignature);

bool HasStyleSignature(const QByteArray& bytes);
// The style's name from the start of the stream, without unpacking the rest.
std::optional<QString> ReadStyleName(const QByteArray& bytes);
// The whole style; raises EReadError when the data cannot be read.
StyleData ReadStyleData(const QByteArray& bytes);

// "clBlack" and the other colour names, or "$00BBGGRR".
std::optional<QColor> ParseStyleColor(const QString& value);

struct StyleFont {
    QString face;
    int size = 0;
    QColor color;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
};

// "face,size,charset,red,green,blue" followed by any of ",bold", ",italic",
// ",underline", ",strikeout".
std::optional<StyleFont> ParseStyleFont(const QString& value);
