#include "Providers/FileProvider.h"

#include "Core/Search/Facets.h"
#include "Core/Search/LocationBonus.h"
#include "Core/Search/QueryTerms.h"
#include "Core/Search/Ranking.h"
#include "Core/Text.h"
#include "Platform/Storage/AppPaths.h"
#include "Platform/Dispatch.h"
#include "Platform/FileIndex/FileIndex.h"
#include "Platform/FileName.h"
#include "Platform/FileIndex/MetadataQuery.h"
#include "Platform/SerialQueue.h"

#include <QFile>
#include <QLatin1String>
#include <QPointer>
#include <QStringDecoder>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <latch>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

const QString providerTitle = QStringLiteral("Dateien");
const QString scoringQueueLabel = QStringLiteral("de.korlumenwerk.Tastlin.filescoring");
const QString slicePoolLabel = QStringLiteral("de.korlumenwerk.Tastlin.filescoring.parts");

// Every fragment is plain ASCII. UTF-8 never encodes anything else with ASCII bytes and UTF-16 never with
// ASCII code units, so a case-sensitive search of the UTF-16 text finds exactly what a byte-wise search
// of the path's UTF-8 bytes would find, without converting every path.
constexpr std::array<QLatin1String, 12> noiseFragments{
    QLatin1String("/Library/Developer/"),
    QLatin1String("/System/Library/"),
    QLatin1String("/Library/Caches/"),
    QLatin1String("/node_modules/"),
    QLatin1String("/.git/"),
    QLatin1String("/.build/"),
    QLatin1String("/DerivedData/"),
    QLatin1String("/site-packages/"),
    QLatin1String("/__pycache__/"),
    QLatin1String(".app/Contents/"),
    QLatin1String("/Library/Containers/"),
    QLatin1String("/Library/Group Containers/"),
};
// The same kind of place on Linux: caches, the Trash, and the sandboxes of Flatpak applications.
constexpr std::array<QLatin1String, 3> linuxNoiseFragments{
    QLatin1String("/.cache/"),
    QLatin1String("/.local/share/Trash/"),
    QLatin1String("/.var/app/"),
};

// A file found by its text but not by its name: content search in the full-text mode.
constexpr double contentMatchBase = 50;
// Answers of at least twice this many paths are scored in slices of at least this size, on at most this
// many threads.
constexpr qsizetype minimumSlice = 4096;
constexpr qsizetype maximumSlices = 8;
// Hits are made in parts of at least this many, on at most this many threads.
constexpr qsizetype minimumHitSlice = 100;
constexpr qsizetype maximumHitSlices = 4;

struct Lifetime {};

// What one search hands to the scoring queue: nothing in it is shared with the main thread.
struct ScoringJob {
    std::shared_ptr<const PathList> paths;
    QueryTerms terms;
    QueryMode mode = QueryMode::auto_;
    QString query;
    std::uint64_t token = 0;
    std::weak_ptr<ResultSink> sink;
    std::weak_ptr<const Lifetime> source;
    LocationBonus bonus{QString(), {}};
    QString home;
    std::shared_ptr<Workspace> workspace;
    // The one word of the query when it is ASCII and nothing else rates a name (no day token): ASCII names
    // are then rated straight from their bytes.
    std::string asciiWord;
    // Set when the index was asked only for names that begin with the query's one short word (see
    // narrowedForShortWord): runs the search with the whole query when the answer cannot show that
    // nothing left out would have been kept.
    std::function<void()> widen;
};

// A one- or two-letter word is in most names of a large index. When its matches by beginning alone fill
// the 400 places with ratings above anything a match further inside a name can reach (its best tier plus
// the best location bonus plus the largest boost), the whole answer would keep exactly them: the index is
// asked for those alone, and for everything only when that does not hold.
constexpr int shortWordLength = 2;
// Only where that pays: an index of this many entries, or an earlier answer of this many paths.
constexpr std::size_t largeIndex = 100000;
constexpr int largeAnswer = 10000;

