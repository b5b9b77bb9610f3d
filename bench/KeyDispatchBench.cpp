// The panel's side of a key press, offscreen: a Strg key that no chip and no command takes (the longest
// way: chips, every command on the key, the edit keys), one that runs a command (copying a path), the
// field's Down key, and building the action menu for a file hit (what Strg+L costs before it shows).
#include "Core/Search/SearchEngine.h"
#include "doubles/Platform/X11/FakePasteboard.h"
#include "doubles/Platform/X11/FakeWindowSystem.h"
#include "doubles/Platform/Desktop/RecordingWorkspace.h"
#include "Platform/X11/XkbKeyboardLayout.h"
#include "UI/Launcher/ActionMenu.h"
#include "UI/Launcher/LauncherController.h"
#include "UI/Launcher/LauncherKeyDispatch.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

namespace {

// The controller owns the key dispatch once setKeyDispatch has taken it; dispatch is a plain
// pointer into it and is valid only as long as the controller keeps that object.
struct Panel {
    std::unique_ptr<LauncherController> controller;
    LauncherKeyDispatch* dispatch = nullptr;

    Panel() {
        KeyboardLayout::setCurrent(std::shared_ptr<KeyboardLayout>(XkbKeyboardLayout::fromNames(QStringLiteral("de"))));
        LauncherController::Services services = LauncherController::Services::standard();
        // With an empty provider list the engine has no source to ask, so the rows stay the ones
        // put in below.
        services.engine = std::make_unique<SearchEngine>(QList<std::shared_ptr<Provider>>{});
        services.windows = std::make_shared<FakeWindowSystem>();
        services.checkIndexIfDue = [](std::function<void()>) {};
        controller = std::make_unique<LauncherController>(std::move(services));
        LauncherKeyDispatch::Services keys = LauncherKeyDispatch::Services::standard();
        keys.workspace = std::make_shared<RecordingWorkspace>();
        keys.pasteboard = std::make_shared<FakePasteboard>();
        // An empty optional stands for an undo that had nothing to report, so no real action is
        // reversed.
        keys.undoLast = [] { return std::optional<QString>(); };
        auto made = std::make_unique<LauncherKeyDispatch>(*controller, keys);
        // The raw pointer has to be read before the move below, which leaves made null.
        dispatch = made.get();
        controller->setKeyDispatch(std::move(made));
        QList<SearchHit> rows;
        // Forty file hits with falling scores, from 5000 for "Brief 0" down to 4961 for "Brief
        // 39".
        for (int i = 0; i < 40; ++i)
            rows.append(SearchHit{QStringLiteral("/home/u/Dokumente/brief-%1.odt").arg(i), QStringLiteral("Brief %1").arg(i),
                                  QStringLiteral("~/Dokumente"), std::nullopt, 5000.0 - i, QStringLiteral("files"), {}, {}});
        controller->replaceRows(rows);
    }
};

Panel& panel() {
    // Built on the first call, which comes from a running benchmark and so after main has made the
    // QApplication that widgets need; a namespace-scope object would be constructed too early. The
    // benchmarks share this one panel, so what one of them changes in it is still there for the
    // next.
    static Panel value;
    return value;
}

void unboundStrgKey(benchmark::State& state) {
    Panel& p = panel();
    // X11 key codes are the kernel's codes plus 8: KEY_J is 36, so the event carries 44. The text
    // is the control character that Ctrl+J types, 10 for the tenth letter.
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier, KEY_J + 8, 0, 0, QStringLiteral("\x0a"));
    for (auto _ : state)
        benchmark::DoNotOptimize(p.dispatch->performKeyEquivalent(event));
}
BENCHMARK(unboundStrgKey);

void copyPathCommand(benchmark::State& state) {
    Panel& p = panel();
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, KEY_C + 8, 0, 0, QStringLiteral("\x03"));
    for (auto _ : state)
        benchmark::DoNotOptimize(p.dispatch->performKeyEquivalent(event));
}
BENCHMARK(copyPathCommand);

void downKeyThroughTheField(benchmark::State& state) {
    Panel& p = panel();
    for (auto _ : state) {
        // A fresh event for each round, because handling changes its accepted flag. sendEvent
        // delivers synchronously and takes no ownership, so it can live on the stack.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(p.controller->field(), &down);
    }
}
BENCHMARK(downKeyThroughTheField);

void buildActionMenu(benchmark::State& state) {
    Panel& p = panel();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.dispatch->buildActionMenu());
}
BENCHMARK(buildActionMenu);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // The environment must be set before QApplication is constructed, which picks its platform
    // plugin there.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
