/*
 * Checks that autostart is switched on and off by writing and removing one desktop entry in the
 * user's autostart folder. Results are optional texts: nullopt means success, otherwise the text
 * tells what went wrong. The tests work on real files below XDG_CONFIG_HOME, so that folder is
 * cleared before each of them.
 */
#include "Platform/Desktop/Autostart.h"

#include "Platform/Desktop/DesktopKeyFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so callers compare with content that is not empty.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path may hold a folder or, if the failure test stops early, a plain file. Each call
        // deals with one of the two.
        QDir(folder).removeRecursively();
        QFile::remove(folder);
    }
    // Declared before autostart, which is built from it; members are initialised in this order.
    const QString folder = XdgAutostart::defaultFolder();
    XdgAutostart autostart{folder, QStringLiteral("/opt/Tastlin/bin/tastlin")};
};

TEST_F(AutostartTest, enablingWritesAnEntryThatStartsTheProgramAndDisablingRemovesIt) {
    EXPECT_EQ(folder, qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart"));
    EXPECT_EQ(autostart.entryPath(), folder + QStringLiteral("/de.korlumenwerk.Tastlin.desktop"));
    EXPECT_EQ(autostart.enable(), std::nullopt);
    const DesktopKeyFile entry = DesktopKeyFile::parse(read(autostart.entryPath()));
    const QString group = QStringLiteral("Desktop Entry");
    EXPECT_EQ(entry.string(group, QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.string(group, QStringLiteral("Exec")), QStringLiteral("/opt/Tastlin/bin/tastlin"));
    EXPECT_EQ(autostart.enable(), std::nullopt) << "enabling twice is fine";

    EXPECT_EQ(autostart.disable(), std::nullopt);
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
    EXPECT_EQ(autostart.disable(), std::nullopt) << "nothing to remove is no failure";
}

TEST_F(AutostartTest, theProgramPathIsQuotedAsTheExecRulesAsk) {
    // Two layers of escaping meet in the last row: Exec quoting turns $HOME into \$HOME, then the
    // key file's string escaping doubles the backslash to \\$HOME. A percent sign is doubled
    // because a single one starts a field code, but needs no quotes.
    const struct {
        QString program;
        QString execLine; // as it stands in the file
    } cases[] = {
        {QStringLiteral("/usr/bin/tastlin"), QStringLiteral("/usr/bin/tastlin")},
        {QStringLiteral("/home/a b/tastlin"), QStringLiteral("\"/home/a b/tastlin\"")},
        {QStringLiteral("/x/100%/t"), QStringLiteral("/x/100%%/t")},
        {QStringLiteral("/x/$HOME \"q\"/t"), QStringLiteral("\"/x/\\\\$HOME \\\\\"q\\\\\"/t\"")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XdgAutostart::execArgument(c.program), c.execLine) << c.program.toStdString();
        // The newlines on both sides make the whole line match, not just its beginning.
        EXPECT_TRUE(XdgAutostart::entryText(c.program).contains(("\nExec=" + c.execLine + "\n").toUtf8()))
            << c.program.toStdString();
    }
}

TEST_F(AutostartTest, failuresAreToldAndTheUsersOwnEntryIsLeftAlone) {
    TestSupport::writeFile(folder, "a file where the folder belongs");
    const std::optional<QString> noFolder = autostart.enable();
    ASSERT_TRUE(noFolder);
    EXPECT_TRUE(noFolder->contains(folder)) << noFolder->toStdString();
    QFile::remove(folder);

    const QByteArray own = "[Desktop Entry]\nType=Application\nExec=tastlin --mein-start\n";
    TestSupport::writeFile(autostart.entryPath(), own);
    // Both calls run while the list is built, before the first check, so the comparison after the
    // loop covers enabling as well as disabling.
    for (const auto& [what, result] : {std::pair{"enable", autostart.enable()}, {"disable", autostart.disable()}}) {
        ASSERT_TRUE(result) << what;
        EXPECT_TRUE(result->contains(QStringLiteral("stammt nicht von Tastlin"))) << what;
    }
    EXPECT_EQ(read(autostart.entryPath()), own);

    QFile::remove(autostart.entryPath());
    // Puts a folder where the entry would be, which disable must report and leave standing.
    QDir().mkpath(autostart.entryPath());
    EXPECT_TRUE(autostart.disable()) << "a folder of that name is no entry to remove";
    EXPECT_TRUE(QFileInfo(autostart.entryPath()).isDir());
}

} // namespace
