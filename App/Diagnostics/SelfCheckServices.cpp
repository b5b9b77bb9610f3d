/*
 * Builds self-test groups 23 to 49 as closures over one shared Run, which holds the rules under
 * check and the trimmed clipboard list that group 26 leaves for group 27. groups() sets up the Run
 * and walks a table of numbered functions; a check starts when its group is invoked with a
 * Context. Checks report through that Context: fail() for a broken rule, warn() where the state of
 * the machine may be the cause, and silence for success or where a check does not apply. Three
 * rules arrive through Seams and can be replaced, the others are called directly.
 */
#include "App/Diagnostics/SelfCheckServices.h"

#include "Core/Clipboard/ClipEntry.h"
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/SecureStore.h"
#include "Core/Clipboard/Snippets.h"
#include "Core/Files/FileOperations.h"
#include "Core/Files/RecentDocuments.h"
#include "Core/Keys/Commands.h"
#include "Core/Keys/HotKey.h"
#include "Core/Keys/SystemHotkeys.h"
#include "Core/System/AppUninstaller.h"
#include "Core/System/Processes.h"
#include "Platform/ServiceSet.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Storage/Keychain.h"
#include "Platform/X11/GlobalHotKeys.h"
#include "Platform/X11/KeyCodes.h"
#include "Providers/AppProvider.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>
#include <QTimeZone>
#include <algorithm>
#include <unistd.h>

// The messages of these groups are written out where they are appended, in group order.
namespace {

using SelfCheck::Context;

// Milliseconds since 1970 become seconds, then move to a scale that starts on 1 January 2001 UTC,
// 978307200 seconds later. Newer entries have larger values on it, so now - k is an entry k
// seconds old.
double nowSince2001() {
    return QDateTime::currentMSecsSinceEpoch() / 1000.0 - 978307200.0;
}

// Fields that are not parameters keep the defaults of ClipEntry; the screenshot checks add
// imagePNG afterwards.
ClipEntry textEntry(const QString& text, double date, bool sticky = false, std::optional<QString> note = {}) {
    ClipEntry entry;
    entry.text = text;
    entry.date = date;
    entry.sticky = sticky;
    entry.note = std::move(note);
    return entry;
}

// Through the stored form and back, as the history file holds it.
std::optional<ClipEntry> storedAndRead(const ClipEntry& entry) {
    // Going through real bytes, instead of handing the object straight to fromJson(), also puts
    // the text encoding of numbers, strings and image data under test.
    const QByteArray bytes = QJsonDocument(entry.toJson().toObject()).toJson(QJsonDocument::Compact);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Unreadable JSON and an entry that fromJson() turns down both end as an empty optional, so
    // callers have one failure path for the two.
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    return ClipEntry::fromJson(document.object());
}

// QSaveFile writes to a temporary file and replaces the target at commit(), so a failed write
// leaves an existing target untouched. No result is returned; a caller that depends on the file
// has to look for it afterwards. The folder must exist already.
void writeText(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(text.toUtf8());
    file.commit();
}

} // namespace

