#pragma once
// Registration of the kit's built-ins, run at the end of every Context's
// construction: the value kinds and the built-in passes once per process
// (by the first context), then the block libraries' handlers on the new
// context's own block classes.

namespace vorsk {

class Context;

namespace internal {

// Registers the value kinds (string, number, node, tuple) with the parser
// and the 42 built-in passes, the first time it runs in the process; later
// calls do nothing. The first context must be created before any other
// thread creates one.
void registerProcessBuiltins();
// True once registerProcessBuiltins has run.
bool processBuiltinsRegistered();
// Equips the context's block classes with the handlers of the block
// libraries and the port-ordering handlers.
void registerContextHandlers(Context* ctx);
// Both, in that order: what a new context runs.
void registerBuiltins(Context* ctx);

} // namespace internal
} // namespace vorsk
