// The fixed-point reciprocal, inverse square root and square root: the
// constructor's names, the dispatch by width, the model, the reference
// functions, the table builders, the range reduction through its named
// signals, the sign handling and rounding, and every operand of the small
// formats and seeded operands of the wide ones against MPFR and against
// the core's own model.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "fp_builder_test_support.h"
#include "fxp_testkit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/operator.h"
#include "nomora/fxp/hw_fxp_reciprocal.h"
#include "device/device.h"
#include "vorsk/generator_types.h"

namespace {

using namespace nomora_test;
using mqx::testing::Comparison;
using mqx::testing::CoreHarness;
using mqx::testing::HarnessOptions;
using mqx::testing::HarnessReport;

// A width w counts the whole word and f the bits below the point, so u(12, 8) has 4 integer bits
// and reaches 4095/256 = 15.99609375. In sg the sign bit is part of w: sg(12, 5) runs from -64 to
// 63.96875.
Format u(int w, int f) { return Format::fixed(w, f, false); }
Format sg(int w, int f) { return Format::fixed(w, f, true); }

// The rows fill this aggregate by position, and many stop early and rely on the defaults. Moving a
// member or adding one in the middle therefore changes what the rows mean, without an error
// wherever the types still convert.
struct Config {
  Format in, out;
  // With this flag the operand's magnitude is promised to lie in [1, 2), and the core leaves the
  // range reduction out. Operands outside that interval are dropped by compared().
  bool oneTwo = false;
  // The meaning depends on the width. For a 12 to 16-bit magnitude without the [1, 2) promise, 3
  // asks for the generic bipartite tables. From 25 to 32 bits, 0, 1 and 2 are Newton-Raphson,
  // Taylor and Halley, and 3 ends the process.
  int method = 0;
  // 0 is 1/x, 1 is 1/sqrt(x) and 2 is sqrt(x), the order that mpfrOf and oracle use.
  int kind = 0;
  // A device name for the architectures that weigh memories ("" none).
  const char* device = "";
};

// Text for failure traces. The device is not in it, so tests that loop over devices put the
// device's name in front themselves.
std::string describe(const Config& c) {
  return c.in.toString() + " -> " + c.out.toString() + (c.oneTwo ? " in [1,2)" : "") + " method " +
         std::to_string(c.method) + " kind " + std::to_string(c.kind);
}

// The formats are looked up once, when the factory is made, so all cores of one factory are given
// the same two format pointers. The row itself is captured by value, which lets the factory
// outlive the caller's Config.
CoreHarness::CoreFactory reciprocal(const Config& c) {
  vorsk::FixedPoint* in = keptFormat(c.in);
  vorsk::FixedPoint* out = keptFormat(c.out);
  return [in, out, c] { return new DMFxPReciprocal(in, out, c.oneTwo, c.method, c.kind); };
}

// The core's standard output (its architecture choices) is captured so that
// the suite stays quiet; the text is returned.
template <typename F> std::string quietly(F&& f) {
  ::testing::internal::CaptureStdout();
  // The capture has to end on the throwing path too. GoogleTest permits a single stdout capture at
  // a time, so one left open would abort the next call; the refusal test throws through here once
  // per row. For the same reason calls of this function must not be nested.
  try {
    f();
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    // The rethrow keeps the original exception type, which the refusal test catches as
    // OSRLAException.
    throw;
  }
  return ::testing::internal::GetCapturedStdout();
}

// Gives 1/x the signature that mpfr_rec_sqrt and mpfr_sqrt already have, so that one function
// pointer type serves the three kinds.
int mpfrRecip(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) { return mpfr_ui_div(r, 1, x, m); }

using MpfrFn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
// A kind other than 0 or 1 falls through to the square root, so a mistyped kind in a row is not
// noticed here.
MpfrFn mpfrOf(int kind) { return kind == 0 ? mpfrRecip : kind == 1 ? mpfr_rec_sqrt : mpfr_sqrt; }

// integer 2^-f, canonical.
mpq_class onGrid(const mpz_class& integer, int f) {
  // GMP's rational comparisons expect canonical fractions: 4 with f = 3 is stored as 4/8 and has
  // to become 1/2 before it is compared. f must not be negative, since it is used as a shift
  // count.
  mpq_class v(integer, mpz_class(1) << f);
  v.canonicalize();
  return v;
}

// For u(12, 8) this is 4095/256, and for sg(12, 6) it is 2047/64 = 31.984375. It is the value that
// results saturate to at the top.
mpq_class largestOf(const Format& f) {
  mpq_class v(fixedMaxInteger(f), mpz_class(1) << f.f);
  v.canonicalize();
  return v;
}
// For sg(12, 5) this is -2048/32 = -64. Its absolute value is one unit larger than the format's
// largest value, which is why the most negative operand needs special care throughout these tests.
mpq_class smallestOf(const Format& f) {
  mpq_class v(fixedMinInteger(f), mpz_class(1) << f.f);
  v.canonicalize();
  return v;
}

// f(x) of the kind at w + 64 bits clamped to the output's range; a zero
// operand of kinds 0 and 1 gives the largest value.
mpq_class oracle(int kind, const mpq_class& x, const Format& out) {
  // Zero is taken out first because 1/0 is infinite and has no rational value. A negative x of a
  // root kind would give NaN, which has none either, so callers must filter those operands before
  // they come here.
  if (x == 0) return kind == 2 ? mpq_class(0) : largestOf(out);
  // The 64 extra bits put the reference's own rounding far below a unit of the output, so the
  // comparison with half a unit or one unit is decided by the core's result.
  const mpq_class y = mpfrReference(mpfrOf(kind), x, out.w + 64);
  // Clamping comes before any rounding by the callers. With u(12, 10) the operand 0.03125 has the
  // reciprocal 32, which becomes 4095/1024. A negative reciprocal with an unsigned output is
  // raised to the format's smallest value.
  return std::clamp(y, smallestOf(out), largestOf(out));
}

// The sign flag is tested first, since otherwise the zero of an unsigned format, its smallest
// value, would count as a most negative operand.
bool isMostNegative(const Pattern& p, const Format& f) { return f.s && fixedValue(p, f) == smallestOf(f); }

// The operands the harness compares: not the negative operands of the root
// kinds (Function gives NaN), not the most negative operand where the
// magnitude is taken one unit short (the table-only architecture takes it
// whole), and with the guarantee of [1, 2) only magnitudes in [1, 2).
bool compared(const Config& c, const Pattern& p) {
  // The filter runs before the harness and the oracle see an operand, so both passes of
  // checkValues work on the same set.
  const mpq_class x = fixedValue(p, c.in);
  if (c.kind != 0 && x < 0) return false;
  // The limit is the full width, sign bit included: 11 bits is the widest operand that gets the
  // table-only architecture. In sg(14, 8) the operand dropped here is -32, which the datapath
  // treats as 31.99609375; a test further down checks it separately.
  if (isMostNegative(p, c.in) && c.in.w > 11) return false;
  // The interval is half open on both signs: -1 is kept, 2 and -2 are not.
  if (c.oneTwo && !(abs(x) >= 1 && abs(x) < 2)) return false;
  return true;
}

struct Measured {
  // Kept as an exact rational, so comparing it with a bound brings in no rounding of its own; it
  // turns into a double only for the test report.
  mpq_class largest = 0;  // the largest error, in units of the output's last bit
  // Callers check this count, because a filter that dropped all operands would otherwise let a
  // test pass without testing anything.
  std::size_t count = 0;
};

// Checks the operands: through the harness against Function (within bound
// units, or exactly for 0), and each datapath result within bound units of
// the oracle (half a unit for 0). Returns the largest error met.
Measured checkValues(const Config& c, const Vectors& vectors, int bound) {
  // Two independent checks run on one harness: harness.run compares the datapath with the core's
  // own Function, and the loop after it compares the datapath with MPFR. An error shared by
  // Function and the datapath passes the first and is met by the second.
  SCOPED_TRACE(describe(c));
  Vectors kept;
  for (const std::vector<Pattern>& v : vectors)
    if (compared(c, v[0])) kept.push_back(v);
  HarnessOptions options;
  // The harness compares absolute values, so the bound in units is scaled by the output's last
  // place: 1 unit with 8 fraction bits is 0.00390625.
  options.comparisons = {bound == 0 ? Comparison::Exact()
                                    : Comparison::ClampedAbsolute(std::ldexp(double(bound), -c.out.f))};
  // An empty name leaves the options without a device. That matters for the full-range bipartite
  // tables, which refuse to build when they have none.
  if (*c.device) options.device = device::deviceFactory.GetDevice(c.device, "", "fast", "auto");
  Measured m;
  // Construction stays inside the capture because the core prints its choices while it is
  // expanded.
  quietly([&] {
    CoreHarness harness(reciprocal(c), {c.in}, {c.out}, options);
    const HarnessReport report = harness.run(kept);
    EXPECT_TRUE(report.passed()) << report.describe();
    // The same built circuit is used again here, now driven one operand at a time.
    mqx::Evaluator& ev = harness.evaluator();
    for (const std::vector<Pattern>& v : kept) {
      ev.setInput(0, v[0].get());
      ev.evaluate();
      const mpq_class x = fixedValue(v[0], c.in);
      const mpq_class error = errorInUnits(Pattern(ev.output(0)), c.out, oracle(c.kind, x, c.out));
      // The maximum is updated before the bound is judged, so the recorded error includes the
      // operand that fails.
      if (error > m.largest) m.largest = error;
      ++m.count;
      // An exact row is the correctly rounded value: within half a unit.
      if (bound == 0 ? error > mpq_class(1, 2) : error > bound) {
        ADD_FAILURE() << "f(" << x << "): error " << error.get_d() << " units";
        // One miss ends the loop, so a broken table gives one readable failure and not thousands.
        // The count then covers just the operands seen up to that point.
        break;
      }
    }
  });
  return m;
}


// The value the node of that name (the unit "dut_<name>") drives, its raw
// bits read in the format given.
mpq_class named(CoreHarness& harness, const std::string& name, const Format& format) {
  // Used where a test wants other units than the node's own: "y" read with no fraction bits gives
  // the magnitude as an integer. The evaluator must have been run for the operand of interest,
  // since the net's present value is what is read.
  for (CFuncUnit* unit : harness.model().GetFuncUnits())
    if (unit->GetName() == "dut_" + name)
      if (auto* op = dynamic_cast<COperator*>(unit))
        return fixedValue(Pattern(harness.evaluator().net(op->GetResultNet(0))), format);
  // The failure is not fatal, so the caller goes on with 0 and may report a second mismatch that
  // comes from the missing node.
  ADD_FAILURE() << "no node " << name;
  return 0;
}

// The same in the node's own result format.
mpq_class named(CoreHarness& harness, const std::string& name) {
  // Fits signals whose width and sign the core chooses, such as the exponents, where the test
  // should not repeat that choice.
  for (CFuncUnit* unit : harness.model().GetFuncUnits())
    if (unit->GetName() == "dut_" + name)
      if (auto* op = dynamic_cast<COperator*>(unit))
        return fixedValue(Pattern(harness.evaluator().net(op->GetResultNet(0))), op->resultFormat(0));
  ADD_FAILURE() << "no node " << name;
  return 0;
}

// Unlike named(), this accepts a unit of whatever type and reports no failure, because the absence
// of a node is often the expected answer.
bool hasNode(CoreHarness& harness, const std::string& name) {
  for (CFuncUnit* unit : harness.model().GetFuncUnits())
    if (unit->GetName() == "dut_" + name) return true;
  return false;
}

// The costs of memories differ between devices and decide which full-range architecture is built,
// so rows that expect a certain choice depend on this name.
const char* const kDevice = "Helvane 10";

device::Device* deviceNamed(const char* name) { return device::deviceFactory.GetDevice(name, "", "fast", "auto"); }

// Makes the core in a harness (its output captured) and returns the text.
std::string made(const Config& c, std::unique_ptr<CoreHarness>& harness, DMFxPReciprocal** core = nullptr) {
  // Options are filled before the harness is made, since the core looks for its device while the
  // harness builds it.
  HarnessOptions options;
  if (*c.device) options.device = deviceNamed(c.device);
  // The harness offers the core through a factory, so the factory below is the place to keep hold
  // of the pointer. Tests read it while their harness is still alive.
  DMFxPReciprocal* last = nullptr;
  const CoreHarness::CoreFactory make = reciprocal(c);
  const std::string out = quietly([&] {
    // This replaces, and so destroys, a harness the caller's pointer still held. The factory
    // refers to locals of this function and may therefore run just while the harness is being
    // constructed.
    harness = std::make_unique<CoreHarness>(
        [&] {
          // The inner factory returns a base pointer, and the cast recovers the class whose public
          // members the tests read.
          auto* r = dynamic_cast<DMFxPReciprocal*>(make());
          last = r;
          return r;
        },
        std::vector<Format>{c.in}, std::vector<Format>{c.out}, options);
  });
  if (core != nullptr) *core = last;
  return out;
}

// ---------------------------------------------------------------- construction and dispatch

TEST(NomoraFxPReciprocal, TheConstructorsMethodNameAndDerivedMembers) {
  // The constructor names a method from the full width before anything is built; decompose may
  // replace the name later. sg(17, 8) is called "table and multiplication" here, while the
  // dispatch test shows bipartite tables built for it, because the dispatch goes by its 16-bit
  // magnitude.
  struct Row {
    const char* what;
    Format in;
    int method;
    const char* name;
  };
  const std::vector<Row> rows{
      {"11 bits", u(11, 8), 0, "tables"},
      {"12 bits", u(12, 8), 2, "bipartite tables"},
      {"16 bits", u(16, 8), 1, "bipartite tables"},
      {"17 bits, signed too (a plain 16)", sg(17, 8), 0, "table and multiplication"},
      {"24 bits", u(24, 8), 3, "table and multiplication"},
      {"25 bits, method 0", u(25, 8), 0, "bipartite tables + newton-rapshon"},
      {"32 bits, method 1", u(32, 8), 1, "taylor"},
      {"28 bits, method 2", u(28, 8), 2, "halley"},
      {"28 bits, method 5", u(28, 8), 5, ""},
      {"33 bits", u(33, 8), 0, ""},
  };
  for (const Row& r : rows) {
    // The output sg(14, 6) gives 8 integer bits, sign included, which is the m_outInt expected
    // below. Input and output use different fractions, so swapped members would show.
    const DMFxPReciprocal core(keptFormat(r.in), keptFormat(sg(14, 6)), false, r.method, 1);
    EXPECT_EQ(core.getMethod(), r.name) << r.what;
    EXPECT_EQ(core.m_inFrac, 8) << r.what;
    EXPECT_EQ(core.m_inInt, r.in.w - 8) << r.what;
    EXPECT_EQ(core.m_outFrac, 6) << r.what;
    EXPECT_EQ(core.m_outInt, 8) << r.what;
    // True is the state right after construction. The dispatch test finds false after building for
    // the rows that do not take the generic tables.
    EXPECT_TRUE(core.m_genericBipartite) << r.what;
  }
  const char* names[] = {"reciprocal", "reciprocalSqrt", "sqrt"};
  for (int kind = 0; kind <= 2; ++kind) {
    // Method 3 on 12 bits still gives the plain name "bipartite tables", since between 12 and 16
    // bits the constructor's name does not depend on the method.
    DMFxPReciprocal core(keptFormat(u(12, 8)), keptFormat(u(12, 8)), true, 3, kind);
    EXPECT_EQ(core.m_functionName, names[kind]);
    const DMFxPReciprocal copy(core);
    EXPECT_EQ(copy.m_inFormat, core.m_inFormat);
    EXPECT_EQ(copy.m_outFormat, core.m_outFormat);
    EXPECT_EQ(copy.m_functionName, names[kind]);
    EXPECT_EQ(copy.getMethod(), "bipartite tables");
    // The target starts with 20-bit formats and kind 0, so matching formats afterwards can come
    // only from the assignment.
    DMFxPReciprocal assigned(keptFormat(u(20, 8)), keptFormat(u(20, 8)), false, 0, 0);
    assigned = core;
    EXPECT_EQ(assigned.m_outFormat, core.m_outFormat);
    EXPECT_EQ(assigned.m_function, kind);
  }
}

// The architecture decompose builds, by width and sign, flag and method:
// its name afterwards, whether the range reduction is built and whether
// the generic bipartite tables were chosen.
TEST(NomoraFxPReciprocal, DispatchByWidthFlagAndMethod) {
  // The limits use two measures. Table-only goes up to 11 bits of full width, sign included: the
  // 12-bit signed format of the range-reduction tests is already past it. The later limits go by
  // the magnitude: sg(17, 8) has 16 bits and takes bipartite tables, u(17, 8) has 17 and takes the
  // multiplication.
  struct Row {
    const char* what;
    Config c;
    const char* name;
    bool rangeReduction;
    bool generic;
    const char* node;  // a node of the architecture
  };
  const std::vector<Row> rows{
      {"11 bits: table only", {u(11, 8), u(11, 8), false, 3, 0}, "tables", false, false, "reciprocal"},
      {"11 bits signed in [1, 2): table only", {sg(11, 9), sg(11, 9), true, 0, 1}, "tables", false, false,
       "reciprocalSqrt"},
      {"12 bits in [1, 2): bipartite", {u(12, 11), u(12, 11), true, 3, 0}, "bipartite tables", false, false,
       "a0Table"},
      {"12 bits, method 3: generic bipartite", {u(12, 8), u(12, 8), false, 3, 2}, "bipartite tables", true, true,
       "a0Table"},
      {"12 bits, method 0: full range", {u(12, 8), u(12, 8), false, 0, 0, kDevice}, "bipartite tables", false, false,
       "a0Table"},
      {"16 bits unsigned, method 3: generic", {u(16, 8), u(16, 8), false, 3, 1}, "bipartite tables", true, true,
       "a1Table"},
      {"17 bits signed, method 3: generic", {sg(17, 8), sg(17, 8), false, 3, 0}, "bipartite tables", true, true,
       "a1Table"},
      {"17 bits signed in [1, 2): bipartite", {sg(17, 15), sg(17, 15), true, 3, 0}, "bipartite tables", false, false,
       "a1Table"},
      {"17 bits unsigned: table and multiplication", {u(17, 8), u(17, 8), false, 3, 0}, "table and multiplication",
       true, false, "cPrimeTableOut"},
      {"18 bits signed in [1, 2): table and multiplication", {sg(18, 16), sg(18, 16), true, 0, 0},
       "table and multiplication", false, false, "cPrimeTableOut"},
      {"24 bits: table and multiplication", {u(24, 12), u(24, 12), false, 0, 0}, "table and multiplication", true,
       false, "cPrimeTableOut"},
      {"25 bits, method 0", {u(25, 12), u(25, 12), false, 0, 0}, "bipartite + Newton-Raphson", true, false,
       "xMultInitApproxFull"},
      {"32 bits in [1, 2), method 1", {u(32, 31), u(32, 31), true, 1, 0}, "Taylor", false, false, "xHatTableOut"},
      {"32 bits signed, method 2", {sg(32, 16), sg(32, 16), false, 2, 0}, "Halley", true, false, "xMultX0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<CoreHarness> harness;
    DMFxPReciprocal* core = nullptr;
    made(r.c, harness, &core);
    // A fatal assertion, because the lines after it dereference the pointer.
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->getMethod(), r.name);
    EXPECT_EQ(core->m_genericBipartite, r.generic);
    // The leading-zero counter stands for the front end of the range reduction, and one of two
    // final nodes stands for its back end. Both are checked, so a design with just one half of it
    // fails.
    EXPECT_EQ(hasNode(*harness, "leadingZeros"), r.rangeReduction);
    EXPECT_EQ(hasNode(*harness, "resultFinal") || hasNode(*harness, "resultFinalComp"), r.rangeReduction);
    EXPECT_TRUE(hasNode(*harness, r.node));
    // The result's bit select carries the core's pattern.
    bool select = false;
    // rfind with position 0 tests for a prefix. The rest of the name is a generated identifier
    // that the test does not fix.
    for (CFuncUnit* unit : harness->model().GetFuncUnits())
      select = select || unit->GetName().rfind("dut_fxpRecip_uid", 0) == 0;
    EXPECT_TRUE(select);
  }
}

using NomoraFxPReciprocalDeathTest = ::testing::Test;

// The threadsafe style runs the test binary again for the dying statement, so the child process
// starts from a clean state. The text is matched against standard error, which quietly() does not
// capture.
TEST(NomoraFxPReciprocalDeathTest, InputsWiderThan32BitsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::unique_ptr<CoreHarness> harness;
        made({u(33, 8), u(16, 8)}, harness);
      },
      ::testing::ExitedWithCode(100),
      "FixedPoint reciprocal. Cannot build a vaild architecture from the input specifications");
}

