/*
 * Looks for an application first and for documents second: the query goes to the application
 * matching, and only the front entry of that ranking is asked for its recent documents. Each
 * document becomes one hit whose action opens it with that application. Without a matching
 * application the sink still gets an empty delivery and then finished.
 */
#include "Providers/RecentDocsProvider.h"

#include "Core/Files/RecentDocuments.h"
#include "Core/Text.h"
#include "Platform/Storage/AppPaths.h"
#include "Providers/AppProvider.h"

#include <QFileInfo>

namespace {

const QString subtitlePrefix = QStringLiteral("zuletzt in ");
const QString subtitleSeparator = QStringLiteral(" · ");

} // namespace

RecentDocsProvider::RecentDocsProvider(std::shared_ptr<Workspace> workspace)
    : workspace_(std::move(workspace)) {}

QString RecentDocsProvider::title() const {
    return QStringLiteral("Zuletzt geöffnet");
}

bool RecentDocsProvider::canHandle(const QString& text, QueryMode mode) const {
    return (mode == QueryMode::auto_ || mode == QueryMode::apps) && Text::characterCount(text) >= 2;
}

void RecentDocsProvider::search(const QString& text, QueryMode, std::uint64_t token,
                                std::shared_ptr<ResultSink> sink) {
    QList<SearchHit> hits;
    const QList<std::pair<AppProvider::App, double>> ranked = AppProvider::matches(text);
    if (!ranked.isEmpty()) {
        const auto& [app, appScore] = ranked.front();
        const QStringList documents = RecentDocuments::forApplication(app.entry, limit);
        const QString home = AppPaths::home();
        for (qsizetype j = 0; j < documents.size(); ++j) {
            // Serves only to split the path into name and folder; neither call reads the disk.
            const QFileInfo info(documents.at(j));
            SearchHit hit;
            hit.id = documents.at(j);
            hit.title = info.fileName();
            hit.subtitle = subtitlePrefix + app.display + subtitleSeparator +
                           AppPaths::abbreviatingHome(info.path(), home);
            // Keeps the documents in list order below the application: with an application score
            // of 900 they get 890, 889 and so on, down to 881 for the tenth.
            hit.score = appScore - 10 - static_cast<double>(j);
            hit.providerID = ProviderID::recent;
            hit.facets = {Facet::content(Facet::Content::document)};
            // The action runs after this search has returned, so it holds its own entry and path,
            // and its share of the workspace keeps that alive.
            hit.activate = [workspace = workspace_, entry = app.entry, path = documents.at(j)] {
                workspace->openWith({path}, entry);
            };
            hits.append(std::move(hit));
        }
    }
    sink->deliver(std::move(hits), token, ProviderID::recent);
    sink->finished(token, ProviderID::recent);
}
