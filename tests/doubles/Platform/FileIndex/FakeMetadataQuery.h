#pragma once

#include "Platform/FileIndex/AbstractMetadataQuery.h"

#include <QTimer>
#include <functional>
#include <optional>

// A query for callers' tests: after a scripted delay it answers the scripted paths, or stays silent.
// It remembers how often it was started and stopped, and may refuse a predicate.
class FakeMetadataQuery : public AbstractMetadataQuery {
    Q_OBJECT
public:
    struct Script {
        std::optional<QStringList> answer; // none: gathering never finishes
        int delayMilliseconds = 0;
        // A failure the query reports: refused at start(), as the index refuses a predicate it cannot
        // compile; nothing is then answered but an empty gathering.
        std::function<std::optional<QString>(const Predicate&)> refuse = nullptr;
    };

    explicit FakeMetadataQuery(Script script, QObject* parent = nullptr);

    void start() override;
    void stop() override;

    int startCount() const { return starts_; }
    int stopCount() const { return stops_; }

private:
    Script script_;
    QTimer timer_;
    int starts_ = 0;
    int stops_ = 0;
};
