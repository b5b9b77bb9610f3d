#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

// The keyboard layout the user types with: which character each key (by macOS key code) produces.
// `generation()` rises and `changed()` is emitted whenever the layout or its active group changes, so
// anything derived from it (the reverse character table, the layout-dependent command defaults, menu
// key equivalents) can be resolved again.
//
// Main thread only: the process-wide instance, its X connection and its signal live there.
class KeyboardLayout : public QObject {
    Q_OBJECT
public:
    ~KeyboardLayout() override;

    // The character the key types without modifiers in the active group; none for a dead key, a key
    // that types nothing and a key this keyboard lacks.
    virtual std::optional<QString> character(std::uint16_t macKeyCode) = 0;
    // What a press of the key names: the character as above, but a dead key gives its accent ("^").
    virtual QString keyCharacters(std::uint16_t macKeyCode) = 0;

    std::uint64_t generation() const { return generation_; }

    // The layout of this process: the X server's keymap when there is a display, else the one named by
    // XKB_DEFAULT_LAYOUT (and _VARIANT, _MODEL, _OPTIONS), else "us". Made at first use.
    static KeyboardLayout& current();
    // Replaces the process-wide layout (tests) and returns the one before; an empty pointer goes back to
    // the system's at next use. Whoever derives from the layout sees a new generation number.
    static std::shared_ptr<KeyboardLayout> setCurrent(std::shared_ptr<KeyboardLayout> layout);

Q_SIGNALS:
    void changed();

protected:
    void noteChanged();

private:
    std::uint64_t generation_ = 0;
};
