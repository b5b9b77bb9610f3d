/*
 * Carries out the launcher's larger commands: preview, uninstalling, moving and copying, clipboard
 * notes, snippets, ending processes and keep-awake. Uninstalling and file operations take two
 * steps: the begin method stores a pending record in the controller, and confirmUninstall() or
 * completeOperation() picks it up and does nothing when there is none. Alerts go through ask() to
 * the injected service, and those shown over the open panel run inside a KeepOpen scope. Commands
 * that start a new search set their status line after it.
 */
#include "UI/Launcher/LauncherActions.h"

#include "Core/ByteCount.h"
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/Snippets.h"
#include "Core/DecimalParser.h"
#include "Core/Files/FileOperations.h"
#include "Core/Files/FileTray.h"
#include "Core/Search/Facet.h"
#include "Core/System/AppUninstaller.h"
#include "Core/System/Caffeine.h"
#include "Core/System/Processes.h"
#include "Platform/Clock.h"
#include "Platform/Desktop/Activation.h"
#include "Platform/Desktop/DesktopKeyFile.h"
#include "Platform/Dispatch.h"
#include "Platform/ServiceSet.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Storage/UserDefaults.h"
#include "Platform/X11/Pasteboard.h"
#include "Providers/ClipboardProvider.h"
#include "Providers/SnippetProvider.h"
#include "UI/Launcher/LauncherPanel.h"
#include "UI/Launcher/QuickLookPreview.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QHash>
#include <limits>

