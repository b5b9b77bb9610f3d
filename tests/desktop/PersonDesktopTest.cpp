// Tastlin as a person meets it. The built program runs in the test's own seeded home inside a small
// desktop (tests/desktop/session.sh: an X server, openbox, a private session bus); xdotool presses the
// keys a person would, and what happened is read back the way a person or a bug report would: from the
// program's command line ("--dumpstate", "--hotkeys"), from files, and from the X server (which window
// has the keyboard, what is on the clipboard).
//
// Nothing here waits a fixed time: every step waits for its condition, with a deadline.
// A case named DISABLED_ waits for the part of the program it drives.
#include "App/WindowedStart.h"
#include "Core/Keys/Commands.h"
#include "Core/Keys/KeyCombo.h"
#include "Core/Keys/Settings.h"
#include "Platform/Storage/UserDefaults.h"
#include "Platform/Desktop/DesktopWindowSystem.h"
#include "UI/TrayMenu.h"
#include "support/KeyringDaemon.h"
#include "support/TestSupport.h"
#include "support/XKeyboardState.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <iostream>
#include <utility>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

const QString tastlin = QStringLiteral(TASTLIN_BINARY);
// The same program built to count as installed where it lies (tests/CMakeLists.txt): it keeps its key in
// the keyring, as the installed program does.
const QString tastlinAsInstalled = QStringLiteral(TASTLIN_AS_INSTALLED);

// Lines of the state dump, as the program writes them.
const QString fieldLine = QStringLiteral("Suchtext:            '");
const QString modeLine = QStringLiteral("Modus:               ");
const QString selectionLine = QStringLiteral("Markierung ID:       ");
const QString panelLine = QStringLiteral("Panel sichtbar/Key:  ");
const QString panelOpen = QStringLiteral("true / true");
const QString panelClosed = QStringLiteral("false / false");
const QString statusLine = QStringLiteral("Statuszeile:         ");
const QString focusLine = QStringLiteral("Fokus beim Schliessen: ");
const QString otherWindowsLine = QStringLiteral("Andere Fenster:      ");
const QString handOffLine = QStringLiteral("Tastatur-Uebergabe:  ");
const QString handOffIdle = QStringLiteral("frei / nichts");

// The launcher's default hot keys as xdotool names them.
const QString mainHotKey = QStringLiteral("alt+space");
const QString clipboardHotKey = QStringLiteral("super+alt+v");

constexpr double deadline = 15; // seconds; generous for a sanitizer build on a busy machine

struct Finished {
    int status = -1; // -1: did not start, crashed or timed out
    QString output;
};

