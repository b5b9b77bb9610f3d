/*
 * Both functions connect to the display named by DISPLAY, send a request, wait for its reply and
 * disconnect. A missing reply counts as false.
 */
#include "support/XKeyboardState.h"

#include <cstdlib>
#include <xcb/xcb.h>

namespace XKeyboardState {

bool isFree() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The test is a real grab: it succeeds only if no other client holds the keyboard, and it is
    // released again below.
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        connection, xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    xcb_flush(connection);
    xcb_disconnect(connection);
    return free;
}

bool keyIsDown(std::uint8_t keycode) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    // The keymap holds one bit per keycode in 32 bytes: keycode 38 is byte 4, bit 6.
    const bool down = reply && (reply->keys[keycode / 8] & (1 << (keycode % 8)));
    std::free(reply);
    xcb_disconnect(connection);
    return down;
}

} // namespace XKeyboardState
