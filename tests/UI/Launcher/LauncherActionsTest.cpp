// The launcher's actions on a real controller with a scripted alert: uninstalling, the tray, moving and
// copying in temporary folders, the clipboard note, snippets with questions, ending real child processes
// and keep-awake.
#include "UI/Launcher/LauncherActions.h"

#include "Core/Clipboard/Snippets.h"
#include "Core/Files/FileOperations.h"
#include "Core/Files/FileTray.h"
#include "Core/Search/Facet.h"
#include "Core/System/Caffeine.h"
#include "Core/System/Processes.h"
#include "Platform/Desktop/Activation.h"
#include "Platform/Desktop/FileTransfer.h"
#include "Platform/Desktop/Trash.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Storage/UserDefaults.h"
#include "Providers/ClipboardProvider.h"
#include "UI/Launcher/LauncherKeyDispatch.h"
#include "UI/Launcher/LauncherPanel.h"
#include "UI/Launcher/QuickLookPreview.h"
#include "doubles/Platform/Desktop/FakeProcessTable.h"
#include "doubles/Platform/X11/FakePasteboard.h"
#include "doubles/Platform/X11/FakeWindowSystem.h"
#include "doubles/UI/ScriptedAlert.h"
#include "support/AnsweringSource.h"
#include "support/CaffeineFixture.h"
#include "support/ClipboardFixture.h"
#include "support/TestApplications.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

namespace {

QString home() {
    return AppPaths::home();
}

// A controller over one answering source, with the actions on a scripted alert and a clipboard in memory.
class Launcher {
public:
    // Wires the parts in the order they depend on each other: source and clock, the engine over
    // them, the controller, then the actions, which need a reference to the finished controller.
    // Fakes are put over the standard services, so a service not named here stays the standard
    // one.
    explicit Launcher(std::function<ClipboardHistory&()> clipboard = nullptr) {
        // The lambda reads answers through this, so the Launcher must outlive its source. The lock
        // is needed because a query can be answered while type() fills the table. A text without
        // an entry gives an empty list.
        source = std::make_shared<AnsweringSource>(ProviderID::files, [this](const QString& text, QueryMode) {
            QMutexLocker guard(&lock);
            return answers.value(text);
        });
        // One manual clock serves the engine, the frecency, the controller and the actions, so
        // they agree on the time and it moves only when a test moves it.
        clock = std::make_shared<ManualClock>(
            static_cast<double>(QDateTime(QDate(2026, 6, 10), QTime(15, 0)).toSecsSinceEpoch()));
        LauncherController::Services services = LauncherController::Services::standard();
        services.engine = std::make_unique<SearchEngine>(
            QList<std::shared_ptr<Provider>>{source},
            Frecency::named(QStringLiteral("actions-test-frecency.json"), clock), clock);
        services.windows = windows;
        services.clock = clock;
        services.screens = [] { return LauncherController::ScreenLayout{{QRect(0, 0, 1200, 900)}, 0, {}}; };
        services.applicationIsActive = [] { return true; };
        controller = std::make_unique<LauncherController>(std::move(services));
        LauncherActions::Services actionServices = LauncherActions::Services::standard();
        actionServices.alert = alert;
        actionServices.pasteboard = pasteboard;
        actionServices.clock = clock;
        // An empty function leaves the standard clipboard in place; only the note tests pass their
        // own history.
        if (clipboard) actionServices.clipboard = std::move(clipboard);
        auto made = std::make_unique<LauncherActions>(*controller, actionServices);
        // The address is taken before the move, as the controller owns the actions from the next
        // line on. The raw pointer is valid only as long as the controller keeps them.
        actions = made.get();
        controller->setResultActions(std::move(made));
    }

    // Types the text and waits until the source's rows are on screen.
    void type(const QString& text, QList<SearchHit> rows) {
        {
            // The lock ends with this block, before the text is set. Held any longer, it would
            // keep the source from answering the very query that settle() waits for.
            QMutexLocker guard(&lock);
            // Stored in lower case, while the source looks up exactly the text it is asked with:
            // rows for "Adr" are found under "adr".
            answers.insert(text.toLower(), std::move(rows));
        }
        controller->field()->setText(text);
        // QLineEdit::setText() emits textChanged but not textEdited, which is kept for real
        // typing. Calling the handler directly makes the controller treat the text as typed.
        controller->controlTextDidChange();
        settle();
    }
    // An idle source has answered, but its rows still have to reach the controller through the
    // event loop. The second round handles what the first one set off. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    void settle() {
        ASSERT_TRUE(TestSupport::waitUntil([&] { return source->idle(); }));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // moveSelection takes a step, not a row, so the current row is subtracted: from row 3 to row 1
    // it is -2. Some row must be selected already, as the optional is dereferenced. An unknown id
    // fails the test, but control still returns to the caller.
    void select(const QString& id) {
        for (qsizetype row = 0; row < controller->results().size(); ++row) {
            if (controller->results().at(row).id != id) continue;
            controller->moveSelection(static_cast<int>(row) - *controller->selectedRowForTests());
            return;
        }
        FAIL() << "no row " << id.toStdString();
    }
    // Needs at least one query before it, as last() on an empty list is not allowed.
    QPair<QString, QueryMode> lastAsked() const { return source->asked().last(); }

    // The order of the members matters: they are destroyed from the bottom up, so the controller
    // with its engine goes first, and the lock and the answers, which the source's lambda uses, go
    // last.
    QMutex lock;
    QHash<QString, QList<SearchHit>> answers;
    std::shared_ptr<AnsweringSource> source;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<ScriptedAlert> alert = std::make_shared<ScriptedAlert>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();
    std::unique_ptr<LauncherController> controller;
    // Owned by the controller, so it dangles once the controller is gone.
    LauncherActions* actions = nullptr;
};

// Toggling a path that is in the tray takes it out. The loop runs over a copy of the list, because
// the tray changes with every pass.
void emptyTray() {
    for (const QString& path : QStringList(FileTray::shared().paths()))
        FileTray::shared().toggle(path);
}

// The id is the full path: the tray, the file operations and the preview are all checked against
// it. The provider can be changed to show how an action treats the same file from another source.
SearchHit fileRow(const QString& path, const QString& provider = ProviderID::files) {
    return makeHit(path, QFileInfo(path).fileName(), 5000, provider, QFileInfo(path).path());
}

// Tray, last operation, user defaults and activation policy belong to the whole process, not to
// the launcher, so they are reset before a test; otherwise one test would see what another left
// behind.
class LauncherActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        emptyTray();
        FileOperations::setLastOperation(std::nullopt);
        UserDefaults::remove(LauncherActions::uninstallSuppressedKey);
        // Starting from accessory lets a test see both halves of a switch: regular while the alert
        // is shown, accessory again afterwards.
        Activation::setPolicy(Activation::Policy::accessory);
        launcher = std::make_unique<Launcher>();
    }
    void TearDown() override {
        // The launcher goes first, so the tray is emptied when no controller is left that could
        // still use it.
        launcher.reset();
        emptyTray();
        // A static flag that outlives the launcher; left set, it would carry over into the next
        // test.
        ClipboardProvider::forcedOpen = false;
    }
    LauncherController& controller() { return *launcher->controller; }
    LauncherActions& actions() { return *launcher->actions; }
    ScriptedAlert& alert() { return *launcher->alert; }

    std::unique_ptr<Launcher> launcher;
};

