/*
 * Matches typed text against the names of installed applications and offers each match as a hit
 * that launches it. The list of applications is shared by all providers of the process, built
 * under a lock and rebuilt when the desktop entries object is replaced. A search scores each
 * application against the text and delivers the hits in one batch before it reports that it is
 * finished. matches() scores the same way but returns a sorted list instead.
 */
#include "Providers/AppProvider.h"

#include "Core/Search/Ranking.h"
#include "Platform/Desktop/DesktopEntries.h"

#include <QFileInfo>
#include <algorithm>
#include <mutex>

namespace {

// Application names sit a little above file names of the same tier.
constexpr double appBonus = 250;

// Guards the two pointers below, which change together: appsList was built from appsSource.
std::mutex appsLock;
std::shared_ptr<const DesktopEntries> appsSource;
std::shared_ptr<const QList<AppProvider::App>> appsList;

} // namespace

AppProvider::AppProvider(std::shared_ptr<Workspace> workspace) : workspace_(std::move(workspace)) {}

QString AppProvider::title() const {
    return QStringLiteral("Programme");
}

bool AppProvider::canHandle(const QString& text, QueryMode mode) const {
    return (mode == QueryMode::auto_ || mode == QueryMode::apps) && !text.isEmpty();
}

std::shared_ptr<const QList<AppProvider::App>> AppProvider::apps() {
    // Built once from the process-wide desktop entries; a thread that arrives during the first reading waits
    // for it. The entries are only read again when they are reloaded (tests do so).
    std::lock_guard guard(appsLock);
    const std::shared_ptr<const DesktopEntries> entries = DesktopEntries::shared();
    // Compares identity, not content. Holding the old entries in appsSource also keeps their
    // address from being reused by a new object, which would pass for unchanged.
    if (entries != appsSource || !appsList) {
        auto list = std::make_shared<QList<App>>();
        for (const DesktopEntry& entry : entries->applications())
            list->append({entry.path, entry.name.toLower(), entry.name, entry});
        // Stored only after the new list is filled, so an exception while building leaves the old
        // pair in place.
        appsSource = entries;
        appsList = std::move(list);
    }
    return appsList;
}

std::optional<double> AppProvider::score(const App& app, const QString& query) {
    // app.name is already lowercase, so the query has to be lowercase as well.
    const std::optional<Ranking::Match> match = Ranking::match(app.name, query);
    if (!match) return std::nullopt;
    return match->band() + appBonus;
}

QList<std::pair<AppProvider::App, double>> AppProvider::matches(const QString& query) {
    QList<std::pair<App, double>> result;
    if (query.isEmpty()) return result;
    for (const App& app : *apps()) {
        if (const std::optional<double> s = score(app, query)) result.append({app, *s});
    }
    // Only the score is compared; the stable sort keeps equal applications in order of folder
    // precedence.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return result;
}

void AppProvider::search(const QString& text, QueryMode, std::uint64_t token,
                         std::shared_ptr<ResultSink> sink) {
    // Hits stay in list order here; their rank is carried by the score alone.
    QList<SearchHit> hits;
    for (const App& app : *apps()) {
        const std::optional<double> s = score(app, text);
        if (!s) continue;
        SearchHit hit;
        hit.id = app.path;
        hit.title = app.display;
        hit.subtitle = QFileInfo(app.path).path();
        hit.score = *s;
        hit.providerID = ProviderID::apps;
        hit.facets = {Facet::content(Facet::Content::app)};
        // Captures the workspace pointer and a copy of the entry, not this, so the hit can be
        // activated after the provider is gone.
        hit.activate = [workspace = workspace_, entry = app.entry] { workspace->launch(entry); };
        hits.append(std::move(hit));
    }
    sink->deliver(std::move(hits), token, ProviderID::apps);
    sink->finished(token, ProviderID::apps);
}
