/*
 * Packs PNG bytes for a drag, adding a TIFF copy where possible, and works out the size of the
 * picture under the pointer.
 */
#include "UI/Screenshot/ScreenshotDrag.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <algorithm>

namespace ScreenshotDrag {

QMimeData* mimeData(const QByteArray& png) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    const QByteArray tiff = tiffFrom(png);
    if (!tiff.isEmpty()) data->setData(QStringLiteral("image/tiff"), tiff);
    return data;
}

QByteArray tiffFrom(const QByteArray& png) {
    // TIFF support depends on Qt's installed image plugins; on failure mimeData() offers the PNG
    // alone.
    if (!QImageWriter::supportedImageFormats().contains("tiff")) return {};
    const QImage image = QImage::fromData(png, "PNG");
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "TIFF")) return {};
    return bytes;
}

QSizeF dragImageSize(QSizeF image) {
    const double longer = std::max(image.width(), image.height());
    // Guards the division. 1920 x 1080 becomes 220 x 123.75; 100 x 50 is not enlarged.
    if (longer <= 0) return image;
    return image * std::min(220.0 / longer, 1.0);
}

} // namespace ScreenshotDrag
