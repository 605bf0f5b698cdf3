// FIR filters against exact integer sums: the four kinds, symmetry, bank
// and mode selection, coefficients over the bus, and the refusals.

#include <gtest/gtest.h>

#include "frontend_support.h"
#include "ip_support.h"
#include "vorsk/bitwidth.h"
#include "vorsk/ipblocks/ipblocks.h"

namespace ip_fir_test {

using iptest::Cycle;

// The defaults describe a valid single-rate filter with one channel and four taps. Each case
// changes only the fields it is about, so a new field needs a default that keeps the existing
// cases valid.
struct Spec {
  std::string what;
  std::string kind = "FIRS";
  double clock = 100, rate = 100;
  int channels = 1, taps = 4, interpolation = 1, decimation = 1;
  SYMMETRY_TYPE_ENUM type = SYMMETRY_NONE;
  int sets = 1, inputWidth = 12, inputFraction = 0, coefficientWidth = 10, coefficientFraction = 0;
  bool banks = false;  // per-sample bank inputs
  bool reconfigurable = false;
  // Read as rows[mode][channel], giving a set index. Rows may be short or absent: the test expects
  // set 0 for a channel or a mode without an entry.
  std::vector<std::vector<int>> rows;
  bool exposeBus = false, readBack = false, writeable = false;
  int address = 0;
};

// Makes reproducible sets: std::mt19937_64 yields the same sequence on every platform for a given
// seed. The values use the whole coefficient width, so that sums come close to the limits of the
// output format.
Vector coefficients(const Spec& s, unsigned seed) {
  std::mt19937_64 random(seed);
  Vector sets;
  // The largest positive value of the format, 511 for 10 bits.
  const std::int64_t top = (std::int64_t{1} << (s.coefficientWidth - 1)) - 1;
  for (int q = 0; q < s.sets; ++q) {
    std::vector<std::int64_t> h(static_cast<std::size_t>(s.taps));
    for (int k = 0; k < s.taps; ++k) {
      // The range is -top to top, so each drawn value can be negated without leaving the format.
      std::int64_t v = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(2 * top + 1)) - top;
      // The draw above still happens, so this replacement does not shift the random values that
      // follow. For 10 bits the coefficient becomes -512.
      if (k == 0 && q == 0) v = -top - 1;  // the extreme of the format
      h[static_cast<std::size_t>(k)] = v;
    }
    if (s.type != SYMMETRY_NONE)
      for (int k = 0; k < s.taps / 2; ++k) {
        // Lifts the extreme value by one, from -512 to -511, because its mirror image in an
        // anti-symmetrical filter would be 512, which 10 bits cannot hold.
        h[static_cast<std::size_t>(k)] = std::max(h[static_cast<std::size_t>(k)], -top);
        h[static_cast<std::size_t>(s.taps - 1 - k)] =
            s.type == SYMMETRY_SYMMETRICAL ? h[static_cast<std::size_t>(k)] : -h[static_cast<std::size_t>(k)];
      }
    // The middle tap of an odd anti-symmetrical filter is its own mirror image, so it has to equal
    // its negative, which only 0 does. For 7 taps this is index 3, which the loop above does not
    // reach.
    if (s.type == SYMMETRY_ANTI_SYMMETRICAL && s.taps % 2) h[static_cast<std::size_t>(s.taps / 2)] = 0;
    sets.push_back(h);
  }
  return sets;
}

// Translates a Spec into the long positional argument list, where neighbouring integers are easily
// swapped. It does not call Make: the refusal test relies on errors appearing only there, so that
// it can build a wrong filter first.
std::unique_ptr<CFIRBase> makeFir(const CModelOptions& options, const Spec& s, const Vector& h,
                                  const std::string& name = "fir") {
  return std::make_unique<CFIRBase>(&options, name, s.kind, s.channels, s.rate, s.taps, s.interpolation, s.decimation,
                                    s.type == SYMMETRY_NONE ? SYMMETRY_SIZE_1 : SYMMETRY_SIZE_2, s.type, 1, s.sets,
                                    s.inputWidth, s.inputFraction, s.coefficientWidth, s.coefficientFraction,
                                    s.address, s.readBack, s.writeable, true, s.exposeBus, "bus", h, s.reconfigurable,
                                    s.rows);
}

