#include "Core/Keys/HotKey.h"

#include "Core/NotificationHub.h"
#include "Platform/Dispatch.h"
#include "Platform/LazyService.h"
#include "Platform/Log.h"
#include "Platform/X11/GlobalHotKeys.h"
#include "Platform/X11/KeyCodes.h"

#include <algorithm>

namespace {

// The log lines of hot-key registration, in one place. The reasons why grabs cannot work at all come
// from the key-grab layer.
QString grabFailed(int status, std::uint32_t keyCode) {
    return QStringLiteral("key grab failed with status ") + QString::number(status) +
           QStringLiteral(" for keyCode ") + QString::number(keyCode);
}

struct State {
    std::map<std::uint32_t, HotKey*> registry;
    std::uint32_t nextID = 1;
    int suspensions = 0;
    LazyService<GlobalHotKeys> backend{GlobalHotKeys::x11};
    bool opened = false;
    // Set while a check makes a registration it expects to be refused.
    bool refusalExpected = false;
};

State& state() {
    // Never destroyed: a hot key owned by a process-wide object may be released during static teardown.
    static auto* s = new State();
    return *s;
}

// Opens the key grabs once per process; a failure is tried again at the next creation.
std::optional<QString> openBackend() {
    State& s = state();
    if (s.opened) return std::nullopt;
    if (std::optional<QString> failure = s.backend.get().open()) return failure;
    s.backend.get().setPressHandler([](std::uint32_t id) {
        // The hold starts at once, before the press waits for its turn: every key after it counts. Its
        // end and its deadlines belong to the key grabs' hand-off.
        State& held = state();
        const auto it = held.registry.find(id);
        if (it != held.registry.end() && it->second->holdsKeyboard() && !HotKey::suspended() &&
            held.backend.inPlace())
            held.backend.get().holdKeyboard();
        // The press is handled after the event that caused it; a hot key released meanwhile is not found.
        Dispatch::mainAsync([id] { HotKey::handlePress(id); });
    });
    s.opened = true;
    return std::nullopt;
}

GlobalHotKeys* openedBackend() {
    if (const std::optional<QString> failure = openBackend()) {
        Log::write(*failure);
        return nullptr;
    }
    return &state().backend.get();
}

// On a PC keyboard ⌘ is Strg, ⌥ Alt and ⌃ Super; other Carbon bits have no key to grab.
std::uint16_t xModifiers(std::uint32_t carbon, const GlobalHotKeys::Masks& m) {
    std::uint16_t mask = 0;
    if (carbon & Carbon::command) mask |= m.control;
    if (carbon & Carbon::shift) mask |= m.shift;
    if (carbon & Carbon::option) mask |= m.alt;
    if (carbon & Carbon::control) mask |= m.super;
    return mask;
}

} // namespace

HotKey::HotKey(std::uint32_t id, std::uint32_t keyCode, std::uint32_t modifiers, Action action)
    : myID_(id), keyCode_(keyCode), modifiers_(modifiers), action_(std::move(action)) {}

std::unique_ptr<HotKey> HotKey::create(std::uint32_t keyCode, std::uint32_t modifiers, Action action) {
    State& s = state();
    std::unique_ptr<HotKey> hotKey(new HotKey(s.nextID++, keyCode, modifiers, std::move(action)));
    GlobalHotKeys* backend = openedBackend();
    if (!backend) return nullptr;
    std::optional<std::uint32_t> xKeycode;
    if (keyCode <= 0xFFFF) xKeycode = KeyCodes::x11KeyCode(static_cast<std::uint16_t>(keyCode));
    if (xKeycode && *xKeycode > 0xFF) xKeycode.reset(); // beyond what the core protocol can grab
    int status = GlobalHotKeys::badValue;
    if (xKeycode) {
        hotKey->xKeycode_ = static_cast<std::uint8_t>(*xKeycode);
        hotKey->xModifiers_ = xModifiers(modifiers, backend->masks());
        // The X server lets a client grab what it already holds, so the program's own duplicates are
        // refused here.
        const bool ownDuplicate = std::any_of(s.registry.begin(), s.registry.end(), [&](const auto& entry) {
            return entry.second->xKeycode_ == hotKey->xKeycode_ &&
                   entry.second->xModifiers_ == hotKey->xModifiers_;
        });
        status = ownDuplicate ? GlobalHotKeys::badAccess
                              : backend->grab(hotKey->myID_, hotKey->xKeycode_, hotKey->xModifiers_);
    }
    if (status != GlobalHotKeys::ok) {
        if (!s.refusalExpected) Log::write(grabFailed(status, keyCode));
        return nullptr;
    }
    hotKey->grabbed_ = true;
    s.registry[hotKey->myID_] = hotKey.get();
    return hotKey;
}

std::unique_ptr<HotKey> HotKey::createExpectingRefusal(std::uint32_t keyCode, std::uint32_t modifiers,
                                                       Action action) {
    state().refusalExpected = true;
    std::unique_ptr<HotKey> hotKey = create(keyCode, modifiers, std::move(action));
    state().refusalExpected = false;
    return hotKey;
}

HotKey::~HotKey() {
    State& s = state();
    if (grabbed_ && s.backend.inPlace()) s.backend.get().ungrab(myID_);
    s.registry.erase(myID_);
}

const std::map<std::uint32_t, HotKey*>& HotKey::registry() {
    return state().registry;
}

std::uint32_t HotKey::nextID() {
    return state().nextID;
}

HotKey::Suspension::Suspension() {
    ++state().suspensions;
}

HotKey::Suspension::~Suspension() {
    if (held_) --state().suspensions;
}

HotKey::Suspension::Suspension(Suspension&& other) noexcept : held_(other.held_) {
    other.held_ = false;
}

HotKey::Suspension& HotKey::Suspension::operator=(Suspension&& other) noexcept {
    if (this != &other) {
        if (held_) --state().suspensions;
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

bool HotKey::suspended() {
    return state().suspensions > 0;
}

std::optional<QString> HotKey::unavailableReason() {
    return openBackend();
}

void HotKey::releaseKeyboard() {
    State& s = state();
    if (s.opened && s.backend.inPlace()) s.backend.get().releaseKeyboard();
}

void HotKey::panelShown(std::uint32_t window) {
    State& s = state();
    if (s.opened && s.backend.inPlace()) s.backend.get().panelShown(window);
}

void HotKey::panelActive() {
    State& s = state();
    if (s.opened && s.backend.inPlace()) s.backend.get().panelActive();
}

QStringList HotKey::keyboardTrace() {
    State& s = state();
    if (!s.opened || !s.backend.inPlace()) return {};
    return s.backend.get().handOffTrace();
}

void HotKey::handlePress(std::uint32_t id) {
    const auto& registry = state().registry;
    const auto it = registry.find(id);
    if (it == registry.end()) {
        releaseKeyboard();
        return;
    }
    HotKey* hotKey = it->second;
    // Decided before the observers run: a recorder that takes this press as its combination ends its
    // suspension from within the notification, and the press must still not open the launcher.
    const bool wasSuspended = suspended();
    NotificationHub::shared().post(NotificationName::TastlinHotkeyFired, hotKey);
    // An observer may have released the hot key meanwhile.
    if (!registry.count(id) || wasSuspended) {
        releaseKeyboard();
        return;
    }
    // The action may release its own hot key (a replacement), so it runs from a copy.
    const Action action = hotKey->action_;
    if (action) action();
}

void HotKey::setBackend(std::shared_ptr<GlobalHotKeys> backend) {
    releaseKeyboard();
    State& s = state();
    s.backend.set(std::move(backend));
    s.opened = false;
}
