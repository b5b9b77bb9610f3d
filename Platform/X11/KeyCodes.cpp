/*
 * Translates keys and modifiers between Linux, X11 and Qt on one side and macOS key codes and
 * modifier flags on the other. The macOS code is the common name of a physical position: constant
 * tables tie it to evdev codes and Qt keys, and KeyboardLayout tells which character it types at
 * the moment. A key event passes through translate(), which goes by the scan code when there is
 * one and by the Qt key otherwise; x11KeyCode() leads the other way, from a macOS code to an X
 * keycode. The only changing state is the character table behind keyCodeFor(), tied to the
 * layout's generation.
 */
#include "Platform/X11/KeyCodes.h"

#include "Platform/X11/KeyboardLayout.h"

#include <QHash>
#include <QKeyEvent>
#include <array>
#include <linux/input-event-codes.h>

namespace {

// One row of the table below. The table is searched from the top in both directions, so where a
// number stands in several rows the earliest one wins.
struct Position {
    std::uint16_t mac;
    std::uint16_t evdev;
};

// macOS key code ↔ evdev code, one row per physical position. The ISO key left of "1" and the one
// beside left Shift follow the Mac ISO keyboard by position (10 and 50). Modifier keys follow their
// meaning: Strg is ⌘, Super is ⌃. Insert sits where the Mac keyboard has Help, Num Lock where it has
// the keypad's Clear key.
constexpr std::array positions{
    Position{0, KEY_A},           Position{1, KEY_S},           Position{2, KEY_D},
    Position{3, KEY_F},           Position{4, KEY_H},           Position{5, KEY_G},
    Position{6, KEY_Z},           Position{7, KEY_X},           Position{8, KEY_C},
    Position{9, KEY_V},           Position{10, KEY_GRAVE},      Position{11, KEY_B},
    Position{12, KEY_Q},          Position{13, KEY_W},          Position{14, KEY_E},
    Position{15, KEY_R},          Position{16, KEY_Y},          Position{17, KEY_T},
    Position{18, KEY_1},          Position{19, KEY_2},          Position{20, KEY_3},
    Position{21, KEY_4},          Position{22, KEY_6},          Position{23, KEY_5},
    Position{24, KEY_EQUAL},      Position{25, KEY_9},          Position{26, KEY_7},
    Position{27, KEY_MINUS},      Position{28, KEY_8},          Position{29, KEY_0},
    Position{30, KEY_RIGHTBRACE}, Position{31, KEY_O},          Position{32, KEY_U},
    Position{33, KEY_LEFTBRACE},  Position{34, KEY_I},          Position{35, KEY_P},
    Position{36, KEY_ENTER},      Position{37, KEY_L},          Position{38, KEY_J},
    Position{39, KEY_APOSTROPHE}, Position{40, KEY_K},          Position{41, KEY_SEMICOLON},
    Position{42, KEY_BACKSLASH},  Position{43, KEY_COMMA},      Position{44, KEY_SLASH},
    Position{45, KEY_N},          Position{46, KEY_M},          Position{47, KEY_DOT},
    Position{48, KEY_TAB},        Position{49, KEY_SPACE},      Position{50, KEY_102ND},
    Position{51, KEY_BACKSPACE},  Position{53, KEY_ESC},        Position{54, KEY_RIGHTCTRL},
    Position{55, KEY_LEFTCTRL},   Position{56, KEY_LEFTSHIFT},  Position{57, KEY_CAPSLOCK},
    Position{58, KEY_LEFTALT},    Position{59, KEY_LEFTMETA},   Position{60, KEY_RIGHTSHIFT},
    Position{61, KEY_RIGHTALT},   Position{62, KEY_RIGHTMETA},  Position{64, KEY_F17},
    Position{65, KEY_KPDOT},      Position{67, KEY_KPASTERISK}, Position{69, KEY_KPPLUS},
    Position{71, KEY_NUMLOCK},    Position{72, KEY_VOLUMEUP},   Position{73, KEY_VOLUMEDOWN},
    Position{74, KEY_MUTE},       Position{75, KEY_KPSLASH},    Position{76, KEY_KPENTER},
    Position{78, KEY_KPMINUS},    Position{79, KEY_F18},        Position{80, KEY_F19},
    Position{81, KEY_KPEQUAL},    Position{82, KEY_KP0},        Position{83, KEY_KP1},
    Position{84, KEY_KP2},        Position{85, KEY_KP3},        Position{86, KEY_KP4},
    Position{87, KEY_KP5},        Position{88, KEY_KP6},        Position{89, KEY_KP7},
    Position{90, KEY_F20},        Position{91, KEY_KP8},        Position{92, KEY_KP9},
    Position{93, KEY_YEN},        Position{94, KEY_RO},         Position{95, KEY_KPJPCOMMA},
    Position{96, KEY_F5},         Position{97, KEY_F6},         Position{98, KEY_F7},
    Position{99, KEY_F3},         Position{100, KEY_F8},        Position{101, KEY_F9},
    Position{103, KEY_F11},       Position{106, KEY_F16},       Position{109, KEY_F10},
    Position{110, KEY_COMPOSE},   Position{111, KEY_F12},       Position{114, KEY_INSERT},
    Position{115, KEY_HOME},      Position{116, KEY_PAGEUP},    Position{117, KEY_DELETE},
    Position{118, KEY_F4},        Position{119, KEY_END},       Position{120, KEY_F2},
    Position{121, KEY_PAGEDOWN},  Position{122, KEY_F1},        Position{123, KEY_LEFT},
    Position{124, KEY_RIGHT},     Position{125, KEY_DOWN},      Position{126, KEY_UP},
    // The Mac keyboard's F13, F14 and F15 sit where a PC keyboard has Druck, Rollen and Pause; the PC keys
    // come first, so a stored F13 grabs the Druck key a PC keyboard has. F13 to F15 still read as such.
    Position{105, KEY_SYSRQ},     Position{107, KEY_SCROLLLOCK}, Position{113, KEY_PAUSE},
    Position{105, KEY_F13},       Position{107, KEY_F14},       Position{113, KEY_F15},
    Position{105, KEY_PRINT},
};

// One row of the Qt tables. Several Qt keys may share a macOS code, as "1" and "!" share 18, so
// these tables are read only from Qt to macOS.
struct QtPosition {
    int key;
    std::uint16_t mac;
};

// Qt keys at their US positions, for events that carry no scan code. Shifted US symbols stand on the
// key that types them.
constexpr std::array qtPositions{
    QtPosition{Qt::Key_A, 0},
    QtPosition{Qt::Key_S, 1},
    QtPosition{Qt::Key_D, 2},
    QtPosition{Qt::Key_F, 3},
    QtPosition{Qt::Key_H, 4},
    QtPosition{Qt::Key_G, 5},
    QtPosition{Qt::Key_Z, 6},
    QtPosition{Qt::Key_X, 7},
    QtPosition{Qt::Key_C, 8},
    QtPosition{Qt::Key_V, 9},
    QtPosition{Qt::Key_B, 11},
    QtPosition{Qt::Key_Q, 12},
    QtPosition{Qt::Key_W, 13},
    QtPosition{Qt::Key_E, 14},
    QtPosition{Qt::Key_R, 15},
    QtPosition{Qt::Key_Y, 16},
    QtPosition{Qt::Key_T, 17},
    QtPosition{Qt::Key_O, 31},
    QtPosition{Qt::Key_U, 32},
    QtPosition{Qt::Key_I, 34},
    QtPosition{Qt::Key_P, 35},
    QtPosition{Qt::Key_L, 37},
    QtPosition{Qt::Key_J, 38},
    QtPosition{Qt::Key_K, 40},
    QtPosition{Qt::Key_N, 45},
    QtPosition{Qt::Key_M, 46},
    QtPosition{Qt::Key_1, 18},
    QtPosition{Qt::Key_2, 19},
    QtPosition{Qt::Key_3, 20},
    QtPosition{Qt::Key_4, 21},
    QtPosition{Qt::Key_5, 23},
    QtPosition{Qt::Key_6, 22},
    QtPosition{Qt::Key_7, 26},
    QtPosition{Qt::Key_8, 28},
    QtPosition{Qt::Key_9, 25},
    QtPosition{Qt::Key_0, 29},
    QtPosition{Qt::Key_Exclam, 18},
    QtPosition{Qt::Key_At, 19},
    QtPosition{Qt::Key_NumberSign, 20},
    QtPosition{Qt::Key_Dollar, 21},
    QtPosition{Qt::Key_Percent, 23},
    QtPosition{Qt::Key_AsciiCircum, 22},
    QtPosition{Qt::Key_Ampersand, 26},
    QtPosition{Qt::Key_Asterisk, 28},
    QtPosition{Qt::Key_ParenLeft, 25},
    QtPosition{Qt::Key_ParenRight, 29},
    QtPosition{Qt::Key_Minus, 27},
    QtPosition{Qt::Key_Underscore, 27},
    QtPosition{Qt::Key_Equal, 24},
    QtPosition{Qt::Key_Plus, 24},
    QtPosition{Qt::Key_BracketLeft, 33},
    QtPosition{Qt::Key_BraceLeft, 33},
    QtPosition{Qt::Key_BracketRight, 30},
    QtPosition{Qt::Key_BraceRight, 30},
    QtPosition{Qt::Key_Backslash, 42},
    QtPosition{Qt::Key_Bar, 42},
    QtPosition{Qt::Key_Semicolon, 41},
    QtPosition{Qt::Key_Colon, 41},
    QtPosition{Qt::Key_Apostrophe, 39},
    QtPosition{Qt::Key_QuoteDbl, 39},
    QtPosition{Qt::Key_Comma, 43},
    QtPosition{Qt::Key_Less, 43},
    QtPosition{Qt::Key_Period, 47},
    QtPosition{Qt::Key_Greater, 47},
    QtPosition{Qt::Key_Slash, 44},
    QtPosition{Qt::Key_Question, 44},
    QtPosition{Qt::Key_QuoteLeft, 10},
    QtPosition{Qt::Key_AsciiTilde, 10},
    QtPosition{Qt::Key_Return, 36},
    QtPosition{Qt::Key_Enter, 76},
    QtPosition{Qt::Key_Tab, 48},
    QtPosition{Qt::Key_Backtab, 48},
    QtPosition{Qt::Key_Space, 49},
    QtPosition{Qt::Key_Backspace, 51},
    QtPosition{Qt::Key_Escape, 53},
    QtPosition{Qt::Key_Control, 55},
    QtPosition{Qt::Key_Shift, 56},
    QtPosition{Qt::Key_CapsLock, 57},
    QtPosition{Qt::Key_Alt, 58},
    QtPosition{Qt::Key_Meta, 59},
    QtPosition{Qt::Key_Super_L, 59},
    QtPosition{Qt::Key_Super_R, 62},
    QtPosition{Qt::Key_NumLock, 71},
    QtPosition{Qt::Key_VolumeUp, 72},
    QtPosition{Qt::Key_VolumeDown, 73},
    QtPosition{Qt::Key_VolumeMute, 74},
    QtPosition{Qt::Key_Menu, 110},
    QtPosition{Qt::Key_Insert, 114},
    QtPosition{Qt::Key_Help, 114},
    QtPosition{Qt::Key_Home, 115},
    QtPosition{Qt::Key_PageUp, 116},
    QtPosition{Qt::Key_Delete, 117},
    QtPosition{Qt::Key_End, 119},
    QtPosition{Qt::Key_PageDown, 121},
    QtPosition{Qt::Key_Left, 123},
    QtPosition{Qt::Key_Right, 124},
    QtPosition{Qt::Key_Down, 125},
    QtPosition{Qt::Key_Up, 126},
    QtPosition{Qt::Key_F1, 122},
    QtPosition{Qt::Key_F2, 120},
    QtPosition{Qt::Key_F3, 99},
    QtPosition{Qt::Key_F4, 118},
    QtPosition{Qt::Key_F5, 96},
    QtPosition{Qt::Key_F6, 97},
    QtPosition{Qt::Key_F7, 98},
    QtPosition{Qt::Key_F8, 100},
    QtPosition{Qt::Key_F9, 101},
    QtPosition{Qt::Key_F10, 109},
    QtPosition{Qt::Key_F11, 103},
    QtPosition{Qt::Key_F12, 111},
    QtPosition{Qt::Key_Print, 105},
    QtPosition{Qt::Key_ScrollLock, 107},
    QtPosition{Qt::Key_Pause, 113},
    QtPosition{Qt::Key_F13, 105},
    QtPosition{Qt::Key_F14, 107},
    QtPosition{Qt::Key_F15, 113},
    QtPosition{Qt::Key_F16, 106},
    QtPosition{Qt::Key_F17, 64},
    QtPosition{Qt::Key_F18, 79},
    QtPosition{Qt::Key_F19, 80},
    QtPosition{Qt::Key_F20, 90},
};

// With the keypad modifier set, these Qt keys come from the keypad.
constexpr std::array keypadPositions{
    QtPosition{Qt::Key_0, 82},        QtPosition{Qt::Key_1, 83},      QtPosition{Qt::Key_2, 84},
    QtPosition{Qt::Key_3, 85},        QtPosition{Qt::Key_4, 86},      QtPosition{Qt::Key_5, 87},
    QtPosition{Qt::Key_6, 88},        QtPosition{Qt::Key_7, 89},      QtPosition{Qt::Key_8, 91},
    QtPosition{Qt::Key_9, 92},        QtPosition{Qt::Key_Period, 65}, QtPosition{Qt::Key_Comma, 65},
    QtPosition{Qt::Key_Asterisk, 67}, QtPosition{Qt::Key_Plus, 69},   QtPosition{Qt::Key_Minus, 78},
    QtPosition{Qt::Key_Slash, 75},    QtPosition{Qt::Key_Equal, 81},  QtPosition{Qt::Key_Enter, 76},
};

// The X server adds 8 to every evdev code.
constexpr std::uint32_t x11Offset = 8;

// Keeps control characters out of a key press: Ctrl+C may arrive with the text U+0003, which is
// refused here. Empty text counts as not printable, and a single control character rules out the
// whole string.
bool printable(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

// Asks the layout for the character of each code from 0 to 127 and takes the first match, so the
// lowest code wins when two keys type the same. The comparison is exact; translate() passes the
// character already in lower case.
std::optional<std::uint16_t> keyTyping(const QString& character, KeyboardLayout& layout) {
    for (std::uint16_t code = 0; code <= 127; ++code)
        if (layout.character(code) == character) return code;
    return std::nullopt;
}

// The reverse lookup of keyCodeFor(), kept for the layout generation it was built from.
struct CharacterTable {
    QHash<QString, std::uint32_t> codes;
    // By itself 0 does not tell an unbuilt table from one built for generation 0, so keyCodeFor()
    // also checks that codes is filled.
    std::uint64_t generation = 0;
};
// Built on first use and shared without a lock, so calls of keyCodeFor() must not overlap.
CharacterTable& characterTable() {
    static CharacterTable table;
    return table;
}

} // namespace

namespace KeyCodes {

// Each evdev code stands in one row only, so the order of rows does not matter in this direction:
// KEY_SYSRQ, KEY_F13 and KEY_PRINT all give 105. A key without a row gives nothing.
std::optional<std::uint16_t> fromEvdev(std::uint32_t evdevCode) {
    for (const Position& p : positions)
        if (p.evdev == evdevCode) return p.mac;
    return std::nullopt;
}

// Here the order of rows decides: 105 stands in three of them and gives KEY_SYSRQ, the first. A
// round trip from KEY_F13 through 105 therefore ends at KEY_SYSRQ.
std::optional<std::uint32_t> evdevCode(std::uint16_t macKeyCode) {
    for (const Position& p : positions)
        if (p.mac == macKeyCode) return p.evdev;
    return std::nullopt;
}

// Example: 0 gives KEY_A, which is 30, and so X keycode 38. The largest code evdevCode() can
// return is KEY_F20, 190, so results end at 198 and fit the 8 bits of an X keycode.
std::optional<std::uint32_t> x11KeyCode(std::uint16_t macKeyCode) {
    const auto evdev = evdevCode(macKeyCode);
    if (!evdev) return std::nullopt;
    return *evdev + x11Offset;
}

std::optional<std::uint16_t> fromQtKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    // The keypad table goes first because both tables know the digits: Qt::Key_5 gives 87 with the
    // keypad modifier and 23 without. A key the keypad table lacks, such as Qt::Key_Home, falls
    // through to the main table and gives 115.
    if (modifiers.testFlag(Qt::KeypadModifier))
        for (const QtPosition& p : keypadPositions)
            if (p.key == qtKey) return p.mac;
    for (const QtPosition& p : qtPositions)
        if (p.key == qtKey) return p.mac;
    return std::nullopt;
}

// Relies on the modifiers' macOS codes lying side by side, from 54 (right Strg) to 62 (right
// Super); CapsLock, 57, counts as a modifier. 63 is within the range though no row of positions
// uses it.
bool isModifierKey(std::uint16_t macKeyCode) {
    return macKeyCode >= 54 && macKeyCode <= 63;
}

// Makes the same exchange as the key table: Qt's Control becomes command and Qt's Meta becomes
// control. Other Qt modifiers, the keypad one among them, are dropped. qtModifiers() holds the
// reverse, so the two must change together.
std::uint64_t eventFlags(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ControlModifier) flags |= EventFlag::command;
    if (modifiers & Qt::AltModifier) flags |= EventFlag::option;
    if (modifiers & Qt::ShiftModifier) flags |= EventFlag::shift;
    if (modifiers & Qt::MetaModifier) flags |= EventFlag::control;
    return flags;
}

