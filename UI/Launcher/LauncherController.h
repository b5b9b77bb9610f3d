#pragma once

#include "Core/Files/FileOperation.h"
#include "Core/Search/Facets.h"
#include "Core/Search/QueryMode.h"
#include "Core/Search/SearchEngine.h"
#include "Core/Search/SearchHit.h"
#include "Platform/Clock.h"
#include "Platform/X11/WindowSystem.h"
#include "UI/Launcher/LauncherListState.h"
#include "UI/Launcher/LauncherSeams.h"
#include "UI/Launcher/PanelPlacement.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class LauncherController;
class FacetChip;
class HitIcons;
class LauncherPanel;
class ResultListModel;
class ResultCell;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QWidget;

// The launcher window's controller: the floating panel with its search field, result list, chips and
// status line; showing it on the right screen with the keyboard in the field, hiding it and handing the
// keyboard back; rendering the list state (rows, selection, chips, status) into the views and scrolling
// the list; routing the keys to the key dispatch; the state dump. What the list holds and how it
// filters and counts is LauncherListState's, where the panel stands PanelPlacement's.
// Main thread only. Deferred steps hold the controller through a QPointer and do nothing once it is gone.
class LauncherController : public QObject {
    Q_OBJECT
public:
    using ScreenLayout = PanelPlacement::ScreenLayout;

    // Everything the controller reaches outside itself, taken whole: standard() gives the real ones, tests
    // replace what they fake. Only the engine and the dump path may stay empty.
    struct Services {
        // The engine the panel shows; the application builds it over all its sources. Without one the
        // panel searches no source.
        std::unique_ptr<SearchEngine> engine;
        std::shared_ptr<WindowSystem> windows;
        std::shared_ptr<Clock> clock;
        std::function<ScreenLayout()> screens;
        // The health flags and the index check.
        std::function<bool()> fullDiskAccessMissing;
        std::function<bool()> indexIncomplete;
        std::function<QString()> indexLine;
        std::function<void(std::function<void()> completion)> checkIndexIfDue;
        // Whether the program is the active one (has a window with the keyboard).
        std::function<bool()> applicationIsActive;
        // Where dumpState() writes.
        QString dumpPath;
        // The X11 time of the user's action that opens the panel; 0 when unknown.
        std::function<std::uint32_t()> triggerTimestamp;

        static Services standard();
    };

    // A move or copy waiting for its target folder.
    struct PendingOperation {
        FileOperation operation = FileOperation::move;
        QList<QUrl> sources;
    };
    // An uninstall listing waiting for Return. `items` holds the uninstaller's own list of the items.
    struct PendingUninstall {
        QString name;
        QString bundleID;
        std::any items;
    };

    // One selection move, for the state dump.
    struct TraceEntry {
        int row = 0;
        int before = 0;
        int after = 0;
        int calls = 0;
        QString detail;
        bool operator==(const TraceEntry&) const = default;
    };

    // The most selection moves the state dump lists.
    static constexpr int traceLimit = 24;

    explicit LauncherController(Services services);
    ~LauncherController() override;

    // Life cycle.
    // Does once, while the panel is hidden, what its first show() would otherwise do while the user waits:
    // creates its native window without mapping it, resolves its styles and fonts, lays out its views and
    // paints it once off screen. Nothing changes on the screen; show() then only maps the window.
    void prepareFirstShow();
    void show();
    void hide(bool returnFocus);
    void showGeneral();
    void showClipboard();
    void resetToGeneral();
    // The command line's "show" request: opens the panel afresh and types the text, if any.
    void showRequest(const std::optional<QString>& text);
    void positionPanel(int rows);
    void noteFocus(const QString& text);
    void updateModeIcon();
    void updateAwakeBadge();

    // The result list.
    void controlTextDidChange();
    void engineDidUpdate(const QList<SearchHit>& results, const std::optional<QString>& selectionHint,
                         bool isStale);
    void moveSelection(int delta);
    QString scrollRowIntoView(int row);
    // The status line's text for the list's count, from the list state with the field, the engine and
    // the health flags as they are now.
    QString statusText(int count, bool stale) const;

