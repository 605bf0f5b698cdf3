// The arithmetic units.

#include "mqx_common/units.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <gmpxx.h>

#include "device/device.h"
#include "mqx_common/builders/internal/builder_support.h"
#include "mqx_common/builders.h"
#include "mqx_common/float_values.h"
#include "mqx_common/operator.h"
#include "mqx_common/schedule.h"
#include "util/zarn_assert.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

using mqx::FloatOp;
using mqx::FloatTie;
using mqx::Format;

// A nonzero value of this option on the model makes CFxPTruncMult::buildDatapath build the full
// product and cut it afterwards. CFxPTruncMult::Function does not read the option, so the
// simulated value is the same with either setting.
OptionLabel CFxPTruncMult::optionNoTruncMult;

namespace {

Format formatOf(const vorsk::Signal* s) { return Format::of(s->getType()); }

// The kind is tested along with the widths, so an FPLib number with wE = 8 and wF = 23 does not
// count as single. The units use this test to decide whether they may ask floatNode for a hard
// block.
bool isSingle(const Format& f) { return f.kind == Format::IEEE && f.wE == 8 && f.wF == 23; }

// A new MPFR result of the precision holding the value (rounded with rnd).
mpfr_ptr newResult(mpfr_prec_t precision) { return NumValue::allocateMPFR(std::max<mpfr_prec_t>(precision, 2)); }

// The integer V of a fixed-point value on the grid 2^-f (floor when it is
// not on the grid).
mpz_class fixedInteger(const NumValue& value, const Format& f) {
  mpz_class v;
  // A missing, NaN or infinite MPFR value has no integer to scale, so the raw bit pattern is
  // decoded by the format instead.
  if (!value.fp || !mpfr_number_p(value.fp)) {
    mqx::decodeFixed(v.get_mpz_t(), value.bits.get(), f);
    return v;
  }
  // The caller may have narrowed MPFR's exponent range to that of a small float format. Without
  // the widest range, the scaling by 2^f could overflow or underflow and lose the integer.
  mqx::MPFRExponentRange range;
  range.setWidest();
  mpfr_t scaled;
  mpfr_init2(scaled, std::max<mpfr_prec_t>(mpfr_get_prec(value.fp), 2));
  // Scaling by a power of two at the same precision is exact, so the next line holds the one
  // rounding, towards minus infinity. With f = 1, the value 2.75 becomes 5.5 and gives 5, while
  // -2.75 becomes -5.5 and gives -6.
  mpfr_mul_2si(scaled, value.fp, f.f, MPFR_RNDN);
  mpfr_get_z(v.get_mpz_t(), scaled, MPFR_RNDD);
  mpfr_clear(scaled);
  return v;
}

// A result holding V * 2^-f exactly (the precision grows to hold it), in
// the caller's exponent range.
void appendFixedResult(std::vector<NumValue>& out, const mpz_class& v, int f, mpfr_prec_t precision) {
  // mpz_sizeinbase ignores the sign and returns 1 for zero, so the sum is at least 2, the smallest
  // precision that newResult hands out. For v = 5 it is 3 + 1 = 4 bits. A requested precision
  // below this is raised, so neither the set nor the scaling below rounds.
  const mpfr_prec_t bits = static_cast<mpfr_prec_t>(mpz_sizeinbase(v.get_mpz_t(), 2)) + 1;
  mpfr_ptr r = newResult(std::max(precision, bits));
  mqx::MPFRExponentRange range;
  range.setWidest();
  mpfr_set_z(r, v.get_mpz_t(), MPFR_RNDN);
  mpfr_mul_2si(r, r, -f, MPFR_RNDN);
  out.emplace_back(r);
}

// The one-bit value of a control input.
bool bitValue(const NumValue& value) {
  // Every nonzero number counts as 1, infinities included. A NaN or a missing MPFR value falls
  // through to bit 0 of the raw pattern.
  if (value.fp && !mpfr_nan_p(value.fp)) return !mpfr_zero_p(value.fp);
  return mpz_tstbit(value.bits.get(), 0) != 0;
}

// The value with its sign flipped when cond is 0 (the sign bit sits below
// FPLib's exception code).
vorsk::Signal* negateUnless(vorsk::Signal* x, vorsk::Signal* cond, vorsk::Signal* enable, const std::string& name) {
  // The sign is XORed with the inverse of cond: cond = 1 leaves it as it is, cond = 0 flips it.
  // With wE = 8 and wF = 23 the sign is bit 31, bits 30..0 pass unchanged, and an FPLib number
  // also keeps its exception code in bits 33..32. The parts must be pushed in this order because
  // conc takes the least significant first.
  const Format f = formatOf(x);
  const int signBit = f.wE + f.wF;
  vorsk::Signal* flip = Xor(of(x, signBit), inv(cond, enable), enable, name + "_sign");
  std::vector<vorsk::Signal*> parts; // least significant first
  parts.push_back(range(x, signBit - 1, 0));
  parts.push_back(flip);
  if (f.kind == Format::FPLIB) parts.push_back(range(x, signBit + 2, signBit + 1));
  std::unique_ptr<vorsk::Type> type(f.newType());
  return conc(parts, name, type.get());
}

// The datapath of the adders' float node: architecture 0 the single path,
// any other the dual path; degrade the ones' complement.
mqx::AdderDatapath adderDatapath(int architecture, bool degrade) { return {architecture != 0, degrade}; }

// The latency of a hard multiply-accumulate (or accumulate) block: the
// option when hard registers are overridden, else the device's, else the
// default table's.
int hardAccumulatorLatency(CModel* model, bool accOnly) {
  // The sources are asked in order of priority. A negative override is clamped to 0, whereas a
  // negative latency from the device means that it has none to offer and the default table is
  // used. CFloatMultAcc::buildDatapath adds no output delay when the answer is 0.
  const OptionLabel& label = accOnly ? floatOption::hardFPAddLatency : floatOption::hardFPMultAddLatency;
  if (model->getOptionValue(floatOption::overrideHardFPRegisters)) return std::max(0, model->getOptionValue(label));
  if (device::Device* device = model->GetDevice()) {
    const int latency = accOnly ? device->GetSPAddLatency() : device->GetSPMultAddLatency();
    if (latency >= 0) return latency;
  }
  return accOnly ? mqx::DefaultDelays::kHardAddLatency : mqx::DefaultDelays::kHardMultAddLatency;
}

} // namespace

// ---------------------------------------------------------------- base

CArithmeticUnit::CArithmeticUnit(CModel* model, const std::string& name, FUTYPE type,
                                 const std::vector<std::string>& inputNames,
                                 const std::vector<std::string>& outputNames)
    : CFuncUnit(model, name, type) {
  // Ports are added in list order, so a port's index equals its place in the name list, and
  // m_dataInputs skips the enable. For {"I_EN", "I_X", "I_Y"} the enable is port 0 and
  // m_dataInputs is {1, 2}, so a datapath finds I_X in inputs[0] wherever the enable stands in the
  // list.
  for (std::size_t i = 0; i < inputNames.size(); ++i) {
    addInPort(inputNames[i]);
    if (inputNames[i] == "I_EN")
      m_enablePort = static_cast<int>(i);
    else
      m_dataInputs.push_back(static_cast<int>(i));
  }
  for (std::size_t k = 0; k < outputNames.size(); ++k) {
    addOutPort(outputNames[k]);
    m_dataOutputs.push_back(static_cast<int>(k));
  }
  ZARN_ASSERT(m_enablePort >= 0, ("CArithmeticUnit: unit '" + name + "' needs an enable port").c_str());
  getInPort(m_enablePort)->setFixedPoint(false, 1, 0);
}

