// The file index over a real temporary tree, indexed for real.
#include "Core/Health/AppHealth.h"
#include "Platform/Dispatch.h"
#include "Platform/FileIndex/ContentTypes.h"
#include "Platform/FileIndex/FileIndex.h"
#include "Platform/FileIndex/FileIndexCrawler.h"
#include "Platform/FileIndex/FileIndexQuery.h"
#include "Platform/FileIndex/FileIndexStore.h"
#include "Platform/FileIndex/MetadataQuery.h"
#include "Platform/FileIndex/NameFolding.h"
#include "Platform/FileIndex/NameTableSnapshot.h"
#include "Platform/Log.h"
#include "Platform/Storage/AppPaths.h"
#include "doubles/Platform/FileIndex/FakeMetadataQuery.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using ::testing::UnorderedElementsAreArray;

namespace {

// The test home hides the system's data folders; the content types come from its shared MIME database,
// which has to be visible before the first lookup of the process.
void useSystemMimeDatabase() {
    // SetUp calls this for each test, so the check on the split list keeps the variable from
    // growing. Appending leaves the test home's own folders in front.
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    if (!dirs.split(':').contains("/usr/share")) qputenv("XDG_DATA_DIRS", dirs + ":/usr/share");
}

// A one-page PDF whose page says "Quartalsbericht Umsatz", with a correct cross-reference table.
QByteArray samplePdf() {
    // The stream is built first because its object has to state the exact length in bytes.
    const QByteArray stream = "BT /F1 18 Tf 10 100 Td (Quartalsbericht Umsatz) Tj ET";
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 144] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's first
        // byte. The first one is 9, the length of the "%PDF-1.4" line with its line break.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Noted before the table is written, since startxref has to name the byte where the word
    // "xref" begins.
    const qsizetype xref = pdf.size();
    // The five objects give a count of 6, because entry 0, the head of the free list, is counted
    // as well.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // A table entry is exactly 20 bytes long, as readers jump to it by number: offset 9 becomes
    // "0000000009 00000 n", a space and a line break.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Gives each test a small tree under the test home and points the index at it through
// TASTLIN_INDEX_ROOTS. The database stays where the default options put it, so several openIndex
// calls in one test work on the same files. Dropping the returned pointer closes that index, which
// is how the tests play one process ending and the next one starting.
class FileIndexTest : public ::testing::Test {
protected:
    // The MIME database has to be reachable and the roots variable set before a test opens an
    // index, since the default options are taken at that moment.
    void SetUp() override {
        useSystemMimeDatabase();
        root_ = AppPaths::home() + QStringLiteral("/baum");
        qputenv("TASTLIN_INDEX_ROOTS", QFile::encodeName(root_));
        // "PK" is enough of a body for the documents, because the tree a file belongs to follows
        // from its name. The names in Sonderfall hold characters that a LIKE pattern or a
        // full-text expression would treat as syntax, and axb.txt is there to be caught wrongly by
        // an underscore read as a wildcard.
        const QList<std::pair<QString, QByteArray>> files = {
            {"Mai.txt", "Treffen im Frühling"},
            {"Rechnung Mäi.pdf", samplePdf()},
            {"Dokumente/notizen.md", "Der Mietvertrag läuft im Herbst aus."},
            {"Dokumente/vertrag-2024.odt", "PK"},
            {"Dokumente/Tabelle.ods", "PK"},
            {"Dokumente/Folien.pptx", "PK"},
            {"Dokumente/Unterordner/tief.txt", "ganz unten"},
            {"Bilder/urlaub.png", "\x89PNG"},
            {"Archiv/sicherung.zip", "PK"},
            {"Programme/editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true\n"},
            {".gitignore", "build/\n"},
            {".versteckt/geheim.txt", "nicht indexieren"},
            {"Sonderfall/100% fertig_v2.txt", "x"},
            {"Sonderfall/a_b.txt", "x"},
            {"Sonderfall/axb.txt", "x"},
            {"Sonderfall/say \"hi\" it's.txt", "x"},
            {"Sonderfall/NEAR(x).txt", "x"},
            {"Sonderfall/OR.txt", "x"},
            {"Sonderfall/zitat.txt", "er sagte \"OR\" und dann NEAR(eins zwei) ende"},
        };
        for (const auto& [name, contents] : files)
            TestSupport::writeFile(root_ + QLatin1Char('/') + name, contents);
        // An empty folder is an entry of its own, and later serves as a scope that adds no
        // results.
        QDir().mkpath(root_ + QStringLiteral("/Leer"));
    }

    void TearDown() override { qunsetenv("TASTLIN_INDEX_ROOTS"); }

    // With settle the call returns once the index is idle; without it the caller gets an index
    // that may still be building or refreshing, so that the query itself has to do the waiting. A
    // null clock leaves the one from the default options. Progress reports are off.
    std::shared_ptr<FileIndex> openIndex(bool watch = false, std::shared_ptr<Clock> clock = nullptr,
                                         bool settle = true) {
        FileIndex::Options options = FileIndex::defaultOptions();
        options.watch = watch;
        options.reportProgress = false;
        if (clock) options.clock = std::move(clock);
        auto index = FileIndex::open(options);
        if (settle) index->waitUntilIdle();
        return index;
    }

    // The matches as paths relative to the tree, so the tables stay readable.
    QStringList find(FileIndex& index, const Predicate& predicate, const QStringList& scopes = {}) {
        // The flag is never set here, so a query that still comes back without a value shows up as
        // "<cancelled>" in the failure message and cannot pass for an empty result.
        std::atomic<bool> cancelled{false};
        const QStringList paths =
            index.query(predicate, scopes, cancelled).value_or(QStringList{"<cancelled>"});
        QStringList relative;
        // Cuts the root and its slash: root/Mai.txt becomes "Mai.txt". The root itself has no
        // slash behind it and stays absolute, as does a path from elsewhere.
        for (const QString& path : paths)
            relative << (path.startsWith(root_ + QLatin1Char('/')) ? path.mid(root_.size() + 1) : path);
        // Sorting makes the comparison independent of the order of the index. It goes by character
        // code, so capitals come before small letters, and the expected lists have to be written
        // in that order.
        relative.sort();
        return relative;
    }

    QString path(const QString& relative) const { return root_ + QLatin1Char('/') + relative; }

