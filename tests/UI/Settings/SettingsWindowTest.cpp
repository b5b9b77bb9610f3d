/*
 * Drives a real settings window against fakes and checks its pages, keys, switches, hot-key
 * recorders, update row and fallback texts. A fixture clears the stored settings, installs a
 * desktop key table and builds the window with services that record calls or answer from the
 * fixture's own fields. A test sets those fields first, opens the window, acts through clicks, key
 * presses or direct calls, and then reads the stored settings, the alerts shown and the recorded
 * calls. A derived fixture adds hot keys registered on a fake grab layer for the check that waits
 * for key presses. Opening a second window destroys the first, so references to the first must not
 * be used afterwards.
 */
#include "UI/Settings/SettingsWindow.h"

#include "Core/Keys/Commands.h"
#include "Core/Keys/HotKey.h"
#include "Core/Keys/Settings.h"
#include "Core/Keys/SystemHotkeys.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/Desktop/Autostart.h"
#include "doubles/Platform/X11/FakeGlobalHotKeys.h"
#include "doubles/Platform/X11/FakePasteboard.h"
#include "doubles/Platform/Desktop/RecordingWorkspace.h"
#include "Platform/Storage/UserDefaults.h"
#include "UI/Settings/KeyPopUpButton.h"
#include "doubles/UI/ScriptedAlert.h"
#include "UI/Settings/ShortcutRecorder.h"
#include "UI/Settings/SnippetRow.h"
#include "UI/Settings/SnippetsTab.h"

#include "support/KeyboardLayoutFixture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <iostream>

namespace {

const QString windowMenu = QStringLiteral("org.gnome.desktop.wm.keybindings/activate-window-menu");

// The desktop's table with GNOME's window menu on Alt+Leertaste.
QVariantMap gnomeTable() {
    // The numbers sit two maps deep, under "value" and then "parameters", next to the "enabled"
    // flag. Tests that want no conflict note clear the whole table instead of editing this entry.
    QVariantMap entry{{QStringLiteral("enabled"), true},
                      {QStringLiteral("value"),
                       QVariantMap{{QStringLiteral("parameters"), QVariantList{32, 49, 0x80000}}}}};
    return QVariantMap{{windowMenu, entry}};
}

// What a recorder has to store after a plain F6: key code 97 with modifiers 0. The tests compare
// its encoded form with the stored string and the whole value with the main hot key.
const KeyCombo f6{97, 0, QStringLiteral("F6")};
// Stands in for a combination held by the X server, not by the desktop, so that the hot-key check
// has a second kind of holder to name.
const KeyCombo consoleSwitch{122, 0x900, QStringLiteral("Strg+Alt+F1")};

// A settings window on fakes: the workspace records, alerts answer from a script, the autostart folder is
// the test's own, the desktop's table is a fixture and the countdown runs in milliseconds.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With these keys removed, the settings fall back to their defaults, which the tests below
        // count on. A value left by an earlier test would otherwise change what the window shows.
        for (const QString& key :
             {Settings::Key::hotkey, Settings::Key::clipboardHotkey, Settings::Key::closeHotkey,
              Settings::Key::screenshotHotkey, Settings::Key::quickLookKey, Settings::Key::saveScreenshots,
              Settings::Key::checkUpdatesAtLaunch, Settings::Key::launchAtLogin,
              Commands::overrideKey(QStringLiteral("copyPath"))})
            UserDefaults::remove(key);
        // The autostart test leaves this path as a folder or puts a plain file there.
        // removeRecursively() clears the folder, and the QFile::remove() after it clears the file.
        QDir(XdgAutostart::defaultFolder()).removeRecursively();
        QFile::remove(XdgAutostart::defaultFolder());
        // The source reads the fixture's table at each call, so a test can change the table while
        // a window is open and the next lookup sees it.
        SystemHotkeys::setTableSource([this] { return std::optional<QVariantMap>(table); });
        AppIdentity::overrideSupportAddress(QStringLiteral("hilfe@korlumenwerk.de"));
        AppIdentity::overrideVersion(QStringLiteral("2.1"), QStringLiteral("42"));
    }
    void TearDown() override {
        // The window goes first, while the table source and the identity overrides it was built
        // with are still in place. The source captures this fixture and has to be taken back
        // before the fixture dies.
        window.reset();
        SystemHotkeys::setTableSource({});
        AppIdentity::overrideSupportAddress(std::nullopt);
        AppIdentity::overrideVersion(std::nullopt, std::nullopt);
    }

    // Builds a new window from the fakes and replaces the previous one. The shared pointers and
    // the countdown step are copied into the services here, so a test that swaps the alert or
    // changes the step has to do so before this call. The lambdas read the fixture at call time
    // and see later changes to its fields.
    SettingsWindow& open() {
        SettingsWindow::Services services = SettingsWindow::Services::standard();
        services.workspace = workspace;
        services.alert = alert;
        services.pasteboard = pasteboard;
        services.autostart =
            std::make_shared<XdgAutostart>(XdgAutostart::defaultFolder(), QStringLiteral("/usr/bin/tastlin"));
        services.checkForUpdates = [this](std::function<void(const UpdateCheck::Result&)> completion) {
            // The answer comes before the request returns, so a test can read the label and the
            // alerts directly after starting the check.
            completion(updateResult);
        };
        services.captureAllowed = [this] { return captureAllowed; };
        services.countdownStepMilliseconds = countdownStep;
        services.runningDesktop = [this] { return desktop; };
        window = std::make_unique<SettingsWindow>(
            [this](const std::optional<KeyCombo>& combo) { mainChanges << combo; }, services);
        window->onAuxChange = [this] { ++auxChanges; };
        window->onClose = [this] { ++closes; };
        return *window;
    }
    // For tests that depend on keyboard focus: focusWidget() and real key routing need an active
    // window. The wait is checked with EXPECT because ASSERT returns without a value and does not
    // compile in a function that returns a reference.
    SettingsWindow& openShown() {
        open();
        window->present();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }
    // Makes an event to hand straight to a handler, past Qt's dispatch. That way the handler's
    // return value can be checked, which a simulated key click does not give.
    static QKeyEvent key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return QKeyEvent(QEvent::KeyPress, code, modifiers);
    }
    // Looks for an exact title in the current window and returns null when there is none, which
    // tests also use to show that a button is absent.
    QPushButton* button(const QString& title) const {
        for (QPushButton* candidate : window->findChildren<QPushButton*>())
            if (candidate->text() == title) return candidate;
        return nullptr;
    }

    ScopedKeyboardLayout us{QStringLiteral("us")};
    QVariantMap table = gnomeTable();
    std::optional<SystemShortcuts::Desktop> desktop = SystemShortcuts::Desktop::gnome;
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<ScriptedAlert> alert = std::make_shared<ScriptedAlert>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    // The countdown has 20 steps, so at 1 ms each it is over after about 20 ms instead of 20
    // seconds.
    int countdownStep = 1;
    bool captureAllowed = true;
    UpdateCheck::Result updateResult = UpdateCheck::Failure{UpdateCheck::Failure::Kind::badAnswer, {}};
    std::unique_ptr<SettingsWindow> window;
    // One entry for each call of the main hot key's callback; nullopt stands for a hot key that
    // was cleared.
    QList<std::optional<KeyCombo>> mainChanges;
    int auxChanges = 0;
    int closes = 0;
};

