// The operator names of the command line, the case that builds an operator
// from its row, and the rows of the operators whose units the generation
// layer has: each case reads its arguments, describes its ports, creates
// the unit model and the test-bench model and places one unit of the
// operator in each.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>

#include <mpfr.h>

#include "cmd_tools/command_text.h"
#include "cmd_tools/operator_builders.h"
#include "cmd_tools/operator_rows.h"
#include "cmd_tools/operator_table.h"
#include "cmd_tools/restriction.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/float_acc.h"
#include "mqx_common/float_values.h"
#include "mqx_common/folded_alu.h"
#include "mqx_common/units.h"
#include "nomora/framework/core_makeup.h"
#include "simulation/amath.h"
#include "vorsk/generator_types.h"

namespace {

// Binary points at most 1024 bits away from the least significant bit.
constexpr int kMaxFixedPointFraction = 1024;
// The widest sum and input window of the accumulator, and the weights
// its least significant bit may have (beyond the exponents of every
// format).
constexpr int kMaxAccumulatorWidth = 1024;
constexpr long long kMaxAccumulatorWeight = 1ll << 30;

std::string operatorOwner(const std::string& name) { return "Operator '" + name + "'"; }

bool faithfulOf(const ClassicRun& run) { return run.testing.faithful; }

// ---------------------------------------------------------------- port formats

TypeOf fixedFormat(const std::string& width, const std::string& fraction, const std::string& sign) {
  return [=](const CaseValues& v) { return std::make_unique<vorsk::FixedPoint>(v[width], v[fraction], v[sign] > 0); };
}

// An integer of the width argument, signed when the sign argument is
// positive.
TypeOf integerFormat(const std::string& width, const std::string& sign) {
  return [=](const CaseValues& v) { return std::make_unique<vorsk::FixedPoint>(v[width], 0, v[sign] > 0); };
}

// The format of a one-bit flag as the accumulator's rows name it.
TypeOf flagFormat() {
  return [](const CaseValues&) { return std::make_unique<vorsk::FixedPoint>(1, 0, false); };
}

// The product format of the expert truncated multiplier: the product of
// the two inputs when precOut is its width, else its top precOut bits (one
// of the two sign bits of a product of signed inputs dropped).
std::unique_ptr<vorsk::Type> truncatedProductFormat(const CaseValues& v) {
  vorsk::FixedPoint a(v["wA"], v["fA"], v["sA"] > 0), b(v["wB"], v["fB"], v["sB"] > 0);
  std::unique_ptr<vorsk::FixedPoint> product(vorsk::FixedPoint::mul(&a, &b));
  const int precOut = v["precOut"];
  if (precOut == product->width()) return product;
  const int bothSigned = a.sign() && b.sign() ? 1 : 0;
  return std::make_unique<vorsk::FixedPoint>(precOut, product->fraction() - (product->width() - precOut) + bothSigned,
                                             product->sign());
}

// ---------------------------------------------------------------- checks

void requireFiniteConstant(const std::string& op, const CaseValues& v) {
  if (!commandLineNumber(v.constantText))
    refuseCommandLine("    " + operatorOwner(op) + " needs a finite constant, got '" + printableText(v.constantText) +
                      "'\n");
}

// The expert adders: "single path" for architecture 0, else "dual path".
const MethodOf methodByArchitecture = [](const CaseValues& v) {
  return std::optional<std::string>(v["architecture"] != 0 ? "dual path" : "single path");
};

// ---------------------------------------------------------------- units

// A row of the layer: its builder.
RowOf layerRow(std::function<OperatorRow()> build) {
  return {RowFamily::Layer, [build = std::move(build)](const std::string&) { return build(); }};
}

// The truncated multipliers: a and b times, floored at the last bit of q.
OperatorRow truncatedMultiplier(std::vector<std::string> arguments, TypeOf a, TypeOf b, TypeOf q,
                                std::vector<ArgumentRange> ranges) {
  OperatorRow r;
  r.arguments = std::move(arguments);
  r.reportedName = "FXPTruncMult";
  r.inputs = portList({{"a", std::move(a)}, {"b", std::move(b)}});
  r.outputs = portList({{"q", std::move(q)}});
  r.unitName = "truncMultTest";
  r.testBenchUnitName = "truncMultTestBench";
  r.makeUnit = [](ClassicRun& run, const CaseValues&, CModel* model, const std::string& unitName) -> CFuncUnit* {
    return new CFxPTruncMult(model, unitName, run.inputs[0].type, run.inputs[1].type, run.outputs[0].type, false);
  };
  r.unitPorts = UnitPortFormats::None;
  r.ranges = std::move(ranges);
  return r;
}

// The fixed-point constant multipliers: the output format follows from
// the input format, the constant and precOut, and is known once the unit
// exists.
OperatorRow constantMultiplier(const std::string& name, std::vector<std::string> arguments, TypeOf a,
                               std::vector<ArgumentRange> inputRanges) {
  // The expert form 2 sets the rounding flag and the hint of the unit.
  const bool unitOptions = std::find(arguments.begin(), arguments.end(), "unitFlag") != arguments.end();
  OperatorRow r;
  r.arguments = std::move(arguments);
  r.reportedName = "FXPConstMult";
  r.method = fixedMethod("KCM");
  r.inputs = portList({{"a", std::move(a)}});
  r.outputs = portList({});
  r.unitName = "constMult";
  r.testBenchUnitName = "constMultTest";
  r.makeUnit = [unitOptions](ClassicRun& run, const CaseValues& v, CModel* model,
                             const std::string& unitName) -> CFuncUnit* {
    return new CFxPConstMult(model, unitName, run.inputs[0].type, v["precOut"], v.constant,
                             unitOptions && v["unitFlag"] > 0, unitOptions ? v["unitOption"] : -1);
  };
  r.unitInputs = {CFxPConstMult::I_X};
  r.unitOutputs = {CFxPConstMult::O_R};
  r.ranges = std::move(inputRanges);
  r.ranges.push_back(fixedWidthRange("precOut", "a precision precOut"));
  if (unitOptions)
    r.ranges.insert(r.ranges.end(), {flagRange("unitFlag", "a rounding flag unitFlag"),
                                     argumentRange("unitOption", "a hint unitOption (-1 for none)", -1, INT_MAX)});
  r.check = [name](ClassicRun&, const CaseValues& v) { requireFiniteConstant(name, v); };
  r.outputFromUnit = [](CFuncUnit* unit) { return dynamic_cast<CFxPConstMult*>(unit)->getOutputFormat(); };
  return r;
}

// The floating-point adders, add/subtract units, absolute value and
// multipliers: the arguments wE and wF, every port IEEE (wE, wF) but the
// one-bit selects.
OperatorRow floatRow(std::vector<std::string> inputNames, const std::string& unitName,
                     const std::string& testBenchUnitName) {
  const TypeOf ieee = ieeeFormat();
  OperatorRow r;
  r.arguments = {"wE", "wF"};
  std::vector<std::pair<std::string, TypeOf>> ports;
  for (const std::string& input : inputNames)
    ports.emplace_back(input, input == "opSel" || input == "s" || input == "acc" ? unsignedBits(1) : ieee);
  r.inputs = portList(std::move(ports));
  r.outputs = portList({{"q", ieee}});
  r.unitName = unitName;
  r.testBenchUnitName = testBenchUnitName;
  return r;
}

// The expert adders' arguments and ranges: ties to even only on the single
// path, as the usage says.
const std::vector<std::string> kExpertArguments = {"wE", "wF", "tieBreaksToEven", "architecture", "degradeAccuracy"};
std::vector<ArgumentRange> expertRanges() {
  std::vector<ArgumentRange> ranges = floatFormatRanges();
  ArgumentRange architecture = flagRange(
      "architecture",
      "an architecture (0 single path, 1 dual path; ties to even, tieBreaksToEven 1, work only with architecture 0)");
  architecture.hi = [](const CaseValues& v) -> long long { return v["tieBreaksToEven"] == 1 ? 0 : 1; };
  ranges.insert(ranges.end(),
                {flagRange("tieBreaksToEven", "a tie-break tieBreaksToEven (1 to even, 0 away from zero)"),
                 std::move(architecture), flagRange("degradeAccuracy", "a flag degradeAccuracy")});
  return ranges;
}

// Sets the format of a unit's port from its list entry.
void setPortFormat(CFuncUnit::Port* port, const PortSpec& entry, UnitPortFormats how) {
  if (how == UnitPortFormats::None) return;
  if (how == UnitPortFormats::Widths) {
    port->setFxPWidth(static_cast<int>(entry.type->width()));
  } else if (const vorsk::FloatingPoint* ieee = entry.asFloatingPoint()) {
    port->setIEEE(static_cast<int>(ieee->exp()), static_cast<int>(ieee->frac()));
  } else if (const vorsk::FixedPoint* fixed = entry.asFixedPoint()) {
    port->setFixedPoint(fixed->sign(), fixed->width(), fixed->fraction());
  }
}

bool hasArgument(const OperatorRow& row, const std::string& name) {
  return std::find(row.arguments.begin(), row.arguments.end(), name) != row.arguments.end();
}

} // namespace

