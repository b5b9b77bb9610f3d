/*
 * Asks the X server which window is active and turns that window's process id and class names into
 * a desktop id. The constructor connects, picks the root window and interns two atoms, and a
 * failure before that leaves the object unconnected. A query then goes from the root window to the
 * active window to its properties, each read being a round trip to the server. A mutex lets one
 * query at a time use the connection.
 */
#include "Platform/X11WindowSystem.h"

#include "Platform/DesktopIdLookup.h"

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
    // The length is counted in units of 4 bytes whatever the format: 1 reads one 32-bit word, 64
    // reads up to 256 bytes.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, longLength);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply) return {};
    QByteArray value;
    // A value in another format is dropped, since its bytes would be misread, and the caller sees
    // it as missing.
    if (reply->format == format) {
        const int length = xcb_get_property_value_length(reply);
        if (length > 0) value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
    }
    // xcb allocates the reply with malloc and leaves it to the caller; the bytes were copied out
    // above.
    std::free(reply);
    return value;
}

// Fewer than 4 bytes give 0, which callers read as no window or no process id. The copy avoids
// relying on the alignment of the byte array.
std::uint32_t firstWord(const QByteArray& value) {
    if (value.size() < 4) return 0;
    std::uint32_t word = 0;
    std::memcpy(&word, value.constData(), sizeof word);
    return word;
}

} // namespace

X11WindowSystem::X11WindowSystem() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, and that object must still be
    // disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen the display name selects: ":0.1" gives 1, so one step. rem reaches 0
    // when there are fewer screens.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    // Set only after a screen was found, so a non-null connection_ implies a valid root_.
    connection_ = connection;
    root_ = screens.data->root;
    activeWindowAtom_ = atom("_NET_ACTIVE_WINDOW");
    pidAtom_ = atom("_NET_WM_PID");
}

X11WindowSystem::~X11WindowSystem() {
    if (connection_) xcb_disconnect(connection_);
}

std::uint32_t X11WindowSystem::atom(const char* name) {
    // The 0 has the server create a name it does not know yet, so the atom stays valid if a window
    // manager starts later.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t value = reply->atom;
    std::free(reply);
    return value;
}

std::optional<QString> X11WindowSystem::frontmostApplication() {
    std::lock_guard guard(lock_);
    if (!connection_ || xcb_connection_has_error(connection_)) return std::nullopt;
    const xcb_atom_t activeWindow = activeWindowAtom_;
    const xcb_atom_t wmPid = pidAtom_;
    if (activeWindow == XCB_ATOM_NONE) return std::nullopt;
    // A missing property and a stored 0 both end as XCB_WINDOW_NONE.
    const xcb_window_t window = firstWord(property(connection_, root_, activeWindow, 32, 1));
    if (window == XCB_WINDOW_NONE) return std::nullopt;

    const std::uint32_t pid =
        wmPid == XCB_ATOM_NONE ? 0 : firstWord(property(connection_, window, wmPid, 32, 1));
    // WM_CLASS holds two strings, each ended by a NUL: the instance name, then the class name.
    const QList<QByteArray> names = property(connection_, window, XCB_ATOM_WM_CLASS, 8, 64).split('\0');
    const QString instance = names.size() > 0 ? QString::fromLocal8Bit(names.at(0)) : QString();
    const QString windowClass = names.size() > 1 ? QString::fromLocal8Bit(names.at(1)) : QString();
    return DesktopIdLookup::forWindow(static_cast<qint64>(pid), instance, windowClass);
}

// Created at the first call and shared from then on; the language makes concurrent first calls
// wait for one construction.
std::shared_ptr<WindowSystem> WindowSystem::current() {
    static const std::shared_ptr<WindowSystem> system = std::make_shared<X11WindowSystem>();
    return system;
}
