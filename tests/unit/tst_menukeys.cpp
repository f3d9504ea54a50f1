// Shortcut texts, shortcut values from key presses and automatic access keys.
#include "platform/AutoHotkeys.h"
#include "platform/ShortCuts.h"

#include <QInputDevice>
#include <QKeyEvent>
#include <QTest>

// Follows a key press through the shortcut code: an event becomes a virtual key, key and modifiers
// become one shortcut number, and that number becomes menu text. Each step has its own table, so a
// failure points at the step that broke. The scan code lookup, which lets shortcuts work under a
// non-Latin layout, is tested alone as well. The last table covers the automatic choice of access
// keys for a whole list of captions.
class TestMenuKeys : public QObject {
    Q_OBJECT
private slots:
    // A shortcut holds the virtual key in its low byte and the modifiers above it: 0x2000 Shift,
    // 0x4000 Ctrl, 0x8000 Alt. So 0x4053 is Ctrl with 0x53, the letter S.
    void shortCutToText_data()
    {
        QTest::addColumn<int>("shortCut");
        QTest::addColumn<QString>("text");
        // The six commands.
        QTest::newRow("Ctrl+S") << 0x4053 << "Ctrl+S";
        QTest::newRow("Ctrl+O") << 0x404F << "Ctrl+O";
        // Function keys count up from 0x70 for F1, so 0x73 is F4 and 0x87 is F24.
        QTest::newRow("Alt+F4") << 0x8073 << "Alt+F4";
        QTest::newRow("Ctrl+F1") << 0x4070 << "Ctrl+F1";
        QTest::newRow("Ctrl+F2") << 0x4071 << "Ctrl+F2";
        QTest::newRow("Ctrl+D") << 0x4044 << "Ctrl+D";
        // The fixed key names.
        const QList<QPair<int, QString>> names = {
            {0x08, "BkSp"}, {0x09, "Tab"}, {0x0D, "Enter"}, {0x1B, "Esc"}, {0x20, "Space"},
            {0x21, "PgUp"}, {0x22, "PgDn"}, {0x23, "End"}, {0x24, "Home"}, {0x25, "Left"},
            {0x26, "Up"}, {0x27, "Right"}, {0x28, "Down"}, {0x2D, "Ins"}, {0x2E, "Del"},
            {0x30, "0"}, {0x39, "9"}, {0x41, "A"}, {0x5A, "Z"}, {0x60, "0"}, {0x69, "9"},
            {0x70, "F1"}, {0x79, "F10"}, {0x87, "F24"},
        };
        // Rows are named by key code because texts repeat: 0x30 and 0x60 both read "0", so a text
        // can't always be turned back into its key.
        for (const auto& [key, name] : names)
            QTest::addRow("key %02X", key) << key << name;
        // Modifiers come in a fixed order.
        QTest::newRow("Shift+A") << 0x2041 << "Shift+A";
        // 0xE041 is 0x2000 + 0x4000 + 0x8000 + 0x41. The text lists the modifiers from the lowest
        // bit up.
        QTest::newRow("all modifiers") << 0xE041 << "Shift+Ctrl+Alt+A";
        QTest::newRow("Ctrl+Alt+Del") << 0xC02E << "Ctrl+Alt+Del";
        // Keys outside the table use the keyboard's own name.
        QTest::newRow("semicolon key") << 0x40BA << "Ctrl+;";
        QTest::newRow("numpad multiply") << 0x6A << "*";
        QTest::newRow("pause") << 0x13 << "Pause";
        QTest::newRow("caps lock") << 0x14 << "CapsLock";
        QTest::newRow("help") << 0x2F << "Help";
        // Modifier keys have no name of their own.
        QTest::newRow("shift key") << 0x4010 << "";
        // No name, no text, whatever the modifiers.
        QTest::newRow("none") << 0 << "";
        // The key byte is zero here, so a lone "Ctrl+" must not appear.
        QTest::newRow("modifier only") << 0x4000 << "";
        QTest::newRow("unnamed key") << 0x4007 << "";
        QTest::newRow("key FF") << 0xFF << "";
    }
    void shortCutToText()
    {
        QFETCH(int, shortCut);
        QFETCH(QString, text);
        QCOMPARE(ShortCutToText(TShortCut(shortCut)), text);
    }

