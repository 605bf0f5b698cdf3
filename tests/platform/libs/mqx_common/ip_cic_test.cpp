// CIC filters against direct integer convolution with their impulse
// response, computed with GMP.

#include <gtest/gtest.h>

#include "frontend_support.h"
#include "ip_support.h"
#include "vorsk/ipblocks/ipblocks.h"

namespace ip_cic_test {

using iptest::Cycle;

// One parameterised case. Clock and rate share one unit, MHz, because the clock goes straight into
// clockFrequencyMHz. The test reads finalDecimation only when interpolating is true, so the
// decimator cases carry a plain 1 there.
struct Config {
  const char* what;
  bool interpolating;
  double clock, rate;
  int factor, stages, delay, channels, width, finalDecimation;
};

// y_j = sum_k h[k] x[jR + R - 1 - k] per channel.
std::vector<mpz_class> decimated(const std::vector<std::int64_t>& x, const std::vector<mpz_class>& h, int R) {
  std::vector<mpz_class> y;
  // Only complete groups of R samples give an output. With R = 8 and 35 samples, j runs from 0 to
  // 3 and the last three samples are dropped.
  for (std::size_t j = 0; (j + 1) * static_cast<std::size_t>(R) <= x.size(); ++j) {
    // The newest sample of group j: for R = 8 the first output is taken at n = 7, not at n = 0.
    const long n = static_cast<long>(j * static_cast<std::size_t>(R) + static_cast<std::size_t>(R) - 1);
    mpz_class sum = 0;
    // Indices before the first sample are skipped, which models a filter whose registers start at
    // zero. The samples pass through text because mpz_class has no constructor for long long,
    // which std::int64_t may be.
    for (std::size_t k = 0; k < h.size(); ++k)
      if (n - static_cast<long>(k) >= 0) sum += h[k] * mpz_class(std::to_string(x[static_cast<std::size_t>(n - static_cast<long>(k))]));
    y.push_back(sum);
  }
  return y;
}

// y_n = sum_k h[k] u[n - k] over u[mR] = x[m], for n mod D = D - 1.
std::vector<mpz_class> interpolated(const std::vector<std::int64_t>& x, const std::vector<mpz_class>& h, int R, int D) {
  std::vector<mpz_class> y;
  const long total = static_cast<long>(x.size()) * R;
  for (long n = 0; n < total; ++n) {
    // Keeps the last phase of each group of D: with D = 2 the outputs are n = 1, 3, 5 and so on.
    if (n % D != D - 1) continue;
    mpz_class sum = 0;
    for (std::size_t k = 0; k < h.size(); ++k) {
      const long i = n - static_cast<long>(k);
      // Between two samples lie R - 1 zeros, so a term counts only where n - k is a multiple of R.
      // For R = 4 and n = 6, only k = 2 and k = 6 contribute, with x[1] and x[0].
      if (i >= 0 && i % R == 0) sum += h[k] * mpz_class(std::to_string(x[static_cast<std::size_t>(i / R)]));
    }
    y.push_back(sum);
  }
  return y;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Config. Without it a failing case would be printed as raw bytes.
void PrintTo(const Config& c, std::ostream* os) { *os << c.what; }

class MqxCic : public ::testing::TestWithParam<Config> {};

TEST_P(MqxCic, EqualsConvolutionWithItsImpulseResponse) {
  const Config c = GetParam();
  frontend::SignalScope signals;
  CModelOptions options(true);
  options.clockFrequencyMHz = c.clock;
  std::unique_ptr<CICBase> cic;
  // Starts non-empty on purpose: the later check that it is empty then proves that a successful
  // Init clears it.
  std::string message = "untouched";
  if (c.interpolating) {
    auto m = std::make_unique<CICIC>(&options, "cic");
    ASSERT_TRUE(m->Init(c.rate, c.factor, c.stages, c.channels, c.delay, c.width, c.finalDecimation, message))
        << message;
    // From here on both kinds are driven through the common base, so the checks below are written
    // once.
    cic = std::move(m);
  } else {
    auto m = std::make_unique<CDCIC>(&options, "cic");
    ASSERT_TRUE(m->Init(c.rate, c.factor, c.stages, c.channels, c.delay, c.width, message)) << message;
    cic = std::move(m);
  }
  EXPECT_TRUE(message.empty());
  // Wires and width are the kit's.
  EXPECT_EQ(cic->wires(), vorsk::internal::CIC_CalcPhysChanIn(c.clock, c.rate, c.channels));
  // The full gain of the filter is (factor * delay)^stages. For R = 64, M = 2, N = 6 that is 2^42,
  // so a 16-bit input needs 58 bits.
  EXPECT_EQ(cic->outputWidth(),
            c.interpolating ? vorsk::internal::CIC_InterpCalcOutputWidth(c.width, c.stages, c.factor, c.delay)
                            : vorsk::internal::CIC_DecimCalcOutputWidth(c.width, c.stages, c.factor, c.delay));
  cic->Make();
  const int P = cic->wires();
  const CInOutBase* out = cic->FindUnitByUniquePath("qOut");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->getSignalPorts()[2]->getFormat(), mqx::Format::fixed(cic->outputWidth(), 0, true));
  // A decimator gets four full groups and three samples more. Those three must not produce a fifth
  // output, which the size comparison below would catch.
  const int periods = c.interpolating ? 24 : 4 * c.factor + 3;
  const auto x = iptest::samples(c.channels, periods, c.width, 7u + static_cast<unsigned>(c.factor));
  // Idle periods after the samples flush the pipeline and the phases.
  const int flush = 3 + (cic->inputToOutputLatency(true) + c.factor * cic->cyclesPerSample()) / cic->cyclesPerSample();
  // The flush comes to factor + latency / cyclesPerSample + 3 periods, where the constant covers
  // the remainder the division drops. With factor 8 and a latency below one period, that is 11
  // idle periods.
  std::vector<Cycle> in = iptest::protocol(x, P, cic->cyclesPerSample(), periods + flush);
  iptest::Driver driver(*cic);
  cic->Reset();
  std::vector<Cycle> outputs;
  for (const Cycle& cycle : in) outputs.push_back(driver.step(cycle));
  const auto got = iptest::perChannel(outputs, P, c.channels, P);
  // A CIC filter equals a boxcar of factor * delay ones convolved with itself, stages times in
  // total. For R = 8, M = 1, N = 3 that makes 22 taps with the sum 512.
  const std::vector<mpz_class> h = iptest::boxcarPower(c.factor * c.delay, c.stages);
  for (int ch = 0; ch < c.channels; ++ch) {
    const std::vector<mpz_class> want =
        c.interpolating ? interpolated(x[static_cast<std::size_t>(ch)], h, c.factor, c.finalDecimation)
                        : decimated(x[static_cast<std::size_t>(ch)], h, c.factor);
    const auto& have = got[static_cast<std::size_t>(ch)];
    // An assertion rather than an expectation, since the loop below indexes have by the size of
    // want.
    ASSERT_EQ(have.size(), want.size()) << c.what << ", channel " << ch;
    for (std::size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(mpz_class(std::to_string(have[i])), want[i]) << c.what << ", channel " << ch << ", output " << i;
  }
}

// The cases are named by index because GoogleTest allows no spaces or commas in a test name, and
// the descriptions hold both.
INSTANTIATE_TEST_SUITE_P(
    Configurations, MqxCic,
    ::testing::Values(Config{"decimator, one channel", false, 100, 100, 8, 3, 1, 1, 12, 1},
                      Config{"decimator, 48 channels on two wires", false, 240, 10, 4, 2, 2, 48, 16, 1},
                      Config{"decimator, idle slots, R 64, N 6", false, 100, 25, 64, 6, 1, 3, 16, 1},
                      Config{"decimator, N 6, M 2, R 64", false, 100, 100, 64, 6, 2, 1, 16, 1},
                      Config{"decimator, two wires and widths at the limit", false, 100, 60, 2, 1, 1, 2, 62, 1},
                      Config{"interpolator, one channel", true, 100, 25, 4, 3, 1, 1, 12, 1},
                      Config{"interpolator, channels and idle slots", true, 100, 10, 2, 2, 2, 3, 10, 1},
                      Config{"interpolator, final decimation", true, 200, 25, 8, 4, 1, 1, 14, 2},
                      Config{"interpolator, R 64, N 5", true, 64, 1, 64, 5, 1, 1, 8, 3}),
    [](const ::testing::TestParamInfo<Config>& info) { return "case" + std::to_string(info.index); });

TEST(MqxCicResponse, AConstantGivesTheFirstPartialSumThenTheFullGain) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  options.clockFrequencyMHz = 100;
  // The first output must be the same for both delays, while the final gain differs: 5^3 = 125 for
  // delay 1 and 10^3 = 1000 for delay 2.
  for (int delay : {1, 2}) {
    CDCIC cic(&options, "step");
    std::string message;
    const int R = 5, N = 3;
    ASSERT_TRUE(cic.Init(100, R, N, 1, delay, 10, message)) << message;
    cic.Make();
    iptest::Driver driver(cic);
    cic.Reset();
    const std::int64_t c = -37;
    std::vector<std::int64_t> outs;
    for (int t = 0; t < 60; ++t) {
      // The rate equals the clock, so each cycle carries a valid sample of the single channel.
      const Cycle o = driver.step({true, 0, {c}});
      if (o.valid) outs.push_back(o.words[0]);
    }
    const std::vector<mpz_class> h = iptest::boxcarPower(R * delay, N);
    mpz_class first = 0;
    // The first output has seen R samples, hence the first R taps. They are 1, 3, 6, 10 and 15 for
    // either delay, so the sum is 35 and the output -37 * 35 = -1295.
    for (int k = 0; k < R; ++k) first += h[static_cast<std::size_t>(k)];
    mpz_class gain = 1;
    for (int i = 0; i < N; ++i) gain *= R * delay;
    // With delay 2 the response has 3 * 9 + 1 = 28 taps, so the sixth output, after 30 samples, is
    // the first to show the full gain.
    ASSERT_GE(outs.size(), 6u);
    EXPECT_EQ(mpz_class(std::to_string(outs[0])), c * first) << "delay " << delay;
    EXPECT_EQ(mpz_class(std::to_string(outs.back())), c * gain) << "delay " << delay;
  }
}

TEST(MqxCicRefusals, EachInitCheckNamesItsValue) {
  struct Row {
    const char* what;
    bool interpolating;
    double rate, factor;
    int stages, channels, delay, width, finalDecimation;
    const char* expected;
  };
  // The numbers are picked so that one check fires. At clock 100 and rate 40 a sample has 2 whole
  // cycles, too few for 3 slots. 1024 * 2 = 2^11 over six stages adds 66 bits to the 12.
  const std::vector<Row> rows = {
      {"rate not positive", false, 0, 4, 2, 1, 1, 12, 1, "the input rate 0 must be positive"},
      {"rate above the clock", false, 150, 4, 2, 1, 1, 12, 1, "the input rate 150 must be positive and at most the clock rate 100"},
      {"fractional factor", false, 10, 2.5, 2, 1, 1, 12, 1, "the rate factor 2.5 must be a whole number"},
      {"factor above 1024", false, 10, 2048, 2, 1, 1, 12, 1, "the rate factor 2048"},
      {"no stages", false, 10, 4, 0, 1, 1, 12, 1, "the number of stages 0"},
      {"delay 3", false, 10, 4, 2, 1, 3, 12, 1, "the differential delay 3 must be 1 or 2"},
      {"no channels", false, 10, 4, 2, 0, 1, 12, 1, "the number of channels 0"},
      {"input width 1", false, 10, 4, 2, 1, 1, 1, 1, "the input width 1 must be from 2 to 64 bits"},
      {"input width 65", false, 10, 4, 2, 1, 1, 65, 1, "the input width 65"},
      {"output above 64 bits", false, 10, 1024, 6, 1, 2, 12, 1, "is above 64 bits"},
      {"more slots than cycles", false, 40, 4, 2, 9, 1, 12, 1, "the 9 channels need 3 slots per wire, more than the 2"},
      {"period not a multiple", true, 30, 2, 2, 1, 1, 12, 1, "the sample period of 3 cycles is not a multiple of the rate factor 2"},
      {"output period too short", true, 25, 4, 2, 3, 1, 12, 1, "the output period of 1 cycles is shorter than the 3 slots"},
      {"final decimation 0", true, 25, 2, 2, 1, 1, 12, 0, "the final decimation 0 must be at least 1"},
  };
  CModelOptions options(true);
  options.clockFrequencyMHz = 100;
  for (const Row& row : rows) {
    std::string message;
    bool ok;
    if (row.interpolating) {
      CICIC cic(&options, "filter");
      ok = cic.Init(row.rate, row.factor, row.stages, row.channels, row.delay, row.width, row.finalDecimation, message);
      if (!ok) {
        // A model whose Init was refused must also refuse to be built, so a caller that ignores
        // the result still gets an error from Make.
        const std::string error = iptest::errorOf([&] { cic.Make(); });
        EXPECT_NE(error.find("MQX_IP_PARAMETER"), std::string::npos) << error;
      }
    } else {
      CDCIC cic(&options, "filter");
      ok = cic.Init(row.rate, row.factor, row.stages, row.channels, row.delay, row.width, message);
    }
    EXPECT_FALSE(ok) << row.what;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(message.rfind("CIC 'filter': ", 0), 0u) << row.what << ": " << message;
    EXPECT_NE(message.find(row.expected), std::string::npos) << row.what << ": " << message;
  }
}

} // namespace ip_cic_test
