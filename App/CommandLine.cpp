/*
 * Turns the process arguments into one Decision and then carries it out. decide rejects unknown
 * options, goes through the option table by precedence and fills in the operands; execute answers
 * help, version and usage errors itself and passes the other modes to the caller's handlers. The
 * table from knownFlags feeds both the parsing and the help text, so the two cannot list different
 * options.
 */
#include "App/CommandLine.h"

#include "Core/DecimalParser.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/Console.h"

#include <algorithm>

namespace {

// The texts of the command line, in one place.
const QString helpTitle = QStringLiteral("Tastlin — Launcher fuer Linux\n");
const QString helpFooter = QStringLiteral("\nOhne Argument startet das Fenster.");
const QString unknownArgument = QStringLiteral("Unbekanntes Argument: ");
const QString unknownArgumentHint = QStringLiteral("\nBekannte Argumente zeigt --help.");
const QString unknownModeText = QStringLiteral("Unbekannter Modus ");
const QString knownModesText = QStringLiteral(". Bekannt: ");
const QString versionUnknown =
    QStringLiteral("Tastlin — Version unbekannt: laeuft ohne Installation (direkt aus dem Build-Ordner, nicht aus ~/.local)");
const QString missingHandler = QStringLiteral("Dieser Modus ist in diesem Build nicht enthalten: ");

// Stands in for an option name in the missing-handler message, because starting the window has no
// row in the table.
const QString windowName = QStringLiteral("Fenster");

const QString modeOption = QStringLiteral("--mode");
const QString msOption = QStringLiteral("--ms");

// Looks only at the first occurrence of the option and takes the next word whatever it is. An
// option standing last has no operand and counts as not given.
std::optional<QString> operand(const QStringList& args, const QString& option) {
    const qsizetype at = args.indexOf(option);
    if (at < 0 || at + 1 >= args.size()) return std::nullopt;
    return args.at(at + 1);
}

// The operands the flag takes from args, or nothing when it is absent or lacks a required word.
std::optional<QStringList> operandsOf(const CommandLine::Flag& flag, const QStringList& args) {
    using O = CommandLine::Operands;
    const qsizetype at = args.indexOf(flag.option);
    if (at < 0) return std::nullopt;
    // Only words after the option count. For "--pick foo" one word is left where two are needed,
    // so the row yields nothing and decide moves on to the next one.
    const QStringList after = args.mid(at + 1);
    switch (flag.operands) {
    case O::none: return QStringList{};
    case O::one: return after.size() >= 1 ? std::optional(after.first(1)) : std::nullopt;
    case O::two: return after.size() >= 2 ? std::optional(after.first(2)) : std::nullopt;
    // The smaller of 1 and the number of words left, so "--show" alone gives an empty list and
    // still selects its mode.
    case O::optionalOne: return after.first(std::min<qsizetype>(1, after.size()));
    case O::rest: return after;
    }
    return std::nullopt;
}

// Returns null for modes without a row: startApplication, unknownArgument and unknownSearchMode.
const CommandLine::Flag* flagOf(CommandLine::Mode mode) {
    const auto& flags = CommandLine::knownFlags();
    const auto row = std::find_if(flags.begin(), flags.end(), [&](const CommandLine::Flag& f) { return f.mode == mode; });
    return row == flags.end() ? nullptr : &*row;
}

// The table's rows in the order decide tries them.
const QList<const CommandLine::Flag*>& byPrecedence() {
    static const QList<const CommandLine::Flag*> rows = [] {
        QList<const CommandLine::Flag*> sorted;
        // The pointers lead into the static list of knownFlags, which is never changed after it is
        // built, so they stay valid.
        for (const CommandLine::Flag& flag : CommandLine::knownFlags()) sorted << &flag;
        // std::sort keeps no order among equal elements. The precedences 0 to 14 are each used
        // once, and a new row needs a number of its own for the choice to stay fixed.
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto* a, const auto* b) { return a->precedence < b->precedence; });
        return sorted;
    }();
    return rows;
}

QString optionName(CommandLine::Mode mode) {
    if (mode == CommandLine::Mode::startApplication) return windowName;
    const CommandLine::Flag* flag = flagOf(mode);
    return flag ? flag->option : QString();
}

} // namespace

