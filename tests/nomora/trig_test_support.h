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
  mpfr_clears(x, t, static_cast<mpfr_ptr>(nullptr));
  mpfr_abs(x, x, MPFR_RNDN);
  return tiny && mpfr_cmp_ui_2exp(x, 1, 1 - static_cast<long>((wF + 2) / 2)) >= 0;
}

} // namespace nomora_test
