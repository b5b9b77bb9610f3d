#include "Platform/FileIndex/FileIndexCrawler.h"

#include "Platform/Console.h"
#include "Platform/FileIndex/ContentTypes.h"
#include "Platform/Log.h"
#include "Platform/FileIndex/NameFolding.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// A batch is committed after this many changes or this much time, whichever comes first: large enough
// that the first crawl is not bound by commits, small enough that queries see progress.
constexpr std::size_t batchChanges = 20000;
constexpr auto batchTime = std::chrono::milliseconds(400);
const QString tooDeepText =
    QStringLiteral("Dateiindex: Ordner zu tief verschachtelt (Pfad ab %1 Byte), sein Inhalt wird nicht indiziert: %2");

// The stored time of a folder whose contents have not been read yet; no folder on disk carries it.
constexpr double unreadFolderTime = -1;

double modificationTime(const struct stat& st) {
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

NameTable::Entry entryFor(const FileIndexStore::Item& item) {
    NameTable::Entry entry;
    entry.id = item.id;
    entry.parent = item.parent;
    entry.name = item.name;
    entry.folded = item.folded.empty()
                       ? NameFolding::foldUtf8(item.parent == 0 ? baseName(item.name) : item.name)
                       : item.folded;
    entry.mtime = item.mtime;
    entry.tree = item.tree;
    return entry;
}

QString readTextFile(const std::string& path) {
    // No symlink is followed and nothing but a regular file is read (a FIFO would block the crawl).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    QByteArray data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        data.resize(static_cast<qsizetype>(
            std::min<std::size_t>(FileIndexCrawler::textCap, static_cast<std::size_t>(st.st_size))));
        qsizetype total = 0;
        while (total < data.size()) {
            const ssize_t got = ::read(fd, data.data() + total, static_cast<size_t>(data.size() - total));
            if (got <= 0) break;
            total += got;
        }
        data.truncate(total);
    }
    ::close(fd);
    // A NUL early on means a binary file that only carries a text-like name.
    if (data.left(8192).contains('\0')) return {};
    return QString::fromUtf8(data);
}

QString pdfText(const std::string& path) {
    static const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) return {};
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    QProcess process;
    // The path is an argument of its own, never part of a command line; "--" ends the options.
    process.start(tool, {QStringLiteral("-q"), QStringLiteral("-l"), QStringLiteral("50"),
                         QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("--"),
                         QString::fromUtf8(path.c_str()), QStringLiteral("-")});
    if (!process.waitForStarted(5000)) return {};
    QByteArray out;
    while (process.state() != QProcess::NotRunning &&
           out.size() < static_cast<qsizetype>(FileIndexCrawler::textCap)) {
        if (!process.waitForReadyRead(20000)) break;
        out += process.readAllStandardOutput();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    }
    out += process.readAllStandardOutput();
    out.truncate(static_cast<qsizetype>(FileIndexCrawler::textCap));
    return QString::fromUtf8(out);
}

} // namespace

FileIndexCrawler::FileIndexCrawler(FileIndexStore& store, NameTable& table, Settings settings,
                                   const std::atomic<bool>& stopping)
    : store_(store), table_(table), settings_(std::move(settings)), stopping_(stopping) {
    pool_.setMaxThreadCount(4);
    pool_.setObjectName(QStringLiteral("de.korlumenwerk.Tastlin.crawl"));
}

FileIndexCrawler::~FileIndexCrawler() {
    pool_.waitForDone();
}

bool FileIndexCrawler::isOtherRoot(std::string_view path) const {
    return std::find(settings_.roots.begin(), settings_.roots.end(), path) != settings_.roots.end();
}

