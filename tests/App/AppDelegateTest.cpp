/*
 * Runs an AppDelegate through its launch, tray menu, hot keys, self-test result, update notice and
 * screenshot flow, with doubles in place of the desktop. start() fills the delegate's services
 * with lambdas over the fixture's fields, builds the delegate and launches it. A test then changes
 * fields such as shot, saved or trayAvailable, triggers a menu entry, a key press, a notification
 * or a direct call, and reads the outcome from steps, log, pending, the counters and the doubles.
 * The lambdas read the fields when they are called, so a change made after start() still takes
 * effect. The hot key backend and the log capture are shared by the whole process, so they are
 * installed before the launch and taken away after the delegate is gone.
 */
#include "App/AppDelegate.h"
#include "Core/Clipboard/ClipEntry.h"
#include "Core/Keys/HotKey.h"
#include "Core/Keys/Settings.h"
#include "Core/Keys/SystemHotkeys.h"
#include "Core/NotificationHub.h"
#include "Core/Search/Frecency.h"
#include "Core/Search/SearchEngine.h"
#include "Platform/Clock.h"
#include "Platform/Desktop/Activation.h"
#include "Platform/Log.h"
#include "Platform/Storage/UserDefaults.h"
#include "UI/Launcher/LauncherController.h"
#include "UI/Launcher/LauncherPanel.h"
#include "UI/Screenshot/ScreenshotViewer.h"
#include "UI/SyntaxHelpWindow.h"
#include "doubles/Platform/Desktop/RecordingWorkspace.h"
#include "doubles/Platform/X11/FakeGlobalHotKeys.h"
#include "doubles/Platform/X11/FakePasteboard.h"
#include "doubles/Platform/X11/FakeWindowSystem.h"
#include "doubles/UI/ScriptedAlert.h"
#include "support/QuietController.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QSystemTrayIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Key and modifier mask in X11's terms, as the fake's press() and heldElsewhere take them; 0x08 is
// Mod1, which usually carries Alt. Together they are the default combination, Alt+Leertaste.
constexpr std::uint8_t xSpace = 65;
constexpr std::uint16_t xAlt = 0x08;

// Encodes a real 4 × 3 image, since the screenshot flow opens a viewer only for bytes that can be
// decoded. Tests that set shot.size use the same 4 × 3.
QByteArray smallPNG() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A delegate over fakes: key grabs, alerts, workspace, pasteboard, capture and the parts the launch starts,
// each of which notes itself in `steps` with what already exists at that moment.
class AppDelegateTest : public ::testing::Test {
protected:
    // The fake backend must be in place before start(), because the launch registers the hot keys.
    // Tests that need a refused key fill heldElsewhere between this and start().
    void SetUp() override {
        grabs = std::make_shared<FakeGlobalHotKeys>();
        HotKey::setBackend(grabs);
        Log::setCapture([this](const QString& line) { log << line; });
        Activation::clearHistory();
    }
    // The delegate goes first: its hot keys are released while the fake backend is still
    // installed, and whatever it logs on the way still reaches the capture.
    void TearDown() override {
        delegate.reset();
        Log::setCapture({});
        HotKey::setBackend(nullptr);
    }

