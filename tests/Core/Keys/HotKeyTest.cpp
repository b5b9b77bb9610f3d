/*
 * Checks that a global hot key holds its key grab from creation to destruction, and what a press
 * does in between. The fake grab layer takes a press at once, but the notification and the action
 * wait until the event loop runs, so a test can release or suspend a hot key between the two.
 * While suspended, the notification still goes out and the action does not run. The backend,
 * registry, id counter and log capture belong to the whole process, so ids are compared with each
 * other and never with fixed numbers.
 */
#include "Core/Keys/HotKey.h"
#include "Core/NotificationHub.h"
#include "Platform/Log.h"
#include "doubles/Platform/X11/FakeGlobalHotKeys.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t space = 49;
constexpr std::uint32_t option = 0x800;
constexpr std::uint32_t command = 0x100;
// From here on the values are those the X server reports, not the program's own codes above. The
// same space bar is 49 there and 65 here, and Alt is 0x800 there and 0x08 here.
constexpr std::uint8_t xSpace = 65;
constexpr std::uint16_t xAlt = 0x08;
constexpr std::uint16_t xNumLock = 0x10;
constexpr std::uint16_t xCapsLock = 0x02;

// A fresh fake key-grab layer per test, the log and the hot-key notifications collected.
class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        grabs = std::make_shared<FakeGlobalHotKeys>();
        // Must be in place before a test creates its first hot key, since create takes its grab
        // from this backend.
        HotKey::setBackend(grabs);
        Log::setCapture([this](const QString& line) { log << line; });
        token = NotificationHub::shared().observe(
            NotificationName::TastlinHotkeyFired,
            [this](const std::any& o) { fired << std::any_cast<HotKey*>(o)->myID(); });
    }
    void TearDown() override {
        // The observer and the log capture both hold this fixture's address, so they have to go
        // before it is destroyed.
        NotificationHub::shared().remove(token);
        Log::setCapture({});
        HotKey::setBackend(nullptr);
    }
    // A press as the server reports it, then the main thread's turn that handles it.
    bool press(std::uint8_t keycode, std::uint16_t modifiers) {
        // Tells whether a grab took the press; the action has not run yet at this point.
        const bool taken = grabs->press(keycode, modifiers);
        QCoreApplication::processEvents();
        return taken;
    }
    // The action writes through the pointer, so the counter must outlive the hot key.
    std::unique_ptr<HotKey> altSpace(int* runs) {
        return HotKey::create(space, option, [runs] { ++*runs; });
    }

    std::shared_ptr<FakeGlobalHotKeys> grabs;
    QStringList log;
    QList<std::uint32_t> fired;
    NotificationHub::Token token = 0;
};

