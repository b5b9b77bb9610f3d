/*
 * Checks how a path, a modification time and a folder flag become facets, and which facets are
 * worth offering as chips. The first tests pass in the clock and the user's folders, so their
 * results depend on neither the machine nor the day. A later one leaves both out and lets the code
 * find the folders through the XDG file. The last two tests start from finished counts and check
 * selection and order.
 */
#include "Core/Search/Facets.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using Age = Facet::Age;
using Content = Facet::Content;
using Location = Facet::Location;

// A fixed clock in seconds, so that an age such as now - 2 * day is exact.
constexpr double now = 1.75e9;
constexpr double day = 86400;

TEST(Facets, kindLocationAndAgeOfAPath) {
    // The folders have German names, while some rows use Documents and Downloads. Both spellings
    // must lead to the same location.
    const Facets::Places places{QStringLiteral("/home/x"), QStringLiteral("/home/x/Dokumente"),
                                QStringLiteral("/home/x/Heruntergeladen")};
    struct Row {
        const char* name;
        QString path;
        std::optional<double> modified;
        bool isDirectory;
        QList<Facet> expected;
    };
    // The order in the list is part of the result: content, location, then age, which is missing
    // without a time. A location covers what lies below a folder, not the folder itself. The
    // comparison has to respect whole path parts, or /home/xy would count as being inside /home/x.
    // For archiv.tar.gz the extension is gz, which belongs to none of the four sets.
    const Row rows[] = {
        {"an uppercase document extension in Documents, two days old",
         "/home/x/Documents/Bericht.PDF",
         now - 2 * day,
         false,
         {Facet::content(Content::document), Facet::location(Location::documents), Facet::age(Age::week)}},
        {"code below Programmierung, no time means no age",
         "/home/x/Programmierung/web/index.html",
         {},
         false,
         {Facet::content(Content::code), Facet::location(Location::projects)}},
        {"a folder elsewhere in home",
         "/home/x/Desktop/notes",
         {},
         true,
         {Facet::content(Content::folder), Facet::location(Location::elsewhere)}},
        {"media outside home",
         "/media/Daten/film.mkv",
         {},
         false,
         {Facet::content(Content::media), Facet::location(Location::elsewhere)}},
        {"only the last extension counts",
         "/home/x/archiv.tar.gz",
         {},
         false,
         {Facet::content(Content::other), Facet::location(Location::elsewhere)}},
        {"no extension is other",
         "/home/x/Downloads/README",
         {},
         false,
         {Facet::content(Content::other), Facet::location(Location::downloads)}},
        {"an image in the localised documents folder",
         "/home/x/Dokumente/a/foto.webp",
         {},
         false,
         {Facet::content(Content::image), Facet::location(Location::documents)}},
        {"the localised downloads folder",
         "/home/x/Heruntergeladen/x.mp3",
         {},
         false,
         {Facet::content(Content::media), Facet::location(Location::downloads)}},
        {"the documents folder itself lies elsewhere",
         "/home/x/Documents",
         {},
         true,
         {Facet::content(Content::folder), Facet::location(Location::elsewhere)}},
        {"the comparison is case-sensitive",
         "/home/x/documents/a.txt",
         {},
         false,
         {Facet::content(Content::document), Facet::location(Location::elsewhere)}},
        {"a neighbour of home is not home",
         "/home/xy/Documents/a.txt",
         {},
         false,
         {Facet::content(Content::document), Facet::location(Location::elsewhere)}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Facets::facets(r.path, r.modified, r.isDirectory, now, places), r.expected) << r.name;
}

TEST(Facets, ageBoundaries) {
    struct Row {
        double daysAgo;
        Age age;
    };
    // Each limit belongs to the older group: 6.99 days is still a week, 7 is a month, 31 a year
    // and 366 older. A time in the future, here -3 days, counts as the newest group.
    const Row rows[] = {{-3, Age::week},    {0, Age::week},  {6.99, Age::week},  {7, Age::month},
                        {30.9, Age::month}, {31, Age::year}, {365.5, Age::year}, {366, Age::older}};
    const Facets::Places places{QStringLiteral("/home/x"), {}, {}};
    for (const Row& r : rows) {
        const auto facets =
            Facets::facets(QStringLiteral("/tmp/a"), now - r.daysAgo * day, false, now, places);
        // Guards the access to index 2 below; the age comes last, after content and location.
        ASSERT_EQ(facets.size(), 3);
        EXPECT_EQ(facets.at(2), Facet::age(r.age)) << r.daysAgo << " days";
    }
}

TEST(Facets, theUsersFoldersComeFromXdgUserDirs) {
    const QString home = QDir::homePath();
    // Has to be written before the first call that looks up the folders by itself. $HOME in the
    // values must be expanded for the paths below to match.
    TestSupport::writeFile(
        home + QStringLiteral("/.config/user-dirs.dirs"),
        "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DOWNLOAD_DIR=\"$HOME/Heruntergeladen\"\n");
    QDir().mkpath(home + QStringLiteral("/Dokumente"));
    QDir().mkpath(home + QStringLiteral("/Heruntergeladen"));
    EXPECT_EQ(Facets::home(), QDir::cleanPath(home));
    // Names a file that this test does not create: the kind and location come from the path alone.
    // Without a time there are two facets, so the location is at index 1.
    const auto facets = Facets::facets(home + QStringLiteral("/Dokumente/brief.odt"), std::nullopt, false);
    EXPECT_EQ(facets,
              (QList<Facet>{Facet::content(Content::document), Facet::location(Location::documents)}));
    const auto download =
        Facets::facets(home + QStringLiteral("/Heruntergeladen/a.zip"), std::nullopt, false);
    EXPECT_EQ(download.at(1), Facet::location(Location::downloads));
    // The English folder name still counts, although the XDG file names another folder for
    // documents.
    EXPECT_EQ(Facets::facets(home + QStringLiteral("/Documents/a.zip"), std::nullopt, false).at(1),
              Facet::location(Location::documents));
}

TEST(Facets, extensionSetsHaveTheirSizes) {
    // Guards against an extension being added or lost unnoticed; one swapped for another would not
    // show here.
    EXPECT_EQ(Facets::documentExts().size(), 18);
    EXPECT_EQ(Facets::imageExts().size(), 11);
    EXPECT_EQ(Facets::codeExts().size(), 23);
    EXPECT_EQ(Facets::mediaExts().size(), 11);
}

TEST(FacetsUseful, dropsChipsThatNarrowNothing) {
    const Facet document = Facet::content(Content::document);
    // The arguments are the counts, the total number of hits and the largest number of chips. A
    // chip that covers the whole total would leave the list as it is, so it is dropped.
    EXPECT_TRUE(Facets::useful({{document, 1}}, 1, 6).isEmpty()) << "a single hit";
    EXPECT_TRUE(Facets::useful({{document, 4}, {Facet::age(Age::week), 4}}, 4, 6).isEmpty())
        << "all counts equal T";
    // The location holds all 10 hits and is dropped; 9 of 10 still removes one hit and stays. The
    // limit of 6 plays no part with three chips left.
    const QHash<Facet, int> counts{{document, 5},
                                   {Facet::content(Content::image), 2},
                                   {Facet::age(Age::week), 9},
                                   {Facet::location(Location::elsewhere), 10}};
    // The chips come in the fixed order of the facets, not by count. A QHash has no dependable
    // order, so the order must be set by the code.
    EXPECT_EQ(Facets::useful(counts, 10, 6),
              (QList<Facets::Offer>{
                  {document, 5}, {Facet::content(Content::image), 2}, {Facet::age(Age::week), 9}}));
}

TEST(FacetsUseful, pinsApplicationsAndFoldersAndPrefersEvenSplits) {
    // Applications with 1 and folders with 9 of 10 are both 0.4 away from an even split and would
    // lose against the others. They appear because they are pinned, and they use up two of the
    // four places. Documents, at exactly half, take the third. The result is then put back into
    // facet order, which is why folders stand between documents and images.
    const QHash<Facet, int> counts{
        {Facet::content(Content::app), 1},
        {Facet::content(Content::folder), 9},
        {Facet::content(Content::document), 5},
        {Facet::content(Content::image), 4},
        {Facet::location(Location::elsewhere), 6},
        {Facet::age(Age::week), 4},
        {Facet::age(Age::older), 2},
        {Facet::location(Location::downloads), 1},
    };
    // Room for two besides the pinned ones: the even split 5, then 4 and 6 tie at 0.1 → lowest order (image).
    EXPECT_EQ(Facets::useful(counts, 10, 4), (QList<Facets::Offer>{{Facet::content(Content::app), 1},
                                                                   {Facet::content(Content::document), 5},
                                                                   {Facet::content(Content::folder), 9},
                                                                   {Facet::content(Content::image), 4}}));
    // A limit below the pinned count still keeps both pinned chips.
    EXPECT_EQ(Facets::useful(counts, 10, 1).size(), 2);
}

} // namespace
