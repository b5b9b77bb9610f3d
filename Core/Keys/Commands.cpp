/*
 * Holds the command table and answers which shortcut a command has, which commands a key press
 * means and which shortcuts collide. The fixed rows are turned once into a shared list of commands
 * whose default keys are resolved for the current keyboard layout; all() refreshes those defaults
 * when the layout's generation changes. The user's own shortcuts are not kept in that list: they
 * are read from the settings at each query and laid over the defaults. Lookups go through all()
 * first, so they work with defaults for the present layout.
 */
#include "Core/Keys/Commands.h"

#include "Platform/Storage/UserDefaults.h"
#include "Platform/X11/KeyboardLayout.h"
#include "Platform/X11/StoredKeys.h"

#include <QHash>

namespace {

// A default shortcut: either on a fixed key, or on the key that types `character` on the current
// layout (the US key `keyCode` when the layout has none).
struct DefaultKey {
    QString display;
    // For a key chosen by character this is only the fallback.
    std::uint32_t keyCode;
    // In the table Carbon::command goes with the label "Strg" and Carbon::shift with "Umschalt".
    std::uint32_t carbonModifiers;
    // Empty marks a fixed key, which resolve() takes without asking the layout.
    QString character;
};

struct Row {
    CommandId id;
    QString title;
    QString explanation;
    // Absent when the command starts without a shortcut, as uninstall does.
    std::optional<DefaultKey> key;
    QSet<QString> appliesTo;
    Command::Section section;
};

DefaultKey fixed(const char16_t* display, std::uint32_t keyCode, std::uint32_t modifiers) {
    return DefaultKey{QString::fromUtf16(display), keyCode, modifiers, {}};
}

// On a German layout, for example, 'z' is typed by the key that types 'y' on a US one, so the
// shortcut follows the letter and not the position. The display text stays the same on every
// layout.
DefaultKey typing(const char16_t* display, char16_t character, std::uint32_t usKeyCode,
                  std::uint32_t modifiers) {
    return DefaultKey{QString::fromUtf16(display), usKeyCode, modifiers, QString(QChar(character))};
}

// The table with its exact texts, in the order of CommandId.
const QList<Row>& rows() {
    using S = Command::Section;
    const QString files = QStringLiteral("files");
    const QString apps = QStringLiteral("apps");
    const QString recent = QStringLiteral("recent");
    const QString clipboard = QStringLiteral("clipboard");
    const QString processes = QStringLiteral("processes");
    // A provider id for the appliesTo sets, not the command of the same name; that one gets its
    // string id from commandIdName().
    const QString uninstall = QStringLiteral("uninstall");
    // Built on the first call and constant afterwards. all() relies on this: it pairs row i with
    // command i when it refreshes the defaults.
    static const QList<Row> table{
        {CommandId::open,
         QStringLiteral("Öffnen"),
         QStringLiteral(
             "Öffnet den Treffer mit dem Programm, das der Desktop dafür vorsieht — eine .docx also in "
             "der Textverarbeitung."),
         fixed(u"Return", StoredKey::returnKey, 0),
         {},
         S::results},
        {CommandId::openWithDefault,
         QStringLiteral("Mit Standardprogramm öffnen"),
         QStringLiteral("Wie Öffnen, aber ausdrücklich mit dem Standardprogramm — nützlich bei Treffern, die "
                        "sonst in dem Programm aufgehen, aus dem sie zuletzt stammen."),
         typing(u"Strg+O", u'o', StoredKey::o, Carbon::command),
         {files, recent, uninstall},
         S::results},
        {CommandId::reveal,
         QStringLiteral("Im Dateimanager zeigen"),
         QStringLiteral("Öffnet den Ordner und markiert die Datei darin."),
         fixed(u"Strg+Return", StoredKey::returnKey, Carbon::command),
         {files, apps, recent, uninstall},
         S::results},
        {CommandId::preview,
         QStringLiteral("Vorschau"),
         QStringLiteral(
             "Zeigt den Inhalt, ohne ein Programm zu starten. Pfeiltasten blättern dabei durch die "
             "Trefferliste."),
         typing(u"Strg+Y", u'y', StoredKey::y, Carbon::command),
         {files, apps, recent, uninstall},
         S::results},
        {CommandId::copyPath,
         QStringLiteral("Pfad kopieren"),
         QStringLiteral("Legt den vollständigen Pfad in die Zwischenablage."),
         typing(u"Strg+C", u'c', StoredKey::c, Carbon::command),
         {files, apps, recent, uninstall},
         S::results},
        {CommandId::terminal,
         QStringLiteral("Im Terminal öffnen"),
         QStringLiteral("Öffnet den Ordner des Treffers im Terminal, das $TERMINAL nennt, sonst im "
                        "Standard-Terminal des Systems."),
         typing(u"Strg+T", u't', StoredKey::t, Carbon::command),
         {files, recent, uninstall},
         S::results},
        {CommandId::uninstall,
         QStringLiteral("Programm deinstallieren"),
         QStringLiteral(
             "Zeigt jede Datei, die zu einem Programm gehört, mit vollem Pfad — und verschiebt nach "
             "Bestätigung alles in den Papierkorb."),
         std::nullopt,
         {apps},
         S::results},
        {CommandId::tray,
         QStringLiteral("In die Sammelmappe legen"),
         QStringLiteral("Sammelt Treffer über mehrere Suchen hinweg, um sie danach gemeinsam zu verschieben. "
                        "Nochmal drücken nimmt wieder heraus."),
         typing(u"Strg+K", u'k', StoredKey::k, Carbon::command),
         {files, recent},
         S::files},
        {CommandId::move,
         QStringLiteral("Verschieben nach …"),
         QStringLiteral("Zielordner TIPPEN statt hinziehen. Überschrieben wird nie."),
         typing(u"Strg+M", u'm', StoredKey::m, Carbon::command),
         {files, recent},
         S::files},
        {CommandId::copyTo,
         QStringLiteral("Kopieren nach …"),
         QStringLiteral("Wie Verschieben, nur bleibt das Original liegen."),
         typing(u"Strg+Umschalt+M", u'm', StoredKey::m, Carbon::command | Carbon::shift),
         {files, recent},
         S::files},
        {CommandId::undo,
         QStringLiteral("Letzte Dateiaktion rückgängig"),
         QStringLiteral("Holt eine verschobene Datei zurück; Kopien wandern in den Papierkorb."),
         typing(u"Strg+Z", u'z', StoredKey::z, Carbon::command),
         {},
         S::files},
        {CommandId::clipPin,
         QStringLiteral("Eintrag anheften"),
         QStringLiteral(
             "Angeheftete Einträge stehen oben und können von der Mengenbegrenzung nicht verdrängt "
             "werden."),
         std::nullopt,
         {clipboard},
         S::clip},
        {CommandId::clipNote,
         QStringLiteral("Kommentar zum Eintrag"),
         QStringLiteral(
             "Steht klein unter dem Eintrag und wird mitdurchsucht — bei einem Zufallszeichenkette ist "
             "er das Einzige, woran man sich erinnert."),
         std::nullopt,
         {clipboard},
         S::clip},
        {CommandId::clipShowImage,
         QStringLiteral("Bild anzeigen"),
         QStringLiteral(
             "Öffnet ein Bildschirmfoto aus dem Verlauf wieder im Bildfenster und legt es zugleich in "
             "die Zwischenablage — so sieht man, welche von mehreren Aufnahmen die richtige ist."),
         fixed(u"Strg+Return", StoredKey::returnKey, Carbon::command),
         {clipboard},
         S::clip},
        {CommandId::procQuit,
         QStringLiteral("Programm beenden"),
         QStringLiteral("Bittet das Programm, sich zu beenden — ungesicherte Arbeit kann es vorher noch "
                        "abfragen."),
         std::nullopt,
         {processes},
         S::procs},
        {CommandId::procForceQuit,
         QStringLiteral("Sofort beenden"),
         QStringLiteral(
             "Für hängende Programme, die auf nichts mehr reagieren. Ungesicherte Arbeit ist damit "
             "verloren — es wird gefragt."),
         std::nullopt,
         {processes},
         S::procs},
        {CommandId::screenshot,
         QStringLiteral("Bildschirmfoto aufnehmen"),
         QStringLiteral(
             "Bereich mit der Maus aufziehen. Das Bild landet in der Zwischenablage, der erkannte Text "
             "als eigener Eintrag darunter — und beides bleibt im Verlauf, auch nach dem nächsten "
             "Kopieren."),
         std::nullopt,
         {},
         S::global},
        {CommandId::actionMenu,
         QStringLiteral("Menü aller Aktionen"),
         QStringLiteral(
             "Zeigt alles, was mit dem ausgewählten Treffer geht — die Taste für den Fall, dass man "
             "das Kürzel nicht kennt."),
         typing(u"Strg+L", u'l', StoredKey::l, Carbon::command),
         {},
         S::global},
        {CommandId::settings,
         QStringLiteral("Einstellungen öffnen"),
         QStringLiteral("Dieses Fenster, auch aus der Suche heraus."),
         typing(u"Strg+,", u',', StoredKey::comma, Carbon::command),
         {},
         S::global},
    };
    return table;
}

// Only the key code depends on the layout; modifiers and display text are carried over unchanged.
// No key in the row stays no shortcut.
std::optional<KeyCombo> resolve(const std::optional<DefaultKey>& key) {
    if (!key) return std::nullopt;
    std::uint32_t code = key->keyCode;
    if (!key->character.isEmpty()) code = KeyCombo::keyCodeFor(key->character).value_or(key->keyCode);
    return KeyCombo{code, key->carbonModifiers, key->display};
}

// The table as resolved for one layout generation.
struct Table {
    QList<Command> commands;
    std::uint64_t generation = 0;
    // Separate from the generation, because a layout generation of 0 would otherwise make an
    // unfilled table look current.
    bool built = false;
};

// The one shared, changeable copy. It is written in all() without a lock, which is why callers
// must stay on the main thread.
Table& table() {
    static Table made;
    return made;
}

// Three outcomes: a stored "none" means the user removed the shortcut, a stored combination that
// decodes replaces the default, and anything else falls back to the default. An unreadable entry
// therefore counts like a missing one and does not leave the command without its key.
std::optional<KeyCombo> effective(const Command& command) {
    const std::optional<QString> stored = UserDefaults::stringForKey(Commands::overrideKey(command.id));
    if (stored == QLatin1String("none")) return std::nullopt;
    if (stored)
        if (auto decoded = KeyCombo::decoded(*stored)) return decoded;
    return command.defaultShortcut;
}

} // namespace

