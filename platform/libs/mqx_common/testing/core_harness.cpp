// The core harness.

#include "mqx_common/testing/core_harness.h"

#include <algorithm>
#include <sstream>

#include <gmpxx.h>

#include "mqx_common/core_bases.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace mqx::testing {

namespace {

// Frees every MPFR number it was given.
struct MPFRHolder {
  std::vector<mpfr_ptr> values;
  MPFRHolder() = default;
  MPFRHolder(const MPFRHolder&) = delete;
  MPFRHolder& operator=(const MPFRHolder&) = delete;
  // The holder owns the numbers, so copying is deleted above: two holders of one pointer would
  // release it twice.
  ~MPFRHolder() {
    for (mpfr_ptr value : values) NumValue::releaseMPFR(value);
  }
  // Gives the pointer back so that an allocation can be handed over and used in one expression, as
  // run does for its operands.
  mpfr_ptr take(mpfr_ptr value) {
    values.push_back(value);
    return value;
  }
};

// Most significant bit first, with leading zeros kept: the value 6 at width 5 gives 00110.
std::string bitString(mpz_srcptr bits, int width) {
  std::string text;
  for (int i = width - 1; i >= 0; --i) text += mpz_tstbit(bits, static_cast<mp_bitcnt_t>(i)) ? '1' : '0';
  return text.empty() ? std::string("(0 bits)") : text;
}

// Bit field [lo, lo + n) of a nonnegative integer, n <= 64.
unsigned long field(mpz_srcptr bits, int lo, int n) {
  unsigned long value = 0;
  // Goes from the top bit of the field down, shifting each one in. For bits 1101, lo = 1 and n = 3
  // it reads 1, 1, 0 and returns 6.
  for (int i = n - 1; i >= 0; --i)
    value = (value << 1) | static_cast<unsigned long>(mpz_tstbit(bits, static_cast<mp_bitcnt_t>(lo + i)));
  return value;
}

// Whether bits [0, n) of a nonnegative integer are all 0.
bool lowBitsZero(mpz_srcptr bits, int n) { return mpz_scan1(bits, 0) >= static_cast<mp_bitcnt_t>(n); }

// An FPLib number is NaN by its two-bit code above the sign alone. In the other formats the
// exponent must be all ones and the fraction nonzero: with wE = 5 and wF = 10, 0x7C00 is an
// infinity and 0x7C01 a NaN.
bool isNaNPattern(mpz_srcptr bits, const Format& f) {
  if (f.kind == Format::FPLIB) return field(bits, f.wE + f.wF + 1, 2) == 3ul;
  for (int i = 0; i < f.wE; ++i)
    if (!mpz_tstbit(bits, static_cast<mp_bitcnt_t>(f.wF + i))) return false;
  return !lowBitsZero(bits, f.wF);
}

// Two FPLib patterns as results: equal exception codes, equal signs under
// the codes of zero and infinity, and equal exponent and fraction under the
// code of a regular number. The fields under the other codes carry no value
// (several cores leave computed bits there).
bool fplibResultsEqual(mpz_srcptr a, mpz_srcptr b, const Format& f) {
  // From the bottom, the pattern holds wF fraction bits, wE exponent bits, the sign and the
  // two-bit exception code, so signBit is also the count of exponent and fraction bits.
  const int signBit = f.wE + f.wF;
  const unsigned long codeA = field(a, signBit + 1, 2);
  if (codeA != field(b, signBit + 1, 2)) return false;
  // NaNs match whatever their sign, so this has to come before the sign test.
  if (codeA == 3) return true;
  if (mpz_tstbit(a, static_cast<mp_bitcnt_t>(signBit)) != mpz_tstbit(b, static_cast<mp_bitcnt_t>(signBit)))
    return false;
  // Zeros and infinities are settled by code and sign; only a regular number goes on to the bit
  // comparison.
  if (codeA != 1) return true;
  for (int i = 0; i < signBit; ++i)
    if (mpz_tstbit(a, static_cast<mp_bitcnt_t>(i)) != mpz_tstbit(b, static_cast<mp_bitcnt_t>(i))) return false;
  return true;
}

// Equal results of the format: bit for bit, or by fplibResultsEqual.
bool resultsEqual(mpz_srcptr a, mpz_srcptr b, const Format& f) {
  // Under the bit for bit rule, +0 and -0 differ, and so do two NaNs with different fractions. The
  // callers therefore settle NaN before they come here.
  return f.kind == Format::FPLIB ? fplibResultsEqual(a, b, f) : mpz_cmp(a, b) == 0;
}

// The position of a floating-point pattern in the format's order of values:
// both zeros are 0, an infinity is one past the largest finite number.
mpz_class orderIndex(mpz_srcptr bits, const Format& f) {
  mpz_class magnitude;
  // Keeps exponent and fraction only. Read as one integer they grow with the absolute value, so
  // neighbouring numbers differ by 1, even across a change of exponent.
  mpz_fdiv_r_2exp(magnitude.get_mpz_t(), bits, static_cast<mp_bitcnt_t>(f.wE + f.wF));
  if (f.kind == Format::FPLIB) {
    mpz_class code;
    mpz_fdiv_q_2exp(code.get_mpz_t(), bits, static_cast<mp_bitcnt_t>(f.wE + f.wF + 1));
    const unsigned long c = mpz_get_ui(code.get_mpz_t()) & 3ul;
    // Exponent and fraction bits left under the code of zero must not count as a distance.
    if (c == 0) magnitude = 0;
    // Builds an exponent of all ones over a zero fraction. With wE = 5 and wF = 10 that is 31 *
    // 1024 = 31744, the same index as the pattern 0x7C00 has in the other formats.
    if (c == 2) {
      magnitude = 1;
      magnitude <<= f.wE;
      magnitude -= 1;
      magnitude <<= f.wF;
    }
  }
  const bool negative = mpz_tstbit(bits, static_cast<mp_bitcnt_t>(f.wE + f.wF)) != 0;
  // Negative numbers mirror the positive ones around 0, so the patterns just above +0 and just
  // below -0 have the indices 1 and -1, at distance 2.
  return negative ? mpz_class(-magnitude) : magnitude;
}

// The value of the format next to a result of Function rounded in a
// direction (MPFR_RNDD or MPFR_RNDU): the largest value of the format at or
// below it, or the smallest at or above it. These are the two neighbours a
// faithful result may take. Packing to nearest would lose the direction
// where the format has no value close to the result: a format without
// subnormals has none between zero and its smallest normal number, so a
// tiny result rounded up must give that number, not zero. Past the largest
// finite value lies the infinity of the result's sign.
simulation::MPZ packNeighbour(mpfr_srcptr value, const Format& f, bool subnormals, mpfr_rnd_t direction) {
  const bool fplib = f.kind == Format::FPLIB;
  // Zero, infinity and NaN have no exponent to read with mpfr_get_exp, and no rounding can move
  // them, so they are packed directly.
  if (!mpfr_regular_p(value)) return packFloatingPointToMPZ(value, f.wE, f.wF, fplib, subnormals);
  MPFRExponentRange range;
  // The limits of the format are applied by hand below. A narrower exponent range could overflow
  // or underflow t before its exponent is looked at.
  range.setWidest();
  const bool negative = mpfr_sgn(value) < 0;
  // Rounding up moves a positive number away from zero but a negative one towards it; rounding
  // down does the reverse.
  const bool awayFromZero = (direction == MPFR_RNDU) != negative;
  // With wE = 5 the bias is 15, which is also the largest exponent of a finite number here, and
  // emin is -14.
  const long bias = (1l << (f.wE - 1)) - 1;
  const long emin = 1 - bias;
  mpfr_t t;
  mpfr_init2(t, f.wF + 1);
  // At wF + 1 bits this is the neighbour for a normal number. The exponent is read from t and not
  // from value, because the rounding can carry into the next power of two.
  mpfr_set(t, value, direction);
  // |t| lies in [2^e, 2^(e+1)).
  const long e = static_cast<long>(mpfr_get_exp(t)) - 1;
  if (e > bias) {
    if (awayFromZero) {
      mpfr_set_inf(t, negative ? -1 : 1);
    } else {
      // The largest finite value, (2 - 2^-wF) * 2^bias.
      mpfr_set_ui_2exp(t, 1, bias + 1, MPFR_RNDN);
      // One step below 2^(bias + 1) at wF + 1 bits: with wE = 5 and wF = 10, 65536 becomes 65504.
      // The step goes towards minus infinity, so the sign may only be applied afterwards.
      mpfr_nextbelow(t);
      if (negative) mpfr_neg(t, t, MPFR_RNDN);
    }
  } else if (e < emin && !subnormals) {
    if (awayFromZero) {
      mpfr_set_ui_2exp(t, 1, emin, MPFR_RNDN);
      if (negative) mpfr_neg(t, t, MPFR_RNDN);
    } else {
      // The zero keeps the sign of the result, so a tiny negative number rounded up gives -0.
      mpfr_set_zero(t, negative ? -1 : 1);
    }
  } else if (e < emin) {
    // Onto the subnormal grid 2^(emin - wF), from the value itself.
    mpfr_t scaled;
    // With at least the precision of value the scaling is exact, and mpfr_rint is the only
    // rounding. For wE = 5 and wF = 10 the shift is 24: 2^-25 becomes 0.5, which rounds up to 1
    // and so to 2^-24, or down to 0.
    mpfr_init2(scaled, std::max<mpfr_prec_t>(mpfr_get_prec(value), f.wF + 1));
    mpfr_mul_2si(scaled, value, f.wF - emin, MPFR_RNDN);
    mpfr_rint(scaled, scaled, direction);
    mpfr_mul_2si(t, scaled, emin - f.wF, MPFR_RNDN);
    mpfr_clear(scaled);
  }
  // t is a value of the format: packing it is exact.
  simulation::MPZ bits = packFloatingPointToMPZ(t, f.wE, f.wF, fplib, subnormals);
  mpfr_clear(t);
  return bits;
}

// The smallest and largest integer of a fixed-point format, made once per
// output for a run.
struct FixedRange {
  mpz_class lo, hi;
  // Leaves both ends at 0. It fills the places of floating-point outputs, so that the ranges can
  // be indexed like the outputs.
  FixedRange() = default;
  explicit FixedRange(const Format& f) {
    fixedMin(lo.get_mpz_t(), f);
    fixedMax(hi.get_mpz_t(), f);
  }
};

// Function's result on the fixed-point grid of the format, rounded with the
// mode and clamped to the format's range; false for NaN.
bool fixedExpected(mpfr_srcptr value, const Format& f, const FixedRange& bounds, mpfr_rnd_t rounding, mpz_class& out) {
  // NaN has no place on the grid. The callers leave their result at not ok when they get false.
  if (mpfr_nan_p(value)) return false;
  const mpz_class& lo = bounds.lo;
  const mpz_class& hi = bounds.hi;
  // An infinity takes the end of the range on its side, as a finite number past that end does
  // below.
  if (mpfr_inf_p(value)) {
    out = mpfr_sgn(value) > 0 ? hi : lo;
    return true;
  }
  MPFRExponentRange range;
  range.setWidest();
  mpfr_t scaled;
  mpfr_init2(scaled, std::max<mpfr_prec_t>(mpfr_get_prec(value), 2));
  // Multiplying by 2^f makes one grid step equal to 1, without loss since scaled has the precision
  // of value. With f = 4, 1.3 becomes 20.8, which gives 20 rounded down and 21 rounded up or to
  // nearest.
  mpfr_mul_2si(scaled, value, f.f, MPFR_RNDN);
  mpfr_rint(scaled, scaled, rounding);
  // scaled is already an integer, so the mode given here has no effect.
  mpfr_get_z(out.get_mpz_t(), scaled, MPFR_RNDN);
  mpfr_clear(scaled);
  if (out < lo) out = lo;
  if (out > hi) out = hi;
  return true;
}

// Turns a grid integer back into a pattern of the output's width, for the list of expected values
// in a failure.
simulation::MPZ fixedPattern(const mpz_class& value, const Format& f) {
  simulation::MPZ bits;
  encodeFixed(bits, value.get_mpz_t(), f.w);
  return bits;
}

} // namespace

