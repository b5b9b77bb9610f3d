/*
 * Checks how ProcessProvider turns a process listing into scored hits with German subtitles, and
 * how ByteCount words a memory size. A provider test fills the fake table in Search with listing
 * text and, for pids that count as applications, matching entries. run() then puts that table in
 * place, searches, and returns what the sink recorded, so the table has to be filled first.
 * ByteCount is called directly.
 */
#include "Providers/ProcessProvider.h"
#include "Core/ByteCount.h"
#include "doubles/Platform/Desktop/FakeProcessTable.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

namespace {

ProcessTable::Application app(std::int32_t pid, const char* name) {
    ProcessTable::Application a;
    a.pid = pid;
    a.name = QString::fromUtf8(name);
    a.windows = {1};
    a.icon = QStringLiteral("finder");
    return a;
}

struct Search {
    std::shared_ptr<FakeProcessTable> table = std::make_shared<FakeProcessTable>();
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();

    // The fake table is in effect only during this call, through the scope object. The 7 is the
    // token that the finish must carry back.
    QList<SearchHit> run(const QString& query) {
        ScopedProcessTable scope(table);
        ProcessProvider().search(query, QueryMode::processes, 7, sink);
        return sink->hits();
    }
};

// Gives null when no hit has the id. The pointer leads into the list passed in, so that list must
// outlive it.
const SearchHit* byID(const QList<SearchHit>& hits, const QString& id) {
    for (const SearchHit& h : hits)
        if (h.id == id) return &h;
    return nullptr;
}

TEST(ProcessProvider, takesPartOnlyInTheProcessMode) {
    ProcessProvider provider;
    EXPECT_EQ(provider.id(), "processes");
    EXPECT_EQ(provider.title(), "Prozesse");
    EXPECT_FALSE(provider.isExpensive());
    EXPECT_TRUE(provider.canHandle("", QueryMode::processes));
    for (QueryMode mode : QueryModes::allCases()) {
        if (mode == QueryMode::processes) continue;
        EXPECT_FALSE(provider.canHandle("finder", mode));
    }
}

// The listing gives pid, kilobytes and name. An application starts at 5000, another process at
// 1000, plus bytes / 5e7 up to 20. For pid 200 that is 2,000,000,000 / 5e7 = 40, cut to 20; for
// pid 300 it is 499,999,744 / 5e7, just under 10.
TEST(ProcessProvider, emptyQueryScoresByKindAndMemory) {
    Search s;
    // 1953125 KB is 2,000,000,000 bytes exactly.
    s.table->ps = QByteArray("100 97657 Finder\n200 1953125 backupd\n300 488281 mid\n501 0 idle\n");
    s.table->apps = {app(100, "Finder")};
    const auto hits = s.run("");
    ASSERT_EQ(s.sink->deliveries().size(), 1);
    ASSERT_EQ(s.sink->finishes().size(), 1);
    EXPECT_EQ(s.sink->finishes()[0].token, 7u);
    EXPECT_EQ(s.sink->finishes()[0].providerID, "processes");
    ASSERT_EQ(hits.size(), 4);
    EXPECT_NEAR(byID(hits, "proc:100")->score, 5000 + 97657 * 1024 / 5e7, 1e-9);
    EXPECT_DOUBLE_EQ(byID(hits, "proc:200")->score, 1000 + 20) << "the memory bonus stops at 20";
    EXPECT_NEAR(byID(hits, "proc:300")->score, 1000 + 488281 * 1024 / 5e7, 1e-9);
    EXPECT_DOUBLE_EQ(byID(hits, "proc:501")->score, 1000);
}

// A match at the start of the name gives 4000 plus 100 times the matched share: "find" is 4 of 6
// letters in Finder (66.67) and 4 of 7 in findmnt (57.14). Finder adds 250 as an application and
// about 1 for memory, so it lands near 4317.67.
TEST(ProcessProvider, queryScoresByTheNameBandPlusTheApplicationBonus) {
    Search s;
    s.table->ps = QByteArray("100 48828 Finder\n200 0 findmnt\n300 0 bash\n");
    s.table->apps = {app(100, "Finder")};
    const auto hits = s.run("find");
    ASSERT_EQ(hits.size(), 2) << "a name that does not match gives no row";
    EXPECT_NEAR(byID(hits, "proc:100")->score, 4000 + 100.0 * 4 / 6 + 250 + 48828 * 1024 / 5e7, 1e-9);
    EXPECT_EQ(byID(hits, "proc:100")->title, "Finder") << "the name keeps its case";
    EXPECT_NEAR(byID(hits, "proc:200")->score, 4000 + 100.0 * 4 / 7, 1e-9);
}

TEST(ProcessProvider, subtitlesNameKindPidMemoryAndProtection) {
    Search s;
    // Finder is in the listing but not in apps, so it counts as a background process and still
    // gets the protection mark through its name.
    s.table->ps = QByteArray("77 1258292 Editor\n501 0 idle\n502 512 helper\n503 2048 Finder\n");
    s.table->apps = {app(77, "Editor")};
    const auto hits = s.run("");
    const struct {
        const char* behaviour;
        const char* id;
        const char* subtitle;
    } rows[] = {
        {"an application with its memory", "proc:77", "Programm · PID 77 · 1,2 GB"},
        {"no memory, no memory part", "proc:501", "Hintergrundprozess · PID 501"},
        {"kilobytes without decimals", "proc:502", "Hintergrundprozess · PID 502 · 512 KB"},
        {"a protected name is marked", "proc:503", "Hintergrundprozess · PID 503 · 2 MB · geschützt"},
    };
    for (const auto& row : rows) {
        const SearchHit* hit = byID(hits, row.id);
        ASSERT_TRUE(hit) << row.behaviour;
        EXPECT_EQ(hit->subtitle, QString::fromUtf8(row.subtitle)) << row.behaviour;
        EXPECT_TRUE(hit->facets.isEmpty());
        EXPECT_EQ(hit->providerID, "processes");
    }
    EXPECT_TRUE(byID(hits, "proc:77")->icon) << "an application brings its icon";
    EXPECT_FALSE(byID(hits, "proc:501")->icon);
}

// Units step by 1024, and rounding can still change the unit: 1048476 / 1024 is 1023.9, which
// rounds to 1024 and so becomes 1 MB. 1636 / 1024 is 1.6, shown as 2 KB.
TEST(ByteCount, memoryTextsInGerman) {
    const struct {
        const char* behaviour;
        std::int64_t bytes;
        const char* text;
    } rows[] = {
        {"single bytes", 1, "1 Byte"},
        {"below a kilobyte", 1023, "1023 Byte"},
        {"whole kilobytes", 512 * 1024, "512 KB"},
        {"kilobytes round to whole ones", 1536 + 100, "2 KB"},
        {"a rounded 1024 KB moves up to MB", 1024 * 1024 - 100, "1 MB"},
        {"megabytes with one decimal", 100'000'000, "95,4 MB"},
        {"gigabytes with up to two decimals", 2'000'000'000, "1,86 GB"},
        {"trailing zeros are dropped", std::int64_t(1288490189), "1,2 GB"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ByteCount::memory(row.bytes), QString::fromUtf8(row.text)) << row.behaviour;
}

} // namespace