    QString root_;
};

// A row of the name table: the pattern as typed and the relative paths it must give, in the order
// find sorts them.
struct NameCase {
    const char* behaviour;
    QString pattern;
    QStringList expected;
};

TEST_F(FileIndexTest, NameLikeIgnoresCaseAndDiacriticsAndTakesTypedTextLiterally) {
    const auto index = openIndex();
    // Pattern and name are both folded before they are compared: "*mäi*" becomes "*mai*" and
    // "Rechnung Mäi.pdf" becomes "rechnung mai.pdf", so Mai.txt matches as well. The pattern is
    // held against the whole name without its folder, which is why "mai" alone finds nothing and
    // "mai*" does not find the PDF. Only star and question mark are wildcards; "a_b*" must leave
    // axb.txt out.
    const QList<NameCase> cases = {
        {"a typed umlaut finds the plain spelling and the other way round",
         "*mäi*",
         {"Mai.txt", "Rechnung Mäi.pdf"}},
        {"case does not count", "*RECHNUNG*", {"Rechnung Mäi.pdf"}},
        {"the whole name must match", "mai", {}},
        {"a question mark stands for exactly one character", "ma?.txt", {"Mai.txt"}},
        {"a star stands for any run, also none", "mai*", {"Mai.txt"}},
        {"a typed percent sign is literal", "*%*", {"Sonderfall/100% fertig_v2.txt"}},
        {"a typed underscore is literal", "a_b*", {"Sonderfall/a_b.txt"}},
        {"quotes are literal", "*\"hi\" it's*", {"Sonderfall/say \"hi\" it's.txt"}},
        {"OR is a word like any other", "or.txt", {"Sonderfall/OR.txt"}},
        {"NEAR( is literal", "*near(*", {"Sonderfall/NEAR(x).txt"}},
        {"a hidden file is found", ".gitignore", {".gitignore"}},
        {"a hidden folder is listed but not entered", "*geheim*", {}},
        {"folders are found by name", "dokumente", {"Dokumente"}},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(find(*index, Predicate::nameLike(c.pattern)), c.expected) << c.behaviour;
}

TEST_F(FileIndexTest, ContentSearchFindsWordPrefixesAndTakesQueryMarkupLiterally) {
    const auto index = openIndex();
    struct Case {
        const char* behaviour;
        QString pattern;
        QStringList expected;
    };
    // The words are looked up one by one and must all occur, in no fixed order: "herbst der
    // mietver*" fits "Der Mietvertrag läuft im Herbst aus." The closing star makes a prefix of the
    // last word, so "mietver" without it finds nothing. Typed quotes and brackets merely separate
    // words: "NEAR(eins*" asks for the word NEAR and a word that begins with eins.
    const QList<Case> cases = {
        {"a word prefix finds the file", "mietver*", {"Dokumente/notizen.md"}},
        {"several words must all be in the text", "herbst der mietver*", {"Dokumente/notizen.md"}},
        {"a word the text lacks finds nothing", "herbst winter mietver*", {}},
        {"diacritics do not count", "lauft*", {"Dokumente/notizen.md"}},
        {"without a star only the whole word", "mietver", {}},
        {"a quoted OR is a word, not an operator", "\"OR\"", {"Sonderfall/zitat.txt"}},
        {"NEAR( is no FTS function", "NEAR(eins*", {"Sonderfall/zitat.txt"}},
        {"an unbalanced quote is no syntax error", "\"mietvertrag*", {"Dokumente/notizen.md"}},
        {"a hidden folder's files have no contents in the index", "indexieren*", {}},
        {"punctuation alone finds nothing", "%*", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(*index, Predicate::contentLike(c.pattern)), c.expected) << c.behaviour;
}

TEST(FileIndexStoreTest, AChangedOrRemovedTextLeavesNothingBehindInTheWordIndex) {
    // The word index keeps no copy of the texts: a text is taken out again by the record kept beside it.
    QString problem;
    const auto store =
        FileIndexStore::open(AppPaths::cacheFolder() + QStringLiteral("/woerter.sqlite"), &problem);
    ASSERT_TRUE(store) << problem.toStdString();
    FileIndexStore::Item item;
    item.name = "notiz.txt";
    item.tree = ContentTypes::content | ContentTypes::text;
    // Two items with the same name get two ids, so the lookups below can tell whose words were
    // touched.
    const std::uint32_t id = store->insert(item), other = store->insert(item);
    // Words that share their beginnings, as the record keeps them packed.
    store->setText(id, 1, QStringLiteral("Äpfel und Birnen, Äpfel und Birnen im Birnbaum"));
    // "Birnen" now belongs to both items. Taking out the first text must not take the second
    // item's entry with it.
    store->setText(other, 1, QStringLiteral("nur Birnen"));
    // Looks up one word and gives the ids of the items whose text has it. Asking for "apfel" finds
    // "Äpfel", as marks and case do not count.
    const auto ids = [&](const char* word) { return store->matchText(QString::fromUtf8(word)); };
    using Ids = std::vector<std::uint32_t>;
    EXPECT_EQ(ids("apfel"), Ids{id});

    // Replacing the text has to remove the words of the old one first. "Birnen" stood in it twice
    // and must still be gone for this item, while the other item keeps its own.
    store->setText(id, 2, QStringLiteral("Kirschen"));
    EXPECT_EQ(ids("apfel"), Ids{}) << "the old text is gone";
    EXPECT_EQ(ids("birnbaum"), Ids{});
    EXPECT_EQ(ids("birnen"), Ids{other});
    EXPECT_EQ(ids("kirschen"), Ids{id});

    // Removing the item takes its words along, though its text was not cleared before.
    store->removeSubtree(id);
    EXPECT_EQ(ids("kirschen"), Ids{});
    EXPECT_EQ(ids("birnen"), Ids{other});
    EXPECT_FALSE(store->damaged());
}

TEST(FileIndexStoreTest, AFailedWriteUndoesItsWholeTransactionAndNothingIsWrittenAfterIt) {
    // A folder's time is written after its entries: stored on its own after some of them failed, it would
    // mark the folder as read, and no later walk would read it again.
    const QString database = AppPaths::cacheFolder() + QStringLiteral("/voll.sqlite");
    QString problem;
    std::uint32_t folderId = 0;
    {
        const auto store = FileIndexStore::open(database, &problem);
        ASSERT_TRUE(store) << problem.toStdString();
        FileIndexStore::Item folder;
        folder.name = "/ordner";
        folder.folder = true;
        // -1 is the mark of a folder that has not been read yet; the check at the end of the test
        // looks for it.
        folder.mtime = -1;
        folderId = store->insert(folder);
        ASSERT_NE(folderId, 0u);
        // The page limit plays the full disk. It is set after the folder was stored and outside
        // the transaction, so the folder's row is already safely written and outlasts the
        // rollback.
        store->setMaxPages(14);
        store->begin();
        int stored = 0;
        // insert returns 0 once a row no longer fits. The upper bound merely ends the loop should
        // the limit have no effect, and the assertion after it tells the two cases apart.
        for (; stored < 100000; ++stored) {
            FileIndexStore::Item item;
            item.parent = folderId;
            item.name = "eine-datei-mit-langem-namen-" + std::to_string(stored) + ".txt";
            if (store->insert(item) == 0) break;
        }
        ASSERT_GT(stored, 0) << "some entries fit before the disk is full";
        ASSERT_LT(stored, 100000);
        // This is the write that must not get through. It changes a row that exists and needs no
        // new space, so it could succeed by itself; it has to be refused because an insert of the
        // same transaction failed before it.
        store->update(folderId, 1234, 0);
        store->commit();
        EXPECT_TRUE(store->takeWriteFailure().contains(QStringLiteral("full")));
    }
    // Opened anew after the first store is closed, to see what reached the disk: one item, the
    // folder, with no children and its time still -1.
    const auto reopened = FileIndexStore::open(database, &problem);
    ASSERT_TRUE(reopened) << problem.toStdString();
    EXPECT_EQ(reopened->itemCount(), 1);
    EXPECT_TRUE(reopened->children(folderId).empty());
    const std::vector<FileIndexStore::Item> roots = reopened->children(0);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots.front().mtime, -1) << "the folder still reads as unread";
}

TEST_F(FileIndexTest, PdfTextIsIndexedWhenPdftotextIsInstalled) {
    // The text of a PDF is read by an external program, so without it there is nothing to check.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "no pdftotext";
    const auto index = openIndex();
    EXPECT_EQ(find(*index, Predicate::contentLike(QStringLiteral("quartals*"))),
              QStringList{"Rechnung Mäi.pdf"});
}

// The words of a query sit in a conjunction of their own beside the mode's clauses: every clause counts,
// whichever of them the index scans by.
TEST_F(FileIndexTest, ConjunctionsInsideConjunctionsKeepEveryClause) {
    const auto index = openIndex();
    const auto name = [](const char* pattern) { return Predicate::nameLike(QString::fromUtf8(pattern)); };
    struct Case {
        const char* behaviour;
        Predicate predicate;
        QStringList expected;
    };
    // In the first case "*mai*" hits Mai.txt and the PDF, "*.txt" leaves Mai.txt, and the date
    // from 0 lets it pass. In the third, modifiedTo(0) rules out the freshly written files, so
    // Mai.txt would appear if the outer clause were lost. The last puts a choice inside: of the
    // two names with "mai" just the PDF fits it.
    const QList<Case> cases = {
        {"two words beside a date",
         Predicate::andOf({Predicate::andOf({name("*mai*"), name("*.txt")}), Predicate::modifiedFrom(0)}),
         {"Mai.txt"}},
        {"the shorter word decides as well",
         Predicate::andOf({Predicate::andOf({name("*rechnung*"), name("*.txt")})}),
         {}},
        {"a clause before the words",
         Predicate::andOf({Predicate::modifiedTo(0), Predicate::andOf({name("*mai*"), name("mai*")})}),
         {}},
        {"a choice among the words",
         Predicate::andOf({name("*mai*"), Predicate::orOf({name("*.pdf"), name("*.odt")})}),
         {"Rechnung Mäi.pdf"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(*index, c.predicate), c.expected) << c.behaviour;
}

TEST_F(FileIndexTest, DateBoundsAreInclusive) {
    // Three neighbouring seconds around t, so a bound that is off by one shows at once. The times
    // are set before the index opens, because it takes them over while it reads the tree.
    const double t = 1700000000;
    TestSupport::setModificationTime(path("Dokumente/vertrag-2024.odt"), t - 1);
    TestSupport::setModificationTime(path("Dokumente/Tabelle.ods"), t);
    TestSupport::setModificationTime(path("Dokumente/Folien.pptx"), t + 1);
    const auto index = openIndex();
    // The question mark takes .odt and .ods but not .pptx. Folien.pptx, one second after t,
    // therefore has no part in the first two queries.
    const Predicate inFolder = Predicate::nameLike(QStringLiteral("*.od?"));
    EXPECT_EQ(find(*index, Predicate::andOf({inFolder, Predicate::modifiedFrom(t)})),
              QStringList{"Dokumente/Tabelle.ods"})
        << "the lower bound includes its own second";
    EXPECT_EQ(find(*index, Predicate::andOf({inFolder, Predicate::modifiedTo(t)})),
              (QStringList{"Dokumente/Tabelle.ods", "Dokumente/vertrag-2024.odt"}))
        << "the upper bound includes its own second";
    // Without a name clause the window itself must shut out the neighbours at t - 1 and t + 1, and
    // the rest of the tree, which carries the time of the test run.
    EXPECT_EQ(find(*index, Predicate::andOf({Predicate::modifiedFrom(t), Predicate::modifiedTo(t)})),
              QStringList{"Dokumente/Tabelle.ods"})
        << "a one-second window";
}

TEST_F(FileIndexTest, ContentTypeTreeOfRealEntries) {
    const auto index = openIndex();
    // The scopes overlap on purpose: the root covers the four folders named before it. As the
    // lists are compared entry by entry, a file found through two scopes would show up as a
    // duplicate.
    const auto tree = [&](const char* type) {
        return find(*index, Predicate::contentTypeTree(QString::fromUtf8(type)),
                    {root_ + QStringLiteral("/Dokumente"), root_ + QStringLiteral("/Bilder"),
                     root_ + QStringLiteral("/Archiv"), root_ + QStringLiteral("/Programme"), root_});
    };
    EXPECT_THAT(tree("public.folder"),
                UnorderedElementsAreArray({"Archiv", "Bilder", "Dokumente", "Dokumente/Unterordner", "Leer",
                                           "Programme", "Sonderfall", ".versteckt"}))
        << "folders, hidden ones included";
    // Checked by single entries, since the list of everything that counts as content is longer
    // than what matters here.
    const QStringList content = tree("public.content");
    EXPECT_FALSE(content.contains("Dokumente")) << "a folder is not content";
    EXPECT_FALSE(content.contains("Archiv/sicherung.zip")) << "an archive is not content";
    EXPECT_FALSE(content.contains("Programme/editor.desktop")) << "a desktop entry is not content";
    EXPECT_TRUE(content.contains("Bilder/urlaub.png")) << "an image is content";
    EXPECT_TRUE(content.contains("Rechnung Mäi.pdf"));
    // A spreadsheet is content but no composite content, so Tabelle.ods is missing from this list
    // although the other office files are in it.
    EXPECT_EQ(tree("public.composite-content"),
              (QStringList{"Dokumente/Folien.pptx", "Dokumente/vertrag-2024.odt", "Rechnung Mäi.pdf"}))
        << "PDF, word processing and presentations are composite content";
    EXPECT_EQ(tree("public.spreadsheet"), QStringList{"Dokumente/Tabelle.ods"});
    EXPECT_EQ(tree("public.presentation"), QStringList{"Dokumente/Folien.pptx"});
    EXPECT_TRUE(tree("public.text").contains("Dokumente/notizen.md"));
    EXPECT_EQ(tree("com.apple.application-bundle"), QStringList{"Programme/editor.desktop"});
    EXPECT_EQ(find(*index, Predicate::contentType(QStringLiteral("com.apple.application-bundle"))),
              QStringList{"Programme/editor.desktop"})
        << "a desktop entry's own type is an application bundle";
    // An unknown type must not be dropped from the query as if no condition had been given; that
    // would return the whole tree.
    EXPECT_EQ(tree("public.no-such-type"), QStringList{}) << "an unknown type matches nothing";
}

TEST_F(FileIndexTest, ScopesLimitResultsAndAnEmptyScopeListSearchesEverything) {
    const auto index = openIndex();
    const Predicate txt = Predicate::nameLike(QStringLiteral("*.txt"));
    struct Case {
        const char* behaviour;
        QStringList scopes;
        QStringList expected;
    };
    // The text file in .versteckt is left out, because hidden folders are not entered.
    const QStringList allTxt = {"Dokumente/Unterordner/tief.txt",
                                "Mai.txt",
                                "Sonderfall/100% fertig_v2.txt",
                                "Sonderfall/NEAR(x).txt",
                                "Sonderfall/OR.txt",
                                "Sonderfall/a_b.txt",
                                "Sonderfall/axb.txt",
                                "Sonderfall/say \"hi\" it's.txt",
                                "Sonderfall/zitat.txt"};
    // "Sonderfall/../Leer" means the empty folder Leer. Were the path used as written, or cut at
    // Sonderfall, the result would differ, so it has to be cleaned first. A scope that is missing,
    // outside the roots or a file gives an empty result, not an unlimited search.
    const QList<Case> cases = {
        {"an empty scope list searches everything indexed", {}, allTxt},
        {"a folder scope searches below it, sub-folders included",
         {path("Dokumente")},
         {"Dokumente/Unterordner/tief.txt"}},
        {"several scopes add up",
         {path("Dokumente/Unterordner"), path("Sonderfall/../Leer")},
         {"Dokumente/Unterordner/tief.txt"}},
        {"a scope above the roots covers them", {QStringLiteral("/")}, allTxt},
        {"a folder outside the index finds nothing", {QStringLiteral("/usr/share")}, {}},
        {"a folder that does not exist finds nothing", {path("Gibtsnicht")}, {}},
        {"a file is no scope", {path("Mai.txt")}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(*index, txt, c.scopes), c.expected) << c.behaviour;
}

TEST_F(FileIndexTest, CrawlSkipsCacheAndLinksAndSurvivesLoops) {
    // A symlink loop, a link out of the tree, and a non-hidden cache folder inside the root.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(root_).constData(), QFile::encodeName(path("schleife")).constData()), 0);
    // The target counts from the folder the link lies in, so "../.." leads from
    // Dokumente/Unterordner back up to the root and closes a second loop.
    ASSERT_EQ(::symlink("../..", QFile::encodeName(path("Dokumente/Unterordner/zurueck")).constData()), 0);
    ASSERT_EQ(::symlink("/usr/share", QFile::encodeName(path("draussen")).constData()), 0);
    const QString cache = path("zwischenspeicher");
    TestSupport::writeFile(cache + QStringLiteral("/cachedatei.txt"), "x");
    // Has to be set before the index opens. The cache now lies inside the tree being indexed, so
    // the crawl must recognise it by its path; its name is not hidden.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const auto index = openIndex();
    EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("schleife"))), QStringList{"schleife"})
        << "the link is an entry";
    // The links themselves serve as scopes here, and /usr/share has plenty of files that would
    // turn up if they were followed.
    EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("*")), {path("schleife"), path("draussen")}),
              QStringList{})
        << "nothing is indexed through a link";
    EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("tief.txt"))),
              QStringList{"Dokumente/Unterordner/tief.txt"})
        << "each file once, however many links lead to it";
    EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("cachedatei*"))), QStringList{})
        << "the cache folder is not entered";
    EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("index.sqlite*"))), QStringList{})
        << "the index does not index itself";
}

