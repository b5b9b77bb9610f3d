/*
 * Runs the stress test, then the self-test, and folds both outcomes into one block of lines and an
 * exit status. The stress test answers directly, while the self-test hands over its report through
 * a callback, so the runner turns the event loop until the report is there. Working out the
 * verdict is kept apart from running and printing and depends on its two arguments alone.
 */
#include "App/Modes/HeadlessCheckRun.h"

#include "App/Diagnostics/StressRun.h"
#include "Platform/Console.h"
#include "Platform/Dispatch.h"

#include <memory>
#include <optional>

namespace {

const QString title = QStringLiteral("Tastlin Selbsttest\n") + QString(60, QLatin1Char('='));
const QString separator = QString(60, QLatin1Char('-'));
const QString rule = QString(60, QLatin1Char('='));
const QString warningsTitle = QStringLiteral("WARNUNGEN (kein Fehlschlag, aber ansehen):");
const QString failuresTitle = QStringLiteral("GUARDS FEHLGESCHLAGEN:");
const QString passedText =
    QStringLiteral("GUARDS BESTANDEN — Rechner-Filter, Ranking-Baender und Dateiindex-Erreichbarkeit.");
const QString allGreen = QStringLiteral("ALLES GRUEN");
const QString failedVerdict = QStringLiteral("FEHLER — siehe oben");

constexpr double waitStep = 0.05;
constexpr double noLimit = 1e9; // seconds; finite so that the pump's arithmetic stays exact

} // namespace

namespace HeadlessCheckRun {

// A failed stress test with a report free of failures still yields passedText, since that line
// speaks for the self-test alone, followed by failedVerdict and status 1. Warnings are listed but
// leave the status as it is.
Verdict verdict(bool chaosPassed, const SelfCheck::Report& report) {
    Verdict result;
    if (!report.warnings.isEmpty()) {
        result.lines << warningsTitle;
        for (const QString& warning : report.warnings)
            result.lines << QStringLiteral("  ! ") + warning;
    }
    bool ok = chaosPassed;
    if (!report.failures.isEmpty()) {
        result.lines << failuresTitle;
        for (const QString& failure : report.failures)
            result.lines << QStringLiteral("  - ") + failure;
        ok = false;
    } else {
        result.lines << passedText;
    }
    result.lines << rule << (ok ? allGreen : failedVerdict);
    result.status = ok ? 0 : 1;
    return result;
}

int run(const std::function<bool()>& chaos, const SelfCheck::Environment& environment) {
    Console::print(title);
    const bool chaosPassed = chaos();
    Console::print(separator);
    // Shared by the callback and the stop condition; the optional tells a report not yet in from
    // one with no findings.
    auto report = std::make_shared<std::optional<SelfCheck::Report>>();
    SelfCheck::run(environment, [report](const SelfCheck::Report& r) { *report = r; });
    // The self-test's own waits are bounded, so this wait has no limit of its own.
    Dispatch::pump(noLimit, waitStep, [report] { return report->has_value(); });
    // Dereferences the optional, so the wait must have ended with a report in it.
    const Verdict result = verdict(chaosPassed, **report);
    for (const QString& line : result.lines)
        Console::print(line);
    return result.status;
}

} // namespace HeadlessCheckRun

int runHeadlessChecks() {
    return HeadlessCheckRun::run([] { return StressRun::run(true); }, SelfCheck::defaultEnvironment());
}
