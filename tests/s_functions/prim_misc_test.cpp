// The factories of the comparison blocks and of the operand-set blocks
// (fused add-subtract, saturation, add with load, three-operand hypotenuse,
// classifier) on blocks of the simulation host: the layouts each accepts or
// declines, the delegate and the flags; values against the machine's IEEE
// arithmetic and MPFR.

#include <gtest/gtest.h>

#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mqx_prim/mqx_prim_constmult.h"
#include "mqx_prim/mqx_prim_compare_factories.h"
#include "mqx_prim/mqx_prim_convert_factories.h"
#include "mqx_prim/mqx_prim_float.h"
#include "mqx_prim/mqx_prim_function_factories.h"
#include "mqx_prim/mqx_prim_operand_set_factories.h"
#include "mqx_prim/mqx_prim_ops.h"
#include "prim_float_ports.h"
#include "simulation/fixed_ops.h"
#include "simulation/float_packing.h"
#include "simulation/float_arith_ops.h"

using namespace mqx_prim;
using namespace mqx_prim_testing;
using simulation::DoubleRef;
using simulation::FixedRef;
using simulation::SingleRef;
using simulation::VarFloatRef;
using simulation::testing::TempStacksGuard;

namespace {

// One port layout of a factory: the delegate it must build (null: the
// factory declines) and the input flags it must leave.
struct LayoutRow {
  std::string name;
  Factory factory;
  int nIn, nOut;
  // Ports are separated by semicolons, each as type, then width, then an optional "c" for complex.
  // "double:2:c;double:2" is a complex and a real double port, both of two elements. The port
  // counts are passed to the block separately, so they must be kept in step with these strings,
  // except where a row uses an odd count on purpose.
  std::string in, out;
  std::function<bool(PWork*)> isExpected;
  std::vector<std::uint8_t> flags = {};
};

// Runs each row on a block of its own, because a work object takes over the port description of
// the block it was built on. A row passes when the factory's answer (null or not), the dynamic
// type of the delegate and the input flags all agree.
void checkLayouts(const std::vector<LayoutRow>& rows) {
  for (const LayoutRow& row : rows) {
    SCOPED_TRACE(row.name);
    ArithBlock b(row.nIn, row.nOut, row.in, row.out);
    std::unique_ptr<PWork> w = b.run(row.factory);
    // An empty predicate marks a layout the factory must refuse. The row ends here, so the state
    // of the input flags after a refusal is not looked at, whatever the row lists.
    if (!row.isExpected) {
      EXPECT_EQ(w, nullptr);
      continue;
    }
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(row.isExpected(w.get()));
    // No flags listed: none set.
    const std::vector<std::uint8_t> want =
        row.flags.empty() ? std::vector<std::uint8_t>(static_cast<size_t>(row.nIn), 0) : row.flags;
    // The flag vector may be shorter than the number of inputs when a factory set nothing. Padding
    // with 0 makes "left alone" and "written as 0" compare equal; without it the comparison would
    // fail on length alone.
    b.ports->inputFlags.resize(static_cast<size_t>(row.nIn), 0);
    EXPECT_EQ(b.ports->inputFlags, want);
  }
}

// An std::function without a target converts to false, which is how checkLayouts tells a declined
// layout from one with an expected delegate.
const auto none = std::function<bool(PWork*)>{};

} // namespace

// Each row pins the exact template instance the factory picks, so a change of operator, merge rule
// or number kind in a factory shows up here even when the computed values stay the same.
TEST(PrimMisc, LayoutsDelegatesAndFlags) {
  TempStacksGuard stacks;
  using S = SingleRef;
  using D = DoubleRef;
  using V = VarFloatRef;
  using F = FixedRef;
  using AndM = simulation::PAnd<0>;
  using OrM = simulation::POr<0>;
  // The last two kinds of a delegate are its output's and its input's: a comparison of singles
  // writes a ufix1, hence F, S. For a complex comparison AndM asks that both parts hold (less
  // than) and OrM that one does (not equal). A 1 among the flags marks the control input that is
  // left out of the alignment.
  checkLayouts({
      {"lt single", createCompareLTWork, 2, 1, "single:1;single:1", "ufix1:1",
       delegateIs<CxDBinary<PCompareLT<S>, F, S>>, {0, 0}},
      {"gte fixed", createCompareGTEWork, 2, 1, "sfix16_En4:1;sfix12_En2:1", "ufix1:1",
       delegateIs<CxDBinary<PCompareGTE<F>, F, F>>, {0, 0}},
      {"eq custom, kind from input 0", createCompareEQWork, 2, 1, "float26_m17:1;double:1", "ufix1:1",
       delegateIs<CxDBinary<simulation::PCompareEQ<V>, F, V>>, {0, 0}},
      {"ne complex by real", createCompareNEWork, 2, 1, "double:2:c;double:2", "ufix1:2",
       delegateIs<CxDBinaryCompMerge<simulation::PCompareNE<D>, OrM, F, D>>, {0, 0}},
      {"lt complex", createCompareLTWork, 2, 1, "double:1:c;double:1:c", "ufix1:1",
       delegateIs<CxDBinaryCompMerge<PCompareLT<D>, AndM, F, D>>, {0, 0}},
      {"eq complex output", createCompareEQWork, 2, 1, "double:1:c;double:1:c", "ufix1:1:c", none},
      {"lt one input", createCompareLTWork, 1, 1, "double:1", "ufix1:1", none},
      {"gte two outputs", createCompareGTEWork, 2, 2, "double:1;double:1", "ufix1:1;ufix1:1", none},
      {"addsub double", createAddSubFusedWork, 2, 2, "double:4;double:4", "double:4;double:4",
       delegateIs<CxDGeneralScalar<PAddSubFused<D>, D, D>>, {0, 0}},
      {"addsub complex fixed", createAddSubFusedWork, 2, 2, "sfix16:1:c;sfix16:1", "sfix17:1:c;sfix17:1:c",
       delegateIs<CxDGeneralElementwise<PAddSubFused<F>, F, F>>, {0, 0}},
      {"addsub one output", createAddSubFusedWork, 2, 1, "double:1;double:1", "double:1", none},
      {"saturate custom", createSaturateWork, 3, 1, "float26_m17:1;float26_m17:1;float26_m17:1", "float26_m17:1",
       delegateIs<CxDGeneralScalar<PSaturate<V>, V, V>>, {0, 0, 0}},
      {"saturate two outputs", createSaturateWork, 3, 2, "double:1;double:1;double:1", "double:1;double:1", none},
      {"sload fixed", createAddSloadWork, 4, 1, "sfix16_En4:1;sfix16_En4:1;ufix1:1;sfix16_En4:1", "sfix17_En4:1",
       delegateIs<CxDCtrlGeneralScalar<PAddSload<F>, F, F>>, {0, 0, 1, 0}},
      {"sload complex single", createAddSloadWork, 4, 1, "single:1:c;single:1:c;ufix1:1;single:1:c", "single:1:c",
       delegateIs<CxDCtrlGeneralElementwise<PAddSload<S>, S, S>>, {0, 0, 1, 0}},
      {"sload three inputs", createAddSloadWork, 3, 1, "double:1;double:1;ufix1:1", "double:1", none},
      {"hypot3 single", createHypot3dWork, 3, 1, "single:1;single:1;single:1", "single:1",
       delegateIs<CxDGeneralScalar<PHypot3d<V>, V, V>>, {0, 0, 0}},
      {"hypot3 fixed", createHypot3dWork, 3, 1, "sfix16:1;sfix16:1;sfix16:1", "sfix16:1", none},
      {"hypot3 complex", createHypot3dWork, 3, 1, "double:1:c;double:1:c;double:1:c", "double:1:c", none},
      {"classify double", createFloatClassifierWork, 1, 4, "double:3", "ufix1:3;ufix1:3;ufix1:3;ufix1:3",
       delegateIs<CxDGeneralScalar<PFloatClassifier<D>, F, D>>, {0}},
      {"classify complex custom", createFloatClassifierWork, 1, 4, "float26_m17:1:c",
       "ufix1:1:c;ufix1:1:c;ufix1:1:c;ufix1:1:c", delegateIs<CxDGeneralElementwise<PFloatClassifier<V>, F, V>>, {0}},
      {"classify fixed", createFloatClassifierWork, 1, 4, "sfix16:1", "ufix1:1;ufix1:1;ufix1:1;ufix1:1", none},
      {"classify three outputs", createFloatClassifierWork, 1, 3, "double:1", "ufix1:1;ufix1:1;ufix1:1", none},
  });
}

namespace {

// The one-bit outputs are kept as GMP integers in their slots, so a result reads back as 0 or 1.
long bitAt(const simulation::WideTypedFormat& w) { return mpz_get_si(w.m_value); }

} // namespace

// Compares the four relations with the C++ operators for each type, at width 1 and as a vector of
// 4. The expected bit is worked out from the operands as the ports hold them, not from the doubles
// first chosen.
TEST(PrimMisc, RealComparisonsMatchTheMachine) {
  TempStacksGuard stacks;
  struct Cmp {
    Factory factory;
    std::function<bool(double, double)> want;
  } cmps[] = {{createCompareLTWork, [](double a, double b) { return a < b; }},
              {createCompareGTEWork, [](double a, double b) { return a >= b; }},
              {createCompareEQWork, [](double a, double b) { return a == b; }},
              // Not-equal means ordered and unequal: a NaN gives 0 here, as
              // for the three other relations.
              {createCompareNEWork, [](double a, double b) { return a < b || a > b; }}};
  std::mt19937_64 random(134);
  // Multiples of one half from -1.5 to 1.5 are just seven values, so equal operands come up often.
  // They are also exact in the three types, so equality is not disturbed by rounding.
  std::uniform_int_distribution<int> pick(-3, 3);
  // Beside the signed zeros, infinities and NaN, 1e-310 is subnormal in double and below the
  // smallest single, so the same entry reaches the ports as different values depending on the
  // type.
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, kInf, -kInf, kNaN, 1e-310, 3.5};
  for (int i = 0; i < 40; ++i) values.push_back(pick(random) * 0.5);
  for (const std::string type : {"single", "double", "float26_m17"}) {
    for (int width : {1, 4}) {
      for (const Cmp& c : cmps) {
        ArithBlock b(2, 1, arithPort(type, width) + ";" + arithPort(type, width), arithPort("ufix1", width));
        // The built-in types are recognised by their address. A custom precision has its own type
        // object, which is looked up in the block built for this run, so the lookup has to follow
        // the block's construction.
        const simulation::VarType* t = type == "single" ? kSingle : type == "double" ? kDouble : b.inTypes[0];
        std::unique_ptr<PWork> w = b.run(c.factory);
        ASSERT_NE(w, nullptr);
        for (size_t i = 0; i + 1 < values.size(); ++i) {
          Step step(8, 8);
          // The slots of the inputs follow one another: input 0 fills 0 to width - 1 and input 1
          // starts at slot width. The second operand walks the list with a stride of 7, so that
          // the pairs vary: at i = 2, e = 0 input 0 gets values[2] and input 1 gets values[15].
          for (int e = 0; e < width; ++e) {
            putFloat(step.inputs[static_cast<size_t>(e)], t, values[(i + static_cast<size_t>(e)) % values.size()]);
            putFloat(step.inputs[static_cast<size_t>(width + e)], t,
                     values[(i * 7 + static_cast<size_t>(e) + 1) % values.size()]);
          }
          w->executeStep(step.param);
          for (int e = 0; e < width; ++e) {
            // Reading the operands back gives them as rounded to the port's type. Comparing the
            // original doubles would be wrong for single, where 1e-310 is no longer distinct from
            // zero.
            const double a = getFloat(step.inputs[static_cast<size_t>(e)], t);
            const double bb = getFloat(step.inputs[static_cast<size_t>(width + e)], t);
            EXPECT_EQ(bitAt(step.outputs[static_cast<size_t>(e)]), c.want(a, bb) ? 1 : 0)
                << type << " " << a << " vs " << bb;
          }
        }
      }
    }
  }
}

// Less-than, greater-or-equal and equal need both parts to satisfy the relation, while not-equal
// needs one. The first two are therefore not complements of each other: for 1+3j against 2+2j both
// give 0.
TEST(PrimMisc, ComplexComparisonsMergeTheirParts) {
  TempStacksGuard stacks;
  struct Case {
    // The two complex operands in slot order, followed by the expected bit of each relation. In
    // the last row the real parts are unordered and contribute 0 to not-equal, but 1 < 2 in the
    // imaginary parts makes the merged result 1.
    double are, aim, bre, bim;
    long lt, gte, eq, ne;
  } cases[] = {
      {1, 1, 2, 2, 1, 0, 0, 1},  // both parts less
      {1, 3, 2, 2, 0, 0, 0, 1},  // only the real part less
      {2, 2, 2, 2, 0, 1, 1, 0},  // equal
      {2, 5, 2, 2, 0, 1, 0, 1},  // imaginary parts differ
      {kNaN, 0, kNaN, 0, 0, 0, 0, 0},  // unordered real parts
      {kNaN, 1, 0, 2, 0, 0, 0, 1},  // ordered imaginary parts differ
  };
  // The order here must match the order of want[] below, since the same index f picks the factory
  // and its expected column.
  const Factory factories[] = {createCompareLTWork, createCompareGTEWork, createCompareEQWork, createCompareNEWork};
  for (int f = 0; f < 4; ++f) {
    ArithBlock b(2, 1, "double:1:c;double:1:c", "ufix1:1");
    std::unique_ptr<PWork> w = b.run(factories[f]);
    ASSERT_NE(w, nullptr);
    for (const Case& c : cases) {
      // A complex port stores real and imaginary parts side by side, so operand a takes slots 0
      // and 1 and operand b slots 2 and 3.
      Step step(8, 8);
      putDouble(step.inputs[0], c.are);
      putDouble(step.inputs[1], c.aim);
      putDouble(step.inputs[2], c.bre);
      putDouble(step.inputs[3], c.bim);
      w->executeStep(step.param);
      const long want[] = {c.lt, c.gte, c.eq, c.ne};
      EXPECT_EQ(bitAt(step.outputs[0]), want[f]) << f << ": " << c.are << "+" << c.aim << "j vs " << c.bre << "+" << c.bim << "j";
    }
  }
  // A real input 1 has a zero imaginary part: equal only for a real value.
  ArithBlock b(2, 1, "double:1:c;double:1", "ufix1:1");
  std::unique_ptr<PWork> eq = b.run(createCompareEQWork);
  ASSERT_NE(eq, nullptr);
  // With 4+0j the block sees equal parts and gives 1. With 4+1j the imaginary parts 1 and 0 differ
  // and the merged equality is 0, although the real parts agree.
  for (double im : {0.0, 1.0}) {
    Step step(8, 8);
    putDouble(step.inputs[0], 4);
    putDouble(step.inputs[1], im);
    // The complex input 0 occupies two slots even at width 1, which puts the real input 1 in slot
    // 2.
    putDouble(step.inputs[2], 4);
    eq->executeStep(step.param);
    EXPECT_EQ(bitAt(step.outputs[0]), im == 0.0 ? 1 : 0) << im;
  }
}

