#include "vorsk/builtins.h"

#include <algorithm>

#include "vorsk/block_libraries.h"
#include "vorsk/passes/builtin_passes.h"
#include "vorsk/commonblocks/commonblock_registration.h"
#include "vorsk/corevalues.h"
#include "vorsk/nodevalue.h"
#include "vorsk/portorderinghandlers.h"
#include "vorsk/primblocks/primblock_registration.h"
#include "vorsk/value.h"

namespace vorsk {

namespace {
// Handed over by libraries as they load (static initialisation), so built on
// first use.
std::vector<ContextSetupFunction>& setupFunctions() {
  static std::vector<ContextSetupFunction> functions;
  return functions;
}
} // namespace

void addContextSetupFunction(ContextSetupFunction function) {
  if (!function) return;
  std::vector<ContextSetupFunction>& functions = setupFunctions();
  if (std::find(functions.begin(), functions.end(), function) == functions.end()) functions.push_back(function);
}

std::vector<ContextSetupFunction> getContextSetupFunctions() { return setupFunctions(); }

void setContextSetupFunctions(const std::vector<ContextSetupFunction>& functions) { setupFunctions() = functions; }

namespace internal {

namespace {
// A plain flag: set after the last registration of the first context.
bool gProcessBuiltinsRegistered = false;
} // namespace

void registerProcessBuiltins() {
  if (gProcessBuiltinsRegistered) return;
  registerValue(StringValue::sMetaData, &StringValue::parse);
  registerValue(NumberValue::sMetaData, &NumberValue::parse);
  registerValue(NodeValue::sMetaData, &NodeValue::parse);
  registerValue(TupleValue::sMetaData, &TupleValue::parse);
  registerBuiltinPasses();
  gProcessBuiltinsRegistered = true;
}

bool processBuiltinsRegistered() { return gProcessBuiltinsRegistered; }

void registerContextHandlers(Context* ctx) {
  registerCommonBlockHandlers(ctx);
  registerIPBlockHandlers(ctx);
  registerPrimBlockHandlers(ctx);
  registerBusBlockHandlers(ctx);
  registerMeridelBlockHandlers(ctx);
  registerExtMemBlockHandlers(ctx);
  registerStallValidBlockHandlers(ctx);
  registerPortOrderingHandlers(ctx);
  // A function may hand further functions over; those run too, once.
  for (std::size_t i = 0; i < setupFunctions().size(); ++i) setupFunctions()[i](ctx);
}

void registerBuiltins(Context* ctx) {
  registerProcessBuiltins();
  registerContextHandlers(ctx);
}

} // namespace internal
} // namespace vorsk
