#pragma once

#include "Core/Keys/Command.h"
#include "UI/Launcher/LauncherController.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class ActionMenu;
class Alert;
class ClipboardHistory;
class KeyboardLayout;
class Pasteboard;
class Workspace;

// The panel's keys: Strg combinations go to the chips by number, then to the command table (every
// command on that key in table order until one applies), then to the field's edit keys; the field's own
// editing keys (arrows, Return, Space, Tab, Esc) act on the list. Carries out the commands (a switch
// over CommandId, so a command without its branch does not compile) and builds the action menu.
//
// Main thread only. Holds a reference to its controller, which owns it and outlives it; deferred steps
// go through a QPointer to the controller.
class LauncherKeyDispatch : public KeyDispatch {
public:
    struct Services {
        std::shared_ptr<Workspace> workspace;   // opening, revealing, the terminal
        std::shared_ptr<Pasteboard> pasteboard; // where a copied path goes
        std::function<ClipboardHistory&()> clipboard;
        // Undoes the last file operation; its summary, or nothing when nothing was undone.
        std::function<std::optional<QString>()> undoLast;
        std::shared_ptr<Alert> alert;
        // Sets the encrypted files' key up anew (the old files renamed aside); whether it stands.
        std::function<bool()> renewStoreKey;
        // The real ones; tests start from them and replace what they fake.
        static Services standard();
    };

    // The commands that only appear in the menu's program section.
    static const QSet<QString>& programWideCommands();
    // The commands the menu leaves out while an uninstall listing is on screen.
    static const QSet<QString>& hiddenDuringUninstall();
    // Each selectable mode's key in the menu, in menu order.
    static const QList<QPair<QueryMode, QString>>& modeKeys();

    explicit LauncherKeyDispatch(LauncherController& controller, Services services = Services::standard());
    ~LauncherKeyDispatch() override;

    bool performKeyEquivalent(const QKeyEvent& event) override;
    bool doCommand(FieldCommand command) override;
    void activateSelection() override;
    void revealSelection() override;
    void copySelectionPath() override;
    void escape() override;
    void showActionMenu() override;

    // Carries out a command on the selected hit; false when it does not apply now.
    bool run(const Command& command);

    // The menu showActionMenu() shows, built for the state of the moment.
    std::unique_ptr<ActionMenu> buildActionMenu();
    void addProgramSection(ActionMenu& menu);
    // Where the menu opens, in screen coordinates: under the selected row, else under the field.
    QPoint actionMenuPosition() const;

    // The chip number a Strg+key names: its digit, or on layouts whose digit row types other characters
    // (French), the digit of its position on that row; none otherwise.
    static std::optional<int> chipNumber(const QKeyEvent& event, KeyboardLayout* layout = nullptr);

private:
    void searchEmptyInGeneralMode();
    void chooseMode(QueryMode mode);
    // The warning row's way out: a new key for the encrypted files, after the user agreed.
    void renewStoreKeyAfterAsking();

    LauncherController& controller_;
    Services services_;
};
