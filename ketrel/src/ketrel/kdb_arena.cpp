#include "ketrel/kdb_arena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace KDB {

void* Arena::AllocateInNewBlock(size_t bytes, size_t align) {
    // Room for the block's header, the object and its alignment.
    const size_t needed = sizeof(Block) + bytes + align;
    size_t size = blockSize_;
    while (size < needed) size *= 2;
    void* memory = nullptr;
    if (size >= kHugePage) {
        size = (size + kHugePage - 1) / kHugePage * kHugePage;
        memory = std::aligned_alloc(kHugePage, size);
        // Only a hint: without huge pages the block is ordinary memory.
        if (memory) ::madvise(memory, size, MADV_HUGEPAGE);
    } else {
        memory = std::malloc(size);
    }
    if (!memory) throw std::bad_alloc();
    Block* block = static_cast<Block*>(memory);
    block->next = blocks_;
    blocks_ = block;
    next_ = static_cast<char*>(memory) + sizeof(Block);
    end_ = static_cast<char*>(memory) + size;
    if (blockSize_ < kHugePage) blockSize_ *= 2;
    return Allocate(bytes, align);
}

void Arena::Release() {
    while (blocks_) {
        Block* next = blocks_->next;
        std::free(blocks_);
        blocks_ = next;
    }
    next_ = end_ = nullptr;
    blockSize_ = kFirstBlock;
}

} // namespace KDB