namespace {

// The actions' texts. Key combinations are named as on a PC keyboard.
namespace Text {
// Many of these are fragments joined with + and carry their own leading or trailing spaces: a name
// plus " ist im Papierkorb" makes the sentence. Keep the spaces when changing a text.
const QString notUninstalled = QStringLiteral("Wird nicht deinstalliert");
const QString uninstallVerb = QStringLiteral(" deinstallieren: ");
const QString objectsComma = QStringLiteral(" Objekte, ");
const QString uninstallHelp = QStringLiteral(" — Enter löscht in den Papierkorb, Esc bricht ab");
const QString separator = QStringLiteral(" · ");
const QString inTrash = QStringLiteral(" ist im Papierkorb");
const QString objectsMoved = QStringLiteral(" Objekte verschoben.");
const QString partly = QStringLiteral(" nur teilweise entfernt");
const QString of = QStringLiteral(" von ");
const QString objectsInTrash = QStringLiteral(" Objekten sind im Papierkorb. ");
const QString leftBehind = QStringLiteral("Diese blieben liegen — meist fehlen dafür Adminrechte:\n\n");
const QString inTray = QStringLiteral("In der Mappe: ");
const QString trayMoveHint = QStringLiteral(" — Strg+M verschiebt alle");
const QString outOfTray = QStringLiteral("Aus der Mappe entfernt — noch ");
const QString moveTo = QStringLiteral("Verschieben nach");
const QString copyTo = QStringLiteral("Kopieren nach");
const QString filesCount = QStringLiteral(" Datei(en)");
const QString typeFolder = QStringLiteral(" — Zielordner tippen");
const QString not_ = QStringLiteral("Nicht ");
const QString moved = QStringLiteral("verschoben");
const QString copied = QStringLiteral("kopiert");
const QString files = QStringLiteral(" Datei(en) ");
const QString target = QStringLiteral("Ziel: ");
const QString good = QStringLiteral("Gut");
const QString undo = QStringLiteral("Rückgängig");

const QString note = QStringLiteral("Kommentar");
const QString noteExplanation = QStringLiteral("Wird klein unter dem Eintrag angezeigt und mitdurchsucht.");
const QString save = QStringLiteral("Sichern");
const QString cancel = QStringLiteral("Abbrechen");
const QString notePlaceholder = QStringLiteral("z. B. Passwort für meinen Router");
const QString insertedInto = QStringLiteral("Wird in „%1“ eingesetzt.");
const QString next = QStringLiteral("Weiter");

QString quitQuestion(const QString& name) { return QStringLiteral("„%1“ beenden?").arg(name); }
QString forceQuitQuestion(const QString& name) { return QStringLiteral("„%1“ sofort beenden?").arg(name); }
const QString quitExplanation =
    QStringLiteral("Das Programm darf vorher noch nachfragen, ob etwas gesichert werden soll.");
const QString forceQuitExplanation =
    QStringLiteral("Das Programm wird hart abgebrochen. Alles Ungesicherte ist verloren — dafür funktioniert es "
                   "auch, wenn es auf nichts mehr reagiert.");
const QString quit = QStringLiteral("Beenden");
const QString forceQuit = QStringLiteral("Sofort beenden");
QString ended(const QString& name) { return QStringLiteral("„%1“ ist beendet").arg(name); }
QString notResponding(const QString& name) { return QStringLiteral("„%1“ reagiert nicht").arg(name); }
const QString notRespondingHelp = QStringLiteral(" — Strg+L, dann „Sofort beenden“");
QString stillRunning(const QString& name) {
    return QStringLiteral("„%1“ läuft weiter — dafür fehlen die Rechte").arg(name);
}

const QString caffeineHelp =
    QStringLiteral("Minuten (30) oder Uhrzeit (14:00), + ohne Ende, * Bildschirm darf schlafen, − aus");
} // namespace Text

// The note field and the snippet questions.
constexpr QSize noteFieldSize(320, 24);
constexpr QSize questionFieldSize(300, 24);
constexpr double firstUninstallScore = 9000;
// Row ids carry these prefixes; useSnippet() and endProcess() take them off to get the snippet's
// key and the process number.
const QString snippetPrefix = QStringLiteral("snip:");
const QString processPrefix = QStringLiteral("proc:");

QString home() {
    return AppPaths::home();
}

// A desktop entry's file is often named by a reverse-DNS id ("org.example.Zeichner.desktop"); the user
// knows the application by the entry's own name, so that is the name the listing and the alerts use.
QString applicationName(const QString& appPath) {
    const std::optional<DesktopKeyFile> file = DesktopKeyFile::read(appPath);
    const QString name = file ? file->localeString(QStringLiteral("Desktop Entry"), QStringLiteral("Name"),
                                                   QStringLiteral("de_DE"))
                              : QString();
    // A name of nothing but spaces counts as missing. The fallback drops only the last suffix, so
    // "org.example.Zeichner.desktop" becomes "org.example.Zeichner".
    return name.trimmed().isEmpty() ? QFileInfo(appPath).completeBaseName() : name.trimmed();
}

// Shared by the failure title ("Nicht verschoben") and the success title ("3 Datei(en)
// verschoben").
QString verb(FileOperation operation) {
    return operation == FileOperation::move ? Text::moved : Text::copied;
}

} // namespace

QList<SearchHit> LauncherActions::uninstallRows(const QList<AppUninstaller::Item>& items) {
    QList<SearchHit> rows;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const AppUninstaller::Item& item = items.at(i);
        const QFileInfo info(item.path);
        SearchHit row;
        row.id = item.path;
        row.title = info.fileName();
        row.subtitle = item.kind + Text::separator + AppPaths::abbreviatingHome(info.path(), home());
        // An item of zero bytes shows only its kind and folder.
        if (item.bytes >= 1) {
            const QString size = ByteCount::file(item.bytes);
            if (!size.isEmpty()) row.subtitle += Text::separator + size;
        }
        // Falls by one for each item, so ordering by score keeps the order of the list: the third
        // item gets 9000 - 2 = 8998.
        row.score = firstUninstallScore - static_cast<double>(i);
        row.providerID = ProviderID::uninstall;
        // Tells the row's picture that this is a folder (the listing offers no chips).
        if (item.folder) row.facets.append(Facet::content(Facet::Content::folder));
        // Opening a single row does nothing here; the listing is confirmed as a whole by
        // confirmUninstall().
        row.activate = [] {};
        rows << row;
    }
    return rows;
}

