// FIR filters: single rate, decimating, interpolating and fractional, with
// coefficient sets chosen per input sample and coefficients on the bus.

#include <cmath>

#include "mqx_common/builders.h"
#include "mqx_common/ip_models.h"
#include "vorsk/bitwidth.h"
#include "vorsk/ipblocks/ipblocks.h"

using mqx::Format;
using mqx::ip::PortDesc;
using mqx::ip::Rtl;
using mqx::ip::Signal;

using mqx::ip::bitsFor;

// Builds multichannel FIR filters whose factors select one of two structures: a direct form
// without interpolation, or a polyphase form with it. The constructor only copies its arguments;
// check() tests them, and build() relies on those limits. wires() and slots() settle how channels
// share the hardware, and the port lists, check() and build() all use them, so they must stay in
// step. Coefficients come from bus registers or constants, and a mode or bank port picks the set
// for a sample. Sample history is kept in files by slot, so channels sharing a wire stay apart.
CFIRBase::CFIRBase(const CModelOptions* options, const std::string& name, const std::string& kind, int channels,
                   double inputRate, int coefficientCount, int interpolation, int decimation, SYMMETRY_SIZE_ENUM size,
                   SYMMETRY_TYPE_ENUM type, int bands, int sets, int inputWidth, int inputFraction,
                   int coefficientWidth, int coefficientFraction, int address, bool readBack, bool writeable, bool flag,
                   bool exposeBus, const std::string& busName, const Vector& coefficients, bool reconfigurable,
                   const std::vector<std::vector<int>>& reconfiguration)
    : IpModel(options, name), m_kind(kind), m_channels(channels), m_inputRate(inputRate), m_taps(coefficientCount),
      m_interpolation(interpolation), m_decimation(decimation), m_size(size), m_type(type), m_bands(bands),
      m_sets(sets), m_inputWidth(inputWidth), m_inputFraction(inputFraction), m_coefficientWidth(coefficientWidth),
      m_coefficientFraction(coefficientFraction), m_address(address), m_readBack(readBack), m_writeable(writeable),
      m_flag(flag), m_exposeBus(exposeBus), m_busName(busName), m_coefficients(coefficients),
      m_reconfigurable(reconfigurable), m_reconfiguration(reconfiguration) {}

int CFIRBase::wires() const {
  return vorsk::internal::IP_CalcPhysChannels(GetOptions().clockFrequencyMHz, m_inputRate, m_channels);
}

// Rounds up, so 5 channels on 2 wires take 3 slots. With no wire it gives 0 instead of dividing by
// zero.
int CFIRBase::slots() const {
  const int p = wires();
  return p < 1 ? 0 : (m_channels + p - 1) / p;
}

Format CFIRBase::outputFormat() const {
  // Only one polyphase branch is summed per output, so growth follows the branch length: 10 taps
  // at interpolation 4 give (10 + 3) / 4 = 3 terms, not 10. The inner max keeps an unchecked
  // factor of 0 from dividing by zero.
  const int branch = (m_taps + std::max(m_interpolation, 1) - 1) / std::max(m_interpolation, 1);
  const int growth = static_cast<int>(::util::addrWidth(static_cast<std::uint32_t>(std::max(branch, 1))));
  // A product's fraction bits are the sum of both operands' fraction bits, and the sum over the
  // taps keeps them.
  return Format::fixed(growth + m_inputWidth + m_coefficientWidth, m_inputFraction + m_coefficientFraction, true);
}

// Reconfigurable filters select a mode, so the width follows the number of rows, not of sets. A
// width of 0 means that there is no select port, which is the case where inputs() adds none.
int CFIRBase::selectWidth() const {
  if (m_reconfigurable)
    return static_cast<int>(
        ::util::addrWidth(static_cast<std::uint32_t>(std::max<std::size_t>(m_reconfiguration.size(), 1))));
  if (m_sets > 1) return static_cast<int>(::util::addrWidth(static_cast<std::uint32_t>(m_sets)));
  return 0;
}

