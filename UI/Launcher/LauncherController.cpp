#include "UI/Launcher/LauncherController.h"

#include "Core/Files/FileTray.h"
#include "Core/Health/AppHealth.h"
#include "Core/Health/IndexWatch.h"
#include "Core/Keys/HotKey.h"
#include "Core/Search/Provider.h"
#include "Core/Search/SearchEngineDelegate.h"
#include "Core/System/Caffeine.h"
#include "Platform/Dispatch.h"
#include "Platform/Log.h"
#include "Platform/ServiceSet.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Storage/UserDefaults.h"
#include "Providers/ClipboardProvider.h"
#include "UI/Alert.h"
#include "UI/Launcher/FacetChip.h"
#include "UI/Launcher/HitIcons.h"
#include "UI/Launcher/LauncherPanel.h"
#include "UI/Launcher/ResultCell.h"
#include "UI/Launcher/ResultListModel.h"
#include "UI/Symbols.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QTime>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace {

// The window's own texts.
namespace Text {
const QString placeholder = QStringLiteral("Suchen …");
const QString notBackElsewhere = QStringLiteral("nicht zurueck: Nutzer ist schon woanders");
const QString notBackOwnWindow = QStringLiteral("nicht zurueck: eigenes Fenster offen");
const QString backTo = QStringLiteral("zurueck an ");
const QString nobody = QStringLiteral("niemanden");
const QString notActive = QStringLiteral("nicht aktiv, nichts zurueckzugeben");
const QString followedUp = QStringLiteral("nachgefasst: stand ohne Fenster vorn");
const QString keyboardElsewhere =
    QStringLiteral("⚠︎ Die Tastatur liegt bei einem anderen Programm — ins Suchfeld klicken");
const QString notKeyLog = QStringLiteral("Panel sichtbar, aber nicht Key — Tastendrücke gehen woandershin");
const QString uninstallDiscarded = QStringLiteral("Deinstallation verworfen — nichts wurde angefasst");
const QString awakeSymbol = QStringLiteral("cup.and.saucer.fill");
const QString awakeDescription = QStringLiteral("Wach halten");
const QString outOfRange = QStringLiteral("Zeile ausserhalb");
const QString dumpWritten = QStringLiteral("Listenzustand geschrieben");
const QString dumpFailed = QStringLiteral("Listenzustand nicht geschrieben: ");
} // namespace Text

// Whether a top-level widget is a window of the program's own that may rightly keep the keyboard: one
// on the screen that the window manager manages. Tool tips and open menus are not, nor are Qt's helper
// windows beside the window manager, nor the tray icon's window (it sits in the tray and never takes
// the keyboard).
bool countsAsOwnWindow(const QWidget* window) {
    if (!window->isVisible()) return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet && type != Qt::Drawer) return false;
    if (window->windowFlags().testFlag(Qt::BypassWindowManagerHint)) return false;
    const QString className = QString::fromLatin1(window->metaObject()->className());
    return !className.contains(QStringLiteral("StatusBar")) && !className.contains(QStringLiteral("SystemTrayIcon"));
}

// The described gaps and sizes of the view tree.
constexpr int modeIconLeading = 20;
constexpr int modeIconSize = 24;
constexpr int fieldTop = 12;
constexpr int fieldLeading = 12;
constexpr int fieldTrailing = 12;
constexpr int clusterTrailing = 20;
constexpr int clusterSpacing = 12;
constexpr int awakeIconSpacing = 4;
constexpr int awakeIconSize = 12;
constexpr int dividerInset = 16;
constexpr int facetBarInset = 20;
constexpr int facetSpacing = 6;
constexpr int fieldPixelSize = 26;
constexpr int statusPixelSize = 11;
constexpr int modeIconPoints = 18;
constexpr int statusMaxWidth = 300;
// What the search field keeps when a long instruction in the status line needs more than that.
constexpr int fieldMinimumWidth = 100;
constexpr int secondLookMs = 400;
// The sizes the controller lays out with.
constexpr int panelWidth = PanelPlacement::panelWidth;
constexpr int fieldHeight = PanelPlacement::fieldHeight;
constexpr int rowHeight = PanelPlacement::rowHeight;

QPixmap symbolImage(const QString& name, int size, const QColor& tint) {
    return Symbols::image(name, size, tint, qApp ? qApp->devicePixelRatio() : 1.0);
}

QSet<QString> trayPaths() {
    const QStringList& paths = FileTray::shared().paths();
    return QSet<QString>(paths.begin(), paths.end());
}

// The text before the instruction, cut to the width: the part before its kept tail gives way first (an
// application's long name, not the count and size after it); a tail too wide for the room is cut as well.
QString elidedHead(const QFontMetrics& metrics, const QString& head, qsizetype keptTail, int width) {
    const QString tail = head.right(keptTail);
    const int tailWidth = metrics.horizontalAdvance(tail);
    const int ellipsisWidth = metrics.horizontalAdvance(QStringLiteral("…"));
    if (keptTail <= 0 || keptTail >= head.size() || tailWidth + ellipsisWidth > width)
        return metrics.elidedText(head, Qt::ElideRight, width);
    return metrics.elidedText(head.chopped(keptTail), Qt::ElideRight, width - tailWidth) + tail;
}

QString noteTime(const QDateTime& now) {
    // The medium time style: hours, minutes and seconds, without the zone of the long format.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    return QLocale::system().toString(now.time(), format.trimmed());
}

} // namespace

// The engine holds its delegate weakly; this bridge is what it holds, so a late report after the
// controller is gone does nothing.
class LauncherController::EngineBridge : public SearchEngineDelegate {
public:
    explicit EngineBridge(LauncherController* controller) : controller_(controller) {}
    void engineDidUpdate(const QList<SearchHit>& results, const std::optional<QString>& selectionHint,
                         bool isStale) override {
        if (controller_) controller_->engineDidUpdate(results, selectionHint, isStale);
    }

private:
    QPointer<LauncherController> controller_;
};

