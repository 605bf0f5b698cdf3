// The registrars of the primitive blocks' factories and validators, read from
// the kind table (mqx_prim_kinds.def), and the registry they fill.

#include "mqx_prim_registry.h"

#include "mqx_prim_arith_factories.h"
#include "mqx_prim_delay.h"
#include "mqx_prim_fifo.h"
#include "sim_util/sim_util_internal.h"
#include "simulation/temp_stacks.h"
#include "mqx_prim_factories.h"
#include "mqx_prim_compare_factories.h"
#include "mqx_prim_convert_factories.h"
#include "mqx_prim_float.h"
#include "mqx_prim_function_factories.h"
#include "mqx_prim_operand_set_factories.h"

namespace {

// Turns one table of block kinds into two lookup maps, then uses them to check a block and to
// build its work object. The maps are filled on first use. A kind with no validator passes
// unchecked, and a kind whose factory is missing or returns null goes to the fallback. Building
// for a channelised context repeats the plain build once per channel. One registry, made on first
// request, keeps both maps for later blocks.
void acceptEveryBlock(SimStruct*, PBlockPortInfo&) {}

enum class KindRegistrar { Ops, Core };

struct KindRegistration {
  PRIM_TYPE kind;
  KindRegistrar registrar;
  PrimFactory factory;
  PrimValidator validator;
};

// A null factory or validator in a row means that the kind has none: the enter functions skip it,
// so this table never puts a null pointer in a map.
const KindRegistration kKindRegistrations[] = {
#define MQX_PRIM_KIND(kind, registrar, factory, validator, inputs) {kind, KindRegistrar::registrar, factory, validator},
#include "mqx_prim_kinds.def"
};

void enterFactories(PrimFactoryMap& factories, KindRegistrar registrar) {
  for (const KindRegistration& r : kKindRegistrations)
    if (r.registrar == registrar && r.factory) factories[r.kind] = r.factory;
}

void enterValidators(PrimValidatorMap& validators, KindRegistrar registrar) {
  for (const KindRegistration& r : kKindRegistrations)
    if (r.registrar == registrar && r.validator) validators[r.kind] = r.validator;
}

} // namespace

void registerPrimFactories(PrimFactoryMap& factories) { enterFactories(factories, KindRegistrar::Ops); }

void registerAccumulatorValidator(PrimValidatorMap& validators) { enterValidators(validators, KindRegistrar::Ops); }

void registerCoreFactories(PrimFactoryMap& factories) { enterFactories(factories, KindRegistrar::Core); }

// The core's rows go in second, so a kind with a factory in both groups ends up with the core's.
void registerMorePrimFactories(PrimFactoryMap& factories) {
  registerPrimFactories(factories);
  registerCoreFactories(factories);
}

void registerPrimValidators(PrimValidatorMap& validators) {
  enterValidators(validators, KindRegistrar::Core);
  registerAccumulatorValidator(validators);
}

void PrimWorkRegistry::validate(SimStruct* S) {
  if (validators.empty()) registerPrimValidators(validators);
  const auto it = validators.find(getPrimBlockType(S));
  if (it == validators.end()) return;
  PBlockPortInfo ports(S);
  it->second(S, ports);
}

PWork* PrimWorkRegistry::create(SimStruct* S) {
  simulation::resetAvailabilityTempVariables();
  PBlockPortInfo ports(S);
  if (factories.empty()) registerMorePrimFactories(factories);
  PWork* work = nullptr;
  if (const auto it = factories.find(ports.type); it != factories.end()) work = it->second(S, ports);
  if (!work) {
    SIM_RESTRICT(fallback != nullptr, "fallback != NULL", nullptr);
    work = fallback(S, ports);
  }
  work->alignInputFractions(ports);
  return work;
}

// With 4 channels, create runs four times and the vector receives four work objects, each built
// from its own port description. A null control, which primStart passes when the block has none,
// gives one plain object; it is tested first, so the context queries never receive it.
PWork* PrimWorkRegistry::createForContext(CControl* control, SimStruct* S) {
  if (!control || !PWorkFactory::isChannelisedInContext(control, S) || !isChannelCyclingPrimType(S)) return create(S);
  const int n = PWorkFactory::getNumChannelsInContext(control, S);
  simulation::resetAvailabilityTempVariables();
  PBlockPortInfo ports(S);
  auto* vector = new PWorkChannelVector(S, ports, n);
  for (int i = 0; i < n; ++i) vector->addChannel(create(S));
  return vector;
}

PrimWorkRegistry& primWorkRegistry() {
  static PrimWorkRegistry registry;
  return registry;
}
