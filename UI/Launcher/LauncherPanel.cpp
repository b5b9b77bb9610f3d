/*
 * Paints the launcher's rounded background and keeps the window's shape in step with its size.
 * With translucency the corners come from the alpha channel; without it a mask, rebuilt on each
 * resize, cuts them off.
 */
#include "UI/Launcher/LauncherPanel.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

QColor LauncherPanel::background(bool translucent) {
    return translucent ? QColor(28, 29, 34, 238) : QColor(28, 29, 34);
}
QColor LauncherPanel::labelColor() { return QColor(236, 236, 240); }
QColor LauncherPanel::secondaryLabelColor() { return QColor(150, 152, 162); }
QColor LauncherPanel::accentColor() { return QColor(64, 132, 255); }
QColor LauncherPanel::separatorColor() { return QColor(255, 255, 255, 28); }

LauncherPanel::LauncherPanel(bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint),
      translucent_(translucent) {
    setObjectName(QStringLiteral("LauncherPanel"));
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("Tastlin"));
    // Keeps Qt from filling the full rectangle, corners included, before paintEvent runs.
    setAutoFillBackground(false);
}

void LauncherPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the one pixel rim drawn along this path lies wholly inside the
    // widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Writes the fill's alpha as it is instead of blending it with the pixels already there. The
    // rim needs blending again, so the mode is switched back after the fill.
    if (translucent_) painter.setCompositionMode(QPainter::CompositionMode_Source);
    QPainterPath path;
    path.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.fillPath(path, background(translucent_));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A faint rim and a lighter top edge give the dark panel its outline on dark desktops.
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    painter.drawPath(path);
}

void LauncherPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!translucent_) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    // Calling an empty std::function throws, hence the test.
    if (onResize) onResize();
}
