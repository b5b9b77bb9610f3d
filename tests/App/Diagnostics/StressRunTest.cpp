/*
 * Runs the stress test once with its defaults and twice with a hook that breaks the engine,
 * checking the returned verdict and the captured console lines together. The default run has to
 * pass. A freeze that does nothing and an engine without providers both have to fail.
 */
#include "App/Diagnostics/StressRun.h"
#include "Core/Search/SearchEngine.h"
#include "Platform/Console.h"

#include <gtest/gtest.h>

namespace {

struct Printed {
    Printed() {
        Console::setCapture([this](const QString& line) { lines << line; });
    }
    // The callback holds this object's address, so it has to leave Console before the lines are
    // destroyed.
    ~Printed() { Console::setCapture(nullptr); }
    QStringList lines;
};

TEST(StressRun, TheRealEngineHoldsItsFrozenList) {
    Printed printed;
    EXPECT_TRUE(StressRun::run(true));
    EXPECT_EQ(
        printed.lines.value(0),
        QStringLiteral("Phase A  (Freeze aktiv)   : sichtbare Zeilen bewegt = 0, Auswahl verloren = 0"));
    EXPECT_EQ(printed.lines.value(1),
              QStringLiteral("Phase B  (Freeze aus)     : sichtbare Zeilen bewegt = 8  — muss > 0 "
                             "sein, sonst misst der Test nichts"));
    EXPECT_EQ(
        printed.lines.last(),
        QStringLiteral("CHAOS-TEST BESTANDEN — Freeze haelt, und der Test kann nachweislich durchfallen."));
}

TEST(StressRun, AnEngineThatIgnoresTheFreezeFails) {
    Printed printed;
    StressRun::Hooks hooks;
    // With the freeze a no-op, the list moves the same 8 times that phase B counts in the default
    // run.
    hooks.freeze = [](SearchEngine&, const QString&) {};
    EXPECT_FALSE(StressRun::run(false, hooks));
    EXPECT_EQ(printed.lines,
              (QStringList{QStringLiteral("  FEHLER: Die Liste hat sich 8x unter dem Cursor bewegt."),
                           QStringLiteral("  FEHLER: Die Auswahl ging 8x verloren."),
                           QStringLiteral("CHAOS-TEST FEHLGESCHLAGEN")}));
}

TEST(StressRun, AnEngineThatPublishesNothingIsCaughtAsBlind) {
    Printed printed;
    StressRun::Hooks hooks;
    // Without providers there is no list to move, so the unfrozen phase counts nothing either, and
    // that must not pass as a freeze that held.
    hooks.makeEngine = [](QList<std::shared_ptr<Provider>>) {
        return std::make_unique<SearchEngine>(QList<std::shared_ptr<Provider>>{});
    };
    EXPECT_FALSE(StressRun::run(false, hooks));
    EXPECT_TRUE(printed.lines.contains(
        QStringLiteral("  FEHLER: Ohne Freeze bewegte sich ebenfalls nichts. Der Test ist blind —")));
    EXPECT_EQ(printed.lines.last(), QStringLiteral("CHAOS-TEST FEHLGESCHLAGEN"));
}

} // namespace
