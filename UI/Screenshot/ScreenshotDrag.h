#pragma once

#include <QByteArray>
#include <QSizeF>

class QMimeData;

// What an image dragged out of the viewer carries: the PNG as it is, then TIFF for programs that take
// only that (when the TIFF writer of qt6-image-formats-plugins is installed). Main thread only.
namespace ScreenshotDrag {

// The formats offered, in order.
QMimeData* mimeData(const QByteArray& png);
// The PNG decoded and written as TIFF; empty when either step fails.
QByteArray tiffFrom(const QByteArray& png);
// The picture under the pointer while dragging: at most 220 on its longer side, never enlarged.
QSizeF dragImageSize(QSizeF image);

} // namespace ScreenshotDrag