TEST(PrimMisc, FixedComparisonsReadTheStoredIntegers) {
  TempStacksGuard stacks;
  // The core aligns the inputs before the work object runs; here both are
  // given at the same fraction length.
  // A work object takes over its block's port description: one block each.
  ArithBlock b(2, 1, "sfix16_En4:1;sfix16_En4:1", "ufix1:1");
  ArithBlock b2(2, 1, "sfix16_En4:1;sfix16_En4:1", "ufix1:1");
  std::unique_ptr<PWork> lt = b.run(createCompareLTWork);
  std::unique_ptr<PWork> gte = b2.run(createCompareGTEWork);
  ASSERT_NE(lt, nullptr);
  ASSERT_NE(gte, nullptr);
  // The pairs cover both orders, equality and the two ends of the signed 16-bit range. The
  // negative operands matter: read as unsigned patterns, -5 would be 65531 and the first result
  // would turn round.
  for (auto [x, y] : {std::pair<long, long>{-5, 3}, {3, -5}, {7, 7}, {-32768, 32767}}) {
    Step step(4, 4);
    mpz_set_si(step.inputs[0].m_value, x);
    mpz_set_si(step.inputs[1].m_value, y);
    lt->executeStep(step.param);
    EXPECT_EQ(bitAt(step.outputs[0]), x < y ? 1 : 0) << x << " < " << y;
    // Both work objects write output slot 0 of the same step, so the less-than result has to be
    // checked before this call overwrites it.
    gte->executeStep(step.param);
    EXPECT_EQ(bitAt(step.outputs[0]), x >= y ? 1 : 0) << x << " >= " << y;
  }
}

// Covers three things the layout table cannot show: where the sum and the difference land in the
// output slots, that single results are rounded as single arithmetic does, and how saturation
// treats crossed limits and a NaN.
TEST(PrimMisc, FusedAddSubtractAndSaturation) {
  TempStacksGuard stacks;
  {
    // Complex input 0, real input 1: both imaginary parts are input 0's.
    ArithBlock b(2, 2, "double:1:c;double:1", "double:1:c;double:1:c");
    std::unique_ptr<PWork> w = b.run(createAddSubFusedWork);
    ASSERT_NE(w, nullptr);
    std::mt19937_64 random(84);
    std::uniform_real_distribution<double> u(-1e3, 1e3);
    for (int i = 0; i < 50; ++i) {
      const double are = u(random), aim = u(random), b0 = u(random);
      Step step(8, 8);
      putDouble(step.inputs[0], are);
      putDouble(step.inputs[1], aim);
      putDouble(step.inputs[2], b0);
      w->executeStep(step.param);
      // Output 0 holds the sum in slots 0 and 1, output 1 the difference in slots 2 and 3. A
      // single double addition is correctly rounded in both the block and the machine, so exact
      // equality is the right test.
      EXPECT_EQ(doubleAt(step.outputs[0]), are + b0);
      EXPECT_EQ(doubleAt(step.outputs[1]), aim);
      EXPECT_EQ(doubleAt(step.outputs[2]), are - b0);
      EXPECT_EQ(doubleAt(step.outputs[3]), aim);
    }
  }
  {
    // Single precision, width 4: each element rounded once to single.
    ArithBlock b(2, 2, "single:4;single:4", "single:4;single:4");
    std::unique_ptr<PWork> w = b.run(createAddSubFusedWork);
    ASSERT_NE(w, nullptr);
    Step step(8, 8);
    const float inf = std::numeric_limits<float>::infinity();
    // 1e8 + 1 is lost in single, where neighbours at that size are 8 apart, so the sum stays 1e8.
    // The infinities give NaN as a sum and minus infinity as a difference, and 3 with -3 gives 0
    // and 6.
    const float x[] = {1e8f, 0.1f, -inf, 3.0f}, y[] = {1.0f, 0.2f, inf, -3.0f};
    for (size_t e = 0; e < 4; ++e) {
      putFloat(step.inputs[e], kSingle, x[e]);
      putFloat(step.inputs[4 + e], kSingle, y[e]);
    }
    w->executeStep(step.param);
    for (size_t e = 0; e < 4; ++e) {
      // sameDouble is needed because the sum of opposite infinities is a NaN, which EXPECT_EQ
      // would reject even against itself.
      EXPECT_TRUE(sameDouble(getFloat(step.outputs[e], kSingle), x[e] + y[e])) << e;
      EXPECT_TRUE(sameDouble(getFloat(step.outputs[4 + e], kSingle), x[e] - y[e])) << e;
    }
  }
  {
    // Saturation: limits in order, crossed (the lower wins), NaN value.
    ArithBlock b(3, 1, "double:1;double:1;double:1", "double:1");
    std::unique_ptr<PWork> w = b.run(createSaturateWork);
    ASSERT_NE(w, nullptr);
    // The field order is the order of the inputs: value, upper limit, lower limit. The expected
    // values are those of the upper limit applied first and the lower one last: with x = 2, hi =
    // 1, lo = 3 the value drops to 1 and is then raised to 3. A NaN value is expected to give the
    // upper limit.
    struct Row {
      double x, hi, lo, want;
    } rows[] = {{5, 3, 1, 3}, {0, 3, 1, 1}, {2, 3, 1, 2}, {2, 1, 3, 3}, {kNaN, 3, 1, 3}};
    for (const Row& r : rows) {
      Step step(4, 4);
      putDouble(step.inputs[0], r.x);
      putDouble(step.inputs[1], r.hi);
      putDouble(step.inputs[2], r.lo);
      w->executeStep(step.param);
      EXPECT_EQ(doubleAt(step.outputs[0]), r.want) << r.x << " in [" << r.lo << ", " << r.hi << "]";
    }
  }
}

TEST(PrimMisc, AddWithLoadOnFixedPoint) {
  TempStacksGuard stacks;
  // The control is one element wide and the other inputs two, so the slots are 0-1 and 2-3 for the
  // addends, 4 for the control and 5-6 for the load value. The output has one bit more than the
  // inputs, enough for the sum of two 16-bit numbers.
  ArithBlock b(4, 1, "sfix16_En4:2;sfix16_En4:2;ufix1:1;sfix16_En4:2", "sfix17_En4:2");
  std::unique_ptr<PWork> w = b.run(createAddSloadWork);
  ASSERT_NE(w, nullptr);
  // The control is left out of the alignment.
  ASSERT_GE(b.ports->inputFlags.size(), 3u);
  EXPECT_EQ(b.ports->inputFlags[2], 1);
  for (long load : {0L, 1L}) {
    Step step(8, 4);
    // With load 0 the elements give 100 - 30 = 70 and -7 + 12 = 5. With load 1 they give 555 and
    // -555, values that no sum of these addends produces, so a mixed-up control or input is
    // noticed.
    const long a[] = {100, -7}, c[] = {-30, 12}, d[] = {555, -555};
    for (size_t e = 0; e < 2; ++e) {
      mpz_set_si(step.inputs[e].m_value, a[e]);
      mpz_set_si(step.inputs[2 + e].m_value, c[e]);
      mpz_set_si(step.inputs[5 + e].m_value, d[e]);
    }
    mpz_set_si(step.inputs[4].m_value, load);
    w->executeStep(step.param);
    for (size_t e = 0; e < 2; ++e)
      EXPECT_EQ(mpz_get_si(step.outputs[e].m_value), load ? d[e] : a[e] + c[e]) << "load " << load << " at " << e;
  }
}

// The expected value is not the correctly rounded hypotenuse but the outcome of the same sequence
// of rounded operations, so the results can be compared for equality instead of within a
// tolerance.
TEST(PrimMisc, SingleHypotenuseOfThreeFollowsItsStepsAt24Bits) {
  TempStacksGuard stacks;
  ArithBlock b(3, 1, "single:1;single:1;single:1", "single:1");
  std::unique_ptr<PWork> w = b.run(createHypot3dWork);
  ASSERT_NE(w, nullptr);
  std::mt19937_64 random(79);
  std::uniform_real_distribution<float> u(-1e4f, 1e4f);
  mpfr_t x, y, z;
  // MPFR rounds each result to the precision of its destination, so 24-bit variables make each
  // operation below round as single precision does. The cast of nullptr gives the variadic list a
  // terminator of pointer type, which MPFR requires.
  mpfr_inits2(24, x, y, z, static_cast<mpfr_ptr>(nullptr));
  for (int i = 0; i < 300; ++i) {
    const float a = u(random), c = u(random), d = u(random);
    Step step(4, 4);
    putFloat(step.inputs[0], kSingle, a);
    putFloat(step.inputs[1], kSingle, c);
    putFloat(step.inputs[2], kSingle, d);
    w->executeStep(step.param);
    mpfr_set_flt(x, a, MPFR_RNDN);
    mpfr_set_flt(y, c, MPFR_RNDN);
    mpfr_set_flt(z, d, MPFR_RNDN);
    // The three squares are rounded before the additions, and the first two are added before the
    // third. Rounded addition is not associative, so another order here could differ from the
    // block in the last bit.
    mpfr_mul(x, x, x, MPFR_RNDN);
    mpfr_mul(y, y, y, MPFR_RNDN);
    mpfr_mul(z, z, z, MPFR_RNDN);
    mpfr_add(x, x, y, MPFR_RNDN);
    mpfr_add(x, x, z, MPFR_RNDN);
    mpfr_sqrt(x, x, MPFR_RNDN);
    // The 24-bit value converts to float without a further rounding; inputs up to 1e4 keep the
    // squares and their sum near 3e8, far inside the range of single.
    EXPECT_EQ(getFloat(step.outputs[0], kSingle), mpfr_get_flt(x, MPFR_RNDN)) << a << " " << c << " " << d;
  }
  mpfr_clears(x, y, z, static_cast<mpfr_ptr>(nullptr));
}

// The real part carries negative zero and the imaginary part a NaN, so one step shows that the
// parts are classified independently and that the sign bit is reported for values where a
// comparison with zero would not reveal it.
TEST(PrimMisc, ComplexClassifierOfNegativeZeroAndNaN) {
  TempStacksGuard stacks;
  ArithBlock b(1, 4, "double:1:c", "ufix1:1:c;ufix1:1:c;ufix1:1:c;ufix1:1:c");
  std::unique_ptr<PWork> w = b.run(createFloatClassifierWork);
  ASSERT_NE(w, nullptr);
  // Negating a NaN flips its sign bit. Both signs are run, and the expected sign is taken with
  // signbit below, so the test does not depend on which sign kNaN itself carries.
  for (double nan : {kNaN, -kNaN}) {
    // Four complex outputs of one element need eight output slots, two per output with the real
    // part first.
    Step step(4, 8);
    putDouble(step.inputs[0], -0.0);
    putDouble(step.inputs[1], nan);
    w->executeStep(step.param);
    std::vector<long> got;
    for (size_t o = 0; o < 8; ++o) got.push_back(bitAt(step.outputs[o]));
    const long sign = std::signbit(nan) ? 1 : 0;
    // (zero), (sign), (infinite), (NaN): real and imaginary parts.
    EXPECT_EQ(got, (std::vector<long>{1, 0, 1, sign, 0, 0, 0, 1}));
  }
}

// ---------------------------------------------------------------------------
// Type conversion

namespace {

// Digs the conversion operator out of a work object, or gives null when the object is no vector
// primitive or its delegate is for other kinds. The pointer refers into the delegate, so it may be
// used only as long as the work object lives.
template <class To, class From> PConvertWithShift<To, From>* convertOp(PWork* w) {
  auto* v = dynamic_cast<PVectorPrim*>(w);
  if (!v) return nullptr;
  auto* d = dynamic_cast<CxDUnary<PConvertWithShift<To, From>, To, From>*>(v->delegate);
  return d ? &d->op : nullptr;
}

} // namespace

