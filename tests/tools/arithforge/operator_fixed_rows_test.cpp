// The operators on the fixed-point function cores and the conversion cores:
// for a table of rows, the machine-readable report of "-printMachineReadable
// -noFileGenerate" (name, method, every port line), the component code,
// both units with their port formats and a core of the row's class with the
// constructor arguments of the row (the fixed-point cores made from the
// very types of the port lists); the examples whose cores refuse their
// formats when the model is made; the refusals of arguments before any
// model; the class each name places; and the test bench of "FPToFP".

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "classic_flow_test_support.h"
#include "cmd_tools/operator_rows.h"
#include "mqx_common/core_bases.h"
#include "nomora/framework/core_makeup.h"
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

namespace {

using arithforge_flow_test::describeUnitPort;
using arithforge_flow_test::readLine;
using arithforge_flow_test::ReadRun;
using arithforge_flow_test::reportLines;

class ArithforgeFixedRows : public arithforge_flow_test::ClassicFlowTest {};

// The core of a CMathFunc unit as its class (a failure when it is another).
template <typename Core> Core* coreOf(CFuncUnit* unit) {
  auto* math = dynamic_cast<CMathFunc*>(unit);
  EXPECT_NE(math, nullptr);
  if (!math) return nullptr;
  EXPECT_TRUE(math->GetFlag());
  auto* core = dynamic_cast<Core*>(math->GetCore());
  EXPECT_NE(core, nullptr);
  if (core) {
    EXPECT_EQ(core->getTypeId(), Core::getClassId());
  }
  return core;
}

std::string describe(const vorsk::FixedPoint* f) {
  if (!f) return "none";
  return "fxp " + std::to_string(f->width()) + " " + std::to_string(f->fraction()) + " " + (f->sign() ? "1" : "0");
}

std::vector<int> slots(const constructConfigStruct& c) {
  return {c.functionKind, c.gainCompensated, c.reserved, c.iterationCount, c.useAngleTables, c.lutInputCount};
}

std::string in(int k, const std::string& f) { return "@inPort " + std::to_string(k) + " " + f + "@"; }
std::string out(int k, const std::string& f) { return "@outPort " + std::to_string(k) + " " + f + "@"; }

struct FixedRowCase {
  std::vector<std::string> args;
  componentType kind;
  // "@name", "@method", "@inPort" and "@outPort" lines in order.
  std::vector<std::string> report;
  std::string unitName, testBenchUnitName;
  // The formats of the unit's data ports by position ("none": not set).
  std::vector<std::string> unitInputs, unitOutputs;
  // The core of a unit, with the run (the types of its lists).
  std::function<void(ClassicRun&, CFuncUnit*)> checkCore;
};

// Checks of the cores made from the list types themselves.
template <typename Core> std::function<void(ClassicRun&, CFuncUnit*)> sinCosPi(int wA, int mode) {
  return [=](ClassicRun& run, CFuncUnit* u) {
    if (auto* c = coreOf<Core>(u)) {
      EXPECT_EQ(c->wA, wA);
      EXPECT_EQ(c->functionSelect, mode);
      EXPECT_EQ(c->inputFormat, run.inputs[0].asFixedPoint());
      EXPECT_EQ(c->outputFormat, run.outputs[0].asFixedPoint());
    }
  };
}

template <typename Core> std::function<void(ClassicRun&, CFuncUnit*)> root(int flag, int method) {
  return [=](ClassicRun& run, CFuncUnit* u) {
    if (auto* c = coreOf<Core>(u)) {
      EXPECT_EQ(c->inputInOneTwo, flag);
      EXPECT_EQ(c->method, method);
      EXPECT_EQ(c->inputType, run.inputs[0].asFixedPoint());
      EXPECT_EQ(c->outputType, run.outputs[0].asFixedPoint());
    }
  };
}

std::function<void(ClassicRun&, CFuncUnit*)> reciprocal(int flag, int method, int function) {
  return [=](ClassicRun& run, CFuncUnit* u) {
    if (auto* c = coreOf<DMFxPReciprocal>(u)) {
      EXPECT_EQ(c->m_inputInOneTwo, flag);
      EXPECT_EQ(c->m_method, method);
      EXPECT_EQ(c->m_function, function);
      // The core has the lists' signed formats; the ports are unsigned.
      EXPECT_EQ(c->m_inFormat, run.inputs[0].asFixedPoint());
      EXPECT_EQ(c->m_outFormat, run.outputs[0].asFixedPoint());
    }
  };
}

std::function<void(ClassicRun&, CFuncUnit*)> cordic(std::vector<int> configuration) {
  return [=](ClassicRun& run, CFuncUnit* u) {
    if (auto* c = coreOf<DMFxPAtan2>(u)) {
      EXPECT_EQ(slots(c->config), configuration);
      EXPECT_EQ(c->outputFormat, run.outputs[0].asFixedPoint());
      EXPECT_EQ(c->getMethod(), "");
    }
  };
}

// The conversion's sign as the case told it, kept by the test-bench unit's
// core (the unit model's reads its port's when the model is made).
std::function<void(ClassicRun&, CFuncUnit*)> toFixed(int w, int f, bool isSigned, int rounding) {
  return [=](ClassicRun& run, CFuncUnit* u) {
    if (auto* c = coreOf<DMFPToFxP>(u)) {
      EXPECT_EQ(c->m_wE, 8u);
      EXPECT_EQ(c->m_wF, 23u);
      EXPECT_EQ(c->m_w, w);
      EXPECT_EQ(c->m_wf, f);
      if (u == run.testBenchUnit) {
        EXPECT_EQ(c->m_signed, isSigned);
      }
      EXPECT_EQ(c->m_rounding, rounding);
    }
  };
}

// The divider keeps copies of the lists' formats.
std::function<void(ClassicRun&, CFuncUnit*)> divider(const std::string& x, const std::string& y, const std::string& r) {
  return [=](ClassicRun& run, CFuncUnit* u) {
    if (auto* c = coreOf<DMFxPDiv>(u)) {
      EXPECT_EQ(describe(c->m_dividendFormat), x);
      EXPECT_EQ(describe(c->m_divisorFormat), y);
      EXPECT_EQ(describe(c->m_resultFormat), r);
      EXPECT_NE(c->m_dividendFormat, run.inputs[0].asFixedPoint());
    }
  };
}

TEST_F(ArithforgeFixedRows, ReportsUnitsAndCores) {
  const std::string trig = "@method trigonometric identity + tables + taylor@";
  const std::string none = "@method @";
  const std::string s16_15 = "fxp 16 15 1", s16_14 = "fxp 16 14 1";
  const std::vector<FixedRowCase> rows = {
      // The sine and cosine of pi x: two outputs or one, (fOut + 2, fOut,
      // signed).
      {{"FXPSinCosPi", "16", "15", "1", "14", "5"}, 2,
       {"@name FXPSinCosPi@", trig, in(0, s16_15), out(0, s16_14), out(1, s16_14)}, "sincospitest",
       "sincospitestTestBench", {s16_15}, {s16_14, s16_14}, sinCosPi<DMFxPSinCosPiX>(5, 0)},
      {{"FXPSinPi", "16", "15", "1", "14", "5"}, 2, {"@name FXPSinPi@", trig, in(0, s16_15), out(0, s16_14)},
       "sinpitest", "sinpitestTestBench", {s16_15}, {s16_14}, sinCosPi<DMFxPSinCosPiX>(5, 1)},
      {{"FXPCosPi", "12", "11", "0", "10", "7"}, 2, {"@name FXPCosPi@", trig, in(0, "fxp 12 11 0"), out(0, "fxp 12 10 1")},
       "cospitest", "cospitestTestBench", {"fxp 12 11 0"}, {"fxp 12 10 1"}, sinCosPi<DMFxPSinCosPiX>(7, 2)},
      // The roots: the core's method text by width and method; the expert
      // forms report the plain name.
      {{"FXPSqrt", "20", "19", "18"}, 4,
       {"@name FXPSqrt@", "@method table and multiplication@", in(0, "fxp 20 19 0"), out(0, "fxp 20 18 0")},
       "sqrttest", "sqrtTestBench", {"fxp 20 19 0"}, {"fxp 20 18 0"}, root<DMFxPSQRT>(0, 0)},
      {{"FXPSqrt", "8", "7", "7"}, 4, {"@name FXPSqrt@", "@method tables@", in(0, "fxp 8 7 0"), out(0, "fxp 8 7 0")},
       "sqrttest", "sqrtTestBench", {"fxp 8 7 0"}, {"fxp 8 7 0"}, root<DMFxPSQRT>(0, 0)},
      {{"FXPSqrt", "14", "13", "13"}, 4,
       {"@name FXPSqrt@", "@method multipartite tables@", in(0, "fxp 14 13 0"), out(0, "fxp 14 13 0")}, "sqrttest",
       "sqrtTestBench", {"fxp 14 13 0"}, {"fxp 14 13 0"}, root<DMFxPSQRT>(0, 0)},
      {{"FXPSqrtExpert", "28", "27", "27", "1", "1"}, 4,
       {"@name FXPSqrt@", "@method taylor@", in(0, "fxp 28 27 0"), out(0, "fxp 28 27 0")}, "sqrttest",
       "sqrtTestBench", {"fxp 28 27 0"}, {"fxp 28 27 0"}, root<DMFxPSQRT>(1, 1)},
      // Method 2 at 28 bits: the core names no method when it is made.
      {{"FXPSqrtExpert", "28", "27", "27", "0", "2"}, 4,
       {"@name FXPSqrt@", "@method @", in(0, "fxp 28 27 0"), out(0, "fxp 28 27 0")}, "sqrttest", "sqrtTestBench",
       {"fxp 28 27 0"}, {"fxp 28 27 0"}, root<DMFxPSQRT>(0, 2)},
      {{"FXPSqrtExpert", "30", "29", "29", "0", "0"}, 4,
       {"@name FXPSqrt@", "@method multipartite tables + newton-rapshon@", in(0, "fxp 30 29 0"), out(0, "fxp 30 29 0")},
       "sqrttest", "sqrtTestBench", {"fxp 30 29 0"}, {"fxp 30 29 0"}, root<DMFxPSQRT>(0, 0)},
      {{"FXPInvSqrt", "16", "15", "15"}, 3,
       {"@name FXPInvSqrt@", "@method multipartite tables@", in(0, "fxp 16 15 0"), out(0, "fxp 16 15 0")},
       "invsqrttest", "invsqrtTestBench", {"fxp 16 15 0"}, {"fxp 16 15 0"}, root<DMFxPInvSQRT>(0, 0)},
      {{"FXPInvSqrtExpert", "20", "19", "19", "1", "0"}, 3,
       {"@name FXPInvSqrt@", "@method table and multiplication@", in(0, "fxp 20 19 0"), out(0, "fxp 20 19 0")},
       "invsqrttest", "invsqrtTestBench", {"fxp 20 19 0"}, {"fxp 20 19 0"}, root<DMFxPInvSQRT>(1, 0)},
      // The reciprocals: signed lists over unsigned unit ports.
      {{"FXPReciprocal", "16", "15", "1", "10"}, 5,
       {"@name FXPReciprocal@", "@method bipartite tables@", in(0, s16_15), out(0, "fxp 16 10 1")}, "reciprocalTest",
       "reciprocalTestBench", {"fxp 16 15 0"}, {"fxp 16 10 0"}, reciprocal(0, 0, 0)},
      {{"FXPReciprocalExpert", "28", "27", "0", "27", "1", "2"}, 5,
       {"@name FXPReciprocal@", "@method halley@", in(0, "fxp 28 27 0"), out(0, "fxp 28 27 0")}, "reciprocalTest",
       "reciprocalTestBench", {"fxp 28 27 0"}, {"fxp 28 27 0"}, reciprocal(1, 2, 0)},
      {{"FXPFuncExpert", "10", "9", "0", "9", "0", "0", "2"}, 5,
       {"@name FXPFuncExpert@", "@method tables@", in(0, "fxp 10 9 0"), out(0, "fxp 10 9 0")}, "reciprocalTest",
       "funcTestBench", {"fxp 10 9 0"}, {"fxp 10 9 0"}, reciprocal(0, 0, 2)},
      // The CORDIC rows: their configurations and derived widths; no method.
      {{"FXPAtan2", "16", "15", "1", "14"}, 6, {"@name FXPAtan2@", none, in(0, s16_15), in(1, s16_15), out(0, "fxp 17 14 1")},
       "atan2Test", "atan2TestBench", {s16_15, s16_15}, {"fxp 17 14 1"}, cordic({0, 0, 0, 0, 1, 0})},
      {{"FXPAtan2", "16", "15", "0", "14"}, 6,
       {"@name FXPAtan2@", none, in(0, "fxp 16 15 0"), in(1, "fxp 16 15 0"), out(0, "fxp 16 14 1")}, "atan2Test",
       "atan2TestBench", {"fxp 16 15 0", "fxp 16 15 0"}, {"fxp 16 14 1"}, cordic({0, 0, 0, 0, 1, 0})},
      {{"FXPAtan2Expert", "12", "11", "0", "10", "1", "4"}, 6,
       {"@name FXPAtan2Expert@", none, in(0, "fxp 12 11 0"), in(1, "fxp 12 11 0"), out(0, "fxp 12 10 1")}, "atan2Test",
       "atan2TestBench", {"fxp 12 11 0", "fxp 12 11 0"}, {"fxp 12 10 1"}, cordic({0, 0, 0, 0, 1, 4})},
      {{"FXPAtan2Expert", "12", "11", "1", "10", "0", "6"}, 6,
       {"@name FXPAtan2Expert@", none, in(0, "fxp 12 11 1"), in(1, "fxp 12 11 1"), out(0, "fxp 13 10 1")}, "atan2Test",
       "atan2TestBench", {"fxp 12 11 1", "fxp 12 11 1"}, {"fxp 13 10 1"}, cordic({0, 0, 0, 0, 0, 6})},
      {{"FXPVecTranslate", "16", "14", "1", "14", "0"}, 6,
       {"@name FXPVecTranslate@", none, in(0, "fxp 16 14 1"), in(1, "fxp 16 14 1"), out(0, "fxp 17 14 1"),
        out(1, "fxp 17 14 0")},
       "vecTranslateTest", "vecTranslateTestBench", {"fxp 16 14 1", "fxp 16 14 1"}, {"fxp 17 14 1", "fxp 17 14 0"},
       cordic({1, 0, 0, 0, 1, 0})},
      {{"FXPVecTranslate", "16", "14", "1", "14", "1"}, 6,
       {"@name FXPVecTranslate@", none, in(0, "fxp 16 14 1"), in(1, "fxp 16 14 1"), out(0, "fxp 17 14 1"),
        out(1, "fxp 16 14 0")},
       "vecTranslateTest", "vecTranslateTestBench", {"fxp 16 14 1", "fxp 16 14 1"}, {"fxp 17 14 1", "fxp 16 14 0"},
       cordic({1, 1, 0, 0, 1, 0})},
      {{"FXPSinCosCordic", "12", "9", "1", "10"}, 6,
       {"@name FXPSinCosCordic@", none, in(0, "fxp 12 9 1"), out(0, "fxp 12 10 1"), out(1, "fxp 12 10 1")}, "sincosTest",
       "sincosTestBench", {"fxp 12 9 1"}, {"fxp 12 10 1", "fxp 12 10 1"}, cordic({2, 0, 0, 0, 0, 0})},
      {{"FXPVecRotate", "16", "14", "1", "14", "1"}, 6,
       {"@name FXPVecRotate@", none, in(0, s16_14), in(1, s16_14), in(2, s16_14), out(0, s16_14), out(1, s16_14)},
       "vecRotateTest", "vecRorateTestBench", {s16_14, s16_14, s16_14}, {s16_14, s16_14}, cordic({3, 1, 0, 0, 0, 0})},
      {{"FXPVecRotate", "8", "6", "1", "6", "0"}, 6,
       {"@name FXPVecRotate@", none, in(0, "fxp 8 6 1"), in(1, "fxp 8 6 1"), in(2, "fxp 8 6 1"), out(0, "fxp 9 6 1"),
        out(1, "fxp 9 6 1")},
       "vecRotateTest", "vecRorateTestBench", {"fxp 8 6 1", "fxp 8 6 1", "fxp 8 6 1"}, {"fxp 9 6 1", "fxp 9 6 1"},
       cordic({3, 0, 0, 0, 0, 0})},
      // The conversions.
      {{"FXPToFP", "32", "16", "1", "8", "23"}, 10,
       {"@name FXPToFP@", "@method default@", in(0, "fxp 32 16 1"), out(0, "fpieee 8 23")}, "fxpToFPTest",
       "fxpToFPTestBench", {"fxp 32 16 1"}, {"ieee 8 23"},
       [](ClassicRun&, CFuncUnit* u) {
         if (auto* c = coreOf<DMFxPToFP>(u)) {
           EXPECT_EQ(c->m_wE, 8u);
           EXPECT_EQ(c->m_wF, 23u);
         }
       }},
      // A sign of -1: unsigned formats, the core told signed.
      {{"FPToFXP", "8", "23", "12", "4", "0"}, 11,
       {"@name FPToFXP@", "@method default@", in(0, "fpieee 8 23"), out(0, "fxp 12 4 0")}, "fpToFxPTest",
       "fpToFxPTestBench", {"ieee 8 23"}, {"fxp 12 4 0"}, toFixed(12, 4, false, 1)},
      {{"FPToFXPExpert", "8", "23", "16", "8", "1", "0"}, 11,
       {"@name FPToFXP@", "@method default@", in(0, "fpieee 8 23"), out(0, "fxp 16 8 1")}, "fpToFxPTest",
       "fpToFxPTestBench", {"ieee 8 23"}, {"fxp 16 8 1"}, toFixed(16, 8, true, 0)},
      {{"FPToFXPFused", "8", "23", "16", "8", "1"}, 11,
       {"@name FPToFXP@", "@method default@", in(0, "fpieee 8 23"), in(1, "fxp 1 0 0"), out(0, "fxp 16 8 1")},
       "fpToFxPTest", "fpToFxPTestBench", {"ieee 8 23", "fxp 1 0 0"}, {"fxp 16 8 1"}, toFixed(16, 8, true, -1)},
      {{"FPToBool", "8", "23"}, 11, {"@name FPToBool@", "@method default@", in(0, "fpieee 8 23"), out(0, "fxp 1 0 0")},
       "fpToBoolTest", "fpToBoolTestBench", {"ieee 8 23"}, {"fxp 1 0 0"}, toFixed(1, 0, false, -2)},
      {{"FPToFP", "8", "23", "11", "52"}, 13,
       {"@name FPToFP@", "@method default@", in(0, "fpieee 8 23"), out(0, "fpieee 11 52")}, "fpToFPTest",
       "fpToFPTestBench", {"ieee 8 23"}, {"ieee 11 52"},
       [](ClassicRun&, CFuncUnit* u) {
         if (auto* c = coreOf<DMFPIEEEToFPIEEE>(u)) {
           EXPECT_EQ(std::vector<unsigned>({c->m_wEi, c->m_wFi, c->m_wEo, c->m_wFo}),
                     std::vector<unsigned>({8, 23, 11, 52}));
         }
       }},
      // The dividers share name, code and units.
      {{"FXPDivUI", "16"}, 93,
       {"@name FXPDiv@", "@method polynomial approximation@", in(0, "fxp 16 0 0"), in(1, "fxp 16 0 0"),
        out(0, "fxp 32 16 0")},
       "fxpDivTest", "fxpDivTestBench", {"fxp 16 0 0", "fxp 16 0 0"}, {"fxp 32 16 0"},
       divider("fxp 16 0 0", "fxp 16 0 0", "fxp 32 16 0")},
      {{"FXPDivU", "16", "8", "12", "4", "24", "12"}, 93,
       {"@name FXPDiv@", "@method polynomial approximation@", in(0, "fxp 16 8 0"), in(1, "fxp 12 4 0"),
        out(0, "fxp 24 12 0")},
       "fxpDivTest", "fxpDivTestBench", {"fxp 16 8 0", "fxp 12 4 0"}, {"fxp 24 12 0"},
       divider("fxp 16 8 0", "fxp 12 4 0", "fxp 24 12 0")},
      {{"FXPDivS", "16", "8", "12", "4", "24", "12"}, 93,
       {"@name FXPDiv@", "@method polynomial approximation@", in(0, "fxp 16 8 1"), in(1, "fxp 12 4 1"),
        out(0, "fxp 24 12 1")},
       "fxpDivTest", "fxpDivTestBench", {"fxp 16 8 1", "fxp 12 4 1"}, {"fxp 24 12 1"},
       divider("fxp 16 8 1", "fxp 12 4 1", "fxp 24 12 1")},
      // The sine of a fraction: the case sets no port format; the core
      // gives the unit model's unit the formats it keeps when it is made
      // (the test-bench unit is not made).
      {{"FXPSin", "12", "16"}, 1,
       {"@name FXPSin@", "@method polynomial approximation@", in(0, "fxp 12 12 0"), out(0, "fxp 16 16 0")}, "sintest",
       "sintestTestBench", {"fxp 12 12 0"}, {"fxp 16 16 0"},
       [](ClassicRun& run, CFuncUnit* u) {
         if (auto* c = coreOf<DMFxPSin>(u)) {
           EXPECT_EQ(c->m_argumentFormat, run.inputs[0].asFixedPoint());
           EXPECT_EQ(c->m_resultFormat, run.outputs[0].asFixedPoint());
         }
       }},
      {{"FXPFusedMultiFunction", "16"}, 80,
       {"@name FXPFusedMultiFunction@", "@method default@", in(0, "fxp 16 0 1"), in(1, "fxp 16 0 1"),
        in(2, "fxp 16 0 1"), in(3, "fxp 2 0 0"), in(4, "fxp 5 0 0"), out(0, "fxp 16 0 1"), out(1, "fxp 1 0 0")},
       "fxpMultiFunctionFusedTest", "fxpMultiFunctionFusedTestBench",
       {"fxp 16 0 1", "fxp 16 0 1", "fxp 16 0 1", "fxp 2 0 0", "fxp 5 0 0"}, {"fxp 16 0 1", "fxp 1 0 0"},
       [](ClassicRun&, CFuncUnit* u) {
         if (auto* c = coreOf<DMFxPFusedMultiFunction>(u)) {
           EXPECT_EQ(c->m_w, 16u);
         }
       }},
  };
  std::set<std::string> seen;
  for (const FixedRowCase& row : rows) {
    std::string trace;
    for (const std::string& a : row.args) trace += a + " ";
    SCOPED_TRACE(trace);
    seen.insert(row.args.front());
    std::vector<std::string> args = {"-printMachineReadable", "-noFileGenerate"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    ReadRun r;
    ASSERT_EQ(arithforge_flow_test::runLine(r, args), 0) << r.printed;
    ClassicRun& run = *r.run;
    EXPECT_EQ(reportLines(r.printed), row.report);
    EXPECT_EQ(run.settings.componentKind, row.kind);
    // None of these operators sets the run's floating-point widths.
    EXPECT_EQ(run.settings.exponentWidth, -1);
    EXPECT_EQ(run.settings.fractionWidth, -1);
    ASSERT_NE(run.unit, nullptr);
    ASSERT_NE(run.testBenchUnit, nullptr);
    EXPECT_EQ(run.unit->GetName(), row.unitName);
    EXPECT_EQ(run.testBenchUnit->GetName(), row.testBenchUnitName);
    for (CFuncUnit* u : {run.unit, run.testBenchUnit}) {
      SCOPED_TRACE(u->GetName());
      row.checkCore(run, u);
      EXPECT_EQ(u->countInPorts(), static_cast<int>(row.unitInputs.size()) + 1) << "the inputs and the enable";
      EXPECT_EQ(u->countOutPorts(), static_cast<int>(row.unitOutputs.size()));
      const bool unset = row.args.front() == "FXPSin" && u == run.testBenchUnit;
      for (std::size_t k = 0; k < row.unitInputs.size(); ++k)
        EXPECT_EQ(describeUnitPort(u->getInPort(static_cast<int>(k))), unset ? "none" : row.unitInputs[k]) << k;
      for (std::size_t k = 0; k < row.unitOutputs.size(); ++k)
        EXPECT_EQ(describeUnitPort(u->getOutPort(static_cast<int>(k))), unset ? "none" : row.unitOutputs[k]) << k;
    }
    EXPECT_NE(dynamic_cast<CMathFunc*>(run.unit)->GetCore(), dynamic_cast<CMathFunc*>(run.testBenchUnit)->GetCore());
  }
  EXPECT_EQ(seen.size(), fixedOperatorRows().size()) << "every row in the table";
}

// Before the model is made: "FXPSin" leaves both units' ports without a
// format, and "FPToBool" gives the test-bench unit's port 1 one unsigned
// bit, the unit's none.
TEST_F(ArithforgeFixedRows, PortsSetOnOneUnitOrNone) {
  ReadRun sine = readLine({"FXPSin", "12", "16"});
  ASSERT_FALSE(sine.stop.has_value()) << sine.printed;
  for (CFuncUnit* u : {sine.run->unit, sine.run->testBenchUnit}) {
    EXPECT_EQ(describeUnitPort(u->getInPort(0)), "none");
    EXPECT_EQ(describeUnitPort(u->getOutPort(0)), "none");
  }
  ReadRun toBool = readLine({"FPToBool", "8", "23"});
  ASSERT_FALSE(toBool.stop.has_value()) << toBool.printed;
  EXPECT_EQ(describeUnitPort(toBool.run->unit->getInPort(1)), "none");
  EXPECT_EQ(describeUnitPort(toBool.run->testBenchUnit->getInPort(1)), "fxp 1 0 0");
}

// An example whose core refuses its formats when the unit model is made:
// the square root of a 16-bit operand takes the full-range reciprocal
// tables, which compute the reciprocal only. The case builds it as its row
// says, with the core's method text; making the model ends with the core's
// own message.
TEST_F(ArithforgeFixedRows, SquareRootOfTheReciprocalCoreAtSixteenBits) {
  ReadRun r = readLine({"FXPFuncExpert", "16", "15", "0", "15", "0", "0", "2"});
  ASSERT_FALSE(r.stop.has_value()) << r.printed;
  EXPECT_EQ(r.run->settings.methodText, "bipartite tables");
  EXPECT_EQ(r.run->testBenchUnit->GetName(), "funcTestBench");
  EXPECT_EQ(coreOf<DMFxPReciprocal>(r.run->unit)->m_function, 2);
  ::testing::internal::CaptureStdout();
  std::string refusal;
  try {
    r.run->generate();
  } catch (const std::exception& e) {
    refusal = e.what();
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(refusal.find("function kind 2 (sqrt) on a 16-bit operand"), std::string::npos) << refusal << printed;
}

// Arguments refused before any port or model is made: widths and binary
// points beyond what the cases accept, derived widths that overflow, and
// the values that would reach a core's internal restriction.
TEST_F(ArithforgeFixedRows, RefusedArguments) {
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Row> rows = {
      {{"FXPSinCosPi", "0", "15", "1", "14", "5"}, "Operator 'FXPSinCosPi' needs a width wIn from 3 to 128, got 0"},
      // fX > wX and wA > fX - 2 end the core's datapath.
      {{"FXPSinPi", "12", "13", "1", "10", "5"},
       "Operator 'FXPSinPi' needs a binary point fIn (3 to wIn) from 3 to 12, got 13"},
      {{"FXPCosPi", "12", "8", "0", "10", "7"},
       "Operator 'FXPCosPi' needs a table address width wA (1 to fIn - 2, at most 16) from 1 to 6, got 7"},
      {{"FXPSinCosPi", "40", "38", "1", "30", "20"},
       "Operator 'FXPSinCosPi' needs a table address width wA (1 to fIn - 2, at most 16) from 1 to 16, got 20"},
      {{"FXPSinCosPi", "16", "15", "1", "127", "5"},
       "Operator 'FXPSinCosPi' needs an output binary point fOut from 1 to 126, got 127"},
      // The roots build up to 32 bits.
      {{"FXPSqrt", "129", "10", "10"}, "Operator 'FXPSqrt' needs a width w from 1 to 32, got 129"},
      {{"FXPInvSqrtExpert", "16", "15", "15", "0", "3"},
       "Operator 'FXPInvSqrtExpert' needs a method (0 Newton, 1 Taylor, 2 Halley) from 0 to 2, got 3"},
      {{"FXPInvSqrtExpert", "16", "15", "5000", "0", "0"},
       "Operator 'FXPInvSqrtExpert' needs a binary point fOut from -1024 to 1024, got 5000"},
      // The reciprocal: wider than 32 bits, an unknown method from 25 bits
      // on, a function other than 0, 1 and 2.
      {{"FXPReciprocal", "33", "32", "0", "32"}, "Operator 'FXPReciprocal' needs a width w from 1 to 32, got 33"},
      {{"FXPReciprocalExpert", "28", "27", "0", "27", "0", "3"},
       "Operator 'FXPReciprocalExpert' needs a method (0 Newton, 1 Taylor, 2 Halley; 3 generic tables below 25 bits) "
       "from 0 to 2, got 3"},
      {{"FXPFuncExpert", "12", "11", "0", "11", "0", "0", "3"},
       "Operator 'FXPFuncExpert' needs a function func (0 1/x, 1 1/sqrt(x), 2 sqrt(x)) from 0 to 2, got 3"},
      {{"FXPFuncExpert", "12", "11", "0", "11", "0", "0", "-1"},
       "Operator 'FXPFuncExpert' needs a function func (0 1/x, 1 1/sqrt(x), 2 sqrt(x)) from 0 to 2, got -1"},
      // For x in [1, 2) the result needs an integer bit (fOut at most
      // w - 1); other operands take any binary point.
      {{"FXPReciprocalExpert", "16", "15", "0", "16", "1", "0"},
       "Operator 'FXPReciprocalExpert' needs a binary point fOut (at most w - 1 when inputInOneTwo is 1) from -1024 "
       "to 15, got 16"},
      {{"FXPFuncExpert", "28", "27", "0", "40", "1", "2", "0"},
       "Operator 'FXPFuncExpert' needs a binary point fOut (at most w - 1 when inputInOneTwo is 1) from -1024 to 27, "
       "got 40"},
      {{"FXPFuncExpert", "12", "11", "0", "2000", "0", "0", "2"},
       "Operator 'FXPFuncExpert' needs a binary point fOut (at most w - 1 when inputInOneTwo is 1) from -1024 to 1024, "
       "got 2000"},
      // The CORDIC widths derived from fOut, and the rotation of unsigned
      // vectors.
      {{"FXPAtan2", "16", "15", "1", "126"},
       "Operator 'FXPAtan2' needs an output binary point fOut (at most w, at most 64) from 1 to 16, got 126"},
      {{"FXPAtan2Expert", "128", "15", "1", "65", "0", "0"},
       "Operator 'FXPAtan2Expert' needs an output binary point fOut (at most w, at most 64) from 1 to 64, got 65"},
      {{"FXPSinCosCordic", "16", "15", "1", "126"},
       "Operator 'FXPSinCosCordic' needs an output binary point fOut from 1 to 125, got 126"},
      {{"FXPVecTranslate", "200", "15", "1", "14", "0"},
       "Operator 'FXPVecTranslate' needs a width w from 1 to 128, got 200"},
      {{"FXPSinCosCordic", "16", "-2000", "1", "14"},
       "Operator 'FXPSinCosCordic' needs a binary point fIn from -1024 to 1024, got -2000"},
      {{"FXPVecRotate", "16", "14", "0", "14", "1"},
       "Operator 'FXPVecRotate' needs a sign sIn (the rotation is built for signed vectors, 1) from 1 to 1, got 0"},
      {{"FXPVecRotate", "16", "14", "1", "14", "2"},
       "Operator 'FXPVecRotate' needs a flag gainComp (1 gain compensated) from 0 to 1, got 2"},
      // Signs are 0 or 1.
      {{"FXPToFP", "16", "8", "2", "8", "23"}, "Operator 'FXPToFP' needs a sign s (1 signed) from 0 to 1, got 2"},
      {{"FPToFXP", "8", "23", "16", "8", "-1"}, "Operator 'FPToFXP' needs a sign s (1 signed) from 0 to 1, got -1"},
      // The conversions.
      {{"FXPToFP", "16", "8", "1", "1", "23"}, "Operator 'FXPToFP' needs an exponent width wE from 2 to 30, got 1"},
      {{"FXPToFP", "0", "8", "1", "8", "23"}, "Operator 'FXPToFP' needs a width w from 1 to 128, got 0"},
      {{"FPToFXP", "8", "0", "16", "8", "1"}, "Operator 'FPToFXP' needs a fraction width wF from 1 to 112, got 0"},
      {{"FPToFXPExpert", "8", "23", "16", "8", "1", "-1"},
       "Operator 'FPToFXPExpert' needs a rounding r from 0 to 1, got -1"},
      {{"FPToFXPExpert", "8", "23", "16", "8", "1", "2"}, "Operator 'FPToFXPExpert' needs a rounding r from 0 to 1, got 2"},
      {{"FPToFXPFused", "8", "23", "16", "2000", "1"},
       "Operator 'FPToFXPFused' needs a binary point f from -1024 to 1024, got 2000"},
      {{"FPToBool", "31", "23"}, "Operator 'FPToBool' needs an exponent width wE from 2 to 30, got 31"},
      {{"FPToFP", "8", "23", "11", "113"}, "Operator 'FPToFP' needs a fraction width wFOut from 1 to 112, got 113"},
      {{"FPToFP", "1", "23", "11", "52"}, "Operator 'FPToFP' needs an exponent width wEIn from 2 to 30, got 1"},
      // The dividers: 2w of the integer form, every format of the others.
      {{"FXPDivUI", "65"}, "Operator 'FXPDivUI' needs a width w (the quotient 2w at most 128 bits) from 1 to 64, got 65"},
      {{"FXPDivUI", "0"}, "Operator 'FXPDivUI' needs a width w (the quotient 2w at most 128 bits) from 1 to 64, got 0"},
      {{"FXPDivU", "16", "8", "0", "4", "24", "12"}, "Operator 'FXPDivU' needs a width wY from 1 to 128, got 0"},
      {{"FXPDivS", "16", "8", "12", "4", "24", "4000"},
       "Operator 'FXPDivS' needs a binary point fR from -1024 to 1024, got 4000"},
      // The precisions of the sine's coefficient tables.
      {{"FXPSin", "12", "129"}, "Operator 'FXPSin' needs a precision precOut of 8, 10, 12, 14, 16, 20, 24 or 32, got 129"},
      {{"FXPSin", "9", "12"}, "Operator 'FXPSin' needs a precision precIn of 8, 10, 12, 14, 16, 20, 24 or 32, got 9"},
      {{"FXPFusedMultiFunction", "0"}, "Operator 'FXPFusedMultiFunction' needs a width w from 1 to 128, got 0"},
  };
  for (const Row& row : rows) {
    std::string trace;
    for (const std::string& a : row.args) trace += a + " ";
    SCOPED_TRACE(trace);
    arithforge_flow_test::expectRefusedBeforeAnyModel(row.args, row.message);
  }
}

// Each name builds the class of its row, and builds now that every core of
// these rows has its datapath.
TEST_F(ArithforgeFixedRows, ClassOfEveryName) {
  const std::map<std::string, std::string> classes = {
      {"FXPSinCosPi", "DMFxPSinCosPiX"}, {"FXPSinPi", "DMFxPSinCosPiX"}, {"FXPCosPi", "DMFxPSinCosPiX"},
      {"FXPSqrt", "DMFxPSQRT"}, {"FXPSqrtExpert", "DMFxPSQRT"}, {"FXPInvSqrt", "DMFxPInvSQRT"},
      {"FXPInvSqrtExpert", "DMFxPInvSQRT"}, {"FXPReciprocal", "DMFxPReciprocal"},
      {"FXPReciprocalExpert", "DMFxPReciprocal"}, {"FXPFuncExpert", "DMFxPReciprocal"}, {"FXPAtan2", "DMFxPAtan2"},
      {"FXPAtan2Expert", "DMFxPAtan2"}, {"FXPVecTranslate", "DMFxPAtan2"}, {"FXPSinCosCordic", "DMFxPAtan2"},
      {"FXPVecRotate", "DMFxPAtan2"}, {"FXPToFP", "DMFxPToFP"}, {"FPToFXP", "DMFPToFxP"},
      {"FPToFXPExpert", "DMFPToFxP"}, {"FPToFXPFused", "DMFPToFxP"}, {"FPToBool", "DMFPToFxP"},
      {"FPToFP", "DMFPIEEEToFPIEEE"}, {"FXPDivUI", "DMFxPDiv"}, {"FXPDivU", "DMFxPDiv"}, {"FXPDivS", "DMFxPDiv"},
      {"FXPSin", "DMFxPSin"}, {"FXPFusedMultiFunction", "DMFxPFusedMultiFunction"}};
  EXPECT_EQ(fixedOperatorRows().size(), classes.size());
  const std::vector<std::string>& names = operatorNames();
  for (const auto& [name, coreClass] : classes) {
    SCOPED_TRACE(name);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    const OperatorRow* row = findOperatorRow(name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->coreClass, coreClass);
    EXPECT_TRUE(isOperatorBuilt(name));
  }
}

// "FPToFP" writes no test vectors: a test bench of it, which would have no
// stimulus to read, is refused before anything is written.
TEST_F(ArithforgeFixedRows, FloatConversionRefusesATestBench) {
  ReadRun r;
  EXPECT_EQ(arithforge_flow_test::runLine(r, {"-testbench", "10", "-randomTests", "FPToFP", "8", "23", "11", "52"}), -1);
  EXPECT_EQ(r.printed, "    Operator 'FPToFP' makes no test vectors, so its test bench would have no stimulus to "
                       "read: build it without -testbench\n");
  EXPECT_TRUE(filesLeft().empty());
}

} // namespace
