/*
 * Turns key presses and menu choices into actions on the launcher's panel. Key events held with
 * Strg enter through performKeyEquivalent() and the field's editing commands through doCommand();
 * the entries of the action menu, built anew for each opening, lead into the same methods, mostly
 * by way of run(). A result of false means the key was not used, so the caller may go on to the
 * next candidate. The class keeps no state of its own about the list: the selected hit, the mode
 * and a waiting uninstall, move or copy are read from the controller at the moment of acting, and
 * they decide what Return and Esc mean. Work on files, processes and snippets goes on to
 * ResultActions or to the injected services.
 */
#include "UI/Launcher/LauncherKeyDispatch.h"

#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/SecureStore.h"
#include "Core/Clipboard/Snippets.h"
#include "Core/Files/FileOperations.h"
#include "Core/Keys/Commands.h"
#include "Core/Keys/Settings.h"
#include "Core/NotificationHub.h"
#include "Core/Search/Provider.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/Dispatch.h"
#include "Platform/Log.h"
#include "Platform/ServiceSet.h"
#include "Platform/X11/KeyCodes.h"
#include "Platform/X11/KeyboardLayout.h"
#include "Platform/X11/Pasteboard.h"
#include "UI/Alert.h"
#include "UI/Launcher/ActionMenu.h"
#include "UI/Launcher/LauncherPanel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <algorithm>

namespace {

namespace Text {
const QString uninstallCancelled = QStringLiteral("Deinstallation abgebrochen — nichts wurde angefasst");
const QString cancelled = QStringLiteral("abgebrochen");
// The summary that undoLast() returns is appended, hence the blank at the end.
const QString undone = QStringLiteral("Rückgängig: ");
const QString notAnImage = QStringLiteral("Kein Bild — dieser Eintrag ist Text");
const QString pathCopied = QStringLiteral("Pfad kopiert");
const QString searchFor = QStringLiteral("Suchen nach");
// Sets entries in from their section heading. The titles of the entries that are fixed texts carry
// the same four blanks inside the literal, so a change here has to be made there too.
const QString indent = QStringLiteral("    ");
const QString backToGeneral = QStringLiteral("    Zurück zur allgemeinen Suche (Esc)");
const QString program = QStringLiteral("Programm");
const QString closeEverything = QStringLiteral("    Alles schließen");
const QString guide = QStringLiteral("    Anleitung …");
const QString unwiredPrefix = QStringLiteral("Menüpunkt ");
const QString unwiredSuffix = QStringLiteral(" ist nicht verdrahtet");
const QString unwiredLog = QStringLiteral("Menuepunkt ohne aufrufbare Aktion: ");
const QString renewEntry = QStringLiteral("Schlüssel neu einrichten …");
const QString renewTip =
    QStringLiteral("Macht einen neuen Schlüssel für Zwischenablage und Textbausteine; die alten Dateien "
                   "werden umbenannt aufbewahrt.");
const QString renewQuestion = QStringLiteral("Schlüssel neu einrichten?");
const QString renewExplanation = QStringLiteral(
    "Der Schlüssel im Schlüsselbund ist nicht lesbar. Ist der Schlüsselbund nur gesperrt, genügt es, ihn zu "
    "entsperren – dann bleibt alles lesbar.\n\n"
    "Ein neuer Schlüssel macht den gespeicherten Verlauf der Zwischenablage („clipboard.enc“) und die "
    "Textbausteine („snippets.enc“) unlesbar. Beide Dateien werden nicht gelöscht, sondern umbenannt "
    "aufbewahrt („….unreadable“).");
const QString renewConfirm = QStringLiteral("Neu einrichten");
const QString renewCancel = QStringLiteral("Abbrechen");
const QString renewed = QStringLiteral("Neuer Schlüssel eingerichtet — die alten Dateien sind aufbewahrt");
const QString notRenewed =
    QStringLiteral("Kein neuer Schlüssel — der Schlüsselbund nimmt keinen an; nichts wurde umbenannt");
} // namespace Text

// The clipboard's warning row while its history cannot be saved.
const QString noKeyRowID = QStringLiteral("clip:noKey");

// The field's edit keys by the character their key types: what Strg with it does in the field.
const QList<QPair<QString, void (*)(QLineEdit&)>>& editKeys() {
    // Built on first use and shared afterwards. The lambdas capture nothing, which is what lets
    // them convert to plain function pointers; an edit that needs more than the field would
    // require another element type.
    static const QList<QPair<QString, void (*)(QLineEdit&)>> keys{
        {QStringLiteral("x"), [](QLineEdit& field) { field.cut(); }},
        {QStringLiteral("c"), [](QLineEdit& field) { field.copy(); }},
        {QStringLiteral("v"), [](QLineEdit& field) { field.paste(); }},
        {QStringLiteral("a"), [](QLineEdit& field) { field.selectAll(); }},
        {QStringLiteral("z"), [](QLineEdit& field) { field.undo(); }},
    };
    return keys;
}

// The keys of the digit row, 1 to 9, by key code.
constexpr std::uint16_t digitRow[] = {StoredKey::digit1, StoredKey::digit2, StoredKey::digit3,
                                      StoredKey::digit4, StoredKey::digit5, StoredKey::digit6,
                                      StoredKey::digit7, StoredKey::digit8, StoredKey::digit9};

} // namespace

