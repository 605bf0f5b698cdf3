// The evaluator's word engine against its reference engine: seeded random
// netlists of every node family at widths around the 64-bit boundary
// (operands, results and exact intermediate values on both sides of what
// machine words and 128-bit integers hold), pipelined or not, compared net
// by net over random and extreme input patterns, with the same findings;
// the same lint errors; and integers handed out that follow later
// evaluations.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mqx_common/builders.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/lint.h"
#include "mqx_test_support.h"

namespace {

using mqx::Evaluator;
using mqx::Format;
using mqx_test::TestModel;

struct NetlistRow {
  const char* name;
  unsigned seed;
  double clockMHz;  // 0: combinational, else registers on the way (wires here)
};

void PrintTo(const NetlistRow& row, std::ostream* os) { *os << row.name; }

// Builds a random netlist on the model's inputs.
class RandomNetlist {
public:
  RandomNetlist(TestModel& t, unsigned seed) : m_t(t), m_random(seed) {}

  void build(int nodes) {
    static const int kWidths[] = {1, 2, 7, 31, 32, 33, 62, 63, 64, 65, 66, 96, 127, 130};
    for (int i = 0; i < 8; ++i) {
      const int w = kWidths[m_random() % std::size(kWidths)];
      const int f = static_cast<int>(m_random() % static_cast<unsigned>(w + 8)) - 4;
      m_signals.push_back(m_t.input("x" + std::to_string(i), Format::fixed(w, f, m_random() % 2 == 0)));
    }
    // A floating-point input for the exception flags and float nodes.
    m_floats.push_back(m_t.input("fa", Format::ieee(5, 10)));
    m_floats.push_back(m_t.input("fb", Format::ieee(5, 10)));
    for (int node = 0; node < nodes; ++node) addNode();
    for (std::size_t i = m_signals.size() - 12; i < m_signals.size(); ++i)
      m_t.output("y" + std::to_string(i), m_signals[i]);
    m_t.output("f", m_floats.back());
  }

private:
  int pickIndex() {
    const std::size_t n = m_signals.size();
    return static_cast<int>(n - 1 - m_random() % std::min<std::size_t>(n, 12));
  }
  vorsk::Signal* pick() { return m_signals[static_cast<std::size_t>(pickIndex())]; }
  static Format formatOf(vorsk::Signal* s) { return Format::of(s->getType()); }
  static int widthOf(vorsk::Signal* s) { return formatOf(s).w; }
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(m_random() % static_cast<unsigned>(n)); }
  vorsk::Signal* resized(vorsk::Signal* s, const Format& f) {
    std::unique_ptr<vorsk::Type> type(f.newType());
    return rangeS(s, type.get());
  }
  // Results wider than 140 bits are cut back to 70 to 130 bits, and half
  // of those wider than 64 bits to 33 to 64 bits, so that products and
  // sums of word-sized nets come up often.
  vorsk::Signal* limit(vorsk::Signal* s) {
    const Format f = formatOf(s);
    int w = f.w;
    if (f.w > 140) w = 70 + below(61);
    if (w > 64 && m_random() % 2 == 0) w = 33 + below(32);
    return w == f.w ? s : resized(s, Format::fixed(w, f.f - (f.w - w), f.s));
  }
  vorsk::Signal* bit(vorsk::Signal* s) { return of(s, below(widthOf(s))); }
  // Bits hi..lo of s, at most `most` of them.
  vorsk::Signal* bits(vorsk::Signal* s, int most) {
    const int w = widthOf(s);
    const int n = 1 + below(std::min(w, most));
    const int lo = below(w - n + 1);
    return range(s, lo + n - 1, lo);
  }

