/*
 * Runs the scrolling diagnostics over a panel whose only source is scripted, and checks the exit
 * status and printed lines for a list too short to judge and one long enough. A helper builds the
 * controller, captures the console while the check runs and hands back both results, which the
 * test compares.
 */
#include "App/Diagnostics/ScrollCheck.h"
#include "Core/Search/Frecency.h"
#include "Core/Search/SearchEngine.h"
#include "Platform/Clock.h"
#include "Platform/Console.h"
#include "doubles/Platform/X11/FakeWindowSystem.h"
#include "UI/Launcher/LauncherController.h"
#include "support/AnsweringSource.h"
#include "support/QuietController.h"

#include <gtest/gtest.h>

namespace {

// The scrolling diagnostics over a panel whose one source answers every text with `count` files.
struct ScrollRun {
    // Neither expected outcome (0 or 2) equals this start value, so a status that was never
    // assigned cannot pass.
    int status = -1;
    QStringList printed;
};

ScrollRun runWith(int count) {
    auto clock = std::make_shared<ManualClock>(1.8e9);
    auto source = std::make_shared<AnsweringSource>(ProviderID::files, [count](const QString&, QueryMode) {
        QList<SearchHit> hits;
        // The third argument falls by one per hit, so no two hits share it: 30 hits run from 5000
        // to 4971.
        for (int i = 0; i < count; ++i)
            hits << makeHit(QStringLiteral("/home/u/datei-%1.txt").arg(i), QStringLiteral("Datei %1").arg(i),
                            5000 - i, ProviderID::files, QStringLiteral("/home/u"));
        return hits;
    });
    LauncherController controller(
        quietServices({source}, QStringLiteral("scroll-test-frecency.json"), clock));

    ScrollRun run;
    Console::setCapture([&run](const QString& line) { run.printed << line; });
    run.status = ScrollCheck::run(controller);
    // The capture writes into the local run, so it is taken out before that goes away.
    Console::setCapture({});
    controller.hide(false);
    return run;
}

TEST(ScrollDiagnostics, aShortListGivesNoVerdictAndALongOneEndsInOrder) {
    const ScrollRun shortList = runWith(30);
    EXPECT_EQ(shortList.status, 2);
    EXPECT_EQ(shortList.printed, QStringList({"Trefferliste: 30 Zeilen",
                                              "Zu wenige Treffer fuer die Messung — Test sagt nichts aus."}));

    const ScrollRun longList = runWith(80);
    EXPECT_EQ(longList.status, 0) << longList.printed.join('\n').toStdString();
    EXPECT_TRUE(longList.printed.contains("Markierung nach neuer Suche: 0"));
    EXPECT_TRUE(longList.printed.contains("  Auswahl verloren:            0"));
    EXPECT_EQ(longList.printed.last(), "\nSCROLLEN IN ORDNUNG");
}

} // namespace