namespace SelfCheckServices {

// The argument accessors are read just in the case they belong to. The switch has no default, so a
// compiler that warns about unhandled enum values points here when a case is added; the empty
// string at the end covers a value outside the list.
QString intentText(const Caffeine::Intent& intent) {
    using C = Caffeine::Intent::Case;
    switch (intent.which()) {
    case C::minutes:
        return QStringLiteral("minutes(") + QString::number(intent.minuteCount()) + QLatin1Char(')');
    case C::until:
        return QStringLiteral("until(") + SelfCheck::fullNumber(intent.time()) + QLatin1Char(')');
    case C::invalid:
        return QStringLiteral("invalid(\"") + intent.text() + QStringLiteral("\")");
    case C::toggle:
        return QStringLiteral("toggle");
    case C::endless:
        return QStringLiteral("endless");
    case C::endlessSystem:
        return QStringLiteral("endlessSystem");
    case C::off:
        return QStringLiteral("off");
    }
    return QString();
}

// A caller can start from this set, replace a single rule and pass the result to groups(), which
// leaves the other two rules as the program uses them.
Seams Seams::standard() {
    Seams seams;
    seams.mayCreateKey = SecureStore::mayCreateKey;
    seams.parseKeepAwake = [](const QString& text) { return Caffeine::parse(text); };
    seams.protectedProcesses = Processes::refuseToKill;
    return seams;
}

namespace {

// What the checks of one run share: the rules under check and what one check hands the next.
struct Run {
    // Moved in once by groups(); the checks read it through const references and leave it
    // unchanged.
    Seams seams;
    // Starts as an empty list, not as a null pointer, so group 27 can search it even when group 26
    // has not run. It then finds no pinned entry and reports its storage failure.
    std::shared_ptr<QList<ClipEntry>> trimmedHistory =
        std::make_shared<QList<ClipEntry>>(); // group 26's result, read by group 27
};

void modifierConversion(Context& c, Run&) {
    const std::uint32_t flags = SystemHotkeys::nsFlags(Carbon::command | Carbon::option);
    // Compared for equality, so a bit that is missing and a bit too many both fail.
    if (flags != (EventFlag::command | EventFlag::option))
        c.fail(QStringLiteral("Systemkurzbefehle: Modifier-Umrechnung falsch ") +
               QStringLiteral("(Strg+Alt ergab ") + QString::number(flags) + QStringLiteral(")"));
}

// Tries the space key with four sets of modifiers and ends quietly at the first one that has an
// owner: a single hit is enough to show that the table is being read.
void desktopShortcutsAreRead(Context& c, Run&) {
    // Without a desktop of its own (a window manager alone) there is no table to have read.
    const auto table = SystemHotkeys::table();
    if (!table) return;
    for (const std::uint32_t modifiers :
         {Carbon::control, Carbon::option, Carbon::command, Carbon::option | Carbon::control})
        if (SystemHotkeys::owner(table, StoredKey::space, modifiers)) return;
    c.warn(QStringLiteral(
        "Systemkurzbefehle: auf der Leertaste wurde KEIN einziger Systemkurzbefehl gefunden. "
        "Entweder hat der Nutzer alle abgeschaltet, oder die Tabelle wird nicht mehr gelesen — "
        "dann meldet die Kuerzelpruefung faelschlich immer 'frei'."));
}

// The counterpart to the group before: that one shows that the lookup can find an owner, this one
// that it can also answer with none. An owner that does come back is quoted in the message.
void unusedCombinationIsFree(Context& c, Run&) {
    if (const auto owner = SystemHotkeys::owner(StoredKey::f19, Carbon::allFour))
        c.fail(QStringLiteral("Systemkurzbefehle: Strg+Alt+Umschalt+Super+F19 wurde als belegt gemeldet ") +
               QStringLiteral("(") + *owner + QStringLiteral(") — die Pruefung kann nicht 'frei' sagen"));
}

// Sixty unpinned entries, 1 to 60 seconds old, and one pinned entry of 999 seconds are cut to a
// limit of 10. The pinned one is the oldest and the last in the list, so a cut by age or by
// position would drop it first. Pinned entries do not count towards the limit, which makes the
// expected result 10 + 1 = 11 entries.
void clipboardHistoryTrims(Context& c, Run& run) {
    auto& trimmedHistory = run.trimmedHistory;
    const double now = nowSince2001();
    QList<ClipEntry> entries;
    for (int k = 1; k <= 60; ++k)
        entries << textEntry(QStringLiteral("eintrag ") + QString::number(k), now - k);
    entries << textEntry(QStringLiteral("angeheftet"), now - 999, true,
                         QStringLiteral("Kontonummer fuer die Miete!"));
    *trimmedHistory = ClipboardHistory::trimmed(entries, 10);
    const auto& kept = *trimmedHistory;
    if (std::none_of(kept.begin(), kept.end(), [](const ClipEntry& e) { return e.sticky; }))
        c.fail(QStringLiteral("Zwischenablage: ein ANGEHEFTETER Eintrag wurde wegrotiert — das ist genau die "
                              "Zusage, die nicht brechen darf"));
    // Entry 60 is the oldest unpinned one. If it were still there, nothing would have been cut,
    // and the survival of the pinned entry would prove nothing.
    if (std::any_of(kept.begin(), kept.end(),
                    [](const ClipEntry& e) { return e.text == QStringLiteral("eintrag 60"); }))
        c.fail(
            QStringLiteral("Zwischenablage: die Mengenbegrenzung greift gar nicht (Eintrag 60 ueberlebte ein "
                           "Limit von 10) — der Test kann nicht fehlschlagen"));
    const auto unpinned =
        std::count_if(kept.begin(), kept.end(), [](const ClipEntry& e) { return !e.sticky; });
    // Tests the exact number: a cut that counted the pinned entry would leave 9 unpinned ones and
    // fail here, although the list would hold 10 entries in total.
    if (unpinned != 10)
        c.fail(QStringLiteral("Zwischenablage: nach dem Kuerzen blieben ") + QString::number(unpinned) +
               QStringLiteral(" statt 10 unangehefteten Eintraegen"));
}

void clipboardEntrySurvivesStorage(Context& c, Run& run) {
    auto& trimmedHistory = run.trimmedHistory;
    // The pinned entry is the one that carries both a mark and a note, the two fields compared
    // after reading.
    const auto pinned = std::find_if(trimmedHistory->begin(), trimmedHistory->end(),
                                     [](const ClipEntry& e) { return e.sticky; });
    // The end iterator must not be dereferenced, so a list without a pinned entry gives an empty
    // result and takes the same way out as a failed read. Past that return, pinned is known to
    // point at an entry.
    const auto read = pinned == trimmedHistory->end() ? std::nullopt : storedAndRead(*pinned);
    if (!read) {
        c.fail(QStringLiteral("Zwischenablage: Eintrag liess sich nicht speichern/lesen"));
        return;
    }
    if (!read->sticky || read->note != pinned->note)
        c.fail(QStringLiteral("Zwischenablage: Anheftung oder Kommentar ueberlebt das Speichern nicht"));
}

// The text holds three keys and nothing about pinning, note or image, and its sourceApp is an
// explicit null. Reading has to accept absent keys and the null instead of refusing the whole
// entry.
void olderClipboardEntriesStillRead(Context& c, Run&) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArrayLiteral("{\"text\":\"alt\",\"date\":0,\"sourceApp\":null}"));
    if (!ClipEntry::fromJson(document.object()))
        c.fail(
            QStringLiteral("Zwischenablage: ein Eintrag OHNE die neuen Felder laesst sich nicht mehr lesen — "
                           "die alte Historie waere lautlos leer"));
}

