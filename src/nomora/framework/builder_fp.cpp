// The floating-point builders: the shared front end fpMathCommon with the
// function and FPC builders over it, the fixed-point reciprocal, range
// reduction, the conversion to the FPLib encoding and the dot product.

#include <map>
#include <memory>

#include <boost/format.hpp>

#include "mqx_common/builders.h"
#include "mqx_common/format.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/units.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/fp/hw_fp_abs.h"
#include "nomora/fp/hw_fp_arccosx.h"
#include "nomora/fp/hw_fp_arcsinx.h"
#include "nomora/fp/hw_fp_arctanx.h"
#include "nomora/fp/hw_fp_cospix.h"
#include "nomora/fp/hw_fp_cosx.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/fp/hw_fp_floor.h"
#include "nomora/fp/hw_fp_inverse.h"
#include "nomora/fp/hw_fp_range_reduction.h"
#include "nomora/fp/hw_fp_sinpix.h"
#include "nomora/fp/hw_fp_sinx.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/fused/hw_fp_to_fpc.h"
#include "nomora/fused/hw_fpc_alu.h"
#include "nomora/fused/hw_fpc_ieee_alu.h"
#include "nomora/fused/hw_fpc_ieee_mul.h"
#include "nomora/fused/hw_fpc_mul.h"
#include "nomora/fused/hw_fpc_norm.h"
#include "nomora/fused/hw_fpc_to_fp.h"
#include "nomora/fused/hw_fpc_to_fpc.h"
#include "nomora/framework/hw_fxp_polynomial_evaluator.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/key_constants.h"
#include "vorsk/signal.h"
#include "vorsk/wire.h"

namespace {

using vorsk::FixedPoint;
using vorsk::FloatingPoint;
using vorsk::Signal;

// Ends the process with an internal restriction: the expression that does
// not hold (or null) and a message (or empty).
[[noreturn]] void refuse(const char* expression, unsigned line, const char* function,
                         const std::string& message = std::string()) {
  // Callers pass their own line and function, because taken here they would name this helper. They
  // also rely on it not returning: optionLookupValue, for one, has no return statement after its
  // call. An empty message is handed on as null.
  zarn_assert_handler(expression, __FILE__, line, function, message.empty() ? nullptr : message.c_str());
}

std::string quoted(const Signal* s) { return "'" + s->name() + "'"; }

// The first null signal of a list, as a message naming the builder (empty
// when there is none).
std::string nullOperand(const char* builder, const char* list, const std::vector<Signal*>& signals) {
  // A null operand makes the model checks of the callers fail without saying why; this text
  // supplies the reason. An empty result leaves refuse with the bare expression.
  for (std::size_t i = 0; i < signals.size(); ++i)
    if (!signals[i]) return std::string(builder) + ": " + list + "[" + std::to_string(i) + "] is null";
  return std::string();
}

// A new format owned by the model.
template <class T> T* owned(CModel* model, T* type) { return static_cast<T*>(model->adoptType(type)); }

// The net of the enable signal on the model, or the model's own enable net.
CNet* enableNetOf(Signal* enable, CModel* model, const char* builder) {
  // A null enable is allowed and means the model's own enable net, so callers need not test for
  // it.
  if (!enable) return model->GetEnableNet();
  auto* enableN = dynamic_cast<CNet*>(enable->getConnection());
  // The net is tested first; then the enable must belong to the operands' model, since the unit
  // connects it together with their nets.
  if (enableN == nullptr || getCModels({enable}).front() != model)
    refuse("enableN!=NULL", __LINE__, builder,
           std::string(builder) + ": the enable " + quoted(enable) + " is not a net of the operands' model");
  return enableN;
}

// The floating-point format of a value operand, read where its widths are
// needed.
FloatingPoint* floatOperand(Signal* s, const char* builder, const std::string& what) {
  // A null format is caught here, so callers can read exp() and frac() from the result without a
  // test of their own. The signal itself must not be null.
  FloatingPoint* type = s->fp();
  if (type == nullptr)
    refuse("fp()!=NULL", __LINE__, builder, std::string(builder) + ": " + what + " " + quoted(s) + " is not floating point");
  return type;
}

std::string uidStem(const std::string& name, CModel* model) {
  // The number comes from the model's creation counter at the moment of the call. Callers take the
  // stem once, before they create nets, and reuse it for the unit and its signals so that the
  // names agree.
  return boost::str(boost::format("%s_uid%d") % name % (model->getCreationId() + 1));
}

// ---------------------------------------------------------------- fpMathCommon, generation model

struct FrontEnd {
  // Inputs and options are held by reference, so this view must not outlive the argument lists it
  // was built from.
  std::vector<Signal*>& inputs;
  const std::vector<BuilderMathOptionsWValue>& options;
  const char* function;

