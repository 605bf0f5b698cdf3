// End-to-end runs of the primitive-block S-function module
// (lib/mex/mqx_prim.mex) in the simulation host: models built with the
// host's model builder, run over seeded source values, every recorder
// compared with an oracle from outside the module (GMP on the stored
// integers, the machine's float and double, the C library, MPFR), and the
// recorded types with the types the propagation rules give, worked out
// here.

#include <gtest/gtest.h>

#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mqx_common/message_catalogue.h"
#include "prim_module_support.h"

using prim_e2e::addPrim;
using prim_e2e::PrimParams;

namespace {

// A fixed-point format and its host type name.
struct Fx {
  bool isSigned;
  int width;
  int frac;
  // For a signed format the sign bit counts as an integer bit: sfix8_En4 has 8 - 4 = 4 of them,
  // covering -8 to just under 8. sumType and diffType rely on this convention when they add a sign
  // bit for an unsigned input.
  int intBits() const { return width - frac; }
  // The suffix appears only for a non-zero fraction, so {true, 8, 4} gives "sfix8_En4" and {false,
  // 4, 0} gives "ufix4". An 8-bit integer format gives "sfix8" or "ufix8" here, while the host
  // reports "int8" and "uint8"; tests that meet such a type write the host's name out instead of
  // calling name().
  std::string name() const {
    return std::string(isSigned ? "sfix" : "ufix") + std::to_string(width) + (frac ? "_En" + std::to_string(frac) : "");
  }
  simhost::DataType type() const { return simhost::fixdt(isSigned, width, frac); }
};

// The full-precision sum of inputs: the largest fraction, the integer bits
// of the widest signed and unsigned inputs (the unsigned ones need a sign
// bit next to a signed input), ceil(log2 n) more with growth.
Fx sumType(const std::vector<Fx>& in, bool growth) {
  // The value -1000 stands for "no input of this signedness yet". It loses against any real
  // integer-bit count in std::max, so a sum of only signed or only unsigned inputs ignores the
  // other counter.
  int f = 0, is = -1000, iu = -1000;
  bool anySigned = false;
  for (const Fx& x : in) {
    f = std::max(f, x.frac);
    (x.isSigned ? is : iu) = std::max(x.isSigned ? is : iu, x.intBits());
    anySigned = anySigned || x.isSigned;
  }
  // An unsigned value needs a leading zero bit to be held in a signed format. For A = sfix8_En4
  // and B = ufix9_En4, `is` is 4 and `iu` goes from 5 to 6, so the width is 4 + 6 = 10:
  // sfix10_En4. Without a signed input the count stays as it is.
  if (anySigned && iu > -1000) ++iu;
  int w = f + std::max(is, iu);
  if (growth) {
    // The loop finds the smallest g with 2^g >= n: 0 for one input, 1 for two, 2 for three or
    // four. Each doubling of the number of summands needs one more bit, so with growth the exact
    // sum cannot leave the type.
    int n = static_cast<int>(in.size()), g = 0;
    while ((1 << g) < n) ++g;
    w += g;
  }
  return {anySigned, w, f};
}

// The difference of two inputs: one more bit when their signs differ and
// the unsigned one has at least the signed one's integer bits.
Fx diffType(const Fx& a, const Fx& b) {
  int t = 0;
  // With A = sfix8_En4 (4 integer bits) and B = ufix9_En4 (5) the first half holds, giving 4 + 5 +
  // 1 = 10 bits. An unsigned input with fewer integer bits than the signed one already fits beside
  // it, so the width then stays as it is.
  if ((a.isSigned && !b.isSigned && b.intBits() >= a.intBits()) || (!a.isSigned && b.isSigned && a.intBits() >= b.intBits()))
    t = 1;
  const int f = std::max(a.frac, b.frac);
  // Two unsigned inputs keep an unsigned result, because t is 0 and neither flag is set; a
  // negative difference would then wrap.
  return {t != 0 || a.isSigned || b.isSigned, f + std::max(a.intBits(), b.intBits()) + t, f};
}

// The width and fraction of a full product are the sums of the operands' own, so the stored
// integers multiply directly with no alignment: sfix8_En4 times sfix12_En2 is sfix20_En6.
Fx multType(const Fx& a, const Fx& b) {
  return {a.isSigned || b.isSigned, a.width + b.width, a.frac + b.frac};
}

// Seeded stored integers of a format.
std::vector<long long> seeded(std::mt19937& gen, const Fx& t, int n) {
  // The bounds are the full range of the format, -128 to 127 for sfix8 and 0 to 511 for ufix9, so
  // the extreme values can be drawn too. The shifts are done in long long, which limits unsigned
  // widths to 62 and signed widths to 63.
  const long long lo = t.isSigned ? -(1LL << (t.width - 1)) : 0;
  const long long hi = t.isSigned ? (1LL << (t.width - 1)) - 1 : (1LL << t.width) - 1;
  // The standard fixes the output of mt19937 but not how this distribution maps it, so another
  // standard library may draw other integers from the same seed. Expected results therefore have
  // to be computed from the returned vector and not written down as literals.
  std::uniform_int_distribution<long long> d(lo, hi);
  std::vector<long long> v;
  for (int i = 0; i < n; ++i) v.push_back(d(gen));
  return v;
}

// Sources take real-world values, whereas the oracles work on stored integers. Scaling by a power
// of two is exact in a double for stored integers of up to 53 bits, so nothing is lost on the way
// in: stored 40 with 4 fraction bits becomes 2.5.
std::vector<double> realValues(const std::vector<long long>& stored, int frac) {
  std::vector<double> v;
  for (long long s : stored) v.push_back(std::ldexp(static_cast<double>(s), -frac));
  return v;
}

// x * 2^shift exactly, as a stored integer (shift >= 0).
mpz_class aligned(long long x, int shift) {
  // mpz_class has no constructor from long long, so the value passes through long; the formats in
  // these tests are at most 12 bits wide. The shift is cast to an unsigned bit count, which is why
  // a negative one must not be passed.
  mpz_class z(static_cast<long>(x));
  mpz_mul_2exp(z.get_mpz_t(), z.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
  return z;
}

// get_si keeps only the low bits of a number that does not fit a long. Callers pass values already
// held in a narrow format, either wrapped or shifted right from one.
long long toLL(const mpz_class& z) { return static_cast<long long>(z.get_si()); }

// A stored integer wrapped into a format (two's complement for signed).
mpz_class wrapTo(const mpz_class& z, const Fx& t) {
  mpz_class r;
  // The floor remainder is never negative, so it equals the low `width` bits of the two's
  // complement form, also for a negative z.
  mpz_fdiv_r_2exp(r.get_mpz_t(), z.get_mpz_t(), static_cast<mp_bitcnt_t>(t.width));
  // A set top bit means a negative number in a signed format, so 2^width is taken off. For 638 in
  // sfix10 the remainder is 638, bit 9 is set, and the result is 638 - 1024 = -386.
  if (t.isSigned && mpz_tstbit(r.get_mpz_t(), static_cast<mp_bitcnt_t>(t.width - 1))) {
    mpz_class m;
    mpz_ui_pow_ui(m.get_mpz_t(), 2, static_cast<unsigned long>(t.width));
    r -= m;
  }
  return r;
}

} // namespace

// A model of fixed-point arithmetic, selection and state: every recorder
// equals GMP arithmetic on the sources' stored integers at each of 64 steps,
// and every output has the full-precision type the rules give.
TEST(PrimModuleFixedPoint, ModelMatchesGmpAndInferredTypes) {
  constexpr int kSteps = 64;
  std::mt19937 gen(20261218);
  // The four formats differ in signedness, width and fraction, so adding them needs both the extra
  // sign bit and the alignment of binary points. All four vectors come from one generator;
  // changing the order or number of draws changes the values after that point.
  const Fx A{true, 8, 4}, B{false, 9, 4}, C{true, 12, 2}, D{false, 6, 0};
  const auto a = seeded(gen, A, kSteps), b = seeded(gen, B, kSteps), c = seeded(gen, C, kSteps), d = seeded(gen, D, kSteps);
  std::vector<double> sel;
  for (int k = 0; k < kSteps; ++k) sel.push_back(static_cast<double>(gen() % 2));

  simhost::Model m("top");
  // The returned references are kept while many more blocks are added to the model, so the code
  // below depends on their staying valid until the run is over.
  auto& sa = m.addSource("top/a", A.type(), realValues(a, A.frac));
  auto& sb = m.addSource("top/b", B.type(), realValues(b, B.frac));
  auto& sc = m.addSource("top/c", C.type(), realValues(c, C.frac));
  auto& sd = m.addSource("top/d", D.type(), realValues(d, D.frac));
  auto& ss = m.addSource("top/sel", simhost::booleanType(), sel);
  // The counter's enable is held at 1 for the whole run, which lets its oracle depend on the step
  // number alone.
  auto& on = m.addSource("top/on", simhost::booleanType(), std::vector<double>(kSteps, 1.0));
  // `data`, `fmt` and `vals` run in parallel: index i must name the same source in all three,
  // because the adder oracle combines the values of one with the format of another.
  std::vector<simhost::PortRef> data = {sa.out(0), sb.out(0), sc.out(0), sd.out(0)};
  const std::vector<Fx> fmt = {A, B, C, D};
  const std::vector<const std::vector<long long>*> vals = {&a, &b, &c, &d};

  // Each checked block: its recorder, its expected type and its oracle.
  struct Check {
    // The path serves as the key for both `formats` and sim.block(), so it has to match the path
    // given to addPrim exactly.
    std::string block;
    simhost::Recorder* rec;
    std::string type;
    // Takes the step number and returns the result as a stored integer at the output type's
    // fraction, before any wrapping. The final loop applies the wrap, so an oracle needs no
    // knowledge of the output width.
    std::function<mpz_class(int)> oracle;
    // The exact result always fits the type (grown adders); otherwise the
    // output wraps into its format as the hardware does.
    bool exact;
  };
  std::vector<Check> checks;
  std::map<std::string, Fx> formats;
  // Connects output 0 to a new recorder and files what is expected of it. It changes the model, so
  // all calls come before the Simulation is built. The oracles run only after the simulation, and
  // several hold references or pointers to the local vectors, which must still exist then.
  auto record = [&](const std::string& block, simhost::SFunctionBlock& blk, const Fx& type,
                    std::function<mpz_class(int)> oracle, bool exact = true) {
    auto& r = m.addRecorder(block + "_rec");
    m.connect(blk.out(0), r.in(0));
    checks.push_back({block, &r, type.name(), std::move(oracle), exact});
    // emplace keeps the first entry when a path is repeated, so each checked block needs a path of
    // its own.
    formats.emplace(block, type);
  };

  // Adders of one to four inputs, with and without the growth flag.
  for (int n = 1; n <= 4; ++n)
    for (bool growth : {false, true}) {
      const std::string path = "top/add" + std::to_string(n) + (growth ? "g" : "");
      auto& add = addPrim(m, path, {.kind = "Add", .inputs = n, .mode = growth ? "5" : "4"});
      std::vector<Fx> in(fmt.begin(), fmt.begin() + n);
      const Fx t = sumType(in, growth);
      for (int i = 0; i < n; ++i) m.connect(data[static_cast<size_t>(i)], add.in(i));
      // Capturing by copy is needed for n and t, which belong to the loop and are gone when the
      // oracle runs. The copied `vals` holds pointers to a, b, c and d, which outlive it. The last
      // argument of record marks the result as exact for grown adders and for one input, whose sum
      // is the input itself.
      record(path, add, t, [=](int k) {
        mpz_class s = 0;
        // Each input is moved to the sum's fraction before adding. t.frac is the largest fraction
        // among the inputs, so the shift is never negative: with three inputs t.frac is 4, and c,
        // with 2 fraction bits, is shifted left by 2.
        for (int i = 0; i < n; ++i) s += aligned((*vals[static_cast<size_t>(i)])[static_cast<size_t>(k)], t.frac - fmt[static_cast<size_t>(i)].frac);
        return s;
      }, growth || n == 1);
    }
  // The subtractor of a signed 8-bit and an unsigned 9-bit input (4
  // fraction bits each): sfix10_En4.
  auto& sub = addPrim(m, "top/sub", {.kind = "Sub", .inputs = 2});
  m.connect(sa.out(0), sub.in(0));
  m.connect(sb.out(0), sub.in(1));
  // Ties the helper to a type worked out by hand, so an error in diffType shows here and not as a
  // puzzling mismatch of the block.
  ASSERT_EQ(diffType(A, B).name(), "sfix10_En4");
  // Both inputs have 4 fraction bits, so the stored integers subtract directly. The difference can
  // leave sfix10, hence the false: a = -128 and b = 511 give -639, which wraps to -639 + 1024 =
  // 385.
  record("top/sub", sub, diffType(A, B), [&](int k) { return mpz_class(static_cast<long>(a[k] - b[k])); }, false);
  // The product a * c.
  auto& mult = addPrim(m, "top/mult", {.kind = "Mult", .inputs = 2});
  m.connect(sa.out(0), mult.in(0));
  m.connect(sc.out(0), mult.in(1));
  // The outer mpz_class forces the product to be computed at once. GMP's operator* yields an
  // expression object that refers to its operands, and those temporaries are gone once the lambda
  // returns.
  record("top/mult", mult, multType(A, C), [&](int k) { return mpz_class(mpz_class(static_cast<long>(a[k])) * mpz_class(static_cast<long>(c[k]))); });
  // A constant: the smallest format of 2.75 is ufix4_En2 (stored 11).
  auto& cst = addPrim(m, "top/const", {.kind = "Constant", .inputs = 0, .value = "2.75"});
  record("top/const", cst, Fx{false, 4, 2}, [](int) { return mpz_class(11); });
  // The constant multiplier by 1.5 (ufix2_En1, stored 3) with growth:
  // W = 2 + 8, F = 1 + 4, signed.
  auto& cm = addPrim(m, "top/cmult", {.kind = "ConstMult", .mode = "5", .value = "1.5"});
  m.connect(sa.out(0), cm.in(0));
  // a/16 times 3/2 is 3a/32, so with 5 fraction bits the stored result is just a * 3. It ranges
  // from -384 to 381 and fits the ten signed bits.
  record("top/cmult", cm, Fx{true, 10, 5}, [&](int k) { return mpz_class(static_cast<long>(a[k] * 3)); });
  // A sample delay of 2 keeps input 0's type.
  auto& del = addPrim(m, "top/delay", {.kind = "SampleDelay", .value = "2"});
  m.connect(sa.out(0), del.in(0));
  // The delay line starts out at zero: steps 0 and 1 give 0, and step 2 gives the first sample,
  // a[0].
  record("top/delay", del, A, [&](int k) { return mpz_class(static_cast<long>(k >= 2 ? a[k - 2] : 0)); });
  // The bit extract from position 3 of c: W = 12 - 3, F = max(2 - 3, 0).
  auto& bx = addPrim(m, "top/bitx", {.kind = "BitExtract", .value = "3"});
  m.connect(sc.out(0), bx.in(0));
  // The shift drops three low bits, which include both fraction bits of c, so an integer remains.
  // It must round down to match an arithmetic shift: c = -5 gives -1, not 0.
  record("top/bitx", bx, Fx{true, 9, 0}, [&](int k) {
    mpz_class z(static_cast<long>(c[k]));
    mpz_fdiv_q_2exp(z.get_mpz_t(), z.get_mpz_t(), 3);
    return z;
  });
  // The multiplexer of a and c chosen by a Boolean: the data inputs' sum
  // format without growth, sfix14_En4.
  auto& mux = addPrim(m, "top/mux", {.kind = "Mux", .inputs = 3});
  // The select signal is input 0 and the data follow it, so a select of 0 passes input 1 (a) and a
  // select of 1 passes input 2 (c).
  m.connect(ss.out(0), mux.in(0));
  m.connect(sa.out(0), mux.in(1));
  m.connect(sc.out(0), mux.in(2));
  record("top/mux", mux, sumType({A, C}, false), [&](int k) {
    // The output has 4 fraction bits. a already has them, while c has 2 and is shifted left by 2
    // to keep its value.
    return sel[static_cast<size_t>(k)] != 0 ? aligned(c[k], 2) : aligned(a[k], 0);
  });
  // A counter modulo 10 from 0, stepping by 1 while enabled: the format of
  // 9, ufix4.
  auto& cnt = addPrim(m, "top/count", {.kind = "Counter", .type = "'ufix8'", .value = "[0 10 1]"});
  m.connect(on.out(0), cnt.in(0));
  // The counter shows its value after the step's increment: step 0 gives 1, step 8 gives 9 and
  // step 9 gives 0. The expected type follows the largest value, 9, and not the ufix8 of the
  // dialog.
  record("top/count", cnt, Fx{false, 4, 0}, [](int k) { return mpz_class((k + 1) % 10); });

  // The fixed-point convert (a legacy kind) from c (sfix12_En2) to sfix6,
  // shift 2, under every rounding method and saturation method, with its
  // overflow output; the GMP definitions: Biased (x + 2) >> 2, Unbiased
  // ties to even, Truncate x >> 2, TruncateToZero toward zero; saturation
  // to [-31, 31] (Symmetric) or [-32, 31] (Asymmetric), None wraps.
  const Fx out6{true, 6, 0};
  // Entry i of `flags` belongs to entry i of `flagOracles`, so the two must be filled together.
  std::vector<std::pair<std::string, simhost::Recorder*>> flags;
  std::vector<std::function<int(int)>> flagOracles;
  for (const char* rounding : {"Biased", "Unbiased", "Truncate", "TruncateToZero"})
    for (const char* saturation : {"None", "Asymmetric", "Symmetric"}) {
      const std::string path = std::string("top/cv_") + rounding + "_" + saturation;
      auto& cv = addPrim(m, path, {.kind = "Convert", .outputs = 2, .mode = "0", .type = "'sfix6'", .fraction = "0",
                                   .rounding = std::string("'") + rounding + "'",
                                   .saturation = std::string("'") + saturation + "'"});
      m.connect(sc.out(0), cv.in(0));
      // The lambdas below run after the loop has ended, so they copy these strings by value; c is
      // taken by reference because it lives as long as the test.
      const std::string r = rounding, sat = saturation;
      auto rounded = [&c, r](int k) {
        const mpz_class x(static_cast<long>(c[k]));
        mpz_class t;
        if (r == "Biased" || r == "Unbiased") {
          // Adding 2 adds half of the final unit, so the floor shift rounds to nearest with ties
          // going up: x = 6 (1.5) gives 8 >> 2 = 2, and x = -6 (-1.5) gives -4 >> 2 = -1.
          mpz_class y = x + 2;
          mpz_fdiv_q_2exp(t.get_mpz_t(), y.get_mpz_t(), 2);
          // A floor remainder of 2 out of 4 is an exact tie, for negative x as well. The floor
          // quotient is then kept if even and raised by one if odd: x = 2 gives 0, x = 6 gives 2,
          // x = -2 gives 0 and x = -6 gives -2. Anything that is not a tie keeps the biased
          // result.
          if (r == "Unbiased" && mpz_fdiv_ui(x.get_mpz_t(), 4) == 2) {
            mpz_fdiv_q_2exp(t.get_mpz_t(), x.get_mpz_t(), 2);
            t += mpz_odd_p(t.get_mpz_t()) ? 1 : 0;
          }
        } else if (r == "Truncate") {
          // This is a floor and differs from the branch below for negative values only: x = -5
          // (-1.25) gives -2 here and -1 there.
          mpz_fdiv_q_2exp(t.get_mpz_t(), x.get_mpz_t(), 2);
        } else {
          mpz_tdiv_q_2exp(t.get_mpz_t(), x.get_mpz_t(), 2);
        }
        return t;
      };
      const long lo = sat == "Symmetric" ? -31 : -32;
      record(path, cv, out6, [rounded, sat, lo](int k) {
        mpz_class t = rounded(k);
        // The explicit mpz_class values give all branches of the conditional one type. With
        // saturation None the rounded value goes back unclamped, and the false passed as `exact`
        // lets the final loop wrap it: c = 400 truncates to 100, which becomes -28 in sfix6, while
        // the other two methods give 31.
        if (sat != "None") t = t > 31 ? mpz_class(31) : t < lo ? mpz_class(lo) : t;
        return t;
      }, sat != "None");
      auto& fr = m.addRecorder(path + "_flag");
      m.connect(cv.out(1), fr.in(0));
      flags.emplace_back(path, &fr);
      // Overflow is judged after rounding, so the method can decide it: c = 126 (31.5) becomes 32
      // and raises the flag under Biased, but stays at 31 without a flag under Truncate. With
      // saturation None the flag is 0 even when the value wraps.
      flagOracles.push_back([rounded, sat, lo](int k) {
        const mpz_class t = rounded(k);
        return sat != "None" && (t > 31 || t < lo) ? 1 : 0;
      });
    }

  simhost::Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  // Output types are settled by compile, so they are compared before any step runs. EXPECT lets
  // all wrong types be listed in one run.
  for (const Check& ch : checks) EXPECT_EQ(sim.block(ch.block).output(0).dataTypeName, ch.type) << ch.block;
  for (const auto& [path, rec] : flags) EXPECT_EQ(sim.block(path).output(1).dataTypeName, "ufix1") << path;
  ASSERT_TRUE(sim.run(kSteps)) << sim.errorText();
  int overflows = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    const std::vector<long long> got = flags[i].second->storedIntegers();
    ASSERT_EQ(got.size(), static_cast<size_t>(kSteps));
    for (int k = 0; k < kSteps; ++k) {
      ASSERT_EQ(got[static_cast<size_t>(k)], flagOracles[i](k)) << flags[i].first << " step " << k;
      overflows += flagOracles[i](k);
    }
  }
  // Without this check the flag comparison would also pass if no drawn value went out of range,
  // since all flags would then be 0.
  EXPECT_GT(overflows, 0) << "the seeded values saturate some conversions";
  for (const Check& ch : checks) {
    const std::vector<long long> got = ch.rec->storedIntegers();
    ASSERT_EQ(got.size(), static_cast<size_t>(kSteps)) << ch.block;
    const Fx& t = formats.at(ch.block);
    for (int k = 0; k < kSteps; ++k) {
      const mpz_class exact = ch.oracle(k);
      // For exact results the expected type itself is tested first: if wrapping changes the
      // oracle's value, the type worked out here is too narrow. Otherwise that error would pass
      // unnoticed whenever the block wrapped in the same way.
      if (ch.exact) {
        ASSERT_EQ(wrapTo(exact, t), exact) << ch.block << " step " << k << ": the type does not hold the result";
      }
      // ASSERT ends the test at the first wrong step, so one faulty block does not produce 64
      // messages.
      ASSERT_EQ(got[static_cast<size_t>(k)], toLL(wrapTo(exact, t))) << ch.block << " step " << k;
    }
  }
}

