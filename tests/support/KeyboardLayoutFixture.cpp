#include "KeyboardLayoutFixture.h"

#include "Platform/X11/XkbKeyboardLayout.h"

#include <cstdlib>

ScopedKeyboardLayout::ScopedKeyboardLayout(std::shared_ptr<KeyboardLayout> layout)
    : layout_(std::move(layout)), previous_(KeyboardLayout::setCurrent(layout_)) {}

ScopedKeyboardLayout::ScopedKeyboardLayout(const QString& names, const QString& variant)
    : ScopedKeyboardLayout(std::shared_ptr<KeyboardLayout>(XkbKeyboardLayout::fromNames(names, variant))) {
    // Without keyboard data installed every layout test would pass for the wrong reason.
    if (!layout_) std::abort();
}

ScopedKeyboardLayout::~ScopedKeyboardLayout() {
    KeyboardLayout::setCurrent(previous_);
}