bool FileIndexCrawler::shouldDescend(std::string_view name, std::string_view path) const {
    // Hidden folders below a root hold program data (~/.cache, ~/.cargo, ~/.local): listed, not entered.
    if (!name.empty() && name[0] == '.') return false;
    if (path.size() >= PATH_MAX) {
        // No call can open it by its path, and the index keeps no longer paths: listed, not entered.
        static std::atomic<bool> said{false};
        if (!said.exchange(true)) {
            const QString shown = QString::fromUtf8(path.data(), static_cast<qsizetype>(std::min<std::size_t>(path.size(), 160)));
            Log::write(tooDeepText.arg(PATH_MAX).arg(Console::escaped(shown) + QStringLiteral("…")));
        }
        return false;
    }
    return std::find(settings_.excluded.begin(), settings_.excluded.end(), path) == settings_.excluded.end();
}

std::uint32_t FileIndexCrawler::add(FileIndexStore::Item& item, bool keepNames) {
    if (item.folded.empty())
        item.folded = NameFolding::foldUtf8(item.parent == 0 ? baseName(item.name) : item.name);
    item.id = store_.insert(item);
    if (item.id == 0) return 0;
    removed_.erase(item.id); // row ids of removed items are given out again
    if (keepNames) {
        pending_.push_back({false, entryFor(item)});
    } else {
        NameTable::Change& change = pending_.emplace_back();
        change.entry.id = item.id;
        change.entry.parent = item.parent;
        change.entry.name = std::move(item.name);
        change.entry.folded = std::move(item.folded);
        change.entry.mtime = item.mtime;
        change.entry.tree = item.tree;
    }
    ++written_;
    return item.id;
}

void FileIndexCrawler::changed(const FileIndexStore::Item& item) {
    store_.update(item.id, item.mtime, item.size);
    pending_.push_back({false, entryFor(item)});
}

void FileIndexCrawler::remove(std::uint32_t id) {
    for (std::uint32_t gone : store_.removeSubtree(id)) {
        removed_.insert(gone);
        NameTable::Change change;
        change.remove = true;
        change.entry.id = gone;
        pending_.push_back(std::move(change));
        if (unwatchFolder) unwatchFolder(gone);
    }
}

void FileIndexCrawler::flush(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && pending_.size() < batchChanges && now - lastFlush_ < batchTime) return;
    if (inTransaction_) {
        if (!pending_.empty()) {
            const std::uint64_t stored =
                store_.meta(QStringLiteral("generation")).value_or(QString()).toULongLong();
            if (stored != generation_) foreignChanges_ = true;
            generation_ = stored + 1;
            store_.setMeta(QStringLiteral("generation"), QString::number(generation_));
        }
        store_.commit();
    }
    // A write that failed (a full disk) ends the walk; what did not reach the store stays out of the table.
    if (store_.writeFailed()) {
        failed_ = true;
        pending_.clear();
        inTransaction_ = false;
        return;
    }
    // Applied after the commit, so what a query finds is in the store too.
    if (!pending_.empty()) table_.apply(pending_);
    pending_.clear();
    lastFlush_ = now;
    inTransaction_ = false;
    if (progress) progress(written_);
    if (!force) {
        store_.begin();
        inTransaction_ = true;
    }
}

void FileIndexCrawler::beginWrite() {
    failed_ = false;
    lastFlush_ = std::chrono::steady_clock::now();
    store_.begin();
    inTransaction_ = true;
}

void FileIndexCrawler::endWrite() {
    flush(true);
    finishWalk();
}

void FileIndexCrawler::sync() {
    visited_.clear();
    removed_.clear();
    written_ = 0;
    beginWrite();

    const std::vector<FileIndexStore::Item> stored = store_.children(0);
    for (const FileIndexStore::Item& root : stored)
        if (!isOtherRoot(root.name)) remove(root.id);

    for (const std::string& rootPath : settings_.roots) {
        if (stopping_ || failed_) break;
        auto known = std::find_if(stored.begin(), stored.end(),
                                  [&](const FileIndexStore::Item& item) { return item.name == rootPath; });
        struct stat st {};
        const bool isFolder = ::stat(rootPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!isFolder) {
            if (known != stored.end()) remove(known->id);
            continue;
        }
        Work work;
        work.path = rootPath;
        if (known != stored.end()) {
            work.item = *known;
            work.known = true;
        } else {
            work.item.parent = 0;
            work.item.name = rootPath;
            work.item.mtime = unreadFolderTime;
            work.item.folder = true;
            work.item.tree = ContentTypes::folder;
            work.item.id = add(work.item, true);
            if (work.item.id == 0) continue;
        }
        walk(std::deque<Work>{std::move(work)}, true);
    }
    endWrite();
}

