#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;

// A shortcut value: the low byte is a Windows virtual-key code, the high bits
// say which modifiers are held.
using TShortCut = quint16;

namespace ShortCutFlags {
inline constexpr TShortCut Shift = 0x2000;
inline constexpr TShortCut Ctrl = 0x4000;
inline constexpr TShortCut Alt = 0x8000;
} // namespace ShortCutFlags

// The virtual-key code of the space bar.
inline constexpr int VK_SPACE = 0x20;

QString ShortCutToText(TShortCut shortCut);

// The virtual-key code of a key press, 0 when the key has none. Letters and
// digits come from the physical key when the active layout does not produce
// Latin ones, so shortcuts work the same under a Cyrillic layout.
int VirtualKeyFromEvent(const QKeyEvent& event);

// Virtual-key code for an evdev key code of a US keyboard position; 0 if none.
int VirtualKeyFromScanCode(quint32 evdevCode);

// The shortcut value a key press stands for; 0 when AltGr is down, which
// never matches a shortcut.
TShortCut ShortCutFromKey(int virtualKey, Qt::KeyboardModifiers modifiers);
