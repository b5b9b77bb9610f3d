#pragma once

#include "Core/Search/Provider.h"
#include "Platform/Desktop/Workspace.h"

#include <memory>

// Offers the documents that the best-matching application opened lately, right below that application's
// own hit; picking one opens it with that application. The recently-used list is parsed again only when
// it changed.
class RecentDocsProvider : public Provider {
public:
    explicit RecentDocsProvider(std::shared_ptr<Workspace> workspace = Workspace::system());

    QString id() const override { return ProviderID::recent; }
    QString title() const override;
    // At least two characters: one letter matches far too many applications to be worth a file read.
    bool canHandle(const QString& text, QueryMode mode) const override;
    void search(const QString& text, QueryMode mode, std::uint64_t token,
                std::shared_ptr<ResultSink> sink) override;

    static constexpr int limit = 10;

private:
    std::shared_ptr<Workspace> workspace_;
};
