/*
 * Answers questions about windows from public fields that a test sets beforehand, and appends
 * requests to lists that it reads afterwards. No request changes the answers: taking the keyboard,
 * for example, leaves `holder` as it was.
 */
#pragma once

#include "Platform/X11/WindowSystem.h"

#include <QList>
#include <QSet>

// Records what is asked of it; tests set the holder and the windows that exist.
class FakeWindowSystem : public WindowSystem {
public:
    std::optional<QString> frontmostApplication() override { return frontmost; }
    std::optional<KeyboardHolder> keyboardHolder() override { return holder; }
    // With the empty default, every window counts as gone until a test adds its id.
    bool windowExists(std::uint32_t window) override { return existing.contains(window); }
    bool handBack(std::uint32_t window) override {
        handedBack << window;
        return true;
    }
    void takeKeyboard(std::uint32_t window, std::uint32_t timestamp) override {
        taken << window;
        // Only the newest timestamp is kept, while `taken` keeps every window.
        lastTimestamp = timestamp;
    }
    void markAsPanel(std::uint32_t window) override { marked << window; }
    bool compositing() override { return composited; }

    std::optional<QString> frontmost;
    std::optional<KeyboardHolder> holder;
    QSet<std::uint32_t> existing;
    bool composited = true;
    QList<std::uint32_t> handedBack;
    QList<std::uint32_t> taken;
    QList<std::uint32_t> marked;
    std::uint32_t lastTimestamp = 0;
};
