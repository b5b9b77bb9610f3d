/*
 * Drives a real launcher controller and its panel through show, hide, typing, selection, filtering
 * and state dumping, with doubles for the search source, clock, window system and result actions.
 * A query goes from the field through the controller's text handler and the search engine to an
 * answer table, and its hits come back through the event loop, so tests let the source go idle
 * before they look at rows, chips or the status line. The fixture's flags are read through
 * callbacks at call time, while other services are fixed when the controller is built.
 * Environment, user defaults and the keep-awake hold outlive a controller and are reset around the
 * tests.
 */
#include "UI/Launcher/LauncherController.h"

#include "Core/System/Caffeine.h"
#include "Platform/Log.h"
#include "Platform/Storage/UserDefaults.h"
#include "Providers/ClipboardProvider.h"
#include "UI/Launcher/FacetChip.h"
#include "UI/Launcher/LauncherPanel.h"
#include "UI/Launcher/ResultCell.h"
#include "doubles/Platform/Session/FakePowerInhibitor.h"
#include "doubles/Platform/X11/FakeWindowSystem.h"
#include "support/AnsweringSource.h"
#include "support/QuietController.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMutex>
#include <QScrollBar>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The screens stand side by side: the second begins at x = 1000, where the first ends, so a
// panel's x coordinate alone tells which screen it was placed on.
const QRect mainScreen(0, 0, 1000, 800);
const QRect secondScreen(1000, 0, 1600, 1000);

using Answers = AnswerTable;

// Scores fall by one per hit (5000, 4999, 4998 and so on), so ranking by score keeps the numbering
// and row i holds the hit numbered i. Different stems keep the paths of two batches apart when a
// test joins them.
QList<SearchHit> numbered(int count, const QString& stem = QStringLiteral("/home/u/datei-"),
                          QList<Facet> facets = {}) {
    QList<SearchHit> hits;
    for (int i = 0; i < count; ++i)
        hits << makeHit(stem + QString::number(i) + QStringLiteral(".txt"), QStringLiteral("Datei %1").arg(i),
                        5000 - i, ProviderID::files, QStringLiteral("/home/u"), facets);
    return hits;
}

// Key presses as the window system delivers them to a widget.
void keyClicks(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // The key code is counted from Key_A, so 'r' gives Key_A + 17, which is Key_R. This holds
        // for the letters a to z, the range the callers use; the typed character itself travels in
        // the event's text.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c.toLower().unicode() - 'a'), Qt::NoModifier, QString(c));
        // sendEvent delivers before it returns, so the event may live on the stack and no event
        // loop turn slips in between two keys.
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (c.toLower().unicode() - 'a'), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// What the fake actions were asked, and whether the preview counts as open.
class RecordingActions : public ResultActions {
public:
    // Stands in for the preview window: a test sets it through the fixture's pointer, and the
    // controller sees it through the override below.
    bool previewOpen = false;
    bool quickLookVisible() const override { return previewOpen; }
};

// Holds one controller together with the doubles it was built from. Tests that walk a table of
// cases call SetUp and TearDown themselves for each case, so both must work several times within
// one fixture object.
class LauncherControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv("TASTLIN_PANEL_SCREEN");
        Caffeine::resetForTesting();
        // The lambda holds the table itself by shared pointer, not a copy of its contents, so
        // answers a test sets after SetUp are still found.
        source = std::make_shared<AnsweringSource>(
            ProviderID::files, [answers = answers](const QString& text, QueryMode) { return answers->get(text); });
        clock = std::make_shared<ManualClock>(1.8e9);
        windows = std::make_shared<FakeWindowSystem>();
        LauncherController::Services services = LauncherController::Services::standard();
        // The engine gets this one source, so the hits in a test come from the answer table and
        // not from the machine it runs on. Engine and usage ranking share the manual clock.
        services.engine = std::make_unique<SearchEngine>(
            QList<std::shared_ptr<Provider>>{source},
            Frecency::named(QStringLiteral("panel-test-frecency.json"), clock), clock);
        services.windows = windows;
        services.clock = clock;
        services.screens = [this] { return screens; };
        // These callbacks read the fixture's members at the moment they are called. A test can
        // therefore flip a flag after the controller exists and need not build it again.
        services.fullDiskAccessMissing = [this] { return readAccessMissing; };
        services.indexIncomplete = [this] { return indexIncomplete; };
        services.indexLine = [] { return QStringLiteral("zuletzt vollstaendig"); };
        services.applicationIsActive = [this] { return applicationActive; };
        // The index check is swallowed and its callback never called, so no check can finish in
        // the middle of a test.
        services.checkIndexIfDue = [](std::function<void()>) {};
        // The path is handed over as a value here, unlike the flags above. Changing dumpPath later
        // takes effect with the next SetUp.
        services.dumpPath = dumpPath;
        controller = std::make_unique<LauncherController>(std::move(services));
        auto recording = std::make_unique<RecordingActions>();
        // The raw pointer is taken before ownership moves to the controller. It is valid as long
        // as this controller keeps these actions, and the next SetUp replaces it.
        actions = recording.get();
        controller->setResultActions(std::move(recording));
    }
    void TearDown() override {
        // The controller goes first, while the doubles and the flags its callbacks read still
        // exist.
        controller.reset();
        // The forced clipboard and the diagnostics switch live outside the controller. Left set,
        // they would reach into the next test.
        ClipboardProvider::forcedOpen = false;
        UserDefaults::remove(QStringLiteral("diagKeepPanelOpen"));
    }

    // Types as a user would and waits until the source's answer is on screen.
    void type(const QString& text) {
        controller->field()->setText(text);
        // Setting the text from code is not an edit by the user, so the change handler is called
        // by hand, as a keystroke would cause it to be.
        controller->controlTextDidChange();
        settle();
    }
    void settle() {
        // An idle source has given its answer, but the answer may still be queued for this thread.
        // The event loop pass that follows delivers it to the controller.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return source->idle(); }));
        QCoreApplication::processEvents();
    }
    // Lets postponed work run without waiting for the source. The second pass gives work that was
    // queued during the first one its chance.
    void turn() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Created with the fixture and not replaced by SetUp, so the answers stay when a test builds a
    // second controller.
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    std::shared_ptr<AnsweringSource> source;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<FakeWindowSystem> windows;
    // Both screens, with the point (10, 10) lying on the first one. A panel on the second screen
    // is therefore the work of the environment variable.
    LauncherController::ScreenLayout screens{{mainScreen, secondScreen}, 0, QPoint(10, 10)};
    bool readAccessMissing = false;
    bool indexIncomplete = false;
    bool applicationActive = true;
    // Read when the fixture object is constructed, before SetUp runs, so XDG_DATA_HOME has to be
    // set by then.
    QString dumpPath = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tastlin/liststate.txt");
    std::unique_ptr<LauncherController> controller;
    // Not owned: the controller destroys the object, so the pointer must not be used after
    // TearDown.
    RecordingActions* actions = nullptr;
};

