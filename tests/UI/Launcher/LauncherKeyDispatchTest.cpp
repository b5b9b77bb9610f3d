/*
 * Drives the launcher's keys and action menu on a real controller whose search source, window
 * system, workspace, pasteboard, keychain and alert are doubles. A test stores hits in the answer
 * table, opens the panel with showHits, then sends a key through the field, calls the dispatcher
 * directly or triggers a menu entry. Results are read from the recorded action strings, the
 * recorded workspace calls and the controller's text, mode and status line. Typing waits until the
 * source is idle, so checks do not race a search. Many tests walk a table on one fixture, so a row
 * has to clear what the row before left behind.
 */
#include "UI/Launcher/LauncherKeyDispatch.h"

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/SecureStore.h"
#include "Core/Keys/Commands.h"
#include "Core/Keys/Settings.h"
#include "Core/NotificationHub.h"
#include "Core/System/Caffeine.h"
#include "Platform/Storage/UserDefaults.h"
#include "Platform/X11/KeyCodes.h"
#include "Providers/ClipboardProvider.h"
#include "UI/Launcher/ActionMenu.h"
#include "UI/Launcher/LauncherPanel.h"
#include "doubles/Platform/Desktop/RecordingWorkspace.h"
#include "doubles/Platform/Storage/FakeKeychain.h"
#include "doubles/Platform/X11/FakePasteboard.h"
#include "doubles/Platform/X11/FakeWindowSystem.h"
#include "doubles/UI/ScriptedAlert.h"
#include "support/AnsweringSource.h"
#include "support/KeyboardLayoutFixture.h"
#include "support/QuietController.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMutex>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Answers = AnswerTable;

// Both the path and its folder matter: reveal, open and copy expect the whole path, while the
// terminal test expects /home/u/Dokumente.
const QString filePath = QStringLiteral("/home/u/Dokumente/brief.odt");

SearchHit hit(const QString& id, const QString& provider, QList<Facet> facets = {}) {
    // The second argument is the part of the id after the last slash, a.odt for /home/u/a.odt. An
    // id without a slash, such as clip:1, comes back from section() whole.
    return makeHit(id, id.section(QLatin1Char('/'), -1), 5000, provider, QStringLiteral("/home/u"), std::move(facets));
}

// What the panel asked of the longer actions, in order.
class RecordingActions : public ResultActions {
public:
    // One string per request, arguments included, so a single list comparison checks which actions
    // ran, in which order, how often and with what.
    QStringList calls;
    // Set by a test to act as an open preview. toggleQuickLook only records its call and leaves
    // this alone, so a test that needs the preview open must set it itself.
    bool previewVisible = false;

    void beginUninstall(const QString& appPath) override { calls << "beginUninstall " + appPath; }
    void confirmUninstall() override { calls << QStringLiteral("confirmUninstall"); }
    void toggleTray() override { calls << QStringLiteral("toggleTray"); }
    void beginOperation(FileOperation operation) override {
        calls << (operation == FileOperation::move ? QStringLiteral("beginOperation move")
                                                   : QStringLiteral("beginOperation copy"));
    }
    void completeOperation(const QString& folder) override { calls << "completeOperation " + folder; }
    void refreshClipboardList() override { calls << QStringLiteral("refreshClipboardList"); }
    void editClipboardNote(const QString& id, const std::optional<QString>& current) override {
        // A missing note is written as a dash, which keeps it apart from an existing but empty
        // note; that one leaves nothing after the blank.
        calls << "editClipboardNote " + id + " " + current.value_or(QStringLiteral("-"));
    }
    void useSnippet(const QString& id) override { calls << "useSnippet " + id; }
    void endProcess(const QString& id, bool force) override {
        // The suffix is the only difference between the two ways to end a process: "endProcess
        // proc:7 force" against "endProcess proc:7".
        calls << "endProcess " + id + (force ? QStringLiteral(" force") : QString());
    }
    void applyCaffeine() override { calls << QStringLiteral("applyCaffeine"); }
    void toggleQuickLook() override { calls << QStringLiteral("toggleQuickLook"); }
    bool quickLookVisible() const override { return previewVisible; }
    void hideQuickLook() override {
        calls << QStringLiteral("hideQuickLook");
        // The next Esc must find the preview closed, or it could not get on to the pending
        // uninstall behind it.
        previewVisible = false;
    }
};

// A key press as X delivers it (with the key's scan code) or as a synthetic event carries it (none).
QKeyEvent keyEvent(int qtKey, Qt::KeyboardModifiers modifiers, std::uint16_t macKeyCode, bool withScanCode,
                   const QString& text = {}) {
    // Zero means no scan code. A key that x11KeyCode cannot map falls back to it too, and the
    // event then identifies its key only by the Qt key and the text.
    const std::uint32_t scanCode = withScanCode ? KeyCodes::x11KeyCode(macKeyCode).value_or(0) : 0;
    return QKeyEvent(QEvent::KeyPress, qtKey, modifiers, scanCode, 0, 0, text);
}

