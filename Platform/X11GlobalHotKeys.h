#pragma once

#include "Platform/GlobalHotKeys.h"

#include <QSet>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

// Passive key grabs on the root window over a connection of its own, so grabs work whatever Qt's
// platform plugin is (offscreen command-line runs included). A QSocketNotifier on the connection's
// socket delivers the presses on the main thread.
class X11GlobalHotKeys : public GlobalHotKeys {
public:
    X11GlobalHotKeys();
    ~X11GlobalHotKeys() override;
    X11GlobalHotKeys(const X11GlobalHotKeys&) = delete;
    X11GlobalHotKeys& operator=(const X11GlobalHotKeys&) = delete;

    std::optional<QString> open() override;
    Masks masks() const override { return masks_; }
    int grab(std::uint32_t id, std::uint8_t keycode, std::uint16_t modifiers) override;
    void ungrab(std::uint32_t id) override;
    void setPressHandler(PressHandler handler) override { handler_ = std::move(handler); }
    void holdKeyboard() override;
    void releaseKeyboard() override;

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };
    std::vector<std::uint16_t> lockVariants() const;
    void readModifierMap();
    void drain();
    // One event of the connection (an xcb_generic_event_t).
    void handle(void* event);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    Masks masks_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<std::uint32_t, Grab> grabs_;
    // Keycodes whose press was reported and whose release has not come yet: what arrives meanwhile is
    // the key's auto-repeat.
    QSet<std::uint8_t> down_;
    PressHandler handler_;
    // The server time of the last reported press: a hold starts there, so keys typed after it are held.
    std::uint32_t lastPressTime_ = 0;
    bool holding_ = false;
};
