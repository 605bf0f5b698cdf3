// CIC filters: decimating (CDCIC) and interpolating (CICIC).

#include <cmath>
#include <sstream>

#include "mqx_common/builders.h"
#include "mqx_common/ip_models.h"
#include "vorsk/ipblocks/ipblocks.h"

using mqx::Format;
using mqx::ip::PortDesc;
using mqx::ip::Rtl;
using mqx::ip::Signal;

using mqx::ip::bitsFor;

// Models cascaded integrator-comb filters for channels that share wires in time slots. Init()
// stores the parameters and runs checkParameters(), which derives the factor, output width, wires
// and slots that the port lists and build() read, so it has to come first. A refusal goes back to
// the caller and is also kept for check() to report. Decimation integrates at the input rate and
// combs at the output rate; interpolation combs first, stuffs zeros and integrates at the output
// rate. Filter state lives in files indexed by slot, so channels on one wire do not mix.
std::vector<PortDesc> CICBase::inputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 1}, {"channel", Format::fixed(8, 0, false), 2}};
  for (int w = 0; w < m_wires; ++w) d.push_back({"x" + std::to_string(w), Format::fixed(m_p.inputWidth, 0, true), 0});
  // The bypass port has to stay last, because both build() methods fetch it with in.back().
  if (m_bypass) d.push_back({"bypass", Format::fixed(1, 0, false), 3});
  return d;
}

std::vector<PortDesc> CICBase::outputs() const {
  std::vector<PortDesc> d{{"valid", Format::fixed(1, 0, false), 1}, {"channel", Format::fixed(8, 0, false), 2}};
  for (int w = 0; w < m_wires; ++w) d.push_back({"q" + std::to_string(w), Format::fixed(m_outputWidth, 0, true), 0});
  return d;
}

bool CICBase::checkParameters(bool interpolating, std::string& message) {
  m_interpolating = interpolating;
  const double clock = GetOptions().clockFrequencyMHz;
  const std::string head = "CIC '" + GetName() + "': ";
  // Records the refusal for the caller and for check(). Clearing m_initialised matters when a
  // second Init() fails after a good one: fields derived before the failing test already hold new
  // values.
  auto fail = [&](const std::string& text) {
    message = head + text;
    m_refusal = message;
    m_initialised = false;
    return false;
  };
  const CicParameters& p = m_p;
  // The first test is negated so that NaN fails it as well.
  if (!(p.inputRate > 0) || !std::isfinite(p.inputRate) || p.inputRate > clock)
    return fail("the input rate " + mqx::ip::numberText(p.inputRate) + " must be positive and at most the clock rate " +
                mqx::ip::numberText(clock));
  // The range and wholeness are settled before the cast to int below, so the cast loses nothing.
  if (!(p.rate >= 1 && p.rate <= 1024 && std::floor(p.rate) == p.rate))
    return fail("the rate factor " + mqx::ip::numberText(p.rate) + " must be a whole number from 1 to 1024");
  m_factor = static_cast<int>(p.rate);
  if (p.stages < 1) return fail("the number of stages " + std::to_string(p.stages) + " must be at least 1");
  if (p.delay != 1 && p.delay != 2)
    return fail("the differential delay " + std::to_string(p.delay) + " must be 1 or 2");
  if (p.channels < 1) return fail("the number of channels " + std::to_string(p.channels) + " must be at least 1");
  if (p.inputWidth < 2 || p.inputWidth > 64)
    return fail("the input width " + std::to_string(p.inputWidth) + " must be from 2 to 64 bits");
  // Word growth depends on the direction as well as on stages, factor and delay, so each direction
  // has its own width rule.
  const int width = interpolating
                        ? vorsk::internal::CIC_InterpCalcOutputWidth(p.inputWidth, p.stages, m_factor, p.delay)
                        : vorsk::internal::CIC_DecimCalcOutputWidth(p.inputWidth, p.stages, m_factor, p.delay);
  if (width < 1 || width > 64)
    return fail("the output width " + std::to_string(width) + " (from " + std::to_string(p.stages) + " stages, rate " +
                std::to_string(m_factor) + " and delay " + std::to_string(p.delay) + ") is above 64 bits");
  m_outputWidth = width;
  m_cycles = mqx::ip::cyclesPerSample(clock, p.inputRate);
  m_wires = vorsk::internal::CIC_CalcPhysChanIn(clock, p.inputRate, p.channels);
  // Has to come before the slot count, which divides by m_wires.
  if (m_wires < 1) return fail("the input rate " + mqx::ip::numberText(p.inputRate) + " gives no input wire");
  // Rounds up: 5 channels on 2 wires take 3 slots, the last one only partly filled.
  m_slots = (p.channels + m_wires - 1) / m_wires;
  // All slots of a wire must pass within one sample period, and the slot number must fit the 8-bit
  // channel port.
  if (m_slots > m_cycles || m_slots > 256)
    return fail("the " + std::to_string(p.channels) + " channels need " + std::to_string(m_slots) +
                " slots per wire, more than the " + std::to_string(std::min(m_cycles, 256)) +
                " the sample period holds");
  if (interpolating) {
    // Output phases are spaced by a whole number of cycles. With 100 cycles and factor 4 the
    // spacing is 25, so the next test admits up to 25 slots; a factor of 3 is refused here.
    if (m_cycles % m_factor != 0)
      return fail("the sample period of " + std::to_string(m_cycles) + " cycles is not a multiple of the rate factor " +
                  std::to_string(m_factor));
    if (m_cycles / m_factor < m_slots)
      return fail("the output period of " + std::to_string(m_cycles / m_factor) + " cycles is shorter than the " +
                  std::to_string(m_slots) + " slots of the channels");
    if (p.finalDecimation < 1)
      return fail("the final decimation " + std::to_string(p.finalDecimation) + " must be at least 1");
  }
  m_initialised = true;
  m_refusal.clear();
  message.clear();
  return true;
}