CArithmeticUnit::~CArithmeticUnit() = default;

// Returns true when the open port needs no further action. The enable port is tied to the model's
// global enable input if the unit uses global enables and the model has such an input, and
// otherwise to the model's enable net. Any other port is left open, and the answer tells whether
// the unit can do without it.
bool CArithmeticUnit::ConnectOpenInput(int port) {
  if (port == m_enablePort) {
    CModel* model = GetModel();
    getInPort(port)->Connect(getGlobalEnable() && model->GetGlobalEnableInput()
                                 ? model->GetGlobalEnableInput()->getOutPort(CGPIn::O_DATA0)->GetNet()
                                 : model->GetEnableNet());
    return true;
  }
  return isOptionalInput(port);
}

bool CArithmeticUnit::modelSubnormals() const { return GetModel()->getOptionValue(floatOption::subnormals) != 0; }

// An entry below 2 counts as not given, and the search goes from entry k to entry 0 to the
// fallback. With precisions {0} and a fallback of 24 the result is 24; with {53, 0} and k = 1 it
// is 53.
mpfr_prec_t CArithmeticUnit::resultPrecision(const std::vector<unsigned>& precisions, std::size_t k,
                                             mpfr_prec_t fallback) {
  if (k < precisions.size() && precisions[k] >= 2) return static_cast<mpfr_prec_t>(precisions[k]);
  if (!precisions.empty() && precisions[0] >= 2) return static_cast<mpfr_prec_t>(precisions[0]);
  return std::max<mpfr_prec_t>(fallback, 2);
}

mpfr_rnd_t CArithmeticUnit::resultRounding(const std::vector<mpfr_rnd_t>& roundings) {
  return roundings.empty() ? MPFR_RNDN : roundings[0];
}

// A flag of 1 marks an entry that carries no value. Values past the first n are not looked at, and
// a list shorter than n is searched to its end.
bool CArithmeticUnit::anyWithoutValue(const std::vector<NumValue>& in, std::size_t n) {
  for (std::size_t i = 0; i < std::min(n, in.size()); ++i)
    if (in[i].flag == 1) return true;
  return false;
}

// The entry still gets a number of the usual precision, so the output list keeps its length and
// position. Its flag lets anyWithoutValue recognise it when it is passed on as an input.
void CArithmeticUnit::appendNoValue(std::vector<NumValue>& out, mpfr_prec_t precision) {
  NumValue value(newResult(precision));
  value.flag = 1;
  out.push_back(value);
}

// The common frame of the float units' Function methods: it picks the precision, checks the number
// of operands, passes on a missing value, and otherwise lets compute write the result with the
// caller's rounding. compute is not called when a needed operand is flagged.
void CArithmeticUnit::appendResult(std::vector<NumValue>& out, const std::vector<NumValue>& in, std::size_t needed,
                                   const std::vector<unsigned>& precisions, const std::vector<mpfr_rnd_t>& roundings,
                                   const std::function<void(mpfr_ptr, mpfr_rnd_t)>& compute) const {
  const Format& f = getOutPort(0)->getFormat();
  // The extra bit in the float fallback is the hidden leading one, so a format with wF = 23 gets
  // 24 bits. A unit without a float output falls back to its full width plus one.
  const mpfr_prec_t p = resultPrecision(precisions, 0, f.isFloat() ? f.wF + 1 : f.width() + 1);
  ZARN_ASSERT(in.size() >= needed, ("Function: unit '" + GetName() + "' needs " + std::to_string(needed) +
                                    " values, got " + std::to_string(in.size()))
                                       .c_str());
  if (anyWithoutValue(in, needed)) return appendNoValue(out, p);
  mpfr_ptr r = newResult(p);
  compute(r, resultRounding(roundings));
  out.emplace_back(r);
}

// Replaces the unit by its datapath: the port nets are detached and wrapped as signals,
// buildDatapath makes the logic between them, and the results are joined to the old output nets.
// The flag is set first, so a second call does nothing; by then the ports have lost their nets.
void CArithmeticUnit::Expand() {
  if (m_expanded) return;
  m_expanded = true;
  // This has to run before the output ports are disconnected further down, while their nets can
  // still be found through the ports.
  RecordFormerOutputs();
  CModel* model = GetModel();
  std::vector<vorsk::Signal*> inputs;
  for (int p : m_dataInputs) {
    Port* port = getInPort(p);
    CNet* net = port->disconnectAndGetOldNet();
    if (!net) {
      // An open input keeps its place as a null pointer, so the positions in inputs still match
      // the port order. buildDatapath must expect this for optional inputs, as CFloatMultAcc does
      // for I_B when it only accumulates.
      inputs.push_back(nullptr);
      continue;
    }
    ZARN_ASSERT(port->getFormat().kind != Format::NONE,
                ("Make: input port '" + port->getName() + "' of unit '" + GetName() + "' has no format").c_str());
    inputs.push_back(
        new vorsk::Signal(model, net, model->newType(port->getFormat()), GetName() + "_" + port->getName(), GetName()));
  }
  // The enable is passed apart from the data inputs and is null when its port has no net.
  // CFloatMultAcc::buildDatapath then falls back to the model's enable net for its registers.
  CNet* enableNet = getInPort(m_enablePort)->disconnectAndGetOldNet();
  vorsk::Signal* enable = enableNet ? new vorsk::Signal(model, enableNet, model->newType(Format::fixed(1, 0, false)),
                                                        GetName() + "_en", GetName())
                                    : nullptr;
  // The datapaths take their result format from the output ports, so a missing format has to be
  // caught before any logic is built.
  for (int k : m_dataOutputs)
    ZARN_ASSERT(
        getOutPort(k)->getFormat().kind != Format::NONE,
        ("Make: output port '" + getOutPort(k)->getName() + "' of unit '" + GetName() + "' has no format").c_str());
  const std::vector<vorsk::Signal*> results = buildDatapath(inputs, enable);
  ZARN_ASSERT(results.size() == m_dataOutputs.size(),
              ("Make: unit '" + GetName() + "' built a result per data output").c_str());
  // results[k] belongs to the k-th data output, so buildDatapath must return its signals in port
  // order. An output without a net is skipped. The others drive the net that was already there, so
  // its readers need not be reconnected.
  for (std::size_t k = 0; k < m_dataOutputs.size(); ++k) {
    Port* port = getOutPort(m_dataOutputs[k]);
    CNet* target = port->disconnectAndGetOldNet();
    if (!target) continue;
    mqx::detail::joinToNet(model, target, results[k], port->getFormat(), GetName() + "_" + port->getName());
  }
}

// ---------------------------------------------------------------- float add

CFloatAdd::CFloatAdd(CModel* model, const std::string& name, int wE, int wF, int variant, bool faithful, int tie,
                     int architecture, bool degrade, bool subtract)
    : CArithmeticUnit(model, name, FU_FLOATADD, {"I_EN", "I_X", "I_Y"}, {"O_R"}), m_wE(wE), m_wF(wF),
      m_variant(variant), m_faithful(faithful), m_tie(tie), m_architecture(architecture), m_degrade(degrade),
      m_subtract(subtract) {
  getInPort(I_X)->setIEEE(wE, wF);
  getInPort(I_Y)->setIEEE(wE, wF);
  getOutPort(O_R)->setIEEE(wE, wF);
}

