#pragma once

#include "Core/Search/Frecency.h"
#include "Core/Search/Provider.h"
#include "Core/Search/SearchEngine.h"
#include "Platform/Clock.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;

// What a headless command-line search runs on. Left empty, everything is the application's own: the
// registry's sources, the usage memory in "frecency.json", the system clock and real waiting on the main
// event loop. Tests put fake sources, a fixed clock and a wait that ends once the fakes are done.
//
// The real wait stands still while the file index is being built or brought up to date: its time counts
// from the moment the index can answer, as it would with an index that is always there.
struct HeadlessSetup {
    // Turns the main event loop for `duration` seconds in steps of `step` seconds; may end sooner once
    // `stop` holds (stop may be empty).
    using Wait = std::function<void(double duration, double step, const std::function<bool()>& stop)>;

    std::optional<QList<std::shared_ptr<Provider>>> providers;
    std::shared_ptr<Frecency> frecency;
    std::shared_ptr<Clock> clock;
    Wait wait;
    // True while the file index cannot answer yet; empty: the process-wide index is asked.
    std::function<bool()> indexPreparing;
    // Where the printed values go; empty: standard output. The running program collects them for the
    // command line that asked it.
    std::function<void(const QString& value)> print;
    // False in the running program, whose file index lives on and watches the folders.
    bool oneShot = true;

    // Main thread only, like the engine it builds.
    std::unique_ptr<SearchEngine> makeEngine() const;
    std::shared_ptr<Clock> clockOrSystem() const;
    // `holdForIndex`: the time stands still while the file index cannot answer yet.
    void waitFor(double duration, double step, const std::function<bool()>& stop = nullptr,
                 bool holdForIndex = true) const;
    // Ends the current wait at once (its stop condition is asked again), instead of at the next step.
    void wakeUp() const;
    // A process that asks once and ends: its file index does not watch the folders.
    void askOnce() const;
    // Prints one value where `print` says.
    void out(const QString& value) const;

private:
    std::shared_ptr<QPointer<QEventLoop>> loop_ = std::make_shared<QPointer<QEventLoop>>();
};
