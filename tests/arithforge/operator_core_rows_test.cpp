// The rows of the operators on the floating-point function cores, as their
// cases build them once the cores have datapaths (until then the dispatch
// answers "not built yet", operator_rows_test.cpp): at (8,23), with their
// further arguments, each row's port lists, code, reported name, method
// text and unit names, and the unit it makes: a CMathFunc around a new core
// of its class with the constructor arguments of the row. Their reports,
// benches and oracles come with the cores.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "classic_flow_test_support.h"
#include "cmd_tools/operator_rows.h"
#include "mqx_common/core_bases.h"
#include "nomora/hw_fp_arctan2.h"
#include "nomora/hw_fp_compare.h"
#include "nomora/hw_fp_cosx.h"
#include "nomora/hw_fp_div.h"
#include "nomora/hw_fp_inverse.h"
#include "nomora/hw_fp_ldexp.h"
#include "nomora/hw_fp_minmax.h"
#include "nomora/hw_fp_sincosx.h"
#include "nomora/hw_fp_sinx.h"
#include "nomora/hw_fp_sqrt.h"
#include "nomora/hw_fp_tanx.h"

namespace {

using arithforge_flow_test::coreOf;
using arithforge_flow_test::readLine;
using arithforge_flow_test::ReadRun;

// Compares the table of operator rows with expected values written out by hand, building units
// directly and never running GHDL. One test looks each row up by name, fills a CaseValues with its
// arguments, and takes from the row its port lists, its texts and finally a unit whose core it
// inspects. The other two change a run's options or flags and watch which core, or which check,
// reacts. A run comes from readLine and has to outlive the models made on its options. The
// describe helpers turn ports into text, so that whole lists compare at once.
class ArithforgeCoreRows : public arithforge_flow_test::ClassicFlowTest {};

// Gives a port as one line of text, tried by dynamic_cast first as floating point, then as fixed
// point: "a ieee 8 23" is exponent and fraction width, "y fxp 10 0 1" is width, fraction and sign,
// here a signed 10-bit integer.
std::string describe(const PortRow& port) {
  if (const auto* f = dynamic_cast<const vorsk::FloatingPoint*>(port.type.get()))
    return port.name + " ieee " + std::to_string(f->exp()) + " " + std::to_string(f->frac());
  if (const auto* f = dynamic_cast<const vorsk::FixedPoint*>(port.type.get()))
    return port.name + " fxp " + std::to_string(f->width()) + " " + std::to_string(f->fraction()) + " " +
           (f->sign() ? "1" : "0");
  // A type that is neither format, or an absent one, for which both casts give null, ends here. It
  // then shows up as a differing string in the comparison and not as a crash.
  return port.name + " ?";
}

// Keeps the order of the ports, so a row that lists the right ports in another order fails the
// comparison too.
std::vector<std::string> describe(const std::vector<PortRow>& ports) {
  std::vector<std::string> text;
  for (const PortRow& p : ports) text.push_back(describe(p));
  return text;
}

// One expected row. An operator may have several cases with different arguments, as FPDiv has for
// versions 1 and 2, so the name alone does not identify a case.
struct CoreRowCase {
  std::string name;
  // The arguments after wE and wF, as name and value. Their order counts, because the names are
  // also compared with the row's own argument list.
  std::vector<std::pair<std::string, int>> extra;
  std::vector<std::string> inputs, outputs;
  // Not a unique key: FPSinX and FPSinXNoRR both carry 56. Rows are found by name.
  componentType code;
  // The name the operator goes by in reports, which may differ from the row's: FPSinXNoRRExpert
  // reports FPSinXNoRR.
  std::string reported;
  // The method text; none: unchanged.
  std::optional<std::string> method;
  std::string unitName, testBenchUnitName, coreClass;
  // Receives the core of the unit just made and checks what the row handed to its constructor,
  // which the texts above cannot show.
  std::function<void(DecomposeMathFunc*)> checkCore;
};

TEST_F(ArithforgeCoreRows, RowsOnTheFunctionCores) {
  const std::string poly = "polynomial approximation";
  const std::vector<std::string> a = {"a ieee 8 23"}, ab = {"a ieee 8 23", "b ieee 8 23"}, q = {"q ieee 8 23"};
  // Stays empty: the expected method of rows that leave the method text as it was.
  const std::optional<std::string> unchanged;
  // Builds a checker for the sine rows. The inner lambda copies both flags, since it is called
  // from the table long after the parameters of this call are gone.
  auto sine = [](bool noRR, bool memory) {
    return [=](DecomposeMathFunc* c) {
      if (auto* s = coreOf<DMFloatSinX>(c)) {
        EXPECT_EQ(s->m_noRangeReduction, noRR);
        EXPECT_EQ(s->m_useMemoryBlocks, memory);
      }
    };
  };
  // The same for the cosine core. The memory argument counts as a truth value: FPCosXNoRRExpert is
  // given 3 and its core must hold true.
  auto cosine = [](bool noRR, bool memory) {
    return [=](DecomposeMathFunc* c) {
      if (auto* s = coreOf<DMFloatCosX>(c)) {
        EXPECT_EQ(s->m_noRangeReduction, noRR);
        EXPECT_EQ(s->m_useMemoryBlocks, memory);
      }
    };
  };
  // Four operators share the class DMFloatMinMax and differ just in these two flags: FPMin is
  // (false, false), FPMax (true, false), FPMinAbs (false, true) and FPMaxAbs (true, true). A
  // swapped pair would pass the class name check and fail here.
  auto minMax = [](bool maximum, bool magnitude) {
    return [=](DecomposeMathFunc* c) {
      if (auto* m = coreOf<DMFloatMinMax>(c)) {
        EXPECT_EQ(m->m_maximum, maximum);
        EXPECT_EQ(m->m_magnitude, magnitude);
      }
    };
  };
  // For rows without constructor arguments of interest: it asks merely that a core exists. The
  // class is then covered by the coreClass text alone.
  const std::function<void(DecomposeMathFunc*)> any = [](DecomposeMathFunc* c) { EXPECT_NE(c, nullptr); };
  // The run is faithful (the default): the square root and the reciprocal
  // are asked for faithful results, the divider reads the model option.
  const std::vector<CoreRowCase> rows = {
      {"FPSqrt", {}, a, q, 31, "FPSqrt", poly, "fpSqrtTest", "fpSqrtTestBench", "DMFloatSqrt",
       [](DecomposeMathFunc* c) {
         if (auto* s = coreOf<DMFloatSqrt>(c)) {
           EXPECT_FALSE(s->m_correctRounding);
           EXPECT_EQ(s->m_wE, 8u);
           EXPECT_EQ(s->m_wF, 23u);
         }
       }},
      {"FPSinX", {}, a, q, 56, "FPSinX", poly, "fpSinPiTest", "fpSinXTestBench", "DMFloatSinX", sine(false, false)},
      {"FPSinXNoRR", {}, a, q, 56, "FPSinXNoRR", poly, "fpSinPiTest", "fpSinXTestBench", "DMFloatSinX",
       sine(true, false)},
      {"FPSinXNoRRExpert", {{"useMemoryBlocks", 1}}, a, q, 56, "FPSinXNoRR", poly, "fpSinPiTest", "fpSinXTestBench",
       "DMFloatSinX", sine(true, true)},
      {"FPSinXNoRRExpert", {{"useMemoryBlocks", 0}}, a, q, 56, "FPSinXNoRR", poly, "fpSinPiTest", "fpSinXTestBench",
       "DMFloatSinX", sine(true, false)},
      {"FPCosX", {}, a, q, 57, "FPCosX", poly, "fpCosPiTest", "fpCosXTestBench", "DMFloatCosX", cosine(false, false)},
      {"FPCosXNoRR", {}, a, q, 57, "FPCosXNoRR", poly, "fpCosPiTest", "fpCosXTestBench", "DMFloatCosX",
       cosine(true, false)},
      {"FPCosXNoRRExpert", {{"useMemoryBlocks", 3}}, a, q, 57, "FPCosXNoRR", poly, "fpCosPiTest", "fpCosXTestBench",
       "DMFloatCosX", cosine(true, true)},
      {"FPSinCosX", {}, a, {"s ieee 8 23", "c ieee 8 23"}, 60, "FPSinCosX", poly, "fpSinCosXTest",
       "fpSinCosXTestBench", "DMFloatSinCosX",
       [](DecomposeMathFunc* c) {
         if (auto* s = coreOf<DMFloatSinCosX>(c)) {
           EXPECT_EQ(s->m_subnormalSupport, SUBNORM_FROM_MODEL);
         }
       }},
      {"FPTanX", {}, a, q, 62, "FPTanX", poly, "fpTanTest", "fpTanTestBench", "DMFloatTanX",
       [](DecomposeMathFunc* c) {
         if (auto* t = coreOf<DMFloatTanX>(c)) {
           EXPECT_EQ(t->m_subnormalSupport, SUBNORM_FROM_MODEL);
         }
       }},
      {"FPCotX", {}, a, q, 63, "FPCotX", poly, "fpCotTest", "fpCotTestBench", "DMFloatCotX", any},
      {"FPSinPiX", {}, a, q, 71, "FPSinPiX", poly, "fpSinPiTest", "fpSinPiTestBench", "DMFloatSinPiX", any},
      {"FPCosPiX", {}, a, q, 72, "FPCosPiX", poly, "fpCosPiTest", "fpCosPiTestBench", "DMFloatCosPiX", any},
      {"FPSinCosPiX", {}, a, {"s ieee 8 23", "c ieee 8 23"}, 61, "FPSinCosPiX", poly, "fpSinCosPiXTest",
       "fpSinCosPiXTestBench", "DMFloatSinCosPiX", any},
      {"FPTanPiX", {}, a, q, 73, "FPTanPiX", poly, "fpTanPiTest", "fpTanPiTestBench", "DMFloatTanPiX", any},
      {"FPCotPiX", {}, a, q, 74, "FPCotPiX", poly, "fpCotPiTest", "fpCotPiTestBench", "DMFloatCotPiX", any},
      {"FPArcsinX", {}, a, q, 64, "FPArcsinX", poly, "fpArcsinXTest", "fpArcsinXTestBench", "DMFloatArcSinX", any},
      {"FPArcsinPi", {}, a, q, 65, "FPArcsinPi", poly, "fpArcsinPiTest", "fpArcsinPiTestBench", "DMFloatArcSinPi",
       any},
      {"FPArccosX", {}, a, q, 66, "FPArccosX", poly, "fpArccosXTest", "fpArccosXTestBench", "DMFloatArcCosX", any},
      {"FPArccosPi", {}, a, q, 67, "FPArccosPi", poly, "fpArccosPiTest", "fpArccosPiTestBench", "DMFloatArcCosPi",
       any},
      {"FPArctanX", {}, a, q, 68, "FPArctanX", poly, "fpArctanXTest", "fpArctanXTestBench", "DMFloatArcTanX", any},
      {"FPArctanPi", {}, a, q, 70, "FPArctanPi", poly, "fpArctanPiTest", "fpArctanPiTestBench", "DMFloatArcTanPi",
       any},
      {"FPArctan2", {}, ab, q, 69, "FPArctan2", poly, "fpArctan2Test", "fpArctan2TestBench", "DMFloatArcTan2",
       [](DecomposeMathFunc* c) {
         if (auto* t = coreOf<DMFloatArcTan2>(c)) {
           EXPECT_EQ(t->m_subnormalSupport, SUBNORM_FROM_MODEL);
         }
       }},
      // The divider's method text by version and format.
      {"FPDiv", {{"version", 1}}, ab, q, 20, "FPDiv", poly, "fpDivTest", "fpDivTestBench", "DMFloatDiv",
       [](DecomposeMathFunc* c) {
         if (auto* d = coreOf<DMFloatDiv>(c)) {
           EXPECT_FALSE(d->m_correctRounding);
           // The version argument selects this flag: version 1 sets it, version 2, in the next
           // case, leaves it clear.
           EXPECT_TRUE(d->m_algoPANR);
           EXPECT_EQ(d->m_subnormalSupport, SUBNORM_FROM_MODEL);
         }
       }},
      {"FPDiv", {{"version", 2}}, ab, q, 20, "FPDiv", poly, "fpDivTest", "fpDivTestBench", "DMFloatDiv",
       [](DecomposeMathFunc* c) {
         if (auto* d = coreOf<DMFloatDiv>(c)) {
           EXPECT_FALSE(d->m_algoPANR);
         }
       }},
      {"FPInverse", {}, a, q, 30, "FPInverse", poly, "fpInverseTest", "fpInverseTestBench", "DMFloatInverse",
       [](DecomposeMathFunc* c) {
         if (auto* i = coreOf<DMFloatInverse>(c)) {
           EXPECT_FALSE(i->m_correctRounding);
           EXPECT_EQ(i->m_subnormalSupport, SUBNORM_FROM_MODEL);
         }
       }},
      {"FPRecipSqrt", {}, a, q, 33, "FPRecipSqrt", poly, "fpInvSqrtTest", "fpInvSqrtTestBench", "DMFloatInverseSqrt",
       any},
      {"FPFloor", {}, a, q, 34, "FPFloor", unchanged, "fpFloorTest", "fpFloorTestBench", "DMFloatFloor", any},
      {"FPCeil", {}, a, q, 35, "FPCeil", unchanged, "fpCeilTest", "fpCeilTestBench", "DMFloatCeil", any},
      {"FPRound", {}, a, q, 36, "FPRound", unchanged, "fpRoundTest", "fpRoundTestBench", "DMFloatRound", any},
      {"FPRint", {}, a, {"b ieee 8 23"}, 37, "FPRint", unchanged, "fpRintTest", "fpRintTestBench", "DMFloatRint", any},
      {"FPFrac", {}, a, {"b ieee 8 23"}, 38, "FPFrac", unchanged, "fpFracTest", "fpFracTestBench", "DMFloatFrac", any},
      {"FPAddMultSubnorm", {}, {"a ieee 8 23", "b ieee 8 23", "s fxp 1 0 0"}, q, 15, "FPAddMultSubnorm", "standard",
       "fpAddMultSubnorm", "fpAddMultSubnormTestBench", "DMFloatMultOrAddWSubnorm", any},
      {"FPHypot", {}, ab, q, 76, "FPHypot", "operator assembly", "fpHypotTest", "fpHypotTestBench", "DMFloatHypot",
       any},
      {"FPHypot3d", {}, {"a ieee 8 23", "b ieee 8 23", "c ieee 8 23"}, q, 77, "FPHypot", "operator assembly",
       "fpHypot3dTest", "fpHypot3dTestBench", "DMFloatHypot3d", any},
      {"FPRangeReduction", {}, a, {"q ieee 8 30"}, 76, "FPRangeReduction", "mult and shift", "fpRangeReductionTest",
       "fpRangeReductionTestBench", "DMFloatRangeReduction", any},
      {"FPComplexMul", {}, {"a ieee 8 23", "b ieee 8 23", "c ieee 8 23", "d ieee 8 23"},
       {"q ieee 8 23", "s ieee 8 23"}, 19, "FPComplexMul", unchanged, "fpComplexMulTest", "fpComplexMulTestBench",
       "DMFloatComplexMultiply", any},
      {"FPMod", {}, ab, q, 39, "FPMod", "operator assembly", "fpModTest", "fpModTestBench", "DMFloatMod", any},
      {"FPDim", {}, ab, q, 41, "FPDim", unchanged, "fpDimTest", "fpDimTestBench", "DMFloatDim", any},
      {"FPMin", {}, ab, q, 42, "FPMin", unchanged, "fpMinTest", "fpMinTestBench", "DMFloatMinMax", minMax(false, false)},
      {"FPMax", {}, ab, q, 43, "FPMax", unchanged, "fpMaxTest", "fpMaxTestBench", "DMFloatMinMax", minMax(true, false)},
      {"FPMinAbs", {}, ab, q, 44, "FPMinAbs", unchanged, "fpMinTest", "fpMinTestBench", "DMFloatMinMax",
       minMax(false, true)},
      {"FPMaxAbs", {}, ab, q, 45, "FPMaxAbs", unchanged, "fpMaxTest", "fpMaxTestBench", "DMFloatMinMax",
       minMax(true, true)},
      {"FPCompare", {{"type", -2}}, ab, {"q fxp 1 0 0"}, 48, "FPCompare", unchanged, "fpCompareTest",
       "fpCompareTestBench", "DMFloatCompare",
       [](DecomposeMathFunc* c) {
         if (auto* k = coreOf<DMFloatCompare>(c)) {
           // The comparison type must reach the core unchanged, sign included. The two cases use
           // -2 and 3, the ends of the accepted range.
           EXPECT_EQ(k->m_cmpType, -2);
         }
       }},
      {"FPCompare", {{"type", 3}}, ab, {"q fxp 1 0 0"}, 48, "FPCompare", unchanged, "fpCompareTest",
       "fpCompareTestBench", "DMFloatCompare",
       [](DecomposeMathFunc* c) {
         if (auto* k = coreOf<DMFloatCompare>(c)) {
           EXPECT_EQ(k->m_cmpType, 3);
         }
       }},
      {"FPLdExp", {{"wI", 10}}, {"x ieee 8 23", "y fxp 10 0 1"}, {"r ieee 8 23"}, 75, "FPLdExp", poly, "fpLdexpTest",
       "fpLdexpTestBench", "DMFloatLdExp",
       [](DecomposeMathFunc* c) {
         if (auto* l = coreOf<DMFloatLdExp>(c)) {
           // The width from the argument list sets both the core's m_wI and the integer port,
           // hence "y fxp 10 0 1" above for wI = 10.
           EXPECT_EQ(l->m_wI, 10);
           EXPECT_EQ(l->m_flag, 1);
         }
       }},
  };
  // An empty command line leaves the defaults in place. All rows share this run, and started must
  // stay in scope because run is a reference into it.
  ReadRun started = readLine({});
  ClassicRun& run = *started.run;
  std::set<std::string> seen;
  for (const CoreRowCase& row : rows) {
    SCOPED_TRACE(row.name);
    seen.insert(row.name);
    const OperatorRow* found = findOperatorRow(row.name);
    // Stops the whole test, not just this row, since the lines below dereference the pointer.
    ASSERT_NE(found, nullptr);
    CaseValues v;
    v.set("wE", 8);
    v.set("wF", 23);
    // Rebuilds the argument list the row should declare while the values are set. For FPLdExp it
    // becomes wE, wF, wI.
    std::vector<std::string> arguments = {"wE", "wF"};
    for (const auto& [name, value] : row.extra) {
      v.set(name, value);
      arguments.push_back(name);
    }
    EXPECT_EQ(found->arguments, arguments);
    // The lists are functions of the values, so they can be called only once all arguments are
    // set. FPRangeReduction shows it on its output: wF = 23 gives the fraction width 23 + 7 = 30.
    EXPECT_EQ(describe(found->inputs(v)), row.inputs);
    EXPECT_EQ(describe(found->outputs(v)), row.outputs);
    EXPECT_EQ(found->code, row.code);
    // An empty reportedName means that the row reports under its own name.
    EXPECT_EQ(found->reportedName.empty() ? found->name : found->reportedName, row.reported);
    // A row may have no method function, which must not be called, or one that returns nothing.
    // Both count as an unchanged text.
    EXPECT_EQ(found->method ? found->method(v) : std::optional<std::string>(), row.method);
    EXPECT_EQ(found->unitName, row.unitName);
    EXPECT_EQ(found->testBenchUnitName, row.testBenchUnitName);
    EXPECT_EQ(found->coreClass, row.coreClass);
    EXPECT_TRUE(found->unitInputs.empty());
    EXPECT_TRUE(found->unitOutputs.empty());
    // A new model for each row, so the units of different rows never share one.
    CModel model(&run.options(), "rows");
    // The cast gives null if the row makes a unit of some other class, and the assertion after it
    // then ends the test before the unit is used.
    auto* unit = dynamic_cast<CMathFunc*>(found->makeUnit(run, v, &model, found->unitName));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetName(), row.unitName);
    EXPECT_TRUE(unit->GetFlag());
    // FPAddMultSubnorm, for example, has three inputs and must show four input ports.
    EXPECT_EQ(unit->countInPorts(), static_cast<int>(row.inputs.size()) + 1) << "the inputs and the enable";
    EXPECT_EQ(unit->countOutPorts(), static_cast<int>(row.outputs.size()));
    row.checkCore(unit->GetCore());
  }
  // The set drops repeated names: the 46 cases cover 43 operators. A row added to the table
  // without a case here makes the sizes differ, and the fixed number below must then change as
  // well.
  EXPECT_EQ(seen.size(), coreOperatorRows().size());
  EXPECT_EQ(coreOperatorRows().size(), 43u);
}

