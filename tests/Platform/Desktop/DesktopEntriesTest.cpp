/*
 * Follows a desktop entry from its text to a started program: parsing the key file, merging the
 * application folders into one list, finding an entry by id, window class or program, and turning
 * its Exec line plus files into argument lists. The fixture's tests mostly write real entry files
 * and load them back; they share those folders and the process-wide list, so both are reset before
 * each test. The Exec tables build their entry in memory instead. The hostile lines go one step
 * further and start the commands, judging them by whether a marker file appears.
 */
#include "Platform/Desktop/DesktopEntries.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Desktop/DesktopKeyFile.h"
#include "Platform/Log.h"
#include "support/TestApplications.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace {

// Tests may run one after another in one process: each starts from empty application folders.
class DesktopEntriesTest : public ::testing::Test {
protected:
    // The variable is saved before a test can replace it. The reload comes after the clearing, so
    // that entries of an earlier test do not live on in the shared list.
    void SetUp() override {
        dataDirs_ = qgetenv("XDG_DATA_DIRS");
        TestApplications::clear();
        DesktopEntries::reloadShared();
    }
    // The variable is put back before the reload, so a list read from then on uses the original
    // folders again.
    void TearDown() override {
        qputenv("XDG_DATA_DIRS", dataDirs_);
        DesktopEntries::reloadShared();
    }

private:
    QByteArray dataDirs_;
};

TEST(DesktopKeyFile, readsEscapesListsAndOnlyTheFirstOfAKeyOrGroup) {
    // The text mixes CRLF and LF endings, blanks around the equals sign and blanks at a line's
    // end, none of which may reach a value. Backslashes are doubled for C++: the file itself holds
    // Two\sWords\tand\\slash\nline, where \s stands for a blank.
    const DesktopKeyFile file = DesktopKeyFile::parse("# a comment\r\n"
                                                      "Stray=before any group\n"
                                                      "[Desktop Entry]\r\n"
                                                      "Name = Two\\sWords\\tand\\\\slash\\nline  \n"
                                                      "Name=second copy is ignored\n"
                                                      "MimeType=text/plain;text/x\\;odd;\n"
                                                      "Keywords=a\\\\;b\n"
                                                      "Terminal=true\n"
                                                      "NoDisplay=false\n"
                                                      "\n"
                                                      "[Desktop Action new]\n"
                                                      "Name=Action\n"
                                                      "[Desktop Entry]\n"
                                                      "Exec=from a repeated group\n");
    const QString group = QStringLiteral("Desktop Entry");
    EXPECT_EQ(file.string(group, QStringLiteral("Name")), QStringLiteral("Two Words\tand\\slash\nline"));
    // The escaped semicolon belongs to the item text/x;odd, while the last semicolon closes that
    // item and does not open an empty third one.
    EXPECT_EQ(file.stringList(group, QStringLiteral("MimeType")),
              (QStringList{QStringLiteral("text/plain"), QStringLiteral("text/x;odd")}));
    // The file holds a\\;b. Read from the left, the two backslashes make one and the semicolon is
    // free to separate. A parser that looked just at the character before the semicolon would take
    // it as escaped and return a single item.
    EXPECT_EQ(file.stringList(group, QStringLiteral("Keywords")),
              (QStringList{QStringLiteral("a\\"), QStringLiteral("b")}));
    EXPECT_TRUE(file.boolean(group, QStringLiteral("Terminal")));
    EXPECT_FALSE(file.boolean(group, QStringLiteral("NoDisplay")));
    // A missing key counts as false.
    EXPECT_FALSE(file.boolean(group, QStringLiteral("Hidden")));
    // The first Desktop Entry group has no Exec. The value in its repetition must not fill that
    // gap, so a repeated group is dropped whole and not merged key by key.
    EXPECT_FALSE(file.rawValue(group, QStringLiteral("Exec")).has_value());
    EXPECT_FALSE(file.rawValue(group, QStringLiteral("Stray")).has_value());
    EXPECT_EQ(file.string(QStringLiteral("Desktop Action new"), QStringLiteral("Name")),
              QStringLiteral("Action"));
}

