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
#include "operator_baselines.h"
#include "cmd_tools/operator_rows.h"
#include "mqx_common/core_bases.h"
#include "nomora/fp/hw_fp_arctan2.h"
#include "nomora/fp/hw_fp_compare.h"
#include "nomora/fp/hw_fp_cosx.h"
#include "nomora/fp/hw_fp_div.h"
#include "nomora/fp/hw_fp_inverse.h"
#include "nomora/fp/hw_fp_ldexp.h"
#include "nomora/fp/hw_fp_minmax.h"
#include "nomora/fp/hw_fp_sincosx.h"
#include "nomora/fp/hw_fp_sinx.h"
#include "nomora/fp/hw_fp_sqrt.h"
#include "nomora/fp/hw_fp_tanx.h"

namespace {

using arithforge_flow_test::coreOf;
using arithforge_flow_test::readLine;
using arithforge_flow_test::ReadRun;

class ArithforgeCoreRows : public arithforge_flow_test::ClassicFlowTest {};

std::string describe(const PortRow& port) {
  if (const auto* f = dynamic_cast<const vorsk::FloatingPoint*>(port.type.get()))
    return port.name + " ieee " + std::to_string(f->exp()) + " " + std::to_string(f->frac());
  if (const auto* f = dynamic_cast<const vorsk::FixedPoint*>(port.type.get()))
    return port.name + " fxp " + std::to_string(f->width()) + " " + std::to_string(f->fraction()) + " " +
           (f->sign() ? "1" : "0");
  return port.name + " ?";
}

std::vector<std::string> describe(const std::vector<PortRow>& ports) {
  std::vector<std::string> text;
  for (const PortRow& p : ports) text.push_back(describe(p));
  return text;
}

struct CoreRowCase {
  std::string name;
  std::vector<std::pair<std::string, int>> extra;
  // The format of the row: its wE and wF.
  int wE, wF;
  std::vector<std::string> inputs, outputs;
  componentType code;
  std::string reported;
  // The method text; none: unchanged.
  std::optional<std::string> method;
  std::string unitName, testBenchUnitName, coreClass;
  std::function<void(DecomposeMathFunc*)> checkCore;
};

void PrintTo(const CoreRowCase& row, std::ostream* os) {
  *os << row.name << " " << row.wE << " " << row.wF;
  for (const auto& extra : row.extra) *os << " " << extra.second;
}

// The rows at (8,23), with further cases where the format changes what the
// case does.
std::vector<CoreRowCase> coreRowCases() {
  const std::string poly = "polynomial approximation";
  const std::vector<std::string> a = {"a ieee 8 23"}, ab = {"a ieee 8 23", "b ieee 8 23"}, q = {"q ieee 8 23"};
  const std::optional<std::string> unchanged;
  auto sine = [](bool noRR, bool memory) {
    return [=](DecomposeMathFunc* c) {
      if (auto* s = coreOf<DMFloatSinX>(c)) {
        EXPECT_EQ(s->m_noRangeReduction, noRR);
        EXPECT_EQ(s->m_useMemoryBlocks, memory);
      }
    };
  };
  auto cosine = [](bool noRR, bool memory) {
    return [=](DecomposeMathFunc* c) {
      if (auto* s = coreOf<DMFloatCosX>(c)) {
        EXPECT_EQ(s->m_noRangeReduction, noRR);
        EXPECT_EQ(s->m_useMemoryBlocks, memory);
      }
    };
  };
  auto minMax = [](bool maximum, bool magnitude) {
    return [=](DecomposeMathFunc* c) {
      if (auto* m = coreOf<DMFloatMinMax>(c)) {
        EXPECT_EQ(m->m_maximum, maximum);
        EXPECT_EQ(m->m_magnitude, magnitude);
      }
    };
  };
  const std::function<void(DecomposeMathFunc*)> any = [](DecomposeMathFunc* c) { EXPECT_NE(c, nullptr); };
  // The run is faithful (the default): the square root and the reciprocal
  // are asked for faithful results, the divider reads the model option.
  std::vector<CoreRowCase> rows = {
      {"FPSqrt", {}, 8, 23, a, q, 31, "FPSqrt", poly, "fpSqrtTest", "fpSqrtTestBench", "DMFloatSqrt",
       [](DecomposeMathFunc* c) {
         if (auto* s = coreOf<DMFloatSqrt>(c)) {
           EXPECT_FALSE(s->m_correctRounding);
           EXPECT_EQ(s->m_wE, 8u);
           EXPECT_EQ(s->m_wF, 23u);
         }
       }},
      {"FPSinX", {}, 8, 23, a, q, 56, "FPSinX", poly, "fpSinPiTest", "fpSinXTestBench", "DMFloatSinX", sine(false, false)},
      {"FPSinXNoRR", {}, 8, 23, a, q, 56, "FPSinXNoRR", poly, "fpSinPiTest", "fpSinXTestBench", "DMFloatSinX",
       sine(true, false)},
      {"FPSinXNoRRExpert", {{"useMemoryBlocks", 1}}, 8, 23, a, q, 56, "FPSinXNoRR", poly, "fpSinPiTest", "fpSinXTestBench",
       "DMFloatSinX", sine(true, true)},
      {"FPSinXNoRRExpert", {{"useMemoryBlocks", 0}}, 8, 23, a, q, 56, "FPSinXNoRR", poly, "fpSinPiTest", "fpSinXTestBench",
       "DMFloatSinX", sine(true, false)},
      {"FPCosX", {}, 8, 23, a, q, 57, "FPCosX", poly, "fpCosPiTest", "fpCosXTestBench", "DMFloatCosX", cosine(false, false)},
      {"FPCosXNoRR", {}, 8, 23, a, q, 57, "FPCosXNoRR", poly, "fpCosPiTest", "fpCosXTestBench", "DMFloatCosX",
       cosine(true, false)},
      {"FPCosXNoRRExpert", {{"useMemoryBlocks", 1}}, 8, 23, a, q, 57, "FPCosXNoRR", poly, "fpCosPiTest", "fpCosXTestBench",
       "DMFloatCosX", cosine(true, true)},
      {"FPSinCosX", {}, 8, 23, a, {"s ieee 8 23", "c ieee 8 23"}, 60, "FPSinCosX", poly, "fpSinCosXTest",
       "fpSinCosXTestBench", "DMFloatSinCosX",
       [](DecomposeMathFunc* c) {
         if (auto* s = coreOf<DMFloatSinCosX>(c)) {
           EXPECT_EQ(s->m_subnormalSupport, SUBNORM_FROM_MODEL);
         }
       }},
      {"FPTanX", {}, 8, 23, a, q, 62, "FPTanX", poly, "fpTanTest", "fpTanTestBench", "DMFloatTanX",
       [](DecomposeMathFunc* c) {
         if (auto* t = coreOf<DMFloatTanX>(c)) {
           EXPECT_EQ(t->m_subnormalSupport, SUBNORM_FROM_MODEL);
         }
       }},
      {"FPCotX", {}, 8, 23, a, q, 63, "FPCotX", poly, "fpCotTest", "fpCotTestBench", "DMFloatCotX", any},
      {"FPSinPiX", {}, 8, 23, a, q, 71, "FPSinPiX", poly, "fpSinPiTest", "fpSinPiTestBench", "DMFloatSinPiX", any},
      {"FPCosPiX", {}, 8, 23, a, q, 72, "FPCosPiX", poly, "fpCosPiTest", "fpCosPiTestBench", "DMFloatCosPiX", any},
      {"FPSinCosPiX", {}, 8, 23, a, {"s ieee 8 23", "c ieee 8 23"}, 61, "FPSinCosPiX", poly, "fpSinCosPiXTest",
       "fpSinCosPiXTestBench", "DMFloatSinCosPiX", any},
      {"FPTanPiX", {}, 8, 23, a, q, 73, "FPTanPiX", poly, "fpTanPiTest", "fpTanPiTestBench", "DMFloatTanPiX", any},
      {"FPCotPiX", {}, 8, 23, a, q, 74, "FPCotPiX", poly, "fpCotPiTest", "fpCotPiTestBench", "DMFloatCotPiX", any},
      {"FPArcsinX", {}, 8, 23, a, q, 64, "FPArcsinX", poly, "fpArcsinXTest", "fpArcsinXTestBench", "DMFloatArcSinX", any},
      {"FPArcsinPi", {}, 8, 23, a, q, 65, "FPArcsinPi", poly, "fpArcsinPiTest", "fpArcsinPiTestBench", "DMFloatArcSinPi",
       any},
      {"FPArccosX", {}, 8, 23, a, q, 66, "FPArccosX", poly, "fpArccosXTest", "fpArccosXTestBench", "DMFloatArcCosX", any},
      {"FPArccosPi", {}, 8, 23, a, q, 67, "FPArccosPi", poly, "fpArccosPiTest", "fpArccosPiTestBench", "DMFloatArcCosPi",
       any},
      {"FPArctanX", {}, 8, 23, a, q, 68, "FPArctanX", poly, "fpArctanXTest", "fpArctanXTestBench", "DMFloatArcTanX", any},
      {"FPArctanPi", {}, 8, 23, a, q, 70, "FPArctanPi", poly, "fpArctanPiTest", "fpArctanPiTestBench", "DMFloatArcTanPi",
       any},
      {"FPArctan2", {}, 8, 23, ab, q, 69, "FPArctan2", poly, "fpArctan2Test", "fpArctan2TestBench", "DMFloatArcTan2",
       [](DecomposeMathFunc* c) {
         if (auto* t = coreOf<DMFloatArcTan2>(c)) {
           EXPECT_EQ(t->m_subnormalSupport, SUBNORM_FROM_MODEL);
         }
       }},
      // The divider's method text by version and format (faithful version
      // 1 at (11,52) below; faithful versions 1 and 2 at (8,23) are refused).
      {"FPDiv", {{"version", 0}}, 8, 23, ab, q, 20, "FPDiv", poly, "fpDivTest", "fpDivTestBench", "DMFloatDiv",
       [](DecomposeMathFunc* c) {
         if (auto* d = coreOf<DMFloatDiv>(c)) {
           EXPECT_FALSE(d->m_correctRounding);
           EXPECT_TRUE(d->m_algoFR);
           EXPECT_EQ(d->m_subnormalSupport, SUBNORM_FROM_MODEL);
         }
       }},
      {"FPInverse", {}, 8, 23, a, q, 30, "FPInverse", poly, "fpInverseTest", "fpInverseTestBench", "DMFloatInverse",
       [](DecomposeMathFunc* c) {
         if (auto* i = coreOf<DMFloatInverse>(c)) {
           EXPECT_FALSE(i->m_correctRounding);
           EXPECT_EQ(i->m_subnormalSupport, SUBNORM_FROM_MODEL);
         }
       }},
      {"FPRecipSqrt", {}, 8, 23, a, q, 33, "FPRecipSqrt", poly, "fpInvSqrtTest", "fpInvSqrtTestBench", "DMFloatInverseSqrt",
       any},
      {"FPFloor", {}, 8, 23, a, q, 34, "FPFloor", unchanged, "fpFloorTest", "fpFloorTestBench", "DMFloatFloor", any},
      {"FPCeil", {}, 8, 23, a, q, 35, "FPCeil", unchanged, "fpCeilTest", "fpCeilTestBench", "DMFloatCeil", any},
      {"FPRound", {}, 8, 23, a, q, 36, "FPRound", unchanged, "fpRoundTest", "fpRoundTestBench", "DMFloatRound", any},
      {"FPRint", {}, 8, 23, a, {"b ieee 8 23"}, 37, "FPRint", unchanged, "fpRintTest", "fpRintTestBench", "DMFloatRint", any},
      {"FPFrac", {}, 8, 23, a, {"b ieee 8 23"}, 38, "FPFrac", unchanged, "fpFracTest", "fpFracTestBench", "DMFloatFrac", any},
      {"FPAddMultSubnorm", {}, 8, 23, {"a ieee 8 23", "b ieee 8 23", "s fxp 1 0 0"}, q, 15, "FPAddMultSubnorm", "standard",
       "fpAddMultSubnorm", "fpAddMultSubnormTestBench", "DMFloatMultOrAddWSubnorm", any},
      {"FPHypot", {}, 8, 23, ab, q, 76, "FPHypot", "operator assembly", "fpHypotTest", "fpHypotTestBench", "DMFloatHypot",
       any},
      {"FPHypot3d", {}, 8, 23, {"a ieee 8 23", "b ieee 8 23", "c ieee 8 23"}, q, 77, "FPHypot", "operator assembly",
       "fpHypot3dTest", "fpHypot3dTestBench", "DMFloatHypot3d", any},
      {"FPRangeReduction", {}, 8, 23, a, {"q ieee 8 30"}, 76, "FPRangeReduction", "mult and shift", "fpRangeReductionTest",
       "fpRangeReductionTestBench", "DMFloatRangeReduction", any},
      {"FPComplexMul", {}, 8, 23, {"a ieee 8 23", "b ieee 8 23", "c ieee 8 23", "d ieee 8 23"},
       {"q ieee 8 23", "s ieee 8 23"}, 19, "FPComplexMul", unchanged, "fpComplexMulTest", "fpComplexMulTestBench",
       "DMFloatComplexMultiply", any},
      {"FPMod", {}, 8, 23, ab, q, 39, "FPMod", "operator assembly", "fpModTest", "fpModTestBench", "DMFloatMod", any},
      {"FPDim", {}, 8, 23, ab, q, 41, "FPDim", unchanged, "fpDimTest", "fpDimTestBench", "DMFloatDim", any},
      {"FPMin", {}, 8, 23, ab, q, 42, "FPMin", unchanged, "fpMinTest", "fpMinTestBench", "DMFloatMinMax", minMax(false, false)},
      {"FPMax", {}, 8, 23, ab, q, 43, "FPMax", unchanged, "fpMaxTest", "fpMaxTestBench", "DMFloatMinMax", minMax(true, false)},
      {"FPMinAbs", {}, 8, 23, ab, q, 44, "FPMinAbs", unchanged, "fpMinTest", "fpMinTestBench", "DMFloatMinMax",
       minMax(false, true)},
      {"FPMaxAbs", {}, 8, 23, ab, q, 45, "FPMaxAbs", unchanged, "fpMaxTest", "fpMaxTestBench", "DMFloatMinMax",
       minMax(true, true)},
      {"FPLdExp", {{"wI", 10}}, 8, 23, {"x ieee 8 23", "y fxp 10 0 1"}, {"r ieee 8 23"}, 75, "FPLdExp", poly, "fpLdexpTest",
       "fpLdexpTestBench", "DMFloatLdExp",
       [](DecomposeMathFunc* c) {
         if (auto* l = coreOf<DMFloatLdExp>(c)) {
           EXPECT_EQ(l->m_wI, 10);
           EXPECT_EQ(l->m_flag, 1);
         }
       }},
  };
  // The comparison of each type, code 48 for all.
  for (int type = -2; type <= 3; ++type)
    rows.push_back({"FPCompare", {{"type", type}}, 8, 23, ab, {"q fxp 1 0 0"}, 48, "FPCompare", unchanged,
                    "fpCompareTest", "fpCompareTestBench", "DMFloatCompare", [type](DecomposeMathFunc* c) {
                      if (auto* k = coreOf<DMFloatCompare>(c)) {
                        EXPECT_EQ(k->m_cmpType, type);
                      }
                    }});
  // Formats that change what a case does: the divider's method at double
  // precision by version (faithful version 2 is refused), range reduction's wider output at (5,10), the
  // sine without argument reduction asked for at double precision (the core
  // builds it with argument reduction there), ldexp with another integer
  // width.
  const std::vector<std::string> abDouble = {"a ieee 11 52", "b ieee 11 52"}, qDouble = {"q ieee 11 52"};
  for (int version : {0, 1})
    rows.push_back({"FPDiv", {{"version", version}}, 11, 52, abDouble, qDouble, 20, "FPDiv",
                    version == 1 ? "polynomial approximation + newton-raphson" : poly, "fpDivTest", "fpDivTestBench",
                    "DMFloatDiv", [version](DecomposeMathFunc* c) {
                      if (auto* d = coreOf<DMFloatDiv>(c)) {
                        EXPECT_EQ(d->m_algoFR, version == 0);
                        EXPECT_EQ(d->m_algoPANR, version == 1);
                        EXPECT_EQ(d->m_wE, 11u);
                        EXPECT_EQ(d->m_wF, 52u);
                      }
                    }});
  rows.push_back({"FPRangeReduction", {}, 5, 10, {"a ieee 5 10"}, {"q ieee 5 17"}, 76, "FPRangeReduction",
                  "mult and shift", "fpRangeReductionTest", "fpRangeReductionTestBench", "DMFloatRangeReduction", any});
  rows.push_back({"FPSinXNoRR", {}, 11, 52, {"a ieee 11 52"}, qDouble, 56, "FPSinXNoRR", poly, "fpSinPiTest",
                  "fpSinXTestBench", "DMFloatSinX", sine(true, false)});
  rows.push_back({"FPLdExp", {{"wI", 5}}, 5, 10, {"x ieee 5 10", "y fxp 5 0 1"}, {"r ieee 5 10"}, 75, "FPLdExp", poly,
                  "fpLdexpTest", "fpLdexpTestBench", "DMFloatLdExp", [](DecomposeMathFunc* c) {
                    if (auto* l = coreOf<DMFloatLdExp>(c)) {
                      EXPECT_EQ(l->m_wI, 5);
                    }
                  }});
  return rows;
}

TEST_F(ArithforgeCoreRows, RowsOnTheFunctionCores) {
  ReadRun started = readLine({});
  ClassicRun& run = *started.run;
  std::set<std::string> seen;
  for (const CoreRowCase& row : coreRowCases()) {
    SCOPED_TRACE(row.name);
    seen.insert(row.name);
    const OperatorRow* found = findOperatorRow(row.name);
    ASSERT_NE(found, nullptr);
    CaseValues v;
    v.set("wE", row.wE);
    v.set("wF", row.wF);
    std::vector<std::string> arguments = {"wE", "wF"};
    for (const auto& [name, value] : row.extra) {
      v.set(name, value);
      arguments.push_back(name);
    }
    EXPECT_EQ(found->arguments, arguments);
    EXPECT_EQ(describe(found->inputs(v)), row.inputs);
    EXPECT_EQ(describe(found->outputs(v)), row.outputs);
    EXPECT_EQ(found->code, row.code);
    EXPECT_EQ(found->reportedName.empty() ? found->name : found->reportedName, row.reported);
    EXPECT_EQ(found->method ? found->method(v) : std::optional<std::string>(), row.method);
    EXPECT_EQ(found->unitName, row.unitName);
    EXPECT_EQ(found->testBenchUnitName, row.testBenchUnitName);
    EXPECT_EQ(found->coreClass, row.coreClass);
    EXPECT_TRUE(found->unitInputs.empty());
    EXPECT_TRUE(found->unitOutputs.empty());
    CModel model(&run.options(), "rows");
    auto* unit = dynamic_cast<CMathFunc*>(found->makeUnit(run, v, &model, found->unitName));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->GetName(), row.unitName);
    EXPECT_TRUE(unit->GetFlag());
    EXPECT_EQ(unit->countInPorts(), static_cast<int>(row.inputs.size()) + 1) << "the inputs and the enable";
    EXPECT_EQ(unit->countOutPorts(), static_cast<int>(row.outputs.size()));
    row.checkCore(unit->GetCore());
  }
  EXPECT_EQ(seen.size(), coreOperatorRows().size());
  EXPECT_EQ(coreOperatorRows().size(), 43u);
}