void CFloatAdd::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                         std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  // The value list holds the data inputs without the enable, so in[0] is I_X although I_EN is port
  // 0. m_tie = 0 sends a result halfway between two neighbours away from zero, any other value to
  // the even one: with integer neighbours, 2.5 becomes 3 or 2. buildDatapath has to choose the tie
  // in the same way, or simulation and hardware differ.
  appendResult(out, in, 2, precisions, roundings, [&](mpfr_ptr r, mpfr_rnd_t rnd) {
    mqx::floatFunction(m_subtract ? FloatOp::Sub : FloatOp::Add, r, in[0].fp, in[1].fp, nullptr, rnd,
                       m_tie == 0 ? FloatTie::Away : FloatTie::Even, subnormalize);
  });
}

std::vector<vorsk::Signal*> CFloatAdd::buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal* enable) {
  const Format result = getOutPort(O_R)->getFormat();
  // A hard block is asked for only when ties go to even and both operands and the result are IEEE
  // single. One operand in another format is enough to rule it out.
  const bool hard = m_tie != 0 && isSingle(result) && isSingle(formatOf(inputs[0])) && isSingle(formatOf(inputs[1]));
  return {mqx::detail::floatNode(m_subtract ? "fpSub" : "fpAdd", m_subtract ? FloatOp::Sub : FloatOp::Add,
                                 {inputs[0], inputs[1]}, result, enable, GetName() + "_r", hard, modelSubnormals(),
                                 m_tie == 0 ? FloatTie::Away : FloatTie::Even,
                                 adderDatapath(m_architecture, m_degrade))};
}

namespace {

// The result format of a kernel: the option FUNC_GEN_OPT_OUT_FP_TYPE, else
// the first operand's.
Format kernelResultFormat(const std::vector<vorsk::Signal*>& is, vorsk::FunctionGenerationOptions& options) {
  // The cast of a missing option gives null, which selects the first operand's format. is.at(0)
  // throws on an empty list, but both decomposeKernel methods check for two operands before they
  // come here.
  const auto* out = dynamic_cast<vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFPType>*>(
      options.getOption(vorsk::FUNC_GEN_OPT_OUT_FP_TYPE));
  if (out) return Format::ieee(out->getValue().exponentWidth, out->getValue().fractionWidth);
  return formatOf(is.at(0));
}

// The generation option counts as soon as it is valid, whatever it holds. Without it the model of
// the first operand decides, and if there is no model the answer is false.
bool kernelSubnormals(const std::vector<vorsk::Signal*>& is, vorsk::FunctionGenerationOptions& options) {
  if (options.isOptionValid(vorsk::FUNC_GEN_OPT_SUBNORMALS)) return true;
  const std::vector<CModel*> models = getCModels({is.at(0)});
  return models[0] && models[0]->getOptionValue(floatOption::subnormals) != 0;
}

} // namespace

// Builds the same adder as buildDatapath, but from signals handed in directly instead of from the
// ports. The format and the subnormal handling therefore come from the options and the operands,
// and the sum is appended to os without clearing it.
void CFloatAdd::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                                vorsk::FunctionGenerationOptions& options) {
  mqx::detail::builderCheck(is.size() >= 2, "CFloatAdd::decomposeKernel", "two operands are needed");
  const Format result = kernelResultFormat(is, options);
  const bool hard = m_tie != 0 && isSingle(result) && isSingle(formatOf(is[0])) && isSingle(formatOf(is[1]));
  os.push_back(mqx::detail::floatNode(m_subtract ? "fpSub" : "fpAdd", m_subtract ? FloatOp::Sub : FloatOp::Add,
                                      {is[0], is[1]}, result, enable, GetName() + "_kernel", hard,
                                      kernelSubnormals(is, options), m_tie == 0 ? FloatTie::Away : FloatTie::Even,
                                      adderDatapath(m_architecture, m_degrade)));
}

// ---------------------------------------------------------------- float add/sub

CFloatAddSub::CFloatAddSub(CModel* model, const std::string& name, int wE, int wF, int variant, bool faithful, int tie,
                           int architecture, bool degrade)
    : CFloatUnit(model, name, FU_FLOATADDSUB, {"I_A", "I_B", "I_ADD", "I_EN"}, {"O_Q"}), m_wE(wE), m_wF(wF),
      m_variant(variant), m_faithful(faithful), m_tie(tie), m_architecture(architecture), m_degrade(degrade) {
  // The enable is the last port here, so the data inputs are ports 0 to 2 and inputs[2] in the
  // datapath is the I_ADD bit.
  getInPort(I_A)->setIEEE(wE, wF);
  getInPort(I_B)->setIEEE(wE, wF);
  getInPort(I_ADD)->setFixedPoint(false, 1, 0);
  getOutPort(O_Q)->setIEEE(wE, wF);
}

void CFloatAddSub::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  appendResult(out, in, 3, precisions, roundings, [&](mpfr_ptr r, mpfr_rnd_t rnd) {
    // The third value chooses the operation, 1 to add and 0 to subtract. It is counted among the
    // three needed values, so a flagged control bit gives a result without a value even if both
    // operands are known.
    mqx::floatFunction(bitValue(in[2]) ? FloatOp::Add : FloatOp::Sub, r, in[0].fp, in[1].fp, nullptr, rnd,
                       m_tie == 0 ? FloatTie::Away : FloatTie::Even, subnormalize);
  });
}

std::vector<vorsk::Signal*> CFloatAddSub::buildDatapath(const std::vector<vorsk::Signal*>& inputs,
                                                        vorsk::Signal* enable) {
  const Format result = getOutPort(O_Q)->getFormat();
  // a - b = a + (-b): the sign of b flips when I_ADD is 0.
  vorsk::Signal* b = negateUnless(inputs[1], inputs[2], enable, GetName() + "_b");
  const bool hard = m_tie != 0 && isSingle(result) && isSingle(formatOf(inputs[0])) && isSingle(formatOf(b));
  // One adder serves both operations. With a = 5, b = 3 and I_ADD = 0 the adder sees 5 and -3 and
  // gives 2. This agrees with the Sub that Function uses, because a - b and a + (-b) have the same
  // exact value and so round alike.
  return {mqx::detail::floatNode("fpAdd", FloatOp::Add, {inputs[0], b}, result, enable, GetName() + "_r", hard,
                                 modelSubnormals(), m_tie == 0 ? FloatTie::Away : FloatTie::Even,
                                 adderDatapath(m_architecture, m_degrade))};
}

// ---------------------------------------------------------------- float mult

CFloatMult::CFloatMult(CModel* model, const std::string& name, int wE, int wF, int variant, bool tieEven, bool faithful)
    : CFloatUnit(model, name, FU_FLOATMULT, {"I_A", "I_B", "I_EN"}, {"O_Q"}), m_wE(wE), m_wF(wF), m_variant(variant),
      m_tieEven(tieEven), m_faithful(faithful) {
  getInPort(I_A)->setIEEE(wE, wF);
  getInPort(I_B)->setIEEE(wE, wF);
  getOutPort(O_Q)->setIEEE(wE, wF);
}

void CFloatMult::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                          std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  appendResult(out, in, 2, precisions, roundings, [&](mpfr_ptr r, mpfr_rnd_t rnd) {
    mqx::floatFunction(FloatOp::Mul, r, in[0].fp, in[1].fp, nullptr, rnd, m_tieEven ? FloatTie::Even : FloatTie::Away,
                       subnormalize);
  });
}

