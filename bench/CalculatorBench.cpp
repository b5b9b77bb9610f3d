// The calculator runs on every keystroke in the general mode; these show what one evaluation costs.
#include "Core/System/Caffeine.h"
#include "Providers/Arithmetic.h"
#include "Providers/CalculatorProvider.h"

#include <benchmark/benchmark.h>

namespace {

void typicalExpression(benchmark::State& state) {
    const QString query = QStringLiteral("(12,5 + 3) * 4 ^ 2 / 7 - 1");
    for (auto _ : state) benchmark::DoNotOptimize(CalculatorProvider::evaluate(query));
}
BENCHMARK(typicalExpression);

void longSum(benchmark::State& state) {
    QString query = QStringLiteral("1");
    for (int i = 0; i < 1000; ++i) query += QStringLiteral(" + 1.5");
    for (auto _ : state) benchmark::DoNotOptimize(CalculatorProvider::evaluate(query));
}
BENCHMARK(longSum);

// What the depth limit costs on hostile input: it must give up quickly, not crash or crawl.
void deepNesting(benchmark::State& state) {
    const QString query = QString(100000, QLatin1Char('('));
    for (auto _ : state) benchmark::DoNotOptimize(Arithmetic::evaluate(query));
}
BENCHMARK(deepNesting);

void keepAwakeParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Caffeine::parse(QStringLiteral("14:30")));
}
BENCHMARK(keepAwakeParse);

} // namespace
