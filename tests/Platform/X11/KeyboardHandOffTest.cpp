/*
 * Drives the keyboard hand-off as a plain state machine, without an X server: each call gets a
 * made-up time and returns the steps the server would be asked for. One test runs a table of
 * stories, from a hot key's press to the point where the typed keys reach the panel or return to
 * the editor. The other runs two holds through one object to show that nothing carries over, and
 * reads the trace. Time moves only through the arguments, so a story of many seconds runs at once.
 */
#include "Platform/X11/KeyboardHandOff.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Stage = KeyboardHandOff::Stage;
using Grip = KeyboardHandOff::Grip;
using Kind = KeyboardHandOff::Step::Kind;
using namespace std::chrono_literals;

// The ids only have to differ from each other, but the trace test spells both out in hex, so a
// change here must be made there too.
constexpr std::uint32_t editor = 0x600001;
constexpr std::uint32_t panel = 0x800003;
// The X protocol's event codes for KeyPress and KeyRelease.
constexpr std::uint8_t press = 2, release = 3;

// One input to the hand-off at a time after the first press (ms), and what it must ask of the server.
struct Input {
    // An input that lists no steps is a check as well: the hand-off must then ask for nothing.
    // pressWhileKept is a hot key pressed while keys are already being collected.
    enum class What { press, pressWhileKept, hold, shown, active, gone, key, tick } what;
    int atMs = 0;
    std::vector<Kind> steps = {};
    // For a deliver step: where, and how many keys.
    std::uint32_t window = 0;
    std::size_t keys = 0;
};
using W = Input::What;

// stage and grip are compared once, after the last input; what happens in between is checked
// through the steps.
struct Case {
    std::string name;
    std::vector<Input> inputs;
    Stage stage;
    Grip grip;
};

