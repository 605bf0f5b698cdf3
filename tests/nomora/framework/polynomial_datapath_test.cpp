// The polynomial evaluator's datapath against the test's exact Horner model:
// seeded random plans through the core harness (with and without the
// rounding branch), the decomposition of a unit wired by connectPolyEval,
// and polynomialEvaluator on a model fed by input ports.

#include <gtest/gtest.h>

#include <memory>

#include "core_table.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/core_harness.h"
#include "mqx_common/testing/trunc_mult_switch.h"
#include "nomora/framework/builder_fp.h"
#include "nomora/framework/hw_fxp_polynomial_evaluator.h"
#include "table_test_support.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

namespace nomora_poly_datapath_test {

using mqx::testing::CoreHarness;
using mqx::testing::HarnessReport;
using nomora_test::Fmt;
using nomora_test::HornerPlan;
using nomora_test::kitFormat;
using nomora_test::kitFormats;

// Seeded and hand-picked Horner plans are built into hardware by three routes, and hornerModel
// supplies the expected bits for each. HornerPlan::make derives the step formats from those of the
// argument and the coefficients. CoreHarness then runs a ModelledEvaluator whose Function is the
// reference, while PortModel carries a unit wired by hand or calls to polynomialEvaluator. The
// planned formats are also compared with the signals the core records, which exist only once the
// unit has been decomposed. Everywhere the inputs are x first and then a_0 to a_n, as raw bit
// patterns.
std::string describePlan(const HornerPlan& p) {
  std::string text = "x" + p.X.text() + " c";
  for (const Fmt& c : p.C) text += c.text();
  return text;
}

// The evaluator whose bit-accurate model is the test's Horner model.
class ModelledEvaluator : public DMFxPPolynomialEvaluator {
public:
  ModelledEvaluator(const HornerPlan& plan, bool rounding)
      : DMFxPPolynomialEvaluator(kitFormat(plan.X), kitFormats(plan.C)), m_plan(plan), m_rounding(rounding) {}

  // The base class ends the program when its Function is called, so the harness needs this
  // override to have a reference. It passes the raw inputs to hornerModel and returns the exact
  // result as an MPFR number.
  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t>, bool) override {
    const mpz_class x(in[0].bits);
    std::vector<mpz_class> a;
    // Input 0 is x, so coefficient a_i sits at i + 1. The bits stay undecoded, since hornerModel
    // takes raw patterns.
    for (int i = 0; i <= m_plan.n; ++i) a.emplace_back(in[static_cast<std::size_t>(i + 1)].bits);
    const nomora_test::HornerResult r = nomora_test::hornerModel(m_plan, x, a, m_rounding);
    mpfr_ptr v = NumValue::allocateMPFR(precisions[0]);
    mpfr_set_z(v, r.v.get_mpz_t(), MPFR_RNDN);
    // r.v is an integer in units of 2^-f: 5 with f = 3 becomes 0.625. A negative f scales up
    // instead.
    mpfr_mul_2si(v, v, -r.format.f, MPFR_RNDN);
    out.emplace_back(v);
  }

private:
  HornerPlan m_plan;
  bool m_rounding;
};

