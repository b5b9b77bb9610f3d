/*
 * Builds a settings window of three tabbed pages and ties its controls to the stored settings and
 * the desktop's services. The constructor checks its services, reads the running desktop and only
 * then builds the pages, because the help texts depend on that desktop. Most controls write to
 * Settings the moment they change; the main hot key goes through storeHotkey, which also refreshes
 * the conflict note and tells the owner. Keys reach the window by two routes: the callbacks set in
 * buildUI, and an application-wide event filter for the scroll keys. Alerts run synchronously and
 * return the pressed button, so the hot key check and the update offer read top to bottom around
 * them.
 */
#include "UI/Settings/SettingsWindow.h"

#include "Core/Keys/Command.h"
#include "Core/Keys/Commands.h"
#include "Core/Keys/HotKey.h"
#include "Core/Keys/Settings.h"
#include "Core/Keys/SystemHotkeys.h"
#include "Core/NotificationHub.h"
#include "Core/System/Screenshot.h"
#include "Platform/Desktop/Autostart.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/ServiceSet.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/X11/Pasteboard.h"
#include "UI/Alert.h"
#include "UI/Settings/KeyPopUpButton.h"
#include "UI/Settings/SettingsStyle.h"
#include "UI/Settings/ShortcutRecorder.h"
#include "UI/Settings/SnippetsTab.h"
#include "UI/Widgets/EditShortcuts.h"
#include "UI/Widgets/FlippedView.h"
#include "UI/Widgets/KeyButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Sizes in device-independent pixels.
constexpr QSize contentSize{760, 680};
constexpr QSize smallestSize{640, 480};
constexpr int tabsMargin = 8;
constexpr int footerGap = 6;
constexpr int footerLeft = 14;
constexpr int footerSize = 10;
constexpr int generalSpacing = 14;
constexpr QMargins generalInsets{24, 20, 24, 20}; // left, top, right, bottom
constexpr int bodyWidth = 460;
constexpr int rowSpacing = 10;
// Limits the height of the conflict note under the main hot key, so a long note cannot push the
// rest of the page far down.
constexpr int noteLines = 3;
constexpr int updateLabelWidth = 280;
constexpr QMargins commandsMargins{16, 12, 16, 12};
constexpr int commandsSpacing = 10;
constexpr QMargins commandsInsets{4, 4, 22, 12};
constexpr int commandRowSpacing = 12;
constexpr int commandTitleSize = 13;
// A command's text column moves between these two widths as the window is resized; commandRow
// applies both to the column and to the explanation inside it.
constexpr int commandColumnMinimum = 300;
constexpr int commandColumnPreferred = 440;

// Counted in timer ticks: the length of a tick comes from services_.countdownStepMilliseconds, so
// a shorter step makes the whole check shorter without changing the numbers shown.
constexpr int countdownSeconds = 20;
// Passed to Alert::stop when checkHotkey ends its waiting alert itself. The result is then judged
// by the set of arrived names, so pressing the button early, a full set and a timeout all lead to
// the same evaluation.
constexpr int allArrived = -1000;
constexpr int countdownOver = -1001;

