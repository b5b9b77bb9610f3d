// Moving and copying into a folder, the one level of undo, the tray and the terminal, in temporary
// folders of the test's own home.
#include "Core/Files/FileOperations.h"
#include "Core/Files/FileTray.h"
#include "Platform/Desktop/FileTransfer.h"
#include "Platform/Desktop/Trash.h"
#include "Platform/Storage/AppPaths.h"
#include "doubles/Platform/Desktop/RecordingWorkspace.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives a null QString, which compares equal to an empty one. A
// missing file and an empty file therefore look alike here; a test that has to tell them apart
// asks for existence as well.
QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The last operation and the two faults are set through static functions, so they outlive a single
// test. The fixture resets them around each test, along with the folders and the trash, so that no
// test depends on the order of the others.
class FileOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = AppPaths::home() + QStringLiteral("/optest");
        // Leftovers go before mkpath below, because a file left in ziel would turn a later move or
        // copy into a name conflict.
        QDir(root_).removeRecursively();
        // The undo of a copy is checked under exact names such as files/a.txt in the trash, which
        // calls for a trash without items from earlier tests.
        QDir(Trash::homeTrash()).removeRecursively();
        source_ = root_ + QStringLiteral("/quelle");
        target_ = root_ + QStringLiteral("/ziel");
        QDir().mkpath(source_);
        QDir().mkpath(target_);
        FileOperations::setLastOperation(std::nullopt);
    }
    void TearDown() override {
        // The faults are lambdas that hold references to locals of the test body, and those are
        // gone by now. Both are cleared before removeTree below, so that the cleanup runs without
        // them.
        FileTransfer::setCopyFault({});
        FileTransfer::setRemoveFault({});
        FileOperations::setLastOperation(std::nullopt);
        // Only otherFileSystem() fills remote_. The check keeps an empty path away from removeTree
        // in the tests that never asked for a second file system. TearDown also runs after a skip
        // or a failed ASSERT, so the folder does not stay behind then either.
        if (!remote_.isEmpty()) FileTransfer::removeTree(remote_);
    }
    // The default text "inhalt" is what the tests later look for to see that an item arrived, came
    // back or was left alone.
    QString file(const QString& name, const QByteArray& text = "inhalt") {
        return TestSupport::writeFile(source_ + QLatin1Char('/') + name, text);
    }
    // A fresh folder on another file system than the home (/dev/shm), or nothing where there is none.
    QString otherFileSystem() {
        // Equal device numbers mean one file system, where a plain rename is enough and the
        // copy-then-remove way would go untested. That case and a missing /dev/shm both give an
        // empty string, on which the callers skip.
        struct stat shm, home;
        if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(root_).constData(), &home) != 0 ||
            shm.st_dev == home.st_dev)
            return {};
        // mkdtemp writes the final name over the six X in place, so the pattern has to be a
        // writable array. remote_ is set only after it succeeded; TearDown thus removes nothing
        // that was not created here.
        QByteArray pattern = "/dev/shm/tastlin-move-XXXXXX";
        if (!::mkdtemp(pattern.data())) return {};
        remote_ = QString::fromUtf8(pattern);
        return remote_;
    }
    QString root_, source_, target_, remote_;
};

// Extended attributes as the file system holds them; nothing when it holds none.
QByteArray attribute(const QString& path, const char* name) {
    // A value longer than 4096 bytes makes the call fail and comes back empty, just like an
    // attribute that is not there. The l variant reads the attribute of a link itself instead of
    // its target's.
    QByteArray value(4096, '\0');
    const ssize_t size = ::lgetxattr(QFile::encodeName(path).constData(), name, value.data(), value.size());
    return size < 0 ? QByteArray() : value.left(int(size));
}

bool setAttribute(const QString& path, const char* name, const QByteArray& value) {
    // Flags of 0 create the attribute or replace it. The result is false where the file system or
    // the kernel refuses, and the tests use that as their probe for support.
    return ::lsetxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()),
                       0) == 0;
}

