#pragma once

#include "Platform/X11/GlobalHotKeys.h"
#include "Platform/X11/KeyboardHandOff.h"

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
// instead of reaching the window that had the keyboard. The press is then reported on the main thread.
// What happens to the keyboard from the press on is decided by one KeyboardHandOff (its deadlines are
// watched by the reader thread, so they hold whatever the main thread is doing); this class carries out
// its steps on the server: ending the freeze, grabbing the keyboard without a freeze and keeping its keys,
// and handing the kept keys, in order, to the panel or back to the window that had the keyboard: typed
// anew through XTEST where the server has it (some programs ignore keys another client sends them).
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
    void panelShown(std::uint32_t window) override;
    void panelActive() override;
    QStringList handOffTrace() override;

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };
    std::vector<std::uint16_t> lockVariants() const;
    void readModifierMap();
    // The reader thread's loop, and what it does with the events it finds (under lock_).
    void read();
    void drainLocked();
    void handleLocked(void* event);
    // Carries out the hand-off's steps on the server (under lock_).
    void runLocked(const std::vector<KeyboardHandOff::Step>& steps);
    void thawLocked();
    void keepLocked();
    void deliverLocked(std::uint32_t window, std::vector<KeyboardHandOff::Key> keys);
    // Lets go of the keyboard and types the keys anew through XTEST, as real input for the focused window.
    void fakeLocked(const std::vector<KeyboardHandOff::Key>& keys);
    // Sends the keys to the window as events marked as sent by a client, for servers without XTEST.
    void sendLocked(std::uint32_t window, const std::vector<KeyboardHandOff::Key>& keys);
    // Filters a key event that came while keeping: the hot key's own repeats and releases stay out.
    void keepKeyLocked(std::uint8_t type, std::uint8_t keycode, std::uint16_t state, std::uint32_t time,
                       std::vector<KeyboardHandOff::Key>* into);
    std::uint32_t focusLocked();
    // Whether a press is one of the grabbed combinations (under lock_).
    std::optional<std::uint32_t> grabbedLocked(std::uint8_t keycode, std::uint16_t state) const;
    void wakeReader();
    // On the main thread: a press the reader found.
    void deliver(std::uint32_t id);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    Masks masks_;
    bool xtest_ = false;   // the server can take faked input: handed keys arrive as real ones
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
    KeyboardHandOff handOff_;
    bool activeGrab_ = false;     // the freeze is a grab of this client's own, not the press's
    QSet<std::uint8_t> keptDown_; // keys whose press was kept: only their releases are handed on
    bool stopping_ = false;
    int wakeFd_ = -1;
    std::thread reader_;
};
