/*
 * Picks the D-Bus implementation, so callers need only the interface.
 */
#include "Platform/Session/PowerInhibitor.h"

#include "Platform/Session/DBusPowerInhibitor.h"

std::shared_ptr<PowerInhibitor> PowerInhibitor::makeDefault() { return std::make_shared<DBusPowerInhibitor>(); }
