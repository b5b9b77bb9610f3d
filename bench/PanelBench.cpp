// The two speeds of the launcher window a user feels, on a real X server with a window manager:
//   open: from the "show" request to the panel painted with the keyboard in the field;
//   key:  from a key pressed in the field to the repaint of the list (the first one, and the one that
//         shows the sources' answer rather than the narrowed old list), to the first repaint of anything
//         in the panel below the field (list or status line), and the time the key itself keeps the main
//         thread busy (narrowing, the report and its repaint happen inside the key's handling).
//         A key whose narrowing leaves no rows has no list to repaint until a source answers: those
//         keys are reported apart, since their first list repaint measures the sources, not the window.
// Another program's window (xmessage) holds the keyboard before every open, as it would on a desktop.
//
//   PanelBench [--opens N] [--build-index] WORD...
//
// It uses the environment it is given (HOME, XDG_CACHE_HOME with the index, TASTLIN_INDEX_ROOTS); with
// --build-index it opens the file index first and waits until it is built and at rest. Run it through
// bench/panel.sh, which provides the X server, openbox, a session bus and the 1M-file index.
#include "Percentile.h"

#include "App/ProviderRegistry.h"
#include "Platform/Dispatch.h"
#include "Platform/FileIndex/FileIndex.h"
#include "Platform/X11/WindowSystem.h"
#include "UI/Launcher/LauncherController.h"
#include "UI/Launcher/LauncherPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <cstdio>
#include <vector>

namespace {

QElapsedTimer clock_;

double now() {
    return static_cast<double>(clock_.nsecsElapsed()) / 1e6;
}

// Notes when the panel was painted and activated, when the field got the keyboard and the list repainted.
class Watch : public QObject {
public:
    double painted = -1, activated = -1, focused = -1, listPainted = -1, answeredPaint = -1, modelChanged = -1,
           paintAfterChange = -1, contentPainted = -1;
    LauncherController* controller = nullptr;

    void reset() {
        painted = activated = focused = listPainted = answeredPaint = modelChanged = paintAfterChange = contentPainted = -1;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const double t = now();
        // Anything of the panel below the field: the list or the status line (the field's own caret
        // blinks and is left out).
        if (event->type() == QEvent::Paint && contentPainted < 0) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget != controller->panel() && widget->window() == controller->panel() &&
                widget != controller->field() && !controller->field()->isAncestorOf(widget))
                contentPainted = t;
        }
        if (watched == controller->panel()) {
            if (event->type() == QEvent::Paint && painted < 0) painted = t;
            if (event->type() == QEvent::WindowActivate && activated < 0) activated = t;
        } else if (watched == controller->field()) {
            if (event->type() == QEvent::FocusIn && focused < 0) focused = t;
        } else if (watched == controller->list()->viewport() && event->type() == QEvent::Paint) {
            if (listPainted < 0) listPainted = t;
            if (modelChanged >= 0 && paintAfterChange < 0) paintAfterChange = t;
            // The narrowed old list says "sucht …"; the sources' answer says anything else.
            if (answeredPaint < 0 && !controller->statusLine().endsWith(QStringLiteral("sucht …"))) answeredPaint = t;
        }
        return false;
    }
};

