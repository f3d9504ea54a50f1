#pragma once

#include <QFont>
#include <QObject>

struct StoredProperty;

// a * b / c with the product in 64 bits, rounded half away from zero; -1 when
// c is 0 or the result does not fit in 32 bits.
int MulDiv(int a, int b, int c);

// A font described the way the form data stores it: a pixel height that is
// negative for the character height, positive for the cell height and 0 for
// the face's default, and a size in points derived from it.
class TFont : public QObject {
    Q_OBJECT
public:
    explicit TFont(QObject* owner = nullptr, int pixelsPerInch = 96);

    int Height() const { return m_height; }
    void SetHeight(int height);
    int Size() const;
    void SetSize(int size);
    QString Name() const { return m_name; }
    void SetName(const QString& name);
    void SetBold(bool bold);
    void SetItalic(bool italic);

    void Assign(const TFont& other);

    QFont ToQFont() const;

signals:
    void Changed();

private:
    int m_pixelsPerInch;
    int m_height = 0;
    QString m_name;
    bool m_bold = false;
    bool m_italic = false;
};

// Reads a component's stored font property ("Font.Height" and the like);
// false for one a font does not have.
bool ReadFontProperty(TFont& font, const StoredProperty& property);

// Makes the faces the program names available: the Tahoma look-alike from a
// folder fontconfig does not search, and a stand-in for "Segoe UI".
void InstallFontSubstitutes();
