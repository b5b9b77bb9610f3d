#pragma once

class QCoreApplication;

// The start without a command-line mode: the one running instance with its tray item, hot keys and
// launcher panel (the application delegate). It owns the program's name on the session bus and opens the
// panel on every "show" request; a second start hands its request to the first and ends, so two copies
// never poll the clipboard side by side.
namespace WindowedStart {

// "Tastlin braucht eine grafische Sitzung …": printed, with status 2, when there is no display.
extern const char* const needsDisplayText;

// Set in the environment of a start that replaces the running program (after the screen permission
// was granted): that start waits up to relaunchWaitMilliseconds for the old one to leave the bus name.
extern const char* const relaunchVariable;
constexpr int relaunchWaitMilliseconds = 5000;

// Starts the program again as such a replacement; false when it could not be started.
bool startReplacement();

// Whether a graphical session is there: DISPLAY or WAYLAND_DISPLAY is set.
bool hasDisplay();

// Loads Qt's own German texts; false when the translation is not installed.
bool loadQtTranslation(QCoreApplication& app);

// Runs the program until it is ended; returns the exit status.
int run(int& argc, char** argv);

} // namespace WindowedStart