    // May be called again in the same test after delegate.reset(). The fields are not cleared in
    // between, so a test that compares steps, log or pending clears them itself.
    void start() {
        AppDelegate::Services s = AppDelegate::Services::standard();
        // The controller gets a clock that stands at a fixed time and a frecency file of its own,
        // so results do not depend on when the test runs.
        s.makeController = [this] {
            steps << QStringLiteral("controller");
            auto clock = std::make_shared<ManualClock>(1.8e9);
            return std::make_unique<LauncherController>(
                quietServices({}, QStringLiteral("app-test-frecency.json"), clock));
        };
        s.restoreKeepAwake = [this] { steps << QStringLiteral("keep-awake"); };
        // Notes the state at the moment of the call rather than just the call: four registered
        // keys and no menu yet give "clipboard after 4 hot keys, tray not yet", which pins the
        // launch order.
        s.startClipboardHistory = [this] {
            steps << QStringLiteral("clipboard after %1 hot keys, tray %2")
                         .arg(HotKey::registry().size())
                         .arg(delegate->trayMenu() ? "made" : "not yet");
        };
        s.checkUpdatesAtLaunch = [this] { return updatesAtLaunch; };
        // The callback is dropped, so no answer ever arrives by itself; the update test hands its
        // answers to updateChecked() directly.
        s.checkForUpdates = [this](std::function<void(const UpdateCheck::Result&)>) {
            steps << QStringLiteral("update check");
        };
        // The self-test is only noted and its completion kept, so it ends when a test calls
        // selfTestDone, with the report the test chooses, and more than once if needed.
        s.runSelfCheck = [this](SelfCheck::Completion completion) {
            steps << QStringLiteral("self-test");
            selfTestDone = std::move(completion);
        };
        s.capture = [this] { return shot; };
        s.recordScreenshot = [this](const Screenshot::Result&) { ++recorded; };
        s.saveScreenshot = [this](const QByteArray&) {
            ++saves;
            return saved;
        };
        s.trayAvailable = [this] { return trayAvailable; };
        // Delayed steps are queued with their delay instead of being timed. A test runs one by
        // calling its function, so the wait for a tray takes no real time.
        s.later = [this](int milliseconds, std::function<void()> step) {
            pending.append({milliseconds, std::move(step)});
        };
        s.quit = [this] { ++quits; };
        s.alert = alert;
        s.workspace = workspace;
        s.pasteboard = pasteboard;
        // The settings window gets the same doubles as the delegate, so an alert or a file manager
        // call from either one lands in the same record.
        s.settings.alert = alert;
        s.settings.workspace = workspace;
        s.settings.pasteboard = pasteboard;
        s.settings.checkForUpdates = [](std::function<void(const UpdateCheck::Result&)>) {};
        s.settings.captureAllowed = [] { return true; };
        s.programPath = QStringLiteral("/usr/bin/tastlin");
        // Without a delay the capture is reached by handling pending events, which is why settle()
        // is enough after takeScreenshot().
        s.screenshotDelayMilliseconds = 0;
        // The delegate must be stored in the field before the launch runs, because the clipboard
        // step above asks delegate->trayMenu() while launching.
        delegate = std::make_unique<AppDelegate>(std::move(s));
        delegate->applicationDidFinishLaunching();
    }

    // Separators become "—", so one list comparison checks both the entries and their grouping.
    // Needs a tray menu, so call it only after start().
    QStringList menuTitles() const {
        QStringList titles;
        for (QAction* action : delegate->trayMenu()->actions())
            titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return titles;
    }
    // Matches by the beginning, since titles can carry a suffix: "Suchen" finds "Suchen
    // (Alt+Leertaste)". Returns null when nothing matches, and the callers trigger the result
    // unchecked.
    QAction* menuEntry(const QString& title) const {
        for (QAction* action : delegate->trayMenu()->actions())
            if (action->text().startsWith(title)) return action;
        return nullptr;
    }
    bool panelVisible() const {
        return delegate->controller()->panel() && delegate->controller()->panel()->isVisible();
    }
    // Several rounds, because handling one event can post the next. It does not wait for timers
    // that are due later; use TestSupport::waitUntil for those.
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<FakeGlobalHotKeys> grabs;
    // The doubles are shared pointers because the services are moved into the delegate: both sides
    // then hold the same object, and the test can still read what was recorded.
    std::shared_ptr<ScriptedAlert> alert = std::make_shared<ScriptedAlert>();
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::unique_ptr<AppDelegate> delegate;
    QStringList steps;
    QStringList log;
    SelfCheck::Completion selfTestDone;
    Screenshot::Result shot;
    bool updatesAtLaunch = true;
    // False by default, so a plain start() also queues the wait for a tray in pending.
    bool trayAvailable = false;
    QList<std::pair<int, std::function<void()>>> pending;
    int quits = 0;
    int recorded = 0;
    int saves = 0;
    // What the save lambda returns: a path means the file was written, nullopt means the save
    // failed.
    std::optional<QString> saved;
};