// What both constructors build and run uses. The order of the members matters: they are destroyed
// from last to first, so both evaluators go before the model they were made on, and the model goes
// before modelOptions, whose address it was given.
struct CoreHarness::State {
  std::vector<Format> inputs;
  std::vector<Format> outputs;
  HarnessOptions options;
  CModelOptions modelOptions{true};
  std::unique_ptr<CModel> model;
  // unit and bitAccurate are two views of one object: the first gives its ports, the second its
  // Function. State does not delete either.
  CFuncUnit* unit = nullptr;
  CFuncUnitFunctionInterface* bitAccurate = nullptr;
  std::unique_ptr<Evaluator> evaluator;
  // The reference engine on the same model, made on first use.
  std::unique_ptr<Evaluator> reference;
  // Scratch numbers for compareWithReference, kept here so that they are not made anew for every
  // net.
  simulation::MPZ fromWords;
  simulation::MPZ fromReference;

  // Formats, options, the model and its input units; returns the input
  // nets.
  std::vector<CNet*> begin(std::vector<Format> in, std::vector<Format> out, HarnessOptions opts);
  // Formats on the unit's data ports, the nets wired, output units, Make.
  void finish(const std::vector<CNet*>& inNets);

  // Calls Function on the inputs; the results' numbers go to the holder.
  std::vector<NumValue> function(const std::vector<NumValue>& in, const std::vector<unsigned>& precisions,
                                 mpfr_rnd_t rounding, bool subnormalize, bool widestRange, MPFRHolder& holder);
  void setRangeForFunction(MPFRExponentRange& range) const;
  // Evaluates the inputs with the reference engine and compares every net
  // with the evaluator's; the first difference, described, or empty.
  std::string compareWithReference(const std::vector<simulation::MPZ>& bits);
};