std::optional<Predicate> narrowedForShortWord(const QueryTerms& terms, const Predicate& predicate) {
    if (terms.words.size() != 1 || !terms.dayTokens.isEmpty()) return std::nullopt;
    const QString& word = terms.words.front();
    if (Text::characterCount(word) > shortWordLength || word.contains(QLatin1Char('*')) ||
        word.contains(QLatin1Char('?')))
        return std::nullopt;
    const QString anywhere = QLatin1Char('*') + word + QLatin1Char('*');
    Predicate narrowed = predicate;
    // The word's clause, alone or within the conjunctions the query and the mode make.
    for (Predicate* at = &narrowed;;) {
        if (at->kind == Predicate::Kind::nameLike && at->text == anywhere) {
            at->text = word + QLatin1Char('*');
            return narrowed;
        }
        if (at->kind != Predicate::Kind::all || at->children.isEmpty()) return std::nullopt;
        at = &at->children.front();
    }
}



std::string asciiWordOf(const QueryTerms& terms) {
    if (terms.words.size() != 1 || !terms.dayTokens.isEmpty()) return {};
    const QString& word = terms.words.front();
    if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.unicode() >= 128; })) return {};
    return word.toStdString();
}

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

struct Scored {
    qsizetype index; // into the job's paths
    double score;    // without the boost
    double rank;     // score plus boost
};

// The entries come in index order, so ties broken by that order give what a stable sort by rank would.
bool better(const Scored& a, const Scored& b) {
    return a.rank != b.rank ? a.rank > b.rank : a.index < b.index;
}

// Keeps the best entries seen so far, at most the number delivered, as a heap with the worst on top: an
// answer of most of the index then costs neither the memory of all its scores nor a sort of them.
void keep(std::vector<Scored>& best, const Scored& entry) {
    constexpr auto limit = static_cast<std::size_t>(FileProvider::maxResults);
    if (best.size() < limit) {
        best.push_back(entry);
        std::push_heap(best.begin(), best.end(), better);
    } else if (better(entry, best.front())) {
        std::pop_heap(best.begin(), best.end(), better);
        best.back() = entry;
        std::push_heap(best.begin(), best.end(), better);
    }
}

// The frecency boosts of one search. They are keyed by full path, but a path is only worth building for an
// entry whose name is that of a boosted path: the names are kept as the bytes the index holds.
struct Boosts {
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    QHash<QString, double> byPath;
    std::unordered_set<std::string, NameHash, std::equal_to<>> names;

    explicit Boosts(QHash<QString, double> boosts) : byPath(std::move(boosts)) {
        for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) {
            // encode() gives back the bytes decode() made the path of: a path equals a boosted one only
            // when its name's bytes equal the boosted path's last component.
            const QByteArray bytes = FileName::encode(it.key());
            const qsizetype slash = bytes.lastIndexOf('/');
            names.insert(bytes.sliced(slash + 1).toStdString());
        }
    }
    bool mayBoost(std::string_view name) const { return names.find(name) != names.end(); }
};

// Whether the kept entries (sorted, best first) are certainly what the whole answer would keep.
bool narrowedAnswerHolds(const std::vector<Scored>& kept, const Boosts& boosts) {
    if (kept.size() < static_cast<std::size_t>(FileProvider::maxResults)) return false;
    double largestBoost = 0;
    for (double boost : boosts.byPath)
        largestBoost = std::max(largestBoost, boost);
    const double bestLeftOut =
        Ranking::Match{Ranking::Match::Kind::wordStart, 1.0}.band() + LocationBonus::highest + largestBoost;
    return kept.back().rank > bestLeftOut;
}