bool waitFor(const std::function<bool()>& done, double ms) {
    const double end = now() + ms;
    while (!done() && now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

void report(const char* name, const std::vector<double>& samples) {
    std::printf("%-44s n=%3zu  median %6.1f ms  p95 %6.1f ms  max %6.1f ms\n", name, samples.size(),
                percentile(samples, 0.5), percentile(samples, 0.95),
                samples.empty() ? 0.0 : *std::max_element(samples.begin(), samples.end()));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList words = app.arguments().mid(1);
    int opens = 50;
    if (const auto at = words.indexOf(QStringLiteral("--opens")); at >= 0 && at + 1 < words.size()) {
        opens = words.at(at + 1).toInt();
        words.remove(at, 2);
    }
    const bool buildIndex = words.removeAll(QStringLiteral("--build-index")) > 0;
    if (words.isEmpty()) words = {QStringLiteral("rechnung"), QStringLiteral("f bericht"), QStringLiteral("steuer")};
    clock_.start();

    if (buildIndex) {
        const auto index = FileIndex::shared();
        while (index->isBuilding())
            Dispatch::pump(0.05, 0.05);
        index->waitUntilIdle();
        std::printf("index: %zu entries open\n", index->itemCount());
    }

    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-name"), QStringLiteral("anderes"), QStringLiteral("Anderes Programm")});
    other.waitForStarted();
    const auto windows = WindowSystem::current();
    waitFor([&] { return windows->keyboardHolder().has_value(); }, 3000);

    LauncherController::Services services = LauncherController::Services::standard();
    services.engine = std::make_unique<SearchEngine>(ProviderRegistry::makeAll());
    LauncherController controller(std::move(services));
    Watch watch;
    watch.controller = &controller;
    controller.panel()->installEventFilter(&watch);
    controller.field()->installEventFilter(&watch);
    controller.list()->viewport()->installEventFilter(&watch);
    app.installEventFilter(&watch); // paints of the panel's other parts (status line)
    const auto noteModel = [&] {
        if (watch.modelChanged < 0) watch.modelChanged = now();
    };
    QObject::connect(controller.list()->model(), &QAbstractItemModel::modelReset, noteModel);
    QObject::connect(controller.list()->model(), &QAbstractItemModel::rowsInserted, noteModel);
    QObject::connect(controller.list()->model(), &QAbstractItemModel::dataChanged, noteModel);

    // Opening.
    std::vector<double> openTimes, paintTimes, keyboardTimes;
    int missed = 0;
    for (int i = 0; i < opens + 1; ++i) {
        watch.reset();
        const double start = now();
        controller.showRequest(std::nullopt);
        const bool ready = waitFor(
            [&] { return watch.painted >= 0 && controller.panel()->isActiveWindow() && controller.field()->hasFocus(); },
            2000);
        const double keyboard = std::max(watch.activated, watch.focused);
        if (i > 0) { // the first open also builds the native window: reported apart
            if (ready) {
                openTimes.push_back(std::max(watch.painted, keyboard) - start);
                paintTimes.push_back(watch.painted - start);
                keyboardTimes.push_back(keyboard - start);
            } else {
                ++missed;
            }
        } else {
            std::printf("first open (native window made): %.1f ms\n", std::max(watch.painted, keyboard) - start);
        }
        controller.hide(false);
        // The other program has the keyboard again before the next open.
        waitFor([&] {
            const auto holder = windows->keyboardHolder();
            return holder && holder->pid != QCoreApplication::applicationPid();
        }, 1000);
        waitFor([] { return false; }, 30);
    }
    std::printf("== show request -> panel painted, keyboard in the field (%d opens, %d missed)\n", opens, missed);
    report("open (painted and keyboard in the field)", openTimes);
    report("  painted", paintTimes);
    report("  keyboard in the field", keyboardTimes);

    // Typing.
    controller.showRequest(std::nullopt);
    waitFor([&] { return controller.panel()->isActiveWindow(); }, 2000);
    std::vector<double> firstRepaint, answeredRepaint, listChanged, changeToPaint, samePanel, grownPanel, keyHandled,
        contentRepaint, rowsLeft, noRowsLeft;
    int unchanged = 0;
    for (const QString& word : std::as_const(words)) {
        controller.showRequest(std::nullopt);
        waitFor([] { return false; }, 200);
        for (const QChar c : word) {
            watch.reset();
            const int heightBefore = controller.panel()->height();
            const double start = now();
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(controller.field(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(controller.field(), &release);
            keyHandled.push_back(now() - start);
            const bool narrowedHasRows = controller.list()->model()->rowCount() > 0;
            waitFor([&] { return watch.answeredPaint >= 0; }, 1000);
            if (watch.listPainted < 0) {
                ++unchanged;
            } else {
                firstRepaint.push_back(watch.listPainted - start);
                // A panel that grows waits for the window manager to confirm its new size before it
                // can show the new rows: counted apart.
                (controller.panel()->height() == heightBefore ? samePanel : grownPanel)
                    .push_back(watch.listPainted - start);
                if (watch.modelChanged >= 0) {
                    listChanged.push_back(watch.modelChanged - start);
                    if (watch.paintAfterChange >= 0) changeToPaint.push_back(watch.paintAfterChange - watch.modelChanged);
                }
                if (watch.answeredPaint >= 0) answeredRepaint.push_back(watch.answeredPaint - start);
                (narrowedHasRows ? rowsLeft : noRowsLeft).push_back(watch.listPainted - start);
            }
            if (watch.contentPainted >= 0) contentRepaint.push_back(watch.contentPainted - start);
            waitFor([] { return false; }, 150); // the next key comes when this one has settled
        }
    }
    std::printf("== key in the field -> list repainted (%zu keys, %d left the list as it was)\n",
                firstRepaint.size() + static_cast<std::size_t>(unchanged), unchanged);
    report("  the engine changed the rows", listChanged);
    report("  rows changed -> list repainted", changeToPaint);
    report("first repaint of the list", firstRepaint);
    report("repaint with the sources' answer", answeredRepaint);
    report("first repaint, panel kept its size", samePanel);
    report("first repaint, panel grew or shrank", grownPanel);
    report("first repaint, narrowing left rows", rowsLeft);
    report("first repaint, narrowing left none (waits)", noRowsLeft);
    report("first repaint of the panel (list or status)", contentRepaint);
    report("key handled on the main thread", keyHandled);

    other.kill();
    other.waitForFinished();
    return 0;
}