// Names stay as they are here, since the exchange of Strg and Super is already done in the event
// flags. Flags other than these four are dropped.
std::uint32_t carbonModifiers(std::uint64_t flags) {
    std::uint32_t carbon = 0;
    if (flags & EventFlag::command) carbon |= Carbon::command;
    if (flags & EventFlag::option) carbon |= Carbon::option;
    if (flags & EventFlag::control) carbon |= Carbon::control;
    if (flags & EventFlag::shift) carbon |= Carbon::shift;
    return carbon;
}

// Goes through the event flags so that the exchange is written only once in this direction:
// Ctrl+Shift becomes command and shift.
std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers) {
    return carbonModifiers(eventFlags(modifiers));
}

// Undoes carbonModifiers(): command comes back as Qt's Control and control as Qt's Meta. Other
// bits are ignored.
Qt::KeyboardModifiers qtModifiers(std::uint32_t carbon) {
    Qt::KeyboardModifiers modifiers;
    if (carbon & Carbon::command) modifiers |= Qt::ControlModifier;
    if (carbon & Carbon::option) modifiers |= Qt::AltModifier;
    if (carbon & Carbon::shift) modifiers |= Qt::ShiftModifier;
    if (carbon & Carbon::control) modifiers |= Qt::MetaModifier;
    return modifiers;
}

