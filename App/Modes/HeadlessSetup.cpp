/*
 * Supplies the headless modes with engine, clock, output and wait, using a replacement where the
 * setup holds one and the program's own otherwise. The built-in wait runs one short event loop per
 * step and leaves a pointer to it in loop_, through which wakeUp() can end that step early.
 */
#include "App/Modes/HeadlessSetup.h"

#include "App/ProviderRegistry.h"
#include "Platform/Console.h"
#include "Platform/FileIndex/FileIndex.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

std::unique_ptr<SearchEngine> HeadlessSetup::makeEngine() const {
    return std::make_unique<SearchEngine>(providers ? *providers : ProviderRegistry::makeAll(), frecency,
                                          clockOrSystem());
}

std::shared_ptr<Clock> HeadlessSetup::clockOrSystem() const {
    return clock ? clock : Clock::system();
}

void HeadlessSetup::waitFor(double duration, double step, const std::function<bool()>& stop,
                            bool holdForIndex) const {
    // No pause means no turn of the loop at all, also for a replaced wait.
    if (!(duration > 0)) return;
    if (wait) {
        wait(duration, step, stop);
        return;
    }
    const auto preparing = indexPreparing ? indexPreparing : [] { return FileIndex::sharedIsPreparing(); };
    const qint64 total = static_cast<qint64>(duration * 1000.0);
    const int stepMs = std::max(1, static_cast<int>(step * 1000.0));
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 windowStart = 0;
    while (!(stop && stop())) {
        // While the index is being prepared the window starts over: if that lasts until 5000 ms, a
        // wait of 3000 ms ends at about 8000.
        if (holdForIndex && preparing()) windowStart = elapsed.elapsed();
        const qint64 remaining = total - (elapsed.elapsed() - windowStart);
        if (remaining <= 0) break;
        QEventLoop loop;
        *loop_ = &loop;
        // The last step is cut to what remains, say 20 ms instead of 50. With the loop as context,
        // a timer left over from a step ended early cannot fire into a later loop.
        QTimer::singleShot(static_cast<int>(std::min<qint64>(stepMs, remaining)), &loop, &QEventLoop::quit);
        const int ended = loop.exec();
        *loop_ = nullptr;
        // The application is quitting (a wait inside the running program): no loop turns any more.
        if (ended == -1) break;
    }
}

void HeadlessSetup::wakeUp() const {
    // Ends the current step only; waitFor() goes on unless its stop condition now holds.
    if (*loop_) (*loop_)->quit();
}

// A request answered inside the running program sets oneShot to false, which keeps the shared
// index watching.
void HeadlessSetup::askOnce() const {
    if (oneShot && !providers) FileIndex::setSharedWatching(false);
}

void HeadlessSetup::out(const QString& value) const {
    if (print)
        print(value);
    else
        Console::print(value);
}
