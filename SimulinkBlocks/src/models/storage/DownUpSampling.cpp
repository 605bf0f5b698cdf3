// The DownSampling and UpSampling blocks: both count clocks and pass input 0
// to output 0 once every "rate" clocks; between passes DownSampling holds the
// last passed value and UpSampling shows zero. A "rate" below 1 passes at
// most once (at clock 0 for a rate of 0).

#include "models/storage/storage_common.h"
#include "models/storage/storage_factories.h"

#include <limits>

namespace pendric_storage {
namespace {

// The counting that both blocks share; Hold says what a clock without a pass
// shows.
template <typename T, bool Hold>
class RateChanger : public Model {
public:
  void start(const ParamMap& params, std::vector<OSRL_Type*>&, const ModelPortSetup&,
             const std::vector<OSRL_Type*>&) override {
    count = 0;
    rate = params.get_int("rate");
  }

  const std::vector<OSRL_Type*>& outputs(const std::vector<OSRL_Type*>& inputs,
                                         const std::vector<OSRL_Type*>& outputs) override {
    if (count == rate) {
      port<T>(outputs, 0) = port<T>(inputs, 0);
      count = 0;
    } else if (!Hold) {
      port<T>(outputs, 0) = 0;
    }
    return outputs;
  }

  void update(const std::vector<OSRL_Type*>&) override {
    // Past a rate below 1 the count only grows; it stops short of overflowing.
    if (count < std::numeric_limits<std::int32_t>::max()) ++count;
  }

private:
  std::int32_t count = 0;
  std::int32_t rate = 0;
};

template <typename T>
class DownSampling : public RateChanger<T, true> {};

template <typename T>
class UpSampling : public RateChanger<T, false> {};

using DownSamplingFactory = OneParamFactory<DownSampling, true, &Blockdex::get_input_port_type, 0>;
using UpSamplingFactory = OneParamFactory<UpSampling, true, &Blockdex::get_input_port_type, 0>;

} // namespace

ModelFactory* new_down_sampling_factory() { return new DownSamplingFactory; }
ModelFactory* new_up_sampling_factory() { return new UpSamplingFactory; }

} // namespace pendric_storage
