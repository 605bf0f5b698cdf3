// The builders of the rows of the operators that place a fixed-point
// function core or a number-format conversion core in a CMathFunc unit: the
// sine and cosine of pi x, the square root and its reciprocal, the
// reciprocal family, the CORDIC operators, the conversions between fixed
// point and IEEE floating point, the dividers, the sine of a fraction and
// the integer multifunction unit. The fixed-point cores are made from the
// port formats themselves: the types of the run's list entries, which
// outlive the cores.

#include <algorithm>

#include "cmd_tools/command_text.h"
#include "cmd_tools/operator_builders.h"
#include "cmd_tools/operator_rows.h"
#include "mqx_common/netlist.h"
#include "nomora/fxp/hw_fp_to_fxp.h"
#include "nomora/fxp/hw_fxp_atan2.h"
#include "nomora/fxp/hw_fxp_div.h"
#include "nomora/fxp/hw_fxp_fused_multifunction.h"
#include "nomora/fxp/hw_fxp_invsqrt.h"
#include "nomora/fxp/hw_fxp_reciprocal.h"
#include "nomora/fxp/hw_fxp_sin.h"
#include "nomora/fxp/hw_fxp_sincospi.h"
#include "nomora/fxp/hw_fxp_sqrt.h"
#include "nomora/fxp/hw_fxp_to_fp.h"
#include "nomora/fxp/hw_ieee_to_ieee.h"
#include "vorsk/generator_types.h"

