// The external RAM block model in its two forms (see offchip_ram_model.h).

#include "sOffchipRAM/offchip_ram_model.h"

#include <cstring>
#include <type_traits>

namespace offchip_ram {

// Gives each copied slot or result a buffer of its own, which WordOps::free releases with
// delete[]. Length 0 yields null, as make does, so the record always holds something that may be
// deleted.
char* WordOps<char*>::copy(const char* value, uint32_t length) {
  if (!length) return nullptr;
  char* out = new char[length];
  std::memcpy(out, value, length);
  return out;
}

} // namespace offchip_ram

using offchip_ram::WordOps;

// The member initialisers use the arguments only, and the body may then call queueRead, which
// needs wordBytes_, offset_ and queueCapacity_. With latency 3 the capacity is 4: three
// placeholders plus one place for the current step's request. A read queued in step 1 is fourth in
// line and is answered by the update of step 4.
template <class T, class E>
sOffchipRAM<T, E>::sOffchipRAM(uint32_t writeInterfaces, uint32_t readInterfaces, uint32_t dataWidth,
                               uint32_t waitStates, uint32_t latency, uint32_t size, uint32_t offset)
    : writeCount_(writeInterfaces), readCount_(readInterfaces), wordBytes_(dataWidth <= 32 ? 1 : dataWidth / 8),
      dataWidth_(dataWidth), queueCapacity_(latency + 1), offset_(offset), size_(size), wide_(dataWidth > 32),
      waitStates_(waitStates) {
  readQueues_.resize(readCount_);
  waitFlags_.assign(writeCount_, 0);
  // Every read queue starts with `latency` disabled requests, so that each
  // read is answered `latency` updates after it was queued.
  for (uint32_t round = 0; round < latency; ++round) {
    for (uint32_t k = 0; k < readCount_; ++k) {
      ReadRequest disabled;
      queueRead(disabled, k);
    }
  }
  // The product is formed in 64 bits because it can pass 2^32: a size of 2^30 words of 16 bytes
  // gives 2^34 elements.
  store_ = RamStore<E>(uint64_t{size_} * wordBytes_);
  const uint32_t bytes = wide_ ? wordBytes_ : 0;
  writeSlots_.assign(writeCount_, WriteSlot<T>(bytes, waitStates_));
  readResults_.assign(readCount_, ReadResult<T>(bytes));
}

template <class T, class E> sOffchipRAM<T, E>::~sOffchipRAM() = default;

template <class T, class E> void sOffchipRAM<T, E>::fail(const char* text) {
  message_ = text;
  error_ = true;
}

// Widening to 64 bits keeps the limits from wrapping. For width 64, offset 4 and size 10 the
// window runs from 32 to 32 + 8 * 9 = 104, and address 104 uses store bytes 72 to 79 of 80.
// Alignment is not checked, so 33 is admitted as well. The test for size 0 keeps size_ - 1 from
// wrapping.
template <class T, class E> bool sOffchipRAM<T, E>::inWindow(uint32_t address) {
  // The window's first and last addresses: the last one's word ends at the
  // store's end.
  const uint64_t first = uint64_t{wordBytes_} * offset_;
  if (address < first) {
    fail(offchip_ram::kBelowWindow);
    return false;
  }
  if (size_ == 0 || address > first + uint64_t{wordBytes_} * (size_ - 1)) {
    fail(offchip_ram::kAboveWindow);
    return false;
  }
  return true;
}

// For an admitted address the cast loses nothing, as the window start is no larger than the
// address. A disabled request may wrap to a huge index, which land and answer never use.
template <class T, class E> uint32_t sOffchipRAM<T, E>::storeIndex(uint32_t address) const {
  return address - static_cast<uint32_t>(uint64_t{wordBytes_} * offset_);
}

