/*
 * Checks how typed folder patterns such as "kunden/vorlagen/" narrow a search and how paths are
 * rated by where they lie. A token is split into names, the last name goes into a search
 * predicate, and accepts then compares the full run of names wherever the predicate alone cannot
 * decide. prune reduces the folders found to a limited list, ranked by a rating function, for
 * which LocationBonus can serve. The LocationBonus tests cover single paths, the shared value for
 * all entries of a folder, and the values for the current user's home.
 */
#include "Core/Search/PathFilter.h"
#include "Core/Search/LocationBonus.h"
#include "Platform/Storage/AppPaths.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Each token must be a valid pattern, with a name and a final slash, because the optional from
// components is dereferenced unchecked.
PathFilter filterOf(std::initializer_list<QString> tokens) {
    PathFilter filter;
    for (const QString& token : tokens)
        filter.patterns << *PathFilter::components(token);
    return filter;
}

// The final slash is what makes a token a folder pattern, and at least one name must remain once
// empty pieces are dropped. So "/a//b/" gives a and b, while "//" has the slash but no name and
// gives nullopt.
TEST(PathFilter, readsFolderPatternTokens) {
    struct Row {
        const char* behaviour;
        QString token;
        std::optional<QStringList> components;
    };
    const Row rows[] = {
        {"one folder name", "vorlagen/", QStringList{"vorlagen"}},
        {"two folder names in order", "kunden/vorlagen/", QStringList{"kunden", "vorlagen"}},
        {"empty pieces are dropped", "/a//b/", QStringList{"a", "b"}},
        {"wildcards are kept", "ab*/", QStringList{"ab*"}},
        {"without a final slash it is no pattern", "vorlagen", std::nullopt},
        {"a lone slash is no pattern", "/", std::nullopt},
        {"only slashes are no pattern", "//", std::nullopt},
        {"a slash inside only is no pattern", "a/b", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        EXPECT_EQ(PathFilter::components(r.token), r.components);
    }
}

// Only the last name of a pattern reaches the predicate, with a star in front unless it has a
// wildcard of its own. For "kunden/vorlagen/" the predicate says nothing about the parent folder,
// so each hit still has to pass accepts. Patterns of one name are fully expressed by it.
TEST(PathFilter, folderQueryAndWhetherItDecides) {
    const PathFilter nested = filterOf({"kunden/vorlagen/"});
    EXPECT_EQ(nested.folderPredicate()->formatText(),
              "kMDItemContentTypeTree == \"public.folder\" AND kMDItemFSName LIKE[cd] \"*vorlagen\"");
    EXPECT_FALSE(nested.isDecidedByTheQuery());

    const PathFilter two = filterOf({"vorlagen/", "ab*/"});
    EXPECT_EQ(two.folderPredicate()->formatText(),
              "kMDItemContentTypeTree == \"public.folder\" AND "
              "(kMDItemFSName LIKE[cd] \"*vorlagen\" OR kMDItemFSName LIKE[cd] \"ab*\")");
    EXPECT_TRUE(two.isDecidedByTheQuery());

    // Without patterns there is no predicate at all, and so nothing is left to decide afterwards.
    EXPECT_FALSE(PathFilter().folderPredicate().has_value());
    EXPECT_TRUE(PathFilter().isDecidedByTheQuery());
}

TEST(PathFilter, acceptsFoldersWhoseTrailingNamesEndWithThePattern) {
    struct Row {
        const char* behaviour;
        QString token;
        QString folder;
        bool accepted;
    };
    const Row rows[] = {
        {"the exact trailing names", "kunden/vorlagen/", "/Users/x/Kunden/Vorlagen", true},
        {"names that end with the typed names", "kunden/vorlagen/", "/Users/x/Altkunden/Briefvorlagen", true},
        {"a deeper folder is not the pattern's folder", "kunden/vorlagen/", "/Users/x/Kunden/Vorlagen/2024",
         false},
        {"too few names", "kunden/vorlagen/", "/Vorlagen", false},
        {"the names must be adjacent", "kunden/vorlagen/", "/Users/x/Kunden/Alt/Vorlagen", false},
        {"diacritics are ignored", "vorlagen/", QStringLiteral("/home/x/Vorl\u00e4gen"), true},
        {"no implicit star at the end", "vorlagen/", "/home/x/Vorlagen-alt", false},
        {"a wildcard anchors the start", "ab*/", "/home/x/Abrechnung", true},
        {"a wildcard pattern has no implicit star", "ab*/", "/home/x/Kabel", false},
        {"a question mark takes one character", "b?ro/", QStringLiteral("/home/x/B\u00fcro"), true},
        {"a trailing slash on the folder changes nothing", "vorlagen/", "/home/x/Vorlagen/", true},
        {"blanks inside a name are plain characters", "lumenwerk/", "/Users/someone/kor - lumenwerk", true},
        {"a single letter must end the name", "a/", "/Users/someone/Vorlagen", false},
        {"a single letter that ends the name", "n/", "/Users/someone/Vorlagen", true},
        {"a trailing wildcard takes a suffix", "vorlagen*/", "/Users/someone/Vorlagen_Backup", true},
        {"a trailing wildcard does not take a prefix", "vorlagen*/", "/Users/someone/korTallyVorlagen",
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        EXPECT_EQ(filterOf({r.token}).accepts(r.folder), r.accepted);
    }
    // One matching pattern is enough. A filter without patterns accepts no folder, so callers must
    // not read an empty filter as no restriction.
    EXPECT_TRUE(filterOf({"rechnungen/", "vorlagen/"}).accepts("/x/Vorlagen"));
    EXPECT_FALSE(PathFilter().accepts("/x/Vorlagen"));
}

TEST(PathFilter, explanation) {
    EXPECT_EQ(filterOf({"a/", "b/c/"}).explanation(), "in a/ oder b/c/");
    // The text is rebuilt from the names, not from the typed token, so surplus slashes are gone.
    EXPECT_EQ(filterOf({"/a//b/"}).explanation(), "in a/b/");
    EXPECT_EQ(PathFilter().explanation(), "");
}

// The rating decides first, then the shorter path, then the input order. A folder below another
// one in the list is dropped even when it rates higher: Documents/Projekt gets 300 and /Users/x
// only 50, yet the parent stays because it already contains the child.
TEST(PathFilter, prune) {
    // Equal ratings for every path leave only length and input order to decide.
    const auto zero = [](const QString&) { return 0.0; };
    const auto documentsFirst = [](const QString& p) { return p.contains("/Documents/") ? 300.0 : -150.0; };
    const LocationBonus bonus("/Users/x", {});
    struct Row {
        const char* behaviour;
        QStringList folders;
        int limit;
        std::function<double(const QString&)> plausibility;
        QStringList expected;
    };
    const Row rows[] = {
        {"children of a kept folder are dropped", {"/a/b/c", "/a", "/a/b", "/x"}, 10, zero, {"/a", "/x"}},
        {"the cap keeps the most plausible",
         {"/Volumes/extern/kram", "/Users/x/Documents/Firma/Vorlagen", "/opt/a"},
         1,
         documentsFirst,
         {"/Users/x/Documents/Firma/Vorlagen"}},
        {"a parent replaces its more plausible child",
         {"/Users/x/Documents/Projekt", "/Users/x"},
         200,
         bonus,
         {"/Users/x"}},
        {"equal ranks: shorter first, then input order",
         {"/ccc", "/bb", "/aa", "/d"},
         10,
         zero,
         {"/d", "/bb", "/aa", "/ccc"}},
        {"shorter counts characters, not bytes",
         {QStringLiteral("/\u00e4\u00e4\u00e4"), "/bbbb"},
         10,
         zero,
         {QStringLiteral("/\u00e4\u00e4\u00e4"), "/bbbb"}},
        {"a name sharing a prefix is no child", {"/a", "/ab"}, 10, zero, {"/a", "/ab"}},
        {"the limit counts kept folders, not skipped children",
         {"/a", "/a/b", "/c", "/d"},
         2,
         zero,
         {"/a", "/c"}},
        {"nothing in, nothing out", {}, 5, zero, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        EXPECT_EQ(PathFilter::prune(r.folders, r.limit, r.plausibility), r.expected);
    }
}

TEST(LocationBonus, ratesWhereAPathLies) {
    // The home directory is listed among the user folders on purpose. It must not count as one, or
    // every path below it would get 300, while /home/x/src/a is expected to stay at 50.
    const LocationBonus bonus("/home/x", {"/home/x/Dokumente", "/home/x/Schreibtisch", "/home/x"});
    struct Row {
        const char* behaviour;
        QString path;
        double value;
    };
    // Names are compared as whole path pieces, so /home/xavier lies outside /home/x. The 300
    // points apply to what lies below a preferred folder, not to the folder itself. Only the first
    // name below home makes a path hidden: .config costs points, src/.git does not.
    const Row rows[] = {
        {"outside home", "/opt/tool", -150},
        {"a home with a longer name is not home", "/home/xavier/Documents/a.txt", -150},
        {"home itself", "/home/x", 50},
        {"home with a final slash", "/home/x/", 50},
        {"below Library", "/home/x/Library/Caches/a", -250},
        {"documents", "/home/x/Documents/a.txt", 300},
        {"the documents folder itself is only inside home", "/home/x/Documents", 50},
        {"desktop", "/home/x/Desktop/a", 300},
        {"downloads", "/home/x/Downloads/a", 300},
        {"programming", "/home/x/Programmierung/a", 300},
        {"projects", "/home/x/Projekte/a", 300},
        {"developer", "/home/x/Developer/a", 300},
        {"the localised documents folder", "/home/x/Dokumente/Rechnung.pdf", 300},
        {"the localised desktop folder", "/home/x/Schreibtisch/a", 300},
        {"comparisons are case-sensitive", "/home/x/documents/a", 50},
        {"a hidden item in home", "/home/x/.config/a", -200},
        {"a hidden item deeper down is fine", "/home/x/src/.git/a", 50},
        {"anything else in home", "/home/x/src/a", 50},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.behaviour);
        EXPECT_EQ(bonus(r.path), r.value);
    }
    // With the root as home every absolute path lies inside it, and the rule for hidden names
    // applies to the first piece after the slash.
    EXPECT_EQ(LocationBonus("/", {})("/etc/x"), 50);
    EXPECT_EQ(LocationBonus("/", {})("/.hidden"), -200);
}

// forEntriesOf gives one value that may stand for every entry of a folder, so a caller can rate a
// folder once. It must agree with rating each full path, whatever the entry is called, and give
// nullopt where the name matters.
TEST(LocationBonus, aFolderDecidesForItsEntriesExceptAtHomeAndAbove) {
    const LocationBonus bonus("/home/x", {"/home/x/Dokumente"});
    // Each folder with names that would be rated apart if the name mattered.
    const QStringList folders = {"/opt/",
                                 "/home/xavier/",
                                 "/home/x/Library/",
                                 "/home/x/Documents/",
                                 "/home/x/Dokumente/",
                                 "/home/x/.config/",
                                 "/home/x/src/",
                                 "/home/x/src/.git/"};
    const QStringList names = {"a", ".hidden", "Library", "Documents", "Documents.txt"};
    for (const QString& folder : folders) {
        const std::optional<double> shared = bonus.forEntriesOf(folder);
        ASSERT_TRUE(shared) << folder.toStdString();
        for (const QString& name : names)
            EXPECT_EQ(*shared, bonus(folder + name)) << (folder + name).toStdString();
    }
    // Home's own entries: a hidden one rates apart. Above home: home itself is among the entries.
    EXPECT_FALSE(bonus.forEntriesOf(QStringLiteral("/home/x/")));
    EXPECT_FALSE(bonus.forEntriesOf(QStringLiteral("/home/")));
    // The argument must end with a slash. Without it there is no shared value, although
    // "/home/x/src/" has one.
    EXPECT_FALSE(bonus.forEntriesOf(QStringLiteral("/home/x/src")));
    EXPECT_FALSE(LocationBonus("/", {}).forEntriesOf(QStringLiteral("/")));
    EXPECT_EQ(LocationBonus("/", {}).forEntriesOf(QStringLiteral("/etc/")), 50);
}

TEST(LocationBonus, readsTheCurrentHomeAndUserFolders) {
    // The test process runs with a temporary HOME; xdg-user-dirs names a localised documents folder.
    const QString home = AppPaths::home();
    ASSERT_TRUE(QDir().mkpath(home + "/.config"));
    QFile dirs(home + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // Closing flushes the buffered line, so the setting is on disk before locationBonus is asked.
    dirs.close();
    EXPECT_EQ(locationBonus(home + "/Dokumente/a.pdf"), 300);
    // The built-in English name keeps its 300 points beside the localised folder.
    EXPECT_EQ(locationBonus(home + "/Documents/a.pdf"), 300);
    EXPECT_EQ(locationBonus(home + "/Musik/a.mp3"), 50);
    EXPECT_EQ(locationBonus(home + "x/a"), -150);
}

} // namespace