TEST_F(LauncherControllerTest, hiddenPanelIsAlwaysPlacedAVisibleOneOnlyWhenItsHeightChanges) {
    // Index 1 picks the second screen. Centred there, a panel 680 wide starts at 1000 + (1600 -
    // 680) / 2 = 1460.
    qputenv("TASTLIN_PANEL_SCREEN", "1");
    controller->positionPanel(0);
    EXPECT_EQ(controller->panel()->geometry(), QRect(1460, 380, 680, 60));
    controller->show();
    // Plays the user dragging the panel away from its computed place.
    controller->panel()->move(5, 5);
    controller->positionPanel(0);
    EXPECT_EQ(controller->panel()->pos(), QPoint(5, 5)) << "same height: the user's panel stays put";
    // Going from no rows to four raises the height from 60 to 420, and the panel is placed anew:
    // the dragged position is given up. The top edge is 380 at both heights, so the panel grows
    // downwards.
    controller->positionPanel(4);
    EXPECT_EQ(controller->panel()->geometry(), QRect(1460, 380, 680, 420));
    controller->hide(false);
    controller->panel()->move(5, 5);
    // The row count is the same as in the last placement, so the height gives no reason to move.
    // Being hidden is what makes the difference.
    controller->positionPanel(4);
    EXPECT_EQ(controller->panel()->pos(), QPoint(1460, 380)) << "a hidden panel is placed again";
    qunsetenv("TASTLIN_PANEL_SCREEN");
}

// MARK: showing, hiding and the keyboard

TEST_F(LauncherControllerTest, showRemembersTheKeyboardHolderButNeverItself) {
    windows->holder = WindowSystem::KeyboardHolder{42, 4242, QStringLiteral("editor.desktop"), QStringLiteral("Editor")};
    controller->show();
    ASSERT_TRUE(controller->previousApp());
    EXPECT_EQ(controller->previousApp()->window, 42u);
    EXPECT_EQ(windows->marked, QList<std::uint32_t>{static_cast<std::uint32_t>(controller->panel()->winId())});
    EXPECT_FALSE(windows->taken.isEmpty()) << "the keyboard is asked for in the same turn";

    // The holder now carries this process's own id. Taking it over would make the launcher hand
    // the keyboard back to itself, so window 42 has to stay remembered.
    windows->holder = WindowSystem::KeyboardHolder{7, ::getpid(), std::nullopt, QStringLiteral("Tastlin")};
    controller->hide(false);
    controller->show();
    EXPECT_EQ(controller->previousApp()->window, 42u) << "showing from our own window keeps the earlier holder";
}

