/*
 * Exercises the screenshot viewer from its sizing rule to the shown window, along with the data
 * and picture used when an image is dragged out. The sizing rule is first tested as plain numbers,
 * and the window tests then compare real windows with that same rule. Zoom is driven by keys and
 * by direct calls, and read back as a factor and in the title. Tests that measure widgets first
 * wait until the window is exposed, because sizes are settled only then. Pasteboard and saver are
 * replaced, so the tests touch neither the real clipboard nor the user's pictures.
 */
#include "doubles/Platform/X11/FakePasteboard.h"
#include "UI/Screenshot/DraggableImageView.h"
#include "UI/Screenshot/ScreenshotDrag.h"
#include "UI/Screenshot/ScreenshotViewer.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QScrollBar>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QImage imageOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    return image;
}

// The viewer gets the picture twice, as pixels and as PNG bytes of the same size; the bytes are
// what a saver later receives. The default pasteboard is created anew on each call, so viewers
// share one only when a test passes it in.
std::unique_ptr<ScreenshotViewer> viewerFor(QSize size, std::optional<QString> text = std::nullopt,
                                            bool fromHistory = false,
                                            std::shared_ptr<Pasteboard> pasteboard = std::make_shared<FakePasteboard>()) {
    return std::make_unique<ScreenshotViewer>(imageOf(size.width(), size.height()),
                                              TestSupport::pngOf(size.width(), size.height()), text, fromHistory,
                                              pasteboard);
}

TEST(ScreenshotViewerSize, opensAtFullSizeWhenTheImageFitsAndFittedOtherwise) {
    // The allowed area is 90 percent of the width and 85 percent of the height: 1920 × 0.9 = 1728
    // and 1200 × 0.85 = 1020.
    const QRectF screen(0, 0, 1920, 1200); // allowed 1728 × 1020
    struct Case {
        const char* name;
        QSizeF image;
        std::optional<QRectF> screen;
        QSize content;
        bool fitted;
    };
    // The content height is the image height plus 38, so 900 gives 938 and the largest is 1020 +
    // 38 = 1058. Each side is limited on its own, not in proportion: 2500 × 600 becomes 1728 wide
    // but keeps 600 + 38 = 638. Without a screen the same shares apply to 1200 × 800, giving 1080
    // and 680 + 38 = 718.
    const Case cases[] = {
        {"fits", {1440, 900}, screen, {1440, 938}, false},
        {"too large both ways", {3000, 2000}, screen, {1728, 1058}, true},
        {"too wide only: its own height", {2500, 600}, screen, {1728, 638}, true},
        {"too tall only", {800, 1500}, screen, {800, 1058}, true},
        {"tiny: at least 420 × 240", {100, 50}, screen, {420, 240}, false},
        {"exactly the allowed size fits", {1728, 1020}, screen, {1728, 1058}, false},
        {"no screen: 1200 × 800 assumed", {1000, 600}, std::nullopt, {1000, 638}, false},
        {"no screen and too large", {1500, 900}, std::nullopt, {1080, 718}, true},
    };
    for (const Case& c : cases) {
        const ScreenshotViewer::Geometry g = ScreenshotViewer::initialGeometry(c.image, c.screen);
        EXPECT_EQ(g.content, c.content) << c.name;
        EXPECT_EQ(g.fitted, c.fitted) << c.name;
    }
}