// Method 3 is valid for narrower operands, where it picks the generic tables, but from 25 to 32
// bits the number selects one of three refinements and 3 names none of them.
TEST(NomoraFxPReciprocalDeathTest, AMethodOutside0To2EndsTheLargePrecisionBranch) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::unique_ptr<CoreHarness> harness;
        made({u(28, 8), u(28, 8), false, 3, 0}, harness);
      },
      ::testing::ExitedWithCode(100), "Large precision branch with invalid branch Id.");
}

// The architecture is called directly because the normal dispatch sends a 7-bit operand to the
// plain table, so this limit could not be reached that way.
TEST(NomoraFxPReciprocalDeathTest, TheBipartiteTablesTakeAtLeast8Bits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        OneUnitModel m(new DMFxPReciprocal(keptFormat(u(7, 6)), keptFormat(u(7, 6)), true, 0, 0), u(7, 6), {u(7, 6)});
        auto* core = dynamic_cast<DMFxPReciprocal*>(m.unit->GetCore());
        vorsk::FixedPoint type(7, 6, false);
        vorsk::Signal* x = m.model->AddInputPort("x7", &type);
        const vorsk::FixedPoint p(8, 7, false);
        core->archBipartiteInputInOneTwo(x, nullptr, &DMFxPReciprocal::funcReciprocal,
                                         &DMFxPReciprocal::funcReciprocalDerived, p, "r", true);
      },
      ::testing::ExitedWithCode(100), "wIn>=8.*Fixed-Point Reciprocal branch 2 with x in \\[1,2\\) requires input >=8 bits");
}

