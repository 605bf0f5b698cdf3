#pragma once
// The memory of one netlist database: objects are carved from large blocks
// one after the other and released all at once.
//
// Blocks start small (so that a netlist of a few nodes stays small) and grow
// to 2 MB; from there on every block is a whole number of 2 MB pages asked of
// the system as huge pages where it offers them, which keeps the page faults
// of a large load and the address translation of its lookups few.

#include <cstddef>
#include <cstdint>

namespace KDB {

class Arena {
public:
    Arena() = default;
    ~Arena() { Release(); }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // `bytes` of memory aligned to `align` (a power of two no larger than
    // 64), valid until Release.
    void* Allocate(size_t bytes, size_t align) {
        const uintptr_t at = (uintptr_t(next_) + (align - 1)) & ~uintptr_t(align - 1);
        if (at + bytes > uintptr_t(end_)) return AllocateInNewBlock(bytes, align);
        next_ = reinterpret_cast<char*>(at + bytes);
        return reinterpret_cast<void*>(at);
    }
    // Gives every block back; the arena starts over with a small block.
    void Release();

private:
    struct Block {
        Block* next;
    };
    static constexpr size_t kFirstBlock = 16 * 1024;
    static constexpr size_t kHugePage = 2 * 1024 * 1024;

    void* AllocateInNewBlock(size_t bytes, size_t align);

    Block* blocks_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    size_t blockSize_ = kFirstBlock;
};

} // namespace KDB