std::string CoreHarness::State::compareWithReference(const std::vector<simulation::MPZ>& bits) {
  // The second evaluator is made only when a comparison is first asked for, so a run with
  // referenceEvery at 0 never pays for it.
  if (!reference) reference = std::make_unique<Evaluator>(*model, options.lintMode, Evaluator::Engine::Reference);
  for (std::size_t i = 0; i < bits.size(); ++i) reference->setInput(static_cast<int>(i), bits[i].get());
  reference->evaluate();
  // Expects that the evaluator has already evaluated the same inputs, as run does just before the
  // call. Both engines were built on one model, so the index n means the same net in both.
  for (std::size_t n = 0; n < evaluator->countNets(); ++n) {
    evaluator->netValue(n, fromWords);
    reference->netValue(n, fromReference);
    if (mpz_cmp(fromWords, fromReference) != 0) {
      std::ostringstream text;
      text << "net '" << evaluator->netName(n) << "' is 0x" << mpz_class(fromWords.get()).get_str(16)
           << " in the word engine and 0x" << mpz_class(fromReference.get()).get_str(16) << " in the reference engine";
      return text.str();
    }
  }
  return std::string();
}

void CoreHarness::State::setRangeForFunction(MPFRExponentRange& range) const {
  // The first floating-point output decides the range, and failing that the first floating-point
  // input. With fixed-point formats only, the range is left as it was constructed.
  for (const Format& f : outputs)
    if (f.isFloat()) {
      range.setFor(f.wE, f.wF, options.subnormals);
      return;
    }
  for (const Format& f : inputs)
    if (f.isFloat()) {
      range.setFor(f.wE, f.wF, options.subnormals);
      return;
    }
}

