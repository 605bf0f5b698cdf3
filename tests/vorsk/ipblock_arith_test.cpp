// Channel counts and CIC bit growth of the IP blocks.

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vorsk/ipblocks/ipblocks.h"

namespace ipblock_arith_test {

using vorsk::internal::CIC_CalcPhysChanIn;
using vorsk::internal::CIC_CalcPhysChanOut;
using vorsk::internal::CIC_DecimCalcGain;
using vorsk::internal::CIC_DecimCalcOutputWidth;
using vorsk::internal::CIC_InterpCalcGain;
using vorsk::internal::CIC_InterpCalcOutputWidth;
using vorsk::internal::CIC_InterpCalcStageGain;
using vorsk::internal::CIC_InterpCalcStageWidth;
using vorsk::internal::IP_CalcPhysChannels;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(IPArithmetic, PhysicalChannelsCountSlotsAndWiresPerChannel) {
  struct Case {
    double clock, rate;
    int channels, expected;
  };
  const std::vector<Case> cases = {
      {240e6, 10e6, 48, 2},      // 24 slots per wire
      {240e6, 10e6, 24, 1},      // exactly one wire
      {240e6, 10e6, 25, 2},      // one channel over
      {100, 300, 2, 6},          // one slot, three wires per channel
      {100, 150, 3, 6},          // 1.5 rounded up to two wires per channel
      {2.999999e6, 1e6, 7, 3},   // short of 3 by less than 0.01: three slots
      {2.98e6, 1e6, 7, 4},       // short by 0.02: two slots
      {1e6, 1e6, 5, 5},          // one slot
      {240e6, 10e6, 0, 0},       // no channels
      {240e6, 10e6, -4, 0},      // a negative count gives 0 too
      {0, 10e6, 4, 0},           // clock 0
      {240e6, 0, 4, 0},          // sample rate 0: infinitely many slots
      {-240e6, 10e6, 4, 0},      // negative rates
      {kInf, 10e6, 4, 0},        // infinite clock
      {240e6, kNaN, 4, 0},       // not a number
      {1.0, 1e300, 4, 0},        // wires per channel beyond the int range
      {1e300, 1.0, 4, 1},        // more slots than an int holds: one wire
  };
  for (const Case& c : cases)
    EXPECT_EQ(IP_CalcPhysChannels(c.clock, c.rate, c.channels), c.expected)
        << c.clock << " " << c.rate << " " << c.channels;
}

TEST(IPArithmetic, CicChannelCountsScaleByTheRatesAndRoundUp) {
  EXPECT_EQ(CIC_CalcPhysChanIn(240e6, 10e6, 48), 2);
  EXPECT_EQ(CIC_CalcPhysChanIn(240e6, 10e6, 49), 3);
  EXPECT_EQ(CIC_CalcPhysChanIn(240e6, 480e6, 3), 6);  // no separate factor above the clock
  EXPECT_EQ(CIC_CalcPhysChanIn(240e6, 10e6, 0), 0);
  EXPECT_EQ(CIC_CalcPhysChanIn(0, 10e6, 4), 0);        // beyond the int range
  EXPECT_EQ(CIC_CalcPhysChanIn(240e6, kNaN, 4), 0);

  struct Case {
    double clock, rate, factor;
    int channels, finalDecim, expected;
  };
  const std::vector<Case> cases = {
      {240e6, 10e6, 0.125, 48, 1, 1},  // 192 slots
      {240e6, 10e6, 4, 48, 1, 8},      // 6 slots
      {240e6, 10e6, 4, 48, 2, 4},      // final decimation
      {240e6, 10e6, 4, 47, 1, 8},      // 7.83 rounded up
      {240e6, 10e6, 24, 48, 1, 48},    // one slot per output sample
      // 3 * 0.1 / 0.3 falls a rounding error short of one slot: the factor
      // makes it one.
      {0.3, 0.1, 3, 5, 1, 5},
      {240e6, 10e6, 48, 48, 1, 0},     // half a slot: no count
      {240e6, 10e6, 0, 48, 1, 0},      // rate factor 0: infinitely many slots
      {240e6, 10e6, -4, 48, 1, 0},     // negative slots
      {240e6, 10e6, 4, 48, 0, 0},      // final decimation 0
      {240e6, 10e6, 4, 48, -2, 0},
      {240e6, 0, 4, 48, 1, 0},
      {kNaN, 10e6, 4, 48, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CIC_CalcPhysChanOut(c.clock, c.rate, c.factor, c.channels, c.finalDecim), c.expected)
        << c.clock << " " << c.rate << " " << c.factor << " " << c.channels << " " << c.finalDecim;
}

TEST(IPArithmetic, DecimatorWidthAndGain) {
  struct WidthCase {
    int in, stages, r, m, expected;
  };
  const std::vector<WidthCase> widths = {
      {16, 4, 8, 1, 28},   // 16 + 4 * 3
      {12, 5, 10, 2, 34},  // 12 + 5 * log2(20) = 33.6
      {16, 3, 4, 2, 25},   // 16 + 3 * 3, an integer: not rounded up
      {16, 1, 3, 1, 18},   // 17.58
      {16, 0, 8, 1, 16},
      {16, 4, 1, 1, 16},   // log2(1) = 0
      {16, 4, 0, 1, 0},    // a product of 0 has no logarithm
      {16, 4, 8, -1, 0},   // nor a negative product
      {16, 4, 65536, 65536, 0},  // the 32-bit product wraps to 0
      {INT_MAX, 4, 8, 1, 0},     // beyond the int range
  };
  for (const WidthCase& c : widths)
    EXPECT_EQ(CIC_DecimCalcOutputWidth(c.in, c.stages, c.r, c.m), c.expected)
        << c.in << " " << c.stages << " " << c.r << " " << c.m;

  struct GainCase {
    int stages, r, m, expected;
  };
  const std::vector<GainCase> gains = {
      {4, 8, 1, 4096},
      {0, 8, 1, 1},
      {-3, 8, 1, 1},
      {3, 5, 2, 1000},
      {8, 16, 1, 0},             // 2^32 wraps to 0
      {2, 65537, 1, 131073},     // 65537^2 = 2^32 + 131073
      {3, 1024, 2, 0},           // (2^11)^3 = 2^33 wraps to 0
      {3, 1000, 3, 1230196224},  // 27e9 modulo 2^32
  };
  for (const GainCase& c : gains) {
    // The expected value of a wrapping product, computed independently.
    std::uint32_t wrapped = 1;
    for (int i = 0; i < c.stages; ++i) wrapped *= static_cast<std::uint32_t>(c.r) * static_cast<std::uint32_t>(c.m);
    EXPECT_EQ(CIC_DecimCalcGain(c.stages, c.r, c.m), static_cast<int>(wrapped)) << c.stages << " " << c.r;
    EXPECT_EQ(CIC_DecimCalcGain(c.stages, c.r, c.m), c.expected);
  }
  EXPECT_EQ(CIC_DecimCalcGain(1, 1 << 16, 1 << 15), INT_MIN);  // 2^31 read back as an int
}

TEST(IPArithmetic, InterpolatorStageGainsAndWidths) {
  // N = 3, R = 4: M = 1 and M = 2.
  const std::vector<double> gains1 = {2, 4, 8, 4, 8, 16};
  const std::vector<int> widths1 = {17, 18, 18, 18, 19, 20};  // stage 3: the unit-delay case
  const std::vector<double> gains2 = {2, 4, 8, 8, 32, 128};
  const std::vector<int> widths2 = {17, 18, 19, 19, 21, 23};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(CIC_InterpCalcStageGain(3, 4, 1, i), gains1[i - 1]) << i;
    EXPECT_EQ(CIC_InterpCalcStageWidth(16, 3, 4, 1, i), widths1[i - 1]) << i;
    EXPECT_EQ(CIC_InterpCalcStageGain(3, 4, 2, i), gains2[i - 1]) << i;
    EXPECT_EQ(CIC_InterpCalcStageWidth(16, 3, 4, 2, i), widths2[i - 1]) << i;
  }
  EXPECT_EQ(CIC_InterpCalcOutputWidth(16, 3, 4, 1), 20);
  EXPECT_EQ(CIC_InterpCalcGain(3, 4, 1), 16.0);
  EXPECT_EQ(CIC_InterpCalcGain(3, 4, 2), 128.0);

  // Exact powers of two, negative comb stages included; at 2^29 and 2^31 a
  // quotient of logarithms would round up and add a bit.
  EXPECT_EQ(CIC_InterpCalcStageWidth(1, 40, 4, 1, 29), 30);
  EXPECT_EQ(CIC_InterpCalcStageWidth(1, 40, 4, 1, 31), 32);
  EXPECT_EQ(CIC_InterpCalcStageGain(100, 4, 1, 60), std::ldexp(1.0, 60));
  EXPECT_EQ(CIC_InterpCalcStageGain(10, 4, 1, -3), 0.125);
  EXPECT_EQ(CIC_InterpCalcStageGain(10, 4, 1, -40), std::ldexp(1.0, -40));
  EXPECT_EQ(CIC_InterpCalcStageGain(10, 4, 1, 0), 1.0);
  // Beyond 2N the power of two becomes a fraction: (4)^(25-10) * 2^-5 / 4.
  EXPECT_EQ(CIC_InterpCalcStageGain(10, 4, 1, 25), std::ldexp(1.0, 30 - 5 - 2));

  // The unit-delay case applies at the last comb only, and at the output
  // only for a filter of no stages.
  EXPECT_EQ(CIC_InterpCalcStageWidth(16, 2, 4, 1, 2), 17);
  EXPECT_EQ(CIC_InterpCalcOutputWidth(16, 0, 4, 1), 15);
  EXPECT_EQ(CIC_InterpCalcOutputWidth(16, 0, 4, 2), 16);

  // A rate factor of 0 divides by zero in the gain; the width is then 0, not
  // an undefined conversion of an infinity.
  EXPECT_EQ(CIC_InterpCalcStageWidth(16, 3, 0, 1, 5), 0);
  EXPECT_EQ(CIC_InterpCalcStageWidth(16, 3, -4, 1, 5), 0);  // (-4)^2 * 2 / -4: a negative gain has no logarithm
  EXPECT_EQ(CIC_InterpCalcOutputWidth(INT_MAX, 3, 4, 2), 0);  // beyond the int range
}

// The gain of an interpolator stage as an exact rational number, from the
// formulas: 2^i for the combs, (R*M)^(i-N) * 2^(2N-i) / R for the integrators.
mpq_class exactStageGain(int n, int r, int m, int i) {
  mpq_class gain = 1;
  if (i <= n) {
    for (int k = 0; k < i; ++k) gain *= 2;
    return gain;
  }
  for (int k = 0; k < i - n; ++k) gain *= r * m;
  for (int k = 0; k < 2 * n - i; ++k) gain *= 2;
  for (int k = 0; k < i - 2 * n; ++k) gain /= 2;
  gain /= r;
  return gain;
}

// ceil(log2(q)) of a positive rational, exactly: the least e with q <= 2^e.
int exactCeilLog2(const mpq_class& q) {
  int e = 0;
  mpq_class p = 1;
  while (q > p) {
    p *= 2;
    ++e;
  }
  while (q * 2 <= p) {
    p /= 2;
    --e;
  }
  return e;
}

TEST(IPArithmetic, InterpolatorAgreesWithAnExactEvaluationOverAGrid) {
  // Up to 2^40 and more, where logarithms round at some exact powers of two.
  for (int n = 1; n <= 8; ++n)
    for (int r : {2, 3, 4, 5, 7, 8, 16})
      for (int m : {1, 2, 3})
        for (int in : {1, 8, 16, 24}) {
          for (int i = 1; i <= 2 * n; ++i) {
            const mpq_class exact = exactStageGain(n, r, m, i);
            const double gain = CIC_InterpCalcStageGain(n, r, m, i);
            // The gains are exact in double over this grid.
            ASSERT_EQ(mpq_class(gain), exact) << n << " " << r << " " << m << " " << i;
            if (i == n && m == 1) continue;  // the unit-delay case, one bit less
            EXPECT_EQ(CIC_InterpCalcStageWidth(in, n, r, m, i), in + exactCeilLog2(exact))
                << in << " " << n << " " << r << " " << m << " " << i;
          }
          EXPECT_EQ(mpq_class(CIC_InterpCalcGain(n, r, m)), exactStageGain(n, r, m, 2 * n));
          EXPECT_EQ(CIC_InterpCalcOutputWidth(in, n, r, m), in + exactCeilLog2(exactStageGain(n, r, m, 2 * n)));
        }
}

} // namespace ipblock_arith_test