namespace {

// A value of MPFR's rounded to the precision of float26_m17 (17 fraction
// bits and the hidden bit; the test values stay in the normal range of its
// 8-bit exponent).
double roundF26(double x) {
  mpfr_t v;
  // 18 bits are the 17 fraction bits plus the hidden one, so the spacing just above 1 is 2^-17.
  // Ties go to the even neighbour: 1 + 2^-18 becomes 1. MPFR's exponent range is much wider than 8
  // bits, so overflow and underflow of the format are not modelled.
  mpfr_init2(v, 18);
  mpfr_set_d(v, x, MPFR_RNDN);
  // An 18-bit value fits a double's 53 bits, so this second conversion changes nothing and the
  // result is rounded only once.
  const double r = mpfr_get_d(v, MPFR_RNDN);
  // An mpfr_t holds memory that no destructor releases, so each init needs its clear; the result
  // has to be read out first.
  mpfr_clear(v);
  return r;
}
// mpfr_sqrt returns the correctly rounded root and may write over its operand. The caller passes a
// value already rounded by roundF26, so setting v is exact and the root is the only rounding.
double sqrtF26(double x) {
  mpfr_t v;
  mpfr_init2(v, 18);
  mpfr_set_d(v, x, MPFR_RNDN);
  mpfr_sqrt(v, v, MPFR_RNDN);
  const double r = mpfr_get_d(v, MPFR_RNDN);
  mpfr_clear(v);
  return r;
}
double addF26(double a, double b) {
  mpfr_t x, y, z;
  // The argument list has to end with a null pointer of type mpfr_ptr. The cast is there because a
  // variadic call passes the argument as written, and the terminator must be read back as a
  // pointer.
  mpfr_inits2(18, x, y, z, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(x, a, MPFR_RNDN);
  mpfr_set_d(y, b, MPFR_RNDN);
  mpfr_add(z, x, y, MPFR_RNDN);
  const double r = mpfr_get_d(z, MPFR_RNDN);
  mpfr_clears(x, y, z, static_cast<mpfr_ptr>(nullptr));
  return r;
}

} // namespace

// Single, double and float26_m17 through sum, product, division, square
// root, sine and a conversion back to fixed point: equal to the machine's
// float and double arithmetic, the C library's sqrt and sin, and MPFR at
// 18 bits for the custom precision.
TEST(PrimModuleFloat, ModelMatchesMachineLibraryAndMpfr) {
  constexpr int kSteps = 64;
  std::mt19937 gen(7);
  // The second range starts at 0.5, so the divisors in `ys` are never zero and the square roots
  // get positive inputs. The first stays within 100 either way, inside the range of sfix16_En8,
  // which ends just under 128.
  std::uniform_real_distribution<float> fs(-100.0f, 100.0f), fpos(0.5f, 1000.0f);
  std::uniform_real_distribution<double> fd(-1e3, 1e3), dpos(1e-3, 1e6);
  std::vector<float> xs, ys, ps, qs;
  std::vector<double> xd, yd, pd;
  for (int k = 0; k < kSteps; ++k) {
    xs.push_back(fs(gen));
    ys.push_back(fpos(gen));
    ps.push_back(fpos(gen));
    qs.push_back(fpos(gen));
    xd.push_back(fd(gen));
    yd.push_back(fd(gen));
    pd.push_back(dpos(gen));
  }
  // Sources take doubles. Each float is exactly representable as a double, so the single-precision
  // inputs reach the blocks unchanged.
  auto dbl = [](const std::vector<float>& v) { return std::vector<double>(v.begin(), v.end()); };

  simhost::Model m("top");
  auto& sxs = m.addSource("top/xs", simhost::singleType(), dbl(xs));
  auto& sys = m.addSource("top/ys", simhost::singleType(), dbl(ys));
  auto& sps = m.addSource("top/ps", simhost::singleType(), dbl(ps));
  auto& sqs = m.addSource("top/qs", simhost::singleType(), dbl(qs));
  auto& sxd = m.addSource("top/xd", simhost::doubleType(), xd);
  auto& syd = m.addSource("top/yd", simhost::doubleType(), yd);
  auto& spd = m.addSource("top/pd", simhost::doubleType(), pd);

  struct Check {
    std::string block;
    simhost::Recorder* rec;
    std::string type;
    std::function<double(int)> oracle;
  };
  std::vector<Check> checks;
  auto record = [&](const std::string& block, simhost::SFunctionBlock& blk, const std::string& type,
                    std::function<double(int)> oracle) {
    auto& r = m.addRecorder(block + "_rec");
    m.connect(blk.out(0), r.in(0));
    checks.push_back({block, &r, type, std::move(oracle)});
  };
  // x goes to input 0 and y to input 1. The order matters for Divide, where input 0 is the
  // dividend.
  auto binary = [&](const std::string& path, const std::string& kind, simhost::PortRef x, simhost::PortRef y) -> simhost::SFunctionBlock& {
    auto& b = addPrim(m, path, {.kind = kind, .inputs = 2});
    m.connect(x, b.in(0));
    m.connect(y, b.in(1));
    return b;
  };
  auto unary = [&](const std::string& path, PrimParams p, simhost::PortRef x) -> simhost::SFunctionBlock& {
    auto& b = addPrim(m, path, p);
    m.connect(x, b.in(0));
    return b;
  };

  // The sum is formed in float and only then widened, so the oracle rounds to single as the block
  // must. Adding the operands as doubles would keep digits that a single cannot hold. The product
  // and quotient below follow the same rule.
  record("top/adds", binary("top/adds", "Add", sxs.out(0), sys.out(0)), "single",
         [&](int k) { return static_cast<double>(xs[k] + ys[k]); });
  record("top/muls", binary("top/muls", "Mult", sxs.out(0), sys.out(0)), "single",
         [&](int k) { return static_cast<double>(xs[k] * ys[k]); });
  record("top/divs", binary("top/divs", "Divide", sxs.out(0), sys.out(0)), "single",
         [&](int k) { return static_cast<double>(xs[k] / ys[k]); });
  record("top/addd", binary("top/addd", "Add", sxd.out(0), syd.out(0)), "double", [&](int k) { return xd[k] + yd[k]; });
  record("top/muld", binary("top/muld", "Mult", sxd.out(0), syd.out(0)), "double", [&](int k) { return xd[k] * yd[k]; });
  record("top/divd", binary("top/divd", "Divide", sxd.out(0), syd.out(0)), "double", [&](int k) { return xd[k] / yd[k]; });
  record("top/sqrtd", unary("top/sqrtd", {.kind = "Sqrt"}, spd.out(0)), "double", [&](int k) { return std::sqrt(pd[k]); });
  // ys[k] is a float, so the float overload of std::sqrt is chosen and the root is rounded to
  // single directly.
  record("top/sqrts", unary("top/sqrts", {.kind = "Sqrt"}, sys.out(0)), "single",
         [&](int k) { return static_cast<double>(std::sqrt(ys[k])); });
  // The C standard does not require sin to be correctly rounded, so exact equality asks that the
  // block return the same bits as the library this test is linked with. Another math library may
  // differ in the last bit.
  record("top/sind", unary("top/sind", {.kind = "Sin"}, sxd.out(0)), "double", [&](int k) { return std::sin(xd[k]); });
  // Back to fixed point: sfix16_En8, rounded to nearest (ties away from
  // zero) and saturated.
  record("top/tofix", unary("top/tofix", {.kind = "Convert", .mode = "0", .type = "'sfix16'", .fraction = "8"}, sxs.out(0)),
         "sfix16_En8", [&](int k) {
           // The value is scaled to the stored integer, rounded, clamped to 16 signed bits and
           // scaled back. For example, 1.5/256 scales to 1.5, rounds away from zero to 2 and comes
           // back as 2/256 = 0.0078125.
           const double r = std::round(std::ldexp(static_cast<double>(xs[k]), 8));
           return std::ldexp(std::clamp(r, -32768.0, 32767.0), -8);
         });
  // float26_m17: two singles converted, their sum and a square root in the
  // custom precision, converted back to single.
  PrimParams toF26{.kind = "Convert", .mode = "7"};
  auto& p26 = unary("top/p26", toF26, sps.out(0)).param("floatPrecision", "float26_m17");
  auto& q26 = unary("top/q26", toF26, sqs.out(0)).param("floatPrecision", "float26_m17");
  auto& add26 = binary("top/add26", "Add", p26.out(0), q26.out(0));
  auto& sqrt26 = unary("top/sqrt26", {.kind = "Sqrt"}, p26.out(0));
  // A single has 24 significant bits and holds an 18-bit result exactly. The way back adds no
  // rounding, and the recorder sees just what the custom-precision block produced.
  PrimParams toSingle{.kind = "Convert", .mode = "1"};
  // The oracle repeats the path of the data: each input is rounded to 18 bits first, as the
  // converters do, and then the sum is rounded. Rounding only the final sum could give a different
  // last bit.
  record("top/add26s", unary("top/add26s", toSingle, add26.out(0)), "single",
         [&](int k) { return addF26(roundF26(ps[k]), roundF26(qs[k])); });
  record("top/sqrt26s", unary("top/sqrt26s", toSingle, sqrt26.out(0)), "single",
         [&](int k) { return sqrtF26(roundF26(ps[k])); });

  simhost::Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  for (const Check& ch : checks) EXPECT_EQ(sim.block(ch.block).output(0).dataTypeName, ch.type) << ch.block;
  // These two blocks have no recorder of their own, so their types are checked apart from the
  // list. Otherwise a sum done in single and converted later could show up only as a small numeric
  // difference.
  EXPECT_EQ(sim.block("top/add26").output(0).dataTypeName, "float26_m17");
  EXPECT_EQ(sim.block("top/sqrt26").output(0).dataTypeName, "float26_m17");
  ASSERT_TRUE(sim.run(kSteps)) << sim.errorText();
  for (const Check& ch : checks) {
    const std::vector<double> got = ch.rec->values();
    ASSERT_EQ(got.size(), static_cast<size_t>(kSteps)) << ch.block;
    // The comparison is exact, with no tolerance, and a NaN would fail it because it does not
    // equal itself.
    for (int k = 0; k < kSteps; ++k) ASSERT_EQ(got[static_cast<size_t>(k)], ch.oracle(k)) << ch.block << " step " << k;
  }
}

// ---------------------------------------------------------------------------
// Propagation errors

namespace {

// One model with one fault; compile must stop with the catalogue text of
// the message and its parameters, reported for the faulty block.
struct PropFault {
  const char* name;
  // Adds the blocks and connections of one fault to an empty model. The faulty block has to be at
  // the path held in `block`, since the loop compares the reported block with it.
  std::function<void(simhost::Model&)> build;
  // The id and its parameters go through the same formatter as the module's messages, so the whole
  // text is compared and a wrong parameter fails as surely as a wrong message.
  std::string id;
  std::map<std::string, std::string> params;
};

// A receiving block of the probe module whose input is declared with a
// type (and complexity) of its own, e.g. "uint8" or "double:1:c".
simhost::SFunctionBlock& sink(simhost::Model& m, const std::string& path, const std::string& spec) {
  // The probe takes the eleven parameters of a primitive plus two more: the specification of its
  // inputs and that of its outputs. Here there is one input and no output, so the last one is
  // empty.
  return m.addSFunction(path, "mqx_prim_probe",
                        {"'Probe'", "1", "0", "4", "''", "0", "0", "0", "0", "0", "0", "'" + spec + "'", "''"});
}

// Input i of the list goes to port i. The list may be shorter than the block's port count, and the
// remaining ports then stay unconnected, as in the nested-loop case.
void wire(simhost::Model& m, simhost::SFunctionBlock& b, const std::vector<simhost::PortRef>& inputs) {
  for (size_t i = 0; i < inputs.size(); ++i) m.connect(inputs[i], b.in(static_cast<int>(i)));
}

} // namespace

TEST(PrimModulePropagation, KeyedErrorsStopCompilation) {
  using simhost::fixdt;
  const std::string block = "top/b";
  // A source of one step with zeros. The values do not matter, because the models using it are
  // meant to stop during compile.
  auto src = [](simhost::Model& m, const std::string& name, const simhost::DataType& t, int width = 1) -> simhost::Source& {
    return m.addSource("top/" + name, t, std::vector<double>(static_cast<size_t>(width), 0.0)).width(width);
  };
  const std::vector<PropFault> faults = {
      {"mixed fixed and single",
       [&](simhost::Model& m) {
         wire(m, addPrim(m, block, {.kind = "Sub", .inputs = 2}),
              {src(m, "x", fixdt(true, 8, 4)).out(0), src(m, "y", simhost::singleType()).out(0)});
       },
       "MIXED_DATATYPE_DRIVES_MULTI_PORTS",
       {{"block", block},
        {"ports", "0 and 1"},
        {"rule", "both fixed point, or both floating point without mixing different precisions"},
        {"violated", "0 is  fixed point; and 1 is single precision."}}},
      {"vector widths 3 and 4",
       [&](simhost::Model& m) {
         // Neither width is 1. A scalar beside a vector is accepted, as
         // DimensionsAndComplexityPropagate shows, so the mismatch needs two different widths
         // above one.
         wire(m, addPrim(m, block, {.kind = "Add", .inputs = 2}),
              {src(m, "x", fixdt(true, 8, 4), 3).out(0), src(m, "y", fixdt(true, 8, 4), 4).out(0)});
       },
       "DIMENSIONALITY_MISMATCH", {{"portA", "0"}, {"portB", "1"}, {"block", block}}},
      {"constant multiplier of 4 constants on 3 elements",
       [&](simhost::Model& m) {
         wire(m, addPrim(m, block, {.kind = "ConstMult", .value = "[1 2 3 4]"}), {src(m, "x", fixdt(true, 8, 4), 3).out(0)});
       },
       "CONSTMULT_VECTOR_INPUT_WIDTH_MISMATCH", {{"inputlen", "3"}, {"initlen", "4"}}},
      {"bit extract of 4 positions on 3 elements",
       [&](simhost::Model& m) {
         wire(m, addPrim(m, block, {.kind = "BitExtract", .value = "[1 2 3 4]"}), {src(m, "x", fixdt(true, 8, 4), 3).out(0)});
       },
       "BITEXTRACT_VECTOR_INPUT_WIDTH_MISMATCH", {{"inputlen", "3"}, {"initlen", "4"}}},
      {"a complex consumer of a comparison",
       [&](simhost::Model& m) {
         // The consumer comes first in model order, so its proposal
         // reaches the comparison before the inputs' complexity does.
         auto& s = sink(m, "top/s", "boolean:1:c");
         auto& b = addPrim(m, block, {.kind = "CmpEQ", .inputs = 2});
         m.connect(b.out(0), s.in(0));
         wire(m, b, {src(m, "x", fixdt(true, 8, 4)).out(0), src(m, "y", fixdt(true, 8, 4)).out(0)});
       },
       "COMPLEX_OUTPUT_PORT_SET_REAL", {{"port", "0"}, {"compset1", "Complex"}, {"compset2", "Real"}}},
      {"a complex input of the multiply-accumulator",
       [&](simhost::Model& m) {
         // A complex element takes two entries in the value list, the real and the imaginary part,
         // so these two zeros are a single element.
         auto& x = m.addSource("top/x", simhost::singleType(), {0.0, 0.0}).complex();
         wire(m, addPrim(m, block, {.kind = "FloatMultAcc", .inputs = 3}),
              {src(m, "r", simhost::booleanType()).out(0), x.out(0), src(m, "y", simhost::singleType()).out(0)});
       },
       "BLOCK_DOES_NOT_SUPPORT_COMPLEX", {{"block", block}, {"port", "1"}}},
      {"a negative fraction length",
       [&](simhost::Model& m) { wire(m, addPrim(m, block, {.kind = "Add"}), {src(m, "x", fixdt(true, 8, -2)).out(0)}); },
       "NEGATIVE_FRACLEN_FIXEDPOINT_TYPE", {{"path", block}, {"signbit", "1"}, {"width", "8"}, {"fraclen", "-2"}}},
      {"float inputs, a fixed-point dialog type",
       [&](simhost::Model& m) {
         // Mode 0 is the one that reads the dialog's type and fraction, and the two combine into
         // the sfix16_En4 named in the message. The clash is with the single-precision inputs.
         wire(m, addPrim(m, block, {.kind = "Add", .inputs = 2, .mode = "0", .type = "'sfix16'", .fraction = "4"}),
              {src(m, "x", simhost::singleType()).out(0), src(m, "y", simhost::singleType()).out(0)});
       },
       "TYPEPROP_FLOATIN_FIXEDOUT", {{"port", "0"}, {"type", "sfix16_En4"}}},
      {"fixed-point inputs, a single dialog type",
       [&](simhost::Model& m) {
         wire(m, addPrim(m, block, {.kind = "Add", .inputs = 2, .mode = "1"}),
              {src(m, "x", fixdt(true, 8, 4)).out(0), src(m, "y", fixdt(true, 8, 4)).out(0)});
       },
       "TYPEPROP_FIXEDIN_FLOATOUT", {{"port", "0"}, {"type", "single"}}},
      {"an accumulator flag driven back as uint8",
       [&](simhost::Model& m) {
         auto& s = sink(m, "top/s", "uint8");
         // Type mode 8 declares no output types, so the flag's type comes
         // from its consumer first.
         auto& b = addPrim(m, block, {.kind = "Accumulator", .inputs = 2, .outputs = 4, .mode = "8"});
         m.connect(b.out(1), s.in(0));
         wire(m, b, {src(m, "x", simhost::singleType()).out(0), src(m, "r", simhost::booleanType()).out(0)});
       },
       "BACKPROP_OUTPUT_TYPE_MISMATCH", {{"port", "1"}, {"block", block}, {"typegot", "uint8"}, {"typeexp", "boolean"}}},
      {"a signed shift amount",
       [&](simhost::Model& m) {
         wire(m, addPrim(m, block, {.kind = "ShiftLeft", .inputs = 2}),
              {src(m, "x", fixdt(true, 8, 4)).out(0), src(m, "y", fixdt(true, 4, 0)).out(0)});
       },
       "SHIFTBY_FRACTION_OR_SIGNED", {}},
      {"a counter with two settings",
       [&](simhost::Model& m) {
         // The value list holds start, limit and step; leaving out the step makes the count wrong.
         // The working counter of the fixed-point model uses [0 10 1].
         wire(m, addPrim(m, block, {.kind = "Counter", .type = "'ufix8'", .value = "[0 10]"}),
              {src(m, "e", simhost::booleanType()).out(0)});
       },
       "COUNTER_NUMBER_INIT_PARAMS", {{"block", block}}},
      {"a signed limit of the loadable counter",
       [&](simhost::Model& m) {
         auto bit = simhost::booleanType();
         // Only the third data source, "i", is signed; the others have acceptable types, so the
         // message can come from that input alone.
         wire(m, addPrim(m, block, {.kind = "LoadableCounter", .inputs = 5, .type = "'ufix8'", .value = "[0 10 1]"}),
              {src(m, "e", bit).out(0), src(m, "l", bit).out(0), src(m, "i", fixdt(true, 8, 0)).out(0),
               src(m, "s", fixdt(false, 8, 0)).out(0), src(m, "m", fixdt(false, 8, 0)).out(0)});
       },
       "COUNTER_INIT_LIMIT_SIGNED", {}},
      {"a uint8 write enable of the memory",
       [&](simhost::Model& m) {
         // The write enable is the third input, yet the message is expected to give portno 1, so
         // that number is not the index of the block's input. The 2-bit addresses match the four
         // stored values.
         wire(m, addPrim(m, block, {.kind = "DualMem", .inputs = 4, .outputs = 2, .value = "[1 2 3 4]"}),
              {src(m, "d", fixdt(true, 8, 0)).out(0), src(m, "a", fixdt(false, 2, 0)).out(0),
               src(m, "w", fixdt(false, 8, 0)).out(0), src(m, "ab", fixdt(false, 2, 0)).out(0)});
       },
       "DUAL_MEM_WEN_NOT_BOOLEAN", {{"portno", "1"}, {"wrongtype", "uint8"}}},
      {"a uint8 valid signal of a channel-in block",
       [&](simhost::Model& m) {
         wire(m, addPrim(m, block, {.kind = "ChannelIn", .inputs = 3, .outputs = 3}),
              {src(m, "v", fixdt(false, 8, 0)).out(0), src(m, "c", fixdt(false, 8, 0)).out(0),
               src(m, "d", fixdt(true, 8, 4)).out(0)});
       },
       "CHANNEL_BLOCK_BAD_VALID_PORT", {{"block", block}, {"type", "uint8"}}},
      {"a uint8 packet-begin signal",
       [&](simhost::Model& m) {
         // With packetBeginPresent set, the packet-begin signal becomes input 0 and valid, channel
         // and data each move up by one. Valid is Boolean here, so only the new signal is at
         // fault.
         auto& b = addPrim(m, block, {.kind = "ChannelIn", .inputs = 4, .outputs = 4}).param("packetBeginPresent", "1");
         wire(m, b,
              {src(m, "p", fixdt(false, 8, 0)).out(0), src(m, "v", simhost::booleanType()).out(0),
               src(m, "c", fixdt(false, 8, 0)).out(0), src(m, "d", fixdt(true, 8, 4)).out(0)});
       },
       "CHANNEL_BLOCK_BAD_PACKET_BEGIN_PORT", {{"block", block}, {"type", "uint8"}}},
      {"a uint8 valid signal of a stall boundary",
       [&](simhost::Model& m) {
         wire(m, addPrim(m, block, {.kind = "StallEntry", .inputs = 2, .outputs = 2}),
              {src(m, "v", fixdt(false, 8, 0)).out(0), src(m, "d", fixdt(true, 8, 4)).out(0)});
       },
       "STALL_VALID_NOT_BOOLEAN", {}},
      {"a FIFO control input of 3 elements on 4 rows",
       [&](simhost::Model& m) {
         auto bit = simhost::booleanType();
         // The four entries of the value parameter make four rows. Only the write signal has three
         // elements; data and read have four, so the message names port 0.
         wire(m, addPrim(m, block, {.kind = "FIFO", .inputs = 3, .outputs = 4, .value = "[8;8;8;8]"}),
              {src(m, "w", bit, 3).out(0), src(m, "d", fixdt(true, 8, 4), 4).out(0), src(m, "r", bit, 4).out(0)});
       },
       "FIFO_CTRL_VECTOR_MISMATCH", {{"vecsize", "3"}, {"port", "0"}, {"rows", "4"}}},
      {"FIFO data of 3 elements on 4 rows",
       [&](simhost::Model& m) {
         auto bit = simhost::booleanType();
         wire(m, addPrim(m, block, {.kind = "FIFO", .inputs = 3, .outputs = 4, .value = "[8;8;8;8]"}),
              {src(m, "w", bit, 4).out(0), src(m, "d", fixdt(true, 8, 4), 3).out(0), src(m, "r", bit, 4).out(0)});
       },
       "FIFO_DATA_VECTOR_MISMATCH", {{"vecsize", "3"}, {"rows", "4"}}},
      {"a matrix into a nested loop, whose output 0 is one-dimensional",
       [&](simhost::Model& m) {
         // The probe acts as a source here, with no inputs and one output declared as a 2x2
         // Boolean matrix. Only input 0 of the loop is wired, which is enough to bring in the
         // matrix shape.
         auto& p = m.addSFunction("top/p", "mqx_prim_probe",
                                  {"'Probe'", "0", "1", "4", "''", "0", "0", "0", "0", "0", "0", "''", "'boolean:2x2'"});
         wire(m, addPrim(m, block, {.kind = "NestedLoop", .inputs = 3, .outputs = 4}), {p.out(0)});
       },
       "OUTPUT_PORT_DIMENSIONALITY_MISMATCH", {{"port", "0"}, {"dim0", "1"}, {"dim1", "2"}}},
      {"ten dimensions",
       [&](simhost::Model& m) {
         // Nine of the ten dimensions are 1, so the signal has just two elements. What is refused
         // is the number of dimensions, not the size of the data.
         auto& p = m.addSFunction("top/p", "mqx_prim_probe",
                                  {"'Probe'", "0", "1", "4", "''", "0", "0", "0", "0", "0", "0", "''",
                                   "'sfix8:1x1x1x1x1x1x1x1x1x2'"});
         wire(m, addPrim(m, block, {.kind = "Negate"}), {p.out(0)});
       },
       "PRIM_TOO_MANY_DIMENSIONS", {{"block", block}, {"port", "0"}, {"dims", "10"}}},
      {"a bit position beyond the word width",
       [&](simhost::Model& m) { wire(m, addPrim(m, block, {.kind = "BitExtract", .value = "9"}), {src(m, "x", fixdt(true, 8, 4)).out(0)}); },
       "BITEXTRACT_BEYOND_WORD_WIDTH", {{"maxpos", "9"}, {"width", "8"}}},
  };
  for (const PropFault& f : faults) {
    SCOPED_TRACE(f.name);
    // Each fault gets a model and a simulation of its own, so an error left by one case cannot
    // reach the next. The checks are EXPECTs, so the remaining cases still run after a failure.
    simhost::Model m("top");
    f.build(m);
    simhost::Simulation sim(m);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), mqx::formatMessage(f.id, f.params));
    // In the cases with a sink or a probe this also shows that the error is charged to the
    // primitive and not to its neighbour.
    EXPECT_EQ(sim.errorBlock(), block);
  }
}

