#pragma once

#include <memory>
#include <utility>

// A process-wide service made on first use (the keyring, the session bus and the X server are not
// touched before something needs them), unless a test put its own in first. The one place that makes the
// real one, so no reader patches an empty slot of its own. Not locked: its owner says which thread uses it.
template <typename Service>
class LazyService {
public:
    using Make = std::shared_ptr<Service> (*)();
    explicit LazyService(Make make) : make_(make) {}

    // The service, made now when none is in place.
    Service& get() {
        if (!service_) service_ = make_();
        return *service_;
    }
    // The service in place, without making one: null before the first use.
    Service* inPlace() const { return service_.get(); }
    // Puts a service in; none makes the real one again at the next use.
    void set(std::shared_ptr<Service> service) { service_ = std::move(service); }

private:
    Make make_;
    std::shared_ptr<Service> service_;
};
