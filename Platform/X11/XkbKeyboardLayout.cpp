/*
 * Tells which character a key gives in the current keyboard layout, using an xkbcommon keymap that
 * is either compiled from layout names or read from the X server. With a server connection, a
 * socket notifier calls readEvents(), which follows group switches at once but only marks a
 * changed keymap as stale. The public queries call refresh() first, so the reload happens when the
 * next answer is needed. The queries depend on keymap_ and group_, which reloadFromServer()
 * replaces together.
 */
#include "Platform/X11/XkbKeyboardLayout.h"

#include "Platform/X11/KeyCodes.h"
#include "Platform/Log.h"

#include <QSocketNotifier>
#include <array>
#include <xcb/xcb.h>
// xcb/xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// The accent a dead key stands for, as a character of its own.
struct DeadKey {
    xkb_keysym_t keysym;
    char16_t accent;
};
// Searched in order by keyCharacters(). A dead key without an entry here ends up as an empty
// string.
constexpr std::array deadKeys{
    DeadKey{XKB_KEY_dead_grave, u'`'},          DeadKey{XKB_KEY_dead_acute, u'\u00B4'},
    DeadKey{XKB_KEY_dead_circumflex, u'^'},     DeadKey{XKB_KEY_dead_tilde, u'~'},
    DeadKey{XKB_KEY_dead_macron, u'\u00AF'},    DeadKey{XKB_KEY_dead_breve, u'\u02D8'},
    DeadKey{XKB_KEY_dead_abovedot, u'\u02D9'},  DeadKey{XKB_KEY_dead_diaeresis, u'\u00A8'},
    DeadKey{XKB_KEY_dead_abovering, u'\u00B0'}, DeadKey{XKB_KEY_dead_doubleacute, u'\u02DD'},
    DeadKey{XKB_KEY_dead_caron, u'\u02C7'},     DeadKey{XKB_KEY_dead_cedilla, u'\u00B8'},
    DeadKey{XKB_KEY_dead_ogonek, u'\u02DB'},
};

// Only converts; the caller picks nullptr for empty text.
QByteArray orNull(const QString& text) {
    return text.toUtf8();
}

} // namespace

// The context may be null after a failure, so both factories check it before use.
XkbKeyboardLayout::XkbKeyboardLayout() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

XkbKeyboardLayout::~XkbKeyboardLayout() {
    // The notifier watches the connection's file descriptor, so it has to go before
    // xcb_disconnect() closes that descriptor.
    notifier_.reset();
    if (connection_) xcb_disconnect(connection_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromNames(const QString& layout, const QString& variant,
                                                                const QString& options) {
    std::unique_ptr<XkbKeyboardLayout> made(new XkbKeyboardLayout);
    if (!made->context_) return nullptr;
    // These arrays must live until the keymap is compiled, because names only points into them.
    const QByteArray layoutBytes = orNull(layout);
    const QByteArray variantBytes = orNull(variant);
    const QByteArray optionBytes = orNull(options);
    xkb_rule_names names{};
    names.layout = layout.isEmpty() ? nullptr : layoutBytes.constData();
    names.variant = variant.isEmpty() ? nullptr : variantBytes.constData();
    // For options, null and empty differ in xkbcommon: null takes the default, which the
    // environment may set, while an empty string means no options.
    names.options = options.isEmpty() ? nullptr : optionBytes.constData();
    made->keymap_ = xkb_keymap_new_from_names(made->context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!made->keymap_) return nullptr;
    return made;
}

std::unique_ptr<XkbKeyboardLayout> XkbKeyboardLayout::fromServer() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return nullptr;
    std::unique_ptr<XkbKeyboardLayout> made(new XkbKeyboardLayout);
    if (!made->context_) return nullptr;
    // xcb_connect() returns an object even when it fails. Storing it at once lets the destructor
    // release it on each early return below.
    made->connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(made->connection_)) return nullptr;
    std::uint16_t major = 0, minor = 0;
    std::uint8_t errorBase = 0;
    // Has to succeed before the other XKB requests. It also supplies the event base by which
    // readEvents() recognises XKB events.
    if (!xkb_x11_setup_xkb_extension(made->connection_, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                     &major, &minor, &made->xkbEventBase_, &errorBase))
        return nullptr;
    made->deviceId_ = xkb_x11_get_core_keyboard_device_id(made->connection_);
    if (made->deviceId_ < 0 || !made->reloadFromServer()) return nullptr;

    // A new keyboard (setxkbmap), a changed map, and the group switches of a layout list.
    constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                     XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                       XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                       XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                       XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    // Limits state events to the locked group, the value group_ holds, so pressing Shift or Ctrl
    // does not wake the program.
    details.affectState = XCB_XKB_STATE_PART_GROUP_LOCK;
    details.stateDetails = XCB_XKB_STATE_PART_GROUP_LOCK;
    // Each pair of masks names the bits to change and their new values; passing the same mask
    // twice switches them all on. The checked variant lets the error be fetched here instead of
    // turning up in the event queue.
    xcb_void_cookie_t cookie =
        xcb_xkb_select_events_aux_checked(made->connection_, xcb_xkb_device_spec_t(made->deviceId_), events,
                                          0, 0, mapParts, mapParts, &details);
    if (xcb_generic_error_t* error = xcb_request_check(made->connection_, cookie)) {
        Log::write(QStringLiteral("Tastaturbelegung: XKB-Ereignisse nicht verfügbar (Fehler %1)")
                       .arg(error->error_code));
        free(error);
        return made; // still a correct layout, only without updates
    }
    // The object stays at this address when the unique_ptr is returned, so the captured pointer
    // remains valid.
    XkbKeyboardLayout* self = made.get();
    made->notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(made->connection_), QSocketNotifier::Read);
    QObject::connect(made->notifier_.get(), &QSocketNotifier::activated, self,
                     [self] { self->readEvents(); });
    return made;
}

