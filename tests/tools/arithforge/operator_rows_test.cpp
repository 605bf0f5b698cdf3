// The operator cases built from rows on the generation layer's units and
// the accumulator: for every row, the machine-readable report of
// "-printMachineReadable -noFileGenerate" (name, method, every port line),
// the component code, both units with their constructor arguments (through
// their accessors or their Function); the rounding flags taken when the
// case runs; the refusals of arguments before any model is made; and the
// names of the command line with what each answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include <gmpxx.h>
#include <mpfr.h>

#include "classic_flow_test_support.h"
#include "cmd_tools/operator_rows.h"
#include "mqx_common/float_acc.h"
#include "mqx_common/units.h"
#include "nomora/framework/core_makeup.h"

namespace {

using arithforge_flow_test::describeUnitPort;
using arithforge_flow_test::readLine;
using arithforge_flow_test::reportLines;
using arithforge_flow_test::ReadRun;

// Checks operator cases from the command line to the units they place, one table row or argument
// list at a time. The tests either carry a whole line out with runLine, which gives a status and
// the printed text, or stop after reading it with readLine, which leaves the units ready but the
// models not yet generated. What they then look at hangs off the ClassicRun: its settings, its
// port lists, and a unit and a test-bench unit, each in a model of its own. Both units are held to
// the same expectations, since the test-bench one is the reference for the test vectors. The
// helpers below compare port formats as text and evaluate a unit numerically through its Function.
class ArithforgeOperatorRows : public arithforge_flow_test::ClassicFlowTest {};

// The unit's first result for the operand values, as a double.
double result(CFuncUnit* unit, const std::vector<double>& operands, unsigned precision = 200) {
  // The unit has to implement CFuncUnitFunctionInterface; the helper is meant for units whose
  // arithmetic can be evaluated without generating anything.
  auto* model = dynamic_cast<CFuncUnitFunctionInterface*>(unit);
  std::vector<NumValue> in, out;
  for (double v : operands) in.push_back(arithforge_test::heapValue(v, 64));
  // One precision and one rounding mode are passed, for the single result that is read back. The
  // floating-point cases pass 24, the significand width of an (8,23) number, so the result shows
  // the rounding they check; the fixed-point cases keep the default of 200, far wider than their
  // results, so only the unit's own cut is seen.
  model->Function(out, in, {precision}, {MPFR_RNDN}, false);
  // The value has to be copied into a double before the release below, which gives up the number
  // it is read from.
  const double r = mpfr_get_d(out.at(0).fp, MPFR_RNDN);
  // The MPFR numbers of the operands and of the results are both released here, so a caller gets a
  // plain double and owns nothing.
  for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
  for (NumValue& v : out) NumValue::releaseMPFR(v.fp);
  return r;
}

// One command line and what it must produce. For the fixed-point constant multipliers (kind 8) the
// report leaves out the output line, because its format is only known once the unit has computed
// it; the test adds that line itself.
struct RowCase {
  std::vector<std::string> args;
  componentType kind;
  // The report lines "@name", "@method", "@inPort" and "@outPort", in order.
  std::vector<std::string> report;
  // The names are compared with GetName() of the two units, which differ within a row: "constMult"
  // for the unit, "constMultTest" for its test-bench twin.
  std::string unitName, testBenchUnitName;
  // Called twice per row, first with the run's unit and then with its test-bench unit, so a check
  // must hold for both and must use the unit it is handed. The run is passed for what belongs to
  // neither, such as port names and settings.
  std::function<void(ClassicRun&, CFuncUnit*)> checkUnit;
};

// Casts a unit to its concrete class. A wrong class records a failure and gives null but does not
// end the test, because the ASSERT macros cannot be used in a function that returns a value;
// callers that go on to read several properties therefore assert the pointer again.
template <typename T> T* as(CFuncUnit* unit) {
  auto* typed = dynamic_cast<T*>(unit);
  EXPECT_NE(typed, nullptr);
  return typed;
}

// Compares only the ports that are listed, by port number, so an empty list leaves that direction
// unchecked. The texts are those of describeUnitPort, where a single-precision port reads "ieee 8
// 23", not the "fpieee 8 23" of the printed report.
void expectPorts(CFuncUnit* unit, const std::vector<std::pair<int, std::string>>& in,
                 const std::vector<std::pair<int, std::string>>& out) {
  for (const auto& [port, format] : in) EXPECT_EQ(describeUnitPort(unit->getInPort(port)), format) << "input " << port;
  for (const auto& [port, format] : out) EXPECT_EQ(describeUnitPort(unit->getOutPort(port)), format) << "output " << port;
}

// A fixed-point constant multiplier: the list's output, both models'
// output lists and both units' O_R carry the format the unit computed; its
// Function gives the product with the constant.
void expectConstantMultiplier(ClassicRun& run, CFuncUnit* unit, double constant, int precOut, const std::string& in,
                              double operand) {
  auto* multiplier = as<CFxPConstMult>(unit);
  ASSERT_NE(multiplier, nullptr);
  // The format is taken from the run's unit even when the unit under check is the test-bench one.
  // That way the second call also proves that both units agree on the output format.
  const vorsk::FixedPoint* format = as<CFxPConstMult>(run.unit)->getOutputFormat();
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->width(), precOut);
  const std::string q = "fxp " + std::to_string(format->width()) + " " + std::to_string(format->fraction()) + " " +
                        (format->sign() ? "1" : "0");
  // The expected output text is built from the computed format, as width, fraction bits and sign
  // flag, so the row need not spell out a format that depends on the constant.
  expectPorts(unit, {{CFxPConstMult::I_X, in}}, {{CFxPConstMult::O_R, q}});
  // Both models must list exactly one output, named "q", with the computed format. A list left at
  // some earlier or default format would make the entity disagree with the unit inside it.
  for (CSynthSingleEntity* model : {run.unitModel, run.testBenchModel}) {
    ASSERT_EQ(model->getOutputPorts().size(), 1u);
    EXPECT_EQ(model->getOutputPorts()[0].name, "q");
    const vorsk::FixedPoint* listed = model->getOutputPorts()[0].asFixedPoint();
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->width(), format->width());
    EXPECT_EQ(listed->fraction(), format->fraction());
    EXPECT_EQ(listed->sign(), format->sign());
    EXPECT_EQ(model->GetOutputUnits().size(), 1u);
  }
  const CFuncUnit::Port* x = unit->getInPort(CFxPConstMult::I_X);
  // Scales the operand to the integer the port carries: -77.3125 with 8 fraction bits is -19792,
  // and 63.9375 with 4 fraction bits is 1023, the greatest 10-bit value. The conversion to
  // mpz_class drops any remaining fraction, so an operand has to lie on the port's grid.
  const mpz_class xInteger(std::ldexp(operand, x->getWF()));
  // The expected product is an integer counted in units of the output's last place. The final
  // false asks for a plain cut, with no half unit added before it.
  const mpz_class want = arithforge_flow_test::constantMultiplierProduct(xInteger, x->getWF(), constant, precOut,
                                                                         format->fraction(), false);
  // Dividing by 2^fraction turns the integer back into a value. The outputs here are at most 12
  // bits wide, so the double holds them exactly and the comparison needs no tolerance.
  EXPECT_EQ(result(unit, {operand}), std::ldexp(want.get_d(), -format->fraction())) << operand;
}

