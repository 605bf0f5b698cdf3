#pragma once
// Either form of the external RAM model behind one interface, with words
// given as unsigned integers: the double form stores a word as the double
// of its value (exact below 2^53), the wide form as its width / 8 bytes,
// least significant first. Addresses are those of the form (words in the
// double form, bytes in the wide form).

#include "sOffchipRAM/offchip_ram_model.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace ram_testing {

using u128 = unsigned __int128;

class AnyOffchip {
public:
  AnyOffchip(uint32_t writes, uint32_t reads, uint32_t width, uint32_t waitStates, uint32_t latency, uint32_t size,
             uint32_t offset)
      : width_(width), offset_(offset) {
    if (width <= 32)
      narrow_ = std::make_unique<sOffchipRAM<double, double>>(writes, reads, width, waitStates, latency, size, offset);
    else
      wide_ = std::make_unique<sOffchipRAM<char*, char>>(writes, reads, width, waitStates, latency, size, offset);
  }

  bool isWide() const { return wide_ != nullptr; }
  uint32_t wordBytes() const { return narrow_ ? narrow_->wordBytes() : wide_->wordBytes(); }
  // The address of word n of the window.
  uint32_t address(uint32_t n) const { return wordBytes() * (offset_ + n); }
  // The largest word value of the form.
  u128 mask() const { return width_ >= 128 ? ~u128{0} : (u128{1} << (width_ <= 32 ? 53 : width_)) - 1; }

  void write(u128 value, uint32_t address, bool enable, uint32_t i) {
    if (narrow_) {
      narrow_->setWrite(static_cast<double>(value), address, enable, i);
    } else {
      char bytes[16];
      toBytes(value, bytes);
      wide_->setWrite(bytes, address, enable, i);
    }
  }
  ReadRequest read(uint32_t address, bool enable, uint32_t k) {
    ReadRequest request{address, enable};
    if (narrow_)
      narrow_->queueRead(request, k);
    else
      wide_->queueRead(request, k);
    return request;
  }
  void update() { narrow_ ? narrow_->update() : wide_->update(); }

  u128 data(uint32_t k) const {
    return narrow_ ? static_cast<u128>(narrow_->readResults().at(k).data) : fromBytes(wide_->readResults().at(k).data);
  }
  bool valid(uint32_t k) const { return narrow_ ? narrow_->readResults().at(k).valid : wide_->readResults().at(k).valid; }
  bool flag(uint32_t k) const { return narrow_ ? narrow_->readResults().at(k).flag : wide_->readResults().at(k).flag; }
  uint8_t waitFlag(uint32_t i) const { return narrow_ ? narrow_->waitFlags().at(i) : wide_->waitFlags().at(i); }
  size_t waitFlagCount() const { return narrow_ ? narrow_->waitFlags().size() : wide_->waitFlags().size(); }
  size_t resultCount() const { return narrow_ ? narrow_->readResults().size() : wide_->readResults().size(); }
  size_t slotCount() const { return narrow_ ? narrow_->writeSlots().size() : wide_->writeSlots().size(); }
  size_t queueLength(uint32_t k) const { return narrow_ ? narrow_->readQueue(k).size() : wide_->readQueue(k).size(); }
  bool error() const { return narrow_ ? narrow_->error() : wide_->error(); }
  std::string message() const {
    const char* m = narrow_ ? narrow_->message() : wide_->message();
    return m ? m : "(none)";
  }

  // The state of write slot i.
  struct Slot {
    u128 data;
    uint32_t address;
    bool enable;
    uint32_t waitCounter;
  };
  Slot slot(uint32_t i) const {
    if (narrow_) {
      const auto& s = narrow_->writeSlots().at(i);
      return Slot{static_cast<u128>(s.data), s.address, s.enable, s.waitCounter};
    }
    const auto& s = wide_->writeSlots().at(i);
    return Slot{fromBytes(s.data), s.address, s.enable, s.waitCounter};
  }

  // The word of the store at store index n * wordBytes() (word n of the
  // window when the window's words are aligned).
  u128 stored(uint32_t n) const {
    if (narrow_) return static_cast<u128>(narrow_->storeElement(n));
    u128 v = 0;
    for (uint32_t b = wordBytes(); b-- > 0;)
      v = (v << 8) | static_cast<uint8_t>(wide_->storeElement(uint64_t{n} * wordBytes() + b));
    return v;
  }
  uint64_t storeLength() const { return narrow_ ? narrow_->storeLength() : wide_->storeLength(); }
  size_t storePages() const { return narrow_ ? narrow_->storePages() : wide_->storePages(); }

  sOffchipRAM<double, double>* narrow() { return narrow_.get(); }
  sOffchipRAM<char*, char>* wide() { return wide_.get(); }

private:
  void toBytes(u128 value, char* bytes) const {
    for (uint32_t b = 0; b < 16; ++b) bytes[b] = static_cast<char>(static_cast<uint8_t>(value >> (8 * b)));
  }
  u128 fromBytes(const char* bytes) const {
    u128 v = 0;
    for (uint32_t b = wordBytes(); b-- > 0;) v = (v << 8) | static_cast<uint8_t>(bytes[b]);
    return v;
  }

  uint32_t width_, offset_;
  std::unique_ptr<sOffchipRAM<double, double>> narrow_;
  std::unique_ptr<sOffchipRAM<char*, char>> wide_;
};

inline std::string hex(u128 v) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), digits[static_cast<unsigned>(v & 15)]);
    v >>= 4;
  } while (v);
  return "0x" + s;
}

} // namespace ram_testing