// A port left without a type stops compilation with the helpers' text; a
// channel input that is not uint8 is only a warning on the console.
TEST(PrimModulePropagation, UntypedPortAndChannelWarning) {
  {
    simhost::Model m("top");
    auto& x = m.addSource("top/x", simhost::fixdt(true, 8, 4), {0.0});
    auto& b = addPrim(m, "top/b", {.kind = "Add", .inputs = 2});
    // Input 1 is left unconnected on purpose, so no type ever reaches it.
    m.connect(x.out(0), b.in(0));
    simhost::Simulation sim(m);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), "Unable to determine data types for some ports, cannot continue.");
    EXPECT_EQ(sim.errorBlock(), "top/b");
  }
  simhost::Model m("top");
  auto& v = m.addSource("top/v", simhost::booleanType(), {1.0});
  // A signed 8-bit channel differs from the expected uint8 only in its sign, and the host calls it
  // int8, which is the name in the warning text below.
  auto& c = m.addSource("top/c", simhost::fixdt(true, 8, 0), {0.0});
  auto& d = m.addSource("top/d", simhost::fixdt(true, 8, 4), {0.0});
  auto& b = addPrim(m, "top/b", {.kind = "ChannelIn", .inputs = 3, .outputs = 3});
  wire(m, b, {v.out(0), c.out(0), d.out(0)});
  simhost::Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  // The console may hold other output too, so the text is searched for and not compared as a
  // whole. Compilation has succeeded by this point, which is what separates this warning from the
  // errors above.
  EXPECT_NE(sim.host().console().find(mqx::formatMessage("CHANNEL_BLOCK_BAD_CHANNEL_PORT", {{"block", "top/b"}, {"type", "int8"}})),
            std::string::npos)
      << sim.host().console();
  EXPECT_EQ(sim.block("top/b").output(2).dataTypeName, "sfix8_En4");
}

