// The uninstaller over a fixture home: which paths it refuses, what it lists beside the entry, sizes
// that never follow links, and moving the listing to the Trash.
#include "Core/System/AppUninstaller.h"
#include "Platform/Desktop/FileTransfer.h"
#include "Platform/Desktop/Trash.h"
#include "Platform/Storage/AppIdentity.h"
#include "Platform/Storage/AppPaths.h"
#include "doubles/Platform/Desktop/FakeProcessTable.h"
#include "support/TestApplications.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using Kind = AppUninstaller::Refusal::Kind;

QString home() {
    return AppPaths::home();
}

// Writes a small application entry and returns its path. The default name begins with a capital,
// unlike the program "zeichner" that most of these entries start, so tests can tell a match on the
// file name from one on Name=.
QString entry(const QString& path, const QByteArray& exec, const QByteArray& name = "Zeichner") {
    return TestApplications::write(path, "Name=" + name + "\nExec=" + exec + "\n");
}

TEST(AppUninstallerCheck, refusesWhatIsNoApplicationOrTheSystemsOrOurOwn) {
    const QString apps = TestApplications::userFolder();
    const QString ours = entry(apps + QStringLiteral("/de.korlumenwerk.Tastlin.desktop"), "tastlin");
    // A copy in another folder, with the suffix doubled, is still recognised as this program.
    // Being ourselves is reported ahead of lying outside the applications folder, which would give
    // noBundleID.
    const QString oursAgain =
        entry(home() + QStringLiteral("/Kopie/de.korlumenwerk.Tastlin.desktop.desktop"), "tastlin");
    // Nothing is left of this name once the suffix is cut off, so there is no identifier to search
    // by.
    const QString nameless = entry(home() + QStringLiteral("/leer/.desktop"), "true");
    // The file is written only so that its folder exists, and goes again before the link is placed
    // there.
    const QString link = TestSupport::writeFile(home() + QStringLiteral("/Verweis/x"), "");
    QFile::remove(link);
    const QString linked = home() + QStringLiteral("/Verweis/passwd.desktop");
    // The link lies in the home folder but leads out of it. The target decides the refusal, while
    // the message names the link itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), linked));
    const QString notAnApplication =
        TestSupport::writeFile(home() + QStringLiteral("/web.desktop"),
                               "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org\n");

    // An empty text means the description is not compared for that row. The row with the repeated
    // "/.." climbs to the root: a home of /tmp/a/home has three slashes and gets three steps up,
    // so a path that begins with the home folder really names /usr/share/applications. Comparing
    // path beginnings alone would take it for the user's own.
    const struct {
        QString path;
        Kind kind;
        QString text;
    } rows[] = {
        {"/Applications/Foo.app/", Kind::notAnApp, "„/Applications/Foo.app/“ ist kein Programm."},
        {"/Applications/Foo.APP", Kind::notAnApp, "„/Applications/Foo.APP“ ist kein Programm."},
        {"/etc/passwd", Kind::notAnApp, "„/etc/passwd“ ist kein Programm."},
        {"/System/Applications/Notes.app", Kind::systemApp,
         "„Notes.app“ gehört zum System und wird nicht angefasst."},
        {"/usr/share/applications/firefox-esr.desktop", Kind::systemApp,
         "„firefox-esr.desktop“ gehört zum System und wird nicht angefasst."},
        {"/opt/zoom/zoom.desktop", Kind::systemApp, {}},
        {"/var/lib/flatpak/exports/share/applications/org.gimp.GIMP.desktop", Kind::systemApp, {}},
        {"/snap/firefox/current/firefox.desktop", Kind::systemApp, {}},
        {AppPaths::dataHome() + "/flatpak/exports/share/applications/org.gimp.GIMP.desktop",
         Kind::systemApp,
         {}},
        {home() + QStringLiteral("/..").repeated(home().count(u'/')) + "/usr/share/applications/x.desktop",
         Kind::systemApp,
         {}},
        {linked, Kind::systemApp, "„passwd.desktop“ gehört zum System und wird nicht angefasst."},
        {"/Applications/Nichts.app", Kind::noBundleID,
         "„Nichts.app“ hat keine Programmkennung — ohne die lassen sich die zugehörigen Dateien nicht sicher "
         "zuordnen."},
        {home() + "/fehlt.desktop", Kind::noBundleID, {}},
        {nameless, Kind::noBundleID, {}},
        {notAnApplication, Kind::noBundleID, {}},
        {ours, Kind::ourselves, "Tastlin kann sich nicht selbst deinstallieren."},
        {oursAgain, Kind::ourselves, {}},
    };
    for (const auto& row : rows) {
        const AppUninstaller::Checked checked = AppUninstaller::check(row.path);
        // This has to stop the test, because the next line reads through the optional.
        ASSERT_TRUE(checked.refusal) << row.path.toStdString();
        EXPECT_EQ(checked.refusal->kind, row.kind) << row.path.toStdString();
        if (!row.text.isEmpty()) {
            EXPECT_EQ(checked.refusal->description(), row.text);
        }
    }
}

TEST(AppUninstallerCheck, anOrdinaryEntryGivesItsDesktopIdAsIdentifier) {
    const QString apps = TestApplications::userFolder();
    const QString plain = entry(apps + QStringLiteral("/org.example.Zeichner.desktop"), "zeichner %F");
    // An entry in a subfolder gets an id with the folder joined by a dash, so kde/notizen.desktop
    // becomes "kde-notizen".
    const QString nested = entry(apps + QStringLiteral("/kde/notizen.desktop"), "notizen");
    // NoDisplay entries are hidden from the list but are applications all the same.
    const QString hidden = TestApplications::write(apps + QStringLiteral("/helfer.desktop"),
                                                   "Name=Helfer\nExec=helfer\nNoDisplay=true\n");
    EXPECT_EQ(AppUninstaller::check(plain).bundleID, QStringLiteral("org.example.Zeichner"));
    EXPECT_EQ(AppUninstaller::check(nested).bundleID, QStringLiteral("kde-notizen"));
    EXPECT_EQ(AppUninstaller::check(hidden).bundleID, QStringLiteral("helfer"));
    EXPECT_TRUE(AppUninstaller::check(hidden).ok());
}

