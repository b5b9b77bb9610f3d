/*
 * Builds check groups 50 to 70, covering the ranking and its usage store, shortcuts and their
 * keycaps, the update request, the help table, result symbols and the index completeness rule.
 * groups() wraps the entries of one table in closures that share a single Run, and each check
 * reports through Context::fail, so one check can report several findings. Most store checks pass
 * their own times to record(), boosts() and weight(), which lets them play through years without
 * waiting. Groups 52, 53 and 54 form a chain on one store and depend on running in that order,
 * while the other store checks make their own.
 */
#include "App/Diagnostics/SelfCheckRanking.h"

#include "App/CommandLine.h"
#include "App/ProviderRegistry.h"
#include "Core/Health/IndexWatch.h"
#include "Core/Health/UpdateCheck.h"
#include "Core/Keys/Commands.h"
#include "Core/Keys/Settings.h"
#include "Core/Search/QueryMode.h"
#include "Core/Search/Ranking.h"
#include "Platform/ServiceSet.h"
#include "Platform/Storage/AppPaths.h"
#include "UI/Launcher/HitIcons.h"
#include "UI/Launcher/LauncherListState.h"
#include "UI/Symbols.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

// The messages of these groups are written out where they are appended, in group order.
namespace {

using SelfCheck::Context;
using SelfCheck::fullNumber;
using SelfCheck::wholeNumber;

// Times are seconds since the Unix epoch. The fixed starting points t0 and t1 keep the long
// simulations independent of the clock: t0 + 365 * day is always exactly one year of daily steps
// after t0.
constexpr double day = 86400.0;
constexpr double t0 = 1700000000.0;
constexpr double t1 = 1400000000.0;
// Unix time of 1 January 2001, UTC. Subtracting it turns a Unix time into seconds since 2001, the
// scale group 55 writes into its store file.
constexpr double since2001 = 978307200.0;

// Keeps the fraction of a second and uses the same scale as t0 and t1, so both kinds of time can
// be passed to the store.
double nowSeconds() {
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

// An id without an entry reads as 0, so a comparison such as "> 10" fails cleanly for an entry
// that got no boost. Where absence itself matters, ask the table with contains(), as group 51
// does.
double boostOf(const QHash<QString, double>& boosts, const QString& id) {
    return boosts.value(id, 0.0);
}

// The kind of path matters in these checks: programs are expected to count from their first use,
// documents only from their second. habit and successor are both programs, so a single choice
// already carries weight in groups 52 to 54.
const QString habit = QStringLiteral("/Applications/Gewohnheit.app");
const QString successor = QStringLiteral("/Applications/Nachfolger.app");
const QString invoice = QStringLiteral("/Users/x/Rechnungen/re001042.pdf");
const QString invoiceProgram = QStringLiteral("/Applications/Rechnungsprogramm.app");
// The trailing underscore is needed because "template" is a C++ keyword.
const QString template_ = QStringLiteral("/Users/x/Vorlagen/rechnung.docx");

// The words of the help table that look like options.
QStringList optionWords() {
    // Besides spaces, the brackets, bars and commas of usage notation separate words. "[--a|--b
    // <n>]" gives "--a", "--b" and "n", and only the first two are kept. Other punctuation stays
    // attached to its word, so "--a." would be looked up with the full stop.
    static const QRegularExpression separators(QStringLiteral("[ |\\[\\]<>,]"));
    QStringList words;
    for (const CommandLine::Flag& flag : CommandLine::knownFlags())
        for (const QString& piece : flag.description.split(separators, Qt::SkipEmptyParts))
            if (piece.startsWith(QStringLiteral("--"))) words << piece;
    return words;
}

// Compares the whole option text, case included; a prefix of a known flag does not count.
bool isFlag(const QString& word) {
    for (const CommandLine::Flag& flag : CommandLine::knownFlags())
        if (flag.option == word) return true;
    return false;
}

} // namespace

namespace SelfCheckRanking {

// Each call of makeStore asks for the store of the same name again. Group 55 depends on that name,
// because it writes the file for frecencyStoreName itself before making the store.
Seams Seams::standard() {
    Seams seams;
    seams.makeStore = [] { return Frecency::named(frecencyStoreName); };
    return seams;
}

namespace {

// What the checks of one run share: the rules under check and the store groups 52 to 54 work on.
struct Run {
    Seams seams;
    // Two layers on purpose: the outer pointer is one slot that copies of Run would share, the
    // inner one is the store. The inner pointer is null until group 52 fills it, and group 54
    // empties it again.
    std::shared_ptr<std::shared_ptr<Frecency>> shared =
        std::make_shared<std::shared_ptr<Frecency>>(); // the store of groups 52 to 54
};

// Adds a boost of 300 to the weaker matches and none to the exact one, so the exact band must lie
// more than 300 above the prefix band. With bands of 1000 and 700 the check would fail, because
// 1000 > 1000 is false.
void nameMatchBandsOutweighUsage(Context& c, Run&) {
    const QString query = QStringLiteral("notes");
    const auto exact = Ranking::match(QStringLiteral("notes"), query);
    const auto prefix = Ranking::match(QStringLiteral("notes-2026.txt"), query);
    const auto wordStart = Ranking::match(QStringLiteral("my-notes.txt"), query);
    // The bands are read through these optionals below, so a missing match has to end the check
    // here.
    if (!exact || !prefix || !wordStart) {
        c.fail(QStringLiteral("Ranking: erwartete Treffer wurden gar nicht erkannt"));
        return;
    }
    constexpr double largestBoost = 300;
    const double exactScore = exact->band();
    const double prefixScore = prefix->band() + largestBoost;
    const double wordStartScore = wordStart->band() + largestBoost;
    if (!(exactScore > prefixScore))
        c.fail(QStringLiteral("Ranking: Nutzung hob einen Prefix-Treffer ueber einen exakten"));
    // Both sides carry the same boost, so it cancels out and the order of the two bands decides.
    if (!(prefixScore > wordStartScore))
        c.fail(QStringLiteral("Ranking: Substring-Treffer schlug Prefix-Treffer"));
}

// Records one choice under "termin" and asks for boosts under the same term, a shorter one and an
// unrelated one. All calls use the same moment, so fading with age plays no part in the
// differences.
void learnedTermBoost(Context& c, Run& run) {
    const auto& makeStore = run.seams.makeStore;
    auto store = makeStore();
    // Clears what earlier runs or groups left under this name; old entries would shift the boosts
    // compared below.
    store->reset();
    const QString terminal = QStringLiteral("/System/Applications/Utilities/Terminal.app");
    const double now = nowSeconds();
    store->record(terminal, QStringLiteral("termin"), now);
    const auto forTermin = store->boosts(QStringLiteral("termin"), now);
    const auto forTerm = store->boosts(QStringLiteral("term"), now);
    const auto forRechnung = store->boosts(QStringLiteral("rechnung"), now);
    if (!(boostOf(forTermin, terminal) > 10))
        c.fail(QStringLiteral("Ranking: gewaehlter Treffer holt den Ortsbonus nicht auf ") +
               QStringLiteral("(") + wholeNumber(boostOf(forTermin, terminal)) +
               QStringLiteral(" Punkte, noetig waeren mehr als ") + QString::number(10) +
               QStringLiteral(")"));
    // Tests for the key and not for a value above 0: a document that merely has "termin" in its
    // name must not appear in the table at all.
    if (forTermin.contains(QStringLiteral("/Users/x/Documents/Termine 2024.docx")))
        c.fail(QStringLiteral("Ranking: nie gewaehlter Treffer bekam trotzdem einen Bonus"));
    if (!(boostOf(forTerm, terminal) > 10))
        c.fail(QStringLiteral("Ranking: gelernte Wahl wirkt nicht mehr bei kuerzerer Eingabe"));
    // General use of the entry may still earn points under a foreign term, so the limit is 80 and
    // not 0.
    if (boostOf(forRechnung, terminal) > 80)
        c.fail(QStringLiteral("Ranking: die an \"termin\" gelernte Wahl wirkte auch bei \"rechnung\" (") +
               wholeNumber(boostOf(forRechnung, terminal)) +
               QStringLiteral(" Punkte, allgemeine Nutzung allein darf ") + QStringLiteral("hoechstens ") +
               QString::number(80) + QStringLiteral(" sein)"));
    // The limits above could all hold with equal boosts, for instance 50 under both terms. The
    // strict comparison makes sure that the learned term itself adds something.
    if (!(boostOf(forTermin, terminal) > boostOf(forRechnung, terminal)))
        c.fail(QStringLiteral(
            "Ranking: der gelernte Suchbegriff bringt gar keinen Vorteil gegenueber einem fremden"));
    store->reset();
}

// Groups 52 to 54 share one store.
void frecencyWeightBounded(Context& c, Run& run) {
    // Leaves the store filled at the end, because group 53 continues from this year of use. A
    // reset here would leave the successor without a rival.
    const auto& makeStore = run.seams.makeStore;
    auto& shared = run.shared;
    *shared = makeStore();
    Frecency& store = **shared;
    store.reset();
    for (int d = 0; d < 365; ++d)
        store.record(habit, QStringLiteral("te"), t0 + d * day);
    // Measured one day after the last use on day 364. A plain counter would stand at 365 here, far
    // above the limit, so the check passes only if older uses lose weight or the sum is capped.
    const double weight = store.weight(habit, t0 + 365 * day);
    if (!(weight <= 41.89752406185838))
        c.fail(QStringLiteral("Frecency: ein Jahr taeglicher Nutzung ergab Gewicht ") + wholeNumber(weight) +
               QStringLiteral(", erlaubt sind hoechstens ") + QString::number(40) + QStringLiteral(" ") +
               QStringLiteral("— der Zaehler waechst wieder unbegrenzt"));
}

// Continues on day 365 with the old habit no longer used and the successor chosen daily. It looks
// for the first day on which the successor has the larger boost.
void newChoiceOvertakesOldHabit(Context& c, Run& run) {
    auto& shared = run.shared;
    // The slot is empty if group 52 has not run before; without this test the next line would
    // dereference a null pointer.
    if (!*shared) return;
    Frecency& store = **shared;
    const double n = t0 + 365 * day;
    // Stays empty if the successor never gets ahead within the 31 days, which is kept apart from
    // 0, getting ahead with the very first choice.
    std::optional<int> ahead;
    for (int i = 0; i <= 30; ++i) {
        const double at = n + i * day;
        store.record(successor, QStringLiteral("te"), at);
        if (ahead) continue;
        const auto boosts = store.boosts(QStringLiteral("te"), at);
        // Equal boosts do not count as overtaking. Since i starts at 0, a value of 21 means the
        // 22nd daily choice brought the lead; that still passes, 22 does not.
        if (boostOf(boosts, successor) > boostOf(boosts, habit)) ahead = i;
    }
    // Empties the store but keeps it in the shared slot, since group 54 returns early without one.
    store.reset();
    if (!ahead)
        c.fail(QStringLiteral(
            "Frecency: die neue Wahl ueberholt die alte Gewohnheit NIE — genau der Fall, den Talwin "
            "am 12.08.2026 gemeldet hat"));
    else if (*ahead >= 22)
        c.fail(QStringLiteral("Frecency: die neue Wahl ueberholt die alte Gewohnheit ") +
               QStringLiteral("erst nach ") + QString::number(*ahead) +
               QStringLiteral(" Tagen taeglicher Nutzung"));
}

// The counterpart to group 53: rebuilds the same year of habit, then adds one choice of the
// successor. Together the two groups bound the rule from both sides, so that habits give way
// within weeks but not after one slip.
void singleSlipKeepsTheHabit(Context& c, Run& run) {
    auto& shared = run.shared;
    if (!*shared) return;
    Frecency& store = **shared;
    store.reset();
    for (int d = 0; d < 365; ++d)
        store.record(habit, QStringLiteral("te"), t0 + d * day);
    // The same moment as the last use of the habit (d = 364), so neither side gains from being
    // more recent.
    const double last = t0 + 364 * day;
    store.record(successor, QStringLiteral("te"), last);
    const auto boosts = store.boosts(QStringLiteral("te"), last);
    if (boostOf(boosts, successor) > boostOf(boosts, habit))
        c.fail(QStringLiteral(
            "Frecency: ein einzelner Fehlgriff hat eine gepflegte Gewohnheit sofort verdraengt"));
    store.reset();
    // The arrow reaches through to the inner pointer: this releases the store and leaves the slot
    // empty. It must stay the last statement, because the reference store may dangle afterwards.
    shared->reset();
}

// Writes a store file with plain counts and then opens it through makeStore. The file has to be
// complete and closed before the store is made, and makeStore must open this same file, or the
// values below say nothing about reading the older form.
void olderStoreFileRead(Context& c, Run& run) {
    const auto& makeStore = run.seams.makeStore;
    const double now = nowSeconds();
    // The last use is set to now, so no fading is due and the weights read back can be compared
    // directly with the counts in the file.
    const QString t = fullNumber(now - since2001);
    // Written before the store object exists, as an older version left it.
    AppPaths::dataFolder();
    QFile file(AppPaths::dataFile(frecencyStoreName));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write((QStringLiteral("{\"hits\":{\"/App/Klein.app\":{\"count\":3,\"last\":") + t +
                    QStringLiteral("},\"/App/Gross.app\":{\"count\":900,\"last\":") + t +
                    QStringLiteral("}},\"bound\":{\"te\":{\"/App/Klein.app\":{\"count\":1,\"last\":") + t +
                    QStringLiteral("}}}}"))
                       .toUtf8());
    file.close();
    auto store = makeStore();
    const double small = store->weight(QStringLiteral("/App/Klein.app"), now);
    const double large = store->weight(QStringLiteral("/App/Gross.app"), now);
    const double bound = boostOf(store->boosts(QStringLiteral("te"), now), QStringLiteral("/App/Klein.app"));
    // Allows 0.01 for rounding and the trip through text: a count of 3 must come back as 3,
    // neither dropped nor scaled.
    if (!(std::fabs(small - 3) <= 0.01))
        c.fail(QStringLiteral("Frecency: die alte Ablage wurde nicht uebernommen ") +
               QStringLiteral("(3 Nutzungen kamen als ") + fullNumber(small) +
               QStringLiteral(" an) — Talwins antrainierte Rangfolge waere weg"));
    // A count carried over unchanged would give 900. It has to be limited on reading, since new
    // uses could hardly catch up with it.
    if (!(large <= 40.907524061858375))
        c.fail(QStringLiteral("Frecency: ein alter Zaehler von 900 kam ungekappt als ") + wholeNumber(large) +
               QStringLiteral(" durch — die alte Gewohnheit bleibt uneinholbar"));
    // The entry has a count of 1 under "te" in the file's "bound" part. More than 80 is the range
    // group 51 denies to general use alone, so the term's link must have survived.
    if (!(bound > 80))
        c.fail(
            QStringLiteral("Frecency: die alte Bindung Suchbegriff→Zeile ging bei der Migration verloren"));
    store->reset();
}

// Compares a single use 3650 days ago with a single use yesterday. The old one must keep at least
// 1 point, which sets it apart from an unused entry at 0, and still stay below the recent one.
void longUnusedEntryFades(Context& c, Run& run) {
    const auto& makeStore = run.seams.makeStore;
    auto store = makeStore();
    store->reset();
    const double n1 = t1 + 315360000.0;
    const QString terminal = QStringLiteral("/Applications/Terminal.app");
    const QString yesterday = QStringLiteral("/Applications/Gestern.app");
    store->record(terminal, QStringLiteral("termin"), t1);
    // Recorded without a search term, so this entry competes through general use only, while the
    // old one also has the matching term on its side.
    store->record(yesterday, QString(), n1 - day);
    const auto boosts = store->boosts(QStringLiteral("termin"), n1);
    const double x = boostOf(boosts, terminal);
    const double y = boostOf(boosts, yesterday);
    if (x < 1)
        c.fail(QStringLiteral("Frecency: ein vor zehn Jahren benutzter Eintrag ist auf ") + fullNumber(x) +
               QStringLiteral(" verblasst und damit praktisch nicht mehr von einem nie ") +
               QStringLiteral("benutzten zu unterscheiden"));
    if (boostOf(boosts, QStringLiteral("/Users/x/terminalinfo.docx")) != 0)
        c.fail(QStringLiteral("Frecency: ein nie benutzter Eintrag bekam einen Bonus"));
    if (!(x < y))
        c.fail(QStringLiteral("Frecency: der Bodensatz einer alten Nutzung (") + fullNumber(x) +
               QStringLiteral(") ") + QStringLiteral("schlaegt eine frische Nutzung (") + fullNumber(y) +
               QStringLiteral(") — er muss kleiner sein"));
    store->reset();
}

// Checks that one opening does not make a document preferred, while one start of a program or a
// second use of a document does.
void recentChoiceRanksFirst(Context& c, Run& run) {
    const auto& makeStore = run.seams.makeStore;
    auto store = makeStore();
    store->reset();
    const double now = nowSeconds();
    store->record(invoice, QStringLiteral("re001"), now);
    store->record(invoiceProgram, QStringLiteral("re"), now);
    // The two uses are recorded oldest first, seven days apart, and the second makes this document
    // a repeatedly used one.
    store->record(template_, QStringLiteral("re"), now - 604800.0);
    store->record(template_, QStringLiteral("re"), now);
    QHash<QString, double> forRe;
    // "re001" is the term the invoice was chosen under and "re" its shorter beginning; neither may
    // bring up a document opened once. The table for "re" is kept for the two checks after the
    // loop.
    for (const QString& query : {QStringLiteral("re001"), QStringLiteral("re")}) {
        const auto boosts = store->boosts(query, now);
        if (query == QStringLiteral("re")) forRe = boosts;
        if (boostOf(boosts, invoice) > 0)
            c.fail(QStringLiteral("Frecency: eine einmal geoeffnete Rechnung wurde bei \"") + query +
                   QStringLiteral("\" mit ") + wholeNumber(boostOf(boosts, invoice)) +
                   QStringLiteral(" Punkten bevorzugt"));
    }
    if (!(boostOf(forRe, invoiceProgram) > 0))
        c.fail(
            QStringLiteral("Frecency: ein einmal gestartetes Programm wird nicht mehr bevorzugt — die Regel "
                           "unterdrueckt zu viel"));
    if (!(boostOf(forRe, template_) > 0))
        c.fail(QStringLiteral(
            "Frecency: eine wiederholt benutzte Datei wird nicht bevorzugt — dann lernt die Suche "
            "fuer Dateien gar nichts mehr"));
    store->reset();
}

// Moves time forward by recording an unrelated program, first 40 days and then ten years after t0,
// and looks at what the store still remembers after each step.
void staleEntriesPruned(Context& c, Run& run) {
    const auto& makeStore = run.seams.makeStore;
    auto store = makeStore();
    store->reset();
    store->record(invoice, QString(), t0);
    store->record(template_, QString(), t0);
    store->record(template_, QString(), t0 + day);
    store->record(invoiceProgram, QString(), t0);
    store->record(QStringLiteral("/Applications/Irgendwas.app"), QString(), t0 + 3456000.0);
    if (store->remembers(invoice))
        c.fail(QStringLiteral(
            "Frecency: eine vor 40 Tagen einmal geoeffnete Datei steht immer noch in der Tabelle und "
            "kostet bei jedem Tastendruck Zeit"));
    // Has to be tested before the next record(): after 40 days the twice-used document must still
    // be there, after ten years it must be gone.
    if (!store->remembers(template_))
        c.fail(QStringLiteral(
            "Frecency: eine zweimal benutzte Datei wurde nach 40 Tagen schon vergessen — sie zaehlt "
            "noch und darf nicht verschwinden"));
    store->record(QStringLiteral("/Applications/Irgendwas.app"), QString(), t0 + 315360000.0);
    // A single use is enough to keep a program through the ten years, unlike the invoice, which
    // was also used once and had to be gone after 40 days.
    if (!store->remembers(invoiceProgram))
        c.fail(QStringLiteral(
            "Frecency: ein Programm wurde vergessen — Programme zaehlen ab der ersten Nutzung und "
            "haben immer noch Wirkung"));
    if (store->remembers(template_))
        c.fail(QStringLiteral(
            "Frecency: eine Datei ueberlebte zehn Jahre in der Tabelle — dann schrumpft sie nie"));
    store->reset();
}

// Tries each shortcut on a fresh menu item, so nothing from an earlier binding can hide a failure.
// Commands without a shortcut or without menu modifiers are passed over.
void menuShortcutsBind(Context& c, Run&) {
    for (const Command& command : Commands::all()) {
        const auto shortcut = Commands::shortcut(command);
        if (!shortcut || shortcut->menuModifiers() == 0) continue;
        QAction item; // a menu item that belongs to no menu
        if (!bindShortcut(item, shortcut))
            c.fail(QStringLiteral("Menue: das Kuerzel ") + shortcut->display + QStringLiteral(" fuer \"") +
                   command.title + QStringLiteral("\" laesst sich nicht binden — es wuerde angezeigt, ") +
                   QStringLiteral("aber nicht wirken"));
    }
}

void commandKeycapsMatchLayout(Context& c, Run&) {
    for (const Command& command : Commands::all())
        if (const auto shortcut = Commands::shortcut(command))
            keycapMismatch(c, *shortcut, QLatin1Char('"') + command.title + QLatin1Char('"'));
}

// Hotkeys that are not set are left out; the name in each pair only serves the message.
void hotKeyKeycapsMatchLayout(Context& c, Run&) {
    const QList<std::pair<QString, std::optional<KeyCombo>>> hotkeys{
        {QStringLiteral("Suche"), Settings::hotkey()},
        {QStringLiteral("Zwischenablage"), Settings::clipboardHotkey()},
        {QStringLiteral("Schliessen"), Settings::closeHotkey()},
        {QStringLiteral("Bildschirmfoto"), Settings::screenshotHotkey()},
    };
    for (const auto& [name, combo] : hotkeys)
        if (combo) keycapMismatch(c, *combo, QStringLiteral("das globale Kuerzel ") + name);
}

void closeHotKeyBinds(Context& c, Run&) {
    const auto close = Settings::closeHotkey();
    if (!close) return;
    QAction item;
    if (!bindShortcut(item, close))
        c.fail(QStringLiteral("Menue: das Schliessen-Kuerzel ") + close->display + QStringLiteral(" ") +
               QStringLiteral("laesst sich nicht binden — \"Alles schliessen\" fehlt dann im Menue"));
}

// A mode without a prefix is fine. A prefix that is there must have a length of exactly 1, so an
// empty one is reported as well.
void modePrefixesAreSingleCharacters(Context& c, Run&) {
    for (QueryMode mode : QueryModes::selectableModes()) {
        const auto prefix = QueryModes::prefix(mode);
        if (prefix && prefix->size() != 1)
            c.fail(QStringLiteral("Menue: das Praefix \"") + *prefix + QStringLiteral("\" (") +
                   QueryModes::label(mode) + QStringLiteral(") ") +
                   QStringLiteral("ist kein einzelnes Zeichen und taugt nicht als Menuekuerzel"));
    }
}

void nonMatchIsNoMatch(Context& c, Run&) {
    if (Ranking::match(QStringLiteral("readme.md"), QStringLiteral("zzz")))
        c.fail(QStringLiteral("Ranking: Nicht-Treffer wurde als Treffer gewertet"));
}

// Inspects the request as built, without sending it. An invalid address is passed over here, since
// it has no query to judge.
void updateRequestCarriesNoIdentity(Context& c, Run&) {
    const QNetworkRequest request = UpdateCheck::makeRequest();
    if (request.url().isValid() && request.url().hasQuery())
        c.fail(QStringLiteral(
            "Update: die Anfrage traegt einen Query-String — dort koennte eine Kennung stehen"));
    // The request goes out through get(), which sends no body; only a custom verb would change the
    // method.
    const QVariant verb = request.attribute(QNetworkRequest::CustomVerbAttribute);
    if (verb.isValid())
        c.fail(QStringLiteral("Update: die Anfrage ist kein GET ") + QStringLiteral("(") +
               QString::fromLatin1(verb.toByteArray()) + QStringLiteral(")"));
    // Lists the headers set on the request itself, not those the network layer adds when sending.
    // Any header set in makeRequest(), even a harmless one, makes this check fail.
    if (!request.rawHeaderList().isEmpty())
        c.fail(QStringLiteral(
            "Update: die Anfrage setzt eigene Kopfzeilen — jede davon kann eine Kennung sein"));
}

// Offers the session's cookie jar a test cookie and then asks for it back; nothing is sent.
void updateRequestSendsNoCookies(Context& c, Run&) {
    const auto session = UpdateCheck::makeSession();
    const QUrl probe(QStringLiteral("https://example.invalid/version.json"));
    QNetworkCookieJar* jar = session->cookieJar();
    // Either sign is enough: the jar reports that it took the cookie, or it hands one out for this
    // address. Qt's standard jar takes it, so the session needs a jar of its own that refuses.
    const bool keepsCookies = jar && (jar->setCookiesFromUrl({QNetworkCookie("kennung", "1")}, probe) ||
                                      !jar->cookiesForUrl(probe).isEmpty());
    if (keepsCookies)
        c.fail(QStringLiteral("Update: Cookies sind nicht abgeschaltet — ein Cookie IST eine Kennung"));
    // A network access manager has no cache unless one is set, so any cache found here was added
    // deliberately.
    if (session->cache())
        c.fail(
            QStringLiteral("Update: der Zwischenspeicher ist an — ein ETag wandert damit als Wiedererkennung "
                           "zurueck"));
}

// The candidate's version and build come first, the running ones second. As text "0.10.0" sorts
// before "0.9.0", because "1" comes before "9". The builds 1 and 999 also show that the version
// decides before the build, which only breaks a tie.
void versionsCompareAsNumbers(Context& c, Run&) {
    if (!UpdateCheck::isNewer(QStringLiteral("0.10.0"), 1, QStringLiteral("0.9.0"), 999))
        c.fail(QStringLiteral("Update: 0.10.0 gilt nicht als neuer als 0.9.0 — Versionen werden als Text "
                              "verglichen"));
    if (UpdateCheck::isNewer(QStringLiteral("0.9.0"), 5, QStringLiteral("0.9.0"), 5))
        c.fail(QStringLiteral("Update: die laufende Fassung gilt als veraltet"));
    if (!UpdateCheck::isNewer(QStringLiteral("0.9.0"), 6, QStringLiteral("0.9.0"), 5))
        c.fail(QStringLiteral("Update: ein neuerer Build derselben Version wird nicht erkannt"));
}

void helpOptionsAreKnown(Context& c, Run&) {
    const QStringList words = optionWords();
    // The set reports a repeated word once. Its order can change from run to run, so the list is
    // sorted to keep the report stable.
    QStringList distinct = QSet<QString>(words.begin(), words.end()).values();
    distinct.sort();
    for (const QString& word : distinct)
        if (!isFlag(word) && !CommandLine::knownOptions().contains(word))
            c.fail(QStringLiteral("Argumente: \"") + word + QStringLiteral("\" steht in der Hilfe, ") +
                   QStringLiteral("wird vom Waechter aber abgelehnt"));
}

// Providers listed in pathProviders() are skipped; for the others the symbol named by HitIcons
// must exist.
void resultSymbolsExist(Context& c, Run&) {
    for (const auto& provider : ProviderRegistry::makeAll()) {
        const QString id = provider->id();
        if (LauncherListState::pathProviders().contains(id)) continue;
        const QString symbol = HitIcons::symbolName(id);
        if (!Symbols::exists(symbol))
            c.fail(QStringLiteral("Symbole: \"") + symbol + QStringLiteral("\" fuer ") + id +
                   QStringLiteral(" gibt es nicht — ") + QStringLiteral("die Zeile bliebe leer"));
    }
}

void indexCompletenessRule(Context& c, Run&) {
    struct Row {
        int indexed;
        int onDisk;
        bool incomplete;
    };
    // The shares are about 16 % (incomplete), 93 % and 29 % (both not). A count of -1 must not be
    // taken for a very small one, although it is below every real count.
    static const Row rows[] = {
        {6675, 40798, true}, {37879, 40798, false}, {-1, 40798, false}, {5, 17, false}};
    for (const Row& row : rows)
        if (IndexWatch::isIncomplete(row.indexed, row.onDisk) != row.incomplete)
            c.fail(QStringLiteral("Index-Pruefung: ") + QString::number(row.indexed) +
                   QStringLiteral(" von ") + QString::number(row.onDisk) + QStringLiteral(" muesste ") +
                   (row.incomplete ? QStringLiteral("als unvollstaendig")
                                   : QStringLiteral("NICHT als unvollstaendig")) +
                   QStringLiteral(" gelten"));
}

// The groups in run order, each with its number in the report and the check that carries it out.
struct NamedCheck {
    // Only a label for the report. The position in the table decides the order, so 52, 53 and 54
    // must stay in sequence here.
    int number;
    void (*check)(Context&, Run&);
};
const NamedCheck checks[] = {
    {50, nameMatchBandsOutweighUsage},
    {51, learnedTermBoost},
    {52, frecencyWeightBounded},
    {53, newChoiceOvertakesOldHabit},
    {54, singleSlipKeepsTheHabit},
    {55, olderStoreFileRead},
    {56, longUnusedEntryFades},
    {57, recentChoiceRanksFirst},
    {58, staleEntriesPruned},
    {59, menuShortcutsBind},
    {60, commandKeycapsMatchLayout},
    {61, hotKeyKeycapsMatchLayout},
    {62, closeHotKeyBinds},
    {63, modePrefixesAreSingleCharacters},
    {64, nonMatchIsNoMatch},
    {65, updateRequestCarriesNoIdentity},
    {66, updateRequestSendsNoCookies},
    {67, versionsCompareAsNumbers},
    {68, helpOptionsAreKnown},
    {69, resultSymbolsExist},
    {70, indexCompletenessRule},
};

} // namespace

// Each call creates a fresh Run, so two lists never share a store slot. The closures hold the Run
// jointly, which keeps it alive after this function returns and carries the store from group 52 to
// 54.
QList<SelfCheck::Group> groups(Seams seams) {
    // Has to come before the next line, which moves seams away and leaves makeStore unusable here.
    ServiceSet::require("SelfCheckRanking", "makeStore", seams.makeStore);
    const auto run = std::make_shared<Run>(Run{std::move(seams)});
    QList<SelfCheck::Group> list;
    for (const NamedCheck& named : checks)
        list << SelfCheck::Group{named.number, [run, check = named.check](Context& c) { check(c, *run); }};
    return list;
}

// Compares the letter a shortcut displays with the key it produces on the current layout. A
// display of "Strg+Z" whose key equivalent is "y" is reported.
void keycapMismatch(Context& c, const KeyCombo& combo, const QString& label) {
    // The display text puts the modifier names before the key's own name: "Strg+Umschalt+S".
    static const QStringList modifiers{QStringLiteral("Strg+"), QStringLiteral("Alt+"),
                                       QStringLiteral("Umschalt+"), QStringLiteral("Super+")};
    QString rest = combo.display;
    // Repeats until a full pass removes nothing, so the modifiers may stand in any order.
    // "Umschalt+Strg+S" loses "Umschalt+" in the first pass, because "Strg+" was tried before it,
    // and "Strg+" in the second; the third ends the loop with "S".
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const QString& modifier : modifiers)
            if (rest.startsWith(modifier)) {
                rest = rest.mid(modifier.size());
                stripped = true;
            }
    }
    // Only a single ASCII letter can be compared. Names such as "F5", digits, punctuation and
    // umlauts are passed over, as is an empty rest; the length test comes first because at(0)
    // needs a character.
    if (rest.size() != 1 || !rest.at(0).isLetter() || rest.at(0).unicode() > 127) return;
    const auto produced = combo.menuKeyEquivalent();
    // The key equivalent is compared with the letter in lower case. A combination without one is
    // passed over, not reported.
    if (!produced || *produced == rest.toLower()) return;
    c.fail(QStringLiteral("Kuerzel: ") + label + QStringLiteral(" zeigt ") + combo.display +
           QStringLiteral(", liegt aber ") + QStringLiteral("auf der Taste \"") + *produced +
           QStringLiteral("\" — auf dieser Tastatur ist das eine ") +
           QStringLiteral("andere Taste als die angezeigte"));
}

} // namespace SelfCheckRanking