// ---------------------------------------------------------------------------
// Declared sizes

// The ports, feedthrough, and output 0's width, complexity and type that
// size initialisation declares for each kind the callbacks treat specially
// (a sizes-only call, as when a dialog is applied).
TEST(PrimModuleSizes, DeclaredPortsPerKind) {
  struct Row {
    const char* name;
    PrimParams params;
    std::map<std::string, std::string> mask;
    // A complex value parameter (real and imaginary parts) in place of the
    // expression of params.value.
    std::vector<double> valueRe, valueIm;
    int inputs, outputs;
    int feedthrough;  // of input 0; -1 without inputs
    int width0;       // output 0; -1 dynamic
    int complex0;     // output 0; -1 inherited
    std::string type0;  // output 0's type name; empty: dynamically typed
  };
  // Many rows give port counts in the dialog that differ from the expected ones, such as 5 and 1
  // for the fanout that must declare 1 and 3. That shows the kind or its mask value deciding the
  // ports, and not the dialog.
  const std::vector<Row> rows = {
      {"fanout of mask value 3", {.kind = "Fanout", .inputs = 5, .outputs = 1}, {{"value", "3"}}, {}, {}, 1, 3, 1, -1, -1, ""},
      {"two-operand minimum", {.kind = "Min", .inputs = 5, .outputs = 5}, {}, {}, {}, 2, 1, 1, -1, -1, ""},
      {"saturate", {.kind = "Saturate", .inputs = 1, .outputs = 4}, {}, {}, {}, 3, 1, 1, -1, -1, ""},
      {"cotangent", {.kind = "Cot", .inputs = 3, .outputs = 3}, {}, {}, {}, 1, 1, 1, -1, -1, ""},
      {"sine-cosine", {.kind = "SinCos", .inputs = 3, .outputs = 1}, {}, {}, {}, 1, 2, 1, -1, -1, ""},
      {"fused add-subtract", {.kind = "AddSubFused", .inputs = 1, .outputs = 1}, {}, {}, {}, 2, 2, 1, -1, -1, ""},
      {"polynomial of one bank", {.kind = "PolynomialBank", .inputs = 4, .outputs = 1}, {{"banks", "1"}}, {}, {}, 1, 1, 1, -1, -1, ""},
      {"polynomial of two banks", {.kind = "PolynomialBank", .inputs = 4, .outputs = 1}, {{"banks", "2"}}, {}, {}, 2, 1, 1, -1, -1, ""},
      {"delay lengths [2 0 3]", {.kind = "SampleDelay", .value = "[2 0 3]"}, {}, {}, {}, 1, 1, 1, -1, -1, ""},
      {"delay lengths [2 3]", {.kind = "SampleDelay", .value = "[2 3]"}, {}, {}, {}, 1, 1, 0, -1, -1, ""},
      {"FIFO", {.kind = "FIFO", .inputs = 3, .outputs = 4, .value = "[8;8]"}, {}, {}, {}, 3, 4, 0, 2, 0, "boolean"},
      {"loop with comparison", {.kind = "ForLoopB", .inputs = 5, .outputs = 6}, {}, {}, {}, 5, 6, 0, -1, -1, "boolean"},
      {"real constant of 3 elements", {.kind = "Constant", .inputs = 0, .value = "[1 2 3]"}, {}, {}, {}, 0, 1, -1, 3, 0, "ufix2"},
      {"complex constant", {.kind = "Constant", .inputs = 0}, {}, {0.5}, {0.25}, 0, 1, -1, 1, 1, "ufix2_En2"},
      {"Boolean constant", {.kind = "BooleanConstant", .inputs = 0, .mode = "3", .value = "[1 0]"}, {}, {}, {}, 0, 1, -1, 2, 0, "boolean"},
      {"constant multiplier of 4", {.kind = "ConstMult", .value = "[1 2 3 4]"}, {}, {}, {}, 1, 1, 1, 4, -1, ""},
      {"complex constant multiplier", {.kind = "ConstMult"}, {}, {1, 0}, {0, 2}, 1, 1, 1, 2, 1, ""},
      {"real lookup table", {.kind = "LUT", .value = "[1 2 3]"}, {}, {}, {}, 1, 1, 1, -1, 0, ""},
      {"complex lookup table", {.kind = "LUT"}, {}, {1, 2}, {0, 3}, 1, 1, 1, -1, 1, ""},
      {"real memory", {.kind = "DualMem", .inputs = 4, .outputs = 2, .value = "[1 2]"}, {}, {}, {}, 4, 2, 1, -1, -1, ""},
      {"complex memory", {.kind = "DualMem", .inputs = 4, .outputs = 2}, {}, {1, 2}, {0, 3}, 4, 2, 1, -1, 1, ""},
      {"channel-in with packet begin", {.kind = "ChannelIn", .inputs = 4, .outputs = 4}, {{"packetBeginPresent", "1"}}, {}, {},
       4, 4, 1, 1, 0, "boolean"},
      {"loop control", {.kind = "ForLoopA", .inputs = 3, .outputs = 2}, {}, {}, {}, 3, 2, 1, -1, -1, "boolean"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    simhost::Model m("top");
    auto& b = addPrim(m, "top/b", r.params);
    // The mask values are read by size initialisation, for example the 3 that sets the fanout's
    // outputs, so they must be in place before sizesOnlyCall.
    for (const auto& [name, value] : r.mask) b.param(name, value);
    if (!r.valueRe.empty()) {
      // The matrix is sized by valueRe alone, so a row's valueIm must have the same length; a
      // longer one would be copied past the end of the imaginary part.
      mxArray* v = mxCreateDoubleMatrix(1, r.valueRe.size(), mxCOMPLEX);
      std::copy(r.valueRe.begin(), r.valueRe.end(), mxGetPr(v));
      std::copy(r.valueIm.begin(), r.valueIm.end(), mxGetPi(v));
      b.dialogParameter(10, matlab::ArrayPtr(v));
    }
    simhost::Simulation sim(m);
    const simhost::SizesOnlyResult got = sim.sizesOnlyCall("top/b");
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.parameters, 11);
    EXPECT_EQ(got.pwork, 1);
    EXPECT_EQ(got.sampleTimes, 1);
    // These are ASSERTs because the code below indexes the port lists, which must not happen if a
    // count is wrong.
    ASSERT_EQ(static_cast<int>(got.inputs.size()), r.inputs);
    ASSERT_EQ(static_cast<int>(got.outputs.size()), r.outputs);
    if (r.inputs > 0) {
      // Feedthrough means the output of a step depends on the input of the same step. The delay
      // list [2 0 3] contains a 0, which passes its element straight through, so it expects
      // feedthrough, while [2 3] does not.
      EXPECT_EQ(got.inputs[0].directFeedthrough, r.feedthrough == 1);
    }
    // A fixed width comes from the value parameter: the FIFO value [8;8] gives two rows, and four
    // constants give a multiplier of width 4.
    EXPECT_EQ(got.outputs[0].width, r.width0);
    EXPECT_EQ(got.outputs[0].complexity, r.complex0);
    // The complex constant 0.5 + 0.25i shows how one format is chosen for both parts: 0.25 needs
    // two fraction bits, 0.5 is then stored as 2, and both fit in ufix2_En2.
    EXPECT_EQ(got.outputs[0].dataTypeName, r.type0);
  }
}

