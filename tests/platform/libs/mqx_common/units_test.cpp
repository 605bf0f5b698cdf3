// Arithmetic units: each unit's datapath, made and evaluated, equals its own
// Function packed to bits (the core harness over a table of units and
// formats); the kernels of CFloatAdd and CFloatMult on signals; the port
// index constants the core generator's tables use; open inputs; the
// multiply-accumulator cycle by cycle.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_arith.h"
#include "mqx_common/float_values.h"
#include "mqx_common/synth.h"
#include "mqx_common/testing/core_harness.h"
#include "mqx_common/units.h"
#include "mqx_test_support.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace units_test {

using mqx::Format;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;
using mqx::testing::SubnormalOperands;

// One case of the datapath table: how to build the unit, the formats the harness gives its ports,
// and how many vectors to run with which options.
struct UnitRow {
  // The defaults let the short rows stop after the output formats, which means no subnormals,
  // every input pattern and no extra options.
  UnitRow(std::string w, CoreHarness::UnitFactory f, std::vector<Format> in, std::vector<Format> out,
          bool sub = false, std::size_t r = 0, std::vector<std::pair<const OptionLabel*, int>> o = {})
      : what(std::move(w)), factory(std::move(f)), inputs(std::move(in)), outputs(std::move(out)), subnormals(sub),
        random(r), options(std::move(o)) {}
  std::string what;
  // Called with the model that is to hold the unit; it returns a newly created unit each time, so
  // no unit is shared between rows.
  CoreHarness::UnitFactory factory;
  std::vector<Format> inputs;
  std::vector<Format> outputs;
  bool subnormals = false;
  // 0: every input pattern; else that many seeded random vectors.
  std::size_t random = 0;
  std::vector<std::pair<const OptionLabel*, int>> options;
};

// Turns a row into harness settings. The subnormal choice goes in three places that must agree:
// the harness flag, the reading of subnormal operands, and the option the unit itself sees.
HarnessOptions unitHarnessOptions(const UnitRow& row) {
  HarnessOptions options;
  options.lintMode = mqx::LintMode::Structural;
  options.subnormals = row.subnormals;
  options.subnormalOperands = row.subnormals ? SubnormalOperands::AsValues : SubnormalOperands::AsZeros;
  options.optionValues = row.options;
  // Added for both choices, so the unit gets an explicit 0 as well and does not depend on the
  // option's default.
  options.optionValues.push_back({&floatOption::subnormals, row.subnormals ? 1 : 0});
  return options;
}

// Asks a throwaway constant multiplier which output format it plans for the given input, precision
// and constant. Its model is never made, and the format comes back by value, so nothing of the
// model outlives the call.
Format outputFormatOfConstMult(const Format& x, int precOut, double c) {
  CModelOptions options(true);
  CModel model(&options, "plan");
  std::unique_ptr<vorsk::Type> type(x.newType());
  auto* unit = new CFxPConstMult(&model, "k", type.get(), precOut, c, false, -1);
  return Format::of(unit->getOutputFormat());
}