// In these five cases the keyring could not be asked or its entry could not be read, which is
// different from having no key. The rule must answer false for them, because a new key would
// replace the one the stored history depends on. The loop goes on after a failure, so the report
// names each status that was judged wrongly.
void lockedKeyringMakesNoNewKey(Context& c, Run& run) {
    const auto& mayCreateKey = run.seams.mayCreateKey;
    const QList<std::pair<int, QString>> statuses{
        {-25308, QStringLiteral("Schluesselbund gesperrt")},
        {-25293, QStringLiteral("Anmeldung fehlgeschlagen")},
        {-128, QStringLiteral("Nutzer hat abgebrochen")},
        {-25291, QStringLiteral("Schluesselbund nicht verfuegbar")},
        {-26275, QStringLiteral("Eintrag unlesbar")},
    };
    for (const auto& [status, name] : statuses)
        if (mayCreateKey(status))
            c.fail(QStringLiteral("Zwischenablage: bei '") + name +
                   QStringLiteral("' wuerde ein NEUER Schluessel ") +
                   QStringLiteral("angelegt — das loescht den alten und damit die gesamte Historie"));
}

void protectedProcesses(Context& c, Run& run) {
    const auto& protectedProcesses = run.seams.protectedProcesses;
    // The session's own processes on Linux: the X server, the display manager, the kernel's thread
    // parent, the init process, and this program under its process name.
    const QSet<QString>& names = protectedProcesses();
    for (const QString& name :
         {QStringLiteral("Xorg"), QStringLiteral("systemd-logind"), QStringLiteral("kthreadd"),
          QStringLiteral("systemd"), QStringLiteral("tastlin")})
        if (!names.contains(name))
            c.fail(QStringLiteral("Prozesse: '") + name + QStringLiteral("' duerfte beendet werden — ") +
                   QStringLiteral("das beendet die Sitzung des Nutzers, nicht sein Problem"));
    // The opposite direction: the loop above would also be satisfied by a set that holds far too
    // many names.
    if (names.contains(QStringLiteral("gedit")))
        c.fail(QStringLiteral(
            "Prozesse: ein gewoehnliches Programm wird abgelehnt — die Schutzliste ist zu breit "
            "und die Funktion damit nutzlos"));
}

// The running program is certain to have a process, so its own PID is a known entry to look for
// and needs no setup.
void ownProcessIsListed(Context& c, Run&) {
    const auto processes = Processes::all();
    const qint64 own = ::getpid();
    if (std::none_of(processes.begin(), processes.end(),
                     [own](const RunningProcess& p) { return p.pid == own; }))
        c.warn(
            QStringLiteral("Prozesse: die eigene PID taucht in der Liste nicht auf — vermutlich liefert 'ps' "
                           "nichts, dann ist die Liste unvollstaendig"));
}

