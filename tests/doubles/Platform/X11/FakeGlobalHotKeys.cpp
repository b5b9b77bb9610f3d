/*
 * Keeps grabs in a map by id and matches simulated presses against it, while typed text goes to
 * one of two buffers, depending on whether the keyboard is held.
 */
#include "doubles/Platform/X11/FakeGlobalHotKeys.h"

std::optional<QString> FakeGlobalHotKeys::open() {
    ++opens;
    return openFailure;
}

int FakeGlobalHotKeys::grab(std::uint32_t id, std::uint8_t keycode, std::uint16_t modifiers) {
    // X keycodes start at 8, so anything lower is a bad value.
    if (keycode < 8) return badValue;
    if (heldElsewhere.count({keycode, modifiers})) return badAccess;
    grabs[id] = {keycode, modifiers};
    return ok;
}

void FakeGlobalHotKeys::ungrab(std::uint32_t id) {
    grabs.erase(id);
}

bool FakeGlobalHotKeys::press(std::uint8_t keycode, std::uint16_t modifiers) {
    const Masks m = masks();
    // Lock bits are dropped before comparing, so a press with Caps Lock on still matches a grab
    // made without it.
    const std::uint16_t plain = modifiers & ~(m.capsLock | m.numLock);
    for (const auto& [id, combination] : grabs) {
        if (combination != Combination{keycode, plain}) continue;
        if (handler_) handler_(id);
        // Returning at once also keeps the loop from going on over a map the handler may have
        // changed.
        return true;
    }
    return false;
}

void FakeGlobalHotKeys::holdKeyboard() {
    if (holding) return;
    holding = true;
    ++holds;
}

void FakeGlobalHotKeys::releaseKeyboard() {
    if (!holding) return;
    holding = false;
    delivered += held;
    held.clear();
}

void FakeGlobalHotKeys::type(const QString& keys) {
    (holding ? held : delivered) += keys;
}