// Wires the real services. The clipboard is a function rather than a reference, so the shared
// history is fetched when a clip command runs and not when the dispatch is built.
LauncherKeyDispatch::Services LauncherKeyDispatch::Services::standard() {
    Services services;
    services.workspace = Workspace::system();
    services.pasteboard = Pasteboard::general();
    services.clipboard = []() -> ClipboardHistory& { return ClipboardHistory::shared(); };
    services.undoLast = [] { return FileOperations::undoLast(); };
    services.alert = Alert::standard();
    // Both file names go into one call because the history and the snippets depend on the same
    // key. The detailed result is reduced to whether it worked, which is all
    // renewStoreKeyAfterAsking() tells apart.
    services.renewStoreKey = [] {
        return SecureStore::renewKey({ClipboardHistory::fileName, Snippets::fileName}).ok;
    };
    return services;
}

// Commands that belong to the program rather than to a hit. buildActionMenu() leaves these ids out
// of the hit's section and addProgramSection() collects them, so they appear once, and also when
// no row is selected.
const QSet<QString>& LauncherKeyDispatch::programWideCommands() {
    static const QSet<QString> ids{QStringLiteral("screenshot"), QStringLiteral("settings")};
    return ids;
}

// Commands that buildActionMenu() drops from the hit's section while an uninstall listing waits
// for its confirmation.
const QSet<QString>& LauncherKeyDispatch::hiddenDuringUninstall() {
    static const QSet<QString> ids{QStringLiteral("uninstall"), QStringLiteral("move"), QStringLiteral("copyTo"),
                                   QStringLiteral("tray")};
    return ids;
}

// The order here is the order of the lines in the menu, and each key may occur once. The general
// mode is missing on purpose: it has its own entry, shown while another mode is in use.
const QList<QPair<QueryMode, QString>>& LauncherKeyDispatch::modeKeys() {
    static const QList<QPair<QueryMode, QString>> keys{
        {QueryMode::files, QStringLiteral("f")},      {QueryMode::documents, QStringLiteral("d")},
        {QueryMode::fullText, QStringLiteral("i")},   {QueryMode::folders, QStringLiteral("o")},
        {QueryMode::apps, QStringLiteral("a")},       {QueryMode::clipboard, QStringLiteral("v")},
        {QueryMode::snippets, QStringLiteral("s")},   {QueryMode::processes, QStringLiteral("p")},
        {QueryMode::calculator, QStringLiteral("=")}, {QueryMode::wach, QStringLiteral("w")},
    };
    return keys;
}

