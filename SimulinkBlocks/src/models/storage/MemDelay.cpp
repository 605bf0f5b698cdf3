// The memory delay block: input 0 delayed by "pipeline" clock cycles through
// the framework's output pipeline, with an optional clock enable (input 1)
// and an optional clear, which acts as the pipeline's asynchronous reset
// (input 2 with an enable, else input 1). A negative "pipeline" is refused
// by the framework's base.

#include "models/storage/storage_common.h"
#include "models/storage/storage_factories.h"

namespace pendric_storage {
namespace {

template <typename T>
class MemDelay : public SimplePipelinedModel {
public:
  int do_start(const ParamMap& params, const std::vector<OSRL_Type*>&, const ModelPortSetup&) override {
    std::int32_t next = 1;
    if (params.get_bool("use_ena")) enable_port = next++;
    if (params.get_bool("use_sclr")) async_reset_port = next;
    return params.get_int("pipeline");
  }

  void do_outputs(const std::vector<OSRL_Type*>& inputs, const std::vector<OSRL_Type*>& outputs) override {
    port<T>(outputs, 0) = port<T>(inputs, 0);
  }
};

using MemDelayFactory = OneParamFactory<MemDelay, true, &Blockdex::get_output_port_type, 0>;

} // namespace

ModelFactory* new_mem_delay_factory() { return new MemDelayFactory; }

} // namespace pendric_storage