TEST_F(SettingsWindowTest, isOneWindowWithThreePages) {
    SettingsWindow& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tastlin — Einstellungen"));
    EXPECT_EQ(w.size(), QSize(760, 680));
    EXPECT_EQ(w.minimumSize(), QSize(640, 480));
    ASSERT_EQ(w.tabs()->count(), 3);
    const QStringList ids{"allgemein", "bausteine", "befehle"};
    // In a Qt tab text a single ampersand marks a mnemonic, so the one that is to be seen is
    // written twice.
    const QStringList labels{"Allgemein", "Textbausteine", "Befehle && Kürzel"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.tabs()->widget(i)->objectName(), ids[i]);
        EXPECT_EQ(w.tabs()->tabText(i), labels[i]);
    }
    auto* capture = w.findChild<QLabel*>(QStringLiteral("capturePermission"));
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->text(), QStringLiteral("Bildschirmaufnahme ist erlaubt."));
    captureAllowed = false;
    // The permission text is read from a newly built window after the flag has changed. The old
    // window is gone with this call, and w and the old label with it.
    capture = open().findChild<QLabel*>(QStringLiteral("capturePermission"));
    EXPECT_EQ(capture->text(), QStringLiteral("⚠︎ Bildschirmaufnahme ist NICHT erlaubt — Bildschirmfotos gehen nicht."));
}

TEST_F(SettingsWindowTest, pageShortcutsStepWrapAndChoose) {
    SettingsWindow& w = open();
    // Each row gives the page to start on, the key, whether the handler takes it and the page
    // afterwards. Qt reports Tab with Shift as Key_Backtab, which is why the backward step uses
    // that code.
    const struct {
        const char* behaviour;
        int from;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
        int to;
    } cases[] = {
        {"Strg+Tab on the last page wraps to the first", 2, Qt::Key_Tab, Qt::ControlModifier, true, 0},
        {"Strg+Tab steps on", 0, Qt::Key_Tab, Qt::ControlModifier, true, 1},
        {"Strg+Umschalt+Tab on the first wraps to the last", 0, Qt::Key_Backtab,
         Qt::ControlModifier | Qt::ShiftModifier, true, 2},
        {"Strg+2 chooses the second", 0, Qt::Key_2, Qt::ControlModifier, true, 1},
        {"Strg+3 from the keypad", 0, Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, true, 2},
        {"Strg+4: there is no fourth page", 1, Qt::Key_4, Qt::ControlModifier, false, 1},
        {"Strg+0 is no page", 1, Qt::Key_0, Qt::ControlModifier, false, 1},
        {"Strg+Umschalt+2 is not Strg+2", 0, Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier, false, 0},
        {"Alt+2 is not Strg+2", 0, Qt::Key_2, Qt::AltModifier, false, 0},
        {"Tab alone moves the focus, not the page", 0, Qt::Key_Tab, Qt::NoModifier, false, 0},
    };
    // The result and the page are checked together, because a key that is not taken must also
    // leave the page alone. From page 2, Strg+Tab is taken and leads to 0; from page 1, Strg+4 is
    // refused and the page stays 1.
    for (const auto& c : cases) {
        w.tabs()->setCurrentIndex(c.from);
        EXPECT_EQ(w.handlePageShortcut(key(c.key, c.modifiers)), c.taken) << c.behaviour;
        EXPECT_EQ(w.tabs()->currentIndex(), c.to) << c.behaviour;
    }

    // The same through the window's key handling, with the focus in a text field of the snippets page.
    openShown();
    // openShown() has replaced the window that w referred to, so from here on the test goes
    // through the member.
    window->tabs()->setCurrentIndex(1);
    auto* field = window->tabs()->currentWidget()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setFocus();
    const QString before = field->text();
    // The key is sent to the text field, not to the window, so the page changes only if the window
    // gets at the key although a field has the focus.
    QTest::keyClick(field, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(window->tabs()->currentIndex(), 2);
    EXPECT_EQ(field->text(), before) << "the field never saw the key";
}

TEST_F(SettingsWindowTest, scrollKeysMoveThePageByLinesAndPagesWithinItsEnds) {
    SettingsWindow& w = openShown();
    // At the minimum size the general page is longer than its viewport, and without overflow there
    // would be nothing to scroll. The events are processed so that the layout is done before any
    // height is read.
    w.resize(640, 480);
    QApplication::processEvents();
    QScrollArea* scroll = w.visibleScroller();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    const int visible = scroll->viewport()->height();
    // The largest scroll value is the page's height less the visible height; with a page of 1000
    // and a viewport of 400 it is 600.
    const int bottom = scroll->widget()->height() - visible;
    // The steps below need this room. Page down from 48 lands on 48 + visible - 24, which is
    // visible + 24, and a shorter page would cut that value off at its end.
    ASSERT_GT(bottom, visible + 48) << "the general page is longer than two screens";
    ASSERT_EQ(bar->maximum(), bottom);
    w.saveShotsCheckbox()->setFocus();
    bar->setValue(0);

    // The steps build on each other, so their order matters. A line is 48, and a page is the
    // visible height less 24, which keeps a strip of the old view on screen. With 400 visible the
    // bar goes to 48, 424, 48 and 0, stays at 0 on the second Up, and later stays at the bottom in
    // the same way.
    const struct {
        int key;
        int expected;
    } steps[] = {
        {Qt::Key_Down, 48},
        {Qt::Key_PageDown, 48 + visible - 24},
        {Qt::Key_PageUp, 48},
        {Qt::Key_Up, 0},
        {Qt::Key_Up, 0},
        {Qt::Key_End, bottom},
        {Qt::Key_Down, bottom},
        {Qt::Key_PageDown, bottom},
        {Qt::Key_Home, 0},
    };
    for (const auto& step : steps) {
        // The counter belongs to the class and runs on across windows, so it is read before each
        // key and compared by its difference.
        const int counted = SettingsWindow::scrollKeysHandledForTests;
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(step.key));
        EXPECT_EQ(bar->value(), step.expected) << QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(SettingsWindow::scrollKeysHandledForTests, counted + 1)
            << "counted and swallowed, also when nothing moves";
    }
    EXPECT_EQ(QApplication::focusWidget(), w.saveShotsCheckbox()) << "the arrows scroll, they do not move the focus";

    const int counted = SettingsWindow::scrollKeysHandledForTests;
    // Keys that do not scroll are refused, and the count read just before must still hold at the
    // end of the test.
    EXPECT_FALSE(w.handleScrollKey(key(Qt::Key_Left)));
    EXPECT_FALSE(w.handleScrollKey(key(Qt::Key_A)));
    w.tabs()->setCurrentIndex(1);
    auto* field = w.tabs()->currentWidget()->findChild<QLineEdit*>();
    field->setFocus();
    // Home moves the cursor in a text field, so the field uses the key itself and the page's
    // scroll handling must not count it.
    QTest::keyClick(field, Qt::Key_Home);
    EXPECT_EQ(SettingsWindow::scrollKeysHandledForTests, counted) << "a key a control takes is its own";
}

