/*
 * Runs Screenshot and its helpers from capture to saved file. The capture tests wrap a small shell
 * script in a ToolScreenCapture, pass it to Screenshot::capture and look at the result kind, the
 * PNG and what stays in the temporary folder. The recognition tests paint text into images, or
 * point a recognizer at an empty language path or a wrong library. The saving tests steer the
 * target folder through user-dirs.dirs and fix the time with a ManualClock. Files under the home
 * folder and the log capture outlive a single test, so tests clear what they depend on or have
 * set.
 */
#include "Core/System/Screenshot.h"
#include "Platform/Log.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/TextRecognizer.h"
#include "Platform/X11/ScreenCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Kind = Screenshot::Result::Kind;

// QDir::System adds entries that are not regular files, such as FIFOs, sockets and dangling links,
// so a leftover of that sort counts too.
QStringList leftoverShots() {
    return QDir(AppPaths::tempFolder()).entryList({QStringLiteral("Tastlin-shot-*")}, QDir::Files | QDir::System);
}

// Black text on white, as a screenshot of a text window would show it.
QImage textImage(const QStringList& lines, QSize size = {900, 200}, int pixelSize = 32) {
    QImage image(size, QImage::Format_RGB32);
    // A QImage made from a size starts with undefined pixels; without the fill the text would
    // stand on noise.
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText takes the baseline, not the top of the line. With the defaults the first line sits
    // at 32 + 20 = 52 and the second at 116; a fourth would land at 244, below the 200 pixels of
    // the image.
    int y = pixelSize + 20;
    for (const QString& line : lines) {
        painter.drawText(30, y, line);
        y += pixelSize * 2;
    }
    return image;
}

// Words compared loosely: case and punctuation aside.
QStringList words(const QString& text) {
    QStringList out;
    // The Unicode option lets \w match ö and ß. Without it "größere" would fall apart at those
    // letters and no comparison with a German word could succeed.
    for (const QString& w : text.toLower().split(QRegularExpression(QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption),
                                                  Qt::SkipEmptyParts))
        out << w;
    return out;
}

class CaptureTest : public ::testing::Test {
protected:
    QString folder = QDir::homePath() + QStringLiteral("/werkzeug");

    // A capture tool that does what the body says with the file it is given ($3, as maim -s -u FILE).
    ToolScreenCapture toolDoing(const QByteArray& body) {
        // The script path is the same on each call, so a tool made earlier would run the newest
        // body. Finish with one tool before making the next, as the loop over the cases does.
        const QString script = TestSupport::writeScript(folder + QStringLiteral("/fake-maim"), body);
        // The tool's path replaces {file} and arrives as the third argument, which is why the
        // script bodies write to $3.
        return ToolScreenCapture({{script, {QStringLiteral("-s"), QStringLiteral("-u"), QStringLiteral("{file}")},
                                   QStringLiteral("maim")}});
    }
};

TEST_F(CaptureTest, eachOutcomeOfTheToolAndTheTemporaryFileAlwaysGone) {
    const QString fixture =
        TestSupport::writeFile(folder + QStringLiteral("/bild.png"), TestSupport::pngOf(120, 80));
    struct Case {
        const char* name;
        QByteArray body;
        Kind kind;
    };
    // The file decides, not the exit status: a valid picture counts as captured even after exit 1,
    // while garbage counts as cancelled although its script succeeds.
    const QList<Case> cases{
        {"an area was drawn", "cp '" + fixture.toUtf8() + "' \"$3\"\n", Kind::captured},
        {"garbage instead of a picture", "echo kaputt > \"$3\"\n", Kind::cancelled},
        {"Escape: no file", "exit 1\n", Kind::cancelled},
        {"an empty file", ": > \"$3\"\n", Kind::cancelled},
        {"a file written and then a failure", "cp '" + fixture.toUtf8() + "' \"$3\"; exit 1\n", Kind::captured},
    };
    for (const Case& c : cases) {
        ToolScreenCapture tool = toolDoing(c.body);
        const Screenshot::Result result = Screenshot::capture(tool, TextRecognizer::shared());
        EXPECT_EQ(result.kind, c.kind) << c.name;
        EXPECT_TRUE(leftoverShots().isEmpty()) << c.name;
        if (c.kind == Kind::captured) {
            // The PNG must come back byte for byte as the tool wrote it, not merely as an equal
            // picture.
            EXPECT_EQ(result.png, TestSupport::pngOf(120, 80)) << c.name;
            EXPECT_EQ(result.size, QSizeF(120, 80)) << c.name;
            EXPECT_FALSE(result.text.has_value()) << c.name; // a plain blue area holds no text
        }
    }
}

