#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <optional>

// The desktop's own keyboard shortcuts in the table form SystemHotkeys reads: GNOME's keybinding schemas
// through GSettings and KDE's kglobalshortcutsrc, each combination turned into the stored vocabulary
// (macOS key code, Carbon bits) on the current keyboard layout. Read only, anew at every call.
// Main thread (the keyboard layout lives there).
namespace SystemShortcuts {

// Ids of KDE's shortcuts begin with this, followed by "<component>/<action>".
inline const QString kdePrefix = QStringLiteral("kglobalshortcutsrc/");

// The schemas whose keys are GNOME's global shortcuts: window manager, shell, mutter, media keys.
const QStringList& gnomeSchemas();

// The running desktop's table (GNOME's or KDE's, see runningDesktop()); nothing for another desktop, for
// none, or when no table can be read.
std::optional<QVariantMap> table();

enum class Desktop { gnome, kde };
// The desktop whose shortcuts count: the one XDG_CURRENT_DESKTOP names; when it names none, the one whose
// session service owns its bus name (org.gnome.Shell, org.kde.kglobalaccel); else nothing.
std::optional<Desktop> runningDesktop();
// Test seam: whether a name is owned on the session bus (the bus daemon is asked when empty).
using BusNameOwned = std::function<bool(const QString& name)>;
void setBusNameProbe(BusNameOwned probe);
// GNOME's shortcuts; a schema that is not installed is skipped. Nothing when none is installed.
std::optional<QVariantMap> gnomeTable();
// KDE's shortcuts from the key file (by default $XDG_CONFIG_HOME/kglobalshortcutsrc); nothing when it
// cannot be read.
std::optional<QVariantMap> kdeTable(const QString& path = QString());

struct Combination {
    std::uint32_t keyCode;
    std::uint32_t carbonModifiers;
};
// "<Primary><Alt>t", "<Super>space", "<Shift>Print": nothing for a disabled or unknown combination and a
// key this keyboard lacks.
std::optional<Combination> fromGnomeAccelerator(const QString& accelerator);
// "Meta+Shift+S", "Alt+F2", "Ctrl+Alt+T" (one key sequence of KDE's portable form).
std::optional<Combination> fromKdeShortcut(const QString& shortcut);

} // namespace SystemShortcuts
