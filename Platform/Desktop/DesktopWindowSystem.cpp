#include "Platform/Desktop/DesktopWindowSystem.h"

#include "Platform/Desktop/DesktopIdLookup.h"

DesktopWindowSystem::DesktopWindowSystem()
    : X11WindowSystem(Applications{&DesktopIdLookup::forWindow, &DesktopIdLookup::displayName}) {}

// X11 alone knows no entries: the window system the program uses is made here, where they are known.
std::shared_ptr<WindowSystem> WindowSystem::current() {
    static const std::shared_ptr<WindowSystem> system = std::make_shared<DesktopWindowSystem>();
    return system;
}
