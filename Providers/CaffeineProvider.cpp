#include "Providers/CaffeineProvider.h"

#include "Core/System/Caffeine.h"
#include "Platform/Dispatch.h"

bool CaffeineProvider::canHandle(const QString&, QueryMode mode) const {
    return mode == QueryMode::wach;
}

void CaffeineProvider::search(const QString& text, QueryMode, std::uint64_t token,
                              std::shared_ptr<ResultSink> sink) {
    const Caffeine::Intent intent = Caffeine::parse(text);
    Caffeine::Row row;
    // Direct when the caller already is the main thread, so a search started there cannot deadlock.
    Dispatch::mainSync([&] { row = Caffeine::row(intent); });
    SearchHit hit;
    hit.id = QStringLiteral("caffeine");
    hit.title = row.title;
    hit.subtitle = row.subtitle;
    hit.score = 9000;
    hit.providerID = id_;
    hit.activate = [] {};
    sink->deliver({hit}, token, id_);
    sink->finished(token, id_);
}
