#pragma once

#include "App/Diagnostics/SelfCheck.h"

#include <QStringList>

// "--test": the stress test, then the self-test, waited for while the event loop turns; prints the
// warnings, the failures and one verdict and returns the exit status (0 all green, 1 otherwise).
// Main thread only, with the application object made.
int runHeadlessChecks();

namespace HeadlessCheckRun {

struct Verdict {
    QStringList lines; // printed one value each, after the stress test's own lines
    int status = 0;
};

// What the runner prints after both tests ran.
Verdict verdict(bool chaosPassed, const SelfCheck::Report& report);

// The runner with its parts replaceable; runHeadlessChecks() uses the program's own.
int run(const std::function<bool()>& chaos, const SelfCheck::Environment& environment);

} // namespace HeadlessCheckRun