std::vector<vorsk::Signal*> CFloatMult::buildDatapath(const std::vector<vorsk::Signal*>& inputs,
                                                      vorsk::Signal* enable) {
  const Format result = getOutPort(O_Q)->getFormat();
  // The tie rule is a bool in this unit, where the adders use an int with 0 for away. As there, a
  // hard block is asked for only with ties to even and single precision throughout.
  const bool hard = m_tieEven && isSingle(result) && isSingle(formatOf(inputs[0])) && isSingle(formatOf(inputs[1]));
  return {mqx::detail::floatNode("fpMul", FloatOp::Mul, {inputs[0], inputs[1]}, result, enable, GetName() + "_r", hard,
                                 modelSubnormals(), m_tieEven ? FloatTie::Even : FloatTie::Away)};
}

// The counterpart of CFloatAdd::decomposeKernel: operands come as signals, the format from the
// options or the first operand, and the product is appended to os. The tie rule and the hard
// condition must stay the same as in buildDatapath.
void CFloatMult::decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                                 vorsk::FunctionGenerationOptions& options) {
  mqx::detail::builderCheck(is.size() >= 2, "CFloatMult::decomposeKernel", "two operands are needed");
  const Format result = kernelResultFormat(is, options);
  const bool hard = m_tieEven && isSingle(result) && isSingle(formatOf(is[0])) && isSingle(formatOf(is[1]));
  os.push_back(mqx::detail::floatNode("fpMul", FloatOp::Mul, {is[0], is[1]}, result, enable, GetName() + "_kernel",
                                      hard, kernelSubnormals(is, options),
                                      m_tieEven ? FloatTie::Even : FloatTie::Away));
}

// ---------------------------------------------------------------- fused multiply-add

CFloatMultAdd::CFloatMultAdd(CModel* model, const std::string& name, int wE, int wF, int variant, bool faithful,
                             bool subtract)
    : CArithmeticUnit(model, name, FU_FLOATMULTADD, {"I_A", "I_B", "I_C", "I_EN"}, {"O_Q"}), m_wE(wE), m_wF(wF),
      m_variant(variant), m_faithful(faithful), m_subtract(subtract) {
  for (int p : {I_A, I_B, I_C}) getInPort(p)->setIEEE(wE, wF);
  getOutPort(O_Q)->setIEEE(wE, wF);
}

void CFloatMultAdd::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  appendResult(out, in, 3, precisions, roundings, [&](mpfr_ptr r, mpfr_rnd_t rnd) {
    // The product reaches the addition within one operation, so there is a single rounding at the
    // end, unlike a CFloatMult followed by a CFloatAdd. The unit has no setting for ties; they go
    // to even here and in buildDatapath.
    mqx::floatFunction(m_subtract ? FloatOp::MultSub : FloatOp::MultAdd, r, in[0].fp, in[1].fp, in[2].fp, rnd,
                       FloatTie::Even, subnormalize);
  });
}

std::vector<vorsk::Signal*> CFloatMultAdd::buildDatapath(const std::vector<vorsk::Signal*>& inputs,
                                                         vorsk::Signal* enable) {
  const Format result = getOutPort(O_Q)->getFormat();
  bool hard = isSingle(result);
  // The type of each operand is read here, so all three inputs must be connected by the time the
  // unit is expanded.
  for (vorsk::Signal* s : inputs) hard = hard && isSingle(formatOf(s));
  return {mqx::detail::floatNode(m_subtract ? "fpMultSub" : "fpMultAdd",
                                 m_subtract ? FloatOp::MultSub : FloatOp::MultAdd, {inputs[0], inputs[1], inputs[2]},
                                 result, enable, GetName() + "_r", hard, modelSubnormals(), FloatTie::Even)};
}

// ---------------------------------------------------------------- multiply-accumulate

CFloatMultAcc::CFloatMultAcc(CModel* model, const std::string& name, int wE, int wF, bool accOnly)
    : CArithmeticUnit(model, name, FU_FLOATMULTACC, {"I_ACC", "I_A", "I_B", "I_EN"}, {"O_Q"}), m_wE(wE), m_wF(wF),
      m_accOnly(accOnly) {
  getInPort(I_ACC)->setFixedPoint(false, 1, 0);
  getInPort(I_A)->setIEEE(wE, wF);
  getInPort(I_B)->setIEEE(wE, wF);
  getOutPort(O_Q)->setIEEE(wE, wF);
}

void CFloatMultAcc::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  // The running accumulator is not a port; it is an extra value after the operands. It is in[2]
  // when the unit only accumulates (after I_ACC and I_A) and in[3] otherwise (after I_B as well).
  // It may be left out, so it is not among the values that appendResult requires.
  const std::size_t operands = m_accOnly ? 2 : 3;
  appendResult(out, in, operands, precisions, roundings, [&](mpfr_ptr r, mpfr_rnd_t rnd) {
    // The addend: the running accumulator when I_ACC is 1, else -0 (which
    // leaves a * b, a zero's sign included, unchanged).
    mpfr_t addend;
    // Two bits are enough for a zero. If the running value is used, the precision is raised to its
    // own before the copy, so the copy is exact and the rounding is left to floatFunction.
    mpfr_init2(addend, 2);
    mpfr_srcptr running = in.size() > operands && in[operands].fp ? in[operands].fp : nullptr;
    if (bitValue(in[0]) && running) {
      mpfr_set_prec(addend, mpfr_get_prec(running));
      mpfr_set(addend, running, MPFR_RNDN);
    } else {
      // With I_ACC = 1 but no running value the accumulation starts from +0; with I_ACC = 0 the
      // addend is -0. The sign matters for zeros: rounded to nearest, -0 + -0 stays -0, while -0 +
      // +0 would give +0.
      mpfr_set_zero(addend, bitValue(in[0]) ? 1 : -1);
    }
    if (m_accOnly)
      mqx::floatFunction(FloatOp::Add, r, in[1].fp, addend, nullptr, rnd, FloatTie::Even, subnormalize);
    else
      mqx::floatFunction(FloatOp::MultAdd, r, in[1].fp, in[2].fp, addend, rnd, FloatTie::Even, subnormalize);
    mpfr_clear(addend);
  });
}

