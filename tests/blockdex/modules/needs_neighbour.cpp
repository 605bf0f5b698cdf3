// A block-model library that needs a library lying beside it.

#include "blockdex/blockdex.h"

// Defined in the neighbouring library; this module merely declares it.
extern "C" int blockdex_neighbour_value();

namespace {

class Model0 : public Model {};

class Factory : public ModelFactory {
public:
  Model* create(ParamMap&, Blockdex*) override { return new Model0; }
};

} // namespace

extern "C" int blockdex_needs_neighbour_value() { return blockdex_neighbour_value() + 1; }

extern "C" void initialise_library() {
  register_library("blockdex_needs_neighbour");
  auto* factory = new Factory;
  // A refused factory still belongs to this function and is freed here; an accepted one stays with
  // the registry.
  if (!register_model_factory("blockdex_needs_neighbour", "Model0", factory)) delete factory;
}
