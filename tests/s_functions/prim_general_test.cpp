// The families over operand sets and the sources: the block-local
// saturation, classification, three-operand hypotenuse, add with load and
// fused add/subtract, the fanout, constant and lookup-table factories.

#include <gtest/gtest.h>

#include <gmpxx.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "exec_test_steps.h"
#include "mqx_prim/mqx_prim_factories.h"
#include "mqx_prim/mqx_prim_ops.h"
#include "mqx_prim/mqx_prim_stallnet.h"
#include "prim_blocks.h"
#include "prim_kinds.h"
#include "simulation/loop_ops.h"
#include "simulation/port_values.h"

using namespace mqx_prim;
using mqx_prim_testing::Block;
using mqx_prim_testing::ProbeModel;
using mqx_prim_testing::probeParameters;
using mqx_prim_testing::Step;
using mqx_prim_testing::ValueBlock;
using simulation::DoubleRef;
using simulation::FixedRef;
using simulation::VarFloatRef;
using simulation::testing::TempStacksGuard;
using namespace mqx_prim_testing;

namespace {

// A description with data inputs 0 .. nIn-1 and data outputs 0 .. nOut-1 of
// the given types.
POperatorInfo operands(const simulation::VarType* out, const simulation::VarType* in, int nIn, int nOut) {
  // One type serves every input and one every output, so the two type lists hold a single entry
  // however many ports are added. Blocks whose data ports are not numbered from 0 without gaps, or
  // that have control ports, need a description built by hand, as the add with load and the
  // counter below do.
  POperatorInfo info;
  info.m_outTypes = {out};
  info.m_inTypes = {in};
  for (int i = 0; i < nIn; ++i) info.addDataPortIn(static_cast<unsigned>(i), in);
  for (int o = 0; o < nOut; ++o) info.addDataPortOut(static_cast<unsigned>(o), out);
  return info;
}

} // namespace

// Each part builds a block for its port types and puts a hand-made delegate into the vector work,
// so the operator is tested without its factory. Inputs are written to the flat step values, the
// step runs, and the flat outputs are read back.
TEST(PrimGeneral, SaturationAndItsNaNRules) {
  TempStacksGuard stacks;
  // The rows fit two comparisons in this order: x is kept only if it is below the upper limit,
  // then the lower limit replaces a result that is below it. For x 2 in the crossed limits upper
  // 1, lower 3, the first gives 1 and the second 3. A NaN makes a comparison false, so a NaN x
  // ends at the upper limit 3 and a NaN lower limit changes nothing.
  struct Row {
    double x, upper, lower, want;
  } rows[] = {{5, 3, 1, 3},         {0, 3, 1, 1},        {2, 3, 1, 2},       {2, 1, 3, 3} /* crossed: lower wins */,
              {kNaN, 3, 1, 3},      {2, 3, kNaN, 2},     {2, kNaN, 1, kNaN} /* a NaN upper limit is taken */,    {-kInf, 3, 1, 1}};
  Block b("Saturate", 3, 1, "double:1;double:1;double:1", "double:1");
  PVectorMap work(b.S, *b.ports,
                  new CxDGeneralScalar<PSaturate<DoubleRef>, DoubleRef>(operands(kDouble, kDouble, 3, 1), false));
  // Four flat inputs are enough for the whole test: the complex case below needs them all, two for
  // the complex value and one for each real limit.
  Step step(4, 4);
  for (const Row& r : rows) {
    putDouble(step.inputs[0], r.x);
    putDouble(step.inputs[1], r.upper);
    putDouble(step.inputs[2], r.lower);
    work.executeStep(step.param);
    // One wanted result is NaN, which is unequal to itself, so a plain equality check could not
    // pass on that row.
    EXPECT_TRUE(sameDouble(doubleAt(step.outputs[0]), r.want)) << r.x << " in [" << r.lower << ", " << r.upper << "]";
  }
  // A complex value between real limits: the imaginary part reads zero
  // limits, so its result is zero, also for a NaN imaginary part.
  Block c("Saturate", 3, 1, "double:1:c;double:1;double:1", "double:1:c");
  // The elementwise delegate runs the operator once for the real and once for the imaginary part.
  // The real part 5 is cut to the upper limit 3; the imaginary part 7 lies between 0 and 0 and
  // becomes 0.
  PVectorMap complex(c.S, *c.ports,
                     new CxDGeneralElementwise<PSaturate<DoubleRef>, DoubleRef>(operands(kDouble, kDouble, 3, 1)));
  for (double im : {7.0, kNaN}) {
    // The flat order is real part, imaginary part, upper limit, lower limit: a complex port takes
    // two neighbouring values and moves the ports after it by one.
    putDouble(step.inputs[0], 5);
    putDouble(step.inputs[1], im);
    putDouble(step.inputs[2], 3);
    putDouble(step.inputs[3], 1);
    complex.executeStep(step.param);
    EXPECT_EQ(doubleAt(step.outputs[0]), 3.0);
    EXPECT_EQ(doubleAt(step.outputs[1]), 0.0) << im;
  }
  // Fixed point compares the stored integers.
  Block f("Saturate", 3, 1, "sfix16:1;sfix16:1;sfix16:1", "sfix16:1");
  PVectorMap fixed(f.S, *f.ports,
                   new CxDGeneralScalar<PSaturate<FixedRef>, FixedRef>(operands(kFixed, kFixed, 3, 1), false));
  for (auto [x, hi, lo, want] : {std::tuple<long, long, long, long>{9, 4, -4, 4}, {-9, 4, -4, -4}, {1, 4, -4, 1}}) {
    mpz_set_si(step.inputs[0].m_value, x);
    mpz_set_si(step.inputs[1].m_value, hi);
    mpz_set_si(step.inputs[2].m_value, lo);
    fixed.executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), want) << x;
  }
}