// Checks the numbers the factory derives from the port types, apart from any computed value: the
// shift on the side that is fixed point and the code that describes the output.
TEST(PrimMisc, ConversionParametersFollowThePorts) {
  TempStacksGuard stacks;
  struct Row {
    std::string in, out;
    std::function<std::vector<int>(PWork*)> params; // empty when the delegate is not the expected one
    std::vector<int> want;
  };
  // Turns the operator's three parameters into a comparable list. A null operator becomes an empty
  // list, so an unexpected delegate fails the comparison with a readable message instead of
  // dereferencing null.
  auto of = [](auto* op) { return op ? std::vector<int>{op->m_outShift, op->m_inShift, op->m_code} : std::vector<int>{}; };
  // A fixed input's fraction length appears negated as the output shift: 8 bits give -8, which
  // scales the integer by 2^-8. A fixed output's fraction length appears as the input shift, and
  // its code is the width, negative if signed: sfix12_En4 gives 4 and -12, ufix12_En4 gives 4 and
  // 12. Floating outputs have the codes 32 and 64, and a boolean counts as one unsigned bit.
  const std::vector<Row> rows = {
      {"sfix16_En8:1", "single:1", [&](PWork* w) { return of(convertOp<SingleRef, FixedRef>(w)); }, {-8, 0, 32}},
      {"double:1", "sfix12_En4:1", [&](PWork* w) { return of(convertOp<FixedRef, DoubleRef>(w)); }, {0, 4, -12}},
      {"double:1", "ufix12_En4:1", [&](PWork* w) { return of(convertOp<FixedRef, DoubleRef>(w)); }, {0, 4, 12}},
      {"double:1", "boolean:1", [&](PWork* w) { return of(convertOp<FixedRef, DoubleRef>(w)); }, {0, 0, 1}},
      {"single:1", "double:1", [&](PWork* w) { return of(convertOp<DoubleRef, SingleRef>(w)); }, {0, 0, 64}},
      {"double:1", "single:1", [&](PWork* w) { return of(convertOp<SingleRef, DoubleRef>(w)); }, {0, 0, 32}},
      {"float26_m17:1", "sfix20_En3:1", [&](PWork* w) { return of(convertOp<FixedRef, VarFloatRef>(w)); },
       {0, 3, -20}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in + " -> " + r.out);
    ArithBlock b(1, 1, r.in, r.out);
    std::unique_ptr<PWork> w = b.run(createConvertWork);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(r.params(w.get()), r.want);
    b.ports->inputFlags.resize(1, 0);
    EXPECT_EQ(b.ports->inputFlags[0], 0);
  }
  // Declined: fixed to fixed, two inputs.
  ArithBlock ff(1, 1, "sfix16_En8:1", "sfix12_En4:1");
  EXPECT_EQ(ff.run(createConvertWork), nullptr);
  ArithBlock two(2, 1, "double:1;double:1", "single:1");
  EXPECT_EQ(two.run(createConvertWork), nullptr);
  // Complex: each part with the same parameters.
  ArithBlock c(1, 1, "double:1:c", "sfix16_En4:1:c");
  std::unique_ptr<PWork> cw = c.run(createConvertWork);
  EXPECT_TRUE((delegateIs<CxDUnaryElementwise<PConvertWithShift<FixedRef, DoubleRef>, FixedRef, DoubleRef>>(cw.get())));
}

// Drives integers of up to 120 bits into each float type and compares with MPFR. The built-in
// types and the variable precisions reach their result by different roundings, so the expected
// value is formed on two separate paths.
TEST(PrimMisc, FixedToFloatRoundsTheExactValueOnce) {
  TempStacksGuard stacks;
  std::mt19937_64 random(25);
  for (const std::string out : {"single", "double", "float26_m17", "float64_m52"}) {
    // The widths are chosen around the limits of the path through double: 16 and 40 bits fit its
    // 53-bit significand, 53 just fills it, and 64, 80 and 120 do not fit.
    for (const std::string in : {"sfix16_En8", "ufix40_En37", "sfix53_En20", "ufix64_En10", "sfix80_En30", "sfix120_En100"}) {
      SCOPED_TRACE(in + " -> " + out);
      ArithBlock b(1, 1, arithPort(in, 4), arithPort(out, 4));
      const simulation::VarType* t = out == "single" ? kSingle : out == "double" ? kDouble : b.outTypes[0];
      const PDataType& inType = *b.ports->inputs[0]->dataType;
      // The port's properties are copied into plain variables before the factory runs, because the
      // work object takes the port descriptions over.
      const int width = inType.width, frac = inType.frac;
      const bool isSigned = inType.isSigned;
      std::unique_ptr<PWork> w = b.run(createConvertWork);
      ASSERT_NE(w, nullptr);
      // The number of significant bits of the result, the hidden bit included: 18 for float26_m17,
      // which has 17 fraction bits.
      const int bits = t == kSingle ? 24 : t == kDouble ? 53 : static_cast<const simulation::VarFloatType*>(t)->getWF() + 1;
      for (int i = 0; i < 50; ++i) {
        Step step(8, 8);
        // An output slot of variable precision has to carry its type before the step writes to it;
        // the built-in types need no such preparation here.
        if (t != kSingle && t != kDouble) for (auto& o : step.outputs) o.setVarType(t);
        mpz_class raw[4];
        for (size_t e = 0; e < 4; ++e) {
          // Random magnitudes of every length up to the width.
          const int w0 = width - (isSigned ? 1 : 0);
          mpz_class v = 0;
          // Two 64-bit draws are joined into one 128-bit number, enough for the widest input of
          // 120 bits.
          for (int k = 0; k < 2; ++k) {
            v <<= 64;
            v += static_cast<unsigned long>(random());
          }
          // The modulus is a random power of two from 2^1 to 2^w0, which spreads the lengths
          // instead of giving almost only full-width values. For sfix16 w0 is 15, so magnitudes
          // stop at 32767 and the negation on the next line cannot leave the range.
          v = v % (mpz_class(1) << (1 + static_cast<int>(random() % static_cast<unsigned>(w0))));
          if (isSigned && (random() & 1)) v = -v;
          if (i == 0 && e == 0) v = 0;
          // The first step forces a zero and the largest magnitude. The latter is a run of ones,
          // where the difference between truncating and rounding to nearest is easiest to see.
          if (i == 0 && e == 1) v = (mpz_class(1) << w0) - 1;
          raw[e] = v;
          mpz_set(step.inputs[e].m_value, v.get_mpz_t());
        }
        w->executeStep(step.param);
        for (size_t e = 0; e < 4; ++e) {
          // MPFR's rounding of the exact value. Single and double first take
          // the integer to double truncating toward zero (exact up to 53
          // bits); a variable precision rounds the exact value once.
          mpfr_t x;
          mpfr_init2(x, 53);
          if (t == kSingle || t == kDouble) {
            // Truncation here is part of the expected behaviour and cannot be replaced by rounding
            // to nearest: for the raw value 2^64 - 1 it gives 2^64 - 2048, while rounding to
            // nearest at 53 bits would give 2^64. The scaling by a power of two is exact, so it
            // can follow the roundings.
            mpfr_set_z(x, raw[e].get_mpz_t(), MPFR_RNDZ);
            mpfr_prec_round(x, bits, MPFR_RNDN);
            mpfr_mul_2si(x, x, -frac, MPFR_RNDN);
          } else {
            // Setting the precision discards the old value and leaves a NaN, so it must come
            // before the value is stored. The integer and its scale are then taken in one
            // operation with one rounding.
            mpfr_set_prec(x, bits);
            mpfr_set_z_2exp(x, raw[e].get_mpz_t(), -frac, MPFR_RNDN);
          }
          const double want = mpfr_get_d(x, MPFR_RNDN);
          // The variable is released before the range check below, because that check may leave
          // the iteration with continue.
          mpfr_clear(x);
          // The custom 8-bit exponent cannot hold the widest values.
          if (t != kSingle && t != kDouble && static_cast<const simulation::VarFloatType*>(t)->getWE() == 8 &&
              std::fabs(want) > 1e38)
            continue;
          EXPECT_EQ(getFloat(step.outputs[e], t), want) << raw[e].get_str();
        }
      }
    }
  }
}

// Three outputs are tried: signed from the built-in types, signed from a custom precision with its
// other rule for ties, and unsigned. The inputs are exact in their port types, so the conversion
// is the only place where rounding takes place.
TEST(PrimMisc, FloatToFixedRoundsAndSaturates) {
  TempStacksGuard stacks;
  // Signed 12 bits with 4 fraction bits: codes -2048 .. 2047.
  struct Row {
    // The expected code is x times 16, rounded and limited: 1.5 gives 24, 0.09375 gives 1.5 and so
    // 2, 127.9375 gives exactly the largest code 2047, and 200 gives 3200, which is cut to 2047.
    // The infinities end at the same limits as large finite values.
    double x;
    long want;
  } rows[] = {{0.0, 0},       {1.5, 24},       {0.03125, 1} /* a tie, away from zero */, {-0.03125, -1},
              {0.09375, 2},   {-0.09375, -2},  {127.9375, 2047},  {200.0, 2047},  {-128.0, -2048},
              {-1e9, -2048},  {kInf, 2047},    {-kInf, -2048}};
  for (const std::string in : {"single", "double"}) {
    SCOPED_TRACE(in);
    ArithBlock b(1, 1, arithPort(in, 1), "sfix12_En4:1");
    std::unique_ptr<PWork> w = b.run(createConvertWork);
    ASSERT_NE(w, nullptr);
    for (const Row& r : rows) {
      Step step(4, 4);
      putFloat(step.inputs[0], in == "single" ? kSingle : kDouble, r.x);
      w->executeStep(step.param);
      EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), r.want) << r.x;
    }
  }
  // Variable precision rounds ties to even.
  ArithBlock v(1, 1, "float26_m17:1", "sfix12_En4:1");
  std::unique_ptr<PWork> vw = v.run(createConvertWork);
  ASSERT_NE(vw, nullptr);
  // In codes these are 0.5, 1.5, -0.5, -2.5 and 24. The first and the fourth tell the two rules
  // apart: ties to even give 0 and -2, where rounding away from zero would give 1 and -3. The tie
  // at 1.5 gives 2 under either rule.
  for (auto [x, want] : {std::pair<double, long>{0.03125, 0}, {0.09375, 2}, {-0.03125, 0}, {-0.15625, -2}, {1.5, 24}}) {
    Step step(4, 4);
    putFloat(step.inputs[0], v.inTypes[0], x);
    vw->executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), want) << x;
  }
  // Unsigned 12 bits: negative values saturate to 0.
  ArithBlock u(1, 1, "double:1", "ufix12_En4:1");
  std::unique_ptr<PWork> uw = u.run(createConvertWork);
  ASSERT_NE(uw, nullptr);
  // 300 is 4800 in units of 1/16 and is limited to 4095, the largest 12-bit code, while 2.25 is
  // exactly 36.
  for (auto [x, want] : {std::pair<double, long>{-3.0, 0}, {300.0, 4095}, {2.25, 36}}) {
    Step step(4, 4);
    putDouble(step.inputs[0], x);
    uw->executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), want) << x;
  }
}

// Narrows the same doubles to single, checked against the C++ conversion, and to a custom
// precision, checked against MPFR rounding at that precision.
TEST(PrimMisc, FloatToFloatMatchesTheMachineAndMpfr) {
  TempStacksGuard stacks;
  std::mt19937_64 random(64);
  std::uniform_real_distribution<double> u(-1e6, 1e6);
  // The fixed entries sit at the edges of single: 1e-40 is subnormal there, 3.4e38 lies just below
  // the largest finite value and 1e39 overflows to infinity. 0.1 has no finite binary form and so
  // must round.
  std::vector<double> xs = {0.0, -0.0, kInf, -kInf, 1e-40, 3.4e38, 1e39, 0.1};
  for (int i = 0; i < 100; ++i) xs.push_back(u(random));
  ArithBlock ds(1, 1, "double:1", "single:1");
  ArithBlock dv(1, 1, "double:1", "float26_m17:1");
  std::unique_ptr<PWork> toSingle = ds.run(createConvertWork);
  std::unique_ptr<PWork> toCustom = dv.run(createConvertWork);
  ASSERT_NE(toSingle, nullptr);
  ASSERT_NE(toCustom, nullptr);
  const simulation::VarType* custom = dv.outTypes[0];
  for (double x : xs) {
    Step step(4, 4);
    putDouble(step.inputs[0], x);
    toSingle->executeStep(step.param);
    // The machine's rounding; a subnormal single becomes a zero of its sign
    // while the simulation library flushes single subnormals.
    float want = static_cast<float>(x);
    // The library's setting is read at run time, so the expectation follows it in either state.
    // copysign keeps the sign of a flushed negative value, which sameDouble would notice.
    if (std::fpclassify(want) == FP_SUBNORMAL && simulation::IEEE_Single::subnormalsToZero) want = std::copysign(0.0f, want);
    EXPECT_TRUE(sameDouble(getFloat(step.outputs[0], kSingle), want)) << x;
    // The custom conversion gets a step of its own, since its output slot has to be given the
    // custom type before the work object runs.
    Step vstep(4, 4);
    vstep.outputs[0].setVarType(custom);
    putDouble(vstep.inputs[0], x);
    toCustom->executeStep(vstep.param);
    mpfr_t r;
    // One more than the fraction bits, for the hidden bit. MPFR's exponent range is far wider than
    // the custom type's, so this reference is valid only inside the latter, which the check below
    // enforces.
    mpfr_init2(r, dv.outTypes[0]->getWF() + 1);
    mpfr_set_d(r, x, MPFR_RNDN);
    const double wantCustom = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clear(r);
    // Outside the custom precision's exponent range: not compared here.
    if (std::fabs(x) > 1e30 || (x != 0 && std::fabs(x) < 1e-30)) continue;
    EXPECT_TRUE(sameDouble(getFloat(vstep.outputs[0], custom), wantCustom)) << x;
  }
}

// ---------------------------------------------------------------------------
// Roots, reciprocal, sine and cosine of pi x

namespace {

// The counterpart of convertOp for operators that compute on fixed point through a temporary
// float. It returns null for a different kind of work object or delegate, and its result points
// into the delegate and lives no longer than the work object.
template <class Op> PUnaryFixed<Op>* unaryFixedOp(PWork* w) {
  auto* v = dynamic_cast<PVectorPrim*>(w);
  auto* d = v ? dynamic_cast<CxDUnary<PUnaryFixed<Op>, FixedRef, FixedRef>*>(v->delegate) : nullptr;
  return d ? &d->op : nullptr;
}

} // namespace

