#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// Walking folders at the level of the file system, for callers that must not be led elsewhere by what a
// user may have placed there: links are never followed and never entered, and a walk stops at fixed
// limits so that a huge or looping tree cannot hold the caller. Every call is synchronous, touches no
// shared state and may run on any thread.
namespace FolderWalk {

// The names in a folder, without "." and "..", in the order the file system lists them; empty when the
// folder cannot be opened.
QStringList names(const QString& folder);

// The logical size of a path: a file or link as itself, a folder as the sum over its tree. Entries deeper
// than depthLimit levels below the path count 0 (each level holds a descriptor open), and the walk stops
// after entryLimit entries across the whole tree. 0 when nothing is there or the path holds a NUL.
std::int64_t size(const QString& path, int depthLimit, std::int64_t entryLimit);

} // namespace FolderWalk
