#include "Core/NotificationHub.h"

#include "Platform/Dispatch.h"

#include <algorithm>

NotificationHub& NotificationHub::shared() {
    // Never destroyed: observers registered for the life of the process may outlive static teardown.
    static auto* hub = new NotificationHub();
    return *hub;
}

NotificationHub::Token NotificationHub::observe(const QString& name, Observer observer, QObject* context) {
    std::lock_guard guard(lock_);
    const Token token = nextToken_++;
    entries_.push_back({token, name, context != nullptr, QPointer<QObject>(context),
                        std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationHub::remove(Token token) {
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void NotificationHub::post(const QString& name, std::any object) {
    if (Dispatch::isMainThread()) {
        deliver(name, object);
        return;
    }
    Dispatch::mainAsync([this, name, object = std::move(object)] { deliver(name, object); });
}

void NotificationHub::deliver(const QString& name, const std::any& object) {
    // Observers may observe, remove or post while they run: call them outside the lock, from a copy.
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> targets;
    {
        std::lock_guard guard(lock_);
        std::erase_if(entries_, [](const Entry& e) { return e.hasContext && !e.context; });
        for (const Entry& e : entries_)
            if (e.name == name) targets.emplace_back(e.token, e.observer);
    }
    for (const auto& target : targets) {
        // A named token, as clang does not let a lambda capture a structured binding.
        const Token token = target.first;
        {
            // One removed by an earlier observer of this same post is not called any more.
            std::lock_guard guard(lock_);
            const bool present = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
                return e.token == token && (!e.hasContext || e.context);
            });
            if (!present) continue;
        }
        (*target.second)(object);
    }
}
