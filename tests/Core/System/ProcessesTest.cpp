/*
 * Covers listing and ending processes: parseTable reads ps output, all merges it with the
 * applications and their status, and quit and forceQuit refuse, signal or close windows, then
 * report how it went. A FakeProcessTable installed by ScopedProcessTable supplies the data and
 * records signals, closed windows and pauses, so most tests touch no process. The path through an
 * ending is fixed: protection, then identity, then signal or window close, then one pause, then
 * the probe. The last tests use the real table and end children of their own.
 */
#include "Core/System/Processes.h"
#include "Platform/Desktop/ProcessTable.h"
#include "doubles/Platform/Desktop/FakeProcessTable.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

// The three fields that the ps text can supply. The defaulted comparison lets whole vectors be
// compared at once.
struct Row {
    std::int32_t pid;
    QString name;
    std::int64_t memory;
    bool operator==(const Row&) const = default;
};
// GoogleTest finds this overload through the argument's namespace and uses it in failure messages;
// without it a Row would be printed as raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
    *os << '{' << r.pid << ", \"" << r.name.toStdString() << "\", " << r.memory << '}';
}

// Reduces the parsed list to the compared fields, keeping order and duplicates, since both are
// part of what parseTable promises.
std::vector<Row> rows(const QList<RunningProcess>& processes) {
    std::vector<Row> out;
    for (const RunningProcess& p : processes)
        out.push_back({p.pid, p.name, p.memory});
    return out;
}

struct TableCase {
    const char* behaviour;
    QByteArray output;
    std::vector<Row> expected;
};
// Names the parameter by its behaviour, so a failing case is recognised without reading its ps
// output.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.behaviour;
}

class PsTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(PsTable, readsLines) {
    const auto& c = GetParam();
    EXPECT_EQ(rows(Processes::parseTable(c.output)), c.expected);
}

// ps counts in units of 1024 bytes, so 11520 becomes 11,796,480. A size whose product no longer
// fits 64 bits is kept as 0, while a pid above 2,147,483,647 loses the whole line. "/opt/My App/my
// tool" is cut to "my tool", but kworker/0:1-events, which does not begin with a slash, stays
// whole. A bad field costs only its own line; bytes that are not UTF-8 cost the entire output.
INSTANTIATE_TEST_SUITE_P(
    Cases, PsTable,
    ::testing::Values(
        TableCase{"right-aligned numbers and a path give the last component and bytes",
                  "    1 11520 /sbin/init\n  734  2048 bash\n",
                  {{1, "init", 11520 * 1024}, {734, "bash", 2048 * 1024}}},
        TableCase{"blank and empty lines are skipped", "\n    \n  5 1 a\n\n", {{5, "a", 1024}}},
        TableCase{"a first field that is no number is skipped", "abc 1 x\n7 2 y\n", {{7, "y", 2048}}},
        TableCase{"a second field that is no number is skipped", "7 1k x\n", {}},
        TableCase{"a command keeps its blanks", "42 10 Web Content\n", {{42, "Web Content", 10240}}},
        TableCase{"a path with blanks keeps the blanks of its last component",
                  "42 10 /opt/My App/my tool\n",
                  {{42, "my tool", 10240}}},
        TableCase{"kernel threads keep their slashes and have no memory",
                  "   17     0 kworker/0:1-events\n    2     0 kthreadd\n",
                  {{17, "kworker/0:1-events", 0}, {2, "kthreadd", 0}}},
        TableCase{"a command that is only slashes keeps them as its name",
                  "8 1 /\n9 1 //\n",
                  {{8, "/", 1024}, {9, "//", 1024}}},
        TableCase{"a line with two fields is skipped", "12 34\n12 34 \n", {}},
        TableCase{"a pid outside 32 bits is skipped", "3000000000 1 x\n", {}},
        TableCase{"a size beyond 64 bits of bytes counts as unknown",
                  "5 9223372036854775807 big\n",
                  {{5, "big", 0}}},
        TableCase{"duplicate pids are both read (the listing picks the first)",
                  "9 1 a\n9 2 b\n",
                  {{9, "a", 1024}, {9, "b", 2048}}},
        TableCase{"output that is not UTF-8 gives nothing", "5 1 a\n6 1 \xff\xfe\n", {}}));

