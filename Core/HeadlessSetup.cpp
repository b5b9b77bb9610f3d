#include "Core/HeadlessSetup.h"

#include "Core/ProviderRegistry.h"
#include "Platform/Dispatch.h"

std::unique_ptr<SearchEngine> HeadlessSetup::makeEngine() const {
    return std::make_unique<SearchEngine>(providers ? *providers : ProviderRegistry::makeAll(), frecency,
                                          clockOrSystem());
}

std::shared_ptr<Clock> HeadlessSetup::clockOrSystem() const {
    return clock ? clock : Clock::system();
}

void HeadlessSetup::waitFor(double duration, double step, const std::function<bool()>& stop) const {
    // No pause means no turn of the loop at all, also for a replaced wait.
    if (!(duration > 0)) return;
    if (wait) {
        wait(duration, step, stop);
        return;
    }
    Dispatch::pump(duration, step, stop);
}
