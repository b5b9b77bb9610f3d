#include "Platform/FileIndex/SnapshotMapping.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A mapped snapshot that another program cuts short would end the process with SIGBUS at the next read
// past the new end. Every mapping is registered here; a fault inside one maps zero pages over the rest of
// it and marks it, so reads go on (finding nothing there) and the owner loads the table anew. Faults
// elsewhere go to the handler that was there before.
namespace MappingGuard {

constexpr int slots = 32;
std::atomic<std::uintptr_t> begins[slots];
std::atomic<std::uintptr_t> ends[slots];
std::atomic<bool> faulted[slots];
struct sigaction previous {};
std::once_flag installed;

void onBus(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (int i = 0; i < slots; ++i) {
        const std::uintptr_t begin = begins[i].load(), end = ends[i].load();
        if (begin == 0 || at < begin || at >= end) continue;
        const std::uintptr_t page = at & ~std::uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            break;
        faulted[i] = true;
        return;
    }
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // The default: the fault repeats on return and ends the process as it would have.
    ::signal(SIGBUS, SIG_DFL);
}

void install() {
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = onBus;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previous);
    });
}

// A slot for [begin, begin + size), or -1 when all are taken (the mapping then goes unguarded).
int add(const void* begin, std::size_t size) {
    install();
    for (int i = 0; i < slots; ++i) {
        std::uintptr_t free = 0;
        if (begins[i].compare_exchange_strong(free, std::uintptr_t(1))) {
            faulted[i] = false;
            ends[i] = reinterpret_cast<std::uintptr_t>(begin) + size;
            begins[i] = reinterpret_cast<std::uintptr_t>(begin);
            return i;
        }
    }
    return -1;
}

void remove(int slot) {
    if (slot < 0) return;
    ends[slot] = 0;
    begins[slot] = 0;
}

} // namespace MappingGuard

} // namespace

SnapshotMapping::~SnapshotMapping() {
    for (Region& region : regions) {
        // Released before the unmapping, so that the guard never maps over a range that is not ours.
        MappingGuard::remove(region.slot);
        if (region.base) ::munmap(region.base, region.reserved);
    }
}

bool SnapshotMapping::faulted() const {
    for (const Region& region : regions)
        if (region.slot >= 0 && MappingGuard::faulted[region.slot].load()) return true;
    return false;
}

char* SnapshotMapping::map(Region& region, int fd, std::size_t offset, std::size_t bytes, std::size_t room) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto pageUp = [page](std::size_t n) { return (n + page - 1) / page * page; };
    region.reserved = pageUp(bytes + room);
    void* base = ::mmap(nullptr, region.reserved, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    region.base = base;
    if (bytes == 0) return static_cast<char*>(base);
    // Filled read-only first: populating a writable private mapping would copy every page.
    if (::mmap(base, pageUp(bytes), PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd,
               static_cast<off_t>(offset)) == MAP_FAILED ||
        ::mprotect(base, pageUp(bytes), PROT_READ | PROT_WRITE) != 0)
        return nullptr;
    region.slot = MappingGuard::add(base, pageUp(bytes));
    return static_cast<char*>(base);
}
