#include "platform/ShortCuts.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace {

struct NamedKey {
    int virtualKey;
    const char* name;
};

constexpr NamedKey FixedKeyNames[] = {
    {0x08, "BkSp"}, {0x09, "Tab"}, {0x0D, "Enter"}, {0x1B, "Esc"}, {0x20, "Space"},
    {0x21, "PgUp"}, {0x22, "PgDn"}, {0x23, "End"}, {0x24, "Home"}, {0x25, "Left"},
    {0x26, "Up"}, {0x27, "Right"}, {0x28, "Down"}, {0x2D, "Ins"}, {0x2E, "Del"},
};

struct KeyMapping {
    int virtualKey;
    int qtKey;
};

// Keys outside the fixed table, named the way the toolkit names them.
constexpr KeyMapping OtherKeys[] = {
    {0x03, Qt::Key_Cancel}, {0x0C, Qt::Key_Clear}, {0x13, Qt::Key_Pause}, {0x14, Qt::Key_CapsLock},
    {0x2C, Qt::Key_Print}, {0x2F, Qt::Key_Help}, {0x5D, Qt::Key_Menu}, {0x5F, Qt::Key_Sleep},
    {0x6A, Qt::Key_Asterisk}, {0x6B, Qt::Key_Plus}, {0x6D, Qt::Key_Minus}, {0x6E, Qt::Key_Period},
    {0x6F, Qt::Key_Slash}, {0x90, Qt::Key_NumLock}, {0x91, Qt::Key_ScrollLock},
    {0xBA, Qt::Key_Semicolon}, {0xBB, Qt::Key_Equal}, {0xBC, Qt::Key_Comma}, {0xBD, Qt::Key_Minus},
    {0xBE, Qt::Key_Period}, {0xBF, Qt::Key_Slash}, {0xC0, Qt::Key_QuoteLeft},
    {0xDB, Qt::Key_BracketLeft}, {0xDC, Qt::Key_Backslash}, {0xDD, Qt::Key_BracketRight},
    {0xDE, Qt::Key_Apostrophe},
};

constexpr KeyMapping NamedQtKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab}, {0x09, Qt::Key_Backtab}, {0x0D, Qt::Key_Return},
    {0x0D, Qt::Key_Enter}, {0x10, Qt::Key_Shift}, {0x11, Qt::Key_Control}, {0x12, Qt::Key_Alt},
    {0x1B, Qt::Key_Escape}, {0x20, Qt::Key_Space}, {0x21, Qt::Key_PageUp}, {0x22, Qt::Key_PageDown},
    {0x23, Qt::Key_End}, {0x24, Qt::Key_Home}, {0x25, Qt::Key_Left}, {0x26, Qt::Key_Up},
    {0x27, Qt::Key_Right}, {0x28, Qt::Key_Down}, {0x2D, Qt::Key_Insert}, {0x2E, Qt::Key_Delete},
    {0x5B, Qt::Key_Meta}, {0x5D, Qt::Key_Menu}, {0x13, Qt::Key_Pause}, {0x14, Qt::Key_CapsLock},
    {0x2C, Qt::Key_Print}, {0x90, Qt::Key_NumLock}, {0x91, Qt::Key_ScrollLock},
};

QString keyName(int key)
{
    for (const auto& named : FixedKeyNames) {
        if (named.virtualKey == key)
            return QString::fromLatin1(named.name);
    }
    if ((key >= 0x30 && key <= 0x39) || (key >= 0x41 && key <= 0x5A))
        return QString(QChar(key));
    if (key >= 0x60 && key <= 0x69)
        return QString(QChar('0' + key - 0x60));
    if (key >= 0x70 && key <= 0x87)
        return QStringLiteral("F%1").arg(key - 0x6F);
    for (const auto& other : OtherKeys) {
        if (other.virtualKey == key)
            return QKeySequence(other.qtKey).toString(QKeySequence::PortableText);
    }
    return {};
}

} // namespace

QString ShortCutToText(TShortCut shortCut)
{
    const QString name = keyName(shortCut & 0xFF);
    if (name.isEmpty())
        return {};
    QString text;
    if (shortCut & ShortCutFlags::Shift)
        text += QLatin1String("Shift+");
    if (shortCut & ShortCutFlags::Ctrl)
        text += QLatin1String("Ctrl+");
    if (shortCut & ShortCutFlags::Alt)
        text += QLatin1String("Alt+");
    return text + name;
}

int VirtualKeyFromScanCode(quint32 evdevCode)
{
    // Rows of a US keyboard, by evdev key code.
    static constexpr struct { quint32 first; const char* keys; } Rows[] = {
        {2, "1234567890"}, {16, "QWERTYUIOP"}, {30, "ASDFGHJKL"}, {44, "ZXCVBNM"},
    };
    for (const auto& row : Rows) {
        const quint32 length = quint32(qstrlen(row.keys));
        if (evdevCode >= row.first && evdevCode < row.first + length)
            return row.keys[evdevCode - row.first];
    }
    static constexpr struct { quint32 code; int virtualKey; } Punctuation[] = {
        {12, 0xBD}, {13, 0xBB}, {26, 0xDB}, {27, 0xDD}, {39, 0xBA}, {40, 0xDE},
        {41, 0xC0}, {43, 0xDC}, {51, 0xBC}, {52, 0xBE}, {53, 0xBF},
    };
    for (const auto& key : Punctuation) {
        if (key.code == evdevCode)
            return key.virtualKey;
    }
    return 0;
}

int VirtualKeyFromEvent(const QKeyEvent& event)
{
    const int key = event.key();
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? 0x60 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    for (const auto& named : NamedQtKeys) {
        if (named.qtKey == key)
            return named.virtualKey;
    }
    // On Linux the native scan code is the evdev code plus 8.
    const quint32 scanCode = event.nativeScanCode();
    if (scanCode > 8) {
        if (const int physical = VirtualKeyFromScanCode(scanCode - 8))
            return physical;
    }
    for (const auto& other : OtherKeys) {
        if (other.qtKey == key)
            return other.virtualKey;
    }
    return 0;
}

TShortCut ShortCutFromKey(int virtualKey, Qt::KeyboardModifiers modifiers)
{
    if (virtualKey <= 0 || virtualKey > 0xFF || (modifiers & Qt::GroupSwitchModifier))
        return 0;
    TShortCut value = TShortCut(virtualKey);
    if (modifiers & Qt::ShiftModifier)
        value |= ShortCutFlags::Shift;
    if (modifiers & Qt::ControlModifier)
        value |= ShortCutFlags::Ctrl;
    if (modifiers & Qt::AltModifier)
        value |= ShortCutFlags::Alt;
    return value;
}