// The name stands in parentheses and may itself hold blanks and parentheses, so it ends at the
// last closing one and splitting at blanks would shift the fields. The start time is the 22nd
// field, here 987654, and the letter after the name is the state, Z for a zombie. A line too short
// to reach the start time gives nothing.
TEST(ProcessStat, readsNameStartAndState) {
    const auto status =
        ProcessTableDetail::parseStat("4321 (my (odd) prog) S 1 4321 4321 0 -1 4194560 500 0 0 0 3 1 0 0 20 "
                                      "0 1 0 987654 1000 200 18446744073709551615");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->command, "my (odd) prog");
    EXPECT_EQ(status->startTime, 987654u);
    EXPECT_FALSE(status->zombie);
    // The name here is a small z and the state a capital Z, so the flag has to come from the state
    // field.
    EXPECT_TRUE(
        ProcessTableDetail::parseStat("1 (z) Z 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 55 0 0")->zombie);
    EXPECT_FALSE(ProcessTableDetail::parseStat("1 (short) S 1 2"));
}

// Gives an application one window unless told otherwise, enough for a wrongly closed window to be
// recorded.
ProcessTable::Application app(std::int32_t pid, const char* name, QList<std::uint32_t> windows = {100}) {
    ProcessTable::Application a;
    a.pid = pid;
    a.name = QString::fromUtf8(name);
    a.windows = windows;
    return a;
}

TEST(ProcessListing, appsFirstWithTheTablesMemoryThenTheRestOnce) {
    auto table = std::make_shared<FakeProcessTable>();
    // Pid 10 is also an application and must appear once, under the application's name. Pid 20 has
    // two lines, of which the second must be dropped.
    table->ps = QByteArray("  10   100 firefox-esr\n  20   200 bash\n  20   999 other\n  30   300 sshd\n");
    table->apps = {app(10, "Firefox"), app(50, "Gone"), app(60, "")};
    table->apps[0].icon = "firefox-esr";
    table->apps[1].icon = "/opt/gone/gone.png";
    // Pid 30 gets no status on purpose, to show that it is still listed, with a start time of 0.
    table->statuses = {{10, {"firefox-esr", 1010, false}}, {20, {"bash", 2020, false}}};
    ScopedProcessTable scope(table);

    const auto listed = Processes::all();
    // Six entries go in as three applications and three distinct pids, and four come out: pid 10
    // is merged and the application with the empty name is left out.
    ASSERT_EQ(listed.size(), 4);
    EXPECT_EQ(listed[0].pid, 10);
    EXPECT_EQ(listed[0].name, "Firefox");
    EXPECT_TRUE(listed[0].isApp);
    EXPECT_EQ(listed[0].memory, 100 * 1024) << "an application takes the memory of its pid in the table";
    EXPECT_EQ(listed[0].startTime, 1010u);
    EXPECT_EQ(listed[1].pid, 50);
    EXPECT_EQ(listed[1].memory, 0) << "an application missing from the table has no known memory";
    // Both icons are dereferenced next, so the test must stop if either is missing.
    ASSERT_TRUE(listed[0].icon && listed[1].icon);
    EXPECT_EQ(listed[0].icon->kind, HitIcon::Kind::themeName) << "an icon name is looked up in the theme";
    EXPECT_EQ(listed[1].icon->kind, HitIcon::Kind::filePath) << "an absolute icon is a file";
    EXPECT_EQ(listed[1].icon->text, "/opt/gone/gone.png");
    EXPECT_FALSE(listed[2].icon);
    EXPECT_EQ(listed[2].pid, 20);
    EXPECT_EQ(listed[2].name, "bash") << "the first line of a pid wins";
    EXPECT_EQ(listed[2].memory, 200 * 1024);
    EXPECT_FALSE(listed[2].isApp);
    EXPECT_EQ(listed[3].pid, 30);
    EXPECT_EQ(listed[3].startTime, 0u) << "no status, no start time";
}

// With no ps output the applications still come through, their memory being 0 for unknown.
TEST(ProcessListing, withoutATableOnlyTheApplicationsRemain) {
    auto table = std::make_shared<FakeProcessTable>();
    table->apps = {app(10, "Firefox")};
    ScopedProcessTable scope(table);
    const auto listed = Processes::all();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].memory, 0);
}