TEST(DesktopKeyFile, localeStringsFallBackFromCountryAndModifierToLanguageToPlain) {
    // The encoding is not part of a key, so de_CH.UTF-8 finds Name[de_CH]. For sr_RS.UTF-8@latin
    // there is no key with the country, and Name[sr@latin] must win over Name[sr] although both
    // fit the language.
    const DesktopKeyFile file = DesktopKeyFile::parse("[G]\n"
                                                      "Name=Files\n"
                                                      "Name[de]=Dateien\n"
                                                      "Name[de_CH]=Dateie\n"
                                                      "Name[sr@latin]=Datoteke\n"
                                                      "Name[sr]=Датотеке\n");
    struct Row {
        const char* behaviour;
        const char* locale;
        const char* expected;
    };
    const Row rows[] = {
        {"language and country win", "de_CH.UTF-8", "Dateie"},
        {"an unknown country falls back to the language", "de_AT.UTF-8", "Dateien"},
        {"the modifier is tried with the language", "sr_RS.UTF-8@latin", "Datoteke"},
        {"without the modifier the plain language", "sr_RS", "Датотеке"},
        {"an unknown language takes the plain key", "fr_FR.UTF-8", "Files"},
        {"the C locale takes the plain key", "C", "Files"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(
            file.localeString(QStringLiteral("G"), QStringLiteral("Name"), QString::fromUtf8(row.locale)),
            QString::fromUtf8(row.expected))
            << row.behaviour;
}

TEST_F(DesktopEntriesTest, firstFolderDecidesAndHiddenUndisplayedAndOtherTypesAreLeftOut) {
    const QString second = AppPaths::home() + QStringLiteral("/../opt/share");
    // The first data folder stays in front and the second is added behind it. So calc.desktop,
    // which exists in both, must come from the first, while zeta.desktop proves that the second is
    // read at all.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(AppPaths::dataDirs().front() + QLatin1Char(':') + second));
    TestApplications::write(TestApplications::userFolder() + "/editor.desktop",
                            "Name=Editor (mine)\nExec=myedit %F\n");
    // A hidden entry still claims its id. The user's copy therefore removes the application, and
    // the system's removed.desktop must not bring it back.
    TestApplications::write(TestApplications::userFolder() + "/removed.desktop",
                            "Name=Removed\nExec=removed\nHidden=true\n");
    // A subfolder becomes part of the id with a dash for the slash: kde/dolphin.desktop is
    // kde-dolphin.desktop. The locale de_DE passed below selects the name Delfin.
    TestApplications::write(TestApplications::userFolder() + "/kde/dolphin.desktop",
                            "Name=Dolphin\nName[de]=Delfin\nExec=dolphin %u\n");
    TestApplications::write(TestApplications::systemFolder() + "/editor.desktop",
                            "Name=Editor (system)\nExec=edit %F\n");
    TestApplications::write(TestApplications::systemFolder() + "/removed.desktop",
                            "Name=Removed\nExec=removed\n");
    TestApplications::write(TestApplications::systemFolder() + "/helper.desktop",
                            "Name=Helper\nExec=helper\nNoDisplay=true\n");
    // Written with its own group header because it needs a Type other than Application.
    TestSupport::writeFile(TestApplications::systemFolder() + "/site.desktop",
                           "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x\n");
    TestApplications::write(TestApplications::systemFolder() + "/noexec.desktop", "Name=Nothing to run\n");
    // The suffix is compared with its case, so this file is no entry.
    TestApplications::write(TestApplications::systemFolder() + "/shout.DESKTOP", "Name=Shout\nExec=shout\n");
    TestApplications::write(TestApplications::systemFolder() + "/calc.desktop",
                            "Name=Rechner\nExec=calc\nIcon=calc\nStartupWMClass=Calc\n");
    TestApplications::write(second + "/applications/calc.desktop", "Name=Other calculator\nExec=othercalc\n");
    TestApplications::write(second + "/applications/zeta.desktop",
                            "Name=Zeta\nExec=zeta\nTerminal=true\nPath=/tmp\n");

    const DesktopEntries entries =
        DesktopEntries::load(DesktopEntries::applicationFolders(), QStringLiteral("de_DE.UTF-8"));
    QStringList ids, names;
    for (const DesktopEntry& e : entries.applications()) {
        ids << e.id;
        names << e.name;
    }
    // Entries come in folder order: user, system, then the second data folder. They are not sorted
    // by name, since Delfin stands behind Editor (mine). The indexes 2 and 3 used below rest on
    // this order.
    EXPECT_EQ(ids, (QStringList{"editor.desktop", "kde-dolphin.desktop", "calc.desktop", "zeta.desktop"}));
    EXPECT_EQ(names, (QStringList{"Editor (mine)", "Delfin", "Rechner", "Zeta"}));

    const DesktopEntry calc = entries.applications().at(2);
    EXPECT_EQ(calc.path, TestApplications::systemFolder() + "/calc.desktop");
    EXPECT_EQ(calc.icon, QStringLiteral("calc"));
    EXPECT_EQ(calc.startupWMClass, QStringLiteral("Calc"));
    EXPECT_FALSE(calc.terminal);
    const DesktopEntry zeta = entries.applications().at(3);
    EXPECT_TRUE(zeta.terminal);
    EXPECT_EQ(zeta.workingFolder, QStringLiteral("/tmp"));
}

TEST_F(DesktopEntriesTest, entriesThatAreNoRegularFilesOrTooLargeAreSkippedWithALogLine) {
    TestApplications::write(TestApplications::userFolder() + "/good.desktop", "Name=Good\nExec=good\n");
    // Opening a FIFO for reading waits for a writer, and none ever comes; /dev/zero never ends. A
    // loader that opened or read these without looking at the file type first would hang the test.
    // Both are reached through links, so the type that counts is that of the link's target.
    const QString fifo = AppPaths::home() + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoEntry = TestApplications::userFolder() + "/fifo.desktop";
    const QString zeroEntry = TestApplications::userFolder() + "/zero.desktop";
    ASSERT_TRUE(QFile::link(fifo, fifoEntry));
    ASSERT_TRUE(QFile::link("/dev/zero", zeroEntry));
    // The padding alone is 1 << 20 = 1048576 bytes, so the file is a little over one MiB. Its keys
    // come first and are valid, which leaves the size as the reason to skip it.
    const QString hugeEntry = TestApplications::write(TestApplications::userFolder() + "/huge.desktop",
                                                      "Name=Huge\nExec=huge\n" + QByteArray(1 << 20, '#'));
    QStringList logged;
    // The capture refers to the local list, so it has to be taken off again before this function
    // returns. That happens right after the load, the one call whose lines matter here.
    Log::setCapture([&](const QString& line) { logged << line; });
    const DesktopEntries entries =
        DesktopEntries::load({TestApplications::userFolder()}, QStringLiteral("C"));
    Log::setCapture({});
    ASSERT_EQ(entries.applications().size(), 1);
    EXPECT_EQ(entries.applications().front().id, QStringLiteral("good.desktop"));
    // A log line must end with the entry's path in the application folder, not with the target of
    // the link, so that the user can find the file to repair.
    for (const QString& path : {fifoEntry, zeroEntry, hugeEntry})
        EXPECT_TRUE(
            std::any_of(logged.begin(), logged.end(), [&](const QString& l) { return l.endsWith(path); }))
            << path.toStdString() << "\n"
            << logged.join('\n').toStdString();
}

// Entries replace one another by id, not by name: a.desktop and b.desktop both survive although
// they show the same text.
TEST_F(DesktopEntriesTest, twoEntriesWithOneNameStayTwoApplications) {
    TestApplications::write(TestApplications::userFolder() + "/a.desktop", "Name=Same\nExec=a\n");
    TestApplications::write(TestApplications::systemFolder() + "/b.desktop", "Name=Same\nExec=b\n");
    const DesktopEntries entries = DesktopEntries::load();
    ASSERT_EQ(entries.applications().size(), 2);
    EXPECT_NE(entries.applications().at(0).path, entries.applications().at(1).path);
}

TEST_F(DesktopEntriesTest, findsAnApplicationByIdWindowClassAndProgram) {
    TestApplications::write(TestApplications::systemFolder() + "/org.gnome.TextEditor.desktop",
                            "Name=Text Editor\nExec=gnome-text-editor %U\n");
    TestApplications::write(
        TestApplications::systemFolder() + "/firefox-esr.desktop",
        "Name=Firefox\nExec=/usr/lib/firefox-esr/firefox-esr %u\nStartupWMClass=Firefox-esr\n");
    TestApplications::write(TestApplications::systemFolder() + "/tool.desktop",
                            "Name=Tool\nExec=env GDK_BACKEND=x11 \"/opt/My Tool/tool\" %f\n");
    TestApplications::write(TestApplications::systemFolder() + "/vlc.desktop",
                            "Name=VLC\nExec=/usr/bin/vlc --started-from-file %U\n");
    const DesktopEntries entries = DesktopEntries::load();

    // Turns a missing result into the word none, so found and not found compare alike and a
    // failure shows which entry was picked.
    const auto id = [](const std::optional<DesktopEntry>& e) { return e ? e->id : QStringLiteral("none"); };
    EXPECT_EQ(id(entries.byDesktopId("org.gnome.TextEditor")), "org.gnome.TextEditor.desktop");
    EXPECT_EQ(id(entries.byDesktopId("org.gnome.TextEditor.desktop")), "org.gnome.TextEditor.desktop");
    // Ids are compared with their case, unlike the window classes below.
    EXPECT_EQ(id(entries.byDesktopId("org.gnome.texteditor")), "none");

    struct Row {
        const char* behaviour;
        const char* instance;
        const char* className;
        const char* expected;
    };
    // Case is ignored for classes: firefox-esr matches StartupWMClass=Firefox-esr, although the
    // instance, Navigator, fits nothing. The row for env needs three steps to reach the name tool:
    // skip env, skip the assignment GDK_BACKEND=x11, then take the last part of the quoted path.
    const Row rows[] = {
        {"StartupWMClass names the class", "Navigator", "firefox-esr", "firefox-esr.desktop"},
        {"the desktop id names the class", "gnome-text-editor", "org.gnome.TextEditor",
         "org.gnome.TextEditor.desktop"},
        {"the program names the instance", "vlc", "Vlc", "vlc.desktop"},
        {"a program started through env", "tool", "Tool", "tool.desktop"},
        {"nothing known", "xterm", "XTerm", "none"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(id(entries.byWindowClass(row.instance, row.className)), row.expected) << row.behaviour;

    // A full path and a bare program name both find their entry, but the name has to match whole:
    // vl is just the beginning of one and finds nothing.
    EXPECT_EQ(id(entries.byExecutable("/usr/bin/vlc")), "vlc.desktop");
    EXPECT_EQ(id(entries.byExecutable("gnome-text-editor")), "org.gnome.TextEditor.desktop");
    EXPECT_EQ(id(entries.byExecutable("vl")), "none");
}

TEST_F(DesktopEntriesTest, sharedListIsReadOnceUntilReloaded) {
    TestApplications::write(TestApplications::userFolder() + "/one.desktop", "Name=One\nExec=one\n");
    const auto first = DesktopEntries::shared();
    TestApplications::write(TestApplications::userFolder() + "/two.desktop", "Name=Two\nExec=two\n");
    // Compares the two handles, not their contents: the second file is already on disk, and the
    // same list object must still be returned.
    EXPECT_EQ(DesktopEntries::shared(), first);
    EXPECT_EQ(first->applications().size(), 1);
    DesktopEntries::reloadShared();
    EXPECT_EQ(DesktopEntries::shared()->applications().size(), 2);
}

// The outer list of expected holds one item per process to start, the inner one that process's
// program and arguments. An empty outer list means that nothing is started, be it for an empty
// line or for an unclosed quote.
struct ExecRow {
    const char* behaviour;
    const char* exec;
    QStringList files;
    QList<QStringList> expected;
};

class ExecLines : public ::testing::TestWithParam<ExecRow> {};

// Name, icon and path are set because %c, %i and %k are filled from them.
TEST_P(ExecLines, splitAndFillFieldCodes) {
    DesktopEntry entry;
    entry.id = QStringLiteral("app.desktop");
    entry.path = QStringLiteral("/usr/share/applications/app.desktop");
    entry.name = QStringLiteral("Mein Programm");
    entry.icon = QStringLiteral("app-icon");
    entry.exec = QString::fromUtf8(GetParam().exec);
    EXPECT_EQ(DesktopEntries::commandLines(entry, GetParam().files), GetParam().expected);
}

// A file must not become part of a shell's script. With sh -c "cat %f; echo 100%%" and
// /tmp/x;reboot the code is cut out, leaving "cat ; echo 100%", and the file follows as an
// argument of its own. The shell takes the first word after the script as $0, so its name, sh, is
// put in between and the file becomes $1. That word is not added where the line already gives one,
// as in "cat;%f name", nor for fish, which has no such place. With %f two files give two commands,
// with %F one.
INSTANTIATE_TEST_SUITE_P(
    Table, ExecLines,
    ::testing::Values(
        ExecRow{"plain words", "gedit  --new-window", {}, {{"gedit", "--new-window"}}},
        ExecRow{"double quotes keep blanks", R"("/opt/My App/run" -x)", {}, {{"/opt/My App/run", "-x"}}},
        ExecRow{"escapes inside double quotes",
                R"(sh -c "echo \"a\" \$HOME \\ \`x\`")",
                {},
                {{"sh", "-c", R"(echo "a" $HOME \ `x`)"}}},
        ExecRow{"single quotes keep everything", "sh -c 'echo \"a\" b'", {}, {{"sh", "-c", "echo \"a\" b"}}},
        ExecRow{"an unclosed quote refuses the line", "app \"open", {"/tmp/a"}, {}},
        ExecRow{"an empty line starts nothing", "", {}, {}},
        ExecRow{"%F gives each file as one argument, blanks and semicolons kept",
                "app %F --end",
                {"/tmp/a b.txt", "/tmp/c;rm -rf d.txt"},
                {{"app", "/tmp/a b.txt", "/tmp/c;rm -rf d.txt", "--end"}}},
        ExecRow{"%f starts once per file",
                "app %f",
                {"/tmp/a", "/tmp/b"},
                {{"app", "/tmp/a"}, {"app", "/tmp/b"}}},
        ExecRow{"%f turns a file URL into its path, %u keeps it",
                "app %f %u",
                {"file:///tmp/a%20b"},
                {{"app", "/tmp/a b", "file:///tmp/a%20b"}}},
        ExecRow{"%U without files gives no argument", "app %U --flag", {}, {{"app", "--flag"}}},
        ExecRow{
            "%i %c %k give icon, name and entry path",
            "app %i --title=%c %k",
            {},
            {{"app", "--icon", "app-icon", "--title=Mein Programm", "/usr/share/applications/app.desktop"}}},
        ExecRow{"%% is a percent sign; deprecated codes vanish",
                "app 100%% %d %N --x%m",
                {},
                {{"app", "100%", "--x"}}},
        ExecRow{"a code inside a word takes the file",
                "app --open=%u",
                {"/tmp/x y"},
                {{"app", "--open=/tmp/x y"}}},
        ExecRow{"a file never enters a quoted script, it follows as $1",
                R"(sh -c "cat %f; echo 100%%")",
                {"/tmp/x;reboot"},
                {{"sh", "-c", "cat ; echo 100%", "sh", "/tmp/x;reboot"}}},
        ExecRow{"an escaped blank makes a script of the word, which takes no file",
                R"(sh -c cat\ %f)",
                {"/tmp/x; touch PWNED #.txt"},
                {{"sh", "-c", "cat ", "sh", "/tmp/x; touch PWNED #.txt"}}},
        ExecRow{"a code glued to a shell's script", "sh -c o%f", {"/tmp/$(reboot)"}, {{"sh", "-c", "o", "sh", "/tmp/$(reboot)"}}},
        ExecRow{"a code after a semicolon in the script", "bash -c cat;%f", {"/tmp/a;b"}, {{"bash", "-c", "cat;", "bash", "/tmp/a;b"}}},
        ExecRow{"a code after ${IFS} in the script",
                "/bin/dash -c cat${IFS}%F",
                {"/tmp/a", "file:///tmp/b%20c"},
                {{"/bin/dash", "-c", "cat${IFS}", "dash", "/tmp/a", "/tmp/b c"}}},
        ExecRow{"a code alone as the script", "zsh -c %u", {"/tmp/rm -rf ~"}, {{"zsh", "-c", "", "zsh", "/tmp/rm -rf ~"}}},
        ExecRow{"-c inside an option cluster, behind env", "env A=1 sh -e -lc x%f", {"/tmp/a"},
                {{"env", "A=1", "sh", "-e", "-lc", "x", "sh", "/tmp/a"}}},
        ExecRow{"a shell behind a terminal; fish takes no name", "xterm -e fish -c echo%U", {"/tmp/a", "/tmp/b"},
                {{"xterm", "-e", "fish", "-c", "echo", "/tmp/a", "/tmp/b"}}},
        ExecRow{"the script's own arguments stay where they are",
                R"(sh -c 'cat "$1"' sh %f)",
                {"/tmp/a b"},
                {{"sh", "-c", "cat \"$1\"", "sh", "/tmp/a b"}}},
        ExecRow{"files after the script's given name", "sh -c cat;%f name", {"/tmp/a"}, {{"sh", "-c", "cat;", "name", "/tmp/a"}}},
        ExecRow{"a shell without -c runs a file: its arguments take codes", "bash run.sh --in=%f", {"/tmp/a"},
                {{"bash", "run.sh", "--in=/tmp/a"}}},
        ExecRow{"one file per start for a script's %f", "sh -c x%f", {"/tmp/a", "/tmp/b"},
                {{"sh", "-c", "x", "sh", "/tmp/a"}, {"sh", "-c", "x", "sh", "/tmp/b"}}},
        ExecRow{
            "a quoted code alone gives no empty argument", R"(app "%f" --x)", {"/tmp/a"}, {{"app", "--x"}}},
        ExecRow{"a quoted empty argument stays", R"(app "" %f)", {}, {{"app", ""}}},
        ExecRow{"codes are expanded before the shell is looked for", "sh %d -c%o cat;%f", {"/tmp/a;b"},
                {{"sh", "-c", "cat;", "sh", "/tmp/a;b"}}},
        ExecRow{"the shell that runs, not a shell's name as an option's argument", "env -u sh bash -c cat;%f",
                {"/tmp/a"}, {{"env", "-u", "sh", "bash", "-c", "cat;", "bash", "/tmp/a"}}},
        ExecRow{"a wrapper that runs a shell with its own arguments", R"(flock /tmp sh -c 'cat "$1"' sh %f)",
                {"/tmp/a"}, {{"flock", "/tmp", "sh", "-c", "cat \"$1\"", "sh", "/tmp/a"}}},
        ExecRow{"a program's own -c takes a file", "app -c %f", {"/tmp/a"}, {{"app", "-c", "/tmp/a"}}}),
    [](const ::testing::TestParamInfo<ExecRow>& row) {
        // GoogleTest accepts just letters, digits and underscores in these names and wants them
        // unique. A new row's sentence must therefore still differ from the others once blanks and
        // signs are gone: "plain words" becomes plainwords.
        std::string name;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold for bytes above 0x7f.
        for (const char* c = row.param.behaviour; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// Hostile Exec lines, each started for real with every hostile file name: no name may ever run a command
// (the marker file never appears). A line that cannot keep the names out of a command text is refused.
TEST(HostileExecLines, noFileNameEverRunsACommand) {
    const QString folder = AppPaths::home() + "/hostile";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString marker = folder + "/MARKER";
    const QString touch = "touch " + marker;
    // These files are never created; their names are what counts. Each wraps the touch command in
    // a different shell construct: semicolons, $(), backticks, line feeds, & and |. The last is a
    // file URL, which has to be turned back into a path on the way. If a shell read one of them as
    // script text, the marker would appear.
    const QStringList files{folder + "/a;" + touch + ";.txt",
                            folder + "/$(" + touch + ").txt",
                            folder + "/`" + touch + "`.txt",
                            folder + "/x\n" + touch + "\n.txt",
                            folder + "/x&" + touch + "&.txt",
                            folder + "/x|" + touch + "|.txt",
                            QUrl::fromLocalFile(folder + "/u;" + touch + ";.txt").toString()};
    const struct {
        const char* exec;
        // False where the names can travel as arguments behind the script, as in the table above.
        // True where there is no such place: flock runs its -c text through a shell by itself and
        // takes no arguments for it, so the plan has to be empty. The same letter can fall on
        // either side, since -C is a plain flag for bash but takes commands for fish.
        bool refused;
    } lines[] = {
        {"env -u sh bash -c cat;%f", false},     // a shell's name as an option's argument
        {"sh -c%o cat;%f", false},               // a code that vanishes from the option
        {"bash -c%O cat;%F", false},
        {"sh %d -c cat;%f", false},              // a code that vanishes as a word
        {"env -i -C /tmp dash -c cat;%u", false},
        {"sh -c 'cat %f'", false},
        {"sh -c cat\\ %F", false},
        {"env A=1 sh -e -lc x;%F", false},
        {"sh -c %u", false},
        {"bash -C -c cat;%f", false},             // -C is a flag of bash, not fish's text
        {"fish -C cat;%f", true},
        {"flock %d /tmp -c cat;%f", true},        // wrappers that hand their text to a shell
        {"flock -n /tmp --command cat;%f", true},
        {"script -qc cat;%f /dev/null", true},
        {"script -q -c 'cat %f' /dev/null", true},
        {"su -c cat;%F", true},
        {"watch -n 1 cat %f", true},
        {"env -S'sh -c' %f", true},               // env splits the text into the words it runs
        {"python3 -c print(1);%f", true},
        {"sh -c%f", true},                        // a file among a shell's options
    };
    DesktopEntry entry;
    // The name is quoted in the refusal, which is compared word for word below.
    entry.name = QStringLiteral("Feindlich");
    for (const auto& line : lines) {
        entry.exec = QString::fromUtf8(line.exec);
        const DesktopEntries::LaunchPlan plan = DesktopEntries::launchPlan(entry, files);
        // A refusal applies to the line as a whole: no command is left, not even for a name that
        // would do no harm. In the other direction, a line that can be started must not be refused
        // out of caution.
        EXPECT_EQ(plan.commands.isEmpty(), line.refused) << line.exec;
        if (line.refused) {
            EXPECT_EQ(plan.refusal, "„Feindlich“ wird nicht gestartet: Sein Befehl würde einen Dateinamen als "
                                    "Befehlstext ausführen lassen.")
                << line.exec;
        }
        // A line with %f or %u is started seven times, once per name, and one with %F or %O once
        // with the names together. For a refused line the list is empty and nothing runs.
        for (const QStringList& command : plan.commands) {
            QProcess process;
            // With its file moved out of the script, cat has no argument and reads standard input.
            // The null device ends that at once; an open input could keep it waiting until the
            // timeout.
            process.setStandardInputFile(QProcess::nullDevice());
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            process.setWorkingDirectory(folder);
            // QProcess hands the arguments over as a list without a shell of its own, so a shell
            // that runs here is one the Exec line asked for.
            process.start(command.front(), command.mid(1));
            // This also fails if the program cannot be started, so bash and dash must be installed
            // besides sh and env. The exit code is not looked at, because many of these commands
            // end with an error by design.
            ASSERT_TRUE(process.waitForFinished(60000)) << line.exec;
        }
        EXPECT_FALSE(QFile::exists(marker)) << line.exec;
        // Cleared after a failure too, so that one bad line does not make the following ones fail
        // with it.
        QFile::remove(marker);
    }
}

TEST_F(DesktopEntriesTest, programNameReadsThroughQuotesAndEnv) {
    // programName gives the last part of the path and programWord the word as written, both after
    // skipping env and its assignments. The quoted path shows that the line is split by the
    // quoting rules and not at the first blank, which would give My. A line with an unclosed quote
    // has no program, hence the empty name.
    EXPECT_EQ(DesktopEntries::programName(R"("/opt/My App/bin/run" %U)"), "run");
    EXPECT_EQ(DesktopEntries::programName("env A=1 B=2 /usr/bin/foo %U"), "foo");
    EXPECT_EQ(DesktopEntries::programName("\"broken"), "");
    EXPECT_EQ(DesktopEntries::programWord("env A=1 B=2 /usr/bin/foo %U"), "/usr/bin/foo");
}

} // namespace
