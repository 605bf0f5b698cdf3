#pragma once
// The word store of a single-clock first-in first-out memory with read
// request, write request and synchronous clear: one call of clock() is one
// rising clock edge. It reproduces the visible timing of an FPGA FIFO in its
// normal mode (the output is a register holding the last word read) and in
// show-ahead mode (the output shows the oldest word without a read), the
// latter both for a FIFO built in logic only and for one built in a memory
// block, where the empty flag lags one write behind.
//
// The buffer does not own the value that presents its data output: the
// caller hands it a pointer and reads the value after each clock, together
// with full, empty and used_words, the FIFO's registered outputs.
//
// T is sc_dt::sc_ufix, sc_dt::sc_fix or double. Writing a word into a slot and
// copying a slot into the output are assignments of T: a fixed-point word is
// quantised and overflow-handled into the target's format.

#include <cstdint>
#include <stdexcept>
#include <vector>

template <typename T>
class FifoBuffer {
public:
  // A FIFO of `depth` words (std::invalid_argument "depth > 0" otherwise)
  // whose data output is the value behind `output`. Every slot starts as a
  // copy of that value, so that it keeps the output's format.
  FifoBuffer(std::int32_t depth_, T* output_, bool show_ahead_, bool les_only_)
      : depth(checked(depth_)), output(output_), show_ahead(show_ahead_), les_only(les_only_) {
    std::uint32_t p = 1;
    while (p < static_cast<std::uint32_t>(depth)) p <<= 1;
    wrap_limit = p - 1;
    last_fill = depth - 1;
    slot_count = p + 1;
    slots.assign(slot_count, *output);
  }
  FifoBuffer(const FifoBuffer&) = delete;
  FifoBuffer& operator=(const FifoBuffer&) = delete;
  virtual ~FifoBuffer() = default;

  // One clock edge: the clear wins over both requests; otherwise a read is
  // accepted when the FIFO was not empty and a write when it was not full
  // (both by the flags as they stood before this clock).
  void clock(const T& value, bool read_request, bool write_request, bool clear) {
    if (clear) {
      *output = 0;
      full = false;
      empty = true;
      empty_pending = true;
      read_index = 0;
      write_index = 0;
      used_words = 0;
      for (T& slot : slots) slot = *output;
      return;
    }
    bool read = !empty && read_request;
    bool write = !full && write_request;
    if (read && write) {
      push_pop(value);
    } else if (write) {
      push(value);
    } else if (read) {
      pop();
    }
  }

  std::vector<T> slots;
  std::int32_t depth;
  T* output;
  bool show_ahead;
  bool les_only;
  bool full = false;
  bool empty = true;
  // The empty state that `empty` takes at the next write (show-ahead mode in
  // a memory block).
  bool empty_pending = true;
  std::uint32_t read_index = 0;
  std::uint32_t write_index = 0;
  std::uint32_t used_words = 0;
  // P - 1 for P the depth rounded up to a power of two; the store has P + 1
  // slots and its indices run 0, 1, ..., P, 0, ...
  std::uint32_t wrap_limit = 0;
  std::int32_t last_fill = 0;
  std::uint32_t slot_count = 0;

private:
  static std::int32_t checked(std::int32_t depth) {
    if (depth <= 0) throw std::invalid_argument("depth > 0");
    return depth;
  }

  std::uint32_t next(std::uint32_t i) const { return i > wrap_limit ? 0 : i + 1; }

  bool memory_block_show_ahead() const { return show_ahead && !les_only; }

  void push(const T& value) {
    bool shown;
    if (memory_block_show_ahead()) {
      shown = empty_pending;
      empty = empty_pending;
      empty_pending = false;
    } else {
      shown = empty && show_ahead;
      empty = false;
    }
    if (!(empty && show_ahead)) *output = slots[read_index];
    full = used_words == static_cast<std::uint32_t>(last_fill) && !empty;
    used_words = used_words > static_cast<std::uint32_t>(last_fill) ? 0 : used_words + 1;
    write_index = next(write_index);
    slots[write_index] = value;
    if (shown) {
      // The first word written into an empty show-ahead FIFO is shown.
      read_index = write_index;
      *output = slots[write_index];
    }
    if (memory_block_show_ahead() && empty) *output = 0;
  }

  void pop() {
    full = false;
    used_words = used_words == 0 ? static_cast<std::uint32_t>(last_fill) : used_words - 1;
    empty = used_words == 0;
    empty_pending = empty;
    read_index = next(read_index);
    if (show_ahead && empty) {
      *output = 0;
    } else {
      *output = slots[read_index];
    }
  }

  void push_pop(const T& value) {
    if (memory_block_show_ahead()) {
      empty = empty_pending;
      empty_pending = false;
    } else {
      empty = false;
    }
    write_index = next(write_index);
    read_index = next(read_index);
    // Written before it is read, so that a show-ahead FIFO holding one word
    // shows the word written in this clock.
    slots[write_index] = value;
    *output = slots[read_index];
  }
};
