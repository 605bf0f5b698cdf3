// The single-port RAM block model (see mono_port_ram_model.h).

#include "sMonoPortRAM/mono_port_ram_model.h"

#include "sOffchipRAM/offchip_ram_model.h"

#include <algorithm>
#include <cstring>

using namespace offchip_ram; // the shared texts of the RAM models' checks

// Models a RAM with registered inputs: a step queues the read and carries out the write that the
// previous step registered, then answers the oldest queued read, and registers its own inputs
// last. Because the queue starts with latency - 1 placeholders, a read given in step n is answered
// in step n + latency. Data up to 32 bits wide takes one double per address, wider data a byte
// store. Errors are recorded as a text and a flag, not thrown, so step has to stop by itself.
sMonoPortRAM::sMonoPortRAM(uint32_t dataWidth, uint32_t waitStates, uint32_t latency, uint32_t size, uint32_t offset)
    : waitCounter_(static_cast<int32_t>(waitStates)), wordBytes_(dataWidth / 8), dataWidth_(dataWidth),
      latency_(latency), offset_(offset), size_(size), wide_(dataWidth > 32), waitStates_(waitStates) {
  // Between steps the queue holds latency - 1 requests.
  for (uint32_t i = 1; i < latency_; ++i) readQueue_.push_back(ReadRequest{});
  if (wide_) {
    byteStore_ = RamStore<uint8_t>(size_);
    registeredBytes_.assign(wordBytes_, 0);
    readBytes_.assign(wordBytes_, 0);
  } else {
    doubleStore_ = RamStore<double>(size_);
  }
}

sMonoPortRAM::~sMonoPortRAM() = default;

void sMonoPortRAM::fail(const char* text) {
  message_ = text;
  error_ = true;
}

bool sMonoPortRAM::inWindow(uint32_t address) {
  if (address < offset_) {
    fail(kBelowWindow);
    return false;
  }
  // The sum is widened to 64 bits: offset 0xFFFFFFF0 with size 0x20 ends at 0x100000010, whereas
  // in 32 bits it would wrap to 0x10 and refuse valid addresses.
  if (uint64_t{address} >= uint64_t{offset_} + size_) {
    fail(kAboveWindow);
    return false;
  }
  return true;
}

void sMonoPortRAM::readDataBytes(uint8_t* out) const { std::copy(readBytes_.begin(), readBytes_.end(), out); }

void sMonoPortRAM::step(double writeData, const uint8_t* writeBytes, uint32_t writeAddress, uint32_t readAddress,
                        bool readEnable, bool writeEnable) {
  if (writeEnable && !inWindow(writeAddress)) return;
  const uint32_t writeIndex = writeEnable ? writeAddress - offset_ : 0;
  if (readEnable && !inWindow(readAddress)) return;
  const uint32_t readIndex = readEnable ? readAddress - offset_ : 0;
  if (readEnable && writeEnable && writeAddress == readAddress) {
    fail(mono_port_ram::kSameAddress);
    return;
  }
  readValid_ = false;

  // The wait request shows writes that wait; it does not hold them back.
  if (writeEnable && waitCounter_ == 0) {
    waitCounter_ = static_cast<int32_t>(waitStates_);
    waitRequest_ = false;
  } else if (writeEnable && waitCounter_ > 0) {
    --waitCounter_;
    waitRequest_ = true;
  } else if (!writeEnable) {
    waitRequest_ = false;
  }

  // The previous step's read joins the queue.
  if (readQueue_.size() >= latency_) {
    fail(kQueueFull);
    return;
  }
  readQueue_.push_back(ReadRequest{registeredReadIndex_, registeredReadEnable_});
  if (!registeredReadEnable_) {
    readData_ = 0.0;
    std::fill(readBytes_.begin(), readBytes_.end(), 0);
  }

  // The previous step's write lands before this update's answer.
  if (registeredWriteEnable_) {
    if (!wide_) {
      if (registeredWriteIndex_ < doubleStore_.length())
        doubleStore_.set(registeredWriteIndex_, registeredData_);
      else
        fail(kWriteDouble);
    } else {
      for (uint32_t j = 0; j < wordBytes_; ++j) {
        // Indexes count bytes here, so a word can start inside the store and run past its end:
        // with length 64 and 8-byte words, index 60 writes bytes 60 to 63, then fails at 64.
        const uint64_t index = uint64_t{registeredWriteIndex_} + j;
        if (index >= byteStore_.length()) {
          fail(kWriteChar);
          break;
        }
        byteStore_.set(index, registeredBytes_[j]);
      }
    }
    if (error_) return;
  }

  if (!readQueue_.empty()) {
    // Memory is read when the request leaves the queue, so with latency 3 a read also sees writes
    // registered in the two steps after it.
    const ReadRequest request = readQueue_.front();
    readQueue_.pop_front();
    if (request.enable) {
      if (!wide_) {
        if (request.address < doubleStore_.length())
          readData_ = doubleStore_.get(request.address);
        else
          fail(kReadDouble);
      } else {
        for (uint32_t j = 0; j < wordBytes_; ++j) {
          const uint64_t index = uint64_t{request.address} + j;
          if (index < byteStore_.length())
            readBytes_[j] = byteStore_.get(index);
          else
            fail(kReadChar);
        }
      }
      readValid_ = true;
    }
    if (error_) return;
  }

  registeredData_ = writeData;
  if (wide_ && writeBytes) std::memcpy(registeredBytes_.data(), writeBytes, wordBytes_);
  registeredWriteIndex_ = writeIndex;
  registeredReadIndex_ = readIndex;
  registeredReadEnable_ = readEnable;
  registeredWriteEnable_ = writeEnable;
}