// ---------------------------------------------------------------- builders of the layer's rows

// "RightShiftNoSticky" wIn maxShift sIn: the data and the result signed
// when sIn > 0, the shift amount wide enough for the number wIn; the
// unit's ports are given their widths and the output a registered-output
// request.
RowOf rightShiftRow() {
  return layerRow([] {
    OperatorRow r;
    r.arguments = {"wIn", "maxShift", "sIn"};
    r.method = fixedMethod("na");
    r.inputs = portList({{"a", integerFormat("wIn", "sIn")},
                         {"s", [](const CaseValues& v) {
                            return std::make_unique<vorsk::Unsigned>(
                                static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(v["wIn"]))));
                          }}});
    r.outputs = portList({{"q", integerFormat("wIn", "sIn")}});
    r.unitName = "rightShiftTest";
    r.testBenchUnitName = "rightShiftTestBench";
    r.makeUnit = [](ClassicRun&, const CaseValues& v, CModel* model, const std::string& name) -> CFuncUnit* {
      return new CBarrelShift(model, name, 0, v["maxShift"], 2);
    };
    r.unitInputs = {CBarrelShift::I_A, CBarrelShift::I_B};
    r.unitOutputs = {CBarrelShift::O_Q};
    r.unitPorts = UnitPortFormats::Widths;
    // The largest shift is one the shift input "s" can carry.
    r.ranges = {fixedWidthRange("wIn", "a width wIn"),
                {"maxShift", "a largest shift maxShift", [](const CaseValues&) { return 0ll; },
                 [](const CaseValues& v) {
                   return (1ll << simulation::bitsForValue(static_cast<simulation::SINT>(v["wIn"]))) - 1;
                 }},
                flagRange("sIn", "a sign sIn (1 signed)")};
    r.finishUnit = [](CFuncUnit* unit) { unit->getOutPort(CBarrelShift::O_Q)->registerOutput = true; };
    return r;
  });
}

