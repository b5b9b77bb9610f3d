// The uninstaller over a fixture home: which paths it refuses, what it lists beside the entry, sizes
// that never follow links, and moving the listing to the Trash.
#include "Core/AppUninstaller.h"
#include "Platform/AppPaths.h"
#include "Platform/FileTransfer.h"
#include "Platform/Trash.h"
#include "support/FakeProcessTable.h"
#include "support/TestApplications.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using Kind = AppUninstaller::Refusal::Kind;

QString home() {
    return AppPaths::home();
}

// Writes a desktop entry and returns its path. Exec matters as much as the name in these tests,
// because the listing follows it to the program's own files.
QString entry(const QString& path, const QByteArray& exec, const QByteArray& name = "Zeichner") {
    return TestApplications::write(path, "Name=" + name + "\nExec=" + exec + "\n");
}

TEST(AppUninstallerCheck, refusesWhatIsNoApplicationOrTheSystemsOrOurOwn) {
    const QString apps = TestApplications::userFolder();
    const QString ours = entry(apps + QStringLiteral("/de.korlumenwerk.Tastlin.desktop"), "tastlin");
    // Removing one suffix leaves "de.korlumenwerk.Tastlin.desktop", which still ends in the
    // suffix; even that form has to be recognised as our own.
    const QString oursAgain =
        entry(home() + QStringLiteral("/Kopie/de.korlumenwerk.Tastlin.desktop.desktop"), "tastlin");
    // The file name consists of the suffix alone, so nothing remains that could serve as an
    // identifier.
    const QString nameless = entry(home() + QStringLiteral("/leer/.desktop"), "true");
    // The file is written and removed again only to have its folder, in which the link is then
    // created.
    const QString link = TestSupport::writeFile(home() + QStringLiteral("/Verweis/x"), "");
    QFile::remove(link);
    const QString linked = home() + QStringLiteral("/Verweis/passwd.desktop");
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), linked));
    // A readable desktop entry with the right suffix, but of type Link. It is refused for lacking
    // an identifier, not as notAnApp, which the rows use for paths without an application suffix.
    const QString notAnApplication =
        TestSupport::writeFile(home() + QStringLiteral("/web.desktop"),
                               "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org\n");

    // A row with an empty text checks the kind of refusal only. The path with repeated "/.."
    // climbs once for each slash in the home path, so a home of "/tmp/h" gives
    // "/tmp/h/../../usr/share/applications/x.desktop": it begins inside the home but ends in a
    // system folder. In the same way the linked row is judged by the link's target, while its
    // message names the link.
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
        // The refusal is dereferenced in the following lines, so a path that was accepted by
        // mistake has to stop the test here.
        ASSERT_TRUE(checked.refusal) << row.path.toStdString();
        EXPECT_EQ(checked.refusal->kind, row.kind) << row.path.toStdString();
        if (!row.text.isEmpty()) {
            EXPECT_EQ(checked.refusal->description(), row.text);
        }
    }
}

// Below the applications folder the identifier is the relative path with slashes turned into
// hyphens, so "kde/notizen.desktop" becomes "kde-notizen". Elsewhere the file name without its
// suffix is used, as for "Ablage/helfer.desktop", which gives "helfer".
TEST(AppUninstallerCheck, anOrdinaryEntryGivesItsDesktopIdAsIdentifier) {
    const QString apps = TestApplications::userFolder();
    const QString plain = entry(apps + QStringLiteral("/org.example.Zeichner.desktop"), "zeichner %F");
    const QString nested = entry(apps + QStringLiteral("/kde/notizen.desktop"), "notizen");
    // NoDisplay entries are hidden from the list but are applications all the same.
    const QString hidden = TestApplications::write(home() + QStringLiteral("/Ablage/helfer.desktop"),
                                                   "Name=Helfer\nExec=helfer\nNoDisplay=true\n");
    EXPECT_EQ(AppUninstaller::check(plain).bundleID, QStringLiteral("org.example.Zeichner"));
    EXPECT_EQ(AppUninstaller::check(nested).bundleID, QStringLiteral("kde-notizen"));
    EXPECT_EQ(AppUninstaller::check(hidden).bundleID, QStringLiteral("helfer"));
    EXPECT_TRUE(AppUninstaller::check(hidden).ok());
}