// Ties together which number kinds the root, reciprocal and sine factories accept, the operator
// they choose for each, and the parameters they give the wrapper around a float operator when the
// ports are fixed point.
TEST(PrimMisc, RootLayoutsAndFixedParameters) {
  TempStacksGuard stacks;
  {
    // 16 bits with 8 fraction bits into 24 bits with 20: "tmpFloat" with 24
    // fraction bits; unsigned code 24, signed -24.
    for (auto [out, code] : {std::pair<std::string, int>{"ufix24_En20:1", 24}, {"sfix24_En20:1", -24}}) {
      ArithBlock b(1, 1, "sfix16_En8:1", out);
      std::unique_ptr<PWork> w = b.run(createSqrtWork);
      PUnaryFixed<PSqrt<VarFloatRef>>* op = unaryFixedOp<PSqrt<VarFloatRef>>(w.get());
      ASSERT_NE(op, nullptr) << out;
      // The input's fraction length, the output's fraction length and the output code, in that
      // order. The fraction lengths do not depend on the output's sign; the code does, through its
      // own sign.
      EXPECT_EQ((std::vector<int>{op->m_fIn, op->m_fOut, op->m_code}), (std::vector<int>{8, 20, code})) << out;
      EXPECT_EQ(mpfr_get_prec(op->m_x.value()), 25) << out; // 24 fraction bits and the hidden bit
      b.ports->inputFlags.resize(1, 0);
      EXPECT_EQ(b.ports->inputFlags[0], 0);
    }
  }
  using S = SingleRef;
  using V = VarFloatRef;
  // Single takes the legacy reciprocal square root and the custom precision another operator, so
  // the two must not be expected to agree in the last bit. Fixed-point rows wrap the
  // variable-precision operator in PUnaryFixed. The factories with Float in their name decline the
  // fixed layouts, while createReciprocalWork accepts them. Sine and cosine compute in V even for
  // double ports.
  checkLayouts({
      {"rsqrt single", createRecipSqrtWork, 1, 1, "single:1", "single:1", delegateIs<CxDUnary<PRecipSqrtLegacy<S>, S, S>>},
      {"rsqrt custom", createRecipSqrtWork, 1, 1, "float26_m17:1", "float26_m17:1", delegateIs<CxDUnary<PRecipSqrt<V>, V, V>>},
      {"recip double", createReciprocalWork, 1, 1, "double:1", "double:1",
       delegateIs<CxDUnary<PReciprocal<DoubleRef>, DoubleRef, DoubleRef>>},
      {"recip fixed", createReciprocalWork, 1, 1, "sfix16_En8:1", "sfix16_En8:1",
       delegateIs<CxDUnary<PUnaryFixed<PReciprocal<V>>, FixedRef, FixedRef>>},
      {"sqrt complex", createSqrtWork, 1, 1, "double:1:c", "double:1:c", none},
      {"sqrt two outputs", createSqrtWork, 1, 2, "double:1", "double:1;double:1", none},
      {"float sqrt fixed", createFloatSqrtWork, 1, 1, "sfix16_En8:1", "sfix16_En8:1", none},
      {"float recip single", createFloatReciprocalWork, 1, 1, "single:1", "single:1",
       delegateIs<CxDUnary<PReciprocal<S>, S, S>>},
      {"float rsqrt fixed", createFloatRecipSqrtWork, 1, 1, "sfix16_En8:1", "sfix16_En8:1", none},
      {"sincospi double", createSinCosPiXWork, 1, 2, "double:1", "double:1;double:1",
       delegateIs<CxDFusedUnaryPair<PSinPiX<V>, PCosPiX<V>, V, V>>},
      {"sincospi fixed", createSinCosPiXWork, 1, 2, "sfix16_En8:1", "ufix16_En14:1;ufix16_En14:1",
       delegateIs<CxDFusedUnaryPair<PUnaryFixed<PSinPiX<V>>, PUnaryFixed<PCosPiX<V>>, FixedRef, FixedRef>>},
      {"sincospi one output", createSinCosPiXWork, 1, 1, "double:1", "double:1", none},
      {"sincospi complex", createSinCosPiXWork, 1, 2, "double:1:c", "double:1:c;double:1:c", none},
  });
  // Sine and cosine into an unsigned fixed output still saturate as signed.
  ArithBlock f(1, 2, "sfix16_En8:1", "ufix16_En14:1;ufix16_En14:1");
  std::unique_ptr<PWork> w = f.run(createSinCosPiXWork);
  auto* d = dynamic_cast<CxDFusedUnaryPair<PUnaryFixed<PSinPiX<V>>, PUnaryFixed<PCosPiX<V>>, FixedRef, FixedRef>*>(
      dynamic_cast<PVectorPrim*>(w.get())->delegate);
  ASSERT_NE(d, nullptr);
  // The code -16 stands for signed 16 bits although the port is unsigned. With 14 fraction bits
  // the extreme results 1 and -1 are 16384 and -16384, both inside the signed range.
  EXPECT_EQ(d->op1.m_code, -16);
  EXPECT_EQ(d->op2.m_code, -16);
}

// Single and double are compared with the C library expression of the same type, the custom
// precision with MPFR. The comparison is for equality in the three cases, so the references must
// round as often as the operators do.
TEST(PrimMisc, FloatRootsMatchTheLibraryAndMpfr) {
  TempStacksGuard stacks;
  struct Fn {
    Factory factory;
    // Each function comes in three forms, one per kind of type. The float form must compute wholly
    // in float: 1.0f / std::sqrt(x) rounds after the root and again after the division, whereas a
    // double expression narrowed at the end could give another last bit.
    float (*single)(float);
    double (*dbl)(double);
    int (*mpfr)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  } fns[] = {
      {createSqrtWork, [](float x) { return std::sqrt(x); }, [](double x) { return std::sqrt(x); }, mpfr_sqrt},
      {createReciprocalWork, [](float x) { return 1.0f / x; }, [](double x) { return 1.0 / x; },
       [](mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t m) { return mpfr_ui_div(r, 1, a, m); }},
      // The legacy form rounds twice.
      {createRecipSqrtWork, [](float x) { return 1.0f / std::sqrt(x); }, [](double x) { return 1.0 / std::sqrt(x); },
       mpfr_rec_sqrt},
  };
  std::mt19937_64 random(60);
  std::uniform_real_distribution<double> u(0.001, 1e4);
  std::vector<double> xs = {0.0, 1.0, 4.0, 2.0, 0.5, kInf};
  for (int i = 0; i < 200; ++i) xs.push_back(u(random));
  for (const Fn& fn : fns) {
    for (const std::string type : {"single", "double", "float26_m17"}) {
      SCOPED_TRACE(type);
      ArithBlock b(1, 1, arithPort(type, 4), arithPort(type, 4));
      const simulation::VarType* t = type == "single" ? kSingle : type == "double" ? kDouble : b.outTypes[0];
      std::unique_ptr<PWork> w = b.run(fn.factory);
      ASSERT_NE(w, nullptr);
      // The values are taken in groups of four, the width of the block; a last group of fewer than
      // four is left out. The fixed special values come first in the list and are therefore used.
      for (size_t at = 0; at + 4 <= xs.size(); at += 4) {
        Step step(8, 8);
        if (t != kSingle && t != kDouble) for (auto& o : step.outputs) o.setVarType(t);
        for (size_t e = 0; e < 4; ++e) putFloat(step.inputs[e], t, xs[at + e]);
        w->executeStep(step.param);
        for (size_t e = 0; e < 4; ++e) {
          // The operand is read back so that the reference starts from the value the port really
          // holds, which for single and the custom precision is the rounded one.
          const double x = getFloat(step.inputs[e], t);
          double want;
          if (t == kSingle) {
            want = fn.single(static_cast<float>(x));
          } else if (t == kDouble) {
            want = fn.dbl(x);
          } else {
            mpfr_t a, r;
            // 64 bits hold the double operand exactly. The one rounding in this reference is then
            // the function's own, at the precision of r.
            mpfr_init2(a, 64);
            mpfr_init2(r, b.outTypes[0]->getWF() + 1);
            mpfr_set_d(a, x, MPFR_RNDN);
            fn.mpfr(r, a, MPFR_RNDN);
            want = mpfr_get_d(r, MPFR_RNDN);
            mpfr_clears(a, r, static_cast<mpfr_ptr>(nullptr));
            if (x == 0 || std::isinf(x)) continue; // outside the custom exponent range
          }
          EXPECT_TRUE(sameDouble(getFloat(step.outputs[e], t), want)) << x;
        }
      }
    }
  }
}

// Fixed-point results pass through a working float before they are rounded to the output grid, so
// they are held to a tolerance of one output unit rather than to equality.
TEST(PrimMisc, FixedRootsLieWithinOneUnitOfTheExactValue) {
  TempStacksGuard stacks;
  struct Fn {
    Factory factory;
    int (*mpfr)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  } fns[] = {{createSqrtWork, mpfr_sqrt},
             {createReciprocalWork, [](mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t m) { return mpfr_ui_div(r, 1, a, m); }},
             {createRecipSqrtWork, mpfr_rec_sqrt}};
  std::mt19937_64 random(88);
  for (const Fn& fn : fns) {
    for (const std::string out : {"ufix24_En20", "sfix24_En20", "ufix12_En4"}) {
      SCOPED_TRACE(out);
      ArithBlock b(1, 1, "ufix16_En8:4", arithPort(out, 4));
      const PDataType& o = *b.ports->outputs[0]->dataType;
      std::unique_ptr<PWork> w = b.run(fn.factory);
      ASSERT_NE(w, nullptr);
      // The largest code of the output: 2^23 - 1 for sfix24, 2^24 - 1 for ufix24 and 4095 for
      // ufix12.
      const mpz_class hi = o.isSigned ? (mpz_class(1) << (o.width - 1)) - 1 : (mpz_class(1) << o.width) - 1;
      for (int i = 0; i < 40; ++i) {
        Step step(8, 8);
        long raw[4];
        for (size_t e = 0; e < 4; ++e) {
          // Gives 1 to 65535, the whole input range except 0, for which the reciprocal functions
          // have no finite value.
          raw[e] = 1 + static_cast<long>(random() % 65535);
          mpz_set_si(step.inputs[e].m_value, raw[e]);
        }
        w->executeStep(step.param);
        for (size_t e = 0; e < 4; ++e) {
          // The exact value in units of the output's last place.
          mpfr_t x, r;
          // At 200 bits the reference's own rounding is negligible beside one unit of a 24-bit
          // output, so it can be treated as exact.
          mpfr_inits2(200, x, r, static_cast<mpfr_ptr>(nullptr));
          mpfr_set_si_2exp(x, raw[e], -8, MPFR_RNDN);
          fn.mpfr(r, x, MPFR_RNDN);
          // Scaling by the fraction length turns the value into a count of output units. For the
          // reciprocal into ufix24_En20, raw 256 is 1.0 and gives 2^20, while raw 1 is 1/256 and
          // gives 2^28, above the largest code.
          mpfr_mul_2si(r, r, o.frac, MPFR_RNDN);
          mpz_class exact;
          mpfr_get_z(exact.get_mpz_t(), r, MPFR_RNDN);
          mpfr_clears(x, r, static_cast<mpfr_ptr>(nullptr));
          // Only the upper limit is applied, because the inputs are positive and these functions
          // then give positive results.
          if (exact > hi) exact = hi; // saturated to the code
          const mpz_class got(step.outputs[e].m_value);
          EXPECT_LE(abs(got - exact), 1) << raw[e] << " got " << got.get_str() << " exact " << exact.get_str();
        }
      }
    }
  }
}

