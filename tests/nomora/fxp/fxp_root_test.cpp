// The inverse square root and square root cores: the names the constructor
// sets and decompose writes, copies, the model, the refusals, the dispatch
// on both sides of every threshold, the direct tables word by word, the
// bipartite datapaths' fields, tables and saturation, the error models and
// the promise they make, the normalisation and final scaling stages, and
// the wide datapaths' fields and tables.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "fxp_root_support.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "nomora/fxp/hw_fxp_invsqrt.h"
#include "nomora/fxp/hw_fxp_sqrt.h"
#include "vorsk/generator_types.h"

namespace {

using namespace nomora_test;
using mqx::testing::CoreHarness;

std::string methodOf(DecomposeMathFunc* core) {
  if (auto* c = dynamic_cast<DMFxPInvSQRT*>(core)) return c->getMethod();
  return dynamic_cast<DMFxPSQRT*>(core)->getMethod();
}

// The formats a configuration of width w is given: (w, w - 1) with the
// flag, (w, w / 2) without.
RootConfig configOf(RootKind kind, int w, bool oneTwo, int method) {
  const Format f = oneTwo ? ufx(w, w - 1) : ufx(w, w / 2);
  return {kind, f, f, oneTwo, method};
}

// A made model of the configuration and its core.
struct Made {
  RootConfig c;
  std::unique_ptr<CoreHarness> harness;
  explicit Made(const RootConfig& config) : c(config), harness(new CoreHarness(rootCore(c), {c.in}, {c.out})) {}
  CModel& model() { return harness->model(); }
  bool has(const std::string& signal) { return hasUnit(model(), "dut_" + signal); }
  int width(const std::string& signal) {
    CNet* net = signalNet(model(), "dut_" + signal);
    return net == nullptr ? -1 : net->GetWidth();
  }
  // The width of a table's address (its first input).
  int addressBits(const std::string& table) {
    for (CFuncUnit* u : model().GetFuncUnits())
      if (u->GetName() == "dut_" + table) return u->getInPort(0)->GetNet()->GetWidth();
    return -1;
  }
  // Evaluates raw input x; the value of a signal.
  mpz_class evaluate(const mpz_class& x) {
    harness->evaluator().setInput(0, x.get_mpz_t());
    harness->evaluator().evaluate();
    return mpz_class(harness->evaluator().output(0));
  }
  mpz_class read(const std::string& signal) {
    CNet* net = signalNet(model(), "dut_" + signal);
    EXPECT_NE(net, nullptr) << signal;
    return net == nullptr ? mpz_class(-1) : mpz_class(harness->evaluator().net(net));
  }
};

// ---------------------------------------------------------------- names

// The constructor's names, by width and method.
std::string constructorName(int w, int method) {
  if (w <= 11) return "tables";
  if (w <= 16) return "multipartite tables";
  if (w <= 24) return "table and multiplication";
  if (w <= 32 && method == 0) return "multipartite tables + newton-rapshon";
  if (w <= 32 && method == 1) return "taylor";
  return "";
}

// The names decompose writes; empty where the unit is refused.
std::string decomposeName(RootKind kind, int w, bool oneTwo, int method) {
  if (w > 32) return "";
  if (w <= (kind == kInv ? 10 : 11)) return "tables";
  if (w <= 16) return "multipartite tables";
  if (w <= 24) return "table and multiplication";
  if (kind == kInv) {
    if (oneTwo) return method == 1 ? "taylor" : method == 2 ? "halley" : "";
    return "multipartite table + newton-raphson";
  }
  return method == 0 ? "multipartite tables + newton-rapshon" : method == 1 ? "taylor" : method == 2 ? "halley" : "";
}

class NomoraFxPRootNames : public ::testing::TestWithParam<std::tuple<RootKind, bool>> {};

// Every width from 1 to 33 and method 0 to 3: getMethod before decompose,
// after it (or the refusal), and the copies made before and after.
TEST_P(NomoraFxPRootNames, ConstructorAndDecomposeNames) {
  const auto [kind, oneTwo] = GetParam();
  for (int w = 1; w <= 33; ++w)
    for (int method = 0; method <= 3; ++method) {
      const RootConfig c = configOf(kind, w, oneTwo, method);
      SCOPED_TRACE(describe(c));
      std::unique_ptr<DecomposeMathFunc> core(newRootCore(c));
      EXPECT_EQ(methodOf(core.get()), constructorName(w, method));
      // Below 25 bits the method changes nothing: two of them are made.
      if (w < 25 && method != 0 && method != 3) continue;
      const std::string expected = decomposeName(kind, w, oneTwo, method);
      DecomposeMathFunc* made = nullptr;
      std::unique_ptr<DecomposeMathFunc> before;
      OneUnitModel m(core.release(), c.in, {c.out});
      made = m.unit->GetCore();
      if (kind == kInv)
        before.reset(new DMFxPInvSQRT(*dynamic_cast<DMFxPInvSQRT*>(made)));
      else
        before.reset(new DMFxPSQRT(*dynamic_cast<DMFxPSQRT*>(made)));
      try {
        m.unit->Expand();
        EXPECT_FALSE(expected.empty()) << "built " << methodOf(made);
        EXPECT_EQ(methodOf(made), expected);
      } catch (const OSRLAException& e) {
        EXPECT_TRUE(expected.empty()) << e.getMessage();
        EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED");
        EXPECT_EQ(methodOf(made), constructorName(w, method));
      }
      EXPECT_EQ(methodOf(before.get()), constructorName(w, method));
      std::unique_ptr<DecomposeMathFunc> after(
          kind == kInv ? static_cast<DecomposeMathFunc*>(new DMFxPInvSQRT(*dynamic_cast<DMFxPInvSQRT*>(made)))
                    : new DMFxPSQRT(*dynamic_cast<DMFxPSQRT*>(made)));
      EXPECT_EQ(methodOf(after.get()), methodOf(made));
    }
}
INSTANTIATE_TEST_SUITE_P(Cores, NomoraFxPRootNames, ::testing::Combine(::testing::Values(kInv, kSqrt), ::testing::Bool()));

// The rows where the two names differ, named.
TEST(NomoraFxPRoot, NamesThatDecomposeChanges) {
  struct Row {
    const char* what;
    RootConfig c;
    const char* before;
    const char* after;
  };
  const std::vector<Row> rows{
      {"an 11-bit inverse root", configOf(kInv, 11, false, 0), "tables", "multipartite tables"},
      {"the inverse root's halley", configOf(kInv, 28, true, 2), "", "halley"},
      {"the inverse root's newton-raphson", configOf(kInv, 28, false, 0), "multipartite tables + newton-rapshon",
       "multipartite table + newton-raphson"},
      {"an inverse root without the flag and method 1", configOf(kInv, 32, false, 1), "taylor",
       "multipartite table + newton-raphson"},
      {"the root's halley", configOf(kSqrt, 25, false, 2), "", "halley"},
      {"an 11-bit root", configOf(kSqrt, 11, false, 0), "tables", "tables"},
      {"a 12-bit root", configOf(kSqrt, 12, false, 0), "multipartite tables", "multipartite tables"},
  };
  for (const Row& r : rows) {
    OneUnitModel m(newRootCore(r.c), r.c.in, {r.c.out});
    EXPECT_EQ(methodOf(m.unit->GetCore()), r.before) << r.what;
    m.unit->Expand();
    EXPECT_EQ(methodOf(m.unit->GetCore()), r.after) << r.what;
  }
}

// The derived members.
TEST(NomoraFxPRoot, DerivedMembers) {
  vorsk::FixedPoint in(20, 12, false), out(18, 3, false);
  const DMFxPInvSQRT a(&in, &out, true, 1);
  const DMFxPSQRT b(&in, &out, false, 2);
  for (auto [f, i, fo, io] : {std::tuple{a.inputFraction, a.inputIntegerBits, a.outputFraction, a.outputIntegerBits},
                              std::tuple{b.inputFraction, b.inputIntegerBits, b.outputFraction, b.outputIntegerBits}}) {
    EXPECT_EQ(f, 12);
    EXPECT_EQ(i, 8);
    EXPECT_EQ(fo, 3);
    EXPECT_EQ(io, 15);
  }
}

// ---------------------------------------------------------------- the model

TEST(NomoraFxPRoot, FunctionAtSeveralPrecisionsAndRoundings) {
  const std::vector<double> xs{4.0, 2.0, 0.375, 1e-3, 12345.5, 1.0};
  for (RootKind kind : {kInv, kSqrt})
    for (unsigned precision : {8u, 24u, 53u, 113u})
      for (mpfr_rnd_t rounding : {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU, MPFR_RNDZ})
        for (double x : xs) {
          std::unique_ptr<DecomposeMathFunc> core(newRootCore({kind, ufx(16, 8), ufx(16, 8)}));
          mpfr_ptr in = NumValue::allocateMPFR(53);
          mpfr_set_d(in, x, MPFR_RNDN);
          std::vector<NumValue> out;
          core->Function(out, {NumValue(in)}, {precision}, {rounding}, false);
          ASSERT_EQ(out.size(), 1u);
          mpfr_t expected;
          mpfr_init2(expected, precision);
          if (kind == kInv)
            mpfr_rec_sqrt(expected, in, rounding);
          else
            mpfr_sqrt(expected, in, rounding);
          EXPECT_EQ(mpfr_get_prec(out[0].fp), static_cast<mpfr_prec_t>(precision));
          EXPECT_TRUE(mpfr_equal_p(out[0].fp, expected)) << x << " at " << precision;
          EXPECT_EQ(out[0].flag, 0);
          mpfr_clear(expected);
          NumValue::releaseMPFR(out[0].fp);
          NumValue::releaseMPFR(in);
        }
}

double modelOf(const RootConfig& c, double x, int* flag = nullptr) {
  std::unique_ptr<DecomposeMathFunc> core(newRootCore(c));
  mpfr_ptr in = NumValue::allocateMPFR(64);
  mpfr_set_d(in, x, MPFR_RNDN);
  std::vector<NumValue> out;
  core->Function(out, {NumValue(in)}, {53}, {MPFR_RNDN}, false);
  const double r = mpfr_get_d(out.at(0).fp, MPFR_RNDN);
  if (flag) *flag = out[0].flag;
  NumValue::releaseMPFR(out[0].fp);
  NumValue::releaseMPFR(in);
  return r;
}

// x = 4 gives 0.5; a signed input is read as the unsigned number its bits
// spell; with the flag, the datapaths for [1, 2) make every other input a
// don't-care, while the direct tables keep theirs.
TEST(NomoraFxPRoot, FunctionReadsTheBitsAsTheDatapathDoes) {
  EXPECT_EQ(modelOf({kInv, ufx(16, 8), ufx(16, 8)}, 4.0), 0.5);
  EXPECT_DOUBLE_EQ(modelOf({kInv, Format::fixed(8, 4, true), ufx(8, 4)}, -1.0), 1 / std::sqrt(15.0));
  EXPECT_DOUBLE_EQ(modelOf({kSqrt, Format::fixed(8, 4, true), ufx(8, 4)}, -8.0), std::sqrt(8.0));
  EXPECT_TRUE(std::isinf(modelOf({kInv, ufx(8, 4), ufx(8, 4)}, 0.0)));
  struct Row {
    RootConfig c;
    double x;
    int flag;
  };
  for (const Row& r : std::vector<Row>{{configOf(kInv, 16, true, 0), 1.5, 0},
                                       {configOf(kInv, 16, true, 0), 0.5, 1},
                                       {configOf(kSqrt, 28, true, 1), 1.0, 0},
                                       {configOf(kSqrt, 28, true, 1), 2.0, 1},
                                       {configOf(kSqrt, 12, true, 0), 0.25, 1},
                                       {configOf(kInv, 10, true, 0), 0.5, 0},
                                       {configOf(kSqrt, 11, true, 0), 0.0, 0},
                                       {configOf(kInv, 16, false, 0), 0.5, 0}}) {
    int flag = -1;
    modelOf(r.c, r.x, &flag);
    EXPECT_EQ(flag, r.flag) << describe(r.c) << " x = " << r.x;
  }
}

// ---------------------------------------------------------------- refusals

TEST(NomoraFxPRoot, RefusesBeforeAnyPortIsDetached) {
  struct Row {
    const char* what;
    RootConfig c;
    Format inPort, outPort;
    const char* text;
  };
  const std::vector<Row> rows{
      {"33 bits", {kInv, ufx(33, 16), ufx(33, 16)}, ufx(33, 16), ufx(33, 16),
       "no datapath for an input of 33 bits with inputInOneTwo 0 and method 0"},
      {"33 bits, square root", {kSqrt, ufx(33, 32), ufx(33, 32), true, 1}, ufx(33, 32), ufx(33, 32),
       "no datapath for an input of 33 bits with inputInOneTwo 1 and method 1"},
      {"inverse root, flag and method 0", configOf(kInv, 25, true, 0), ufx(25, 24), ufx(25, 24),
       "no datapath for an input of 25 bits with inputInOneTwo 1 and method 0"},
      {"inverse root, flag and method 3", configOf(kInv, 32, true, 3), ufx(32, 31), ufx(32, 31),
       "no datapath for an input of 32 bits with inputInOneTwo 1 and method 3"},
      {"square root, method 3", configOf(kSqrt, 30, false, 3), ufx(30, 15), ufx(30, 15),
       "no datapath for an input of 30 bits with inputInOneTwo 0 and method 3"},
      {"square root, flag, method -1", configOf(kSqrt, 26, true, -1), ufx(26, 25), ufx(26, 25),
       "no datapath for an input of 26 bits with inputInOneTwo 1 and method -1"},
      {"flag, input of another format", {kInv, ufx(16, 14), ufx(16, 15), true}, ufx(16, 14), ufx(16, 15),
       "with inputInOneTwo the input and the output are both (16,15,u)"},
      {"flag, output of another format", {kSqrt, ufx(20, 19), ufx(20, 10), true}, ufx(20, 19), ufx(20, 10),
       "with inputInOneTwo the input and the output are both (20,19,u)"},
      {"signed output", {kSqrt, ufx(12, 6), Format::fixed(12, 6, true)}, ufx(12, 6), Format::fixed(12, 6, true),
       "the output is not an unsigned format"},
      {"input port of another width", {kInv, ufx(12, 6), ufx(12, 6)}, ufx(10, 6), ufx(12, 6),
       "has 10 bits where the core's input has 12"},
      {"output port of another width", {kSqrt, ufx(12, 6), ufx(12, 6)}, ufx(12, 6), ufx(14, 6),
       "has 14 bits where the core's result has 12"},
  };
  for (const Row& r : rows) {
    OneUnitModel m(newRootCore(r.c), r.inPort, {r.outPort});
    try {
      m.unit->Expand();
      ADD_FAILURE() << r.what << ": built";
    } catch (const OSRLAException& e) {
      EXPECT_EQ(e.getId(), "NOMORA_FORMAT_UNSUPPORTED") << r.what;
      EXPECT_NE(e.getMessage().find(r.text), std::string::npos) << r.what << ": " << e.getMessage();
    }
    EXPECT_NE(m.unit->getInPort(0)->GetNet(), nullptr) << r.what;
    EXPECT_NE(m.unit->getInPort(1)->GetNet(), nullptr) << r.what;
    EXPECT_EQ(m.unit->getOutPort(0)->GetNet(), m.outputs[0]) << r.what;
  }
}

// ---------------------------------------------------------------- dispatch

// Both sides of every threshold: the datapath's own signals, and whether the
// normalisation ("leadingZeros") and final scaling ("shifterInData") stages
// were built.
TEST(NomoraFxPRoot, DispatchOnBothSidesOfEveryThreshold) {
  // Each datapath's own table, and a signal only its variant has.
  struct Row {
    RootConfig c;
    const char* table;
    const char* variant;
    bool normalised;
  };
  const std::vector<Row> rows{
      {configOf(kInv, 10, false, 0), "inverseSQRTTable", "inverseSQRTTable", false},
      {configOf(kInv, 11, false, 0), "a0a1TableOut", "a2Table", false},
      {configOf(kInv, 11, true, 0), "a0Table", "a1TableOut_xored", false},
      {configOf(kInv, 16, false, 0), "a0a1TableOut", "a2Table", false},
      {configOf(kInv, 16, true, 0), "a0Table", "a1TableOut_xored", false},
      {configOf(kInv, 17, false, 0), "cPrimeTableOut", "result", true},
      {configOf(kInv, 17, true, 0), "cPrimeTableOut", "resultFullShortRndShort", false},
      {configOf(kInv, 24, false, 0), "cPrimeTableOut", "result", true},
      {configOf(kInv, 24, true, 0), "cPrimeTableOut", "resultFullShortRndShort", false},
      {configOf(kInv, 25, false, 1), "a0Table", "initApprox", true},
      {configOf(kInv, 25, true, 1), "xHatTableOut", "bHatMultMShort", false},
      {configOf(kInv, 25, true, 2), "x0SqrTableOut", "resPostRnd", false},
      {configOf(kInv, 32, false, 2), "a0Table", "initApprox", true},
      {configOf(kSqrt, 11, false, 0), "sqrtTable", "sqrtTable", false},
      {configOf(kSqrt, 11, true, 0), "sqrtTable", "sqrtTable", false},
      {configOf(kSqrt, 12, false, 0), "a0a1TableOut", "a2Table", false},
      {configOf(kSqrt, 12, true, 0), "a0Table", "inv_x2_msb", false},
      {configOf(kSqrt, 16, true, 0), "a0Table", "inv_x2_msb", false},
      {configOf(kSqrt, 17, false, 0), "cPrimeTableOut", "result", true},
      {configOf(kSqrt, 17, true, 0), "cPrimeTableOut", "ulpResultFullShort", false},
      {configOf(kSqrt, 24, false, 0), "cPrimeTableOut", "result", true},
      {configOf(kSqrt, 25, false, 0), "a0Table", "initApprox", true},
      {configOf(kSqrt, 25, true, 0), "a0Table", "ulpResultPreRnd", false},
      {configOf(kSqrt, 32, false, 1), "xHatTableOut", "a2Cubed", true},
      {configOf(kSqrt, 32, true, 1), "xHatTableOut", "resultRnd", false},
      {configOf(kSqrt, 32, false, 2), "x0SqrTableOut", "resultMultFull", true},
      {configOf(kSqrt, 32, true, 2), "x0SqrTableOut", "resultMultFullRnd", false},
  };
  const std::vector<std::string> tables{"inverseSQRTTable", "sqrtTable",    "a0a1TableOut", "a0Table",
                                        "cPrimeTableOut",   "xHatTableOut", "x0SqrTableOut"};
  for (const Row& r : rows) {
    SCOPED_TRACE(describe(r.c));
    Made m(r.c);
    EXPECT_TRUE(m.has(r.variant)) << r.variant;
    for (const std::string& t : tables)
      // The general datapath's a0Table is a field of its combined word.
      if (!(t == "a0Table" && std::string(r.table) == "a0a1TableOut")) {
        EXPECT_EQ(m.has(t), t == r.table) << t;
      }
    EXPECT_EQ(m.has("leadingZeros"), r.normalised);
    EXPECT_EQ(m.has("shifterInData"), r.normalised);
    EXPECT_EQ(m.has("resultFinal"), r.normalised);
    EXPECT_EQ(m.has("xIsZero"), r.normalised);
  }
}

// ---------------------------------------------------------------- direct tables

// The word of input i, from MPFR as the table rounds: the inverse root
// rounded to w significant bits, then to nearest at Fo; the root correctly
// rounded at Fo; all ones where the value exceeds the output's range (and
// at 0 for the inverse root).
mpz_class tableWord(RootKind kind, long i, const Format& in, const Format& out) {
  const mpz_class allOnes = (mpz_class(1) << out.w) - 1;
  if (kind == kInv && i == 0) return allOnes;
  mpfr_t v, r;
  mpfr_init2(v, 64);
  mpfr_init2(r, kind == kInv ? std::max(in.w, 1) : 200);
  mpfr_set_si_2exp(v, i, -in.f, MPFR_RNDN);
  if (kind == kInv)
    mpfr_rec_sqrt(r, v, MPFR_RNDN);
  else
    mpfr_sqrt(r, v, MPFR_RNDN);
  mpfr_mul_2si(r, r, out.f, MPFR_RNDN);
  mpz_class word;
  mpfr_get_z(word.get_mpz_t(), r, MPFR_RNDN);
  mpfr_clear(v);
  mpfr_clear(r);
  return word > allOnes ? allOnes : word;
}

class NomoraFxPRootTables : public ::testing::TestWithParam<RootKind> {};

TEST_P(NomoraFxPRootTables, WordByWordForEveryWidthAndSeveralOutputs) {
  const RootKind kind = GetParam();
  const int limit = kind == kInv ? 10 : 11;
  std::size_t saturated = 0;
  for (int w = 1; w <= limit; ++w)
    for (int f : {0, w / 2, w})
      for (const Format& out : {ufx(w, w - 1), ufx(8, 7), ufx(12, 4), ufx(3, 0)}) {
        const Format in = ufx(w, f);
        SCOPED_TRACE(in.toString() + " -> " + out.toString());
        Made m({kind, in, out});
        EXPECT_EQ(m.addressBits(kind == kInv ? "inverseSQRTTable" : "sqrtTable"), w);
        for (long i = 0; i < (1L << w); ++i) {
          const mpz_class expected = tableWord(kind, i, in, out);
          ASSERT_EQ(m.evaluate(i), expected) << "word " << i;
          if (expected == (mpz_class(1) << out.w) - 1) ++saturated;
        }
        EXPECT_EQ(m.evaluate(0), kind == kInv ? (mpz_class(1) << out.w) - 1 : mpz_class(0)) << "the zero word";
      }
  EXPECT_GT(saturated, 100u);
}
INSTANTIATE_TEST_SUITE_P(Cores, NomoraFxPRootTables, ::testing::Values(kInv, kSqrt));

TEST(NomoraFxPRoot, TheSixteenWordTables) {
  struct Row {
    const char* what;
    RootConfig c;
    std::vector<long> words;
  };
  const std::vector<Row> rows{
      {"1/sqrt, each root first rounded to 4 significant bits", {kInv, ufx(4, 0), ufx(8, 7)},
       {255, 128, 88, 72, 64, 56, 52, 48, 44, 44, 40, 40, 36, 36, 36, 32}},
      {"sqrt, 15 saturates and 14 rounds to the same code", {kSqrt, ufx(4, 0), ufx(4, 2)},
       {0, 4, 6, 7, 8, 9, 10, 11, 11, 12, 13, 13, 14, 14, 15, 15}},
  };
  for (const Row& r : rows) {
    Made m(r.c);
    for (long i = 0; i < 16; ++i) EXPECT_EQ(m.evaluate(i), r.words[static_cast<std::size_t>(i)]) << r.what << ": " << i;
  }
  Made ten(configOf(kInv, 10, false, 0));
  EXPECT_EQ(ten.addressBits("inverseSQRTTable"), 10) << "1024 words";
  Made eleven(configOf(kSqrt, 11, false, 0));
  EXPECT_EQ(eleven.addressBits("sqrtTable"), 11) << "2048 words";
}

// ---------------------------------------------------------------- bipartite

struct SplitRow {
  RootKind kind;
  int w, fo;
  bool oneTwo;
  int s0, s1, s2;
};

// The fields of the bipartite datapaths for every width of the band, and
// the square root's slope guard.
TEST(NomoraFxPRoot, BipartiteFieldsForEveryWidth) {
  std::vector<SplitRow> rows{
      // named: the examples
      {kInv, 16, 15, true, 5, 5, 5},
      {kSqrt, 16, 15, true, 6, 5, 4},
      {kInv, 16, 8, false, 5, 5, 6},
      {kSqrt, 12, 11, false, 4, 4, 4},
      {kSqrt, 16, 15, false, 6, 5, 5},
  };
  for (RootKind kind : {kInv, kSqrt})
    for (int w = kind == kInv ? 11 : 12; w <= 16; ++w)
      for (bool oneTwo : {false, true}) {
        const int fo = oneTwo ? w - 1 : w / 2;
        int s0 = oneTwo ? (w - 1) / 3 : w / 3;
        const int s1 = oneTwo ? (w - s0 - 1) / 2 : (w - s0) / 2;
        int s2 = w - s0 - s1 - (oneTwo ? 1 : 0);
        while (kind == kSqrt && s1 + 2 * s0 < fo + 1 && s2 > (oneTwo ? 2 : 1)) {
          ++s0;
          --s2;
        }
        rows.push_back({kind, w, fo, oneTwo, s0, s1, s2});
      }
  for (const SplitRow& r : rows) {
    const RootConfig c = r.oneTwo ? RootConfig{r.kind, ufx(r.w, r.w - 1), ufx(r.w, r.w - 1), true}
                                  : RootConfig{r.kind, ufx(r.w, r.w / 2), ufx(r.w, r.fo)};
    SCOPED_TRACE(describe(c));
    Made m(c);
    EXPECT_EQ(m.width("x0"), r.s0);
    EXPECT_EQ(m.width("x1"), r.s1);
    EXPECT_EQ(m.width("x2"), r.s2);
    if (r.oneTwo) {
      EXPECT_EQ(m.addressBits("a0Table"), r.s0 + r.s1);
      EXPECT_EQ(m.width("a0Table"), r.w + 2);
      EXPECT_EQ(m.addressBits("a1Table"), r.s0 + r.s2 - 1);
      EXPECT_EQ(m.width("a1Table"), r.s2 + 2);
    } else {
      EXPECT_EQ(m.addressBits("a0a1TableOut"), r.s0 + r.s1);
      EXPECT_EQ(m.width("a0Table"), std::max(r.w, c.out.w) + 2);
      EXPECT_EQ(m.width("a0a1TableOut"), m.width("a1Table") + m.width("a0Table"));
    }
  }
}

// The general datapath's coefficients as the test computes them: a0 and a1
// of every table entry with the saturation rules.
struct Coefficients {
  std::vector<mpz_class> a0, a1;
};

Coefficients coefficientsOf(RootKind kind, const Format& in, const Format& out) {
  const int w = in.w;
  int s0 = w / 3;
  const int s1 = (w - s0) / 2;
  int s2 = w - s0 - s1;
  while (kind == kSqrt && s1 + 2 * s0 < out.f + 1 && s2 > 1) {
    ++s0;
    --s2;
  }
  Coefficients c;
  const mpz_class limit = mpz_class(1) << (out.w + 2);
  mpfr_t p, t, r;
  mpfr_inits2(10 * w, p, t, r, static_cast<mpfr_ptr>(nullptr));
  for (long i = 0; i < (1L << (s0 + s1)); ++i) {
    // p = x0 + x1 + (2^(s2-1) - 1/2) 2^-F
    mpfr_set_si_2exp(p, i, (w - in.f) - s0 - s1, MPFR_RNDN);
    mpfr_set_d(t, std::ldexp(1.0, s2 - 1) - 0.5, MPFR_RNDN);
    mpfr_mul_2si(t, t, -in.f, MPFR_RNDN);
    mpfr_add(p, p, t, MPFR_RNDN);
    if (kind == kInv)
      mpfr_rec_sqrt(r, p, MPFR_RNDN);
    else
      mpfr_sqrt(r, p, MPFR_RNDN);
    mpfr_mul_2si(r, r, out.f + 2, MPFR_RNDN);
    mpz_class a0;
    mpfr_get_z(a0.get_mpz_t(), r, MPFR_RNDN);
    // 1/2 p^(-3/2) or 1/2 p^(-1/2)
    mpfr_rec_sqrt(r, p, MPFR_RNDN);
    if (kind == kInv) mpfr_pow_ui(r, r, 3, MPFR_RNDN);
    mpfr_mul_2si(r, r, out.f + 2 * s2 + s1 - w - 1, MPFR_RNDN);
    mpz_class a1;
    mpfr_get_z(a1.get_mpz_t(), r, MPFR_RNDN);
    if (a0 >= limit) {
      a0 = limit - 1;
      a1 = 0;
    }
    if (a1 >= limit) a1 = 0;
    c.a0.push_back(a0);
    c.a1.push_back(a1);
  }
  mpfr_clears(p, t, r, static_cast<mpfr_ptr>(nullptr));
  return c;
}

// The combined words read back through the model, by address: a0 in the
// low field, a1 above it; saturated a0 with a zero slope, slopes past Wo + 2
// bits zeroed.
TEST(NomoraFxPRoot, GeneralBipartiteWordsAndSaturation) {
  struct Row {
    const char* what;
    RootConfig c;
    bool someA0Saturate;
  };
  const std::vector<Row> rows{
      {"inverse root, x below one, saturating a0", {kInv, ufx(12, 12), ufx(12, 10)}, true},
      {"inverse root, wider output than input", {kInv, ufx(12, 6), ufx(16, 12)}, false},
      {"inverse root, no saturation", {kInv, ufx(14, 7), ufx(14, 12)}, false},
      {"square root", {kSqrt, ufx(13, 4), ufx(13, 9)}, true},
      {"square root, narrow output", {kSqrt, ufx(16, 0), ufx(6, 0)}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Made m(r.c);
    const Coefficients expected = coefficientsOf(r.c.kind, r.c.in, r.c.out);
    const int a0Field = m.width("a0Table");
    const int addressShift = r.c.in.w - m.addressBits("a0a1TableOut");
    bool saturated = false;
    for (std::size_t k = 0; k < expected.a0.size(); ++k) {
      m.evaluate(mpz_class(static_cast<unsigned long>(k)) << addressShift);
      const mpz_class word = m.read("a0a1TableOut");
      ASSERT_EQ(word & ((mpz_class(1) << a0Field) - 1), expected.a0[k]) << "a0 at " << k;
      ASSERT_EQ(word >> a0Field, expected.a1[k]) << "a1 at " << k;
      if (expected.a0[k] == (mpz_class(1) << (r.c.out.w + 2)) - 1) {
        saturated = true;
        EXPECT_EQ(expected.a1[k], 0);
      }
    }
    EXPECT_EQ(saturated, r.someA0Saturate);
  }
}

// Every a0 saturated: every output saturates, and the datapath is the
// all-ones constant "result". Slopes that all round to zero while some a0
// does not saturate keep the datapath, with a one-bit slope of zeros: the
// constant would be wrong there.
TEST(NomoraFxPRoot, AllOnesResultAndZeroSlopes) {
  {
    Made m({kInv, ufx(12, 12), ufx(4, 4)});
    EXPECT_FALSE(m.has("a0a1TableOut"));
    EXPECT_TRUE(m.has("result"));
    for (long x : {0L, 1L, 100L, 4095L}) EXPECT_EQ(m.evaluate(x), 15) << x;
  }
  {
    const RootConfig c{kInv, ufx(12, 0), ufx(4, 4)};
    Made m(c);
    EXPECT_TRUE(m.has("a0a1TableOut"));
    EXPECT_EQ(m.width("a1Table"), 1);
    for (long x = 0; x < 4096; ++x) {
      const mpq_class got(m.evaluate(x), 16);
      const mpq_class exact = rootOracle(kInv, mpq_class(x), c.out);
      ASSERT_LE(abs(got - exact) * 16, 1) << x;
    }
    EXPECT_EQ(m.evaluate(0), 15);
  }
}

// Inputs below 2^E take "a2Table", the others the bipartite result; a
// rounding carry past the output makes "resultInt" all ones.
TEST(NomoraFxPRoot, SmallInputTableAndTheRoundingCarry) {
  for (const RootConfig& c : {RootConfig{kInv, ufx(16, 15), ufx(16, 15)}, RootConfig{kSqrt, ufx(16, 15), ufx(16, 15)},
                              RootConfig{kInv, ufx(12, 11), ufx(12, 11)}}) {
    SCOPED_TRACE(describe(c));
    Made m(c);
    std::unique_ptr<DecomposeMathFunc> core(newRootCore(c));
    const int E = c.kind == kInv ? dynamic_cast<DMFxPInvSQRT*>(core.get())->computeMethod16Error(c.in.w, 2)
                              : dynamic_cast<DMFxPSQRT*>(core.get())->computeMethod16Error(c.in.w, 2);
    EXPECT_EQ(m.addressBits("a2Table"), E);
    EXPECT_EQ(m.width("branchBits"), c.in.w - E);
    m.evaluate((mpz_class(1) << E) - 1);
    EXPECT_EQ(m.read("finalMuxSelect"), 0);
    m.evaluate(mpz_class(1) << E);
    EXPECT_EQ(m.read("finalMuxSelect"), 1);
  }
  // Where a0 saturates above 2^E, the rounding constant carries into
  // "ovfBit" and the result is all ones.
  std::size_t carries = 0;
  for (const RootConfig& c : {RootConfig{kInv, ufx(12, 12), ufx(12, 10)}, RootConfig{kInv, ufx(14, 7), ufx(12, 12)},
                              RootConfig{kInv, ufx(16, 16), ufx(10, 8)}, RootConfig{kSqrt, ufx(16, 0), ufx(6, 0)},
                              RootConfig{kSqrt, ufx(13, 4), ufx(13, 9)}}) {
    SCOPED_TRACE(describe(c));
    Made m(c);
    const mpz_class allOnes = (mpz_class(1) << c.out.w) - 1;
    for (long x = 0; x < (1L << c.in.w); ++x) {
      const mpz_class out = m.evaluate(x);
      if (m.read("finalMuxSelect") == 1 && m.read("ovfBit") == 1) {
        ++carries;
        ASSERT_EQ(m.read("resultInt") & allOnes, allOnes) << x;
        ASSERT_EQ(out, allOnes) << x;
      }
    }
  }
  EXPECT_GT(carries, 0u);
}

// ---------------------------------------------------------------- error models

TEST(NomoraFxPRoot, ErrorModelExamples) {
  struct Row {
    RootKind kind;
    Format in;
    int fo, w, expected;
  };
  for (const Row& r : std::vector<Row>{{kInv, ufx(12, 11), 11, 12, 9},
                                       {kInv, ufx(16, 15), 15, 16, 13},
                                       {kSqrt, ufx(12, 11), 11, 12, 7},
                                       {kSqrt, ufx(16, 15), 15, 16, 9}}) {
    std::unique_ptr<DecomposeMathFunc> core(newRootCore({r.kind, r.in, ufx(r.in.w, r.fo)}));
    const int got = r.kind == kInv ? dynamic_cast<DMFxPInvSQRT*>(core.get())->computeMethod16Error(r.w, 2)
                                : dynamic_cast<DMFxPSQRT*>(core.get())->computeMethod16Error(r.w, 2);
    EXPECT_EQ(got, r.expected) << r.in.toString();
  }
  vorsk::FixedPoint a(20, 10, false), b(20, 12, false);
  EXPECT_EQ(DMFxPInvSQRT(&a, &b, false, 0).computeMethodNRError(&a, &b), 0);
  EXPECT_EQ(DMFxPSQRT(&a, &b, false, 0).computeMethodNRError(&a, &b), 0);
}

// The promise of computeMethod16Error: every input of at least 2^E has its
// approximation ("resultFull", before the final rounding) within half an
// output unit, for every width of the band and several outputs.
class NomoraFxPRootErrorModel : public ::testing::TestWithParam<std::tuple<RootKind, int>> {};

TEST_P(NomoraFxPRootErrorModel, ApproximationWithinHalfAUnitAboveTheBound) {
  const auto [kind, w] = GetParam();
  for (const auto& [f, fo] : {std::pair{w - 1, w - 1}, std::pair{w / 2, w / 2 + 2}, std::pair{w, w - 3}}) {
    const RootConfig c{kind, ufx(w, f), ufx(w, fo)};
    SCOPED_TRACE(describe(c));
    Made m(c);
    if (!m.has("resultFull")) continue;
    std::unique_ptr<DecomposeMathFunc> core(newRootCore(c));
    const int e = kind == kInv ? dynamic_cast<DMFxPInvSQRT*>(core.get())->computeMethod16Error(w, 2)
                            : dynamic_cast<DMFxPSQRT*>(core.get())->computeMethod16Error(w, 2);
    ASSERT_GE(e, 0);
    ASSERT_LE(e, w);
    CNet* net = signalNet(m.model(), "dut_resultFull");
    ASSERT_NE(net, nullptr);
    CFuncUnit* unit = nullptr;
    for (CFuncUnit* u : m.model().GetFuncUnits())
      if (u->GetName() == "dut_resultFull") unit = u;
    const mqx::Format rf = unit->getOutPort(0)->getFormat();
    for (long x = 1L << e; x < (1L << w); ++x) {
      m.evaluate(x);
      mpz_class raw = m.read("resultFull");
      if (rf.s && mpz_tstbit(raw.get_mpz_t(), rf.w - 1)) raw -= mpz_class(1) << rf.w;
      const mpq_class approx(raw, mpz_class(1) << rf.f);
      const mpq_class exact =
          mpfrReference(kind == kInv ? mpfr_rec_sqrt : mpfr_sqrt, mpq_class(x, mpz_class(1) << f), w + 64);
      ASSERT_LE(abs(approx - exact) * (mpz_class(1) << fo), mpq_class(1, 2)) << "x = " << x;
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Widths, NomoraFxPRootErrorModel,
                         ::testing::Values(std::tuple{kInv, 11}, std::tuple{kInv, 12}, std::tuple{kInv, 13}, std::tuple{kInv, 14},
                                           std::tuple{kInv, 15}, std::tuple{kInv, 16}, std::tuple{kSqrt, 12}, std::tuple{kSqrt, 13},
                                           std::tuple{kSqrt, 14}, std::tuple{kSqrt, 15}, std::tuple{kSqrt, 16}));

// computeMethod24Error is the same in both classes: with an output far
// finer than the datapath every input fails (the top input has w bits);
// with a coarse one only the small inputs, whose interval is wide against
// x1, do (measured).
TEST(NomoraFxPRoot, TableAndMultiplicationErrorModel) {
  struct Row {
    int w, fo, expected;
  };
  for (const Row& r : std::vector<Row>{{17, 60, 17}, {18, 60, 18}, {20, 60, 20}, {17, 2, 11}, {18, 2, 11}, {20, 2, 12}}) {
    vorsk::FixedPoint in(r.w, r.w - 1, false), out(r.w + 40, r.fo, false);
    DMFxPInvSQRT a(&in, &out, false, 0);
    DMFxPSQRT b(&in, &out, false, 0);
    const int got = a.computeMethod24Error(r.w, 123);
    EXPECT_EQ(got, b.computeMethod24Error(r.w, 0)) << r.w;
    EXPECT_EQ(got, r.expected) << r.w << " " << r.fo;
  }
}

// ---------------------------------------------------------------- normalisation and final scaling

// Every input of a 17-bit unit: the leading-zero count, the exponent and
// its parity, the selection of "shifterInData", a negative shift and a
// rounding carry giving all ones, and x = 0.
class NomoraFxPRootScaling : public ::testing::TestWithParam<RootKind> {};

TEST_P(NomoraFxPRootScaling, NormalisationAndFinalScaling) {
  const RootKind kind = GetParam();
  for (const RootConfig& c : {RootConfig{kind, ufx(17, 8), ufx(17, 12)}, RootConfig{kind, ufx(17, 5), ufx(10, 9)}}) {
    SCOPED_TRACE(describe(c));
    Made m(c);
    const int I0 = c.in.w - c.in.f;
    const mpz_class allOnes = (mpz_class(1) << c.out.w) - 1;
    std::set<long> selections;
    std::size_t negative = 0, carries = 0;
    for (long x = 1; x < (1L << 17); ++x) {
      const mpz_class out = m.evaluate(x);
      const int lz = 17 - static_cast<int>(mpz_sizeinbase(mpz_class(x).get_mpz_t(), 2));
      ASSERT_EQ(m.read("leadingZeros"), lz) << x;
      const int e = I0 - 1 - lz;
      const mpz_class parity = kind == kInv ? m.read(I0 % 2 == 0 ? "parityOddInv" : "parityOdd")
                                         : m.read(I0 % 2 == 0 ? "parityOddOriginalInv" : "parityOddOriginal");
      ASSERT_EQ(parity, (e % 2 + 2) % 2) << x;
      mpz_class exponent = m.read("inExponent");
      const int ew = signalNet(m.model(), "dut_inExponent")->GetWidth();
      if (mpz_tstbit(exponent.get_mpz_t(), ew - 1)) exponent -= mpz_class(1) << ew;
      ASSERT_EQ(exponent, e) << x;
      selections.insert(m.read("negShiftEvenParityOdd").get_si());
      if (m.read("sat") == 1) {
        ++negative;
        ASSERT_EQ(out, allOnes) << x;
      }
      if (m.read("ovfPostRnd") == 1) {
        ++carries;
        ASSERT_EQ(out, allOnes) << x;
      }
    }
    EXPECT_EQ(m.evaluate(0), kind == kInv ? allOnes : mpz_class(0));
    if (c.out.w == 10) {
      EXPECT_GT(negative, 0u);
      EXPECT_GT(carries, 0u);
    }
    // The table and multiplication's r stays below one, so the inverse root
    // takes the two finer words here (the Newton-Raphson datapath takes the
    // other two at 1.0 and 2.0, below). The square root's r lies in
    // [1, sqrt(2)) but just below one at x_n = 1, where it takes the finer
    // even word; r/sqrt(2) never reaches one, so the coarser odd word (1) is
    // never selected.
    EXPECT_EQ(selections, (kind == kInv ? std::set<long>{2, 3} : std::set<long>{0, 2, 3}));
  }
}
INSTANTIATE_TEST_SUITE_P(Cores, NomoraFxPRootScaling, ::testing::Values(kInv, kSqrt));

// The leading one on top gives no leading zeros and e = I - 1. 1.0 and its
// neighbours take an even word and give their exact codes, 2.0 an odd one;
// the table and multiplication gives r just below one at x_n = 1 (its
// coefficient and operand are the series' own), so 1.0 takes the finer
// even word there, and the Newton-Raphson step gives r = 1.
TEST(NomoraFxPRoot, TheInputOneAndItsNeighbours) {
  struct Row {
    RootConfig c;
    long atOne;
  };
  for (const Row& r : {Row{{kInv, ufx(18, 10), ufx(18, 12)}, 2}, Row{{kInv, ufx(32, 16), ufx(32, 28)}, 0}}) {
    SCOPED_TRACE(describe(r.c));
    Made m(r.c);
    const int f = r.c.in.f, fo = r.c.out.f;
    m.evaluate(mpz_class(1) << (r.c.in.w - 1));
    EXPECT_EQ(m.read("leadingZeros"), 0);
    mpz_class exponent = m.read("inExponent");
    EXPECT_EQ(exponent, r.c.in.w - f - 1);
    EXPECT_EQ(m.evaluate(mpz_class(1) << f), mpz_class(1) << fo);
    EXPECT_EQ(m.read("negShiftEvenParityOdd"), r.atOne);
    m.evaluate((mpz_class(1) << f) + (mpz_class(1) << (f - 6)));
    EXPECT_EQ(m.read("negShiftEvenParityOdd"), 2) << "r below one, even exponent";
    for (const mpz_class& x : {mpz_class((mpz_class(1) << f) - 1), mpz_class((mpz_class(1) << f) + 1)}) {
      const mpq_class got(m.evaluate(x), mpz_class(1) << fo);
      const mpq_class exact = rootOracle(kInv, mpq_class(x, mpz_class(1) << f), r.c.out);
      EXPECT_LE(abs(got - exact) * (mpz_class(1) << fo), 1) << "a neighbour of 1.0: " << x;
    }
    m.evaluate(mpz_class(1) << (f + 1));
    EXPECT_EQ(m.read("negShiftEvenParityOdd"), r.atOne + 1) << "an odd exponent";
  }
}

// x = 0 in every datapath: the largest code of the inverse root, 0 of the
// root.
TEST(NomoraFxPRoot, ZeroInEveryDatapath) {
  for (RootKind kind : {kInv, kSqrt})
    for (const RootConfig& c :
         {RootConfig{kind, ufx(8, 4), ufx(8, 4)}, RootConfig{kind, ufx(14, 7), ufx(14, 7)}, RootConfig{kind, ufx(20, 10), ufx(20, 10)},
          RootConfig{kind, ufx(28, 14), ufx(28, 14), false, 0}, RootConfig{kind, ufx(32, 16), ufx(32, 16), false, 1},
          RootConfig{kind, ufx(30, 15), ufx(30, 15), false, 2}}) {
      Made m(c);
      EXPECT_EQ(m.evaluate(0), kind == kInv ? (mpz_class(1) << c.out.w) - 1 : mpz_class(0)) << describe(c);
    }
}

// ---------------------------------------------------------------- wide datapaths

TEST(NomoraFxPRoot, WideDatapathFieldsAndTables) {
  struct Table {
    const char* name;
    int addressBits, wordBits;
  };
  struct Row {
    RootConfig c;
    std::vector<Table> tables;
    std::map<std::string, int> widths;
  };
  const std::vector<Row> rows{
      // table and multiplication, both edges, both variants
      {configOf(kInv, 17, true, 0), {{"cPrimeTableOut", 8, 18}}, {{"x1", 9}, {"x2", 7}, {"x_prime_tmp", 18}}},
      {configOf(kInv, 24, true, 0), {{"cPrimeTableOut", 12, 25}}, {{"x1", 13}, {"x2", 10}, {"x_prime_tmp", 25}}},
      {configOf(kInv, 17, false, 0), {{"cPrimeTableOut", 7, 19}}, {{"x1", 8}, {"x2", 8}, {"result", 19}}},
      {configOf(kInv, 24, false, 0), {{"cPrimeTableOut", 11, 26}}, {{"x1", 12}, {"x2", 11}, {"result", 26}}},
      {configOf(kSqrt, 17, true, 0), {{"cPrimeTableOut", 8, 18}}, {{"x1", 9}, {"x2", 7}}},
      {configOf(kSqrt, 24, false, 0), {{"cPrimeTableOut", 12, 26}}, {{"x1", 13}, {"x2", 10}, {"result", 26}}},
      // taylor: k = 8 at 25 bits, 9 at 32
      {configOf(kInv, 25, true, 1), {{"xHatTableOut", 8, 10}, {"mTableOut", 8, 33}}, {{"a", 33}, {"a2", 9}, {"a3", 8}}},
      {configOf(kInv, 32, true, 1), {{"xHatTableOut", 9, 11}, {"mTableOut", 9, 37}}, {{"a", 37}, {"a2", 10}, {"a3", 9}}},
      {configOf(kSqrt, 32, false, 1), {{"xHatTableOut", 9, 11}, {"mTableOut", 9, 37}}, {{"a", 37}, {"resultFullShort", 33}}},
      // halley: k = 9 at 25 bits, 11 at 32
      {configOf(kInv, 25, true, 2), {{"x0TableOut", 9, 10}, {"x0SqrTableOut", 9, 19}}, {{"h", 19}}},
      {configOf(kInv, 32, true, 2), {{"x0TableOut", 11, 12}, {"x0SqrTableOut", 11, 23}}, {{"h", 24}}},
      {configOf(kSqrt, 32, true, 2), {{"x0TableOut", 11, 12}, {"x0SqrTableOut", 11, 23}}, {{"h", 24}}},
      // newton-raphson: m = 12, s = 5, 4, 4 at 25 bits; m = 16, s = 6, 6, 5 at 32
      {configOf(kInv, 25, false, 0), {{"a0Table", 9, 16}, {"a1Table", 8, 6}},
       {{"x0", 5}, {"x1", 4}, {"x2", 4}, {"initApprox", 16}, {"result", 27}}},
      {configOf(kInv, 32, false, 0), {{"a0Table", 12, 20}, {"a1Table", 10, 7}},
       {{"x0", 6}, {"x1", 6}, {"x2", 5}, {"initApprox", 20}, {"result", 34}}},
      // for x in [1, 2) the estimate at 2^-(w + 2) and its product with x at
      // 2^-(w + 1), below the output's last bit 2^-(w - 1)
      {configOf(kSqrt, 32, true, 0), {{"a0Table", 12, 20}, {"a1Table", 10, 7}},
       {{"x0", 6}, {"resultPreMultX", 35}, {"resultPreRnd", 34}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(describe(r.c));
    Made m(r.c);
    for (const Table& t : r.tables) {
      EXPECT_EQ(m.addressBits(t.name), t.addressBits) << t.name;
      EXPECT_EQ(m.width(t.name), t.wordBits) << t.name;
    }
    for (const auto& [name, width] : r.widths) EXPECT_EQ(m.width(name), width) << name;
  }
}

} // namespace
