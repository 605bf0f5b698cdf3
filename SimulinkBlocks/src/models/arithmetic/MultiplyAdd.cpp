// MultiplyAdd: output 0 is the sum of "multipliers" products, each added or
// subtracted, formed product by product in index order with every step
// assigned to the output (so a saturating or wrapping output acts after each
// step), behind a pipeline of 0 to 3 stages ("pipeline_register").
//
// Without "use_constants" the inputs are a0, b0, a1, b1, ... and "direction"
// subtracts product 1 ("Sub Add", "Sub Sub") and product 3 ("Add Sub",
// "Sub Sub", with four or more products). With it the inputs are a0, a1, ...
// and each product takes a coefficient of "constants", quantised into extra
// port 0's format at start; every product is added. Then the enable
// ("use_ena") and the asynchronous clear ("use_aclr").

#include "factories.h"
#include "type_switch.h"

#include "mex.h"

namespace {

using namespace arithmetic;

template <typename In, typename Out>
class MultiplyAdd : public SimplePipelinedModel {
public:
  int do_start(const ParamMap& params, const std::vector<OSRL_Type*>& extra, const ModelPortSetup&) override {
    const int parsed = leading_integer(params.get_string("multipliers"));
    multipliers_ = parsed > 0 ? static_cast<std::size_t>(parsed) : 0;
    use_constants_ = params.get_bool("use_constants");
    a_index_.assign(multipliers_, 0);
    b_index_.assign(use_constants_ ? 0 : multipliers_, 0);
    int next = 0;
    for (std::size_t i = 0; i < multipliers_; ++i) {
      a_index_[i] = next++;
      if (!use_constants_) b_index_[i] = next++;
    }
    number_enable_and_clear(params, next, enable_port, async_reset_port);
    add_product_.assign(multipliers_, true);
    constants_.clear();
    if (!use_constants_) {
      const std::string direction = params.get_string("direction");
      if (direction == "Sub Add" || direction == "Sub Sub") subtract(1);
      if (multipliers_ >= 4 && (direction == "Add Sub" || direction == "Sub Sub")) subtract(3);
    } else {
      In& format = value_at<In>(extra, 0);
      format = 0;
      const std::vector<double> values = params.get_vector("constants");
      if (values.size() < multipliers_) mexWarnMsgTxt("Internal error: init_constants.size() >= multipliers");
      constants_.assign(multipliers_, format);
      for (std::size_t i = 0; i < values.size() && i < multipliers_; ++i) constants_[i] = values[i];
    }
    return option_code({{"No Register", 0},
                        {"Inputs Only", 1},
                        {"Multiplier Only", 1},
                        {"Adder Only", 1},
                        {"Inputs and Multiplier", 2},
                        {"Inputs and Adder", 2},
                        {"Multiplier and Adder", 2},
                        {"Inputs Multiplier and Adder", 3}},
                       params.get_string("pipeline_register"));
  }

  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    Out& out = value_at<Out>(outputs, 0);
    out = 0;
    for (std::size_t i = 0; i < multipliers_; ++i) {
      const In& a = value_at<In>(inputs, a_index_[i]);
      const In& b = use_constants_ ? constants_[i] : value_at<In>(inputs, b_index_[i]);
      const bool add = add_product_[i];
      if constexpr (is_double<In> && is_double<Out>) {
        const double p = a * b;
        out = add ? p + out : out - p;
      } else if constexpr (is_double<In>) {
        const double p = a * b;
        if (add)
          out = out + p;
        else
          out = out - p;
      } else if constexpr (is_double<Out>) {
        const double p = sc_fxval(a * b).to_double();
        out = add ? out + p : out - p;
      } else {
        if (add)
          out = out + a * b;
        else
          out = out - a * b;
      }
    }
  }

private:
  void subtract(std::size_t product) {
    if (product >= add_product_.size()) throw std::out_of_range("invalid vector<bool> subscript");
    add_product_[product] = false;
  }

  std::size_t multipliers_ = 0;
  std::vector<bool> add_product_;
  bool use_constants_ = false;
  std::vector<In> constants_;
  std::vector<int> a_index_;
  std::vector<int> b_index_;
};

} // namespace

Model* MultiplyAddFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  const int out = setup.get_output_port_type(0);
  const int in = setup.get_input_port_type(0);
  std::array<int, 2> codes{in, out};
  return switch_types_floating(codes, construct_two_param_model<MultiplyAdd>());
}
