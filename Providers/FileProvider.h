#pragma once

#include "Core/Search/Provider.h"
#include "Platform/FileIndex/AbstractMetadataQuery.h"
#include "Platform/Desktop/Workspace.h"

#include <QString>
#include <QStringView>
#include <memory>

// The search source for files and folders, answered by the file index. The only expensive source: per
// search it reads the query terms, resolves typed folder patterns to at most 200 search scopes, runs one
// index query, takes its answer once when gathering has finished and scores the paths on its own serial
// queue (noise out, name score, location bonus, a pre-sort with the frecency boosts, at most 400 hits,
// file status for the facets). It delivers one batch and then reports finished.
//
// Threads: the queries and all per-search state live on the main thread. The engine calls search() there
// (startsOnMainThread), where it only starts the index query and returns; called on a worker, it hands
// everything to the main thread. Scoring runs on "de.korlumenwerk.Tastlin.filescoring" on a copy of the
// search's terms, mode and text; a large answer is scored, and its kept hits made, in parts on the pool
// "de.korlumenwerk.Tastlin.filescoring.parts". A search that a newer one stopped never reports.
class FileProvider final : public Provider {
public:
    static constexpr int maxResults = 400;
    static constexpr int maxFolderScopes = 200;

    // `makeQuery` builds the index queries (the folder query and the file query); the hits' action opens
    // the file through `workspace` with its default application.
    explicit FileProvider(MetadataQueryFactory makeQuery = defaultQueryFactory(),
                          std::shared_ptr<Workspace> workspace = Workspace::system());
    ~FileProvider() override;
    FileProvider(const FileProvider&) = delete;
    FileProvider& operator=(const FileProvider&) = delete;

    QString id() const override;
    bool isExpensive() const override { return true; }
    bool startsOnMainThread() const override { return true; }
    QString title() const override;
    bool canHandle(const QString& text, QueryMode mode) const override;
    void search(const QString& text, QueryMode mode, std::uint64_t token,
                std::shared_ptr<ResultSink> sink) override;

    // Paths inside build trees, caches, package folders and the like, never shown.
    static bool isNoise(QStringView path);

    static MetadataQueryFactory defaultQueryFactory();

private:
    class State;
    std::shared_ptr<State> state_;
};
