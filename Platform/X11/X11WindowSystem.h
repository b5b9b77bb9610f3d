#pragma once

#include "Platform/X11/WindowSystem.h"

#include <cstdint>
#include <mutex>

struct xcb_connection_t;

// EWMH over its own xcb connection: _NET_ACTIVE_WINDOW on the root window, then the window's
// _NET_WM_PID and WM_CLASS, turned into a desktop id by DesktopIdLookup. Requests that must reach the
// server before Qt maps a window end with a round trip, since Qt talks over a connection of its own.
class X11WindowSystem : public WindowSystem {
public:
    // Opens the display named by DISPLAY; without one every answer is empty.
    X11WindowSystem();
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
