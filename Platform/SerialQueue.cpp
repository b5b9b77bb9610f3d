/*
 * Callers append jobs to a deque under a mutex, and one thread takes them out in order and runs
 * them.
 */
#include "Platform/SerialQueue.h"

#include <future>
#include <pthread.h>

SerialQueue::SerialQueue(QString label) : label_(std::move(label)) {
    thread_ = std::thread([this] { run(); });
    // Linux keeps thread names to 15 bytes; the tail of the label is the telling part.
    const QByteArray name = label_.section(QLatin1Char('.'), -1).left(15).toUtf8();
    pthread_setname_np(thread_.native_handle(), name.constData());
}

SerialQueue::~SerialQueue() {
    finish();
}

// Must come from another thread, as a thread cannot join itself. A second call, such as the
// destructor's, finds nothing left to join.
void SerialQueue::finish() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SerialQueue::async(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& job) {
    // Queueing here would wait for a job that cannot start before the current one ends.
    if (std::this_thread::get_id() == thread_.get_id()) {
        job();
        return;
    }
    std::promise<void> done;
    auto future = done.get_future();
    // Capturing by reference works because this frame waits until the job is done.
    async([&] {
        job();
        done.set_value();
    });
    future.wait();
}

void SerialQueue::run() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return; // stopping and drained
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so the job can queue others.
        job();
    }
}