// A plan drawn from the seed: degree 0 to 5, an unsigned argument of 4 to 40
// bits, coefficients of 4 to 70 bits with fraction counts from -4 to beyond
// their width, signed and unsigned, among the plans whose cut positions the
// kit's trunc accepts. Every sixth seed draws a small plan of at most 16
// input bits in all.
HornerPlan randomPlan(unsigned seed) {
  // The state depends on the seed alone, so both tests with the same parameter work on the same
  // plan. The multiplication wraps modulo 2^64.
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  // Both ends of the range are included. The high bits are used because the low bits of a
  // congruential generator modulo a power of two repeat after short periods.
  auto next = [&state](int lo, int hi) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return lo + static_cast<int>((state >> 33) % static_cast<std::uint64_t>(hi - lo + 1));
  };
  // At most degree 2 with 4-bit operands gives 4 + 3 * 4 = 16 input bits, the limit up to which
  // the first test runs every input.
  const bool small = seed % 6 == 0;
  // Draws again until make accepts the formats. The state carries on from the refused draw, so
  // each attempt sees new numbers.
  for (;;) {
    const int n = small ? next(0, 2) : next(0, 5);
    const int xw = small ? 4 : next(4, 40);
    // The fraction count may exceed the width. With 4 bits and f = 7, the largest x is 15/128.
    const Fmt x{xw, xw + next(-2, 3), false};
    std::vector<Fmt> c;
    for (int i = 0; i <= n; ++i) {
      const int w = small ? 4 : next(4, 70);
      // Braced initialisers are evaluated from left to right, so the order of the two draws, and
      // with it the plan of a seed, is fixed.
      c.push_back(Fmt{w, next(-4, w + 4), next(0, 1) == 1});
    }
    if (std::optional<HornerPlan> plan = HornerPlan::make(x, c)) return *plan;
  }
}

// The order has to match the one in which Function reads its inputs.
std::vector<mqx::Format> inputFormats(const HornerPlan& p) {
  std::vector<mqx::Format> formats{p.X.layer()};
  for (const Fmt& c : p.C) formats.push_back(c.layer());
  return formats;
}

// Looks at the first math unit alone and gives null if its core is of another type or if there is
// no such unit.
DMFxPPolynomialEvaluator* coreOf(CModel& model) {
  for (CFuncUnit* unit : model.GetFuncUnits())
    if (auto* math = dynamic_cast<CMathFunc*>(unit)) return dynamic_cast<DMFxPPolynomialEvaluator*>(math->GetCore());
  return nullptr;
}

// Zero, the all-ones argument, and the most negative and the largest
// coefficients.
std::vector<std::vector<simulation::MPZ>> extremes(const HornerPlan& p) {
  std::vector<std::vector<simulation::MPZ>> vectors;
  // Two arguments times three kinds of coefficients make the six vectors that the test expects to
  // be checked. Within one vector all coefficients are of the same kind.
  for (bool onesX : {false, true})
    for (int kind : {0, 1, 2}) {
      std::vector<simulation::MPZ> v;
      v.emplace_back(onesX ? nomora_test::maxOf(p.X).get_mpz_t() : mpz_class(0).get_mpz_t());
      for (const Fmt& c : p.C) {
        const mpz_class value = kind == 0 ? mpz_class(0) : kind == 1 ? nomora_test::minOf(c) : nomora_test::maxOf(c);
        // Turns a signed value into its port bits: the smallest 4-bit signed value, -8, becomes 8,
        // binary 1000.
        v.emplace_back(nomora_test::rawOf(value, c.w).get_mpz_t());
      }
      vectors.push_back(std::move(v));
    }
  return vectors;
}

int inputBits(const HornerPlan& p) {
  int total = p.X.w;
  for (const Fmt& c : p.C) total += c.w;
  return total;
}

class NomoraPolynomialDatapath : public ::testing::TestWithParam<unsigned> {};

TEST_P(NomoraPolynomialDatapath, EqualsTheExactModel) {
  const HornerPlan plan = randomPlan(GetParam());
  SCOPED_TRACE(describePlan(plan));
  // The lambda refers to plan, which is declared before the harness and therefore outlives it.
  CoreHarness harness([&plan] { return new ModelledEvaluator(plan, false); }, inputFormats(plan),
                      {plan.ST.back().layer()});
  // The datapath ends in the planned format.
  DMFxPPolynomialEvaluator* core = coreOf(harness.model());
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(Fmt::of(core->m_sumSignals.back()->fxp()), plan.ST.back());
  // Starts at 1 because step 0 has no product: its sum signal is just a_n.
  for (int j = 1; j <= plan.n; ++j)
    EXPECT_EQ(Fmt::of(core->m_productSignals[static_cast<std::size_t>(j)]->fxp()),
              plan.PTT[static_cast<std::size_t>(j)]);

  HarnessReport report = harness.runRandom(2000, GetParam());
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, 2000u);
  report = harness.run(extremes(plan));
  EXPECT_TRUE(report.passed()) << report.describe();
  EXPECT_EQ(report.checked, 6u);
  // Limits the full run to 2^16 = 65536 vectors.
  if (inputBits(plan) <= 16) {
    report = harness.runExhaustive();
    EXPECT_TRUE(report.passed()) << report.describe();
    EXPECT_EQ(report.checked, std::size_t{1} << inputBits(plan));
  }
}