// Each case builds a fresh controller, shows and hides the panel once, and compares two things:
// the note the controller keeps about the focus, and the windows the fake was really asked to
// activate. The two can differ, as the closed window shows: its note still names the editor, yet
// nothing is activated.
TEST_F(LauncherControllerTest, hidingNotesWhatHappenedToTheKeyboard) {
    struct Case {
        const char* name;
        bool returnFocus;
        bool active;
        // Whether another application holds the keyboard at the time of the show. Without one
        // there is no window to go back to.
        bool remembered;
        // Whether the fake lists window 42 as existing, which decides if a remembered window can
        // still be activated.
        bool windowAlive;
        bool ownWindowOpen;
        QString note;
        QList<std::uint32_t> handedBack;
    };
    const Case cases[] = {
        {"back to the remembered window", true, true, true, true, false, "zurueck an Editor", {42}},
        {"the user is elsewhere already", false, true, true, true, false, "nicht zurueck: Nutzer ist schon woanders", {}},
        {"an own window stays open", true, true, true, true, true, "nicht zurueck: eigenes Fenster offen", {}},
        {"not active", true, false, true, true, false, "nicht aktiv, nichts zurueckzugeben", {}},
        {"nobody remembered", true, true, false, true, false, "zurueck an niemanden", {}},
        {"a closed window is never activated", true, true, true, false, false, "zurueck an Editor", {}},
    };
    for (const Case& c : cases) {
        // A new window system double comes with this call, so the list of handed back windows
        // starts empty for each case.
        SetUp();
        windows->holder.reset();
        if (c.remembered)
            windows->holder =
                WindowSystem::KeyboardHolder{42, 4242, QStringLiteral("editor.desktop"), QStringLiteral("Editor")};
        if (c.windowAlive) windows->existing = {42};
        applicationActive = c.active;
        // Constructed in each case but shown in one: a hidden window does not count as an own
        // window that stays open.
        QWidget settingsWindow;
        if (c.ownWindowOpen) settingsWindow.show();
        controller->show();
        controller->hide(c.returnFocus);
        // The panel must be gone as soon as hide returns. The note and the handing back are looked
        // at after the event loop has turned.
        EXPECT_FALSE(controller->panel()->isVisible());
        turn();
        // The comparison covers the end of the note, with a blank before it, so whatever the
        // controller writes in front does not matter here.
        EXPECT_TRUE(controller->lastFocusNote().endsWith(QLatin1Char(' ') + c.note)) << c.name << ": "
                                                                                      << controller->lastFocusNote().toStdString();
        EXPECT_EQ(windows->handedBack, c.handedBack) << c.name;
        TearDown();
    }
    // The loop ended with TearDown, and the framework will call it once more after the test. This
    // call keeps the two in pairs.
    SetUp();
}

TEST_F(LauncherControllerTest, aPanelTheWindowManagerStillCallsActiveHandsBackThoughQtSaysInactive) {
    // The editor has to hold the keyboard before the show, because that is when the controller
    // remembers whom to give it back to. The holder set further down comes too late to replace it.
    windows->holder = WindowSystem::KeyboardHolder{42, 4242, QStringLiteral("editor.desktop"), QStringLiteral("Editor")};
    windows->existing = {42};
    controller->show();
    // The hot key's grab over the open panel: Qt has called the application inactive, the window manager
    // still names the panel as the active window.
    windows->holder = WindowSystem::KeyboardHolder{static_cast<std::uint32_t>(controller->panel()->winId()), ::getpid(),
                                                   std::nullopt, QStringLiteral("Tastlin")};
    applicationActive = false;
    controller->hide(true);
    turn();
    EXPECT_TRUE(controller->lastFocusNote().endsWith(QStringLiteral(" zurueck an Editor"))) << controller->lastFocusNote().toStdString();
    EXPECT_EQ(windows->handedBack, QList<std::uint32_t>{42});
}

TEST_F(LauncherControllerTest, secondLookHandsBackWhenNothingOfOursIsInFront) {
    windows->holder = WindowSystem::KeyboardHolder{42, 4242, QStringLiteral("editor.desktop"), QStringLiteral("Editor")};
    windows->existing = {42};
    controller->show();
    // With the application inactive and the editor named as holder, the first look finds nothing
    // to give back. The hand-back expected below therefore comes from the second look.
    applicationActive = false;
    controller->hide(true);
    turn();
    // Our process still holds the keyboard 0.4 s later (say, an invisible window of ours took it).
    windows->holder = WindowSystem::KeyboardHolder{9, ::getpid(), std::nullopt, QStringLiteral("Tastlin")};
    ASSERT_TRUE(TestSupport::waitUntil([&] { return controller->lastFocusNote().endsWith(QStringLiteral("nachgefasst: stand ohne Fenster vorn")); }));
    // Exactly one entry: the first look must not have activated the editor as well.
    EXPECT_EQ(windows->handedBack, QList<std::uint32_t>{42});
}

// The conditions that keep the panel open are set one at a time after the show, each on a new
// controller, so one case cannot hold the panel open for the next. The first case sets none and
// proves that the panel does hide in this arrangement.
TEST_F(LauncherControllerTest, losingTheKeyboardHidesUnlessSomethingKeepsThePanelOpen) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool staysOpen;
    };
    const Case cases[] = {
        {"nothing keeps it", [] {}, false},
        {"an open menu", [this] { controller->keepOpen(); }, true},
        {"the diagnostics switch", [] { UserDefaults::setBool(QStringLiteral("diagKeepPanelOpen"), true); }, true},
        {"the preview is visible", [this] { actions->previewOpen = true; }, true},
    };
    for (const Case& c : cases) {
        SetUp();
        controller->show();
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        // Another window has to be the active one. If the panel were active again, it would stay
        // open for that reason alone and the cases would prove nothing.
        QApplication::setActiveWindow(&elsewhere);
        c.arrange();
        controller->windowDidResignKey();
        turn();
        EXPECT_EQ(controller->panel()->isVisible(), c.staysOpen) << c.name;
        TearDown();
    }
    SetUp();
}

TEST_F(LauncherControllerTest, panelThatGotTheKeyboardBackStaysOpen) {
    controller->show();
    // Here the panel is active again by the time the loss is handled. A short loss of the
    // keyboard, given back in the same turn, must not close it.
    QApplication::setActiveWindow(controller->panel());
    controller->windowDidResignKey();
    turn();
    EXPECT_TRUE(controller->panel()->isVisible());
}