TEST(PrimGeneral, ClassifierOverEveryKind) {
  TempStacksGuard stacks;
  // Negating a NaN flips its sign bit, so this row differs from the plain NaN row only in the
  // wanted sign flag. The same holds for -0.0 against 0.0.
  const double negNaN = -std::numeric_limits<double>::quiet_NaN();
  struct Row {
    double x;
    std::vector<long> want; // zero, sign, infinite, NaN
  } rows[] = {{0.0, {1, 0, 0, 0}},  {-0.0, {1, 1, 0, 0}},   {kInf, {0, 0, 1, 0}},  {-kInf, {0, 1, 1, 0}},
              {kNaN, {0, 0, 0, 1}}, {negNaN, {0, 1, 0, 1}}, {2.5, {0, 0, 0, 0}},  {-1e-300, {0, 1, 0, 0}}};
  // Runs all rows through one delegate on a fresh block. The port text must fit the values written
  // below: single bits for a single port, double bits otherwise, also where the delegate reads
  // them as a custom precision.
  auto classify = [&](ComplexDelegate* d, const std::string& in, bool single, bool nanSignOpen = false) {
    Block b("Classify", 1, 4, in, "ufix1:1;ufix1:1;ufix1:1;ufix1:1");
    PVectorMap work(b.S, *b.ports, d);
    Step step(4, 4);
    for (const Row& r : rows) {
      if (single) {
        // The cast to float is part of the test: -1e-300 is far below the smallest single
        // denormal, about 1.4e-45, and becomes -0.0, so the zero flag is expected along with the
        // sign.
        simulation::IEEE_Single(static_cast<float>(r.x)).Set(step.inputs[0]);
        step.inputs[0].setSimPortType(simulation::SPT_SINGLE);
      } else {
        putDouble(step.inputs[0], r.x);
      }
      work.executeStep(step.param);
      std::vector<long> got;
      for (size_t o = 0; o < 4; ++o) got.push_back(mpz_get_si(step.outputs[o].m_value));
      std::vector<long> want = r.want;
      if (single && r.x == -1e-300) want = {1, 1, 0, 0}; // a negative zero in single
      // Copying the wanted value over the result takes only the sign flag of the two NaN rows out
      // of the comparison; their zero, infinite and NaN flags are still checked.
      if (nanSignOpen && std::isnan(r.x)) got[1] = want[1]; // MPFR keeps no sign of a NaN
      EXPECT_EQ(got, want) << r.x << (single ? " single" : "");
    }
  };
  // Inputs and outputs have different kinds here: the value is read as a float, while the four
  // flags are written as fixed-point bits. The delegate therefore names both reference types, and
  // the description has kFixed on its output side.
  classify(new CxDGeneralScalar<PFloatClassifier<simulation::SingleRef>, FixedRef, simulation::SingleRef>(
               operands(kFixed, kSingle, 1, 4), false),
           "single:1", true);
  classify(new CxDGeneralScalar<PFloatClassifier<DoubleRef>, FixedRef, DoubleRef>(operands(kFixed, kDouble, 1, 4),
                                                                                   false),
           "double:1", false);
  // With 11 exponent and 52 fraction bits this type has the layout of a double, so the values
  // putDouble writes can be read through it unchanged. The description keeps only its address, so
  // it has to outlive the work built in classify.
  const simulation::VarFloatType f53("float64_m52", 11, 52, true);
  classify(new CxDGeneralScalar<PFloatClassifier<VarFloatRef>, FixedRef, VarFloatRef>(operands(kFixed, &f53, 1, 4),
                                                                                       false),
           "double:1", false, true);
}

TEST(PrimGeneral, ThreeOperandHypotenuseFollowsItsSteps) {
  TempStacksGuard stacks;
  // 17 stored fraction bits and the implied leading one give the 18 bits of precision that the
  // reference variables below are set up with.
  const simulation::VarFloatType f18("float26_m17", 8, 17, true);
  const simulation::VarFloatType f53("float64_m52", 11, 52, true);
  // Inputs rounded to 18 bits work at 18 bits; the output is written at 53.
  POperatorInfo info = operands(&f53, &f18, 3, 1);
  Block b("Hypot3", 3, 1, "double:1;double:1;double:1", "double:1");
  PVectorMap work(b.S, *b.ports, new CxDGeneralScalar<PHypot3d<VarFloatRef>, VarFloatRef>(info, false));
  Step step(4, 4);
  // The fixed seed makes a run repeatable. The distribution may give other numbers with another
  // standard library, which does no harm because the reference is computed from the same three
  // values.
  std::mt19937_64 random(59);
  std::uniform_real_distribution<double> u(-100, 100);
  mpfr_t x, y, z;
  // The variable argument list ends at a null pointer of type mpfr_ptr. The cast is needed: a bare
  // 0 would be passed as an int, which need not have the size of a pointer.
  mpfr_inits2(18, x, y, z, static_cast<mpfr_ptr>(nullptr));
  for (int i = 0; i < 200; ++i) {
    const double a = u(random), c = u(random), d = u(random);
    putDouble(step.inputs[0], a);
    putDouble(step.inputs[1], c);
    putDouble(step.inputs[2], d);
    work.executeStep(step.param);
    // The inputs are rounded here, from the 53 bits of a double to the 18 of x, y and z. Each
    // operation after it rounds to 18 bits again, so the reference has to follow the same order,
    // (x*x + y*y) + z*z and then the root; another order of the sums can change the last bit.
    mpfr_set_d(x, a, MPFR_RNDN);
    mpfr_set_d(y, c, MPFR_RNDN);
    mpfr_set_d(z, d, MPFR_RNDN);
    mpfr_mul(x, x, x, MPFR_RNDN);
    mpfr_mul(y, y, y, MPFR_RNDN);
    mpfr_mul(z, z, z, MPFR_RNDN);
    mpfr_add(x, x, y, MPFR_RNDN);
    mpfr_add(x, x, z, MPFR_RNDN);
    mpfr_sqrt(x, x, MPFR_RNDN);
    // Exact equality is right here: an 18-bit result fits both the 53-bit output type and a
    // double, so neither the write nor mpfr_get_d rounds a second time.
    EXPECT_EQ(doubleAt(step.outputs[0]), mpfr_get_d(x, MPFR_RNDN)) << a << " " << c << " " << d;
    // The block's inputs are unchanged.
    EXPECT_EQ(doubleAt(step.inputs[0]), a);
  }
  // The loop uses EXPECT and not ASSERT checks, so a mismatch does not return from the test and
  // this release is still reached. The list needs the same typed null at its end.
  mpfr_clears(x, y, z, static_cast<mpfr_ptr>(nullptr));
}

