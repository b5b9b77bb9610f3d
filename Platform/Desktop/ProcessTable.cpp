#include "Platform/Desktop/ProcessTable.h"

#include "Platform/Desktop/DesktopEntries.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

namespace ProcessTableDetail {

std::optional<ProcessTable::Status> parseStat(const QByteArray& stat) {
    // "pid (comm) state ppid …": the name may itself hold blanks and parentheses, so it runs from the first
    // "(" to the last ")".
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open) return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // After the name: state is field 3 of the line, starttime field 22.
    if (fields.size() < 20) return std::nullopt;
    bool ok = false;
    const std::uint64_t start = fields.at(19).toULongLong(&ok);
    if (!ok) return std::nullopt;
    ProcessTable::Status status;
    status.command = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
    status.startTime = start;
    status.zombie = fields.at(0) == "Z" || fields.at(0) == "X";
    return status;
}

ProcessTable::Application describeApplication(const WindowOwner& owner, const DesktopEntries& entries) {
    ProcessTable::Application app;
    app.pid = owner.pid;
    app.executable = owner.executable;
    std::optional<DesktopEntry> entry = entries.byWindowClass(owner.instanceName, owner.windowClass);
    if (!entry && !owner.executable.isEmpty()) entry = entries.byExecutable(owner.executable);
    if (entry) {
        app.name = entry->name;
        app.desktopID = entry->id;
        app.icon = entry->icon;
    }
    // Without an entry, WM_CLASS's class part is what the desktop shows as the program's name ("Firefox",
    // "Gimp"); a window without one is named after its executable.
    if (app.name.isEmpty()) app.name = owner.windowClass;
    if (app.name.isEmpty()) app.name = owner.instanceName;
    if (app.name.isEmpty() && !owner.executable.isEmpty()) app.name = QFileInfo(owner.executable).fileName();
    return app;
}

} // namespace ProcessTableDetail

namespace {

// One short-lived connection per call: listing and closing are rare, and a private connection is safe on
// any thread without sharing state with Qt's own.
class XConnection {
public:
    XConnection() {
        // Under Wayland the X server (Xwayland) sees only part of the programs: better none than a wrong
        // list.
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
            qgetenv("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0)
            return;
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        int screenNumber = 0;
        connection_ = xcb_connect(nullptr, &screenNumber);
        if (!connection_ || xcb_connection_has_error(connection_)) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
            if (i == screenNumber) {
                root_ = it.data->root;
                break;
            }
        }
    }
    ~XConnection() {
        if (connection_) xcb_disconnect(connection_);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool usable() const { return connection_ && !xcb_connection_has_error(connection_) && root_ != XCB_NONE; }
    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }

    // An atom that does not exist yet names no property anyone set; a message type must be created.
    xcb_atom_t atom(const char* name, bool create = false) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, create ? 0 : 1, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

struct PropertyReply {
    xcb_get_property_reply_t* reply = nullptr;
    ~PropertyReply() { std::free(reply); }
    int length() const { return reply ? xcb_get_property_value_length(reply) : 0; }
    const char* value() const {
        return reply ? static_cast<const char*>(xcb_get_property_value(reply)) : nullptr;
    }
};

// The pid of the program that made a window, from the X-Resource extension: the window manager's hint
// _NET_WM_PID is the program's own doing, and X Toolkit programs (xcalc, xmessage) never set it. 0 when
// the server cannot tell (a remote client, no extension).
std::int32_t pidOfClient(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (!extension || !extension->present) return 0;
    // The question names the window and the kind of id wanted; an answer carries the same pair first.
    xcb_res_client_id_value_t asked{};
    auto& [question, unused] = asked;
    question.client = window;
    question.mask = XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID;
    xcb_res_query_client_ids_reply_t* reply =
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &question), nullptr);
    if (!reply) return 0;
    std::int32_t pid = 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem > 0; xcb_res_client_id_value_next(&it)) {
        const auto& [answered, length] = *it.data;
        if ((answered.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1)
            pid = static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data));
    }
    std::free(reply);
    return pid;
}

class SystemProcessTable : public ProcessTable {
public:
    std::optional<QByteArray> psOutput() override {
        QProcess ps;
        ps.setProgram(QStringLiteral("/bin/ps"));
        ps.setArguments({QStringLiteral("-Ao"), QStringLiteral("pid=,rss=,comm=")});
        ps.setStandardErrorFile(QProcess::nullDevice());
        ps.start(QIODevice::ReadOnly);
        if (!ps.waitForStarted()) return std::nullopt;
        // ps finishes in milliseconds; the bound only keeps a hung ps from holding the worker for good.
        if (!ps.waitForFinished(30000)) {
            ps.kill();
            ps.waitForFinished();
            return std::nullopt;
        }
        return ps.readAllStandardOutput();
    }