TEST_F(LauncherControllerTest, keysTypedInTheSameTurnAsTheShowLandInTheField) {
    answers->set(QStringLiteral("rech"), numbered(2));
    controller->show();
    // No event loop turn in between: the window may not even be active yet.
    keyClicks(controller->panel(), QStringLiteral("re"));
    // Before the window is active Qt may report no focus widget, and then the panel gets these
    // keys too. Both ways must lead into the field, in order and without losing a letter.
    keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : controller->panel(), QStringLiteral("ch"));
    EXPECT_EQ(controller->fieldText(), QStringLiteral("rech"));
    settle();
    EXPECT_EQ(controller->results().size(), 2);
}

// Qt passes a key event that a widget ignores on to its parent. A panel that hands keys down to
// its field therefore gets the ignored ones back, and handing them down again would go round
// without end. The letters afterwards show that forwarding still works.
TEST_F(LauncherControllerTest, keysTheFieldDoesNotTakeEndAtThePanel) {
    controller->show();
    // Modifier keys alone and keys without text go back up from the field to the panel.
    for (const Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_F13}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(controller->panel(), &press);
    }
    keyClicks(controller->panel(), QStringLiteral("ok"));
    EXPECT_EQ(controller->fieldText(), QStringLiteral("ok"));
}

TEST_F(LauncherControllerTest, showRequestTypesTheTextWithTheCaretAtTheEnd) {
    // The party popper takes two UTF-16 units, so the rest of the second text is 5 + 1 + 2 = 8
    // units long and the caret must stand at 8, not at 7.
    const QString texts[] = {QStringLiteral("f rechnung"), QStringLiteral("f party 🎉")};
    for (const QString& text : texts) {
        // The second pass starts while the files mode is still active from the first. A prefix is
        // split off in the general mode alone, so the request has to go back to that mode before
        // it types, or "f " would stay in the field.
        controller->showRequest(text);
        EXPECT_TRUE(controller->panel()->isVisible());
        EXPECT_EQ(controller->activeMode(), QueryMode::files) << text.toStdString();
        const QString rest = text.mid(2);
        EXPECT_EQ(controller->fieldText(), rest);
        EXPECT_EQ(controller->field()->cursorPosition(), rest.size()) << "after the last UTF-16 unit";
        EXPECT_FALSE(controller->field()->hasSelectedText());
        EXPECT_EQ(controller->engine().mode(), QueryMode::files);
    }
    controller->showRequest(std::nullopt);
    EXPECT_EQ(controller->activeMode(), QueryMode::auto_) << "a request without text only opens afresh";
    EXPECT_TRUE(controller->fieldText().isEmpty());
}

TEST_F(LauncherControllerTest, showClipboardDiscardsAPendingUninstallAndKeepsTheChip) {
    // Sets up the state of an uninstall waiting for confirmation: the pending application, and its
    // files as the rows on screen.
    controller->setPendingUninstall(LauncherController::PendingUninstall{QStringLiteral("Editor"), QStringLiteral("editor.desktop"), {}});
    controller->replaceRows(numbered(3, QStringLiteral("/home/u/.config/editor-")));
    controller->showClipboard();
    settle();
    EXPECT_FALSE(controller->pendingUninstall()) << "Return must no longer move the application to the Trash";
    EXPECT_TRUE(ClipboardProvider::forcedOpen);
    EXPECT_EQ(controller->activeMode(), QueryMode::clipboard);
    EXPECT_EQ(controller->engine().mode(), QueryMode::clipboard);
    EXPECT_EQ(controller->statusLine(), QStringLiteral("Deinstallation verworfen — nichts wurde angefasst"));
    EXPECT_TRUE(controller->results().isEmpty()) << "the listing gave way to the clipboard's list";

    type(QStringLiteral("x"));
    EXPECT_EQ(controller->statusLine(), QStringLiteral("Zwischenablage · keine Treffer")) << "the next search speaks again";
}

TEST_F(LauncherControllerTest, typingDiscardsTheListingAndUpdatesMeanwhileChangeNothing) {
    answers->set(QStringLiteral("x"), numbered(5));
    controller->setPendingUninstall(LauncherController::PendingUninstall{QStringLiteral("Editor"), QStringLiteral("editor.desktop"), {}});
    const QList<SearchHit> listing = numbered(2, QStringLiteral("/home/u/.cache/editor-"));
    controller->replaceRows(listing);
    // An answer of a search that was still running. Letting its nine hits in would show other rows
    // than the ones the uninstall is asking about.
    controller->engineDidUpdate(numbered(9), std::nullopt, false);
    EXPECT_EQ(controller->results(), listing) << "the listing stays while it waits";

    type(QStringLiteral("x"));
    EXPECT_FALSE(controller->pendingUninstall());
    EXPECT_EQ(controller->results().size(), 5);
    // The notice outlasts the arrival of the five hits; otherwise the user would hardly see that
    // the uninstall was dropped.
    EXPECT_EQ(controller->statusLine(), QStringLiteral("Deinstallation verworfen — nichts wurde angefasst"));
}

// MARK: the list

TEST_F(LauncherControllerTest, modePrefixIsSplitOffOnlyInTheGeneralMode) {
    controller->field()->setText(QStringLiteral("f bericht"));
    controller->controlTextDidChange();
    EXPECT_EQ(controller->activeMode(), QueryMode::files);
    EXPECT_EQ(controller->fieldText(), QStringLiteral("bericht"));
    // The mode is already files, so this "f " is ordinary text. It stays in the field and reaches
    // the source undivided.
    controller->field()->setText(QStringLiteral("f x"));
    controller->controlTextDidChange();
    EXPECT_EQ(controller->fieldText(), QStringLiteral("f x"));
    settle();
    EXPECT_EQ(source->asked().last(), qMakePair(QStringLiteral("f x"), QueryMode::files));
}

