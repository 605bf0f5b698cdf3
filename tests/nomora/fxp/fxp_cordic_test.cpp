// The CORDIC core: the counts of each function and the refusal of other
// function values, the constructor's settings and shared formats, the
// search's step of p, and the bit-accurate model of each function against
// MPFR with its out-of-range marks and the gain.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core_table.h"
#include "device/device.h"
#include "fxp_testkit.h"
#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/testing/core_harness.h"
#include "nomora/framework/fxp_core_frame.h"
#include "nomora/fxp/hw_fxp_atan2.h"
#include "vorsk/signal.h"
#include "vorsk/generator_types.h"

// A namespace of its own: the tests are built in one unit with others.
namespace fxp_cordic_test {

using nomora_test::testFormat;

// The limit of the product of sqrt(1 + 2^-2i) over i = 0, 1, 2 and so on: the factor by which
// uncompensated micro-rotations lengthen a vector. Twelve decimals leave an error below 1e-12, far
// under the 1e-8 that the model test allows.
const double kGain = 1.646760258121;

// Sets only the function and the gain flag, so every other setting stays at the struct's own
// default. The table tests and the value rows need more fields and fill the struct themselves or
// through cfg.
constructConfigStruct function(int kind, int gainCompensated = 0) {
  constructConfigStruct c;
  c.functionKind = kind;
  c.gainCompensated = gainCompensated;
  return c;
}

// ---------------------------------------------------------------- class

TEST(NomoraFxPCordic, CountsOfEachFunction) {
  struct Row {
    int kind, inputs, outputs;
  };
  // Each input count includes the enable port, which comes after the data ports: x, y and enable
  // for functions 0 and 1, the angle and enable for function 2, and x, y, angle and enable for
  // function 3. Only function 0 has a single output, the angle.
  for (const Row& r : std::vector<Row>{{0, 3, 1}, {1, 3, 2}, {2, 2, 2}, {3, 4, 2}}) {
    const DMFxPAtan2 core(testFormat(12, 10, true), testFormat(12, 9, true), function(r.kind));
    EXPECT_EQ(core.countInputs(), r.inputs) << r.kind;
    EXPECT_EQ(core.countOutputs(), r.outputs) << r.kind;
  }
}

class NomoraFxPCordicDeath : public ::testing::Test {
protected:
  // The threadsafe style runs the test binary again for the child process instead of continuing
  // from a bare fork. GoogleTest restores its flags after each test, so the style has to be set
  // per test here and not once for the program.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Other function values: the counts' texts are checked with the other
// cores' refusals; the model's here.
TEST_F(NomoraFxPCordicDeath, TheModelOfAnotherFunction) {
  // The two values lie just outside the supported range 0 to 3, one on each side.
  for (int kind : {-1, 4}) {
    // The core is built inside the statement, so it exists in the child process only. The expected
    // text belongs to the model, which means that the constructor has to accept the unknown
    // function and the exit has to come from Function. Three inputs are passed, as many data
    // inputs as the widest function takes.
    EXPECT_EXIT(
        {
          DMFxPAtan2 core(testFormat(12, 10, true), testFormat(12, 9, true), function(kind));
          NumValue x(NumValue::allocateMPFR(24));
          mpfr_set_d(x.fp, 0.5, MPFR_RNDN);
          std::vector<NumValue> out;
          core.Function(out, {x, x, x}, {24}, {MPFR_RNDN}, false);
        },
        ::testing::ExitedWithCode(100), "Internal Error: .*function emulation failure in cordic")
        << kind;
  }
}

// The constructor's settings, the flags read from their lowest byte, and
// copies that share every format.
TEST(NomoraFxPCordic, SettingsAndSharedFormats) {
  // Both pointers are kept in locals because the checks below compare addresses: a copied core has
  // to point at these very objects, not at equal formats of its own.
  vorsk::FixedPoint* in = testFormat(14, 12, true);
  vorsk::FixedPoint* out = testFormat(16, 13, true);
  // In field order: function 1, gain flag 0x101, reserved 7, 12 iterations, table flag 0x200, 5
  // LUT inputs. The lowest byte of 0x101 is 1, so the gain flag reads as set; that of 0x200 is 0,
  // so the table flag reads as clear although the whole integer is not zero.
  const constructConfigStruct config{1, 0x101, 7, 12, 0x200, 5};
  const DMFxPAtan2 core(in, out, config);
  EXPECT_TRUE(core.gainCompensated);
  EXPECT_FALSE(core.useAngleTables) << "only the lowest byte is read";
  // A LUT count counts as given only when the tables are on too. Here the count 5 is stored but
  // not marked as given, since the table flag reads as clear.
  EXPECT_FALSE(core.lutInputsGiven);
  EXPECT_EQ(core.lutInputs, 5);
  EXPECT_EQ(core.iterations, 12);
  EXPECT_TRUE(core.iterationsGiven);
  EXPECT_TRUE(core.inputSigned);
  EXPECT_EQ(core.reservedCopy, 7);
  EXPECT_EQ(core.verbosity, 0);
  EXPECT_EQ(core.getMethod(), "");
  ASSERT_NE(core.magnitudeFormat, nullptr);
  // The magnitude has the 16 bits and 13 fraction bits of the output format but no sign, as a
  // vector's length is never negative.
  EXPECT_EQ(nomora_test::Format::of(core.magnitudeFormat), nomora_test::Format::fixed(16, 13, false));
  const DMFxPAtan2 copy(core);
  EXPECT_EQ(copy.inputFormat, in);
  EXPECT_EQ(copy.outputFormat, out);
  EXPECT_EQ(copy.magnitudeFormat, core.magnitudeFormat);
  // The target starts with other formats and another function, so the checks that follow can hold
  // only if the assignment replaced them.
  DMFxPAtan2 assigned(testFormat(8, 6, false), testFormat(8, 6, false), function(0));
  assigned = core;
  EXPECT_EQ(assigned.magnitudeFormat, core.magnitudeFormat);
  EXPECT_TRUE(assigned.config == config);

  // The counterpart of the first configuration: tables on with a count of 4 marks the count as
  // given, and 0 iterations means that no iteration count was given.
  const DMFxPAtan2 tables(in, out, constructConfigStruct{0, 0, 0, 0, 1, 4});
  EXPECT_TRUE(tables.useAngleTables);
  EXPECT_TRUE(tables.lutInputsGiven);
  EXPECT_FALSE(tables.iterationsGiven);
  // A count of 0 leaves the choice open even with the tables on.
  const DMFxPAtan2 noCount(in, out, constructConfigStruct{0, 0, 0, 0, 1, 0});
  EXPECT_FALSE(noCount.lutInputsGiven);
}

TEST(NomoraFxPCordic, StepOfTheSearch) {
  // The step is minus the number of decimal digits of the failure count, limited to -5. Each pair
  // of rows sits on both sides of a change of digits: 99 gives -2 and 100 gives -3. The last row
  // shows the limit, since 100000 has six digits and still gives -5. More failures thus move p in
  // larger steps.
  const std::vector<std::pair<int, int>> rows{{0, -1},     {9, -1},    {10, -2},   {99, -2},    {100, -3},
                                              {999, -3},   {1000, -4}, {9999, -4}, {10000, -5}, {100000, -5}};
  for (const auto& [count, step] : rows) EXPECT_EQ(DMFxPAtan2::mppDecrement(count), step) << count;
}

// ---------------------------------------------------------------- model

// Runs the model on values (read at the port's format (w, f, s) of the
// core); returns the results as doubles with their flags and precisions.
struct Result {
  std::vector<double> values;
  // One flag per output; 0 for a result within the function's range and 1 for one that the model
  // marks as outside it.
  std::vector<int> flags;
  std::vector<mpfr_prec_t> precisions;
};

// Runs Function once and turns its results into plain doubles, so that callers hold no MPFR
// storage. The inputs get 60 bits, more than the 53 of a double, so setting them loses nothing.
// Function fills the output vector with values that the caller has to release, which happens in
// the loop once value, flag and precision have been read.
Result model(DMFxPAtan2& core, const std::vector<double>& inputs, unsigned precision = 30) {
  std::vector<NumValue> in;
  for (double v : inputs) {
    in.emplace_back(NumValue::allocateMPFR(60));
    mpfr_set_d(in.back().fp, v, MPFR_RNDN);
  }
  std::vector<NumValue> out;
  // The enable port has no entry in the input vector: the model works on the data inputs only.
  core.Function(out, in, {precision, precision}, {MPFR_RNDN}, false);
  Result r;
  for (NumValue& v : out) {
    r.values.push_back(mpfr_get_d(v.fp, MPFR_RNDN));
    r.flags.push_back(v.flag);
    r.precisions.push_back(mpfr_get_prec(v.fp));
    NumValue::releaseMPFR(v.fp);
  }
  for (NumValue& v : in) NumValue::releaseMPFR(v.fp);
  return r;
}

// The model reads the inputs at the core's binary point: a signed 12-bit
// vectoring input at 10 fraction bits, an unsigned one at 11, a signed
// angle of function 2 at 9, an unsigned one at 11, and every input of
// function 3 at 10. Ports given at that point read as they are.
TEST(NomoraFxPCordic, TheModelReadsTheCoresBinaryPoint) {
  // The last field is the binary point expected of the core for a 12-bit input of that function
  // and sign.
  struct Row {
    int kind;
    bool s;
    int fraction;
  };
  for (const Row& r :
       std::vector<Row>{{0, true, 10}, {1, false, 11}, {2, true, 9}, {2, false, 11}, {3, true, 10}}) {
    SCOPED_TRACE(std::to_string(r.kind) + (r.s ? " signed" : " unsigned"));
    DMFxPAtan2 same(testFormat(12, r.fraction, r.s), testFormat(12, 9, true), function(r.kind, 1));
    EXPECT_EQ(same.coreInputFraction(), r.fraction);
    // Given at 2 fewer fraction bits, the same bits stand for a quarter of
    // the port's value.
    DMFxPAtan2 coarser(testFormat(12, r.fraction - 2, r.s), testFormat(12, 9, true), function(r.kind, 1));
    // A worked case for 10 fraction bits: at 8 fraction bits 0.75 is the integer 192, and 192 read
    // at 10 fraction bits is 0.1875, its quarter. All the values are multiples of 1/16, so they
    // are exact in both formats and no rounding can hide a wrong binary point.
    const std::vector<double> v{0.75, 0.5, 0.25}, quarter{0.1875, 0.125, 0.0625};
    // Subtracting 1 leaves out the enable port, so function 2 takes one value, functions 0 and 1
    // take two and function 3 takes all three.
    const std::vector<double> inputs(v.begin(), v.begin() + same.countInputs() - 1);
    const std::vector<double> scaled(quarter.begin(), quarter.begin() + same.countInputs() - 1);
    // Both calls must reach the model's arithmetic with the same numbers, which is why the results
    // are compared for equality and not within a tolerance.
    const Result a = model(coarser, inputs), b = model(same, scaled);
    EXPECT_EQ(a.values, b.values);
  }
}

TEST(NomoraFxPCordic, ModelOfEachFunction) {
  const double pi = M_PI;
  // The inputs are in port order: x then y for functions 0 and 1, the angle alone for function 2,
  // and x, y, angle for function 3. One flag stands for all outputs of a row, because the model
  // marks them together.
  struct Row {
    const char* what;
    int kind, gain;
    bool s;
    std::vector<double> in;
    std::vector<double> expected;
    int flag;
  };
  const double k = kGain;
  // A row with flag 1 still expects the exact mathematical value: the mark says that the input
  // lies outside the function's range, not that the result is undefined. The angle 3.5 of the
  // rotation row is even beyond what a signed 12-bit word with 10 fraction bits holds, -2 to just
  // under 2; the model takes real numbers and has to compute and mark it all the same.
  const std::vector<Row> rows{
      {"atan2(0, 0) is 0", 0, 0, true, {0, 0}, {0}, 0},
      {"atan2(y, 0), y > 0", 0, 0, true, {0, 0.5}, {pi / 2}, 0},
      {"atan2(y, 0), y < 0", 0, 0, true, {0, -0.5}, {-pi / 2}, 0},
      {"atan2(0, x), x > 0", 0, 0, true, {0.5, 0}, {0}, 0},
      {"atan2(0, x), x < 0", 0, 0, true, {-0.5, 0}, {pi}, 0},
      {"atan2 in the third quadrant", 0, 0, true, {-0.5, -0.25}, {std::atan2(-0.25, -0.5)}, 0},
      {"vector translation of (1, 1) with the gain", 1, 0, false, {1, 1}, {pi / 4, k * std::sqrt(2.0)}, 0},
      {"vector translation of (1, 1) compensated", 1, 1, false, {1, 1}, {pi / 4, std::sqrt(2.0)}, 0},
      {"vector translation of (-0.5, 0.25)", 1, 0, true, {-0.5, 0.25}, {std::atan2(0.25, -0.5), k * std::hypot(0.5, 0.25)}, 0},
      {"cos and sin of a signed angle within pi", 2, 0, true, {3.0}, {std::cos(3.0), std::sin(3.0)}, 0},
      {"cos and sin of a signed angle beyond pi", 2, 0, true, {3.25}, {std::cos(3.25), std::sin(3.25)}, 1},
      {"cos and sin of a signed angle below -pi", 2, 0, true, {-3.25}, {std::cos(-3.25), std::sin(-3.25)}, 1},
      {"cos and sin of an unsigned angle within pi/2", 2, 0, false, {1.5}, {std::cos(1.5), std::sin(1.5)}, 0},
      {"cos and sin of an unsigned angle beyond pi/2", 2, 0, false, {1.625}, {std::cos(1.625), std::sin(1.625)}, 1},
      {"rotation with the gain", 3, 0, true, {0.5, -0.25, 1.0},
       {k * (0.5 * std::cos(1.0) + 0.25 * std::sin(1.0)), k * (0.5 * std::sin(1.0) - 0.25 * std::cos(1.0))}, 0},
      {"rotation compensated", 3, 1, true, {0.5, 0.25, -2.0},
       {0.5 * std::cos(-2.0) - 0.25 * std::sin(-2.0), 0.5 * std::sin(-2.0) + 0.25 * std::cos(-2.0)}, 0},
      {"rotation of an angle beyond pi", 3, 1, true, {0.5, 0.25, 3.5},
       {0.5 * std::cos(3.5) - 0.25 * std::sin(3.5), 0.5 * std::sin(3.5) + 0.25 * std::cos(3.5)}, 1},
      {"rotation of x below -1", 3, 1, true, {-1.5, 0.25, 0.5},
       {-1.5 * std::cos(0.5) - 0.25 * std::sin(0.5), -1.5 * std::sin(0.5) + 0.25 * std::cos(0.5)}, 1},
      {"rotation of y above 1", 3, 1, true, {0.5, 1.25, 0.5},
       {0.5 * std::cos(0.5) - 1.25 * std::sin(0.5), 0.5 * std::sin(0.5) + 1.25 * std::cos(0.5)}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Ports at the core's binary point: the values are read as they are.
    const int w = 12, s = r.s ? 1 : 0;
    // The core's own binary point, written as a formula. For 12 bits it gives 10 signed and 11
    // unsigned for functions 0 and 1, 9 signed and 11 unsigned for function 2, and 10 for function
    // 3. With any other port format the model would scale the inputs and the expected values would
    // no longer fit.
    const int f = r.kind <= 1 ? w - s - 1 : (r.kind == 2 ? w - 2 * s - 1 : w - 2);
    DMFxPAtan2 core(testFormat(w, f, r.s), testFormat(14, 12, true), function(r.kind, r.gain));
    const Result got = model(core, r.in, 30);
    ASSERT_EQ(got.values.size(), r.expected.size());
    for (std::size_t k2 = 0; k2 < got.values.size(); ++k2) {
      // The tolerance follows from the 30 bits asked for. Near pi the last place at 30 bits is
      // 2^-28, about 3.7e-9, so rounding to nearest adds at most 1.9e-9, well within 1e-8.
      EXPECT_NEAR(got.values[k2], r.expected[k2], 1e-8) << k2;
      EXPECT_EQ(got.flags[k2], r.flag) << k2;
      // The first result at the precision asked; the second at 100 bits.
      EXPECT_EQ(got.precisions[k2], k2 == 0 ? 30 : 100) << k2;
    }
  }
}

} // namespace fxp_cordic_test

// ---------------------------------------------------------------- stages

namespace fxp_cordic_test {

using nomora_test::Format;
using nomora_test::Pattern;
using nomora_test::Vectors;
using nomora_test::everyPattern;

// A CORDIC core whose datapath is one of its stages on its input ports:
// each result is brought to a format of the test's (wide enough to hold it
// exactly) and bound to an output.
class StageBench : public DMFxPAtan2 {
public:
  using Build = std::function<std::vector<vorsk::Signal*>(StageBench&, std::vector<vorsk::Signal*>, vorsk::Signal*)>;
  // The formats handed to the base class only satisfy its constructor and set the sign of the
  // input, which the stages consult. The ports of the bench come from the two format lists
  // instead, through the overridden counts and decompose. A test that needs a certain output
  // format replaces outputFormat before the harness is built.
  StageBench(int kind, bool isSigned, std::vector<Format> inputs, std::vector<Format> outputs, Build build,
             constructConfigStruct config = constructConfigStruct())
      : DMFxPAtan2(testFormat(10, 8, isSigned), testFormat(12, 10, true), withKind(config, kind)),
        m_inputs(std::move(inputs)), m_outputs(std::move(outputs)), m_build(std::move(build)) {}