// "FXPTruncMult" and "FXPTruncMultSigned" precInX precInY precOut: fractions
// of the precisions, signed or not.
RowOf fractionTruncatedMultiplierRow(bool isSigned) {
  return layerRow([isSigned] {
    const std::vector<ArgumentRange> precisions = {fixedWidthRange("precInX", "a precision precInX"),
                                                   fixedWidthRange("precInY", "a precision precInY"),
                                                   fixedWidthRange("precOut", "a precision precOut")};
    auto fractionFormat = [](const char* width, bool isSigned) -> TypeOf {
      return [=](const CaseValues& v) -> std::unique_ptr<vorsk::Type> {
        if (isSigned) return std::make_unique<vorsk::SignedFraction>(v[width] - 1);
        return std::make_unique<vorsk::Fraction>(v[width], false);
      };
    };
    return truncatedMultiplier({"precInX", "precInY", "precOut"}, fractionFormat("precInX", isSigned),
                               fractionFormat("precInY", isSigned), fractionFormat("precOut", isSigned), precisions);
  });
}

// "FXPTruncMultExpert" wA fA sA wB fB sB precOut.
RowOf expertTruncatedMultiplierRow() {
  return layerRow([] {
    return truncatedMultiplier(
        {"wA", "fA", "sA", "wB", "fB", "sB", "precOut"}, fixedFormat("wA", "fA", "sA"), fixedFormat("wB", "fB", "sB"),
        truncatedProductFormat,
        // The product keeps at most its own wA + wB bits.
        {fixedWidthRange("wA", "a width wA"), fixedWidthRange("wB", "a width wB"),
         fixedFractionRange("fA", "a binary point fA"), fixedFractionRange("fB", "a binary point fB"),
         flagRange("sA", "a sign sA (1 signed)"), flagRange("sB", "a sign sB (1 signed)"),
         {"precOut", "a precision precOut (at most the product's wA + wB bits)", [](const CaseValues&) { return 1ll; },
          [](const CaseValues& v) { return std::min<long long>(kMaxFixedPointWidth, 0ll + v["wA"] + v["wB"]); }}});
  });
}

// "FXPConstMult" and "FXPConstMultSigned" precInX constant precOut: an
// integer input of precInX bits, signed or not.
RowOf precisionConstantMultiplierRow(bool isSigned) {
  return {RowFamily::Layer, [isSigned](const std::string& name) {
            const std::vector<ArgumentRange> inputPrecision = {fixedWidthRange("precInX", "a precision precInX")};
            if (isSigned)
              return constantMultiplier(
                  name, {"precInX", "constant", "precOut"},
                  [](const CaseValues& v) { return std::make_unique<vorsk::Signed>(v["precInX"]); }, inputPrecision);
            return constantMultiplier(
                name, {"precInX", "constant", "precOut"},
                [](const CaseValues& v) { return std::make_unique<vorsk::Unsigned>(v["precInX"]); }, inputPrecision);
          }};
}

// "FXPConstMultExpert" w f s constant precOut, and "FXPConstMultExpert2"
// with unitFlag and unitOption after them.
RowOf expertConstantMultiplierRow(bool unitOptions) {
  return {RowFamily::Layer, [unitOptions](const std::string& name) {
            const std::vector<ArgumentRange> inputFormat = {fixedWidthRange("w", "a width w"),
                                                            fixedFractionRange("f", "a binary point f"),
                                                            flagRange("s", "a sign s (1 signed)")};
            std::vector<std::string> arguments = {"w", "f", "s", "constant", "precOut"};
            if (unitOptions) arguments.insert(arguments.end(), {"unitFlag", "unitOption"});
            return constantMultiplier(name, std::move(arguments), fixedFormat("w", "f", "s"), inputFormat);
          }};
}

// "FPConstMult" wE wF constant: the constant rounded to wF + 1 bits.
RowOf floatConstantMultiplierRow() {
  return layerRow([] {
    const TypeOf ieee = ieeeFormat();
    OperatorRow r;
    r.arguments = {"wE", "wF", "constant"};
    r.method = fixedMethod("KCM");
    r.inputs = portList({{"a", ieee}});
    r.outputs = portList({{"q", ieee}});
    r.unitName = "constMult";
    r.testBenchUnitName = "constMultTest";
    r.makeUnit = [](ClassicRun&, const CaseValues& v, CModel* model, const std::string& name) -> CFuncUnit* {
      return new CFPConstMult(model, name, v["wE"], v["wF"], v.constant);
    };
    r.unitInputs = {CFPConstMult::I_X};
    r.unitOutputs = {CFPConstMult::O_R};
    r.check = [](ClassicRun&, const CaseValues& v) { requireFiniteConstant("FPConstMult", v); };
    return r;
  });
}

// "FPDotProductIEEE" wE wF n: the pairs (a_i, b_i) on the inputs a0, b0,
// a1, b1, ..., the unit's ports I_A0 + 2i and I_B0 + 2i.
RowOf ieeeDotProductRow() {
  return layerRow([] {
    OperatorRow r;
    r.arguments = {"wE", "wF", "n"};
    r.inputs = pairedInputs();
    r.outputs = portList({{"q", ieeeFormat()}});
    r.unitName = "fpScalarProduct";
    r.testBenchUnitName = "fpScalarProductTest";
    r.makeUnit = [](ClassicRun&, const CaseValues& v, CModel* model, const std::string& name) -> CFuncUnit* {
      return new CFloatScalarProduct(model, name, v["n"], false, v["wE"], v["wF"]);
    };
    r.unitOutputs = {CFloatScalarProduct::O_Q};
    r.ranges = floatFormatRanges();
    r.ranges.push_back(argumentRange("n", "a vector length n", 1, kMaxDotProductLength));
    return r;
  });
}