// Builds the whole table. Rows with a random count of 0 run exhaustively, which is kept to inputs
// of at most 16 bits in total; wider ones get seeded random vectors.
std::vector<UnitRow> unitRows() {
  std::vector<UnitRow> rows;
  const Format f43 = Format::ieee(4, 3), f510 = Format::ieee(5, 10), f823 = Format::ieee(8, 23);
  const Format bit = Format::fixed(1, 0, false);
  for (bool subnormals : {true, false}) {
    // Every pair of (4,3) operands with subnormals, random ones without.
    const std::size_t pairs = subnormals ? 0 : 20000;
    // The tie rule is chosen by the constructor arguments: false, 1 here and true, 0 in the next
    // row, with everything else the same.
    rows.push_back({"add ties to even", [](CModel* m) { return new CFloatAdd(m, "u", 4, 3, 2, false, 1, 0, false, false); },
                    {f43, f43}, {f43}, subnormals, pairs});
    rows.push_back({"add ties away", [](CModel* m) { return new CFloatAdd(m, "u", 4, 3, 2, true, 0, 0, false, false); },
                    {f43, f43}, {f43}, subnormals, pairs});
    rows.push_back({"subtract", [](CModel* m) { return new CFloatAdd(m, "u", 5, 10, 2, false, 1, 1, true, true); },
                    {f510, f510}, {f510}, subnormals, 20000});
    // The third operand is a single bit that chooses between sum and difference for each vector,
    // so random vectors cover both.
    rows.push_back({"add/sub", [](CModel* m) { return new CFloatAddSub(m, "u", 4, 3, 1, false, 1, 0, false); },
                    {f43, f43, bit}, {f43}, subnormals, 20000});
    rows.push_back({"add/sub ties away", [](CModel* m) { return new CFloatAddSub(m, "u", 5, 10, 1, true, 0, 0, false); },
                    {f510, f510, bit}, {f510}, subnormals, 20000});
    // The constructor is told (5,4), but the second operand is (4,6) and the result (6,5). The row
    // checks that the datapath follows the format of each port and not one common format.
    rows.push_back({"mult per-port formats",
                    [](CModel* m) { return new CFloatMult(m, "u", 5, 4, 1, true, false); },
                    {Format::ieee(5, 4), Format::ieee(4, 6)}, {Format::ieee(6, 5)}, subnormals, 30000});
    rows.push_back({"mult ties away", [](CModel* m) { return new CFloatMult(m, "u", 8, 23, 1, false, true); },
                    {f823, f823}, {f823}, subnormals, 20000});
    rows.push_back({"multadd", [](CModel* m) { return new CFloatMultAdd(m, "u", 4, 3, 1, true, false); },
                    {f43, f43, f43}, {f43}, subnormals, 30000});
    rows.push_back({"multsub", [](CModel* m) { return new CFloatMultAdd(m, "u", 5, 10, 1, true, true); },
                    {f510, f510, f510}, {f510}, subnormals, 20000});
    // Operands alternate A0, B0, A1, B1, A2, B2, so a product of three pairs takes six input
    // formats.
    rows.push_back({"scalar product of 3", [](CModel* m) { return new CFloatScalarProduct(m, "u", 3, false, 4, 3); },
                    {f43, f43, f43, f43, f43, f43}, {f43}, false, 30000});
    rows.push_back({"scalar product with subnormals",
                    [](CModel* m) { return new CFloatScalarProduct(m, "u", 3, true, 4, 3); },
                    {f43, f43, f43, f43, f43, f43}, {f43}, true, 30000});
    rows.push_back({"hard scalar product of 2", [](CModel* m) { return new CFP_ScalarProduct(m, "u", 2, false); },
                    {f510, f510, f510, f510}, {f510}, false, 20000});
    // 0.1 has no exact binary value, so both the datapath and Function depend on how the constant
    // itself is rounded.
    rows.push_back({"float constant multiplier",
                    [](CModel* m) { return new CFPConstMult(m, "u", 5, 10, 0.1); }, {f510}, {f510}, subnormals,
                    20000});
    // A negative constant makes the sign of the result differ from that of the operand.
    rows.push_back({"single constant multiplier",
                    [](CModel* m) { return new CFPConstMult(m, "u", 8, 23, -3.14159); }, {f823}, {f823}, subnormals,
                    20000});
  }
  rows.push_back({"abs", [](CModel* m) { return new CFloatAbs(m, "u"); }, {f510}, {f510}, true, 20000});
  const Format x = Format::fixed(10, 4, true);
  for (bool round : {false, true}) {
    // The format is planned without rounding and used for both values of round, so the rounding
    // variant has to fit the same output.
    const Format q = outputFormatOfConstMult(x, 12, 0.7);
    rows.push_back({round ? "fixed constant multiplier, rounding" : "fixed constant multiplier",
                    [x, round](CModel* m) {
                      std::unique_ptr<vorsk::Type> type(x.newType());
                      return new CFxPConstMult(m, "u", type.get(), 12, 0.7, round, -1);
                    },
                    {x}, {q}});
  }
  // All eight bits are fraction, so the full product has sixteen fraction bits and the output
  // keeps the upper eight.
  const Format u88 = Format::fixed(8, 8, false);
  // The same unit runs with optionNoTruncMult at 0 and at 1, and each result is held against the
  // Function under that same option.
  for (int noTrunc : {0, 1}) {
    rows.push_back({noTrunc ? "full multiplier" : "truncated multiplier",
                    [u88](CModel* m) {
                      std::unique_ptr<vorsk::Type> t(u88.newType());
                      return new CFxPTruncMult(m, "u", t.get(), t.get(), t.get(), false);
                    },
                    {u88, u88}, {u88}, false, 20000, {{&CFxPTruncMult::optionNoTruncMult, noTrunc}}});
  }
  // The exact product has three fraction bits and reaches -8 * -8 = 64, while the output spans -16
  // to 15.75 in quarters. One fraction bit is lost below, and 64 comes out as 0 because the high
  // bits wrap.
  const Format sa = Format::fixed(6, 2, true), sb = Format::fixed(5, 1, true), sq = Format::fixed(7, 2, true);
  rows.push_back({"signed truncated multiplier, wrapped",
                  [sa, sb, sq](CModel* m) {
                    std::unique_ptr<vorsk::Type> a(sa.newType()), b(sb.newType()), q(sq.newType());
                    return new CFxPTruncMult(m, "u", a.get(), b.get(), q.get(), false);
                  },
                  {sa, sb}, {sq}});
  const Format s12 = Format::fixed(12, 0, true), u12 = Format::fixed(12, 0, false), amount = Format::fixed(4, 0, false);
  // This row and the next build the same shifter; the signed or unsigned data format alone makes
  // the shift arithmetic or logical.
  rows.push_back({"arithmetic right shift", [](CModel* m) { return new CBarrelShift(m, "u", 0, 16, 2); }, {s12, amount},
                  {s12}});
  rows.push_back({"logical right shift", [](CModel* m) { return new CBarrelShift(m, "u", 0, 16, 2); }, {u12, amount},
                  {u12}});
  rows.push_back({"left shift", [](CModel* m) { return new CBarrelShift(m, "u", 1, 7, 2); }, {s12, amount}, {s12}});
  return rows;
}

