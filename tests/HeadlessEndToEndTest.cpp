// The real program over a small temporary home: desktop entries, a few files, a recently-used list.
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// The status stays -1 when the program crashes, does not start or runs out of time. Output that
// ends in a newline leaves an empty last element in lines, hence the "" at the end of the expected
// lists.
struct Outcome {
    int status = -1;
    QStringList lines;
    QString errors;
};

// Gives each test a temporary root of its own, holding a home and a system data folder, and
// deletes it afterwards. The index and other files written by one run stay for the next run of the
// same test, which several tests rely on.
class HeadlessEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        home_ = root_.filePath("home");
        data_ = home_ + "/.local/share";
        TestSupport::writeFile(data_ + "/applications/notizblock.desktop",
                               "[Desktop Entry]\nType=Application\nName=Notizblock\nExec=/bin/true %f\n");
        // Lies in the system data folder, while the entry above lies in the user's own, so
        // applications come from both places.
        TestSupport::writeFile(root_.filePath("usr/share/applications/rechenschieber.desktop"),
                               "[Desktop Entry]\nType=Application\nName=Rechenschieber\nExec=/bin/true\n");
        notes_ = TestSupport::writeFile(home_ + "/Dokumente/notizen-2026.txt", "Einkauf\n");
        draft_ = TestSupport::writeFile(home_ + "/Projekte/notizbuch-entwurf.md", "# Entwurf\n");
        // The file index tells kinds of files apart through the shared MIME database, which it finds
        // through XDG_DATA_DIRS like every other program.
        QDir().mkpath(root_.filePath("usr/share"));
        QFile::link("/usr/share/mime", root_.filePath("usr/share/mime"));
        const QByteArray time = "2026-01-05T12:00:00Z";
        // The href is percent-encoded as the format expects, and the application name given here
        // is what the search later shows as "zuletzt in Notizblock".
        TestSupport::writeFile(
            data_ + "/recently-used.xbel",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
            "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">\n<bookmark href=\"" +
                QUrl::fromLocalFile(notes_).toEncoded() + "\" added=\"" + time + "\" modified=\"" + time +
                "\"><info><metadata owner=\"http://freedesktop.org\"><bookmark:applications>"
                "<bookmark:application name=\"Notizblock\" exec=\"&apos;true %f&apos;\" modified=\"" +
                time + "\" count=\"1\"/></bookmark:applications></metadata></info></bookmark>\n</xbel>\n");
    }

    // Runs the program to its end with its folders redirected below the temporary root. Variables
    // not set here still come from the surrounding environment.
    Outcome tastlin(const QStringList& arguments,
                    const std::function<void(QProcessEnvironment&)>& adjust = nullptr) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_);
        env.insert("XDG_DATA_HOME", data_);
        env.insert("XDG_CONFIG_HOME", home_ + "/.config");
        env.insert("XDG_CACHE_HOME", home_ + "/.cache");
        env.insert("XDG_STATE_HOME", home_ + "/.local/state");
        env.insert("XDG_DATA_DIRS", root_.filePath("usr/share"));
        env.insert("XDG_CONFIG_DIRS", root_.filePath("etc/xdg"));
        QDir().mkpath(root_.filePath("run"));
        // The XDG base directory specification demands that only the owner can access the runtime
        // folder.
        QFile::setPermissions(root_.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", root_.filePath("run"));
        env.insert("TASTLIN_INDEX_ROOTS", home_);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        // Comes after all the defaults, so a test can replace or remove any of them.
        if (adjust) adjust(env);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home_);
        process.start(TASTLIN_BINARY, arguments);
        Outcome outcome;
        // Also false when the program could not be started. After the kill a second wait lets the
        // process end before its QProcess is destroyed.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return outcome;
        }
        // An exit code means nothing after a crash, so -1 stands in for it.
        outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
        outcome.errors = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    static bool hasRow(const QStringList& lines, const QString& title, const QString& subtitle) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            // The title must follow the row number's ". " and be followed by a space, so
            // "Notizblock" does not match a longer title that merely begins with it.
            return line.contains(QStringLiteral(". ") + title + QLatin1Char(' ')) && line.endsWith(subtitle);
        });
    }

    QTemporaryDir root_;
    QString home_, data_, notes_, draft_;
};

