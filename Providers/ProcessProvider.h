#pragma once

#include "Core/Search/Provider.h"

// Lists running processes in the process mode, ranked by how the name matches, applications before
// background processes, and by memory. Enter on a row is the launcher's business (it asks, then quits).
class ProcessProvider : public Provider {
public:
    QString id() const override;
    QString title() const override;
    bool canHandle(const QString& text, QueryMode mode) const override;
    // Runs ps on the calling worker; one delivery with all rows, then finished.
    void search(const QString& text, QueryMode mode, std::uint64_t token,
                std::shared_ptr<ResultSink> sink) override;
};
