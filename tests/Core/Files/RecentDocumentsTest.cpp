/*
 * Checks how an application's recent files are picked from the XBEL list of recently used files.
 * Matching a recorded program to a desktop entry is tested first on plain values; the remaining
 * tests go through a fixture that writes a list to RecentFiles::storePath() and then asks
 * RecentDocuments about it. The fixture's six small files under docs matter as much as the list,
 * since an entry whose file is gone is left out. An absent, broken or unusual list has to give an
 * empty result together with storeIsReadable() being false.
 */
#include "Core/Files/RecentDocuments.h"
#include "Platform/Desktop/DesktopEntries.h"
#include "Platform/Storage/AppPaths.h"
#include "support/TestApplications.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The entry used for matching. Its id, the last part of that id, its Name and the program in exec
// differ from one another, except that "gedit" is both the program and the id's last part, so a
// row in the matching test can hit one of them at a time.
DesktopEntry editor() {
    DesktopEntry entry;
    entry.id = QStringLiteral("org.gnome.gedit.desktop");
    entry.path = QStringLiteral("/usr/share/applications/org.gnome.gedit.desktop");
    entry.name = QStringLiteral("Texteditor");
    entry.exec = QStringLiteral("/usr/bin/gedit --new-window %U");
    return entry;
}

TEST(RecentDocuments, aRecordedProgramBelongsToAnApplicationByProgramIdOrName) {
    struct Row {
        const char* behaviour;
        const char* name;
        const char* exec;
        bool belongs;
    };
    // A match by name or by exec is enough. "GEDIT" with no exec belongs through the name, while
    // "something" with '/usr/bin/gedit %u' belongs through the program, where the folder, the
    // arguments and the single quotes do not count. Comparison is by whole names, so
    // "gedit-helper" stays out, and two empty fields match nothing.
    const Row rows[] = {
        {"the quoted exec starts the same program", "something", "'/usr/bin/gedit %u'", true},
        {"an unquoted exec starts the same program", "", "gedit %u", true},
        {"the name is the desktop id", "org.gnome.gedit", "'x %u'", true},
        {"the name is the desktop id with its ending", "org.gnome.gedit.desktop", "", true},
        {"the name is the id's last part, case ignored", "GEDIT", "", true},
        {"the name is the entry's Name", "texteditor", "", true},
        {"another program", "vlc", "'vlc %u'", false},
        {"a program whose name merely contains it", "gedit-helper", "'gedit-helper %u'", false},
        {"nothing recorded", "", "", false},
    };
    for (const Row& row : rows) {
        // The third member is left empty, because the rows vary the name and the exec only.
        const RecentFiles::Application recorded{QString::fromUtf8(row.name), QString::fromUtf8(row.exec), {}};
        EXPECT_EQ(RecentDocuments::belongsTo(recorded, editor()), row.belongs) << row.behaviour;
    }
}

class RecentDocumentsStore : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = AppPaths::home();
        // Each test starts without a list. The one about a missing store relies on this and
        // asserts before it writes anything.
        QFile::remove(RecentFiles::storePath());
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
            TestSupport::writeFile(home_ + "/docs/" + name, "x");
    }

    // Wraps the bookmarks in a complete document. Both namespace prefixes are declared here
    // because bookmark() uses them, and an empty argument yields a valid list without entries.
    void writeStore(const QByteArray& bookmarks) {
        TestSupport::writeFile(
            RecentFiles::storePath(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xbel version=\"1.0\"\n"
            "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
            "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
                bookmarks + "</xbel>\n");
    }

    // The bookmark's own times are fixed, so the differences in order come from the times inside
    // `applications`. The href and the applications are inserted as they are, which means callers
    // have to pass text that is already escaped for XML, such as &apos; for a quote.
    QByteArray bookmark(const QString& href, const QByteArray& applications) {
        return "<bookmark href=\"" + href.toUtf8() +
               "\" added=\"2026-01-01T00:00:00Z\" modified=\"2026-01-01T00:00:00Z\">"
               "<info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
               "<bookmark:applications>" +
               applications + "</bookmark:applications></metadata></info></bookmark>\n";
    }

    QString file(const char* name) const { return home_ + "/docs/" + name; }
    QString url(const char* name) const { return QUrl::fromLocalFile(file(name)).toString(); }

    QString home_;
};

