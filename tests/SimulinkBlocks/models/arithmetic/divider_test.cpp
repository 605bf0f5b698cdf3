// Divider: every pair of 8-bit integers of the four instances against C's
// division, random fractional formats against GMP, worked rows and the
// pipeline.

#include "arithmetic_testing.h"

namespace {

using namespace arithmetic_test;

const char* const kIdentity = "Internal error: A == B * Q + R || B == -1 && A == Q";

PlainParamMap dividerParams(int pipeline = 0, bool ena = false, bool aclr = false) {
  PlainParamMap params;
  params.text("use_ena", ena ? "on" : "off").text("use_aclr", aclr ? "on" : "off").number("pipeline", pipeline);
  return params;
}

// What the divider gives for exact a and b: Q truncated toward zero at its
// last place and wrapped into its format, R = a - b * Q in R's format; or the
// identity's error where the stored values break it.
struct Division {
  bool error = false;
  mpz_class q, r;
};

Division divide(const mpq_class& a, const mpq_class& b, const PortDesc& q, const PortDesc& r) {
  Division d;
  if (b == 0) return d;
  mpq_class scaled = a / b * pow2(q.wl - q.iwl);
  mpz_class truncated;
  mpz_tdiv_q(truncated.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
  const PortDesc wrapQ = q.kind == PORT_SFIX ? sfix(q.wl, q.iwl) : ufix(q.wl, q.iwl);
  d.q = stored(wrapQ, exactValue(truncated, q.wl, q.iwl));
  const mpq_class qValue = exactValue(d.q, q.wl, q.iwl);
  d.r = stored(r, a - b * qValue);
  const mpq_class rValue = exactValue(d.r, r.wl, r.iwl);
  d.error = !(a == b * qValue + rValue || (b == -1 && a == qValue));
  return d;
}

TEST(Divider, EveryPairOfEightBitIntegers) {
  for (bool signedIn : {false, true}) {
    for (bool signedQ : {false, true}) {
      const PortDesc in = signedIn ? sfix(8, 8) : ufix(8, 8);
      const PortDesc q = signedQ ? sfix(8, 8) : ufix(8, 8);
      SCOPED_TRACE(testing::Message() << "signed A, B and R " << signedIn << ", signed Q " << signedQ);
      ModelDriver driver(kLibrary, "Divider", dividerParams(), {in, in}, {q, in});
      int failures = 0, errors = 0;
      for (int a = signedIn ? -128 : 0; a <= (signedIn ? 127 : 255); ++a) {
        for (int b = signedIn ? -128 : 0; b <= (signedIn ? 127 : 255); ++b) {
          // C's division: truncation toward zero, the remainder with the
          // dividend's sign, each wrapped into its 8-bit format.
          int cq = b == 0 ? 0 : a / b, cr = b == 0 ? 0 : a % b;
          const int wq = signedQ ? static_cast<std::int8_t>(cq) : static_cast<std::uint8_t>(cq);
          const int wr = signedIn ? static_cast<std::int8_t>(cr) : static_cast<std::uint8_t>(cr);
          const bool broken = b != 0 && a != b * wq + wr && !(b == -1 && a == wq);
          errors += broken;
          std::string error;
          std::vector<double> out;
          try {
            out = driver.stepDoubles({double(a), double(b)});
          } catch (const std::exception& e) {
            error = e.what();
          }
          const bool right = broken ? error == kIdentity : error.empty() && out[0] == wq && out[1] == wr;
          if (!right && ++failures <= 5)
            ADD_FAILURE() << a << " / " << b << ": " << (error.empty() ? "" : error) << " "
                          << (out.empty() ? 0 : out[0]) << " " << (out.empty() ? 0 : out[1]);
        }
      }
      EXPECT_EQ(failures, 0);
      // The identity breaks where the 8-bit Q wraps: a negative quotient in an
      // unsigned Q, or an unsigned quotient of 128 or more in a signed Q.
      EXPECT_EQ(errors > 0, signedIn != signedQ);
    }
  }
}

TEST(Divider, RandomFractionalFormatsAgainstGmp) {
  Random random(111);
  for (int trial = 0; trial < 150; ++trial) {
    const int width = random.chance() ? 16 : 32;
    const bool signedIn = random.chance(), signedQ = random.chance();
    const PortDesc in = signedIn ? sfix(width, random.uniform(-2, width + 2)) : ufix(width, random.uniform(-2, width + 2));
    const PortDesc q = random.format(signedQ, width, width, kQuantisations[random.uniform(0, 3)],
                                     kOverflows[random.uniform(0, 2)]);
    const PortDesc r = signedIn ? sfix(width, random.uniform(-2, width + 2), kQuantisations[random.uniform(0, 3)],
                                       kOverflows[random.uniform(0, 2)])
                                : ufix(width, random.uniform(-2, width + 2), kQuantisations[random.uniform(0, 3)],
                                       kOverflows[random.uniform(0, 2)]);
    const PortDesc b = signedIn ? sfix(width, random.uniform(-2, width + 2)) : ufix(width, random.uniform(-2, width + 2));
    SCOPED_TRACE(testing::Message() << "trial " << trial << " A (" << in.wl << "," << in.iwl << ") B (" << b.wl << ","
                                    << b.iwl << ") Q (" << q.wl << "," << q.iwl << ") R (" << r.wl << "," << r.iwl << ")");
    ModelDriver driver(kLibrary, "Divider", dividerParams(), {in, b}, {q, r});
    for (int step = 0; step < 8; ++step) {
      const mpz_class ra = random.raw(in.wl, signedIn), rb = random.raw(b.wl, signedIn);
      const mpq_class a = exactValue(ra, in.wl, in.iwl), bv = exactValue(rb, b.wl, b.iwl);
      const Division expected = divide(a, bv, q, r);
      std::string error;
      std::vector<mpz_class> out;
      try {
        out = driver.stepRaw({rawInput(ra), rawInput(rb)});
      } catch (const std::exception& e) {
        error = e.what();
      }
      if (expected.error) {
        EXPECT_EQ(error, kIdentity) << a << " / " << bv;
      } else {
        ASSERT_EQ(error, "") << a << " / " << bv;
        EXPECT_EQ(out[0], expected.q) << a << " / " << bv;
        EXPECT_EQ(out[1], expected.r) << a << " / " << bv;
      }
    }
  }
}

// A quotient with more than 64 significant bits above Q's last place: Q
// wraps, and a remainder wide enough holds A - B * Q exactly, so the identity
// holds and Q's low bits show; they are those of the exact quotient.
TEST(Divider, QuotientsBeyondSixtyFourBits) {
  const PortDesc in = sfix(32, 1), q = sfix(32, 1), r = sfix(128, 64);
  ModelDriver driver(kLibrary, "Divider", dividerParams(), {sfix(32, 32), in}, {q, r});
  Random random(64);
  int checked = 0;
  for (int step = 0; step < 40; ++step) {
    const mpz_class ra = random.raw(32, true), rb = random.raw(6, true);
    if (rb == 0) continue;
    const mpq_class a = exactValue(ra, 32, 32), b = exactValue(rb, 32, 1);
    const Division expected = divide(a, b, q, sfix(128, 64));
    ASSERT_FALSE(expected.error);
    const std::vector<mpz_class> out = driver.stepRaw({rawInput(ra), rawInput(rb)});
    EXPECT_EQ(out[0], expected.q) << a << " / " << b;
    EXPECT_EQ(out[1], expected.r) << a << " / " << b;
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

TEST(Divider, WorkedRows) {
  ModelDriver narrowQ(kLibrary, "Divider", dividerParams(), {ufix(8, 8), ufix(8, 8)}, {ufix(4, 4), ufix(8, 8)});
  EXPECT_EQ(narrowQ.stepDoubles({255.0, 1.0}), (std::vector<double>{15, 240}));
  ModelDriver fraction(kLibrary, "Divider", dividerParams(), {ufix(8, 8), ufix(8, 8)}, {ufix(8, 4), ufix(8, 4)});
  EXPECT_EQ(fraction.stepDoubles({1.0, 3.0}), (std::vector<double>{0.3125, 0.0625}));
  ModelDriver zero(kLibrary, "Divider", dividerParams(), {sfix(8, 8), sfix(8, 8)}, {sfix(8, 8), sfix(8, 8)});
  EXPECT_EQ(zero.stepDoubles({-7.0, 0.0}), (std::vector<double>{0, 0}));
  EXPECT_EQ(zero.stepDoubles({-128.0, -1.0}), (std::vector<double>{-128, 0})) << "through the B = -1 clause";
  EXPECT_EQ(zero.stepDoubles({7.0, -2.0}), (std::vector<double>{-3, 1}));
  ModelDriver mixed(kLibrary, "Divider", dividerParams(), {sfix(8, 8), sfix(8, 8)}, {ufix(8, 8), sfix(8, 8)});
  EXPECT_EQ(errorOf([&] { mixed.step({-7.0, 2.0}); }), kIdentity);
}

// "pipeline" 2: Q and R two enabled cycles later; the clear (input 3 after
// the enable) reads 0 and empties the pipeline.
TEST(Divider, PipelineWithEnableAndClear) {
  ModelDriver driver(kLibrary, "Divider", dividerParams(2, true, true), {sfix(8, 8), sfix(8, 8), control(), control()},
                     {sfix(8, 8), sfix(8, 8)});
  PipelineReference<std::pair<double, double>> reference(2, {0.0, 0.0});
  Random random(2);
  for (int cycle = 0; cycle < 60; ++cycle) {
    const int a = random.uniform(-127, 127), b = random.uniform(1, 9) * (random.chance() ? 1 : -1);
    const bool enable = random.chance(0.7), clear = random.chance(0.1);
    const std::pair<double, double> value{a / b, a % b};
    const std::pair<double, double> shown = reference.output(value, clear);
    EXPECT_EQ(driver.stepDoubles({double(a), double(b), bit(enable), bit(clear)}),
              (std::vector<double>{shown.first, shown.second}))
        << cycle;
    reference.update(value, enable, clear);
  }
}

} // namespace