// Runs a command to its end and returns its exit status and standard output.
Finished run(const QString& command, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(command, arguments);
    Finished result;
    if (!process.waitForStarted()) return result;
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    if (process.exitStatus() == QProcess::NormalExit) result.status = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

bool xdotool(const QStringList& arguments) {
    return run(QStringLiteral("xdotool"), arguments).status == 0;
}

// The value of one line of the state dump: the text behind its label, up to the end of the line.
QString valueOf(const QString& dump, const QString& label) {
    const qsizetype at = dump.indexOf(label);
    if (at < 0) return QStringLiteral("<keine Zeile ") + label.trimmed() + QLatin1Char('>');
    const qsizetype start = at + label.size();
    const qsizetype end = dump.indexOf(QLatin1Char('\n'), start);
    return dump.mid(start, end < 0 ? -1 : end - start);
}

QString fieldOf(const QString& dump) {
    QString value = valueOf(dump, fieldLine);
    if (value.endsWith(QLatin1Char('\''))) value.chop(1);
    return value;
}

// The window that has the X server's keyboard focus, asked over a connection of our own: cheap enough
// to ask every half millisecond while the hot key is timed.
class KeyboardFocus {
public:
    KeyboardFocus() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~KeyboardFocus() { xcb_disconnect(connection_); }
    KeyboardFocus(const KeyboardFocus&) = delete;
    KeyboardFocus& operator=(const KeyboardFocus&) = delete;

    std::uint32_t window() {
        if (xcb_connection_has_error(connection_)) return 0;
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        if (!reply) return 0;
        const std::uint32_t focus = reply->focus;
        std::free(reply);
        return focus;
    }
    // Whether the window is on the screen.
    bool viewable(std::uint32_t window) {
        if (xcb_connection_has_error(connection_)) return false;
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool onScreen = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return onScreen;
    }

private:
    xcb_connection_t* connection_;
};

// A person at a desktop: another program's window ("the editor") has the keyboard, Tastlin runs in a
// home that looks used: a few applications (one of them notes each start in a file) and documents, with
// the file index built as it would be after a day.
class PersonAtTheDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(windows.windowManagerRunning()) << "tests/desktop/session.sh starts openbox";
        seedHome();
        // The index is built once, as the first day's run would have built it.
        run(tastlin, {QStringLiteral("--paths"), QStringLiteral("stadtwerke")});
        startEditor();
        if (HasFatalFailure()) return;
        startTastlin();
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(10000)) program.kill();
            program.waitForFinished();
        }
        if (HasFailure()) {
            QFile log(logPath());
            if (log.open(QIODevice::ReadOnly)) std::cerr << "--- Tastlin's output:\n" << log.readAll().toStdString();
        }
        for (QProcess* process : {&editor, &windowManager}) {
            process->kill();
            process->waitForFinished();
        }
    }

    QString home() const { return QDir::homePath(); }
    QString logPath() const { return home() + QStringLiteral("/../tastlin.log"); }
    QString startedMarker() const { return home() + QStringLiteral("/../rechnungsprogramm-gestartet"); }
    QString applicationEntry() const {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/rechnungsprogramm.desktop");
    }
    QString document() const { return home() + QStringLiteral("/Dokumente/Rechnungen/Stromrechnung Stadtwerke.pdf"); }

    void seedHome() {
        // A key of the person's own for the clipboard note, which has none by default.
        UserDefaults::setValue(Commands::overrideKey(QStringLiteral("clipNote")),
                               KeyCombo{14, 0x100, QStringLiteral("Strg+E")}.encoded());
        // File types come from the MIME database, which a real desktop always has.
        const QString shared = qEnvironmentVariable("XDG_DATA_DIRS").section(QLatin1Char(':'), 0, 0);
        QDir().mkpath(shared);
        QFile::link(QStringLiteral("/usr/share/mime"), shared + QStringLiteral("/mime"));
        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/");
        // A program that notes its start, so that a test sees it was started, and with what.
        const QString script = TestSupport::writeScript(
            home() + QStringLiteral("/.local/bin/rechnungsprogramm"),
            "#!/bin/sh\necho gestartet >> '" + QFile::encodeName(startedMarker()) + "'\n");
        TestSupport::writeFile(applicationEntry(), "[Desktop Entry]\nType=Application\nName=Rechnungsprogramm\n"
                                                   "Exec=" + QFile::encodeName(script) + "\n");
        TestSupport::writeFile(applications + QStringLiteral("texteditor.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Texteditor\nExec=/bin/true\n");
        TestSupport::writeFile(applications + QStringLiteral("rechner.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Rechner\nExec=/bin/true\n");
        for (const char* path : {"Dokumente/Rechnungen/Stromrechnung Stadtwerke.pdf",
                                 "Dokumente/Rechnungen/Rechnung Zahnarzt.pdf", "Dokumente/Steuer/Belege 2025.ods",
                                 "Downloads/rechnung-4711.pdf", "Bilder/Urlaub/Strand.jpg"})
            TestSupport::writeFile(home() + QLatin1Char('/') + QString::fromUtf8(path), "Inhalt\n");
    }

    // Another program's window, which the window manager gives the keyboard as it appears.
    void startEditor() {
        editor.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("editor"), QStringLiteral("Entwurf")});
        ASSERT_TRUE(editor.waitForStarted());
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                const auto holder = windows.keyboardHolder();
                if (holder && holder->name == QStringLiteral("Xmessage")) editorWindow = holder->window;
                return editorWindow != 0;
            },
            deadline))
            << "the editor never got the keyboard";
    }

    void startTastlin() {
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setStandardOutputFile(logPath());
        program.start(started, {});
        ASSERT_TRUE(program.waitForStarted());
        // Up once it answers the command line's state request.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !stateDump().isEmpty(); }, deadline)) << "Tastlin never answered";
    }

    // The running program's state dump, through its command line; empty when it does not answer.
    QString stateDump() {
        const Finished finished = run(tastlin, {QStringLiteral("--dumpstate")});
        return finished.status == 0 ? finished.output : QString();
    }

    // Asks for the dump until it satisfies the condition or the deadline passes; returns the last one.
    QString dumpWhen(const std::function<bool(const QString&)>& condition) {
        QString last;
        TestSupport::waitUntil(
            [&] {
                last = stateDump();
                return condition(last);
            },
            deadline);
        return last;
    }

    // The panel of the running program has the keyboard (its window is the X server's active one).
    bool panelHasKeyboard() {
        const auto holder = windows.keyboardHolder();
        return holder && holder->pid == program.processId();
    }
    bool editorHasKeyboard() {
        const auto holder = windows.keyboardHolder();
        return holder && holder->window == editorWindow;
    }

    // Whether the running program holds its main hot key: the command line's check cannot register it.
    bool holdsMainHotKey() {
        const QString report = run(tastlin, {QStringLiteral("--hotkeys")}).output;
        return valueOf(report, QStringLiteral("  Suche: ")).contains(QStringLiteral("REGISTRIERUNG FEHLGESCHLAGEN"));
    }

    // Presses keys (and types text right after them, in the same breath, as a quick typist does).
    void press(const QString& keys, const QString& typed = {}) {
        QStringList arguments{QStringLiteral("key"), keys};
        if (!typed.isEmpty()) arguments << QStringLiteral("type") << QStringLiteral("--delay") << QStringLiteral("1") << typed;
        ASSERT_TRUE(xdotool(arguments));
    }
    void type(const QString& text) {
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"), text}));
    }

    // The way to the panel without the hot key: the desktop's own shortcut for "tastlin --show", as the
    // README tells a person whose desktop keeps global keys to itself. Then the person types.
    void openWithShowCommand(const QString& typed = {}) {
        ASSERT_EQ(run(tastlin, {QStringLiteral("--show")}).status, 0);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return panelHasKeyboard(); }, deadline)) << "the panel did not open";
        if (!typed.isEmpty()) type(typed);
    }

    // The number of the program's windows that are on the screen (the panel, a menu over it, …).
    int programWindows() {
        const Finished found = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                QStringLiteral("--pid"), QString::number(program.processId())});
        return static_cast<int>(found.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }

    // The hot key opens the panel with the keyboard in it; then the person types.
    void openWithHotKey(const QString& typed = {}) {
        ASSERT_TRUE(TestSupport::waitUntil([&] { return holdsMainHotKey(); }, deadline)) << "the main hot key was never registered";
        press(mainHotKey);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return panelHasKeyboard(); }, deadline)) << "the hot key did not open the panel";
        if (!typed.isEmpty()) type(typed);
    }

    DesktopWindowSystem windows;
    QProcess editor;
    QString started = tastlin; // the program the test starts; its command line is always the built one
    QProcess program;
    QProcess windowManager; // only when a test replaces the session's window manager
    std::uint32_t editorWindow = 0;
};

// Waits for the dump and reports it whole when the expectation fails.
#define EXPECT_DUMP(condition)                                                                          \
    do {                                                                                                \
        const QString shown = dumpWhen([&](const QString& dump) { return condition; });                 \
        const QString& dump = shown;                                                                    \
        EXPECT_TRUE(condition) << #condition << "\n" << dump.toStdString();                             \
    } while (false)

// --- The panel opens on the hot key, and nothing typed right after it is lost -------------------------

TEST_F(PersonAtTheDesktop, hotKeyOpensThePanelWithTheKeyboardInTheFieldAndClosesIt) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        openWithHotKey(QStringLiteral("rechnung"));
        EXPECT_DUMP(fieldOf(dump) == QStringLiteral("rechnung") && valueOf(dump, panelLine) == panelOpen);
        // The same key closes it again, and the keyboard goes back where it was.
        press(mainHotKey);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline));
    }
}

// The first opening does no more than the later ones: soon after the start the panel's window exists but
// is not on the screen, and the hot key maps that very window.
TEST_F(PersonAtTheDesktop, thePanelsWindowWaitsUnmappedFromTheStartAndTheHotKeyMapsIt) {
    std::uint32_t prepared = 0;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            const Finished found =
                run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                                                QString::number(program.processId()), QStringLiteral("--name"),
                                                QStringLiteral("^Tastlin$")});
            const QStringList ids = found.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (ids.size() == 1) prepared = ids.first().toUInt();
            return prepared != 0;
        },
        deadline))
        << "the panel has no window before its first opening";
    EXPECT_EQ(programWindows(), 0) << "the panel's window was put on the screen before anyone asked";
    openWithHotKey();
    EXPECT_EQ(windows.keyboardHolder()->window, prepared) << "the first opening made a window of its own";
}