// Checks the values of both functions bit by bit and, by reading sine from the first output and
// cosine from the second, that the pair is not exchanged.
TEST(PrimMisc, SineAndCosineOfPiXGoToTheirOutputs) {
  TempStacksGuard stacks;
  ArithBlock b(1, 2, "double:4", "double:4;double:4");
  std::unique_ptr<PWork> w = b.run(createSinCosPiXWork);
  ASSERT_NE(w, nullptr);
  std::mt19937_64 random(83);
  std::uniform_real_distribution<double> u(-4, 4);
  std::vector<double> xs = {0.0, 0.5, 1.0, -0.25, 1e-8, 3.75, 0.1, 2.0};
  for (int i = 0; i < 40; ++i) xs.push_back(u(random));
  // MPFR doing the operator's steps: pi x formed in the 1001-bit working
  // type, its sine and cosine rounded once to 53 bits. Values with a
  // fraction bit in their significand (here every x below 2^52 but zero)
  // take this path, integers and halves included.
  mpfr_t x, pi, s, c;
  // The precision of the destination decides where MPFR rounds. The wide x and pi keep the
  // argument almost exact, and the 53-bit s and c receive the rounding to double that the block's
  // result must match.
  mpfr_inits2(kSilver.getWF() + 1, x, pi, static_cast<mpfr_ptr>(nullptr));
  mpfr_inits2(53, s, c, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(pi, MPFR_RNDN);
  for (size_t at = 0; at + 4 <= xs.size(); at += 4) {
    Step step(8, 8);
    for (size_t e = 0; e < 4; ++e) putDouble(step.inputs[e], xs[at + e]);
    w->executeStep(step.param);
    for (size_t e = 0; e < 4; ++e) {
      const double v = xs[at + e];
      // Zero skips the MPFR path and must give exactly 0 and 1. Other integers do not: with an
      // approximated pi the sine of pi times 1 is a tiny non-zero number, and the expected value
      // contains it.
      double ws = 0.0, wc = 1.0;
      if (v != 0) {
        mpfr_set_d(x, v, MPFR_RNDN);
        mpfr_mul(x, x, pi, MPFR_RNDN);
        mpfr_sin(s, x, MPFR_RNDN);
        mpfr_cos(c, x, MPFR_RNDN);
        ws = mpfr_get_d(s, MPFR_RNDN);
        wc = mpfr_get_d(c, MPFR_RNDN);
      }
      EXPECT_TRUE(sameDouble(doubleAt(step.outputs[e]), ws)) << "sin(pi " << v << ")";
      EXPECT_TRUE(sameDouble(doubleAt(step.outputs[4 + e]), wc)) << "cos(pi " << v << ")";
      // Away from the zeros of the functions, within one unit of sinpi.
      if (std::fabs(ws) > 1e-3) {
        // An independent check that does not copy the operator's steps. The product M_PI * v
        // carries an error of up to about 1.4e-15 for v up to 4, which passes into the sine, so
        // the bound is wider than a unit in the last place.
        EXPECT_NEAR(doubleAt(step.outputs[e]), std::sin(M_PI * v), 4e-15) << v;
      }
    }
  }
  mpfr_clears(x, pi, s, c, static_cast<mpfr_ptr>(nullptr));
}

// ---------------------------------------------------------------------------
// Exponent and control inputs

TEST(PrimMisc, ExponentAndControlLayouts) {
  // Covers blocks where one input is an exponent or a selector instead of an operand; for these
  // the input flags carry as much meaning as the delegate.
  TempStacksGuard stacks;
  using S = SingleRef;
  using D = DoubleRef;
  using V = VarFloatRef;
  using F = FixedRef;
  // ldexp flags input 1, its exponent, and the controlled comparison flags input 0, its selector;
  // pown flags nothing although it has an exponent input too. The comparison also needs both
  // operands to be of the same kind, so double with single is declined.
  checkLayouts({
      {"pown single", createPownWork, 2, 1, "single:1;sfix8:1", "single:1", delegateIs<CxDCtrlUnary<PPown<V>, V, V>>, {0, 0}},
      {"pown fixed", createPownWork, 2, 1, "sfix16:1;sfix8:1", "sfix16:1", none},
      {"pown complex", createPownWork, 2, 1, "double:1:c;sfix8:1", "double:1:c", none},
      {"ldexp fixed", createLdExpWork, 2, 1, "sfix16_En4:1;sfix8:1", "sfix16_En4:1",
       delegateIs<CxDCtrlUnary<simulation::PLdExp<F>, F, F>>, {0, 1}},
      {"ldexp double", createLdExpWork, 2, 1, "double:1;sfix8:1", "double:1", delegateIs<CxDCtrlUnary<PLdExpFloat<D>, D, D>>,
       {0, 1}},
      {"ldexp complex", createLdExpWork, 2, 1, "double:1:c;sfix8:1", "double:1:c", none},
      {"ilogb single", createILogBWork, 1, 1, "single:1", "sfix16:1", delegateIs<CxDUnary<PILogB<S>, F, S>>, {0}},
      {"ilogb fixed", createILogBWork, 1, 1, "sfix16:1", "sfix16:1", none},
      {"ilogb complex", createILogBWork, 1, 1, "double:1:c", "sfix16:1:c", none},
      {"compare ctrl double, fixed control", createCompareCtrlWork, 3, 1, "ufix3:1;double:1;double:1", "ufix1:1",
       delegateIs<CxDCtrlBinary<PCompareCtrl<D>, F, D>>, {1, 0, 0}},
      {"compare ctrl mixed kinds", createCompareCtrlWork, 3, 1, "ufix3:1;double:1;single:1", "ufix1:1", none},
      {"compare ctrl complex", createCompareCtrlWork, 3, 1, "ufix3:1;double:1:c;double:1:c", "ufix1:1:c", none},
  });
  // The exponent limits follow the input's exponent bits.
  for (auto [in, lo, hi] : {std::tuple<std::string, int, int>{"single:1", -128, 127}, {"double:1", -1024, 1023}}) {
    ArithBlock b(1, 1, in, "sfix16:1");
    std::unique_ptr<PWork> w = b.run(createILogBWork);
    ASSERT_NE(w, nullptr);
    auto* v = dynamic_cast<PVectorPrim*>(w.get());
    // The delegate's type differs between single and double, so both casts are tried and just the
    // fitting one fills the array. If neither fits, the zeros remain and the expectations below
    // fail without a null access.
    int got[2] = {0, 0};
    if (auto* s = dynamic_cast<CxDUnary<PILogB<S>, F, S>*>(v->delegate)) got[0] = s->op.m_low, got[1] = s->op.m_high;
    if (auto* d = dynamic_cast<CxDUnary<PILogB<D>, F, D>*>(v->delegate)) got[0] = d->op.m_low, got[1] = d->op.m_high;
    // The limits are -2^(E-1) and 2^(E-1) - 1 for E exponent bits: 8 bits give -128 and 127, 11
    // bits give -1024 and 1023.
    EXPECT_EQ(got[0], lo) << in;
    EXPECT_EQ(got[1], hi) << in;
  }
}

TEST(PrimMisc, ExponentBlocksAgainstTheLibraryAndMpfr) {
  TempStacksGuard stacks;
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> u(-8, 8);
  {
    // pown of single: MPFR's mpfr_pow_si at 24 bits.
    ArithBlock b(2, 1, "single:1;sfix8:1", "single:1");
    std::unique_ptr<PWork> w = b.run(createPownWork);
    ASSERT_NE(w, nullptr);
    mpfr_t x, r;
    mpfr_inits2(24, x, r, static_cast<mpfr_ptr>(nullptr));
    for (int i = 0; i < 200; ++i) {
      const float xv = static_cast<float>(u(random));
      // Exponents from -10 to 10. The cast comes before the subtraction, because the generator's
      // result is unsigned and would wrap round below zero.
      const long n = static_cast<long>(random() % 21) - 10;
      Step step(4, 4);
      putFloat(step.inputs[0], kSingle, xv);
      mpz_set_si(step.inputs[1].m_value, n);
      w->executeStep(step.param);
      mpfr_set_flt(x, xv, MPFR_RNDN);
      mpfr_pow_si(r, x, n, MPFR_RNDN);
      // The MPFR result has 24 bits and converts to float unchanged, so one correct rounding of
      // the exact power is compared with the block's value.
      EXPECT_TRUE(sameDouble(getFloat(step.outputs[0], kSingle), mpfr_get_flt(r, MPFR_RNDN))) << xv << "^" << n;
    }
    mpfr_clears(x, r, static_cast<mpfr_ptr>(nullptr));
  }
  {
    // ldexp of double against the C library; of fixed point, the raw
    // integer shifted (the exponent input itself unshifted).
    ArithBlock b(2, 1, "double:1;sfix8:1", "double:1");
    std::unique_ptr<PWork> w = b.run(createLdExpWork);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 100; ++i) {
      const double xv = u(random);
      const int n = static_cast<int>(random() % 41) - 20;
      Step step(4, 4);
      putDouble(step.inputs[0], xv);
      mpz_set_si(step.inputs[1].m_value, n);
      w->executeStep(step.param);
      // Scaling by a power of two is exact as long as the result stays normal, so equality holds
      // here; magnitudes below 8 and exponents within 20 are far from the limits of double.
      EXPECT_EQ(doubleAt(step.outputs[0]), std::ldexp(xv, n)) << xv << " " << n;
    }
    ArithBlock f(2, 1, "sfix16_En4:1;sfix8:1", "sfix16_En4:1");
    std::unique_ptr<PWork> fw = f.run(createLdExpWork);
    ASSERT_NE(fw, nullptr);
    // The shift acts on the stored integer and the fraction length stays the same: 12 shifted left
    // by 2 is 48, shifted right by 2 is 3, and -12 shifted left by 1 is -24. The right shift
    // chosen here drops no set bits.
    for (auto [x, n, want] : {std::tuple<long, long, long>{12, 2, 48}, {12, -2, 3}, {-12, 1, -24}}) {
      Step step(4, 4);
      mpz_set_si(step.inputs[0].m_value, x);
      mpz_set_si(step.inputs[1].m_value, n);
      fw->executeStep(step.param);
      EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), want) << x << " * 2^" << n;
    }
  }
  {
    // ilogb of double against the C library, limited to the bounds.
    ArithBlock b(1, 1, "double:1", "sfix16:1");
    std::unique_ptr<PWork> w = b.run(createILogBWork);
    ASSERT_NE(w, nullptr);
    for (double xv : {1.0, 0.75, 1024.5, -3.0, 1e-300, 1e300, 4.9e-324}) {
      Step step(4, 4);
      putDouble(step.inputs[0], xv);
      w->executeStep(step.param);
      // The smallest subnormal has the exponent -1074, which the lower limit raises to -1024;
      // 1e-300 with -997 is left alone. The upper limit needs no counterpart in the expectation,
      // since a finite double's exponent does not exceed 1023.
      EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), std::max(-1024, std::ilogb(xv))) << xv;
    }
  }
}

TEST(PrimMisc, ControlledComparisonTakesItsRelationFromInput0) {
  TempStacksGuard stacks;
  ArithBlock b(3, 1, "ufix3:2;double:2;double:2", "ufix1:2");
  std::unique_ptr<PWork> w = b.run(createCompareCtrlWork);
  ASSERT_NE(w, nullptr);
  // The index is the control value: less, less or equal, equal, greater or equal, greater, and
  // finally ordered and unequal. The last is written as two comparisons because x != y would be
  // true for a NaN.
  const std::function<bool(double, double)> relation[] = {
      [](double x, double y) { return x < y; },  [](double x, double y) { return x <= y; },
      [](double x, double y) { return x == y; }, [](double x, double y) { return x >= y; },
      [](double x, double y) { return x > y; },  [](double x, double y) { return x < y || x > y; }};
  // One pair for each ordering, a NaN for which the six relations are false, and zeros of opposite
  // sign, which must count as equal.
  const double pairs[][2] = {{1, 2}, {2, 2}, {3, 2}, {kNaN, 2}, {-0.0, 0.0}};
  for (long code = 0; code < 7; ++code) {
    for (const auto& p : pairs) {
      Step step(8, 4);
      for (size_t e = 0; e < 2; ++e) {
        // The control has a value for each element, so it takes slots 0 and 1, and the operands
        // follow at 2-3 and 4-5.
        mpz_set_si(step.inputs[e].m_value, code);
        putDouble(step.inputs[2 + e], p[0]);
        putDouble(step.inputs[4 + e], p[1]);
      }
      w->executeStep(step.param);
      // Control values above 5 share the last relation, so code 6 is looked up at index 5.
      // Indexing with the code itself would run past the end of the table.
      const bool want = relation[std::min(code, 5L)](p[0], p[1]);
      for (size_t e = 0; e < 2; ++e)
        EXPECT_EQ(mpz_get_si(step.outputs[e].m_value), want ? 1 : 0) << "code " << code << ": " << p[0] << ", " << p[1];
    }
  }
}

// ---------------------------------------------------------------------------
// Constant multiplier

namespace {

// Builds a complex row vector for blocks whose constants cannot be written as real text. The
// imaginary list must be at least as long as the real one, as the loop runs over the length of re.
// It relies on MATLAB's separate storage of the two parts, which mxGetPi needs.
matlab::ArrayPtr complexRow(const std::vector<double>& re, const std::vector<double>& im) {
  mxArray* a = mxCreateDoubleMatrix(1, re.size(), mxCOMPLEX);
  for (size_t i = 0; i < re.size(); ++i) {
    mxGetPr(a)[i] = re[i];
    mxGetPi(a)[i] = im[i];
  }
  return matlab::ArrayPtr(a);
}

} // namespace

// Covers the real forms of the multiplier: a list shorter than the vector, a single constant for a
// whole vector, and the layouts and constants that the factory turns away.
TEST(PrimMisc, ConstantMultiplierCyclesItsConstants) {
  TempStacksGuard stacks;
  // Three constants on a vector of 7: constants 0, 1, 2, 0, 1, 2, 0; single
  // forms the product in double from the double constant and rounds once.
  const double c[] = {0.1, -3.3, 1e-3};
  ValueBlock b("ConstMult", 1, 1, "single:7", "single:7", "[0.1 -3.3 1e-3]");
  std::unique_ptr<PWork> w(createConstMultWork(b.S, *b.ports));
  // The extra parentheses keep the commas of the template arguments from being taken as separators
  // between macro arguments.
  ASSERT_TRUE((delegateIs<CxDUnary<simulation::PConstMult<SingleRef>, SingleRef, SingleRef>>(w.get())));
  std::mt19937_64 random(5);
  std::uniform_real_distribution<float> u(-1e3f, 1e3f);
  for (int i = 0; i < 20; ++i) {
    Step step(8, 8);
    float x[7];
    // The operand is stored in x[e] inside the call, so the expected product below starts from the
    // same float that was put in the slot.
    for (size_t e = 0; e < 7; ++e) putFloat(step.inputs[e], kSingle, x[e] = u(random));
    w->executeStep(step.param);
    for (size_t e = 0; e < 7; ++e)
      EXPECT_TRUE(sameDouble(getFloat(step.outputs[e], kSingle), static_cast<float>(static_cast<double>(x[e]) * c[e % 3])))
          << e << ": " << x[e];
  }
  // Double, one constant for every element.
  ValueBlock d("ConstMult", 1, 1, "double:4", "double:4", "0.7");
  std::unique_ptr<PWork> dw(createConstMultWork(d.S, *d.ports));
  ASSERT_NE(dw, nullptr);
  Step step(8, 8);
  for (size_t e = 0; e < 4; ++e) putDouble(step.inputs[e], 1.0 + static_cast<double>(e) / 3);
  dw->executeStep(step.param);
  // The operand is formed by the same expression as above, so it is the same double; the product
  // with 0.7 is then one correctly rounded operation on both sides.
  for (size_t e = 0; e < 4; ++e) EXPECT_EQ(doubleAt(step.outputs[e]), (1.0 + static_cast<double>(e) / 3) * 0.7);
  // Declined layouts and the empty list.
  ValueBlock two("ConstMult", 2, 1, "double:1;double:1", "double:1", "2");
  EXPECT_EQ(createConstMultWork(two.S, *two.ports), nullptr);
  ValueBlock empty("ConstMult", 1, 1, "double:1", "double:1", "[]");
  // The delete covers the case where no error is raised: an object returned by the factory would
  // then be freed, and deleting null does nothing.
  expectKeyedError([&] { delete createConstMultWork(empty.S, *empty.ports); }, "CONSTMULT_EMPTY_CONSTANTS",
                   {{"block", "top/b"}});
}