void snippetsPresent(Context& c, Run&) {
    if (Snippets::all().isEmpty())
        c.fail(QStringLiteral(
            "Textbausteine: die Liste ist leer — selbst die mitgelieferten Beispiele fehlen, also "
            "wird sie nicht gelesen"));
}

void snippetPlaceholdersFilled(Context& c, Run&) {
    // A fixed moment keeps the expected text independent of the clock. The time 09:05 has a
    // leading zero in both halves, so a format that drops them would show up as 9:05 or 9:5.
    const QDateTime moment =
        QLocale(QStringLiteral("de_DE"))
            .toDateTime(QStringLiteral("24.12.2026 09:05"), QStringLiteral("dd.MM.yyyy HH:mm"));
    if (!moment.isValid()) return;
    const QString expected = QStringLiteral("Guten Tag Frau Brisolt, am 24.12.2026 um 09:05: ANGEHAENGT");
    // One template covers the four kinds of placeholder at once: the prompt takes its answer from
    // the map, the date becomes 24.12.2026, the time 09:05, and the clipboard text is the third
    // argument.
    const QString result = Snippets::expand(
        QStringLiteral("Guten Tag {{eingabe:Name}}, am {{datum}} um {{zeit}}: {{zwischenablage}}"),
        {{QStringLiteral("Name"), QStringLiteral("Frau Brisolt")}}, QStringLiteral("ANGEHAENGT"), moment);
    if (result != expected)
        c.fail(QStringLiteral("Textbausteine: Platzhalter falsch ersetzt.\nerwartet: ") + expected +
               QStringLiteral("\ngeliefert: ") + result);
}

// The template asks for Kunde, Betrag and Kunde again. The expected list has each name once, in
// the order of first appearance, so a repeated Kunde fails and so does a sorted list that begins
// with Betrag.
void snippetPromptsRecognised(Context& c, Run&) {
    const QStringList prompts =
        Snippets::prompts(QStringLiteral("{{eingabe:Kunde}} / {{eingabe:Betrag}} / {{eingabe:Kunde}}"));
    if (prompts != QStringList{QStringLiteral("Kunde"), QStringLiteral("Betrag")})
        c.fail(QStringLiteral("Textbausteine: Abfragen falsch erkannt: ") + SelfCheck::listText(prompts));
}

// Expands with no answers and no clipboard text. The search is for the opening of a prompt alone,
// so it makes no difference to the result whether {{unbekannt}} stays in the text or disappears.
void snippetUnknownPlaceholders(Context& c, Run&) {
    if (Snippets::expand(QStringLiteral("Hallo {{eingabe:Name}}, {{unbekannt}}"), {}, std::nullopt)
            .contains(QStringLiteral("{{eingabe:")))
        c.fail(QStringLiteral(
            "Textbausteine: unbeantwortete Abfrage blieb als Klammertext stehen — das landet so "
            "beim Kunden"));
}

void screenshotEntrySurvivesStorage(Context& c, Run&) {
    ClipEntry shot = textEntry(QStringLiteral("Bildschirmfoto 100x50"), nowSince2001());
    // Begins with the first four bytes of the PNG signature but is not a complete picture; what
    // counts is that the bytes return unchanged. 0x89 cannot start a UTF-8 character, so image
    // data stored as plain text in the JSON would come back damaged.
    shot.imagePNG = QByteArray("\x89\x50\x4E\x47\x01\x02\x03", 7);
    const auto read = storedAndRead(shot);
    if (!read) {
        c.fail(QStringLiteral("Bildschirmfoto: Eintrag liess sich nicht speichern/lesen"));
        return;
    }
    // Equal bytes are not enough: the entry read back must also still report itself as an image,
    // which is what the image limit counts by in the next group.
    if (read->imagePNG != shot.imagePNG || !read->isImage())
        c.fail(QStringLiteral("Bildschirmfoto: das Bild ueberlebt das Speichern nicht"));
}

