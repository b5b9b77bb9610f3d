/*
 * Checks how the program starts others: once for real, through a desktop entry whose program
 * leaves a file behind, and otherwise by looking at the argument lists alone. The lists hold one
 * element per argument, so no shell has to split or quote anything.
 */
#include "Platform/Workspace.h"
#include "Platform/AppPaths.h"
#include "Platform/DesktopEntries.h"
#include "support/TestApplications.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

TEST(Workspace, startsAnEntryForRealWithoutAShell) {
    const QString folder = AppPaths::home() + QStringLiteral("/started here");
    QDir().mkpath(folder);
    // A name a shell would act on: if a shell saw it, "touch" would get two files and "true" would run.
    const QString marker = folder + QStringLiteral("/marker;true $HOME.txt");
    const QString entryPath = TestApplications::write(
        TestApplications::userFolder() + QStringLiteral("/toucher.desktop"), "Name=Toucher\nExec=touch %f\n");
    const std::optional<DesktopEntry> entry =
        DesktopEntries::readEntry(entryPath, QStringLiteral("toucher.desktop"), QStringLiteral("C"));
    ASSERT_TRUE(entry);

    EXPECT_TRUE(Workspace::system()->openWith({marker}, *entry));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(marker); }));
    // One file with the full name, semicolon, blank and dollar sign included, means the path
    // arrived as a single argument.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(marker).fileName()});

    DesktopEntry missing = *entry;
    // Two ways to fail: a program that does not exist, and below it a command line whose quote
    // never closes. Both must return false.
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
    // The entry's own words follow the terminal's as separate arguments.
    EXPECT_EQ(SystemWorkspace::commandsFor(top, {}),
              (QList<QStringList>{{"x-terminal-emulator", "-e", "htop", "--tree"}}));

    EXPECT_EQ(SystemWorkspace::openCommand("/tmp/a b.pdf"), (QStringList{"xdg-open", "/tmp/a b.pdf"}));
    EXPECT_EQ(SystemWorkspace::openCommand("https://example.org/?a=b"),
              (QStringList{"xdg-open", "https://example.org/?a=b"}));
    // A leading dash would be read as an option. Put behind the current folder it begins with a
    // slash and is a path; the two targets above are passed on as they are.
    EXPECT_EQ(SystemWorkspace::openCommand("--help"),
              (QStringList{"xdg-open", QDir::currentPath() + QStringLiteral("/--help")}));
}

} // namespace