// A POSIX ACL in the kernel's attribute form: the owner may read and write, user 1234 and everyone else read.
QByteArray readableForUser1234() {
    QByteArray acl;
    // Appends the lowest byte first, the order this attribute has on every machine: put(0x10, 2)
    // gives the bytes 10 00, put(1234, 4) gives d2 04 00 00.
    const auto put = [&](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl.append(char((value >> (8 * i)) & 0xff));
    };
    put(2, 4); // version
    const quint32 none = 0xffffffff;
    // Each entry takes 2 + 2 + 4 bytes, so five of them after the 4-byte version make 44 bytes.
    // Permission 6 is read and write, 4 is read alone. Only the second entry names a user; the
    // others carry the filler id. The entries stay in ascending tag order, since the kernel
    // rejects a list that is out of order.
    for (const auto& [tag, permission, id] :
         {std::tuple{0x01u, 6u, none}, std::tuple{0x02u, 4u, 1234u}, std::tuple{0x04u, 4u, none},
          std::tuple{0x10u, 4u, none}, std::tuple{0x20u, 4u, none}}) {
        put(tag, 2);
        put(permission, 2);
        put(id, 4);
    }
    return acl;
}

TEST_F(FileOperationsTest, aMoveIsRecordedAndUndoneOnce) {
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"), "zwei");
    const FileOperations::Outcome moved = FileOperations::perform(FileOperation::move, {a, b}, target_);
    ASSERT_TRUE(moved.ok()) << moved.error->description().toStdString();
    EXPECT_EQ(moved.count, 2);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(read(target_ + QStringLiteral("/b.txt")), QStringLiteral("zwei"));
    const std::optional<CompletedOperation> record = FileOperations::lastOperation();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->operation, FileOperation::move);
    // Sources and destinations run in parallel: the item at one index of the first list went to
    // the path at the same index of the second.
    EXPECT_EQ(record->sources, (QStringList{a, b}));
    EXPECT_EQ(record->destinations, (QStringList{target_ + "/a.txt", target_ + "/b.txt"}));

    EXPECT_EQ(FileOperations::undoLast(), QStringLiteral("2 zurückverschoben"));
    EXPECT_EQ(read(a), QStringLiteral("inhalt"));
    EXPECT_TRUE(QDir(target_).isEmpty());
    // The first undo used up the record and left none of its own, so a second call neither moves
    // the files forward again nor reports anything.
    EXPECT_EQ(FileOperations::undoLast(), std::nullopt);
    EXPECT_FALSE(FileOperations::lastOperation());

    // Nothing to move succeeds and replaces the record with an empty one, which undoes nothing.
    ASSERT_TRUE(FileOperations::perform(FileOperation::move, {a}, target_).ok());
    // The move just before left a record with a.txt in it. Had the empty copy not replaced that
    // record, the undo below would bring a.txt back and return a summary instead of nothing.
    const FileOperations::Outcome none = FileOperations::perform(FileOperation::copy, {}, target_);
    EXPECT_TRUE(none.ok());
    EXPECT_EQ(none.count, 0);
    ASSERT_TRUE(FileOperations::lastOperation());
    EXPECT_EQ(FileOperations::lastOperation()->operation, FileOperation::copy);
    EXPECT_TRUE(FileOperations::lastOperation()->sources.isEmpty());
    EXPECT_EQ(FileOperations::undoLast(), std::nullopt);
}

