// The function-core registry: the library's unit-factory objects and the
// bindings of block types to them that every generation context receives,
// both read from the core table.

#include "nomora/framework/core_registry.h"

#include <utility>

#include "mqx_common/modelgen_context.h"
#include "nomora/core_classes.h"
#include "nomora/framework/polynomial_factory.h"
#include "nomora/framework/unit_factories.h"
#include "vorsk/key_constants.h"

namespace {

// A type written in parentheses in the core table (a factory's template
// arguments may hold commas): Parenthesised<void (T)>::type is T.
template <class T> struct Parenthesised;
template <class T> struct Parenthesised<void(T)> {
  using type = T;
};

// One object per factory class, made while the library is loaded and shared
// by every generation context of the process and by every key bound to the
// class.
template <class Factory> Factory g_factory;

struct Binding {
  const vorsk::StaticString* key;
  vorsk::CModelGenContext::UnitFactory* factory;
  // Also a fixed-point kit primitive (the generation layer decides which
  // blocks of the type the factory serves).
  bool flag;
};

// The bindings of the core table, in the order they are made on each
// context.
const Binding kBindings[] = {
#define NOMORA_BINDING(key, factory, flag) {&vorsk::key, &g_factory<Parenthesised<void factory>::type>, flag},
#include "nomora/framework/core_table.def"
};

// The setup function of every generation context: makes the bindings in
// table order. Each key reference takes one count on the key's value, and
// the context releases it with the binding.
void installUnitFactories(vorsk::CModelGenContext* context) {
  for (const Binding& binding : kBindings) {
    vorsk::ValueRefBase<const vorsk::Value> key;
    if (const vorsk::Value* value = binding.key->get_ptr())
      key = vorsk::ValueRefBase<const vorsk::Value>(vorsk::FromPtr<const vorsk::Value>(value));
    context->setUnitFactory(std::move(key), binding.factory, binding.flag);
  }
}

} // namespace

void requireMathematicalFunctions() { vorsk::CModelGenContext::addSetupCallback(installUnitFactories); }
