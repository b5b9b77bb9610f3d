// The name table's parallel scan, its bookkeeping after removals and its snapshot, checked against a plain
// row-by-row evaluation on a table large enough to be scanned in slices.
#include "Platform/FileIndex/NameTable.h"
#include "Platform/FileIndex/NameTableSnapshot.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/FileIndex/ContentTypes.h"
#include "Platform/FileIndex/NameFolding.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>
#include <xxhash.h>

namespace {

// The slow answer the scans are held to: walks the rows in index order, leaves out the dead ones
// and matches the stored folded name. The result holds ascending row indexes, not ids.
std::vector<std::uint32_t> bruteForce(const NameTable& table, const LikeMatcher& pattern) {
    const NameTable::View view = table.view();
    std::vector<std::uint32_t> rows;
    for (std::size_t i = 0; i < view.rows().size(); ++i)
        if (view.rows()[i].alive && pattern.matchesFolded(view.folded(view.rows()[i])))
            rows.push_back(std::uint32_t(i));
    return rows;
}

// Builds one root (id 1), 200 folders below it (ids 2 to 201) and 70,000 files (ids 1000 to 70999)
// dealt out to the folders in turn. Names follow from the position alone, and tests below count on
// that: file 1001 has i = 1, so it is "Mäi-Rechnung1.txt" in folder 3, which is "Ordner Mäi1".
void fill(NameTable& table) {
    // Lower-case ASCII words such as abc equal their folded form while those with capitals or
    // umlauts do not, so both kinds of name occur. The _ and % are wildcards in SQL LIKE but plain
    // characters in these patterns.
    const std::vector<std::string> words = {"Rechnung",  "Mäi", "abc",  "xyz",
                                            "Übersicht", "a_b", "100%", "notiz"};
    std::vector<NameTable::Change> changes;
    const auto add = [&](std::uint32_t id, std::uint32_t parent, std::string name, bool folder) {
        NameTable::Change change;
        change.entry.id = id;
        change.entry.parent = parent;
        // Has to run before the next line moves `name` away. A root (parent 0) carries its whole
        // path as its name and gets a short folded name instead.
        change.entry.folded = NameFolding::foldUtf8(parent == 0 ? "r" : name);
        change.entry.name = std::move(name);
        change.entry.mtime = id;
        change.entry.tree = folder ? ContentTypes::folder : ContentTypes::content;
        changes.push_back(std::move(change));
    };
    add(1, 0, "/r", true);
    for (std::uint32_t f = 0; f < 200; ++f)
        add(2 + f, 1, "Ordner " + words[f % words.size()] + std::to_string(f), true);
    std::uint32_t id = 1000;
    // i % 8 and (i / 8) % 8 go through all 64 pairs of words, while i % 97 varies the number at
    // the end.
    for (std::uint32_t i = 0; i < 70000; ++i, ++id)
        add(id, 2 + i % 200, words[i % 8] + "-" + words[(i / 8) % 8] + std::to_string(i % 97) + ".txt",
            false);
    table.apply(changes);
}

// Compares whole vectors, so a scan that finds the right rows in another order fails as well.
// `when` tells in a failure message which stage the table had reached.
void expectScanAgreesWithFullCheck(const NameTable& table, const char* when) {
    // The literal stands in the middle, at the end or around a question mark; one pattern has no
    // wildcard, and the lone star offers no literal to search for.
    for (const char* text :
         {"*mäi*", "*RECHNUNG-ABC*", "*a_b*", "*100%*", "x?z*", "*7.txt", "*", "notiz-notiz1.txt", "*üb*"}) {
        const LikeMatcher pattern{QString::fromUtf8(text)};
        const std::vector<std::uint32_t> scanned =
            table.view().scan(pattern, [](const NameTable::Row&) { return true; });
        EXPECT_EQ(scanned, bruteForce(table, pattern)) << text << " " << when;
    }
}

TEST(NameTableTest, ScanFindsWhatARowByRowCheckFindsThroughRemovalsAndSnapshots) {
    NameTable table;
    fill(table);
    expectScanAgreesWithFullCheck(table, "after filling");

    // Ids 1000, 1003 and so on, 23,334 of the 70,201 rows. The first value of a change says
    // whether the row goes; the entry after it lists id, parent, name, folded name, mtime and
    // tree, and a removal fills in just the id.
    std::vector<NameTable::Change> removals;
    for (std::uint32_t id = 1000; id < 71000; id += 3)
        removals.push_back({true, {id, 0, {}, {}, 0, 0}});
    table.apply(removals); // more than a quarter removed: the table compacts
    expectScanAgreesWithFullCheck(table, "after removals");

    const QString file = AppPaths::home() + QStringLiteral("/names.snapshot");
    ASSERT_TRUE(NameTableSnapshot::save(table, file, 42));
    NameTable loaded;
    // A successful load returns the generation that was given to save.
    EXPECT_EQ(NameTableSnapshot::load(loaded, file), std::optional<std::uint64_t>(42));
    expectScanAgreesWithFullCheck(loaded, "after loading");

    const NameTable::View view = loaded.view();
    const NameTable::Row* row = view.rowForId(1001);
    ASSERT_NE(row, nullptr);
    // `paths` takes row indexes, not ids, hence the pointer difference. Id 1001 is still there
    // because the removals went in steps of three from 1000, which took 1003 but not 1001.
    EXPECT_EQ(view.paths({std::uint32_t(row - view.rows().data())}),
              QStringList{QStringLiteral("/r/Ordner Mäi1/Mäi-Rechnung1.txt")});
    EXPECT_EQ(view.rowForId(1003), nullptr) << "removed rows stay removed";
}

// Names equal to their folded form are kept once: every row must still give back its own name and its
// folded one, through compaction, a snapshot and additions to the mapped table.
TEST(NameTableTest, EveryRowKeepsItsNameAndFoldedNameThroughCompactionSnapshotAndAdditions) {
    NameTable table;
    fill(table);
    // Holds copies of the strings, keyed by id, so that it stays usable as a reference after
    // compaction has moved rows and bytes.
    std::map<std::uint32_t, std::pair<std::string, std::string>> expected;
    {
        const NameTable::View view = table.view();
        for (const NameTable::Row& row : view.rows())
            expected[row.idValue()] = {std::string(view.name(row)), std::string(view.folded(row))};
    }
    ASSERT_EQ(expected[1].first, "/r");
    // Spelled-out samples keep the map from merely repeating what the table says. For id 1026, i =
    // 26 picks words[2], words[3] and the number 26, which gives a name equal to its folded form.
    ASSERT_EQ(expected[1000], (std::pair<std::string, std::string>{"Rechnung-Rechnung0.txt", "rechnung-rechnung0.txt"}));
    ASSERT_EQ(expected[1002], (std::pair<std::string, std::string>{"abc-Rechnung2.txt", "abc-rechnung2.txt"}));
    ASSERT_EQ(expected[1026], (std::pair<std::string, std::string>{"abc-xyz26.txt", "abc-xyz26.txt"}));

    const auto expectNames = [&](const NameTable& t, const char* when) {
        const NameTable::View view = t.view();
        // Once the counts agree and each expected id is found below, there is no room for a
        // surplus row that should have gone.
        EXPECT_EQ(view.aliveCount(), expected.size()) << when;
        for (const auto& [id, names] : expected) {
            const NameTable::Row* row = view.rowForId(id);
            // Ends this lambda on a missing row, since the next lines dereference the pointer.
            ASSERT_NE(row, nullptr) << id << " " << when;
            EXPECT_EQ(view.name(*row), names.first) << when;
            EXPECT_EQ(view.folded(*row), names.second) << when;
        }
    };
    std::vector<NameTable::Change> changes;
    for (std::uint32_t id = 1000; id < 71000; id += 3) {
        changes.push_back({true, {id, 0, {}, {}, 0, 0}});
        // Kept in step with the removals, or the alive count and the lookups would expect rows
        // that are gone.
        expected.erase(id);
    }
    table.apply(changes); // compacts
    expectNames(table, "after compaction");

    const QString file = AppPaths::home() + QStringLiteral("/names.snapshot");
    ASSERT_TRUE(NameTableSnapshot::save(table, file, 4));
    NameTable loaded;
    ASSERT_EQ(NameTableSnapshot::load(loaded, file), std::optional<std::uint64_t>(4));
    // Makes sure the additions below really go to a mapped table and not to one held in memory,
    // which the first half has covered.
    ASSERT_TRUE(loaded.isMapped());
    expectNames(loaded, "after loading");

    changes.clear();
    for (std::uint32_t id = 100000; id < 100300; ++id) {
        // Odd ids get a capital, so name and folded name differ; even ones are their own folded
        // form, unless the accent added to multiples of 7 sets them apart: 100002 becomes
        // "neu-100002É", folded "neu-100002e".
        std::string name = id % 2 ? "Neu " + std::to_string(id) : "neu-" + std::to_string(id);
        if (id % 7 == 0) name += "É";
        const std::string folded = NameFolding::foldUtf8(name);
        changes.push_back({false, {id, 2, name, folded, 0, ContentTypes::content}});
        expected[id] = {name, folded};
    }
    loaded.apply(changes);
    expectNames(loaded, "after additions to the mapped table");
    // Saves to the path `loaded` is itself mapped from, so its old bytes must stay readable until
    // the new file is complete.
    ASSERT_TRUE(NameTableSnapshot::save(loaded, file, 5));
    NameTable again;
    ASSERT_EQ(NameTableSnapshot::load(again, file), std::optional<std::uint64_t>(5));
    expectNames(again, "after saving the changed table");
}

TEST(NameTableTest, AMappedSnapshotTakesChangesAndOutlivesANewerSnapshot) {
    NameTable table;
    fill(table);
    const QString file = AppPaths::home() + QStringLiteral("/names.snapshot");
    ASSERT_TRUE(NameTableSnapshot::save(table, file, 1));
    NameTable loaded;
    ASSERT_EQ(NameTableSnapshot::load(loaded, file), std::optional<std::uint64_t>(1));

    // A newer snapshot replaces the file while the old one is mapped.
    NameTable other;
    other.apply({{false, {1, 0, "/anders", "anders", 0, ContentTypes::folder}}});
    ASSERT_TRUE(NameTableSnapshot::save(other, file, 2));
    // The mapping can go on giving the old rows only if saving puts a new file in place of the old
    // one; writing into the same file would change the bytes under the mapped table.
    expectScanAgreesWithFullCheck(loaded, "after the file was replaced");

    std::vector<NameTable::Change> changes;
    // A hundred removals, far fewer than in the compaction tests, so that mapped rows, removed
    // rows and an added one are scanned together.
    for (std::uint32_t id = 1000; id < 1100; ++id)
        changes.push_back({true, {id, 0, {}, {}, 0, 0}});
    changes.push_back(
        {false, {90000, 2, "Neue Rechnung.txt", "neue rechnung.txt", 5, ContentTypes::content}});
    loaded.apply(changes);
    expectScanAgreesWithFullCheck(loaded, "after changing the mapped table");
    const NameTable::View view = loaded.view();
    const NameTable::Row* added = view.rowForId(90000);
    ASSERT_NE(added, nullptr);
    // Folder 2 comes from f = 0 and is therefore "Ordner Rechnung0"; the new file's path joins a
    // mapped parent with a row added after loading.
    EXPECT_EQ(view.paths({std::uint32_t(added - view.rows().data())}),
              QStringList{QStringLiteral("/r/Ordner Rechnung0/Neue Rechnung.txt")});
    EXPECT_EQ(view.rowForId(1000), nullptr);
}

TEST(NameTableTest, ChangesLeadFromASnapshotThroughItsDeltaAndOnlyFromIt) {
    NameTable table;
    fill(table);
    const QString file = AppPaths::home() + QStringLiteral("/names.snapshot");
    const QString delta = file + QStringLiteral(".delta");
    ASSERT_TRUE(NameTableSnapshot::save(table, file, 10));
    // Counts on no delta with records lying at this path from before.
    EXPECT_FALSE(NameTableSnapshot::deltaHoldsRecords(delta)) << "no file yet";
    // Ties the delta to one snapshot by generation and checksum. Both have to fit when it is
    // applied, so it can't be replayed onto another table.
    ASSERT_TRUE(NameTableSnapshot::startDelta(delta, 10, table.snapshotChecksum()));
    EXPECT_FALSE(NameTableSnapshot::deltaHoldsRecords(delta)) << "a header alone";

    // Two batches, journaled as a writer records them.
    const std::vector<NameTable::Change> first{
        {true, {1001, 0, {}, {}, 0, 0}},
        {false, {90000, 2, "Neue Rechnung.txt", "neue rechnung.txt", 5, ContentTypes::content}}};
    // Takes away the row that the first batch added, so the end result is right only if the
    // records are applied in order.
    const std::vector<NameTable::Change> second{{true, {90000, 0, {}, {}, 0, 0}},
                                                {false, {90001, 3, "später.txt", "später.txt", 6, 0}}};
    for (const auto& [from, changes] : {std::pair{10, first}, std::pair{11, second}}) {
        // Journaling has to be on before the changes are applied. Taking the journal after each
        // batch makes one record per step, the first from generation 10 to 11 and the second from
        // 11 to 12.
        table.setJournaling(true);
        table.apply(changes);
        const std::optional<std::vector<NameTable::Change>> journal = table.takeJournal();
        ASSERT_TRUE(journal);
        ASSERT_TRUE(NameTableSnapshot::appendDelta(delta, from, from + 1, *journal));
    }
    table.setJournaling(false);
    EXPECT_TRUE(NameTableSnapshot::deltaHoldsRecords(delta));

    NameTable loaded;
    ASSERT_EQ(NameTableSnapshot::load(loaded, file), std::optional<std::uint64_t>(10));
    EXPECT_TRUE(NameTableSnapshot::applyDelta(loaded, delta, 10, 12));
    expectScanAgreesWithFullCheck(loaded, "after the delta");
    // Each batch removes one row and adds one, so both tables are back at 70,201 alive rows; the
    // lookups below tell whether they are the right ones.
    EXPECT_EQ(loaded.view().aliveCount(), table.view().aliveCount());
    EXPECT_EQ(loaded.view().rowForId(1001), nullptr);
    EXPECT_EQ(loaded.view().rowForId(90000), nullptr);
    ASSERT_NE(loaded.view().rowForId(90001), nullptr);

    // A generation the records do not reach, a delta of another snapshot, a record cut short: the table
    // stays the snapshot's.
    NameTable again;
    ASSERT_EQ(NameTableSnapshot::load(again, file), std::optional<std::uint64_t>(10));
    // The records end at 12, so 13 can't be reached.
    EXPECT_FALSE(NameTableSnapshot::applyDelta(again, delta, 10, 13));
    ASSERT_TRUE(NameTableSnapshot::startDelta(delta + QStringLiteral("2"), 10, table.snapshotChecksum() + 1));
    EXPECT_FALSE(NameTableSnapshot::applyDelta(again, delta + QStringLiteral("2"), 10, 10 + 0 + 1));
    QFile cut(delta);
    // Three bytes less damage just the end of the second record; the step from 10 to 11 stays
    // whole.
    ASSERT_TRUE(cut.resize(cut.size() - 3));
    EXPECT_FALSE(NameTableSnapshot::applyDelta(again, delta, 10, 12));
    // Id 1001 goes in the intact first record. That it is still here shows that a failed replay
    // applies nothing, not even the records before the damage, which is why the same table can be
    // used for the next try.
    ASSERT_NE(again.view().rowForId(1001), nullptr);
    EXPECT_TRUE(NameTableSnapshot::applyDelta(again, delta, 10, 11))
        << "the whole first record still leads on";

    // A new snapshot at 11 keeps the records that lead on from it.
    ASSERT_TRUE(NameTableSnapshot::save(table, file, 11));
    // The delta at this path still belongs to the snapshot of generation 10; starting it again
    // binds it to the new file's checksum.
    ASSERT_TRUE(NameTableSnapshot::startDelta(delta, 11, table.snapshotChecksum()));
    NameTable third;
    ASSERT_EQ(NameTableSnapshot::load(third, file), std::optional<std::uint64_t>(11));
    // Start and goal are the same generation, so this succeeds without a record to replay.
    EXPECT_TRUE(NameTableSnapshot::applyDelta(third, delta, 11, 11));
}

TEST(NameTableTest, AJournalTooLargeForADeltaIsGivenUp) {
    NameTable table;
    table.setJournaling(true);
    std::vector<NameTable::Change> many;
    // All of these are roots, as their parent is 0, so the batch needs no folders ahead of it.
    for (std::uint32_t id = 1; id <= 100001; ++id)
        many.push_back({false, {id, 0, "/r" + std::to_string(id), "r", 0, ContentTypes::folder}});
    table.apply(many); // one batch of more changes than a delta carries
    // An overfull journal is reported as nullopt, not as an empty list, so a writer can tell "too
    // much to record" from "nothing changed".
    EXPECT_EQ(table.takeJournal(), std::nullopt);
    // Taking the lost journal also clears that state: without another call to setJournaling, this
    // single change is recorded and comes back alone.
    table.apply({{true, {1000, 0, {}, {}, 0, 0}}});
    const std::optional<std::vector<NameTable::Change>> journal = table.takeJournal();
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->size(), 1u);
}

