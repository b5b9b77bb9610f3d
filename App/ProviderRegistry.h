#pragma once

#include "Core/Search/Provider.h"

#include <QList>
#include <memory>

// The one place that knows the system's search sources. Whoever builds a search engine asks here.
namespace ProviderRegistry {

// New source objects on every call, in the fixed order: calculator, keep-awake, clipboard, applications,
// processes, snippets, recent documents, files. Main thread only: some sources are bound to it.
QList<std::shared_ptr<Provider>> makeAll();

} // namespace ProviderRegistry