namespace CommandLine {

const QList<Flag>& knownFlags() {
    using M = Mode;
    using O = Operands;
    // option, mode, operands, precedence, help text; in the order --help prints them.
    static const QList<Flag> flags{
        {QStringLiteral("--help"), M::help, O::none, 0, QStringLiteral("diese Liste")},
        {QStringLiteral("--version"), M::version, O::none, 1, QStringLiteral("Version und Buildnummer")},
        {QStringLiteral("--search"), M::search, O::one, 13,
         QStringLiteral("<text> [--mode f|d|o|a|=|v|p|s|i|w] — echte Suche, mit Zeiten")},
        {QStringLiteral("--paths"), M::paths, O::one, 11, QStringLiteral("<text> — nur die gefundenen Pfade")},
        {QStringLiteral("--pick"), M::pick, O::two, 12,
         QStringLiteral("<begriff> <id> — eine Wahl aufzeichnen wie ein Enter im Fenster")},
        {QStringLiteral("--clips"), M::clips, O::none, 4, QStringLiteral("Zwischenablage-Verlauf")},
        {QStringLiteral("--wouldremove"), M::wouldRemove, O::one, 3,
         QStringLiteral("<programmpfad> — was eine Deinstallation faende (loescht nichts)")},
        {QStringLiteral("--indexcheck"), M::indexCheck, O::rest, 6,
         QStringLiteral("[ordner …] — Dateiindex gegen den Bestand; rc 0 voll, 1 lueckenhaft, 2 kein Urteil")},
        {QStringLiteral("--dumpstate"), M::dumpState, O::none, 7,
         QStringLiteral("fragt die LAUFENDE App, ohne den Fokus anzufassen")},
        {QStringLiteral("--show"), M::show, O::optionalOne, 8,
         QStringLiteral("[text] — Panel der LAUFENDEN App oeffnen und Text setzen")},
        {QStringLiteral("--hotkeys"), M::hotkeys, O::none, 10,
         QStringLiteral("Tastenkuerzel wirklich registrieren und melden")},
        {QStringLiteral("--keytest"), M::keyTest, O::none, 5, QStringLiteral("Tastendispatch")},
        {QStringLiteral("--scrolltest"), M::scrollTest, O::none, 9, QStringLiteral("Scrollverhalten")},
        {QStringLiteral("--type"), M::type, O::one, 14, QStringLiteral("<text> [--ms N] — tippen simulieren")},
        {QStringLiteral("--test"), M::test, O::none, 2, QStringLiteral("Selbsttest inklusive Chaos-Test")},
    };
    return flags;
}

const QStringList& knownOptions() {
    static const QStringList options{modeOption, msOption};
    return options;
}

QStringList helpLines() {
    QStringList lines{helpTitle};
    // The option is padded to 14 characters so the descriptions line up. "--wouldremove" has 13
    // and gets a single space; a word of 14 or more would run into its description.
    for (const Flag& flag : knownFlags()) lines << QStringLiteral("  ") + flag.option.leftJustified(14) + flag.description;
    lines << helpFooter;
    return lines;
}

QString versionText() {
    const QString version = AppIdentity::version();
    // An empty version is taken to mean that the program runs without being installed. An empty
    // build number alone only puts a question mark in its place.
    if (version.isEmpty()) return versionUnknown;
    const QString build = AppIdentity::build();
    return QStringLiteral("Tastlin ") + version + QStringLiteral(" (Build ") +
           (build.isEmpty() ? QStringLiteral("?") : build) + QLatin1Char(')');
}

Decision decide(const QStringList& args) {
    Decision d;
    // --help answers whatever else stands beside it, even an unknown word.
    if (args.contains(flagOf(Mode::help)->option)) {
        d.mode = Mode::help;
        return d;
    }
    // Every word starting with two dashes is checked, operands included, so a search text such as
    // "--foo" is rejected as an unknown argument. The first such word is the one reported.
    for (const QString& word : args) {
        if (!word.startsWith(QStringLiteral("--"))) continue;
        if (!knownOptions().contains(word) && !std::any_of(knownFlags().begin(), knownFlags().end(),
                                                           [&](const Flag& f) { return f.option == word; })) {
            d.mode = Mode::unknownArgument;
            d.operands = {word};
            return d;
        }
    }
    // The first row that gets its operands wins, not the option written first: "--search foo
    // --clips" runs clips, with precedence 4 against 13. If no row matches, as with "--search"
    // alone, the mode stays startApplication.
    for (const Flag* flag : byPrecedence()) {
        const auto taken = operandsOf(*flag, args);
        if (!taken) continue;
        d.mode = flag->mode;
        d.operands = *taken;
        break;
    }
    if (d.mode == Mode::search) {
        if (const auto code = operand(args, modeOption)) {
            const auto& modes = QueryModes::allCases();
            // A mode without a prefix equals no word, so it cannot be chosen this way.
            const auto match = std::find_if(modes.begin(), modes.end(),
                                            [&](QueryMode m) { return QueryModes::prefix(m) == *code; });
            if (match == modes.end()) {
                d.mode = Mode::unknownSearchMode;
                // The rejected word replaces the search text, because the error message prints the
                // first operand.
                d.operands = {*code};
                return d;
            }
            d.searchMode = *match;
        }
    }
    // The option counts only together with --type. A word that does not parse as a number leaves
    // the default of 60: "--type hi --ms abc" behaves like "--type hi".
    if (d.mode == Mode::type)
        if (const auto ms = operand(args, msOption))
            if (const auto value = DecimalParser::parseInt64(*ms)) d.msPerKey = *value;
    return d;
}

int execute(const Decision& decision, const Handlers& handlers) {
    switch (decision.mode) {
    case Mode::help:
        for (const QString& line : helpLines()) Console::print(line);
        return 0;
    case Mode::unknownArgument:
        // value(0) gives an empty string for an empty list, so a hand-made decision without
        // operands can be printed as well.
        Console::print(unknownArgument + decision.operands.value(0) + unknownArgumentHint);
        return 2;
    case Mode::version:
        Console::print(versionText());
        return 0;
    case Mode::unknownSearchMode: {
        QStringList prefixes;
        for (QueryMode m : QueryModes::allCases())
            if (const auto p = QueryModes::prefix(m)) prefixes << *p;
        Console::print(unknownModeText + QLatin1Char('"') + decision.operands.value(0) + QLatin1Char('"') +
                       knownModesText + prefixes.join(QLatin1Char(' ')));
        // Usage errors and missing handlers end with status 2, help and version with 0; other
        // modes return what their handler reports.
        return 2;
    }
    default:
        break;
    }
    const auto handler = handlers.find(decision.mode);
    // A handler that is registered but empty counts as missing, since calling an empty
    // std::function would throw.
    if (handler == handlers.end() || !handler->second) {
        Console::print(missingHandler + optionName(decision.mode));
        return 2;
    }
    return handler->second(decision);
}

} // namespace CommandLine