  int inputCount() const { return static_cast<int>(inputs.size()); }
  bool has(BuilderMathOptions key) const { return hasOption(key, options); }
  // The FPC rounding type of options 2 to 4.
  int rounding() const {
    // At most one of the three flags may be set, since their codes are added: down and up together
    // would give 3 and read as round to zero. Round to nearest needs no flag and gives 0, and
    // roundingEntry supplies exactly one entry.
    return 1 * has(BUILDERMATH_OPT_ROUND_DOWN) + 2 * has(BUILDERMATH_OPT_ROUND_UP) + 3 * has(BUILDERMATH_OPT_ROUND_ZERO);
  }
  SubnormalSupport subnormals() const { return has(BUILDERMATH_OPT_SUBNORMALS) ? SUBNORM_ON : SUBNORM_OFF; }
  int outWidth() const {
    const bool outWidthSpecified = has(BUILDERMATH_OPT_OUT_WIDTH);
    // The test comes before the lookup because optionLookupValue treats a missing key as
    // unreachable code; here the refusal names the real condition.
    if (!outWidthSpecified) refuse("outWidthSpecified", __LINE__, function);
    return optionLookupValue(BUILDERMATH_OPT_OUT_WIDTH, options);
  }
  // The index is not checked, so checkInputCount has to run before any operand is read.
  FloatingPoint* value(int i) const {
    return floatOperand(inputs[static_cast<std::size_t>(i)], "fpMathCommon", "input " + std::to_string(i));
  }
};

// The core, port formats and output types of one operation.
struct Operation {
  // describeOperation fills this record and fpMathOnCModel consumes it. The entries of in follow
  // the order of the input signals, and out and types run in parallel, one entry for each output
  // net.
  DecomposeMathFunc* core = nullptr;
  // IEEE formats of values, unsigned fixed-point formats of exception codes
  // and the op bit.
  std::vector<mqx::Format> in;
  std::vector<mqx::Format> out;
  std::vector<vorsk::Type*> types;
  // Set for the two casts between IEEE and FPC values that keep the fraction width; they propagate
  // once before their nets are connected.
  bool propagateEarly = false;
};

mqx::Format ieee(int wE, int wF) { return mqx::Format::ieee(wE, wF); }
mqx::Format ieee(const FloatingPoint* f) { return ieee(static_cast<int>(f->exp()), static_cast<int>(f->frac())); }
mqx::Format code(int width) { return mqx::Format::fixed(width, 0, false); }

void setPort(CFuncUnit::Port* port, const mqx::Format& f) {
  if (f.kind == mqx::Format::IEEE)
    port->setIEEE(f.wE, f.wF);
  else
    port->setFixedPoint(f.s, f.w, f.f);
}

// An FPC result pair of value format (e, f): ports and new types.
void fpcResult(Operation& op, CModel* model, int e, int f) {
  // An FPC value travels as two signals, the number and a 3-bit exception code. The new types are
  // adopted by the model, so the output signals can point to them.
  op.out = {ieee(e, f), code(3)};
  op.types = {owned(model, new FloatingPoint(static_cast<unsigned>(e), static_cast<unsigned>(f))),
              owned(model, new vorsk::Unsigned(3))};
}

// The input count of the operation; an unknown operation is unreachable.
void checkInputCount(BuilderFPMathTypes o, int inputCount, const char* function) {
  // The additions take five signals: value and code of x, value and code of y, and the op bit. The
  // FPC multiplications take two plain values without codes, while the two-input casts and the
  // normalisation take one value with its code.
  switch (o) {
  case BUILDERMATH_DIV:
  case BUILDERMATH_FPCASTFPCIEEETOIEEE:
  case BUILDERMATH_FPCASTFPCTOIEEE:
  case BUILDERMATH_FPCASTFPCTOFPC:
  case BUILDERMATH_FPCNORM:
    if (!(inputCount == 2)) refuse("inputCount == 2", __LINE__, function);
    return;
  case BUILDERMATH_FPCIEEEADD:
  case BUILDERMATH_FPCIEEEMUL:
    if (!((o == BUILDERMATH_FPCIEEEADD && inputCount == 5) || (o == BUILDERMATH_FPCIEEEMUL && inputCount == 2)))
      refuse("(o == BUILDERMATH_FPCIEEEADD && inputCount == 5) || (o == BUILDERMATH_FPCIEEEMUL && inputCount == 2)",
             __LINE__, function);
    return;
  case BUILDERMATH_FPCADD:
  case BUILDERMATH_FPCMUL:
    if (!((o == BUILDERMATH_FPCADD && inputCount == 5) || (o == BUILDERMATH_FPCMUL && inputCount == 2)))
      refuse("(o == BUILDERMATH_FPCADD && inputCount == 5) || (o == BUILDERMATH_FPCMUL && inputCount == 2)", __LINE__,
             function);
    return;
  default:
    // This range test relies on the enumeration starting with the division and ending with the FPC
    // normalisation. An operation added outside these bounds would be refused here.
    if (o < BUILDERMATH_DIV || o > BUILDERMATH_FPCNORM)
      refuse(nullptr, __LINE__, function, "Code should be unreachable");
    if (!(inputCount == 1)) refuse("inputCount == 1", __LINE__, function);
    return;
  }
}

Operation describeOperation(const FrontEnd& fe, CModel* model, BuilderFPMathTypes o) {
  Operation op;
  // The count is checked first because the lines below, and the cases that read a second operand,
  // index the inputs without a bound check.
  checkInputCount(o, fe.inputCount(), fe.function);
  const FloatingPoint* x = fe.value(0);
  const int wE = static_cast<int>(x->exp()), wF = static_cast<int>(x->frac());
  const unsigned uE = x->exp(), uF = x->frac();
  // The comparison depends on division, reciprocal and square root being the first three
  // operations; for later ones the correct-rounding option is ignored.
  const bool correct = o <= BUILDERMATH_SQRT && fe.has(BUILDERMATH_OPT_CORRECT_ROUNDING);
  vorsk::Type* own = fe.inputs[0]->getType();
  // Operations 0-11: one IEEE output in x's format, typed as x itself.
  const auto plain = [&](DecomposeMathFunc* core) {
    op.core = core;
    op.in = {ieee(wE, wF)};
    op.out = {ieee(wE, wF)};
    op.types = {own};
  };
  switch (o) {
  case BUILDERMATH_DIV: {
    const FloatingPoint* y = fe.value(1);
    plain(new DMFloatDiv(uE, uF, correct, 0, fe.subnormals()));
    // The helper has entered x's format alone, so the divisor's port is appended. It uses y's own
    // widths, while the core and the result follow x.
    op.in.push_back(ieee(y));
    break;
  }
  case BUILDERMATH_RECIP:
    plain(new DMFloatInverse(uE, uF, correct, fe.subnormals()));
    break;
  case BUILDERMATH_SQRT:
    // No subnormal setting is passed: DMFloatSqrt takes that choice from its model when it
    // decomposes.
    plain(new DMFloatSqrt(uE, uF, correct));
    break;
  case BUILDERMATH_ASIN:
    plain(new DMFloatArcSinX(uE, uF));
    break;
  case BUILDERMATH_ACOS:
    plain(new DMFloatArcCosX(uE, uF));
    break;
  case BUILDERMATH_ATAN:
    plain(new DMFloatArcTanX(uE, uF));
    break;
  case BUILDERMATH_SINPIX:
    plain(new DMFloatSinPiX(uE, uF));
    break;
  case BUILDERMATH_COSPIX:
    plain(new DMFloatCosPiX(uE, uF));
    break;
  case BUILDERMATH_SIN:
    plain(new DMFloatSinX(uE, uF, false, false));
    break;
  case BUILDERMATH_COS:
    plain(new DMFloatCosX(uE, uF, false, false));
    break;
  case BUILDERMATH_FLOOR:
    // The core takes the real widths from its ports when it decomposes.
    plain(new DMFloatFloor());
    break;
  case BUILDERMATH_ABS:
    plain(new DMFloatAbs());
    break;
  case BUILDERMATH_FPCASTIEEETOFPCIEEE:
    op.core = new DMFloatCastIEEEtoFPC(uE, uF, uF);
    op.in = {ieee(wE, wF)};
    // The FPC form has two more exponent bits: a single-precision input (8, 23) becomes (10, 23)
    // with a 3-bit code. The reverse cast below takes those two bits off again.
    fpcResult(op, model, wE + 2, wF);
    op.propagateEarly = true;
    break;
  case BUILDERMATH_FPCASTFPCIEEETOIEEE:
    op.core = new DMFloatCastFPCToIEEE(uE, uF, uF);
    op.in = {ieee(wE, wF), code(3)};
    op.out = {ieee(wE - 2, wF)};
    op.types = {owned(model, new FloatingPoint(uE - 2, uF))};
    op.propagateEarly = true;
    break;
  case BUILDERMATH_FPCASTIEEETOFPC: {
    const int w = fe.outWidth();
    op.core = new DMFloatCastIEEEtoFPC(uE, uF, static_cast<unsigned>(w));
    op.in = {ieee(wE, wF)};
    fpcResult(op, model, wE + 2, w);
    break;
  }
  case BUILDERMATH_FPCASTFPCTOIEEE:
    op.core = new DMFloatCastFPCToIEEE(uE, uF, 1);
    op.in = {ieee(wE, wF), code(3)};
    // The input carries one fraction bit more than the result, so (10, 24) becomes (8, 23). The
    // normalisation case produces exactly such a value.
    op.out = {ieee(wE - 2, wF - 1)};
    op.types = {owned(model, new FloatingPoint(uE - 2, uF - 1))};
    break;
  case BUILDERMATH_FPCASTFPCTOFPC: {
    const int w = fe.outWidth();
    op.core = new DMFloatCastFPCtoFPC(uE, uF, static_cast<unsigned>(w));
    op.in = {ieee(wE, wF), code(3)};
    fpcResult(op, model, wE, w);
    break;
  }
  case BUILDERMATH_FPCIEEEADD:
  case BUILDERMATH_FPCADD: {
    // Index 2, because the code of x sits between the two values.
    const FloatingPoint* y = fe.value(2);
    const int r = fe.rounding();
    if (o == BUILDERMATH_FPCIEEEADD)
      op.core = new DMFloatFPCIEEEALU(uE, uF, r);
    else
      op.core = new DMFloatFPCALU(uE, uF, r);
    op.in = {ieee(wE, wF), code(3), ieee(y), code(3), code(1)};
    // The plain FPC sum grows by two fraction bits, (10, 24) giving (10, 26), while the IEEE
    // variant keeps the fraction width of x. The exponent width is unchanged in both.
    fpcResult(op, model, wE, o == BUILDERMATH_FPCIEEEADD ? wF : wF + 2);
    break;
  }
  case BUILDERMATH_FPCIEEEMUL:
  case BUILDERMATH_FPCMUL: {
    const FloatingPoint* y = fe.value(1);
    const int r = fe.rounding();
    if (o == BUILDERMATH_FPCIEEEMUL)
      op.core = new DMFloatFPCIEEEMul(uE, uF, r);
    else
      op.core = new DMFloatFPCMul(uE, uF, r);
    op.in = {ieee(wE, wF), ieee(y)};
    // The operands are IEEE-width values, so the product gains the two exponent bits of the FPC
    // form. The plain variant also gains a fraction bit: (8, 23) gives (10, 24), against (10, 23)
    // for the IEEE variant.
    fpcResult(op, model, wE + 2, o == BUILDERMATH_FPCIEEEMUL ? wF : wF + 1);
    break;
  }
  case BUILDERMATH_FPCNORM: {
    const int w = fe.outWidth();
    // One bit beyond the requested width is kept: a target of 23 gives a 24-bit fraction, from
    // which the cast to IEEE makes 23 bits.
    op.core = new DMFloatFPCNorm(uE, uF, static_cast<unsigned>(w + 1), fe.rounding());
    op.in = {ieee(wE, wF), code(3)};
    fpcResult(op, model, wE, w + 1);
    break;
  }
  }
  return op;
}

std::vector<Signal*> fpMathOnCModel(std::vector<Signal*>& inputs, Signal* enable, const std::string& name,
                                    BuilderFPMathTypes o, const std::vector<BuilderMathOptionsWValue>& options,
                                    CModel* model, const char* function) {
  const std::vector<CNet*> inNets = getCNets(inputs);
  const std::string base = uidStem(name, model);
  const std::string unitName = model->CreateLocalName(base, inputs[0]->basename());
  CNet* enableNet = enableNetOf(enable, model, "fpMathCommon");
  // This must agree with describeOperation, which gives two entries in out and types for the same
  // operations. The loops below index ports by op.out and types by the nets, so a mismatch would
  // leave a net without a type or a port without a net. The range test relies on the order of the
  // enumeration.
  const bool pair = o == BUILDERMATH_FPCASTIEEETOFPCIEEE || o == BUILDERMATH_FPCASTIEEETOFPC ||
                    (o >= BUILDERMATH_FPCASTFPCTOFPC && o <= BUILDERMATH_FPCNORM);
  std::vector<CNet*> outNets{new CNet(model)};
  if (pair) outNets.push_back(new CNet(model));

  const FrontEnd fe{inputs, options, function};
  const Operation op = describeOperation(fe, model, o);
  auto* unit = new CMathFunc(model, unitName, op.core, true);
  // Port i takes format i, and Connect receives the nets in the same order, so op.in has to list
  // the formats in the order of the inputs.
  for (std::size_t i = 0; i < op.in.size(); ++i) setPort(unit->getInPort(static_cast<int>(i)), op.in[i]);
  for (std::size_t k = 0; k < op.out.size(); ++k) setPort(unit->getOutPort(static_cast<int>(k)), op.out[k]);
  if (op.propagateEarly) unit->PropagateClocksAndWidths(nullptr);
  unit->Connect(outNets, inNets, enableNet);
  unit->PropagateClocksAndWidths(nullptr);

  std::vector<Signal*> outputs;
  // The output index is appended directly to the stem, so the stem q_uid7 gives the signals
  // q_uid70 and q_uid71.
  for (std::size_t j = 0; j < outNets.size(); ++j)
    outputs.push_back(new Signal(model, outNets[j], op.types[j], boost::str(boost::format("%s%d") % base % j),
                                 inputs[0]->basename()));
  return outputs;
}

// ---------------------------------------------------------------- fpMathCommon, design-kit model

struct KitBlock {
  // One row of the table that maps an operation to its design-kit block: the name of the instance
  // and the block type.
  const char* name;
  const vorsk::StaticString* type;
};

std::vector<Signal*> fpMathOnKit(std::vector<Signal*>& inputs, const std::string& name, BuilderFPMathTypes o,
                                 const std::vector<BuilderMathOptionsWValue>& options, vorsk::Model* model,
                                 const char* function) {
  // The table is indexed by the operation itself, so its twelve rows must follow the enumeration
  // from the division to the absolute value.
  static const KitBlock blocks[] = {
      {"divBlock", &vorsk::A_DIVIDE_BLOCK}, {"recipBlock", &vorsk::A_RECIPROCAL_BLOCK},
      {"sqrtBlock", &vorsk::A_SQRT_BLOCK},  {"asinBlock", &vorsk::A_ASIN_BLOCK},
      {"acosBlock", &vorsk::A_ACOS_BLOCK},  {"atanBlock", &vorsk::A_ATAN_BLOCK},
      {"sinpiBlock", &vorsk::A_SINPIX_BLOCK}, {"cospiBlock", &vorsk::A_COSPIX_BLOCK},
      {"sinBlock", &vorsk::A_SIN_BLOCK},    {"cosBlock", &vorsk::A_COS_BLOCK},
      {"floorBlock", &vorsk::A_FLOOR_BLOCK}, {"absBlock", &vorsk::A_ABS_BLOCK}};
  // Indexed by the distance from the first FPC cast, one entry for each of the ten FPC operations.
  // The add and multiply pairs share a text.
  static const char* const missing[] = {"Missing block in VORSK BUILDERMATH_FPCASTIEEETOFPCIEEE",
                                        "Missing block in BUILDERMATH_FPCASTFPCIEEETOIEEE",
                                        "Missing block in BUILDERMATH_FPCASTIEEETOFPC",
                                        "Missing block in BUILDERMATH_FPCASTFPCTOIEEE",
                                        "Missing block in BUILDERMATH_FPCASTFPCTOFPC",
                                        "Missing block in VORSK BUILDERMATH_FPCIEEEADD/BUILDERMATH_FPCIEEEMUL",
                                        "Missing block in VORSK BUILDERMATH_FPCIEEEADD/BUILDERMATH_FPCIEEEMUL",
                                        "Missing block in BUILDERMATH_FPCADD/BUILDERMATH_FPCMUL",
                                        "Missing block in BUILDERMATH_FPCADD/BUILDERMATH_FPCMUL",
                                        "Missing block in BUILDERMATH_FPCNORM"};
  // The input count as on the generation model, then the missing block of
  // the FPC operations.
  checkInputCount(o, static_cast<int>(inputs.size()), function);
  // Beyond this line the operation is one of the first twelve, which keeps the later read of the
  // block table in range.
  if (o > BUILDERMATH_ABS) refuse(nullptr, __LINE__, function, missing[o - BUILDERMATH_FPCASTIEEETOFPCIEEE]);
  // Every input on a kit wire before the block is placed.
  std::vector<vorsk::Wire*> wires;
  // The cast gives null for a signal that is not on a kit wire; the nulls are stored and refused
  // just below, before a block is created.
  for (Signal* s : inputs) wires.push_back(dynamic_cast<vorsk::Wire*>(s->getConnection()));
  if (o == BUILDERMATH_DIV) {
    vorsk::Wire* wX = wires[0];
    vorsk::Wire* wY = wires[1];
    if (!(wX != nullptr && wY != nullptr)) refuse("wX!=NULL && wY!=NULL", __LINE__, function);
  } else {
    // Checking the first wire is enough, since every operation left here except the division has
    // exactly one input.
    vorsk::Wire* w = wires[0];
    if (!(w != nullptr)) refuse("w!=NULL", __LINE__, function);
  }
  const KitBlock& kind = blocks[o];
  vorsk::Block* block = vorsk::Block::create(*model, kind.name);
  (*block)[vorsk::A_BLOCK_TYPE] = *kind.type;
  if (o <= BUILDERMATH_SQRT && hasOption(BUILDERMATH_OPT_CORRECT_ROUNDING, options))
    (*block)[vorsk::A_FLOAT_ROUNDING] = vorsk::A_CORRECT_ROUNDING;
  vorsk::Context* ctx = block->getContext();
  // Block inputs are keyed by number, so for a division wire 0 is the dividend and wire 1 the
  // divisor.
  for (std::size_t i = 0; i < wires.size(); ++i)
    (*block)[vorsk::PureValueRef(vorsk::NumberValue::get(static_cast<int>(i), ctx))] = *wires[i];
  vorsk::Wire* out = vorsk::Wire::create(*block, vorsk::PureValueRef(vorsk::A_PRIM_WIRE_OUT));
  // The result shares the type object of the first input, as the plain operations on a generation
  // model do.
  return {new Signal(model, out, inputs[0]->getType(), boost::str(boost::format("%s%d") % name % 0),
                     inputs[0]->basename())};
}

} // namespace

