// Multiplier: output 0 is the product of inputs 0 and 1 divided by
// 2^output_lsb, behind a pipeline of "pipeline" stages with an enable and an
// asynchronous clear.
//
// A fixed-point output takes the exact product, shifted by output_lsb bit
// positions, in one assignment; a double operand enters it as the default
// fixed-point type makes it (32 integer bits, truncated, wrapped). A double
// output is 2^-output_lsb times the product of the operands as doubles.
//
// Inputs: 0 and 1 the operands, then the enable ("use_ena") and the
// asynchronous clear ("use_aclr"). Output 0: the product.

#include "factories.h"
#include "type_switch.h"

#include <cmath>

namespace {

using namespace arithmetic;

// An operand of a fixed-point product.
template <typename T>
decltype(auto) fixed_operand(const T& value) {
  if constexpr (is_double<T>) {
    sc_fix converted(32, 32, sc_dt::SC_TRN, sc_dt::SC_WRAP);
    converted = value;
    return converted;
  } else {
    return (value);
  }
}

template <typename T>
double double_operand(const T& value) {
  if constexpr (is_double<T>)
    return value;
  else
    return value.to_double();
}

template <typename In0, typename In1, typename Out>
class Multiplier : public SimplePipelinedModel {
public:
  int do_start(const ParamMap& params, const std::vector<OSRL_Type*>&, const ModelPortSetup&) override {
    number_enable_and_clear(params, 2, enable_port, async_reset_port);
    if (params.get_bool("FullResolution") || params.get_string("BusType") == "Signed Fractional")
      output_lsb_ = 0;
    else
      output_lsb_ = params.get_int("OutputLsb");
    return params.get_int("pipeline");
  }

  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    const In0& a = value_at<In0>(inputs, 0);
    const In1& b = value_at<In1>(inputs, 1);
    Out& result = value_at<Out>(outputs, 0);
    if constexpr (is_double<Out>) {
      result = double_operand(a) * double_operand(b) * std::pow(2.0, -output_lsb_);
    } else {
      const sc_fxval product = fixed_operand(a) * fixed_operand(b);
      if (output_lsb_ == 0)
        result = product;
      else if (output_lsb_ > 0)
        result = product >> output_lsb_;
      else
        result = product << -output_lsb_;
    }
  }

private:
  int output_lsb_ = 0;
};

} // namespace

Model* MultiplierFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  std::array<int, 3> codes{setup.get_input_port_type(0), setup.get_input_port_type(1),
                           setup.get_output_port_type(0)};
  return switch_types_floating(
      codes, three_param_condition<same_three_types, construct_three_param_model<Multiplier>>());
}
