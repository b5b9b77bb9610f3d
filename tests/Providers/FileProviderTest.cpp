/*
 * Checks the file source on scripted index answers: what it asks, how it filters, rates and caps
 * the paths, and when it reports. A harness gives it a factory whose queries log their predicate,
 * scopes, starts and stops and then play the next script. A search with folder patterns first
 * resolves them into scopes, then runs the file query; the rated hits arrive at a locking sink in
 * one delivery followed by one finish, both keyed by the search's token. A token's finish is the
 * signal that its hits can be read. The last test swaps the scripts for a real index over a small
 * tree.
 */
#include "Providers/FileProvider.h"

#include "Core/Search/Facet.h"
#include "Core/Search/LocationBonus.h"
#include "Core/Search/QueryTerms.h"
#include "Platform/FileIndex/FileIndex.h"
#include "Platform/FileIndex/MetadataQuery.h"
#include "Platform/Storage/AppPaths.h"
#include "doubles/Platform/Desktop/RecordingWorkspace.h"
#include "doubles/Platform/FileIndex/FakeMetadataQuery.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Stands in for the engine: records what the source reports, answers scripted boosts.
class RecordingSink : public ResultSink {
public:
    // Counts deliveries apart from the hits, because an empty delivery leaves no trace in the hit
    // list and must still be told from none.
    void deliver(QList<SearchHit> hits, std::uint64_t token, const QString& providerID) override {
        std::lock_guard guard(lock_);
        EXPECT_EQ(providerID, ProviderID::files);
        delivered_[token].append(std::move(hits));
        ++deliveries_[token];
    }
    // Checks the order at the moment of the call: a delivery for this token, even an empty one,
    // must already be on record.
    void finished(std::uint64_t token, const QString& providerID) override {
        std::lock_guard guard(lock_);
        EXPECT_EQ(providerID, ProviderID::files);
        EXPECT_EQ(deliveries_.count(token), 1u) << "finished before or without its one delivery";
        ++finished_[token];
    }
    // Logs the text it is asked with, so a test can tell how often and in which form the source
    // looks boosts up.
    QHash<QString, double> boosts(const QString& query) override {
        std::lock_guard guard(lock_);
        boostQueries_ << query;
        return boosts_;
    }

    void setBoosts(QHash<QString, double> boosts) {
        std::lock_guard guard(lock_);
        boosts_ = std::move(boosts);
    }
    bool hasFinished(std::uint64_t token) {
        std::lock_guard guard(lock_);
        return finished_.count(token) > 0;
    }
    // Tokens that got any report at all, delivery or finished.
    std::vector<std::uint64_t> reportedTokens() {
        std::lock_guard guard(lock_);
        std::vector<std::uint64_t> tokens;
        for (const auto& [token, count] : deliveries_)
            tokens.push_back(token);
        // A token that was delivered is already in the list, so only those with nothing but a
        // finish are added and each token appears once.
        for (const auto& [token, count] : finished_)
            if (!deliveries_.count(token)) tokens.push_back(token);
        return tokens;
    }
    int finishedCount(std::uint64_t token) {
        std::lock_guard guard(lock_);
        // Looks before indexing, because operator[] would insert the token and make hasFinished
        // report a search that never ended.
        return finished_.count(token) ? finished_[token] : 0;
    }
    QList<SearchHit> hits(std::uint64_t token) {
        std::lock_guard guard(lock_);
        // An unknown token also gives an empty list, so an empty result means something only once
        // the token has finished.
        return delivered_[token];
    }
    QStringList boostQueries() {
        std::lock_guard guard(lock_);
        return boostQueries_;
    }

private:
    // Guards all members below; reports may arrive on a different thread from the one a test polls
    // on.
    std::mutex lock_;
    std::map<std::uint64_t, QList<SearchHit>> delivered_;
    std::map<std::uint64_t, int> deliveries_;
    std::map<std::uint64_t, int> finished_;
    QHash<QString, double> boosts_;
    QStringList boostQueries_;
};

// What the source asked of the index: every query it made, in order of creation.
struct QueryLog {
    // The factory adds an entry when a query is created, but its text and scopes stay empty until
    // that query is started.
    struct Query {
        QString predicate; // as the metadata-query text
        QStringList scopes;
        int starts = 0;
        int stops = 0;
    };
    QList<FakeMetadataQuery::Script> scripts; // handed out in order; then queries stay silent
    // The position is the query's number. Queries remember that number and not a pointer, because
    // the vector may move its entries as it grows.
    std::vector<Query> made;
};

// A scripted query that notes its own use in the shared log. Holding a share of the log keeps its
// entry valid for as long as the query lives.
class RecordingQuery : public FakeMetadataQuery {
public:
    RecordingQuery(Script script, std::shared_ptr<QueryLog> log, std::size_t number)
        : FakeMetadataQuery(std::move(script)), log_(std::move(log)), number_(number) {}
    // The predicate and scopes are read here because the source sets them between creation and
    // start. The entry is filled before the base class begins to answer, so whoever sees an answer
    // also finds a complete entry.
    void start() override {
        QueryLog::Query& entry = log_->made[number_];
        entry.predicate = predicate().formatText();
        entry.scopes = searchScopes();
        ++entry.starts;
        FakeMetadataQuery::start();
    }
    // Counts each call; a query may be stopped more than once, which is why the tests ask for at
    // least one stop.
    void stop() override {
        ++log_->made[number_].stops;
        FakeMetadataQuery::stop();
    }

private:
    std::shared_ptr<QueryLog> log_;
    std::size_t number_;
};

// An empty list is still an answer: the query completes with nothing found, unlike silence().
FakeMetadataQuery::Script answer(QStringList paths) {
    return {std::move(paths), 0};
}
// No path list at all means that the query never completes, which keeps its search pending for as
// long as a test needs.
FakeMetadataQuery::Script silence() {
    return {std::nullopt, 0};
}