// The exact outputs of one channel: x its samples, sets the set of each.
std::vector<mpz_class> reference(const Spec& s, const Vector& h, const std::vector<std::int64_t>& x,
                                 const std::vector<int>& sets) {
  const int I = s.interpolation, D = s.decimation, T = s.taps;
  std::vector<mpz_class> y;
  const long total = static_cast<long>(x.size()) * I;
  for (long n = 0; n < total; ++n) {
    // The set of the input sample that makes output n.
    const std::vector<std::int64_t>& coefs = h[static_cast<std::size_t>(sets[static_cast<std::size_t>(n / I)])];
    mpz_class sum = 0;
    for (int k = 0; k < T; ++k) {
      const long i = n - k;
      // Skips the zeros that interpolation inserts and the time before the first sample, where the
      // delay line holds zeros.
      if (i >= 0 && i % I == 0)
        sum += mpz_class(std::to_string(coefs[static_cast<std::size_t>(k)])) *
               mpz_class(std::to_string(x[static_cast<std::size_t>(i / I)]));
    }
    // Decimation keeps the last of each D sums. For the 3/2 filter, n = 1, 3 and 5 survive, three
    // outputs for two input samples.
    if (n % D == D - 1) y.push_back(sum);
  }
  return y;
}

// Has to be in the same namespace as Spec for GoogleTest to find it.
void PrintTo(const Spec& s, std::ostream* os) { *os << s.what; }

class MqxFir : public ::testing::TestWithParam<Spec> {};

