// A seeded differential test of the external RAM model: random writes,
// reads, enables and addresses (now and then outside the window) on several
// interfaces, random wait states, latencies, windows and data widths,
// against a plain reference memory written here from the model's rules:
//
// - an enabled request is checked against the window wordBytes * offset to
//   wordBytes * (offset + size - 1) (below first, then above); a failed
//   check sets the error and its message; the store index is the address
//   less wordBytes * offset (32-bit);
// - a write slot takes its data always, and its address and enable only
//   when the check passed; an enabled request reloads the wait counter with
//   the wait states when the slot is not loaded (the counter starts loaded
//   at the wait states);
// - an update counts every non-zero counter down (wait flag 1), or at zero
//   lands an enabled slot's word (wait flag 0) and unloads the slot; then
//   every read interface answers its oldest request: an enabled one with the
//   stored word and valid, a disabled one with 0 and not valid;
// - every read queue starts with `latency` disabled requests.

#include "offchip_adapter.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <random>
#include <vector>

namespace {

using ram_testing::AnyOffchip;
using ram_testing::hex;
using ram_testing::u128;

class ReferenceRam {
public:
  ReferenceRam(uint32_t writes, uint32_t reads, uint32_t width, uint32_t waitStates, uint32_t latency, uint32_t size,
               uint32_t offset)
      : wb_(width > 32 ? width / 8 : 1), wide_(width > 32), waitStates_(waitStates), size_(size), offset_(offset),
        slots_(writes, Slot{0, 0, false, waitStates, true}), queues_(reads), results_(reads), flags_(writes, 0) {
    for (auto& q : queues_) q.assign(latency, Request{0, false});
  }

  void write(u128 value, uint32_t address, bool enable, uint32_t i) {
    Slot& s = slots_[i];
    s.data = value;
    if (enable && !check(address)) return;
    s.index = address - static_cast<uint32_t>(uint64_t{wb_} * offset_);
    s.enable = enable;
    if (enable && !s.loaded) {
      s.counter = waitStates_;
      s.loaded = true;
    }
  }
  void read(uint32_t address, bool enable, uint32_t k) {
    if (enable && !check(address)) return;
    queues_[k].push_back(Request{address - static_cast<uint32_t>(uint64_t{wb_} * offset_), enable});
  }
  void update() {
    for (size_t i = 0; i < slots_.size(); ++i) {
      Slot& s = slots_[i];
      if (s.counter > 0) {
        --s.counter;
        flags_[i] = 1;
      } else {
        if (s.enable) store(s.index, s.data);
        flags_[i] = 0;
        s.loaded = false;
      }
    }
    for (size_t k = 0; k < queues_.size(); ++k) {
      const Request r = queues_[k].front();
      queues_[k].pop_front();
      results_[k] = r.enable ? Result{load(r.index), true} : Result{0, false};
    }
  }

  bool error() const { return !message_.empty(); }
  const std::string& message() const { return message_; }
  u128 data(size_t k) const { return results_[k].data; }
  bool valid(size_t k) const { return results_[k].valid; }
  int flag(size_t i) const { return flags_[i]; }
  size_t queueLength(size_t k) const { return queues_[k].size(); }
  // The store element at an index: a byte of the wide form, a word (as an
  // integer) of the double form.
  u128 element(uint64_t index) const {
    auto it = cells_.find(index);
    return it == cells_.end() ? 0 : it->second;
  }

private:
  struct Slot {
    u128 data;
    uint32_t index;
    bool enable;
    uint32_t counter;
    bool loaded;
  };
  struct Request {
    uint32_t index;
    bool enable;
  };
  struct Result {
    u128 data = 0;
    bool valid = false;
  };

  bool check(uint32_t address) {
    if (address < uint64_t{wb_} * offset_) {
      message_ = "Address data must be greater than the offset parameter ";
      return false;
    }
    if (address > uint64_t{wb_} * (uint64_t{offset_} + size_ - 1)) {
      message_ = "Address data must be less than the offset + size ";
      return false;
    }
    return true;
  }
  void store(uint32_t index, u128 value) {
    if (!wide_) {
      cells_[index] = value;
      return;
    }
    for (uint32_t j = 0; j < wb_; ++j) cells_[uint64_t{index} + j] = static_cast<uint8_t>(value >> (8 * j));
  }
  u128 load(uint32_t index) const {
    if (!wide_) return element(index);
    u128 v = 0;
    for (uint32_t j = wb_; j-- > 0;) v = (v << 8) | element(uint64_t{index} + j);
    return v;
  }