TEST(NameTableTest, ASnapshotCutShortWhileMappedDoesNotEndTheProcess) {
    NameTable table;
    table.apply({{false, {1, 0, "/r", "r", 0, ContentTypes::folder}},
                 {false, {2, 1, "Notiz.txt", "notiz.txt", 0, ContentTypes::content}}});
    const QString file = AppPaths::home() + QStringLiteral("/names.snapshot");
    ASSERT_TRUE(NameTableSnapshot::save(table, file, 5));
    NameTable loaded;
    ASSERT_EQ(NameTableSnapshot::load(loaded, file), std::optional<std::uint64_t>(5));
    // Checked before the cut, so that the fault seen further down can't stem from loading.
    EXPECT_FALSE(loaded.mappingFaulted());
    // Cuts the mapped file itself, unlike a save, which leaves the old mapping its bytes. Reading
    // a mapped page past the end of its file raises SIGBUS, which by default ends the process.
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), 0), 0);

    const LikeMatcher pattern{QStringLiteral("*notiz*")};
    // The first access to the cut pages happens in here, so the fault flag can be checked only
    // after the scan.
    const std::vector<std::uint32_t> found = loaded.view().scan(pattern, [](const NameTable::Row&) { return true; });
    EXPECT_TRUE(found.empty()) << "the cut pages read as nothing";
    EXPECT_TRUE(loaded.mappingFaulted());
    // The table takes changes afterwards like any other.
    loaded.apply({{false, {3, 1, "Neu.txt", "neu.txt", 0, ContentTypes::content}}});
    EXPECT_EQ(loaded.view().scan(LikeMatcher{QStringLiteral("*neu*")}, [](const NameTable::Row&) { return true; }).size(),
              1u);
}