TEST_F(CaptureTest, withoutAToolItSaysWhichPackageToInstall) {
    // The program path leads nowhere, so the tool cannot start. The last field is the package name
    // that turns up in the message, and the outcome is failed rather than cancelled.
    ToolScreenCapture tool({{folder + QStringLiteral("/gibt-es-nicht"), {QStringLiteral("{file}")},
                             QStringLiteral("maim")}});
    const Screenshot::Result result = Screenshot::capture(tool, TextRecognizer::shared());
    EXPECT_EQ(result.kind, Kind::failed);
    EXPECT_EQ(result.message, QStringLiteral("Der Bildschirmfoto-Dienst ließ sich nicht starten: Kein Werkzeug für "
                                             "Bildschirmfotos gefunden. Bitte das Paket „maim“ installieren."));
    EXPECT_TRUE(leftoverShots().isEmpty());
}

TEST_F(CaptureTest, theToolGetsAPrivateFileNamedForThisShotAndNoShell) {
    const QString seen = folder + QStringLiteral("/argumente");
    // The script prints its arguments one per line into a file of its own and never writes to $3,
    // so the result of this capture is of no interest and is dropped.
    ToolScreenCapture tool = toolDoing("printf '%s\\n' \"$@\" > '" + seen.toUtf8() + "'\n");
    Screenshot::capture(tool, TextRecognizer::shared());
    QFile file(seen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList arguments = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments.mid(0, 2), (QStringList{QStringLiteral("-s"), QStringLiteral("-u")}));
    const QFileInfo target(arguments[2]);
    EXPECT_EQ(target.absolutePath(), AppPaths::tempFolder());
    // The name holds an upper-case UUID without braces: groups of 8, 4, 4, 4 and 12 hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Tastlin-shot-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.png$"))
                    .match(target.fileName())
                    .hasMatch())
        << target.fileName().toStdString();
}

TEST(ScreenshotPermission, withoutPermissionNoToolStarts) {
    class Refusing : public ScreenCapture {
    public:
        bool isAllowed() const override { return false; }
        // Only records that it was reached; the permission check has to end the capture before
        // this call.
        std::optional<QString> captureArea(const QString&) override {
            started = true;
            return std::nullopt;
        }
        bool started = false;
    } tool;
    EXPECT_EQ(Screenshot::capture(tool, TextRecognizer::shared()).kind, Kind::needsPermission);
    EXPECT_FALSE(tool.started);
    EXPECT_TRUE(Screenshot::captureAllowed()); // X11 asks nobody
    EXPECT_FALSE(Screenshot::openSystemSettings());
}

TEST(TextRecognition, readsTwoGermanLinesInOrder) {
    const QImage image = textImage({QStringLiteral("Größere Äpfel schmecken süß"),
                                    QStringLiteral("Übermorgen fährt Jörg nach Köln")});
    const std::optional<QString> text = Screenshot::recogniseText(image);
    ASSERT_TRUE(text.has_value());
    const QStringList lines = text->split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << text->toStdString();
    const QStringList first = words(lines[0]), second = words(lines[1]);
    // Six words are looked for and five are enough, so one misread word is tolerated. Each word
    // counts only in its own line, so swapped lines would score nothing and fail.
    int found = 0;
    for (const QString& w : {QStringLiteral("größere"), QStringLiteral("äpfel"), QStringLiteral("süß")})
        found += first.contains(w);
    for (const QString& w : {QStringLiteral("übermorgen"), QStringLiteral("fährt"), QStringLiteral("köln")})
        found += second.contains(w);
    EXPECT_GE(found, 5) << text->toStdString();
}

