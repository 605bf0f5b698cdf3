// The entry of the IP-core block library: registers the library and its two
// model names, both of which make the cycle-accurate netlist model.

#include "vastcore.h"

#include "blockdex/registry.h"

#include <memory>

namespace {

const char* const kLibrary = "PendricVastcore";

// A factory the registry refuses (the library was initialised before) is
// freed here.
template <typename Factory>
void add(const char* model) {
  auto factory = std::make_unique<Factory>();
  if (register_model_factory(kLibrary, model, factory.get())) factory.release();
}

} // namespace

extern "C" __attribute__((visibility("default"))) void initialise_library() {
  register_library(kLibrary);
  add<VastcoreFactory>("Vastcore");
  add<KetrelCFactory>("KetrelC");
}