TEST(NameTableTest, ASnapshotCutInsideItsRowsWhileMappedReadsAsFewerNames) {
    NameTable table;
    fill(table);
    const QString file = AppPaths::home() + QStringLiteral("/names.snapshot");
    ASSERT_TRUE(NameTableSnapshot::save(table, file, 5));
    NameTable loaded;
    ASSERT_EQ(NameTableSnapshot::load(loaded, file), std::optional<std::uint64_t>(5));
    // Rows up to the cut keep their offsets, the ones after it read as zeros: each name ends where the
    // next begins, so a name must never be taken to end before it begins.
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), (1 << 16) + 30000 * 22 + 7), 0);
    // Rows start at 64 KiB and take 22 bytes each, so the cut leaves 30,000 whole rows and 7 bytes
    // of the next. That row's flags byte, at offset 21, lies beyond the cut and reads as zero,
    // hence the limit of 30,000 matches.
    for (const char* text : {"*", "*rechnung*", "*a*"}) {
        const NameTable::View view = loaded.view();
        const PathList found = view.scanPaths(LikeMatcher{QString::fromUtf8(text)}, [](const NameTable::Row&) { return true; });
        EXPECT_LE(found.size(), 30000) << text;
        // Goes through dead rows too, since those past the cut have zeroed offsets. A length taken
        // as end minus begin would wrap to a huge number if the end came first; the bound of
        // 65,535 bytes for each of the two names catches that.
        for (const NameTable::Row& row : view.rows())
            EXPECT_LE(view.name(row).size() + view.folded(row).size(), 2u * 65535);
    }
    EXPECT_TRUE(loaded.mappingFaulted());
}

