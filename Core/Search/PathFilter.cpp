/*
 * Turns folder tokens such as "kunden/vorlagen/" into patterns and applies them in two stages.
 * folderPredicate() builds a broad index query from the last component of each pattern, and
 * accepts() then checks a found path against the whole patterns, which matters only when
 * isDecidedByTheQuery() is false. Both stages go through likePattern(), so they agree on how a
 * typed name is compared. prune() is separate and cuts a folder list down to a few search scopes.
 */
#include "Core/Search/PathFilter.h"

#include "Core/Text.h"
#include "Platform/FileIndex/LikeMatcher.h"

#include <QHash>
#include <algorithm>
#include <memory>
#include <mutex>

namespace {

QString likePattern(const QString& component) {
    // A typed wildcard makes the component the whole pattern, so "vor*" has to fit from the start
    // of the name, while plain "lagen" becomes "*lagen" and also fits "vorlagen".
    if (component.contains(QLatin1Char('*')) || component.contains(QLatin1Char('?'))) return component;
    return QLatin1Char('*') + component;
}

// Compiled patterns by their text; folding a pattern once per use would repeat for every candidate.
const LikeMatcher& cachedMatcher(const QString& pattern) {
    static std::mutex lock;
    static QHash<QString, std::shared_ptr<const LikeMatcher>> cache;
    const std::lock_guard guard(lock);
    auto it = cache.find(pattern);
    // The hash may move its entries when it grows, so it holds pointers and each matcher keeps its
    // own address.
    if (it == cache.end()) it = cache.insert(pattern, std::make_shared<const LikeMatcher>(pattern));
    // Entries are never removed, so the reference outlives the lock.
    return *it.value();
}

bool isBelow(const QString& path, const QString& folder) {
    // The separator test keeps /a/bc from counting as below /a/b; a folder is not below itself.
    return path.size() > folder.size() && path.startsWith(folder) &&
           path.at(folder.size()) == QLatin1Char('/');
}

} // namespace

std::optional<QStringList> PathFilter::components(const QString& token) {
    if (!token.endsWith(QLatin1Char('/')) || token.size() <= 1) return std::nullopt;
    // Empty pieces vanish, so "a//b/" gives a and b, while "//" leaves nothing and is no folder
    // pattern.
    const QStringList pieces = token.chopped(1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    return pieces;
}

std::optional<Predicate> PathFilter::folderPredicate() const {
    if (patterns.isEmpty()) return std::nullopt;
    QList<Predicate> names;
    for (const QStringList& pattern : patterns)
        names << Predicate::nameLike(likePattern(pattern.back()));
    return Predicate::andOf(
        {Predicate::contentTypeTree(QStringLiteral("public.folder")), Predicate::orOf(names)});
}

bool PathFilter::isDecidedByTheQuery() const {
    return std::all_of(patterns.begin(), patterns.end(), [](const QStringList& p) { return p.size() <= 1; });
}

bool PathFilter::matches(const QStringList& pathComponents, const QStringList& pattern) {
    const qsizetype p = pathComponents.size();
    const qsizetype q = pattern.size();
    if (p < q) return false;
    // Aligned at the end: with four path components and a two-part pattern, p - q + i picks
    // components 2 and 3.
    for (qsizetype i = 0; i < q; ++i)
        if (!cachedMatcher(likePattern(pattern.at(i))).matches(pathComponents.at(p - q + i))) return false;
    return true;
}

bool PathFilter::accepts(const QString& folder) const {
    const QStringList pieces = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Without patterns any_of yields false, so an empty filter accepts no folder.
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const QStringList& pattern) { return matches(pieces, pattern); });
}

QString PathFilter::explanation() const {
    if (patterns.isEmpty()) return QString();
    QStringList written;
    for (const QStringList& pattern : patterns)
        written << pattern.join(QLatin1Char('/')) + QLatin1Char('/');
    return QStringLiteral("in ") + written.join(QStringLiteral(" oder "));
}

QStringList PathFilter::prune(const QStringList& folders, int limit,
                              const std::function<double(const QString&)>& plausibility) {
    struct Candidate {
        QString path;
        double rank;
        qsizetype length;
    };
    std::vector<Candidate> ranked;
    ranked.reserve(folders.size());
    for (const QString& path : folders)
        ranked.push_back({path, plausibility(path), Text::characterCount(path)});
    std::stable_sort(ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) {
        if (a.rank != b.rank) return a.rank > b.rank;
        return a.length < b.length;
    });

    QStringList kept;
    for (const Candidate& c : ranked) {
        // The limit applies before the second pass, so the result can be shorter: with limit 2,
        // /a/b ranked above /a fills both places and only /a is returned.
        if (kept.size() >= limit) break;
        const bool inside =
            std::any_of(kept.begin(), kept.end(), [&](const QString& k) { return isBelow(c.path, k); });
        if (!inside) kept << c.path;
    }
    // A deeper folder may have outranked its own parent; both were kept, and the parent covers it.
    QStringList result;
    for (const QString& path : kept) {
        const bool inside =
            std::any_of(kept.begin(), kept.end(), [&](const QString& k) { return isBelow(path, k); });
        if (!inside) result << path;
    }
    return result;
}
