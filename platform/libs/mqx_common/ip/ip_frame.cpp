// The common frame of the library IP models.

#include "mqx_common/ip_frame.h"

#include <cmath>
#include <map>
#include <sstream>

#include "mqx_common/builders.h"
#include "mqx_common/memory_map.h"
#include "mqx_common/messages.h"
#include "mqx_common/names.h"
#include "mqx_common/operator.h"
#include "util/zarn_assert.h"
#include "vorsk/signal.h"

namespace mqx::ip {

namespace {

// The cast takes the signal's connection to be a CNet without checking it, so only signals that
// sit on a net may be passed, as the ones made by reg() and PrepareMake are.
CNet* netOf(Signal* s) { return static_cast<CNet*>(s->getConnection()); }

Format formatOf(Signal* s) { return Format::of(s->getType()); }

} // namespace

// The count starts at one, so zero still takes one bit, and 5 gives 3 because 5 >> 3 is the first
// shift that leaves nothing. The test for 64 comes first because shifting a 64-bit value by 64 is
// undefined.
int bitsFor(unsigned long long value) {
  int bits = 1;
  while (bits < 64 && (value >> bits) != 0) ++bits;
  return bits;
}

// Fifteen significant digits print whole numbers of up to 15 digits in full, where the stream's
// default of six would turn 1234567 into 1.23457e+06.
std::string numberText(double value) {
  std::ostringstream o;
  o.precision(15);
  o << value;
  return o.str();
}

// Whole clock cycles between two samples, rounded down, or 0 when no sensible ratio exists (a rate
// or clock that is zero, negative or not a number, or an infinite rate). A rate above the clock
// normally gives 0 too.
int cyclesPerSample(double clock, double rate) {
  if (!(rate > 0) || !std::isfinite(rate) || !(clock > 0)) return 0;
  // The 0.01 lifts ratios that miss a whole number through rounded rates: 200 / 66.7 is 2.9985,
  // which gives 3 instead of 2.
  const double s = std::floor(clock / rate + 0.01);
  // The cap is applied before the cast, since converting a double beyond the range of int is
  // undefined.
  return s > 1e9 ? 1000000000 : static_cast<int>(s);
}

// ---------------------------------------------------------------- Rtl

Rtl::Rtl(CModel* model, const std::string& prefix) : m_model(model), m_prefix(prefix) {}

vorsk::Type* Rtl::type(const Format& format) { return m_model->newType(format); }

// The value is reduced modulo 2^width to the raw bit pattern, with a result that is not negative
// even for a negative value: -1 in 4 bits becomes 15. A value too large for the format therefore
// wraps without a message.
Signal* Rtl::constant(const mpz_class& value, const Format& format, const std::string& stem) {
  simulation::MPZ raw;
  mpz_fdiv_r_2exp(raw, value.get_mpz_t(), static_cast<mp_bitcnt_t>(format.width()));
  return ::constant(m_model, type(format), raw, name(stem));
}

// The constant is signed, so it gets one bit more than its magnitude needs: 200 takes 8 bits and
// becomes a 9-bit constant, where 8 signed bits would read it as -56. It is also made at least as
// wide as the signal.
Signal* Rtl::equals(Signal* a, long value, const std::string& stem) {
  const Format f = formatOf(a);
  const Format k =
      Format::fixed(std::max(f.width(), bitsFor(static_cast<unsigned long long>(std::labs(value))) + 1), 0, true);
  return compareEQ(a, constant(value, k, stem + "_k"), nullptr, name(stem));
}

// The constant needs its sign bit here as well: 5 is compared as the 4-bit signed 0101. Its width
// follows from the value alone, so the two operands can differ in width.
Signal* Rtl::less(Signal* a, long value, const std::string& stem) {
  const Format k = Format::fixed(bitsFor(static_cast<unsigned long long>(std::labs(value))) + 1, 0, true);
  return compareLT(a, constant(value, k, stem + "_k"), nullptr, name(stem));
}

// The result is brought to an unsigned 1-bit format, as in either() and negate(), so that
// conditions can be chained and can drive enables whatever type the gate itself returns.
Signal* Rtl::both(Signal* a, Signal* b, const std::string& stem) {
  return as(And(a, b, nullptr, name(stem)), Format::fixed(1, 0, false), stem + "_b");
}

Signal* Rtl::either(Signal* a, Signal* b, const std::string& stem) {
  return as(Or(a, b, nullptr, name(stem)), Format::fixed(1, 0, false), stem + "_b");
}

Signal* Rtl::negate(Signal* a, const std::string& stem) {
  return as(inv(a, nullptr, name(stem)), Format::fixed(1, 0, false), stem + "_b");
}

// The format of whenFalse decides the result. A whenTrue of another format has its bits
// reinterpreted, not its value converted, so callers should hand in operands of equal width. The
// mux takes whenFalse first because its input 0 belongs to a condition of 0.
Signal* Rtl::select(Signal* c, Signal* whenTrue, Signal* whenFalse, const std::string& stem) {
  const Format f = formatOf(whenFalse);
  if (formatOf(whenTrue) != f) whenTrue = as(whenTrue, f, stem + "_t");
  return mux(whenFalse, whenTrue, c, nullptr, name(stem));
}

// Changes the width or the binary point by selecting a bit range, unlike as(), which relabels the
// same bits. A signal that already has the format comes back itself, so no signal with the given
// stem exists then.
Signal* Rtl::cut(Signal* s, const Format& format, const std::string& stem) {
  if (formatOf(s) == format) return s;
  return rangeS(s, type(format), false, name(stem));
}

// Keeps the bits and changes only how they are read, for example a signed word taken as unsigned.
// The formats should be equally wide; cut() is the one for changing widths.
Signal* Rtl::as(Signal* s, const Format& format, const std::string& stem) {
  if (formatOf(s) == format) return s;
  return reinterpret(s, type(format), name(stem));
}

// The global add() is called for the full result, which is then cut to the format. The carry above
// the format is dropped, and the phase accumulator of the NCO depends on this wrap. The leading ::
// is needed, as the plain name would find this member.
Signal* Rtl::add(Signal* a, Signal* b, const Format& format, const std::string& stem) {
  return cut(::add(a, b, nullptr, name(stem)), format, stem + "_w");
}

Signal* Rtl::sub(Signal* a, Signal* b, const Format& format, const std::string& stem) {
  return cut(::sub(a, b, nullptr, name(stem)), format, stem + "_w");
}

// Input i is chosen by sel == i, so the order of the vector is the address order. An empty list
// stops at the assertion before a mux without inputs can be built.
Signal* Rtl::pick(const std::vector<Signal*>& inputs, Signal* sel, const std::string& stem) {
  ZARN_ASSERT(!inputs.empty(), ("IP datapath: '" + name(stem) + "' selects among no inputs").c_str());
  return mux(inputs, sel, nullptr, name(stem));
}

// Creates the register before its input is known, which is what makes feedback possible: the
// caller reads r.q, computes the next value from it and then closes the loop with drive(). A
// register must be driven once before the model is used, as its input is a null connection until
// then.
Rtl::Reg Rtl::reg(const Format& format, const std::string& stem) {
  const Format raw = Format::fixed(format.width(), 0, false);
  Reg r;
  r.format = format;
  // The operator works on raw unsigned bits; the wanted format is put only on the output signal q.
  // That is why drive() compares widths and not whole formats.
  r.op =
      new COperator(m_model, m_model->CreateLocalName(name(stem), ""), Opcode::Reg, {nullptr}, {raw}, {raw}, nullptr);
  r.op->SetStages(1);
  r.op->SetKeepsCycle(true);
  r.q = new vorsk::Signal(m_model, r.op->GetResultNet(0), type(format), name(stem), r.op->GetName());
  r.op->GetResultNet(0)->NameAfterSignal(name(stem));
  return r;
}

// Closes the loop opened by reg(). Without an enable the register follows the model's own enable
// net; with one, it holds its value in cycles where the enable is 0.
void Rtl::drive(Reg& r, Signal* d, Signal* enable) {
  ZARN_ASSERT(formatOf(d).width() == r.format.width(), ("IP datapath: register '" + r.op->GetName() + "' of " +
                                                        r.format.toString() + " is given " + formatOf(d).toString())
                                                           .c_str());
  r.op->getInPort(0)->Connect(netOf(d));
  r.op->GetEnablePort()->Connect(enable ? netOf(enable) : m_model->GetEnableNet());
}

// A register for each slot and a mux that reads the one addressed by slot. With one entry the
// register is read directly and slot is not looked at; with none, pick() stops at its assertion.
// The registers have no input until write() drives them.
Rtl::File Rtl::file(int entries, const Format& format, Signal* slot, const std::string& stem) {
  File f;
  std::vector<Signal*> qs;
  for (int k = 0; k < entries; ++k) {
    f.regs.push_back(reg(format, stem + "_s" + std::to_string(k)));
    qs.push_back(f.regs.back().q);
  }
  f.read = entries == 1 ? qs[0] : pick(qs, slot, stem + "_rd");
  return f;
}

Signal* Rtl::slotEnable(Signal* enable, Signal* slot, int k) {
  return both(enable, equals(slot, k, "slot" + std::to_string(k)), "we" + std::to_string(k));
}

// All registers see the same data, and only the one whose number equals slot is enabled, so a slot
// beyond the last entry changes nothing. With a single entry slot is ignored, matching the read
// side in file().
void Rtl::write(File& f, Signal* d, Signal* enable, Signal* slot) {
  if (f.regs.size() == 1) {
    drive(f.regs[0], d, enable);
    return;
  }
  for (std::size_t k = 0; k < f.regs.size(); ++k) drive(f.regs[k], d, slotEnable(enable, slot, static_cast<int>(k)));
}

// Remembers how many units the model holds, so that endUnscheduled() can mark those added
// afterwards. The pair does not nest: a second begin would move the starting point and leave the
// earlier units unmarked.
void Rtl::beginUnscheduled() {
  m_unscheduledFrom = m_model->GetFuncUnits().size();
  m_unscheduled = true;
}

void Rtl::endUnscheduled() {
  if (!m_unscheduled) return;
  const std::vector<CFuncUnit*>& units = m_model->GetFuncUnits();
  // This relies on new units being appended to the model's list, so that an index from the saved
  // count upwards means a unit built since beginUnscheduled().
  for (std::size_t i = m_unscheduledFrom; i < units.size(); ++i) units[i]->SetUnscheduled(true);
  m_unscheduled = false;
}

// ---------------------------------------------------------------- phases

Phases interpolatorPhases(Rtl& r, Signal* active, Signal* slot, int slots, int factor, int outputPeriod) {
  Phases p;
  // The index runs from 0 to factor - 1, so factor 5 needs bitsFor(4) = 3 bits. The inner max
  // keeps the argument at 1 or more before it turns unsigned.
  const Format idx = Format::fixed(bitsFor(static_cast<unsigned long long>(std::max(factor - 1, 1))), 0, false);
  // Without interpolation each input is its own single phase, so no registers are built and the
  // input's timing passes through.
  if (factor == 1) {
    p.given = active;
    p.slot = slot;
    p.index = r.constant(0, idx, "phase0");
    p.isInput = active;
    return p;
  }
  const Format remF = idx;
  const Format cdF = Format::fixed(bitsFor(static_cast<unsigned long long>(std::max(outputPeriod - 1, 1))), 0, false);
  Signal* none = r.bit(false);
  Signal* haveBest = none;
  Signal* bestSlot = r.constant(0, Format::fixed(8, 0, false), "best_slot0");
  Signal* bestRem = r.constant(0, remF, "best_rem0");
  Signal* bestIdx = r.constant(0, idx, "best_idx0");
  // Each slot keeps three registers: the phases left, the cycles until the next one and its index.
  // With factor 4 and period 3, an input in cycle 0 gives phase 0 at once and loads 3, 2 and 1;
  // phases 1, 2 and 3 come due in cycles 3, 6 and 9, after which the remainder is 0 and the slot
  // idles.
  for (int k = 0; k < slots; ++k) {
    const std::string s = "ph" + std::to_string(k);
    Rtl::Reg rem = r.reg(remF, s + "_rem");
    Rtl::Reg cd = r.reg(cdF, s + "_cd");
    Rtl::Reg j = r.reg(idx, s + "_j");
    // The remainder decides whether the slot is busy. The countdown alone can't, since a slot that
    // never had an input may also show zero there.
    Signal* pending = r.negate(r.equals(rem.q, 0, s + "_idle"), s + "_pending");
    Signal* due = r.both(pending, r.equals(cd.q, 0, s + "_zero"), s + "_due");
    Signal* input = r.both(active, r.equals(slot, k, s + "_slot"), s + "_in");
    // The later input has more phases left.
    Signal* better = r.both(
        due,
        r.either(r.negate(haveBest, s + "_first"), compareGT(rem.q, bestRem, nullptr, r.name(s + "_more")), s + "_cmp"),
        s + "_better");
    // Slot, remainder and index are chained through the loop, each pass handing the best candidate
    // so far to the next. The comparison is strict, so of two due slots with equal remainders the
    // lower number stays.
    bestSlot = r.select(better, r.constant(k, Format::fixed(8, 0, false), s + "_k"), bestSlot, s + "_bs");
    bestRem = r.select(better, rem.q, bestRem, s + "_br");
    bestIdx = r.select(better, j.q, bestIdx, s + "_bi");
    haveBest = r.either(haveBest, due, s + "_have");
    // Updates: an input starts its phases, a due phase reloads the count,
    // a pending slot counts down.
    Signal* period = r.constant(outputPeriod - 1, cdF, s + "_period");
    // The input loads factor - 1, not factor, because phase 0 leaves in the input's own cycle. The
    // input has priority in each of the three selects, so a new sample restarts a slot that is
    // still busy.
    Signal* remNext = r.select(input, r.constant(factor - 1, remF, s + "_full"),
                               r.sub(rem.q, r.constant(1, remF, s + "_1"), remF, s + "_dec"), s + "_remn");
    Signal* cdNext = r.select(r.either(input, due, s + "_reload"), period,
                              r.sub(cd.q, r.constant(1, cdF, s + "_c1"), cdF, s + "_cdd"), s + "_cdn");
    // For the same reason the stored index starts at 1. After the last phase it steps once more
    // and may wrap, which has no effect as the slot is idle and the next input loads 1 again.
    Signal* jNext = r.select(input, r.constant(1, idx, s + "_j1"),
                             r.add(j.q, r.constant(1, idx, s + "_ji"), idx, s + "_jn"), s + "_jnext");
    // Remainder and index move only when a phase is due, whereas the countdown below runs in each
    // cycle of a busy slot.
    Signal* remEnable = r.either(input, due, s + "_remen");
    r.drive(rem, remNext, remEnable);
    r.drive(j, jNext, remEnable);
    r.drive(cd, cdNext, r.either(input, pending, s + "_cden"));
  }
  p.given = r.either(active, haveBest, "phase_given");
  // An arriving input takes the output ahead of a stored phase, and the index that goes with it is
  // 0.
  p.slot = r.select(active, slot, bestSlot, "phase_slot");
  p.index = r.select(active, r.constant(0, idx, "phase_first"), bestIdx, "phase_index");
  p.isInput = active;
  return p;
}

// ---------------------------------------------------------------- bus

BusFile busFile(Rtl& r, const BusSignals& bus, unsigned long long base, const std::vector<mpz_class>& initial,
                const Format& entryFormat, int addressWidth, bool readBack, bool writeable) {
  BusFile out;
  const int w = entryFormat.width();
  const Format raw = Format::fixed(w, 0, false);
  const Format addressFormat = Format::fixed(addressWidth, 0, false);
  Signal* writeData =
      r.cut(r.as(bus.writeData, Format::fixed(formatOf(bus.writeData).width(), 0, false), "bus_wd_raw"), raw, "bus_wd");
  // With writing disabled the registers never leave zero, so each entry stays at its initial value
  // while the structure is the same.
  Signal* writeOn = writeable ? bus.write : r.bit(false);
  // Each entry is its initial value exclusive-or a register that starts at
  // zero, so that a reset model holds its configured entries.
  for (std::size_t i = 0; i < initial.size(); ++i) {
    const std::string s = "bus" + std::to_string(i);
    Signal* init = r.constant(initial[i], raw, s + "_init");
    Rtl::Reg reg = r.reg(raw, s + "_x");
    // The address goes through a string because mpz_class has no constructor from unsigned long
    // long. PrepareMake compares the range with the address space beforehand, as an address beyond
    // addressWidth bits would wrap onto a low one.
    Signal* hit = compareEQ(bus.address, r.constant(mpz_class(std::to_string(base + i)), addressFormat, s + "_a"),
                            nullptr, r.name(s + "_hit"));
    // The word is stored encoded and decoded by the same constant. With an initial value of 5,
    // writing 3 stores 3 xor 5 = 6, and reading gives 6 xor 5 = 3; a register at zero gives back
    // 5.
    r.drive(reg, r.as(Xor(writeData, init, nullptr, r.name(s + "_enc")), raw, s + "_encr"),
            r.both(writeOn, hit, s + "_we"));
    out.entries.push_back(r.as(Xor(reg.q, init, nullptr, r.name(s + "_val")), entryFormat, s + "_entry"));
  }
  // The read answer, one cycle later, outside the pipeline.
  r.beginUnscheduled();
  const Format wide = Format::fixed(addressWidth + 2, 0, true);
  // The difference has to stay signed and uncut here: an address below the base must turn out
  // negative so that the lower test rejects it.
  Signal* offset = ::sub(bus.address, r.constant(mpz_class(std::to_string(base)), addressFormat, "bus_base"), nullptr,
                         r.name("bus_offset"));
  Signal* inRange = r.both(compareGTE(offset, r.constant(0, wide, "bus_lo"), nullptr, r.name("bus_ge")),
                           compareLT(offset,
                                     r.constant(static_cast<long>(initial.size()),
                                                Format::fixed(bitsFor(initial.size()) + 1, 0, true), "bus_n"),
                                     nullptr, r.name("bus_lt")),
                           "bus_in");
  // Five entries need the index 0 to 4 and so 3 bits. The cut index can point at some entry even
  // for a foreign address, which is why the range test gates the result and not the index.
  const Format indexFormat = Format::fixed(bitsFor(initial.size() > 1 ? initial.size() - 1 : 1), 0, false);
  Signal* value = r.pick(out.entries, r.cut(offset, indexFormat, "bus_idx"), "bus_rd");
  Signal* reading = r.both(readBack ? bus.read : r.bit(false), inRange, "bus_reading");
  Rtl::Reg data = r.reg(entryFormat, "bus_read_data");
  Rtl::Reg valid = r.reg(Format::fixed(1, 0, false), "bus_read_valid");
  // Outside a valid read the data register loads zero, so the answer word does not repeat the
  // previous entry. Data and valid pass one register each and therefore stay aligned.
  r.drive(data, r.select(reading, value, r.constant(0, entryFormat, "bus_none"), "bus_rdsel"), nullptr);
  r.drive(valid, reading, nullptr);
  r.endUnscheduled();
  out.answer.readData = data.q;
  out.answer.readDataValid = valid.q;
  return out;
}

// ---------------------------------------------------------------- the model base

IpModel::IpModel(const CModelOptions* options, const std::string& name) : CSynth(options, name) {}

IpModel::~IpModel() = default;

// PrepareMake reads these settings while it builds the ports, so this must be called before it.
// The names pair up by position with inputs() and outputs(), and the counts must match.
void IpModel::setKitForm(const std::vector<std::string>& inputUnits, const std::vector<std::string>& outputUnits) {
  m_kitForm = true;
  m_kitInputs = inputUnits;
  m_kitOutputs = outputUnits;
}

void IpModel::refuse(const std::string& parameter, const std::string& value, const std::string& reason) const {
  OSRLA_showErrorMessage("MQX_IP_PARAMETER",
                         {{"model", GetName()}, {"parameter", parameter}, {"value", value}, {"reason", reason}});
}

// Builds the model once; later calls return at the flag. The order matters: parameters and bus
// range are checked first, then the input units create the signals, build() turns them into
// results, and only then can output units and the bus answer be connected. The flag is set last.
void IpModel::PrepareMake() {
  if (m_built) return;
  check();
  const BusRange range = busRange();
  if (range.present) {
    const int aw = GetOptions().busAddressWidth;
    // A shift by 64 is undefined, hence the largest value for a full-width address.
    const unsigned long long space = aw >= 64 ? ~0ULL : (1ULL << aw);
    // The length is compared with the space behind the base, since base + words could overflow.
    // With 4 address bits there are 16 words, so base 12 with 5 words is refused because only 4
    // remain.
    if (range.words == 0 || range.base >= space || range.words > space - range.base)
      refuse("address", std::to_string(range.base),
             "the bus range of " + std::to_string(range.words) + " entries lies beyond the " + std::to_string(aw) +
                 "-bit address space");
  }
  const std::vector<PortDesc> in = inputs();
  const std::vector<PortDesc> out = outputs();
  Rtl r(this, "");
  std::vector<Signal*> signals;
  // Gives an input port its format, a net and a signal of the matching type. The signal is what
  // build() works on, in the same order as the list of inputs().
  auto inputSignal = [&](CInOutBase* unit, int port, const PortDesc& d) {
    CFuncUnit::Port* p = unit->getOutPort(port);
    p->setFormat(d.format);
    auto* net = new CNet(this);
    net->SetWidth(d.format.width());
    net->NameAfterSignal(d.role);
    p->Connect(net);
    unit->setComponent(p->getName(), d.component);
    return new vorsk::Signal(this, net, newType(d.format), d.role, unit->GetName());
  };
  std::vector<CInOutBase*> outUnits;
  std::vector<int> outPorts;
  if (!m_kitForm) {
    std::vector<std::string> names;
    // The first two entries are valid and channel, which the port unit has by itself, so only the
    // data names are passed. Models must list these two first, for the outputs as well.
    for (std::size_t i = 2; i < in.size(); ++i) names.push_back(in[i].role);
    m_in = new CPortIn(this, CreateLocalName("xIn", ""), names);
    RegisterInputUnit(m_in);
    m_in->setUniquePath("xIn");
    for (std::size_t i = 0; i < in.size(); ++i) signals.push_back(inputSignal(m_in, static_cast<int>(i), in[i]));
    names.clear();
    for (std::size_t i = 2; i < out.size(); ++i) names.push_back(out[i].role);
    m_out = new CPortOut(this, CreateLocalName("qOut", ""), names);
    RegisterOutputUnit(m_out);
    m_out->setUniquePath("qOut");
    for (std::size_t i = 0; i < out.size(); ++i) {
      outUnits.push_back(m_out);
      outPorts.push_back(static_cast<int>(i));
    }
  } else {
    ZARN_ASSERT(m_kitInputs.size() == in.size() && m_kitOutputs.size() == out.size(),
                ("IP model '" + GetName() + "': the kit form names " + std::to_string(m_kitInputs.size()) +
                 " inputs and " + std::to_string(m_kitOutputs.size()) + " outputs; the model has " +
                 std::to_string(in.size()) + " and " + std::to_string(out.size()))
                    .c_str());
    // In the kit form each port becomes a unit of its own, so the port number is always 0 and
    // valid and channel are ordinary ports.
    for (std::size_t i = 0; i < in.size(); ++i) {
      auto* unit = new CGPIn(this, CreateLocalName(SanitiseName(m_kitInputs[i]), ""), {m_kitInputs[i]});
      RegisterInputUnit(unit);
      signals.push_back(inputSignal(unit, 0, in[i]));
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
      auto* unit = new CGPOut(this, CreateLocalName(SanitiseName(m_kitOutputs[i]), ""), {m_kitOutputs[i]});
      RegisterOutputUnit(unit);
      outUnits.push_back(unit);
      outPorts.push_back(0);
    }
  }
  BusSignals bus;
  BusAnswer answer;
  if (range.present) {
    const std::string busName = GetOptions().getBusName();
    m_busIn = new CGPIn(this, CreateLocalName(busName, ""), {"address", "writedata", "write", "read"});
    RegisterInputUnit(m_busIn);
    // The components of 0 are provisional; the final ones are assigned at the end of this method.
    // The order here is also the word order used in BeforeCycle.
    const std::vector<PortDesc> busIn{{"address", Format::fixed(GetOptions().busAddressWidth, 0, false), 0},
                                      {"writedata", Format::fixed(range.width, 0, false), 0},
                                      {"write", Format::fixed(1, 0, false), 0},
                                      {"read", Format::fixed(1, 0, false), 0}};
    std::vector<Signal*> b;
    for (std::size_t i = 0; i < busIn.size(); ++i) b.push_back(inputSignal(m_busIn, static_cast<int>(i), busIn[i]));
    bus = {b[0], b[1], b[2], b[3]};
  }
  const std::vector<Signal*> results =
      build(r, signals, range.present ? &bus : nullptr, range.present ? &answer : nullptr);
  ZARN_ASSERT(results.size() == out.size(),
              ("IP model '" + GetName() + "': the datapath gives " + std::to_string(results.size()) + " outputs for " +
               std::to_string(out.size()) + " ports")
                  .c_str());
  for (std::size_t i = 0; i < out.size(); ++i) {
    CFuncUnit::Port* p = outUnits[i]->getInPort(outPorts[i]);
    p->setFormat(out[i].format);
    Signal* s = results[i];
    // Only a differing width is adapted. A result of equal width but another format is connected
    // bit for bit and read in the format of the port.
    if (Format::of(s->getType()).width() != out[i].format.width()) s = r.cut(s, out[i].format, out[i].role + "_port");
    p->Connect(netOf(s));
    outUnits[i]->setComponent(p->getName(), out[i].component);
  }
  if (range.present) {
    m_busOut =
        new CGPOut(this, CreateLocalName(GetOptions().getBusName() + "_answer", ""), {"readdata", "readdatavalid"});
    RegisterOutputUnit(m_busOut);
    m_busOut->getInPort(0)->setFormat(Format::of(answer.readData->getType()));
    m_busOut->getInPort(0)->Connect(netOf(answer.readData));
    m_busOut->getInPort(1)->setFormat(Format::fixed(1, 0, false));
    m_busOut->getInPort(1)->Connect(netOf(answer.readDataValid));
    // The answer registers were built as unscheduled in busFile, so the unit that carries them out
    // must be kept out of the schedule too.
    m_busOut->SetUnscheduled(true);
    // The word arrays get their size before they are bound, because growing a vector later could
    // move its storage.
    m_busInWords.assign(4, 0);
    m_busOutWords.assign(2, 0);
    m_busIn->SetValuePtr(m_busInWords);
    m_busOut->SetValuePtr(m_busOutWords);
  }
  // The bus units' signals get components after the kind's own ports.
  if (m_busIn) {
    // Numbering continues after the highest component in use. The NCO uses 0 to 4 on both sides,
    // so its bus inputs get 5 to 8 and its answers 5 and 6.
    int next = 0;
    for (const PortDesc& d : in) next = std::max(next, d.component + 1);
    for (const char* port : {"address", "writedata", "write", "read"}) m_busIn->setComponent(port, next++);
    int nextOut = 0;
    for (const PortDesc& d : out) nextOut = std::max(nextOut, d.component + 1);
    m_busOut->setComponent("readdata", nextOut++);
    m_busOut->setComponent("readdatavalid", nextOut++);
  }
  m_built = true;
}

// Binds the model's own arrays to the port units for models that are run through member variables.
// In the kit form these units don't exist and the arrays stay empty, which the cycle methods of
// the model test for. Valid and channel have separate variables, so word 0 is the first data port.
void IpModel::bindOwnWords() {
  if (!m_in || !m_out) return;
  m_inWords.assign(static_cast<std::size_t>(m_in->countDataSignals()), 0);
  m_outWords.assign(static_cast<std::size_t>(m_out->countDataSignals()), 0);
  m_in->SetValuePtr(m_inWords, &m_inValid, &m_inChannel);
  m_out->SetValuePtr(m_outWords, &m_outValid, &m_outChannel);
}

// The request is only stored; BeforeCycle puts it on the bus ports in the next cycle. A model
// without a bus ignores it.
void IpModel::setMeridelInputValues(const MeridelMMPortValues& values) {
  if (!busRange().present) return;
  m_busRequest = values;
}

const MeridelMMPortValues& IpModel::readMeridelValues() const {
  if (!busRange().present) return CSynth::readMeridelValues();
  return m_busAnswer;
}

void IpModel::BeforeCycle() {
  if (!m_busIn) return;
  const int aw = GetOptions().busAddressWidth;
  // The mask keeps the address within the port: with 8 address bits, -1 becomes 255. Full width is
  // treated apart because of the shift by 64.
  const std::uint64_t mask = aw >= 64 ? ~0ULL : ((1ULL << aw) - 1);
  m_busInWords[0] =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(m_busRequest.address)) & mask);
  m_busInWords[1] = m_busRequest.writeData;
  m_busInWords[2] = m_busRequest.write ? 1 : 0;
  m_busInWords[3] = m_busRequest.read ? 1 : 0;
}