TEST_F(FileIndexTest, AFirstCrawlCutShortIsFinishedByTheNextProcess) {
    const auto complete = openIndex();
    // The result of an undisturbed run is the measure for the interrupted one.
    const QStringList everything = find(*complete, Predicate::nameLike(QStringLiteral("*")));

    // A short-lived process ends while the folders below the root are being read.
    FileIndex::Options options = FileIndex::defaultOptions();
    // A database of its own, or the run below would start from the one just completed.
    options.databasePath = AppPaths::cacheFolder() + QStringLiteral("/unterbrochen.sqlite");
    options.watch = false;
    options.reportProgress = false;
    {
        QString problem;
        const auto store = FileIndexStore::open(options.databasePath, &problem);
        ASSERT_TRUE(store) << problem.toStdString();
        NameTable table;
        std::atomic<bool> stopping{false};
        FileIndexCrawler::Settings settings;
        settings.roots = {QFile::encodeName(root_).toStdString()};
        FileIndexCrawler crawler(*store, table, settings, stopping);
        // The crawler holds a reference to the flag, so setting it from this callback ends the
        // walk from within. The root is let through; the first folder below it raises the flag,
        // when the root's entries are known but most folders are still unread.
        crawler.watchFolder = [&](std::uint32_t, const std::string& folder) {
            if (folder != settings.roots.front()) stopping = true;
        };
        crawler.sync();
        // Makes sure the interruption really left something out; otherwise the rest of the test
        // would prove nothing.
        ASSERT_LT(table.view().aliveCount(), static_cast<std::size_t>(everything.size()))
            << "the walk stopped early";
    }

    // The next process finds the folders that were seen but never read, and reads them.
    const auto next = FileIndex::open(options);
    // No file on disk has changed since, so comparing the root's time alone would find nothing to
    // do.
    next->waitUntilIdle();
    EXPECT_EQ(find(*next, Predicate::nameLike(QStringLiteral("*"))), everything);
}

TEST_F(FileIndexTest, WatcherReflectsCreatedRenamedAndDeletedFiles) {
    const auto index = openIndex(true);
    const auto names = [&](const char* pattern) {
        return find(*index, Predicate::nameLike(QString::fromUtf8(pattern)));
    };
    const QString created = TestSupport::writeFile(path("Dokumente/Neu angelegt.txt"), "x");
    // Change notices arrive some time after the change, so the tests from here on ask again until
    // the answer fits or the wait runs out.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return names("neu angelegt*") == QStringList{"Dokumente/Neu angelegt.txt"};
    })) << "a created file";
    ASSERT_TRUE(QFile::rename(created, path("Dokumente/Umbenannt.txt")));
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        // Both halves are asked in the same round: the old name gone and the new one there. A
        // rename must not end with the file listed twice or not at all.
        return names("neu angelegt*").isEmpty() &&
               names("umbenannt*") == QStringList{"Dokumente/Umbenannt.txt"};
    })) << "a renamed file";
    ASSERT_TRUE(QFile::remove(path("Dokumente/Umbenannt.txt")));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return names("umbenannt*").isEmpty(); })) << "a deleted file";

    // The folder is new as well. Its file may be written before a watch on the folder exists, so a
    // notice for the file itself cannot be relied on, and the folder has to be read when it is
    // taken in.
    TestSupport::writeFile(path("Neuer Ordner/drin.md"), "Frisch geschriebener Inhalt");
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return names("drin.md") == QStringList{"Neuer Ordner/drin.md"};
    })) << "a file in a new folder";
    // Waited for apart from the name, because the text may be indexed later than the entry.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return find(*index, Predicate::contentLike(QStringLiteral("geschrieb*"))) ==
               QStringList{"Neuer Ordner/drin.md"};
    })) << "and its text";
    // Removes the file and then the folder; neither may stay behind in the index.
    ASSERT_TRUE(QDir(path("Neuer Ordner")).removeRecursively());
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return names("drin.md").isEmpty() && names("neuer ordner").isEmpty();
    })) << "a removed folder with its contents";
}