// The window's texts. Key combinations are shown with the PC key names the rest of the program uses.
namespace Text {
const QString windowTitle = QStringLiteral("Tastlin — Einstellungen");
const QString footer = QStringLiteral("Tastatur:  Strg+Tab Seite  ·  Strg+1–3 direkt  ·  Tab nächstes Feld  ·  "
                                      "Leertaste bedient  ·  ↑↓ blättern  ·  Esc schließen");
const QString generalTab = QStringLiteral("Allgemein");
const QString snippetsTab = QStringLiteral("Textbausteine");
const QString commandsTab = QStringLiteral("Befehle & Kürzel");

const QString shortcutsHeading = QStringLiteral("Tastenkürzel");
const QString openWith = QStringLiteral("Tastlin öffnen mit");
const QString clipboardRow = QStringLiteral("Zwischenablage öffnen");
const QString closeRow = QStringLiteral("Fenster schließen (von überall)");
const QString screenshotRow = QStringLiteral("Bildschirmfoto aufnehmen");
const QString saveShots = QStringLiteral("Bildschirmfotos zusätzlich als Datei sichern (Bilder-Ordner)");
const QString captureAllowed = QStringLiteral("Bildschirmaufnahme ist erlaubt.");
const QString captureRefused = QStringLiteral("⚠︎ Bildschirmaufnahme ist NICHT erlaubt — Bildschirmfotos gehen nicht.");
const QString recorderHelp =
    QStringLiteral("Kürzel anklicken und die gewünschte Kombination drücken. Mindestens Strg, Alt oder Super muss "
                   "dabei sein, sonst schluckt das Kürzel normales Tippen. Escape allein bricht die Aufnahme ab — "
                   "Strg+Esc dagegen ist ein gültiges Kürzel.");
const QString previewRow = QStringLiteral("Vorschau");
// The order here is the order in the pop-up. Each entry is stored there with the raw value of its
// key, which quickLookKeyChanged turns back into the enum value.
const std::pair<Settings::QuickLookKey, QString> previewItems[] = {
    {Settings::QuickLookKey::space, QStringLiteral("Leertaste")},
    {Settings::QuickLookKey::cmdY, QStringLiteral("Strg+Y")},
    {Settings::QuickLookKey::both, QStringLiteral("Leertaste und Strg+Y")},
};
const QString previewHelp = QStringLiteral(
    "Die Leertaste ist zugleich ein normales Suchzeichen. Sie löst die Vorschau deshalb nur aus, während du mit "
    "den Pfeiltasten in der Liste unterwegs bist — wer „jahres bericht“ tippt, bekommt ein Leerzeichen. Strg+Y "
    "geht immer.\n\nDie Einstellungen erreichst du außerdem jederzeit mit Strg+, — auch aus dem Suchfenster "
    "heraus.");
const QString freeingHeading = QStringLiteral("Alt+Leertaste für Tastlin verwenden");
// Who holds Alt+Leertaste, the way to free it and the way by hand when no settings program opens, for the
// desktop that runs: GNOME gives it to the window menu, KDE Plasma to KRunner, and most window managers
// without a desktop bind it themselves (Openbox's and Xfce's defaults open their window menu).
struct Freeing {
    // The first paragraph on the page: who holds the combination, with freeingSwap appended to
    // lead over to the steps.
    QString body;
    // Numbered steps with their own line breaks, shown as one plain-text label.
    QString steps;
    // Not on the page itself: openKeyboardShortcuts shows it in an alert when no settings program
    // could be opened.
    QString byHand;
};
// Must stay above the three Freeing constants. Constants in one source file are initialised in the
// order they are written, and each of the three appends this text while it is being built.
const QString freeingSwap = QStringLiteral(
    "\n\nEin Tausch geht nur von Hand; Tastlin ändert keine fremden Kurzbefehle. Der Weg dauert eine halbe "
    "Minute:");
const Freeing gnomeFreeing{
    QStringLiteral("Alt+Leertaste gehört unter GNOME dem Fenstermenü, Strg+Leertaste oft der Eingabemethode. "
                   "Solange das so ist, bekommt Tastlin die Kombination nie zu sehen — der Druck landet beim "
                   "Desktop, und hier passiert einfach nichts.") +
        freeingSwap,
    QStringLiteral(
        "  1.  Auf „Systemeinstellungen öffnen“ klicken — die Tastatureinstellungen erscheinen direkt.\n"
        "  2.  „Tastenkürzel anzeigen und anpassen“ und dort „Fenster“ wählen.\n"
        "  3.  Bei „Fenstermenü aktivieren“ auf die Tastenkombination klicken und eine andere drücken (oder sie mit "
        "der Rücktaste abschalten).\n"
        "  4.  Hierher zurückkommen und oben Alt+Leertaste auswählen."),
    QStringLiteral("Bitte von Hand: Systemeinstellungen › Tastatur › Tastenkürzel anzeigen und anpassen › Fenster › "
                   "Fenstermenü aktivieren."),
};
const Freeing kdeFreeing{
    QStringLiteral("Alt+Leertaste gehört unter KDE Plasma KRunner, Strg+Leertaste oft der Eingabemethode. Solange "
                   "das so ist, bekommt Tastlin die Kombination nie zu sehen — der Druck landet bei KRunner, und "
                   "hier passiert einfach nichts.") +
        freeingSwap,
    QStringLiteral("  1.  Auf „Systemeinstellungen öffnen“ klicken — die Kurzbefehle erscheinen direkt.\n"
                   "  2.  In der Liste „KRunner“ wählen.\n"
                   "  3.  Bei „KRunner“ die Kombination Alt+Leertaste entfernen und „Anwenden“ drücken — Alt+F2 "
                   "öffnet KRunner weiterhin.\n"
                   "  4.  Hierher zurückkommen und oben Alt+Leertaste auswählen."),
    QStringLiteral("Bitte von Hand: Systemeinstellungen › Kurzbefehle › KRunner › Alt+Leertaste entfernen."),
};
const Freeing windowManagerFreeing{
    QStringLiteral("Alt+Leertaste belegen viele Fenstermanager in ihren eigenen Tastenbelegungen — Openbox und "
                   "Xfce öffnen damit ihr Fenstermenü. Solange das so ist, bekommt Tastlin die Kombination nie zu "
                   "sehen — der Druck landet beim Fenstermanager, und hier passiert einfach nichts.") +
        freeingSwap,
    QStringLiteral(
        "  1.  Die Tastenbelegungen des Fenstermanagers öffnen: „Systemeinstellungen öffnen“ findet das "
        "Einstellungsprogramm des Desktops, wenn es eines gibt; Openbox liest sie aus ~/.config/openbox/rc.xml.\n"
        "  2.  Die Belegung von Alt+Leertaste entfernen oder auf eine andere Kombination legen (bei Openbox der "
        "Eintrag <keybind key=\"A-space\">) und die Einstellungen neu laden (openbox --reconfigure).\n"
        "  3.  Hierher zurückkommen und oben Alt+Leertaste auswählen."),
    QStringLiteral("Bitte von Hand: in den Tastenbelegungen des Fenstermanagers Alt+Leertaste freigeben — bei "
                   "Openbox in ~/.config/openbox/rc.xml den Eintrag <keybind key=\"A-space\"> entfernen und "
                   "„openbox --reconfigure“ ausführen."),
};
// Under the main hot key when it could not be registered and the desktop's table names no owner.
const QString hotkeyTaken = QStringLiteral(
    "%1 ließ sich nicht als Kürzel anmelden: ein anderes Programm hält die Kombination, meist der Fenstermanager. "
    "Bis sie frei ist, öffnet das Tray-Menü Tastlin — wie sie frei wird, steht weiter unten.");
// Replaces hotkeyTaken when HotKey::unavailableReason() gives a reason: then no other combination
// would help, so naming the chosen one would mislead.
const QString hotkeysUnavailable = QStringLiteral(
    "Globale Tastenkürzel gehen in dieser Sitzung nicht (sie brauchen X11). Tastlin öffnet sich über das "
    "Tray-Menü oder mit „tastlin --show“.");
const QString openSettings = QStringLiteral("Systemeinstellungen öffnen");
const QString checkKeys = QStringLiteral("Kürzel jetzt prüfen");
const QString login = QStringLiteral("Beim Anmelden starten");
const QString loginBody = QStringLiteral("Ein Launcher, der erst starten muss, hat schon verloren: warm erscheint "
                                         "das Fenster in Millisekunden, kalt braucht es rund eine Sekunde.");
const QString updatesHeading = QStringLiteral("Updates");
const QString checkUpdates = QStringLiteral("Jetzt nach Updates suchen");
const QString updateAtLaunch = QStringLiteral("Beim Programmstart nach Updates suchen");
const QString updatesBody =
    QStringLiteral("Gefragt wird nur, welche Fassung es gibt — es wird keine Kennung übertragen, auch nicht die "
                   "Ihres Rechners. Ohne Häkchen fragt Tastlin nie von selbst.");
const QString contactHeading = QStringLiteral("Kontakt");
const QString contact = QStringLiteral("Entwickler kontaktieren");
const QString contactBody = QStringLiteral(
    "Öffnet eine neue E-Mail an %1. Fragen, Fehler und Wünsche kommen alle an derselben Stelle an.");

const QString commandsHelp = QStringLiteral("Kürzel anklicken und die gewünschte Kombination drücken. Sie gelten "
                                            "im Suchfenster. Befehle ohne Kürzel erreichst du jederzeit über Strg+L.");

const QString loginFailed = QStringLiteral("Autostart ließ sich nicht ändern");

const QString searching = QStringLiteral("wird gesucht …");
const QString versionAvailable = QStringLiteral("Version %1 ist verfügbar.");
const QString upToDate = QStringLiteral("Sie haben die neueste Fassung (%1).");
const QString offerMessage = QStringLiteral("Tastlin %1 ist verfügbar");
const QString offerText = QStringLiteral("Installiert ist %1. Soll die neue Fassung im Browser geladen werden?");
const QString offerLoad = QStringLiteral("Laden");
const QString offerLater = QStringLiteral("Später");

const QString settingsFailed = QStringLiteral("Systemeinstellungen ließen sich nicht öffnen");

const QString mailSubject = QStringLiteral("Tastlin %1 (Build %2)");
const QString noMailProgram = QStringLiteral("Kein E-Mail-Programm eingerichtet");
const QString writeByHand = QStringLiteral("Bitte schreiben Sie von Hand an %1.");
const QString copyAddress = QStringLiteral("Adresse kopieren");
const QString closeButton = QStringLiteral("Schließen");

const QString checkSearch = QStringLiteral("Suche");
const QString checkClipboard = QStringLiteral("Zwischenablage");
const QString checkClose = QStringLiteral("Schließen");
const QString checkScreenshot = QStringLiteral("Bildschirmfoto");
const QString pressNow = QStringLiteral("Drück jetzt deine Kürzel");
const QString waitExplanation = QStringLiteral("\n\nIch warte 20 Sekunden und sage dir für jedes einzeln, "
                                               "ob es hier ankommt. Sie lösen dabei absichtlich nichts aus.");
const QString done = QStringLiteral("Fertig");
const QString remaining = QStringLiteral("noch %1 s");
const QString arrivedPrefix = QStringLiteral("angekommen: ");
const QString arrives = QStringLiteral("✓ %1 (%2) kommt an");
const QString missing = QStringLiteral("✗ %1 (%2) kommt NICHT an");
const QString heldBy = QStringLiteral(" — %1 hat sie auf „%2“ gelegt");
const QString heldByNobody =
    QStringLiteral(" — die Arbeitsumgebung beansprucht sie nicht, also hält sie ein anderes Programm");
const QString allArrive = QStringLiteral("Alle Kürzel kommen an");
const QString notAllArrive = QStringLiteral("Nicht jedes Kürzel kommt an");
const QString missingHint = QStringLiteral("\n\nNicht gedrückte Kürzel zählen hier als „kommt nicht an“ — "
                                           "wiederhol die Prüfung, wenn du eines vergessen hast.");
} // namespace Text

