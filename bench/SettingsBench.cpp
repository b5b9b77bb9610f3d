// The settings window: building it (the owner does so on the first request, so the user waits for it),
// and one keystroke in the snippets page, which seals and writes the whole list.
#include "Core/Clipboard/SecureStore.h"
#include "Core/Clipboard/Snippets.h"
#include "Platform/Storage/AppIdentity.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/SnippetRow.h"
#include "UI/Settings/SnippetsTab.h"
#include "doubles/Platform/Storage/FakeKeychain.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

namespace {

// The window is built and destroyed inside the loop, so each pass pays for both. The services are
// put together once, outside the measured part, and the capture permission is answered by a
// constant.
void buildingTheSettingsWindow(benchmark::State& state) {
    SettingsWindow::Services services = SettingsWindow::Services::standard();
    services.captureAllowed = [] { return true; };
    for (auto _ : state) {
        SettingsWindow window({}, services);
        benchmark::DoNotOptimize(window.tabs());
    }
}
BENCHMARK(buildingTheSettingsWindow)->Unit(benchmark::kMillisecond);

// The list size comes from the benchmark's argument. Saving the list and building the page happen
// before the loop, so the timing covers only the key press and what the page does in response to
// it.
void aKeystrokeInTheSnippetsPage(benchmark::State& state) {
    QList<Snippet> list;
    for (int i = 0; i < state.range(0); ++i)
        list << Snippet{"k" + QString::number(i), "Baustein " + QString::number(i),
                        "Sehr geehrte {{eingabe:Anrede}},\n\nvielen Dank für Ihre Anfrage Nr. " + QString::number(i) +
                            QString(400, QLatin1Char('x'))};
    Snippets::save(list);
    Snippets::resetForTesting();
    SnippetsTab page;
    QLineEdit* field = page.rows().first()->title();
    // Even counts type an "a" and odd ones delete it: n = 0 turns "Baustein 0" into "Baustein 0a",
    // n = 1 turns it back. The title therefore stays the same length however many iterations run.
    int n = 0;
    for (auto _ : state) {
        // Each press changes the text, so each one stores.
        const bool back = n++ % 2;
        QKeyEvent press(QEvent::KeyPress, back ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
                        back ? QString() : QStringLiteral("a"));
        QCoreApplication::sendEvent(field, &press);
    }
}
BENCHMARK(aKeystrokeInTheSnippetsPage)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Declared first, so the folder outlives the application and is removed when main returns. The
    // variables must point into it before anything looks up a settings or data path.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppIdentity::overrideRunningAsApp(true);
    // Has to precede the benchmarks, because the snippets page saves a list that is sealed with a
    // key from here.
    SecureStore::setKeychain(std::make_shared<FakeKeychain>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
