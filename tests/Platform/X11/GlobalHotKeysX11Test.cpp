#include "Core/Keys/HotKey.h"
#include "Core/NotificationHub.h"
#include "Platform/Log.h"
#include "Platform/X11/GlobalHotKeys.h"
#include "UI/Settings/ShortcutRecorder.h"

#include "support/KeyboardLayoutFixture.h"
#include "support/TestSupport.h"
#include "support/XKeyboardState.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

constexpr std::uint32_t space = 49, f5 = 96;
constexpr std::uint32_t option = 0x800, command = 0x100;
constexpr std::uint8_t xSpace = 65, xAltKey = 64;
constexpr std::uint16_t xAlt = 0x08, xNumLock = 0x10;

// Another program on the same display, holding key grabs of its own.
class OtherClient {
public:
    OtherClient() {
        connection_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection_); }
    int grab(std::uint8_t keycode, std::uint16_t modifiers) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
};

bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Real grabs on the test's X server. Every press is followed by a press of a second hot key: once that
// one has run, everything typed before it has been handled.
class GlobalHotKeysX11 : public ::testing::Test {
protected:
    void SetUp() override {
        HotKey::setBackend(GlobalHotKeys::x11());
        Log::setCapture([this](const QString& line) { log << line; });
        sentinel = HotKey::create(f5, command, [this] { ++sentinelRuns; });
        ASSERT_TRUE(sentinel) << log.join('\n').toStdString();
    }
    void TearDown() override {
        sentinel.reset();
        Log::setCapture({});
        HotKey::setBackend(nullptr);
    }
    // Runs the xdotool words, then the sentinel, and waits until the sentinel arrived.
    void type(QStringList words) {
        const int before = sentinelRuns;
        words << QStringLiteral("key") << QStringLiteral("ctrl+F5");
        ASSERT_TRUE(xdotool(words));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return sentinelRuns > before; }));
    }

    QStringList log;
    std::unique_ptr<HotKey> sentinel;
    int sentinelRuns = 0;
};

TEST_F(GlobalHotKeysX11, aPressFiresOnceAlsoWithTheLockKeysOnAndWhenHeld) {
    int runs = 0;
    auto hotKey = HotKey::create(space, option, [&] { ++runs; });
    ASSERT_TRUE(hotKey) << log.join('\n').toStdString();

    type({"key", "alt+space"});
    EXPECT_EQ(runs, 1);

    type({"key", "Num_Lock", "key", "alt+space", "key", "Num_Lock"});
    EXPECT_EQ(runs, 2) << "NumLock on";

    type({"key", "Caps_Lock", "key", "alt+space", "key", "Caps_Lock"});
    EXPECT_EQ(runs, 3) << "CapsLock on";

    // Held past the server's auto-repeat delay: the repeats are not presses.
    type({"keydown", "alt+space", "sleep", "1.2", "keyup", "alt+space"});
    EXPECT_EQ(runs, 4);

    type({"key", "ctrl+space", "key", "space"});
    EXPECT_EQ(runs, 4) << "other modifiers are other combinations";
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
}

TEST_F(GlobalHotKeysX11, afterReleaseTheKeyDoesNothing) {
    int runs = 0;
    auto hotKey = HotKey::create(space, option, [&] { ++runs; });
    ASSERT_TRUE(hotKey);
    hotKey.reset();
    type({"key", "alt+space"});
    EXPECT_EQ(runs, 0);
    OtherClient other;
    EXPECT_EQ(other.grab(xSpace, xAlt), 0) << "the combination is free again";
}

