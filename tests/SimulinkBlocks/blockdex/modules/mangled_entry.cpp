// A block-model library whose initialise_library is exported only under its
// C++ decorated name.

#include "plain_factory.h"

void initialise_library() {
  register_library("blockdex_mangled_entry");
  blockdex_test_module::registerFactory("blockdex_mangled_entry", "Model0");
}
