#pragma once

#include <functional>

// "--hotkeys": registers each configured global hot key for a moment and reports, per hot key, whether
// the desktop uses the combination itself and whether the registration worked, so that a combination
// another program holds shows up as failed. A running Tastlin holds its own hot keys, and the X server does
// not say who holds one: when one runs on the session bus and a registration failed, a last line says
// so. Main thread. Always exit status 0.
namespace HotkeysMode {

// tastlinRunning: whether another Tastlin runs; the first form asks the session bus.
int run();
int run(std::function<bool()> tastlinRunning);

} // namespace HotkeysMode
