#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// Keeps the desktop from blanking the screen or suspending while a hold is active: the stand-in for a
// power assertion. Main thread only.
class PowerInhibitor {
public:
    enum class Kind {
        display, // the screen stays on (and with it the system)
        system,  // only the system stays awake; the screen may blank
    };

    // Error codes, numbered like the power-management status codes callers show the user.
    static constexpr std::int32_t unsupported = -536870201;  // no inhibit service is reachable
    static constexpr std::int32_t notPermitted = -536870174; // a service refused us
    static constexpr std::int32_t failed = -536870212;       // a service answered with any other error

    struct Acquired {
        std::uint32_t handle = 0; // non-zero when held
        std::int32_t error = 0;   // 0 when held
        // Why, in the desktop's terms: the services asked that did not answer (with `unsupported`), or
        // the one that refused or failed. Empty where the inhibitor cannot tell.
        QStringList unanswered;
        QString refusedBy;
    };

    virtual ~PowerInhibitor() = default;
    // reason: the text the desktop lists for the hold.
    virtual Acquired acquire(Kind kind, const QString& reason) = 0;
    // Ends a hold; unknown handles are ignored.
    virtual void release(std::uint32_t handle) = 0;

    // The desktop's inhibitor on the user's session and system buses.
    static std::shared_ptr<PowerInhibitor> makeDefault();
};