// The server freezes the keyboard at the very press of the hot key, so the letters typed in the same
// breath wait however long the program takes to read the press and the window manager to focus the panel.
// Every round after the first reopens the panel: the hold lasts until the panel is the active window
// again, whatever Qt still remembers of its last showing.
TEST_F(PersonAtTheDesktop, lettersTypedRightAfterTheHotKeyAllLandInTheField) {
    ASSERT_TRUE(TestSupport::waitUntil([&] { return holdsMainHotKey(); }, deadline));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        press(mainHotKey, QStringLiteral("rechnung"));
        EXPECT_DUMP(fieldOf(dump) == QStringLiteral("rechnung") && valueOf(dump, panelLine) == panelOpen);
        press(mainHotKey);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline));
    }
}

// A window manager that takes its time: stopped until the keyboard may no longer stay frozen. The letters
// typed after the hot key wait inside the program instead, and land in the field once the panel has the
// keyboard; none goes to the editor.
TEST_F(PersonAtTheDesktop, lettersTypedWhileTheWindowManagerIsSlowLandInTheFieldToo) {
    const auto manager = static_cast<pid_t>(qEnvironmentVariableIntValue("TASTLIN_TEST_WM_PID"));
    ASSERT_GT(manager, 0) << "tests/desktop/session.sh names the window manager's process";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return holdsMainHotKey(); }, deadline));
    ASSERT_EQ(::kill(manager, SIGSTOP), 0);
    auto resume = qScopeGuard([&] { ::kill(manager, SIGCONT); });
    press(mainHotKey, QStringLiteral("rechnung"));
    // Shift held down shows as down once the server handles keys again: the freeze is over, while the
    // window manager has not shown the panel yet.
    constexpr std::uint8_t shiftKey = 50;
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return XKeyboardState::keyIsDown(shiftKey); }, deadline)) << "the keyboard stayed frozen";
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}));
    EXPECT_FALSE(panelHasKeyboard());
    resume.dismiss();
    ASSERT_EQ(::kill(manager, SIGCONT), 0);
    EXPECT_DUMP(fieldOf(dump) == QStringLiteral("rechnung") && valueOf(dump, panelLine) == panelOpen);
}

// A window manager stopped for seconds right after the hot key, while the person goes on typing a letter
// every half second: every letter waits, none goes to the editor, and once the window manager answers the
// field holds them all in their order, without the warning that the keyboard is elsewhere. The stall lasts
// as long as the typing does.
TEST_F(PersonAtTheDesktop, lettersTypedThroughALongWindowManagerStallAllLandInTheFieldInOrder) {
    const auto manager = static_cast<pid_t>(qEnvironmentVariableIntValue("TASTLIN_TEST_WM_PID"));
    ASSERT_GT(manager, 0) << "tests/desktop/session.sh names the window manager's process";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return holdsMainHotKey(); }, deadline));
    ASSERT_EQ(::kill(manager, SIGSTOP), 0);
    auto resume = qScopeGuard([&] { ::kill(manager, SIGCONT); });
    press(mainHotKey);
    // Nine letters, one every 0.5 s: 4.5 s. (xdotool waits half its delay after the press of a key and
    // half after its release.)
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1000"), QStringLiteral("stadtwerk")}));
    EXPECT_FALSE(panelHasKeyboard());
    resume.dismiss();
    ASSERT_EQ(::kill(manager, SIGCONT), 0);
    EXPECT_DUMP(fieldOf(dump) == QStringLiteral("stadtwerk") && valueOf(dump, panelLine) == panelOpen &&
                valueOf(dump, handOffLine) == handOffIdle);
    EXPECT_FALSE(valueOf(stateDump(), statusLine).contains(QStringLiteral("Tastatur liegt bei")));
}

// A tray on the desktop (started before Tastlin, so its icon docks at the start): the icon's window is
// no window of the program's own that keeps the keyboard, and closing the panel hands the keyboard back.
class PersonWithATray : public PersonAtTheDesktop {
protected:
    void SetUp() override {
        tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                             QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                             QStringLiteral("--width"), QStringLiteral("200")});
        if (!tray.waitForStarted()) GTEST_SKIP() << "trayer is not installed";
        ASSERT_TRUE(TestSupport::waitUntil([] { return trayOwned(); }, deadline)) << "trayer never took the tray";
        PersonAtTheDesktop::SetUp();
    }
    void TearDown() override {
        PersonAtTheDesktop::TearDown();
        tray.kill();
        tray.waitForFinished();
    }

    // Whether some program holds the system tray of screen 0.
    static bool trayOwned() {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        auto done = qScopeGuard([&] { xcb_disconnect(connection); });
        const char name[] = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (!atom) return false;
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        std::free(atom);
        return owned;
    }

    QProcess tray;
};

TEST_F(PersonWithATray, closingThePanelGivesTheKeyboardBackToTheEditor) {
    // The icon is on the screen: the program's only visible window before the panel opens.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return programWindows() == 1; }, deadline)) << "the tray icon never docked";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        openWithHotKey(QStringLiteral("rechnung"));
        press(mainHotKey);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline));
        EXPECT_DUMP(valueOf(dump, focusLine).contains(QStringLiteral("zurueck an")) &&
                    valueOf(dump, otherWindowsLine).isEmpty());
    }
}

// --- Typing ranks applications, files and the calculator; Enter starts an application -----------------

TEST_F(PersonAtTheDesktop, typingPutsTheWantedResultOnTop) {
    const struct {
        const char* typed;
        QString top;
    } cases[] = {
        {"rechnungspro", applicationEntry()},
        {"stadtwerke", document()},
        {"2+3*4", QStringLiteral("calc:2+3*4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        openWithShowCommand(QString::fromUtf8(c.typed));
        EXPECT_DUMP(fieldOf(dump) == QString::fromUtf8(c.typed) && valueOf(dump, selectionLine) == c.top);
        // The first Esc empties the field, the second closes the panel.
        press(QStringLiteral("Escape"));
        press(QStringLiteral("Escape"));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline));
    }
}

TEST_F(PersonAtTheDesktop, enterStartsTheApplicationAndGivesTheKeyboardBack) {
    openWithShowCommand(QStringLiteral("rechnungspro"));
    EXPECT_DUMP(valueOf(dump, selectionLine) == applicationEntry());
    press(QStringLiteral("Return"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(startedMarker()); }, deadline))
        << "the application was not started";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline))
        << "the keyboard did not go back to the editor";
    EXPECT_DUMP(valueOf(dump, panelLine) == panelClosed);
}

// --- The clipboard history -------------------------------------------------------------------------

// What another program put on the clipboard, as xclip reads it back.
QString clipboardText() {
    return run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}).output;
}

