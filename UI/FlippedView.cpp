#include "UI/FlippedView.h"

#include <QScrollArea>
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
    scroll->setWidget(this);
    // setWidget() turns the document's own background on.
    setAutoFillBackground(false);
    return scroll;
}
