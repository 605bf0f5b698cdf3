// The operator rows on the fused, FPC, exponential, logarithm and power
// cores: for every row, the machine-readable report of "-printMachineReadable
// -noFileGenerate" (name, method, every port line), the component code,
// both units with their names, the formats of their ports and the
// arguments of their cores; the rounding each core takes when the case
// runs; the Horner evaluators' coefficient sets and settings; and the
// refusals of arguments and coefficient words before any model is made. A
// row whose core has no datapath yet (nomora::coresWithoutDatapath) answers
// "not built yet" through the command line; its row is checked directly.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <mpfr.h>

#include "classic_flow_test_support.h"
#include "operator_baselines.h"
#include "cmd_tools/fpc_vectors.h"
#include "fpc_test_support.h"
#include "cmd_tools/operator_rows.h"
#include "mqx_common/core_bases.h"
#include "nomora/framework/core_makeup.h"
#include "nomora/explog/hw_fp_cbrt.h"
#include "nomora/fused/hw_fp_compare_fused.h"
#include "nomora/explog/hw_fp_div_exp_ln.h"
#include "nomora/fp/hw_fp_div_sqrt.h"
#include "nomora/explog/hw_fp_exp.h"
#include "nomora/explog/hw_fp_exp10.h"
#include "nomora/explog/hw_fp_exp2.h"
#include "nomora/explog/hw_fp_expm1.h"
#include "nomora/fused/hw_fp_fused_addsub.h"
#include "nomora/fused/hw_fp_fused_horner.h"
#include "nomora/fused/hw_fp_fused_minmax.h"
#include "nomora/fused/hw_fp_fused_multifunction.h"
#include "nomora/explog/hw_fp_log10.h"
#include "nomora/explog/hw_fp_log2.h"
#include "nomora/explog/hw_fp_loge.h"
#include "nomora/explog/hw_fp_loge1px.h"
#include "nomora/explog/hw_fp_pow.h"
#include "nomora/explog/hw_fp_pown.h"
#include "nomora/explog/hw_fp_powr.h"
#include "nomora/fused/hw_fp_to_fpc.h"
#include "nomora/fused/hw_fpc_adder_tree.h"
#include "nomora/fused/hw_fpc_dot_product.h"
#include "nomora/fused/hw_fpc_ieee_adder_tree.h"
#include "nomora/fused/hw_fpc_ieee_alu.h"
#include "nomora/fused/hw_fpc_ieee_dot_product.h"
#include "nomora/fused/hw_fpc_to_fp.h"

namespace {

using arithforge_flow_test::describeUnitPort;
using arithforge_flow_test::coreOf;
using arithforge_flow_test::readLine;
using arithforge_flow_test::ReadRun;
using arithforge_flow_test::reportLines;

class ArithforgeFunctionRows : public arithforge_flow_test::ClassicFlowTest {};

bool coreBuilt(const std::string& coreClass) {
  const std::vector<std::string>& listed = nomora::coresWithoutDatapath();
  return std::find(listed.begin(), listed.end(), coreClass) == listed.end();
}

using CoreCheck = std::function<void(DecomposeMathFunc*)>;

struct FunctionRowCase {
  // Options before the operator, then the operator and its arguments.
  std::vector<std::string> options, op;
  componentType kind;
  // The report lines "@name", "@method", "@inPort" and "@outPort", in order.
  std::vector<std::string> report;
  std::string unitName, testBenchUnitName, coreClass;
  CoreCheck checkCore;
};

std::string inPort(int k, const std::string& f) { return "@inPort " + std::to_string(k) + " " + f + "@"; }
std::string outPort(int k, const std::string& f) { return "@outPort " + std::to_string(k) + " " + f + "@"; }

// The unit port format a report line stands for ("fpieee" is "ieee" on a
// unit port).
std::string unitFormatOf(const std::string& line) {
  std::string format = line.substr(line.find(' ', line.find(' ') + 1) + 1);
  format.pop_back();
  if (format.rfind("fpieee ", 0) == 0) format = format.substr(2);
  return format;
}

// The operator refused before any model because its core has no datapath.
void expectNotBuiltYet(const std::vector<std::string>& args, const std::string& name) {
  const ReadRun r = readLine(args);
  EXPECT_EQ(r.stop, -1);
  EXPECT_EQ(r.printed, "    Operator '" + name + "' is not built yet\n");
  EXPECT_EQ(r.run->unitModel, nullptr);
}

// The command line refused with the message before any model once the
// operator's core has its datapath, "not built yet" until then.
void expectRefused(const std::vector<std::string>& args, const std::string& message) {
  if (!coreBuilt(findOperatorRow(args.front())->coreClass)) {
    expectNotBuiltYet(args, args.front());
    return;
  }
  const ReadRun r = readLine(args);
  EXPECT_EQ(r.stop, -1);
  EXPECT_EQ(r.printed, message);
  EXPECT_EQ(r.run->unitModel, nullptr);
}

// Each case: the units of the command line as the case placed them (both
// CMathFunc over their own core, ports in the formats the report lists),
// then the report of the run.
void checkRows(const std::vector<FunctionRowCase>& rows) {
  for (const FunctionRowCase& row : rows) {
    std::vector<std::string> args = {"-printMachineReadable", "-noFileGenerate"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), row.op.begin(), row.op.end());
    std::string trace;
    for (const std::string& a : args) trace += a + " ";
    SCOPED_TRACE(trace);
    if (!coreBuilt(row.coreClass)) {
      expectNotBuiltYet(args, row.op.front());
      continue;
    }
    ReadRun r = readLine(args);
    ASSERT_FALSE(r.stop) << r.printed;
    ClassicRun& run = *r.run;
    EXPECT_EQ(run.settings.componentKind, row.kind);
    std::vector<std::string> inFormats, outFormats;
    for (const std::string& line : row.report) {
      if (line.rfind("@inPort ", 0) == 0) inFormats.push_back(unitFormatOf(line));
      if (line.rfind("@outPort ", 0) == 0) outFormats.push_back(unitFormatOf(line));
    }
    DecomposeMathFunc* cores[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
      auto* unit = dynamic_cast<CMathFunc*>(k == 0 ? run.unit : run.testBenchUnit);
      ASSERT_NE(unit, nullptr);
      EXPECT_EQ(unit->GetName(), k == 0 ? row.unitName : row.testBenchUnitName);
      EXPECT_TRUE(unit->GetFlag());
      EXPECT_EQ(unit->countInPorts(), static_cast<int>(inFormats.size()) + 1) << "the inputs and the enable";
      EXPECT_EQ(unit->countOutPorts(), static_cast<int>(outFormats.size()));
      for (std::size_t p = 0; p < inFormats.size(); ++p)
        EXPECT_EQ(describeUnitPort(unit->getInPort(static_cast<int>(p))), inFormats[p]) << "input " << p;
      for (std::size_t p = 0; p < outFormats.size(); ++p)
        EXPECT_EQ(describeUnitPort(unit->getOutPort(static_cast<int>(p))), outFormats[p]) << "output " << p;
      cores[k] = unit->GetCore();
      row.checkCore(cores[k]);
    }
    EXPECT_NE(cores[0], cores[1]) << "a core of its own for each unit";
    ::testing::internal::CaptureStdout();
    const int status = run.generate();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << printed;
    EXPECT_EQ(reportLines(printed), row.report);
  }
}

