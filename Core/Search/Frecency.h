#pragma once

#include "Platform/Clock.h"
#include "Platform/SerialQueue.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The usage memory: which hits the user chose, overall and under the typed query, fading with a
// half-life of 28 days, turned into score boosts.
// Threads: every operation may be called from any thread; one lock guards the maps, so the file
// source's scoring reads boosts on its own queue while the main thread records choices. The file is
// written on a serial queue from a copy of the maps, never under the lock.
class Frecency {
public:
    // The weight that one choice a day approaches: 1 / (1 − 2^(−1/28)). Older files' counts are capped here.
    static constexpr double countCap = 40.89752406185838;

    // filePath: the store file; its folder is created when missing.
    explicit Frecency(QString filePath, std::shared_ptr<Clock> clock = Clock::system());
    // The store of that name in the data folder ("frecency.json" for the application's own).
    static std::shared_ptr<Frecency> named(const QString& storeName,
                                           std::shared_ptr<Clock> clock = Clock::system());
    ~Frecency(); // finishes the queued writes
    Frecency(const Frecency&) = delete;
    Frecency& operator=(const Frecency&) = delete;

    // Times are seconds since 1970; the overloads without one use the clock's now.
    QHash<QString, double> boosts(const QString& query) const;
    QHash<QString, double> boosts(const QString& query, double now) const;
    // Learns a choice and saves the store (the write runs later, in order).
    void record(const QString& id, const QString& query);
    void record(const QString& id, const QString& query, double at);
    bool remembers(const QString& id) const;
    double weight(const QString& id, double now) const;
    // Forgets everything and deletes the file once the queued writes are done.
    void reset();
    // Returns when every write queued so far is on disk.
    void sync();

    const QString& filePath() const { return filePath_; }

    // Applications never lose their global boost entirely and are never forgotten.
    static bool isApplication(const QString& id);

private:
    struct Entry {
        double weight = 0;
        double last = 0; // seconds since 1970
    };
    using Entries = QHash<QString, Entry>;
    // What a write gets: a deep copy, so that no container is shared with the maps the main thread
    // goes on changing (Qt's implicit sharing decides on copying with an unordered read of its count).
    using EntryList = std::vector<std::pair<QString, Entry>>;
    using QueryList = std::vector<std::pair<QString, EntryList>>;

    void load();
    void save(EntryList hits, QueryList bound);
    static double decayed(const Entry& entry, double now);

    QString filePath_;
    std::shared_ptr<Clock> clock_;
    mutable std::mutex lock_;
    Entries hits_;
    QHash<QString, Entries> bound_;
    // The file was there but could not be read; it is kept aside before the first write replaces it.
    bool keepUnreadable_ = false;
    // The number of the newest write handed to the queue.
    std::shared_ptr<std::atomic<std::uint64_t>> latestSave_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    SerialQueue queue_{QStringLiteral("de.korlumenwerk.Tastlin.frecency")};
};
