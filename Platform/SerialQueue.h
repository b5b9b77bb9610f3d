#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A queue that runs its jobs one after another, in order, on a thread of its own.
// sync() is a barrier: it returns after everything queued before it has run.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue(); // finish()
    // Runs what is queued (and what those jobs queue), then ends the thread; jobs queued later never run.
    // Until it returns, the queue stays usable for the jobs it runs.
    void finish();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return label_; }
    void async(std::function<void()> job);
    // Runs job on the queue and waits for it; called from the queue's own thread it runs directly.
    void sync(const std::function<void()>& job);
    void sync() { sync([] {}); }

private:
    void run();

    QString label_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};
