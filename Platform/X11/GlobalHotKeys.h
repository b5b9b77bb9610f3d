#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// System-wide key grabs: a combination, given as an X keycode and an X core modifier mask, is reported
// whenever it is pressed, whichever window has the keyboard. One instance per process, main thread only;
// presses are reported on the main thread, once per physical press (held keys do not repeat).
class GlobalHotKeys {
public:
    // Statuses of a grab are X error codes, so that a log line names what the server answered.
    static constexpr int ok = 0;
    static constexpr int badValue = 2;   // the key is not on this keyboard
    static constexpr int badAccess = 10; // another program (or this one) holds the combination

    // The core modifier bits of the four modifiers and of the two lock keys on this server. Alt, Super and
    // NumLock sit on whichever Mod bit the server's modifier map gives them.
    struct Masks {
        std::uint16_t shift = 0x01;
        std::uint16_t capsLock = 0x02;
        std::uint16_t control = 0x04;
        std::uint16_t alt = 0x08;     // Mod1 on nearly every server
        std::uint16_t numLock = 0x10; // Mod2
        std::uint16_t super = 0x40;   // Mod4
    };

    using PressHandler = std::function<void(std::uint32_t id)>;

    virtual ~GlobalHotKeys() = default;

    // Connects to the keyboard. Nothing when grabs can be made, else the reason they cannot (a log text).
    // A failed open may be tried again later.
    virtual std::optional<QString> open() = 0;
    virtual Masks masks() const = 0;
    // Grabs the combination for the id, also with CapsLock and NumLock on. Either every variant is
    // grabbed (ok) or none stays grabbed and the X error code is returned.
    virtual int grab(std::uint32_t id, std::uint8_t keycode, std::uint16_t modifiers) = 0;
    // Releases the id's grab; an unknown id does nothing.
    virtual void ungrab(std::uint32_t id) = 0;
    virtual void setPressHandler(PressHandler handler) = 0;
    // The keyboard between a hot key's press and the window the press opens (the panel), owned by one
    // hand-off (see KeyboardHandOff): holdKeyboard() holds it from the last reported press on, so what is
    // typed meanwhile waits instead of going to the window that had the keyboard; panelShown() names the
    // window on its way; panelActive() (it has the keyboard) hands what waited to it, in the order typed;
    // releaseKeyboard() (it was closed, or will not come) hands it back to the window that had the keyboard.
    // Each does nothing while nothing is held.
    virtual void holdKeyboard() = 0;
    virtual void releaseKeyboard() = 0;
    virtual void panelShown(std::uint32_t window) { (void)window; }
    virtual void panelActive() { releaseKeyboard(); }
    // The hand-off's state and its last steps, for the state dump.
    virtual QStringList handOffTrace() { return {}; }

    // The real one: passive grabs on the X root window over a connection of its own.
    static std::shared_ptr<GlobalHotKeys> x11();
    // A Wayland session, where an X client only sees the keys typed into its own windows.
    static bool waylandSession();
};
