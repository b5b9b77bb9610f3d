// The key layer on every key press: translating an event, making a combination, finding the commands of
// a press (each reads its override from the settings file's cache), the reverse character table after a
// layout switch, and resolving the command defaults again.
#include "Core/Keys/Commands.h"
#include "Core/Keys/KeyCombo.h"
#include "Core/Keys/Settings.h"
#include "doubles/Platform/X11/FakeKeyboardLayout.h"
#include "Platform/X11/StoredKeys.h"
#include "Platform/X11/XkbKeyboardLayout.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

namespace {

std::shared_ptr<KeyboardLayout> german() {
    static std::shared_ptr<KeyboardLayout> layout(XkbKeyboardLayout::fromNames(QStringLiteral("de")));
    return layout;
}

void translateEvent(benchmark::State& state) {
    KeyboardLayout::setCurrent(german());
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, KEY_Y + 8, 0, 0,
                          QStringLiteral("\x1a"));
    for (auto _ : state)
        benchmark::DoNotOptimize(KeyCodes::translate(event));
}
BENCHMARK(translateEvent);

void comboFromEvent(benchmark::State& state) {
    KeyboardLayout::setCurrent(german());
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, KEY_M + 8, 0,
                          0);
    for (auto _ : state)
        benchmark::DoNotOptimize(KeyCombo::from(event));
}
BENCHMARK(comboFromEvent);

void keyCodeForHit(benchmark::State& state) {
    KeyboardLayout::setCurrent(german());
    KeyCombo::keyCodeFor(QStringLiteral("z"));
    for (auto _ : state)
        benchmark::DoNotOptimize(KeyCombo::keyCodeFor(QStringLiteral("z")));
}
BENCHMARK(keyCodeForHit);

// A miss rebuilds the whole table from the layout: 122 keys through libxkbcommon.
void keyCodeForMiss(benchmark::State& state) {
    KeyboardLayout::setCurrent(german());
    for (auto _ : state)
        benchmark::DoNotOptimize(KeyCombo::keyCodeFor(QStringLiteral("€")));
}
BENCHMARK(keyCodeForMiss);

void commandsOfAPress(benchmark::State& state) {
    KeyboardLayout::setCurrent(german());
    Commands::setShortcut(
        KeyCombo{StoredKey::c, Carbon::command | Carbon::option, QStringLiteral("Strg+Alt+C")},
        *Commands::command(QStringLiteral("copyPath")));
    for (auto _ : state)
        benchmark::DoNotOptimize(Commands::commands(StoredKey::y, Carbon::command));
}
BENCHMARK(commandsOfAPress);

void conflicts(benchmark::State& state) {
    KeyboardLayout::setCurrent(german());
    for (auto _ : state)
        benchmark::DoNotOptimize(Commands::duplicateShortcuts());
}
BENCHMARK(conflicts);

// What a layout switch costs the first key press after it: the table rebuilt and 12 defaults resolved.
void defaultsAfterALayoutSwitch(benchmark::State& state) {
    auto layout = std::make_shared<FakeKeyboardLayout>(FakeKeyboardLayout::usKeys());
    KeyboardLayout::setCurrent(layout);
    auto swapped = FakeKeyboardLayout::usKeys();
    swapped.insert(6, QStringLiteral("y"));
    swapped.insert(16, QStringLiteral("z"));
    bool flip = false;
    for (auto _ : state) {
        layout->switchTo((flip = !flip) ? swapped : FakeKeyboardLayout::usKeys());
        benchmark::DoNotOptimize(Commands::all());
    }
}
BENCHMARK(defaultsAfterALayoutSwitch);

void hotkeyRead(benchmark::State& state) {
    Settings::setCombo(Settings::Key::hotkey,
                       KeyCombo{StoredKey::space, Carbon::option, QStringLiteral("Alt+Leertaste")});
    for (auto _ : state)
        benchmark::DoNotOptimize(Settings::hotkey());
}
BENCHMARK(hotkeyRead);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
