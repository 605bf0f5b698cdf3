// The numerically controlled oscillator: per channel a phase accumulator,
// sine and cosine of its top bits from tables.

#include <cmath>

#include <mpfr.h>

#include "mqx_common/builders.h"
#include "mqx_common/ip_models.h"

using mqx::Format;
using mqx::ip::PortDesc;
using mqx::ip::Rtl;
using mqx::ip::Signal;

// Copies rows x channels increments out of the caller's array, which must hold that many. With a
// null pointer or a count that isn't positive the table stays empty, and check() later refuses it
// for its size. The public port vectors get one element per output wire, with a negative count
// taken as none.
CNCO::CNCO(const CModelOptions* options, const std::string& name, int channels, int rows, int outputWires,
           int accumulatorWidth, int tableSize, int outputWidth, bool readBack, bool writeable, bool flag,
           const double* increments, bool exposeBus, bool constant, int baseAddress, const std::string& busName)
    : IpModel(options, name), numBanks(rows), valuesPerCycle(outputWires), exposeBus(exposeBus), readBack(readBack),
      writeable(writeable), m_channels(channels), m_accumulatorWidth(accumulatorWidth), m_tableSize(tableSize),
      m_outputWidth(outputWidth), m_flag(flag), m_constant(constant), m_baseAddress(baseAddress), m_busName(busName) {
  if (increments && rows > 0 && channels > 0)
    m_increments.assign(increments, increments + static_cast<std::size_t>(rows) * static_cast<std::size_t>(channels));
  const std::size_t o = static_cast<std::size_t>(std::max(outputWires, 0));
  phaseIn.assign(o, 0);
  syncIn.assign(o, 0);
  sinOut.assign(o, 0);
  cosOut.assign(o, 0);
}

// Run by PrepareMake before anything is built, since build() uses these values as shift counts,
// divisors and table sizes without testing them again.
void CNCO::check() const {
  const int a = m_accumulatorWidth;
  if (a < 1 || a > 60) refuse("accumulatorWidth", std::to_string(a), "the accumulator has 1 to 60 bits");
  // The table can't use more phase bits than the accumulator has, and 16 bits already mean 65536
  // entries for sine and for cosine.
  if (m_tableSize < 2 || m_tableSize > std::min(a, 16))
    refuse("tableSize", std::to_string(m_tableSize),
           "the table is addressed by 2 to " + std::to_string(std::min(a, 16)) + " phase bits");
  if (m_outputWidth < 2 || m_outputWidth > 32)
    refuse("outputWidth", std::to_string(m_outputWidth), "the outputs have 2 to 32 bits");
  if (numBanks < 1) refuse("rows", std::to_string(numBanks), "the NCO needs at least one bank");
  if (m_channels < 1) refuse("channels", std::to_string(m_channels), "the NCO needs at least one channel");
  if (valuesPerCycle < 1)
    refuse("outputWires", std::to_string(valuesPerCycle), "the NCO needs at least one output wire");
  // Slots are the channels divided by the wires, rounded up: 10 channels on 4 wires need 3. The
  // limit of 256 comes from the 8-bit channel port.
  const int slots = (m_channels + valuesPerCycle - 1) / valuesPerCycle;
  if (slots > 256)
    refuse("channels", std::to_string(m_channels),
           "the channels need " + std::to_string(slots) + " slots, more than 256");
  if (m_increments.size() != static_cast<std::size_t>(numBanks) * static_cast<std::size_t>(m_channels))
    refuse("increments", std::to_string(m_increments.size()), "the table holds banks x channels entries");
  // An entry is the increment in the low a bits plus two bits for negating sine and cosine, hence
  // 2^(a+2). Writing the test as a negated condition also refuses values that are not numbers.
  const double limit = std::ldexp(1.0, a + 2);
  for (double e : m_increments)
    if (!(e >= 0 && e < limit && std::floor(e) == e))
      refuse("increments", mqx::ip::numberText(e),
             "entries are whole numbers from 0 to 2^" + std::to_string(a + 2) + " - 1");
}

// A constant NCO has no bus even if one is asked for. The base class also calls this for each bus
// access, so it has to give the same answer through the model's life. Negative settings are
// clamped before they turn unsigned.
mqx::ip::IpModel::BusRange CNCO::busRange() const {
  BusRange range;
  range.present = exposeBus && !m_constant;
  range.base = static_cast<unsigned long long>(std::max(m_baseAddress, 0));
  range.words =
      static_cast<unsigned long long>(std::max(numBanks, 0)) * static_cast<unsigned long long>(std::max(m_channels, 0));
  range.width = m_accumulatorWidth + 2;
  range.readBack = readBack;
  range.writeable = writeable;
  return range;
}