namespace {

// The listing's line without its instruction.
QString uninstallSummary(const QString& name, const QList<AppUninstaller::Item>& items) {
    // Summed in 64 bits, since an application with its data can exceed the 2 GB that 32 bits hold.
    std::int64_t total = 0;
    for (const AppUninstaller::Item& item : items)
        total += item.bytes;
    return name + Text::uninstallVerb + QString::number(items.size()) + Text::objectsComma +
           (total >= 1 ? ByteCount::file(total) : QString());
}

} // namespace

// The same two parts that beginUninstall() hands to the controller separately, here as one string.
QString LauncherActions::uninstallStatus(const QString& name, const QList<AppUninstaller::Item>& items) {
    return uninstallSummary(name, items) + Text::uninstallHelp;
}

const QString LauncherActions::uninstallSuppressedKey = QStringLiteral("Tastlin.uninstallSuccessSuppressed");

LauncherActions::Services LauncherActions::Services::standard() {
    Services services;
    services.alert = Alert::standard();
    services.pasteboard = Pasteboard::general();
    services.clock = Clock::system();
    // A function instead of a reference, so the shared history is not touched until a note is
    // saved.
    services.clipboard = [] () -> ClipboardHistory& { return ClipboardHistory::shared(); };
    return services;
}

LauncherActions::LauncherActions(LauncherController& controller, Services services)
    : controller_(controller), services_(std::move(services)) {
    // The names in the string stand in the same order as the arguments after it; a new service has
    // to be added to both.
    ServiceSet::require("LauncherActions", "alert pasteboard clock clipboard", services_.alert, services_.pasteboard,
                        services_.clock, services_.clipboard);
}

// Defined here because the unique_ptr to the preview needs the complete QuickLookPreview type to
// delete it.
LauncherActions::~LauncherActions() = default;

// MARK: the preview

QuickLookPreview& LauncherActions::preview() {
    // Built on first use, with its connections made exactly once. Code that only asks about the
    // preview or hides it tests preview_ directly, so that it does not create one.
    if (!preview_) {
        preview_ = std::make_unique<QuickLookPreview>();
        preview_->setAnchor(controller_.panel(), PanelPlacement::panelHeight(1000, true));
        // The preview follows the selection; the controller's own handler runs first and moves the id.
        QObject::connect(controller_.list()->selectionModel(), &QItemSelectionModel::currentChanged,
                         preview_.get(), [this] { followSelection(); });
        // A new list can put another file on the selected row without moving the selection; the
        // controller sets the selected id after the rows, so the preview looks on the next turn.
        QAbstractItemModel* rows = controller_.list()->model();
        const auto later = [this] {
            Dispatch::mainAsync([this] { followSelection(); }, preview_.get());
        };
        // The list can change by reset, insertion, removal or in place, and each has its own
        // signal. The preview is the context object, so Qt drops the connections when it is
        // destroyed.
        QObject::connect(rows, &QAbstractItemModel::modelReset, preview_.get(), later);
        QObject::connect(rows, &QAbstractItemModel::rowsInserted, preview_.get(), later);
        QObject::connect(rows, &QAbstractItemModel::rowsRemoved, preview_.get(), later);
        QObject::connect(rows, &QAbstractItemModel::dataChanged, preview_.get(), later);
    }
    return *preview_;
}

// The paths that can be previewed, in the order of the rows. Only path providers use a path as the
// row's id; a calculation or a process is left out.
QStringList LauncherActions::previewPaths() const {
    QStringList paths;
    for (const SearchHit& row : controller_.results())
        if (LauncherListState::pathProviders().contains(row.providerID)) paths << row.id;
    return paths;
}

void LauncherActions::followSelection() {
    // A hidden preview is not kept up to date; toggleQuickLook() passes fresh paths and the
    // current selection anyway.
    if (preview_ && preview_->isVisible()) preview_->follow(previewPaths(), controller_.selectedID());
}