// "FPAdd" and "FPSub": ties to even exactly when the adder is correctly
// rounded; "FPAddExpert" and "FPSubExpert" take tie-break, architecture
// and degraded accuracy from the command line, reported under their own
// names (correctly rounded in every form: the operator table's bound 0.5).
RowOf adderRow(bool subtract, bool expert) {
  return layerRow([subtract, expert] {
    OperatorRow r = floatRow({"a", "b"}, subtract ? "fpSubTest" : "fpAddTest",
                             subtract ? "fpSubTestBench" : "fpAddTestBench");
    if (expert) {
      r.arguments = kExpertArguments;
      r.ranges = expertRanges();
    }
    r.method = expert ? methodByArchitecture : fixedMethod("single path");
    r.makeUnit = [expert, subtract](ClassicRun& run, const CaseValues& v, CModel* model,
                                    const std::string& unitName) -> CFuncUnit* {
      const bool faithful = faithfulOf(run);
      if (!expert) return new CFloatAdd(model, unitName, v["wE"], v["wF"], 2, faithful, faithful ? 0 : 1, 0, false,
                                        subtract);
      return new CFloatAdd(model, unitName, v["wE"], v["wF"], 2, faithful, v["tieBreaksToEven"], v["architecture"],
                           v["degradeAccuracy"] != 0, subtract);
    };
    r.unitInputs = {CFloatAdd::I_X, CFloatAdd::I_Y};
    r.unitOutputs = {CFloatAdd::O_R};
    return r;
  });
}

// "FPAddSub" (select "opSel") and "FPAddSubExpert" (select "s"): a + b
// when the select is 1, a - b when it is 0.
RowOf addSubRow(bool expert) {
  return layerRow([expert] {
    OperatorRow r = floatRow({"a", "b", expert ? "s" : "opSel"}, "fpAddSubTest", "fpAddSubTestBench");
    if (expert) {
      r.arguments = kExpertArguments;
      r.ranges = expertRanges();
    } else {
      r.reportedName = "FPAddSub";
    }
    r.method = expert ? methodByArchitecture : fixedMethod("single path");
    r.makeUnit = [expert](ClassicRun& run, const CaseValues& v, CModel* model,
                          const std::string& unitName) -> CFuncUnit* {
      const bool faithful = faithfulOf(run);
      if (!expert) return new CFloatAddSub(model, unitName, v["wE"], v["wF"], 1, faithful, faithful ? 0 : 1, 0, false);
      return new CFloatAddSub(model, unitName, v["wE"], v["wF"], 1, faithful, v["tieBreaksToEven"],
                              v["architecture"], v["degradeAccuracy"] != 0);
    };
    r.unitInputs = {CFloatUnit::I_A, CFloatUnit::I_B, CFloatUnit::I_ADD};
    r.unitOutputs = {CFloatUnit::O_Q};
    return r;
  });
}

// "FPAbs" wE wF.
RowOf absoluteValueRow() {
  return layerRow([] {
    OperatorRow r = floatRow({"a"}, "fpAbsTest", "fpAbsTestBench");
    r.makeUnit = [](ClassicRun&, const CaseValues&, CModel* model, const std::string& name) -> CFuncUnit* {
      return new CFloatAbs(model, name);
    };
    r.unitInputs = {CFloatAbs::I_X};
    r.unitOutputs = {CFloatAbs::O_R};
    return r;
  });
}

// "FPMul": ties to even exactly when correctly rounded. "FPMulExpert"
// wEA wFA wEB wFB wER wFR ieeeTieBreakRule: each operand and the product
// in a format of its own; the multiplier is given the product's format.
RowOf multiplierRow(bool expert) {
  return layerRow([expert] {
    OperatorRow r = floatRow({"a", "b"}, "fpMulTest", "fpMulTestBench");
    r.makeUnit = [](ClassicRun& run, const CaseValues& v, CModel* model, const std::string& name) -> CFuncUnit* {
      return new CFloatMult(model, name, v["wE"], v["wF"], 1, !faithfulOf(run), faithfulOf(run));
    };
    r.unitInputs = {CFloatUnit::I_A, CFloatUnit::I_B};
    r.unitOutputs = {CFloatUnit::O_Q};
    if (!expert) return r;
    r.arguments = {"wEA", "wFA", "wEB", "wFB", "wER", "wFR", "ieeeTieBreakRule"};
    r.reportedName = "FPMul";
    r.inputs = portList({{"a", ieeeFormat("wEA", "wFA")}, {"b", ieeeFormat("wEB", "wFB")}});
    r.outputs = portList({{"q", ieeeFormat("wER", "wFR")}});
    r.makeUnit = [](ClassicRun& run, const CaseValues& v, CModel* model, const std::string& name) -> CFuncUnit* {
      return new CFloatMult(model, name, v["wER"], v["wFR"], 1, v["ieeeTieBreakRule"] > 0, faithfulOf(run));
    };
    r.ranges.clear();
    for (const std::string operand : {"A", "B", "R"})
      for (ArgumentRange& range :
           floatFormatRanges("wE" + operand, "wF" + operand, "wE" + operand, "wF" + operand))
        r.ranges.push_back(std::move(range));
    r.ranges.push_back(flagRange("ieeeTieBreakRule", "a tie-break rule ieeeTieBreakRule (1 ties to even)"));
    return r;
  });
}

