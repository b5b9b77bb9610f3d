/*
 * Drives a SearchEngine with scripted sources and a manual clock, and checks what reaches its
 * delegate. A search() reports at once, then the sources it asks answer through a ResultSink, and
 * their hits come back as later reports on the main queue. An answer carries the token of its
 * search, which decides whether it is merged, shown as a preview or dropped. FakeProvider keeps
 * the sink and token of its calls so that a test can answer late or out of order. Tests therefore
 * wait for a call before they deliver, and drain the main queue or wait for a report before they
 * look.
 */
#include "Core/Search/SearchEngine.h"
#include "Platform/Dispatch.h"
#include "Platform/Log.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

namespace {

// Only id, title, score and provider matter to these tests; the other fields stay empty or do
// nothing.
SearchHit hit(const QString& id, const QString& title, double score = 1, const QString& provider = "fake") {
    return SearchHit{id, title, QString(), std::nullopt, score, provider, {}, [] {}};
}

// A source that records what it was asked and runs an optional script on the worker thread.
class FakeProvider : public Provider {
public:
    // Holds what a test needs to answer in the source's place later on; the token and the sink
    // used for that have to come from the same call.
    struct Call {
        QString text;
        QueryMode mode;
        std::uint64_t token;
        std::shared_ptr<ResultSink> sink;
        bool onMainThread = false;
    };
    using Script = std::function<void(const Call&)>;

    explicit FakeProvider(QString id, bool expensive = false, bool handlesEmpty = false,
                          bool startsOnMainThread = false)
        : id_(std::move(id)), expensive_(expensive), handlesEmpty_(handlesEmpty),
          startsOnMainThread_(startsOnMainThread) {}

    QString id() const override { return id_; }
    bool isExpensive() const override { return expensive_; }
    bool startsOnMainThread() const override { return startsOnMainThread_; }
    QString title() const override { return QStringLiteral("Attrappe"); }
    // Notes the question before deciding, so refused texts are recorded too. asked_ is filled
    // without lock_ because the engine asks within search(), on the thread of the test, which
    // reads asked() right after.
    bool canHandle(const QString& text, QueryMode mode) const override {
        asked_ << qMakePair(text, mode);
        return handlesEmpty_ || Provider::canHandle(text, mode);
    }
    void search(const QString& text, QueryMode mode, std::uint64_t token,
                std::shared_ptr<ResultSink> sink) override {
        // The thread is looked up here, where the search runs; a later look would only tell about
        // the test's own thread.
        Call call{text, mode, token, std::move(sink), Dispatch::isMainThread()};
        Script script;
        {
            // The script is copied under the lock but run after its release, as a script that used
            // calls() or setScript() would otherwise lock the same mutex twice. The call is stored
            // first, so it counts even when the script throws.
            std::lock_guard guard(lock_);
            calls_.push_back(call);
            script = script_;
        }
        if (script) script(call);
    }

