#include "UI/Screenshot/ScreenshotViewer.h"

#include "Core/System/Screenshot.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/X11/Pasteboard.h"
#include "UI/Screenshot/DraggableImageView.h"
#include "UI/Widgets/KeyboardWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QGlyphRun>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Sizes of the window.
constexpr double allowedWidthShare = 0.9;
constexpr double allowedHeightShare = 0.85;
constexpr int rowHeightAndMargins = 38; // 7 above the button row, 22 for it, 6 below, 3 of air
constexpr int smallestWidth = 420;
constexpr int smallestHeight = 240;
constexpr QSizeF noScreen{1200, 800};
constexpr double zoomStep = 1.25;

// Texts.
const QString titlePrefix = QStringLiteral("Bildschirmfoto ");
const QString fromHistoryText = QStringLiteral("aus dem Verlauf · liegt wieder in der Zwischenablage");
const QString withTextText = QStringLiteral("Bild und Text in der Zwischenablage");
const QString noTextText = QStringLiteral("kein Text erkannt");
const QString dragHint = QStringLiteral(" · Bild herausziehen geht auch");
const QString savedText = QStringLiteral("Gesichert: ");
const QString notSavedText = QStringLiteral("Konnte nicht gesichert werden");
const QString copiedText = QStringLiteral("Text in der Zwischenablage");

// Whether the font, or a font Qt falls back to, has a glyph for every character of the text.
bool drawable(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0) return false;
    return true;
}

QString whole(double value) { return QString::number(static_cast<qint64>(std::floor(value))); }

// The buttons are small ones, in the status line's size of type, and only as wide as their text and a
// little room beside it: the style's own width (at least 80 each) leaves the status line no room in a
// window of the smallest width, 420, where six buttons and the status share the row.
constexpr int smallPixels = 11;
constexpr int buttonPadding = 8;

} // namespace

// A one-line status that takes the room the buttons leave and ends in "…" where that is too little, so
// its text never widens the window.
class ScreenshotViewer::StatusLabel : public QLabel {
public:
    explicit StatusLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        elide();
    }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }
    QString full_;
};


ScreenshotViewer::Geometry ScreenshotViewer::initialGeometry(QSizeF image, std::optional<QRectF> visibleArea) {
    const QSizeF screen = visibleArea ? visibleArea->size() : noScreen;
    const double allowedWidth = allowedWidthShare * screen.width();
    const double allowedHeight = allowedHeightShare * screen.height();
    Geometry geometry;
    if (image.width() <= allowedWidth && image.height() <= allowedHeight) {
        geometry.content = QSizeF(std::max(image.width(), double(smallestWidth)),
                                  std::max(image.height() + rowHeightAndMargins, double(smallestHeight)))
                               .toSize();
        geometry.fitted = false;
        return geometry;
    }
    const double height = allowedHeight > image.height() ? image.height() + rowHeightAndMargins
                                                         : allowedHeight + rowHeightAndMargins;
    const double width = std::min(image.width(), allowedWidth);
    geometry.content = QSizeF(std::max(width, double(smallestWidth)), std::max(height, double(smallestHeight))).toSize();
    geometry.fitted = true;
    return geometry;
}

QString ScreenshotViewer::titleFor(QSizeF image, std::optional<double> magnification) {
    QString title = titlePrefix + whole(image.width()) + QStringLiteral("×") + whole(image.height());
    if (magnification) title += QStringLiteral("  ·  ") + whole(*magnification * 100) + QStringLiteral(" %");
    return title;
}

QString ScreenshotViewer::initialStatus(bool fromHistory, bool hasText) {
    if (fromHistory) return fromHistoryText + dragHint;
    return (hasText ? withTextText : noTextText) + dragHint;
}

