// The builders of the rows of the operators that place a floating-point
// function core in a CMathFunc unit and need more than the table's IEEE
// core row (ieeeCoreRow): the square root, the sine and cosine with their
// forms without range reduction, the divider and reciprocal, the
// multiply-or-add with subnormals, the three-dimensional hypotenuse, range
// reduction, minimum, maximum, comparison and ldexp. Every port has the
// run's IEEE format (wE, wF) unless its row says otherwise; the unit's
// ports follow the lists by position.

#include "cmd_tools/command_text.h"
#include "cmd_tools/operator_builders.h"
#include "cmd_tools/operator_rows.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/fp/hw_fp_compare.h"
#include "nomora/fp/hw_fp_cosx.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/fp/hw_fp_hypot3d.h"
#include "nomora/fp/hw_fp_inverse.h"
#include "nomora/fp/hw_fp_ldexp.h"
#include "nomora/fp/hw_fp_minmax.h"
#include "nomora/fp/hw_fp_mult_add_subnorm.h"
#include "nomora/fp/hw_fp_range_reduction.h"
#include "nomora/fp/hw_fp_sinx.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "vorsk/generator_types.h"

namespace {

// A row whose ports all have the run's IEEE format.
OperatorRow coreRow(const std::string& name, const std::string& coreClass, MethodOf method,
                    const std::vector<std::string>& inputNames, const std::vector<std::string>& outputNames,
                    const std::string& unitName, const std::string& testBenchUnitName, CoreOf core) {
  return ieeeCoreRow(RowFamily::FloatCore, coreClass, std::move(method), inputNames, outputNames, unitName,
                     testBenchUnitName, std::move(core))
      .build(name);
}

RowOf floatCoreRow(std::function<OperatorRow(const std::string&)> build) {
  return {RowFamily::FloatCore, std::move(build)};
}

const MethodOf kUnchanged;
const MethodOf kPolynomial = fixedMethod("polynomial approximation");

} // namespace

// The square root: correctly rounded when faithful rounding is off as the
// case runs.
RowOf squareRootRow() {
  return floatCoreRow([](const std::string& name) {
    return coreRow(name, "DMFloatSqrt", kPolynomial, {"a"}, {"q"}, "fpSqrtTest", "fpSqrtTestBench",
                   [](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
                     return new DMFloatSqrt(widthE(v), widthF(v), !run.testing.faithful);
                   });
  });
}

// Sine and cosine of x, with the forms without argument reduction
// (reported under the plain form's name by their expert variants).
RowOf sineCosineRow(bool cosine, bool noRangeReduction, bool expert) {
  return floatCoreRow([=](const std::string& name) {
    const std::string function = cosine ? "Cos" : "Sin";
    const std::string coreClass = cosine ? "DMFloatCosX" : "DMFloatSinX";
    const std::string unitName = "fp" + function + "PiTest", testBenchUnitName = "fp" + function + "XTestBench";
    const CoreOf core = [cosine, noRangeReduction, expert](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
      const bool memoryBlocks = expert && v["useMemoryBlocks"] > 0;
      if (cosine) return new DMFloatCosX(widthE(v), widthF(v), noRangeReduction, memoryBlocks);
      return new DMFloatSinX(widthE(v), widthF(v), noRangeReduction, memoryBlocks);
    };
    OperatorRow row = coreRow(name, coreClass, kPolynomial, {"a"}, {"q"}, unitName, testBenchUnitName, core);
    if (!expert) return row;
    row.arguments.push_back("useMemoryBlocks");
    row.ranges = floatFormatRanges();
    row.ranges.push_back(flagRange("useMemoryBlocks", "a flag useMemoryBlocks"));
    row.reportedName = "FP" + function + "XNoRR";
    return row;
  });
}

