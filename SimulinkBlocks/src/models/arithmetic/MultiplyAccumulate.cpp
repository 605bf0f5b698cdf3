// MultiplyAccumulate: each cycle the product of inputs 0 and 1 is added to,
// subtracted from, or loaded into an accumulator register; the product and
// the load and add/subtract controls pass through "pipeline_register" stages
// (0, 1 or 2) before they reach it. The product and accumulator registers have
// extra port 0's format; output 0 shows the accumulator, one cycle after the
// update that computed it.
//
// Inputs: 0 and 1 the operands, 2 the load, then the add/subtract (active:
// add), the enable and the asynchronous clear, each present when its option
// is on. Output 0: the accumulator. Extra port 0: the register format.

#include "delay_line.h"
#include "factories.h"
#include "type_switch.h"

#include <memory>

namespace {

using namespace arithmetic;

template <typename In0, typename In1, typename Out>
class MultiplyAccumulate : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    use_addsub_ = params.get_bool("use_addsub");
    use_ena_ = params.get_bool("use_ena");
    use_aclr_ = params.get_bool("use_aclr");
    int next = 3;
    addsub_index_ = use_addsub_ ? next++ : -1;
    ena_index_ = use_ena_ ? next++ : -1;
    aclr_index_ = use_aclr_ ? next : -1;
    add_ = params.get_string("direction") == "Add";
    depth_ = option_code({{"None", 0}, {"Data Inputs", 1}, {"Multiplier Output", 1}, {"Data Inputs and Multiplier", 2}},
                         params.get_string("pipeline_register"));
    Out& format = value_at<Out>(extra, 0);
    format = 0;
    auto addsub = std::make_unique<DelayLine<bool>>(depth_, false);
    auto load = std::make_unique<DelayLine<bool>>(depth_, false);
    auto product = std::make_unique<DelayLine<Out>>(depth_, format);
    auto accumulator = std::make_unique<DelayLine<Out>>(1, format);
    addsub_line_ = std::move(addsub);
    load_line_ = std::move(load);
    product_line_ = std::move(product);
    accumulator_ = std::move(accumulator);
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    const bool clear = use_aclr_ && control_active(inputs, aclr_index_);
    value_at<Out>(outputs, 0) = accumulator_->output(clear);
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    const bool enable = !use_ena_ || control_active(inputs, ena_index_);
    const bool clear = use_aclr_ && control_active(inputs, aclr_index_);
    bool adding = add_;
    if (use_addsub_) {
      addsub_line_->input() = control_active(inputs, addsub_index_);
      adding = addsub_line_->output(false);
    }
    load_line_->input() = control_active(inputs, 2);
    const bool loading = load_line_->output(false);
    product_line_->input() = product(value_at<In0>(inputs, 0), value_at<In1>(inputs, 1));
    const Out& p = product_line_->output(false);
    const Out& s = accumulator_->output(false);
    Out& next = accumulator_->input();
    if (loading) {
      if (adding)
        next = p;
      else
        next = -p;
    } else {
      if (adding)
        next = s + p;
      else
        next = s - p;
    }
    addsub_line_->advance(enable, clear);
    load_line_->advance(enable, clear);
    product_line_->advance(enable, clear);
    accumulator_->advance(enable, clear);
  }

private:
  // The product as the register line takes it: exact for a fixed-point
  // factor (a double factor entering exactly), else the double product; a
  // double register takes the exact product converted to double.
  static auto product(const In0& a, const In1& b) {
    if constexpr (is_double<In0> && is_double<In1>) {
      return a * b;
    } else if constexpr (is_double<Out>) {
      return sc_fxval(a * b).to_double();
    } else {
      return sc_fxval(a * b);
    }
  }

  void started() const { require(accumulator_ != nullptr, "the model is started"); }

  bool use_addsub_ = false;
  int addsub_index_ = -1;
  bool use_ena_ = false;
  int ena_index_ = -1;
  bool use_aclr_ = false;
  int aclr_index_ = -1;
  bool add_ = true;
  int depth_ = 0;
  std::unique_ptr<DelayLine<bool>> addsub_line_;
  std::unique_ptr<DelayLine<bool>> load_line_;
  std::unique_ptr<DelayLine<Out>> product_line_;
  std::unique_ptr<DelayLine<Out>> accumulator_;
};

} // namespace

Model* MultiplyAccumulateFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  std::array<int, 3> codes{setup.get_input_port_type(0), setup.get_input_port_type(1),
                           setup.get_output_port_type(0)};
  return switch_types_floating(
      codes, three_param_condition<same_three_types, construct_three_param_model<MultiplyAccumulate>>());
}
