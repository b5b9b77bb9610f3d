#pragma once

#include "Platform/X11/KeyboardLayout.h"

#include <memory>

struct xkb_context;
struct xkb_keymap;
struct xcb_connection_t;
class QSocketNotifier;

// The layout through libxkbcommon. From the X server it follows the server's keymap and locked group:
// Qt 6.4 on xcb reports no layout change, so the XKB new-keyboard, map and state events are selected on
// a connection of our own and read as they arrive. Compiled from names it stays as it was made (a list
// like "us,de" starts in the first group).
// Main thread only.
class XkbKeyboardLayout : public KeyboardLayout {
    Q_OBJECT
public:
    ~XkbKeyboardLayout() override;

    // Names as setxkbmap takes them ("de", "us,de", variant "nodeadkeys"); empty names are taken from
    // XKB_DEFAULT_* and else the library's defaults. Null when the names do not compile.
    static std::unique_ptr<XkbKeyboardLayout> fromNames(const QString& layout, const QString& variant = {},
                                                        const QString& options = {});
    // The X server named by DISPLAY; null when there is none or it lacks the XKB extension.
    static std::unique_ptr<XkbKeyboardLayout> fromServer();

    std::optional<QString> character(std::uint16_t macKeyCode) override;
    QString keyCharacters(std::uint16_t macKeyCode) override;

    // Index of the active group (0 for the first layout of a list).
    std::uint32_t group();
    QString layoutName();

private:
    XkbKeyboardLayout();
    bool reloadFromServer();
    // Reads a keymap the server changed, once it is asked for.
    void refresh();
    void readEvents();
    std::uint32_t keysym(std::uint16_t macKeyCode) const;

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::uint32_t group_ = 0;
    // The server's keymap changed since it was read. Read again only when asked: a tool that remaps a
    // key for each character it types changes it twice per character, and compiling a keymap each time
    // would hold up the main thread (and the hot key's press behind it) for nothing.
    bool stale_ = false;

    xcb_connection_t* connection_ = nullptr;
    std::int32_t deviceId_ = -1;
    std::uint8_t xkbEventBase_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};
