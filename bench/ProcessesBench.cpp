// What a search in the process mode costs: ps and /proc on this machine, and the parsing alone.
#include "Core/System/Processes.h"

#include <benchmark/benchmark.h>

namespace {

void listingWithPsAndProc(benchmark::State& state) {
    qsizetype count = 0;
    for (auto _ : state)
        count = Processes::all().size();
    state.counters["processes"] = double(count);
}
BENCHMARK(listingWithPsAndProc)->Unit(benchmark::kMillisecond);

void parsingATableOf1000Lines(benchmark::State& state) {
    QByteArray output;
    for (int i = 1; i <= 1000; ++i)
        output += QByteArray::number(i).rightJustified(7, ' ') + ' ' +
                  QByteArray::number(i * 37).rightJustified(8, ' ') +
                  (i % 3 ? " kworker/" + QByteArray::number(i % 16) + ":1-events\n"
                         : " /usr/lib/firefox/Web Content\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(Processes::parseTable(output));
}
BENCHMARK(parsingATableOf1000Lines)->Unit(benchmark::kMicrosecond);

} // namespace
