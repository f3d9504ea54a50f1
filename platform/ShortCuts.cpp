/*
 * Translates between key presses, virtual key codes, shortcut values and their texts. A key event
 * becomes a code in VirtualKeyFromEvent, ShortCutFromKey joins that code with the modifier flags,
 * and ShortCutToText turns the value into what a menu shows. The Keys table serves both
 * directions, by code for names and by Qt key for codes, so the order of its rows matters. Nothing
 * here keeps state, and 0 stands for no key or no shortcut throughout.
 */
#include "platform/ShortCuts.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace {

struct Key {
    int virtualKey;
    int qtKey;
    // The fixed name in shortcut texts; empty for the keyboard's own name of
    // the Qt key, null for a key that has no name.
    const char* name;
    // A key whose Qt key is the same under every layout is known by it before
    // its physical position is looked at.
    bool sameInEveryLayout;
};

// Every key other than letters, digits and F1 to F24, one row per key and Qt
// key; where a code has several rows, the first names it.
constexpr Key Keys[] = {
    {0x08, Qt::Key_Backspace, "BkSp", true},
    {0x09, Qt::Key_Tab, "Tab", true},
    {0x09, Qt::Key_Backtab, nullptr, true},
    {0x0D, Qt::Key_Return, "Enter", true},
    {0x0D, Qt::Key_Enter, nullptr, true},
    {0x10, Qt::Key_Shift, nullptr, true},
    {0x11, Qt::Key_Control, nullptr, true},
    {0x12, Qt::Key_Alt, nullptr, true},
    {0x1B, Qt::Key_Escape, "Esc", true},
    {VK_SPACE, Qt::Key_Space, "Space", true},
    {0x21, Qt::Key_PageUp, "PgUp", true},
    {0x22, Qt::Key_PageDown, "PgDn", true},
    {0x23, Qt::Key_End, "End", true},
    {0x24, Qt::Key_Home, "Home", true},
    {0x25, Qt::Key_Left, "Left", true},
    {0x26, Qt::Key_Up, "Up", true},
    {0x27, Qt::Key_Right, "Right", true},
    {0x28, Qt::Key_Down, "Down", true},
    {0x2D, Qt::Key_Insert, "Ins", true},
    {0x2E, Qt::Key_Delete, "Del", true},
    {0x5B, Qt::Key_Meta, nullptr, true},
    {0x5D, Qt::Key_Menu, "", true},
    {0x13, Qt::Key_Pause, "", true},
    {0x14, Qt::Key_CapsLock, "", true},
    {0x2C, Qt::Key_Print, "", true},
    {0x90, Qt::Key_NumLock, "", true},
    {0x91, Qt::Key_ScrollLock, "", true},
    {0x03, Qt::Key_Cancel, "", false},
    {0x0C, Qt::Key_Clear, "", false},
    {0x2F, Qt::Key_Help, "", false},
    {0x5F, Qt::Key_Sleep, "", false},
    {0x6A, Qt::Key_Asterisk, "", false},
    {0x6B, Qt::Key_Plus, "", false},
    {0x6D, Qt::Key_Minus, "", false},
    {0x6E, Qt::Key_Period, "", false},
    {0x6F, Qt::Key_Slash, "", false},
    {0xBA, Qt::Key_Semicolon, "", false},
    {0xBB, Qt::Key_Equal, "", false},
    {0xBC, Qt::Key_Comma, "", false},
    {0xBD, Qt::Key_Minus, "", false},
    {0xBE, Qt::Key_Period, "", false},
    {0xBF, Qt::Key_Slash, "", false},
    {0xC0, Qt::Key_QuoteLeft, "", false},
    {0xDB, Qt::Key_BracketLeft, "", false},
    {0xDC, Qt::Key_Backslash, "", false},
    {0xDD, Qt::Key_BracketRight, "", false},
    {0xDE, Qt::Key_Apostrophe, "", false},
};

// Returns the first row with the code. For 0x0D that is Return, which has the name Enter; with the
// two rows swapped the key would lose its name.
const Key* keyByCode(int virtualKey)
{
    for (const Key& key : Keys) {
        if (key.virtualKey == virtualKey)
            return &key;
    }
    return nullptr;
}

