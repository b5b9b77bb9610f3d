#pragma once

#include <memory>

class LauncherController;

// The launcher window as the program runs it: over all the search sources, with the panel's key handling
// and result actions. The launch sequence and the diagnostics that drive the real panel build it here.
// Main thread only.
namespace RealLauncher {

std::unique_ptr<LauncherController> make();

} // namespace RealLauncher