// MARK: uninstalling

TEST(LauncherActionsUninstallListing, rowsAndStatusLine) {
    const QString h = AppPaths::home();
    // The sizes cover three cases: bytes below a thousand, an empty item, and a size given in a
    // larger unit. 1,500,000 bytes become "1,5 MB", so the units are decimal and the comma is
    // German.
    const QList<AppUninstaller::Item> items{{h + "/.local/share/applications/zeichner.desktop", "Programm", 210},
                                            {h + "/.config/zeichner", "Einstellungen", 0},
                                            {h + "/.cache/zeichner", "Zwischenspeicher", 1'500'000}};
    const QList<SearchHit> rows = LauncherActions::uninstallRows(items);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].id, items[0].path);
    EXPECT_EQ(rows[0].title, "zeichner.desktop");
    EXPECT_EQ(rows[0].subtitle, "Programm · ~/.local/share/applications · 210 Byte");
    EXPECT_EQ(rows[1].subtitle, "Einstellungen · ~/.config"); // no size for an empty item
    EXPECT_EQ(rows[2].subtitle, "Zwischenspeicher · ~/.cache · 1,5 MB");
    // The score falls by one per row from 9000, which keeps the order of the items wherever rows
    // are ranked by score.
    EXPECT_EQ((QList<double>{rows[0].score, rows[1].score, rows[2].score}), (QList<double>{9000, 8999, 8998}));
    EXPECT_EQ(rows[2].providerID, ProviderID::uninstall);
    EXPECT_FALSE(rows[0].icon);
    EXPECT_TRUE(rows[0].facets.isEmpty());
    // A folder is shown as a folder: its row tells the picture so.
    AppUninstaller::Item folder{h + "/.config/zeichner", "Einstellungen", 0};
    // Without this flag a row has no facet, as checked above for the desktop file; the path alone
    // doesn't tell a folder.
    folder.folder = true;
    EXPECT_EQ(LauncherActions::uninstallRows({folder}).front().facets,
              QList<Facet>{Facet::content(Facet::Content::folder)});

    // The sizes add up to 1,500,210 bytes, which rounds to 1,5 MB.
    EXPECT_EQ(LauncherActions::uninstallStatus("Zeichner", items),
              "Zeichner deinstallieren: 3 Objekte, 1,5 MB — Enter löscht in den Papierkorb, Esc bricht ab");
    // With a total of 0 the size is left out as it is in a row, so nothing but two blanks stands
    // between the comma and the dash.
    const QList<AppUninstaller::Item> empty{{"/a", "Programm", 0}, {"/b", "Daten", 0}, {"/c", "Daten", 0},
                                            {"/d", "Zustand", 0}};
    EXPECT_EQ(LauncherActions::uninstallStatus("Leer", empty),
              "Leer deinstallieren: 4 Objekte,  — Enter löscht in den Papierkorb, Esc bricht ab");
}

class LauncherActionsUninstall : public LauncherActionsTest {
protected:
    void SetUp() override {
        LauncherActionsTest::SetUp();
        // Applications written by an earlier test would otherwise still be found.
        TestApplications::clear();
    }
    // A user's application with a program in the home folder and two leftovers.
    QString install(const QString& id, const QByteArray& name) {
        // The id names all four pieces: the desktop entry, the program its Exec line starts, the
        // data folder and the cache folder. The listing must find the last two by that id, since
        // the entry doesn't mention them. The program lies in the home folder, so it counts as the
        // user's own.
        const QString program =
            TestSupport::writeScript(home() + "/Programme/" + id + ".AppImage", "#!/bin/sh\nexit 0\n");
        TestSupport::writeFile(AppPaths::dataHome() + "/" + id + "/daten.txt", "12345");
        TestSupport::writeFile(AppPaths::cacheHome() + "/" + id + "/cache.bin", QByteArray(2000, 'x'));
        return TestApplications::write(TestApplications::userFolder() + "/" + id + ".desktop",
                                       "Name=" + name + "\nExec=" + program.toUtf8() + "\n");
    }
    // As a member it is in place before SetUp and goes after TearDown. It is empty, so what runs
    // on the machine has no influence on these tests.
    ScopedProcessTable table{std::make_shared<FakeProcessTable>()};
};

TEST_F(LauncherActionsUninstall, aRefusedApplicationOnlyShowsWhy) {
    // Puts a row on screen first, so that the end of the test can show the refusal left the list
    // alone.
    launcher->type("z", {fileRow(home() + "/z.txt")});
    actions().beginUninstall("/usr/share/applications/firefox-esr.desktop");
    ASSERT_EQ(alert().shown().size(), 1);
    EXPECT_EQ(alert().last().message, "Wird nicht deinstalliert");
    EXPECT_EQ(alert().last().informativeText,
              "„firefox-esr.desktop“ gehört zum System und wird nicht angefasst.");
    EXPECT_EQ(alert().last().style, Alert::Style::warning);
    // The alert was shown as regular, and the policy is back to accessory as soon as
    // beginUninstall returns.
    EXPECT_EQ(alert().policiesWhileShown().last(), Activation::Policy::regular);
    EXPECT_EQ(Activation::policy(), Activation::Policy::accessory);
    EXPECT_FALSE(controller().pendingUninstall());
    EXPECT_EQ(controller().results().first().id, home() + "/z.txt");
    // This counter is raised while a dialog is open. Anything but 0 afterwards would keep the
    // panel from hiding when it loses the focus.
    EXPECT_EQ(controller().keepOpenDespiteFocusLoss(), 0);
}

