// The SerialToParallel block: the serial bit at input 0 shifts into a
// register as wide as the parallel word, which output 0 shows on every step,
// the first bit received most significant ("msbfirst") or least significant.
// The register is a sliding window over the last enabled bits; the model
// marks no word boundaries.
//
// Ports: input 0 the serial bit, then the enable and the clear; output 0 the
// parallel word; extra port 0 a value of the output's kind whose word length
// is the register's width.

#include "models/storage/storage_common.h"
#include "models/storage/storage_factories.h"

#include <memory>

namespace pendric_storage {
namespace {

template <typename T>
class SerialToParallel : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    width = port<T>(extra, 0).wl();
    msb_first = params.get_bool("msbfirst");
    use_ena = params.get_bool("use_ena");
    use_sclr = params.get_bool("use_sclr");
    if (use_ena) ena_index = 1;
    if (use_sclr) sclr_index = use_ena ? 2 : 1;
    line = std::make_unique<ShiftRegister<bool>>(width, false);
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>&,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    T& word = port<T>(outputs, 0);
    for (std::int32_t i = 0; i < width; ++i)
      word[i] = line->at(static_cast<std::size_t>(msb_first ? i : width - 1 - i));
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    bool bit = control(inputs, 0);
    bool enabled = !use_ena || control(inputs, static_cast<std::size_t>(ena_index));
    bool clear = use_sclr && control(inputs, static_cast<std::size_t>(sclr_index));
    line->advance(bit, enabled, clear);
  }

private:
  void started() const { require_started(line != nullptr, "SerialToParallel"); }

  bool use_ena = false;
  std::int32_t ena_index = -1;
  bool use_sclr = false;
  std::int32_t sclr_index = -1;
  bool msb_first = false;
  std::int32_t width = 0;
  std::unique_ptr<ShiftRegister<bool>> line;
};

using SerialToParallelFactory = OneParamFactory<SerialToParallel, false, &Blockdex::get_output_port_type, 0>;

} // namespace

ModelFactory* new_serial_to_parallel_factory() { return new SerialToParallelFactory; }

} // namespace pendric_storage