// Runs each row as a full command line, then compares the report, the component kind, the unit
// names and the unit's own properties. A new operator is covered by adding a row; the loop at the
// end needs a change only if part of the report cannot be written down beforehand.
TEST_F(ArithforgeOperatorRows, LayerUnitAndAccumulatorRows) {
  const std::string single = "fpieee 8 23";
  // These build the report's port lines in its exact spelling, "@" at both ends included, so that
  // in(0, single) gives "@inPort 0 fpieee 8 23@".
  auto in = [](int k, const std::string& f) { return "@inPort " + std::to_string(k) + " " + f + "@"; };
  auto out = [](int k, const std::string& f) { return "@outPort " + std::to_string(k) + " " + f + "@"; };
  const std::vector<RowCase> rows = {
      // The shifter: ports given widths only, taking sign and binary point
      // from the model's ports when it is made; a registered output.
      {{"RightShiftNoSticky", "16", "15", "1"}, 1,
       {"@name RightShiftNoSticky@", "@method na@", in(0, "fxp 16 0 1"), in(1, "fxp 5 0 0"), out(0, "fxp 16 0 1")},
       "rightShiftTest", "rightShiftTestBench",
       [](ClassicRun&, CFuncUnit* u) {
         auto* shifter = as<CBarrelShift>(u);
         ASSERT_NE(shifter, nullptr);
         EXPECT_EQ(shifter->getMode(), 0);
         // The shift port is one bit wider than the greatest shift needs: 15 fits in 4 bits and
         // gets a 5-bit port, and in the row with a greatest shift of 3, which fits in 2 bits, the
         // port has 3.
         EXPECT_EQ(shifter->getMaxShift(), 15);
         EXPECT_TRUE(u->getOutPort(CBarrelShift::O_Q)->registerOutput);
         expectPorts(u, {{CBarrelShift::I_A, "fxp 16 0 1"}, {CBarrelShift::I_B, "fxp 5 0 0"}},
                     {{CBarrelShift::O_Q, "fxp 16 0 1"}});
         // A signed input shifts arithmetically: -8 moved right by 2 keeps its sign and gives -2.
         EXPECT_EQ(result(u, {-8, 2}), -2);
       }},
      {{"RightShiftNoSticky", "16", "15", "0"}, 1,
       {"@name RightShiftNoSticky@", "@method na@", in(0, "fxp 16 0 0"), in(1, "fxp 5 0 0"), out(0, "fxp 16 0 0")},
       "rightShiftTest", "rightShiftTestBench",
       [](ClassicRun&, CFuncUnit* u) {
         expectPorts(u, {{CBarrelShift::I_A, "fxp 16 0 0"}}, {{CBarrelShift::O_Q, "fxp 16 0 0"}});
         // 65528 is the same 16-bit pattern as the -8 of the signed row, but read as unsigned it
         // fills with zeros: 65528 / 4 = 16382. The two rows together show that the sign argument
         // decides the fill.
         EXPECT_EQ(result(u, {65528, 2}), 16382);
       }},
      {{"RightShiftNoSticky", "6", "3", "0"}, 1,
       {"@name RightShiftNoSticky@", "@method na@", in(0, "fxp 6 0 0"), in(1, "fxp 3 0 0"), out(0, "fxp 6 0 0")},
       "rightShiftTest", "rightShiftTestBench",
       [](ClassicRun&, CFuncUnit* u) { EXPECT_EQ(as<CBarrelShift>(u)->getMaxShift(), 3); }},
      // Truncated multipliers: fractions, signed fractions and the expert
      // product format.
      {{"FXPTruncMult", "16", "16", "16"}, 7,
       {"@name FXPTruncMult@", "@method default@", in(0, "fxp 16 16 0"), in(1, "fxp 16 16 0"), out(0, "fxp 16 16 0")},
       "truncMultTest", "truncMultTestBench",
       [](ClassicRun&, CFuncUnit* u) {
         ASSERT_NE(as<CFxPTruncMult>(u), nullptr);
         expectPorts(u, {{CFxPTruncMult::I_A, "fxp 16 16 0"}, {CFxPTruncMult::I_B, "fxp 16 16 0"}},
                     {{CFxPTruncMult::O_Q, "fxp 16 16 0"}});
         // 0.75 * (1 - 2^-16), floored at 2^-16.
         EXPECT_EQ(result(u, {0.75, 1 - std::ldexp(1, -16)}), std::ldexp(std::floor(0.75 * 65535), -16));
       }},
      {{"FXPTruncMultSigned", "16", "16", "16"}, 7,
       {"@name FXPTruncMult@", "@method default@", in(0, "fxp 16 15 1"), in(1, "fxp 16 15 1"), out(0, "fxp 16 15 1")},
       "truncMultTest", "truncMultTestBench",
       [](ClassicRun&, CFuncUnit* u) {
         // The negative operand tells a floor from a cut towards zero, which would give -1 in the
         // last place instead of -2.
         EXPECT_EQ(result(u, {-0.5, std::ldexp(3, -15)}), std::ldexp(-2, -15));  // floor(-1.5) at 2^-15
       }},
      {{"FXPTruncMultExpert", "16", "15", "1", "16", "15", "1", "16"}, 7,
       {"@name FXPTruncMult@", "@method default@", in(0, "fxp 16 15 1"), in(1, "fxp 16 15 1"), out(0, "fxp 16 15 1")},
       "truncMultTest", "truncMultTestBench",
       [](ClassicRun&, CFuncUnit* u) { expectPorts(u, {}, {{CFxPTruncMult::O_Q, "fxp 16 15 1"}}); }},
      // precOut equal to the product's width keeps the whole product.
      {{"FXPTruncMultExpert", "16", "16", "0", "16", "16", "0", "32"}, 7,
       {"@name FXPTruncMult@", "@method default@", in(0, "fxp 16 16 0"), in(1, "fxp 16 16 0"), out(0, "fxp 32 32 0")},
       "truncMultTest", "truncMultTestBench",
       [](ClassicRun&, CFuncUnit* u) {
         // The greatest 16-bit fraction, 65535/65536. Its square is 4294836225 / 2^32, which needs
         // 32 bits and so is exact both in the 32-bit output and in a double; one dropped bit
         // would make the comparison fail.
         const double a = 1 - std::ldexp(1, -16);
         EXPECT_EQ(result(u, {a, a}), a * a);
       }},
      {{"FXPTruncMultExpert", "16", "16", "0", "16", "16", "0", "16"}, 7,
       {"@name FXPTruncMult@", "@method default@", in(0, "fxp 16 16 0"), in(1, "fxp 16 16 0"), out(0, "fxp 16 16 0")},
       "truncMultTest", "truncMultTestBench", [](ClassicRun&, CFuncUnit*) {}},
      {{"FXPTruncMultExpert", "12", "4", "1", "8", "6", "0", "10"}, 7,
       {"@name FXPTruncMult@", "@method default@", in(0, "fxp 12 4 1"), in(1, "fxp 8 6 0"), out(0, "fxp 10 0 1")},
       "truncMultTest", "truncMultTestBench", [](ClassicRun&, CFuncUnit*) {}},
      // Constant multipliers: the output format from the unit.
      {{"FXPConstMult", "12", "0.1", "10"}, 8, {"@name FXPConstMult@", "@method KCM@", in(0, "fxp 12 0 0")},
       "constMult", "constMultTest",
       [](ClassicRun& run, CFuncUnit* u) { expectConstantMultiplier(run, u, 0.1, 10, "fxp 12 0 0", 4095); }},
      {{"FXPConstMultSigned", "12", "-3.7", "10"}, 8, {"@name FXPConstMult@", "@method KCM@", in(0, "fxp 12 0 1")},
       "constMult", "constMultTest",
       [](ClassicRun& run, CFuncUnit* u) { expectConstantMultiplier(run, u, -3.7, 10, "fxp 12 0 1", -2047); }},
      {{"FXPConstMultExpert", "16", "8", "1", "2.5", "12"}, 8, {"@name FXPConstMult@", "@method KCM@",
                                                                 in(0, "fxp 16 8 1")},
       "constMult", "constMultTest",
       [](ClassicRun& run, CFuncUnit* u) { expectConstantMultiplier(run, u, 2.5, 12, "fxp 16 8 1", -77.3125); }},
      {{"FXPConstMultExpert2", "10", "4", "0", "0.3", "9", "0", "5"}, 8, {"@name FXPConstMult@", "@method KCM@",
                                                                           in(0, "fxp 10 4 0")},
       "constMult", "constMultTest",
       [](ClassicRun& run, CFuncUnit* u) { expectConstantMultiplier(run, u, 0.3, 9, "fxp 10 4 0", 63.9375); }},
      // The floating-point constant multiplier holds its constant at wF + 1
      // bits: 0.1 at 24 bits.
      {{"FPConstMult", "8", "23", "0.1"}, 9, {"@name FPConstMult@", "@method KCM@", in(0, single), out(0, single)},
       "constMult", "constMultTest",
       [](ClassicRun&, CFuncUnit* u) {
         auto* multiplier = as<CFPConstMult>(u);
         ASSERT_NE(multiplier, nullptr);
         // Compared with 0.1f widened to double, not with 0.1: at 24 bits the constant differs
         // from the double nearest to 0.1. The (11,52) row below holds 53 bits and so does equal
         // the literal 0.1.
         EXPECT_EQ(multiplier->getConstant(), static_cast<double>(0.1f));
         expectPorts(u, {{CFPConstMult::I_X, "ieee 8 23"}}, {{CFPConstMult::O_R, "ieee 8 23"}});
       }},
      {{"FPConstMult", "11", "52", "0.1"}, 9, {"@name FPConstMult@", "@method KCM@", in(0, "fpieee 11 52"),
                                              out(0, "fpieee 11 52")},
       "constMult", "constMultTest",
       [](ClassicRun&, CFuncUnit* u) { EXPECT_EQ(as<CFPConstMult>(u)->getConstant(), 0.1); }},
      // The dot product: a0, b0, a1, b1, ... on I_A0 + 2k and I_B0 + 2k.
      {{"FPDotProductIEEE", "8", "23", "3"}, 99,
       {"@name FPDotProductIEEE@", "@method default@", in(0, single), in(1, single), in(2, single), in(3, single),
        in(4, single), in(5, single), out(0, single)},
       "fpScalarProduct", "fpScalarProductTest",
       [](ClassicRun& run, CFuncUnit* u) {
         auto* product = as<CFloatScalarProduct>(u);
         ASSERT_NE(product, nullptr);
         EXPECT_EQ(product->getPairs(), 3);
         // The operands of a pair sit on neighbouring ports, so both port numbers step by two from
         // one pair to the next.
         for (int k = 0; k < 3; ++k)
           expectPorts(u, {{CFloatScalarProduct::I_A0 + 2 * k, "ieee 8 23"}, {CFloatScalarProduct::I_B0 + 2 * k,
                                                                               "ieee 8 23"}},
                       {});
         expectPorts(u, {}, {{CFloatScalarProduct::O_Q, "ieee 8 23"}});
         std::vector<std::string> names;
         for (const PortSpec& p : run.inputs) names.push_back(p.name);
         // The order of the names has to follow the interleaved port order, as the operands of the
         // Function call below are given in that same order.
         EXPECT_EQ(names, (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "b2"}));
         // The pairs are (1,2), (3,4) and (5,6): 2 + 12 + 30 = 44. Taking the first three values
         // as one vector and the last three as the other would give 4 + 10 + 18 = 32.
         EXPECT_EQ(result(u, {1, 2, 3, 4, 5, 6}, 24), 44);
       }},
      // Add/subtract: "opSel" and "s"; faithful, ties away from zero.
      {{"FPAddSub", "8", "23"}, 24,
       {"@name FPAddSub@", "@method single path@", in(0, single), in(1, single), in(2, "fxp 1 0 0"), out(0, single)},
       "fpAddSubTest", "fpAddSubTestBench",
       [](ClassicRun& run, CFuncUnit* u) {
         auto* unit = as<CFloatAddSub>(u);
         ASSERT_NE(unit, nullptr);
         // Without -correctRounding on the line the unit gets tie 0, which the next sums make
         // visible.
         EXPECT_EQ(unit->getTie(), 0);
         EXPECT_EQ(run.inputs[2].name, "opSel");
         expectPorts(u, {{CFloatUnit::I_A, "ieee 8 23"}, {CFloatUnit::I_B, "ieee 8 23"}, {CFloatUnit::I_ADD, "fxp 1 0 0"}},
                     {{CFloatUnit::O_Q, "ieee 8 23"}});
         // The third operand selects the operation, 1 for a sum and 0 for a difference. 1 + 2^-24
         // lies exactly halfway between 1 and 1 + 2^-23, so with tie 0 it moves away from zero to
         // the upper one.
         EXPECT_EQ(result(u, {1, std::ldexp(1, -24), 1}, 24), 1 + std::ldexp(1, -23));
         // No rounding takes place here: below 1 the 24-bit numbers are 2^-24 apart, so the
         // difference is representable as it is.
         EXPECT_EQ(result(u, {1, std::ldexp(1, -24), 0}, 24), 1 - std::ldexp(1, -24));
       }},
      {{"FPAddSubExpert", "8", "23", "1", "0", "0"}, 24,
       {"@name FPAddSubExpert@", "@method single path@", in(0, single), in(1, single), in(2, "fxp 1 0 0"), out(0, single)},
       "fpAddSubTest", "fpAddSubTestBench",
       [](ClassicRun& run, CFuncUnit* u) {
         // Here the tie rule comes from the operator's own argument, the 1 after the two widths,
         // and not from a flag before it.
         EXPECT_EQ(as<CFloatAddSub>(u)->getTie(), 1);
         // The select port has another name than in FPAddSub, where it is "opSel", although its
         // position and format are the same.
         EXPECT_EQ(run.inputs[2].name, "s");
         // The same halfway sum as in the FPAddSub row, now with tie 1: it goes to the even
         // neighbour, 1, and not up to 1 + 2^-23.
         EXPECT_EQ(result(u, {1, std::ldexp(1, -24), 1}, 24), 1);
       }},
      {{"FPAddSubExpert", "8", "23", "0", "0", "0"}, 24,
       {"@name FPAddSubExpert@", "@method single path@", in(0, single), in(1, single), in(2, "fxp 1 0 0"), out(0, single)},
       "fpAddSubTest", "fpAddSubTestBench", [](ClassicRun&, CFuncUnit* u) { EXPECT_EQ(as<CFloatAddSub>(u)->getTie(), 0); }},
      {{"FPAddSubExpert", "5", "10", "0", "1", "1"}, 24,
       {"@name FPAddSubExpert@", "@method dual path@", in(0, "fpieee 5 10"), in(1, "fpieee 5 10"), in(2, "fxp 1 0 0"),
        out(0, "fpieee 5 10")},
       "fpAddSubTest", "fpAddSubTestBench", [](ClassicRun&, CFuncUnit*) {}},
      // The expert subtractor is reported under its own name with the
      // adders' code.
      {{"FPSubExpert", "8", "23", "0", "1", "1"}, 15,
       {"@name FPSubExpert@", "@method dual path@", in(0, single), in(1, single), out(0, single)}, "fpSubTest",
       "fpSubTestBench",
       [](ClassicRun&, CFuncUnit* u) {
         // The subtractor is built on the adder's class, so what sets it apart has to be read from
         // the unit's properties. The arguments 0, 1, 1 give a faithful, degraded unit of the dual
         // path; the next row's 1, 0, 0 gives tie 1, the single path and no degrading.
         auto* adder = as<CFloatAdd>(u);
         ASSERT_NE(adder, nullptr);
         EXPECT_EQ(adder->getVariant(), 2);
         EXPECT_TRUE(adder->isFaithful());
         EXPECT_EQ(adder->getTie(), 0);
         EXPECT_EQ(adder->getArchitecture(), 1);
         EXPECT_TRUE(adder->isDegraded());
         EXPECT_TRUE(adder->isSubtract());
         expectPorts(u, {{CFloatAdd::I_X, "ieee 8 23"}, {CFloatAdd::I_Y, "ieee 8 23"}}, {{CFloatAdd::O_R, "ieee 8 23"}});
         // There is no select operand, as the subtraction is fixed in the unit: 3 - 5 = -2, where
         // a sum would be 8.
         EXPECT_EQ(result(u, {3, 5}, 24), -2);
       }},
      {{"FPSubExpert", "8", "23", "1", "0", "0"}, 15,
       {"@name FPSubExpert@", "@method single path@", in(0, single), in(1, single), out(0, single)}, "fpSubTest",
       "fpSubTestBench",
       [](ClassicRun&, CFuncUnit* u) {
         EXPECT_EQ(as<CFloatAdd>(u)->getTie(), 1);
         EXPECT_FALSE(as<CFloatAdd>(u)->isDegraded());
       }},
      // Absolute value and multipliers keep the method text.
      {{"FPAbs", "8", "23"}, 40, {"@name FPAbs@", "@method default@", in(0, single), out(0, single)}, "fpAbsTest",
       "fpAbsTestBench",
       [](ClassicRun&, CFuncUnit* u) {
         ASSERT_NE(as<CFloatAbs>(u), nullptr);
         expectPorts(u, {{CFloatAbs::I_X, "ieee 8 23"}}, {{CFloatAbs::O_R, "ieee 8 23"}});
         // Function takes the value itself, not its bit pattern, so -2.5 is passed as a plain
         // number.
         EXPECT_EQ(result(u, {-2.5}, 24), 2.5);
       }},
      {{"FPMul", "8", "23"}, 17, {"@name FPMul@", "@method default@", in(0, single), in(1, single), out(0, single)},
       "fpMulTest", "fpMulTestBench",
       [](ClassicRun&, CFuncUnit* u) {
         // As with FPAddSub, a line without -correctRounding leaves the unit without ties to even.
         EXPECT_FALSE(as<CFloatMult>(u)->isTieEven());
         expectPorts(u, {{CFloatUnit::I_A, "ieee 8 23"}, {CFloatUnit::I_B, "ieee 8 23"}}, {{CFloatUnit::O_Q, "ieee 8 23"}});
         EXPECT_EQ(result(u, {3, -5}, 24), -15);
       }},
      {{"FPMulExpert", "8", "23", "11", "52", "8", "23", "0"}, 18,
       {"@name FPMul@", "@method default@", in(0, single), in(1, "fpieee 11 52"), out(0, single)}, "fpMulTest",
       "fpMulTestBench",
       [](ClassicRun& run, CFuncUnit* u) {
         // The last argument decides the tie rule for the expert multiplier: 0 here gives false,
         // and the 1 of the next row gives true.
         EXPECT_FALSE(as<CFloatMult>(u)->isTieEven());
         expectPorts(u, {{CFloatUnit::I_A, "ieee 8 23"}, {CFloatUnit::I_B, "ieee 11 52"}},
                     {{CFloatUnit::O_Q, "ieee 8 23"}});
         // The run's widths stay unset.
         EXPECT_EQ(run.settings.exponentWidth, -1);
         EXPECT_EQ(run.settings.fractionWidth, -1);
         // The double-precision operand is taken whole, the product rounded once.
         EXPECT_EQ(result(u, {1 + std::ldexp(1, -23), 1 + std::ldexp(1, -30)}, 24), 1 + std::ldexp(1, -23));
       }},
      {{"FPMulExpert", "5", "10", "5", "10", "8", "23", "1"}, 18,
       {"@name FPMul@", "@method default@", in(0, "fpieee 5 10"), in(1, "fpieee 5 10"), out(0, single)}, "fpMulTest",
       "fpMulTestBench", [](ClassicRun&, CFuncUnit* u) { EXPECT_TRUE(as<CFloatMult>(u)->isTieEven()); }},
      // The accumulator: six ports, no method of its own.
      {{"FPAcc", "8", "23", "-20", "30", "12"}, 14,
       {"@name FPAcc@", "@method default@", in(0, single), in(1, "fxp 1 0 0"), out(0, single), out(1, "fxp 1 0 0"),
        out(2, "fxp 1 0 0"), out(3, "fxp 1 0 0")},
       "fpAccTest", "fpAccTestBench",
       [](ClassicRun& run, CFuncUnit* u) {
         auto* acc = as<CFloatAcc>(u);
         ASSERT_NE(acc, nullptr);
         // The three values arrive in the order of the command line: the least weight of the sum,
         // its greatest weight, then the greatest weight of an input.
         EXPECT_EQ(acc->getLsbA(), -20);
         EXPECT_EQ(acc->getMsbA(), 30);
         EXPECT_EQ(acc->getMaxMSBX(), 12);
         expectPorts(u, {{CFloatAcc::I_X, "ieee 8 23"}, {CFloatAcc::I_NDS, "fxp 1 0 0"}},
                     {{CFloatAcc::O_R, "ieee 8 23"},
                      {CFloatAcc::O_XOVERFLOW, "fxp 1 0 0"},
                      {CFloatAcc::O_XUNDERFLOW, "fxp 1 0 0"},
                      {CFloatAcc::O_ACCOVERFLOW, "fxp 1 0 0"}});
         std::vector<std::string> names;
         // Inputs come before outputs, so one comparison covers the names and their order across
         // both lists.
         for (const PortSpecList* list : {&run.inputs, &run.outputs})
           for (const PortSpec& p : *list) names.push_back(p.name);
         EXPECT_EQ(names, (std::vector<std::string>{"x", "n", "r", "xo", "xu", "ao"}));
         // A start with 2.5 onto a running sum of 10: 2.5.
         EXPECT_EQ(result(u, {2.5, 1, 10, 0}, 24), 2.5);
         // Function takes more operands than the unit has input ports, because the running sum is
         // handed in as the third. With the second operand at 0 the sum goes on, 10 + 2.5 = 12.5,
         // while the 1 of the line above starts afresh and ignores the 10.
         EXPECT_EQ(result(u, {2.5, 0, 10, 0}, 24), 12.5);
       }},
  };
  for (const RowCase& row : rows) {
    // The whole argument list goes into the trace, since several rows share an operator name and
    // differ only in the arguments.
    std::string trace;
    for (const std::string& a : row.args) trace += a + " ";
    SCOPED_TRACE(trace);
    // The flags are placed before the operator and its arguments, and -noFileGenerate keeps the
    // rows from leaving files behind.
    std::vector<std::string> args = {"-printMachineReadable", "-noFileGenerate"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    // A new ReadRun for each row keeps one run's units and settings from reaching the next; the
    // units checked below belong to it and must not be used after the row ends.
    ReadRun r;
    ASSERT_EQ(arithforge_flow_test::runLine(r, args), 0) << r.printed;
    ClassicRun& run = *r.run;
    std::vector<std::string> report = reportLines(r.printed);
    // The constant multipliers' output line comes from the unit.
    if (!run.outputs.empty() && row.report.size() < report.size() && row.kind == 8) {
      const vorsk::FixedPoint* q = run.outputs[0].asFixedPoint();
      ASSERT_NE(q, nullptr);
      // Works on a copy because the table is constant. The added line is written from the run's
      // output list, whose format expectConstantMultiplier later compares with the one the unit
      // computed, so the two checks together close the circle.
      std::vector<std::string> expected = row.report;
      expected.push_back("@outPort 0 fxp " + std::to_string(q->width()) + " " + std::to_string(q->fraction()) + " " +
                         (q->sign() ? "1" : "0") + "@");
      EXPECT_EQ(report, expected);
    } else {
      EXPECT_EQ(report, row.report);
    }
    EXPECT_EQ(run.settings.componentKind, row.kind);
    ASSERT_NE(run.unit, nullptr);
    ASSERT_NE(run.testBenchUnit, nullptr);
    EXPECT_EQ(run.unit->GetName(), row.unitName);
    EXPECT_EQ(run.testBenchUnit->GetName(), row.testBenchUnitName);
    // Each unit has to sit in its own model. A shared model, or one unit used in both places,
    // would leave the test bench comparing a design with itself.
    EXPECT_EQ(run.unit->GetModel(), run.unitModel);
    EXPECT_EQ(run.testBenchUnit->GetModel(), run.testBenchModel);
    EXPECT_NE(run.unit, run.testBenchUnit);
    row.checkUnit(run, run.unit);
    // The same check on the test-bench unit shows that it was built with the same arguments; a
    // difference there would give wrong reference values.
    row.checkUnit(run, run.testBenchUnit);
    for (CSynthSingleEntity* model : {run.unitModel, run.testBenchModel}) {
      EXPECT_EQ(model->getSynthesisStyle(), 1);
      // Both entities must offer as many ports as the run lists, a count that also covers rows
      // whose check looks at only some of the ports.
      EXPECT_EQ(model->getInputPorts().size(), run.inputs.size());
      EXPECT_EQ(model->getOutputPorts().size(), run.outputs.size());
    }
  }
}

