#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

// The floating launcher window: frameless, above other windows, on every desktop, out of the taskbar
// and the pager. It draws its own dark rounded background; the controller lays out the views inside.
class LauncherPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 12;

    // The panel's colours, shared by the rows and the chips.
    static QColor background(bool translucent);
    static QColor labelColor();
    static QColor secondaryLabelColor();
    static QColor accentColor();
    static QColor separatorColor();

    // translucent: a compositor draws see-through corners; otherwise a mask cuts them.
    explicit LauncherPanel(bool translucent);

    // Run after every change of the panel's size, so the views follow.
    std::function<void()> onResize;

    bool translucent() const { return translucent_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool translucent_;
};
