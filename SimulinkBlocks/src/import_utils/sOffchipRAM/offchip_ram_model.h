#pragma once
// The simulation model of the external RAM block: a memory outside the
// design reached through up to five write interfaces and up to five read
// interfaces, with wait states per write, a fixed read latency, an address
// window and one error flag with the message of the last failed check.
//
// Two forms, chosen by the data width:
// - sOffchipRAM<double, double> for widths 8, 16 and 32: a word is one
//   double, stored as it arrives (no rounding or wrapping to the width);
// - sOffchipRAM<char*, char> for widths 64 and 128: a word is width / 8
//   bytes, least significant first, and addresses are byte addresses.
//
// Window and store. Offset and size count words. An address A is inside the
// window when wordBytes * offset <= A <= wordBytes * (offset + size - 1)
// (computed in 64 bits); its store index is A - wordBytes * offset (in
// unsigned 32-bit arithmetic, for disabled requests too). The store holds
// size * wordBytes elements, so every admitted address reaches a whole word.
//
// Wait states of a write slot. The counter starts at the wait-state count
// and the slot counts as loaded. An enabled request that passes the window
// check loads the counter with the wait-state count when the slot is not
// loaded. update() counts a non-zero counter down (wait flag 1); at zero it
// lands the slot's write when the slot is enabled (wait flag 0) and marks the
// slot not loaded. Every write therefore waits the wait-state count of steps
// after the first step in which it is requested, and lands with the request
// the slot holds in its landing step.
//
// Calling order of one step: setWrite for write interfaces 0 upwards,
// queueRead for read interfaces 0 upwards, then update() while the error
// flag is clear. Failed checks only set the error flag and the message; no
// check throws. An interface index beyond the counts throws
// std::out_of_range (a fault of the caller).

#include "sOffchipRAM/ram_store.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace offchip_ram {

// How the word of a form is made, copied and freed: a double is a value; a
// byte buffer is owned by the record holding it.
template <class T> struct WordOps;
template <> struct WordOps<double> {
  static double make(uint32_t) { return 0.0; }
  static double copy(double value, uint32_t) { return value; }
  static void free(double) {}
};
template <> struct WordOps<char*> {
  static char* make(uint32_t length) { return length ? new char[length]() : nullptr; }
  static char* copy(const char* value, uint32_t length);
  static void free(char* value) { delete[] value; }
};

} // namespace offchip_ram

// The pending write of one write interface.
template <class T> struct WriteSlot {
  T data;                   // the word last handed to setWrite
  uint32_t address = 0;     // store index of the write
  bool enable = false;      // the write is to land
  uint32_t waitCounter = 0; // steps the write still waits
  uint32_t length = 0;      // bytes in data (wide form), else 0
  bool loaded = true;       // the counter holds the wait of the pending write

  WriteSlot(uint32_t bytes, uint32_t waitStates)
      : data(offchip_ram::WordOps<T>::make(bytes)), waitCounter(waitStates), length(bytes) {}
  WriteSlot(const WriteSlot& other)
      : data(offchip_ram::WordOps<T>::copy(other.data, other.length)), address(other.address), enable(other.enable),
        waitCounter(other.waitCounter), length(other.length), loaded(other.loaded) {}
  WriteSlot& operator=(const WriteSlot& other) {
    if (this != &other) {
      WriteSlot copy(other);
      swap(copy);
    }
    return *this;
  }
  ~WriteSlot() { offchip_ram::WordOps<T>::free(data); }

  void swap(WriteSlot& other) noexcept {
    std::swap(data, other.data);
    std::swap(address, other.address);
    std::swap(enable, other.enable);
    std::swap(waitCounter, other.waitCounter);
    std::swap(length, other.length);
    std::swap(loaded, other.loaded);
  }
};