    QList<Application> applications() override {
        XConnection x;
        if (!x.usable()) return {};
        const xcb_atom_t clientList = x.atom("_NET_CLIENT_LIST");
        const xcb_atom_t wmPid = x.atom("_NET_WM_PID");
        if (clientList == XCB_ATOM_NONE || wmPid == XCB_ATOM_NONE) return {};

        PropertyReply list{xcb_get_property_reply(
            x.get(), xcb_get_property(x.get(), 0, x.root(), clientList, XCB_ATOM_WINDOW, 0, 65536), nullptr)};
        if (!list.reply || list.reply->format != 32) return {};
        const int count = list.length() / 4; // the length counts bytes
        const auto* windows = reinterpret_cast<const xcb_window_t*>(list.value());

        // Ask for every window's pid and class at once and collect the answers afterwards.
        QList<xcb_get_property_cookie_t> pidCookies, classCookies;
        for (int i = 0; i < count; ++i) {
            pidCookies << xcb_get_property(x.get(), 0, windows[i], wmPid, XCB_ATOM_CARDINAL, 0, 1);
            classCookies << xcb_get_property(x.get(), 0, windows[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0,
                                             256);
        }
        const std::shared_ptr<const DesktopEntries> entries = DesktopEntries::shared();
        QList<Application> result;
        QHash<std::int32_t, qsizetype> byPid;
        for (int i = 0; i < count; ++i) {
            PropertyReply pidReply{xcb_get_property_reply(x.get(), pidCookies[i], nullptr)};
            PropertyReply classReply{xcb_get_property_reply(x.get(), classCookies[i], nullptr)};
            std::int32_t pid = 0;
            if (pidReply.reply && pidReply.reply->format == 32 && pidReply.length() >= 4) {
                std::uint32_t rawPid = 0;
                std::memcpy(&rawPid, pidReply.value(), sizeof rawPid);
                pid = static_cast<std::int32_t>(rawPid);
            }
            if (pid <= 0) pid = pidOfClient(x.get(), windows[i]);
            if (pid <= 0) continue;
            if (const auto known = byPid.constFind(pid); known != byPid.cend()) {
                result[*known].windows << windows[i];
                continue;
            }
            ProcessTableDetail::WindowOwner owner;
            owner.pid = pid;
            // WM_CLASS holds two NUL-terminated strings: the instance name, then the class.
            const QList<QByteArray> parts = QByteArray(classReply.value(), classReply.length()).split('\0');
            if (!parts.isEmpty()) owner.instanceName = QString::fromLocal8Bit(parts.value(0));
            owner.windowClass = QString::fromLocal8Bit(parts.value(1));
            owner.executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
            Application app = ProcessTableDetail::describeApplication(owner, *entries);
            if (app.name.isEmpty()) continue;
            app.windows << windows[i];
            byPid.insert(pid, result.size());
            result << app;
        }
        return result;
    }

    std::optional<Status> status(std::int32_t pid) override {
        if (pid <= 0) return std::nullopt;
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return ProcessTableDetail::parseStat(file.readAll());
    }

    bool closeWindows(const QList<std::uint32_t>& windows) override {
        XConnection x;
        if (!x.usable() || windows.isEmpty()) return false;
        const xcb_atom_t close = x.atom("_NET_CLOSE_WINDOW", true);
        if (close == XCB_ATOM_NONE) return false;
        for (const std::uint32_t window : windows) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = close;
            event.data.data32[0] = XCB_CURRENT_TIME;
            event.data.data32[1] = 2; // source indication: a pager-like tool acting for the user
            xcb_send_event(x.get(), 0, x.root(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
        }
        // A round trip makes sure the messages left before the connection closes.
        std::free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
        return !xcb_connection_has_error(x.get());
    }

    int signal(std::int32_t pid, int signalNumber) override {
        return ::kill(pid, signalNumber) == 0 ? 0 : errno;
    }

    void pause(double seconds) override {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

} // namespace

std::shared_ptr<ProcessTable> ProcessTable::system() {
    static const std::shared_ptr<ProcessTable> table = std::make_shared<SystemProcessTable>();
    return table;
}