TEST(NameTableTest, ASnapshotOfChainedFoldersIsRefusedBeforeItsPathsOutgrowTheFile) {
    // A valid file of a few hundred kilobytes: a chain of one-byte folders and many folders at its end,
    // whose paths would take far more memory than the file.
    NameTable table;
    std::vector<NameTable::Change> changes{{false, {1, 0, "/r", "r", 0, ContentTypes::folder}}};
    std::uint32_t id = 2;
    // Each folder is the child of the one before, so the path grows by two bytes a step: 2 for
    // "/r" plus 2000 times "/a" makes 4,002 bytes at the end of the chain.
    for (; id < 2002; ++id)
        changes.push_back({false, {id, id - 1, "a", "a", 0, ContentTypes::folder}});
    const std::uint32_t deepest = id - 1;
    // Every one of these adds a path of 4,004 bytes, about 20 MB in all, while its row and name
    // take only a few bytes in the file. No single path exceeds the 4,096 bytes of Linux's usual
    // PATH_MAX, so the total is what counts here.
    for (int i = 0; i < 5000; ++i, ++id)
        changes.push_back({false, {id, deepest, "b", "b", 0, ContentTypes::folder}});
    table.apply(changes);
    const QString file = AppPaths::home() + QStringLiteral("/names.snapshot");
    ASSERT_TRUE(NameTableSnapshot::save(table, file, 3));
    // The generation can still be read from a file that a load refuses.
    EXPECT_EQ(NameTableSnapshot::generation(file), std::optional<std::uint64_t>(3));
    NameTable loaded;
    EXPECT_EQ(NameTableSnapshot::load(loaded, file), std::nullopt);
    // Compared with a fresh table, to show that the refused load has given back whatever it had
    // set aside.
    EXPECT_EQ(loaded.memoryBytes(), NameTable().memoryBytes());
}

// Every third folder of `fill` goes (with its files), then half of them come back under new names, with
// `alsoAdded` in the same batch.
void churnFolders(NameTable& table, std::vector<NameTable::Change> alsoAdded = {}) {
    std::vector<NameTable::Change> changes;
    // f = 0, 3, ... 198 makes 67 folders, with the ids 2, 5, ... 200.
    for (std::uint32_t f = 0; f < 200; f += 3)
        changes.push_back({true, {2 + f, 0, {}, {}, 0, 0}});
    // (id - 1000) % 200 is the f of the folder that `fill` put the file into, so exactly the files
    // of the removed folders go and no alive row is left without its parent.
    for (std::uint32_t id = 1000; id < 71000; ++id)
        if ((id - 1000) % 200 % 3 == 0) changes.push_back({true, {id, 0, {}, {}, 0, 0}});
    table.apply(changes);
    changes.clear();
    // f = 0, 6, ... 198 brings back 34 folders under their old ids but with new names. This is a
    // second batch, applied when the ids are already free, so a lookup that still held the old
    // path would show.
    for (std::uint32_t f = 0; f < 200; f += 6)
        changes.push_back(
            {false,
             {2 + f, 1, "Neu " + std::to_string(f), "neu " + std::to_string(f), 0, ContentTypes::folder}});
    // Comes after the folders, so the extra rows may name a folder that returns in this very batch
    // as their parent.
    changes.insert(changes.end(), alsoAdded.begin(), alsoAdded.end());
    table.apply(changes);
}

