// BarrelShifter: the data input shifted left or right by the distance input,
// the direction fixed by "ShiftDirection" or taken from a direction input, the
// result after no delay or a three-stage pipeline.
//
// Inputs: 0 data (T1), 1 distance (unsigned), then the direction input (when
// "ShiftDirection" is "Use direction input pin"; active: shift right), the
// enable and the asynchronous clear, each present when its option is on.
// Output 0: the result (T1).

#include "factories.h"
#include "type_switch.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using namespace arithmetic;

template <typename T1, typename T2>
class BarrelShifter : public SimplePipelinedModel {
  static_assert(std::is_same_v<T2, sc_ufix>);

public:
  int do_start(const ParamMap& params, const std::vector<OSRL_Type*>&, const ModelPortSetup&) override {
    const std::string direction = params.get_string("ShiftDirection");
    direction_from_input_ = direction == "Use direction input pin";
    shift_right_ = direction == "Shift right";
    int next = 2;
    direction_port_ = direction_from_input_ ? next++ : -1;
    number_enable_and_clear(params, next, enable_port, async_reset_port);
    return params.get_bool("pipeline") ? 3 : 0;
  }

  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    const T1& a = value_at<T1>(inputs, 0);
    const sc_ufix& distance = value_at<T2>(inputs, 1);
    const bool right = direction_from_input_ ? control_active(inputs, direction_port_) : shift_right_;
    // The distance truncated to an int (a value beyond the int range counts
    // as the largest int).
    const double d = distance.to_double();
    int n = d >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(d);
    T1& result = value_at<T1>(outputs, 0);
    if constexpr (is_double<T1>) {
      result = a * std::pow(2.0, right ? -n : n);
    } else {
      // Beyond these distances every bit of a lies below half the result's
      // last place (right) or above its sign bit (left): the stored result no
      // longer depends on the distance, and the exact value is kept small.
      const int fraction = a.wl() - a.iwl();
      const int resultFraction = result.wl() - result.iwl();
      const int bound = right ? a.iwl() + resultFraction + 2 : result.iwl() + fraction + 2;
      n = std::min(n, std::max(bound, 0));
      if (right)
        result = a >> n;
      else
        result = a << n;
    }
  }

private:
  int direction_port_ = -1;
  bool direction_from_input_ = false;
  bool shift_right_ = false;
};

} // namespace

Model* BarrelShifterFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  std::array<int, 2> codes{setup.get_input_port_type(0), setup.get_input_port_type(1)};
  return switch_types_floating(codes,
                               second_param_condition<is_unsigned, construct_two_param_model<BarrelShifter>>());
}
