/*
 * Reports whatever frontmost application was last stored, nothing until then.
 */
#pragma once

#include "Platform/WindowSystem.h"

class FakeWindowSystem : public WindowSystem {
public:
    std::optional<QString> frontmostApplication() override { return frontmost; }
    std::optional<QString> frontmost;
};