TEST(NameTableTest, ResultPathsAgreeWithTheParentChainAfterFoldersComeAndGo) {
    NameTable table;
    fill(table);
    // The folder path lookup must keep finding the others and find none of the removed ones.
    churnFolders(table, {{false, {80000, 2, "wieder da.txt", "wieder da.txt", 0, ContentTypes::content}}});

    const NameTable::View view = table.view();
    // Collects the same rows twice: as indexes for `paths`, which answers for many rows at once,
    // and as paths built one by one along the parents. Both lists are in table order and can be
    // compared directly.
    std::vector<std::uint32_t> all;
    QStringList walked;
    for (std::uint32_t i = 0; i < view.rows().size(); ++i) {
        if (!view.rows()[i].alive) continue;
        all.push_back(i);
        walked << QString::fromStdString(view.path(view.rows()[i]));
    }
    EXPECT_EQ(view.paths(all), walked);
    // Folder 2 left as "Ordner Rechnung0" and came back as "Neu 0"; a stale entry would give the
    // old name here.
    EXPECT_TRUE(walked.contains(QStringLiteral("/r/Neu 0/wieder da.txt")));
}

// The scans that build their paths in the same pass give the paths of the rows a row-by-row check finds,
// in table order: runs of one folder broken by rows left out, a root among the matches, slices side by side.
TEST(NameTableTest, PathsBuiltWhileScanningAreThoseOfTheRowsFound) {
    NameTable table;
    fill(table);
    const NameTable::View view = table.view();
    // The reference for both kinds of scan: filters the alive rows one at a time and builds each
    // path on its own, in table order.
    const auto walked = [&](const std::function<bool(const NameTable::Row&)>& take) {
        QStringList paths;
        for (const NameTable::Row& row : view.rows())
            if (row.alive && take(row)) paths << QString::fromStdString(view.path(row));
        return paths;
    };
    // Stands for a caller's own filter and drops rows between matches, so consecutive results
    // don't simply follow each other in the table.
    const auto everyOtherId = [](const NameTable::Row& row) { return row.idValue() % 2 == 0; };
    for (const char* text : {"*mäi*", "*7.txt"}) {
        SCOPED_TRACE(text);
        const LikeMatcher pattern{QString::fromUtf8(text)};
        const auto matches = [&](const NameTable::Row& row) {
            return pattern.matchesFolded(view.folded(row));
        };
        EXPECT_EQ(view.scanPaths(pattern, everyOtherId).toStringList(),
                  walked([&](const NameTable::Row& row) { return matches(row) && everyOtherId(row); }));
    }
    const auto all = [](const NameTable::Row&) { return true; };
    // Prefixes are given in folded form, as they are compared with folded names: "ma" finds "Mäi",
    // and "r" finds the root as well as "Rechnung". "ordner a_b1" is matched by few folders, such
    // as "Ordner a_b13".
    for (const std::string prefix : {"r", "ma", "ordner", "ordner a_b1"}) {
        SCOPED_TRACE(prefix);
        const auto begins = [&](const NameTable::Row& row) { return view.folded(row).starts_with(prefix); };
        const QStringList expected = walked(begins);
        // Two empty lists would agree as well, so a prefix that matches nothing must not pass.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(view.prefixPaths(prefix, all).toStringList(), expected);
        EXPECT_EQ(view.prefixPaths(prefix, everyOtherId).toStringList(),
                  walked([&](const NameTable::Row& row) { return begins(row) && everyOtherId(row); }));
    }
    EXPECT_TRUE(
        view.prefixPaths("r", [](const NameTable::Row& row) { return row.parent == 0; }).toStringList() ==
        QStringList{QStringLiteral("/r")})
        << "a root's name is its whole path";
}

// Every alive row's path by its parent chain, against the paths the folder tables give, and the folders
// the folder checks go through.
void expectFolderTablesAgreeWithTheChain(const NameTable& table, const char* when) {
    const NameTable::View view = table.view();
    std::vector<std::uint32_t> all, folders;
    QStringList walked;
    for (std::uint32_t i = 0; i < view.rows().size(); ++i) {
        const NameTable::Row& row = view.rows()[i];
        if (!row.alive) continue;
        all.push_back(i);
        walked << QString::fromStdString(view.path(row));
        // The folder mark is a bit in `tree`, so it is tested with a mask, not for equality.
        if (row.tree & ContentTypes::folder) folders.push_back(row.idValue());
    }
    EXPECT_EQ(view.paths(all), walked) << when;
    std::vector<std::uint32_t> listed =
        view.filterFolders([](const NameTable::Row&, std::string_view) { return true; });
    // Sorted on both sides because the set of folders is what matters here, not the order in which
    // they are visited.
    std::sort(listed.begin(), listed.end());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(listed, folders) << when;
    // Asks for each folder by id, which exercises the slot lookup itself besides the lists of
    // paths compared above.
    for (const std::uint32_t id : folders)
        EXPECT_EQ(view.folderPath(id), std::optional<std::string_view>(view.path(*view.rowForId(id))))
            << when;
}

