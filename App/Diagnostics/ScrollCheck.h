#pragma once

class LauncherController;

// "--scrolltest": moves the selection down a long result list of the real panel while late file results
// arrive, and checks that the selection is never lost, never leaves the visible rows and that the view
// never jumps back. Prints one line per finding and a verdict. Main thread only.
namespace ScrollCheck {

// 0 all in order, 1 a check failed, 2 no verdict possible (too few results, a list without height).
int run(LauncherController& controller);
// The same with a launcher over the real sources.
int run();

} // namespace ScrollCheck
