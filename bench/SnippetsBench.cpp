// Expansion and the snippet search over a large list.
#include "Core/Clipboard/Snippets.h"
#include "Providers/SnippetProvider.h"
#include "bench/NullSink.h"

#include <benchmark/benchmark.h>

namespace {

void expandingTheReplySnippet(benchmark::State& state) {
    const QString text = Snippets::defaults()[2].content;
    const QHash<QString, QString> answers{{"Name", "Frau Berg"}, {"Dein Name", "Jan"}};
    const QDateTime now(QDate(2026, 8, 10), QTime(14, 22));
    for (auto _ : state)
        benchmark::DoNotOptimize(Snippets::expand(text, answers, QString("Ihre Nachricht"), now));
}
BENCHMARK(expandingTheReplySnippet)->Unit(benchmark::kMicrosecond);

void searchingSnippets(benchmark::State& state) {
    // The list is set by hand, so the real keyring and data folder stay untouched.
    QList<Snippet> list;
    for (int i = 0; i < state.range(0); ++i)
        list << Snippet{"k" + QString::number(i), "Baustein " + QString::number(i),
                        "Sehr geehrte {{eingabe:Anrede}},\n\nvielen Dank für Ihre Anfrage Nr. " +
                            QString::number(i)};
    Snippets::setAll(list);
    auto sink = std::make_shared<NullSink>();
    SnippetProvider provider;
    for (auto _ : state)
        provider.search("anfrage nr. 1", QueryMode::snippets, 1, sink);
}
BENCHMARK(searchingSnippets)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
