// The Trash in the test's own XDG data folder, and the Trash of another file system where the machine
// has one (/dev/shm is a tmpfs on most).
#include "Platform/Desktop/Trash.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Desktop/FileTransfer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An unreadable file and an empty one both give an empty text, so a check for contents also fails
// when the file is not there.
QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString infoFileOf(const QString& trashed) {
    const QFileInfo item(trashed);
    // Cuts "files" off the folder and puts "info/" in its place: Trash/files/a.txt becomes
    // Trash/info/a.txt.trashinfo. This works only for an item lying directly in a files folder.
    return item.dir().absolutePath().chopped(5) + QStringLiteral("info/") + item.fileName() +
           QStringLiteral(".trashinfo");
}

class TrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both folders outlive a single test in the shared home, and leftovers would change the
        // numbers given to names already taken.
        QDir(Trash::homeTrash()).removeRecursively();
        folder_ = AppPaths::home() + QStringLiteral("/Papiere");
        QDir(folder_).removeRecursively();
    }
    QString folder_;
};

TEST_F(TrashTest, itemsGoToTheHomeTrashWithAnInfoFileAndNeverReplaceAnother) {
    // The space and the percent sign are there for the info file, where they must appear as %20
    // and %25, while the name in the Trash stays as it was.
    const QString first = TestSupport::writeFile(folder_ + QStringLiteral("/Brief 1%.txt"), "eins");
    const Trash::Outcome one = Trash::moveToTrash(first);
    ASSERT_TRUE(one.ok()) << one.error.toStdString();
    EXPECT_EQ(one.trashedPath, Trash::homeTrash() + QStringLiteral("/files/Brief 1%.txt"));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(read(one.trashedPath), QStringLiteral("eins"));
    const QStringList info = read(infoFileOf(one.trashedPath)).split(u'\n');
    // The lines are read by index below, so a shorter file has to stop the test here.
    ASSERT_GE(info.size(), 3);
    EXPECT_EQ(info.at(0), QStringLiteral("[Trash Info]"));
    // The slash is excluded from the encoding so that the path keeps its parts. The next check
    // spells the ending out and does not depend on the same encoding function.
    EXPECT_EQ(info.at(1), QStringLiteral("Path=") + QString::fromUtf8(QUrl::toPercentEncoding(first, "/")));
    EXPECT_TRUE(info.at(1).endsWith(QStringLiteral("/Brief%201%25.txt")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                    .match(info.at(2))
                    .hasMatch());

    // The same name again, a folder of that name, and a name whose info file is missing in the Trash.
    TestSupport::writeFile(first, "zwei");
    const Trash::Outcome two = Trash::moveToTrash(first);
    ASSERT_TRUE(two.ok());
    // The number goes in front of the suffix and starts at 2, and the item thrown away first keeps
    // its name and contents.
    EXPECT_EQ(QFileInfo(two.trashedPath).fileName(), QStringLiteral("Brief 1%.2.txt"));
    EXPECT_EQ(read(one.trashedPath), QStringLiteral("eins"));
    // This file lies in the Trash without an info file. A search for a free name that looked at
    // the info files alone would take "Ordner" as free and collide with it.
    TestSupport::writeFile(Trash::homeTrash() + QStringLiteral("/files/Ordner"), "stray");
    QDir().mkpath(folder_ + QStringLiteral("/Ordner/innen"));
    const Trash::Outcome folder = Trash::moveToTrash(folder_ + QStringLiteral("/Ordner"));
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(QFileInfo(folder.trashedPath).fileName(), QStringLiteral("Ordner.2"));
    EXPECT_TRUE(QFileInfo(folder.trashedPath + QStringLiteral("/innen")).isDir());
    EXPECT_EQ(read(Trash::homeTrash() + QStringLiteral("/files/Ordner")), QStringLiteral("stray"));
    // An info file left behind under this name would describe the stray file as if it had come
    // from the folder.
    EXPECT_FALSE(QFileInfo::exists(Trash::homeTrash() + QStringLiteral("/info/Ordner.trashinfo")));

    // A name thrown away a hundred times over still finds a free place.
    TestSupport::writeFile(Trash::homeTrash() + QStringLiteral("/files/oft.txt"), "alt");
    // Together with oft.txt this takes up the plain name and the numbers 2 to 100.
    for (int n = 2; n <= 100; ++n)
        TestSupport::writeFile(Trash::homeTrash() + QStringLiteral("/files/oft.%1.txt").arg(n), "alt");
    const Trash::Outcome often =
        Trash::moveToTrash(TestSupport::writeFile(folder_ + QStringLiteral("/oft.txt"), "neu"));
    ASSERT_TRUE(often.ok());
    // Any number of three or more digits is accepted, so the test does not demand that the
    // counting goes on at 101.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("/oft\\.\\d{3,}\\.txt$")).match(often.trashedPath).hasMatch())
        << often.trashedPath.toStdString();
    EXPECT_EQ(read(often.trashedPath), QStringLiteral("neu"));
}

TEST_F(TrashTest, aLinkGoesAsTheLinkAndItsTargetStays) {
    const QString target = TestSupport::writeFile(folder_ + QStringLiteral("/ziel.txt"), "bleibt");
    const QString link = folder_ + QStringLiteral("/verweis");
    ASSERT_TRUE(QFile::link(target, link));
    // Following the link would carry off ziel.txt and leave the link dangling, so both the kind of
    // the trashed item and the target are checked.
    const Trash::Outcome trashed = Trash::moveToTrash(link);
    ASSERT_TRUE(trashed.ok());
    EXPECT_TRUE(QFileInfo(trashed.trashedPath).isSymLink());
    EXPECT_EQ(read(target), QStringLiteral("bleibt"));
}

TEST_F(TrashTest, failuresNameTheItemAndLoseNothing) {
    // The file was never written. The message gives its name without the folder and then the
    // reason.
    const Trash::Outcome gone = Trash::moveToTrash(folder_ + QStringLiteral("/weg.txt"));
    EXPECT_FALSE(gone.ok());
    EXPECT_EQ(gone.error, QStringLiteral("„weg.txt“ lässt sich nicht in den Papierkorb legen: Die Datei oder "
                                         "der Ordner existiert nicht."));
    EXPECT_FALSE(Trash::moveToTrash(QString()).ok());

    // A file where the Trash folder belongs: the item stays where it is.
    QDir().mkpath(AppPaths::dataHome());
    // With a plain file in this place, no folders for items and info files can be made below it,
    // so the move has to fail before the item is touched.
    TestSupport::writeFile(Trash::homeTrash(), "kein Ordner");
    const QString kept = TestSupport::writeFile(folder_ + QStringLiteral("/bleibt.txt"), "x");
    const Trash::Outcome refused = Trash::moveToTrash(kept);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(
        refused.error.startsWith(QStringLiteral("„bleibt.txt“ lässt sich nicht in den Papierkorb legen")));
    EXPECT_TRUE(QFileInfo::exists(kept));
    // SetUp clears the Trash as a folder, which would leave this plain file in the way of the next
    // test.
    QFile::remove(Trash::homeTrash());
}

TEST_F(TrashTest, anItemOnAnotherFileSystemGoesToThatFileSystemsTrash) {
    struct stat shm, home;
    // Two paths lie on the same file system when their device numbers match. The item would then
    // go to the home Trash, and there would be nothing to test.
    if (::stat("/dev/shm", &shm) != 0 ||
        ::stat(QFile::encodeName(AppPaths::home()).constData(), &home) != 0 || shm.st_dev == home.st_dev)
        GTEST_SKIP() << "/dev/shm is no file system of its own here";
    // mkdtemp replaces the six X in place, so the buffer must be writable and is turned into a
    // path only afterwards.
    QByteArray pattern = "/dev/shm/tastlin-trash-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const QString root = QString::fromUtf8(pattern);
    const QString item = TestSupport::writeFile(root + QStringLiteral("/notiz.txt"), "fern");

    const Trash::Outcome trashed = Trash::moveToTrash(item);
    ASSERT_TRUE(trashed.ok()) << trashed.error.toStdString();
    const QString uid = QString::number(::getuid());
    // Two layouts are accepted, a shared .Trash with a folder for the user or a .Trash folder
    // named after the user; both contain the user id.
    EXPECT_TRUE(trashed.trashedPath.startsWith(QStringLiteral("/dev/shm/.Trash")));
    EXPECT_TRUE(trashed.trashedPath.contains(uid));
    EXPECT_EQ(read(trashed.trashedPath), QStringLiteral("fern"));
    // Paths in a file system's own Trash are relative to its top folder.
    EXPECT_TRUE(read(infoFileOf(trashed.trashedPath))
                    .contains(QStringLiteral("\nPath=") + QFileInfo(root).fileName() +
                              QStringLiteral("/notiz.txt\n")));
    EXPECT_FALSE(QFileInfo::exists(Trash::homeTrash() + QStringLiteral("/files/notiz.txt")));

    // This Trash lies outside the test's own folders and is not cleared by SetUp. The info file
    // goes together with its item, so neither is left without the other.
    QFile::remove(infoFileOf(trashed.trashedPath));
    QFile::remove(trashed.trashedPath);
    FileTransfer::removeTree(root);
}

} // namespace
