#pragma once
// Helpers of the RAM S-function tests: wide words as GMP integers (bytes,
// 32-bit regions), and a model holding one RAM block with double sources on
// the inputs a test drives (the others unconnected, reading 0) and a
// recorder on every output.
//
// Steps are counted from 1: the value i (from 0) of a source is the input
// of step i + 1, and sample i of a recorder is the output of step i + 1,
// which shows the block as the update of step i left it.

#include "simhost/simulation.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ram_testing {

// The first `count` bytes of an unsigned value, least significant first.
inline std::vector<uint8_t> bytesOf(const mpz_class& value, size_t count) {
  std::vector<uint8_t> out(count, 0);
  mpz_class v = value;
  for (size_t i = 0; i < count; ++i) {
    out[i] = static_cast<uint8_t>(mpz_class(v & 0xFF).get_ui());
    v >>= 8;
  }
  return out;
}

inline mpz_class valueOf(const uint8_t* bytes, size_t count) {
  mpz_class v = 0;
  for (size_t i = count; i-- > 0;) v = (v << 8) + bytes[i];
  return v;
}

// The 32-bit regions of an unsigned value of `bits` bits, least significant
// first.
inline std::vector<uint32_t> regionsOf(const mpz_class& value, int bits) {
  std::vector<uint32_t> out;
  mpz_class v = value;
  for (int i = 0; i < bits / 32; ++i) {
    out.push_back(static_cast<uint32_t>(mpz_class(v & 0xFFFFFFFFu).get_ui()));
    v >>= 32;
  }
  return out;
}

// A random word of `bits` bits; with topSet its most significant bit is 1.
inline mpz_class randomWord(gmp_randclass& random, int bits, bool topSet) {
  mpz_class v = random.get_z_bits(static_cast<mp_bitcnt_t>(bits));
  if (topSet) mpz_setbit(v.get_mpz_t(), static_cast<mp_bitcnt_t>(bits - 1));
  return v;
}

inline std::string text(double x) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

// A model with one RAM block at "m/ram".
class RamHarness {
public:
  RamHarness(const std::string& module, std::vector<std::string> parameters,
             simhost::WideStorage storage = simhost::WideStorage::Chunks)
      : model_("m") {
    model_.wideStorage(storage);
    block_ = &model_.addSFunction("m/ram", module, std::move(parameters));
  }

  simhost::Model& model() { return model_; }
  simhost::SFunctionBlock& block() { return *block_; }

  // A double source on an input, one value per step.
  void drive(int port, std::vector<double> values) {
    auto& source = model_.addSource("m/in" + std::to_string(port), simhost::doubleType(), std::move(values));
    model_.connect(source.out(0), block_->in(port));
  }
  // An unsigned fixed-point source of `bits` bits on an input.
  void driveWide(int port, int bits, const std::vector<mpz_class>& words) {
    std::vector<std::vector<uint32_t>> regions;
    for (const mpz_class& w : words) regions.push_back(regionsOf(w, bits));
    auto& source = model_.addRegionSource("m/in" + std::to_string(port), simhost::fixdt(false, bits, 0), regions);
    model_.connect(source.out(0), block_->in(port));
  }
  // Recorders on outputs 0 to count - 1.
  void record(int count) {
    for (int port = 0; port < count; ++port) {
      auto& recorder = model_.addRecorder("m/out" + std::to_string(port));
      model_.connect(block_->out(port), recorder.in(0));
      recorders_[port] = &recorder;
    }
  }
  const simhost::Recorder& recorder(int port) const { return *recorders_.at(port); }
  std::vector<double> values(int port) const { return recorder(port).values(); }
  // The recorded words of a wide output: the first width / 8 bytes of each
  // sample; the container's further bytes must be zero.
  std::vector<mpz_class> words(int port, int bits) const {
    std::vector<mpz_class> out;
    for (const auto& sample : recorder(port).bytes()) {
      const size_t count = static_cast<size_t>(bits / 8);
      EXPECT_GE(sample.size(), count);
      for (size_t i = count; i < sample.size(); ++i) EXPECT_EQ(sample[i], 0) << "container byte " << i;
      out.push_back(valueOf(sample.data(), std::min(count, sample.size())));
    }
    return out;
  }

private:
  simhost::Model model_;
  simhost::SFunctionBlock* block_ = nullptr;
  std::map<int, simhost::Recorder*> recorders_;
};

// Input ports of the external RAM with nw write interfaces.
struct OffchipPorts {
  int writes = 1;
  int writeData(int j) const { return 4 * j; }
  int writeAddress(int j) const { return 4 * j + 1; }
  int writeEnable(int j) const { return 4 * j + 2; }
  int writeBurst(int j) const { return 4 * j + 3; }
  int readAddress(int k) const { return 4 * writes + 3 * k; }
  int readEnable(int k) const { return 4 * writes + 3 * k + 1; }
  int readBurst(int k) const { return 4 * writes + 3 * k + 2; }
  // Outputs.
  int waitFlag(int j) const { return j; }
  int readData(int k) const { return writes + 3 * k; }
  int readValid(int k) const { return writes + 3 * k + 1; }
  int readFlag(int k) const { return writes + 3 * k + 2; }
};

// The eight parameters of the external RAM as texts.
struct OffchipParameters {
  int writes = 1, reads = 1, width = 32, addressWidth = 16, waitStates = 0, latency = 1, size = 64, offset = 0;
  std::vector<std::string> texts() const {
    return {std::to_string(writes),     std::to_string(reads),   std::to_string(width),
            std::to_string(addressWidth), std::to_string(waitStates), std::to_string(latency),
            std::to_string(size),       std::to_string(offset)};
  }
};

} // namespace ram_testing
