// BitSumProducts: output 0 is the sum of n bit inputs times n constant
// coefficients ("coefficients", held in extra ports 0 to n - 1, so in their
// formats), formed input by input with every addition assigned to the output;
// a bit input takes part with its whole unsigned value. Optionally registered
// once ("register_inputs") with an enable and a synchronous clear.
//
// Inputs: 0 to n - 1 the bits, then the enable ("use_ena") and the
// synchronous clear ("use_sclr"). A second start rebuilds the terms from its
// parameters.

#include "factories.h"
#include "type_switch.h"

namespace {

using namespace arithmetic;

template <typename T1, typename T2>
class BitSumProducts : public SimplePipelinedModel {
  static_assert(std::is_same_v<T1, T2>);

public:
  int do_start(const ParamMap& params, const std::vector<OSRL_Type*>& extra, const ModelPortSetup&) override {
    enable_port = -1;
    sync_reset_port = -1;
    bit_positions_.clear();
    coefficients_.clear();
    const std::vector<double> values = params.get_vector("coefficients");
    const int n = params.get_int("number_of_coefficients");
    for (int i = 0; i < n; ++i) {
      bit_positions_.push_back(i);
      T1& coefficient = value_at<T1>(extra, i);
      coefficients_.push_back(&coefficient);
      coefficient = element_at(values, i);
    }
    int next = n > 0 ? n : 0;
    if (params.get_bool("use_ena")) enable_port = next++;
    if (params.get_bool("use_sclr")) sync_reset_port = next;
    return params.get_bool("register_inputs") ? 1 : 0;
  }

  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    T2& out = value_at<T2>(outputs, 0);
    out = 0;
    for (std::size_t i = 0; i < bit_positions_.size(); ++i) {
      const sc_ufix& bit = value_at<sc_ufix>(inputs, bit_positions_[i]);
      const T1& coefficient = *coefficients_[i];
      if constexpr (is_double<T2>)
        out = out + sc_fxval(bit * coefficient).to_double();
      else
        out = out + bit * coefficient;
    }
  }

private:
  std::vector<int> bit_positions_;
  std::vector<T1*> coefficients_;
};

} // namespace

Model* BitSumProductsFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  std::array<int, 2> codes{setup.get_extra_port_type(0), setup.get_output_port_type(0)};
  return switch_types_floating(codes,
                               two_param_condition<same_two_types, construct_two_param_model<BitSumProducts>>());
}
