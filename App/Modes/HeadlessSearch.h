#pragma once

#include "App/Modes/HeadlessSetup.h"
#include "Core/Search/QueryMode.h"
#include "Core/Search/SearchEngine.h"
#include "Core/Search/SearchEngineDelegate.h"

#include <QString>
#include <memory>

// "--search": runs the real search pipeline without a window and prints every published list with the
// time since the object was made, the chips worth offering and the top rows.
// Main thread only. Made through make(): the engine holds its delegate weakly.
class HeadlessSearch final : public SearchEngineDelegate,
                             public std::enable_shared_from_this<HeadlessSearch> {
public:
    static constexpr int maxRows = 10;
    static constexpr double waitSeconds = 3.0;

    static std::shared_ptr<HeadlessSearch> make(HeadlessSetup setup = {});

    // Searches the whole text in the given mode (no prefix is split off), prints what arrives within
    // the waiting time and returns the exit status.
    int run(const QString& text, QueryMode mode);

    void engineDidUpdate(const QList<SearchHit>& results, const std::optional<QString>& selectionHint,
                         bool isStale) override;

private:
    explicit HeadlessSearch(HeadlessSetup setup);

    HeadlessSetup setup_;
    std::shared_ptr<Clock> clock_;
    std::unique_ptr<SearchEngine> engine_;
    double started_; // monotonic seconds, taken once the engine and its sources exist
};