// An entry matches when it equals the identifier or continues it with a dot or a hyphen;
// "com.apple.NotesMigrator" goes on with a letter and stays out. Letter case counts. An empty
// identifier matches nothing, although ".hidden" and "-x" would then begin with a separator,
// because otherwise a missing identifier would claim unrelated files.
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
    // The tests share one home and compare complete listings, so what an earlier test left in
    // these folders would appear as additional items. Folders that are not named here have to be
    // cleared by the test that uses them.
    void SetUp() override {
        for (const QString& folder :
             {AppPaths::dataHome(), AppPaths::cacheHome(), AppPaths::configHome(), AppPaths::stateHome(),
              home() + QStringLiteral("/.var"), home() + QStringLiteral("/Programme"),
              home() + QStringLiteral("/Apps")})
            FileTransfer::removeTree(folder);
    }
    // Returns the written path, so that a test can create a file and name it in the expected
    // listing in one step.
    QString put(const QString& path, const QByteArray& contents = "x") {
        return TestSupport::writeFile(path, contents);
    }
    // Labels and paths are taken out in list order, so comparing them also checks the order of the
    // items.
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

// The listing has a fixed order: the entry, the program it starts, the leftovers found by
// identifier and last those found by name. Later checks by index rely on it.
TEST_F(AppUninstallerListing, listsTheBundleThenLeftoversByIdentifierThenByName) {
    const QString id = QStringLiteral("org.example.Zeichner");
    // The program lies in a folder of its own name inside the home, so the whole folder is listed
    // in place of the single executable.
    const QString program = put(home() + QStringLiteral("/Programme/Zeichner/zeichner"), "#!/bin/sh\n");
    put(home() + QStringLiteral("/Programme/Zeichner/lib/daten.bin"), QByteArray(1000, 'x'));
    const QString app =
        entry(TestApplications::userFolder() + "/" + id + ".desktop", program.toUtf8() + " %F");

    // The five bytes written here are the size expected for the data item at the end.
    const QString data = put(AppPaths::dataHome() + "/" + id + "/bilder.db", "12345");
    const QString cache = put(AppPaths::cacheHome() + "/" + id + "/x");
    const QString settings = put(AppPaths::configHome() + "/" + id + ".conf");
    const QString container = put(home() + "/.var/app/" + id + "/config/y");
    // The hyphen after the identifier makes this a match, by the same rule that keeps the "Pro"
    // look-alike out.
    const QString state = put(AppPaths::stateHome() + "/" + id + "-verlauf");
    const QString autostart = put(AppPaths::configHome() + "/autostart/" + id + ".desktop");
    // This second entry lies beside the application's own in the same folder. It must be listed as
    // a leftover, while the application's entry must not come up again.
    const QString handler = put(TestApplications::userFolder() + "/" + id + "-url.desktop");
    // The name pass has to find "zeichner" and "zeichner.log", but neither the capitalised
    // "Zeichner" nor "zeichner-pro" created further down.
    const QString byName = put(AppPaths::dataHome() + "/zeichner/z");
    const QString byNameLog = put(AppPaths::cacheHome() + "/zeichner.log");
    // Look-alikes: another application, other letter case, a longer name.
    put(AppPaths::configHome() + "/" + id + "Pro.conf");
    put(AppPaths::cacheHome() + "/ORG.EXAMPLE.ZEICHNER/x");
    put(AppPaths::configHome() + "/Zeichner/x");
    put(AppPaths::stateHome() + "/zeichner-pro/x");

    const QList<AppUninstaller::Item> items = AppUninstaller::related(app, id);
    const QString byNameLabel = QStringLiteral(" · über den Namen erkannt");
    // A leftover is listed as the direct child of the searched folder. For files placed deeper the
    // expected path is therefore their parent folder, while a file lying directly in the searched
    // folder, such as the settings, appears itself.
    EXPECT_EQ(paths(items), (QStringList{app, home() + "/Programme/Zeichner", QFileInfo(data).path(),
                                         QFileInfo(cache).path(), settings, home() + "/.var/app/" + id, state,
                                         autostart, handler, QFileInfo(byName).path(), byNameLog}));
    EXPECT_EQ(labels(items),
              (QStringList{"Programm", "Programm", "Daten", "Zwischenspeicher", "Einstellungen", "Container",
                           "Zustand", "Startobjekt", "Programmeintrag", "Daten" + byNameLabel,
                           "Zwischenspeicher" + byNameLabel}));
    // The program folder holds the script of 10 bytes, counting its line break, and the 1000 bytes
    // in lib, so sizes include subfolders.
    EXPECT_EQ(items.at(1).bytes, 1000 + 10);
    EXPECT_EQ(items.at(2).bytes, 5);
}

