/*
 * Gives each test its own clock and inhibitor for the process-wide Caffeine state.
 */
#include "CaffeineFixture.h"

#include "Core/System/Caffeine.h"

#include <QDateTime>

void CaffeineFixture::SetUp() {
    Caffeine::resetForTesting();
    // zone_ is constructed before SetUp() runs, so 15:00 is read in that zone.
    clock = std::make_shared<ManualClock>(
        static_cast<double>(QDateTime(QDate(2026, 6, 10), QTime(15, 0)).toSecsSinceEpoch()));
    inhibitor = std::make_shared<FakePowerInhibitor>();
    Caffeine::setClock(clock);
    Caffeine::setInhibitor(inhibitor);
}

void CaffeineFixture::TearDown() {
    Caffeine::resetForTesting();
}