TEST(NameTableTest, FolderTablesTakenFromASnapshotAnswerAsBuiltAndTakeChanges) {
    NameTable table;
    fill(table);
    // Folders gone and come back leave holes in the path slots and stale bytes in the paths buffer.
    churnFolders(table);
    expectFolderTablesAgreeWithTheChain(table, "built");

    const QString file = AppPaths::home() + QStringLiteral("/names.snapshot");
    ASSERT_TRUE(NameTableSnapshot::save(table, file, 4));
    NameTable loaded;
    ASSERT_EQ(NameTableSnapshot::load(loaded, file), std::optional<std::uint64_t>(4));
    // The changes further down are meant for folder tables that lie in the mapped file; a load
    // into memory would miss that case.
    ASSERT_TRUE(loaded.isMapped());
    expectFolderTablesAgreeWithTheChain(loaded, "loaded");

    // The mapped tables take new folders (past their first growth), removals and files below new folders.
    std::vector<NameTable::Change> changes;
    std::uint32_t id = 100000;
    for (int f = 0; f < 300; ++f, ++id) {
        changes.push_back(
            {false,
             {id, 1, "Mehr " + std::to_string(f), "mehr " + std::to_string(f), 0, ContentTypes::folder}});
        // Files get the folder's id plus 1000, so the folders take 100000 to 100299 and the files
        // 101000 to 101299 without meeting. Each folder stands ahead of its file in the batch.
        changes.push_back({false, {id + 1000, id, "drin.txt", "drin.txt", 0, ContentTypes::content}});
    }
    changes.push_back({true, {5, 0, {}, {}, 0, 0}});
    loaded.apply(changes);
    expectFolderTablesAgreeWithTheChain(loaded, "changed after loading");
    EXPECT_EQ(loaded.view().folderPath(5), std::nullopt);

    // Saved again from the mapped table, and loaded once more.
    ASSERT_TRUE(NameTableSnapshot::save(loaded, file, 5));
    NameTable again;
    ASSERT_EQ(NameTableSnapshot::load(again, file), std::optional<std::uint64_t>(5));
    // This file was written from a table made of mapped and added parts, so it shows that both end
    // up in one consistent snapshot.
    expectFolderTablesAgreeWithTheChain(again, "loaded again");
}

// One way to spoil a snapshot: `apply` edits the file's bytes in memory and may change their
// number. `name` becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
struct Damage {
    const char* name;
    std::function<void(QByteArray&)> apply;
};

// GoogleTest finds this by argument-dependent lookup; without it, a failing parameter would be
// printed as raw bytes.
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

class NameTableDamageTest : public testing::TestWithParam<Damage> {};

TEST_P(NameTableDamageTest, ADamagedSnapshotIsRefusedAndTheTableKept) {
    NameTable table;
    fill(table);
    const QString file = AppPaths::home() + QStringLiteral("/names.snapshot");
    ASSERT_TRUE(NameTableSnapshot::save(table, file, 7));
    QFile snapshot(file);
    ASSERT_TRUE(snapshot.open(QIODevice::ReadWrite));
    QByteArray bytes = snapshot.readAll();
    GetParam().apply(bytes);
    // Emptying the file first keeps a shortened version from leaving old bytes at its end. The
    // seek is needed because readAll left the position at the old end.
    snapshot.resize(0);
    snapshot.seek(0);
    snapshot.write(bytes);
    snapshot.close();

    NameTable loaded;
    // The table starts with a row of its own, so the checks below can tell a refused load from one
    // that cleared the table or took over part of the file.
    loaded.apply({{false, {1, 0, "/vorher", "vorher", 0, ContentTypes::folder}}});
    EXPECT_EQ(NameTableSnapshot::load(loaded, file), std::nullopt);
    const NameTable::View view = loaded.view();
    EXPECT_EQ(view.aliveCount(), 1u);
    ASSERT_NE(view.rowForId(1), nullptr);
    EXPECT_EQ(view.name(*view.rowForId(1)), "/vorher");
}

// Offsets into the file: a 96-byte header (the row count at 24, the folded and name byte counts at 32 and
// 40, the id slot count at 48, the checksum at 56, the count of names apart from their folded form at 64,
// the counts of folder rows, folder path bytes and folder slots at 72, 80 and 88), then at 64 KiB rows of
// 22 bytes (the folded offset at 8, the flags at 21); folded names, names, the names' 4-byte starts, the
// folder rows (4 bytes each), the folder paths, the folder slots (id, offset and length, 4 bytes each) and
// the id lookup (a 4-byte row + 1 per id slot) each begin at the next multiple of 64 KiB.
constexpr int headerBytes = 96;
// Serves both as the place where the rows begin and as the unit to which the start of each later
// section is rounded up.
constexpr int rowsAt = 1 << 16;
constexpr int rowBytes = 22;
constexpr int slotBytes = 12;

struct Sections {
    // The units differ: rows, folderRows, folderSlots and ids are counts of entries, while folded,
    // names, starts and folderPaths are sizes in bytes.
    quint64 rows, folded, names, starts, folderRows, folderPaths, folderSlots, ids;
    quint64 foldedAt, namesAt, startsAt, folderRowsAt, folderPathsAt, folderSlotsAt, idsAt;
};

Sections sectionsOf(const QByteArray& b) {
    // Rounds up to the next multiple of 64 KiB and leaves exact multiples alone: 65,536 stays,
    // 65,537 becomes 131,072.
    const auto alignedUp = [](quint64 n) { return (n + rowsAt - 1) / rowsAt * rowsAt; };
    Sections s{};
    s.rows = qFromLittleEndian<quint64>(b.constData() + 24);
    s.folded = qFromLittleEndian<quint64>(b.constData() + 32);
    s.names = qFromLittleEndian<quint64>(b.constData() + 40);
    s.starts = qFromLittleEndian<quint64>(b.constData() + 64) * 4;
    // For 70,201 rows this is 65,536 + 1,544,422 = 1,609,958, rounded up to 1,638,400. Each offset
    // below builds on the one before, so they must be worked out in file order.
    s.foldedAt = alignedUp(rowsAt + s.rows * rowBytes);
    s.namesAt = alignedUp(s.foldedAt + s.folded);
    s.startsAt = alignedUp(s.namesAt + s.names);
    s.folderRows = qFromLittleEndian<quint64>(b.constData() + 72);
    s.folderPaths = qFromLittleEndian<quint64>(b.constData() + 80);
    s.folderSlots = qFromLittleEndian<quint64>(b.constData() + 88);
    s.folderRowsAt = alignedUp(s.startsAt + s.starts);
    s.folderPathsAt = alignedUp(s.folderRowsAt + s.folderRows * 4);
    s.folderSlotsAt = alignedUp(s.folderPathsAt + s.folderPaths);
    s.ids = qFromLittleEndian<quint64>(b.constData() + 48);
    s.idsAt = alignedUp(s.folderSlotsAt + s.folderSlots * slotBytes);
    return s;
}

