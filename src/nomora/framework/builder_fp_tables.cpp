// The builders of polynomial evaluators and coefficient tables.

#include <memory>

#include <boost/format.hpp>

#include "mqx_common/builders.h"
#include "mqx_common/netlist.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/fused/hw_fp_fused_horner.h"
#include "nomora/framework/hw_fxp_polynomial_evaluator.h"
#include "simulation/amath.h"
#include "util/zarn_assert.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"
#include "vorsk/wire.h"

namespace {

using vorsk::FixedPoint;

// Passes null rather than an empty string when there is no detail text. The line and function come
// from the caller, so the message points at the failed check and not at this helper. Since it
// never returns, code after a check may rely on the condition without an else.
[[noreturn]] void restriction(const char* expression, unsigned line, const char* function, const std::string& text) {
  zarn_assert_handler(expression, __FILE__, line, function, text.empty() ? nullptr : text.c_str());
}

// Where an operand lies: exactly one of a generation model and a design-kit
// model, exactly one of a net and a kit wire.
struct Operand {
  // Non-null selects the generation path in the builders below; mVORSK is then null, because
  // checkOperand refuses both set and both missing.
  CModel* m = nullptr;
  vorsk::Model* mVORSK = nullptr;
  CNet* an = nullptr;
  vorsk::Wire* aw = nullptr;
};

// Finds the model and the connection of a, which must not be null since it is dereferenced here.
// Each pair is tested with an exclusive or, so an operand with neither or with both is refused.
// Builders call this first and choose their path from the result.
Operand checkOperand(vorsk::Signal* a, const char* function) {
  Operand op;
  op.m = getCModels({a}).front();
  op.mVORSK = getVORSKModels({a}).front();
  if (!((op.m != nullptr) ^ (op.mVORSK != nullptr))) restriction("(m!=NULL) ^ (mVORSK!=NULL)", __LINE__, function, "");
  op.an = dynamic_cast<CNet*>(a->getConnection());
  op.aw = dynamic_cast<vorsk::Wire*>(a->getConnection());
  if (!((op.an != nullptr) ^ (op.aw != nullptr))) restriction("(an!=NULL) ^ (aw!=NULL)", __LINE__, function, "");
  return op;
}

// The net of the enable signal, or the model's own enable net.
CNet* enableNetOf(vorsk::Signal* enable, CModel* model, const char* builder) {
  // Only a null signal selects the default. A signal that is given but does not lie on a net is
  // refused below instead of being replaced by the default.
  if (!enable) return model->GetEnableNet();
  auto* net = dynamic_cast<CNet*>(enable->getConnection());
  // The cast alone would accept a net of another generation model, so the model is compared too.
  // The null test comes first and skips that lookup when there is no net.
  if (!net || getCModels({enable}).front() != model)
    restriction("enableN!=NULL", __LINE__, builder,
                std::string(builder) + ": the enable '" + enable->name() + "' is not a net of the operand's model");
  return net;
}

// A new format owned by the model.
FixedPoint* modelFormat(CModel* model, FixedPoint* format) {
  // The downcast holds because the object handed in is itself a FixedPoint; it relies on adoptType
  // giving back that same object.
  return static_cast<FixedPoint*>(model->adoptType(format));
}

// Gives callers a format they can dereference without a further test; the builder's name serves
// only the message.
FixedPoint* fixedArgument(vorsk::Signal* x, const char* builder) {
  FixedPoint* format = x->fxp();
  if (!format)
    restriction("x->fxp()!=NULL", __LINE__, builder,
                std::string(builder) + ": the argument '" + x->name() + "' is not fixed point");
  return format;
}

} // namespace

// ---------------------------------------------------------------- polynomials

