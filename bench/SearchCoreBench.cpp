/*
 * Measures the text side of a search on generated file names: ranking a name against a query,
 * matching it against a wildcard pattern, and scoring it against several words. Two fixed lists,
 * one plain ASCII and one with accents and emoji, are built once and shared. The matcher, the
 * query terms and any folded names are prepared before the timed loop, and most benchmarks report
 * their speed as names per second.
 */
#include "Core/Search/QueryTerms.h"
#include "Core/Search/Ranking.h"
#include "Platform/FileIndex/LikeMatcher.h"
#include "Platform/FileIndex/NameFolding.h"

#include <benchmark/benchmark.h>

namespace {

const QStringList& asciiNames() {
    static const QStringList names = [] {
        QStringList list;
        for (int i = 0; i < 1000; ++i)
            list << QStringLiteral("projekt-%1_notizen-entwurf.v%2.txt").arg(i).arg(i % 7)
                 << QStringLiteral("readme-%1.md").arg(i) << QStringLiteral("keynotes%1.pdf").arg(i);
        return list;
    }();
    return names;
}

const QStringList& unicodeNames() {
    static const QStringList names = [] {
        QStringList list;
        for (int i = 0; i < 1000; ++i)
            list << QStringLiteral("b\u00fcro-%1-notizen \u00e4nderung.txt").arg(i)
                 << QStringLiteral("caf\u00e9-%1-\U0001F44D\U0001F3FD.md").arg(i)
                 << QStringLiteral("stra\u00dfe-%1.pdf").arg(i);
        return list;
    }();
    return names;
}

void matchNames(benchmark::State& state, const QStringList& names, const QString& query) {
    for (auto _ : state)
        for (const QString& name : names)
            benchmark::DoNotOptimize(Ranking::match(name, query));
    // One iteration walks the whole list, so the item count is iterations times names.
    state.SetItemsProcessed(state.iterations() * names.size());
}

void BM_RankingAscii(benchmark::State& state) {
    matchNames(state, asciiNames(), QStringLiteral("notes"));
}
void BM_RankingAsciiSubsequence(benchmark::State& state) {
    // The letters p, n, t occur in this order, but not side by side, in the "projekt-…_notizen"
    // names; the other two kinds do not contain them in order.
    matchNames(state, asciiNames(), QStringLiteral("pnt"));
}
void BM_RankingUnicode(benchmark::State& state) {
    matchNames(state, unicodeNames(), QStringLiteral("notizen"));
}

void BM_LikeFoldAndMatch(benchmark::State& state) {
    const LikeMatcher matcher(QStringLiteral("*notizen*"));
    for (auto _ : state)
        for (const QString& name : unicodeNames())
            benchmark::DoNotOptimize(matcher.matches(name));
    state.SetItemsProcessed(state.iterations() * unicodeNames().size());
}

void BM_LikeMatchFolded(benchmark::State& state) {
    const LikeMatcher matcher(QStringLiteral("*notizen*"));
    // matchesFolded takes names that have already been through NameFolding::fold, so folding
    // happens here, outside the timing. These are the ASCII names and the benchmark above uses the
    // Unicode ones, so the gap between the two results is not the cost of folding alone.
    std::vector<std::string> folded;
    for (const QString& name : asciiNames())
        folded.push_back(NameFolding::fold(name).toStdString());
    for (auto _ : state)
        for (const std::string& name : folded)
            benchmark::DoNotOptimize(matcher.matchesFolded(name));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(folded.size()));
}

// "a*a*…a*b" against a long run of "a": exponential for naive backtracking.
void BM_LikePathological(benchmark::State& state) {
    const QString name(int(state.range(0)), QLatin1Char('a'));
    QString pattern;
    for (int i = 0; i < 20; ++i)
        pattern += QStringLiteral("a*");
    // The name has no "b", so the pattern can never match and the matcher has to establish that
    // for every star.
    pattern += QLatin1Char('b');
    const LikeMatcher matcher(pattern);
    const std::string folded = NameFolding::fold(name).toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(matcher.matchesFolded(folded));
}

void BM_QueryTermsScore(benchmark::State& state) {
    // All three words occur in the "projekt" names and none in the other two kinds, so both
    // outcomes are timed.
    const QueryTerms terms(QStringLiteral("notizen entwurf .txt"));
    for (auto _ : state)
        for (const QString& name : asciiNames())
            benchmark::DoNotOptimize(terms.score(name));
    state.SetItemsProcessed(state.iterations() * asciiNames().size());
}

// Further words in names that are not plain ASCII: compared canonically, character by character.
void BM_QueryTermsScoreUnicode(benchmark::State& state) {
    // The words stand in another order than in the names, which read "büro-…-notizen
    // änderung.txt".
    const QueryTerms terms(QStringLiteral("b\u00fcro \u00e4nderung notizen"));
    for (auto _ : state)
        for (const QString& name : unicodeNames())
            benchmark::DoNotOptimize(terms.score(name));
    state.SetItemsProcessed(state.iterations() * unicodeNames().size());
}

} // namespace

BENCHMARK(BM_RankingAscii);
BENCHMARK(BM_RankingAsciiSubsequence);
BENCHMARK(BM_RankingUnicode);
BENCHMARK(BM_LikeFoldAndMatch);
BENCHMARK(BM_LikeMatchFolded);
// The arguments are name lengths. From 4096 to 65536 the name grows 16 times, so a time that grows
// by about the same factor points to linear cost.
BENCHMARK(BM_LikePathological)->Arg(255)->Arg(4096)->Arg(65536);
BENCHMARK(BM_QueryTermsScore);
BENCHMARK(BM_QueryTermsScoreUnicode);
