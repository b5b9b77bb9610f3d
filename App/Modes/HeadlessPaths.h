#pragma once

#include "App/Modes/HeadlessSetup.h"
#include "Core/Search/SearchEngine.h"
#include "Core/Search/SearchEngineDelegate.h"

#include <QString>
#include <memory>

// "--paths": prints the paths of the first list that holds file hits, one per line, and nothing else.
// Main thread only. Made through make(): the engine holds its delegate weakly.
class HeadlessPaths final : public SearchEngineDelegate, public std::enable_shared_from_this<HeadlessPaths> {
public:
    static constexpr double waitSeconds = 3.0;

    static std::shared_ptr<HeadlessPaths> make(HeadlessSetup setup = {});
    // The real setup with the file source alone: only file hits are printed, and the other sources (and
    // the GUI classes some of them need) would only cost time. Their hits never change which file hits
    // are printed or in which order.
    static HeadlessSetup fileSetup();

    // Returns 0 as soon as paths were printed, or after the waiting time without any.
    int run(const QString& text);

    void engineDidUpdate(const QList<SearchHit>& results, const std::optional<QString>& selectionHint,
                         bool isStale) override;

private:
    explicit HeadlessPaths(HeadlessSetup setup);

    HeadlessSetup setup_;
    std::unique_ptr<SearchEngine> engine_;
    bool printed_ = false;
};
