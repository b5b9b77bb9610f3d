#pragma once

#include <cstdint>

// The X server's keyboard as any other program sees it, each asked over a connection of its own.
namespace XKeyboardState {

// Whether another program could take the keyboard now: nobody holds it.
bool isFree();
// Whether the server has processed a press of the key: its logical state is down. While the keyboard is
// frozen nothing is processed, so a key pressed meanwhile does not show as down.
bool keyIsDown(std::uint8_t keycode);

} // namespace XKeyboardState