// Runs each row through a harness of its own and requires agreement, a minimum number of vectors
// and no skipped ones, so a harness that compared nothing could not pass.
TEST(MqxUnits, EachDatapathEqualsItsFunction) {
  for (const UnitRow& row : unitRows()) {
    CoreHarness harness(row.factory, row.inputs, row.outputs, unitHarnessOptions(row));
    // The seed is fixed, so a failing vector turns up again on the next run.
    const HarnessReport report = row.random ? harness.runRandom(row.random, 77) : harness.runExhaustive();
    EXPECT_TRUE(report.passed()) << row.what << (row.subnormals ? " (subnormals)" : "") << ": " << report.describe();
    // The smallest exhaustive row is the fixed constant multiplier with 2^10 = 1024 patterns, so
    // 1000 holds for every one of them.
    EXPECT_GE(report.checked, row.random ? row.random : 1000u) << row.what;
    EXPECT_EQ(report.skipped, 0u) << row.what;
  }
  SignalManager::clearCreatedSignals();
}

// A wrong datapath is caught: the harness sees the datapath of a unit whose
// Function disagrees (tie away) with the node it builds (ties to even).
TEST(MqxUnits, HarnessCatchesADatapathThatDisagrees) {
  // Keeps the datapath of CFloatAdd and replaces just the reference calculation, which makes the
  // two disagree on ties and nowhere else.
  class SkewedAdd : public CFloatAdd {
  public:
    using CFloatAdd::CFloatAdd;
    void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                  std::vector<mpfr_rnd_t> roundings, bool subnormalize) override {
      // The result is allocated here at the requested precision and handed out through the output
      // list, so it must not be released in this method.
      mpfr_ptr r = NumValue::allocateMPFR(precisions[0]);
      mqx::floatFunction(mqx::FloatOp::Add, r, in[0].fp, in[1].fp, nullptr, roundings[0], mqx::FloatTie::Away,
                         subnormalize);
      out.emplace_back(r);
    }
  };
  const Format f = Format::ieee(4, 3);
  CoreHarness harness([](CModel* m) { return new SkewedAdd(m, "u", 4, 3, 2, false, 1, 0, false, false); }, {f, f},
                      {f}, HarnessOptions());
  // The run must meet a tie for the test to mean anything, and running every pair guarantees it: 1
  // + 1/16 lies halfway between 1 and 1.125, where even gives 1 and away gives 1.125.
  const HarnessReport report = harness.runExhaustive();
  EXPECT_FALSE(report.passed());
  SignalManager::clearCreatedSignals();
}

