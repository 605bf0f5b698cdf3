// SumOfProducts: n data inputs times n constant coefficients (held in extra
// ports 1 to n, so in their formats), summed term by term into extra port 0
// (its format acting after every addition), scaled by 2^-k ("TruncateLsb", 0
// in full resolution) into output 0, behind a pipeline of "pipeline" stages
// with an enable and an asynchronous clear.
//
// A product with a fixed-point factor is exact (a double factor entering
// exactly); two doubles multiply in double. A fixed-point sum takes every
// product exactly; a double sum adds the product as a double. A fixed-point
// output takes the sum exactly shifted by k bits; a double output is
// 2^-k times the sum as a double.
//
// Inputs: 0 to n - 1 the data, then the enable ("use_ena") and the
// asynchronous clear ("use_aclr"). A second start rebuilds the terms from its
// parameters.

#include "factories.h"
#include "type_switch.h"

#include <cmath>

namespace {

using namespace arithmetic;

template <typename In, typename Coef, typename Sum, typename Out>
class SumOfProducts : public SimplePipelinedModel {
public:
  int do_start(const ParamMap& params, const std::vector<OSRL_Type*>& extra, const ModelPortSetup&) override {
    input_indices_.clear();
    coefficients_.clear();
    const std::vector<double> values = params.get_vector("coefficients");
    sum_ = &value_at<Sum>(extra, 0);
    const int n = params.get_int("number_of_coefficients");
    for (int i = 0; i < n; ++i) {
      input_indices_.push_back(i);
      Coef& coefficient = value_at<Coef>(extra, i + 1);
      coefficients_.push_back(&coefficient);
      coefficient = element_at(values, i);
    }
    number_enable_and_clear(params, n > 0 ? n : 0, enable_port, async_reset_port);
    truncate_lsb_ = params.get_bool("full_resolution") ? 0 : params.get_int("TruncateLsb");
    return params.get_int("pipeline");
  }

  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    Sum& sum = *sum_;
    sum = 0;
    for (std::size_t j = 0; j < input_indices_.size(); ++j) {
      require(j < coefficients_.size(), "coefficient != coefficients.end()");
      const In& x = value_at<In>(inputs, input_indices_[j]);
      const Coef& c = *coefficients_[j];
      if constexpr (is_double<In> && is_double<Coef>) {
        const double product = c * x;
        if constexpr (is_double<Sum>)
          sum = product + sum;
        else
          sum = sum + product;
      } else {
        const sc_fxval product = x * c;
        if constexpr (is_double<Sum>)
          sum = product.to_double() + sum;
        else
          sum = sum + product;
      }
    }
    Out& out = value_at<Out>(outputs, 0);
    if constexpr (is_double<Out>) {
      double total;
      if constexpr (is_double<Sum>)
        total = sum;
      else
        total = sum.to_double();
      out = std::pow(2.0, -truncate_lsb_) * total;
    } else if (truncate_lsb_ == 0) {
      out = sum;
    } else {
      const sc_fxval total(sum);
      if (truncate_lsb_ > 0)
        out = total >> truncate_lsb_;
      else
        out = total << -truncate_lsb_;
    }
  }

private:
  std::vector<int> input_indices_;
  std::vector<Coef*> coefficients_;
  Sum* sum_ = nullptr;
  int truncate_lsb_ = 0;
};

} // namespace

Model* SumOfProductsFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  const int out = setup.get_output_port_type(0);
  const int sum = setup.get_extra_port_type(0);
  const int coefficient = setup.get_extra_port_type(1);
  const int in = setup.get_input_port_type(0);
  std::array<int, 4> codes{in, coefficient, sum, out};
  return switch_types_floating(codes,
                               four_param_condition<same_four_types, construct_four_param_model<SumOfProducts>>());
}
