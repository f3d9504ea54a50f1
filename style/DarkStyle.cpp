/*
 * Turns parsed style data into Qt's look. ActivateStyle drives it: it installs a DarkStyle over
 * Fusion, sets the application palette, then hands the caption look and the active flag to the
 * platform layer. Colours are looked up by entry name, and a missing or unreadable entry falls
 * back to another entry or to a standard colour, so an incomplete style still gives a full
 * palette.
 */
#include "style/DarkStyle.h"

#include "platform/StyleServices.h"
#include "style/StyleManager.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <QStyleFactory>

namespace {

// Value returns an empty string for a missing entry and ParseStyleColor rejects that, so a missing
// and a malformed colour both end in the fallback.
QColor colorEntry(const StyleData& style, const StyleData::Table& table, const QString& name, const QColor& otherwise)
{
    return ParseStyleColor(style.Value(table, name)).value_or(otherwise);
}

// The whole font entry must parse before its colour counts: a bad size field also sends the caller
// to the fallback.
QColor fontColor(const StyleData& style, const QString& name, const QColor& otherwise)
{
    const std::optional<StyleFont> font = ParseStyleFont(style.Value(style.fonts, name));
    return font ? font->color : otherwise;
}

} // namespace

QColor SystemColor(const StyleData& style, const QString& name)
{
    // The standard look's colours, for a style that leaves one out.
    static const QHash<QString, QRgb> Standard = {
        {QStringLiteral("clActiveBorder"), 0xB4B4B4}, {QStringLiteral("clActiveCaption"), 0x99B4D1},
        {QStringLiteral("clBtnFace"), 0xF0F0F0}, {QStringLiteral("clBtnHighlight"), 0xFFFFFF},
        {QStringLiteral("clBtnShadow"), 0xA0A0A0}, {QStringLiteral("clBtnText"), 0x000000},
        {QStringLiteral("clCaptionText"), 0x000000}, {QStringLiteral("clGrayText"), 0x6D6D6D},
        {QStringLiteral("clHighlight"), 0x0078D7}, {QStringLiteral("clHighlightText"), 0xFFFFFF},
        {QStringLiteral("clInactiveBorder"), 0xF4F7FC}, {QStringLiteral("clInactiveCaption"), 0xBFCDDB},
        {QStringLiteral("clInactiveCaptionText"), 0x000000}, {QStringLiteral("clInfoBk"), 0xFFFFE1},
        {QStringLiteral("clInfoText"), 0x000000}, {QStringLiteral("clMenu"), 0xF0F0F0},
        {QStringLiteral("clMenuText"), 0x000000}, {QStringLiteral("clScrollBar"), 0xC8C8C8},
        {QStringLiteral("cl3DDkShadow"), 0x696969}, {QStringLiteral("cl3DLight"), 0xE3E3E3},
        {QStringLiteral("clWindow"), 0xFFFFFF}, {QStringLiteral("clWindowFrame"), 0x646464},
        {QStringLiteral("clWindowText"), 0x000000},
    };
    // The style's own table is searched without regard to case, but this fallback is
    // case-sensitive, and a name in neither gives black. QColor ignores the alpha bits of a QRgb,
    // so the six-digit values come out opaque.
    return colorEntry(style, style.sysColors, name, QColor(Standard.value(name, 0x000000)));
}