void LauncherActions::toggleQuickLook() {
    const QStringList paths = previewPaths();
    // Tested before preview() is called, so a list without files does not build the window.
    if (paths.isEmpty()) return;
    preview().toggle(paths, controller_.selectedID());
}

bool LauncherActions::quickLookVisible() const {
    return preview_ && preview_->isVisible();
}

void LauncherActions::hideQuickLook() {
    if (preview_ && preview_->isVisible()) preview_->hide();
}

// Returns the user's answer, so the caller stands still until the alert is closed. Callers that
// need the panel meanwhile hold a KeepOpen around the call.
Alert::Response LauncherActions::ask(Alert::Request request) {
    return services_.alert->run(request);
}

std::optional<SearchHit> LauncherActions::fileHit() const {
    std::optional<SearchHit> hit = controller_.selectedHit();
    // Recent documents are files too: their ids are paths.
    if (!hit || (hit->providerID != ProviderID::files && hit->providerID != ProviderID::recent)) return std::nullopt;
    return hit;
}

// MARK: uninstalling

void LauncherActions::beginUninstall(const QString& appPath) {
    const AppUninstaller::Checked checked = AppUninstaller::check(appPath);
    // A refused application leaves the pending record and the rows as they were, so there is
    // nothing new to confirm.
    if (checked.refusal) {
        Alert::Request request;
        request.message = Text::notUninstalled;
        request.informativeText = checked.refusal->description();
        request.style = Alert::Style::warning;
        request.regularWhileShown = true;
        request.parent = controller_.panel();
        const LauncherController::KeepOpen keep(controller_);
        ask(request);
        return;
    }
    const QString name = applicationName(appPath);
    const QList<AppUninstaller::Item> items = AppUninstaller::related(appPath, checked.bundleID);
    // confirmUninstall() works from this stored list and not from the rows, so what is shown and
    // what is moved come from the same lookup.
    controller_.setPendingUninstall(LauncherController::PendingUninstall{name, checked.bundleID, items});
    controller_.replaceRows(uninstallRows(items));
    // A long name gives way before the count and size after it.
    const QString summary = uninstallSummary(name, items);
    // The last argument is the length of everything after the name, the part to keep: for
    // "Zeichner" that is the whole summary less its first 8 characters.
    controller_.setStatusLine(summary, Text::uninstallHelp, summary.size() - name.size());
}

void LauncherActions::confirmUninstall() {
    // A copy, because the controller's record is cleared below while the name is still needed for
    // the alerts.
    const std::optional<LauncherController::PendingUninstall> pending = controller_.pendingUninstall();
    if (!pending) return;
    // The items are held in a std::any. The pointer form of the cast gives null instead of
    // throwing when another type is stored, and the list is then empty.
    const auto* stored = std::any_cast<QList<AppUninstaller::Item>>(&pending->items);
    const QList<AppUninstaller::Item> items = stored ? *stored : QList<AppUninstaller::Item>();
    const QStringList failed = AppUninstaller::moveToTrash(items, pending->bundleID);
    controller_.setPendingUninstall(std::nullopt);
    // The panel is hidden before the result is shown, so the alerts below have neither a parent
    // nor a KeepOpen.
    controller_.hide(true);

    Alert::Request request;
    request.regularWhileShown = true;
    if (failed.isEmpty()) {
        // The suppression silences only the success message; a partial failure further down is
        // reported regardless.
        if (UserDefaults::boolForKey(uninstallSuppressedKey)) return;
        request.message = pending->name + Text::inTrash;
        request.informativeText = QString::number(items.size()) + Text::objectsMoved;
        request.style = Alert::Style::informational;
        request.showsSuppressionButton = true;
        // Written only when the box was ticked; an unticked box leaves the setting alone.
        if (ask(request).suppressed) UserDefaults::setBool(uninstallSuppressedKey, true);
        return;
    }
    request.message = pending->name + Text::partly;
    // The failed paths are subtracted from the total: 5 items with 2 failures read "3 von 5
    // Objekten sind im Papierkorb.", followed by the two paths, one per line.
    request.informativeText = QString::number(items.size() - failed.size()) + Text::of +
                              QString::number(items.size()) + Text::objectsInTrash + Text::leftBehind +
                              failed.join(QLatin1Char('\n'));
    request.style = Alert::Style::warning;
    ask(request);
}

