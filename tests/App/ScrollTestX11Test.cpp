// "--scrolltest" as CI runs it: the real program under an X server over a small seeded home.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Writes the given number of matching documents below root and points HOME and the XDG variables
// there, so the started program works on this tree instead of the account's own folders.
QProcessEnvironment seededHome(const QString& root, int files) {
    const QString home = root + "/home";
    for (int i = 0; i < files; ++i)
        TestSupport::writeFile(home + QStringLiteral("/Documents/bericht-%1.txt").arg(i), "Text\n");
    QDir().mkpath(root + "/usr/share");
    // XDG_DATA_DIRS names only root's share folder further down, so the system's MIME database
    // stays reachable only through this link.
    QFile::link("/usr/share/mime", root + "/usr/share/mime");
    QDir().mkpath(root + "/run");
    // The XDG base directory specification wants the runtime directory open to its owner alone.
    QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_STATE_HOME", home + "/.local/state");
    env.insert("XDG_DATA_DIRS", root + "/usr/share");
    env.insert("XDG_CONFIG_DIRS", root + "/etc/xdg");
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    // Values inherited from the calling shell would otherwise reach the program and could change
    // its index roots or its display platform.
    env.remove("TASTLIN_INDEX_ROOTS");
    env.remove("QT_QPA_PLATFORM");
    return env;
}

TEST(ScrollTestCommandLine, endsInOrderOverALongListAndWithoutVerdictOverAShortOne) {
    const struct {
        int files;
        int status;
        const char* last;
    } rows[] = {
        {80, 0, "SCROLLEN IN ORDNUNG"},
        {5, 2, "Zu wenige Treffer fuer die Messung — Test sagt nichts aus."},
    };
    for (const auto& row : rows) {
        // A new root for each row keeps the index built over 80 files away from the run that must
        // find only 5.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        QProcess process;
        process.setProcessEnvironment(seededHome(root.path(), row.files));
        // The first run builds the file index; the diagnostics search once it is there.
        process.start(TASTLIN_BINARY, {"--paths", "bericht"});
        // A QProcess can be started again only after it has finished, so a timeout here has to end
        // the test.
        ASSERT_TRUE(process.waitForFinished(120000));
        process.start(TASTLIN_BINARY, {"--scrolltest"});
        ASSERT_TRUE(process.waitForFinished(120000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(process.exitCode(), row.status) << out.toStdString();
        EXPECT_TRUE(out.trimmed().endsWith(QString::fromUtf8(row.last))) << out.toStdString();
    }
}

} // namespace