LauncherKeyDispatch::LauncherKeyDispatch(LauncherController& controller, Services services)
    : controller_(controller), services_(std::move(services)) {
    // Checks the member, since the parameter has already been moved from. The names in the string
    // stand in the same order as the arguments after it; a new service has to be added in both
    // places.
    ServiceSet::require("LauncherKeyDispatch", "workspace pasteboard clipboard undoLast alert renewStoreKey",
                        services_.workspace, services_.pasteboard, services_.clipboard, services_.undoLast,
                        services_.alert, services_.renewStoreKey);
}

LauncherKeyDispatch::~LauncherKeyDispatch() = default;

// MARK: keys

std::optional<int> LauncherKeyDispatch::chipNumber(const QKeyEvent& event, KeyboardLayout* layout) {
    // Finds the chip's number in two ways: first by the character the key types, then by the key's
    // place in the digit row. The second way serves layouts whose digit row types other characters
    // without Shift, such as the French one, where the first key types "&" and still gives 1.
    const KeyPress press = KeyCodes::translate(event, layout);
    // The length is tested before at(0), so an empty translation is not indexed. For "7" the
    // result is 55 - 48 = 7; "0" is outside the range and falls through to the key codes.
    if (press.characters.size() == 1 && press.characters.at(0) >= QLatin1Char('1') &&
        press.characters.at(0) <= QLatin1Char('9'))
        return press.characters.at(0).unicode() - '0';
    if (!press.keyCode) return std::nullopt;
    // The table starts at digit 1, so index 2 stands for chip 3. The bound must equal the table's
    // length.
    for (int i = 0; i < 9; ++i)
        if (digitRow[i] == *press.keyCode) return i + 1;
    return std::nullopt;
}

// Tries chips, then commands, then the field's edit keys, and stops at the first that accepts. The
// order matters: when copyPath declines because text is selected in the field, the same Strg+C
// goes on to the edit keys and copies that text.
bool LauncherKeyDispatch::performKeyEquivalent(const QKeyEvent& event) {
    // Without the keypad flag a digit on the numeric keypad counts like one in the digit row, and
    // the exact comparison with Strg further down is not upset by it.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & Qt::ControlModifier)) return false;

    // Other modifiers held along with Strg make no difference here. A number that selectFacet()
    // turns down is not used up and can still belong to a command.
    if (const std::optional<int> number = chipNumber(event); number && controller_.selectFacet(*number)) return true;

    if (const std::optional<std::uint32_t> keyCode = KeyCombo::commandKeyCode(event)) {
        const std::uint32_t carbon = KeyCodes::carbonModifiers(modifiers);
        // Several commands may share one combination for different kinds of hit. run() returns
        // false for one that does not fit the selection, and the next gets its turn.
        for (const Command& command : Commands::commands(*keyCode, carbon))
            if (run(command)) return true;
    }

    // Strg alone with the key that types x, c, v, a or z edits the field, whatever the layout.
    if (modifiers != Qt::ControlModifier) return false;
    // The translated character is compared, not the key code, so the edit keys follow the letters
    // when a layout moves them.
    const QString characters = KeyCodes::translate(event).characters;
    for (const auto& [character, edit] : editKeys()) {
        if (characters != character) continue;
        // The key counts as used even if the edit changes nothing, for example a cut without
        // selected text.
        edit(*controller_.field());
        return true;
    }
    return false;
}

