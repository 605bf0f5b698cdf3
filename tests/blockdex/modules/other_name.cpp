// A module whose initialise_library registers a library of another name than
// the module's.

#include "blockdex/blockdex.h"

extern "C" void initialise_library() { register_library("blockdex_some_other_library"); }