QPalette BuildPalette(const StyleData& style)
{
    auto sys = [&style](const char* name) { return SystemColor(style, QLatin1String(name)); };
    QPalette palette;
    // Without a group argument setColor writes the active, inactive and disabled groups alike.
    palette.setColor(QPalette::Window, sys("clBtnFace"));
    palette.setColor(QPalette::WindowText, fontColor(style, QStringLiteral("StaticTextNormal"), sys("clWindowText")));
    palette.setColor(QPalette::Base, colorEntry(style, style.colors, QStringLiteral("Edit"), sys("clWindow")));
    palette.setColor(QPalette::AlternateBase, sys("clBtnFace"));
    palette.setColor(QPalette::Text, fontColor(style, QStringLiteral("EditBoxTextNormal"), sys("clWindowText")));
    palette.setColor(QPalette::Button, sys("clBtnFace"));
    palette.setColor(QPalette::ButtonText, sys("clBtnText"));
    palette.setColor(QPalette::BrightText, sys("clHighlightText"));
    palette.setColor(QPalette::Highlight, sys("clHighlight"));
    palette.setColor(QPalette::HighlightedText, sys("clHighlightText"));
    palette.setColor(QPalette::ToolTipBase, sys("clInfoBk"));
    palette.setColor(QPalette::ToolTipText, sys("clInfoText"));
    palette.setColor(QPalette::Light, sys("clBtnHighlight"));
    palette.setColor(QPalette::Midlight, sys("cl3DLight"));
    palette.setColor(QPalette::Mid, sys("clBtnShadow"));
    palette.setColor(QPalette::Dark, sys("clBtnShadow"));
    palette.setColor(QPalette::Shadow, sys("cl3DDkShadow"));
    palette.setColor(QPalette::PlaceholderText, sys("clGrayText"));
    palette.setColor(QPalette::Link, sys("clHighlight"));

    // The disabled colours must follow the general ones, which would otherwise overwrite them.
    // Disabled button and field text try their own entry first, then StaticTextDisabled, then
    // clGrayText.
    const QColor disabledText = fontColor(style, QStringLiteral("StaticTextDisabled"), sys("clGrayText"));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, fontColor(style, QStringLiteral("MenuItemTextDisabled"), disabledText));
    palette.setColor(QPalette::Disabled, QPalette::Text, fontColor(style, QStringLiteral("EditBoxTextDisabled"), disabledText));
    // Without an EditDisabled entry a disabled field keeps the Base colour set above.
    palette.setColor(QPalette::Disabled, QPalette::Base,
                     colorEntry(style, style.colors, QStringLiteral("EditDisabled"), palette.color(QPalette::Base)));
    return palette;
}

// QProxyStyle takes ownership of the Fusion style. The palette is built here once, so the style
// data need not outlive the constructor.
DarkStyle::DarkStyle(const StyleData& style)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_palette(BuildPalette(style))
{
}

void DarkStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    // Fusion frames a drop-down in a shade of its black background; draw
    // it in the button shadow colour so the menu stands out from the editor.
    if (element == PE_PanelMenu) {
        // The painter is shared with the caller, so the pen set here must be undone.
        painter->save();
        painter->fillRect(option->rect, option->palette.color(QPalette::Base));
        painter->setPen(option->palette.color(QPalette::Mid));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size: 100 by 50
        // would cover 101 by 51, so the right and bottom edges are pulled in.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ActivateStyle(const StyleData& style)
{
    // QApplication takes ownership of the style object. The palette is set second because
    // switching styles can reset the application's palette.
    QApplication::setStyle(new DarkStyle(style));
    QApplication::setPalette(BuildPalette(style));

    CaptionLook look;
    // Without a readable caption entry the look keeps its default font and white text; background
    // and border are set either way.
    if (const std::optional<StyleFont> caption = ParseStyleFont(style.Value(style.fonts, QStringLiteral("CaptionTextNormal")))) {
        look.font = QFont(caption->face);
        // QFont accepts only point sizes above zero, so a stored 0 or -12 becomes 1.
        look.font.setPointSize(std::max(1, caption->size));
        look.font.setBold(caption->bold);
        look.font.setItalic(caption->italic);
        look.font.setUnderline(caption->underline);
        look.font.setStrikeOut(caption->strikeout);
        look.text = caption->color;
    }
    look.background = SystemColor(style, QStringLiteral("clActiveCaption"));
    look.border = SystemColor(style, QStringLiteral("clWindowFrame"));
    SetCaptionLook(look);
    // The flag goes up last, so code that finds a custom style active also finds its caption look
    // in place.
    SetCustomStyleActive(true);
}