// True tells the caller that the command is dealt with, even if there was nothing to act on:
// Return without a selected row is still used up.
bool LauncherKeyDispatch::doCommand(FieldCommand command) {
    switch (command) {
    case FieldCommand::moveDown: controller_.moveSelection(1); return true;
    case FieldCommand::moveUp: controller_.moveSelection(-1); return true;
    case FieldCommand::insertNewline: activateSelection(); return true;
    case FieldCommand::insertNewlineIgnoringFieldEditor: revealSelection(); return true;
    // With an empty field, Space remains a blank even after moves through the list, and likewise
    // when the settings do not give the preview to Space.
    case FieldCommand::insertSpace:
        // Space types a blank until the user has moved through the list; then it opens the preview.
        if (!Settings::wantsSpace(Settings::quickLookKey()) || !controller_.engine().frozen() ||
            controller_.fieldText().isEmpty())
            return false;
        controller_.resultActions().toggleQuickLook();
        return true;
    case FieldCommand::insertTab: controller_.cycleFacet(1); return true;
    case FieldCommand::insertBacktab: controller_.cycleFacet(-1); return true;
    case FieldCommand::cancelOperation: escape(); return true;
    }
    // The switch has no default label, so a compiler can warn when a new FieldCommand is left out.
    return false;
}

// MARK: acting on the selection

void LauncherKeyDispatch::activateSelection() {
    // The hit is a copy, so it stays valid when hiding the panel resets the list. Waiting steps
    // are tested before the kind of hit: while an uninstall waits, Return confirms it whichever
    // row is selected.
    const std::optional<SearchHit> hit = controller_.selectedHit();
    if (!hit) return;
    ResultActions& actions = controller_.resultActions();
    if (controller_.pendingUninstall()) {
        actions.confirmUninstall();
    } else if (controller_.pendingOperation() && hit->providerID == ProviderID::files) {
        // While a move or copy waits, a hit from the files provider is its target. Hits of other
        // providers fall through to their usual action, and the operation is not completed by
        // them.
        actions.completeOperation(hit->id);
    } else if (hit->providerID == ProviderID::snippets) {
        actions.useSnippet(hit->id);
    } else if (hit->providerID == ProviderID::processes) {
        actions.endProcess(hit->id, false);
    } else if (hit->providerID == ProviderID::caffeine) {
        actions.applyCaffeine();
    } else {
        controller_.engine().recordChoice(hit->id);
        // The panel is gone and reset before the hit acts; the keyboard goes back on the next turn.
        controller_.hide(true);
        // A hit may come without an action of its own; calling an empty std::function would throw.
        if (hit->activate) hit->activate();
    }
}

// Works for hits of the path providers, whose id is handed to the workspace as the path. For other
// hits, or without a selection, nothing happens and the panel stays open.
void LauncherKeyDispatch::revealSelection() {
    const std::optional<SearchHit> hit = controller_.selectedHit();
    if (!hit || !LauncherListState::pathProviders().contains(hit->providerID)) return;
    controller_.engine().recordChoice(hit->id);
    controller_.hide(true);
    services_.workspace->reveal(hit->id);
}

// Unlike opening or revealing, this leaves the panel on the screen, where the status line can
// confirm the copy.
void LauncherKeyDispatch::copySelectionPath() {
    const std::optional<SearchHit> hit = controller_.selectedHit();
    if (!hit || !LauncherListState::pathProviders().contains(hit->providerID)) return;
    services_.pasteboard->clear();
    services_.pasteboard->setText(hit->id);
    controller_.setStatusLine(Text::pathCopied);
}

// Empties the field and the search together so that the list matches what the field shows. The
// controller's active mode is left as it is.
void LauncherKeyDispatch::searchEmptyInGeneralMode() {
    controller_.setFieldText(QString());
    controller_.engine().search(QString(), QueryMode::auto_);
}