LauncherController::Services LauncherController::Services::standard() {
    Services services;
    services.windows = WindowSystem::current();
    services.clock = Clock::system();
    services.screens = [] {
        ScreenLayout layout;
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (qsizetype i = 0; i < screens.size(); ++i) {
            layout.screens << screens.at(i)->geometry();
            if (screens.at(i) == QGuiApplication::primaryScreen()) layout.primary = static_cast<int>(i);
        }
        layout.pointer = QCursor::pos();
        return layout;
    };
    services.fullDiskAccessMissing = [] { return AppHealth::fullDiskAccessMissing(); };
    services.indexIncomplete = [] { return AppHealth::indexIncomplete(); };
    services.indexLine = [] { return AppHealth::indexLine(); };
    services.checkIndexIfDue = [](std::function<void()> then) { IndexWatch::checkIfDue(std::move(then)); };
    services.applicationIsActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    services.triggerTimestamp = [] { return std::uint32_t{0}; };
    return services;
}

LauncherController::LauncherController(Services services)
    : services_(std::move(services)), keyDispatch_(std::make_unique<KeyDispatch>()),
      resultActions_(std::make_unique<ResultActions>()) {
    ServiceSet::require("LauncherController", "windows clock screens fullDiskAccessMissing indexIncomplete indexLine "
                        "checkIndexIfDue applicationIsActive triggerTimestamp",
                        services_.windows, services_.clock, services_.screens, services_.fullDiskAccessMissing,
                        services_.indexIncomplete, services_.indexLine, services_.checkIndexIfDue,
                        services_.applicationIsActive, services_.triggerTimestamp);
    engine_ = services_.engine ? std::move(services_.engine)
                               : std::make_unique<SearchEngine>(QList<std::shared_ptr<Provider>>{});
    panel_ = new LauncherPanel(services_.windows->compositing());
    bridge_ = std::make_shared<EngineBridge>(this);
    engine_->setDelegate(bridge_);
    buildUI();
    panel_->installEventFilter(this);
    // An alert of the program that took the keyboard from the panel gives it back when it closes.
    Alert::observeClosing(this, [this] {
        if (resignWhileHeld_) keyboardAfterDialogLater();
    });
}

QPoint LauncherController::mapToScreen(const QWidget* view, const QPoint& point) const {
    // From the frame the panel was given, not from what Qt last heard of the window: right after the
    // panel is mapped, the window manager's first word can place it at the screen's corner for a while.
    const QPoint origin = placedFrame_ ? placedFrame_->topLeft() : panel_->geometry().topLeft();
    return origin + view->mapTo(panel_, point);
}

LauncherController::~LauncherController() {
    Caffeine::setOnChange(nullptr);
    delete panel_;
}

void LauncherController::setKeyDispatch(std::unique_ptr<KeyDispatch> dispatch) {
    keyDispatch_ = dispatch ? std::move(dispatch) : std::make_unique<KeyDispatch>();
}

void LauncherController::setResultActions(std::unique_ptr<ResultActions> actions) {
    resultActions_ = actions ? std::move(actions) : std::make_unique<ResultActions>();
}

// MARK: building

void LauncherController::buildUI() {
    modeIcon_ = new QLabel(panel_);
    modeIcon_->setFixedSize(modeIconSize, modeIconSize);
    modeIcon_->setAlignment(Qt::AlignCenter);

    field_ = new QLineEdit(panel_);
    QFont fieldFont;
    fieldFont.setPixelSize(fieldPixelSize);
    fieldFont.setWeight(QFont::Light);
    field_->setFont(fieldFont);
    field_->setFrame(false);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setPlaceholderText(Text::placeholder);
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, LauncherPanel::labelColor());
    fieldPalette.setColor(QPalette::PlaceholderText, LauncherPanel::secondaryLabelColor());
    fieldPalette.setColor(QPalette::Highlight, LauncherPanel::accentColor());
    fieldPalette.setColor(QPalette::HighlightedText, Qt::white);
    field_->setPalette(fieldPalette);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });

    divider_ = new QFrame(panel_);
    divider_->setFrameShape(QFrame::NoFrame);
    divider_->setAutoFillBackground(true);
    QPalette dividerPalette = divider_->palette();
    dividerPalette.setColor(QPalette::Window, LauncherPanel::separatorColor());
    divider_->setPalette(dividerPalette);
    divider_->hide();

    facetBar_ = new QWidget(panel_);
    auto* chips = new QHBoxLayout(facetBar_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(facetSpacing);
    chips->addStretch(1);

    trailingCluster_ = new QWidget(panel_);
    QFont smallFont;
    smallFont.setPixelSize(statusPixelSize);
    statusLabel_ = new QLabel(trailingCluster_);
    statusLabel_->setObjectName(QStringLiteral("statusLine"));
    statusLabel_->setFont(smallFont);
    QPalette statusPalette = statusLabel_->palette();
    statusPalette.setColor(QPalette::WindowText, LauncherPanel::secondaryLabelColor());
    statusLabel_->setPalette(statusPalette);
    awakeIcon_ = new QLabel(trailingCluster_);
    awakeIcon_->setFixedSize(awakeIconSize + 2, awakeIconSize + 2);
    awakeIcon_->setAccessibleDescription(Text::awakeDescription);
    awakeIcon_->setPixmap(symbolImage(Text::awakeSymbol, awakeIconSize, LauncherPanel::accentColor()));
    awakeLabel_ = new QLabel(trailingCluster_);
    awakeLabel_->setFont(smallFont);
    QPalette awakePalette = awakeLabel_->palette();
    awakePalette.setColor(QPalette::WindowText, LauncherPanel::accentColor());
    awakeLabel_->setPalette(awakePalette);

    model_ = new ResultListModel(this);
    icons_ = std::make_unique<HitIcons>();
    cell_ = new ResultCell(model_, icons_.get(), this);
    table_ = new QListView(panel_);
    table_->setModel(model_);
    table_->setItemDelegate(cell_);
    table_->setUniformItemSizes(true);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->verticalScrollBar()->setSingleStep(rowHeight / 2);
    table_->setAutoScroll(false); // the controller scrolls the list itself
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setMouseTracking(true);
    table_->viewport()->setAutoFillBackground(false);
    table_->setStyleSheet(QStringLiteral(
        "QListView { background: transparent; border: none; }"
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 4px 2px 4px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,64); border-radius: 3px; min-height: 32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { tableSelectionDidChange(); });
    connect(table_, &QAbstractItemView::doubleClicked, this, [this] { keyDispatch_->activateSelection(); });

    panel_->onResize = [this] { layoutViews(); };
    panel_->resize(panelWidth, PanelPlacement::chromeHeight);
    rebuildFacetBar();
    updateModeIcon();
    updateAwakeBadge();
    Caffeine::setOnChange([self = QPointer<LauncherController>(this)] {
        if (self) self->updateAwakeBadge();
    });
    layoutViews();
}

