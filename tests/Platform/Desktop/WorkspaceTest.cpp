/*
 * Checks how files, folders and addresses are handed over to other programs. Static command
 * builders are compared as plain argument lists, while the system workspace really starts
 * processes that leave a file behind. Those programs run on their own, so the tests wait for the
 * file before they judge the result. TERMINAL, XDG_CURRENT_DESKTOP and PATH steer which program is
 * chosen, and scoped objects hold them just for the assertions that need them.
 */
#include "Platform/Desktop/Workspace.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Desktop/DesktopEntries.h"
#include "support/TestApplications.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

TEST(Workspace, startsAnEntryForRealWithoutAShell) {
    const QString folder = AppPaths::home() + QStringLiteral("/started here");
    QDir().mkpath(folder);
    // A name a shell would act on: if a shell saw it, "touch" would get two files and "true" would run.
    const QString marker = folder + QStringLiteral("/marker;true $HOME.txt");
    // The unquoted %f is the point: the path, with its spaces, semicolon and dollar sign, must
    // replace it as one single argument.
    const QString entryPath = TestApplications::write(
        TestApplications::userFolder() + QStringLiteral("/toucher.desktop"), "Name=Toucher\nExec=touch %f\n");
    const std::optional<DesktopEntry> entry =
        DesktopEntries::readEntry(entryPath, QStringLiteral("toucher.desktop"), QStringLiteral("C"));
    ASSERT_TRUE(entry);

    EXPECT_TRUE(Workspace::system()->openWith({marker}, *entry));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(marker); }));
    // One file under the exact name shows that the name was neither split at the space or
    // semicolon nor expanded at $HOME.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(marker).fileName()});

    DesktopEntry missing = *entry;
    // Two ways to fail before a process runs: a program that does not exist, and an Exec line
    // whose quote is never closed. Both must come back as false.
    missing.exec = QStringLiteral("/nonexistent/program %f");
    EXPECT_FALSE(Workspace::system()->launch(missing));
    missing.exec = QStringLiteral("\"unclosed");
    EXPECT_FALSE(Workspace::system()->launch(missing));
}

TEST(Workspace, terminalEntriesRunInsideTheTerminalAndOpenNeverPassesAnOption) {
    DesktopEntry top;
    top.id = QStringLiteral("htop.desktop");
    top.exec = QStringLiteral("htop --tree");
    top.terminal = true;
    EXPECT_EQ(SystemWorkspace::commandsFor(top, {}),
              (QList<QStringList>{{"x-terminal-emulator", "-e", "htop", "--tree"}}));

    EXPECT_EQ(SystemWorkspace::openCommand("/tmp/a b.pdf"), (QStringList{"xdg-open", "/tmp/a b.pdf"}));
    EXPECT_EQ(SystemWorkspace::openCommand("https://example.org/?a=b"),
              (QStringList{"xdg-open", "https://example.org/?a=b"}));
    // A relative name is made absolute against the current folder, so in /work it becomes
    // /work/--help, and xdg-open sees a path instead of an option.
    EXPECT_EQ(SystemWorkspace::openCommand("--help"),
              (QStringList{"xdg-open", QDir::currentPath() + QStringLiteral("/--help")}));
}

// Reads a file a fake program wrote, once it is there.
QString waitForText(const QString& path) {
    // The size of a missing file is 0, so this waits for existence and content at once. The
    // shell's redirection creates the file empty before echo fills it.
    if (!TestSupport::waitUntil([&] { return QFileInfo(path).size() > 0; })) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

TEST(Workspace, theTerminalStartsInTheFolderWhateverItsName) {
    const QString bin = AppPaths::home() + QStringLiteral("/bin-terminal");
    const QString marker = bin + QStringLiteral("/started-in");
    // The folder's name is a terminal option; as the working folder it can never be read as one.
    const QString folder = AppPaths::home() + QStringLiteral("/-e rm");
    QDir().mkpath(folder);
    // Writes the arguments, a bar and the working folder, so one line shows whether the folder
    // came as an argument or as the place to start in.
    const QString terminal = TestSupport::writeScript(bin + QStringLiteral("/term"),
                                                      "echo \"$*|$(pwd)\" > '" + marker.toUtf8() + "'\n");
    TestSupport::ScopedEnvironment chosen("TERMINAL", QFile::encodeName(terminal) + " --new-window");

    EXPECT_EQ(SystemWorkspace::terminalCommand(), (QStringList{terminal, "--new-window"}));
    EXPECT_TRUE(Workspace::system()->openTerminal(folder));
    EXPECT_EQ(waitForText(marker), QStringLiteral("--new-window|") + folder);

    EXPECT_FALSE(Workspace::system()->openTerminal(folder + QStringLiteral("/gone")));
    {
        // An empty value counts like none, so the default terminal is named.
        TestSupport::ScopedEnvironment unset("TERMINAL", "");
        EXPECT_EQ(SystemWorkspace::terminalCommand(), QStringList{"x-terminal-emulator"});
    }
}

TEST(Workspace, onlyWebPagesAndMailDraftsAreOpenedAsAddresses) {
    const struct {
        const char* address;
        bool accepted;
    } rows[] = {
        {"https://example.org/download?v=2", true},
        {"HTTPS://example.org/", true},
        {"mailto:hilfe@example.org?subject=Tastlin%201.0", true},
        {"http://example.org/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https:///no-host", false},
        {"mailto:", false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SystemWorkspace::isOpenableAddress(QUrl(QString::fromUtf8(row.address))), row.accepted)
            << row.address;
    EXPECT_FALSE(Workspace::system()->openUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
}

TEST(Workspace, keyboardSettingsFollowTheCurrentDesktopAndSayWhenThereAreNone) {
    {
        TestSupport::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "KDE");
        EXPECT_EQ(SystemWorkspace::keyboardSettingsCommands(),
                  (QList<QStringList>{{"systemsettings", "kcm_keys"},
                                      {"gnome-control-center", "keyboard"},
                                      {"xfce4-keyboard-settings"}}));
    }
    // The variable is a colon-separated list; GNOME has to be recognised in second place too.
    TestSupport::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    EXPECT_EQ(SystemWorkspace::keyboardSettingsCommands().front(),
              (QStringList{"gnome-control-center", "keyboard"}));

    const QString bin = AppPaths::home() + QStringLiteral("/bin-settings");
    QDir().mkpath(bin);
    {
        // With PATH cut down to an empty folder none of the candidates can be found.
        TestSupport::ScopedEnvironment path("PATH", QFile::encodeName(bin));
        EXPECT_FALSE(Workspace::system()->openKeyboardSettings());
    }
    const QString marker = bin + QStringLiteral("/opened");
    // The last candidate is the one present, so the search must pass over the missing ones before
    // it. The script gets by with the shell's own echo, as PATH offers no other program.
    TestSupport::writeScript(bin + QStringLiteral("/xfce4-keyboard-settings"),
                             "echo xfce > '" + marker.toUtf8() + "'\n");
    TestSupport::ScopedEnvironment path("PATH", QFile::encodeName(bin));
    EXPECT_TRUE(Workspace::system()->openKeyboardSettings());
    EXPECT_EQ(waitForText(marker), QStringLiteral("xfce"));
}

} // namespace
