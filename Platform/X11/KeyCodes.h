#pragma once

#include "Platform/X11/StoredKeys.h"

#include <QString>
#include <Qt>
#include <cstdint>
#include <optional>

class QKeyEvent;
class KeyboardLayout;

// The stored vocabulary of keys is the macOS one: virtual key codes (the position of a key) and Carbon
// modifier bits, named in StoredKeys.h. This module maps it to what Linux delivers: evdev codes
// (an X key event's native scan code is evdev + 8) and, for events without a scan code (synthetic and
// offscreen events carry 0), Qt::Key read at US positions.
//
// Modifiers follow Qt's own macOS convention: ⌘ is Strg (Ctrl), ⌥ is Alt, ⇧ is Umschalt (Shift), ⌃ is
// Super (Meta). One exception lives with the callers: where a window switches pages with ⌃⇥ / ⌃⇧⇥, Linux
// uses Strg+Tab / Strg+Umschalt+Tab, which QTabWidget already handles.
//
// Main thread only (the translator reads the keyboard layout, which is confined to the main thread).

// The same four modifiers as event flags (what a key event and a menu item carry).
namespace EventFlag {
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t control = 0x40000;
} // namespace EventFlag

// A key press in the stored vocabulary.
struct KeyPress {
    // The macOS key code; none for a key that has no place in the vocabulary (most media keys).
    std::optional<std::uint16_t> keyCode;
    // Event flags (EventFlag bits) of the modifiers held.
    std::uint64_t modifierFlags = 0;
    // What the key types without modifiers on the current layout (a dead key gives its accent); letters
    // and digits come from the key and the layout, never from the event text, which carries control
    // characters for Strg+letter on X11. Empty when the key types nothing.
    QString characters;
};

namespace KeyCodes {

std::optional<std::uint16_t> fromEvdev(std::uint32_t evdevCode);
std::optional<std::uint32_t> evdevCode(std::uint16_t macKeyCode);
// X keycode of a key (evdev + 8), as passive grabs need it.
std::optional<std::uint32_t> x11KeyCode(std::uint16_t macKeyCode);
// The key at the position the Qt key has on a US keyboard; keypad keys when the keypad modifier is set.
std::optional<std::uint16_t> fromQtKey(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Shift, Strg, Alt, Super and Caps Lock.
bool isModifierKey(std::uint16_t macKeyCode);

std::uint64_t eventFlags(Qt::KeyboardModifiers modifiers);
std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers);
std::uint32_t carbonModifiers(std::uint64_t eventFlags);
Qt::KeyboardModifiers qtModifiers(std::uint32_t carbonModifiers);
// Carbon modifier bits as event flags (EventFlag bits); other bits are dropped.
std::uint64_t eventFlagsOfCarbon(std::uint32_t carbonModifiers);

// What the key types on the current layout without modifiers, lower case; Return, keypad Enter, Tab,
// Space, Backspace and Escape have fixed control characters. None for dead keys and keys that type
// nothing.
std::optional<QString> menuKeyEquivalent(std::uint32_t macKeyCode);
// The lowest key code 0…127 whose menuKeyEquivalent is the text, from a table rebuilt on a miss and
// whenever the keyboard layout changed since it was built. The table is an unguarded process-wide cache.
std::optional<std::uint32_t> keyCodeFor(const QString& character);

// The one translator every key consumer uses. Without a layout the process-wide current one is read.
KeyPress translate(const QKeyEvent& event, KeyboardLayout* layout = nullptr);

} // namespace KeyCodes