TEST_F(FileIndexTest, InotifyDescriptorsAreReleasedWithTheIndex) {
    const auto countDescriptors = [] {
        int inotify = 0;
        // The links in this folder point to targets such as anon_inode:inotify, which do not exist
        // as paths. Qt lists such dangling links only with the System filter.
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
            if (fd.symLinkTarget().contains(QLatin1String("inotify"))) ++inotify;
        return inotify;
    };
    // Compared with the count before instead of with zero, as other parts of the process may hold
    // descriptors of their own.
    const auto before = countDescriptors();
    {
        const auto index = openIndex(true);
        // The tree has more than five folders to enter, so this shows that watches were really set
        // before their release is checked.
        EXPECT_GT(index->watchCount(), 5u);
    }
    EXPECT_EQ(countDescriptors(), before);
}

TEST_F(FileIndexTest, AStaleIndexIsRefreshedBeforeItAnswers) {
    auto clock = std::make_shared<ManualClock>(1.8e9);
    // Builds the index and closes it again. The file written next is therefore unknown to the
    // stored state.
    openIndex(false, clock);
    TestSupport::writeFile(path("Dokumente/spaeter.txt"), "x");
    // Eleven minutes on the hand-moved clock are enough for the index to count as stale; no real
    // time has to pass.
    clock->advance(11 * 60);
    // Not settled, so the query comes while the refresh is due and must wait for it instead of
    // answering from the old state.
    const auto index = openIndex(false, clock, false);
    EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("spaeter.txt"))),
              QStringList{"Dokumente/spaeter.txt"});
}

TEST_F(FileIndexTest, RemovedRootsLeaveTheIndex) {
    openIndex();
    const QString other = AppPaths::home() + QStringLiteral("/anderswo");
    TestSupport::writeFile(other + QStringLiteral("/dort.txt"), "x");
    // The next index gets another root, while the database still holds the entries below the first
    // one.
    qputenv("TASTLIN_INDEX_ROOTS", QFile::encodeName(other));
    const auto index = openIndex();
    std::atomic<bool> cancelled{false};
    // Asked directly, because find would shorten paths by the old root. The files of the former
    // tree must be gone, not just out of reach of a scope.
    EXPECT_EQ(index->query(Predicate::nameLike(QStringLiteral("*.txt")), {}, cancelled),
              QStringList{other + QStringLiteral("/dort.txt")});
}

TEST_F(FileIndexTest, ANewProcessStartsFromTheNameSnapshotAndRefusesADamagedOne) {
    openIndex();
    const QString snapshot = FileIndex::defaultOptions().databasePath + QStringLiteral(".names");
    // The first run has left the snapshot beside the database when it ended.
    ASSERT_TRUE(QFileInfo::exists(snapshot));
    const QStringList expected = {"Dokumente/notizen.md", "Mai.txt"};
    // Two names from different folders, so a table that was loaded in part would probably lose one
    // of them.
    const Predicate query = Predicate::orOf(
        {Predicate::nameLike(QStringLiteral("mai.*")), Predicate::nameLike(QStringLiteral("notizen*"))});
    EXPECT_EQ(find(*openIndex(false, nullptr, false), query), expected) << "from the snapshot";

    QFile file(snapshot);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A file that ends too early: lengths noted inside it may reach past its end, so they must be
    // checked before they are used.
    file.resize(file.size() / 2);
    file.close();
    EXPECT_EQ(find(*openIndex(false, nullptr, false), query), expected)
        << "a cut snapshot falls back to the database";

    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Here bytes are overwritten in place and the length stays as it is, so a check of the size
    // alone would not notice.
    file.seek(80);
    file.write(QByteArray(64, '\xff'));
    file.close();
    EXPECT_EQ(find(*openIndex(false, nullptr, false), query), expected)
        << "a scribbled snapshot falls back too";
}

TEST_F(FileIndexTest, ChangesWrittenByAnotherProcessReachTheNameTable) {
    auto clock = std::make_shared<ManualClock>(1.8e9);
    // Stays open to the end of the test with the name table it read at its start, which does not
    // know the file written next.
    const auto first = openIndex(false, clock);
    TestSupport::writeFile(path("Dokumente/von-nebenan.txt"), "x");
    // Both indexes use this clock, so the second one finds the stored state stale and reads the
    // tree again.
    clock->advance(11 * 60);
    // The second index stands for a command line next to the running program; it writes the new file.
    EXPECT_EQ(find(*openIndex(false, clock), Predicate::nameLike(QStringLiteral("von-nebenan*"))),
              QStringList{"Dokumente/von-nebenan.txt"});
    // The first one's own crawl finds nothing new on disk, but the store moved on without it.
    first->refresh();
    first->waitUntilIdle();
    EXPECT_EQ(find(*first, Predicate::nameLike(QStringLiteral("von-nebenan*"))),
              QStringList{"Dokumente/von-nebenan.txt"});
}

TEST_F(FileIndexTest, MetadataQueryDeliversOnTheMainThreadAndNothingAfterStop) {
    const auto index = openIndex();
    MetadataQuery stopped(index);
    // Counts answers of a query that is started and stopped at once. The work may already be under
    // way in the pool, so stopping has to hold back a finished result too.
    int stoppedAnswers = 0;
    QObject::connect(&stopped, &AbstractMetadataQuery::gatheringFinished, [&] { ++stoppedAnswers; });
    stopped.setPredicate(Predicate::nameLike(QStringLiteral("*")));
    stopped.start();
    stopped.stop();

    MetadataQuery query(index);
    int answers = 0;
    // The search runs on another thread; its result has to be passed on to the main thread before
    // the signal is sent, so receivers need no locks.
    QObject::connect(&query, &AbstractMetadataQuery::gatheringFinished, [&] {
        EXPECT_TRUE(Dispatch::isMainThread());
        ++answers;
    });
    // Both clauses must hold. The folder Unterordner has an "e" in its name but is not content,
    // which leaves five files in Dokumente and below.
    query.setPredicate(Predicate::andOf({Predicate::nameLike(QStringLiteral("*e*")),
                                         Predicate::contentTypeTree(QStringLiteral("public.content"))}));
    query.setSearchScopes({path("Dokumente")});
    query.start();
    // The wait runs the event loop, without which the answer could not be delivered to this
    // thread.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answers == 1; }));
    QStringList found = query.results();
    found.sort();
    EXPECT_EQ(found, (QStringList{path("Dokumente/Folien.pptx"), path("Dokumente/Tabelle.ods"),
                                  path("Dokumente/Unterordner/tief.txt"), path("Dokumente/notizen.md"),
                                  path("Dokumente/vertrag-2024.odt")}));
    EXPECT_EQ(query.resultCount(), 5);
    EXPECT_FALSE(query.isGathering());
    // Checked last: the second query was started after the first and has been answered, so a late
    // answer of the first had its chance to arrive.
    EXPECT_EQ(stoppedAnswers, 0) << "a stopped query never answers";
    EXPECT_EQ(stopped.resultCount(), 0);
}

TEST_F(FileIndexTest, StopWhileAStaleIndexRefreshesCancelsTheWait) {
    auto clock = std::make_shared<ManualClock>(1.8e9);
    openIndex(false, clock);
    clock->advance(11 * 60);
    // Opened without settling, so the query below meets an index that is still busy with its
    // refresh.
    const auto index = openIndex(false, clock, false);
    MetadataQuery query(index);
    int answers = 0;
    QObject::connect(&query, &AbstractMetadataQuery::gatheringFinished, [&] { ++answers; });
    query.setPredicate(Predicate::contentTypeTree(QStringLiteral("public.item")));
    query.start();
    // Stopped while it may still be waiting for the refresh. The wait has to end without an answer
    // and must not hold up what comes after.
    query.stop();
    index->waitUntilIdle();
    // A second query on the same index shows that the stopped one blocks nothing. Its delivery
    // also takes the event loop past the point where a stray answer would have come in.
    MetadataQuery later(index);
    later.setPredicate(Predicate::nameLike(QStringLiteral("mai.txt")));
    later.start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !later.isGathering(); }));
    EXPECT_EQ(later.results(), QStringList{path("Mai.txt")});
    EXPECT_EQ(answers, 0);
}