// Goes through the four combinations of real and complex for input and constant. Complex ports
// interleave their parts, so element e has its real part in slot 2e and its imaginary part in slot
// 2e + 1.
TEST(PrimMisc, ConstantMultiplierComplexForms) {
  TempStacksGuard stacks;
  const std::vector<double> re = {1.5, -2.0}, im = {0.25, 3.0};
  std::mt19937_64 random(55);
  std::uniform_real_distribution<double> u(-10, 10);
  // A real input with complex constants: x c_re + j x c_im.
  {
    // The constants are supplied by the callback as a complex row; the text argument "0" plays no
    // part in the products expected below.
    ValueBlock b("ConstMult", 1, 1, "double:2", "double:2:c", "0", [&] { return complexRow(re, im); });
    std::unique_ptr<PWork> w(createConstMultWork(b.S, *b.ports));
    ASSERT_NE(w, nullptr);
    Step step(8, 8);
    const double x[] = {u(random), u(random)};
    for (size_t e = 0; e < 2; ++e) putDouble(step.inputs[e], x[e]);
    w->executeStep(step.param);
    for (size_t e = 0; e < 2; ++e) {
      EXPECT_EQ(doubleAt(step.outputs[2 * e]), x[e] * re[e]);
      EXPECT_EQ(doubleAt(step.outputs[2 * e + 1]), x[e] * im[e]);
    }
  }
  // A real input with real constants into a complex output: imaginary x * 0.
  {
    ValueBlock b("ConstMult", 1, 1, "double:1", "double:1:c", "2.5");
    std::unique_ptr<PWork> w(createConstMultWork(b.S, *b.ports));
    ASSERT_NE(w, nullptr);
    Step step(8, 8);
    putDouble(step.inputs[0], -4.0);
    w->executeStep(step.param);
    EXPECT_EQ(doubleAt(step.outputs[0]), -10.0);
    // -4 times 0 is negative zero. EXPECT_EQ would also accept a positive zero, so sameDouble is
    // used to show that the imaginary part is really a product and not a constant fill.
    EXPECT_TRUE(sameDouble(doubleAt(step.outputs[1]), -4.0 * 0.0));
  }
  // A complex input with real constants: both parts scaled.
  {
    ValueBlock b("ConstMult", 1, 1, "double:1:c", "double:1:c", "-1.25");
    std::unique_ptr<PWork> w(createConstMultWork(b.S, *b.ports));
    ASSERT_NE(w, nullptr);
    Step step(8, 8);
    putDouble(step.inputs[0], 3.0);
    putDouble(step.inputs[1], -0.5);
    w->executeStep(step.param);
    EXPECT_EQ(doubleAt(step.outputs[0]), 3.0 * -1.25);
    EXPECT_EQ(doubleAt(step.outputs[1]), -0.5 * -1.25);
  }
  // A complex input with complex constants: the full product, each product
  // rounded (single: through double), then the sum and difference.
  {
    ValueBlock b("ConstMult", 1, 1, "single:2:c", "single:2:c", "0", [&] { return complexRow(re, im); });
    std::unique_ptr<PWork> w(createConstMultWork(b.S, *b.ports));
    ASSERT_TRUE((delegateIs<CxDUnaryReIm<simulation::PConstMultReIm<SingleRef>, SingleRef>>(w.get())));
    for (int i = 0; i < 20; ++i) {
      Step step(8, 8);
      float xr[2], xi[2];
      for (size_t e = 0; e < 2; ++e) {
        putFloat(step.inputs[2 * e], kSingle, xr[e] = static_cast<float>(u(random)));
        putFloat(step.inputs[2 * e + 1], kSingle, xi[e] = static_cast<float>(u(random)));
      }
      w->executeStep(step.param);
      for (size_t e = 0; e < 2; ++e) {
        // Each product is formed in double and rounded to single before the combination, which is
        // itself a single operation. For 2+1j times 1.5+0.25j the real part is 3 - 0.25 = 2.75 and
        // the imaginary part 1.5 + 0.5 = 2. Combining in double first could change the last bit.
        auto p = [](float x, double k) { return static_cast<float>(static_cast<double>(x) * k); };
        EXPECT_EQ(getFloat(step.outputs[2 * e], kSingle), p(xr[e], re[e]) - p(xi[e], im[e])) << e;
        EXPECT_EQ(getFloat(step.outputs[2 * e + 1], kSingle), p(xi[e], re[e]) + p(xr[e], im[e])) << e;
      }
    }
  }
}

// The fixed-point multiplier shares the wrapper used for the fixed roots: integer to float, float
// operator, back to integer with rounding and saturation. The result is therefore checked within
// one output unit.
TEST(PrimMisc, FixedConstantMultiplierGoesThroughATemporaryFloat) {
  TempStacksGuard stacks;
  ValueBlock b("ConstMult", 1, 1, "sfix16_En8:3", "sfix16_En4:3", "[0.3 -7 100]");
  std::unique_ptr<PWork> w(createConstMultWork(b.S, *b.ports));
  auto* d = dynamic_cast<CxDUnary<PUnaryFixed<simulation::PConstMult<VarFloatRef>>, FixedRef, FixedRef>*>(
      dynamic_cast<PVectorPrim*>(w.get())->delegate);
  ASSERT_NE(d, nullptr);
  // Input fraction length 8, output fraction length 4, and -16 for a signed 16-bit output.
  EXPECT_EQ((std::vector<int>{d->op.m_fIn, d->op.m_fOut, d->op.m_code}), (std::vector<int>{8, 4, -16}));
  const double c[] = {0.3, -7, 100};
  // In output codes the product is raw * c / 16. Raw 1000 with 0.3 is 18.75, so 18 to 20 are
  // accepted, while raw 32767 with 100 would be about 204794 and has to stop at 32767.
  for (long raw : {0L, 1000L, -1000L, 32767L, -32768L, 77L}) {
    Step step(4, 4);
    for (size_t e = 0; e < 3; ++e) mpz_set_si(step.inputs[e].m_value, raw);
    w->executeStep(step.param);
    for (size_t e = 0; e < 3; ++e) {
      // The exact product in units of 2^-4, within one unit, saturated.
      mpfr_t v;
      mpfr_init2(v, 200);
      mpfr_set_si_2exp(v, raw, -8, MPFR_RNDN);
      mpfr_mul_d(v, v, c[e], MPFR_RNDN);
      mpfr_mul_2si(v, v, 4, MPFR_RNDN);
      mpz_class exact;
      mpfr_get_z(exact.get_mpz_t(), v, MPFR_RNDN);
      mpfr_clear(v);
      if (exact > 32767) exact = 32767;
      if (exact < -32768) exact = -32768;
      const mpz_class got(step.outputs[e].m_value);
      EXPECT_LE(abs(got - exact), 1) << raw << " * " << c[e] << " got " << got.get_str();
    }
  }
}