// Builds a loop in which the sum drives the net next, a register holds it as q, and a mux feeds q
// or -0 back as the addend. With the products 2 and 3 and I_ACC at 0 and then 1, next holds 2 and
// then 5; the next 0 on I_ACC starts over.
std::vector<vorsk::Signal*> CFloatMultAcc::buildDatapath(const std::vector<vorsk::Signal*>& inputs,
                                                         vorsk::Signal* enable) {
  CModel* model = GetModel();
  const Format result = getOutPort(O_Q)->getFormat();
  mqx::detail::builderCheck(result.isFloat(), "CFloatMultAcc",
                            "the output of unit '" + GetName() + "' is not floating point");
  mqx::detail::builderCheck(m_accOnly || inputs[2] != nullptr, "CFloatMultAcc",
                            "input I_B of unit '" + GetName() + "' is not connected");
  // The registers need a net even when the unit's enable port was open.
  CNet* enableNet = enable ? static_cast<CNet*>(enable->getConnection()) : model->GetEnableNet();
  // The accumulator register reads the new value, which is built below.
  auto* next = new CNet(model);
  // The net is created before anything drives it, since the register must exist before the adder
  // that reads it can be built. joinToNet closes the loop below, and until then next has no
  // source.
  next->SetWidth(result.width());
  COperator* feedback = mqx::detail::explicitRegister(model, next, 1, enableNet, GetName() + "_q");
  auto* q = new vorsk::Signal(model, feedback->GetResultNet(0), model->newType(result), GetName() + "_q", GetName());
  std::unique_ptr<vorsk::Type> type(result.newType());
  simulation::MPZ negativeZero;
  // A pattern with only the sign bit set is -0, for single precision bit 31. It matches the addend
  // that Function uses when I_ACC is 0.
  mpz_setbit(negativeZero, static_cast<mp_bitcnt_t>(result.wE + result.wF));
  vorsk::Signal* zero = constant(model, type.get(), negativeZero, GetName() + "_zero", GetName());
  vorsk::Signal* addend = mux(zero, q, inputs[0], enable, GetName() + "_addend");
  // The other units leave the model's hard float setting to floatNode, but here it is tested as
  // well, because the same flag decides further down whether the output gets the delay of a hard
  // block.
  const bool hard = isSingle(result) && hardFPEnabledOnModel(model);
  vorsk::Signal* sum =
      m_accOnly ? mqx::detail::floatNode("fpAdd", FloatOp::Add, {inputs[1], addend}, result, enable, GetName() + "_sum",
                                         hard, modelSubnormals(), FloatTie::Even)
                : mqx::detail::floatNode("fpMultAdd", FloatOp::MultAdd, {inputs[1], inputs[2], addend}, result, enable,
                                         GetName() + "_sum", hard, modelSubnormals(), FloatTie::Even);
  mqx::detail::joinToNet(model, next, sum, result, GetName() + "_next");
  // The output reads next and not q, so it already includes the operands that are being added, as
  // Function's result does. Taking q would give the sum one register later.
  auto* updated = new vorsk::Signal(model, next, model->newType(result), GetName() + "_next", GetName());
  if (!hard) return {updated};
  // A hard accumulator gives its result after the block's latency.
  const int latency = hardAccumulatorLatency(model, m_accOnly);
  if (latency < 1) return {updated};
  // This delay hangs on next outside the loop. The feedback stays one register deep, so the
  // accumulation is unchanged and only the visible result comes later.
  COperator* delay = mqx::detail::explicitRegister(model, next, latency, enableNet, GetName() + "_latency");
  return {new vorsk::Signal(model, delay->GetResultNet(0), model->newType(result), GetName() + "_out", GetName())};
}

// ---------------------------------------------------------------- abs

CFloatAbs::CFloatAbs(CModel* model, const std::string& name)
    : CArithmeticUnit(model, name, FU_FLOATABS, {"I_X", "I_EN"}, {"O_R"}) {}

void CFloatAbs::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                         std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  appendResult(out, in, 1, precisions, roundings, [&](mpfr_ptr r, mpfr_rnd_t rnd) {
    int ternary = mpfr_abs(r, in[0].fp, rnd);
    // The ternary value says in which direction mpfr_abs rounded. It has to be carried through the
    // range check into mpfr_subnormalize, which uses it to avoid rounding twice; the order of the
    // three calls must stay as it is.
    ternary = mpfr_check_range(r, ternary, rnd);
    if (subnormalize) mpfr_subnormalize(r, ternary, rnd);
  });
}

// The absolute value is wiring alone: the sign bit is replaced by a constant 0 and the other bits
// pass through, so the enable is not used. The constructor gives the ports no format; that must be
// done before Expand, with the same format on both ports.
std::vector<vorsk::Signal*> CFloatAbs::buildDatapath(const std::vector<vorsk::Signal*>& inputs, vorsk::Signal*) {
  const Format f = formatOf(inputs[0]);
  const Format result = getOutPort(O_R)->getFormat();
  mqx::detail::builderCheck(f.isFloat() && f == result, "CFloatAbs",
                            "unit '" + GetName() + "' needs one floating-point format on both ports");
  const int signBit = f.wE + f.wF;
  std::vector<vorsk::Signal*> parts;
  parts.push_back(range(inputs[0], signBit - 1, 0));
  parts.push_back(zero(GetModel(), GetName() + "_plus", GetName()));
  // FPLib's two-bit exception code sits above the sign, so it must be added last to stay on top.
  // Without it the result would be two bits narrower than the type given to conc.
  if (f.kind == Format::FPLIB) parts.push_back(range(inputs[0], signBit + 2, signBit + 1));
  std::unique_ptr<vorsk::Type> type(f.newType());
  return {conc(parts, GetName() + "_r", type.get())};
}

// ---------------------------------------------------------------- scalar products

namespace {

// The operands are interleaved with the enable at the end: two pairs give I_A0, I_B0, I_A1, I_B1,
// I_EN. Pair k is therefore at ports 2k and 2k + 1, and Connect, Function and buildDatapath all
// index it that way.
std::vector<std::string> scalarProductInputs(int pairs) {
  std::vector<std::string> names;
  for (int k = 0; k < pairs; ++k) {
    names.push_back("I_A" + std::to_string(k));
    names.push_back("I_B" + std::to_string(k));
  }
  names.push_back("I_EN");
  return names;
}

} // namespace

CFP_ScalarProduct::CFP_ScalarProduct(CModel* model, const std::string& name, int pairs, bool subnormals)
    : CFP_ScalarProduct(model, name, FU_FPSCALARPRODUCT, pairs, subnormals) {}

CFP_ScalarProduct::CFP_ScalarProduct(CModel* model, const std::string& name, FUTYPE type, int pairs, bool subnormals)
    : CArithmeticUnit(model, name, type, scalarProductInputs(std::max(pairs, 0)), {"O_Q"}), m_pairs(pairs),
      m_subnormals(subnormals) {
  ZARN_ASSERT(pairs >= 1,
              ("CFP_ScalarProduct: unit '" + name + "' needs at least one pair, got " + std::to_string(pairs)).c_str());
}

// The lists may be shorter than the number of pairs, and the ports of the remaining pairs are then
// left as they are. aNets[1] goes to I_A1, two ports after I_A0.
void CFP_ScalarProduct::Connect(CNet* out, CNet* enable, const std::vector<CNet*>& aNets,
                                const std::vector<CNet*>& bNets) {
  ZARN_ASSERT(
      static_cast<int>(aNets.size()) <= m_pairs && static_cast<int>(bNets.size()) <= m_pairs,
      ("CFP_ScalarProduct::Connect: unit '" + GetName() + "' has " + std::to_string(m_pairs) + " pairs").c_str());
  getOutPort(O_Q)->Connect(out);
  getInPort(GetEnablePortIndex())->Connect(enable);
  for (std::size_t k = 0; k < aNets.size(); ++k) getInPort(I_A0 + 2 * static_cast<int>(k))->Connect(aNets[k]);
  for (std::size_t k = 0; k < bNets.size(); ++k) getInPort(I_B0 + 2 * static_cast<int>(k))->Connect(bNets[k]);
}

