/*
 * Checks the layout against a live X server: setxkbmap changes the keymap, and the layout object,
 * the reverse lookup, the command defaults and a bound shortcut have to follow. The keymap belongs
 * to the whole display, so every test sets the one it needs first. Changes arrive as events, so
 * the tests wait in an event loop instead of reading straight after a switch. Tests that use the
 * process layout drop it before and after, so that none inherits another's.
 */
#include "Core/Keys/Commands.h"
#include "Core/Keys/KeyCombo.h"
#include "Platform/X11/XkbKeyboardLayout.h"

#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
// The XKB header has a field named explicit, a keyword in C++, so the word is renamed while the
// header is read.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace {

// False if the program is missing, crashes or rejects its arguments; the exit code means something
// only after a normal exit.
bool setxkbmap(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("setxkbmap"), arguments);
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// What a group-switch key does: lock the keyboard's group on the server.
void lockGroup(std::uint8_t group) {
    // A connection of its own, so the layout under test can learn of the switch only from the
    // server.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // XKB has to be negotiated on each connection before its other requests are accepted.
    xcb_xkb_use_extension_reply_t* use =
        xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr);
    free(use);
    // Only the group lock is set (the 1, then the group, counted from 0); modifiers and latches
    // stay as they are. Checking the request waits for the server, so the lock is in place on
    // return.
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_xkb_latch_lock_state_checked(connection, XCB_XKB_ID_USE_CORE_KBD, 0,
                                                                       0, 1, group, 0, 0, 0));
    EXPECT_EQ(error, nullptr);
    free(error);
    xcb_disconnect(connection);
}

TEST(XkbKeyboardLayoutX11, followsTheServersKeymapAndGroup) {
    ASSERT_TRUE(setxkbmap({QStringLiteral("us")}));
    // Read after the switch to "us", so the first check has a known keymap to start from.
    const auto layout = XkbKeyboardLayout::fromServer();
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->character(6), QStringLiteral("z"));
    int changes = 0;
    QObject::connect(layout.get(), &KeyboardLayout::changed, [&] { ++changes; });

    const std::uint64_t before = layout->generation();
    ASSERT_TRUE(setxkbmap({QStringLiteral("de")}));
    // Z and Y trade places between the two layouts: position 6 types "z" on the US one and "y" on
    // the German one.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return layout->character(6) == QStringLiteral("y"); }));
    EXPECT_GT(layout->generation(), before);
    // One switch may be announced more than once, so only a lower bound holds.
    EXPECT_GE(changes, 1);

    // A list of layouts switches groups within one keymap.
    ASSERT_TRUE(setxkbmap({QStringLiteral("-layout"), QStringLiteral("us,de")}));
    // The new keymap starts in its first group, so position 6 goes from "y" back to "z" before the
    // group is switched.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return layout->character(6) == QStringLiteral("z"); }));
    lockGroup(1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return layout->group() == 1; }));
    EXPECT_EQ(layout->character(6), QStringLiteral("y"));
    EXPECT_EQ(layout->character(27), QStringLiteral("ß"));
}

TEST(XkbKeyboardLayoutX11, theProcessLayoutIsTheServersAndFeedsTheReverseLookup) {
    ASSERT_TRUE(setxkbmap({QStringLiteral("fr")}));
    KeyboardLayout::setCurrent(nullptr);
    // The French layout has "a" at position 12, where the US one has "q"; the US "a" is at 0.
    EXPECT_EQ(KeyCombo::keyCodeFor(QStringLiteral("a")), 12u);
    ASSERT_TRUE(setxkbmap({QStringLiteral("us")}));
    ASSERT_TRUE(TestSupport::waitUntil([] { return KeyCombo::keyCodeFor(QStringLiteral("a")) == 0u; }))
        << "the table built on the French layout is not used after the switch";

    // The command defaults move with the layout: after a switch to German, the key that types "z"
    // undoes and the one that types "y" previews.
    EXPECT_EQ(Commands::commands(6, 0x100).value(0).id, QStringLiteral("undo"));
    ASSERT_TRUE(setxkbmap({QStringLiteral("de")}));
    ASSERT_TRUE(TestSupport::waitUntil(
        [] { return Commands::commands(16, 0x100).value(0).id == QStringLiteral("undo"); }));
    EXPECT_EQ(Commands::commands(6, 0x100).value(0).id, QStringLiteral("preview"));
    KeyboardLayout::setCurrent(nullptr);
}

// Records the combination of every key press it gets.
class ComboProbe : public QWidget {
public:
    // An entry is nullopt where a press makes no combination, such as a modifier alone.
    QList<std::optional<KeyCombo>> combos;

protected:
    void keyPressEvent(QKeyEvent* event) override { combos << KeyCombo::from(*event); }
};

TEST(XkbKeyboardLayoutX11, aRealKeyPressGivesThePositionAndTheLayoutsName) {
    ASSERT_TRUE(setxkbmap({QStringLiteral("de")}));
    KeyboardLayout::setCurrent(nullptr);
    ComboProbe probe;
    probe.resize(200, 100);
    probe.show();
    probe.activateWindow();
    // xdotool types into whichever window has the keyboard, so the press must wait for this one to
    // be active.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::activeWindow() == &probe; }));
    QProcess xdotool;
    // xdotool looks for the key that types "z" on the current layout, which is position 16 on the
    // German one.
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+z")});
    ASSERT_TRUE(xdotool.waitForFinished());
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return probe.combos.contains(std::nullopt) && probe.combos.size() >= 2; }));
    // The press of Strg itself is no combination; then the German Z key, at the US Y position.
    EXPECT_EQ(probe.combos.first(), std::nullopt);
    EXPECT_EQ(probe.combos.last(), (KeyCombo{16, 0x100, QStringLiteral("Strg+Z")}));
    KeyboardLayout::setCurrent(nullptr);
}

TEST(XkbKeyboardLayoutX11, aBoundMenuShortcutFiresFromTheKeyThatTypesItsCharacter) {
    ASSERT_TRUE(setxkbmap({QStringLiteral("de")}));
    KeyboardLayout::setCurrent(nullptr);
    QWidget window;
    window.resize(200, 100);
    QAction undo(&window);
    // A shortcut works only through a widget that holds the action, and here no menu does.
    window.addAction(&undo);
    int fired = 0;
    QObject::connect(&undo, &QAction::triggered, [&] { ++fired; });
    ASSERT_TRUE(bindShortcut(undo, KeyCombo{16, 0x100, QStringLiteral("Strg+Z")}));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::activeWindow() == &window; }));
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+z")});
    ASSERT_TRUE(xdotool.waitForFinished());
    // The count must be reached exactly: both a missing press and a double one keep it from being
    // 1.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return fired == 1; }));
    KeyboardLayout::setCurrent(nullptr);
}

} // namespace
