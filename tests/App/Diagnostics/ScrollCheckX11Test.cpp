// "--scrolltest" as CI runs it: the real program under an X server over a small seeded home.
#include "support/SeededHome.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ScrollCheckCommandLine, endsInOrderOverALongListAndWithoutVerdictOverAShortOne) {
    const struct {
        int files;
        int status;
        const char* last;
    } rows[] = {
        {80, 0, "SCROLLEN IN ORDNUNG"},
        {5, 2, "Zu wenige Treffer fuer die Messung — Test sagt nichts aus."},
    };
    for (const auto& row : rows) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        QProcess process;
        process.setProcessEnvironment(seededHome(root.path(), row.files));
        // The first run builds the file index; the diagnostics search once it is there.
        process.start(TASTLIN_BINARY, {"--paths", "bericht"});
        ASSERT_TRUE(process.waitForFinished(120000));
        process.start(TASTLIN_BINARY, {"--scrolltest"});
        ASSERT_TRUE(process.waitForFinished(120000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_EQ(process.exitCode(), row.status) << out.toStdString();
        EXPECT_TRUE(out.trimmed().endsWith(QString::fromUtf8(row.last))) << out.toStdString();
    }
}

} // namespace