// Simulates the tree that buildDatapath makes, rounding after each product and each sum, instead
// of rounding one exact total. The result can therefore differ from the correctly rounded scalar
// product but follows the hardware. Subnormals depend on m_subnormals, not on the last argument,
// which is ignored.
void CFP_ScalarProduct::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                                 std::vector<mpfr_rnd_t> roundings, bool) {
  const Format f = getInPort(I_A0)->getFormat();
  ZARN_ASSERT(f.isFloat(), ("CFP_ScalarProduct::Function: unit '" + GetName() + "' has no operand format").c_str());
  const mpfr_prec_t p = resultPrecision(precisions, 0, f.wF + 1);
  const std::size_t n = static_cast<std::size_t>(2 * m_pairs);
  ZARN_ASSERT(in.size() >= n, ("CFP_ScalarProduct::Function: unit '" + GetName() + "' needs every operand").c_str());
  if (anyWithoutValue(in, n)) return appendNoValue(out, p);
  const mqx::FloatGrid grid = mqx::FloatGrid::ofFormat(f.wE, f.wF, m_subnormals);
  // These are bare MPFR pointers from newResult, and this method has to release each one: the
  // summands after their sum is formed, and the last one after it is copied into the result.
  std::vector<mpfr_ptr> level;
  {
    mqx::MPFRExponentRange range;
    range.setWidest();
    mpfr_t exact, scratch, a, b;
    // Intermediate results are rounded to odd with two bits more than the wF + 1 of the format,
    // for single 26 against 24. The odd last bit records that something was cut off, so the second
    // rounding in roundToGrid gives the same number as one direct rounding.
    mpfr_init2(exact, f.wF + 3);
    mpfr_init2(scratch, f.wF + 3);
    mpfr_init2(a, f.wF + 1);
    mpfr_init2(b, f.wF + 1);
    // Operands as the datapath reads them: rounded into the format, and
    // flushed without subnormals.
    auto operand = [&](mpfr_ptr target, mpfr_srcptr value) {
      mqx::roundToGrid(target, value, grid, FloatTie::Even, scratch);
    };
    for (int k = 0; k < m_pairs; ++k) {
      operand(a, in[static_cast<std::size_t>(2 * k)].fp);
      operand(b, in[static_cast<std::size_t>(2 * k + 1)].fp);
      mpfr_ptr product = newResult(f.wF + 1);
      mqx::floatOpToOdd(FloatOp::Mul, exact, a, b, nullptr);
      mqx::roundToGrid(product, exact, grid, FloatTie::Even, scratch);
      level.push_back(product);
    }
    // Each pass adds neighbours and halves the list, rounding up: 5 values become 3, then 2, then
    // 1. Float addition is not associative, so this pairing must stay the same as in
    // buildDatapath. With a single pair the loop does not run and the product is the result.
    while (level.size() > 1) {
      std::vector<mpfr_ptr> next;
      for (std::size_t j = 0; j + 1 < level.size(); j += 2) {
        mpfr_ptr sum = newResult(f.wF + 1);
        mqx::floatOpToOdd(FloatOp::Add, exact, level[j], level[j + 1], nullptr);
        mqx::roundToGrid(sum, exact, grid, FloatTie::Even, scratch);
        NumValue::releaseMPFR(level[j]);
        NumValue::releaseMPFR(level[j + 1]);
        next.push_back(sum);
      }
      // An odd last value moves to the next level by its pointer. It must not be released here,
      // since the next level still uses it.
      if (level.size() % 2) next.push_back(level.back());
      level = std::move(next);
    }
    mpfr_clear(exact);
    mpfr_clear(scratch);
    mpfr_clear(a);
    mpfr_clear(b);
  }
  mpfr_ptr r = newResult(p);
  // The tree's value lies in the format; a narrower precision rounds it.
  mqx::MPFRExponentRange callerRange;
  // The caller's limits are saved before the range is widened. The copy is made in the wide range,
  // and the limits are then put back, because mpfr_check_range tests the result against the range
  // in force and needs the ternary value of the copy to round an overflow or underflow properly.
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  callerRange.setWidest();
  int ternary = mpfr_set(r, level[0], resultRounding(roundings));
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  mpfr_check_range(r, ternary, resultRounding(roundings));
  NumValue::releaseMPFR(level[0]);
  out.emplace_back(r);
}

std::vector<vorsk::Signal*> CFP_ScalarProduct::buildDatapath(const std::vector<vorsk::Signal*>& inputs,
                                                             vorsk::Signal* enable) {
  const Format f = formatOf(inputs[0]);
  const Format result = getOutPort(O_Q)->getFormat();
  mqx::detail::builderCheck(f.isFloat(), "CFP_ScalarProduct",
                            "unit '" + GetName() + "' has no floating-point operands");
  // The whole tree works in one format, so all operands and the output must share it; no
  // conversion is inserted. The operands are read without a null check, so every pair has to be
  // connected.
  for (vorsk::Signal* s : inputs)
    mqx::detail::builderCheck(formatOf(s) == f, "CFP_ScalarProduct",
                              "the operands of unit '" + GetName() + "' differ in format");
  mqx::detail::builderCheck(result == f, "CFP_ScalarProduct",
                            "the output of unit '" + GetName() + "' is " + result.toString() + ", its operands " +
                                f.toString());
  const bool hard = isSingle(f);
  std::vector<vorsk::Signal*> level;
  for (int k = 0; k < m_pairs; ++k)
    level.push_back(mqx::detail::floatNode(
        "fpMul", FloatOp::Mul, {inputs[static_cast<std::size_t>(2 * k)], inputs[static_cast<std::size_t>(2 * k + 1)]},
        f, enable, GetName() + "_p" + std::to_string(k), hard, m_subnormals, FloatTie::Even));
  // The depth and the pair number keep the node names distinct. Four pairs give the products _p0
  // to _p3, then _s0_0 and _s0_1, then _s1_0.
  for (int depth = 0; level.size() > 1; ++depth) {
    std::vector<vorsk::Signal*> next;
    for (std::size_t j = 0; j + 1 < level.size(); j += 2)
      next.push_back(mqx::detail::floatNode("fpAdd", FloatOp::Add, {level[j], level[j + 1]}, f, enable,
                                            GetName() + "_s" + std::to_string(depth) + "_" + std::to_string(j / 2),
                                            hard, m_subnormals, FloatTie::Even));
    if (level.size() % 2) next.push_back(level.back());
    level = std::move(next);
  }
  return {level[0]};
}

CFloatScalarProduct::CFloatScalarProduct(CModel* model, const std::string& name, int n, bool flag, int wE, int wF)
    : CFP_ScalarProduct(model, name, FU_FLOATSCALARPRODUCT, n, flag) {
  // The base class sets no operand formats, which are needed by Function and buildDatapath. The
  // loop covers ports 0 to 2n - 1 and stops before the enable, whose format CArithmeticUnit has
  // already set.
  for (int p = 0; p < 2 * n; ++p) getInPort(p)->setIEEE(wE, wF);
  getOutPort(O_Q)->setIEEE(wE, wF);
}

// ---------------------------------------------------------------- float constant multiplier

CFPConstMult::CFPConstMult(CModel* model, const std::string& name, int wE, int wF, double constant)
    : CArithmeticUnit(model, name, FU_FPCONSTMULT, {"I_X", "I_EN"}, {"O_R"}), m_constant(constant) {
  // An infinity or NaN is refused here, so Function and buildDatapath may assume that the constant
  // is an ordinary double.
  ZARN_ASSERT(std::isfinite(constant),
              ("CFPConstMult: the constant of unit '" + name + "' is not a finite number").c_str());
  getInPort(I_X)->setIEEE(wE, wF);
  getOutPort(O_R)->setIEEE(wE, wF);
}

