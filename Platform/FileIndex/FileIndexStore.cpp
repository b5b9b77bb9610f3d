/*
 * Keeps the indexed folders and files, and the words of their texts, in one SQLite database.
 * open() brings a connection to the current layout; row reads and writes then run through
 * statements cached by prepare() and executed by step(), which notes damage and failed writes in
 * members. Writes belong between begin() and commit(): a noted write failure turns the commit into
 * a rollback and blocks further writes until takeWriteFailure() clears it. An item, its word index
 * row and its packed term list share one id, and dropText() needs that term list to take a text
 * out of the word index again.
 */
#include "Platform/FileIndex/FileIndexStore.h"

#include "Platform/FileIndex/ContentTypes.h"
#include "Platform/Log.h"

#include <QByteArray>
#include <set>
#include <sqlite3.h>
#include <string_view>
#include <utility>

namespace {

// Bumped when the layout changes; an index of another version is dropped and rebuilt (it is a cache).
constexpr int schemaVersion = 8;

// Run at each open, so a changed definition here reaches an existing database only together with a
// new schemaVersion. A fresh item has a NULL textmtime and is therefore due if its types ask for
// text. The word index is contentless with detail = none: it knows only which rows hold a term,
// not where or how often, which is why a list of distinct terms is enough to remove a text.
const char* const schema = R"sql(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS items(
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  mtime REAL NOT NULL,
  size INTEGER NOT NULL,
  folder INTEGER NOT NULL,
  types INTEGER NOT NULL,
  textmtime REAL);
CREATE INDEX IF NOT EXISTS items_parent ON items(parent);
CREATE INDEX IF NOT EXISTS items_textdue ON items(id)
  WHERE folder = 0 AND (types & 132) != 0 AND (textmtime IS NULL OR textmtime != mtime);
CREATE VIRTUAL TABLE IF NOT EXISTS contents USING fts5(body, content = '', columnsize = 0, detail = none,
  tokenize = 'unicode61 remove_diacritics 2');
CREATE TABLE IF NOT EXISTS texts(id INTEGER PRIMARY KEY, terms BLOB NOT NULL);
)sql";

// Makes a cached statement ready for its next use on every way out of the scope. A statement left
// on a row would hold its read open and refuse new bindings; bindings left in place could point to
// SQLITE_STATIC buffers that are gone. Buffers bound that way have to be declared before this
// object, so that they are destroyed after it.
class Reset {
public:
    explicit Reset(sqlite3_stmt* s) : s_(s) {}
    ~Reset() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }

private:
    sqlite3_stmt* s_;
};