QString lastComponent(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString parentFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

SearchHit makeHit(const QString& path, double score, const ScoringJob& job) {
    std::optional<double> modified;
    bool isFolder = false;
    struct stat status {};
    // Not following a final symbolic link: a link is shown as what it is, and a dangling one still shows.
    if (::lstat(FileName::encode(path).constData(), &status) == 0) {
        modified = static_cast<double>(status.st_mtim.tv_sec);
        isFolder = S_ISDIR(status.st_mode);
    }
    SearchHit hit;
    hit.id = path;
    hit.title = lastComponent(path);
    hit.subtitle = AppPaths::abbreviatingHome(parentFolder(path), job.home);
    hit.score = score;
    hit.providerID = ProviderID::files;
    hit.facets = Facets::facets(path, modified, isFolder);
    // What the opening answers is not looked at: a failed start shows nothing more than a started one.
    hit.activate = [workspace = job.workspace, path] { workspace->open(path); };
    return hit;
}

// The lowercased last component of a path, written into `out` (whose storage is kept from path to path:
// a huge answer would otherwise cost two allocations per path).
void lowercasedName(QStringView path, qsizetype slash, QString& out) {
    const QStringView name = path.sliced(slash + 1);
    out.resize(name.size());
    std::copy(name.begin(), name.end(), out.data());
    out = std::move(out).toLower();
}

// A folder given as UTF-8 bytes, with a final "/", decoded straight into `out`'s kept storage (one folder
// after the other of a huge answer, without an allocation for each).
void folderWithSlash(std::string_view bytes, QStringDecoder& decoder, QString& out) {
    out.resize(static_cast<qsizetype>(bytes.size()) + 1);
    QChar* end = decoder.appendToBuffer(out.data(),
                                        QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    *end++ = QLatin1Char('/');
    out.truncate(end - out.constData());
}

// The same for a name given as UTF-8 bytes, decoded straight into `out`'s kept storage.
void lowercasedName(std::string_view bytes, QStringDecoder& decoder, QString& out) {
    out.resize(static_cast<qsizetype>(bytes.size())); // UTF-8 never takes fewer bytes than UTF-16 units
    const QChar* end = decoder.appendToBuffer(
        out.data(), QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    out.truncate(end - out.constData());
    out = std::move(out).toLower();
}

// Runs body(part, from, to) over [0, count) in `parts` parts side by side and waits for all of them; the
// calling thread takes the first. The pool's threads stay from search to search: a thread started per
// part would first have to be made and scheduled, which on a busy machine costs more than the part.
void runParts(qsizetype count, qsizetype parts,
              const std::function<void(qsizetype, qsizetype, qsizetype)>& body) {
    const auto bound = [&](qsizetype part) { return count * part / parts; };
    if (parts <= 1) {
        body(0, 0, count);
        return;
    }
    std::latch done(static_cast<std::ptrdiff_t>(parts - 1));
    QThreadPool* pool = Dispatch::concurrentPool(slicePoolLabel);
    for (qsizetype part = 1; part < parts; ++part)
        pool->start([&, part] {
            body(part, bound(part), bound(part + 1));
            done.count_down();
        });
    body(0, 0, bound(1));
    done.wait();
}

// Noise out, then the name score (or the content-match base in the full-text mode) plus the location bonus,
// for paths [from, to) in order. Full paths are only built where a rating needs one.
void scoreSlice(const ScoringJob& job, const Boosts& boosts, qsizetype from, qsizetype to,
                std::vector<Scored>& out) {
    const PathList& paths = *job.paths;
    const bool searchingContent = job.mode == QueryMode::fullText;
    out.reserve(static_cast<std::size_t>(std::min<qsizetype>(to - from, FileProvider::maxResults)));
    QString name;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The index answers a folder's entries one after another. Every noise fragment ends with a "/", so
    // whether a path is noise is decided by its folder alone: that is looked at once per run.
    // The location bonus likewise, but for the entries of home itself and above.
    constexpr int noRun = PathList::noFolder - 1;
    int lastFolder = noRun;
    QString folderText; // with its final "/"
    bool lastFolderIsNoise = false;
    std::optional<double> lastFolderBonus;
    // The rating of an entry with its name score: the location bonus (its folder's, else its path's) and
    // the boost.
    const auto rate = [&](qsizetype i, int index, double base, QString& whole) {
        const auto fullPath = [&]() -> const QString& {
            if (whole.isNull()) whole = paths.path(index);
            return whole;
        };
        const double value = base + (lastFolderBonus ? *lastFolderBonus : job.bonus(fullPath()));
        const bool boosted =
            !boosts.byPath.isEmpty() && (!whole.isNull() || boosts.mayBoost(paths.name(index)));
        keep(out, {i, value, boosted ? value + boosts.byPath.value(fullPath(), 0) : value});
    };
    for (qsizetype i = from; i < to; ++i) {
        const int index = static_cast<int>(i);
        const int folder = paths.folder(index);
        QString whole; // the full path, once something needs it
        if (folder == PathList::noFolder) {
            // An indexed root: its name is its whole path.
            whole = paths.path(index);
            const qsizetype slash = whole.lastIndexOf(QLatin1Char('/'));
            const QStringView folderView = QStringView(whole).first(slash + 1);
            lastFolder = noRun;
            lastFolderIsNoise = slash >= 0 && FileProvider::isNoise(folderView);
            lastFolderBonus = lastFolderIsNoise ? std::nullopt : job.bonus.forEntriesOf(folderView);
            if (lastFolderIsNoise) continue;
            lowercasedName(whole, slash, name);
        } else {
            if (folder != lastFolder) {
                lastFolder = folder;
                folderWithSlash(paths.folderPath(folder), decoder, folderText);
                lastFolderIsNoise = FileProvider::isNoise(folderText);
                lastFolderBonus = lastFolderIsNoise ? std::nullopt : job.bonus.forEntriesOf(folderText);
            }
            if (lastFolderIsNoise) continue;
            const std::string_view bytes = paths.name(index);
            if (!job.asciiWord.empty() && isAscii(bytes)) {
                // Most names of a large answer: no string is made for them (the same rating as below).
                const std::optional<Ranking::Match> m = Ranking::matchAscii(bytes, job.asciiWord);
                if (!m && !searchingContent) continue;
                rate(i, index, m ? m->band() : contentMatchBase, whole);
                continue;
            }
            lowercasedName(bytes, decoder, name);
        }
        std::optional<double> base = job.terms.score(name);
        if (!base) {
            if (!searchingContent) continue;
            base = contentMatchBase;
        }
        rate(i, index, *base, whole);
    }
}

// A common word finds tens of thousands of paths in a large index, a single letter most of it. They are
// scored in slices side by side; each slice's best hold the best of all, in no particular order.
std::vector<Scored> scoreAll(const ScoringJob& job, const Boosts& boosts) {
    const qsizetype count = job.paths->size();
    const qsizetype slices = std::clamp<qsizetype>(count / minimumSlice, 1, maximumSlices);
    if (slices == 1) {
        std::vector<Scored> scored;
        scoreSlice(job, boosts, 0, count, scored);
        return scored;
    }
    std::vector<std::vector<Scored>> parts(static_cast<std::size_t>(slices));
    runParts(count, slices, [&](qsizetype slice, qsizetype from, qsizetype to) {
        scoreSlice(job, boosts, from, to, parts[static_cast<std::size_t>(slice)]);
    });
    std::size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    std::vector<Scored> scored;
    scored.reserve(total);
    for (const auto& part : parts)
        scored.insert(scored.end(), part.begin(), part.end());
    return scored;
}

// The hits of the kept entries, in their order. Each asks the file system for its file's status (the
// kernel walks the whole path): a full answer's are made a few threads side by side.
QList<SearchHit> makeHits(const std::vector<Scored>& kept, const ScoringJob& job) {
    const auto count = static_cast<qsizetype>(kept.size());
    QList<SearchHit> hits(count);
    SearchHit* const out = hits.data(); // each thread writes its own part
    const qsizetype parts = std::clamp<qsizetype>(count / minimumHitSlice, 1, maximumHitSlices);
    runParts(count, parts, [&](qsizetype, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const Scored& entry = kept[static_cast<std::size_t>(i)];
            out[i] = makeHit(job.paths->path(static_cast<int>(entry.index)), entry.score, job);
        }
    });
    return hits;
}

void score(const ScoringJob& job) {
    const auto source = job.source.lock();
    if (!source) return;

    const std::shared_ptr<ResultSink> sink = job.sink.lock();
    if (!sink) return;
    const Boosts boosts(sink->boosts(job.query));

    std::vector<Scored> scored = scoreAll(job, boosts);
    const auto kept = std::min(scored.size(), static_cast<std::size_t>(FileProvider::maxResults));
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(kept), scored.end(),
                      better);
    scored.resize(kept);
    if (job.widen && !narrowedAnswerHolds(scored, boosts)) {
        job.widen();
        return;
    }

    QList<SearchHit> hits = makeHits(scored, job);

    if (job.source.expired()) return;
    sink->deliver(std::move(hits), job.token, ProviderID::files);
    sink->finished(job.token, ProviderID::files);
}

// Queries are stopped and let go later: the one being dropped may be in the middle of emitting its
// gathering-finished signal.
void dispose(std::unique_ptr<AbstractMetadataQuery>& query) {
    if (!query) return;
    query->stop();
    query.release()->deleteLater();
}

} // namespace

