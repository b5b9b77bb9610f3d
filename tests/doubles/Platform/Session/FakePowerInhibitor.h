#pragma once

#include "Platform/Session/PowerInhibitor.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Records holds instead of talking to the desktop; refuses with `refusal` when it is not 0.
class FakePowerInhibitor : public PowerInhibitor {
public:
    struct Request {
        Kind kind;
        QString reason;
        bool operator==(const Request&) const = default;
    };

    Acquired acquire(Kind kind, const QString& reason) override;
    void release(std::uint32_t handle) override;

    std::int32_t refusal = 0;
    // The services a refusal names as not answering.
    QStringList unanswered;
    QList<Request> requests;
    QList<std::uint32_t> released;
    QSet<std::uint32_t> held;

private:
    std::uint32_t next_ = 100;
};
