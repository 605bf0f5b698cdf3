// SquareRoot and integer_sqrt against GMP's mpz_sqrtrem: every 16-bit
// radicand, random radicands of 17 to 128 bits, worked rows, narrow
// roots, the remainder option and the pipeline.

#include "arithmetic_testing.h"
#include "sysc_utils.h"

namespace {

using namespace arithmetic_test;

PlainParamMap rootParams(bool remain = true, int pipeline = 0, bool ena = false, bool aclr = false) {
  PlainParamMap params;
  params.text("use_ena", ena ? "on" : "off")
      .text("use_aclr", aclr ? "on" : "off")
      .text("use_remain", remain ? "on" : "off")
      .number("bwl", 3)
      .number("pipeline", pipeline);
  return params;
}

std::pair<mpz_class, mpz_class> sqrtrem(const mpz_class& d) {
  mpz_class root, remainder;
  mpz_sqrtrem(root.get_mpz_t(), remainder.get_mpz_t(), d.get_mpz_t());
  return {root, remainder};
}

TEST(SquareRoot, EverySixteenBitRadicand) {
  ModelDriver driver(kLibrary, "SquareRoot", rootParams(), {ufix(16, 16)}, {ufix(16, 16), ufix(16, 16)},
                     {ufix(16, 16)});
  int failures = 0;
  for (long d = 0; d < 65536; ++d) {
    const std::vector<mpz_class> out = driver.stepRaw({rawInput(mpz_class(d))});
    const auto [root, remainder] = sqrtrem(mpz_class(d));
    if ((out[0] != root || out[1] != remainder) && ++failures <= 5)
      ADD_FAILURE() << d << ": " << out[0] << " " << out[1];
  }
  EXPECT_EQ(failures, 0);
}

// Every width from 17 to 128 bits: the quotients keep enough bits for the
// radicand, so the root is exact beyond 64 bits too.
TEST(SquareRoot, RandomRadicandsOfEveryWidthTo128Bits) {
  Random random(141);
  for (int width = 17; width <= 128; ++width) {
    ModelDriver driver(kLibrary, "SquareRoot", rootParams(), {ufix(width, width)},
                       {ufix(width, width), ufix(width, width)}, {ufix(8, 8)});
    for (int step = 0; step < 12; ++step) {
      mpz_class d = random.raw(width, false);
      // Also squares and their neighbours, and the largest radicand.
      if (step == 0) {
        mpz_ui_pow_ui(d.get_mpz_t(), 2, static_cast<unsigned long>(width));
        d -= 1;
      }
      if (step == 1) {
        const mpz_class r = sqrtrem(d).first;
        d = r * r;
      }
      if (step == 2) {
        const mpz_class r = sqrtrem(d).first;
        d = r * r - 1;
      }
      const std::vector<mpz_class> out = driver.stepRaw({rawInput(d)});
      const auto [root, remainder] = sqrtrem(d);
      EXPECT_EQ(out[0], root) << width << " bits: " << d;
      EXPECT_EQ(out[1], remainder) << width << " bits: " << d;
    }
  }
}

TEST(SquareRoot, WorkedRows) {
  struct Row {
    int width;
    double d, root, remainder;
  };
  const Row rows[] = {{8, 0, 0, 0},     {8, 1, 1, 0},      {2, 3, 1, 2},   {1, 1, 1, 0},        {8, 8, 2, 4},
                      {8, 24, 4, 8},    {8, 255, 15, 30},  {16, 65535, 255, 510}};
  for (const Row& row : rows) {
    const PortDesc port = ufix(row.width, row.width);
    ModelDriver driver(kLibrary, "SquareRoot", rootParams(), {port}, {port, port}, {port});
    EXPECT_EQ(driver.stepDoubles({row.d}), (std::vector<double>{row.root, row.remainder})) << row.d;
  }
  // A root output too narrow: the root in its format, and the remainder from
  // that converted root.
  ModelDriver narrow(kLibrary, "SquareRoot", rootParams(), {ufix(16, 16)}, {ufix(4, 4), ufix(16, 16)}, {ufix(8, 8)});
  EXPECT_EQ(narrow.stepDoubles({1000.0}), (std::vector<double>{15, 1000 - 15 * 15})) << "31 wraps to 15";
  ModelDriver saturated(kLibrary, "SquareRoot", rootParams(), {ufix(16, 16)},
                        {ufix(4, 4, sc_dt::SC_TRN, sc_dt::SC_SAT), ufix(16, 16)}, {ufix(8, 8)});
  EXPECT_EQ(saturated.stepDoubles({1000.0}), (std::vector<double>{15, 775}));

  // "use_remain" off: output 1 is left alone.
  ModelDriver alone(kLibrary, "SquareRoot", rootParams(false), {ufix(8, 8)}, {ufix(8, 8), ufix(8, 8)}, {ufix(8, 8)});
  *alone.output(1) = 77.0;
  EXPECT_EQ(alone.stepDoubles({50.0}), (std::vector<double>{7, 77}));

  // A radicand with fraction bits: the cycle raises the limit.
  ModelDriver fraction(kLibrary, "SquareRoot", rootParams(), {ufix(8, 6)}, {ufix(8, 8), ufix(8, 8)}, {ufix(8, 8)});
  EXPECT_EQ(errorOf([&] { fraction.step({4.0}); }), "Internal error: d_bitwidth == d.iwl()");
}

// The clear is input 1 without the enable; a pipeline of 3 with the enable
// at 1 and the clear at 2.
TEST(SquareRoot, ClearNumberingAndPipeline) {
  ModelDriver cleared(kLibrary, "SquareRoot", rootParams(true, 0, false, true), {ufix(8, 8), control()},
                      {ufix(8, 8), ufix(8, 8)}, {ufix(8, 8)});
  EXPECT_EQ(cleared.stepDoubles({10.0, bit(true)}), (std::vector<double>{0, 0}));
  EXPECT_EQ(cleared.stepDoubles({10.0, bit(false)}), (std::vector<double>{3, 1}));
  EXPECT_EQ(cleared.params().reads(),
            (std::vector<std::string>{"use_ena", "use_aclr", "use_remain", "bwl", "pipeline"}));

  ModelDriver piped(kLibrary, "SquareRoot", rootParams(true, 3, true, true), {ufix(12, 12), control(), control()},
                    {ufix(12, 12), ufix(12, 12)}, {ufix(8, 8)});
  PipelineReference<std::pair<long, long>> reference(3, {0, 0});
  Random random(9);
  for (int cycle = 0; cycle < 50; ++cycle) {
    const long d = random.uniform(0, 4095);
    const bool enable = random.chance(0.7), clear = random.chance(0.1);
    const auto [root, remainder] = sqrtrem(mpz_class(d));
    const std::pair<long, long> value{root.get_si(), remainder.get_si()};
    const auto shown = reference.output(value, clear);
    EXPECT_EQ(piped.stepDoubles({double(d), bit(enable), bit(clear)}),
              (std::vector<double>{double(shown.first), double(shown.second)}))
        << cycle;
    reference.update(value, enable, clear);
  }
}

// integer_sqrt itself: its result's format.
TEST(SquareRoot, IntegerSqrtFormat) {
  sc_dt::sc_ufix d(40, 40);
  d = 1e12;
  const sc_dt::sc_ufix q = integer_sqrt(d);
  EXPECT_EQ(q.wl(), 40);
  EXPECT_EQ(q.iwl(), 40);
  EXPECT_EQ(q.q_mode(), sc_dt::SC_TRN);
  EXPECT_EQ(q.o_mode(), sc_dt::SC_WRAP);
  EXPECT_EQ(q.to_double(), 1e6);
}

} // namespace
