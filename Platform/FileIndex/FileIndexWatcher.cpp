/*
 * Turns inotify events into batches of changed folder ids. watch() and unwatch() keep two maps
 * under lock_, descriptor to id and id to descriptor; run(), on its own thread, translates events
 * through the first, collects the ids in a local set and hands them to the callbacks. An eventfd
 * wakes that thread for flush() and stop(), and flush() waits on a pair of counters under
 * flushLock_. Callbacks run with neither mutex held, but must not call flush() or stop(): the
 * event thread would wait for itself.
 */
#include "Platform/FileIndex/FileIndexWatcher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                    IN_MODIFY | IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW;
// Quiet spell before a folder is rescanned, and the longest a busy folder waits.
constexpr auto quietSpell = std::chrono::milliseconds(120);
constexpr auto longestWait = std::chrono::milliseconds(500);

} // namespace

FileIndexWatcher::FileIndexWatcher(Callbacks callbacks) : callbacks_(std::move(callbacks)) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0 || wakeFd_ < 0) {
        exhausted_ = true;
        return;
    }
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), "index-watch");
}

FileIndexWatcher::~FileIndexWatcher() {
    // The thread is joined before the descriptors close; otherwise run() could poll numbers
    // already reused for other files.
    stop();
    if (fd_ >= 0) ::close(fd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void FileIndexWatcher::stop() {
    {
        std::lock_guard guard(flushLock_);
        // Set under the lock although it is atomic: a flush() between testing its condition and
        // falling asleep would otherwise miss the notify.
        stopping_ = true;
    }
    flushed_.notify_all();
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
}

void FileIndexWatcher::watch(std::uint32_t folderId, const std::string& path) {
    if (fd_ < 0) return;
    // watchCount() takes lock_ itself and the mutex is not recursive, so this test comes before
    // the guard below.
    if (limit_ > 0 && watchCount() >= limit_) {
        exhausted_ = true;
        return;
    }
    const int wd = ::inotify_add_watch(fd_, path.c_str(), watchMask);
    if (wd < 0) {
        // Other failures, such as a path that is gone or is no folder (IN_ONLYDIR), leave it
        // unwatched without counting as exhaustion.
        if (errno == ENOSPC || errno == ENOMEM) exhausted_ = true;
        return;
    }
    std::lock_guard guard(lock_);
    // The same folder (inode) under a new id, after a rename, answers its old watch descriptor.
    folderOfWatch_[wd] = folderId;
    watchOfFolder_[folderId] = wd;
}

void FileIndexWatcher::unwatch(std::uint32_t folderId) {
    std::lock_guard guard(lock_);
    auto it = watchOfFolder_.find(folderId);
    if (it == watchOfFolder_.end()) return;
    const int wd = it->second;
    watchOfFolder_.erase(it);
    auto owner = folderOfWatch_.find(wd);
    // Only when the descriptor still belongs to this id: a moved folder keeps its watch under its new id.
    if (owner != folderOfWatch_.end() && owner->second == folderId) {
        folderOfWatch_.erase(owner);
        ::inotify_rm_watch(fd_, wd);
    }
}

void FileIndexWatcher::flush() {
    std::unique_lock guard(flushLock_);
    if (stopping_ || !thread_.joinable()) return;
    // Each caller gets a number, and one pass may serve several: if run() reads 4, it sets
    // flushDone_ to 4 and the callers holding 3 and 4 both return.
    const std::uint64_t asked = ++flushAsked_;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
    flushed_.wait(guard, [&] { return stopping_ || flushDone_ >= asked; });
}

std::size_t FileIndexWatcher::watchCount() const {
    std::lock_guard guard(lock_);
    return folderOfWatch_.size();
}

std::size_t FileIndexWatcher::limit() const {
    if (limit_ > 0) return limit_;
    std::ifstream file("/proc/sys/fs/inotify/max_user_watches");
    std::size_t value = 0;
    // If the file cannot be opened or parsed, value stays 0, which means unknown.
    file >> value;
    return value;
}

void FileIndexWatcher::run() {
    using Clock = std::chrono::steady_clock;
    std::set<std::uint32_t> dirty;
    Clock::time_point firstEvent{}, lastEvent{}, lastTick = Clock::now();
    alignas(inotify_event) char buffer[64 * 1024];
    while (!stopping_) {
        // With nothing pending, the one-second timeout only keeps the tick going; with dirty
        // folders, 30 ms lets the quiet spell be noticed soon after it ends.
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        ::poll(fds, 2, dirty.empty() ? 1000 : 30);
        if (stopping_) break;
        std::uint64_t woken = 0;
        // Reading resets the eventfd counter; left unread, it would make every later poll() return
        // at once.
        [[maybe_unused]] ssize_t drained = ::read(wakeFd_, &woken, sizeof woken);
        // Read before the events: whatever the kernel reported before a flush() is in the read below.
        std::uint64_t flushAsked = 0;
        {
            std::lock_guard guard(flushLock_);
            flushAsked = flushAsked_;
        }
        bool overflow = false;
        while (true) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                // An overflow event carries no valid descriptor, so it is handled before the
                // lookup.
                if (event->mask & IN_Q_OVERFLOW) {
                    overflow = true;
                    continue;
                }
                std::lock_guard guard(lock_);
                auto it = folderOfWatch_.find(event->wd);
                if (it == folderOfWatch_.end()) continue;
                if (event->mask & IN_IGNORED) {
                    auto mapped = watchOfFolder_.find(it->second);
                    // The id may have been given a newer descriptor meanwhile; that mapping must
                    // survive the end of the old one.
                    if (mapped != watchOfFolder_.end() && mapped->second == event->wd)
                        watchOfFolder_.erase(mapped);
                    folderOfWatch_.erase(it);
                    continue;
                }
                if (dirty.empty()) firstEvent = Clock::now();
                lastEvent = Clock::now();
                dirty.insert(it->second);
            }
        }
        if (overflow && callbacks_.overflowed) callbacks_.overflowed();
        const auto now = Clock::now();
        const bool flushing = flushAsked > 0 && [&] {
            std::lock_guard guard(flushLock_);
            return flushDone_ < flushAsked;
        }();
        // Events at 0 and 100 ms are due at 220 ms; if they keep coming every 50 ms, the batch is
        // due at 500 ms.
        if (!dirty.empty() &&
            (flushing || now - lastEvent >= quietSpell || now - firstEvent >= longestWait)) {
            std::vector<std::uint32_t> ids(dirty.begin(), dirty.end());
            dirty.clear();
            if (callbacks_.changed) callbacks_.changed(std::move(ids));
        }
        if (flushing) {
            {
                // Published only after changed() has returned, which is what flush() promises its
                // caller.
                std::lock_guard guard(flushLock_);
                flushDone_ = flushAsked;
            }
            flushed_.notify_all();
        }
        if (now - lastTick >= std::chrono::seconds(1)) {
            lastTick = now;
            if (callbacks_.tick) callbacks_.tick();
        }
    }
}