TEST_F(FileIndexTest, TheSharedIndexClosesWithTheApplicationAndNoQueryOutlivesIt) {
    // Another process holds the writer lock: the process-wide index cannot build, and a query waits for it.
    const QString database = FileIndex::defaultOptions().databasePath;
    QDir().mkpath(QFileInfo(database).absolutePath());
    // flock belongs to the open file description, not to the process. A lock taken here through a
    // descriptor of its own therefore keeps the index out just as another process would.
    const int writer = ::open(QFile::encodeName(database + QStringLiteral(".lock")).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    int answers = 0;
    // Made without an index, so it asks for the shared one of the process.
    MetadataQuery waiting;
    QObject::connect(&waiting, &AbstractMetadataQuery::gatheringFinished, [&] { ++answers; });
    waiting.setPredicate(Predicate::nameLike(QStringLiteral("mai.txt")));
    waiting.start();
    // Once the shared index reports that it is preparing, the query is known to be waiting behind
    // the lock.
    ASSERT_TRUE(TestSupport::waitUntil([] { return FileIndex::sharedIsPreparing(); }));

    // What the application's end runs.
    FileIndex::closeShared();
    // The queries' own pool. It has to be idle when closeShared returns, although the lock is
    // still held: the waiting query was called off, not served.
    QThreadPool* queries = Dispatch::concurrentPool(FileIndex::queryPool);
    EXPECT_EQ(queries->activeThreadCount(), 0) << "no query runs on past the end";
    ::close(writer);
    EXPECT_EQ(FileIndex::shared(), nullptr) << "nor is the index opened again";
    MetadataQuery late;
    QObject::connect(&late, &AbstractMetadataQuery::gatheringFinished, [&] { ++answers; });
    late.setPredicate(Predicate::nameLike(QStringLiteral("mai.txt")));
    late.start();
    // First the pool must be done, then pending events are delivered. In the other order a result
    // posted in between would be missed by the count.
    EXPECT_TRUE(queries->waitForDone(60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
    EXPECT_FALSE(FileIndex::sharedIsPreparing());
    // The closed state belongs to the process; without this, later tests in the same run would get
    // no shared index.
    FileIndex::reopenSharedForTesting();
}

// The log lines written while it lives.
class LogLines {
public:
    // The capture is called on whichever thread writes the line, and the index logs from its
    // workers, so the list is guarded by a lock.
    LogLines() {
        Log::setCapture([this](const QString& line) {
            std::lock_guard guard(lock_);
            lines_ << line;
        });
    }
    // The capture holds a pointer to this object and has to be taken off before the list goes
    // away. Declare a LogLines before the index it listens to, so that it outlives it.
    ~LogLines() { Log::setCapture(nullptr); }
    QStringList lines() {
        // Hands out a copy made under the lock; lines that arrive later do not change it.
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    QStringList lines_;
};

TEST_F(FileIndexTest, AQueryDuringTheFirstBuildWaitsForItsEnd) {
    // Asked at once on a fresh home, as a first command line does: the deepest file is found.
    const auto index = openIndex(false, nullptr, false);
    // The file lies two folders down, so an answer given before the walk has finished could miss
    // it.
    EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("tief.txt"))),
              QStringList{"Dokumente/Unterordner/tief.txt"});
}

TEST_F(FileIndexTest, ANewProcessSeesAFileMadeJustBeforeAndAnUnchangedTreeCostsNoWrite) {
    openIndex();
    const QString database = FileIndex::defaultOptions().databasePath;
    // Reads the counter from the database itself, with a store opened for the moment, and not from
    // an index that might hold it in memory.
    const auto generation = [&] {
        QString problem;
        return FileIndexStore::open(database, &problem)->meta(QStringLiteral("generation"));
    };
    const auto before = generation();
    openIndex();
    // A run that finds the tree as stored must leave the counter alone, since other processes take
    // a new value as a sign that their own copy is behind.
    EXPECT_EQ(generation(), before) << "nothing changed, nothing written";

    TestSupport::writeFile(path("Dokumente/Unterordner/neu.txt"), "x");
    // No time limit has to run out here: a process that starts without a running watcher looks at
    // the tree before it answers.
    EXPECT_EQ(find(*openIndex(false, nullptr, false), Predicate::nameLike(QStringLiteral("neu.txt"))),
              QStringList{"Dokumente/Unterordner/neu.txt"});
}

TEST_F(FileIndexTest, ChangesReachTheNextProcessThroughTheDeltaWithoutRewritingTheSnapshot) {
    openIndex();
    const QString database = FileIndex::defaultOptions().databasePath;
    const QString snapshot = database + QStringLiteral(".names");
    // Inode and size together show a rewrite: a file replaced by renaming gets another inode, and
    // one written on at its end another size.
    const auto identity = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(snapshot).constData(), &st);
        return std::pair{st.st_ino, st.st_size};
    };
    const auto written = identity();
    const auto generation = NameTableSnapshot::generation(snapshot);
    ASSERT_TRUE(generation);

    // One file added and one removed, because a delta has to carry deletions too; additions alone
    // could be found by looking for new entries.
    TestSupport::writeFile(path("Dokumente/Unterordner/neu.txt"), "x");
    QFile::remove(path("Dokumente/notizen.md"));
    EXPECT_EQ(find(*openIndex(), Predicate::nameLike(QStringLiteral("neu.txt"))),
              QStringList{"Dokumente/Unterordner/neu.txt"});
    EXPECT_EQ(identity(), written) << "the one-shot process left the snapshot as it was";
    // The snapshot still names its old generation. The newer state comes from the delta laid over
    // it.
    EXPECT_EQ(NameTableSnapshot::generation(snapshot), generation);
    EXPECT_TRUE(NameTableSnapshot::deltaHoldsRecords(snapshot + QStringLiteral(".delta")));

    // The next process starts from the snapshot and the delta, and sees both changes.
    const auto next = openIndex();
    EXPECT_EQ(find(*next, Predicate::nameLike(QStringLiteral("neu.txt"))),
              QStringList{"Dokumente/Unterordner/neu.txt"});
    // The snapshot still holds this name, so its absence shows that the removal was applied from
    // the delta.
    EXPECT_TRUE(find(*next, Predicate::nameLike(QStringLiteral("notizen.md"))).isEmpty());
    EXPECT_EQ(identity(), written);
}

TEST_F(FileIndexTest, ARunningIndexMapsAFreshSnapshotOnceChangesRest) {
    auto clock = std::make_shared<ManualClock>(1.8e9);
    const auto running = openIndex(true, clock);
    const QString database = FileIndex::defaultOptions().databasePath;
    const QString snapshot = database + QStringLiteral(".names");
    // The generation the database holds at this moment, as text.
    const auto stored = [&] {
        QString problem;
        return FileIndexStore::open(database, &problem)->meta(QStringLiteral("generation")).value_or(QString());
    };
    TestSupport::writeFile(path("Dokumente/beim-laufen.txt"), "x");
    // The change must have been taken in before the clock moves; otherwise the quiet time would be
    // counted from a moment when there was nothing to write yet.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return find(*running, Predicate::nameLike(QStringLiteral("beim-laufen*"))).size() == 1; }));
    // Lets the changes count as rested without waiting for real minutes.
    clock->advance(400);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return QString::number(NameTableSnapshot::generation(snapshot).value_or(0)) == stored(); }));
    // Asked again afterwards, since the running index may now be working from the new file.
    EXPECT_EQ(find(*running, Predicate::nameLike(QStringLiteral("beim-laufen*"))),
              QStringList{"Dokumente/beim-laufen.txt"});
}

TEST_F(FileIndexTest, ARunningIndexWhoseSnapshotIsCutUnderItReadsTheDatabaseAndWritesItAnew) {
    auto clock = std::make_shared<ManualClock>(1.8e9);
    const auto running = openIndex(true, clock);
    const QString snapshot = FileIndex::defaultOptions().databasePath + QStringLiteral(".names");
    const Predicate query = Predicate::nameLike(QStringLiteral("notizen*"));
    // Read once before the cut, so the table is known to answer from the intact file.
    ASSERT_EQ(find(*running, query), QStringList{"Dokumente/notizen.md"});
    // Cutting a mapped file takes away the pages behind the mapping. Touching them raises SIGBUS,
    // which the running index must survive, and it must still answer.
    ASSERT_EQ(::truncate(QFile::encodeName(snapshot).constData(), 0), 0);

    EXPECT_EQ(find(*running, query), QStringList{"Dokumente/notizen.md"})
        << "the search that meets the cut pages is answered from the table read anew";
    // Once changes rest, the cut file is replaced by a whole one. Time moves on at every look: the table
    // read anew counts as a change when it lands, and on a busy machine that can be after a single step.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        clock->advance(60);
        // Loaded into a table of its own, to judge the file on disk apart from the running index.
        // The count has to agree as well, as a readable file could still be an earlier or partial
        // state.
        NameTable table;
        return NameTableSnapshot::load(table, snapshot).has_value() &&
               table.view().aliveCount() == running->itemCount();
    }));
    EXPECT_EQ(find(*running, query), QStringList{"Dokumente/notizen.md"});
}

TEST_F(FileIndexTest, ARunningWatcherKeepsTheIndexFreshForOneShotProcesses) {
    const auto running = openIndex(true);
    // The mark of a watching index. Other processes see by it that the stored state is being kept
    // up to date.
    const QString keeper = FileIndex::defaultOptions().databasePath + QStringLiteral(".keeper");
    ASSERT_TRUE(QFileInfo::exists(keeper));
    const QString made = TestSupport::writeFile(path("Dokumente/vom-laufenden.txt"), "x");
    // Once the running index finds the file it has taken the change in, so the one-shot process
    // can be expected to see it.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return find(*running, Predicate::nameLike(QStringLiteral("vom-laufenden*"))).size() == 1; }));
    // A command line next to it answers from what the running one stored, without a refresh of its own.
    const auto once = openIndex(false, nullptr, false);
    // Ready straight after opening, though nobody waited for it to settle: with a keeper present
    // there is no refresh to run first.
    EXPECT_TRUE(once->isReady());
    EXPECT_EQ(find(*once, Predicate::nameLike(QStringLiteral("vom-laufenden*"))),
              QStringList{"Dokumente/vom-laufenden.txt"});
}

