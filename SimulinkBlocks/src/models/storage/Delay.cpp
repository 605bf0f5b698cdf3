// The Delay block: a chain of "pipeline" registers between input 0 and
// output 0, with an optional clock enable, an optional synchronous clear, an
// optional initial value and a clock-phase pattern that selects the clocks on
// which the chain moves.
//
// Ports: input 0 data, then the enable (when "use_ena") and the clear (when
// "use_sclr"); output 0 the delayed value; extra port 0 a value in the
// registers' format, which start loads with the initial value.

#include "models/storage/storage_common.h"
#include "models/storage/storage_factories.h"

#include <memory>

namespace pendric_storage {
namespace {

template <typename T>
class Delay : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    use_ena = params.get_bool("use_ena");
    if (use_ena) ena_index = 1;
    use_sclr = params.get_bool("use_sclr");
    if (use_sclr) sclr_index = use_ena ? 2 : 1;
    initial = &port<T>(extra, 0);
    if (params.get_bool("use_init")) {
      *initial = params.get_double("reset_value");
    } else {
      *initial = 0;
    }
    phase = std::make_unique<ClockPhaseSelector>(params.get_string("ClockPhase"));
    int pipeline = params.get_int("pipeline");
    if (pipeline < 0)
      throw std::invalid_argument("Delay " + params.get_block_name() + ": \"pipeline\" is " + std::to_string(pipeline) +
                                  "; it must be 0 or more");
    line = std::make_unique<ShiftRegister<T>>(pipeline, *initial);
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    // Without registers the input goes straight through.
    if (line->depth == 0) {
      port<T>(outputs, 0) = port<T>(inputs, 0);
    } else {
      port<T>(outputs, 0) = line->output();
    }
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    if (line->depth == 0) return;
    enabled = !use_ena || control(inputs, static_cast<std::size_t>(ena_index));
    clear = use_sclr && control(inputs, static_cast<std::size_t>(sclr_index));
    active = enabled && phase->active();
    line->advance(port<T>(inputs, 0), active, clear);
    phase->advance(enabled, clear);
  }

private:
  void started() const { require_started(line != nullptr, "Delay"); }

  std::int32_t ena_index = -1;
  std::int32_t sclr_index = -1;
  bool use_ena = false;
  bool use_sclr = false;
  bool enabled = true;
  bool clear = false;
  bool active = false;
  T* initial = nullptr;
  std::unique_ptr<ClockPhaseSelector> phase;
  std::unique_ptr<ShiftRegister<T>> line;
};

using DelayFactory = OneParamFactory<Delay, true, &Blockdex::get_output_port_type, 0>;

} // namespace

ModelFactory* new_delay_factory() { return new DelayFactory; }

} // namespace pendric_storage
