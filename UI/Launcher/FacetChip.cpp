/*
 * Paints one clickable chip and keeps its look in step with its state. Active and hover state feed
 * applyStyle(), which picks the two colours and schedules a repaint; paintEvent() draws from what
 * is stored. The width follows from the title and the compact flag through sizeHint(), so a change
 * to either has to announce new geometry to the layout, while a mere colour change does not.
 */
#include "UI/Launcher/FacetChip.h"

#include "UI/Launcher/LauncherPanel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QFont chipFont(bool compact) {
    QFont font;
    font.setPixelSize(FacetChip::titlePixelSize);
    font.setWeight(QFont::Medium);
    if (compact) font.setStretch(QFont::SemiCondensed);
    return font;
}

} // namespace

FacetChip::FacetChip(const QString& title, std::function<void()> onClick, bool active, QWidget* parent)
    : QWidget(parent), title_(title), onClick_(std::move(onClick)), isActive_(active) {
    setFixedHeight(height);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    applyStyle();
}

const QFont& FacetChip::titleFont() const {
    // Made once: looking a face up is what costs, and the bar is rebuilt on every key.
    static const QFont regular = chipFont(false);
    static const QFont compact = chipFont(true);
    return compact_ ? compact : regular;
}

void FacetChip::setContent(const QString& title, std::function<void()> onClick, bool active) {
    // Replaced before the early return: functions cannot be compared, and an unchanged title may
    // come with a callback that captured newer data.
    onClick_ = std::move(onClick);
    if (title == title_ && active == isActive_) return;
    const bool resized = title != title_;
    title_ = title;
    isActive_ = active;
    if (resized) updateGeometry();
    applyStyle();
}

void FacetChip::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    updateGeometry();
    QWidget::update();
}

QSize FacetChip::sizeHint() const {
    const int inset = compact_ ? compactPadding : padding;
    // The inset counts on both sides: a title measured at 40 pixels asks for 40 + 2 * 9 = 58, or
    // 40 + 2 * 6 = 52 when compact.
    return {QFontMetrics(titleFont()).horizontalAdvance(title_) + 2 * inset, height};
}

void FacetChip::applyStyle() {
    // Active is tested before hover, so an active chip looks the same under the pointer.
    if (isActive_) {
        fill_ = LauncherPanel::accentColor();
        fill_.setAlphaF(0.9f);
        text_ = Qt::white;
    } else if (isHovered_) {
        fill_ = QColor(255, 255, 255, 46); // white at 0.18
        text_ = LauncherPanel::labelColor();
    } else {
        fill_ = QColor(255, 255, 255, 26); // white at 0.10
        text_ = LauncherPanel::secondaryLabelColor();
    }
    QWidget::update();
}

void FacetChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, fill_);
    painter.setFont(titleFont());
    painter.setPen(text_);
    painter.drawText(rect(), Qt::AlignCenter, title_);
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
    event->accept();
}

void FacetChip::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Qt sends the release to the widget that got the press, wherever the pointer is by then; the
    // test lets the user drag off the chip to cancel.
    if (rect().contains(event->position().toPoint()) && onClick_) onClick_();
}
