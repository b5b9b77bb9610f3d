/*
 * Displays an image in a graphics scene and turns a left-button pull into a drag. A press stores
 * where it began, and movement past the system's drag distance starts the transfer with the stored
 * PNG. Zooming changes only the view's transform, so it survives a new image.
 */
#include "UI/Screenshot/DraggableImageView.h"

#include "UI/Screenshot/ScreenshotDrag.h"

#include <QApplication>
#include <QDrag>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

DraggableImageView::DraggableImageView(QWidget* parent) : QGraphicsView(parent) {
    setScene(new QGraphicsScene(this));
    setFrameShape(QFrame::NoFrame);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setDragMode(QGraphicsView::NoDrag);
}

void DraggableImageView::setImage(const QImage& image, const QByteArray& png) {
    image_ = image;
    png_ = png;
    // Deletes the old item, so item_ must be set again before anything uses it.
    scene()->clear();
    QPixmap pixmap = QPixmap::fromImage(image);
    item_ = scene()->addPixmap(pixmap);
    item_->setTransformationMode(Qt::SmoothTransformation);
    scene()->setSceneRect(item_->boundingRect());
}

void DraggableImageView::setMagnification(double magnification) {
    // 0.05 becomes 0.1 and 20 becomes 8.
    magnification_ = std::clamp(magnification, minimumMagnification, maximumMagnification);
    setTransform(QTransform::fromScale(magnification_, magnification_));
}

void DraggableImageView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    pressedAt_ = event->position().toPoint();
    QGraphicsView::mousePressEvent(event);
}

void DraggableImageView::mouseMoveEvent(QMouseEvent* event) {
    // Releasing the button does not clear pressed_, so the held buttons are checked too. The
    // distance is the sum of both axes: 6 across and 5 down count as 11.
    const bool dragging = pressed_ && (event->buttons() & Qt::LeftButton) &&
                          (event->position().toPoint() - pressedAt_).manhattanLength() >=
                              QApplication::startDragDistance();
    if (!dragging || png_.isEmpty() || image_.isNull()) {
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    // Cleared first, so one press starts at most one drag.
    pressed_ = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(ScreenshotDrag::mimeData(png_));
    const QSize size = ScreenshotDrag::dragImageSize(image_.deviceIndependentSize()).toSize();
    drag->setPixmap(QPixmap::fromImage(image_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    drag->setHotSpot(QPoint(size.width() / 2, size.height() / 2));
    // Returns only when the drag has ended. Copying is the sole action offered, so a refused or
    // cancelled drop reports false.
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    Q_EMIT dragFinished(action == Qt::CopyAction);
}