// Undoes one layer for each press, the most temporary first. With "abc" typed in the files mode
// and nothing waiting, the first Esc searches "abc" in the general mode, the second empties the
// field and the third hides the panel and returns the keyboard.
void LauncherKeyDispatch::escape() {
    ResultActions& actions = controller_.resultActions();
    // The preview never takes the keyboard from the field, so the field's Esc is the preview's too: while
    // it is on the screen it is what the user looks at, and the first Esc closes only the preview.
    if (actions.quickLookVisible()) {
        actions.hideQuickLook();
        return;
    }

    if (controller_.pendingUninstall()) {
        controller_.setPendingUninstall(std::nullopt);
        searchEmptyInGeneralMode();
        // Must follow the search: the text is held through the reports of the search started last,
        // so one set earlier would be replaced by this search's report.
        controller_.holdStatusLine(Text::uninstallCancelled);
    } else if (controller_.pendingOperation()) {
        controller_.setPendingOperation(std::nullopt);
        controller_.setActiveMode(QueryMode::auto_);
        searchEmptyInGeneralMode();
        controller_.holdStatusLine(Text::cancelled);
    } else if (controller_.activeMode() != QueryMode::auto_) {
        // The typed text is kept and searched again, now without the limit of the mode.
        controller_.setActiveMode(QueryMode::auto_);
        controller_.engine().search(controller_.fieldText(), QueryMode::auto_);
    } else if (!controller_.fieldText().isEmpty()) {
        searchEmptyInGeneralMode();
    } else {
        controller_.hide(true);
    }
}

// Carries out one command for a key or a menu entry and returns whether it did. The first switch
// handles what works without a selection, the second what needs a hit. Both list all command ids
// without a default label, so a new id needs a case in each.
bool LauncherKeyDispatch::run(const Command& command) {
    const std::optional<CommandId> id = command.commandId();
    if (!id) return false;
    NotificationHub& hub = NotificationHub::shared();

    // The commands that need no hit.
    switch (*id) {
    case CommandId::screenshot:
        hub.post(NotificationName::TastlinTakeScreenshot);
        return true;
    case CommandId::actionMenu:
        // Opened after the key event has been answered, so the menu's own loop does not run inside it.
        Dispatch::mainAsync(
            [controller = QPointer<LauncherController>(&controller_)] {
                // The request may be delivered after the controller is gone, hence the QPointer.
                // The dispatch is fetched from the controller at that moment because
                // setKeyDispatch() can have replaced this one.
                if (controller) controller->keyDispatch().showActionMenu();
            },
            &controller_);
        return true;
    case CommandId::settings:
        hub.post(NotificationName::TastlinOpenSettings);
        return true;
    case CommandId::undo: {
        // With nothing to undo the command declines, which leaves the key for the later candidates
        // in performKeyEquivalent(), the field's own undo among them.
        const std::optional<QString> summary = services_.undoLast();
        if (!summary) return false;
        controller_.setStatusLine(Text::undone + *summary);
        return true;
    }
    case CommandId::open:
    case CommandId::openWithDefault:
    case CommandId::reveal:
    case CommandId::preview:
    case CommandId::copyPath:
    case CommandId::terminal:
    case CommandId::uninstall:
    case CommandId::tray:
    case CommandId::move:
    case CommandId::copyTo:
    case CommandId::clipPin:
    case CommandId::clipNote:
    case CommandId::clipShowImage:
    case CommandId::procQuit:
    case CommandId::procForceQuit:
        break;
    }

    // The commands on the selected hit, if it is one they act on.
    const std::optional<SearchHit> hit = controller_.selectedHit();
    if (!hit) return false;
    // An empty appliesTo means the command fits every provider. buildActionMenu() filters with the
    // same test, and the two must agree, or the menu would offer entries that do nothing.
    if (!command.appliesTo.isEmpty() && !command.appliesTo.contains(hit->providerID)) return false;
    ResultActions& actions = controller_.resultActions();

    switch (*id) {
    case CommandId::open:
        // Takes the same way as Return, waiting steps included: during an uninstall listing this
        // confirms the uninstall.
        activateSelection();
        return true;
    case CommandId::openWithDefault:
        // The waiting uninstall is dropped first, so a Return after the panel is opened again
        // cannot confirm a listing the user has left.
        controller_.setPendingUninstall(std::nullopt);
        controller_.hide(true);
        services_.workspace->open(hit->id);
        return true;
    case CommandId::reveal:
        revealSelection();
        return true;
    case CommandId::preview:
        actions.toggleQuickLook();
        return true;
    case CommandId::copyPath:
        // Selected text in the field is what Strg+C copies then.
        if (controller_.field()->hasSelectedText()) return false;
        copySelectionPath();
        return true;
    case CommandId::terminal:
        controller_.setPendingUninstall(std::nullopt);
        controller_.hide(true);
        FileOperations::openInTerminal(hit->id, services_.workspace);
        return true;
    case CommandId::uninstall:
        actions.beginUninstall(hit->id);
        return true;
    case CommandId::tray:
        actions.toggleTray();
        return true;
    case CommandId::move:
        actions.beginOperation(FileOperation::move);
        return true;
    case CommandId::copyTo:
        actions.beginOperation(FileOperation::copy);
        return true;
    case CommandId::procQuit:
    case CommandId::procForceQuit:
        // Both commands share one call; the second argument is true for the forced end. Return on
        // a process passes false, the milder of the two.
        actions.endProcess(hit->id, *id == CommandId::procForceQuit);
        return true;
    case CommandId::clipPin:
    case CommandId::clipNote:
    case CommandId::clipShowImage: {
        ClipboardHistory& history = services_.clipboard();
        // A copy of the entry, or none if the history holds nothing under this id; then the
        // command declines.
        const std::optional<ClipEntry> entry = history.entry(hit->id);
        if (!entry) return false;
        if (*id == CommandId::clipPin) {
            // Flips the mark, then has the list refreshed so that the row shows the new state.
            history.setSticky(!entry->sticky, hit->id);
            actions.refreshClipboardList();
        } else if (*id == CommandId::clipNote) {
            actions.editClipboardNote(hit->id, entry->note);
        } else if (entry->isImage()) {
            // The image is on the clipboard before the panel goes. The notification carries the
            // local copy of the entry, which does not depend on the list that hiding resets.
            history.putOnPasteboard(*entry);
            controller_.hide(true);
            hub.post(NotificationName::TastlinShowImage, *entry);
        } else {
            controller_.setStatusLine(Text::notAnImage);
        }
        return true;
    }
    case CommandId::screenshot:
    case CommandId::actionMenu:
    case CommandId::settings:
    case CommandId::undo:
        break; // carried out above
    }
    return false;
}