TEST_F(AppUninstallerListing, theNamePassSkipsShortAndSharedNamesAndListsNothingTwice) {
    // An AppImage named like its identifier: both passes find its data folder.
    const QString id = QStringLiteral("org.example.Tool");
    // The enclosing folder "Apps" does not carry the program's name, so only the image itself may
    // be listed and other programs kept there stay.
    const QString image = put(home() + QStringLiteral("/Apps/org.example.Tool.AppImage"));
    const QString app = entry(TestApplications::userFolder() + "/" + id + ".desktop", image.toUtf8(), "Tool");
    const QString data = put(AppPaths::dataHome() + "/" + id + "/x");
    const QList<AppUninstaller::Item> items = AppUninstaller::related(app, id);
    EXPECT_EQ(paths(items), (QStringList{app, image, QFileInfo(data).path()}));
    // The label lacks the suffix for finds by name, which shows that the identifier pass listed
    // the folder first and the name pass did not add it again.
    EXPECT_EQ(items.back().kind, QStringLiteral("Daten"));

    // Started through a shared launcher, or under a name of three letters: no search by name.
    put(AppPaths::dataHome() + QStringLiteral("/flatpak/repo/x"));
    // This folder fits the name "zed" but not the identifier "dev.zed.Zed", so only a search by
    // name could list it.
    put(AppPaths::configHome() + QStringLiteral("/zed/x"));
    // The executable is flatpak and not the viewer. Searching by that name would list Flatpak's
    // own data folder, which its applications share.
    const QString viaFlatpak = entry(home() + QStringLiteral("/e/org.example.Viewer.desktop"),
                                     "/usr/bin/flatpak run org.example.Viewer");
    EXPECT_EQ(paths(AppUninstaller::related(viaFlatpak, QStringLiteral("org.example.Viewer"))),
              QStringList{viaFlatpak});
    const QString shortName = entry(home() + QStringLiteral("/e/dev.zed.Zed.desktop"), "zed");
    EXPECT_EQ(paths(AppUninstaller::related(shortName, QStringLiteral("dev.zed.Zed"))),
              QStringList{shortName});
    // The name of an entry that cannot be read comes from its path, and a system name is spared.
    put(AppPaths::dataHome() + QStringLiteral("/AddressBook/x"));
    // The application does not exist, yet it is still returned as the first item. A size of 1
    // therefore means that the AddressBook data folder was not added.
    EXPECT_EQ(AppUninstaller::related(QStringLiteral("/Applications/AddressBook.app"),
                                      QStringLiteral("de.korlumenwerk.gibtesnicht"))
                  .size(),
              1);
    // A folder named like the program but shared with others stays: only the program itself goes.
    const QString inBin = put(home() + QStringLiteral("/bin/bin"));
    const QString binEntry = entry(home() + QStringLiteral("/e/org.example.Bin.desktop"), inBin.toUtf8());
    EXPECT_EQ(paths(AppUninstaller::related(binEntry, QStringLiteral("org.example.Bin"))),
              (QStringList{binEntry, inBin}));
    // A program outside the home folder is never part of what goes.
    const QString system = entry(home() + QStringLiteral("/e/org.example.Shell.desktop"), "/bin/sh -c true");
    EXPECT_EQ(paths(AppUninstaller::related(system, QStringLiteral("org.example.Shell"))),
              QStringList{system});
}

