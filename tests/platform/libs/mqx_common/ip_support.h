#pragma once
// Helpers of the tests of the library IP models: a driver that feeds a
// standalone IP model through its own buffers in the channel protocol and
// collects its outputs per channel, and exact references.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "frontend_support.h"
#include "mqx_common/ip_models.h"
#include "mqx_common/messages.h"

namespace iptest {

// One cycle of a port unit: valid, channel and data words.
struct Cycle {
  bool valid = false;
  std::int32_t channel = 0;
  Int64Vector words;
};

// Binds the model's "xIn" and "qOut" units to words and runs cycles.
class Driver {
public:
  explicit Driver(CModel& model);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;
  // One cycle: the inputs in, Execute, the outputs out.
  Cycle step(const Cycle& in);
  int inputWords() const { return static_cast<int>(m_in.size()); }
  int outputWords() const { return static_cast<int>(m_out.size()); }
  CModel& model() { return m_model; }

private:
  CModel& m_model;
  CPortBase* m_inUnit;
  CPortBase* m_outUnit;
  Int64Vector m_in, m_out;
  bool m_inValid = false, m_outValid = false;
  std::int32_t m_inChannel = 0, m_outChannel = 0;
};

// Samples laid out in the channel protocol: every sample period of S cycles
// carries slots 0 to K - 1 in its first K cycles (channel = slot), wire w of
// slot s the next sample of channel s * P + w (0 for channels beyond C);
// periods after the last sample carry no valid cycle.
// extra(s) gives the words after the data wires for slot s's cycle.
std::vector<Cycle> protocol(const std::vector<std::vector<std::int64_t>>& samples, int wires, int cyclesPerSample,
                            int periods, const std::function<Int64Vector(int slot, int period)>& extra = {});

// The outputs per channel from the valid output cycles: data word w of a
// cycle with channel s belongs to channel s * P + w (channels below C).
std::vector<std::vector<std::int64_t>> perChannel(const std::vector<Cycle>& outputs, int wires, int channels,
                                                  int dataWords);

// Seeded samples of a signed width: random values and the format's extremes.
std::vector<std::vector<std::int64_t>> samples(int channels, int count, int width, unsigned seed);

// The impulse response of (1 + z^-1 + ... + z^-(L-1))^N.
std::vector<mpz_class> boxcarPower(int length, int stages);

// The keyed error of a call as "<id>: <message>" ("" when none).
using frontend::errorOf;

} // namespace iptest
