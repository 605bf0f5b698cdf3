#pragma once
// The bus probe: keeps the smallest and largest value of one fixed-point
// signal in the block's two extra port values (quantised into their formats),
// and reports them with the number of integer bits they need through the
// block's mutable parameter map when it is destroyed.

#include "blockdex/model.h"
#include "blockdex/osrl_type.h"

#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace bus_probe {

// The number of bit positions at or above the binary point that the value's
// magnitude needs, the smallest n >= 0 with -2^n <= x < 2^n: the bits of the
// word are walked from the top down to the first one that differs from the
// sign fill; bit i weighs 2^(i - (wl - iwl)), and bits below the binary point
// never count. A word of sign fill alone is 0 (needs nothing) or -2^(iwl - wl)
// (needs iwl - wl bits).
template <typename T>
int count_integer_bits(const T& x) {
  const int wl = x.wl();
  const int iwl = x.iwl();
  const bool fill = x.is_neg();
  int i = wl - 1;
  while (i >= 0 && static_cast<bool>(x[i]) == fill) --i;
  if (i < 0 && !fill) return 0;
  return std::max(i + iwl - wl + 1, 0);
}

// A value of the wrong kind for the probe.
class unrecognised_port_type : public std::exception {
public:
  const char* what() const noexcept override { return "Internal error: unrecognised port type"; }
};

template <typename T>
using value_kind = std::conditional_t<std::is_same_v<T, sc_dt::sc_fix>, OSRL_Signed, OSRL_Unsigned>;

} // namespace bus_probe

// T is sc_ufix (OSRL_Unsigned values) or sc_fix (OSRL_Signed values).
template <typename T>
class BusProbe : public Model {
public:
  BusProbe() = default;
  // Writes the report; a failure is printed on MATLAB's console, never thrown.
  ~BusProbe() override;

  void start(const ParamMap& params, std::vector<OSRL_Type*>& outputs, const ModelPortSetup& setup,
             const std::vector<OSRL_Type*>& extra) override;
  void update(const std::vector<OSRL_Type*>& inputs) override;

  // "min_value", "max_value" and "max_bits" through the mutable map.
  void report();

private:
  T* minimum_ = nullptr;
  T* maximum_ = nullptr;
  bool seen_ = false;
  std::unique_ptr<MutableParamMap> map_;
};

class BusProbeFactory : public ModelFactory {
public:
  // The model for the kind of input 0: unsigned or signed fixed point; any
  // other kind raises "Internal error: unrecognised port type".
  Model* create(ParamMap& params, Blockdex* block) override;
};
