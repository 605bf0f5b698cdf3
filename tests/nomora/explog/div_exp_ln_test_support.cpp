// What the tests of the divide, exponential and logarithm core share.

#include "div_exp_ln_test_support.h"

#include <gmpxx.h>

namespace nomora_test {

const char* opName(DivExpLnOp op) {
  switch (op) {
  case OP_EXP:
    return "Exp";
  case OP_LN:
    return "Ln";
  default:
    return "Div";
  }
}

// Only division looks at fr: it must match exactly when fr is 0 and faithfully otherwise. The
// exponential is allowed kExpUlps, the logarithm is held to a faithful result.
mqx::testing::Comparison divExpLnBound(DivExpLnOp op, int fr) {
  using mqx::testing::Comparison;
  if (op == OP_DIV) return fr == 0 ? Comparison::Exact() : Comparison::Faithful();
  return op == OP_EXP ? Comparison::Ulps(kExpUlps) : Comparison::Faithful();
}

// With split, op is ignored and three bounds are listed in the order exponential, logarithm,
// divide; that order has to match the outputs being compared.
mqx::testing::HarnessOptions divExpLnOptions(DivExpLnOp op, int fr, bool split) {
  mqx::testing::HarnessOptions options = coreOptions(true, false);
  if (split)
    options.comparisons = {divExpLnBound(OP_EXP, fr), divExpLnBound(OP_LN, fr), divExpLnBound(OP_DIV, fr)};
  else
    options.comparisons = {divExpLnBound(op, fr)};
  return options;
}

// The opcode goes in after the operands, so it has to be the last input; xy itself stays
// unchanged.
Vectors withOpcode(const Vectors& xy, long opcode) {
  Vectors out;
  out.reserve(xy.size());
  for (const std::vector<Pattern>& v : xy) {
    std::vector<Pattern> w = v;
    w.emplace_back(static_cast<simulation::SINT>(opcode));
    out.push_back(std::move(w));
  }
  return out;
}

Vectors operandsFor(DivExpLnOp op, int wE, int wF, std::size_t count, unsigned long seed) {
  const Format f = Format::ieee(wE, wF);
  if (op == OP_DIV) return seededVectors({f, f}, count, seed);
  // Half the vectors from the layer's seeded list (specials first), half
  // drawn where the operation is interesting.
  Vectors out = seededVectors({f, f}, count / 2, seed);
  gmp_randclass random(gmp_randinit_default);
  random.seed(seed + 1000000);
  const unsigned long bias = (1ul << (wE - 1)) - 1;
  // e^x: |x| from 2^-(wF+2) to 2^(wE+1); ln x: every positive exponent.
  const unsigned long lo = op == OP_EXP ? bias - static_cast<unsigned long>(wF) - 2 : 1;
  // Both ends are biased exponents. For wE = 8, wF = 23 the bias is 127, giving 102 to 135 for e^x
  // and 1 to 254 for ln x, which leaves out zero, subnormals, infinity and NaN. The unsigned lower
  // end needs bias >= wF + 2.
  const unsigned long hi = op == OP_EXP ? bias + static_cast<unsigned long>(wE) : (1ul << wE) - 2;
  // Takes the odd vector, so 7 splits into 3 seeded and 4 drawn.
  const std::size_t drawn = count - count / 2;
  for (std::size_t n = 0; n < drawn; ++n) {
    const bool negative = op == OP_EXP && random.get_z_bits(1) == 1;
    // get_z_range excludes its argument, hence the + 1 that makes hi reachable.
    const unsigned long e = lo + mpz_class(random.get_z_range(hi - lo + 1)).get_ui();
    const mpz_class fraction = random.get_z_bits(static_cast<mp_bitcnt_t>(wF));
    // The second operand is held at 1.0: exponent equal to the bias, fraction zero.
    out.push_back({ieeePattern(wE, wF, negative, e, fraction), ieeePattern(wE, wF, false, bias, 0)});
  }
  return out;
}

} // namespace nomora_test
