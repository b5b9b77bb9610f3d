#pragma once

#include "Platform/X11/GlobalHotKeys.h"

#include <QSet>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QObject;
struct xcb_connection_t;

// Passive key grabs on the root window over a connection of its own, so grabs work whatever Qt's
// platform plugin is (offscreen command-line runs included).
//
// A thread of its own reads the connection: the grabs are synchronous, so the server freezes the
// keyboard at the very press of a hot key, and letters typed in the same breath wait in the server
// instead of reaching the window that had the keyboard. The press is then reported on the main thread;
// a hot key that does not hold the keyboard lets it go at once, one that does holds it until
// releaseKeyboard(). A frozen keyboard stops every program's keys, so the freeze never outlasts
// holdLimit: the reader thread ends it then, whatever the main thread is doing (stalled, in a debugger,
// waiting for a disk).
//
// A hold the main thread asked for (its hot key opens a window to type into) goes on past holdLimit
// without freezing anything: the reader grabs the keyboard asynchronously, so the server hands every key
// to this connection, and keeps them. When the hold ends (releaseKeyboard(), a press of a hot key, or
// keepLimit after the press at the latest, again from the reader thread) the keyboard is frozen for a
// moment, the kept keys are sent in their order to the window named with holdFor() if it is on the
// screen, else to the window with the keyboard, and the grab ends: keys typed meanwhile follow them.
class X11GlobalHotKeys : public GlobalHotKeys {
public:
    static constexpr std::chrono::milliseconds holdLimit{1000};
    static constexpr std::chrono::milliseconds keepLimit{3000};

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
    void holdFor(std::uint32_t window) override;

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };
    // A key event kept during a hold, as the server reported it.
    struct KeptKey {
        std::uint8_t type; // press or release
        std::uint8_t keycode;
        std::uint16_t state;
        std::uint32_t time;
    };
    std::vector<std::uint16_t> lockVariants() const;
    void readModifierMap();
    // The reader thread's loop, and what it does with the events it finds (under lock_).
    void read();
    void drainLocked();
    void handleLocked(void* event);
    // Ends the hold (under lock_): the server lets the waiting keys go to the focused window.
    void thawLocked();
    // Ends the freeze of a hold the main thread asked for, and keeps the keys from then on (under lock_).
    void keepLocked();
    // Records a key event while keeping (under lock_).
    void keepKeyLocked(std::uint8_t type, std::uint8_t keycode, std::uint16_t state, std::uint32_t time);
    // Ends the keeping: the kept keys go to their window, then the keyboard is free (under lock_).
    void handOverLocked();
    // Whether a press is one of the grabbed combinations (under lock_).
    std::optional<std::uint32_t> grabbedLocked(std::uint8_t keycode, std::uint16_t state) const;
    void wakeReader();
    // On the main thread: a press the reader found.
    void deliver(std::uint32_t id);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    Masks masks_;
    PressHandler handler_; // main thread
    // Receives the reports on the main thread; gone with this object, so none arrives after it.
    std::unique_ptr<QObject> mainContext_;
    bool holdAsked_ = false; // main thread: the press being reported asked to hold

    // Shared by the main thread and the reader, under lock_.
    std::mutex lock_;
    std::map<std::uint32_t, Grab> grabs_;
    // Keycodes whose press was reported and whose release has not come yet: what arrives meanwhile is
    // the key's auto-repeat.
    QSet<std::uint8_t> down_;
    // The server time of the last reported press: a hold asked for without one starts there.
    std::uint32_t lastPressTime_ = 0;
    bool holding_ = false;
    bool activeGrab_ = false; // the hold is a grab of its own, not the press's
    bool holdWanted_ = false; // the main thread asked for the hold: it may go on as keeping
    std::chrono::steady_clock::time_point holdDeadline_;
    // Keeping: the keyboard is grabbed without a freeze, its keys are kept for the window that opens.
    bool keeping_ = false;
    std::chrono::steady_clock::time_point keepDeadline_;
    std::vector<KeptKey> kept_;
    QSet<std::uint8_t> keptDown_; // keys whose press was kept: only their releases are handed on
    std::uint32_t target_ = 0;    // the window named by holdFor(), 0 when none
    bool stopping_ = false;
    int wakeFd_ = -1;
    std::thread reader_;
};