// Pins the numbers themselves, since tables elsewhere rely on them, and then checks on real units
// that each index leads to the port of that name.
TEST(MqxUnits, PortIndexConstantsAreTheCoreGeneratorsOnes) {
  // The adder's operands start at 1, unlike those of the multiplier, which start at 0; code that
  // loops over operands cannot assume a common base.
  EXPECT_EQ(CFloatAdd::I_X, 1);
  EXPECT_EQ(CFloatAdd::I_Y, 2);
  EXPECT_EQ(CFloatAdd::O_R, 0);
  EXPECT_EQ(CFloatUnit::I_A, 0);
  EXPECT_EQ(CFloatUnit::I_B, 1);
  EXPECT_EQ(CFloatUnit::I_ADD, 2);
  EXPECT_EQ(CFloatUnit::O_Q, 0);
  EXPECT_EQ(CFloatMult::I_A, 0);
  EXPECT_EQ(CFloatMult::O_Q, 0);
  EXPECT_EQ(CFloatAbs::I_X, 0);
  EXPECT_EQ(CFloatAbs::O_R, 0);
  // Pair k has its A at 2k and its B at 2k + 1, so the third pair of the unit below is expected at
  // ports 4 and 5.
  EXPECT_EQ(CFloatScalarProduct::I_A0, 0);
  EXPECT_EQ(CFloatScalarProduct::I_B0, 1);
  EXPECT_EQ(CFloatScalarProduct::O_Q, 0);
  CModelOptions options(true);
  CModel m(&options, "ports");
  // Ties a unit to the port names expected at given indices and to its type code.
  struct Expect {
    CFuncUnit* unit;
    std::vector<std::pair<int, std::string>> inputs;
    std::vector<std::pair<int, std::string>> outputs;
    CFuncUnit::FUTYPE type;
  };
  // The order matters further down, where entry 0 is used as the adder and entry 2 as the
  // multiplier. All units share one model that is never made, so their constructors alone must set
  // up the ports.
  const std::vector<Expect> expected{
      {new CFloatAdd(&m, "add", 8, 23, 2, true, 0, 0, false, false), {{CFloatAdd::I_X, "I_X"}, {CFloatAdd::I_Y, "I_Y"}},
       {{CFloatAdd::O_R, "O_R"}}, CFuncUnit::FU_FLOATADD},
      {new CFloatAddSub(&m, "addsub", 8, 23, 1, true, 0, 0, false),
       {{CFloatUnit::I_A, "I_A"}, {CFloatUnit::I_B, "I_B"}, {CFloatUnit::I_ADD, "I_ADD"}}, {{CFloatUnit::O_Q, "O_Q"}},
       CFuncUnit::FU_FLOATADDSUB},
      {new CFloatMult(&m, "mult", 8, 23, 1, false, true), {{CFloatMult::I_A, "I_A"}, {CFloatMult::I_B, "I_B"}},
       {{CFloatMult::O_Q, "O_Q"}}, CFuncUnit::FU_FLOATMULT},
      {new CFloatMultAdd(&m, "madd", 8, 23, 1, true, false),
       {{CFloatMultAdd::I_A, "I_A"}, {CFloatMultAdd::I_B, "I_B"}, {CFloatMultAdd::I_C, "I_C"}},
       {{CFloatMultAdd::O_Q, "O_Q"}}, CFuncUnit::FU_FLOATMULTADD},
      {new CFloatMultAcc(&m, "macc", 8, 23, false),
       {{CFloatMultAcc::I_ACC, "I_ACC"}, {CFloatMultAcc::I_A, "I_A"}, {CFloatMultAcc::I_B, "I_B"}},
       {{CFloatMultAcc::O_Q, "O_Q"}}, CFuncUnit::FU_FLOATMULTACC},
      {new CFloatAbs(&m, "abs"), {{CFloatAbs::I_X, "I_X"}}, {{CFloatAbs::O_R, "O_R"}}, CFuncUnit::FU_FLOATABS},
      {new CFloatScalarProduct(&m, "dot", 3, false, 8, 23),
       {{CFloatScalarProduct::I_A0, "I_A0"}, {CFloatScalarProduct::I_B0, "I_B0"},
        {CFloatScalarProduct::I_A0 + 2 * 2, "I_A2"}, {CFloatScalarProduct::I_B0 + 2 * 2, "I_B2"}},
       {{CFloatScalarProduct::O_Q, "O_Q"}}, CFuncUnit::FU_FLOATSCALARPRODUCT},
      {new CFPConstMult(&m, "fpk", 8, 23, 2.0), {{CFPConstMult::I_X, "I_X"}}, {{CFPConstMult::O_R, "O_R"}},
       CFuncUnit::FU_FPCONSTMULT},
      {new CBarrelShift(&m, "shift", 0, 16, 2), {{CBarrelShift::I_A, "I_A"}, {CBarrelShift::I_B, "I_B"}},
       {{CBarrelShift::O_Q, "O_Q"}}, CFuncUnit::FU_BARRELSHIFT},
  };
  for (const Expect& e : expected) {
    for (const auto& [index, name] : e.inputs) EXPECT_EQ(e.unit->getInPort(index)->getName(), name) << e.unit->GetName();
    for (const auto& [index, name] : e.outputs)
      EXPECT_EQ(e.unit->getOutPort(index)->getName(), name) << e.unit->GetName();
    EXPECT_EQ(e.unit->GetFuType(), e.type);
    // The type name is picked by the instance name given above; a name that is not in the chain
    // falls through to the shifter, so a new entry needs a branch of its own.
    EXPECT_STREQ(CFuncUnit::GetFuTypeName(e.type), e.unit->GetName() == "add"      ? "CFloatAdd"
                                                   : e.unit->GetName() == "addsub" ? "CFloatAddSub"
                                                   : e.unit->GetName() == "mult"   ? "CFloatMult"
                                                   : e.unit->GetName() == "madd"   ? "CFloatMultAdd"
                                                   : e.unit->GetName() == "macc"   ? "CFloatMultAcc"
                                                   : e.unit->GetName() == "abs"    ? "CFloatAbs"
                                                   : e.unit->GetName() == "dot"    ? "CFloatScalarProduct"
                                                   : e.unit->GetName() == "fpk"    ? "CFPConstMult"
                                                                                   : "CBarrelShift");
  }
  // The IEEE formats of the constructor on the data ports, and the unit seen
  // as its bit-accurate model and as a kernel.
  auto* add = dynamic_cast<CFloatAdd*>(expected[0].unit);
  EXPECT_TRUE(add->getInPort(CFloatAdd::I_X)->isIEEE());
  EXPECT_EQ(add->getInPort(CFloatAdd::I_X)->getWE(), 8);
  EXPECT_EQ(add->getOutPort(CFloatAdd::O_R)->getWF(), 23);
  EXPECT_NE(dynamic_cast<CFuncUnitFunctionInterface*>(add), nullptr);
  EXPECT_NE(dynamic_cast<DMKernelDecomposition*>(add), nullptr);
  EXPECT_NE(dynamic_cast<DMKernelDecomposition*>(expected[2].unit), nullptr);
  // Port 0 is not among the data inputs of the adder, in line with I_X starting at 1.
  EXPECT_EQ((std::vector<int>{CFloatAdd::I_X, CFloatAdd::I_Y}), add->GetDataInputPorts());
}

