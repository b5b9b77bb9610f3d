// The window-system half of the process table, against a real X server with the test as window manager:
// it publishes the client list and receives the close requests.
#include "Core/System/Processes.h"
#include "Platform/Desktop/ProcessTable.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// A process id no process can have: the kernel hands out ids below its pid_max, which never exceeds 2^22.
uint32_t impossiblePid() {
    QFile file(QStringLiteral("/proc/sys/kernel/pid_max"));
    bool read = false;
    const uint32_t max = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toUInt(&read) : 0;
    // With a pid_max of 32768 this gives 32769. If the file can't be read or parsed, the upper
    // limit of 4194304 is used, giving 4194305.
    return (read && max > 0 ? max : (1u << 22)) + 1;
}

// Each test gets a connection of its own, and disconnecting destroys the windows made over it, so
// no window is carried into the next test.
class FakeWindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        connection = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for
        // separately. TearDown also runs after a failed assertion here and frees that object.
        ASSERT_FALSE(xcb_connection_has_error(connection)) << "needs an X server";
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // The server grants this mask on the root window to one client at a time. Holding it makes
        // the test the window manager, and messages sent to the root with this mask arrive here.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        // The checked request waits for the server's answer; null means that it was accepted, an
        // error that another client already holds the mask.
        ASSERT_EQ(xcb_request_check(connection, xcb_change_window_attributes_checked(
                                                    connection, root, XCB_CW_EVENT_MASK, &mask)),
                  nullptr)
            << "another window manager runs";
    }
    void TearDown() override {
        if (connection) xcb_disconnect(connection);
    }

    xcb_atom_t atom(const char* name) {
        // The 0 asks the server to create the atom if it does not exist yet. Waiting for the reply
        // also sends out the requests buffered before it.
        auto* reply = xcb_intern_atom_reply(connection,
                                            xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t result = reply->atom;
        std::free(reply);
        return result;
    }

    // A pid of 0 or a class length of 0 leaves that property out altogether. The window is never
    // mapped; the client list alone makes it known.
    xcb_window_t window(uint32_t pid, const char* wmClass, std::size_t classLength) {
        const xcb_window_t w = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, w, root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid != 0) // X Toolkit programs (xcalc) leave the hint out
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                                32, 1, &pid);
        // WM_CLASS holds two strings, instance and class, each closed by a NUL. Callers pass
        // sizeof, which counts the final NUL: "editor\0Editor" is 14 bytes, where strlen would
        // stop at 6.
        if (classLength)
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                classLength, wmClass);
        return w;
    }

    void publish(const std::vector<xcb_window_t>& clients) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom("_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW, 32, clients.size(), clients.data());
        // xcb buffers requests, so without the flush the new list could still sit in this process
        // when the code under test asks the server.
        xcb_flush(connection);
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};

TEST_F(FakeWindowManager, listsApplicationsByPidInClientOrder) {
    const auto me = static_cast<uint32_t>(::getpid());
    const char editor[] = "editor\0Editor";
    const char noClass[] = "";
    const xcb_window_t a = window(me, editor, sizeof editor);
    // This window has no class, and its pid leads to no program whose file name could serve, so
    // every source of a name is empty.
    const xcb_window_t b = window(impossiblePid(), noClass, 0);
    const xcb_window_t c = window(me, editor, sizeof editor);
    publish({a, b, c});

    const auto apps = ProcessTable::system()->applications();
    ASSERT_EQ(apps.size(), 1) << "a window without a name of any kind is left out";
    EXPECT_EQ(apps[0].pid, static_cast<int32_t>(me));
    EXPECT_EQ(apps[0].name, "Editor") << "the WM_CLASS class names the application";
    // The two windows share a pid and are merged into one application. They keep their order in
    // the client list although b stood between them.
    EXPECT_EQ(apps[0].windows, (QList<uint32_t>{a, c})) << "one application, all its windows";
}

TEST_F(FakeWindowManager, aWindowWithoutThePidHintIsOwnedByTheProgramThatMadeIt) {
    const auto me = static_cast<int32_t>(::getpid());
    const char calculator[] = "xcalc\0XCalc";
    // The pid 0 leaves out the hint. The window was made over this test's own connection, so the
    // owner found by the server has to be this process.
    publish({window(0, calculator, sizeof calculator)});

    const auto apps = ProcessTable::system()->applications();
    ASSERT_EQ(apps.size(), 1) << "the X server knows which client made the window";
    EXPECT_EQ(apps[0].pid, me);
    EXPECT_EQ(apps[0].name, "XCalc");
    // The process list must take in the same finding: its row for this process becomes an
    // application through the window published above.
    const auto listed = Processes::all();
    const auto self = std::find_if(listed.begin(), listed.end(), [&](const RunningProcess& p) { return p.pid == me; });
    ASSERT_NE(self, listed.end());
    EXPECT_TRUE(self->isApp) << "a program with windows is an application, not a background process";
}

TEST_F(FakeWindowManager, closeAsksTheWindowManagerForEachWindow) {
    const char editor[] = "editor\0Editor";
    const xcb_window_t a = window(static_cast<uint32_t>(::getpid()), editor, sizeof editor);
    const xcb_window_t b = window(static_cast<uint32_t>(::getpid()), editor, sizeof editor);
    publish({a, b});
    const xcb_atom_t close = atom("_NET_CLOSE_WINDOW");

    ASSERT_TRUE(ProcessTable::system()->closeWindows({a, b}));
    QList<uint32_t> asked;
    // The messages may arrive one by one, so each round empties the queue and adds to the list
    // until both windows have been named.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit marks an event sent by another client, as these messages are. 161 masked
            // with 0x7f gives 33, the code of a client message; without the mask the comparison
            // would fail.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == close) asked << message->window;
            }
            // Each polled event belongs to the caller, whether or not it was the one looked for.
            std::free(event);
        }
        return asked.size() == 2;
    }));
    EXPECT_EQ(asked, (QList<uint32_t>{a, b}));
}

TEST_F(FakeWindowManager, quitAsksAnApplicationToCloseItsWindowsInsteadOfSignalling) {
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    const char sleeper[] = "sleep\0Sleeper";
    // This process makes the window, but the hint names the child. The child being listed as
    // "Sleeper" below shows that the hint goes before the client that made the window.
    const xcb_window_t w = window(static_cast<uint32_t>(child.processId()), sleeper, sizeof sleeper);
    publish({w});

    RunningProcess listed;
    for (const RunningProcess& p : Processes::all())
        if (p.pid == child.processId()) listed = p;
    ASSERT_TRUE(listed.isApp);
    EXPECT_EQ(listed.name, "Sleeper");
    EXPECT_GT(listed.memory, 0) << "the application takes its memory from ps";

    // Nobody here closes windows, so the process stays: proof that no SIGTERM went out.
    EXPECT_EQ(Processes::quit(listed), Processes::KillResult::stillRunning());
    bool asked = false;
    // Both halves count: the process still running shows that it was not ended, and this message
    // shows that its window was asked to close.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<xcb_client_message_event_t*>(event)->window == w)
            asked = true;
        std::free(event);
    }
    EXPECT_TRUE(asked);
    // Ends the child for good; QProcess notices the exit on its own, which the next line waits
    // for.
    EXPECT_EQ(Processes::forceQuit(listed), Processes::KillResult::ended());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return child.state() == QProcess::NotRunning; }));
}

} // namespace
