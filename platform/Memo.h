#pragma once

#include "platform/Font.h"
#include "text/TextFileEncoding.h"

#include <QPlainTextEdit>
#include <functional>
#include <memory>
#include <optional>

class TMemo;
struct StoredProperty;

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// The editor's lines, read and written whole, with the encoding remembered
// from the last file opened.
class TMemoStrings {
public:
    explicit TMemoStrings(TMemo& memo);

    std::optional<TEncoding> Encoding;
    TEncoding DefaultEncoding;
    bool WriteBOM = true;

    void SaveToFile(const QString& fileName) const;
    void LoadFromFile(const QString& fileName);

private:
    TMemo& m_memo;
};

// A multi-line edit control whose text is UTF-16 with CR LF line breaks.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    // The whole text, line breaks as CR LF.
    QString Text() const;
    // The same text handed out in pieces, so a large text need not be copied whole.
    void ReadText(const std::function<void(QStringView)>& piece) const;
    // Replaces the whole text; only what precedes a first U+0000 is kept.
    // Raises EInvalidOperation for a text longer than MaxTextLength.
    void SetText(const QString& text);
    static constexpr qsizetype MaxTextLength = 0x3FFFFFFF;

    TMemoStrings* Lines() const { return m_lines.get(); }
    TFont* Font() const { return m_font; }

    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle scrollBars);
    bool WordWrap() const { return m_wordWrap; }

    bool Modified() const;

protected:
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void applyWrapping();
    void hideSelectionWithoutFocus();

    std::unique_ptr<TMemoStrings> m_lines;
    TFont* m_font;
    TScrollStyle m_scrollBars = TScrollStyle::ssNone;
    bool m_wordWrap = true;
    // The document turns U+2029, U+FDD0, U+FDD1 and lone CR or LF into line
    // breaks; while such a text is unedited it is handed back exactly.
    QString m_exactText;
    int m_exactRevision = -1;
};

// Reads one stored property of an edit control; false for a property it does
// not have.
bool ReadMemoProperty(TMemo& memo, const StoredProperty& property);