TEST_F(FileIndexTest, AWatchingIndexAskedToTakeInChangesFindsAFileMadeAMomentAgo) {
    // The clock stands still, so nothing here can depend on a time limit running out.
    const auto running = openIndex(true, std::make_shared<ManualClock>(1.8e9));
    for (const QString& name :
         {QStringLiteral("eben-gemacht.txt"), QStringLiteral("Unterordner/gleich-danach.txt")}) {
        TestSupport::writeFile(path("Dokumente/" + name), "x");
        // Asked at once, well within the watches' quiet spell.
        ASSERT_TRUE(running->takeInChanges(30)) << name.toStdString();
        // Patterns are matched against names without folders, so the last part is cut out:
        // "Unterordner/gleich-danach.txt" is asked for as "gleich-danach.txt".
        EXPECT_EQ(find(*running, Predicate::nameLike(name.section('/', -1))),
                  QStringList{"Dokumente/" + name});
    }
    EXPECT_TRUE(openIndex(false, nullptr, false)->takeInChanges(0)) << "nothing to take in without watches";
}

TEST_F(FileIndexTest, AOneShotBesideTheKeeperOnlyReads) {
    // A still clock: the keeper never finds its changes resting, so the snapshot is only ever written here.
    const auto running = openIndex(true, std::make_shared<ManualClock>(1.8e9));
    const QString database = FileIndex::defaultOptions().databasePath;
    TestSupport::writeFile(path("Dokumente/neben-dem-laufenden.txt"), "x");
    const Predicate query = Predicate::nameLike(QStringLiteral("neben-dem-laufenden*"));
    // Together with the wait for idleness after it, this makes sure that the keeper has stored the
    // file and is done writing before the delta is removed.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return find(*running, query).size() == 1; }));
    running->waitUntilIdle();
    // Without the delta the snapshot lags the database: the one-shot reads the database, and used to
    // catch up under the writer lock and write the snapshot anew on its way out.
    QFile::remove(database + QStringLiteral(".names.delta"));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(database + QStringLiteral(".names")).constData(), &before), 0);
    // Opened without O_CREAT: the lock file must already be there from the running index, or the
    // test would hold a lock nobody else looks at.
    const int writerLock = ::open(QFile::encodeName(database + QStringLiteral(".lock")).constData(), O_RDWR);
    ASSERT_GE(writerLock, 0);
    ASSERT_EQ(::flock(writerLock, LOCK_EX), 0); // the keeper, writing

    auto once = openIndex(false, nullptr, false);
    EXPECT_EQ(find(*once, query), QStringList{"Dokumente/neben-dem-laufenden.txt"});
    std::atomic<bool> idle{false};
    // The wait runs on a thread of its own. Should the one-shot hang on the writer lock, the test
    // reports it and can still release the lock, after which the thread comes to its end and can
    // be joined.
    std::thread waiting([&] {
        once->waitUntilIdle();
        idle = true;
    });
    EXPECT_TRUE(TestSupport::waitUntil([&] { return idle.load(); })) << "it waited for the writer lock";
    ::flock(writerLock, LOCK_UN);
    ::close(writerLock);
    waiting.join();
    // Closed before the second look at the file, because a snapshot would be written on the way
    // out.
    once.reset();

    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(database + QStringLiteral(".names")).constData(), &after), 0);
    // Inode and both parts of the time must agree: a replaced file gets a new inode, and one
    // rewritten in place a new time.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(FileIndexTest, AMissingRefusedOrOlderSnapshotIsWrittenAgain) {
    openIndex();
    const QString snapshot = FileIndex::defaultOptions().databasePath + QStringLiteral(".names");
    ASSERT_TRUE(QFileInfo::exists(snapshot));
    QFile original(snapshot);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Kept in memory so that the "refused" case can start from the real beginning of a good file.
    const QByteArray good = original.readAll();
    original.close();
    // Three ways for a snapshot to be of no use: it is gone; its first 200 bytes are genuine but
    // the rest is filled with "x" at the same length; or it is well formed but holds an empty
    // table with generation 1, behind the database.
    const QList<std::pair<const char*, std::function<void()>>> damages = {
        {"missing", [&] { QFile::remove(snapshot); }},
        {"refused",
         [&] { TestSupport::writeFile(snapshot, good.left(200) + QByteArray(good.size() - 200, 'x')); }},
        {"older",
         [&] {
             NameTable table;
             NameTableSnapshot::save(table, snapshot, 1);
         }},
    };
    for (const auto& [name, damage] : damages) {
        damage();
        // This run has to notice the damage, answer from the database and leave a new snapshot
        // when it closes.
        openIndex();
        NameTable table;
        EXPECT_TRUE(NameTableSnapshot::load(table, snapshot).has_value()) << name;
        // The count rules out the case where the file loads but is still the empty table of the
        // "older" case.
        EXPECT_EQ(table.view().aliveCount(), openIndex()->itemCount()) << name;
    }
}

TEST_F(FileIndexTest, TwoProcessesBuildingOneTreeStoreEveryEntryOnce) {
    FileIndex::Options options = FileIndex::defaultOptions();
    options.watch = false;
    options.reportProgress = false;
    const auto first = FileIndex::open(options);
    // Opened before the first one is waited for, so the two builds can overlap. They share the
    // database and must agree on who writes.
    const auto second = FileIndex::open(options);
    first->waitUntilIdle();
    second->waitUntilIdle();
    QString problem;
    const auto store = FileIndexStore::open(options.databasePath, &problem);
    ASSERT_TRUE(store);
    // Read back from the store alone, as a later process without the snapshot would.
    QStringList paths;
    // Collected by id first, because an item knows just its own name and its parent's id, and the
    // path has to be put together from the chain.
    std::map<std::uint32_t, FileIndexStore::Item> items;
    store->forEachItem([&](const FileIndexStore::Item& item) { items[item.id] = item; });
    for (const auto& [id, item] : items) {
        QString full = QString::fromStdString(item.name);
        // Climbs until a parent is not among the items, which is the case above a root. For a file
        // in a subfolder of the root this puts the folder's name in front first, then the root's.
        for (auto up = items.find(item.parent); up != items.end(); up = items.find(up->second.parent))
            full = QString::fromStdString(up->second.name) + QLatin1Char('/') + full;
        paths << full;
    }
    // A set drops repeats, so equal sizes mean that no path is stored twice, even under different
    // ids.
    const QStringList unique(QSet<QString>(paths.begin(), paths.end()).values());
    EXPECT_EQ(paths.size(), unique.size());
    // The tables in memory must have the same number of entries as the store, for the index that
    // built as well as for the one that came second.
    EXPECT_EQ(first->itemCount(), std::size_t(paths.size()));
    EXPECT_EQ(second->itemCount(), std::size_t(paths.size()));
}

TEST_F(FileIndexTest, ADamagedPageInTheDatabaseSetsItAsideAndBuildsAnew) {
    openIndex();
    const QString database = FileIndex::defaultOptions().databasePath;
    // Every page but the first (the header and the schema) is overwritten.
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Makes sure there are pages behind the first one to damage.
    ASSERT_GT(file.size(), 4 * 4096);
    file.seek(4096);
    // The intact first page lets the file still open as a database, so the damage is met only when
    // the data is read.
    file.write(QByteArray(file.size() - 4096, '\x5a'));
    file.close();
    // Not in the old database, so finding it shows that the index was built from the tree and not
    // patched up from remains.
    TestSupport::writeFile(path("Dokumente/danach.txt"), "x");

    LogLines log;
    const auto index = openIndex();
    EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("danach.txt"))),
              QStringList{"Dokumente/danach.txt"});
    EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("tief.txt"))),
              QStringList{"Dokumente/Unterordner/tief.txt"});
    // The broken file is kept under another name and not deleted.
    EXPECT_TRUE(QFileInfo::exists(database + QStringLiteral(".defekt")));
    EXPECT_TRUE(log.lines().join('\n').contains(QStringLiteral("Dateiindex beschädigt, wird neu aufgebaut")))
        << log.lines().join('\n').toStdString();
}

TEST_F(FileIndexTest, DamageInsideTheFileIsFoundByACheckAfterAnUncleanEndOrAWeekLater) {
    struct Case {
        // The flag leaves the mark of an unclean end in place; the days move the clock. Each case
        // uses one of the two, so each reason for a check is shown to be enough by itself.
        const char* behaviour;
        bool uncleanEnd;
        double daysLater;
    };
    const QList<Case> cases = {{"the run before did not end cleanly", true, 0},
                               {"the last check is a week old", false, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const QString database = FileIndex::defaultOptions().databasePath;
        // The cases run in one test home, so the second one has to start without the database and
        // side files of the first.
        QDir(QFileInfo(database).absolutePath()).removeRecursively();
        auto clock = std::make_shared<ManualClock>(1.8e9);
        openIndex(false, clock);
        // The word index's term records are read by no start and no refresh: only a check finds a page
        // of them damaged.
        int page = 0, pageSize = 0;
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
            sqlite3_stmt* s = nullptr;
            // The root page of the table is where its tree begins, so harm done there is sure to
            // hit the table.
            sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'texts'", -1, &s, nullptr);
            if (sqlite3_step(s) == SQLITE_ROW) page = sqlite3_column_int(s, 0);
            sqlite3_finalize(s);
            sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr);
            if (sqlite3_step(s) == SQLITE_ROW) pageSize = sqlite3_column_int(s, 0);
            sqlite3_finalize(s);
            sqlite3_close(db);
        }
        // Page 1 holds the file header and the schema, and 0 would mean that the table was not
        // found; neither may be overwritten here.
        ASSERT_GT(page, 1);
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Pages are numbered from 1, so page 5 of 4096 bytes begins at byte 16384. The header of a
        // tree page lies at its start, and sixteen bytes are enough to spoil it.
        file.seek(qint64(page - 1) * pageSize);
        file.write(QByteArray(16, '\xff'));
        file.close();
        // A clean end would have removed this mark; writing it by hand plays a process that was
        // killed.
        if (c.uncleanEnd) TestSupport::writeFile(database + QStringLiteral(".session"), "1");
        // Eight days are 691200 seconds, one day past the week. In the first case the clock does
        // not move.
        clock->advance(c.daysLater * 24 * 3600);

        // A one-shot process leaves the check to one that lives on, and the mark with it.
        openIndex(false, clock);
        // The damage is still in place but unnoticed, so nothing has been set aside yet.
        EXPECT_FALSE(QFileInfo::exists(database + QStringLiteral(".defekt")));

        LogLines log;
        // A watching index lives on and therefore does the check. Settling waits until the check
        // and the rebuild it leads to are over.
        const auto index = openIndex(true, clock);
        EXPECT_TRUE(QFileInfo::exists(database + QStringLiteral(".defekt")));
        EXPECT_EQ(log.lines().filter(QStringLiteral("Dateiindex-Prüfung")).size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("tief.txt"))),
                  QStringList{"Dokumente/Unterordner/tief.txt"});
    }
}

