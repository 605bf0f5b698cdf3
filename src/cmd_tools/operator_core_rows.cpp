// The rows of the operators that place a floating-point function core in
// a CMathFunc unit: the square root, the trigonometric cores, the divider,
// reciprocal and rounding cores, the multiply-or-add with subnormals, the
// hypotenuses, range reduction and complex product, the remainder,
// positive difference, minimum, maximum and comparison, and ldexp. Every
// port has the run's IEEE format (wE, wF) unless its row says otherwise;
// the unit's ports follow the lists by position.

#include "cmd_tools/command_text.h"
#include "cmd_tools/operator_rows.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/fp/hw_fp_arccospi.h"
#include "nomora/fp/hw_fp_arccosx.h"
#include "nomora/fp/hw_fp_arcsinpi.h"
#include "nomora/fp/hw_fp_arcsinx.h"
#include "nomora/fp/hw_fp_arctan2.h"
#include "nomora/fp/hw_fp_arctanpi.h"
#include "nomora/fp/hw_fp_arctanx.h"
#include "nomora/fp/hw_fp_ceil.h"
#include "nomora/fp/hw_fp_compare.h"
#include "nomora/fp/hw_fp_complex_multiply.h"
#include "nomora/fp/hw_fp_cospix.h"
#include "nomora/fp/hw_fp_cosx.h"
#include "nomora/fp/hw_fp_cotpix.h"
#include "nomora/fp/hw_fp_cotx.h"
#include "nomora/fp/hw_fp_dim.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/fp/hw_fp_floor.h"
#include "nomora/fp/hw_fp_frac.h"
#include "nomora/fp/hw_fp_hypot.h"
#include "nomora/fp/hw_fp_hypot3d.h"
#include "nomora/fp/hw_fp_inverse.h"
#include "nomora/fp/hw_fp_inverse_sqrt.h"
#include "nomora/fp/hw_fp_ldexp.h"
#include "nomora/fp/hw_fp_minmax.h"
#include "nomora/fp/hw_fp_mod.h"
#include "nomora/fp/hw_fp_mult_add_subnorm.h"
#include "nomora/fp/hw_fp_range_reduction.h"
#include "nomora/fp/hw_fp_rint.h"
#include "nomora/fp/hw_fp_round.h"
#include "nomora/fp/hw_fp_sincospix.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/fp/hw_fp_sinpix.h"
#include "nomora/fp/hw_fp_sinx.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/fp/hw_fp_tanpix.h"
#include "nomora/fp/hw_fp_tanx.h"
#include "vorsk/generator_types.h"

namespace {

// A row whose ports all have the run's IEEE format.
OperatorRow coreRow(const std::string& name, componentType code, const std::string& coreClass, MethodOf method,
                    const std::vector<std::string>& inputNames, const std::vector<std::string>& outputNames,
                    const std::string& unitName, const std::string& testBenchUnitName, CoreOf core) {
  std::vector<std::pair<std::string, TypeOf>> in, out;
  for (const std::string& port : inputNames) in.emplace_back(port, ieeeFormat());
  for (const std::string& port : outputNames) out.emplace_back(port, ieeeFormat());
  return rowOnCore(name, {"wE", "wF"}, code, "", std::move(method), portList(std::move(in)), portList(std::move(out)),
                   unitName, testBenchUnitName, coreClass, std::move(core));
}

const MethodOf kUnchanged;

} // namespace

