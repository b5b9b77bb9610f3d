#pragma once

#include "Core/Keys/Command.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// The commands (one per CommandId, in its order) with their default shortcuts, and the user's shortcut overrides in the user defaults
// (key "cmdShortcut." + id: "none" removes the shortcut, KeyCombo JSON replaces it; anything else means
// the default).
//
// Defaults that follow a character (Strg+Z types "z") take the key code that types it on the current
// keyboard layout, or the US key when the layout has no such character; their display text stays. They
// are resolved again whenever the layout changes, so after a switch from a German to a US layout undo is
// still the key that types "z". Defaults on fixed keys (Return) never move.
//
// Main thread only: the table and the layout lookups behind it live there. Overrides are read at every
// call, so a change in the settings window counts at the next key press.
namespace Commands {

// The table in its fixed order (the order of the action menu and of each settings section).
const QList<Command>& all();
std::optional<Command> command(const QString& id);

QString overrideKey(const QString& commandId);
// The effective shortcut: the override, else the default.
std::optional<KeyCombo> shortcut(const Command& command);
// Stores an override: the JSON text, or "none" for no shortcut. Nothing removes an override.
void setShortcut(const std::optional<KeyCombo>& combo, const Command& command);

// Every command whose effective shortcut has exactly this key code and Carbon mask, in table order.
QList<Command> commands(std::uint32_t keyCode, std::uint32_t modifiers);

// Commands sharing one effective shortcut that can meet on one hit (an empty appliesTo meets every
// other set), each group whole with its combination.
struct Conflict {
    KeyCombo combo;
    QList<Command> commands;
};
QList<Conflict> duplicateShortcuts();

} // namespace Commands