// Builds a controller for each test, with the dispatcher and the recording actions inside it.
// gtest creates a new fixture object per test, so the member initialisers give each test fresh
// doubles. Settings, SecureStore, Caffeine and ClipboardProvider::forcedOpen are reached through
// statics and outlive the fixture, so SetUp and TearDown have to put them right by hand.
class LauncherKeyDispatchTest : public ::testing::Test {
public:
    void SetUp() override {
        Caffeine::resetForTesting();
        // Installed before the controller is built, so whatever the controller reads from the
        // secure store while starting already comes from the fake.
        SecureStore::setKeychain(std::make_shared<FakeKeychain>());
        // Offscreen the panel never becomes the active window; losing the keyboard must not hide it here.
        UserDefaults::setBool(QStringLiteral("diagKeepPanelOpen"), true);
        // The lambda keeps its own shared pointer to the same table, so an answer that a test
        // stores later is the one the next search for that text gets.
        source = std::make_shared<AnsweringSource>(
            ProviderID::files, [answers = answers](const QString& text, QueryMode) { return answers->get(text); });
        // Frecency, the search engine and the controller all get this one clock, so they agree on
        // the time.
        clock = std::make_shared<ManualClock>(1.8e9);
        frecency = Frecency::named(QStringLiteral("keys-test-frecency.json"), clock);
        LauncherController::Services services = LauncherController::Services::standard();
        services.engine = std::make_unique<SearchEngine>(QList<std::shared_ptr<Provider>>{source}, frecency, clock);
        services.windows = windows;
        services.clock = clock;
        // One screen of 1000 by 800. The placement test computes its expected panel frame from the
        // same rectangle, so the two have to change together.
        services.screens = [] { return LauncherController::ScreenLayout{{QRect(0, 0, 1000, 800)}, 0, QPoint(10, 10)}; };
        services.applicationIsActive = [] { return true; };
        // The index check's answer would rewrite the status line at a moment of its own.
        services.fullDiskAccessMissing = [] { return false; };
        services.indexIncomplete = [] { return false; };
        services.checkIndexIfDue = [](std::function<void()>) {};
        controller = std::make_unique<LauncherController>(std::move(services));
        auto recording = std::make_unique<RecordingActions>();
        // The raw pointer is taken before the move, because the controller owns the object from
        // then on. It is good only until TearDown resets the controller.
        actions = recording.get();
        controller->setResultActions(std::move(recording));
        LauncherKeyDispatch::Services keys = LauncherKeyDispatch::Services::standard();
        keys.workspace = workspace;
        keys.pasteboard = pasteboard;
        keys.clipboard = [this]() -> ClipboardHistory& { return *history; };
        // Hands the record out and empties it in one step, so one record serves one undo. A test
        // can then tell from undoRecord whether undo was asked for: still set means untouched,
        // empty means taken.
        keys.undoLast = [this] { return std::exchange(undoRecord, std::nullopt); };
        keys.alert = alert;
        keys.renewStoreKey = [this] {
            // Counted before the answer is given, so a refused renewal counts as well and a test
            // can tell "asked and refused" from "never asked".
            ++renewals;
            return renewWorks;
        };
        // The dispatcher refers to the controller while the controller owns the dispatcher, so the
        // controller has to exist first. The raw pointer kept here ends with the controller.
        auto made = std::make_unique<LauncherKeyDispatch>(*controller, keys);
        dispatch = made.get();
        controller->setKeyDispatch(std::move(made));
    }
    void TearDown() override {
        // The controller goes first, while the fake keychain and the settings it worked with are
        // still in place. Its dispatcher and recording actions go with it, so neither raw pointer
        // may be used after this.
        controller.reset();
        ClipboardProvider::forcedOpen = false;
        UserDefaults::remove(Settings::Key::quickLookKey);
        UserDefaults::remove(Settings::Key::closeHotkey);
        SecureStore::resetForTesting();
        UserDefaults::remove(QStringLiteral("diagKeepPanelOpen"));
    }

    // The panel open on these hits for the text, the first selected.
    void showHits(const QString& text, QList<SearchHit> hits) {
        // The answer is stored before typing starts the search, and the panel is opened before
        // typing, so the text lands in a field that is already showing.
        answers->set(text, std::move(hits));
        controller->show();
        type(text);
    }
    void type(const QString& text) {
        // setText does not emit QLineEdit's textEdited signal, so the controller is told by hand.
        // setText also clears the field's undo history, which the Strg+Z row without a record
        // relies on: undoing the inserted x stops at "brief".
        controller->field()->setText(text);
        controller->controlTextDidChange();
        settle();
    }
    void settle() {
        // First the source must be idle, then one pass over the event queue delivers what the
        // finished search posted. On a timeout the fatal assertion returns from settle only; the
        // calling test runs on.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return source->idle(); }));
        QCoreApplication::processEvents();
    }
    // Through the field as the window system delivers a key: the shortcut override first, then the press.
    void press(QKeyEvent event) {
        QKeyEvent override(QEvent::ShortcutOverride, event.key(), event.modifiers(), event.nativeScanCode(), 0, 0,
                           event.text());
        // Qt creates events as accepted, so the flag is cleared first. If it is set after sending,
        // a receiver has claimed the key.
        override.ignore();
        QCoreApplication::sendEvent(controller->field(), &override);
        // Only Strg keys have to be claimed here. For plain keys such as Space, Esc or Return the
        // override is sent but its result is not checked.
        if (event.modifiers() & Qt::ControlModifier) {
            EXPECT_TRUE(override.isAccepted()) << "no shortcut outranks it";
        }
        QCoreApplication::sendEvent(controller->field(), &event);
    }

    // As a member it is in force before SetUp runs and until the fixture is destroyed. A test can
    // put another ScopedKeyboardLayout on top for its own scope, as the French one does.
    ScopedKeyboardLayout german{QStringLiteral("de")};
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    std::shared_ptr<AnsweringSource> source;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<Frecency> frecency;
    std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<ScriptedAlert> alert = std::make_shared<ScriptedAlert>();
    // The history gets a pasteboard, window system and clock of its own. What the launcher copies
    // to the fixture's pasteboard therefore does not reach the history's one and cannot add
    // entries behind a test's back.
    std::unique_ptr<ClipboardHistory> history = std::make_unique<ClipboardHistory>(
        std::make_shared<FakePasteboard>(), std::make_shared<FakeWindowSystem>(), std::make_shared<ManualClock>(8e8));
    std::optional<QString> undoRecord;
    int renewals = 0;
    bool renewWorks = true;
    // Number of workspace calls made before the current table row, which newWorkspaceCalls cuts
    // off. Where a test never sets it, it stays 0 and the whole list is returned.
    qsizetype workspaceBaseline = 0;
    QList<RecordingWorkspace::Call> newWorkspaceCalls() const { return workspace->calls().mid(workspaceBaseline); }
    std::unique_ptr<LauncherController> controller;
    RecordingActions* actions = nullptr;
    LauncherKeyDispatch* dispatch = nullptr;
};

// MARK: Strg keys