// The same rows through the command line: "-printMachineReadable
// -noFileGenerate", the operator and its arguments. The report's name,
// method and port lines, the component code and the widths of the run,
// and both units: their names, the formats of their ports and a core of
// their own, each with the row's constructor arguments. One test per row,
// so that the datapaths are built in parallel.
class ArithforgeCoreRowReports : public arithforge_flow_test::ClassicFlowTest,
                                 public ::testing::WithParamInterface<CoreRowCase> {};

// "ieee 8 23" of "a ieee 8 23".
std::string formatOf(const std::string& port) { return port.substr(port.find(' ') + 1); }

// The report line of a port: "@inPort 0 fpieee 8 23@", "@outPort 0 fxp 1 0 0@".
std::string reportLine(const char* field, std::size_t k, const std::string& port) {
  const std::string format = formatOf(port);
  return std::string("@") + field + " " + std::to_string(k) + " " + (format.rfind("ieee", 0) == 0 ? "fp" : "") +
         format + "@";
}

TEST_P(ArithforgeCoreRowReports, ThroughTheProgram) {
  const CoreRowCase& row = GetParam();
  std::vector<std::string> args = {"-printMachineReadable", "-noFileGenerate"};
  // The multiply-or-add core builds only with subnormal numbers.
  if (row.name == "FPAddMultSubnorm") args.insert(args.end(), {"-subnormals", "1"});
  args.insert(args.end(), {row.name, std::to_string(row.wE), std::to_string(row.wF)});
  for (const auto& extra : row.extra) args.push_back(std::to_string(extra.second));
  ReadRun r;
  ASSERT_EQ(arithforge_flow_test::runLine(r, args), 0) << r.printed;
  std::vector<std::string> report = {"@name " + row.reported + "@", "@method " + row.method.value_or("default") + "@"};
  for (std::size_t k = 0; k < row.inputs.size(); ++k) report.push_back(reportLine("inPort", k, row.inputs[k]));
  for (std::size_t k = 0; k < row.outputs.size(); ++k) report.push_back(reportLine("outPort", k, row.outputs[k]));
  EXPECT_EQ(arithforge_flow_test::reportLines(r.printed), report);

  ClassicRun& run = *r.run;
  EXPECT_EQ(run.settings.componentKind, row.code);
  EXPECT_EQ(run.settings.exponentWidth, row.wE);
  EXPECT_EQ(run.settings.fractionWidth, row.wF);
  auto* unit = dynamic_cast<CMathFunc*>(run.unit);
  auto* testBenchUnit = dynamic_cast<CMathFunc*>(run.testBenchUnit);
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(testBenchUnit, nullptr);
  EXPECT_EQ(unit->GetName(), row.unitName);
  EXPECT_EQ(testBenchUnit->GetName(), row.testBenchUnitName);
  EXPECT_EQ(unit->GetModel(), run.unitModel);
  EXPECT_EQ(testBenchUnit->GetModel(), run.testBenchModel);
  EXPECT_NE(unit->GetCore(), testBenchUnit->GetCore());
  for (CMathFunc* u : {unit, testBenchUnit}) {
    SCOPED_TRACE(u->GetName());
    for (std::size_t k = 0; k < row.inputs.size(); ++k)
      EXPECT_EQ(arithforge_flow_test::describeUnitPort(u->getInPort(static_cast<int>(k))), formatOf(row.inputs[k]));
    for (std::size_t k = 0; k < row.outputs.size(); ++k)
      EXPECT_EQ(arithforge_flow_test::describeUnitPort(u->getOutPort(static_cast<int>(k))), formatOf(row.outputs[k]));
    row.checkCore(u->GetCore());
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ArithforgeCoreRowReports, ::testing::ValuesIn(coreRowCases()),
                         [](const ::testing::TestParamInfo<CoreRowCase>& info) {
                           return info.param.name + "_" + std::to_string(info.index);
                         });

// The divider reads the model's rounding option, the reciprocal and the
// square root the run's flag, when the case runs.
TEST_F(ArithforgeCoreRows, RoundingFlagsOfTheCores) {
  ReadRun correct = readLine({"-correctRounding"});
  CaseValues v;
  v.set("wE", 11);
  v.set("wF", 52);
  v.set("version", 0);
  CModel model(&correct.run->options(), "rows");
  auto core = [&](const char* name) {
    return dynamic_cast<CMathFunc*>(findOperatorRow(name)->makeUnit(*correct.run, v, &model, name))->GetCore();
  };
  EXPECT_TRUE(coreOf<DMFloatSqrt>(core("FPSqrt"))->m_correctRounding);
  EXPECT_TRUE(coreOf<DMFloatInverse>(core("FPInverse"))->m_correctRounding);
  EXPECT_TRUE(coreOf<DMFloatDiv>(core("FPDiv"))->m_correctRounding);
  EXPECT_EQ(coreOf<DMFloatDiv>(core("FPDiv"))->m_wF, 52u);
  // The run's flag and the model option apart: each core reads its own.
  correct.run->testing.faithful = true;
  EXPECT_FALSE(coreOf<DMFloatSqrt>(core("FPSqrt"))->m_correctRounding);
  EXPECT_TRUE(coreOf<DMFloatDiv>(core("FPDiv"))->m_correctRounding);
  EXPECT_EQ(findOperatorRow("FPDiv")->method(v), std::optional<std::string>("polynomial approximation"));
  CaseValues newton;
  newton.set("wE", 11);
  newton.set("wF", 52);
  newton.set("version", 1);
  EXPECT_EQ(findOperatorRow("FPDiv")->method(newton),
            std::optional<std::string>("polynomial approximation + newton-raphson"));
}

// Through the command line, the combinations a core has no datapath for
// are refused with a message naming the operator, exit status -1 and no
// file written: as the case runs, before the models are made, and again
// before the datapath is made, when an option given after the operator
// (the subnormal option) makes the combination one the core cannot build. The same operators with a combination the cores build
// run to the end.
TEST_F(ArithforgeCoreRows, CombinationsWithoutDatapathAreRefused) {
  struct Row {
    std::vector<std::string> args;
    // Empty: accepted.
    std::string message;
    // Refused as the case runs (else when the run generates).
    bool beforeModels;
  };
  const std::vector<Row> rows = {
      {{"FPDiv", "8", "23", "2"}, "Operator 'FPDiv' builds version 2 (the divider of version 0, no Newton-Raphson divider) only with "
       "-correctRounding before it", true},
      {{"FPDiv", "11", "52", "2", "-correctRounding"},
       "Operator 'FPDiv' builds version 2 (the divider of version 0, no Newton-Raphson divider) only with "
       "-correctRounding before it", true},
      {{"FPDiv", "8", "23", "1"}, "Operator 'FPDiv' builds version 1 without -correctRounding only at (11,52), got (8,23)",
       true},
      {{"-faithfulRounding", "FPDiv", "11", "23", "1"},
       "Operator 'FPDiv' builds version 1 without -correctRounding only at (11,52), got (11,23)", true},
      {{"-subnormals", "1", "FPDiv", "11", "52", "1"},
       "Operator 'FPDiv' version 1 without -correctRounding supports no subnormal numbers (-subnormals)", true},
      {{"FPDiv", "11", "52", "1", "-subnormals", "1"},
       "Operator 'FPDiv' version 1 without -correctRounding supports no subnormal numbers (-subnormals)", false},
      {{"FPCompare", "8", "23", "4"}, "Operator 'FPCompare' needs a comparison type from -2 to 3, got 4", true},
      {{"FPLdExp", "8", "23", "129"}, "Operator 'FPLdExp' needs an integer width wI from 1 to 128, got 129", true},
      {{"FPRangeReduction", "8", "106"},
       "Operator 'FPRangeReduction' needs a fraction width (the output's wF + 7 at most 112) from 1 to 105, got 106", true},
      {{"FPAddMultSubnorm", "8", "23"}, "Operator 'FPAddMultSubnorm' needs subnormal numbers (-subnormals 1) before it",
       true},
      {{"-subnormals", "1", "FPAddMultSubnorm", "8", "23", "-subnormals", "0"},
       "Operator 'FPAddMultSubnorm' needs subnormal numbers (-subnormals 1) before it", false},
      {{"-subnormals", "1", "FPAddMultSubnorm", "5", "10"}, "", false},
      {{"FPInverse", "8", "23", "-subnormals", "1"},
       "Operator 'FPInverse' supports subnormal numbers (-subnormals) only with -correctRounding before it", false},
      {{"-correctRounding", "FPDiv", "8", "23", "2"}, "", false},
      {{"-correctRounding", "-subnormals", "1", "FPDiv", "8", "23", "1"}, "", false},
      {{"FPDiv", "11", "52", "1"}, "", false},
      {{"FPDiv", "8", "23", "7"},
       "Operator 'FPDiv' needs a version (0 polynomial, 1 with Newton-Raphson, 2 as 0 with -correctRounding) from 0 to "
       "2, got 7",
       true},
  };
  for (const Row& row : rows) {
    std::string trace;
    for (const std::string& a : row.args) trace += a + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> args = row.args;
    if (row.message.empty()) args.insert(args.begin(), "-noFileGenerate");
    ReadRun r;
    const int status = arithforge_flow_test::runLine(r, args);
    if (row.message.empty()) {
      EXPECT_EQ(status, 0) << r.printed;
      EXPECT_NE(r.printed.find("The pipeline depth of the block is"), std::string::npos) << r.printed;
      continue;
    }
    EXPECT_EQ(status, -1);
    // The refusal alone.
    EXPECT_EQ(r.printed, "    " + row.message + "\n");
    EXPECT_EQ(r.printed.find("pipeline depth"), std::string::npos) << r.printed;
    EXPECT_EQ(r.run->unitModel == nullptr, row.beforeModels);
    EXPECT_TRUE(filesLeft().empty());
  }
}

// A format a core cannot build ends the program with the core's reason,
// naming the operator (not the core's class), on its standard output and
// exit status -1, nothing written.
TEST_F(ArithforgeCoreRows, FormatsTheCoresCannotBuildEndWithTheirError) {
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Row> rows = {
      {{"FPSinX", "3", "2"}, "    Operator 'FPSinX' cannot be built for the format (wE=3, wF=2)"},
      {{"FPMod", "4", "9"}, "    Operator 'FPMod' cannot be built for the format (wE=4, wF=9)"},
      {{"FPArctan2", "3", "5"}, "    Operator 'FPArctan2' cannot be built for the format (wE=3, wF=5)"},
      {{"FPFrac", "2", "1"}, "    Operator 'FPFrac' cannot be built for the format (wE=2, wF=1)"},
      // The powers' z = y ln x needs wF + wE + 3 bits, the logarithm's
      // tables hold 63.
      {{"FPPow", "13", "52"}, "    Operator 'FPPow' cannot be built for the format (wE=13, wF=52)"},
      {{"FPPowr", "30", "35"}, "    Operator 'FPPowr' cannot be built for the format (wE=30, wF=35)"},
      {{"FPPown", "16", "52", "8"},
       "    Operator 'FPPown' cannot be built for the format (wE=16, wF=52)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.front());
    const arithforge_flow_test::ProgramRun run = arithforge_flow_test::runProgram(row.args, m_directory);
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    EXPECT_NE(run.out.find(row.message), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("DMFloat"), std::string::npos) << run.out;
    EXPECT_TRUE(filesLeft().empty());
  }
}

// Through the command line, the rounding option is taken when the case
// runs: before the operator it reaches the square root, reciprocal and
// divider cores, after it only the model options (which then hold correct
// rounding) and the test options.
TEST_F(ArithforgeCoreRows, RoundingOptionTakenWhenTheCaseRuns) {
  for (const char* name : {"FPSqrt", "FPInverse", "FPDiv"}) {
    for (bool before : {true, false}) {
      SCOPED_TRACE(std::string(name) + (before ? ", -correctRounding before it" : ", -correctRounding after it"));
      std::vector<std::string> args = {name, "8", "23"};
      if (name == std::string("FPDiv")) args.push_back("0");
      args.insert(before ? args.begin() : args.end(), "-correctRounding");
      ReadRun r = readLine(args);
      ASSERT_FALSE(r.stop.has_value()) << r.printed;
      EXPECT_EQ(r.run->options().getOptionValue(floatOption::faithfulRes), 0);
      EXPECT_FALSE(r.run->testing.faithful);
      for (CFuncUnit* u : {r.run->unit, r.run->testBenchUnit}) {
        DecomposeMathFunc* core = dynamic_cast<CMathFunc*>(u)->GetCore();
        if (auto* s = dynamic_cast<DMFloatSqrt*>(core)) {
          EXPECT_EQ(s->m_correctRounding, before);
        }
        if (auto* i = dynamic_cast<DMFloatInverse*>(core)) {
          EXPECT_EQ(i->m_correctRounding, before);
        }
        if (auto* d = dynamic_cast<DMFloatDiv*>(core)) {
          EXPECT_EQ(d->m_correctRounding, before);
        }
        EXPECT_EQ(core->getTypeId(), name == std::string("FPSqrt")    ? DMFloatSqrt::getClassId()
                                     : name == std::string("FPInverse") ? DMFloatInverse::getClassId()
                                                                        : DMFloatDiv::getClassId());
      }
    }
  }
}

// The refusals the rows on cores make before any model: a comparison type
// outside -2 to 3, a range reduction whose output format is too wide, an
// integer width of ldexp outside 1 to 128, and a reciprocal with subnormal
// numbers but faithful rounding (which the core cannot build), checked
// again before the model is made.
TEST_F(ArithforgeCoreRows, RefusalsOfTheCoreRows) {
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
    ReadRun started = readLine(row.options);
    CaseValues v;
    v.set("wE", 8);
    v.set("wF", row.name == std::string("FPRangeReduction") && row.message.empty() ? 105 : 23);
    for (const auto& [name, value] : row.values) v.set(name, value);
    ::testing::internal::CaptureStdout();
    bool refused = false;
    try {
      arithforge_test::checkRowValues(*findOperatorRow(row.name), *started.run, v);
    } catch (const ArithforgeStop& stop) {
      refused = true;
      EXPECT_EQ(stop.status, -1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.message);
    EXPECT_EQ(refused, !row.message.empty());
  }
  // One more fraction bit than 105 leaves the formats the cases accept.
  ReadRun started = readLine({});
  CaseValues wide;
  wide.set("wE", 8);
  wide.set("wF", 106);
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(arithforge_test::checkRowValues(*findOperatorRow("FPRangeReduction"), *started.run, wide), ArithforgeStop);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "    Operator 'FPRangeReduction' needs a fraction width (the output's wF + 7 at most 112) from 1 to 105, got "
            "106\n");
  // The reciprocal's check, accepted as its case runs, runs again before
  // the model is made (here in a run of an adder): "-subnormals 1" given
  // after the operator is refused then, before anything is made.
  ReadRun later = readLine({"-noFileGenerate", "FPAdd", "8", "23"});
  CaseValues v;
  v.set("wE", 8);
  v.set("wF", 23);
  ::testing::internal::CaptureStdout();
  arithforge_test::checkRowValues(*findOperatorRow("FPInverse"), *later.run, v);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  later.run->options().setOptionValue(floatOption::subnormals, 1);
  later.run->testing.faithful = false;  // too late for a core built faithful
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(later.run->generate(), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "    Operator 'FPInverse' supports subnormal numbers (-subnormals) only with -correctRounding before it\n");
}

} // namespace
