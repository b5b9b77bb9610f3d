#pragma once

#include "Platform/Session/PowerInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QHash>
#include <memory>

// Holds over D-Bus, trying in turn: the desktop portal's Inhibit (session bus), then for the display
// org.freedesktop.ScreenSaver.Inhibit (session bus), for the system logind's idle inhibitor (system
// bus). Calls block the main thread for at most a few seconds; a hold is refused when none answers.
// Destroying it releases nothing: the services end our holds themselves when our connection closes.
class DBusPowerInhibitor final : public PowerInhibitor {
public:
    DBusPowerInhibitor();
    // Tests point both at a private bus of their own.
    DBusPowerInhibitor(QDBusConnection sessionBus, QDBusConnection systemBus);

    Acquired acquire(Kind kind, const QString& reason) override;
    void release(std::uint32_t handle) override;

private:
    struct Hold {
        enum class Via { portal, screenSaver, logind } via = Via::portal;
        QString portalRequest;      // the portal's request object; closing it ends the hold
        std::uint32_t cookie = 0;   // the screen saver's cookie
        QDBusUnixFileDescriptor fd; // logind's inhibitor lives as long as this descriptor is open
    };
    enum class Outcome { held, absent, refused, failed };

    Outcome outcomeOf(const QDBusMessage& reply);
    Outcome tryPortal(Kind kind, const QString& reason, Hold& hold);
    Outcome tryScreenSaver(const QString& reason, Hold& hold);
    Outcome tryLogind(const QString& reason, Hold& hold);

    QDBusConnection session_;
    QDBusConnection system_;
    QHash<std::uint32_t, Hold> holds_;
    std::uint32_t nextHandle_ = 1;
};