// Moving the selection freezes the list: late hits are added after the existing rows instead of
// being sorted in among them, so nothing shifts under the user's eyes. A new query lifts the
// freeze and begins again at the top.
TEST_F(LauncherControllerTest, frozenListKeepsSelectionAndScrollWhileLateHitsArrive) {
    answers->set(QStringLiteral("datei"), numbered(20));
    answers->set(QStringLiteral("datei 1"), numbered(3));
    controller->show();
    type(QStringLiteral("datei"));
    ASSERT_EQ(controller->results().size(), 20);
    EXPECT_EQ(controller->selectedRowForTests(), 0);
    for (int i = 0; i < 10; ++i)
        controller->moveSelection(1);
    // Rows are 44 high and the view 355, so row 10 ends at 11 * 44 = 484 and the list has scrolled
    // by 484 - 355 = 129.
    const int scrolled = controller->scrollOffsetForTests();
    EXPECT_GT(scrolled, 0);
    const QString kept = *controller->selectedID();

    controller->injectWaveForTests(3, 7);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->results().size(), 23);
    EXPECT_EQ(controller->results().at(20).id, QStringLiteral("wave-7-2")) << "appended behind, by score";
    EXPECT_EQ(controller->results().last().id, QStringLiteral("wave-7-0"));
    EXPECT_EQ(controller->selectedID(), kept);
    EXPECT_EQ(controller->selectedRowForTests(), 10);
    EXPECT_EQ(controller->scrollOffsetForTests(), scrolled) << "the list does not jump";
    EXPECT_EQ(controller->statusLine(), QStringLiteral("23 — Liste steht"));

    type(QStringLiteral("datei 1"));
    EXPECT_EQ(controller->selectedRowForTests(), 0) << "a new query selects the top row";
    EXPECT_EQ(controller->scrollOffsetForTests(), 0);
    EXPECT_FALSE(controller->engine().frozen());
}

// A trace entry holds the row, the scroll offset before and after, the running number of the move
// and the reasoning in words. The texts are compared in full, so a change to the row height, the
// panel height or the wording shows up here.
TEST_F(LauncherControllerTest, selectionMovesAreTracedWithTheirScrolling) {
    answers->set(QStringLiteral("datei"), numbered(20));
    controller->show();
    type(QStringLiteral("datei"));
    // 420 high with rows and no chips: the list starts at 65 and is 355 high.
    ASSERT_EQ(controller->list()->height(), 355);

    // Already at the top, so the selection stays on row 0. The move is counted and traced all the
    // same.
    controller->moveSelection(-1);
    ASSERT_EQ(controller->scrollTrace().size(), 1);
    EXPECT_EQ(controller->scrollTrace().last(),
              (LauncherController::TraceEntry{0, 0, 0, 1, QStringLiteral("schon sichtbar (Zeile 0…44, Bild 0…355)")}));
    // Row 8 spans 8 * 44 = 352 to 396. The view ends at 355, so it scrolls just far enough to show
    // the row's lower edge: 396 - 355 = 41. The limit is the table's height less the view's, 880 -
    // 355 = 525.
    controller->moveSelection(8);
    EXPECT_EQ(controller->scrollTrace().last(),
              (LauncherController::TraceEntry{8, 0, 41, 2,
                                              QStringLiteral("unterhalb, Zeile 352…396, Bild h=355, Tabelle h=880, "
                                                             "Ziel 41 -> begrenzt 41 (max 525)")}));
    controller->moveSelection(-8);
    EXPECT_EQ(controller->scrollTrace().last().detail,
              QStringLiteral("oberhalb, Zeile 0…44, Bild h=355, Tabelle h=880, Ziel 0 -> begrenzt 0 (max 525)"));
    // Twenty rows are numbered 0 to 19, so 20 is the first number outside. This direct call does
    // not count as a move.
    EXPECT_EQ(controller->scrollRowIntoView(20), QStringLiteral("Zeile ausserhalb"));

    for (int i = 0; i < 30; ++i)
        controller->moveSelection(1);
    // The trace keeps the newest 24 entries while the counter runs on: three moves before the loop
    // and thirty in it make 33.
    EXPECT_EQ(controller->scrollTrace().size(), 24);
    EXPECT_EQ(controller->scrollTrace().last().calls, 33);
    EXPECT_EQ(controller->scrollTrace().last().row, 19) << "held at the last row";
    EXPECT_EQ(controller->moveCalls(), 33);
}

