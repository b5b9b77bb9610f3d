#include "Platform/X11/KeyboardLayout.h"

#include "Platform/X11/XkbKeyboardLayout.h"

#include <utility>

namespace {

std::shared_ptr<KeyboardLayout>& installed() {
    static std::shared_ptr<KeyboardLayout> layout;
    return layout;
}

// Generations only ever rise across replacements too, so a cache keyed by the generation number never
// mistakes a new layout for the one it was built from.
std::uint64_t& lastGeneration() {
    static std::uint64_t last = 0;
    return last;
}

// Stands in when libxkbcommon cannot compile even its defaults (no keyboard data installed): every key
// types nothing, and callers fall back to their fixed key codes.
class EmptyLayout : public KeyboardLayout {
public:
    std::optional<QString> character(std::uint16_t) override { return std::nullopt; }
    QString keyCharacters(std::uint16_t) override { return {}; }
};

} // namespace

KeyboardLayout::~KeyboardLayout() = default;

void KeyboardLayout::noteChanged() {
    generation_ = ++lastGeneration();
    Q_EMIT changed();
}

KeyboardLayout& KeyboardLayout::current() {
    std::shared_ptr<KeyboardLayout>& layout = installed();
    if (!layout) {
        std::shared_ptr<KeyboardLayout> made = XkbKeyboardLayout::fromServer();
        if (!made) made = XkbKeyboardLayout::fromNames({});
        if (!made) made = std::make_shared<EmptyLayout>();
        setCurrent(std::move(made));
    }
    return *layout;
}

std::shared_ptr<KeyboardLayout> KeyboardLayout::setCurrent(std::shared_ptr<KeyboardLayout> layout) {
    if (layout) layout->generation_ = ++lastGeneration();
    return std::exchange(installed(), std::move(layout));
}
