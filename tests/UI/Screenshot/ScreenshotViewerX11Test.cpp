/*
 * Drags the image out of a real viewer window into a second window and checks what arrives, with
 * xdotool moving the pointer as a hand would. The test places both windows, writes a shell script
 * with their screen positions and runs it as a child process. While that script presses, moves and
 * releases, the test waits for two signs of the end: the drag's own signal and the exit of the
 * process. The drop target keeps the received data in its members, where the test compares it
 * afterwards.
 */
#include "doubles/Platform/X11/FakePasteboard.h"
#include "UI/Screenshot/DraggableImageView.h"
#include "UI/Screenshot/ScreenshotViewer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window of another program, as far as the drag is concerned: it takes whatever image is dropped.
class DropTarget : public QWidget {
public:
    DropTarget() { setAcceptDrops(true); }
    QStringList formats;
    QByteArray png;
    QByteArray tiff;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        // The data is copied into members here because the event and its mime data are valid
        // during the handler, not after it.
        formats = event->mimeData()->formats();
        png = event->mimeData()->data(QStringLiteral("image/png"));
        tiff = event->mimeData()->data(QStringLiteral("image/tiff"));
        event->acceptProposedAction();
    }
};

TEST(ScreenshotViewerOnX11, theImageDragsOutAsPngAndTiff) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool missing";
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 40));
    const QByteArray png = TestSupport::pngOf(300, 200);
    ScreenshotViewer viewer(image, png, std::nullopt, false, std::make_shared<FakePasteboard>());
    viewer.move(0, 0);
    viewer.show();
    DropTarget target;
    target.resize(300, 300);
    target.move(700, 100);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));

    // xdotool moves the pointer in screen coordinates, so both centres are mapped from widget to
    // global positions.
    const QPoint from = viewer.imageView()->mapToGlobal(viewer.imageView()->rect().center());
    const QPoint to = target.mapToGlobal(target.rect().center());
    bool finished = false, copied = false;
    QObject::connect(viewer.imageView(), &DraggableImageView::dragFinished, [&](bool c) {
        finished = true;
        copied = c;
    });
    // A hand's pace: press, move past the drag distance, cross to the other window, let go.
    const QString script = TestSupport::writeScript(
        QDir::homePath() + QStringLiteral("/drag.sh"),
        QStringLiteral("xdotool mousemove %1 %2; sleep 0.3; xdotool mousedown 1; sleep 0.2\n"
                       "for x in 10 20 40 80; do xdotool mousemove_relative -- $x 0; sleep 0.1; done\n"
                       "xdotool mousemove %3 %4; sleep 0.3; xdotool mousemove_relative -- 5 5; sleep 0.3\n"
                       "xdotool mouseup 1\n")
            .arg(from.x())
            .arg(from.y())
            .arg(to.x())
            .arg(to.y())
            .toUtf8());
    QProcess driver;
    driver.start(script, {});
    ASSERT_TRUE(driver.waitForStarted());
    // The signal can come before the script has ended, so the wait asks for both; the locals
    // captured by reference stay alive until then.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished && driver.state() == QProcess::NotRunning; }, 20));
    EXPECT_TRUE(copied);
    ASSERT_FALSE(target.formats.isEmpty());
    // The order of the formats counts: a receiver that takes the first one gets PNG.
    EXPECT_EQ(target.formats.first(), QStringLiteral("image/png"));
    EXPECT_EQ(target.png, png);
    // The PNG must match byte for byte, the TIFF is decoded and compared by its size of 300 by
    // 200.
    EXPECT_EQ(QImage::fromData(target.tiff, "TIFF").size(), QSize(300, 200));
}

} // namespace