// The constant kinds run at an infinite sample time (computed once); the
// others inherit theirs.
TEST(PrimModuleSizes, ConstantKindsHaveAnInfiniteSampleTime) {
  simhost::Model m("top");
  auto& c = addPrim(m, "top/c", {.kind = "Constant", .inputs = 0, .value = "[1 2]"});
  auto& t = addPrim(m, "top/t", {.kind = "BooleanConstant", .inputs = 0, .mode = "3", .value = "1"});
  auto& n = addPrim(m, "top/n", {.kind = "Not"});
  // The source has a sample time of 2, which differs from a default of 1, so the check on top/n
  // can only pass if the block took the time from its input.
  auto& x = m.addSource("top/x", simhost::booleanType(), {1.0, 0.0}).sampleTime(2);
  m.connect(x.out(0), n.in(0));
  auto& rc = m.addRecorder("top/rc");
  auto& rt = m.addRecorder("top/rt");
  auto& rn = m.addRecorder("top/rn");
  m.connect(c.out(0), rc.in(0));
  m.connect(t.out(0), rt.in(0));
  m.connect(n.out(0), rn.in(0));
  simhost::Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  EXPECT_TRUE(std::isinf(sim.block("top/c").sampleTime()));
  EXPECT_TRUE(std::isinf(sim.block("top/t").sampleTime()));
  EXPECT_EQ(sim.block("top/n").sampleTime(), 2.0);
  ASSERT_TRUE(sim.run(2)) << sim.errorText();
  // Although the constant is computed once, its recorder still takes a sample at each step, so the
  // two elements appear twice after two steps.
  EXPECT_EQ(rc.storedIntegers(), (std::vector<long long>{1, 2, 1, 2}));
  EXPECT_EQ(rn.storedIntegers(), (std::vector<long long>{0, 1}));
}