// The four keys in the expected step are the main, clipboard, close and screenshot ones. The
// clipboard history starts after them but before the tray menu exists, and the self-test comes
// last.
TEST_F(AppDelegateTest, launchStartsThePartsInOrderAndKeepsThePanelHidden) {
    start();
    EXPECT_EQ(steps, QStringList({"controller", "keep-awake", "clipboard after 4 hot keys, tray not yet",
                                  "update check", "self-test"}));
    EXPECT_EQ(Activation::policy(), Activation::Policy::accessory);
    EXPECT_TRUE(delegate->hotKey() && delegate->clipboardHotKey() && delegate->closeHotKey() &&
                delegate->screenshotHotKey());
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

    // Checked while the fake backend is still installed, so the empty registry is the work of the
    // delegate's destruction and not of TearDown.
    delegate.reset();
    EXPECT_TRUE(HotKey::registry().empty()) << "the hot keys go with the delegate";

    steps.clear();
    updatesAtLaunch = false;
    start();
    EXPECT_FALSE(steps.contains("update check")) << "the update check only runs when the user wants it";
}

// The first opening is as quick as the later ones: soon after the start the panel's native window exists,
// unmapped, and the hot key maps that same window instead of creating one while the user waits.
TEST_F(AppDelegateTest, thePanelsWindowIsMadeHiddenAfterTheStartAndTheHotKeyOnlyShowsIt) {
    start();
    LauncherPanel* panel = delegate->controller()->panel();
    ASSERT_TRUE(panel);
    // The window is made some time after the launch returns, hence the wait. internalWinId() only
    // reports an existing native window, whereas winId() would create one and make the check pass
    // by itself.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return panel->internalWinId() != 0; }, 10))
        << "no native window before the first opening";
    const WId prepared = panel->internalWinId();
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(panel->windowHandle());
    EXPECT_FALSE(panel->windowHandle()->isVisible()) << "made, but never put on the screen";
    // Qt sets this attribute once the style has been applied to the widget, so that work is also
    // done before the first opening.
    EXPECT_TRUE(panel->testAttribute(Qt::WA_WState_Polished));

    ASSERT_TRUE(grabs->press(xSpace, xAlt));
    settle();
    ASSERT_TRUE(panelVisible());
    EXPECT_EQ(panel->internalWinId(), prepared) << "showing made a window of its own";
    grabs->press(xSpace, xAlt);
    settle();
    EXPECT_FALSE(panelVisible());
    // Hiding must keep the native window too, otherwise the second opening would have to create
    // one again.
    EXPECT_EQ(panel->internalWinId(), prepared);
}

TEST_F(AppDelegateTest, hotKeysThatCannotBeHadAreLoggedOrLeftEmpty) {
    // The main combination is held by another program: one line, and the menu still opens the panel.
    grabs->heldElsewhere.insert({xSpace, xAlt});
    // The refusal happens during this launch. The key object stays empty, the log names the
    // combination and the other ways in, and the menu entry below must still open the panel.
    start();
    EXPECT_FALSE(delegate->hotKey());
    EXPECT_TRUE(log.contains(
        "[Tastlin] hotkey Alt+Leertaste unavailable — use the tray menu or \"tastlin --show\" instead"))
        << log.join('\n').toStdString();
    menuEntry("Suchen")->trigger();
    EXPECT_TRUE(panelVisible());
    delegate.reset();

    // All four switched off: nothing registered, nothing logged, "Suchen" alone.
    log.clear();
    grabs->heldElsewhere.clear();
    // An empty combination stored for a key means it is switched off. That differs from a refused
    // one: nothing is tried, so there is nothing to log and the menu title has no suffix.
    for (const QString& key : {Settings::Key::hotkey, Settings::Key::clipboardHotkey, Settings::Key::closeHotkey,
                               Settings::Key::screenshotHotkey})
        Settings::setCombo(key, std::nullopt);
    start();
    EXPECT_TRUE(HotKey::registry().empty());
    EXPECT_TRUE(log.filter("hotkey").isEmpty());
    EXPECT_EQ(menuTitles().first(), "Suchen");
}

