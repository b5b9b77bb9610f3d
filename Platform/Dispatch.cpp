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
#include <mutex>

namespace Dispatch {

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void mainAsync(std::function<void()> fn, QObject* context) {
    QObject* target = context ? context : QCoreApplication::instance();
    if (!target) return;
    QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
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
    QMetaObject::invokeMethod(
        target,
        [guard, milliseconds, fn = std::move(fn)]() mutable {
            if (guard) QTimer::singleShot(std::max(0, milliseconds), guard.data(), std::move(fn));
        },
        Qt::QueuedConnection);
}

void mainSync(const std::function<void()>& fn) {
    auto* app = QCoreApplication::instance();
    if (!app || isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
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
    concurrentPool(label)->start(std::move(fn));
}

void pump(double duration, double step) {
    if (!(duration > 0)) return;
    const qint64 total = static_cast<qint64>(duration * 1000.0);
    const int stepMs = std::max(1, static_cast<int>(step * 1000.0));
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const qint64 remaining = total - clock.elapsed();
        if (remaining <= 0) break;
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(std::min<qint64>(stepMs, remaining)), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace Dispatch