TEST(PrimGeneral, AddWithLoadAndFusedAddSubtract) {
  TempStacksGuard stacks;
  // A complex add-with-load whose load control is real: both parts load d2
  // on the same elements; a scalar control serves every element.
  // Data inputs 0, 1 and 3; the load control is input 2.
  Block b("AddSLoad", 4, 1, "double:2:c;double:2:c;sfix8:1;double:2:c", "double:2:c");
  // Written out because the data ports are 0, 1 and 3; the helper above would have numbered them
  // 0, 1 and 2 and taken the load control for data.
  POperatorInfo info;
  info.m_outTypes = {kDouble};
  for (unsigned p : {0u, 1u, 3u}) info.addDataPortIn(p, kDouble);
  info.addDataPortOut(0, kDouble);
  PVectorMap work(b.S, *b.ports, new CxDCtrlGeneralElementwise<PAddSload<DoubleRef>, DoubleRef>(info, info));
  // The block uses 13 flat inputs: 0 to 3 and 4 to 7 are the first two complex ports of width 2, 8
  // is the one load control and 9 to 12 are the port that gets loaded.
  Step step(16, 4);
  // Input i holds i + 1, so the first port reads 1 to 4 and the second 5 to 8. The loaded port
  // gets 9 to 12, which the next loop places after the control at 8.
  for (size_t i = 0; i < 8; ++i) putDouble(step.inputs[i], static_cast<double>(i + 1));
  for (size_t i = 0; i < 4; ++i) putDouble(step.inputs[9 + i], static_cast<double>(i + 9));
  for (long load : {0L, 1L}) {
    mpz_set_si(step.inputs[8].m_value, load);
    work.executeStep(step.param);
    for (size_t k = 0; k < 4; ++k) {
      // For value 0 this is 1 + 5 = 6 without the load and 9 with it. The values k run over real
      // and imaginary parts alike, so the one control is seen to steer both parts of both
      // elements.
      const double want = load ? static_cast<double>(9 + k) : static_cast<double>((1 + k) + (5 + k));
      EXPECT_EQ(doubleAt(step.outputs[k]), want) << "load " << load << " value " << k;
    }
  }
  // Fused add and subtract: both results from the same operands.
  Block f("AddSubFused", 2, 2, "sfix16:1;sfix16:1", "sfix17:1;sfix17:1");
  PVectorMap fused(f.S, *f.ports,
                   new CxDGeneralScalar<PAddSubFused<FixedRef>, FixedRef>(operands(kFixed, kFixed, 2, 2), false));
  Step s(4, 4);
  // The first output is the sum, 7 + (-3) = 4, the second the difference, 7 - (-3) = 10. The
  // outputs have 17 bits because the sum or difference of two signed 16-bit numbers can need one
  // more.
  mpz_set_si(s.inputs[0].m_value, 7);
  mpz_set_si(s.inputs[1].m_value, -3);
  fused.executeStep(s.param);
  EXPECT_EQ(mpz_get_si(s.outputs[0].m_value), 4);
  EXPECT_EQ(mpz_get_si(s.outputs[1].m_value), 10);
}


