#pragma once

#include "Core/Search/Provider.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class SearchEngine;

// The stress test of the frozen result list: a real search engine gets a source of its own that
// delivers late, high-scoring waves, once with the list frozen on a selected row (nothing visible may
// move, the selection stays on its row) and once without (the visible rows must move, which proves the
// test can fail at all). Main thread only; it turns the event loop while it runs.
namespace StressRun {

// How the test builds and freezes the engine: the real engine unless a test puts in a broken one.
struct Hooks {
    std::function<std::unique_ptr<SearchEngine>(QList<std::shared_ptr<Provider>>)> makeEngine;
    std::function<void(SearchEngine&, const QString& id)> freeze;
};

// Prints its findings (the phase lines only when verbose) and returns whether the freeze held.
bool run(bool verbose, Hooks hooks = {});

// Rows moved, selection lost, over the eight waves of one script.
std::pair<int, int> runScript(bool useFreeze, const Hooks& hooks);

} // namespace StressRun