TEST(PrimMisc, FixedComplexConstantMultiplierFormsTheFullProduct) {
  TempStacksGuard stacks;
  // Input 8 fraction bits, output 4; "tmpFloat" has 16 fraction bits (17
  // significant). Element e uses constant e mod 3.
  const std::vector<double> re = {0.3, -7, 100}, im = {1.25, 0.5, -40};
  ValueBlock b("ConstMult", 1, 1, "sfix16_En8:4:c", "sfix16_En4:4:c", "0", [&] { return complexRow(re, im); });
  std::unique_ptr<PWork> w(createConstMultWork(b.S, *b.ports));
  using Op = PUnaryFixedReIm<simulation::PConstMultReIm<VarFloatRef>>;
  auto* d = dynamic_cast<CxDUnaryReIm<Op, FixedRef>*>(dynamic_cast<PVectorPrim*>(w.get())->delegate);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ((std::vector<int>{d->op.m_fIn, d->op.m_fOut, d->op.m_code}), (std::vector<int>{8, 4, -16}));
  const int p = 17;
  // The operator's steps done by MPFR at p bits: the four products, their
  // difference and sum, scaled by 2^(4 - 8), rounded to an integer with
  // ties to even and saturated to 16 signed bits.
  auto steps = [&](long a, long bi, size_t k, bool imagPart) {
    // Eight variables of p bits, so each product and the sum or difference is rounded separately,
    // in the order the operator works. The lambda captures p and the constants by reference and
    // releases its variables before it returns.
    mpfr_t xr, xi, p1, p2, p3, p4, y;
    mpfr_inits2(p, xr, xi, p1, p2, p3, p4, y, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_si_2exp(xr, a, -8, MPFR_RNDN);
    mpfr_set_si_2exp(xi, bi, -8, MPFR_RNDN);
    mpfr_mul_d(p1, xr, re[k], MPFR_RNDN);
    mpfr_mul_d(p2, xr, im[k], MPFR_RNDN);
    mpfr_mul_d(p3, xi, re[k], MPFR_RNDN);
    mpfr_mul_d(p4, xi, im[k], MPFR_RNDN);
    if (imagPart)
      mpfr_add(y, p3, p2, MPFR_RNDN);
    else
      mpfr_sub(y, p1, p4, MPFR_RNDN);
    // Multiplying by 2^4 only moves the exponent, so the rounding to an integer on the next line
    // is the single place where the output grid comes in. It must follow the scaling, or the four
    // fraction bits would be lost.
    mpfr_mul_2si(y, y, 4, MPFR_RNDN);
    mpfr_rint(y, y, MPFR_RNDN);
    // After mpfr_rint the value is already an integer, so reading it adds no rounding. Clamping
    // after the rounding also covers a value that rounds up past the limit.
    const long v = std::clamp(mpfr_get_si(y, MPFR_RNDN), -32768L, 32767L);
    mpfr_clears(xr, xi, p1, p2, p3, p4, y, static_cast<mpfr_ptr>(nullptr));
    return v;
  };
  std::mt19937_64 random(121);
  std::uniform_int_distribution<long> raw(-32768, 32767);
  int saturated = 0;
  for (int i = 0; i < 60; ++i) {
    Step step(16, 16);
    long a[4], bi[4];
    for (size_t e = 0; e < 4; ++e) {
      // Step 0 uses the ends of the range with opposite signs in the two parts. After that each
      // third step keeps full-range values, many of which saturate with the constant 100 - 40j,
      // and the others are divided by 256 to at most 128 in magnitude, where rounding rather than
      // saturation decides the result.
      a[e] = i == 0 ? (e % 2 ? 32767 : -32768) : raw(random) / (i % 3 == 0 ? 1 : 256);
      bi[e] = i == 0 ? (e % 2 ? -32768 : 32767) : raw(random) / (i % 3 == 0 ? 1 : 256);
      mpz_set_si(step.inputs[2 * e].m_value, a[e]);
      mpz_set_si(step.inputs[2 * e + 1].m_value, bi[e]);
    }
    w->executeStep(step.param);
    for (size_t e = 0; e < 4; ++e) {
      const size_t k = e % 3;
      const long gotRe = mpz_get_si(step.outputs[2 * e].m_value), gotIm = mpz_get_si(step.outputs[2 * e + 1].m_value);
      EXPECT_EQ(gotRe, steps(a[e], bi[e], k, false)) << a[e] << " " << bi[e] << " element " << e;
      EXPECT_EQ(gotIm, steps(a[e], bi[e], k, true)) << a[e] << " " << bi[e] << " element " << e;
      // GMP's exact product in output units, saturated: the result lies
      // within half a unit plus the roundings of the two products and of
      // their combination at p bits.
      const mpq_class cr(re[k]), ci(im[k]), scale(mpq_class(1, 16));
      const mpq_class exactRe = (a[e] * cr - bi[e] * ci) * scale, exactIm = (bi[e] * cr + a[e] * ci) * scale;
      // The exact value must be limited like the result, otherwise each saturated element would
      // show a huge difference.
      auto clamp = [](const mpq_class& v) { return v > 32767 ? mpq_class(32767) : v < -32768 ? mpq_class(-32768) : v; };
      const double productsRe = std::fabs(a[e] * re[k]) + std::fabs(bi[e] * im[k]);
      const double productsIm = std::fabs(bi[e] * re[k]) + std::fabs(a[e] * im[k]);
      // For a = 1000, b = 0 and the constant 0.3 the products amount to 300, or 18.75 output
      // units, so the bound is 0.5 + 18.75 / 2^15, about 0.5006. The part beyond one half grows
      // with the products, because the relative precision of p bits is fixed.
      const double bound = 0.5 + std::ldexp(1.0, 2 - p) * (std::max(productsRe, productsIm) / 16);
      EXPECT_LE(std::fabs(mpq_class(clamp(exactRe) - gotRe).get_d()), bound) << a[e] << " " << bi[e] << " element " << e;
      EXPECT_LE(std::fabs(mpq_class(clamp(exactIm) - gotIm).get_d()), bound) << a[e] << " " << bi[e] << " element " << e;
      // Adds at most one per element, whichever part saturated. The count proves after the loop
      // that the saturating path was really taken.
      saturated += gotRe == 32767 || gotRe == -32768 || gotIm == 32767 || gotIm == -32768;
    }
  }
  EXPECT_GT(saturated, 0) << "the constant 100 - 40j saturates large inputs";
}

// ---------------------------------------------------------------------------
// Accumulator range values and polynomial banks

TEST(PrimMisc, AccumulatorRangeValidator) {
  TempStacksGuard stacks;
  struct Row {
    // The order is [minIn, maxAcc, maxIn], and the rule is minIn < maxIn <= maxAcc on the values
    // cut to integers toward zero. [-0.5 3 0.9] shows it: as reals they are in order, but as 0, 3,
    // 0 the strict comparison fails. [2 4 4] passes since the second comparison allows equality.
    std::string value;
    std::string error; // empty: accepted
  } rows[] = {
      {"[1.9 5.7 3.2]", ""},
      {"[4 8 4]", "ACCUMULATOR_INITVALUES_BAD_RANGE"},
      {"[2 3 4]", "ACCUMULATOR_INITVALUES_BAD_RANGE"},
      {"[2 4 4]", ""},
      {"[-0.5 3 0.9]", "ACCUMULATOR_INITVALUES_BAD_RANGE"},
      {"[1 2]", "ACCUMULATOR_WRONG_NUMBER_INITVALUES"},
      {"[1 5 3 4]", "ACCUMULATOR_WRONG_NUMBER_INITVALUES"},
      // Outside the 32-bit range: refused, never truncated.
      {"[-1 3e9 2]", "ACCUMULATOR_INITVALUES_BAD_RANGE"},
      {"[-5e9 3 2]", "ACCUMULATOR_INITVALUES_BAD_RANGE"},
      {"[-2147483648 2147483647 0]", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    // The control input is signed here and the ports are otherwise an ordinary accumulator's, so
    // the outcome of each row depends on the value list alone.
    ValueBlock b("Accumulator", 2, 4, "double:1;sfix1:1", "double:1;ufix1:1;ufix1:1;ufix1:1", r.value);
    if (r.error.empty())
      validateAccumulator(b.S, *b.ports);
    else
      expectKeyedError([&] { validateAccumulator(b.S, *b.ports); }, r.error, {{"block", "top/b"}});
  }
}

TEST(PrimMisc, PolynomialBankChecksAndHornersRule) {
  // Covers the matrix layout first, with a correct block whose two banks are evaluated, and then
  // the checks on the matrix and on the bank count, each with its error key and message
  // parameters.
  TempStacksGuard stacks;
  // Two banks of two rows, three coefficients (coefficient j in column j).
  const std::string matrix = "[1 2 3; 4 5 6; -1 0.5 2; 0.25 -3 1.5]";
  const double coef[4][3] = {{1, 2, 3}, {4, 5, 6}, {-1, 0.5, 2}, {0.25, -3, 1.5}};
  {
    ValueBlock b("Polynomial", 2, 1, "single:2;ufix2:1", "single:2", matrix, {}, {{"banks", "2"}});
    std::unique_ptr<PWork> w(createPolynomialBankWork(b.S, *b.ports));
    ASSERT_TRUE((delegateIs<CxDCtrlUnary<PPolynomialBank<SingleRef>, SingleRef, SingleRef>>(w.get())));
    const float xs[] = {0.75f, -1.5f};
    // The bank input chooses a group of rows, and the element chooses the row within it: row =
    // bank * 2 + e. Bank 1 and element 0 therefore use the third row, -1 0.5 2.
    for (long bank : {0L, 1L}) {
      Step step(4, 4);
      for (size_t e = 0; e < 2; ++e) putFloat(step.inputs[e], kSingle, xs[e]);
      mpz_set_si(step.inputs[2].m_value, bank);
      w->executeStep(step.param);
      for (size_t e = 0; e < 2; ++e) {
        // Horner from the highest coefficient, each step rounded to single.
        const double* c = coef[bank * 2 + static_cast<long>(e)];
        // volatile makes the compiler store the intermediate values as floats, so it cannot merge
        // a product and a sum into one fused operation or keep extra precision. For the row -1 0.5
        // 2 at x = 0.75 the steps are 2, then 2 * 0.75 + 0.5 = 2, then 2 * 0.75 - 1 = 0.5.
        volatile float r = static_cast<float>(c[2]);
        for (int j = 1; j >= 0; --j) {
          volatile float p = r * xs[e];
          r = p + static_cast<float>(c[j]);
        }
        EXPECT_EQ(getFloat(step.outputs[e], kSingle), r) << "bank " << bank << " element " << e;
      }
    }
  }
  struct Bad {
    // Each row breaks one condition of the valid block. Four rows for two banks mean a vector
    // width of 2, so an input of 3 is refused; four rows cannot be split into three banks; and
    // params lists the values the message must carry.
    std::string name, in, matrix, banks, error;
    std::map<std::string, std::string> params;
  } bad[] = {
      {"width 3", "single:3;ufix2:1", matrix, "2", "POLYCOEF_VECTOR_WIDTH_INPUT", {{"vwidth", "2"}, {"vinput", "3"}}},
      {"three banks", "single:2;ufix2:1", matrix, "3", "POLYCOEF_ROWS_MULTIPLE", {{"rows", "4"}, {"banks", "3"}}},
      {"no banks", "single:2;ufix2:1", matrix, "0", "POLYCOEF_BANKS_POS", {{"banks", "0"}}},
      {"two columns", "single:2;ufix2:1", "[1 2; 3 4; 5 6; 7 8]", "2", "POLYCOEF_ORDER_TOO_LOW", {{"ncols", "2"}}},
      {"zero first", "single:2;ufix2:1", "[1 2 3; 0 5 6; -1 0.5 2; 0.25 -3 1.5]", "2", "POLYCOEF_FIRSTLAST_COLUMN_ZEROS", {}},
      {"zero last", "single:2;ufix2:1", "[1 2 3; 4 5 6; -1 0.5 2; 0.25 -3 0]", "2", "POLYCOEF_FIRSTLAST_COLUMN_ZEROS", {}},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    // Index 7 of "single:N" is the width digit, so the output has the same width as the input.
    // This works only for the type name single and a one-digit width.
    ValueBlock b("Polynomial", 2, 1, c.in, arithPort("single", c.in[7] - '0'), c.matrix, {}, {{"banks", c.banks}});
    std::map<std::string, std::string> params = c.params;
    // The block path is common to these errors, so it is added here instead of being repeated in
    // each row.
    params["block"] = "top/b";
    expectKeyedError([&] { delete createPolynomialBankWork(b.S, *b.ports); }, c.error, params);
  }
  // A zero in a middle column is fine; a complex output and a fixed-point
  // output are declined.
  ValueBlock mid("Polynomial", 2, 1, "double:2;ufix2:1", "double:2", "[1 0 3; 4 0 6; -1 0 2; 0.25 0 1.5]", {},
                 {{"banks", "2"}});
  // The temporary unique_ptr frees the work object as soon as the check is done.
  EXPECT_NE(std::unique_ptr<PWork>(createPolynomialBankWork(mid.S, *mid.ports)), nullptr);
  ValueBlock cx("Polynomial", 2, 1, "double:2:c;ufix2:1", "double:2:c", matrix, {}, {{"banks", "2"}});
  EXPECT_EQ(createPolynomialBankWork(cx.S, *cx.ports), nullptr);
  ValueBlock fx("Polynomial", 2, 1, "sfix16:2;ufix2:1", "sfix16:2", matrix, {}, {{"banks", "2"}});
  EXPECT_EQ(createPolynomialBankWork(fx.S, *fx.ports), nullptr);
}

TEST(PrimMisc, SingleAccumulatorsRoundAndFlushInSingle) {
  TempStacksGuard stacks;
  // The built-in single and a custom precision of its shape (8 exponent and
  // 23 fraction bits): both are accepted and computed as IEEE single, the
  // custom values read and written as their port type packs them.
  for (const std::string type : {"single", "float32_m23"}) {
    SCOPED_TRACE(type);
    ValueBlock b("FloatAcc", 2, 1, "ufix1:1;" + arithPort(type, 2), arithPort(type, 2));
    // The type is fetched from the port before the factory runs and takes the port description
    // over.
    const simulation::VarType* t = b.ports->inputs[1]->dataType->getFloatPrecision();
    // The custom type has the shape of single but is a type object of its own. The test would
    // prove nothing about custom types if the port had quietly been given the built-in one.
    ASSERT_EQ(t == kSingle, type == "single");
    std::unique_ptr<PWork> w(createFloatAccumulatorWork(b.S, *b.ports));
    ASSERT_NE(w, nullptr);
    ValueBlock m("FloatMultAcc", 3, 1, "ufix1:1;" + arithPort(type, 2) + ";" + arithPort(type, 2), arithPort(type, 2));
    std::unique_ptr<PWork> mw(createFloatMultAccumulatorWork(m.S, *m.ports));
    ASSERT_NE(mw, nullptr);
    // Replaces a subnormal single by a zero of the same sign while the library is set to flush,
    // and returns other values unchanged, so the reference follows the library's setting.
    auto flush = [](float v) {
      return std::fpclassify(v) == FP_SUBNORMAL && simulation::IEEE_Single::subnormalsToZero ? std::copysign(0.0f, v)
                                                                                             : v;
    };
    std::mt19937_64 random(102);
    std::uniform_real_distribution<float> u(-100, 100);
    // The starting values do not influence the checks, because cycle 0 has a false control and
    // loads.
    float acc[2] = {0, 0}, macc[2] = {0, 0};
    for (int c = 0; c < 40; ++c) {
      // A true control accumulates, a false one loads.
      const long control = c % 13 == 0 ? 0 : 1;
      Step step(8, 4), mstep(8, 4);
      for (size_t e = 0; e < 2; ++e) {
        step.outputs[e].setVarType(t);
        mstep.outputs[e].setVarType(t);
      }
      float x[2], a[2], f[2];
      mpz_set_si(step.inputs[0].m_value, control);
      mpz_set_si(mstep.inputs[0].m_value, control);
      for (size_t e = 0; e < 2; ++e) {
        // Every fourth value is tiny, so that sums and products leave the
        // normal range and meet the flush.
        const float scale = c % 4 == 3 ? 1e-37f : 1.0f;
        putFloat(step.inputs[1 + e], t, x[e] = u(random) * scale);
        putFloat(mstep.inputs[1 + e], t, a[e] = u(random) * scale);
        putFloat(mstep.inputs[3 + e], t, f[e] = u(random) * scale);
      }
      w->executeStep(step.param);
      mw->executeStep(mstep.param);
      for (size_t e = 0; e < 2; ++e) {
        // A load takes the input as it is, while an accumulation rounds the sum to single and then
        // flushes it.
        acc[e] = control ? flush(acc[e] + x[e]) : x[e];
        // The product is rounded and flushed on its own before it is added, so this is a
        // multiplication followed by an addition and not a fused operation. On a load the product
        // alone becomes the new value.
        const float p = flush(a[e] * f[e]);
        macc[e] = control ? flush(macc[e] + p) : p;
        EXPECT_TRUE(sameDouble(getFloat(step.outputs[e], t), acc[e])) << c << " " << e;
        EXPECT_TRUE(sameDouble(getFloat(mstep.outputs[e], t), macc[e])) << c << " " << e;
      }
    }
  }
  // A complex multiply-accumulate is declined, and so is a value input of
  // another shape.
  ValueBlock cx("FloatMultAcc", 3, 1, "ufix1:1;single:1:c;single:1:c", "single:1:c");
  EXPECT_EQ(createFloatMultAccumulatorWork(cx.S, *cx.ports), nullptr);
  ValueBlock wide("FloatAcc", 2, 1, "ufix1:1;float35_m26:1", "float35_m26:1");
  EXPECT_EQ(createFloatAccumulatorWork(wide.S, *wide.ports), nullptr);
  ValueBlock dbl("FloatAcc", 2, 1, "ufix1:1;double:1", "double:1");
  EXPECT_EQ(createFloatAccumulatorWork(dbl.S, *dbl.ports), nullptr);
}

// ---------------------------------------------------------------------------
// Float accumulator with range flags

namespace {

// The accumulator's rules, written from its description: e(v) with
// 2^e <= |v| < 2^(e+1) (zero and NaN the smallest int, infinity the
// largest); a non-zero control restarts the sum at x with flag 1 = e(x) >
// maxIn and flag 3 cleared, otherwise the sum grows by x, flag 1 sticks on
// e(x) > maxIn and, while flag 1 is clear, flag 3 sticks on e(sum) > maxAcc;
// flag 2 sticks on e(x) < minIn from the last restart on. The sum is
// rounded to p bits by MPFR (IEEE addition for single and double, where the
// values stay normal).
struct AccReference {
  // A freshly initialised MPFR number is a NaN, and additions to it would stay NaN, so the sum is
  // set to positive zero explicitly.
  AccReference(int p, int minIn, int maxAcc, int maxIn) : minIn(minIn), maxAcc(maxAcc), maxIn(maxIn) {
    mpfr_init2(sum, p);
    mpfr_set_zero(sum, 1);
  }
  ~AccReference() { mpfr_clear(sum); }
  // The sum owns memory that the destructor releases. A member-wise copy would share that memory
  // and release it twice, which is why the tests hold these objects through unique_ptr.
  AccReference(const AccReference&) = delete;
  AccReference& operator=(const AccReference&) = delete;

  // The special values are sorted out first because the results of ilogb for zero and NaN depend
  // on the C library. With the smallest int they count as below minIn, and an infinity as above
  // maxIn. An ordinary case is e(100) = 6, as 64 <= 100 < 128.
  static int e(double v) {
    if (v == 0 || std::isnan(v)) return std::numeric_limits<int>::min();
    if (std::isinf(v)) return std::numeric_limits<int>::max();
    return std::ilogb(v);
  }
  // The array holds flags 1, 2 and 3 at indices 0, 1 and 2. On a restart flag 3 needs no check of
  // the new sum: maxIn is at most maxAcc, so a value beyond maxAcc already sets flag 1.
  void step(double x, bool restart) {
    if (restart) {
      mpfr_set_d(sum, x, MPFR_RNDN);
      f[0] = e(x) > maxIn;
      f[1] = false;
      f[2] = false;
    } else {
      mpfr_add_d(sum, sum, x, MPFR_RNDN);
      f[0] = f[0] || e(x) > maxIn;
      // The order of the three statements counts. The sum already contains x, and flag 1 has
      // already taken x into account, so an input that is too large sets flag 1 and keeps flag 3
      // from being newly set in the same cycle. A flag 3 set earlier stays.
      if (!f[0]) f[2] = f[2] || e(value()) > maxAcc;
    }
    // This runs after both branches, so the value loaded by a restart can itself set flag 2: with
    // minIn = -8 a restart at 2^-9 clears the flag and sets it again at once.
    f[1] = f[1] || e(x) < minIn;
  }
  // Exact for the precisions used here, which are at most 53 bits.
  double value() const { return mpfr_get_d(sum, MPFR_RNDN); }

  mpfr_t sum;
  bool f[3] = {false, false, false};
  int minIn, maxAcc, maxIn;
};

// A value with an exponent in [-12, 8] and either sign, a zero now and
// then; while climbing, a positive value with an exponent in [4, 6].
double accInput(std::mt19937_64& random, int significand, bool climbing) {
  if (!climbing && random() % 17 == 0) return 0.0;
  // m is a multiple of 2^-significand in [0, 1), so 1 + m has at most significand + 1 bits. Called
  // with p - 1 it gives values the port type holds exactly, and the reference may use the double
  // without reading it back.
  const double m = static_cast<double>(random() % (1ULL << significand)) / static_cast<double>(1ULL << significand);
  // Exponents 4 to 6 mean values from 16 up to just under 128. With maxIn = 6 none of them sets
  // flag 1, which would keep flag 3 from being set.
  if (climbing) return std::ldexp(1.0 + m, 4 + static_cast<int>(random() % 3));
  // The range -12 to 8 reaches below a minIn of -8 and above a maxIn of 6, so ordinary cycles can
  // set flags 1 and 2.
  const int exp = static_cast<int>(random() % 21) - 12;
  return (random() & 1 ? -1 : 1) * std::ldexp(1.0 + m, exp);
}

} // namespace

TEST(PrimMisc, AccumulatorLayoutsAndDelegates) {
  TempStacksGuard stacks;
  struct Row {
    std::string in, out;
    std::function<bool(PWork*)> isExpected; // null: declined
  } rows[] = {
      {"single:3;ufix1:3", "single:3;ufix1:3;ufix1:3;ufix1:3",
       delegateIs<CxDCtrlGeneralScalar<simulation::PAccumulator<SingleRef>, SingleRef, SingleRef>>},
      {"double:1;ufix1:1", "double:1;ufix1:1;ufix1:1;ufix1:1",
       delegateIs<CxDCtrlGeneralScalar<simulation::PAccumulator<DoubleRef>, DoubleRef, DoubleRef>>},
      // A custom precision of the single shape is a variable-precision kind
      // here: only the single-precision accumulators treat it as single.
      {"float32_m23:2:c;ufix1:1", "float32_m23:2:c;ufix1:2:c;ufix1:2:c;ufix1:2:c",
       delegateIs<CxDCtrlGeneralElementwise<simulation::PAccumulator<VarFloatRef>, VarFloatRef, VarFloatRef>>},
      {"sfix16_En4:1;ufix1:1", "sfix16_En4:1;ufix1:1;ufix1:1;ufix1:1", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    // The accumulator has its value input first and the control second, unlike the FloatAcc blocks
    // above, whose control comes first.
    ValueBlock b("Accumulator", 2, 4, r.in, r.out, "[-8 10 6]");
    // The work object takes the port descriptions over.
    const simulation::VarType* valueType = b.ports->inputs[0]->dataType->getFloatPrecision();
    std::unique_ptr<PWork> w(createAccumulatorWork(b.S, *b.ports));
    if (!r.isExpected) {
      EXPECT_EQ(w, nullptr);
      continue;
    }
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(r.isExpected(w.get()));
    b.ports->inputFlags.resize(2, 0);
    EXPECT_EQ(b.ports->inputFlags, (std::vector<std::uint8_t>{0, 0}));
    // One value and three flags per slot (element and part).
    const auto* state = dynamic_cast<PVectorPrim*>(w.get())->state;
    ASSERT_NE(state, nullptr);
    // The state must be of the port's own type object, which for the custom precision is what
    // keeps the sum at that precision from step to step.
    EXPECT_EQ(state->getVarType(), valueType);
  }
}

// Runs the block beside one AccReference per element and part, and compares the sum and the three
// flags in each cycle. Since the flags are sticky, a single wrong decision would also show in the
// cycles after it until a restart.
TEST(PrimMisc, AccumulatorFollowsItsRulesInEveryKind) {
  TempStacksGuard stacks;
  // Range values [minIn, maxAcc, maxIn].
  const int minIn = -8, maxAcc = 8, maxIn = 6;
  for (const std::string type : {"single", "double", "float26_m17"}) {
    for (const bool complex : {false, true}) {
      for (const int width : {1, 4}) {
        SCOPED_TRACE(type + (complex ? " complex" : " real") + " width " + std::to_string(width));
        const std::string data = arithPort(type, width, complex);
        const std::string flag = arithPort("ufix1", width, complex);
        // A complex block takes one real control for every element and part.
        const std::string control = complex ? "ufix1:1" : arithPort("ufix1", width);
        // The fractions are dropped toward zero, so the block works with -8, 8 and 6, the values
        // given to the references. Rounding -8.7 to the nearest integer or downward would give -9
        // and disagree with them.
        ValueBlock b("Accumulator", 2, 4, data + ";" + control, data + ";" + flag + ";" + flag + ";" + flag,
                     "[-8.7 8.2 6.9]");
        validateAccumulator(b.S, *b.ports);
        const simulation::VarType* t = b.ports->inputs[0]->dataType->getFloatPrecision();
        std::unique_ptr<PWork> w(createAccumulatorWork(b.S, *b.ports));
        ASSERT_NE(w, nullptr);
        const int p = t == kSingle ? 24 : t == kDouble ? 53 : 18;
        const int parts = complex ? 2 : 1;
        const size_t slots = static_cast<size_t>(width * parts);
        std::vector<std::unique_ptr<AccReference>> ref;
        // Each slot has its own sum and flags, so a complex vector of width 4 needs eight
        // references. They cannot be copied and are therefore created one by one.
        for (size_t s = 0; s < slots; ++s) ref.push_back(std::make_unique<AccReference>(p, minIn, maxAcc, maxIn));
        std::mt19937_64 random(109 + static_cast<unsigned>(width) + (complex ? 10u : 0u));
        bool seen[3] = {false, false, false};
        for (int cycle = 0; cycle < 60; ++cycle) {
          // The largest case, complex with width 4, has 8 value slots and 1 control slot as
          // inputs, and 4 outputs of 8 slots each, 32 in all.
          Step step(32, 64);
          typeValues(step, t);
          // Cycles 30 to 45 restart once and then climb without a
          // restart past the sum's range, with no input above its own.
          const bool climbing = cycle > 30 && cycle < 45;
          std::vector<double> x(slots);
          for (size_t s = 0; s < slots; ++s) putFloat(step.inputs[s], t, x[s] = accInput(random, p - 1, climbing));
          std::vector<bool> restart(static_cast<size_t>(width));
          for (size_t e = 0; e < restart.size(); ++e) {
            // Cycle 0 starts from a restart, so what the state held before does not matter. Cycle
            // 30 restarts to clear the flags before the climb; the positive values of the
            // following 14 cycles then push sums toward 512, the exponent 9 that flag 3 needs.
            restart[e] = cycle == 0 || cycle == 30 || (!climbing && random() % 8 == 0);
            if (complex) restart[e] = restart[0];
            // The control follows the value slots. A complex block has just one, used for each
            // element, which is why the line above copies the first decision to the others.
            mpz_set_ui(step.inputs[slots + (complex ? 0 : e)].m_value, restart[e] ? 1 : 0);
          }
          w->executeStep(step.param);
          // The slot of element e and part k sits at flat index e * parts + k
          // of each output.
          for (size_t e = 0; e < static_cast<size_t>(width); ++e)
            for (size_t k = 0; k < static_cast<size_t>(parts); ++k) {
              const size_t flat = e * static_cast<size_t>(parts) + k;
              AccReference& r = *ref[flat];
              r.step(x[flat], restart[e]);
              EXPECT_EQ(getFloat(step.outputs[flat], t), r.value()) << "cycle " << cycle << " slot " << flat;
              for (size_t q = 0; q < 3; ++q) {
                // Each output has as many slots as the value input, so flag q + 1 starts at (q +
                // 1) * slots. With 8 slots, flag 2 of slot 3 is found at 2 * 8 + 3 = 19.
                EXPECT_EQ(mpz_get_si(step.outputs[(q + 1) * slots + flat].m_value), r.f[q] ? 1 : 0)
                    << "cycle " << cycle << " slot " << flat << " flag " << q + 1;
                seen[q] = seen[q] || r.f[q];
              }
            }
        }
        // The inputs drive every flag at some point.
        EXPECT_TRUE(seen[0]);
        EXPECT_TRUE(seen[1]);
        EXPECT_TRUE(seen[2]);
      }
    }
  }
}

// Looks into the state instead of at the outputs. The ports interleave real and imaginary parts,
// but the state keeps the real parts together and the imaginary parts after them, and code that
// reads or resets the state must use that order.
TEST(PrimMisc, ComplexAccumulatorKeepsTheImaginaryPartAfterTheRealSlots) {
  TempStacksGuard stacks;
  for (const int width : {3, 4}) {
    SCOPED_TRACE(width);
    const std::string data = arithPort("double", width, true), flag = arithPort("ufix1", width, true);
    ValueBlock b("Accumulator", 2, 4, data + ";ufix1:1", data + ";" + flag + ";" + flag + ";" + flag, "[-8 10 6]");
    std::unique_ptr<PWork> w(createAccumulatorWork(b.S, *b.ports));
    ASSERT_NE(w, nullptr);
    auto* state =
        dynamic_cast<simulation::OperationFloatAccState<DoubleRef>*>(dynamic_cast<PVectorPrim*>(w.get())->state);
    ASSERT_NE(state, nullptr);
    // Width 3: six slots and 18 flags.
    ASSERT_EQ(state->values().elements().size(), static_cast<size_t>(2 * width));
    Step step(16, 64);
    // Element e: real part e + 1, imaginary part -(e + 1) * 2^8 (exponent
    // 8 + above the input range: flag 1 of the imaginary part only).
    for (int e = 0; e < width; ++e) {
      putDouble(step.inputs[static_cast<size_t>(2 * e)], e + 1.0);
      // The imaginary parts of -256 and beyond have exponents of 8 or more, above maxIn = 6, while
      // the small real parts stay below it. Exchanged or interleaved slots would then show in the
      // values and in the flags.
      putDouble(step.inputs[static_cast<size_t>(2 * e + 1)], -(e + 1.0) * 256);
    }
    // A non-zero control loads the inputs, so after one step the state holds them unchanged and
    // can be compared directly.
    mpz_set_ui(step.inputs[static_cast<size_t>(2 * width)].m_value, 1);
    w->executeStep(step.param);
    // The flags lie in one flat array, three per slot in the slot order of the values. For width 3
    // the imaginary part of element 1 is slot 4, and its flag 1 is at index 12.
    const bool* flags = state->getBoolVectorRef();
    for (int e = 0; e < width; ++e) {
      // Real element e in slot e, imaginary element e in slot width + e.
      EXPECT_EQ(state->values().elements()[static_cast<size_t>(e)], e + 1.0) << e;
      EXPECT_EQ(state->values().elements()[static_cast<size_t>(width + e)], -(e + 1.0) * 256) << e;
      EXPECT_FALSE(flags[3 * e]) << e;
      EXPECT_TRUE(flags[3 * (width + e)]) << e;
    }
  }
}

TEST(PrimMiscDeathTest, AccumulatorFactoryRestrictions) {
  // Range values the validator refuses (order, count, beyond 32 bits) and
  // other port counts end the process; the factory never converts them. The
  // report names the factory and the accumulators' source file.
  const std::string outs = "double:1;ufix1:1;ufix1:1;ufix1:1";
  const struct {
    // The text is a regular expression for the failed condition in the report, so brackets and
    // parentheses are escaped. The port count stands apart from the outs string, because the last
    // row has one output instead of four.
    std::string value, ins, outs, text;
    int nOut;
  } rows[] = {
      {"[4 8 4]", "double:1;ufix1:1", outs, "\\(iVals\\[0\\] < iVals\\[2\\]\\) && \\(iVals\\[2\\] <= iVals\\[1\\]\\)", 4},
      {"[-1 3e9 2]", "double:1;ufix1:1", outs, "\\(iVals\\[0\\] < iVals\\[2\\]\\)", 4},
      {"[1 2]", "double:1;ufix1:1", outs, "nSize == 3", 4},
      {"[-8 10 6]", "double:1;ufix1:1", "double:1", "blkParam.outputs.size\\(\\) == 4", 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    // The whole set-up is inside the statement, since it runs in a child process that is expected
    // to end. The guard, the block and the work object of that process do not reach the test
    // itself, and the next row starts afresh.
    EXPECT_DEATH(
        {
          TempStacksGuard stacks;
          ValueBlock b("Accumulator", 2, r.nOut, r.ins, r.outs, r.value);
          delete createAccumulatorWork(b.S, *b.ports);
        },
        r.text + ".*' in createAccumulatorWork at src/s_functions/mqx_prim_float\\.cpp:[0-9]+\\. ");
  }
}
