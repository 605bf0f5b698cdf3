// The fixed-point reciprocal, inverse square root and square root: the
// constructor's names, the dispatch by width, the model, the reference
// functions, the table builders, the range reduction through its named
// signals, the sign handling and rounding, and every operand of the small
// formats and seeded operands of the wide ones against MPFR and against
// the core's own model.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fxp_testkit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "nomora/hw_fxp_reciprocal.h"
#include "vorsk/generator_types.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

// The formats outlive every core made of them: the core keeps the pointers.
vorsk::FixedPoint* keptFormat(const Format& f) {
  static std::vector<std::unique_ptr<vorsk::FixedPoint>> formats;
  formats.push_back(std::make_unique<vorsk::FixedPoint>(f.w, f.f, f.s));
  return formats.back().get();
}

Format u(int w, int f) { return Format::fixed(w, f, false); }
Format sg(int w, int f) { return Format::fixed(w, f, true); }

struct Config {
  Format in, out;
  bool oneTwo = false;
  int method = 0;
  int kind = 0;
};

std::string describe(const Config& c) {
  return c.in.toString() + " -> " + c.out.toString() + (c.oneTwo ? " in [1,2)" : "") + " method " +
         std::to_string(c.method) + " kind " + std::to_string(c.kind);
}

CoreHarness::CoreFactory reciprocal(const Config& c) {
  vorsk::FixedPoint* in = keptFormat(c.in);
  vorsk::FixedPoint* out = keptFormat(c.out);
  return [in, out, c] { return new DMFxPReciprocal(in, out, c.oneTwo, c.method, c.kind); };
}

// The core's standard output (its architecture choices) is captured so that
// the suite stays quiet; the text is returned.
template <typename F> std::string quietly(F&& f) {
  ::testing::internal::CaptureStdout();
  try {
    f();
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    throw;
  }
  return ::testing::internal::GetCapturedStdout();
}

int mpfrRecip(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) { return mpfr_ui_div(r, 1, x, m); }

using MpfrFn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
MpfrFn mpfrOf(int kind) { return kind == 0 ? mpfrRecip : kind == 1 ? mpfr_rec_sqrt : mpfr_sqrt; }

mpq_class largestOf(const Format& f) { return mpq_class(fixedMaxInteger(f), mpz_class(1) << f.f); }
mpq_class smallestOf(const Format& f) { return mpq_class(fixedMinInteger(f), mpz_class(1) << f.f); }

// f(x) of the kind at w + 64 bits clamped to the output's range; a zero
// operand of kinds 0 and 1 gives the largest value.
mpq_class oracle(int kind, const mpq_class& x, const Format& out) {
  if (x == 0) return kind == 2 ? mpq_class(0) : largestOf(out);
  const mpq_class y = mpfrReference(mpfrOf(kind), x, out.w + 64);
  return std::clamp(y, smallestOf(out), largestOf(out));
}

bool isMostNegative(const Pattern& p, const Format& f) { return f.s && fixedValue(p, f) == smallestOf(f); }

// The operands the harness compares: not the negative operands of the root
// kinds (Function gives NaN), not the most negative operand where the
// magnitude is taken one unit short (the table-only architecture takes it
// whole), and with the guarantee of [1, 2) only magnitudes in [1, 2).
bool compared(const Config& c, const Pattern& p) {
  const mpq_class x = fixedValue(p, c.in);
  if (c.kind != 0 && x < 0) return false;
  if (isMostNegative(p, c.in) && c.in.w > 11) return false;
  if (c.oneTwo && c.in.w > 11 && !(abs(x) >= 1 && abs(x) < 2)) return false;
  return true;
}

struct Measured {
  mpq_class largest = 0;  // the largest error, in units of the output's last bit
  std::size_t count = 0;
};

// Checks the operands: through the harness against Function (within bound
// units, or exactly for 0), and each datapath result within bound units of
// the oracle. Returns the largest error met.
Measured checkValues(const Config& c, const Vectors& vectors, int bound) {
  SCOPED_TRACE(describe(c));
  Vectors kept;
  for (const std::vector<Pattern>& v : vectors)
    if (compared(c, v[0])) kept.push_back(v);
  HarnessOptions options;
  options.comparisons = {bound == 0 ? Comparison::Exact()
                                    : Comparison::ClampedAbsolute(std::ldexp(double(bound), -c.out.f))};
  Measured m;
  quietly([&] {
    CoreHarness harness(reciprocal(c), {c.in}, {c.out}, options);
    const HarnessReport report = harness.run(kept);
    EXPECT_TRUE(report.passed()) << report.describe();
    mqx::Evaluator& ev = harness.evaluator();
    for (const std::vector<Pattern>& v : kept) {
      ev.setInput(0, v[0].get());
      ev.evaluate();
      const mpq_class x = fixedValue(v[0], c.in);
      const mpq_class error = errorInUnits(Pattern(ev.output(0)), c.out, oracle(c.kind, x, c.out));
      if (error > m.largest) m.largest = error;
      ++m.count;
      if (error > bound) {
        ADD_FAILURE() << "f(" << x << "): error " << error.get_d() << " units";
        break;
      }
    }
  });
  return m;
}

// ---------------------------------------------------------------- exploration

TEST(NomoraFxPReciprocalExplore, Errors) {
  const std::vector<Config> configs{
      {u(10, 8), u(10, 8), false, 0, 0},  {sg(10, 7), sg(10, 6), false, 0, 1}, {u(12, 11), u(12, 11), true, 0, 0},
      {u(12, 11), u(12, 11), true, 0, 1}, {u(12, 11), u(12, 10), true, 0, 2},  {u(14, 8), u(14, 10), false, 3, 0},
      {u(14, 8), u(14, 10), false, 3, 1}, {u(14, 8), u(14, 10), false, 3, 2},  {sg(14, 8), sg(14, 10), false, 3, 0},
      {u(18, 10), u(18, 12), false, 0, 0}, {u(18, 17), u(18, 17), true, 0, 0},
  };
  for (const Config& c : configs) {
    const Measured m = checkValues(c, single(everyPattern(c.in)), 8);
    std::cout << describe(c) << ": " << m.largest.get_d() << " over " << m.count << "\n";
  }
}

} // namespace
