/*
 * Exercises a persistent store of what was chosen, when and under which query, and the ranking
 * boosts derived from it. Choices go in through record, their weights halve every 28 days, and
 * boosts adds a general part to a part for learned queries. Times are passed in or come from a
 * ManualClock, so decay is computed and not waited for. Writes are queued, so a test that looks at
 * the written JSON calls sync first. Further tests cover older, damaged, oversized and hand-edited
 * files, trimming, reset and concurrent readers.
 */
#include "Core/Search/Frecency.h"
#include "Platform/Log.h"
#include "Platform/Storage/RegularFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

#include <sys/stat.h>

namespace {

constexpr double t0 = 1.75e9; // a fixed "now", seconds since 1970
constexpr double day = 86400;
// The file counts time from the start of 2001 while t0 counts from 1970. The constant is the
// number of seconds between the two, so t0 appears on disk as 771692800.
constexpr double since2001 = t0 - 978307200.0;

QString storePath(const char* name = "frecency.json") {
    return QDir::homePath() + QStringLiteral("/store/") + QString::fromLatin1(name);
}

// A missing file, text that is not JSON and a top level that is no object all give an empty
// object, so lookups on the result find nothing instead of failing.
QJsonObject readStore(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

struct Choice {
    QString id;
    QString query;
    double daysAfter = 0;
};

TEST(Frecency, aNewStoreKnowsNothing) {
    Frecency store(storePath());
    EXPECT_TRUE(store.boosts(QStringLiteral("a"), t0).isEmpty());
    EXPECT_FALSE(store.remembers(QStringLiteral("/x")));
    EXPECT_EQ(store.weight(QStringLiteral("/x"), t0), 0);
    EXPECT_FALSE(QFile::exists(storePath())) << "reading writes nothing";
}

// The expected numbers fit 10 points per unit of weight for the general part and 150 plus 1.5 per
// unit for a matching learned query: two choices give 20 + 153 = 173, one application choice gives
// 10 + 151.5. A file chosen once earns nothing yet, an application does.
TEST(Frecency, boostsFollowTheChoices) {
    const QString file = QStringLiteral("/home/x/rechnung.pdf");
    const QString app = QStringLiteral("/usr/share/applications/rechner.desktop");
    struct Row {
        const char* name;
        QList<Choice> choices;
        // Passed to boosts as it stands. An empty query matches no learned one, so the application
        // learned under "rech" gets 10 and not 161.5.
        QString query;
        // Moves the moment of asking, not the choices. After 365 days, about thirteen half-lives,
        // a weight of 1 is down to roughly 0.0001, so the 5 points an application still gets are a
        // floor and not a decayed value.
        double daysLater;
        QHash<QString, double> expected;
    };
    // A learned and an asked query match when either begins with the other, hence "re" and
    // "rechnung" both find "rech". With its leading blank " rech" does neither, so only the
    // general 20 points remain.
    const Row rows[] = {
        {"a file chosen once gets nothing", {{file, "rech"}}, "rech", 0, {}},
        {"a file chosen twice: global 20 plus 153 under the learned query",
         {{file, "rech"}, {file, "rech"}},
         "rech",
         0,
         {{file, 173}}},
        {"a shorter query matches the learned one", {{file, "rech"}, {file, "rech"}}, "re", 0, {{file, 173}}},
        {"a longer query matches the learned one",
         {{file, "rech"}, {file, "rech"}},
         "rechnung",
         0,
         {{file, 173}}},
        {"another query gets the global part only", {{file, "rech"}, {file, "rech"}}, "xyz", 0, {{file, 20}}},
        {"the query is lowercased for the boost", {{file, "Rech"}, {file, "rech"}}, "RECH", 0, {{file, 173}}},
        {"a learned query is trimmed, a boost query is not",
         {{file, "  rech\t"}, {file, "rech"}},
         " rech",
         0,
         {{file, 20}}},
        {"an application chosen once: 10 at once", {{app, "rech"}}, "", 0, {{app, 10}}},
        {"an application chosen once, a year later: 5", {{app, "rech"}}, "", 365, {{app, 5}}},
        {"an application counts under its query at once", {{app, "rech"}}, "rech", 0, {{app, 10 + 151.5}}},
        {"an .app id counts as application too",
         {{"/Applications/X.app", ""}},
         "",
         0,
         {{"/Applications/X.app", 10}}},
        {"a choice from the future does not decay",
         {{file, "rech", 3}, {file, "rech", 3}},
         "rech",
         0,
         {{file, 173}}},
    };
    for (const Row& r : rows) {
        const QString path = storePath("boosts.json");
        Frecency store(path);
        for (const Choice& c : r.choices)
            store.record(c.id, c.query, t0 + c.daysAfter * day);
        const auto boosts = store.boosts(r.query, t0 + r.daysLater * day);
        // QHash keeps its keys in no particular order, so comparing the lists works only while a
        // row expects at most one id.
        ASSERT_EQ(boosts.keys(), r.expected.keys()) << r.name;
        for (auto it = r.expected.begin(); it != r.expected.end(); ++it)
            EXPECT_NEAR(boosts.value(it.key()), it.value(), 1e-9) << r.name;
        // The rows share one path, so the next row starts empty only because this one cleans up.
        store.reset();
    }
}

// Sixty choices at one moment give "a", "ab" and "abc" twenty each. The query "a" matches all
// three, and all must contribute: at the rates of the table above, one alone would give 80 + 150 +
// 30 = 260 and miss the limit of 300. The query "zzz" matches none and shows the general part by
// itself.
TEST(Frecency, boostsNeverExceed300AndTheGlobalPart80) {
    Frecency store(storePath());
    const QString id = QStringLiteral("/a/b");
    for (int i = 0; i < 20; ++i)
        for (const char* q : {"a", "ab", "abc"})
            store.record(id, QString::fromLatin1(q), t0);
    EXPECT_EQ(store.boosts(QStringLiteral("a"), t0).value(id), 300);
    EXPECT_EQ(store.boosts(QStringLiteral("zzz"), t0).value(id), 80);
}

// Asking for a weight at a later time only computes it: after the questions about 28 and 56 days
// the file is still remembered. Faded entries are dropped while another choice is recorded, which
// is why /other is recorded at ever later times.
TEST(Frecency, weightsHalveIn28DaysAndFadedEntriesAreForgotten) {
    Frecency store(storePath());
    const QString file = QStringLiteral("/home/x/a.txt");
    const QString app = QStringLiteral("rechner.desktop");
    store.record(file, QStringLiteral("a"), t0);
    store.record(app, QStringLiteral("r"), t0);
    EXPECT_NEAR(store.weight(file, t0 + 28 * day), 0.5, 1e-12);
    EXPECT_NEAR(store.weight(file, t0 + 56 * day), 0.25, 1e-12);

    store.record(QStringLiteral("/other"), QString(), t0 + 28 * day);
    EXPECT_TRUE(store.remembers(file)) << "exactly 0.5 is not yet faded";
    // One more day multiplies 0.5 by about 0.9755, which gives 0.488 and falls under the limit.
    store.record(QStringLiteral("/other"), QString(), t0 + 29 * day);
    EXPECT_FALSE(store.remembers(file));
    store.sync();
    EXPECT_FALSE(readStore(store.filePath()).value("bound").toObject().contains("a"))
        << "its learned query went too";
    store.record(QStringLiteral("/other"), QString(), t0 + 3000 * day);
    EXPECT_TRUE(store.remembers(app)) << "applications are never forgotten";
}

// Each day multiplies the old weight by 2 to the power of -1/28, about 0.97555, and adds 1. The
// sum approaches 1 / (1 - 0.97555), about 40.9, without reaching it. After 365 choices it is about
// 0.005 short, so the upper and lower checks together pin countCap to this limit.
TEST(Frecency, aYearOfDailyUseStaysBelowTheCap) {
    Frecency store(storePath());
    const QString id = QStringLiteral("/daily");
    for (int i = 0; i < 365; ++i) {
        store.record(id, QStringLiteral("d"), t0 + i * day);
        ASSERT_LT(store.weight(id, t0 + i * day), Frecency::countCap) << "day " << i;
    }
    EXPECT_GT(store.weight(id, t0 + 364 * day), Frecency::countCap - 0.01);
}

TEST(Frecency, storesLastInSecondsSince2001PrivatelyAndReadsItBack) {
    const QString path = storePath();
    {
        Frecency store(path);
        // Blanks and capitals are removed before the query is learned, so this choice and the next
        // meet under the one key "re".
        store.record(QStringLiteral("/a"), QStringLiteral(" Re "), t0);
        store.record(QStringLiteral("/a"), QStringLiteral("re"), t0);
        store.sync();
    }
    const QJsonObject top = readStore(path);
    const QJsonObject entry = top.value("hits").toObject().value("/a").toObject();
    EXPECT_DOUBLE_EQ(entry.value("last").toDouble(), since2001);
    EXPECT_DOUBLE_EQ(entry.value("weight").toDouble(), 2);
    EXPECT_TRUE(top.value("bound").toObject().value("re").toObject().contains("/a"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The first store is gone by now, so these answers can only come from the file.
    Frecency again(path);
    EXPECT_TRUE(again.remembers(QStringLiteral("/a")));
    EXPECT_DOUBLE_EQ(again.weight(QStringLiteral("/a"), t0), 2);
    EXPECT_NEAR(again.boosts(QStringLiteral("r"), t0).value(QStringLiteral("/a")), 20 + 153, 1e-9);
}

// A row with an empty weights table stands for a file that counts as unreadable. Readable or not,
// the next choice must leave the current layout behind, with hits and bound, and with weight in
// place of count.
TEST(Frecency, readsOlderLayoutsAndRewritesThemAtTheNextChoice) {
    struct Row {
        const char* name;
        QByteArray contents;
        QHash<QString, double> weights; // at their "last"
    };
    // Fixed notation keeps the whole number. The default form has six significant digits and would
    // write 7.71693e+08, which is 200 seconds off.
    const QByteArray last = QByteArray::number(since2001, 'f', 3);
    // A single bad entry rejects the whole file instead of being skipped. A count above the cap is
    // still readable and is cut to countCap.
    const Row rows[] = {
        {"a plain map with counts",
         "{\"/a\":{\"count\":3,\"last\":" + last + "},\"/b\":{\"count\":1000000,\"last\":" + last + "}}",
         {{"/a", 3}, {"/b", Frecency::countCap}}},
        {"the current layout with a counted entry",
         "{\"hits\":{\"/a\":{\"count\":2,\"last\":" + last + "},\"/c\":{\"weight\":1.5,\"last\":" + last +
             "}},\"bound\":{\"q\":{\"/a\":{\"weight\":2,\"last\":" + last + "}}}}",
         {{"/a", 2}, {"/c", 1.5}}},
        {"hits without bound is neither layout",
         "{\"hits\":{\"/a\":{\"weight\":2,\"last\":" + last + "}}}",
         {}},
        {"an entry without last spoils the file", "{\"/a\":{\"count\":3}}", {}},
        {"a fractional count spoils the file", "{\"/a\":{\"count\":2.5,\"last\":1}}", {}},
        {"not JSON", "frecency", {}},
    };
    for (const Row& r : rows) {
        const QString path = storePath("legacy.json");
        TestSupport::writeFile(path, r.contents);
        {
            Frecency store(path);
            for (auto it = r.weights.begin(); it != r.weights.end(); ++it) {
                EXPECT_TRUE(store.remembers(it.key())) << r.name;
                EXPECT_NEAR(store.weight(it.key(), t0), it.value(), 1e-6) << r.name;
            }
            if (r.weights.isEmpty()) {
                EXPECT_FALSE(store.remembers(QStringLiteral("/a"))) << r.name;
            }
            // Recorded at t0, the same moment as the "last" of the readable entries, so none of
            // them decays before the file is compared.
            store.record(QStringLiteral("/new"), QStringLiteral("n"), t0);
            store.sync();
        }
        const QJsonObject top = readStore(path);
        EXPECT_TRUE(top.contains("bound")) << r.name;
        const QJsonObject hits = top.value("hits").toObject();
        EXPECT_EQ(hits.size(), r.weights.size() + 1) << r.name;
        for (auto it = r.weights.begin(); it != r.weights.end(); ++it) {
            const QJsonObject entry = hits.value(it.key()).toObject();
            EXPECT_FALSE(entry.contains("count")) << r.name;
            EXPECT_NEAR(entry.value("weight").toDouble(), it.value(), 1e-6) << r.name;
        }
        QFile::remove(path);
        // The copy has to go too, or the next unreadable row would find this name taken and be set
        // aside under a numbered one.
        QFile::remove(path + QStringLiteral(".unreadable"));
    }
}

TEST(Frecency, anUnreadableFileIsKeptAsideBeforeTheFirstWrite) {
    const QString path = storePath();
    TestSupport::writeFile(path, "{\"hits\": [kaputt");
    Frecency store(path);
    store.record(QStringLiteral("/a"), QString(), t0);
    store.sync();
    QFile aside(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{\"hits\": [kaputt"));
    EXPECT_TRUE(readStore(path).value("hits").toObject().contains("/a"));
}

TEST(Frecency, aFilePastTheCapIsNotReadAndKeptAsideWithALogLine) {
    // A valid store padded with blanks: read at the cap, refused one byte past it.
    const QByteArray store = R"({"hits":{"/alt":{"weight":3,"last":1}},"bound":{}})";
    const QString path = storePath("large.json");
    QStringList log;
    Log::setCapture([&log](const QString& line) { log << line; });
    TestSupport::writeFile(path, store + QByteArray(RegularFile::usageMemoryCap - store.size(), ' '));
    // The entry dates from the first second of 2001 and has long faded, yet it is remembered:
    // reading a file drops nothing for its age.
    EXPECT_TRUE(Frecency(path).remembers(QStringLiteral("/alt")));
    EXPECT_TRUE(log.isEmpty());

    TestSupport::writeFile(path, store + QByteArray(RegularFile::usageMemoryCap - store.size() + 1, ' '));
    {
        Frecency large(path);
        EXPECT_FALSE(large.remembers(QStringLiteral("/alt")));
        // At this point the log holds just the refusal and the empty start, in that order. The
        // line about the kept copy is looked for after a choice has been written.
        EXPECT_EQ(log, (QStringList{"[Tastlin] Datei zu groß: " + path,
                                    "[Tastlin] Nutzungsgedächtnis nicht lesbar, es beginnt leer: " + path}));
        large.record(QStringLiteral("/neu"), QString(), t0);
        large.sync();
    }
    // The capture refers to the local list, so it must be taken off before the test returns, but
    // after the last write whose log line is checked below.
    Log::setCapture({});
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".unreadable")).size(), RegularFile::usageMemoryCap + 1);
    EXPECT_TRUE(log.contains("[Tastlin] Nicht lesbares Nutzungsgedächtnis aufbewahrt als " + path + ".unreadable"));
    EXPECT_TRUE(readStore(path).value("hits").toObject().contains("/neu"));
}

TEST(Frecency, aBurstOfChoicesEndsWithTheNewestStateOnDiskAndTheUnreadableFileAside) {
    // Writes that a newer one follows are skipped; neither the setting aside nor the last state may be.
    const QString path = storePath("burst.json");
    TestSupport::writeFile(path, "kaputt");
    Frecency store(path);
    // Times rise by one second per choice, so only the state after the last record has 50 hits and
    // an /a49 dated since2001 + 49.
    for (int i = 0; i < 50; ++i)
        store.record(QStringLiteral("/a") + QString::number(i), QStringLiteral("a"), t0 + i);
    store.sync();
    QFile aside(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("kaputt"));
    const QJsonObject hits = readStore(path).value("hits").toObject();
    EXPECT_EQ(hits.size(), 50);
    EXPECT_DOUBLE_EQ(hits.value("/a49").toObject().value("last").toDouble(), since2001 + 49);
}

// Each pass replaces the broken text with a valid file, which the next pass overwrites with other
// broken text. The plain ".unreadable" name is taken by then, so the second copy gets ".2" and the
// first survives.
TEST(Frecency, aSecondUnreadableFileKeepsTheFirstCopyAside) {
    const QString path = storePath("twice.json");
    for (const QByteArray& broken : {QByteArray("erste"), QByteArray("zweite")}) {
        TestSupport::writeFile(path, broken);
        Frecency store(path);
        store.record(QStringLiteral("/a"), QString(), t0);
        store.sync();
    }
    for (const auto& [suffix, contents] :
         {std::pair{".unreadable", "erste"}, std::pair{".unreadable.2", "zweite"}}) {
        QFile aside(path + QString::fromLatin1(suffix));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << suffix;
        EXPECT_EQ(aside.readAll(), QByteArray(contents)) << suffix;
    }
}

TEST(Frecency, handEditedValuesAreTakenIntoTheRangeTheStoreWrites) {
    const QString path = storePath("edited.json");
    const QByteArray last = QByteArray::number(since2001, 'f', 3);
    const auto entry = [](const char* weight, const QByteArray& at) {
        return "{\"weight\":" + QByteArray(weight) + ",\"last\":" + at + "}";
    };
    TestSupport::writeFile(
        path, "{\"hits\":{\"/neg\":" + entry("-1e308", last) + ",\"neg.desktop\":" + entry("-1e308", last) +
                  ",\"/huge\":" + entry("1e308", last) + ",\"/future\":" + entry("4", "1e308") +
                  "},\"bound\":{\"q\":{\"/neg\":" + entry("-1e308", last) +
                  ",\"neg.desktop\":" + entry("-1e308", last) + "}}}");
    // Reading needs the clock to tell which times lie in the future. The "last" of /future becomes
    // t0, so its weight of 4 halves twice in 56 days and ends at 1.
    Frecency store(path, std::make_shared<ManualClock>(t0));
    for (const auto& [id, boost] : store.boosts(QStringLiteral("q"), t0).asKeyValueRange()) {
        EXPECT_TRUE(std::isfinite(boost)) << id.toStdString();
        EXPECT_GE(boost, 0) << id.toStdString();
    }
    EXPECT_EQ(store.weight(QStringLiteral("/neg"), t0), 0);
    // Thirteen halvings would leave about 1e304 of the written 1e308. The result is below 1, about
    // 0.005, only because the weight is first cut to countCap.
    EXPECT_LT(store.weight(QStringLiteral("/huge"), t0 + 365 * day), 1) << "a huge weight fades too";
    EXPECT_NEAR(store.weight(QStringLiteral("/future"), t0 + 56 * day), 1, 1e-9)
        << "a future time counts as now";
}

// Many fresh, not yet faded entries written as a file, so the trim can be reached with one choice.
QByteArray manyEntries(int hits, int queries) {
    // Each entry is one second older than the one before, so the number in an id is its rank by
    // age and /h0 is the newest.
    QJsonObject hitObject;
    for (int i = 0; i < hits; ++i)
        hitObject.insert(QStringLiteral("/h%1").arg(i),
                         QJsonObject{{"weight", 1.0}, {"last", since2001 - i}});
    // All queries point to /h0, which survives the trimming of the hits, so queries can only
    // disappear through their own limit.
    QJsonObject boundObject;
    for (int i = 0; i < queries; ++i)
        boundObject.insert(QStringLiteral("q%1").arg(i),
                           QJsonObject{{"/h0", QJsonObject{{"weight", 1.0}, {"last", since2001 - i}}}});
    return QJsonDocument(QJsonObject{{"hits", hitObject}, {"bound", boundObject}})
        .toJson(QJsonDocument::Compact);
}

// The file sits exactly at both limits, 5000 hits and 2000 queries, and one choice exceeds each by
// one. Trimming then goes down to nine tenths, 4500 and 1800, and not merely back to the limit.
TEST(Frecency, trimsToTheNewestWhenOverTheLimits) {
    const QString path = storePath();
    TestSupport::writeFile(path, manyEntries(5000, 2000));
    Frecency store(path);
    store.record(QStringLiteral("/fresh"), QStringLiteral("neu"), t0 + 1);
    store.sync();
    const QJsonObject top = readStore(path);
    EXPECT_EQ(top.value("hits").toObject().size(), 4500);
    EXPECT_EQ(top.value("bound").toObject().size(), 1800);
    EXPECT_TRUE(store.remembers(QStringLiteral("/fresh")));
    // /fresh takes one of the 4500 places, which leaves 4499 for /h0 to /h4498. In the same way
    // "neu" leaves 1799 places for q0 to q1798.
    EXPECT_TRUE(store.remembers(QStringLiteral("/h4498")));
    EXPECT_FALSE(store.remembers(QStringLiteral("/h4499")));
    EXPECT_TRUE(top.value("bound").toObject().contains("neu"));
    EXPECT_TRUE(top.value("bound").toObject().contains("q1798"));
    EXPECT_FALSE(top.value("bound").toObject().contains("q1799"));

    // At the limit nothing is trimmed.
    TestSupport::writeFile(path, manyEntries(4999, 1999));
    // The first store still exists, but after its sync no write of its own is waiting that could
    // replace the file just prepared.
    Frecency atLimit(path);
    atLimit.record(QStringLiteral("/fresh"), QStringLiteral("neu"), t0 + 1);
    atLimit.sync();
    EXPECT_EQ(readStore(path).value("hits").toObject().size(), 5000);
    EXPECT_EQ(readStore(path).value("bound").toObject().size(), 2000);
}

TEST(Frecency, resetEmptiesTheMemoryAndDeletesTheFile) {
    const QString path = storePath();
    Frecency store(path);
    for (int i = 0; i < 20; ++i)
        store.record(QStringLiteral("/a%1").arg(i), QStringLiteral("x"), t0);
    // There is deliberately no sync before this call: writes of the twenty choices may still be
    // waiting, and reset has to deal with them as well as with the file.
    store.reset();
    EXPECT_FALSE(store.remembers(QStringLiteral("/a3")));
    EXPECT_FALSE(QFile::exists(path)) << "no queued write may bring it back";
    Frecency again(path);
    EXPECT_FALSE(again.remembers(QStringLiteral("/a19")));
}

TEST(Frecency, theDefaultTimeComesFromTheClock) {
    auto clock = std::make_shared<ManualClock>(t0);
    auto store = Frecency::named(QStringLiteral("uhr.json"), clock);
    EXPECT_TRUE(store->filePath().endsWith(QStringLiteral("/.local/share/Tastlin/uhr.json")));
    store->record(QStringLiteral("/a"), QStringLiteral("a"));
    store->record(QStringLiteral("/a"), QStringLiteral("a"));
    EXPECT_NEAR(store->boosts(QStringLiteral("zz")).value(QStringLiteral("/a")), 20, 1e-9);
    EXPECT_DOUBLE_EQ(store->weight(QStringLiteral("/a"), t0), 2);
    // Both choices were made at the clock's start, so 28 days take the weight from 2 to 1. The
    // threshold for files therefore lies above 1 and is at most 2.
    clock->advance(28 * day);
    EXPECT_TRUE(store->boosts(QStringLiteral("zz")).isEmpty()) << "weight 1 is below the threshold";
}

TEST(Frecency, boostsReadOnWorkersWhileTheMainThreadRecords) {
    Frecency store(storePath());
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                const auto boosts = store.boosts(QStringLiteral("q"), t0 + day);
                for (double value : boosts)
                    if (value > 300) std::abort();
                store.remembers(QStringLiteral("/id3"));
                ++reads;
            }
        });
    for (int i = 0; i < 300; ++i)
        store.record(QStringLiteral("/id%1").arg(i % 10), QStringLiteral("q"), t0 + i);
    // The recording loop can end before the threads have got going, so the test waits until they
    // have really read.
    TestSupport::waitUntil([&] { return reads > 100; });
    stop = true;
    // The threads use store, stop and reads by reference and must end before these locals do.
    // Destroying a std::thread that was not joined would also terminate the program.
    for (auto& reader : readers)
        reader.join();
    // The 300 choices go round ten ids, so /id3 gets 30. Decay within five minutes takes off only
    // about 0.001.
    EXPECT_NEAR(store.weight(QStringLiteral("/id3"), t0 + 300), 30, 0.01);
}

} // namespace
