#pragma once

#include <QList>

// How the program presents itself to the desktop: normally as an accessory (no taskbar entry, only the
// panel and the tray), as a regular application while one of its own windows or alerts needs the
// keyboard. On Linux there is no such switch: the panel is a frameless tool window and the other windows
// are ordinary windows, so the policy is only recorded, for the windows to follow and for tests to read.
// Main thread only.
namespace Activation {

enum class Policy { regular, accessory, prohibited };

// The current policy; accessory until the program sets another.
Policy policy();
void setPolicy(Policy policy);
// Every policy set so far, in order (for tests and the diagnostics).
const QList<Policy>& history();
void clearHistory();

// Regular while it lives, accessory after: the frame around a modal alert.
class RegularScope {
public:
    RegularScope();
    ~RegularScope();
    RegularScope(const RegularScope&) = delete;
    RegularScope& operator=(const RegularScope&) = delete;
};

} // namespace Activation