// The kernels build on given signals what the units build at Make.
TEST(MqxUnits, KernelsOfAddAndMultOnSignals) {
  // Builds a difference and a product through the kernel interface, then compares each with the
  // Function of the unit that supplied the kernel, over random bit patterns.
  mqx_test::TestModel t("kernels", mqx::LintMode::Strict);
  const Format fa = Format::ieee(5, 4), fb = Format::ieee(4, 6), fq = Format::ieee(6, 5);
  // The order of these three calls fixes the input numbers 0, 1 and 2 used with the evaluator
  // below.
  vorsk::Signal* a = t.input("a", fa);
  vorsk::Signal* b = t.input("b", fa);
  vorsk::Signal* c = t.input("c", fb);
  // The units live in a model of their own that is never made, as callers
  // keep them for their kernels.
  CModelOptions dummyOptions(true);
  CSynth dummy(&dummyOptions, "dummyModel");
  // This adder is set up to subtract: its result goes out as the difference and is reported as x -
  // y.
  auto* adder = new CFloatAdd(&dummy, "dummy", 5, 4, 2, true, 0, 0, false, true);
  auto* multiplier = new CFloatMult(&dummy, "dummy2", 5, 4, 1, true, false);
  vorsk::FunctionGenerationOptions addOptions;
  std::vector<vorsk::Signal*> sums;
  static_cast<DMKernelDecomposition*>(adder)->decomposeKernel(sums, {a, b}, nullptr, addOptions);
  vorsk::FunctionGenerationOptions mulOptions;
  vorsk::FunctionGenerationOptionValue<vorsk::functionGenerationOptionOutFPType> outType(
      vorsk::FUNC_GEN_OPT_OUT_FP_TYPE, {6, 5});
  // The options list holds a pointer to outType, so outType has to stay alive until the kernel has
  // been built.
  mulOptions.mOptions.push_back(&outType);
  std::vector<vorsk::Signal*> products;
  static_cast<DMKernelDecomposition*>(multiplier)->decomposeKernel(products, {a, c}, nullptr, mulOptions);
  ASSERT_EQ(sums.size(), 1u);
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(mqx_test::formatOf(sums[0]), fa);
  // The product has the format asked for in the option, (6,5), although the multiplier was
  // constructed with (5,4).
  EXPECT_EQ(mqx_test::formatOf(products[0]), fq);
  t.output("difference", sums[0]);
  t.output("product", products[0]);
  // The same operations through the units' own Function.
  mqx::Evaluator& ev = t.make();
  std::mt19937 random(3);
  for (int i = 0; i < 5000; ++i) {
    // The limits are 2^10 for the (5,4) operands and 2^11 for the (4,6) one, so every bit pattern
    // can occur, infinities and NaNs included.
    const long x = static_cast<long>(random() % 1024), y = static_cast<long>(random() % 1024),
               z = static_cast<long>(random() % 2048);
    ev.setInput(0, x);
    ev.setInput(1, y);
    ev.setInput(2, z);
    ev.evaluate();
    // Each precision is the fraction width plus one for the leading bit: 5 for (5,4) and 7 for
    // (4,6), which holds every unpacked value exactly.
    NumValue vx(NumValue::allocateMPFR(5)), vy(NumValue::allocateMPFR(5)), vz(NumValue::allocateMPFR(7));
    mqx::unpackFloat(vx.fp, mpz_class(x).get_mpz_t(), 5, 4, false, false);
    mqx::unpackFloat(vy.fp, mpz_class(y).get_mpz_t(), 5, 4, false, false);
    mqx::unpackFloat(vz.fp, mpz_class(z).get_mpz_t(), 4, 6, false, false);
    std::vector<NumValue> d, p;
    {
      // MPFR's exponent range is global state, so it is set to the result format around each call.
      // The separate blocks end the range for (5,4) before the one for (6,5) begins.
      mqx::MPFRExponentRange range;
      range.setFor(5, 4, false);
      adder->Function(d, {vx, vy}, {5}, {MPFR_RNDN}, false);
    }
    {
      mqx::MPFRExponentRange range;
      range.setFor(6, 5, false);
      // The precision is 6 because the product has five fraction bits, whatever the operands have.
      multiplier->Function(p, {vx, vz}, {6}, {MPFR_RNDN}, false);
    }
    const simulation::MPZ dBits = packFloatingPointToMPZ(d[0].fp, 5, 4, false, false);
    const simulation::MPZ pBits = packFloatingPointToMPZ(p[0].fp, 6, 5, false, false);
    // Both flags are read before the release below, after which the MPFR values must not be
    // touched.
    const bool dNaN = mpfr_nan_p(d[0].fp), pNaN = mpfr_nan_p(p[0].fp);
    for (NumValue* v : {&vx, &vy, &vz, &d[0], &p[0]}) NumValue::releaseMPFR(v->fp);
    // A NaN has many bit patterns, so the bits are compared just for results that are numbers or
    // infinities.
    if (!dNaN) {
      ASSERT_EQ(mpz_cmp(ev.output(0), dBits), 0) << x << " - " << y;
    }
    if (!pNaN) {
      ASSERT_EQ(mpz_cmp(ev.output(1), pBits), 0) << x << " * " << z;
    }
  }
}