TEST_F(LauncherActionsUninstall, theListingWaitsForEnterAndTypingDiscardsIt) {
    const QString app = install("org.example.Zeichner", "Zeichner");
    actions().beginUninstall(app);
    ASSERT_TRUE(controller().pendingUninstall());
    // The id is the file name of the desktop entry without its ending, not the Name= value.
    EXPECT_EQ(controller().pendingUninstall()->bundleID, "org.example.Zeichner");
    QStringList ids;
    for (const SearchHit& row : controller().results())
        ids << row.id;
    // The order is part of what is promised: the entry itself, its program, then data and cache.
    // The entry comes first and is the selected row.
    EXPECT_EQ(ids, (QStringList{app, home() + "/Programme/org.example.Zeichner.AppImage",
                                AppPaths::dataHome() + "/org.example.Zeichner",
                                AppPaths::cacheHome() + "/org.example.Zeichner"}));
    EXPECT_EQ(controller().selectedID(), app);
    // Only the start and the end are compared. The desktop entry contains the path of the program,
    // so its size, and with it the total of a little over 2000 bytes, depends on how long the home
    // folder's path is.
    EXPECT_TRUE(controller().statusLine().startsWith("Zeichner deinstallieren: 4 Objekte, "));
    EXPECT_TRUE(controller().statusLine().endsWith(" KB — Enter löscht in den Papierkorb, Esc bricht ab"));

    launcher->type("x", {fileRow(home() + "/x.txt")});
    EXPECT_FALSE(controller().pendingUninstall());
    EXPECT_EQ(controller().results().first().id, home() + "/x.txt");
    // Typing has dropped the pending uninstall, so confirming has nothing to work on: no file
    // moves and no alert appears.
    actions().confirmUninstall();
    EXPECT_TRUE(QFileInfo::exists(app));
    EXPECT_TRUE(alert().shown().isEmpty());
}

TEST_F(LauncherActionsUninstall, confirmingMovesAllToTheTrashAndTheSuccessCanBeSilenced) {
    controller().show();
    const QString app = install("org.example.Zeichner", "Zeichner");
    actions().beginUninstall(app);
    // Queued before confirmUninstall, which shows the success alert before it returns. The second
    // argument ticks the suppression box.
    alert().answer(Alert::firstButton, true);
    actions().confirmUninstall();
    EXPECT_FALSE(QFileInfo::exists(app));
    EXPECT_FALSE(QFileInfo::exists(AppPaths::dataHome() + "/org.example.Zeichner"));
    EXPECT_TRUE(QFileInfo::exists(Trash::homeTrash() + "/files/org.example.Zeichner.desktop"));
    EXPECT_FALSE(controller().pendingUninstall());
    EXPECT_FALSE(controller().panel()->isVisible());
    ASSERT_EQ(alert().shown().size(), 1);
    EXPECT_EQ(alert().last().message, "Zeichner ist im Papierkorb");
    EXPECT_EQ(alert().last().informativeText, "4 Objekte verschoben.");
    EXPECT_TRUE(alert().last().showsSuppressionButton);
    // The tick is kept in the user defaults, so it also holds for other applications, as the next
    // uninstall shows.
    EXPECT_TRUE(UserDefaults::boolForKey(LauncherActions::uninstallSuppressedKey));

    // Told once not to say it again: the next success is silent.
    actions().beginUninstall(install("org.example.Maler", "Maler"));
    actions().confirmUninstall();
    EXPECT_FALSE(QFileInfo::exists(AppPaths::dataHome() + "/org.example.Maler"));
    // Still the one alert from the first uninstall.
    EXPECT_EQ(alert().shown().size(), 1);
}

TEST_F(LauncherActionsUninstall, whatCouldNotBeMovedIsListedAndCannotBeSilenced) {
    // Set although the alert is expected: the setting silences a success, never a partial failure.
    UserDefaults::setBool(LauncherActions::uninstallSuppressedKey, true);
    const QString app = install("org.example.Zeichner", "Zeichner");
    actions().beginUninstall(app);
    const QString cache = AppPaths::cacheHome() + "/org.example.Zeichner";
    // Deleting the cache after the listing was made leaves a pending item that no longer exists.
    // Moving it fails, which gives 3 of 4 without having to take any rights away.
    FileTransfer::removeTree(cache);
    actions().confirmUninstall();
    ASSERT_EQ(alert().shown().size(), 1);
    EXPECT_EQ(alert().last().message, "Zeichner nur teilweise entfernt");
    EXPECT_EQ(alert().last().informativeText,
              "3 von 4 Objekten sind im Papierkorb. Diese blieben liegen — meist fehlen dafür Adminrechte:\n\n" +
                  cache);
    EXPECT_EQ(alert().last().style, Alert::Style::warning);
    EXPECT_FALSE(alert().last().showsSuppressionButton);
}

// MARK: the tray, moving and copying

// The window manager hands the keyboard of a closed dialog to another program, never back to the panel:
// after every dialog from the panel, the panel asks again as it did when shown, and says so when it does
// not get the keyboard (which it never does offscreen).
TEST_F(LauncherActionsTest, afterADialogThePanelAsksForTheKeyboardAgain) {
    controller().show();
    // Lets the request for the keyboard made by show() go through first, so it isn't counted
    // later.
    QCoreApplication::processEvents();
    const auto panelWindow = static_cast<std::uint32_t>(controller().panel()->winId());

    // A value no count can have: should the dialog never be asked, the comparison after it fails.
    qsizetype askedDuring = -1;
    alert().answerWith([&](const Alert::Request&, ScriptedAlert&) {
        // The dialog takes the keyboard; the panel hears of it while the dialog runs.
        controller().windowDidResignKey();
        // A condition that never holds turns waitUntil into a pause of 0.2 s in which events are
        // still handled, so that a panel about to hide or to ask too early would do so now.
        TestSupport::waitUntil([] { return false; }, 0.2);
        askedDuring = launcher->windows->taken.size();
        // The second button cancels. Nothing is saved, so no clipboard entry with this id has to
        // exist.
        return Alert::Response{Alert::firstButton + 1, false, QString()};
    });
    actions().editClipboardNote(QStringLiteral("clip:1"), std::nullopt);
    EXPECT_TRUE(controller().panel()->isVisible()) << "losing the keyboard to the dialog does not hide it";
    EXPECT_EQ(launcher->windows->taken.size(), askedDuring) << "asked only once the dialog has closed";
    // The request is not made inside editClipboardNote but later, from the event loop; that is why
    // the count was still unchanged right after the call.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return launcher->windows->taken.size() > askedDuring; }));
    EXPECT_EQ(launcher->windows->taken.last(), panelWindow);
    EXPECT_EQ(launcher->windows->lastTimestamp, 0u) << "the time of the user's answer, not the hot key's";
    EXPECT_TRUE(controller().panel()->isVisible());

    // A hidden panel stays hidden after its dialog.
    controller().hide(false);
    const qsizetype asked = launcher->windows->taken.size();
    alert().answer(Alert::firstButton + 1);
    actions().editClipboardNote(QStringLiteral("clip:1"), std::nullopt);
    // Gives a late request the time to show up before the count is compared.
    TestSupport::waitUntil([] { return false; }, 0.1);
    EXPECT_EQ(launcher->windows->taken.size(), asked);
    EXPECT_FALSE(controller().panel()->isVisible());
}