void LauncherController::layoutViews() {
    const int width = panel_->width();
    const int height = panel_->height();
    const int fieldCentre = fieldTop + fieldHeight / 2;
    modeIcon_->setGeometry(modeIconLeading, fieldCentre - modeIconSize / 2, modeIconSize, modeIconSize);

    // The trailing cluster from the right: badge, cup, status line.
    int right = width - clusterTrailing;
    int clusterLeft = right;
    QList<QPair<QWidget*, QRect>> placed;
    if (!awakeLabel_->isHidden()) {
        const int w = awakeLabel_->sizeHint().width();
        clusterLeft -= w;
        placed.append({awakeLabel_, QRect(clusterLeft, 0, w, fieldHeight)});
        clusterLeft -= awakeIconSpacing;
    }
    if (!awakeIcon_->isHidden()) {
        const int w = awakeIcon_->width();
        clusterLeft -= w;
        placed.append({awakeIcon_, QRect(clusterLeft, (fieldHeight - awakeIcon_->height()) / 2, w, awakeIcon_->height())});
        clusterLeft -= clusterSpacing;
    }
    // The status line takes up to 300 px. An instruction at its end ("Enter löscht …, Esc bricht ab")
    // is never what is cut: the text before it gives way first, then the field, down to its minimum.
    const QString head = statusLabel_->property("fullText").toString();
    const QString instruction = statusLabel_->property("instruction").toString();
    const QFontMetrics metrics(statusLabel_->font());
    const int headWidth = metrics.horizontalAdvance(head);
    const int instructionWidth = metrics.horizontalAdvance(instruction);
    const int fieldLeftEdge = modeIconLeading + modeIconSize + fieldLeading;
    const int roomBesideField = std::max(0, clusterLeft - fieldLeftEdge - fieldTrailing - fieldMinimumWidth);
    // A kept tail (the count and size after an application's name) takes room from the field as the
    // instruction does, with the name's first letters before it.
    const qsizetype keptTail = statusLabel_->property("keptTail").toLongLong();
    const int keptWidth =
        keptTail > 0 && keptTail < head.size()
            ? metrics.horizontalAdvance(head.left(std::min<qsizetype>(4, head.size() - keptTail)) +
                                        QStringLiteral("…") + head.right(keptTail))
            : 0;
    const int room = std::max(statusMaxWidth, std::min(instructionWidth + keptWidth, roomBesideField));
    QString shown = head + instruction;
    if (headWidth + instructionWidth > room) {
        if (instruction.isEmpty())
            shown = metrics.elidedText(head, Qt::ElideRight, room);
        else if (instructionWidth >= room || head.isEmpty())
            shown = metrics.elidedText(instruction.trimmed(), Qt::ElideRight, room);
        else
            shown = elidedHead(metrics, head, keptTail, room - instructionWidth) + instruction;
    }
    const int statusWidth = std::min(metrics.horizontalAdvance(shown), room);
    statusLabel_->setText(shown);
    statusLabel_->setToolTip(shown != head + instruction ? head + instruction : QString());
    clusterLeft -= statusWidth;
    placed.append({statusLabel_, QRect(clusterLeft, 0, statusWidth, fieldHeight)});
    trailingCluster_->setGeometry(clusterLeft, fieldCentre - fieldHeight / 2, right - clusterLeft, fieldHeight);
    for (const auto& [widget, frame] : placed)
        widget->setGeometry(frame.translated(-clusterLeft, 0));

    const int fieldLeft = modeIconLeading + modeIconSize + fieldLeading;
    const int fieldRight = clusterLeft - (right > clusterLeft ? fieldTrailing : 0);
    field_->setGeometry(fieldLeft, fieldTop, std::max(0, fieldRight - fieldLeft), fieldHeight);

    const int dividerY = fieldTop + fieldHeight + dividerTop_;
    divider_->setGeometry(dividerInset, dividerY, width - 2 * dividerInset, dividerHeight_);
    const int facetY = dividerY + dividerHeight_ + facetBarTop_;
    facetBar_->setGeometry(facetBarInset, facetY, width - 2 * facetBarInset, facetBarHeight_);
    const int listY = facetY + facetBarHeight_ + scrollTop_;
    table_->setGeometry(0, listY, width, std::max(0, height - listY));
}

// MARK: showing and hiding

void LauncherController::positionPanel(int rows) {
    const int target = PanelPlacement::panelHeight(rows, !list_.offeredFacets().isEmpty());
    // Checked first: the screens and the pointer cost a round trip to the X server, and most updates
    // while typing leave the panel as it is.
    if (std::fabs(panel_->height() - target) < 0.5 && panel_->isVisible()) return;
    const ScreenLayout layout = services_.screens();
    std::optional<QString> variable;
    if (qEnvironmentVariableIsSet("TASTLIN_PANEL_SCREEN"))
        variable = qEnvironmentVariable("TASTLIN_PANEL_SCREEN");
    const std::optional<int> screen = PanelPlacement::chooseScreen(layout, variable);
    if (!screen) return;
    placedFrame_ = PanelPlacement::panelFrame(layout.screens.at(*screen), target);
    panel_->setGeometry(*placedFrame_);
    layoutViews();
    panel_->update();
}

