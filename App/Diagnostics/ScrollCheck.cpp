/*
 * Searches in the launcher, moves the selection down 120 times while new results are injected, and
 * checks that it stays present and visible and that the list does not jump back. run() returns 0
 * when that holds, 1 when it does not, and 2 when the list is too short or has no height, so that
 * nothing was measured. Searches deliver while Dispatch::pump() runs, so each one is followed by a
 * wait before its results are read.
 */
#include "App/Diagnostics/ScrollCheck.h"

#include "App/RealLauncher.h"
#include "Platform/Console.h"
#include "Platform/Desktop/Activation.h"
#include "Platform/Dispatch.h"
#include "UI/Launcher/LauncherController.h"

namespace ScrollCheck {

namespace {

const char* const tooFewText = "Zu wenige Treffer fuer die Messung — Test sagt nichts aus.";
const char* const noHeightText = "Sichtfenster hat keine Hoehe — der Test wuerde nichts pruefen.";
const char* const notAtTopText = "  -> FALSCH: eine neue Suche muss oben beginnen";
const char* const passedText = "\nSCROLLEN IN ORDNUNG";
const char* const failedText = "\nSCROLLEN DEFEKT";

constexpr double searchWait = 1.2;
constexpr double step = 0.02;
// A list of 30 rows gives status 2; 31 rows are enough.
constexpr int minimumRows = 31;
constexpr int moves = 120;

void print(const QString& line) {
    Console::print(line);
}

} // namespace

int run(LauncherController& controller) {
    controller.showGeneral();
    controller.searchForTests(QStringLiteral("e"));
    Dispatch::pump(searchWait, step);

    const int rows = static_cast<int>(controller.results().size());
    print(QStringLiteral("Trefferliste: %1 Zeilen").arg(rows));
    if (rows < minimumRows) {
        print(QString::fromUtf8(tooFewText));
        return 2;
    }
    // The range is half open: 0..<8 means rows 0 to 7, and an end that is not above the start
    // means nothing is visible.
    const QPair<int, int> visible = controller.visibleRowRangeForTests();
    if (visible.second <= visible.first) {
        print(QString::fromUtf8(noHeightText));
        return 2;
    }
    print(QStringLiteral("Sichtbar zu Beginn: %1..<%2").arg(visible.first).arg(visible.second));

    // A new search starts at the top.
    for (int i = 0; i < 3; ++i)
        controller.moveSelection(1);
    controller.searchForTests(QStringLiteral("er"));
    Dispatch::pump(searchWait, step);
    const std::optional<int> selected = controller.selectedRowForTests();
    print(QStringLiteral("Markierung nach neuer Suche: ") +
          (selected ? QString::number(*selected) : QStringLiteral("keine")));
    print(QStringLiteral("  Zeilen: %1, oberste: %2")
              .arg(controller.results().size())
              .arg(controller.topRowIDForTests().value_or(QStringLiteral("-"))));
    print(QStringLiteral("  markiert: ") + controller.selectedID().value_or(QStringLiteral("-")));
    if (!selected || *selected != 0) {
        print(QString::fromUtf8(notAtTopText));
        return 1;
    }

    controller.searchForTests(QStringLiteral("e"));
    Dispatch::pump(searchWait, step);
    int previousOffset = controller.scrollOffsetForTests();
    int previousRow = controller.selectedRowForTests().value_or(0);
    int lost = 0;
    int outside = 0;
    int jumpedBack = 0;
    for (int j = 1; j <= moves; ++j) {
        controller.moveSelection(1);
        // Runs at moves 9, 18 and so on up to 117, thirteen times in all, and before the row is
        // read, so the selection has to survive it.
        if (j % 9 == 0) controller.injectWaveForTests(12, j);
        const std::optional<int> row = controller.selectedRowForTests();
        if (!row) {
            ++lost;
            // The previous row and offset stay those of the last move that had a selection.
            continue;
        }
        const QPair<int, int> shown = controller.visibleRowRangeForTests();
        if (shown.second > shown.first && (*row < shown.first || *row >= shown.second)) ++outside;
        const int offset = controller.scrollOffsetForTests();
        // Going back counts only while the row number grows. The offsets are whole numbers, so a
        // step from 100 to 99 counts and an unchanged 100 does not.
        if (*row > previousRow && offset + 0.5 < previousOffset) ++jumpedBack;
        previousRow = *row;
        previousOffset = offset;
    }
    print(QStringLiteral("  Auswahl verloren:            %1").arg(lost));
    print(QStringLiteral("  Auswahl ausserhalb des Bilds: %1").arg(outside));
    print(QStringLiteral("  Anzeige sprang zurueck:       %1").arg(jumpedBack));
    const bool passed = lost == 0 && outside == 0 && jumpedBack == 0;
    print(QString::fromUtf8(passed ? passedText : failedText));
    return passed ? 0 : 1;
}

int run() {
    Activation::setPolicy(Activation::Policy::accessory);
    const std::unique_ptr<LauncherController> controller = RealLauncher::make();
    const int status = run(*controller);
    controller->hide(false);
    return status;
}

} // namespace ScrollCheck