// Tells two cases apart by m_refusal: empty means that Init() never ran, otherwise it holds the
// text of the last failure.
void CICBase::check() const {
  if (!m_initialised)
    refuse("Init", m_refusal.empty() ? std::string("not called") : m_refusal,
           m_refusal.empty() ? "the filter was not initialised" : "the filter's parameters were refused");
}

CICIC::CICIC(const CModelOptions* options, const std::string& name) : CICBase(options, name) {}

bool CICIC::Init(double inputRate, double rate, int stages, int channels, int delay, int inputWidth,
                 int finalDecimation, std::string& message) {
  // The braces fill CicParameters by position, so this order must follow the struct's field order.
  m_p = {inputRate, rate, stages, channels, delay, inputWidth, finalDecimation};
  return checkParameters(true, message);
}

CDCIC::CDCIC(const CModelOptions* options, const std::string& name) : CICBase(options, name) {}

bool CDCIC::Init(double inputRate, double rate, int stages, int channels, int delay, int inputWidth,
                 std::string& message) {
  // The trailing 1 is the final decimation, which only the interpolator uses.
  m_p = {inputRate, rate, stages, channels, delay, inputWidth, 1};
  return checkParameters(false, message);
}

namespace {

// The comb section of one wire of one slot file set: c_0 = x, c_i =
// c_{i-1} - c_{i-1} M samples earlier; the delay lines shift when enabled.
Signal* combs(Rtl& r, Signal* x, int stages, int delay, int slots, Signal* slot, Signal* enable, const Format& f,
              const std::string& stem) {
  Signal* c = x;
  for (int i = 0; i < stages; ++i) {
    // Holds one file per sample of differential delay; the last one is the oldest. With delay 2
    // the stage gives c[n] - c[n-2].
    std::vector<Rtl::File> line;
    for (int j = 0; j < delay; ++j)
      line.push_back(r.file(slots, f, slot, stem + "_d" + std::to_string(i) + "_" + std::to_string(j)));
    Signal* next = r.sub(c, line.back().read, f, stem + "_c" + std::to_string(i));
    r.write(line[0], c, enable, slot);
    // Each file takes what its predecessor held before this write, so the line must shift as a
    // whole under one enable.
    for (int j = 1; j < delay; ++j)
      r.write(line[static_cast<std::size_t>(j)], line[static_cast<std::size_t>(j - 1)].read, enable, slot);
    c = next;
  }
  return c;
}

// The integrator section: I_1 += u, I_i += I_{i-1} (new values), written
// when enabled; gives I_N.
Signal* integrators(Rtl& r, Signal* u, int stages, int slots, Signal* slot, Signal* enable, const Format& f,
                    const std::string& stem) {
  Signal* in = u;
  for (int i = 0; i < stages; ++i) {
    Rtl::File acc = r.file(slots, f, slot, stem + "_i" + std::to_string(i));
    // All stages work in the same format f. A CIC decimator relies on accumulators that wrap
    // modulo their width, with the combs cancelling the wrap, so saturating or narrower sums would
    // break the result.
    Signal* sum = r.add(acc.read, in, f, stem + "_s" + std::to_string(i));
    r.write(acc, sum, enable, slot);
    in = sum;
  }
  // This is the new sum, not the stored one, so a sample reaches the output of the last stage in
  // its own cycle.
  return in;
}

} // namespace

