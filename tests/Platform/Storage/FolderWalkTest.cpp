/*
 * Checks on a small tree on disk that listing leaves out the dot entries and that the size sum
 * stops at the depth limit.
 */
#include "Platform/Storage/FolderWalk.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A tree with one file on each of three levels (1, 2 and 4 bytes), so a sum tells which levels counted.
QString threeLevels(const QTemporaryDir& dir) {
    const QString root = dir.filePath(QStringLiteral("baum"));
    TestSupport::writeFile(root + QStringLiteral("/a"), "1");
    TestSupport::writeFile(root + QStringLiteral("/eins/b"), "22");
    TestSupport::writeFile(root + QStringLiteral("/eins/zwei/c"), "4444");
    return root;
}

} // namespace

TEST(FolderWalk, namesListsEntriesWithoutTheDotsAndNothingForWhatIsNoFolder) {
    QTemporaryDir dir;
    const QString root = threeLevels(dir);
    QStringList names = FolderWalk::names(root);
    // The order in which a folder lists its entries is not fixed, so it is sorted before
    // comparing.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("eins")}));
    EXPECT_TRUE(FolderWalk::names(root + QStringLiteral("/a")).isEmpty());
    EXPECT_TRUE(FolderWalk::names(root + QStringLiteral("/fehlt")).isEmpty());
}

TEST(FolderWalk, sizeCountsLevelsDownToTheDepthLimitOnly) {
    QTemporaryDir dir;
    const QString root = threeLevels(dir);
    struct Case {
        int depthLimit;
        std::int64_t size;
    };
    // Limit 0 counts only the files directly in the root: 1. Limit 1 adds the next level: 1 + 2 =
    // 3. 256 is deeper than the tree, so all three count: 1 + 2 + 4 = 7.
    for (const Case& c : {Case{256, 7}, Case{1, 3}, Case{0, 1}}) {
        SCOPED_TRACE(c.depthLimit);
        EXPECT_EQ(FolderWalk::size(root, c.depthLimit, 100), c.size);
    }
}
