#pragma once
// Memory of one simulated netlist: the manager's nodes, their ports and the
// small per-node port lists are carved from a few large chunks that are all
// given back when the manager goes, instead of one heap block each.
//
// A netlist of 100,000 nodes holds a few hundred megabytes of them. From the
// heap, every fresh 4 KB page of that costs a page fault when it is first
// written, and the objects of one node end up spread among other
// allocations. The arena hands out memory by bumping a pointer, keeps a
// node's objects next to each other, and asks the system for its large
// chunks as transparent huge pages, so that a fresh chunk is faulted in 2 MB
// at a time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "ketrel/kdb_large_alloc.h"

namespace Sim {

// Gives the pages of freed heap memory back to the system (where the C
// library can), so that the memory a finished step freed in many small
// blocks, such as the parse's tables, is not still held while the next step
// makes large ones of its own.
void ReturnFreedMemory();

class NodeArena {
public:
    NodeArena() = default;
    ~NodeArena();
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;

    // Memory of `bytes` bytes aligned to `align` (a power of two), valid until
    // the arena is destroyed; throws std::bad_alloc when the system has none.
    void* Allocate(size_t bytes, size_t align) {
        uintptr_t at = (reinterpret_cast<uintptr_t>(next_) + (align - 1)) & ~uintptr_t(align - 1);
        if (next_ == nullptr || at + bytes > reinterpret_cast<uintptr_t>(end_)) {
            NewChunk(bytes + align);
            at = (reinterpret_cast<uintptr_t>(next_) + (align - 1)) & ~uintptr_t(align - 1);
        }
        next_ = reinterpret_cast<char*>(at + bytes);
        return reinterpret_cast<void*>(at);
    }

    // A count of the input connections and inversions made on the ports of
    // the nodes made in the arena, so that a schedule that evaluates nodes
    // from their sources' numbers can tell when one of its connections
    // changed after it was built.
    void NoteConnectionChange() { ++connectionChanges_; }
    uint64_t ConnectionChanges() const { return connectionChanges_; }

    // Bytes obtained from the system so far, and the number of chunks.
    size_t ReservedBytes() const { return reserved_; }
    // Bytes handed out so far (with their alignment and the ends of earlier
    // chunks too short for the next request): the reserved bytes but the
    // rest of the current chunk.
    size_t UsedBytes() const { return reserved_ - size_t(end_ - next_); }
    size_t ChunkCount() const { return chunks_.size(); }
    // Whether p lies in one of the arena's chunks.
    bool Owns(const void* p) const;

    // Chunks start at this size and double up to the largest; from the huge
    // page size on they are mapped aligned to it and advised as huge pages.
    static constexpr size_t kFirstChunk = size_t(64) << 10;
    static constexpr size_t kHugePage = KDB::kHugePageBytes;
    static constexpr size_t kLargestChunk = size_t(64) << 20;

private:
    struct Chunk {
        char* base;
        size_t size;
        bool mapped;
    };

    void NewChunk(size_t atLeast);

    std::vector<Chunk> chunks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    size_t nextSize_ = kFirstChunk;
    size_t reserved_ = 0;
    uint64_t connectionChanges_ = 0;
};

// An allocator over an arena for standard containers whose memory may stay
// in the arena until it goes: giving back is a no-op.
template <class T>
class ArenaAllocator {
public:
    using value_type = T;

    explicit ArenaAllocator(NodeArena* arena) noexcept : arena_(arena) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(other.arena_) {}

    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(arena_->Allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T*, size_t) noexcept {}

    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const noexcept {
        return arena_ == other.arena_;
    }

private:
    template <class U>
    friend class ArenaAllocator;
    NodeArena* arena_;
};

// A growable array of plain values for the per-node lists: from the node's
// arena when it has one (old blocks are left to the arena when it grows),
// otherwise from the heap. It reads like a vector: size, empty, [], back,
// begin and end.
template <class T>
class ArenaArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "ArenaArray holds plain values only");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    ArenaArray() = default;
    ~ArenaArray() {
        if (!fromArena_) std::free(data_);
    }
    ArenaArray(const ArenaArray&) = delete;
    ArenaArray& operator=(const ArenaArray&) = delete;

    // Appends; a new block comes from `arena` when it is not null.
    void push_back(const T& value, NodeArena* arena) {
        if (size_ == capacity_) Grow(capacity_ ? 2 * capacity_ : 4, arena);
        data_[size_++] = value;
    }
    void reserve(uint32_t capacity, NodeArena* arena) {
        if (capacity > capacity_) Grow(capacity, arena);
    }
    void clear() { size_ = 0; }
    // Moves a list grown on the heap into a block of exactly its size from
    // `arena` (a list already in an arena, or empty, stays as it is).
    void ShrinkInto(NodeArena* arena) {
        if (fromArena_ || !arena || size_ == 0) return;
        T* fresh = static_cast<T*>(arena->Allocate(sizeof(T) * size_, alignof(T)));
        std::memcpy(static_cast<void*>(fresh), data_, sizeof(T) * size_);
        std::free(data_);
        data_ = fresh;
        capacity_ = size_;
        fromArena_ = true;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t k) { return data_[k]; }
    const T& operator[](size_t k) const { return data_[k]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    void Grow(uint32_t capacity, NodeArena* arena) {
        T* fresh;
        if (arena) {
            fresh = static_cast<T*>(arena->Allocate(sizeof(T) * capacity, alignof(T)));
        } else {
            fresh = static_cast<T*>(std::malloc(sizeof(T) * capacity));
            if (!fresh) throw std::bad_alloc();
        }
        if (size_) std::memcpy(static_cast<void*>(fresh), data_, sizeof(T) * size_);
        if (!fromArena_) std::free(data_);
        data_ = fresh;
        capacity_ = capacity;
        fromArena_ = arena != nullptr;
    }

    T* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    bool fromArena_ = false;
};

} // namespace Sim
