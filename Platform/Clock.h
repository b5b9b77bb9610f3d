#pragma once

#include <QDateTime>
#include <memory>
#include <mutex>

// The time as the program sees it. Services take a Clock so tests can fix "now" and move it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall time in seconds since 1970 (UTC), with sub-millisecond resolution.
    virtual double now() const = 0;
    // Monotonic seconds from an arbitrary start; only differences mean something.
    virtual double monotonic() const = 0;

    QDateTime nowDateTime() const;

    // Seconds between 1970-01-01 and 2001-01-01 (UTC), the reference date of the stored formats.
    static constexpr double referenceDate2001 = 978307200.0;

    static std::shared_ptr<Clock> system();
};

// A clock that only moves when told to; both times move together.
class ManualClock : public Clock {
public:
    explicit ManualClock(double now = 1.7e9) : now_(now) {}
    double now() const override;
    double monotonic() const override;
    void set(double now);
    void advance(double seconds);

private:
    mutable std::mutex lock_;
    double now_;
    double monotonic_ = 1000.0;
};
