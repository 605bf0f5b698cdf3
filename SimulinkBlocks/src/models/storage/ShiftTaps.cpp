// The ShiftTaps block: a shift register of "number_of_taps" x "tap_distance"
// stages with an output tap after every "tap_distance" stages, an optional
// shift-out output (the last stage), an optional clock enable and an optional
// synchronous clear. With dedicated circuitry and a tap distance above 2 the
// block has no clear.
//
// Ports: input 0 data, then the enable and the clear; outputs 0 to
// "number_of_taps" - 1 the taps, then the shift-out output; extra port 0 a
// value in the stages' format, set to zero by start.

#include "models/storage/storage_common.h"
#include "models/storage/storage_factories.h"

#include <limits>
#include <memory>

namespace pendric_storage {
namespace {

template <typename T>
class ShiftTaps : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    number_of_taps = params.get_int("number_of_taps");
    tap_distance = params.get_int("tap_distance");
    if (number_of_taps <= 0) throw std::invalid_argument("number_of_taps > 0");
    if (tap_distance <= 0) throw std::invalid_argument("tap_distance > 0");
    std::int64_t stages = std::int64_t(number_of_taps) * tap_distance;
    if (stages > std::numeric_limits<std::int32_t>::max())
      throw std::invalid_argument("ShiftTaps " + params.get_block_name() +
                                  ": \"number_of_taps\" x \"tap_distance\" is beyond 2^31 - 1 stages");
    length = static_cast<std::int32_t>(stages);
    use_ena = params.get_bool("use_ena");
    bool sclr = params.get_bool("use_sclr");
    bool dedicated = params.get_bool("use_dedicated_circuitry") && tap_distance > 2;
    use_clear = sclr && !dedicated;
    if (use_ena) ena_index = 1;
    if (use_clear) sclr_index = use_ena ? 2 : 1;
    T& zero = port<T>(extra, 0);
    zero = 0;
    line = std::make_unique<ShiftRegister<T>>(length, zero);
    use_shiftout = params.get_bool("use_shiftout");
    if (use_shiftout) shiftout_index = number_of_taps;
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>&,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    for (std::int32_t i = 0; i < number_of_taps; ++i)
      port<T>(outputs, static_cast<std::size_t>(i)) = line->at(static_cast<std::size_t>((i + 1) * tap_distance - 1));
    if (use_shiftout) port<T>(outputs, static_cast<std::size_t>(shiftout_index)) = line->output();
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    bool enabled = !use_ena || control(inputs, static_cast<std::size_t>(ena_index));
    bool clear = use_clear && control(inputs, static_cast<std::size_t>(sclr_index));
    line->advance(port<T>(inputs, 0), enabled, clear);
  }

private:
  void started() const { require_started(line != nullptr, "ShiftTaps"); }

  bool use_ena = false;
  bool use_clear = false;
  std::int32_t ena_index = -1;
  std::int32_t sclr_index = -1;
  bool use_shiftout = false;
  std::int32_t shiftout_index = -1;
  std::int32_t number_of_taps = 0;
  std::int32_t tap_distance = 0;
  std::int32_t length = 0;
  std::unique_ptr<ShiftRegister<T>> line;
};

using ShiftTapsFactory = OneParamFactory<ShiftTaps, true, &Blockdex::get_input_port_type, 0>;

} // namespace

ModelFactory* new_shift_taps_factory() { return new ShiftTapsFactory; }

} // namespace pendric_storage
