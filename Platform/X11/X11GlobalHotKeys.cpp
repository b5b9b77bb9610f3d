#include "Platform/X11/X11GlobalHotKeys.h"

#include "Platform/Dispatch.h"

#include <QObject>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
// The XKB header names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace {

// Keysyms that identify the modifier keys in the server's modifier map.
constexpr xcb_keysym_t numLockSym = 0xff7f;
constexpr xcb_keysym_t altLSym = 0xffe9;
constexpr xcb_keysym_t altRSym = 0xffea;
constexpr xcb_keysym_t superLSym = 0xffeb;
constexpr xcb_keysym_t superRSym = 0xffec;

struct Freed {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Freed>;

} // namespace

std::shared_ptr<GlobalHotKeys> GlobalHotKeys::x11() {
    return std::make_shared<X11GlobalHotKeys>();
}

bool GlobalHotKeys::waylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland");
}

X11GlobalHotKeys::X11GlobalHotKeys() = default;

X11GlobalHotKeys::~X11GlobalHotKeys() {
    if (reader_.joinable()) {
        {
            std::lock_guard guard(lock_);
            stopping_ = true;
        }
        wakeReader();
        reader_.join();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (!connection_) return;
    if (handOff_.holding()) {
        xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    }
    for (const auto& [id, grab] : grabs_)
        for (std::uint16_t variant : lockVariants())
            xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | variant);
    xcb_flush(connection_);
    xcb_disconnect(connection_);
}

std::optional<QString> X11GlobalHotKeys::open() {
    if (connection_) return std::nullopt;
    // Under Wayland an X client only sees keys while one of its own windows has the focus, so a grab
    // would be accepted and then never fire.
    if (waylandSession())
        return QStringLiteral("global hot keys are unavailable under Wayland; bind \"tastlin --show\" in the "
                              "desktop's keyboard settings");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("global hot keys are unavailable without an X11 display");
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (const int error = xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return QStringLiteral("global hot keys are unavailable: the X11 display refused the connection "
                              "(xcb error ") +
               QString::number(error) + QLatin1Char(')');
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return QStringLiteral("global hot keys are unavailable: the X11 display has no screen ") +
               QString::number(screenNumber);
    }
    connection_ = connection;
    root_ = screens.data->root;

    // With detectable auto-repeat a held key sends presses only, no release between them, so the first
    // press is told from its repeats by the key still being down. Servers without XKB fall back to the
    // check for a release followed by a press of the same time.
    Reply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr));
    if (xkb && xkb->supported) {
        const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        std::free(xcb_xkb_per_client_flags_reply(
            connection_, xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
            nullptr));
    }
    readModifierMap();
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection_, &xcb_test_id);
    xtest_ = xtest && xtest->present;

    mainContext_ = std::make_unique<QObject>();
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    reader_ = std::thread([this] { read(); });
    return std::nullopt;
}

void X11GlobalHotKeys::readModifierMap() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const std::uint8_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> keyboard(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, first, static_cast<std::uint8_t>(count)),
        nullptr));
    Reply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!keyboard || !modifiers) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
    const int symsPerCode = keyboard->keysyms_per_keycode;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    std::uint16_t alt = 0, super = 0, numLock = 0;
    // Shift, Lock and Control are fixed; Mod1 to Mod5 (indices 3 to 7) are what the server made them.
    for (int modifier = 3; modifier < 8; ++modifier) {
        const auto bit = static_cast<std::uint16_t>(1u << modifier);
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = codes[modifier * perModifier + k];
            if (code < first || code - first >= count) continue;
            for (int level = 0; level < symsPerCode; ++level) {
                const xcb_keysym_t sym = syms[(code - first) * symsPerCode + level];
                if (sym == numLockSym && !numLock) numLock = bit;
                if ((sym == altLSym || sym == altRSym) && !alt) alt = bit;
                if ((sym == superLSym || sym == superRSym) && !super) super = bit;
            }
        }
    }
    if (alt) masks_.alt = alt;
    if (super) masks_.super = super;
    if (numLock) masks_.numLock = numLock;
}