// The shifter's ports are given widths only, on both units, with the
// registered-output request; the unit model's entity takes the sign of the
// model's ports when it is made, the test-bench unit before it serves as
// the reference of the test vectors.
TEST_F(ArithforgeOperatorRows, ShifterPortsAreWidths) {
  // readLine builds the units but does not generate, so the ports can be seen before and after the
  // step that completes them.
  ReadRun r = readLine({"RightShiftNoSticky", "16", "15", "1"});
  ASSERT_FALSE(r.stop.has_value()) << r.printed;
  for (CFuncUnit* u : {r.run->unit, r.run->testBenchUnit}) {
    EXPECT_TRUE(u->getInPort(CBarrelShift::I_A)->IsWidthOnly());
    EXPECT_EQ(u->getInPort(CBarrelShift::I_A)->getWidth(), 16);
    EXPECT_TRUE(u->getInPort(CBarrelShift::I_B)->IsWidthOnly());
    EXPECT_EQ(u->getInPort(CBarrelShift::I_B)->getWidth(), 5);
    EXPECT_TRUE(u->getOutPort(CBarrelShift::O_Q)->IsWidthOnly());
    EXPECT_TRUE(u->getOutPort(CBarrelShift::O_Q)->registerOutput);
  }
  // The signs asserted below exist only from here on: until the models are generated the ports
  // carry a width and nothing else.
  ASSERT_EQ(r.run->generate(), 0);
  for (CFuncUnit* u : {r.run->unit, r.run->testBenchUnit}) {
    EXPECT_TRUE(u->getInPort(CBarrelShift::I_A)->isSigned());
    // Only the data input and the output are signed. The shift amount stays unsigned although the
    // operator was asked for signed data, so a large amount is not read as a negative one.
    EXPECT_FALSE(u->getInPort(CBarrelShift::I_B)->isSigned());
    EXPECT_TRUE(u->getOutPort(CBarrelShift::O_Q)->isSigned());
  }
}

