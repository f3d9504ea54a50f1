#include "platform/Font.h"

#include "platform/FormData.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <cmath>
#include <limits>

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const qint64 product = qint64(a) * qint64(b);
    qint64 quotient = product / c;
    const qint64 remainder = product % c;
    // Round half away from zero: compare twice the remainder with the divisor.
    if (2 * std::abs(remainder) >= std::abs(qint64(c)))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    if (quotient > std::numeric_limits<int>::max() || quotient < -std::numeric_limits<int>::max())
        return -1;
    return int(quotient);
}

TFont::TFont(QObject* owner, int pixelsPerInch)
    : QObject(owner), m_pixelsPerInch(pixelsPerInch)
{
}

void TFont::SetHeight(int height)
{
    if (m_height == height)
        return;
    m_height = height;
    emit Changed();
}

int TFont::Size() const
{
    return -MulDiv(m_height, 72, m_pixelsPerInch);
}

void TFont::SetSize(int size)
{
    SetHeight(-MulDiv(size, m_pixelsPerInch, 72));
}

void TFont::SetName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit Changed();
}

void TFont::SetBold(bool bold)
{
    if (m_bold == bold)
        return;
    m_bold = bold;
    emit Changed();
}

void TFont::SetItalic(bool italic)
{
    if (m_italic == italic)
        return;
    m_italic = italic;
    emit Changed();
}

void TFont::Assign(const TFont& other)
{
    m_height = other.m_height;
    m_name = other.m_name;
    m_bold = other.m_bold;
    m_italic = other.m_italic;
    emit Changed();
}

QFont TFont::ToQFont() const
{
    QFont font(m_name);
    font.setBold(m_bold);
    font.setItalic(m_italic);
    if (m_height < 0) {
        font.setPixelSize(int(std::min<qint64>(-qint64(m_height), 0x7FFFFF)));
    } else if (m_height > 0) {
        // A cell height includes the internal leading: scale the em size by
        // the face's cell-to-em ratio.
        QFont probe(font);
        probe.setPixelSize(100);
        const QFontMetricsF metrics(probe);
        const qreal cell = metrics.ascent() + metrics.descent();
        const qreal em = cell > 0 ? m_height * 100.0 / cell : m_height;
        font.setPixelSize(int(std::clamp<qreal>(std::round(em), 1, 0x7FFFFF)));
    }
    // Height 0 keeps the face's default size, as the toolkit picks it.
    return font;
}

bool ReadFontProperty(TFont& font, const StoredProperty& property)
{
    if (property.name == QLatin1String("Font.Height")) {
        font.SetHeight(property.AsInt());
    } else if (property.name == QLatin1String("Font.Name")) {
        font.SetName(property.AsString());
    } else if (property.name == QLatin1String("Font.Style")) {
        const QStringList styles = property.AsStrings();
        font.SetBold(styles.contains(QLatin1String("fsBold")));
        font.SetItalic(styles.contains(QLatin1String("fsItalic")));
    } else if (property.name == QLatin1String("Font.Charset") || property.name == QLatin1String("Font.Color")) {
        // The character set has no meaning here; text colours come from the style.
        property.AsString();
    } else {
        return false;
    }
    return true;
}

void InstallFontSubstitutes()
{
    // Only the caption is drawn in Tahoma, and it is bold.
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf"));
    QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"));
}