// "FPMultAdd" and "FPMultSub": a * b + c and a * b - c, fused; both name
// their units after the multiply-add.
RowOf multiplyAddRow(bool subtract) {
  return layerRow([subtract] {
    OperatorRow r = floatRow({"a", "b", "c"}, "fpMultAddTest", "fpMultAddTestBench");
    r.method = fixedMethod(subtract ? "multsub" : "multadd");
    r.makeUnit = [subtract](ClassicRun& run, const CaseValues& v, CModel* model,
                            const std::string& name) -> CFuncUnit* {
      return new CFloatMultAdd(model, name, v["wE"], v["wF"], 1, faithfulOf(run), subtract);
    };
    r.unitInputs = {CFloatMultAdd::I_A, CFloatMultAdd::I_B, CFloatMultAdd::I_C};
    r.unitOutputs = {CFloatMultAdd::O_Q};
    return r;
  });
}

// "FPMultAcc": q = acc ? q + a * b : a * b; "FPAccHard": the accumulator of
// a alone.
RowOf multiplyAccumulateRow(bool accOnly) {
  return layerRow([accOnly] {
    OperatorRow r = accOnly ? floatRow({"acc", "a"}, "fpAccTest", "fpAccTestBench")
                            : floatRow({"acc", "a", "b"}, "fpMultAccTest", "fpMultAccTestBench");
    r.method = fixedMethod("hard DSP");
    r.makeUnit = [accOnly](ClassicRun&, const CaseValues& v, CModel* model, const std::string& name) -> CFuncUnit* {
      return new CFloatMultAcc(model, name, v["wE"], v["wF"], accOnly);
    };
    r.unitInputs = {CFloatMultAcc::I_ACC, CFloatMultAcc::I_A};
    if (!accOnly) r.unitInputs.push_back(CFloatMultAcc::I_B);
    r.unitOutputs = {CFloatMultAcc::O_Q};
    return r;
  });
}

// "FPAcc" wE wF lsbA msbA maxMSBX: x added exactly to a fixed-point sum of
// weights 2^lsbA to 2^msbA, n starting a new sum; r the rounded sum and
// the flags xo, xu and ao.
RowOf accumulatorRow() {
  return layerRow([] {
    const TypeOf ieee = ieeeFormat();
    OperatorRow r;
    r.arguments = {"wE", "wF", "lsbA", "msbA", "maxMSBX"};
    r.inputs = portList({{"x", ieee}, {"n", flagFormat()}});
    r.outputs = portList({{"r", ieee}, {"xo", flagFormat()}, {"xu", flagFormat()}, {"ao", flagFormat()}});
    r.unitName = "fpAccTest";
    r.testBenchUnitName = "fpAccTestBench";
    r.makeUnit = [](ClassicRun&, const CaseValues& v, CModel* model, const std::string& name) -> CFuncUnit* {
      return new CFloatAcc(model, name, v["wE"], v["wF"], v["lsbA"], v["msbA"], v["maxMSBX"]);
    };
    r.unitInputs = {CFloatAcc::I_X, CFloatAcc::I_NDS};
    r.unitOutputs = {CFloatAcc::O_R, CFloatAcc::O_XOVERFLOW, CFloatAcc::O_XUNDERFLOW, CFloatAcc::O_ACCOVERFLOW};
    // The sum of weights 2^lsbA to 2^msbA, and the input window up to
    // 2^maxMSBX, each at most 1024 bits wide.
    r.ranges = floatFormatRanges();
    r.ranges.insert(r.ranges.end(),
                    {argumentRange("lsbA", "a least weight lsbA", -kMaxAccumulatorWeight, kMaxAccumulatorWeight),
                     {"msbA", "a greatest weight msbA (a sum of 2 to 1024 bits from lsbA)",
                      [](const CaseValues& v) { return v["lsbA"] + 1ll; },
                      [](const CaseValues& v) { return v["lsbA"] + kMaxAccumulatorWidth - 1ll; }},
                     {"maxMSBX", "a greatest input weight maxMSBX (an input window of 1 to 1024 bits from lsbA)",
                      [](const CaseValues& v) { return 0ll + v["lsbA"]; },
                      [](const CaseValues& v) { return v["lsbA"] + kMaxAccumulatorWidth - 1ll; }}});
    return r;
  });
}

// "FPFoldedALUNR" wE wF: the folded unit, whose operation "op" (3 bits) is
// 1/x, 1/sqrt(x), sqrt(x), x/y or x*y, started by "n" (1 bit) and ready
// after the operation's cycle count.
RowOf foldedALURow() {
  return layerRow([] {
    const TypeOf ieee = ieeeFormat();
    OperatorRow r;
    r.arguments = {"wE", "wF"};
    r.method = fixedMethod("NewtonRaphson");
    r.inputs = portList({{"x", ieee}, {"y", ieee}, {"op", unsignedBits(3)}, {"n", unsignedBits(1)}});
    r.outputs = portList({{"r", ieee}});
    r.unitName = "fpFoldedALUTest";
    r.testBenchUnitName = "fpFoldedALUTestBench";
    r.makeUnit = [](ClassicRun&, const CaseValues&, CModel* model, const std::string& name) -> CFuncUnit* {
      return new CFPFoldedALUNR(model, name);
    };
    r.unitInputs = {CFPFoldedALUNR::I_X, CFPFoldedALUNR::I_Y, CFPFoldedALUNR::I_S, CFPFoldedALUNR::I_N};
    r.unitOutputs = {CFPFoldedALUNR::O_R};
    return r;
  });
}

// ---------------------------------------------------------------- row helpers

void CaseValues::set(const std::string& name, long long value, const std::string& text) {
  const bool fits = value >= INT_MIN && value <= INT_MAX;
  m_integers.emplace_back(name, static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)));
  if (!fits) m_wide.emplace_back(name, text);
}