const std::string kSingle = "fpieee 8 23";
const std::string kPoly = "polynomial approximation";

// Checks of the width arguments every core keeps.
template <typename Core> CoreCheck widths(unsigned wE, unsigned wF, std::function<void(Core*)> more = {}) {
  return [=](DecomposeMathFunc* c) {
    if (Core* core = coreOf<Core>(c)) {
      EXPECT_EQ(core->m_wE, wE);
      EXPECT_EQ(core->m_wF, wF);
      if (more) more(core);
    }
  };
}

// The casts, the FPC ALU and the four trees and dot products: the trees
// take "-roundType", the ALU rounds to nearest whatever it says.
TEST_F(ArithforgeFunctionRows, FPCRows) {
  const std::vector<std::string> round3 = {"-roundType", "3"};
  auto tree = [](int count, int rounding) {
    return widths<DMFloatFPCIEEEAdderTree>(8, 23, [=](DMFloatFPCIEEEAdderTree* t) {
      EXPECT_EQ(t->m_count, count);
      EXPECT_EQ(t->m_roundingType, rounding);
    });
  };
  auto fpcTree = [](int count, int rounding) {
    return widths<DMFloatFPCAdderTree>(8, 23, [=](DMFloatFPCAdderTree* t) {
      EXPECT_EQ(t->m_count, count);
      EXPECT_EQ(t->m_roundingType, rounding);
      EXPECT_EQ(t->m_normalisationPeriod, 4);
    });
  };
  std::vector<std::string> twelve = {"@name FPAddTree@", "@method default@"};
  for (int k = 0; k < 12; ++k) twelve.push_back(inPort(k, kSingle));
  twelve.push_back(outPort(0, kSingle));
  std::vector<std::string> pairs = {"@name FPDotProduct@", "@method default@"};
  for (int k = 0; k < 6; ++k) pairs.push_back(inPort(k, kSingle));
  pairs.push_back(outPort(0, kSingle));
  checkRows({
      {{}, {"FPToFPCIEEE", "8", "23"}, 97,
       {"@name FPToFP@", "@method default@", inPort(0, kSingle), outPort(0, "fpieee 10 23"), outPort(1, "fxp 3 0 0")},
       "fpToFPCIEEECastTest", " fpToFPCIEEECastTestBench", "DMFloatCastIEEEtoFPC",
       widths<DMFloatCastIEEEtoFPC>(8, 23, [](DMFloatCastIEEEtoFPC* c) { EXPECT_EQ(c->m_wFOut, 0u); })},
      {{}, {"FPCIEEEToFP", "10", "23"}, 96,
       {"@name FPToFP@", "@method default@", inPort(0, "fpieee 10 23"), inPort(1, "fxp 3 0 0"), outPort(0, kSingle)},
       "fpcIEEEToFPCastTest", " fpcIEEEToFPCastTestBench", "DMFloatCastFPCToIEEE",
       widths<DMFloatCastFPCToIEEE>(10, 23, [](DMFloatCastFPCToIEEE* c) { EXPECT_EQ(c->m_explicitOne, 0u); })},
      {round3, {"FPCIEEEALU", "8", "23"}, 95,
       {"@name FPAdd@", "@method default@", inPort(0, kSingle), inPort(1, "fxp 3 0 0"), inPort(2, kSingle), inPort(3, "fxp 3 0 0"),
        inPort(4, "fxp 1 0 0"), outPort(0, kSingle), outPort(1, "fxp 3 0 0")},
       "fpcIEEEALUTest", "fpcIEEEALUTestBench", "DMFloatFPCIEEEALU",
       widths<DMFloatFPCIEEEALU>(8, 23, [](DMFloatFPCIEEEALU* c) { EXPECT_EQ(c->m_roundingType, 0); })},
      {round3, {"FPAddTreeFPCIEEE", "5", "10", "3"}, 94,
       {"@name FPAddTree@", "@method default@", inPort(0, "fpieee 5 10"), inPort(1, "fpieee 5 10"), inPort(2, "fpieee 5 10"),
        outPort(0, "fpieee 5 10")},
       "fpAddTest", "fpAddTestBench", "DMFloatFPCIEEEAdderTree",
       widths<DMFloatFPCIEEEAdderTree>(5, 10, [](DMFloatFPCIEEEAdderTree* t) {
         EXPECT_EQ(t->m_count, 3);
         EXPECT_EQ(t->m_roundingType, 3);
       })},
      {{}, {"FPAddTreeFPCIEEE", "8", "23", "2"}, 94,
       {"@name FPAddTree@", "@method default@", inPort(0, kSingle), inPort(1, kSingle), outPort(0, kSingle)}, "fpAddTest",
       "fpAddTestBench", "DMFloatFPCIEEEAdderTree", tree(2, 0)},
      {round3, {"FPAddTreeFPC", "8", "23", "12"}, 94, twelve, "fpAddTest", "fpAddTestBench", "DMFloatFPCAdderTree",
       fpcTree(12, 3)},
      {{"-roundType", "1"}, {"FPDotProductFPCIEEE", "8", "23", "3"}, 98, pairs, "fpDotProductTest",
       "fpDotProductTestBench", "DMFloatFPCIEEEDotProduct",
       widths<DMFloatFPCIEEEDotProduct>(8, 23, [](DMFloatFPCIEEEDotProduct* d) {
         EXPECT_EQ(d->m_count, 6);
         EXPECT_EQ(d->m_roundingType, 1);
       })},
      {round3, {"FPDotProductFPC", "8", "23", "3"}, 99, pairs, "fpDotProductTest", "fpDotProductTestBench",
       "DMFloatFPCDotProduct", widths<DMFloatFPCDotProduct>(8, 23, [](DMFloatFPCDotProduct* d) {
         EXPECT_EQ(d->m_count, 6);
         EXPECT_EQ(d->m_roundingType, 3);
         EXPECT_EQ(d->m_normalisationPeriod, 4);
       })},
  });
}

