/*
 * Checks that a list of paths stored as shared folders plus names gives back exactly the strings
 * it was built from. Lists come from fromPaths, append, joined or add, and the tests compare
 * toStringList with the expected order. They also compare folder ids, because ids that clash after
 * two lists are merged would put entries under the wrong folder.
 */
#include "Platform/FileIndex/PathList.h"

#include <gtest/gtest.h>

namespace {

TEST(PathList, givesBackThePathsItWasMadeFrom) {
    struct Row {
        const char* behaviour;
        QStringList paths;
        int folders; // distinct runs of one folder
    };
    // In the third row the folders run /a, /b, /a. The second /a is not merged with the first, so
    // three runs are expected rather than two.
    const Row rows[] = {
        {"nothing", {}, 0},
        {"entries of one folder share it", {"/a/b/x.txt", "/a/b/y.txt", "/a/b/z"}, 1},
        {"a folder met again later starts a new run", {"/a/x", "/b/y", "/a/z"}, 3},
        {"a path without a slash has no folder", {"name", "/a/x"}, 1},
        {"entries right below the root folder", {"/x", "/y"}, 1},
        {"names and folders outside ASCII survive",
         {QStringLiteral("/B\u00fcro/\U0001F600 Pl\u00e4ne.txt")},
         1},
        {"an empty name after a final slash", {"/a/"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.behaviour);
        const PathList list = PathList::fromPaths(row.paths);
        EXPECT_EQ(list.size(), row.paths.size());
        EXPECT_EQ(list.toStringList(), row.paths);
        int runs = 0;
        for (int i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list.path(i), row.paths[i]);
            // An entry without a folder starts no run. For "name", "/a/x" the first entry is
            // skipped and the second differs from it, which gives 1.
            if (list.folder(i) != PathList::noFolder && (i == 0 || list.folder(i) != list.folder(i - 1)))
                ++runs;
        }
        EXPECT_EQ(runs, row.folders);
    }
}

TEST(PathList, appendingKeepsBothListsFoldersAndNamesApart) {
    PathList first = PathList::fromPaths({"/a/x", "root"});
    PathList second = PathList::fromPaths({"/b/y", "/b/z", "/c/w", "other"});
    first.append(std::move(second));
    EXPECT_EQ(first.toStringList(), (QStringList{"/a/x", "root", "/b/y", "/b/z", "/c/w", "other"}));
    // Entries 2 to 5 came from the second list. /b/y and /b/z must still share a folder, yet
    // differ from /a of the first list, and "other" must still have none.
    EXPECT_EQ(first.folder(2), first.folder(3));
    EXPECT_NE(first.folder(0), first.folder(2));
    EXPECT_EQ(first.folder(5), PathList::noFolder);

    PathList empty;
    empty.append(PathList::fromPaths({"/d/v"}));
    EXPECT_EQ(empty.toStringList(), QStringList{"/d/v"});
}

TEST(PathList, joiningPartsKeepsTheirOrderAndTheirFoldersApart) {
    std::vector<PathList> parts;
    parts.push_back(PathList());
    parts.push_back(PathList::fromPaths({"/a/x", "/a/y", "root"}));
    parts.push_back(PathList());
    parts.push_back(PathList::fromPaths({"/a/z", "/b/w"}));
    const PathList joined = PathList::joined(parts);
    EXPECT_EQ(joined.toStringList(), (QStringList{"/a/x", "/a/y", "root", "/a/z", "/b/w"}));
    EXPECT_EQ(joined.folder(0), joined.folder(1));
    EXPECT_NE(joined.folder(1), joined.folder(3)) << "a folder of another part is a folder of its own";
    EXPECT_EQ(joined.folderPath(joined.folder(3)), "/a");
    EXPECT_EQ(joined.folder(2), PathList::noFolder);
    // Entries added afterwards go behind the taken-over buffers.
    PathList grown = PathList::joined(parts = {PathList::fromPaths({"/a/x"}), PathList::fromPaths({"/b/y"})});
    // The folder id comes from the same list it is then used in, since an id has meaning only
    // within its own list.
    grown.add(grown.addFolder("/c"), "z");
    // No folder and an empty name must read back as an empty string, without a slash.
    grown.add(PathList::noFolder, "");
    EXPECT_EQ(grown.toStringList(), (QStringList{"/a/x", "/b/y", "/c/z", ""}));

    std::vector<PathList> none;
    EXPECT_TRUE(PathList::joined(none).isEmpty());
}

} // namespace
