#include "Platform/X11/X11WindowSystem.h"

#include <QByteArray>
#include <QList>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// One property of a window in the given format (8 or 32 bits per item), or empty when it is missing.
// The type is not checked: window managers and tools do not agree on it for every property.
QByteArray property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, std::uint8_t format,
                    std::uint32_t longLength) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, longLength);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply) return {};
    QByteArray value;
    if (reply->format == format) {
        const int length = xcb_get_property_value_length(reply);
        if (length > 0) value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
    }
    std::free(reply);
    return value;
}

std::uint32_t firstWord(const QByteArray& value) {
    if (value.size() < 4) return 0;
    std::uint32_t word = 0;
    std::memcpy(&word, value.constData(), sizeof word);
    return word;
}

QList<std::uint32_t> words(const QByteArray& value) {
    QList<std::uint32_t> result;
    for (qsizetype i = 0; i + 4 <= value.size(); i += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, value.constData() + i, sizeof word);
        result << word;
    }
    return result;
}

// A round trip: when it returns, the server has handled every request sent before it.
void sync(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Source indications of _NET_ACTIVE_WINDOW: 1 an application asking for itself, 2 a pager acting for
// the user (window managers let the latter through their focus-stealing prevention).
constexpr std::uint32_t sourceApplication = 1;
constexpr std::uint32_t sourcePager = 2;

bool underWayland() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland");
}

} // namespace

X11WindowSystem::X11WindowSystem(Applications applications) : applications_(std::move(applications)) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    screenNumber_ = screenNumber;
    root_ = screens.data->root;
    activeWindowAtom_ = atom("_NET_ACTIVE_WINDOW");
    pidAtom_ = atom("_NET_WM_PID");
    supportingCheckAtom_ = atom("_NET_SUPPORTING_WM_CHECK");
    desktopAtom_ = atom("_NET_WM_DESKTOP");
    stateAtom_ = atom("_NET_WM_STATE");
    stickyAtom_ = atom("_NET_WM_STATE_STICKY");
    skipTaskbarAtom_ = atom("_NET_WM_STATE_SKIP_TASKBAR");
    skipPagerAtom_ = atom("_NET_WM_STATE_SKIP_PAGER");
    compositorAtom_ = atom(QByteArray("_NET_WM_CM_S" + QByteArray::number(screenNumber)).constData());
    timeAtom_ = atom("_TASTLIN_TIME");

    timeWindow_ = xcb_generate_id(connection_);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE}; // override-redirect, events
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, timeWindow_, root_, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_flush(connection_);
}

X11WindowSystem::~X11WindowSystem() {
    if (connection_) xcb_disconnect(connection_);
}

std::uint32_t X11WindowSystem::atom(const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t value = reply->atom;
    std::free(reply);
    return value;
}

