// "--keytest" as CI runs it: the real program under an X server over a seeded home.
#include "support/SeededHome.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList filesNamed(const QString& root, const QString& name) {
    QStringList found;
    QDirIterator it(root, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

TEST(KeyRouteCheckCommandLine, endsInOrderAndStoresNothing) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QProcess process;
    process.setProcessEnvironment(seededHome(root.path(), 3));
    process.start(TASTLIN_BINARY, {"--keytest"});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.trimmed().endsWith("TASTENWEG UND MODUS IN ORDNUNG")) << out.toStdString();
    EXPECT_TRUE(
        out.contains("  Strg+Tab blaettert: Seite 1 (richtig), Strg+Umschalt+Tab zurueck: 0 (richtig)"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("  Dialog endete nach ")) << out.toStdString();
    // The built-in snippets were probed with a paste and a tab; neither may have been stored.
    EXPECT_EQ(filesNamed(root.path(), "snippets.enc"), QStringList());
    // The screenshot switch was pressed twice and its stored value put back as it was: absent.
    for (const QString& path : filesNamed(root.path(), "*")) {
        QFile file(path);
        if (file.size() < 1000000 && file.open(QIODevice::ReadOnly))
            EXPECT_FALSE(file.readAll().contains("saveScreenshots")) << path.toStdString();
    }
}

} // namespace
