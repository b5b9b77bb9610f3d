#pragma once

// The start without a command-line mode: the one running instance with its launcher panel. It owns the
// program's name on the session bus and opens the panel on every "show" request; a second start hands
// its request to the first and ends, so two copies never poll the clipboard side by side.
namespace WindowedStart {

// "Tastlin braucht eine grafische Sitzung …": printed, with status 2, when there is no display.
extern const char* const needsDisplayText;

// Whether a graphical session is there: DISPLAY or WAYLAND_DISPLAY is set.
bool hasDisplay();

// Runs the program until it is ended; returns the exit status.
int run(int& argc, char** argv);

} // namespace WindowedStart