void LauncherController::prepareFirstShow() {
    if (panel_->isVisible() || panel_->internalWinId()) return;
    // Placed and sized as show() would place it now: the panel's resize work (its mask) is done here.
    positionPanel(static_cast<int>(list_.results().size()));
    // Created with the flags and attributes the panel was built with, as show() would create it; the
    // marks for the window manager still come right before each mapping.
    panel_->winId();
    // The pointer's shape, which Qt otherwise gives the window on its first showing (loading the cursor
    // theme then).
    if (QWindow* handle = panel_->windowHandle()) handle->setCursor(panel_->cursor());
    panel_->ensurePolished();
    layoutViews();
    table_->doItemsLayout();
    // Painted into a scratch image: the fonts' glyphs, the style's pieces and the icons drawn so far are
    // cached for the first real paint.
    QImage scratch(panel_->size(), QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    panel_->render(&scratch);
}

void LauncherController::show() {
    positionPanel(static_cast<int>(list_.results().size()));
    if (const std::optional<WindowSystem::KeyboardHolder> holder = services_.windows->keyboardHolder();
        holder && holder->pid != static_cast<qint64>(::getpid()))
        previousApp_ = holder;
    updateAwakeBadge();
    services_.checkIndexIfDue([self = QPointer<LauncherController>(this)] {
        if (self) self->setStatusLine(self->statusText(static_cast<int>(self->list_.results().size()), false));
    });

    // The keyboard is asked for in this very turn, before any search has answered: what a fast typist
    // types after the hot key must land in the field, not in the window that had the keyboard.
    requestKeyboard(services_.triggerTimestamp());
    field_->selectAll();
}

void LauncherController::requestKeyboard(std::uint32_t timestamp) {
    const auto window = static_cast<std::uint32_t>(panel_->winId());
    // A window manager maps the panel a moment after Qt asks and ignores a request for a window it has
    // not mapped yet: the exposure of the panel asks once more (see eventFilter).
    if (QWindow* handle = panel_->windowHandle()) handle->installEventFilter(this);
    opening_ = true;
    keyboardTimestamp_ = timestamp;
    if (!panel_->isVisible()) services_.windows->markAsPanel(window);
    field_->setFocus(Qt::ActiveWindowFocusReason);
    panel_->show();
    // What a hot key holds waits for this window now.
    HotKey::panelShown(window);
    panel_->activateWindow();
    services_.windows->takeKeyboard(window, timestamp);
    field_->setFocus(Qt::ActiveWindowFocusReason);
    // Shown again while it has the keyboard (the clipboard's hot key over the open panel): no activation
    // will come to say so. Qt alone is no proof right after a hide; the window system's word is.
    if (panel_->isActiveWindow()) {
        if (const auto holder = services_.windows->keyboardHolder(); holder && holder->window == window)
            keyboardArrived();
    }

    // Asked again on the next turn and a little later while the panel still lacks the keyboard: the
    // window manager may map and focus it only after a few of our turns.
    Dispatch::mainAsync(
        [self = QPointer<LauncherController>(this)] {
            if (self) self->ensureKeyboard();
        },
        this);
    for (const int ms : {50, 150}) {
        Dispatch::mainAfter(
            ms,
            [self = QPointer<LauncherController>(this)] {
                if (self) self->ensureKeyboard();
            },
            this);
    }
    Dispatch::mainAfter(
        secondLookMs,
        [self = QPointer<LauncherController>(this)] {
            if (!self || !self->panel_->isVisible() || self->panel_->isActiveWindow()) return;
            // A menu or dialog opened meanwhile has the keyboard rightly; its closing asks again.
            if (self->keepOpenDespiteFocusLoss_ > 0 || QApplication::activeModalWidget()) return;
            self->setStatusLine(Text::keyboardElsewhere);
            Log::write(Text::notKeyLog);
        },
        this);
}

void LauncherController::keyboardArrived() {
    opening_ = false;
    resignWhileHeld_ = false;
    // What was typed while a hot key held the keyboard goes to the field now.
    HotKey::panelActive();
    // The warning that the keyboard is elsewhere is over.
    if (statusLine() == Text::keyboardElsewhere)
        setStatusLine(statusText(static_cast<int>(list_.results().size()), false));
}

void LauncherController::allowClose() {
    keepOpenDespiteFocusLoss_ = std::max(0, keepOpenDespiteFocusLoss_ - 1);
    if (keepOpenDespiteFocusLoss_ == 0) keyboardAfterDialogLater();
}

void LauncherController::keyboardAfterDialogLater() {
    // On the next turn: the dialog's window is gone by then, and a dialog that follows at once (the
    // next question of a series) keeps the keyboard for itself.
    // Asked once however many closings meet on one turn (an alert that ends its keep-open, for one).
    if (keyboardAfterDialogPosted_) return;
    keyboardAfterDialogPosted_ = true;
    Dispatch::mainAsync(
        [self = QPointer<LauncherController>(this)] {
            if (!self) return;
            self->keyboardAfterDialogPosted_ = false;
            self->keyboardAfterDialog();
        },
        this);
}

void LauncherController::keyboardAfterDialog() {
    if (!panel_->isVisible() || keepOpenDespiteFocusLoss_ > 0 || QApplication::activeModalWidget()) return;
    // The window manager hands the keyboard of a closed dialog to some other window, never back to a
    // panel; the user still looks at the panel, so it asks as it did when it was shown. The loss of the
    // keyboard to the dialog is answered with that, and followed up by the same check.
    resignWhileHeld_ = false;
    requestKeyboard(0);
}

void LauncherController::ensureKeyboard() {
    if (!opening_ || !panel_->isVisible() || panel_->isActiveWindow()) return;
    const auto window = static_cast<std::uint32_t>(panel_->winId());
    if (const auto holder = services_.windows->keyboardHolder(); holder && holder->window == window) {
        // Reopened right after a hide, Qt can miss that the keyboard came back while it still tidies up
        // after the hide: the window system's word decides.
        QApplication::setActiveWindow(panel_);
    } else {
        panel_->activateWindow();
        services_.windows->takeKeyboard(window, keyboardTimestamp_);
    }
    field_->setFocus(Qt::ActiveWindowFocusReason);
}

void LauncherController::hide(bool returnFocus) {
    opening_ = false;
    // Whether the program had the keyboard is read before the panel goes: an X11 window manager hands
    // the keyboard to some other window the moment the panel is unmapped.
    // A hot key pressed over the open panel grabs the keyboard, and Qt takes the grab's focus-out for a
    // loss of the focus after a moment; on a busy machine the press is handled after that. The window
    // manager's active window is not moved by a grab, so it decides when Qt says otherwise.
    const auto panelWindow = static_cast<std::uint32_t>(panel_->winId());
    const bool wasActive = services_.applicationIsActive() || [&] {
        const std::optional<WindowSystem::KeyboardHolder> holder = services_.windows->keyboardHolder();
        return holder && holder->window == panelWindow;
    }();
    panel_->hide();
    // Whatever a hot key held for the panel goes back where it was typed.
    HotKey::releaseKeyboard();
    resetToGeneral();
    Dispatch::mainAsync(
        [self = QPointer<LauncherController>(this), returnFocus, wasActive] {
            if (self) self->focusStep(returnFocus, wasActive);
        },
        this);
}

bool LauncherController::otherOwnWindowOpen() const {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [this](const QWidget* window) { return window != panel_ && countsAsOwnWindow(window); });
}