TEST_F(HotKeyTest, livesInTheRegistryAndHoldsItsGrabExactlyAsLongAsItExists) {
    int runs = 0;
    auto hotKey = altSpace(&runs);
    ASSERT_TRUE(hotKey);
    // Noted now because the checks after the release still need it.
    const std::uint32_t id = hotKey->myID();
    EXPECT_EQ(HotKey::registry().at(id), hotKey.get());
    ASSERT_EQ(grabs->grabs.count(id), 1u);
    EXPECT_EQ(grabs->grabs.at(id), (FakeGlobalHotKeys::Combination{xSpace, xAlt}));

    // With both lock bits the state is 0x08 + 0x10 + 0x02 = 0x1A, which must still match the grab
    // for 0x08.
    EXPECT_TRUE(press(xSpace, xAlt | xNumLock | xCapsLock)) << "the lock keys do not matter";
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(fired, QList<std::uint32_t>{id});

    hotKey.reset();
    EXPECT_FALSE(HotKey::registry().count(id));
    EXPECT_TRUE(grabs->grabs.empty());
    EXPECT_FALSE(press(xSpace, xAlt)) << "released means ungrabbed";
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(HotKeyTest, everyAttemptTakesAnIdAndAFailureIsLoggedAndLeavesNothing) {
    // Reading the next id does not use it up. The two failures below take first and first + 1, so
    // the hot key that succeeds gets first + 2.
    const std::uint32_t first = HotKey::nextID();
    // A combination held by another program fails with status 10, a key code without a key with
    // status 2.
    grabs->heldElsewhere.insert({xSpace, xAlt});
    int runs = 0;
    EXPECT_FALSE(altSpace(&runs));
    EXPECT_FALSE(HotKey::create(200, command, {})) << "a key code no keyboard has";
    EXPECT_EQ(log, (QStringList{"[Tastlin] key grab failed with status 10 for keyCode 49",
                                "[Tastlin] key grab failed with status 2 for keyCode 200"}));
    EXPECT_TRUE(HotKey::registry().empty());
    EXPECT_TRUE(grabs->grabs.empty());

    auto hotKey = HotKey::create(space, command, {});
    ASSERT_TRUE(hotKey);
    EXPECT_EQ(hotKey->myID(), first + 2);
    EXPECT_EQ(HotKey::nextID(), first + 3);
}

TEST_F(HotKeyTest, theProgramsOwnDuplicateIsRefusedUntilTheFirstIsReleased) {
    int runs = 0;
    auto first = altSpace(&runs);
    ASSERT_TRUE(first);
    EXPECT_FALSE(altSpace(&runs)) << "the server would accept a second grab by the same client";
    EXPECT_EQ(log, QStringList{"[Tastlin] key grab failed with status 10 for keyCode 49"});
    first.reset();
    auto again = altSpace(&runs);
    ASSERT_TRUE(again);
    press(xSpace, xAlt);
    // One run shows that the refused duplicate left no second action behind.
    EXPECT_EQ(runs, 1);
}

TEST_F(HotKeyTest, replacingAHotKeyLeavesOnlyTheNewCombinationActive) {
    QStringList ran;
    auto main = HotKey::create(space, option, [&] { ran << "alt"; });
    main = nullptr; // released before the replacement is made, as an owner does
    main = HotKey::create(space, command, [&] { ran << "ctrl"; });
    ASSERT_TRUE(main);
    EXPECT_FALSE(press(xSpace, xAlt));
    // 0x04 is the X server's bit for Strg, which the program writes as 0x100.
    EXPECT_TRUE(press(xSpace, 0x04));
    EXPECT_EQ(ran, QStringList{"ctrl"});
    EXPECT_EQ(fired, QList<std::uint32_t>{main->myID()});
}

TEST_F(HotKeyTest, whileSuspendedAPressOnlyPostsItsNotification) {
    int runs = 0;
    auto hotKey = altSpace(&runs);
    ASSERT_TRUE(hotKey);
    {
        HotKey::Suspension recorder;
        // Built from a temporary whose end must not end the suspension; the optional allows it to
        // be ended before the block closes.
        std::optional<HotKey::Suspension> check{HotKey::Suspension()};
        EXPECT_TRUE(HotKey::suspended());
        press(xSpace, xAlt);
        check.reset();
        EXPECT_TRUE(HotKey::suspended()) << "ending one suspension does not end the other";
        press(xSpace, xAlt);
        // The move hands the suspension over, so when both objects go out of scope it is ended
        // once, not twice.
        HotKey::Suspension moved = std::move(recorder);
        EXPECT_TRUE(HotKey::suspended());
    }
    EXPECT_FALSE(HotKey::suspended());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(fired.size(), 2);
    press(xSpace, xAlt);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(fired.size(), 3);
}

TEST_F(HotKeyTest, aPressForAHotKeyReleasedBeforeItsTurnDoesNothing) {
    int runs = 0;
    auto hotKey = altSpace(&runs);
    // Presses the grab directly, without the helper, so that the event stays queued while the hot
    // key is released.
    ASSERT_TRUE(grabs->press(xSpace, xAlt));
    hotKey.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(fired.isEmpty());
    // The registry is empty now, so this id is unknown and must be passed over without a
    // notification.
    HotKey::handlePress(0);
    EXPECT_TRUE(fired.isEmpty());
}

TEST_F(HotKeyTest, anActionMayReleaseItsOwnHotKey) {
    std::unique_ptr<HotKey> hotKey;
    int runs = 0;
    // The hot key is destroyed while its action is still running, so the code that called the
    // action must not touch it afterwards.
    hotKey = HotKey::create(space, option, [&] {
        ++runs;
        hotKey.reset();
    });
    press(xSpace, xAlt);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(hotKey);
}

TEST_F(HotKeyTest, withoutKeyGrabsCreationFailsWithTheReasonAndIsTriedAgainLater) {
    grabs->openFailure = QStringLiteral("global hot keys are unavailable without an X11 display");
    EXPECT_FALSE(HotKey::create(space, option, {}));
    EXPECT_EQ(log, QStringList{"[Tastlin] global hot keys are unavailable without an X11 display"});
    // The failure must not be remembered: the next creation opens the key grabs again, which makes
    // two attempts in all.
    grabs->openFailure.reset();
    EXPECT_TRUE(HotKey::create(space, option, {}));
    EXPECT_EQ(grabs->opens, 2);
    // The hot key of the earlier check died with its statement, yet the layer stays open for this
    // one.
    EXPECT_TRUE(HotKey::create(space, command, {}));
    EXPECT_EQ(grabs->opens, 2) << "opened once it worked";
}

} // namespace

