#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// inotify on the indexed folders. Events are gathered per folder and handed on after a short quiet spell
// (or at the latest half a second after the first), so a burst of writes costs one rescan per folder.
// When the kernel has no more watches for us, or its event queue overflowed, the owner is told so and
// falls back to rescans by folder modification time.
//
// Threads: watch()/unwatch() from the index's writer thread; the callbacks run on the watcher's own thread.
class FileIndexWatcher {
public:
    struct Callbacks {
        std::function<void(std::vector<std::uint32_t> folderIds)> changed;
        std::function<void()> overflowed;
        std::function<void()> tick; // about once a second
    };

    explicit FileIndexWatcher(Callbacks callbacks);
    ~FileIndexWatcher();
    FileIndexWatcher(const FileIndexWatcher&) = delete;
    FileIndexWatcher& operator=(const FileIndexWatcher&) = delete;

    bool isValid() const { return fd_ >= 0; }
    // Ends the event thread (no callback runs after it); watch() and unwatch() keep working.
    void stop();
    void watch(std::uint32_t folderId, const std::string& path);
    void unwatch(std::uint32_t folderId);
    // Hands on at once, without the quiet spell, every change the kernel reported before this call, and
    // returns once `changed` was called for them (at once when the event thread does not run).
    void flush();
    // True once a watch could not be set for lack of watches; folders are then kept fresh by rescans.
    bool exhausted() const { return exhausted_; }
    std::size_t watchCount() const;
    // Refuses watches beyond this many as the kernel does when its limit is reached (0: the kernel's
    // limit alone). For tests.
    void setLimit(std::size_t limit) { limit_ = limit; }
    // The kernel's limit per user (fs.inotify.max_user_watches), or the one set; 0 when unknown.
    std::size_t limit() const;

private:
    void run();

    Callbacks callbacks_;
    int fd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> exhausted_{false};
    std::atomic<std::size_t> limit_{0};
    mutable std::mutex lock_;
    std::unordered_map<int, std::uint32_t> folderOfWatch_;
    std::unordered_map<std::uint32_t, int> watchOfFolder_;
    std::thread thread_;
    // flush(): requests counted up by callers, and the last one the event thread has handed on.
    std::mutex flushLock_;
    std::condition_variable flushed_;
    std::uint64_t flushAsked_ = 0;
    std::uint64_t flushDone_ = 0;
};