void FileIndexCrawler::finishWalk() {
    // A full walk over a large tree leaves these big: they are not kept for the next one.
    visited_ = {};
    removed_ = {};
    pending_ = {};
}

void FileIndexCrawler::rescan(const std::vector<std::uint32_t>& folderIds) {
    std::deque<Work> works;
    {
        const NameTable::View view = table_.view();
        for (std::uint32_t id : folderIds) {
            const NameTable::Row* row = view.rowForId(id);
            if (!row || !(row->tree & ContentTypes::folder)) continue;
            Work work;
            work.path = view.path(*row);
            if (work.path.empty()) continue;
            work.item.id = id;
            work.item.parent = row->parent;
            work.item.name = std::string(view.name(*row));
            work.item.folded = std::string(view.folded(*row));
            work.item.mtime = row->mtime;
            work.item.folder = true;
            work.item.tree = row->tree;
            work.known = true;
            work.force = true;
            works.push_back(std::move(work));
        }
    }
    if (works.empty()) return;
    visited_.clear();
    removed_.clear();
    written_ = 0;
    beginWrite();
    // One walk over all of them, so that they are read ahead like the folders of a first crawl.
    walk(std::move(works), false);
    endWrite();
}

bool FileIndexCrawler::entered(const NameTable::Row& row, std::string_view path) const {
    if (row.parent == 0) return true;
    // Too deep to be opened by its path: the walk leaves it unread (and says so once).
    if (path.size() >= PATH_MAX) return false;
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return shouldDescend(name, path) && !isOtherRoot(path);
}