// What the core cannot serve is refused before any port is detached.
TEST(NomoraFxPReciprocal, RefusesWhatItCannotServe) {
  // The port formats stand apart from the core's own formats, so that a row can connect a 13-bit
  // port to a core made for 12 bits.
  struct Row {
    const char* what;
    Config c;
    Format inPort, outPort;
    const char* text;
  };
  // The two seed rows follow from seedWidth: a 12-bit result needs a 7-bit Newton-Raphson seed and
  // a 17-bit result a 7-bit Halley seed, both one bit below the 8 that the bipartite tables take.
  // The row in [1, 2) fails because 14 bits need 13 fraction bits, not 8.
  const std::vector<Row> rows{
      {"an input port of another width", {u(12, 8), u(12, 8), false, 3, 0}, u(13, 8), u(12, 8),
       "the input port has 13 bits where the core's operand format (12,8,u) has 12"},
      {"an output port of another width", {u(12, 8), u(12, 8), false, 3, 0}, u(12, 8), u(10, 8),
       "the output port has 10 bits where the core's result format (12,8,u) has 12"},
      {"kind 1 on the full-range bipartite tables", {u(14, 8), u(14, 8), false, 0, 1, kDevice}, u(14, 8), u(14, 8),
       "function kind 1 (reciprocalSqrt) on a 14-bit operand takes the full-range bipartite tables"},
      {"kind 2 on the table and multiplication", {u(20, 8), u(20, 8), false, 0, 2}, u(20, 8), u(20, 8),
       "function kind 2 (sqrt) on a 20-bit operand takes the table and multiplication"},
      {"kind 1 on the large precisions", {u(28, 27), u(28, 27), true, 1, 1}, u(28, 27), u(28, 27),
       "function kind 1 (reciprocalSqrt) on a 28-bit operand takes the large-precision refinement"},
      {"the full-range tables without a device", {u(14, 8), u(14, 8), false, 0, 0}, u(14, 8), u(14, 8),
       "weigh their memories on the unit's device, and the model has none"},
      {"a Newton-Raphson seed of 7 bits", {u(28, 27), u(12, 11), true, 0, 0}, u(28, 27), u(12, 11),
       "the seed of the Newton-Raphson method for a 12-bit result has 7 bits"},
      {"a Halley seed of 7 bits", {u(28, 27), u(17, 16), true, 2, 0}, u(28, 27), u(17, 16),
       "the seed of the Halley method for a 17-bit result has 7 bits"},
      {"an operand in [1, 2) without the integer bit on top", {u(14, 8), u(14, 8), true, 0, 0}, u(14, 8), u(14, 8),
       "an operand in [1, 2) needs the magnitude's top bit as its integer bit (13 fraction bits)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Reaching the line after the construction is itself a failure, so a core that accepts one of
    // these configurations cannot pass unnoticed.
    try {
      quietly([&] {
        HarnessOptions options;
        if (*r.c.device) options.device = deviceNamed(r.c.device);
        CoreHarness harness(reciprocal(r.c), {r.inPort}, {r.outPort}, options);
      });
      ADD_FAILURE() << "built";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
      // A substring is compared, which leaves the wording around it free while the widths, formats
      // and kind in the message stay fixed.
      EXPECT_NE(e.getMessage().find(r.text), std::string::npos) << e.getMessage();
    }
  }
  // Ports of another signedness and fraction count are served: the datapath
  // follows the constructor's formats.
  const Config c{sg(10, 6), sg(10, 6)};
  // Both ports keep the 10 bits of the core's formats and differ in sign and fraction. This marks
  // the border of the check above: a wrong width is refused, another interpretation of the same
  // bits is not.
  OneUnitModel m(reciprocal(c)(), u(10, 2), {u(10, 9)});
  quietly([&] { m.unit->Expand(); });
  bool bound = false;
  for (CFuncUnit* unit : m.model->GetFuncUnits()) bound = bound || unit->GetName().rfind("dut_fxpRecip_uid", 0) == 0;
  EXPECT_TRUE(bound);
}

// ---------------------------------------------------------------- model and reference functions

TEST(NomoraFxPReciprocal, FunctionIsTheCorrectlyRoundedFunction) {
  // The zeros and negative values are here for their special results, the others for rounding. 0.1
  // and 1e-3 have no exact binary form; what counts is that Function and MPFR start from the same
  // stored value.
  const std::vector<double> operands{0.0, -0.0, 1.0, 1.5, 3.0, 0.1, 1e-3, 7.25, -2.0, -0.75};
  for (int kind = 0; kind <= 2; ++kind)
    for (unsigned precision : {8u, 24u, 53u, 113u})
      for (mpfr_rnd_t rounding : {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU, MPFR_RNDZ})
        for (double v : operands) {
          DMFxPReciprocal core(keptFormat(u(12, 8)), keptFormat(u(12, 8)), false, 0, kind);
          // 64 bits hold a double exactly, so the only rounding tested is the one Function does to
          // the requested precision.
          NumValue x(NumValue::allocateMPFR(64));
          mpfr_set_d(x.fp, v, MPFR_RNDN);
          std::vector<NumValue> out;
          core.Function(out, {x}, {precision}, {rounding}, false);
          ASSERT_EQ(out.size(), 1u);
          mpfr_t expected;
          mpfr_init2(expected, precision);
          mpfrOf(kind)(expected, x.fp, rounding);
          // mpfr_equal_p is false as soon as one side is NaN, so the negative operands of the root
          // kinds need the second condition.
          EXPECT_TRUE(mpfr_equal_p(out[0].fp, expected) || (mpfr_nan_p(out[0].fp) && mpfr_nan_p(expected)))
              << "kind " << kind << " of " << v;
          // The result's precision has to come from the request, not from the operand's 64 bits.
          EXPECT_EQ(mpfr_get_prec(out[0].fp), static_cast<mpfr_prec_t>(precision));
          EXPECT_EQ(out[0].flag, 0);
          // Negative zero is left out because 1/-0 is minus infinity in MPFR; the general
          // comparison above already covers it.
          if (v == 0.0 && !std::signbit(v) && kind == 0) {
            EXPECT_TRUE(mpfr_inf_p(out[0].fp) && mpfr_sgn(out[0].fp) > 0);
          }
          // -0.0 is not below 0.0, so it does not come here. Its square root is -0 and not NaN.
          if (v < 0.0 && kind != 0) {
            EXPECT_TRUE(mpfr_nan_p(out[0].fp));
          }
          mpfr_clear(expected);
          // Both numbers were allocated through NumValue and go back through it, while the locally
          // initialised one is cleared directly.
          NumValue::releaseMPFR(out[0].fp);
          NumValue::releaseMPFR(x.fp);
        }
  // With the guarantee of [1, 2) the magnitudes outside it carry no result.
  DMFxPReciprocal core(keptFormat(sg(12, 10)), keptFormat(sg(12, 10)), true, 0, 0);
  // The second value is the flag expected from Function, 1 meaning that the operand lies outside
  // the promise. 1 and -1 belong to the interval, 2 and -2 do not, and zero is outside as well.
  for (const auto& [v, flag] : std::vector<std::pair<double, int>>{
           {1.0, 0}, {1.999, 0}, {-1.5, 0}, {-1.0, 0}, {0.999, 1}, {2.0, 1}, {-2.0, 1}, {0.0, 1}, {-0.5, 1}}) {
    NumValue x(NumValue::allocateMPFR(24));
    mpfr_set_d(x.fp, v, MPFR_RNDN);
    std::vector<NumValue> out;
    core.Function(out, {x}, {24}, {MPFR_RNDN}, false);
    EXPECT_EQ(out.at(0).flag, flag) << v;
    NumValue::releaseMPFR(out[0].fp);
    NumValue::releaseMPFR(x.fp);
  }
}

// Each expected lambda repeats the operations in the same order and at the same precision. That is
// needed for exact equality: squaring a rounded 1/x can differ in the last bit from rounding 1/x^2
// once.
TEST(NomoraFxPReciprocal, TheReferenceFunctions) {
  using RefFunc = DMFxPReciprocal::RefFunc;
  struct Row {
    const char* what;
    RefFunc f;
    std::function<void(mpfr_ptr, mpfr_srcptr)> expected;
  };
  const std::vector<Row> rows{
      {"1/x", &DMFxPReciprocal::funcReciprocal, [](mpfr_ptr r, mpfr_srcptr x) { mpfr_ui_div(r, 1, x, MPFR_RNDN); }},
      {"-(1/x)^2", &DMFxPReciprocal::funcReciprocalDerived,
       [](mpfr_ptr r, mpfr_srcptr x) {
         mpfr_ui_div(r, 1, x, MPFR_RNDN);
         mpfr_sqr(r, r, MPFR_RNDN);
         mpfr_neg(r, r, MPFR_RNDN);
       }},
      {"1/sqrt(x)", &DMFxPReciprocal::funcReciprocalSquareRoot,
       [](mpfr_ptr r, mpfr_srcptr x) { mpfr_rec_sqrt(r, x, MPFR_RNDN); }},
      {"-1/(2 x sqrt(x))", &DMFxPReciprocal::funcReciprocalSquareRootDerived,
       [](mpfr_ptr r, mpfr_srcptr x) {
         mpfr_sqrt(r, x, MPFR_RNDN);
         mpfr_mul(r, r, x, MPFR_RNDN);
         mpfr_mul_ui(r, r, 2, MPFR_RNDN);
         mpfr_si_div(r, -1, r, MPFR_RNDN);
       }},
      {"sqrt(x)", &DMFxPReciprocal::funcSquareRoot, [](mpfr_ptr r, mpfr_srcptr x) { mpfr_sqrt(r, x, MPFR_RNDN); }},
      {"1/(2 sqrt(x))", &DMFxPReciprocal::funcSquareRootDerived,
       [](mpfr_ptr r, mpfr_srcptr x) {
         mpfr_rec_sqrt(r, x, MPFR_RNDN);
         mpfr_div_2ui(r, r, 1, MPFR_RNDN);
       }},
  };
  DMFxPReciprocal core(keptFormat(u(12, 8)), keptFormat(u(12, 8)), false, 0, 0);
  for (const Row& row : rows)
    for (int precision : {10, 40, 200})
      for (double v : {1.0, 1.25, 1.9990234375, 0.375, 300.5}) {
        mpfr_t x, got, want;
        mpfr_init2(x, 64);
        // got is handed over uninitialised. The reference function initialises it at the requested
        // precision, and the caller has to clear it, as is done below.
        mpfr_set_d(x, v, MPFR_RNDN);
        (core.*row.f)(got, x, precision);
        mpfr_init2(want, precision);
        row.expected(want, x);
        EXPECT_EQ(mpfr_get_prec(got), precision) << row.what;
        EXPECT_TRUE(mpfr_equal_p(got, want)) << row.what << " of " << v;
        // And near the true value: within a few units of the precision.
        const double exact = mpfr_get_d(want, MPFR_RNDN);
        // The allowed relative error is 4 * 2^-precision. At 200 bits that is far finer than a
        // double, so there the two converted values have to be equal.
        EXPECT_NEAR(mpfr_get_d(got, MPFR_RNDN), exact, std::fabs(exact) * std::ldexp(4.0, -precision));
        mpfr_clear(x);
        mpfr_clear(got);
        mpfr_clear(want);
      }
}

// ---------------------------------------------------------------- table only

TEST(NomoraFxPReciprocal, TheGenericTableEntryByEntry) {
  // The table's address is the operand's raw bit pattern, so in a signed format the upper half of
  // the addresses holds the negative operands: in sg(8, 4) address 240 is 240 - 256 = -16 units,
  // which is -1.
  struct Row {
    const char* what;
    Format x, y;
    int kind;
  };
  const std::vector<Row> rows{
      {"unsigned 1/x", u(8, 7), u(8, 7), 0},         {"signed 1/x", sg(8, 4), sg(9, 5), 0},
      {"signed 1/sqrt(x)", sg(8, 4), sg(8, 6), 1},   {"signed sqrt(x)", sg(9, 3), sg(8, 4), 2},
      {"unsigned sqrt(x)", u(10, 10), u(10, 9), 2},  {"signed 1/x to unsigned", sg(8, 4), u(8, 4), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DMFxPReciprocal core(keptFormat(r.x), keptFormat(r.y), false, 0, r.kind);
    const DMFxPReciprocal::RefFunc fs[] = {&DMFxPReciprocal::funcReciprocal, &DMFxPReciprocal::funcReciprocalSquareRoot,
                                           &DMFxPReciprocal::funcSquareRoot};
    std::vector<simulation::MPZ> table;
    core.getTableDataGeneric(table, *keptFormat(r.x), *keptFormat(r.y), fs[r.kind], MPFR_RNDN);
    // One entry for each pattern of the operand, 256 for 8 bits. Too small a table would make the
    // loop below skip addresses, hence the fatal check.
    ASSERT_EQ(table.size(), std::size_t(1) << r.x.w);
    for (std::size_t i = 0; i < table.size(); ++i) {
      // The index becomes a bit pattern first and is then read in the operand's format, which is
      // what the hardware does with its address.
      const mpq_class x = fixedValue(Pattern(static_cast<simulation::SINT>(i)), r.x);
      mpz_class expected;
      if (r.kind != 0 && x < 0)
        expected = 0;  // NaN passes both bounds and converts to 0
      else
        expected = roundToGrid(oracle(r.kind, x, r.y), r.y.f, Rounding::NearestEven);
      EXPECT_EQ(mpz_class(table[i].get()), expected) << "address " << i << ", x = " << x;
    }
  }
  // 8 bits, 7 fraction bits: zero saturates, 1 is 1.
  DMFxPReciprocal core(keptFormat(u(8, 7)), keptFormat(u(8, 7)), false, 0, 0);
  std::vector<simulation::MPZ> table;
  core.getTableDataGeneric(table, *keptFormat(u(8, 7)), *keptFormat(u(8, 7)), &DMFxPReciprocal::funcReciprocal,
                           MPFR_RNDN);
  // 1/0 saturates at 255, the largest 8-bit entry, which stands for 255/128. Address 128 is the
  // operand 1.0 and its entry 128 is again 1.0.
  EXPECT_EQ(mpz_class(table[0].get()), 255);
  EXPECT_EQ(mpz_class(table[128].get()), 128);
  // A signed 1/x: negative entries reach the table as they are.
  std::vector<simulation::MPZ> signedTable;
  // Entries are signed integers here and are not masked to the output width, unlike the A1 table
  // of the bipartite architecture further down.
  core.getTableDataGeneric(signedTable, *keptFormat(sg(8, 4)), *keptFormat(sg(8, 6)), &DMFxPReciprocal::funcReciprocal,
                           MPFR_RNDN);
  EXPECT_EQ(mpz_class(signedTable[255].get()), -128);  // 1/(-1/16) clamped at -2
  EXPECT_EQ(mpz_class(signedTable[240].get()), -64);   // 1/(-1) = -1
}

TEST(NomoraFxPReciprocal, TableFormats) {
  const auto P = [](long v) { return simulation::MPZ(static_cast<simulation::SINT>(v)); };
  // An empty vector gives 0. For a filled one the search must not start from 0, or the
  // all-negative vector below would give 0 and not -2.
  EXPECT_EQ(mpz_class(DMFxPReciprocal::getMaxMPZInVector({}).get()), 0);
  EXPECT_EQ(mpz_class(DMFxPReciprocal::getMaxMPZInVector({P(3), P(300), P(-7), P(299)}).get()), 300);
  EXPECT_EQ(mpz_class(DMFxPReciprocal::getMaxMPZInVector({P(-3), P(-2)}).get()), -2);
  // The caller owns the returned format. Its width fits the largest entry: 300 lies between 256
  // and 511 and takes 9 bits, while the fraction count is passed through.
  const std::unique_ptr<vorsk::FixedPoint> f(DMFxPReciprocal::getOutputFormat({P(3), P(300), P(17)}, 11));
  EXPECT_EQ(f->width(), 9);
  EXPECT_EQ(f->fraction(), 11);
  EXPECT_FALSE(f->sign());
  // A table of zeros still gets a width of 1, so that no signal of zero bits is created.
  const std::unique_ptr<vorsk::FixedPoint> zeros(DMFxPReciprocal::getOutputFormat({P(0), P(0)}, 4));
  EXPECT_EQ(zeros->width(), 1);
}

// ---------------------------------------------------------------- range reduction

// Every operand of the 12-bit formats through the front end's named
// signals: the magnitude (one unit short for the most negative operand),
// the leading zeros, the normalised x in [1, 2) and E with |x| = x 2^E;
// then the output exponent of each kind.
TEST(NomoraFxPReciprocal, RangeReductionFrontEndOnEveryOperand) {
  // Example for u(12, 5): the operand 3 is M = 96, which has 7 bits, so 5 leading zeros. Shifted
  // left by 5 it is 3072, read with 11 fraction bits as x = 1.5, and E = 11 - 5 - 5 = 1, since 3 =
  // 1.5 * 2.
  for (const Format in : {u(12, 5), sg(12, 5)}) {
    for (int kind = 0; kind <= 2; ++kind) {
      SCOPED_TRACE(in.toString() + " kind " + std::to_string(kind));
      const Config c{in, u(12, 6), false, 3, kind};
      std::unique_ptr<CoreHarness> harness;
      made(c, harness);
      mqx::Evaluator& ev = harness->evaluator();
      // W is the width of the magnitude. The sign bit is gone after the front end, so a signed
      // 12-bit operand is normalised over 11 bits.
      const int W = in.w - (in.s ? 1 : 0);
      // The count goes up to W itself, when the magnitude is zero, so the counter must be able to
      // hold 12 and not just 11.
      const int countBits = static_cast<int>(simulation::bitsForValue(W));
      for (const Pattern& p : everyPattern(in)) {
        ev.setInput(0, p.get());
        ev.evaluate();
        const mpq_class v = fixedValue(p, in);
        mpq_class magnitude = abs(v);
        // For sg(12, 5), -64 would need a 12th magnitude bit. The front end gives 2047/32 =
        // 63.96875, and the expected value follows it.
        if (isMostNegative(p, in)) magnitude -= onGrid(1, in.f);
        // Without a sign there is no complement step to look at, so this node is checked for
        // signed formats only.
        if (in.s) {
          ASSERT_EQ(named(*harness, "xTwosCR", u(W, in.f)), magnitude) << v;
        }
        const mpz_class M = mpq_class(magnitude * (1 << in.f)).get_num();
        // mpz_sizeinbase returns 1 for zero, which would make the expected count one too small, so
        // zero is handled apart.
        const int zeros = W - static_cast<int>(M == 0 ? 0 : mpz_sizeinbase(M.get_mpz_t(), 2));
        ASSERT_EQ(named(*harness, "leadingZeros", u(countBits, 0)), zeros) << v;
        ASSERT_EQ(named(*harness, "inIsZero", u(1, 0)), M == 0 ? 1 : 0) << v;
        const mpq_class x = named(*harness, "alignedInput", u(W, W - 1));
        const mpq_class E = named(*harness, "inputExponent");
        if (M == 0) {
          // With all W bits zero the general formula W - 1 - zeros - f gives -1 - f, which is -6
          // for 5 fraction bits. It is one below the exponent of the smallest nonzero operand.
          EXPECT_EQ(E, -(in.f + 1));
          // A zero magnitude has no leading one to align, so the range of x and the identity below
          // do not apply to it.
          continue;
        }
        ASSERT_TRUE(x >= 1 && x < 2) << v;
        const long e = E.get_num().get_si();
        // Two branches, because a shift count cannot be negative: for e below 0 the test divides
        // by 2^-e.
        ASSERT_EQ(e >= 0 ? mpq_class(x * (mpz_class(1) << e)) : mpq_class(x / mpq_class(mpz_class(1) << -e)), magnitude) << v;
        // The output exponent of the kind.
        if (kind == 0) {
          EXPECT_EQ(named(*harness, "outExpRecip"), -e);
        }
        if (kind == 1) {
          // The signal is twice the power of two applied to the result. The odd part is added back
          // so that the value is even: e = 3 gives -2, and 2^-1 * 1/sqrt(2) is 2^-1.5. It holds
          // for negative exponents too: e = -1 gives 2.
          EXPECT_EQ(named(*harness, "outExpRecipSqrtFull"), (e & 1) - e);
        }
        if (kind == 2) {
          // Here the odd part is removed downwards: e = 3 gives 2, half of it is 1, and 2^1 *
          // sqrt(2) is 2^1.5. e = -1 gives -2.
          EXPECT_EQ(named(*harness, "outExpSqrt"), e - (e & 1));
        }
      }
    }
  }
}

// The back end: the odd exponent's correction by 1/sqrt(2) and sqrt(2),
// the high and low shifter inputs, the rounding and the saturation cases,
// each on a named operand.
TEST(NomoraFxPReciprocal, RangeReductionBackEndCases) {
  // The operands are doubles that lie exactly on the input grid, so scaling them to integers below
  // loses nothing.
  struct Row {
    const char* what;
    Config c;
    double x;
    int high = -1;       // 1: the result r >= 1 takes the high shifter input; -1 not checked
    int corrected = -1;  // 1: the odd exponent's correction taken, 0 not, -1 not checked
  };
  // The last place of this output is 1/64, which makes the expected values easy to follow: 1/3 is
  // 21.33 units and gives 21, 1/5 is 12.8 units and rounds up to 13, sqrt(8) is 181.02 units and
  // gives 181.
  const Format o = u(12, 6);
  // The row with the rounding carry works on 1 + 2^-11: its reciprocal is 255.875 units of 1/256,
  // which would round to 256 and needs a ninth bit, so the 8-bit result has to stay at 255. The
  // row for -64 expects -1/64, a single unit, and no saturation.
  const std::vector<Row> rows{
      // The bipartite approximation of f(1) lies just below 1: the low input,
      // one bit finer, still gives the exact result.
      {"1/x of a power of two: x = 1", {u(12, 5), o, false, 3, 0}, 4.0, 0},
      {"sqrt(x) of a power of two: x = 1", {u(12, 5), o, false, 3, 2}, 4.0, 1, 0},
      {"1/x below 1 on the low input", {u(12, 5), o, false, 3, 0}, 3.0, 0},
      {"1/sqrt(x), odd exponent: times 1/sqrt(2)", {u(12, 5), o, false, 3, 1}, 2.0, 0, 1},
      {"1/sqrt(x), even exponent: unchanged", {u(12, 5), o, false, 3, 1}, 4.0, -1, 0},
      {"sqrt(x), odd exponent: times sqrt(2)", {u(12, 5), o, false, 3, 2}, 8.0, 1, 1},
      {"sqrt(x), even exponent: unchanged", {u(12, 5), o, false, 3, 2}, 16.0, -1, 0},
      {"rounding to nearest", {u(12, 5), o, false, 3, 0}, 5.0, 0},
      {"sqrt(0) is 0: its exponent moved below the last place", {u(12, 5), o, false, 3, 2}, 0.0},
      {"signed sqrt(0) is 0", {sg(14, 8), sg(14, 10), false, 3, 2}, 0.0},
      {"unsigned zero saturates (kind 0)", {u(12, 5), o, false, 3, 0}, 0.0},
      {"unsigned zero saturates (kind 1)", {u(12, 5), o, false, 3, 1}, 0.0},
      {"a needed left shift saturates", {u(12, 5), u(12, 10), false, 3, 0}, 0.03125},
      {"a rounding carry past the top saturates", {u(12, 11), u(8, 8), false, 3, 0}, 1.00048828125},
      {"signed zero saturates positive", {sg(12, 5), sg(12, 6), false, 3, 0}, 0.0},
      {"a small negative saturates negative", {sg(12, 5), sg(12, 6), false, 3, 0}, -0.03125},
      {"a small positive saturates positive", {sg(12, 5), sg(12, 6), false, 3, 0}, 0.03125},
      {"the most negative operand is not saturated", {sg(12, 5), sg(12, 6), false, 3, 0}, -64.0},
      {"sign restored", {sg(12, 5), sg(12, 6), false, 3, 0}, -3.0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<CoreHarness> harness;
    made(r.c, harness);
    mqx::Evaluator& ev = harness->evaluator();
    // The mask turns a negative integer into its two's complement pattern: -3 in sg(12, 5) is -96
    // units, and 4096 - 96 = 4000 is what is driven.
    const mpz_class raw = mpz_class(static_cast<long>(std::ldexp(r.x, r.c.in.f))) & ((mpz_class(1) << r.c.in.w) - 1);
    ev.setInput(0, raw.get_mpz_t());
    ev.evaluate();
    // The oracle clamps before the rounding to the grid, and the largest value is itself on the
    // grid, so rounding cannot carry it out of range.
    const mpq_class expected =
        onGrid(roundToGrid(oracle(r.c.kind, mpq_class(r.x), r.c.out), r.c.out.f, Rounding::NearestAway), r.c.out.f);
    EXPECT_EQ(fixedValue(Pattern(ev.output(0)), r.c.out), expected) << r.x;
    // These two checks say which path gave the result. The final value alone would not tell,
    // because both shifter inputs can lead to the same rounded number.
    if (r.high >= 0) {
      EXPECT_EQ(named(*harness, "shiftOutValSelect", u(1, 0)), r.high);
    }
    if (r.corrected >= 0) {
      EXPECT_EQ(named(*harness, "lsbUInputExponent", u(1, 0)), r.corrected);
    }
  }
}

// ---------------------------------------------------------------- sign handling and rounding

// procSgnDenormInput and postProcessResult inside built units: the
// magnitude and sign, and the result rounded to nearest (ties away) from
// the raw sum, with and without a sign, with either rounding flag.
TEST(NomoraFxPReciprocal, SignHandlingAndRounding) {
  // The output is compared with a rounding of the circuit's own raw sum, not with the function's
  // true value. This isolates the last step, so an error in a table does not fail here.
  struct Row {
    const char* what;
    Config c;
    bool rounds;  // the result is the raw sum rounded into P, else cut into E
    Format p;
  };
  // The generic rows do not round at this point because the range reduction still has to shift the
  // value; rounding before and after the shift would round twice.
  const std::vector<Row> rows{
      {"no sign, rounding", {u(12, 11), u(12, 11), true, 0, 0}, true, u(12, 11)},
      {"sign, rounding", {sg(13, 11), sg(13, 11), true, 0, 0}, true, sg(13, 11)},
      {"no sign, no rounding (generic)", {u(12, 5), u(12, 6), false, 3, 0}, false, u(13, 12)},
      {"no sign, no rounding, signed input (generic)", {sg(12, 5), sg(12, 6), false, 3, 0}, false, u(12, 11)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<CoreHarness> harness;
    made(r.c, harness);
    mqx::Evaluator& ev = harness->evaluator();
    // The net and its format are looked up once, ahead of the loop over all patterns. The format
    // has to come from the node, since the raw sum's guard bits are the core's choice.
    CNet* resultNet = nullptr;
    mqx::Format resultFull;
    for (CFuncUnit* unit : harness->model().GetFuncUnits())
      if (unit->GetName() == "dut_resultFull") {
        resultNet = dynamic_cast<COperator*>(unit)->GetResultNet(0);
        resultFull = dynamic_cast<COperator*>(unit)->resultFormat(0);
      }
    ASSERT_NE(resultNet, nullptr);
    for (const Pattern& p : everyPattern(r.c.in)) {
      ev.setInput(0, p.get());
      ev.evaluate();
      const mpq_class v = fixedValue(p, r.c.in);
      // Outside [1, 2) the tables are addressed with bits that break the promise, so nothing is
      // expected of the result.
      if (r.c.oneTwo && !(abs(v) >= 1 && abs(v) < 2)) continue;
      if (r.c.in.s && r.c.oneTwo) {
        mpq_class magnitude = abs(v);
        if (isMostNegative(p, r.c.in)) magnitude -= onGrid(1, r.c.in.f);
        // "y" is read as an integer: for sg(13, 11) the operand -1.5 gives 3072 with the sign 1,
        // and -2 gives 4095.
        ASSERT_EQ(named(*harness, "y", u(r.c.in.w - 1, 0)), magnitude * (1 << r.c.in.f));
        ASSERT_EQ(named(*harness, "inSign", u(1, 0)), v < 0 ? 1 : 0);
      }
      const mpq_class raw = fixedValue(Pattern(ev.net(resultNet)), resultFull);
      if (r.rounds) {
        // The magnitude is rounded first and the sign is put on afterwards, so a tie moves away
        // from zero for both signs. Rounding the signed value upwards would treat them
        // differently.
        mpq_class expected = onGrid(roundToGrid(raw, r.p.f, Rounding::NearestAway), r.p.f);
        if (v < 0) expected = -expected;
        ASSERT_EQ(fixedValue(Pattern(ev.output(0)), r.c.out), expected) << v;
      } else {
        // E keeps P's integer bits and one more fraction bit, and the cut drops whatever lies
        // below it.
        const Format e = u(r.p.w + 1, r.p.f + 1);
        ASSERT_EQ(named(*harness, "reciprocal", e), onGrid(roundToGrid(raw, e.f, Rounding::Down), e.f))
            << v;
      }
    }
  }
}

// ---------------------------------------------------------------- values

struct ValueRow {
  const char* name;
  Config c;
  int bound;  // units of the output's last bit; 0: equal to Function
};

// GoogleTest finds this overload by argument-dependent lookup. Without it a failing row would be
// printed as raw bytes, pointer values included.
void PrintTo(const ValueRow& row, std::ostream* os) { *os << row.name; }

// Every operand of the format. The bounds: the table holds Function's
// value; every other architecture was measured below 1 unit (the largest
// errors: bipartite tables 0.79, generic bipartite 0.80, full-range tables
// 0.90, table and multiplication 0.74, Newton-Raphson 0.84, Taylor 0.55,
// Halley 0.64).
class NomoraFxPReciprocalEvery : public ::testing::TestWithParam<ValueRow> {};

// The sweep is affordable because the widest formats here have 18 bits, which is 262,144 operands.
TEST_P(NomoraFxPReciprocalEvery, EveryOperand) {
  const ValueRow& row = GetParam();
  const Measured m = checkValues(row.c, single(everyPattern(row.c.in)), row.bound);
  RecordProperty("largestError", std::to_string(m.largest.get_d()));
  // Fails the test if the filter for the row's interval and signs left nothing to compare.
  EXPECT_GT(m.count, 0u);
}

// The names become parts of test names and so must be unique and limited to letters, digits and
// underscores. Two rows depend on the device's costs: full16_u14_a2opt reaches the split A2 table
// and full12_u_udf the underflow architecture, as the tests of the printed choices confirm.
INSTANTIATE_TEST_SUITE_P(
    Formats, NomoraFxPReciprocalEvery,
    ::testing::Values(
        // table only, every kind
        ValueRow{"table_u10_k0", {u(10, 8), u(10, 8), false, 0, 0}, 0},
        ValueRow{"table_s10_k1", {sg(10, 7), sg(10, 6), false, 0, 1}, 0},
        ValueRow{"table_u11_k2", {u(11, 4), u(11, 8), false, 0, 2}, 0},
        ValueRow{"table_u11_k2_12", {u(11, 10), u(11, 10), true, 0, 2}, 0},
        ValueRow{"table_s11_k0", {sg(11, 0), sg(11, 11), false, 3, 0}, 0},
        // bipartite for [1, 2), every kind
        ValueRow{"bip12_u_k0", {u(12, 11), u(12, 11), true, 0, 0}, 1},
        ValueRow{"bip12_u_k1", {u(12, 11), u(12, 11), true, 0, 1}, 1},
        ValueRow{"bip12_u_k2", {u(12, 11), u(12, 10), true, 0, 2}, 1},
        ValueRow{"bip16_u_k0", {u(16, 15), u(16, 15), true, 0, 0}, 1},
        ValueRow{"bip17_s_k1", {sg(17, 15), sg(17, 15), true, 1, 1}, 1},
        ValueRow{"bip14_s_k2", {sg(14, 12), sg(14, 12), true, 2, 2}, 1},
        // generic bipartite behind the range reduction, every kind
        ValueRow{"gen12_u_k0", {u(12, 5), u(12, 6), false, 3, 0}, 1},
        ValueRow{"gen14_u_k1", {u(14, 8), u(14, 10), false, 3, 1}, 1},
        ValueRow{"gen14_u_k2", {u(14, 8), u(14, 10), false, 3, 2}, 1},
        ValueRow{"gen16_u_k0", {u(16, 8), u(16, 12), false, 3, 0}, 1},
        ValueRow{"gen14_s_k0", {sg(14, 8), sg(14, 10), false, 3, 0}, 1},
        ValueRow{"gen15_s_k1", {sg(15, 3), sg(15, 12), false, 3, 1}, 1},
        ValueRow{"gen17_s_k2", {sg(17, 9), sg(16, 8), false, 3, 2}, 1},
        // full-range bipartite on a device, by method
        ValueRow{"full12_u_m0", {u(12, 8), u(12, 8), false, 0, 0, kDevice}, 1},
        ValueRow{"full14_s_m0", {sg(14, 8), sg(14, 10), false, 0, 0, kDevice}, 1},
        ValueRow{"full16_u_m0", {u(16, 8), u(16, 8), false, 0, 0, kDevice}, 1},
        ValueRow{"full16_u_m1", {u(16, 8), u(16, 8), false, 1, 0, kDevice}, 1},
        ValueRow{"full16_u_m2", {u(16, 8), u(16, 8), false, 2, 0, kDevice}, 1},
        ValueRow{"full16_u14_a2opt", {u(16, 14), u(16, 14), false, 0, 0, kDevice}, 1},
        ValueRow{"full17_s_m0", {sg(17, 8), sg(17, 8), false, 0, 0, kDevice}, 1},
        ValueRow{"full14_u0_16", {u(14, 0), u(14, 14), false, 0, 0, kDevice}, 1},
        ValueRow{"full12_u_udf", {u(12, 8), u(12, 8), false, 0, 0, "Helvane IV"}, 1},
        // table and multiplication: one 17-bit and one 18-bit format
        ValueRow{"xc17_u", {u(17, 8), u(17, 10), false, 0, 0}, 1},
        ValueRow{"xc17_u_12", {u(17, 16), u(17, 16), true, 0, 0}, 1},
        ValueRow{"xc18_s", {sg(18, 8), sg(18, 12), false, 0, 0}, 1},
        ValueRow{"xc18_s_12", {sg(18, 16), sg(18, 16), true, 0, 0}, 1}),
    [](const ::testing::TestParamInfo<ValueRow>& info) { return std::string(info.param.name); });

// 100,000 seeded operands with the extremes (zero, one unit, the powers of
// two, the most negative value, all ones) and the neighbours of 1.
class NomoraFxPReciprocalSeeded : public ::testing::TestWithParam<ValueRow> {};

TEST_P(NomoraFxPReciprocalSeeded, SeededOperands) {
  const ValueRow& row = GetParam();
  // The seed follows from the width, 84 for 20 bits, so a failure comes back on the next run. Rows
  // of equal format and width share their operands, which makes the methods comparable.
  Vectors vectors = seededFixedVectors({row.c.in}, 100000, 64u + static_cast<unsigned>(row.c.in.w));
  const mpz_class one = mpz_class(1) << row.c.in.f;
  // Around 1 the leading bit changes place, so these five operands test the step in the
  // leading-zero count and both sides of the lower limit of [1, 2).
  for (int d = -2; d <= 2; ++d) vectors.push_back({fixedPatternOf(one + d, row.c.in)});
  const Measured m = checkValues(row.c, vectors, row.bound);
  RecordProperty("largestError", std::to_string(m.largest.get_d()));
  // In the [1, 2) rows about half of evenly spread patterns meet the promise, for u(20, 19) those
  // with the top bit set. That leaves some 50,000 of the 100,000, and the limit is placed below
  // that.
  EXPECT_GT(m.count, 40000u);
}

// A full sweep at 32 bits would mean over four billion operands for each row, so these widths rely
// on seeded ones.
INSTANTIATE_TEST_SUITE_P(
    Widths, NomoraFxPReciprocalSeeded,
    ::testing::Values(ValueRow{"xc20_u", {u(20, 10), u(20, 12), false, 0, 0}, 1},
                      ValueRow{"xc20_u_12", {u(20, 19), u(20, 19), true, 0, 0}, 1},
                      ValueRow{"xc24_s", {sg(24, 12), sg(24, 12), false, 0, 0}, 1},
                      ValueRow{"xc24_s_12", {sg(24, 22), sg(24, 22), true, 0, 0}, 1},
                      ValueRow{"nr28_u", {u(28, 16), u(28, 20), false, 0, 0}, 1},
                      ValueRow{"nr32_u_12", {u(32, 31), u(32, 31), true, 0, 0}, 1},
                      ValueRow{"taylor28_s", {sg(28, 12), sg(28, 20), false, 1, 0}, 1},
                      ValueRow{"taylor32_u_12", {u(32, 31), u(32, 31), true, 1, 0}, 1},
                      ValueRow{"halley28_u", {u(28, 16), u(28, 20), false, 2, 0}, 1},
                      ValueRow{"halley32_s_12", {sg(32, 30), sg(32, 30), true, 2, 0}, 1},
                      ValueRow{"nr32_s", {sg(32, 16), sg(32, 16), false, 0, 0}, 1},
                      ValueRow{"taylor32_u", {u(32, 0), u(32, 32), false, 1, 0}, 1}),
    [](const ::testing::TestParamInfo<ValueRow>& info) { return std::string(info.param.name); });

// The rows outside the harness: the most negative operand, whose magnitude
// is taken one unit short, and the negative operands of the root kinds.
TEST(NomoraFxPReciprocal, TheMostNegativeOperandAndNegativeRoots) {
  // The harness cannot judge this operand, since Function answers for the true value and the
  // datapath works on a magnitude one unit smaller.
  struct Row {
    const char* what;
    Config c;
    double shortError;  // error against f of the one-unit-short magnitude, at most
  };
  const std::vector<Row> rows{
      {"generic bipartite", {sg(14, 8), sg(14, 10), false, 3, 0}, 1},
      {"full range", {sg(14, 8), sg(14, 10), false, 0, 0, kDevice}, 1},
      {"bipartite in [1, 2)", {sg(13, 11), sg(13, 11), true, 0, 0}, 1},
      {"table and multiplication", {sg(18, 8), sg(18, 12), false, 0, 0}, 1},
      {"Newton-Raphson", {sg(28, 12), sg(28, 20), false, 0, 0}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<CoreHarness> harness;
    made(r.c, harness);
    mqx::Evaluator& ev = harness->evaluator();
    // In the sg(13, 11) row this operand is -2, outside [1, 2), yet its shortened magnitude
    // 4095/2048 lies inside, so the tables still give a defined result.
    const Pattern most = fixedPatternOf(fixedMinInteger(r.c.in), r.c.in);
    ev.setInput(0, most.get());
    ev.evaluate();
    const mpq_class x = fixedValue(most, r.c.in);
    // Adding one unit to a negative value shortens the magnitude: -32 in sg(14, 8) becomes
    // -31.99609375.
    const mpq_class shortX = x + onGrid(1, r.c.in.f);
    const Pattern got(ev.output(0));
    const mpq_class shortError = errorInUnits(got, r.c.out, oracle(0, shortX, r.c.out));
    EXPECT_LE(shortError, r.shortError);
    // The distance to the true reciprocal is recorded for information and not judged. It includes
    // the effect of the shortened magnitude.
    RecordProperty(std::string("trueError_") + r.what,
                   std::to_string(errorInUnits(got, r.c.out, oracle(0, x, r.c.out)).get_d()));
  }
  // Negative operands of the root kinds, where Function gives NaN: the table
  // holds 0; behind the range reduction the sign is put on f(|x|).
  for (int kind : {1, 2}) {
    {
      // The inner block ends the table-only harness before the second one is built, and lets both
      // use the same local names.
      std::unique_ptr<CoreHarness> harness;
      const Config c{sg(10, 6), sg(10, 6), false, 0, kind};
      made(c, harness);
      for (const Pattern& p : everyPattern(c.in)) {
        if (fixedValue(p, c.in) >= 0) continue;
        harness->evaluator().setInput(0, p.get());
        harness->evaluator().evaluate();
        ASSERT_EQ(fixedValue(Pattern(harness->evaluator().output(0)), c.out), 0) << "kind " << kind;
      }
    }
    std::unique_ptr<CoreHarness> harness;
    const Config c{sg(14, 8), sg(14, 10), false, 3, kind};
    made(c, harness);
    for (double v : {-3.0, -0.5, -17.25, -1.0}) {
      // The constants 8 and 14 are the fraction bits and width of c.in and have to change with it.
      // For example -3 becomes -768 and is driven as 16384 - 768 = 15616.
      const mpz_class raw = mpz_class(static_cast<long>(std::ldexp(v, 8))) & ((mpz_class(1) << 14) - 1);
      harness->evaluator().setInput(0, raw.get_mpz_t());
      harness->evaluator().evaluate();
      // The oracle gets the positive magnitude, because a negative operand of a root kind has no
      // real result to convert.
      const mpq_class expected = -oracle(kind, mpq_class(-v), c.out);
      EXPECT_LE(errorInUnits(Pattern(harness->evaluator().output(0)), c.out, expected), 1) << "kind " << kind << " " << v;
    }
  }
}

// ---------------------------------------------------------------- VHDL in GHDL

struct GhdlRow {
  const char* name;
  Config c;
};

void PrintTo(const GhdlRow& row, std::ostream* os) { *os << row.name; }

class NomoraFxPReciprocalGhdl : public ::testing::TestWithParam<GhdlRow> {};

TEST_P(NomoraFxPReciprocalGhdl, SimulatesWithoutErrors) {
  const Config& c = GetParam().c;
  HarnessOptions options;
  if (*c.device) options.device = deviceNamed(c.device);
  // One unit is allowed in all rows, the table-only one included, since this test is about the
  // generated text behaving like the model and the exactness of the table is covered above.
  options.comparisons = {Comparison::ClampedAbsolute(std::ldexp(1.0, -c.out.f))};
  quietly([&] {
    // Unlike in the value tests, a clock is requested here through at300MHz, so the generated
    // design is simulated with that option set.
    CoreHarness harness(reciprocal(c), {c.in}, {c.out}, at300MHz(options));
    const mqx::testing::GhdlRun run = runFixedHarnessInGhdl(harness, 1000, 64);
    EXPECT_TRUE(run.passed()) << run.describe();
    // A simulation that ends early without a mismatch would pass the check above; the count
    // catches it.
    EXPECT_GT(run.checked, 1000);
  });
}

// The rows cover the table, the three bipartite forms, the multiplication, Taylor and
// Newton-Raphson, with and without the range reduction.
INSTANTIATE_TEST_SUITE_P(
    Architectures, NomoraFxPReciprocalGhdl,
    ::testing::Values(GhdlRow{"table_s10_k1", {sg(10, 6), sg(10, 8), false, 0, 1}},
                      GhdlRow{"bipartite16_k2", {u(16, 15), u(16, 14), true, 0, 2}},
                      GhdlRow{"full16_a2", {u(16, 8), u(16, 8), false, 0, 0, kDevice}},
                      GhdlRow{"generic14_s", {sg(14, 8), sg(14, 10), false, 3, 0}},
                      GhdlRow{"xc20_rr", {u(20, 10), u(20, 12), false, 0, 0}},
                      GhdlRow{"taylor32_12", {u(32, 31), u(32, 31), true, 1, 0}},
                      GhdlRow{"nr28_rr", {u(28, 16), u(28, 20), false, 0, 0}}),
    [](const ::testing::TestParamInfo<GhdlRow>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// ---------------------------------------------------------------- full-range bipartite

// A model whose options carry the device, for the memory estimates.
struct DeviceModel {
  // The device is set before the model is constructed from the options, because the estimates look
  // it up through the model.
  explicit DeviceModel(const char* name) {
    options.setDevice(deviceNamed(name));
    model = std::make_unique<CModel>(&options, "estimates");
  }
  // Declared before the model, which is given its address. Members are destroyed in reverse order,
  // so the options outlive the model.
  CModelOptions options{true};
  std::unique_ptr<CModel> model;
};

// Works out the expected cost without the core: the memories side by side for the width times the
// ones stacked for the depth. An empty table costs nothing, and the early return keeps zero sizes
// away from the device query.
int blocksOnDevice(const char* name, int width, long entries) {
  if (width < 1 || entries < 1) return 0;
  const device::Memory m = deviceNamed(name)->GetMemory(false, static_cast<unsigned>(width),
                                                         static_cast<unsigned>(width),
                                                         static_cast<unsigned>(entries), device::DONT_CARE, false, false);
  return static_cast<int>(m.GetNumParallel() * m.GetNumDepth());
}

struct Search {
  // -1 in idxErr means that no operand misses the bound. idxOvf is an operand's index too, and
  // operands up to it overflow the output.
  int idxErr = -1, idxOvf = -1, lsbA1 = 0;
  std::vector<simulation::MPZ> a0, a1;
};

// The error search of an unsigned magnitude of n bits with fI fraction
// bits into nOut bits with fO fraction bits.
Search search(int n, int fI, int nOut, int fO, int method) {
  DMFxPReciprocal core(keptFormat(u(n, fI)), keptFormat(u(nOut, fO)), false, method, 0);
  Search s;
  // The operand is cut into three fields from the top: 12 bits give 4, 4, 4 and 16 bits give 5, 5,
  // 6. A0 and A1 are addressed by the upper a + b bits and the lowest c bits are x2. The tests
  // repeat this split and must stay in step with it.
  const int a = n / 3, b = (n - a) / 2, c = n - a - b;
  // The search is called on a bare core, without a model or a device. The 3 is the number of extra
  // fraction bits of A0, which is why the tests read A0 with fO + 3.
  quietly([&] { core.computeMethod16Error(s.idxErr, s.idxOvf, n, a, b, c, n - fI, nOut, fO, 3, s.a0, s.a1, s.lsbA1); });
  return s;
}

// The error search against its definitions, computed here: idxOvf the
// largest operand whose reciprocal exceeds the largest output (zero always
// does), lsbA1 from the largest A1 and A1 delta2, and every operand above
// idxErr whose reciprocal is in range within 1 unit from A0 and A1 alone.
TEST(NomoraFxPReciprocalFullRange, TheErrorSearchMeetsItsDefinitions) {
  struct Row {
    int n, fI, nOut, fO, method;
  };
  for (const Row& r : {Row{12, 8, 12, 8, 0}, Row{12, 8, 12, 8, 1}, Row{12, 8, 12, 8, 2}, Row{14, 2, 14, 12, 0},
                       Row{16, 14, 16, 14, 0}, Row{13, 8, 13, 10, 2}}) {
    SCOPED_TRACE("n=" + std::to_string(r.n) + " fI=" + std::to_string(r.fI) + " fO=" + std::to_string(r.fO) +
                 " method " + std::to_string(r.method));
    const Search s = search(r.n, r.fI, r.nOut, r.fO, r.method);
    const int a = r.n / 3, b = (r.n - a) / 2, c = r.n - a - b;
    // The largest output, 4095/256 for the first row. Results beyond it saturate and are left out
    // of the error promise.
    const mpq_class maxOut = onGrid((mpz_class(1) << r.nOut) - 1, r.fO);
    const mpz_class limit = mpz_class(1) << (r.fI + r.fO);
    // idxOvf.
    long idxOvf = 0;
    // The comparison is 2^fI / J > (2^nOut - 1) / 2^fO with the fractions multiplied out. For the
    // first row it reads 65536 > J * 4095, which holds up to J = 16 (65520) and fails at 17.
    for (long J = 1; J < (1l << r.n); ++J)
      if (limit > mpz_class(J) * ((mpz_class(1) << r.nOut) - 1)) idxOvf = J;
    EXPECT_EQ(s.idxOvf, idxOvf);
    // lsbA1 from the largest A1 over the segments with a point in range.
    const mpq_class delta2 = onGrid((mpz_class(1) << c) - 1, r.fI + 1);
    mpq_class maxA1 = 0;
    for (long seg = 0; seg < (1l << (a + b)); ++seg) {
      const long last = (seg << c) + (1l << c) - 1;
      // The last operand has the segment's smallest reciprocal. If even that is out of range the
      // whole segment saturates and must not widen A1: segment 0 ends at 15/256, whose reciprocal
      // 17.07 exceeds 15.996.
      if (mpq_class(onGrid(1, 0) / onGrid(last, r.fI)) >= maxOut) continue;
      const mpq_class A0 = 1 / (onGrid(seg << c, r.fI) + delta2);
      // The slope of 1/x at the expansion point has the size A0^2, and it is stored without its
      // minus sign.
      maxA1 = std::max(maxA1, mpq_class(A0 * A0));
    }
    // MPFR's exponent places the mantissa in [1/2, 1), so 1 has the exponent 1 and 3.48 has 2.
    auto exponentOf = [](const mpq_class& v) {
      mpfr_t t;
      mpfr_init2(t, 200);
      mpfr_set_q(t, v.get_mpq_t(), MPFR_RNDN);
      const long e = mpfr_get_exp(t);
      mpfr_clear(t);
      return e;
    };
    // Worked for the first row: segment 1 has A0 = 512/47 = 10.89 and A1 = 118.67, with exponent
    // 7. A1 * delta2 is 3.48, with exponent 2. That gives 8 + 2 + 1 = 11 significant bits and
    // lsbA1 = 11 - 7 = 4.
    const long precisionA1 = r.fO + exponentOf(maxA1 * delta2) + 1;
    EXPECT_EQ(s.lsbA1, precisionA1 - exponentOf(maxA1));
    // The promise above idxErr, on the compute datapath's values.
    long checked = 0;
    // Starting at 1 at the earliest keeps zero out of the division below, also when idxErr is -1.
    for (long J = std::max<long>(s.idxErr + 1, 1); J < (1l << r.n); ++J) {
      const mpq_class x = onGrid(J, r.fI), L = 1 / x;
      if (L > maxOut) continue;
      const long seg = J >> c;
      const mpq_class x2 = onGrid(J & ((1l << c) - 1), r.fI);
      // First-order expansion around the middle: A0 + A1 * (delta2 - x2). The difference is
      // written this way round because the stored A1 is positive while 1/x falls.
      const mpq_class sum = onGrid(mpz_class(s.a0[seg].get()), r.fO + 3) +
                            onGrid(mpz_class(s.a1[seg].get()), s.lsbA1) * (delta2 - x2);
      // The sum is cut down to the output grid and then limited to the largest output, which can
      // be needed when the reciprocal lies just inside the range.
      const mpq_class got = std::min(onGrid(roundToGrid(sum, r.fO, Rounding::Down), r.fO), maxOut);
      ASSERT_LE(abs(got - L) * (mpz_class(1) << r.fO), 1) << "J = " << J;
      ++checked;
    }
    EXPECT_GT(checked, 0);
  }
}

// The correction searches of one segment: a segment holding an
// overflowing point keeps its F and G under the two-dimensional search;
// elsewhere the searches move F (and G) where the rounded values miss half
// a unit, and never to a larger error.
TEST(NomoraFxPReciprocalFullRange, TheCorrectionSearchesOfOneSegment) {
  // The numbers belong together: 12 bits split 4, 4, 4, so c = 4 and there are 256 segments. D is
  // the fraction of A0, 8 + 3 = 11 bits.
  const int n = 12, fI = 8, fO = 8, c = 4, D = fO + 3, precision = 120;
  const int lsbA1 = search(n, fI, n, fO, 0).lsbA1;
  mpfr_t F, G, delta2, maxOut, halfUlp, t;
  for (mpfr_ptr v : {F, G, delta2, maxOut, halfUlp, t}) mpfr_init2(v, precision);
  // Must give the same middle of the segment that start() and largestError() assume, 15/512 for
  // these fields.
  DMFxPReciprocal::createDelta2(delta2, 4, 4, 4, n - fI, c);
  mpfr_set_si_2exp(maxOut, (1l << n) - 1, -fO, MPFR_RNDN);
  mpfr_set_si_2exp(halfUlp, 1, -(fO + 1), MPFR_RNDN);
  // F, G rounded for the segment, and the largest error over its points in
  // range.
  auto start = [&](long seg) {
    // Forms A0 and A1 at the middle of the segment in F and G, then rounds each to its table's
    // grid by scaling up, rounding to an integer and scaling back. It overwrites F, G and t, so
    // the state a search leaves behind is gone after the call.
    mpfr_set_si_2exp(t, seg << c, -fI, MPFR_RNDN);
    mpfr_add(t, t, delta2, MPFR_RNDN);
    mpfr_ui_div(F, 1, t, MPFR_RNDN);
    mpfr_sqr(G, F, MPFR_RNDN);
    for (auto [v, bits] : {std::pair<mpfr_ptr, int>{F, D}, {G, lsbA1}}) {
      mpfr_mul_2si(v, v, bits, MPFR_RNDN);
      mpfr_round(v, v);
      mpfr_div_2si(v, v, bits, MPFR_RNDN);
    }
  };
  // Doubles are enough here: the operands have 12 bits, and the errors of interest are near 2^-9.
  auto largestError = [&](long seg) {
    double largest = 0;
    for (long x2 = 0; x2 < (1l << c); ++x2) {
      const long J = (seg << c) + x2;
      if (J == 0) continue;
      const double L = std::ldexp(1.0, fI) / static_cast<double>(J);
      // Points past the largest output saturate in hardware, so their distance from the linear
      // approximation is of no concern.
      if (L > mpfr_get_d(maxOut, MPFR_RNDN)) continue;
      const double P = mpfr_get_d(F, MPFR_RNDN) +
                       mpfr_get_d(G, MPFR_RNDN) * (mpfr_get_d(delta2, MPFR_RNDN) - std::ldexp(double(x2), -fI));
      largest = std::max(largest, std::fabs(L - P));
    }
    return largest;
  };
  // A segment holding the zero operand: unchanged.
  start(0);
  const double f0 = mpfr_get_d(F, MPFR_RNDN), g0 = mpfr_get_d(G, MPFR_RNDN);
  DMFxPReciprocal::twoDimDSE(F, G, 0, delta2, maxOut, halfUlp, D, lsbA1, 8, 8, fI, c, precision);
  EXPECT_EQ(mpfr_get_d(F, MPFR_RNDN), f0);
  EXPECT_EQ(mpfr_get_d(G, MPFR_RNDN), g0);
  // Segments where the searches move the values.
  int movedOne = 0, movedTwo = 0;
  // Segment 0 is left out because it holds the zero operand and was checked above.
  for (long seg = 1; seg < 256; ++seg) {
    start(seg);
    const double before = largestError(seg), f = mpfr_get_d(F, MPFR_RNDN), g = mpfr_get_d(G, MPFR_RNDN);
    // The fourth argument onwards describes the segment's environment; the third is the first
    // operand of the segment, seg shifted past the x2 bits.
    DMFxPReciprocal::twoDimDSE(F, G, seg << c, delta2, maxOut, halfUlp, D, lsbA1, 8, 8, fI, c, precision);
    if (mpfr_get_d(F, MPFR_RNDN) != f || mpfr_get_d(G, MPFR_RNDN) != g) {
      ++movedTwo;
      EXPECT_GT(mpfr_get_d(F, MPFR_RNDN), f);  // only with a positive A0 step
      EXPECT_LE(largestError(seg), before);
    }
    // F and G are formed again, or the one-dimensional search would start from what the
    // two-dimensional one has already moved.
    start(seg);
    DMFxPReciprocal::oneDimDSE(F, G, seg << c, delta2, maxOut, halfUlp, D, 128, fI, c, precision);
    if (mpfr_get_d(F, MPFR_RNDN) != f) {
      ++movedOne;
      EXPECT_EQ(mpfr_get_d(G, MPFR_RNDN), g);
      // The move is measured in units of A0's last place, 2^-11. A whole number of units means the
      // corrected value can still be stored exactly.
      const double steps = (mpfr_get_d(F, MPFR_RNDN) - f) * std::ldexp(1.0, D);
      EXPECT_EQ(steps, std::round(steps));
      EXPECT_GT(steps, 0);
    }
  }
  RecordProperty("segmentsMovedOneDim", movedOne);
  RecordProperty("segmentsMovedTwoDim", movedTwo);
  // These two checks keep the test from passing when neither search ever moves a value, as the
  // conditions above would then not be tried.
  EXPECT_GT(movedOne, 0);
  EXPECT_GT(movedTwo, 0);
  for (mpfr_ptr v : {F, G, delta2, maxOut, halfUlp, t}) mpfr_clear(v);
}

TEST(NomoraFxPReciprocalFullRange, TheA2AddressingAndContents) {
  using A = DMFxPReciprocal::A2AddrArch;
  struct Row {
    const char* what;
    int idxErr, idxOvf;
    int kind, width;
  };
  // The width covers the indexes that need a replacement entry. idxErr = 100 takes 7 bits;
  // subtracting idxOvf = 3 leaves 97, still 7 bits, so X is used directly. With idxOvf = 40 the
  // difference 60 fits 6 bits and halves the table.
  const std::vector<Row> rows{
      {"no miss: invalid", -1, 0, A::ARCH_BIPART_FULL_A2_ADDR_INVALID, 0},
      {"misses only where it overflows: invalid", 5, 5, A::ARCH_BIPART_FULL_A2_ADDR_INVALID, 0},
      {"idxErr 100, idxOvf 3: by X", 100, 3, A::ARCH_BIPART_FULL_A2_ADDR_X, 7},
      {"idxErr 100, idxOvf 40: by X offset", 100, 40, A::ARCH_BIPART_FULL_A2_ADDR_XOFFSET, 6},
  };
  for (const Row& r : rows) {
    A arch;
    const std::string out = quietly([&] { DMFxPReciprocal::getA2AddrArch(arch, r.idxErr, r.idxOvf); });
    EXPECT_EQ(arch.kind, r.kind) << r.what;
    EXPECT_EQ(arch.width, r.width) << r.what;
    EXPECT_EQ(arch.ovfIndex, r.idxOvf) << r.what;
    EXPECT_NE(out.find("Selected bits for A2=" + std::to_string(r.width)), std::string::npos) << out;
  }
  // The contents against MPFR: f at the index (plus the offset), the zero
  // operand and values past the output's width saturated.
  DMFxPReciprocal core(keptFormat(u(12, 8)), keptFormat(u(12, 8)), false, 0, 0);
  const Format in = u(12, 8), out = u(10, 8);
  for (const A arch : {A{A::ARCH_BIPART_FULL_A2_ADDR_X, 6, 0}, A{A::ARCH_BIPART_FULL_A2_ADDR_XOFFSET, 5, 9}}) {
    std::vector<simulation::MPZ> table;
    core.getA2Table(table, arch, *keptFormat(in), *keptFormat(out), &DMFxPReciprocal::funcReciprocal, 36);
    ASSERT_EQ(table.size(), std::size_t(1) << arch.width);
    for (std::size_t i = 0; i < table.size(); ++i) {
      // With the offset addressing, address 0 stands for the operand just at idxOvf, so address i
      // holds the value for i + 9 in the second case.
      const long J = static_cast<long>(i) + (arch.kind == A::ARCH_BIPART_FULL_A2_ADDR_XOFFSET ? arch.ovfIndex : 0);
      // 1023 is the largest entry of the 10-bit output. Presetting it covers the zero operand,
      // which must not reach the division.
      mpz_class expected = 1023;
      if (J != 0) expected = std::min(mpz_class(1023), roundToGrid(mpfrReference(mpfrRecip, onGrid(J, 8), 80), 8,
                                                                   Rounding::NearestEven));
      EXPECT_EQ(mpz_class(table[i].get()), expected) << "address " << i;
    }
  }
  std::vector<simulation::MPZ> none;
  // A default addressing selects no entries, so the table stays empty and callers can use it
  // without a special case.
  core.getA2Table(none, A{}, *keptFormat(in), *keptFormat(out), &DMFxPReciprocal::funcReciprocal, 36);
  EXPECT_TRUE(none.empty());
}

// The A2 organisation: a plain table and the base-plus-offset split, each
// reached by a configuration found here; the costs are the device's.
TEST(NomoraFxPReciprocalFullRange, TheA2OrganisationAndItsCosts) {
  using O = DMFxPReciprocal::ArchA2Table;
  // Falling tables of 2^a entries of the given width: steep (1/x near 0)
  // or gentle (1/x over [1, 2)).
  auto falling = [](int a, int width, bool steep) {
    std::vector<simulation::MPZ> t;
    const long scale = steep ? 16 : 1l << a;
    for (long i = 0; i < (1l << a); ++i)
      t.push_back(simulation::MPZ(mpz_class(((mpz_class(1) << width) - 1) * scale / (scale + i)).get_mpz_t()));
    return t;
  };
  bool plainFound = false, splitFound = false;
  for (const char* dev : {"Helvane 10", "Helvane IV", "Quorvel V", "Dorsa II GX"}) {
    DeviceModel m(dev);
    for (int a : {6, 9, 11, 13})
      for (int width : {8, 16})
        for (bool steep : {true, false}) {
        SCOPED_TRACE(std::string(dev) + " a=" + std::to_string(a) + " width=" + std::to_string(width));
        const std::vector<simulation::MPZ> table = falling(a, width, steep);
        int blocks = -1;
        O org;
        quietly([&] { DMFxPReciprocal::estimatedBlocksA2Table(blocks, org, m.model.get(), table, a, width); });
        const int plain = blocksOnDevice(dev, width, 1l << a);
        // Without a split both address widths equal a and the cost is that of one plain table.
        if (org.kind == O::ARCH_BIPART_FULL_A2_NOOPT) {
          plainFound = true;
          EXPECT_EQ(blocks, plain);
          EXPECT_EQ(org.offsetW, a);
          EXPECT_EQ(org.baseW, a);
          continue;
        }
        ASSERT_EQ(org.kind, O::ARCH_BIPART_FULL_A2_OPT);
        splitFound = true;
        // Two conditions of the split seen from outside: the plain table costs at least 3 blocks,
        // and the base table keeps at least 7 address bits.
        EXPECT_GE(plain, 3);
        EXPECT_GE(org.offsetW, 7);
        EXPECT_EQ(org.baseW, a);
        // 2^g neighbouring entries share one base. offsetW is thus the address width of the base
        // table, while the table of offsets keeps all a bits.
        const int g = a - org.offsetW;
        mpz_class baseMax = 0, offsetMax = 0;
        for (long i = 0; i < (1l << a); ++i) {
          // Picks the last index of the group: with g = 2, i = 5 belongs to 4..7 and takes entry
          // 7, the smallest of the four.
          const mpz_class base(table[static_cast<std::size_t>(((i >> g) << g) + (1l << g) - 1)].get());
          const mpz_class offset = mpz_class(table[static_cast<std::size_t>(i)].get()) - base;
          ASSERT_GE(offset, 0);
          baseMax = std::max(baseMax, base);
          offsetMax = std::max(offsetMax, offset);
        }
        // The base table has few, wide entries and the offset table many narrow ones. The widths
        // come from the largest value in each, and the sum has to match the core's estimate.
        const int cost = blocksOnDevice(dev, static_cast<int>(mpz_sizeinbase(baseMax.get_mpz_t(), 2)), 1l << org.offsetW) +
                         blocksOnDevice(dev, static_cast<int>(mpz_sizeinbase(offsetMax.get_mpz_t(), 2)), 1l << a);
        EXPECT_EQ(blocks, cost);
        EXPECT_LT(blocks, plain);
      }
    // One table's estimate is the device's answer.
    EXPECT_EQ(DMFxPReciprocal::getEstimatedMemoryBlocks(m.model.get(), 4096, vorsk::FixedPoint(18, 3, false)),
              blocksOnDevice(dev, 18, 4096));
  }
  // The loops try sizes and devices without saying which gives which organisation, so these flags
  // make sure that both branches above were run.
  EXPECT_TRUE(plainFound);
  EXPECT_TRUE(splitFound);
  // No address bits: invalid and free.
  DeviceModel m(kDevice);
  int blocks = -1;
  O org;
  quietly([&] { DMFxPReciprocal::estimatedBlocksA2Table(blocks, org, m.model.get(), {}, 0, 8); });
  EXPECT_EQ(org.kind, O::ARCH_BIPART_FULL_A2_INVALID);
  EXPECT_EQ(blocks, 0);
}

// In a built unit with the split A2 table, base plus offset equals the
// plain A2 entry at every address.
TEST(NomoraFxPReciprocalFullRange, BasePlusOffsetEqualsThePlainEntry) {
  const Config c{u(16, 14), u(16, 14), false, 0, 0, kDevice};
  std::unique_ptr<CoreHarness> harness;
  const std::string out = made(c, harness);
  // If the costs led to a plain table, the node read below would not exist. Stopping here, with
  // the printed text, gives the real reason.
  ASSERT_NE(out.find("ARCH_BIPART_FULL_A2_OPT"), std::string::npos) << out;
  // The search is repeated outside the unit with the same formats and method, to get the address
  // offset the unit was built with.
  const Search s = search(16, 14, 16, 14, 0);
  DMFxPReciprocal::A2AddrArch arch;
  quietly([&] { DMFxPReciprocal::getA2AddrArch(arch, s.idxErr, s.idxOvf); });
  DMFxPReciprocal core(keptFormat(c.in), keptFormat(c.out), false, 0, 0);
  std::vector<simulation::MPZ> a2;
  core.getA2Table(a2, arch, *keptFormat(u(16, 14)), *keptFormat(u(16, 14)), &DMFxPReciprocal::funcReciprocal, 48);
  mqx::Evaluator& ev = harness->evaluator();
  for (std::size_t i = 0; i < a2.size(); ++i) {
    // The offset is added without asking for the kind of addressing, since this configuration uses
    // the X offset form.
    const long J = static_cast<long>(i) + arch.ovfIndex;
    ev.setInput(0, J);
    ev.evaluate();
    // The sum is read as a plain 16-bit integer, to match the table's integer entries.
    ASSERT_EQ(named(*harness, "tableA2OutBPO", u(16, 0)), mpz_class(a2[i].get())) << "address " << i;
  }
}

// The underflow architecture: its indexes against a scan here, the variant
// by cost (equal costs choose variant 1), and its comparators on every
// operand of a configuration of each variant found here.
TEST(NomoraFxPReciprocalFullRange, TheUnderflowArchitecture) {
  struct Found {
    Config c;
    int variant;
  };
  std::vector<Found> found;
  for (const char* dev : {"Helvane 10", "Helvane IV", "Dorsa II GX"})
    for (const Config& c0 : std::vector<Config>{{u(16, 0), u(16, 4)}, {u(16, 0), u(16, 12)}, {u(14, 2), u(14, 8)},
                                                {u(16, 4), u(16, 12)}, {u(12, 0), u(12, 8)}}) {
      Config c = c0;
      c.device = dev;
      SCOPED_TRACE(std::string(dev) + " " + describe(c));
      DMFxPReciprocal core(keptFormat(c.in), keptFormat(c.out), false, 0, 0);
      long idx1 = 0, idx0 = 0;
      core.getUnderflowIndex(idx1, idx0, *keptFormat(c.in), *keptFormat(c.out), &DMFxPReciprocal::funcReciprocal, 48);
      // The top index stands if no operand underflows. This happens for u(16, 4) to u(16, 12),
      // where 16/i would have to fall below 1/4096 and i would have to exceed 65536.
      long want1 = (1l << c.in.w) - 1, want0 = want1;
      // 1/x falls as i grows, so going downwards and overwriting leaves the smallest index below
      // each limit: one unit for want1, half a unit for want0. From u(16, 0) to u(16, 4) these are
      // 17 and 33.
      for (long i = (1l << c.in.w) - 1; i > 0; --i) {
        const mpq_class v = 1 / onGrid(i, c.in.f);
        if (v < onGrid(1, c.out.f)) want1 = i;
        if (v < onGrid(1, c.out.f + 1)) want0 = i;
      }
      EXPECT_EQ(idx1, want1);
      EXPECT_EQ(idx0, want0);
      DeviceModel m(dev);
      int blocks = 0;
      DMFxPReciprocal::udfArch variant = DMFxPReciprocal::ARCH_UDF_0;
      core.estimMemBlockUdfArch(blocks, variant, m.model.get(), &DMFxPReciprocal::funcReciprocal, *keptFormat(c.in),
                                *keptFormat(c.out), 48);
      auto bits = [](long v) { return static_cast<int>(simulation::bitsForValue(static_cast<simulation::SINT>(v))); };
      // The two variants differ in how far the table reaches. For the indexes 17 and 33, variant 0
      // needs 5 address bits for 18, and variant 1 needs 6 for 51.
      const int cost0 = blocksOnDevice(dev, c.out.w, 1l << bits(want1 + 1));
      const int cost1 = blocksOnDevice(dev, c.out.w, 1l << bits(want1 + want0 + 1));
      // The strict comparison matters when both cost the same: variant 1 is then the expected
      // choice.
      EXPECT_EQ(variant, cost0 < cost1 ? DMFxPReciprocal::ARCH_UDF_0 : DMFxPReciprocal::ARCH_UDF_1);
      EXPECT_EQ(blocks, cost0 < cost1 ? cost0 : cost1);
      found.push_back({c, variant});
    }
  // Each variant, where the costs chose it, through the datapath on every
  // operand (the comparators of the small results).
  bool seen[2] = {false, false};
  for (const Found& f : found) {
    if (seen[f.variant]) continue;
    std::unique_ptr<CoreHarness> harness;
    const std::string out = made(f.c, harness);
    // A variant chosen by cost is not necessarily built, since the compute datapath may be cheaper
    // than both. Such configurations are passed over, and a later one has to supply the variant.
    if (out.find("Generating undeflow architecture") == std::string::npos) continue;
    seen[f.variant] = true;
    EXPECT_NE(out.find(f.variant == 0 ? "selected underflow architecture is: ARCH_UDF_0"
                                      : "selected underflow architecture is: ARCH_UDF_1"),
              std::string::npos);
    checkValues(f.c, single(everyPattern(f.c.in)), 1);
  }
  EXPECT_TRUE(seen[0]);
  EXPECT_TRUE(seen[1]);
}

// The choice between the compute datapath and the underflow architecture
// follows the printed costs; each is taken by a configuration found here.
TEST(NomoraFxPReciprocalFullRange, ComputeOrUnderflowByCost) {
  bool compute = false, underflow = false;
  for (const char* dev : {"Helvane IV", "Helvane 10"})
    for (const Config& c0 : std::vector<Config>{{u(12, 8), u(12, 8)}, {u(16, 8), u(16, 8)}, {u(16, 0), u(16, 4)}}) {
      Config c = c0;
      c.device = dev;
      std::unique_ptr<CoreHarness> harness;
      const std::string out = made(c, harness);
      // -1 marks a line that was not found, and the assertions below reject it.
      int computeBlocks = -1, udfBlocks = -1;
      std::istringstream lines(out);
      for (std::string line; std::getline(lines, line);) {
        // sscanf stops at the first character that differs, so a line of other text leaves the
        // number as it was. Both patterns can therefore be tried on each line.
        std::sscanf(line.c_str(), "* Compute architecture blocks: %d", &computeBlocks);
        std::sscanf(line.c_str(), "* Underflow architecture     : %d", &udfBlocks);
      }
      ASSERT_GE(computeBlocks, 0) << out;
      ASSERT_GE(udfBlocks, 0) << out;
      const bool tookUnderflow = out.find("Generating undeflow architecture") != std::string::npos;
      // Equal costs go to the underflow architecture, hence >= and not >.
      EXPECT_EQ(tookUnderflow, computeBlocks >= udfBlocks) << dev << " " << describe(c);
      // The A0 table exists in the compute datapath alone, which confirms the choice in the
      // netlist and not just in the printed text.
      EXPECT_EQ(hasNode(*harness, "a0Table"), !tookUnderflow);
      (tookUnderflow ? underflow : compute) = true;
    }
  EXPECT_TRUE(compute);
  EXPECT_TRUE(underflow);
}

} // namespace

namespace {

// ---------------------------------------------------------------- bipartite for [1, 2)

// The field split for every width of the band, printed by the
// architecture: the three fields always cover the bits below the integer
// bit.
TEST(NomoraFxPReciprocalBipartite, TheFieldSplitForEveryWidth) {
  for (int n = 12; n <= 16; ++n) {
    const Config c{u(n, n - 1), u(n, n - 1), true, 0, 0};
    std::unique_ptr<CoreHarness> harness;
    const std::string out = made(c, harness);
    // For 12 bits: k = 3, b1 = 8 / 2 = 4, b0 = 4 and b2 = 12 - 3 - 4 - 2 = 3. Because b2 takes
    // what the others leave, the sum is n - 1 for any n, also when a division rounds down.
    const int k = (n - 1) / 3, b1 = (n - k - 1) / 2, b0 = k + 1, b2 = n - k - b1 - 2;
    EXPECT_EQ(b0 + b1 + b2, n - 1);
    EXPECT_NE(out.find("x0=" + std::to_string(b0) + " x1=" + std::to_string(b1) + " x2=" + std::to_string(b2)),
              std::string::npos)
        << n << ": " << out;
  }
  // 12 bits split 4, 4, 3; 16 bits 6, 5, 4.
  std::unique_ptr<CoreHarness> harness;
  EXPECT_NE(made({u(12, 11), u(12, 11), true}, harness).find("x0=4 x1=4 x2=3"), std::string::npos);
  EXPECT_NE(made({u(16, 15), u(16, 15), true}, harness).find("x0=6 x1=5 x2=4"), std::string::npos);
}

// The A0 table at the middles of the segments and the A1 table of the
// corrections, against MPFR, with the roundings (nearest; toward -inf then
// masked) and the negative flag.
TEST(NomoraFxPReciprocalBipartite, TheA0AndA1TablesAgainstMpfr) {
  DMFxPReciprocal core(keptFormat(u(12, 11)), keptFormat(u(12, 11)), true, 0, 0);
  struct Row {
    const char* what;
    DMFxPReciprocal::RefFunc f, fDerived;
    MpfrFn fn;
    bool negative;
  };
  const std::vector<Row> rows{
      {"1/x", &DMFxPReciprocal::funcReciprocal, &DMFxPReciprocal::funcReciprocalDerived, mpfrRecip, false},
      {"1/sqrt(x)", &DMFxPReciprocal::funcReciprocalSquareRoot, &DMFxPReciprocal::funcReciprocalSquareRootDerived,
       mpfr_rec_sqrt, false},
      {"sqrt(x)", &DMFxPReciprocal::funcSquareRoot, &DMFxPReciprocal::funcSquareRootDerived, mpfr_sqrt, true},
  };
  // These are the fields that the split gives for 14 bits, with one guard bit e. F = n - 1 + e, so
  // both tables share the same last place and can be added without a shift.
  const int n = 14, b0 = 5, b1 = 4, b2 = 4, e = 1, F = 14;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<simulation::MPZ> a0, a1;
    core.getTableDataInputInOneTwo(a0, b0 + b1, F, r.f, true, n - 1, MPFR_RNDN, 42);
    ASSERT_EQ(a0.size(), std::size_t(1) << (b0 + b1));
    for (long i = 0; i < (1l << (b0 + b1)); ++i) {
      // the middle of the segment's first and last operand of n - 1 fraction bits
      const mpq_class first = 1 + onGrid(i, b0 + b1), last = first + onGrid((1l << (n - 1 - b0 - b1)) - 1, n - 1);
      const mpq_class middle = (first + last) / 2;
      ASSERT_EQ(mpz_class(a0[i].get()), roundToGrid(mpfrReference(r.fn, middle, 100), F, Rounding::NearestEven)) << i;
    }
    bool negative = false;
    core.genTabBipartInOneTwoA1(a1, negative, r.fDerived, n, b0, b1, b2, e, 42);
    EXPECT_EQ(negative, r.negative);
    // One address bit of x2 is missing: the table holds the lower half of the x2 range, and the
    // other half is derived from it by mirroring.
    ASSERT_EQ(a1.size(), std::size_t(1) << (b0 + b2 - 1));
    // m2 is half of the largest x2 and m1 half of the largest x1: 15/16384 and 15/1024 for these
    // fields. Together they place the slope's point in the middle of the x0 segment.
    const mpq_class m2 = onGrid(1, b0 + b1 + 1) - onGrid(1, b0 + b1 + b2 + 1);
    const mpq_class m1 = onGrid(1, b0 + 1) - onGrid(1, b0 + b1 + 1);
    for (long i = 0; i < (1l << b0); ++i)
      for (long j = 0; j < (1l << (b2 - 1)); ++j) {
        const mpq_class point = 1 + onGrid(i, b0) + m1 + m2;
        mpfr_t d, x;
        mpfr_init2(x, 64);
        mpfr_set_q(x, point.get_mpq_t(), MPFR_RNDN);
        (core.*r.fDerived)(d, x, 42);
        // For the lower half of x2 the factor is negative. With the falling 1/x the correction is
        // then positive, and with the rising sqrt(x) it is negative, which is what the flag
        // reports.
        const mpq_class v = rationalOf(d) * (onGrid(j, b0 + b1 + b2) - m2);
        // The mask keeps the low b2 + e = 5 bits, the two's complement form of a negative entry:
        // -1 is stored as 31. The flag is needed to extend the sign again.
        const mpz_class masked = roundToGrid(v, n - 1 + e, Rounding::Down) & ((mpz_class(1) << (b2 + e)) - 1);
        ASSERT_EQ(mpz_class(a1[static_cast<std::size_t>((i << (b2 - 1)) + j)].get()), masked) << i << " " << j;
        // The derivative function initialised d, so it is cleared here along with x for each
        // entry.
        mpfr_clear(d);
        mpfr_clear(x);
      }
  }
}

// The upper half of x2 reads the lower half's correction mirrored and
// negated: the two operands symmetric about the middle of an x2 range get
// corrections of equal size and opposite sign.
TEST(NomoraFxPReciprocalBipartite, TheMirroredCorrection) {
  const Config c{u(12, 11), u(12, 11), true, 0, 0};
  std::unique_ptr<CoreHarness> harness;
  made(c, harness);
  mqx::Evaluator& ev = harness->evaluator();
  const int b2 = 3;
  // Steps through the operands of [1, 2) whose three x2 bits are zero, from 2048 to 4088.
  for (long top = 1l << 11; top < (1l << 12); top += 1l << b2)
    for (long j = 0; j < (1l << (b2 - 1)); ++j) {
      ev.setInput(0, top + j);
      ev.evaluate();
      // The value is copied out before the next evaluate changes the net.
      const mpq_class low = named(*harness, "a1TableExt");
      // For j = 1 the pair is x2 = 1 and x2 = 6, at equal distances from the middle 3.5.
      ev.setInput(0, top + (1l << b2) - 1 - j);
      ev.evaluate();
      ASSERT_EQ(named(*harness, "a1TableExt"), -low) << top + j;
    }
}

// ---------------------------------------------------------------- table and multiplication

TEST(NomoraFxPReciprocalXCPrime, TheSplitTheTableAndXPrime) {
  struct Row {
    Config c;
    int M;
  };
  // M is half the magnitude's width, rounded down: 20 bits give 10, sg(24, 22) has 23 and gives
  // 11, 17 bits give 8. x1 includes the integer bit and so has M + 1 bits.
  for (const Row& r : {Row{{u(20, 19), u(20, 19), true}, 10}, Row{{sg(24, 22), sg(24, 22), true}, 11},
                       Row{{u(17, 8), u(17, 10)}, 8}}) {
    SCOPED_TRACE(describe(r.c));
    std::unique_ptr<CoreHarness> harness;
    const std::string out = made(r.c, harness);
    const int n = r.c.in.w - (r.c.in.s ? 1 : 0);
    EXPECT_NE(out.find("the value of M is " + std::to_string(r.M)), std::string::npos) << out;
    EXPECT_NE(out.find("x1 " + std::to_string(r.M + 1) + " bits, x2 " + std::to_string(n - r.M - 1) + " bits"),
              std::string::npos);
  }
  // C' against MPFR: 1/(x1 + 2^-(M+1))^2 + 2^-(2M+3)/x1^4.
  DMFxPReciprocal core(keptFormat(u(20, 19)), keptFormat(u(20, 19)), true, 0, 0);
  std::vector<simulation::MPZ> table;
  const int M = 10, fraction = 22;
  quietly([&] { core.getCPrimeTable(table, fraction, M, 60); });
  ASSERT_EQ(table.size(), 1024u);
  for (long i = 0; i < 1024; ++i) {
    // t is the middle that 1/x is expanded around. To first order 1/x is (2t - x) / t^2, and 2t -
    // x equals x1 + 2^-M - x2, the x' checked below. One table look-up and one multiplication are
    // therefore enough.
    const mpq_class x1 = 1 + onGrid(i, M), t = x1 + onGrid(1, M + 1);
    // The second term adds a small correction to 1/t^2. For x1 = 1 and M = 10 it is 2^-23, half a
    // unit of the table's 22 fraction bits.
    const mpq_class exact = 1 / (t * t) + onGrid(1, 2 * M + 3) / (x1 * x1 * x1 * x1);
    ASSERT_EQ(mpz_class(table[i].get()), roundToGrid(exact, fraction, Rounding::NearestAway)) << i;
  }
  // x' at the two extremes of x2: x1 + 2^-M for x2 all zeros, x1 plus one
  // unit for x2 all ones.
  std::unique_ptr<CoreHarness> harness;
  made({u(20, 19), u(20, 19), true}, harness);
  mqx::Evaluator& ev = harness->evaluator();
  for (long x1 : {0l, 77l, 1023l}) {
    // Sets the integer bit and puts x1 above the 9 bits of x2, which are zero.
    const long top = (1l << 19) + (x1 << 9);
    ev.setInput(0, top);
    ev.evaluate();
    EXPECT_EQ(named(*harness, "x_prime_add"), 1 + onGrid(x1, M) + onGrid(1, M));
    // With x2 all ones, 2^-10 - 511 * 2^-19 leaves 2^-19, so x' stays above x1 by a single unit
    // and never reaches it.
    ev.setInput(0, top + (1l << 9) - 1);
    ev.evaluate();
    EXPECT_EQ(named(*harness, "x_prime_add"), 1 + onGrid(x1, M) + onGrid(1, 19));
  }
}

// ---------------------------------------------------------------- large precision

// Each method's seed width and k, the Taylor table, and the name each
// leaves (the bipartite seed renames the method, the dispatch names it
// back).
TEST(NomoraFxPReciprocalLargePrecision, SeedsTablesAndNames) {
  struct Row {
    int method;
    const char* printed;
    const char* name;
  };
  const Config base{u(32, 31), u(32, 31), true};
  // The operand and result are the same 32-bit format in the three rows, so the differences in
  // width come from the method.
  for (const Row& r : {Row{0, "seed width = 17", "bipartite + Newton-Raphson"}, Row{1, "k=9", "Taylor"},
                       Row{2, "k=11", "Halley"}}) {
    Config c = base;
    c.method = r.method;
    std::unique_ptr<CoreHarness> harness;
    DMFxPReciprocal* core = nullptr;
    const std::string out = made(c, harness, &core);
    EXPECT_NE(out.find(r.printed), std::string::npos) << out;
    EXPECT_EQ(core->getMethod(), r.name);
    // The seeds are bipartite tables: their split is printed.
    EXPECT_EQ(out.find("x0=") != std::string::npos, r.method != 1);
  }
  // A Newton-Raphson step about doubles the number of correct bits and a Halley step about triples
  // it. The expected seeds fit half or a third of the result's width, rounded up, plus one: 32
  // gives 17 and 12, 13 gives 8, 20 gives 8.
  EXPECT_EQ(DMFxPReciprocal::seedWidth(0, 32, 0), 17);
  EXPECT_EQ(DMFxPReciprocal::seedWidth(2, 32, 0), 12);
  EXPECT_EQ(DMFxPReciprocal::seedWidth(0, 13, 0), 8);
  EXPECT_EQ(DMFxPReciprocal::seedWidth(0, 12, 0), 7);
  EXPECT_EQ(DMFxPReciprocal::seedWidth(2, 20, 0), 8);
  EXPECT_EQ(DMFxPReciprocal::seedWidth(2, 17, 0), 7);
  // The Taylor table: 1/(1 + i/2^k) rounded down to k + 1 fraction bits.
  DMFxPReciprocal core(keptFormat(u(32, 31)), keptFormat(u(32, 31)), true, 1, 0);
  std::vector<simulation::MPZ> table;
  // The flag that asks for the middle of the segment is false here, unlike for the A0 table, so
  // the entries belong to the segment's start. Entry 0 is 1024, and entry 511 is 512.5 rounded
  // down to 512.
  core.getTableDataInputInOneTwo(table, 9, 10, &DMFxPReciprocal::funcReciprocal, false, 0, MPFR_RNDD, 96);
  ASSERT_EQ(table.size(), 512u);
  for (long i = 0; i < 512; ++i)
    ASSERT_EQ(mpz_class(table[i].get()), roundToGrid(1 / (1 + onGrid(i, 9)), 10, Rounding::Down)) << i;
}

// ---------------------------------------------------------------- printed choices

TEST(NomoraFxPReciprocal, TheStandardOutputNamesTheChoices) {
  struct Row {
    const char* what;
    Config c;
    std::vector<const char*> lines;
  };
  // The texts are matched literally, spelling and line ends included. The star after ADDR_X
  // matters: without it the text would also be found inside ADDR_XOFFSET.
  const std::vector<Row> rows{
      {"A2 by X, plain", {u(16, 8), u(16, 8), false, 0, 0, kDevice},
       {"* A2 Addr Architecture: ARCH_BIPART_FULL_A2_ADDR_X*", "ARCH_BIPART_FULL_A2_NOOPT\n",
        "Bipartite Taylor based generic method"}},
      {"A2 by X offset, split", {u(16, 14), u(16, 14), false, 0, 0, kDevice},
       {"* A2 Addr Architecture: ARCH_BIPART_FULL_A2_ADDR_XOFFSET*", "ARCH_BIPART_FULL_A2_OPT\n",
        "Architecture: A2 indexed by X offset"}},
      {"underflow variant 1", {u(12, 8), u(12, 8), false, 0, 0, "Helvane IV"},
       {"Generating undeflow architecture", "selected underflow architecture is: ARCH_UDF_1"}},
      {"generic bipartite", {u(14, 8), u(14, 8), false, 3, 0}, {"Generic biparite architecture (LZC/Shifters)\n"}},
      {"table and multiplication", {u(18, 8), u(18, 8), false, 0, 0},
       {"table and multiplication\n", "The output format for the primitive is (19, 18, 0)"}},
      {"table and multiplication in [1, 2)", {u(18, 17), u(18, 17), true, 0, 0}, {"input in interval [1,2)\n"}},
  };
  for (const Row& r : rows) {
    std::unique_ptr<CoreHarness> harness;
    const std::string out = made(r.c, harness);
    // A failed line does not stop the loop, so one run shows all the texts that a configuration
    // lacks.
    for (const char* line : r.lines) EXPECT_NE(out.find(line), std::string::npos) << r.what << ": " << line;
  }
}

} // namespace
