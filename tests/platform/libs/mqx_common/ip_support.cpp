// Helpers of the tests of the library IP models.

#include "ip_support.h"

#include <algorithm>

namespace iptest {

// The buffers take their full size before they are bound, and step() then overwrites elements in
// place without resizing them. The model must outlive the driver, which keeps a reference to it.
Driver::Driver(CModel& model) : m_model(model) {
  m_inUnit = dynamic_cast<CPortBase*>(model.FindUnitByUniquePath("xIn"));
  m_outUnit = dynamic_cast<CPortBase*>(model.FindUnitByUniquePath("qOut"));
  EXPECT_NE(m_inUnit, nullptr);
  EXPECT_NE(m_outUnit, nullptr);
  // A missing unit is already recorded as a failure above; the buffers then stay empty and
  // unbound.
  if (!m_inUnit || !m_outUnit) return;
  m_in.assign(static_cast<std::size_t>(m_inUnit->countDataSignals()), 0);
  m_out.assign(static_cast<std::size_t>(m_outUnit->countDataSignals()), 0);
  m_inUnit->SetValuePtr(m_in, &m_inValid, &m_inChannel);
  m_outUnit->SetValuePtr(m_out, &m_outValid, &m_outChannel);
}

Driver::~Driver() {
  // The bound buffers are members that die with the driver while the model lives on, so the units
  // have to let go of them here.
  if (m_inUnit) m_inUnit->SetValuePtr(static_cast<std::int64_t*>(nullptr), nullptr, nullptr);
  if (m_outUnit) m_outUnit->SetValuePtr(static_cast<std::int64_t*>(nullptr), nullptr, nullptr);
}

Cycle Driver::step(const Cycle& in) {
  m_inValid = in.valid;
  m_inChannel = in.channel;
  // Words the caller leaves out are driven as 0, so nothing of the previous cycle remains; words
  // beyond the port's count are ignored.
  for (std::size_t i = 0; i < m_in.size(); ++i) m_in[i] = i < in.words.size() ? in.words[i] : 0;
  m_model.Execute();
  Cycle out;
  out.valid = m_outValid;
  out.channel = m_outChannel;
  out.words = m_out;
  return out;
}

std::vector<Cycle> protocol(const std::vector<std::vector<std::int64_t>>& samples, int wires, int cyclesPerSample,
                            int periods, const std::function<Int64Vector(int slot, int period)>& extra) {
  const int channels = static_cast<int>(samples.size());
  // Rounded up: 3 channels on 2 wires take (3 + 1) / 2 = 2 slots, and the second wire of slot 1,
  // channel 3, carries 0.
  const int slots = (channels + wires - 1) / wires;
  std::size_t count = 0;
  // The longest channel sets the number of valid periods; shorter channels are padded with 0.
  for (const auto& s : samples) count = std::max(count, s.size());
  std::vector<Cycle> cycles;
  for (int n = 0; n < periods; ++n)
    for (int t = 0; t < cyclesPerSample; ++t) {
      Cycle c;
      if (t < slots && static_cast<std::size_t>(n) < count) {
        c.valid = true;
        c.channel = t;
        for (int w = 0; w < wires; ++w) {
          const int ch = t * wires + w;
          const std::size_t idx = static_cast<std::size_t>(n);
          c.words.push_back(ch < channels && idx < samples[static_cast<std::size_t>(ch)].size()
                                ? samples[static_cast<std::size_t>(ch)][idx]
                                : 0);
        }
        if (extra) {
          Int64Vector more = extra(t, n);
          c.words.insert(c.words.end(), more.begin(), more.end());
        }
      } else if (extra) {
        // In a cycle without valid the data wires are 0 and extra gets slot -1, so signals after
        // the data can still be driven.
        c.words.assign(static_cast<std::size_t>(wires), 0);
        Int64Vector more = extra(-1, n);
        c.words.insert(c.words.end(), more.begin(), more.end());
      }
      cycles.push_back(c);
    }
  return cycles;
}

std::vector<std::vector<std::int64_t>> perChannel(const std::vector<Cycle>& outputs, int wires, int channels,
                                                  int dataWords) {
  std::vector<std::vector<std::int64_t>> out(static_cast<std::size_t>(channels));
  for (const Cycle& c : outputs) {
    if (!c.valid) continue;
    for (int w = 0; w < wires && w < dataWords; ++w) {
      const int ch = c.channel * wires + w;
      if (ch < channels) out[static_cast<std::size_t>(ch)].push_back(c.words[static_cast<std::size_t>(w)]);
    }
  }
  return out;
}

std::vector<std::vector<std::int64_t>> samples(int channels, int count, int width, unsigned seed) {
  std::mt19937_64 random(seed);
  // Width 8 gives 127 and -128. From 64 bits on the shift would overflow, hence the limits of the
  // type.
  const std::int64_t top = width >= 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (width - 1)) - 1;
  const std::int64_t bottom = width >= 64 ? std::numeric_limits<std::int64_t>::min() : -(std::int64_t{1} << (width - 1));
  std::vector<std::vector<std::int64_t>> out(static_cast<std::size_t>(channels));
  for (int c = 0; c < channels; ++c)
    for (int n = 0; n < count; ++n) {
      std::int64_t v;
      // Two of the ten picks are extremes, so about one sample in five tests the ends of the
      // range.
      const int pick = static_cast<int>(random() % 10);
      if (pick == 0) {
        v = top;
      } else if (pick == 1) {
        v = bottom;
      } else {
        const std::uint64_t r = random();
        // Width 8: r % 256 - 128 covers -128 to 127. At 64 bits top - bottom + 1 would overflow,
        // so the random word is taken whole.
        v = width >= 64 ? static_cast<std::int64_t>(r) : bottom + static_cast<std::int64_t>(r % static_cast<std::uint64_t>(top - bottom + 1));
      }
      out[static_cast<std::size_t>(c)].push_back(v);
    }
  return out;
}

std::vector<mpz_class> boxcarPower(int length, int stages) {
  std::vector<mpz_class> h{1};
  for (int s = 0; s < stages; ++s) {
    // Each pass convolves h with length ones: for length 2 and 2 stages, 1 becomes 1 1 and then 1
    // 2 1.
    std::vector<mpz_class> next(h.size() + static_cast<std::size_t>(length) - 1, 0);
    for (std::size_t i = 0; i < h.size(); ++i)
      for (int k = 0; k < length; ++k) next[i + static_cast<std::size_t>(k)] += h[i];
    h = next;
  }
  return h;
}


} // namespace iptest