TEST_F(GlobalHotKeysX11, aCombinationAnotherProgramHoldsIsRefused) {
    {
        OtherClient other;
        ASSERT_EQ(other.grab(xSpace, xAlt), 0);
        EXPECT_FALSE(HotKey::create(space, option, {}));
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log.at(0), QStringLiteral("[Tastlin] key grab failed with status 10 for keyCode 49"));
    }
    // The other program holds only the NumLock variant: the variants that were granted are given back.
    OtherClient numLockOnly;
    ASSERT_EQ(numLockOnly.grab(xSpace, xAlt | xNumLock), 0);
    EXPECT_FALSE(HotKey::create(space, option, {}));
    OtherClient third;
    EXPECT_EQ(third.grab(xSpace, xAlt), 0) << "nothing of the failed registration stays grabbed";
}

TEST_F(GlobalHotKeysX11, theProgramsOwnDuplicateIsRefused) {
    auto first = HotKey::create(space, option, {});
    ASSERT_TRUE(first);
    EXPECT_FALSE(HotKey::create(space, option, {}));
    first.reset();
    EXPECT_TRUE(HotKey::create(space, option, {}));
}

TEST_F(GlobalHotKeysX11, aListeningRecorderTakesTheHotKeyTheGrabKeepsFromItsWindow) {
    ScopedKeyboardLayout us(QStringLiteral("us"));
    int opened = 0;
    auto hotKey = HotKey::create(space, option, [&] { ++opened; });
    ASSERT_TRUE(hotKey);
    ShortcutRecorder recorder(std::nullopt);
    std::optional<KeyCombo> reported;
    recorder.onChange = [&](const std::optional<KeyCombo>& combo) { reported = combo; };
    recorder.show();
    recorder.startListening();
    type({"key", "alt+space"});
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->display, QStringLiteral("Alt+Leertaste"));
    EXPECT_EQ(opened, 0);
    type({"key", "alt+space"});
    EXPECT_EQ(opened, 1);
}

// A window of another client on the screen: the one a panel would be. It reports the key presses that
// reach it, telling real ones from those another client sent; presses of modifier keys are left out.
class TargetWindow {
public:
    // focused: it has the keyboard, as the window a person types into before the hot key.
    explicit TargetWindow(bool focused = false)
        : connection_(xcb_connect(nullptr, nullptr)), window_(xcb_generate_id(connection_)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(connection_, window_);
        xcb_get_modifier_mapping_reply_t* map =
            xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
        modifierKeys_.assign(codes, codes + 8 * map->keycodes_per_modifier);
        std::free(map);
        if (focused) focus();
    }
    ~TargetWindow() { xcb_disconnect(connection_); }
    TargetWindow(const TargetWindow&) = delete;
    TargetWindow& operator=(const TargetWindow&) = delete;

    std::uint32_t id() const { return window_; }
    // Gives it the keyboard, as a window manager would; done once the call returns.
    void focus() {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    // The keycodes of the key presses that arrived so far, in order.
    const std::vector<std::uint8_t>& presses() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS && key->event == window_ &&
                std::find(modifierKeys_.begin(), modifierKeys_.end(), key->detail) == modifierKeys_.end()) {
                presses_.push_back(key->detail);
                states_.push_back(key->state);
                // The bit the server sets on events a client sent with SendEvent, which some programs ignore.
                if (event->response_type & 0x80) ++sent_;
            }
            std::free(event);
        }
        return presses_;
    }
    // The modifiers that were down with each of them.
    const std::vector<std::uint16_t>& states() {
        presses();
        return states_;
    }
    // How many of them another client sent.
    int sent() {
        presses();
        return sent_;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
    std::vector<xcb_keycode_t> modifierKeys_;
    std::vector<std::uint8_t> presses_;
    std::vector<std::uint16_t> states_;
    int sent_ = 0;
};