namespace {

using CoreOf = std::function<DecomposeMathFunc*(ClassicRun&, const CaseValues&)>;
using CheckOf = std::function<void(ClassicRun&, const CaseValues&)>;
using Ranges = std::vector<ArgumentRange>;

// The widest table address of the sine and cosine of pi x: its two tables
// have 2^wA entries.
constexpr int kMaxSinCosPiTableAddress = 16;
// The reciprocal cores build datapaths up to 32 bits.
constexpr int kMaxReciprocalWidth = 32;
// The precisions of the fixed-point sine's coefficient tables ("sin.cache").
const std::vector<long long> kSinePrecisions = {8, 10, 12, 14, 16, 20, 24, 32};
// The most inputs an angle table of the CORDIC arctangent reads.
constexpr int kMaxAngleTableInputs = 16;

// 1 when the sign argument asks for a signed format.
int signBit(const CaseValues& v, const char* sign = "sIn") { return v[sign] > 0 ? 1 : 0; }

// fxp (width, fraction, sign) computed from the arguments.
TypeOf fixedOf(std::function<int(const CaseValues&)> width, std::function<int(const CaseValues&)> fraction,
               std::function<bool(const CaseValues&)> isSigned) {
  return [=](const CaseValues& v) { return std::make_unique<vorsk::FixedPoint>(width(v), fraction(v), isSigned(v)); };
}
std::function<int(const CaseValues&)> arg(const char* name) {
  return [name](const CaseValues& v) { return v[name]; };
}
std::function<bool(const CaseValues&)> signArg(const char* name) {
  return [name](const CaseValues& v) { return v[name] > 0; };
}
std::function<bool(const CaseValues&)> fixedSign(bool isSigned) {
  return [isSigned](const CaseValues&) { return isSigned; };
}

// The fixed-point format of a port-list entry, the type the run keeps.
vorsk::FixedPoint* inputFormat(ClassicRun& run, std::size_t k) { return run.inputs.at(k).asFixedPoint(); }
vorsk::FixedPoint* outputFormat(ClassicRun& run, std::size_t k) { return run.outputs.at(k).asFixedPoint(); }

// A row of a core in a CMathFunc whose ports follow the lists by position.
OperatorRow fixedRow(const std::string& name, std::vector<std::string> arguments, const std::string& coreClass,
                     std::vector<std::pair<std::string, TypeOf>> inputs,
                     std::vector<std::pair<std::string, TypeOf>> outputs, const std::string& unitName,
                     const std::string& testBenchUnitName, CoreOf core, Ranges ranges, CheckOf check = CheckOf()) {
  OperatorRow r;
  r.name = name;
  r.arguments = std::move(arguments);
  r.inputs = portList(std::move(inputs));
  r.outputs = portList(std::move(outputs));
  r.unitName = unitName;
  r.testBenchUnitName = testBenchUnitName;
  r.coreClass = coreClass;
  r.makeUnit = wrapCore(std::move(core));
  r.ranges = std::move(ranges);
  r.check = std::move(check);
  return r;
}

// The method text a root or reciprocal core chooses from its formats when
// it is made: the core's getMethod of a core made as the case makes it.
template <typename Core, typename... Rest> MethodOf methodOfCore(TypeOf in, TypeOf out, Rest... rest) {
  return [=](const CaseValues& v) {
    std::unique_ptr<vorsk::Type> inType = in(v), outType = out(v);
    Core core(dynamic_cast<vorsk::FixedPoint*>(inType.get()), dynamic_cast<vorsk::FixedPoint*>(outType.get()),
              rest(v)...);
    return std::optional<std::string>(core.getMethod());
  };
}

// ---------------------------------------------------------------- checks

// The ranges of a fixed-point format (w, f) of the named arguments, and of
// its sign argument when one is named.
Ranges fixedFormatRanges(const std::string& width, const std::string& fraction, const std::string& sign = "") {
  Ranges ranges = {fixedWidthRange(width, "a width " + width), fixedFractionRange(fraction, "a binary point " + fraction)};
  if (!sign.empty()) ranges.push_back(flagRange(sign, "a sign " + sign + " (1 signed)"));
  return ranges;
}

Ranges joined(Ranges a, const Ranges& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The ranges of a, each replaced by the range of b of its argument, then
// the other ranges of b.
Ranges merged(Ranges a, const Ranges& b) {
  for (const ArgumentRange& given : b) {
    auto same = std::find_if(a.begin(), a.end(), [&](const ArgumentRange& r) { return r.argument == given.argument; });
    if (same != a.end())
      *same = given;
    else
      a.push_back(given);
  }
  return a;
}

// ---------------------------------------------------------------- rows

RowOf fixedCoreRow(std::function<OperatorRow(const std::string&)> build) {
  return {RowFamily::FixedCore, std::move(build)};
}

// The ranges of the roots: the cores build up to 32 bits; the expert forms
// take x in [1, 2) or not, and a method 0 to 2 (the methods count from 25
// bits on).
Ranges rootRanges(bool expert) {
  Ranges ranges = {argumentRange("w", "a width w", 1, 32), fixedFractionRange("fIn", "a binary point fIn"),
                   fixedFractionRange("fOut", "a binary point fOut")};
  if (expert)
    ranges.insert(ranges.end(), {flagRange("inputInOneTwo", "a flag inputInOneTwo (1 for x in [1, 2))"),
                                 argumentRange("method", "a method (0 Newton, 1 Taylor, 2 Halley)", 0, 2)});
  return ranges;
}

// The square root and the reciprocal square root: unsigned formats of w
// bits; the method text is the core's. Both forms report the plain name.
template <typename Core>
OperatorRow rootRow(const std::string& rowName, bool expert, const std::string& name, const std::string& coreClass,
                    const std::string& unitName, const std::string& testBenchUnitName) {
  std::vector<std::string> arguments = {"w", "fIn", "fOut"};
  if (expert) arguments.insert(arguments.end(), {"inputInOneTwo", "method"});
  auto flag = [expert](const CaseValues& v) { return expert && v["inputInOneTwo"] > 0; };
  auto method = [expert](const CaseValues& v) { return expert ? v["method"] : 0; };
  const TypeOf in = fixedOf(arg("w"), arg("fIn"), fixedSign(false));
  const TypeOf out = fixedOf(arg("w"), arg("fOut"), fixedSign(false));
  OperatorRow r = fixedRow(
      rowName, arguments, coreClass, {{"a", in}}, {{"q", out}}, unitName, testBenchUnitName,
      [flag, method](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
        return new Core(inputFormat(run, 0), outputFormat(run, 0), flag(v), method(v));
      },
      rootRanges(expert));
  r.reportedName = name;
  r.method = methodOfCore<Core>(in, out, flag, method);
  return r;
}

Ranges reciprocalRanges(bool expert, bool chooses) {
  Ranges ranges = {argumentRange("w", "a width w", 1, kMaxReciprocalWidth), fixedFractionRange("fIn", "a binary point fIn"),
                   flagRange("sIn", "a sign sIn (1 signed)"), fixedFractionRange("fOut", "a binary point fOut")};
  // For x in [1, 2) the result (1/x and 1/sqrt(x) in (1/2, 1], sqrt(x) in
  // [1, 2)) needs an integer bit: the datapaths of that interval do not
  // saturate an output without one.
  if (expert) {
    ArgumentRange& fOut = ranges[3];
    fOut.what = "a binary point fOut (at most w - 1 when inputInOneTwo is 1)";
    fOut.hi = [hi = fOut.hi](const CaseValues& v) {
      return v["inputInOneTwo"] > 0 ? std::min<long long>(hi(v), v["w"] - 1ll) : hi(v);
    };
  }
  if (expert)
    ranges.insert(ranges.end(),
                  {flagRange("inputInOneTwo", "a flag inputInOneTwo (1 for x in [1, 2))"),
                   {"method", "a method (0 Newton, 1 Taylor, 2 Halley; 3 generic tables below 25 bits)",
                    [](const CaseValues&) { return 0ll; },
                    [](const CaseValues& v) { return v["w"] >= 25 ? 2ll : 3ll; }}});
  if (chooses) ranges.push_back(argumentRange("func", "a function func (0 1/x, 1 1/sqrt(x), 2 sqrt(x))", 0, 2));
  return ranges;
}

// ---------------------------------------------------------------- the CORDIC operators
// The configuration's six slots, and the port widths derived from w, fIn,
// sIn, fOut and the gain compensation.

using ConfigOf = std::function<constructConfigStruct(const CaseValues&)>;

ConfigOf cordicConfig(int function, bool gain, bool tables) {
  return [=](const CaseValues& v) {
    constructConfigStruct c;
    c.functionKind = function;
    c.gainCompensated = gain && v["gainComp"] > 0 ? 1 : 0;
    c.useAngleTables = tables ? 1 : 0;
    return c;
  };
}

int withoutGain(const CaseValues& v) { return v["gainComp"] > 0 ? 0 : 1; }

TypeOf cordicVector() { return fixedOf(arg("w"), arg("fIn"), signArg("sIn")); }
TypeOf cordicAngle() {
  return fixedOf([](const CaseValues& v) { return v["fOut"] + 2 + signBit(v); }, arg("fOut"), fixedSign(true));
}
TypeOf cordicCosSin() {
  return fixedOf([](const CaseValues& v) { return v["fOut"] + 1 + signBit(v); }, arg("fOut"), signArg("sIn"));
}
TypeOf cordicRotated() {
  return fixedOf([](const CaseValues& v) { return v["fOut"] + 2 + withoutGain(v); }, arg("fOut"), signArg("sIn"));
}
// The magnitude: fOut + 2 + g0 bits with fOut fraction bits, at the binary
// point where the core reads its inputs.
TypeOf cordicMagnitude() {
  return fixedOf([](const CaseValues& v) { return v["fOut"] + 2 + withoutGain(v); }, arg("fOut"), fixedSign(false));
}

// A row: the core made with the formats of the first input and output and
// the configuration; its method text is the core's. The checks: the input
// format, and fOut such that every derived width (at most fOut + 3) stays
// within 128 bits.
OperatorRow cordicRow(const std::string& name, std::vector<std::string> arguments,
                      std::vector<std::pair<std::string, TypeOf>> inputs,
                      std::vector<std::pair<std::string, TypeOf>> outputs, const std::string& unitName,
                      const std::string& testBenchUnitName, ConfigOf configOf, Ranges extra = Ranges()) {
  const TypeOf firstOutput = outputs.front().second;
  OperatorRow r = fixedRow(
      name, std::move(arguments), "DMFxPAtan2", std::move(inputs), std::move(outputs), unitName, testBenchUnitName,
      [configOf](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
        return new DMFxPAtan2(inputFormat(run, 0), outputFormat(run, 0), configOf(v));
      },
      merged(joined(fixedFormatRanges("w", "fIn", "sIn"), {argumentRange("fOut", "an output binary point fOut", 1, 125)}),
             extra));
  r.method = methodOfCore<DMFxPAtan2>(cordicVector(), firstOutput, configOf);
  return r;
}

const std::vector<std::string> kCordicArguments = {"w", "fIn", "sIn", "fOut"};
const std::vector<std::string> kCordicGainArguments = {"w", "fIn", "sIn", "fOut", "gainComp"};

// The arctangent's datapath holds an angle no finer than its input's width,
// and at most 64 fraction bits.
ArgumentRange angleBits() {
  return {"fOut", "an output binary point fOut (at most w, at most 64)", [](const CaseValues&) { return 1ll; },
          [](const CaseValues& v) { return std::min<long long>(v["w"], 64); }};
}
Ranges gainRanges() { return {flagRange("gainComp", "a flag gainComp (1 gain compensated)")}; }

// ---------------------------------------------------------------- conversions
// The conversions between fixed point and IEEE floating point. Their
// floating-point widths are not the run's (they are named apart from wE and
// wF).

TypeOf fixedResult() { return fixedOf(arg("w"), arg("f"), signArg("s")); }
CoreOf toFixed(int rounding) {
  return [rounding](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
    return new DMFPToFxP(v["wEIn"], v["wFIn"], v["w"], v["f"], v["s"], rounding);
  };
}
Ranges toFixedRanges() { return joined(floatFormatRanges("wEIn", "wFIn", "wE", "wF"), fixedFormatRanges("w", "f", "s")); }
TypeOf ieeeIn() { return ieeeFormat("wEIn", "wFIn"); }

// The dividers share their name, code and units.
CoreOf divider() {
  return [](ClassicRun& run, const CaseValues&) -> DecomposeMathFunc* {
    return new DMFxPDiv(inputFormat(run, 0), inputFormat(run, 1), outputFormat(run, 0));
  };
}

} // namespace

// The sine and cosine of pi x (mode 0 both, 1 the sine, 2 the cosine): "qs"
// and "qc" of fOut + 2 bits, signed.
RowOf sinCosPiRow(int mode) {
  return fixedCoreRow([mode](const std::string& name) {
    const std::vector<std::string> ports = mode == 0 ? std::vector<std::string>{"qs", "qc"}
                                           : mode == 1 ? std::vector<std::string>{"qs"}
                                                       : std::vector<std::string>{"qc"};
    const std::string unitName = mode == 0 ? "sincospitest" : mode == 1 ? "sinpitest" : "cospitest";
    const TypeOf result = fixedOf([](const CaseValues& v) { return v["fOut"] + 2; }, arg("fOut"), fixedSign(true));
    std::vector<std::pair<std::string, TypeOf>> outputs;
    for (const std::string& port : ports) outputs.emplace_back(port, result);
    OperatorRow r = fixedRow(
        name, {"wIn", "fIn", "sIn", "fOut", "wA"}, "DMFxPSinCosPiX",
        {{"a", fixedOf(arg("wIn"), arg("fIn"), signArg("sIn"))}}, std::move(outputs), unitName,
        unitName + "TestBench",
        [mode](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
          return new DMFxPSinCosPiX(inputFormat(run, 0), outputFormat(run, 0), v["wA"], mode);
        },
        // The datapath splits the fIn - 2 bits below a quarter into the
        // table address and the rest.
        {argumentRange("wIn", "a width wIn", 3, kMaxFixedPointWidth),
         {"fIn", "a binary point fIn (3 to wIn)", [](const CaseValues&) { return 3ll; },
          [](const CaseValues& v) { return 0ll + v["wIn"]; }},
         flagRange("sIn", "a sign sIn (1 signed)"), argumentRange("fOut", "an output binary point fOut", 1, 126),
         {"wA", "a table address width wA (1 to fIn - 2, at most 16)", [](const CaseValues&) { return 1ll; },
          [](const CaseValues& v) { return std::min<long long>(v["fIn"] - 2, kMaxSinCosPiTableAddress); }}});
    r.method = fixedMethod("trigonometric identity + tables + taylor");
    return r;
  });
}

RowOf fixedSquareRootRow(bool expert) {
  return fixedCoreRow([expert](const std::string& name) {
    return rootRow<DMFxPSQRT>(name, expert, "FXPSqrt", "DMFxPSQRT", "sqrttest", "sqrtTestBench");
  });
}

RowOf fixedInverseSquareRootRow(bool expert) {
  return fixedCoreRow([expert](const std::string& name) {
    return rootRow<DMFxPInvSQRT>(name, expert, "FXPInvSqrt", "DMFxPInvSQRT", "invsqrttest", "invsqrtTestBench");
  });
}

// The reciprocal core: 1/x, or the function the expert form chooses. The
// lists carry the sign sIn, the units' ports are unsigned.
RowOf fixedReciprocalRow(ReciprocalForm form) {
  return fixedCoreRow([form](const std::string& name) {
    const bool expert = form != ReciprocalForm::Reciprocal, chooses = form == ReciprocalForm::Function;
    std::vector<std::string> arguments = {"w", "fIn", "sIn", "fOut"};
    if (expert) arguments.insert(arguments.end(), {"inputInOneTwo", "method"});
    if (chooses) arguments.push_back("func");
    auto flag = [expert](const CaseValues& v) { return expert && v["inputInOneTwo"] > 0; };
    auto method = [expert](const CaseValues& v) { return expert ? v["method"] : 0; };
    auto function = [chooses](const CaseValues& v) { return chooses ? v["func"] : 0; };
    const TypeOf in = fixedOf(arg("w"), arg("fIn"), signArg("sIn"));
    const TypeOf out = fixedOf(arg("w"), arg("fOut"), signArg("sIn"));
    OperatorRow r = fixedRow(
        name, arguments, "DMFxPReciprocal", {{"a", in}}, {{"q", out}}, "reciprocalTest",
        chooses ? "funcTestBench" : "reciprocalTestBench",
        [flag, method, function](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
          return new DMFxPReciprocal(inputFormat(run, 0), outputFormat(run, 0), flag(v), method(v), function(v));
        },
        // The core builds up to 32 bits, refines 25 to 32 bits by one of
        // three methods (the generic bipartite tables, method 3, serve 12
        // to 16 bits), and computes three functions.
        reciprocalRanges(expert, chooses));
    if (form == ReciprocalForm::Expert) r.reportedName = "FXPReciprocal";
    r.method = methodOfCore<DMFxPReciprocal>(in, out, flag, method, function);
    r.finishUnit = [](CFuncUnit* unit) {
      for (CFuncUnit::Port* port : {unit->getInPort(0), unit->getOutPort(0)})
        port->setFixedPoint(false, port->getW(), port->getWF());
    };
    return r;
  });
}

// The arctangent takes its LUT size from the device; the expert form may
// fix it.
RowOf arctangentRow(bool expert) {
  return fixedCoreRow([expert](const std::string& name) {
    if (!expert)
      return cordicRow(name, kCordicArguments, {{"x", cordicVector()}, {"y", cordicVector()}}, {{"q", cordicAngle()}},
                       "atan2Test", "atan2TestBench", cordicConfig(0, false, true), {angleBits()});
    return cordicRow(name, {"w", "fIn", "sIn", "fOut", "useLutInputs", "lutInputs"},
                     {{"x", cordicVector()}, {"y", cordicVector()}}, {{"q", cordicAngle()}}, "atan2Test",
                     "atan2TestBench",
                     [](const CaseValues& v) {
                       constructConfigStruct c;
                       c.useAngleTables = v["useLutInputs"] > 0 ? 1 : 0;
                       c.lutInputCount = v["lutInputs"];
                       return c;
                     },
                     // The angle tables read lutInputs bits each (0: the
                     // device's LUT inputs).
                     {angleBits(), flagRange("useLutInputs", "a flag useLutInputs (1 angle tables)"),
                      argumentRange("lutInputs", "a LUT input count lutInputs (0 the device's)", 0,
                                    kMaxAngleTableInputs)});
  });
}

RowOf vectorTranslateRow() {
  return fixedCoreRow([](const std::string& name) {
    return cordicRow(name, kCordicGainArguments, {{"x", cordicVector()}, {"y", cordicVector()}},
                     {{"q", cordicAngle()}, {"r", cordicMagnitude()}}, "vecTranslateTest", "vecTranslateTestBench",
                     cordicConfig(1, true, true), joined({angleBits()}, gainRanges()));
  });
}

RowOf sinCosCordicRow() {
  return fixedCoreRow([](const std::string& name) {
    return cordicRow(name, kCordicArguments, {{"a", cordicVector()}}, {{"c", cordicCosSin()}, {"s", cordicCosSin()}},
                     "sincosTest", "sincosTestBench", cordicConfig(2, false, false));
  });
}

// The rotation has a datapath for signed vectors only; the angle has the
// vector's format, as the core reads it.
RowOf vectorRotateRow() {
  return fixedCoreRow([](const std::string& name) {
    return cordicRow(name, kCordicGainArguments, {{"x", cordicVector()}, {"y", cordicVector()}, {"a", cordicVector()}},
                     {{"xo", cordicRotated()}, {"yo", cordicRotated()}}, "vecRotateTest", "vecRorateTestBench",
                     cordicConfig(3, true, false),
                     joined({argumentRange("sIn", "a sign sIn (the rotation is built for signed vectors, 1)", 1, 1)},
                            gainRanges()));
  });
}

RowOf fixedToFloatRow() {
  return fixedCoreRow([](const std::string& name) {
    return fixedRow(name, {"w", "f", "s", "wEOut", "wFOut"}, "DMFxPToFP",
                    {{"a", fixedOf(arg("w"), arg("f"), signArg("s"))}}, {{"q", ieeeFormat("wEOut", "wFOut")}},
                    "fxpToFPTest", "fxpToFPTestBench",
                    [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                      return new DMFxPToFP(v["wEOut"], v["wFOut"]);
                    },
                    joined(fixedFormatRanges("w", "f", "s"), floatFormatRanges("wEOut", "wFOut", "wE", "wF")));
  });
}

RowOf floatToFixedRow() {
  return fixedCoreRow([](const std::string& name) {
    return fixedRow(name, {"wEIn", "wFIn", "w", "f", "s"}, "DMFPToFxP", {{"a", ieeeIn()}}, {{"q", fixedResult()}},
                    "fpToFxPTest", "fpToFxPTestBench", toFixed(1), toFixedRanges());
  });
}

// The rounding argument: 1 to nearest, 0 toward zero; -1 would need the
// second input of the fused form.
RowOf expertFloatToFixedRow() {
  return fixedCoreRow([](const std::string& name) {
    OperatorRow r = fixedRow(name, {"wEIn", "wFIn", "w", "f", "s", "r"}, "DMFPToFxP", {{"a", ieeeIn()}},
                             {{"q", fixedResult()}}, "fpToFxPTest", "fpToFxPTestBench",
                             [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                               return new DMFPToFxP(v["wEIn"], v["wFIn"], v["w"], v["f"], v["s"], v["r"]);
                             },
                             joined(toFixedRanges(), {argumentRange("r", "a rounding r", 0, 1)}));
    r.reportedName = "FPToFXP";
    return r;
  });
}

RowOf fusedFloatToFixedRow() {
  return fixedCoreRow([](const std::string& name) {
    OperatorRow r = fixedRow(name, {"wEIn", "wFIn", "w", "f", "s"}, "DMFPToFxP", {{"a", ieeeIn()}, {"s", unsignedBits(1)}},
                             {{"q", fixedResult()}}, "fpToFxPTest", "fpToFxPTestBench", toFixed(-1), toFixedRanges());
    r.reportedName = "FPToFXP";
    return r;
  });
}

// The test-bench unit's port 1 (the enable of the zero test) is given one
// unsigned bit; the unit's is not.
RowOf floatToBoolRow() {
  return fixedCoreRow([](const std::string& name) {
    OperatorRow r = fixedRow(name, {"wEIn", "wFIn"}, "DMFPToFxP", {{"a", ieeeIn()}}, {{"q", unsignedBits(1)}},
                             "fpToBoolTest", "fpToBoolTestBench",
                             [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                               return new DMFPToFxP(v["wEIn"], v["wFIn"], 1, 0, 0, -2);
                             },
                             floatFormatRanges("wEIn", "wFIn", "wE", "wF"));
    r.finishUnit = [](CFuncUnit* unit) {
      if (unit->GetName() == "fpToBoolTestBench") unit->getInPort(1)->setFixedPoint(false, 1, 0);
    };
    return r;
  });
}

RowOf floatToFloatRow() {
  return fixedCoreRow([](const std::string& name) {
    return fixedRow(name, {"wEIn", "wFIn", "wEOut", "wFOut"}, "DMFPIEEEToFPIEEE", {{"a", ieeeIn()}},
                    {{"q", ieeeFormat("wEOut", "wFOut")}}, "fpToFPTest", "fpToFPTestBench",
                    [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                      return new DMFPIEEEToFPIEEE(v["wEIn"], v["wFIn"], v["wEOut"], v["wFOut"]);
                    },
                    joined(floatFormatRanges("wEIn", "wFIn", "wEIn", "wFIn"),
                           floatFormatRanges("wEOut", "wFOut", "wEOut", "wFOut")));
  });
}

RowOf integerDividerRow() {
  return fixedCoreRow([](const std::string& name) {
    OperatorRow r = fixedRow(
        name, {"w"}, "DMFxPDiv",
        {{"x", [](const CaseValues& v) { return std::make_unique<vorsk::Unsigned>(v["w"]); }},
         {"y", [](const CaseValues& v) { return std::make_unique<vorsk::Unsigned>(v["w"]); }}},
        {{"r", fixedOf([](const CaseValues& v) { return 2 * v["w"]; }, arg("w"), fixedSign(false))}}, "fxpDivTest",
        // The quotient has twice the operands' width.
        "fxpDivTestBench", divider(), {argumentRange("w", "a width w (the quotient 2w at most 128 bits)", 1, 64)});
    r.reportedName = "FXPDiv";
    r.method = fixedMethod("polynomial approximation");
    return r;
  });
}

RowOf fixedDividerRow(bool isSigned) {
  return fixedCoreRow([isSigned](const std::string& name) {
    OperatorRow r = fixedRow(name, {"wX", "fX", "wY", "fY", "wR", "fR"}, "DMFxPDiv",
                             {{"x", fixedOf(arg("wX"), arg("fX"), fixedSign(isSigned))},
                              {"y", fixedOf(arg("wY"), arg("fY"), fixedSign(isSigned))}},
                             {{"r", fixedOf(arg("wR"), arg("fR"), fixedSign(isSigned))}}, "fxpDivTest",
                             "fxpDivTestBench", divider(),
                             joined(joined(fixedFormatRanges("wX", "fX"), fixedFormatRanges("wY", "fY")),
                                    fixedFormatRanges("wR", "fR")));
    r.reportedName = "FXPDiv";
    r.method = fixedMethod("polynomial approximation");
    return r;
  });
}

// The sine of a fraction leaves its units' ports to the core, which gives
// them the formats it keeps.
RowOf fixedSineRow() {
  return fixedCoreRow([](const std::string& name) {
    auto fraction = [](const char* width) -> TypeOf {
      return [width](const CaseValues& v) { return std::make_unique<vorsk::Fraction>(v[width], false); };
    };
    OperatorRow r = fixedRow(name, {"precIn", "precOut"}, "DMFxPSin", {{"a", fraction("precIn")}},
                             {{"q", fraction("precOut")}}, "sintest", "sintestTestBench",
                             [](ClassicRun& run, const CaseValues&) -> DecomposeMathFunc* {
                               return new DMFxPSin(inputFormat(run, 0), outputFormat(run, 0));
                             },
                             // The precisions the coefficient cache holds tables of.
                             {argumentValues("precIn", "a precision precIn", kSinePrecisions),
                              argumentValues("precOut", "a precision precOut", kSinePrecisions)});
    r.method = fixedMethod("polynomial approximation");
    r.unitPorts = UnitPortFormats::None;
    return r;
  });
}

// The integer multifunction unit: x, y, z and r signed of w bits, the
// select "s" of 2 bits, the operation "sOp" of 5 and the bit result "c".
RowOf fixedMultiFunctionRow() {
  return fixedCoreRow([](const std::string& name) {
    const TypeOf word = [](const CaseValues& v) { return std::make_unique<vorsk::Signed>(v["w"]); };
    return fixedRow(name, {"w"}, "DMFxPFusedMultiFunction",
                    {{"x", word}, {"y", word}, {"z", word}, {"s", unsignedBits(2)}, {"sOp", unsignedBits(5)}},
                    {{"r", word}, {"c", unsignedBits(1)}}, "fxpMultiFunctionFusedTest",
                    "fxpMultiFunctionFusedTestBench",
                    [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                      return new DMFxPFusedMultiFunction(v["w"]);
                    },
                    {fixedWidthRange("w", "a width w")});
  });
}