// MARK: the tray, moving and copying

void LauncherActions::toggleTray() {
    const std::optional<SearchHit> hit = fileHit();
    if (!hit) return;
    FileTray& tray = FileTray::shared();
    const bool added = tray.toggle(hit->id);
    // Counted after the toggle, so the number already includes the file just added or leaves out
    // the one just removed.
    const QString count = QString::number(tray.paths().size());
    if (added)
        controller_.setStatusLine(Text::inTray + count, Text::trayMoveHint);
    else
        controller_.setStatusLine(Text::outOfTray + count);
    controller_.reloadRows();
}

void LauncherActions::beginOperation(FileOperation operation) {
    // The tray goes before the selection: with even one file in it, the selected row is ignored.
    // Without either, nothing starts.
    QList<QUrl> sources = FileTray::shared().urls();
    if (sources.isEmpty()) {
        const std::optional<SearchHit> hit = fileHit();
        if (!hit) return;
        sources << QUrl::fromLocalFile(hit->id);
    }
    // Taken now because the list is moved into the pending record on the next line, while the
    // status line still needs the number.
    const auto count = sources.size();
    controller_.setPendingOperation(LauncherController::PendingOperation{operation, std::move(sources)});
    // From here the panel picks the target: folder mode, an empty field and a fresh folder search.
    // The sources wait in the pending record until completeOperation() gets the folder.
    controller_.setActiveMode(QueryMode::folders);
    controller_.setFieldText(QString());
    controller_.engine().search(QString(), QueryMode::folders);
    controller_.holdStatusLine((operation == FileOperation::move ? Text::moveTo : Text::copyTo) +
                                   QStringLiteral(": ") + QString::number(count) + Text::filesCount,
                               Text::typeFolder);
}

void LauncherActions::completeOperation(const QString& folderPath) {
    const std::optional<LauncherController::PendingOperation> pending = controller_.pendingOperation();
    if (!pending) return;
    QStringList sources;
    for (const QUrl& url : pending->sources)
        sources << url.toLocalFile();
    const FileOperations::Outcome outcome = FileOperations::perform(pending->operation, sources, folderPath);

    Alert::Request request;
    request.regularWhileShown = true;
    if (!outcome.ok()) {
        // Items done before the problem stay done, and the tray forgets those that moved away. A moved
        // item is no source any more: another try into another folder takes only the rest.
        if (outcome.count > 0) {
            // Cutting off the first items relies on the sources being handled in order: with 5
            // sources and a count of 2, the last 3 stay pending. After a copy the pending list
            // stays whole, since its sources are all still there.
            FileTray::shared().prune();
            if (pending->operation == FileOperation::move)
                controller_.setPendingOperation(LauncherController::PendingOperation{
                    pending->operation, pending->sources.mid(outcome.count)});
        }
        // The record is not cleared on this path and the panel is not hidden, so the user can
        // choose another folder straight away.
        request.message = Text::not_ + verb(pending->operation);
        request.informativeText = outcome.error->description();
        request.style = Alert::Style::warning;
        request.parent = controller_.panel();
        const LauncherController::KeepOpen keep(controller_);
        ask(request);
        return;
    }
    // Cleared only after full success, so the same operation cannot be completed twice.
    controller_.setPendingOperation(std::nullopt);
    FileTray::shared().prune();
    controller_.hide(true);
    request.message = QString::number(outcome.count) + Text::files + verb(pending->operation);
    request.informativeText = Text::target + AppPaths::abbreviatingHome(folderPath, home());
    request.style = Alert::Style::informational;
    request.buttons = {Text::good, Text::undo};
    // Buttons are numbered from firstButton in list order, so the second one, "Rückgängig", is
    // firstButton + 1. Any other answer keeps the result.
    if (ask(request).code == Alert::firstButton + 1) FileOperations::undoLast();
}