// With the rounding bit asked for, every step whose product has bits below
// the coefficient's last bit takes the rounding branch.
TEST_P(NomoraPolynomialDatapath, RoundingBranchFollowsItsRule) {
  const HornerPlan plan = randomPlan(GetParam());
  SCOPED_TRACE(describePlan(plan));
  std::vector<mpz_class> zeros(plan.C.size(), 0);
  // Rounding can change the format of the result, so it is taken from a run of the model with
  // rounding on zero inputs instead of from plan.ST.
  const Fmt output = nomora_test::hornerModel(plan, 0, zeros, true).format;
  // Has to exist before the harness is made, because the harness builds the datapath in its
  // constructor.
  const mqx::testing::TruncMultRoundingRequest request;
  CoreHarness harness([&plan] { return new ModelledEvaluator(plan, true); }, inputFormats(plan), {output.layer()});
  DMFxPPolynomialEvaluator* core = coreOf(harness.model());
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(Fmt::of(core->m_sumSignals.back()->fxp()), output);
  int roundingSteps = 0;
  for (CFuncUnit* unit : harness.model().GetFuncUnits())
    roundingSteps += nomora_test::stemAndNumber(unit->GetName(), "dut_ts") ? 1 : 0;
  // The first step adds a_n x to a_(n-1). If the product had 20 fraction bits and a_(n-1) had 15,
  // five bits would lie below the coefficient's last bit and the step would have to round. Later
  // steps may round too, so only a lower limit is checked.
  const bool firstStepCuts = plan.n > 0 && plan.PTT[1].f > plan.C[static_cast<std::size_t>(plan.n - 1)].f;
  if (firstStepCuts) {
    EXPECT_GE(roundingSteps, 1);
  }
  if (plan.n == 0) {
    EXPECT_EQ(roundingSteps, 0);
  }
  HarnessReport report = harness.runRandom(2000, GetParam() + 1000);
  EXPECT_TRUE(report.passed()) << report.describe();
  report = harness.run(extremes(plan));
  EXPECT_TRUE(report.passed()) << report.describe();
}

// Seeds 1 to 36, of which 6, 12, 18, 24, 30 and 36 give the small plans.
INSTANTIATE_TEST_SUITE_P(Seeded, NomoraPolynomialDatapath, ::testing::Range(1u, 37u));

// ---------------------------------------------------------------- decompose

// A model fed by input ports: x and the coefficients.
struct PortModel {
  // x becomes input 0 and a_i input i + 1. expectExact and the tests that set inputs themselves
  // count on this order.
  explicit PortModel(const HornerPlan& plan) : model(&options, "m") {
    model.setLintMode(mqx::LintMode::Structural);
    x = model.AddInputPort("x", holder(plan.X));
    for (std::size_t i = 0; i < plan.C.size(); ++i)
      a.push_back(model.AddInputPort("a" + std::to_string(i), holder(plan.C[i])));
  }
  // The body of the destructor runs before the members are destroyed, so the signals go while the
  // model and their types still exist.
  ~PortModel() { SignalManager::clearCreatedSignals(); }
  // Each type is held by its own unique_ptr, so the pointers given out stay valid when the vector
  // grows.
  vorsk::Type* holder(const Fmt& f) {
    types.push_back(std::make_unique<vorsk::FixedPoint>(f.w, f.f, f.s));
    return types.back().get();
  }
  // The cast holds because the ports of a CModel are joined by CNet objects; it is not meant for
  // signals of a design-kit model, whose connections are wires.
  static CNet* net(vorsk::Signal* s) { return static_cast<CNet*>(s->getConnection()); }