// The count and the stale flag are passed in directly, so the order of the messages can be tested
// without a search. An empty field shows the hint whatever the count, a running search hides the
// count, and a warning about missing hits replaces a count that would look complete.
TEST_F(LauncherControllerTest, statusTextByItsPriorities) {
    struct Case {
        const char* name;
        QString text;
        std::function<void()> arrange;
        int count;
        bool stale;
        QString expected;
    };
    const Case cases[] = {
        {"empty field", "", [] {}, 4, false, "Strg+L zeigt, was hier geht"},
        {"a count", "rechnung", [] {}, 12, false, "12"},
        {"still searching", "rechnung", [] {}, 3, true, "sucht …"},
        {"nothing found", "rechnung", [] {}, 0, false, "keine Treffer"},
        {"read access missing beats everything", "rechnung", [this] { readAccessMissing = true; }, 12, false,
         "⚠︎ Lesezugriff fehlt — Treffer sind unvollstaendig"},
        {"index incomplete", "rechnung", [this] { indexIncomplete = true; }, 12, false,
         "⚠︎ Dateiindex unvollstaendig — Treffer fehlen"},
    };
    for (const Case& c : cases) {
        // Clears what the case before has set; otherwise its warning would cover the text expected
        // from this one.
        readAccessMissing = indexIncomplete = false;
        c.arrange();
        controller->field()->setText(c.text);
        EXPECT_EQ(controller->statusText(c.count, c.stale), c.expected) << c.name;
    }
    readAccessMissing = indexIncomplete = false;
    type(QStringLiteral("f rechnung"));
    EXPECT_EQ(controller->statusText(12, false), QStringLiteral("Dateien · 12"));
    // The text changes without the change handler, so the files mode from the line typed before
    // stays in force.
    controller->field()->setText(QStringLiteral("rechnung pdf"));
    EXPECT_TRUE(controller->statusText(2, false).startsWith(QStringLiteral("Dateien · ")));
    EXPECT_TRUE(controller->statusText(2, false).endsWith(QStringLiteral(" · 2")))
        << "the explanation of two terms stands between mode and count: "
        << controller->statusText(2, false).toStdString();
}

// A long status line is cut, but never in the instruction at its end: the text before it gives way, and
// an instruction longer than the line's usual place takes room from the field.
TEST_F(LauncherControllerTest, aLongStatusLineKeepsItsInstructionWhole) {
    // Found by its object name, so the label has to keep the name "statusLine".
    auto* label = controller->panel()->findChild<QLabel*>(QStringLiteral("statusLine"));
    ASSERT_TRUE(label);
    const QString uninstallHelp = QStringLiteral(" — Enter löscht in den Papierkorb, Esc bricht ab");
    const QString awakeHelp =
        QStringLiteral("Minuten (30) oder Uhrzeit (14:00), + ohne Ende, * Bildschirm darf schlafen, − aus");
    const struct {
        QString text;
        QString instruction;
    } cases[] = {
        {QStringLiteral("Berichtmaker deinstallieren: 4 Objekte, 300 KB"), uninstallHelp},
        {QStringLiteral("Ein Programm mit einem sehr, sehr langen Namen deinstallieren: 412 Objekte, 1,2 GB"),
         uninstallHelp},
        {QString(), awakeHelp},
        {QStringLiteral("„ein Prozess mit einem überaus langen Namen, der nicht enden will“ reagiert nicht"),
         QStringLiteral(" — Strg+L, dann „Sofort beenden“")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        controller->setStatusLine(c.text, c.instruction);
        // The controller reports the full text, while the label may hold a shortened one. The two
        // are checked apart from each other.
        EXPECT_EQ(controller->statusLine(), c.text + c.instruction);
        EXPECT_TRUE(label->text().endsWith(c.instruction)) << label->text().toStdString();
        EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()))
            << "the label shows all it holds";
        EXPECT_GE(controller->field()->width(), 100) << "the field keeps room to type";
        // The label's right edge, in the panel's coordinates: room for a long instruction may come
        // from the field but not from beyond the panel.
        EXPECT_LE(label->mapTo(controller->panel(), QPoint(label->width(), 0)).x(), controller->panel()->width());
    }
    // With a kept tail, a long name gives way before the count and size after it.
    const QString name = QStringLiteral("Wetterstation mit einem sehr, sehr langen Namen");
    const QString counts = QStringLiteral(" deinstallieren: 412 Objekte, 1,2 GB");
    // The third argument is the number of characters at the end of the text that must survive,
    // here the 36 of the counts. The cut then falls inside the name, between its first letters and
    // the kept tail.
    controller->setStatusLine(name + counts, uninstallHelp, counts.size());
    EXPECT_EQ(controller->statusLine(), name + counts + uninstallHelp);
    EXPECT_TRUE(label->text().endsWith(counts + uninstallHelp)) << label->text().toStdString();
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("We"))) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(QStringLiteral("…"))) << label->text().toStdString();
    // A plain text is cut at its end, with the whole of it in the tool tip.
    const QString plain(80, QLatin1Char('x'));
    controller->setStatusLine(plain);
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("…")));
    EXPECT_LE(label->width(), 300);
    EXPECT_EQ(label->toolTip(), plain);
}

TEST(ResultCellLook, trayMarkerAndSymbols) {
    const SearchHit file = makeHit(QStringLiteral("/home/u/a.pdf"), QStringLiteral("a.pdf"), 1, ProviderID::files,
                                   QStringLiteral("/home/u"));
    // The flag asks for the tray marker. It goes in front of the title and is repeated as a field
    // of the look, while the subtitle stays the same.
    EXPECT_EQ(ResultCell::configure(file, true), (ResultCell::Look{QStringLiteral("◆ a.pdf"), true, QStringLiteral("/home/u")}));
    EXPECT_EQ(ResultCell::configure(file, false), (ResultCell::Look{QStringLiteral("a.pdf"), false, QStringLiteral("/home/u")}));
    // A line of ten thousand characters (a clipboard entry) is cut for the row; the hit keeps it whole.
    const SearchHit longLine = makeHit(QStringLiteral("clip:1"), QString(10075, QLatin1Char('x')), 1,
                                       ProviderID::clipboard, QString());
    EXPECT_EQ(ResultCell::configure(longLine, false).title, QString(200, QLatin1Char('x')) + QStringLiteral("…"));
    // The title is cut before the marker is added, so the marker does not use up part of the 200
    // characters.
    EXPECT_EQ(ResultCell::configure(longLine, true).title, QStringLiteral("◆ ") + QString(200, QLatin1Char('x')) + QStringLiteral("…"));
    EXPECT_EQ(longLine.title.size(), 10075);
    EXPECT_EQ(ResultCell::symbol(ProviderID::calc), QStringLiteral("equal.square"));
    EXPECT_EQ(ResultCell::symbol(ProviderID::clipboard), QStringLiteral("doc.on.clipboard"));
    EXPECT_EQ(ResultCell::symbol(ProviderID::apps), QStringLiteral("magnifyingglass"));
}