// MARK: clipboard, snippets, processes, keep-awake

void LauncherActions::refreshClipboardList() {
    // In another mode a clipboard search would replace rows that have nothing to do with the note,
    // so the refresh is skipped unless the clipboard list was forced open.
    if (controller_.activeMode() != QueryMode::clipboard && !ClipboardProvider::forcedOpen) return;
    // Searches with the text still in the field, so the user's filter survives the refresh.
    controller_.engine().search(controller_.fieldText(), QueryMode::clipboard);
}

void LauncherActions::editClipboardNote(const QString& id, const std::optional<QString>& current) {
    Alert::Request request;
    request.message = Text::note;
    request.informativeText = Text::noteExplanation;
    request.style = Alert::Style::informational;
    request.buttons = {Text::save, Text::cancel};
    // An entry without a note starts with an empty field, which shows the placeholder.
    request.textField = Alert::TextField{current.value_or(QString()), Text::notePlaceholder, noteFieldSize};
    request.regularWhileShown = true;
    request.parent = controller_.panel();
    // Declared outside the block so that KeepOpen ends with the alert, before the note is stored
    // and the list searched again.
    Alert::Response response;
    {
        const LauncherController::KeepOpen keep(controller_);
        response = ask(request);
    }
    if (response.code != Alert::firstButton) return;
    // The text is passed on as typed, so an emptied field arrives as an empty string and not as a
    // cancel.
    services_.clipboard().setNote(response.text, id);
    refreshClipboardList();
}

void LauncherActions::useSnippet(const QString& id) {
    // The notice "no snippets" shares its id with a snippet named "empty" and must never insert it.
    for (const SearchHit& row : controller_.results()) {
        if (row.id != id) continue;
        if (SnippetProvider::isNotice(row)) return;
        break;
    }
    // Cuts by length without looking at the prefix: "snip:gruss" gives "gruss", but an id without
    // the prefix would lose its first five characters.
    const QString key = id.mid(snippetPrefix.size());
    std::optional<Snippet> snippet;
    // Looked up again instead of taken from the row, so the current content is used; a snippet
    // deleted meanwhile ends the call with nothing changed.
    for (const Snippet& candidate : Snippets::all()) {
        if (candidate.id() == key) {
            snippet = candidate;
            break;
        }
    }
    if (!snippet) return;

    const QStringList questions = Snippets::prompts(snippet->content);
    QHash<QString, QString> answers;
    if (!questions.isEmpty()) {
        // One frame for the whole series, so the desktop does not see the program come and go between
        // two questions.
        const LauncherController::KeepOpen keep(controller_);
        const Activation::RegularScope regular;
        for (const QString& question : questions) {
            Alert::Request request;
            request.message = question;
            request.informativeText = Text::insertedInto.arg(snippet->title);
            request.style = Alert::Style::informational;
            request.buttons = {Text::next, Text::cancel};
            request.textField = Alert::TextField{QString(), QString(), questionFieldSize};
            request.parent = controller_.panel();
            const Alert::Response response = ask(request);
            // Cancelling any one question abandons the whole snippet. Neither the panel nor the
            // clipboard has been touched yet, so there is nothing to restore.
            if (response.code != Alert::firstButton) return;
            // Keyed by the question's text, which is how expand() receives the answers.
            answers.insert(question, response.text);
        }
    }
    // Read before clear() below wipes it, because the expansion is given the previous clipboard
    // text. An empty clipboard is passed as no value rather than as an empty string.
    const QString before = services_.pasteboard->plainText();
    const QString text = Snippets::expand(snippet->content, answers,
                                          before.isEmpty() ? std::nullopt : std::optional<QString>(before),
                                          services_.clock->nowDateTime().toLocalTime());
    controller_.hide(true);
    services_.pasteboard->clear();
    services_.pasteboard->setText(text);
}

