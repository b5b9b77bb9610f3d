/*
 * Looks a key combination up in the desktop's shortcut table and turns a hit into a German name, a
 * holder and a warning sentence. The public calls without a table fetch one through table() and
 * pass it to the overload that takes one; owner and conflictNote both rest on findOwner. A
 * combination is compared in the table's own form, so the Carbon modifiers go through nsFlags
 * first. The only state kept between calls is the replaceable source behind tableSource(); the
 * name list is built once and never changes.
 */
#include "Core/Keys/SystemHotkeys.h"

#include "Platform/X11/KeyCodes.h"
#include "Platform/Desktop/SystemShortcuts.h"

#include <QVariantList>

namespace {

// The texts of the shortcut lookup, in one place.
const QString unnamedShortcut = QStringLiteral("Systemkurzbefehl „%1“");
// conflictNote joins these pieces without adding blanks, so the leading and trailing spaces belong
// to the sentence. With GNOME and Abmelden it reads: GNOME hat diese Kombination auf „Abmelden“
// gelegt. Solange das so ist, kommt der Tastendruck hier nicht an — erst in den
// Systemeinstellungen freigeben.
const QString notePrefix = QStringLiteral(" hat diese Kombination auf „");
const QString noteMiddle = QStringLiteral("“ gelegt. Solange das so ist, ");
const QString noteTail =
    QStringLiteral("kommt der Tastendruck hier nicht an — erst in den Systemeinstellungen ");
const QString noteEnd = QStringLiteral("freigeben.");
// The X server's console switch cannot be given up in any settings: only another combination helps.
const QString consoleNoteTail =
    QStringLiteral("“ gelegt. Der Tastendruck kommt hier nie an — bitte eine andere Kombination wählen.");
// Both forms are stored because the German article changes with the case: "Der X-Server" becomes
// "vom X-Server", which cannot be built by putting "von" in front.
struct Holder {
    QString system;
    QString by;
};
const Holder desktopHolder{QStringLiteral("Die Arbeitsumgebung"), QStringLiteral("von der Arbeitsumgebung")};
const Holder gnomeHolder{QStringLiteral("GNOME"), QStringLiteral("von GNOME")};
const Holder kdeHolder{QStringLiteral("KDE Plasma"), QStringLiteral("von KDE Plasma")};
const Holder xServerHolder{QStringLiteral("Der X-Server"), QStringLiteral("vom X-Server")};
// Also the mark by which conflictNote recognises the console switch, so no entry of knownNames may
// carry the same text, or its warning would get the console ending.
const QString consoleSwitch = QStringLiteral("Wechsel zur Textkonsole");

// Together 0x1E0000. Bits outside this mask in a table entry play no part in the comparison.
constexpr auto fourModifierFlags = static_cast<std::uint32_t>(EventFlag::command | EventFlag::shift |
                                                              EventFlag::option | EventFlag::control);
// Strg+Alt, the combination of ⌘ and ⌥.
constexpr std::uint32_t controlAlt = Carbon::command | Carbon::option;
// F1 to F12 by macOS key code: with Strg+Alt the X server switches to a text console. No desktop table
// lists these, and a grab of them is granted but never fires.
constexpr std::uint32_t functionKeys[] = {StoredKey::f1, StoredKey::f2,  StoredKey::f3,  StoredKey::f4,
                                          StoredKey::f5, StoredKey::f6,  StoredKey::f7,  StoredKey::f8,
                                          StoredKey::f9, StoredKey::f10, StoredKey::f11, StoredKey::f12};

// A function-local static, built at the first use. It starts empty, which makes table() ask the
// desktop.
std::function<std::optional<QVariantMap>()>& tableSource() {
    static std::function<std::optional<QVariantMap>()> source;
    return source;
}

// Cuts from the last '#', so the second combination
// "org.gnome.shell.keybindings/toggle-overview#2" finds the same name as the first. An id that
// starts with its only '#' stays whole, so the result is never empty for a non-empty id.
QString withoutSuffix(const QString& id) {
    const qsizetype hash = id.lastIndexOf(QLatin1Char('#'));
    return hash > 0 ? id.left(hash) : id;
}

// Decides by the id's prefix alone; an id with neither prefix is credited to the desktop in
// general.
Holder holderOf(const QString& id) {
    if (id.startsWith(QStringLiteral("org.gnome."))) return gnomeHolder;
    if (id.startsWith(SystemShortcuts::kdePrefix)) return kdeHolder;
    return desktopHolder;
}

// Falls back to the part after the last slash: an unlisted
// "org.gnome.shell.keybindings/some-key#2" is shown as Systemkurzbefehl „some-key“.
QString nameOf(const QString& id) {
    const QString key = withoutSuffix(id);
    if (const auto known = SystemHotkeys::knownNames().constFind(key);
        known != SystemHotkeys::knownNames().cend())
        return *known;
    return unnamedShortcut.arg(key.mid(key.lastIndexOf(QLatin1Char('/')) + 1));
}

bool isEnabled(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    bool isInteger = false;
    const qlonglong number = value.toLongLong(&isInteger);
    // The type has to be checked as well, because toLongLong also converts text and floating-point
    // values: a stored "1" or 1.0 does not count as enabled.
    const bool integral = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
                          value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong;
    return integral && isInteger && number == 1;
}

// Guards the conversions in findOwner: toLongLong gives 0 for text that is no number, which would
// then match key code 0 or an empty set of modifiers. Unlike isEnabled, this accepts
// floating-point values.
bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace SystemHotkeys {

// Brings a request into the form the table uses, for example Carbon command plus shift into
// 0x120000.
std::uint32_t nsFlags(std::uint32_t carbon) {
    return static_cast<std::uint32_t>(KeyCodes::eventFlagsOfCarbon(carbon));
}

// The lookup is exact and case-sensitive, and nameOf strips the suffix first, so a key added here
// must match the table's id to the letter and carry no "#n".
const QHash<QString, QString>& knownNames() {
    static const QHash<QString, QString> names{
        {QStringLiteral("org.gnome.desktop.wm.keybindings/activate-window-menu"),
         QStringLiteral("Fenstermenü")},
        {QStringLiteral("org.gnome.desktop.wm.keybindings/switch-applications"),
         QStringLiteral("Anwendungen wechseln")},
        {QStringLiteral("org.gnome.desktop.wm.keybindings/switch-windows"),
         QStringLiteral("Fenster wechseln")},
        {QStringLiteral("org.gnome.desktop.wm.keybindings/switch-input-source"),
         QStringLiteral("Nächste Eingabequelle")},
        {QStringLiteral("org.gnome.desktop.wm.keybindings/switch-input-source-backward"),
         QStringLiteral("Vorherige Eingabequelle")},
        {QStringLiteral("org.gnome.desktop.wm.keybindings/close"), QStringLiteral("Fenster schließen")},
        {QStringLiteral("org.gnome.desktop.wm.keybindings/panel-run-dialog"),
         QStringLiteral("Befehl ausführen")},
        {QStringLiteral("org.gnome.desktop.wm.keybindings/switch-to-workspace-1"),
         QStringLiteral("Zur Arbeitsfläche 1")},
        {QStringLiteral("org.gnome.desktop.wm.keybindings/switch-to-workspace-left"),
         QStringLiteral("Nach links zur Arbeitsfläche")},
        {QStringLiteral("org.gnome.desktop.wm.keybindings/switch-to-workspace-right"),
         QStringLiteral("Nach rechts zur Arbeitsfläche")},
        {QStringLiteral("org.gnome.shell.keybindings/toggle-overview"),
         QStringLiteral("Aktivitäten-Übersicht")},
        {QStringLiteral("org.gnome.shell.keybindings/toggle-application-view"),
         QStringLiteral("Anwendungsübersicht")},
        {QStringLiteral("org.gnome.shell.keybindings/toggle-message-tray"),
         QStringLiteral("Benachrichtigungen")},
        {QStringLiteral("org.gnome.shell.keybindings/show-screenshot-ui"),
         QStringLiteral("Bildschirmfoto-Optionen")},
        {QStringLiteral("org.gnome.settings-daemon.plugins.media-keys/screensaver"),
         QStringLiteral("Bildschirm sperren")},
        {QStringLiteral("org.gnome.settings-daemon.plugins.media-keys/logout"), QStringLiteral("Abmelden")},
        {QStringLiteral("org.gnome.settings-daemon.plugins.media-keys/terminal"),
         QStringLiteral("Terminal starten")},
        {SystemShortcuts::kdePrefix + QStringLiteral("kwin/Window Operations Menu"),
         QStringLiteral("Fenstermenü")},
        {SystemShortcuts::kdePrefix + QStringLiteral("kwin/Window Close"),
         QStringLiteral("Fenster schließen")},
        {SystemShortcuts::kdePrefix + QStringLiteral("kwin/Walk Through Windows"),
         QStringLiteral("Fenster wechseln")},
        {SystemShortcuts::kdePrefix + QStringLiteral("kwin/Overview"), QStringLiteral("Übersicht")},
        {SystemShortcuts::kdePrefix + QStringLiteral("kwin/Switch to Desktop 1"),
         QStringLiteral("Zur Arbeitsfläche 1")},
        {SystemShortcuts::kdePrefix + QStringLiteral("kwin/Kill Window"),
         QStringLiteral("Fenster abschießen")},
        {SystemShortcuts::kdePrefix + QStringLiteral("org.kde.krunner.desktop/_launch"),
         QStringLiteral("KRunner")},
        {SystemShortcuts::kdePrefix + QStringLiteral("org.kde.konsole.desktop/_launch"),
         QStringLiteral("Terminal starten")},
        {SystemShortcuts::kdePrefix + QStringLiteral("plasmashell/activate application launcher"),
         QStringLiteral("Anwendungsstarter")},
        {SystemShortcuts::kdePrefix + QStringLiteral("ksmserver/Lock Session"),
         QStringLiteral("Bildschirm sperren")},
        {SystemShortcuts::kdePrefix + QStringLiteral("ksmserver/Log Out"), QStringLiteral("Abmelden")},
        {SystemShortcuts::kdePrefix + QStringLiteral("org.kde.spectacle.desktop/RectangularRegionScreenShot"),
         QStringLiteral("Bildschirmfoto eines Bereichs")},
    };
    return names;
}

// Walks the table in ascending id order and returns the first entry that matches, so of two
// shortcuts on one combination the smaller id is named. A malformed or disabled entry is skipped
// and does not end the search. The console switch is tried last, so a desktop entry for the same
// keys wins.
std::optional<Owner> findOwner(const std::optional<QVariantMap>& table, std::uint32_t keyCode,
                               std::uint32_t carbonModifiers) {
    // Without a table the search ends here, ahead of the console check too; an empty table still
    // reaches that check.
    if (!table) return std::nullopt;
    const std::uint32_t flags = nsFlags(carbonModifiers);
    for (auto it = table->cbegin(); it != table->cend(); ++it) {
        const QString& id = it.key();
        const qsizetype slash = id.indexOf(QLatin1Char('/'));
        // Needs text on both sides of the slash: "/close" and "close/" are passed over.
        if (slash <= 0 || slash == id.size() - 1) continue;
        if (it.value().typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap entry = it.value().toMap();
        if (!entry.contains(QStringLiteral("enabled")) || !isEnabled(entry.value(QStringLiteral("enabled"))))
            continue;
        const QVariant value = entry.value(QStringLiteral("value"));
        if (value.typeId() != QMetaType::QVariantMap) continue;
        const QVariant parametersValue = value.toMap().value(QStringLiteral("parameters"));
        if (parametersValue.typeId() != QMetaType::QVariantList) continue;
        const QVariantList parameters = parametersValue.toList();
        // The character at index 0 is not looked at; key code and modifiers alone decide.
        if (parameters.size() < 3 || !isNumber(parameters.at(1)) || !isNumber(parameters.at(2))) continue;
        if (parameters.at(1).toLongLong() != static_cast<qlonglong>(keyCode)) continue;
        // The four modifiers must agree exactly: an entry with 0x120000 (command and shift) does
        // not match a request for command alone. Any further bits in the entry are masked away
        // first.
        if ((parameters.at(2).toLongLong() & fourModifierFlags) != flags) continue;
        const Holder holder = holderOf(id);
        return Owner{nameOf(id), holder.system, holder.by};
    }
    // Compares the raw Carbon bits for equality, so one more modifier, as in Strg+Alt+Umschalt+F1,
    // is not reported as a console switch.
    if (carbonModifiers == controlAlt &&
        std::find(std::begin(functionKeys), std::end(functionKeys), keyCode) != std::end(functionKeys))
        return Owner{consoleSwitch, xServerHolder.system, xServerHolder.by};
    return std::nullopt;
}

std::optional<Owner> findOwner(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    return findOwner(table(), keyCode, carbonModifiers);
}

std::optional<QString> owner(const std::optional<QVariantMap>& table, std::uint32_t keyCode,
                             std::uint32_t carbonModifiers) {
    if (const auto found = findOwner(table, keyCode, carbonModifiers)) return found->name;
    return std::nullopt;
}

std::optional<QString> owner(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    return owner(table(), keyCode, carbonModifiers);
}

std::optional<QString> conflictNote(const std::optional<QVariantMap>& table, std::uint32_t keyCode,
                                    std::uint32_t carbonModifiers) {
    // Only the warning leaves out key code 0; findOwner and owner look it up like any other.
    if (keyCode == 0) return std::nullopt;
    const auto found = findOwner(table, keyCode, carbonModifiers);
    if (!found) return std::nullopt;
    const QString tail = found->name == consoleSwitch ? consoleNoteTail : noteMiddle + noteTail + noteEnd;
    return found->system + notePrefix + found->name + tail;
}

std::optional<QString> conflictNote(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    // Repeats the check of the other overload so that the table is not read for nothing.
    if (keyCode == 0) return std::nullopt;
    return conflictNote(table(), keyCode, carbonModifiers);
}

// A source that is set has the last word: when it returns nothing, the desktop is not asked
// instead.
std::optional<QVariantMap> table() {
    if (tableSource()) return tableSource()();
    return SystemShortcuts::table();
}

// Stays in force for the whole process until the next call. A test has to pass an empty function
// when it is done, or later lookups keep reading its table.
void setTableSource(std::function<std::optional<QVariantMap>()> source) {
    tableSource() = std::move(source);
}

} // namespace SystemHotkeys
