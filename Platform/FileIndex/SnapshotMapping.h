#pragma once

#include <cstddef>

// The mapped parts of a name-table snapshot: eight regions (rows, folded names, names, name starts, folder
// rows, folder paths, folder slots, the id lookup), each a private copy-on-write mapping of its part of the
// file with address room reserved after it for additions. The table's buffers point into it while it lives.
//
// A mapped file that another program cuts short would end the process with SIGBUS at the next read past
// the new end; every region is guarded against that (see faulted()).
class SnapshotMapping {
public:
    struct Region {
        void* base = nullptr;
        std::size_t reserved = 0;
        int slot = -1;
    };
    Region regions[8];

    SnapshotMapping() = default;
    SnapshotMapping(const SnapshotMapping&) = delete;
    SnapshotMapping& operator=(const SnapshotMapping&) = delete;
    ~SnapshotMapping();

    // True when a read hit a part of the file that was cut away; the pages past the cut read as zeros.
    bool faulted() const;
    // Maps `bytes` of the file at `offset` (page-aligned) privately, with `room` more bytes of address
    // space after them for additions; nullptr when the kernel refuses.
    char* map(Region& region, int fd, std::size_t offset, std::size_t bytes, std::size_t room);
};