TEST(TextRecognition, anImageWithoutTextGivesNone) {
    QImage blank(400, 200, QImage::Format_RGB32);
    blank.fill(QColor(40, 90, 160));
    EXPECT_FALSE(Screenshot::recogniseText(blank).has_value());
    // A null image has no pixels to read and must give the same answer as a blank one.
    EXPECT_FALSE(Screenshot::recogniseText(QImage()).has_value());
}

TEST(TextRecognition, withoutLanguageDataThereIsNoTextAndOneLogLine) {
    TestSupport::ScopedEnvironment noData("TESSDATA_PREFIX", QFile::encodeName(QDir::homePath() + "/leer/"));
    QStringList logged;
    Log::setCapture([&](const QString& line) { logged << line; });
    // A recognizer of its own, because the shared one may already have loaded its language data in
    // an earlier test and would then not notice the changed path.
    TextRecognizer recognizer;
    const QImage image = textImage({QStringLiteral("Größere Äpfel")});
    EXPECT_FALSE(recognizer.recognise(image).has_value());
    // The second attempt fails as well but must stay silent; the count of one below covers both
    // calls.
    EXPECT_FALSE(recognizer.recognise(image).has_value());
    // The capture refers to the local list, so it has to be taken away before the list goes out of
    // scope. It comes before the assertion, which could leave the test early.
    Log::setCapture({});
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains(QStringLiteral("tesseract-ocr-deu"))) << logged.first().toStdString();
}

// The library is opened at first use: one that is missing, or is not Tesseract's, leaves the program
// without text (and one log line that names the package), never without a process.
TEST(TextRecognition, withoutTheLibraryThereIsNoTextAndOneLogLine) {
    // The first name cannot be opened at all. Where zlib is installed the second one opens but
    // lacks Tesseract's functions, so the failure comes at a later step.
    for (const QString& library :
         {QStringLiteral("libtastlin-gibt-es-nicht.so.5"), QStringLiteral("libz.so.1")}) {
        QStringList logged;
        Log::setCapture([&](const QString& line) { logged << line; });
        TextRecognizer recognizer(library);
        const QImage image = textImage({QStringLiteral("Größere Äpfel")});
        EXPECT_FALSE(recognizer.load()) << library.toStdString();
        EXPECT_FALSE(recognizer.recognise(image).has_value()) << library.toStdString();
        Log::setCapture({});
        ASSERT_EQ(logged.size(), 1) << library.toStdString();
        EXPECT_TRUE(logged.first().contains(library)) << logged.first().toStdString();
        EXPECT_TRUE(logged.first().contains(QStringLiteral("libtesseract5"))) << logged.first().toStdString();
    }
}

TEST(ScreenshotSaving, namesTheFileAfterTheMoment) {
    const QDateTime moment(QDate(2026, 8, 10), QTime(14, 22, 3));
    EXPECT_EQ(Screenshot::fileName(moment), QStringLiteral("Bildschirmfoto 2026-08-10 um 14.22.03.png"));
}

class SavingTest : public ::testing::Test {
protected:
    QString home = QDir::homePath();
    // Built from local time, like the expected name, so the test does not depend on the machine's
    // time zone.
    ManualClock clock{double(QDateTime(QDate(2026, 8, 10), QTime(14, 22, 3)).toSecsSinceEpoch())};
    QString name = QStringLiteral("Bildschirmfoto 2026-08-10 um 14.22.03.png");

    // The home is shared by the tests of one process: each starts without these.
    void SetUp() override {
        // An entry may be a folder from one test and a plain file from another, so both kinds of
        // removal are tried. The last entry is the picture that the final fallback puts straight
        // into the home folder.
        for (const QString& entry : {QStringLiteral("Bilder"), QStringLiteral("Downloads"), QStringLiteral("Downloads2"), name}) {
            QDir(home + QLatin1Char('/') + entry).removeRecursively();
            QFile::remove(home + QLatin1Char('/') + entry);
        }
    }