const std::string* CaseValues::beyond32Bits(const std::string& name) const {
  for (const auto& [argument, text] : m_wide)
    if (argument == name) return &text;
  return nullptr;
}

int CaseValues::operator[](const std::string& name) const {
  for (const auto& [argument, value] : m_integers)
    if (argument == name) return value;
  ARITHFORGE_RESTRICTION("false", ("an operator row reads the argument '" + name + "' it does not have").c_str());
  return 0;
}

void requireInRange(const std::string& operatorName, const std::string& what, long long value, long long lo,
                    long long hi) {
  if (value < lo || value > hi)
    refuseCommandLine("    " + operatorOwner(operatorName) + " needs " + what + " from " + std::to_string(lo) +
                      " to " + std::to_string(hi) + ", got " + std::to_string(value) + "\n");
}

ArgumentRange argumentRange(const std::string& argument, const std::string& what, long long lo, long long hi) {
  return {argument, what, [lo](const CaseValues&) { return lo; }, [hi](const CaseValues&) { return hi; }};
}

ArgumentRange argumentValues(const std::string& argument, const std::string& what, std::vector<long long> values) {
  ArgumentRange range = argumentRange(argument, what, values.front(), values.back());
  range.values = std::move(values);
  return range;
}

ArgumentRange flagRange(const std::string& argument, const std::string& what) {
  return argumentRange(argument, what, 0, 1);
}

std::vector<ArgumentRange> floatFormatRanges(const std::string& wE, const std::string& wF, const std::string& wEName,
                                             const std::string& wFName, int minExponent, int minFraction,
                                             int maxExponent, int maxFraction) {
  auto named = [](const std::string& what, const std::string& argument) {
    return argument.empty() ? what : what + " " + argument;
  };
  return {argumentRange(wE, named("an exponent width", wEName), minExponent, maxExponent),
          argumentRange(wF, named("a fraction width", wFName), minFraction, maxFraction)};
}

ArgumentRange fixedWidthRange(const std::string& argument, const std::string& what) {
  return argumentRange(argument, what, 1, kMaxFixedPointWidth);
}

ArgumentRange fixedFractionRange(const std::string& argument, const std::string& what) {
  return argumentRange(argument, what, -kMaxFixedPointFraction, kMaxFixedPointFraction);
}

std::vector<ArgumentRange> rangesOfRow(const OperatorRow& row) {
  auto has = [&row](const std::string& name) {
    return std::find(row.arguments.begin(), row.arguments.end(), name) != row.arguments.end();
  };
  auto ranged = [&row](const std::string& name) {
    return std::any_of(row.ranges.begin(), row.ranges.end(), [&](const ArgumentRange& r) { return r.argument == name; });
  };
  std::vector<ArgumentRange> ranges;
  if (has("wE") && has("wF") && !ranged("wE") && !ranged("wF")) ranges = floatFormatRanges();
  ranges.insert(ranges.end(), row.ranges.begin(), row.ranges.end());
  return ranges;
}

CaseValues readCaseValues(const OperatorRow& row, const std::vector<std::string>& texts) {
  const std::string owner = "operator '" + row.name + "'";
  CaseValues values;
  for (std::size_t k = 0; k < row.arguments.size() && k < texts.size(); ++k) {
    if (row.arguments[k] == "constant")
      values.constantText = texts[k];
    else
      values.set(row.arguments[k], commandLineWideInteger(texts[k], owner), texts[k]);
  }
  checkArgumentRanges(row, values);
  return values;
}

void checkArgumentRanges(const OperatorRow& row, const CaseValues& values) {
  for (const ArgumentRange& range : rangesOfRow(row)) {
    const long long lo = range.lo(values), hi = range.hi(values);
    std::string allowed = " from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (!range.values.empty()) {
      allowed = " of ";
      for (std::size_t k = 0; k < range.values.size(); ++k)
        allowed += (k == 0 ? "" : k + 1 == range.values.size() ? " or " : ", ") + std::to_string(range.values[k]);
    }
    const std::string prefix = "    " + operatorOwner(row.name) + " needs " + range.what + allowed + ", got ";
    if (const std::string* text = values.beyond32Bits(range.argument))
      refuseCommandLine(prefix + printableText(*text) + "\n");
    const long long value = values[range.argument];
    const bool listed =
        range.values.empty() || std::find(range.values.begin(), range.values.end(), value) != range.values.end();
    if (value < lo || value > hi || !listed) refuseCommandLine(prefix + std::to_string(value) + "\n");
  }
  for (const std::string& argument : row.arguments)
    if (const std::string* text = values.beyond32Bits(argument))
      refuseCommandLine("    The value '" + printableText(*text) + "' of operator '" + row.name +
                        "' does not fit 32 bits\n");
}

void requireFloatFormat(const std::string& operatorName, long long wE, long long wF, const std::string& wEName,
                        const std::string& wFName) {
  auto named = [](const std::string& what, const std::string& argument) {
    return argument.empty() ? what : what + " " + argument;
  };
  requireInRange(operatorName, named("an exponent width", wEName), wE, kMinExponentWidth, kMaxExponentWidth);
  requireInRange(operatorName, named("a fraction width", wFName), wF, kMinFractionWidth, kMaxFractionWidth);
}

void requireFixedWidth(const std::string& operatorName, const std::string& what, long long value) {
  requireInRange(operatorName, what, value, 1, kMaxFixedPointWidth);
}

void requireFixedFraction(const std::string& operatorName, const std::string& what, long long value) {
  requireInRange(operatorName, what, value, -kMaxFixedPointFraction, kMaxFixedPointFraction);
}