TEST_F(LauncherActionsTest, theTrayTakesFilesAndRecentDocumentsButNothingElse) {
    const QString file = home() + "/a.txt";
    const QString recent = home() + "/b.odt";
    launcher->type("t", {fileRow(file), fileRow(recent, ProviderID::recent),
                         makeHit("/usr/share/applications/x.desktop", "X", 4000, ProviderID::apps)});
    // The steps build on each other: "a.txt" goes in, "b.odt" joins it, and choosing "a.txt" again
    // takes it out. The application in the last step changes neither the tray nor the status line,
    // which still shows the message of the step before.
    const struct {
        QString select;
        QString status;
        QStringList tray;
    } steps[] = {
        {file, "In der Mappe: 1 — Strg+M verschiebt alle", {file}},
        {recent, "In der Mappe: 2 — Strg+M verschiebt alle", {file, recent}},
        {file, "Aus der Mappe entfernt — noch 1", {recent}},
        {"/usr/share/applications/x.desktop", "Aus der Mappe entfernt — noch 1", {recent}},
    };
    for (const auto& step : steps) {
        launcher->select(step.select);
        actions().toggleTray();
        EXPECT_EQ(controller().statusLine(), step.status) << step.select.toStdString();
        EXPECT_EQ(FileTray::shared().paths(), step.tray) << step.select.toStdString();
    }
}

TEST_F(LauncherActionsTest, anOperationTakesTheTrayElseTheSelectedFile) {
    const QString a = TestSupport::writeFile(home() + "/Quelle/a.txt", "a");
    const QString b = TestSupport::writeFile(home() + "/Quelle/b.txt", "b");
    const QString app = "/usr/share/applications/x.desktop";
    launcher->type("q", {fileRow(a), fileRow(b), makeHit(app, "X", 4000, ProviderID::apps)});

    // With an empty tray the selected row decides, and an application is not a file that could be
    // moved.
    launcher->select(app);
    actions().beginOperation(FileOperation::move);
    EXPECT_FALSE(controller().pendingOperation()); // not a file, and the tray is empty

    launcher->select(b);
    actions().beginOperation(FileOperation::move);
    ASSERT_TRUE(controller().pendingOperation());
    EXPECT_EQ(controller().pendingOperation()->sources, QList<QUrl>{QUrl::fromLocalFile(b)});
    // Beginning an operation turns the field into the search for the target folder, so it starts
    // out empty.
    EXPECT_EQ(controller().activeMode(), QueryMode::folders);
    EXPECT_EQ(controller().fieldText(), "");
    // The change of mode starts a search of its own. Its results must not replace the hint in the
    // status line.
    launcher->settle();
    EXPECT_EQ(controller().statusLine(), "Verschieben nach: 1 Datei(en) — Zielordner tippen");

    // Drops the pending move, so the second half starts as the first one did.
    controller().resetToGeneral();
    launcher->type("q", {fileRow(a), fileRow(b), makeHit(app, "X", 4000, ProviderID::apps)});
    FileTray::shared().toggle(a);
    FileTray::shared().toggle(b);
    // The application is selected on purpose: with files in the tray the selection no longer
    // counts, and both files become the sources in the order they were added.
    launcher->select(app);
    actions().beginOperation(FileOperation::copy);
    ASSERT_TRUE(controller().pendingOperation());
    EXPECT_EQ(controller().pendingOperation()->operation, FileOperation::copy);
    EXPECT_EQ(controller().pendingOperation()->sources, (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}));
    EXPECT_EQ(controller().statusLine(), "Kopieren nach: 2 Datei(en) — Zielordner tippen");
}

TEST_F(LauncherActionsTest, aConflictKeepsTheMovePending) {
    const QString done = TestSupport::writeFile(home() + "/Quelle/0.txt", "zuerst");
    const QString a = TestSupport::writeFile(home() + "/Quelle/a.txt", "neu");
    // Same name as one of the files to be moved but other contents, so the end of the test can
    // tell whether it was overwritten.
    const QString taken = TestSupport::writeFile(home() + "/Ziel/a.txt", "alt");
    controller().show();
    launcher->type("a", {fileRow(done), fileRow(a)});
    // The tray's order is the order of moving. "0.txt" has to go first for the conflict to come
    // after a success.
    FileTray::shared().toggle(done);
    FileTray::shared().toggle(a);
    actions().beginOperation(FileOperation::move);
    actions().completeOperation(home() + "/Ziel");
    // The first file went before the conflict; a second try takes only the one left.
    EXPECT_TRUE(QFileInfo::exists(home() + "/Ziel/0.txt"));
    ASSERT_TRUE(controller().pendingOperation());
    // What has been moved leaves both the pending sources and the tray. If "0.txt" stayed, a
    // second try would look for a file that is no longer there.
    EXPECT_EQ(controller().pendingOperation()->sources, QList<QUrl>{QUrl::fromLocalFile(a)});
    EXPECT_EQ(FileTray::shared().paths(), QStringList{a});
    ASSERT_EQ(alert().shown().size(), 1);
    EXPECT_EQ(alert().last().message, "Nicht verschoben");
    EXPECT_FALSE(alert().last().informativeText.isEmpty());
    EXPECT_EQ(alert().last().style, Alert::Style::warning);
    EXPECT_TRUE(controller().pendingOperation());
    // The panel stays, so another target can be chosen at once.
    EXPECT_TRUE(controller().panel()->isVisible());
    QFile kept(taken);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "alt");
    EXPECT_TRUE(QFileInfo::exists(a));
}

