/*
 * Swaps TZ in the environment and calls tzset() after each change, because the C library caches
 * the zone.
 */
#include "ScopedTimeZone.h"

#include <QtGlobal>

#include <time.h>

ScopedTimeZone::ScopedTimeZone(const char* zone)
    : previous_(qgetenv("TZ")), hadZone_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (hadZone_)
        qputenv("TZ", previous_);
    else
        qunsetenv("TZ");
    ::tzset();
}
