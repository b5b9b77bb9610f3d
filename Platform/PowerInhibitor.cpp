/*
 * Supplies the D-Bus implementation as the default, newly made per call.
 */
#include "Platform/PowerInhibitor.h"

#include "Platform/DBusPowerInhibitor.h"

std::shared_ptr<PowerInhibitor> PowerInhibitor::makeDefault() { return std::make_shared<DBusPowerInhibitor>(); }