TEST_F(LauncherActionsTest, aCopyHidesThePanelAndCanBeUndoneIntoTheTrash) {
    const QString a = TestSupport::writeFile(home() + "/Quelle/kopie-mich.txt", "a");
    QDir().mkpath(home() + "/Ziel");
    controller().show();
    launcher->type("k", {fileRow(a)});
    actions().beginOperation(FileOperation::copy);
    // The answer is queued in advance because completeOperation copies, reports and undoes in one
    // call.
    alert().answer(Alert::firstButton + 1); // "Rückgängig"
    actions().completeOperation(home() + "/Ziel");
    EXPECT_FALSE(controller().panel()->isVisible());
    EXPECT_FALSE(controller().pendingOperation());
    ASSERT_EQ(alert().shown().size(), 1);
    EXPECT_EQ(alert().last().message, "1 Datei(en) kopiert");
    EXPECT_EQ(alert().last().informativeText, "Ziel: ~/Ziel");
    EXPECT_EQ(alert().last().buttons, (QStringList{"Gut", "Rückgängig"}));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(home() + "/Ziel/kopie-mich.txt"));
    // Undoing a copy moves it to the trash instead of deleting it for good; the source is never
    // touched.
    EXPECT_TRUE(QFileInfo::exists(Trash::homeTrash() + "/files/kopie-mich.txt"));
}

TEST_F(LauncherActionsTest, aMoveOfTheTrayEmptiesIt) {
    const QString a = TestSupport::writeFile(home() + "/Mappe/a.txt", "a");
    const QString b = TestSupport::writeFile(home() + "/Mappe/b.txt", "b");
    QDir().mkpath(home() + "/Ablage");
    launcher->type("m", {fileRow(a), fileRow(b)});
    FileTray::shared().toggle(a);
    FileTray::shared().toggle(b);
    actions().beginOperation(FileOperation::move);
    actions().completeOperation(home() + "/Ablage");
    EXPECT_EQ(alert().last().message, "2 Datei(en) verschoben");
    EXPECT_TRUE(QFileInfo::exists(home() + "/Ablage/a.txt"));
    EXPECT_TRUE(QFileInfo::exists(home() + "/Ablage/b.txt"));
    EXPECT_TRUE(FileTray::shared().paths().isEmpty());
    // The first call used up the pending operation. Without one the call does nothing, so the
    // number of alerts stays at one.
    actions().completeOperation(home() + "/Ablage"); // nothing pending any more
    EXPECT_EQ(alert().shown().size(), 1);
}

// MARK: snippets

class LauncherActionsSnippets : public LauncherActionsTest {
protected:
    void SetUp() override {
        LauncherActionsTest::SetUp();
        Snippets::resetForTesting();
        // "adr" has two questions and the clipboard placeholder, "gruss" has none of them, and
        // "empty" shares its id with the notice row shown when nothing matches.
        Snippets::setAll({{"adr", "Adresse", "Hallo {{eingabe:Name}} aus {{eingabe:Ort}}, {{zwischenablage}}"},
                          {"gruss", "Gruß", "Viele Grüße"},
                          {"empty", "Leer", "nicht einsetzen"}});
        // Does two jobs: it fills the clipboard placeholder, and while it is still there it proves
        // that nothing was inserted.
        launcher->pasteboard->copy("vorher");
        controller().show();
    }
    void TearDown() override {
        Snippets::resetForTesting();
        LauncherActionsTest::TearDown();
    }
};

TEST_F(LauncherActionsSnippets, questionsAreAskedInOrderAndTheAnswersInserted) {
    QList<int> keptOpen;
    for (const char* answer : {"Anna", "Köln"}) {
        // The answer is captured by value, since the callback runs long after the loop variable is
        // gone. The rest lives until the end of the test and is captured by reference.
        alert().answerWith([&, answer](const Alert::Request&, ScriptedAlert&) {
            keptOpen << controller().keepOpenDespiteFocusLoss();
            return Alert::Response{Alert::firstButton, false, QString::fromUtf8(answer)};
        });
    }
    actions().useSnippet("snip:adr");
    ASSERT_EQ(alert().shown().size(), 2);
    EXPECT_EQ(alert().shown()[0].message, "Name");
    EXPECT_EQ(alert().shown()[1].message, "Ort");
    EXPECT_EQ(alert().shown()[0].informativeText, "Wird in „Adresse“ eingesetzt.");
    EXPECT_EQ(alert().shown()[0].buttons, (QStringList{"Weiter", "Abbrechen"}));
    ASSERT_TRUE(alert().shown()[0].textField);
    EXPECT_EQ(alert().shown()[0].textField->size, QSize(300, 24));
    EXPECT_EQ(alert().policiesWhileShown(), (QList{Activation::Policy::regular, Activation::Policy::regular}));
    // One during both questions, not one and then two: the hold is released after a question
    // before the next one is asked.
    EXPECT_EQ(keptOpen, (QList<int>{1, 1}));
    // The placeholder gets the clipboard's old text, so it has to be read before the finished text
    // replaces it.
    EXPECT_EQ(launcher->pasteboard->plainText(), "Hallo Anna aus Köln, vorher");
    EXPECT_FALSE(controller().panel()->isVisible());
    EXPECT_EQ(controller().keepOpenDespiteFocusLoss(), 0);
    EXPECT_EQ(Activation::policy(), Activation::Policy::accessory);
}

TEST_F(LauncherActionsSnippets, cancellingASecondQuestionInsertsNothing) {
    // The first answer is given properly; a text filled in halfway must still not reach the
    // clipboard when the second question is cancelled.
    alert().answer(Alert::firstButton, false, "Anna");
    alert().answer(Alert::firstButton + 1);
    actions().useSnippet("snip:adr");
    EXPECT_EQ(alert().shown().size(), 2);
    // The old clipboard survives, and the panel stays open for another choice.
    EXPECT_EQ(launcher->pasteboard->plainText(), "vorher");
    EXPECT_TRUE(controller().panel()->isVisible());
    EXPECT_EQ(controller().keepOpenDespiteFocusLoss(), 0);
    EXPECT_EQ(Activation::policy(), Activation::Policy::accessory);
}

TEST_F(LauncherActionsSnippets, withoutQuestionsTheTextGoesStraightToTheClipboard) {
    // A text without placeholders skips the alert altogether and is copied as it stands.
    actions().useSnippet("snip:gruss");
    EXPECT_TRUE(alert().shown().isEmpty());
    EXPECT_EQ(launcher->pasteboard->plainText(), "Viele Grüße");
    EXPECT_FALSE(controller().panel()->isVisible());
}

