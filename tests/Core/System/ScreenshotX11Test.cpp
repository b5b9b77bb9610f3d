#include "Core/System/Screenshot.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/TextRecognizer.h"
#include "Platform/X11/ScreenCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Drives the area selection with xdotool until the capture is over: the selection tool may not have
// grabbed the pointer yet when the first gesture comes, so the gesture is repeated (a bounded number of
// times) until the test marks the capture finished.
class Driver {
public:
    explicit Driver(const QByteArray& gesture) {
        done_ = QDir::homePath() + QStringLiteral("/capture-done");
        QFile::remove(done_);
        const QString script = TestSupport::writeScript(
            QDir::homePath() + QStringLiteral("/driver.sh"),
            "for i in $(seq 1 80); do [ -e \"$1\" ] && exit 0; " + gesture + "; sleep 0.2; done\n"
            // Never leave the test hanging on a selection nobody makes: cancel it, and the test fails.
            "for i in $(seq 1 120); do [ -e \"$1\" ] && exit 0; xdotool key Escape; sleep 0.5; done\n");
        process_.start(script, {done_});
        process_.waitForStarted();
    }
    ~Driver() {
        TestSupport::writeFile(done_, "");
        process_.waitForFinished(30000);
    }

private:
    QString done_;
    QProcess process_;
};

bool haveTools() {
    return !QStandardPaths::findExecutable(QStringLiteral("maim")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

TEST(ScreenshotOnX11, aDrawnAreaBecomesAPictureAndEscapeWritesNone) {
    if (!haveTools()) GTEST_SKIP() << "maim or xdotool missing";
    ToolScreenCapture tool;
    {
        // One step at a time, as a hand would: a press that came before the grab is followed by its
        // release afterwards, and the next round starts clean.
        Driver drag("xdotool mousemove 100 100; sleep 0.05; xdotool mousedown 1; sleep 0.05; "
                    "xdotool mousemove 200 170; sleep 0.05; xdotool mousemove 300 250; sleep 0.05; "
                    "xdotool mouseup 1");
        const Screenshot::Result result = Screenshot::capture(tool, TextRecognizer::shared());
        ASSERT_EQ(result.kind, Screenshot::Result::Kind::captured);
        const QImage image = QImage::fromData(result.png);
        EXPECT_FALSE(image.isNull());
        EXPECT_GT(image.width(), 20);
        EXPECT_GT(image.height(), 20);
    }
    {
        Driver escape("xdotool key Escape");
        EXPECT_EQ(Screenshot::capture(tool, TextRecognizer::shared()).kind, Screenshot::Result::Kind::cancelled);
    }
    EXPECT_TRUE(QDir(AppPaths::tempFolder()).entryList({QStringLiteral("Tastlin-shot-*")}, QDir::Files).isEmpty());
}

} // namespace
