/*
 * Checks how the outcomes of the stress test and the self-check become printed lines and an exit
 * status. A table feeds verdict() directly, without running either check. A second test goes
 * through run() with a lambda for the stress test and a single self-check group, and captures the
 * console to see heading, separator and verdict in order.
 */
#include "App/Modes/HeadlessCheckRun.h"
#include "Platform/Console.h"

#include <gtest/gtest.h>

namespace {

const QString rule = QString(60, QLatin1Char('='));
const QString passed =
    QStringLiteral("GUARDS BESTANDEN — Rechner-Filter, Ranking-Baender und Dateiindex-Erreichbarkeit.");

TEST(HeadlessCheckRun, VerdictMatrix) {
    struct Row {
        const char* name;
        bool chaos;
        // Failures come first in the braces and warnings second: {{"f1"}, {}} has to fail, {{},
        // {"w1", "w2"}} does not.
        SelfCheck::Report report;
        QStringList lines;
        int status;
    };
    // Status is 0 only when chaos is true and there are no failures. The passed line depends on
    // the self-check alone, so a failed stress test still prints it above the closing error line.
    const std::vector<Row> rows{
        {"all green", true, {}, {passed, rule, "ALLES GRUEN"}, 0},
        {"warnings alone stay green",
         true,
         {{}, {"w1", "w2"}},
         {"WARNUNGEN (kein Fehlschlag, aber ansehen):", "  ! w1", "  ! w2", passed, rule, "ALLES GRUEN"},
         0},
        {"a self-test failure",
         true,
         {{"f1"}, {}},
         {"GUARDS FEHLGESCHLAGEN:", "  - f1", rule, "FEHLER — siehe oben"},
         1},
        {"a stress-test failure alone", false, {}, {passed, rule, "FEHLER — siehe oben"}, 1},
        {"both, warnings first",
         false,
         {{"f1", "f2"}, {"w"}},
         {"WARNUNGEN (kein Fehlschlag, aber ansehen):", "  ! w", "GUARDS FEHLGESCHLAGEN:", "  - f1", "  - f2",
          rule, "FEHLER — siehe oben"},
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HeadlessCheckRun::Verdict verdict = HeadlessCheckRun::verdict(row.chaos, row.report);
        EXPECT_EQ(verdict.lines, row.lines);
        EXPECT_EQ(verdict.status, row.status);
    }
}

TEST(HeadlessCheckRun, RunsTheStressTestThenWaitsForTheSelfCheck) {
    QStringList printed;
    Console::setCapture([&](const QString& line) { printed << line; });
    SelfCheck::Environment env;
    env.groups = {{1, [](SelfCheck::Context& c) { c.warn(QStringLiteral("nur eine Warnung")); }}};
    bool chaosRan = false;
    const int status = HeadlessCheckRun::run(
        [&] {
            chaosRan = true;
            return true;
        },
        env);
    Console::setCapture(nullptr);
    EXPECT_TRUE(chaosRan);
    EXPECT_EQ(status, 0);
    // The heading and its rule arrive as one captured value with a line break inside, so they fill
    // a single list entry.
    EXPECT_EQ(printed,
              (QStringList{QStringLiteral("Tastlin Selbsttest\n") + rule, QString(60, QLatin1Char('-')),
                           "WARNUNGEN (kein Fehlschlag, aber ansehen):", "  ! nur eine Warnung", passed, rule,
                           "ALLES GRUEN"}));
}

} // namespace