// One source with scripted index queries, a recording sink and a recording opener.
struct Harness {
    std::shared_ptr<QueryLog> log = std::make_shared<QueryLog>();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::unique_ptr<FileProvider> provider;

    explicit Harness(QList<FakeMetadataQuery::Script> scripts) {
        log->scripts = std::move(scripts);
        // The factory captures the shared log and not the harness, so it does not depend on where
        // the harness lives.
        provider = std::make_unique<FileProvider>(
            [log = log]() -> std::unique_ptr<AbstractMetadataQuery> {
                // Taken before the entry is added, so it is the index that the new entry gets.
                const std::size_t number = log->made.size();
                log->made.emplace_back();
                // Once the scripts run out a query stays silent. A query too many then shows up as
                // a larger log or a wait that times out, never as an invented answer.
                const FakeMetadataQuery::Script script =
                    log->scripts.isEmpty() ? silence() : log->scripts.takeFirst();
                return std::make_unique<RecordingQuery>(script, log, number);
            },
            workspace);
    }

    // As the engine calls it: the text lowercased, on the main thread.
    void search(const QString& text, QueryMode mode, std::uint64_t token) {
        provider->search(text.toLower(), mode, token, sink);
    }
    // As any other caller may: from a worker, which has returned when this does.
    void searchFromWorker(const QString& text, QueryMode mode, std::uint64_t token) {
        // Capturing by reference is fine here because the thread is joined before the arguments go
        // out of scope.
        std::thread worker([&] { provider->search(text.toLower(), mode, token, sink); });
        worker.join();
    }
    bool waitFinished(std::uint64_t token) {
        // Waiting also lets the main thread run its queued work, which a search handed over from a
        // worker depends on.
        return TestSupport::waitUntil([&] { return sink->hasFinished(token); });
    }
    // Lets every hop to the main thread that is already queued run.
    static void settle() {
        // The condition is never true, so this uses up its 0.05 seconds and lets the main thread
        // work through its queue meanwhile.
        TestSupport::waitUntil([] { return false; }, 0.05);
    }
};

QString home() {
    return AppPaths::home();
}

// A hit's id is its full path. The order is kept, so comparing the lists checks the ranking as
// well as the selection.
QStringList ids(const QList<SearchHit>& hits) {
    QStringList out;
    for (const SearchHit& hit : hits)
        out << hit.id;
    return out;
}

// Nullopt tells a path that was not delivered from one with a score of 0, and it compares unequal
// to every number.
std::optional<double> scoreOf(const QList<SearchHit>& hits, const QString& id) {
    for (const SearchHit& hit : hits)
        if (hit.id == id) return hit.score;
    return std::nullopt;
}