struct RefusalCase {
    const char* behaviour;
    std::int32_t pid;
    QString name;
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.behaviour;
}

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// The pid has an application with a window and a matching status, so a call that got past the
// protection would leave a trace in sent, closed or pauses. Comparing the full message also tells
// this refusal from the one for a reused pid, which is worded differently.
TEST_P(Refusal, bothWaysRefuseAndSignalNothing) {
    const auto& c = GetParam();
    auto table = std::make_shared<FakeProcessTable>();
    table->apps = {app(c.pid, "x")};
    table->statuses = {{c.pid, {c.name, 1, false}}};
    ScopedProcessTable scope(table);
    RunningProcess p;
    p.pid = c.pid;
    p.name = c.name;
    const auto expected =
        Processes::KillResult::refused("„" + c.name + "“ gehört zum System und wird nicht beendet.");
    EXPECT_EQ(Processes::quit(p), expected);
    EXPECT_EQ(Processes::forceQuit(p), expected);
    EXPECT_TRUE(table->sent.isEmpty());
    EXPECT_TRUE(table->closed.isEmpty());
    EXPECT_TRUE(table->pauses.isEmpty());
}

// The pids from 0 downwards matter because kill does not read them as one process: 0 reaches the
// caller's group, -1 everything it may signal, and -4000 group 4000. They are refused whatever the
// name. The last case has a name that is not on the list, so only the pid can protect it.
INSTANTIATE_TEST_SUITE_P(Cases, Refusal,
                         ::testing::Values(RefusalCase{"a protected name", 4000, "Finder"},
                                           RefusalCase{"the program's own name", 4001, "Tastlin"},
                                           RefusalCase{"a Linux session process", 4002, "gnome-shell"},
                                           RefusalCase{"another copy under its Linux name", 4003, "tastlin"},
                                           RefusalCase{"pid 1", 1, "anything"},
                                           RefusalCase{"pid 0 (our whole process group)", 0, "anything"},
                                           RefusalCase{"pid -1 (every process)", -1, "anything"},
                                           RefusalCase{"a negative pid (another group)", -4000, "anything"},
                                           RefusalCase{"our own pid under a short name", ::getpid(),
                                                       "tastlin_tests"}));

TEST(ProtectedNames, keepTheListedNamesAndAddTheLinuxSession) {
    for (const char* name : {"kernel_task",    "launchd",        "WindowServer", "loginwindow",
                             "SystemUIServer", "Finder",         "Dock",         "coreaudiod",
                             "opendirectoryd", "securityd",      "mds",          "Tastlin",
                             "systemd",        "init",           "kthreadd",     "Xorg",
                             "Xwayland",       "gnome-shell",    "plasmashell",  "kwin_x11",
                             "kwin_wayland",   "dbus-daemon",    "dbus-broker",  "pipewire",
                             "wireplumber",    "systemd-logind", "gdm3",         "sddm",
                             "lightdm",        "tastlin"})
        EXPECT_TRUE(Processes::refuseToKill().contains(QString::fromUtf8(name))) << name;
    // The loop names 30 entries and the size is 30, so the list holds exactly these. Adding or
    // removing a name means changing this test as well.
    EXPECT_EQ(Processes::refuseToKill().size(), 30);
    EXPECT_FALSE(Processes::refuseToKill().contains("finder")) << "names compare case-sensitively";
}

// Builds a process as an earlier listing would have returned it. A start of 0 stands for an
// unknown start time.
RunningProcess listed(std::int32_t pid, const char* name, std::uint64_t start) {
    RunningProcess p;
    p.pid = pid;
    p.name = QString::fromUtf8(name);
    p.startTime = start;
    return p;
}