// Parameter faults of size initialisation: an empty input count is a keyed
// error with the block's path; 10 or 12 dialog parameters declare nothing
// and leave the host's own text.
TEST(PrimModuleSizes, ParameterFaults) {
  {
    simhost::Model m("top");
    PrimParams p{.kind = "Add"};
    std::vector<std::string> texts = p.texts();
    // Index 1 is the input count, the second dialog parameter. The count of eleven stays right, so
    // this reaches the module's own check and not the host's.
    texts[1] = "[]";
    m.addSFunction("top/b", "mqx_prim", texts).maskType(prim_e2e::kPrimMask);
    simhost::Simulation sim(m);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), mqx::formatMessage("EMPTY_INPUT_NUMBER_PARAM", {{"block", "top/b"}}));
  }
  for (int count : {10, 12}) {
    SCOPED_TRACE(count);
    simhost::Model m("top");
    std::vector<std::string> texts = PrimParams{.kind = "Add"}.texts();
    // resize drops the last parameter for a count of 10 and appends a "0" for 12, so both sides of
    // the required eleven are covered.
    texts.resize(static_cast<size_t>(count), "0");
    m.addSFunction("top/b", "mqx_prim", texts).maskType(prim_e2e::kPrimMask);
    simhost::Simulation sim(m);
    const simhost::SizesOnlyResult sizes = sim.sizesOnlyCall("top/b");
    EXPECT_FALSE(sizes.ok);
    EXPECT_TRUE(sizes.inputs.empty());
    EXPECT_TRUE(sizes.outputs.empty());
    EXPECT_FALSE(sim.compile());
    // This text comes from the host, so it is spelled out here and not taken from the message
    // catalogue.
    EXPECT_EQ(sim.errorText(), "block 'top/b': the S-function 'mqx_prim' expects 11 parameters, but " +
                                   std::to_string(count) + " were given");
  }
}

