#pragma once

#include "Core/Search/Provider.h"

// The one row of the keep-awake mode: what Enter would do with the typed text, or why it cannot.
// Enter itself is handled by the launcher, which applies the parsed text.
class CaffeineProvider final : public Provider {
public:
    QString id() const override { return id_; }
    QString title() const override { return title_; }
    // Takes part in the keep-awake mode only, whatever the text (the empty text toggles).
    bool canHandle(const QString& text, QueryMode mode) const override;
    // Reads the keep-awake state on the main thread, by a synchronous hop from the search pool.
    void search(const QString& text, QueryMode mode, std::uint64_t token,
                std::shared_ptr<ResultSink> sink) override;

private:
    const QString id_ = QStringLiteral("caffeine");
    const QString title_ = QStringLiteral("Wach halten");
};
