// A library built several times: its name is LIBRARY, its one model is
// named after the folder it is built into (LIBRARY "_from_" TAG).

#include "blockdex/blockdex.h"

namespace {

class Model0 : public Model {};

class Factory : public ModelFactory {
public:
  Model* create(ParamMap&, Blockdex*) override { return new Model0; }
};

} // namespace

extern "C" void initialise_library() {
  register_library(LIBRARY);
  auto* factory = new Factory;
  if (!register_model_factory(LIBRARY, LIBRARY "_from_" TAG, factory)) delete factory;
}