vorsk::Signal* polyEval(CoeffTableSignalBus* bus, vorsk::Signal* x, vorsk::Signal* enable, std::string name) {
  const Operand op = checkOperand(x, __PRETTY_FUNCTION__);
  // No condition text is passed because no operand could satisfy a test here: the whole path is
  // refused, before the bus is even looked at.
  if (op.mVORSK) restriction(nullptr, __LINE__, __PRETTY_FUNCTION__, "polyEval not implemented in VORSK");
  CModel* model = op.m;
  if (!bus) restriction("bus!=NULL", __LINE__, __PRETTY_FUNCTION__, "polyEval: no coefficient bus was given");
  const FixedPoint* xFormat = fixedArgument(x, "polyEval");
  // The bit counts go into signed long, so the comparisons and bit positions below are not
  // computed in the unsigned type of the bus fields.
  const long w = xFormat->width();
  const long addressBits = bus->addressBits, usedBits = bus->usedInputBits;
  // Keeps the slice taken below inside x: its width usedBits - addressBits and its lowest bit w -
  // usedBits cannot be negative.
  if (usedBits < addressBits || usedBits > w)
    restriction("addressBits<=usedInputBits<=width(x)", __LINE__, __PRETTY_FUNCTION__,
                "polyEval: " + std::to_string(usedBits) + " used bits with " + std::to_string(addressBits) +
                    " address bits of an argument of " + std::to_string(w) + " bits");
  // The formats set the number of coefficients. Surplus signals are accepted and ignored, while
  // too few would make the loop read past the end of the signal list.
  if (bus->coefficients.size() < bus->coefficientFormats.size())
    restriction("coefficients.size()>=coefficientFormats.size()", __LINE__, __PRETTY_FUNCTION__,
                "polyEval: " + std::to_string(bus->coefficients.size()) + " coefficient signals for " +
                    std::to_string(bus->coefficientFormats.size()) + " coefficient formats");
  std::vector<CNet*> coefficientNets;
  for (std::size_t i = 0; i < bus->coefficientFormats.size(); ++i) {
    vorsk::Signal* c = bus->coefficients[i];
    // A null coefficient becomes a null net, and the test below then stops before asking for the
    // model of a null signal.
    auto* net = c ? dynamic_cast<CNet*>(c->getConnection()) : nullptr;
    if (!net || getCModels({c}).front() != model)
      restriction("coefficientN!=NULL", __LINE__, __PRETTY_FUNCTION__,
                  "polyEval: coefficient " + std::to_string(i) + " is not a signal of the argument's model");
    coefficientNets.push_back(net);
  }
  CNet* enableNet = enableNetOf(enable, model, "polyEval");

  // The bits of x below its address bits, weighted as the fraction they are.
  FixedPoint* reducedFormat =
      modelFormat(model, new FixedPoint(static_cast<int>(usedBits - addressBits), static_cast<int>(usedBits), false));
  // With w = 52, addressBits = 8 and usedBits = 40 this takes bits 43 down to 12: 32 bits with 40
  // fraction bits. The value is therefore below 2^-8, the span of one table row.
  vorsk::Signal* zP =
      range(x, static_cast<int>(w - addressBits - 1), static_cast<int>(w - usedBits), reducedFormat, "zP" + name);
  auto* zPN = dynamic_cast<CNet*>(zP->getConnection());
  if (zPN == nullptr) restriction("zPN!=NULL", __LINE__, __PRETTY_FUNCTION__, "");

  // The evaluator plans its output format; it stays ours until the checks on
  // that format pass, so a refusal leaves nothing allocated behind.
  auto core = std::make_unique<DMFxPPolynomialEvaluator>(reducedFormat, bus->coefficientFormats);
  const FixedPoint* outFormat = core->getOutputFormat();
  const int f = outFormat->fraction();
  if (static_cast<long>(bus->resultBits) > f) {
    const std::string text = "polyEval: " + std::to_string(bus->resultBits) +
                             " result bits of an evaluator output with " + std::to_string(f) + " fraction bits";
    // Freed by hand because restriction does not come back to the end of this scope. The text is
    // built beforehand, and outFormat, obtained from the core, must not be used after this point.
    core.reset();
    restriction("resultBits<=fraction(output)", __LINE__, __PRETTY_FUNCTION__, text);
  }
  auto* outNet = new CNet(model);
  // The unit owns its core from here on.
  auto* unit = new CMathFunc(model, "polyEval" + name, core.release(), true);
  connectPolyEval(unit, outNet, zPN, coefficientNets, enableNet);
  unit->PropagateClocksAndWidths(nullptr);
  // The signal gets its own copy of the format, adopted by the model, so its type does not depend
  // on the object the core returned.
  auto* out = new vorsk::Signal(model, outNet, modelFormat(model, new FixedPoint(*outFormat)), "polyEvalSigName",
                                x->basename());
  vorsk::Fraction resultType(static_cast<int>(bus->resultBits), false);
  // With f = 60 and resultBits = 53 this selects bits 59 down to 7. Bits at position f and above
  // are dropped, so only the fraction remains, and the low 7 bits are cut off without rounding.
  return range(out, f - 1, f - static_cast<int>(bus->resultBits), &resultType, "polyEvalSig" + name);
}

