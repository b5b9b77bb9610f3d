#pragma once

#include "Core/Search/HitIcon.h"

#include <QString>
#include <cstdint>
#include <optional>

// One listed process: an application with windows, or a line of the process table.
struct RunningProcess {
    std::int32_t pid = 0;
    // The application's name, or the process's command name.
    QString name;
    // The application's desktop id; none for table-only processes.
    std::optional<QString> bundleID;
    // Resident memory in bytes; 0 when unknown.
    std::int64_t memory = 0;
    bool isApp = false;
    // The application's icon; none for table-only processes.
    std::optional<HitIcon> icon;
    // When the process started (clock ticks after boot, from /proc); 0 when unknown. Pids are reused, so
    // the pair of pid and start time is what tells that a pid still names the listed process.
    std::uint64_t startTime = 0;

    bool operator==(const RunningProcess& other) const {
        return pid == other.pid && name == other.name && bundleID == other.bundleID &&
               memory == other.memory && isApp == other.isApp && startTime == other.startTime;
    }
};
