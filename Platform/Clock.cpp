/*
 * Supplies the real clock, read from the standard library's system and steady clocks, and the
 * hand-moved one, whose two times are read and changed under one lock.
 */
#include "Platform/Clock.h"

#include <chrono>

namespace {
class SystemClock final : public Clock {
public:
    double now() const override {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
    double monotonic() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};
} // namespace

QDateTime Clock::nowDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(now() * 1000.0));
}

std::shared_ptr<Clock> Clock::system() {
    // Created on the first call and shared by all callers.
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

double ManualClock::now() const {
    std::lock_guard guard(lock_);
    return now_;
}

double ManualClock::monotonic() const {
    std::lock_guard guard(lock_);
    return monotonic_;
}

void ManualClock::set(double now) {
    std::lock_guard guard(lock_);
    // Must come before now_ is overwritten, as the step is the difference to the old value: from
    // 100 to 105 adds 5.
    monotonic_ += now - now_;
    now_ = now;
}

void ManualClock::advance(double seconds) {
    std::lock_guard guard(lock_);
    now_ += seconds;
    monotonic_ += seconds;
}