vorsk::Signal* polynomialEvaluator(vorsk::Signal* x, std::vector<vorsk::Signal*> coefficients, vorsk::Signal* enable,
                                   std::string) {
  const Operand op = checkOperand(x, __PRETTY_FUNCTION__);
  CModel* model = op.m;
  // On a design-kit model the enable signal is not looked at, and the kernel call below gets none.
  CNet* enableNet = model ? enableNetOf(enable, model, "polynomialEvaluator") : nullptr;
  FixedPoint* xFormat = fixedArgument(x, "polynomialEvaluator");
  // Filled in coefficient order, so entry k of formats and of nets belongs to the coefficient of
  // x^k.
  std::vector<FixedPoint*> formats;
  std::vector<CNet*> nets;
  for (auto i = coefficients.begin(); i != coefficients.end(); ++i) {
    if ((*i) == nullptr) restriction("(*i)!=NULL", __LINE__, __PRETTY_FUNCTION__, "");
    if ((*i)->fxp() == nullptr) restriction("(*i)->fxp()!=NULL", __LINE__, __PRETTY_FUNCTION__, "");
    formats.push_back((*i)->fxp());
    if (model) {
      auto* n = dynamic_cast<CNet*>((*i)->getConnection());
      if (n == nullptr) restriction("n!=NULL", __LINE__, __PRETTY_FUNCTION__, "");
      nets.push_back(n);
    } else {
      // Only the kind of connection is checked. The wire is not kept, since the kernel takes the
      // signals themselves.
      auto* wi = dynamic_cast<vorsk::Wire*>((*i)->getConnection());
      if (wi == nullptr) restriction("wi!=NULL", __LINE__, __PRETTY_FUNCTION__, "");
    }
  }
  if (model) {
    auto* outNet = new CNet(model);
    auto* core = new DMFxPPolynomialEvaluator(xFormat, formats);
    auto* unit = new CMathFunc(model, "invPolyEval", core, true);
    connectPolyEval(unit, outNet, op.an, nets, enableNet);
    unit->PropagateClocksAndWidths(nullptr);
    // The core is still asked for its format after being handed to the unit, so it has to stay
    // alive until here. Unlike polyEval, the whole output is returned, with no slice taken.
    return new vorsk::Signal(model, outNet, modelFormat(model, new FixedPoint(*core->getOutputFormat())), "peOut",
                             x->basename());
  }
  // On a design-kit model the datapath is the kernel's, built on the kit
  // signals. The kit builders give every signal a type of the kit model's
  // own, so nothing they build points into the core: it is freed here.
  const auto core = std::make_unique<DMFxPPolynomialEvaluator>(xFormat, formats);
  // The kernel's input order is the argument first, then the coefficients from k = 0 upward.
  std::vector<vorsk::Signal*> inputs{x};
  inputs.insert(inputs.end(), coefficients.begin(), coefficients.end());
  std::vector<vorsk::Signal*> outputs;
  vorsk::FunctionGenerationOptions options;
  core->decomposeKernel(outputs, inputs, nullptr, options);
  return outputs.front();
}

vorsk::Signal* fpHornerReducedExpert(vorsk::Signal* x, vorsk::Signal* enable, std::string name,
                                     std::vector<std::vector<mpfr_ptr>> coefficients, int maxCS, int guardBits,
                                     bool pOut, bool pIn, int maxInExp) {
  const Operand op = checkOperand(x, __PRETTY_FUNCTION__);
  if (op.mVORSK) restriction(nullptr, __LINE__, __PRETTY_FUNCTION__, "FPHornerReducedExpert not implemented in VORSK");
  CModel* model = op.m;
  vorsk::FloatingPoint* type = x->fp();
  if (!type)
    restriction("x->fp()!=NULL", __LINE__, __PRETTY_FUNCTION__,
                "fpHornerReducedExpert: the argument '" + x->name() + "' is not floating point");
  auto* outNet = new CNet(model);
  const unsigned wE = type->exp(), wF = type->frac();
  CNet* enableNet = enableNetOf(enable, model, "fpHornerReducedExpert");
  auto* core = new DMFloatFusedHorner(coefficients, wE, wF, true, maxCS, guardBits, pOut, pIn, maxInExp);
  auto* unit = new CMathFunc(model, "fpFusedHornerTest", core, true);
  // Input and output ports both get x's exponent and fraction widths, set before the nets are
  // connected.
  unit->getInPort(0)->setIEEE(static_cast<int>(wE), static_cast<int>(wF));
  unit->getOutPort(0)->setIEEE(static_cast<int>(wE), static_cast<int>(wF));
  unit->Connect({outNet}, {op.an}, enableNet);
  unit->PropagateClocksAndWidths(nullptr);
  // The result shares x's type object instead of copying it, so that type must live as long as
  // this signal. The caller's name enters only the signal's name; the unit's name is fixed.
  return new vorsk::Signal(model, outNet, x->getType(), "polyEvalFP" + name, x->basename());
}

