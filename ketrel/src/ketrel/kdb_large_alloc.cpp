#include "ketrel/kdb_large_alloc.h"

#include <sys/mman.h>

#include <cstdint>

namespace KDB {

void* MapHugeAligned(size_t bytes) {
    // One page more than asked for, so that an aligned start lies inside;
    // the parts before and after it are given back.
    const size_t span = bytes + kHugePageBytes;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(raw);
    char* base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kHugePageBytes - 1) &
                                         ~uintptr_t(kHugePageBytes - 1));
    if (base > start) ::munmap(start, size_t(base - start));
    char* tail = base + bytes;
    if (tail < start + span) ::munmap(tail, size_t(start + span - tail));
#ifdef MADV_HUGEPAGE
    ::madvise(base, bytes, MADV_HUGEPAGE);
#endif
    return base;
}

void UnmapHugeAligned(void* block, size_t bytes) {
    if (block) ::munmap(block, bytes);
}

} // namespace KDB
