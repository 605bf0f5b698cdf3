// Differentiator: output 0 is input 0 minus the input of "depth" enabled
// cycles earlier, the earlier inputs held in a shift-form delay line of
// extra port 0's format (0 before the first and after every clear). The
// current input enters the difference at full precision.
//
// Inputs: 0 data, then the enable ("use_ena") and the synchronous clear
// ("use_sclr"). A "depth" below 1 is refused at start.

#include "delay_line.h"
#include "factories.h"
#include "type_switch.h"

#include <memory>

namespace {

using namespace arithmetic;

template <typename T>
class Differentiator : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    const bool ena = params.get_bool("use_ena");
    const bool sclr = params.get_bool("use_sclr");
    ena_index_ = ena ? 1 : -1;
    sclr_index_ = sclr ? (ena ? 2 : 1) : -1;
    const int depth = params.get_int("depth");
    require(depth > 0, "depth > 0");
    T& prototype = value_at<T>(extra, 0);
    prototype = 0;
    std::unique_ptr<DelayLine<T>> line = DelayLine<T>::shift_register(depth, prototype);
    delay_line_ = std::move(line);
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    const T& x = value_at<T>(inputs, 0);
    value_at<T>(outputs, 0) = x - delay_line_->output(false);
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    const bool enable = control_or(inputs, ena_index_, true);
    const bool clear = control_or(inputs, sclr_index_, false);
    delay_line_->shift(value_at<T>(inputs, 0), enable, clear);
  }

private:
  void started() const { require(delay_line_ != nullptr, "the model is started"); }

  int ena_index_ = -1;
  int sclr_index_ = -1;
  std::unique_ptr<DelayLine<T>> delay_line_;
};

} // namespace

Model* DifferentiatorFactory::create(ParamMap&, Blockdex* block) {
  std::array<int, 1> codes{port_setup(block).get_input_port_type(0)};
  return switch_types_floating(codes, construct_one_param_model<Differentiator>());
}
