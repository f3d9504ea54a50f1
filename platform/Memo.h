#pragma once

#include "edit/EditControl.h"
#include "platform/Font.h"
#include "text/EditorText.h"
#include "text/TextFileEncoding.h"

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
class TMemo : public EditControl {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    // The whole text, exactly as it was given or typed.
    QString Text() const;
    // Replaces the whole text; only what precedes a first U+0000 is kept.
    // Raises EInvalidOperation for a text longer than MaxTextLength.
    void SetText(const QString& text);
    static constexpr qsizetype MaxTextLength = MaxEditorTextLength;

    TMemoStrings* Lines() const { return m_lines.get(); }
    TFont* Font() const { return m_font; }

    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle scrollBars);
    // Always: lines wrap unless the control scrolls sideways.
    bool WordWrap() const { return true; }

    bool Modified() const { return IsModified(); }

private:
    void applyWrapping();

    std::unique_ptr<TMemoStrings> m_lines;
    TFont* m_font;
    TScrollStyle m_scrollBars = TScrollStyle::ssNone;
};

// Reads one stored property of an edit control; false for a property it does
// not have.
bool ReadMemoProperty(TMemo& memo, const StoredProperty& property);
