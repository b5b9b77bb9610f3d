/*
 * Guards the values that stored shortcuts are made of, key codes and modifier bits, against the
 * codec that translates them. The first test walks a table of stored names, asks
 * KeyCodes::evdevCode for each and compares the answer with the Linux constant written beside it.
 * The second feeds Qt modifiers to KeyCodes::carbonModifiers and compares the bits. Nothing lists
 * the names automatically, so a name without a row in the table is not checked here.
 */
#include "Platform/X11/StoredKeys.h"
#include "Platform/X11/KeyCodes.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <set>

namespace {

// The names and the codec's position table are kept apart; a name on the wrong number would store a
// different key than the one the code means, so every name is read back through the codec.
TEST(StoredKeys, everyNameStandsOnTheKeyTheCodecPutsThere) {
    // One expected pair: the number kept in a stored shortcut and the Linux input code that the
    // codec has to return for it.
    struct Row {
        std::uint16_t stored;
        std::uint32_t evdev;
    };
    // Most rows pair keys of the same name, but some cross over on purpose and must not be tidied
    // up. The stored command keys are the Ctrl keys and the stored control keys are the Meta keys.
    // Stored f13, f14 and f15 sit on Print Screen, Scroll Lock and Pause, help sits on Insert, and
    // keypadClear sits on Num Lock.
    const Row rows[] = {
        {StoredKey::a, KEY_A},
        {StoredKey::s, KEY_S},
        {StoredKey::d, KEY_D},
        {StoredKey::f, KEY_F},
        {StoredKey::h, KEY_H},
        {StoredKey::g, KEY_G},
        {StoredKey::z, KEY_Z},
        {StoredKey::x, KEY_X},
        {StoredKey::c, KEY_C},
        {StoredKey::v, KEY_V},
        {StoredKey::isoSection, KEY_GRAVE},
        {StoredKey::b, KEY_B},
        {StoredKey::q, KEY_Q},
        {StoredKey::w, KEY_W},
        {StoredKey::e, KEY_E},
        {StoredKey::r, KEY_R},
        {StoredKey::y, KEY_Y},
        {StoredKey::t, KEY_T},
        {StoredKey::digit1, KEY_1},
        {StoredKey::digit2, KEY_2},
        {StoredKey::digit3, KEY_3},
        {StoredKey::digit4, KEY_4},
        {StoredKey::digit6, KEY_6},
        {StoredKey::digit5, KEY_5},
        {StoredKey::equal, KEY_EQUAL},
        {StoredKey::digit9, KEY_9},
        {StoredKey::digit7, KEY_7},
        {StoredKey::minus, KEY_MINUS},
        {StoredKey::digit8, KEY_8},
        {StoredKey::digit0, KEY_0},
        {StoredKey::rightBracket, KEY_RIGHTBRACE},
        {StoredKey::o, KEY_O},
        {StoredKey::u, KEY_U},
        {StoredKey::leftBracket, KEY_LEFTBRACE},
        {StoredKey::i, KEY_I},
        {StoredKey::p, KEY_P},
        {StoredKey::returnKey, KEY_ENTER},
        {StoredKey::l, KEY_L},
        {StoredKey::j, KEY_J},
        {StoredKey::quote, KEY_APOSTROPHE},
        {StoredKey::k, KEY_K},
        {StoredKey::semicolon, KEY_SEMICOLON},
        {StoredKey::backslash, KEY_BACKSLASH},
        {StoredKey::comma, KEY_COMMA},
        {StoredKey::slash, KEY_SLASH},
        {StoredKey::n, KEY_N},
        {StoredKey::m, KEY_M},
        {StoredKey::period, KEY_DOT},
        {StoredKey::tab, KEY_TAB},
        {StoredKey::space, KEY_SPACE},
        {StoredKey::isoExtra, KEY_102ND},
        {StoredKey::backspace, KEY_BACKSPACE},
        {StoredKey::escape, KEY_ESC},
        {StoredKey::rightCommand, KEY_RIGHTCTRL},
        {StoredKey::command, KEY_LEFTCTRL},
        {StoredKey::shift, KEY_LEFTSHIFT},
        {StoredKey::capsLock, KEY_CAPSLOCK},
        {StoredKey::option, KEY_LEFTALT},
        {StoredKey::control, KEY_LEFTMETA},
        {StoredKey::rightShift, KEY_RIGHTSHIFT},
        {StoredKey::rightOption, KEY_RIGHTALT},
        {StoredKey::rightControl, KEY_RIGHTMETA},
        {StoredKey::f17, KEY_F17},
        {StoredKey::keypadDecimal, KEY_KPDOT},
        {StoredKey::keypadMultiply, KEY_KPASTERISK},
        {StoredKey::keypadPlus, KEY_KPPLUS},
        {StoredKey::keypadClear, KEY_NUMLOCK},
        {StoredKey::volumeUp, KEY_VOLUMEUP},
        {StoredKey::volumeDown, KEY_VOLUMEDOWN},
        {StoredKey::mute, KEY_MUTE},
        {StoredKey::keypadDivide, KEY_KPSLASH},
        {StoredKey::keypadEnter, KEY_KPENTER},
        {StoredKey::keypadMinus, KEY_KPMINUS},
        {StoredKey::f18, KEY_F18},
        {StoredKey::f19, KEY_F19},
        {StoredKey::keypadEquals, KEY_KPEQUAL},
        {StoredKey::keypad0, KEY_KP0},
        {StoredKey::keypad1, KEY_KP1},
        {StoredKey::keypad2, KEY_KP2},
        {StoredKey::keypad3, KEY_KP3},
        {StoredKey::keypad4, KEY_KP4},
        {StoredKey::keypad5, KEY_KP5},
        {StoredKey::keypad6, KEY_KP6},
        {StoredKey::keypad7, KEY_KP7},
        {StoredKey::f20, KEY_F20},
        {StoredKey::keypad8, KEY_KP8},
        {StoredKey::keypad9, KEY_KP9},
        {StoredKey::yen, KEY_YEN},
        {StoredKey::underscore, KEY_RO},
        {StoredKey::keypadComma, KEY_KPJPCOMMA},
        {StoredKey::f5, KEY_F5},
        {StoredKey::f6, KEY_F6},
        {StoredKey::f7, KEY_F7},
        {StoredKey::f3, KEY_F3},
        {StoredKey::f8, KEY_F8},
        {StoredKey::f9, KEY_F9},
        {StoredKey::f11, KEY_F11},
        {StoredKey::f13, KEY_SYSRQ},
        {StoredKey::f16, KEY_F16},
        {StoredKey::f14, KEY_SCROLLLOCK},
        {StoredKey::f10, KEY_F10},
        {StoredKey::contextMenu, KEY_COMPOSE},
        {StoredKey::f12, KEY_F12},
        {StoredKey::f15, KEY_PAUSE},
        {StoredKey::help, KEY_INSERT},
        {StoredKey::home, KEY_HOME},
        {StoredKey::pageUp, KEY_PAGEUP},
        {StoredKey::forwardDelete, KEY_DELETE},
        {StoredKey::f4, KEY_F4},
        {StoredKey::end, KEY_END},
        {StoredKey::f2, KEY_F2},
        {StoredKey::pageDown, KEY_PAGEDOWN},
        {StoredKey::f1, KEY_F1},
        {StoredKey::left, KEY_LEFT},
        {StoredKey::right, KEY_RIGHT},
        {StoredKey::down, KEY_DOWN},
        {StoredKey::up, KEY_UP},
    };
    // Collects the stored codes met so far. It lives outside the loop because a clash can only be
    // seen across rows.
    std::set<std::uint16_t> seen;
    for (const Row& row : rows) {
        // insert reports false in second when the code is already in the set. Two names with one
        // number would otherwise surface only as a puzzling mismatch in the comparison below, or
        // not at all if both rows named the same Linux key.
        EXPECT_TRUE(seen.insert(row.stored).second) << "two names on key code " << row.stored;
        // Both checks are EXPECT and not ASSERT, so one run reports all the wrong rows. The
        // message carries the stored code, since the bare comparison would show only the two Linux
        // codes.
        EXPECT_EQ(KeyCodes::evdevCode(row.stored), row.evdev) << "key code " << row.stored;
    }
}

TEST(StoredKeys, modifierBitsAreTheStoredOnes) {
    // Ctrl gives command and Meta gives control, the same crossing as in the key table above,
    // while Shift and Alt give shift and option. Each modifier goes in alone: with all of them
    // pressed together, two exchanged bits would still add up to the same value and the mistake
    // would pass.
    EXPECT_EQ(KeyCodes::carbonModifiers(Qt::KeyboardModifiers(Qt::ControlModifier)), Carbon::command);
    EXPECT_EQ(KeyCodes::carbonModifiers(Qt::KeyboardModifiers(Qt::ShiftModifier)), Carbon::shift);
    EXPECT_EQ(KeyCodes::carbonModifiers(Qt::KeyboardModifiers(Qt::AltModifier)), Carbon::option);
    EXPECT_EQ(KeyCodes::carbonModifiers(Qt::KeyboardModifiers(Qt::MetaModifier)), Carbon::control);
    // 0x1B00 has exactly four bits set: 0x1000 + 0x0800 + 0x0200 + 0x0100. The literal is written
    // out so that a changed constant cannot shift the expectation along with it.
    EXPECT_EQ(Carbon::allFour, 0x1B00u);
}

} // namespace
