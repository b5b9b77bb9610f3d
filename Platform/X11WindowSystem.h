#pragma once

#include "Platform/WindowSystem.h"

#include <cstdint>
#include <mutex>

struct xcb_connection_t;

// EWMH over its own xcb connection: _NET_ACTIVE_WINDOW on the root window, then the window's
// _NET_WM_PID and WM_CLASS, turned into a desktop id by DesktopIdLookup.
class X11WindowSystem : public WindowSystem {
public:
    // Opens the display named by DISPLAY; without one every answer is empty.
    X11WindowSystem();
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    bool connected() const { return connection_ != nullptr; }
    std::optional<QString> frontmostApplication() override;

private:
    std::uint32_t atom(const char* name);

    std::mutex lock_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t activeWindowAtom_ = 0;
    std::uint32_t pidAtom_ = 0;
};