TEST_F(FileIndexTest, AFolderTooDeepForItsPathIsListedButNotEnteredAndThatIsSaidOnce) {
    // Eighteen nested folders of 250-byte names, each with one file: the paths pass PATH_MAX on the way.
    const std::string level(250, 'd');
    const QByteArray top = QFile::encodeName(path(QStringLiteral("Tief")));
    ASSERT_EQ(::mkdir(top.constData(), 0700), 0);
    // From here the test works with descriptors, because mkdirat and openat need just the last
    // name. A full path would be refused once it is too long.
    int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY);
    int expected = 0;
    std::size_t length = static_cast<std::size_t>(top.size());
    for (int i = 0; i < 18; ++i) {
        ASSERT_EQ(::mkdirat(fd, level.c_str(), 0700), 0);
        const int inner = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(inner, 0);
        ::close(fd);
        fd = inner;
        // Follows the length the full path would have: a slash and 250 bytes more per level.
        length += 1 + level.size();
        const std::string file = "tiefe-" + std::to_string(i) + ".txt";
        ::close(::openat(fd, file.c_str(), O_CREAT | O_WRONLY, 0600));
        // With a top folder of 60 bytes, level 16 comes to 60 + 16 * 251 = 4076 and still fits
        // below 4096; level 17 comes to 4327 and does not. That would make 16 files.
        if (length < PATH_MAX) ++expected; // its folder can be entered
    }
    ::close(fd);
    // The limit has to fall somewhere inside the chain; otherwise one of the two sides would go
    // untested.
    ASSERT_GT(expected, 0);
    ASSERT_LT(expected, 18);

    LogLines log;
    const auto index = openIndex();
    std::atomic<bool> cancelled{false};
    EXPECT_EQ(index->query(Predicate::nameLike(QStringLiteral("tiefe-*.txt")), {}, cancelled)->size(), expected);
    // A second walk meets the same deep folder again and must stay silent about it.
    index->refresh();
    index->waitUntilIdle();
    const QStringList said = log.lines().filter(QStringLiteral("zu tief verschachtelt"));
    ASSERT_EQ(said.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(said.front().contains(QStringLiteral("(Pfad ab 4096 Byte)"))) << said.front().toStdString();
}

TEST_F(FileIndexTest, AnUnwritableCacheFolderBuildsTheIndexInTheRuntimeFolderForThisRun) {
    const QString cache = AppPaths::cacheHome() + QStringLiteral("/Tastlin");
    // A plain file takes the place of the cache folder. Unlike missing permissions, this stops
    // root from creating the folder as well.
    QDir(cache).removeRecursively();
    TestSupport::writeFile(cache, "kein Ordner");
    LogLines log;
    const auto index = openIndex();
    // Falling back to another place is no error for the caller; it is told in the log alone.
    EXPECT_TRUE(index->error().isEmpty()) << index->error().toStdString();
    EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("tief.txt"))),
              QStringList{"Dokumente/Unterordner/tief.txt"});
    EXPECT_TRUE(QFileInfo::exists(AppPaths::tempFolder() + QStringLiteral("/index.sqlite")));
    const QStringList said = log.lines().filter(QStringLiteral("nicht beschreibbar"));
    ASSERT_EQ(said.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(said.front().contains(AppPaths::tempFolder())) << said.front().toStdString();
    // The file in the way must not be removed or overwritten to make room.
    QFile kept(cache);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kein Ordner"));
}

TEST_F(FileIndexTest, AContentQueryOnAFreshIndexWaitsForTheTextsAsANameQueryWaitsForTheBuild) {
    // The many small files give the text indexing enough work that an early answer would come
    // before the last file was read.
    for (int i = 0; i < 300; ++i)
        TestSupport::writeFile(path(QStringLiteral("Texte/text-%1.txt").arg(i)), "Wörter ohne Belang");
    TestSupport::writeFile(path(QStringLiteral("Texte/zzz.txt")), "Der Vertragsentwurf liegt bei.");
    const auto index = openIndex(false, nullptr, false);
    // Names are known before the texts are, so waiting for the build of the names alone would not
    // be enough here.
    EXPECT_EQ(find(*index, Predicate::contentLike(QStringLiteral("vertrag*"))), QStringList{"Texte/zzz.txt"});
}

TEST_F(FileIndexTest, AnIndexOfAnEarlierLayoutIsBuiltAnewAndAnswers) {
    const QString database = FileIndex::defaultOptions().databasePath;
    QDir().mkpath(QFileInfo(database).absolutePath());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
        // Marked as built and filled with one item and one text that exist nowhere in the tree. If
        // the old rows were trusted or carried over, the last two queries of the test would find
        // them.
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA journal_mode=WAL;"
                               "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;"
                               "INSERT INTO meta VALUES('built', '1'), ('generation', '5');"
                               "CREATE TABLE items(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT, folded TEXT);"
                               "INSERT INTO items VALUES(1, 0, '/nirgends', 'nirgends');"
                               "CREATE VIRTUAL TABLE contents USING fts5(body, content = '', columnsize = 0);"
                               "INSERT INTO contents(rowid, body) VALUES(1, 'alte woerter');"
                               "PRAGMA user_version=7;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const auto index = openIndex();
    EXPECT_TRUE(index->error().isEmpty()) << index->error().toStdString();
    EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("tief.txt"))),
              QStringList{"Dokumente/Unterordner/tief.txt"});
    // The texts have to be read again too, not just the names.
    EXPECT_EQ(find(*index, Predicate::contentLike(QStringLiteral("mietver*"))),
              QStringList{"Dokumente/notizen.md"});
    EXPECT_EQ(find(*index, Predicate::contentLike(QStringLiteral("woerter"))), QStringList{});
    EXPECT_EQ(find(*index, Predicate::nameLike(QStringLiteral("nirgends"))), QStringList{});
}

TEST_F(FileIndexTest, AFullDiskIsLoggedOnceAndALaterProcessCompletesTheIndex) {
    const QString folder = AppPaths::cacheFolder();
    FileIndex::Options options = FileIndex::defaultOptions();
    options.watch = false;
    options.reportProgress = false;
    // A thousand entries need far more room than the page limit below allows.
    for (int i = 0; i < 1000; ++i)
        TestSupport::writeFile(path(QStringLiteral("Viele/datei-%1.txt").arg(i)), "x");
    {
        LogLines log;
        options.maxDatabasePages = 14;
        const auto full = FileIndex::open(options);
        full->waitUntilIdle();
        const QStringList lines = log.lines();
        // All lines are counted, unfiltered: after the first refusal the remaining writes must
        // neither be tried with a message each nor cause other complaints.
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.front().contains(QStringLiteral("Dateiindex kann nicht geschrieben werden (") +
                                           folder + QStringLiteral("): database or disk is full")))
            << lines.front().toStdString();
    }
    // Takes the limit away, as if space had been freed. The database is the same, so folders cut
    // off by the full disk must not be marked there as read.
    options.maxDatabasePages = 0;
    const auto later = FileIndex::open(options);
    later->waitUntilIdle();
    EXPECT_EQ(find(*later, Predicate::nameLike(QStringLiteral("datei-299.txt"))),
              QStringList{"Viele/datei-299.txt"});
}