// The hand-off from the press to the panel, or back, as a table: each row a press's story.
TEST(KeyboardHandOff, everyStoryEndsWithTheKeysWhereTheyBelong) {
    // Both limits count from the press, not from the hold 5 ms later: a tick at limit - 1 does
    // nothing and one at the limit acts. The rows also use fixed times, which fit only while the
    // freeze limit lies below 1100 ms and the panel limit above 4600 ms.
    const int freeze = static_cast<int>(KeyboardHandOff::freezeLimit.count());
    const int wait = static_cast<int>(KeyboardHandOff::panelWaitLimit.count());
    // Without a hold the freeze limit ends in thaw; with one it ends in keep, and from then on
    // keys are collected until a deliver. In the slow window manager row, keep comes at the freeze
    // limit, two keys follow, the tick at wait - 1 still asks for nothing, and the activation in
    // that same millisecond delivers both keys to the panel.
    const std::vector<Case> cases = {
        {"panel active while frozen: the freeze ends, the server hands the keys on",
         {{W::press, 0}, {W::hold, 5}, {W::shown, 10}, {W::active, 40, {Kind::thaw}}},
         Stage::idle,
         Grip::none},
        {"a hot key that opens nothing to type into: let go at once",
         {{W::press, 0}, {W::gone, 5, {Kind::thaw}}},
         Stage::idle,
         Grip::none},
        {"nobody answers the press: the freeze ends at its limit",
         {{W::press, 0}, {W::tick, freeze - 1}, {W::tick, freeze, {Kind::thaw}}},
         Stage::idle,
         Grip::none},
        {"window manager slower than the freeze: keys kept, then all go to the panel",
         {{W::press, 0},
          {W::hold, 5},
          {W::shown, 10},
          {W::tick, freeze, {Kind::keep}},
          {W::key, freeze + 100},
          {W::key, freeze + 150},
          {W::tick, wait - 1},
          {W::active, wait - 1, {Kind::deliver}, panel, 2}},
         Stage::idle,
         Grip::none},
        {"stall of 4.5 s: nothing goes anywhere before the panel has the keyboard",
         {{W::press, 0},
          {W::hold, 5},
          {W::shown, 10},
          {W::tick, freeze, {Kind::keep}},
          {W::key, 1500},
          {W::key, 2500},
          {W::tick, 3000},
          {W::key, 3500},
          {W::tick, 4500},
          {W::active, 4600, {Kind::deliver}, panel, 3}},
         Stage::idle,
         Grip::none},
        {"the panel never comes: the kept keys go back to the editor at the limit",
         {{W::press, 0},
          {W::hold, 5},
          {W::tick, freeze, {Kind::keep}},
          {W::key, 1200},
          {W::tick, wait - 1},
          {W::tick, wait, {Kind::deliver}, editor, 1}},
         Stage::idle,
         Grip::none},
        {"closed before it had the keyboard: the kept keys go back to the editor",
         {{W::press, 0},
          {W::hold, 5},
          {W::shown, 6},
          {W::tick, freeze, {Kind::keep}},
          {W::key, 1200},
          {W::gone, 1300, {Kind::deliver}, editor, 1}},
         Stage::idle,
         Grip::none},
        {"the hold asked for after the freeze ended: frozen again from the press on",
         {{W::press, 0}, {W::tick, freeze, {Kind::thaw}}, {W::hold, freeze + 10, {Kind::freezeAgain}}},
         Stage::held,
         Grip::frozen},
        {"a second hot key while kept: keys stay kept and go to the panel it shows",
         {{W::press, 0},
          {W::hold, 5},
          {W::tick, freeze, {Kind::keep}},
          {W::key, 1100},
          {W::pressWhileKept, 1200},
          {W::hold, 1210},
          {W::shown, 1220},
          {W::active, 1300, {Kind::deliver}, panel, 1}},
         Stage::idle,
         Grip::none},
        {"a second hot key while kept that closes the panel: keys back to the editor",
         {{W::press, 0},
          {W::hold, 5},
          {W::shown, 6},
          {W::tick, freeze, {Kind::keep}},
          {W::key, 1100},
          {W::pressWhileKept, 1200},
          {W::gone, 1210, {Kind::deliver}, editor, 1}},
         Stage::idle,
         Grip::none},
        {"activations and closings without a hold change nothing",
         {{W::active, 0}, {W::gone, 10}, {W::shown, 20}, {W::tick, 100000}},
         Stage::idle,
         Grip::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each story, so no row depends on the one before it.
        KeyboardHandOff handOff;
        // The clock is read once as the origin; all later times are offsets from it.
        const auto start = KeyboardHandOff::Clock::now();
        // The server's timestamps run apart from the clock: each use raises the number by one,
        // which gives every event a distinct, rising time for the order check below.
        std::uint32_t time = 1000;
        for (const Input& input : c.inputs) {
            const auto now = start + std::chrono::milliseconds(input.atMs);
            std::vector<KeyboardHandOff::Step> steps;
            switch (input.what) {
            case W::press:
                // The editor is passed as the window to go back to, which the returning stories
                // expect in their deliver step.
                steps = handOff.pressed(now, ++time, editor, true);
                break;
            case W::pressWhileKept:
                // This press names no window. The story that closes the panel afterwards still
                // expects the editor, so the window from the first press must survive the second.
                steps = handOff.pressed(now, ++time, 0, false);
                break;
            case W::hold:
                steps = handOff.hold(now);
                break;
            case W::shown:
                steps = handOff.panelShown(now, panel);
                break;
            case W::active:
                steps = handOff.panelActive(now);
                break;
            case W::gone:
                steps = handOff.panelGone(now);
                break;
            case W::key:
                // One typed key is two entries, a press and its release. keep returns no steps, so
                // key rows list none.
                handOff.keep({press, 38, 0, ++time});
                handOff.keep({release, 38, 0, ++time});
                break;
            case W::tick:
                steps = handOff.tick(now);
                break;
            }
            std::vector<Kind> kinds;
            for (const auto& step : steps)
                kinds.push_back(step.kind);
            // The whole list is compared, so an extra step, a missing one or a wrong order fails.
            EXPECT_EQ(kinds, input.steps) << "at " << input.atMs << " ms";
            for (const auto& step : steps) {
                if (step.kind != Kind::deliver) continue;
                EXPECT_EQ(step.window, input.window) << "at " << input.atMs << " ms";
                // A press and a release per key, in the order typed.
                ASSERT_EQ(step.keys.size(), input.keys * 2) << "at " << input.atMs << " ms";
                // Starts at 1 to compare each entry with the one before it. Equal times fail too,
                // so an entry delivered twice in a row is noticed.
                for (std::size_t i = 1; i < step.keys.size(); ++i)
                    EXPECT_LT(step.keys[i - 1].time, step.keys[i].time);
            }
        }
        EXPECT_EQ(handOff.stage(), c.stage);
        EXPECT_EQ(handOff.grip(), c.grip);
        // Holds for the story that ends frozen as well: keys are collected only after a keep step,
        // and it never gets one.
        EXPECT_EQ(handOff.keptCount(), 0u) << "nothing left behind once it ended";
    }
}

// The two holds use different keycodes, 38 and 39, so a key left over from the first would show up
// in the second delivery.
TEST(KeyboardHandOff, aNewHoldStartsWithNothingLeftFromTheLastAndTheTraceExplainsBoth) {
    KeyboardHandOff handOff;
    const auto t = KeyboardHandOff::Clock::now();
    handOff.pressed(t, 1, editor, true);
    handOff.hold(t);
    // The tick at the limit is what turns the freeze into keeping; the key after it belongs to
    // that stage.
    handOff.tick(t + KeyboardHandOff::freezeLimit);
    handOff.keep({press, 38, 0, 2});
    // Closing the panel sends key 38 back to the editor, which the trace below must still know.
    handOff.panelGone(t + 1200ms);
    // The next press: its panel gets only what was typed after it.
    handOff.pressed(t + 2000ms, 3, editor, true);
    handOff.hold(t + 2000ms);
    handOff.panelShown(t + 2000ms, panel);
    handOff.tick(t + 2000ms + KeyboardHandOff::freezeLimit);
    handOff.keep({press, 39, 0, 4});
    const auto steps = handOff.panelActive(t + 3500ms);
    ASSERT_EQ(steps.size(), 1u);
    // Both sizes are asserted first, because the lines after them index into the lists.
    ASSERT_EQ(steps[0].keys.size(), 1u);
    EXPECT_EQ(steps[0].keys[0].keycode, 39);
    // Once idle there is nothing to time out, so a caller has no timer to set.
    EXPECT_FALSE(handOff.nextDeadline());

    // The lines give each step's age at the time passed in. The last step happened at exactly t +
    // 3500 ms, hence the 0 ms.
    const QStringList trace = handOff.traceLines(t + 3500ms);
    const QString all = trace.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("1 Tasten an 0x600001"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("1 Tasten an 0x800003"))) << all.toStdString();
    EXPECT_TRUE(trace.last().startsWith(QStringLiteral("      0 ms"))) << trace.last().toStdString();
    // The ring keeps the last steps only.
    for (int i = 0; i < 100; ++i)
        handOff.pressed(t + 4000ms, 10, editor, true), handOff.panelGone(t + 4000ms);
    // Equality shows both that a hundred rounds fill the trace and that it stops growing at the
    // limit.
    EXPECT_EQ(handOff.trace().size(), static_cast<std::size_t>(KeyboardHandOff::traceLimit));
}

} // namespace
