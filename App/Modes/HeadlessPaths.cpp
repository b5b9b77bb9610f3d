/*
 * Searches once and prints the ids of the file hits from the first current list that has any. The
 * engine calls back while run() waits, and printed_ links the two: it ends the wait and shuts out
 * later lists.
 */
#include "App/Modes/HeadlessPaths.h"

#include "Platform/Console.h"
#include "Platform/FileIndex/FileIndex.h"
#include "Providers/FileProvider.h"

std::shared_ptr<HeadlessPaths> HeadlessPaths::make(HeadlessSetup setup) {
    return std::shared_ptr<HeadlessPaths>(new HeadlessPaths(std::move(setup)));
}

// Watching is switched off here because askOnce() leaves it alone once providers are set.
HeadlessSetup HeadlessPaths::fileSetup() {
    HeadlessSetup setup;
    setup.providers = QList<std::shared_ptr<Provider>>{std::make_shared<FileProvider>()};
    FileIndex::setSharedWatching(false);
    return setup;
}

HeadlessPaths::HeadlessPaths(HeadlessSetup setup) : setup_(std::move(setup)), engine_(setup_.makeEngine()) {
    setup_.askOnce();
}

int HeadlessPaths::run(const QString& text) {
    // Not possible in the constructor, where weak_from_this() is still empty.
    engine_->setDelegate(weak_from_this());
    engine_->search(text);
    setup_.waitFor(waitSeconds, 0.05, [this] { return printed_; });
    return 0;
}

void HeadlessPaths::engineDidUpdate(const QList<SearchHit>& results, const std::optional<QString>&,
                                    bool isStale) {
    if (isStale || printed_) return;
    QStringList paths;
    for (const SearchHit& hit : results)
        if (hit.providerID == ProviderID::files) paths << hit.id;
    // A list without file hits leaves printed_ unset, so a later one can still answer.
    if (paths.isEmpty()) return;
    printed_ = true;
    for (const QString& path : paths)
        setup_.out(Console::escaped(path));
    // The answer is out: the process ends now rather than at the next turn of the wait.
    setup_.wakeUp();
}
