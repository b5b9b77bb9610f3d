#include "Platform/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <malloc.h>
#include <future>
#include <memory>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// Exported by the ThreadSanitizer runtime, not declared in GCC's header.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace {

// glibc gives every thread that allocates an arena of its own, up to eight per core, and keeps what an
// arena freed for that arena: pool threads that come and go (they expire when idle) left dozens of arenas,
// each holding megabytes with almost nothing in use, and the running program grew with every search. A
// small fixed number of arenas, set before any pool thread starts, keeps freed memory shared by all
// threads; the pools' work is scanning, not allocating, so they hardly contend for them.
// Blocks from a megabyte up (the answers of broad searches, the lists they are built from) are mapped
// and unmapped on their own, so that they go back to the system when freed; glibc would otherwise raise
// this threshold after each such block and keep the next ones on its heaps.
constexpr int mallocArenas = 4;
constexpr int mallocMapThreshold = 1 << 20;
[[maybe_unused]] const bool arenasBounded =
    ::mallopt(M_ARENA_MAX, mallocArenas) == 1 && ::mallopt(M_MMAP_THRESHOLD, mallocMapThreshold) == 1;

// Qt is not built with ThreadSanitizer: the locks inside its event queues and thread pools are
// invisible to it, so every hand-over of work to another thread would look like a race. The job is
// therefore released before the hand-over and acquired before it runs, Qt's own copying of it in
// between is not recorded, and only the receiving side owns it afterwards, so it is also destroyed
// there. In other builds this is a plain call of post.
template <typename Post> void handOver(std::function<void()> fn, Post&& post) {
#if defined(__SANITIZE_THREAD__)
    auto box = std::make_shared<std::function<void()>>(std::move(fn));
    void* key = box.get();
    std::function<void()> receiver = [box = std::move(box)] {
        // Reading the key itself comes before the acquire; it was written before the release.
        __tsan_ignore_thread_begin();
        void* received = box.get();
        __tsan_ignore_thread_end();
        __tsan_acquire(received);
        (*box)();
    };
    __tsan_release(key);
    __tsan_ignore_thread_begin();
    post(std::move(receiver));
    __tsan_ignore_thread_end();
#else
    post(std::move(fn));
#endif
}

} // namespace

namespace Dispatch {

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void mainAsync(std::function<void()> fn, QObject* context) {
    QObject* target = context ? context : QCoreApplication::instance();
    if (!target) return;
    handOver(std::move(fn), [target](std::function<void()> job) {
        QMetaObject::invokeMethod(target, std::move(job), Qt::QueuedConnection);
    });
}

void mainAfter(int milliseconds, std::function<void()> fn, QObject* context) {
    QObject* target = context ? context : QCoreApplication::instance();
    if (!target) return;
    if (isMainThread()) {
        QTimer::singleShot(std::max(0, milliseconds), target, std::move(fn));
        return;
    }
    // A timer must be started from the thread that owns its context; hop there first.
    QPointer<QObject> guard(target);
    handOver(
        [guard, milliseconds, fn = std::move(fn)]() mutable {
            if (guard) QTimer::singleShot(std::max(0, milliseconds), guard.data(), std::move(fn));
        },
        [target](std::function<void()> job) {
            QMetaObject::invokeMethod(target, std::move(job), Qt::QueuedConnection);
        });
}

void mainSync(const std::function<void()>& fn) {
    auto* app = QCoreApplication::instance();
    if (!app || isMainThread()) {
        fn();
        return;
    }
    // The caller waits on a std::promise, which ThreadSanitizer sees, so what fn wrote is visible after.
    // The job owns the promise: should Qt drop it unrun, the promise breaks and the wait still ends.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    handOver(
        [&fn, done] {
            fn();
            done->set_value();
        },
        [app](std::function<void()> job) {
            QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
        });
    finished.wait();
}

QThreadPool* concurrentPool(const QString& label) {
    static std::mutex lock;
    static QHash<QString, QThreadPool*> pools;
    std::lock_guard guard(lock);
    auto it = pools.find(label);
    if (it != pools.end()) return *it;
    // Deliberately never destroyed: jobs may still hold it while the process ends.
    auto* pool = new QThreadPool();
    pool->setObjectName(label);
    pool->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    pools.insert(label, pool);
    return pool;
}

void concurrentAsync(const QString& label, std::function<void()> fn) {
    QThreadPool* pool = concurrentPool(label);
    handOver(std::move(fn), [pool](std::function<void()> job) { pool->start(std::move(job)); });
}

void pump(double duration, double step) {
    pump(duration, step, nullptr);
}

namespace {

void pumpWith(double duration, double step, const std::function<bool()>& stop,
              QEventLoop::ProcessEventsFlags flags) {
    if (!(duration > 0)) return;
    const qint64 total = static_cast<qint64>(duration * 1000.0);
    const int stepMs = std::max(1, static_cast<int>(step * 1000.0));
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const qint64 remaining = total - clock.elapsed();
        if (remaining <= 0 || (stop && stop())) break;
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(std::min<qint64>(stepMs, remaining)), &loop, &QEventLoop::quit);
        loop.exec(flags);
    }
}

} // namespace

void pump(double duration, double step, const std::function<bool()>& stop) {
    pumpWith(duration, step, stop, QEventLoop::AllEvents);
}

void pumpExcludingUserInput(double duration, double step, const std::function<bool()>& stop) {
    pumpWith(duration, step, stop, QEventLoop::ExcludeUserInputEvents);
}

} // namespace Dispatch
