/*
 * Offers one text under two MIME names with the same content; the type asked for, not the name,
 * decides whether retrieveData answers with UTF-8 bytes or a string.
 */
#include "edit/OfferedText.h"

#include "edit/SafeAnswer.h"
#include "text/EditorText.h"

namespace {

const QString PlainText = QStringLiteral("text/plain");
const QString PlainTextUtf8 = QStringLiteral("text/plain;charset=utf-8");

} // namespace

OfferedText::OfferedText(TextBuffer text) : m_text(std::move(text)) {}

QStringList OfferedText::formats() const
{
    return {PlainText, PlainTextUtf8};
}

bool OfferedText::hasFormat(const QString& mimeType) const
{
    return mimeType == PlainText || mimeType == PlainTextUtf8;
}

QVariant OfferedText::retrieveData(const QString& mimeType, QMetaType type) const
{
    // Any other name gets an invalid QVariant, the same answer as when the copy fails.
    if (!hasFormat(mimeType))
        return {};
    // With too little memory for the copy the program asking gets nothing.
    return SafeAnswer(QVariant(), [&]() -> QVariant {
        const LineFeedText text(m_text);
        if (type.id() == QMetaType::QByteArray)
            return text.Utf8(0, m_text.Length());
        return text.Text(0, m_text.Length());
    });
}
