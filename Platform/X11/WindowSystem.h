#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

// The desktop's windows as the launcher needs them. Main thread only.
class WindowSystem {
public:
    // The window that has the keyboard, as the launcher remembers it to hand the keyboard back later.
    // The window id is what counts: a process id can be reused by another program once the first ended.
    struct KeyboardHolder {
        std::uint32_t window = 0;
        qint64 pid = 0;                  // 0 when the window does not say
        std::optional<QString> desktopId; // the application's desktop entry, when one is known
        QString name;                    // the application's name for people; empty when unknown
        bool operator==(const KeyboardHolder&) const = default;
    };

    virtual ~WindowSystem() = default;

    // The desktop id (such as "org.gnome.TextEditor.desktop") of the application whose window is active;
    // nothing without a display, without an active window, or when the window names no application.
    virtual std::optional<QString> frontmostApplication() = 0;

    // The window that has the keyboard; none under Wayland, without a window manager or without an
    // active window.
    virtual std::optional<KeyboardHolder> keyboardHolder() { return std::nullopt; }
    // Whether the window still exists (a closed window is never handed the keyboard).
    virtual bool windowExists(std::uint32_t /*window*/) { return false; }
    // Hands the keyboard back to another program's window, as a pager does for the user, so that the
    // window manager's focus-stealing prevention lets it through. False when nothing could be sent.
    virtual bool handBack(std::uint32_t /*window*/) { return false; }
    // Asks for the keyboard for one of our own windows right after it was shown. timestamp: the time of
    // the user's action that opened it (the hot key press); 0 takes the server's current time.
    virtual void takeKeyboard(std::uint32_t /*window*/, std::uint32_t /*timestamp*/) {}
    // Marks a window that is about to be shown as a panel on every desktop that skips taskbar and pager.
    // Call it before every show: window managers drop the state of a withdrawn window.
    virtual void markAsPanel(std::uint32_t /*window*/) {}
    // Whether a compositing manager draws translucent windows; without one, see-through corners come
    // out black and the panel cuts its corners with a mask instead.
    virtual bool compositing() { return false; }

    // X11 through xcb when a display can be opened; otherwise a window system that knows no windows.
    // Made in Platform/Desktop/DesktopWindowSystem.cpp, which names the windows by the desktop's entries.
    static std::shared_ptr<WindowSystem> current();
};