const std::vector<OperatorRow>& coreOperatorRows() {
  static const std::vector<OperatorRow> rows = [] {
    std::vector<OperatorRow> r;
    const MethodOf polynomial = fixedMethod("polynomial approximation");

    // The square root: correctly rounded when faithful rounding is off as
    // the case runs.
    r.push_back(coreRow("FPSqrt", 31, "DMFloatSqrt", polynomial, {"a"}, {"q"}, "fpSqrtTest", "fpSqrtTestBench",
                        [](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
                          return new DMFloatSqrt(widthE(v), widthF(v), !run.testing.faithful);
                        }));

    // Sine and cosine of x, with the forms without argument reduction
    // (reported under the plain form's name by their expert variants).
    for (bool cosine : {false, true}) {
      const std::string function = cosine ? "Cos" : "Sin";
      const std::string coreClass = cosine ? "DMFloatCosX" : "DMFloatSinX";
      const componentType code = cosine ? 57 : 56;
      const std::string unitName = "fp" + function + "PiTest", testBenchUnitName = "fp" + function + "XTestBench";
      auto core = [cosine](bool noRangeReduction, bool expert) -> CoreOf {
        return [cosine, noRangeReduction, expert](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
          const bool memoryBlocks = expert && v["useMemoryBlocks"] > 0;
          if (cosine) return new DMFloatCosX(widthE(v), widthF(v), noRangeReduction, memoryBlocks);
          return new DMFloatSinX(widthE(v), widthF(v), noRangeReduction, memoryBlocks);
        };
      };
      const std::string plain = "FP" + function + "X";
      r.push_back(coreRow(plain, code, coreClass, polynomial, {"a"}, {"q"}, unitName, testBenchUnitName, core(false, false)));
      r.push_back(
          coreRow(plain + "NoRR", code, coreClass, polynomial, {"a"}, {"q"}, unitName, testBenchUnitName, core(true, false)));
      OperatorRow expert = coreRow(plain + "NoRRExpert", code, coreClass, polynomial, {"a"}, {"q"}, unitName,
                                   testBenchUnitName, core(true, true));
      expert.arguments.push_back("useMemoryBlocks");
      expert.ranges = floatFormatRanges();
      expert.ranges.push_back(flagRange("useMemoryBlocks", "a flag useMemoryBlocks"));
      expert.reportedName = plain + "NoRR";
      r.push_back(std::move(expert));
    }
    r.push_back(coreRow("FPSinCosX", 60, "DMFloatSinCosX", polynomial, {"a"}, {"s", "c"}, "fpSinCosXTest",
                        "fpSinCosXTestBench", [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                          return new DMFloatSinCosX(widthE(v), widthF(v), SUBNORM_FROM_MODEL);
                        }));
    r.push_back(coreRow("FPTanX", 62, "DMFloatTanX", polynomial, {"a"}, {"q"}, "fpTanTest", "fpTanTestBench",
                        [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                          return new DMFloatTanX(widthE(v), widthF(v), SUBNORM_FROM_MODEL);
                        }));
    r.push_back(coreRow("FPCotX", 63, "DMFloatCotX", polynomial, {"a"}, {"q"}, "fpCotTest", "fpCotTestBench",
                        plainCore<DMFloatCotX>()));
    r.push_back(coreRow("FPSinPiX", 71, "DMFloatSinPiX", polynomial, {"a"}, {"q"}, "fpSinPiTest", "fpSinPiTestBench",
                        plainCore<DMFloatSinPiX>()));
    r.push_back(coreRow("FPCosPiX", 72, "DMFloatCosPiX", polynomial, {"a"}, {"q"}, "fpCosPiTest", "fpCosPiTestBench",
                        plainCore<DMFloatCosPiX>()));
    r.push_back(coreRow("FPSinCosPiX", 61, "DMFloatSinCosPiX", polynomial, {"a"}, {"s", "c"}, "fpSinCosPiXTest",
                        "fpSinCosPiXTestBench", plainCore<DMFloatSinCosPiX>()));
    r.push_back(coreRow("FPTanPiX", 73, "DMFloatTanPiX", polynomial, {"a"}, {"q"}, "fpTanPiTest", "fpTanPiTestBench",
                        plainCore<DMFloatTanPiX>()));
    r.push_back(coreRow("FPCotPiX", 74, "DMFloatCotPiX", polynomial, {"a"}, {"q"}, "fpCotPiTest", "fpCotPiTestBench",
                        plainCore<DMFloatCotPiX>()));
    r.push_back(coreRow("FPArcsinX", 64, "DMFloatArcSinX", polynomial, {"a"}, {"q"}, "fpArcsinXTest",
                        "fpArcsinXTestBench", plainCore<DMFloatArcSinX>()));
    r.push_back(coreRow("FPArcsinPi", 65, "DMFloatArcSinPi", polynomial, {"a"}, {"q"}, "fpArcsinPiTest",
                        "fpArcsinPiTestBench", plainCore<DMFloatArcSinPi>()));
    r.push_back(coreRow("FPArccosX", 66, "DMFloatArcCosX", polynomial, {"a"}, {"q"}, "fpArccosXTest",
                        "fpArccosXTestBench", plainCore<DMFloatArcCosX>()));
    r.push_back(coreRow("FPArccosPi", 67, "DMFloatArcCosPi", polynomial, {"a"}, {"q"}, "fpArccosPiTest",
                        "fpArccosPiTestBench", plainCore<DMFloatArcCosPi>()));
    r.push_back(coreRow("FPArctanX", 68, "DMFloatArcTanX", polynomial, {"a"}, {"q"}, "fpArctanXTest",
                        "fpArctanXTestBench", plainCore<DMFloatArcTanX>()));
    r.push_back(coreRow("FPArctanPi", 70, "DMFloatArcTanPi", polynomial, {"a"}, {"q"}, "fpArctanPiTest",
                        "fpArctanPiTestBench", plainCore<DMFloatArcTanPi>()));
    r.push_back(coreRow("FPArctan2", 69, "DMFloatArcTan2", polynomial, {"a", "b"}, {"q"}, "fpArctan2Test",
                        "fpArctan2TestBench", [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                          return new DMFloatArcTan2(widthE(v), widthF(v), SUBNORM_FROM_MODEL);
                        }));

    // The divider reads the model's rounding option, the reciprocal the
    // test options' flag; both follow the model's subnormal option.
    {
      OperatorRow div = coreRow("FPDiv", 20, "DMFloatDiv", kUnchanged, {"a", "b"}, {"q"}, "fpDivTest",
                                "fpDivTestBench", [](ClassicRun& run, const CaseValues& v) -> DecomposeMathFunc* {
                                  const bool correct = run.options().getOptionValue(floatOption::faithfulRes) == 0;
                                  return new DMFloatDiv(widthE(v), widthF(v), correct, v["version"],
                                                        SUBNORM_FROM_MODEL);
                                });
      div.arguments.push_back("version");
      div.ranges = floatFormatRanges();
      div.ranges.push_back(argumentRange("version", "a version (0 polynomial, 1 with Newton-Raphson, 2 Newton-Raphson)", 0, 2));
      div.method = [](const CaseValues& v) {
        const bool newtonRaphson = v["version"] == 1 && v["wE"] == 11 && v["wF"] == 52;
        return std::optional<std::string>(newtonRaphson ? "polynomial approximation + newton-raphson"
                                                        : "polynomial approximation");
      };
      // Without correct rounding the core builds version 1 (the
      // Newton-Raphson step) only at (11,52) without subnormal numbers, and
      // version 2 not at all. The rounding is fixed as the case runs, the
      // subnormal option when the model is made.
      div.check = [](ClassicRun& run, const CaseValues& v) {
        if (run.options().getOptionValue(floatOption::faithfulRes) == 0) return;
        if (v["version"] == 2)
          refuseCommandLine("    Operator 'FPDiv' builds version 2 only with -correctRounding before it\n");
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
      r.push_back(std::move(div));
    }
    {
      OperatorRow inverse = coreRow("FPInverse", 30, "DMFloatInverse", polynomial, {"a"}, {"q"}, "fpInverseTest",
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
      r.push_back(std::move(inverse));
    }
    r.push_back(coreRow("FPRecipSqrt", 33, "DMFloatInverseSqrt", polynomial, {"a"}, {"q"}, "fpInvSqrtTest",
                        "fpInvSqrtTestBench", plainCore<DMFloatInverseSqrt>()));
    r.push_back(coreRow("FPFloor", 34, "DMFloatFloor", kUnchanged, {"a"}, {"q"}, "fpFloorTest", "fpFloorTestBench",
                        plainCore<DMFloatFloor>()));
    r.push_back(coreRow("FPCeil", 35, "DMFloatCeil", kUnchanged, {"a"}, {"q"}, "fpCeilTest", "fpCeilTestBench",
                        plainCore<DMFloatCeil>()));
    r.push_back(coreRow("FPRound", 36, "DMFloatRound", kUnchanged, {"a"}, {"q"}, "fpRoundTest", "fpRoundTestBench",
                        plainCore<DMFloatRound>()));
    r.push_back(coreRow("FPRint", 37, "DMFloatRint", kUnchanged, {"a"}, {"b"}, "fpRintTest", "fpRintTestBench",
                        plainCore<DMFloatRint>()));
    r.push_back(coreRow("FPFrac", 38, "DMFloatFrac", kUnchanged, {"a"}, {"b"}, "fpFracTest", "fpFracTestBench",
                        plainCore<DMFloatFrac>()));

    // The multiply-or-add with subnormals: "s" selects the operation.
    {
      OperatorRow row = coreRow("FPAddMultSubnorm", 15, "DMFloatMultOrAddWSubnorm", fixedMethod("standard"),
                                {"a", "b"}, {"q"}, "fpAddMultSubnorm", "fpAddMultSubnormTestBench",
                                plainCore<DMFloatMultOrAddWSubnorm>());
      row.inputs = portList({{"a", ieeeFormat()}, {"b", ieeeFormat()}, {"s", unsignedBits(1)}});
      // The core builds only with the model's subnormal option on.
      row.check = [](ClassicRun& run, const CaseValues&) {
        run.checkBeforeMake([&run] {
          if (run.options().getOptionValue(floatOption::subnormals) <= 0)
            refuseCommandLine("    Operator 'FPAddMultSubnorm' needs subnormal numbers (-subnormals 1) before it\n");
        });
      };
      r.push_back(std::move(row));
    }

    const MethodOf assembly = fixedMethod("operator assembly");
    r.push_back(coreRow("FPHypot", 76, "DMFloatHypot", assembly, {"a", "b"}, {"q"}, "fpHypotTest",
                        "fpHypotTestBench", plainCore<DMFloatHypot>()));
    {
      OperatorRow row = coreRow("FPHypot3d", 77, "DMFloatHypot3d", assembly, {"a", "b", "c"}, {"q"}, "fpHypot3dTest",
                                "fpHypot3dTestBench", plainCore<DMFloatHypot3d>());
      row.reportedName = "FPHypot";
      r.push_back(std::move(row));
    }
    // Range reduction: the fraction of a turn with seven more fraction bits.
    {
      OperatorRow row = coreRow("FPRangeReduction", 76, "DMFloatRangeReduction", fixedMethod("mult and shift"), {"a"},
                                {"q"}, "fpRangeReductionTest", "fpRangeReductionTestBench",
                                plainCore<DMFloatRangeReduction>());
      row.outputs = portList({{"q", [](const CaseValues& v) {
                                 return std::make_unique<vorsk::FloatingPoint>(widthE(v), widthF(v) + 7);
                               }}});
      // Its output has seven more fraction bits than its input.
      row.ranges = floatFormatRanges();
      row.ranges[1] = argumentRange("wF", "a fraction width (the output's wF + 7 at most 112)", 1, 105);
      r.push_back(std::move(row));
    }
    r.push_back(coreRow("FPComplexMul", 19, "DMFloatComplexMultiply", kUnchanged, {"a", "b", "c", "d"}, {"q", "s"},
                        "fpComplexMulTest", "fpComplexMulTestBench", plainCore<DMFloatComplexMultiply>()));

    r.push_back(coreRow("FPMod", 39, "DMFloatMod", assembly, {"a", "b"}, {"q"}, "fpModTest", "fpModTestBench",
                        plainCore<DMFloatMod>()));
    r.push_back(coreRow("FPDim", 41, "DMFloatDim", kUnchanged, {"a", "b"}, {"q"}, "fpDimTest", "fpDimTestBench",
                        plainCore<DMFloatDim>()));
    // Minimum and maximum, of the values or of their magnitudes; the
    // magnitude forms name their units as the plain ones.
    struct MinMax {
      const char* name;
      componentType code;
      bool maximum, magnitude;
    };
    for (const MinMax& m : {MinMax{"FPMin", 42, false, false}, MinMax{"FPMax", 43, true, false},
                            MinMax{"FPMinAbs", 44, false, true}, MinMax{"FPMaxAbs", 45, true, true}}) {
      const std::string unitName = m.maximum ? "fpMaxTest" : "fpMinTest";
      r.push_back(coreRow(m.name, m.code, "DMFloatMinMax", kUnchanged, {"a", "b"}, {"q"}, unitName,
                          unitName + "Bench", [m](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                            return new DMFloatMinMax(widthE(v), widthF(v), m.maximum, m.magnitude);
                          }));
    }
    // The comparison of one type, -2 to 3 (the core has no datapath for
    // others); the result is one bit.
    {
      OperatorRow row = coreRow("FPCompare", 48, "DMFloatCompare", kUnchanged, {"a", "b"}, {"q"}, "fpCompareTest",
                                "fpCompareTestBench", [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                                  return new DMFloatCompare(widthE(v), widthF(v), v["type"]);
                                });
      row.arguments.push_back("type");
      row.outputs = portList({{"q", unsignedBits(1)}});
      row.ranges = floatFormatRanges();
      row.ranges.push_back(argumentRange("type", "a comparison type", -2, 3));
      r.push_back(std::move(row));
    }
    // x 2^y with y a signed integer of wI bits.
    {
      OperatorRow row = coreRow("FPLdExp", 75, "DMFloatLdExp", polynomial, {"x"}, {"r"}, "fpLdexpTest",
                                "fpLdexpTestBench", [](ClassicRun&, const CaseValues& v) -> DecomposeMathFunc* {
                                  return new DMFloatLdExp(v["wE"], v["wF"], 1, v["wI"]);
                                });
      row.arguments.push_back("wI");
      row.inputs = portList({{"x", ieeeFormat()}, {"y", [](const CaseValues& v) {
                                                     return std::make_unique<vorsk::Signed>(v["wI"]);
                                                   }}});
      row.ranges = floatFormatRanges();
      row.ranges.push_back(fixedWidthRange("wI", "an integer width wI"));
      r.push_back(std::move(row));
    }
    return r;
  }();
  return rows;
}