  // One more than the data inputs: decompose takes the port after the last of them as the enable.
  int countInputs() const override { return static_cast<int>(m_inputs.size()) + 1; }
  int countOutputs() const override { return static_cast<int>(m_outputs.size()); }
  // Takes the nets off the input ports, wraps them as typed signals, lets the build function
  // create the stage, and then binds each result to its output port. The build function has to
  // return at least as many signals as there are output formats, since the last loop indexes the
  // results by output.
  bool decompose(CMathFunc* unit) override {
    CModel* model = unit->GetModel();
    std::vector<vorsk::Signal*> in;
    for (std::size_t k = 0; k < m_inputs.size(); ++k)
      in.push_back(new vorsk::Signal(model, unit->getInPort(static_cast<int>(k))->disconnectAndGetOldNet(),
                                     model->adoptType(m_inputs[k].newType()), "in" + std::to_string(k),
                                     unit->GetName()));
    // The enable is a one-bit unsigned signal on the last input port, so its index equals the
    // number of data inputs.
    auto* en = new vorsk::Signal(model, unit->getInPort(static_cast<int>(m_inputs.size()))->disconnectAndGetOldNet(),
                                 model->adoptType(new vorsk::FixedPoint(1, 0, false)), "enableSignal", unit->GetName());
    results = m_build(*this, in, en);
    for (std::size_t k = 0; k < m_outputs.size(); ++k) {
      // This type is owned here and freed at the end of each pass, unlike the input types, which
      // are handed over to the model.
      std::unique_ptr<vorsk::Type> type(m_outputs[k].newType());
      vorsk::Signal* r = rangeS(results[k], type.get(), false, "out" + std::to_string(k));
      nomora::bindResult(unit->getOutPort(static_cast<int>(k)), "r%d", "", unit->GetName(), m_outputs[k].w - 1, 0, r,
                         "", "no net", true);
    }
    return true;
  }