// An empty optional equals neither desktop, so an unrecognised session gets the window manager
// text, as does a desktop other than these two. The reference points to a constant and stays valid
// for the whole run.
const Text::Freeing& freeingFor(std::optional<SystemShortcuts::Desktop> desktop) {
    if (desktop == SystemShortcuts::Desktop::gnome) return Text::gnomeFreeing;
    if (desktop == SystemShortcuts::Desktop::kde) return Text::kdeFreeing;
    return Text::windowManagerFreeing;
}

// Object names of the pages. generalId is also read back: handleUnclaimedKey compares it with the
// current page to decide whether Return presses the settings button.
const QString generalId = QStringLiteral("allgemein");
const QString snippetsId = QStringLiteral("bausteine");
const QString commandsId = QStringLiteral("befehle");

// Puts the widgets side by side in a new container, which becomes their parent. The container
// itself has no parent yet, so the caller must add it to a layout, or nobody deletes it.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = rowSpacing,
             Qt::Alignment alignment = Qt::AlignVCenter) {
    auto* container = new QWidget;
    auto* line = new QHBoxLayout(container);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    for (QWidget* widget : widgets)
        line->addWidget(widget, 0, alignment);
    // Takes up the spare width at the right end, so the widgets stay together on the left at their
    // own sizes.
    line->addStretch();
    return container;
}

// The state is set before the caller connects anything, so loading a stored value cannot write it
// back.
QCheckBox* checkbox(const QString& title, bool on) {
    auto* box = new QCheckBox(title);
    KeyButton::makeKeyboardReachable(box);
    box->setChecked(on);
    return box;
}

bool isScrollKey(int key) {
    return FlippedView::isScrollKey(key);
}

// Routes the scroll keys of the window: a button or check box would move the focus with the arrow
// keys, and a scroll area would scroll by its own steps; in this window both keys scroll the page.
// Controls that use the keys themselves (text fields, the pop-up button, the tab bar) keep them.
class ScrollKeyRouter : public QObject {
public:
    // Installed on the application because the keys go to whichever widget has the focus, and
    // filtering the window alone would not see them. As a child of the window the router is
    // deleted with it, and Qt then drops the filter.
    explicit ScrollKeyRouter(SettingsWindow* window) : QObject(window), window_(window) {
        qApp->installEventFilter(this);
    }

protected:
    // Returning false lets the event go its normal way, returning true ends its delivery to this
    // widget. The cheap tests come first, since each event of the application's main thread passes
    // through here.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isScrollKey(key->key())) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Alerts and other windows of the program keep their own arrow key behaviour.
        if (widget->window() != window_) return false;
        // Covers push buttons and check boxes alike, since both derive from QAbstractButton. The
        // page is scrolled right here and the event accepted, so it does not travel on and scroll
        // a second time.
        if (qobject_cast<QAbstractButton*>(widget)) {
            window_->handleScrollKey(*key);
            key->accept();
            return true;
        }
        // The focus may be on the scroll area or on its viewport, the inner widget that shows the
        // content; both have to be caught, or the area would scroll by its own step.
        if (qobject_cast<QScrollArea*>(widget) ||
            (widget->parentWidget() && qobject_cast<QScrollArea*>(widget->parentWidget()) &&
             static_cast<QScrollArea*>(widget->parentWidget())->viewport() == widget)) {
            // Passed on to the parents, and so to the window.
            key->ignore();
            // Qt offers a key event that is not accepted to the parent widget even when a filter
            // returns true. So true only skips the scroll area's own handling, and the ignore()
            // above is what keeps the key moving upwards.
            return true;
        }
        return false;
    }

private:
    // Not guarded against deletion: the window is the router's parent and outlives it.
    SettingsWindow* window_;
};

// " — GNOME hat sie …", " — der X-Server hat sie …": the holder in the middle of a sentence.
QString inSentence(const QString& subject) {
    // Only a leading article is lowered: "Der X-Server" becomes "der X-Server", while "GNOME"
    // stays as it is because a name keeps its capital.
    if (subject.startsWith(QStringLiteral("Der ")) || subject.startsWith(QStringLiteral("Die ")))
        return subject.left(1).toLower() + subject.mid(1);
    return subject;
}

} // namespace

