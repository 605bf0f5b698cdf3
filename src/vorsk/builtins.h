#pragma once
// Registration of the kit's built-ins, run at the end of every Context's
// construction: the value kinds and the built-in passes once per process
// (by the first context), then the block libraries' handlers on the new
// context's own block classes, then the set-up functions that libraries
// above the kit handed over (their own block types' handlers).

#include <vector>

namespace vorsk {

class Context;

// A function that equips a new context (registers handlers on its block
// classes).
using ContextSetupFunction = void (*)(Context*);
// Hands a set-up function over: every context constructed from now on runs
// it after the kit's own libraries, in hand-over order. A function handed
// over again is kept once; null is ignored. A library hands its function
// over when it is loaded.
void addContextSetupFunction(ContextSetupFunction function);
// The set-up functions, in hand-over order.
std::vector<ContextSetupFunction> getContextSetupFunctions();
// Replaces the list (for tests that restore the process state).
void setContextSetupFunctions(const std::vector<ContextSetupFunction>& functions);

namespace internal {

// Registers the value kinds (string, number, node, tuple) with the parser
// and the 42 built-in passes, the first time it runs in the process; later
// calls do nothing. The first context must be created before any other
// thread creates one.
void registerProcessBuiltins();
// True once registerProcessBuiltins has run.
bool processBuiltinsRegistered();
// Equips the context's block classes with the handlers of the block
// libraries and the port-ordering handlers, then runs the set-up functions
// handed over.
void registerContextHandlers(Context* ctx);
// Both, in that order: what a new context runs.
void registerBuiltins(Context* ctx);

} // namespace internal
} // namespace vorsk