TEST_F(FileIndexTest, AFolderTheUserMadeReadOnlyIsLeftAsItIs) {
    // The folder the database lives in, under its default path.
    const QString folder = QFileInfo(FileIndex::defaultOptions().databasePath).absolutePath();
    // Read and enter, but no writing, as a user might set it.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    openIndex();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type and keeps the permission bits, so opening an index must not
    // have widened them to get its way.
    EXPECT_EQ(st.st_mode & 07777, 0500u);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

// Once the program's shutdown began nothing opens the process-wide index any more: a late query (a check
// started just before the quit) finds nothing and leaves no database behind, while the folders it would
// live in may already be going away.
TEST(FileIndexSharedTest, NothingOpensTheSharedIndexOnceShutdownBegan) {
    const QString database = FileIndex::defaultOptions().databasePath;
    FileIndex::closeShared();
    // Removed after the index is closed; if the file is there again later, the late query has made
    // it.
    QFile::remove(database);
    EXPECT_EQ(FileIndex::shared(), nullptr);
    MetadataQuery late(nullptr);
    int answers = 0;
    QObject::connect(&late, &AbstractMetadataQuery::gatheringFinished, [&] { ++answers; });
    late.setPredicate(Predicate::nameLike(QStringLiteral("*")));
    late.start();
    // Gives the late query time to run and its answer time to be delivered, so the zero below
    // means something.
    Dispatch::pump(0.5, 0.02);
    EXPECT_FALSE(QFile::exists(database));
    EXPECT_EQ(answers, 0);
    FileIndex::reopenSharedForTesting();
}

TEST_F(FileIndexTest, RunningOutOfWatchesIsSaidOnceWithTheFiguresAndTheRemedy) {
    // The shortage is kept for the whole process, so it has to be empty at first for the text
    // checked later to come from this test.
    EXPECT_TRUE(FileIndex::watchShortage().isEmpty());
    LogLines log;
    FileIndex::Options options = FileIndex::defaultOptions();
    options.reportProgress = false;
    // Fewer than the folders to be watched. This brings about the shortage without touching the
    // limit of the system.
    options.maxWatches = 3;
    {
        const auto index = FileIndex::open(options);
        index->waitUntilIdle();
        // A second walk runs into the same limit and must not log it again.
        index->refresh();
        index->waitUntilIdle();
        EXPECT_EQ(index->watchCount(), 3u);
    }
    // Eight folders are entered: the root, Dokumente, Unterordner, Bilder, Archiv, Programme, Sonderfall, Leer.
    const QStringList lines = log.lines().filter(QStringLiteral("inotify"));
    // One line, even though five folders went without a watch. The hidden folder is not entered
    // and so not among the eight.
    ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("fs.inotify.max_user_watches = 3): 3 von 8 Ordnern")))
        << lines.front().toStdString();
    EXPECT_TRUE(lines.front().contains(QStringLiteral("sudo sysctl fs.inotify.max_user_watches=")));
    // Still readable after the index is gone, since the health line is put together without one at
    // hand.
    EXPECT_EQ(FileIndex::watchShortage(),
              QStringLiteral("inotify erschöpft: 3 von 8 Ordnern beobachtet (fs.inotify.max_user_watches = 3 "
                             "erhöhen)"));
    EXPECT_TRUE(AppHealth::indexLine().endsWith(QStringLiteral(" — ") + FileIndex::watchShortage()));
    // A second index in the same process says nothing new.
    FileIndex::open(options)->waitUntilIdle();
    EXPECT_EQ(log.lines().filter(QStringLiteral("inotify")).size(), 1);
}

TEST_F(FileIndexTest, ARelativeRootIsTakenFromTheCurrentFolder) {
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(AppPaths::home()));
    // "baum" becomes home/baum. In "./weiter/../anders" the dots are resolved on the text, without
    // a folder "weiter" having to exist, which gives home/anders. The absolute path stays as it
    // is.
    qputenv("TASTLIN_INDEX_ROOTS", "baum:./weiter/../anders:/absolut");
    const QStringList roots = FileIndex::defaultRoots();
    // Set back before the comparison, so later tests do not run in another folder.
    QDir::setCurrent(before);
    EXPECT_EQ(roots, QStringList({root_, AppPaths::home() + QStringLiteral("/anders"), QStringLiteral("/absolut")}));
}

TEST(FakeMetadataQueryTest, AnswersAfterItsDelayStaysSilentOrIsStopped) {
    // Made from the results and a delay. Without results, as for the silent one below, it stays
    // gathering and does not answer.
    FakeMetadataQuery answering({QStringList{"/x/a.txt"}, 30});
    int answered = 0;
    QObject::connect(&answering, &AbstractMetadataQuery::gatheringFinished, [&] { ++answered; });
    answering.start();
    EXPECT_EQ(answered, 0) << "not before the delay";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answered == 1; }));
    EXPECT_EQ(answering.results(), QStringList{"/x/a.txt"});

    FakeMetadataQuery stopped({QStringList{"/x/b.txt"}, 10});
    int stoppedAnswers = 0;
    QObject::connect(&stopped, &AbstractMetadataQuery::gatheringFinished, [&] { ++stoppedAnswers; });
    stopped.start();
    stopped.stop();
    FakeMetadataQuery silent({std::nullopt, 0});
    silent.start();
    // The later answer of a third query orders the event loop past the stopped one's delay.
    FakeMetadataQuery marker({QStringList{}, 40});
    marker.start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !marker.isGathering(); }));
    EXPECT_EQ(stoppedAnswers, 0);
    // Still gathering is how a caller sees a query that does not come back.
    EXPECT_TRUE(silent.isGathering());
    EXPECT_EQ(stopped.startCount(), 1);
    EXPECT_EQ(stopped.stopCount(), 1);
}

TEST(ContentTypesTest, MimeTypesMapToTheTreeTheQueriesName) {
    useSystemMimeDatabase();
    using namespace ContentTypes;
    struct Case {
        const char* mime;
        std::uint8_t tree;
    };
    // The trees add up as bits: a presentation is content, composite content and presentation at
    // once, a spreadsheet lacks the composite bit. 0 stands for a type that belongs to none of
    // them, as an archive or a program does.
    const QList<Case> cases = {
        {"inode/directory", folder},
        {"application/pdf", content | compositeContent | pdf},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
         content | compositeContent},
        {"application/vnd.oasis.opendocument.text", content | compositeContent},
        {"application/vnd.ms-excel", content | spreadsheet},
        {"application/vnd.oasis.opendocument.spreadsheet", content | spreadsheet},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
         content | compositeContent | presentation},
        {"text/plain", content | text},
        {"text/markdown", content | text},
        {"text/x-csrc", content | text},
        {"application/json", content | text},
        {"image/jpeg", content},
        {"audio/mpeg", content},
        {"video/mp4", content},
        {"application/x-desktop", applicationBundle},
        {"application/zip", 0},
        {"application/x-compressed-tar", 0},
        {"application/x-executable", 0},
        {"application/octet-stream", 0},
    };
    // Compared as int, because an 8-bit value would be printed as a character when a row fails.
    for (const Case& c : cases)
        EXPECT_EQ(int(treeForMimeType(QString::fromUtf8(c.mime))), int(c.tree)) << c.mime;
    EXPECT_EQ(int(treeForEntry("Bericht.PDF", false)), int(content | compositeContent | pdf))
        << "extensions in any case";
    EXPECT_EQ(int(treeForEntry("Makefile", false)), int(content | text)) << "a known name without extension";
    EXPECT_EQ(int(treeForEntry("bericht.pdf", true)), int(folder))
        << "a folder is a folder whatever its name";
    // The type that covers everything is known and asks for no bit, so it gives 0. An unknown one
    // gives no value. Mixing up the two would turn a misspelt type into a search that matches
    // everything.
    EXPECT_EQ(bitsForTreeIdentifier(QStringLiteral("public.item")), std::optional<std::uint8_t>(0));
    EXPECT_EQ(bitsForTreeIdentifier(QStringLiteral("public.nonsense")), std::nullopt);
}

TEST(NameFoldingTest, FoldsCaseAndDropsMarks) {
    // Letters lose their marks and their case, while spaces stay; "Ÿ" becomes a plain "y".
    EXPECT_EQ(NameFolding::fold(QStringLiteral("Mäi Ÿ Ça ÉTÉ")), QStringLiteral("mai y ca ete"));
    EXPECT_EQ(NameFolding::foldUtf8("Rechnung MÄI.pdf"), std::string("rechnung mai.pdf"));
    // Plain ASCII changes in case alone; dash, underscore and digits have to survive, since typed
    // names are compared with them.
    EXPECT_EQ(NameFolding::foldUtf8("ABC-def_1.txt"), std::string("abc-def_1.txt"));
}

TEST(FileIndexQueryTest, TextExpressionsQuoteEveryWordOnItsOwn) {
    // The word index keeps no positions: the words of a text must all be there, typed markup stays words.
    EXPECT_EQ(FileIndexQuery::textExpression(QStringLiteral("vertrag*")), QStringLiteral("\"vertrag\"*"));
    // The typed quotes fall away as separators and leave three words. Each is put in quotes again,
    // so OR is looked for as a word and cannot act as an operator.
    EXPECT_EQ(FileIndexQuery::textExpression(QStringLiteral("a\" OR \"b")),
              QStringLiteral("\"a\" AND \"OR\" AND \"b\""));
    // The star in front is dropped and "herbst-au" splits at the dash. The closing star goes with
    // the last word alone, so "herbst" must occur whole while "au" may go on. The umlaut stays:
    // nothing is folded at this point.
    EXPECT_EQ(FileIndexQuery::textExpression(QStringLiteral("*läuft im herbst-au*")),
              QStringLiteral("\"läuft\" AND \"im\" AND \"herbst\" AND \"au\"*"));
    // Without a word there is no expression. The caller has to take the empty text as "finds
    // nothing" and not hand it to the word index.
    EXPECT_EQ(FileIndexQuery::textExpression(QStringLiteral("*")), QString());
    EXPECT_EQ(FileIndexQuery::textExpression(QStringLiteral("\" - \"*")), QString());
}

} // namespace