// Takes the answer of this cycle and ends the request. As the answer is registered, a read shows
// up one cycle after its request, so it has to be fetched then; the following cycle replaces it.
void IpModel::AfterCycle() {
  if (!m_busOut) return;
  m_busAnswer = MeridelMMPortValues();
  m_busAnswer.readData = m_busOutWords[0];
  m_busAnswer.readDataValid = m_busOutWords[1] ? 1 : 0;
  // A request is for one cycle.
  m_busRequest.write = 0;
  // Clearing the strobes is enough. Address and data may stay, since without write or read they
  // have no effect on an entry or an answer.
  m_busRequest.read = 0;
}

// A request that was set but not yet run is dropped as well, so set bus values after the reset,
// not before.
void IpModel::Reset() {
  CSynth::Reset();
  m_busAnswer = MeridelMMPortValues();
  m_busRequest = MeridelMMPortValues();
}

void IpModel::AddToMemoryMap(MemoryMap& map) const {
  const BusRange range = busRange();
  if (!range.present) return;
  // Mode 3 stands for read and write, 1 for read only and 2 for the rest.
  const int mode = range.readBack && range.writeable ? 3 : range.readBack ? 1 : 2;
  map.addRange(GetName(), range.base, range.words, range.width, mode, getModelType() + " bus registers",
               GetSimulinkPath());
}

} // namespace mqx::ip