PortsOf portList(std::vector<std::pair<std::string, TypeOf>> ports) {
  return [ports = std::move(ports)](const CaseValues& v) {
    std::vector<PortRow> list;
    for (const auto& [name, type] : ports) list.push_back({name, type(v)});
    return list;
  };
}

PortsOf pairedInputs() {
  return [](const CaseValues& v) {
    std::vector<PortRow> ports;
    for (int j = 0; j < 2 * v["n"]; ++j)
      ports.push_back({indexedName(j % 2 == 0 ? "a" : "b", j / 2),
                       std::make_unique<vorsk::FloatingPoint>(static_cast<unsigned>(v["wE"]),
                                                              static_cast<unsigned>(v["wF"]))});
    return ports;
  };
}

TypeOf ieeeFormat(const std::string& wE, const std::string& wF) {
  return [=](const CaseValues& v) {
    return std::make_unique<vorsk::FloatingPoint>(static_cast<unsigned>(v[wE]), static_cast<unsigned>(v[wF]));
  };
}

TypeOf unsignedBits(int width) {
  return [width](const CaseValues&) { return std::make_unique<vorsk::Unsigned>(width); };
}

MethodOf fixedMethod(const std::string& text) {
  return [text](const CaseValues&) { return std::optional<std::string>(text); };
}

std::function<CFuncUnit*(ClassicRun&, const CaseValues&, CModel*, const std::string&)> wrapCore(CoreOf core) {
  return [core = std::move(core)](ClassicRun& run, const CaseValues& v, CModel* model,
                                  const std::string& name) -> CFuncUnit* {
    return new CMathFunc(model, name, core(run, v), true);
  };
}

OperatorRow rowOnCore(const std::string& name, std::vector<std::string> arguments, const std::string& reportedName,
                      MethodOf method, PortsOf inputs, PortsOf outputs, const std::string& unitName,
                      const std::string& testBenchUnitName, const std::string& coreClass, CoreOf core) {
  OperatorRow r;
  r.name = name;
  r.arguments = std::move(arguments);
  r.reportedName = reportedName;
  r.method = std::move(method);
  r.inputs = std::move(inputs);
  r.outputs = std::move(outputs);
  r.unitName = unitName;
  r.testBenchUnitName = testBenchUnitName;
  r.coreClass = coreClass;
  r.makeUnit = wrapCore(std::move(core));
  return r;
}

RowOf ieeeCoreRow(RowFamily family, const std::string& coreClass, MethodOf method, std::vector<std::string> inputNames,
                  std::vector<std::string> outputNames, const std::string& unitName,
                  const std::string& testBenchUnitName, CoreOf core) {
  return {family, [=](const std::string& name) {
            std::vector<std::pair<std::string, TypeOf>> in, out;
            for (const std::string& port : inputNames) in.emplace_back(port, ieeeFormat());
            for (const std::string& port : outputNames) out.emplace_back(port, ieeeFormat());
            return rowOnCore(name, {"wE", "wF"}, "", method, portList(std::move(in)), portList(std::move(out)),
                             unitName, testBenchUnitName, coreClass, core);
          }};
}

namespace {

// The row of a table row: the builder's, with the table's name and code.
OperatorRow rowOfTable(const OperatorTableRow& entry) {
  OperatorRow row = entry.row.build(entry.name);
  row.name = entry.name;
  row.code = entry.code;
  return row;
}

// The ranges of wE and wF of a core that builds fewer formats than the
// command line takes, in place of the row's own or before its others.
void limitFormats(OperatorRow& row, const FormatLimits& limits) {
  std::vector<ArgumentRange> ranges = floatFormatRanges("wE", "wF", "", "", limits.minExponent, limits.minFraction,
                                                        limits.maxExponent, limits.maxFraction);
  for (const ArgumentRange& range : row.ranges)
    if (range.argument != "wE" && range.argument != "wF") ranges.push_back(range);
  row.ranges = std::move(ranges);
}

const std::vector<OperatorRow>& rowsOfFamily(RowFamily family) {
  static const std::map<RowFamily, std::vector<OperatorRow>> families = [] {
    std::map<RowFamily, std::vector<OperatorRow>> byFamily;
    for (const OperatorTableRow& entry : operatorTable()) byFamily[entry.row.family].push_back(rowOfTable(entry));
    return byFamily;
  }();
  static const std::vector<OperatorRow> none;
  const auto found = families.find(family);
  return found == families.end() ? none : found->second;
}

} // namespace

const OperatorRow* findOperatorRow(const std::string& name) {
  static const std::map<std::string, OperatorRow> rows = [] {
    std::map<std::string, OperatorRow> byName;
    for (const OperatorTableRow& entry : operatorTable()) {
      OperatorRow row = rowOfTable(entry);
      if (entry.formats) limitFormats(row, *entry.formats);
      byName.emplace(entry.name, std::move(row));
    }
    return byName;
  }();
  const auto found = rows.find(name);
  return found == rows.end() ? nullptr : &found->second;
}

const std::vector<OperatorRow>& coreOperatorRows() { return rowsOfFamily(RowFamily::FloatCore); }
const std::vector<OperatorRow>& functionOperatorRows() { return rowsOfFamily(RowFamily::FunctionCore); }
const std::vector<OperatorRow>& fixedOperatorRows() { return rowsOfFamily(RowFamily::FixedCore); }

// ---------------------------------------------------------------- names and dispatch

const std::vector<std::string>& operatorNames() {
  static const std::vector<std::string> names = [] {
    // By place in the order of comparison.
    std::vector<const OperatorTableRow*> rows;
    for (const OperatorTableRow& row : operatorTable()) rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const OperatorTableRow* a, const OperatorTableRow* b) { return a->compared < b->compared; });
    std::vector<std::string> byPlace;
    for (const OperatorTableRow* row : rows) byPlace.push_back(row->name);
    return byPlace;
  }();
  return names;
}

