#pragma once

#include "App/Modes/HeadlessSetup.h"
#include "Core/Search/SearchEngine.h"
#include "Core/Search/SearchEngineDelegate.h"

#include <QString>
#include <cstdint>
#include <memory>

// "--type": types a text into the engine one character at a time, as a reader counts characters (an
// emoji or a letter with its accent is one key), and prints every published list in one line.
// Main thread only. Made through make(): the engine holds its delegate weakly.
class HeadlessTyping final : public SearchEngineDelegate,
                             public std::enable_shared_from_this<HeadlessTyping> {
public:
    static constexpr double finalWaitSeconds = 2.5;

    static std::shared_ptr<HeadlessTyping> make(HeadlessSetup setup = {});

    // Returns 1 when the last list had no hits, else 0.
    int run(const QString& text, std::int64_t msPerKey);

    void engineDidUpdate(const QList<SearchHit>& results, const std::optional<QString>& selectionHint,
                         bool isStale) override;

private:
    explicit HeadlessTyping(HeadlessSetup setup);

    HeadlessSetup setup_;
    std::unique_ptr<SearchEngine> engine_;
    int lastCount_ = 0; // hits of the last list that was not stale
};
