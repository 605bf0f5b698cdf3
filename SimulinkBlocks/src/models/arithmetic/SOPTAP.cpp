// SOPTAP: one section of a tapped delay line whose coefficients arrive on
// inputs. The last n data samples sit in a tap line (extra port 0's format);
// every update sums stage i times coefficient input i + 1 into the
// accumulator (extra port 2, its format acting after every addition), also
// while the enable is low, and shifts the sum into three result registers
// (extra port 1's format). Output 0 shows the sum formed three enabled updates
// earlier, output 1 the sample leaving the tap line (the data n enabled
// updates earlier). An active clear reads 0 on both outputs and empties both
// lines at its update.
//
// "number_of_taps" is read as a decimal integer (leading blanks, a sign,
// digits up to the first other character); below 1 it is refused at start.
// Inputs: 0 the data, 1 to n the coefficients, then the enable ("use_ena")
// and the asynchronous clear ("use_aclr").

#include "delay_line.h"
#include "factories.h"
#include "type_switch.h"

#include <cstdlib>
#include <memory>

namespace {

using namespace arithmetic;

template <typename A, typename B>
class SOPTAP : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    const std::string taps = params.get_string("number_of_taps");
    const long parsed = std::strtol(taps.c_str(), nullptr, 10);
    const int n = parsed > 0x7fffffffL ? 0x7fffffff : parsed < 0 ? -1 : static_cast<int>(parsed);
    require(n > 0, "number_of_taps > 0");
    coefficient_ports_.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) coefficient_ports_[static_cast<std::size_t>(i)] = i + 1;
    number_enable_and_clear(params, n + 1, enable_port_, clear_port_);
    A& tapPrototype = value_at<A>(extra, 0);
    tapPrototype = 0;
    auto taps_line = DelayLine<A>::shift_register(n, tapPrototype);
    B& resultPrototype = value_at<B>(extra, 1);
    resultPrototype = 0;
    auto result_line = DelayLine<B>::shift_register(3, resultPrototype);
    accumulator_ = &value_at<B>(extra, 2);
    tap_line_ = std::move(taps_line);
    result_line_ = std::move(result_line);
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    B& sum = value_at<B>(outputs, 0);
    A& delayed = value_at<A>(outputs, 1);
    if (clear_port_ >= 0 && control_active(inputs, clear_port_)) {
      sum = 0;
      delayed = 0;
    } else {
      delayed = tap_line_->output(false);
      sum = result_line_->output(false);
    }
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    const A& x = value_at<A>(inputs, 0);
    const bool enable = control_or(inputs, enable_port_, true);
    const bool clear = control_or(inputs, clear_port_, false);
    tap_line_->shift(x, enable, clear);
    B& acc = *accumulator_;
    acc = 0;
    for (std::size_t i = 0; i < coefficient_ports_.size(); ++i) {
      const A& stage = tap_line_->stage(i);
      const A& c = value_at<A>(inputs, coefficient_ports_[i]);
      if constexpr (is_double<A>) {
        acc = acc + stage * c;
      } else if constexpr (is_double<B>) {
        acc = acc + sc_fxval(stage * c).to_double();
      } else {
        acc = acc + stage * c;
      }
    }
    result_line_->shift(acc, enable, clear);
  }

private:
  void started() const { require(tap_line_ != nullptr, "the model is started"); }

  std::vector<int> coefficient_ports_;
  std::int32_t enable_port_ = -1;
  std::int32_t clear_port_ = -1;
  std::unique_ptr<DelayLine<A>> tap_line_;
  std::unique_ptr<DelayLine<B>> result_line_;
  B* accumulator_ = nullptr;
};

} // namespace

Model* SOPTAPFactory::create(ParamMap&, Blockdex* block) {
  const ModelPortSetup& setup = port_setup(block);
  const int out = setup.get_output_port_type(0);
  const int in = setup.get_input_port_type(0);
  std::array<int, 2> codes{in, out};
  return switch_types_floating(codes, construct_two_param_model<SOPTAP>());
}