TEST_F(LauncherKeyDispatchTest, strgKeysGoToChipsThenCommandsThenTheFieldsEditKeys) {
    const Facet documents = Facet::content(Facet::Content::document);
    const Facet folders = Facet::content(Facet::Content::folder);
    struct Case {
        const char* name;
        QList<SearchHit> hits;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::uint16_t macKey;
        // Runs after the hits are shown and before the key is sent, so it can change the field's
        // selection or text or set an undo record. It is null when a row needs no preparation.
        std::function<void(LauncherKeyDispatchTest&)> before;
        bool handled;
        std::function<void(LauncherKeyDispatchTest&)> check;
    };
    // Two different facets give two chips. Strg+3 has to reach the second of them, the folders,
    // while Strg+5 points past the end, so it is declined and no facet becomes active.
    const QList<SearchHit> twoChips{hit("/home/u/a.odt", ProviderID::files, {documents}),
                                    hit("/home/u/b", ProviderID::files, {folders})};
    const QList<SearchHit> file{hit(filePath, ProviderID::files)};
    const QList<SearchHit> clip{hit(QStringLiteral("clip:1700000000"), ProviderID::clipboard)};
    const Case cases[] = {
        {"Strg+3 with two chips selects the second chip", twoChips, Qt::Key_3, Qt::ControlModifier, 20, nullptr, true,
         [&](auto& t) { EXPECT_EQ(t.controller->activeFacet(), folders); }},
        {"Strg+5 with two chips is nobody's key", twoChips, Qt::Key_5, Qt::ControlModifier, 23, nullptr, false,
         [](auto& t) { EXPECT_FALSE(t.controller->activeFacet()); }},
        {"Strg+Return on a file shows it in the file manager", file, Qt::Key_Return, Qt::ControlModifier, 36, nullptr,
         true,
         [](auto& t) {
             EXPECT_EQ(t.newWorkspaceCalls(),
                       (QList<RecordingWorkspace::Call>{{RecordingWorkspace::Call::Kind::reveal, {filePath}, {}}}));
             EXPECT_FALSE(t.controller->panel()->isVisible());
         }},
        {"Strg+Return on a clipboard hit does not apply", clip, Qt::Key_Return, Qt::ControlModifier, 36, nullptr, false,
         [](auto& t) {
             // Declining also has to mean no side effect: nothing is asked of the workspace and
             // the panel stays open, unlike in the row for a file.
             EXPECT_TRUE(t.newWorkspaceCalls().isEmpty());
             EXPECT_TRUE(t.controller->panel()->isVisible());
         }},
        {"Strg+C with text selected in the field copies the text", file, Qt::Key_C, Qt::ControlModifier, 8,
         [](auto& t) { t.controller->field()->selectAll(); }, true,
         [](auto& t) {
             // Two clipboards tell the two meanings of Strg+C apart. The field's own copy goes to
             // Qt's clipboard, while the path command writes to the injected pasteboard, which
             // must stay empty here.
             EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("brief"));
             EXPECT_TRUE(t.pasteboard->plainText().isEmpty());
         }},
        {"Strg+C without a selection copies the file's path", file, Qt::Key_C, Qt::ControlModifier, 8,
         [](auto& t) { t.controller->field()->deselect(); }, true,
         [](auto& t) {
             EXPECT_EQ(t.pasteboard->plainText(), filePath);
             EXPECT_EQ(t.controller->statusLine(), QStringLiteral("Pfad kopiert"));
         }},
        {"Strg+Z with an undo record undoes the file operation", file, Qt::Key_Z, Qt::ControlModifier, 16,
         [](auto& t) { t.undoRecord = QStringLiteral("1 Objekt zurück nach ~/Dokumente"); }, true,
         [](auto& t) {
             EXPECT_EQ(t.controller->statusLine(), QStringLiteral("Rückgängig: 1 Objekt zurück nach ~/Dokumente"));
             EXPECT_EQ(t.controller->fieldText(), QStringLiteral("brief"));
         }},
        {"Strg+Z without an undo record undoes typing", file, Qt::Key_Z, Qt::ControlModifier, 16,
         [](auto& t) { t.controller->field()->insert(QStringLiteral("x")); }, true,
         [](auto& t) { EXPECT_EQ(t.controller->fieldText(), QStringLiteral("brief")); }},
        {"an unbound Strg key is not handled", file, Qt::Key_J, Qt::ControlModifier, 38, nullptr, false,
         [](auto& t) {
             EXPECT_TRUE(t.actions->calls.isEmpty());
             EXPECT_EQ(t.controller->fieldText(), QStringLiteral("brief"));
         }},
        {"a key without Strg is the field's", file, Qt::Key_Y, Qt::AltModifier, 6, nullptr, false,
         [](auto& t) { EXPECT_TRUE(t.actions->calls.isEmpty()); }},
    };
    // All rows run once with the scan code and once without, and both passes must give the same
    // result. This shows that on the German layout the Qt key alone is enough to find the command.
    for (const bool withScanCode : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withScanCode ? " (scan code)" : " (no scan code)"));
            controller->hide(false);
            // The workspace double keeps its calls from row to row, so counting starts anew here.
            // The pasteboard is emptied by assigning into the existing object: the dispatcher
            // holds a pointer to it, and a new object would leave the dispatcher writing to the
            // old one.
            workspaceBaseline = workspace->calls().size();
            *pasteboard = FakePasteboard();
            QApplication::clipboard()->clear();
            actions->calls.clear();
            controller->setStatusLine(QString());
            showHits(QStringLiteral("brief"), c.hits);
            if (c.before) c.before(*this);
            const QKeyEvent event = keyEvent(c.key, c.modifiers, c.macKey, withScanCode);
            EXPECT_EQ(dispatch->performKeyEquivalent(event), c.handled);
            c.check(*this);
        }
    }
}

// Takes the two commands by different routes, settings as a key through the field and the
// screenshot through run(). One shared list then checks the order and that each notification was
// posted once.
TEST_F(LauncherKeyDispatchTest, programCommandsPostTheirNotifications) {
    QStringList posted;
    // The name is captured by value because the observer is called after the loop variable is
    // gone. The list is captured by reference and so must be alive at each post.
    for (const QString& name : {NotificationName::TastlinOpenSettings, NotificationName::TastlinTakeScreenshot})
        NotificationHub::shared().observe(name, [&posted, name](const std::any&) { posted << name; }, controller.get());
    // Strg+, is where the German layout types the comma; no selection is needed.
    press(keyEvent(Qt::Key_Comma, Qt::ControlModifier, 43, true, QStringLiteral(",")));
    EXPECT_TRUE(dispatch->run(*Commands::command(QStringLiteral("screenshot"))));
    EXPECT_EQ(posted, (QStringList{"Tastlin.openSettings", "Tastlin.takeScreenshot"}));
}