// The wheel passing over the pop-up button while the page scrolls must not change the setting.
TEST_F(SettingsWindowTest, theWheelOverAnUnfocusedPopUpScrollsThePageAndChangesNothing) {
    // Stored before the window is built, so that the pop-up starts on this choice.
    UserDefaults::setValue(Settings::Key::quickLookKey, QStringLiteral("both"));
    SettingsWindow& w = openShown();
    w.resize(640, 480);
    QApplication::processEvents();
    QScrollArea* scroll = w.visibleScroller();
    ASSERT_TRUE(scroll);
    KeyPopUpButton* popup = w.quickLookPopup();
    const int index = popup->currentIndex();
    // A turn of the wheel over the widget; whether the widget took it.
    const auto turn = [&](QWidget* under, int delta) {
        const QPoint at = under->rect().center();
        // The third point is the pixel delta, left empty, and the fourth the angle delta; 120 is
        // one notch of a common mouse wheel. The flag read after sendEvent() tells whether the
        // widget kept the event.
        QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &wheel);
        return wheel.isAccepted();
    };

    w.saveShotsCheckbox()->setFocus();
    // Both directions are tried because at the first or last entry one of them could not change
    // the index anyway, and the test would prove nothing.
    EXPECT_FALSE(turn(popup, -120)) << "left to the page around it";
    EXPECT_FALSE(turn(popup, 120));
    EXPECT_EQ(popup->currentIndex(), index);
    EXPECT_EQ(UserDefaults::stringForKey(Settings::Key::quickLookKey), QStringLiteral("both"));
    // Which scrolls.
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(0);
    // Sent to the viewport directly, this turn shows that the page does scroll for the same notch
    // that the pop-up leaves alone.
    turn(scroll->viewport(), -120);
    EXPECT_GT(bar->value(), 0);

    // With the focus the wheel chooses, as the arrow keys do.
    popup->setFocus();
    // The second turn is sent only when the first was not taken. Otherwise the two could cancel
    // out and leave the index where it was.
    EXPECT_TRUE(turn(popup, 120) || turn(popup, -120));
    EXPECT_NE(popup->currentIndex(), index);
}

