#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class DraggableImageView;
class Pasteboard;
class QPushButton;

// A plain window that shows one image (a fresh screenshot or a clipboard entry's image) with zoom buttons
// and keys, a save button, a copy-text button when text was recognised, and a status line. Escape closes
// it; the image can be dragged out. Its image, PNG and text never change after construction; closing only
// hides the window, its owner decides when it goes. Main thread only.
class ScreenshotViewer : public QWidget {
    Q_OBJECT
public:
    struct Geometry {
        QSize content;
        bool fitted = false;
    };

    ScreenshotViewer(const QImage& image, const QByteArray& png, std::optional<QString> text, bool fromHistory,
                     std::shared_ptr<Pasteboard> pasteboard = {}, QWidget* parent = nullptr);
    ~ScreenshotViewer() override;

    // The window's content size and whether it opens fitted, for an image (in device-independent pixels)
    // on a screen with this visible area (none: no screen).
    static Geometry initialGeometry(QSizeF image, std::optional<QRectF> visibleArea);
    static QString titleFor(QSizeF image, std::optional<double> magnification);
    static QString initialStatus(bool fromHistory, bool hasText);

    void zoomIn();
    void zoomOut();
    void zoomActual();
    void zoomFit();
    void setZoom(double magnification);
    void saveIt();
    // The status line after a save: the file's place, or that it could not be saved (none).
    void showSaved(const std::optional<QString>& path);
    void copyText();
    void closeMe();

    double magnification() const;
    QString statusText() const;
    DraggableImageView* imageView() const { return imageView_; }
    // The buttons in their row, left to right.
    QList<QPushButton*> buttons() const;

    // Test seam: how the image is saved (Screenshot::saveToDisk by default).
    void setSaver(std::function<std::optional<QString>(const QByteArray&)> save) { save_ = std::move(save); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class StatusLabel;
    DraggableImageView* imageView_ = nullptr;
    StatusLabel* statusLabel_ = nullptr;
    QWidget* buttonRow_ = nullptr;
    QImage image_;
    QByteArray png_;
    std::optional<QString> recognisedText_;
    bool fromHistory_ = false;
    bool fitWhenShown_ = false;
    bool centred_ = false;
    QSizeF imageSize_;
    std::shared_ptr<Pasteboard> pasteboard_;
    std::function<std::optional<QString>(const QByteArray&)> save_;
};
