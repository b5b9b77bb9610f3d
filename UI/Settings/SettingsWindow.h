#pragma once

#include "Core/Health/UpdateCheck.h"
#include "Core/Keys/KeyCombo.h"
#include "Platform/Desktop/SystemShortcuts.h"
#include "UI/Widgets/KeyboardWindow.h"

#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class Alert;
class Autostart;
struct Command;
class KeyPopUpButton;
class Pasteboard;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;
class ShortcutRecorder;
class SnippetsTab;
class Workspace;

// The settings window: the global hot keys, the preview key, the switches (screenshots as files, start at
// login, update check at launch), the snippets and the command shortcuts, with a few aids: the desktop's
// keyboard settings, a live check whether the hot keys arrive, a manual update check and a mail to
// support. Three tabs: "Allgemein", "Textbausteine", "Befehle & Kürzel".
//
// Everything works from the keyboard: Tab moves through the controls, Space presses one, Strg+Tab and
// Strg+Umschalt+Tab step through the tabs (wrapping), Strg+1 … Strg+3 choose one, the arrow, page, Home
// and End keys scroll the page, Escape closes. Return presses "Systemeinstellungen öffnen" on the
// general page.
//
// The owner makes it once and shows it again on each request; closing only hides it. The controls read
// the settings when they are made and write them at once. Stored hot keys are handed to the owner, who
// registers them: the main one through onHotkeyChange, the other three through onAuxChange.
// Main thread only.
class SettingsWindow : public KeyboardWindow {
    Q_OBJECT
public:
    // The platform services and timings the window uses, taken whole: standard() gives the real ones, tests
    // replace what they fake.
    struct Services {
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<Alert> alert;
        std::shared_ptr<Pasteboard> pasteboard;
        std::shared_ptr<Autostart> autostart;
        // Starts the update check; the completion runs once, on the main thread.
        std::function<void(std::function<void(const UpdateCheck::Result&)>)> checkForUpdates;
        // Whether the capture tool may see the screen.
        std::function<bool()> captureAllowed;
        // The desktop whose words the page uses to tell how to free a combination (none: a window
        // manager of its own, or one that could not be told).
        std::function<std::optional<SystemShortcuts::Desktop>()> runningDesktop;
        // One step of the hot-key check's countdown.
        int countdownStepMilliseconds = 1000;

        static Services standard();
    };

    using HotkeyCallback = std::function<void(const std::optional<KeyCombo>&)>;

    explicit SettingsWindow(HotkeyCallback onHotkeyChange = {});
    SettingsWindow(HotkeyCallback onHotkeyChange, Services services);
    ~SettingsWindow() override;

    // Told the new main hot key (none: switched off) after it was stored.
    HotkeyCallback onHotkeyChange;
    // Told after the clipboard, close or screenshot hot key was stored.
    std::function<void()> onAuxChange;
    // Told when the window is about to close.
    std::function<void()> onClose;

    // Scroll keys handled by any settings window; only ever grows (the diagnostics read it).
    static int scrollKeysHandledForTests;
    // "mailto:" the support address with the subject "Tastlin <version> (Build <build>)"; none when the
    // build names no support address.
    static std::optional<QUrl> contactMailURL();
    // Offers the download of a newer version when the answer names a page; nothing otherwise.
    static void offerUpdate(const UpdateCheck::Answer& answer);
    static void offerUpdate(const UpdateCheck::Answer& answer, Alert& alert, Workspace& workspace,
                            QWidget* parent = nullptr);

    // Shows the window, in front and with the keyboard.
    void present();

    // Whether the stored main hot key could not be registered: said under it on the general page (the
    // owner tells it after each registration).
    void setMainHotkeyRefused(bool refused);

    // The controls.
    QTabWidget* tabs() const { return tabs_; }
    ShortcutRecorder* hotkeyRecorder() const { return hotkeyRecorder_; }
    ShortcutRecorder* clipboardRecorder() const { return clipboardRecorder_; }
    ShortcutRecorder* closeRecorder() const { return closeRecorder_; }
    ShortcutRecorder* screenshotRecorder() const { return screenshotRecorder_; }
    QLabel* conflictLabel() const { return conflictLabel_; }
    QCheckBox* saveShotsCheckbox() const { return saveShotsCheckbox_; }
    KeyPopUpButton* quickLookPopup() const { return quickLookPopup_; }
    QCheckBox* loginCheckbox() const { return loginCheckbox_; }
    QCheckBox* updateCheckbox() const { return updateCheckbox_; }
    QLabel* updateLabel() const { return updateLabel_; }
    SnippetsTab* snippetsTab() const { return snippetsTab_; }
    // The recorders of the commands page, in table order.
    const QList<ShortcutRecorder*>& commandRecorders() const { return commandRecorders_; }

    // The actions of the controls.
    void toggleSaveShots();
    void toggleUpdateAtLaunch();
    void toggleLaunchAtLogin();
    void quickLookKeyChanged();
    void checkForUpdates();
    void checkHotkey();
    void openKeyboardShortcuts();
    void contactDeveloper();
    void closeWindow();

    // Key handling, offered every key equivalent first and every key no control took.
    bool handlePageShortcut(const QKeyEvent& event);
    bool handleScrollKey(const QKeyEvent& event);
    // The selected page's scroll area, none when it has none.
    QScrollArea* visibleScroller() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildUI();
    void buildGeneralTab(QWidget* page);
    QWidget* buildCommandTab();
    QWidget* commandRow(const Command& command);
    // A row of a label and a recorder showing the combination; the recorder stores what the user sets
    // under the key, then tells onAuxChange.
    ShortcutRecorder* recorderRow(QVBoxLayout* stack, const QString& title, const std::optional<KeyCombo>& combo,
                                  const QString& key);
    QLabel* rowLabel(const QString& title) const;
    QWidget* screenPermissionRow();
    void storeHotkey(const std::optional<KeyCombo>& combo);
    void updateConflictNote();
    bool handleUnclaimedKey(const QKeyEvent& event);

    Services services_;
    std::optional<SystemShortcuts::Desktop> desktop_;
    bool mainHotkeyRefused_ = false;
    QTabWidget* tabs_ = nullptr;
    ShortcutRecorder* hotkeyRecorder_ = nullptr;
    ShortcutRecorder* clipboardRecorder_ = nullptr;
    ShortcutRecorder* closeRecorder_ = nullptr;
    ShortcutRecorder* screenshotRecorder_ = nullptr;
    QLabel* conflictLabel_ = nullptr;
    QCheckBox* saveShotsCheckbox_ = nullptr;
    KeyPopUpButton* quickLookPopup_ = nullptr;
    QCheckBox* loginCheckbox_ = nullptr;
    QCheckBox* updateCheckbox_ = nullptr;
    QLabel* updateLabel_ = nullptr;
    QPushButton* keyboardSettingsButton_ = nullptr;
    SnippetsTab* snippetsTab_ = nullptr;
    QList<ShortcutRecorder*> commandRecorders_;
    bool placed_ = false;
};