// The way back from carbonModifiers() to event flags, name for name and without any exchange.
std::uint64_t eventFlagsOfCarbon(std::uint32_t carbon) {
    std::uint64_t flags = 0;
    if (carbon & Carbon::command) flags |= EventFlag::command;
    if (carbon & Carbon::option) flags |= EventFlag::option;
    if (carbon & Carbon::control) flags |= EventFlag::control;
    if (carbon & Carbon::shift) flags |= EventFlag::shift;
    return flags;
}

// Return, keypad Enter, Tab, Space, Backspace and Escape have fixed characters here, whatever the
// layout; for other codes the current layout is asked. Nothing comes back when the layout has no
// character for the key.
std::optional<QString> menuKeyEquivalent(std::uint32_t keyCode) {
    switch (keyCode) {
    case 36:
    case 76:
        return QStringLiteral("\r");
    case 48:
        return QStringLiteral("\t");
    case 49:
        return QStringLiteral(" ");
    case 51:
        return QStringLiteral("\b");
    case 53:
        return QStringLiteral("\x1b");
    default:
        break;
    }
    // Refused before the cast: 0x10000 would be cut to 0 and answer for the A key.
    if (keyCode > 0xFFFF) return std::nullopt;
    const auto character = KeyboardLayout::current().character(static_cast<std::uint16_t>(keyCode));
    if (!character || character->isEmpty()) return std::nullopt;
    // keyCodeFor() files its table under these lower-case strings, so it has to be asked for "a";
    // "A" is not found.
    const QString lower = character->toLower();
    if (lower.isEmpty()) return std::nullopt;
    return lower;
}

