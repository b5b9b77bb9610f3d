#pragma once

#include "Core/System/Processes.h"
#include "Platform/Desktop/ProcessTable.h"

#include <QHash>
#include <cerrno>

// A process table that answers from fields and records every signal, window close and wait, so refusals
// can be checked without ending anything.
class FakeProcessTable : public ProcessTable {
public:
    struct Sent {
        std::int32_t pid;
        int signalNumber;
        bool operator==(const Sent&) const = default;
    };

    std::optional<QByteArray> ps;
    QList<Application> apps;
    QHash<std::int32_t, Status> statuses;
    // The errno a probe (signal 0) gets after the wait; by default 0 while the pid has a status, else ESRCH.
    std::optional<int> probeResult;

    QList<Sent> sent;
    QList<QList<std::uint32_t>> closed;
    QList<double> pauses;

    std::optional<QByteArray> psOutput() override { return ps; }
    QList<Application> applications() override { return apps; }
    std::optional<Status> status(std::int32_t pid) override {
        if (!statuses.contains(pid)) return std::nullopt;
        return statuses.value(pid);
    }
    bool closeWindows(const QList<std::uint32_t>& windows) override {
        closed << windows;
        return true;
    }
    int signal(std::int32_t pid, int signalNumber) override {
        if (signalNumber == 0) return probeResult.value_or(statuses.contains(pid) ? 0 : ESRCH);
        sent << Sent{pid, signalNumber};
        return 0;
    }
    void pause(double seconds) override { pauses << seconds; }
};

// Puts a table in place for one test and the previous one back afterwards.
class ScopedProcessTable {
public:
    explicit ScopedProcessTable(std::shared_ptr<ProcessTable> table)
        : previous_(Processes::setTable(std::move(table))) {}
    ~ScopedProcessTable() { Processes::setTable(previous_); }
    ScopedProcessTable(const ScopedProcessTable&) = delete;
    ScopedProcessTable& operator=(const ScopedProcessTable&) = delete;

private:
    std::shared_ptr<ProcessTable> previous_;
};
