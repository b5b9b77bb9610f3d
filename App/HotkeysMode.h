#pragma once

// "--hotkeys": registers each configured global hot key for a moment and reports, per hot key, whether
// the desktop uses the combination itself and whether the registration worked, so that a combination
// another program (or a running Tastlin) holds shows up as failed. Main thread. Always exit status 0.
namespace HotkeysMode {

int run();

} // namespace HotkeysMode