// MARK: the action menu

void LauncherKeyDispatch::chooseMode(QueryMode mode) {
    // Searches the text already in the field in the chosen mode. The field gets the focus back
    // because the choice comes from the menu, which had taken the keyboard.
    controller_.setActiveMode(mode);
    controller_.engine().search(controller_.fieldText(), mode);
    controller_.field()->setFocus(Qt::OtherFocusReason);
}

// Puts the menu together from the state at this moment: the modes, the commands for the selected
// hit, the key renewal if its warning is listed, and the program's section. The caller owns the
// result.
std::unique_ptr<ActionMenu> LauncherKeyDispatch::buildActionMenu() {
    auto menu = std::make_unique<ActionMenu>();
    QPointer<LauncherController> controller(&controller_);
    // The raw pointer is sound because the handler is stored in the menu it points to, and handing
    // on the unique_ptr does not move the menu itself.
    menu->onChosen = [this, controller, menuPointer = menu.get()](QAction* entry) {
        if (!controller) return;
        // An entry without a callback yields an empty function; it is then reported in the status
        // line and the log instead of being passed over in silence.
        if (const std::function<void()> callback = menuPointer->callback(entry)) {
            callback();
            return;
        }
        controller_.setStatusLine(Text::unwiredPrefix + ActionMenu::title(entry) + Text::unwiredSuffix);
        Log::write(Text::unwiredLog + ActionMenu::title(entry));
    };
    // Every callback reaches the controller's current dispatch, so a menu never outlives what it calls.
    const auto onDispatch = [controller](std::function<void(LauncherKeyDispatch&)> act) {
        return [controller, act = std::move(act)] {
            if (!controller) return;
            // The current dispatch may be another kind of KeyDispatch, as setKeyDispatch() accepts
            // any; then the entry does nothing.
            if (auto* dispatch = dynamic_cast<LauncherKeyDispatch*>(&controller->keyDispatch())) act(*dispatch);
        };
    };

    const bool uninstallPending = controller_.pendingUninstall().has_value();
    // While an uninstall, move or copy waits, the modes are left out: choosing one would start a
    // new search and take away the rows the waiting step needs.
    if (!uninstallPending && !controller_.pendingOperation()) {
        menu->addHeading(Text::searchFor);
        for (const auto& [mode, key] : modeKeys()) {
            // Captured by copy: clang 14 cannot capture a structured binding itself.
            QAction* entry =
                menu->addEntry(Text::indent + QueryModes::menuTitle(mode),
                               onDispatch([mode = mode](LauncherKeyDispatch& d) { d.chooseMode(mode); }));
            // Only the mode in use carries a mark; an empty box on every other line would be noise.
            if (controller_.activeMode() == mode) {
                entry->setCheckable(true);
                entry->setChecked(true);
            }
            menu->setPlainKey(entry, key);
        }
        if (controller_.activeMode() != QueryMode::auto_)
            menu->addEntry(Text::backToGeneral,
                           onDispatch([](LauncherKeyDispatch& d) { d.chooseMode(QueryMode::auto_); }));
    }

    if (const std::optional<SearchHit> hit = controller_.selectedHit()) {
        // The mode section may have been skipped, so the separator is added only below something;
        // the sections that follow test the same way.
        if (!menu->isEmpty()) menu->addSeparator();
        for (const Command& command : Commands::all()) {
            if (!command.appliesTo.isEmpty() && !command.appliesTo.contains(hit->providerID)) continue;
            if (uninstallPending && hiddenDuringUninstall().contains(command.id)) continue;
            // The program-wide commands follow in their own section, and an entry that opens this
            // very menu would be pointless inside it.
            if (programWideCommands().contains(command.id) || command.commandId() == CommandId::actionMenu)
                continue;
            // The command is captured by value, so the entry does not depend on the loop's element
            // when it is chosen later.
            QAction* entry = menu->addEntry(command.title,
                                            onDispatch([command](LauncherKeyDispatch& d) { d.run(command); }));
            menu->bindCombo(entry, Commands::shortcut(command));
            entry->setToolTip(command.explanation);
        }
    }

    // The clipboard's warning row sends the user here to set the key up anew.
    const bool warningShown = std::any_of(controller_.results().cbegin(), controller_.results().cend(),
                                          [](const SearchHit& row) { return row.id == noKeyRowID; });
    // The whole list was searched, not just the selection, so the entry is there whichever row is
    // selected.
    if (warningShown) {
        if (!menu->isEmpty()) menu->addSeparator();
        QAction* entry = menu->addEntry(
            Text::renewEntry, onDispatch([](LauncherKeyDispatch& d) { d.renewStoreKeyAfterAsking(); }));
        entry->setToolTip(Text::renewTip);
    }

    addProgramSection(*menu);
    return menu;
}