// The order is used by position: phase w lies at 2 + w, sync w at 2 + wires + w, and the bank is
// last. BeforeCycle fills its words in the same order without the first two.
std::vector<PortDesc> CNCO::inputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 1}, {"channel", Format::fixed(8, 0, false), 0}};
  for (int w = 0; w < valuesPerCycle; ++w)
    d.push_back({"phase" + std::to_string(w), Format::fixed(m_accumulatorWidth, 0, false), 2});
  for (int w = 0; w < valuesPerCycle; ++w) d.push_back({"sync" + std::to_string(w), Format::fixed(1, 0, false), 3});
  d.push_back({"bank", Format::fixed(8, 0, false), 4});
  return d;
}

std::vector<PortDesc> CNCO::outputs() const {
  // All bits but the sign are fraction, so the outputs lie between -1 and 1; with 16 bits the peak
  // is 32767 / 32768.
  const Format f = Format::fixed(m_outputWidth, m_outputWidth - 1, true);
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 2}, {"channel", Format::fixed(8, 0, false), 3}};
  for (int w = 0; w < valuesPerCycle; ++w) d.push_back({"sin" + std::to_string(w), f, 0});
  for (int w = 0; w < valuesPerCycle; ++w) d.push_back({"cos" + std::to_string(w), f, 1});
  d.push_back({"bank", Format::fixed(8, 0, false), 4});
  return d;
}