// Thirty images, 0 to 29 seconds old, stand before five texts that are 100 to 104 seconds old. The
// texts are older than the images and come last, so a limit applied to the whole list would remove
// them first. With a limit of 20 images the expected result is 20 + 5 = 25 entries.
void screenshotHistoryBounded(Context& c, Run&) {
    const double now = nowSince2001();
    QList<ClipEntry> entries;
    for (int k = 0; k < 30; ++k) {
        ClipEntry image = textEntry(QStringLiteral("Bild ") + QString::number(k), now - k);
        image.imagePNG = QByteArray("\x01\x02\x03", 3);
        entries << image;
    }
    for (int k = 0; k < 5; ++k)
        entries << textEntry(QStringLiteral("Text ") + QString::number(k), now - 100 - k);
    const QList<ClipEntry> kept = ClipboardHistory::trimmedImages(entries, 20);
    const auto images =
        std::count_if(kept.begin(), kept.end(), [](const ClipEntry& e) { return e.isImage(); });
    if (images != 20)
        c.fail(QStringLiteral("Bildschirmfoto: Bildbegrenzung liess ") + QString::number(images) +
               QStringLiteral(" statt 20 Bilder uebrig"));
    // What is left after taking off the images is the number of texts, so this test holds even
    // when the image count above was wrong.
    if (kept.size() - images != 5)
        c.fail(QStringLiteral("Bildschirmfoto: die Bildbegrenzung hat auch TEXTE entfernt"));
}

// The expected intents include their arguments: 30 has to give minutes(30), and a refused text has
// to come back unchanged inside the invalid intent, so that a message can quote it. U+2212, the
// typographic minus sign, must mean the same as the hyphen. The text 0 is refused and not read as
// zero minutes, and 25:00 is refused as a time of day.
void keepAwakeInput(Context& c, Run& run) {
    const auto& parse = run.seams.parseKeepAwake;
    using I = Caffeine::Intent;
    const QList<std::pair<QString, I>> rows{
        {QString(), I::toggle()},
        {QStringLiteral("+"), I::endless()},
        {QStringLiteral("*"), I::endlessSystem()},
        {QStringLiteral("-"), I::off()},
        {QString(QChar(0x2212)), I::off()},
        {QStringLiteral("30"), I::minutes(30)},
        {QStringLiteral("0"), I::invalid(QStringLiteral("0"))},
        {QStringLiteral("abc"), I::invalid(QStringLiteral("abc"))},
        {QStringLiteral("25:00"), I::invalid(QStringLiteral("25:00"))},
    };
    for (const auto& [text, expected] : rows) {
        const I parsed = parse(text);
        if (!(parsed == expected))
            c.fail(QStringLiteral("Wach halten: '") + text + QStringLiteral("' ergab ") + intentText(parsed) +
                   QStringLiteral(" statt ") + intentText(expected));
    }
}

// One failure for each combination in conflict, with the titles of the commands that share it
// joined into one line.
void commandKeysUnique(Context& c, Run&) {
    for (const Commands::Conflict& conflict : Commands::duplicateShortcuts()) {
        QStringList titles;
        for (const Command& command : conflict.commands)
            titles << command.title;
        c.fail(QStringLiteral("Befehle: ") + conflict.combo.display +
               QStringLiteral(" ist doppelt belegt — ") + titles.join(QStringLiteral(" und ")) +
               QStringLiteral("; einer davon ist nicht erreichbar"));
    }
}

// The message names the command by its id, since the title may be the very part that is empty. The
// limit of 20 characters also catches an explanation of just a word or two.
void commandsExplained(Context& c, Run&) {
    for (const Command& command : Commands::all())
        if (command.title.isEmpty() || command.explanation.size() < 20)
            c.fail(QStringLiteral("Befehle: '") + command.id +
                   QStringLiteral("' hat keine brauchbare Erklaerung — ") +
                   QStringLiteral("in der Liste steht dann eine leere Zeile"));
}

void commandListComplete(Context& c, Run&) {
    const auto count = Commands::all().size();
    // A lower bound, so adding commands needs no change here. It also backs up the two groups
    // before it, whose loops would pass silently over an empty list.
    if (count < 10)
        c.fail(QStringLiteral("Befehle: nur ") + QString::number(count) + QStringLiteral(" Eintraege — ") +
               QStringLiteral("die Liste ist offenbar nicht die vollstaendige"));
}