TEST_F(FileOperationsTest, nothingIsEverOverwritten) {
    const QString a = file(QStringLiteral("a.txt"));
    const QString previous = target_ + QStringLiteral("/vorher.txt");
    // A planted record that is only compared, never undone. A refused operation has to leave it
    // exactly as it was, or the user would lose the undo of the operation before.
    const CompletedOperation earlier{FileOperation::copy, {previous}, {previous}, {}};

    // In the third row the link leads nowhere, so a check that follows links would call the name
    // free. The conflict has to be found by looking at the link itself.
    const struct {
        const char* behaviour;
        std::function<void()> occupy; // what lies at ziel/a.txt
    } rows[] = {
        {"a file of the same name", [&] { TestSupport::writeFile(target_ + "/a.txt", "anders"); }},
        {"a folder of the same name", [&] { QDir().mkpath(target_ + "/a.txt"); }},
        {"a dangling link of the same name", [&] { QFile::link(root_ + "/nirgends", target_ + "/a.txt"); }},
    };
    for (const auto& row : rows) {
        // Takes away what the previous row put there; in the first row the path does not exist
        // yet.
        FileTransfer::removeTree(target_ + QStringLiteral("/a.txt"));
        row.occupy();
        // Both operations meet the same occupant and the same source, which works only because a
        // refusal changes neither of them.
        for (FileOperation operation : {FileOperation::move, FileOperation::copy}) {
            FileOperations::setLastOperation(earlier);
            const FileOperations::Outcome refused = FileOperations::perform(operation, {a}, target_);
            // An ASSERT, because the next line dereferences the error.
            ASSERT_TRUE(refused.error) << row.behaviour;
            EXPECT_EQ(refused.error->description(), QStringLiteral("„a.txt“ gibt es dort schon."))
                << row.behaviour;
            EXPECT_EQ(read(a), QStringLiteral("inhalt")) << row.behaviour;
            EXPECT_EQ(FileOperations::lastOperation(), earlier) << row.behaviour;
        }
    }
    // The folder the item already lies in: the target is the item itself.
    const FileOperations::Outcome same = FileOperations::perform(FileOperation::move, {a}, source_);
    ASSERT_TRUE(same.error);
    EXPECT_EQ(same.error->kind, FileOperations::OperationError::Kind::exists);
}

TEST_F(FileOperationsTest, aFileOrNothingAsTheTargetIsNoFolder) {
    const QString a = file(QStringLiteral("a.txt"));
    const QString plain = TestSupport::writeFile(target_ + QStringLiteral("/datei.txt"), "x");
    // Three ways not to be a folder: a regular file, a path that does not exist and an empty path.
    // The message quotes the path as it was given, so for the last one nothing stands between the
    // quotation marks.
    for (const QString& folder : {plain, root_ + QStringLiteral("/fehlt"), QString()}) {
        const FileOperations::Outcome refused = FileOperations::perform(FileOperation::move, {a}, folder);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->description(),
                  QStringLiteral("„") + folder + QStringLiteral("“ ist kein Ordner."));
        EXPECT_EQ(refused.count, 0);
        EXPECT_TRUE(QFileInfo::exists(a));
    }
}

