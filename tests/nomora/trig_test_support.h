#pragma once
// What the tests of the trigonometric cores share: a core whose kernel
// records the option keys its wrapper hands it, and the bit selects of a
// made model by name, and the arguments whose sine or cosine is tiny at
// narrow exponent widths.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <mpfr.h>

#include "fp_test_kit.h"
#include "mqx_common/evaluator.h"
#include "mqx_common/float_values.h"
#include "mqx_common/netlist.h"
#include "vorsk/signal.h"

namespace nomora_test {

// A core whose kernel records the keys of the options its wrapper hands it.
template <class Core> class KeySpy : public Core {
public:
  template <class... Args>
  explicit KeySpy(std::shared_ptr<std::vector<int>> keys, Args... args) : Core(args...), m_keys(std::move(keys)) {}
  void decomposeKernel(std::vector<vorsk::Signal*>& os, std::vector<vorsk::Signal*> is, vorsk::Signal* enable,
                       vorsk::FunctionGenerationOptions& options) override {
    for (const vorsk::FunctionGenerationOption* option : options.mOptions) m_keys->push_back(option->getKey());
    Core::decomposeKernel(os, is, enable, options);
  }

private:
  std::shared_ptr<std::vector<int>> m_keys;
};

// The names of the model's bit selects, with their widths.
inline std::vector<std::pair<std::string, int>> bitSelects(CModel& model) {
  std::vector<std::pair<std::string, int>> out;
  for (CFuncUnit* unit : model.GetFuncUnits())
    if (unit->GetFuType() == CFuncUnit::FU_BITSELECT) {
      auto* select = static_cast<CBitSelect*>(unit);
      out.emplace_back(select->GetName(), select->GetHi() - select->GetLo() + 1);
    }
  return out;
}

// The number after "<pattern stem>" in a name, or -1.
inline int idAfter(const std::string& name, const std::string& stem) {
  const std::size_t at = name.find(stem);
  return at == std::string::npos ? -1 : std::stoi(name.substr(at + stem.size()));
}

// At exponent width 5 the reduced argument of x next to a multiple of pi
// can fall below the reduction's smallest normal number, and the sine or
// cosine there below the result's: those arguments (listed by
// TinyResultsAtNarrowExponents) are outside the sweep.
inline bool tinyAtNarrowExponent(const Pattern& p, int wE, int wF) {
  const long bias = (1L << (wE - 1)) - 1;
  if (isNaN(p, wE, wF) || isInf(p, wE, wF) || isZero(p, wE, wF) || isSubnormal(p, wE, wF)) return false;
  mpfr_t x, t;
  mpfr_inits2(400, x, t, static_cast<mpfr_ptr>(nullptr));
  mqx::unpackFloat(x, p.get(), wE, wF, false, false);
  bool tiny = false;
  for (int f = 0; f < 2 && !tiny; ++f) {
    if (f == 0)
      mpfr_sin(t, x, MPFR_RNDN);
    else
      mpfr_cos(t, x, MPFR_RNDN);
    tiny = mpfr_cmp_ui_2exp(t, 1, 5 - bias) < 0 && mpfr_cmp_si_2exp(t, -1, 5 - bias) > 0;
  }
  mpfr_abs(x, x, MPFR_RNDN);
  const bool outside = tiny && mpfr_cmp_ui_2exp(x, 1, 1 - static_cast<long>((wF + 2) / 2)) >= 0;
  mpfr_clears(x, t, static_cast<mpfr_ptr>(nullptr));
  return outside;
}

// The regular encodings of (wE, wF) whose sine, and so their tangent (the
// cosine is then +-1 at this precision), lies below the normal numbers by
// more than the stages' error: |sin x| and |tan x| below 2^(1-bias) (1 -
// 2^-8). Each with the sign of its sine (true for negative) and of its
// tangent.
struct BelowNormal {
  Pattern x;
  bool sineNegative, tangentNegative;
};

inline std::vector<BelowNormal> sineBelowTheNormalNumbers(int wE, int wF) {
  const long bias = (1L << (wE - 1)) - 1;
  std::vector<BelowNormal> out;
  mpfr_t x, s, t, limit;
  mpfr_inits2(400, x, s, t, limit, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ui_2exp(limit, 255, 1 - bias - 8, MPFR_RNDN);
  for (const Pattern& p : everyEncoding(wE, wF)) {
    if (isNaN(p, wE, wF) || isInf(p, wE, wF) || isZero(p, wE, wF) || isSubnormal(p, wE, wF)) continue;
    mqx::unpackFloat(x, p.get(), wE, wF, false, false);
    mpfr_sin(s, x, MPFR_RNDN);
    mpfr_tan(t, x, MPFR_RNDN);
    if (mpfr_cmpabs(s, limit) < 0 && mpfr_cmpabs(t, limit) < 0)
      out.push_back({p, mpfr_signbit(s) != 0, mpfr_signbit(t) != 0});
  }
  mpfr_clears(x, s, t, limit, static_cast<mpfr_ptr>(nullptr));
  return out;
}

// Both signs of a magnitude given by its fields.
inline void bothSigns(std::vector<Pattern>& out, int wE, int wF, unsigned long exponent, const mpz_class& fraction) {
  out.push_back(ieeePattern(wE, wF, false, exponent, fraction));
  out.push_back(ieeePattern(wE, wF, true, exponent, fraction));
}

// Both signs of the powers of two of the exponent fields, each with its
// neighbours one step above and below.
inline std::vector<Pattern> aroundPowersOfTwo(int wE, int wF, const std::vector<unsigned long>& exponentFields) {
  const mpz_class top = (mpz_class(1) << wF) - 1;
  std::vector<Pattern> out;
  for (unsigned long e : exponentFields) {
    bothSigns(out, wE, wF, e, 0);
    bothSigns(out, wE, wF, e, 1);
    bothSigns(out, wE, wF, e - 1, top);
  }
  return out;
}

// A finite pattern and its neighbours one step of the format below and
// above in magnitude (the magnitude's bits one lower and one higher).
inline std::vector<Pattern> withNeighbours(const Pattern& p, int wE, int wF) {
  const Fields f = fieldsOf(p, wE, wF);
  const mpz_class magnitude = (mpz_class(f.exponent) << wF) + f.fraction;
  std::vector<Pattern> out;
  for (long step : {-1L, 0L, 1L}) {
    const mpz_class m = magnitude + step;
    if (m < 0) continue;
    out.push_back(ieeePattern(wE, wF, f.negative, mpz_class(m >> wF).get_ui(), m & ((mpz_class(1) << wF) - 1)));
  }
  return out;
}

// The pattern of a value rounded to nearest into (wE, wF).
inline Pattern nearestPattern(mpfr_srcptr value, int wE, int wF) {
  return Pattern(packFloatingPointToMPZ(value, wE, wF));
}

// Rows of arguments (next to the poles and zeros of a quotient, at the
// small-argument bounds): for each argument the result is no NaN, lies
// within the harness's bound of Function, and a result that is not zero
// has the sign of the function's value there (fn at 300 bits).
inline void checkSignsWithinBound(const mqx::testing::CoreHarness::CoreFactory& core, const Format& f,
                                   const mqx::testing::HarnessOptions& options, const std::vector<Pattern>& args,
                                   int (*fn)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), const std::string& what) {
  mqx::testing::CoreHarness harness(core, {f}, {f}, options);
  mqx::Evaluator& ev = harness.evaluator();
  Vectors vectors;
  for (const Pattern& p : args) {
    vectors.push_back({p});
    ev.setInput(0, p.get());
    ev.evaluate();
    const Pattern got(ev.output(0));
    EXPECT_FALSE(isNaN(got, f.wE, f.wF)) << what << " " << bitsText(p, f.width());
    mpfr_t x, t;
    mpfr_inits2(300, x, t, static_cast<mpfr_ptr>(nullptr));
    mqx::unpackFloat(x, p.get(), f.wE, f.wF, false, false);
    fn(t, x, MPFR_RNDN);
    if (!isZero(got, f.wE, f.wF) && !mpfr_zero_p(t)) {
      EXPECT_EQ(fieldsOf(got, f.wE, f.wF).negative, mpfr_signbit(t) != 0) << what << " " << bitsText(p, f.width());
    }
    mpfr_clears(x, t, static_cast<mpfr_ptr>(nullptr));
  }
  const mqx::testing::HarnessReport report = harness.run(vectors);
  EXPECT_TRUE(report.passed()) << what << ": " << report.describe();
}

} // namespace nomora_test
