#pragma once

#include "App/Diagnostics/SelfCheck.h"
#include "Core/Health/UpdateCheck.h"
#include "Core/Keys/KeyCombo.h"
#include "Core/System/Screenshot.h"
#include "UI/Settings/SettingsWindow.h"

#include <QObject>
#include <QString>
#include <any>
#include <functional>
#include <memory>
#include <optional>

class Alert;
class HotKey;
class LauncherController;
class Pasteboard;
class QMenu;
class QSystemTrayIcon;
class ScreenshotViewer;
class SyntaxHelpWindow;
class Workspace;

// The running program's shell: it starts the parts in their order, owns the four global hot keys, the
// tray item and the windows made on request (each made once and reused), and answers the in-process
// requests of the launcher and the guide. Every closure it hands out holds it weakly.
// Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What the launch sequence starts, taken whole: standard() gives the real parts, tests replace each.
    struct Services {
        std::function<std::unique_ptr<LauncherController>()> makeController;
        std::function<void()> restoreKeepAwake;
        std::function<void()> startClipboardHistory;
        // Whether the user wants the update check at launch.
        std::function<bool()> checkUpdatesAtLaunch;
        std::function<void(std::function<void(const UpdateCheck::Result&)>)> checkForUpdates;
        std::function<void(SelfCheck::Completion)> runSelfCheck;
        std::function<Screenshot::Result()> capture;
        // Puts a fresh screenshot into the clipboard history.
        std::function<void(const Screenshot::Result&)> recordScreenshot;
        // Saves a fresh screenshot when the user wants them kept: the file's path, none when it failed.
        std::function<std::optional<QString>(const QByteArray& png)> saveScreenshot;
        std::function<bool()> trayAvailable;
        // Runs a step after a pause (a single-shot timer); tests hold the step and run it themselves.
        std::function<void(int milliseconds, std::function<void()> step)> later;
        std::function<void()> quit;
        std::shared_ptr<Alert> alert;
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<Pasteboard> pasteboard;
        // What the settings window uses.
        SettingsWindow::Services settings;
        // The executable the tray's "reveal" entry shows.
        QString programPath;
        // The pause between hiding the launcher and starting the capture, so the panel is off the screen.
        int screenshotDelayMilliseconds = 150;

        static Services standard();
    };

    // Log lines and alert texts, kept together.
    static QString hotkeyUnavailableText(const KeyCombo& combo);
    static const char* const trayMissingText;
    // How long a tray may take to appear (a panel started after the program at login) before its
    // absence is logged.
    static constexpr int trayWaitMilliseconds = 10'000;
    // How long after the start the panel is made ready for its first opening: after the first requests
    // are answered, long before a person reaches for the hot key.
    static constexpr int panelPreparationMilliseconds = 250;
    static const char* const selfTestPassedText;
    static const char* const selfTestFailedTitle;

    AppDelegate();
    explicit AppDelegate(Services services);
    ~AppDelegate() override;

    // The launch sequence; the panel stays hidden.
    void applicationDidFinishLaunching();

    // (Re)registers the main hot key; none switches it off.
    void registerHotkey(const std::optional<KeyCombo>& combo);
    // (Re)registers the clipboard, screenshot and close hot keys from the settings.
    void registerAuxHotkeys();

    void openLauncher();
    void openSettings();
    void showSyntaxHelp();
    void closeEverything();
    void takeScreenshot();
    void revealApp();

    // What the launch's self-test and update check hand back.
    void selfCheckFinished(const SelfCheck::Report& report);
    void updateChecked(const UpdateCheck::Result& result);

    LauncherController* controller() const { return controller_.get(); }
    HotKey* hotKey() const { return hotKey_.get(); }
    HotKey* clipboardHotKey() const { return clipboardHotKey_.get(); }
    HotKey* closeHotKey() const { return closeHotKey_.get(); }
    HotKey* screenshotHotKey() const { return screenshotHotKey_.get(); }
    ScreenshotViewer* viewer() const { return viewer_.get(); }
    SettingsWindow* settingsWindow() const { return settingsWindow_.get(); }
    SyntaxHelpWindow* syntaxHelp() const { return syntaxHelp_.get(); }
    QMenu* trayMenu() const { return trayMenu_.get(); }
    QSystemTrayIcon* trayIcon() const { return trayIcon_.get(); }

private:
    void setupStatusItem();
    // Says in the tray entry and on the settings page whether the main hot key could be registered.
    void showMainHotkeyState(const std::optional<KeyCombo>& combo, bool refused);
    void observeRequests();
    void toggleLauncher();
    // Ends the keyboard hold of a hot key whose press showed no panel.
    void releaseKeyboardUnlessPanelIsComing();
    void showLauncherClipboard();
    void captureNow();
    void showStoredImage(const std::any& object);
    void showViewer(const QImage& image, const QByteArray& png, const std::optional<QString>& text,
                    bool fromHistory);
    void askForCapturePermission();

    Services services_;
    std::unique_ptr<LauncherController> controller_;
    std::unique_ptr<HotKey> hotKey_;
    bool mainHotkeyRefused_ = false;
    std::unique_ptr<HotKey> clipboardHotKey_;
    std::unique_ptr<HotKey> closeHotKey_;
    std::unique_ptr<HotKey> screenshotHotKey_;
    std::unique_ptr<ScreenshotViewer> viewer_;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    std::unique_ptr<SettingsWindow> settingsWindow_;
    std::unique_ptr<SyntaxHelpWindow> syntaxHelp_;
};