std::vector<std::uint16_t> X11GlobalHotKeys::lockVariants() const {
    return {0, masks_.capsLock, masks_.numLock, static_cast<std::uint16_t>(masks_.capsLock | masks_.numLock)};
}

int X11GlobalHotKeys::grab(std::uint32_t id, std::uint8_t keycode, std::uint16_t modifiers) {
    if (!connection_) return badAccess;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    if (keycode < setup->min_keycode || keycode > setup->max_keycode) return badValue;
    ungrab(id);
    struct Sent {
        std::uint16_t modifiers;
        xcb_void_cookie_t cookie;
    };
    std::vector<Sent> sent;
    for (std::uint16_t variant : lockVariants()) {
        const auto mask = static_cast<std::uint16_t>(modifiers | variant);
        // Synchronous for the keyboard: the server freezes it at the press (see the class comment).
        sent.push_back({mask, xcb_grab_key_checked(connection_, 1, root_, mask, keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_SYNC)});
    }
    int status = ok;
    std::vector<std::uint16_t> granted;
    for (const Sent& s : sent) {
        if (Reply<xcb_generic_error_t> error{xcb_request_check(connection_, s.cookie)}) {
            if (status == ok) status = error->error_code;
        } else {
            granted.push_back(s.modifiers);
        }
    }
    if (status != ok) {
        // Some variants were granted, others held elsewhere: give back what was granted, so a failed
        // registration leaves nothing behind.
        for (std::uint16_t mask : granted)
            xcb_ungrab_key(connection_, keycode, root_, mask);
        xcb_flush(connection_);
    } else {
        std::lock_guard guard(lock_);
        grabs_[id] = {keycode, modifiers};
    }
    // Waiting for the answers may have queued events that the socket will not announce again.
    wakeReader();
    return status;
}

void X11GlobalHotKeys::ungrab(std::uint32_t id) {
    if (!connection_) return;
    std::lock_guard guard(lock_);
    const auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    for (std::uint16_t variant : lockVariants())
        xcb_ungrab_key(connection_, it->second.keycode, root_, it->second.modifiers | variant);
    xcb_flush(connection_);
    grabs_.erase(it);
}

void X11GlobalHotKeys::holdKeyboard() {
    if (!connection_) return;
    holdAsked_ = true;
    {
        std::lock_guard guard(lock_);
        runLocked(handOff_.hold(KeyboardHandOff::Clock::now()));
    }
    // Waiting for an answer may have queued events that the socket will not announce again; and the
    // reader learns of the new deadline.
    wakeReader();
}

void X11GlobalHotKeys::releaseKeyboard() {
    if (!connection_) return;
    std::lock_guard guard(lock_);
    runLocked(handOff_.panelGone(KeyboardHandOff::Clock::now()));
}

void X11GlobalHotKeys::panelShown(std::uint32_t window) {
    if (!connection_) return;
    {
        std::lock_guard guard(lock_);
        runLocked(handOff_.panelShown(KeyboardHandOff::Clock::now(), window));
    }
    wakeReader();
}

void X11GlobalHotKeys::panelActive() {
    if (!connection_) return;
    std::lock_guard guard(lock_);
    runLocked(handOff_.panelActive(KeyboardHandOff::Clock::now()));
}

QStringList X11GlobalHotKeys::handOffTrace() {
    std::lock_guard guard(lock_);
    QStringList lines;
    lines << KeyboardHandOff::stageName(handOff_.stage()) + QStringLiteral(" / ") +
                 KeyboardHandOff::gripName(handOff_.grip());
    lines << handOff_.traceLines(KeyboardHandOff::Clock::now());
    return lines;
}

