/*
 * Supplies the chunks that NodeArena::Allocate carves up, from malloc below the huge page size and
 * from a huge page mapping otherwise, and records which, so that the destructor gives each back
 * the matching way.
 */
#include "ketrel/sim_arena.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "ketrel/kdb_large_alloc.h"

namespace Sim {

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

NodeArena::~NodeArena() {
    for (const Chunk& chunk : chunks_) {
        if (chunk.mapped)
            KDB::UnmapHugeAligned(chunk.base, chunk.size);
        else
            std::free(chunk.base);
    }
}

bool NodeArena::Owns(const void* p) const {
    const char* c = static_cast<const char*>(p);
    return std::any_of(chunks_.begin(), chunks_.end(),
                       [c](const Chunk& chunk) { return c >= chunk.base && c < chunk.base + chunk.size; });
}

void NodeArena::NewChunk(size_t atLeast) {
    // Room for the record first, so that a chunk once obtained is never lost.
    chunks_.reserve(chunks_.size() + 1);
    // Allocate asks for bytes plus align, so the request fits wherever the new base falls.
    size_t size = std::max(nextSize_, atLeast);
    Chunk chunk{nullptr, 0, false};
    if (size >= kHugePage) {
        size = KDB::RoundToHugePages(size);
        chunk = Chunk{static_cast<char*>(KDB::MapHugeAligned(size)), size, true};
    } else {
        chunk = Chunk{static_cast<char*>(std::malloc(size)), size, false};
    }
    // Thrown before next_, end_ or reserved_ change, so the current chunk stays usable.
    if (!chunk.base) throw std::bad_alloc();
    chunks_.push_back(chunk);
    reserved_ += size;
    next_ = chunk.base;
    end_ = chunk.base + size;
    nextSize_ = std::min(nextSize_ * 2, kLargestChunk);
}

} // namespace Sim