// Runs the built filter cycle by cycle and compares each channel with reference(). The set of each
// sample is worked out twice: as words driven into the model and as the index given to the
// reference. The two must follow the same rules.
TEST_P(MqxFir, EqualsExactSums) {
  const Spec s = GetParam();
  frontend::SignalScope signals;
  CModelOptions options(true);
  options.clockFrequencyMHz = s.clock;
  const Vector h = coefficients(s, 3);
  std::unique_ptr<CFIRBase> fir = makeFir(options, s, h);
  fir->Make();
  const int P = fir->wires();
  EXPECT_EQ(P, vorsk::internal::IP_CalcPhysChannels(s.clock, s.rate, s.channels));
  // The output format is the kit's FIR type.
  const int branch = (s.taps + s.interpolation - 1) / s.interpolation;
  // The number of bits by which adding the products of one branch can grow, with a minimum of 1.
  // Seven taps interpolating by 2 have branches of 4 taps and grow by 2 bits. Six taps with widths
  // 30 and 31 grow by 3 and fill exactly 64 bits.
  int growth = 1;
  while ((1 << growth) < branch) ++growth;
  const mqx::Format expected = mqx::Format::fixed(growth + s.inputWidth + s.coefficientWidth,
                                                  s.inputFraction + s.coefficientFraction, true);
  EXPECT_EQ(fir->outputFormat(), expected);
  EXPECT_EQ(fir->FindUnitByUniquePath("qOut")->getSignalPorts()[2]->getFormat(), expected);
  const int S = mqx::ip::cyclesPerSample(s.clock, s.rate);
  // 18 is divisible by the decimation factors used, 2 and 3, so no incomplete group is left at the
  // end.
  const int periods = 18;
  const auto x = iptest::samples(s.channels, periods, s.inputWidth, 11);
  // The selection of each sample: banks per channel, or a mode per period.
  std::mt19937_64 random(5);
  std::vector<std::vector<int>> banks(static_cast<std::size_t>(s.channels), std::vector<int>(periods, 0));
  std::vector<int> modes(periods, 0);
  // The modulus is sets + 1, so a bank can also equal sets, which names no set. With 3 sets the
  // values are 0 to 3, and 3 must act like 0.
  for (auto& b : banks)
    for (int& v : b) v = static_cast<int>(random() % static_cast<std::uint64_t>(s.sets + 1));
  // In the same way a mode can be one past the last row. Without rows the modulus is 1 and the
  // mode stays 0.
  for (int& m : modes) m = static_cast<int>(random() % (s.rows.size() + 1));
  std::vector<std::vector<int>> setOf(static_cast<std::size_t>(s.channels), std::vector<int>(periods, 0));
  for (int c = 0; c < s.channels; ++c)
    for (int n = 0; n < periods; ++n) {
      int set = 0;
      if (s.reconfigurable) {
        const int m = modes[static_cast<std::size_t>(n)];
        // Both bounds are needed since the rows differ in length. In the test's table, mode 1
        // lists only channel 0: that channel uses set 1 and channels 1 to 3 fall back to set 0.
        if (m < static_cast<int>(s.rows.size()) && c < static_cast<int>(s.rows[static_cast<std::size_t>(m)].size()))
          set = s.rows[static_cast<std::size_t>(m)][static_cast<std::size_t>(c)];
      } else if (s.banks) {
        const int b = banks[static_cast<std::size_t>(c)][static_cast<std::size_t>(n)];
        set = b < s.sets ? b : 0;
      }
      setOf[static_cast<std::size_t>(c)][static_cast<std::size_t>(n)] = set;
    }
  // Supplies the input words that follow the samples in each cycle: first the mode, then one bank
  // for each wire. The order has to match the order of the model's inputs.
  auto extra = [&](int slot, int period) {
    Int64Vector words;
    if (s.reconfigurable) words.push_back(period < periods ? modes[static_cast<std::size_t>(period)] : 0);
    if (s.banks)
      for (int w = 0; w < P; ++w) {
        // Channels are dealt across the wires slot by slot. With two wires, slot 2 carries
        // channels 4 and 5. Cycles without a slot, positions past the last channel and the flush
        // periods get 0.
        const int c = slot * P + w;
        words.push_back(slot >= 0 && c < s.channels && period < periods
                            ? banks[static_cast<std::size_t>(c)][static_cast<std::size_t>(period)]
                            : 0);
      }
    return words;
  };
  // Enough idle periods for the latency and for the outputs of the last sample, with a margin for
  // the remainder lost in the division.
  const int flush = 3 + fir->inputToOutputLatency(true) / S + s.interpolation;
  const std::vector<Cycle> in = iptest::protocol(x, P, S, periods + flush, extra);
  iptest::Driver driver(*fir);
  fir->Reset();
  std::vector<Cycle> outputs;
  for (const Cycle& c : in) outputs.push_back(driver.step(c));
  const auto got = iptest::perChannel(outputs, P, s.channels, P);
  for (int c = 0; c < s.channels; ++c) {
    const std::vector<mpz_class> want =
        reference(s, h, x[static_cast<std::size_t>(c)], setOf[static_cast<std::size_t>(c)]);
    const auto& have = got[static_cast<std::size_t>(c)];
    // Stops here on a wrong count, because the loop below reads have up to the size of want.
    ASSERT_EQ(have.size(), want.size()) << s.what << ", channel " << c;
    for (std::size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(mpz_class(std::to_string(have[i])), want[i]) << s.what << ", channel " << c << ", output " << i;
  }
}

// Lets a case be written as a single expression inside ::testing::Values, starting from the
// defaults and changing a few fields.
Spec spec(const std::string& what, const std::function<void(Spec&)>& set) {
  Spec s;
  s.what = what;
  set(s);
  return s;
}

// The wire counts follow from the rates: at clock 100 and rate 25 a sample lasts 4 cycles, so 8
// channels need two wires and 4 channels need one.
INSTANTIATE_TEST_SUITE_P(
    Configurations, MqxFir,
    ::testing::Values(
        spec("single rate, one channel", [](Spec& s) { s.taps = 5; }),
        spec("single rate, 8 channels on two wires", [](Spec& s) { s.rate = 25; s.channels = 8; s.taps = 3; }),
        spec("decimating by 3, idle slots", [](Spec& s) { s.kind = "FIRD"; s.decimation = 3; s.rate = 20; s.channels = 3; s.taps = 6; }),
        spec("interpolating by 2", [](Spec& s) { s.kind = "FIRI"; s.interpolation = 2; s.rate = 25; s.channels = 2; s.taps = 7; }),
        spec("fractional 3/2", [](Spec& s) { s.kind = "FIRF"; s.interpolation = 3; s.decimation = 2; s.clock = 120; s.rate = 20; s.channels = 2; s.taps = 8; }),
        spec("symmetrical", [](Spec& s) { s.type = SYMMETRY_SYMMETRICAL; s.taps = 6; s.rate = 50; s.channels = 2; }),
        spec("anti-symmetrical, odd", [](Spec& s) { s.type = SYMMETRY_ANTI_SYMMETRICAL; s.taps = 7; }),
        spec("banks per channel", [](Spec& s) { s.sets = 3; s.banks = true; s.rate = 25; s.channels = 6; s.taps = 4; }),
        spec("banks while interpolating", [](Spec& s) { s.kind = "FIRI"; s.interpolation = 2; s.sets = 2; s.banks = true; s.rate = 25; s.channels = 2; s.taps = 5; }),
        spec("modes of a reconfigurable filter", [](Spec& s) { s.kind = "FIRD"; s.decimation = 2; s.sets = 3; s.reconfigurable = true; s.rows = {{2, 1, 0}, {1}, {0, 2, 2, 1}}; s.rate = 25; s.channels = 4; s.taps = 3; }),
        spec("widths at their limits", [](Spec& s) { s.inputWidth = 30; s.coefficientWidth = 31; s.taps = 6; s.inputFraction = 29; s.coefficientFraction = 3; })),
    [](const ::testing::TestParamInfo<Spec>& info) { return "case" + std::to_string(info.index); });

// Follows one coefficient through a write on the bus while samples keep flowing, so both the
// answers on the bus and the moment the filter changes are checked to the cycle.
TEST(MqxFirBus, CoefficientsWrittenAndReadOverTheBus) {
  frontend::SignalScope signals;
  CModelOptions options(true);
  options.clockFrequencyMHz = 100;
  Spec s;
  s.taps = 3;
  s.exposeBus = s.readBack = s.writeable = true;
  s.address = 40;
  const Vector h{{5, -3, 2}};
  std::unique_ptr<CFIRBase> fir = makeFir(options, s, h);
  fir->Make();
  iptest::Driver driver(*fir);
  fir->Reset();
  const int L = fir->inputToOutputLatency(true);
  // Samples x[n] = n + 1 each cycle; at cycle 10 tap 1 becomes 7.
  std::vector<std::int64_t> outputs;
  std::vector<MeridelMMPortValues> answers;
  for (int t = 0; t < 30; ++t) {
    // A fresh value each cycle, so that a request lasts for one cycle only.
    MeridelMMPortValues bus;
    if (t == 10) {
      bus.write = 1;
      // The base address 40 plus tap 1.
      bus.address = 41;
      bus.writeData = 7;
      bus.read = 1;  // a read of the entry written: the old value
    }
    if (t == 14) {
      bus.read = 1;
      bus.address = 41;
    }
    if (t == 16) {
      bus.read = 1;
      bus.address = 43;  // beyond the range: no answer
    }
    if (t == 18) {
      bus.read = 1;
      // A 16-bit address turns 40 + 65536 into 40, so the answer is tap 0, which is 5.
      bus.address = 40 + 65536;  // taken modulo the address width
    }
    // The request has to be set before the step, so that it takes part in that cycle. The answer
    // is read after the step.
    fir->setMeridelInputValues(bus);
    const Cycle out = driver.step({true, 0, {t + 1}});
    answers.push_back(fir->readMeridelValues());
    if (out.valid) outputs.push_back(out.words[0]);
  }
  for (std::size_t t = 0; t < answers.size(); ++t) {
    // Answers come one cycle after the request: reads at 10, 14 and 18 are answered at 11, 15 and
    // 19. The read at 16 is outside the range, so cycle 17 must stay silent.
    const bool expectValid = t == 11 || t == 15 || t == 19;
    EXPECT_EQ(answers[t].readDataValid, expectValid ? 1 : 0) << "cycle " << t;
  }
  EXPECT_EQ(answers[11].readData, -3) << "a read and a write of one entry in one cycle read the old value";
  EXPECT_EQ(answers[15].readData, 7);
  EXPECT_EQ(answers[19].readData, 5);
  // Outputs: samples from cycle 11 on use the new tap.
  ASSERT_GE(outputs.size(), 30u - static_cast<std::size_t>(L));
  for (std::size_t n = 0; n < outputs.size(); ++n) {
    // The write at cycle 10 counts from sample 11 on. Sample 10 gives 5 * 11 - 3 * 10 + 2 * 9 =
    // 43, and sample 11 gives 5 * 12 + 7 * 11 + 2 * 10 = 157.
    const long h1 = n >= 11 ? 7 : -3;
    const long x0 = static_cast<long>(n) + 1;
    // The last term is held at 0 while the sample two back does not exist. Sample 1 therefore
    // gives 5 * 2 - 3 * 1 = 7.
    const long expected = 5 * x0 + h1 * (x0 - 1) + 2 * (x0 - 2 > 0 ? x0 - 2 : 0);
    EXPECT_EQ(outputs[n], n >= 1 ? expected : 5) << "sample " << n;
  }
  // Read-only: writes do nothing.
  s.writeable = false;
  std::unique_ptr<CFIRBase> readOnly = makeFir(options, s, h, "readonly");
  readOnly->Make();
  iptest::Driver second(*readOnly);
  readOnly->Reset();
  MeridelMMPortValues write;
  write.write = 1;
  write.address = 40;
  write.writeData = 1;
  readOnly->setMeridelInputValues(write);
  second.step({true, 0, {1}});
  MeridelMMPortValues read;
  read.read = 1;
  read.address = 40;
  readOnly->setMeridelInputValues(read);
  second.step({true, 0, {1}});
  // The answer appears one cycle after the read, so this extra step has to come before the values
  // are looked at. A result of 5 rather than 1 shows that the write was ignored.
  second.step({true, 0, {1}});
  EXPECT_EQ(readOnly->readMeridelValues().readData, 5);
}

TEST(MqxFirRefusals, EachCheckNamesItsParameter) {
  struct Row {
    const char* what;
    // Receives the coefficients too, because some errors lie in them or need them to fit: 2049
    // taps come with 2049 values, so that only the count is wrong.
    std::function<void(Spec&, Vector&)> set;
    const char* parameter;
  };
  // Several rows sit right at a limit: 512 is one above the largest 10-bit value, and four
  // coefficients from address 65534 run past 65535. Interpolation by 3 fails because a sample at
  // rate 25 lasts 4 cycles.
  const std::vector<Row> rows = {
      {"unknown kind", [](Spec& s, Vector&) { s.kind = "FIRX"; }, "parameter 'kind'"},
      {"factors against the kind", [](Spec& s, Vector&) { s.decimation = 2; }, "parameter 'kind'"},
      {"factor 0", [](Spec& s, Vector&) { s.kind = "FIRD"; s.decimation = 0; }, "parameter 'decimation'"},
      {"2049 taps", [](Spec& s, Vector& h) { s.taps = 2049; h = {std::vector<std::int64_t>(2049, 1)}; }, "parameter 'coefficientCount'"},
      {"a set of another length", [](Spec&, Vector& h) { h[0].pop_back(); }, "parameter 'coefficients'"},
      {"no set", [](Spec& s, Vector& h) { s.sets = 0; h.clear(); }, "parameter 'sets'"},
      {"a coefficient beyond its bits", [](Spec&, Vector& h) { h[0][1] = 512; }, "value '512'"},
      {"broken symmetry", [](Spec& s, Vector& h) { s.type = SYMMETRY_SYMMETRICAL; h = {{1, 2, 3, 1}}; }, "not symmetrical"},
      {"a mode entry that is no set", [](Spec& s, Vector&) { s.reconfigurable = true; s.rows = {{0, 1}}; }, "parameter 'reconfiguration'"},
      {"a rate above the clock", [](Spec& s, Vector&) { s.rate = 300; }, "parameter 'inputRate'"},
      {"more than 256 slots", [](Spec& s, Vector&) { s.rate = 100.0 / 300; s.channels = 300; }, "parameter 'channels'"},
      {"interpolation off the period", [](Spec& s, Vector&) { s.kind = "FIRI"; s.interpolation = 3; s.rate = 25; }, "parameter 'interpolation'"},
      {"an output above 64 bits", [](Spec& s, Vector& h) { s.inputWidth = 40; s.coefficientWidth = 30; h = {{1, 2, 3, 4}}; }, "parameter 'coefficientWidth'"},
      {"a bus range beyond the address width", [](Spec& s, Vector&) { s.exposeBus = true; s.readBack = true; s.address = 65534; }, "parameter 'address'"},
  };
  CModelOptions options(true);
  options.clockFrequencyMHz = 100;
  for (const Row& row : rows) {
    frontend::SignalScope signals;
    Spec s;
    // Matches the default Spec, with four taps in one set of small values, so a row's own change
    // is what causes the refusal.
    Vector h{{1, -2, 3, -4}};
    row.set(s, h);
    std::unique_ptr<CFIRBase> fir = makeFir(options, s, h);
    const std::string error = iptest::errorOf([&] { fir->Make(); });
    EXPECT_NE(error.find(row.parameter), std::string::npos) << row.what << ": " << error;
    // The checks must come before any construction, so a refused filter leaves no units behind.
    EXPECT_TRUE(fir->GetFuncUnits().empty()) << row.what << ": nothing is built";
  }
}

} // namespace ip_fir_test