    void shortCutFromKey_data()
    {
        QTest::addColumn<int>("virtualKey");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("shortCut");
        QTest::newRow("Ctrl+S") << 0x53 << int(Qt::ControlModifier) << 0x4053;
        QTest::newRow("Alt+F4") << 0x73 << int(Qt::AltModifier) << 0x8073;
        // All three modifier bits add up to 0xE000, joined with 0x44.
        QTest::newRow("Shift+Ctrl+Alt") << 0x44 << int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier) << 0xE044;
        QTest::newRow("plain") << 0x41 << 0 << 0x41;
        // The virtual key 0x61 already stands for the keypad's 1, so the flag adds nothing.
        QTest::newRow("keypad flag ignored") << 0x61 << int(Qt::KeypadModifier) << 0x61;
        QTest::newRow("meta ignored") << 0x53 << int(Qt::MetaModifier) << 0x53;
        // AltGr can arrive together with Ctrl. The result is 0 rather than 0x4053, so typing a
        // character with AltGr doesn't trigger Ctrl+S.
        QTest::newRow("AltGr never matches") << 0x53 << int(Qt::ControlModifier | Qt::GroupSwitchModifier) << 0;
        // Without a key the Ctrl bit is dropped as well, so 0 always means no shortcut.
        QTest::newRow("no key") << 0 << int(Qt::ControlModifier) << 0;
    }
    void shortCutFromKey()
    {
        QFETCH(int, virtualKey);
        QFETCH(int, modifiers);
        QFETCH(int, shortCut);
        QCOMPARE(int(ShortCutFromKey(virtualKey, Qt::KeyboardModifiers(modifiers))), shortCut);
    }

    void virtualKeyFromEvent_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("scanCode");
        QTest::addColumn<int>("virtualKey");
        QTest::newRow("letter") << int(Qt::Key_S) << 0 << 0 << 0x53;
        QTest::newRow("digit") << int(Qt::Key_5) << 0 << 0 << 0x35;
        // The keypad flag moves a digit from 0x30 + 5 to 0x60 + 5.
        QTest::newRow("keypad digit") << int(Qt::Key_5) << int(Qt::KeypadModifier) << 0 << 0x65;
        QTest::newRow("F4") << int(Qt::Key_F4) << 0 << 0 << 0x73;
        QTest::newRow("F24") << int(Qt::Key_F24) << 0 << 0 << 0x87;
        QTest::newRow("space") << int(Qt::Key_Space) << 0 << 0 << 0x20;
        // Qt reports Shift+Tab as a key of its own; it must map back to Tab, with Shift left to
        // the modifiers.
        QTest::newRow("backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << 0 << 0x09;
        QTest::newRow("return") << int(Qt::Key_Return) << 0 << 0 << 0x0D;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0 << 0x0D;
        QTest::newRow("shift") << int(Qt::Key_Shift) << 0 << 0 << 0x10;
        QTest::newRow("meta") << int(Qt::Key_Meta) << 0 << 0 << 0x5B;
        QTest::newRow("menu") << int(Qt::Key_Menu) << 0 << 0 << 0x5D;
        QTest::newRow("print") << int(Qt::Key_Print) << 0 << 0 << 0x2C;
        QTest::newRow("help") << int(Qt::Key_Help) << 0 << 0 << 0x2F;
        // Under a Cyrillic layout the physical key decides (scan code = evdev code + 8).
        QTest::newRow("Cyrillic on the S key") << 0x42b << int(Qt::ControlModifier) << 39 << 0x53;
        // 47 - 8 is evdev code 39, the semicolon key, which physicalKeys_data also expects to give
        // 0xBA.
        QTest::newRow("Cyrillic on the semicolon key") << 0x416 << 0 << 47 << 0xBA;
        QTest::newRow("minus key") << int(Qt::Key_Minus) << 0 << 20 << 0xBD;
        // Qt gives the same key value for both minus keys; the keypad flag and the scan code set
        // 0x6D apart from 0xBD.
        QTest::newRow("keypad minus") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << 82 << 0x6D;
        QTest::newRow("unknown") << int(Qt::Key_Launch0) << 0 << 0 << 0;
    }
    void virtualKeyFromEvent()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, scanCode);
        QFETCH(int, virtualKey);
        // A keyboard of the test's own: without an application the toolkit's
        // default one would outlive it.
        const QInputDevice keyboard(QStringLiteral("keyboard"), 1, QInputDevice::DeviceType::Keyboard);
        // The native virtual key is passed as 0, so the answer has to come from the key, the
        // modifiers and the scan code.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), quint32(scanCode), 0, 0,
                              QString(), false, 1, &keyboard);
        QCOMPARE(VirtualKeyFromEvent(event), virtualKey);
    }

    void physicalKeys_data()
    {
        QTest::addColumn<int>("evdevCode");
        QTest::addColumn<int>("virtualKey");
        // These are bare evdev codes, without the offset of 8 that event scan codes carry.
        QTest::newRow("S") << 31 << 0x53;
        QTest::newRow("O") << 24 << 0x4F;
        QTest::newRow("D") << 32 << 0x44;
        QTest::newRow("Q") << 16 << 0x51;
        QTest::newRow("M") << 50 << 0x4D;
        QTest::newRow("1") << 2 << 0x31;
        // Codes follow the position on the keyboard, so 0 comes after 9 and has code 11, while 1
        // has code 2.
        QTest::newRow("0") << 11 << 0x30;
        QTest::newRow("semicolon") << 39 << 0xBA;
        // 0 means that the lookup has no answer, both for a key without a character and for a code
        // beyond the known range.
        QTest::newRow("escape has no letter") << 1 << 0;
        QTest::newRow("out of range") << 500 << 0;
    }
    void physicalKeys()
    {
        QFETCH(int, evdevCode);
        QFETCH(int, virtualKey);
        QCOMPARE(VirtualKeyFromScanCode(quint32(evdevCode)), virtualKey);
    }

    // Candidates are ASCII letters and digits, and a key taken by one caption is closed to the
    // others regardless of case. With "AB" and "A", list order gives A to the first and leaves the
    // second without a key; giving "AB" its B serves both. With "AB", "A" and "B", no more than
    // two can be served, so the first pass stands.
    void autoHotkeys_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("result");
        // This editor's menus: only the digit of "АЛЬТ Ф4" qualifies.
        QTest::newRow("menu bar") << QStringList{"шаманим с файлами", "доп действия"}
                                  << QStringList{"шаманим с файлами", "доп действия"};
        // Cyrillic letters are passed over even when they look like Latin ones, as the А in "АЛЬТ"
        // does.
        QTest::newRow("file menu") << QStringList{"закрыт и сохранит", "а может открыт", "АЛЬТ Ф4"}
                                   << QStringList{"закрыт и сохранит", "а может открыт", "АЛЬТ Ф&4"};
        QTest::newRow("view menu") << QStringList{"увеличить шрифт", "уменьшит шрифт", "перенос слов"}
                                   << QStringList{"увеличить шрифт", "уменьшит шрифт", "перенос слов"};
        // First free character, left to right; lower-case ASCII counts.
        QTest::newRow("first free") << QStringList{"File", "Format", "Find"} << QStringList{"&File", "F&ormat", "F&ind"};
        // A marked key already taken is dropped and a new one found.
        QTest::newRow("taken marker") << QStringList{"&Open", "&Other"} << QStringList{"&Open", "O&ther"};
        // A marked character that is no candidate is kept.
        QTest::newRow("non-candidate marker kept") << QStringList{"&Файл", "Файл2"} << QStringList{"&Файл", "Файл&2"};
        QTest::newRow("separators skipped") << QStringList{"-", "", "x"} << QStringList{"-", "", "&x"};
        // A doubled ampersand is text and not a marker, so the caption counts as unmarked and its
        // first letter gets the key.
        QTest::newRow("literal ampersand") << QStringList{"A&&B"} << QStringList{"&A&&B"};
        // A caption without a usable character comes back unchanged.
        QTest::newRow("nothing available") << QStringList{"ЖЖ", "ЁЁ"} << QStringList{"ЖЖ", "ЁЁ"};
        // A later pass that serves more items wins...
        QTest::newRow("later pass better") << QStringList{"AB", "A"} << QStringList{"A&B", "&A"};
        // ...and a tie keeps the earlier one.
        QTest::newRow("tie keeps first pass") << QStringList{"AB", "A", "B"} << QStringList{"&AB", "A", "&B"};
    }
    void autoHotkeys()
    {
        QFETCH(QStringList, captions);
        QFETCH(QStringList, result);
        // Comparing whole lists also checks that captions keep their order and that those without
        // a key stay in place.
        QCOMPARE(AutoHotkeys(captions), result);
    }
};

// Builds a main without an application object, so the tested functions must work without one.
QTEST_APPLESS_MAIN(TestMenuKeys)
#include "tst_menukeys.moc"
