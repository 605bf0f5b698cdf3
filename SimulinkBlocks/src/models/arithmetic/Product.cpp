// Product: output 0 is the product of inputs 0 and 1, behind a pipeline of
// "pipeline" stages with an enable, an asynchronous clear and a pattern of
// active clock phases. Fixed-point operands multiply exactly and the output's
// format takes the product once; double operands multiply in double (then,
// for a fixed-point output, its format takes the double product); a
// fixed-point product for a double output is converted to double.
//
// Inputs: 0 and 1 the factors, then the enable ("use_ena") and the
// asynchronous clear ("use_aclr").

#include "factories.h"
#include "type_switch.h"

namespace {

using namespace arithmetic;

template <typename In, typename Out>
class Product : public PhaseSelectedModel {
public:
  int do_start(const ParamMap& params, std::string& pattern, const std::vector<OSRL_Type*>&) override {
    number_enable_and_clear(params, 2, enable_port, async_reset_port);
    pattern = params.get_string("phase_selection");
    return params.get_int("pipeline");
  }

  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    const In& a = value_at<In>(inputs, 0);
    const In& b = value_at<In>(inputs, 1);
    Out& out = value_at<Out>(outputs, 0);
    if constexpr (is_double<In>)
      out = a * b;
    else if constexpr (is_double<Out>)
      out = sc_fxval(a * b).to_double();
    else
      out = a * b;
  }
};

} // namespace

Model* ProductFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  const int out = setup.get_output_port_type(0);
  const int in = setup.get_input_port_type(0);
  std::array<int, 2> codes{in, out};
  return switch_types_floating(codes, two_param_condition<double_width, construct_two_param_model<Product>>());
}