std::vector<std::uint32_t> FileIndexCrawler::outOfDateFolders() const {
    const NameTable::View view = table_.view();
    const std::span<const std::uint32_t> folderRows = view.folderRows();
    const std::span<const NameTable::Row> rows = view.rows();
    // The folders in table order, in chunks taken by a few threads. A folder's entries were written
    // together, so the folders of one parent mostly follow each other: the parent is opened once for such
    // a run and its folders are looked up by name in it, so the kernel resolves one name per folder instead
    // of its whole path. Neither every row nor a sort of the folders is needed to find them.
    constexpr std::size_t chunk = 512;
    std::atomic<std::size_t> next{0};
    std::mutex outLock;
    std::vector<std::uint32_t> out;
    const auto work = [&] {
        std::vector<std::uint32_t> mine;
        std::string text;
        std::uint32_t openParent = 0;
        int dirFd = -1;
        for (std::size_t begin; (begin = next.fetch_add(chunk)) < folderRows.size();) {
            const std::size_t end = std::min(folderRows.size(), begin + chunk);
            for (std::size_t i = begin; i < end; ++i) {
                const NameTable::Row& row = rows[folderRows[i]];
                if (!row.alive || !(row.tree & ContentTypes::folder)) continue;
                const std::optional<std::string_view> path = view.folderPath(row.id);
                if (!path || !entered(row, *path)) continue;
                struct stat st {};
                if (row.parent == 0) {
                    // A root by its path; a root may be a link.
                    text.assign(*path);
                    if (::stat(text.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                        modificationTime(st) != row.mtime)
                        mine.push_back(row.idValue());
                    continue;
                }
                if (row.parent != openParent) {
                    if (dirFd >= 0) ::close(dirFd);
                    dirFd = -1;
                    openParent = row.parent;
                    const NameTable::Row* parentRow = view.rowForId(openParent);
                    const std::optional<std::string_view> parentPath = view.folderPath(openParent);
                    if (parentRow && parentPath) {
                        text.assign(*parentPath);
                        // Below a root nothing is followed; a root itself may be a link.
                        dirFd = ::open(text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC |
                                                         (parentRow->parent == 0 ? 0 : O_NOFOLLOW));
                    }
                }
                // A parent gone or turned into something else shows in its own parent's time.
                if (dirFd < 0) continue;
                text.assign(view.name(row));
                if (::fstatat(dirFd, text.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                    modificationTime(st) != row.mtime)
                    mine.push_back(row.idValue());
            }
        }
        if (dirFd >= 0) ::close(dirFd);
        std::lock_guard guard(outLock);
        out.insert(out.end(), mine.begin(), mine.end());
    };
    // The lookups are the kernel's work (and the disk's when the caches are cold): spread over a thread per
    // core, at least eight (they also wait on the disk) and at most sixteen. On 16 cores, 1.1M files in
    // 102,000 folders, a command line alone was ready 10-20 ms sooner with 16 threads than with 8 on a
    // quiet machine, and no slower with twelve other busy threads.
    const std::size_t threads =
        folderRows.size() < 8 * chunk ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 8, 16);
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::pair<std::uint32_t, std::string>> FileIndexCrawler::enteredFolders() const {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    const NameTable::View view = table_.view();
    for (std::uint32_t id : view.filterFolders(
             [this](const NameTable::Row&row, std::string_view path) { return entered(row, path); })) {
        const std::optional<std::string_view> path = view.folderPath(id);
        if (path) out.emplace_back(id, std::string(*path));
    }
    return out;
}

// One folder as read from the disk: its own status and, when listed, every entry with what the index
// stores of it. The names are made here once and moved on into the store's item and the name table.
struct FileIndexCrawler::Listing {
    struct Entry {
        std::string name;
        std::string folded;
        double mtime = 0;
        std::int64_t size = 0;
        bool folder = false;
        std::uint8_t tree = 0;
    };
    bool opened = false;
    bool listed = false;
    struct stat status {};
    std::vector<Entry> entries;
};

// Folders read ahead together by one task of the crawl pool: one hand-over and one wake-up for many
// folders instead of one each.
struct FileIndexCrawler::ReadBatch {
    struct Folder {
        std::string path;
        bool isRoot = false;
        bool withEntries = true;
    };
    std::vector<Folder> folders;
    std::vector<Listing> listings;
    std::mutex lock;
    std::condition_variable ready;
    bool done = false;
};

namespace {

// Opens a folder for listing. Below a root it is opened by its name in its parent, which stays open for
// its siblings that follow (`parentPath`, `parentFd`), so the kernel resolves one name per folder instead
// of its whole path; a root may itself be a link (a home folder on another disk), below it no link is
// followed.
int openFolder(const std::string& path, bool isRoot, std::string& parentPath, int& parentFd) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const std::size_t slash = path.rfind('/');
    if (isRoot || slash == std::string::npos || slash == 0) return ::open(path.c_str(), flags | (isRoot ? 0 : O_NOFOLLOW));
    const std::string_view parent(path.data(), slash);
    if (parentFd < 0 || parent != parentPath) {
        if (parentFd >= 0) ::close(parentFd);
        parentPath.assign(parent);
        parentFd = ::open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (parentFd < 0) return -1;
    return ::openat(parentFd, path.c_str() + slash + 1, flags | O_NOFOLLOW);
}

// Reads a folder: stats it, and with `withEntries` lists it with every entry's status, folded name and
// type. This is the part of a crawl that waits on the kernel, so new folders are read ahead on the crawl
// pool while the writer stores what was read before.
FileIndexCrawler::Listing readFolder(int dirFd, bool withEntries) {
    FileIndexCrawler::Listing listing;
    if (dirFd < 0) return listing; // gone or unreadable: its parent's listing decides what happens to it
    if (::fstat(dirFd, &listing.status) != 0) {
        ::close(dirFd);
        return listing;
    }
    listing.opened = true;
    if (!withEntries) {
        ::close(dirFd);
        return listing;
    }
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return listing;
    }
    listing.listed = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) continue;
        struct stat st {};
        if (::fstatat(dirFd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        FileIndexCrawler::Listing::Entry& out = listing.entries.emplace_back();
        out.name = raw;
        out.folded = NameFolding::foldUtf8(out.name);
        out.folder = S_ISDIR(st.st_mode);
        out.mtime = modificationTime(st);
        out.size = static_cast<std::int64_t>(st.st_size);
        out.tree = ContentTypes::treeForEntry(out.name, out.folder);
    }
    ::closedir(dir);
    return listing;
}

FileIndexCrawler::Listing readFolder(const std::string& path, bool isRoot, bool withEntries) {
    std::string parentPath;
    int parentFd = -1;
    FileIndexCrawler::Listing listing = readFolder(openFolder(path, isRoot, parentPath, parentFd), withEntries);
    if (parentFd >= 0) ::close(parentFd);
    return listing;
}

// How many folders ahead of the writer the crawl pool reads, and how many one task reads.
constexpr std::size_t readAhead = 512;
constexpr std::size_t batchFolders = 32;

} // namespace

void FileIndexCrawler::readAheadFrom(std::deque<Work>& queue, std::size_t& scheduled) {
    // A batch goes out once it is full, or at once when the writer is about to wait for its first folder.
    for (;;) {
        const std::size_t window = std::min(queue.size(), readAhead);
        if (scheduled >= window || (scheduled > 0 && window - scheduled < batchFolders)) return;
        auto batch = std::make_shared<ReadBatch>();
        for (; scheduled < window && batch->folders.size() < batchFolders; ++scheduled) {
            Work& work = queue[scheduled];
            work.batch = batch;
            work.slot = batch->folders.size();
            batch->folders.push_back({work.path, work.item.parent == 0, !work.known || work.force});
        }
        pool_.start([batch, this] {
            std::vector<Listing> listings(batch->folders.size());
            std::string parentPath;
            int parentFd = -1;
            for (std::size_t i = 0; i < listings.size() && !stopping_; ++i) {
                const ReadBatch::Folder& folder = batch->folders[i];
                listings[i] = readFolder(openFolder(folder.path, folder.isRoot, parentPath, parentFd),
                                         folder.withEntries);
            }
            if (parentFd >= 0) ::close(parentFd);
            std::lock_guard guard(batch->lock);
            batch->listings = std::move(listings);
            batch->done = true;
            batch->ready.notify_one();
        });
    }
}

void FileIndexCrawler::walk(std::deque<Work> queue, bool recurseKnown) {
    // Breadth first, so that the order folders are read ahead in is the order they are stored in.
    std::size_t scheduled = 0; // folders at the front of the queue already handed to a batch
    while (!queue.empty() && !stopping_ && !failed_) {
        readAheadFrom(queue, scheduled);
        Work work = std::move(queue.front());
        queue.pop_front();
        --scheduled;
        // Removed meanwhile with a folder above it (listed again in the same rescan).
        if (removed_.count(work.item.id)) continue;

        Listing listing;
        {
            ReadBatch& batch = *work.batch;
            std::unique_lock guard(batch.lock);
            batch.ready.wait(guard, [&] { return batch.done; });
            listing = std::move(batch.listings[work.slot]);
        }
        work.batch.reset();
        if (!listing.opened) continue;
        const struct stat& st = listing.status;
        // Seen already in this walk: a bind mount or similar loop.
        if (!visited_.insert({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)})
                 .second)
            continue;
        if (watchFolder) watchFolder(work.item.id, work.path);
        const double folderTime = modificationTime(st);
        const bool list = !work.known || work.force || folderTime != work.item.mtime;

        if (!list) {
            if (!recurseKnown) continue;
            for (FileIndexStore::Item& child : store_.children(work.item.id)) {
                if (!child.folder) continue;
                std::string childPath = work.path + '/' + child.name;
                if (!shouldDescend(child.name, childPath) || isOtherRoot(childPath)) continue;
                queue.push_back({std::move(child), std::move(childPath), true, false, nullptr, 0});
            }
            continue;
        }
        if (!listing.listed) listing = readFolder(work.path, work.item.parent == 0, true);
        if (!listing.listed) continue;

        std::unordered_map<std::string, FileIndexStore::Item> known;
        if (work.known)
            for (FileIndexStore::Item& child : store_.children(work.item.id))
                known.emplace(child.name, std::move(child));

        for (Listing::Entry& entry : listing.entries) {
            const bool isFolder = entry.folder;
            // Only folders need their path: to be entered, or skipped as another root or an excluded folder.
            std::string childPath;
            if (isFolder) {
                childPath = work.path + '/' + entry.name;
                // Another root below this one indexes itself.
                if (isOtherRoot(childPath)) continue;
            }
            const double mtime = entry.mtime;
            const std::int64_t size = isFolder ? 0 : entry.size;

            auto it = known.find(entry.name);
            if (it != known.end() && it->second.folder == isFolder) {
                FileIndexStore::Item item = std::move(it->second);
                known.erase(it);
                if (!isFolder && (item.mtime != mtime || item.size != size)) {
                    item.mtime = mtime;
                    item.size = size;
                    changed(item);
                }
                if (isFolder && recurseKnown && shouldDescend(entry.name, childPath))
                    queue.push_back({std::move(item), std::move(childPath), true, false, nullptr, 0});
                continue;
            }
            if (it != known.end()) {
                // A file became a folder or the other way round.
                remove(it->second.id);
                known.erase(it);
            }
            FileIndexStore::Item item;
            item.parent = work.item.id;
            item.name = std::move(entry.name);
            item.folded = std::move(entry.folded);
            // A folder gets its own time only once its contents are read: a walk cut short leaves it
            // looking changed, so the next walk reads it instead of taking it for known and complete.
            item.mtime = isFolder ? unreadFolderTime : mtime;
            item.size = size;
            item.folder = isFolder;
            item.tree = entry.tree;
            const bool descend = isFolder && shouldDescend(item.name, childPath);
            item.id = add(item, descend);
            if (descend && item.id != 0)
                queue.push_back({std::move(item), std::move(childPath), false, false, nullptr, 0});
        }
        for (auto& [name, gone] : known)
            remove(gone.id);
        if (folderTime != work.item.mtime) {
            work.item.mtime = folderTime;
            changed(work.item);
        }
        flush(false);
    }
}

