/*
 * Renders symbols to QImage and judges them by their pixels. The names to check come from the list
 * below and from the symbol of each query mode, so a mode returned by QueryModes::allCases() is
 * covered without a change here. Tint and device scale are tested on one symbol, and names that do
 * not exist must give null results.
 */
#include "Core/Search/QueryMode.h"
#include "UI/Symbols.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// What the windows ask for besides the modes: result rows, the tray, the recorder's clear button.
const QStringList otherNames{
    QStringLiteral("equal.square"),           QStringLiteral("gearshape.2"),
    QStringLiteral("text.quote"),             QStringLiteral("doc.on.clipboard"),
    QStringLiteral("magnifyingglass"),        QStringLiteral("magnifyingglass.circle"),
    QStringLiteral("xmark.circle.fill"),      QStringLiteral("cup.and.saucer.fill"),
};

// Share of pixels the symbol covers.
double coverage(const QImage& image) {
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) covered += qAlpha(image.pixel(x, y)) > 128;
    return double(covered) / (image.width() * image.height());
}

TEST(Symbols, everyNameTheWindowsUseHasADrawnImage) {
    QStringList wanted = otherNames;
    for (QueryMode mode : QueryModes::allCases()) wanted << QueryModes::symbolName(mode);
    for (const QString& name : wanted) {
        EXPECT_TRUE(Symbols::names().contains(name)) << name.toStdString();
        EXPECT_TRUE(Symbols::exists(name)) << name.toStdString();
        const QImage image = Symbols::image(name, 24, Qt::black).toImage();
        // Fatal because coverage divides by the pixel count: a null image would give 0.0 / 0,
        // which is NaN.
        ASSERT_EQ(image.size(), QSize(24, 24)) << name.toStdString();
        // Neither empty nor a filled square.
        const double share = coverage(image);
        // Of 24 x 24 = 576 pixels, at least 29 and at most 460 must be covered.
        EXPECT_GT(share, 0.05) << name.toStdString();
        EXPECT_LT(share, 0.8) << name.toStdString();
        EXPECT_FALSE(Symbols::icon(name).isNull()) << name.toStdString();
    }
}

TEST(Symbols, drawsInTheTintAskedForAndScalesWithTheDevice) {
    const QImage red = Symbols::image(QStringLiteral("folder"), 18, QColor(200, 0, 0), 2.0).toImage();
    // 18 logical pixels at a ratio of 2.0 make 36 real ones.
    EXPECT_EQ(red.size(), QSize(36, 36));
    bool anyPixel = false;
    for (int y = 0; y < red.height(); ++y)
        for (int x = 0; x < red.width(); ++x) {
            const QRgb p = red.pixel(x, y);
            // Soft edges are skipped: premultiplied storage rounds their colour. At alpha 10, a
            // red of 200 is stored as 8 and read back as 204.
            if (qAlpha(p) < 250) continue;
            anyPixel = true;
            EXPECT_EQ(qRed(p), 200);
            EXPECT_EQ(qGreen(p), 0);
        }
    // Without this, a fully transparent image would pass, the loop having compared nothing.
    EXPECT_TRUE(anyPixel);
}

TEST(Symbols, unknownNamesAndPathsGiveNothing) {
    for (const QString& name : {QStringLiteral("gibt.es.nicht"), QString(), QStringLiteral("../Symbols.qrc"),
                                QStringLiteral("/etc/passwd")}) {
        EXPECT_FALSE(Symbols::exists(name)) << name.toStdString();
        EXPECT_TRUE(Symbols::icon(name).isNull());
        EXPECT_TRUE(Symbols::image(name, 16, Qt::black).isNull());
    }
}

} // namespace