// A main hot key refused at the start is said where the user looks for it: in the tray's first entry and
// on the settings page. A later registration that works takes the word back in both places.
TEST_F(AppDelegateTest, aRefusedMainHotKeyIsSaidInTheTrayEntryAndOnTheSettingsPage) {
    // No desktop names a holder: the window manager's own key bindings hold it, as Openbox's do.
    SystemHotkeys::setTableSource([] { return std::optional<QVariantMap>(); });
    // Removes any stored choice, so that the launch falls back to the default combination, the one
    // marked as held on the next line.
    UserDefaults::remove(Settings::Key::hotkey); // the default, Alt+Leertaste
    grabs->heldElsewhere.insert({xSpace, xAlt});
    start();
    ASSERT_FALSE(delegate->hotKey());
    EXPECT_EQ(menuTitles().first(), "Suchen  (Alt+Leertaste nicht verfügbar)");
    menuEntry("Einstellungen")->trigger();
    SettingsWindow* settings = delegate->settingsWindow();
    ASSERT_TRUE(settings);
    // isVisibleTo() asks whether the label would show if the settings window did, so the result
    // does not depend on the window being on screen.
    EXPECT_TRUE(settings->conflictLabel()->isVisibleTo(settings));
    EXPECT_TRUE(settings->conflictLabel()->text().startsWith("Alt+Leertaste ließ sich nicht als Kürzel anmelden"))
        << settings->conflictLabel()->text().toStdString();

    // Starts from a copy of the current combination, so the key stays the space bar and only the
    // modifier and its wording change. It is stored first and registered afterwards.
    KeyCombo other = *Settings::hotkey();
    other.carbonModifiers = 0x1000; // control (Super here)
    other.display = QStringLiteral("Super+Leertaste");
    Settings::setCombo(Settings::Key::hotkey, other);
    delegate->registerHotkey(other);
    ASSERT_TRUE(delegate->hotKey());
    EXPECT_EQ(menuTitles().first(), "Suchen  (Super+Leertaste)");
    EXPECT_FALSE(settings->conflictLabel()->isVisibleTo(settings));

    // The delegate is destroyed before the stored key and the table source are put back. Both
    // outlast this test, so leaving them changed would affect the ones that follow.
    delegate.reset();
    UserDefaults::remove(Settings::Key::hotkey);
    SystemHotkeys::setTableSource({});
}

TEST_F(AppDelegateTest, theMainHotKeyTogglesThePanelAndARecordedOneReplacesIt) {
    start();
    EXPECT_EQ(menuTitles().first(), "Suchen  (Alt+Leertaste)");
    ASSERT_TRUE(grabs->press(xSpace, xAlt));
    settle();
    EXPECT_TRUE(panelVisible());
    grabs->press(xSpace, xAlt);
    settle();
    EXPECT_FALSE(panelVisible());

    // A new combination from the settings window: the old one is released at once, the menu keeps its text.
    KeyCombo other = *Settings::hotkey();
    other.carbonModifiers = 0x1000; // control (Super here)
    other.display = QStringLiteral("Super+Leertaste");
    // Nothing is stored and no refusal came before, unlike in the previous test; only the
    // registration changes, and the entry is expected to go on naming Alt+Leertaste.
    delegate->registerHotkey(other);
    // press() returns false when no registered key takes the combination, which shows that the old
    // grab was given up during registerHotkey() and not at some later event.
    EXPECT_FALSE(grabs->press(xSpace, xAlt)) << "the old combination no longer reaches us";
    ASSERT_TRUE(delegate->hotKey());
    EXPECT_EQ(menuTitles().first(), "Suchen  (Alt+Leertaste)");
}