// Shared by all windows of the process and never reset here, so a test should compare the values
// before and after a key press.
int SettingsWindow::scrollKeysHandledForTests = 0;

// Fills in the real services. countdownStepMilliseconds is not set here and keeps the value the
// struct gives it.
SettingsWindow::Services SettingsWindow::Services::standard() {
    Services s;
    s.workspace = Workspace::system();
    s.alert = Alert::standard();
    s.pasteboard = Pasteboard::general();
    s.autostart = Autostart::system();
    s.checkForUpdates = [](std::function<void(const UpdateCheck::Result&)> completion) {
        UpdateCheck::run(nullptr, std::move(completion));
    };
    s.captureAllowed = Screenshot::captureAllowed;
    s.runningDesktop = SystemShortcuts::runningDesktop;
    return s;
}

SettingsWindow::SettingsWindow(HotkeyCallback onHotkeyChangeCallback)
    : SettingsWindow(std::move(onHotkeyChangeCallback), Services::standard()) {}

SettingsWindow::SettingsWindow(HotkeyCallback onHotkeyChangeCallback, Services services)
    : onHotkeyChange(std::move(onHotkeyChangeCallback)), services_(std::move(services)) {
    // Runs before the first service is used: calling an empty std::function two lines further down
    // would throw. The names stand in the same order as the values after them, so a new service
    // has to be added at the same place in both.
    ServiceSet::require("SettingsWindow",
                        "workspace alert pasteboard autostart checkForUpdates captureAllowed runningDesktop",
                        services_.workspace, services_.alert, services_.pasteboard, services_.autostart,
                        services_.checkForUpdates, services_.captureAllowed, services_.runningDesktop);
    // Read once and kept, so the steps on the page and the alert in openKeyboardShortcuts describe
    // the same desktop. It has to be known before buildUI.
    desktop_ = services_.runningDesktop();
    setWindowTitle(Text::windowTitle);
    resize(contentSize);
    setMinimumSize(smallestSize);
    buildUI();
}

SettingsWindow::~SettingsWindow() = default;

// The order of the addTab calls is the order of the tabs, and so also what Ctrl+1 to Ctrl+3
// select. The general page is added while still empty and filled after the other two exist.
void SettingsWindow::buildUI() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(tabsMargin, tabsMargin, tabsMargin, tabsMargin);
    layout->setSpacing(footerGap);
    tabs_ = new QTabWidget;
    tabs_->setDocumentMode(false);
    layout->addWidget(tabs_, 1);
    auto* footer = new QLabel(Text::footer);
    footer->setTextFormat(Qt::PlainText);
    footer->setFont(SettingsStyle::sized(footer->font(), footerSize));
    // The layout already insets the footer by tabsMargin, so only the difference is added: 14 - 8
    // = 6.
    footer->setContentsMargins(footerLeft - tabsMargin, 0, 0, 0);
    SettingsStyle::tint(*footer, SettingsStyle::tertiary(*footer));
    layout->addWidget(footer);

    new ScrollKeyRouter(this);

    auto* general = new QWidget;
    general->setObjectName(generalId);
    tabs_->addTab(general, Text::generalTab);
    snippetsTab_ = new SnippetsTab(services_.alert);
    snippetsTab_->setObjectName(snippetsId);
    tabs_->addTab(snippetsTab_, Text::snippetsTab);
    QWidget* commands = buildCommandTab();
    commands->setObjectName(commandsId);
    // A lone "&" would mark a mnemonic letter.
    tabs_->addTab(commands, QString(Text::commandsTab).replace(QLatin1Char('&'), QStringLiteral("&&")));
    buildGeneralTab(general);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &SettingsWindow::closeWindow);
    EditShortcuts::install(this);

    // The callbacks hold a guarded pointer, so a copy of one that outlives the window answers
    // false, meaning not handled, instead of touching a deleted object.
    const QPointer<SettingsWindow> self(this);
    onKeyEquivalent = [self](QKeyEvent& event) { return self && self->handlePageShortcut(event); };
    onUnclaimedKey = [self](QKeyEvent& event) { return self && self->handleUnclaimedKey(event); };
}

// Gives each label the same width, so the controls beside them line up. The preview row uses it
// too and joins the column although its title is not measured.
QLabel* SettingsWindow::rowLabel(const QString& title) const {
    auto* label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    // The four recorders stand in one column.
    const QFontMetrics metrics(label->font());
    // The widest of the four titles decides. If it measures 210 pixels, each label becomes 210 +
    // 10 = 220 wide, whatever its own text needs.
    int width = 0;
    for (const QString& text : {Text::openWith, Text::clipboardRow, Text::closeRow, Text::screenshotRow})
        width = std::max(width, metrics.horizontalAdvance(text));
    label->setFixedWidth(width + rowSpacing);
    return label;
}

// Builds a row for one of the secondary hot keys, identified by its settings key. The main hot key
// is built separately, because its change also has to update the conflict note.
ShortcutRecorder* SettingsWindow::recorderRow(QVBoxLayout* stack, const QString& title,
                                              const std::optional<KeyCombo>& combo, const QString& key) {
    auto* recorder = new ShortcutRecorder(combo);
    const QPointer<SettingsWindow> self(this);
    // The new combination is stored before onAuxChange runs, so a listener that reads Settings
    // sees it. Storing does not need the window; only the notification is skipped when it is gone.
    // The key is captured by value because the parameter ends with this call.
    recorder->onChange = [self, key](const std::optional<KeyCombo>& changed) {
        Settings::setCombo(key, changed);
        if (self && self->onAuxChange) self->onAuxChange();
    };
    QLabel* label = rowLabel(title);
    label->setBuddy(recorder);
    stack->addWidget(row({label, recorder}), 0, Qt::AlignLeft);
    return recorder;
}

// The permission is asked for once, while the page is built; the row does not follow a later
// change.
QWidget* SettingsWindow::screenPermissionRow() {
    QLabel* label = nullptr;
    if (services_.captureAllowed()) {
        label = SettingsStyle::body(Text::captureAllowed, bodyWidth);
    } else {
        // The desktop has no permission to grant; the warning says why screenshots fail.
        label = SettingsStyle::body(Text::captureRefused, bodyWidth);
        SettingsStyle::tint(*label, SettingsStyle::orange());
    }
    label->setObjectName(QStringLiteral("capturePermission"));
    return row({label});
}

