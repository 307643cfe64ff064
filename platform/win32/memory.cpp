#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/win32.h"

namespace {

// The address is the handle; nothing is behind it.
char g_processHeap;

bool PageIsZero(const std::uint8_t* page, std::size_t size) {
    static const std::uint8_t zeros[4096] = {};
    for (std::size_t at = 0; at < size; at += sizeof zeros)
        if (std::memcmp(page + at, zeros, std::min(sizeof zeros, size - at)) != 0) return false;
    return true;
}

}  // namespace

std::size_t win32_ReleaseZeroPages(void* start, std::size_t size) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    std::uintptr_t at = (begin + page - 1) / page * page;
    const std::uintptr_t end = (begin + size) / page * page;
    if (at >= end) return 0;
    // A page that is not resident is not read: on some kernels a read gives it memory.
    std::vector<unsigned char> resident((end - at) / page, 1);
    const std::uintptr_t first = at;
    if (mincore(reinterpret_cast<void*>(at), end - at, resident.data()) != 0) std::fill(resident.begin(), resident.end(), 1);
    const auto held = [&](std::uintptr_t p) { return (resident[(p - first) / page] & 1) != 0; };
    std::size_t released = 0;
    while (at < end) {
        if (!held(at)) {
            at += page;
            continue;
        }
        // A run of pages holding only zeros goes in one call.
        std::uintptr_t run = at;
        while (run < end && held(run) && PageIsZero(reinterpret_cast<const std::uint8_t*>(run), page)) run += page;
        if (run > at && madvise(reinterpret_cast<void*>(at), run - at, MADV_DONTNEED) == 0) released += run - at;
        at = run == at ? at + page : run;
    }
    return released;
}

HANDLE GetProcessHeap() { return &g_processHeap; }

SIZE_T HeapCompact(HANDLE heap, DWORD) { return heap == GetProcessHeap() ? static_cast<SIZE_T>(malloc_trim(0)) : 0; }