// Some Qt keys have two codes in the table, such as Key_Minus with 0x6D and 0xBD. The earlier row
// wins, so this yields 0x6D; 0xBD comes from the key's physical position instead.
int codeOfQtKey(int qtKey, bool sameInEveryLayout)
{
    for (const Key& key : Keys) {
        if (key.qtKey == qtKey && key.sameInEveryLayout == sameInEveryLayout)
            return key.virtualKey;
    }
    return 0;
}

QString keyName(int virtualKey)
{
    // Codes of digits and letters equal their character codes, so 0x53 is S.
    if ((virtualKey >= 0x30 && virtualKey <= 0x39) || (virtualKey >= 0x41 && virtualKey <= 0x5A))
        return QString(QChar(virtualKey));
    // Keypad digits read like the main ones: 0x65 gives 5, just as 0x35 does.
    if (virtualKey >= 0x60 && virtualKey <= 0x69)
        return QString(QChar('0' + virtualKey - 0x60));
    // 0x70 minus 0x6F is 1, for F1, and 0x87 gives F24.
    if (virtualKey >= 0x70 && virtualKey <= 0x87)
        return QStringLiteral("F%1").arg(virtualKey - 0x6F);
    const Key* key = keyByCode(virtualKey);
    // Null has to be ruled out before the name is dereferenced below; an empty name goes on to
    // Qt's portable key name, which is not translated.
    if (!key || !key->name)
        return {};
    if (*key->name)
        return QString::fromLatin1(key->name);
    return QKeySequence(key->qtKey).toString(QKeySequence::PortableText);
}

} // namespace

QString ShortCutToText(TShortCut shortCut)
{
    const QString name = keyName(shortCut & 0xFF);
    // A key without a name makes the whole text empty, so a modifier pressed alone never shows as
    // a dangling "Ctrl+". The value 0 ends here too.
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
    // The characters double as virtual key codes. Evdev code 18 lies in the row starting at 16,
    // index 2, which is E or 0x45. Each row ends before its first code plus its length, so 12 is
    // left to the punctuation table.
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

// The order of the tests decides between layout and position. Latin letters and digits follow the
// active layout, then come the keys that are the same everywhere, and only what is left is looked
// up by position. The minus key of the main row has scan code 20, so evdev 12 and 0xBD; the
// keypad's minus is in neither position table and falls through to 0x6D.
int VirtualKeyFromEvent(const QKeyEvent& event)
{
    const int key = event.key();
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    // Qt's digit keys have the values 0x30 to 0x39, which are already the codes wanted; keypad 5
    // becomes 0x65 instead.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? 0x60 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    if (const int code = codeOfQtKey(key, true))
        return code;
    // On Linux the native scan code is the evdev code plus 8.
    const quint32 scanCode = event.nativeScanCode();
    // Events built without a native code carry 0 here, and the unsigned subtraction would wrap
    // round.
    if (scanCode > 8) {
        if (const int physical = VirtualKeyFromScanCode(scanCode - 8))
            return physical;
    }
    return codeOfQtKey(key, false);
}

TShortCut ShortCutFromKey(int virtualKey, Qt::KeyboardModifiers modifiers)
{
    // A code above 0xFF would spill out of the low byte that ShortCutToText takes the key from.
    // With AltGr held there is no shortcut at all, whatever the key.
    if (virtualKey <= 0 || virtualKey > 0xFF || (modifiers & Qt::GroupSwitchModifier))
        return 0;
    TShortCut value = TShortCut(virtualKey);
    // Only these three modifiers count. Meta and the keypad flag are ignored, so Meta+S gives the
    // same value as S alone.
    if (modifiers & Qt::ShiftModifier)
        value |= ShortCutFlags::Shift;
    if (modifiers & Qt::ControlModifier)
        value |= ShortCutFlags::Ctrl;
    if (modifiers & Qt::AltModifier)
        value |= ShortCutFlags::Alt;
    return value;
}