mqx::ip::IpModel::BusRange CFIRBase::busRange() const {
  BusRange range;
  range.present = m_exposeBus;
  // The clamps here and on the word count keep a negative value from turning into a huge unsigned
  // one.
  range.base = static_cast<unsigned long long>(std::max(m_address, 0));
  // One word per coefficient over all sets, so 2 sets of 8 taps take 16 words. This must match the
  // entries that build() hands to the bus file.
  range.words =
      static_cast<unsigned long long>(std::max(m_sets, 0)) * static_cast<unsigned long long>(std::max(m_taps, 0));
  range.width = m_coefficientWidth;
  range.readBack = m_readBack;
  range.writeable = m_writeable;
  return range;
}

void CFIRBase::check() const {
  const bool known = m_kind == "FIRS" || m_kind == "FIRD" || m_kind == "FIRI" || m_kind == "FIRF";
  if (!known) refuse("kind", m_kind, "the kinds are FIRS, FIRD, FIRI and FIRF");
  if (m_interpolation < 1) refuse("interpolation", std::to_string(m_interpolation), "factors are at least 1");
  if (m_decimation < 1) refuse("decimation", std::to_string(m_decimation), "factors are at least 1");
  // FIRF is the one kind that accepts any pair of factors; the others need the unused factors to
  // be 1.
  if ((m_kind == "FIRS" && (m_interpolation != 1 || m_decimation != 1)) || (m_kind == "FIRD" && m_interpolation != 1) ||
      (m_kind == "FIRI" && m_decimation != 1))
    refuse("kind", m_kind,
           "the factors " + std::to_string(m_interpolation) + " and " + std::to_string(m_decimation) +
               " disagree with the kind");
  if (m_taps < 1 || m_taps > 2048)
    refuse("coefficientCount", std::to_string(m_taps), "a filter has 1 to 2048 coefficients");
  if (m_sets < 1 || m_coefficients.empty())
    refuse("sets", std::to_string(m_sets), "the filter needs a coefficient set");
  // build() indexes m_coefficients by set up to m_sets, so the two counts must agree.
  if (static_cast<int>(m_coefficients.size()) != m_sets)
    refuse("sets", std::to_string(m_sets), "the coefficients hold " + std::to_string(m_coefficients.size()) + " sets");
  if (m_inputWidth < 1 || m_inputWidth > 64)
    refuse("inputWidth", std::to_string(m_inputWidth), "widths are 1 to 64 bits");
  if (m_coefficientWidth < 1 || m_coefficientWidth > 64)
    refuse("coefficientWidth", std::to_string(m_coefficientWidth), "widths are 1 to 64 bits");
  // The range is -top to top - 1, for example -128 to 127 at 8 bits. At 64 bits top is 2^63, which
  // int64_t cannot hold, hence the big integers.
  mpz_class top = 1;
  top <<= static_cast<mp_bitcnt_t>(m_coefficientWidth - 1);
  for (std::size_t s = 0; s < m_coefficients.size(); ++s) {
    const std::vector<std::int64_t>& set = m_coefficients[s];
    if (static_cast<int>(set.size()) != m_taps)
      refuse("coefficients", "set " + std::to_string(s) + " of " + std::to_string(set.size()),
             "every set has " + std::to_string(m_taps) + " coefficients");
    for (std::int64_t h : set)
      if (mpz_class(std::to_string(h)) < -top || mpz_class(std::to_string(h)) >= top)
        refuse("coefficients", std::to_string(h),
               "a coefficient does not fit " + std::to_string(m_coefficientWidth) + " signed bits");
    // The direct form multiplies pairs of samples by one shared coefficient, which is only right
    // if the mirrored taps really match. In an anti-symmetrical set of odd length the middle tap
    // mirrors itself, so it must be 0.
    if (m_type == SYMMETRY_SYMMETRICAL || m_type == SYMMETRY_ANTI_SYMMETRICAL)
      for (int k = 0; k < m_taps; ++k) {
        const std::int64_t mirror = set[static_cast<std::size_t>(m_taps - 1 - k)];
        const bool holds = m_type == SYMMETRY_SYMMETRICAL ? set[static_cast<std::size_t>(k)] == mirror
                                                          : set[static_cast<std::size_t>(k)] == -mirror;
        if (!holds)
          refuse("coefficients", "set " + std::to_string(s) + " tap " + std::to_string(k),
                 std::string("the set is not ") +
                     (m_type == SYMMETRY_SYMMETRICAL ? "symmetrical" : "anti-symmetrical"));
      }
  }
  if (m_reconfigurable) {
    if (m_reconfiguration.empty()) refuse("reconfiguration", "0 rows", "a reconfigurable filter needs modes");
    // Rows may differ in length or be shorter than the channel count; build() gives the channels
    // beyond a row set 0.
    for (const std::vector<int>& row : m_reconfiguration)
      for (int e : row)
        if (e < 0 || e >= m_sets)
          refuse("reconfiguration", std::to_string(e), "entries name one of the " + std::to_string(m_sets) + " sets");
  }
  const double clock = GetOptions().clockFrequencyMHz;
  // Negating the first comparison catches NaN too.
  if (!(m_inputRate > 0) || !std::isfinite(m_inputRate) || m_inputRate > clock)
    refuse("inputRate", mqx::ip::numberText(m_inputRate),
           "the input rate must be positive and at most the clock rate " + mqx::ip::numberText(clock));
  if (m_channels < 1) refuse("channels", std::to_string(m_channels), "the filter needs at least one channel");
  const int S = mqx::ip::cyclesPerSample(clock, m_inputRate);
  const int K = slots();
  // A wire must fit its slots into one sample period, and the slot number must fit the 8-bit
  // channel port.
  if (K > S || K > 256)
    refuse("channels", std::to_string(m_channels),
           "the channels need " + std::to_string(K) + " slots per wire, more than the " +
               std::to_string(std::min(S, 256)) + " the sample period holds");
  // The outputs of one sample split its period evenly. With 100 cycles and interpolation 4, 25
  // cycles remain per output, enough for up to 25 slots.
  if (m_interpolation > 1 && (S % m_interpolation != 0 || S / m_interpolation < K))
    refuse("interpolation", std::to_string(m_interpolation),
           "the sample period of " + std::to_string(S) + " cycles must be a multiple of it with at least " +
               std::to_string(K) + " cycles per output");
  if (outputFormat().width() > 64)
    refuse("coefficientWidth", std::to_string(m_coefficientWidth),
           "the output would be " + std::to_string(outputFormat().width()) + " bits wide, more than 64");
}