void LauncherActions::endProcess(const QString& id, bool force) {
    QString digits = id;
    digits.remove(processPrefix);
    const std::optional<std::int64_t> number = DecimalParser::parseInt64(digits);
    // Checked while still 64 bits wide: cast without this test, 4294967297 would turn into process
    // 1.
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max())
        return;
    const auto pid = static_cast<std::int32_t>(*number);
    std::optional<RunningProcess> process;
    // Read afresh, so a process that has ended since the row was made is not found and no question
    // appears. The question then names what runs under this number now, and that same record is
    // the one ended.
    for (const RunningProcess& candidate : Processes::all()) {
        if (candidate.pid == pid) {
            process = candidate;
            break;
        }
    }
    if (!process) return;
    // A reference into the optional above, which must therefore stay unchanged until the status
    // text is built.
    const QString& name = process->name;

    Alert::Request request;
    request.message = force ? Text::forceQuitQuestion(name) : Text::quitQuestion(name);
    request.informativeText = force ? Text::forceQuitExplanation : Text::quitExplanation;
    request.buttons = {force ? Text::forceQuit : Text::quit, Text::cancel};
    request.style = force ? Alert::Style::critical : Alert::Style::warning;
    request.regularWhileShown = true;
    request.parent = controller_.panel();
    // Outside the block for the same reason as in editClipboardNote(): KeepOpen covers the
    // question only, not the wait for the process to end.
    Alert::Response response;
    {
        const LauncherController::KeepOpen keep(controller_);
        response = ask(request);
    }
    if (response.code != Alert::firstButton) return;

    const Processes::KillResult result = force ? Processes::forceQuit(*process) : Processes::quit(*process);
    QString status;
    QString instruction;
    switch (result.kind) {
    case Processes::KillResult::Kind::ended: status = Text::ended(name); break;
    case Processes::KillResult::Kind::stillRunning:
        // The same result has two readings. After a polite request the program is not responding,
        // and the hint points to the forced way; after a forced one the rights are missing, and
        // there is no further step to suggest.
        status = force ? Text::stillRunning(name) : Text::notResponding(name);
        if (!force) instruction = Text::notRespondingHelp;
        break;
    case Processes::KillResult::Kind::refused: status = result.message; break;
    }
    // The list is searched again with the same text whatever the result, and the outcome is put in
    // the status line after that.
    controller_.engine().search(controller_.fieldText(), QueryMode::processes);
    controller_.holdStatusLine(status, instruction);
}

void LauncherActions::applyCaffeine() {
    const Caffeine::Intent intent = Caffeine::parse(controller_.fieldText());
    // The field is left as typed, so the user can correct the entry with the help text in view.
    if (intent.which() == Caffeine::Intent::Case::invalid) {
        controller_.setStatusLine(QString(), Text::caffeineHelp);
        return;
    }
    // The service keeps a refusal until the next hold (its row goes on showing it); the status line
    // answers this request, so a switch-off that worked reports the new state, not the old refusal.
    const bool stops = intent.which() == Caffeine::Intent::Case::off ||
                       (intent.which() == Caffeine::Intent::Case::toggle && Caffeine::isAwake());
    // Has to follow the computation of stops, because a toggle changes what isAwake() returns:
    // read afterwards, a toggle that switched off would look like one that switched on, and an old
    // refusal would be shown.
    Caffeine::apply(intent);
    const std::optional<QString> refusal = stops ? std::nullopt : Caffeine::lastError();
    // The state is described after the change, so without a refusal the line tells what holds now.
    const QString status = refusal.value_or(Caffeine::describeState());
    // The request is used up: the field is emptied and the mode's list searched afresh, so a
    // further Enter does not repeat the same entry.
    controller_.setFieldText(QString());
    controller_.engine().search(QString(), QueryMode::wach);
    controller_.holdStatusLine(status);
}