  uint32_t wb_;
  bool wide_;
  uint32_t waitStates_, size_, offset_;
  std::vector<Slot> slots_;
  std::vector<std::deque<Request>> queues_;
  std::vector<Result> results_;
  std::vector<int> flags_;
  std::map<uint64_t, u128> cells_;
  std::string message_;
};

TEST(OffchipDifferential, RandomTrafficMatchesTheReferenceMemory) {
  const uint32_t widths[] = {8, 16, 32, 64, 128};
  int errorsSeen = 0, landedWrites = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937_64 random(seed * 7919u);
    auto below = [&](uint64_t n) { return static_cast<uint32_t>(random() % n); };
    const uint32_t width = widths[below(5)], writes = below(4), reads = below(4), waitStates = below(4);
    const uint32_t latency = 1 + below(4), size = 1 + below(40), offset = below(20);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": width " + std::to_string(width) + ", " +
                 std::to_string(writes) + " writes, " + std::to_string(reads) + " reads, wait states " +
                 std::to_string(waitStates) + ", latency " + std::to_string(latency) + ", size " +
                 std::to_string(size) + ", offset " + std::to_string(offset));
    AnyOffchip ram(writes, reads, width, waitStates, latency, size, offset);
    ReferenceRam ref(writes, reads, width, waitStates, latency, size, offset);
    const uint32_t wb = ram.wordBytes();
    const uint64_t first = uint64_t{wb} * offset, last = uint64_t{wb} * (offset + size - 1);
    // Mostly addresses inside the window (any byte address of it in the
    // wide form, so that words overlap); rarely one just outside.
    auto address = [&]() -> uint32_t {
      const uint32_t roll = below(400);
      if (roll == 0 && first > 0) return static_cast<uint32_t>(first - 1 - below(first));
      if (roll == 1) return static_cast<uint32_t>(last + 1 + below(8));
      return static_cast<uint32_t>(first + below(last - first + 1));
    };
    auto word = [&]() -> u128 { return ((u128{random()} << 64) | random()) & ram.mask(); };
    for (int step = 0; step < 400; ++step) {
      for (uint32_t i = 0; i < writes; ++i) {
        const bool enable = below(3) != 0;
        const uint32_t a = enable ? address() : static_cast<uint32_t>(random());
        const u128 v = word();
        ram.write(v, a, enable, i);
        ref.write(v, a, enable, i);
      }
      for (uint32_t k = 0; k < reads; ++k) {
        const bool enable = below(2) != 0;
        const uint32_t a = enable ? address() : static_cast<uint32_t>(random());
        ram.read(a, enable, k);
        ref.read(a, enable, k);
      }
      ASSERT_EQ(ram.error(), ref.error()) << "step " << step;
      if (ref.error()) { // the S-function stops here
        EXPECT_EQ(ram.message(), ref.message());
        ++errorsSeen;
        break;
      }
      ram.update();
      ref.update();
      ASSERT_FALSE(ram.error()) << ram.message();
      for (uint32_t i = 0; i < writes; ++i) {
        ASSERT_EQ(ram.waitFlag(i), ref.flag(i)) << "step " << step << ", write interface " << i;
        landedWrites += ram.waitFlag(i) == 0;
      }
      for (uint32_t k = 0; k < reads; ++k) {
        ASSERT_EQ(ram.valid(k), ref.valid(k)) << "step " << step << ", read interface " << k;
        ASSERT_EQ(hex(ram.data(k)), hex(ref.data(k))) << "step " << step << ", read interface " << k;
        ASSERT_FALSE(ram.flag(k));
        ASSERT_EQ(ram.queueLength(k), ref.queueLength(k));
      }
    }
    for (uint64_t index = 0; index < ram.storeLength(); ++index) {
      const u128 got = ram.isWide() ? static_cast<uint8_t>(ram.wide()->storeElement(index))
                                    : static_cast<u128>(ram.narrow()->storeElement(index));
      ASSERT_EQ(hex(got), hex(ref.element(index))) << "store element " << index;
    }
  }
  // The runs met failing checks and landed writes.
  EXPECT_GT(errorsSeen, 5);
  EXPECT_GT(landedWrites, 1000);
}

} // namespace