void LauncherController::handBackToPrevious() {
    if (previousApp_ && services_.windows->windowExists(previousApp_->window))
        services_.windows->handBack(previousApp_->window);
}

void LauncherController::focusStep(bool returnFocus, bool wasActive) {
    if (!returnFocus) {
        noteFocus(Text::notBackElsewhere);
    } else if (otherOwnWindowOpen()) {
        noteFocus(Text::notBackOwnWindow);
    } else if (wasActive) {
        handBackToPrevious();
        const QString name = previousApp_ && !previousApp_->name.isEmpty() ? previousApp_->name : Text::nobody;
        noteFocus(Text::backTo + name);
    } else {
        noteFocus(Text::notActive);
    }
    Dispatch::mainAfter(
        secondLookMs,
        [self = QPointer<LauncherController>(this)] {
            if (self) self->secondFocusCheck();
        },
        this);
}

void LauncherController::secondFocusCheck() {
    if (panel_->isVisible() || otherOwnWindowOpen()) return;
    const std::optional<WindowSystem::KeyboardHolder> holder = services_.windows->keyboardHolder();
    if (!holder || holder->pid != static_cast<qint64>(::getpid())) return;
    handBackToPrevious();
    noteFocus(Text::followedUp);
}

void LauncherController::noteFocus(const QString& text) {
    lastFocusNote_ = noteTime(services_.clock->nowDateTime().toLocalTime()) + QLatin1Char(' ') + text;
}

void LauncherController::windowDidResignKey() {
    Dispatch::mainAsync(
        [self = QPointer<LauncherController>(this)] {
            if (!self) return;
            if (!self->panel_->isVisible()) return;
            if (self->keepOpenDespiteFocusLoss_ > 0 || QApplication::activeModalWidget()) {
                // Lost to a menu or dialog of ours: kept in mind until it closes, and answered then.
                self->resignWhileHeld_ = true;
                return;
            }
            if (UserDefaults::boolForKey(QStringLiteral("diagKeepPanelOpen"))) return;
            if (self->resultActions_->quickLookVisible()) return;
            if (QApplication::activeWindow() == self->panel_) return;
            self->hide(false);
        },
        this);
}

void LauncherController::resetToGeneral() {
    field_->clear();
    activeMode_ = QueryMode::auto_;
    updateModeIcon();
    ClipboardProvider::forcedOpen = false;
    pendingOperation_.reset();
    pendingUninstall_.reset();
    list_.clear();
    rebuildFacetBar();
    model_->setHits(list_.results());
    engine_->search(QString(), QueryMode::auto_);
}

void LauncherController::showGeneral() {
    resetToGeneral();
    show();
}

void LauncherController::showClipboard() {
    // A listing left from an earlier opening must not stay armed behind the clipboard list, where
    // Return would still move an application to the Trash.
    if (pendingUninstall_) {
        pendingUninstall_.reset();
        list_.holdStatus({Text::uninstallDiscarded, QString()}, 0);
        setStatusLine(Text::uninstallDiscarded);
    }
    ClipboardProvider::forcedOpen = true;
    activeMode_ = QueryMode::clipboard;
    updateModeIcon();
    field_->clear();
    show();
    engine_->search(QString(), QueryMode::clipboard);
}

void LauncherController::showRequest(const std::optional<QString>& text) {
    resetToGeneral();
    show();
    if (!text || text->isEmpty()) return;
    field_->setText(*text);
    controlTextDidChange();
    // The caret after the last character, counted in UTF-16 units as the field counts them (an emoji
    // at the end is two of them).
    field_->deselect();
    field_->setCursorPosition(static_cast<int>(field_->text().size()));
}

void LauncherController::updateModeIcon() {
    const QColor tint = activeMode_ == QueryMode::auto_ ? LauncherPanel::secondaryLabelColor()
                                                          : LauncherPanel::accentColor();
    modeIcon_->setPixmap(symbolImage(QueryModes::symbolName(activeMode_), modeIconPoints, tint));
    modeIcon_->setAccessibleDescription(QueryModes::label(activeMode_));
    modeIcon_->setToolTip(QueryModes::label(activeMode_));
    field_->setPlaceholderText(activeMode_ == QueryMode::auto_ ? Text::placeholder
                                                                : QueryModes::fieldPlaceholder(activeMode_));
}

void LauncherController::updateAwakeBadge() {
    const std::optional<QString> badge = Caffeine::badge();
    awakeIcon_->setVisible(badge.has_value());
    awakeLabel_->setVisible(badge.has_value());
    awakeLabel_->setText(badge.value_or(QString()));
    const QString state = Caffeine::describeState();
    awakeIcon_->setToolTip(state);
    awakeLabel_->setToolTip(state);
    layoutViews();
}

bool LauncherController::awakeBadgeVisible() const {
    return !awakeLabel_->isHidden();
}

void LauncherController::setActiveMode(QueryMode mode) {
    activeMode_ = mode;
    updateModeIcon();
}

QString LauncherController::fieldText() const {
    return field_->text();
}

void LauncherController::setFieldText(const QString& text) {
    field_->setText(text);
}

QString LauncherController::statusLine() const {
    return statusLabel_->property("fullText").toString() + statusLabel_->property("instruction").toString();
}

void LauncherController::setStatusLine(const QString& text, const QString& instruction, qsizetype keptTail) {
    statusLabel_->setProperty("fullText", text);
    statusLabel_->setProperty("instruction", instruction);
    statusLabel_->setProperty("keptTail",
                              static_cast<qlonglong>(std::clamp<qsizetype>(keptTail, 0, text.size())));
    layoutViews();
}

void LauncherController::holdStatusLine(const QString& text, const QString& instruction) {
    list_.holdStatus({text, instruction}, engine_->currentToken());
    setStatusLine(text, instruction);
}

// MARK: the list

void LauncherController::controlTextDidChange() {
    bool discarded = false;
    if (pendingUninstall_) {
        pendingUninstall_.reset();
        discarded = true;
    }
    if (activeMode_ == QueryMode::auto_) {
        const QueryModes::Parsed parsed = QueryModes::parse(field_->text());
        if (parsed.mode != QueryMode::auto_) {
            activeMode_ = parsed.mode;
            updateModeIcon();
            field_->setText(parsed.text);
        }
    }
    if (discarded) {
        // Kept on screen until the search it started has reported, so the user can read it.
        list_.holdStatus({Text::uninstallDiscarded, QString()}, 0);
        setStatusLine(Text::uninstallDiscarded);
    }
    engine_->search(field_->text(), activeMode_);
}