TEST_F(RecentDocumentsStore, newestOfTheApplicationFirstExistingLocalFilesOnceEach) {
    // f.txt carries a newer time than the other entries for local files, so it would come first if
    // existence were not checked.
    QFile::remove(file("f.txt"));
    writeStore(
        bookmark(url("a.txt"), "<bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
                               "modified=\"2026-03-01T10:00:00.123456Z\" count=\"1\"/>") +
        // Used by two programs: the editor's own time counts, not the other program's newer one.
        bookmark(url("b.txt"), "<bookmark:application name=\"vlc\" exec=\"&apos;vlc %u&apos;\" "
                               "modified=\"2026-06-01T00:00:00Z\" count=\"1\"/>"
                               "<bookmark:application name=\"org.gnome.gedit\" exec=\"&apos;x %u&apos;\" "
                               "modified=\"2026-01-01T00:00:00Z\" count=\"1\"/>") +
        bookmark(url("c.txt"), "<bookmark:application name=\"vlc\" exec=\"&apos;vlc %u&apos;\" "
                               "modified=\"2026-05-01T00:00:00Z\" count=\"1\"/>") +
        // The same file once more under another spelling, older: offered once, at its newest place.
        bookmark(QStringLiteral("file://") + home_ + QStringLiteral("/docs/./a.txt"),
                 "<bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
                 "modified=\"2025-01-01T00:00:00Z\" count=\"1\"/>") +
        bookmark(url("f.txt"), "<bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
                               "modified=\"2026-07-01T00:00:00Z\" count=\"1\"/>") +
        bookmark("file://otherhost" + home_.toUtf8() + "/docs/c.txt",
                 "<bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
                 "modified=\"2026-08-01T00:00:00Z\" count=\"1\"/>") +
        bookmark("https://example.org/d.txt",
                 "<bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
                 "modified=\"2026-08-01T00:00:00Z\" count=\"1\"/>") +
        // Older writers give seconds since 1970: 1767225600 is 2026-01-01T00:00:00Z, one second later here.
        bookmark(url("e.txt"), "<bookmark:application name=\"Texteditor\" exec=\"&apos;other %u&apos;\" "
                               "timestamp=\"1767225601\" count=\"1\"/>"));

    EXPECT_TRUE(RecentDocuments::storeIsReadable());
    // By the editor's own times a.txt (March) leads, e.txt follows with 00:00:01 on 1 January and
    // b.txt comes last with 00:00:00. Missing are c.txt, which has a local entry from vlc only and
    // a gedit entry on another host, f.txt, which was removed, and the https address.
    EXPECT_EQ(RecentDocuments::forApplication(editor(), 10),
              (QStringList{file("a.txt"), file("e.txt"), file("b.txt")}));
    // The limit cuts the sorted list, so the oldest entry, b.txt, is the one that falls away. A
    // limit of 0 gives an empty list.
    EXPECT_EQ(RecentDocuments::forApplication(editor(), 2), (QStringList{file("a.txt"), file("e.txt")}));
    EXPECT_TRUE(RecentDocuments::forApplication(editor(), 0).isEmpty());
}

TEST_F(RecentDocumentsStore, aMissingOrMalformedStoreIsEmptyAndUnreadable) {
    EXPECT_FALSE(RecentDocuments::storeIsReadable());
    EXPECT_TRUE(RecentDocuments::forApplication(editor(), 10).isEmpty());

    // An entry that would match the editor. It is embedded in the first two broken documents, so
    // an empty result there shows that the whole document was refused and not that it held nothing
    // suitable.
    const QByteArray valid = bookmark(url("a.txt"), "<bookmark:application name=\"gedit\" exec=\"gedit\" "
                                                    "modified=\"2026-03-01T10:00:00Z\" count=\"1\"/>");
    struct Row {
        const char* behaviour;
        QByteArray contents;
    };
    const Row rows[] = {
        {"cut off in the middle",
         "<?xml version=\"1.0\"?><xbel version=\"1.0\">" + valid.left(valid.size() / 2)},
        {"another kind of document", "<?xml version=\"1.0\"?><html>" + valid + "</html>"},
        {"not XML at all", "gedit a.txt\n"},
        {"an empty file", ""},
    };
    for (const Row& row : rows) {
        TestSupport::writeFile(RecentFiles::storePath(), row.contents);
        EXPECT_FALSE(RecentDocuments::storeIsReadable()) << row.behaviour;
        EXPECT_TRUE(RecentDocuments::forApplication(editor(), 10).isEmpty()) << row.behaviour;
    }
    // The counterpart to the empty file above: a well-formed list without bookmarks is readable.
    // Emptiness alone therefore does not make a store unreadable.
    writeStore("");
    EXPECT_TRUE(RecentDocuments::storeIsReadable());
}

