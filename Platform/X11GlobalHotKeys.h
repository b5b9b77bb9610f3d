#pragma once

#include "Platform/GlobalHotKeys.h"

#include <QSet>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

// Passive key grabs on the root window over a connection of its own, so grabs work whatever Qt's
// platform plugin is (offscreen command-line runs included). A QSocketNotifier on the connection's
// socket delivers the presses on the main thread.
//
// A hold of the keyboard freezes every program's keys, so it never outlasts holdLimit: a thread of its
// own ends it then, whatever the main thread is doing (stalled, in a debugger, waiting for a disk).
class X11GlobalHotKeys : public GlobalHotKeys {
public:
    static constexpr std::chrono::milliseconds holdLimit{1000};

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
    // The watchdog's loop: ends a hold that reaches its deadline.
    void watch();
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
    // From holdKeyboard() to releaseKeyboard() on the main thread, whether or not the watchdog ended the
    // grab meanwhile.
    bool holdStarted_ = false;

    // Shared with the watchdog, under holdLock_: whether the grab stands, and until when it may.
    std::mutex holdLock_;
    std::condition_variable holdChanged_;
    bool holding_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point holdDeadline_;
    std::thread watchdog_;
};