std::vector<NumValue> CoreHarness::State::function(const std::vector<NumValue>& in,
                                                   const std::vector<unsigned>& precisions, mpfr_rnd_t rounding,
                                                   bool subnormalize, bool widestRange, MPFRHolder& holder) {
  std::vector<NumValue> out;
  {
    // The exponent range is confined to this block, so that it covers the call of Function and not
    // the work of the callers on the results.
    MPFRExponentRange range;
    if (widestRange)
      range.setWidest();
    else
      setRangeForFunction(range);
    try {
      bitAccurate->Function(out, in, precisions, {rounding}, subnormalize);
    } catch (...) {
      // After an exception the results made so far have not reached the holder yet, so they are
      // released here.
      for (NumValue& value : out) NumValue::releaseMPFR(value.fp);
      throw;
    }
  }
  // From here on the holder owns the numbers and the returned values only point at them. The
  // holder must therefore outlive the vector that is returned.
  for (NumValue& value : out) holder.take(value.fp);
  ZARN_ASSERT(out.size() == outputs.size(), "CoreHarness: Function gave a result per output");
  return out;
}

std::vector<CNet*> CoreHarness::State::begin(std::vector<Format> in, std::vector<Format> out, HarnessOptions opts) {
  inputs = std::move(in);
  outputs = std::move(out);
  options = std::move(opts);
  // The options are complete before the model is made with their address: first the listed values,
  // then setFields, which can override them, then the device.
  for (const auto& [label, value] : options.optionValues) modelOptions.setOptionValue(*label, value);
  if (options.setFields) options.setFields(modelOptions);
  // The lookup is a fallback and is called only when no device was given.
  if (!options.device && options.deviceLookup) options.device = options.deviceLookup();
  if (options.device) modelOptions.setDevice(options.device);
  model = std::make_unique<CModel>(&modelOptions, "harness");
  model->setLintMode(options.lintMode);
  std::vector<CNet*> inNets;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::unique_ptr<vorsk::Type> type(inputs[i].newType());
    vorsk::Signal* signal = model->AddInputPort("x" + std::to_string(i), type.get());
    // The net is what finish connects to the unit; the signal object is not needed after this.
    inNets.push_back(static_cast<CNet*>(signal->getConnection()));
    delete signal;
  }
  return inNets;
}

// Second half of the construction, called once unit is set. The steps depend on each other: ports
// get formats and nets, then widths are propagated, then the output ports are added, and only then
// is the model made.
void CoreHarness::State::finish(const std::vector<CNet*>& inNets) {
  const std::vector<int> dataIn = unit->GetDataInputPorts();
  const std::vector<int> dataOut = unit->GetDataOutputPorts();
  // The loops below use one index for formats, ports and nets, so the counts must agree first.
  ZARN_ASSERT(dataIn.size() == inputs.size() && dataOut.size() == outputs.size(),
              "CoreHarness: one format per data input and per output of the unit");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    CFuncUnit::Port* port = unit->getInPort(dataIn[i]);
    port->setFormat(inputs[i]);
    port->Connect(inNets[i]);
  }
  std::vector<CNet*> outNets;
  // Refuses the comparison at construction, before any vector is run. Entries beyond the number of
  // outputs are ignored.
  for (std::size_t k = 0; k < options.comparisons.size() && k < outputs.size(); ++k)
    ZARN_ASSERT(options.comparisons[k].kind != Comparison::CLAMPED_ABSOLUTE || outputs[k].isFixed(),
                "CoreHarness: the clamped absolute comparison is for fixed-point outputs");
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    CFuncUnit::Port* port = unit->getOutPort(dataOut[k]);
    port->setFormat(outputs[k]);
    outNets.push_back(new CNet(model.get()));
    port->Connect(outNets.back());
  }
  unit->PropagateClocksAndWidths(nullptr);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    auto* signal = new vorsk::Signal(model.get(), outNets[k], model->newType(outputs[k]), "r" + std::to_string(k),
                                     unit->GetName());
    model->AddOutputPort("r" + std::to_string(k), signal);
    delete signal;
  }
  model->Make();
  // The evaluator reads the finished netlist, so it comes after Make.
  evaluator = std::make_unique<Evaluator>(*model, options.lintMode);
}