std::vector<PortDesc> CFIRBase::inputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 1}, {"channel", Format::fixed(8, 0, false), 2}};
  const int p = wires();
  for (int w = 0; w < p; ++w)
    d.push_back({"x" + std::to_string(w), Format::fixed(m_inputWidth, m_inputFraction, true), 0});
  // The select ports follow the data wires, and build() finds them by position: one shared mode at
  // 2 + P, or the bank of wire w at 2 + P + w.
  if (m_reconfigurable)
    d.push_back({"mode", Format::fixed(selectWidth(), 0, false), 3});
  else if (m_sets > 1)
    for (int w = 0; w < p; ++w) d.push_back({"bank" + std::to_string(w), Format::fixed(selectWidth(), 0, false), 3});
  return d;
}

std::vector<PortDesc> CFIRBase::outputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 1}, {"channel", Format::fixed(8, 0, false), 2}};
  for (int w = 0; w < wires(); ++w) d.push_back({"q" + std::to_string(w), outputFormat(), 0});
  return d;
}

std::vector<Signal*> CFIRBase::build(Rtl& r, const std::vector<Signal*>& in, const mqx::ip::BusSignals* bus,
                                     mqx::ip::BusAnswer* answer) {
  const int P = wires();
  const int K = slots();
  const int T = m_taps;
  const int I = m_interpolation;
  const int D = m_decimation;
  const Format xF = Format::fixed(m_inputWidth, m_inputFraction, true);
  const Format hF = Format::fixed(m_coefficientWidth, m_coefficientFraction, true);
  const Format outF = outputFormat();
  Signal* valid = in[0];
  Signal* slot = in[1];
  // Slots from K upwards have no storage, so their samples are dropped here.
  Signal* active = r.both(valid, r.less(slot, K, "in_slots"), "active");
  // Coefficients: bus registers (entry sigma * T + k), else constants.
  std::vector<std::vector<Signal*>> h(static_cast<std::size_t>(m_sets),
                                      std::vector<Signal*>(static_cast<std::size_t>(T)));
  if (bus) {
    // Flattened set by set, in the same order as the entries are read back below. With 8 taps, tap
    // 3 of set 1 is entry 1 * 8 + 3 = 11.
    std::vector<mpz_class> initial;
    for (const auto& set : m_coefficients)
      for (std::int64_t c : set) initial.push_back(mpz_class(std::to_string(c)));
    mqx::ip::BusFile file = mqx::ip::busFile(r, *bus, static_cast<unsigned long long>(m_address), initial, hF,
                                             GetOptions().busAddressWidth, m_readBack, m_writeable);
    for (int s = 0; s < m_sets; ++s)
      for (int k = 0; k < T; ++k)
        h[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)] = file.entries[static_cast<std::size_t>(s * T + k)];
    *answer = file.answer;
  } else {
    for (int s = 0; s < m_sets; ++s)
      for (int k = 0; k < T; ++k)
        h[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)] = r.constant(
            mpz_class(std::to_string(m_coefficients[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)])), hF,
            "h" + std::to_string(s) + "_" + std::to_string(k));
  }
  Signal* zeroH = r.constant(0, hF, "h_zero");
  // The max keeps the set number at least one bit wide when there is a single set.
  const Format setF = Format::fixed(bitsFor(static_cast<unsigned long long>(std::max(m_sets - 1, 1))), 0, false);
  // The set of a wire's sample.
  auto setOf = [&](int w) -> Signal* {
    // With one set nothing needs choosing; coefficient() returns before it looks at the null set.
    if (m_sets == 1) return nullptr;
    const std::string s = "w" + std::to_string(w);
    if (m_reconfigurable) {
      Signal* mode = in[static_cast<std::size_t>(2 + P)];
      const int mw = selectWidth();
      std::vector<std::int64_t> table;
      // The table holds 256 slots per mode, so its address is mode * 256 + slot, with mode in the
      // upper bits. It covers each value the mode port can take, not just the rows that exist.
      for (int m = 0; m < (1 << mw); ++m)
        for (int k = 0; k < 256; ++k) {
          // Turns a slot and wire back into a channel: with 2 wires, slot 3 on wire 1 is channel 3
          // * 2 + 1 = 7.
          const int c = k * P + w;
          // Set 0 is the fallback for modes without a row and channels beyond the row's end.
          std::int64_t e = 0;
          if (m < static_cast<int>(m_reconfiguration.size()) &&
              c < static_cast<int>(m_reconfiguration[static_cast<std::size_t>(m)].size()))
            e = m_reconfiguration[static_cast<std::size_t>(m)][static_cast<std::size_t>(c)];
          table.push_back(e);
        }
      return ::table(conc(mode, slot, r.name(s + "_mode_addr")), table, r.type(setF), nullptr, r.name(s + "_set"));
    }
    Signal* bank = in[static_cast<std::size_t>(2 + P + w)];
    // A bank number at or above the set count falls back to set 0. The comparison uses the full
    // port value, because the cut to setF could alias a large number onto a valid set.
    return r.select(r.less(bank, m_sets, s + "_bank_in"), r.cut(bank, setF, s + "_bank_low"),
                    r.constant(0, setF, s + "_bank0"), s + "_set");
  };
  // Taps beyond the end read as zero, which pads the last polyphase branch when the tap count is
  // not a multiple of the interpolation.
  auto coefficient = [&](Signal* set, int k, const std::string& s) -> Signal* {
    if (k >= T) return zeroH;
    if (m_sets == 1) return h[0][static_cast<std::size_t>(k)];
    std::vector<Signal*> bySet;
    for (int q = 0; q < m_sets; ++q) bySet.push_back(h[static_cast<std::size_t>(q)][static_cast<std::size_t>(k)]);
    return r.pick(bySet, set, s);
  };
  // All terms are summed before the single cut to the output format, so the terms are not cut one
  // by one.
  auto total = [&](std::vector<Signal*> terms, const std::string& s) -> Signal* {
    Signal* sum = terms.size() == 1 ? terms[0] : ::add(terms, nullptr, r.name(s + "_sum"));
    return r.cut(sum, outF, s + "_out");
  };

  std::vector<Signal*> out;
  if (I == 1) {
    // Direct form: each wire's samples x[n - k] of its slot.
    Signal* last = r.bit(true);
    // Counts samples per slot and shows the last of each group: with decimation 3, the third,
    // sixth and so on.
    if (D > 1) {
      const Format cntF = Format::fixed(bitsFor(static_cast<unsigned long long>(D - 1)), 0, false);
      Rtl::File count = r.file(K, cntF, slot, "count");
      last = r.equals(count.read, D - 1, "last");
      r.write(count,
              r.select(last, r.constant(0, cntF, "count0"),
                       r.add(count.read, r.constant(1, cntF, "count1"), cntF, "count_inc"), "count_next"),
              active, slot);
    }
    Signal* shown = r.both(active, last, "shown");
    out = {shown, slot};
    for (int w = 0; w < P; ++w) {
      const std::string s = "w" + std::to_string(w);
      Signal* x = in[static_cast<std::size_t>(2 + w)];
      std::vector<Signal*> samples{x};
      std::vector<Rtl::File> line;
      // line[k - 1] holds x[n - k], and samples[0] is the live input, so the current sample counts
      // in its own output. A single tap needs no storage.
      for (int k = 1; k < T; ++k) {
        line.push_back(r.file(K, xF, slot, s + "_x" + std::to_string(k)));
        samples.push_back(line.back().read);
      }
      // Shifts on active rather than shown: samples whose output is dropped by decimation still
      // belong to the history.
      for (int k = 1; k < T; ++k)
        r.write(line[static_cast<std::size_t>(k - 1)], samples[static_cast<std::size_t>(k - 1)], active, slot);
      Signal* set = setOf(w);
      std::vector<Signal*> terms;
      const bool symmetric = m_type == SYMMETRY_SYMMETRICAL || m_type == SYMMETRY_ANTI_SYMMETRICAL;
      // Folding saves multipliers: 5 taps pair samples 0 with 4 and 1 with 3 and leave 2 alone,
      // giving 3 products. Only coefficients up to the middle are read, so with bus registers a
      // change to a later tap does not reach this sum.
      if (symmetric) {
        for (int k = 0; k < T / 2; ++k) {
          const std::string t = s + "_t" + std::to_string(k);
          Signal* a = samples[static_cast<std::size_t>(k)];
          Signal* b = samples[static_cast<std::size_t>(T - 1 - k)];
          // For an anti-symmetrical set the later sample is subtracted, since its coefficient is
          // the negative of the first.
          Signal* pair = m_type == SYMMETRY_SYMMETRICAL ? ::add(a, b, nullptr, r.name(t + "_pair"))
                                                        : ::sub(a, b, nullptr, r.name(t + "_pair"));
          terms.push_back(mult(coefficient(set, k, t + "_h"), pair, nullptr, r.name(t + "_p")));
        }
        if (T % 2 == 1)
          terms.push_back(mult(coefficient(set, T / 2, s + "_hm"), samples[static_cast<std::size_t>(T / 2)], nullptr,
                               r.name(s + "_pm")));
      } else {
        for (int k = 0; k < T; ++k)
          terms.push_back(mult(coefficient(set, k, s + "_h" + std::to_string(k)), samples[static_cast<std::size_t>(k)],
                               nullptr, r.name(s + "_p" + std::to_string(k))));
      }
      Signal* y = total(terms, s);
      // Data is forced to zero in cycles without an output.
      out.push_back(r.select(shown, y, r.constant(0, outF, s + "_zero"), s + "_q"));
    }
    return out;
  }

  // Interpolation: the phases of the zero-stuffed samples, each computing
  // sum_i h[j + iI] x[m - i] of its slot's newest sample x[m].
  const int period = mqx::ip::cyclesPerSample(GetOptions().clockFrequencyMHz, m_inputRate) / I;
  const mqx::ip::Phases phases = mqx::ip::interpolatorPhases(r, active, slot, K, I, period);
  Signal* shown = phases.given;
  // The count runs on across input samples. With interpolation 3 and decimation 2, the first
  // sample shows phase 1 and the second shows phases 0 and 2.
  if (D > 1) {
    const Format nF = Format::fixed(bitsFor(static_cast<unsigned long long>(D - 1)), 0, false);
    Rtl::File n = r.file(K, nF, phases.slot, "final");
    Signal* lastOne = r.equals(n.read, D - 1, "final_last");
    r.write(n,
            r.select(lastOne, r.constant(0, nF, "final0"), r.add(n.read, r.constant(1, nF, "final1"), nF, "final_inc"),
                     "final_next"),
            phases.given, phases.slot);
    // Hides phases only; stored samples and the phase sequence do not depend on it.
    shown = r.both(phases.given, lastOne, "shown");
  }
  // The longest branch, rounded up: 10 taps at interpolation 4 need 3 stored samples.
  const int L = (T + I - 1) / I;
  out = {shown, phases.slot};
  for (int w = 0; w < P; ++w) {
    const std::string s = "w" + std::to_string(w);
    Signal* x = in[static_cast<std::size_t>(2 + w)];
    // The stored samples: X_0 the newest, written at each input.
    std::vector<Rtl::File> stored;
    std::vector<Signal*> atPhase;
    for (int i = 0; i < L; ++i) {
      // Read by the phase's slot but written by the input slot, because later phases come after
      // the input has moved on to other slots.
      stored.push_back(r.file(K, xF, phases.slot, s + "_X" + std::to_string(i)));
      atPhase.push_back(stored.back().read);
    }
    // The input phase reads the input and the samples before it.
    std::vector<Signal*> samples;
    for (int i = 0; i < L; ++i) {
      // In the input phase the files do not yet hold x, so the view is shifted by one: x, then
      // X_0, X_1 and on.
      Signal* fresh = i == 0 ? x : atPhase[static_cast<std::size_t>(i - 1)];
      samples.push_back(
          r.select(phases.isInput, fresh, atPhase[static_cast<std::size_t>(i)], s + "_smp" + std::to_string(i)));
    }
    // Stores the shifted view itself, so later phases read the same samples as the input phase.
    // This needs phases.isInput to hold, with phases.slot equal to slot, whenever active is high.
    for (int i = 0; i < L; ++i)
      r.write(stored[static_cast<std::size_t>(i)], samples[static_cast<std::size_t>(i)], active, slot);
    // The set taken with the sample.
    Signal* set = nullptr;
    // The mode or bank port may change before the remaining phases run, so the set is kept per
    // slot. The input phase takes the live value, as the file is only being written then.
    if (m_sets > 1) {
      Signal* current = setOf(w);
      Rtl::File kept = r.file(K, setF, phases.slot, s + "_set_kept");
      r.write(kept, current, active, slot);
      set = r.select(phases.isInput, current, kept.read, s + "_set_in_force");
    }
    std::vector<Signal*> terms;
    for (int i = 0; i < L; ++i) {
      const std::string t = s + "_t" + std::to_string(i);
      std::vector<Signal*> byPhase;
      // Phase j uses every I-th tap from j. With 10 taps and I = 4, term 2 covers taps 8 to 11,
      // and the last two are the zero coefficient.
      for (int j = 0; j < I; ++j) byPhase.push_back(coefficient(set, j + i * I, t + "_h" + std::to_string(j)));
      Signal* c = r.pick(byPhase, phases.index, t + "_h");
      // One multiplier per stored sample serves all phases, with only its coefficient changing.
      // The products are not folded for symmetry here, so all taps are read.
      terms.push_back(mult(c, samples[static_cast<std::size_t>(i)], nullptr, r.name(t + "_p")));
    }
    Signal* y = total(terms, s);
    out.push_back(r.select(shown, y, r.constant(0, outF, s + "_zero"), s + "_q"));
  }
  return out;
}
