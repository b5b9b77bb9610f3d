// The self-test runs at every launch and its check groups block the main thread while they run: these
// show what each range of groups costs, without the live index waits (which only wait).
#include "App/Diagnostics/SelfCheck.h"
#include "App/Diagnostics/SelfCheckQueries.h"
#include "App/Diagnostics/SelfCheckRanking.h"
#include "App/Diagnostics/SelfCheckServices.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void runGroups(benchmark::State& state, const QList<SelfCheck::Group>& groups) {
    QTemporaryDir temp;
    SelfCheck::Environment environment; // no index: the two waiting groups return at once
    environment.tempFolder = temp.path();
    for (auto _ : state) {
        SelfCheck::Report report;
        SelfCheck::Context context{report, environment, std::nullopt};
        for (const SelfCheck::Group& group : groups)
            group.run(context);
        benchmark::DoNotOptimize(report);
    }
}

void queryLanguageAndClipboard(benchmark::State& state) {
    runGroups(state, SelfCheckQueries::groups());
}
BENCHMARK(queryLanguageAndClipboard)->Unit(benchmark::kMillisecond);

void services(benchmark::State& state) {
    runGroups(state, SelfCheckServices::groups());
}
BENCHMARK(services)->Unit(benchmark::kMillisecond);

void rankingFrecencyMenus(benchmark::State& state) {
    runGroups(state, SelfCheckRanking::groups());
}
BENCHMARK(rankingFrecencyMenus)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/.cache")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