// The answer of one read interface, as the last update left it.
template <class T> struct ReadResult {
  T data;              // the word read
  bool valid = false;  // the answer carries data read from the store
  bool flag = false;   // a status flag the model always leaves false
  uint32_t length = 0; // bytes in data (wide form), else 0

  explicit ReadResult(uint32_t bytes) : data(offchip_ram::WordOps<T>::make(bytes)), length(bytes) {}
  ReadResult(const ReadResult& other)
      : data(offchip_ram::WordOps<T>::copy(other.data, other.length)), valid(other.valid), flag(other.flag),
        length(other.length) {}
  ReadResult& operator=(const ReadResult& other) {
    if (this != &other) {
      ReadResult copy(other);
      std::swap(data, copy.data);
      std::swap(valid, copy.valid);
      std::swap(flag, copy.flag);
      std::swap(length, copy.length);
    }
    return *this;
  }
  ~ReadResult() { offchip_ram::WordOps<T>::free(data); }
};

template <class T, class E> class sOffchipRAM {
public:
  // Counts 0 to 5, width 8, 16, 32, 64 or 128, wait states, latency of at
  // least 1, size of at least 1 and offset, as the S-function checked them.
  sOffchipRAM(uint32_t writeInterfaces, uint32_t readInterfaces, uint32_t dataWidth, uint32_t waitStates,
              uint32_t latency, uint32_t size, uint32_t offset);
  virtual ~sOffchipRAM();
  sOffchipRAM(const sOffchipRAM&) = delete;
  sOffchipRAM& operator=(const sOffchipRAM&) = delete;

  // Records the request of write interface i for this step. In the wide form
  // data points to wordBytes() bytes, which the slot copies.
  void setWrite(T data, uint32_t address, bool enable, uint32_t i);
  // Checks one read request and queues it; the request comes back with its
  // address replaced by the store index (unless the check failed).
  void queueRead(ReadRequest& request, uint32_t k);
  // One step: lands or holds every write, then answers one queued read per
  // read interface.
  void update();

  bool error() const { return error_; }
  // The text of the last failed check; null until one fails. The texts are
  // static and outlive the model.
  const char* message() const { return message_; }
  uint32_t writeInterfaces() const { return writeCount_; }
  uint32_t readInterfaces() const { return readCount_; }
  uint32_t wordBytes() const { return wordBytes_; }
  uint32_t dataWidth() const { return dataWidth_; }
  bool wide() const { return wide_; }
  const std::vector<uint8_t>& waitFlags() const { return waitFlags_; }
  const std::vector<ReadResult<T>>& readResults() const { return readResults_; }

  // Inspection of the state (the S-function does not need it).
  const std::vector<WriteSlot<T>>& writeSlots() const { return writeSlots_; }
  const std::deque<ReadRequest>& readQueue(uint32_t k) const { return readQueues_.at(k); }
  uint64_t storeLength() const { return store_.length(); }
  E storeElement(uint64_t index) const { return store_.get(index); }
  size_t storePages() const { return store_.pages(); }

private:
  // Whether an address is inside the window; sets the error when not.
  bool inWindow(uint32_t address);
  uint32_t storeIndex(uint32_t address) const;
  void fail(const char* text);
  void land(WriteSlot<T>& slot);
  void answer(const ReadRequest& request, ReadResult<T>& result);

  RamStore<E> store_;
  std::vector<WriteSlot<T>> writeSlots_;
  std::vector<std::deque<ReadRequest>> readQueues_;
  std::vector<ReadResult<T>> readResults_;
  std::vector<uint8_t> waitFlags_;
  const char* message_ = nullptr;
  bool error_ = false;
  uint32_t writeCount_;
  uint32_t readCount_;
  uint32_t wordBytes_;
  uint32_t dataWidth_;
  uint32_t queueCapacity_;
  uint32_t offset_;
  uint32_t size_;
  bool wide_;
  uint32_t waitStates_;
};

extern template class sOffchipRAM<double, double>;
extern template class sOffchipRAM<char*, char>;

namespace offchip_ram {

// The messages of the model's checks.
inline constexpr const char* kBelowWindow = "Address data must be greater than the offset parameter ";
inline constexpr const char* kAboveWindow = "Address data must be less than the offset + size ";
inline constexpr const char* kQueueFull = "Read queue full - maximum latency exceeded ";
inline constexpr const char* kWriteDouble = "Out of range error during write to double";
inline constexpr const char* kWriteChar = "Out of range error during write to char";
inline constexpr const char* kReadDouble = "Out of range error during read from double";
inline constexpr const char* kReadChar = "Out of range error during read from char";

} // namespace offchip_ram