TEST_F(RecentDocumentsStore, theListIsParsedOncePerVersionOfTheFile) {
    const QByteArray used = "<bookmark:application name=\"gedit\" exec=\"gedit\" "
                            "modified=\"2026-03-01T10:00:00Z\" count=\"1\"/>";
    const QString path = RecentFiles::storePath();
    writeStore(bookmark(url("a.txt"), used));
    // The time is set by hand because two writes in quick succession could otherwise end up with
    // the same time stamp, and the test would depend on the file system's resolution.
    TestSupport::setModificationTime(path, 1.7e9);
    const auto first = RecentFiles::cached(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(RecentFiles::cached(path), first) << "an unchanged file is not parsed again";
    EXPECT_EQ(RecentDocuments::forApplication(editor(), 10), QStringList{file("a.txt")});

    // Same size, other contents: the new modification time tells.
    writeStore(bookmark(url("b.txt"), used));
    TestSupport::setModificationTime(path, 1.7e9 + 1);
    EXPECT_EQ(RecentDocuments::forApplication(editor(), 10), QStringList{file("b.txt")});
    // Another size at the same time.
    writeStore(bookmark(url("c.txt"), used) + bookmark(url("d.txt"), used));
    // The time equals that of the version before, so only the size, two bookmarks instead of one,
    // can give the change away.
    TestSupport::setModificationTime(path, 1.7e9 + 1);
    EXPECT_EQ(RecentDocuments::forApplication(editor(), 10).size(), 2);
}

// Each target would do harm if it were simply opened and read: a FIFO without a writer blocks the
// opening, /dev/zero never ends, and a folder has no contents to read. The store path is a
// symbolic link to the target, so the check has to look at what the link leads to.
TEST_F(RecentDocumentsStore, aStoreThatIsNoRegularFileIsNotRead) {
    const QString fifo = home_ + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& target : {fifo, QStringLiteral("/dev/zero"), home_ + "/docs"}) {
        // QFile::link does not replace an existing file, so the link from the round before has to
        // go first. Removing it leaves its target alone.
        QFile::remove(RecentFiles::storePath());
        ASSERT_TRUE(QFile::link(target, RecentFiles::storePath()));
        EXPECT_FALSE(RecentDocuments::storeIsReadable()) << target.toStdString();
        EXPECT_TRUE(RecentDocuments::forApplication(editor(), 10).isEmpty()) << target.toStdString();
    }
}

TEST_F(RecentDocumentsStore, byDesktopIdUsesTheInstalledEntryAndAnUnknownIdGivesNothing) {
    TestApplications::write(TestApplications::userFolder() + "/org.gnome.gedit.desktop",
                            "Name=Texteditor\nExec=gedit %U\n");
    // The shared entries are reloaded after the file has been written and before the lookup by id,
    // so that the lookup can find the new entry.
    DesktopEntries::reloadShared();
    writeStore(bookmark(url("a.txt"), "<bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
                                      "modified=\"2026-03-01T10:00:00Z\" count=\"1\"/>"));
    EXPECT_EQ(RecentDocuments::forBundleID("org.gnome.gedit.desktop", 10), QStringList{file("a.txt")});
    EXPECT_TRUE(RecentDocuments::forBundleID("com.example.invented", 10).isEmpty());
    DesktopEntries::reloadShared();
}

} // namespace
