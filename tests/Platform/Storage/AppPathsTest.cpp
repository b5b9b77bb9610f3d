#include "Platform/Storage/AppPaths.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ownName() {
    return QStringLiteral("Tastlin-") + QString::number(::geteuid());
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Without a runtime folder every run of the user shares one private folder in the temporary folder.
TEST(AppPathsTempFolder, WithoutARuntimeFolderEveryRunOfTheUserSharesOneFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    TestSupport::ScopedEnvironment runtime("XDG_RUNTIME_DIR", QByteArray());
    TestSupport::ScopedEnvironment temp("TMPDIR", QFile::encodeName(root.path()));
    const QString expected = QDir(root.path()).canonicalPath() + QStringLiteral("/") + ownName();
    EXPECT_EQ(AppPaths::tempFolder(), expected);
    EXPECT_EQ(AppPaths::tempFolder(), expected);
    EXPECT_EQ(modeOf(expected), mode_t(0700));
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{ownName()});
}

// Qt's temporary folder is empty when TMPDIR names no folder; the root folder must not take its place.
TEST(AppPathsTempFolder, ATemporaryFolderThatIsNotThereFallsBackToTmpNeverToTheRootFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    TestSupport::ScopedEnvironment runtime("XDG_RUNTIME_DIR", QByteArray());
    TestSupport::ScopedEnvironment temp("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("fehlt"))));
    const QString folder = AppPaths::tempFolder();
    EXPECT_EQ(folder, QStringLiteral("/tmp/") + ownName());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/") + ownName()));
    QDir().rmdir(folder); // only when this test made it and nothing is in it
}

// What stands under the shared name is taken only when it is this user's own folder, closed to others.
TEST(AppPathsTempFolder, OnlyTheUsersOwnFolderIsTaken) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString elsewhere = root.filePath(QStringLiteral("woanders"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0755);
    const struct {
        const char* behaviour;
        std::function<void(const QString& path)> plant;
        bool taken;
    } rows[] = {
        {"nothing there: made", [](const QString&) {}, true},
        {"its own folder left open to others: closed and taken",
         [](const QString& path) {
             QDir().mkpath(path);
             ::chmod(QFile::encodeName(path).constData(), 0755);
         },
         true},
        {"a symbolic link: refused", [&](const QString& path) { QFile::link(elsewhere, path); }, false},
        {"a file: refused", [](const QString& path) { TestSupport::writeFile(path, "x"); }, false},
    };
    int n = 0;
    for (const auto& row : rows) {
        const QString base = root.filePath(QString::number(n++));
        ASSERT_TRUE(QDir().mkpath(base));
        const QString path = base + QStringLiteral("/") + ownName();
        row.plant(path);
        const QString folder = AppPaths::userTempFolder(base);
        if (row.taken) {
            EXPECT_EQ(folder, path) << row.behaviour;
            EXPECT_EQ(modeOf(path), mode_t(0700)) << row.behaviour;
        } else {
            EXPECT_TRUE(folder.isEmpty()) << row.behaviour << " " << folder.toStdString();
        }
    }
    EXPECT_EQ(modeOf(elsewhere), mode_t(0755)) << "the link's target is left as it was";
}

} // namespace