// The indexed inputs in index order, a10 and a11 after a9; the dot
// products' pairs alternate.
TEST_F(ArithforgeFunctionRows, IndexedInputNames) {
  auto names = [](const std::vector<std::string>& op) {
    ReadRun r = readLine(op);
    EXPECT_FALSE(r.stop) << r.printed;
    std::vector<std::string> listed;
    if (r.run->unitModel)
      for (const PortSpec& p : r.run->inputs) listed.push_back(p.name);
    return listed;
  };
  EXPECT_EQ(names({"FPAddTreeFPC", "8", "23", "12"}),
            (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11"}));
  EXPECT_EQ(names({"FPDotProductFPC", "8", "23", "3"}),
            (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "b2"}));
  EXPECT_EQ(names({"FPCIEEEALU", "8", "23"}), (std::vector<std::string>{"a", "aExc", "b", "bExc", "sel"}));
  EXPECT_EQ(names({"FPFusedMultiFunction", "8", "23"}), (std::vector<std::string>{"x", "y", "z", "s", "sOp"}));
}

// The fused add/subtract (faithful as the run is when the case runs), the
// fused minimum and maximum (code 46 for both), the fused comparison and
// the multifunction unit.
TEST_F(ArithforgeFunctionRows, FusedRows) {
  auto addSub = [](bool faithful) {
    return widths<DMFloatFusedAddSub>(8, 23, [=](DMFloatFusedAddSub* c) { EXPECT_EQ(c->m_faithful, faithful); });
  };
  const std::vector<std::string> addSubReport = {"@name FPFusedAddSub@", "@method single path@", inPort(0, kSingle),
                                                 inPort(1, kSingle), outPort(0, kSingle), outPort(1, kSingle)};
  auto minMax = [&](const std::string& name, bool magnitude) {
    const std::string unit = magnitude ? "fpMinMaxAbsFusedTest" : "fpMinMaxFusedTest";
    return FunctionRowCase{{}, {name, "8", "23"}, 46,
                           {"@name " + name + "@", "@method default@", inPort(0, kSingle), inPort(1, kSingle),
                            inPort(2, "fxp 1 0 0"), outPort(0, kSingle)},
                           unit, unit + "Bench", "DMFloatFusedMinMax",
                           widths<DMFloatFusedMinMax>(8, 23, [=](DMFloatFusedMinMax* c) {
                             EXPECT_EQ(c->m_magnitude, magnitude);
                           })};
  };
  checkRows({
      {{}, {"FPFusedAddSub", "8", "23"}, 25, addSubReport, "fpFusedAddSubTest", "fpFusedAddSubTestBench",
       "DMFloatFusedAddSub", addSub(true)},
      {{"-correctRounding"}, {"FPFusedAddSub", "8", "23"}, 25, addSubReport, "fpFusedAddSubTest",
       "fpFusedAddSubTestBench", "DMFloatFusedAddSub", addSub(false)},
      minMax("FPMinMaxFused", false),
      minMax("FPMinMaxAbsFused", true),
      {{}, {"FPCompareFused", "5", "10"}, 55,
       {"@name FPCompareFused@", "@method default@", inPort(0, "fpieee 5 10"), inPort(1, "fpieee 5 10"), inPort(2, "fxp 3 0 0"),
        outPort(0, "fxp 1 0 0")},
       "fpCompareFusedTest", "fpCompareFusedTestBench", "DMFloatCompareFused", widths<DMFloatCompareFused>(5, 10)},
      {{}, {"FPFusedMultiFunction", "8", "23"}, 80,
       {"@name FPFusedMultiFunction@", "@method default@", inPort(0, kSingle), inPort(1, kSingle), inPort(2, kSingle),
        inPort(3, "fxp 2 0 0"), inPort(4, "fxp 4 0 0"), outPort(0, kSingle), outPort(1, "fxp 1 0 0")},
       "fpMultiFunctionFusedTest", "fpMultiFunctionFusedTestBench", "DMFloatFusedMultiFunction",
       widths<DMFloatFusedMultiFunction>(8, 23)},
  });
}

// The logarithms and exponentials at half and single precision.
TEST_F(ArithforgeFunctionRows, LogarithmAndExponentialRows) {
  const std::string half = "fpieee 5 10";
  auto unary = [&](const std::string& name, componentType code, const std::string& unitName,
                   const std::string& coreClass, CoreCheck check, const std::string& format = "fpieee 8 23") {
    const std::vector<std::string> args = format == half ? std::vector<std::string>{name, "5", "10"}
                                                         : std::vector<std::string>{name, "8", "23"};
    return FunctionRowCase{{}, args, code,
                           {"@name " + name + "@", "@method " + kPoly + "@", inPort(0, format), outPort(0, format)},
                           unitName, unitName + "Bench", coreClass, std::move(check)};
  };
  checkRows({
      unary("FPLn", 82, "fpLogETest", "DMFloatLoge",
            widths<DMFloatLoge>(8, 23, [](DMFloatLoge* c) { EXPECT_TRUE(c->m_flag); })),
      unary("FPLog10", 84, "fpLog10Test", "DMFloatLog10", widths<DMFloatLog10>(8, 23)),
      unary("FPLog2", 85, "fpLog2Test", "DMFloatLog2", widths<DMFloatLog2>(5, 10), half),
      unary("FPLn1px", 83, "fpLogE1pxTest", "DMFloatLoge1px",
            widths<DMFloatLoge1px>(5, 10, [](DMFloatLoge1px* c) { EXPECT_EQ(c->m_subnormalSupport, SUBNORM_FROM_MODEL); }),
            half),
      unary("FPExp2", 87, "fpExp2Test", "DMFloatExp2", widths<DMFloatExp2>(8, 23)),
      unary("FPExp10", 88, "fpExp10Test", "DMFloatExp10", widths<DMFloatExp10>(5, 10), half),
      unary("FPExp", 89, "fpExpETest", "DMFloatExpE",
            widths<DMFloatExpE>(8, 23, [](DMFloatExpE* c) { EXPECT_TRUE(c->m_flag); })),
      unary("FPExpM1", 86, "fpExpEM1Test", "DMFloatExpEM1", widths<DMFloatExpEM1>(5, 10), half),
  });
}

// The powers (pown reported as FPPow with its own code and a signed
// integer exponent of wI bits) and the cube root.
TEST_F(ArithforgeFunctionRows, PowerAndCubeRootRows) {
  auto subnormal = [](auto* c) { EXPECT_EQ(c->m_subnormalSupport, SUBNORM_FROM_MODEL); };
  checkRows({
      {{}, {"FPPow", "8", "23"}, 92,
       {"@name FPPow@", "@method " + kPoly + "@", inPort(0, kSingle), inPort(1, kSingle), outPort(0, kSingle)}, "fpPowTest",
       "fpPowTestBench", "DMFloatPow", widths<DMFloatPow>(8, 23, subnormal)},
      {{}, {"FPPowr", "5", "10"}, 90,
       {"@name FPPowr@", "@method " + kPoly + "@", inPort(0, "fpieee 5 10"), inPort(1, "fpieee 5 10"), outPort(0, "fpieee 5 10")},
       "fpPowrTest", "fpPowrTestBench", "DMFloatPowr", widths<DMFloatPowr>(5, 10, subnormal)},
      {{}, {"FPPown", "8", "23", "8"}, 91,
       {"@name FPPow@", "@method " + kPoly + "@", inPort(0, kSingle), inPort(1, "fxp 8 0 1"), outPort(0, kSingle)}, "fpPownTest",
       "fpPownTestBench", "DMFloatPown", widths<DMFloatPown>(8, 23, subnormal)},
      {{}, {"FPCbrt", "8", "23"}, 32, {"@name FPCbrt@", "@method " + kPoly + "@", inPort(0, kSingle), outPort(0, kSingle)},
       "fpCbrtTest", "fpCbrtTestBench", "DMFloatCbrt", widths<DMFloatCbrt>(8, 23)},
  });
}

// The divide/square-root unit with its one-bit select and the
// divide/exponential/logarithm unit with one and with three outputs (any
// Sp other than 0 splits them).
TEST_F(ArithforgeFunctionRows, DividerCombinationRows) {
  auto divExpLn = [](int fr, int sp) {
    return widths<DMFloatDivExpLn>(8, 23, [=](DMFloatDivExpLn* c) {
      EXPECT_EQ(c->m_Fr, fr);
      EXPECT_EQ(c->m_Sp, sp);
    });
  };
  const std::vector<std::string> threeInputs = {"@name FPDivExpLn@", "@method " + kPoly + "@", inPort(0, kSingle),
                                                inPort(1, kSingle), inPort(2, "fxp 2 0 0")};
  std::vector<std::string> one = threeInputs, three = threeInputs;
  one.push_back(outPort(0, kSingle));
  for (int k = 0; k < 3; ++k) three.push_back(outPort(k, kSingle));
  checkRows({
      {{}, {"FPDivSqrt", "5", "10"}, 22,
       {"@name FPDivSqrt@", "@method " + kPoly + "@", inPort(0, "fpieee 5 10"), inPort(1, "fpieee 5 10"), inPort(2, "fxp 1 0 0"),
        outPort(0, "fpieee 5 10")},
       "fpDivSqrtTest", "fpDivSqrtTestBench", "DMFloatDivSqrt", widths<DMFloatDivSqrt>(5, 10)},
      {{}, {"FPDivExpLn", "8", "23", "1", "0"}, 23, one, "fpDivExpLnTest", "fpDivExpLnTestBench", "DMFloatDivExpLn",
       divExpLn(1, 0)},
      {{}, {"FPDivExpLn", "8", "23", "0", "1"}, 23, three, "fpDivExpLnTest", "fpDivExpLnTestBench", "DMFloatDivExpLn",
       divExpLn(0, 1)},
  });
  // Above a fraction width of 52, past its coefficient tables, the
  // divide/square-root operator is refused naming the range, nothing made.
  {
    std::string printed;
    EXPECT_EQ(arithforge_flow_test::mainInProcess({"-noFileGenerate", "FPDivSqrt", "8", "53"}, printed), -1);
    EXPECT_EQ(printed, "    Operator 'FPDivSqrt' needs a fraction width from 5 to 52, got 53\n");
  }
  // The output list by Sp, from the row itself.
  const OperatorRow* row = findOperatorRow("FPDivExpLn");
  ASSERT_NE(row, nullptr);
  for (int sp : {0, 1, 5}) {
    CaseValues v;
    for (const auto& [name, value] : {std::pair<const char*, int>{"wE", 8}, {"wF", 23}, {"Fr", 0}, {"Sp", sp}})
      v.set(name, value);
    std::vector<std::string> names;
    for (const PortRow& p : row->outputs(v)) names.push_back(p.name);
    const std::vector<std::string> expected =
        sp == 0 ? std::vector<std::string>{"q"} : std::vector<std::string>{"q0", "q1", "q2"};
    EXPECT_EQ(names, expected) << sp;
  }
}

// ---------------------------------------------------------------- Horner evaluators

// The values a Horner row reads: the arguments by name and the words.
CaseValues hornerValues(const std::vector<std::pair<std::string, int>>& arguments,
                        const std::vector<std::string>& words) {
  CaseValues v;
  for (const auto& [name, value] : arguments) v.set(name, value);
  v.words = words;
  return v;
}

std::vector<std::vector<double>> coefficientsOf(const DMFloatFusedHorner* core) {
  std::vector<std::vector<double>> sets;
  for (const auto& set : core->m_coefficients) {
    sets.emplace_back();
    for (mpfr_ptr c : set) {
      EXPECT_EQ(mpfr_get_prec(c), 100);
      sets.back().push_back(mpfr_get_d(c, MPFR_RNDN));
    }
  }
  return sets;
}

// The three Horner rows as their cases build them: the words read after
// the arguments, the default and the expert settings in the core's order
// (guard bits and cancellation size swapped), the polynomials in order and
// the select of bitsForAddr(m) bits. Checked on the rows directly (the core
// has its make-up whether or not it has its datapath), and through the
// command line when it has.
TEST_F(ArithforgeFunctionRows, HornerRows) {
  ReadRun started = readLine({});
  ClassicRun& run = *started.run;
  CModel model(&run.options(), "rows");
  auto unitOf = [&](const std::string& name, const CaseValues& v) {
    const OperatorRow* row = findOperatorRow(name);
    EXPECT_NE(row, nullptr);
    EXPECT_EQ(row->code, 79);
    EXPECT_EQ(row->reportedName, "FPFusedHorner");
    EXPECT_EQ(row->method(v), std::optional<std::string>("fused datapath"));
    EXPECT_EQ(row->unitName, "fpFusedHornerTest");
    EXPECT_EQ(row->testBenchUnitName, "fpFusedHornerTestBench");
    EXPECT_EQ(row->coreClass, "DMFloatFusedHorner");
    EXPECT_EQ(row->wordCount(v), static_cast<long long>(v.words.size()));
    ::testing::internal::CaptureStdout();
    row->check(run, v);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    auto* unit = dynamic_cast<CMathFunc*>(row->makeUnit(run, v, &model, row->unitName));
    EXPECT_NE(unit, nullptr);
    return unit;
  };
  auto inputsOf = [](const std::string& name, const CaseValues& v) {
    std::vector<std::string> described;
    for (const PortRow& p : findOperatorRow(name)->inputs(v)) {
      if (const auto* f = dynamic_cast<const vorsk::FloatingPoint*>(p.type.get()))
        described.push_back(p.name + " ieee " + std::to_string(f->exp()) + " " + std::to_string(f->frac()));
      else if (const auto* u = dynamic_cast<const vorsk::FixedPoint*>(p.type.get()))
        described.push_back(p.name + " fxp " + std::to_string(u->width()) + " " + std::to_string(u->fraction()) +
                            " " + (u->sign() ? "1" : "0"));
    }
    return described;
  };

  const CaseValues plain = hornerValues({{"wE", 8}, {"wF", 23}, {"r", 1}, {"d", 2}}, {"1.0", "0.5", "0.25"});
  EXPECT_EQ(findOperatorRow("FPFusedHorner")->arguments, (std::vector<std::string>{"wE", "wF", "r", "d"}));
  EXPECT_EQ(inputsOf("FPFusedHorner", plain), (std::vector<std::string>{"a ieee 8 23"}));
  if (CMathFunc* unit = unitOf("FPFusedHorner", plain)) {
    EXPECT_EQ(unit->countInPorts(), 2) << "x and the enable";
    if (auto* core = coreOf<DMFloatFusedHorner>(unit->GetCore())) {
      EXPECT_EQ(coefficientsOf(core), (std::vector<std::vector<double>>{{1.0, 0.5, 0.25}}));
      EXPECT_EQ(core->m_degree, 2);
      EXPECT_EQ(core->m_polyCount, 1);
      EXPECT_TRUE(core->m_restrictedRange);
      EXPECT_EQ(core->m_maxCS, 32);
      EXPECT_EQ(core->m_guardBits, 0);
      EXPECT_FALSE(core->m_pOut);
      EXPECT_FALSE(core->m_pIn);
      EXPECT_EQ(core->m_maxInExp, -8);
      EXPECT_EQ(core->m_wE, 8u);
      EXPECT_EQ(core->m_wF, 23u);
    }
  }

  const CaseValues expert = hornerValues(
      {{"wE", 8}, {"wF", 23}, {"r", 1}, {"g", 2}, {"maxCS", 40}, {"pOut", 0}, {"pIn", 1}, {"maxInExp", -9}, {"d", 3}},
      {"1", "-0.5", "0.125", "3e-2"});
  EXPECT_EQ(findOperatorRow("FPFusedHornerExpert")->arguments,
            (std::vector<std::string>{"wE", "wF", "r", "g", "maxCS", "pOut", "pIn", "maxInExp", "d"}));
  if (CMathFunc* unit = unitOf("FPFusedHornerExpert", expert))
    if (auto* core = coreOf<DMFloatFusedHorner>(unit->GetCore())) {
      EXPECT_EQ(coefficientsOf(core), (std::vector<std::vector<double>>{{1, -0.5, 0.125, 0.03}}));
      EXPECT_TRUE(core->m_restrictedRange);
      EXPECT_EQ(core->m_guardBits, 2);
      EXPECT_EQ(core->m_maxCS, 40);
      EXPECT_FALSE(core->m_pOut);
      EXPECT_TRUE(core->m_pIn);
      EXPECT_EQ(core->m_maxInExp, -9);
    }

  // Three polynomials of three coefficients in polynomial order, a 2-bit
  // select; one bit for two; none for one, where the core has no select.
  const CaseValues three = hornerValues({{"wE", 8}, {"wF", 23}, {"r", 0}, {"d", 2}, {"m", 3}},
                                        {"1", "2", "3", "4", "5", "6", "7", "8", "9"});
  EXPECT_EQ(findOperatorRow("FPFusedHornerMulti")->arguments, (std::vector<std::string>{"wE", "wF", "r", "d", "m"}));
  EXPECT_EQ(inputsOf("FPFusedHornerMulti", three), (std::vector<std::string>{"a ieee 8 23", "s fxp 2 0 0"}));
  if (CMathFunc* unit = unitOf("FPFusedHornerMulti", three)) {
    EXPECT_EQ(unit->countInPorts(), 3) << "x, the select and the enable";
    if (auto* core = coreOf<DMFloatFusedHorner>(unit->GetCore())) {
      EXPECT_EQ(coefficientsOf(core), (std::vector<std::vector<double>>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
      EXPECT_EQ(core->m_polyCount, 3);
      EXPECT_FALSE(core->m_restrictedRange);
      EXPECT_EQ(core->m_maxCS, 32);
    }
  }
  const CaseValues two = hornerValues({{"wE", 5}, {"wF", 10}, {"r", 0}, {"d", 1}, {"m", 2}}, {"1", "2", "3", "4"});
  EXPECT_EQ(inputsOf("FPFusedHornerMulti", two), (std::vector<std::string>{"a ieee 5 10", "s fxp 1 0 0"}));
  const CaseValues single = hornerValues({{"wE", 5}, {"wF", 10}, {"r", 1}, {"d", 1}, {"m", 1}}, {"1", "2"});
  EXPECT_EQ(inputsOf("FPFusedHornerMulti", single), (std::vector<std::string>{"a ieee 5 10"}));
  if (CMathFunc* unit = unitOf("FPFusedHornerMulti", single)) {
    EXPECT_EQ(unit->countInPorts(), 2) << "no select";
  }

  // Through the command line: the report, or "not built yet".
  checkRows({
      {{}, {"FPFusedHorner", "8", "23", "1", "2", "1.0", "0.5", "0.25"}, 79,
       {"@name FPFusedHorner@", "@method fused datapath@", inPort(0, kSingle), outPort(0, kSingle)}, "fpFusedHornerTest",
       "fpFusedHornerTestBench", "DMFloatFusedHorner", widths<DMFloatFusedHorner>(8, 23)},
      {{}, {"FPFusedHornerExpert", "8", "23", "1", "2", "40", "0", "1", "-9", "3", "1", "-0.5", "0.125", "3e-2"}, 79,
       {"@name FPFusedHorner@", "@method fused datapath@", inPort(0, kSingle), outPort(0, kSingle)}, "fpFusedHornerTest",
       "fpFusedHornerTestBench", "DMFloatFusedHorner",
       widths<DMFloatFusedHorner>(8, 23, [](DMFloatFusedHorner* c) { EXPECT_EQ(c->m_guardBits, 2); })},
      {{}, {"FPFusedHornerMulti", "8", "23", "0", "2", "3", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, 79,
       {"@name FPFusedHorner@", "@method fused datapath@", inPort(0, kSingle), inPort(1, "fxp 2 0 0"), outPort(0, kSingle)},
       "fpFusedHornerTest", "fpFusedHornerTestBench", "DMFloatFusedHorner",
       widths<DMFloatFusedHorner>(8, 23, [](DMFloatFusedHorner* c) { EXPECT_EQ(c->m_polyCount, 3); })},
  });
}

// ---------------------------------------------------------------- refusals

// What a row refuses before any model, on the row's functions: the number
// of words of the Horner rows (a degree or polynomial count out of range,
// however large), their coefficient words (not a finite decimal number, a
// zero a_0 or a_d, several polynomials in the restricted range), the
// divider rounding Fr of the divide/exponential/logarithm unit, the number
// of inputs of the FPC trees and dot products, the IEEE side of the casts
// and pown's integer width. An empty message: accepted.
TEST_F(ArithforgeFunctionRows, RefusalsOfTheRows) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, int>> values;
    std::vector<std::string> words;
    std::string message;
  };
  const std::string horner = "    Operator 'FPFusedHorner' needs ";
  const std::string multi = "    Operator 'FPFusedHornerMulti' ";
  const std::vector<Row> rows = {
      {"FPFusedHorner", {{"r", 0}, {"d", 0}}, {}, horner + "a degree d from 1 to 64, got 0\n"},
      {"FPFusedHorner", {{"r", 0}, {"d", -5}}, {}, horner + "a degree d from 1 to 64, got -5\n"},
      {"FPFusedHorner", {{"r", 0}, {"d", 65}}, {}, horner + "a degree d from 1 to 64, got 65\n"},
      {"FPFusedHornerMulti", {{"r", 0}, {"d", 2}, {"m", 0}}, {}, multi + "needs a polynomial count m from 1 to 256, got 0\n"},
      {"FPFusedHornerMulti", {{"r", 0}, {"d", 2}, {"m", 2147483647}}, {},
       multi + "needs a polynomial count m from 1 to 256, got 2147483647\n"},
      {"FPFusedHorner", {{"r", 0}, {"d", 2}}, {"1", "abc", "3"}, horner + "decimal numbers as coefficients, got 'abc'\n"},
      {"FPFusedHorner", {{"r", 0}, {"d", 1}}, {"1", "0.5x"}, horner + "decimal numbers as coefficients, got '0.5x'\n"},
      {"FPFusedHorner", {{"r", 0}, {"d", 1}}, {"inf", "1"}, horner + "decimal numbers as coefficients, got 'inf'\n"},
      {"FPFusedHorner", {{"r", 0}, {"d", 1}}, {"1", "nan"}, horner + "decimal numbers as coefficients, got 'nan'\n"},
      {"FPFusedHorner", {{"r", 0}, {"d", 2}}, {"0", "1", "1"}, horner + "a_0 and a_d other than zero, got 0 as a_0 of polynomial 0\n"},
      {"FPFusedHorner", {{"r", 1}, {"d", 2}}, {"1", "1", "-0.0"}, horner + "a_0 and a_d other than zero, got -0.0 as a_2 of polynomial 0\n"},
      {"FPFusedHornerMulti", {{"r", 0}, {"d", 1}, {"m", 2}}, {"1", "2", "0e5", "1"},
       multi + "needs a_0 and a_d other than zero, got 0e5 as a_0 of polynomial 1\n"},
      {"FPFusedHornerMulti", {{"r", 1}, {"d", 1}, {"m", 2}}, {"1", "2", "3", "4"},
       multi + "evaluates one polynomial only in the restricted range (r 1), got 2\n"},
      {"FPFusedHornerMulti", {{"r", 1}, {"d", 1}, {"m", 1}}, {"1", "2"}, ""},
      {"FPFusedHorner", {{"r", 0}, {"d", 2}}, {"1e-3", "0", "-7.25"}, ""},
      {"FPDivExpLn", {{"Fr", 2}, {"Sp", 0}}, {}, "    Operator 'FPDivExpLn' needs a divider rounding Fr from 0 to 1, got 2\n"},
      {"FPDivExpLn", {{"Fr", -1}, {"Sp", 1}}, {}, "    Operator 'FPDivExpLn' needs a divider rounding Fr from 0 to 1, got -1\n"},
      {"FPDivExpLn", {{"Fr", 1}, {"Sp", 1}}, {}, ""},
      {"FPDivExpLn", {{"Fr", 1}, {"Sp", 7}}, {}, "    Operator 'FPDivExpLn' needs a flag Sp (1 three output ports) from 0 to 1, got 7\n"},
      {"FPAddTreeFPC", {{"n", 0}}, {}, "    Operator 'FPAddTreeFPC' needs a number of inputs n from 1 to 64, got 0\n"},
      {"FPAddTreeFPCIEEE", {{"n", 65}}, {}, "    Operator 'FPAddTreeFPCIEEE' needs a number of inputs n from 1 to 64, got 65\n"},
      {"FPDotProductFPC", {{"n", -1}}, {}, "    Operator 'FPDotProductFPC' needs a vector length n from 1 to 64, got -1\n"},
      {"FPDotProductFPCIEEE", {{"n", 1000000}}, {},
       "    Operator 'FPDotProductFPCIEEE' needs a vector length n from 1 to 64, got 1000000\n"},
      {"FPAddTreeFPC", {{"n", 64}}, {}, ""},
      {"FPPown", {{"wI", 0}}, {}, "    Operator 'FPPown' needs an integer width wI from 1 to 128, got 0\n"},
      {"FPPown", {{"wI", 129}}, {}, "    Operator 'FPPown' needs an integer width wI from 1 to 128, got 129\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + (row.message.empty() ? "accepted" : row.message));
    ReadRun started = readLine({});
    CaseValues v;
    v.set("wE", 8);
    v.set("wF", 23);
    for (const auto& [name, value] : row.values) v.set(name, value);
    v.words = row.words;
    const OperatorRow* found = findOperatorRow(row.name);
    ASSERT_NE(found, nullptr);
    ::testing::internal::CaptureStdout();
    bool refused = false;
    try {
      // The words are counted before they are read, then checked.
      if (found->wordCount) {
        const long long count = found->wordCount(v);
        if (!row.words.empty()) {
          EXPECT_EQ(count, static_cast<long long>(row.words.size()));
        }
      }
      arithforge_test::checkRowValues(*found, *started.run, v);
    } catch (const ArithforgeStop& stop) {
      refused = true;
      EXPECT_EQ(stop.status, -1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.message);
    EXPECT_EQ(refused, !row.message.empty());
  }
}

// The casts keep a legal IEEE side, through the command line: the FPC
// exponent two bits wider than the IEEE one within the widths the cases
// accept.
TEST_F(ArithforgeFunctionRows, CastFormatsRefusedAtTheCommandLine) {
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Row& row : {
           Row{{"FPCIEEEToFP", "3", "10"},
               "    Operator 'FPCIEEEToFP' needs an FPC exponent width (the IEEE number's wE - 2 at least 2) from 4 to "
               "30, got 3\n"},
           Row{{"FPToFPCIEEE", "29", "10"},
               "    Operator 'FPToFPCIEEE' needs an exponent width (the FPC number's wE + 2 at most 30) from 2 to 28, got "
               "29\n"},
           Row{{"FPAddTreeFPC", "8", "23", "0"}, "    Operator 'FPAddTreeFPC' needs a number of inputs n from 1 to 64, got 0\n"},
           Row{{"FPDivExpLn", "8", "23", "3", "0"}, "    Operator 'FPDivExpLn' needs a divider rounding Fr from 0 to 1, got 3\n"},
       }) {
    SCOPED_TRACE(row.args.front());
    expectRefused(row.args, row.message);
  }
  // The narrowest and widest casts accepted.
  EXPECT_FALSE(readLine({"FPCIEEEToFP", "4", "10"}).stop);
  EXPECT_FALSE(readLine({"FPToFPCIEEE", "28", "10"}).stop);
}

// The operators with FPC ports write their test vectors: the pairs of
// number and code ports marked, the random and special vectors counted,
// every stimulus field a valid FPC-IEEE number of the drawn exponents with
// the code of its class (the special classes in the cast's form), every
// expected FPC field in the form of its code, one or two alternatives per
// output as the error bound says, and every class and select among them.
TEST_F(ArithforgeFunctionRows, FPCPortsWriteTheirTestVectors) {
  struct Row {
    std::vector<std::string> options, op;
    std::vector<int> inWidths, outWidths;
    std::vector<FPCPortPair> fpcIn, fpcOut;
    int specials;
    int alternatives;
  };
  const std::vector<std::string> correct = {"-correctRounding", "-testbench", "60", "-randomTests",
                                            "-specialCaseTests"};
  for (const Row& row : {
           Row{correct, {"FPToFPCIEEE", "8", "23"}, {32}, {34, 3}, {}, {{0, 1}}, 13, 1},
           Row{correct, {"FPCIEEEToFP", "10", "23"}, {34, 3}, {32}, {{0, 1}}, {}, 16, 1},
           // The ALU's widths are those of its FPC ports.
           Row{correct, {"FPCIEEEALU", "7", "10"}, {18, 3, 18, 3, 1}, {18, 3}, {{0, 1}, {2, 3}}, {{0, 1}}, 512, 1},
           // Faithful by default: the results rounded down and up.
           Row{{"-testbench", "60", "-randomTests", "-specialCaseTests"},
               {"FPCIEEEALU", "10", "23"},
               {34, 3, 34, 3, 1},
               {34, 3},
               {{0, 1}, {2, 3}},
               {{0, 1}},
               512,
               2},
       }) {
    SCOPED_TRACE(row.op.front() + " " + row.op[1]);
    std::vector<std::string> args = {"-noFileGenerate"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), row.op.begin(), row.op.end());
    ReadRun r;
    ASSERT_EQ(arithforge_flow_test::runLine(r, args), 0) << r.printed;
    const int vectors = 60 + row.specials;
    EXPECT_NE(r.printed.find("Finished generating testbench having " + std::to_string(vectors) + " test cases"),
              std::string::npos)
        << r.printed;
    for (const auto& [got, want] : {std::pair{&r.run->testing.fpcInputs, &row.fpcIn},
                                    std::pair{&r.run->testing.fpcOutputs, &row.fpcOut}}) {
      ASSERT_EQ(got->size(), want->size());
      for (std::size_t k = 0; k < got->size(); ++k) {
        EXPECT_EQ((*got)[k].number, (*want)[k].number);
        EXPECT_EQ((*got)[k].code, (*want)[k].code);
      }
    }
    const auto in = arithforge_flow_test::rawDataLines("topModel/topModel_xIn.stm");
    const auto out = arithforge_flow_test::rawDataLines("topModel/topModel_xOut.stm");
    ASSERT_EQ(in.size(), static_cast<std::size_t>(vectors));
    ASSERT_EQ(out.size(), in.size());

    // The FPC layout of a number port of the lists, by its width.
    auto layoutOf = [&](int width) { return nomora::FPCLayout::fpcIEEE(width == 18 ? 5 : 8, width == 18 ? 10 : 23); };
    std::set<unsigned> inCodes, outCodes, selects;
    mpfr_t value;
    mpfr_init2(value, 2);
    for (std::size_t k = 0; k < in.size(); ++k) {
      SCOPED_TRACE("line " + std::to_string(k));
      ASSERT_EQ(in[k].size(), row.inWidths.size());
      for (std::size_t p = 0; p < in[k].size(); ++p) {
        ASSERT_EQ(in[k][p].size(), static_cast<std::size_t>(row.inWidths[p]));
        ASSERT_EQ(in[k][p].find('-'), std::string::npos);
      }
      for (const FPCPortPair& pair : row.fpcIn) {
        const nomora::FPCLayout layout = layoutOf(row.inWidths[pair.number]);
        const unsigned code = arithforge_flow_test::codeOfField(in[k][pair.code]);
        inCodes.insert(code);
        const FPCExponentRange range = fpcTestExponents(layout);
        if (code == 0) {
          ASSERT_TRUE(arithforge_flow_test::expectedFPCFieldFits(layout, in[k][pair.number], 0, range.lo, range.hi));
        }
        const nomora::FPCClass c = arithforge_flow_test::decodeFPCField(layout, in[k][pair.number], code, value);
        ASSERT_TRUE(code == 0 || code == 1 || code == 2 || code == 4) << code;
        // A special class has the bits the cast from IEEE gives it.
        const std::optional<nomora::FPCWord> canonical = nomora::encodeFPC(layout, value, c);
        ASSERT_TRUE(canonical.has_value());
        if (c != nomora::FPCClass::NaN) {
          EXPECT_EQ(canonical->bits, mpz_class(in[k][pair.number], 2));
        } else {
          EXPECT_EQ(in[k][pair.number][0], '0') << "NaN stimuli have sign 0";
        }
      }
      if (row.inWidths.size() == 5) selects.insert(arithforge_flow_test::codeOfField(in[k][4]));

      std::size_t fields = 0;
      for (std::size_t j = 0; j < row.outWidths.size(); ++j) fields += static_cast<std::size_t>(row.alternatives);
      ASSERT_EQ(out[k].size(), fields);
      for (const FPCPortPair& pair : row.fpcOut) {
        const nomora::FPCLayout layout = layoutOf(row.outWidths[pair.number]);
        const std::size_t numbers = pair.number * static_cast<std::size_t>(row.alternatives);
        const std::size_t codes = pair.code * static_cast<std::size_t>(row.alternatives);
        for (int a = 0; a < row.alternatives; ++a) {
          const unsigned code = arithforge_flow_test::codeOfField(out[k][codes + static_cast<std::size_t>(a)]);
          outCodes.insert(code);
          const FPCExponentRange range = fpcTestExponents(layout);
          // A result may leave the drawn exponents by a carry or a
          // cancellation, never the field.
          EXPECT_TRUE(arithforge_flow_test::expectedFPCFieldFits(layout, out[k][numbers + static_cast<std::size_t>(a)],
                                                                 code, range.lo - layout.mantissaWidth - 1,
                                                                 range.hi + 1));
        }
      }
      if (::testing::Test::HasFailure()) break;
    }
    mpfr_clear(value);
    const std::set<unsigned> everyCode = {0, 1, 2, 4};
    if (!row.fpcIn.empty()) {
      EXPECT_EQ(inCodes, everyCode);
    }
    if (!row.fpcOut.empty()) {
      EXPECT_EQ(outCodes, everyCode);
    }
    if (row.inWidths.size() == 5) {
      EXPECT_EQ(selects, (std::set<unsigned>{0, 1}));
    }
    std::filesystem::remove_all(m_directory / "topModel");
  }
}

// What the FPC test vectors refuse: the ALU's vectors with a rounding the
// core does not have (at the command line when "-roundType" comes first,
// before the model is made when it follows), fractions too wide for the
// exponents of the FPC numbers, and subnormal numbers, which the FPC format
// has not; nothing is written.
TEST_F(ArithforgeFunctionRows, FPCTestVectorsRefused) {
  const std::string rounding =
      "    Operator 'FPCIEEEALU' rounds to nearest: its test vectors are written with -roundType 0, got 2\n";
  const ReadRun early = readLine({"-roundType", "2", "-testbench", "10", "FPCIEEEALU", "8", "23"});
  EXPECT_EQ(early.stop, -1);
  EXPECT_NE(early.printed.find(rounding), std::string::npos) << early.printed;
  EXPECT_EQ(early.run->unitModel, nullptr);
  ReadRun late;
  EXPECT_EQ(arithforge_flow_test::runLine(late, {"FPCIEEEALU", "8", "23", "-roundType", "2", "-testbench", "10"}), -1);
  EXPECT_NE(late.printed.find(rounding), std::string::npos) << late.printed;
  // Without a test bench the ALU takes any rounding option (and ignores it).
  ReadRun plain;
  EXPECT_EQ(arithforge_flow_test::runLine(plain, {"-noFileGenerate", "-roundType", "2", "FPCIEEEALU", "8", "23"}), 0)
      << plain.printed;

  // A fraction too wide for the drawn exponents of the FPC numbers (their
  // sums must stay inside the exponent field) is refused with the widths
  // the field takes, when a bench is asked for; the core alone is built.
  for (const auto& [op, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"FPToFPCIEEE", "2", "11"},
            "    Operator 'FPToFPCIEEE' needs a fraction width from 1 to 10 for the test vectors of its FPC numbers at "
            "an exponent width of 2, got 11\n"},
           {{"FPCIEEEToFP", "4", "23"},
            "    Operator 'FPCIEEEToFP' needs a fraction width from 1 to 10 for the test vectors of its FPC numbers at "
            "an exponent width of 4, got 23\n"},
           {{"FPCIEEEALU", "5", "25"},
            "    Operator 'FPCIEEEALU' needs a fraction width from 1 to 24 for the test vectors of its FPC numbers at "
            "an exponent width of 5, got 25\n"},
       }) {
    SCOPED_TRACE(op.front());
    std::vector<std::string> args = {"-testbench", "10", "-randomTests"};
    args.insert(args.end(), op.begin(), op.end());
    const ReadRun refused = readLine(args);
    EXPECT_EQ(refused.stop, -1);
    EXPECT_NE(refused.printed.find(message), std::string::npos) << refused.printed;
    EXPECT_EQ(refused.run->unitModel, nullptr);
    std::vector<std::string> plainArgs = {"-noFileGenerate"};
    plainArgs.insert(plainArgs.end(), op.begin(), op.end());
    ReadRun plain;
    EXPECT_EQ(arithforge_flow_test::runLine(plain, plainArgs), 0) << plain.printed;
  }

  for (const std::vector<std::string>& op : {std::vector<std::string>{"FPToFPCIEEE", "8", "23"},
                                             std::vector<std::string>{"FPCIEEEToFP", "10", "23"}}) {
    SCOPED_TRACE(op.front());
    std::vector<std::string> args = {"-subnormals", "1", "-testbench", "10", "-randomTests"};
    args.insert(args.end(), op.begin(), op.end());
    ReadRun subnormal;
    EXPECT_THROW(arithforge_flow_test::runLine(subnormal, args), TestVectorError);
  }
  EXPECT_FALSE(std::filesystem::exists(m_directory / "topModel"));
}

