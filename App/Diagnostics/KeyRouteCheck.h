#pragma once

#include <functional>
#include <memory>

class LauncherController;
class QString;
class QWidget;
class SettingsWindow;

// "--keytest": builds the panel, the settings window and a small alert in this process, drives them with
// synthetic key events carrying the native key codes of the key table, and checks the panel's command keys
// and mode switching, the empty panel's shape, pasting with Strg+V, the settings window's page, field and
// scroll keys, the Tab focus ring, Space on a checkbox and the screen-permission watcher during a modal
// dialog. Prints one line per check and a verdict. Changes nothing stored: the clipboard, the snippet text
// and the screenshot switch are put back. Main thread only.
namespace KeyRouteCheck {

struct Seams {
    // Makes the settings window; none when it cannot be built. standard(): the real window.
    std::function<std::unique_ptr<SettingsWindow>()> makeSettings;

    static Seams standard();
};

// How the Tab round names a control that carries no title of its own: by the label standing for it (its
// buddy), by its accessible name, a tab bar by its chosen tab; the class name only as the last resort.
QString controlName(QWidget* window, QWidget* control);

// 0 every check gave its expected answer, 1 one did not.
int run(LauncherController& controller, const Seams& seams = Seams::standard());
// The same with a launcher over the real sources.
int run();

} // namespace KeyRouteCheck