namespace {

// round(a * sin(2 pi q / 2^T)) and the cosine, to nearest (ties away from
// zero), a = 2^(W-1) - 1.
void sineTables(int tableBits, int width, std::vector<simulation::MPZ>& sine, std::vector<simulation::MPZ>& cosine) {
  mpfr_t pi, x, s, c, amplitude;
  // At 256 bits the errors of pi and of the sine are far below what the rounding to at most 32
  // bits can notice. The null pointer of type mpfr_ptr ends the argument list and is needed here
  // and in mpfr_clears.
  mpfr_inits2(256, pi, x, s, c, amplitude, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_set_ui(amplitude, 1, MPFR_RNDN);
  mpfr_mul_2si(amplitude, amplitude, width - 1, MPFR_RNDN);
  mpfr_sub_ui(amplitude, amplitude, 1, MPFR_RNDN);
  const unsigned long entries = 1UL << tableBits;
  mpz_class v;
  for (unsigned long q = 0; q < entries; ++q) {
    // The angle is 2 pi q / 2^T, multiplied before dividing; the division by a power of two is
    // exact in MPFR.
    mpfr_mul_ui(x, pi, 2 * q, MPFR_RNDN);
    mpfr_div_2ui(x, x, static_cast<unsigned long>(tableBits), MPFR_RNDN);
    mpfr_sin_cos(s, c, x, MPFR_RNDN);
    for (int k = 0; k < 2; ++k) {
      mpfr_ptr t = k == 0 ? s : c;
      mpfr_mul(t, t, amplitude, MPFR_RNDN);
      // This is the step that rounds ties away from zero. Its result is whole, so the conversion
      // after it changes nothing.
      mpfr_round(t, t);
      mpfr_get_z(v.get_mpz_t(), t, MPFR_RNDN);
      simulation::MPZ raw;
      // Negative values are stored as two's complement patterns. With 2 table bits and width 8 the
      // sine is 0, 127, 0, -127, and the last is stored as 129.
      mpz_fdiv_r_2exp(raw, v.get_mpz_t(), static_cast<mp_bitcnt_t>(width));
      (k == 0 ? sine : cosine).push_back(raw);
    }
  }
  mpfr_clears(pi, x, s, c, amplitude, static_cast<mpfr_ptr>(nullptr));
}

} // namespace

std::vector<Signal*> CNCO::build(Rtl& r, const std::vector<Signal*>& in, const mqx::ip::BusSignals* bus,
                                 mqx::ip::BusAnswer* answer) {
  const int o = valuesPerCycle;
  const int A = m_accumulatorWidth;
  const int C = m_channels;
  const int B = numBanks;
  // Slots per wire, rounded up, as in check().
  const int K = (C + o - 1) / o;
  Signal* valid = in[0];
  Signal* slot = in[1];
  Signal* bank = in.back();
  const Format entryF = Format::fixed(A + 2, 0, false);
  const Format accF = Format::fixed(A, 0, false);
  // The entries: registers on the bus, else constants.
  std::vector<Signal*> entries;
  std::vector<mpz_class> initial;
  for (double e : m_increments) initial.push_back(mpz_class(std::to_string(static_cast<long long>(e))));
  if (bus) {
    // Entry e(b, c) lies at base + b * C + c.
    std::vector<mpz_class> byAddress(initial.size());
    for (int b = 0; b < B; ++b)
      for (int c = 0; c < C; ++c)
        byAddress[static_cast<std::size_t>(b * C + c)] = initial[static_cast<std::size_t>(b + B * c)];
    mqx::ip::BusFile file = mqx::ip::busFile(r, *bus, static_cast<unsigned long long>(m_baseAddress), byAddress, entryF,
                                             GetOptions().busAddressWidth, readBack, writeable);
    entries = file.entries;
    *answer = file.answer;
  }
  auto entry = [&](int b, int c) -> Signal* {
    if (bus) return entries[static_cast<std::size_t>(b * C + c)];
    return nullptr;
  };
  // The bank in force: the input when below B, else 0.
  const int bankBits = B > 1 ? static_cast<int>(std::ceil(std::log2(static_cast<double>(B)))) : 0;
  Signal* bankSel = nullptr;
  if (B > 1) {
    const Format bf = Format::fixed(std::max(bankBits, 1), 0, false);
    // The comparison uses the full bank input and only then are the low bits taken; with 3 banks,
    // an input of 4 would otherwise look like bank 0 by chance and 5 like bank 1.
    bankSel = r.select(r.less(bank, B, "bank_in"), r.cut(bank, bf, "bank_low"), r.constant(0, bf, "bank0"), "bank_sel");
  }
  std::vector<simulation::MPZ> sine, cosine;
  sineTables(m_tableSize, m_outputWidth, sine, cosine);
  const Format outF = Format::fixed(m_outputWidth, m_outputWidth - 1, true);
  std::vector<Signal*> sines, cosines;
  for (int w = 0; w < o; ++w) {
    const std::string s = "w" + std::to_string(w);
    // The increment table of this wire, by slot (and bank).
    Signal* inc = nullptr;
    if (bus) {
      std::vector<Signal*> bySlot;
      for (int k = 0; k < K; ++k) {
        // Channel c sits on wire c mod o in slot c / o. With 10 channels on 4 wires, wire 2 in
        // slot 2 would be channel 10, which doesn't exist and gets a zero entry to keep the slot
        // positions.
        const int c = k * o + w;
        if (c >= C) {
          bySlot.push_back(r.constant(0, entryF, s + "_none"));
          continue;
        }
        if (B == 1) {
          bySlot.push_back(entry(0, c));
          continue;
        }
        std::vector<Signal*> byBank;
        for (int b = 0; b < B; ++b) byBank.push_back(entry(b, c));
        bySlot.push_back(r.pick(byBank, bankSel, s + "_bank" + std::to_string(k)));
      }
      inc = K == 1 ? bySlot[0] : r.pick(bySlot, slot, s + "_inc");
    } else {
      // A table addressed by bank and slot.
      std::vector<simulation::MPZ> table;
      const int slotBits = 8;
      // The table is filled up to whole powers of two so that each address has an entry: 3 banks
      // take 2 bits and so 4 x 256 = 1024 entries. The loop nesting puts the bank in the high
      // address bits, which must agree with the concatenation below.
      for (int b = 0; b < (B > 1 ? (1 << bankBits) : 1); ++b)
        for (int k = 0; k < (1 << slotBits); ++k) {
          simulation::MPZ v;
          const int c = k * o + w;
          if (b < B && k < K && c < C) mpz_set(v, initial[static_cast<std::size_t>(b + B * c)].get_mpz_t());
          table.push_back(v);
        }
      Signal* address = B > 1 ? conc(bankSel, slot, r.name(s + "_addr")) : slot;
      inc = ::table(address, table, r.type(entryF), nullptr, r.name(s + "_inc"));
    }
    // With 10 channels on 4 wires the wires carry 3, 3, 2 and 2 slots. A wire without any channel
    // gets 0, and its lane is then never active.
    const int lanes = (C - w + o - 1) / o; // slots that carry a channel on this wire
    Signal* lane = r.both(valid, r.less(slot, lanes, s + "_lane"), s + "_active");
    Rtl::File acc = r.file(K, accF, slot, s + "_acc");
    // Only the low A bits step the phase; the two bits above them are taken out separately for the
    // signs.
    Signal* increment = r.as(range(inc, A - 1, 0, nullptr, r.name(s + "_step")), accF, s + "_stepu");
    Signal* sync = in[static_cast<std::size_t>(2 + o + w)];
    // The output uses the new phase and not the stored one. With 8 bits and increment 64, the
    // first samples after reset have the phases 64, 128, 192 and 0, whereas a sync gives phase 0
    // in its own cycle and 64 in the next.
    Signal* next =
        r.select(sync, r.constant(0, accF, s + "_restart"), r.add(acc.read, increment, accF, s + "_sum"), s + "_next");
    // An accumulator moves only for a valid sample in a slot that carries a channel, so gaps
    // between samples don't advance the phase, and neither does a sync without valid.
    r.write(acc, next, lane, slot);
    // The phase input shifts this sample only. It is added after the accumulator and never stored,
    // so it does not build up.
    Signal* phase = r.add(next, in[static_cast<std::size_t>(2 + w)], accF, s + "_phase");
    // The table is addressed by the top bits: with 16 accumulator and 10 table bits these are bits
    // 15 to 6, and the rest is truncated.
    Signal* q = range(phase, A - 1, A - m_tableSize, nullptr, r.name(s + "_q"));
    Signal* sinT = ::table(q, sine, r.type(outF), nullptr, r.name(s + "_sin"));
    Signal* cosT = ::table(q, cosine, r.type(outF), nullptr, r.name(s + "_cos"));
    // With 8 accumulator bits, an entry of 320 = 256 + 64 means increment 64 with the sine
    // negated; adding 512 would negate the cosine.
    Signal* invS = of(inc, A, r.name(s + "_inv_sin"));
    Signal* invC = of(inc, A + 1, r.name(s + "_inv_cos"));
    // Negating can't overflow, because the table values reach only from -(2^(W-1) - 1) to 2^(W-1)
    // - 1 and never the most negative code. Lanes that are not active give zero instead of a
    // leftover sample.
    auto signedOut = [&](Signal* t, Signal* flip, const std::string& n) {
      Signal* negated = r.cut(::sub(r.constant(0, outF, n + "_z"), t, nullptr, r.name(n + "_neg")), outF, n + "_negw");
      Signal* v = r.select(flip, negated, t, n + "_v");
      return r.select(lane, v, r.constant(0, outF, n + "_zero"), n + "_out");
    };
    sines.push_back(signedOut(sinT, invS, s + "_s"));
    cosines.push_back(signedOut(cosT, invC, s + "_c"));
  }
  // The order must follow outputs(), as the frame pairs results and ports by position.
  std::vector<Signal*> out{valid, slot};
  out.insert(out.end(), sines.begin(), sines.end());
  out.insert(out.end(), cosines.begin(), cosines.end());
  out.push_back(bank);
  return out;
}

// The words are bound once, after the base class has created the port units. Whether this is the
// first call must be asked beforehand, as the units exist afterwards; binding again would clear
// the words.
void CNCO::PrepareMake() {
  const bool first = inputUnit() == nullptr;
  IpModel::PrepareMake();
  if (first) bindOwnWords();
}

void CNCO::BeforeCycle() {
  // The base class puts the bus request in place first, and it must do so even when the model's
  // own words are not bound.
  IpModel::BeforeCycle();
  if (m_inWords.empty()) return;
  m_inValid = validIn;
  m_inChannel = channelIn;
  const std::size_t o = static_cast<std::size_t>(valuesPerCycle);
  for (std::size_t w = 0; w < o; ++w) {
    // With 2 wires the words are phase 0 and 1, sync 0 and 1, then the bank in word 4. A vector
    // the caller has shortened counts as zeros.
    m_inWords[w] = w < phaseIn.size() ? phaseIn[w] : 0;
    m_inWords[o + w] = w < syncIn.size() ? syncIn[w] : 0;
  }
  m_inWords[2 * o] = bankIn;
}

// The reverse of BeforeCycle: sines, cosines and the bank are copied from the bound words to the
// public members. In the kit form nothing is bound, and the members keep their values.
void CNCO::AfterCycle() {
  IpModel::AfterCycle();
  if (m_outWords.empty()) return;
  validOut = m_outValid;
  channelOut = static_cast<std::uint8_t>(m_outChannel);
  const std::size_t o = static_cast<std::size_t>(valuesPerCycle);
  for (std::size_t w = 0; w < o; ++w) {
    if (w < sinOut.size()) sinOut[w] = m_outWords[w];
    if (w < cosOut.size()) cosOut[w] = m_outWords[o + w];
  }
  bankOut = m_outWords[2 * o];
}

// Clears what the caller reads, so that no sample from before the reset remains visible. The input
// members are left as they are and apply again in the next cycle.
void CNCO::Reset() {
  IpModel::Reset();
  validOut = false;
  channelOut = 0;
  bankOut = 0;
  std::fill(sinOut.begin(), sinOut.end(), 0);
  std::fill(cosOut.begin(), cosOut.end(), 0);
}