TEST(PrimGeneral, FanoutConstantAndLookupTable) {
  TempStacksGuard stacks;
  {
    ValueBlock b("Fanout", 1, 3, "sfix12_En3:2:c", "sfix12_En3:2:c;sfix12_En3:2:c;sfix12_En3:2:c", "0");
    std::unique_ptr<PWork> work(createFanoutWork(b.S, *b.ports));
    // Two complex elements make 4 flat values, and three outputs of that shape make 12; output o
    // starts at 4 * o.
    Step step(4, 12);
    for (size_t i = 0; i < 4; ++i) mpz_set_si(step.inputs[i].m_value, 100 + static_cast<long>(i));
    work->executeStep(step.param);
    for (size_t o = 0; o < 3; ++o)
      for (size_t i = 0; i < 4; ++i) EXPECT_EQ(mpz_get_si(step.outputs[4 * o + i].m_value), 100 + static_cast<long>(i));
  }
  {
    // Constants converted to the output's type (8 fraction bits), real and
    // complex.
    ValueBlock b("Constant", 0, 1, "", "sfix16_En8:3", "[0.5 -1.25 2]");
    // With 8 fraction bits the stored integer is the value times 256: 0.5 gives 128, -1.25 gives
    // -320 and 2 gives 512.
    std::unique_ptr<PWork> work(createConstantWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    Step step(4, 4);
    work->executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 128);
    EXPECT_EQ(mpz_get_si(step.outputs[1].m_value), -320);
    EXPECT_EQ(mpz_get_si(step.outputs[2].m_value), 512);
    // The callback supplies the complex matrix [1+2i, 3-0.5i], whose real and imaginary parts are
    // filled through two separate arrays. The output interleaves them, and 2 fraction bits scale
    // by 4: 4, 8 for the first element and 12, -2 for the second.
    ValueBlock c("Constant", 0, 1, "", "sfix16_En2:2:c", "[1 3]", [] {
      mxArray* a = mxCreateDoubleMatrix(1, 2, mxCOMPLEX);
      mxGetPr(a)[0] = 1;
      mxGetPr(a)[1] = 3;
      mxGetPi(a)[0] = 2;
      mxGetPi(a)[1] = -0.5;
      return matlab::ArrayPtr(a);
    });
    std::unique_ptr<PWork> complex(createConstantWork(c.S, *c.ports));
    ASSERT_NE(complex, nullptr);
    complex->executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 4);
    EXPECT_EQ(mpz_get_si(step.outputs[1].m_value), 8);
    EXPECT_EQ(mpz_get_si(step.outputs[2].m_value), 12);
    EXPECT_EQ(mpz_get_si(step.outputs[3].m_value), -2);
    // A constant block has no inputs; for one that has, the factory answers with null and does not
    // throw, so a caller has to check its result.
    ValueBlock withInput("Constant", 1, 1, "sfix8:1", "sfix8:1", "1");
    EXPECT_EQ(createConstantWork(withInput.S, *withInput.ports), nullptr);
  }
  // Lookup tables over every address: a 2 x 4 matrix with output width 4 is
  // one table of 2 per element; a 1 x 6 row is one table of 6.
  {
    // The address selects the row and the output element the column. In MATLAB's column-major
    // order each element's table is therefore a run of two neighbouring values: 1, 5 for element 0
    // and 2, 6 for element 1.
    ValueBlock b("LUT", 1, 1, "ufix1:1", "sfix16:4", "[1 2 3 4; 5 6 7 8]");
    std::unique_ptr<PWork> work(createLookupTableWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    Step step(4, 4);
    const long table[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (long a = 0; a < 2; ++a) {
      mpz_set_si(step.inputs[0].m_value, a);
      work->executeStep(step.param);
      for (size_t e = 0; e < 4; ++e) EXPECT_EQ(mpz_get_si(step.outputs[e].m_value), table[a][e]) << a << " " << e;
    }
  }
  {
    ValueBlock b("LUT", 1, 1, "ufix3:2", "sfix16:2", "[10 20 30 40 50 60]");
    std::unique_ptr<PWork> work(createLookupTableWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    Step step(4, 4);
    for (long a = 0; a < 6; ++a) {
      mpz_set_si(step.inputs[0].m_value, a);
      // The two elements walk the shared table in opposite directions, which shows that each uses
      // its own address: for a = 0 they read 10 and 60. Both addresses stay within the six
      // entries, though 3 bits could hold 6 and 7.
      mpz_set_si(step.inputs[1].m_value, 5 - a);
      work->executeStep(step.param);
      EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), 10 * (a + 1));
      EXPECT_EQ(mpz_get_si(step.outputs[1].m_value), 10 * (6 - a));
    }
  }
  // A table cannot be addressed by a floating-point port; the factory answers with null here as
  // well.
  ValueBlock floatAddress("LUT", 1, 1, "double:1", "sfix16:1", "[1 2]");
  EXPECT_EQ(createLookupTableWork(floatAddress.S, *floatAddress.ports), nullptr);
}

// ---------------------------------------------------------------------------
// Sequencer, counters and loop control against reference sequences