// The first Tab from the page tabs reaches the page's first control, never its scroller.
TEST_F(SettingsWindowTest, theFirstTabOnEveryPageLandsOnAControl) {
    SettingsWindow& w = openShown();
    for (int page = 0; page < w.tabs()->count(); ++page) {
        SCOPED_TRACE(page);
        w.tabs()->setCurrentIndex(page);
        // Every round starts from the tab bar, so that the Tab key crosses from the tabs into the
        // page that was just chosen.
        w.tabs()->tabBar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.tabs()->tabBar(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // The lines below use the pointer, so a missing focus has to end the test here.
        ASSERT_TRUE(focus);
        EXPECT_FALSE(qobject_cast<QScrollArea*>(focus)) << focus->metaObject()->className();
        // The focus must lie inside the current page; on another page or back on the tabs it would
        // be a stop the user cannot place.
        EXPECT_TRUE(w.tabs()->currentWidget()->isAncestorOf(focus)) << focus->metaObject()->className();
    }
}

TEST_F(SettingsWindowTest, escapeClosesUnlessARecorderListens) {
    SettingsWindow& w = openShown();
    w.hotkeyRecorder()->setFocus();
    // While the recorder listens, Escape belongs to it: the recording ends, the window stays
    // visible and the close callback is not called.
    w.hotkeyRecorder()->startListening();
    QTest::keyClick(w.hotkeyRecorder(), Qt::Key_Escape);
    EXPECT_FALSE(w.hotkeyRecorder()->recording()) << "the recorder takes Escape and cancels";
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(closes, 0);

    // Nothing is recording any more, so the same key now reaches the window and closes it.
    QTest::keyClick(w.saveShotsCheckbox(), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(w.tabs()) << "closing only hides the window";
}

TEST_F(SettingsWindowTest, storedHotKeysAreToldToTheOwnerOnce) {
    SettingsWindow& w = open();
    // SetUp removed the stored value, so both sides show the default, Alt+Leertaste.
    EXPECT_EQ(w.hotkeyRecorder()->combo(), Settings::hotkey());
    EXPECT_TRUE(w.conflictLabel()->isVisibleTo(&w)) << "GNOME holds Alt+Leertaste in the fixture";
    EXPECT_TRUE(w.conflictLabel()->text().startsWith(QStringLiteral("GNOME hat diese Kombination auf „Fenstermenü“")));

    w.hotkeyRecorder()->clear();
    // Switching off is stored as the word "none". Removing the key would not do, since an absent
    // value brings back the default.
    EXPECT_EQ(UserDefaults::stringForKey(Settings::Key::hotkey), QStringLiteral("none"));
    EXPECT_FALSE(w.conflictLabel()->isVisibleTo(&w));
    // The main recorder reports through the constructor's callback and leaves the other counter at
    // 0. An owner that was told twice would show up here as a second entry.
    EXPECT_EQ(mainChanges, QList<std::optional<KeyCombo>>{std::nullopt});
    EXPECT_EQ(auxChanges, 0);

    const struct {
        ShortcutRecorder* recorder;
        QString key;
    } rows[] = {
        {w.clipboardRecorder(), Settings::Key::clipboardHotkey},
        {w.closeRecorder(), Settings::Key::closeHotkey},
        {w.screenshotRecorder(), Settings::Key::screenshotHotkey},
    };
    // Each of these recorders is used twice, once to record F6 and once to clear it, and each use
    // must raise the count by one: from 0 to 1 to 2 for the first row, then to 3 and 4 for the
    // next.
    for (const auto& row : rows) {
        const int before = auxChanges;
        row.recorder->startListening();
        QTest::keyClick(row.recorder, Qt::Key_F6);
        EXPECT_EQ(UserDefaults::stringForKey(row.key), f6.encoded()) << row.key.toStdString();
        EXPECT_EQ(auxChanges, before + 1) << row.key.toStdString() << ": told once";
        row.recorder->clear();
        EXPECT_EQ(UserDefaults::stringForKey(row.key), QStringLiteral("none"));
        EXPECT_EQ(auxChanges, before + 2);
    }
    EXPECT_EQ(mainChanges.size(), 1) << "the other three never reach the main hot key's callback";

    // A combination that the desktop holds shows the note again; one it does not hold hides it.
    w.hotkeyRecorder()->startListening();
    // The key event names Space with Alt, and the recorder has to turn it back into the
    // combination that the fixture's table holds.
    QTest::keyClick(w.hotkeyRecorder(), Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(w.conflictLabel()->isVisibleTo(&w));
    ASSERT_EQ(mainChanges.size(), 2);
    EXPECT_EQ(mainChanges.last()->display, QStringLiteral("Alt+Leertaste"));
    w.hotkeyRecorder()->startListening();
    QTest::keyClick(w.hotkeyRecorder(), Qt::Key_F6);
    EXPECT_FALSE(w.conflictLabel()->isVisibleTo(&w));
    EXPECT_EQ(Settings::hotkey(), f6);
}

TEST_F(SettingsWindowTest, theSwitchesWriteTheirSettings) {
    UserDefaults::setValue(Settings::Key::quickLookKey, QStringLiteral("both"));
    SettingsWindow& w = open();
    // The stored word "both" has to appear as its label, which shows that the window reads the
    // setting when it is built.
    EXPECT_EQ(w.quickLookPopup()->currentText(), QStringLiteral("Leertaste und Strg+Y"));
    EXPECT_FALSE(w.saveShotsCheckbox()->isChecked());

    w.saveShotsCheckbox()->click();
    EXPECT_TRUE(Settings::saveScreenshots());
    w.updateCheckbox()->click();
    EXPECT_TRUE(Settings::checkUpdatesAtLaunch());
    // A second click takes the switch back, so both directions are seen to be written.
    w.updateCheckbox()->click();
    EXPECT_FALSE(Settings::checkUpdatesAtLaunch());
    w.quickLookPopup()->setCurrentIndex(0);
    // The handler is called directly, so what is checked is that it stores the word for the
    // current entry, here "space" for index 0.
    w.quickLookKeyChanged();
    EXPECT_EQ(UserDefaults::stringForKey(Settings::Key::quickLookKey), QStringLiteral("space"));
}

TEST_F(SettingsWindowTest, startAtLoginWritesTheAutostartEntryOrTellsWhyNot) {
    SettingsWindow& w = open();
    // The file's existence is checked next to the setting: the two have to change together when
    // the box is clicked.
    const QString entry = XdgAutostart::defaultFolder() + QStringLiteral("/de.korlumenwerk.Tastlin.desktop");
    w.loginCheckbox()->click();
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(Settings::launchAtLogin());
    w.loginCheckbox()->click();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(Settings::launchAtLogin());
    EXPECT_TRUE(alert->shown().isEmpty());

    // The autostart folder is a file: the entry cannot be written.
    QDir(XdgAutostart::defaultFolder()).removeRecursively();
    // With a plain file in the folder's place, no entry can be created below it, whatever rights
    // the test runs with.
    TestSupport::writeFile(XdgAutostart::defaultFolder(), "kein Ordner");
    w.loginCheckbox()->click();
    EXPECT_FALSE(w.loginCheckbox()->isChecked()) << "back to what is stored";
    // Two outcomes are accepted: no value stored, or false stored. A stored true would claim a
    // start at login that was not set up.
    EXPECT_FALSE(UserDefaults::contains(Settings::Key::launchAtLogin) && Settings::launchAtLogin());
    ASSERT_EQ(alert->shown().size(), 1);
    EXPECT_EQ(alert->last().message, QStringLiteral("Autostart ließ sich nicht ändern"));
    EXPECT_TRUE(alert->last().informativeText.contains(XdgAutostart::defaultFolder()));
    EXPECT_EQ(alert->last().style, Alert::Style::warning);

    // Switching off fails on an entry the user wrote: the box stays on, the setting too.
    QFile::remove(XdgAutostart::defaultFolder());
    TestSupport::writeFile(entry, "[Desktop Entry]\nExec=tastlin\n");
    // The setting and the box are both put to on by hand, so that the click that follows means
    // switching off. setChecked() emits no clicked signal.
    Settings::setLaunchAtLogin(true);
    w.loginCheckbox()->setChecked(true);
    w.loginCheckbox()->click();
    EXPECT_TRUE(w.loginCheckbox()->isChecked());
    EXPECT_TRUE(Settings::launchAtLogin());
    // One more alert than before: the refused removal is told to the user just as the failed
    // writing was.
    EXPECT_EQ(alert->shown().size(), 2);
}

// The hot-key check with the four default hot keys registered on a fake key-grab layer.
class HotkeyCheckTest : public SettingsWindowTest {
protected:
    // The base runs first and clears the settings, so the four combinations read below are the
    // defaults and each has a value to dereference. The fake has to be the backend before the
    // first hot key is created, or the key would be grabbed elsewhere.
    void SetUp() override {
        SettingsWindowTest::SetUp();
        HotKey::setBackend(grabs);
        for (const auto& combo : {Settings::hotkey(), Settings::clipboardHotkey(), Settings::closeHotkey(),
                                  Settings::screenshotHotkey()}) {
            auto hotKey = HotKey::create(combo->keyCode, combo->carbonModifiers, [this] { ++actions; });
            ASSERT_TRUE(hotKey);
            hotKeys.push_back(std::move(hotKey));
        }
    }
    void TearDown() override {
        // The hot keys go while the fake is still the backend, in the reverse order of SetUp.
        // Their actions count in this fixture, so they must not outlive it.
        hotKeys.clear();
        HotKey::setBackend(nullptr);
        SettingsWindowTest::TearDown();
    }
    // Finds the grab that belongs to the hot key by its id and plays the same key code and
    // modifiers through the fake. The events are then processed, so that a caller can check the
    // effect at once.
    void press(const HotKey& hotKey) {
        const auto& [keycode, modifiers] = grabs->grabs.at(hotKey.myID());
        grabs->press(keycode, modifiers);
        QApplication::processEvents();
    }

    std::shared_ptr<FakeGlobalHotKeys> grabs = std::make_shared<FakeGlobalHotKeys>();
    std::vector<std::unique_ptr<HotKey>> hotKeys;
    int actions = 0;
};

TEST_F(HotkeyCheckTest, allKeysArrivingEndTheWaitEarly) {
    // Set before open(), which copies the value into the services. If the test finishes quickly,
    // the wait can only have ended because the keys arrived.
    countdownStep = 60000; // the countdown alone would take twenty minutes
    SettingsWindow& w = open();
    bool suspendedWhileWaiting = false;
    // checkHotkey() returns after both alerts are answered, so the presses have to be queued
    // before the call. The timer fires while the first alert waits and its events are being
    // handled.
    QTimer::singleShot(10, [&] {
        // Read inside the wait, because the suspension is over again by the time checkHotkey()
        // returns.
        suspendedWhileWaiting = HotKey::suspended();
        for (const auto& hotKey : hotKeys)
            press(*hotKey);
    });
    alert->answerWhenStopped(5.0, Alert::firstButton);
    w.checkHotkey();

    ASSERT_EQ(alert->shown().size(), 2);
    const Alert::Request& waiting = alert->shown()[0];
    EXPECT_EQ(waiting.message, QStringLiteral("Drück jetzt deine Kürzel"));
    EXPECT_TRUE(waiting.informativeText.startsWith(
        QStringLiteral("Suche: Alt+Leertaste\nZwischenablage: Alt+Super+V\nSchließen: Alt+Super+Esc\n"
                       "Bildschirmfoto: Strg+Umschalt+S\n\nIch warte 20 Sekunden")));
    EXPECT_EQ(waiting.accessoryText, QStringLiteral("noch 20 s"));
    EXPECT_EQ(waiting.buttons, QStringList{"Fertig"});
    EXPECT_TRUE(suspendedWhileWaiting);
    // Four presses arrived while the hot keys were suspended, and none of their actions ran.
    EXPECT_EQ(actions, 0) << "the presses only report themselves";
    // The arrived keys are named alphabetically, not in the order they were pressed, which was
    // Suche, Zwischenablage, Schließen, Bildschirmfoto. The result further down keeps that second
    // order.
    EXPECT_TRUE(alert->accessoryTexts().contains(
        QStringLiteral("angekommen: Bildschirmfoto, Schließen, Suche, Zwischenablage")));

    const Alert::Request& result = alert->shown()[1];
    EXPECT_EQ(result.message, QStringLiteral("Alle Kürzel kommen an"));
    EXPECT_EQ(result.style, Alert::Style::informational);
    EXPECT_EQ(result.informativeText,
              QStringLiteral("✓ Suche (Alt+Leertaste) kommt an\n\n✓ Zwischenablage (Alt+Super+V) kommt an\n\n"
                             "✓ Schließen (Alt+Super+Esc) kommt an\n\n✓ Bildschirmfoto (Strg+Umschalt+S) kommt an"));
    EXPECT_FALSE(HotKey::suspended());
    // A normal press after the check proves that the suspension was lifted: the count goes from 0
    // to 1.
    press(*hotKeys[0]);
    EXPECT_EQ(actions, 1) << "afterwards the hot keys act again";
}

TEST_F(HotkeyCheckTest, keysThatNeverArriveAreNamedWithWhoHoldsThem) {
    // Changes the stored settings only; the hot keys registered in SetUp keep their old
    // combinations. That is enough here, because no key is pressed and the report takes its names
    // from the settings.
    Settings::setCombo(Settings::Key::clipboardHotkey, consoleSwitch);
    // A hot key that is switched off has nothing to arrive, so the report below has three rows
    // instead of four.
    Settings::setCombo(Settings::Key::closeHotkey, std::nullopt);
    SettingsWindow& w = open();
    alert->answerWhenStopped(5.0);
    // The result alert stays until its own answer: the countdown is over and must not end it.
    alert->answerWhenStopped(0.1, Alert::firstButton);
    w.checkHotkey();

    ASSERT_EQ(alert->shown().size(), 2);
    // The first update comes after one step and reads 19; the 20 is the alert's initial text. The
    // last one reads 0, so the wait ran its full length.
    EXPECT_EQ(alert->accessoryTexts().first(), QStringLiteral("noch 19 s"));
    EXPECT_EQ(alert->accessoryTexts().last(), QStringLiteral("noch 0 s"));
    const Alert::Request& result = alert->shown()[1];
    EXPECT_EQ(result.message, QStringLiteral("Nicht jedes Kürzel kommt an"));
    EXPECT_EQ(result.style, Alert::Style::warning);
    // Each row names a different holder: the desktop from its table, the X server for a console
    // switch, and another program when neither claims the combination.
    EXPECT_EQ(result.informativeText,
              QStringLiteral("✗ Suche (Alt+Leertaste) kommt NICHT an — GNOME hat sie auf „Fenstermenü“ gelegt\n\n"
                             "✗ Zwischenablage (Strg+Alt+F1) kommt NICHT an — der X-Server hat sie auf „Wechsel zur "
                             "Textkonsole“ gelegt\n\n"
                             "✗ Bildschirmfoto (Strg+Umschalt+S) kommt NICHT an — die Arbeitsumgebung beansprucht "
                             "sie nicht, also hält sie ein anderes Programm\n\n"
                             "Nicht gedrückte Kürzel zählen hier als „kommt nicht an“ — wiederhol die Prüfung, wenn "
                             "du eines vergessen hast."));
    EXPECT_FALSE(HotKey::suspended());

    // With every hot key switched off there is nothing to check.
    for (const QString& key : {Settings::Key::hotkey, Settings::Key::clipboardHotkey, Settings::Key::screenshotHotkey})
        Settings::setCombo(key, std::nullopt);
    // The close hot key was already off, so now none of the four is left. The call must return
    // without an alert, which keeps the count at 2.
    w.checkHotkey();
    EXPECT_EQ(alert->shown().size(), 2);
}

TEST_F(SettingsWindowTest, theUpdateRowTellsTheAnswer) {
    using Failure = UpdateCheck::Failure;
    const QUrl page(QStringLiteral("https://korlumenwerk.de/tastlin"));
    // The last field tells whether an alert offers the download. That takes a newer version and a
    // page to open; with either missing, the label alone carries the answer.
    const struct {
        const char* behaviour;
        UpdateCheck::Result result;
        QString label;
        bool offered;
    } cases[] = {
        {"no network", Failure{Failure::Kind::network, QStringLiteral("Zeitüberschreitung bei der Anfrage.")},
         QStringLiteral("Die Update-Auskunft war nicht erreichbar: Zeitüberschreitung bei der Anfrage."), false},
        {"an unusable answer", Failure{Failure::Kind::badAnswer, {}},
         QStringLiteral("Die Update-Auskunft war unverständlich."), false},
        {"newer with a page", UpdateCheck::Answer{QStringLiteral("2.2"), 1, page, true},
         QStringLiteral("Version 2.2 ist verfügbar."), true},
        {"newer without a page", UpdateCheck::Answer{QStringLiteral("2.2"), 1, std::nullopt, true},
         QStringLiteral("Version 2.2 ist verfügbar."), false},
        {"a newer text that is no version: reversed and long",
         UpdateCheck::Answer{QStringLiteral("2.2\u202E") + QString(5000, QLatin1Char('9')), 1, page, true},
         QStringLiteral("Die Update-Auskunft war unverständlich."), false},
        {"the same", UpdateCheck::Answer{QStringLiteral("2.1"), 42, page, false},
         QStringLiteral("Sie haben die neueste Fassung (2.1)."), false},
    };
    SettingsWindow& w = open();
    for (const auto& c : cases) {
        updateResult = c.result;
        // The alerts add up over the cases, so each case is judged by the difference.
        const qsizetype shown = alert->shown().size();
        w.checkForUpdates();
        EXPECT_EQ(w.updateLabel()->text(), c.label) << c.behaviour;
        EXPECT_EQ(alert->shown().size(), shown + (c.offered ? 1 : 0)) << c.behaviour;
    }
    // The cases after "newer with a page" show no alert, so the last one still belongs to it.
    EXPECT_EQ(alert->last().message, QStringLiteral("Tastlin 2.2 ist verfügbar"));
    EXPECT_EQ(alert->last().informativeText,
              QStringLiteral("Installiert ist 2.1. Soll die neue Fassung im Browser geladen werden?"));
    EXPECT_EQ(alert->last().buttons, (QStringList{"Laden", "Später"}));
    // One offer was made and accepted, so there is exactly one recorded call, with that page as
    // its address.
    EXPECT_EQ(workspace->calls(), (QList<RecordingWorkspace::Call>{
                                      {RecordingWorkspace::Call::Kind::openUrl, {page.toString()}, {}}}))
        << "the default answer is Laden";

    // The buttons count up from firstButton, so one more is the second, Später.
    alert->answer(Alert::firstButton + 1);
    // Called on the class with its own alert and workspace, without a window: the offer can be
    // made when no settings window exists.
    SettingsWindow::offerUpdate(UpdateCheck::Answer{QStringLiteral("3.0"), 0, page, true}, *alert, *workspace);
    EXPECT_EQ(workspace->calls().size(), 1) << "Später opens nothing";

    // The window that started the check may be gone when the answer comes.
    std::function<void(const UpdateCheck::Result&)> late;
    SettingsWindow::Services services = SettingsWindow::Services::standard();
    services.alert = alert;
    // The completion is kept instead of called, so the test decides when the answer comes and can
    // destroy the window in between.
    services.checkForUpdates = [&](std::function<void(const UpdateCheck::Result&)> completion) { late = completion; };
    auto gone = std::make_unique<SettingsWindow>(SettingsWindow::HotkeyCallback(), services);
    gone->checkForUpdates();
    // Until the answer arrives, the label shows that the search is running.
    EXPECT_EQ(gone->updateLabel()->text(), QStringLiteral("wird gesucht …"));
    gone.reset();
    // The completion outlives the window that passed it on, so it has to notice that the window is
    // gone before it touches the label.
    late(UpdateCheck::Answer{QStringLiteral("9.0"), 0, page, true});
    EXPECT_EQ(workspace->calls().size(), 1);
}

TEST_F(SettingsWindowTest, theContactMailAndItsFallback) {
    // The subject is made of the name, version 2.1 and build 42 set in SetUp. The comparison uses
    // the fully encoded form, because a mail program gets the blanks as %20.
    EXPECT_EQ(SettingsWindow::contactMailURL()->toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:hilfe@korlumenwerk.de?subject=Tastlin%202.1%20(Build%2042)"));
    SettingsWindow& w = open();
    QPushButton* contact = button(QStringLiteral("Entwickler kontaktieren"));
    ASSERT_TRUE(contact);
    contact->click();
    ASSERT_EQ(workspace->calls().size(), 1);
    EXPECT_EQ(workspace->calls()[0].kind, RecordingWorkspace::Call::Kind::openUrl);
    EXPECT_TRUE(alert->shown().isEmpty());

    workspace->setSucceeds(false);
    // Answers the next alert with its second button, Schließen. The call of contactDeveloper()
    // further down has no scripted answer and takes the default, the first button, which copies.
    alert->answer(Alert::firstButton + 1);
    w.contactDeveloper();
    ASSERT_EQ(alert->shown().size(), 1);
    EXPECT_EQ(alert->last().message, QStringLiteral("Kein E-Mail-Programm eingerichtet"));
    EXPECT_EQ(alert->last().informativeText, QStringLiteral("Bitte schreiben Sie von Hand an hilfe@korlumenwerk.de."));
    EXPECT_EQ(alert->last().buttons, (QStringList{"Adresse kopieren", "Schließen"}));
    // Checked between the two calls, since the second one fills the pasteboard and would hide a
    // copy made by the first.
    EXPECT_TRUE(pasteboard->plainText().isEmpty()) << "Schließen copies nothing";
    w.contactDeveloper();
    EXPECT_EQ(pasteboard->plainText(), QStringLiteral("hilfe@korlumenwerk.de"));

    // A build without a support address offers no contact.
    AppIdentity::overrideSupportAddress(QString());
    EXPECT_FALSE(SettingsWindow::contactMailURL());
    // Whether the page has the button is decided while a window is built, so a new one is opened
    // after the change.
    open();
    EXPECT_FALSE(button(QStringLiteral("Entwickler kontaktieren")));
}

TEST_F(SettingsWindowTest, theKeyboardSettingsButtonOpensTheDesktopsSettingsOrSaysWhere) {
    SettingsWindow& w = openShown();
    w.saveShotsCheckbox()->setFocus();
    // Return goes to the checkbox, which has no use for it, and has to end up at the keyboard
    // settings button.
    QTest::keyClick(w.saveShotsCheckbox(), Qt::Key_Return);
    // The button's press is animated: it clicks once the animation ends.
    TestSupport::waitUntil([&] { return !workspace->calls().isEmpty(); });
    ASSERT_EQ(workspace->calls().size(), 1) << "Return presses it";
    EXPECT_EQ(workspace->calls()[0].kind, RecordingWorkspace::Call::Kind::keyboardSettings);

    workspace->setSucceeds(false);
    // The same button again, now with a workspace that reports failure: the user must be told
    // instead of seeing nothing happen.
    button(QStringLiteral("Systemeinstellungen öffnen"))->click();
    ASSERT_EQ(alert->shown().size(), 1);
    EXPECT_EQ(alert->last().message, QStringLiteral("Systemeinstellungen ließen sich nicht öffnen"));
}

// Each desktop is told its own way to free Alt+Leertaste, with no other desktop's words on the page, and
// the way by hand when no settings program opens.
TEST_F(SettingsWindowTest, theFreeingBlockAndItsFallbackSpeakForTheRunningDesktop) {
    // The holder's word serves two checks: it has to be on its own desktop's page and must be
    // absent from the pages of the other two.
    struct Case {
        const char* name;
        std::optional<SystemShortcuts::Desktop> desktop;
        QString holderWord;
        QString body;
        QString step;
        QString byHand;
    };
    const Case cases[] = {
        {"GNOME", SystemShortcuts::Desktop::gnome, QStringLiteral("GNOME"),
         QStringLiteral("Alt+Leertaste gehört unter GNOME dem Fenstermenü"),
         QStringLiteral("  3.  Bei „Fenstermenü aktivieren“ auf die Tastenkombination klicken"),
         QStringLiteral("Bitte von Hand: Systemeinstellungen › Tastatur › Tastenkürzel anzeigen und anpassen › "
                        "Fenster › Fenstermenü aktivieren.")},
        {"KDE Plasma", SystemShortcuts::Desktop::kde, QStringLiteral("KRunner"),
         QStringLiteral("Alt+Leertaste gehört unter KDE Plasma KRunner"),
         QStringLiteral("  3.  Bei „KRunner“ die Kombination Alt+Leertaste entfernen"),
         QStringLiteral("Bitte von Hand: Systemeinstellungen › Kurzbefehle › KRunner › Alt+Leertaste entfernen.")},
        {"a window manager alone (Openbox)", std::nullopt, QStringLiteral("Openbox"),
         QStringLiteral("Alt+Leertaste belegen viele Fenstermanager in ihren eigenen Tastenbelegungen"),
         QStringLiteral("(bei Openbox der Eintrag <keybind key=\"A-space\">)"),
         QStringLiteral("Bitte von Hand: in den Tastenbelegungen des Fenstermanagers Alt+Leertaste freigeben — bei "
                        "Openbox in ~/.config/openbox/rc.xml den Eintrag <keybind key=\"A-space\"> entfernen und "
                        "„openbox --reconfigure“ ausführen.")},
    };
    // No conflict note: it names the holder itself.
    table.clear();
    for (const Case& c : cases) {
        desktop = c.desktop;
        // A fresh alert starts each round at zero, so exactly one is expected every time. It has
        // to be in place before open() copies the pointer.
        alert = std::make_shared<ScriptedAlert>();
        SettingsWindow& w = open();
        QStringList texts;
        for (const QLabel* label : w.tabs()->widget(0)->findChildren<QLabel*>())
            texts << label->text();
        const QString page = texts.join(QLatin1Char('\n'));
        // The body has to begin a label of its own, whereas the step may stand anywhere in the
        // page's text.
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(c.body); }))
            << c.name;
        EXPECT_TRUE(page.contains(c.step)) << c.name;
        // With three cases this makes nine checks, and the word is expected just where both loops
        // point at the same element. On the GNOME page, "GNOME" must be found while "KRunner" and
        // "Openbox" must not.
        for (const Case& other : cases)
            EXPECT_EQ(page.contains(other.holderWord), &other == &c) << c.name << " names " << other.name;

        workspace->setSucceeds(false);
        button(QStringLiteral("Systemeinstellungen öffnen"))->click();
        ASSERT_EQ(alert->shown().size(), 1) << c.name;
        EXPECT_EQ(alert->last().message, QStringLiteral("Systemeinstellungen ließen sich nicht öffnen")) << c.name;
        EXPECT_EQ(alert->last().informativeText, c.byHand) << c.name;
    }
}

// A main hot key that could not be registered is said under it, where the user looks for the key; the
// desktop's own note wins where it names the holder, and a later registration lifts the word.
TEST_F(SettingsWindowTest, aRefusedMainHotKeyIsSaidUnderItUnlessTheDesktopsNoteNamesTheHolder) {
    auto grabs = std::make_shared<FakeGlobalHotKeys>();
    // No key grabs at all in this session (Wayland, no display): that is what the page says.
    grabs->openFailure = QStringLiteral("no X11 display");
    // Set before the window opens, so that the page asks this fake why grabs fail and not the real
    // display.
    HotKey::setBackend(grabs);
    table.clear();
    SettingsWindow& w = open();
    EXPECT_FALSE(w.conflictLabel()->isVisibleTo(&w));
    // Registration happens outside the window, so its owner has to pass the result in.
    w.setMainHotkeyRefused(true);
    EXPECT_TRUE(w.conflictLabel()->isVisibleTo(&w));
    EXPECT_TRUE(w.conflictLabel()->text().startsWith(QStringLiteral("Globale Tastenkürzel gehen in dieser Sitzung nicht")))
        << w.conflictLabel()->text().toStdString();

    // Grabs work, but another program holds the combination.
    grabs->openFailure.reset();
    // The page does not watch the grab layer. The refusal is reported again, and the text is
    // worked out anew from the present state.
    w.setMainHotkeyRefused(true);
    EXPECT_EQ(w.conflictLabel()->text(),
              QStringLiteral("Alt+Leertaste ließ sich nicht als Kürzel anmelden: ein anderes Programm hält die "
                             "Kombination, meist der Fenstermanager. Bis sie frei ist, öffnet das Tray-Menü Tastlin — "
                             "wie sie frei wird, steht weiter unten."));

    w.setMainHotkeyRefused(false);
    EXPECT_FALSE(w.conflictLabel()->isVisibleTo(&w));

    // The table now names a holder, and its note replaces the general wording although the refusal
    // is the same.
    table = gnomeTable();
    w.setMainHotkeyRefused(true);
    EXPECT_TRUE(w.conflictLabel()->text().startsWith(QStringLiteral("GNOME hat diese Kombination auf „Fenstermenü“")));
    // The window goes before the fake backend is taken back. The base TearDown does not reset the
    // backend, so without this the next test would inherit it.
    window.reset();
    HotKey::setBackend(nullptr);
}

// Tab selects a field's text; coming back to the page later must not find the keyboard in a field whose
// whole text the next blank would replace.
TEST_F(SettingsWindowTest, comingBackToTheSnippetsPageFindsNoFieldWithItsTextSelected) {
    SettingsWindow& w = openShown();
    // Each row holds a way to leave the page and the way back as functions, so that the checks
    // below run unchanged for both. They look up the focus widget when called, because it differs
    // from step to step.
    const struct {
        const char* way;
        std::function<void()> leave;
        std::function<void()> comeBack;
    } ways[] = {
        {"another page and back with Strg+3, Strg+2",
         [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier); },
         [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier); }},
        {"the window closed with Esc and opened again",
         [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
         [&] {
             w.present();
             QApplication::setActiveWindow(&w);
             // ASSERT leaves only this lambda, not the test. The checks after comeBack() still run
             // and report the way by its name.
             ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
         }},
    };
    for (const auto& way : ways) {
        w.tabs()->setCurrentIndex(1);
        QLineEdit* field = w.snippetsTab()->rows().first()->abbreviation();
        const QString text = field->text();
        ASSERT_FALSE(text.isEmpty());
        QWidget* add = w.snippetsTab()->findChild<QPushButton*>(QStringLiteral("addSnippet"));
        // Tab from the add button leads to the first row's field. Getting there by keyboard
        // matters: Qt selects a line edit's text when the focus arrives by Tab.
        add->setFocus();
        QTest::keyClick(add, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), field);
        ASSERT_EQ(field->selectedText(), text) << "Tab selects the field's text";
        way.leave();
        way.comeBack();
        ASSERT_EQ(w.tabs()->currentIndex(), 1) << way.way;
        // The focus comes back to the same field; it is the selection that has to be gone.
        EXPECT_EQ(QApplication::focusWidget(), field) << way.way;
        EXPECT_FALSE(field->hasSelectedText()) << way.way;
        QTest::keyClick(field, Qt::Key_X);
        // The x must come last, so the cursor has to stand at the end of the text as well.
        EXPECT_EQ(field->text(), text + QLatin1Char('x')) << way.way << ": typing adds, it does not replace";
        // Takes the typed letter away again, so that the second way starts with the text the first
        // one had.
        QTest::keyClick(field, Qt::Key_Backspace);
    }
}