std::uint32_t X11WindowSystem::activeWindow() {
    if (activeWindowAtom_ == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
    return firstWord(property(connection_, root_, activeWindowAtom_, 32, 1));
}

bool X11WindowSystem::managerRunning() {
    // The check window names itself in the same property; a stale root property after a crashed manager
    // points at a window that no longer exists or does not.
    const std::uint32_t check = firstWord(property(connection_, root_, supportingCheckAtom_, 32, 1));
    if (check == XCB_WINDOW_NONE) return false;
    return firstWord(property(connection_, check, supportingCheckAtom_, 32, 1)) == check;
}

bool X11WindowSystem::windowManagerRunning() {
    std::lock_guard guard(lock_);
    return connection_ && !xcb_connection_has_error(connection_) && managerRunning();
}

std::optional<QString> X11WindowSystem::frontmostApplication() {
    std::lock_guard guard(lock_);
    if (!connection_ || xcb_connection_has_error(connection_)) return std::nullopt;
    const xcb_window_t window = activeWindow();
    if (window == XCB_WINDOW_NONE) return std::nullopt;

    const std::uint32_t pid =
        pidAtom_ == XCB_ATOM_NONE ? 0 : firstWord(property(connection_, window, pidAtom_, 32, 1));
    // WM_CLASS holds two strings, each ended by a NUL: the instance name, then the class name.
    const QList<QByteArray> names = property(connection_, window, XCB_ATOM_WM_CLASS, 8, 64).split('\0');
    const QString instance = names.size() > 0 ? QString::fromLocal8Bit(names.at(0)) : QString();
    const QString windowClass = names.size() > 1 ? QString::fromLocal8Bit(names.at(1)) : QString();
    return applications_.forWindow(static_cast<qint64>(pid), instance, windowClass);
}

std::optional<WindowSystem::KeyboardHolder> X11WindowSystem::keyboardHolder() {
    // Under Wayland the X server only sees XWayland's windows, never the one that has the keyboard.
    if (underWayland()) return std::nullopt;
    std::lock_guard guard(lock_);
    if (!connection_ || xcb_connection_has_error(connection_) || !managerRunning()) return std::nullopt;
    const xcb_window_t window = activeWindow();
    if (window == XCB_WINDOW_NONE || window == root_) return std::nullopt;

    KeyboardHolder holder;
    holder.window = window;
    holder.pid = pidAtom_ == XCB_ATOM_NONE ? 0 : firstWord(property(connection_, window, pidAtom_, 32, 1));
    const QList<QByteArray> names = property(connection_, window, XCB_ATOM_WM_CLASS, 8, 256).split('\0');
    const QString instance = names.size() > 0 ? QString::fromLocal8Bit(names.at(0)) : QString();
    const QString windowClass = names.size() > 1 ? QString::fromLocal8Bit(names.at(1)) : QString();
    holder.desktopId = applications_.forWindow(holder.pid, instance, windowClass);
    if (holder.desktopId) holder.name = applications_.displayName(*holder.desktopId).value_or(QString());
    // A program without a desktop entry still names itself by its window class ("Firefox", "XTerm").
    if (holder.name.isEmpty()) holder.name = windowClass;
    return holder;
}

bool X11WindowSystem::windowExists(std::uint32_t window) {
    std::lock_guard guard(lock_);
    if (!connection_ || xcb_connection_has_error(connection_) || window == XCB_WINDOW_NONE) return false;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    if (!reply) return false;
    std::free(reply);
    return true;
}

std::uint32_t X11WindowSystem::currentTime() {
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, timeWindow_, timeAtom_, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(connection_);
    // Only our own windows send us events, and only this one asks for property changes.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
        const bool notify = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        std::uint32_t time = 0;
        if (notify) {
            const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (change->window == timeWindow_ && change->atom == timeAtom_) time = change->time;
        }
        std::free(event);
        if (time) return time;
    }
    return XCB_CURRENT_TIME;
}

std::uint32_t X11WindowSystem::serverTime() {
    std::lock_guard guard(lock_);
    if (!connection_ || xcb_connection_has_error(connection_)) return XCB_CURRENT_TIME;
    return currentTime();
}

void X11WindowSystem::activate(std::uint32_t window, std::uint32_t source, std::uint32_t timestamp) {
    if (!managerRunning()) {
        // Nobody manages focus: set it ourselves.
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, timestamp);
        sync(connection_);
        return;
    }
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = activeWindowAtom_;
    message.data.data32[0] = source;
    message.data.data32[1] = timestamp;
    message.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    sync(connection_);
}

bool X11WindowSystem::handBack(std::uint32_t window) {
    if (underWayland()) return false;
    std::lock_guard guard(lock_);
    if (!connection_ || xcb_connection_has_error(connection_) || window == XCB_WINDOW_NONE) return false;
    activate(window, sourcePager, currentTime());
    return true;
}

void X11WindowSystem::takeKeyboard(std::uint32_t window, std::uint32_t timestamp) {
    std::lock_guard guard(lock_);
    if (!connection_ || xcb_connection_has_error(connection_) || window == XCB_WINDOW_NONE) return;
    const std::uint32_t time = timestamp ? timestamp : currentTime();
    if (managerRunning() && activeWindow() == window) {
        // The manager still counts the window as active from its last showing (it kept that when the
        // window was hidden and nothing else took the keyboard), so it ignores a request to activate it;
        // the keyboard itself went back to the root window meanwhile. Set it directly. A window the
        // manager has not mapped yet refuses (an error that is ignored); the retry on the next turn
        // comes after the map.
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, time);
        sync(connection_);
        return;
    }
    activate(window, sourceApplication, time);
}

void X11WindowSystem::markAsPanel(std::uint32_t window) {
    std::lock_guard guard(lock_);
    if (!connection_ || xcb_connection_has_error(connection_) || window == XCB_WINDOW_NONE) return;
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, desktopAtom_, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    // Qt merges its own states (above, modal, …) into what it finds on the window when it maps it.
    QList<std::uint32_t> states = words(property(connection_, window, stateAtom_, 32, 64));
    for (const std::uint32_t wanted : {stickyAtom_, skipTaskbarAtom_, skipPagerAtom_}) {
        if (!states.contains(wanted)) states << wanted;
    }
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, stateAtom_, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.constData());
    sync(connection_);
}

bool X11WindowSystem::compositing() {
    std::lock_guard guard(lock_);
    if (!connection_ || xcb_connection_has_error(connection_) || compositorAtom_ == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, compositorAtom_), nullptr);
    if (!reply) return false;
    const bool owned = reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

