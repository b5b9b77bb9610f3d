// The settings window words its conflict note after every change of the main hot key, and "--hotkeys"
// looks up four combinations: each lookup reads the desktop's table anew. These show what one costs
// with GNOME's installed defaults (in memory), with a KDE key file of realistic size and in a session that
// names no desktop.
#include "Core/Keys/HotKey.h"
#include "Core/Keys/SystemHotkeys.h"
#include "Platform/Desktop/SystemShortcuts.h"
#include "doubles/Platform/X11/FakeGlobalHotKeys.h"
#include "Platform/X11/GlobalHotKeys.h"
#include "Platform/X11/StoredKeys.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString kdeFile;

void gnomeOwner(benchmark::State& state) {
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    for (auto _ : state)
        benchmark::DoNotOptimize(SystemHotkeys::owner(StoredKey::space, Carbon::option));
}
BENCHMARK(gnomeOwner)->Unit(benchmark::kMicrosecond);

// A session that names no desktop (a window manager alone): the session bus is asked whether GNOME's or
// KDE's shortcut service runs; run it under dbus-run-session for the real round trips.
void unnamedDesktopOwner(benchmark::State& state) {
    qunsetenv("XDG_CURRENT_DESKTOP");
    for (auto _ : state)
        benchmark::DoNotOptimize(SystemHotkeys::owner(StoredKey::space, Carbon::option));
}
BENCHMARK(unnamedDesktopOwner)->Unit(benchmark::kMicrosecond);

void kdeOwner(benchmark::State& state) {
    SystemHotkeys::setTableSource([] { return SystemShortcuts::kdeTable(kdeFile); });
    for (auto _ : state)
        benchmark::DoNotOptimize(SystemHotkeys::owner(StoredKey::space, Carbon::option));
    SystemHotkeys::setTableSource({});
}
BENCHMARK(kdeOwner)->Unit(benchmark::kMicrosecond);

// A hot key made and released again, as "--hotkeys" does per row, over the bookkeeping alone.
void registerAndRelease(benchmark::State& state) {
    HotKey::setBackend(std::make_shared<FakeGlobalHotKeys>());
    for (auto _ : state)
        benchmark::DoNotOptimize(HotKey::create(StoredKey::space, Carbon::option, [] {}));
    HotKey::setBackend(nullptr);
}
BENCHMARK(registerAndRelease);

// The same with real grabs (four lock variants, each answered by the server); needs DISPLAY, e.g. under
// xvfb-run.
void registerAndReleaseOnX11(benchmark::State& state) {
    HotKey::setBackend(GlobalHotKeys::x11());
    if (HotKey::unavailableReason()) {
        state.SkipWithError("no X11 display");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(HotKey::create(StoredKey::space, Carbon::allFour, [] {}));
    HotKey::setBackend(nullptr);
}
BENCHMARK(registerAndReleaseOnX11)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qputenv("GSETTINGS_BACKEND", "memory");
    QTemporaryDir folder;
    kdeFile = folder.filePath(QStringLiteral("kglobalshortcutsrc"));
    QFile file(kdeFile);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    // About the size of a Plasma desktop's file: 12 components with 25 actions each.
    for (int component = 0; component < 12; ++component) {
        file.write("[component" + QByteArray::number(component) + "]\n_k_friendly_name=Komponente\n");
        for (int action = 0; action < 25; ++action)
            file.write("Action " + QByteArray::number(action) + "=Meta+Ctrl+F" +
                       QByteArray::number(action % 12 + 1) + "\\tAlt+Shift+" +
                       QByteArray(1, char('A' + action)) + ",none,Action\n");
    }
    file.close();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
