/*
 * Remembers which hits were chosen, turns that into score boosts and keeps it in a JSON file. The
 * constructor loads the file into two maps, one over all choices and one per typed query. record()
 * fades the old weight, adds one, prunes both maps and hands copies to save(), which queues the
 * write. boosts() changes nothing: fading is worked out on each call from an entry's weight and
 * last choice. Once the object is built, lock_ guards the maps and keepUnreadable_, while queued
 * writes use only what they captured.
 */
#include "Core/Search/Frecency.h"

#include "Core/Text.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Log.h"
#include "Platform/Storage/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr double secondsPerDay = 86400.0;
constexpr double halfLifeDays = 28.0;
// The shorter half-life applies only to the recency part of boosts learned under a query.
constexpr double recencyHalfLifeDays = 14.0;

// Pruning goes below the limit that sets it off, so it does not run again on the very next new id
// or query.
constexpr qsizetype maxHits = 5000;
constexpr qsizetype keptHits = 4500;
constexpr qsizetype maxQueries = 2000;
constexpr qsizetype keptQueries = 1800;
// A weight read from the file is taken into [0, maxWeight]: far above what daily use builds (one choice a
// day approaches countCap), so real files read as written, while a hand-edited weight can neither turn a
// boost negative nor outlast every decay.
constexpr double maxWeight = 1000.0;

// Decoding is all or nothing, like the store's original encoder: one bad entry makes the whole layout
// unreadable, and the next layout is tried.
struct DecodedEntry {
    double weight;
    double last;
};

std::optional<DecodedEntry> decodeEntry(const QJsonValue& value, double countCap) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue last = object.value(QLatin1String("last"));
    if (!last.isDouble()) return std::nullopt;
    const QJsonValue weight = object.value(QLatin1String("weight"));
    if (weight.isDouble()) return DecodedEntry{weight.toDouble(), last.toDouble()};
    // A missing or null weight leads on to the older count; a weight of another type makes the
    // entry unreadable.
    if (!weight.isUndefined() && !weight.isNull()) return std::nullopt;
    // Older files count choices instead of weighing them.
    const QJsonValue count = object.value(QLatin1String("count"));
    if (!count.isDouble()) return std::nullopt;
    const double n = count.toDouble();
    if (n != std::floor(n) || std::fabs(n) > 9.2e18) return std::nullopt;
    // A count of 60 becomes about 40.9, while 10 stays 10. Negative counts pass here and become 0
    // in load().
    return DecodedEntry{std::min(n, countCap), last.toDouble()};
}

template <typename Entries, typename Make>
std::optional<Entries> decodeEntries(const QJsonValue& value, double countCap, Make make) {
    if (!value.isObject()) return std::nullopt;
    Entries entries;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto entry = decodeEntry(it.value(), countCap);
        if (!entry) return std::nullopt;
        entries.insert(it.key(), make(*entry));
    }
    return entries;
}

} // namespace

Frecency::Frecency(QString filePath, std::shared_ptr<Clock> clock)
    : filePath_(std::move(filePath)), clock_(std::move(clock)) {
    const QString folder = QFileInfo(filePath_).absolutePath();
    // A failure shows later as a write that does not happen; the memory works all the same.
    if (!QDir(folder).exists()) QDir().mkpath(folder);
    // Needs filePath_ and clock_ to be set, and takes no lock, since no other thread can hold the
    // object yet.
    load();
}

std::shared_ptr<Frecency> Frecency::named(const QString& storeName, std::shared_ptr<Clock> clock) {
    return std::make_shared<Frecency>(AppPaths::dataFile(storeName), std::move(clock));
}

Frecency::~Frecency() = default;

bool Frecency::isApplication(const QString& id) {
    // Applications come from desktop entries here; ".app" stays for ids recorded elsewhere.
    return id.endsWith(QLatin1String(".app")) || id.endsWith(QLatin1String(".desktop"));
}