// The divider reads the model's rounding option, the reciprocal the test
// options' flag; both follow the model's subnormal option.
RowOf dividerRow() {
  return floatCoreRow([](const std::string& name) {
    OperatorRow div = coreRow(name, "DMFloatDiv", kUnchanged, {"a", "b"}, {"q"}, "fpDivTest", "fpDivTestBench",
                              [](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
                                const bool correct = run.options().getOptionValue(floatOption::faithfulRes) == 0;
                                // Correct rounding builds one divider whatever the version: no
                                // Newton-Raphson step to report.
                                if (correct) run.settings.methodText = "polynomial approximation";
                                return new DMFloatDiv(widthE(v), widthF(v), correct, v["version"],
                                                      SUBNORM_FROM_MODEL);
                              });
    div.arguments.push_back("version");
    div.ranges = floatFormatRanges();
    div.ranges.push_back(argumentRange("version", "a version (0 polynomial, 1 with Newton-Raphson, 2 as 0 with -correctRounding)", 0, 2));
    div.method = [](const CaseValues& v) {
      const bool newtonRaphson = v["version"] == 1 && v["wE"] == 11 && v["wF"] == 52;
      return std::optional<std::string>(newtonRaphson ? "polynomial approximation + newton-raphson"
                                                      : "polynomial approximation");
    };
    // Without correct rounding the core builds version 1 (the Newton-Raphson
    // step) only at (11,52) without subnormal numbers, and version 2 not at
    // all; with it every version is the one correctly rounded divider (no
    // Newton-Raphson divider is built). The rounding is fixed as the case
    // runs, the subnormal option when the model is made.
    div.check = [](ClassicRun& run, const CaseValues& v) {
      if (run.options().getOptionValue(floatOption::faithfulRes) == 0) return;
      if (v["version"] == 2)
        refuseCommandLine("    Operator 'FPDiv' builds version 2 (the divider of version 0, no Newton-Raphson divider) only "
                          "with -correctRounding before it\n");
      if (v["version"] != 1) return;
      if (v["wE"] != 11 || v["wF"] != 52)
        refuseCommandLine("    Operator 'FPDiv' builds version 1 without -correctRounding only at (11,52), got (" +
                          std::to_string(v["wE"]) + "," + std::to_string(v["wF"]) + ")\n");
      run.checkBeforeMake([&run] {
        if (run.options().getOptionValue(floatOption::subnormals) > 0)
          refuseCommandLine("    Operator 'FPDiv' version 1 without -correctRounding supports no subnormal numbers "
                            "(-subnormals)\n");
      });
    };
    return div;
  });
}

RowOf inverseRow() {
  return floatCoreRow([](const std::string& name) {
    OperatorRow inverse = coreRow(name, "DMFloatInverse", kPolynomial, {"a"}, {"q"}, "fpInverseTest",
                                  "fpInverseTestBench", [](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
                                    return new DMFloatInverse(widthE(v), widthF(v), !run.testing.faithful,
                                                              SUBNORM_FROM_MODEL);
                                  });
    // The core builds subnormal support only with correct rounding: the
    // rounding is fixed now, the subnormal option until the model is made.
    inverse.check = [](ClassicRun& run, const CaseValues&) {
      const bool correct = !run.testing.faithful;
      run.checkBeforeMake([&run, correct] {
        if (!correct && run.options().getOptionValue(floatOption::subnormals) > 0)
          refuseCommandLine("    Operator 'FPInverse' supports subnormal numbers (-subnormals) only with "
                            "-correctRounding before it\n");
      });
    };
    return inverse;
  });
}

// The multiply-or-add with subnormals: "s" selects the operation.
RowOf addMultSubnormRow() {
  return floatCoreRow([](const std::string& name) {
    OperatorRow row = coreRow(name, "DMFloatMultOrAddWSubnorm", fixedMethod("standard"), {"a", "b"}, {"q"},
                              "fpAddMultSubnorm", "fpAddMultSubnormTestBench", plainCore<DMFloatMultOrAddWSubnorm>());
    row.inputs = portList({{"a", ieeeFormat()}, {"b", ieeeFormat()}, {"s", unsignedBits(1)}});
    // The core builds only with the model's subnormal option on.
    row.check = [](ClassicRun& run, const CaseValues&) {
      run.checkBeforeMake([&run] {
        if (run.options().getOptionValue(floatOption::subnormals) <= 0)
          refuseCommandLine("    Operator 'FPAddMultSubnorm' needs subnormal numbers (-subnormals 1) before it\n");
      });
    };
    return row;
  });
}

