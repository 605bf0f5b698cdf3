// IncrementDecrement: a counter register (extra port 0) that starts at
// "clr_value" and, in every enabled cycle of an active clock phase, goes up
// ("direction" exactly "Increment") or down by one unit of extra port 2's last
// place (1.0 for doubles). A synchronous clear loads extra port 1 (also
// "clr_value") and restarts the phases. Output 0 shows the count before the
// cycle's update. No data input.
//
// Inputs: the enable ("use_ena", input 0), then the synchronous clear
// ("use_sclr"). A second start with an option off drops that input.

#include "factories.h"
#include "type_switch.h"

#include <memory>

namespace {

using namespace arithmetic;

template <typename T>
class IncrementDecrement : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    count_ = &value_at<T>(extra, 0);
    *count_ = params.get_double("clr_value");
    clear_value_ = &value_at<T>(extra, 1);
    *clear_value_ = params.get_double("clr_value");
    step_ = &value_at<T>(extra, 2);
    if constexpr (is_double<T>)
      *step_ = 1.0;
    else
      set_to_lsb(*step_);
    const bool ena = params.get_bool("use_ena");
    const bool sclr = params.get_bool("use_sclr");
    ena_index_ = ena ? 0 : -1;
    sclr_index_ = sclr ? (ena ? 1 : 0) : -1;
    increment_ = params.get_string("direction") == "Increment";
    auto selector = std::make_unique<PhaseSelector>(params.get_string("phase_selection"));
    phase_selector_ = std::move(selector);
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>&,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    value_at<T>(outputs, 0) = *count_;
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    const bool enable = control_or(inputs, ena_index_, true);
    if (control_or(inputs, sclr_index_, false)) {
      *count_ = *clear_value_;
      phase_selector_->next_phase(enable, true);
      return;
    }
    if (phase_selector_->is_active() && enable) {
      if constexpr (is_double<T>)
        *count_ = increment_ ? *step_ + *count_ : *count_ - *step_;
      else if (increment_)
        *count_ = *count_ + *step_;
      else
        *count_ = *count_ - *step_;
    }
    phase_selector_->next_phase(enable, false);
  }

private:
  void started() const { require(phase_selector_ != nullptr, "the model is started"); }

  int ena_index_ = -1;
  int sclr_index_ = -1;
  T* count_ = nullptr;
  T* clear_value_ = nullptr;
  T* step_ = nullptr;
  bool increment_ = false;
  std::unique_ptr<PhaseSelector> phase_selector_;
};

} // namespace

Model* IncrementDecrementFactory::create(ParamMap&, Blockdex* block) {
  std::array<int, 1> codes{port_setup(block).get_output_port_type(0)};
  return switch_types_floating(codes, construct_one_param_model<IncrementDecrement>());
}