// Everything of the newest search. Main thread only, apart from the scoring queue it owns.
class FileProvider::State : public QObject {
public:
    State(MetadataQueryFactory makeQuery, std::shared_ptr<Workspace> workspace)
        : makeQuery_(std::move(makeQuery)), workspace_(std::move(workspace)),
          scoringQueue_(std::make_unique<SerialQueue>(scoringQueueLabel)),
          lifetime_(std::make_shared<const Lifetime>()) {}

    ~State() override {
        // Queued scoring jobs see the source gone and report nothing; the queue then runs dry and stops.
        lifetime_.reset();
        scoringQueue_.reset();
        QObject::disconnect(queryObserver_);
        QObject::disconnect(folderObserver_);
        if (query_) query_->stop();
        if (folderQuery_) folderQuery_->stop();
    }

    void start(const QString& text, QueryMode mode, std::uint64_t token, std::weak_ptr<ResultSink> sink) {
        // Starts that hop here from workers may overtake each other; an older search that arrives after a
        // newer one must not stop it.
        if (token < currentToken_) return;
        stopEverything();
        currentToken_ = token;
        sink_ = std::move(sink);
        lastTerms_ = QueryTerms(text);
        lastQuery_ = text;
        lastMode_ = mode;
        bonus_ = LocationBonus::current();
        home_ = AppPaths::home();

        if (lastTerms_.paths.isEmpty()) {
            startFileQuery({});
            return;
        }
        resolveFolders(lastTerms_.paths, token, [this, token](const QStringList& folders) {
            if (currentToken_ != token) return;
            // An empty scope list would search everything: folder patterns that found nothing find nothing.
            if (folders.isEmpty()) {
                reportNothing(token);
                return;
            }
            startFileQuery(folders);
        });
    }

private:
    void resolveFolders(const PathFilter& filter, std::uint64_t token,
                        std::function<void(const QStringList&)> continuation) {
        const QString key = filter.explanation();
        if (scopeCache_ && scopeCache_->first == key) {
            continuation(scopeCache_->second);
            return;
        }
        const std::optional<Predicate> predicate = filter.folderPredicate();
        if (!predicate) {
            continuation({});
            return;
        }
        folderQuery_ = makeQuery_();
        folderQuery_->setPredicate(*predicate);
        folderQuery_->setSearchScopes({});
        folderObserver_ =
            connect(folderQuery_.get(), &AbstractMetadataQuery::gatheringFinished, this,
                    [this, filter, key, token, continuation = std::move(continuation)] {
                        QObject::disconnect(folderObserver_);
                        QStringList folders = folderQuery_->results();
                        if (!filter.isDecidedByTheQuery())
                            folders.removeIf([&](const QString& folder) { return !filter.accepts(folder); });
                        dispose(folderQuery_);
                        QStringList scopes =
                            PathFilter::prune(folders, maxFolderScopes,
                                              [bonus = bonus_](const QString& path) { return bonus(path); });
                        scopeCache_ = std::make_pair(key, scopes);
                        if (currentToken_ == token) continuation(scopes);
                    });
        folderQuery_->start();
    }