    void setScript(Script script) {
        std::lock_guard guard(lock_);
        script_ = std::move(script);
    }
    std::vector<Call> calls() const {
        // Hands out a copy, because workers may append to calls_ while the test reads.
        std::lock_guard guard(lock_);
        return calls_;
    }
    bool waitForCalls(std::size_t n) const {
        // Counts the calls since construction, not those of the last search, so a test has to wait
        // for a running total.
        return TestSupport::waitUntil([&] { return calls().size() >= n; });
    }
    // Delivers on behalf of the last search, as a source would, then finishes when asked.
    void deliverLast(const QList<SearchHit>& hits, bool finish = true) const {
        // Jobs of searches in a row may run in any order: the newest is the one with the highest token.
        const auto all = calls();
        // Needs at least one recorded call: for an empty list max_element returns end(), which
        // must not be dereferenced.
        const Call call = *std::max_element(all.begin(), all.end(),
                                            [](const Call& a, const Call& b) { return a.token < b.token; });
        call.sink->deliver(hits, call.token, id_);
        // Without finished() the source counts as still at work, and reports of the current search
        // stay stale.
        if (finish) call.sink->finished(call.token, id_);
    }
    QList<QPair<QString, QueryMode>> asked() const { return asked_; }

private:
    QString id_;
    bool expensive_;
    bool handlesEmpty_;
    bool startsOnMainThread_;
    mutable QList<QPair<QString, QueryMode>> asked_;
    // Guards calls_ and script_, which worker threads use as well.
    mutable std::mutex lock_;
    std::vector<Call> calls_;
    Script script_;
};

class RecordingDelegate : public SearchEngineDelegate {
public:
    struct Update {
        QList<SearchHit> results;
        // The ids of results in the same order, so that a test can compare a whole list in one
        // step.
        QStringList ids;
        std::optional<QString> selection;
        bool stale;
    };
    void engineDidUpdate(const QList<SearchHit>& results, const std::optional<QString>& selectionHint,
                         bool isStale) override {
        // updates has no lock and relies on reports arriving on the main thread, where the tests
        // read it too.
        EXPECT_TRUE(Dispatch::isMainThread());
        QStringList ids;
        for (const SearchHit& h : results)
            ids << h.id;
        updates.push_back({results, ids, selectionHint, isStale});
    }
    bool waitFor(std::size_t n) const {
        // n covers the reports since updates was last cleared, including the immediate one from
        // search().
        return TestSupport::waitUntil([&] { return updates.size() >= n; });
    }
    // Needs at least one report; an earlier search() is enough, since it reports before it
    // returns.
    const Update& last() const { return updates.back(); }
    std::vector<Update> updates;
};

// Runs the main queue until everything posted so far, the continuations of earlier deliveries
// included, has run.
void drainMainQueue() {
    // A plain bool will do, as the posted job and the waiting predicate both run on the main
    // thread.
    bool reached = false;
    Dispatch::mainAsync([&] { reached = true; });
    TestSupport::waitUntil([&] { return reached; });
}

struct Fixture {
    explicit Fixture(QList<std::shared_ptr<Provider>> providers) {
        // One manual clock serves both the history and the engine, so ages and start intervals
        // move only when a test calls advance().
        clock = std::make_shared<ManualClock>(1.75e9);
        frecency =
            std::make_shared<Frecency>(QDir::homePath() + QStringLiteral("/engine-frecency.json"), clock);
        engine = std::make_unique<SearchEngine>(std::move(providers), frecency, clock);
        delegate = std::make_shared<RecordingDelegate>();
        engine->setDelegate(delegate);
    }
    // Members are destroyed from the last to the first, so the engine goes before the history and
    // the clock it was given.
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<Frecency> frecency;
    std::unique_ptr<SearchEngine> engine;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST(SearchEngine, theEmptyRuleClearsTheListUnlessTheModeShowsWithoutQuery) {
    auto source = std::make_shared<FakeProvider>("fake");
    Fixture f({source});
    // A search takes a new token even when it only clears the list.
    std::uint64_t expectedToken = 0;
    for (QueryMode mode : QueryModes::allCases()) {
        const QString name = QueryModes::rawValue(mode);
        // Emptied for each mode, so that the size of 1 expected below stands for this search
        // alone.
        f.delegate->updates.clear();
        const auto askedBefore = source->asked().size();
        f.engine->search(QStringLiteral(" \t"), mode);
        EXPECT_EQ(f.engine->currentToken(), ++expectedToken) << name.toStdString();
        ASSERT_EQ(f.delegate->updates.size(), 1u) << name.toStdString();
        EXPECT_TRUE(f.delegate->last().ids.isEmpty()) << name.toStdString();
        EXPECT_EQ(f.delegate->last().selection, std::nullopt) << name.toStdString();
        // In a mode that shows without a query the source is asked with the empty text and the
        // report is stale, as an answer may follow. Otherwise the cleared list is already final.
        if (QueryModes::showsWithoutQuery(mode)) {
            EXPECT_TRUE(f.delegate->last().stale) << name.toStdString();
            EXPECT_EQ(source->asked().size(), askedBefore + 1) << name.toStdString();
            EXPECT_EQ(source->asked().back(), qMakePair(QString(), mode)) << name.toStdString();
        } else {
            EXPECT_FALSE(f.delegate->last().stale) << name.toStdString();
            EXPECT_EQ(source->asked().size(), askedBefore) << "no source is asked in " << name.toStdString();
            EXPECT_EQ(f.engine->currentQuery(), QString());
        }
    }
    drainMainQueue();
    EXPECT_TRUE(source->calls().empty()) << "the default canHandle refuses the empty text";
}

TEST(SearchEngine, sourcesGetTheTrimmedTextToDecideAndTheLowercasedTextToSearch) {
    auto source = std::make_shared<FakeProvider>("fake");
    Fixture f({source});
    // The leading f picks the files mode and is cut off together with the blanks. What remains is
    // "ReChnung" for the decision and "rechnung" for the search.
    f.engine->search(QStringLiteral("f  ReChnung "));
    ASSERT_TRUE(source->waitForCalls(1));
    EXPECT_EQ(source->asked(), (QList<QPair<QString, QueryMode>>{{"ReChnung", QueryMode::files}}));
    EXPECT_EQ(source->calls().front().text, QStringLiteral("rechnung"));
    EXPECT_EQ(source->calls().front().mode, QueryMode::files);
    EXPECT_EQ(source->calls().front().token, 1u);
    EXPECT_EQ(f.engine->mode(), QueryMode::files);
    EXPECT_EQ(f.engine->currentQuery(), QStringLiteral("rechnung"));
}

TEST(SearchEngine, typingOnNarrowsTheListAtOnceAndTheSelectionFollowsTheHits) {
    auto source = std::make_shared<FakeProvider>("fake");
    Fixture f({source});
    auto& updates = f.delegate->updates;
    f.engine->search(QStringLiteral("re"));
    ASSERT_TRUE(source->waitForCalls(1));
    source->deliverLast({hit("a", "Rechnung", 10), hit("b", "Regal", 9), hit("c", "Arecibo", 8)});
    // The first report is the stale one of search() itself, the second the delivery.
    ASSERT_TRUE(f.delegate->waitFor(2));
    EXPECT_EQ(updates.at(1).ids, (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(updates.at(1).stale);

    f.engine->freeze(QStringLiteral("c"));
    // Narrowing looks for the new text anywhere in the title and ignores case: rec keeps Rechnung
    // and Arecibo and drops Regal.
    f.engine->search(QStringLiteral("REC"));
    EXPECT_EQ(f.delegate->last().ids, (QStringList{"a", "c"})) << "narrowed before any source answers";
    EXPECT_TRUE(f.delegate->last().stale);
    EXPECT_EQ(f.delegate->last().selection, std::nullopt) << "a new text clears the selection";
    EXPECT_FALSE(f.engine->frozen());

    f.engine->freeze(QStringLiteral("c"));
    // REC and rec are one text after lowercasing, so the selection made in between survives.
    f.engine->search(QStringLiteral("rec"));
    EXPECT_EQ(f.delegate->last().selection, QStringLiteral("c")) << "the same text keeps it";
    EXPECT_EQ(f.delegate->last().ids, (QStringList{"a", "c"}));

    ASSERT_TRUE(source->waitForCalls(3));
    const auto before = updates.size();
    // The answer replaces the narrowed list instead of extending it: a is gone, and d with 9
    // precedes c with 8.
    source->deliverLast({hit("c", "Arecibo", 8), hit("d", "Rechen", 9)});
    ASSERT_TRUE(f.delegate->waitFor(before + 1));
    EXPECT_EQ(f.delegate->last().ids, (QStringList{"d", "c"}));
    EXPECT_EQ(f.delegate->last().selection, QStringLiteral("c")) << "still present";

    f.engine->search(QStringLiteral("rec"));
    ASSERT_TRUE(source->waitForCalls(4));
    source->deliverLast({hit("e", "Rechen", 1)});
    drainMainQueue();
    EXPECT_EQ(f.delegate->last().selection, QStringLiteral("e")) << "gone: the first hit";
    f.engine->search(QStringLiteral("rec"));
    ASSERT_TRUE(source->waitForCalls(5));
    source->deliverLast({});
    drainMainQueue();
    EXPECT_TRUE(f.delegate->last().ids.isEmpty());
    EXPECT_EQ(f.delegate->last().selection, std::nullopt) << "an empty list: none";

    f.engine->search(QStringLiteral("x"), QueryMode::clipboard);
    EXPECT_TRUE(f.delegate->last().ids.isEmpty());
}

TEST(SearchEngine, lateHitsOfAnOlderSearchPreviewOnlyWhenTheyStillFit) {
    struct Row {
        const char* name;
        QueryMode olderMode;
        QString older;
        QList<QString> later; // the last one is current
        QueryMode currentMode;
        QString title;
        bool previewed;
    };
    // The last two rows mark the limit: after seven later searches an old answer is still
    // previewed, after eight it is not, although the eighth text adds nothing but a blank.
    const Row rows[] = {
        {"an older prefix in the same mode",
         QueryMode::auto_,
         "re",
         {"rec"},
         QueryMode::auto_,
         "Rechnung",
         true},
        {"a title without the current text",
         QueryMode::auto_,
         "re",
         {"rec"},
         QueryMode::auto_,
         "Regal",
         false},
        {"an older text that is no prefix",
         QueryMode::auto_,
         "rex",
         {"rec"},
         QueryMode::auto_,
         "Rec rex",
         false},
        {"another mode", QueryMode::files, "re", {"rec"}, QueryMode::auto_, "Rechnung", false},
        {"an older empty text", QueryMode::clipboard, "", {"rec"}, QueryMode::clipboard, "Rechnung", false},
        {"seven searches back",
         QueryMode::auto_,
         "r",
         {"re", "rec", "rech", "rechn", "rechnu", "rechnun", "rechnung"},
         QueryMode::auto_,
         "Rechnung",
         true},
        {"eight searches back",
         QueryMode::auto_,
         "r",
         {"re", "rec", "rech", "rechn", "rechnu", "rechnun", "rechnung", "rechnung "},
         QueryMode::auto_,
         "Rechnung",
         false},
    };
    for (const Row& r : rows) {
        // Accepts the empty text as well, or the row with an older empty text would get no call to
        // answer late.
        auto source = std::make_shared<FakeProvider>("fake", false, true);
        Fixture f({source});
        f.engine->search(r.older, r.olderMode);
        ASSERT_TRUE(source->waitForCalls(1)) << r.name;
        // Read while it is the only call, so front() is surely the older search; later jobs may be
        // recorded in any order.
        const auto older = source->calls().front();
        for (const QString& text : r.later)
            f.engine->search(text, r.currentMode);
        ASSERT_TRUE(source->waitForCalls(1 + static_cast<std::size_t>(r.later.size()))) << r.name;
        // Drops the reports of the searches themselves, so what is counted below comes from the
        // late delivery.
        f.delegate->updates.clear();
        // The title "nichts" fits none of the current texts and has to be filtered out even where
        // the other hit is previewed.
        older.sink->deliver({hit("old", r.title, 99), hit("other", "nichts", 99)}, older.token, "fake");
        drainMainQueue();
        if (r.previewed) {
            ASSERT_EQ(f.delegate->updates.size(), 1u) << r.name;
            EXPECT_EQ(f.delegate->last().ids, QStringList{"old"}) << r.name;
            EXPECT_TRUE(f.delegate->last().stale) << r.name;
        } else {
            EXPECT_TRUE(f.delegate->updates.empty()) << r.name;
        }
    }
}

TEST(SearchEngine, thePreviewAppendsBehindTheShownRowsWithoutRepeatingThem) {
    auto source = std::make_shared<FakeProvider>("fake");
    Fixture f({source});
    f.engine->search(QStringLiteral("re"));
    ASSERT_TRUE(source->waitForCalls(1));
    const auto older = source->calls().front();
    f.engine->search(QStringLiteral("rec"));
    ASSERT_TRUE(source->waitForCalls(2));
    // Left unfinished, so the current search is still waiting when the older answer arrives.
    source->deliverLast({hit("b", "Rechen", 5)}, false);
    // a scores 50 against 5 for b and still goes behind it, because a preview leaves the shown
    // rows in place. The second b is skipped.
    older.sink->deliver({hit("a", "Rechnung", 50), hit("b", "Rechen", 5)}, older.token, "fake");
    drainMainQueue();
    EXPECT_EQ(f.delegate->last().ids, (QStringList{"b", "a"}));
    EXPECT_TRUE(f.delegate->last().stale);
    // The preview is never pending: the next publish of the current search drops it again and is
    // reported, although its ids equal those published before the preview.
    source->deliverLast({}, true);
    drainMainQueue();
    EXPECT_EQ(f.delegate->last().ids, QStringList{"b"});
    EXPECT_FALSE(f.delegate->last().stale);
}

TEST(SearchEngine, mergesByScoreThenIdAndAddsTheBoostOnce) {
    auto first = std::make_shared<FakeProvider>("first");
    auto second = std::make_shared<FakeProvider>("second");
    Fixture f({first, second});
    // Chosen twice under "rech": 20 overall and 153 for the query.
    f.frecency->record(QStringLiteral("c"), QStringLiteral("rech"), f.clock->now());
    f.frecency->record(QStringLiteral("c"), QStringLiteral("rech"), f.clock->now());

    f.engine->search(QStringLiteral("rech"));
    ASSERT_TRUE(first->waitForCalls(1));
    ASSERT_TRUE(second->waitForCalls(1));
    // The second source answers first, so the order of the two hits with id a cannot come from
    // their arrival; it follows the order of sources given to the engine.
    second->deliverLast({hit("a", "Rechnung A2", 10, "second")}, false);
    first->deliverLast({hit("b", "Rechnung B", 10, "first"), hit("a", "Rechnung A1", 10, "first"),
                        hit("c", "Rechnung C", 5, "first")},
                       false);
    drainMainQueue();
    // Refers into the newest stored report. A further report can move the stored ones, so this
    // must not be used after the next delivery, and the score is read anew there.
    const auto& merged = f.delegate->last().results;
    ASSERT_EQ(f.delegate->last().ids, (QStringList{"c", "a", "a", "b"}));
    // The boost of 20 + 153 = 173 on top of 5 makes 178 and puts c ahead of the hits with 10.
    EXPECT_DOUBLE_EQ(merged.at(0).score, 5 + 173);
    EXPECT_EQ(merged.at(1).title, QStringLiteral("Rechnung A1")) << "equal ids keep provider order";
    EXPECT_EQ(merged.at(2).title, QStringLiteral("Rechnung A2"));

    // Forces another merge with c already shown: a boost added to the boosted score would appear
    // here as 5 + 346.
    first->deliverLast({hit("d", "Rechnung D", 1, "first")}, true);
    second->deliverLast({}, true);
    drainMainQueue();
    EXPECT_EQ(f.delegate->last().ids, (QStringList{"c", "a", "a", "b", "d"}));
    EXPECT_DOUBLE_EQ(f.delegate->last().results.at(0).score, 5 + 173) << "not boosted again";
}

TEST(SearchEngine, equalScoresAreOrderedByCodePointNotByUtf16Unit) {
    auto source = std::make_shared<FakeProvider>("fake");
    Fixture f({source});
    f.engine->search(QStringLiteral("x"));
    ASSERT_TRUE(source->waitForCalls(1));
    // The emoji is U+1F600, stored as two units of which the first is 0xD83D, so a comparison by
    // unit would put it before U+E000. The hits arrive in the reverse of the wanted order and
    // share the score 1.
    source->deliverLast({hit("/x/😀", "x"), hit("/x/\uE000", "x"), hit("/x/b", "x"), hit("/x/a", "x")});
    drainMainQueue();
    EXPECT_EQ(f.delegate->last().ids, (QStringList{"/x/a", "/x/b", "/x/\uE000", "/x/😀"}));
}

TEST(SearchEngine, aFrozenListOnlyAppendsNewIdsAndUnchangedIdsAreNotReported) {
    auto source = std::make_shared<FakeProvider>("fake");
    Fixture f({source});
    f.engine->search(QStringLiteral("x"));
    ASSERT_TRUE(source->waitForCalls(1));
    source->deliverLast({hit("a", "xa", 5), hit("b", "xb", 4)}, false);
    drainMainQueue();
    const auto reported = f.delegate->updates.size();

    // An id delivered again is kept as a row of its own while the list is not frozen, so the ids
    // grow from a, b to a, a, b.
    source->deliverLast({hit("a", "neuer Titel", 5)}, true);
    drainMainQueue();
    EXPECT_EQ(f.delegate->updates.size(), reported + 1) << "a new id";
    const auto afterNew = f.delegate->updates.size();
    source->deliverLast({}, true);
    drainMainQueue();
    EXPECT_EQ(f.delegate->updates.size(), afterNew) << "same ids, same flag: no report";

    f.engine->freeze(QStringLiteral("b"));
    // By score c with 100 would lead; in the frozen list it goes to the end, and the repeated b is
    // not added.
    source->deliverLast({hit("c", "xc", 100), hit("b", "xb", 4)}, false);
    drainMainQueue();
    EXPECT_EQ(f.delegate->last().ids, (QStringList{"a", "a", "b", "c"}));
    EXPECT_EQ(f.delegate->last().selection, QStringLiteral("b"));
    const auto frozenReports = f.delegate->updates.size();
    source->deliverLast({hit("a", "xa", 1000)}, true);
    drainMainQueue();
    EXPECT_EQ(f.delegate->updates.size(), frozenReports) << "only ids already shown";
}

TEST(SearchEngine, theExpensiveSourceStartsAtMostOnceEvery120Milliseconds) {
    auto cheap = std::make_shared<FakeProvider>("cheap");
    auto files = std::make_shared<FakeProvider>("files", true);
    Fixture f({files, cheap});
    EXPECT_EQ(f.engine->schedulerStateForDiagnostics(),
              QStringLiteral("geplant: nein, letzter Lauf vor nie, Anfrage: '-'"));

    f.engine->search(QStringLiteral("a"));
    ASSERT_TRUE(files->waitForCalls(1)) << "the first starts at once";
    EXPECT_EQ(f.engine->scheduledExpensiveDelay(), std::nullopt);
    // 50 of the 120 milliseconds are over, which leaves 70 for the next start.
    f.clock->advance(0.05);
    f.engine->search(QStringLiteral("ab"));
    EXPECT_EQ(f.engine->scheduledExpensiveDelay(), 70) << "the remainder of the interval";
    f.clock->advance(0.05);
    // The delay stays at 70 although the clock has moved on: a start already planned is kept, and
    // just its text and token are exchanged. Planning anew on each key would put the source off
    // for as long as someone types.
    f.engine->search(QStringLiteral("abc"));
    EXPECT_EQ(f.engine->scheduledExpensiveDelay(), 70) << "the third only replaces the request";
    EXPECT_EQ(f.engine->schedulerStateForDiagnostics(),
              QStringLiteral("geplant: ja, letzter Lauf vor 0.1 s, Anfrage: 'abc'"));
    ASSERT_TRUE(cheap->waitForCalls(3)) << "cheap sources start with every search";

    // The planned start comes in real time, since the manual clock stands still here.
    ASSERT_TRUE(files->waitForCalls(2));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !f.engine->scheduledExpensiveDelay(); }));
    const auto calls = files->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.at(1).text, QStringLiteral("abc"));
    // Token 3 shows that the search for "ab" was skipped by the expensive source.
    EXPECT_EQ(calls.at(1).token, 3u);
    EXPECT_EQ(f.engine->schedulerStateForDiagnostics(),
              QStringLiteral("geplant: nein, letzter Lauf vor 0.0 s, Anfrage: 'abc'"));

