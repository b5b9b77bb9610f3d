#pragma once

#include "Core/Frecency.h"
#include "Core/Provider.h"
#include "Core/SearchEngine.h"
#include "Platform/Clock.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

// What a headless command-line search runs on. Left empty, everything is the application's own: the
// registry's sources, the usage memory in "frecency.json", the system clock and real waiting on the main
// event loop. Tests put fake sources, a fixed clock and a wait that ends once the fakes are done.
struct HeadlessSetup {
    // Turns the main event loop for `duration` seconds in steps of `step` seconds; may end sooner once
    // `stop` holds (stop may be empty).
    using Wait = std::function<void(double duration, double step, const std::function<bool()>& stop)>;

    std::optional<QList<std::shared_ptr<Provider>>> providers;
    std::shared_ptr<Frecency> frecency;
    std::shared_ptr<Clock> clock;
    Wait wait;

    // Main thread only, like the engine it builds.
    std::unique_ptr<SearchEngine> makeEngine() const;
    std::shared_ptr<Clock> clockOrSystem() const;
    void waitFor(double duration, double step, const std::function<bool()>& stop = nullptr) const;
};
