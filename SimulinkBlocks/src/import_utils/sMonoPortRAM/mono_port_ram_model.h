#pragma once
// The simulation model of the single-port RAM block: one memory behind one
// port that writes and reads in the same step, with registered requests
// (what the inputs ask for in step n is carried out from step n + 1 on), a
// wait request for writes and read answers after a fixed latency.
//
// Double form (data width up to 32): a word is a double, stored unchanged.
// Wide form (64 and 128): a word is width / 8 bytes, least significant
// first; the store is `size` bytes and addresses are byte addresses, so a
// word written at the last addresses of the window runs past the store and
// fails there byte by byte.
//
// Failed checks set the error flag (never cleared) and the message (a
// static text); no check throws.

#include "sOffchipRAM/ram_store.h"

#include <cstdint>
#include <deque>
#include <vector>

class sMonoPortRAM {
public:
  // Data width 8, 16, 32, 64 or 128, wait states, latency of at least 1,
  // size of at least 1 and offset, as the S-function checked them.
  sMonoPortRAM(uint32_t dataWidth, uint32_t waitStates, uint32_t latency, uint32_t size, uint32_t offset);
  virtual ~sMonoPortRAM();
  sMonoPortRAM(const sMonoPortRAM&) = delete;
  sMonoPortRAM& operator=(const sMonoPortRAM&) = delete;

  // One step of the block. writeData is used in the double form,
  // writeBytes (wordBytes() of them) in the wide form.
  void step(double writeData, const uint8_t* writeBytes, uint32_t writeAddress, uint32_t readAddress,
            bool readEnable, bool writeEnable);

  bool error() const { return error_; }
  const char* message() const { return message_; }
  uint32_t wordBytes() const { return wordBytes_; }
  bool wide() const { return wide_; }
  double readData() const { return readData_; }
  // Copies the wide form's read data (wordBytes() bytes) to out.
  void readDataBytes(uint8_t* out) const;
  bool readValid() const { return readValid_; }
  bool spareFlag() const { return spareFlag_; }
  bool waitRequest() const { return waitRequest_; }

  // Inspection of the state (the S-function does not need it).
  size_t readQueueLength() const { return readQueue_.size(); }
  double storedDouble(uint64_t index) const { return doubleStore_.get(index); }
  uint8_t storedByte(uint64_t index) const { return byteStore_.get(index); }

private:
  void fail(const char* text);
  // Checks an address against the window; the store index when inside.
  bool inWindow(uint32_t address);

  RamStore<double> doubleStore_;
  RamStore<uint8_t> byteStore_;
  std::deque<ReadRequest> readQueue_;
  double registeredData_ = 0.0;
  std::vector<uint8_t> registeredBytes_;
  uint32_t registeredWriteIndex_ = 0;
  uint32_t registeredReadIndex_ = 0;
  bool registeredReadEnable_ = false;
  bool registeredWriteEnable_ = false;
  const char* message_ = nullptr;
  bool error_ = false;
  bool readValid_ = false;
  std::vector<uint8_t> readBytes_;
  double readData_ = 0.0;
  bool spareFlag_ = false;
  bool waitRequest_ = false;
  int32_t waitCounter_;
  uint32_t wordBytes_;
  uint32_t dataWidth_;
  uint32_t latency_;
  uint32_t offset_;
  uint32_t size_;
  bool wide_;
  uint32_t waitStates_;
};

namespace mono_port_ram {

inline constexpr const char* kSameAddress = "Attempt to read and write simultaneously from/to same address ";

} // namespace mono_port_ram