// ---------------------------------------------------------------- coefficient tables

TableGeneratorOptions::TableGeneratorOptions(TabGenParams params, bool generatorFlag, std::string tableName)
    : params{params}, generatorFlag(generatorFlag), tableNames{std::move(tableName)} {}

// The two list lengths are not compared here; tableGenerator refuses a mismatch when the options
// are used.
TableGeneratorOptions::TableGeneratorOptions(std::vector<TabGenParams> params, bool generatorFlag,
                                             std::vector<std::string> tableNames)
    : params(std::move(params)), generatorFlag(generatorFlag), tableNames(std::move(tableNames)) {}

TableGeneratorOptions::TableGeneratorOptions(const TableGeneratorOptions& other) = default;
TableGeneratorOptions& TableGeneratorOptions::operator=(const TableGeneratorOptions& other) = default;
TableGeneratorOptions::~TableGeneratorOptions() = default;

// Holds bare pointers and has no destructor of its own, so deleting the output leaves the
// coefficient signals untouched.
TableGeneratorOutput::TableGeneratorOutput(std::vector<vorsk::Signal*> coefficients, std::int32_t addressBits)
    : coefficients(std::move(coefficients)), addressBits(addressBits) {}

TableGeneratorOutput* tableGenerator(vorsk::Signal* y, vorsk::Signal* enable, TableGeneratorOptions options,
                                     std::string name) {
  const Operand op = checkOperand(y, __PRETTY_FUNCTION__);
  // The test for an empty list also protects the later params.front(), which supplies the degree.
  if (options.params.empty() || options.params.size() != options.tableNames.size())
    restriction("params.size()==tableNames.size()", __LINE__, __PRETTY_FUNCTION__,
                "tableGenerator: " + std::to_string(options.params.size()) + " table requests for " +
                    std::to_string(options.tableNames.size()) + " cache files; one request per file, at least one");
  CModel* model = op.m;
  if (!model) {
    // On a design-kit model the memories are the kernel's, built on the kit
    // signals with types of the kit model's own: the core is freed here.
    const auto core =
        std::make_unique<DMFxPTableGenerator>(options.generatorFlag, options.params, options.tableNames);
    // The address width follows from the core's interval count, so the core has to be built before
    // the address can be cut from y.
    const int a = static_cast<int>(simulation::bitsForAddr(core->getIntervals()));
    vorsk::Unsigned addressType(a);
    vorsk::Signal* address = topRange(y, a, &addressType, "yAddr");
    std::vector<vorsk::Signal*> outputs;
    vorsk::FunctionGenerationOptions generation;
    // The enable argument plays no part on this path; the kernel sees only the address.
    core->decomposeKernel(outputs, {address}, nullptr, generation);
    return new TableGeneratorOutput(outputs, a);
  }
  CNet* enableNet = enableNetOf(enable, model, "tableGenerator");
  auto* core = new DMFxPTableGenerator(options.generatorFlag, options.params, options.tableNames);
  auto* unit = new CMathFunc(model, name, core, true);
  const int a = static_cast<int>(simulation::bitsForAddr(core->getIntervals()));
  vorsk::Signal* address = topRange(y, a, modelFormat(model, new vorsk::Unsigned(a)), "yAddr");
  // A degree of 2 gives three nets, for coefficients 0 to 2. Only the first request is consulted,
  // so its degree sets the number of outputs for the whole table set.
  const int degree = options.params.front().degree;
  std::vector<CNet*> coefficientNets;
  for (int k = 0; k <= degree; ++k) coefficientNets.push_back(new CNet(model));
  unit->Connect(coefficientNets, {static_cast<CNet*>(address->getConnection())}, enableNet);
  unit->PropagateClocksAndWidths(nullptr);
  // Must hold at least degree + 1 entries, as it is indexed by k below. The pointers go into the
  // signals without a copy, unlike in polyEval, so the formats must live as long as the signals.
  const std::vector<FixedPoint*> formats = core->getCoefFormat();
  std::vector<vorsk::Signal*> coefficients;
  for (int k = 0; k <= degree; ++k)
    coefficients.push_back(new vorsk::Signal(model, coefficientNets[static_cast<std::size_t>(k)],
                                             formats[static_cast<std::size_t>(k)],
                                             boost::str(boost::format("%s_coef%d") % name % k), y->basename()));
  return new TableGeneratorOutput(coefficients, a);
}