// The three-dimensional hypotenuse, reported as the plain one.
RowOf hypot3dRow() {
  return floatCoreRow([](const std::string& name) {
    OperatorRow row = coreRow(name, "DMFloatHypot3d", fixedMethod("operator assembly"), {"a", "b", "c"}, {"q"},
                              "fpHypot3dTest", "fpHypot3dTestBench", plainCore<DMFloatHypot3d>());
    row.reportedName = "FPHypot";
    return row;
  });
}

// Range reduction: the fraction of a turn with seven more fraction bits.
RowOf rangeReductionRow() {
  return floatCoreRow([](const std::string& name) {
    OperatorRow row = coreRow(name, "DMFloatRangeReduction", fixedMethod("mult and shift"), {"a"}, {"q"},
                              "fpRangeReductionTest", "fpRangeReductionTestBench", plainCore<DMFloatRangeReduction>());
    row.outputs = portList({{"q", [](const CaseValues& v) {
                               return std::make_unique<vorsk::FloatingPoint>(widthE(v), widthF(v) + 7);
                             }}});
    // Its table has an entry per exponent, 2^(wE - 1) and a few more,
    // which 16 bits keep within 2^16; its output has seven more fraction
    // bits than its input.
    row.ranges = floatFormatRanges();
    row.ranges[0] = argumentRange("wE", "an exponent width (its table of 2^(wE - 1) entries and more within 65536)",
                                  2, 16);
    row.ranges[1] = argumentRange("wF", "a fraction width (the output's wF + 7 at most 112)", 1, 105);
    return row;
  });
}

// Minimum and maximum, of the values or of their magnitudes; the magnitude
// forms name their units as the plain ones.
RowOf minMaxRow(bool maximum, bool magnitude) {
  return floatCoreRow([=](const std::string& name) {
    const std::string unitName = maximum ? "fpMaxTest" : "fpMinTest";
    return coreRow(name, "DMFloatMinMax", kUnchanged, {"a", "b"}, {"q"}, unitName, unitName + "Bench",
                   [maximum, magnitude](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                     return new DMFloatMinMax(widthE(v), widthF(v), maximum, magnitude);
                   });
  });
}

// The comparison of one type, -2 to 3 (the core has no datapath for
// others); the result is one bit.
RowOf compareRow() {
  return floatCoreRow([](const std::string& name) {
    OperatorRow row = coreRow(name, "DMFloatCompare", kUnchanged, {"a", "b"}, {"q"}, "fpCompareTest",
                              "fpCompareTestBench", [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                                return new DMFloatCompare(widthE(v), widthF(v), v["type"]);
                              });
    row.arguments.push_back("type");
    row.outputs = portList({{"q", unsignedBits(1)}});
    row.ranges = floatFormatRanges();
    row.ranges.push_back(argumentRange("type", "a comparison type", -2, 3));
    return row;
  });
}

// x 2^y with y a signed integer of wI bits.
RowOf ldExpRow() {
  return floatCoreRow([](const std::string& name) {
    OperatorRow row = coreRow(name, "DMFloatLdExp", kPolynomial, {"x"}, {"r"}, "fpLdexpTest", "fpLdexpTestBench",
                              [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                                return new DMFloatLdExp(v["wE"], v["wF"], 1, v["wI"]);
                              });
    row.arguments.push_back("wI");
    row.inputs = portList({{"x", ieeeFormat()}, {"y", [](const CaseValues& v) {
                                                   return std::make_unique<vorsk::Signed>(v["wI"]);
                                                 }}});
    row.ranges = floatFormatRanges();
    row.ranges.push_back(fixedWidthRange("wI", "an integer width wI"));
    return row;
  });
}