// Compares the whole menu at once, then triggers the entries one by one and looks for the effect
// in the workspace double, the delegate's windows or the quit counter.
TEST_F(AppDelegateTest, trayMenuHasItsEntriesAndEachDoesItsJob) {
    start();
    EXPECT_EQ(menuTitles(), QStringList({"Suchen  (Alt+Leertaste)", "—", "Einstellungen …", "Anleitung …", "—",
                                         "Programm im Dateimanager zeigen", "—", "Beenden"}));
    EXPECT_EQ(menuEntry("Einstellungen")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(menuEntry("Beenden")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    menuEntry("Programm im Dateimanager")->trigger();
    ASSERT_EQ(workspace->calls().size(), 1);
    EXPECT_EQ(workspace->calls()[0].kind, RecordingWorkspace::Call::Kind::reveal);
    EXPECT_EQ(workspace->calls()[0].files, QStringList{"/usr/bin/tastlin"});

    menuEntry("Anleitung")->trigger();
    SyntaxHelpWindow* guide = delegate->syntaxHelp();
    ASSERT_TRUE(guide && guide->isVisible());
    menuEntry("Einstellungen")->trigger();
    SettingsWindow* settings = delegate->settingsWindow();
    ASSERT_TRUE(settings && settings->isVisible());
    // Opening the settings window switches the program from accessory to regular; closing it below
    // must switch back.
    EXPECT_EQ(Activation::policy(), Activation::Policy::regular);

    // Closing everything hides the windows but keeps them for the next request.
    NotificationHub::shared().post(NotificationName::TastlinCloseEverything);
    EXPECT_FALSE(guide->isVisible());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(Activation::policy(), Activation::Policy::accessory) << "the settings window hands the policy back";
    NotificationHub::shared().post(NotificationName::TastlinShowSyntaxHelp);
    NotificationHub::shared().post(NotificationName::TastlinOpenSettings);
    // Comparing pointers shows that the hidden windows are reused, not replaced by new ones that
    // look the same.
    EXPECT_EQ(delegate->syntaxHelp(), guide);
    EXPECT_EQ(delegate->settingsWindow(), settings);
    EXPECT_TRUE(guide->isVisible() && settings->isVisible());

    // Ends in the quit lambda, which only counts, so the test process goes on running.
    menuEntry("Beenden")->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(AppDelegateTest, withoutATrayTheProgramSaysSoOnceAndStaysReachable) {
    trayAvailable = false;
    start();
    // The icon is there to dock once a tray appears; nothing is said before the wait is over.
    ASSERT_TRUE(delegate->trayIcon());
    EXPECT_TRUE(delegate->trayIcon()->isVisible());
    EXPECT_EQ(delegate->trayIcon()->contextMenu(), delegate->trayMenu());
    EXPECT_TRUE(log.filter("kein Infobereich").isEmpty());
    // One queued step, the check for a tray. Its delay is compared with the delegate's own
    // constant, so changing that constant does not break the test.
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.first().first, AppDelegate::trayWaitMilliseconds);
    // Runs the check by hand while trayAvailable is still false, which is the case that writes the
    // single log line.
    pending.first().second();
    EXPECT_EQ(log.filter("kein Infobereich").size(), 1);
    ASSERT_TRUE(delegate->trayMenu());
    EXPECT_TRUE(delegate->hotKey());
}

TEST_F(AppDelegateTest, aTrayThatAppearsAfterTheStartIsUsedAndNothingIsLogged) {
    trayAvailable = false;
    start();
    ASSERT_EQ(pending.size(), 1);
    trayAvailable = true; // the panel with its tray started after the program
    // The queued step asks for the tray again rather than using the answer from the launch, so it
    // sees the value changed just above and stays silent.
    pending.first().second();
    EXPECT_TRUE(log.filter("kein Infobereich").isEmpty());
    EXPECT_TRUE(delegate->trayIcon()->isVisible());

    // With a tray at the start there is nothing to wait for.
    delegate.reset();
    // The old step was queued by the delegate just destroyed and must not be counted for the new
    // one. trayAvailable is still true, so this start queues nothing.
    pending.clear();
    start();
    EXPECT_TRUE(pending.isEmpty());
}

TEST_F(AppDelegateTest, selfTestLogsWarningsAndShowsOneAlertOnlyForFailures) {
    start();
    ASSERT_TRUE(selfTestDone);
    // The report's first list holds failures, the second warnings. With warnings alone the test
    // still counts as passed and no alert appears.
    selfTestDone(SelfCheck::Report{{}, {"Index noch im Aufbau"}});
    EXPECT_TRUE(log.contains("[Tastlin] Warnung: Index noch im Aufbau"));
    EXPECT_TRUE(log.contains("[Tastlin] Selbsttest bestanden"));
    EXPECT_TRUE(alert->shown().isEmpty());

    log.clear();
    // Two failures give two log lines but a single alert, whose text joins them with an empty line
    // between.
    selfTestDone(SelfCheck::Report{{"Rechner: 2+2 ergab 5", "Zwischenablage leer"}, {}});
    EXPECT_EQ(log, QStringList({"[Tastlin] SELBSTTEST FEHLGESCHLAGEN: Rechner: 2+2 ergab 5",
                                "[Tastlin] SELBSTTEST FEHLGESCHLAGEN: Zwischenablage leer"}));
    ASSERT_EQ(alert->shown().size(), 1);
    EXPECT_EQ(alert->last().message, "Tastlin: Selbsttest fehlgeschlagen");
    EXPECT_EQ(alert->last().informativeText, "Rechner: 2+2 ergab 5\n\nZwischenablage leer");
    EXPECT_EQ(alert->last().buttons, QStringList{"Trotzdem starten"});
    // The program is regular while the alert is up and must be back to accessory once it is
    // closed.
    EXPECT_EQ(alert->policiesWhileShown().last(), Activation::Policy::regular);
    EXPECT_EQ(Activation::policy(), Activation::Policy::accessory);
}

TEST_F(AppDelegateTest, updateAtLaunchOffersOnlyANewerVersion) {
    start();
    UpdateCheck::Answer same{"1.0.0", 1, QUrl("https://example.org/tastlin"), false};
    // An answer whose last field is false, meaning not newer, and a failed check are both passed
    // over without a log line or an alert.
    delegate->updateChecked(same);
    delegate->updateChecked(UpdateCheck::Failure{});
    EXPECT_TRUE(log.filter("Update").isEmpty());
    EXPECT_TRUE(alert->shown().isEmpty());

    // A text that is no version is logged as it came but never put into the offer.
    UpdateCheck::Answer markup{"2.0 <b>x</b>", 7, QUrl("https://example.org/tastlin"), true};
    delegate->updateChecked(markup);
    EXPECT_TRUE(log.contains("[Tastlin] Update verfuegbar: 2.0 <b>x</b>"));
    EXPECT_TRUE(alert->shown().isEmpty());
    UpdateCheck::Answer newer{"2.0", 7, QUrl("https://example.org/tastlin"), true};
    delegate->updateChecked(newer);
    // The count covers the whole test, so exactly one also confirms that none of the earlier
    // answers raised an alert.
    EXPECT_EQ(alert->shown().size(), 1);

    // What the server sends can neither forge a second log line nor fill the log.
    log.clear();
    // The line break and the escape character must be written out as the visible texts \n and
    // \x1b, so the answer stays one log line and cannot control a terminal.
    delegate->updateChecked(UpdateCheck::Answer{"1.5\n[Tastlin] gefälscht\x1b[2J", 7, std::nullopt, true});
    // 5000 digits are cut to the first 64 followed by "…".
    delegate->updateChecked(UpdateCheck::Answer{QString(5000, QLatin1Char('9')), 7, std::nullopt, true});
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], "[Tastlin] Update verfuegbar: 1.5\\n[Tastlin] gefälscht\\x1b[2J");
    EXPECT_EQ(log[1], "[Tastlin] Update verfuegbar: " + QString(64, QLatin1Char('9')) + "…");
    EXPECT_EQ(Activation::policy(), Activation::Policy::accessory);
}