void CFPConstMult::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t> roundings, bool subnormalize) {
  appendResult(out, in, 1, precisions, roundings, [&](mpfr_ptr r, mpfr_rnd_t rnd) {
    mpfr_t c;
    mpfr_init2(c, 53);
    {
      mqx::MPFRExponentRange range;
      // 53 bits hold the significand of any double exactly, but the exponent could still fall
      // outside a narrowed range. In the range of single precision, 1e300 would turn into infinity
      // before the multiplication had even started.
      range.setWidest();
      mpfr_set_d(c, m_constant, MPFR_RNDN);
    }
    mqx::floatFunction(FloatOp::Mul, r, in[0].fp, c, nullptr, rnd, FloatTie::Even, subnormalize);
    mpfr_clear(c);
  });
}

std::vector<vorsk::Signal*> CFPConstMult::buildDatapath(const std::vector<vorsk::Signal*>& inputs,
                                                        vorsk::Signal* enable) {
  // The constant as a double-precision pattern: every finite double is
  // exact in it.
  std::uint64_t pattern = 0;
  std::memcpy(&pattern, &m_constant, sizeof pattern);
  vorsk::FloatingPoint type(11, 52);
  simulation::MPZ bits;
  // Imports one 8-byte word in the machine's own byte order, so the integer equals the double's
  // bit pattern. For 1.5 it is 0x3FF8000000000000.
  mpz_import(bits, 1, 1, sizeof pattern, 0, 0, &pattern);
  vorsk::Signal* c = constant(GetModel(), &type, bits, GetName() + "_c", GetName());
  // The constant keeps its double format whatever the format of the input, so it is not rounded
  // before the multiplication. As not all operands are single, no hard block is asked for.
  return {mqx::detail::floatNode("fpMul", FloatOp::Mul, {inputs[0], c}, getOutPort(O_R)->getFormat(), enable,
                                 GetName() + "_r", false, modelSubnormals(), FloatTie::Even)};
}

// ---------------------------------------------------------------- fixed-point constant multiplier

namespace {

// The constructor and Function both take their numbers from this plan. The output port's format
// and the simulated value thus rest on the same multiplier and cut, and the method must be called
// with the same input format, constant and precision in both.
mqx::detail::ConstMultPlan constantPlan(const Format& x, double constant, int precOut) {
  mpfr_t c;
  mpfr_init2(c, 53);
  mpfr_set_d(c, constant, MPFR_RNDN);
  mqx::detail::ConstMultPlan plan = mqx::detail::planConstMult(x, c, precOut);
  mpfr_clear(c);
  return plan;
}

} // namespace

CFxPConstMult::CFxPConstMult(CModel* model, const std::string& name, vorsk::Type* type, int precOut, double constant,
                             bool round, int hint)
    : CArithmeticUnit(model, name, FU_FXPCONSTMULT, {"I_X", "I_EN"}, {"O_R"}), m_precOut(precOut), m_constant(constant),
      m_round(round), m_hint(hint) {
  const Format x = Format::of(type);
  ZARN_ASSERT(x.isFixed(), ("CFxPConstMult: unit '" + name + "' needs a fixed-point input type").c_str());
  ZARN_ASSERT(precOut >= 1 && std::isfinite(constant),
              ("CFxPConstMult: unit '" + name + "' needs a positive output precision and a finite constant").c_str());
  // The caller gives only an output precision; the plan derives the full output format. That is
  // why the constructor sets the port itself and offers the format through getOutputFormat.
  const mqx::detail::ConstMultPlan plan = constantPlan(x, constant, precOut);
  m_outputFormat.reset(plan.result.newType());
  getInPort(I_X)->setFormat(x);
  getOutPort(O_R)->setFormat(plan.result);
}

CFxPConstMult::~CFxPConstMult() = default;

// The returned type still belongs to the unit, so the caller must not delete it or use it after
// the unit is gone.
vorsk::FixedPoint* CFxPConstMult::getOutputFormat() const {
  return dynamic_cast<vorsk::FixedPoint*>(m_outputFormat.get());
}

// Works on integers: the input's integer times the plan's multiplier, less plan.cut low bits. The
// roundings passed in are ignored, as m_round alone decides between rounding and cutting.
void CFxPConstMult::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t>, bool) {
  const Format x = getInPort(I_X)->getFormat();
  const mqx::detail::ConstMultPlan plan = constantPlan(x, m_constant, m_precOut);
  const mpfr_prec_t p = resultPrecision(precisions, 0, plan.result.w + 1);
  ZARN_ASSERT(!in.empty(), ("CFxPConstMult::Function: unit '" + GetName() + "' needs a value").c_str());
  if (anyWithoutValue(in, 1)) return appendNoValue(out, p);
  mpz_class product = fixedInteger(in[0], x) * plan.multiplier;
  // Adding half of the last kept place turns the floor below into rounding to nearest. With a
  // product of 15 and a cut of 2, the floor gives 15 / 4 = 3, and with rounding (15 + 2) / 4 gives
  // 4. A cut of 0 drops nothing and must skip this, since its shift count would be -1.
  if (plan.cut > 0 && m_round) product += mpz_class(1) << static_cast<mp_bitcnt_t>(plan.cut - 1);
  mpz_class v;
  // The division floors, which is what dropping low bits of a two's complement number does,
  // negative products included. A negative cut means the result's grid is finer than the
  // product's, and zeros are appended instead.
  if (plan.cut >= 0)
    mpz_fdiv_q_2exp(v.get_mpz_t(), product.get_mpz_t(), static_cast<mp_bitcnt_t>(plan.cut));
  else
    v = product << static_cast<mp_bitcnt_t>(-plan.cut);
  appendFixedResult(out, v, plan.result.f, p);
}

std::vector<vorsk::Signal*> CFxPConstMult::buildDatapath(const std::vector<vorsk::Signal*>& inputs,
                                                         vorsk::Signal* enable) {
  vorsk::Signal* r = fxpCstMult(inputs[0], m_constant, m_precOut, enable, GetName() + "_r", m_round, m_hint);
  const Format result = getOutPort(O_R)->getFormat();
  // The signal is used as it is when its format already equals the port's; otherwise it is brought
  // into the port's format first, since Expand joins it to a net of that format.
  if (formatOf(r) == result) return {r};
  std::unique_ptr<vorsk::Type> type(result.newType());
  return {rangeS(r, type.get(), false, GetName() + "_q")};
}

// ---------------------------------------------------------------- truncated multiplier

CFxPTruncMult::CFxPTruncMult(CModel* model, const std::string& name, vorsk::Type* typeA, vorsk::Type* typeB,
                             vorsk::Type* typeQ, bool flag)
    : CArithmeticUnit(model, name, FU_FXPTRUNCMULT, {"I_A", "I_B", "I_EN"}, {"O_Q"}), m_flag(flag) {
  const Format a = Format::of(typeA), b = Format::of(typeB), q = Format::of(typeQ);
  ZARN_ASSERT(a.isFixed() && b.isFixed() && q.isFixed(),
              ("CFxPTruncMult: unit '" + name + "' needs three fixed-point types").c_str());
  getInPort(I_A)->setFormat(a);
  getInPort(I_B)->setFormat(b);
  getOutPort(O_Q)->setFormat(q);
}

