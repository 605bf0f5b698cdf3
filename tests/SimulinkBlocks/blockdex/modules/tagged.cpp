// A library built several times: its name is LIBRARY, its one model is
// named after the folder it is built into (LIBRARY "_from_" TAG).

#include "plain_factory.h"

extern "C" void initialise_library() {
  register_library(LIBRARY);
  blockdex_test_module::registerFactory(LIBRARY, LIBRARY "_from_" TAG);
}