TEST_F(AppDelegateTest, screenshotFlowByTheCapturesResult) {
    start();
    delegate->controller()->show();
    shot.kind = Screenshot::Result::Kind::captured;
    shot.png = smallPNG();
    shot.size = QSizeF(4, 3);
    NotificationHub::shared().post(NotificationName::TastlinTakeScreenshot);
    // Checked before settle(), so the panel must already be hidden when post() returns, while the
    // capture itself follows with later events.
    EXPECT_FALSE(panelVisible()) << "the panel goes before the capture";
    settle();
    ASSERT_TRUE(delegate->viewer());
    EXPECT_TRUE(delegate->viewer()->isVisible());
    EXPECT_EQ(recorded, 1);
    EXPECT_TRUE(pasteboard->types().size() > 0) << "the image is on the clipboard";
    ScreenshotViewer* first = delegate->viewer();
    delegate->takeScreenshot();
    settle();
    EXPECT_NE(delegate->viewer(), first) << "a new screenshot replaces the viewer";

    const struct {
        const char* behaviour;
        Screenshot::Result::Kind kind;
        QByteArray png;
        int alerts;
    } rows[] = {
        {"a failure is told", Screenshot::Result::Kind::failed, {}, 1},
        {"a cancelled capture does nothing", Screenshot::Result::Kind::cancelled, {}, 0},
        {"bytes that make no image end the flow silently", Screenshot::Result::Kind::captured, "kein png", 0},
    };
    for (const auto& row : rows) {
        // Alerts and recordings add up over the whole test, so each row compares against the
        // counts taken just before it.
        const auto before = alert->shown().size();
        const int recordedBefore = recorded;
        // Starts from an empty result, so that no size or bytes from the previous shot carry over
        // into this row.
        shot = Screenshot::Result{};
        shot.kind = row.kind;
        shot.png = row.png;
        shot.message = QStringLiteral("maim fehlt");
        delegate->takeScreenshot();
        settle();
        EXPECT_EQ(alert->shown().size() - before, row.alerts) << row.behaviour;
        // No row may add to the history, not even the last one, which reports a capture but
        // delivers bytes that cannot be decoded.
        EXPECT_EQ(recorded, recordedBefore) << row.behaviour;
    }
    // Still the alert of the first row, since the two after it show none. Its detail text is the
    // message that came with the result.
    EXPECT_EQ(alert->last().message, "Bildschirmfoto nicht möglich");
    EXPECT_EQ(alert->last().informativeText, "maim fehlt");
}

