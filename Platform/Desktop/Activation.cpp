/*
 * Records the policy as a current value and a history. The initial accessory is not in the
 * history, and clearing that leaves the current policy alone.
 */
#include "Platform/Desktop/Activation.h"

namespace {

Activation::Policy current = Activation::Policy::accessory;

QList<Activation::Policy>& changes() {
    static QList<Activation::Policy> list;
    return list;
}

} // namespace

namespace Activation {

Policy policy() { return current; }

void setPolicy(Policy policy) {
    current = policy;
    changes() << policy;
}

const QList<Policy>& history() { return changes(); }

void clearHistory() { changes().clear(); }

RegularScope::RegularScope() { setPolicy(Policy::regular); }
// Sets accessory whatever held before, so an inner scope's end also ends an outer one's effect.
RegularScope::~RegularScope() { setPolicy(Policy::accessory); }

} // namespace Activation
