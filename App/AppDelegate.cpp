/*
 * Runs the desktop program from launch to quit: applicationDidFinishLaunching builds the launcher
 * controller, registers the hot keys, subscribes to in-process requests, puts up the tray item and
 * then starts the background checks. Hot keys, tray entries and hub requests lead to the same
 * small set of methods, which open or hide the launcher, the settings, the help and the screenshot
 * viewer. The outside world is reached largely through services_, so a test can swap those parts.
 * The main hot key's refused state is kept in mainHotkeyRefused_, because the tray menu and the
 * settings window may be made after the registration that set it.
 */
#include "App/AppDelegate.h"

#include "App/RealLauncher.h"
#include "App/WindowedStart.h"

#include "Core/Clipboard/ClipEntry.h"
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Keys/HotKey.h"
#include "Core/Keys/Settings.h"
#include "Core/NotificationHub.h"
#include "Core/System/Caffeine.h"
#include "Core/Text.h"
#include "Platform/Console.h"
#include "Platform/Desktop/Activation.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/Log.h"
#include "Platform/ServiceSet.h"
#include "Platform/Storage/UserDefaults.h"
#include "Platform/X11/Pasteboard.h"
#include "UI/Alert.h"
#include "UI/Launcher/LauncherController.h"
#include "UI/Launcher/LauncherPanel.h"
#include "UI/Screenshot/ScreenshotViewer.h"
#include "UI/Symbols.h"
#include "UI/SyntaxHelpWindow.h"
#include "UI/TrayMenu.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

const char* const updateAvailableText = "Update verfuegbar: ";
// The version comes from the network: logged escaped (one line stays one line) and cut to a sane length.
constexpr qsizetype loggedVersionLength = 64;
// Warnings and failures of the self-test get different prefixes, since both go to the same log and
// only failures also raise an alert.
const char* const warningPrefix = "Warnung: ";
const char* const failurePrefix = "SELBSTTEST FEHLGESCHLAGEN: ";
const char* const startAnywayText = "Trotzdem starten";
const char* const screenshotFailedTitle = "Bildschirmfoto nicht möglich";
const char* const permissionTitle = "Bildschirmaufnahme muss erlaubt werden";
// A comma ends a paragraph; neighbouring literals without one are joined by the language. The five
// literals here therefore make four paragraphs, and a lost comma would silently merge two of them.
const char* const permissionParagraphs[] = {
    "Die Arbeitsumgebung lässt kein Programm den Bildschirm sehen, ohne dass du es einmal erlaubst — das gilt "
    "auch für Bildschirmfotos.",
    "Systemeinstellungen › Datenschutz › Bildschirmaufnahme › Tastlin einschalten.",
    "Danach muss Tastlin einmal neu gestartet werden; die Arbeitsumgebung übernimmt die Freigabe erst dann.",
    "Um den Neustart kümmert sich Tastlin selbst, sobald der Schalter umgelegt ist.",
};
const char* const openSettingsButton = "Systemeinstellungen öffnen";
const char* const laterButton = "Später";
const char* const trayIconSymbol = "magnifyingglass.circle";

