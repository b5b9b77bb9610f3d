#pragma once

#include "Platform/FileIndex/FileIndexStore.h"
#include "Platform/FileIndex/NameTable.h"

#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Walks the index roots and brings the store and the name table in step with the disk. A folder whose
// modification time is unchanged is not listed again (only its known sub-folders are visited), so a
// rescan of an unchanged home costs one stat per folder. Writes go to the store in batches; each committed
// batch is then applied to the name table, so queries see the index grow while it is built.
//
// Runs on the index's writer thread only.
class FileIndexCrawler {
public:
    struct Settings {
        std::vector<std::string> roots;    // absolute, clean paths
        std::vector<std::string> excluded; // folders never entered (the cache folder, the Trash)
        bool extractPdfText = true;        // when pdftotext is installed
    };

    FileIndexCrawler(FileIndexStore& store, NameTable& table, Settings settings,
                     const std::atomic<bool>& stopping);
    ~FileIndexCrawler();

    // One folder as read from the disk.
    struct Listing;

    // Called for every folder the crawl visits, and for every folder it removes.
    std::function<void(std::uint32_t id, const std::string& path)> watchFolder;
    std::function<void(std::uint32_t id)> unwatchFolder;
    // Entries written so far in the current walk.
    std::function<void(std::size_t entries)> progress;

    // All roots, incrementally (a first crawl when the store is empty).
    void sync();
    // Lists these folders again (after change events); new sub-folders are crawled, known ones are not.
    void rescan(const std::vector<std::uint32_t>& folderIds);
    // The folders whose time on disk differs from the one in the name table, found with one lstat per
    // folder in parallel: what a refresh has to read. Folders a walk found but never read (a first build
    // cut short) are among them, so rescanning them resumes the build where it stopped.
    std::vector<std::uint32_t> outOfDateFolders() const;
    // Every folder the index enters, for watching (id, path).
    std::vector<std::pair<std::uint32_t, std::string>> enteredFolders() const;
    // Computes every item's type again (the MIME data changed); answers how many changed.
    std::size_t retype();
    // Indexes the text of up to `limit` files whose contents are due; true when more are waiting.
    bool indexTexts(int limit);

    std::size_t entriesWritten() const { return written_; }

    // Every committed batch that changes items raises the store's generation by one. The crawler expects
    // the generation its name table reflects; a different one means another process wrote meanwhile.
    void expectGeneration(std::uint64_t generation) { generation_ = generation; }
    std::uint64_t generation() const { return generation_; }
    bool sawForeignChanges() const { return foreignChanges_; }
    void clearForeignChanges() { foreignChanges_ = false; }
    // The text read per file is capped: the first words of a document are what a search finds it by.
    static constexpr std::size_t textCap = 256 * 1024;
    static QString extractText(const std::string& path, std::uint8_t tree, bool pdfAllowed);

private:
    struct ReadBatch;
    struct Work {
        FileIndexStore::Item item; // the folder itself
        std::string path;
        bool known = false; // in the store before this walk
        bool force = false; // list even when its modification time is unchanged
        std::shared_ptr<ReadBatch> batch; // read ahead in this batch, at `slot`
        std::size_t slot = 0;
    };

    // Hands the next folders of the queue to the crawl pool, many to a task.
    void readAheadFrom(std::deque<Work>& queue, std::size_t& scheduled);

    void walk(std::deque<Work> queue, bool recurseKnown);
    bool entered(const NameTable::Row& row, std::string_view path) const;
    bool shouldDescend(std::string_view name, std::string_view path) const;
    bool isOtherRoot(std::string_view path) const;
    // Stores a new item; its names are moved into the name table unless `keepNames`.
    std::uint32_t add(FileIndexStore::Item& item, bool keepNames);
    void changed(const FileIndexStore::Item& item);
    void remove(std::uint32_t id);
    void flush(bool force);
    void finishWalk();
    // Every job that writes opens its transaction with beginWrite() and ends it with endWrite(), which
    // commits what is pending (raising the generation when items changed) and notes a failed write.
    void beginWrite();
    void endWrite();

    FileIndexStore& store_;
    NameTable& table_;
    Settings settings_;
    const std::atomic<bool>& stopping_;
    std::vector<NameTable::Change> pending_;
    std::chrono::steady_clock::time_point lastFlush_;
    bool inTransaction_ = false;
    std::size_t written_ = 0;
    std::uint64_t generation_ = 0;
    bool foreignChanges_ = false;
    bool failed_ = false;                                       // a write failed in this walk
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited_; // (device, inode) of folders in this walk
    std::unordered_set<std::uint32_t> removed_;                 // ids removed in this walk
    QThreadPool pool_;
};