// |x| clears the sign bit and keeps every other bit, FPLib code included (a
// zero code with fraction bits stays as it is).
TEST(MqxUnits, AbsClearsOnlyTheSignBit) {
  // The same loop serves both formats, and for each one it runs every bit pattern of the format's
  // width.
  for (const Format& f : {Format::fplib(4, 3), Format::ieee(4, 3)}) {
    mqx_test::TestModel t("abs", mqx::LintMode::Strict);
    vorsk::Signal* x = t.input("x", f);
    auto* abs = new CFloatAbs(t.model.get(), "abs");
    // The constructor of this unit takes no format, so both ports need one before the unit can be
    // used.
    abs->getInPort(CFloatAbs::I_X)->setFormat(f);
    abs->getOutPort(CFloatAbs::O_R)->setFormat(f);
    // The unit is wired by hand: its input joins the net of the model's input signal, and its
    // output drives a new net.
    abs->getInPort(CFloatAbs::I_X)->Connect(static_cast<CNet*>(x->getConnection()));
    auto* out = new CNet(t.model.get());
    abs->getOutPort(CFloatAbs::O_R)->Connect(out);
    abs->PropagateClocksAndWidths(nullptr);
    // Wraps the output net in a signal of the same format, because the test model takes its
    // outputs as signals.
    t.output("r", new vorsk::Signal(t.model.get(), out, t.model->newType(f), "r", "abs"));
    mqx::Evaluator& ev = t.make();
    // The sign sits directly above exponent and fraction, at bit 7 for (4,3). Clearing it turns
    // 0x9a into 0x1a, and bits above it in a wider code must come through unchanged.
    const long sign = 1l << (f.wE + f.wF);
    for (long bits = 0; bits < (1l << f.width()); ++bits) {
      ev.setInput(0, bits);
      ev.evaluate();
      ASSERT_EQ(mpz_get_si(ev.output(0)), bits & ~sign) << f.toString() << " " << bits;
    }
  }
}