// MARK: the chips

QList<SearchHit> documentsAndFolders() {
    // Eight documents and four folders: two kinds, so there is something to filter, and different
    // counts, so a mixed-up chip is noticed.
    QList<SearchHit> hits = numbered(8, QStringLiteral("/home/u/brief-"), {Facet::content(Facet::Content::document)});
    hits << numbered(4, QStringLiteral("/home/u/ordner-"), {Facet::content(Facet::Content::folder)});
    return hits;
}

// Gives the chips in the order in which they are children of the bar, with a star after the active
// one. One comparison then covers order, counts and selection together.
QStringList chipTitles(const LauncherController& controller) {
    QStringList titles;
    for (const FacetChip* chip : controller.facetBar()->findChildren<FacetChip*>(Qt::FindDirectChildrenOnly))
        titles << chip->title() + (chip->isActive() ? QStringLiteral("*") : QString());
    return titles;
}

TEST_F(LauncherControllerTest, chipsCountTheWholeListAndFilterIt) {
    answers->set(QStringLiteral("b"), documentsAndFolders());
    controller->show();
    type(QStringLiteral("b"));
    EXPECT_EQ(chipTitles(*controller), (QStringList{"Alle 12*", "Dokumente 8", "Ordner 4"}));
    // The row of chips adds 37 to the 420 of a panel that shows rows without them.
    EXPECT_EQ(controller->chromeForTests().height, 457);
    EXPECT_FALSE(controller->chromeForTests().dividerHidden);

    controller->moveSelection(3);
    // Positions count from 1: 1 is Alle, 2 the documents, 3 the folders. The selection was on row
    // 3 and must return to the top, since the filter changes which hit stands in that row.
    ASSERT_TRUE(controller->selectFacet(2));
    EXPECT_EQ(controller->results().size(), 8);
    EXPECT_EQ(controller->selectedRowForTests(), 0);
    // The counts still describe the whole list of twelve, not the eight rows now shown, so the
    // user sees what the other chips would bring.
    EXPECT_EQ(chipTitles(*controller), (QStringList{"Alle 12", "Dokumente 8*", "Ordner 4"}));
    EXPECT_TRUE(controller->engine().frozen()) << "the engine is not told";

    EXPECT_FALSE(controller->selectFacet(4)) << "beyond the last chip";
    EXPECT_FALSE(controller->selectFacet(0));
    ASSERT_TRUE(controller->selectFacet(1));
    EXPECT_FALSE(controller->activeFacet()) << "1 is always Alle";
    // The whole list is back without a new search, so the filter must not have thrown away the
    // hits it hid.
    EXPECT_EQ(controller->results().size(), 12);
}

TEST_F(LauncherControllerTest, cyclingWalksTheRingWithAlleLast) {
    answers->set(QStringLiteral("b"), documentsAndFolders());
    type(QStringLiteral("b"));
    const std::optional<Facet> documents = Facet::content(Facet::Content::document);
    const std::optional<Facet> folders = Facet::content(Facet::Content::folder);
    struct Step {
        int by;
        std::optional<Facet> expected;
    };
    // Forwards from Alle the ring goes documents, folders, Alle; backwards from Alle it enters at
    // the folders. The steps build on each other, so their order matters.
    for (const Step& step : {Step{1, documents}, Step{1, folders}, Step{1, std::nullopt}, Step{-1, folders},
                             Step{-1, documents}, Step{-1, std::nullopt}}) {
        controller->cycleFacet(step.by);
        EXPECT_EQ(controller->activeFacet(), step.expected);
    }
}

TEST_F(LauncherControllerTest, chipThatIsNoLongerOfferedFallsBackToAlleInTheSameUpdate) {
    answers->set(QStringLiteral("b"), documentsAndFolders());
    answers->set(QStringLiteral("bx"), numbered(5, QStringLiteral("/home/u/nur-"), {Facet::content(Facet::Content::document)}));
    controller->show();
    type(QStringLiteral("b"));
    // The third chip is the folders. The next query finds five documents and no folder, so keeping
    // this filter would leave an empty list.
    controller->selectFacet(3);
    ASSERT_EQ(controller->results().size(), 4);
    type(QStringLiteral("bx"));
    EXPECT_FALSE(controller->activeFacet());
    EXPECT_EQ(controller->results().size(), 5) << "the whole list, not an empty filter";
    EXPECT_TRUE(chipTitles(*controller).isEmpty()) << "one kind for all hits narrows nothing";
    EXPECT_EQ(controller->chromeForTests().height, 420);
}