void LauncherController::engineDidUpdate(const QList<SearchHit>& results,
                                         const std::optional<QString>& selectionHint, bool isStale) {
    if (pendingUninstall_) return;
    const int rememberedOrigin = table_->verticalScrollBar()->value();
    const std::optional<int> keptRow =
        list_.takeReport(results, selectionHint, engine_->currentQuery(), engine_->frozen());
    const QList<SearchHit>& rows = list_.results();
    rebuildFacetBar();
    applyingModel_ = true;
    model_->setTray(trayPaths());
    model_->setHits(rows);
    // The panel takes its new height first: where the selected row has to scroll to depends on it.
    if (panel_->isVisible()) positionPanel(static_cast<int>(rows.size()));

    if (keptRow) {
        selectRow(*keptRow);
        const int maximum = std::max(0, tableHeight() - visibleHeight());
        if (rememberedOrigin <= maximum)
            setScrollOffset(rememberedOrigin);
        else
            scrollToRow(*keptRow);
    } else if (!rows.isEmpty()) {
        selectRow(0);
        scrollToRow(0);
    } else {
        table_->selectionModel()->clearSelection();
    }
    releaseApplyingModelLater();
    // Painted now rather than on a later turn: a posted update would be handled behind the deliveries of
    // the sources that are already queued, and the narrowed list must show with the key, not with them.
    if (panel_->isVisible()) table_->viewport()->repaint();

    if (const std::optional<LauncherListState::HeldStatus> held = list_.heldStatusFor(engine_->currentToken()))
        setStatusLine(held->text, held->instruction);
    else
        setStatusLine(statusText(static_cast<int>(rows.size()), isStale));
}

void LauncherController::selectRow(int row) {
    table_->selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
}

void LauncherController::releaseApplyingModelLater() {
    Dispatch::mainAsync(
        [self = QPointer<LauncherController>(this)] {
            if (self) self->applyingModel_ = false;
        },
        this);
}

void LauncherController::tableSelectionDidChange() {
    if (applyingModel_) return;
    const QModelIndex current = table_->selectionModel()->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    if (!list_.selectRow(row)) return;
    engine_->freeze(*list_.selectedID());
}

int LauncherController::visibleHeight() const {
    return table_->height();
}

int LauncherController::tableHeight() const {
    return static_cast<int>(list_.results().size()) * rowHeight;
}

void LauncherController::setScrollOffset(int y) {
    // The list's own range follows its layout, which Qt defers while the panel is hidden; the range the
    // controller scrolls in comes from the rows and the visible height, so both agree once laid out.
    QScrollBar* bar = table_->verticalScrollBar();
    bar->setRange(0, std::max(0, tableHeight() - visibleHeight()));
    bar->setValue(y);
}

void LauncherController::scrollToRow(int row) {
    const int top = row * rowHeight;
    const int bottom = top + rowHeight;
    const int origin = table_->verticalScrollBar()->value();
    const int height = visibleHeight();
    int target = origin;
    if (top < origin)
        target = top;
    else if (bottom > origin + height)
        target = bottom - height;
    const int maximum = std::max(0, tableHeight() - height);
    setScrollOffset(std::clamp(target, 0, maximum));
}

void LauncherController::moveSelection(int delta) {
    if (list_.results().isEmpty()) return;
    const int target = list_.rowAfterMove(delta);
    list_.selectRow(target);
    engine_->freeze(*list_.selectedID());
    applyingModel_ = true;
    selectRow(target);
    releaseApplyingModelLater();
    const int before = table_->verticalScrollBar()->value();
    ++moveCalls_;
    const QString detail = scrollRowIntoView(target);
    const int after = table_->verticalScrollBar()->value();
    scrollTrace_.append({target, before, after, moveCalls_, detail});
    while (scrollTrace_.size() > traceLimit)
        scrollTrace_.removeFirst();
}

QString LauncherController::scrollRowIntoView(int row) {
    if (row < 0 || row >= model_->rowCount()) return Text::outOfRange;
    const int vMinY = table_->verticalScrollBar()->value();
    const int vHeight = visibleHeight();
    const int vMaxY = vMinY + vHeight;
    if (vHeight <= 1) return QStringLiteral("Sichthoehe ") + QString::number(vHeight) + QStringLiteral(" — nicht gescrollt");
    const int rMinY = row * rowHeight;
    const int rMaxY = rMinY + rowHeight;
    int target = 0;
    QString word;
    if (rMinY < vMinY) {
        target = rMinY;
        word = QStringLiteral("oberhalb");
    } else if (rMaxY > vMaxY) {
        target = rMaxY - vHeight;
        word = QStringLiteral("unterhalb");
    } else {
        return QStringLiteral("schon sichtbar (Zeile %1…%2, Bild %3…%4)").arg(rMinY).arg(rMaxY).arg(vMinY).arg(vMaxY);
    }
    const int maximum = std::max(0, tableHeight() - vHeight);
    const int clamped = std::max(0, std::min(maximum, target));
    setScrollOffset(clamped);
    return word + QStringLiteral(", Zeile %1…%2, Bild h=%3, Tabelle h=%4, Ziel %5 -> begrenzt %6 (max %7)")
                      .arg(rMinY)
                      .arg(rMaxY)
                      .arg(vHeight)
                      .arg(tableHeight())
                      .arg(target)
                      .arg(clamped)
                      .arg(maximum);
}

QString LauncherController::statusText(int count, bool stale) const {
    LauncherListState::StatusFacts facts;
    facts.count = count;
    facts.stale = stale;
    facts.readAccessMissing = services_.fullDiskAccessMissing();
    facts.indexIncomplete = services_.indexIncomplete();
    facts.fieldText = field_->text();
    facts.mode = engine_->mode();
    facts.frozen = engine_->frozen();
    facts.now = services_.clock->nowDateTime().toLocalTime();
    return LauncherListState::statusText(facts);
}

void LauncherController::replaceRows(const QList<SearchHit>& rows) {
    list_.replace(rows);
    rebuildFacetBar();
    model_->setTray(trayPaths());
    model_->setHits(list_.results());
    positionPanel(static_cast<int>(list_.results().size()));
}

void LauncherController::reloadRows() {
    model_->setTray(trayPaths());
    table_->viewport()->update();
}

// MARK: the chips

