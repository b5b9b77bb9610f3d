#pragma once

#include "Platform/X11/GlobalHotKeys.h"

#include <map>
#include <set>
#include <utility>

// Key grabs as an X server answers them, for tests: a combination held by another program is refused
// with BadAccess, a second grab by this client of a combination it holds is accepted silently, and a press
// reaches the handler only while its combination is grabbed, whatever the lock keys.
class FakeGlobalHotKeys : public GlobalHotKeys {
public:
    using Combination = std::pair<std::uint8_t, std::uint16_t>;

    std::optional<QString> open() override;
    Masks masks() const override { return Masks{}; }
    int grab(std::uint32_t id, std::uint8_t keycode, std::uint16_t modifiers) override;
    void ungrab(std::uint32_t id) override;
    void setPressHandler(PressHandler handler) override { handler_ = std::move(handler); }
    // Holding keeps what type() gets until the release hands it on to `delivered`, in order.
    void holdKeyboard() override;
    void releaseKeyboard() override;
    // Keys typed into whichever window has the keyboard.
    void type(const QString& keys);

    // A physical press; true when a grab took it.
    bool press(std::uint8_t keycode, std::uint16_t modifiers);

    std::optional<QString> openFailure; // what open() answers while set
    int opens = 0;
    std::set<Combination> heldElsewhere;
    std::map<std::uint32_t, Combination> grabs;
    bool holding = false;
    int holds = 0;
    QString held;
    QString delivered;

private:
    PressHandler handler_;
};
