// Edge-region sequences: which runs write them, their counts and channels,
// their operands and the responses of the generation layer's adder and
// multiplier against the machine's float arithmetic, the response forms,
// and the walks through small formats.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "arithforge_test_support.h"
#include "cmd_tools/edge_regions.h"
#include "cmd_tools/test_values.h"

namespace {

using arithforge_test::lineFields;
using arithforge_test::RoundedFloatUnit;

struct EdgeOutput {
  std::vector<std::string> stimulus, response;
  int count = 0;
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Runs the sequences of a two-input, one-output unit of one format, with
// rand restarted so that run lengths are reproducible (and restarted again
// afterwards).
EdgeOutput runEdgeSequences(CFuncUnitFunctionInterface& unit, unsigned wE, unsigned wF, const TestingOptions& t) {
  arithforge_test::Ports ports;
  const PortSpecList inputs = {ports.ieee("a", wE, wF), ports.ieee("b", wE, wF)};
  const PortSpecList outputs = {ports.ieee("q", wE, wF)};
  gmp_randstate_t state;
  gmp_randinit_mt(state);
  gmp_randseed_ui(state, static_cast<unsigned long>(t.testCount));
  std::srand(1);
  EdgeOutput out;
  std::string response;
  const std::string stimulus = arithforge_test::streamText([&](std::FILE* stm) {
    response = arithforge_test::streamText([&](std::FILE* rsp) {
      writeEdgeRegionSequences(&unit, inputs, outputs, t, state, stm, rsp, out.count);
    });
  });
  std::srand(1);
  gmp_randclear(state);
  out.stimulus = splitLines(stimulus);
  out.response = splitLines(response);
  return out;
}

float floatOfBits(const std::string& field) {
  const std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(field, nullptr, 2));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::uint32_t bitsOfFloat(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Every response value (with anyOf, at least one of them) equals the
// machine's float sum or product of the stimulus (NaN by class); stimulus
// and response share valid and channel.
void expectMachineResults(const EdgeOutput& out, bool multiply, int valuesPerOutput = 1, bool anyOf = false,
                          bool subtract = false) {
  ASSERT_EQ(out.stimulus.size(), out.response.size());
  for (std::size_t i = 0; i < out.stimulus.size(); ++i) {
    const std::vector<std::string> in = lineFields(out.stimulus[i]), res = lineFields(out.response[i]);
    ASSERT_EQ(in.size(), 4u);
    ASSERT_EQ(res.size(), 2u + static_cast<std::size_t>(valuesPerOutput));
    ASSERT_EQ(in[0], "1");
    ASSERT_EQ(res[0], "1");
    ASSERT_EQ(in[1], res[1]);
    const float a = floatOfBits(in[2]), b = floatOfBits(in[3]);
    const float want = multiply ? a * b : subtract ? a - b : a + b;
    int matches = 0;
    for (std::size_t k = 2; k < res.size(); ++k) {
      const float got = floatOfBits(res[k]);
      matches += std::isnan(want) ? std::isnan(got) : bitsOfFloat(got) == bitsOfFloat(want);
    }
    if (anyOf)
      ASSERT_GT(matches, 0) << "line " << i << ": " << a << " op " << b;
    else
      ASSERT_EQ(matches, valuesPerOutput) << "line " << i << ": " << a << " op " << b;
  }
}

TestingOptions adderOptions(int testCount) {
  TestingOptions t;
  t.testCount = testCount;
  t.component = componentCode::FPAdd;
  t.subnormals = true;
  t.errors = {0.5f};
  return t;
}

TEST(ArithforgeEdgeRegions, WhichRunsWriteThem) {
  RoundedFloatUnit adder(RoundedFloatUnit::ADD, 8, 23);  // counts its calls
  TestingOptions t = adderOptions(9);  // K = 0
  t.cancellationTests = t.nearInfinityTests = t.nearZeroTests = true;
  EXPECT_FALSE(edgeRegionSequencesRequested(t));
  EdgeOutput none = runEdgeSequences(adder, 8, 23, t);
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(none.stimulus.empty() && none.response.empty());
  t.testCount = 10;
  EXPECT_TRUE(edgeRegionSequencesRequested(t));
  for (componentType other : {componentCode::FPDiv, componentCode::FPMinMaxFused, componentCode::FPSinX}) {
    t.component = other;
    EXPECT_FALSE(edgeRegionSequencesRequested(t)) << other;
    EXPECT_EQ(runEdgeSequences(adder, 8, 23, t).count, 0);
  }
  EXPECT_EQ(adder.calls, 0);
  // The add/subtract units and the fused sum and difference are adders.
  for (componentType adderToo : {componentCode::FPAddSub, componentCode::FPFusedAddSub}) {
    t.component = adderToo;
    EXPECT_TRUE(edgeRegionSequencesRequested(t)) << adderToo;
    EXPECT_GT(runEdgeSequences(adder, 8, 23, t).count, 1000) << adderToo;
  }
  adder.calls = 0;
  t.component = componentCode::FPAdd;
  // The multiplier has only the near-zero walk.
  t.component = componentCode::FPMul;
  t.nearZeroTests = false;
  EXPECT_FALSE(edgeRegionSequencesRequested(t));
  EXPECT_EQ(runEdgeSequences(adder, 8, 23, t).count, 0);
  EXPECT_EQ(adder.calls, 0);
}

// Batches of 500 with channels from (2k + d) * 500, y walking up from -x
// and down from -x one value of the format at a time.
TEST(ArithforgeEdgeRegions, Cancellation) {
  arithforge_test::LayerUnits layer;
  CFloatAdd& adder = layer.adder(8, 23);
  TestingOptions t = adderOptions(20);  // K = 2
  t.cancellationTests = true;
  const EdgeOutput out = runEdgeSequences(adder, 8, 23, t);
  EXPECT_EQ(out.count, 2000);
  ASSERT_EQ(out.stimulus.size(), 2000u);
  for (int batch = 0; batch < 4; ++batch) {
    const float x = floatOfBits(lineFields(out.stimulus[batch * 500])[2]);
    for (int m = 0; m < 500; ++m) {
      const std::vector<std::string> f = lineFields(out.stimulus[batch * 500 + m]);
      ASSERT_EQ(std::stoi(f[1], nullptr, 2), (batch * 500 + m) % 256);
      ASSERT_EQ(floatOfBits(f[2]), x);
      if (std::isnan(x) || std::isinf(x)) continue;
      float y = -x;
      // m steps up (d = 0) or down (d = 1) from -x.
      for (int s = 0; s < m; ++s) y = std::nextafter(y, batch % 2 == 0 ? INFINITY : -INFINITY);
      ASSERT_EQ(bitsOfFloat(floatOfBits(f[3])), bitsOfFloat(y)) << batch << " " << m;
    }
  }
  expectMachineResults(out, false);
}

// A subtractor (FPSub) walks the adder's sums: every vector holds the
// adder's operands with the second one negated, so that x - y cancels,
// nears infinity and nears zero where the adder's x + y does; its
// responses are the machine's differences.
TEST(ArithforgeEdgeRegions, SubtractorsWalkTheAddersSums) {
  arithforge_test::LayerUnits layer;
  CFloatAdd& adder = layer.adder(8, 23);
  CFloatAdd& subtractor = layer.adder(8, 23, true);
  TestingOptions t = adderOptions(20);
  t.cancellationTests = t.nearInfinityTests = t.nearZeroTests = true;
  const EdgeOutput sums = runEdgeSequences(adder, 8, 23, t);
  t.subtracts = true;
  const EdgeOutput differences = runEdgeSequences(subtractor, 8, 23, t);
  EXPECT_EQ(differences.count, sums.count);
  ASSERT_EQ(differences.stimulus.size(), sums.stimulus.size());
  ASSERT_GT(sums.stimulus.size(), 2000u);
  int cancelled = 0;
  for (std::size_t i = 0; i < sums.stimulus.size(); ++i) {
    const std::vector<std::string> s = lineFields(sums.stimulus[i]), d = lineFields(differences.stimulus[i]);
    ASSERT_EQ(s.size(), 4u);
    ASSERT_EQ(d.size(), 4u);
    ASSERT_EQ(d[1], s[1]) << i;
    ASSERT_EQ(d[2], s[2]) << i;
    ASSERT_EQ(floatOfBits(d[3]), -floatOfBits(s[3])) << i;
    ASSERT_EQ(bitsOfFloat(floatOfBits(d[3])), bitsOfFloat(floatOfBits(s[3])) ^ 0x80000000u) << i;
    const float a = floatOfBits(d[2]), b = floatOfBits(d[3]);
    if (std::isfinite(a) && a != 0 && std::fabs(a - b) <= std::ldexp(std::fabs(a), -12)) ++cancelled;
  }
  EXPECT_GT(cancelled, 1000);
  expectMachineResults(differences, false, 1, false, true);
}

// The first near-infinity vector sums to 2^(bias+1): infinity to nearest,
// and with faithful set too, where the infinity stands for that number (the
// largest value lies a unit below it, not within a faithful bound of an
// exact result there).
TEST(ArithforgeEdgeRegions, NearInfinity) {
  arithforge_test::LayerUnits layer;
  CFloatAdd& adder = layer.adder(8, 23);
  TestingOptions t = adderOptions(10);
  t.nearInfinityTests = true;
  const EdgeOutput out = runEdgeSequences(adder, 8, 23, t);
  ASSERT_GT(out.count, 0);
  ASSERT_EQ(out.stimulus.size(), static_cast<std::size_t>(out.count));
  for (int i = 0; i < out.count; ++i)
    ASSERT_EQ(std::stoi(lineFields(out.stimulus[i])[1], nullptr, 2), (i + 1) % 256);
  const std::vector<std::string> first = lineFields(out.stimulus[0]);
  const double sum = static_cast<double>(floatOfBits(first[2])) + static_cast<double>(floatOfBits(first[3]));
  EXPECT_EQ(sum, std::ldexp(1.0, 128));
  EXPECT_EQ(lineFields(out.response[0])[2], "01111111100000000000000000000000");
  expectMachineResults(out, false);

  t.faithful = true;
  t.errors = {1.0f};
  const EdgeOutput bounds = runEdgeSequences(adder, 8, 23, t);
  ASSERT_EQ(bounds.count, out.count);
  const std::vector<std::string> line = lineFields(bounds.response[0]);
  ASSERT_EQ(line.size(), 4u);
  EXPECT_EQ(line[2], "01111111100000000000000000000000");
  EXPECT_EQ(line[3], "01111111100000000000000000000000");
  // A bound of 2 reaches the largest value below it.
  t.errors = {2.0f};
  const std::vector<std::string> two = lineFields(runEdgeSequences(adder, 8, 23, t).response[0]);
  ASSERT_EQ(two.size(), 6u);
  EXPECT_EQ(two[4], "01111111011111111111111111111111");
}

// Sums 0, -u, -2u, ... through the subnormals, then -x + u downwards.
TEST(ArithforgeEdgeRegions, NearZero) {
  arithforge_test::LayerUnits layer;
  CFloatAdd& adder = layer.adder(8, 23);
  TestingOptions t = adderOptions(10);
  t.nearZeroTests = true;
  const EdgeOutput out = runEdgeSequences(adder, 8, 23, t);
  ASSERT_GT(out.count, 2);
  EXPECT_EQ(out.count % 2, 0);
  const int r = out.count / 2;
  for (int i = 0; i < r; ++i) {
    const std::vector<std::string> f = lineFields(out.stimulus[i]);
    const float sum = floatOfBits(f[2]) + floatOfBits(f[3]);
    ASSERT_EQ(sum, -static_cast<float>(i) * std::ldexp(1.0f, -149)) << i;
  }
  expectMachineResults(out, false);

  CFloatMult& multiplier = layer.multiplier(8, 23);
  TestingOptions m = adderOptions(30);
  m.component = componentCode::FPMul;
  m.nearZeroTests = true;
  const EdgeOutput products = runEdgeSequences(multiplier, 8, 23, m);
  ASSERT_GT(products.count, 0);
  expectMachineResults(products, true);
}

// The value of a bit-string field in the format.
double fieldValue(const std::string& field, const vorsk::FloatingPoint& format) {
  NumValue bits;
  mpz_set_str(bits.bits, field.c_str(), 2);
  NumValue v = bitsToValue(bits, &format);
  const double value = mpfr_get_d(v.fp, MPFR_RNDN);
  NumValue::releaseMPFR(v.fp);
  return value;
}

// The multiplier's walk in the format (8,10) with K = 3: repetition k
// starts at x = k * 2^-126 and y = (1 + 4.7683715820312e-07) / k, each step
// rounded to the 11 bits of the format, then at x = x * 6170.396201344 * k
// and y = 2^-126 / x. Each half walks r vectors, r drawn from rand.
TEST(ArithforgeEdgeRegions, MultiplierWalksStartAtTheirValues) {
  RoundedFloatUnit multiplier(RoundedFloatUnit::MULTIPLY, 8, 10);
  TestingOptions t = adderOptions(30);
  t.component = componentCode::FPMul;
  t.subnormals = false;
  t.nearZeroTests = true;
  std::srand(1);
  std::vector<std::size_t> runs;
  for (int k = 0; k < 3; ++k) runs.push_back(static_cast<std::size_t>(std::rand() % 1000));
  const EdgeOutput out = runEdgeSequences(multiplier, 8, 10, t);
  ASSERT_EQ(out.stimulus.size(), 2 * (runs[0] + runs[1] + runs[2]));
  struct Start {
    double x, y;
  };
  const std::vector<Start> starts{
      {std::ldexp(1.0, -126), 1.0},
      {std::ldexp(6172.0, -126), std::ldexp(1359.0, -23)},
      {std::ldexp(2.0, -126), 0.5},
      {std::ldexp(24688.0, -126), std::ldexp(1359.0, -25)},
      {std::ldexp(3.0, -126), std::ldexp(1365.0, -12)},
      {std::ldexp(55552.0, -126), std::ldexp(151.0, -23)},
  };
  const vorsk::FloatingPoint format(8, 10);
  std::size_t line = 0;
  for (std::size_t half = 0; half < starts.size(); ++half) {
    const std::size_t r = runs[half / 2];
    if (r == 0) continue;
    const std::vector<std::string> first = lineFields(out.stimulus[line]);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(fieldValue(first[2], format), starts[half].x) << "half " << half;
    EXPECT_EQ(fieldValue(first[3], format), starts[half].y) << "half " << half;
    // x stays; y walks down one value of the format per vector.
    if (r > 1) {
      const std::vector<std::string> second = lineFields(out.stimulus[line + 1]);
      EXPECT_EQ(second[2], first[2]);
      arithforge_test::Number y(starts[half].y, 11);
      nextInFormat(y, format, false, false);
      EXPECT_EQ(fieldValue(second[3], format), mpfr_get_d(y, MPFR_RNDN)) << "half " << half;
    }
    line += r;
  }
}

// Each line spreads one value further out per unit of the bound on each
// side of its first pair, as every response line does: v[2k] the float
// below v[2k - 2], v[2k + 1] the float above v[2k - 1] (a zero stays).
void expectSpread(const EdgeOutput& out, int values) {
  for (const std::string& line : out.response) {
    const std::vector<std::string> f = lineFields(line);
    ASSERT_EQ(f.size(), 2u + static_cast<std::size_t>(values)) << line;
    for (int k = 4; k < 2 + values; ++k) {
      const float last = floatOfBits(f[k - 2]);
      const float want = last == 0 || std::isnan(last) ? last : std::nextafter(last, k % 2 == 0 ? -INFINITY : INFINITY);
      ASSERT_EQ(bitsOfFloat(floatOfBits(f[k])), bitsOfFloat(want)) << line << " value " << k - 2;
    }
  }
}

// Response forms: those of every other response line (writeTestVector): a
// bound of 3 spreads the two directed results three units out, with or
// without faithful set, and a bound of 0.5 gives the one nearest value.
TEST(ArithforgeEdgeRegions, ResponseForms) {
  arithforge_test::LayerUnits layer;
  CFloatAdd& adder = layer.adder(8, 23);
  TestingOptions t = adderOptions(10);
  t.nearZeroTests = true;
  t.faithful = true;
  t.errors = {3.0f};
  const EdgeOutput faithful = runEdgeSequences(adder, 8, 23, t);
  ASSERT_GT(faithful.count, 0);
  expectSpread(faithful, 6);
  // The sums are exact here: the machine's sum is among the values (a zero
  // sum is -0 rounded down and +0 rounded up).
  expectMachineResults(faithful, false, 6, true);

  t.faithful = false;
  t.errors = {2.0f};
  const EdgeOutput spread = runEdgeSequences(adder, 8, 23, t);
  expectSpread(spread, 4);
  expectMachineResults(spread, false, 4, true);

  // A unit built for faithful rounding but bounded below one unit (the
  // correctly rounded expert adders): each line holds the one nearest value,
  // the machine's sum.
  t.faithful = true;
  t.errors = {0.5f};
  const EdgeOutput nearest = runEdgeSequences(adder, 8, 23, t);
  ASSERT_GT(nearest.count, 0);
  expectMachineResults(nearest, false, 1);

  arithforge_test::Ports ports;
  const PortSpecList inputs = {ports.ieee("a", 8, 23), ports.ieee("b", 8, 23)};
  const PortSpecList outputs = {ports.ieee("q", 8, 23)};
  EXPECT_NO_THROW(checkEdgeRegionPorts(inputs, outputs, t));
  t.errors = {1.0f};
  EXPECT_NO_THROW(checkEdgeRegionPorts(inputs, outputs, t));
  EXPECT_THROW(checkEdgeRegionPorts({inputs[0], ports.ieee("b", 8, 24)}, outputs, t), TestVectorError);
  EXPECT_THROW(checkEdgeRegionPorts(inputs, {ports.fixed("r", 8, 0, false)}, t), TestVectorError);
  EXPECT_THROW(checkEdgeRegionPorts({inputs[0]}, outputs, t), TestVectorError);
}

// The next value of a format, up and down, visits every value of the format
// in order, the zeros and infinities at the ends.
TEST(ArithforgeEdgeRegions, WalkingThroughAFormat) {
  for (bool subnormals : {false, true}) {
    const vorsk::FloatingPoint format(3, 2);
    // The finite values of the format, sorted, one zero.
    std::set<double> values;
    for (unsigned long r = 0; r < 64; ++r) {
      NumValue bits;
      mpz_set_ui(bits.bits, r);
      NumValue v = bitsToValue(bits, &format);
      if (mpfr_number_p(v.fp)) values.insert(mpfr_get_d(v.fp, MPFR_RNDN));
      NumValue::releaseMPFR(v.fp);
    }
    if (subnormals)
      for (int k = 1; k < 4; ++k) values.insert({k / 16.0, -k / 16.0});
    arithforge_test::Number x(3);
    mpfr_set_inf(x, -1);
    std::vector<double> up;
    for (int s = 0; s < 100 && !(mpfr_inf_p(x.get()) && mpfr_sgn(x.get()) > 0); ++s) {
      nextInFormat(x, format, subnormals, true);
      EXPECT_TRUE(isValueOfFormat(x, format, subnormals));
      up.push_back(mpfr_get_d(x, MPFR_RNDN));
    }
    ASSERT_EQ(up.back(), INFINITY);
    up.pop_back();
    EXPECT_EQ(up, std::vector<double>(values.begin(), values.end())) << subnormals;
    // Upwards the walk crosses zero as -0, downwards as +0.
    EXPECT_EQ(std::count_if(up.begin(), up.end(), [](double v) { return v == 0 && std::signbit(v); }), 1);
    std::vector<double> down;
    for (int s = 0; s < 100 && !(mpfr_inf_p(x.get()) && mpfr_sgn(x.get()) < 0); ++s) {
      nextInFormat(x, format, subnormals, false);
      EXPECT_TRUE(isValueOfFormat(x, format, subnormals));
      down.push_back(mpfr_get_d(x, MPFR_RNDN));
    }
    ASSERT_EQ(down.back(), -INFINITY);
    down.pop_back();
    EXPECT_EQ(std::count_if(down.begin(), down.end(), [](double v) { return v == 0 && !std::signbit(v); }), 1);
    EXPECT_EQ(std::vector<double>(down.rbegin(), down.rend()), up);
  }
  // Values outside the format.
  const vorsk::FloatingPoint format(3, 2);
  for (double v : {16.0, 1.125, 1.0 / 16, 1.0 / 32}) {
    arithforge_test::Number x(v, 10);
    EXPECT_FALSE(isValueOfFormat(x, format, v == 1.0 / 32)) << v;
  }
  arithforge_test::Number ok(1.0 / 16, 10);
  EXPECT_TRUE(isValueOfFormat(ok, format, true));
}

// A unit that counts the operands it is given that are not values of its
// format.
class FormatCheckingUnit : public RoundedFloatUnit {
public:
  FormatCheckingUnit(Operation operation, bool subnormals)
      : RoundedFloatUnit(operation, 3, 2), m_format(3, 2), m_subnormals(subnormals) {}
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override {
    for (const NumValue& v : in)
      if (!isValueOfFormat(v.fp, m_format, m_subnormals)) ++outside;
    RoundedFloatUnit::Function(out, in, precisions, roundings, subnormalize);
  }
  int outside = 0;

private:
  vorsk::FloatingPoint m_format;
  bool m_subnormals;
};

// In a format with few bits the walks would leave it: they end there, and
// every operand written is a value of the format.
TEST(ArithforgeEdgeRegions, SmallFormatsStayInside) {
  for (bool subnormals : {false, true}) {
    FormatCheckingUnit adder(RoundedFloatUnit::ADD, subnormals);
    TestingOptions t = adderOptions(100);
    t.subnormals = subnormals;
    t.cancellationTests = t.nearInfinityTests = t.nearZeroTests = true;
    const EdgeOutput out = runEdgeSequences(adder, 3, 2, t);
    EXPECT_GE(out.count, 10 * 1000);
    EXPECT_EQ(out.stimulus.size(), static_cast<std::size_t>(out.count));
    EXPECT_EQ(adder.outside, 0);
    EXPECT_GT(adder.calls, 10 * 1000);
    for (const std::string& line : out.stimulus) {
      const std::vector<std::string> f = lineFields(line);
      ASSERT_EQ(f.size(), 4u);
      ASSERT_EQ(f[2].size(), 6u);
      ASSERT_EQ(f[3].size(), 6u);
    }
    FormatCheckingUnit multiplier(RoundedFloatUnit::MULTIPLY, subnormals);
    t.component = componentCode::FPMul;
    const EdgeOutput products = runEdgeSequences(multiplier, 3, 2, t);
    EXPECT_EQ(products.stimulus.size(), static_cast<std::size_t>(products.count));
    EXPECT_EQ(multiplier.outside, 0);
  }
}

} // namespace