TEST(PrimGeneral, CountersAndSequencerFollowTheirReferences) {
  TempStacksGuard stacks;
  std::mt19937 random(61);
  // The counter [7, 5, -1]: starts at 2, steps by 4 modulo 5.
  {
    // The parameter is initial value, modulus and step, and both the start and the step are
    // reduced: 7 mod 5 = 2, and -1 becomes 4.
    ValueBlock b("Counter", 1, 1, "ufix1:1", "sfix16:1", "[7 5 -1]");
    std::unique_ptr<PWork> work(createSeqCountWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    Step step(4, 4);
    long c = 2;
    for (int n = 0; n < 30; ++n) {
      const long enable = static_cast<long>(random() % 2);
      mpz_set_si(step.inputs[0].m_value, enable);
      work->executeStep(step.param);
      // The reference moves before the comparison because executeStep already shows the count that
      // this step's enable leads to. Without an enable the count is held.
      if (enable) c = (c + 4) % 5;
      ASSERT_EQ(mpz_get_si(step.outputs[0].m_value), c) << "step " << n;
    }
  }
  // The sequencer [7, 8, 5]: position 7 (not reduced), period 5, flag from
  // position 3 (8 mod 5) on.
  {
    ValueBlock b("Sequence", 1, 1, "ufix1:1", "ufix1:1", "[7 8 5]");
    std::unique_ptr<PWork> work(createSeqCountWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    Step step(4, 4);
    // Until the first enable the position stays at 7, which is past 3 and sets the flag. The first
    // enable gives (7 + 1) mod 5 = 3, the next 4 and then 0, where the flag drops.
    long p = 7;
    for (int n = 0; n < 30; ++n) {
      const long enable = static_cast<long>(random() % 2);
      mpz_set_si(step.inputs[0].m_value, enable);
      work->executeStep(step.param);
      if (enable) p = (p + 1) % 5;
      ASSERT_EQ(mpz_get_si(step.outputs[0].m_value), p >= 3 ? 1 : 0) << "step " << n;
    }
  }
  // Seeded counters on vectors of 1 to 3 elements, real and complex: every
  // element and part counts on its own slot with the same real enable.
  for (int trial = 0; trial < 12; ++trial) {
    // The width repeats every three trials and complexity every two, so twelve trials meet each
    // combination twice.
    const int width = 1 + trial % 3;
    const bool complex = trial % 2 == 1;
    // The engine's numbers are unsigned, so they are cast to long before the subtraction;
    // otherwise a negative result would wrap. The modulus is 1 to 50 and never 0, as the reference
    // divides by it.
    const long initial = static_cast<long>(random() % 200) - 100, modulo = 1 + static_cast<long>(random() % 50),
               stepBy = static_cast<long>(random() % 200) - 100;
    const std::string out = "sfix32:" + std::to_string(width) + (complex ? ":c" : "");
    ValueBlock b("Counter", 1, 1, "ufix1:" + std::to_string(width), out,
                 "[" + std::to_string(initial) + " " + std::to_string(modulo) + " " + std::to_string(stepBy) + "]");
    std::unique_ptr<PWork> work(createSeqCountWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    const int parts = complex ? 2 : 1;
    // The C++ remainder takes the sign of the dividend, so a second step brings it into 0 to m -
    // 1: for -3 and 5 it is -3, then 2.
    auto mod = [](long a, long m) { return ((a % m) + m) % m; };
    // There is one count per element and none per part: real and imaginary outputs are both
    // compared with it, since they start equal and share the enable.
    std::vector<long> count(static_cast<size_t>(width), mod(initial, modulo));
    Step step(8, 8);
    for (int n = 0; n < 20; ++n) {
      std::vector<long> enable;
      for (int e = 0; e < width; ++e) {
        enable.push_back(static_cast<long>(random() % 2));
        mpz_set_si(step.inputs[static_cast<size_t>(e)].m_value, enable.back());
      }
      work->executeStep(step.param);
      for (int e = 0; e < width; ++e) {
        if (enable[static_cast<size_t>(e)]) count[static_cast<size_t>(e)] = mod(count[static_cast<size_t>(e)] + stepBy, modulo);
        for (int part = 0; part < parts; ++part)
          ASSERT_EQ(mpz_get_si(step.outputs[static_cast<size_t>(e * parts + part)].m_value), count[static_cast<size_t>(e)])
              << "trial " << trial << " step " << n << " element " << e << " part " << part;
      }
    }
  }
  // A complex loadable counter of width 2: 12 state entries, the imaginary
  // delegate's from entry 6.
  {
    // Each slot holds three entries, the count, the modulus and the step. Two elements of two
    // parts make four slots, so 12 entries.
    ValueBlock b("LoadableCounter", 5, 1, "ufix1:1;ufix1:1;sfix16:1;sfix16:1;sfix16:1", "sfix16:2:c", "[1 10 3]");
    std::unique_ptr<PWork> work(createSeqCountWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    auto* state = dynamic_cast<simulation::OperationFixedState*>(static_cast<PVectorMap*>(work.get())->state);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->values().size(), 12u);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(mpz_get_si(state->values()[3 * k].value), 1);
      EXPECT_EQ(mpz_get_si(state->values()[3 * k + 1].value), 10);
      EXPECT_EQ(mpz_get_si(state->values()[3 * k + 2].value), 3);
    }
    // Counting, then a load of 4 with step -2 modulo 7 (stored as 5).
    Step step(8, 8);
    // Input 0 is the enable and stays 1 to the end of this block. One step takes every count from
    // 1 to 1 + 3 = 4.
    mpz_set_si(step.inputs[0].m_value, 1);
    work->executeStep(step.param);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(mpz_get_si(step.outputs[i].m_value), 4);
    // Inputs 1 to 4 are load, value, step and modulus. The load replaces all three entries of a
    // slot and does not count in the same step: after the following step, with the load back at 0,
    // the counts are one step on from 4 and not two.
    mpz_set_si(step.inputs[1].m_value, 1);
    mpz_set_si(step.inputs[2].m_value, 4);
    mpz_set_si(step.inputs[3].m_value, -2);
    mpz_set_si(step.inputs[4].m_value, 7);
    work->executeStep(step.param);
    mpz_set_si(step.inputs[1].m_value, 0);
    work->executeStep(step.param);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(mpz_get_si(step.outputs[i].m_value), 2) << i; // (4 + 5) mod 7
    // The imaginary part's slots are 6 to 11: element 0's count at 6.
    EXPECT_EQ(mpz_get_si(state->values()[6].value), 2);
  }
}

TEST(PrimGeneral, LoopControlLogic) {
  TempStacksGuard stacks;
  ValueBlock b("ForLoopA", 3, 2, "ufix1:1;ufix1:1;ufix1:1", "ufix1:1;ufix1:1", "0");
  std::unique_ptr<PWork> work(createForLoopA(b.S, *b.ports));
  ASSERT_NE(work, nullptr);
  Step step(4, 4);
  // Three input bits give eight combinations, so the whole truth table is run. For bits = 4 only
  // c2 is set and the outputs are 1 and 0; for bits = 6 c1 joins it and both are 1; with a set
  // they are 0 and 1 whatever the others are.
  for (int bits = 0; bits < 8; ++bits) {
    const bool a = bits & 1, c1 = bits & 2, c2 = bits & 4;
    mpz_set_si(step.inputs[0].m_value, a);
    mpz_set_si(step.inputs[1].m_value, c1);
    mpz_set_si(step.inputs[2].m_value, c2);
    work->executeStep(step.param);
    EXPECT_EQ(mpz_get_si(step.outputs[0].m_value), c2 && !a ? 1 : 0) << bits;
    EXPECT_EQ(mpz_get_si(step.outputs[1].m_value), a || (c1 && c2) ? 1 : 0) << bits;
  }
  ValueBlock wrong("ForLoopA", 2, 2, "ufix1:1;ufix1:1", "ufix1:1;ufix1:1", "0");
  EXPECT_EQ(createForLoopA(wrong.S, *wrong.ports), nullptr);
}

// ---------------------------------------------------------------------------
// Dual-port memory against a reference memory

TEST(PrimGeneral, DualMemoryContentsAndAccesses) {
  TempStacksGuard stacks;
  // Initial contents per element: a 3 x 2 matrix on width 2 gives memories
  // of 3 from consecutive slices; a 1 x 4 row on width 2 wraps around.
  auto readAll = [](const std::string& contents, int size, int width) {
    // This is the form with four inputs: data, address and write enable of port A, then the
    // address of port B, each with one flat value per element.
    const std::string w = std::to_string(width);
    ValueBlock b("DualMem", 4, 2, "sfix16:" + w + ";ufix4:" + w + ";ufix1:" + w + ";ufix4:" + w,
                 "sfix16:" + w + ";sfix16:" + w, contents);
    std::unique_ptr<PWork> work(createDualMemWork(b.S, *b.ports));
    EXPECT_NE(work, nullptr);
    std::vector<std::vector<long>> memories(static_cast<size_t>(width));
    Step step(16, 8);
    for (int a = 0; a < size; ++a) {
      // The address of port B begins after three ports of the given width, and its read data after
      // the width values of output A. Every address is read once, in rising order, so each inner
      // list is one element's memory.
      for (int e = 0; e < width; ++e) mpz_set_si(step.inputs[static_cast<size_t>(3 * width + e)].m_value, a);
      work->executeStep(step.param);
      for (int e = 0; e < width; ++e)
        memories[static_cast<size_t>(e)].push_back(mpz_get_si(step.outputs[static_cast<size_t>(width + e)].m_value));
    }
    return memories;
  };
  // Column-major data of [0 3; 1 4; 2 5] is 0 .. 5.
  EXPECT_EQ(readAll("[0 3; 1 4; 2 5]", 3, 2), (std::vector<std::vector<long>>{{0, 1, 2}, {3, 4, 5}}));
  // Four values are one memory of depth 4. The slice of element 1 would start behind them and
  // begins again at the first value, so both elements get the same contents.
  EXPECT_EQ(readAll("[7 8 9 10]", 4, 2), (std::vector<std::vector<long>>{{7, 8, 9, 10}, {7, 8, 9, 10}}));

  std::mt19937 random(67);
  for (int trial = 0; trial < 8; ++trial) {
    // The three choices come from different bits of the trial number, so eight trials cover each
    // combination of port form, complexity and width 1 or 2 once.
    const bool six = trial % 2 == 0;
    const bool complex = (trial / 2) % 2 == 1;
    const int width = 1 + trial / 4;
    const int size = 5;
    const int parts = complex ? 2 : 1;
    const std::string w = std::to_string(width), data = "sfix16:" + w + (complex ? ":c" : "");
    const std::string in = six ? data + ";ufix3:" + w + ";ufix1:" + w + ";" + data + ";ufix3:" + w + ";ufix1:" + w
                               : data + ";ufix3:" + w + ";ufix1:" + w + ";ufix3:" + w;
    ValueBlock b("DualMem", six ? 6 : 4, 2, in, data + ";" + data, "[0 0 0 0 0]");
    std::unique_ptr<PWork> work(createDualMemWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    // memory[part][element][address]
    std::vector<std::vector<std::vector<long>>> memory(
        static_cast<size_t>(parts), std::vector<std::vector<long>>(static_cast<size_t>(width), std::vector<long>(size, 0)));
    Step step(64, 32);
    // Only data ports double for complex data; addresses and write enables keep one value per
    // element. For width 2, complex, the offsets are A data 0, address 4, enable 6. With six
    // inputs B has data at 8, address at 12 and enable at 14; with four its address is at 8.
    const int dataWidth = width * parts;
    // Flat input offsets of the ports.
    const int dA = 0, aA = dataWidth, weA = aA + width, dB = weA + width, aB = six ? dB + dataWidth : dB,
              weB = aB + width;
    for (int n = 0; n < 40; ++n) {
      std::vector<long> addrA, addrB, writeA, writeB, dataA, dataB;
      for (int e = 0; e < width; ++e) {
        addrA.push_back(static_cast<long>(random() % size));
        addrB.push_back(static_cast<long>(random() % size));
        writeA.push_back(static_cast<long>(random() % 2));
        // With four inputs port B cannot write, so the reference takes its enable as 0 and leaves
        // the flat input alone.
        writeB.push_back(six ? static_cast<long>(random() % 2) : 0);
        mpz_set_si(step.inputs[static_cast<size_t>(aA + e)].m_value, addrA.back());
        mpz_set_si(step.inputs[static_cast<size_t>(weA + e)].m_value, writeA.back());
        mpz_set_si(step.inputs[static_cast<size_t>(aB + e)].m_value, addrB.back());
        if (six) mpz_set_si(step.inputs[static_cast<size_t>(weB + e)].m_value, writeB.back());
      }
      for (int k = 0; k < dataWidth; ++k) {
        dataA.push_back(static_cast<long>(random() % 2000) - 1000);
        mpz_set_si(step.inputs[static_cast<size_t>(dA + k)].m_value, dataA.back());
        // Drawn also when port B has no data input, so that the list can be indexed like the one
        // for A; the reference uses a value from it only where writeB is 1.
        dataB.push_back(static_cast<long>(random() % 2000) - 1000);
        if (six) mpz_set_si(step.inputs[static_cast<size_t>(dB + k)].m_value, dataB.back());
      }
      work->executeStep(step.param);
      for (int e = 0; e < width; ++e)
        for (int p = 0; p < parts; ++p) {
          auto& mem = memory[static_cast<size_t>(p)][static_cast<size_t>(e)];
          const size_t k = static_cast<size_t>(e * parts + p);
          // Both reads are taken from the old contents before either write. A port that writes
          // returns its own new data, but not what the other port writes in this step: if address
          // 3 holds 10 and A writes 20 there, B reads 10 now and 20 from the next step on.
          long readA = mem[static_cast<size_t>(addrA[static_cast<size_t>(e)])];
          long readB = mem[static_cast<size_t>(addrB[static_cast<size_t>(e)])];
          if (writeA[static_cast<size_t>(e)]) readA = dataA[k];
          if (writeB[static_cast<size_t>(e)]) readB = dataB[k];
          // The order of the two writes matters when both ports write the same address: B comes
          // second and its value stays.
          if (writeA[static_cast<size_t>(e)]) mem[static_cast<size_t>(addrA[static_cast<size_t>(e)])] = dataA[k];
          if (writeB[static_cast<size_t>(e)]) mem[static_cast<size_t>(addrB[static_cast<size_t>(e)])] = dataB[k];
          ASSERT_EQ(mpz_get_si(step.outputs[k].m_value), readA) << "trial " << trial << " step " << n << " A " << k;
          ASSERT_EQ(mpz_get_si(step.outputs[static_cast<size_t>(dataWidth) + k].m_value), readB)
              << "trial " << trial << " step " << n << " B " << k;
        }
    }
  }
  // Validation of the contents' dimensions.
  ValueBlock bad("DualMem", 4, 2, "sfix16:4;ufix3:4;ufix1:4;ufix3:4", "sfix16:4;sfix16:4", "[1 2; 3 4; 5 6]");
  // Two columns can be spread neither one to each of the four elements nor, having three rows, as
  // a single row. The keyed error carries both numbers.
  mqx_prim_testing::expectKeyedError([&] { validateDualMem(bad.S, *bad.ports); }, "DUALMEM_INIT_DIMENSIONS_MISMATCH",
                                     {{"block", "top/b"}, {"vecsize", "4"}, {"initcols", "2"}});
  // Only the forms with four and six inputs exist; for three the factory answers with null.
  ValueBlock three("DualMem", 3, 2, "sfix16:1;ufix3:1;ufix1:1", "sfix16:1;sfix16:1", "[1 2]");
  EXPECT_EQ(createDualMemWork(three.S, *three.ports), nullptr);
}

TEST(PrimGeneral, ForLoopAndNestedLoopFactories) {
  TempStacksGuard stacks;
  const std::string in = "ufix1:1;ufix1:1;sfix16:1;sfix16:1;sfix16:1;ufix1:1";
  const std::string out = "ufix1:1;ufix1:1;ufix1:1;ufix1:1;ufix1:1;sfix16:1";
  // The comparison arrives as a quoted MATLAB string and is turned into a code when the work is
  // created. The codes are tied to the texts here because the operator keeps only the number.
  for (auto [text, code] : {std::pair<std::string, int>{"'<'", 0}, {"'<='", 1}, {"'>'", 2}, {"'>='", 3}}) {
    ValueBlock b("ForLoopB", 6, 6, in, out, text);
    std::unique_ptr<PWork> work(createForLoopB(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    auto* d = dynamic_cast<CxDGeneralNonComb<simulation::PForLoopB>*>(static_cast<PVectorPrim*>(work.get())->delegate);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->op.getLoopTest(), code) << text;
    // In this block the flag is 1 for the one-bit ports 0, 1 and 5 and 0 for the three 16-bit
    // ones.
    EXPECT_EQ(b.ports->inputFlags, (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 1}));
  }
  // Outputs come from the state alone; the update reads the inputs: a start
  // at 10 with step 2, then two next pulses.
  ValueBlock b("ForLoopB", 6, 6, in, out, "'<'");
  std::unique_ptr<PWork> work(createForLoopB(b.S, *b.ports));
  Step step(8, 8);
  mpz_set_si(step.inputs[2].m_value, 10);
  mpz_set_si(step.inputs[3].m_value, 2);
  mpz_set_si(step.inputs[4].m_value, 100);
  mpz_set_si(step.inputs[5].m_value, 1); // enable
  std::vector<long> variable;
  // Outputs are taken before the update, so a pulse shows one round later: 0 before the start is
  // processed, then 10, 12 and 14. The last pair has no pulse and serves to read the result of the
  // second next.
  for (auto [start, next] : {std::pair<long, long>{1, 0}, {0, 1}, {0, 1}, {0, 0}}) {
    mpz_set_si(step.inputs[0].m_value, start);
    mpz_set_si(step.inputs[1].m_value, next);
    EXPECT_FALSE(work->prepareOutputs(step.param));
    variable.push_back(mpz_get_si(step.outputs[5].m_value));
    work->updateStep(step.param);
  }
  EXPECT_EQ(variable, (std::vector<long>{0, 10, 12, 14}));

  // The nested loops: each loop's entries bind consecutive elements.
  ValueBlock n("NestedLoop", 3, 4, "ufix1:1;sfix16:3;ufix1:1", "ufix1:1;sfix16:3;ufix1:3;ufix1:3", "0");
  std::unique_ptr<PWork> loops(createNestedLoops(n.S, *n.ports));
  ASSERT_NE(loops, nullptr);
  auto* d = dynamic_cast<CxDUnrolledScalar<simulation::PNestedLoops, FixedRef, FixedRef>*>(
      static_cast<PVectorPrim*>(loops.get())->delegate);
  ASSERT_NE(d, nullptr);
  // A port number appears once for each of its elements. Ports 0 and 2 are scalar controls, and
  // the data port 1 of width 3 is listed three times; on the output side the one-bit ports 2 and 3
  // appear three times each in the same way.
  EXPECT_EQ(d->inputs.m_ctrlIndices, (std::vector<unsigned>{0, 2}));
  EXPECT_EQ(d->inputs.m_dataIndices, (std::vector<unsigned>{1, 1, 1}));
  EXPECT_EQ(d->outputs.m_ctrlIndices, (std::vector<unsigned>{0, 2, 2, 2, 3, 3, 3}));
  EXPECT_EQ(d->outputs.m_dataIndices, (std::vector<unsigned>{1, 1, 1}));
  EXPECT_EQ(n.ports->inputFlags, (std::vector<std::uint8_t>{1, 0, 1}));
  ValueBlock wrong("NestedLoop", 2, 4, "ufix1:1;sfix16:3", "ufix1:1;sfix16:3;ufix1:3;ufix1:3", "0");
  EXPECT_EQ(createNestedLoops(wrong.S, *wrong.ports), nullptr);
}

// The statement runs in a child process, so the exit with code 100 ends that process and not the
// test program. The text '>>' is none of the four comparisons tested above.
TEST(PrimGeneralDeathTest, AnUnknownLoopTestIsARestriction) {
  EXPECT_EXIT(
      {
        TempStacksGuard stacks;
        ValueBlock b("ForLoopB", 6, 6, "ufix1:1;ufix1:1;sfix16:1;sfix16:1;sfix16:1;ufix1:1",
                     "ufix1:1;ufix1:1;ufix1:1;ufix1:1;ufix1:1;sfix16:1", "'>>'");
        createForLoopB(b.S, *b.ports);
      },
      ::testing::ExitedWithCode(100), "Code should be unreachable");
}

TEST(PrimGeneral, SeededSequencersAndTheControlledFormOfAnOperatorWithoutControlRecord) {
  TempStacksGuard stacks;
  std::mt19937 random(73);
  // Sequencers over seeded parameters, real and complex, widths 1 to 3.
  for (int trial = 0; trial < 12; ++trial) {
    const int width = 1 + trial % 3;
    const bool complex = trial % 2 == 1;
    // The second number is the position from which the flag is set; despite the variable's name
    // the sequencer always advances by 1. It may be negative here, while the period is 1 to 20 and
    // so never 0.
    const long initial = static_cast<long>(random() % 100) - 50, step = static_cast<long>(random() % 100) - 50,
               period = 1 + static_cast<long>(random() % 20);
    ValueBlock b("Sequence", 1, 1, "ufix1:" + std::to_string(width),
                 "ufix1:" + std::to_string(width) + (complex ? ":c" : ""),
                 "[" + std::to_string(initial) + " " + std::to_string(step) + " " + std::to_string(period) + "]");
    std::unique_ptr<PWork> work(createSeqCountWork(b.S, *b.ports));
    ASSERT_NE(work, nullptr);
    // The threshold is reduced to 0 to period - 1, unlike the start: -7 with period 5 becomes 3.
    const long cross = ((step % period) + period) % period;
    std::vector<long> position(static_cast<size_t>(width), initial); // the start is not reduced
    Step s(8, 8);
    for (int n = 0; n < 25; ++n) {
      std::vector<long> enable;
      for (int e = 0; e < width; ++e) {
        enable.push_back(static_cast<long>(random() % 2));
        mpz_set_si(s.inputs[static_cast<size_t>(e)].m_value, enable.back());
      }
      work->executeStep(s.param);
      for (int e = 0; e < width; ++e) {
        long& p = position[static_cast<size_t>(e)];
        // The second reduction is needed for a negative start: from -3 with period 5 the first
        // enable gives -2 and then 3. Later positions are already in range.
        if (enable[static_cast<size_t>(e)]) p = (((p + 1) % period) + period) % period;
        for (int part = 0; part < (complex ? 2 : 1); ++part)
          ASSERT_EQ(mpz_get_si(s.outputs[static_cast<size_t>(e * (complex ? 2 : 1) + part)].m_value), p >= cross ? 1 : 0)
              << "trial " << trial << " step " << n << " element " << e;
      }
    }
  }
  // The counter through the controlled and the plain general delegate: the
  // same outputs and states.
  auto run = [](bool controlled) {
    ValueBlock b("Counter", 1, 1, "ufix1:2", "sfix16:2", "[3 7 2]");
    // Each run gets a new state, so the second does not continue from the first one's counts. The
    // factory is bypassed, so the initial 3 of both elements is stored by hand; it is below the
    // modulus 7 and needs no reduction.
    auto* state = new simulation::OperationFixedState(2);
    mpz_set_si(state->values()[0].value, 3);
    mpz_set_si(state->values()[1].value, 3);
    POperatorInfo info;
    info.m_outTypes = {kFixed};
    info.addControlPortIn(0);
    info.addControlPortOut(0);
    info.m_int64Params = {0, 7, 2};
    info.m_state = state;
    // The two delegates are different classes, so one branch is cast to the common base to give
    // the conditional expression a type.
    ComplexDelegate* d = controlled
                             ? static_cast<ComplexDelegate*>(new CxDCtrlGeneralScalar<simulation::PCounter, FixedRef>(info, false))
                             : new CxDGeneralScalar<simulation::PCounter, FixedRef>(info, false);
    PVectorMap work(b.S, *b.ports, d);
    // The operator gets the state through the description and the work through this member; both
    // must point to the same object.
    work.state = state;
    Step s(4, 4);
    std::vector<long> outputs;
    for (int n = 0; n < 10; ++n) {
      // The elements are enabled in different patterns so that a mix-up between them would show.
      // Element 0 goes 3, 5, 0, 0, 2 as it pauses at every third step, and element 1 goes 3, 5, 5,
      // 0, 0 as it counts at odd steps only.
      mpz_set_si(s.inputs[0].m_value, n % 3 != 0);
      mpz_set_si(s.inputs[1].m_value, n % 2);
      work.executeStep(s.param);
      outputs.push_back(mpz_get_si(s.outputs[0].m_value));
      outputs.push_back(mpz_get_si(s.outputs[1].m_value));
    }
    return outputs;
  };
  // The runs are compared only with each other; the counter's values themselves are checked
  // against a reference in the test of counters and sequencers.
  EXPECT_EQ(run(true), run(false));
}
