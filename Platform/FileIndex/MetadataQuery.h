#pragma once

#include "Platform/FileIndex/AbstractMetadataQuery.h"

#include <atomic>
#include <memory>

class FileIndex;

// A query answered by the file index, gathered on a worker thread and delivered on the main thread.
class MetadataQuery : public AbstractMetadataQuery {
    Q_OBJECT
public:
    // Without an index the process-wide one is used (opened on first use, on the worker).
    explicit MetadataQuery(std::shared_ptr<FileIndex> index = nullptr, QObject* parent = nullptr);
    ~MetadataQuery() override;

    void start() override;
    void stop() override;

    static MetadataQueryFactory factory(std::shared_ptr<FileIndex> index = nullptr);

private:
    std::shared_ptr<FileIndex> index_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    quint64 generation_ = 0;
};
