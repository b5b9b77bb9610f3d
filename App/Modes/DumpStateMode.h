#pragma once

#include "Platform/Session/BusConnection.h"

#include <QString>

// "--dumpstate": asks the running program to write its state dump ("liststate.txt" in the data folder)
// and prints it. Only a new write counts as the answer: the file must differ from before the request in
// size, modification time (to the nanosecond) or inode. Main thread; the event loop turns while it waits.
// Returns the exit status.
namespace DumpStateMode {

inline constexpr double waitSeconds = 2.0;

QString stateFile();

int run(const BusConnection& connection = BusConnection::session(), double deadlineSeconds = waitSeconds);

} // namespace DumpStateMode