// Fills the page from top to bottom: what is added first stands higher. The conflict label must
// exist before updateConflictNote runs at the end.
void SettingsWindow::buildGeneralTab(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* document = new FlippedView(generalSpacing, generalInsets);
    QScrollArea* scroll = document->makeScrollArea(page);
    outer->addWidget(scroll);
    QVBoxLayout* stack = document->stack();
    // Left alignment keeps a widget at its own width; without it the column would stretch buttons
    // and rows across the page.
    const auto add = [stack](QWidget* widget) { stack->addWidget(widget, 0, Qt::AlignLeft); };
    const auto body = [&add](const QString& text) { add(SettingsStyle::body(text, bodyWidth)); };
    const auto separator = [&add] { add(SettingsStyle::separator()); };
    // The button gets its parent only when it is placed in a row or in the column, so each one
    // made here must be added. Naming the window as the receiver ends the connection when the
    // window goes.
    const auto button = [](const QString& title, auto action, SettingsWindow* owner) {
        auto* made = new KeyButton(title);
        QObject::connect(made, &QPushButton::clicked, owner, action);
        return made;
    };

    add(SettingsStyle::heading(Text::shortcutsHeading));
    hotkeyRecorder_ = new ShortcutRecorder(Settings::hotkey());
    hotkeyRecorder_->setObjectName(QStringLiteral("hotkeyRecorder"));
    const QPointer<SettingsWindow> self(this);
    hotkeyRecorder_->onChange = [self](const std::optional<KeyCombo>& combo) {
        if (self) self->storeHotkey(combo);
    };
    QLabel* openWithLabel = rowLabel(Text::openWith);
    openWithLabel->setBuddy(hotkeyRecorder_);
    add(row({openWithLabel, hotkeyRecorder_}));

    conflictLabel_ = SettingsStyle::body(QString(), bodyWidth);
    SettingsStyle::tint(*conflictLabel_, SettingsStyle::orange());
    // With a line spacing of 14 pixels the limit is 14 * 3 + 2 = 44. The 2 leaves a little room so
    // the last line is not clipped.
    conflictLabel_->setMaximumHeight(QFontMetrics(conflictLabel_->font()).lineSpacing() * noteLines + 2);
    // Hidden explicitly, so it does not appear together with the page. A layout leaves no gap for
    // a hidden widget, and updateConflictNote shows it when there is something to say.
    conflictLabel_->hide();
    add(conflictLabel_);

    clipboardRecorder_ = recorderRow(stack, Text::clipboardRow, Settings::clipboardHotkey(),
                                     Settings::Key::clipboardHotkey);
    closeRecorder_ = recorderRow(stack, Text::closeRow, Settings::closeHotkey(), Settings::Key::closeHotkey);
    screenshotRecorder_ =
        recorderRow(stack, Text::screenshotRow, Settings::screenshotHotkey(), Settings::Key::screenshotHotkey);

    saveShotsCheckbox_ = checkbox(Text::saveShots, Settings::saveScreenshots());
    // clicked, not toggled: it is sent for the user's action and not for setChecked, so a change
    // made by code stores nothing.
    connect(saveShotsCheckbox_, &QCheckBox::clicked, this, &SettingsWindow::toggleSaveShots);
    add(saveShotsCheckbox_);
    add(screenPermissionRow());
    body(Text::recorderHelp);

    quickLookPopup_ = new KeyPopUpButton;
    // If the stored value matches none of the items, the first one stays selected, because a combo
    // box selects the first item it receives.
    const Settings::QuickLookKey current = Settings::quickLookKey();
    for (const auto& [key, title] : Text::previewItems) {
        quickLookPopup_->addItem(title, Settings::rawValue(key));
        // The item was just appended, so it has the index count() - 1.
        if (key == current) quickLookPopup_->setCurrentIndex(quickLookPopup_->count() - 1);
    }
    // activated is sent only when the user picks an item, so the selection made in the loop above
    // is not written back.
    connect(quickLookPopup_, &QComboBox::activated, this, &SettingsWindow::quickLookKeyChanged);
    // Each label names its control (its buddy) for assistive tools and the keyboard diagnostics.
    QLabel* previewLabel = rowLabel(Text::previewRow);
    previewLabel->setBuddy(quickLookPopup_);
    add(row({previewLabel, quickLookPopup_}));
    body(Text::previewHelp);
    separator();

    add(SettingsStyle::heading(Text::freeingHeading));
    const Text::Freeing& freeing = freeingFor(desktop_);
    body(freeing.body);
    body(freeing.steps);
    keyboardSettingsButton_ = button(Text::openSettings, &SettingsWindow::openKeyboardShortcuts, this);
    // Return presses it (see handleUnclaimedKey); drawn as the page's default button.
    keyboardSettingsButton_->setDefault(true);
    add(row({keyboardSettingsButton_, button(Text::checkKeys, &SettingsWindow::checkHotkey, this)}));
    separator();

    // Shows the stored wish. The autostart service is not asked for its state here, only told to
    // change it in toggleLaunchAtLogin.
    loginCheckbox_ = checkbox(Text::login, Settings::launchAtLogin());
    connect(loginCheckbox_, &QCheckBox::clicked, this, &SettingsWindow::toggleLaunchAtLogin);
    add(loginCheckbox_);
    body(Text::loginBody);
    separator();

    add(SettingsStyle::heading(Text::updatesHeading));
    // Starts empty at a fixed width, so the row keeps its shape while checkForUpdates puts texts
    // of different lengths into it.
    updateLabel_ = SettingsStyle::body(QString(), updateLabelWidth);
    updateLabel_->setObjectName(QStringLiteral("updateLabel"));
    add(row({button(Text::checkUpdates, &SettingsWindow::checkForUpdates, this), updateLabel_}));
    updateCheckbox_ = checkbox(Text::updateAtLaunch, Settings::checkUpdatesAtLaunch());
    connect(updateCheckbox_, &QCheckBox::clicked, this, &SettingsWindow::toggleUpdateAtLaunch);
    add(updateCheckbox_);
    body(Text::updatesBody);

    // A build without a support address has nobody to write to.
    const QString address = AppIdentity::supportAddress();
    if (!address.isEmpty()) {
        separator();
        add(SettingsStyle::heading(Text::contactHeading));
        add(button(Text::contact, &SettingsWindow::contactDeveloper, this));
        body(Text::contactBody.arg(address));
    }

    // A conflict that exists already when the window is built has to show at once, not only after
    // the next change.
    updateConflictNote();
}