TEST_F(SettingsWindowTest, theCommandsPageListsEverySectionWithARecorderPerCommand) {
    SettingsWindow& w = open();
    QWidget* page = w.tabs()->widget(2);
    // Headings are recognised by their semi-bold font. Another label on this page in that weight
    // would join the list and break the comparison.
    QStringList headings;
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->font().weight() == QFont::DemiBold) headings << label->text();
    EXPECT_EQ(headings, (QStringList{"Auf dem ausgewählten Treffer", "Dateien bewegen", "Zwischenablage", "Prozesse",
                                     "Fenster und Programm"}));
    QList<int> perSection;
    // A command counts when its section matches and the page has a widget named after its id, so a
    // missing row lowers the number of its section. The expected 7, 4, 3, 2 and 3 make 19.
    for (const Command::Section section : Command::allSections()) {
        int rows = 0;
        for (const Command& command : Commands::all())
            if (command.section == section && page->findChild<QWidget*>(QStringLiteral("command.") + command.id))
                ++rows;
        perSection << rows;
    }
    EXPECT_EQ(perSection, (QList<int>{7, 4, 3, 2, 3}));
    ASSERT_EQ(w.commandRecorders().size(), Commands::all().size());

    const Command copyPath = *Commands::command(QStringLiteral("copyPath"));
    // The recorders stand in the order of Commands::all(), so a command's index there also finds
    // its recorder.
    const int index = static_cast<int>(Commands::all().indexOf(copyPath));
    ShortcutRecorder* recorder = w.commandRecorders()[index];
    EXPECT_EQ(recorder->combo(), copyPath.defaultShortcut);
    recorder->clear();
    // As with the hot keys, switching off is stored as "none", which differs from having no
    // override and using the default shortcut.
    EXPECT_EQ(UserDefaults::stringForKey(Commands::overrideKey(copyPath.id)), QStringLiteral("none"));
    EXPECT_FALSE(Commands::shortcut(copyPath));
    recorder->startListening();
    // Strg+C is this command's default, yet recording it writes it out as an override. It replaces
    // the "none" and gives the command its shortcut back.
    QTest::keyClick(recorder, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(UserDefaults::stringForKey(Commands::overrideKey(copyPath.id)), copyPath.defaultShortcut->encoded());
    EXPECT_EQ(Commands::shortcut(copyPath), copyPath.defaultShortcut);
    EXPECT_EQ(mainChanges.size() + auxChanges, 0) << "command shortcuts are looked up at each key press";
}

} // namespace

// Stricter than the test over all pages: on the first page it has to be this particular control
// that Tab reaches.
TEST_F(SettingsWindowTest, tabFromThePageTabsReachesTheMainHotKeyRecorderFirst) {
    SettingsWindow& w = openShown();
    w.tabs()->tabBar()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.tabs()->tabBar(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w.hotkeyRecorder()) << "the page's scroller is no stop of its own";
    // Space on the focused recorder starts a recording, so the hot key can be changed from the
    // tabs with two keys and no mouse.
    QTest::keyClick(w.hotkeyRecorder(), Qt::Key_Space);
    EXPECT_TRUE(w.hotkeyRecorder()->recording());
}