TEST_F(HotKeyTest, keysTypedWhileTheKeyboardIsHeldArriveInOrderOnceReleased) {
    int runs = 0;
    auto hotKey = altSpace(&runs);
    ASSERT_TRUE(hotKey);
    hotKey->setHoldsKeyboard(true);
    // Typed before the press, so it is delivered at once and is not part of the hold.
    grabs->type(QStringLiteral("x"));
    ASSERT_TRUE(grabs->press(xSpace, xAlt));
    EXPECT_TRUE(grabs->holding) << "the hold starts with the press, before its turn";
    grabs->type(QStringLiteral("rech"));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    // The hold goes on after the action has run, until releaseKeyboard is called; only then do
    // "rech" and "nung" follow the "x".
    grabs->type(QStringLiteral("nung"));
    EXPECT_EQ(grabs->delivered, QStringLiteral("x"));
    HotKey::releaseKeyboard();
    EXPECT_FALSE(grabs->holding);
    EXPECT_EQ(grabs->delivered, QStringLiteral("xrechnung"));
    // Without a hold, releasing must not deliver the kept keys a second time.
    HotKey::releaseKeyboard();
    EXPECT_EQ(grabs->delivered, QStringLiteral("xrechnung"));
}

TEST_F(HotKeyTest, theKeyboardIsNeverLeftHeld) {
    int runs = 0;
    auto hotKey = altSpace(&runs);
    hotKey->setHoldsKeyboard(true);
    {
        SCOPED_TRACE("suspended: no hold at all");
        HotKey::Suspension recorder;
        press(xSpace, xAlt);
        // Counts the holds ever started, so even a short one that had already ended would show.
        EXPECT_EQ(grabs->holds, 0);
    }
    {
        SCOPED_TRACE("released before its turn");
        ASSERT_TRUE(grabs->press(xSpace, xAlt));
        EXPECT_TRUE(grabs->holding);
        // The press has already started the hold, so its turn must end it although there is no hot
        // key left to run.
        hotKey.reset();
        QCoreApplication::processEvents();
        EXPECT_FALSE(grabs->holding);
    }
    // A hold nobody ends is ended by the key grabs' own deadline (the hand-off's table test).
    {
        SCOPED_TRACE("a hot key that opens nothing to type into holds nothing");
        hotKey = altSpace(&runs);
        hotKey->setHoldsKeyboard(false);
        press(xSpace, xAlt);
        EXPECT_FALSE(grabs->holding);
    }
}