double Frecency::decayed(const Entry& entry, double now) {
    const double days = (now - entry.last) / secondsPerDay;
    // A last choice later than now leaves the weight whole instead of growing it. Otherwise a
    // weight of 4 from 56 days ago counts as 1.
    if (days < 0) return entry.weight;
    return entry.weight * std::exp2(-days / halfLifeDays);
}

void Frecency::load() {
    const RegularFile::Contents contents = RegularFile::read(filePath_, RegularFile::usageMemoryCap);
    if (contents.status == RegularFile::Contents::Status::missing) return;
    const auto unreadable = [this, &contents] {
        // Makes the next save() move the file aside before writing to its path.
        keepUnreadable_ = true;
        if (!contents.problem.isEmpty()) Log::write(contents.problem);
        Log::write(QStringLiteral("Nutzungsgedächtnis nicht lesbar, es beginnt leer: ") + filePath_);
    };
    if (!contents.ok()) return unreadable();
    const QJsonDocument document = QJsonDocument::fromJson(contents.bytes);
    if (!document.isObject()) return unreadable();
    const QJsonObject top = document.object();
    // A choice dated in the future would never fade: it counts as made now.
    const double now = clock_->now();
    // The file counts seconds from Clock::referenceDate2001, the maps from 1970; save() converts
    // back. A weight of 5000 is read as 1000, a negative one as 0.
    const auto toEntry = [now](const DecodedEntry& e) {
        const double weight = e.weight >= 0 ? std::min(e.weight, maxWeight) : 0.0; // NaN too
        return Entry{weight, std::min(e.last + Clock::referenceDate2001, now)};
    };

    if (top.contains(QLatin1String("hits")) && top.contains(QLatin1String("bound"))) {
        auto hits = decodeEntries<Entries>(top.value(QLatin1String("hits")), countCap, toEntry);
        std::optional<QHash<QString, Entries>> bound;
        const QJsonValue boundValue = top.value(QLatin1String("bound"));
        if (hits && boundValue.isObject()) {
            bound.emplace();
            const QJsonObject queries = boundValue.toObject();
            for (auto it = queries.begin(); it != queries.end(); ++it) {
                auto entries = decodeEntries<Entries>(it.value(), countCap, toEntry);
                if (!entries) {
                    bound.reset();
                    break;
                }
                bound->insert(it.key(), *entries);
            }
        }
        // The members change only when both parts were decoded, so one bad query entry leaves no
        // half-loaded memory.
        if (hits && bound) {
            hits_ = std::move(*hits);
            bound_ = std::move(*bound);
            return;
        }
    }
    // The oldest layout: the file is the global memory itself.
    if (auto hits = decodeEntries<Entries>(top, countCap, toEntry)) {
        // bound_ stays empty here. An empty JSON object also ends here, as an empty memory rather
        // than an unreadable one.
        hits_ = std::move(*hits);
        return;
    }
    unreadable();
}

QHash<QString, double> Frecency::boosts(const QString& query) const {
    return boosts(query, clock_->now());
}

QHash<QString, double> Frecency::boosts(const QString& query, double now) const {
    std::lock_guard guard(lock_);
    QHash<QString, double> result;
    for (auto it = hits_.begin(); it != hits_.end(); ++it) {
        const double w = decayed(it.value(), now);
        // A file needs a weight of 1.5, so a single choice gives it no boost, while two in quick
        // succession give about 20. An application faded to 0.1 still gets 5.
        if (isApplication(it.key()) || w >= 1.5) result.insert(it.key(), std::clamp(10.0 * w, 5.0, 80.0));
    }
    const QString q = query.toLower();
    // Every key starts with the empty string, so without this test an empty query would match all
    // learned queries.
    if (!q.isEmpty()) {
        for (auto learned = bound_.begin(); learned != bound_.end(); ++learned) {
            const QString& k = learned.key();
            // Either text may begin the other: choices learned under "fire" count for "fi" and for
            // "firefox".
            if (!k.startsWith(q) && !q.startsWith(k)) continue;
            for (auto it = learned->begin(); it != learned->end(); ++it) {
                const double w = decayed(it.value(), now);
                if (!isApplication(it.key()) && w < 1.5) continue;
                const double days = (now - it->last) / secondsPerDay;
                const double recency = days < 0 ? 150.0 : 150.0 * std::exp2(-days / recencyHalfLifeDays);
                // Matching queries add up, and an id without a global boost starts from 0. An
                // application first chosen just now has weight 1 and gets 150 + 1.5 = 151.5 here,
                // on top of 10 from the global part; after 14 days the recency part is 75.
                result[it.key()] += std::min(recency + 1.5 * w, 220.0);
            }
        }
    }
    // Two fresh matching queries can already add 303, so the sum has its own cap.
    for (double& value : result)
        value = std::min(value, 300.0);
    return result;
}