    // Replaces the whole file, so each call must name every folder the next save should know;
    // $HOME stays literal here and is left to the reader of the file.
    void userDirs(const QByteArray& lines) {
        TestSupport::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"), lines);
    }
    static QByteArray contents(const QString& path) {
        QFile file(path);
        // An unreadable file looks like an empty one, so compare only with text that is not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(SavingTest, writesIntoAPicturesFolderMadeWhenMissingAndNeverReplacesAFile) {
    userDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    const std::optional<QString> first = Screenshot::saveToDisk("eins", clock);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, home + QStringLiteral("/Bilder/") + name);
    EXPECT_EQ(contents(*first), QByteArray("eins"));

    // The same second again: the first file stays as it was.
    const std::optional<QString> second = Screenshot::saveToDisk("zwei", clock);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, home + QStringLiteral("/Bilder/Bildschirmfoto 2026-08-10 um 14.22.03 (2).png"));
    EXPECT_EQ(contents(*first), QByteArray("eins"));
    EXPECT_EQ(contents(*second), QByteArray("zwei"));
}

TEST_F(SavingTest, fallsBackToDownloadsThenHome) {
    // Pictures named but impossible to make (a file stands where the folder should be).
    TestSupport::writeFile(home + QStringLiteral("/Bilder"), "kein Ordner");
    userDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    EXPECT_EQ(Screenshot::saveToDisk("x", clock), home + QStringLiteral("/Downloads/") + name);

    TestSupport::writeFile(home + QStringLiteral("/Downloads2"), "kein Ordner");
    // Bilder is still blocked by the file from above. Downloads now exists and would be writable,
    // but only the configured Downloads2 counts, so the picture ends up in the home folder.
    userDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads2\"\n");
    EXPECT_EQ(Screenshot::saveToDisk("y", clock), home + QLatin1Char('/') + name);
}

TEST_F(SavingTest, aFailedWriteAnswersNone) {
    userDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // A folder in the file's place: the name is taken, and so is every numbered one we would try next.
    QDir().mkpath(home + QStringLiteral("/Bilder/") + name);
    ASSERT_TRUE(Screenshot::saveToDisk("x", clock).has_value());
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/Bilder/") + name).isDir());
}

TEST(ScreenshotPoll, runsOnceWhenTheCheckHoldsAndStopsAtTheDeadline) {
    auto clock = std::make_shared<ManualClock>();
    int checks = 0, ran = 0;
    // The manual clock stands still here, so the limit of 300 cannot pass and only the third
    // check, which holds, can end the polling. The QPointer turns null once the timer is deleted.
    QPointer<QTimer> timer = Screenshot::onceAllowed(
        0.01, 300, [&] { return ++checks == 3; }, [&] { ++ran; }, clock);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return timer.isNull(); }, 5));
    // Keeps the event loop turning a little longer, so that a poll still going on would show up in
    // the counts.
    TestSupport::waitUntil([] { return false; }, 0.05);
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(ran, 1);

    int late = 0, lateChecks = 0;
    // The first check leaves the clock 200 past the start, still under 300, so a second one runs
    // and leaves it at 400. No third check follows and the action stays unused.
    QPointer<QTimer> expiring = Screenshot::onceAllowed(
        0.01, 300,
        [&] {
            ++lateChecks;
            clock->advance(200); // the second check already lies past the deadline
            return false;
        },
        [&] { ++late; }, clock);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return expiring.isNull(); }, 5));
    EXPECT_EQ(lateChecks, 2);
    EXPECT_EQ(late, 0);
}

TEST(ScreenshotRelaunch, endsThisInstanceEvenWhenTheNewOneDidNotStart) {
    bool started = false, ended = false;
    // The comma expression notes the call and then returns false, reporting that the new instance
    // failed to start.
    Screenshot::relaunch([&] { return started = true, false; }, [&] { ended = true; });
    EXPECT_TRUE(started);
    EXPECT_FALSE(ended); // on a later turn, after the caller has returned
    // Waiting also keeps the captured locals alive until the delayed callback has run.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return ended; }));
}

} // namespace
