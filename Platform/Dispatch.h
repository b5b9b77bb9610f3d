#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QThreadPool;

// Where work runs. The main thread owns windows, the engine's state and every service marked as
// main-thread-only; workers read immutable snapshots that the main thread publishes.
namespace Dispatch {

bool isMainThread();

// Runs fn on the main thread on a later turn of its event loop. Dropped when context is gone
// (context defaults to the application object).
void mainAsync(std::function<void()> fn, QObject* context = nullptr);
// Runs fn on the main thread after the delay; dropped when context is gone.
void mainAfter(int milliseconds, std::function<void()> fn, QObject* context = nullptr);
// Runs fn on the main thread and waits for it: a direct call when already there.
void mainSync(const std::function<void()>& fn);

// A dedicated concurrent pool per label (created on first use, lives for the process).
QThreadPool* concurrentPool(const QString& label);
// Runs fn on the pool of that label.
void concurrentAsync(const QString& label, std::function<void()> fn);

// Turns the current thread's event loop in steps of `step` seconds until `duration` seconds have passed.
// Returns at once, without turning the loop, when duration is not positive.
void pump(double duration, double step);
// The same, ending early once `stop` holds; it is asked before each step.
void pump(double duration, double step, const std::function<bool()>& stop);
// The same, holding keyboard and mouse events back until it returns: for waits that must not let the
// user act on a window half-way through (the self-test's index waits at launch). Timers, queued calls
// and socket notifications still run.
void pumpExcludingUserInput(double duration, double step, const std::function<bool()>& stop);

} // namespace Dispatch