class MqxUnitInputs : public ::testing::Test {
protected:
  // Each exit check starts from a fresh run of the test binary, so it does not depend on threads
  // of the parent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Three faults are checked at different moments: an open input and a missing format stop Make,
// while a bad shifter mode already stops the constructor.
TEST_F(MqxUnitInputs, AnOpenInputIsARestrictionNamingUnitAndPort) {
  auto openInput = [] {
    CModelOptions options(true);
    CModel m(&options, "open");
    auto* adder = new CFloatAdd(&m, "adder", 8, 23, 2, true, 0, 0, false, false);
    std::unique_ptr<vorsk::Type> type(Format::ieee(8, 23).newType());
    vorsk::Signal* x = m.AddInputPort("x", type.get());
    // I_X is connected and the constructor supplies the formats, which leaves the open I_Y as the
    // input to be reported.
    adder->getInPort(CFloatAdd::I_X)->Connect(static_cast<CNet*>(x->getConnection()));
    m.Make();
  };
  EXPECT_EXIT(openInput(), ::testing::ExitedWithCode(100),
              "Internal Error: .*input port 'I_Y' of unit 'adder' in model 'open' is not connected");
  auto noFormat = [] {
    CModelOptions options(true);
    CModel m(&options, "formatless");
    auto* abs = new CFloatAbs(&m, "abs");
    auto* net = new CNet(&m);
    // The input gets a net but no format, so the check for open inputs is satisfied and the
    // missing format is what ends the run.
    abs->getInPort(CFloatAbs::I_X)->Connect(net);
    m.Make();
  };
  EXPECT_EXIT(noFormat(), ::testing::ExitedWithCode(100), "Internal Error: .*port 'I_X' of unit 'abs' has no format");
  EXPECT_EXIT(
      [] {
        CModelOptions options(true);
        CModel m(&options, "shift");
        // The rows above use mode 0 for right and 1 for left shifts; 2 must be refused without any
        // call to Make.
        new CBarrelShift(&m, "shifter", 2, 8, 2);
      }(),
      ::testing::ExitedWithCode(100), "Internal Error: .*unit 'shifter' has the mode 2");
}

// ---------------------------------------------------------------- multiply-accumulate

// Packs a Function result of the accumulator's format.
mpz_class accumulatorBits(mpfr_srcptr value, const Format& f) {
  // The packed value is a temporary, so its number is copied into an mpz_class that can outlive
  // this statement.
  return mpz_class(packFloatingPointToMPZ(value, f.wE, f.wF, false, false).get());
}

// Outputs are stored by cycle and expectations by input vector. Output k + latency belongs to
// vector k, so outputs is longer than expected by the latency.
struct AccumulatorRun {
  int latency = 0;
  std::vector<mpz_class> outputs;   // per cycle
  std::vector<mpz_class> expected;  // per input vector
};

// Makes the accumulator as the entity of a model and clocks it with random operands, while a
// software copy of the running sum goes through the unit's own Function. Comparing the two lists
// is left to the caller.
AccumulatorRun runAccumulator(bool accOnly, const Format& f, const std::vector<std::pair<const OptionLabel*, int>>& set,
                              std::uint32_t seed) {
  CModelOptions options(true);
  options.clockFrequencyMHz = 300;
  // The options are set before the model and the unit exist, so both are built under them.
  for (const auto& [label, value] : set) options.setOptionValue(*label, value);
  std::unique_ptr<vorsk::Type> u1(Format::fixed(1, 0, false).newType()), ft(f.newType());
  PortSpecList inputs{{"acc", u1.get()}, {"a", ft.get()}};
  // The ports follow the unit's order of acc, a, b; in the accumulate-only form there is no b,
  // neither here nor among the operands below.
  if (!accOnly) inputs.push_back({"b", ft.get()});
  CSynthSingleEntity model(&options, "mac", inputs, {{"q", ft.get()}}, WRAPPER_NONE);
  auto* unit = new CFloatMultAcc(&model, "acc", f.wE, f.wF, accOnly);
  model.setEntity(unit);
  model.Make();
  AccumulatorRun run;
  run.latency = model.inputToOutputLatency(true);
  std::mt19937 random(seed);
  CPortIn* in = model.GetInputUnit();
  CPortOut* out = model.GetOutputUnit(0);
  model.Reset();
  // Holds the expected accumulator value from one cycle to the next, with the fraction width plus
  // one bits. It starts at positive zero, to go with the Reset of the model.
  mpfr_ptr running = NumValue::allocateMPFR(f.wF + 1);
  mpfr_set_zero(running, 1);
  const int vectors = 200;
  // The additional cycles push the last vectors through the pipeline: with a latency of 4 there
  // are 204 cycles for 200 vectors.
  for (int cycle = 0; cycle < vectors + run.latency; ++cycle) {
    // The control is 0 on cycles 0, 7, 14 and so on, with six cycles of 1 between, so both values
    // are exercised many times within one run.
    const long acc = cycle % 7 == 0 ? 0 : 1;
    std::vector<long> operands;
    for (int k = 0; k < (accOnly ? 1 : 2); ++k) {
      // Values near one so that sums stay finite.
      const long exponent = (1l << (f.wE - 1)) - 1 + static_cast<long>(random() % 5) - 2;
      const long fraction = static_cast<long>(random() % (1ul << f.wF));
      operands.push_back(((random() % 2 ? 1l : 0l) << (f.wE + f.wF)) | (exponent << f.wF) | fraction);
    }
    in->setValue(CPortIn::O_DATA0, acc);
    // Data port 0 carries the control, so operand k goes to data port k + 1.
    for (std::size_t k = 0; k < operands.size(); ++k) in->setValue(CPortIn::O_DATA0 + 1 + static_cast<int>(k), operands[k]);
    model.Execute();
    // The output is read in each cycle, before the check below, so the cycles after the last
    // vector are recorded as well.
    run.outputs.emplace_back(out->getValue(CPortOut::I_DATA0));
    if (cycle >= vectors) continue;
    std::vector<NumValue> values;
    // Function takes the control as a number like the operands, and two bits of precision hold 0
    // and 1 exactly.
    NumValue accValue(NumValue::allocateMPFR(2));
    mpfr_set_si(accValue.fp, acc, MPFR_RNDN);
    values.push_back(accValue);
    for (long bits : operands) {
      NumValue v(NumValue::allocateMPFR(f.wF + 1));
      mqx::unpackFloat(v.fp, mpz_class(bits).get_mpz_t(), f.wE, f.wF, false, false);
      values.push_back(v);
    }
    // The previous sum goes last, after control and operands. This entry shares the MPFR value of
    // running and does not own a copy.
    values.push_back(NumValue(running));
    std::vector<NumValue> result;
    {
      mqx::MPFRExponentRange range;
      range.setFor(f.wE, f.wF, false);
      unit->Function(result, values, {static_cast<unsigned>(f.wF + 1)}, {MPFR_RNDN}, false);
    }
    run.expected.push_back(accumulatorBits(result[0].fp, f));
    // The new sum becomes the previous one for the next cycle; this has to happen before result is
    // released.
    mpfr_set(running, result[0].fp, MPFR_RNDN);
    // Stops one short of the end because the last entry is running, which is still needed and is
    // released after the loop.
    for (std::size_t k = 0; k + 1 < values.size(); ++k) NumValue::releaseMPFR(values[k].fp);
    NumValue::releaseMPFR(result[0].fp);
  }
  NumValue::releaseMPFR(running);
  SignalManager::clearCreatedSignals();
  return run;
}

// Checks the latency of each variant first, since the comparison uses the reported latency to line
// up outputs with their vectors.
TEST(MqxUnits, MultiplyAccumulatorFollowsItsFunctionCycleByCycle) {
  struct Row {
    const char* what;
    bool accOnly;
    Format format;
    std::vector<std::pair<const OptionLabel*, int>> options;
    // Expected at the 300 MHz set in runAccumulator. The hard multiply-accumulate asks for 4
    // through its options, while the hard accumulate names no latency and comes to 3.
    int latency;
  };
  const std::vector<Row> rows{
      {"multiply-accumulate", false, Format::ieee(5, 10), {}, 1},
      {"accumulate", true, Format::ieee(8, 23), {}, 1},
      {"hard multiply-accumulate",
       false,
       Format::ieee(8, 23),
       {{&floatOption::enableHardFP, 1},
        {&floatOption::simulateHardFP, 1},
        {&floatOption::overrideHardFPRegisters, 1},
        {&floatOption::hardFPMultAddLatency, 4}},
       4},
      {"hard accumulate",
       true,
       Format::ieee(8, 23),
       {{&floatOption::enableHardFP, 1}, {&floatOption::simulateHardFP, 1}},
       3},
  };
  for (const Row& row : rows) {
    const AccumulatorRun run = runAccumulator(row.accOnly, row.format, row.options, 9);
    EXPECT_EQ(run.latency, row.latency) << row.what;
    // For a latency of 4, vector 0 is found in output 4 and vector 199 in output 203, the last one
    // recorded. One wrong sum can carry into later ones, so the assertion stops at the first
    // mismatch.
    for (std::size_t k = 0; k < run.expected.size(); ++k)
      ASSERT_EQ(run.outputs[k + static_cast<std::size_t>(run.latency)], run.expected[k])
          << row.what << ", vector " << k;
  }
}

} // namespace units_test
