#pragma once

#include <QString>

// "--wouldremove <path>": lists what an uninstall of the application would move to the Trash, with the
// sizes, and touches nothing. Main thread. Returns the exit status (1 when the uninstall is refused).
namespace WouldRemoveMode {

int run(const QString& appPath);

} // namespace WouldRemoveMode
