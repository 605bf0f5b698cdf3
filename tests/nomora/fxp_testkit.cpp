// The test kit of the fixed-point cores.

#include "fxp_testkit.h"

#include <algorithm>
#include <stdexcept>

#include "mqx_common/evaluator.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/stimulus_writer.h"
#include "vorsk/signal.h"

namespace nomora_test {

namespace {

Pattern patternOfInteger(const mpz_class& value) { return Pattern(value.get_mpz_t()); }

mpz_class integerOf(const Pattern& bits) { return mpz_class(bits.get()); }

// value * 2^k, by a shift of the numerator or denominator (the result is
// canonical, as a general product would be, without a general gcd).
mpq_class scaled(const mpq_class& value, long k) {
  // GMP takes the shift count unsigned, so the sign of k picks the call: scaled(3, -2) is 3/4 and
  // scaled(3/4, 1) is 3/2.
  mpq_class out;
  if (k >= 0)
    mpq_mul_2exp(out.get_mpq_t(), value.get_mpq_t(), static_cast<mp_bitcnt_t>(k));
  else
    mpq_div_2exp(out.get_mpq_t(), value.get_mpq_t(), static_cast<mp_bitcnt_t>(-k));
  return out;
}

// The magnitude rounded to `bits` significant bits, ties away from zero.
mpq_class roundSignificandAway(const mpq_class& magnitude, int bits) {
  // Zero has no leading bit, so no exponent could be found for it below.
  if (magnitude == 0) return magnitude;
  // An n-bit numerator over a d-bit denominator lies strictly between 2^(n-d-1) and 2^(n-d+1), so
  // n - d is the exponent of the leading bit or one above it. For 1/3 it gives 1 - 2 = -1, and
  // since 1/3 < 1/2 the next step lowers it to -2.
  long e = static_cast<long>(mpz_sizeinbase(magnitude.get_num_mpz_t(), 2)) -
           static_cast<long>(mpz_sizeinbase(magnitude.get_den_mpz_t(), 2));
  if (magnitude < pow2(e)) --e;
  if (magnitude >= pow2(e + 1)) ++e;
  // The weight of the last kept bit. 17/16 at 4 bits has e = 0 and quantum -3: 8.5 eighths round
  // to 9, giving 9/8. A carry into the next power of two needs no special case, because the
  // integer is simply scaled back.
  const long quantum = e - (bits - 1);
  return scaled(mpq_class(roundToGrid(magnitude, static_cast<int>(-quantum), Rounding::NearestAway)), quantum);
}

} // namespace

// ---------------------------------------------------------------- patterns

std::vector<Pattern> everyPattern(const Format& format) {
  const int w = format.width();
  // Checked before the shift below, so 1l << w stays in range and the list stays within memory.
  if (w > 24) throw std::invalid_argument("everyPattern: more than 2^24 patterns");
  std::vector<Pattern> out;
  for (long p = 0; p < (1l << w); ++p) out.emplace_back(static_cast<simulation::SINT>(p));
  return out;
}

std::vector<Pattern> extremePatterns(const Format& format) {
  const int w = format.width();
  std::vector<mpz_class> values{0, 1};
  // gmpxx operators return expression objects of differing types, so both arms are converted to
  // mpz_class to give the conditional one type.
  values.push_back(format.s ? mpz_class((mpz_class(1) << (w - 1)) - 1) : mpz_class((mpz_class(1) << w) - 1));
  if (format.s) values.push_back(mpz_class(1) << (w - 1));
  for (int k = 0; k < w; ++k) values.push_back(mpz_class(1) << k);
  values.push_back((mpz_class(1) << w) - 1);
  std::vector<Pattern> out;
  std::vector<mpz_class> seen;
  for (mpz_class& v : values) {
    // Folds a value that needs more than w bits back into the width; in an unsigned format of
    // width 0 the one unit becomes 0 and then drops out as a duplicate.
    v &= (mpz_class(1) << w) - 1;
    // Keeps the first occurrence, so the order of the list above is the order of the result:
    // (4,1,s) gives 0, 1, 7, 8, 2, 4, 15.
    if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
    seen.push_back(v);
    out.push_back(patternOfInteger(v));
  }
  return out;
}

// Counts n through all combinations and reads it as a mixed-radix number, one digit per input.
// With lists of 8 and 2 patterns, n = 9 picks index 9 % 8 = 1 and then 9 / 8 = 1. No lists give no
// vectors, and one empty list makes the total 0, so the remainder is never taken by zero.
Vectors everyCombination(const std::vector<std::vector<Pattern>>& patterns) {
  Vectors out;
  if (patterns.empty()) return out;
  std::size_t total = 1;
  for (const auto& list : patterns) total *= list.size();
  out.reserve(total);
  for (std::size_t n = 0; n < total; ++n) {
    std::vector<Pattern> v;
    std::size_t rest = n;
    for (const auto& list : patterns) {
      v.push_back(list[rest % list.size()]);
      rest /= list.size();
    }
    out.push_back(std::move(v));
  }
  return out;
}

Vectors seededFixedVectors(const std::vector<Format>& inputs, std::size_t count, unsigned long seed) {
  gmp_randclass random(gmp_randinit_default);
  // The vectors are reproducible only while the draws keep their order; an added or moved draw
  // changes every pattern after it.
  random.seed(seed);
  auto draw = [&](const Format& f) { return patternOfInteger(random.get_z_bits(static_cast<mp_bitcnt_t>(f.width()))); };
  std::vector<std::vector<Pattern>> extremes;
  std::size_t combinations = 1;
  for (const Format& f : inputs) {
    extremes.push_back(extremePatterns(f));
    combinations *= extremes.back().size();
  }
  Vectors out;
  // The product of the list sizes decides. For (4,1,s) and (3,0,u) it is 7 * 5 = 35, so all
  // combinations are listed.
  if (combinations <= 4096) {
    out = everyCombination(extremes);
  } else {
    // Above the limit each extreme of each input appears in one vector of its own, so the count
    // grows with the sum of the list sizes instead of their product. These draws advance the
    // generator, so the random tail below differs from that of the other branch.
    for (std::size_t i = 0; i < inputs.size(); ++i)
      for (const Pattern& p : extremes[i]) {
        std::vector<Pattern> v;
        for (std::size_t j = 0; j < inputs.size(); ++j) v.push_back(j == i ? p : draw(inputs[j]));
        out.push_back(std::move(v));
      }
  }
  for (std::size_t n = 0; n < count; ++n) {
    std::vector<Pattern> v;
    for (const Format& f : inputs) v.push_back(draw(f));
    out.push_back(std::move(v));
  }
  return out;
}

// ---------------------------------------------------------------- exact values

mpq_class pow2(long k) { return scaled(mpq_class(1), k); }

mpq_class fixedValue(const Pattern& bits, const Format& format) {
  // Bits above the width are dropped first, then a set sign bit takes 2^w off: 1001 in (4,1,s) is
  // 9 - 16 = -7, and scaled by 2^-1 it is -7/2.
  mpz_class v = integerOf(bits) & ((mpz_class(1) << format.w) - 1);
  if (format.s && format.w > 0 && mpz_tstbit(v.get_mpz_t(), static_cast<mp_bitcnt_t>(format.w - 1)))
    v -= mpz_class(1) << format.w;
  return scaled(mpq_class(v), -format.f);
}

// GMP's & treats a negative number as endless two's complement, so -7 & 15 is 9. An integer
// outside the format wraps and is not clamped; use clampToFormat first where saturation is wanted.
Pattern fixedPatternOf(const mpz_class& integer, const Format& format) {
  return patternOfInteger(integer & ((mpz_class(1) << format.w) - 1));
}

// The limits are integers in units of 2^-f, so f plays no part: (4,1,s) runs from -8 to 7. A
// signed format needs w of at least 1, as the shift is by w - 1.
mpz_class fixedMinInteger(const Format& format) {
  return format.s ? mpz_class(-(mpz_class(1) << (format.w - 1))) : mpz_class(0);
}

mpz_class fixedMaxInteger(const Format& format) {
  return format.s ? mpz_class((mpz_class(1) << (format.w - 1)) - 1) : mpz_class((mpz_class(1) << format.w) - 1);
}

mpz_class roundToGrid(const mpq_class& value, int f, Rounding rounding) {
  const mpq_class x = scaled(value, f);
  // x = down + rest / den with rest in [0, den): floor and remainder of the
  // canonical fraction, so that rest = 0 exactly when x is an integer and
  // rest / den compares with 1/2 as 2 rest with den.
  mpz_class down, rest;
  mpz_fdiv_qr(down.get_mpz_t(), rest.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
  // An exact value is the same in every mode. Past this line x lies strictly between down and down
  // + 1, and the modes only choose between the two.
  if (rest == 0) return down;
  switch (rounding) {
  case Rounding::Down:
    return down;
  case Rounding::TowardZero:
    // The floor of a negative value is farther from zero, so truncation steps up: -5/2 has down =
    // -3 and gives -2.
    return x < 0 ? mpz_class(down + 1) : down;
  case Rounding::NearestAway:
  case Rounding::NearestEven: {
    mpz_mul_2exp(rest.get_mpz_t(), rest.get_mpz_t(), 1);
    const int order = mpz_cmp(rest.get_mpz_t(), x.get_den_mpz_t());
    if (order < 0) return down;
    if (order > 0) return down + 1;
    // At a tie the candidate farther from zero is down for a negative x and down + 1 otherwise.
    // -5/2 gives -3 here, while the even mode leaves the odd -3 for -2.
    if (rounding == Rounding::NearestAway) return x < 0 ? down : mpz_class(down + 1);
    return mpz_odd_p(down.get_mpz_t()) ? mpz_class(down + 1) : down;
  }
  }
  return down;
}

mpz_class clampToFormat(const mpz_class& integer, const Format& format) {
  // The clamp returns a reference that may name one of the temporary limits; returning by value
  // copies it before they go.
  return std::clamp(integer, fixedMinInteger(format), fixedMaxInteger(format));
}

Pattern roundRationalAway(const mpq_class& value, bool negativeZero, int wE, int wF) {
  // Rounded once to wF + 1 significant bits, the value is one of the
  // format's or beyond its range; the ties-to-even reference then only
  // flushes or overflows it.
  const mpq_class magnitude = roundSignificandAway(abs(value), wF + 1);
  return roundRational(value < 0 ? mpq_class(-magnitude) : magnitude, negativeZero, wE, wF, false);
}

// ---------------------------------------------------------------- MPFR references

mpq_class rationalOf(mpfr_srcptr value) {
  if (!mpfr_number_p(value)) throw std::invalid_argument("rationalOf: not a finite number");
  // A zero has no meaningful exponent to read, so it must not reach the m * 2^e step below.
  if (mpfr_zero_p(value)) return 0;
  mpz_class m;
  const mpfr_exp_t e = mpfr_get_z_2exp(m.get_mpz_t(), value);
  return scaled(mpq_class(m), static_cast<long>(e));
}

mpq_class mpfrReference(int (*fn)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), const mpq_class& x, int precision) {
  // x is dyadic: its numerator's bits, placed by the denominator's power
  // of two, are exact in an MPFR number of the numerator's size.
  const mpz_class& den = x.get_den();
  // The denominator of a canonical fraction is positive, and a single set bit makes it a power of
  // two; 1/3 is refused.
  if (mpz_popcount(den.get_mpz_t()) != 1) throw std::invalid_argument("mpfrReference: x is not dyadic");
  // 2^k takes k + 1 bits, hence the minus one: for 1/2 the shift is 1.
  const long shift = static_cast<long>(mpz_sizeinbase(den.get_mpz_t(), 2)) - 1;
  mpfr_t in, out;
  mpfr_init2(in, std::max<mpfr_prec_t>(2, static_cast<mpfr_prec_t>(mpz_sizeinbase(x.get_num_mpz_t(), 2))));
  mpfr_init2(out, precision);
  // The number is as wide as the numerator, so this rounding mode never acts; the one rounding is
  // that of fn into out.
  mpfr_set_z_2exp(in, x.get_num_mpz_t(), -shift, MPFR_RNDN);
  fn(out, in, MPFR_RNDN);
  const mpq_class result = rationalOf(out);
  mpfr_clear(in);
  mpfr_clear(out);
  return result;
}

// ---------------------------------------------------------------- errors

mpq_class errorInUnits(const Pattern& got, const Format& format, const mpq_class& reference) {
  // The result stays an exact rational and may be a fraction of a unit. 0011 in (4,1,s) is 3/2;
  // against 1 it is off by 1/2, which is one unit.
  return abs(scaled(fixedValue(got, format) - reference, format.f));
}

// ---------------------------------------------------------------- hand-made models

vorsk::FixedPoint* keptFormat(const Format& format) {
  // The formats live until the program ends, and callers must not delete them. The vector holds
  // owning pointers, so its growth moves the pointers and leaves the formats where earlier callers
  // know them. Each call adds a new object, even for an equal format.
  static std::vector<std::unique_ptr<vorsk::FixedPoint>> formats;
  formats.push_back(std::make_unique<vorsk::FixedPoint>(format.w, format.f, format.s));
  return formats.back().get();
}

OneUnitModel::OneUnitModel(DecomposeMathFunc* core, const mqx::Format& in, const std::vector<mqx::Format>& out,
                     bool formatPorts)
    : model(std::make_unique<CModel>(&options, "frame")) {
  std::unique_ptr<vorsk::Type> type(in.newType());
  vorsk::Signal* x = model->AddInputPort("x", type.get());
  unit = new CMathFunc(model.get(), "dut", core, true);
  for (std::size_t k = 0; k < out.size(); ++k) outputs.push_back(new CNet(model.get()));
  unit->Connect(outputs, {static_cast<CNet*>(x->getConnection())}, model->GetVCC());
  // Deleted only after its connection has been taken for the unit's input.
  delete x;
  if (formatPorts) unit->getInPort(0)->setFormat(in);
  // Port 1 is the enable, wired to VCC above; it gets its one-bit unsigned format even when
  // formatPorts is false.
  unit->getInPort(1)->setFixedPoint(false, 1, 0);
  for (std::size_t k = 0; k < out.size(); ++k)
    if (formatPorts && out[k].kind != mqx::Format::NONE) unit->getOutPort(static_cast<int>(k))->setFormat(out[k]);
}

// The destructor body runs before the members go, so the model still exists while the signals are
// cleared.
OneUnitModel::~OneUnitModel() { SignalManager::clearCreatedSignals(); }

CBitSelect* OneUnitModel::select(const std::string& name) const {
  for (CFuncUnit* u : model->GetFuncUnits())
    if (u->GetName() == name) return dynamic_cast<CBitSelect*>(u);
  return nullptr;
}

// ---------------------------------------------------------------- nodes of a made model

const COperator* nodeNamed(CModel& model, const std::string& name) {
  // Unlike OneUnitModel::select, a unit of the right name but another type is passed over and the
  // search goes on.
  for (CFuncUnit* u : model.GetFuncUnits())
    if (u->GetName() == name)
      if (auto* node = dynamic_cast<const COperator*>(u)) return node;
  return nullptr;
}

mpq_class nodeValue(const mqx::Evaluator& evaluator, const COperator& node) {
  return fixedValue(Pattern(evaluator.net(node.GetResultNet(0))), node.resultFormat(0));
}

// ---------------------------------------------------------------- runs

mqx::testing::GhdlRun runFixedHarnessInGhdl(mqx::testing::CoreHarness& harness, int randomCount, unsigned seed) {
  std::vector<Format> formats;
  // This call comes first because formats, empty until now, is read below to build the extreme
  // vectors.
  std::vector<mqx::testing::StimulusLine> lines =
      harnessStimulus(harness, randomCount, seed, "runFixedHarnessInGhdl", formats);
  // A count of 0 asks for the extremes without the random tail. The returned list lives as long as
  // the loop, so its patterns can be moved out.
  for (std::vector<Pattern>& inputs : seededFixedVectors(formats, 0, seed)) {
    mqx::testing::StimulusLine line;
    line.inputs = std::move(inputs);
    line.channel = static_cast<int>(lines.size() % 256);
    lines.push_back(std::move(line));
  }
  return mqx::testing::runGhdl(harness.model(), lines);
}

} // namespace nomora_test
