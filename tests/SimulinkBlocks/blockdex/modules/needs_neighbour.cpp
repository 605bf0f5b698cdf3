// A block-model library that needs a library lying beside it.

#include "plain_factory.h"

extern "C" int blockdex_neighbour_value();

extern "C" int blockdex_needs_neighbour_value() { return blockdex_neighbour_value() + 1; }

extern "C" void initialise_library() {
  register_library("blockdex_needs_neighbour");
  blockdex_test_module::registerFactory("blockdex_needs_neighbour", "Model0");
}