std::size_t FileIndexCrawler::retype() {
    std::vector<FileIndexStore::Item> changedItems;
    store_.forEachItem([&](const FileIndexStore::Item& item) {
        if (item.parent == 0 || stopping_) return;
        const std::uint8_t tree = ContentTypes::treeForEntry(item.name, item.folder);
        if (tree == item.tree) return;
        changedItems.push_back(item);
        changedItems.back().tree = tree;
    });
    if (changedItems.empty() || stopping_) return 0;
    beginWrite();
    for (const FileIndexStore::Item& item : changedItems) {
        if (stopping_ || failed_) break;
        store_.setTypes(item.id, item.tree);
        pending_.push_back({false, entryFor(item)});
        flush(false);
    }
    endWrite();
    return changedItems.size();
}

QString FileIndexCrawler::extractText(const std::string& path, std::uint8_t tree, bool pdfAllowed) {
    if (tree & ContentTypes::pdf) return pdfAllowed ? pdfText(path) : QString();
    if (tree & ContentTypes::text) return readTextFile(path);
    return {};
}

bool FileIndexCrawler::indexTexts(int limit) {
    const std::vector<FileIndexStore::Item> due = store_.textsDue(limit);
    if (due.empty()) return false;
    std::vector<std::pair<FileIndexStore::Item, std::string>> work;
    {
        const NameTable::View view = table_.view();
        for (const FileIndexStore::Item& item : due) {
            const NameTable::Row* row = view.rowForId(item.id);
            work.emplace_back(item, row ? view.path(*row) : std::string());
        }
    }
    beginWrite();
    for (const auto& [item, path] : work) {
        if (stopping_) break;
        // A file not (yet) in the name table is marked all the same, so it is not picked again and again.
        const QString text = path.empty() || item.size == 0
                                 ? QString()
                                 : extractText(path, item.tree, settings_.extractPdfText);
        store_.setText(item.id, item.mtime, text);
    }
    endWrite();
    return static_cast<int>(due.size()) == limit && !stopping_;
}