// Showing comes first, because raising and activating act on a window that is already visible. For
// a window already open behind others, show changes nothing and the other two calls do the work.
void bringForward(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

const char* const AppDelegate::trayMissingText =
    "kein Infobereich (Tray) auf diesem Desktop — Tastlin bleibt über die Tastenkürzel und \"tastlin --show\" "
    "erreichbar";
const char* const AppDelegate::selfTestPassedText = "Selbsttest bestanden";
const char* const AppDelegate::selfTestFailedTitle = "Tastlin: Selbsttest fehlgeschlagen";

QString AppDelegate::hotkeyUnavailableText(const KeyCombo& combo) {
    return QStringLiteral("hotkey ") + combo.display + QStringLiteral(" unavailable — use the tray menu or \"tastlin --show\" instead");
}

// Needs a live application object: applicationFilePath is read at once, and the timer behind later
// uses qApp as its context when it is called.
AppDelegate::Services AppDelegate::Services::standard() {
    Services s;
    s.makeController = RealLauncher::make;
    s.restoreKeepAwake = [] { Caffeine::restore(); };
    s.startClipboardHistory = [] { ClipboardHistory::shared().start(); };
    s.checkUpdatesAtLaunch = [] { return Settings::checkUpdatesAtLaunch(); };
    s.checkForUpdates = [](std::function<void(const UpdateCheck::Result&)> completion) {
        UpdateCheck::run(nullptr, std::move(completion));
    };
    s.runSelfCheck = [](SelfCheck::Completion completion) { SelfCheck::run(std::move(completion)); };
    s.capture = [] { return Screenshot::capture(); };
    s.saveScreenshot = [](const QByteArray& png) { return Screenshot::saveToDisk(png); };
    s.recordScreenshot = [](const Screenshot::Result& shot) {
        ClipboardHistory::shared().recordScreenshot(shot.png, shot.size, shot.text);
    };
    s.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    s.later = [](int milliseconds, std::function<void()> step) {
        // With qApp as context the step runs in the application's thread and is dropped once the
        // application object is gone. The step must still check by itself whether the delegate
        // exists.
        QTimer::singleShot(milliseconds, qApp, std::move(step));
    };
    s.quit = [] { QCoreApplication::quit(); };
    s.alert = Alert::standard();
    s.workspace = Workspace::system();
    s.pasteboard = Pasteboard::general();
    s.settings = SettingsWindow::Services::standard();
    // The settings window gets the same alert and workspace objects as the delegate, in place of
    // those its own standard set brought along.
    s.settings.alert = s.alert;
    s.settings.workspace = s.workspace;
    s.programPath = QCoreApplication::applicationFilePath();
    return s;
}

AppDelegate::AppDelegate() : AppDelegate(Services::standard()) {}

AppDelegate::AppDelegate(Services services) : services_(std::move(services)) {
    // The names in the text stand in the same order as the values after it, fifteen of each. A new
    // required service has to be added in both places at the same position, or the names no longer
    // match the values. The methods below call these services without testing them first.
    ServiceSet::require(
        "AppDelegate",
        "makeController restoreKeepAwake startClipboardHistory checkUpdatesAtLaunch checkForUpdates "
        "runSelfCheck capture recordScreenshot saveScreenshot trayAvailable later quit alert workspace "
        "pasteboard",
        services_.makeController, services_.restoreKeepAwake, services_.startClipboardHistory,
        services_.checkUpdatesAtLaunch, services_.checkForUpdates, services_.runSelfCheck, services_.capture,
        services_.recordScreenshot, services_.saveScreenshot, services_.trayAvailable, services_.later,
        services_.quit, services_.alert, services_.workspace, services_.pasteboard);
}

// The weak pointers in the closures are cleared only by the QObject base destructor, which runs
// after the members are gone. They cannot stop a hot key during teardown, so the hot keys are
// ended here while the windows and the controller still exist.
AppDelegate::~AppDelegate() {
    // The hot keys go before the controller their actions reach.
    hotKey_.reset();
    clipboardHotKey_.reset();
    closeHotKey_.reset();
    screenshotHotKey_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    // The program lives on in the tray and behind its hot keys, so closing the last window must
    // not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    Activation::setPolicy(Activation::Policy::accessory);
    // Made before the hot keys and the observers, since the launcher actions they trigger do
    // nothing without a controller.
    controller_ = services_.makeController();
    services_.restoreKeepAwake();
    // Has to run before setupStatusItem: there is no tray menu yet, so the result is only stored
    // in mainHotkeyRefused_, and the menu is then made with it.
    registerHotkey(Settings::hotkey());
    registerAuxHotkeys();
    observeRequests();
    services_.startClipboardHistory();
    setupStatusItem();
    if (services_.checkUpdatesAtLaunch()) {
        QPointer<AppDelegate> self(this);
        // The answer may come after the delegate has gone, so the closure checks its weak pointer
        // before handing the result to updateChecked.
        services_.checkForUpdates([self](const UpdateCheck::Result& result) {
            if (self) self->updateChecked(result);
        });
    }
    QPointer<AppDelegate> self(this);
    // Once the start is done: the first hot key then finds the panel ready to map. (A hot key before then
    // makes the panel as it opens; the preparation is then skipped.)
    QTimer::singleShot(panelPreparationMilliseconds, this, [self] {
        if (self && self->controller_) self->controller_->prepareFirstShow();
    });
    services_.runSelfCheck([self](const SelfCheck::Report& report) {
        if (self) self->selfCheckFinished(report);
    });
}

// Also called by the settings window when the user changes the combination. The old hot key is
// dropped before the new one is requested, so the two never exist together, and after a refusal
// hotKey_ stays null.
void AppDelegate::registerHotkey(const std::optional<KeyCombo>& combo) {
    hotKey_.reset();
    if (!combo) {
        // No combination is a choice and not a refusal, so an earlier refused state is cleared
        // here.
        showMainHotkeyState(combo, false);
        return;
    }
    QPointer<AppDelegate> self(this);
    // A null result means the combination could not be registered. That is logged and passed on as
    // refused.
    hotKey_ = HotKey::create(combo->keyCode, combo->carbonModifiers, [self] {
        if (!self) return;
        self->toggleLauncher();
        self->releaseKeyboardUnlessPanelIsComing();
    });
    // This hold has to be ended again: the panel does it when one shows, and
    // releaseKeyboardUnlessPanelIsComing does it for a press that showed none. That is why the
    // action above ends with that call.
    if (hotKey_) hotKey_->setHoldsKeyboard(true);
    if (!hotKey_) Log::write(hotkeyUnavailableText(*combo));
    showMainHotkeyState(combo, !hotKey_);
}

void AppDelegate::showMainHotkeyState(const std::optional<KeyCombo>& combo, bool refused) {
    // The tray entry keeps the title it was made with until the refusal comes or goes: a stale "nicht
    // verfügbar" would send the user looking for a fault that is gone.
    if (trayMenu_ && refused != mainHotkeyRefused_) TrayMenu::retitle(*trayMenu_, combo, refused);
    // Stored only after the comparison above, which needs the previous value to notice a change.
    mainHotkeyRefused_ = refused;
    if (settingsWindow_) settingsWindow_->setMainHotkeyRefused(refused);
}

// All three are dropped before the first is created, so two settings that have swapped their
// combinations do not meet each other's old registration. An unset combination leaves its pointer
// null, as does a refused one.
void AppDelegate::registerAuxHotkeys() {
    clipboardHotKey_.reset();
    closeHotKey_.reset();
    screenshotHotKey_.reset();
    QPointer<AppDelegate> self(this);
    if (const auto combo = Settings::clipboardHotkey()) {
        clipboardHotKey_ = HotKey::create(combo->keyCode, combo->carbonModifiers, [self] {
            if (!self) return;
            self->showLauncherClipboard();
            self->releaseKeyboardUnlessPanelIsComing();
        });
        // Only the hot keys that open the panel hold the keyboard. The screenshot and close keys
        // below open none, so they need no release step either.
        if (clipboardHotKey_) clipboardHotKey_->setHoldsKeyboard(true);
    }
    if (const auto combo = Settings::screenshotHotkey()) {
        screenshotHotKey_ = HotKey::create(combo->keyCode, combo->carbonModifiers, [self] {
            if (self) self->takeScreenshot();
        });
    }
    if (const auto combo = Settings::closeHotkey()) {
        closeHotKey_ = HotKey::create(combo->keyCode, combo->carbonModifiers, [self] {
            if (self) self->closeEverything();
        });
    }
}

void AppDelegate::observeRequests() {
    NotificationHub& hub = NotificationHub::shared();
    QPointer<AppDelegate> self(this);
    // With this object as context the observers end with it.
    hub.observe(NotificationName::TastlinOpenSettings, [self](const std::any&) {
        if (!self) return;
        // The launcher is hidden first so that it does not stay up over the window about to open.
        // The tray handlers call openSettings directly and skip this step.
        if (self->controller_) self->controller_->hide(true);
        self->openSettings();
    }, this);
    hub.observe(NotificationName::TastlinTakeScreenshot, [self](const std::any&) {
        if (self) self->takeScreenshot();
    }, this);
    hub.observe(NotificationName::TastlinCloseEverything, [self](const std::any&) {
        if (self) self->closeEverything();
    }, this);
    hub.observe(NotificationName::TastlinShowSyntaxHelp, [self](const std::any&) {
        if (!self) return;
        if (self->controller_) self->controller_->hide(true);
        self->showSyntaxHelp();
    }, this);
    // The one request that uses its payload; showStoredImage checks its type before touching it.
    hub.observe(NotificationName::TastlinShowImage, [self](const std::any& object) {
        if (self) self->showStoredImage(object);
    }, this);
}

void AppDelegate::setupStatusItem() {
    QPointer<AppDelegate> self(this);
    TrayMenu::Handlers handlers;
    handlers.openLauncher = [self] { if (self) self->openLauncher(); };
    handlers.openSettings = [self] { if (self) self->openSettings(); };
    handlers.showSyntaxHelp = [self] { if (self) self->showSyntaxHelp(); };
    handlers.revealApp = [self] { if (self) self->revealApp(); };
    handlers.quit = [self] { if (self) self->services_.quit(); };
    // The menu is given the refused state as registerHotkey left it; later changes reach it
    // through showMainHotkeyState.
    trayMenu_ = TrayMenu::make(Settings::hotkey(), std::move(handlers), mainHotkeyRefused_);
    // Made and shown whether or not a tray is there yet: the icon docks as soon as one appears, and at
    // login the panel holding the tray often starts after the program.
    trayIcon_ = std::make_unique<QSystemTrayIcon>(Symbols::icon(QString::fromUtf8(trayIconSymbol)));
    trayIcon_->setToolTip(QStringLiteral("Tastlin"));
    // The icon does not take ownership of the menu. trayMenu_ is declared before trayIcon_, so the
    // icon is destroyed first and never points at a deleted menu; keep that order.
    trayIcon_->setContextMenu(trayMenu_.get());
    // A left click opens the menu as well; most trays show the context menu only on a right click.
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click. The raw this is enough, because this object is the
        // connection's context and the connection ends with it.
        if (reason == QSystemTrayIcon::Trigger && trayMenu_) trayMenu_->popup(QCursor::pos());
    });
    trayIcon_->show();
    if (services_.trayAvailable()) return;
    // The question is asked a second time after the wait. A tray that appears after 4 of the 10
    // seconds is found then and nothing is logged.
    services_.later(trayWaitMilliseconds, [self] {
        // The hot keys and "tastlin --show" still reach the panel.
        if (self && !self->services_.trayAvailable()) Log::write(QString::fromUtf8(trayMissingText));
    });
}

