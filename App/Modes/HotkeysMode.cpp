#include "App/Modes/HotkeysMode.h"

#include "Core/Keys/HotKey.h"
#include "Core/Keys/Settings.h"
#include "Core/Keys/SystemHotkeys.h"
#include "Core/Text.h"
#include "Platform/Session/Bus.h"
#include "Platform/Console.h"
#include "Platform/X11/GlobalHotKeys.h"

namespace {

// The texts of the report, in one place.
const QString heading = QStringLiteral("Deine eingestellten Kuerzel:");
const QString switchedOff = QStringLiteral(": kein Kuerzel");
const QString taken = QStringLiteral(" BELEGT: ");
const QString freeText = QStringLiteral("systemseitig frei");
const QString registered = QStringLiteral(", Registrierung OK");
const QString failed = QStringLiteral(", REGISTRIERUNG FEHLGESCHLAGEN");
// On X11 a running Tastlin holds its own grabs, so this process cannot take them as well; the X server
// does not say who holds a key, so the rows stay as they are and this line says what a failure may mean.
const QString besideRunningTastlin = QStringLiteral(
    "  (Ein Tastlin laeuft bereits und haelt die Kuerzel, die es registrieren konnte; die kann diese "
    "Pruefung nicht ein zweites Mal registrieren. Beende es fuer ein eindeutiges Ergebnis.)");
const QString noX11 = QStringLiteral("  (Ohne X11-Anzeige lassen sich keine globalen Kuerzel registrieren.)");
const QString underWayland = QStringLiteral(
    "  (Unter Wayland gibt es keine globalen Kuerzel: in den Tastatureinstellungen der Arbeitsumgebung "
    "ein Kuerzel auf \"tastlin --show\" legen.)");

constexpr int column = 30;

} // namespace

namespace HotkeysMode {

int run() {
    return run([] { return Bus::instanceRunning(); });
}

int run(std::function<bool()> tastlinRunning) {
    bool anyFailed = false;
    Console::print(heading);
    const struct {
        QString label;
        std::optional<KeyCombo> combo;
    } rows[] = {
        {QStringLiteral("Suche"), Settings::hotkey()},
        {QStringLiteral("Zwischenablage"), Settings::clipboardHotkey()},
        {QStringLiteral("Schliessen"), Settings::closeHotkey()},
        {QStringLiteral("Bildschirmfoto"), Settings::screenshotHotkey()},
    };
    for (const auto& row : rows) {
        if (!row.combo) {
            Console::print(QStringLiteral("  ") + row.label + switchedOff);
            continue;
        }
        const std::optional<SystemHotkeys::Owner> owner =
            SystemHotkeys::findOwner(row.combo->keyCode, row.combo->carbonModifiers);
        // Registered and released at once: the check holds the combination only for this moment.
        const bool created = HotKey::create(row.combo->keyCode, row.combo->carbonModifiers, [] {}) != nullptr;
        // The display text comes from the settings file and the owner from the desktop's table: both may
        // have been edited by hand, so both are printed escaped.
        const QString s = row.label + QStringLiteral(": ") + Console::escaped(row.combo->display);
        anyFailed = anyFailed || !created;
        Console::print(QStringLiteral("  ") + s +
                       QString(std::max<qsizetype>(0, column - Text::characterCount(s)), QLatin1Char(' ')) +
                       QLatin1Char(' ') +
                       (owner ? Console::escaped(owner->by) + taken + Console::escaped(owner->name) : freeText) +
                       (created ? registered : failed));
    }
    if (HotKey::unavailableReason())
        Console::print(GlobalHotKeys::waylandSession() ? underWayland : noX11);
    else if (anyFailed && tastlinRunning())
        Console::print(besideRunningTastlin);
    return 0;
}

} // namespace HotkeysMode