ScreenshotViewer::ScreenshotViewer(const QImage& image, const QByteArray& png, std::optional<QString> text,
                                   bool fromHistory, std::shared_ptr<Pasteboard> pasteboard, QWidget* parent)
    : QWidget(parent, Qt::Window), image_(image), png_(png), recognisedText_(std::move(text)),
      fromHistory_(fromHistory), imageSize_(image.deviceIndependentSize()),
      pasteboard_(pasteboard ? std::move(pasteboard) : Pasteboard::general()),
      save_([](const QByteArray& bytes) { return Screenshot::saveToDisk(bytes); }) {
    setAttribute(Qt::WA_DeleteOnClose, false);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const Geometry geometry =
        initialGeometry(imageSize_, screen ? std::optional<QRectF>(screen->availableGeometry()) : std::nullopt);
    setWindowTitle(titleFor(imageSize_, std::nullopt));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 7, 0, 0);
    layout->setSpacing(6);

    buttonRow_ = new QWidget(this);
    buttonRow_->setFixedHeight(22);
    auto* row = new QHBoxLayout(buttonRow_);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    QFont small = font();
    small.setPixelSize(smallPixels);
    const auto addButton = [&](const QString& title, void (ScreenshotViewer::*action)()) {
        auto* button = new QPushButton(title, buttonRow_);
        button->setFont(small);
        // Fixed: whatever the row has beyond the buttons goes to the status line.
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(title) + buttonPadding);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, action);
        row->addWidget(button);
    };
    addButton(QStringLiteral("−"), &ScreenshotViewer::zoomOut);
    // The wide plus matches the minus in size; where no installed font has it, the plain one stands in
    // rather than an empty box.
    const QString plus = drawable(QStringLiteral("＋"), small) ? QStringLiteral("＋") : QStringLiteral("+");
    addButton(plus, &ScreenshotViewer::zoomIn);
    addButton(QStringLiteral("100 %"), &ScreenshotViewer::zoomActual);
    addButton(QStringLiteral("Einpassen"), &ScreenshotViewer::zoomFit);
    addButton(QStringLiteral("Sichern …"), &ScreenshotViewer::saveIt);
    if (recognisedText_) addButton(QStringLiteral("Text kopieren"), &ScreenshotViewer::copyText);
    statusLabel_ = new StatusLabel(buttonRow_);
    statusLabel_->setObjectName(QStringLiteral("status"));
    statusLabel_->setFont(small);
    QPalette secondary = statusLabel_->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    statusLabel_->setPalette(secondary);
    row->addWidget(statusLabel_, 1);
    layout->addWidget(buttonRow_);

    imageView_ = new DraggableImageView(this);
    imageView_->setImage(image, png);
    layout->addWidget(imageView_, 1);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &ScreenshotViewer::closeMe);

    statusLabel_->setFullText(initialStatus(fromHistory_, recognisedText_.has_value()));
    // Centred once the layout has had its say about the size.
    layout->activate();
    resize(geometry.content.expandedTo(minimumSize()));
    if (screen) move(screen->availableGeometry().center() - rect().center());
    // Fitting needs the real size of the visible area, known once the window is laid out.
    fitWhenShown_ = geometry.fitted;
    setZoom(1.0);
}

ScreenshotViewer::~ScreenshotViewer() = default;

void ScreenshotViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centred again once shown: only now does the window know its frame.
    if (!centred_) {
        centred_ = true;
        centreOnScreen(*this);
    }
    if (fitWhenShown_) {
        fitWhenShown_ = false;
        zoomFit();
    }
}

QList<QPushButton*> ScreenshotViewer::buttons() const {
    return buttonRow_->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
}

double ScreenshotViewer::magnification() const { return imageView_->magnification(); }

QString ScreenshotViewer::statusText() const { return statusLabel_->fullText(); }

void ScreenshotViewer::setZoom(double magnification) {
    imageView_->setMagnification(magnification);
    setWindowTitle(titleFor(imageSize_, imageView_->magnification()));
}

void ScreenshotViewer::zoomIn() { setZoom(std::min(magnification() * zoomStep, DraggableImageView::maximumMagnification)); }

void ScreenshotViewer::zoomOut() {
    const double smaller = magnification() / zoomStep;
    setZoom(smaller <= DraggableImageView::minimumMagnification ? DraggableImageView::minimumMagnification : smaller);
}

void ScreenshotViewer::zoomActual() { setZoom(1.0); }

void ScreenshotViewer::zoomFit() {
    // The visible area in screen pixels, whatever the magnification is now: measured in the image's own
    // units it would shrink as the image grows, and fitting after zooming in would come out too small.
    // Taken without scroll bars, which the fitted image no longer needs.
    const QSize visible = imageView_->maximumViewportSize();
    if (visible.width() <= 1 || imageSize_.width() <= 1) return;
    setZoom(std::min(visible.height() / imageSize_.height(), visible.width() / imageSize_.width()));
}

void ScreenshotViewer::saveIt() { showSaved(save_(png_)); }

void ScreenshotViewer::showSaved(const std::optional<QString>& path) {
    statusLabel_->setFullText(path ? savedText + AppPaths::abbreviatingHome(*path, AppPaths::home()) : notSavedText);
}

void ScreenshotViewer::copyText() {
    if (!recognisedText_) return;
    pasteboard_->clear();
    pasteboard_->setText(*recognisedText_);
    statusLabel_->setFullText(copiedText);
}

void ScreenshotViewer::closeMe() { close(); }

void ScreenshotViewer::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal: zoomIn(); return;
        case Qt::Key_Minus: zoomOut(); return;
        case Qt::Key_0: zoomActual(); return;
        case Qt::Key_9: zoomFit(); return;
        default: break;
        }
    }
    QWidget::keyPressEvent(event);
}