    // The age of 0.0 s above shows that the delayed run restarted the interval, so a full 120
    // milliseconds are needed from there.
    f.clock->advance(0.12);
    f.engine->search(QStringLiteral("abcd"));
    EXPECT_EQ(f.engine->scheduledExpensiveDelay(), std::nullopt) << "a full interval later it starts at once";
    ASSERT_TRUE(files->waitForCalls(3));
    EXPECT_EQ(files->calls().at(2).token, 4u);
}

TEST(SearchEngine, nothingHappensOnceTheEngineOrTheSourceIsGone) {
    auto* pool = Dispatch::concurrentPool(QStringLiteral("de.korlumenwerk.Tastlin.search"));
    // The first round lets the source go together with the engine, the second keeps it alive to
    // see that it is not called.
    for (bool keepSource : {false, true}) {
        auto source = std::make_shared<FakeProvider>("fake");
        std::weak_ptr<FakeProvider> weakSource = source;
        auto delegate = std::make_shared<RecordingDelegate>();
        // Hold every worker so that the search job has to wait in the queue.
        std::mutex gateLock;
        std::condition_variable gate;
        bool open = false;
        const int workers = pool->maxThreadCount();
        std::atomic<int> held{0};
        // One blocker for each worker thread fills the pool, so a search job queued afterwards
        // cannot start before the gate opens.
        for (int i = 0; i < workers; ++i)
            Dispatch::concurrentAsync(QStringLiteral("de.korlumenwerk.Tastlin.search"), [&] {
                // Counted before the wait, so held reaches workers only when each thread is taken.
                ++held;
                std::unique_lock guard(gateLock);
                gate.wait(guard, [&] { return open; });
            });
        ASSERT_TRUE(TestSupport::waitUntil([&] { return held == workers; }));
        {
            // The engine ends with this block while its job is still queued behind the blockers.
            Fixture f({source});
            // This delegate is owned outside the fixture, so its reports can still be counted
            // after the engine is gone.
            f.engine->setDelegate(delegate);
            f.engine->search(QStringLiteral("x"));
            if (!keepSource) source.reset();
        }
        {
            // Set under the lock, so that a blocker cannot miss the wake-up between testing open
            // and going to sleep.
            std::lock_guard guard(gateLock);
            open = true;
        }
        gate.notify_all();
        // The blockers refer to locals of this round, so they have to be through before the round
        // ends; the search job has had its turn by then as well.
        pool->waitForDone();
        drainMainQueue();
        if (keepSource) {
            EXPECT_TRUE(source->calls().empty()) << "the engine is gone";
        } else {
            EXPECT_TRUE(weakSource.expired()) << "the source went with the engine";
        }
        EXPECT_EQ(delegate->updates.size(), 1u) << "only the stale report of the search itself";
    }
}

