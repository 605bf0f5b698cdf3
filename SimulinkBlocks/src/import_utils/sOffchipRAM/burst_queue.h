#pragma once
// The addresses one interface of the external RAM still has to use for its
// bursts, first in, first out. A burst of B beats at A with step s stands
// for A, A + s, ..., A + (B - 1) * s (32-bit addresses, wrapping past the
// top of the address space); it is kept as its next address and remaining
// count, so that a large count costs no memory.

#include <cstdint>
#include <deque>

class BurstQueue {
public:
  bool empty() const { return runs_.empty(); }
  uint32_t front() const { return runs_.front().next; }
  void pop() {
    Run& run = runs_.front();
    run.next += run.step;
    if (--run.remaining == 0) runs_.pop_front();
  }
  // Appends the addresses of one burst; a count of 0 appends nothing.
  void append(uint32_t start, uint64_t count, uint32_t step) {
    if (count) runs_.push_back(Run{start, count, step});
  }
  // Bursts still held (each with at least one address).
  size_t bursts() const { return runs_.size(); }
  // Addresses still to use, saturating at 2^64 - 1.
  uint64_t remaining() const {
    uint64_t sum = 0;
    for (const Run& run : runs_) sum = run.remaining > UINT64_MAX - sum ? UINT64_MAX : sum + run.remaining;
    return sum;
  }

private:
  struct Run {
    uint32_t next;
    uint64_t remaining;
    uint32_t step;
  };
  std::deque<Run> runs_;
};
