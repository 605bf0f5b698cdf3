// Float references against outside oracles: for random IEEE patterns read
// from and written to port values, SingleRef and DoubleRef add, subtract,
// multiply, divide and sqrt agree bit for bit with the machine's float and
// double arithmetic and with MPFR at 24 and 53 bits over the IEEE exponent
// ranges; VarFloatRef at (8, 23) and (11, 52) agrees with them (see
// varAgrees for subnormal results).

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <mpfr.h>

#include "simulation/var_float_ref.h"

namespace simulation {
namespace {

enum Op { ADD, SUB, MULT, DIV, SQRT };
constexpr Op kOps[] = {ADD, SUB, MULT, DIV, SQRT};

// Runs one MPFR operation at precision p with the exponent range of an IEEE
// format and its subnormals; the process's exponent range is restored.
template <class T> T mpfrOracle(Op op, T a, T b) {
  constexpr bool isFloat = sizeof(T) == 4;
  const mpfr_prec_t p = isFloat ? 24 : 53;
  const mpfr_exp_t savedMin = mpfr_get_emin();
  const mpfr_exp_t savedMax = mpfr_get_emax();
  mpfr_set_emin(isFloat ? -148 : -1073);
  mpfr_set_emax(isFloat ? 128 : 1024);
  mpfr_t x, y, r;
  mpfr_inits2(p, x, y, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(x, a, MPFR_RNDN);
  mpfr_set_d(y, b, MPFR_RNDN);
  int t = 0;
  switch (op) {
  case ADD: t = mpfr_add(r, x, y, MPFR_RNDN); break;
  case SUB: t = mpfr_sub(r, x, y, MPFR_RNDN); break;
  case MULT: t = mpfr_mul(r, x, y, MPFR_RNDN); break;
  case DIV: t = mpfr_div(r, x, y, MPFR_RNDN); break;
  case SQRT: t = mpfr_sqrt(r, x, MPFR_RNDN); break;
  }
  mpfr_subnormalize(r, t, MPFR_RNDN);
  const T out = isFloat ? static_cast<T>(mpfr_get_flt(r, MPFR_RNDN)) : static_cast<T>(mpfr_get_d(r, MPFR_RNDN));
  mpfr_clears(x, y, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_emin(savedMin);
  mpfr_set_emax(savedMax);
  return out;
}

template <class T> T machine(Op op, T a, T b) {
  switch (op) {
  case ADD: return a + b;
  case SUB: return a - b;
  case MULT: return a * b;
  case DIV: return a / b;
  case SQRT: return std::sqrt(a);
  }
  return a;
}

template <class Ref> void apply(Op op, Ref& r, const Ref& a, const Ref& b) {
  switch (op) {
  case ADD: r.setAdd(a, b); break;
  case SUB: r.setSub(a, b); break;
  case MULT: r.setMult(a, b); break;
  case DIV: r.setDiv(a, b); break;
  case SQRT: r.setSqrt(a); break;
  }
}

// Random patterns mixed with special values and with operand pairs of
// close magnitude (cancellation in subtraction).
template <class U> std::vector<std::pair<U, U>> patternPairs(unsigned seed, std::size_t n) {
  constexpr bool isFloat = sizeof(U) == 4;
  std::vector<U> specials;
  if constexpr (isFloat)
    specials = {0u, 0x80000000u, 0x7f800000u, 0xff800000u, 0x7fc00000u, 0x00000001u, 0x807fffffu,
                0x00800000u, 0x7f7fffffu, 0x3f800000u, 0xbf800000u, 0x3f000000u};
  else
    specials = {0u, 0x8000000000000000u, 0x7ff0000000000000u, 0xfff0000000000000u, 0x7ff8000000000000u,
                1u, 0x800fffffffffffffu, 0x0010000000000000u, 0x7fefffffffffffffu, 0x3ff0000000000000u,
                0xbff0000000000000u, 0x3fe0000000000000u};
  std::mt19937_64 rng(seed);
  std::vector<std::pair<U, U>> out;
  out.reserve(n + specials.size() * specials.size());
  for (U a : specials)
    for (U b : specials)
      out.emplace_back(a, b);
  for (std::size_t i = 0; i < n; ++i) {
    const U a = static_cast<U>(rng());
    U b = static_cast<U>(rng());
    switch (i % 5) {
    case 0: b = a ^ static_cast<U>(rng() & 0xffffu); break;               // close magnitude
    case 1: b = specials[rng() % specials.size()]; break;                 // a special
    case 2: b = (b & ~(U(1) << (sizeof(U) * 8 - 1))) | (a & (U(1) << (sizeof(U) * 8 - 1))); break;
    default: break;
    }
    out.emplace_back(a, b);
  }
  return out;
}

// Bit for bit, except that any NaN matches any NaN: which operand's payload
// a NaN result carries is up to the compiler's operand order.
template <class T, class U> bool sameResult(T got, T expected) {
  if (std::isnan(expected))
    return std::isnan(got);
  return std::bit_cast<U>(got) == std::bit_cast<U>(expected);
}

// The variable-precision reference computes with an unbounded exponent and
// its packer rounds a result that lands among the subnormals a second time,
// so with subnormals kept it may differ there by one unit in the last place.
// Everywhere else, and always while subnormals are flushed, it agrees.
template <class T, class U> bool varAgrees(T got, T expected, bool flush) {
  if (sameResult<T, U>(got, expected))
    return true;
  if (flush || std::fpclassify(expected) != FP_SUBNORMAL)
    return false;
  const U g = std::bit_cast<U>(got), e = std::bit_cast<U>(expected);
  return (g > e ? g - e : e - g) <= 1;
}

class ValueRefsOracle : public ::testing::Test {
protected:
  void SetUp() override {
    deallocateTempVarStacks();
    allocateTempVarStacks();
    savedFlush = VarFloatPacker::subnormalsToZero;
  }
  void TearDown() override {
    VarFloatPacker::flushSubnormalsToZero(savedFlush);
    deallocateTempVarStacks();
  }
  bool savedFlush = true;
};

TEST_F(ValueRefsOracle, SingleRefMatchesFloatArithmeticAndMpfrAt24Bits) {
  for (bool flush : {false, true}) {
    VarFloatPacker::flushSubnormalsToZero(flush);
    const VarType* t = &SysSingleType::builtIn;
    VarFloatType singleShaped("single", 8, 23, true);
    WideTypedFormat pa, pb, pr, pv;
    pa.setVarType(t);
    pb.setVarType(t);
    pr.setVarType(t);
    pv.setVarType(&singleShaped);
    SingleRef a(t), b(t), r(t);
    VarFloatRef va(&singleShaped), vb(&singleShaped), vr(&singleShaped);
    a.bindIO(&pa);
    b.bindIO(&pb);
    r.bindIO(&pr);
    va.bindIO(&pa);
    vb.bindIO(&pb);
    vr.bindIO(&pv);
    int mismatches = 0;
    for (const auto& [ua, ub] : patternPairs<std::uint32_t>(flush ? 11u : 12u, 40000)) {
      mpz_set_ui(pa.m_value, ua);
      mpz_set_ui(pb.m_value, ub);
      a.read();
      b.read();
      va.read();
      vb.read();
      // The inputs as the references see them: flushed while the switch is on.
      const float fa = IEEE_Single(std::bit_cast<float>(ua)).getFloat();
      const float fb = IEEE_Single(std::bit_cast<float>(ub)).getFloat();
      for (Op op : kOps) {
        apply(op, r, a, b);
        r.write();
        apply(op, vr, va, vb);
        vr.write();
        const std::uint32_t got = static_cast<std::uint32_t>(mpz_get_ui(pr.m_value));
        const std::uint32_t gotVar = static_cast<std::uint32_t>(mpz_get_ui(pv.m_value));
        const float m = IEEE_Single(machine(op, fa, fb)).getFloat();
        const float o = IEEE_Single(mpfrOracle(op, fa, fb)).getFloat();
        const float g = std::bit_cast<float>(got);
        const float gv = std::bit_cast<float>(gotVar);
        const bool ok = sameResult<float, std::uint32_t>(g, m) && sameResult<float, std::uint32_t>(g, o) &&
                        varAgrees<float, std::uint32_t>(gv, g, flush);
        if (!ok && ++mismatches <= 10)
          ADD_FAILURE() << "flush " << flush << " op " << op << " a " << std::hex << ua << " b " << ub << " ref "
                        << got << " machine " << std::bit_cast<std::uint32_t>(m) << " mpfr "
                        << std::bit_cast<std::uint32_t>(o) << " var " << gotVar;
      }
    }
    EXPECT_EQ(mismatches, 0) << "flush " << flush;
  }
}

TEST_F(ValueRefsOracle, DoubleRefMatchesDoubleArithmeticAndMpfrAt53Bits) {
  for (bool flush : {false, true}) {
    VarFloatPacker::flushSubnormalsToZero(flush);
    const VarType* t = &SysDoubleType::builtIn;
    WideTypedFormat pa, pb, pr, pv;
    pa.setVarType(t);
    pb.setVarType(t);
    pr.setVarType(t);
    pv.setVarType(t);
    DoubleRef a(t), b(t), r(t);
    VarFloatRef va(t), vb(t), vr(t);
    a.bindIO(&pa);
    b.bindIO(&pb);
    r.bindIO(&pr);
    va.bindIO(&pa);
    vb.bindIO(&pb);
    vr.bindIO(&pv);
    int mismatches = 0;
    for (const auto& [ua, ub] : patternPairs<std::uint64_t>(flush ? 21u : 22u, 40000)) {
      mpz_set_ui(pa.m_value, ua);
      mpz_set_ui(pb.m_value, ub);
      a.read();
      b.read();
      va.read();
      vb.read();
      const double da = IEEE_Double(std::bit_cast<double>(ua)).getDouble();
      const double db = IEEE_Double(std::bit_cast<double>(ub)).getDouble();
      for (Op op : kOps) {
        apply(op, r, a, b);
        r.write();
        apply(op, vr, va, vb);
        vr.write();
        const std::uint64_t got = mpz_get_ui(pr.m_value);
        const std::uint64_t gotVar = mpz_get_ui(pv.m_value);
        const double m = IEEE_Double(machine(op, da, db)).getDouble();
        const double o = IEEE_Double(mpfrOracle(op, da, db)).getDouble();
        const double g = std::bit_cast<double>(got);
        const double gv = std::bit_cast<double>(gotVar);
        const bool ok = sameResult<double, std::uint64_t>(g, m) && sameResult<double, std::uint64_t>(g, o) &&
                        varAgrees<double, std::uint64_t>(gv, g, flush);
        if (!ok && ++mismatches <= 10)
          ADD_FAILURE() << "flush " << flush << " op " << op << " a " << std::hex << ua << " b " << ub << " ref "
                        << got << " machine " << std::bit_cast<std::uint64_t>(m) << " mpfr "
                        << std::bit_cast<std::uint64_t>(o) << " var " << gotVar;
      }
    }
    EXPECT_EQ(mismatches, 0) << "flush " << flush;
  }
}

} // namespace
} // namespace simulation