TEST(SearchEngine, aSinkThatOutlivesTheEngineDoesNothing) {
    auto source = std::make_shared<FakeProvider>("fake");
    auto delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<ResultSink> sink;
    {
        Fixture f({source});
        f.engine->setDelegate(delegate);
        // Gives boosts() something to return while the engine lives; otherwise the empty result at
        // the end would prove nothing.
        f.frecency->record(QStringLiteral("/a"), QStringLiteral("x"), f.clock->now());
        f.frecency->record(QStringLiteral("/a"), QStringLiteral("x"), f.clock->now());
        f.engine->search(QStringLiteral("x"));
        ASSERT_TRUE(source->waitForCalls(1));
        sink = source->calls().front().sink;
        EXPECT_FALSE(sink->boosts(QStringLiteral("x")).isEmpty());
        sink->deliver({hit("a", "x")}, 1, "fake"); // posted, but the engine goes first
    }
    // The earlier delivery still waits in the main queue, while this one enters a sink that has no
    // engine left. Neither may add to the single report of search().
    sink->deliver({hit("b", "x")}, 1, "fake");
    sink->finished(1, "fake");
    EXPECT_TRUE(sink->boosts(QStringLiteral("x")).isEmpty());
    drainMainQueue();
    EXPECT_EQ(delegate->updates.size(), 1u);
}

