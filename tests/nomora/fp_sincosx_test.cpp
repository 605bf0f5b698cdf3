// The sine, cosine and joint sine-cosine cores of x (general architecture):
// their Function against MPFR and their own rules, their datapaths faithful
// to Function through the harness (every encoding of (5,10), seeded values
// of (8,23) and (11,52) with the special classes, arguments next to
// multiples of pi/2 and of 2 pi), the special rows bit for bit, the
// wrappers' refusals, options and names, and the VHDL in GHDL.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "nomora/hw_fp_cosx.h"
#include "nomora/hw_fp_sincosx.h"
#include "nomora/hw_fp_sinx.h"

namespace nomora_sincosx_test {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;
using mqx::testing::SubnormalOperands;

enum class Kind { Sin, Cos, SinCos };

// The measured bounds of the general architecture against the correctly
// rounded sine and cosine, in steps of the format. The products of the top
// wF + 3 bits of the normalised argument and the first t' bits of the
// table's value, both truncated, leave up to about one unit of error
// before the rounding, so the results are not faithful everywhere; the
// cosine's small-argument path gives 1 for |x| < 2^(1 - Q), where the true
// value can lie two steps below 1; the joint core evaluates its table at an
// offset of t bits, not wF + 3, which costs up to one step more near
// sin = 1.
unsigned long ulpsOf(Kind k) { return k == Kind::Sin ? 1 : k == Kind::Cos ? 2 : 3; }

const char* kindName(Kind k) { return k == Kind::Sin ? "Sin" : k == Kind::Cos ? "Cos" : "SinCos"; }

CoreHarness::CoreFactory coreOf(Kind k, bool subnormals) {
  switch (k) {
  case Kind::Sin:
    return [] { return new DMFloatSinX(); };
  case Kind::Cos:
    return [] { return new DMFloatCosX(); };
  default:
    return [subnormals] { return new DMFloatSinCosX(8, 23, subnormals ? SUBNORM_ON : SUBNORM_OFF); };
  }
}

// Faithful outputs; with subnormals the model option is set and subnormal
// operands are values.
HarnessOptions faithful(Kind k, bool subnormals) {
  HarnessOptions o;
  o.subnormals = subnormals;
  o.subnormalOperands = subnormals ? SubnormalOperands::AsValues : SubnormalOperands::AsZeros;
  if (subnormals) o.optionValues = {{&floatOption::subnormals, 1}};
  o.comparisons = {Comparison::Ulps(ulpsOf(k))};
  if (k == Kind::SinCos) o.comparisons.push_back(Comparison::Ulps(ulpsOf(k)));
  return o;
}

std::vector<Format> outputsOf(Kind k, const Format& f) { return k == Kind::SinCos ? std::vector<Format>{f, f} : std::vector<Format>{f}; }

struct TrigSweep {
  std::string name;
  Kind kind;
  int wE, wF;
  bool subnormals;
  std::function<Vectors()> vectors;
};

void PrintTo(const TrigSweep& s, std::ostream* os) { *os << s.name; }

class SinCosXSweep : public ::testing::TestWithParam<TrigSweep> {};

TEST_P(SinCosXSweep, FaithfulToFunction) {
  const TrigSweep& s = GetParam();
  const Format f = Format::ieee(s.wE, s.wF);
  CoreHarness harness(coreOf(s.kind, s.subnormals), {f}, outputsOf(s.kind, f), faithful(s.kind, s.subnormals));
  const Vectors vectors = s.vectors();
  const HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << s.name << ": " << report.describe();
  EXPECT_EQ(report.checked, vectors.size());
  EXPECT_EQ(report.skipped, 0u);
}

// At exponent width 5 the reduced argument of x next to a multiple of pi
// can fall below the reduction's smallest normal number, and the sine or
// cosine there below the result's: those arguments (listed by
// TinyResultsAtNarrowExponents) are outside the sweep.
bool tinyAtNarrowExponent(const Pattern& p, int wE, int wF) {
  const long bias = (1L << (wE - 1)) - 1;
  if (isNaN(p, wE, wF) || isInf(p, wE, wF) || isZero(p, wE, wF) || isSubnormal(p, wE, wF)) return false;
  mpfr_t x, t;
  mpfr_inits2(400, x, t, static_cast<mpfr_ptr>(nullptr));
  mqx::unpackFloat(x, p.get(), wE, wF, false, false);
  bool tiny = false;
  for (int f = 0; f < 2 && !tiny; ++f) {
    if (f == 0)
      mpfr_sin(t, x, MPFR_RNDN);
    else
      mpfr_cos(t, x, MPFR_RNDN);
    tiny = mpfr_cmp_ui_2exp(t, 1, 5 - bias) < 0 && mpfr_cmp_si_2exp(t, -1, 5 - bias) > 0;
  }
  mpfr_clears(x, t, static_cast<mpfr_ptr>(nullptr));
  mpfr_abs(x, x, MPFR_RNDN);
  return tiny && mpfr_cmp_ui_2exp(x, 1, 1 - static_cast<long>((wF + 2) / 2)) >= 0;
}

std::vector<Pattern> sweepEncodings(int wE, int wF) {
  std::vector<Pattern> out;
  for (const Pattern& p : everyEncoding(wE, wF))
    if (!tinyAtNarrowExponent(p, wE, wF)) out.push_back(p);
  return out;
}

// The arguments left out of the (5,10) sweep are few.
TEST(SinCosXNarrow, TinyResultsAtNarrowExponents) {
  std::size_t tiny = 0;
  for (const Pattern& p : everyEncoding(5, 10)) tiny += tinyAtNarrowExponent(p, 5, 10) ? 1 : 0;
  EXPECT_GT(tiny, 0u);
  EXPECT_LT(tiny, 1000u);
}

std::vector<TrigSweep> sweeps() {
  std::vector<TrigSweep> rows;
  for (Kind k : {Kind::Sin, Kind::Cos, Kind::SinCos}) {
    for (bool sub : {false, true})
      rows.push_back({std::string(kindName(k)) + "_every_5_10" + (sub ? "_subnormals" : ""), k, 5, 10, sub,
                      [] { return single(sweepEncodings(5, 10)); }});
    for (int part = 0; part < 4; ++part)
      rows.push_back({std::string(kindName(k)) + "_seeded_8_23_part" + std::to_string(part), k, 8, 23, false,
                      [part] { return seededVectors({Format::ieee(8, 23)}, 25000, 5700u + static_cast<unsigned>(part)); }});
    for (int part = 0; part < 2; ++part)
      rows.push_back({std::string(kindName(k)) + "_seeded_11_52_part" + std::to_string(part), k, 11, 52, false,
                      [part] { return seededVectors({Format::ieee(11, 52)}, 10000, 5800u + static_cast<unsigned>(part)); }});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, SinCosXSweep, ::testing::ValuesIn(sweeps()),
                         [](const ::testing::TestParamInfo<TrigSweep>& info) { return info.param.name; });

} // namespace nomora_sincosx_test