// Lists the commands by section, in the order of allSections(), and within a section in the order
// of Commands::all(). The scroll area is built the same way as on the general page, so
// visibleScroller finds it there too.
QWidget* SettingsWindow::buildCommandTab() {
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(commandsMargins);
    auto* document = new FlippedView(commandsSpacing, commandsInsets);
    QScrollArea* scroll = document->makeScrollArea(page);
    outer->addWidget(scroll);
    QVBoxLayout* stack = document->stack();
    stack->addWidget(SettingsStyle::body(Text::commandsHelp, bodyWidth), 0, Qt::AlignLeft);
    for (const Command::Section section : Command::allSections()) {
        QList<Command> members;
        for (const Command& command : Commands::all())
            if (command.section == section) members << command;
        // A section without commands gets neither a line nor a heading.
        if (members.isEmpty()) continue;
        stack->addWidget(SettingsStyle::separator(), 0, Qt::AlignLeft);
        stack->addWidget(SettingsStyle::heading(Command::rawValue(section)), 0, Qt::AlignLeft);
        // Added without an alignment, unlike the headings: the row has to span the page so that
        // its text column can grow and shrink with the window.
        for (const Command& command : members)
            stack->addWidget(commandRow(command));
    }
    return page;
}

// One row: title and explanation on the left, the recorder for the shortcut on the right. The
// object name contains the command's id, so a single row can be found by name.
QWidget* SettingsWindow::commandRow(const Command& command) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("command.") + command.id);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(commandRowSpacing);

    auto* column = new QWidget;
    auto* texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    auto* title = new QLabel(command.title);
    title->setTextFormat(Qt::PlainText);
    title->setFont(SettingsStyle::sized(title->font(), commandTitleSize, QFont::Medium));
    texts->addWidget(title);
    // body() fixes the width, and the two limits set below loosen it again to 300 to 440. The
    // upper limit must remain: the label computes its wrapped height from the smaller of the
    // offered width and its maximum width.
    QLabel* explanation = SettingsStyle::body(command.explanation, commandColumnPreferred);
    // The text column gives way first when the window narrows; the recorder keeps its width.
    explanation->setMinimumWidth(commandColumnMinimum);
    explanation->setMaximumWidth(commandColumnPreferred);
    texts->addWidget(explanation);
    column->setMinimumWidth(commandColumnMinimum);
    column->setMaximumWidth(commandColumnPreferred);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(column, 1, Qt::AlignTop);

    auto* recorder = new ShortcutRecorder(Commands::shortcut(command));
    recorder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The command is captured by value, because the list it comes from is gone once the page is
    // built. The window is not needed for storing, so there is no guard here.
    recorder->onChange = [command](const std::optional<KeyCombo>& combo) { Commands::setShortcut(combo, command); };
    layout->addWidget(recorder, 0, Qt::AlignTop);
    layout->addStretch(0);
    commandRecorders_ << recorder;
    return line;
}

// The order matters: updateConflictNote reads the combination back from Settings, so it must be
// stored first. The owner is told last and may answer through setMainHotkeyRefused, which works
// the note out again. No combination is a valid value and hides the note.
void SettingsWindow::storeHotkey(const std::optional<KeyCombo>& combo) {
    Settings::setCombo(Settings::Key::hotkey, combo);
    updateConflictNote();
    if (onHotkeyChange) onHotkeyChange(combo);
}

// Called with the outcome of registering the main hot key. The flag is kept because the note is
// recomputed at other times as well, such as after a change of the combination.
void SettingsWindow::setMainHotkeyRefused(bool refused) {
    mainHotkeyRefused_ = refused;
    updateConflictNote();
}

// Without a combination there is no note. With one, the desktop's own note wins over the general
// one about a refusal, and if neither applies the label is hidden.
void SettingsWindow::updateConflictNote() {
    const std::optional<KeyCombo> combo = Settings::hotkey();
    std::optional<QString> note;
    if (combo) note = SystemHotkeys::conflictNote(combo->keyCode, combo->carbonModifiers);
    // The desktop's own note names the holder; without one the refusal still needs saying here, where the
    // user looks for the key, and not only in the log.
    if (combo && !note && mainHotkeyRefused_)
        note = HotKey::unavailableReason() ? Text::hotkeysUnavailable : Text::hotkeyTaken.arg(combo->display);
    // Text and visibility change together, so a hidden label never keeps an outdated note.
    conflictLabel_->setText(note.value_or(QString()));
    conflictLabel_->setVisible(note.has_value());
}

void SettingsWindow::toggleSaveShots() { Settings::setSaveScreenshots(saveShotsCheckbox_->isChecked()); }

void SettingsWindow::toggleUpdateAtLaunch() { Settings::setCheckUpdatesAtLaunch(updateCheckbox_->isChecked()); }

// Looks up the enum value whose raw text the chosen item carries. A text that matches no value
// leaves the setting unchanged.
void SettingsWindow::quickLookKeyChanged() {
    const QString raw = quickLookPopup_->currentData().toString();
    for (const Settings::QuickLookKey key : Settings::allQuickLookKeys())
        if (Settings::rawValue(key) == raw) Settings::setQuickLookKey(key);
}

// Changes the system first and stores the wish only when that worked, so the setting does not
// claim an autostart that was never set up. The service answers with nothing on success and with
// the reason on failure.
void SettingsWindow::toggleLaunchAtLogin() {
    const bool wish = loginCheckbox_->isChecked();
    const std::optional<QString> failure = wish ? services_.autostart->enable() : services_.autostart->disable();
    if (!failure) {
        Settings::setLaunchAtLogin(wish);
        return;
    }
    // Puts the check box back to where it was before the click. setChecked sends no clicked
    // signal, so this does not call the method again.
    loginCheckbox_->setChecked(!wish);
    Alert::Request request;
    request.message = Text::loginFailed;
    request.informativeText = *failure;
    request.style = Alert::Style::warning;
    request.parent = this;
    services_.alert->run(request);
}