void LauncherKeyDispatch::addProgramSection(ActionMenu& menu) {
    // Collected before anything is added, so that no separator or heading is left standing over an
    // empty section.
    QList<Command> wide;
    for (const Command& command : Commands::all())
        if (programWideCommands().contains(command.id)) wide.append(command);
    if (wide.isEmpty()) return;

    if (!menu.isEmpty()) menu.addSeparator();
    menu.addHeading(Text::program);
    NotificationHub* hub = &NotificationHub::shared();
    if (const std::optional<KeyCombo> close = Settings::closeHotkey()) {
        QAction* entry = menu.addEntry(Text::closeEverything,
                                       [hub] { hub->post(NotificationName::TastlinCloseEverything); });
        // The entry stands only with the global shortcut beside it.
        if (!menu.bindCombo(entry, close)) {
            // Qt's removeAction() takes the entry out of the menu without destroying it, so it is
            // deleted as well.
            menu.removeAction(entry);
            delete entry;
        }
    }
    QPointer<LauncherController> controller(&controller_);
    for (const Command& command : wide) {
        QAction* entry = menu.addEntry(Text::indent + command.title, [controller, command] {
            if (!controller) return;
            if (auto* dispatch = dynamic_cast<LauncherKeyDispatch*>(&controller->keyDispatch()))
                dispatch->run(command);
        });
        // The screenshot's combination comes from its own setting, the others' from the command
        // table. The result is not looked at: these entries stay in the menu even without a
        // shortcut beside them.
        menu.bindCombo(entry, command.commandId() == CommandId::screenshot ? Settings::screenshotHotkey()
                                                                            : Commands::shortcut(command));
        entry->setToolTip(command.explanation);
    }
    menu.addEntry(Text::guide, [hub] { hub->post(NotificationName::TastlinShowSyntaxHelp); });
}