// With the cache folder and the runtime folder both unusable the index goes to the user's own folder in
// the temporary folder: every run finds the same one again, and none is left beside it.
TEST_F(HeadlessEndToEndTest, WithoutCacheAndRuntimeFolderEveryRunReusesOneIndexFolder) {
    // A regular file in this place keeps the cache folder from being created.
    TestSupport::writeFile(home_ + "/.cache/Tastlin", "kein Ordner");
    const QString temp = root_.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    for (int run = 0; run < 3; ++run) {
        const Outcome paths = tastlin({"--paths", "notizbuch"}, [&temp](QProcessEnvironment& env) {
            env.remove("XDG_RUNTIME_DIR");
            env.insert("TMPDIR", temp);
        });
        ASSERT_EQ(paths.status, 0) << paths.errors.toStdString();
        EXPECT_EQ(paths.lines, QStringList({draft_, ""})) << run;
    }
    // The name carries the effective user id, such as Tastlin-1000 for user 1000, which keeps
    // users apart in a shared temporary folder.
    const QString own = QStringLiteral("Tastlin-") + QString::number(::geteuid());
    // An exact comparison, hidden entries included, so a second folder made by any of the three
    // runs would fail it.
    EXPECT_EQ(QDir(temp).entryList({"Tastlin*"}, QDir::AllEntries | QDir::Hidden), QStringList{own});
    EXPECT_TRUE(QFileInfo::exists(temp + "/" + own + "/index.sqlite"));
}

TEST_F(HeadlessEndToEndTest, SearchFindsApplicationsFilesRecentDocumentsAndCalculations) {
    // The first run finds the file index missing: its search waits for the build and says so.
    const Outcome paths = tastlin({"--paths", "notizbuch"});
    ASSERT_EQ(paths.status, 0);
    EXPECT_EQ(paths.lines, QStringList({draft_, ""})) << "only the file's path is printed";
    // The progress messages go to standard error, which leaves standard output clean for the
    // paths.
    EXPECT_TRUE(paths.errors.contains("Dateiindex wird aufgebaut …\nDateiindex aufgebaut: "))
        << paths.errors.toStdString();

    // A file made a moment ago is found by the next run.
    const QString fresh = TestSupport::writeFile(home_ + "/Projekte/notizbuch-neu.md", "neu\n");
    const Outcome again = tastlin({"--paths", "notizbuch-neu"});
    // The older draft also begins with "notizbuch" but must not match the longer query.
    EXPECT_EQ(again.lines, QStringList({fresh, ""}));

    const Outcome notes = tastlin({"--search", "notiz"});
    ASSERT_EQ(notes.status, 0) << notes.lines.join('\n').toStdString();
    EXPECT_EQ(notes.lines.value(0), "Suche: \"notiz\" [Modus: Alle]");
    EXPECT_TRUE(hasRow(notes.lines, "Notizblock", data_ + "/applications"))
        << notes.lines.join('\n').toStdString();
    EXPECT_TRUE(hasRow(notes.lines, "notizen-2026.txt", "zuletzt in Notizblock · ~/Dokumente"))
        << notes.lines.join('\n').toStdString();
    EXPECT_TRUE(hasRow(notes.lines, "notizbuch-entwurf.md", "~/Projekte"))
        << notes.lines.join('\n').toStdString();

    // The comma is accepted as a decimal sign: 6*7 is 42, plus 0.5 gives 42.5, printed with a
    // point and expected as the first row.
    const Outcome sum = tastlin({"--search", "6*7+0,5"});
    ASSERT_EQ(sum.status, 0);
    EXPECT_TRUE(std::any_of(sum.lines.begin(), sum.lines.end(), [](const QString& line) {
        return line.startsWith("     1. 42.5 ");
    })) << sum.lines.join('\n').toStdString();
}