void globalHotKeysRegister(Context& c, Run&) {
    // Without an X server (Wayland, offscreen) no global key can be grabbed at all: said, not failed.
    // The backend's own reason is an English log line; the report says it in German.
    if (HotKey::unavailableReason()) {
        c.warn(QStringLiteral("Kuerzel: die globalen Kuerzel wurden nicht ausprobiert — ") +
               (GlobalHotKeys::waylandSession()
                    ? QStringLiteral("unter Wayland gibt es keine globalen Kuerzel")
                    : QStringLiteral("ohne erreichbare X11-Anzeige lassen sich keine globalen Kuerzel "
                                     "registrieren")));
        return;
    }
    constexpr std::uint32_t modifiers = Carbon::shift | Carbon::option | Carbon::control;
    // Keeps the registered keys alive together until the function returns: the second and third
    // have to succeed while the first still exists, and the repeat at the end needs F16 to be
    // taken.
    std::vector<std::unique_ptr<HotKey>> held;
    for (const std::uint32_t keyCode : {StoredKey::f16, StoredKey::f17, StoredKey::f18})
        if (auto hotKey = HotKey::create(keyCode, modifiers, [] {})) held.push_back(std::move(hotKey));
    // Stops here when one is missing, because the repeat below means something only while F16 is
    // held; otherwise a second success could be an ordinary first one.
    if (held.size() < 3) {
        c.fail(QStringLiteral("Kuerzel: nur ") + QString::number(held.size()) + QStringLiteral(" von ") +
               QString::number(3) + QStringLiteral(" liessen sich ") +
               QStringLiteral("registrieren — ab dem zweiten schlaegt es fehl, und genau das faellt im ") +
               QStringLiteral("Betrieb nicht auf"));
        return;
    }
    // The refusal is what the check wants: it leaves no line in the log.
    if (HotKey::createExpectingRefusal(StoredKey::f16, modifiers, [] {}))
        c.fail(QStringLiteral(
            "Kuerzel: dieselbe Kombination liess sich ZWEIMAL registrieren — die Pruefung kann "
            "nicht fehlschlagen"));
}

void recentDocumentsReadable(Context& c, Run&) {
    if (!RecentDocuments::storeIsReadable()) {
        c.warn(QStringLiteral(
            "Zuletzt geoeffnet: die Systemliste ist nicht lesbar. Entweder fehlen die Leserechte, "
            "oder der Desktop fuehrt sie nicht (recently-used.xbel) — die Funktion liefert dann "
            "dauerhaft nichts, ohne Fehler zu melden."));
        return;
    }
    const auto matches = AppProvider::matches(QStringLiteral("e"));
    bool found = false;
    // Looks at no more than the first 40 programs and stops at the first with a recent document,
    // which bounds the work on a machine with many programs. The explicit type on std::min is
    // needed because the literal 40 is an int and size() is a qsizetype.
    for (qsizetype i = 0; i < std::min<qsizetype>(40, matches.size()) && !found; ++i)
        found = !RecentDocuments::forApplication(matches.at(i).first.entry, 1).isEmpty();
    if (!found)
        c.warn(QStringLiteral(
            "Zuletzt geoeffnet: bei KEINEM Programm wurde ein Eintrag gefunden. Auf einem benutzten "
            "Rechner ist das unwahrscheinlich — vermutlich liest der Parser das Format nicht mehr."));
}

// Completes the group before: a lookup that ignored the identifier and returned whatever the list
// holds would satisfy that one, but fails here.
void recentDocumentsOfUnknownApp(Context& c, Run&) {
    if (!RecentDocuments::forBundleID(QStringLiteral("de.korlumenwerk.gibt.es.nicht"), 10).isEmpty())
        c.fail(
            QStringLiteral("Zuletzt geoeffnet: fuer eine erfundene Programmkennung kamen Eintraege zurueck"));
}

void uninstallRefusesSystemPrograms(Context& c, Run&) {
    // A program the system's package manager installed, this program's own entry, an ordinary file.
    if (AppUninstaller::check(QStringLiteral("/usr/share/applications/org.gnome.TextEditor.desktop")).ok())
        c.fail(QStringLiteral("Deinstallation: ein SYSTEMPROGRAMM wurde akzeptiert"));
    const QString own =
        AppPaths::dataHome() + QStringLiteral("/applications/de.korlumenwerk.Tastlin.desktop");
    // The entry need not exist in this data folder, for instance when the program is installed
    // elsewhere. Acceptance counts as a failure just when there is a file that could be removed.
    if (AppUninstaller::check(own).ok() && QFileInfo(own).isFile())
        c.fail(QStringLiteral("Deinstallation: Tastlin wuerde sich selbst entfernen"));
    // A file that ordinary Linux systems have but that is no program entry, so the check must look
    // at more than whether the path exists.
    if (AppUninstaller::check(QStringLiteral("/etc/passwd")).ok())
        c.fail(QStringLiteral("Deinstallation: eine gewoehnliche Datei wurde akzeptiert"));
}

