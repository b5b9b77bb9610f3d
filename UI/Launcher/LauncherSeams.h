#pragma once

#include "Core/Files/FileOperation.h"

#include <QString>
#include <optional>

class QKeyEvent;

// The editing commands of the search field, as its keys ask for them: ↓, ↑, Return, Alt+Return, Space,
// Tab, Umschalt+Tab and Esc. Every other key types into the field.
enum class FieldCommand {
    moveDown,
    moveUp,
    insertNewline,
    insertNewlineIgnoringFieldEditor,
    insertSpace,
    insertTab,
    insertBacktab,
    cancelOperation,
};

// What the keys of the panel do: the command table's shortcuts, the field's editing commands, the three
// actions on the selection, Esc and the action menu. The controller owns one and offers it every key
// before the field sees it. This default handles nothing, so every key types into the field.
// Main thread only; an implementation keeps a reference to its controller, which outlives it.
class KeyDispatch {
public:
    virtual ~KeyDispatch() = default;

    // A key pressed with Strg, before any view sees it; true when it was used up (a chip by number, a
    // command, an edit key).
    virtual bool performKeyEquivalent(const QKeyEvent& /*event*/) { return false; }
    // An editing command of the field; true when handled, so the field does not act on it itself.
    virtual bool doCommand(FieldCommand /*command*/) { return false; }
    // Return on the list and a double click on a row.
    virtual void activateSelection() {}
    // Alt+Return: show the selected file in the file manager.
    virtual void revealSelection() {}
    virtual void copySelectionPath() {}
    // Esc: closes the preview, cancels a pending action, leaves a mode, clears the text, hides the panel.
    virtual void escape() {}
    // The pop-up menu of what can be done here; returns when it has closed.
    virtual void showActionMenu() {}
};

// The longer actions on the selected result: uninstalling, the file tray, moving and copying, the
// clipboard, snippet, process and keep-awake rows, and the preview of file results. The controller owns
// one; this default does nothing and previews nothing. Main thread only, like the controller.
class ResultActions {
public:
    virtual ~ResultActions() = default;

    // Files and applications.
    virtual void beginUninstall(const QString& /*appPath*/) {}
    virtual void confirmUninstall() {}
    virtual void toggleTray() {}
    virtual void beginOperation(FileOperation /*operation*/) {}
    virtual void completeOperation(const QString& /*folderPath*/) {}

    // Clipboard, snippets, processes, keep-awake.
    virtual void refreshClipboardList() {}
    virtual void editClipboardNote(const QString& /*id*/, const std::optional<QString>& /*current*/) {}
    virtual void useSnippet(const QString& /*id*/) {}
    virtual void endProcess(const QString& /*id*/, bool /*force*/) {}
    virtual void applyCaffeine() {}

    // The preview of the file results.
    virtual void toggleQuickLook() {}
    // Whether the preview is on the screen; the first Esc then closes only the preview.
    virtual bool quickLookVisible() const { return false; }
    virtual void hideQuickLook() {}
};