TEST_F(AppDelegateTest, aFailedAutomaticSaveIsToldInTheViewer) {
    start();
    shot.kind = Screenshot::Result::Kind::captured;
    shot.png = smallPNG();
    shot.size = QSizeF(4, 3);
    // The first and last rows both have no path, but only the last asks for a save: a missing path
    // counts as a failure only when saving was wanted.
    const struct {
        const char* behaviour;
        bool wanted;
        std::optional<QString> path;
        int saves;
        bool told;
    } rows[] = {
        {"not wanted, not saved", false, std::nullopt, 0, false},
        {"saved", true, QStringLiteral("/home/u/Bilder/Bildschirmfoto.png"), 1, false},
        {"the save failed", true, std::nullopt, 1, true},
    };
    for (const auto& row : rows) {
        // Changed between shots on the same delegate, so the setting has to be read for each
        // screenshot and not once at launch.
        Settings::setSaveScreenshots(row.wanted);
        saved = row.path;
        saves = 0;
        delegate->takeScreenshot();
        settle();
        ASSERT_TRUE(delegate->viewer()) << row.behaviour;
        EXPECT_EQ(saves, row.saves) << row.behaviour;
        EXPECT_EQ(delegate->viewer()->statusText() == QStringLiteral("Konnte nicht gesichert werden"), row.told)
            << row.behaviour;
    }
    // Switches the stored setting off again, as it lives outside the fixture.
    Settings::setSaveScreenshots(false);
}

TEST_F(AppDelegateTest, aStoredImageOpensAViewerAndAnythingElseIsIgnored) {
    start();
    ClipEntry text;
    text.text = QStringLiteral("nur Text");
    // Two payloads to ignore: an entry that has text but no image, and a value that is no
    // clipboard entry at all. Neither may create a viewer.
    NotificationHub::shared().post(NotificationName::TastlinShowImage, text);
    NotificationHub::shared().post(NotificationName::TastlinShowImage, QStringLiteral("kein Eintrag"));
    EXPECT_FALSE(delegate->viewer());

    ClipEntry image;
    image.imagePNG = smallPNG();
    NotificationHub::shared().post(NotificationName::TastlinShowImage, image);
    // No settle() is needed here: the notification is handled inside post(), so the viewer exists
    // as soon as it returns.
    ASSERT_TRUE(delegate->viewer());
    EXPECT_TRUE(delegate->viewer()->isVisible());
}

} // namespace