// Action of the main hot key: a visible panel is hidden, otherwise the launcher is reset and
// shown. The panel pointer is tested first because the controller may not have made its panel yet.
void AppDelegate::toggleLauncher() {
    if (!controller_) return;
    if (controller_->panel() && controller_->panel()->isVisible()) {
        controller_->hide(true);
        return;
    }
    // The reset comes before show, so the panel does not appear in the state its last use left
    // behind.
    controller_->resetToGeneral();
    controller_->show();
}

void AppDelegate::releaseKeyboardUnlessPanelIsComing() {
    // The panel tells the key grabs when it has the keyboard or goes; a press that showed nothing says so.
    LauncherPanel* panel = controller_ ? controller_->panel() : nullptr;
    // Covers a missing controller, a panel not made yet and a toggle that has just hidden the
    // panel. With a visible panel the hold is left alone, since the panel ends it.
    if (!panel || !panel->isVisible()) HotKey::releaseKeyboard();
}

void AppDelegate::showLauncherClipboard() {
    if (controller_) controller_->showClipboard();
}

// The tray entry comes here and not to toggleLauncher, so choosing it while the panel is visible
// does not hide the panel.
void AppDelegate::openLauncher() {
    if (!controller_) return;
    controller_->resetToGeneral();
    controller_->show();
}