TEST_F(LauncherActionsSnippets, theNoticeRowNeverInsertsASnippetNamedEmpty) {
    // This row only carries a message, yet its id is exactly that of the snippet "empty". The id
    // alone therefore can't decide whether to insert.
    const SearchHit notice{"snip:empty", "Kein Baustein passt zu „xyz“",
                           "Anlegen und bearbeiten in den Einstellungen, Reiter „Textbausteine“.",
                           std::nullopt, 9000, ProviderID::snippets, {}, [] {}};
    launcher->type("xyz", {notice});
    actions().useSnippet("snip:empty");
    // An id with no snippet behind it is ignored as well.
    actions().useSnippet("snip:gibtesnicht");
    EXPECT_EQ(launcher->pasteboard->plainText(), "vorher");
    EXPECT_TRUE(controller().panel()->isVisible());

    // The same id, now on a real snippet row: this time the text is inserted.
    launcher->type("empty", {makeHit("snip:empty", "empty  —  Leer", 8000, ProviderID::snippets)});
    actions().useSnippet("snip:empty");
    EXPECT_EQ(launcher->pasteboard->plainText(), "nicht einsetzen");
}

// MARK: processes

class LauncherActionsProcesses : public LauncherActionsTest {
protected:
    // Ends the children even when a test failed halfway. Waiting after the kill lets QProcess
    // collect the child before it is deleted.
    void TearDown() override {
        for (QProcess* child : children) {
            child->kill();
            child->waitForFinished(2000);
            delete child;
        }
        LauncherActionsTest::TearDown();
    }
    // The argument makes sleep last 30 seconds, longer than a test needs. EXPECT is used because
    // ASSERT can't stand in a function that returns a value.
    qint64 start(const QString& program) {
        auto* child = new QProcess;
        child->start(program, {QStringLiteral("30")});
        EXPECT_TRUE(child->waitForStarted(5000));
        children << child;
        return child->processId();
    }
    QList<QProcess*> children;
};

TEST_F(LauncherActionsProcesses, endingAChildAsksFirstAndReports) {
    const qint64 pid = start(QStringLiteral("/bin/sleep"));
    const QString id = "proc:" + QString::number(pid);

    // The second button is "Abbrechen": the child must still be running afterwards.
    alert().answer(Alert::firstButton + 1);
    actions().endProcess(id, false);
    ASSERT_EQ(alert().shown().size(), 1);
    EXPECT_EQ(alert().last().message, "„sleep“ beenden?");
    EXPECT_EQ(alert().last().informativeText,
              "Das Programm darf vorher noch nachfragen, ob etwas gesichert werden soll.");
    EXPECT_EQ(alert().last().buttons, (QStringList{"Beenden", "Abbrechen"}));
    EXPECT_EQ(alert().last().style, Alert::Style::warning);
    EXPECT_EQ(children.first()->state(), QProcess::Running);

    // Puts a text in the field, so the query made after the process has ended can be recognised.
    launcher->type("sl", {});
    // No answer is queued, so the scripted alert takes the first button, "Sofort beenden".
    actions().endProcess(id, true);
    EXPECT_EQ(alert().last().message, "„sleep“ sofort beenden?");
    EXPECT_EQ(alert().last().buttons, (QStringList{"Sofort beenden", "Abbrechen"}));
    EXPECT_EQ(alert().last().style, Alert::Style::critical);
    EXPECT_EQ(controller().statusLine(), "„sleep“ ist beendet");
    // Once the process is gone the list is asked for again, with the typed text and in processes
    // mode, so the ended one doesn't stay listed.
    EXPECT_EQ(launcher->lastAsked(), qMakePair(QStringLiteral("sl"), QueryMode::processes));
    EXPECT_EQ(controller().keepOpenDespiteFocusLoss(), 0);
    EXPECT_TRUE(children.first()->waitForFinished(2000));
}

TEST_F(LauncherActionsProcesses, anotherCopyOfThisProgramIsRefused) {
    const QString copy = home() + "/bin/tastlin";
    QDir().mkpath(home() + "/bin");
    // A copy of sleep under this file name: the refusal goes by the name the process runs under,
    // not by what the program does.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    const qint64 pid = start(copy);
    // Even the forced way is refused, and before any question is asked.
    actions().endProcess("proc:" + QString::number(pid), true);
    EXPECT_EQ(controller().statusLine(), "„tastlin“ gehört zum System und wird nicht beendet.");
    EXPECT_EQ(children.first()->state(), QProcess::Running);
}

TEST_F(LauncherActionsProcesses, unknownIdsDoNothing) {
    // No digits, letters, a trailing blank, a number beyond 32 bits and a negative one. The last
    // matters most: kill() takes a negative number for a whole process group.
    for (const char* id : {"proc:", "proc:abc", "proc:12 ", "proc:99999999999", "proc:-5000000"})
        actions().endProcess(QString::fromLatin1(id), false);
    EXPECT_TRUE(alert().shown().isEmpty());
}

TEST_F(LauncherActionsProcesses, aProcessThatStaysIsReportedByHowItWasAsked) {
    // The fake process is never removed from the table, so it seems to survive whatever is sent to
    // it, and no real process is touched.
    auto table = std::make_shared<FakeProcessTable>();
    table->ps = QByteArray("  4242  1000 zaeh\n");
    table->statuses.insert(4242, {QStringLiteral("zaeh"), 0, false});
    // Replaces the process table until the end of the test. It has to be in place before
    // endProcess looks the id up.
    const ScopedProcessTable scoped(table);
    actions().endProcess("proc:4242", false);
    // The polite way may simply have been ignored, so the message points to the forced one. When
    // that fails too, missing rights are named instead.
    EXPECT_EQ(controller().statusLine(), "„zaeh“ reagiert nicht — Strg+L, dann „Sofort beenden“");
    // A doubled prefix still leads to process 4242.
    actions().endProcess("proc:proc:4242", true);
    EXPECT_EQ(controller().statusLine(), "„zaeh“ läuft weiter — dafür fehlen die Rechte");
}

// MARK: keep-awake

class LauncherActionsCaffeine : public CaffeineFixture {
protected:
    void SetUp() override {
        CaffeineFixture::SetUp();
        // The key is cleared before the launcher is built, so no state kept from another test is
        // picked up.
        UserDefaults::remove(QStringLiteral("caffeine"));
        launcher = std::make_unique<Launcher>();
    }
    void TearDown() override {
        launcher.reset();
        CaffeineFixture::TearDown();
    }
    // Sets the field and calls the action directly, leaving out the Enter key and its dispatch.
    void apply(const QString& text) {
        launcher->controller->setFieldText(text);
        launcher->actions->applyCaffeine();
    }
    std::unique_ptr<Launcher> launcher;
};

