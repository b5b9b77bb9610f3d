#pragma once

#include "Platform/X11/WindowSystem.h"

#include <cstdint>
#include <functional>
#include <mutex>

struct xcb_connection_t;

// EWMH over its own xcb connection: _NET_ACTIVE_WINDOW on the root window, then the window's
// _NET_WM_PID and WM_CLASS, turned into a desktop id by the applications it is given (the desktop's
// entries, see DesktopWindowSystem). Requests that must reach the server before Qt maps a window end
// with a round trip, since Qt talks over a connection of its own.
class X11WindowSystem : public WindowSystem {
public:
    // What the window system knows of the installed applications: X11 only sees windows, the desktop's
    // entries name them. Both are called on the thread that asks the window system.
    struct Applications {
        // The desktop id of the application behind a window: its process id (0 unknown), WM_CLASS instance
        // and class.
        std::function<std::optional<QString>(qint64 pid, const QString& instance, const QString& windowClass)>
            forWindow;
        // The application's name for people; nothing when the id names no entry.
        std::function<std::optional<QString>(const QString& desktopId)> displayName;
    };

    // Opens the display named by DISPLAY; without one every answer is empty.
    explicit X11WindowSystem(Applications applications);
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    bool connected() const { return connection_ != nullptr; }
    std::optional<QString> frontmostApplication() override;
    std::optional<KeyboardHolder> keyboardHolder() override;
    bool windowExists(std::uint32_t window) override;
    bool handBack(std::uint32_t window) override;
    void takeKeyboard(std::uint32_t window, std::uint32_t timestamp) override;
    void markAsPanel(std::uint32_t window) override;
    bool compositing() override;

    // Whether an EWMH window manager runs (_NET_SUPPORTING_WM_CHECK names a live window).
    bool windowManagerRunning();
    // The server's current time, read from a property change on a window of our own.
    std::uint32_t serverTime();

private:
    std::uint32_t atom(const char* name);
    std::uint32_t activeWindow();
    bool managerRunning();
    void activate(std::uint32_t window, std::uint32_t source, std::uint32_t timestamp);
    std::uint32_t currentTime();

    Applications applications_;
    std::mutex lock_;
    xcb_connection_t* connection_ = nullptr;
    int screenNumber_ = 0;
    std::uint32_t root_ = 0;
    std::uint32_t timeWindow_ = 0; // an unmapped window whose property changes tell the server time
    std::uint32_t activeWindowAtom_ = 0;
    std::uint32_t pidAtom_ = 0;
    std::uint32_t supportingCheckAtom_ = 0;
    std::uint32_t desktopAtom_ = 0;
    std::uint32_t stateAtom_ = 0;
    std::uint32_t stickyAtom_ = 0;
    std::uint32_t skipTaskbarAtom_ = 0;
    std::uint32_t skipPagerAtom_ = 0;
    std::uint32_t compositorAtom_ = 0;
    std::uint32_t timeAtom_ = 0;
};
