#include "App/CommandLine.h"

#include "Core/DecimalParser.h"
#include "Platform/AppIdentity.h"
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

qsizetype position(const QStringList& args, const QString& option) { return args.indexOf(option); }

std::optional<QString> operand(const QStringList& args, const QString& option, qsizetype offset = 1) {
    const qsizetype at = position(args, option);
    if (at < 0 || at + offset >= args.size()) return std::nullopt;
    return args.at(at + offset);
}

bool present(const QStringList& args, const QString& option) { return position(args, option) >= 0; }

QString optionName(CommandLine::Mode mode) {
    using M = CommandLine::Mode;
    switch (mode) {
    case M::test: return QStringLiteral("--test");
    case M::wouldRemove: return QStringLiteral("--wouldremove");
    case M::clips: return QStringLiteral("--clips");
    case M::keyTest: return QStringLiteral("--keytest");
    case M::indexCheck: return QStringLiteral("--indexcheck");
    case M::dumpState: return QStringLiteral("--dumpstate");
    case M::show: return QStringLiteral("--show");
    case M::scrollTest: return QStringLiteral("--scrolltest");
    case M::hotkeys: return QStringLiteral("--hotkeys");
    case M::paths: return QStringLiteral("--paths");
    case M::pick: return QStringLiteral("--pick");
    case M::search: return QStringLiteral("--search");
    case M::type: return QStringLiteral("--type");
    case M::startApplication: return QStringLiteral("Fenster");
    default: return QString();
    }
}

} // namespace

namespace CommandLine {

const QList<Flag>& knownFlags() {
    static const QList<Flag> flags{
        {QStringLiteral("--help"), QStringLiteral("diese Liste")},
        {QStringLiteral("--version"), QStringLiteral("Version und Buildnummer")},
        {QStringLiteral("--search"), QStringLiteral("<text> [--mode f|d|o|a|=|v|p|s|i|w] — echte Suche, mit Zeiten")},
        {QStringLiteral("--paths"), QStringLiteral("<text> — nur die gefundenen Pfade")},
        {QStringLiteral("--pick"), QStringLiteral("<begriff> <id> — eine Wahl aufzeichnen wie ein Enter im Fenster")},
        {QStringLiteral("--clips"), QStringLiteral("Zwischenablage-Verlauf")},
        {QStringLiteral("--wouldremove"),
         QStringLiteral("<programmpfad> — was eine Deinstallation faende (loescht nichts)")},
        {QStringLiteral("--indexcheck"),
         QStringLiteral("[ordner …] — Dateiindex gegen den Bestand; rc 0 voll, 1 lueckenhaft, 2 kein Urteil")},
        {QStringLiteral("--dumpstate"), QStringLiteral("fragt die LAUFENDE App, ohne den Fokus anzufassen")},
        {QStringLiteral("--show"), QStringLiteral("[text] — Panel der LAUFENDEN App oeffnen und Text setzen")},
        {QStringLiteral("--hotkeys"), QStringLiteral("Tastenkuerzel wirklich registrieren und melden")},
        {QStringLiteral("--keytest"), QStringLiteral("Tastendispatch")},
        {QStringLiteral("--scrolltest"), QStringLiteral("Scrollverhalten")},
        {QStringLiteral("--type"), QStringLiteral("<text> [--ms N] — tippen simulieren")},
        {QStringLiteral("--test"), QStringLiteral("Selbsttest inklusive Chaos-Test")},
    };
    return flags;
}

const QStringList& knownOptions() {
    static const QStringList options{QStringLiteral("--mode"), QStringLiteral("--ms")};
    return options;
}

QStringList helpLines() {
    QStringList lines{helpTitle};
    for (const Flag& flag : knownFlags()) lines << QStringLiteral("  ") + flag.option.leftJustified(14) + flag.description;
    lines << helpFooter;
    return lines;
}

QString versionText() {
    const QString version = AppIdentity::version();
    if (version.isEmpty()) return versionUnknown;
    const QString build = AppIdentity::build();
    return QStringLiteral("Tastlin ") + version + QStringLiteral(" (Build ") +
           (build.isEmpty() ? QStringLiteral("?") : build) + QLatin1Char(')');
}

Decision decide(const QStringList& args) {
    Decision d;
    if (present(args, QStringLiteral("--help"))) {
        d.mode = Mode::help;
        return d;
    }
    for (const QString& word : args) {
        if (!word.startsWith(QStringLiteral("--"))) continue;
        const bool known = knownOptions().contains(word) ||
                           std::any_of(knownFlags().begin(), knownFlags().end(),
                                       [&](const Flag& f) { return f.option == word; });
        if (!known) {
            d.mode = Mode::unknownArgument;
            d.operands = {word};
            return d;
        }
    }
    auto plain = [&](const char* option, Mode mode) {
        if (!present(args, QString::fromLatin1(option))) return false;
        d.mode = mode;
        return true;
    };
    auto withOperand = [&](const char* option, Mode mode) {
        const auto value = operand(args, QString::fromLatin1(option));
        if (!value) return false;
        d.mode = mode;
        d.operands = {*value};
        return true;
    };
    if (plain("--version", Mode::version)) return d;
    if (plain("--test", Mode::test)) return d;
    if (withOperand("--wouldremove", Mode::wouldRemove)) return d;
    if (plain("--clips", Mode::clips)) return d;
    if (plain("--keytest", Mode::keyTest)) return d;
    if (present(args, QStringLiteral("--indexcheck"))) {
        d.mode = Mode::indexCheck;
        d.operands = args.mid(position(args, QStringLiteral("--indexcheck")) + 1);
        return d;
    }
    if (plain("--dumpstate", Mode::dumpState)) return d;
    if (present(args, QStringLiteral("--show"))) {
        d.mode = Mode::show;
        if (const auto text = operand(args, QStringLiteral("--show"))) d.operands = {*text};
        return d;
    }
    if (plain("--scrolltest", Mode::scrollTest)) return d;
    if (plain("--hotkeys", Mode::hotkeys)) return d;
    if (withOperand("--paths", Mode::paths)) return d;
    if (const auto query = operand(args, QStringLiteral("--pick"))) {
        if (const auto id = operand(args, QStringLiteral("--pick"), 2)) {
            d.mode = Mode::pick;
            d.operands = {*query, *id};
            return d;
        }
    }
    if (withOperand("--search", Mode::search)) {
        if (const auto code = operand(args, QStringLiteral("--mode"))) {
            const auto& modes = QueryModes::allCases();
            const auto match = std::find_if(modes.begin(), modes.end(),
                                            [&](QueryMode m) { return QueryModes::prefix(m) == *code; });
            if (match == modes.end()) {
                d.mode = Mode::unknownSearchMode;
                d.operands = {*code};
                return d;
            }
            d.searchMode = *match;
        }
        return d;
    }
    if (withOperand("--type", Mode::type)) {
        if (const auto ms = operand(args, QStringLiteral("--ms")))
            if (const auto value = DecimalParser::parseInt64(*ms)) d.msPerKey = *value;
        return d;
    }
    d.mode = Mode::startApplication;
    return d;
}

int execute(const Decision& decision, const Handlers& handlers) {
    switch (decision.mode) {
    case Mode::help:
        for (const QString& line : helpLines()) Console::print(line);
        return 0;
    case Mode::unknownArgument:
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
        return 2;
    }
    default:
        break;
    }
    const auto handler = handlers.find(decision.mode);
    if (handler == handlers.end() || !handler->second) {
        Console::print(missingHandler + optionName(decision.mode));
        return 2;
    }
    return handler->second(decision);
}

} // namespace CommandLine
