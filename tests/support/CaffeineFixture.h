#pragma once

#include "doubles/Platform/Session/FakePowerInhibitor.h"
#include "Platform/Clock.h"
#include "ScopedTimeZone.h"

#include <gtest/gtest.h>
#include <memory>

// Keep-awake in Berlin on Wednesday, 10 June 2026, 15:00, on a manual clock, holding through a fake
// inhibitor; reset before and after every test.
class CaffeineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScopedTimeZone zone_;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<FakePowerInhibitor> inhibitor;
};
