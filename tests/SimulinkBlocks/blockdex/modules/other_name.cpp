// A module whose initialise_library registers a library of another name than
// the module's. It is also compiled without the SystemC settings of the build
// target: the framework's header sets them itself (without them the unit would
// not compile, or the module would fail to load on SystemC's C++20 API
// symbol).

#undef SC_CPLUSPLUS
#undef SC_INCLUDE_FX

#include "blockdex/blockdex.h"

namespace {
// Uses the fixed-point types, so that the module needs SystemC's API symbol.
const int kWidth = OSRL_Signed(12, 4).getWidth();
} // namespace

extern "C" int blockdex_other_name_width() { return kWidth; }

extern "C" void initialise_library() { register_library("blockdex_some_other_library"); }