// The divider reads the model's rounding option, the reciprocal and the
// square root the run's flag, when the case runs.
TEST_F(ArithforgeCoreRows, RoundingFlagsOfTheCores) {
  ReadRun correct = readLine({"-correctRounding"});
  CaseValues v;
  v.set("wE", 11);
  v.set("wF", 52);
  // Only the divider takes a version. The other rows are built from the same values.
  v.set("version", 0);
  CModel model(&correct.run->options(), "rows");
  // Makes a new unit at each call, so a core shows the flags as they are at that moment. The name
  // has to be that of a row whose unit is a CMathFunc.
  auto core = [&](const char* name) {
    return dynamic_cast<CMathFunc*>(findOperatorRow(name)->makeUnit(*correct.run, v, &model, name))->GetCore();
  };
  EXPECT_TRUE(coreOf<DMFloatSqrt>(core("FPSqrt"))->m_correctRounding);
  EXPECT_TRUE(coreOf<DMFloatInverse>(core("FPInverse"))->m_correctRounding);
  EXPECT_TRUE(coreOf<DMFloatDiv>(core("FPDiv"))->m_correctRounding);
  EXPECT_EQ(coreOf<DMFloatDiv>(core("FPDiv"))->m_wF, 52u);
  // The run's flag and the model option apart: each core reads its own.
  correct.run->testing.faithful = true;
  // Calling core again matters here, as the cores made above keep the flag they were built with.
  // The square root now follows testing.faithful, while the divider still sees -correctRounding in
  // the model's options.
  EXPECT_FALSE(coreOf<DMFloatSqrt>(core("FPSqrt"))->m_correctRounding);
  EXPECT_TRUE(coreOf<DMFloatDiv>(core("FPDiv"))->m_correctRounding);
  EXPECT_EQ(findOperatorRow("FPDiv")->method(v), std::optional<std::string>("polynomial approximation"));
  CaseValues newton;
  newton.set("wE", 11);
  newton.set("wF", 52);
  newton.set("version", 1);
  // At (11,52) version 1 adds the Newton-Raphson step to the text, while at (8,23) the same
  // version gives the polynomial text alone. The method thus depends on version and format
  // together.
  EXPECT_EQ(findOperatorRow("FPDiv")->method(newton),
            std::optional<std::string>("polynomial approximation + newton-raphson"));
}