void X11GlobalHotKeys::runLocked(const std::vector<KeyboardHandOff::Step>& steps) {
    for (const KeyboardHandOff::Step& step : steps) {
        switch (step.kind) {
        case KeyboardHandOff::Step::Kind::thaw: thawLocked(); break;
        case KeyboardHandOff::Step::Kind::freezeAgain: {
            // From the last press on, so what was typed after it still waits.
            Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
                connection_,
                xcb_grab_keyboard(connection_, 0, root_, handOff_.lastPressTime(), XCB_GRAB_MODE_ASYNC,
                                  XCB_GRAB_MODE_SYNC),
                nullptr));
            if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
                activeGrab_ = true;
            else
                handOff_.grabRefused(KeyboardHandOff::Clock::now());
            break;
        }
        case KeyboardHandOff::Step::Kind::keep: keepLocked(); break;
        case KeyboardHandOff::Step::Kind::deliver: deliverLocked(step.window, step.keys); break;
        }
    }
}

void X11GlobalHotKeys::thawLocked() {
    if (!activeGrab_) {
        // The press's own grab froze the keyboard: only the freeze ends. That grab lasts until the hot
        // key is up, so its release (and every repeat meanwhile) still comes here; what was typed after
        // it goes on to the focused window.
        xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return;
    }
    activeGrab_ = false;
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    // The releases of keys pressed before went, with the rest of what was held, to the focused window.
    down_.clear();
}

void X11GlobalHotKeys::keepLocked() {
    // Grabbed again by this client, without a freeze: the server hands the keys to this connection.
    Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!reply || reply->status != XCB_GRAB_STATUS_SUCCESS) {
        thawLocked();
        handOff_.grabRefused(KeyboardHandOff::Clock::now());
        return;
    }
    activeGrab_ = false;
    // What waited in the frozen server comes now, and is kept with the rest.
    xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

void X11GlobalHotKeys::keepKeyLocked(std::uint8_t type, std::uint8_t keycode, std::uint16_t state,
                                     std::uint32_t time, std::vector<KeyboardHandOff::Key>* into) {
    if (type == XCB_KEY_RELEASE) {
        down_.remove(keycode);
        // The release of a key pressed before the keeping (the hot key itself) is nobody's business.
        if (!keptDown_.contains(keycode)) return;
        keptDown_.remove(keycode);
    } else {
        // The hot key's own auto-repeat.
        if (down_.contains(keycode)) return;
        keptDown_.insert(keycode);
    }
    const KeyboardHandOff::Key key{type, keycode, state, time};
    if (into)
        into->push_back(key);
    else
        handOff_.keep(key);
}

std::uint32_t X11GlobalHotKeys::focusLocked() {
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (!focus || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) return XCB_WINDOW_NONE;
    return focus->focus;
}

void X11GlobalHotKeys::deliverLocked(std::uint32_t window, std::vector<KeyboardHandOff::Key> keys) {
    // Frozen for the moment of the handover, so that a key typed now comes after the kept ones. The
    // events the server sent before the freeze arrive ahead of its reply.
    std::free(xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC),
        nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            keepKeyLocked(type, key->detail, key->state, key->time, &keys);
        }
        std::free(event);
    }
    // The window named while it is on the screen, else the one with the keyboard.
    std::uint32_t destination = XCB_WINDOW_NONE;
    if (window != XCB_WINDOW_NONE) {
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) destination = window;
    }
    const std::uint32_t focus = focusLocked();
    keptDown_.clear();
    activeGrab_ = false;
    if (xtest_) {
        // Faked keys go where real ones would: to the focused window, so the keys' window gets the focus.
        if (destination != XCB_WINDOW_NONE && destination != focus)
            xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, destination, XCB_CURRENT_TIME);
        fakeLocked(keys);
    } else {
        if (destination == XCB_WINDOW_NONE) destination = focus;
        if (destination != XCB_WINDOW_NONE) sendLocked(destination, keys);
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    }
    xcb_flush(connection_);
}

