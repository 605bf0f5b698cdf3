// Magnitude: output 0 is the absolute value of input 0, in the same cycle.
// A fixed-point magnitude is exact before the output's format takes it; a
// double passes unchanged unless it is below 0.0 (so -0.0 and NaN pass).

#include "factories.h"
#include "type_switch.h"

namespace {

using namespace arithmetic;

template <typename T>
class Magnitude : public Model {
public:
  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override {
    const T& x = value_at<T>(inputs, 0);
    T& y = value_at<T>(outputs, 0);
    if constexpr (is_double<T>) {
      y = x < 0.0 ? 0 - x : x;
    } else {
      if (x < 0)
        y = -x;
      else
        y = x;
    }
    return outputs;
  }
};

} // namespace

Model* MagnitudeFactory::create(ParamMap&, Blockdex* block) {
  std::array<int, 1> codes{port_setup(block).get_output_port_type(0)};
  return switch_types_floating(codes, construct_one_param_model<Magnitude>());
}
