#pragma once

#include "Platform/X11/KeyboardLayout.h"

#include <QString>
#include <memory>

// Makes a layout the process-wide one for the life of the object and puts the one before back after.
class ScopedKeyboardLayout {
public:
    explicit ScopedKeyboardLayout(std::shared_ptr<KeyboardLayout> layout);
    // A keymap compiled from names, as setxkbmap takes them ("de", "fr", "us,de").
    explicit ScopedKeyboardLayout(const QString& names, const QString& variant = {});
    ~ScopedKeyboardLayout();
    ScopedKeyboardLayout(const ScopedKeyboardLayout&) = delete;
    ScopedKeyboardLayout& operator=(const ScopedKeyboardLayout&) = delete;

    KeyboardLayout& layout() const { return *layout_; }

private:
    std::shared_ptr<KeyboardLayout> layout_;
    std::shared_ptr<KeyboardLayout> previous_;
};