// Asks first, and changes nothing unless the user confirms. The question takes the keyboard, so
// the panel is held open around it; keepOpen() and allowClose() count, and must stay paired if a
// return is ever added between them.
void LauncherKeyDispatch::renewStoreKeyAfterAsking() {
    Alert::Request request;
    request.message = Text::renewQuestion;
    request.informativeText = Text::renewExplanation;
    request.style = Alert::Style::warning;
    request.buttons = {Text::renewConfirm, Text::renewCancel};
    request.regularWhileShown = true;
    request.parent = controller_.panel();
    controller_.keepOpen();
    const Alert::Response response = services_.alert->run(request);
    controller_.allowClose();
    // The first button is the confirming one because of the order in request.buttons; swapping the
    // two would turn the meaning round. Every other answer ends here.
    if (response.code != Alert::firstButton) return;
    if (!services_.renewStoreKey()) {
        controller_.setStatusLine(Text::notRenewed);
        return;
    }
    // The warning row goes with the search that follows.
    controller_.engine().search(controller_.fieldText(), controller_.activeMode());
    // Set after the search for the same reason as in escape(): held text belongs to the search
    // started last.
    controller_.holdStatusLine(Text::renewed);
}

// Gives the screen position for the menu's corner: just below the selected row, or below the field
// when there is no selected row.
QPoint LauncherKeyDispatch::actionMenuPosition() const {
    const std::optional<SearchHit> hit = controller_.selectedHit();
    if (hit) {
        for (int row = 0; row < controller_.results().size(); ++row) {
            if (controller_.results().at(row).id != hit->id) continue;
            QListView* list = controller_.list();
            // visualRect() is relative to the viewport, so the viewport is the view to map from.
            // QRect::bottom() is the last line inside the row: with top 100 and height 48 it is
            // 147, and adding 1 puts the menu at 148, directly beneath.
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            return controller_.mapToScreen(list->viewport(), QPoint(rect.left() + 40, rect.bottom() + 1));
        }
    }
    QLineEdit* field = controller_.field();
    return controller_.mapToScreen(field, QPoint(40, field->height()));
}

// Builds the menu before asking whether there is anything to show, then waits in exec() until it
// closes. The focus returns to the field on both paths, so the user can go on typing.
void LauncherKeyDispatch::showActionMenu() {
    std::unique_ptr<ActionMenu> menu = buildActionMenu();
    const bool atRow = controller_.selectedHit().has_value();
    if (atRow || !menu->isEmpty()) {
        // The menu takes the keyboard; the panel must not take that for the user leaving it.
        controller_.keepOpen();
        menu->exec(actionMenuPosition());
        controller_.allowClose();
    }
    controller_.field()->setFocus(Qt::OtherFocusReason);
}