TEST(SearchEngine, aFailingSourceLosesOnlyItsOwnHitsAndWorkersMayAskForBoosts) {
    auto failing = std::make_shared<FakeProvider>("failing");
    failing->setScript([](const FakeProvider::Call&) { throw std::runtime_error("kaputt"); });
    auto asking = std::make_shared<FakeProvider>("asking");
    asking->setScript([](const FakeProvider::Call& call) {
        // The worker uses the boost of 173 as its own score and the engine adds 173 again, which
        // makes the 346 expected below.
        const auto boosts = call.sink->boosts(call.text);
        call.sink->deliver({hit("/gewählt", "Rechnung", boosts.value("/gewählt"), "asking")}, call.token,
                           "asking");
        call.sink->finished(call.token, "asking");
    });
    Fixture f({failing, asking});
    QStringList logged;
    Log::setCapture([&](const QString& line) { logged << line; });
    f.engine->search(QStringLiteral("rech"));
    // The choice is recorded under the current text, so the search for "rech" has to come first.
    f.engine->recordChoice(QStringLiteral("/gewählt"));
    f.engine->recordChoice(QStringLiteral("/gewählt"));
    // Many searches in a row let workers ask for boosts while the main thread is still starting
    // further ones.
    for (int i = 0; i < 20; ++i)
        f.engine->search(QStringLiteral("rech"));
    ASSERT_TRUE(asking->waitForCalls(21));
    // Becomes true only if a source that throws counts as finished, for it does not call
    // finished() itself.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !f.delegate->last().stale; }));
    // Ends the capture while logged still exists, since the callback refers to it.
    Log::setCapture({});
    EXPECT_EQ(f.delegate->last().ids, QStringList{"/gewählt"});
    EXPECT_DOUBLE_EQ(f.delegate->last().results.at(0).score, 2 * 173) << "the source's score plus the boost";
    EXPECT_TRUE(logged.join('\n').contains("failing"));
}