  void addNode() {
    vorsk::Signal* a = pick();
    vorsk::Signal* b = pick();
    vorsk::Signal* out = nullptr;
    switch (m_random() % 30) {
    case 0:
      out = add(a, b, nullptr, "s");
      break;
    case 1:
      out = sub(a, b);
      break;
    case 2:
      out = add(std::vector<vorsk::Signal*>{a, b, pick()});
      break;
    case 3:
      out = addSub(a, b, bit(pick()));
      break;
    case 4:
      out = addWithCarryAndReset(a, b, bit(pick()), bit(pick()));
      break;
    case 5:
      out = mult(a, b);
      break;
    case 6: {
      const int product = widthOf(a) + widthOf(b);
      // Some keep more bits than the product has: zeros appended.
      out = truncMult(a, b, m_random() % 4 == 0 ? product + 1 + below(6) : 1 + below(std::min(product, 90)));
      break;
    }
    case 7:
      out = multNormNoLeadOne(a, 1 + below(70));
      break;
    case 8:
      out = fxpCstMult(a, (m_random() % 2 ? -1.0 : 1.0) * (1 + below(1000)) / 37.0, 2 + below(80), nullptr, "c",
                       m_random() % 2 == 0);
      break;
    case 9:
      out = m_random() % 2 ? Min(a, b) : Max(a, b);
      break;
    case 10: {
      vorsk::Signal* (*compares[])(vorsk::Signal*, vorsk::Signal*, vorsk::Signal*, const std::string&) = {
          compareEQ, compareLT, compareLTE, compareGT, compareGTE};
      out = compares[m_random() % 5](a, b, nullptr, "");
      break;
    }
    case 11:
      out = mux(a, resized(b, formatOf(a)), bit(pick()));
      break;
    case 12: {
      // Three select bits over four inputs: selects past them are findings.
      std::vector<vorsk::Signal*> inputs{a, b, pick(), pick()};
      out = mux(inputs, bits(pick(), 3));
      break;
    }
    case 13: {
      const int entries = 1 + below(12);
      const int w = 1 + below(100);
      std::vector<simulation::MPZ> values;
      for (int e = 0; e < entries; ++e) {
        mpz_class v = (mpz_class(static_cast<unsigned long>(m_random())) << 64) + static_cast<unsigned long>(m_random());
        values.emplace_back(mpz_class(v - (mpz_class(1) << 70)).get_mpz_t());
      }
      std::unique_ptr<vorsk::Type> type(Format::fixed(w, below(w), m_random() % 2 == 0).newType());
      // Addresses of up to 4 bits: past the entries are findings.
      out = table(bits(a, 4), values, type.get());
      break;
    }
    case 14:
      out = leftShift(a, bits(b, 7), 1 + below(7));
      break;
    case 15:
      out = rightShiftNoSticky(a, bits(b, 7), 1 + below(7));
      break;
    case 16:
      out = rightShift(a, bits(b, 6), below(8));
      break;
    case 17:
      out = lzc(a);
      break;
    case 18: {
      const std::vector<vorsk::Signal*> both = lzcShifter(a);
      m_signals.push_back(both[1]);
      out = both[0];
      break;
    }
    case 19: {
      const std::vector<vorsk::Signal*> both = saturateShiftValueReportSat(a, 1 + below(200));
      m_signals.push_back(both[1]);
      out = both[0];
      break;
    }
    case 20:
      out = m_random() % 2 ? conc(a, b) : conc(a, bits(b, 20), bits(pick(), 20));
      break;
    case 21:
      out = bits(a, 70);
      break;
    case 22:
      out = m_random() % 2 ? rev(a) : addLeadingOne(a);
      break;
    case 23:
      out = inv(a);
      break;
    case 24: {
      std::vector<vorsk::Signal*> operands{a, b};
      if (m_random() % 2) operands.push_back(pick());
      switch (m_random() % 6) {
      case 0:
        out = And(operands);
        break;
      case 1:
        out = Or(operands);
        break;
      case 2:
        out = Xor(operands);
        break;
      case 3:
        out = Nand(operands);
        break;
      case 4:
        out = Nor(operands);
        break;
      default:
        out = Xnor(operands);
        break;
      }
      break;
    }
    case 25:
      out = m_random() % 3 == 0 ? AndR(a) : (m_random() % 2 ? OrR(a) : NOrR(a));
      break;
    case 26: {
      const int w = 1 + below(130);
      out = resized(a, Format::fixed(w, formatOf(a).f + below(9) - 4, m_random() % 2 == 0));
      break;
    }
    case 27: {
      const int w = 1 + below(100);
      std::unique_ptr<vorsk::Type> type(Format::fixed(w, below(w), m_random() % 2 == 0).newType());
      out = constant(m_t.model.get(), type.get(), static_cast<std::int64_t>(m_random()) - (1ll << 31));
      break;
    }
    case 28: {
      // Exception flags of a float, and a float node (computed with GMP in
      // both engines) feeding them.
      vorsk::Signal* x = m_floats[m_floats.size() - 1 - m_random() % 2];
      vorsk::Signal* y = m_floats[m_floats.size() - 1 - m_random() % 2];
      m_floats.push_back(m_random() % 2 ? fpAdd(x, y, nullptr, "fs", false, true) : fpMul(x, y, nullptr, "fm", false, false));
      const std::vector<vorsk::Signal*> flags = getExceptions(m_floats.back(), m_random() % 2 == 0);
      for (std::size_t k = 1; k < flags.size(); ++k) m_signals.push_back(flags[k]);
      out = flags[0];
      break;
    }
    default:
      out = fracPadSignExtend2C(bits(a, 64), bit(b));
      break;
    }
    m_signals.push_back(limit(out));
  }