TEST_F(LauncherActionsCaffeine, enterAppliesWhatWasTypedAndShowsTheNewState) {
    apply("abc");
    EXPECT_EQ(launcher->controller->statusLine(),
              "Minuten (30) oder Uhrzeit (14:00), + ohne Ende, * Bildschirm darf schlafen, − aus");
    // What can't be read stays in the field to be corrected, while an accepted entry clears it.
    EXPECT_EQ(launcher->controller->fieldText(), "abc");
    EXPECT_FALSE(Caffeine::isAwake());

    apply("30");
    EXPECT_TRUE(Caffeine::isAwake());
    EXPECT_EQ(launcher->controller->fieldText(), "");
    EXPECT_EQ(launcher->controller->statusLine(), Caffeine::describeState());
    // Clearing the field starts another search; the new state must still be in the status line
    // when that is done.
    launcher->settle();
    EXPECT_EQ(launcher->controller->statusLine(), Caffeine::describeState());

    // A refusal is shown in the status line once; a switch-off reports its own outcome, while the service
    // keeps the refusal for its row until the next hold.
    inhibitor->refusal = 3;
    // Asks for a hold without an end that lets the screen sleep; the inhibitor set up above
    // refuses it with code 3.
    apply("*");
    EXPECT_EQ(launcher->controller->statusLine(), "Das System hat das Wachhalten abgelehnt (Code 3).");
    // This is the real minus sign, as in the hint above, not the hyphen of the keyboard.
    apply("−");
    EXPECT_FALSE(Caffeine::isAwake());
    EXPECT_EQ(launcher->controller->statusLine(), Caffeine::describeState());
    EXPECT_EQ(Caffeine::row(Caffeine::parse("30")).title, "Wach halten geht gerade nicht");
    // The inhibitor still refuses, so a new hold fails again and its refusal is shown once more.
    apply("30");
    EXPECT_EQ(launcher->controller->statusLine(), "Das System hat das Wachhalten abgelehnt (Code 3).");
}

// MARK: the clipboard note

class LauncherActionsNote : public ClipboardFixture {
protected:
    void SetUp() override {
        ClipboardFixture::SetUp();
        startHistory();
        // The history is handed over as a function, so the actions use the fixture's own one
        // instead of the standard clipboard. startHistory() has to come first, since the function
        // dereferences it.
        launcher = std::make_unique<Launcher>([this]() -> ClipboardHistory& { return *history; });
    }
    void TearDown() override {
        // The launcher can still reach the history through that function, so it must go before the
        // fixture clears up.
        launcher.reset();
        ClipboardProvider::forcedOpen = false;
        ClipboardFixture::TearDown();
    }
    std::unique_ptr<Launcher> launcher;
};

TEST_F(LauncherActionsNote, aNoteIsSavedChangedAndRemovedAndTheListFollows) {
    copy("geheim123");
    const QString id = history->entries().first().id();
    launcher->controller->showClipboard();
    // Leaves a text in the field that the query after saving must repeat.
    launcher->type("geh", {});
    ScriptedAlert& alert = *launcher->alert;

    alert.answer(Alert::firstButton, false, "Router");
    // No old note, so the field starts empty; with one, as further down, it starts with that text.
    launcher->actions->editClipboardNote(id, std::nullopt);
    EXPECT_EQ(alert.last().message, "Kommentar");
    EXPECT_EQ(alert.last().informativeText, "Wird klein unter dem Eintrag angezeigt und mitdurchsucht.");
    EXPECT_EQ(alert.last().buttons, (QStringList{"Sichern", "Abbrechen"}));
    ASSERT_TRUE(alert.last().textField);
    EXPECT_EQ(alert.last().textField->text, "");
    EXPECT_EQ(alert.last().textField->placeholder, "z. B. Passwort für meinen Router");
    EXPECT_EQ(alert.last().textField->size, QSize(320, 24));
    EXPECT_EQ(history->entry(id)->note, "Router");
    // Saving asks the source again, so the changed note shows in the list without any typing.
    EXPECT_EQ(launcher->lastAsked(), qMakePair(QStringLiteral("geh"), QueryMode::clipboard));

    // The cancelled dialog carries a text too: it is the button that decides, so "anders" is
    // dropped.
    alert.answer(Alert::firstButton + 1, false, "anders");
    launcher->actions->editClipboardNote(id, "Router");
    EXPECT_EQ(alert.last().textField->text, "Router");
    EXPECT_EQ(history->entry(id)->note, "Router");

    // Blanks alone count as empty. The note is then removed, not kept as an empty text.
    alert.answer(Alert::firstButton, false, "   ");
    launcher->actions->editClipboardNote(id, "Router");
    EXPECT_FALSE(history->entry(id)->note);
    EXPECT_EQ(launcher->controller->keepOpenDespiteFocusLoss(), 0);
}

// MARK: the preview

class LauncherActionsPreview : public LauncherActionsTest {
protected:
    void SetUp() override {
        LauncherActionsTest::SetUp();
        first = TestSupport::writeFile(home() + "/Vorschau/erste.txt", "erste Zeile\n");
        second = TestSupport::writeFile(home() + "/Vorschau/zweite.txt", "zweite Zeile\n");
        app = TestSupport::writeFile(home() + "/Vorschau/editor.desktop", "[Desktop Entry]\nName=Editor\n");
        controller().show();
        // The first row has no file and the other three do. Positions in the list and in the
        // preview therefore differ by one.
        launcher->type("v", {makeHit("calc:1", "= 2", 9000, ProviderID::calc), fileRow(first), fileRow(second),
                             makeHit(app, "Editor", 4000, ProviderID::apps)});
    }
    QuickLookPreview& preview() { return actions().preview(); }
    // Waits until the window shows the content of that path.
    bool showing(const QString& path) {
        // The content arrives after the preview has opened, so shown() can be empty at first or
        // still hold the file before.
        return TestSupport::waitUntil([&] { return preview().shown() && preview().shown()->path == path; });
    }
    // The previewed files as local paths in the order of the preview, ready to compare with the
    // rows.
    QStringList previewed() {
        QStringList paths;
        for (const QUrl& url : preview().urls())
            paths << url.toLocalFile();
        return paths;
    }
    QString first, second, app;
};