// The restricted range covers inputs up to its largest input exponent (-8
// for the plain and multi forms, maxInExp of the expert form): random or
// exhaustive test vectors must keep to it through -expRange or a
// -valRange of such patterns, else the run is refused before the model is made (the
// datapath gave 1.0 for x = 0.01125 from -expRange -10 -1). The full range
// takes any range whose results fit, runs without such vectors any.
TEST_F(ArithforgeFunctionRows, HornerRestrictedRangeVectorsKeepToItsInputs) {
  const std::vector<std::string> cubic = {"FPFusedHorner", "8", "23", "1", "3", "1.0", "0.5", "0.25", "0.125"};
  const std::string refusal = "    Operator 'FPFusedHorner' in the restricted range (r 1) covers inputs below 2^-7 only "
                              "(largest input exponent -8): its test vectors need -expRange with eMax at most -8 (or, without "
                              "-specialCaseTests, a -valRange of such values), got ";
  struct Row {
    std::vector<std::string> options;
    std::vector<std::string> op;
    std::string message;
  };
  std::vector<std::string> fullRange = cubic;
  fullRange[3] = "0";
  const std::vector<Row> rows = {
      {{"-testbench", "10", "-randomTests", "-expRange", "-10", "-1"}, cubic, refusal + "-1\n"},
      {{"-testbench", "10", "-randomTests", "-expRange", "-20", "-7"}, cubic, refusal + "-7\n"},
      {{"-testbench", "10", "-randomTests"}, cubic, refusal + "none\n"},
      {{"-testbench", "10", "-randomTests", "-expRange", "-20", "-8"}, cubic, ""},
      {{"-testbench", "10", "-randomTests", "-expRange", "-10", "-1"}, fullRange, ""},
      // The full range's results stay below 2^128 - 2^104 up to |x| < 2^43:
      // 0.125 (2^43)^3 = 2^126, 0.125 (2^44)^3 = 2^129.
      {{"-testbench", "10", "-randomTests", "-expRange", "-20", "42"}, fullRange, ""},
      {{"-testbench", "10", "-randomTests", "-expRange", "-20", "43"}, fullRange,
       "    Operator 'FPFusedHorner' does not detect results above the largest number of the format (its datapath "
       "wraps their exponent): its test vectors need -expRange with eMax at most 42, where the sum of |a_j| |x|^j "
       "stays below it (or, without -specialCaseTests, a -valRange of such values), got 43\n"},
      {{"-expRange", "-10", "-1"}, cubic, ""},
      {{"-testbench", "10", "-randomTests", "-expRange", "-10", "-2"},
       {"FPFusedHornerExpert", "8", "23", "1", "0", "32", "0", "0", "-3", "2", "1", "0.5", "0.25"},
       "    Operator 'FPFusedHornerExpert' in the restricted range (r 1) covers inputs below 2^-2 only (largest input "
       "exponent -3): its test vectors need -expRange with eMax at most -3 (or, without -specialCaseTests, a "
       "-valRange of such values), got -2\n"},
      {{"-testbench", "10", "-randomTests", "-expRange", "-10", "-3"},
       {"FPFusedHornerExpert", "8", "23", "1", "0", "32", "0", "0", "-3", "2", "1", "0.5", "0.25"}, ""},
      {{"-testbench", "10", "-randomTests", "-expRange", "-10", "-5"},
       {"FPFusedHornerMulti", "8", "23", "1", "1", "1", "1", "0.5"},
       "    Operator 'FPFusedHornerMulti' in the restricted range (r 1) covers inputs below 2^-7 only (largest input "
       "exponent -8): its test vectors need -expRange with eMax at most -8 (or, without -specialCaseTests, a "
       "-valRange of such values), got -5\n"},
      // Exhaustive or random patterns of one sign up to the largest number
      // below 2^-7 (0x3BFFFFFF positive, 0xBBFFFFFF negative) keep to the
      // range; one pattern more, or patterns of both signs, do not; special
      // values do not keep to a value range.
      {{"-testbench", "1", "-exhaustiveTests", "-valRange", "1006600000", "1006632959"}, cubic, ""},
      {{"-testbench", "1", "-exhaustiveTests", "-valRange", "3154100000", "3154116607"}, cubic, ""},
      {{"-testbench", "1", "-exhaustiveTests", "-valRange", "1006600000", "1006632960"}, cubic, refusal + "-7\n"},
      {{"-testbench", "1", "-exhaustiveTests", "-valRange", "1006632959", "2147483649"}, cubic, refusal + "none\n"},
      {{"-testbench", "10", "-randomTests", "-valRange", "0", "1006632959"}, cubic, ""},
      {{"-testbench", "10", "-randomTests", "-valRange", "2147483648", "3154116607"}, cubic, ""},
      {{"-testbench", "10", "-randomTests", "-valRange", "0", "1006632960"}, cubic, refusal + "-7\n"},
      {{"-testbench", "10", "-randomTests", "-specialCaseTests", "-valRange", "0", "1006632959"}, cubic,
       refusal + "none\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"-noFileGenerate", "-genInf", "0", "-genNaN", "0"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.insert(args.end(), row.op.begin(), row.op.end());
    std::string trace;
    for (const std::string& a : args) trace += a + " ";
    SCOPED_TRACE(trace);
    ReadRun r;
    const int status = arithforge_flow_test::runLine(r, args);
    if (row.message.empty()) {
      EXPECT_EQ(status, 0) << r.printed;
      continue;
    }
    EXPECT_EQ(status, -1);
    EXPECT_NE(r.printed.find(row.message), std::string::npos) << r.printed;
    // Once every option is read, before the model is made.
    EXPECT_EQ(r.printed.find("pipeline depth"), std::string::npos) << r.printed;
  }
  std::filesystem::remove_all(m_directory / "topModel");
}

// Through the command line, once the Horner core has its datapath: a count
// of coefficient words that the command line does not hold is refused
// before any word is kept, however large; a bad word before any model.
TEST_F(ArithforgeFunctionRows, HornerWordsAtTheCommandLine) {
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Row& row : {
           Row{{"FPFusedHornerMulti", "8", "23", "0", "2", "200", "1", "2", "3"},
               "    Operator 'FPFusedHornerMulti' lacks 597 value(s) at the end of the command line\n"},
           Row{{"FPFusedHornerMulti", "8", "23", "0", "64", "256"},
               "    Operator 'FPFusedHornerMulti' lacks 16640 value(s) at the end of the command line\n"},
           Row{{"FPFusedHornerMulti", "8", "23", "0", "2", "99999999"},
               "    Operator 'FPFusedHornerMulti' needs a polynomial count m from 1 to 256, got 99999999\n"},
           Row{{"FPFusedHorner", "8", "23", "0", "1", "1"},
               "    Operator 'FPFusedHorner' lacks 1 value(s) at the end of the command line\n"},
           Row{{"FPFusedHorner", "8", "23", "0", "1", "1", "x"},
               "    Operator 'FPFusedHorner' needs decimal numbers as coefficients, got 'x'\n"},
       }) {
    SCOPED_TRACE(row.message);
    expectRefused(row.args, row.message);
  }
}

} // namespace