// A name belongs to an identifier when it equals it or goes on with "." or "-".
// "com.apple.NotesMigrator" goes on with "M" and is somebody else's. Letter case counts, and an
// empty identifier matches nothing, although ".hidden" would otherwise count as the empty text
// followed by a dot.
TEST(AppUninstallerMatches, anEntryBelongsOnlyToItsOwnIdentifier) {
    const struct {
        const char* entry;
        const char* id;
        bool expected;
    } rows[] = {
        {"com.apple.Notes", "com.apple.Notes", true},
        {"com.apple.Notes.plist", "com.apple.Notes", true},
        {"com.apple.Notes.savedState", "com.apple.Notes", true},
        {"org.example.App-agent", "org.example.App", true},
        {"com.apple.NotesMigrator", "com.apple.Notes", false},
        {"Notes", "com.apple.Notes", false},
        {"com.apple.NotesX.plist", "com.apple.Notes", false},
        {"COM.APPLE.NOTES", "com.apple.Notes", false},
        {".hidden", "", false},
        {"-x", "", false},
        {"", "", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AppUninstaller::matches(QString::fromUtf8(row.entry), QString::fromUtf8(row.id)),
                  row.expected)
            << row.entry << " / " << row.id;
}

// A fixture home with one application and what it left behind, plus look-alikes that are not its own.
class AppUninstallerListing : public ::testing::Test {
protected:
    // The tests share one home folder, so what an earlier test left in these places would turn up
    // in the next listing.
    void SetUp() override {
        for (const QString& folder :
             {AppPaths::dataHome(), AppPaths::cacheHome(), AppPaths::configHome(), AppPaths::stateHome(),
              home() + QStringLiteral("/.var"), home() + QStringLiteral("/Programme"),
              home() + QStringLiteral("/Apps")})
            FileTransfer::removeTree(folder);
    }
    QString put(const QString& path, const QByteArray& contents = "x") {
        return TestSupport::writeFile(path, contents);
    }
    // Comparing plain string lists checks the order as well and lets a failure print both lists in
    // full.
    static QStringList labels(const QList<AppUninstaller::Item>& items) {
        QStringList result;
        for (const auto& item : items)
            result << item.kind;
        return result;
    }
    static QStringList paths(const QList<AppUninstaller::Item>& items) {
        QStringList result;
        for (const auto& item : items)
            result << item.path;
        return result;
    }
};

// The expected order is the entry, its program, what the identifier finds and last what only the
// name finds. Files whose parent folder carries the identifier are listed as that folder, which is
// why several expectations use QFileInfo(...).path().
TEST_F(AppUninstallerListing, listsTheBundleThenLeftoversByIdentifierThenByName) {
    const QString id = QStringLiteral("org.example.Zeichner");
    // The folder has the program's name apart from letter case, so the whole folder is listed in
    // place of the script alone.
    const QString program =
        TestSupport::writeScript(home() + QStringLiteral("/Programme/Zeichner/zeichner"), "");
    put(home() + QStringLiteral("/Programme/Zeichner/lib/daten.bin"), QByteArray(1000, 'x'));
    // The field code after the program must not end up in the program's path.
    const QString app =
        entry(TestApplications::userFolder() + "/" + id + ".desktop", program.toUtf8() + " %F");

    const QString data = put(AppPaths::dataHome() + "/" + id + "/bilder.db", "12345");
    const QString cache = put(AppPaths::cacheHome() + "/" + id + "/x");
    const QString settings = put(AppPaths::configHome() + "/" + id + ".conf");
    const QString container = put(home() + "/.var/app/" + id + "/config/y");
    const QString state = QFileInfo(put(AppPaths::stateHome() + "/" + id + "/verlauf")).path();
    const QString autostart = put(AppPaths::configHome() + "/autostart/" + id + ".desktop");
    // Another installed entry, though its id begins with this one's.
    put(TestApplications::userFolder() + "/" + id + "-url.desktop");
    // These two carry the program's file name "zeichner" and not the identifier, so they can only
    // come from the second pass and get the longer label.
    const QString byName = put(AppPaths::dataHome() + "/zeichner/z");
    const QString byNameLog = put(AppPaths::cacheHome() + "/zeichner.log");
    // Look-alikes: another application, other letter case, a longer name.
    put(AppPaths::configHome() + "/" + id + "Pro.conf");
    put(AppPaths::cacheHome() + "/ORG.EXAMPLE.ZEICHNER/x");
    // This folder equals the Name= value but not the file name "zeichner", so the search by name
    // does keep to letter case.
    put(AppPaths::configHome() + "/Zeichner/x");
    put(AppPaths::stateHome() + "/zeichner-pro/x");

    const QList<AppUninstaller::Item> items = AppUninstaller::related(app, id);
    const QString byNameLabel = QStringLiteral(" · über den Namen erkannt");
    EXPECT_EQ(paths(items), (QStringList{app, home() + "/Programme/Zeichner", QFileInfo(data).path(),
                                         QFileInfo(cache).path(), settings, home() + "/.var/app/" + id, state,
                                         autostart, QFileInfo(byName).path(), byNameLog}));
    EXPECT_EQ(labels(items), (QStringList{"Programm", "Programm", "Daten", "Zwischenspeicher",
                                          "Einstellungen", "Container", "Zustand", "Startobjekt",
                                          "Daten" + byNameLabel, "Zwischenspeicher" + byNameLabel}));
    // The program folder adds up its files: 1000 bytes of data and the 10 bytes that the script
    // with its empty body takes.
    EXPECT_EQ(items.at(1).bytes, 1000 + 10);
    EXPECT_EQ(items.at(2).bytes, 5);
}

// Several small homes are built up in one test. related() is called directly here, without
// check(), so entries may lie in ~/e, outside the applications folder.
TEST_F(AppUninstallerListing, theNamePassSkipsShortAndSharedNamesAndListsNothingTwice) {
    // An AppImage named like its identifier: both passes find its data folder.
    const QString id = QStringLiteral("org.example.Tool");
    const QString image =
        TestSupport::writeScript(home() + QStringLiteral("/Apps/org.example.Tool.AppImage"), "");
    const QString app = entry(TestApplications::userFolder() + "/" + id + ".desktop", image.toUtf8(), "Tool");
    const QString data = put(AppPaths::dataHome() + "/" + id + "/x");
    const QList<AppUninstaller::Item> items = AppUninstaller::related(app, id);
    EXPECT_EQ(paths(items), (QStringList{app, image, QFileInfo(data).path()}));
    // The plain label shows that the identifier pass claimed the folder first and that the name
    // pass did not add it again.
    EXPECT_EQ(items.back().kind, QStringLiteral("Daten"));

    // Started through a shared launcher, or under a name of three letters: no search by name.
    put(AppPaths::dataHome() + QStringLiteral("/flatpak/repo/x"));
    // Names this short are too likely to belong to something else, so even an exact match is left
    // alone.
    put(AppPaths::configHome() + QStringLiteral("/zed/x"));
    const QString viaFlatpak = entry(home() + QStringLiteral("/e/org.example.Viewer.desktop"),
                                     "/usr/bin/flatpak run org.example.Viewer");
    EXPECT_EQ(paths(AppUninstaller::related(viaFlatpak, QStringLiteral("org.example.Viewer"))),
              QStringList{viaFlatpak});
    const QString shortName = entry(home() + QStringLiteral("/e/dev.zed.Zed.desktop"), "zed");
    EXPECT_EQ(paths(AppUninstaller::related(shortName, QStringLiteral("dev.zed.Zed"))),
              QStringList{shortName});
    // The name of an entry that cannot be read comes from its path, and a system name is spared.
    put(AppPaths::dataHome() + QStringLiteral("/AddressBook/x"));
    // Nothing exists at this path, yet the listing still holds the path itself. The count of 1
    // shows that the AddressBook folder was not added.
    EXPECT_EQ(AppUninstaller::related(QStringLiteral("/Applications/AddressBook.app"),
                                      QStringLiteral("de.korlumenwerk.gibtesnicht"))
                  .size(),
              1);
    // A folder named like the program but shared with others stays: only the program itself goes.
    const QString inBin = TestSupport::writeScript(home() + QStringLiteral("/bin/bin"), "");
    const QString binEntry = entry(home() + QStringLiteral("/e/org.example.Bin.desktop"), inBin.toUtf8());
    EXPECT_EQ(paths(AppUninstaller::related(binEntry, QStringLiteral("org.example.Bin"))),
              (QStringList{binEntry, inBin}));
    // A program outside the home folder is never part of what goes.
    const QString system = entry(home() + QStringLiteral("/e/org.example.Shell.desktop"), "/bin/sh -c true");
    EXPECT_EQ(paths(AppUninstaller::related(system, QStringLiteral("org.example.Shell"))),
              QStringList{system});
}

// A link counts with the length of its target's path and not with what it leads to. With a home of
// /tmp/h, the link to it adds 6 bytes. Following that link would lead the walk back into the
// folder being measured.
TEST_F(AppUninstallerListing, sizesCountLinksAsThemselvesAndStopAfterTheLimit) {
    const QString folder = home() + QStringLiteral("/Groesse");
    FileTransfer::removeTree(folder);
    const QString large = put(home() + QStringLiteral("/gross.bin"), QByteArray(100'000, 'x'));
    put(folder + QStringLiteral("/a.txt"), "1234");
    const QString link = folder + QStringLiteral("/verweis");
    ASSERT_TRUE(QFile::link(large, link));
    const QString linkToFolder = folder + QStringLiteral("/ordnerverweis");
    ASSERT_TRUE(QFile::link(home(), linkToFolder));
    // 4 bytes of text, then the two links by the byte length of their targets. UTF-8 is used
    // because the file system counts bytes and not characters.
    EXPECT_EQ(AppUninstaller::size(folder), 4 + large.toUtf8().size() + home().toUtf8().size());
    EXPECT_EQ(AppUninstaller::size(link), large.toUtf8().size());
    EXPECT_EQ(AppUninstaller::size(large), 100'000);
    // A path that does not exist has size 0 and is no error.
    EXPECT_EQ(AppUninstaller::size(home() + QStringLiteral("/weg")), 0);
    // A NUL names nothing: the walk must not fall back on the folder before it, level after level.
    EXPECT_EQ(AppUninstaller::size(folder + QChar(u'\0') + QStringLiteral("/a.txt")), 0);

    const QString many = home() + QStringLiteral("/Viele");
    FileTransfer::removeTree(many);
    QDir().mkpath(many);
    for (int i = 0; i < 20'010; ++i) {
        // The file is closed at the end of each turn, so its byte is written before the folder is
        // measured and no more than one of the files is open at a time.
        QFile file(many + QLatin1Char('/') + QString::number(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Of the 20'010 one-byte files 20'001 are counted before the walk gives up. For a very large
    // folder the size is therefore a lower bound, and the listing is not held up by it.
    EXPECT_EQ(AppUninstaller::size(many), 20'001);
    FileTransfer::removeTree(many);
}

// moveToTrash() returns the paths it could not move. The first item is the one that fails, so the
// test also shows that the items after it are still handled.
TEST_F(AppUninstallerListing, movingToTheTrashAsksTheApplicationToQuitAndGoesOnPastFailures) {
    const QString program = TestSupport::writeScript(home() + QStringLiteral("/Programme/zeichner"), "");
    // Here the listed item is the folder around the program, so a process must also be matched
    // when its executable lies inside a listed folder.
    const QString folder =
        TestSupport::writeScript(home() + QStringLiteral("/Werkzeug/werkzeug/werkzeug"), "");
    const QString id = QStringLiteral("org.example.Zeichner.desktop");
    // Only processes whose executable is a listed program are asked: not one that merely carries the
    // desktop id or the program's name, nor one without a readable executable.
    auto table = std::make_shared<FakeProcessTable>();
    // Process 101 has the windows 7 and 8 and is asked through them. 102 and 103 have none and get
    // a signal. 104 runs another executable, 105 has none that can be read, and 106 is a different
    // application, so these three are left alone whatever name or desktop id they carry.
    table->apps = {
        {101, "Zeichner", id, {}, {7, 8}, program},
        {102, "Zeichner", id, {}, {}, program},
        {103, "Werkzeug", {}, {}, {}, folder},
        {104, "zeichner", id, {}, {9}, QStringLiteral("/usr/bin/zeichner")},
        {105, "Zeichner", id, {}, {10}, {}},
        {106, "Anderes", QStringLiteral("org.example.Other.desktop"), {}, {11}, "/usr/bin/anderes"}};
    ScopedProcessTable scoped(table);
    // Nothing was ever written here, as if the entry had gone between the listing and the move.
    const QString vanished = home() + QStringLiteral("/weg/zeichner.desktop");
    const QString a = put(AppPaths::dataHome() + QStringLiteral("/org.example.Zeichner/a"));
    const QString b = put(AppPaths::cacheHome() + QStringLiteral("/org.example.Zeichner.log"));
    const QList<AppUninstaller::Item> items{
        AppUninstaller::itemAt(vanished, "Programm"), AppUninstaller::itemAt(program, "Programm"),
        AppUninstaller::itemAt(QFileInfo(folder).path(), "Programm"),
        AppUninstaller::itemAt(QFileInfo(a).path(), "Daten"), AppUninstaller::itemAt(b, "Zwischenspeicher")};

    EXPECT_EQ(AppUninstaller::moveToTrash(items, QStringLiteral("org.example.Zeichner")),
              QStringList{vanished});
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(a).path()));
    EXPECT_FALSE(QFileInfo::exists(b));
    // The trash keeps moved files under their own name in its "files" folder, so the log file was
    // moved there and not deleted.
    EXPECT_TRUE(QFileInfo::exists(Trash::homeTrash() + QStringLiteral("/files/org.example.Zeichner.log")));
    // Both windows of process 101 are closed in one call, and that process is missing from the
    // signals checked next: a process is asked in one way and not in both.
    EXPECT_EQ(table->closed, (QList<QList<std::uint32_t>>{{7, 8}}));
    EXPECT_EQ(table->sent, (QList<FakeProcessTable::Sent>{{102, SIGTERM}, {103, SIGTERM}}));
    EXPECT_TRUE(table->pauses.isEmpty());
}

// A home as a user's looks after a while: browsers, games, scripts, user folders, links between folders
// and entries that only start something installed elsewhere. Each hostile entry is the smallest file that
// shows its case; what may go is the entry, and with the user's own program that program and its leftovers.
class AppUninstallerHostile : public ::testing::Test {
protected:
    void SetUp() override {
        // Entries left by another test would count as installed applications and could claim files
        // that a row expects to see.
        TestApplications::clear();
        // Settings, caches and documents that belong to other programs or to the user. A listing
        // that reaches too far will hit one of these.
        for (const char* path : {"/.config/google-chrome/Default/Preferences",
                                 "/.cache/google-chrome/x",
                                 "/.local/share/lutris/games",
                                 "/.cache/lutris/x",
                                 "/.config/lutris/x",
                                 "/.local/share/epiphany/x",
                                 "/.config/epiphany/x",
                                 "/.config/firejail/x",
                                 "/.config/vim/vimrc",
                                 "/.local/share/vim/x",
                                 "/.cache/vim/x",
                                 "/.var/app/org.mozilla.firefox/profile",
                                 "/.local/share/gnome-shell/x",
                                 "/.config/gnome-session/x",
                                 "/.config/python3/x",
                                 "/.local/share/org.gnome.Epiphany.WebApp_abc/x",
                                 "/Dokumente/brief.txt",
                                 "/Dokumente/Steuer/2024.pdf",
                                 "/Musik/lied.ogg",
                                 "/Music/song.ogg",
                                 "/scripts/other.sh",
                                 "/Klaenge/klaenge/x",
                                 "/.local/share/icons/hicolor/48x48/apps/chrome-abcdefghijklmnop-Default.png",
                                 "/.local/share/icons/hicolor/48x48/apps/chrome-other-Default.png"})
            put(home() + QString::fromLatin1(path));
        // This makes ~/Klaenge the music folder, so a user folder has to be recognised by this
        // file and not only by a familiar name.
        TestSupport::writeFile(AppPaths::configHome() + "/user-dirs.dirs",
                               "XDG_MUSIC_DIR=\"$HOME/Klaenge\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        for (const char* script : {"/Musik/musik.sh", "/Music/music", "/scripts/backup.sh", "/bin/firejail",
                                   "/miniconda3/bin/python3", "/.config/tool", "/Klaenge/klaenge/klaenge",
                                   "/Programme/Maler/maler"})
            TestSupport::writeScript(home() + QString::fromLatin1(script), "");
        // A document with its executable bit set, as everything on a FAT stick is.
        const QString pdf = home() + "/Dokumente/Steuer/2024.pdf";
        QFile::setPermissions(pdf, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // ~/Apps is a link to a shared folder outside the home folder; ~/Verweise/home leads back home.
        TestSupport::writeScript(elsewhere() + "/Shared/Foo/foo", "");
        put(elsewhere() + "/Shared/Foo/fremde-daten");
        // A path through ~/Apps looks as if it were inside the home folder, but its real place is
        // outside, where others use it too.
        QFile::link(elsewhere() + "/Shared", home() + "/Apps");
        QDir().mkpath(home() + "/Verweise");
        // This link makes every file in the home folder reachable under a second path, and it
        // would send a walk that follows links round in circles.
        QFile::link(home(), home() + "/Verweise/home");
        // The system's own vim, which the user copied to change its flags.
        TestApplications::write(TestApplications::systemFolder() + "/vim.desktop", "Name=Vim\nExec=vim %F\n");
        // The nested file has the id "kde-notizen", the same as a user's flat kde-notizen.desktop,
        // so a copy must be recognised by id and not by file name.
        TestApplications::write(TestApplications::systemFolder() + "/kde/notizen.desktop",
                                "Name=Notizen\nExec=notizen\n");
    }
    // One test claims another executable as its own. Left in place, that would make entries
    // starting it count as this program in later tests.
    void TearDown() override { AppIdentity::overrideExecutablePath(std::nullopt); }
    // A sibling of the home folder, so it shares the parent path but is not inside.
    static QString elsewhere() { return QFileInfo(home()).path() + "/elsewhere"; }
    static void put(const QString& path) { TestSupport::writeFile(path, "x"); }
    static QString app(const QString& file, const QByteArray& body) {
        return TestApplications::write(TestApplications::userFolder() + "/" + file, body);
    }
};

// Each row gives an entry and either the refusal it must get or the exact paths listed beside it.
// Files and entries that rows must not touch are created first, followed by the rows themselves.
TEST_F(AppUninstallerHostile, listsOnlyTheApplicationsOwnFilesAndRefusesWhatIsNotTheUsers) {
    const QString ownProgram = TestSupport::writeScript(home() + "/.local/bin/tastlin", "");
    // Lets an entry with any id be recognised as this program by what it starts, as the two
    // starter rows at the end expect.
    AppIdentity::overrideExecutablePath(ownProgram);
    const QString system = "„%1“ gehört zum System und wird nicht angefasst.";
    const QString bundle = "„%1“ hat keine Programmkennung — ohne die lassen sich die zugehörigen Dateien "
                           "nicht sicher zuordnen.";
    const QString notAnApp = "„%1“ ist kein Programm.";
    const QString h = home();
    const QByteArray hb = h.toUtf8();
    // What other applications installed beside the rows' ones, and what they keep.
    app("com.example.Foo.Plugin.desktop", "Name=Foo Plugin\nExec=/usr/bin/true\n");
    app("com.example.Foo-Beta.desktop", "Name=Foo Beta\nExec=/usr/bin/true\n");
    // An autostart entry is matched by its file name too, so this one would look like Foo's own.
    TestApplications::write(AppPaths::configHome() + "/autostart/com.example.Foo.Plugin.desktop",
                            "Name=Foo Plugin\nExec=/usr/bin/true\n");
    app("Godot 4.2.1-mono.desktop", "Name=Godot Mono\nExec=/usr/bin/true\n");
    // For most rows there is something here that could be taken by mistake: a neighbour's data, a
    // work folder with sources, the icon of another theme. If such a file were missing, its row
    // would pass without showing anything.
    for (const char* path :
         {"/.config/com.example.Foo/x", "/.config/com.example.Foo.Plugin/x",
          "/.local/share/com.example.Foo-Beta/x", "/.local/share/Godot 4.2.1-mono/x",
          "/projekte/wetter/.git/HEAD", "/projekte/wetter/main.c", "/Musique/chanson.mp3",
          "/Spiele/spiele/editor.jar", "/Helfer/helfer/dienst.bin", "/.local/share/micromamba/envs/wetter/x",
          "/.config/chromium/Default/x", "/.config/start.conf", "/.var/app/com.spotify.Client/x",
          "/.local/share/icons/Papirus/48x48/apps/org.example.Thema.svg",
          "/.local/share/icons/hicolor/scalable/apps/org.example.Thema.svg",
          "/.local/share/icons/org.example.Thema.png"})
        put(h + QString::fromLatin1(path));
    // The long s in this folder name turns into a plain s under Unicode case folding, which would
    // make the folder equal to the program "musik". The row expects only the program to be listed.
    put(h + QStringLiteral("/Muſik/x"));
    TestSupport::writeScript(h + QStringLiteral("/Muſik/musik"), "");
    for (const char* script :
         {"/projekte/wetter/wetter", "/Musique/musique", "/Anwendungen/Anwendungen.AppImage",
          "/Anwendungen/Krita.AppImage", "/Spiele/spiele/spiele", "/Helfer/helfer/helfer", "/Buero/suite",
          "/.local/bin/micromamba", "/AppImages/chromium.AppImage", "/Spiel/start.sh", "/scripts/spotify.sh"})
        TestSupport::writeScript(h + QString::fromLatin1(script), "");
    // The jar is named only inside a quoted shell command and through "~". It has to be found
    // there, or ~/Spiele/spiele would seem to hold a single application.
    app("spiele-editor.desktop", "Name=Editor\nExec=sh -c \"java -jar ~/Spiele/spiele/editor.jar\"\n");
    // This entry names the file only in TryExec and lies in the autostart folder, so both have to
    // be read to learn that ~/Helfer/helfer is shared.
    TestApplications::write(AppPaths::configHome() + "/autostart/dienst.desktop",
                            "Name=Dienst\nExec=/usr/bin/true\nTryExec=" + hb + "/Helfer/helfer/dienst.bin\n");
    // It starts the same file as the suite-writer row with another option. While this entry is
    // installed, removing the writer must not take the program away.
    app("suite-calc.desktop", "Name=Calc\nExec=" + hb + "/Buero/suite --calc %U\n");
    // An entry kept elsewhere and linked into the applications folder.
    TestSupport::writeScript(h + "/Zeichen/zeichen/zeichen", "");
    put(h + "/Zeichen/zeichen/erweiterung.bin");
    const QString kept = TestApplications::write(h + "/Eintraege/erweiterung.desktop",
                                                 "Name=Erweiterung\nExec=java -jar " + hb +
                                                     "/Zeichen/zeichen/erweiterung.bin\n");
    // The applications folder holds only a link to the entry. Skipping links there would miss that
    // ~/Zeichen/zeichen serves a second application.
    QFile::link(kept, TestApplications::userFolder() + "/erweiterung.desktop");
    // With this entry installed, the name "chromium" is taken, so the portable copy's row must not
    // list ~/.config/chromium.
    TestApplications::write(TestApplications::systemFolder() + "/chromium.desktop",
                            "Name=Chromium\nExec=/usr/bin/chromium %U\n");
    // An installed Flatpak whose export folder is missing from XDG_DATA_DIRS.
    TestApplications::write(
        AppPaths::dataHome() + "/flatpak/exports/share/applications/com.spotify.Client.desktop",
        "Name=Spotify\nExec=/usr/bin/flatpak run com.spotify.Client\nX-Flatpak=com.spotify.Client\n");
    // app() writes the entry while the table is being built, so all the rows' entries are
    // installed together before the first check, and a new row can change the result of an old
    // one. The row with the NUL byte gives the length 14 itself (10 characters of path, the NUL,
    // "/x" and the line end), because a QByteArray made from a plain literal would stop at the
    // NUL.
    const struct {
        QString path; // the entry
        std::optional<Kind> refusal;
        QString text;         // the refusal's description, with %1 for its subject
        // Empty for an accepted row means that the entry alone is listed.
        QStringList expected; // beside the entry, when accepted
    } rows[] = {
        // Web apps and game shortcuts start a program outside the home folder: entry and its own icon only.
        {app("chrome-abcdefghijklmnop-Default.desktop",
             "Name=Kalender\nExec=/opt/google/chrome/google-chrome --profile-directory=Default "
             "--app-id=abcdefghijklmnop\n"),
         {},
         {},
         {h + "/.local/share/icons/hicolor/48x48/apps/chrome-abcdefghijklmnop-Default.png"}},
        {app("net.lutris.celeste-7.desktop", "Name=Celeste\nExec=lutris lutris:rungameid/7\n"), {}, {}, {}},
        {app("org.gnome.Epiphany.WebApp_abc.desktop", "Name=Web\nExec=epiphany --application-mode "
                                                      "--profile=/x/org.gnome.Epiphany.WebApp_abc\n"),
         {},
         {},
         {h + "/.local/share/org.gnome.Epiphany.WebApp_abc"}},
        {app("firefox-jail.desktop", "Name=Firefox\nExec=firejail firefox %u\n"), {}, {}, {}},
        // A launcher or interpreter the user keeps at home is no program of the application's.
        {app("jail.desktop", "Name=Jail\nExec=" + h.toUtf8() + "/bin/firejail firefox %u\n"), {}, {}, {}},
        {app("rechner.desktop", "Name=Rechner\nExec=" + h.toUtf8() + "/miniconda3/bin/python3 -m rechner\n"),
         {},
         {},
         {}},
        {app("werkzeug.desktop", "Name=Werkzeug\nExec=" + h.toUtf8() + "/Programme/Maler/maler " +
                                     h.toUtf8() + "/Dokumente/brief.txt\n"),
         {},
         {},
         {}},
        // User folders are never a program's folder; Name= widens nothing.
        {app("musik.desktop", "Name=Musik\nExec=" + h.toUtf8() + "/Musik/musik.sh\n"),
         {},
         {},
         {h + "/Musik/musik.sh"}},
        {app("music.desktop", "Name=Music\nExec=" + h.toUtf8() + "/Music/music\n"),
         {},
         {},
         {h + "/Music/music"}},
        {app("klaenge.desktop", "Name=Klaenge\nExec=" + h.toUtf8() + "/Klaenge/klaenge/klaenge\n"),
         {},
         {},
         {h + "/Klaenge/klaenge"}},
        {app("scripts.desktop", "Name=Scripts\nExec=" + h.toUtf8() + "/scripts/backup.sh\n"),
         {},
         {},
         {h + "/scripts/backup.sh"}},
        // A folder, a document or the settings folder is no program.
        {app("dokumente.desktop", "Name=Dokumente\nExec=" + h.toUtf8() + "/Dokumente\n"), {}, {}, {}},
        {app("config.desktop", "Name=.config\nExec=" + h.toUtf8() + "/.config\n"), {}, {}, {}},
        {app("steuer.desktop", "Name=Steuer\nExec=" + h.toUtf8() + "/Dokumente/Steuer/2024.pdf\n"),
         {},
         {},
         {}},
        {app("nul.desktop", "Name=Dokumente\nExec=" + h.toUtf8() + QByteArray("/Dokumente\0/x\n", 14)),
         Kind::notAnApp,
         notAnApp,
         {}},
        {app("steuerzeichen.desktop", "Name=X\nExec=" + h.toUtf8() + "/scripts/backup.sh\x01\n"),
         Kind::notAnApp,
         notAnApp,
         {}},
        // Links on the way: the program is not the user's own as it appears.
        {app("foo.desktop", "Name=Foo\nExec=" + h.toUtf8() + "/Apps/Foo/foo\n"), {}, {}, {}},
        {app("tool.desktop", "Name=.config\nExec=" + h.toUtf8() + "/Verweise/home/.config/tool\n"),
         {},
         {},
         {}},
        // The package manager's: a copy of a system entry, Flatpak, Snap.
        {app("vim.desktop", "Name=Vim\nExec=vim -p %F\n"), Kind::systemApp, system, {}},
        {app("kde-notizen.desktop", "Name=Notizen\nExec=notizen --neu\n"), Kind::systemApp, system, {}},
        {app("org.mozilla.firefox.desktop", "Name=Firefox\nExec=/usr/bin/flatpak run --branch=stable "
                                            "--command=firefox org.mozilla.firefox %u\n"),
         Kind::systemApp,
         system,
         {}},
        {app("org.example.Flat.desktop", "Name=Flat\nExec=flat\nX-Flatpak=org.example.Flat\n"),
         Kind::systemApp,
         system,
         {}},
        {app("firefox_firefox.desktop", "Name=Firefox\nExec=env BAMF=1 snap run firefox %U\n"),
         Kind::systemApp,
         system,
         {}},
        {app("org.example.Snapped.desktop", "Name=S\nExec=snapped\nX-SnapInstanceName=snapped\n"),
         Kind::systemApp,
         system,
         {}},
        {"/var/lib/snapd/desktop/applications/firefox_firefox.desktop", Kind::systemApp, system, {}},
        // A short identifier is a name: exact names only, and only beside the user's own program.
        {app("gnome.desktop", "Name=Gnome\nExec=/usr/bin/true\n"), {}, {}, {}},
        // An id that begins another installed one takes nothing that the other claims as well; a version
        // with two dots is no reverse-domain identifier.
        {app("com.example.Foo.desktop", "Name=Foo\nExec=/usr/bin/true\n"),
         {},
         {},
         {h + "/.config/com.example.Foo"}},
        {app("Godot 4.2.1.desktop", "Name=Godot\nExec=/usr/bin/true\n"), {}, {}, {}},
        // A work folder is no program's folder: version control and sources, the user's music, a name
        // that only Unicode folding makes equal.
        {app("wetter.desktop", "Name=Wetter\nExec=" + hb + "/projekte/wetter/wetter\n"),
         {},
         {},
         {h + "/projekte/wetter/wetter"}},
        {app("musique.desktop", "Name=Musique\nExec=" + hb + "/Musique/musique\n"),
         {},
         {},
         {h + "/Musique/musique"}},
        {app("muzik.desktop", "Name=Muzik\nExec=" + h.toUtf8() + "/Muſik/musik\n"),
         {},
         {},
         {h + "/Muſik/musik"}},
        // A folder of other programs: executables no entry starts, one an entry starts through a shell and
        // an interpreter, one an autostart entry tries, one a linked entry starts.
        {app("anwendungen.desktop", "Name=Anwendungen\nExec=" + hb + "/Anwendungen/Anwendungen.AppImage\n"),
         {},
         {},
         {h + "/Anwendungen/Anwendungen.AppImage"}},
        {app("spiele.desktop", "Name=Spiele\nExec=" + hb + "/Spiele/spiele/spiele\n"),
         {},
         {},
         {h + "/Spiele/spiele/spiele"}},
        {app("helfer.desktop", "Name=Helfer\nExec=" + hb + "/Helfer/helfer/helfer\n"),
         {},
         {},
         {h + "/Helfer/helfer/helfer"}},
        {app("zeichen.desktop", "Name=Zeichen\nExec=" + hb + "/Zeichen/zeichen/zeichen\n"),
         {},
         {},
         {h + "/Zeichen/zeichen/zeichen"}},
        // A program another entry starts with other flags, and a tool that runs an environment.
        {app("suite-writer.desktop", "Name=Writer\nExec=" + hb + "/Buero/suite --writer %U\n"), {}, {}, {}},
        {app("wetter-app.desktop",
             "Name=Wetter-App\nExec=" + hb + "/.local/bin/micromamba run -n wetter wetter-app\n"),
         {},
         {},
         {}},
        // The name pass spares a name another installed application goes by, and one that names nothing.
        {app("chromium-portable.desktop", "Name=Chromium\nExec=" + hb + "/AppImages/chromium.AppImage\n"),
         {},
         {},
         {h + "/AppImages/chromium.AppImage"}},
        {app("meinspiel.desktop", "Name=Mein Spiel\nExec=" + hb + "/Spiel/start.sh\n"),
         {},
         {},
         {h + "/Spiel/start.sh"}},
        // Icons of another theme belong to the theme.
        {app("org.example.Thema.desktop", "Name=Thema\nExec=/usr/bin/true\n"),
         {},
         {},
         {h + "/.local/share/icons/org.example.Thema.png",
          h + "/.local/share/icons/hicolor/scalable/apps/org.example.Thema.svg"}},
        // The id of an installed Flatpak: its container is the Flatpak's.
        {app("com.spotify.Client.desktop", "Name=Spotify\nExec=" + hb + "/scripts/spotify.sh\n"),
         {},
         {},
         {h + "/scripts/spotify.sh"}},
        // Outside the user's applications folder, and this program itself.
        {TestApplications::write(h + "/Kopie/zeichner.desktop",
                                 "Name=Z\nExec=" + h.toUtf8() + "/scripts/backup.sh\n"),
         Kind::noBundleID,
         bundle,
         {}},
        {app("starter.desktop", "Name=Starter\nExec=" + ownProgram.toUtf8() + " --show\n"),
         Kind::ourselves,
         "Tastlin kann sich nicht selbst deinstallieren.",
         {}},
        {app("starter-env.desktop", "Name=Starter\nExec=env A=1 " + ownProgram.toUtf8() + " --show\n"),
         Kind::ourselves,
         "Tastlin kann sich nicht selbst deinstallieren.",
         {}},
    };
    for (const auto& row : rows) {
        const std::string where = row.path.toStdString();
        const AppUninstaller::Checked checked = AppUninstaller::check(row.path);
        if (row.refusal) {
            ASSERT_TRUE(checked.refusal) << where;
            EXPECT_EQ(checked.refusal->kind, *row.refusal) << where;
            // A path that is no application is named in full, while the other refusals name only
            // the file.
            const QString subject =
                *row.refusal == Kind::notAnApp ? row.path : QFileInfo(row.path).fileName();
            // The text about this program has no %1, and QString::arg() prints a warning when
            // there is nothing to replace.
            EXPECT_EQ(checked.refusal->description(),
                      row.text.contains("%1") ? row.text.arg(subject) : row.text)
                << where;
            continue;
        }
        // The description in the message is read only when the assertion fails, so it does not
        // touch the empty refusal of an accepted entry.
        ASSERT_TRUE(checked.ok()) << where << ": " << checked.refusal->description().toStdString();
        // The search uses the identifier that check() returned and not one taken from the file
        // name here, the way the two calls are meant to follow each other.
        const QList<AppUninstaller::Item> items = AppUninstaller::related(row.path, checked.bundleID);
        QStringList listed;
        for (const auto& item : items)
            listed << item.path;
        // The entry comes first, and the order of the rest counts too.
        EXPECT_EQ(listed, QStringList{row.path} + row.expected) << where;
    }
    // The leftovers found for a web app and for a user's script carry what they were found by.
    const QString chrome = TestApplications::userFolder() + "/chrome-abcdefghijklmnop-Default.desktop";
    // The icon carries the entry's whole id, but an id without a reverse domain is only a name, so
    // the label says it was found by name.
    EXPECT_EQ(AppUninstaller::related(chrome, "chrome-abcdefghijklmnop-Default").at(1).kind,
              "Symbol · über den Namen erkannt");
    // Of these two only "backup" may be listed. For a plain name an addition such as "-alt" points
    // to something else, unlike for a reverse-domain identifier.
    put(AppPaths::configHome() + "/backup/x");
    put(AppPaths::configHome() + "/backup-alt/x");
    // Two rows' entries start the same script (one with a control character after its name): while they
    // are installed, the script is not backup's own.
    QFile::remove(TestApplications::userFolder() + "/scripts.desktop");
    QFile::remove(TestApplications::userFolder() + "/steuerzeichen.desktop");
    const QString backup = app("backup.desktop", "Name=Backup\nExec=" + h.toUtf8() + "/scripts/backup.sh\n");
    const QList<AppUninstaller::Item> items = AppUninstaller::related(backup, "backup");
    // The entry, the script and the one settings folder: a fourth item would be backup-alt or a
    // stranger's file.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(2).path, AppPaths::configHome() + "/backup");
    EXPECT_EQ(items.at(2).kind, "Einstellungen · über den Namen erkannt");
    // The shared folder and the real folders behind the links are all still there.
    EXPECT_TRUE(QFileInfo::exists(elsewhere() + "/Shared/Foo/fremde-daten"));
}

// The listing is a snapshot and the user may take a while to confirm it. Moving must therefore
// check that each path still holds the thing that was listed, and leave it in place and report it
// when it does not.
TEST_F(AppUninstallerHostile, aFolderSwappedForALinkAfterTheListingIsNotMoved) {
    const QString program = TestSupport::writeScript(home() + "/Programme/Zeichner/zeichner", "");
    put(home() + "/Programme/Zeichner/lib.so");
    const QString data = AppPaths::dataHome() + "/org.example.Zeichner";
    put(data + "/bilder.db");
    const QString settings = AppPaths::configHome() + "/org.example.Zeichner.conf";
    put(settings);
    const QString entry =
        app("org.example.Zeichner.desktop", "Name=Zeichner\nExec=" + program.toUtf8() + "\n");
    const AppUninstaller::Checked checked = AppUninstaller::check(entry);
    ASSERT_TRUE(checked.ok());
    const QList<AppUninstaller::Item> items = AppUninstaller::related(entry, checked.bundleID);
    // The entry, the program folder, the data folder and the settings file, in that order. Three
    // of them are replaced below.
    ASSERT_EQ(items.size(), 4);

    // Between listing and Return: ~/Programme becomes a link to a folder with other data of the same
    // name, the data folder a link to the documents, and the settings file another file.
    ASSERT_TRUE(QDir().rename(home() + "/Programme", home() + "/Programme.alt"));
    put(elsewhere() + "/Fremd/Zeichner/fremde-daten");
    // Here a folder above the item becomes the link. ~/Programme/Zeichner again looks like an
    // ordinary folder, so looking at the last part of the path alone would not notice the change.
    ASSERT_TRUE(QFile::link(elsewhere() + "/Fremd", home() + "/Programme"));
    ASSERT_TRUE(QDir().rename(data, data + ".alt"));
    ASSERT_TRUE(QFile::link(home() + "/Dokumente", data));
    ASSERT_TRUE(QFile::rename(settings, settings + ".alt"));
    // The new file has the same path and the same one byte of contents, so neither of these can
    // tell it from the listed one.
    put(settings);

    // An empty process table keeps the test from looking at the processes really running on the
    // machine.
    ScopedProcessTable table(std::make_shared<FakeProcessTable>());
    // The three replaced items come back as failures in listing order, while the entry, which did
    // not change, is still moved.
    EXPECT_EQ(AppUninstaller::moveToTrash(items, checked.bundleID),
              (QStringList{home() + "/Programme/Zeichner", data, settings}));
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(QFileInfo::exists(elsewhere() + "/Fremd/Zeichner/fremde-daten"));
    // The link itself must stay as well: it was not what the user saw in the listing.
    EXPECT_TRUE(QFileInfo(data).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(home() + "/Dokumente/brief.txt"));
    EXPECT_TRUE(QFileInfo::exists(settings));
    // Following the data link would have put the documents into the trash under their own name.
    EXPECT_FALSE(QFileInfo::exists(Trash::homeTrash() + "/files/Dokumente"));
}

// Builds random entries from difficult parts and checks rules that must hold for any of them, in
// place of exact listings. It covers combinations of program, id, name and other installed
// applications that nobody wrote down as a row.
TEST_F(AppUninstallerHostile, randomEntriesNeverListAnythingOutsideTheApplication) {
    const QString h = home();
    // A mix of the user's own programs, folders, documents, ways through links, shared launchers,
    // bare names, a missing file and a path with a control character.
    const QStringList programs = {h + "/Programme/Maler/maler",
                                  h + "/projekte/maler/maler",
                                  h + "/Musik/musik.sh",
                                  h + "/Klaenge/klaenge/klaenge",
                                  h + "/scripts/backup.sh",
                                  h + "/Apps/Foo/foo",
                                  h + "/Verweise/home/.config/tool",
                                  h + "/Verweise/home/Programme/Maler/maler",
                                  h + "/.config/tool",
                                  h + "/Dokumente",
                                  h + "/Dokumente/Steuer/2024.pdf",
                                  h + "/.config",
                                  h,
                                  h + "/Programme/../Musik/musik.sh",
                                  h + "/miniconda3/bin/python3",
                                  h + "/bin/firejail",
                                  "/bin/sh",
                                  "/usr/bin/env",
                                  "sh",
                                  "firejail",
                                  "python3",
                                  "maler",
                                  "./maler",
                                  "~/Musik/musik.sh",
                                  h + "/fehlt/fehlt",
                                  h + "/Dokumente\x01/x"};
    // Field codes, options, file names and a lone quote, which leaves the command line without a
    // proper end.
    const QStringList arguments = {"%U",      "%f", "--profile", h + "/Dokumente/brief.txt", "sh", "-m", "x",
                                   "\"a b\"", "'",  "%%",        h + "/scripts/other.sh"};
    // Many of these ids equal the name of a folder that must stay, such as "share", "applications"
    // or "Musik". They are used for Name= as well, picked independently of the id.
    const QStringList ids = {"maler",
                             "musik",
                             "klaenge",
                             "Dokumente",
                             "config",
                             "gnome",
                             "org.example.Maler",
                             "org.example",
                             "tool",
                             "backup",
                             "python3",
                             "google-chrome",
                             "x",
                             "share",
                             "Musik",
                             "applications",
                             "org.example.Maler-x",
                             "kde-maler",
                             "local",
                             "cache"};
    for (const char* name :
         {"/.config/maler/x", "/.config/Maler/x", "/.local/share/musik/x", "/.cache/org.example.Maler/x",
          "/.config/org.example/x", "/.local/state/backup.log", "/.config/share/x",
          "/.var/app/org.example.Maler/x", "/.config/applications/x"})
        put(h + QString::fromLatin1(name));
    // A leftover may itself be a link. Listing the link is allowed, but the documents behind it
    // are not.
    QFile::link(h + "/Dokumente", AppPaths::configHome() + "/musik.conf");
    TestSupport::writeScript(h + "/.local/bin/maler", "");
    // A work folder named like its program, and what other installed applications keep.
    TestSupport::writeScript(h + "/projekte/maler/maler", "");
    // This marks the folder as a work folder, although it has the same name as the program in it.
    put(h + "/projekte/maler/.git/HEAD");
    for (const char* name : {"/.config/org.example.Maler.Plugin/x", "/.local/share/org.example.Maler-x.y/x",
                             "/.cache/maler-beta/x"})
        put(h + QString::fromLatin1(name));
    // Other entries, each installed in some rounds: they start the fixture's programs in the ways entries
    // do, and carry ids that begin with the rows' ones.
    const struct {
        QString file;
        QByteArray body;
    } others[] = {
        {TestApplications::userFolder() + "/org.example.Maler.Plugin.desktop",
         "Name=Plugin\nExec=env A=1 " + h.toUtf8() + "/Programme/Maler/maler --plugin\n"},
        {TestApplications::userFolder() + "/maler-beta.desktop",
         "Name=Maler Beta\nExec=sh -c \"" + h.toUtf8() + "/projekte/maler/maler --beta\"\n"},
        {TestApplications::userFolder() + "/kde/klang.desktop",
         "Name=Klang\nExec=/usr/bin/true\nTryExec=" + h.toUtf8() + "/Klaenge/klaenge/klaenge\n"},
        {AppPaths::configHome() + "/autostart/sicherung.desktop",
         "Name=Sicherung\nExec=python3 " + h.toUtf8() + "/scripts/backup.sh\n"},
        {TestApplications::systemFolder() + "/musik-spieler.desktop",
         "Name=Musik\nExec=xterm -e " + h.toUtf8() + "/Musik/musik.sh\n"},
    };

    const QString canonicalHome = QFileInfo(h).canonicalFilePath();
    // Folders that hold the belongings of many applications or of the user. Things inside them may
    // be listed, the folders themselves may not.
    QSet<QString> never{canonicalHome};
    for (const QString& folder : {AppPaths::dataHome(), AppPaths::configHome(), AppPaths::cacheHome(),
                                  AppPaths::stateHome(), h + "/.local/bin", h + "/.local", h + "/Dokumente",
                                  h + "/Musik", h + "/Music", h + "/Klaenge", h + "/bin", h + "/.var/app",
                                  AppPaths::dataHome() + "/applications", AppPaths::dataHome() + "/icons"})
        never.insert(folder);

    // The fixed seed makes a failing round come back on the next run. Adding or moving a call to
    // random changes all the rounds after it.
    QRandomGenerator random(20261218);
    const auto pick = [&](const QStringList& list) { return list.at(random.bounded(int(list.size()))); };
    for (int round = 0; round < 400; ++round) {
        // Only entries are removed between rounds. The files made above stay, since nothing here
        // moves anything to the trash.
        TestApplications::clear();
        QDir(AppPaths::configHome() + "/autostart").removeRecursively();
        // What the installed others are and start, for the invariants below.
        QStringList otherIds;
        QStringList otherFiles;
        QStringList otherPrograms;
        for (const auto& other : others) {
            // Each of the five is installed in about half of the rounds, so the rules are tried
            // with different neighbours.
            if (random.bounded(2) == 0) continue;
            TestApplications::write(other.file, other.body);
            otherFiles << other.file;
            // completeBaseName() cuts only the last suffix, so org.example.Maler.Plugin.desktop
            // keeps the whole id "org.example.Maler.Plugin".
            otherIds << QFileInfo(other.file).completeBaseName();
            // Cutting at blanks, "=" and quotes finds a program wherever it stands: after env, in
            // TryExec, or in the quoted command of sh -c. Only words under the home folder matter,
            // as nothing else may be listed anyway.
            for (const QString& word : QString::fromUtf8(other.body).split(QRegularExpression("[\\s=\"]+")))
                if (word.startsWith(h + "/")) otherPrograms << word;
        }
        // The line above added "klang" for this file, but its id includes the subfolder, so that
        // form is added too.
        if (otherFiles.contains(TestApplications::userFolder() + "/kde/klang.desktop"))
            otherIds << "kde-klang";
        QString exec = pick(programs);
        // Adds none, one or two arguments.
        for (int i = random.bounded(3); i > 0; --i)
            exec += " " + pick(arguments);
        if (random.bounded(4) == 0) exec = "env A=1 " + exec;
        const QString id = pick(ids);
        const QString entry =
            app(id + ".desktop", "Name=" + pick(ids).toUtf8() + "\nExec=" + exec.toUtf8() + "\n");
        const AppUninstaller::Checked checked = AppUninstaller::check(entry);
        // Entries that check() refuses are listed all the same, with their plain id. The rules
        // must therefore hold in related() alone and not only because check() ran before it.
        const QList<AppUninstaller::Item> items =
            AppUninstaller::related(entry, checked.ok() ? checked.bundleID : id);
        const std::string what = (id + " / " + exec).toStdString();
        ASSERT_FALSE(items.isEmpty()) << what;
        for (const AppUninstaller::Item& item : items) {
            const QFileInfo info(item.path);
            // For a link only the folder around it is resolved, so the link stands for itself.
            // Anything else is resolved completely. A listed path must equal the result, which
            // rules out paths that go through a link or contain "..".
            const QString resolved = info.isSymLink()
                                         ? QFileInfo(info.path()).canonicalFilePath() + "/" + info.fileName()
                                         : info.canonicalFilePath();
            EXPECT_EQ(resolved, item.path) << what;
            // The canonical home is used because the item paths were just shown to be canonical as
            // well.
            EXPECT_TRUE(AppPaths::isInside(item.path, canonicalHome))
                << what << ": " << item.path.toStdString();
            EXPECT_FALSE(never.contains(item.path)) << what << ": " << item.path.toStdString();
            EXPECT_FALSE(AppPaths::isInside(item.path, elsewhere())) << what;
            // These two files occur among the arguments. Being handed to a program does not make
            // them part of the application.
            EXPECT_FALSE(item.path.endsWith("/Dokumente/brief.txt") ||
                         item.path.endsWith("/scripts/other.sh"))
                << what;
            // The entry is what the user chose to remove, so the rules about other applications do
            // not apply to it.
            if (item.path == entry) continue;
            // Nothing of another installed application: its entry, its program, a folder holding either,
            // a name its id claims as well or better, and no folder under version control.
            const std::string where = what + ": " + item.path.toStdString();
            // The arguments are in this order on purpose: the question is whether the listed item
            // holds the other application's file, so that moving the item would take it along.
            for (const QString& file : otherFiles)
                EXPECT_FALSE(AppPaths::isInside(file, item.path)) << where;
            for (const QString& program : otherPrograms)
                EXPECT_FALSE(AppPaths::isInside(program, item.path)) << where;
            const QString name = info.fileName().toLower();
            for (const QString& otherId : otherIds) {
                const QString other = otherId.toLower();
                // The longer id has the better claim. With the id org.example.Maler (17
                // characters), a folder "org.example.Maler.Plugin" belongs to the installed
                // plugin, whose id has 24. An installed id shorter than this one is passed over
                // here, because then this entry's own claim is the closer one.
                EXPECT_FALSE(other.size() >= id.size() &&
                             (name == other || name.startsWith(other + ".") || name.startsWith(other + "-")))
                    << where << " belongs to " << otherId.toStdString();
            }
            EXPECT_FALSE(QFileInfo::exists(item.path + "/.git")) << where;
        }
    }
}

} // namespace