void SettingsWindow::checkForUpdates() {
    updateLabel_->setText(Text::searching);
    // The answer may arrive after the window has been deleted; it is then dropped.
    const QPointer<SettingsWindow> self(this);
    services_.checkForUpdates([self](const UpdateCheck::Result& result) {
        if (!self) return;
        if (const auto* failure = std::get_if<UpdateCheck::Failure>(&result)) {
            self->updateLabel_->setText(failure->description());
            return;
        }
        const auto& answer = std::get<UpdateCheck::Answer>(result);
        // The version text comes from outside and would be shown in a sentence of the program. One
        // that does not look like a version is reported like a general failure and not displayed.
        if (!UpdateCheck::looksLikeVersion(answer.version)) {
            self->updateLabel_->setText(UpdateCheck::Failure{}.description());
            return;
        }
        if (answer.isNewer) {
            // Set before the offer, because the offer's alert blocks until it is answered. Nothing
            // in the callback touches the window after that alert returns.
            self->updateLabel_->setText(Text::versionAvailable.arg(answer.version));
            offerUpdate(answer, *self->services_.alert, *self->services_.workspace, self);
        } else {
            self->updateLabel_->setText(Text::upToDate.arg(UpdateCheck::runningVersion()));
        }
    });
}

// The form for callers without a settings window: it takes the standard alert and workspace
// instead of the services of an instance.
void SettingsWindow::offerUpdate(const UpdateCheck::Answer& answer) {
    offerUpdate(answer, *Alert::standard(), *Workspace::system());
}

// Asks first and opens the download address only on the first button. Without an address it
// returns silently, because there would be nothing to load.
void SettingsWindow::offerUpdate(const UpdateCheck::Answer& answer, Alert& alert, Workspace& workspace,
                                 QWidget* parent) {
    // Only a version that looks like one is put into the program's own sentence.
    if (!answer.downloadURL || !UpdateCheck::looksLikeVersion(answer.version)) return;
    Alert::Request request;
    request.message = Text::offerMessage.arg(answer.version);
    request.informativeText = Text::offerText.arg(UpdateCheck::runningVersion());
    request.style = Alert::Style::informational;
    // The order carries meaning: the first entry is the one compared with Alert::firstButton
    // below, so swapping the two would open the browser on "Später".
    request.buttons = {Text::offerLoad, Text::offerLater};
    request.parent = parent;
    if (alert.run(request).code == Alert::firstButton) workspace.openUrl(*answer.downloadURL);
}

void SettingsWindow::openKeyboardShortcuts() {
    // True means that a settings program was opened. Otherwise the user gets the written path for
    // the same desktop whose steps stand on the page.
    if (services_.workspace->openKeyboardSettings()) return;
    Alert::Request request;
    request.message = Text::settingsFailed;
    request.informativeText = freeingFor(desktop_).byHand;
    request.parent = this;
    services_.alert->run(request);
}

// Gives nothing when the build has no support address or the result is not a valid URL;
// contactDeveloper treats both like a missing mail program.
std::optional<QUrl> SettingsWindow::contactMailURL() {
    const QString address = AppIdentity::supportAddress();
    if (address.isEmpty()) return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    QUrlQuery query;
    // Both values go into one arg() call, which fills %1 and %2 in a single pass, so a percent
    // sign in the version is not taken for a placeholder. Version 1.2 with build 34 gives "Tastlin
    // 1.2 (Build 34)".
    query.addQueryItem(QStringLiteral("subject"),
                       Text::mailSubject.arg(UpdateCheck::runningVersion(), QString::number(UpdateCheck::runningBuild())));
    url.setQuery(query);
    if (!url.isValid()) return std::nullopt;
    return url;
}

void SettingsWindow::contactDeveloper() {
    const std::optional<QUrl> url = contactMailURL();
    // The alert below is the fallback both for a missing URL and for a desktop that could not open
    // it.
    if (url && services_.workspace->openUrl(*url)) return;
    const QString address = AppIdentity::supportAddress();
    Alert::Request request;
    request.message = Text::noMailProgram;
    request.informativeText = Text::writeByHand.arg(address);
    request.buttons = {Text::copyAddress, Text::closeButton};
    request.parent = this;
    // Only the first button, which copies the address, continues. Any other way of closing the
    // alert leaves the clipboard as it was.
    if (services_.alert->run(request).code != Alert::firstButton) return;
    services_.pasteboard->clear();
    services_.pasteboard->setText(address);
}

// Shows a waiting alert, collects the hot keys that fire while it is open, then reports on each
// one in a second alert. Timer, observer and suspension live in local variables captured by
// reference, so all three must end before the method returns.
void SettingsWindow::checkHotkey() {
    struct Entry {
        QString name;
        KeyCombo combo;
    };
    QList<Entry> entries;
    const std::pair<QString, std::optional<KeyCombo>> all[] = {
        {Text::checkSearch, Settings::hotkey()},
        {Text::checkClipboard, Settings::clipboardHotkey()},
        {Text::checkClose, Settings::closeHotkey()},
        {Text::checkScreenshot, Settings::screenshotHotkey()},
    };
    for (const auto& [name, combo] : all)
        if (combo) entries << Entry{name, *combo};
    // With no hot key set there is nothing to press, and no alert appears.
    if (entries.isEmpty()) return;

    QStringList listed;
    for (const Entry& entry : entries)
        listed << entry.name + QStringLiteral(": ") + entry.combo.display;
    Alert::Request waiting;
    waiting.message = Text::pressNow;
    waiting.informativeText = listed.join(QLatin1Char('\n')) + Text::waitExplanation;
    waiting.style = Alert::Style::informational;
    waiting.buttons = {Text::done};
    waiting.accessoryText = Text::remaining.arg(countdownSeconds);
    waiting.parent = this;

    Alert& alert = *services_.alert;
    // Constructed right here and held until reset(), so it covers exactly the waiting time. An
    // optional is used because it can be ended before the method does.
    std::optional<HotKey::Suspension> suspension(std::in_place);
    QSet<QString> arrived;
    int count = countdownSeconds;
    // Runs while the alert below is open. It compares key code and modifiers, not the hot key
    // object, so it needs to know nothing about who registered it.
    const NotificationHub::Token observer = NotificationHub::shared().observe(
        NotificationName::TastlinHotkeyFired,
        [&](const std::any& object) {
            // The cast yields null when the notification carries another type, and the pointer
            // inside may be null as well; both are ignored.
            const auto* hotKey = std::any_cast<HotKey*>(&object);
            if (!hotKey || !*hotKey) return;
            // No break after a match: if two entries share a combination, one press counts for
            // both.
            for (const Entry& entry : entries)
                if (entry.combo.keyCode == (*hotKey)->keyCode() &&
                    entry.combo.carbonModifiers == (*hotKey)->modifiers())
                    arrived.insert(entry.name);
            if (arrived.isEmpty()) return;
            QStringList names(arrived.begin(), arrived.end());
            // A QSet has no fixed order; without sorting, the names could change places from one
            // press to the next.
            names.sort();
            alert.setAccessoryText(Text::arrivedPrefix + names.join(QStringLiteral(", ")));
            // The set holds each name once, so pressing a key twice does not count twice. With
            // three combinations set, the alert ends when the third name arrives.
            if (arrived.size() == entries.size()) alert.stop(allArrived);
        },
        this);
    QTimer countdown;
    countdown.setInterval(services_.countdownStepMilliseconds);
    connect(&countdown, &QTimer::timeout, this, [&] {
        --count;
        // Once a key has arrived the line lists the names, and the countdown goes on without
        // showing; otherwise each tick would overwrite them.
        if (arrived.isEmpty()) alert.setAccessoryText(Text::remaining.arg(count));
        // Starting from 20, the ticks show 19, 18 and so on, and the twentieth reaches 0 and ends
        // the alert.
        if (count <= 0) {
            countdown.stop();
            alert.stop(countdownOver);
        }
    });
    // Must start before run(), which does not return until the alert ends; the ticks are delivered
    // while it waits.
    countdown.start();
    alert.run(waiting);
    // The check is over once the waiting alert is: nothing may end the result alert by itself, and the
    // hot keys work again while it is read.
    countdown.stop();
    NotificationHub::shared().remove(observer);
    suspension.reset();

    QStringList lines;
    bool every = true;
    // Goes through the entries and not through the set, so the report keeps the order of the table
    // above and also names what is missing.
    for (const Entry& entry : entries) {
        if (arrived.contains(entry.name)) {
            lines << Text::arrives.arg(entry.name, entry.combo.display);
            continue;
        }
        every = false;
        QString line = Text::missing.arg(entry.name, entry.combo.display);
        // The owner is looked up only for a combination that did not arrive. If the desktop's
        // table names none, the line says that another program must be holding it.
        if (const auto owner = SystemHotkeys::findOwner(entry.combo.keyCode, entry.combo.carbonModifiers))
            line += Text::heldBy.arg(inSentence(owner->system), owner->name);
        else
            line += Text::heldByNobody;
        lines << line;
    }
    Alert::Request result;
    result.message = every ? Text::allArrive : Text::notAllArrive;
    // The hint about keys not pressed is added only when something is missing, because the check
    // cannot tell a forgotten key from a blocked one.
    result.informativeText = lines.join(QStringLiteral("\n\n")) + (every ? QString() : Text::missingHint);
    result.style = every ? Alert::Style::informational : Alert::Style::warning;
    result.parent = this;
    alert.run(result);
}