// The window is made on the first call and kept; closing it leaves the object in place for the
// next call. A changed combination runs from its callback through registerHotkey to
// showMainHotkeyState, which reports the outcome back to the window.
void AppDelegate::openSettings() {
    if (!settingsWindow_) {
        QPointer<AppDelegate> self(this);
        settingsWindow_ = std::make_unique<SettingsWindow>(
            [self](const std::optional<KeyCombo>& combo) {
                if (self) self->registerHotkey(combo);
            },
            services_.settings);
        settingsWindow_->onAuxChange = [self] {
            if (self) self->registerAuxHotkeys();
        };
        settingsWindow_->onClose = [] { Activation::setPolicy(Activation::Policy::accessory); };
        // The main hot key was registered at launch, before this window existed, so the window has
        // to be told the current state once here.
        settingsWindow_->setMainHotkeyRefused(mainHotkeyRefused_);
    }
    Activation::setPolicy(Activation::Policy::regular);
    settingsWindow_->present();
}

void AppDelegate::showSyntaxHelp() {
    if (!syntaxHelp_) syntaxHelp_ = std::make_unique<SyntaxHelpWindow>();
    Activation::setPolicy(Activation::Policy::regular);
    bringForward(*syntaxHelp_);
}

// Closes without destroying: the pointers stay set, and the settings and help windows can be
// presented again. Parts that were never opened are null and are skipped.
void AppDelegate::closeEverything() {
    if (controller_) controller_->hide(true);
    if (settingsWindow_) settingsWindow_->close();
    if (syntaxHelp_) syntaxHelp_->close();
    if (viewer_) viewer_->close();
}