  TestModel& m_t;
  std::mt19937_64 m_random;
  std::vector<vorsk::Signal*> m_signals;
  std::vector<vorsk::Signal*> m_floats;
};

std::string printed(const mqx::LintReport& report) {
  std::ostringstream text;
  report.print(text);
  return text.str();
}

class MqxEngines : public ::testing::TestWithParam<NetlistRow> {};

// Every net equal after every vector, the findings equal at the end; the
// word engine computes most nodes on words and leaves some (wide nets,
// float nodes) to GMP, so both paths and their meeting points are tried.
TEST_P(MqxEngines, RandomNetlistsAgreeOnEveryNet) {
  const NetlistRow& row = GetParam();
  TestModel t(row.name, mqx::LintMode::Lenient);
  if (row.clockMHz > 0)
    t.options.clockFrequencyMHz = row.clockMHz;
  else
    t.options.setOptionValue(synthOption::forceCombinational, 1);
  RandomNetlist(t, row.seed).build(160);
  t.model->Make();
  Evaluator words(*t.model, mqx::LintMode::Lenient, Evaluator::Engine::Words);
  Evaluator reference(*t.model, mqx::LintMode::Lenient, Evaluator::Engine::Reference);
  ASSERT_EQ(words.engine(), Evaluator::Engine::Words);
  ASSERT_EQ(reference.engine(), Evaluator::Engine::Reference);
  ASSERT_EQ(words.countNets(), reference.countNets());
  EXPECT_GT(words.wordNodes(), words.size() / 4);
  EXPECT_LT(words.wordNodes(), words.size());
  EXPECT_EQ(reference.wordNodes(), 0u);

  std::mt19937_64 random(row.seed * 7 + 1);
  mpz_class pattern, a, b;
  for (int v = 0; v < 1500; ++v) {
    for (int k = 0; k < words.numInputs(); ++k) {
      const int w = words.inputFormat(k).width();
      // Random bits, or an extreme pattern: 0, all ones, the top bit alone,
      // all but the top bit, 1.
      switch (v % 7 < 2 ? random() % 5 : 5) {
      case 0:
        pattern = 0;
        break;
      case 1:
        pattern = (mpz_class(1) << w) - 1;
        break;
      case 2:
        pattern = mpz_class(1) << (w - 1);
        break;
      case 3:
        pattern = (mpz_class(1) << (w - 1)) - 1;
        break;
      case 4:
        pattern = 1;
        break;
      default:
        pattern = (mpz_class(static_cast<unsigned long>(random())) << 128) +
                  (mpz_class(static_cast<unsigned long>(random())) << 64) + static_cast<unsigned long>(random());
        break;
      }
      words.setInput(k, pattern.get_mpz_t());
      reference.setInput(k, pattern.get_mpz_t());
    }
    words.evaluate();
    reference.evaluate();
    for (std::size_t n = 0; n < words.countNets(); ++n) {
      words.netValue(n, a.get_mpz_t());
      reference.netValue(n, b.get_mpz_t());
      ASSERT_EQ(a, b) << "vector " << v << ", net " << n << " '" << words.netName(n) << "'";
    }
  }
  EXPECT_EQ(printed(words.findings()), printed(reference.findings()));
}