TEST_F(FileOperationsTest, aConflictOnTheSecondItemKeepsTheFirstMoveAndTheEarlierRecord) {
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    const QString c = file(QStringLiteral("c.txt"));
    TestSupport::writeFile(target_ + QStringLiteral("/b.txt"), "schon da");
    // These paths need not exist, as the record is only compared at the end.
    const CompletedOperation earlier{FileOperation::move, {"/x"}, {"/y"}, {}};
    FileOperations::setLastOperation(earlier);

    // The items are taken in the order given: a.txt moves, b.txt meets a file of its name and ends
    // the run, c.txt is not tried. Hence a count of 1 together with an error, which names b.txt by
    // its bare file name.
    const FileOperations::Outcome outcome = FileOperations::perform(FileOperation::move, {a, b, c}, target_);
    EXPECT_EQ(outcome.count, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(*outcome.error, FileOperations::OperationError::exists(QStringLiteral("b.txt")));
    EXPECT_TRUE(QFileInfo::exists(target_ + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(c));
    EXPECT_EQ(read(target_ + QStringLiteral("/b.txt")), QStringLiteral("schon da"));
    // A run that stops partway is not recorded, so an undo would now concern the earlier operation
    // and not the a.txt that did move.
    EXPECT_EQ(FileOperations::lastOperation(), earlier);
}

TEST_F(FileOperationsTest, undoLeavesAnItemWhoseFormerPlaceIsTaken) {
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    ASSERT_TRUE(FileOperations::perform(FileOperation::move, {a, b}, target_).ok());
    // A new file takes the former place of a.txt. The undo skips that item and goes on with b.txt,
    // so the summary says 1 although the record held two.
    TestSupport::writeFile(a, "neu");
    EXPECT_EQ(FileOperations::undoLast(), QStringLiteral("1 zurückverschoben"));
    EXPECT_EQ(read(a), QStringLiteral("neu"));
    EXPECT_EQ(read(target_ + QStringLiteral("/a.txt")), QStringLiteral("inhalt"));
    EXPECT_TRUE(QFileInfo::exists(b));

    // Nothing undone at all: no summary, and the record is gone all the same.
    const QString c = file(QStringLiteral("c.txt"));
    ASSERT_TRUE(FileOperations::perform(FileOperation::move, {c}, target_).ok());
    // Here the former place is taken by a link that leads nowhere. It counts as taken too, and as
    // c.txt was the only item in the record, the undo has nothing to report.
    QFile::link(root_ + QStringLiteral("/nirgends"), c);
    EXPECT_EQ(FileOperations::undoLast(), std::nullopt);
    EXPECT_FALSE(FileOperations::lastOperation());
    EXPECT_TRUE(QFileInfo::exists(target_ + QStringLiteral("/c.txt")));
}

TEST_F(FileOperationsTest, undoOfACopyPutsTheCopiesInTheTrash) {
    const QString a = file(QStringLiteral("a.txt"));
    QDir().mkpath(source_ + QStringLiteral("/Ordner/tief"));
    TestSupport::writeFile(source_ + QStringLiteral("/Ordner/tief/x.txt"), "x");
    const FileOperations::Outcome copied =
        FileOperations::perform(FileOperation::copy, {a, source_ + QStringLiteral("/Ordner")}, target_);
    ASSERT_TRUE(copied.ok());
    EXPECT_EQ(read(target_ + QStringLiteral("/Ordner/tief/x.txt")), QStringLiteral("x"));

    // The summary counts the items handed to perform, not the files inside them: a.txt and Ordner
    // make 2, whatever lies below Ordner.
    EXPECT_EQ(FileOperations::undoLast(), QStringLiteral("2 Kopie(n) in den Papierkorb"));
    EXPECT_TRUE(QDir(target_).isEmpty());
    EXPECT_EQ(read(a), QStringLiteral("inhalt"));
    EXPECT_EQ(read(Trash::homeTrash() + QStringLiteral("/files/a.txt")), QStringLiteral("inhalt"));
    // The trash has to note where the copy lay, in ziel, and not where its original is, or
    // restoring it would lead to the wrong folder. The line break in the expected text makes sure
    // that the path ends there.
    EXPECT_TRUE(read(Trash::homeTrash() + QStringLiteral("/info/Ordner.trashinfo"))
                    .contains(QStringLiteral("Path=") + target_ + QStringLiteral("/Ordner\n")));
}

TEST_F(FileOperationsTest, aCopyKeepsContentsPermissionsTimesAndLinks) {
    const QString folder = source_ + QStringLiteral("/Projekt");
    const QString script = TestSupport::writeFile(folder + QStringLiteral("/run.sh"), "#!/bin/sh\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set after the file was written, since writing would renew the time, and far in the past, so
    // that a copy stamped with the present cannot match by chance.
    TestSupport::setModificationTime(script, 1'400'000'000);
    QFile::link(QStringLiteral("run.sh"), folder + QStringLiteral("/verweis"));
    QFile::link(QStringLiteral("/nirgends"), folder + QStringLiteral("/kaputt"));
    ASSERT_TRUE(FileOperations::perform(FileOperation::copy, {folder}, target_).ok());

    const QString copy = target_ + QStringLiteral("/Projekt");
    // The mask keeps QFile's ReadUser, WriteUser and ExeUser bits; the rights of group and others
    // are not compared.
    EXPECT_EQ(QFileInfo(copy + "/run.sh").permissions() & 0x0700, QFileInfo(script).permissions() & 0x0700);
    EXPECT_EQ(QFileInfo(copy + "/run.sh").lastModified().toSecsSinceEpoch(), 1'400'000'000);
    // symLinkTarget resolves a relative link against the folder it lies in. The copied link
    // therefore has to lead to the copied run.sh; one rewritten to point at the source would give
    // a path below quelle.
    EXPECT_EQ(QFileInfo(copy + "/verweis").symLinkTarget(), copy + QStringLiteral("/run.sh"));
    // Asked with isSymLink, because exists follows the link and would be false even for a correct
    // copy.
    EXPECT_TRUE(QFileInfo(copy + "/kaputt").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(script));
}

TEST_F(FileOperationsTest, aFailureHalfwayThroughACopyLeavesNoPartialCopyAndTheSourceIntact) {
    const QString folder = source_ + QStringLiteral("/Fotos");
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"})
        TestSupport::writeFile(folder + QLatin1Char('/') + QLatin1String(name), name);
    int created = 0;
    // The fault answers with an errno value, and 0 lets the step go on. The first two calls pass
    // and the third reports a full disk, so something has already been created when the copy
    // breaks off.
    FileTransfer::setCopyFault([&](const QString&) { return ++created == 3 ? ENOSPC : 0; });

    const FileOperations::Outcome outcome = FileOperations::perform(FileOperation::copy, {folder}, target_);
    ASSERT_TRUE(outcome.error);
    // The message names the item handed to perform, Fotos, and not the file inside it at which the
    // copy stopped.
    EXPECT_EQ(outcome.error->description(), QStringLiteral("„Fotos“: Auf dem Laufwerk ist kein Platz mehr."));
    EXPECT_FALSE(FileTransfer::exists(target_ + QStringLiteral("/Fotos")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(FileOperations::lastOperation());
}

TEST_F(FileOperationsTest, aFolderIsNeverPutIntoItself) {
    const QString folder = source_ + QStringLiteral("/Ordner");
    QDir().mkpath(folder + QStringLiteral("/unter/tiefer"));
    const QString a = file(QStringLiteral("a.txt"));
    // Reached through a link, the sub-folder is still inside.
    QFile::link(folder + QStringLiteral("/unter"), root_ + QStringLiteral("/abkuerzung"));
    // The path of abkuerzung does not begin with that of Ordner, so comparing the paths as text
    // would let it through; links have to be resolved first.
    for (const QString& into :
         {folder, folder + QStringLiteral("/unter/tiefer"), root_ + QStringLiteral("/abkuerzung")}) {
        for (FileOperation operation : {FileOperation::move, FileOperation::copy}) {
            // a.txt comes first in the list and could be moved without trouble. That it stays
            // shows that all items are checked before the first one is touched, unlike a name
            // conflict, which is met only on the way.
            const FileOperations::Outcome refused = FileOperations::perform(operation, {a, folder}, into);
            ASSERT_TRUE(refused.error) << into.toStdString();
            EXPECT_EQ(refused.error->description(),
                      QStringLiteral("„Ordner“: Ein Ordner lässt sich nicht in sich "
                                     "selbst oder einen seiner Unterordner legen."));
            EXPECT_TRUE(QFileInfo::exists(a)) << "refused before anything moved";
            EXPECT_FALSE(QFileInfo::exists(into + QStringLiteral("/a.txt")));
        }
    }
    // A sibling whose name merely begins the same is no sub-folder.
    QDir().mkpath(source_ + QStringLiteral("/Ordner2"));
    // Ordner2 starts with the text Ordner, so a comparison that leaves out the separating slash
    // would refuse this move.
    EXPECT_TRUE(
        FileOperations::perform(FileOperation::move, {folder}, source_ + QStringLiteral("/Ordner2")).ok());
}

TEST_F(FileOperationsTest, aFolderMovesAcrossFileSystemsAsAWhole) {
    const QString remote = otherFileSystem();
    if (remote.isEmpty()) GTEST_SKIP() << "/dev/shm is no file system of its own here";
    const QString folder = remote + QStringLiteral("/Mappe");
    TestSupport::writeFile(folder + QStringLiteral("/a/b.txt"), "tief");
    QFile::link(QStringLiteral("a/b.txt"), folder + QStringLiteral("/verweis"));

    // A rename cannot cross file systems, so this move has to copy the tree and then remove the
    // source.
    const FileOperations::Outcome moved = FileOperations::perform(FileOperation::move, {folder}, target_);
    ASSERT_TRUE(moved.ok()) << moved.error->description().toStdString();
    EXPECT_FALSE(FileTransfer::exists(folder));
    EXPECT_EQ(read(target_ + QStringLiteral("/Mappe/a/b.txt")), QStringLiteral("tief"));
    EXPECT_TRUE(QFileInfo(target_ + QStringLiteral("/Mappe/verweis")).isSymLink());

    // Back across, with a failure on the way: the copy in /dev/shm goes, the folder here stays whole.
    int created = 0;
    // The way back creates the folder, its sub-folder, the file and the link, so the third call
    // comes while the copy is still incomplete.
    FileTransfer::setCopyFault([&](const QString&) { return ++created == 3 ? EIO : 0; });
    EXPECT_EQ(FileOperations::undoLast(), std::nullopt);
    EXPECT_FALSE(FileTransfer::exists(folder));
    EXPECT_EQ(read(target_ + QStringLiteral("/Mappe/a/b.txt")), QStringLiteral("tief"));
    FileTransfer::setCopyFault({});
    // The failed undo has used up its record, so the way back is a new move. That it succeeds
    // shows that the failure left nothing in the way at either end.
    ASSERT_TRUE(
        FileOperations::perform(FileOperation::move, {target_ + QStringLiteral("/Mappe")}, remote).ok());
    EXPECT_EQ(read(folder + QStringLiteral("/a/b.txt")), QStringLiteral("tief"));
}

TEST_F(FileOperationsTest, aMoveAcrossFileSystemsKeepsAttributesAclsHardLinksAndHoles) {
    const QString remote = otherFileSystem();
    if (remote.isEmpty()) GTEST_SKIP() << "/dev/shm is no file system of its own here";
    const QString folder = remote + QStringLiteral("/Mappe");
    const QString download = TestSupport::writeFile(folder + QStringLiteral("/geladen.pdf"), "pdf");
    QDir().mkpath(folder + QStringLiteral("/geteilt"));
    const QByteArray origin = "https://example.org/geladen.pdf";
    // Setting the attributes doubles as the probe: where one of them is refused, there would be
    // nothing for the move to keep, and the test is skipped.
    if (!setAttribute(download, "user.xdg.origin.url", origin) ||
        !setAttribute(download, "system.posix_acl_access", readableForUser1234()) ||
        !setAttribute(folder + QStringLiteral("/geteilt"), "system.posix_acl_default", readableForUser1234()))
        GTEST_SKIP() << "/dev/shm keeps no user attributes or ACLs here (tmpfs before Linux 6.6?)";
    setAttribute(folder + QStringLiteral("/geteilt"), "user.notiz", "Ordner");
    // Two names of one file in different sub-folders, and a third name outside the moved tree.
    const QString first = TestSupport::writeFile(folder + QStringLiteral("/a/eins.txt"), "ein Inhalt");
    QDir().mkpath(folder + QStringLiteral("/b"));
    // The two names lie in different sub-folders, so the link survives only if the copy remembers
    // files it has met across the whole tree and not just within one folder.
    ASSERT_EQ(
        ::link(QFile::encodeName(first).constData(), QFile::encodeName(folder + "/b/zwei.txt").constData()),
        0);
    // The third name raises the link count of the source to 3. It is not part of the move, so the
    // copy has to end up with 2.
    ASSERT_EQ(
        ::link(QFile::encodeName(first).constData(), QFile::encodeName(remote + "/draussen.txt").constData()),
        0);
    // 64 MiB with data only at both ends.
    const off_t size = 64 << 20;
    const int sparse =
        ::open(QFile::encodeName(folder + "/platte.img").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(sparse, 0);
    // Writing at offset 0 and in the last four bytes gives the file its full size of 67108864
    // bytes, while the range between is never written and takes up no blocks.
    ASSERT_EQ(::pwrite(sparse, "anfang", 6, 0), 6);
    ASSERT_EQ(::pwrite(sparse, "ende", 4, size - 4), 4);
    ::close(sparse);

    // New files in the target folder get an ACL of their own, which the moved ones must not keep.
    const bool inherits = setAttribute(target_, "system.posix_acl_default", readableForUser1234());

    const FileOperations::Outcome moved = FileOperations::perform(FileOperation::move, {folder}, target_);
    ASSERT_TRUE(moved.ok()) << moved.error->description().toStdString();
    EXPECT_FALSE(FileTransfer::exists(folder));
    const QString copy = target_ + QStringLiteral("/Mappe");
    EXPECT_EQ(attribute(copy + "/geladen.pdf", "user.xdg.origin.url"), origin);
    EXPECT_EQ(attribute(copy + "/geladen.pdf", "system.posix_acl_access"), readableForUser1234());
    EXPECT_EQ(attribute(copy + "/geteilt", "system.posix_acl_default"), readableForUser1234());
    EXPECT_EQ(attribute(copy + "/geteilt", "user.notiz"), QByteArray("Ordner"));
    // Where the target takes no default ACL, nothing is inherited and these two checks would prove
    // nothing. Where it does, an empty result means that the inherited ACL was removed again,
    // because the source had none.
    if (inherits) {
        EXPECT_EQ(attribute(copy + "/a/eins.txt", "system.posix_acl_access"), QByteArray());
        EXPECT_EQ(attribute(copy, "system.posix_acl_default"), QByteArray());
    }

    struct stat one, two, image;
    ASSERT_EQ(::stat(QFile::encodeName(copy + "/a/eins.txt").constData(), &one), 0);
    ASSERT_EQ(::stat(QFile::encodeName(copy + "/b/zwei.txt").constData(), &two), 0);
    // Equal inode numbers on one file system mean one file under two names, not two files with
    // equal contents.
    EXPECT_EQ(one.st_ino, two.st_ino);
    EXPECT_EQ(one.st_nlink, 2u) << "the name outside the moved tree stays behind";
    EXPECT_EQ(read(copy + "/b/zwei.txt"), QStringLiteral("ein Inhalt"));

    ASSERT_EQ(::stat(QFile::encodeName(copy + "/platte.img").constData(), &image), 0);
    EXPECT_EQ(image.st_size, size);
    // st_blocks counts units of 512 bytes. The file written in full would take 131072 of them; the
    // limit of 1 MiB allows fewer than 2048, which leaves room for the two ends and little else.
    EXPECT_LT(image.st_blocks * 512, 1 << 20) << "the hole was filled";
    QFile disk(copy + "/platte.img");
    ASSERT_TRUE(disk.open(QIODevice::ReadOnly));
    // Size and block count say nothing about the contents, so both ends are read back at their
    // offsets.
    EXPECT_EQ(disk.read(6), QByteArray("anfang"));
    ASSERT_TRUE(disk.seek(size - 4));
    EXPECT_EQ(disk.read(4), QByteArray("ende"));
}

TEST_F(FileOperationsTest, aSourceThatWillNotGoAfterTheCopyIsNeverReportedAsUntouched) {
    const QString remote = otherFileSystem();
    if (remote.isEmpty()) GTEST_SKIP() << "/dev/shm is no file system of its own here";
    const QString folder = remote + QStringLiteral("/Mappe");
    const CompletedOperation earlier{FileOperation::copy, {"/x"}, {"/y"}, {}};
    // A protected sub-folder, as permissions make it for anyone but root.
    FileTransfer::setRemoveFault([&](const QString& path) {
        return path.startsWith(folder + QStringLiteral("/geschuetzt/")) ? EACCES : 0;
    });

    const struct {
        const char* behaviour;
        bool putBackFails;
        QString message;
    } rows[] = {
        {"what went is put back and the copy removed: nothing happened", false,
         QStringLiteral("„Mappe“: Dafür fehlen die Zugriffsrechte.")},
        {"nothing can be put back: the message says where things are", true,
         QStringLiteral("„Mappe“: kopiert, Original nicht ganz entfernt. Dafür fehlen die Zugriffsrechte.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.behaviour);
        // Each row starts without a copy in the target, since one left there would be refused as a
        // name conflict before any removal is tried.
        FileTransfer::removeTree(target_ + QStringLiteral("/Mappe"));
        for (const char* name : {"a.txt", "unter/b.txt", "unter/tief/c.txt", "geschuetzt/d.txt"})
            TestSupport::writeFile(folder + QLatin1Char('/') + QLatin1String(name), name);
        // The fault looks at where a copy is going. The way into ziel always passes; only putting
        // things back into the remote folder fails, and only in the second row. It is set anew in
        // each round, as it refers to the current row.
        FileTransfer::setCopyFault(
            [&](const QString& target) { return row.putBackFails && target.startsWith(remote) ? EIO : 0; });
        FileOperations::setLastOperation(earlier);

        const FileOperations::Outcome outcome =
            FileOperations::perform(FileOperation::move, {folder}, target_);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->description(), row.message);
        // Even with a full copy in the target the move counts as not done, and the earlier record
        // stays.
        EXPECT_EQ(outcome.count, 0);
        EXPECT_EQ(FileOperations::lastOperation(), earlier);
        EXPECT_EQ(read(folder + QStringLiteral("/geschuetzt/d.txt")), QStringLiteral("geschuetzt/d.txt"));
        if (row.putBackFails) {
            // Part of the source is gone for good in this row, so the copy is the only complete
            // one and has to stay, down to the last file.
            for (const char* name : {"a.txt", "unter/b.txt", "unter/tief/c.txt", "geschuetzt/d.txt"})
                EXPECT_EQ(read(target_ + QStringLiteral("/Mappe/") + QLatin1String(name)),
                          QLatin1String(name));
        } else {
            // What had already been removed has to be back with its contents before the copy may
            // go.
            for (const char* name : {"a.txt", "unter/b.txt", "unter/tief/c.txt"})
                EXPECT_EQ(read(folder + QLatin1Char('/') + QLatin1String(name)), QLatin1String(name));
            EXPECT_FALSE(FileTransfer::exists(target_ + QStringLiteral("/Mappe")));
        }
    }
}

TEST(FileTray, collectsTogglesAndForgetsWhatIsGone) {
    FileTray tray;
    const QString a = TestSupport::writeFile(AppPaths::home() + QStringLiteral("/tray/a.txt"), "a");
    const QString b = TestSupport::writeFile(AppPaths::home() + QStringLiteral("/tray/b c.txt"), "b");
    const QString link = AppPaths::home() + QStringLiteral("/tray/verweis");
    QFile::link(b, link);

    EXPECT_TRUE(tray.toggle(a));
    EXPECT_TRUE(tray.toggle(b));
    EXPECT_TRUE(tray.toggle(link));
    // toggle returns whether the path is in the tray afterwards. Taken out and put in again, a
    // moves from the front to the end, which gives b, link, a.
    EXPECT_FALSE(tray.toggle(a));
    EXPECT_TRUE(tray.toggle(a));
    EXPECT_EQ(tray.paths(), (QStringList{b, link, a}));
    EXPECT_EQ(tray.urls().front(), QUrl::fromLocalFile(b));
    // The name holds a space, so this also shows that a path survives the way into a URL and back.
    EXPECT_EQ(tray.urls().front().toLocalFile(), b);

    QFile::remove(b); // the link now dangles: nothing exists behind it any more
    // One removed file costs the tray two entries: b itself and the link to it.
    tray.prune();
    EXPECT_EQ(tray.paths(), QStringList{a});
    // Compares addresses: shared() has to hand out the same tray each time, or items collected in
    // one place would be missing in another.
    EXPECT_TRUE(&FileTray::shared() == &FileTray::shared());
}

TEST(FileOperationsTerminal, opensTheFolderOfAFileOrTheFolderItself) {
    const QString folder = AppPaths::home() + QStringLiteral("/Terminal hier");
    const QString file = TestSupport::writeFile(folder + QStringLiteral("/notiz.txt"), "x");
    // Stands in for the desktop and keeps the calls in a list, so that no terminal opens during
    // the test.
    auto workspace = std::make_shared<RecordingWorkspace>();
    FileOperations::openInTerminal(file, workspace);
    FileOperations::openInTerminal(folder, workspace);
    // Neither this path nor its parent exists. What is not a folder is taken for a file, and its
    // parent is passed on without a check.
    FileOperations::openInTerminal(folder + QStringLiteral("/weg/datei"), workspace);
    using Call = RecordingWorkspace::Call;
    // The folder's name contains a space and has to arrive as one unquoted list element.
    EXPECT_EQ(workspace->calls(),
              (QList<Call>{{Call::Kind::terminal, {folder}, {}},
                           {Call::Kind::terminal, {folder}, {}},
                           {Call::Kind::terminal, {folder + QStringLiteral("/weg")}, {}}}));
}

} // namespace