void X11GlobalHotKeys::fakeLocked(const std::vector<KeyboardHandOff::Key>& keys) {
    // Asked now: the keymap may have changed since the connection was opened, and the person may still
    // hold modifiers (the hot key's own, say) that must not turn a faked letter into a combination.
    Reply<xcb_get_modifier_mapping_reply_t> map(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    Reply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
    // Faked while this client still held the keyboard, they would come back here. What was typed during
    // this short freeze goes on to the focused window ahead of them.
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    if (!map || !keymap) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int perModifier = map->keycodes_per_modifier;
    // Caps Lock and Num Lock are states, not held keys: pressing their keys would toggle them.
    const auto held = static_cast<std::uint16_t>(0xff & ~XCB_MOD_MASK_LOCK & ~masks_.numLock);
    const auto modifierOf = [&](std::uint8_t keycode) -> std::uint16_t {
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int k = 0; k < perModifier; ++k)
                if (codes[modifier * perModifier + k] == keycode)
                    return static_cast<std::uint16_t>(1u << modifier);
        return 0;
    };
    // The modifier keys down as the server sees them, kept up to date while faking.
    QSet<std::uint8_t> down;
    for (int i = 0; i < perModifier * 8; ++i) {
        const xcb_keycode_t code = codes[i];
        if (code && (modifierOf(code) & held) && (keymap->keys[code / 8] & (1u << (code % 8))))
            down.insert(code);
    }
    const QSet<std::uint8_t> heldByPerson = down;
    const auto fake = [&](std::uint8_t type, std::uint8_t keycode) {
        xcb_test_fake_input(connection_, type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        if (modifierOf(keycode) & held) {
            if (type == XCB_KEY_PRESS)
                down.insert(keycode);
            else
                down.remove(keycode);
        }
    };
    // Presses and releases modifier keys until exactly the modifiers of `state` are down.
    const auto bringTo = [&](std::uint16_t state) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            const auto bit = static_cast<std::uint16_t>(1u << modifier);
            if (!(held & bit)) continue;
            std::vector<std::uint8_t> downHere;
            for (std::uint8_t code : std::as_const(down))
                if (modifierOf(code) == bit) downHere.push_back(code);
            if (state & bit) {
                const xcb_keycode_t first = codes[modifier * perModifier];
                if (downHere.empty() && first) fake(XCB_KEY_PRESS, first);
            } else {
                for (std::uint8_t code : downHere)
                    fake(XCB_KEY_RELEASE, code);
            }
        }
    };
    for (const KeyboardHandOff::Key& key : keys) {
        bringTo(key.state);
        fake(key.type, key.keycode);
    }
    // The modifiers the person holds are down again, those pressed here are up.
    QSet<std::uint8_t> pressedHere = down;
    pressedHere.subtract(heldByPerson);
    QSet<std::uint8_t> releasedHere = heldByPerson;
    releasedHere.subtract(down);
    for (std::uint8_t code : std::as_const(pressedHere))
        fake(XCB_KEY_RELEASE, code);
    for (std::uint8_t code : std::as_const(releasedHere))
        fake(XCB_KEY_PRESS, code);
}

void X11GlobalHotKeys::sendLocked(std::uint32_t window, const std::vector<KeyboardHandOff::Key>& keys) {
    for (const KeyboardHandOff::Key& key : keys) {
        // As the server would have sent it; with no event mask the window's own client gets it.
        xcb_key_press_event_t event{};
        event.response_type = key.type;
        event.detail = key.keycode;
        event.time = key.time;
        event.root = root_;
        event.event = window;
        event.child = XCB_WINDOW_NONE;
        event.state = key.state;
        event.same_screen = 1;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
    }
}

