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
    // A frameless scroll area without background that scrolls this view vertically. It is no Tab stop:
    // the window it sits in scrolls it with the keys (scrollWithKey), so the first Tab reaches the first
    // control instead of an invisible stop before it.
    QScrollArea* makeScrollArea(QWidget* parent = nullptr);

    // The keys that scroll a page: the arrows up and down, Bild auf/ab, Pos1 and Ende.
    static bool isScrollKey(int key);
    // Scrolls the page by a line (arrows), a page less a little overlap, or to an end, within its ends;
    // false when the key is no scroll key.
    static bool scrollWithKey(QScrollArea& scroll, int key);

    // Scrolling: one line, and what a page keeps of the previous one.
    static constexpr int lineStep = 48;
    static constexpr int pageOverlap = 24;

private:
    QVBoxLayout* stack_;
};
