#pragma once

#include "style/StyleData.h"

#include <QPalette>
#include <QProxyStyle>

// The 23 system colours as the style answers them; the colour given when the
// style has no entry.
QColor SystemColor(const StyleData& style, const QString& name);

// The application palette: system colours for the standard roles, the edit
// colours for text fields, the disabled text colours from the font entries.
QPalette BuildPalette(const StyleData& style);

// Fusion, drawing with the style's palette.
class DarkStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit DarkStyle(const StyleData& style);
    QPalette standardPalette() const override { return m_palette; }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    QPalette m_palette;
};