std::vector<Signal*> CDCIC::build(Rtl& r, const std::vector<Signal*>& in, const mqx::ip::BusSignals*,
                                  mqx::ip::BusAnswer*) {
  Signal* valid = in[0];
  Signal* slot = in[1];
  const Format f = Format::fixed(m_outputWidth, 0, true);
  // The max keeps the counter at least one bit wide when the factor is 1.
  const Format cntF = Format::fixed(bitsFor(static_cast<unsigned long long>(std::max(m_factor - 1, 1))), 0, false);
  // Slots at or beyond m_slots have no entry in the files, so they are ignored even when valid is
  // high.
  Signal* active = r.both(valid, r.less(slot, m_slots, "in_slots"), "active");
  Signal* bypass = m_bypass ? r.both(active, in.back(), "bypassing") : r.bit(false);
  // A bypassed sample neither enters the filter nor advances the count, so the state stays frozen
  // until bypass ends.
  Signal* update = r.both(active, r.negate(bypass, "no_bypass"), "update");
  Signal* last = r.bit(true);
  if (m_factor > 1) {
    Rtl::File count = r.file(m_slots, cntF, slot, "count");
    // Each slot counts its own samples. With factor 4 the count runs 0, 1, 2, 3 and the fourth
    // sample gives the output, then it returns to 0.
    last = r.equals(count.read, m_factor - 1, "last");
    r.write(count,
            r.select(last, r.constant(0, cntF, "count0"),
                     r.add(count.read, r.constant(1, cntF, "count1"), cntF, "count_inc"), "count_next"),
            update, slot);
  }
  Signal* decimated = r.both(update, last, "decimated");
  std::vector<Signal*> out{r.either(decimated, bypass, "q_valid"), slot};
  for (int w = 0; w < m_wires; ++w) {
    const std::string s = "w" + std::to_string(w);
    Signal* x = r.cut(in[static_cast<std::size_t>(2 + w)], f, s + "_x");
    Signal* integrated = integrators(r, x, m_p.stages, m_slots, slot, update, f, s);
    // Enabling the combs with decimated makes their delay count output samples. With factor 2, one
    // stage, delay 1 and zero state, inputs 1, 2, 3, 4 integrate to 1, 3, 6, 10; the combs see 3
    // and 10 and give 3 and 7.
    Signal* y = combs(r, integrated, m_p.stages, m_p.delay, m_slots, slot, decimated, f, s);
    Signal* data = r.select(decimated, y, r.constant(0, f, s + "_zero"), s + "_y");
    // Bypass passes the input in the output format without rescaling for the filter's gain.
    out.push_back(r.select(bypass, x, data, s + "_q"));
  }
  return out;
}

std::vector<Signal*> CICIC::build(Rtl& r, const std::vector<Signal*>& in, const mqx::ip::BusSignals*,
                                  mqx::ip::BusAnswer*) {
  Signal* valid = in[0];
  Signal* slot = in[1];
  const Format f = Format::fixed(m_outputWidth, 0, true);
  // The division is exact, because checkParameters() refuses a period that is not a multiple of
  // the factor.
  const int period = m_cycles / m_factor;
  Signal* active = r.both(valid, r.less(slot, m_slots, "in_slots"), "active");
  Signal* bypass = m_bypass ? r.both(active, in.back(), "bypassing") : r.bit(false);
  Signal* update = r.both(active, r.negate(bypass, "no_bypass"), "update");
  const mqx::ip::Phases phases = mqx::ip::interpolatorPhases(r, update, slot, m_slots, m_factor, period);
  // The final decimation counts each slot's phases.
  Signal* shown = phases.given;
  // The decimation only hides outputs: the integrators below still run on phases.given. With a
  // final decimation of 3, the third, sixth and later phases of a slot are shown.
  if (m_p.finalDecimation > 1) {
    const Format nF = Format::fixed(bitsFor(static_cast<unsigned long long>(m_p.finalDecimation - 1)), 0, false);
    Rtl::File n = r.file(m_slots, nF, phases.slot, "final");
    Signal* lastOne = r.equals(n.read, m_p.finalDecimation - 1, "final_last");
    r.write(n,
            r.select(lastOne, r.constant(0, nF, "final0"), r.add(n.read, r.constant(1, nF, "final1"), nF, "final_inc"),
                     "final_next"),
            phases.given, phases.slot);
    shown = r.both(phases.given, lastOne, "shown");
  }
  // Output phases continue after the input slot has passed, so the channel comes from phases.slot;
  // a bypassed sample leaves at once under its input slot.
  std::vector<Signal*> out{r.either(shown, bypass, "q_valid"), r.select(bypass, slot, phases.slot, "q_channel")};
  for (int w = 0; w < m_wires; ++w) {
    const std::string s = "w" + std::to_string(w);
    Signal* x = r.cut(in[static_cast<std::size_t>(2 + w)], f, s + "_x");
    Signal* c = combs(r, x, m_p.stages, m_p.delay, m_slots, slot, update, f, s);
    // The comb result counts in the input phase alone and zeros fill the others. With factor 2,
    // one stage and delay 1, inputs 1, 3 comb to 1, 2, are stuffed to 1, 0, 2, 0 and integrate to
    // 1, 1, 3, 3.
    Signal* u = r.select(phases.isInput, c, r.constant(0, f, s + "_stuffed"), s + "_u");
    // Uses the phase's slot and enable, unlike the combs, because the integrators must also
    // advance on the stuffed zeros.
    Signal* y = integrators(r, u, m_p.stages, m_slots, phases.slot, phases.given, f, s);
    Signal* data = r.select(shown, y, r.constant(0, f, s + "_zero"), s + "_y");
    out.push_back(r.select(bypass, x, data, s + "_q"));
  }
  return out;
}
