#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <sqlite3.h>

// The durable store of the file index: one SQLite database in WAL mode, so one writer and any number of
// readers work at once. Every value goes in as a bound parameter; no text from a file name or a query is
// ever part of a statement.
//
// A store object is one connection and is used by one thread at a time.
class FileIndexStore {
public:
    struct Item {
        std::uint32_t id = 0;
        std::uint32_t parent = 0;
        std::string name;   // a root's name is its full path
        std::string folded; // kept in the name table only (the store derives nothing from it)
        double mtime = 0;
        std::int64_t size = 0;
        bool folder = false;
        std::uint8_t tree = 0;
    };

    // Opens (and creates) the database. On failure returns null and sets error (the message names the
    // file); `damaged` tells whether the file is damaged rather than out of reach.
    static std::unique_ptr<FileIndexStore> open(const QString& path, QString* error, bool* damaged = nullptr);
    ~FileIndexStore();
    FileIndexStore(const FileIndexStore&) = delete;
    FileIndexStore& operator=(const FileIndexStore&) = delete;

    std::optional<QString> meta(const QString& key);
    void setMeta(const QString& key, const QString& value);

    void begin();
    // Commits, or rolls back when a write in the transaction failed (see takeWriteFailure).
    void commit();
    // Hands the page cache back (after a first build it holds pages that will not be read again soon).
    void releaseMemory();
    // For building an index from nothing: commits are not synced to disk, the log is folded into the
    // database less often and the page cache is larger (4 MB otherwise: the name table answers most
    // queries, and the database's pages stay in the system's page cache anyway). A crash meanwhile costs at
    // most this build, which starts again anyway (the index is marked built only once it is done). Switched
    // off again, the usual safety returns.
    void setBulkLoading(bool on);
    void setMaxPages(int pages);

    std::vector<Item> children(std::uint32_t parent);
    std::optional<std::uint32_t> childNamed(std::uint32_t parent, const std::string& name);
    std::uint32_t insert(const Item& item);
    void update(std::uint32_t id, double mtime, std::int64_t size);
    void setTypes(std::uint32_t id, std::uint8_t tree);
    // Removes the item and everything below it; answers the removed ids.
    std::vector<std::uint32_t> removeSubtree(std::uint32_t id);
    // Every item in id order, for loading the name table (without the folded name: fold it).
    void forEachItem(const std::function<void(const Item&)>& visit);
    std::int64_t itemCount();

    // Files whose text is due: text or PDF, contents not indexed as of the file's modification time.
    std::vector<Item> textsDue(int limit);
    std::int64_t textsDueCount();
    // Stores the text (empty: none) and marks the file's contents as of its modification time. The word
    // index keeps no copy of the text; what it takes to remove it again (the text's distinct terms) is
    // kept compressed beside it.
    void setText(std::uint32_t id, double mtime, const QString& text);
    // Ids of items whose text matches the FTS5 query expression (passed as a bound parameter).
    std::vector<std::uint32_t> matchText(const QString& ftsQuery);

    // SQLite's quick check of every page: empty when the database is sound, else its first complaint;
    // nullopt when `stop` was set meanwhile (the check is then left for later).
    std::optional<QString> quickCheck(const std::atomic<bool>& stop);

    // Set once any statement met a damaged database (SQLITE_CORRUPT, SQLITE_NOTADB): the owner sets the
    // file aside and builds anew.
    bool damaged() const { return damaged_; }
    // The first failed write since the last call (a full disk, a read-only file), with SQLite's message;
    // empty when every write went through.
    QString takeWriteFailure();
    bool writeFailed() const { return !writeFailure_.isEmpty(); }

private:
    explicit FileIndexStore(sqlite3* db) : db_(db) {}
    sqlite3_stmt* prepare(const char* sql);
    void exec(const char* sql);
    void openTokenizer();
    QByteArray distinctTerms(const QByteArray& utf8);
    // The packed terms as a text of words, as the word index takes them to remove a text.
    static QByteArray termsText(const QByteArray& packed);
    void dropText(std::uint32_t id);
    // sqlite3_step, noting damage and failed writes.
    int step(sqlite3_stmt* s);
    void note(int rc);

    sqlite3* db_;
    bool damaged_ = false;
    fts5_tokenizer tokenizerMethods_{};
    fts5_tokenizer* tokenizerApi_ = nullptr;
    Fts5Tokenizer* tokenizer_ = nullptr;
    QString writeFailure_;
    std::vector<std::pair<const char*, sqlite3_stmt*>> statements_;
};