// ---------------------------------------------------------------- options and the front end

bool hasOption(std::int32_t key, std::vector<BuilderMathOptionsWValue> options) {
  // Presence alone counts: the value of an entry is ignored, which is why flag options are stored
  // with 0.
  for (const BuilderMathOptionsWValue& entry : options)
    if (entry.option == key) return true;
  return false;
}

// The first entry with the key wins if there are duplicates. A key that is absent ends the
// process, so callers test with hasOption or make sure of the entry first.
std::int32_t optionLookupValue(BuilderMathOptions key, std::vector<BuilderMathOptionsWValue> options) {
  for (const BuilderMathOptionsWValue& entry : options)
    if (entry.option == key) return entry.value;
  refuse(nullptr, __LINE__, __PRETTY_FUNCTION__, "Code should be unreachable");
}

std::vector<Signal*> fpMathCommon(std::vector<Signal*> inputs, Signal* enable, std::string name, BuilderFPMathTypes o,
                                  std::vector<BuilderMathOptionsWValue> options) {
  std::vector<Signal*>& v = inputs;
  // An empty list must be stopped here, because the code below takes the first model and the first
  // input without a test.
  if (!(v.size() > 0)) refuse("v.size()>0", __LINE__, __PRETTY_FUNCTION__);
  const bool valcm = validCModels(inputs);
  const bool valdm = validVORSKModels(inputs);
  // Exactly one kind of model must hold for the whole list. Signals from both kinds, or a null
  // among them, satisfy neither test; in the second case the message names the position of the
  // null.
  if (!((valcm) ^ (valdm)))
    refuse("(valcm) ^ (valdm)", __LINE__, __PRETTY_FUNCTION__, nullOperand("fpMathCommon", "inputs", inputs));
  if (!(name.size() > 0)) refuse("name.size()>0", __LINE__, __PRETTY_FUNCTION__);
  // From here the two paths share nothing but their arguments. The generation model builds a math
  // unit around a core, the kit model places a block; the enable is used on the first path.
  if (valcm) return fpMathOnCModel(inputs, enable, name, o, options, getCModels(inputs).front(), __PRETTY_FUNCTION__);
  return fpMathOnKit(inputs, name, o, options, getVORSKModels(inputs).front(), __PRETTY_FUNCTION__);
}