template <class T, class E> void sOffchipRAM<T, E>::setWrite(T data, uint32_t address, bool enable, uint32_t i) {
  WriteSlot<T>& slot = writeSlots_.at(i);
  // The slot takes the data before any check.
  if constexpr (std::is_same_v<T, double>)
    slot.data = data;
  else
    std::memcpy(slot.data, data, slot.length);
  if (enable && !inWindow(address)) return;
  slot.address = storeIndex(address);
  slot.enable = enable;
  // A request arriving during a wait replaces the data and address but does not restart the count.
  // With 2 wait states, a request held from step 1 gets wait flags 1, 1, 0 and lands in the third
  // update; if still held in step 4, it loads the counter again.
  if (enable && !slot.loaded) {
    slot.waitCounter = waitStates_;
    slot.loaded = true;
  }
}

// Disabled requests are queued too, because each entry stands for one step of delay. With one
// request in and one out per step the length returns to the latency, so the capacity is exceeded
// only when requests outnumber updates.
template <class T, class E> void sOffchipRAM<T, E>::queueRead(ReadRequest& request, uint32_t k) {
  std::deque<ReadRequest>& queue = readQueues_.at(k);
  if (request.enable && !inWindow(request.address)) return;
  request.address = storeIndex(request.address);
  if (queue.size() < queueCapacity_)
    queue.push_back(request);
  else
    fail(offchip_ram::kQueueFull);
}

template <class T, class E> void sOffchipRAM<T, E>::land(WriteSlot<T>& slot) {
  if constexpr (std::is_same_v<T, double>) {
    if (slot.address < store_.length())
      store_.set(slot.address, slot.data);
    else
      fail(offchip_ram::kWriteDouble);
  } else {
    for (uint32_t j = 0; j < wordBytes_; ++j) {
      // The sum is taken in 64 bits so that an index near 2^32 fails the length test instead of
      // wrapping to the start of the store.
      const uint64_t index = uint64_t{slot.address} + j;
      if (index < store_.length())
        store_.set(index, slot.data[j]);
      else
        fail(offchip_ram::kWriteChar);
    }
  }
}

// A disabled request clears the data as well as the valid mark, so the previous word does not stay
// on the output.
template <class T, class E> void sOffchipRAM<T, E>::answer(const ReadRequest& request, ReadResult<T>& result) {
  if (request.enable) {
    if constexpr (std::is_same_v<T, double>) {
      if (request.address < store_.length())
        result.data = store_.get(request.address);
      else
        fail(offchip_ram::kReadDouble);
    } else {
      for (uint32_t j = 0; j < wordBytes_; ++j) {
        const uint64_t index = uint64_t{request.address} + j;
        if (index < store_.length())
          result.data[j] = store_.get(index);
        else
          fail(offchip_ram::kReadChar);
      }
    }
    result.valid = true;
  } else {
    if constexpr (std::is_same_v<T, double>)
      result.data = 0.0;
    else
      std::memset(result.data, 0, result.length);
    result.valid = false;
  }
  result.flag = false;
}

template <class T, class E> void sOffchipRAM<T, E>::update() {
  for (uint32_t i = 0; i < writeCount_; ++i) {
    WriteSlot<T>& slot = writeSlots_[i];
    if (slot.waitCounter > 0) {
      --slot.waitCounter;
      waitFlags_[i] = 1;
    } else {
      // Enable is looked at only when the counter has run out, so a request withdrawn during the
      // wait lands nothing.
      if (slot.enable) land(slot);
      waitFlags_[i] = 0;
      slot.loaded = false;
    }
  }
  // All writes of the step land before any read of it is answered.
  for (uint32_t k = 0; k < readCount_; ++k) {
    std::deque<ReadRequest>& queue = readQueues_[k];
    ReadRequest request; // an interface without a queued request reads nothing
    if (!queue.empty()) {
      request = queue.front();
      queue.pop_front();
    }
    answer(request, readResults_[k]);
  }
}

// The member bodies are visible only in this source, and the header declares these two forms
// extern, so they must be instantiated here for users of the header to link.
template class sOffchipRAM<double, double>;
template class sOffchipRAM<char*, char>;
