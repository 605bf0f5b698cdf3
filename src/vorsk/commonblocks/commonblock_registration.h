#pragma once
// Registration of the common blocks' handlers on the block classes of one
// context: interface blocks, terminals, vector, complex and aggregate pack,
// unpack, concatenate, split and select blocks, type pins, latency
// placeholders and scheduled models.

#include <type_traits>
#include <typeinfo>

#include "vorsk/blockclass.h"

namespace vorsk {

class Context;

// Registers the common blocks' handlers with the context current for the
// duration. Every new context runs it first of the block libraries, so a
// later library may replace what it registers.
void registerCommonBlockHandlers(Context* ctx);

namespace internal {

// Registers a new Handler on the class as its handler of kind Kind, owned by
// the class (replacing an earlier handler of that kind).
template <class Kind, class Handler> void registerNewHandler(BlockClass& blockClass) {
  static_assert(std::is_base_of_v<Kind, Handler>, "the handler must be of the kind it is registered under");
  blockClass.registerHandler(typeid(Kind), new Handler(), true);
}

} // namespace internal
} // namespace vorsk