// The identifier has to be the whole name or be followed by a dot. After it, ".plist" and
// ".savedState" match, while "Migrator" and "X.plist" continue the last word and belong to other
// programs; a plain prefix comparison would accept those too. The bare last part, Notes, is not
// enough either.
void uninstallEntryMatching(Context& c, Run&) {
    struct Row {
        const char* entry;
        bool match;
        // Goes into the failure message, so the report tells which kind of name was misjudged.
        const char* reason;
    };
    static const Row rows[] = {
        {"com.apple.Notes", true, "exakte Kennung"},
        {"com.apple.Notes.plist", true, "Kennung + Endung"},
        {"com.apple.Notes.savedState", true, "Kennung + Zustand"},
        {"com.apple.NotesMigrator", false, "FREMDE App mit gleichem Anfang"},
        {"Notes", false, "blosser Name"},
        {"com.apple.NotesX.plist", false, "Anfang gleich, andere App"},
    };
    const QString id = QStringLiteral("com.apple.Notes");
    for (const Row& row : rows) {
        const QString entry = QString::fromUtf8(row.entry);
        if (AppUninstaller::matches(entry, id) != row.match)
            c.fail(QStringLiteral("Deinstallation: '") + entry + QStringLiteral("' zu '") + id +
                   QStringLiteral("' falsch bewertet ") + QStringLiteral("(") +
                   QString::fromUtf8(row.reason) + QStringLiteral(") — erwartet ") +
                   (row.match ? QStringLiteral("Treffer") : QStringLiteral("KEIN Treffer")));
    }
}

void uninstallLeavesDesktopFolders(Context& c, Run&) {
    // "dconf" names the desktop's own settings folder in ~/.config, which no single program owns.
    const auto items = AppUninstaller::related(QStringLiteral("/usr/share/applications/dconf.desktop"),
                                               QStringLiteral("de.korlumenwerk.gibtesnicht"));
    // One item is allowed for the program's own entry, and the message leaves it out of its count:
    // three items are reported as two objects.
    if (items.size() > 1)
        c.fail(QStringLiteral("Deinstallation: ein Programm namens 'dconf' wuerde ") +
               QStringLiteral("die eigenen Ordner des Desktops mitnehmen (") +
               QString::number(items.size() - 1) + QStringLiteral(" Objekte)"));
}

void uninstallAcceptsUserPrograms(Context& c, Run&) {
    // A clipboard tool by another maker, when the user installed it.
    const QString app = AppPaths::dataHome() + QStringLiteral("/applications/com.github.hluk.copyq.desktop");
    // The check needs this particular program in the user's own folder; without it there is
    // nothing to judge and nothing is reported.
    if (!QFileInfo::exists(app)) return;
    const auto checked = AppUninstaller::check(app);
    // A copy of the system's entry (to change its flags) or a Flatpak is rightly left to the package
    // manager; any other refusal of an ordinary entry is not.
    if (!checked.ok() && checked.refusal->kind == AppUninstaller::Refusal::Kind::systemApp) return;
    if (!checked.ok()) {
        c.fail(
            QStringLiteral("Deinstallation: ein gewoehnliches Programm wurde abgelehnt — die Pruefung lehnt "
                           "dann vermutlich alles ab"));
        return;
    }
    // Related files have to lie inside the home folder. The entry being removed is exempt from
    // that test, wherever the data folder is.
    const QString home = AppPaths::home();
    for (const AppUninstaller::Item& item : AppUninstaller::related(app, checked.bundleID))
        if (!AppPaths::isInside(item.path, home) && item.path != app)
            c.fail(QStringLiteral("Deinstallation: '") + item.path + QStringLiteral("' liegt AUSSERHALB ") +
                   QStringLiteral("der Benutzerordner und wuerde trotzdem entfernt"));
}