// Between listing and ending, a process may exit and its pid go to another. The recorded start
// time is therefore compared with the current status, and only without one does the name decide.
TEST(ProcessIdentity, aPidThatNowNamesAnotherProcessIsRefused) {
    auto table = std::make_shared<FakeProcessTable>();
    table->statuses = {{700, {"editor", 5555, false}}};
    ScopedProcessTable scope(table);

    // Name and pid agree, but the start is 5555 now and was 1234 when listed, so this is another
    // process.
    const auto reused = Processes::quit(listed(700, "editor", 1234));
    EXPECT_EQ(reused.kind, Processes::KillResult::Kind::refused);
    EXPECT_EQ(reused.message,
              "„editor“ läuft nicht mehr unter PID 700; die Nummer gehört jetzt einem anderen Prozess.");
    EXPECT_EQ(Processes::forceQuit(listed(700, "other", 0)).kind, Processes::KillResult::Kind::refused)
        << "without a start time the name decides";
    EXPECT_TRUE(table->sent.isEmpty());

    // No status means that the process is gone, which is what the caller wanted, so the result is
    // ended and not an error.
    EXPECT_EQ(Processes::quit(listed(701, "gone", 1)), Processes::KillResult::ended())
        << "nothing left to signal";
    // A zombie has already exited and waits only to be collected. It counts as ended at once,
    // without a signal or a pause, even though its identity matches.
    table->statuses.insert(702, {"zombie", 9, true});
    EXPECT_EQ(Processes::forceQuit(listed(702, "zombie", 9)), Processes::KillResult::ended());
    EXPECT_TRUE(table->sent.isEmpty());
    EXPECT_TRUE(table->pauses.isEmpty());
}

// Linux keeps at most 15 characters of a command name, so the 16 of "gnome-calculator" arrive
// without the final r. With a start of 0 the name has to decide, and a plain comparison would
// refuse to end the right process.
TEST(ProcessIdentity, aLongNameMatchesTheKernelsShortOne) {
    auto table = std::make_shared<FakeProcessTable>();
    table->statuses = {{710, {"gnome-calculato", 1, false}}};
    ScopedProcessTable scope(table);
    Processes::quit(listed(710, "gnome-calculator", 0));
    EXPECT_EQ(table->sent, (QList<FakeProcessTable::Sent>{{710, SIGTERM}}));
}

// The probe is an errno value, or 0 when the process answered. The pause is in seconds.
struct EndCase {
    const char* behaviour;
    bool force;
    bool hasWindows;
    int probe;
    QList<FakeProcessTable::Sent> sent;
    bool windowsClosed;
    double pause;
    Processes::KillResult::Kind result;
};
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.behaviour;
}

class Ending : public ::testing::TestWithParam<EndCase> {};

// The order of calls is checked through what the fake recorded: what was sent or closed, one pause
// of the expected length, and a result that follows from the probe.
TEST_P(Ending, signalsWaitsAndProbes) {
    const auto& c = GetParam();
    auto table = std::make_shared<FakeProcessTable>();
    table->statuses = {{800, {"editor", 42, false}}};
    // The other application comes first with window 1, so closing windows without matching the pid
    // would be noticed.
    if (c.hasWindows) table->apps = {app(900, "Other", {1}), app(800, "Editor", {7, 8})};
    table->probeResult = c.probe;
    ScopedProcessTable scope(table);
    // The start of 42 equals the one in the status, which lets the call pass the identity check.
    const auto process = listed(800, "editor", 42);
    const auto result = c.force ? Processes::forceQuit(process) : Processes::quit(process);
    EXPECT_EQ(table->sent, c.sent);
    ASSERT_EQ(table->closed.size(), c.windowsClosed ? 1 : 0);
    if (c.windowsClosed) {
        EXPECT_EQ(table->closed.first(), (QList<std::uint32_t>{7, 8}));
    }
    EXPECT_EQ(table->pauses, QList<double>{c.pause});
    EXPECT_EQ(result.kind, c.result);
}

using K = Processes::KillResult::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, Ending,
    ::testing::Values(EndCase{"quit closes the application's windows and sends no signal",
                              false,
                              true,
                              ESRCH,
                              {},
                              true,
                              0.4,
                              K::ended},
                      EndCase{"quit without windows sends SIGTERM",
                              false,
                              false,
                              ESRCH,
                              {{800, SIGTERM}},
                              false,
                              0.4,
                              K::ended},
                      EndCase{"force sends SIGKILL even to an application",
                              true,
                              true,
                              ESRCH,
                              {{800, SIGKILL}},
                              false,
                              0.3,
                              K::ended},
                      EndCase{"a process that answers the probe is still running",
                              false,
                              false,
                              0,
                              {{800, SIGTERM}},
                              false,
                              0.4,
                              K::stillRunning},
                      EndCase{"another user's process (EPERM) is still running",
                              true,
                              false,
                              EPERM,
                              {{800, SIGKILL}},
                              false,
                              0.3,
                              K::stillRunning}));

