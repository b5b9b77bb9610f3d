// The self-test runs at every launch and its check groups block the main thread while they run: these
// show what each range of groups costs, without the live index waits (which only wait).
#include "App/Diagnostics/SelfTest.h"
#include "App/Diagnostics/SelfTestQueryChecks.h"
#include "App/Diagnostics/SelfTestRankingChecks.h"
#include "App/Diagnostics/SelfTestServiceChecks.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void runGroups(benchmark::State& state, const QList<SelfTest::Group>& groups) {
    QTemporaryDir temp;
    SelfTest::Environment environment; // no index: the two waiting groups return at once
    environment.tempFolder = temp.path();
    for (auto _ : state) {
        SelfTest::Report report;
        SelfTest::Context context{report, environment, std::nullopt};
        for (const SelfTest::Group& group : groups) group.run(context);
        benchmark::DoNotOptimize(report);
    }
}

void queryLanguageAndClipboard(benchmark::State& state) {
    runGroups(state, SelfTestQueryChecks::groups());
}
BENCHMARK(queryLanguageAndClipboard)->Unit(benchmark::kMillisecond);

void services(benchmark::State& state) {
    runGroups(state, SelfTestServiceChecks::groups());
}
BENCHMARK(services)->Unit(benchmark::kMillisecond);

void rankingFrecencyMenus(benchmark::State& state) {
    runGroups(state, SelfTestRankingChecks::groups());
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