  using DMFxPAtan2::cordicIteration;
  using DMFxPAtan2::dseCordicAtan2;
  using DMFxPAtan2::dseErrorCordicAtan2;
  using DMFxPAtan2::populateAtanTable;
  using DMFxPAtan2::populateTablesSecondPhase;

  // Empty until decompose has run. It is kept as a member so that a test can check how many
  // signals the stage returned, even beyond those bound to an output.
  std::vector<vorsk::Signal*> results;

private:
  // Static because it runs inside the base class initialiser, before any member of the bench
  // exists. The kind always replaces the one in the configuration, so callers can fill in just the
  // table settings.
  static constructConfigStruct withKind(constructConfigStruct c, int kind) {
    c.functionKind = kind;
    return c;
  }
  std::vector<Format> m_inputs, m_outputs;
  Build m_build;
};

// Couples a stage core with a harness built around it. The factory returns the one core passed in
// rather than a new one, so a second call would hand out the same object. The datapath is built
// while the harness member is constructed; whatever the build depends on has to be set on the core
// before this constructor runs.
struct Bench {
  StageBench* core;
  std::vector<Format> inputs, outputs;
  mqx::testing::CoreHarness harness;
  Bench(StageBench* c, std::vector<Format> in, std::vector<Format> out)
      : core(c), inputs(in), outputs(out), harness([c] { return c; }, in, out) {}
  // The outputs' values at the inputs' values.
  std::vector<mpq_class> at(const std::vector<mpq_class>& values) {
    // Each value is first rounded down to the grid of its input format, then turned into a bit
    // pattern. Callers compute their expectations from the unrounded values, so they should pass
    // values that the format holds exactly. Outputs come back as exact rationals, which lets the
    // tests compare with equality.
    mqx::Evaluator& ev = harness.evaluator();
    for (std::size_t k = 0; k < values.size(); ++k)
      ev.setInput(static_cast<int>(k),
                  nomora_test::fixedPatternOf(nomora_test::roundToGrid(values[k], inputs[k].f,
                                                                       nomora_test::Rounding::Down),
                                              inputs[k])
                      .get());
    ev.evaluate();
    std::vector<mpq_class> out;
    for (std::size_t k = 0; k < outputs.size(); ++k)
      out.push_back(nomora_test::fixedValue(Pattern(ev.output(static_cast<int>(k))), outputs[k]));
    return out;
  }
  // Nodes of the elaborated model carry the prefix dut_, added here so that tests can use the
  // stage's own names. The result is null when no node has the name, and some tests rely on that
  // to show that a node is absent.
  const COperator* node(const std::string& name) { return nomora_test::nodeNamed(harness.model(), "dut_" + name); }
};

using nomora_test::pow2;

// atan(2^-i) rounded to nearest with c bits below 2^-i.
mpq_class atanConstant(int i, int c) {
  mpfr_t x;
  mpfr_init2(x, 200);
  mpfr_set_ui_2exp(x, 1, -i, MPFR_RNDN);
  mpfr_atan(x, x, MPFR_RNDN);
  // The grid has i + c fraction bits, because c counts from 2^-i and not from the binary point.
  // For i = 2 and c = 22 the constant is a multiple of 2^-24. The 200 bits of the working value
  // keep its own rounding far below any grid used here.
  mpq_class v(nomora_test::roundToGrid(nomora_test::rationalOf(x), i + c, nomora_test::Rounding::NearestEven));
  mpfr_clear(x);
  return v * pow2(-(i + c));
}

// floor(v 2^-p) 2^p.
mpq_class floorAt(const mpq_class& v, int p) { return mpq_class(nomora_test::roundToGrid(v, -p, nomora_test::Rounding::Down)) * pow2(p); }

// Every row of the micro-rotation, the shifted terms cut at 2^p, for
// iteration 2 of each mode with a signed selection signal, and the first
// vectoring step (x + y, y - x, z + atan 1).
TEST(NomoraFxPCordicStage, MicroRotationOfEachMode) {
  const Format xy = Format::fixed(12, 9, true), angle = Format::fixed(14, 11, true);
  // The 24 fraction bits are just enough for exact results. The finest value is the vectoring
  // constant at i = 2, whose last place is 2^-(2i - q) = 2^-24 with q = -20. A later iteration or
  // a lower q needs a wider format, or the equalities below fail.
  const Format wide = Format::fixed(40, 24, true);
  const int p = -10, q = -20;
  struct Row {
    const char* what;
    int kind, i;
    mpq_class x, y, z;
    int direction;  // d: 1 when y < 0 (vectoring) or z >= 0 (rotation)
  };
  // The zero rows pin the two conventions: y = 0 gives direction 0 when vectoring, while z = 0
  // gives direction 1 when rotating. To trace the row with y < 0: x = 3/4, y = -5/8 and i = 2
  // shift to 3/16 and -5/32, so the next x is 3/4 + 5/32 = 29/32, the next y is -5/8 + 3/16 =
  // -7/16, and the constant is subtracted from z.
  const std::vector<Row> rows{
      {"vectoring, y >= 0", 0, 2, mpq_class(3, 4), mpq_class(5, 8), 0, 0},
      {"vectoring, y = 0 counts as non-negative", 1, 2, mpq_class(3, 4), 0, mpq_class(1, 8), 0},
      {"vectoring, y < 0", 0, 2, mpq_class(3, 4), mpq_class(-5, 8), mpq_class(1, 4), 1},
      {"rotation, z >= 0", 3, 2, mpq_class(3, 4), mpq_class(-5, 8), mpq_class(1, 2), 1},
      {"rotation, z = 0", 3, 2, mpq_class(-3, 4), mpq_class(1, 8), 0, 1},
      {"rotation, z < 0", 3, 2, mpq_class(3, 4), mpq_class(5, 8), mpq_class(-1, 2), 0},
      {"sine and cosine, z < 0", 2, 3, mpq_class(5, 8), mpq_class(3, 8), mpq_class(-1, 4), 0},
  };
  const std::vector<Format> outs{wide, wide, wide, Format::fixed(2, 0, true)};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const bool vectoring = r.kind <= 1;
    const int i = r.i;
    // The first parameter is the mode, 0 for vectoring and 1 for rotation; it has to agree with
    // the function kind given to the bench, as the stage is called directly.
    StageBench::Build build = [i, p, q, vectoring](StageBench& b, std::vector<vorsk::Signal*> in, vorsk::Signal* en) {
      return b.cordicIteration(in, en, i, {vectoring ? 0 : 1, p, q, 0});
    };
    Bench bench(new StageBench(r.kind, true, {xy, xy, angle}, outs, build), {xy, xy, angle}, outs);
    const std::vector<mpq_class> v = bench.at({r.x, r.y, r.z});
    // The angle constant has a different last place in each mode. Vectoring keeps i - q bits below
    // 2^-i, 24 fraction bits at i = 2; rotation keeps -q - i, which always ends at 2^q, 20
    // fraction bits here.
    const mpq_class k = atanConstant(i, vectoring ? i - q : -q - i);
    const mpq_class xs = floorAt(r.x * pow2(-i), p), ys = floorAt(r.y * pow2(-i), p);
    const int d = r.direction;
    // The direction output is signed, where a set single bit may read as -1, so only its magnitude
    // is compared.
    EXPECT_EQ(abs(v[3]), d);
    // The direction enters all three sums: 0 adds the shifted y to x, subtracts the shifted x from
    // y and adds the angle constant to z, and 1 reverses the three signs together. Reversing just
    // one of them would no longer be a rotation.
    EXPECT_EQ(v[0], r.x + (d ? mpq_class(-ys) : ys));
    EXPECT_EQ(v[1], r.y + (d ? xs : mpq_class(-xs)));
    EXPECT_EQ(v[2], r.z + (d ? mpq_class(-k) : k));
    // The signals' names, and the widths of the next vector.
    const std::string n = std::to_string(i + 1);
    // Signals made from iteration i carry i in their name, those of the next vector carry i + 1.
    // Other tests find nodes by these names.
    for (const std::string& name : {"msbSel" + std::to_string(i), std::string("invSignOfSelectionSignal"),
                                   std::string("twoToMiSiXip"), std::string("twoToMiSiYip"),
                                   "cstAtan" + std::to_string(i), "xip1E_" + n, "yip1E_" + n, "aip1E_" + n,
                                   "xip1_" + n, "yip1_" + n, std::string("aip1E")})
      EXPECT_NE(bench.node(name), nullptr) << name;
    // The uninverted sign signal exists in rotation mode only; its inverse, checked above, exists
    // in both modes.
    EXPECT_EQ(bench.node("signOfSelectionSignal") != nullptr, !vectoring);
    // The fraction widths are read from the unrestricted sums, so the formats below pin only how
    // many bits stay above the binary point and whether the result is signed.
    const int fx = bench.node("xip1E_" + n)->resultFormat(0).f, fy = bench.node("yip1E_" + n)->resultFormat(0).f,
              fz = bench.node("aip1E_" + n)->resultFormat(0).f;
    Format limitX = Format::fixed(fx + 3, fx, !vectoring);
    // When vectoring, y shrinks towards zero, so from iteration 2 on each step drops one more
    // leading bit: at i = 2 the width is fy + 2 instead of fy + 3. The maximum with 0 keeps
    // iteration 0 from widening the word.
    Format limitY = vectoring ? Format::fixed(fy - std::max(i - 1, 0) + 3, fy, true) : Format::fixed(fy + 3, fy, true);
    // For the sine and cosine the remaining angle loses a leading bit per iteration. With i = 3
    // and q = -20 the word has 19 bits, 20 of its places being fraction, and covers -1/4 to just
    // under 1/4. The other functions keep two bits above the binary point.
    Format limitZ = r.kind == 2 ? Format::fixed(2 - q - i, -q, true) : Format::fixed(fz + 2, fz, true);
    EXPECT_EQ(bench.node("xip1_" + n)->resultFormat(0), limitX);
    EXPECT_EQ(bench.node("yip1_" + n)->resultFormat(0), limitY);
    EXPECT_EQ(bench.node("aip1E")->resultFormat(0), limitZ);
  }
}

// An unsigned selection signal (iteration 0, before the widths make the
// vector signed) fixes the direction: 0 when vectoring, whose first step
// adds without cutting the shifted terms, 1 when rotating.
TEST(NomoraFxPCordicStage, UnsignedSelectionSignals) {
  const Format xy = Format::fixed(10, 9, false), angle = Format::fixed(12, 11, false);
  const Format wide = Format::fixed(40, 24, true);
  const int p = -6, q = -20;
  const std::vector<Format> outs{wide, wide, wide, Format::fixed(2, 0, false)};
  // With p = -6 the rotating case loses bits: y = 77/512 is 9.625/64 and is cut to 9/64, x =
  // 301/512 is 37.625/64 and is cut to 37/64. The results are then 229/512 and 373/512. The
  // vectoring case uses the full values, 378/512 and -224/512.
  const mpq_class x(301, 512), y(77, 512), z(5, 16);
  for (int kind : {0, 3}) {
    SCOPED_TRACE("function " + std::to_string(kind));
    const bool vectoring = kind == 0;
    StageBench::Build build = [=](StageBench& b, std::vector<vorsk::Signal*> in, vorsk::Signal* en) {
      return b.cordicIteration(in, en, 0, {vectoring ? 0 : 1, p, q, 0});
    };
    Bench bench(new StageBench(kind, false, {xy, xy, angle}, outs, build), {xy, xy, angle}, outs);
    const std::vector<mpq_class> v = bench.at({x, y, z});
    // At iteration 0 the two modes agree on the constant's precision, since i - q and -q - i are
    // both -q.
    const mpq_class k = atanConstant(0, -q);
    if (vectoring) {
      EXPECT_EQ(v[3], 0);
      EXPECT_EQ(v[0], x + y);
      EXPECT_EQ(v[1], y - x);
      EXPECT_EQ(v[2], z + k);
      EXPECT_NE(bench.node("xip1E_1"), nullptr);
    } else {
      EXPECT_EQ(v[3], 1);
      EXPECT_EQ(v[0], x - floorAt(y, p));
      EXPECT_EQ(v[1], y + floorAt(x, p));
      EXPECT_EQ(v[2], z - k);
    }
  }
}

class NomoraFxPCordicStageDeath : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A mode other than vectoring or rotation, through a direct call. (The
// direction's own check of the mode, "cParam only supports VECTOR or
// ROTATE", comes after this one on the same value and cannot be reached.)
TEST_F(NomoraFxPCordicStageDeath, AnotherMode) {
  const Format xy = Format::fixed(10, 8, true);
  // The values just below and just above the two valid modes 0 and 1.
  for (int mode : {-1, 2}) {
    StageBench::Build build = [mode](StageBench& b, std::vector<vorsk::Signal*> in, vorsk::Signal* en) {
      return b.cordicIteration(in, en, 1, {mode, -10, -20, 0});
    };
    // The whole bench is built inside the statement, because the stage runs during the harness's
    // construction and the exit has to happen in the child process.
    EXPECT_EXIT(Bench(new StageBench(0, true, {xy, xy, xy}, {xy, xy, xy, xy}, build), {xy, xy, xy}, {xy, xy, xy, xy}),
                ::testing::ExitedWithCode(100),
                "Internal Error: .*the cordic iteration parameters require either a VECTOR or ROTATION mode")
        << mode;
  }
}

// At verbosity 1 an iteration prints its number and the bit positions of
// its next vector.
TEST(NomoraFxPCordicStage, VerbosityLines) {
  const Format xy = Format::fixed(12, 9, true), wide = Format::fixed(40, 24, true);
  StageBench::Build build = [](StageBench& b, std::vector<vorsk::Signal*> in, vorsk::Signal* en) {
    // Set inside the build function, right before the stage runs, so that the captured text starts
    // from the constructor's verbosity of 0.
    b.verbosity = 1;
    return b.cordicIteration(in, en, 4, {0, -10, -20, 0});
  };
  ::testing::internal::CaptureStdout();
  Bench bench(new StageBench(0, true, {xy, xy, xy}, {wide, wide, wide, wide}, build), {xy, xy, xy},
              {wide, wide, wide, wide});
  const std::string text = ::testing::internal::GetCapturedStdout();
  // The expected positions come from the formats of the nodes actually built: the top bit has
  // weight w - f - 1 and the last one -f. A format of 14 bits with 11 fraction bits would print
  // msb=2 lsb=-11.
  const Format x = bench.node("xip1E_5")->resultFormat(0), z = bench.node("aip1E_5")->resultFormat(0);
  EXPECT_NE(text.find("-- Iteration 4 \n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t xp1E msb=" + std::to_string(x.w - x.f - 1) + " lsb=" + std::to_string(-x.f) + " \n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\t yp1E msb="), std::string::npos) << text;
  EXPECT_NE(text.find("\t ap1E msb=" + std::to_string(z.w - z.f - 1) + " lsb=" + std::to_string(-z.f) + " \n"),
            std::string::npos)
      << text;
}

// ---------------------------------------------------------------- angle tables

// The sum of -atan(2^(lo + j)) for the set bits j of e and +atan(2^(lo + j))
// for the others, at 100 bits as the tables sum it.
mpq_class signedAtanSum(long e, int lo, int cw) {
  // Bit j of the address belongs to the angle of 2^(lo + j), so the lowest bit steers the smallest
  // angle of the chunk. For lo = -1, two bits and e = 1 the sum is -atan(1/2) + atan(1), about
  // 0.3217. The order of the additions is part of the expectation, as each one is rounded at 100
  // bits.
  mpfr_t sum, term;
  mpfr_inits2(100, sum, term, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_zero(sum, 1);
  for (int j = 0; j < cw; ++j) {
    mpfr_set_ui_2exp(term, 1, lo + j, MPFR_RNDN);
    mpfr_atan(term, term, MPFR_RNDN);
    if ((e >> j) & 1)
      mpfr_sub(sum, sum, term, MPFR_RNDN);
    else
      mpfr_add(sum, sum, term, MPFR_RNDN);
  }
  const mpq_class v = nomora_test::rationalOf(sum);
  mpfr_clears(sum, term, static_cast<mpfr_ptr>(nullptr));
  return v;
}

struct TableCase {
  const char* what;
  // In order: the LUT inputs k that limit a chunk's width, the width W of the direction word, the
  // exponent b of the tables' last place, and the fraction bits of the core's output.
  int k, W, b, fOut;
  bool isSigned;
  // (hi, lo) of each chunk, the earliest first.
  std::vector<std::pair<int, int>> chunks;
};

// The chunks of the direction word, their names, formats and entries: the
// two's-complement sum of the chunk's signed angles at weight 2^b, rounded
// to nearest (truncated for a single chunk of a signed input), with half a
// unit of the output's last place in the chunk of iteration 0.
TEST(NomoraFxPCordicTables, ChunksAndEntries) {
  // The top bit of the direction word belongs to iteration 0, so the chunks are cut from the top
  // and the last one takes what is left: 14 bits at k = 6 give widths 6, 6 and 2.
  const std::vector<TableCase> cases{
      {"six LUT inputs, fourteen iterations", 6, 14, -20, 16, true, {{0, -5}, {-6, -11}, {-12, -13}}},
      {"chunks of equal width", 4, 8, -12, 10, false, {{0, -3}, {-4, -7}}},
      {"one chunk of a signed input", 8, 7, -11, 9, true, {{0, -6}}},
      {"one chunk of an unsigned input, no offset at b = -fOut", 8, 7, -9, 9, false, {{0, -6}}},
  };
  for (const TableCase& t : cases) {
    SCOPED_TRACE(t.what);
    constructConfigStruct config;
    config.useAngleTables = 1;
    config.lutInputCount = t.k;
    std::vector<Format> outs;
    // The width leaves a signed range of 2^(hi + 1) on each side. That holds any entry's angle
    // sum, since atan(2^-i) is at most 2^-i and the terms from 2^hi downwards add up to less than
    // 2^(hi + 1). For hi = 0 and b = -20 the table has 22 bits.
    for (const auto& [hi, lo] : t.chunks) outs.push_back(Format::fixed(hi - t.b + 2, -t.b, true));
    StageBench::Build build = [&t](StageBench& b, std::vector<vorsk::Signal*> in, vorsk::Signal* en) {
      return b.populateTablesSecondPhase(in[0], en, t.b);
    };
    auto* core = new StageBench(0, t.isSigned, {Format::fixed(t.W, 0, false)}, outs, build, config);
    // The half-unit offset depends on the output's fraction bits, so the format has to be replaced
    // before the bench is constructed, which is when the tables are filled.
    core->outputFormat = testFormat(t.fOut + 2, t.fOut, true);
    Bench bench(core, {Format::fixed(t.W, 0, false)}, outs);
    ASSERT_EQ(core->results.size(), t.chunks.size());
    const bool truncated = t.chunks.size() == 1 && t.isSigned;
    // The highest bit of the direction word that no earlier chunk has used; each pass moves it
    // down by the chunk's width.
    int top = t.W - 1;
    for (std::size_t c = 0; c < t.chunks.size(); ++c) {
      const auto [hi, lo] = t.chunks[c];
      const int cw = hi - lo + 1;
      SCOPED_TRACE("chunk " + std::to_string(c));
      const COperator* table = bench.node("table_l" + std::to_string(-lo));
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table->resultFormat(0), Format::fixed(hi - t.b + 2, -t.b, true));
      const COperator* address = bench.node("is" + std::to_string(c));
      ASSERT_NE(address, nullptr);
      EXPECT_EQ(address->resultFormat(0).w, cw);
      ASSERT_EQ(table->values().size(), std::size_t{1} << cw);
      for (long e = 0; e < (1L << cw); ++e) {
        // A traced entry for b = -12, 10 output fraction bits and the chunk 0 to -3: address 0
        // sums to 1.61838, which is 6628.88 units and rounds to 6629. The offset 2^(12 - 1 - 10) =
        // 2 makes it 6631. Address 15 is the negated sum, so -6629 + 2 = -6627, stored in 14 bits
        // as 16384 - 6627 = 9757.
        mpz_class v = nomora_test::roundToGrid(signedAtanSum(e, lo, cw), -t.b,
                                               truncated ? nomora_test::Rounding::TowardZero
                                                         : nomora_test::Rounding::NearestEven);
        // Only the chunk with iteration 0 carries the offset, so it enters the final sum once.
        // When b equals -fOut the table's last place is already the output's; there is nothing
        // left to round, and the shift count would be -1.
        if (hi == 0 && t.b + t.fOut != 0) v += mpz_class(1) << (-t.b - 1 - t.fOut);
        // Table contents are stored as non-negative integers, so a negative entry is wrapped by 2
        // to the power of the table's width.
        if (v < 0) v += mpz_class(1) << (hi - t.b + 2);
        EXPECT_EQ(mpz_class(table->values()[e].value), v) << e;
      }
      // The address is the chunk's bits of the direction word.
      const long word = 0x2d5b & ((1L << t.W) - 1);
      const mpq_class out = bench.at({mpq_class(word)})[c];
      const long e = (word >> (top - cw + 1)) & ((1L << cw) - 1);
      mpq_class expected = nomora_test::fixedValue(Pattern(table->values()[e].value), outs[c]);
      EXPECT_EQ(out, expected);
      top -= cw;
    }
  }
}

// At verbosity 1 the split is reported; at verbosity 2 every entry with
// its bits (four more than the table's width) and its integer.
TEST(NomoraFxPCordicTables, VerbosityLines) {
  for (int level : {1, 2}) {
    constructConfigStruct config;
    config.useAngleTables = 1;
    config.lutInputCount = 3;
    // Five bits at three LUT inputs give the chunks 0 to -2 and -3 to -4. With b = -8 their widths
    // are 10 and 7, both with 8 fraction bits.
    const std::vector<Format> outs{Format::fixed(10, 8, true), Format::fixed(7, 8, true)};
    StageBench::Build build = [level](StageBench& b, std::vector<vorsk::Signal*> in, vorsk::Signal* en) {
      b.verbosity = level;
      return b.populateTablesSecondPhase(in[0], en, -8);
    };
    auto* core = new StageBench(0, false, {Format::fixed(5, 0, false)}, outs, build, config);
    core->outputFormat = testFormat(8, 6, true);
    ::testing::internal::CaptureStdout();
    Bench bench(core, {Format::fixed(5, 0, false)}, outs);
    const std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("lutSize=3 chunkCount=2 rounding=1 vecsize=5 lsbWeight=-8\n"), std::string::npos) << text;
    const COperator* first = bench.node("table_l2");
    ASSERT_NE(first, nullptr);
    // Entry 5 negates the first and third angle: -atan(1) + atan(1/2) - atan(1/4) is about
    // -0.5667, or -145 units of 2^-8. The offset of 2 gives -143, stored in 10 bits as 881.
    const mpz_class e5(first->values()[5].value);
    std::string bits;
    // Fourteen digits are expected, the table's 10 bits and four leading ones, the highest bit
    // first; 881 reads 00001101110001.
    for (int t = 13; t >= 0; --t) bits += mpz_tstbit(e5.get_mpz_t(), t) ? '1' : '0';
    const std::string line = bits + " " + e5.get_str() + "\n";
    EXPECT_EQ(text.find(line) != std::string::npos, level == 2) << text;
    // Level 1 prints the split line alone. Level 2 adds a line for each entry, 8 for the three-bit
    // chunk and 4 for the two-bit one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), level == 2 ? 1 + 8 + 4 : 1) << text;
  }
}

} // namespace fxp_cordic_test

// ---------------------------------------------------------------- values

namespace fxp_cordic_test {

using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

// One row of the value tests. Its name becomes part of the parameterised test's name, so within a
// suite it has to be unique and made of letters, digits and underscores. All data inputs share one
// format.
struct Cordic {
  const char* what;
  Format in, out;
  constructConfigStruct config;
  // Bounds in units of the output's last bit, per output.
  std::vector<double> bounds;
};

// GoogleTest finds this through the argument's namespace and shows the row's name in failure
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const Cordic& c, std::ostream* os) { *os << c.what; }

std::vector<Format> outputsOf(const Cordic& c) {
  const int kind = c.config.functionKind;
  if (kind == 0) return {c.out};
  // The magnitude needs more integer bits with the gain left in. With x and y up to 2 in size the
  // length reaches 2.83, which fits the 2 bits of a compensated port; times 1.6468 it reaches 4.66
  // and needs 3.
  if (kind == 1) return {c.out, Format::fixed(c.out.f + (c.config.gainCompensated ? 2 : 3), c.out.f, false)};
  return {c.out, c.out};
}

// The two formats are made once, outside the lambda, so all cores from one factory share them. The
// configuration is copied into the capture because the factory may be called after the referenced
// row is gone.
CoreHarness::CoreFactory cordic(const Cordic& c) {
  vorsk::FixedPoint* in = testFormat(c.in.w, c.in.f, c.in.s);
  vorsk::FixedPoint* out = testFormat(c.out.w, c.out.f, c.out.s);
  return [in, out, config = c.config] { return new DMFxPAtan2(in, out, config); };
}

// The datapath against the model through the harness, within the row's
// bounds; vectors the model marks out of range are skipped and counted.
HarnessReport checkCordic(const Cordic& c, const Vectors& vectors, std::size_t skips) {
  HarnessOptions options;
  // A bound of 1 on an output with 7 fraction bits allows 2^-7. The magnitude has the same
  // fraction bits as the angle, so one scale serves both outputs.
  for (double units : c.bounds) options.comparisons.push_back(Comparison::ClampedAbsolute(std::ldexp(units, -c.out.f)));
  options.allowedSkips = skips;
  // The device gives k where the configuration gives none.
  options.device = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
  // The data inputs only: three for the rotation, one for the sine and cosine, two otherwise. The
  // harness is not given a format for the enable.
  std::vector<Format> inputs(static_cast<std::size_t>(c.config.functionKind == 3 ? 3 : (c.config.functionKind == 2 ? 1 : 2)),
                             c.in);
  CoreHarness harness(cordic(c), inputs, outputsOf(c), options);
  return harness.run(vectors);
}

// The results the model marks out of range (both outputs of a vector):
// an angle beyond pi (signed) or pi/2 (unsigned) for the sine and cosine;
// beyond pi, or x or y beyond 1, for a signed rotation.
std::size_t markedResults(const Cordic& c, const Vectors& vectors) {
  // Recomputes the model's marks independently from the input values. Functions 0 and 1 have none.
  // For signed angles with 8 bits and 5 fraction bits, pi is 100.53 units, so 101 to 127 and -101
  // to -128 are outside: 55 vectors, 110 results.
  const int kind = c.config.functionKind;
  if (kind < 2) return 0;
  std::size_t marked = 0;
  for (const std::vector<Pattern>& v : vectors) {
    const double first = nomora_test::fixedValue(v[0], c.in).get_d();
    bool outside = false;
    if (kind == 2) {
      outside = c.in.s ? std::fabs(first) > M_PI : first > M_PI / 2;
    } else if (c.in.s) {
      // For a rotation the first pattern is x, the second y and the third the angle. The
      // comparisons are strict, so x or y of exactly 1 or -1 is still within range.
      const double y = nomora_test::fixedValue(v[1], c.in).get_d(), a = nomora_test::fixedValue(v[2], c.in).get_d();
      outside = std::fabs(a) > M_PI || std::fabs(first) > 1 || std::fabs(y) > 1;
    }
    if (outside) marked += 2;
  }
  return marked;
}

class NomoraFxPCordicEvery : public ::testing::TestWithParam<Cordic> {};

TEST_P(NomoraFxPCordicEvery, EveryVector) {
  const Cordic& c = GetParam();
  const int inputs = c.config.functionKind == 3 ? 3 : (c.config.functionKind == 2 ? 1 : 2);
  // Each input runs through all its patterns, so the number of vectors is 2 to the power of the
  // width times the inputs: 65536 for two 8-bit inputs, 32768 for three of 5 bits. Widening a row
  // multiplies the run time accordingly.
  std::vector<std::vector<Pattern>> patterns(static_cast<std::size_t>(inputs), everyPattern(c.in));
  const Vectors vectors = nomora_test::everyCombination(patterns);
  const std::size_t marked = markedResults(c, vectors);
  const HarnessReport report = checkCordic(c, vectors, marked);
  EXPECT_TRUE(report.passed()) << report.describe();
  // The skip limit alone would accept fewer skips than predicted; the equality also catches a
  // model that fails to mark a vector. Checked counts vectors while skipped counts results, so the
  // two numbers don't add up to a total.
  EXPECT_EQ(report.skipped, marked);
  EXPECT_EQ(report.checked, vectors.size());
}

// The two zeros are the reserved field and the iteration count. A zero iteration count counts as
// not given, so the core chooses its own.
constructConfigStruct cfg(int kind, int gain, int tables, int lut) { return {kind, gain, 0, 0, tables, lut}; }

// The output formats follow the function's range: a signed angle needs three bits above the point
// to reach pi, an unsigned one two bits to reach pi/2. The bounds allow one unit for angles and
// two for magnitudes, sines, cosines and rotated coordinates.
INSTANTIATE_TEST_SUITE_P(
    Rows, NomoraFxPCordicEvery,
    ::testing::Values(Cordic{"atan_s8_tables4", Format::fixed(8, 6, true), Format::fixed(10, 7, true), cfg(0, 0, 1, 4), {1}},
                      Cordic{"atan_u8_notables", Format::fixed(8, 7, false), Format::fixed(9, 7, false), cfg(0, 0, 0, 4), {1}},
                      Cordic{"vt_s6_tables3", Format::fixed(6, 4, true), Format::fixed(8, 5, true), cfg(1, 0, 1, 3), {1, 2}},
                      Cordic{"vt_u6_gain", Format::fixed(6, 5, false), Format::fixed(7, 5, false), cfg(1, 1, 1, 6), {1, 2}},
                      Cordic{"sincos_s8", Format::fixed(8, 5, true), Format::fixed(9, 7, true), cfg(2, 0, 0, 4), {2, 2}},
                      Cordic{"sincos_u8", Format::fixed(8, 7, false), Format::fixed(9, 7, true), cfg(2, 0, 0, 4), {2, 2}},
                      Cordic{"rot_s5", Format::fixed(5, 3, true), Format::fixed(8, 5, true), cfg(3, 0, 0, 4), {2, 2}},
                      Cordic{"rot_s5_gain", Format::fixed(5, 3, true), Format::fixed(8, 5, true), cfg(3, 1, 0, 4), {2, 2}}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace fxp_cordic_test

namespace fxp_cordic_test {

// More vectors: every (x, y) of 8-bit signed and unsigned formats with
// other LUT counts and the device's, every angle at 10 and 12 bits, every
// rotation at 6 bits, and seeded vectors at 16 bits.
INSTANTIATE_TEST_SUITE_P(
    More, NomoraFxPCordicEvery,
    ::testing::Values(Cordic{"atan_s8_tables2", Format::fixed(8, 6, true), Format::fixed(10, 7, true), cfg(0, 0, 1, 2), {1}},
                      Cordic{"atan_u8_tables6", Format::fixed(8, 7, false), Format::fixed(9, 7, false), cfg(0, 0, 1, 6), {1}},
                      Cordic{"atan_s8_device", Format::fixed(8, 6, true), Format::fixed(10, 7, true), cfg(0, 0, 1, 0), {1}},
                      Cordic{"vt_u8_tables5", Format::fixed(8, 7, false), Format::fixed(9, 7, false), cfg(1, 0, 1, 5), {1, 2}},
                      Cordic{"vt_s8_notables", Format::fixed(8, 6, true), Format::fixed(10, 7, true), cfg(1, 1, 0, 0), {1, 2}},
                      Cordic{"sincos_s10", Format::fixed(10, 7, true), Format::fixed(11, 9, true), cfg(2, 0, 0, 0), {2, 2}},
                      Cordic{"sincos_u12", Format::fixed(12, 11, false), Format::fixed(13, 11, true), cfg(2, 0, 0, 0), {2, 2}},
                      Cordic{"sincos_s12", Format::fixed(12, 9, true), Format::fixed(13, 11, true), cfg(2, 0, 0, 0), {2, 2}},
                      Cordic{"rot_s6", Format::fixed(6, 4, true), Format::fixed(8, 5, true), cfg(3, 0, 0, 0), {2, 2}},
                      Cordic{"rot_s6_gain", Format::fixed(6, 4, true), Format::fixed(8, 5, true), cfg(3, 1, 0, 0), {2, 2}}),
    [](const auto& info) { return std::string(info.param.what); });

class NomoraFxPCordicSeeded : public ::testing::TestWithParam<Cordic> {};

TEST_P(NomoraFxPCordicSeeded, SeededVectors) {
  const Cordic& c = GetParam();
  const int inputs = c.config.functionKind == 3 ? 3 : (c.config.functionKind == 2 ? 1 : 2);
  // The seed is fixed, so a failure repeats with the same vectors. The marks are counted on this
  // very list, which keeps the exact comparison of the skips possible without running every
  // combination.
  const Vectors vectors =
      nomora_test::seededFixedVectors(std::vector<Format>(static_cast<std::size_t>(inputs), c.in), 20000, 65u);
  const std::size_t marked = markedResults(c, vectors);
  const HarnessReport report = checkCordic(c, vectors, marked);
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.skipped, marked);
}

// At 16 bits two inputs would already have 2^32 combinations and three 2^48, so these rows draw a
// sample instead.
INSTANTIATE_TEST_SUITE_P(
    Widths, NomoraFxPCordicSeeded,
    ::testing::Values(Cordic{"atan_s16_tables", Format::fixed(16, 14, true), Format::fixed(18, 15, true), cfg(0, 0, 1, 0), {1}},
                      Cordic{"vt_u16_gain", Format::fixed(16, 15, false), Format::fixed(17, 15, false), cfg(1, 1, 1, 0), {1, 2}},
                      Cordic{"sincos_s16", Format::fixed(16, 13, true), Format::fixed(17, 15, true), cfg(2, 0, 0, 0), {2, 2}},
                      Cordic{"rot_s16", Format::fixed(16, 14, true), Format::fixed(18, 15, true), cfg(3, 0, 0, 0), {2, 2}}),
    [](const auto& info) { return std::string(info.param.what); });

// The arctangent's zero cases and quadrants as named rows (signed 8-bit,
// tables from the device): atan2(0, 0) = 0, atan2(+-y, 0) = +-pi/2,
// atan2(0, x) = 0 or pi, each sign combination.
TEST(NomoraFxPCordicDatapath, ZeroCasesAndQuadrants) {
  const Cordic c{"atan", Format::fixed(8, 6, true), Format::fixed(10, 7, true), cfg(0, 0, 1, 0), {1}};
  struct Row {
    const char* what;
    double x, y;
  };
  // The row (-2, 0) uses the most negative 8-bit input, the pattern -128, whose absolute value no
  // longer fits the input format. The axes are listed apart from the quadrants because there one
  // coordinate is zero.
  const std::vector<Row> rows{{"(0, 0)", 0, 0},          {"(0, y > 0)", 0, 0.5},      {"(0, y < 0)", 0, -0.5},
                              {"(x > 0, 0)", 0.75, 0},   {"(x < 0, 0)", -0.75, 0},    {"(-2, 0): pi", -2, 0},
                              {"first quadrant", 0.5, 0.25}, {"second quadrant", -0.5, 0.25},
                              {"third quadrant", -0.5, -0.25}, {"fourth quadrant", 0.5, -0.25}};
  HarnessOptions options;
  options.device = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
  CoreHarness harness(cordic(c), {c.in, c.in}, {c.out}, options);
  mqx::Evaluator& ev = harness.evaluator();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Scales by 2^6 for the format's 6 fraction bits: 0.75 becomes 48 and -2 becomes -128.
    ev.setInput(0, std::lround(r.x * 64));
    ev.setInput(1, std::lround(r.y * 64));
    ev.evaluate();
    const double got = nomora_test::fixedValue(Pattern(ev.output(0)), c.out).get_d();
    EXPECT_LE(std::fabs(got - std::atan2(r.y, r.x)), std::ldexp(1.0, -7)) << got;
    // On the non-negative x axis the angle must be exactly 0; the one-unit tolerance of the line
    // above would still accept a neighbour of zero.
    if (r.y == 0 && r.x >= 0) {
      EXPECT_EQ(got, 0);
    }
  }
}

// The magnitude of (1, 1): K sqrt(2) without gain compensation, sqrt(2)
// with it; a compensated magnitude port one bit narrower takes it.
TEST(NomoraFxPCordicDatapath, MagnitudeWithAndWithoutTheGain) {
  for (int gain : {0, 1}) {
    for (int narrower : {0, 1}) {
      // The narrower port has two integer bits and holds values below 4. With the gain left in,
      // the magnitude can reach 4.66, so that combination is not built.
      if (narrower && !gain) continue;
      SCOPED_TRACE("gain " + std::to_string(gain) + " narrower " + std::to_string(narrower));
      const Format in = Format::fixed(10, 9, false), out = Format::fixed(11, 9, false);
      const Format mag = Format::fixed(9 + (narrower ? 2 : 3), 9, false);
      HarnessOptions options;
      options.comparisons = {Comparison::ClampedAbsolute(std::ldexp(1.0, -9)),
                             Comparison::ClampedAbsolute(std::ldexp(2.0, -9))};
      CoreHarness harness(cordic({"vt", in, out, cfg(1, gain, 1, 4), {1, 2}}), {in, in}, {out, mag}, options);
      mqx::Evaluator& ev = harness.evaluator();
      // With 9 fraction bits the pattern 512 is exactly 1.
      ev.setInput(0, 512);
      ev.setInput(1, 512);
      ev.evaluate();
      const double got = nomora_test::fixedValue(Pattern(ev.output(1)), mag).get_d();
      // The expected value is 1.4142 with compensation and about 2.3289 without. Two units of
      // 2^-9, about 0.0039, are far less than the distance between them, so a wrong gain setting
      // cannot pass.
      EXPECT_NEAR(got, (gain ? 1.0 : kGain) * std::sqrt(2.0), std::ldexp(2.0, -9));
      const HarnessReport report = harness.runRandom(3000, 7);
      EXPECT_TRUE(report.passed()) << report.describe();
    }
  }
}

// Refused before a port is detached.
TEST(NomoraFxPCordicDatapath, Refusals) {
  // The core's input format and the format of the port it is attached to are separate fields, so a
  // row can make them disagree. In the other rows they are equal.
  struct Refusal {
    const char* what;
    Format in, out, inPort;
    constructConfigStruct config;
    bool device;
    const char* text;
  };
  const Format s8 = Format::fixed(8, 6, true), a10 = Format::fixed(10, 7, true);
  // In the second row the count 5 doesn't help: without tables it doesn't count as given, and the
  // device is still needed. The port rows fail on range: 9 bits with 7 fraction bits stay within
  // -2 and 2, short of pi, and 8 bits with 7 fraction bits end just below 1, which the sine and
  // cosine reach.
  const std::vector<Refusal> rows{
      {"no device, no LUT count", s8, a10, s8, cfg(0, 0, 1, 0), false, "the unit has no device"},
      {"no device without tables", s8, a10, s8, cfg(0, 0, 0, 5), false, "the unit has no device"},
      {"no device, a negative LUT count", s8, a10, s8, cfg(0, 0, 1, -3), false, "the unit has no device"},
      {"angle tables for sine and cosine", s8, Format::fixed(9, 7, true), s8, cfg(2, 0, 1, 4), true,
       "angle tables serve"},
      {"an input port of another fraction", s8, a10, Format::fixed(8, 4, true), cfg(0, 0, 1, 4), true,
       "does not carry the core's format (8,6,s)"},
      {"an angle port too narrow for pi", s8, Format::fixed(9, 7, true), s8, cfg(0, 0, 1, 4), true,
       "cannot hold its range"},
      {"a sine port without room for 1", Format::fixed(8, 5, true), Format::fixed(8, 7, true), Format::fixed(8, 5, true),
       cfg(2, 0, 0, 4), true, "cannot hold the sine and cosine"},
  };
  for (const Refusal& r : rows) {
    SCOPED_TRACE(r.what);
    const int inputs = r.config.functionKind == 2 ? 1 : 2;
    std::vector<Format> outs = outputsOf({"", r.in, r.out, r.config, {}});
    HarnessOptions options;
    if (r.device) options.device = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
    // The core is built during the harness's construction, so the exception leaves that
    // constructor. Reaching the line after it means that the core was accepted.
    try {
      CoreHarness harness(cordic({"", r.in, r.out, r.config, {}}),
                          std::vector<Format>(static_cast<std::size_t>(inputs), r.inPort), outs, options);
      ADD_FAILURE() << "built";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      EXPECT_NE(e.getMessage().find(r.text), std::string::npos) << e.getMessage();
    }
  }
}

// Both checked before the unit is read.
TEST_F(NomoraFxPCordicDeath, DatapathRestrictions) {
  // The null unit is deliberate: both restrictions have to end the process before the unit is
  // touched. The first is a rotation with unsigned inputs, the second a function value beyond 3.
  // Moving a check behind the first use of the unit would break this test.
  EXPECT_EXIT(
      {
        DMFxPAtan2 core(testFormat(8, 6, false), testFormat(10, 7, true), cfg(3, 0, 0, 4));
        core.decompose(nullptr);
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*Not supported");
  EXPECT_EXIT(
      {
        DMFxPAtan2 core(testFormat(8, 6, true), testFormat(10, 7, true), cfg(5, 0, 0, 4));
        core.decompose(nullptr);
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*function not supported durign decomposition");
}

// VHDL in GHDL at 300 MHz.
struct GhdlRow {
  const char* what;
  Cordic c;
};

void PrintTo(const GhdlRow& r, std::ostream* os) { *os << r.what; }

class NomoraFxPCordicGhdl : public ::testing::TestWithParam<GhdlRow> {};

TEST_P(NomoraFxPCordicGhdl, Simulates) {
  const Cordic& c = GetParam().c;
  HarnessOptions options;
  for (double units : c.bounds) options.comparisons.push_back(Comparison::ClampedAbsolute(std::ldexp(units, -c.out.f)));
  options.device = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
  // The number of vectors marked out of range isn't predicted for the simulation, so the limit is
  // set high enough not to matter; the exhaustive and seeded tests check the marks exactly.
  options.allowedSkips = 1u << 30;
  const int inputs = c.config.functionKind == 3 ? 3 : (c.config.functionKind == 2 ? 1 : 2);
  CoreHarness harness(cordic(c), std::vector<Format>(static_cast<std::size_t>(inputs), c.in), outputsOf(c),
                      nomora_test::at300MHz(options));
  const mqx::testing::GhdlRun run = nomora_test::runFixedHarnessInGhdl(harness, 1000, 66);
  EXPECT_TRUE(run.passed()) << run.describe();
  // Guards against a run that reports success after comparing next to nothing.
  EXPECT_GT(run.checked, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NomoraFxPCordicGhdl,
    ::testing::Values(
        GhdlRow{"atan_s12_device", {"", Format::fixed(12, 10, true), Format::fixed(14, 11, true), cfg(0, 0, 1, 0), {1}}},
        GhdlRow{"vt_u12_gain", {"", Format::fixed(12, 11, false), Format::fixed(13, 11, false), cfg(1, 1, 1, 0), {1, 2}}},
        GhdlRow{"sincos_s12", {"", Format::fixed(12, 9, true), Format::fixed(13, 11, true), cfg(2, 0, 0, 0), {2, 2}}},
        GhdlRow{"rot_s10", {"", Format::fixed(10, 8, true), Format::fixed(12, 9, true), cfg(3, 0, 0, 0), {2, 2}}}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace fxp_cordic_test

namespace fxp_cordic_test {

// Records the warnings raised while it lives.
struct WarningRecorder : OSRLAMessageHandler {
  std::vector<std::pair<std::string, std::string>> warnings;
  // The handler found at construction, put back by the destructor. Recorders therefore have to end
  // in the reverse order of their creation.
  OSRLAMessageHandler* previous;
  // Registers itself during construction. The list of warnings is declared first and so already
  // exists when the handler becomes active.
  WarningRecorder() : previous(OSRLAMessageHandler::setMessageHandler(this)) {}
  ~WarningRecorder() override { OSRLAMessageHandler::setMessageHandler(previous); }
  void handleMessage(Severity severity, const std::string& id, const std::string& text) override {
    // Messages of other severities are dropped, and nothing is passed on to the previous handler
    // while the recorder lives.
    if (severity == WARNING) warnings.emplace_back(id, text);
  }
};

// The parameters fixed without a search: sine and cosine (pStart - 1,
// aStart, nStart + 1), rotation with the gain compensated (-(wOut + wIn),
// (wOut + 1) / k + 3, nStart + 3) and without (pStart - 1, aStart + 1,
// nStart + 2); k from the device or the configuration.
TEST(NomoraFxPCordicSearch, StartingValuesWithoutASearch) {
  device::Device* dev = device::deviceFactory.GetDevice("Helvane IV", "", "fast", "auto");
  // No row gives a LUT count together with tables, so each one has to end with the device's
  // number.
  const int kDevice = dev->GetNumInputsToLUT();
  struct Row {
    const char* what;
    Format in, out;
    constructConfigStruct config;
    int p, n, k;
  };
  const int wIn = 10, wOut = 12;
  // With 10 input and 12 output bits the signed sine starts at p = -20 and n = 11 and ends at -21
  // and 12; the unsigned one ends at -22 and 13. The compensated rotation gets -22 and 14. A given
  // count of 7 replaces only the starting n: the rotation still adds its 2 and ends at 9.
  const std::vector<Row> rows{
      {"sine and cosine, signed", Format::fixed(wIn, 7, true), Format::fixed(wOut, 10, true), cfg(2, 0, 0, 0),
       2 - wOut - wIn - 1, wOut - 1 + 1, kDevice},
      {"sine and cosine, unsigned", Format::fixed(wIn, 9, false), Format::fixed(wOut, 10, true), cfg(2, 0, 0, 0),
       1 - wOut - wIn - 1, wOut + 1, kDevice},
      {"rotation, compensated", Format::fixed(wIn, 8, true), Format::fixed(wOut, 9, true), cfg(3, 1, 0, 0),
       -(wOut + wIn), wOut - 1 + 3, kDevice},
      {"rotation, with the gain", Format::fixed(wIn, 8, true), Format::fixed(wOut, 9, true), cfg(3, 0, 0, 0),
       2 - wOut - wIn - 1, wOut - 1 + 2, kDevice},
      {"rotation, iteration count given", Format::fixed(wIn, 8, true), Format::fixed(wOut, 9, true),
       constructConfigStruct{3, 0, 0, 7, 0, 0}, 2 - wOut - wIn - 1, 7 + 2, kDevice},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DMFxPAtan2* made = nullptr;
    vorsk::FixedPoint* in = testFormat(r.in.w, r.in.f, r.in.s);
    vorsk::FixedPoint* out = testFormat(r.out.w, r.out.f, r.out.s);
    HarnessOptions options;
    options.device = dev;
    const int inputs = r.config.functionKind == 2 ? 1 : 3;
    // The factory also notes the core it makes, since the values checked below are members of the
    // core that the datapath construction fills in.
    CoreHarness harness([&] { return made = new DMFxPAtan2(in, out, r.config); },
                        std::vector<Format>(static_cast<std::size_t>(inputs), r.in), {r.out, r.out}, options);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->datapathLsb, r.p);
    EXPECT_EQ(made->iterations, r.n);
    EXPECT_EQ(made->lutInputs, r.k);
    EXPECT_EQ(made->searchRuns, 0) << "no search";
    EXPECT_EQ(made->getMethod(), "");
  }
}

// The search: a start that the grid accepts at once is kept (one
// simulation); failures lower p and then add iterations; a start that
// cannot reach the bound gives up after five more iterations with the
// keyed warning; unsigned vectoring with tables and n <= k ends with a = 0.
TEST(NomoraFxPCordicSearch, SearchPaths) {
  const Format wide = Format::fixed(4, 0, false);
  constructConfigStruct tables;
  tables.useAngleTables = 1;
  tables.lutInputCount = 6;
  // Only satisfies the bench's constructor. The search is called directly on the core, without a
  // harness, so decompose never runs.
  StageBench::Build none = [](StageBench&, std::vector<vorsk::Signal*> in, vorsk::Signal*) { return in; };
  auto bench = [&](bool isSigned, int fOut) {
    auto* b = new StageBench(0, isSigned, {wide}, {wide}, none, tables);
    // The output's fraction bits set how small the error has to be; the cases below steer the
    // search by choosing 6, 12 or 5 of them.
    b->outputFormat = testFormat(fOut + 3, fOut, true);
    return b;
  };
  {
    SCOPED_TRACE("accepted at once");
    std::unique_ptr<StageBench> b(bench(true, 6));
    // The arguments are the input width, p, the exponent of the tables' last place and the
    // iterations. The third is -(a + fOut): with a = 6 and 6 fraction bits it is -12, the very
    // point that the search starts from in the next line.
    ASSERT_EQ(b->dseErrorCordicAtan2(7, -24, -12, 16), 0);
    const DMFxPAtan2::cordicStruct got = b->dseCordicAtan2({-24, 6, 16, 7});
    EXPECT_EQ(got.p, -24);
    EXPECT_EQ(got.a, 6);
    EXPECT_EQ(got.n, 16);
    // One simulation from the direct call above and one from the search, which therefore accepted
    // its start without trying another point.
    EXPECT_EQ(b->errorSimulations, 2);
  }
  {
    SCOPED_TRACE("failures lower p and add iterations");
    std::unique_ptr<StageBench> b(bench(true, 6));
    const int failures = b->dseErrorCordicAtan2(7, -3, -9, 5);
    EXPECT_GT(failures, 0);
    const DMFxPAtan2::cordicStruct got = b->dseCordicAtan2({-3, 3, 5, 7});
    // Runs the simulation again at the parameters returned, so the test doesn't just trust the
    // search's own verdict.
    EXPECT_EQ(b->dseErrorCordicAtan2(7, got.p, -(got.a + 6), got.n), 0);
    EXPECT_TRUE(got.p < -3 || got.n > 5);
    // The search adds at most five iterations to the starting count.
    EXPECT_LE(got.n, 5 + 5);
  }
  {
    SCOPED_TRACE("gives up");
    std::unique_ptr<StageBench> b(bench(true, 12));
    WarningRecorder recorder;
    ::testing::internal::CaptureStdout();
    // A start out of reach: a single iteration and no extra angle bits against an output with 12
    // fraction bits.
    const DMFxPAtan2::cordicStruct got = b->dseCordicAtan2({-3, 0, 1, 7});
    const std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("Error in DSE"), std::string::npos);
    // The count handed back is the start plus 6, and the warning's text quotes this same 7.
    EXPECT_EQ(got.n, 1 + 6);
    ASSERT_EQ(recorder.warnings.size(), 1u);
    EXPECT_EQ(recorder.warnings[0].first, "NOMORA_CORDIC_SEARCH_GAVE_UP");
    EXPECT_NE(recorder.warnings[0].second.find("DMFxPAtan2"), std::string::npos);
    EXPECT_NE(recorder.warnings[0].second.find("n 7"), std::string::npos) << recorder.warnings[0].second;
  }
  {
    SCOPED_TRACE("unsigned with tables and n <= k");
    std::unique_ptr<StageBench> b(bench(false, 5));
    const DMFxPAtan2::cordicStruct got = b->dseCordicAtan2({-12, 4, 6, 6});
    // With at most 6 iterations the direction word fits a single table of 6 inputs. Nothing is
    // summed, so no extra bits are needed below the output's last place, and the table ends at
    // 2^-fOut, the case without an offset in the table test. Otherwise a keeps its starting value.
    if (got.n <= 6) EXPECT_EQ(got.a, 0);
    else EXPECT_EQ(got.a, 4);
  }
}

// The grid: w = 2 holds i and j up to 3 (16 vectors), w >= 10 holds 24448;
// at verbosity 2 every vector is reported.
TEST(NomoraFxPCordicSearch, GridSizes) {
  const Format wide = Format::fixed(4, 0, false);
  StageBench::Build none = [](StageBench&, std::vector<vorsk::Signal*> in, vorsk::Signal*) { return in; };
  StageBench b(0, false, {wide}, {wide}, none);
  // No harness runs here, so the LUT count that the datapath construction would settle is set by
  // hand.
  b.lutInputs = 4;
  b.verbosity = 2;
  for (const auto& [w, count] : {std::pair{2, 16}, std::pair{10, 24448}}) {
    ::testing::internal::CaptureStdout();
    b.dseErrorCordicAtan2(w, -20, -12, 3);
    const std::string text = ::testing::internal::GetCapturedStdout();
    std::size_t lines = 0;
    // The newline at the end of the pattern ties each match to one line, so a separator counts
    // once even though the search resumes a single character later.
    for (std::size_t at = text.find("------------------------------\n"); at != std::string::npos;
         at = text.find("------------------------------\n", at + 1))
      ++lines;
    EXPECT_EQ(lines, static_cast<std::size_t>(count)) << w;
    EXPECT_NE(text.find("The maximum error bound is"), std::string::npos);
    EXPECT_NE(text.find("failures detected"), std::string::npos);
  }
}

} // namespace fxp_cordic_test