    // The chips.
    void rebuildFacetBar();
    void selectFacet(const std::optional<Facet>& facet);
    bool selectFacet(int number);
    void cycleFacet(int step);
    // The chip's text and tool tip ("Dokumente 12", "Strg+2").
    QPair<QString, QString> chipTexts(const QString& title, int count, int index) const {
        return list_.chipTexts(title, count, index);
    }

    // The state dump and the hooks of the diagnostics.
    void dumpState();
    QString stateText();
    struct Chrome {
        bool dividerHidden = true;
        int height = 0;
    };
    Chrome chromeForTests() const;
    void searchForTests(const QString& text);
    QPair<int, int> visibleRowRangeForTests() const; // start included, end excluded
    std::optional<int> selectedRowForTests() const;
    std::optional<QString> topRowIDForTests() const;
    int scrollOffsetForTests() const;
    void injectWaveForTests(int count, int seed);
    // Whether the last key that reached the field was used up by the panel's keys (a command, a chip, an
    // editing command) rather than typed into the field.
    bool lastKeyUsedForTests() const { return lastKeyUsed_; }

    // What the seams and the shell work with.
    LauncherPanel* panel() const { return panel_; }
    QLineEdit* field() const { return field_; }
    QListView* list() const { return table_; }
    QWidget* facetBar() const { return facetBar_; }
    SearchEngine& engine() const { return *engine_; }
    WindowSystem& windows() const { return *services_.windows; }
    const QList<SearchHit>& allResults() const { return list_.allResults(); }
    const QList<SearchHit>& results() const { return list_.results(); }
    const QList<LauncherListState::OfferedFacet>& offeredFacets() const { return list_.offeredFacets(); }
    const std::optional<Facet>& activeFacet() const { return list_.activeFacet(); }
    const std::optional<QString>& selectedID() const { return list_.selectedID(); }
    // A point of a view inside the panel on the screen, from the panel's own placement.
    QPoint mapToScreen(const QWidget* view, const QPoint& point) const;
    // The first row whose id is the selected id.
    std::optional<SearchHit> selectedHit() const { return list_.selectedHit(); }
    QueryMode activeMode() const { return activeMode_; }
    void setActiveMode(QueryMode mode);
    QString fieldText() const;
    void setFieldText(const QString& text);
    // The whole status line, the instruction included.
    QString statusLine() const;
    // The text, and an instruction after it (" — Enter löscht …") that is never cut: when the line is too
    // long for its place, the text gives way. The last `keptTail` characters of the text (the count and size
    // after an application's name) stay whole as long as they fit: what stands before them is cut first.
    void setStatusLine(const QString& text, const QString& instruction = {}, qsizetype keptTail = 0);
    // Shows the text and keeps it through the reports of the search started last (an action's result that
    // the list it refreshes must not overwrite); the next search's report replaces it.
    void holdStatusLine(const QString& text, const QString& instruction = {});
    // Shows a listing instead of the engine's list (the uninstall rows): no chips, the first row selected.
    void replaceRows(const QList<SearchHit>& rows);
    // Reloads the rows as they are (the tray marker changed).
    void reloadRows();
    const std::optional<PendingOperation>& pendingOperation() const { return pendingOperation_; }
    void setPendingOperation(std::optional<PendingOperation> operation) { pendingOperation_ = std::move(operation); }
    const std::optional<PendingUninstall>& pendingUninstall() const { return pendingUninstall_; }
    void setPendingUninstall(std::optional<PendingUninstall> uninstall) { pendingUninstall_ = std::move(uninstall); }
    // Around menus and dialogs that take the keyboard: the panel does not hide meanwhile.
    // KeepOpen does both ends on every way out of a scope.
    class KeepOpen {
    public:
        explicit KeepOpen(LauncherController& controller) : controller_(&controller) { controller.keepOpen(); }
        ~KeepOpen() {
            if (controller_) controller_->allowClose();
        }
        KeepOpen(const KeepOpen&) = delete;
        KeepOpen& operator=(const KeepOpen&) = delete;