    void startFileQuery(const QStringList& scopes, bool mayNarrow = true) {
        std::optional<Predicate> content = lastTerms_.predicate(lastMode_ == QueryMode::fullText);
        std::optional<Predicate> type = QueryModes::contentTypePredicate(lastMode_);
        std::optional<Predicate> predicate;
        if (content && type)
            predicate = Predicate::andOf({*content, *type});
        else if (content)
            predicate = content;
        else
            predicate = type;
        if (!predicate) {
            reportNothing(currentToken_);
            return;
        }
        narrowed_ = false;
        const bool large = largestAnswer_ >= largeAnswer || FileIndex::sharedEntryCount() >= largeIndex;
        if (mayNarrow && large && lastMode_ != QueryMode::fullText) {
            if (std::optional<Predicate> narrowed = narrowedForShortWord(lastTerms_, *predicate)) {
                predicate = std::move(narrowed);
                narrowed_ = true;
            }
        }
        scopes_ = scopes;
        query_ = makeQuery_();
        query_->setPredicate(*predicate);
        query_->setSearchScopes(scopes);
        AbstractMetadataQuery* started = query_.get();
        queryObserver_ = connect(started, &AbstractMetadataQuery::gatheringFinished, this,
                                 [this, started] { gatheringFinished(started); });
        query_->start();
    }