TEST_F(LauncherKeyDispatchTest, keysThroughTheFieldAreHandledOnceAndUnhandledOnesEndThere) {
    showHits(QStringLiteral("brief"), {hit(QStringLiteral("clip:1"), ProviderID::clipboard)});
    // Declined by every command and not an edit key: the field gets it, and nothing loops back.
    press(keyEvent(Qt::Key_Return, Qt::ControlModifier, 36, true));
    press(keyEvent(Qt::Key_Q, Qt::ControlModifier, 12, false));
    EXPECT_TRUE(controller->panel()->isVisible());
    // Neither declined key may type a character into the field, even though the field was the last
    // to receive it.
    EXPECT_EQ(controller->fieldText(), QStringLiteral("brief"));

    // Strg+T on a file runs the terminal exactly once.
    showHits(QStringLiteral("brief2"), {hit(filePath, ProviderID::files)});
    press(keyEvent(Qt::Key_T, Qt::ControlModifier, 17, true));
    EXPECT_EQ(workspace->calls(), (QList<RecordingWorkspace::Call>{
                                      {RecordingWorkspace::Call::Kind::terminal, {"/home/u/Dokumente"}, {}}}));
    EXPECT_FALSE(controller->panel()->isVisible());
}

// Letter commands follow the character a key types, while Return and the chip digits keep their
// place on the keyboard. The undo record serves as the probe: still there means the key was not
// undo, gone means it was.
TEST_F(LauncherKeyDispatchTest, onAFrenchLayoutCommandsFollowTheirCharacterOrStayOnTheirKey) {
    ScopedKeyboardLayout french(QStringLiteral("fr"));
    showHits(QStringLiteral("brief"), {hit(filePath, ProviderID::files)});
    undoRecord = QStringLiteral("zurück");
    // Undo is on the key that types "z" there (where a German keyboard has W), with or without scan code.
    EXPECT_FALSE(dispatch->performKeyEquivalent(keyEvent(Qt::Key_W, Qt::ControlModifier, 6, true)));
    EXPECT_EQ(undoRecord, QStringLiteral("zurück")) << "the German Z position types w in French";
    EXPECT_TRUE(dispatch->performKeyEquivalent(keyEvent(Qt::Key_Z, Qt::ControlModifier, 13, true)));
    EXPECT_FALSE(undoRecord);
    undoRecord = QStringLiteral("zurück");
    // With no scan code there is no position to look at, so the Qt key has to be enough to find
    // undo.
    EXPECT_TRUE(dispatch->performKeyEquivalent(keyEvent(Qt::Key_Z, Qt::ControlModifier, 0, false)));
    EXPECT_FALSE(undoRecord);
    // Move is on the key that types "m" (the German Ö key), not on the one that types the comma.
    EXPECT_TRUE(dispatch->performKeyEquivalent(keyEvent(Qt::Key_M, Qt::ControlModifier, 41, true)));
    // Exactly one entry, so the undo presses before it asked nothing of the recording actions.
    EXPECT_EQ(actions->calls, QStringList{"beginOperation move"});
    // The digit row types "&é\"…" without Umschalt; Strg with its third key still picks chip 3.
    EXPECT_EQ(LauncherKeyDispatch::chipNumber(keyEvent(Qt::Key_QuoteDbl, Qt::ControlModifier, 20, true)), 3);
    // Return keeps its key on every layout.
    EXPECT_TRUE(dispatch->performKeyEquivalent(keyEvent(Qt::Key_Return, Qt::ControlModifier, 36, true)));
    // The single call belongs to Return, which shows the file. Undo, move and the chip number must
    // not reach the workspace.
    EXPECT_EQ(workspace->calls().size(), 1);
}

// MARK: the field's editing keys