  // Every input vector of the seed through the evaluator against the model.
  void expectExact(const HornerPlan& plan, int output, int count, unsigned seed) {
    // The model has to be made before this is called. Drawing full-width raw bits covers negative
    // values of signed coefficients as well.
    mqx::Evaluator ev(model);
    gmp_randclass random(gmp_randinit_default);
    random.seed(seed);
    for (int v = 0; v < count; ++v) {
      const mpz_class xr = random.get_z_bits(plan.X.w);
      ev.setInput(0, xr.get_mpz_t());
      std::vector<mpz_class> ar;
      for (std::size_t i = 0; i < plan.C.size(); ++i) {
        ar.push_back(random.get_z_bits(plan.C[i].w));
        ev.setInput(static_cast<int>(i + 1), ar.back().get_mpz_t());
      }
      ev.evaluate();
      const nomora_test::HornerResult want = nomora_test::hornerModel(plan, xr, ar, false);
      ASSERT_EQ(mpz_class(ev.output(output)), nomora_test::rawOf(want.v, want.format.w)) << "vector " << v;
    }
  }

  // Declared before model, which receives its address during construction.
  CModelOptions options{true};
  CModel model;
  std::vector<std::unique_ptr<vorsk::Type>> types;
  vorsk::Signal* x = nullptr;
  std::vector<vorsk::Signal*> a;
};

struct DecomposeRow {
  // Also serves as the name of the test case, so it has to be unique and a valid identifier.
  std::string what;
  Fmt x;
  std::vector<Fmt> c;
};

void PrintTo(const DecomposeRow& r, std::ostream* os) { *os << r.what; }

class NomoraPolynomialDecompose : public ::testing::TestWithParam<DecomposeRow> {};