// ---------------------------------------------------------------------------
// Vectors and complex values

// Dimensions propagate element-wise (a scalar input serves a vector block),
// a 4-element constant multiplier takes a scalar and a 4-element vector,
// complexity follows the inputs and a complex value parameter, and the
// forced outputs of a comparison stay real.
TEST(PrimModuleVectors, DimensionsAndComplexityPropagate) {
  constexpr int kSteps = 8;
  std::mt19937 gen(99);
  const Fx A{true, 8, 4};
  std::vector<long long> x, s, zr, zi;
  for (int k = 0; k < kSteps; ++k) {
    // x is flat, with four values per step: element i of step k is at index 4 * k + i. The
    // expected values further down use the same layout.
    for (int i = 0; i < 4; ++i) x.push_back(seeded(gen, A, 1)[0]);
    s.push_back(seeded(gen, A, 1)[0]);
    zr.push_back(seeded(gen, A, 1)[0]);
    zi.push_back(seeded(gen, A, 1)[0]);
  }
  std::vector<double> zv;
  for (int k = 0; k < kSteps; ++k) {
    // Dividing by 16 is the scaling for 4 fraction bits. Real and imaginary parts alternate, as
    // the complex source expects.
    zv.push_back(zr[static_cast<size_t>(k)] / 16.0);
    zv.push_back(zi[static_cast<size_t>(k)] / 16.0);
  }
  simhost::Model m("top");
  auto& sx = m.addSource("top/x", A.type(), realValues(x, 4)).width(4);
  auto& ss = m.addSource("top/s", A.type(), realValues(s, 4));
  auto& sz = m.addSource("top/z", A.type(), zv).complex();
  auto rec = [&](simhost::SFunctionBlock& b, int port = 0) -> simhost::Recorder& {
    auto& r = m.addRecorder(b.path() + "_rec" + std::to_string(port));
    m.connect(b.out(port), r.in(0));
    return r;
  };
  // Two sfix8_En4 inputs with growth give 8 + 1 = 9 bits. The scalar s is added to all four
  // elements of x.
  auto& add = addPrim(m, "top/add", {.kind = "Add", .inputs = 2, .mode = "5"});
  m.connect(sx.out(0), add.in(0));
  m.connect(ss.out(0), add.in(1));
  auto& radd = rec(add);
  // The largest constant, 4, needs three bits, so the product has 8 + 3 = 11 bits and keeps 4
  // fraction bits: sfix11_En4.
  auto& cmv = addPrim(m, "top/cmv", {.kind = "ConstMult", .mode = "5", .value = "[1 2 3 4]"});
  m.connect(sx.out(0), cmv.in(0));
  auto& rcmv = rec(cmv);
  auto& cms = addPrim(m, "top/cms", {.kind = "ConstMult", .mode = "5", .value = "[1 2 3 4]"});
  m.connect(ss.out(0), cms.in(0));
  auto& rcms = rec(cms);
  auto& addz = addPrim(m, "top/addz", {.kind = "Add", .inputs = 2, .mode = "5"});
  m.connect(sz.out(0), addz.in(0));
  m.connect(ss.out(0), addz.in(1));
  auto& raddz = rec(addz);
  // The complex input is compared with itself, so the result is 1 at each step. The point is the
  // port: it must stay real and Boolean although both inputs are complex.
  auto& eq = addPrim(m, "top/eq", {.kind = "CmpEQ", .inputs = 2});
  m.connect(sz.out(0), eq.in(0));
  m.connect(sz.out(0), eq.in(1));
  auto& req = rec(eq);
  auto& cmc = addPrim(m, "top/cmc", {.kind = "ConstMult", .mode = "5"});
  {
    mxArray* v = mxCreateDoubleMatrix(1, 1, mxCOMPLEX);
    // The constant is 1 + 2i and the input is real, so the output is complex: s in the real part
    // and 2s in the imaginary part.
    mxGetPr(v)[0] = 1;
    mxGetPi(v)[0] = 2;
    cmc.dialogParameter(10, matlab::ArrayPtr(v));
  }
  m.connect(ss.out(0), cmc.in(0));
  auto& rcmc = rec(cmc);

  simhost::Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  struct Port {
    const char* block;
    int width;
    int complexity;
    std::string type;
  };
  for (const Port& p : {Port{"top/add", 4, 0, "sfix9_En4"}, Port{"top/cmv", 4, 0, "sfix11_En4"},
                        Port{"top/cms", 4, 0, "sfix11_En4"}, Port{"top/addz", 1, 1, "sfix9_En4"},
                        Port{"top/eq", 1, 0, "boolean"}, Port{"top/cmc", 1, 1, "sfix11_En4"}}) {
    const simhost::PortInfo o = sim.block(p.block).output(0);
    EXPECT_EQ(o.width, p.width) << p.block;
    EXPECT_EQ(o.complexity, p.complexity) << p.block;
    EXPECT_EQ(o.dataTypeName, p.type) << p.block;
  }
  ASSERT_TRUE(sim.run(kSteps)) << sim.errorText();
  std::vector<long long> eAdd, eCmv, eCms, eAddz, eEq, eCmc;
  for (int k = 0; k < kSteps; ++k) {
    const size_t K = static_cast<size_t>(k);
    for (int i = 0; i < 4; ++i) {
      const long long xi = x[K * 4 + static_cast<size_t>(i)];
      eAdd.push_back(xi + s[K]);
      eCmv.push_back(xi * (i + 1));
      eCms.push_back(s[K] * (i + 1));
    }
    eAddz.push_back(zr[K] + s[K]);
    // s is real and adds nothing to the imaginary part, which passes through unchanged.
    eAddz.push_back(zi[K]);
    eEq.push_back(1);
    eCmc.push_back(s[K]);
    eCmc.push_back(2 * s[K]);
  }
  EXPECT_EQ(radd.storedIntegers(), eAdd);
  EXPECT_EQ(rcmv.storedIntegers(), eCmv);
  EXPECT_EQ(rcms.storedIntegers(), eCms);
  EXPECT_EQ(raddz.storedIntegers(), eAddz);
  EXPECT_EQ(req.storedIntegers(), eEq);
  EXPECT_EQ(rcmc.storedIntegers(), eCmc);
}