// A desktop whose login keyring is unlocked, as a person's is after logging in: the clipboard history
// keeps its entries encrypted there, with no warning of its own in the list.
class PersonWithAKeyring : public PersonAtTheDesktop {
protected:
    void SetUp() override {
        if (!KeyringDaemon::installed()) GTEST_SKIP() << "gnome-keyring-daemon is not installed";
        ASSERT_TRUE(keyring.start()) << "the keyring daemon did not come up unlocked";
        started = tastlinAsInstalled;
        PersonAtTheDesktop::SetUp();
    }

    KeyringDaemon keyring;
};

TEST_F(PersonWithAKeyring, clipboardHistoryShowsWhatAnotherProgramCopiedAndEnterPutsItBack) {
    // Another program copies two texts, one after the other, as a person copying from a browser would.
    int entries = 0;
    for (const QByteArray& text : {QByteArray("Zugangscode 4711"), QByteArray("etwas anderes")}) {
        ASSERT_EQ(run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")}, text).status, 0);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return clipboardText() == QString::fromUtf8(text); }, deadline));
        // The next copy waits until the history has this one, as a person's next copy comes later: the
        // running program has stored it, sealed with its key from the keyring, where the installed
        // program's command line reads it.
        ++entries;
        const QString stored = QStringLiteral("Zwischenablage: %1 Eintraege lesbar.").arg(entries);
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return run(tastlinAsInstalled, {QStringLiteral("--clips")}).output.startsWith(stored); }, deadline))
            << run(tastlinAsInstalled, {QStringLiteral("--clips")}).output.toStdString();
        openWithShowCommand();
        type(QStringLiteral("v "));
        EXPECT_DUMP(valueOf(dump, modeLine) == QStringLiteral("Zwischenablage") &&
                    valueOf(dump, QStringLiteral("Treffer gesamt:      ")) == QString::number(entries));
        press(QStringLiteral("Escape"));
        press(QStringLiteral("Escape"));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline));
    }
    // The clipboard hot key opens the history; the person picks the older text.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return holdsMainHotKey(); }, deadline)) << "the hot keys were never registered";
    press(clipboardHotKey);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return panelHasKeyboard(); }, deadline)) << "the clipboard hot key did not open the panel";
    EXPECT_DUMP(valueOf(dump, modeLine) == QStringLiteral("Zwischenablage") &&
                valueOf(dump, QStringLiteral("Treffer gesamt:      ")) == QStringLiteral("2"));
    type(QStringLiteral("zugang"));
    EXPECT_DUMP(fieldOf(dump) == QStringLiteral("zugang") && valueOf(dump, QStringLiteral("Treffer gesamt:      ")) == QStringLiteral("1"));
    press(QStringLiteral("Return"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return clipboardText() == QStringLiteral("Zugangscode 4711"); }, deadline))
        << "Enter did not put the text back on the clipboard: " << clipboardText().toStdString() << "\n" << stateDump().toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline));
}

TEST_F(PersonAtTheDesktop, clipboardHotKeyOpensTheHistory) {
    ASSERT_EQ(run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")}, "Zugangscode 4711").status, 0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return holdsMainHotKey(); }, deadline)) << "the hot keys were never registered";
    press(clipboardHotKey);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return panelHasKeyboard(); }, deadline)) << "the clipboard hot key did not open the panel";
    EXPECT_DUMP(valueOf(dump, modeLine) == QStringLiteral("Zwischenablage") && fieldOf(dump).isEmpty() &&
                valueOf(dump, selectionLine) != QStringLiteral("KEINE"));
}

// --- Esc and the action menu -----------------------------------------------------------------------

TEST_F(PersonAtTheDesktop, escStepsBackOneThingAtATime) {
    openWithShowCommand(QStringLiteral("f rech"));
    EXPECT_DUMP(valueOf(dump, modeLine) == QStringLiteral("Dateien") && fieldOf(dump) == QStringLiteral("rech"));
    // Each Esc undoes one thing: first the mode, then the text, then the panel goes.
    press(QStringLiteral("Escape"));
    EXPECT_DUMP(valueOf(dump, modeLine) == QStringLiteral("Alle") && fieldOf(dump) == QStringLiteral("rech"));
    press(QStringLiteral("Escape"));
    EXPECT_DUMP(valueOf(dump, modeLine) == QStringLiteral("Alle") && fieldOf(dump).isEmpty() &&
                valueOf(dump, panelLine) == panelOpen);
    press(QStringLiteral("Escape"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline)) << "the last Esc closes the panel";
}

TEST_F(PersonAtTheDesktop, actionMenuChoosesAModeWithOneKey) {
    openWithShowCommand(QStringLiteral("rech"));
    EXPECT_DUMP(fieldOf(dump) == QStringLiteral("rech") && valueOf(dump, modeLine) == QStringLiteral("Alle"));
    const int windowsBefore = programWindows();
    press(QStringLiteral("ctrl+l"));
    // The menu is a window of its own over the panel, which stays open behind it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return programWindows() > windowsBefore; }, deadline)) << "no menu";
    press(QStringLiteral("v"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return programWindows() == windowsBefore; }, deadline)) << "the menu stayed";
    EXPECT_DUMP(valueOf(dump, modeLine) == QStringLiteral("Zwischenablage") && fieldOf(dump) == QStringLiteral("rech") &&
                valueOf(dump, panelLine) == panelOpen);
}

// --- Dialogs from the panel give the keyboard back to it -------------------------------------------

// What the dump says about the program's windows other than the panel.

TEST_F(PersonAtTheDesktop, afterCancellingAProcessConfirmationTheNextLetterLandsInTheField) {
    // A program of the person's, under a name of its own: no other process on the machine has it, not even
    // the one of this case in a suite run beside this one (its process could end just before the Return).
    QString name = QStringLiteral("schlaf");
    for (const QChar digit : QString::number(QCoreApplication::applicationPid()))
        name += QChar(u'a' + digit.digitValue());
    const QString sleeper = home() + QStringLiteral("/.local/bin/") + name;
    QDir().mkpath(QFileInfo(sleeper).path());
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), sleeper));
    QFile::setPermissions(sleeper, QFile::permissions(sleeper) | QFileDevice::ExeOwner);
    QProcess sleeping;
    sleeping.start(sleeper, {QStringLiteral("600")});
    ASSERT_TRUE(sleeping.waitForStarted());
    const auto stop = qScopeGuard([&] {
        sleeping.kill();
        sleeping.waitForFinished();
    });

    openWithShowCommand(QStringLiteral("p ") + name);
    // Return goes to the row of the whole text: the lists of the letters before it hold other processes.
    const QString sleeperRow = QStringLiteral("proc:") + QString::number(sleeping.processId());
    EXPECT_DUMP(valueOf(dump, modeLine) == QStringLiteral("Prozesse") && fieldOf(dump) == name &&
                valueOf(dump, selectionLine) == sleeperRow);
    const int windowsBefore = programWindows();
    press(QStringLiteral("Return"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return programWindows() > windowsBefore; }, deadline)) << "no confirmation";
    EXPECT_DUMP(valueOf(dump, panelLine) == QStringLiteral("true / false"));
    press(QStringLiteral("Escape"));
    EXPECT_DUMP(valueOf(dump, panelLine) == panelOpen && valueOf(dump, otherWindowsLine).isEmpty());
    EXPECT_TRUE(panelHasKeyboard()) << "the X server's keyboard is elsewhere";
    type(QStringLiteral("x"));
    EXPECT_DUMP(fieldOf(dump) == name + QLatin1Char('x'));
    EXPECT_EQ(sleeping.state(), QProcess::Running) << "cancelled, the program runs on";
}