CoreHarness::CoreHarness(CoreFactory factory, std::vector<Format> inputs, std::vector<Format> outputs,
                         HarnessOptions options)
    : m_state(std::make_unique<State>()) {
  try {
    State& s = *m_state;
    const std::vector<CNet*> inNets = s.begin(std::move(inputs), std::move(outputs), std::move(options));
    DecomposeMathFunc* core = factory();
    ZARN_ASSERT(core != nullptr, "CoreHarness: the factory gave no core");
    // The core counts its enable as one more input after the data. With two input formats it must
    // report 3 inputs, and the enable is port 2.
    ZARN_ASSERT(core->countInputs() == static_cast<int>(s.inputs.size()) + 1 &&
                    core->countOutputs() == static_cast<int>(s.outputs.size()),
                "CoreHarness: one format per data input and per output of the core");
    auto* unit = new CMathFunc(s.model.get(), "dut", core, true);
    unit->getInPort(static_cast<int>(s.inputs.size()))->setFixedPoint(false, 1, 0);
    // The enable has no entry in the inputs and no port x of its own; it hangs on the model's
    // enable net. run passes Function a matching operand fixed at 1.
    unit->getInPort(static_cast<int>(s.inputs.size()))->Connect(s.model->GetEnableNet());
    s.unit = unit;
    s.bitAccurate = unit;
    s.finish(inNets);
  } catch (...) {
    // A core refused while it was made: its signals go now, before the
    // model, as the destructor (which does not run) would free them.
    SignalManager::clearCreatedSignals();
    throw;
  }
}

CoreHarness::CoreHarness(UnitFactory factory, std::vector<Format> inputs, std::vector<Format> outputs,
                         HarnessOptions options)
    : m_state(std::make_unique<State>()) {
  try {
    State& s = *m_state;
    const std::vector<CNet*> inNets = s.begin(std::move(inputs), std::move(outputs), std::move(options));
    s.unit = factory(s.model.get());
    // The unit must belong to this model, because finish connects it to nets of this model.
    ZARN_ASSERT(s.unit != nullptr && s.unit->GetModel() == s.model.get(),
                "CoreHarness: the factory gave no unit of the model");
    // Function is the source of every expected value, so a unit that does not offer it cannot be
    // tested.
    s.bitAccurate = dynamic_cast<CFuncUnitFunctionInterface*>(s.unit);
    ZARN_ASSERT(s.bitAccurate != nullptr, "CoreHarness: the unit has no bit-accurate model");
    s.finish(inNets);
  } catch (...) {
    // As in the other constructor, the signals must go before m_state is destroyed and takes the
    // model with it.
    SignalManager::clearCreatedSignals();
    throw;
  }
}

// The signals that the core's decomposition registered while the model was
// made are freed with the harness, before its model, as a test model frees
// its own.
CoreHarness::~CoreHarness() { SignalManager::clearCreatedSignals(); }

CModel& CoreHarness::model() { return *m_state->model; }

Evaluator& CoreHarness::evaluator() { return *m_state->evaluator; }