TEST_F(LauncherActionsPreview, opensOnTheSelectedFileWithTheFileRowsInListOrder) {
    launcher->select(second);
    actions().toggleQuickLook();
    ASSERT_TRUE(actions().quickLookVisible());
    EXPECT_EQ(previewed(), (QStringList{first, second, app}));
    // "zweite.txt" is the third row, but the calculator row is not counted: first is 0, second is
    // 1.
    EXPECT_EQ(preview().index(), 1);
    ASSERT_TRUE(showing(second));
    EXPECT_EQ(preview().shown()->text, "zweite Zeile\n");

    // The same call opens and closes.
    actions().toggleQuickLook();
    EXPECT_FALSE(actions().quickLookVisible());

    launcher->select("calc:1");
    actions().toggleQuickLook();
    EXPECT_EQ(preview().index(), 0); // a row without a file opens on the first file
    actions().hideQuickLook();
    EXPECT_FALSE(actions().quickLookVisible());

    launcher->type("w", {makeHit("calc:2", "= 3", 9000, ProviderID::calc),
                         makeHit("proc:1", "init", 100, ProviderID::processes)});
    // Neither row has a file, so there is nothing to open and the toggle has no effect.
    actions().toggleQuickLook();
    EXPECT_FALSE(actions().quickLookVisible());
}

TEST_F(LauncherActionsPreview, theArrowsStepWithoutWrappingAndEscClosesOnlyThePreview) {
    launcher->select(first);
    actions().toggleQuickLook();
    // With three files the index runs from 0 to 2 and stops at both ends. An arrow at an end is
    // still used up, so it isn't passed on to the list; a letter is not used and changes nothing.
    const struct {
        int key;
        bool used;
        int index;
    } steps[] = {
        {Qt::Key_Left, true, 0}, {Qt::Key_Up, true, 0},   {Qt::Key_Right, true, 1}, {Qt::Key_Down, true, 2},
        {Qt::Key_Right, true, 2}, {Qt::Key_A, false, 2}, {Qt::Key_Up, true, 1},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(preview().handle(step.key), step.used) << step.key;
        EXPECT_EQ(preview().index(), step.index) << step.key;
    }
    // The last step, Up, went from 2 back to 1, which is the second file.
    EXPECT_TRUE(showing(second));
    EXPECT_TRUE(preview().handle(Qt::Key_Escape));
    EXPECT_FALSE(actions().quickLookVisible());
    EXPECT_TRUE(controller().panel()->isVisible());
}

// Esc as the user presses it, through the panel's keys: the preview never has the keyboard, so the field's
// Esc is the one that must close it, and only it.
TEST_F(LauncherActionsPreview, theFirstEscOfThePanelClosesOnlyThePreview) {
    // Offscreen the preview takes the activation from the panel, which a desktop's window manager never
    // gives it; that loss must not hide the panel here.
    UserDefaults::setBool(QStringLiteral("diagKeepPanelOpen"), true);
    // The guard removes the setting even when an ASSERT leaves the test early; left behind, it
    // would keep the panel open in later tests.
    const auto keepOpen = qScopeGuard([] { UserDefaults::remove(QStringLiteral("diagKeepPanelOpen")); });
    LauncherKeyDispatch::Services keys = LauncherKeyDispatch::Services::standard();
    // The dispatch gets the same clipboard and alert as the actions, so a key can reach neither
    // the real clipboard nor a real dialog.
    keys.pasteboard = launcher->pasteboard;
    keys.alert = launcher->alert;
    controller().setKeyDispatch(std::make_unique<LauncherKeyDispatch>(controller(), keys));
    const auto pressEscape = [&] { QTest::keyClick(controller().field(), Qt::Key_Escape); };

    launcher->select(first);
    actions().toggleQuickLook();
    ASSERT_TRUE(actions().quickLookVisible());
    pressEscape();
    EXPECT_FALSE(actions().quickLookVisible());
    // The first Esc is spent on the preview and the text stays; only the second one clears the
    // field.
    EXPECT_EQ(controller().fieldText(), "v");
    pressEscape();
    EXPECT_EQ(controller().fieldText(), "");

    // A pending copy stays armed behind the preview.
    launcher->type("zwei", {fileRow(first), fileRow(second)});
    launcher->select(first);
    actions().beginOperation(FileOperation::copy);
    ASSERT_TRUE(controller().pendingOperation());
    // The operation emptied the field, so this is the search for the target folder. The copy must
    // outlast both the typing and the preview.
    launcher->type("ziel", {fileRow(first), fileRow(second)});
    actions().toggleQuickLook();
    ASSERT_TRUE(actions().quickLookVisible());
    pressEscape();
    EXPECT_FALSE(actions().quickLookVisible());
    EXPECT_TRUE(controller().pendingOperation());
    EXPECT_TRUE(controller().panel()->isVisible());
}

TEST_F(LauncherActionsPreview, followsTheSelectionAndClosesWithThePanel) {
    launcher->select(first);
    actions().toggleQuickLook();
    ASSERT_TRUE(showing(first));
    // The preview isn't told directly: it follows because the selection in the list moves.
    controller().moveSelection(1);
    EXPECT_TRUE(showing(second));
    controller().moveSelection(1);
    EXPECT_TRUE(showing(app));
    // A desktop entry is shown as a card with the name of the application, not as the text of its
    // file.
    EXPECT_EQ(preview().shown()->kind, FilePreview::Content::Kind::card);
    EXPECT_EQ(preview().shown()->name, "Editor");

    // A new list: the preview takes its files, and stays on the file shown while it is still listed.
    launcher->type("vo", {makeHit("calc:3", "= 4", 9000, ProviderID::calc), fileRow(app, ProviderID::apps)});
    // Gives the preview a turn of the event loop to take over the files of the new list.
    QCoreApplication::processEvents();
    EXPECT_EQ(previewed(), QStringList{app});
    // The application was the third file and is now the only one. The preview stays on it by its
    // path, not by its old index.
    EXPECT_EQ(preview().currentPath(), app);

    // Another file on the same selected row.
    launcher->type("vor", {fileRow(second)});
    // The file shown before is no longer listed, so the preview moves on to the file of the
    // selected row.
    EXPECT_TRUE(showing(second));
    // A list without files, as while the next search runs, keeps the preview as it is.
    launcher->type("vorx", {makeHit("calc:4", "= 5", 9000, ProviderID::calc)});
    EXPECT_TRUE(actions().quickLookVisible());
    // Closing here would make the preview flicker while typing, as a list can be without files for
    // a moment.
    EXPECT_EQ(preview().currentPath(), second);

    // Hiding the panel takes the preview with it, since the preview gets its keys through the
    // panel.
    controller().hide(true);
    EXPECT_FALSE(actions().quickLookVisible());
}

} // namespace