void CFxPTruncMult::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                             std::vector<mpfr_rnd_t>, bool) {
  const Format a = getInPort(I_A)->getFormat(), b = getInPort(I_B)->getFormat(), q = getOutPort(O_Q)->getFormat();
  const mpfr_prec_t p = resultPrecision(precisions, 0, q.w + 1);
  ZARN_ASSERT(in.size() >= 2, ("CFxPTruncMult::Function: unit '" + GetName() + "' needs two values").c_str());
  if (anyWithoutValue(in, 2)) return appendNoValue(out, p);
  // floor(a * b * 2^fQ), wrapped into q.
  const mpz_class product = fixedInteger(in[0], a) * fixedInteger(in[1], b);
  // The product lies on the grid 2^-(fA + fB), and this is how many bits must go to reach q's
  // grid. With fA = fB = 4 and fQ = 6 the shift is 2: 1.5 * 1.25 is 24 * 20 = 480, cut to 120, and
  // 120 / 64 = 1.875. A negative shift appends zeros instead.
  const long shift = static_cast<long>(a.f) + b.f - q.f;
  mpz_class v;
  if (shift >= 0)
    mpz_fdiv_q_2exp(v.get_mpz_t(), product.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
  else
    v = product << static_cast<mp_bitcnt_t>(-shift);
  mpz_class raw;
  // Encoding keeps the low q.w bits and decoding reads them with q's sign, so a value that is too
  // large wraps round and does not saturate. In a signed 8-bit format, 200 comes back as -56.
  mqx::encodeFixed(raw.get_mpz_t(), v.get_mpz_t(), q.w);
  mqx::decodeFixed(v.get_mpz_t(), raw.get_mpz_t(), q);
  appendFixedResult(out, v, q.f, p);
}

std::vector<vorsk::Signal*> CFxPTruncMult::buildDatapath(const std::vector<vorsk::Signal*>& inputs,
                                                         vorsk::Signal* enable) {
  const Format q = getOutPort(O_Q)->getFormat();
  const Format a = formatOf(inputs[0]), b = formatOf(inputs[1]);
  std::unique_ptr<vorsk::Type> type(q.newType());
  // The product (wP, fP): keeping its top n bits puts the last one at q's.
  const int wP = a.w + b.w;
  // With two 16-bit inputs of 8 fraction bits and fQ = 8, the product has 32 bits and n = 32 - (16
  // - 8) = 24. If q's grid is finer than the product's, n exceeds wP, and if it is coarser than
  // the whole product, n is below 1; both cases use the full multiplier.
  const int n = wP - (a.f + b.f - q.f);
  const bool truncated = !GetModel()->getOptionValue(optionNoTruncMult) && n >= 1 && n <= wP;
  vorsk::Signal* product =
      truncated ? static_cast<vorsk::Signal*>(truncMult(inputs[0], inputs[1], n, enable, GetName() + "_p"))
                : mult(inputs[0], inputs[1], enable, GetName() + "_p");
  if (formatOf(product) == q) return {product};
  // The product may still have more integer bits than q or another sign, so the range step brings
  // it into q's format.
  return {rangeSE(product, type.get(), enable, GetName() + "_q")};
}

// ---------------------------------------------------------------- barrel shifter

CBarrelShift::CBarrelShift(CModel* model, const std::string& name, int mode, long long maxShift, int variant)
    : CArithmeticUnit(model, name, FU_BARRELSHIFT, {"I_A", "I_B", "I_EN"}, {"O_Q"}), m_mode(mode), m_maxShift(maxShift),
      m_variant(variant) {
  ZARN_ASSERT(mode == 0 || mode == 1, ("CBarrelShift: unit '" + name + "' has the mode " + std::to_string(mode) +
                                       " (0 shifts right without sticky bit, 1 shifts left)")
                                          .c_str());
}

void CBarrelShift::Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                            std::vector<mpfr_rnd_t>, bool) {
  const Format a = getInPort(I_A)->getFormat(), s = getInPort(I_B)->getFormat(), q = getOutPort(O_Q)->getFormat();
  ZARN_ASSERT(a.isFixed() && s.isFixed() && q.isFixed(),
              ("CBarrelShift::Function: unit '" + GetName() + "' needs fixed-point port formats").c_str());
  const mpfr_prec_t p = resultPrecision(precisions, 0, q.w + 1);
  ZARN_ASSERT(in.size() >= 2, ("CBarrelShift::Function: unit '" + GetName() + "' needs two values").c_str());
  if (anyWithoutValue(in, 2)) return appendNoValue(out, p);
  const mpz_class v = fixedInteger(in[0], a);
  mpz_class amountRaw;
  const mpz_class amountValue = fixedInteger(in[1], s);
  // The amount is taken as an unsigned bit pattern even if its format is signed, so a 3-bit -1
  // shifts by 7. Its binary point is ignored as well.
  mqx::encodeFixed(amountRaw.get_mpz_t(), amountValue.get_mpz_t(), s.w);
  mpz_class r;
  // An amount of at least the input's width moves every bit out. The result is then 0, or -1 for a
  // right shift of a negative value, where the sign fills all places. Settling this first also
  // keeps a huge amount from asking GMP for an enormous left shift.
  if (!mpz_fits_slong_p(amountRaw.get_mpz_t()) || mpz_get_si(amountRaw.get_mpz_t()) >= a.w) {
    r = m_mode == 0 && v < 0 ? -1 : 0;
  } else {
    const long amount = mpz_get_si(amountRaw.get_mpz_t());
    // The right shift floors, so it copies the sign as an arithmetic shift does: -5 shifted by 1
    // gives -3.
    if (m_mode == 0)
      mpz_fdiv_q_2exp(r.get_mpz_t(), v.get_mpz_t(), static_cast<mp_bitcnt_t>(amount));
    else
      r = v << static_cast<mp_bitcnt_t>(amount);
  }
  // The bits as the output port reads them.
  mpz_class raw;
  // The result is cut to the width of the input, so bits pushed out by a left shift are lost: an
  // unsigned 8-bit 129 shifted by 1 is 258 and leaves 2. The pattern is then read in q's format,
  // which may place the point or the sign differently.
  mqx::encodeFixed(raw.get_mpz_t(), r.get_mpz_t(), a.w);
  mqx::decodeFixed(r.get_mpz_t(), raw.get_mpz_t(), q);
  appendFixedResult(out, r, q.f, p);
}

std::vector<vorsk::Signal*> CBarrelShift::buildDatapath(const std::vector<vorsk::Signal*>& inputs,
                                                        vorsk::Signal* enable) {
  const Format q = getOutPort(O_Q)->getFormat();
  const Format a = formatOf(inputs[0]);
  const Format s = formatOf(inputs[1]);
  // Equal widths are required because the output takes over the shifted bits one for one, and
  // nothing is extended or cut.
  mqx::detail::builderCheck(a.isFixed() && s.isFixed() && q.isFixed() && q.w == a.w, "CBarrelShift",
                            "unit '" + GetName() + "' needs fixed-point ports and an output as wide as I_A");
  vorsk::Signal* r = m_mode == 0 ? rightShiftNoSticky(inputs[0], inputs[1], s.w, enable, GetName() + "_r")
                                 : leftShift(inputs[0], inputs[1], s.w, enable, GetName() + "_r");
  // The shifter's result may differ from q in its sign or binary point. Reinterpreting keeps the
  // bits and changes their reading, as the encoding and decoding at the end of Function do.
  if (formatOf(r) == q) return {r};
  std::unique_ptr<vorsk::Type> type(q.newType());
  return {reinterpret(r, type.get(), GetName() + "_q")};
}