void Frecency::record(const QString& id, const QString& query) {
    record(id, query, clock_->now());
}

void Frecency::record(const QString& id, const QString& query, double at) {
    EntryList hitsCopy;
    QueryList boundCopy;
    {
        std::lock_guard guard(lock_);
        const auto learn = [&](Entries& entries) {
            const auto old = entries.constFind(id);
            // The old weight fades up to the new choice before one is added: a weight of 2 from 28
            // days ago becomes 1 + 1 = 2.
            const double before = old == entries.constEnd() ? 0.0 : decayed(*old, at);
            entries.insert(id, Entry{std::min(before + 1.0, maxWeight), at});
        };
        learn(hits_);
        // Lowercased as in boosts(), so that the prefix test can match. A choice without a query
        // counts only in the global map.
        const QString key = Text::trimBlanks(query.toLower());
        if (!key.isEmpty()) learn(bound_[key]);

        // Forget what has faded; applications stay.
        const auto forget = [&](Entries& entries) {
            for (auto it = entries.begin(); it != entries.end();) {
                // A single choice, with weight 1, drops below 0.5 a little after 28 days. The
                // entry goes at the next record() after that, not by itself.
                if (!isApplication(it.key()) && decayed(*it, at) < 0.5)
                    it = entries.erase(it);
                else
                    ++it;
            }
        };
        forget(hits_);
        for (Entries& entries : bound_)
            forget(entries);
        for (auto it = bound_.begin(); it != bound_.end();) {
            if (it->isEmpty())
                it = bound_.erase(it);
            else
                ++it;
        }

        if (hits_.size() > maxHits) {
            std::vector<std::pair<double, QString>> byLast;
            byLast.reserve(static_cast<size_t>(hits_.size()));
            for (auto it = hits_.begin(); it != hits_.end(); ++it)
                byLast.emplace_back(it->last, it.key());
            // Puts the 4500 latest choices in front, in no particular order, which is cheaper than
            // a full sort. More than maxHits entries exist here, so the position is valid; 5001
            // entries lose 501.
            std::nth_element(byLast.begin(), byLast.begin() + keptHits, byLast.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            for (auto it = byLast.begin() + keptHits; it != byLast.end(); ++it)
                hits_.remove(it->second);
        }
        if (bound_.size() > maxQueries) {
            std::vector<std::pair<double, QString>> byNewest;
            byNewest.reserve(static_cast<size_t>(bound_.size()));
            for (auto it = bound_.begin(); it != bound_.end(); ++it) {
                // A query is as recent as its latest choice. Queries without entries were erased
                // above, so each one here gets a real time.
                double newest = -std::numeric_limits<double>::infinity();
                for (const Entry& e : *it)
                    newest = std::max(newest, e.last);
                byNewest.emplace_back(newest, it.key());
            }
            std::nth_element(byNewest.begin(), byNewest.begin() + keptQueries, byNewest.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            for (auto it = byNewest.begin() + keptQueries; it != byNewest.end(); ++it)
                bound_.remove(it->second);
        }
        const auto listOf = [](const Entries& entries) {
            EntryList list;
            list.reserve(static_cast<std::size_t>(entries.size()));
            for (auto it = entries.begin(); it != entries.end(); ++it)
                list.emplace_back(it.key(), it.value());
            return list;
        };
        // Both copies are taken under the same lock as the change, so they show one state of the
        // maps.
        hitsCopy = listOf(hits_);
        boundCopy.reserve(static_cast<std::size_t>(bound_.size()));
        for (auto it = bound_.begin(); it != bound_.end(); ++it)
            boundCopy.emplace_back(it.key(), listOf(*it));
    }
    // This stays outside the locked block because save() takes lock_ itself, and one thread must
    // not lock a std::mutex twice.
    save(std::move(hitsCopy), std::move(boundCopy));
}

void Frecency::save(EntryList hits, QueryList bound) {
    bool keepAside = false;
    {
        std::lock_guard guard(lock_);
        // Reads and clears the flag in one step, so that later writes do not set aside the file
        // this one creates.
        std::swap(keepAside, keepUnreadable_);
    }
    // Each write replaces the whole file, so a write that a newer one follows in the queue is skipped:
    // a burst of choices costs one write, not one per choice. A write that first sets an unreadable file
    // aside is never skipped.
    const std::uint64_t generation = ++*latestSave_;
    queue_.async([path = filePath_, hits = std::move(hits), bound = std::move(bound), keepAside, generation,
                  latest = latestSave_] {
        // When write 8 is queued before write 7 starts, write 7 finds the counter at 8 and
        // returns.
        if (!keepAside && generation != latest->load()) return;
        const auto encode = [](const EntryList& entries) {
            QJsonObject object;
            for (const auto& [id, entry] : entries)
                object.insert(id,
                              QJsonObject{{QStringLiteral("weight"), entry.weight},
                                          {QStringLiteral("last"), entry.last - Clock::referenceDate2001}});
            return object;
        };
        QJsonObject boundObject;
        for (const auto& [query, entries] : bound)
            boundObject.insert(query, encode(entries));
        const QJsonObject top{{QStringLiteral("hits"), encode(hits)}, {QStringLiteral("bound"), boundObject}};

        if (keepAside) {
            // The unreadable file may still mean something to its owner; it is not simply overwritten,
            // nor is a copy set aside earlier.
            if (const std::optional<QString> aside =
                    RegularFile::moveAside(path, QStringLiteral(".unreadable")))
                Log::write(QStringLiteral("Nicht lesbares Nutzungsgedächtnis aufbewahrt als ") + *aside);
        }
        // QSaveFile writes to a temporary file that replaces the target in commit(), so a failed
        // write leaves the old file whole. Access is limited to the owner before any content is
        // written.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            Log::write(QStringLiteral("Nutzungsgedächtnis nicht gespeichert: ") + file.errorString());
            return;
        }
        ::fchmod(file.handle(), 0600);
        file.write(QJsonDocument(top).toJson(QJsonDocument::Compact));
        // commit() also fails when the write above did, so one check covers both.
        if (!file.commit())
            Log::write(QStringLiteral("Nutzungsgedächtnis nicht gespeichert: ") + file.errorString());
    });
}

bool Frecency::remembers(const QString& id) const {
    std::lock_guard guard(lock_);
    return hits_.contains(id);
}

double Frecency::weight(const QString& id, double now) const {
    std::lock_guard guard(lock_);
    const auto it = hits_.constFind(id);
    // An unknown id weighs 0; a known one is faded to now, without the thresholds and clamps of
    // boosts().
    return it == hits_.constEnd() ? 0.0 : decayed(*it, now);
}

void Frecency::reset() {
    {
        std::lock_guard guard(lock_);
        hits_.clear();
        bound_.clear();
        keepUnreadable_ = false;
    }
    // A write still queued would bring the file back after its removal. The wait comes after lock_
    // is released, so other threads are not held up by it.
    queue_.sync();
    QFile::remove(filePath_);
}

void Frecency::sync() {
    queue_.sync();
}