TEST_F(PersonAtTheDesktop, afterTheNoteEditorTheNextLetterLandsInTheField) {
    ASSERT_EQ(run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")}, "Zugangscode 4711").status, 0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return clipboardText() == QStringLiteral("Zugangscode 4711"); }, deadline));
    // Searched again until the history has taken the copy in; without a keyring its warning row stands
    // on top, the entry is the next row.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            run(tastlin, {QStringLiteral("--show"), QStringLiteral("v zugang")});
            return valueOf(stateDump(), QStringLiteral("Treffer gesamt:      ")) == QStringLiteral("2");
        },
        deadline))
        << stateDump().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return panelHasKeyboard(); }, deadline));
    press(QStringLiteral("Down"));
    EXPECT_DUMP(valueOf(dump, selectionLine).startsWith(QStringLiteral("clip:")) &&
                valueOf(dump, selectionLine) != QStringLiteral("clip:noKey"));
    // The person gave the note its own key in the settings (it has none by default).
    const int windowsBefore = programWindows();
    press(QStringLiteral("ctrl+e"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return programWindows() > windowsBefore; }, deadline)) << "no note editor";
    EXPECT_DUMP(valueOf(dump, panelLine) == QStringLiteral("true / false"));
    type(QStringLiteral("Router"));
    press(QStringLiteral("Return"));
    EXPECT_DUMP(valueOf(dump, panelLine) == panelOpen && valueOf(dump, otherWindowsLine).isEmpty());
    EXPECT_TRUE(panelHasKeyboard()) << "the X server's keyboard is elsewhere";
    type(QStringLiteral("x"));
    EXPECT_DUMP(fieldOf(dump) == QStringLiteral("zugangx"));
}

// --- The preview and Esc -----------------------------------------------------------------------------

TEST_F(PersonAtTheDesktop, theFirstEscWithThePreviewOpenClosesOnlyThePreview) {
    openWithShowCommand(QStringLiteral("stadtwerke"));
    EXPECT_DUMP(valueOf(dump, selectionLine) == document());
    const int windowsBefore = programWindows();
    press(QStringLiteral("ctrl+y"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return programWindows() > windowsBefore; }, deadline)) << "no preview";
    press(QStringLiteral("Escape"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return programWindows() == windowsBefore; }, deadline)) << "the preview stayed";
    EXPECT_DUMP(fieldOf(dump) == QStringLiteral("stadtwerke") && valueOf(dump, panelLine) == panelOpen);
}

// --- The settings window -----------------------------------------------------------------------------

TEST_F(PersonAtTheDesktop, strgCommaOpensTheSettingsAndEscClosesThem) {
    const auto activeWindowName = [] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}).output.trimmed();
    };
    const auto settingsShown = [] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                               QStringLiteral("Tastlin — Einstellungen")})
                   .status == 0;
    };
    openWithShowCommand(QStringLiteral("rech"));
    press(QStringLiteral("ctrl+comma"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return activeWindowName() == QStringLiteral("Tastlin — Einstellungen"); }, deadline))
        << "the settings window did not get the keyboard: " << activeWindowName().toStdString();
    EXPECT_DUMP(valueOf(dump, panelLine).startsWith(QStringLiteral("false")));
    press(QStringLiteral("Escape"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !settingsShown(); }, deadline)) << "Esc did not close the settings";
}

// Whether some program holds Strg+Alt+K as a global key: the X server refuses a second grab of it.
bool someoneHoldsStrgAltK() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool held = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
        xcb_keycode_t k = 0;
        if (mapping) {
            const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
            for (int code = 0; code < count && k == 0; ++code)
                if (symbols[code * mapping->keysyms_per_keycode] == 0x6b) k = static_cast<xcb_keycode_t>(setup->min_keycode + code);
            std::free(mapping);
        }
        const std::uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        if (xcb_generic_error_t* error = xcb_request_check(
                connection, xcb_grab_key_checked(connection, 1, root, modifiers, k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC))) {
            held = true;
            std::free(error);
        } else {
            xcb_ungrab_key(connection, k, root, modifiers);
            xcb_flush(connection);
        }
    }
    xcb_disconnect(connection);
    return held;
}

TEST_F(PersonAtTheDesktop, hotKeyRecordedInTheSettingsWorksAtOnceAndAClearedOneDoesNothing) {
    const auto openSettings = [&] {
        press(QStringLiteral("ctrl+comma"));
        return TestSupport::waitUntil(
            [&] {
                return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                           .output.trimmed() == QStringLiteral("Tastlin — Einstellungen");
            },
            deadline);
    };
    const auto searchKey = [&] { return valueOf(run(tastlin, {QStringLiteral("--hotkeys")}).output, QStringLiteral("  Suche")); };
    openWithHotKey();
    ASSERT_TRUE(openSettings()) << "Strg+, did not open the settings window";
    ASSERT_FALSE(someoneHoldsStrgAltK());
    // The main hot key's recorder is the first field of the first page: Tab reaches it, Space listens.
    press(QStringLiteral("Tab"));
    press(QStringLiteral("space"));
    press(QStringLiteral("ctrl+alt+k"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return searchKey().startsWith(QStringLiteral(": Strg+Alt+K")); }, deadline))
        << "the recorder did not take Strg+Alt+K: " << searchKey().toStdString();
    press(QStringLiteral("Escape"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline)) << "Esc closes the settings";
    // The new combination opens the panel at once.
    press(QStringLiteral("ctrl+alt+k"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return panelHasKeyboard(); }, deadline)) << "the recorded hot key does nothing";

    // Cleared in the settings, the combination is let go at once. The window opens again with the focus
    // where the person left it, on the recorder: Entf clears it.
    ASSERT_TRUE(openSettings());
    press(QStringLiteral("Delete"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return searchKey() == QStringLiteral(": kein Kuerzel"); }, deadline))
        << searchKey().toStdString();
    press(QStringLiteral("Escape"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !someoneHoldsStrgAltK(); }, deadline)) << "Strg+Alt+K is still held";
    press(QStringLiteral("ctrl+alt+k"));
    EXPECT_DUMP(valueOf(dump, panelLine) == panelClosed);
    EXPECT_TRUE(editorHasKeyboard());
}

