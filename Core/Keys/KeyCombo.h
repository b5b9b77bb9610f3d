#pragma once

#include "Platform/X11/KeyCodes.h"

#include <QByteArray>
#include <QKeySequence>
#include <QString>
#include <cstdint>
#include <optional>

class QAction;
class QKeyEvent;

// A key combination: the macOS key code (the key's position, StoredKey), Carbon modifier bits (Carbon) and
// the text shown to the user; both vocabularies are named in Platform/X11/StoredKeys.h. Stored as compact
// JSON {"keyCode":…,"carbonModifiers":…,"display":"…"}.
//
// Display texts use the German PC key names joined by "+" in the order Strg, Alt, Umschalt, Super, then
// the key's own name ("Strg+Umschalt+S", "Alt+Leertaste"): ⌘ is Strg, ⌥ Alt, ⇧ Umschalt, ⌃ Super.
//
// Main thread only: the reverse character table behind keyCodeFor() is an unguarded process-wide cache
// and the keyboard layout lives on the main thread.
struct KeyCombo {
    std::uint32_t keyCode = 0;
    std::uint32_t carbonModifiers = 0;
    QString display;

    bool operator==(const KeyCombo&) const = default;

    // The JSON text; empty when the display text cannot be written as UTF-8.
    QString encoded() const;
    // None unless the text is one JSON object with a string "display" and "keyCode" and
    // "carbonModifiers" that are integral, non-negative and fit 32 bits.
    static std::optional<KeyCombo> decoded(const QString& text);
    static std::optional<KeyCombo> decoded(const QByteArray& utf8);

    // The combination of a key press, with modifiers (EventFlag bits) held in addition. None unless Strg,
    // Alt or Super is held or the key is one of F1 to F20 (Umschalt alone never suffices).
    static std::optional<KeyCombo> from(const KeyPress& event, std::uint64_t extraFlags = 0);
    // The same for a Qt key event; a press of a modifier key by itself is no combination.
    static std::optional<KeyCombo> from(const QKeyEvent& event, std::uint64_t extraFlags = 0);
    // The key code a bound combination is looked up by: the key's position, except that an event without
    // a scan code (synthetic, offscreen) names a character, so the key that types it here counts.
    static std::optional<std::uint32_t> commandKeyCode(const QKeyEvent& event, KeyboardLayout* layout = nullptr);

    static QString describe(const KeyPress& event, std::uint32_t carbon);
    static QString keyName(const KeyPress& event);
    static bool isFunctionKey(std::uint32_t keyCode);
    // The display rule: modifier names of the Carbon bits, then the key's name.
    static QString displayText(std::uint32_t carbon, const QString& keyName);

    // What the key types on the current layout without modifiers, lower case; Return, keypad Enter,
    // Tab, Space, Backspace and Escape have fixed control characters. None for dead keys and keys
    // that type nothing.
    std::optional<QString> menuKeyEquivalent() const;
    // The lowest key code 0…127 whose menuKeyEquivalent is the text, from a table rebuilt on a miss and
    // whenever the keyboard layout changed since it was built.
    static std::optional<std::uint32_t> keyCodeFor(const QString& character);
    // The Carbon bits as event flags (EventFlag bits).
    std::uint64_t menuModifiers() const;
    // The menu shortcut: the key equivalent's Qt key with the modifiers; none without a key equivalent.
    std::optional<QKeySequence> keySequence() const;
};

// Gives the menu item the combination as its shortcut. False, leaving the item as it was, without a
// combination, without any of the four modifiers (Umschalt alone suffices) or without a key equivalent.
bool bindShortcut(QAction& item, const std::optional<KeyCombo>& combo);
