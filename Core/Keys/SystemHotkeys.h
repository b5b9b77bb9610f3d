#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <optional>

// Which of the desktop's own shortcuts already uses a combination, and the warning the settings window
// shows for it. A combination the desktop holds can often be grabbed, but its presses never arrive.
//
// The desktop's table (made by Platform/Desktop/SystemShortcuts) maps an id, "<schema or component>/<key>" with
// "#2", "#3" … for a key's further combinations, to an entry {"enabled": true or 1, "value":
// {"parameters": [character, key code, modifier flags]}} with the macOS key code and the NSEvent form of
// the modifiers (shift 0x20000, control 0x40000, option 0x80000, command 0x100000).
// Main thread; the table is read anew at every call, so a change in the desktop's settings counts at once.
namespace SystemHotkeys {

// Carbon modifier bits to NSEvent flags; other bits are dropped.
std::uint32_t nsFlags(std::uint32_t carbon);

// German names of the well-known shortcuts of GNOME and KDE, by id without the "#n" suffix.
const QHash<QString, QString>& knownNames();

// A shortcut that uses a combination: its German name and who holds it, as the subject of a sentence
// ("GNOME", "Der X-Server") and after "von" ("von GNOME", "vom X-Server").
struct Owner {
    QString name;
    QString system;
    QString by;
};
std::optional<Owner> findOwner(std::uint32_t keyCode, std::uint32_t carbonModifiers);
std::optional<Owner> findOwner(const std::optional<QVariantMap>& table, std::uint32_t keyCode,
                               std::uint32_t carbonModifiers);

// The name of the desktop shortcut that uses the combination, or nothing.
std::optional<QString> owner(std::uint32_t keyCode, std::uint32_t carbonModifiers);
// The same over a given table (nothing: the desktop's table could not be read).
std::optional<QString> owner(const std::optional<QVariantMap>& table, std::uint32_t keyCode,
                             std::uint32_t carbonModifiers);

// The warning for the settings window, or nothing (always nothing for key code 0).
std::optional<QString> conflictNote(std::uint32_t keyCode, std::uint32_t carbonModifiers);
std::optional<QString> conflictNote(const std::optional<QVariantMap>& table, std::uint32_t keyCode,
                                    std::uint32_t carbonModifiers);

// The running desktop's shortcut table, read afresh on every call (nothing for a window manager alone,
// or when it could not be read). Callers that look up several combinations read it once.
std::optional<QVariantMap> table();

// Test seam: where the desktop's table comes from (Platform/Desktop/SystemShortcuts when empty).
void setTableSource(std::function<std::optional<QVariantMap>()> source);

} // namespace SystemHotkeys