// The text must outlive the statement's step (every caller binds, steps and resets in one scope).
void bindText(sqlite3_stmt* s, int index, const std::string& text) {
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// SQLITE_TRANSIENT makes SQLite take its own copy, since the UTF-8 buffer ends with this function.
void bindText(sqlite3_stmt* s, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(s, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* s, int column) {
    // The text is asked for before its length: sqlite3_column_bytes then counts the bytes of the
    // UTF-8 form just produced. A NULL column becomes an empty string.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

// The low byte of an extended code is its primary code: SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff
// gives 11, SQLITE_CORRUPT.
bool isDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// An I/O error counts here whether it came from reading or writing, as the primary code does not
// tell them apart. A busy database or a broken constraint does not count.
bool isWriteFailure(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_READONLY || primary == SQLITE_IOERR ||
           primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

} // namespace

std::unique_ptr<FileIndexStore> FileIndexStore::open(const QString& path, QString* error, bool* damaged) {
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    int rc = sqlite3_open_v2(file.constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (damaged) *damaged = false;
    // Message and error code are read before the close, because both belong to the connection.
    // SQLite usually hands out a handle even when opening fails, and it has to be closed too;
    // without one, rc is the only source left.
    auto fail = [&](const QString& what) -> std::unique_ptr<FileIndexStore> {
        if (error)
            *error = what + QStringLiteral(" (") + path + QStringLiteral("): ") +
                     QString::fromUtf8(db ? sqlite3_errmsg(db) : "?");
        if (damaged) *damaged = isDamage(db ? sqlite3_extended_errcode(db) : rc);
        if (db) sqlite3_close_v2(db);
        return nullptr;
    };
    if (rc != SQLITE_OK) return fail(QStringLiteral("Dateiindex nicht zu öffnen"));
    // Another process (the running program and a command line) may write at the same moment.
    sqlite3_busy_timeout(db, 10000);
    char* message = nullptr;
    // SQLite reads the file's header lazily, so a file that is no database is usually noticed here
    // rather than in sqlite3_open_v2. WAL mode stays with the file; the other settings hold for
    // this connection and are set at each open.
    rc = sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; "
                      "PRAGMA cache_size=-4096;",
                      nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK) return fail(QStringLiteral("Dateiindex nicht lesbar"));

    sqlite3_stmt* version = nullptr;
    // A new database answers 0, SQLite's default, and so takes the same path as one with an old
    // layout: the drops find nothing and the tables are created below.
    int found = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK &&
        sqlite3_step(version) == SQLITE_ROW)
        found = sqlite3_column_int(version, 0);
    // Finalized before the tables are dropped: VACUUM does not run while another statement of the
    // connection is active.
    sqlite3_finalize(version);
    if (found != schemaVersion) {
        rc = sqlite3_exec(
            db,
            "DROP TABLE IF EXISTS contents; DROP TABLE IF EXISTS texts; DROP TABLE IF EXISTS items; "
            "DROP TABLE IF EXISTS meta;",
            nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(QStringLiteral("Dateiindex nicht zu erneuern"));
        // The pages of the old layout go back to the file system instead of staying as free pages.
        sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
    }
    rc = sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(QStringLiteral("Dateiindex nicht anzulegen"));
    // Written after the tables exist. If the process ends before this, the next open still finds
    // the old number and starts the rebuild over.
    if (found != schemaVersion) {
        const std::string set = "PRAGMA user_version=" + std::to_string(schemaVersion);
        sqlite3_exec(db, set.c_str(), nullptr, nullptr, nullptr);
    }
    // From here on the store owns the connection and its destructor closes it; fail() would close
    // it a second time.
    std::unique_ptr<FileIndexStore> store(new FileIndexStore(db));
    store->openTokenizer();
    return store;
}

// Creates the tokenizer that distinctTerms() runs. Each early return leaves tokenizer_ null, which
// distinctTerms() and the destructor check. The arguments have to stay the same as in the schema's
// tokenize option, or the terms kept for removal would differ from those in the word index.
void FileIndexStore::openTokenizer() {
    // The word index's own tokenizer, through the FTS5 interface, with the table's arguments.
    fts5_api* api = nullptr;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT fts5(?1)", -1, &s, nullptr) != SQLITE_OK) return;
    // FTS5 hands out its interface by writing to a pointer bound under exactly this type name; api
    // stays null if that does not happen.
    sqlite3_bind_pointer(s, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(s);
    sqlite3_finalize(s);
    if (!api) return;
    void* context = nullptr;
    fts5_tokenizer methods{};
    if (api->xFindTokenizer(api, "unicode61", &context, &methods) != SQLITE_OK) return;
    const char* arguments[] = {"remove_diacritics", "2"};
    Fts5Tokenizer* tokenizer = nullptr;
    if (methods.xCreate(context, arguments, 2, &tokenizer) != SQLITE_OK) return;
    tokenizerMethods_ = methods;
    // Points into this object, which holds because a store can be neither copied nor moved.
    tokenizerApi_ = &tokenizerMethods_;
    tokenizer_ = tokenizer;
}

// The tokenizer and the statements go first, since both depend on the open connection.
FileIndexStore::~FileIndexStore() {
    if (tokenizer_) tokenizerMethods_.xDelete(tokenizer_);
    for (auto& [sql, s] : statements_)
        sqlite3_finalize(s);
    sqlite3_close_v2(db_);
}

// The lookup compares addresses, not characters, so sql has to be a string literal or otherwise
// live unchanged as long as the store. Text built at run time could reuse an address and get the
// wrong statement; that is why setMaxPages() goes through sqlite3_exec instead. The store keeps
// ownership, so callers reset the result but do not finalize it. Null means the statement could
// not be prepared.
sqlite3_stmt* FileIndexStore::prepare(const char* sql) {
    // Statements are keyed by their (static) text: prepared once per connection.
    for (auto& [text, s] : statements_)
        if (text == sql) return s;
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) {
        note(rc);
        Log::write(QStringLiteral("Dateiindex: Anweisung nicht vorbereitet: ") +
                   QString::fromUtf8(sqlite3_errmsg(db_)));
        return nullptr;
    }
    statements_.emplace_back(sql, s);
    return s;
}

// Reports nothing to the caller; a failure shows only in what step() notes.
void FileIndexStore::exec(const char* sql) {
    sqlite3_stmt* s = prepare(sql);
    if (!s) return;
    Reset reset(s);
    step(s);
}

// Reading goes on after a failed write. BEGIN IMMEDIATE counts as a writing statement for SQLite,
// so begin() is refused as well until takeWriteFailure() has been called, while COMMIT and
// ROLLBACK count as read-only.
int FileIndexStore::step(sqlite3_stmt* s) {
    // After a failed write nothing more is written until the failure is taken: SQLite may have rolled
    // the whole transaction back on its own, and each later statement would then be stored by itself.
    if (writeFailed() && !sqlite3_stmt_readonly(s)) return SQLITE_ABORT;
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) note(sqlite3_extended_errcode(db_));
    return rc;
}

// Damage stays noted for the life of the store. Of several write failures the first is kept, since
// later ones tend to be its consequences. The text doubles as the flag that writeFailed() tests.
void FileIndexStore::note(int rc) {
    if (isDamage(rc))
        damaged_ = true;
    else if (isWriteFailure(rc) && writeFailure_.isEmpty())
        writeFailure_ = QString::fromUtf8(sqlite3_errstr(rc));
}

// Emptying the text also lets step() write again, so it is to be called after commit() has rolled
// back, not within the failed transaction.
QString FileIndexStore::takeWriteFailure() {
    return std::exchange(writeFailure_, QString());
}

// Answers nullopt both for a missing key and for a failed read; a stored empty value comes back as
// an empty string.
std::optional<QString> FileIndexStore::meta(const QString& key) {
    sqlite3_stmt* s = prepare("SELECT value FROM meta WHERE key = ?1");
    if (!s) return std::nullopt;
    Reset reset(s);
    bindText(s, 1, key);
    if (step(s) != SQLITE_ROW) return std::nullopt;
    return QString::fromStdString(columnText(s, 0));
}

void FileIndexStore::setMeta(const QString& key, const QString& value) {
    sqlite3_stmt* s = prepare("INSERT INTO meta(key, value) VALUES(?1, ?2) "
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!s) return;
    Reset reset(s);
    bindText(s, 1, key);
    bindText(s, 2, value);
    step(s);
}

// Takes the write lock at once, so waiting for another writer happens here under the busy timeout.
// A plain BEGIN would ask for it at the first write, where a transaction that has already read can
// be turned away without waiting.
void FileIndexStore::begin() {
    exec("BEGIN IMMEDIATE");
}

void FileIndexStore::releaseMemory() {
    sqlite3_db_release_memory(db_);
}
// To be called outside a transaction, as SQLite refuses to change synchronous within one. Negative
// cache sizes are in KiB: -16384 is 16 MB. The values for switching off repeat those set in open()
// and have to change with them.
void FileIndexStore::setBulkLoading(bool on) {
    sqlite3_exec(db_,
                 on ? "PRAGMA synchronous=OFF; PRAGMA wal_autocheckpoint=16384; PRAGMA cache_size=-16384;"
                    : "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=1000; PRAGMA cache_size=-4096;",
                 nullptr, nullptr, nullptr);
}

void FileIndexStore::commit() {
    // A write that failed (a full disk) undoes its transaction whole. Kept in part, a folder could be
    // stored with its time (as read) but only some of its entries, and no later walk would read it again.
    if (writeFailed()) {
        // Autocommit is on when no transaction is open, which is the case if SQLite has already
        // rolled back by itself; a ROLLBACK would then be an error. The failure stays noted for
        // the caller to take.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    exec("COMMIT");
    // A commit that failed (a full disk) leaves the transaction open; the next one must be able to begin.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Growth beyond the limit fails with SQLITE_FULL and so takes the same way as a full disk: noted
// by step(), rolled back by commit().
void FileIndexStore::setMaxPages(int pages) {
    const std::string pragma = "PRAGMA max_page_count=" + std::to_string(pages);
    sqlite3_exec(db_, pragma.c_str(), nullptr, nullptr, nullptr);
}

std::vector<FileIndexStore::Item> FileIndexStore::children(std::uint32_t parent) {
    std::vector<Item> out;
    sqlite3_stmt* s = prepare("SELECT id, name, mtime, size, folder, types FROM items WHERE parent = ?1");
    if (!s) return out;
    Reset reset(s);
    sqlite3_bind_int64(s, 1, parent);
    while (step(s) == SQLITE_ROW) {
        Item item;
        item.id = static_cast<std::uint32_t>(sqlite3_column_int64(s, 0));
        item.parent = parent;
        item.name = columnText(s, 1);
        item.mtime = sqlite3_column_double(s, 2);
        item.size = sqlite3_column_int64(s, 3);
        item.folder = sqlite3_column_int(s, 4) != 0;
        item.tree = static_cast<std::uint8_t>(sqlite3_column_int(s, 5));
        out.push_back(std::move(item));
    }
    return out;
}

std::optional<std::uint32_t> FileIndexStore::childNamed(std::uint32_t parent, const std::string& name) {
    sqlite3_stmt* s = prepare("SELECT id FROM items WHERE parent = ?1 AND name = ?2");
    if (!s) return std::nullopt;
    Reset reset(s);
    sqlite3_bind_int64(s, 1, parent);
    bindText(s, 2, name);
    if (step(s) != SQLITE_ROW) return std::nullopt;
    return static_cast<std::uint32_t>(sqlite3_column_int64(s, 0));
}

// Answers the new id, or 0 on failure. SQLite numbers rows of a table without negative ids from 1,
// so 0 stays free, and as a parent it marks a root.
std::uint32_t FileIndexStore::insert(const Item& item) {
    sqlite3_stmt* s = prepare("INSERT INTO items(parent, name, mtime, size, folder, types) "
                              "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    if (!s) return 0;
    Reset reset(s);
    sqlite3_bind_int64(s, 1, item.parent);
    bindText(s, 2, item.name);
    sqlite3_bind_double(s, 3, item.mtime);
    sqlite3_bind_int64(s, 4, item.size);
    sqlite3_bind_int(s, 5, item.folder ? 1 : 0);
    sqlite3_bind_int(s, 6, item.tree);
    if (step(s) != SQLITE_DONE) return 0;
    return static_cast<std::uint32_t>(sqlite3_last_insert_rowid(db_));
}

// Leaves textmtime alone, and that is what makes a changed text due again: with mtime and
// textmtime both 100, an update to 120 makes them differ, and textsDue() lists the file until
// setText() stores 120.
void FileIndexStore::update(std::uint32_t id, double mtime, std::int64_t size) {
    sqlite3_stmt* s = prepare("UPDATE items SET mtime = ?2, size = ?3 WHERE id = ?1");
    if (!s) return;
    Reset reset(s);
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_double(s, 2, mtime);
    sqlite3_bind_int64(s, 3, size);
    step(s);
}

void FileIndexStore::setTypes(std::uint32_t id, std::uint8_t tree) {
    sqlite3_stmt* s = prepare("UPDATE items SET types = ?2 WHERE id = ?1");
    if (!s) return;
    Reset reset(s);
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_int(s, 2, tree);
    step(s);
}

// The ids are gathered completely before the first deletion, so the recursive query does not walk
// a table that is changing under it. The list begins with id itself, even if no such item exists.
std::vector<std::uint32_t> FileIndexStore::removeSubtree(std::uint32_t id) {
    std::vector<std::uint32_t> ids;
    sqlite3_stmt* s =
        prepare("WITH RECURSIVE below(id) AS (SELECT ?1 UNION ALL "
                "SELECT items.id FROM items JOIN below ON items.parent = below.id) SELECT id FROM below");
    if (!s) return ids;
    {
        Reset reset(s);
        sqlite3_bind_int64(s, 1, id);
        while (step(s) == SQLITE_ROW)
            ids.push_back(static_cast<std::uint32_t>(sqlite3_column_int64(s, 0)));
    }
    sqlite3_stmt* item = prepare("DELETE FROM items WHERE id = ?1");
    for (std::uint32_t gone : ids) {
        // Folders and files without a stored text have no row in texts, and the call returns after
        // one lookup.
        dropText(gone);
        if (!item) continue;
        Reset reset(item);
        sqlite3_bind_int64(item, 1, gone);
        step(item);
    }
    return ids;
}

// The same Item is filled anew for each row, so visit has to copy what it wants to keep. The
// statement stays active during the visits; calling this method again from within one would
// disturb the walk.
void FileIndexStore::forEachItem(const std::function<void(const Item&)>& visit) {
    sqlite3_stmt* s = prepare("SELECT id, parent, name, mtime, size, folder, types FROM items ORDER BY id");
    if (!s) return;
    Reset reset(s);
    Item item;
    while (step(s) == SQLITE_ROW) {
        item.id = static_cast<std::uint32_t>(sqlite3_column_int64(s, 0));
        item.parent = static_cast<std::uint32_t>(sqlite3_column_int64(s, 1));
        item.name = columnText(s, 2);
        item.mtime = sqlite3_column_double(s, 3);
        item.size = sqlite3_column_int64(s, 4);
        item.folder = sqlite3_column_int(s, 5) != 0;
        item.tree = static_cast<std::uint8_t>(sqlite3_column_int(s, 6));
        visit(item);
    }
}

std::int64_t FileIndexStore::itemCount() {
    sqlite3_stmt* s = prepare("SELECT count(*) FROM items");
    if (!s) return 0;
    Reset reset(s);
    return step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
}

// Files leave the partial index once setText() has marked them, so repeated calls with a small
// limit work through the whole backlog. The order is not fixed. INDEXED BY makes preparing fail,
// instead of falling back to a full scan, if the condition and the index no longer match.
std::vector<FileIndexStore::Item> FileIndexStore::textsDue(int limit) {
    // The same condition as the partial index items_textdue, so that the due files are found without a
    // scan of every item (132 = text | pdf).
    static_assert((ContentTypes::text | ContentTypes::pdf) == 132);
    std::vector<Item> out;
    sqlite3_stmt* s =
        prepare("SELECT id, parent, name, mtime, size, types FROM items INDEXED BY items_textdue "
                "WHERE folder = 0 AND (types & 132) != 0 AND (textmtime IS NULL OR textmtime != mtime) "
                "LIMIT ?1");
    if (!s) return out;
    Reset reset(s);
    sqlite3_bind_int(s, 1, limit);
    while (step(s) == SQLITE_ROW) {
        Item item;
        item.id = static_cast<std::uint32_t>(sqlite3_column_int64(s, 0));
        item.parent = static_cast<std::uint32_t>(sqlite3_column_int64(s, 1));
        item.name = columnText(s, 2);
        item.mtime = sqlite3_column_double(s, 3);
        item.size = sqlite3_column_int64(s, 4);
        item.tree = static_cast<std::uint8_t>(sqlite3_column_int(s, 5));
        out.push_back(std::move(item));
    }
    return out;
}

// Repeats the condition of textsDue(); the two and the index change together.
std::int64_t FileIndexStore::textsDueCount() {
    sqlite3_stmt* s =
        prepare("SELECT count(*) FROM items INDEXED BY items_textdue "
                "WHERE folder = 0 AND (types & 132) != 0 AND (textmtime IS NULL OR textmtime != mtime)");
    if (!s) return 0;
    Reset reset(s);
    return step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
}

// The old text is taken out first, as its terms would otherwise keep matching this id. An empty
// text adds nothing but is still marked, so the file does not come up as due again. If the item's
// mtime has moved on from the one passed here, the two differ and the file stays due.
void FileIndexStore::setText(std::uint32_t id, double mtime, const QString& text) {
    dropText(id);
    if (!text.isEmpty()) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_stmt* add = prepare("INSERT INTO contents(rowid, body) VALUES(?1, ?2)");
        sqlite3_stmt* record = prepare("INSERT INTO texts(id, terms) VALUES(?1, ?2)");
        const QByteArray terms = qCompress(distinctTerms(utf8), 9);
        if (add && record) {
            {
                // The inner scope resets this statement before the next one runs. utf8 and terms
                // are bound without a copy and outlive both.
                Reset reset(add);
                sqlite3_bind_int64(add, 1, id);
                sqlite3_bind_text(add, 2, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
                step(add);
            }
            Reset reset(record);
            sqlite3_bind_int64(record, 1, id);
            sqlite3_bind_blob(record, 2, terms.constData(), static_cast<int>(terms.size()), SQLITE_STATIC);
            step(record);
        }
    }
    sqlite3_stmt* mark = prepare("UPDATE items SET textmtime = ?2 WHERE id = ?1");
    if (mark) {
        Reset reset(mark);
        sqlite3_bind_int64(mark, 1, id);
        sqlite3_bind_double(mark, 2, mtime);
        step(mark);
    }
}

QByteArray FileIndexStore::distinctTerms(const QByteArray& utf8) {
    // The terms exactly as the word index holds them (folded by its own tokenizer), each once, sorted:
    // taking a text out of a word index that keeps no copy of it needs only these.
    std::set<std::string> terms;
    if (tokenizer_ && utf8.size() > 0) {
        tokenizerApi_->xTokenize(tokenizer_, &terms, FTS5_TOKENIZE_DOCUMENT, utf8.constData(),
                                 static_cast<int>(utf8.size()),
                                 [](void* context, int, const char* token, int length, int, int) {
                                     // emplace on a set drops repeats and keeps the terms in byte
                                     // order, which the packing below relies on.
                                     static_cast<std::set<std::string>*>(context)->emplace(
                                         token, static_cast<std::size_t>(length));
                                     return SQLITE_OK;
                                 });
    }
    // Sorted terms share their beginnings: each is kept as the length it shares with the one before, the
    // rest, and a NUL (no term holds one).
    QByteArray out;
    std::string_view previous;
    for (const std::string& term : terms) {
        std::size_t shared = 0;
        // The limit of 255 lets the count fit in one byte. For "index" and "indexes" the result is
        // 0, "index", NUL, then 5, "es", NUL.
        while (shared < 255 && shared < previous.size() && shared < term.size() &&
               previous[shared] == term[shared])
            ++shared;
        out.append(static_cast<char>(shared));
        out.append(term.data() + shared, static_cast<qsizetype>(term.size() - shared));
        out.append('\0');
        previous = term;
    }
    return out;
}

// Undoes the packing of distinctTerms(): each term is built from the one before it. After "index",
// the bytes 5, "es", NUL cut the term to 5 characters and add "es", and the text becomes "index
// indexes".
QByteArray FileIndexStore::termsText(const QByteArray& packed) {
    QByteArray text;
    std::string term;
    for (qsizetype at = 0; at < packed.size();) {
        // The count is taken before the search for the NUL, because a count of 0 is itself a zero
        // byte and would pass for the end of the term.
        const auto shared = static_cast<unsigned char>(packed[at++]);
        const qsizetype end = packed.indexOf('\0', at);
        if (end < 0 || shared > term.size()) break; // damaged: what was read so far
        term.resize(shared);
        term.append(packed.constData() + at, static_cast<std::size_t>(end - at));
        at = end + 1;
        if (!text.isEmpty()) text += ' ';
        text.append(term.data(), static_cast<qsizetype>(term.size()));
    }
    return text;
}

// Takes a text out of the word index and forgets its terms. A contentless FTS5 table cannot look
// up what a row held, so its 'delete' command has to be given the words; they come from texts,
// which is therefore cleared last. Without a row there, nothing is done.
void FileIndexStore::dropText(std::uint32_t id) {
    sqlite3_stmt* find = prepare("SELECT terms FROM texts WHERE id = ?1");
    if (!find) return;
    QByteArray terms;
    {
        Reset reset(find);
        sqlite3_bind_int64(find, 1, id);
        if (step(find) != SQLITE_ROW) return;
        const auto* data = static_cast<const char*>(sqlite3_column_blob(find, 0));
        // The terms are unpacked into memory of their own while the row is still current; the
        // reset that follows ends the life of SQLite's blob.
        terms = termsText(qUncompress(QByteArray(data, sqlite3_column_bytes(find, 0))));
    }
    sqlite3_stmt* remove = prepare("INSERT INTO contents(contents, rowid, body) VALUES('delete', ?1, ?2)");
    sqlite3_stmt* forget = prepare("DELETE FROM texts WHERE id = ?1");
    if (!remove || !forget) return;
    {
        Reset reset(remove);
        sqlite3_bind_int64(remove, 1, id);
        sqlite3_bind_text(remove, 2, terms.constData(), static_cast<int>(terms.size()), SQLITE_STATIC);
        step(remove);
    }
    Reset reset(forget);
    sqlite3_bind_int64(forget, 1, id);
    step(forget);
}

// The rowids are item ids, as setText() inserts them. An expression FTS5 cannot parse makes step()
// fail, which ends the loop with an empty list and is noted neither as damage nor as a failed
// write.
std::vector<std::uint32_t> FileIndexStore::matchText(const QString& ftsQuery) {
    std::vector<std::uint32_t> ids;
    sqlite3_stmt* s = prepare("SELECT rowid FROM contents WHERE contents MATCH ?1");
    if (!s) return ids;
    Reset reset(s);
    bindText(s, 1, ftsQuery);
    while (step(s) == SQLITE_ROW)
        ids.push_back(static_cast<std::uint32_t>(sqlite3_column_int64(s, 0)));
    return ids;
}

// Uses sqlite3_step directly, so an I/O error during the check does not block later writes. When
// stop is set, the handler's 1 ends the statement with SQLITE_INTERRUPT, which is not damage, and
// the outcome stays nullopt.
std::optional<QString> FileIndexStore::quickCheck(const std::atomic<bool>& stop) {
    // Asked every few thousand steps whether to give up: a check of a large index takes a while.
    sqlite3_progress_handler(
        db_, 10000, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
        const_cast<std::atomic<bool>*>(&stop));
    sqlite3_stmt* s = nullptr;
    std::optional<QString> outcome; // nullopt: not checked (stopped, or a failure that says nothing of damage)
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &s, nullptr) == SQLITE_OK) {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            // An empty QString means sound, and is not the same as nullopt, which means not
            // checked.
            outcome = answer == QLatin1String("ok") ? QString() : answer;
        } else if (isDamage(sqlite3_extended_errcode(db_))) {
            outcome = QString::fromUtf8(sqlite3_errmsg(db_));
        }
    } else if (isDamage(sqlite3_extended_errcode(db_))) {
        outcome = QString::fromUtf8(sqlite3_errmsg(db_));
    }
    sqlite3_finalize(s);
    // The handler holds the address of stop and would be asked during later statements too, so it
    // is removed before that reference can end.
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    if (outcome && !outcome->isEmpty()) damaged_ = true;
    return outcome;
}
