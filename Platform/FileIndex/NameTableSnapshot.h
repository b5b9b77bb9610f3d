#pragma once

#include "Platform/FileIndex/NameTable.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The name table's files: a snapshot of the whole table and a delta of the changes since it.
//
// A snapshot file lets a new process start without reading every item from the database. It carries the
// database generation it reflects; load() answers that generation, or nullopt for a missing, foreign or
// damaged file (the table is then left as it was): every count is checked against the file before
// anything is allocated, and a checksum covers every section. Besides rows and names the file carries the
// id lookup and the folder tables (folder rows, folder paths and their slots) as the table keeps them in
// memory, so that opening builds nothing of them; each is checked against the rows before it is used. A
// loaded table maps the file instead of copying it: starting copies nothing (the mapping is filled in one
// go), and the pages stay shared with the page cache; a change makes only the pages it touches the
// process's own.
// save() never writes into an existing snapshot (it renames a new file over it), so a mapping in this or
// another process keeps seeing the file it mapped.
//
// The delta is kept in a small file beside the snapshot, so that a process can start from the snapshot and
// those changes instead of reading every item from the database, and a process that changed a few folders
// need not rewrite the whole snapshot. Its header names the snapshot (generation and checksum); each
// record carries the generations it leads from and to, and a checksum of its own.
class NameTableSnapshot {
public:
    static bool save(const NameTable& table, const QString& path, std::uint64_t generation);
    static std::optional<std::uint64_t> load(NameTable& table, const QString& path);
    // The generation a snapshot file reflects, read from its header alone (nothing else is checked): lets a
    // caller refuse a snapshot it would not use before anything is built from it.
    static std::optional<std::uint64_t> generation(const QString& path);

    // startDelta() begins a new file for a snapshot just written, keeping the records of an older file
    // that lead on from that snapshot's generation; appendDelta() adds a record (callers hold the
    // database's writer lock, so records follow the generations in order).
    static bool startDelta(const QString& path, std::uint64_t generation, std::uint64_t snapshotChecksum);
    static bool appendDelta(const QString& path, std::uint64_t from, std::uint64_t to,
                            const std::vector<NameTable::Change>& changes);
    static std::size_t deltaBytes(const QString& path);
    // True when the delta file holds any record past its header.
    static bool deltaHoldsRecords(const QString& path);
    // Applies the records of the delta file that lead from generation `from` (the table's, loaded from the
    // snapshot the file names) to `until`; answers true when they reach it. Otherwise the table is left as
    // it was.
    static bool applyDelta(NameTable& table, const QString& path, std::uint64_t from, std::uint64_t until);
};
