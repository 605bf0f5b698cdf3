// Integrator: an accumulator loop of "depth" registers (a shift-form delay
// line in extra port 0's format): each enabled update enters the oldest stage
// plus input 0, so the loop keeps "depth" interleaved running sums; output 0
// shows the oldest stage in its own format. A clear zeroes every stage.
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
class Integrator : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    use_ena_ = params.get_bool("use_ena");
    use_sclr_ = params.get_bool("use_sclr");
    int next = 1;
    ena_index_ = use_ena_ ? next++ : -1;
    sclr_index_ = use_sclr_ ? next : -1;
    T& prototype = value_at<T>(extra, 0);
    prototype = 0;
    const int depth = params.get_int("depth");
    require(depth > 0, "depth > 0");
    std::unique_ptr<DelayLine<T>> line = DelayLine<T>::shift_register(depth, prototype);
    accumulator_ = std::move(line);
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>&,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    value_at<T>(outputs, 0) = accumulator_->output(false);
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    const bool enable = !use_ena_ || control_active(inputs, ena_index_);
    const bool clear = use_sclr_ && control_active(inputs, sclr_index_);
    const T& x = value_at<T>(inputs, 0);
    if constexpr (is_double<T>)
      accumulator_->shift(accumulator_->output(false) + x, enable, clear);
    else
      accumulator_->shift(sc_fxval(accumulator_->output(false) + x), enable, clear);
  }

private:
  void started() const { require(accumulator_ != nullptr, "the model is started"); }

  bool use_ena_ = false;
  int ena_index_ = -1;
  bool use_sclr_ = false;
  int sclr_index_ = -1;
  std::unique_ptr<DelayLine<T>> accumulator_;
};

} // namespace

Model* IntegratorFactory::create(ParamMap&, Blockdex* block) {
  std::array<int, 1> codes{port_setup(block).get_input_port_type(0)};
  return switch_types_floating(codes, construct_one_param_model<Integrator>());
}