TEST(Ending, aChildThatEndedButIsNotCollectedHasEnded) {
    struct Zombifying : FakeProcessTable {
        // Turns the process into a zombie during the wait, after the signal has gone out. The
        // status must therefore be read again after the pause, since the one read before it still
        // showed a living process.
        void pause(double s) override {
            FakeProcessTable::pause(s);
            statuses[800].zombie = true;
        }
    };
    auto table = std::make_shared<Zombifying>();
    table->statuses = {{800, {"editor", 42, false}}};
    ScopedProcessTable scope(table);
    EXPECT_EQ(Processes::quit(listed(800, "editor", 42)), Processes::KillResult::ended());
    // What counts as ended is not listed afterwards, neither as a table entry nor as an application.
    table->ps = QByteArray("  800     0 editor\n  801   100 bash\n  802     0 viewer\n");
    table->apps = {app(802, "Viewer")};
    table->statuses[801] = {"bash", 43, false};
    // Pid 802 is both a table line and an application, so the zombie has to be dropped from both
    // sources. Only bash at 801 remains.
    table->statuses[802] = {"viewer", 44, true};
    const auto after = Processes::all();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].pid, 801);
}

// Real processes: our own children, found through the real ps and ended for real.
class RealChild : public ::testing::Test {
protected:
    // A test that fails early would otherwise leave its child running. waitForFinished also
    // collects it before the QProcess is destroyed.
    void TearDown() override {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
        }
    }
    // Starts a child that sleeps for 30 seconds and returns its entry from the real listing, so
    // that quit gets a genuine name and start time. If it is not found, the test is marked as
    // failed and an empty process is returned.
    RunningProcess start(bool ignoreTerm) {
        child.setProgram(QStringLiteral("sleep"));
        child.setArguments({QStringLiteral("30")});
        // The modifier runs in the child between fork and exec. An ignored signal stays ignored
        // across exec, so sleep inherits it, while the test process keeps its own handling.
        if (ignoreTerm) child.setChildProcessModifier([] { ::signal(SIGTERM, SIG_IGN); });
        child.start();
        EXPECT_TRUE(child.waitForStarted());
        const auto pid = static_cast<std::int32_t>(child.processId());
        for (const RunningProcess& p : Processes::all())
            if (p.pid == pid) return p;
        ADD_FAILURE() << "the child is not listed";
        return {};
    }
    QProcess child;
};

TEST(RealTable, isReadFromAWorkerThreadAndListsThisProcess) {
    // The process source lists on a worker of the search pool, which has no event loop.
    QList<RunningProcess> listed;
    // The list is filled through a reference, so it may be read only after join.
    std::thread worker([&] { listed = Processes::all(); });
    worker.join();
    const auto self = std::find_if(listed.cbegin(), listed.cend(),
                                   [](const RunningProcess& p) { return p.pid == ::getpid(); });
    ASSERT_NE(self, listed.cend());
    // Values above zero show that the real ps output and the real status were both read, since
    // unknown ones would be 0.
    EXPECT_GT(self->memory, 0);
    EXPECT_GT(self->startTime, 0u);
    EXPECT_TRUE(Processes::isProtected(*self));
}

TEST_F(RealChild, quitEndsAnOrdinaryProcess) {
    const RunningProcess p = start(false);
    EXPECT_EQ(p.name, "sleep");
    EXPECT_FALSE(p.isApp);
    EXPECT_GT(p.startTime, 0u);
    EXPECT_EQ(Processes::quit(p), Processes::KillResult::ended());
    // quit can report ended while the child is still a zombie. QProcess notices the exit only
    // later, so its state has to be waited for.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return child.state() == QProcess::NotRunning; }));
    // QProcess reports death by a signal as CrashExit; a sleep that had run out by itself would
    // give NormalExit.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
}

// quit sends SIGTERM, waits and finds the child alive, so it reports stillRunning without going
// over to SIGKILL itself. SIGKILL cannot be ignored, which is why forceQuit succeeds with the same
// entry.
TEST_F(RealChild, aProcessThatIgnoresTermNeedsForce) {
    const RunningProcess p = start(true);
    EXPECT_EQ(Processes::quit(p), Processes::KillResult::stillRunning());
    EXPECT_EQ(child.state(), QProcess::Running);
    EXPECT_EQ(Processes::forceQuit(p), Processes::KillResult::ended());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return child.state() == QProcess::NotRunning; }));
}

} // namespace