// The rounding flags are read when the case runs: "-correctRounding" before
// the operator reaches the unit, after it only the run's settings.
TEST_F(ArithforgeOperatorRows, RoundingFlagsTakenWhenTheCaseRuns) {
  struct Row {
    std::vector<std::string> args;
    bool correct;
  };
  // The three lines differ only in the flag and its place, so the position of -correctRounding
  // alone accounts for the change from tie 1 to tie 0.
  for (const Row& row : {Row{{"-correctRounding", "FPAddSub", "8", "23"}, true},
                         Row{{"FPAddSub", "8", "23", "-correctRounding"}, false},
                         Row{{"-faithfulRounding", "FPAddSub", "8", "23"}, false}}) {
    ReadRun r = readLine(row.args);
    ASSERT_FALSE(r.stop.has_value()) << r.printed;
    for (CFuncUnit* u : {r.run->unit, r.run->testBenchUnit})
      EXPECT_EQ(as<CFloatAddSub>(u)->getTie(), row.correct ? 1 : 0) << row.args.front();
  }
  for (const Row& row : {Row{{"-correctRounding", "FPMul", "8", "23"}, true}, Row{{"FPMul", "8", "23",
                                                                                  "-correctRounding"},
                                                                                 false}}) {
    ReadRun r = readLine(row.args);
    ASSERT_FALSE(r.stop.has_value()) << r.printed;
    EXPECT_EQ(as<CFloatMult>(r.run->unit)->isTieEven(), row.correct);
    // Holds for both rows, also for the one whose unit was built without ties to even: a flag
    // given after the operator still changes the run's options, though it no longer reaches the
    // unit already made.
    EXPECT_EQ(r.run->options().getOptionValue(floatOption::faithfulRes), 0);
  }
  // The operator's own first flag is 0, which by itself gives a faithful unit; -correctRounding in
  // front of it prevails and the unit is not faithful.
  ReadRun expert = readLine({"-correctRounding", "FPSubExpert", "8", "23", "0", "0", "0"});
  ASSERT_FALSE(expert.stop.has_value());
  EXPECT_FALSE(as<CFloatAdd>(expert.run->unit)->isFaithful());
  // With the flag moved behind the operator, the argument 0 stands and the unit stays faithful.
  ReadRun later = readLine({"FPSubExpert", "8", "23", "0", "0", "0", "-correctRounding"});
  ASSERT_FALSE(later.stop.has_value());
  EXPECT_TRUE(as<CFloatAdd>(later.run->unit)->isFaithful());
}