TEST(FileProvider, identityAndWhatItHandles) {
    Harness h({});
    EXPECT_EQ(h.provider->id(), "files");
    EXPECT_EQ(h.provider->title(), "Dateien");
    EXPECT_TRUE(h.provider->isExpensive());
    EXPECT_TRUE(h.provider->startsOnMainThread());

    struct Row {
        const char* behaviour;
        QString text;
        QueryMode mode;
        bool handled;
    };
    // Text and mode both count: empty text is refused even in the files mode, while a folder
    // pattern without any further word is enough.
    const Row rows[] = {
        {"the general mode", "rechnung", QueryMode::auto_, true},
        {"the files mode", "rechnung", QueryMode::files, true},
        {"the documents mode", "bericht", QueryMode::documents, true},
        {"the folders mode", "kunden", QueryMode::folders, true},
        {"the full-text mode", "vertrag", QueryMode::fullText, true},
        {"one character", "a", QueryMode::auto_, true},
        {"a folder pattern alone", "vorlagen/", QueryMode::files, true},
        {"empty text", "", QueryMode::files, false},
        {"the applications mode", "rechnung", QueryMode::apps, false},
        {"the clipboard mode", "rechnung", QueryMode::clipboard, false},
        {"the calculator mode", "1+2", QueryMode::calculator, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        EXPECT_EQ(h.provider->canHandle(r.text, r.mode), r.handled);
    }
}

TEST(FileProvider, asksTheIndexWithTheModesPredicateOverEverything) {
    struct Row {
        const char* behaviour;
        QString text;
        QueryMode mode;
        QString predicate;
    };
    // The harness lowercases the text, hence "Rechnung" becomes "*rechnung*". Name patterns are
    // open at both ends, the file text only at the end. Several words are bracketed together
    // before the type is added, a single word is not.
    const Row rows[] = {
        {"a name word and the content type in the files mode", "Rechnung", QueryMode::files,
         R"(kMDItemFSName LIKE[cd] "*rechnung*" AND kMDItemContentTypeTree == "public.content")"},
        {"the same in the general mode", "rechnung", QueryMode::auto_,
         R"(kMDItemFSName LIKE[cd] "*rechnung*" AND kMDItemContentTypeTree == "public.content")"},
        {"the file text in the full-text mode", "vertrag", QueryMode::fullText,
         R"(kMDItemTextContent LIKE[cd] "vertrag*" AND kMDItemContentTypeTree == "public.content")"},
        {"only folders in the folders mode", "kunden", QueryMode::folders,
         R"(kMDItemFSName LIKE[cd] "*kunden*" AND kMDItemContentTypeTree == "public.folder")"},
        {"the four document kinds in the documents mode", "bericht", QueryMode::documents,
         R"(kMDItemFSName LIKE[cd] "*bericht*" AND (kMDItemContentTypeTree == "public.composite-content" OR )"
         R"(kMDItemContentTypeTree == "public.text" OR kMDItemContentTypeTree == "public.spreadsheet" OR )"
         R"(kMDItemContentTypeTree == "public.presentation"))"},
        {"several words stay one clause before the type", "rechnung mai", QueryMode::auto_,
         R"((kMDItemFSName LIKE[cd] "*rechnung*" AND kMDItemFSName LIKE[cd] "*mai*") AND )"
         R"(kMDItemContentTypeTree == "public.content")"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        // A new harness for each row starts with an empty log, so the query under test is number
        // 0. An empty answer will do, since only the question matters here.
        Harness h({answer({})});
        h.search(r.text, r.mode, 1);
        ASSERT_TRUE(h.waitFinished(1));
        ASSERT_EQ(h.log->made.size(), 1u);
        EXPECT_EQ(h.log->made[0].predicate, r.predicate);
        EXPECT_EQ(h.log->made[0].scopes, QStringList()) << "an empty scope list searches everything indexed";
        EXPECT_EQ(h.log->made[0].starts, 1);
        EXPECT_GE(h.log->made[0].stops, 1) << "the query is stopped once it has answered";
        EXPECT_TRUE(h.sink->hits(1).isEmpty());
    }
}

TEST(FileProvider, withoutAnyClauseDeliversNothingAndFinishes) {
    // No words and a mode without a content type: nothing to ask, and the search must still end.
    Harness h({});
    // canHandle turns this mode down, so the test calls search directly to reach a search without
    // a single condition.
    h.search("", QueryMode::apps, 4);
    ASSERT_TRUE(h.waitFinished(4));
    EXPECT_TRUE(h.log->made.empty());
    EXPECT_TRUE(h.sink->hits(4).isEmpty());
}

TEST(FileProvider, scoresByNameOrContentPlusLocation) {
    const QString documents = home() + "/Documents/";
    const QStringList found = {
        documents + "Vertrag.pdf",                        // name and content
        "/Volumes/Daten/Vertrag.pdf",                     // the same name outside home
        documents + "Notizen.txt",                        // found by content only
        "/srv/ablage/Notizen.txt",                        // by content only, outside home
        home() + "/.local/share/Trash/files/Vertrag.pdf", // noise
    };
    struct Row {
        const char* behaviour;
        QueryMode mode;
        QStringList delivered;
    };
    // "Notizen.txt" does not contain the word, so only the index's word for its content supports
    // it: full text keeps it, the general mode drops it. The Trash file goes in both modes
    // although its name matches.
    const Row rows[] = {
        {"full text keeps files whose names miss",
         QueryMode::fullText,
         {documents + "Vertrag.pdf", "/Volumes/Daten/Vertrag.pdf", documents + "Notizen.txt",
          "/srv/ablage/Notizen.txt"}},
        {"other modes drop a name miss",
         QueryMode::auto_,
         {documents + "Vertrag.pdf", "/Volumes/Daten/Vertrag.pdf"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        Harness h({answer(found)});
        h.search("vertrag", r.mode, 1);
        ASSERT_TRUE(h.waitFinished(1));
        const QList<SearchHit> hits = h.sink->hits(1);
        // The order counts too: in full text a name match outside home, with its −150, still
        // stands above a content-only match in the documents folder.
        EXPECT_EQ(ids(hits), r.delivered);
        // Both scores are dereferenced below, so their presence has to be asserted first.
        ASSERT_TRUE(scoreOf(hits, documents + "Vertrag.pdf"));
        ASSERT_TRUE(scoreOf(hits, "/Volumes/Daten/Vertrag.pdf"));
        // +300 in the documents folder against −150 outside home.
        EXPECT_NEAR(*scoreOf(hits, documents + "Vertrag.pdf") - *scoreOf(hits, "/Volumes/Daten/Vertrag.pdf"),
                    450, 1e-9);
        // A match by content alone starts from a flat 50: 350 in the documents folder and −100
        // outside home. A negative score does not keep a hit from being delivered.
        if (r.mode == QueryMode::fullText) {
            EXPECT_EQ(scoreOf(hits, documents + "Notizen.txt"), 50 + 300);
            EXPECT_EQ(scoreOf(hits, "/srv/ablage/Notizen.txt"), 50 - 150);
        }
    }
}

TEST(FileProvider, furtherWordsMustStandInTheNameAsTyped) {
    // The index compares without diacritics and finds "Mäi" for "mai"; the name score does not.
    const QString kept = home() + "/Documents/Rechnung Mai.pdf";
    // The script supplies both files as an index that ignores diacritics would, so dropping the
    // first is the source's own doing.
    Harness h({answer({home() + "/Documents/Rechnung Mäi.pdf", kept})});
    h.search("rechnung mai", QueryMode::auto_, 1);
    ASSERT_TRUE(h.waitFinished(1));
    EXPECT_EQ(ids(h.sink->hits(1)), QStringList{kept});
}

TEST(FileProvider, noisePaths) {
    struct Row {
        const char* behaviour;
        QString path;
        bool noise;
    };
    // A fragment has to be a whole folder name in the path: ".git" as a folder is noise,
    // ".gitignore" and ".github" are not. The test works on the text of the path, so none of these
    // files needs to exist.
    const Row rows[] = {
        {"a library cache", "/Users/x/Library/Caches/foo.pdf", true},
        {"inside an application bundle", "/Users/x/Projekte/app.app/Contents/Info.plist", true},
        {"inside a git folder", "/home/x/src/.git/config", true},
        {"package folders", "/home/x/web/node_modules/left-pad/index.js", true},
        {"python caches", "/home/x/tool/__pycache__/a.pyc", true},
        {"the cache folder", "/home/x/.cache/thumbnails/a.png", true},
        {"the Trash", "/home/x/.local/share/Trash/files/Rechnung.pdf", true},
        {"flatpak application data", "/home/x/.var/app/org.gnome.Maps/data/a.json", true},
        {"a file named like a hidden folder", "/Users/x/Projects/.gitignore", false},
        {"a look-alike folder name", "/home/x/.github/workflows/ci.yml", false},
        {"fragments compare case-sensitively", "/home/x/library/caches/a.pdf", false},
        {"a plain document", "/home/x/Dokumente/Bericht.pdf", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        EXPECT_EQ(FileProvider::isNoise(r.path), r.noise);
    }
}

TEST(FileProvider, keepsTheBest400ByScorePlusBoostAndDeliversWithoutTheBoost) {
    // 500 files in the documents folder (+300) and 500 outside home (−150), all with names of equal
    // score; 100 of the outside ones carry a boost that lifts them above all others.
    QStringList found;
    QHash<QString, double> boosts;
    QStringList boosted;
    QStringList documentsOnes;
    for (int i = 0; i < 500; ++i) {
        const QString number = QString::number(i).rightJustified(3, QLatin1Char('0'));
        const QString outside = "/srv/ablage/rechnung-" + number + ".pdf";
        const QString inside = home() + "/Documents/rechnung-" + number + ".pdf";
        // Outside and inside paths alternate, so neither group comes first merely by its place in
        // the answer.
        found << outside << inside;
        documentsOnes << inside;
        // Every fifth of 500 gives 100 boosted files. At −150 + 1000 they rank 850 above the bare
        // name score, ahead of the +300 in the documents folder.
        if (i % 5 == 0) {
            boosts.insert(outside, 1000);
            boosted << outside;
        }
    }
    Harness h({answer(found)});
    h.sink->setBoosts(boosts);
    h.search("rechnung", QueryMode::files, 1);
    ASSERT_TRUE(h.waitFinished(1));

    const QList<SearchHit> hits = h.sink->hits(1);
    ASSERT_EQ(hits.size(), 400);
    // Highest score plus boost first; equal ones keep the index's order.
    EXPECT_EQ(ids(hits), boosted + documentsOnes.mid(0, 300));
    // The first hit is a boosted one, yet its reported score is the lowest delivered: the boost
    // decides the rank and is then left out.
    const double outsideScore = hits.front().score;
    for (int i = 0; i < 100; ++i)
        EXPECT_DOUBLE_EQ(hits[i].score, outsideScore) << "no boost in the score";
    for (int i = 100; i < 400; ++i)
        EXPECT_DOUBLE_EQ(hits[i].score, outsideScore + 450);
    // One lookup serves the whole search; it is not repeated for each path.
    EXPECT_EQ(h.sink->boostQueries(), QStringList{"rechnung"});
}

TEST(FileProvider, aLargeAnswerKeepsTheIndexOrderAmongEqualScores) {
    // Enough paths to be scored in slices side by side; every third one is noise.
    QStringList found;
    QStringList expected;
    for (int i = 0; i < 30000; ++i) {
        const QString number = QString::number(i).rightJustified(5, QLatin1Char('0'));
        // Takes out 10000 of the 30000 paths, spread evenly, so each slice loses some and joining
        // the slices must still restore the index's order.
        if (i % 3 == 1) {
            found << home() + "/.cache/rechnung-" + number + ".pdf";
            continue;
        }
        found << home() + "/Documents/rechnung-" + number + ".pdf";
        // All kept paths rate the same, so the first 400 must win. Two of every three numbers
        // survive, which makes 00599 the last one expected.
        if (expected.size() < 400) expected << found.back();
    }
    Harness h({answer(found)});
    h.search("rechnung", QueryMode::files, 1);
    ASSERT_TRUE(h.waitFinished(1));
    EXPECT_EQ(ids(h.sink->hits(1)), expected);
}

// The answer the straightforward way: every path's noise, name score, location bonus and boost from its
// whole path, a stable sort by score plus boost, the first 400, delivered without the boost.
QList<std::pair<QString, double>> straightforward(const QStringList& paths, const QString& query,
                                                  const QHash<QString, double>& boosts) {
    const QueryTerms terms(query);
    const LocationBonus bonus = LocationBonus::current();
    struct Rated {
        QString path;
        double score;
        double rank;
    };
    std::vector<Rated> rated;
    for (const QString& path : paths) {
        if (FileProvider::isNoise(path)) continue;
        // Only the part after the last slash is rated, in lower case. Without a slash lastIndexOf
        // gives −1, and the whole text is taken.
        const std::optional<double> name =
            terms.score(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toLower());
        if (!name) continue;
        const double score = *name + bonus(path);
        // The score is what gets delivered, the rank is what gets sorted; keeping both spares
        // subtracting the boost again afterwards.
        rated.push_back({path, score, score + boosts.value(path, 0)});
    }
    // Compares with a strict "greater", as sorting requires, so equal ranks count as ties and keep
    // the order of the input.
    std::stable_sort(rated.begin(), rated.end(),
                     [](const Rated& a, const Rated& b) { return a.rank > b.rank; });
    QList<std::pair<QString, double>> kept;
    for (std::size_t i = 0; i < rated.size() && i < static_cast<std::size_t>(FileProvider::maxResults); ++i)
        kept.append({rated[i].path, rated[i].score});
    return kept;
}

TEST(FileProvider, keepsWhatTheStraightforwardRatingOfEveryPathKeeps) {
    const QString h = home();
    // Folders of every rating: documents (+300), elsewhere in home (+50), hidden in home (−200), outside
    // (−150), noise, home itself and names that are not ASCII.
    const QStringList folders = {h + "/Documents",
                                 h + "/Projekte/alt",
                                 h + "/.config/werkzeug",
                                 "/srv/ablage",
                                 h + "/.cache/vorschau",
                                 h + "/web/node_modules/paket",
                                 h,
                                 h + "/Büro/Ablage",
                                 "/mnt/Ärger"};
    // Covers the word at the start, inside and behind a dot, names of one letter, accents in and
    // beside the word, and one name that has all its letters in order but spread out.
    const QStringList names = {
        "rechnung.pdf", "Rechnung 2024.pdf",      "abrechnung.ods", "r.txt",
        "rechnungen",   "Über die Rechnung.md",   "rëchnung.txt",   "xrxexcxhxnxuxnxg.txt",
        ".rechnung",    "Rechnung-Übersicht.pdf", "brief.txt",      "r",
        "Rö.txt"};
    // Many entries of equal rating: ties beyond the 400 kept, and enough of them to be rated in slices.
    QStringList many;
    // Nine folders and 700 numbers repeat after 6300 steps, so the later paths occur twice in the
    // answer. Neither side removes duplicates, and the comparison relies on that.
    for (int i = 0; i < 12000; ++i)
        many << folders[i % folders.size()] + "/rechnung-" + QString::number(i % 700) + ".pdf";
    // Nine folders times thirteen names are 117 paths, fewer than the 400 kept, so no difference
    // in this set can hide behind the cap.
    QStringList mixed;
    for (const QString& folder : folders)
        for (const QString& name : names)
            mixed << folder + "/" + name;
    struct Row {
        const char* behaviour;
        QString query;
        QStringList paths;
        QHash<QString, double> boosts;
    };
    // A boost applies to one exact path, not to its namesakes in other folders. It must not bring
    // back a noise path or a name that fails the query, and an id that is no path is ignored. In
    // the last row +10 lifts both copies of "rechnung-699.pdf" in the documents folder to the
    // front, while −150 + 40 stays far below the kept ones.
    const Row rows[] = {
        {"every tier, rating and kind of name", "rechnung", mixed, {}},
        {"a short word", "r", mixed, {}},
        {"a word that is not ASCII", "über", mixed, {}},
        {"boosts: one of several files of the same name, a noise path, an id that is no path",
         "rechnung",
         mixed,
         {{"/srv/ablage/rechnung.pdf", 700},
          {h + "/.cache/vorschau/rechnung.pdf", 5000},
          {"app:rechner", 900},
          {"/mnt/Ärger/Rechnung-Übersicht.pdf", 2000},
          {h + "/r.txt", 3000}}},
        {"ties past the 400 kept", "rechnung", many, {}},
        {"ties with boosts in a sliced answer",
         "rechnung",
         many,
         {{folders[3] + "/rechnung-5.pdf", 40}, {folders[0] + "/rechnung-699.pdf", 10}, {many.back(), 1}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        Harness harness({answer(r.paths)});
        harness.sink->setBoosts(r.boosts);
        harness.search(r.query, QueryMode::files, 1);
        ASSERT_TRUE(harness.waitFinished(1));
        QList<std::pair<QString, double>> delivered;
        for (const SearchHit& hit : harness.sink->hits(1))
            delivered.append({hit.id, hit.score});
        const QList<std::pair<QString, double>> expected = straightforward(r.paths, r.query, r.boosts);
        // Two empty lists would be equal and prove nothing.
        ASSERT_FALSE(expected.isEmpty());
        // Path, score and order are compared without a tolerance, so the source has to arrive at
        // exactly the same floating-point values.
        EXPECT_EQ(delivered, expected);
    }
}

TEST(FileProvider, folderPatternWithoutMatchDeliversNothingAndRunsNoFileQuery) {
    Harness h({answer({})});
    h.search("nichtvorhanden-xyz/", QueryMode::files, 1);
    ASSERT_TRUE(h.waitFinished(1));
    EXPECT_TRUE(h.sink->hits(1).isEmpty());
    // The search has to end here. An empty scope list means everywhere, so a file query without
    // any folder found would list the whole index.
    ASSERT_EQ(h.log->made.size(), 1u) << "only the folder query";
    // The pattern is open only at the front: the folder's name must end with the typed text.
    EXPECT_EQ(
        h.log->made[0].predicate,
        R"(kMDItemContentTypeTree == "public.folder" AND kMDItemFSName LIKE[cd] "*nichtvorhanden-xyz")");
    EXPECT_EQ(h.log->made[0].scopes, QStringList());
}

TEST(FileProvider, folderPatternsBecomeScopesAfterTheNameTestAndPruning) {
    const QString h0 = home();
    // The first script answers the folder query, the second the file query. Each part of
    // "kunden/vorlagen/" is held against the end of one folder name regardless of case, so
    // "Altkunden/Briefvorlagen" passes. The nested folder passes as well but lies inside a scope
    // that already covers it.
    Harness h({answer({
                   h0 + "/Altkunden/Briefvorlagen",
                   h0 + "/Kunden/Vorlagen",
                   h0 + "/Privat/Vorlagen",                     // parent does not end with "kunden"
                   h0 + "/Kunden/Vorlagen/Alt/Kunden/Vorlagen", // inside another scope
                   "/srv/kunden/vorlagen",
               }),
               answer({h0 + "/Kunden/Vorlagen/Brief an Meier.odt"})});
    h.search("kunden/vorlagen/ brief", QueryMode::files, 1);
    ASSERT_TRUE(h.waitFinished(1));
    ASSERT_EQ(h.log->made.size(), 2u);
    // Inside home first, shorter paths before longer ones; outside home last.
    EXPECT_EQ(h.log->made[1].scopes, (QStringList{h0 + "/Kunden/Vorlagen", h0 + "/Altkunden/Briefvorlagen",
                                                  "/srv/kunden/vorlagen"}));
    EXPECT_EQ(h.log->made[1].predicate,
              R"(kMDItemFSName LIKE[cd] "*brief*" AND kMDItemContentTypeTree == "public.content")");
    EXPECT_EQ(ids(h.sink->hits(1)), QStringList{h0 + "/Kunden/Vorlagen/Brief an Meier.odt"});
}

TEST(FileProvider, foldersThePostFilterRemovesGiveAnEmptyResult) {
    // Here the index does find a folder, but its parent is "Privat", so nothing is left after the
    // filter. That must end the search just as an empty answer does.
    Harness h({answer({home() + "/Privat/Vorlagen"})});
    h.search("kunden/vorlagen/", QueryMode::files, 1);
    ASSERT_TRUE(h.waitFinished(1));
    EXPECT_TRUE(h.sink->hits(1).isEmpty());
    EXPECT_EQ(h.log->made.size(), 1u);
}

TEST(FileProvider, atMost200FolderScopes) {
    QStringList folders;
    // Each folder has its own numbered parent, so none lies inside another and only the cap can
    // bring 250 down to 200.
    for (int i = 0; i < 250; ++i)
        folders << home() + "/Archiv/" + QString::number(i) + "/Vorlagen";
    Harness h({answer(folders), answer({})});
    h.search("vorlagen/", QueryMode::files, 1);
    ASSERT_TRUE(h.waitFinished(1));
    ASSERT_EQ(h.log->made.size(), 2u);
    EXPECT_EQ(h.log->made[1].scopes.size(), 200);
    EXPECT_EQ(h.log->made[1].predicate, R"(kMDItemContentTypeTree == "public.content")")
        << "folder patterns alone list everything of the mode's type inside the folders";
}

TEST(FileProvider, repeatedFolderPatternsReuseTheFoldersFoundFirst) {
    const QString folder = home() + "/Dokumente/Vorlagen";
    // The scripts in order: the folders for "vorlagen/", its two file queries, the folders for
    // "briefe/", and the folders for "vorlagen/" once more.
    Harness h({answer({folder}), answer({}), answer({}), answer({}), answer({})});
    h.search("vorlagen/ a", QueryMode::files, 1);
    ASSERT_TRUE(h.waitFinished(1));
    h.search("vorlagen/ ab", QueryMode::files, 2);
    ASSERT_TRUE(h.waitFinished(2));
    // One folder query and two file queries: the longer word changes only the file query and takes
    // over the folders found before.
    ASSERT_EQ(h.log->made.size(), 3u) << "no second folder query";
    EXPECT_EQ(h.log->made[2].scopes, QStringList{folder});

    // Other patterns replace the one cached entry.
    h.search("briefe/ a", QueryMode::files, 3);
    ASSERT_TRUE(h.waitFinished(3));
    h.search("vorlagen/ a", QueryMode::files, 4);
    ASSERT_TRUE(h.waitFinished(4));
    // Both later folder queries come back empty, so neither is followed by a file query: 3 + 1 + 1
    // = 5. An empty result displaces the cached folders too.
    EXPECT_EQ(h.log->made.size(), 5u) << "briefe/ found nothing; vorlagen/ is asked again";
}

TEST(FileProvider, aShortWordInALargeIndexAsksForNamesThatBeginWithItAndWidensWhenThatCannotDecide) {
    const auto many = [](const QString& folder, const QString& stem, int count) {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << home() + folder + stem + QString::number(i) + QStringLiteral(".txt");
        return paths;
    };
    const QString inside = home() + QStringLiteral("/x/abd.txt");
    Harness h({answer(many("/x/", "datei-", 12000)),                   // an earlier large answer
               answer(many("/Dokumente/", "b-", 500)),                 // "b": enough, nothing left out counts
               answer(many("/Dokumente/", "c-", 3)),                   // "c": too few to decide
               answer(many("/Dokumente/", "c-", 3) << home() + "/x/abc.txt"),
               answer(many("/Dokumente/", "d-", 500)),                 // "d": a boost could lift a left-out one
               answer(many("/Dokumente/", "d-", 500) << inside)});
    // This answer of 12000 paths is what tells the source that the index is large. It has to come
    // first, because the short words below are narrowed on the strength of it.
    h.search("datei", QueryMode::files, 1);
    ASSERT_TRUE(h.waitFinished(1));

    h.search("b", QueryMode::files, 2);
    ASSERT_TRUE(h.waitFinished(2));
    ASSERT_EQ(h.log->made.size(), 2u);
    // The pattern is closed at the front, so the index returns only names that begin with the
    // letter. 500 of them fill the 400 places, and no second query is needed.
    EXPECT_TRUE(h.log->made[1].predicate.contains(QStringLiteral("\"b*\""))) << h.log->made[1].predicate.toStdString();
    EXPECT_EQ(h.sink->hits(2).size(), 400);

    h.search("c", QueryMode::files, 3);
    ASSERT_TRUE(h.waitFinished(3));
    // Three names leave places free that a match inside a name could take, so the open pattern is
    // asked next: two queries before, two for "c".
    ASSERT_EQ(h.log->made.size(), 4u) << "the whole query follows";
    EXPECT_TRUE(h.log->made[3].predicate.contains(QStringLiteral("\"*c*\""))) << h.log->made[3].predicate.toStdString();
    EXPECT_TRUE(ids(h.sink->hits(3)).contains(home() + "/x/abc.txt"));
    // The narrow and the wide query belong to one search and must end in a single finish.
    EXPECT_EQ(h.sink->finishedCount(3), 1);

    // The boosted file has the letter inside its name, so the narrow query cannot return it. With
    // 5000 it would outrank all 500 others, which makes a full answer insufficient. The boosts
    // must be set before the search, which asks for them.
    h.sink->setBoosts({{inside, 5000}});
    h.search("d", QueryMode::files, 4);
    ASSERT_TRUE(h.waitFinished(4));
    // One query for "datei", one for "b" and two each for "c" and "d".
    ASSERT_EQ(h.log->made.size(), 6u);
    ASSERT_FALSE(h.sink->hits(4).isEmpty());
    EXPECT_EQ(h.sink->hits(4).front().id, inside) << "the boosted match inside a name comes first";
}

TEST(FileProvider, aSupersededSearchNeverReports) {
    struct Row {
        const char* behaviour;
        QString firstText;
        QList<FakeMetadataQuery::Script> scripts;
    };
    // The silent first script keeps search 1 pending, in one row at its file query and in the
    // other at its folder query. The second script then belongs to search 2.
    const Row rows[] = {
        {"stopped while its file query runs", "rechnung", {silence(), answer({home() + "/a/rechnung.pdf"})}},
        {"stopped while its folders are resolved",
         "vorlagen/ rechnung",
         {silence(), answer({home() + "/a/rechnung.pdf"})}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        Harness h(r.scripts);
        h.search(r.firstText, QueryMode::files, 1);
        // The first query must really be running before the next search arrives, otherwise
        // stopping it would not be tested.
        ASSERT_TRUE(
            TestSupport::waitUntil([&] { return h.log->made.size() == 1 && h.log->made[0].starts == 1; }));
        h.search("rechnung", QueryMode::files, 2);
        ASSERT_TRUE(h.waitFinished(2));
        // A late report of search 1 would still have to pass through the main thread's queue;
        // without this pause its absence would prove nothing.
        Harness::settle();
        EXPECT_EQ(h.sink->reportedTokens(), std::vector<std::uint64_t>{2});
        EXPECT_EQ(h.sink->finishedCount(2), 1);
        // Dropping the old answer is not enough, the query itself has to be stopped as well.
        EXPECT_GE(h.log->made[0].stops, 1);
        EXPECT_EQ(ids(h.sink->hits(2)), QStringList{home() + "/a/rechnung.pdf"});
    }
}

TEST(FileProvider, anOlderSearchArrivingLateDoesNotStopTheNewerOne) {
    Harness h({answer({home() + "/a/rechnung.pdf"})});
    h.search("rechnung", QueryMode::files, 7);
    // The token decides which search is newer, not the order of the calls: 6 arrives after 7 and
    // is ignored without asking the index.
    h.search("rech", QueryMode::files, 6);
    ASSERT_TRUE(h.waitFinished(7));
    Harness::settle();
    EXPECT_EQ(h.sink->reportedTokens(), std::vector<std::uint64_t>{7});
    EXPECT_EQ(h.log->made.size(), 1u);
}

// On the main thread the index query is under way when search returns; from a worker it is started once
// the hop to the main thread has arrived, and both answer alike.
TEST(FileProvider, startsItsQueryAtOnceOnTheMainThreadAndHopsThereFromAWorker) {
    for (const bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "from a worker" : "on the main thread");
        Harness h({answer({home() + "/a/rechnung.pdf"})});
        if (fromWorker) {
            h.searchFromWorker("rechnung", QueryMode::files, 1);
            // The worker has been joined, but the main thread has not run its queue since, so the
            // search is still only a queued call.
            EXPECT_TRUE(h.log->made.empty()) << "nothing of the query's state is touched on the worker";
        } else {
            h.search("rechnung", QueryMode::files, 1);
            // Checked without waiting: the query must have been created and started inside the
            // call itself.
            ASSERT_EQ(h.log->made.size(), 1u);
            EXPECT_EQ(h.log->made[0].starts, 1);
        }
        ASSERT_TRUE(h.waitFinished(1));
        EXPECT_EQ(h.log->made.size(), 1u);
        EXPECT_EQ(ids(h.sink->hits(1)), QStringList{home() + "/a/rechnung.pdf"});
    }
}

TEST(FileProvider, aSourceReleasedBeforeItsSearchStartsDoesNothing) {
    Harness h({answer({home() + "/a/rechnung.pdf"})});
    h.searchFromWorker("rechnung", QueryMode::files, 1);
    // The search is queued but has not begun. When its turn comes, the call has to notice that the
    // source is gone and neither create a query nor report.
    h.provider.reset();
    Harness::settle();
    EXPECT_TRUE(h.log->made.empty());
    EXPECT_TRUE(h.sink->reportedTokens().empty());
}

TEST(FileProvider, hitFieldsFromTheFileStatus) {
    const QString documents = home() + "/Documents";
    const QString file = TestSupport::writeFile(documents + "/Bericht.PDF", "%PDF-1.4\n");
    // Two days are 172800 seconds, which puts the file in the week facet. The folder created just
    // below falls into the same one.
    const double twoDaysAgo = static_cast<double>(QDateTime::currentSecsSinceEpoch()) - 2 * 86400;
    TestSupport::setModificationTime(file, twoDaysAgo);
    const QString folder = home() + "/Programmierung/bericht-tool";
    QDir().mkpath(folder);
    // Never written, so there is no status to read: the hit still appears, but its kind comes from
    // the name alone and it has no age.
    const QString gone = documents + "/Bericht-alt.pdf";
    const QString dangling = documents + "/Bericht-link.pdf";
    // A link left by an earlier run would make the symlink call below fail.
    QFile::remove(dangling);
    // The target does not exist, so following the link would yield no status. The age expected
    // further down can only come from the link itself.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(dangling).constData()), 0);
    // Begins with the home text but lies beside it: the "~" must not eat part of a name.
    const QString besideHome = home() + "x/Bericht.md";

    Harness h({answer({file, folder, gone, dangling, besideHome})});
    h.search("bericht", QueryMode::auto_, 1);
    ASSERT_TRUE(h.waitFinished(1));
    const QList<SearchHit> hits = h.sink->hits(1);
    ASSERT_EQ(hits.size(), 5);
    // Sorted by path, because the order of the hits depends on their scores and is not the subject
    // here.
    std::map<QString, SearchHit> byId;
    for (const SearchHit& hit : hits)
        byId[hit.id] = hit;

    struct Row {
        const char* behaviour;
        QString path;
        QString title;
        QString subtitle;
        QList<Facet> facets;
    };
    const Row rows[] = {
        {"a file with its age",
         file,
         "Bericht.PDF",
         "~/Documents",
         {Facet::content(Facet::Content::document), Facet::location(Facet::Location::documents),
          Facet::age(Facet::Age::week)}},
        {"a folder",
         folder,
         "bericht-tool",
         "~/Programmierung",
         {Facet::content(Facet::Content::folder), Facet::location(Facet::Location::projects),
          Facet::age(Facet::Age::week)}},
        {"a vanished file without age and as no folder",
         gone,
         "Bericht-alt.pdf",
         "~/Documents",
         {Facet::content(Facet::Content::document), Facet::location(Facet::Location::documents)}},
        {"a dangling link is read itself, not followed",
         dangling,
         "Bericht-link.pdf",
         "~/Documents",
         {Facet::content(Facet::Content::document), Facet::location(Facet::Location::documents),
          Facet::age(Facet::Age::week)}},
        {"only a leading home folder becomes ~",
         besideHome,
         "Bericht.md",
         home() + "x",
         {Facet::content(Facet::Content::document), Facet::location(Facet::Location::elsewhere)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        // operator[] would insert an empty hit for an unknown path, so presence is asserted before
        // it is used.
        ASSERT_TRUE(byId.count(r.path));
        const SearchHit& hit = byId[r.path];
        EXPECT_EQ(hit.title, r.title);
        EXPECT_EQ(hit.subtitle, r.subtitle);
        EXPECT_EQ(hit.providerID, "files");
        EXPECT_FALSE(hit.icon.has_value());
        EXPECT_EQ(hit.facets, r.facets);
    }

    ASSERT_TRUE(hits.front().activate);
    // Whichever hit ranks first, the workspace must have received exactly one call, and it must
    // carry that hit's own path.
    hits.front().activate();
    const QList<RecordingWorkspace::Call> opened{
        {RecordingWorkspace::Call::Kind::open, {hits.front().id}, {}}};
    EXPECT_EQ(h.workspace->calls(), opened)
        << "the action opens the file at the hit's path with its default application";
}

// The real thing: a small tree indexed for real, searched as "f rechnung" and "i vertrag" would be.
TEST(FileProvider, findsFilesInARealIndex) {
    const QString root = home() + "/Documents";
    // Each file tests one way to match: the word in the name, the word only in the parent folder's
    // name, the word only in the text, and no match at all.
    TestSupport::writeFile(root + "/Rechnung März.pdf", "%PDF-1.4\n");
    TestSupport::writeFile(root + "/Rechnungen/Strom 2025.txt", "Abschlag");
    TestSupport::writeFile(root + "/Notizen.txt", "Der Vertrag endet im Mai.\n");
    TestSupport::writeFile(root + "/Urlaub.txt", "Strand");
    // Has to be set before the default options are built from it; the assertion below confirms
    // that they picked it up.
    qputenv("TASTLIN_INDEX_ROOTS", QFile::encodeName(root));
    // The index types files through the shared MIME database, which the test's own data folders lack.
    qputenv("XDG_DATA_DIRS", qgetenv("XDG_DATA_DIRS") + ":/usr/local/share:/usr/share");
    FileIndex::Options options = FileIndex::defaultOptions();
    ASSERT_EQ(options.roots, QStringList{root});
    // No PDF text here: the extraction tool is a child process, and nothing below needs it.
    options.extractPdfText = false;
    // The tree does not change after this point, so the first build is all the index needs to do.
    options.watch = false;
    options.reportProgress = false;
    const std::shared_ptr<FileIndex> index = FileIndex::open(options);
    ASSERT_TRUE(index->error().isEmpty()) << index->error().toStdString();
    index->waitUntilIdle();
    // The first build reads file texts after the names; it is waited for by what it makes searchable.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            // The query wants a cancel flag; this one is never set, so each attempt runs to its
            // end.
            const std::atomic<bool> cancelled{false};
            const auto found = index->query(Predicate::contentLike("vertrag*"), {}, cancelled);
            return found && !found->isEmpty();
        },
        30));

    // One sink serves both searches, since their tokens keep the results apart.
    const auto sink = std::make_shared<RecordingSink>();
    FileProvider provider(MetadataQuery::factory(index), std::make_shared<RecordingWorkspace>());

    provider.search("rechnung", QueryMode::files, 1, sink);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sink->hasFinished(1); }, 30));
    QList<SearchHit> hits = sink->hits(1);
    EXPECT_EQ(ids(hits), QStringList{root + "/Rechnung März.pdf"})
        << "the folder is no content, the text file is "
           "not named so";
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(hits.front().title, "Rechnung März.pdf");
    EXPECT_EQ(hits.front().subtitle, "~/Documents");

    // The word stands only in the file's text. The hit therefore gets the flat 50 for content plus
    // 300 for the documents folder, the same 350 as with scripted answers.
    provider.search("vertrag", QueryMode::fullText, 2, sink);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sink->hasFinished(2); }, 30));
    hits = sink->hits(2);
    EXPECT_EQ(ids(hits), QStringList{root + "/Notizen.txt"});
    EXPECT_EQ(scoreOf(hits, root + "/Notizen.txt"), 50 + 300);
}

} // namespace
