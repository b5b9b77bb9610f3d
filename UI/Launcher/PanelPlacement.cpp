#include "UI/Launcher/PanelPlacement.h"

#include "Core/DecimalParser.h"

#include <cmath>
#include <cstdint>

namespace {
// Top edge of the panel above the screen's middle, as a share of the screen height.
constexpr double topAboveMiddle = 0.12;
} // namespace

int PanelPlacement::panelHeight(int rows, bool chips) {
    return (rows > 0 ? listHeight : 0) + (chips ? chromeWithChipsHeight : chromeHeight);
}

std::optional<int> PanelPlacement::chooseScreen(const ScreenLayout& layout, const std::optional<QString>& variable) {
    const auto count = layout.screens.size();
    if (count == 0) return std::nullopt;
    if (variable && !variable->isEmpty()) {
        if (const std::optional<std::int64_t> index = DecimalParser::parseInt64(*variable);
            index && *index >= 0 && *index < count)
            return static_cast<int>(*index);
    }
    for (qsizetype i = 0; i < count; ++i) {
        if (layout.screens.at(i).contains(layout.pointer)) return static_cast<int>(i);
    }
    return layout.primary >= 0 && layout.primary < count ? layout.primary : 0;
}

QRect PanelPlacement::panelFrame(const QRect& screen, int height) {
    // Qt counts y downwards: the top edge stands 12 % of the screen height above the middle, and the
    // panel grows downwards from there.
    const double midX = screen.x() + screen.width() / 2.0;
    const double midY = screen.y() + screen.height() / 2.0;
    const double top = midY - topAboveMiddle * screen.height();
    return QRect(static_cast<int>(std::lround(midX - panelWidth / 2.0)), static_cast<int>(std::lround(top)),
                 panelWidth, height);
}
