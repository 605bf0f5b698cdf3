// The operator cases of the classic flow: the adder, accumulator and
// folded-unit operators with their settings, ports, models and units; the
// names the dispatch knows; a second operator; the widths a case accepts.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>

#include "classic_flow_test_support.h"
#include "cmd_tools/operator_table.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/folded_alu.h"
#include "mqx_common/units.h"

namespace {

using arithforge_flow_test::describeUnitPort;
using arithforge_flow_test::readLine;
using arithforge_flow_test::ReadRun;

// Feeds operator command lines to the classic flow and checks the run that results: its settings,
// port lists, two models, two units and any refusal it prints. Most tests go through readLine and
// inspect the ClassicRun it returns; the two that need a completed run use runLine. Accepted
// operators are held in a table of CaseRow, whose checkUnit leads to one of the expect helpers;
// these cast the unit to its class, compare port formats as text and compute sample values with
// unitResult. The fused multiply-add test goes further and compares both the unit's function and
// its datapath with std::fmaf, bit by bit.
class ArithforgeOperatorCases : public arithforge_flow_test::ClassicFlowTest {};

// A port of the lists: its name and its format, "ieee wE wF" or
// "fxp w f s".
std::string describePort(const PortSpec& port) {
  // The port's type is tried as fixed point, then as floating point, and anything else ends in
  // "?", so an unexpected type shows as differing text in the failure. An unsigned 3-bit port
  // named op gives "op fxp 3 0 0".
  if (const vorsk::FixedPoint* f = port.asFixedPoint())
    return port.name + " fxp " + std::to_string(f->width()) + " " + std::to_string(f->fraction()) + " " +
           (f->sign() ? "1" : "0");
  if (const vorsk::FloatingPoint* f = port.asFloatingPoint())
    return port.name + " ieee " + std::to_string(f->exp()) + " " + std::to_string(f->frac());
  return port.name + " ?";
}

// Keeps the order of the list, so comparing the result with a row checks the number and order of
// the ports as well as their formats.
std::vector<std::string> describePorts(const PortSpecList& ports) {
  std::vector<std::string> text;
  for (const PortSpec& p : ports) text.push_back(describePort(p));
  return text;
}

// The unit's result for the operand values, rounded to nearest in the
// format (wE, wF).
double unitResult(CFuncUnit* unit, const std::vector<double>& operands, int wF) {
  // The unit must also implement the function interface. The helpers that call this have already
  // asserted the unit's concrete class.
  auto* model = dynamic_cast<CFuncUnitFunctionInterface*>(unit);
  std::vector<NumValue> in, out;
  // 53 bits is the significand of a double, so an operand such as 2^-24 or 6.25 enters exactly.
  for (double v : operands) in.push_back(arithforge_test::heapValue(v, 53));
  // The precision counts the leading bit that the format does not store: wF = 23 asks for 24 bits,
  // wF = 52 for 53. One precision and one rounding mode are given, for the single output.
  model->Function(out, in, {static_cast<unsigned>(wF + 1)}, {MPFR_RNDN}, false);
  // With wF up to 52 the result fits a double, so this conversion does not round a second time. It
  // has to come before the releases below, which give up the value it reads.
  const double result = mpfr_get_d(out.at(0).fp, MPFR_RNDN);
  for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
  for (NumValue& v : out) NumValue::releaseMPFR(v.fp);
  return result;
}

// One command line and what it must produce. The port texts have the form describePorts returns,
// and kind is compared with the component kind in the run's settings.
struct CaseRow {
  std::vector<std::string> args;
  componentType kind;
  std::string operatorName, method;
  std::vector<std::string> inputs, outputs;
  std::string unitName, testBenchUnitName;
  // Checks one of the two units (both are built alike).
  std::function<void(CFuncUnit*)> checkUnit;
};

// Written for the (8,23) format only. The assertion on the cast returns from this helper, not from
// the calling test, so the test goes on to its next check after a wrong class.
void expectAdder(CFuncUnit* unit, bool faithful, int tie, int architecture, bool degrade, bool subtract) {
  auto* adder = dynamic_cast<CFloatAdd*>(unit);
  ASSERT_NE(adder, nullptr);
  EXPECT_EQ(adder->getWE(), 8);
  EXPECT_EQ(adder->getWF(), 23);
  EXPECT_EQ(adder->getVariant(), 2);
  EXPECT_EQ(adder->isFaithful(), faithful);
  EXPECT_EQ(adder->getTie(), tie);
  // In the rows below, architecture 0 goes with the method text "single path" and 1 with "dual
  // path".
  EXPECT_EQ(adder->getArchitecture(), architecture);
  EXPECT_EQ(adder->isDegraded(), degrade);
  EXPECT_EQ(adder->isSubtract(), subtract);
  for (int port : {CFloatAdd::I_X, CFloatAdd::I_Y}) EXPECT_EQ(describeUnitPort(adder->getInPort(port)), "ieee 8 23");
  EXPECT_EQ(describeUnitPort(adder->getOutPort(CFloatAdd::O_R)), "ieee 8 23");
  // 1 + 2^-24 lies halfway: ties to even give 1, away from zero 1 + 2^-23;
  // the subtractor gives 1 - 2^-24 exactly.
  const double sum = unitResult(unit, {1.0, std::ldexp(1.0, -24)}, 23);
  // Below 1 the 24-bit values are 2^-24 apart, so the difference is representable and the tie
  // setting cannot show. From 1 upwards they are 2^-23 apart, which makes the sum a midpoint: tie
  // 1 gives 1 and tie 0 gives the next value up.
  if (subtract)
    EXPECT_EQ(sum, 1.0 - std::ldexp(1.0, -24));
  else
    EXPECT_EQ(sum, tie == 1 ? 1.0 : 1.0 + std::ldexp(1.0, -23));
}

// Written for the (11,52) format. The default for faithful matches a command line without
// "-correctRounding".
void expectMultiplyAdd(CFuncUnit* unit, bool subtract, bool faithful = true) {
  auto* fma = dynamic_cast<CFloatMultAdd*>(unit);
  ASSERT_NE(fma, nullptr);
  EXPECT_EQ(fma->getVariant(), 1);
  EXPECT_EQ(fma->isFaithful(), faithful);
  EXPECT_EQ(fma->isSubtract(), subtract);
  for (int port : {CFloatMultAdd::I_A, CFloatMultAdd::I_B, CFloatMultAdd::I_C})
    EXPECT_EQ(describeUnitPort(fma->getInPort(port)), "ieee 11 52");
  EXPECT_EQ(describeUnitPort(fma->getOutPort(CFloatMultAdd::O_Q)), "ieee 11 52");
  // 3 * 5 + 2 = 17 and 3 * 5 - 2 = 13. Small whole numbers are exact, so the check holds for
  // faithful and correct rounding alike.
  EXPECT_EQ(unitResult(unit, {3.0, 5.0, 2.0}, 52), subtract ? 13.0 : 17.0);
}

// Serves both accumulators: with accOnly the unit adds its input a directly, otherwise it adds a
// product.
void expectAccumulator(CFuncUnit* unit, bool accOnly) {
  auto* acc = dynamic_cast<CFloatMultAcc*>(unit);
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(acc->isAccOnly(), accOnly);
  EXPECT_EQ(describeUnitPort(acc->getInPort(CFloatMultAcc::I_ACC)), "fxp 1 0 0");
  EXPECT_EQ(describeUnitPort(acc->getInPort(CFloatMultAcc::I_A)), "ieee 8 23");
  EXPECT_EQ(describeUnitPort(acc->getOutPort(CFloatMultAcc::O_Q)), "ieee 8 23");
  // Accumulating onto a running sum of 10: 10 + 3 * 4 or 10 + 3.
  const std::vector<double> operands = accOnly ? std::vector<double>{1, 3, 10} : std::vector<double>{1, 3, 4, 10};
  // The running sum is the last operand and has no port of its own: the function is handed the
  // state that the hardware would hold. The leading 1 is the accumulate input.
  EXPECT_EQ(unitResult(unit, operands, 23), accOnly ? 13.0 : 22.0);
}

// Takes only the unit, so the table can name it directly where other rows need a lambda to fix
// their flags.
void expectFoldedALU(CFuncUnit* unit) {
  auto* alu = dynamic_cast<CFPFoldedALUNR*>(unit);
  ASSERT_NE(alu, nullptr);
  EXPECT_EQ(alu->GetFuType(), CFuncUnit::FU_FPFOLDEDALUNR);
  for (int port : {CFPFoldedALUNR::I_X, CFPFoldedALUNR::I_Y})
    EXPECT_EQ(describeUnitPort(alu->getInPort(port)), "ieee 8 23");
  // The operation is chosen by an unsigned 3-bit number; the calls below use 3 for the division
  // and 2 for the square root.
  EXPECT_EQ(describeUnitPort(alu->getInPort(CFPFoldedALUNR::I_S)), "fxp 3 0 0");
  EXPECT_EQ(describeUnitPort(alu->getInPort(CFPFoldedALUNR::I_N)), "fxp 1 0 0");
  EXPECT_EQ(describeUnitPort(alu->getOutPort(CFPFoldedALUNR::O_R)), "ieee 8 23");
  // x, y, the operation and the start: 6 / 3, the square root of 6.25.
  EXPECT_EQ(unitResult(unit, {6.0, 3.0, 3.0, 1.0}, 23), 2.0);
  // The square root has one argument, given here for both x and y. 6.25 and 2.5 are exact in
  // binary, so they can be compared for equality.
  EXPECT_EQ(unitResult(unit, {6.25, 6.25, 2.0, 1.0}, 23), 2.5);
}

TEST_F(ArithforgeOperatorCases, AdderAndAccumulatorOperators) {
  const std::vector<std::string> twoIn = {"a ieee 8 23", "b ieee 8 23"}, oneOut = {"q ieee 8 23"};
  // For the expert adder the three numbers after the widths are the tie, the architecture and the
  // degrade flag, as the arguments to expectAdder show: "0 1 1" expects tie 0, architecture 1 and
  // a degraded adder. The plain adder takes its tie from the rounding setting instead, 0 by
  // default and 1 after "-correctRounding".
  const std::vector<CaseRow> rows = {
      {{"FPAdd", "8", "23"}, 15, "FPAdd", "single path", twoIn, oneOut, "fpAddTest", "fpAddTestBench",
       [](CFuncUnit* u) { expectAdder(u, true, 0, 0, false, false); }},
      {{"-correctRounding", "FPAdd", "8", "23"}, 15, "FPAdd", "single path", twoIn, oneOut, "fpAddTest",
       "fpAddTestBench", [](CFuncUnit* u) { expectAdder(u, false, 1, 0, false, false); }},
      {{"FPSub", "8", "23"}, 15, "FPSub", "single path", twoIn, oneOut, "fpSubTest", "fpSubTestBench",
       [](CFuncUnit* u) { expectAdder(u, true, 0, 0, false, true); }},
      // The expert adder passes what it reads and reports its own name.
      {{"-correctRounding", "FPAddExpert", "8", "23", "1", "0", "0"}, 15, "FPAddExpert", "single path", twoIn, oneOut,
       "fpAddTest", "fpAddTestBench", [](CFuncUnit* u) { expectAdder(u, false, 1, 0, false, false); }},
      {{"FPAddExpert", "8", "23", "0", "1", "0"}, 15, "FPAddExpert", "dual path", twoIn, oneOut, "fpAddTest",
       "fpAddTestBench", [](CFuncUnit* u) { expectAdder(u, true, 0, 1, false, false); }},
      {{"-correctRounding", "FPAddExpert", "8", "23", "0", "1", "1"}, 15, "FPAddExpert", "dual path", twoIn, oneOut,
       "fpAddTest", "fpAddTestBench", [](CFuncUnit* u) { expectAdder(u, false, 0, 1, true, false); }},
      {{"FPMultAcc", "8", "23"}, 26, "FPMultAcc", "hard DSP", {"acc fxp 1 0 0", "a ieee 8 23", "b ieee 8 23"}, oneOut,
       "fpMultAccTest", "fpMultAccTestBench", [](CFuncUnit* u) { expectAccumulator(u, false); }},
      {{"FPMultAdd", "11", "52"}, 27, "FPMultAdd", "multadd", {"a ieee 11 52", "b ieee 11 52", "c ieee 11 52"},
       {"q ieee 11 52"}, "fpMultAddTest", "fpMultAddTestBench", [](CFuncUnit* u) { expectMultiplyAdd(u, false); }},
      {{"FPMultSub", "11", "52"}, 28, "FPMultSub", "multsub", {"a ieee 11 52", "b ieee 11 52", "c ieee 11 52"},
       {"q ieee 11 52"}, "fpMultAddTest", "fpMultAddTestBench", [](CFuncUnit* u) { expectMultiplyAdd(u, true); }},
      {{"-correctRounding", "FPMultAdd", "11", "52"}, 27, "FPMultAdd", "multadd",
       {"a ieee 11 52", "b ieee 11 52", "c ieee 11 52"}, {"q ieee 11 52"}, "fpMultAddTest", "fpMultAddTestBench",
       [](CFuncUnit* u) { expectMultiplyAdd(u, false, false); }},
      {{"-correctRounding", "FPMultSub", "11", "52"}, 28, "FPMultSub", "multsub",
       {"a ieee 11 52", "b ieee 11 52", "c ieee 11 52"}, {"q ieee 11 52"}, "fpMultAddTest", "fpMultAddTestBench",
       [](CFuncUnit* u) { expectMultiplyAdd(u, true, false); }},
      {{"FPAccHard", "8", "23"}, 29, "FPAccHard", "hard DSP", {"acc fxp 1 0 0", "a ieee 8 23"}, oneOut, "fpAccTest",
       "fpAccTestBench", [](CFuncUnit* u) { expectAccumulator(u, true); }},
      {{"FPFoldedALUNR", "8", "23"}, 78, "FPFoldedALUNR", "NewtonRaphson",
       {"x ieee 8 23", "y ieee 8 23", "op fxp 3 0 0", "n fxp 1 0 0"}, {"r ieee 8 23"}, "fpFoldedALUTest",
       "fpFoldedALUTestBench", expectFoldedALU},
  };
  for (const CaseRow& row : rows) {
    SCOPED_TRACE(row.args.front() + " " + row.args.back());
    const ReadRun r = readLine(row.args);
    // A stop value means the line was refused. The test ends here in that case, since what follows
    // relies on a run with models and units.
    ASSERT_FALSE(r.stop.has_value()) << r.printed;
    ClassicRun& run = *r.run;
    EXPECT_EQ(run.settings.componentKind, row.kind);
    EXPECT_EQ(run.settings.operatorName, row.operatorName);
    EXPECT_EQ(run.settings.methodText, row.method);
    // The format is told from the last argument: only the double precision rows end in "52". The
    // expert rows end in a flag and fall to (8,23) like the rest, so a row in a third format would
    // need another rule here.
    const int wE = row.args.back() == "52" ? 11 : 8;
    EXPECT_EQ(run.settings.exponentWidth, wE);
    EXPECT_EQ(run.settings.fractionWidth, wE == 11 ? 52 : 23);
    EXPECT_EQ(describePorts(run.inputs), row.inputs);
    EXPECT_EQ(describePorts(run.outputs), row.outputs);
    // The case changes no setting of the run besides its own.
    EXPECT_EQ(run.testing.component, 0);
    // No error bound is present at this stage; the rounding test below finds one after a complete
    // run.
    EXPECT_TRUE(run.testing.errors.empty());

    // These must hold before the loop, which dereferences both pointers.
    ASSERT_NE(run.unitModel, nullptr);
    ASSERT_NE(run.testBenchModel, nullptr);
    EXPECT_EQ(run.unitModel->GetName(), "topModel");
    EXPECT_EQ(run.testBenchModel->GetName(), "topModelTest");
    // The test bench model has the same ports as the unit's model, so one pair of lists serves
    // both.
    for (CSynthSingleEntity* model : {run.unitModel, run.testBenchModel}) {
      EXPECT_EQ(model->getSynthesisStyle(), 1);
      EXPECT_EQ(model->getWrapperType(), WRAPPER_NONE);
      EXPECT_EQ(describePorts(model->getInputPorts()), row.inputs);
      EXPECT_EQ(describePorts(model->getOutputPorts()), row.outputs);
    }
    ASSERT_NE(run.unit, nullptr);
    ASSERT_NE(run.testBenchUnit, nullptr);
    EXPECT_EQ(run.unit->GetName(), row.unitName);
    EXPECT_EQ(run.testBenchUnit->GetName(), row.testBenchUnitName);
    // Compares addresses, which catches a unit attached to the other model even when its name is
    // right.
    EXPECT_EQ(run.unit->GetModel(), run.unitModel);
    EXPECT_EQ(run.testBenchUnit->GetModel(), run.testBenchModel);
    row.checkUnit(run.unit);
    row.checkUnit(run.testBenchUnit);
  }
}

// The case reads the rounding setting when it runs: "-correctRounding"
// after the operator leaves a faithful adder whose completed bound is 0.5.
TEST_F(ArithforgeOperatorCases, RoundingSettingAfterTheOperator) {
  ReadRun r;
  // Unlike the table above, this takes the line through to its exit status, so that the settings
  // are completed; "-noFileGenerate" keeps it from writing files.
  const int status = arithforge_flow_test::runLine(r, {"FPAdd", "8", "23", "-correctRounding", "-noFileGenerate"});
  EXPECT_EQ(status, 0) << r.printed;
  // Faithful with tie 0: the adder was made when its name was read and keeps that choice, although
  // the run's own settings below now say otherwise.
  expectAdder(r.run->unit, true, 0, 0, false, false);
  EXPECT_FALSE(r.run->testing.faithful);
  EXPECT_EQ(r.run->options().getOptionValue(floatOption::faithfulRes), 0);
  // The bound appears in both the test settings and the options. 0.5 is exact in a float, so
  // equality is a fair test.
  EXPECT_EQ(r.run->testing.errors, std::vector<float>{0.5f});
  EXPECT_EQ(r.run->options().errors, std::vector<float>{0.5f});
}

// Copies the bytes because reading a float through an integer pointer is undefined behaviour.
// Unlike a comparison of values, the bits tell -0 from +0; 1.0f gives 0x3f800000.
std::uint32_t fmaBitsOf(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The inverse of fmaBitsOf.
float fmaFloatOf(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The bits of a (8,23) result: one pattern for every NaN.
std::uint32_t fmaCanonical(std::uint32_t bits) { return std::isnan(fmaFloatOf(bits)) ? 0x7fc00000u : bits; }

// With "-correctRounding" (and subnormals) the multiply-add and
// multiply-subtract are the machine's fused float operation: the unit's
// model and its made datapath both give fmaf(a, b, c) (c negated for the
// subtraction), rounded to nearest even, on every triple of special values
// and on random bit patterns.
TEST_F(ArithforgeOperatorCases, CorrectlyRoundedMultiplyAddIsTheMachineFma) {
  std::vector<std::uint32_t> special;
  // The magnitudes reach the edges of the format: 2^-140 lies below the smallest normal 2^-126,
  // and 2^64 * 2^64 = 2^128 exceeds the largest float. Subtracting that largest float, 2^128 -
  // 2^104, from the product leaves 2^104, which is found only if the product is not rounded to
  // infinity first.
  for (float v : {0.0f, 1.0f, 1.5f, 3.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                  std::numeric_limits<float>::denorm_min(), std::ldexp(1.0f, -140), std::ldexp(1.0f, 64),
                  std::numeric_limits<float>::infinity()}) {
    special.push_back(fmaBitsOf(v));
    // Negating 0.0f gives -0, so signed zeros are covered too.
    special.push_back(fmaBitsOf(-v));
  }
  // One NaN is enough, since fmaCanonical maps every NaN result to this same pattern.
  special.push_back(0x7fc00000u);
  std::vector<std::array<std::uint32_t, 3>> vectors;
  // Ten magnitudes with both signs and the NaN are 21 values, so this makes 21^3 = 9261 triples.
  for (std::uint32_t a : special)
    for (std::uint32_t b : special)
      for (std::uint32_t c : special) vectors.push_back({a, b, c});
  // A fixed seed makes the vectors repeat from run to run, so a failing triple can be found again.
  std::mt19937 random(49);
  for (int k = 0; k < 3000; ++k) {
    // Random fields, with exponents near each other so that sums cancel.
    std::array<std::uint32_t, 3> v{};
    // The mask keeps the sign and the 23 fraction bits and clears the exponent field, which is
    // then set to 120 to 135. With the bias of 127 these are magnitudes from 2^-7 to just under
    // 2^9.
    for (std::uint32_t& x : v) x = (random() & 0x807fffffu) | ((120u + random() % 16u) << 23);
    vectors.push_back(v);
    vectors.push_back({static_cast<std::uint32_t>(random()), static_cast<std::uint32_t>(random()),
                       static_cast<std::uint32_t>(random())});
  }
  for (const char* name : {"FPMultAdd", "FPMultSub"}) {
    SCOPED_TRACE(name);
    const bool subtract = std::string(name) == "FPMultSub";
    ReadRun r;
    // The options stand before the operator because its case reads the rounding setting as it
    // runs; given later, "-correctRounding" would leave a faithful unit.
    ASSERT_EQ(arithforge_flow_test::runLine(
                  r, {"-correctRounding", "-subnormals", "1", "-noFileGenerate", name, "8", "23"}),
              0)
        << r.printed;
    // The exact comparison below holds only for correct rounding, so both units are checked for it
    // first.
    for (CFuncUnit* unit : {r.run->unit, r.run->testBenchUnit}) {
      auto* fma = dynamic_cast<CFloatMultAdd*>(unit);
      ASSERT_NE(fma, nullptr);
      EXPECT_FALSE(fma->isFaithful());
    }
    // The function is taken from the test bench unit and the datapath from the unit's model, so
    // each side of the run is exercised.
    auto* model = dynamic_cast<CFuncUnitFunctionInterface*>(r.run->testBenchUnit);
    mqx::Evaluator datapath(*r.run->unitModel);
    // The three inputs are a, b and c in that order, which the setInput calls below rely on.
    ASSERT_EQ(datapath.numInputs(), 3);
    for (const std::array<std::uint32_t, 3>& v : vectors) {
      const float a = fmaFloatOf(v[0]), b = fmaFloatOf(v[1]), c = fmaFloatOf(v[2]);
      // Negating c is exact, so fmaf still rounds only once, and a * b - c is obtained from the
      // same call.
      const std::uint32_t want = fmaCanonical(fmaBitsOf(std::fmaf(a, b, subtract ? -c : c)));
      std::vector<NumValue> in, out;
      for (std::uint32_t x : v) {
        // 24 bits hold the 23 fraction bits and the leading bit.
        in.push_back(NumValue(NumValue::allocateMPFR(24)));
        mqx::unpackFloat(in.back().fp, simulation::MPZ(static_cast<long>(x)), 8, 23, false, true);
      }
      std::uint32_t fromFunction = 0;
      {
        // MPFR's exponent range is state shared by its calls, not part of a value. The range
        // object therefore has a block of its own around the calls that compute and pack an (8,23)
        // result with subnormals.
        mqx::MPFRExponentRange range;
        range.setFor(8, 23, true);
        model->Function(out, in, {24u}, {MPFR_RNDN}, true);
        fromFunction = fmaCanonical(static_cast<std::uint32_t>(
            mpz_get_ui(packFloatingPointToMPZ(out.at(0).fp, 8, 23, false, true).get())));
      }
      // Released before the assertions, which leave the test on a mismatch and would otherwise
      // skip this.
      for (NumValue& x : in) NumValue::releaseMPFR(x.fp);
      for (NumValue& x : out) NumValue::releaseMPFR(x.fp);
      // The datapath takes the raw bit patterns, not the unpacked values. All inputs are set
      // before evaluate, and the output is read after it.
      for (int i = 0; i < 3; ++i) datapath.setInput(i, static_cast<long>(v[static_cast<std::size_t>(i)]));
      datapath.evaluate();
      const std::uint32_t fromDatapath = fmaCanonical(static_cast<std::uint32_t>(mpz_get_ui(datapath.output(0))));
      // Stops at the first mismatch and prints the operands in hexadecimal, ready to be turned
      // back into floats.
      ASSERT_EQ(fromFunction, want) << std::hex << v[0] << " " << v[1] << " " << v[2];
      ASSERT_EQ(fromDatapath, want) << std::hex << v[0] << " " << v[1] << " " << v[2];
    }
  }
}

// "-name" names both models, whatever operator follows; the wrapper kind
// and the options record reach both.
TEST_F(ArithforgeOperatorCases, ModelNamesAndWrapper) {
  const ReadRun r = readLine({"-name", "core", "-wrapperOut", "FPMultAdd", "8", "23"});
  ASSERT_FALSE(r.stop.has_value());
  EXPECT_EQ(r.run->unitModel->GetName(), "core");
  EXPECT_EQ(r.run->testBenchModel->GetName(), "coreTest");
  EXPECT_EQ(r.run->unitModel->getWrapperType(), WRAPPER_OUTPUTS);
  EXPECT_EQ(r.run->testBenchModel->getWrapperType(), WRAPPER_OUTPUTS);
  // Compares addresses: the models refer to the run's own options record, so an option changed
  // later is seen through them as well.
  EXPECT_EQ(&r.run->unitModel->GetOptions(), &r.run->options());
  EXPECT_EQ(&r.run->testBenchModel->GetOptions(), &r.run->options());
}

// All operator names are known, once each, in their order of comparison
// (what each answers: operator_rows_test.cpp).
TEST_F(ArithforgeOperatorCases, EveryOperatorName) {
  const std::vector<std::string>& names = operatorNames();
  // The count is fixed on purpose of comparison with the table: adding or removing an operator
  // means changing it here.
  ASSERT_EQ(names.size(), 123u);
  EXPECT_EQ(names.front(), "FXPSin");
  EXPECT_EQ(names.back(), "FXPDivS");
  // A set drops repeated names, so equal sizes mean that there are none.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  // The names are the operator table's, by the places of its column: each
  // place once, from 1 (a place given twice or skipped would move names).
  std::set<int> places;
  for (const OperatorTableRow& row : operatorTable()) {
    places.insert(row.compared);
    // Places count from 1 and the list from 0, so place 1 is names[0]. A place outside the list
    // makes at throw.
    EXPECT_EQ(names.at(static_cast<std::size_t>(row.compared - 1)), row.name);
  }
  // As many different places as rows, the least being 1 and the greatest the number of rows, can
  // only be 1 to that number without a gap.
  EXPECT_EQ(places.size(), operatorTable().size());
  EXPECT_EQ(*places.begin(), 1);
  EXPECT_EQ(*places.rbegin(), static_cast<int>(operatorTable().size()));
  for (const char* name :
       {"FPAdd", "FPSub", "FPAddExpert", "FPMultAcc", "FPMultAdd", "FPMultSub", "FPAccHard", "FPFoldedALUNR"})
    EXPECT_TRUE(isOperatorBuilt(name)) << name;
  // Names are matched with their case.
  EXPECT_FALSE(isOperatorBuilt("fpadd"));
}

// One command line builds one operator: a second name is refused and the
// first operator's models stay as they were.
TEST_F(ArithforgeOperatorCases, SecondOperatorIsRefused) {
  // The second name may be another adder, the same operator again or one with a single input;
  // repeating the first name is refused as well.
  for (const std::string& second : std::vector<std::string>{"FPSub", "FPAdd", "FPSqrt"}) {
    const ReadRun r = readLine({"FPAdd", "8", "23", second, "8", "23"});
    EXPECT_EQ(r.stop, -1) << second;
    EXPECT_EQ(r.printed, "    A second operator '" + second + "' follows 'FPAdd': one command line builds one operator\n");
    // Still the two inputs of the first adder: the refused operator has added none of its own.
    EXPECT_EQ(r.run->inputs.size(), 2u);
    EXPECT_EQ(r.run->unit->GetName(), "fpAddTest");
  }
}

// Floating-point widths outside 2-30 (exponent) and 1-112 (fraction), or
// an operator's narrower range, are refused before any model is made.
TEST_F(ArithforgeOperatorCases, FloatingPointWidths) {
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // The values lie one step outside each limit: 1 and 31 for the exponent, 0 and 113 for the
  // fraction. The last row has a width that is no number at all.
  const std::vector<Row> rows = {
      {{"FPAdd", "1", "23"}, "    Operator 'FPAdd' needs an exponent width from 2 to 30, got 1\n"},
      {{"FPSub", "31", "23"}, "    Operator 'FPSub' needs an exponent width from 2 to 30, got 31\n"},
      {{"FPMultAdd", "8", "0"}, "    Operator 'FPMultAdd' needs a fraction width from 1 to 112, got 0\n"},
      {{"FPAccHard", "8", "113"}, "    Operator 'FPAccHard' needs a fraction width from 1 to 112, got 113\n"},
      // The range reduction's table of an entry per exponent.
      {{"FPRangeReduction", "17", "23"},
       "    Operator 'FPRangeReduction' needs an exponent width (its table of 2^(wE - 1) entries and more within "
       "65536) from 2 to 16, got 17\n"},
      {{"FPAddExpert", "x", "23", "1", "0", "0"}, "    The value 'x' of operator 'FPAddExpert' is not a whole number\n"},
  };
  for (const Row& row : rows) {
    const ReadRun r = readLine(row.args);
    EXPECT_EQ(r.stop, -1) << row.message;
    // Compares the whole output, so the refusal must be the only thing printed.
    EXPECT_EQ(r.printed, row.message);
    EXPECT_EQ(r.run->unitModel, nullptr);
    EXPECT_TRUE(r.run->inputs.empty());
  }
  // The limits themselves are accepted: the smallest format (2,1), the largest (30,112), and the
  // range reduction at 16, where 2^(16 - 1) = 32768 table entries stay within 65536.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"FPAdd", "2", "1"}, std::vector<std::string>{"FPMultSub", "30", "112"},
        std::vector<std::string>{"FPRangeReduction", "16", "105"}}) {
    const ReadRun r = readLine(args);
    EXPECT_FALSE(r.stop.has_value()) << r.printed;
  }
}

} // namespace
