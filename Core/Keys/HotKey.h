#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class GlobalHotKeys;

// One system-wide key combination (macOS key code and Carbon modifier bits, the stored vocabulary) and
// the action its presses run. A hot key is registered while it exists: create() grabs the combination,
// the destructor releases it. Every press posts "Tastlin.hotkeyFired" with the hot key as object, then
// runs the action unless hot keys are suspended.
// Threads: creation, destruction, the registry, the suspension and every action belong to the main thread.
class HotKey {
public:
    using Action = std::function<void()>;

    // Nothing when the combination cannot be registered (the reason is logged). Every attempt takes an id.
    static std::unique_ptr<HotKey> create(std::uint32_t keyCode, std::uint32_t modifiers, Action action);
    // The same for a check that expects the refusal: a refused grab is no fault then and is not logged.
    static std::unique_ptr<HotKey> createExpectingRefusal(std::uint32_t keyCode, std::uint32_t modifiers,
                                                          Action action);
    ~HotKey();
    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    std::uint32_t myID() const { return myID_; }
    std::uint32_t keyCode() const { return keyCode_; }
    std::uint32_t modifiers() const { return modifiers_; }

    // The live hot keys by id. The registry does not own them; a released hot key is gone from it.
    static const std::map<std::uint32_t, HotKey*>& registry();
    // The id the next creation attempt takes; ids start at 1 and are never reused.
    static std::uint32_t nextID();

    // Presses only post their notification while any suspension is held. The recorder and the settings
    // window's shortcut check each hold their own, so neither can end the other's.
    class Suspension {
    public:
        Suspension();
        ~Suspension();
        Suspension(Suspension&& other) noexcept;
        Suspension& operator=(Suspension&& other) noexcept;
        Suspension(const Suspension&) = delete;
        Suspension& operator=(const Suspension&) = delete;

    private:
        bool held_ = true;
    };
    static bool suspended();

    // A hot key that opens a window to type into holds the keyboard from its press on, so that letters
    // typed before that window has the keyboard are not lost to the window that had it. The key grabs'
    // hand-off owns the hold: the panel names its window (panelShown) and says when it has the keyboard
    // (panelActive); releaseKeyboard() says it will not come (closed, not shown, a suspended or released
    // hot key's press). What was typed meanwhile goes to the panel, or back, in order.
    void setHoldsKeyboard(bool holds) { holdsKeyboard_ = holds; }
    bool holdsKeyboard() const { return holdsKeyboard_; }
    static void releaseKeyboard();
    static void panelShown(std::uint32_t window);
    static void panelActive();
    // The hand-off's state and its last steps, for the state dump; empty without key grabs.
    static QStringList keyboardTrace();

    // Why no hot key can be registered in this process (the log text), or nothing when they can.
    static std::optional<QString> unavailableReason();

    // What a press does once it reached the main thread: nothing for an id that is no longer live.
    static void handlePress(std::uint32_t id);

    // Test seam: the key grabs in use (the X11 ones when none was set), dropped with every live grab's
    // bookkeeping when replaced. Only call it while no hot key exists.
    static void setBackend(std::shared_ptr<GlobalHotKeys> backend);

private:
    HotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers, Action action);

    std::uint32_t myID_;
    std::uint32_t keyCode_;
    std::uint32_t modifiers_;
    Action action_;
    bool grabbed_ = false;
    bool holdsKeyboard_ = false;
    std::uint8_t xKeycode_ = 0;
    std::uint16_t xModifiers_ = 0;
};