// Writes all eight bytes of a header field, whatever the size of the value.
void putNumber(QByteArray& b, int at, quint64 value) {
    qToLittleEndian(value, b.data() + at);
}

// Writes a matching checksum, so that only the other checks can refuse the file.
void reseal(QByteArray& b) {
    // The section bounds come from the header as it stands now, so a damage has to finish its
    // edits, header counts included, before it calls `reseal`.
    const Sections s = sectionsOf(b);
    XXH3_state_t* hash = XXH3_createState();
    XXH3_64bits_reset(hash);
    // A section the file does not hold (a count claiming more) is hashed as far as the file goes.
    const auto add = [&](quint64 at, quint64 bytes) {
        const quint64 size = quint64(b.size());
        // Cuts the length down to what the buffer holds, or a false count would make the hash read
        // past its end.
        if (at < size) XXH3_64bits_update(hash, b.constData() + at, std::min(bytes, size - at));
    };
    // The sections go in by file order. Neither the header nor the padding between sections is
    // hashed.
    add(rowsAt, s.rows * rowBytes);
    add(s.foldedAt, s.folded);
    add(s.namesAt, s.names);
    add(s.startsAt, s.starts);
    add(s.folderRowsAt, s.folderRows * 4);
    add(s.folderPathsAt, s.folderPaths);
    add(s.folderSlotsAt, s.folderSlots * slotBytes);
    add(s.idsAt, s.ids * 4);
    // The checksum's own field is in the header, outside the hashed ranges, so storing it doesn't
    // change the sum.
    putNumber(b, 56, XXH3_64bits_digest(hash));
    XXH3_freeState(hash);
}