// Finds a key by inverting menuKeyEquivalent() over the codes 0 to 127. The result is kept, so
// that repeated lookups under the same layout take one hash access.
std::optional<std::uint32_t> keyCodeFor(const QString& character) {
    CharacterTable& table = characterTable();
    // Read before the table is built: should the layout change meanwhile, the table carries the
    // older number and the next call builds it again.
    const std::uint64_t generation = KeyboardLayout::current().generation();
    if (table.generation == generation && !table.codes.isEmpty()) {
        const auto found = table.codes.constFind(character);
        // Only a hit ends here. A character missing from a current table goes on to the rebuild
        // below, so each unsuccessful lookup costs a pass over all 128 codes.
        if (found != table.codes.constEnd()) return *found;
    }
    QHash<QString, std::uint32_t> codes;
    for (std::uint32_t code = 0; code <= 127; ++code) {
        const auto typed = menuKeyEquivalent(code);
        // The lowest code wins: "\r" comes from both 36 and 76 and is filed under 36. The fixed
        // characters also mean that a built table is never empty, which the check above depends
        // on.
        if (typed && !codes.contains(*typed)) codes.insert(*typed, code);
    }
    table.codes = std::move(codes);
    table.generation = generation;
    const auto found = table.codes.constFind(character);
    if (found == table.codes.constEnd()) return std::nullopt;
    return *found;
}

