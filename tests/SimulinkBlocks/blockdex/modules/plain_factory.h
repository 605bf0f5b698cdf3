#pragma once
// A model that does nothing and the factory that makes it, for the test
// modules that only need a factory to register.

#include "blockdex/blockdex.h"

namespace blockdex_test_module {

class Model0 : public Model {};

class Factory : public ModelFactory {
public:
  Model* create(ParamMap&, Blockdex*) override { return new Model0; }
};

// Registers a new factory under (library, model); a refused one is deleted.
inline void registerFactory(const char* library, const char* model) {
  auto* factory = new Factory;
  if (!register_model_factory(library, model, factory)) delete factory;
}

} // namespace blockdex_test_module