// A new snippet filled in with Tab between its fields: the blanks of the text land in the text, the
// delete button beside the title never gets them.
TEST_F(PersonAtTheDesktop, aNewSnippetFilledInWithTabKeepsEveryBlankInItsText) {
    openWithShowCommand(QStringLiteral("s "));
    const QString snippetsBefore = valueOf(dumpWhen([](const QString& dump) {
        return valueOf(dump, modeLine) == QStringLiteral("Textbausteine");
    }), QStringLiteral("Treffer gesamt:      "));
    press(QStringLiteral("ctrl+comma"));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                       .output.trimmed() == QStringLiteral("Tastlin — Einstellungen");
        },
        deadline));
    // The snippets page; its first control is the button that adds one, which puts the keyboard in the
    // new snippet's abbreviation.
    press(QStringLiteral("ctrl+2"));
    press(QStringLiteral("Tab"));
    press(QStringLiteral("space"));
    type(QStringLiteral("wohn"));
    press(QStringLiteral("Tab"));
    type(QStringLiteral("Meine Adresse"));
    press(QStringLiteral("Tab"));
    type(QStringLiteral("Juergen Weiss, Am Hang 3"));
    press(QStringLiteral("Escape"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline)) << "Esc closes the settings";

    openWithShowCommand(QStringLiteral("s wohn"));
    EXPECT_DUMP(valueOf(dump, selectionLine) == QStringLiteral("snip:wohn"));
    for (int i = 0; i < 3; ++i)
        press(QStringLiteral("Escape"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline));
    openWithShowCommand(QStringLiteral("s "));
    EXPECT_DUMP(valueOf(dump, QStringLiteral("Treffer gesamt:      ")) == QString::number(snippetsBefore.toInt() + 1));
}

// Deleting a snippet by keyboard: Tab never stops on a button that deletes, neither on the page nor in the
// question, whose default keeps the snippet; only the chord and then Alt+L delete it. After each question
// the settings window has the keyboard again.
TEST_F(PersonAtTheDesktop, aSnippetGoesOnlyByItsChordAndTheSettingsKeepTheKeyboard) {
    const auto activeWindowName = [] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
            .output.trimmed();
    };
    const auto becomesActive = [&](const QString& name) {
        return TestSupport::waitUntil([&] { return activeWindowName() == name; }, deadline);
    };
    const QString settings = QStringLiteral("Tastlin — Einstellungen");
    const QString question = QStringLiteral("Tastlin");
    const auto snippetCount = [&] {
        openWithShowCommand(QStringLiteral("s "));
        const QString count = valueOf(dumpWhen([](const QString& dump) {
            return valueOf(dump, modeLine) == QStringLiteral("Textbausteine");
        }), QStringLiteral("Treffer gesamt:      "));
        for (int i = 0; i < 3; ++i)
            press(QStringLiteral("Escape"));
        return count.toInt();
    };
    const int before = snippetCount();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline));
    openWithShowCommand();
    press(QStringLiteral("ctrl+comma"));
    ASSERT_TRUE(becomesActive(settings));
    press(QStringLiteral("ctrl+2"));
    press(QStringLiteral("Tab"));
    press(QStringLiteral("space"));
    type(QStringLiteral("weg"));
    press(QStringLiteral("Tab"));
    type(QStringLiteral("Wegwerfen"));
    press(QStringLiteral("Tab"));
    type(QStringLiteral("Nur ein Versuch"));

    // Asked, and Tab, Tab and a blank answer with the safe button.
    press(QStringLiteral("ctrl+shift+Delete"));
    ASSERT_TRUE(becomesActive(question)) << activeWindowName().toStdString();
    press(QStringLiteral("Tab"));
    press(QStringLiteral("Tab"));
    press(QStringLiteral("space"));
    EXPECT_TRUE(becomesActive(settings)) << "the settings did not get the keyboard back: "
                                         << activeWindowName().toStdString();
    // Asked again, and Alt+L deletes.
    press(QStringLiteral("ctrl+shift+Delete"));
    ASSERT_TRUE(becomesActive(question)) << activeWindowName().toStdString();
    press(QStringLiteral("alt+l"));
    EXPECT_TRUE(becomesActive(settings)) << activeWindowName().toStdString();
    press(QStringLiteral("Escape"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline)) << "Esc closes the settings";
    EXPECT_EQ(snippetCount(), before) << "the new snippet was kept after the first answer and deleted by Alt+L";
}

// --- One program at a time ---------------------------------------------------------------------------

// --- Uninstalling asks only the application's own processes to quit ---------------------------------

// The person keeps a copy of xmessage of their own in ~/bin, with an entry for it, while the editor is the
// system's xmessage: one name, two programs.
class PersonUninstalling : public PersonAtTheDesktop {
protected:
    void SetUp() override {
        UserDefaults::setValue(Commands::overrideKey(QStringLiteral("uninstall")),
                               KeyCombo{32, 0x100, QStringLiteral("Strg+U")}.encoded());
        UserDefaults::setValue(QStringLiteral("Tastlin.uninstallSuccessSuppressed"), true);
        QDir().mkpath(ownCopy().section(QLatin1Char('/'), 0, -2));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/xmessage"), ownCopy()));
        QFile::setPermissions(ownCopy(), QFile::permissions(ownCopy()) | QFileDevice::ExeOwner);
        TestSupport::writeFile(entry(), "[Desktop Entry]\nType=Application\nName=Nachrichtenfenster\nExec=" +
                                            QFile::encodeName(ownCopy()) + "\n");
        PersonAtTheDesktop::SetUp();
    }
    QString ownCopy() const { return home() + QStringLiteral("/bin/xmessage"); }
    QString entry() const {
        return qEnvironmentVariable("XDG_DATA_HOME") +
               QStringLiteral("/applications/nachrichtenfenster.desktop");
    }
};