    void gatheringFinished(AbstractMetadataQuery* finished) {
        if (finished != query_.get()) return;
        const std::uint64_t token = currentToken_;
        if (sink_.expired()) return;
        std::shared_ptr<const PathList> paths = query_->resultList();
        if (paths) largestAnswer_ = std::max(largestAnswer_, paths->size());
        stopEverything();

        ScoringJob job;
        job.paths = std::move(paths);
        job.terms = lastTerms_;
        job.asciiWord = asciiWordOf(lastTerms_);
        job.mode = lastMode_;
        job.query = lastQuery_;
        job.token = token;
        job.sink = sink_;
        job.source = lifetime_;
        job.bonus = bonus_;
        job.home = home_;
        job.workspace = workspace_;
        if (narrowed_) {
            job.widen = [self = QPointer<State>(this), token, scopes = scopes_] {
                Dispatch::mainAsync([self, token, scopes] {
                    if (self && self->currentToken_ == token && !self->sink_.expired())
                        self->startFileQuery(scopes, false);
                });
            };
        }
        scoringQueue_->async([job = std::move(job)] { score(job); });
    }

    void stopEverything() {
        if (query_) {
            QObject::disconnect(queryObserver_);
            dispose(query_);
        }
        if (folderObserver_) QObject::disconnect(folderObserver_);
        dispose(folderQuery_);
    }

    void reportNothing(std::uint64_t token) {
        const std::shared_ptr<ResultSink> sink = sink_.lock();
        if (!sink) return;
        sink->deliver({}, token, ProviderID::files);
        sink->finished(token, ProviderID::files);
    }

    MetadataQueryFactory makeQuery_;
    std::shared_ptr<Workspace> workspace_;
    std::unique_ptr<AbstractMetadataQuery> query_;
    QMetaObject::Connection queryObserver_;
    std::uint64_t currentToken_ = 0;
    std::weak_ptr<ResultSink> sink_;
    std::unique_ptr<SerialQueue> scoringQueue_;
    std::optional<std::pair<QString, QStringList>> scopeCache_;
    std::unique_ptr<AbstractMetadataQuery> folderQuery_;
    QMetaObject::Connection folderObserver_;
    QueryTerms lastTerms_;
    QStringList scopes_;
    bool narrowed_ = false;
    int largestAnswer_ = 0;
    QString lastQuery_;
    QueryMode lastMode_ = QueryMode::auto_;
    LocationBonus bonus_ = LocationBonus::current();
    QString home_;
    // Scoring jobs hold this weakly: the source is gone once it is.
    std::shared_ptr<const Lifetime> lifetime_;
};

