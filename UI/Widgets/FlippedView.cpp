/*
 * Stacks widgets in a column, puts that column into a scroll area and turns keys into scroll
 * positions. The key handling is static and keeps no state, reading the position from the scroll
 * bar at each call.
 */
#include "UI/Widgets/FlippedView.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <QVBoxLayout>

FlippedView::FlippedView(int spacing, const QMargins& insets, QWidget* parent)
    : QWidget(parent), stack_(new QVBoxLayout(this)) {
    stack_->setSpacing(spacing);
    stack_->setContentsMargins(insets);
    stack_->setAlignment(Qt::AlignTop);
}

QScrollArea* FlippedView::makeScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // No background of its own: the window's shows through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The scroll area owns this view from here on.
    scroll->setWidget(this);
    // setWidget() turns the document's own background on.
    setAutoFillBackground(false);
    return scroll;
}

bool FlippedView::isScrollKey(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

bool FlippedView::scrollWithKey(QScrollArea& scroll, int key) {
    if (!isScrollKey(key)) return false;
    // Still true with nothing to scroll: the result says whether the key is a scroll key, not
    // whether the page moved.
    if (!scroll.widget()) return true;
    QScrollBar* bar = scroll.verticalScrollBar();
    const int visible = scroll.viewport()->height();
    const int offset = bar->value();
    // Content 1000 high in a view of 400 gives bottom 600 and page 376; Page Down from 300 aims at
    // 676 and is clamped to 600. Content shorter than the view gives 0, which keeps the clamp's
    // bounds in order.
    const int bottom = std::max(scroll.widget()->height() - visible, 0);
    // In a very low view a page is still at least one line.
    const int page = std::max(visible - pageOverlap, lineStep);
    int target = offset;
    switch (key) {
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = bottom; break;
    case Qt::Key_PageUp: target = offset - page; break;
    case Qt::Key_PageDown: target = offset + page; break;
    case Qt::Key_Down: target = offset + lineStep; break;
    case Qt::Key_Up: target = offset - lineStep; break;
    default: break;
    }
    bar->setValue(std::clamp(target, 0, bottom));
    return true;
}