TEST_P(NomoraPolynomialDecompose, UnitBecomesTheNamedHornerDatapath) {
  const std::optional<HornerPlan> planned = HornerPlan::make(GetParam().x, GetParam().c);
  ASSERT_TRUE(planned.has_value());
  const HornerPlan& plan = *planned;
  PortModel m(plan);
  auto* core = new DMFxPPolynomialEvaluator(kitFormat(plan.X), kitFormats(plan.C));
  auto* unit = new CMathFunc(&m.model, "pe", core, true);
  auto* outNet = new CNet(&m.model);
  std::vector<CNet*> coefficientNets;
  for (vorsk::Signal* s : m.a) coefficientNets.push_back(PortModel::net(s));
  connectPolyEval(unit, outNet, PortModel::net(m.x), coefficientNets, m.model.GetEnableNet());
  // Out-port 0, in-port 0 (x), in-ports 1 .. n+1 (a_0 .. a_n), the enable.
  EXPECT_EQ(unit->getOutPort(0)->GetNet(), outNet);
  EXPECT_EQ(unit->getInPort(0)->GetNet(), PortModel::net(m.x));
  for (int i = 0; i <= plan.n; ++i)
    EXPECT_EQ(unit->getInPort(i + 1)->GetNet(), coefficientNets[static_cast<std::size_t>(i)]);
  // x takes in-port 0 and the n + 1 coefficients take 1 to n + 1, which leaves n + 2 for the
  // enable.
  EXPECT_EQ(unit->getInPort(plan.n + 2)->GetNet(), m.model.GetEnableNet());
  // Wraps the unit's output net in the planned format, so that the net can leave the model through
  // an output port.
  auto* result = new vorsk::Signal(&m.model, outNet, m.holder(plan.ST.back()), "y", "pe");
  m.model.AddOutputPort("y", result);
  m.model.Make();

  // Decomposition takes the unit off its nets, as the new datapath now stands in its place. This
  // is also what makes a second decompose stop with an error.
  for (CFuncUnit::Port* port : unit->getInPorts()) EXPECT_EQ(port->GetNet(), nullptr) << port->getName();
  for (CFuncUnit::Port* port : unit->getOutPorts()) EXPECT_EQ(port->GetNet(), nullptr) << port->getName();
  // Horner's scheme starts from the highest coefficient, so the first sum is a_n itself, under its
  // own name and with no adder.
  EXPECT_EQ(core->m_sumSignals[0]->name(), "a" + std::to_string(plan.n));
  for (int j = 1; j <= plan.n; ++j) {
    const auto J = static_cast<std::size_t>(j);
    EXPECT_EQ(core->m_xSignals[J]->name(), "yT" + std::to_string(j));
    EXPECT_EQ(core->m_productSignals[J]->name(), "pT" + std::to_string(j));
    EXPECT_EQ(core->m_sumSignals[J]->name(), "s" + std::to_string(j));
    EXPECT_EQ(Fmt::of(core->m_xSignals[J]->fxp()), plan.XT[J]);
    EXPECT_EQ(Fmt::of(core->m_productSignals[J]->fxp()), plan.PTT[J]);
    EXPECT_EQ(Fmt::of(core->m_sumSignals[J]->fxp()), plan.ST[J]);
    // A sum the builders make narrower than the plan is named sE and
    // extended to the plan.
    const bool narrower =
        nomora_test::exactSum(plan.C[static_cast<std::size_t>(plan.n - j)], plan.PTT[J]).w < plan.ST[J].w;
    // Checked in both directions: the extra unit has to be there when the exact sum is narrower
    // than planned, and must not appear otherwise.
    bool hasNarrowSum = false;
    for (CFuncUnit* u : m.model.GetFuncUnits()) hasNarrowSum |= u->GetName() == "pe_sE" + std::to_string(j);
    EXPECT_EQ(hasNarrowSum, narrower) << "step " << j;
  }
  // One bit selection joins the kernel's output to the old output net.
  std::vector<CBitSelect*> selects;
  for (CFuncUnit* u : m.model.GetFuncUnits())
    if (auto* select = dynamic_cast<CBitSelect*>(u)) selects.push_back(select);
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_TRUE(nomora_test::stemAndNumber(selects[0]->GetName(), "pe_R_uid")) << selects[0]->GetName();
  EXPECT_EQ(selects[0]->getOutPort(CBitSelect::O_DATA0)->GetNet(), outNet);
  EXPECT_EQ(selects[0]->getInPort(CBitSelect::I_A)->GetNet(), PortModel::net(core->m_sumSignals.back()));
  // Bits w - 1 down to 0 are the whole word, so the selection passes the value on unchanged and
  // merely connects the two nets.
  EXPECT_EQ(selects[0]->GetHi(), plan.ST.back().w - 1);
  EXPECT_EQ(selects[0]->GetLo(), 0);
  m.expectExact(plan, 0, 1000, 3);
}

// In the second row the largest product is 15/4096 * 255/256, about 0.0036, and with the largest
// a_0, 255/256, the sum stays just below 1. The row of degree 0 has no steps, so there the loop
// over the steps does nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, NomoraPolynomialDecompose,
    ::testing::Values(DecomposeRow{"degree2", {20, 20, false}, {{12, 10, true}, {16, 15, true}, {18, 17, true}}},
                      // The unsigned sum of the step needs no carry bit: the
                      // builders make it a bit narrower than the plan.
                      DecomposeRow{"narrowUnsignedSum", {4, 12, false}, {{8, 8, false}, {8, 8, false}}},
                      DecomposeRow{"degree0", {6, 6, false}, {{9, 7, true}}}),
    [](const ::testing::TestParamInfo<DecomposeRow>& info) { return info.param.what; });