    private:
        QPointer<LauncherController> controller_;
    };
    // When the last of them closes while the panel is visible, the panel asks for the keyboard again,
    // as show() does (with the same check and warning).
    void keepOpen() { ++keepOpenDespiteFocusLoss_; }
    void allowClose();
    int keepOpenDespiteFocusLoss() const { return keepOpenDespiteFocusLoss_; }
    const std::optional<WindowSystem::KeyboardHolder>& previousApp() const { return previousApp_; }
    const QString& lastFocusNote() const { return lastFocusNote_; }
    const QList<TraceEntry>& scrollTrace() const { return scrollTrace_; }
    int moveCalls() const { return moveCalls_; }
    bool applyingModel() const { return applyingModel_; }
    bool awakeBadgeVisible() const;

    void setKeyDispatch(std::unique_ptr<KeyDispatch> dispatch);
    void setResultActions(std::unique_ptr<ResultActions> actions);
    KeyDispatch& keyDispatch() const { return *keyDispatch_; }
    ResultActions& resultActions() const { return *resultActions_; }

    // The panel lost the keyboard: hides it on the next turn unless something keeps it open.
    void windowDidResignKey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class EngineBridge;

    void buildUI();
    void layoutViews();
    void focusStep(bool returnFocus, bool wasActive);
    // Shows the panel and asks the window system for the keyboard in the field, then asks again while it
    // lacks it and warns in the status line when it still lacks it a little later. timestamp: the time of
    // the user's action (0: now).
    void requestKeyboard(std::uint32_t timestamp);
    void ensureKeyboard();
    // The panel became the active window: the keyboard is in the field.
    void keyboardArrived();
    void keyboardAfterDialogLater();
    void keyboardAfterDialog();
    void secondFocusCheck();
    bool otherOwnWindowOpen() const;
    void handBackToPrevious();
    void applyRows(bool keepScroll);
    void selectRow(int row);
    void scrollToRow(int row);
    void releaseApplyingModelLater();
    void tableSelectionDidChange();
    bool handleFieldKey(QKeyEvent* event);
    int visibleHeight() const;
    int tableHeight() const;
    void setScrollOffset(int y);

    Services services_;

    LauncherPanel* panel_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* modeIcon_ = nullptr;
    QListView* table_ = nullptr;
    ResultListModel* model_ = nullptr;
    ResultCell* cell_ = nullptr;
    std::unique_ptr<HitIcons> icons_;
    QLabel* statusLabel_ = nullptr;
    QLabel* awakeIcon_ = nullptr;
    QLabel* awakeLabel_ = nullptr;
    QWidget* trailingCluster_ = nullptr;
    QWidget* facetBar_ = nullptr;
    QList<FacetChip*> chips_; // in the bar's order, reused while the user types
    QFrame* divider_ = nullptr;
    std::unique_ptr<SearchEngine> engine_;
    std::shared_ptr<EngineBridge> bridge_;
    std::optional<WindowSystem::KeyboardHolder> previousApp_;
    QString lastFocusNote_ = QStringLiteral("noch nicht geschlossen");
    LauncherListState list_;
    std::optional<PendingOperation> pendingOperation_;
    std::optional<PendingUninstall> pendingUninstall_;
    // The adjustable gaps of the layout.
    int facetBarHeight_ = 0;
    int dividerHeight_ = 0;
    int dividerTop_ = 0;
    int facetBarTop_ = 0;
    int scrollTop_ = 0;
    QueryMode activeMode_ = QueryMode::auto_;
    bool applyingModel_ = false;
    int keepOpenDespiteFocusLoss_ = 0;
    bool opening_ = false; // from show() until the panel has the keyboard
    bool lastKeyUsed_ = false;
    std::optional<QRect> placedFrame_; // where positionPanel() put the panel
    std::uint32_t keyboardTimestamp_ = 0; // the time the keyboard is asked for with
    // The panel lost the keyboard while a menu or dialog of ours held it open.
    bool resignWhileHeld_ = false;
    bool keyboardAfterDialogPosted_ = false; // a keyboard request after a dialog waits for its turn
    QList<TraceEntry> scrollTrace_;
    int moveCalls_ = 0;

    std::unique_ptr<KeyDispatch> keyDispatch_;
    std::unique_ptr<ResultActions> resultActions_;
};
