#pragma once

#include "Platform/Clock.h"

#include <QString>
#include <memory>

// "--pick": records a choice in the usage memory the running program uses, exactly as Enter in the
// launcher would, and shows the boost before and after. Returns once the store's write is on disk.
// Main thread. Returns the exit status.
namespace PickMode {

int run(const QString& query, const QString& id, std::shared_ptr<Clock> clock = Clock::system());

} // namespace PickMode
