#pragma once
// The memory of the RAM block models: `length` elements that all read 0
// until written. Elements live in pages that are allocated, zeroed, on the
// first write into them, so that a large memory (the address space admits
// 2^32 words) costs only what a simulation writes.

#include <cstdint>
#include <memory>
#include <unordered_map>

template <class E> class RamStore {
public:
  explicit RamStore(uint64_t length = 0) : length_(length) {}

  uint64_t length() const { return length_; }

  // The element at an index below length(); 0 when never written.
  E get(uint64_t index) const {
    auto it = pages_.find(index >> kPageBits);
    return it == pages_.end() ? E{} : it->second[index & kPageMask];
  }

  // Sets the element at an index below length().
  void set(uint64_t index, E value) {
    auto& page = pages_[index >> kPageBits];
    if (!page) page.reset(new E[kPageSize]());
    page[index & kPageMask] = value;
  }

  // Pages holding written elements (for tests of the memory's cost).
  size_t pages() const { return pages_.size(); }

private:
  static constexpr unsigned kPageBits = 12;
  static constexpr uint64_t kPageSize = uint64_t{1} << kPageBits;
  static constexpr uint64_t kPageMask = kPageSize - 1;
  uint64_t length_;
  std::unordered_map<uint64_t, std::unique_ptr<E[]>> pages_;
};

// One queued read of a RAM block model: the store index (the requested
// address less the window's start) and whether the read is enabled.
struct ReadRequest {
  uint32_t address = 0;
  bool enable = false;
};
