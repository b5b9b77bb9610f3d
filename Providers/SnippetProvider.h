#pragma once

#include "Core/Search/Provider.h"

// Lists the snippets that match the query in the snippet mode. Enter on a row is the launcher's business:
// it finds the snippet again by the id, asks the questions and expands it.
class SnippetProvider : public Provider {
public:
    QString id() const override;
    QString title() const override;
    bool canHandle(const QString& text, QueryMode mode) const override;
    // Takes the list on the main thread (a synchronous hop from the worker), then works on that copy.
    void search(const QString& text, QueryMode mode, std::uint64_t token,
                std::shared_ptr<ResultSink> sink) override;

    // The row shown when no snippet matches. Its id is "snip:empty", which a real snippet named "empty"
    // also gets, so the row is told apart by its title, which no snippet row can have.
    static bool isNotice(const SearchHit& hit);
};
