/*
 * Grants or refuses holds in memory and logs each call, refused requests included, so a test can
 * compare requests, releases and open holds.
 */
#include "doubles/Platform/Session/FakePowerInhibitor.h"

PowerInhibitor::Acquired FakePowerInhibitor::acquire(Kind kind, const QString& reason) {
    requests.append({kind, reason});
    if (refusal != 0) return {0, refusal, unanswered, {}};
    const std::uint32_t handle = next_++;
    held.insert(handle);
    return {handle, 0, {}, {}};
}

void FakePowerInhibitor::release(std::uint32_t handle) {
    released.append(handle);
    held.remove(handle);
}