// ---------------------------------------------------------------- function builders

namespace {

// An option is switched on by being in the list, so a false flag must add no entry at all; an
// entry with the value 0 would still count as set.
std::vector<BuilderMathOptionsWValue> roundingFlags(bool correctRounding, bool subnormals) {
  std::vector<BuilderMathOptionsWValue> options;
  if (correctRounding) options.push_back({BUILDERMATH_OPT_CORRECT_ROUNDING, 0});
  if (subnormals) options.push_back({BUILDERMATH_OPT_SUBNORMALS, 0});
  return options;
}

// Serves the one-operand functions, which have a single output; front() is therefore the complete
// result.
Signal* single(Signal* x, Signal* enable, std::string name, BuilderFPMathTypes o,
               std::vector<BuilderMathOptionsWValue> options = {}) {
  return fpMathCommon({x}, enable, std::move(name), o, std::move(options)).front();
}

} // namespace

// The quotient x / y takes the type of x, also when the format of y differs.
Signal* fpDiv(Signal* x, Signal* y, Signal* enable, std::string name, bool correctRounding, bool subnormals) {
  return fpMathCommon({x, y}, enable, std::move(name), BUILDERMATH_DIV, roundingFlags(correctRounding, subnormals))
      .front();
}

Signal* fpRecip(Signal* x, Signal* enable, std::string name, bool correctRounding, bool subnormals) {
  return single(x, enable, std::move(name), BUILDERMATH_RECIP, roundingFlags(correctRounding, subnormals));
}

Signal* fpSqrt(Signal* x, Signal* enable, std::string name, bool correctRounding) {
  return single(x, enable, std::move(name), BUILDERMATH_SQRT, roundingFlags(correctRounding, false));
}

Signal* fpArcsinX(Signal* x, Signal* enable, std::string name) {
  return single(x, enable, std::move(name), BUILDERMATH_ASIN);
}

Signal* fpArccosX(Signal* x, Signal* enable, std::string name) {
  return single(x, enable, std::move(name), BUILDERMATH_ACOS);
}

Signal* fpArctanX(Signal* x, Signal* enable, std::string name) {
  return single(x, enable, std::move(name), BUILDERMATH_ATAN);
}

Signal* fpSinPiX(Signal* x, Signal* enable, std::string name) {
  return single(x, enable, std::move(name), BUILDERMATH_SINPIX);
}

