// SquareRoot: output 0 is the integer square root of input 0 (an unsigned
// integer of any width) in output 0's format; with "use_remain" output 1 is
// the remainder d - q * q, q as output 0 holds it. Behind a pipeline of
// "pipeline" stages with an enable and an asynchronous clear.
//
// Inputs: 0 the radicand, then the enable ("use_ena") and the asynchronous
// clear ("use_aclr"). A radicand with fraction bits raises the internal error
// of integer_sqrt in the cycle that meets it.

#include "factories.h"
#include "sysc_utils.h"
#include "type_switch.h"

namespace {

using namespace arithmetic;

template <typename In, typename Out, typename Extra>
class SquareRoot : public SimplePipelinedModel {
  static_assert(std::is_same_v<In, sc_ufix> && std::is_same_v<Out, sc_ufix> && std::is_same_v<Extra, sc_ufix>);

public:
  int do_start(const ParamMap& params, const std::vector<OSRL_Type*>&, const ModelPortSetup&) override {
    number_enable_and_clear(params, 1, enable_port, async_reset_port);
    use_enable_ = enable_port >= 0;
    use_clear_ = async_reset_port >= 0;
    use_remainder_ = params.get_bool("use_remain");
    bwl_ = params.get_int("bwl");
    remainder_output_ = use_remainder_ ? 1 : -1;
    return params.get_int("pipeline");
  }

  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    const In& d = value_at<In>(inputs, 0);
    Out& q = value_at<Out>(outputs, 0);
    q = integer_sqrt(d);
    if (use_remainder_) value_at<Out>(outputs, remainder_output_) = d - q * q;
  }

private:
  bool use_enable_ = false;
  bool use_clear_ = false;
  bool use_remainder_ = false;
  int bwl_ = 0;
  int remainder_output_ = -1;
};

} // namespace

Model* SquareRootFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  const int extra = setup.get_extra_port_type(0);
  const int out = setup.get_output_port_type(0);
  const int in = setup.get_input_port_type(0);
  std::array<int, 3> codes{in, out, extra};
  return switch_types_floating(codes,
                               three_param_condition<valid_sqrt_ports, construct_three_param_model<SquareRoot>>());
}
