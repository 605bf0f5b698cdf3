// The parallel-to-serial converter: a load captures every bit of the word at
// input 0; each following enabled clock shifts one bit out on output 0, the
// most significant first ("msbfirst") or the least significant first. After
// the last bit the output repeats it ("repeatlastbit") or shows zeros.
//
// Ports: input 0 the parallel word, input 1 the enable (with "use_ena"), then
// the load, then the clear (with "use_sclr"); output 0 the serial bit; extra
// port 0 a value of input 0's kind whose word length is the word's width.

#include "models/storage/storage_common.h"
#include "models/storage/storage_factories.h"

#include <memory>

namespace pendric_storage {
namespace {

template <typename T>
class ParallelToSerial : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>& extra) override {
    width = port<T>(extra, 0).wl();
    msb_first = params.get_bool("msbfirst");
    repeat_last_bit = params.get_bool("repeatlastbit");
    use_ena = params.get_bool("use_ena");
    use_sclr = params.get_bool("use_sclr");
    load_index = 1;
    if (use_ena) {
      ena_index = 1;
      load_index = 2;
    }
    if (use_sclr) sclr_index = load_index + 1;
    line = std::make_unique<ShiftRegister<bool>>(width, false);
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>&,
                                         const std::vector<OSRL_Type*>& outputs) override {
    started();
    port<sc_ufix>(outputs, 0) = width > 0 && line->output() ? 1 : 0;
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>& inputs) override {
    started();
    bool enabled = !use_ena || control(inputs, static_cast<std::size_t>(ena_index));
    bool load = control(inputs, static_cast<std::size_t>(load_index));
    bool clear = use_sclr && control(inputs, static_cast<std::size_t>(sclr_index));
    if (load && !clear) {
      // The load does not look at the enable.
      const T& word = port<T>(inputs, 0);
      for (std::int32_t i = 0; i < width; ++i)
        line->set(static_cast<std::size_t>(msb_first ? i : width - 1 - i), word[i]);
      return;
    }
    bool fill = repeat_last_bit && width > 0 && line->at(0);
    line->advance(fill, enabled, clear);
  }

private:
  void started() const { require_started(line != nullptr, "ParallelToSerial"); }

  std::int32_t load_index = 1;
  bool use_ena = false;
  std::int32_t ena_index = -1;
  bool use_sclr = false;
  std::int32_t sclr_index = -1;
  bool msb_first = false;
  bool repeat_last_bit = false;
  std::int32_t width = 0;
  std::unique_ptr<ShiftRegister<bool>> line;
};

using ParallelToSerialFactory = OneParamFactory<ParallelToSerial, false, &Blockdex::get_input_port_type, 0>;

} // namespace

ModelFactory* new_parallel_to_serial_factory() { return new ParallelToSerialFactory; }

} // namespace pendric_storage