TEST(NomoraPolynomialDecomposeDeath, FunctionAndASecondDecomposeAreRestrictions) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const HornerPlan plan = *HornerPlan::make({8, 8, false}, {{8, 6, true}, {6, 5, true}});
  // A plain evaluator has no bit-accurate model of its own and stops with exit code 100.
  EXPECT_EXIT(
      {
        DMFxPPolynomialEvaluator e(kitFormat(plan.X), kitFormats(plan.C));
        std::vector<NumValue> out;
        e.Function(out, {}, {}, {}, false);
      },
      ::testing::ExitedWithCode(100), "DMFxPPolynomialEvaluator doesnt have an implementation for Function\\(\\)");
  // Make has already decomposed the unit and taken the nets off its ports, so the direct call
  // finds an input without one.
  EXPECT_EXIT(
      {
        PortModel m(plan);
        auto* core = new DMFxPPolynomialEvaluator(kitFormat(plan.X), kitFormats(plan.C));
        auto* unit = new CMathFunc(&m.model, "pe", core, true);
        auto* outNet = new CNet(&m.model);
        connectPolyEval(unit, outNet, PortModel::net(m.x), {PortModel::net(m.a[0]), PortModel::net(m.a[1])},
                        m.model.GetEnableNet());
        m.model.AddOutputPort("y", new vorsk::Signal(&m.model, outNet, m.holder(plan.ST.back()), "y", "pe"));
        m.model.Make();
        core->decompose(unit);
      },
      ::testing::ExitedWithCode(100), "Internal Error: .*unit 'pe' has an input without a net");
}

// ---------------------------------------------------------------- polynomialEvaluator

TEST(NomoraPolynomialBuilder, PolynomialEvaluatorOnInputPorts) {
  const HornerPlan plan = *HornerPlan::make({14, 14, false}, {{16, 14, true}, {14, 13, true}, {12, 12, true}});
  PortModel m(plan);
  vorsk::Signal* first = polynomialEvaluator(m.x, m.a, nullptr, "first");
  // Uses the same argument but leaves out a_2, so one model holds evaluators of degree 2 and
  // degree 1.
  vorsk::Signal* second = polynomialEvaluator(m.x, {m.a[0], m.a[1]}, nullptr, "second");
  // The unit and the result keep their names whatever the name says.
  for (vorsk::Signal* r : {first, second}) {
    EXPECT_EQ(r->name(), "peOut");
    EXPECT_EQ(r->basename(), m.x->basename());
  }
  EXPECT_EQ(Fmt::of(first->fxp()), plan.ST.back());
  int units = 0;
  for (CFuncUnit* u : m.model.GetFuncUnits())
    if (auto* math = dynamic_cast<CMathFunc*>(u)) {
      ++units;
      EXPECT_EQ(math->GetName(), "invPolyEval");
      EXPECT_TRUE(math->GetFlag());
      // x, the coefficients and the model's enable net, in order.
      EXPECT_EQ(math->getInPort(0)->GetNet(), PortModel::net(m.x));
      // The enable is the last in-port whatever the degree: 4 for the first unit and 3 for the
      // second.
      EXPECT_EQ(math->getInPort(math->countInPorts() - 1)->GetNet(), m.model.GetEnableNet());
    }
  EXPECT_EQ(units, 2);
  m.model.AddOutputPort("y", first);
  m.model.AddOutputPort("z", second);
  m.model.Make();
  m.expectExact(plan, 0, 500, 11);
  // The second evaluates a_0 + a_1 x with the same argument.
  const HornerPlan linear = *HornerPlan::make(plan.X, {plan.C[0], plan.C[1]});
  mqx::Evaluator ev(m.model);
  // The ends and the sign change of each range, as raw bits: 32767 and 32768 are the largest and
  // smallest 16-bit a_0, 8191 and 8192 those of the 14-bit a_1, and 16383 is -1 in a_1 but the
  // largest value of the unsigned x.
  for (long xr : {0l, 1l, 8191l, 16383l})
    for (long a0 : {0l, 32767l, 32768l})
      for (long a1 : {0l, 8191l, 8192l, 16383l}) {
        ev.setInput(0, xr);
        ev.setInput(1, a0);
        ev.setInput(2, a1);
        // a_2 feeds only the first polynomial, so its value has no effect on output 1, the one
        // compared here.
        ev.setInput(3, 0l);
        ev.evaluate();
        const nomora_test::HornerResult want = nomora_test::hornerModel(linear, xr, {a0, a1}, false);
        EXPECT_EQ(mpz_class(ev.output(1)), nomora_test::rawOf(want.v, want.format.w));
      }
}

} // namespace nomora_poly_datapath_test