// Damages without `reseal` keep the checksum that was saved with the file. Those that end in
// `reseal` carry a fitting one, so the load has to notice by the content that something is off.
INSTANTIATE_TEST_SUITE_P(
    Damages, NameTableDamageTest,
    testing::Values(
        Damage{"cutInTheMiddle", [](QByteArray& b) { b.truncate(b.size() / 2); }},
        Damage{"cutByOneByte", [](QByteArray& b) { b.chop(1); }},
        Damage{"byteAppended", [](QByteArray& b) { b.append('x'); }},
        Damage{"headerOnly", [](QByteArray& b) { b.truncate(headerBytes); }},
        Damage{"foreignMagic", [](QByteArray& b) { b[0] = 'X'; }},
        Damage{"olderVersion", [](QByteArray& b) { b[8] = 4; }},
        Damage{"offsetScribbled",
               [](QByteArray& b) { b.replace(rowsAt + rowBytes + 8, 4, "\xff\xff\xff\xff", 4); }},
        Damage{"flagScribbled", [](QByteArray& b) { b[rowsAt + 2 * rowBytes + 21] = 2; }},
        Damage{"idOutOfRange",
               [](QByteArray& b) { b.replace(rowsAt + rowBytes, 4, "\xff\xff\xff\x7f", 4); }},
        Damage{"nameBytesScribbled",
               [](QByteArray& b) {
                   const Sections s = sectionsOf(b);
                   // Replaces as many bytes as it writes, so the file's size and all offsets still
                   // fit.
                   b.replace(int(s.namesAt + s.names / 2), 20000, QByteArray(20000, 'x'));
               }},
        Damage{"everyIdClaimed", [](QByteArray& b) { putNumber(b, 48, 0xffffffffu); }},
        Damage{"emptyTableClaimingEveryId",
               [](QByteArray& b) {
                   b.truncate(headerBytes);
                   // Pads the file to exactly 64 KiB, where the first section would begin. With
                   // all other counts at zero, each section starts right there.
                   b.append(QByteArray(rowsAt - headerBytes, '\0'));
                   for (int field : {24, 32, 40, 64, 72, 80, 88})
                       putNumber(b, field, 0);
                   // Claims 4,294,967,295 id slots of 4 bytes, about 16 GiB, in a file of 64 KiB.
                   // Believing the count before comparing it with the file's size would mean
                   // setting aside that much memory.
                   putNumber(b, 48, 0xffffffffu);
                   reseal(b);
               }},
        Damage{"namesShareTheirBytes",
               [](QByteArray& b) {
                   const quint64 rows = qFromLittleEndian<quint64>(b.constData() + 24);
                   // With each folded offset at 0, all rows begin at the same bytes, although a
                   // name is meant to end where the next one begins.
                   for (quint64 r = 0; r < rows; ++r)
                       qToLittleEndian<quint32>(0, b.data() + rowsAt + r * rowBytes + 8);
                   reseal(b);
               }},
        Damage{"foldedOffsetsRunBackwards",
               [](QByteArray& b) {
                   // Rows 5 and 6 trade their folded offsets, so that row 6 begins before row 5.
                   // Both values stay inside the folded names, which leaves the order as the only
                   // thing broken.
                   char* first = b.data() + rowsAt + 5 * rowBytes + 8;
                   char* second = b.data() + rowsAt + 6 * rowBytes + 8;
                   std::swap_ranges(first, first + 4, second);
                   reseal(b);
               }},
        Damage{"nameStartsRunBackwards",
               [](QByteArray& b) {
                   const Sections s = sectionsOf(b);
                   // A failed ASSERT here leaves just the lambda. More than 16 bytes means at
                   // least five starts, enough for the entries swapped below.
                   ASSERT_GT(s.starts, 16u);
                   // Entries 2 and 3 of the 4-byte starts, at bytes 8 and 12, change places.
                   char* first = b.data() + s.startsAt + 8;
                   std::swap_ranges(first, first + 4, first + 4);
                   reseal(b);
               }},
        Damage{"nameStartsBeyondTheirNames",
               [](QByteArray& b) {
                   const Sections s = sectionsOf(b);
                   ASSERT_GT(s.starts, 16u);
                   // The last start is set one past the end of the names; the entries before it
                   // still rise in order.
                   qToLittleEndian<quint32>(quint32(s.names + 1), b.data() + s.startsAt + s.starts - 4);
                   reseal(b);
               }},
        Damage{"idLeadsToAnotherRow",
               [](QByteArray& b) {
                   // Two ids swap their rows: every row is still found once, but not at its own id.
                   const Sections s = sectionsOf(b);
                   // The lookup is indexed by the id itself, so entries 1000 and 1001 belong to
                   // the first two files of `fill`.
                   char* ids = b.data() + s.idsAt;
                   std::swap_ranges(ids + 1000 * 4, ids + 1001 * 4, ids + 1001 * 4);
                   reseal(b);
               }},
        Damage{"idLeadsNowhere",
               [](QByteArray& b) {
                   const Sections s = sectionsOf(b);
                   // Entries hold the row plus one, so 0 stands for "no such id", while the row of
                   // id 1000 is still alive in the table.
                   qToLittleEndian<quint32>(0, b.data() + s.idsAt + 1000 * 4);
                   reseal(b);
               }},
        Damage{"idLeadsPastTheRows",
               [](QByteArray& b) {
                   const Sections s = sectionsOf(b);
                   // As entries are one higher than the row, s.rows is the largest valid value and
                   // s.rows + 1 points just behind the last row.
                   qToLittleEndian<quint32>(quint32(s.rows + 1), b.data() + s.idsAt + 1000 * 4);
                   reseal(b);
               }},
        Damage{"folderRowsOutOfOrder",
               [](QByteArray& b) {
                   const Sections s = sectionsOf(b);
                   ASSERT_GT(s.folderRows, 2u);
                   char* first = b.data() + s.folderRowsAt;
                   // The same folders are listed as before, but the first two have changed places,
                   // so a check of the set alone would pass.
                   std::swap_ranges(first, first + 4, first + 4);
                   reseal(b);
               }},
        Damage{"fileListedAsFolder",
               [](QByteArray& b) {
                   // The last folder row is followed by files: listing the next row keeps the order.
                   const Sections s = sectionsOf(b);
                   char* last = b.data() + s.folderRowsAt + (s.folderRows - 1) * 4;
                   // The list keeps its length and its rising order; it is the row it now names
                   // that lacks the folder mark.
                   qToLittleEndian<quint32>(qFromLittleEndian<quint32>(last) + 1, last);
                   reseal(b);
               }},
        Damage{"folderPathScribbled",
               [](QByteArray& b) {
                   const Sections s = sectionsOf(b);
                   // No name in `fill` contains a #, so the stored path is sure to differ from the
                   // one its parents' names give.
                   b[int(s.folderPathsAt + s.folderPaths / 2)] = '#';
                   reseal(b);
               }},
        Damage{"folderSlotBeyondThePaths",
               [](QByteArray& b) {
                   const Sections s = sectionsOf(b);
                   for (quint64 k = 0; k < s.folderSlots; ++k) {
                       char* slot = b.data() + s.folderSlotsAt + k * slotBytes;
                       // Id 0 marks a free slot. The first taken one gets an offset equal to the
                       // size of the paths, so even a path of one byte would run past the end;
                       // changing one slot is enough.
                       if (qFromLittleEndian<quint32>(slot) == 0) continue;
                       qToLittleEndian<quint32>(quint32(s.folderPaths), slot + 4);
                       break;
                   }
                   reseal(b);
               }},
        Damage{"folderSlotOffItsProbe",
               [](QByteArray& b) {
                   // A slot moved to a free place behind another free one: a lookup of its id stops before it.
                   const Sections s = sectionsOf(b);
                   // The modulo lets a position run past the last slot and start over at the
                   // first.
                   const auto idAt = [&](quint64 k) {
                       return qFromLittleEndian<quint32>(b.constData() + s.folderSlotsAt +
                                                         (k % s.folderSlots) * slotBytes);
                   };
                   quint64 from = 0;
                   while (idAt(from) == 0)
                       ++from;
                   // The slot where a lookup of this id begins: a 32-bit product that wraps,
                   // masked down to the table's size, which works because that size is a power of
                   // two. From there a lookup goes on until it meets the id or a free slot.
                   const quint64 home = quint32(idAt(from) * 2654435761u) & (s.folderSlots - 1);
                   quint64 to = 1;
                   // Looks for a free slot with another free one before it and not the id's home,
                   // so that a lookup has to stop before reaching it. Starting at 1 keeps to - 1
                   // from dropping below zero.
                   while (idAt(to) != 0 || idAt(to - 1) != 0 || to == home)
                       ++to;
                   char* slots = b.data() + s.folderSlotsAt;
                   // Swaps whole slots, so id, offset and length stay together and the old place
                   // becomes free. The entry itself remains correct; only its position is wrong.
                   std::swap_ranges(slots + from * slotBytes, slots + (from + 1) * slotBytes,
                                    slots + to * slotBytes);
                   reseal(b);
               }}),
    [](const testing::TestParamInfo<Damage>& damage) { return std::string(damage.param.name); });

TEST(NameTableTest, ASnapshotWithAFolderPathLongerThanAnyOnDiskIsRefused) {
    // Nested folders with long names: a chain no crawl can have read, as a crafted file would claim it.
    NameTable table;
    std::vector<NameTable::Change> changes{{false, {1, 0, "/r", "r", 0, ContentTypes::folder}}};
    // Twenty folders of 250 bytes, each inside the one before: 2 + 20 * 251 = 5,022 bytes for the
    // last path, above the 4,096 of Linux's usual PATH_MAX. The paths add up to little here,
    // unlike in the test of chained folders, so the length of a single path is what counts.
    for (std::uint32_t id = 2; id < 22; ++id)
        changes.push_back(
            {false, {id, id - 1, std::string(250, 'a'), std::string(250, 'a'), 0, ContentTypes::folder}});
    table.apply(changes);
    const QString file = AppPaths::home() + QStringLiteral("/names.snapshot");
    ASSERT_TRUE(NameTableSnapshot::save(table, file, 3));
    NameTable loaded;
    // Saving accepts the same table, so the limit on path length takes effect when the file is
    // loaded.
    EXPECT_EQ(NameTableSnapshot::load(loaded, file), std::nullopt);
}

} // namespace