Signal* fpCosPiX(Signal* x, Signal* enable, std::string name) {
  return single(x, enable, std::move(name), BUILDERMATH_COSPIX);
}

Signal* fpSinX(Signal* x, Signal* enable, std::string name) { return single(x, enable, std::move(name), BUILDERMATH_SIN); }

Signal* fpCosX(Signal* x, Signal* enable, std::string name) { return single(x, enable, std::move(name), BUILDERMATH_COS); }

Signal* fpFloor(Signal* x, Signal* enable, std::string name) {
  return single(x, enable, std::move(name), BUILDERMATH_FLOOR);
}

Signal* fpAbs(Signal* x, Signal* enable, std::string name) { return single(x, enable, std::move(name), BUILDERMATH_ABS); }

// ---------------------------------------------------------------- FPC builders

namespace {

// The option entry of an FPC rounding type.
BuilderMathOptionsWValue roundingEntry(std::int32_t rounding, const char* function) {
  // The inverse of FrontEnd::rounding: the code given here comes back there from the entry. Codes
  // outside 0 to 3 are refused.
  switch (rounding) {
  case 0:
    return {BUILDERMATH_OPT_ROUND_NEAREST, 0};
  case 1:
    return {BUILDERMATH_OPT_ROUND_DOWN, 0};
  case 2:
    return {BUILDERMATH_OPT_ROUND_UP, 0};
  case 3:
    return {BUILDERMATH_OPT_ROUND_ZERO, 0};
  default:
    refuse(nullptr, __LINE__, function, "Code should be unreachable");
  }
}

// Meant for operations that deliver two outputs, value first and code second; with one output the
// second access would be out of range.
FPCValuePair asPair(const std::vector<Signal*>& outputs) { return {outputs[0], outputs[1]}; }

} // namespace

FPCValuePair castIEEEToFPCIEEE(Signal* x, Signal* enable, std::string name) {
  return asPair(fpMathCommon({x}, enable, std::move(name), BUILDERMATH_FPCASTIEEETOFPCIEEE, {}));
}

Signal* castFPCIEEEToIEEE(FPCValuePair p, Signal* enable, std::string name) {
  // A cast to IEEE has one output, so the exception code ends here: the pair goes in and a single
  // number comes out.
  return fpMathCommon({p.first, p.second}, enable, std::move(name), BUILDERMATH_FPCASTFPCIEEETOIEEE, {})[0];
}

FPCValuePair castIEEEToFPC(Signal* x, Signal* enable, std::string name, std::int32_t fractionWidth) {
  // The width has to be sent as an option, because FrontEnd::outWidth refuses the operation
  // without it.
  return asPair(fpMathCommon({x}, enable, std::move(name), BUILDERMATH_FPCASTIEEETOFPC,
                             {{BUILDERMATH_OPT_OUT_WIDTH, fractionWidth}}));
}

FPCValuePair castFPCToFPC(FPCValuePair p, Signal* enable, std::string name, std::int32_t fractionWidth) {
  return asPair(fpMathCommon({p.first, p.second}, enable, std::move(name), BUILDERMATH_FPCASTFPCTOFPC,
                             {{BUILDERMATH_OPT_OUT_WIDTH, fractionWidth}}));
}

Signal* castFPCToIEEE(FPCValuePair p, Signal* enable, std::string name) {
  return fpMathCommon({p.first, p.second}, enable, std::move(name), BUILDERMATH_FPCASTFPCTOIEEE, {})[0];
}

FPCValuePair fpcIEEEAdd(FPCValuePair x, FPCValuePair y, Signal* op, Signal* enable, std::string name,
                        std::int32_t rounding) {
  // The code is translated before the common front end is entered, so an invalid rounding is
  // reported under this builder's name. The other FPC builders with a rounding argument do the
  // same.
  const BuilderMathOptionsWValue entry = roundingEntry(rounding, __PRETTY_FUNCTION__);
  // The order is fixed by describeOperation, which reads y at index 2 and gives the last port one
  // bit for op.
  return asPair(fpMathCommon({x.first, x.second, y.first, y.second, op}, enable, std::move(name),
                             BUILDERMATH_FPCIEEEADD, {entry}));
}

FPCValuePair fpcAdd(FPCValuePair x, FPCValuePair y, Signal* op, Signal* enable, std::string name,
                    std::int32_t rounding) {
  const BuilderMathOptionsWValue entry = roundingEntry(rounding, __PRETTY_FUNCTION__);
  return asPair(
      fpMathCommon({x.first, x.second, y.first, y.second, op}, enable, std::move(name), BUILDERMATH_FPCADD, {entry}));
}

FPCValuePair fpcIEEEMul(Signal* x, Signal* y, Signal* enable, std::string name, std::int32_t rounding) {
  const BuilderMathOptionsWValue entry = roundingEntry(rounding, __PRETTY_FUNCTION__);
  // x and y are single IEEE signals here, not pairs; the exception code first appears with the
  // product.
  return asPair(fpMathCommon({x, y}, enable, std::move(name), BUILDERMATH_FPCIEEEMUL, {entry}));
}

FPCValuePair fpcMul(Signal* x, Signal* y, Signal* enable, std::string name, std::int32_t rounding) {
  const BuilderMathOptionsWValue entry = roundingEntry(rounding, __PRETTY_FUNCTION__);
  return asPair(fpMathCommon({x, y}, enable, std::move(name), BUILDERMATH_FPCMUL, {entry}));
}

FPCValuePair fpcNorm(FPCValuePair p, Signal* enable, std::string name, FloatingPoint* target, std::int32_t rounding) {
  const BuilderMathOptionsWValue entry = roundingEntry(rounding, __PRETTY_FUNCTION__);
  // The target is dereferenced below for its fraction width, the one part of it that is used; the
  // exponent width of the result follows the input pair.
  if (target == nullptr) refuse("target!=NULL", __LINE__, __PRETTY_FUNCTION__, "fpcNorm: no target format was given");
  return asPair(fpMathCommon({p.first, p.second}, enable, std::move(name), BUILDERMATH_FPCNORM,
                             {{BUILDERMATH_OPT_OUT_WIDTH, static_cast<std::int32_t>(target->frac())}, entry}));
}

// ---------------------------------------------------------------- fixed-point reciprocal

namespace {

// Where a builder's operand lies: exactly one of a generation model and a
// design-kit model, exactly one of a net and a kit wire.
struct Placement {
  CModel* m = nullptr;
  vorsk::Model* mVORSK = nullptr;
  CNet* an = nullptr;
  vorsk::Wire* aw = nullptr;
};

Placement placementOf(Signal* x, const char* builder, const char* function) {
  if (x == nullptr) refuse("x!=NULL", __LINE__, function, std::string(builder) + ": no argument was given");
  Placement p;
  // The casts sort the signal by what it lies on. The model and the connection are tested
  // separately, so a signal must pass both tests with exactly one kind each.
  p.m = dynamic_cast<CModel*>(x->getModel());
  p.mVORSK = dynamic_cast<vorsk::Model*>(x->getModel());
  if (!((p.m != NULL) ^ (p.mVORSK != NULL))) refuse("(m!=NULL) ^ (mVORSK!=NULL)", __LINE__, function);
  p.an = dynamic_cast<CNet*>(x->getConnection());
  p.aw = dynamic_cast<vorsk::Wire*>(x->getConnection());
  if (!((p.an != NULL) ^ (p.aw != NULL))) refuse("(an!=NULL) ^ (aw!=NULL)", __LINE__, function);
  return p;
}

// fp(w, f): an unsigned fixed-point format.
FixedPoint ufix(int w, int f) { return FixedPoint(w, f, false); }

} // namespace