// Builds the new keymap and reads its state before touching the old one, so a failure leaves the
// previous layout usable.
bool XkbKeyboardLayout::reloadFromServer() {
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(context_, connection_, deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return false;
    xkb_state* state = xkb_x11_state_new_from_device(keymap, connection_, deviceId_);
    if (!state) {
        xkb_keymap_unref(keymap);
        return false;
    }
    group_ = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_LOCKED);
    xkb_state_unref(state);
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    return true;
}

void XkbKeyboardLayout::readEvents() {
    bool keymapChanged = false;
    bool groupChanged = false;
    // Empties the queue without blocking, so a burst of events leads to a single noteChanged().
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The mask strips the bit that marks events sent by another client. All XKB events share
        // one event code.
        if ((event->response_type & 0x7f) == xkbEventBase_) {
            // Every XKB event carries its kind in the second byte.
            const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(event)[1];
            if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) {
                keymapChanged = true;
            } else if (kind == XCB_XKB_STATE_NOTIFY) {
                const auto* state = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
                if (state->lockedGroup != group_) {
                    group_ = state->lockedGroup;
                    groupChanged = true;
                }
            }
        }
        free(event);
    }
    // Set before noteChanged(), so that a query made in response loads the new keymap first.
    if (keymapChanged) stale_ = true;
    // A closed socket stays readable, so an enabled notifier would fire again and again.
    if (xcb_connection_has_error(connection_)) {
        // The server went away; keep the last layout and stop listening.
        notifier_->setEnabled(false);
    }
    if (keymapChanged || groupChanged) noteChanged();
}

void XkbKeyboardLayout::refresh() {
    if (!stale_) return;
    // Cleared before the attempt: a failed reload is logged once and not repeated until another
    // keymap change arrives.
    stale_ = false;
    if (!reloadFromServer()) Log::write(QStringLiteral("Tastaturbelegung: neue Belegung nicht lesbar"));
}

std::uint32_t XkbKeyboardLayout::group() {
    refresh();
    return group_;
}

// Looks up the unshifted level only and does not refresh, so callers must do that first.
std::uint32_t XkbKeyboardLayout::keysym(std::uint16_t macKeyCode) const {
    const auto x11Code = KeyCodes::x11KeyCode(macKeyCode);
    if (!x11Code || !keymap_) return XKB_KEY_NoSymbol;
    const xkb_layout_index_t groups = xkb_keymap_num_layouts_for_key(keymap_, *x11Code);
    // Also protects the modulo below from a zero divisor. With group_ 3 and a key of two groups,
    // group 1 is used.
    if (groups == 0) return XKB_KEY_NoSymbol;
    // A key with fewer groups than the keymap wraps around, as the server does.
    const xkb_layout_index_t group = group_ % groups;
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap_, *x11Code, group, 0, &syms);
    return count >= 1 ? syms[0] : XKB_KEY_NoSymbol;
}

std::optional<QString> XkbKeyboardLayout::character(std::uint16_t macKeyCode) {
    refresh();
    const xkb_keysym_t sym = keysym(macKeyCode);
    if (sym == XKB_KEY_NoSymbol) return std::nullopt;
    char buffer[16];
    // Dead keys have no character; the result counts the terminating zero.
    const int size = xkb_keysym_to_utf8(sym, buffer, sizeof buffer);
    // Zero means no character and a negative result a buffer that is too small. For "ä" the size
    // is 3, so two bytes are converted.
    if (size <= 1) return std::nullopt;
    return QString::fromUtf8(buffer, size - 1);
}

QString XkbKeyboardLayout::keyCharacters(std::uint16_t macKeyCode) {
    refresh();
    const xkb_keysym_t sym = keysym(macKeyCode);
    // Dead keys are checked first because character() has nothing for them: dead_circumflex gives
    // "^" here.
    for (const DeadKey& dead : deadKeys)
        if (dead.keysym == sym) return QString(QChar(dead.accent));
    return character(macKeyCode).value_or(QString());
}

QString XkbKeyboardLayout::layoutName() {
    refresh();
    if (!keymap_) return {};
    // The name belongs to the keymap and is copied before a reload can free it. An index outside
    // the keymap yields null, hence an empty name.
    const char* name = xkb_keymap_layout_get_name(keymap_, group_);
    return name ? QString::fromUtf8(name) : QString();
}