// A source whose search only starts work of its own is called at once on the main thread, with the same
// protection as on a worker; the others never block the main thread.
TEST(SearchEngine, aSourceThatOnlyStartsWorkIsCalledOnTheMainThread) {
    for (const bool onMain : {false, true}) {
        SCOPED_TRACE(onMain ? "starts on the main thread" : "runs on a worker");
        auto files = std::make_shared<FakeProvider>("files", true, false, onMain);
        auto failing = std::make_shared<FakeProvider>("failing", true, false, onMain);
        failing->setScript([](const FakeProvider::Call&) { throw std::runtime_error("kaputt"); });
        // The failing source is listed first: on the main thread its exception has to be caught
        // inside search(), or files would not be called at all.
        Fixture f({failing, files});
        QStringList logged;
        Log::setCapture([&](const QString& line) { logged << line; });
        f.engine->search(QStringLiteral("rech"));
        if (onMain) EXPECT_EQ(files->calls().size(), 1u) << "started before the search returns";
        ASSERT_TRUE(files->waitForCalls(1));
        EXPECT_EQ(files->calls().front().onMainThread, onMain);
        files->deliverLast({hit("/rechnung.pdf", "rechnung.pdf")});
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !f.delegate->last().stale; }));
        Log::setCapture({});
        EXPECT_EQ(f.delegate->last().ids, QStringList{"/rechnung.pdf"});
        EXPECT_TRUE(logged.join('\n').contains("failing"));
    }
}

} // namespace
