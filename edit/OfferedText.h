#pragma once

#include "text/TextBuffer.h"

#include <QMimeData>

// Text the control offers other programs, on the clipboard, as the primary
// selection or in a drag: the selected pieces of the text, which never change
// once written, so the offer survives later edits without a copy. The text,
// with LF line breaks, is made only when a program asks for it, and as UTF-8
// straight from the pieces when bytes are asked for.
class OfferedText : public QMimeData {
public:
    explicit OfferedText(TextBuffer text);

    // The text as the control holds it, CR LF line breaks and all.
    const TextBuffer& Text() const { return m_text; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    TextBuffer m_text;
};