void AppDelegate::revealApp() { services_.workspace->reveal(services_.programPath); }

// The pause goes through the event loop, which gives the hide time to take effect before
// captureNow runs. Capturing directly from here would still find the panel on the screen.
void AppDelegate::takeScreenshot() {
    if (controller_) controller_->hide(true);
    // With this object as context the step is dropped when the delegate is gone.
    QTimer::singleShot(services_.screenshotDelayMilliseconds, this, [this] { captureNow(); });
}

// Only a captured result gets past the switch. A failure is shown to the user, a cancelled capture
// ends without a word, and a missing permission leads to askForCapturePermission.
void AppDelegate::captureNow() {
    const Screenshot::Result result = services_.capture();
    switch (result.kind) {
    case Screenshot::Result::Kind::failed: {
        Alert::Request request;
        request.message = QString::fromUtf8(screenshotFailedTitle);
        request.informativeText = result.message;
        request.style = Alert::Style::warning;
        request.regularWhileShown = true;
        services_.alert->run(request);
        return;
    }
    case Screenshot::Result::Kind::cancelled: return;
    case Screenshot::Result::Kind::needsPermission: askForCapturePermission(); return;
    case Screenshot::Result::Kind::captured: break;
    }
    // Decoded before anything is stored, so bytes that are no readable picture neither replace the
    // clipboard's content nor enter the history.
    const QImage image = QImage::fromData(result.png, "PNG");
    if (image.isNull()) return;
    services_.pasteboard->clear();
    services_.pasteboard->setImage(result.png);
    services_.recordScreenshot(result);
    // The setting is tested first, so nothing is written when it is off. Setting off gives false,
    // setting on with a returned path gives false, and setting on with no path gives true.
    const bool notSaved = Settings::saveScreenshots() && !services_.saveScreenshot(result.png);
    showViewer(image, result.png, result.text, false);
    // Said where a failed save by hand says it.
    if (notSaved) viewer_->showSaved(std::nullopt);
}