// For each vector, the netlist is evaluated and Function is called on the same operands, then each
// output is judged by its own comparison. The run stops at the first failure, so the report holds
// at most one.
HarnessReport CoreHarness::run(const std::vector<std::vector<simulation::MPZ>>& vectors) {
  State& s = *m_state;
  HarnessReport report;
  const bool asValues = s.options.subnormalOperands == SubnormalOperands::AsValues;
  std::vector<unsigned> precisions;
  std::vector<unsigned> widePrecisions;
  for (const Format& f : s.outputs) {
    // A floating-point result gets exactly the format's significand, so the rounding in Function
    // is the one that counts. A fixed-point result gets 64 spare bits and is rounded to the grid
    // later. For w = 16 that makes 80 bits, and 144 in the wide variant.
    precisions.push_back(static_cast<unsigned>(f.isFloat() ? f.wF + 1 : f.w + 64));
    widePrecisions.push_back(precisions.back() + 64);
  }

  // Function's operands: one number per input and the enable (always on),
  // made once for the run and set for every vector.
  MPFRHolder operands;
  std::vector<NumValue> in;
  // Wide enough to hold each operand exactly: wF + 1 bits for a significand, w bits for an
  // integer, with 2 as the least precision asked for.
  for (const Format& f : s.inputs)
    in.emplace_back(operands.take(NumValue::allocateMPFR(f.isFloat() ? f.wF + 1 : std::max(f.w, 2))));
  in.emplace_back(operands.take(NumValue::allocateMPFR(2)));
  // The enable is set both as a number and as a bit pattern, since a NumValue carries the two side
  // by side.
  mpfr_set_ui(in.back().fp, 1, MPFR_RNDN);
  mpz_set_ui(in.back().bits, 1);
  simulation::MPZ raw, fixedValue, got;
  std::vector<FixedRange> ranges;
  for (const Format& f : s.outputs) ranges.push_back(f.isFloat() ? FixedRange() : FixedRange(f));

  for (std::size_t v = 0; v < vectors.size() && report.passed(); ++v) {
    const std::vector<simulation::MPZ>& bits = vectors[v];
    ZARN_ASSERT(bits.size() == s.inputs.size(), "CoreHarness: one pattern per input");
    for (std::size_t i = 0; i < bits.size(); ++i) s.evaluator->setInput(static_cast<int>(i), bits[i].get());
    s.evaluator->evaluate();
    // With referenceEvery = 100 this takes the vectors 0, 100, 200 and so on; 0 turns the check
    // off and also keeps the remainder from dividing by zero.
    if (s.options.referenceEvery > 0 && v % s.options.referenceEvery == 0) {
      const std::string difference = s.compareWithReference(bits);
      if (!difference.empty()) {
        HarnessFailure failure;
        failure.vectorIndex = v;
        failure.inputs = bits;
        failure.text = "vector " + std::to_string(v) + ": " + difference;
        report.failure = std::move(failure);
        // Leaves before the outputs are judged and before the vector is counted as checked.
        break;
      }
    }

    // Made per vector, so the results of Function are released before the next vector. It stands
    // before the vectors of results that point into it.
    MPFRHolder holder;
    {
      MPFRExponentRange range;
      // Operands must arrive unchanged, so no exponent range of a format may apply while they are
      // set.
      range.setWidest();
      for (std::size_t i = 0; i < bits.size(); ++i) {
        const Format& f = s.inputs[i];
        mpfr_ptr fp = in[i].fp;
        encodeFixed(raw, bits[i], f.width());
        if (f.isFloat()) {
          unpackFloat(fp, raw, f.wE, f.wF, f.kind == Format::FPLIB, asValues);
        } else {
          decodeFixed(fixedValue, raw, f);
          mpfr_set_z(fp, fixedValue, MPFR_RNDN);
          // Places the binary point: the integer 20 with f = 4 becomes 1.25. A power of two
          // changes only the exponent, so this is exact.
          mpfr_mul_2si(fp, fp, -f.f, MPFR_RNDN);
        }
        mpz_set(in[i].bits, raw);
      }
    }

    // Despite its name this is rounded with options.rounding. It is computed for every vector,
    // whatever the comparison, because its flag decides whether an output is skipped.
    const std::vector<NumValue> nearest =
        s.function(in, precisions, s.options.rounding, s.options.subnormals, false, holder);
    // Filled when an output first needs them. One call gives the results of all outputs, so later
    // outputs of the same vector find them ready.
    std::vector<NumValue> down, up, wide;

    for (std::size_t k = 0; k < s.outputs.size() && report.passed(); ++k) {
      const Format& f = s.outputs[k];
      const Comparison comparison = k < s.options.comparisons.size() ? s.options.comparisons[k] : Comparison::Exact();
      // Skips are counted per output, so one vector can add several.
      if (nearest[k].flag == 1) {
        ++report.skipped;
        continue;
      }
      mpz_set(got, s.evaluator->output(static_cast<int>(k)));
      std::vector<simulation::MPZ> expected;
      bool ok = false;
      if (f.isFloat()) {
        const bool fplib = f.kind == Format::FPLIB;
        const bool gotNaN = isNaNPattern(got, f);
        auto pack = [&](mpfr_srcptr value) {
          return packFloatingPointToMPZ(value, f.wE, f.wF, fplib, s.options.subnormals);
        };
        switch (comparison.kind) {
        case Comparison::EXACT:
        case Comparison::ULPS: {
          expected.push_back(pack(nearest[k].fp));
          const bool wantNaN = mpfr_nan_p(nearest[k].fp) != 0;
          // A NaN matches any NaN pattern and nothing else. It is settled first because orderIndex
          // would give a NaN an ordinary position.
          if (wantNaN || gotNaN) {
            ok = wantNaN && gotNaN;
          } else if (comparison.kind == Comparison::EXACT) {
            ok = resultsEqual(got, expected[0], f);
          } else {
            // Counts steps between representable numbers. With wE = 5 and wF = 10, 0x3C01 against
            // an expected 0x3C00 is at distance 1.
            const mpz_class distance = abs(orderIndex(got, f) - orderIndex(expected[0], f));
            ok = distance <= comparison.ulps;
          }
          break;
        }
        case Comparison::FAITHFUL: {
          // Function is asked twice, once per direction, and the output may equal either
          // neighbour. When the result is a value of the format, both neighbours are that value
          // and only it passes.
          if (down.empty()) down = s.function(in, precisions, MPFR_RNDD, s.options.subnormals, false, holder);
          if (up.empty()) up = s.function(in, precisions, MPFR_RNDU, s.options.subnormals, false, holder);
          expected.push_back(packNeighbour(down[k].fp, f, s.options.subnormals, MPFR_RNDD));
          expected.push_back(packNeighbour(up[k].fp, f, s.options.subnormals, MPFR_RNDU));
          const bool wantNaN = mpfr_nan_p(down[k].fp) || mpfr_nan_p(up[k].fp);
          ok = (wantNaN || gotNaN) ? (wantNaN && gotNaN)
                                   : (resultsEqual(got, expected[0], f) || resultsEqual(got, expected[1], f));
          break;
        }
        case Comparison::CLAMPED_ABSOLUTE:
          ZARN_FAIL("CoreHarness: the clamped absolute comparison is for fixed-point outputs");
        case Comparison::ABSOLUTE: {
          // The reference is taken with 64 extra bits, without subnormal rounding and with the
          // widest exponent range, so the format's own rounding does not enter the error that is
          // measured.
          if (wide.empty()) wide = s.function(in, widePrecisions, MPFR_RNDN, false, true, holder);
          // Serves only the text of a failure; the decision below uses the unrounded number.
          expected.push_back(pack(wide[k].fp));
          MPFRExponentRange range;
          range.setWidest();
          mpfr_t value, difference;
          mpfr_init2(value, f.wF + 1);
          mpfr_init2(difference, static_cast<mpfr_prec_t>(widePrecisions[k]) + f.wF + 64);
          unpackFloat(value, got, f.wE, f.wF, fplib, true);
          if (mpfr_nan_p(wide[k].fp) || gotNaN) {
            ok = mpfr_nan_p(wide[k].fp) && gotNaN;
          } else if (mpfr_inf_p(wide[k].fp) || mpfr_inf_p(value)) {
            ok = mpfr_equal_p(wide[k].fp, value) != 0;
          } else {
            mpfr_sub(difference, value, wide[k].fp, MPFR_RNDN);
            mpfr_abs(difference, difference, MPFR_RNDN);
            ok = mpfr_cmp_d(difference, comparison.epsilon) <= 0;
          }
          mpfr_clear(value);
          mpfr_clear(difference);
          break;
        }
        }
      } else {
        mpz_class gotValue;
        decodeFixed(gotValue.get_mpz_t(), got, f);
        mpz_class e;
        switch (comparison.kind) {
        case Comparison::EXACT:
        case Comparison::ULPS:
          // When Function gives NaN, ok stays false and expected stays empty: no fixed-point
          // pattern can stand for a NaN, so the output fails.
          if (fixedExpected(nearest[k].fp, f, ranges[k], s.options.rounding, e)) {
            expected.push_back(fixedPattern(e, f));
            // Here an ulp is one step of the grid, so the distance is the plain difference of the
            // integers.
            ok = comparison.kind == Comparison::EXACT ? gotValue == e : abs(gotValue - e) <= comparison.ulps;
          }
          break;
        case Comparison::FAITHFUL: {
          if (down.empty()) down = s.function(in, precisions, MPFR_RNDD, s.options.subnormals, false, holder);
          if (up.empty()) up = s.function(in, precisions, MPFR_RNDU, s.options.subnormals, false, holder);
          mpz_class ed, eu;
          // Function and the grid are rounded in the same direction, which gives the grid points
          // just below and just above the result, after clamping to the range.
          if (fixedExpected(down[k].fp, f, ranges[k], MPFR_RNDD, ed) &&
              fixedExpected(up[k].fp, f, ranges[k], MPFR_RNDU, eu)) {
            expected.push_back(fixedPattern(ed, f));
            expected.push_back(fixedPattern(eu, f));
            ok = gotValue == ed || gotValue == eu;
          }
          break;
        }
        case Comparison::ABSOLUTE:
        case Comparison::CLAMPED_ABSOLUTE: {
          if (wide.empty()) wide = s.function(in, widePrecisions, MPFR_RNDN, false, true, holder);
          const bool clamped = comparison.kind == Comparison::CLAMPED_ABSOLUTE;
          // A NaN fails under both kinds. An infinity can be judged only with clamping, where it
          // becomes an end of the range.
          if (mpfr_nan_p(wide[k].fp) || (!clamped && !mpfr_number_p(wide[k].fp))) break;
          MPFRExponentRange range;
          range.setWidest();
          const mpfr_prec_t precision = static_cast<mpfr_prec_t>(widePrecisions[k]) + f.w + 64;
          mpfr_t reference, difference;
          mpfr_init2(reference, precision);
          mpfr_init2(difference, precision);
          // Works on a copy, because the clamping below changes it and wide[k] is still needed for
          // the expected pattern.
          mpfr_set(reference, wide[k].fp, MPFR_RNDN);
          if (clamped) {
            // The ends of the output's range; an infinity takes the end of
            // its sign.
            mpz_class end;
            fixedMin(end.get_mpz_t(), f);
            mpfr_set_z(difference, end.get_mpz_t(), MPFR_RNDN);
            mpfr_mul_2si(difference, difference, -f.f, MPFR_RNDN);
            // difference serves as scratch for each end of the range in turn. For an unsigned
            // format with w = 8 and f = 4 the upper end is 255 / 16 = 15.9375: a result of 20 is
            // clamped to it, and the output 255 then has error 0 instead of 4.0625.
            if (mpfr_less_p(reference, difference)) mpfr_set(reference, difference, MPFR_RNDN);
            fixedMax(end.get_mpz_t(), f);
            mpfr_set_z(difference, end.get_mpz_t(), MPFR_RNDN);
            mpfr_mul_2si(difference, difference, -f.f, MPFR_RNDN);
            if (mpfr_greater_p(reference, difference)) mpfr_set(reference, difference, MPFR_RNDN);
          }
          mpfr_set_z(difference, gotValue.get_mpz_t(), MPFR_RNDN);
          mpfr_mul_2si(difference, difference, -f.f, MPFR_RNDN);
          mpfr_sub(difference, difference, reference, MPFR_RNDN);
          mpfr_abs(difference, difference, MPFR_RNDN);
          ok = mpfr_cmp_d(difference, comparison.epsilon) <= 0;
          mpfr_clear(reference);
          mpfr_clear(difference);
          // Only for the message: the grid point nearest to the result, clamped. It can fail to
          // match the output even when the error is within epsilon.
          if (fixedExpected(wide[k].fp, f, ranges[k], MPFR_RNDN, e)) expected.push_back(fixedPattern(e, f));
          break;
        }
        }
      }
      if (!ok) {
        HarnessFailure failure;
        failure.vectorIndex = v;
        failure.inputs = bits;
        failure.output = static_cast<int>(k);
        failure.datapath = got;
        failure.expected = expected;
        std::ostringstream text;
        text << "vector " << v << ", inputs";
        for (std::size_t i = 0; i < bits.size(); ++i) {
          simulation::MPZ raw;
          // Brings each input to its port's width, so that the printed bits line up with the
          // format.
          encodeFixed(raw, bits[i], s.inputs[i].width());
          text << " " << bitString(raw, s.inputs[i].width());
        }
        text << ": output " << k << " is " << bitString(got, f.width()) << ", expected";
        if (expected.empty()) text << " a number (Function gave NaN)";
        for (std::size_t e2 = 0; e2 < expected.size(); ++e2)
          text << (e2 ? " or " : " ") << bitString(expected[e2], f.width());
        failure.text = text.str();
        report.failure = std::move(failure);
      }
    }
    ++report.checked;
    // The skips add up over the whole run and are tested after each vector. With allowedSkips = 0
    // the first skipped output already fails the run, which keeps a test from passing on results
    // that were never compared.
    if (report.passed() && report.skipped > s.options.allowedSkips) {
      HarnessFailure failure;
      failure.vectorIndex = v;
      failure.inputs = bits;
      failure.text = "vector " + std::to_string(v) + ": " + std::to_string(report.skipped) +
                     " results without a value, " + std::to_string(s.options.allowedSkips) + " allowed";
      report.failure = std::move(failure);
    }
  }
  // Findings come from the main evaluator only, not from the reference engine, and are reported
  // whether or not a vector failed.
  report.findings = s.evaluator->findings();
  return report;
}