void fileOperationsMoveAndUndo(Context& c, Run&) {
    // The process id in the name keeps two self-tests running at the same time out of each other's
    // folder.
    const QString folder =
        c.environment.tempFolder + QStringLiteral("/Tastlin-optest-") + QString::number(::getpid());
    const QString source = folder + QStringLiteral("/quelle");
    const QString target = folder + QStringLiteral("/ziel");
    const QString file = source + QStringLiteral("/a.txt");
    const QString moved = target + QStringLiteral("/a.txt");
    // The user's own undo record survives the check.
    const auto userRecord = FileOperations::lastOperation();
    // With an empty temp folder the path would start at the root of the file system, so nothing is
    // created in that case.
    if (!c.environment.tempFolder.isEmpty() && SelfCheck::makeScratchFolder(folder)) {
        SelfCheck::makeScratchFolder(source);
        SelfCheck::makeScratchFolder(target);
        writeText(file, QStringLiteral("inhalt"));
    }
    // One test stands for the whole setup: a missing temp folder, a folder that could not be made
    // and a failed write all leave a.txt absent.
    if (!QFileInfo::exists(file)) {
        c.fail(QStringLiteral("Dateioperation: Testaufbau ließ sich nicht anlegen"));
    } else {
        if (!FileOperations::perform(FileOperation::move, {file}, target).ok())
            c.fail(QStringLiteral("Dateioperation: Verschieben schlug fehl"));
        if (!QFileInfo::exists(moved))
            c.fail(QStringLiteral("Dateioperation: Datei liegt nach dem Verschieben nicht am Ziel"));
        // Together with the test before it, this tells a move from a copy, which would leave the
        // file in both places.
        if (QFileInfo::exists(file))
            c.fail(QStringLiteral("Dateioperation: Datei liegt nach dem Verschieben NOCH an der Quelle"));
        FileOperations::undoLast();
        // The undo is judged by the file being back at the source, not by what undoLast() returns.
        if (!QFileInfo::exists(file))
            c.fail(QStringLiteral("Dateioperation: Rückgängig hat die Datei nicht zurückgeholt"));
        // The undo has put a.txt back at the source, so a second a.txt with other content at the
        // target creates a name clash. The next move has to be refused.
        writeText(moved, QStringLiteral("anders"));
        if (FileOperations::perform(FileOperation::move, {file}, target).ok())
            c.fail(QStringLiteral(
                "Dateioperation: hat eine vorhandene Datei ÜBERSCHRIEBEN — das ist Datenverlust, "
                "nicht ein Schönheitsfehler"));
        // Here the path of an existing file is given where a target folder is expected, and this
        // must be refused as well.
        if (FileOperations::perform(FileOperation::move, {file}, moved).ok())
            c.fail(QStringLiteral("Dateioperation: hat in eine DATEI statt in einen Ordner verschoben"));
    }
    // Also runs after a failed setup, which may have left some of the folders behind.
    SelfCheck::removeScratchFolder(folder);
    FileOperations::setLastOperation(userRecord);
}

// The groups in run order, each with its number in the report and the check that carries it out.
struct NamedCheck {
    int number;
    // Checks that need nothing from the Run still take it, so that one pointer type fits the whole
    // table.
    void (*check)(Context&, Run&);
};
// A check runs only if it is listed here. Group 26 has to stay before 27, which reads its result;
// the numbers run from 23 to 49 without gaps.
const NamedCheck checks[] = {
    {23, modifierConversion},
    {24, desktopShortcutsAreRead},
    {25, unusedCombinationIsFree},
    {26, clipboardHistoryTrims},
    {27, clipboardEntrySurvivesStorage},
    {28, olderClipboardEntriesStillRead},
    {29, lockedKeyringMakesNoNewKey},
    {30, protectedProcesses},
    {31, ownProcessIsListed},
    {32, snippetsPresent},
    {33, snippetPlaceholdersFilled},
    {34, snippetPromptsRecognised},
    {35, snippetUnknownPlaceholders},
    {36, screenshotEntrySurvivesStorage},
    {37, screenshotHistoryBounded},
    {38, keepAwakeInput},
    {39, commandKeysUnique},
    {40, commandsExplained},
    {41, commandListComplete},
    {42, globalHotKeysRegister},
    {43, recentDocumentsReadable},
    {44, recentDocumentsOfUnknownApp},
    {45, uninstallRefusesSystemPrograms},
    {46, uninstallEntryMatching},
    {47, uninstallLeavesDesktopFolders},
    {48, uninstallAcceptsUserPrograms},
    {49, fileOperationsMoveAndUndo},
};

} // namespace

QList<SelfCheck::Group> groups(Seams seams) {
    // The names in the string stand in the same order as the functions after it and have to be
    // kept in step with them. This call must come before the seams are moved away in the next
    // statement.
    ServiceSet::require("SelfCheckServices", "mayCreateKey parseKeepAwake protectedProcesses",
                        seams.mayCreateKey, seams.parseKeepAwake, seams.protectedProcesses);
    // The closures share ownership, so the Run lives as long as one of the returned groups does.
    // Each call of groups() makes its own Run, so two runs do not see each other's trimmed
    // history.
    const auto run = std::make_shared<Run>(Run{std::move(seams)});
    QList<SelfCheck::Group> list;
    for (const NamedCheck& named : checks)
        list << SelfCheck::Group{named.number, [run, check = named.check](Context& c) { check(c, *run); }};
    return list;
}

} // namespace SelfCheckServices
