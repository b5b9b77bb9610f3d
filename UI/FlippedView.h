#pragma once

#include <QMargins>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// The document of a scrolling page: a column of widgets that starts at the top (short content stays at
// the top, not spread over the height) and is as wide as the scroll area that shows it.
// Main thread only.
class FlippedView : public QWidget {
    Q_OBJECT
public:
    FlippedView(int spacing, const QMargins& insets, QWidget* parent = nullptr);

    QVBoxLayout* stack() const { return stack_; }
    // A frameless scroll area without background that scrolls this view vertically.
    QScrollArea* makeScrollArea(QWidget* parent = nullptr);

private:
    QVBoxLayout* stack_;
};