TEST(ScreenshotViewerZoom, stepsByAQuarterWithinTheLimitsAndSaysSoInTheTitle) {
    auto viewer = viewerFor({400, 300});
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Bildschirmfoto 400×300  ·  100 %"));
    // The steps multiply: 1.25 × 1.25 × 1.25 = 1.953, which the title shows as 195 %. Ctrl with
    // the equals key zooms in just as Ctrl with plus does.
    for (int i = 0; i < 3; ++i) QTest::keyClick(viewer->imageView(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Bildschirmfoto 400×300  ·  195 %"));
    QTest::keyClick(viewer->imageView(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(viewer->magnification(), 1.0);
    QTest::keyClick(viewer->imageView(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(viewer->magnification(), 1.25);
    QTest::keyClick(viewer->imageView(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(viewer->magnification(), 1.0);
    // Without Ctrl the keys do not zoom.
    QTest::keyClick(viewer->imageView(), Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(viewer->magnification(), 1.0);

    // A step from 7 would give 8.75 and is held at the upper limit of 8; a further step changes
    // nothing.
    viewer->setZoom(7);
    viewer->zoomIn();
    EXPECT_DOUBLE_EQ(viewer->magnification(), 8.0);
    viewer->zoomIn();
    EXPECT_DOUBLE_EQ(viewer->magnification(), 8.0);
    // 0.1 is the lower limit, so dividing by 1.25 must not take it to 0.08.
    viewer->setZoom(0.1);
    viewer->zoomOut();
    EXPECT_DOUBLE_EQ(viewer->magnification(), 0.1);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Bildschirmfoto 400×300  ·  10 %"));
    // The limits hold for a zoom set directly too, not only for steps.
    viewer->setZoom(20);
    EXPECT_DOUBLE_EQ(viewer->magnification(), 8.0);
}

TEST(ScreenshotViewerZoom, fitsTheVisibleAreaWhateverTheZoomWas) {
    auto viewer = viewerFor({4000, 3000});
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    // A large image opens fitted: whole, with no scroll bar left, touching two edges.
    const auto expectFitted = [&] {
        // Lets pending layout and scroll bar changes finish, since the visible area measured next
        // depends on them.
        QApplication::processEvents();
        const QSize visible = viewer->imageView()->viewport()->size();
        // The smaller of the two ratios is the largest zoom at which neither side sticks out.
        EXPECT_NEAR(viewer->magnification(), std::min(visible.width() / 4000.0, visible.height() / 3000.0), 1e-9);
        EXPECT_FALSE(viewer->imageView()->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(viewer->imageView()->verticalScrollBar()->isVisible());
    };
    expectFitted();
    // At zoom 2 the image is 8000 × 6000, larger than the view. Fitting must then reach the same
    // result as on opening, without leaving room for scroll bars that are no longer needed.
    viewer->setZoom(2);
    QTest::keyClick(viewer->imageView(), Qt::Key_9, Qt::ControlModifier);
    expectFitted();
}

// The window as shown, not only the rule: a small capture with the most buttons and the longest status
// still opens at the rule's size, centred on the screen, its status cut short rather than widening it.
TEST(ScreenshotViewerWindow, theShownWindowHasTheSizeOfTheRuleAndIsCentred) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QSize image : {QSize(100, 50), QSize(300, 200), QSize(640, 400)}) {
        auto viewer = viewerFor(image, QStringLiteral("erkannter Text"), false);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        // The rule is fed the available area of the primary screen, which leaves out desktop bars,
        // so the expected size holds on whatever screen the test runs.
        const QSize rule = ScreenshotViewer::initialGeometry(QSizeF(image), QRectF(area)).content;
        EXPECT_EQ(viewer->size(), rule) << image.width() << "×" << image.height();
        // manhattanLength adds the horizontal and vertical distance. Up to 2 is accepted because
        // centres of odd and even sizes round differently.
        EXPECT_LE((viewer->frameGeometry().center() - area.center()).manhattanLength(), 2)
            << image.width() << "×" << image.height();
        // statusText gives the full text even where the label has to show it cut short.
        EXPECT_EQ(viewer->statusText(),
                  QStringLiteral("Bild und Text in der Zwischenablage · Bild herausziehen geht auch"));
    }
}

// The status line is part of every size the rule gives, the smallest included: at the least its first
// words, cut short with "…", and the whole text in the tool tip.
TEST(ScreenshotViewerWindow, theStatusLineShowsAtEverySizeTheRuleGives) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The images run from smaller than the minimum window to larger than the screen, and the texts
    // vary because they decide the buttons and the status that compete for the width.
    const struct {
        const char* name;
        QSize image;
        std::optional<QString> text;
        bool fromHistory;
    } cases[] = {
        {"a line of text: the smallest window with all six buttons", {399, 51}, QStringLiteral("Rechnung 4711"), false},
        {"a tiny shot without text", {100, 50}, std::nullopt, false},
        {"an image from the history, the longest status", {200, 120}, std::nullopt, true},
        {"a tall narrow shot, fitted at the smallest width", {300, 3000}, QStringLiteral("Liste"), false},
        {"a middling shot", {640, 400}, QStringLiteral("Text"), false},
        {"a shot larger than the screen, fitted", {4000, 3000}, QStringLiteral("Text"), false},
    };
    for (const auto& c : cases) {
        auto viewer = viewerFor(c.image, c.text, c.fromHistory);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        QApplication::processEvents();
        EXPECT_EQ(viewer->size(), ScreenshotViewer::initialGeometry(QSizeF(c.image), QRectF(area)).content) << c.name;
        auto* status = viewer->findChild<QLabel*>(QStringLiteral("status"));
        ASSERT_TRUE(status) << c.name;
        const QString full = viewer->statusText();
        EXPECT_TRUE(status->isVisible()) << c.name;
        EXPECT_EQ(status->toolTip(), full) << c.name;
        const QString shown = status->text();
        // Sections 0 to 1 are the first two words, for example "aus dem" for an image from the
        // history.
        const QString firstWords = full.section(QLatin1Char(' '), 0, 1);
        EXPECT_TRUE(shown.startsWith(firstWords)) << c.name << ": shows „" << shown.toStdString() << "“";
        EXPECT_TRUE(shown == full || shown.endsWith(QStringLiteral("…"))) << c.name;
        // The text has to fit the label's own width, otherwise it would be clipped without the "…"
        // that tells the reader so.
        EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->width()) << c.name;
        // A label can be wide enough for its text and still be pushed past the window, so its
        // right edge is checked in the viewer's coordinates as well.
        EXPECT_LE(status->mapTo(viewer.get(), QPoint(status->width(), 0)).x(), viewer->width()) << c.name;
    }
}

TEST(ScreenshotViewerWindow, escapeClosesIt) {
    auto viewer = viewerFor({300, 200});
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    // The key goes to the image view, not to the window, so closing has to work from the child
    // widget.
    QTest::keyClick(viewer->imageView(), Qt::Key_Escape);
    EXPECT_FALSE(viewer->isVisible());
}

TEST(ScreenshotViewerWindow, buttonsAndStatusFollowWhereTheImageCameFrom) {
    struct Case {
        const char* name;
        std::optional<QString> text;
        bool fromHistory;
        QString status;
        bool copyButton;
    };
    // Only the first case has text, and only it expects the copy button and a status that mentions
    // text in the clipboard.
    const Case cases[] = {
        {"a capture with text", QStringLiteral("Rechnung 4711"), false,
         QStringLiteral("Bild und Text in der Zwischenablage · Bild herausziehen geht auch"), true},
        {"a capture without text", std::nullopt, false,
         QStringLiteral("kein Text erkannt · Bild herausziehen geht auch"), false},
        {"an image from the history", std::nullopt, true,
         QStringLiteral("aus dem Verlauf · liegt wieder in der Zwischenablage · Bild herausziehen geht auch"), false},
    };
    for (const Case& c : cases) {
        auto viewer = viewerFor({300, 200}, c.text, c.fromHistory);
        EXPECT_EQ(viewer->statusText(), c.status) << c.name;
        QStringList titles;
        for (QPushButton* b : viewer->buttons()) titles << b->text();
        // The wide plus needs a font that has it; the plain one stands in otherwise.
        if (titles.size() > 1 && titles[1] == QStringLiteral("+")) titles[1] = QStringLiteral("＋");
        // The whole list is compared, so the order counts too. The copy button comes last when it
        // is there, which the copy test relies on when it clicks the last button.
        QStringList expected{QStringLiteral("−"), QStringLiteral("＋"), QStringLiteral("100 %"),
                             QStringLiteral("Einpassen"), QStringLiteral("Sichern …")};
        if (c.copyButton) expected << QStringLiteral("Text kopieren");
        EXPECT_EQ(titles, expected) << c.name;
    }
}

TEST(ScreenshotViewerWindow, copiesTheTextAndSaysWhereItSaved) {
    auto pasteboard = std::make_shared<FakePasteboard>();
    auto viewer = viewerFor({300, 200}, QStringLiteral("Zeile eins\nZeile zwei"), false, pasteboard);
    viewer->buttons().last()->click();
    EXPECT_EQ(pasteboard->plainText(), QStringLiteral("Zeile eins\nZeile zwei"));
    EXPECT_EQ(viewer->statusText(), QStringLiteral("Text in der Zwischenablage"));

    QByteArray saved;
    // A saver returns the path it wrote, or no value when it failed, and the viewer words its
    // status from that. This one keeps the bytes in a local variable and writes no file.
    viewer->setSaver([&](const QByteArray& png) {
        saved = png;
        return std::optional<QString>(QDir::homePath() + QStringLiteral("/Bilder/Bildschirmfoto.png"));
    });
    viewer->saveIt();
    EXPECT_EQ(saved, TestSupport::pngOf(300, 200));
    // The home directory is shortened to "~" in the status, whatever home the test runs under.
    EXPECT_EQ(viewer->statusText(), QStringLiteral("Gesichert: ~/Bilder/Bildschirmfoto.png"));
    viewer->setSaver([](const QByteArray&) { return std::optional<QString>(); });
    viewer->saveIt();
    EXPECT_EQ(viewer->statusText(), QStringLiteral("Konnte nicht gesichert werden"));

    // Without text the copy does nothing.
    auto plain = viewerFor({300, 200}, std::nullopt, false, pasteboard);
    // The pasteboard still holds the text copied by the first viewer, so a known value is put
    // there first; any write by the second viewer would replace it.
    pasteboard->setText(QStringLiteral("vorher"));
    plain->copyText();
    EXPECT_EQ(pasteboard->plainText(), QStringLiteral("vorher"));
}

TEST(ScreenshotDragData, offersPngFirstThenTiffOfTheSameImage) {
    const QByteArray png = TestSupport::pngOf(64, 32);
    // The caller owns the returned object, so it is held in a unique_ptr.
    std::unique_ptr<QMimeData> data(ScreenshotDrag::mimeData(png));
    ASSERT_GE(data->formats().size(), 1);
    EXPECT_EQ(data->formats().first(), QStringLiteral("image/png"));
    EXPECT_EQ(data->data(QStringLiteral("image/png")), png);
    ASSERT_TRUE(data->hasFormat(QStringLiteral("image/tiff"))) << "TIFF writer missing (qt6-image-formats-plugins)";
    EXPECT_EQ(data->formats().at(1), QStringLiteral("image/tiff"));
    const QImage tiff = QImage::fromData(data->data(QStringLiteral("image/tiff")), "TIFF");
    // QImage's comparison takes the pixel format into account, and the two readers may choose
    // different ones. Both images are converted to RGB32 so that only the picture is compared.
    EXPECT_EQ(tiff.convertToFormat(QImage::Format_RGB32), QImage::fromData(png).convertToFormat(QImage::Format_RGB32));

    // Data that is no PNG offers itself and no TIFF.
    std::unique_ptr<QMimeData> broken(ScreenshotDrag::mimeData("kein Bild"));
    // The bytes are passed on as image/png without being decoded, but a TIFF can only be made from
    // a readable image.
    EXPECT_EQ(broken->formats(), QStringList{QStringLiteral("image/png")});
}

TEST(ScreenshotDragData, theDragPictureIsAtMost220OnItsLongerSide) {
    // The longer side sets the scale: 220 / 2000 = 0.11, and 1000 × 0.11 = 110. A picture already
    // within 220 is not enlarged, and an empty size stays empty although a ratio to its longer
    // side has no value.
    EXPECT_EQ(ScreenshotDrag::dragImageSize({2000, 1000}), QSizeF(220, 110));
    EXPECT_EQ(ScreenshotDrag::dragImageSize({1000, 2000}), QSizeF(110, 220));
    EXPECT_EQ(ScreenshotDrag::dragImageSize({100, 50}), QSizeF(100, 50));
    EXPECT_EQ(ScreenshotDrag::dragImageSize({0, 0}), QSizeF(0, 0));
}

} // namespace