// Computes 1 / (1 + y) for a 52-bit fraction y as a 53-bit fraction. A table with a polynomial
// gives a first approximation r, then one Newton step forms 2r - (1 + y) r^2, whose relative error
// is the square of that of r. For y = 0.5 and r = 0.66 the step gives 1.32 - 1.5 * 0.4356 =
// 0.6666, against the exact 2/3.
Signal* fxpRecip(Signal* x, Signal* enable, std::string name) {
  const char* function = __PRETTY_FUNCTION__;
  const Placement p = placementOf(x, "fxpRecip", function);
  if (p.mVORSK) refuse(nullptr, __LINE__, function, "fxpRecip not implemented in VORSK");
  CModel* m = p.m;
  CNet* enableNet = enableNetOf(enable, m, "fxpRecip");
  if (x->fxp() == NULL)
    refuse("x->fxp()!=NULL", __LINE__, function, "fxpRecip: The input signal be in [0,1), having fixed-point semantic");
  const int wX = x->fxp()->width();
  // The datapath reads bits 51 to 0 of y by fixed indices.
  if (wX != 52)
    refuse("wX==52", __LINE__, function,
           "fxpRecip: the argument " + quoted(x) + " has " + std::to_string(wX) +
               " bits; the datapath reads a 52-bit fraction");
  m->CreateLocalName(uidStem(name, m), x->basename());
  vorsk::Fraction yType(wX, false);
  // The input may have any fixed-point format of 52 bits; its bits are read as a fraction in [0,
  // 1) whatever its own point was.
  Signal* y = reinterpret(x, &yType, "y");

  // First approximation: the coefficients of the row that the top bits of y
  // address, and the polynomial at the bits below them.
  std::vector<CNet*> coefficientNets{new CNet(m), new CNet(m), new CNet(m)};
  const bool fuse = m->getOptionValue(DMFxPTableGenerator::optionFuseCoefTables) == 1;
  auto* generator = new DMFxPTableGenerator(fuse, 28, 29, 2, "inv1o1pX.cache", "");
  auto* invTab = new CMathFunc(m, "invTab", generator, true);
  // The address width follows from the number of intervals of the generator, so the split of y
  // below adapts to the table instead of being fixed.
  const int a = static_cast<int>(simulation::bitsForAddr(generator->getIntervals()));
  FixedPoint addressType = ufix(a, 0);
  Signal* fracYAddr = range(y, 51, 52 - a, &addressType, "fracYAddr");
  auto* addrN = dynamic_cast<CNet*>(fracYAddr->getConnection());
  if (!(addrN != NULL)) refuse("addrN!=NULL", __LINE__, function);
  invTab->Connect(coefficientNets, {addrN}, enableNet);
  invTab->PropagateClocksAndWidths(nullptr);
  // The low bits keep their weight in y. With a = 8, for instance, bits 51 to 44 address the table
  // and the other 44 bits reach the polynomial as a value below 2^-8.
  FixedPoint reducedType = ufix(52 - a, 52);
  Signal* yPE = range(y, 51 - a, 0, &reducedType, "yPE");
  auto* resultNet = new CNet(m);
  // The evaluator is made for the coefficient format of the generator, so the two must be built as
  // a pair, table first.
  auto* evaluator = new DMFxPPolynomialEvaluator(yPE->fxp(), generator->getCoefFormat());
  auto* invPE = new CMathFunc(m, "invPE", evaluator, true);
  connectPolyEval(invPE, resultNet, static_cast<CNet*>(yPE->getConnection()), coefficientNets, enableNet);
  invPE->PropagateClocksAndWidths(nullptr);
  Signal* invYExt =
      new Signal(m, resultNet, owned(m, new FixedPoint(*evaluator->getOutputFormat())), "invYExt", x->basename());

  // r: the 29 leading fraction bits; r's top bit (1/2) is taken as set.
  const int f = invYExt->fxp()->fraction();
  FixedPoint rType = ufix(29, 29);
  // Bit 28 of this slice weighs 1/2 and bit 0 weighs 2^-29. The square below assumes bit 28 to be
  // set, while 2r reads it as it is, so both agree only for an approximation in [1/2, 1).
  Signal* invY = range(invYExt, f - 1, f - 29, &rType, "invY");
  Signal* invY27 = of(invY, 27, "invY27");
  FixedPoint lType = ufix(27, 29);
  Signal* invY26to0 = range(invY, 26, 0, &lType, "invY26to0");
  FixedPoint tType = ufix(28, 29);
  Signal* invY27to0T2 = range(invY, 27, 0, &tType, "invY27to0T2");
  vorsk::Signed signedBit(1);
  // A single bit read as signed is 0 or -1. Extended to the width of L it becomes all zeros or all
  // ones, so the And gives b27 * L.
  Signal* signedY27 = reinterpret(invY27, &signedBit, "signedY27");
  Signal* invY26to0T27 = And(invY26to0, signedY27, enable, "invY26to0T27");
  FixedPoint halfLType = ufix(27, 30);
  // The same bits with one more fraction bit are worth half as much, which supplies the term b27
  // L/2 without a shift.
  Signal* invY26to0T27T2 = reinterpret(invY26to0T27, &halfLType, "invY26to0T27T2");
  vorsk::Unsigned twoBits(2);
  // Binary 10 on top of the concatenation: in a format of 57 bits with 58 fraction bits its
  // leading bit weighs 1/4, the next bit is 0, and b27 lands on the weight 1/16.
  Signal* sCst = constant(m, &twoBits, std::int64_t{2}, "sCst", x->basename());
  Signal* invY27TinvY27 = conc(sCst, invY27, "invY27TinvY27");
  Signal* sum1 = add(invY27to0T2, invY26to0T27T2, enable, "sum1");
  // Squaring the low 27 bits is the one multiplication that r^2 needs; the other terms are wiring
  // and two additions. For r = 0.875, b27 = 1 and L = 1/8 give 1/4 + 3/8 + 1/16 + 1/16 + 1/64 =
  // 0.765625, which is 0.875^2.
  Signal* squarer27 = mult(invY26to0, invY26to0, enable, "squarer27");
  Signal* tConc = conc(invY27TinvY27, squarer27, "tConc");
  FixedPoint rReintType = ufix(57, 58);
  Signal* rReint = reinterpret(tConc, &rReintType, "rReint");
  // r^2 = 1/4 + t + t^2 with t = r - 1/2 = b27/4 + L and t^2 = b27/16 +
  // b27 L/2 + L^2.
  Signal* invYSqrFull = add(rReint, sum1, enable, "invYSqrFull");
  FixedPoint squareType = ufix(58, 58);
  // r is below 1 and so is its square, so 58 fraction bits hold it and the carry positions of the
  // sum can be dropped.
  Signal* invYSqr = range(invYSqrFull, 57, 0, &squareType, "invYSqr");
  Signal* fxpYFull = addLeadingOne(y, "fxpYFull");
  Signal* yTInvYSqr = truncMult(invYSqr, fxpYFull, 57, enable, "yTInvYSqr", true);
  FixedPoint twiceRType = ufix(29, 28);
  // The 29 bits are read with 28 fraction bits, which makes them 2r.
  Signal* invYT2t = reinterpret(invY, &twiceRType, "invYT2t");
  // One unit in the last place of the truncated product is added to 2r before the subtraction, so
  // the cut that follows acts on a slightly raised value.
  Signal* rndBit = ulp(yTInvYSqr, "rndBit");
  Signal* invYT2RndBit = add(invYT2t, rndBit, enable, "invYT2RndBit");
  Signal* invYDPSub = sub(invYT2RndBit, yTInvYSqr, enable, "invYDPSub");
  // The slice starts just below the point and is 53 bits long. The integer bit at position g is
  // not part of it, which is why it is tested separately.
  const int g = invYDPSub->fxp()->fraction();
  FixedPoint resultType = ufix(wX + 1, wX + 1);
  Signal* cut = range(invYDPSub, g - 1, g - 53, &resultType, "invYDPCut");
  // Next to y = 0 the step reaches 1 (1 + 2^-56 at y = 0), which has no
  // place in 53 fraction bits: the largest fraction, 1 - 2^-53, within
  // the bound of 1 (its cut alone wrapped to 0).
  Signal* reachesOne = of(invYDPSub, g, "invYDPReachesOne");
  Signal* largest = constant(m, &resultType, std::string(53, '1'), "invYDPLargest", x->basename());
  return mux(cut, largest, reachesOne, enable, "invYDP");
}