// Arguments the units cannot build are refused before any port or model is
// made, with the operator and the argument named.
TEST_F(ArithforgeOperatorRows, RefusedArguments) {
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // The ranges for FPAcc depend on the arguments before them. With lsbA = 5 a sum of 2 to 1024
  // bits puts msbA between 5 + 1 = 6 and 5 + 1023 = 1028; with lsbA = -20 an input window of 1 to
  // 1024 bits puts maxMSBX between -20 and 1003. The lines with extreme integers check that a
  // value is refused on its own range before it enters a sum or difference that would overflow an
  // int.
  const std::vector<Row> rows = {
      {{"RightShiftNoSticky", "0", "3", "1"}, "Operator 'RightShiftNoSticky' needs a width wIn from 1 to 128, got 0"},
      {{"RightShiftNoSticky", "129", "3", "1"},
       "Operator 'RightShiftNoSticky' needs a width wIn from 1 to 128, got 129"},
      {{"FXPTruncMult", "16", "0", "16"}, "Operator 'FXPTruncMult' needs a precision precInY from 1 to 128, got 0"},
      {{"FXPTruncMultSigned", "16", "16", "200"},
       "Operator 'FXPTruncMultSigned' needs a precision precOut from 1 to 128, got 200"},
      {{"FXPTruncMultExpert", "16", "2000", "1", "16", "15", "1", "16"},
       "Operator 'FXPTruncMultExpert' needs a binary point fA from -1024 to 1024, got 2000"},
      {{"FXPTruncMultExpert", "2147483647", "0", "1", "2147483647", "0", "1", "16"},
       "Operator 'FXPTruncMultExpert' needs a width wA from 1 to 128, got 2147483647"},
      {{"FXPConstMult", "200", "0.1", "10"}, "Operator 'FXPConstMult' needs a precision precInX from 1 to 128, got 200"},
      {{"FXPConstMultSigned", "12", "0.1", "0"},
       "Operator 'FXPConstMultSigned' needs a precision precOut from 1 to 128, got 0"},
      {{"FXPConstMultExpert", "16", "-5000", "1", "0.1", "10"},
       "Operator 'FXPConstMultExpert' needs a binary point f from -1024 to 1024, got -5000"},
      {{"FXPConstMult", "12", "nan", "10"}, "Operator 'FXPConstMult' needs a finite constant, got 'nan'"},
      {{"FXPConstMultExpert2", "16", "8", "1", "-inf", "12", "0", "0"},
       "Operator 'FXPConstMultExpert2' needs a finite constant, got '-inf'"},
      {{"FPConstMult", "8", "23", "1e999"}, "Operator 'FPConstMult' needs a finite constant, got '1e999'"},
      {{"FPConstMult", "1", "23", "0.5"}, "Operator 'FPConstMult' needs an exponent width from 2 to 30, got 1"},
      {{"FPDotProductIEEE", "8", "23", "0"}, "Operator 'FPDotProductIEEE' needs a vector length n from 1 to 64, got 0"},
      {{"FPDotProductIEEE", "8", "23", "65"},
       "Operator 'FPDotProductIEEE' needs a vector length n from 1 to 64, got 65"},
      {{"FPMulExpert", "8", "23", "1", "52", "8", "23", "0"},
       "Operator 'FPMulExpert' needs an exponent width wEB from 2 to 30, got 1"},
      {{"FPMulExpert", "8", "23", "11", "52", "8", "113", "0"},
       "Operator 'FPMulExpert' needs a fraction width wFR from 1 to 112, got 113"},
      {{"FPAddSub", "8", "0"}, "Operator 'FPAddSub' needs a fraction width from 1 to 112, got 0"},
      {{"FPAbs", "31", "23"}, "Operator 'FPAbs' needs an exponent width from 2 to 30, got 31"},
      // The sum of 2 to 1024 bits and the input window of 1 to 1024 bits
      // above lsbA.
      {{"FPAcc", "8", "23", "5", "5", "10"},
       "Operator 'FPAcc' needs a greatest weight msbA (a sum of 2 to 1024 bits from lsbA) from 6 to 1028, got 5"},
      {{"FPAcc", "8", "23", "-2000", "30", "12"},
       "Operator 'FPAcc' needs a greatest weight msbA (a sum of 2 to 1024 bits from lsbA) from -1999 to -977, got 30"},
      {{"FPAcc", "8", "23", "-20", "30", "-21"},
       "Operator 'FPAcc' needs a greatest input weight maxMSBX (an input window of 1 to 1024 bits from lsbA) from -20 "
       "to 1003, got -21"},
      {{"FPAcc", "8", "23", "-2147483648", "2147483647", "0"},
       "Operator 'FPAcc' needs a least weight lsbA from -1073741824 to 1073741824, got -2147483648"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.front());
    // The message is passed in full, so a change to a limit or to an argument's name in the
    // operator code has to be made in this table too.
    arithforge_flow_test::expectRefusedBeforeAnyModel(row.args, row.message);
  }
}

