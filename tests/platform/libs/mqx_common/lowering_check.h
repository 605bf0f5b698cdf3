#pragma once
// A float node's lowering checked bit for bit against the node's evaluator:
// on given operand patterns, on every pattern of its formats, or on the
// special classes and seeded random patterns (every fourth with close
// exponents, so that additions cancel).

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "mqx_common/evaluator.h"
#include "mqx_common/float_arith.h"
#include "mqx_common/lowering.h"
#include "mqx_common/testing/stimulus_writer.h"

namespace lowering_test {

using mqx::FloatNodeSpec;
using mqx::FloatOp;
using mqx::FloatTie;
using mqx::Format;

// Compares a lowering with the node's evaluator on operand patterns.
class LoweringCheck {
public:
  explicit LoweringCheck(const FloatNodeSpec& spec)
      : m_spec(spec), m_lowering(mqx::lowerFloatNode(spec, m_options, "lowered")),
        m_evaluator(m_lowering->model(), mqx::LintMode::Structural),
        m_node(spec.op, spec.operands, spec.result, spec.subnormals, spec.tie) {}

  // The first mismatch as text, empty when the patterns agree.
  std::string check(const std::vector<mpz_class>& operands) {
    std::vector<mpz_srcptr> args;
    for (std::size_t i = 0; i < operands.size(); ++i) {
      m_evaluator.setInput(static_cast<int>(i), operands[i].get_mpz_t());
      args.push_back(operands[i].get_mpz_t());
    }
    m_evaluator.evaluate();
    m_node.evaluate(args, m_expected.get_mpz_t());
    if (mpz_cmp(m_evaluator.output(0), m_expected.get_mpz_t()) == 0) return std::string();
    std::string text = m_spec.describe() + ": operands";
    for (const mpz_class& v : operands) text += " " + v.get_str(2);
    return text + " lowered " + mpz_class(m_evaluator.output(0)).get_str(2) + " node " + m_expected.get_str(2);
  }

  CModel& model() { return m_lowering->model(); }

private:
  FloatNodeSpec m_spec;
  CModelOptions m_options{true};
  std::unique_ptr<mqx::FloatLowering> m_lowering;
  mqx::Evaluator m_evaluator;
  mqx::FloatNodeEvaluator m_node;
  mpz_class m_expected;
};

inline FloatNodeSpec loweringSpec(FloatOp op, const Format& f, bool subnormals, FloatTie tie = FloatTie::Even) {
  FloatNodeSpec spec;
  spec.op = op;
  spec.operands.assign(static_cast<std::size_t>(mqx::floatOpArity(op)), f);
  spec.result = f;
  spec.subnormals = subnormals;
  spec.tie = tie;
  return spec;
}

// Special classes and random bits of a format, as the GHDL tests draw
// them.
inline std::vector<mpz_class> loweringSpecials(const Format& f) {
  std::vector<mpz_class> out;
  for (const simulation::MPZ& p : mqx::testing::specialPatterns(f)) out.emplace_back(p.get());
  return out;
}

inline mpz_class loweringRandom(std::mt19937_64& random, const Format& f) {
  return mpz_class(mqx::testing::randomPattern(random, f).get());
}

// Every pattern pair (or triple) of the formats.
inline void checkExhaustively(LoweringCheck& check, const FloatNodeSpec& spec) {
  const std::size_t n = spec.operands.size();
  std::vector<unsigned long> counts;
  for (const Format& f : spec.operands) counts.push_back(1ul << f.width());
  std::vector<unsigned long> index(n, 0);
  std::vector<mpz_class> operands(n);
  for (;;) {
    for (std::size_t i = 0; i < n; ++i) operands[i] = index[i];
    const std::string failure = check.check(operands);
    ASSERT_TRUE(failure.empty()) << failure;
    std::size_t i = 0;
    while (i < n && ++index[i] == counts[i]) index[i++] = 0;
    if (i == n) break;
  }
}

// The special classes against each other, then seeded random operands.
inline void checkSampled(LoweringCheck& check, const FloatNodeSpec& spec, int randomCount, unsigned seed) {
  const std::size_t n = spec.operands.size();
  std::vector<std::vector<mpz_class>> specials;
  for (const Format& f : spec.operands) specials.push_back(loweringSpecials(f));
  std::vector<mpz_class> operands(n);
  for (const mpz_class& a : specials[0])
    for (const mpz_class& b : specials[1]) {
      operands[0] = a;
      operands[1] = b;
      if (n == 3) {
        for (const mpz_class& c : specials[2]) {
          operands[2] = c;
          const std::string failure = check.check(operands);
          ASSERT_TRUE(failure.empty()) << failure;
        }
      } else {
        const std::string failure = check.check(operands);
        ASSERT_TRUE(failure.empty()) << failure;
      }
    }
  std::mt19937_64 random(seed);
  for (int k = 0; k < randomCount; ++k) {
    for (std::size_t i = 0; i < n; ++i) operands[i] = loweringRandom(random, spec.operands[i]);
    // Every fourth vector brings the exponents close, so that additions
    // cancel and products land near the ends of the range.
    if (k % 4 == 0 && n >= 2) {
      const Format& f0 = spec.operands[0];
      const Format& f1 = spec.operands[1];
      if (f0 == f1) {
        const mpz_class mask = (mpz_class(1) << f0.wF) - 1;
        operands[1] = (operands[0] & ~mask) ^ (random() % 4 == 0 ? mpz_class(1) << (f0.wE + f0.wF) : mpz_class(0));
        operands[1] |= loweringRandom(random, f0) & mask;
      }
    }
    const std::string failure = check.check(operands);
    ASSERT_TRUE(failure.empty()) << failure;
  }
}

// Every pattern where each operand has at most 9 bits, else the sampled
// check with randomCount vectors.
inline void checkExhaustivelyOrSampled(LoweringCheck& check, const FloatNodeSpec& spec, int randomCount,
                                       unsigned seed) {
  bool small = true;
  for (const Format& f : spec.operands) small = small && f.width() <= 9;
  if (small)
    checkExhaustively(check, spec);
  else
    checkSampled(check, spec, randomCount, seed);
}

} // namespace lowering_test