// Sizes are sums of file lengths, in which a symbolic link counts with the length of its target
// path and not with what it points to. The walk is also bounded, so a huge folder gives a partial
// sum instead of a long wait.
TEST_F(AppUninstallerListing, sizesCountLinksAsThemselvesAndStopAfterTheLimit) {
    const QString folder = home() + QStringLiteral("/Groesse");
    // SetUp does not clear this folder, and a file left in it would change the exact sum.
    FileTransfer::removeTree(folder);
    const QString large = put(home() + QStringLiteral("/gross.bin"), QByteArray(100'000, 'x'));
    put(folder + QStringLiteral("/a.txt"), "1234");
    const QString link = folder + QStringLiteral("/verweis");
    ASSERT_TRUE(QFile::link(large, link));
    const QString linkToFolder = folder + QStringLiteral("/ordnerverweis");
    // This link leads back to the home that contains the folder, so a walk that followed it would
    // return to where it started.
    ASSERT_TRUE(QFile::link(home(), linkToFolder));
    // The sum is the 4 bytes of a.txt plus both target paths. They are measured in UTF-8 because
    // the file system counts bytes, while QString::size would count UTF-16 units.
    EXPECT_EQ(AppUninstaller::size(folder), 4 + large.toUtf8().size() + home().toUtf8().size());
    EXPECT_EQ(AppUninstaller::size(link), large.toUtf8().size());
    EXPECT_EQ(AppUninstaller::size(large), 100'000);
    // A path that does not exist counts as zero and is no error.
    EXPECT_EQ(AppUninstaller::size(home() + QStringLiteral("/weg")), 0);

    const QString many = home() + QStringLiteral("/Viele");
    FileTransfer::removeTree(many);
    QDir().mkpath(many);
    // With one byte in each file, the returned size equals the number of files counted.
    for (int i = 0; i < 20'010; ++i) {
        QFile file(many + QLatin1Char('/') + QString::number(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The walk ends after the file that exceeds 20,000, and that file is still included; the
    // remaining nine are not counted.
    EXPECT_EQ(AppUninstaller::size(many), 20'001);
    FileTransfer::removeTree(many);
}

TEST_F(AppUninstallerListing, movingToTheTrashAsksTheApplicationToQuitAndGoesOnPastFailures) {
    auto table = std::make_shared<FakeProcessTable>();
    // The last field holds the window numbers. Process 101 has two windows and 102 has none, both
    // under the identifier being removed; 103 has a window but belongs to another application.
    table->apps = {{101, "Zeichner", QStringLiteral("org.example.Zeichner.desktop"), {}, {7, 8}},
                   {102, "Zeichner", QStringLiteral("org.example.Zeichner.desktop"), {}, {}},
                   {103, "Anderes", QStringLiteral("org.example.Other.desktop"), {}, {9}}};
    // With the fake in place, requests to close windows and signals are recorded and do not reach
    // real processes.
    ScopedProcessTable scoped(table);
    // This path is never created, and it stands first in the list, so the later items show whether
    // a failure stops the rest.
    const QString vanished = home() + QStringLiteral("/weg/zeichner.desktop");
    const QString a = put(AppPaths::dataHome() + QStringLiteral("/org.example.Zeichner/a"));
    const QString b = put(AppPaths::cacheHome() + QStringLiteral("/org.example.Zeichner.log"));
    const QList<AppUninstaller::Item> items{
        {vanished, "Programm", 0}, {QFileInfo(a).path(), "Daten", 1}, {b, "Zwischenspeicher", 1}};

    // The result names the paths that could not be moved; an empty list would mean that everything
    // went.
    EXPECT_EQ(AppUninstaller::moveToTrash(items, QStringLiteral("org.example.Zeichner")),
              QStringList{vanished});
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(a).path()));
    EXPECT_FALSE(QFileInfo::exists(b));
    // The Trash keeps moved files below "files", here under the original name.
    EXPECT_TRUE(QFileInfo::exists(Trash::homeTrash() + QStringLiteral("/files/org.example.Zeichner.log")));
    // An application with windows is asked through them, in one request for both. Only the process
    // without a window gets SIGTERM, and 103 appears in neither list.
    EXPECT_EQ(table->closed, (QList<QList<std::uint32_t>>{{7, 8}}));
    EXPECT_EQ(table->sent, (QList<FakeProcessTable::Sent>{{102, SIGTERM}}));
    // No pause is recorded, so the move does not wait for the application to quit.
    EXPECT_TRUE(table->pauses.isEmpty());
}

} // namespace
