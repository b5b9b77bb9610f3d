#pragma once

#include <QString>
#include <memory>
#include <optional>

// The desktop's windows as the launcher needs them. Main thread only.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The desktop id (such as "org.gnome.TextEditor.desktop") of the application whose window is active;
    // nothing without a display, without an active window, or when the window names no application.
    virtual std::optional<QString> frontmostApplication() = 0;

    // X11 through xcb when a display can be opened; otherwise a window system that knows no windows.
    static std::shared_ptr<WindowSystem> current();
};