// The refusals the rows on cores make before any model: a comparison type
// outside -2 to 3, a range reduction whose output format is too wide, an
// integer width of ldexp outside 1 to 128, and a reciprocal with subnormal
// numbers but faithful rounding (which the core cannot build), checked
// again before the model is made.
TEST_F(ArithforgeCoreRows, RefusalsOfTheCoreRows) {
  // An empty message means that the check must accept the values. Otherwise it is the exact text
  // printed before the stop.
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, int>> values;
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"FPCompare", {{"type", 4}}, {}, "    Operator 'FPCompare' needs a comparison type from -2 to 3, got 4\n"},
      {"FPCompare", {{"type", -3}}, {}, "    Operator 'FPCompare' needs a comparison type from -2 to 3, got -3\n"},
      {"FPRangeReduction", {}, {}, ""},
      {"FPLdExp", {{"wI", 0}}, {}, "    Operator 'FPLdExp' needs an integer width wI from 1 to 128, got 0\n"},
      {"FPInverse", {}, {"-subnormals", "1"},
       "    Operator 'FPInverse' supports subnormal numbers (-subnormals) only with -correctRounding before it\n"},
      {"FPInverse", {}, {"-subnormals", "1", "-correctRounding"}, ""},
      {"FPInverse", {}, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + (row.message.empty() ? "accepted" : "refused"));
    // Options are read afresh for each row, so -subnormals from one row does not reach the next.
    ReadRun started = readLine(row.options);
    CaseValues v;
    v.set("wE", 8);
    // The output fraction is wF + 7 bits wide, at most 112, so 105 is the largest accepted value.
    // The name is wrapped in a string so that the text is compared and not the pointer.
    v.set("wF", row.name == std::string("FPRangeReduction") && row.message.empty() ? 105 : 23);
    // Set after the format, so a row could also override wE or wF.
    for (const auto& [name, value] : row.values) v.set(name, value);
    ::testing::internal::CaptureStdout();
    bool refused = false;
    try {
      // A refusal prints its message and then throws ArithforgeStop, while an accepted check
      // simply returns.
      findOperatorRow(row.name)->check(*started.run, v);
    } catch (const ArithforgeStop& stop) {
      refused = true;
      EXPECT_EQ(stop.status, -1);
    }
    // Read on both paths, which also ends the capture before the next row starts one. An accepted
    // row must print nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.message);
    EXPECT_EQ(refused, !row.message.empty());
  }
  // One more fraction bit than 105 leaves the formats the cases accept.
  ReadRun started = readLine({});
  CaseValues wide;
  wide.set("wE", 8);
  // 106 + 7 = 113, one above the limit of 112.
  wide.set("wF", 106);
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(findOperatorRow("FPRangeReduction")->check(*started.run, wide), ArithforgeStop);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "    Operator 'FPRangeReduction' needs a fraction width wF + 7 from 1 to 112, got 113\n");
  // The reciprocal's check, accepted as its case runs, runs again before
  // the model is made (here in a run of an adder): "-subnormals 1" given
  // after the operator is refused then, before anything is made.
  ReadRun later = readLine({"-noFileGenerate", "FPAdd", "8", "23"});
  CaseValues v;
  v.set("wE", 8);
  v.set("wF", 23);
  ::testing::internal::CaptureStdout();
  // Accepted, as subnormals are still off. The call also leaves its check with the run, which is
  // why generate can later refuse FPInverse although the command line named FPAdd.
  findOperatorRow("FPInverse")->check(*later.run, v);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  later.run->options().setOptionValue(floatOption::subnormals, 1);
  // The repeated check still goes by the faithful setting from when the case ran, so clearing the
  // flag here does not lift the refusal.
  later.run->testing.faithful = false;  // too late for a core built faithful
  ::testing::internal::CaptureStdout();
  // Here the refusal comes back as a return value, with the same -1 that ArithforgeStop carries as
  // its status above, and no exception reaches the caller.
  EXPECT_EQ(later.run->generate(), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "    Operator 'FPInverse' supports subnormal numbers (-subnormals) only with -correctRounding before it\n");
}

} // namespace
