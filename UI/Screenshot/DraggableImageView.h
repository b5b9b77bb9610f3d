#pragma once

#include <QByteArray>
#include <QGraphicsView>
#include <QImage>
#include <QPoint>

class QGraphicsPixmapItem;

// Shows one image at a magnification between 0.1 and 8 with scroll bars, and lets the user drag the
// image out into other programs (PNG, then TIFF). Main thread only.
class DraggableImageView : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr double minimumMagnification = 0.1;
    static constexpr double maximumMagnification = 8.0;

    explicit DraggableImageView(QWidget* parent = nullptr);

    // The image and the PNG that stands for it; without PNG data nothing can be dragged.
    void setImage(const QImage& image, const QByteArray& png);
    QByteArray pngData() const { return png_; }

    double magnification() const { return magnification_; }
    // Kept within the limits.
    void setMagnification(double magnification);

Q_SIGNALS:
    // A drag left the view (for tests and the status line); `copied` when a target took it.
    void dragFinished(bool copied);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QGraphicsPixmapItem* item_ = nullptr;
    QImage image_;
    QByteArray png_;
    double magnification_ = 1.0;
    QPoint pressedAt_;
    bool pressed_ = false;
};