HarnessReport CoreHarness::runRandom(std::size_t count, unsigned long seed) {
  gmp_randclass random(gmp_randinit_default);
  // The generator depends on the seed alone, so a failing run can be repeated with the same count
  // and seed.
  random.seed(seed);
  std::vector<std::vector<simulation::MPZ>> vectors(count);
  for (auto& vector : vectors)
    for (const Format& f : m_state->inputs) {
      // Draws every bit pattern of the width with equal chance, so for floating-point inputs NaNs,
      // infinities and subnormals come up as well. An input of width 0 takes no random bits.
      mpz_class bits = f.width() > 0 ? random.get_z_bits(static_cast<mp_bitcnt_t>(f.width())) : mpz_class(0);
      vector.emplace_back(bits.get_mpz_t());
    }
  return run(vectors);
}

HarnessReport CoreHarness::runExhaustive() {
  int total = 0;
  for (const Format& f : m_state->inputs) total += f.width();
  // All vectors are stored before the run, so the limit bounds the memory: 24 bits already make
  // 16777216 vectors.
  ZARN_ASSERT(total <= 24, "CoreHarness::runExhaustive: at most 24 input bits");
  std::vector<std::vector<simulation::MPZ>> vectors;
  const unsigned long combinations = 1ul << total;
  vectors.reserve(combinations);
  for (unsigned long n = 0; n < combinations; ++n) {
    std::vector<simulation::MPZ> vector;
    int shift = 0;
    for (const Format& f : m_state->inputs) {
      const unsigned long mask = f.width() > 0 ? (1ul << f.width()) - 1 : 0;
      // The counter n is cut into fields, the first input taking the lowest bits. With widths 3
      // and 2 there are 32 vectors, and n = 13 (01101) gives 5 for the first input and 1 for the
      // second.
      vector.emplace_back(static_cast<simulation::SINT>((n >> shift) & mask));
      shift += f.width();
    }
    vectors.push_back(std::move(vector));
  }
  return run(vectors);
}

std::string HarnessReport::describe() const {
  std::ostringstream text;
  text << "checked " << checked << ", skipped " << skipped;
  // The failure text already names the vector, its inputs and the expected patterns, so one line
  // is enough to reproduce a mismatch.
  if (failure) text << "; first failure: " << failure->text;
  if (!findings.empty()) text << "; lint findings: " << findings.total();
  return text.str();
}

} // namespace mqx::testing
