#pragma once

#include "Core/Keys/KeyCombo.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

// Typed access to the program's settings in the user defaults: the four global hot keys, the key that
// opens the preview from the launcher, and three switches. Every default lives here; nothing is
// registered, so a setting never written reads as its default. Values are read at every call (the
// settings window's writes are seen at once).
//
// A hot key has three states: a combination (stored as KeyCombo JSON), switched off (stored "none"), or
// not set (reads as the default). Short names stored by older versions ("opt-space") are migrated to
// JSON the first time they are read.
//
// Main thread only (the hot keys, the launcher and the settings window read it there); the user
// defaults underneath may be used from any thread.
namespace Settings {

namespace Key {
inline const QString hotkey = QStringLiteral("hotkey");
inline const QString clipboardHotkey = QStringLiteral("clipboardHotkey");
inline const QString closeHotkey = QStringLiteral("closeHotkey");
inline const QString screenshotHotkey = QStringLiteral("screenshotHotkey");
inline const QString quickLookKey = QStringLiteral("quickLookKey");
inline const QString saveScreenshots = QStringLiteral("saveScreenshots");
inline const QString checkUpdatesAtLaunch = QStringLiteral("checkUpdatesAtLaunch");
inline const QString launchAtLogin = QStringLiteral("launchAtLogin");
} // namespace Key

// The stored text of a hot key that is switched off.
inline const QString switchedOff = QStringLiteral("none");

// The nine short names older versions stored, each with its combination, in their fixed order.
const QList<std::pair<QString, KeyCombo>>& legacyCombos();
std::optional<KeyCombo> legacyCombo(const QString& name);

// Reads a hot-key setting: absent or not text → the default; "none" → none; JSON → it; a short name →
// its combination, written back as JSON; anything else → the default, leaving the stored text alone.
std::optional<KeyCombo> combo(const QString& key, const std::optional<KeyCombo>& fallback);
// Writes a hot-key setting: the JSON text, or "none" for a key switched off.
void setCombo(const QString& key, const std::optional<KeyCombo>& combo);

std::optional<KeyCombo> hotkey();           // default Alt+Leertaste
std::optional<KeyCombo> clipboardHotkey();  // default Alt+Super+V
std::optional<KeyCombo> closeHotkey();      // default Alt+Super+Esc
std::optional<KeyCombo> screenshotHotkey(); // default Strg+Umschalt+S
KeyCombo screenshotHotkeyDefault();

// What opens the preview from the launcher: Space, the preview command's key, or both.
enum class QuickLookKey { space, cmdY, both };
const QList<QuickLookKey>& allQuickLookKeys();
QString rawValue(QuickLookKey key);
bool wantsSpace(QuickLookKey key);
// "space" and "both" are read as such; anything else, also nothing stored, is cmdY.
QuickLookKey quickLookKey();
void setQuickLookKey(QuickLookKey key);

bool saveScreenshots();
void setSaveScreenshots(bool on);
bool checkUpdatesAtLaunch();
void setCheckUpdatesAtLaunch(bool on);
bool launchAtLogin();
void setLaunchAtLogin(bool on);

} // namespace Settings