void LauncherController::rebuildFacetBar() {
    const auto c = list_.offeredFacets().size();
    const auto n = list_.results().size();
    facetBarHeight_ = c > 0 ? FacetChip::height : 0;
    facetBar_->setVisible(c > 0);
    divider_->setVisible(n > 0);
    dividerHeight_ = n > 0 ? 1 : 0;
    dividerTop_ = n > 0 ? 10 : 12;
    facetBarTop_ = c > 0 ? 6 : 0;
    scrollTop_ = n > 0 ? 6 : 0;

    const QList<LauncherListState::Chip> wanted = list_.chips();
    // The chips on screen are given their new titles; only a changed number of chips adds or removes
    // any. One that goes leaves later, not at once: its own click may be what rebuilds the bar.
    auto* layout = static_cast<QHBoxLayout*>(facetBar_->layout());
    while (chips_.size() > wanted.size()) {
        FacetChip* chip = chips_.takeLast();
        layout->removeWidget(chip);
        chip->hide();
        chip->setParent(nullptr);
        chip->deleteLater();
    }
    int needed = facetSpacing * static_cast<int>(std::max<qsizetype>(0, wanted.size() - 1));
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const LauncherListState::Chip& chip = wanted.at(i);
        auto onClick = [self = QPointer<LauncherController>(this), facet = chip.facet] {
            if (self) self->selectFacet(facet);
        };
        if (i < chips_.size()) {
            chips_.at(i)->setContent(chip.text, std::move(onClick), chip.active);
        } else {
            auto* made = new FacetChip(chip.text, std::move(onClick), chip.active, facetBar_);
            layout->insertWidget(static_cast<int>(i), made);
            chips_.append(made);
        }
        chips_.at(i)->setToolTip(chip.toolTip);
        chips_.at(i)->setCompact(false);
        needed += chips_.at(i)->sizeHint().width();
    }
    // Seven chips with long labels overflow the bar in a wide font: then all of them get narrower.
    const bool compact = needed > panelWidth - 2 * facetBarInset;
    for (FacetChip* chip : std::as_const(chips_))
        chip->setCompact(compact);
    layoutViews();
}

void LauncherController::selectFacet(const std::optional<Facet>& facet) {
    list_.selectFacet(facet);
    rebuildFacetBar();
    const QList<SearchHit>& rows = list_.results();
    applyingModel_ = true;
    model_->setHits(rows);
    if (!rows.isEmpty()) {
        selectRow(0);
        scrollToRow(0);
    }
    releaseApplyingModelLater();
    setStatusLine(statusText(static_cast<int>(rows.size()), false));
    if (panel_->isVisible()) positionPanel(static_cast<int>(rows.size()));
}

bool LauncherController::selectFacet(int number) {
    if (number < 1) return false;
    if (number == 1) {
        selectFacet(std::optional<Facet>());
        return true;
    }
    const int position = number - 2;
    if (position >= list_.offeredFacets().size()) return false;
    selectFacet(std::optional<Facet>(list_.offeredFacets().at(position).facet));
    return true;
}

void LauncherController::cycleFacet(int step) {
    if (list_.offeredFacets().isEmpty()) return;
    selectFacet(list_.facetAfter(step));
}

// MARK: keys

bool LauncherController::handleFieldKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers & Qt::ControlModifier) return keyDispatch_->performKeyEquivalent(*event);
    std::optional<FieldCommand> command;
    switch (event->key()) {
    case Qt::Key_Down: command = FieldCommand::moveDown; break;
    case Qt::Key_Up: command = FieldCommand::moveUp; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        command = modifiers & Qt::AltModifier ? FieldCommand::insertNewlineIgnoringFieldEditor
                                              : FieldCommand::insertNewline;
        break;
    case Qt::Key_Space:
        if (!(modifiers & (Qt::AltModifier | Qt::MetaModifier))) command = FieldCommand::insertSpace;
        break;
    case Qt::Key_Tab: command = FieldCommand::insertTab; break;
    case Qt::Key_Backtab: command = FieldCommand::insertBacktab; break;
    case Qt::Key_Escape: command = FieldCommand::cancelOperation; break;
    default: break;
    }
    if (!command) return false;
    if (keyDispatch_->doCommand(*command)) return true;
    // Tab never moves the keyboard out of the field: the field is the panel's only stop.
    return *command == FieldCommand::insertTab || *command == FieldCommand::insertBacktab;
}

bool LauncherController::eventFilter(QObject* watched, QEvent* event) {
    // Strg combinations are the panel's before any shortcut of the program: accepting the override makes
    // Qt deliver them as key presses, which reach the dispatch below.
    if ((watched == field_ || watched == panel_) && event->type() == QEvent::ShortcutOverride &&
        (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier)) {
        event->accept();
        return true;
    }
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        lastKeyUsed_ = handleFieldKey(key);
        if (lastKeyUsed_) {
            key->accept(); // used up: it must not travel on to the panel
            return true;
        }
        // The field acts on the key itself here and the key ends with it: one it ignores would otherwise
        // travel up to the panel, which hands every key to the field.
        static_cast<QObject*>(field_)->event(key);
        key->accept();
        return true;
    }
    if (watched == panel_) {
        if (event->type() == QEvent::KeyPress) {
            // A key that reaches the panel before the field has the focus still belongs in the field; the
            // field's own branch above dispatches it and ends it there, so it never comes back up.
            auto* key = static_cast<QKeyEvent*>(event);
            field_->setFocus(Qt::OtherFocusReason);
            key->accept();
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                           key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
            QCoreApplication::sendEvent(field_, &copy);
            return true;
        }
        if (event->type() == QEvent::WindowDeactivate) windowDidResignKey();
        if (event->type() == QEvent::WindowActivate) keyboardArrived();
    }
    if (event->type() == QEvent::Expose && watched == panel_->windowHandle()) ensureKeyboard();
    return QObject::eventFilter(watched, event);
}

// MARK: state dump and test hooks

QPair<int, int> LauncherController::visibleRowRangeForTests() const {
    const int rows = static_cast<int>(list_.results().size());
    const int y = table_->verticalScrollBar()->value();
    const int h = visibleHeight();
    if (rows == 0 || h <= 0) return {0, 0};
    const int first = std::clamp(y / rowHeight, 0, rows);
    const int end = std::clamp((y + h + rowHeight - 1) / rowHeight, first, rows);
    return {first, end};
}