namespace Commands {

// Returns the shared list itself, not a copy. A later call can change the default shortcuts in
// place after a layout switch, so a caller that needs a stable state must copy what it uses.
const QList<Command>& all() {
    Table& made = table();
    const std::uint64_t generation = KeyboardLayout::current().generation();
    if (!made.built) {
        for (const Row& row : rows())
            made.commands.append(
                Command{commandIdName(row.id), row.title, row.explanation, resolve(row.key), row.appliesTo, row.section});
        made.built = true;
        made.generation = generation;
    } else if (made.generation != generation) {
        // The user switched layouts: the keys that type "z", "y", … may have moved.
        for (qsizetype i = 0; i < made.commands.size(); ++i)
            made.commands[i].defaultShortcut = resolve(rows()[i].key);
        // Remembered so that further calls on the same layout skip the work: going from generation
        // 3 to 4 resolves the keys once, and the next call at 4 returns the list as it is.
        made.generation = generation;
    }
    return made.commands;
}

// Hands out a copy, whose default shortcut belongs to the layout at this moment; shortcut() looks
// the command up again for that reason.
std::optional<Command> command(const QString& id) {
    for (const Command& candidate : all())
        if (candidate.id == id) return candidate;
    return std::nullopt;
}

// For copyPath the key is "cmdShortcut.copyPath". Reading and writing both go through here, so
// they cannot drift apart; changing the prefix would cut users off from their saved shortcuts.
QString overrideKey(const QString& commandId) {
    return QStringLiteral("cmdShortcut.") + commandId;
}

std::optional<KeyCombo> shortcut(const Command& given) {
    // The caller's copy may stem from before a layout change; the table's default is the current one.
    for (const Command& current : all())
        if (current.id == given.id) return effective(current);
    // Reached for a command whose id is not in the table: its own default counts, still subject to
    // a stored override.
    return effective(given);
}

// Removing a shortcut stores the word "none" and does not delete the entry, since a missing entry
// means the default and would bring the old key back.
void setShortcut(const std::optional<KeyCombo>& combo, const Command& command) {
    UserDefaults::setValue(overrideKey(command.id), combo ? combo->encoded() : QStringLiteral("none"));
}

// Can return several commands, in table order: by default Strg+Return yields both reveal and
// clipShowImage. appliesTo is not looked at here, so choosing the one that fits the selected hit
// is left to the caller.
QList<Command> commands(std::uint32_t keyCode, std::uint32_t modifiers) {
    QList<Command> found;
    for (const Command& candidate : all()) {
        const auto combo = effective(candidate);
        // The modifiers must match exactly, so Strg+Umschalt+M finds copyTo but not move.
        if (combo && combo->keyCode == keyCode && combo->carbonModifiers == modifiers)
            found.append(candidate);
    }
    return found;
}

// Works in two passes: first commands are grouped by their effective key and modifiers, then only
// those groups are kept in which at least two commands can act on the same hit.
QList<Conflict> duplicateShortcuts() {
    // A QHash has no dependable order; this list keeps the groups in the order of their first
    // command in the table.
    QList<QString> order;
    QHash<QString, Conflict> groups;
    for (const Command& candidate : all()) {
        const auto combo = effective(candidate);
        if (!combo) continue;
        // The dash keeps different pairs apart: 1 with 23 gives "1-23" and 12 with 3 gives "12-3",
        // where both would read "123" without it. The display text plays no part.
        const QString key =
            QString::number(combo->keyCode) + QLatin1Char('-') + QString::number(combo->carbonModifiers);
        auto found = groups.find(key);
        if (found == groups.end()) {
            order.append(key);
            groups.insert(key, Conflict{*combo, {candidate}});
        } else {
            // The group keeps the combination of its first command, including that one's display
            // text.
            found->commands.append(candidate);
        }
    }
    QList<Conflict> conflicts;
    for (const QString& key : order) {
        const Conflict& group = groups[key];
        // Stays false for a group of one, as the inner loop then finds no partner.
        bool meet = false;
        for (qsizetype a = 0; a < group.commands.size() && !meet; ++a)
            for (qsizetype b = a + 1; b < group.commands.size() && !meet; ++b) {
                const QSet<QString>& first = group.commands[a].appliesTo;
                const QSet<QString>& second = group.commands[b].appliesTo;
                // An empty set means the command is not tied to a provider, so it meets whatever
                // shares its key. reveal and clipShowImage share Strg+Return without a conflict,
                // because {files, apps, recent, uninstall} and {clipboard} have nothing in common.
                meet = first.isEmpty() || second.isEmpty() || first.intersects(second);
            }
        // One overlapping pair is enough to report the whole group, including a third command that
        // overlaps with neither.
        if (meet) conflicts.append(group);
    }
    return conflicts;
}

} // namespace Commands