// "FPAcc" makes no test vectors: a test bench of it is refused before
// anything is written.
TEST_F(ArithforgeOperatorRows, AccumulatorRefusesATestBench) {
  ReadRun r;
  // -noFileGenerate is left out on purpose of the check at the end: the line is one that would be
  // allowed to write files, so finding none shows that the refusal came first.
  EXPECT_EQ(arithforge_flow_test::runLine(r, {"-testbench", "10", "-randomTests", "FPAcc", "8", "23", "-20", "30", "12"}),
            -1);
  // The whole printed text is compared, leading spaces and newline included, so nothing else may
  // be printed before or after the refusal.
  EXPECT_EQ(r.printed, "    Operator 'FPAcc' makes no test vectors, so its test bench would have no stimulus to "
                       "read: build it without -testbench\n");
  EXPECT_TRUE(filesLeft().empty());
}

// Every name of the command line: the rows of the generation layer's units
// build; a row on a function core builds exactly when the core has its
// datapath, and otherwise answers "not built yet" before any model, as do
// the names without a row.
TEST_F(ArithforgeOperatorRows, WhatEveryNameAnswers) {
  // These names are expected to be built whatever the list of cores without a datapath says; the
  // names in the map below depend on that list.
  const std::set<std::string> layerRows = {
      "RightShiftNoSticky", "FXPTruncMult", "FXPTruncMultSigned", "FXPTruncMultExpert", "FXPConstMult",
      "FXPConstMultSigned", "FXPConstMultExpert", "FXPConstMultExpert2", "FPConstMult", "FPDotProductIEEE",
      "FPAddSub", "FPAddSubExpert", "FPSubExpert", "FPAbs", "FPMul", "FPMulExpert", "FPAcc",
      "FPAdd", "FPSub", "FPAddExpert", "FPMultAcc", "FPMultAdd", "FPMultSub", "FPAccHard", "FPFoldedALUNR"};
  // The rows on cores, with the class each places.
  std::map<std::string, std::string> coreRows = {
      {"FPSqrt", "DMFloatSqrt"}, {"FPSinX", "DMFloatSinX"}, {"FPSinXNoRR", "DMFloatSinX"},
      {"FPSinXNoRRExpert", "DMFloatSinX"}, {"FPCosX", "DMFloatCosX"}, {"FPCosXNoRR", "DMFloatCosX"},
      {"FPCosXNoRRExpert", "DMFloatCosX"}, {"FPSinCosX", "DMFloatSinCosX"}, {"FPSinCosPiX", "DMFloatSinCosPiX"},
      {"FPSinPiX", "DMFloatSinPiX"}, {"FPCosPiX", "DMFloatCosPiX"}, {"FPTanPiX", "DMFloatTanPiX"},
      {"FPTanX", "DMFloatTanX"}, {"FPCotPiX", "DMFloatCotPiX"}, {"FPCotX", "DMFloatCotX"},
      {"FPArcsinX", "DMFloatArcSinX"}, {"FPArcsinPi", "DMFloatArcSinPi"}, {"FPArccosX", "DMFloatArcCosX"},
      {"FPArccosPi", "DMFloatArcCosPi"}, {"FPArctanX", "DMFloatArcTanX"}, {"FPArctanPi", "DMFloatArcTanPi"},
      {"FPArctan2", "DMFloatArcTan2"}, {"FPDiv", "DMFloatDiv"}, {"FPInverse", "DMFloatInverse"},
      {"FPRecipSqrt", "DMFloatInverseSqrt"}, {"FPFloor", "DMFloatFloor"}, {"FPCeil", "DMFloatCeil"},
      {"FPRound", "DMFloatRound"}, {"FPRint", "DMFloatRint"}, {"FPFrac", "DMFloatFrac"},
      {"FPAddMultSubnorm", "DMFloatMultOrAddWSubnorm"}, {"FPHypot", "DMFloatHypot"},
      {"FPHypot3d", "DMFloatHypot3d"}, {"FPRangeReduction", "DMFloatRangeReduction"},
      {"FPComplexMul", "DMFloatComplexMultiply"}, {"FPMod", "DMFloatMod"}, {"FPDim", "DMFloatDim"},
      {"FPMin", "DMFloatMinMax"}, {"FPMax", "DMFloatMinMax"}, {"FPMinAbs", "DMFloatMinMax"},
      {"FPMaxAbs", "DMFloatMinMax"}, {"FPCompare", "DMFloatCompare"}, {"FPLdExp", "DMFloatLdExp"}};
  // The rows on the fixed-point and conversion cores and on the fused, FPC,
  // exponential, logarithm and power cores (their classes are checked in
  // operator_fixed_rows_test.cpp and operator_function_rows_test.cpp).
  std::map<std::string, std::string> rowsOnCores = coreRows;
  // emplace keeps an entry that is already there, so a name present in two tables would not be
  // replaced but would leave the map one short, which the size check below catches.
  for (const OperatorRow& row : fixedOperatorRows()) rowsOnCores.emplace(row.name, row.coreClass);
  for (const OperatorRow& row : functionOperatorRows()) rowsOnCores.emplace(row.name, row.coreClass);
  // 43 names above, 26 fixed-point and 29 function rows make 98 only if no name occurs twice. A
  // row added to either table needs its count raised here.
  EXPECT_EQ(rowsOnCores.size(), coreRows.size() + 26 + 29);
  // With the 25 names of layerRows this is 25 + 98 - 8 = 115. Both totals are written as numbers,
  // so a name added or dropped has to be accounted for here by hand.
  EXPECT_EQ(layerRows.size() + rowsOnCores.size() - 8, 115u);
  const std::vector<std::string>& listed = nomora::coresWithoutDatapath();
  // Looks for the class, not the operator name, so operators that share a core, such as FPMin and
  // FPMax, change from not built to built together.
  auto isListed = [&](const std::string& c) { return std::find(listed.begin(), listed.end(), c) != listed.end(); };
  for (const std::string& name : operatorNames()) {
    SCOPED_TRACE(name);
    const auto core = rowsOnCores.find(name);
    // A name in neither collection comes out as false, so an operator known to the command line
    // but not to this test has to answer "not built yet" or the test fails.
    const bool expected = layerRows.count(name) || (core != rowsOnCores.end() && !isListed(core->second));
    EXPECT_EQ(isOperatorBuilt(name), expected);
    // A built operator is checked no further here, as the name alone lacks the arguments it needs.
    if (expected) continue;
    // Answered before its arguments are read.
    const ReadRun r = readLine({name});
    // stop holds a value only when reading the line ended the run, which is why the other tests
    // ask for it to be empty.
    EXPECT_EQ(r.stop, -1);
    EXPECT_EQ(r.printed, "    Operator '" + name + "' is not built yet\n");
    // The run object exists even after a refusal, but no model was made and the component kind is
    // still 0, so no part of the case has run.
    EXPECT_EQ(r.run->unitModel, nullptr);
    EXPECT_EQ(r.run->settings.componentKind, 0);
  }
}

} // namespace
