#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

// Where the launcher panel stands and how large it is: its described sizes, the screen it opens on and
// its frame there. Plain values, no widgets; any thread.
class PanelPlacement {
public:
    // The described sizes of the window.
    static constexpr int panelWidth = 680;
    static constexpr int fieldHeight = 36;
    static constexpr int rowHeight = 44;
    static constexpr int listHeight = 360;
    static constexpr int chromeHeight = 60;
    static constexpr int chromeWithChipsHeight = 97;

    // The screens as the panel's placement sees them, in Qt's coordinates (y grows downwards).
    struct ScreenLayout {
        QList<QRect> screens;
        int primary = 0;  // the index of the primary screen
        QPoint pointer;   // where the mouse pointer is
    };

    // Where the panel opens: the screen the variable names (a strict decimal index), else the screen
    // under the pointer, else the primary screen; none without screens.
    static std::optional<int> chooseScreen(const ScreenLayout& layout, const std::optional<QString>& variable);
    // The panel's frame on a screen: centred, its top edge 12 % of the screen height above the middle.
    static QRect panelFrame(const QRect& screen, int height);
    // The panel's height for a list and chips.
    static int panelHeight(int rows, bool chips);
};