// A block whose ports carry more flat values than the shared arrays hold is
// refused at compile, before any step could write past them.
TEST(PrimModuleVectors, TooManyFlatValuesAreRefused) {
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex);
    simhost::Model m("top");
    // Both widths are just past the limit of 8192. A complex element counts as two flat values, so
    // 4097 of them make 8194, although 4097 real ones would be accepted.
    const int width = complex ? 4097 : 8193;
    auto& x = m.addSource("top/x", simhost::fixdt(true, 8, 0), std::vector<double>(static_cast<size_t>(complex ? 2 * width : width), 0.0))
                  .width(width)
                  .complex(complex);
    auto& b = addPrim(m, "top/b", {.kind = "Negate"});
    m.connect(x.out(0), b.in(0));
    simhost::Simulation sim(m);
    EXPECT_FALSE(sim.run(1));
    EXPECT_EQ(sim.errorText(), mqx::formatMessage("PRIM_TOO_MANY_FLAT_VALUES", {{"block", "top/b"},
                                                                              {"count", std::to_string(complex ? 2 * width : width)},
                                                                              {"limit", "8192"}}));
    EXPECT_EQ(sim.errorBlock(), "top/b");
  }
  // 8192 values fit.
  simhost::Model m("top");
  // The limit itself is allowed: exactly 8192 real values compile and run, and the comparison
  // after the run covers the last element as well.
  auto& x = m.addSource("top/x", simhost::fixdt(true, 8, 0), std::vector<double>(8192, 1.0)).width(8192);
  auto& b = addPrim(m, "top/b", {.kind = "Negate"});
  auto& r = m.addRecorder("top/r");
  m.connect(x.out(0), b.in(0));
  m.connect(b.out(0), r.in(0));
  simhost::Simulation sim(m);
  ASSERT_TRUE(sim.run(1)) << sim.errorText();
  EXPECT_EQ(r.storedIntegers(), std::vector<long long>(8192, -1));
}

// ---------------------------------------------------------------------------
// Older kinds through the output callback

// Variable shifts and leading-bit counts (kinds the legacy work object
// serves) over every 8-bit input: GMP shifts (floor for right shifts, the
// output format wrapping left shifts) and a count from the top bit.
TEST(PrimModuleOlderKinds, ShiftsAndLeadingCountsThroughTheOutputCallback) {
  std::vector<double> x, s, u;
  for (int v = 0; v < 256; ++v) {
    // Step v shifts v - 128 by v mod 8, so each 8-bit value appears once, with shift amounts
    // cycling from 0 to 7. The shift source is unsigned with no fraction, as the shift kinds
    // require.
    x.push_back(v - 128);
    s.push_back(v % 8);
    u.push_back(v);
  }
  simhost::Model m("top");
  auto& sx = m.addSource("top/x", simhost::fixdt(true, 8, 0), x);
  auto& ss = m.addSource("top/s", simhost::fixdt(false, 3, 0), s);
  auto& su = m.addSource("top/u", simhost::fixdt(false, 8, 0), u);
  auto& shr = addPrim(m, "top/shr", {.kind = "ShiftRight", .inputs = 2});
  auto& shl = addPrim(m, "top/shl", {.kind = "ShiftLeft", .inputs = 2});
  for (auto* b : {&shr, &shl}) {
    m.connect(sx.out(0), b->in(0));
    m.connect(ss.out(0), b->in(1));
  }
  // The two dialog texts are written in lower and in upper case, so the test also requires that
  // the choice not depend on case.
  auto& zeros = addPrim(m, "top/zeros", {.kind = "CountLeading", .value = "'count leading zeroes'"});
  auto& ones = addPrim(m, "top/ones", {.kind = "CountLeading", .value = "'COUNT LEADING ONES'"});
  m.connect(su.out(0), zeros.in(0));
  m.connect(su.out(0), ones.in(0));
  std::map<std::string, simhost::Recorder*> rec;
  for (auto* b : {&shr, &shl, &zeros, &ones}) {
    rec[b->path()] = &m.addRecorder(b->path() + "_rec");
    m.connect(b->out(0), rec[b->path()]->in(0));
  }
  simhost::Simulation sim(m);
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  EXPECT_EQ(sim.block("top/shr").output(0).dataTypeName, "int8");
  EXPECT_EQ(sim.block("top/shl").output(0).dataTypeName, "int8");
  // The count runs from 0 to 8, and 8 needs a fourth bit.
  EXPECT_EQ(sim.block("top/zeros").output(0).dataTypeName, "ufix4");
  ASSERT_TRUE(sim.run(256)) << sim.errorText();
  const Fx i8{true, 8, 0};
  for (int k = 0; k < 256; ++k) {
    const mpz_class xv(k - 128);
    mpz_class r, l;
    // The quotient is rounded down: at step 125 the value -3 shifted by 5 gives -1, not 0. The
    // result stays within 8 bits, so unlike the left shift it is compared without wrapping.
    mpz_fdiv_q_2exp(r.get_mpz_t(), xv.get_mpz_t(), static_cast<mp_bitcnt_t>(k % 8));
    // The exact left shift may leave the 8-bit range and is wrapped when compared: at step 133 the
    // value 5 shifted by 5 is 160, which becomes 160 - 256 = -96.
    mpz_mul_2exp(l.get_mpz_t(), xv.get_mpz_t(), static_cast<mp_bitcnt_t>(k % 8));
    // Both counts go down from bit 7 and stop at the first bit of the other kind or after eight
    // bits. For k = 20 (00010100) there are 3 leading zeros and no leading ones; k = 0 and k = 255
    // reach the full count of 8.
    int lz = 0, lo = 0;
    while (lz < 8 && !((k >> (7 - lz)) & 1)) ++lz;
    while (lo < 8 && ((k >> (7 - lo)) & 1)) ++lo;
    const size_t K = static_cast<size_t>(k);
    ASSERT_EQ(rec["top/shr"]->storedIntegers()[K], toLL(r)) << k;
    ASSERT_EQ(rec["top/shl"]->storedIntegers()[K], toLL(wrapTo(l, i8))) << k;
    ASSERT_EQ(rec["top/zeros"]->storedIntegers()[K], lz) << k;
    ASSERT_EQ(rec["top/ones"]->storedIntegers()[K], lo) << k;
  }
}
