// The clipboard's costs at its limits: every copy rewrites the whole sealed history on the main thread,
// and every keystroke in the clipboard mode searches it.
#include "Core/Clipboard/ClipboardHistory.h"
#include "Core/Clipboard/SecureStore.h"
#include "Platform/Clock.h"
#include "Platform/Storage/AppIdentity.h"
#include "Providers/ClipboardProvider.h"
#include "bench/NullSink.h"
#include "doubles/Platform/Storage/FakeKeychain.h"
#include "doubles/Platform/X11/FakePasteboard.h"
#include "doubles/Platform/X11/FakeWindowSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// One clock that stands still, shared by the history and the provider, so both see the same time
// however long a run takes.
std::shared_ptr<ManualClock> clock() {
    static const auto value = std::make_shared<ManualClock>(1.7e9);
    return value;
}

// Builds exactly maxUnpinned entries, the newest first and each 60 seconds older than the one
// before. The number in the text keeps them distinct, and the flag i % 500 == 0 is set for entries
// 0, 500, 1000 and so on.
QList<ClipEntry> fullHistory() {
    QList<ClipEntry> entries;
    for (int i = 0; i < ClipboardHistory::maxUnpinned; ++i)
        entries.append(
            ClipEntry{QStringLiteral("Eintrag %1: Rechnungsnummer, Adresse oder ein Stück Quelltext, "
                                     "wie man es eben kopiert")
                          .arg(i),
                      721692800.0 - i * 60, QStringLiteral("org.gnome.TextEditor.desktop"), i % 500 == 0,
                      std::nullopt, std::nullopt});
    return entries;
}

// Made on the first call, which must come after main() has set the folders and the keychain. The
// full list is written before the history is constructed and started. The object is never deleted,
// so no destructor of it runs after main() has torn down the application.
ClipboardHistory& history() {
    static ClipboardHistory* value = [] {
        SecureStore::write(fullHistory(), ClipboardHistory::fileName);
        auto* h = new ClipboardHistory(std::make_shared<FakePasteboard>(),
                                       std::make_shared<FakeWindowSystem>(), clock());
        h->start();
        return h;
    }();
    return *value;
}

void sealAndWriteFullHistory(benchmark::State& state) {
    // Built outside the loop, so that only the write is timed.
    const QList<ClipEntry> entries = fullHistory();
    for (auto _ : state)
        SecureStore::write(entries, ClipboardHistory::fileName);
}
BENCHMARK(sealAndWriteFullHistory)->Unit(benchmark::kMillisecond);

// The JSON step by itself, with no call to write(). Set against sealAndWriteFullHistory, it shows
// how much of a write is spent on encoding.
void encodeFullHistory(benchmark::State& state) {
    const QList<ClipEntry> entries = fullHistory();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            QJsonDocument(SecureStore::encodeList(entries)).toJson(QJsonDocument::Compact));
}
BENCHMARK(encodeFullHistory)->Unit(benchmark::kMillisecond);

void readFullHistory(benchmark::State& state) {
    // Writes its own file, so the benchmark also works when a filter selects it alone.
    SecureStore::write(fullHistory(), ClipboardHistory::fileName);
    for (auto _ : state)
        benchmark::DoNotOptimize(SecureStore::read<ClipEntry>(ClipboardHistory::fileName));
}
BENCHMARK(readFullHistory)->Unit(benchmark::kMillisecond);

void searchFullHistory(benchmark::State& state) {
    // Taken once and held over the loop: the figure is the search itself, without the cost of a
    // snapshot.
    const ClipboardHistory::Snapshot entries = history().snapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipboardHistory::search(*entries, QStringLiteral("quelltext, wie")));
}
BENCHMARK(searchFullHistory)->Unit(benchmark::kMillisecond);

void providerRowsFromFullHistory(benchmark::State& state) {
    ClipboardProvider provider(&history(), clock(), [](const QString&) { return std::optional<QString>(); });
    auto sink = std::make_shared<NullSink>();
    // The empty query leaves nothing to narrow the list by. The token stays 1 in each pass.
    for (auto _ : state)
        provider.search(QString(), QueryMode::clipboard, 1, sink);
}
BENCHMARK(providerRowsFromFullHistory)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Declared before the application object and therefore removed after it. The variables are set
    // before anything asks for a folder, which keeps the benchmark away from the user's real
    // history.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    QCoreApplication app(argc, argv);
    AppIdentity::overrideRunningAsApp(true);
    // Must be in place before the first benchmark touches SecureStore, so that the user's own
    // keychain is not used. This setup is why the program has its own main().
    SecureStore::setKeychain(std::make_shared<FakeKeychain>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