TEST_F(LauncherKeyDispatchTest, spaceOpensThePreviewOnlyAfterTheListWasMovedAndWithTextInTheField) {
    // A preview needs three things at once: a setting that gives Space to it ("space" or "both",
    // not "cmdY"), a selection that was moved, and text in the field. Each row that expects no
    // preview breaks exactly one of them, so a failure points at the condition that is not
    // checked.
    struct Case {
        const char* setting;
        bool moved;
        const char* text;
        bool preview;
    };
    const Case cases[] = {
        {"space", false, "brief", false}, {"space", true, "brief", true}, {"both", true, "brief", true},
        {"cmdY", true, "brief", false},   {"space", true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (c.moved ? " moved " : " not moved ") + c.text);
        UserDefaults::setValue(Settings::Key::quickLookKey, QString::fromUtf8(c.setting));
        actions->calls.clear();
        controller->hide(false);
        // A new text each time: the same text again would be answered from the list before.
        showHits(QString::fromUtf8(c.setting) + QString::number(c.moved) + QString::fromUtf8(c.text),
                 {hit(filePath, ProviderID::files), hit(filePath + "2", ProviderID::files)});
        // Two hits are listed so that there is a second row to move to.
        if (c.moved) controller->moveSelection(1);
        // The search ran on a made-up text, "space0brief" in the first row. The field now gets the
        // text that the row is really about, which is empty in the last one.
        controller->setFieldText(QString::fromUtf8(c.text));
        const QString before = controller->fieldText();
        press(QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        EXPECT_EQ(actions->calls, c.preview ? QStringList{"toggleQuickLook"} : QStringList{});
        EXPECT_EQ(controller->fieldText(), c.preview ? before : before + " ") << "a blank is typed otherwise";
    }
}

// Six presses of Esc take down the stacked state from the top: preview, uninstall, operation
// together with the mode, a mode alone, the text, and finally the panel. Each check after a press
// also looks at something that has to survive it where that matters, so an Esc that goes too far
// shows up at once.
TEST_F(LauncherKeyDispatchTest, escapeWalksFromThePreviewToClosingThePanel) {
    showHits(QStringLiteral("brief"), {hit(filePath, ProviderID::files)});
    actions->previewVisible = true;
    controller->setPendingUninstall(LauncherController::PendingUninstall{QStringLiteral("Rechner"), {}, {}});
    controller->setActiveMode(QueryMode::files);

    const auto esc = [&] {
        press(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        settle();
    };
    esc();
    EXPECT_EQ(actions->calls, QStringList{"hideQuickLook"});
    EXPECT_TRUE(controller->pendingUninstall()) << "closing the preview is all the first Esc does";

    esc();
    EXPECT_FALSE(controller->pendingUninstall());
    EXPECT_EQ(controller->fieldText(), QString());
    EXPECT_EQ(controller->statusLine(), QStringLiteral("Deinstallation abgebrochen — nichts wurde angefasst"))
        << "still there after the search reported";
    EXPECT_EQ(controller->activeMode(), QueryMode::files) << "the mode stays";

    // The files mode from the start of the test is still on. One Esc ends both the pending move
    // and that mode, whereas cancelling the uninstall left the mode standing.
    controller->setPendingOperation(LauncherController::PendingOperation{FileOperation::move, {}});
    esc();
    EXPECT_FALSE(controller->pendingOperation());
    EXPECT_EQ(controller->activeMode(), QueryMode::auto_);
    EXPECT_EQ(controller->statusLine(), QStringLiteral("abgebrochen"));

    // Now there is a mode and text but nothing pending, which separates leaving the mode from
    // clearing the field: it takes one Esc for each.
    controller->setActiveMode(QueryMode::documents);
    type(QStringLiteral("brief"));
    esc();
    EXPECT_EQ(controller->activeMode(), QueryMode::auto_);
    EXPECT_EQ(controller->fieldText(), QStringLiteral("brief")) << "leaving a mode keeps the text";

    esc();
    EXPECT_EQ(controller->fieldText(), QString());
    EXPECT_TRUE(controller->panel()->isVisible());

    esc();
    EXPECT_FALSE(controller->panel()->isVisible());
}

// MARK: acting on the selection

TEST_F(LauncherKeyDispatchTest, returnOnAnApplicationRecordsHidesResetsThenActsWithTheKeyboardStillToBeHandedBack) {
    // Filled in from inside the hit's action, the one moment at which the order of hiding,
    // resetting and acting can be observed. visible starts as true and handedBack as -1, so a hit
    // that never acted fails those checks.
    struct Seen {
        bool visible = true;
        QString text;
        int handedBack = -1;
    };
    Seen seen;
    SearchHit app = hit(QStringLiteral("/usr/share/applications/rechner.desktop"), ProviderID::apps);
    app.activate = [&] {
        seen.visible = controller->panel()->isVisible();
        seen.text = controller->fieldText();
        seen.handedBack = static_cast<int>(windows->handedBack.size());
        // Gives the action a trace that can be counted; the single workspace call checked below
        // shows that the hit acted once.
        workspace->launch(DesktopEntry{});
    };
    // Set before showHits opens the panel, so window 77 is the holder at that moment and the one
    // expected to get the keyboard back.
    windows->holder = WindowSystem::KeyboardHolder{77, 4242, std::nullopt, QStringLiteral("Editor")};
    windows->existing = {77};
    showHits(QStringLiteral("rech"), {app});
    press(QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")));

    EXPECT_FALSE(seen.visible);
    EXPECT_EQ(seen.text, QString()) << "the panel was reset before the hit acted";
    EXPECT_EQ(seen.handedBack, 0) << "the keyboard goes back on a later turn";
    EXPECT_EQ(workspace->calls().size(), 1);
    // The choice is learned under "rech", the text that was typed, although the field was already
    // empty when the hit acted. Recording therefore has to come before the reset.
    EXPECT_GT(frecency->boosts(QStringLiteral("rech")).value(app.id), 0.0) << "the choice was learned";
    QCoreApplication::processEvents();
    EXPECT_EQ(windows->handedBack, QList<std::uint32_t>{77});
}

TEST_F(LauncherKeyDispatchTest, returnOnTheOtherKindsStartsTheirActionAndKeepsThePanelOpen) {
    struct Case {
        const char* name;
        SearchHit hit;
        // Applied after the hits are shown, because the pending state changes what Return does
        // with a listed hit. /home/u/Archiv is an ordinary files hit, and only the pending
        // operation makes it the target folder.
        std::function<void(LauncherController&)> pending;
        QString call;
    };
    const Case cases[] = {
        {"an uninstall listing is confirmed", hit("/home/u/.config/rechner", ProviderID::uninstall),
         [](LauncherController& c) { c.setPendingUninstall(LauncherController::PendingUninstall{"Rechner", {}, {}}); },
         "confirmUninstall"},
        {"a pending move goes into the folder", hit("/home/u/Archiv", ProviderID::files),
         [](LauncherController& c) { c.setPendingOperation(LauncherController::PendingOperation{}); },
         "completeOperation /home/u/Archiv"},
        {"a snippet is used", hit("snippet:gruss", ProviderID::snippets), nullptr, "useSnippet snippet:gruss"},
        {"a process is asked to quit", hit("proc:4711", ProviderID::processes), nullptr, "endProcess proc:4711"},
        {"keep-awake applies the typed text", hit("caffeine:1h", ProviderID::caffeine), nullptr, "applyCaffeine"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        actions->calls.clear();
        controller->hide(false);
        // The counter gives k1, k2 and so on, so each row searches a text not used before and gets
        // its own hit listed.
        showHits(QStringLiteral("k") + QString::number(++round), {c.hit});
        if (c.pending) c.pending(*controller);
        dispatch->activateSelection();
        EXPECT_EQ(actions->calls, QStringList{c.call});
        EXPECT_TRUE(controller->panel()->isVisible());
    }
}

TEST_F(LauncherKeyDispatchTest, commandsOnTheSelectedHit) {
    // Puts one real entry into the history, which the pin, note and image commands need. clip:404
    // matches no entry, so the pin on it has to be turned down.
    history->recordScreenshot(TestSupport::pngOf(4, 4), QSizeF(4, 4), std::nullopt);
    const QString imageID = history->entries().first().id();
    struct Case {
        const char* name;
        const char* command;
        SearchHit hit;
        bool ran;
        QStringList calls;
        QString status;
    };
    const Case cases[] = {
        {"a command for other hits does nothing", "terminal", hit("/usr/share/applications/a.desktop", ProviderID::apps),
         false, {}, {}},
        {"force quit", "procForceQuit", hit("proc:7", ProviderID::processes), true, {"endProcess proc:7 force"}, {}},
        {"copy to", "copyTo", hit(filePath, ProviderID::files), true, {"beginOperation copy"}, {}},
        {"uninstall takes the application's path", "uninstall", hit("/opt/app.desktop", ProviderID::apps), true,
         {"beginUninstall /opt/app.desktop"}, {}},
        {"a pin needs an entry", "clipPin", hit("clip:404", ProviderID::clipboard), false, {}, {}},
        {"pinning refreshes the list", "clipPin", hit(imageID, ProviderID::clipboard), true, {"refreshClipboardList"}, {}},
        {"a note starts from the current one", "clipNote", hit(imageID, ProviderID::clipboard), true,
         {"editClipboardNote " + imageID + " -"}, {}},
        {"the preview key", "preview", hit(filePath, ProviderID::files), true, {"toggleQuickLook"}, {}},
        {"an unknown id", "nothing", hit(filePath, ProviderID::files), false, {}, {}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        actions->calls.clear();
        controller->hide(false);
        showHits(QStringLiteral("k") + QString::number(++round), {c.hit});
        // An unknown id gives an empty optional. Instead of dereferencing that, the test passes a
        // default Command with the id filled in, so that run() itself is seen to decline it.
        Command command = Commands::command(QString::fromUtf8(c.command)).value_or(Command{});
        if (command.id.isEmpty()) command.id = QString::fromUtf8(c.command);
        EXPECT_EQ(dispatch->run(command), c.ran);
        EXPECT_EQ(actions->calls, c.calls);
    }
    // Only one row pins this entry, and the recorded "refreshClipboardList" alone would not show
    // that the pin reached the history.
    EXPECT_TRUE(history->entry(imageID)->sticky);

    // Showing an image closes the panel and hands the entry on; a text entry only says why not.
    std::optional<QString> shown;
    // any_cast to a value throws unless the payload is exactly a ClipEntry, so this also fixes the
    // type that receivers of the notification can count on.
    NotificationHub::shared().observe(
        NotificationName::TastlinShowImage,
        [&](const std::any& object) { shown = std::any_cast<ClipEntry>(object).id(); }, controller.get());
    showHits(QStringLiteral("y"), {hit(imageID, ProviderID::clipboard)});
    EXPECT_TRUE(dispatch->run(*Commands::command(QStringLiteral("clipShowImage"))));
    EXPECT_EQ(shown, imageID);
    EXPECT_FALSE(controller->panel()->isVisible());
}

// MARK: the action menu

QStringList titles(const QMenu& menu) {
    QStringList list;
    // A separator becomes a dash and a ticked entry gets " ✓" at its end, so order, grouping and
    // ticks can all be compared as plain strings. A title expected without the tick does not match
    // a ticked entry.
    for (const QAction* entry : menu.actions())
        list << (entry->isSeparator() ? QStringLiteral("—")
                                      : ActionMenu::title(entry) + (entry->isChecked() ? QStringLiteral(" ✓") : QString()));
    return list;
}

// Compares the full title, including the four leading blanks of an indented entry, and returns the
// first match. Null means there is none, which tests also use to check that an entry is absent; a
// result must be checked before it is used.
QAction* entryNamed(const QMenu& menu, const QString& title) {
    for (QAction* entry : menu.actions())
        if (ActionMenu::title(entry) == title) return entry;
    return nullptr;
}

TEST_F(LauncherKeyDispatchTest, menuWithAFileHitListsModesItsCommandsAndTheProgram) {
    showHits(QStringLiteral("brief"), {hit(filePath, ProviderID::files)});
    const std::unique_ptr<ActionMenu> menu = dispatch->buildActionMenu();
    const QStringList expected{
        "Suchen nach",
        "    Dateien (oder „f “ tippen)",
        "    Dokumente (oder „d “ tippen)",
        "    In Dateien suchen, nicht im Namen (oder „i “ tippen)",
        "    Ordner (oder „o “ tippen)",
        "    Programme (oder „a “ tippen)",
        "    Zwischenablage (oder „v “ tippen)",
        "    Textbausteine (oder „s “ tippen)",
        "    Prozesse (oder „p “ tippen)",
        "    Rechnen (oder „=2+2“ tippen)",
        "    Wach halten (oder „w “ tippen)",
        "—",
        "Öffnen",
        "Mit Standardprogramm öffnen",
        "Im Dateimanager zeigen",
        "Vorschau",
        "Pfad kopieren",
        "Im Terminal öffnen",
        "In die Sammelmappe legen",
        "Verschieben nach …",
        "Kopieren nach …",
        "Letzte Dateiaktion rückgängig",
        "—",
        "Programm",
        "    Alles schließen",
        "    Bildschirmfoto",
        "    Einstellungen …",
        "    Anleitung …",
    };
    const QStringList got = titles(*menu);
    // The program entries' titles come from the command table; compare the shape around them.
    ASSERT_EQ(got.size(), expected.size()) << got.join(" | ").toStdString();
    // Counted from 0, entries 25 and 26 are the screenshot and the settings. Their titles are not
    // compared, but the size check still holds their two places, and because it is fatal, at(i)
    // stays in range.
    for (int i = 0; i < expected.size(); ++i)
        if (i != 25 && i != 26) {
            EXPECT_EQ(got.at(i), expected.at(i)) << i;
        }
    // Entry 0 is "Suchen nach", a title above the modes that must not be choosable.
    EXPECT_FALSE(menu->actions().first()->isEnabled()) << "the heading is no entry";
    QAction* open = entryNamed(*menu, QStringLiteral("Mit Standardprogramm öffnen"));
    // Keys are shown with the German PC names, as everywhere else in the program.
    EXPECT_EQ(ActionMenu::shownKey(open), QStringLiteral("Strg+O"));
    EXPECT_EQ(ActionMenu::shownKey(entryNamed(*menu, QStringLiteral("Kopieren nach …"))), QStringLiteral("Strg+Umschalt+M"));
    EXPECT_EQ(ActionMenu::shownKey(entryNamed(*menu, QStringLiteral("    Alles schließen"))), QStringLiteral("Alt+Super+Esc"));
    // Entry 10 is the keep-awake mode. Modes show a bare letter, while the commands checked above
    // show a key with modifiers.
    EXPECT_EQ(ActionMenu::shownKey(menu->actions().at(10)), QStringLiteral("W"));
    EXPECT_FALSE(open->toolTip().isEmpty());
}

TEST_F(LauncherKeyDispatchTest, menuFollowsModeAndPendingActions) {
    struct Case {
        const char* name;
        std::function<void(LauncherKeyDispatchTest&)> setup;
        QStringList present;
        QStringList absent;
    };
    const QString back = QStringLiteral("    Zurück zur allgemeinen Suche (Esc)");
    const Case cases[] = {
        {"in the files mode Dateien is ticked and the way back is offered",
         [](auto& t) {
             t.showHits("brief", {hit(filePath, ProviderID::files)});
             t.controller->setActiveMode(QueryMode::files);
         },
         {"    Dateien (oder „f “ tippen) ✓", back}, {}},
        {"in the general mode there is no way back",
         [](auto& t) { t.showHits("brief", {hit(filePath, ProviderID::files)}); }, {"Suchen nach"}, {back}},
        {"an uninstall listing hides the modes and the file commands",
         [](auto& t) {
             t.showHits("rech", {hit("/home/u/.config/rechner", ProviderID::uninstall)});
             t.controller->setPendingUninstall(LauncherController::PendingUninstall{"Rechner", {}, {}});
         },
         {"Im Dateimanager zeigen"}, {"Suchen nach", "Programm deinstallieren", "Verschieben nach …", "Kopieren nach …"}},
        {"a pending move keeps the folder's commands but no modes",
         [](auto& t) {
             t.showHits("arch", {hit("/home/u/Archiv", ProviderID::files)});
             t.controller->setPendingOperation(LauncherController::PendingOperation{});
         },
         {"Verschieben nach …", "Programm"}, {"Suchen nach"}},
        {"without a selection only the modes and the program",
         [](auto& t) { t.showHits("nichts", {}); }, {"Suchen nach", "Programm"}, {"Öffnen"}},
        {"with the close hot key switched off there is no close entry",
         [](auto& t) {
             // The setting stays until TearDown removes it, so a row added after this one would
             // find the close entry missing as well.
             UserDefaults::setValue(Settings::Key::closeHotkey, QStringLiteral("none"));
             t.showHits("brief", {hit(filePath, ProviderID::files)});
         },
         {"    Anleitung …"}, {"    Alles schließen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share the controller, so mode and pending state must be gone by the next search.
        // The second row depends on it: it follows the files mode, sets no mode itself and expects
        // no way back to be offered.
        controller->hide(false);
        c.setup(*this);
        // The temporary menu lives until the end of this statement, long enough for titles() to
        // copy its texts. Entries taken from it could not be used afterwards.
        const QStringList got = titles(*dispatch->buildActionMenu());
        for (const QString& title : c.present)
            EXPECT_TRUE(got.contains(title)) << title.toStdString();
        for (const QString& title : c.absent)
            EXPECT_FALSE(got.contains(title)) << title.toStdString();
    }
}

// The menu is built but not shown, and the key events are sent straight to it. That tests the
// choice of an entry without a popup or its event loop.
TEST_F(LauncherKeyDispatchTest, aKeyInTheOpenMenuChoosesItsEntry) {
    showHits(QStringLiteral("brief"), {hit(filePath, ProviderID::files)});
    std::unique_ptr<ActionMenu> menu = dispatch->buildActionMenu();
    QKeyEvent v(QEvent::KeyPress, Qt::Key_V, Qt::NoModifier, QStringLiteral("v"));
    QCoreApplication::sendEvent(menu.get(), &v);
    settle();
    EXPECT_EQ(controller->activeMode(), QueryMode::clipboard);
    // The last query carries the unchanged text together with the new mode, so choosing a mode
    // repeats the search and does not just switch a flag.
    EXPECT_EQ(source->asked().last(), qMakePair(QStringLiteral("brief"), QueryMode::clipboard))
        << "the field's text was searched in that mode";

    // "=" is Umschalt+0 on a German keyboard; Strg+O chooses the entry that shows it.
    showHits(QStringLiteral("brief2"), {hit(filePath, ProviderID::files)});
    // A new menu is built for each choice, because its entries depend on the selection and the
    // mode at that moment. The assignment destroys the old menu only after the new one is ready.
    menu = dispatch->buildActionMenu();
    QKeyEvent equals(QEvent::KeyPress, Qt::Key_Equal, Qt::ShiftModifier, QStringLiteral("="));
    QCoreApplication::sendEvent(menu.get(), &equals);
    EXPECT_EQ(controller->activeMode(), QueryMode::calculator);
    menu = dispatch->buildActionMenu();
    QKeyEvent strgO = keyEvent(Qt::Key_O, Qt::ControlModifier, 31, true);
    // The lookup is checked before the key is sent, so a failure tells whether the key was matched
    // wrongly or the matched entry did the wrong thing.
    EXPECT_EQ(menu->entryForKey(strgO), entryNamed(*menu, QStringLiteral("Mit Standardprogramm öffnen")));
    QCoreApplication::sendEvent(menu.get(), &strgO);
    EXPECT_EQ(workspace->calls(),
              (QList<RecordingWorkspace::Call>{{RecordingWorkspace::Call::Kind::open, {filePath}, {}}}));
}

TEST_F(LauncherKeyDispatchTest, shownMenuKeepsThePanelOpenAndGivesTheFieldTheKeyboardBack) {
    showHits(QStringLiteral("brief"), {hit(filePath, ProviderID::files)});
    // -1 means no popup has been seen yet. After that the number read is 1 while the menu is open
    // and 0 once it has closed, so what opening raises, closing has to take back.
    int keptOpen = -1;
    QTimer watch;
    // Nothing after run() can look at the open menu at a fixed moment, so a repeating timer waits
    // for the popup, reads the number and closes it. Both captured variables are declared before
    // the timer ends, and the timer is destroyed before they are.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            keptOpen = controller->keepOpenDespiteFocusLoss();
            popup->close();
        }
    });
    watch.start(5);
    // Read after the panel was shown, so the request made for showing it is already counted and
    // only a later one can satisfy the wait below.
    const qsizetype asked = windows->taken.size();
    ASSERT_TRUE(dispatch->run(*Commands::command(QStringLiteral("actionMenu"))));
    EXPECT_EQ(keptOpen, -1) << "the menu opens a turn later";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return keptOpen != -1; }));
    // One more turn lets the work that follows closing finish before the count and the focus are
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(keptOpen, 1);
    EXPECT_EQ(controller->keepOpenDespiteFocusLoss(), 0);
    EXPECT_EQ(controller->panel()->focusWidget(), controller->field());
    // Closed, the menu leaves the panel asking for the keyboard as when it was shown.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return windows->taken.size() > asked; }));
    EXPECT_EQ(windows->taken.last(), static_cast<std::uint32_t>(controller->panel()->winId()));
}

// The menu opens under the selected row, else under the field, from where the panel was placed: right
// after the panel is mapped, Qt can still believe it sits at the screen's corner.
TEST_F(LauncherKeyDispatchTest, theMenuIsPlacedFromThePanelsOwnFrame) {
    showHits(QStringLiteral("brief"), {hit(filePath, ProviderID::files)});
    const QRect frame = controller->panel()->geometry();
    EXPECT_EQ(frame, PanelPlacement::panelFrame(QRect(0, 0, 1000, 800), controller->panel()->height()));
    // Acts out the wrong position by moving the window to the corner. The expected points below
    // still start from the frame saved before the move, so a menu placed from the current position
    // would fail.
    controller->panel()->move(0, 0);
    QListView* list = controller->list();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    // The point lies 40 pixels in from the row's left edge and just below it; the 1 is needed
    // because QRect::bottom() is the last line still inside. visualRect answers in viewport
    // coordinates, so the mapping starts at the viewport and not at the list.
    EXPECT_EQ(dispatch->actionMenuPosition(),
              frame.topLeft() + list->viewport()->mapTo(controller->panel(), QPoint(row.left() + 40, row.bottom() + 1)));
    type(QStringLiteral("nichts"));
    // With nothing listed there is no selected row, so the field takes its place. Its height is
    // already the first line below it, and no extra 1 is added.
    EXPECT_EQ(dispatch->actionMenuPosition(),
              frame.topLeft() + controller->field()->mapTo(controller->panel(), QPoint(40, controller->field()->height())));
}

// An entry added with a null callback must neither crash nor stay silent when triggered: it puts
// its own title into the status line, here "Lose".
TEST_F(LauncherKeyDispatchTest, entryWithoutCallbackReportsItself) {
    showHits(QStringLiteral("brief"), {hit(filePath, ProviderID::files)});
    std::unique_ptr<ActionMenu> menu = dispatch->buildActionMenu();
    menu->addEntry(QStringLiteral("Lose"), nullptr)->trigger();
    EXPECT_EQ(controller->statusLine(), QStringLiteral("Menüpunkt Lose ist nicht verdrahtet"));
}

TEST_F(LauncherKeyDispatchTest, theClipboardWarningOffersANewKeyOnlyAfterTheUserAgreed) {
    const SearchHit warning = hit(QStringLiteral("clip:noKey"), ProviderID::clipboard);
    const QString entry = QStringLiteral("Schlüssel neu einrichten …");
    showHits(QStringLiteral("ohne"), {hit(QStringLiteral("clip:1"), ProviderID::clipboard)});
    EXPECT_FALSE(entryNamed(*dispatch->buildActionMenu(), entry)) << "only while the warning row is listed";

    // The ordinary entry is listed again beside the warning, so the warning row is the only
    // difference from the list that offered nothing.
    showHits(QStringLiteral("warn"), {warning, hit(QStringLiteral("clip:1"), ProviderID::clipboard)});
    struct Case {
        const char* name;
        // The buttons count from firstButton in the order they are listed: firstButton is "Neu
        // einrichten" and firstButton + 1 is "Abbrechen".
        int answer;
        bool works;
        // A running total, because the fixture's counter is not reset between rows: cancelling
        // leaves 0, the refused attempt makes it 1 and the successful one 2. Rows cannot be
        // reordered without changing these numbers.
        int renewals;
        QString status;
    };
    const Case cases[] = {
        {"cancelled: nothing happens", Alert::firstButton + 1, true, 0, QStringLiteral("vorher")},
        {"agreed but refused by the keyring", Alert::firstButton, false, 1,
         QStringLiteral("Kein neuer Schlüssel — der Schlüsselbund nimmt keinen an; nichts wurde umbenannt")},
        {"agreed", Alert::firstButton, true, 2,
         QStringLiteral("Neuer Schlüssel eingerichtet — die alten Dateien sind aufbewahrt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A known text beforehand shows that cancelling leaves the status line alone, while the
        // other two rows have to replace it.
        controller->setStatusLine(QStringLiteral("vorher"));
        renewWorks = c.works;
        // The answer must be in place before trigger(), because the question is asked and answered
        // within that call; the checks follow without another turn of the event loop.
        alert->answer(c.answer);
        const std::unique_ptr<ActionMenu> menu = dispatch->buildActionMenu();
        ASSERT_TRUE(entryNamed(*menu, entry));
        entryNamed(*menu, entry)->trigger();
        EXPECT_EQ(renewals, c.renewals);
        EXPECT_EQ(controller->statusLine(), c.status);
    }
    // What the user reads before agreeing is checked too: both files are named and said not to be
    // deleted.
    const Alert::Request& asked = alert->last();
    EXPECT_EQ(asked.buttons, (QStringList{"Neu einrichten", "Abbrechen"}));
    EXPECT_TRUE(asked.informativeText.contains(QStringLiteral("„clipboard.enc“")) &&
                asked.informativeText.contains(QStringLiteral("„snippets.enc“")) &&
                asked.informativeText.contains(QStringLiteral("nicht gelöscht")));
    // After three questions the number has to be back at 0 whichever button was chosen, or the
    // panel would go on staying open when it loses the focus.
    EXPECT_EQ(controller->keepOpenDespiteFocusLoss(), 0);
}

} // namespace