void AppDelegate::showViewer(const QImage& image, const QByteArray& png, const std::optional<QString>& text,
                             bool fromHistory) {
    Activation::setPolicy(Activation::Policy::regular);
    // Each picture gets a new viewer, and the assignment destroys the one before it. Do not keep a
    // pointer from viewer() across this call.
    viewer_ = std::make_unique<ScreenshotViewer>(image, png, text, fromHistory, services_.pasteboard);
    bringForward(*viewer_);
}

void AppDelegate::showStoredImage(const std::any& object) {
    // The pointer form of any_cast returns null for an empty or differently typed payload, where
    // the value form would throw.
    const ClipEntry* entry = std::any_cast<ClipEntry>(&object);
    if (!entry || !entry->isImage()) return;
    const QImage image = QImage::fromData(*entry->imagePNG, "PNG");
    if (image.isNull()) return;
    // A stored picture is only displayed: it is not copied to the clipboard, recorded or saved
    // again, and no text is passed along with it.
    showViewer(image, *entry->imagePNG, std::nullopt, true);
}

void AppDelegate::askForCapturePermission() {
    Alert::Request request;
    request.message = QString::fromUtf8(permissionTitle);
    QStringList paragraphs;
    for (const char* paragraph : permissionParagraphs)
        paragraphs << QString::fromUtf8(paragraph);
    request.informativeText = paragraphs.join(QStringLiteral("\n\n"));
    request.style = Alert::Style::warning;
    request.buttons = {QString::fromUtf8(openSettingsButton), QString::fromUtf8(laterButton)};
    request.regularWhileShown = true;
    // The first button is the one that opens the system settings. Any other answer ends here, and
    // the next capture that lacks the permission asks again.
    if (services_.alert->run(request).code != Alert::firstButton) return;
    Screenshot::openSystemSettings();
    // Neither closure captures anything, so they do not depend on this delegate still existing
    // when they run.
    Screenshot::onceAllowed(1.0, 300.0, [] { return Screenshot::captureAllowed(); }, [] {
        Screenshot::relaunch([] { return WindowedStart::startReplacement(); });
    });
}

// Warnings are only logged and do not count against the result: two warnings and no failure give
// two warning lines followed by the passed line. Failures are logged one by one and then shown
// together in one alert.
void AppDelegate::selfCheckFinished(const SelfCheck::Report& report) {
    for (const QString& warning : report.warnings)
        Log::write(QString::fromUtf8(warningPrefix) + warning);
    if (report.failures.isEmpty()) {
        Log::write(QString::fromUtf8(selfTestPassedText));
        return;
    }
    for (const QString& failure : report.failures)
        Log::write(QString::fromUtf8(failurePrefix) + failure);
    Alert::Request request;
    request.message = QString::fromUtf8(selfTestFailedTitle);
    request.informativeText = report.failures.join(QStringLiteral("\n\n"));
    request.style = Alert::Style::warning;
    request.buttons = {QString::fromUtf8(startAnywayText)};
    request.regularWhileShown = true;
    // The answer is not used: there is a single button, and the program is already running by now.
    services_.alert->run(request);
}

void AppDelegate::updateChecked(const UpdateCheck::Result& result) {
    // The result holds one of several alternatives. Anything but an answer gives null here, so a
    // check that brought no answer stays silent, as does an answer that is not newer.
    const auto* answer = std::get_if<UpdateCheck::Answer>(&result);
    if (!answer || !answer->isNewer) return;
    Log::write(QString::fromUtf8(updateAvailableText) +
               Console::escaped(Text::cut(answer->version, loggedVersionLength)));
    Activation::setPolicy(Activation::Policy::regular);
    // A static call, so the offer can be made without a settings window having been created.
    SettingsWindow::offerUpdate(*answer, *services_.alert, *services_.workspace);
    Activation::setPolicy(Activation::Policy::accessory);
}
