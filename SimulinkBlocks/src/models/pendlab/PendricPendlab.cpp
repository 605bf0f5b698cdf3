// The entry of the lab block library: registers the library and the factories
// of its three block models with the framework's registry.

#include "bus_probe.h"
#include "hardware_in_the_loop.h"
#include "vcd_sink.h"

#include "blockdex/registry.h"

#include <memory>

namespace {

const char* const kLibrary = "PendricPendlab";

// A factory the registry refuses (the library was initialised before) is
// freed here.
template <typename Factory>
void add(const char* block) {
  auto factory = std::make_unique<Factory>();
  if (register_model_factory(kLibrary, block, factory.get())) factory.release();
}

} // namespace

extern "C" __attribute__((visibility("default"))) void initialise_library() {
  register_library(kLibrary);
  add<BusProbeFactory>("BusProbe");
  add<HardwareInTheLoopFactory>("HardwareInTheLoop");
  add<VCDSinkFactory>("VCDSink");
}
