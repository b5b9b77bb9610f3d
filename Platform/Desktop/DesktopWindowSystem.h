#pragma once

#include "Platform/X11/X11WindowSystem.h"

// The program's window system: X11's windows, named by the desktop's entries (DesktopIdLookup).
// Threads as X11WindowSystem.
class DesktopWindowSystem : public X11WindowSystem {
public:
    DesktopWindowSystem();
};