INSTANTIATE_TEST_SUITE_P(Rows, MqxEngines,
                         ::testing::Values(NetlistRow{"Seed1", 1, 0}, NetlistRow{"Seed2", 2, 0},
                                           NetlistRow{"Seed3", 3, 0}, NetlistRow{"Seed4", 4, 0},
                                           NetlistRow{"Seed5", 5, 0}, NetlistRow{"Seed6", 6, 0},
                                           NetlistRow{"Seed7Pipelined", 7, 400}, NetlistRow{"Seed8Pipelined", 8, 400},
                                           NetlistRow{"Seed9Pipelined", 9, 250}, NetlistRow{"Seed10Pipelined", 10, 600}),
                         [](const ::testing::TestParamInfo<NetlistRow>& info) { return std::string(info.param.name); });

// In strict mode an evaluation finding throws the same lint error from both
// engines, naming the node and the kind.
TEST(MqxEnginesLint, StrictFindingsThrowAlike) {
  for (Evaluator::Engine engine : {Evaluator::Engine::Words, Evaluator::Engine::Reference}) {
    TestModel t("strict", mqx::LintMode::Strict);
    t.options.setOptionValue(synthOption::forceCombinational, 1);
    vorsk::Signal* x = t.input("x", Format::fixed(40, 3, true));
    vorsk::Signal* sel = t.input("sel", Format::fixed(2, 0, false));
    vorsk::Signal* amount = t.input("amount", Format::fixed(4, 0, false));
    t.output("m", mux(std::vector<vorsk::Signal*>{x, x, x}, sel, nullptr, "pick"));
    t.output("s", leftShift(x, amount, 2, nullptr, "shl"));
    t.model->Make();
    Evaluator ev(*t.model, mqx::LintMode::Strict, engine);
    ev.setInput(0, -5L);
    ev.setInput(1, 2L);
    ev.setInput(2, 3L);
    ev.evaluate();
    EXPECT_EQ(mpz_get_si(ev.output(0)), (1L << 40) - 5);
    EXPECT_EQ(mpz_get_si(ev.output(1)), ((1L << 40) - 5) * 8 % (1L << 40));
    ev.setInput(1, 3L);
    try {
      ev.evaluate();
      ADD_FAILURE() << "a select past the inputs did not throw";
    } catch (const mqx::LintError& e) {
      EXPECT_EQ(e.kind(), mqx::LintKind::MuxSelect);
      EXPECT_NE(e.node().find("pick"), std::string::npos) << e.node();
    }
    ev.setInput(1, 0L);
    ev.setInput(2, 4L);
    try {
      ev.evaluate();
      ADD_FAILURE() << "an amount past its bits did not throw";
    } catch (const mqx::LintError& e) {
      EXPECT_EQ(e.kind(), mqx::LintKind::ShiftAmount);
      EXPECT_NE(e.node().find("shl"), std::string::npos) << e.node();
    }
  }
}

// output(), net() and value() hand out integers that show the value of the
// latest evaluation, also for nets the word engine holds in words, and for
// nets that are bits of another net's word (a slice).
TEST(MqxEnginesValues, HandedOutIntegersFollowLaterEvaluations) {
  TestModel t("follow", mqx::LintMode::Strict);
  vorsk::Signal* x = t.input("x", Format::fixed(20, 0, false));
  vorsk::Signal* top = range(x, 19, 12, nullptr, "top");
  vorsk::Signal* sum = add(x, x, nullptr, "sum");
  t.output("y", sum);
  Evaluator& ev = t.make();
  ASSERT_EQ(ev.engine(), Evaluator::Engine::Words);
  mpz_srcptr out = ev.output(0);
  mpz_srcptr topValue = ev.value(top);
  mpz_srcptr sumNet = ev.net(static_cast<const CNet*>(sum->getConnection()));
  for (long v : {0x12345L, 0xFFFFFL, 0L, 0x80001L}) {
    ev.setInput(0, v);
    ev.evaluate();
    EXPECT_EQ(mpz_get_si(out), 2 * v);
    EXPECT_EQ(mpz_get_si(sumNet), 2 * v);
    EXPECT_EQ(mpz_get_si(topValue), v >> 12);
  }
  // Inputs are cut to their width, negative ones to their two's complement.
  ev.setInput(0, -1L);
  ev.evaluate();
  EXPECT_EQ(mpz_get_si(topValue), 0xFF);
  mpz_class wide = (mpz_class(1) << 70) + 3;
  ev.setInput(0, wide.get_mpz_t());
  ev.evaluate();
  EXPECT_EQ(mpz_get_si(out), 6);
}

} // namespace