// The hot key freezes the keyboard at its press and holds it for the panel; with the main thread stalled
// right then, the freeze still ends on its own within its limit, so the desktop's keys never stay frozen
// for long, and what is typed meanwhile is kept and handed to the panel, in order, once it has the
// keyboard; what is typed for a panel that closes before goes back to the window that had the keyboard.
TEST(GlobalHotKeysX11Hold, endsOnItsOwnWhileTheMainThreadStallsAndKeepsTheKeysForTheWindow) {
    auto keys = GlobalHotKeys::x11();
    ASSERT_FALSE(keys->open());
    ASSERT_EQ(keys->grab(1, xSpace, keys->masks().alt), GlobalHotKeys::ok);
    TargetWindow editor(true);
    TargetWindow panel;
    constexpr std::uint8_t xX = 53;
    bool unfrozenWhileStalled = false;
    int presses = 0;
    const auto stallWhileTyping = [&](const QString& typed) {
        // Typed while the keyboard is frozen, then a key held down: it shows as down once the freeze ended.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), typed});
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("x")});
        // The main thread stalls: nothing of it runs until the freeze is over or ten seconds passed.
        unfrozenWhileStalled = false;
        QElapsedTimer stalled;
        stalled.start();
        while (!unfrozenWhileStalled && stalled.elapsed() < 10000) {
            unfrozenWhileStalled = XKeyboardState::keyIsDown(xX) && !XKeyboardState::isFree();
            QThread::msleep(20);
        }
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("x")});
    };
    keys->setPressHandler([&](std::uint32_t) {
        ++presses;
        keys->holdKeyboard();
        keys->panelShown(panel.id());
        stallWhileTyping(QStringLiteral("abba"));
    });
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+space")});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return presses == 1; }));
    EXPECT_TRUE(unfrozenWhileStalled) << "the keys typed while the main thread stalled were neither let go within the limit nor kept";
    xdotool.waitForFinished();
    EXPECT_TRUE(panel.presses().empty()) << "the keys went to the panel before it had the keyboard";
    panel.focus();
    keys->panelActive();
    EXPECT_TRUE(TestSupport::waitUntil([] { return XKeyboardState::isFree(); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return panel.presses().size() >= 5; }));
    const std::vector<std::uint8_t> got = panel.presses();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_TRUE(got[0] == got[3] && got[1] == got[2] && got[0] != got[1]) << "abba in its order";
    EXPECT_EQ(got[4], xX);
    EXPECT_EQ(panel.sent(), 0) << "the keys came as events sent by a client, not as real ones";

    // Closed before it had the keyboard: what was typed goes back to the editor, which gets the keyboard
    // back for them even though the panel had taken it meanwhile. Each key comes with the modifiers it
    // was typed with; Alt, pressed after them and still held, is not one of them and stays down.
    editor.focus();
    keys->setPressHandler([&](std::uint32_t) {
        ++presses;
        keys->holdKeyboard();
        keys->panelShown(panel.id());
        panel.focus();
        // The hot key's Alt is let go before the letters, which are to come without it.
        xdotool.waitForFinished();
        stallWhileTyping(QStringLiteral("aB"));
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("alt")});
    });
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+space")});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return presses == 2; }));
    xdotool.waitForFinished();
    keys->releaseKeyboard();
    EXPECT_TRUE(TestSupport::waitUntil([] { return XKeyboardState::isFree(); }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor.presses().size() >= 3; }));
    EXPECT_EQ(editor.presses(), (std::vector<std::uint8_t>{got[0], got[1], xX}));
    EXPECT_EQ(editor.sent(), 0) << "the keys came as events sent by a client, not as real ones";
    constexpr std::uint16_t xShift = 0x01;
    EXPECT_EQ(editor.states(), (std::vector<std::uint16_t>{0, xShift, 0}));
    EXPECT_TRUE(XKeyboardState::keyIsDown(xAltKey)) << "the Alt still held was let go";
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("alt")});
    EXPECT_EQ(panel.presses().size(), 5u) << "nothing more for the panel";

    // A hot key that does not hold lets the keyboard go at once after its press.
    keys->setPressHandler([&](std::uint32_t) { ++presses; });
    ASSERT_TRUE(xdotool.startDetached(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+space")}));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return presses == 3; }));
    EXPECT_TRUE(TestSupport::waitUntil([] { return XKeyboardState::isFree(); }, 0.5));
}

} // namespace
