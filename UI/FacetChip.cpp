/*
 * A rounded, clickable label that paints its own background. The active flag and the hover flag
 * decide the look: applyStyle() turns them into a stored fill and a text colour, and paintEvent()
 * only draws that fill. Whatever changes one of the flags therefore has to call applyStyle()
 * afterwards, as the hover handlers do. A click is reported on release, through the callback given
 * at construction.
 */
#include "UI/FacetChip.h"

#include "UI/LauncherPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

FacetChip::FacetChip(const QString& title, std::function<void()> onClick, bool active, QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel(title, this)), onClick_(std::move(onClick)), isActive_(active) {
    QFont font;
    font.setPixelSize(titlePixelSize);
    font.setWeight(QFont::Medium);
    titleLabel_->setFont(font);
    // The label covers much of the chip; without this it would be the target of the mouse events
    // instead of the chip.
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, 0, padding, 0);
    layout->addWidget(titleLabel_, 0, Qt::AlignVCenter);
    setFixedHeight(height);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    applyStyle();
}

QString FacetChip::title() const {
    return titleLabel_->text();
}

QSize FacetChip::sizeHint() const {
    // Uses the current padding, so a compact chip with a title 40 pixels wide asks for 40 + 2 * 6
    // = 52.
    return {titleLabel_->sizeHint().width() + 2 * padding_, height};
}

void FacetChip::setCompact(bool compact) {
    QFont font = titleLabel_->font();
    font.setStretch(compact ? QFont::SemiCondensed : QFont::Unstretched);
    titleLabel_->setFont(font);
    padding_ = compact ? 6 : padding;
    layout()->setContentsMargins(padding_, 0, padding_, 0);
    // The size hint has changed with font and padding; this makes the surrounding layout ask for
    // it again.
    updateGeometry();
}

void FacetChip::applyStyle() {
    QColor text;
    // Active is tested before hover, so an active chip looks the same under the pointer.
    if (isActive_) {
        fill_ = LauncherPanel::accentColor();
        fill_.setAlphaF(0.9f);
        text = Qt::white;
    } else if (isHovered_) {
        fill_ = QColor(255, 255, 255, 46); // white at 0.18
        text = LauncherPanel::labelColor();
    } else {
        fill_ = QColor(255, 255, 255, 26); // white at 0.10
        text = LauncherPanel::secondaryLabelColor();
    }
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, text);
    titleLabel_->setPalette(palette);
    // The palette change concerns only the label; the chip's own fill needs this repaint.
    update();
}

void FacetChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, fill_);
}

void FacetChip::enterEvent(QEnterEvent*) {
    isHovered_ = true;
    applyStyle();
}

void FacetChip::leaveEvent(QEvent*) {
    isHovered_ = false;
    applyStyle();
}

void FacetChip::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes the chip the receiver of the matching release; an ignored press
    // would go on to the parent.
    event->accept();
}

void FacetChip::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // The release arrives here even when the pointer has left the chip, so dragging off before
    // letting go cancels the click.
    if (rect().contains(event->position().toPoint()) && onClick_) onClick_();
}