const std::vector<std::pair<std::string, std::string>>& operatorAliases() {
  static const std::vector<std::pair<std::string, std::string>> aliases = [] {
    std::vector<std::pair<std::string, std::string>> all;
    for (const OperatorTableRow& row : operatorTable())
      for (const std::string& alias : row.aliases) all.emplace_back(alias, row.name);
    return all;
  }();
  return aliases;
}

std::string canonicalOperatorName(const std::string& word) {
  for (const auto& [alias, name] : operatorAliases())
    if (word == alias) return name;
  return word;
}

bool isOperatorBuilt(const std::string& name) {
  const OperatorRow* row = findOperatorRow(name);
  if (!row) return false;
  if (row->coreClass.empty()) return true;
  const std::vector<std::string>& listed = nomora::coresWithoutDatapath();
  return std::find(listed.begin(), listed.end(), row->coreClass) == listed.end();
}

void ClassicRun::buildOperator(const std::string& name, Arguments& args) {
  if (unitModel)
    refuseCommandLine("    A second operator '" + name + "' follows '" + settings.operatorName +
                      "': one command line builds one operator\n");
  const OperatorRow* row = findOperatorRow(name);
  if (!row || !isOperatorBuilt(name)) refuseCommandLine("    Operator '" + name + "' is not built yet\n");
  buildCase(*row, args);
}

void ClassicRun::checkBeforeMake(std::function<void()> check, bool now) {
  if (now) check();
  m_checksBeforeMake.push_back(std::move(check));
}

void ClassicRun::buildCase(const OperatorRow& row, Arguments& args) {
  const std::string& name = row.name;
  args.require(static_cast<int>(row.arguments.size()), operatorOwner(name));
  settings.componentKind = row.code;
  std::vector<std::string> texts;
  for (std::size_t k = 0; k < row.arguments.size(); ++k) texts.push_back(args.next());
  CaseValues values = readCaseValues(row, texts);
  const bool floatRun = hasArgument(row, "wE") && hasArgument(row, "wF");
  if (row.wordCount) {
    const long long count = row.wordCount(values);
    args.require(static_cast<int>(count), operatorOwner(name));
    for (long long k = 0; k < count; ++k) values.words.push_back(args.next());
  }
  if (row.check) row.check(*this, values);
  if (hasArgument(row, "constant")) {
    // Read as atof reads it and rounded to nearest: to wF + 1 bits for a
    // floating-point multiplier, to 54 bits (every double unchanged) for
    // the fixed-point ones. The value is exact in a double.
    mqx::MPFRExponentRange range;
    range.setWidest();
    mpfr_t c;
    mpfr_init2(c, floatRun ? values["wF"] + 1 : 54);
    mpfr_set_d(c, commandLineReal(values.constantText), MPFR_RNDN);
    values.constant = mpfr_get_d(c, MPFR_RNDN);
    mpfr_clear(c);
  }
  if (floatRun) {
    settings.exponentWidth = values["wE"];
    settings.fractionWidth = values["wF"];
  }
  settings.operatorName = row.reportedName.empty() ? name : row.reportedName;
  settings.commandName = name;
  if (row.method)
    if (std::optional<std::string> text = row.method(values)) settings.methodText = *text;

  for (PortRow& port : row.inputs(values)) inputs.emplace_back(port.name, keepType(port.type.release()));
  for (PortRow& port : row.outputs(values)) outputs.emplace_back(port.name, keepType(port.type.release()));
  createModels();

  // The unit in a model, its ports given the formats of the lists (the
  // output of a unit that computes it: the unit model's unit's format).
  auto build = [&](CSynthSingleEntity* model, const std::string& unitName) {
    CFuncUnit* built = row.makeUnit(*this, values, model, unitName);
    auto portIndex = [](const std::vector<int>& indices, std::size_t k) {
      return indices.empty() ? static_cast<int>(k) : indices.at(k);
    };
    for (std::size_t k = 0; k < inputs.size(); ++k)
      setPortFormat(built->getInPort(portIndex(row.unitInputs, k)), inputs[k], row.unitPorts);
    for (std::size_t k = 0; k < outputs.size(); ++k)
      setPortFormat(built->getOutPort(portIndex(row.unitOutputs, k)), outputs[k], row.unitPorts);
    if (row.outputFromUnit) {
      const vorsk::FixedPoint* format = row.outputFromUnit(unit ? unit : built);
      built->getOutPort(row.unitOutputs.at(0))->setFixedPoint(format->sign(), format->width(), format->fraction());
    }
    if (row.finishUnit) row.finishUnit(built);
    return built;
  };
  unit = build(unitModel, row.unitName);
  testBenchUnit = build(testBenchModel, row.testBenchUnitName);
  if (row.outputFromUnit) {
    outputs.emplace_back("q", keepType(new vorsk::FixedPoint(*row.outputFromUnit(unit))));
    unitModel->setOutputPorts(outputs);
    testBenchModel->setOutputPorts(outputs);
  }
}

void ClassicRun::createModels() {
  unitModel = new CSynthSingleEntity(m_options.get(), settings.unitModelName, inputs, outputs, settings.wrapperType);
  unitModel->setSynthesisStyle(1);
  testBenchModel =
      new CSynthSingleEntity(m_options.get(), settings.testBenchModelName, inputs, outputs, settings.wrapperType);
  testBenchModel->setSynthesisStyle(1);
}
