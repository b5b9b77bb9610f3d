/*
 * Builds one object of each search source and hands them out as shared pointers to their common
 * base, ready to be given to a SearchEngine, as RealLauncher does.
 */
#include "App/ProviderRegistry.h"

#include "Providers/AppProvider.h"
#include "Providers/CaffeineProvider.h"
#include "Providers/CalculatorProvider.h"
#include "Providers/ClipboardProvider.h"
#include "Providers/FileProvider.h"
#include "Providers/ProcessProvider.h"
#include "Providers/RecentDocsProvider.h"
#include "Providers/SnippetProvider.h"

namespace ProviderRegistry {

// The order of the list is the order written here, which the header promises to callers, so a new
// source needs a deliberate place.
QList<std::shared_ptr<Provider>> makeAll() {
    // Fresh objects every time: each engine keeps the per-search state of its own sources.
    return {
        std::make_shared<CalculatorProvider>(), std::make_shared<CaffeineProvider>(),
        std::make_shared<ClipboardProvider>(),  std::make_shared<AppProvider>(),
        std::make_shared<ProcessProvider>(),    std::make_shared<SnippetProvider>(),
        std::make_shared<RecentDocsProvider>(),
        std::make_shared<FileProvider>(),
    };
}

} // namespace ProviderRegistry