void SettingsWindow::closeWindow() { close(); }

// Brings the window to the front from any state: closed, covered or minimised.
void SettingsWindow::present() {
    // Clears only the minimised flag, so a maximised window comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Switches pages and returns whether the key was used; false leaves it to others.
bool SettingsWindow::handlePageShortcut(const QKeyEvent& event) {
    const int count = tabs_->count();
    if (count == 0) return false;
    // Digits on the number pad carry an extra modifier. Without removing it, Ctrl+1 from there
    // would fail the exact comparison below.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    // Qt usually reports Shift+Tab as Backtab, so both keys are accepted and either Shift or
    // Backtab means backwards.
    if ((event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab) && (modifiers & Qt::ControlModifier)) {
        const int step = (modifiers & Qt::ShiftModifier) || event.key() == Qt::Key_Backtab ? -1 : 1;
        const int index = std::max(tabs_->currentIndex(), 0);
        // Adding count keeps the sum from going negative. With three pages, back from the first
        // gives (0 - 1 + 3) % 3 = 2, and forward from the last gives (2 + 1 + 3) % 3 = 0.
        tabs_->setCurrentIndex((index + step + count) % count);
        return true;
    }
    // Control must be the only modifier, so combinations such as Ctrl+Alt+1 remain free.
    if (modifiers != Qt::ControlModifier) return false;
    // The key codes of the digits follow one another: Ctrl+3 gives n = 3 and selects index 2. With
    // three pages Ctrl+4 is not used, and keys other than digits fall outside the range.
    const int n = event.key() - Qt::Key_0;
    if (n < 1 || n > 9 || n > count) return false;
    tabs_->setCurrentIndex(n - 1);
    return true;
}

// Finds the scroll area that the scroll keys should move on the current page. Lists and text
// fields that scroll by themselves are not QScrollArea objects and are passed over. Null when
// there is no page or it has no scroll area.
QScrollArea* SettingsWindow::visibleScroller() const {
    QWidget* page = tabs_->currentWidget();
    if (!page) return nullptr;
    // Depth first: a child before its own children, a child's whole subtree before its next sibling.
    const std::function<QScrollArea*(QObject*)> find = [&find](QObject* parent) -> QScrollArea* {
        // The function calls itself through the captured reference, which is why it is stored in a
        // std::function instead of an auto variable.
        for (QObject* child : parent->children()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(child)) return scroll;
            if (QScrollArea* found = find(child)) return found;
        }
        return nullptr;
    };
    return find(page);
}

// A scroll key counts as handled even when the page has nothing to scroll, so it does not wander
// on to something else.
bool SettingsWindow::handleScrollKey(const QKeyEvent& event) {
    if (!isScrollKey(event.key())) return false;
    ++scrollKeysHandledForTests;
    if (QScrollArea* scroll = visibleScroller()) FlippedView::scrollWithKey(*scroll, event.key());
    return true;
}

// Return presses the settings button only on the general page, where that button stands; on the
// other pages it goes on to handleScrollKey like other keys. The keypad modifier is removed
// because Enter on the number pad carries it.
bool SettingsWindow::handleUnclaimedKey(const QKeyEvent& event) {
    const bool plain = (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
        tabs_->currentWidget() && tabs_->currentWidget()->objectName() == generalId) {
        // Shows the button going down before it sends clicked, so the user sees what the key set
        // off.
        keyboardSettingsButton_->animateClick();
        return true;
    }
    return handleScrollKey(event);
}

// The owner is told before the base class handles the event, so the window still exists when the
// callback runs.
void SettingsWindow::closeEvent(QCloseEvent* event) {
    if (onClose) onClose();
    KeyboardWindow::closeEvent(event);
}

// placed_ stays set while the window is hidden, so opening it again with present() does not move
// it.
void SettingsWindow::showEvent(QShowEvent* event) {
    // Centred on the screen the first time; where the user left it afterwards.
    if (!placed_) {
        placed_ = true;
        centreOnScreen(*this);
    }
    KeyboardWindow::showEvent(event);
}
