/*
 * Reads and writes the hot-key combinations, the preview key choice and three on/off switches in
 * the user defaults. The four hot-key getters all go through combo(), each with its own key and
 * default, and setCombo() writes the forms that combo() understands. Values are not cached here,
 * so each getter call asks the store again. A getter can also write: combo() replaces a stored
 * short name by the JSON of its combination.
 */
#include "Core/Keys/Settings.h"

#include "Platform/Storage/UserDefaults.h"
#include "Platform/X11/StoredKeys.h"

namespace Settings {

namespace {

// The short names whose combinations are the defaults of the first three hot keys.
constexpr QLatin1String defaultHotkeyName("opt-space");
// Must match a name in legacyCombos(); otherwise the lookup finds nothing and the hot key is left
// without a default.
constexpr QLatin1String defaultClipboardHotkeyName("ctrl-opt-v");
constexpr QLatin1String defaultCloseHotkeyName("ctrl-opt-esc");

} // namespace

// The names are matched against stored values, so renaming one turns a setting that still holds it
// into the default. Built at the first call, then shared.
const QList<std::pair<QString, KeyCombo>>& legacyCombos() {
    static const QList<std::pair<QString, KeyCombo>> table{
        {QStringLiteral("opt-space"),
         KeyCombo{StoredKey::space, Carbon::option, QStringLiteral("Alt+Leertaste")}},
        {QStringLiteral("cmd-space"),
         KeyCombo{StoredKey::space, Carbon::command, QStringLiteral("Strg+Leertaste")}},
        {QStringLiteral("ctrl-space"),
         KeyCombo{StoredKey::space, Carbon::control, QStringLiteral("Super+Leertaste")}},
        {QStringLiteral("opt-a"), KeyCombo{StoredKey::a, Carbon::option, QStringLiteral("Alt+A")}},
        {QStringLiteral("opt-cmd-v"),
         KeyCombo{StoredKey::v, Carbon::command | Carbon::option, QStringLiteral("Strg+Alt+V")}},
        {QStringLiteral("ctrl-opt-v"),
         KeyCombo{StoredKey::v, Carbon::option | Carbon::control, QStringLiteral("Alt+Super+V")}},
        {QStringLiteral("opt-cmd-w"),
         KeyCombo{StoredKey::w, Carbon::command | Carbon::option, QStringLiteral("Strg+Alt+W")}},
        {QStringLiteral("ctrl-opt-esc"),
         KeyCombo{StoredKey::escape, Carbon::option | Carbon::control, QStringLiteral("Alt+Super+Esc")}},
        {QStringLiteral("opt-cmd-y"),
         KeyCombo{StoredKey::y, Carbon::command | Carbon::option, QStringLiteral("Strg+Alt+Y")}},
    };
    return table;
}

std::optional<KeyCombo> legacyCombo(const QString& name) {
    for (const auto& [legacyName, legacy] : legacyCombos())
        if (legacyName == name) return legacy;
    return std::nullopt;
}

// Tries the possible meanings of the stored text in turn: nothing stored, switched off, JSON,
// short name. Text that fits none of them yields the fallback and stays in the store as it is.
std::optional<KeyCombo> combo(const QString& key, const std::optional<KeyCombo>& fallback) {
    const std::optional<QString> stored = UserDefaults::stringForKey(key);
    if (!stored) return fallback;
    // Answers with no combination even when there is a fallback, which keeps a hot key that was
    // switched off from returning with its default.
    if (*stored == switchedOff) return std::nullopt;
    if (auto decoded = KeyCombo::decoded(*stored)) return decoded;
    if (auto legacy = legacyCombo(*stored)) {
        // With "opt-space" stored, the first read writes the JSON for Alt+Leertaste, and the next
        // one already succeeds at the decoding above.
        UserDefaults::setValue(key, legacy->encoded());
        return legacy;
    }
    return fallback;
}

void setCombo(const QString& key, const std::optional<KeyCombo>& value) {
    // No combination is written as a value of its own and not by removing the key, because a
    // missing key means the default.
    UserDefaults::setValue(key, value ? value->encoded() : switchedOff);
}

std::optional<KeyCombo> hotkey() {
    return combo(Key::hotkey, legacyCombo(defaultHotkeyName));
}

std::optional<KeyCombo> clipboardHotkey() {
    return combo(Key::clipboardHotkey, legacyCombo(defaultClipboardHotkeyName));
}

std::optional<KeyCombo> closeHotkey() {
    return combo(Key::closeHotkey, legacyCombo(defaultCloseHotkeyName));
}

// This default is not in the short-name table, so it has no short name that a stored value could
// use.
KeyCombo screenshotHotkeyDefault() {
    return KeyCombo{StoredKey::s, Carbon::command | Carbon::shift, QStringLiteral("Strg+Umschalt+S")};
}

std::optional<KeyCombo> screenshotHotkey() {
    return combo(Key::screenshotHotkey, screenshotHotkeyDefault());
}

const QList<QuickLookKey>& allQuickLookKeys() {
    static const QList<QuickLookKey> all{QuickLookKey::space, QuickLookKey::cmdY, QuickLookKey::both};
    return all;
}

// These texts are what is stored, and quickLookKey() compares with them, so reading and writing
// cannot drift apart. A value outside the enum ends as "cmd-y" too.
QString rawValue(QuickLookKey key) {
    switch (key) {
    case QuickLookKey::space:
        return QStringLiteral("space");
    case QuickLookKey::both:
        return QStringLiteral("both");
    case QuickLookKey::cmdY:
        break;
    }
    return QStringLiteral("cmd-y");
}

bool wantsSpace(QuickLookKey key) {
    return key == QuickLookKey::space || key == QuickLookKey::both;
}

// A missing or unknown value counts as cmdY, so callers always get a usable choice.
QuickLookKey quickLookKey() {
    const QString stored = UserDefaults::stringForKey(Key::quickLookKey).value_or(QString());
    if (stored == rawValue(QuickLookKey::space)) return QuickLookKey::space;
    if (stored == rawValue(QuickLookKey::both)) return QuickLookKey::both;
    return QuickLookKey::cmdY;
}

void setQuickLookKey(QuickLookKey key) {
    UserDefaults::setValue(Key::quickLookKey, rawValue(key));
}

bool saveScreenshots() {
    return UserDefaults::boolForKey(Key::saveScreenshots);
}
void setSaveScreenshots(bool on) {
    UserDefaults::setBool(Key::saveScreenshots, on);
}
bool checkUpdatesAtLaunch() {
    return UserDefaults::boolForKey(Key::checkUpdatesAtLaunch);
}
void setCheckUpdatesAtLaunch(bool on) {
    UserDefaults::setBool(Key::checkUpdatesAtLaunch, on);
}
bool launchAtLogin() {
    return UserDefaults::boolForKey(Key::launchAtLogin);
}
// Stores the choice and does nothing else; calling it does not by itself set up a start at login.
void setLaunchAtLogin(bool on) {
    UserDefaults::setBool(Key::launchAtLogin, on);
}

} // namespace Settings