// ---------------------------------------------------------------- range reduction and FPLib

std::int32_t rangeReductionFractionWidth(std::int32_t wE, std::int32_t wF) {
  // This uses the same plan as fpRangeReduction, so a caller can learn the fraction width of the
  // reduced value before building the datapath.
  return nomora::trigonometricReduction(static_cast<unsigned>(wE), static_cast<unsigned>(wF)).fractionWidth;
}

Signal* fpRangeReduction(Signal* x, Signal* enable, std::string) {
  const char* function = __PRETTY_FUNCTION__;
  // The placement is not used; the call is made for its refusals of a null argument or one with no
  // clear model or connection.
  placementOf(x, "fpRangeReduction", function);
  const FloatingPoint* format = floatOperand(x, "fpRangeReduction", "the argument");
  // The kernel keeps nothing of the core or its option: the builders copy
  // every format they are given. Both are freed when the datapath is built.
  auto core = std::make_unique<DMFloatRangeReduction>(format->exp(), format->frac());
  // Its users read the exponent as signed: a reduced value below the normal
  // numbers keeps its exponent's low bits instead of becoming +0.
  core->m_flushBelowNormal = false;
  // Shift, guard bits and output width come from one plan for this format and belong together;
  // changing one alone would break the match with rangeReductionFractionWidth or with the kernel's
  // alignment.
  const nomora::TrigonometricReduction reduction = nomora::trigonometricReduction(format->exp(), format->frac());
  core->m_shift = reduction.shift;
  core->m_guardBits = reduction.guard;
  auto width = std::make_unique<vorsk::FunctionGenerationOptionValue<int>>(vorsk::FUNC_GEN_OPT_RANGE_RED_WFOUT,
                                                                           reduction.fractionWidth);
  std::vector<Signal*> outputs;
  {
    // The option list holds a plain pointer to width. The inner block ends the list while width
    // still exists, and both outlast the kernel call.
    vorsk::FunctionGenerationOptions options;
    options.mOptions.push_back(width.get());
    core->decomposeKernel(outputs, {x}, enable, options);
  }
  if (outputs.empty())
    refuse("os.size()>0", __LINE__, function, "fpRangeReduction: the range-reduction kernel gave no result");
  return outputs.front();
}

Signal* convertIEE754ToFPLib(Signal* a, Signal* enable, std::string name, bool flag) {
  const char* function = __PRETTY_FUNCTION__;
  if (a == nullptr) refuse("a!=NULL", __LINE__, function, "convertIEE754ToFPLib: no operand was given");
  const FloatingPoint* fpA = a->fp();
  if (!fpA) refuse("fpA", __LINE__, function);
  // An operand already in the FPLib encoding is returned as it is: the same signal, without the
  // new name.
  if (dynamic_cast<const vorsk::FPLib*>(fpA)) return a;
  // Code 1 (normal) unless a flag is set; NaN over infinity over zero.
  const std::vector<Signal*> exceptions = getExceptions(a, enable, !flag, false);
  // NaN is the top bit, then infinity, then zero. The table gives code 0 for index 1, code 2 for
  // indices 2 and 3, and code 3 from index 4 up, so a higher flag overrides the lower ones.
  Signal* index = conc(exceptions[3], exceptions[2], exceptions[0], "concExc");
  vorsk::Unsigned codeType(2);
  Signal* excREnc = table(index, std::vector<std::int64_t>{1, 0, 2, 2, 3, 3, 3, 3}, &codeType, enable, "excREnc", false);
  vorsk::Unsigned bitsType(fpA->width());
  Signal* ra = reinterpret(a, &bitsType, "ra");
  vorsk::FPLib resultType(fpA->exp(), fpA->frac());
  // The code goes above the unchanged IEEE bits, so a 32-bit single becomes 34 bits. With flag set
  // a subnormal is not counted as a zero and keeps code 1.
  return conc(excREnc, ra, name, &resultType);
}

// ---------------------------------------------------------------- dot product

namespace {

// The format of dA[0], which every port and node takes: an operand of
// another format (or not floating point) is refused.
const FloatingPoint* commonFormat(const std::vector<Signal*>& dA, const std::vector<Signal*>& dB,
                                  const char* function) {
  // The first operand is checked separately because its widths are read by the caller. For the
  // others the comparison of formats is enough: an operand that is not floating point differs from
  // it and is refused too.
  const FloatingPoint* first = floatOperand(dA[0], "hardDotProduct", "dA[0]");
  const mqx::Format format = mqx::Format::of(first);
  for (const auto& [list, label] : {std::pair{&dA, "dA["}, std::pair{&dB, "dB["}})
    for (std::size_t k = 0; k < list->size(); ++k) {
      const Signal* s = (*list)[k];
      const mqx::Format other = mqx::Format::of(s->getType());
      if (!(other == format))
        refuse("format==dA[0]->format", __LINE__, function,
               "hardDotProduct: " + std::string(label) + std::to_string(k) + "] " + quoted(s) + " is " +
                   other.toString() + ", dA[0] is " + format.toString());
    }
  return first;
}

} // namespace