FileProvider::FileProvider(MetadataQueryFactory makeQuery, std::shared_ptr<Workspace> workspace)
    : state_(std::make_shared<State>(std::move(makeQuery), std::move(workspace))) {}

FileProvider::~FileProvider() {
    // The queries belong to the main thread; a search job that held the source last lets it go elsewhere.
    if (!Dispatch::isMainThread()) Dispatch::mainAsync([state = std::move(state_)] {});
}

QString FileProvider::id() const {
    return ProviderID::files;
}

QString FileProvider::title() const {
    return providerTitle;
}

bool FileProvider::canHandle(const QString& text, QueryMode mode) const {
    switch (mode) {
    case QueryMode::auto_:
    case QueryMode::files:
    case QueryMode::documents:
    case QueryMode::folders:
    case QueryMode::fullText:
        break;
    default:
        return false;
    }
    if (text.isEmpty()) return false;
    if (Text::characterCount(text) > 1) return true;
    const QueryTerms terms(text);
    return !terms.words.isEmpty() || !terms.extensions.isEmpty() || !terms.dates.isEmpty() ||
           !terms.dayTokens.isEmpty() || !terms.paths.isEmpty();
}

void FileProvider::search(const QString& text, QueryMode mode, std::uint64_t token,
                          std::shared_ptr<ResultSink> sink) {
    if (Dispatch::isMainThread()) {
        state_->start(text, mode, token, std::move(sink));
        return;
    }
    // The queries belong to the main thread; the source is only held weakly until the hop arrives, and it
    // is only ever locked there, so it is never released on a worker.
    Dispatch::mainAsync([state = std::weak_ptr<State>(state_), text, mode, token,
                         sink = std::weak_ptr<ResultSink>(sink)]() mutable {
        if (const std::shared_ptr<State> live = state.lock()) live->start(text, mode, token, std::move(sink));
    });
}

bool FileProvider::isNoise(QStringView path) {
    // Every fragment holds a "/", so each occurrence of one lines up its first "/" with a "/" of the path:
    // testing at the path's few slashes finds the same as searching the whole path for every fragment. The
    // character after the slash picks the one or two fragments worth comparing there.
    struct Anchored {
        QLatin1String fragment;
        qsizetype slash; // position of the fragment's first "/"
    };
    static const std::array<std::vector<Anchored>, 128> byNextCharacter = [] {
        std::array<std::vector<Anchored>, 128> table;
        const auto add = [&](QLatin1String fragment) {
            const qsizetype slash = fragment.indexOf(u'/');
            table[static_cast<unsigned char>(fragment[slash + 1].toLatin1()) & 0x7f].push_back(
                {fragment, slash});
        };
        for (const QLatin1String& fragment : noiseFragments)
            add(fragment);
        for (const QLatin1String& fragment : linuxNoiseFragments)
            add(fragment);
        return table;
    }();
    const qsizetype size = path.size();
    const char16_t* text = path.utf16();
    for (qsizetype at = 0; at + 1 < size; ++at) {
        if (text[at] != u'/' || text[at + 1] >= 128) continue;
        for (const Anchored& a : byNextCharacter[text[at + 1]]) {
            const qsizetype start = at - a.slash;
            if (start >= 0 && start + a.fragment.size() <= size &&
                path.sliced(start, a.fragment.size()) == a.fragment)
                return true;
        }
    }
    return false;
}

MetadataQueryFactory FileProvider::defaultQueryFactory() {
    return MetadataQuery::factory();
}
