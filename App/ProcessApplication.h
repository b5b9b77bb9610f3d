#pragma once

#include <QCoreApplication>
#include <memory>

// Creates the application object for a command-line mode, after the dispatcher has decided.
// GUI modes get a QApplication; with neither DISPLAY nor WAYLAND_DISPLAY set they use the offscreen
// platform, since Qt's X11 plugin ends a process that has no display.
namespace ProcessApplication {

std::unique_ptr<QCoreApplication> make(int& argc, char** argv, bool gui);

} // namespace ProcessApplication