TEST_F(HeadlessEndToEndTest, HostileFileNamesArePrintedEscapedOneLineEach) {
    QDir().mkpath(home_ + "/Ablage");
    const QByteArray folder = QFile::encodeName(home_ + "/Ablage/");
    for (const QByteArray& name :
         {QByteArray("zebra\nfake.txt"), QByteArray("zebra\x1b]0;owned\x07\x1b[2J.txt"),
          QByteArray("zebra\xff.txt")}) {
        // Opened with raw bytes, because a lone 0xff is not valid UTF-8 and would not survive the
        // way through a QString.
        const int fd = ::open((folder + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name.toStdString();
        ::close(fd);
    }
    const QString ablage = home_ + "/Ablage/";
    // The doubled backslashes stand for visible characters in the output: a line break is printed
    // as \n, the bell as \a, and the escape and the invalid byte as \x with two hex digits.
    const QStringList expected{ablage + "zebra\\nfake.txt", ablage + "zebra\\x1b]0;owned\\a\\x1b[2J.txt",
                               ablage + "zebra\\xff.txt", ""};
    Outcome paths;
    // Four elements are awaited, three paths and the empty last one. Up to five runs give the
    // index time to take in all the new files; the exact comparison below still catches a surplus
    // line.
    for (int run = 0; run < 5 && paths.lines.size() < expected.size(); ++run)
        paths = tastlin({"--paths", "zebra"});
    ASSERT_EQ(paths.status, 0);
    QStringList sorted = paths.lines;
    // The order of the hits is left open, so they are sorted first. The empty last element stays
    // out, as it would otherwise move to the front.
    std::sort(sorted.begin(), sorted.end() - 1);
    EXPECT_EQ(sorted, expected);

    const Outcome search = tastlin({"--search", "zebra", "--mode", "f"});
    ASSERT_EQ(search.status, 0);
    EXPECT_TRUE(hasRow(search.lines, "zebra\\nfake.txt", "~/Ablage"))
        << search.lines.join('\n').toStdString();
    // A raw escape character would be acted on by the terminal instead of being shown.
    for (const QString& line : search.lines)
        EXPECT_FALSE(line.contains(QChar(0x1b))) << line.toStdString();
}

TEST_F(HeadlessEndToEndTest, FileTypesFollowTheMimeDataWhenItComesBack) {
    // Built while the MIME database is out of reach: nothing has a type, and the log says why.
    QFile::remove(root_.filePath("usr/share/mime"));
    const Outcome without = tastlin({"--paths", "d notiz"});
    EXPECT_EQ(without.lines, QStringList({""}));
    EXPECT_TRUE(without.errors.contains("Keine MIME-Typdaten gefunden")) << without.errors.toStdString();

    QFile::link("/usr/share/mime", root_.filePath("usr/share/mime"));
    // The text file has not changed since the first run and the index is still there, so its type
    // must be filled in for a file that is already known.
    const Outcome with = tastlin({"--paths", "d notiz"});
    EXPECT_TRUE(with.lines.contains(notes_)) << with.lines.join('\n').toStdString();
    EXPECT_FALSE(with.errors.contains("Keine MIME-Typdaten gefunden"));
}

TEST_F(HeadlessEndToEndTest, TypingWithoutAnyHitEndsWithStatusOne) {
    // No pause between the keys, so the test does not wait for simulated typing.
    const Outcome run = tastlin({"--type", "qqxz", "--ms", "0"});
    EXPECT_EQ(run.status, 1) << run.lines.join('\n').toStdString();
    EXPECT_EQ(run.lines.value(0), "Tippe: \"qqxz\" (0 ms pro Taste)");
    EXPECT_TRUE(run.lines.contains("Endstand: 0 Treffer"));
}

TEST_F(HeadlessEndToEndTest, WindowStartWithoutADisplaySaysSoAndEndsWithStatusTwo) {
    // The offscreen platform is set, so Qt itself could start without a display; the refusal has
    // to come from the program's own look at the two variables, which the helper removes.
    const Outcome run = tastlin({});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.lines.value(0),
              "Tastlin braucht eine grafische Sitzung: weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt.");
}

} // namespace
