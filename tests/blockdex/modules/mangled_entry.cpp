// A block-model library whose initialise_library is exported only under its
// C++ decorated name.

#include "blockdex/blockdex.h"

namespace {

class Model0 : public Model {};

class Factory : public ModelFactory {
public:
  Model* create(ParamMap&, Blockdex*) override { return new Model0; }
};

} // namespace

void initialise_library() {
  register_library("blockdex_mangled_entry");
  auto* factory = new Factory;
  if (!register_model_factory("blockdex_mangled_entry", "Model0", factory)) delete factory;
}