// With a scan code the physical key decides: 29 is KEY_Y, 21, and gives 16 whatever the layout
// types there. Without one, a Qt key is first looked up at its US position. An unknown key leaves
// keyCode empty, yet characters may still be filled.
KeyPress translate(const QKeyEvent& event, KeyboardLayout* layout) {
    KeyboardLayout& keys = layout ? *layout : KeyboardLayout::current();
    KeyPress press;
    press.modifierFlags = eventFlags(event.modifiers());
    const std::uint32_t scanCode = event.nativeScanCode();
    // Qt reports 0 when it has no scan code. The comparison also keeps the unsigned subtraction
    // below from wrapping; 8 itself would be evdev code 0, which is no key.
    if (scanCode > x11Offset) {
        press.keyCode = fromEvdev(scanCode - x11Offset);
        // A key without a row leaves characters empty, so that the event's own text can step in at
        // the end. The Qt key is not tried on this branch.
        if (press.keyCode) press.characters = keys.keyCharacters(*press.keyCode);
    } else {
        press.keyCode = fromQtKey(event.key(), event.modifiers());
        // Without a scan code the Qt key is all we know of the character; Qt names letters upper case.
        const int key = event.key();
        // Qt numbers printable keys by their Unicode code point and special keys from 0x01000000
        // up, so Escape and the arrows fail this test and get their characters through the key
        // code instead.
        if (key >= 0x20 && key < 0x110000 && QChar::isPrint(char32_t(key))) {
            const char32_t point = char32_t(key);
            // Built from UCS-4 because a code point above 0xFFFF takes two QChars. Qt::Key_A,
            // 0x41, becomes "a" here.
            press.characters = QString::fromUcs4(&point, 1).toLower();
            // A key a US keyboard lacks ("ß", "ä") is where the current layout has it.
            if (!press.keyCode) press.keyCode = keyTyping(press.characters, keys);
        } else if (press.keyCode) {
            press.characters = keys.keyCharacters(*press.keyCode);
        }
    }
    // The event's text comes last, so it never replaces what the layout or the Qt key gave.
    // Shortcuts often carry a control character as their text; then characters stays empty.
    if (press.characters.isEmpty() && printable(event.text())) press.characters = event.text();
    return press;
}

} // namespace KeyCodes