TEST_F(PersonUninstalling, anUnrelatedProgramOfTheSameNameKeepsRunning) {
    QProcess own;
    own.start(ownCopy(), {QStringLiteral("-name"), QStringLiteral("eigenes"), QStringLiteral("Eigenes")});
    ASSERT_TRUE(own.waitForStarted());
    const auto stop = qScopeGuard([&] {
        own.kill();
        own.waitForFinished();
    });
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return !run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                    QStringLiteral("--classname"), QStringLiteral("eigenes")})
                        .output.trimmed()
                        .isEmpty();
        },
        deadline))
        << "the own copy never showed its window";

    openWithShowCommand(QStringLiteral("nachrichtenfenster"));
    EXPECT_DUMP(valueOf(dump, selectionLine) == entry());
    press(QStringLiteral("ctrl+u"));
    EXPECT_DUMP(valueOf(dump, selectionLine) == entry() && valueOf(dump, panelLine) == panelOpen);
    press(QStringLiteral("Return"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !QFile::exists(entry()) && !QFile::exists(ownCopy()); },
                                       deadline))
        << "the entry and its program were not moved";
    // The own copy was asked to close in the same breath as the editor would have been.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return own.state() == QProcess::NotRunning; }, deadline))
        << "the application's own process was not asked to quit";
    EXPECT_EQ(editor.state(), QProcess::Running) << "the system's xmessage was closed as well";
}

TEST_F(PersonAtTheDesktop, secondStartShowsTheRunningPanelAndEnds) {
    const Finished second = run(tastlin, {});
    EXPECT_EQ(second.status, 0) << second.output.toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return panelHasKeyboard(); }, deadline))
        << "the running program's panel did not take the keyboard";
    type(QStringLiteral("zahnarzt"));
    EXPECT_DUMP(fieldOf(dump) == QStringLiteral("zahnarzt") && valueOf(dump, panelLine) == panelOpen);
    EXPECT_EQ(program.state(), QProcess::Running);
}

// --- The file index stays fresh ----------------------------------------------------------------------

TEST_F(PersonAtTheDesktop, fileCreatedWhileRunningIsFoundWithinTwoSeconds) {
    const QString created = home() + QStringLiteral("/Dokumente/Quartalsbericht Nordwind.txt");
    openWithHotKey(QStringLiteral("f nordwind"));
    EXPECT_DUMP(fieldOf(dump) == QStringLiteral("nordwind") && valueOf(dump, selectionLine) == QStringLiteral("KEINE"));
    QElapsedTimer sinceCreated;
    TestSupport::writeFile(created, "Umsatz\n");
    sinceCreated.start();
    // The person types the word again until the file shows; it must show for a search typed within 2 s.
    qint64 typedAt = 0;
    const bool found = TestSupport::waitUntil(
        [&] {
            press(QStringLiteral("ctrl+a"));
            typedAt = sinceCreated.elapsed();
            type(QStringLiteral("nordwind"));
            return valueOf(dumpWhen([](const QString& d) { return fieldOf(d) == QStringLiteral("nordwind"); }), selectionLine) ==
                   created;
        },
        deadline);
    ASSERT_TRUE(found) << "the new file was never found";
    EXPECT_LE(typedAt, 2000) << "found only by a search typed " << typedAt << " ms after the file was created";
}

TEST_F(PersonAtTheDesktop, theCommandLineRightAfterAChangeAsksTheRunningProgramAndFindsTheNewFile) {
    for (const QString& name :
         {QStringLiteral("Angebot Ostwind.txt"), QStringLiteral("Angebot Ostwind 2.txt")}) {
        const QString created = home() + QStringLiteral("/Dokumente/") + name;
        TestSupport::writeFile(created, "Preis\n");
        // Started at once, as a script that has just written the file would.
        const Finished paths = run(tastlin, {QStringLiteral("--paths"), name.chopped(4)});
        EXPECT_EQ(paths.status, 0);
        EXPECT_EQ(paths.output.trimmed(), created) << "asked right after the change";
    }
    const Finished none = run(tastlin, {QStringLiteral("--type"), QStringLiteral("qqxz"),
                                        QStringLiteral("--ms"), QStringLiteral("0")});
    EXPECT_EQ(none.status, 1) << none.output.toStdString();
    EXPECT_TRUE(none.output.contains(QStringLiteral("Endstand: 0 Treffer"))) << none.output.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
}

// --- A hot key that another program holds ------------------------------------------------------------

// The desktop's window manager holds Alt+Space (as openbox's stock configuration and GNOME do) before
// Tastlin starts.
class WindowManagerHoldsTheHotKey : public PersonAtTheDesktop {
protected:
    void SetUp() override {
        // The window manager is the desktop's, not part of the seeded home: it finds its themes in
        // /usr/share, which the test's environment hides (without a theme openbox ends at once).
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        windowManager.setProcessEnvironment(environment);
        windowManager.start(QStringLiteral("openbox"),
                            {QStringLiteral("--replace"), QStringLiteral("--sm-disable"), QStringLiteral("--config-file"),
                             QStringLiteral(TASTLIN_SOURCE_DIR "/tests/desktop/openbox-holds-alt-space.xml")});
        ASSERT_TRUE(windowManager.waitForStarted());
        // Nothing else runs that could hold it: once the check cannot register it, the window manager has it.
        // Replacing the session's window manager waits for the old one to go: as long as session.sh allows
        // for starting one on a loaded machine.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return holdsMainHotKey(); }, 60))
            << "openbox never took Alt+Space";
        PersonAtTheDesktop::SetUp();
    }
};

TEST_F(WindowManagerHoldsTheHotKey, theCheckReportsItAsTaken) {
    const QString report = run(tastlin, {QStringLiteral("--hotkeys")}).output;
    EXPECT_TRUE(report.contains(QStringLiteral("  Suche: Alt+Leertaste")) &&
                valueOf(report, QStringLiteral("  Suche: ")).endsWith(QStringLiteral(", REGISTRIERUNG FEHLGESCHLAGEN")))
        << report.toStdString();
}

TEST_F(WindowManagerHoldsTheHotKey, theRunningProgramSaysSo) {
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            QFile log(logPath());
            return log.open(QIODevice::ReadOnly) &&
                   QString::fromUtf8(log.readAll())
                       .contains(QStringLiteral("[Tastlin] hotkey Alt+Leertaste unavailable"));
        },
        deadline))
        << "the taken hot key was lost without a word";
}

// --- The tray menu ---------------------------------------------------------------------------------