std::optional<std::uint32_t> X11GlobalHotKeys::grabbedLocked(std::uint8_t keycode, std::uint16_t state) const {
    const auto relevant = static_cast<std::uint16_t>(masks_.shift | masks_.control | masks_.alt | masks_.super);
    const auto modifiers = static_cast<std::uint16_t>(state & relevant);
    for (const auto& [id, grab] : grabs_)
        if (grab.keycode == keycode && grab.modifiers == modifiers) return id;
    return std::nullopt;
}

void X11GlobalHotKeys::wakeReader() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void X11GlobalHotKeys::read() {
    pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard guard(lock_);
            if (stopping_) return;
            drainLocked();
            const auto now = KeyboardHandOff::Clock::now();
            runLocked(handOff_.tick(now));
            if (const auto deadline = handOff_.nextDeadline())
                timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count()));
            // A connection the server closed stays readable for good; it is only waited on for a hold.
            if (xcb_connection_has_error(connection_)) fds[0].events = 0;
        }
        fds[0].revents = fds[1].revents = 0;
        ::poll(fds, 2, timeout);
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
        }
    }
}

void X11GlobalHotKeys::drainLocked() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handleLocked(event);
        std::free(event);
    }
}

void X11GlobalHotKeys::handleLocked(void* raw) {
    auto* event = static_cast<xcb_generic_event_t*>(raw);
    const std::uint8_t type = event->response_type & 0x7f;
    const bool keeping = handOff_.grip() == KeyboardHandOff::Grip::kept;
    if (keeping && (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)) {
        const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        // A hot key pressed meanwhile is reported as any press (it froze nothing: this client has the
        // keyboard); what was kept before it stays kept for the window that opens or back where it was.
        if (type == XCB_KEY_RELEASE || down_.contains(key->detail) || !grabbedLocked(key->detail, key->state)) {
            keepKeyLocked(type, key->detail, key->state, key->time, nullptr);
            return;
        }
    }
    const bool frozen = !keeping; // a press of a grab freezes the keyboard; one that came while keeping did not
    const bool freezeHeld = handOff_.grip() == KeyboardHandOff::Grip::frozen;
    if (type == XCB_KEY_RELEASE) {
        const auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
        // Without detectable auto-repeat a held key sends release and press with the same time.
        if (Reply<xcb_generic_event_t> next{xcb_poll_for_queued_event(connection_)}) {
            const auto* press = reinterpret_cast<xcb_key_press_event_t*>(next.get());
            if ((next->response_type & 0x7f) == XCB_KEY_PRESS && press->detail == release->detail &&
                press->time == release->time) {
                // The repeat froze the keyboard as any press of the grab does: let it go again.
                if (!freezeHeld) xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, press->time);
                xcb_flush(connection_);
                return;
            }
            down_.remove(release->detail);
            handleLocked(next.get());
            return;
        }
        down_.remove(release->detail);
        return;
    }
    if (type != XCB_KEY_PRESS) return;
    const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    std::optional<std::uint32_t> pressed;
    if (!down_.contains(press->detail)) pressed = grabbedLocked(press->detail, press->state);
    if (!pressed) {
        // A repeat, or a combination no longer ours: the grab froze the keyboard all the same.
        if (!freezeHeld) xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, press->time);
        xcb_flush(connection_);
        return;
    }
    down_.insert(press->detail);
    // The window the keys go back to when no panel takes them: the one with the keyboard now (asked only
    // for the first press of a hold; while keeping, this client has it).
    const std::uint32_t previous = handOff_.holding() ? XCB_WINDOW_NONE : focusLocked();
    runLocked(handOff_.pressed(KeyboardHandOff::Clock::now(), press->time, previous, frozen));
    const std::uint32_t id = *pressed;
    Dispatch::mainAsync([this, id] { deliver(id); }, mainContext_.get());
}

void X11GlobalHotKeys::deliver(std::uint32_t id) {
    holdAsked_ = false;
    if (handler_) handler_(id);
    // A hot key that does not hold the keyboard lets go of it at once.
    if (!holdAsked_) releaseKeyboard();
}
