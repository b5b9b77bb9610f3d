// "--test" as CI runs it: the real program under an X server, over a small seeded home, must end green.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SelfCheckCommandLine, EndsAllGreenOnASeededHome) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.filePath("home");
    const QString data = home + "/.local/share";
    TestSupport::writeFile(data + "/applications/notizblock.desktop",
                           "[Desktop Entry]\nType=Application\nName=Notizblock\nExec=/bin/true %f\n");
    TestSupport::writeFile(root.filePath("usr/share/applications/rechenschieber.desktop"),
                           "[Desktop Entry]\nType=Application\nName=Rechenschieber\nExec=/bin/true\n");
    TestSupport::writeFile(home + "/Documents/brief.txt", "Sehr geehrte Damen und Herren\n");
    TestSupport::writeFile(home + "/Downloads/liste.csv", "a;b\n");
    // The index tells desktop entries and folders apart through the shared MIME database.
    QFile::link("/usr/share/mime", root.filePath("usr/share/mime"));
    QDir().mkpath(root.filePath("run"));
    QFile::setPermissions(root.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", data);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_STATE_HOME", home + "/.local/state");
    env.insert("XDG_DATA_DIRS", root.filePath("usr/share"));
    env.insert("XDG_CONFIG_DIRS", root.filePath("etc/xdg"));
    env.insert("XDG_RUNTIME_DIR", root.filePath("run"));
    env.remove("TASTLIN_INDEX_ROOTS");
    env.remove("QT_QPA_PLATFORM"); // the X server of this test
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(TASTLIN_BINARY, {"--test"});
    ASSERT_TRUE(process.waitForFinished(240000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString() << process.readAllStandardError().toStdString();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "ALLES GRUEN") << out.toStdString();
    EXPECT_TRUE(
        lines.contains("CHAOS-TEST BESTANDEN — Freeze haelt, und der Test kann nachweislich durchfallen."));
    // The run cleaned up after itself and left the real usage memory alone.
    EXPECT_FALSE(QFile::exists(data + "/Tastlin/selftest-frecency.json"));
    EXPECT_TRUE(QDir(root.filePath("run/Tastlin"))
                    .entryList({"Tastlin-*"}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}

} // namespace
