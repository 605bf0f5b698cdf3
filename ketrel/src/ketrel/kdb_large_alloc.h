#pragma once
// Memory for the large tables of a netlist (name indexes, binding tables).
//
// A block of a few megabytes from the heap is a fresh mapping whose 4 KB
// pages each cost a page fault when first written; on a virtual machine such
// a fault can cost more than the work done on the page. Blocks from the huge
// page size on are mapped here aligned to it and advised as transparent huge
// pages, so that they are faulted in 2 MB at a time. Smaller blocks come from
// the heap as usual.

#include <cstddef>
#include <new>

namespace KDB {

// The huge page size the mappings are aligned to.
constexpr size_t kHugePageBytes = size_t(2) << 20;

// `bytes` (a multiple of kHugePageBytes) mapped at a kHugePageBytes boundary
// and advised as huge pages, or null when the system has no memory. The
// advice is a request only: without huge pages the block works the same.
void* MapHugeAligned(size_t bytes);
void UnmapHugeAligned(void* block, size_t bytes);

// Rounds a size up to a multiple of kHugePageBytes.
constexpr size_t RoundToHugePages(size_t bytes) { return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1); }

// An allocator for containers that may grow large: blocks of at least the
// huge page size are mapped as above, smaller ones come from operator new.
template <class T>
class LargeAllocator {
public:
    using value_type = T;

    LargeAllocator() noexcept = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        if (bytes < kHugePageBytes) return static_cast<T*>(::operator new(bytes));
        void* block = MapHugeAligned(RoundToHugePages(bytes));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes < kHugePageBytes)
            ::operator delete(p);
        else
            UnmapHugeAligned(p, RoundToHugePages(bytes));
    }

    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace KDB
