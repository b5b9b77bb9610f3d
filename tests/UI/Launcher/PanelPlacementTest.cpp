/*
 * Checks where the launcher panel goes, purely as arithmetic on rectangles and with no window
 * shown: its height, its frame on a given screen, and the choice of that screen.
 */
#include "UI/Launcher/PanelPlacement.h"

#include <gtest/gtest.h>

namespace {

// The second screen starts at x 1000, so a frame that ignored the screen's own origin would show
// up.
const QRect mainScreen(0, 0, 1000, 800);
const QRect secondScreen(1000, 0, 1600, 1000);

} // namespace

TEST(PanelPlacement, heightsFollowRowsAndChips) {
    struct Case {
        int rows;
        bool chips;
        int height;
    };
    // Chips add 37 in both states: 60 + 37 = 97 and 420 + 37 = 457. One row thus gets the same
    // height as three.
    for (const Case& c : {Case{3, false, 420}, Case{0, true, 97}, Case{0, false, 60}, Case{1, true, 457}})
        EXPECT_EQ(PanelPlacement::panelHeight(c.rows, c.chips), c.height) << c.rows << " rows, chips " << c.chips;
}

TEST(PanelPlacement, topEdgeStandsTwelvePercentAboveTheMiddle) {
    // 800 high: middle 400, 96 above it; 680 wide, centred on 500.
    EXPECT_EQ(PanelPlacement::panelFrame(mainScreen, 420), QRect(160, 304, 680, 420));
    // The middle is 500, less 120 gives 380; x is 1000 + (1600 - 680) / 2 = 1460.
    EXPECT_EQ(PanelPlacement::panelFrame(secondScreen, 60), QRect(1460, 380, 680, 60));
}

TEST(PanelPlacement, screenFromTheVariableElseUnderThePointer) {
    // The pointer is on screen 1 while the primary is 0, so an unusable variable yielding 1 shows
    // that the pointer decided.
    const PanelPlacement::ScreenLayout layout{{mainScreen, secondScreen}, 0, QPoint(1200, 500)};
    const PanelPlacement::ScreenLayout pointerNowhere{{mainScreen, secondScreen}, 1, QPoint(-50, -50)};
    struct Case {
        const char* name;
        std::optional<QString> variable;
        int expected;
    };
    const Case cases[] = {
        {"1 names the second screen", QStringLiteral("1"), 1},
        {"0 names the first even with the pointer elsewhere", QStringLiteral("0"), 0},
        {"+1 counts as 1", QStringLiteral("+1"), 1},
        {"2 is out of range", QStringLiteral("2"), 1},
        {"-1 is out of range", QStringLiteral("-1"), 1},
        {"a letter is no number", QStringLiteral("a"), 1},
        {"empty is unset", QStringLiteral(""), 1},
        {"a blank before the digit is no number", QStringLiteral(" 1"), 1},
        {"absent", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PanelPlacement::chooseScreen(layout, c.variable), c.expected) << c.name;
    }
    EXPECT_EQ(PanelPlacement::chooseScreen(pointerNowhere, QStringLiteral("x")), 1) << "the primary screen";
    EXPECT_EQ(PanelPlacement::chooseScreen({}, QStringLiteral("0")), std::nullopt) << "no screen at all";
}