TEST_F(LauncherControllerTest, cappedSearchCountsAreLowerBounds) {
    QList<SearchHit> many = numbered(300, QStringLiteral("/home/u/a-"), {Facet::content(Facet::Content::document)});
    // 300 and 100 hits add up to exactly 400, the limit the tool tip names. From there on further
    // hits may have been left out, so each chip's count gets a plus, the smaller ones too.
    many << numbered(100, QStringLiteral("/home/u/b-"), {Facet::content(Facet::Content::image)});
    answers->set(QStringLiteral("viel"), many);
    type(QStringLiteral("viel"));
    EXPECT_EQ(chipTitles(*controller), (QStringList{"Alle 400+*", "Dokumente 300+", "Bilder 100+"}));
    const auto chips = controller->facetBar()->findChildren<FacetChip*>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(chips.first()->toolTip(), QStringLiteral("Strg+1 — mindestens 400; die Suche ist bei 400 Treffern gedeckelt"));
    // The total of the last search decides about the wording, not the count passed in: even a
    // count of 3 is given as a lower bound. The last argument is the number in the shortcut.
    EXPECT_EQ(controller->chipTexts(QStringLiteral("Alle"), 3, 1).second, QStringLiteral("Strg+1 — mindestens 3; die Suche ist bei 400 Treffern gedeckelt"));
}

TEST_F(LauncherControllerTest, chromeWithoutChipsOrRows) {
    EXPECT_TRUE(controller->chromeForTests().dividerHidden);
    controller->show();
    // Without rows the panel is as high as the field's own line, 60.
    EXPECT_EQ(controller->chromeForTests().height, 60);
    EXPECT_TRUE(controller->facetBar()->isHidden());
}

// The panel is never shown here, yet badge and dump must follow the hold as soon as it begins or
// ends, with no event loop turn in between.
TEST_F(LauncherControllerTest, keepAwakeBadgeFollowsTheHoldAlsoWhileHidden) {
    auto inhibitor = std::make_shared<FakePowerInhibitor>();
    Caffeine::setClock(clock);
    Caffeine::setInhibitor(inhibitor);
    EXPECT_FALSE(controller->awakeBadgeVisible());
    EXPECT_TRUE(controller->stateText().contains(QStringLiteral("\nWach-Anzeige:        aus\n")));
    // Ends 30 * 60 = 1800 seconds after the manual clock's time. The hold uses that same clock, so
    // it cannot run out during the test.
    Caffeine::hold(clock->now() + 30 * 60, Caffeine::Kind::display);
    ASSERT_TRUE(Caffeine::badge());
    EXPECT_TRUE(controller->awakeBadgeVisible());
    EXPECT_TRUE(controller->stateText().contains(QStringLiteral("\nWach-Anzeige:        ") + *Caffeine::badge() + QLatin1Char('\n')));
    Caffeine::stop();
    EXPECT_FALSE(controller->awakeBadgeVisible());
    // Clock and inhibitor were set for the whole process, so they are taken out again before later
    // code can meet them.
    Caffeine::resetForTesting();
}

// MARK: the state dump

TEST_F(LauncherControllerTest, dumpMatchesTheGoldenFile) {
    QFile golden(QStringLiteral(TASTLIN_SOURCE_DIR "/tests/UI/data/liststate.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    answers->set(QStringLiteral("datei"), numbered(12));
    windows->holder = WindowSystem::KeyboardHolder{42, 4242, QStringLiteral("editor.desktop"), QStringLiteral("Editor")};
    clock->set(1'800'000'000); // 2027-01-15T08:00:00Z
    controller->show();
    type(QStringLiteral("datei"));
    controller->moveSelection(1);
    // The two moves lead to row 9, which spans 396 to 440, so the list scrolls to 440 - 355 = 85
    // and the dump has a step with real scrolling.
    controller->moveSelection(8);
    QStringList lines;
    Log::setCapture([&](const QString& line) { lines << line; });
    controller->dumpState();
    // The capture refers to the local list of lines, so it has to be removed before that list goes
    // out of scope.
    Log::setCapture(nullptr);
    EXPECT_EQ(lines, QStringList{QStringLiteral("[Tastlin] Listenzustand geschrieben")});
    QFile written(dumpPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QString::fromUtf8(golden.readAll()));
}

TEST_F(LauncherControllerTest, emptyDumpAndAFailedWrite) {
    const QString text = controller->stateText();
    EXPECT_TRUE(text.contains(QStringLiteral("\nMarkierung ID:       KEINE\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nMarkierung Zeile:    nicht in der Liste\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nSichtbare Zeilen:    keine\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nMarkierung im Bild:  false\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nAktives Programm:    -\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Letzte Schritte (Zeile: Scroll vorher -> nachher):\n")));

    // A file where the folder should be: the write fails, and the log says so.
    const QString blocker = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/blocker");
    // A plain file cannot contain another one, so opening a path below it fails whatever rights
    // the user running the tests has.
    TestSupport::writeFile(blocker, "x");
    dumpPath = blocker + QStringLiteral("/liststate.txt");
    // The controller got its dump path when it was built, so a new one is needed for the changed
    // path to count.
    SetUp();
    QStringList lines;
    Log::setCapture([&](const QString& line) { lines << line; });
    controller->dumpState();
    Log::setCapture(nullptr);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[Tastlin] Listenzustand nicht geschrieben: "))) << lines.first().toStdString();
}

} // namespace