Signal* hardDotProduct(std::vector<Signal*> dA, std::vector<Signal*> dB, Signal* enable, std::string name) {
  const char* function = __PRETTY_FUNCTION__;
  if (!(dA.size() > 0)) refuse("dA.size()>0", __LINE__, function);
  if (!(dB.size() > 0)) refuse("dB.size()>0", __LINE__, function);
  const bool valcm = validCModels(dA) && validCModels(dB);
  const bool valdm = validVORSKModels(dA) && validVORSKModels(dB);
  // Equal lengths are required before the operands are paired; the loops below index both lists
  // with the same k.
  if (!(dA.size() == dB.size())) refuse("dA.size()==dB.size()", __LINE__, function);
  if (!((valcm) ^ (valdm))) {
    // The first list is searched before the second. If neither holds a null, the operands lie on
    // different kinds of models or more than one model, and the refusal carries no message.
    std::string message = nullOperand("hardDotProduct", "dA", dA);
    if (message.empty()) message = nullOperand("hardDotProduct", "dB", dB);
    refuse("(valcm) ^ (valdm)", __LINE__, function, message);
  }
  // This dereferences the operands, so it has to stay after the check above that rules out nulls.
  const FloatingPoint* format = commonFormat(dA, dB, function);
  const unsigned wE = format->exp(), wF = format->frac();
  const int n = static_cast<int>(dA.size());

  if (valcm) {
    CModel* m = getCModels(dA).front();
    const std::string stem = uidStem(name, m);
    const std::string localName = m->CreateLocalName(stem, dA[0]->basename());
    CNet* enableNet = enableNetOf(enable, m, "hardDotProduct");
    if (m->getOptionValue(synthOption::forceCombinational) != 0) {
      // The products, then levels of pairwise sums; an odd last element is
      // carried up to the next level.
      std::vector<Signal*> level;
      for (int k = 0; k < n; ++k)
        level.push_back(fpMul(dA[static_cast<std::size_t>(k)], dB[static_cast<std::size_t>(k)], enable,
                              name + "mult_" + std::to_string(k), true, false));
      // Five products take three levels: two sums and the carried product leave 3 values, one sum
      // and the carried value leave 2, the last sum leaves 1. A single product skips the loop and
      // is returned directly. Depth and position in the name keep the adders apart.
      for (int depth = 1; level.size() > 1; ++depth) {
        std::vector<Signal*> next;
        for (std::size_t j = 0; j < level.size() / 2; ++j)
          next.push_back(fpAdd(level[2 * j], level[2 * j + 1], enable,
                               boost::str(boost::format("%s_add_tree_%d_%d") % name % depth % j), true, false));
        if (level.size() % 2) next.push_back(level.back());
        level = std::move(next);
      }
      return level.front();
    }
    auto* unit = new CFP_ScalarProduct(m, localName, n, false);
    auto* outNet = new CNet(m);
    unit->Connect(outNet, enableNet, getCNets(dA), getCNets(dB));
    // The ports alternate, a0, b0, a1, b1 and so on, so pair k lies 2k after the first pair; its
    // two ports take the common format.
    for (int k = 0; k < n; ++k) {
      unit->getInPort(CFP_ScalarProduct::I_A0 + 2 * k)->setIEEE(static_cast<int>(wE), static_cast<int>(wF));
      unit->getInPort(CFP_ScalarProduct::I_B0 + 2 * k)->setIEEE(static_cast<int>(wE), static_cast<int>(wF));
    }
    unit->getOutPort(CFP_ScalarProduct::O_Q)->setIEEE(static_cast<int>(wE), static_cast<int>(wF));
    unit->PropagateClocksAndWidths(nullptr);
    // The type is created anew and adopted by the model, so the result does not depend on the type
    // object of an operand.
    return new Signal(m, outNet, owned(m, new FloatingPoint(wE, wF)), stem, dA[0]->basename());
  }

  // Design-kit model: the two operand vectors packed, then the scalar
  // product of the packs.
  vorsk::Model* ka = getVORSKModels(dA).front();
  vorsk::Model* kb = getVORSKModels(dB).front();
  const auto wiresOf = [&](const std::vector<Signal*>& list, const char* label) {
    std::vector<vorsk::Wire*> wires;
    for (std::size_t k = 0; k < list.size(); ++k) {
      // A signal on a net instead of a kit wire would give null here, and pack dereferences each
      // wire.
      auto* w = dynamic_cast<vorsk::Wire*>(list[k]->getConnection());
      if (w == nullptr)
        refuse("w!=NULL", __LINE__, function,
               "hardDotProduct: " + std::string(label) + std::to_string(k) + "] " + quoted(list[k]) +
                   " is not on a kit wire");
      wires.push_back(w);
    }
    return wires;
  };
  const std::vector<vorsk::Wire*> aWires = wiresOf(dA, "dA[");
  const std::vector<vorsk::Wire*> bWires = wiresOf(dB, "dB[");
  const auto pack = [](vorsk::Model& model, const std::string& blockName, const std::vector<vorsk::Wire*>& wires) {
    vorsk::Block* block = vorsk::Block::create(model, blockName);
    (*block)[vorsk::A_BLOCK_TYPE] = vorsk::A_VPACK_BLOCK;
    vorsk::Context* ctx = block->getContext();
    // Element k of a vector goes to input k of its pack. Both packs use this numbering, which
    // keeps a[k] and b[k] together in the scalar product.
    for (std::size_t k = 0; k < wires.size(); ++k)
      (*block)[vorsk::PureValueRef(vorsk::NumberValue::get(static_cast<int>(k), ctx))] = *wires[k];
    return vorsk::Wire::create(*block, vorsk::PureValueRef(vorsk::A_VPACK_WIRE_OUT));
  };
  vorsk::Wire* wireA = pack(*ka, name + "_vpack_a", aWires);
  vorsk::Wire* wireB = pack(*kb, name + "_vpack_b", bWires);
  // The product block and the result signal are created on the model of the first list.
  vorsk::Block* product = vorsk::Block::create(*ka, name + "_scalarProductBlock");
  (*product)[vorsk::A_BLOCK_TYPE] = vorsk::A_SCALAR_PRODUCT_BLOCK;
  (*product)[vorsk::A_FLOAT_ROUNDING] = vorsk::A_CORRECT_ROUNDING;
  vorsk::Context* ctx = product->getContext();
  // Fused (code 5): the generation's float decomposition keeps the block
  // whole for the scalar-product factory, which builds it on the hard
  // nodes; decomposed, its FPLib multipliers have no factory and the
  // design-kit flow could not generate the hard three-dimensional
  // hypotenuse.
  (*product)[vorsk::A_FUSED_DATAPATH] = vorsk::PureValueRef(vorsk::NumberValue::get(5, ctx));
  (*product)[vorsk::PureValueRef(vorsk::NumberValue::get(0, ctx))] = *wireA;
  (*product)[vorsk::PureValueRef(vorsk::NumberValue::get(1, ctx))] = *wireB;
  vorsk::Wire* out = vorsk::Wire::create(*product, vorsk::PureValueRef(vorsk::A_PRIM_WIRE_OUT));
  // A kit model keeps no types for its signals, nor do they own theirs:
  // one result type per format for the process.
  static std::map<std::pair<unsigned, unsigned>, std::unique_ptr<FloatingPoint>> resultTypes;
  // The lookup inserts an empty pointer the first time a format is asked for, and the next line
  // fills it; later calls reuse the object. It lives on the heap, so signals that point to it are
  // not disturbed when the map grows.
  std::unique_ptr<FloatingPoint>& type = resultTypes[{wE, wF}];
  if (!type) type = std::make_unique<FloatingPoint>(wE, wF);
  return new Signal(ka, out, type.get(), name, dA[0]->basename());
}