std::optional<int> LauncherController::selectedRowForTests() const {
    return list_.selectedRow();
}

std::optional<QString> LauncherController::topRowIDForTests() const {
    if (list_.results().isEmpty()) return std::nullopt;
    return list_.results().first().id;
}

int LauncherController::scrollOffsetForTests() const {
    return table_->verticalScrollBar()->value();
}

LauncherController::Chrome LauncherController::chromeForTests() const {
    return {divider_->isHidden(), panel_->height()};
}

void LauncherController::searchForTests(const QString& text) {
    field_->setText(text);
    engine_->search(text, QueryMode::auto_);
}

void LauncherController::injectWaveForTests(int count, int seed) {
    if (count < 0) return;
    QList<SearchHit> hits;
    for (int i = 0; i < count; ++i) {
        SearchHit hit;
        hit.id = QStringLiteral("wave-%1-%2").arg(seed).arg(i);
        hit.title = QStringLiteral("Nachzuegler %1-%2").arg(seed).arg(i);
        hit.subtitle = QStringLiteral("spaete Welle");
        hit.score = 2000 + i;
        hit.providerID = ProviderID::files;
        hit.activate = [] {};
        hits.append(std::move(hit));
    }
    engine_->sink()->deliver(hits, engine_->currentToken(), ProviderID::files);
}

QString LauncherController::stateText() {
    const QPair<int, int> visible = visibleRowRangeForTests();
    const std::optional<int> selectedRow = selectedRowForTests();
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const QModelIndexList tableSelection = table_->selectionModel()->selectedRows();
    const int tableRow = tableSelection.isEmpty() ? -1 : tableSelection.first().row();
    QStringList others;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window == panel_ || !countsAsOwnWindow(window)) continue;
        others << QString::fromLatin1(window->metaObject()->className());
    }
    const std::optional<WindowSystem::KeyboardHolder> holder = services_.windows->keyboardHolder();
    const QString active = holder && !holder->name.isEmpty() ? holder->name : QStringLiteral("-");

    QStringList lines;
    lines << QStringLiteral("Tastlin Listenzustand ") + services_.clock->nowDateTime().toUTC().toString(Qt::ISODate);
    lines << QStringLiteral("Suchtext:            '") + field_->text() + QStringLiteral("'");
    lines << QStringLiteral("Modus:               ") + QueryModes::label(activeMode_);
    lines << QStringLiteral("Wach-Anzeige:        ") + (awakeBadgeVisible() ? awakeLabel_->text() : QStringLiteral("aus"));
    lines << QStringLiteral("Fokus beim Schliessen: ") + lastFocusNote_;
    lines << QStringLiteral("Aktives Programm:    ") + active;
    lines << QStringLiteral("Andere Fenster:      ") + others.join(QStringLiteral(", "));
    lines << QStringLiteral("Treffer gesamt:      ") + QString::number(list_.allResults().size());
    lines << QStringLiteral("Zeilen in der Liste: ") + QString::number(list_.results().size());
    lines << QStringLiteral("Markierung ID:       ") + list_.selectedID().value_or(QStringLiteral("KEINE"));
    lines << QStringLiteral("Markierung Zeile:    ") +
                 (selectedRow ? QString::number(*selectedRow) : QStringLiteral("nicht in der Liste"));
    lines << QStringLiteral("Tabellenauswahl:     ") + QString::number(tableRow) + QStringLiteral("   (-1 = nichts markiert)");
    lines << QStringLiteral("Sichtbare Zeilen:    ") +
                 (visible.first >= visible.second ? QStringLiteral("keine")
                                                  : QStringLiteral("%1…%2").arg(visible.first).arg(visible.second - 1));
    lines << QStringLiteral("Scrollposition y:    ") + QString::number(table_->verticalScrollBar()->value());
    lines << QStringLiteral("Tabellenhoehe:       ") + QString::number(tableHeight());
    lines << QStringLiteral("Sichtfensterhoehe:   ") + QString::number(visibleHeight());
    lines << QStringLiteral("Zeilenhoehe:         ") + QString::number(rowHeight);
    lines << QStringLiteral("Panel sichtbar/Key:  ") + flag(panel_->isVisible()) + QStringLiteral(" / ") +
                 flag(panel_->isActiveWindow());
    lines << QStringLiteral("Liste eingefroren:   ") + flag(engine_->frozen());
    lines << QStringLiteral("Markierung im Bild:  ") +
                 flag(selectedRow && *selectedRow >= visible.first && *selectedRow < visible.second);
    lines << QStringLiteral("Pfeil-Aufrufe gesamt: ") + QString::number(moveCalls_);
    lines << QStringLiteral("Suchplaner:          ") + engine_->schedulerStateForDiagnostics();
    lines << QStringLiteral("Index-Pruefung:      ") + services_.indexLine();
    lines << QStringLiteral("Statuszeile:         ") + statusLine();
    const QStringList keyboard = HotKey::keyboardTrace();
    lines << QStringLiteral("Tastatur-Uebergabe:  ") + (keyboard.isEmpty() ? QStringLiteral("keine Tastengriffe") : keyboard.first());
    lines << QString();
    if (keyboard.size() > 1) {
        lines << QStringLiteral("Tastatur-Uebergabe, letzte Schritte (ms vor jetzt):");
        for (qsizetype i = 1; i < keyboard.size(); ++i)
            lines << QStringLiteral("  ") + keyboard[i];
        lines << QString();
    }
    lines << QStringLiteral("Letzte Schritte (Zeile: Scroll vorher -> nachher):");
    for (const TraceEntry& entry : std::as_const(scrollTrace_)) {
        const QString marker = entry.before == entry.after ? QStringLiteral("NICHT GESCROLLT") : QString();
        lines << QString::asprintf("  #%3d  Zeile %3d:  %5d -> %5d  ", entry.calls, entry.row, entry.before,
                                   entry.after) +
                     marker + QStringLiteral("\n        ") + entry.detail;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void LauncherController::dumpState() {
    const QString path =
        services_.dumpPath.isEmpty() ? AppPaths::dataFile(QStringLiteral("liststate.txt")) : services_.dumpPath;
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) written = file.write(stateText().toUtf8()) >= 0;
    if (written) written = file.commit();
    if (written)
        Log::write(Text::dumpWritten);
    else
        Log::write(Text::dumpFailed + path + QStringLiteral(" (") + file.errorString() + QStringLiteral(")"));
}
