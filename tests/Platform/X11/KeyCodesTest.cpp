/*
 * Checks the number tables between Mac key codes, Linux evdev codes and X11 keycodes, then the
 * translation of whole Qt key events into a KeyPress. An X11 keycode is the evdev code plus 8, and
 * the expected keycodes and scan codes are built on that offset. The event test needs a German
 * layout in place, because characters and some key positions are looked up in the layout.
 */
#include "Platform/X11/KeyCodes.h"
#include "support/KeyboardLayoutFixture.h"

#include <QKeyEvent>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <set>

namespace {

TEST(KeyCodes, everyPositionMapsBothWays) {
    std::set<std::uint32_t> evdevSeen;
    int mapped = 0;
    for (std::uint16_t mac = 0; mac < 128; ++mac) {
        const auto evdev = KeyCodes::evdevCode(mac);
        // A Mac code without an evdev partner is a gap in the table, not a failure.
        if (!evdev) continue;
        ++mapped;
        // Two Mac codes on one evdev code would leave the way back ambiguous; the second insert
        // reports it.
        EXPECT_TRUE(evdevSeen.insert(*evdev).second) << "evdev " << *evdev << " used twice";
        EXPECT_EQ(KeyCodes::fromEvdev(*evdev), mac);
    }
    // Every check in the loop sits behind the continue, so an empty table would pass without this
    // floor.
    EXPECT_GT(mapped, 110);
    EXPECT_EQ(KeyCodes::x11KeyCode(0), KEY_A + 8u);
    // The ISO keys by position: left of "1", and beside left Shift.
    EXPECT_EQ(KeyCodes::fromEvdev(KEY_GRAVE), 10);
    EXPECT_EQ(KeyCodes::fromEvdev(KEY_102ND), 50);
    // A key without a Mac position gives nullopt rather than 0, since 0 is itself a key: the A
    // position.
    EXPECT_EQ(KeyCodes::fromEvdev(KEY_PLAYPAUSE), std::nullopt);
    // The Mac keyboard's F13 to F15 are the PC keyboard's Druck, Rollen and Pause: those are grabbed, and
    // real F13 to F15 keys read as the same codes.
    const struct {
        std::uint16_t mac;
        std::uint32_t pcKey, functionKey;
    } pcKeys[] = {{105, KEY_SYSRQ, KEY_F13}, {107, KEY_SCROLLLOCK, KEY_F14}, {113, KEY_PAUSE, KEY_F15}};
    for (const auto& k : pcKeys) {
        EXPECT_EQ(KeyCodes::x11KeyCode(k.mac), k.pcKey + 8u) << k.mac;
        EXPECT_EQ(KeyCodes::fromEvdev(k.functionKey), k.mac) << k.mac;
    }
    // Several evdev codes may lead to one Mac code: KEY_PRINT and KEY_F13 both read as 105, while
    // the way out picks KEY_SYSRQ.
    EXPECT_EQ(KeyCodes::fromEvdev(KEY_PRINT), 105);
}

TEST(KeyCodes, translatesEventsWithAndWithoutScanCodes) {
    ScopedKeyboardLayout german(QStringLiteral("de"));
    // key to text go into the event, the last three are expected of the translation. A scanCode of
    // 0 stands for an event that carries none.
    struct Row {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::uint32_t scanCode;
        QString text;
        std::optional<std::uint16_t> keyCode;
        std::uint64_t flags;
        QString characters;
    };
    // The characters are those of the key without its modifiers: Strg+A arrives with the text
    // "\x01" and Umschalt with "A", yet both must give "a".
    const Row rows[] = {
        {"Strg is command", Qt::Key_A, Qt::ControlModifier, KEY_A + 8, "\x01", 0, EventFlag::command, "a"},
        {"Super is control", Qt::Key_A, Qt::MetaModifier, KEY_A + 8, "a", 0, EventFlag::control, "a"},
        {"Alt is option, Umschalt shift", Qt::Key_A, Qt::AltModifier | Qt::ShiftModifier, KEY_A + 8, "A", 0,
         EventFlag::option | EventFlag::shift, "a"},
        {"the scan code decides the key and the layout the character", Qt::Key_Z, Qt::NoModifier, KEY_Y + 8,
         "z", 16, 0, "z"},
        {"without a scan code the key sits at its US position", Qt::Key_Z, Qt::NoModifier, 0, "z", 6, 0, "z"},
        {"a key a US keyboard lacks is found on the layout", Qt::Key_Odiaeresis, Qt::NoModifier, 0, "ö", 41,
         0, "ö"},
        {"keypad digits without a scan code", Qt::Key_1, Qt::KeypadModifier, 0, "1", 83, 0, "1"},
        {"a key outside the vocabulary keeps its text",
         Qt::Key_MediaPlay,
         Qt::NoModifier,
         KEY_PLAYPAUSE + 8,
         {},
         std::nullopt,
         0,
         ""},
        {"Druck is the Mac keyboard's F13", Qt::Key_Print, Qt::NoModifier, KEY_SYSRQ + 8, {}, 105, 0, ""},
        {"Pause without a scan code", Qt::Key_Pause, Qt::NoModifier, 0, {}, 113, 0, ""},
    };
    for (const Row& r : rows) {
        // The two zeros are the native virtual key and native modifiers, so no row can depend on
        // them.
        const QKeyEvent event(QEvent::KeyPress, r.key, r.modifiers, r.scanCode, 0, 0, r.text);
        const KeyPress press = KeyCodes::translate(event);
        EXPECT_EQ(press.keyCode, r.keyCode) << r.name;
        EXPECT_EQ(press.modifierFlags, r.flags) << r.name;
        EXPECT_EQ(press.characters, r.characters) << r.name;
    }
    // 0x1B00 is 0x1000 + 0x800 + 0x200 + 0x100: control (Meta), option (Alt), shift and command
    // (Ctrl).
    EXPECT_EQ(KeyCodes::qtModifiers(0x1B00),
              Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    EXPECT_EQ(KeyCodes::carbonModifiers(Qt::ControlModifier | Qt::ShiftModifier), 0x300u);
}

} // namespace