// Xvfb has no tray, so the tray's menu is popped up as the tray would pop it up. With TASTLIN_SHOTS set
// (scripts/screenshot.sh does), its picture is saved in that folder.
TEST(TrayMenuOnTheDesktop, popsUpOnTheScreenAndEscClosesIt) {
    // Qt's own key names in German, as the running program loads them ("Strg+Q", not "Ctrl+Q").
    WindowedStart::loadQtTranslation(*QCoreApplication::instance());
    const std::unique_ptr<QMenu> menu = TrayMenu::make(Settings::hotkey(), TrayMenu::Handlers{});
    menu->popup(QPoint(400, 300));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return menu->isVisible() && menu->windowHandle()->isExposed(); }, deadline));
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Suchen  (Alt+Leertaste)"));
    if (const QString folder = qEnvironmentVariable("TASTLIN_SHOTS"); !folder.isEmpty()) {
        EXPECT_TRUE(menu->grab().save(folder + QStringLiteral("/tray-menue.png")));
    }
    QTest::keyClick(menu.get(), Qt::Key_Escape);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !menu->isVisible(); }, deadline));
}

// --- How fast the hot key brings the panel ---------------------------------------------------------

// A measurement, not a check: bench/hotkey-panel.sh runs it with TASTLIN_HOTKEY_PRESSES set.
class HotKeyToPanel : public PersonAtTheDesktop {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("TASTLIN_HOTKEY_PRESSES")) GTEST_SKIP() << "a measurement: bench/hotkey-panel.sh";
        PersonAtTheDesktop::SetUp();
    }
};

TEST_F(HotKeyToPanel, timeFromThePressToThePanelWithTheKeyboard) {
    const int presses = std::max(1, qEnvironmentVariableIntValue("TASTLIN_HOTKEY_PRESSES"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return holdsMainHotKey(); }, deadline));
    // A person presses the hot key once the start is over, not while the self-test still runs, and a
    // moment after it rather than in the same breath.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            QFile log(logPath());
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("Selbsttest bestanden");
        },
        deadline))
        << "the self-test did not pass";
    QThread::msleep(500);
    KeyboardFocus focus;
    // One press, from the start of xdotool to the keyboard in the window that `arrived` accepts, the
    // server asked every half millisecond: the same clock for the first opening and the later ones.
    const auto timedPress = [&](const std::function<bool(std::uint32_t)>& arrived) {
        QElapsedTimer timer;
        timer.start();
        QProcess key;
        key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), mainHotKey});
        std::uint32_t window = focus.window();
        while (!arrived(window) && timer.elapsed() < deadline * 1000) {
            QThread::usleep(500);
            window = focus.window();
        }
        const double milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        key.waitForFinished();
        return std::pair{milliseconds, window};
    };
    // The first opening after the start is timed on its own (it used to take longest); it names the
    // panel's window for the others.
    const std::uint32_t before = focus.window();
    const auto first = timedPress([&](std::uint32_t window) { return window != before; });
    const double firstOpening = first.first;
    const std::uint32_t panel = first.second;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return panelHasKeyboard(); }, deadline));
    ASSERT_EQ(windows.keyboardHolder()->window, panel) << "the keyboard went somewhere else first";
    press(mainHotKey);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editorHasKeyboard(); }, deadline));

    std::vector<double> milliseconds;
    std::vector<double> mapped; // from the press to the panel on the screen, keyboard or not
    for (int i = 0; i < presses; ++i) {
        std::optional<double> shown;
        QElapsedTimer sincePress;
        sincePress.start();
        const auto [opening, window] = timedPress([&](std::uint32_t candidate) {
            if (!shown && focus.viewable(panel)) shown = static_cast<double>(sincePress.nsecsElapsed()) / 1e6;
            return candidate == panel;
        });
        milliseconds.push_back(opening);
        mapped.push_back(shown.value_or(opening));
        ASSERT_EQ(window, panel) << "press " << i << " did not open the panel";
        press(mainHotKey);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return focus.window() != panel && editorHasKeyboard(); }, deadline));
    }
    // The same after a change of the keymap right before each press: xdotool types a character the
    // layout lacks by mapping it onto a spare key for a moment.
    std::vector<double> afterRemap;
    for (int i = 0; i < presses; ++i) {
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("€")}));
        const auto [opening, window] = timedPress([&](std::uint32_t candidate) { return candidate == panel; });
        afterRemap.push_back(opening);
        ASSERT_EQ(window, panel) << "press " << i << " after a keymap change did not open the panel";
        press(mainHotKey);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return focus.window() != panel && editorHasKeyboard(); }, deadline));
    }
    std::sort(afterRemap.begin(), afterRemap.end());
    // The keyboard is in the field, not only in the window: a letter typed now lands there.
    openWithHotKey(QStringLiteral("x"));
    EXPECT_DUMP(fieldOf(dump) == QStringLiteral("x"));

    std::sort(milliseconds.begin(), milliseconds.end());
    std::sort(mapped.begin(), mapped.end());
    const auto in = [](const std::vector<double>& sorted, double share) {
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * static_cast<double>(sorted.size())))];
    };
    const auto at = [&](double share) { return in(milliseconds, share); };
    std::cout << "Hot key to the panel with the keyboard right after a keymap change, " << presses
              << " presses: median " << in(afterRemap, 0.5) << " ms, p95 " << in(afterRemap, 0.95) << " ms\n";
    std::cout << "Hot key to the panel on the screen, " << presses << " presses: median " << in(mapped, 0.5)
              << " ms, p95 " << in(mapped, 0.95) << " ms\n";
    std::cout << "Hot key to the panel with the keyboard, " << presses << " presses: median " << at(0.5) << " ms, p95 "
              << at(0.95) << " ms (fastest " << milliseconds.front() << ", slowest " << milliseconds.back()
              << "); the first after the start " << firstOpening << " ms\n";
}

// The same measure for rofi, started as a desktop's key binding starts it: from the start of the process to
// rofi holding the keyboard (it grabs it rather than taking the focus).
TEST_F(HotKeyToPanel, rofiBesideIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("rofi")).isEmpty()) GTEST_SKIP() << "rofi is not installed";
    const int presses = std::max(1, qEnvironmentVariableIntValue("TASTLIN_HOTKEY_PRESSES"));
    std::vector<double> milliseconds;
    for (int i = 0; i < presses; ++i) {
        ASSERT_TRUE(TestSupport::waitUntil([] { return XKeyboardState::isFree(); }, deadline));
        QElapsedTimer timer;
        timer.start();
        QProcess rofi;
        rofi.start(QStringLiteral("rofi"), {QStringLiteral("-show"), QStringLiteral("run")});
        while (XKeyboardState::isFree() && timer.elapsed() < deadline * 1000)
            QThread::usleep(500);
        milliseconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        rofi.terminate();
        rofi.waitForFinished();
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::cout << "rofi to the keyboard, " << presses << " starts: median " << milliseconds[milliseconds.size() / 2]
              << " ms, p95 " << milliseconds[std::min(milliseconds.size() - 1, milliseconds.size() * 95 / 100)] << " ms\n";
}

} // namespace
