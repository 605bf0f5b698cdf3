#include "vorsk/scheduledmodeltypehandler.h"

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/key_constants.h"
#include "vorsk/scheduledmodelhandle.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/passes/unrolling/unrollsupport.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

ScheduledModelHandle storedHandle(ValueRefBase<const Value> value) {
  return ScheduledModelHandle::fromValue(to_pure(value));
}

// Only the interned "true" selects the original model's records.
bool showsOriginalModel(ValueRefBase<const Value> flag) { return unrollsupport::isKey(flag, A_TRUE); }

} // namespace

void ScheduledModelTypeHandler::inferStatic(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const ScheduledModelHandle handle = storedHandle(api.getParam(A_SCHEDULED_MODEL_VALUE.get(ctx)));
  if (!handle.valid()) return;
  ScheduledModelTypes types = handle.getScheduledModelTypes();
  if (showsOriginalModel(api.getParam(A_SCHEDULED_MODEL_ORIGINAL_TYPES.get(ctx)))) {
    const ScheduledModelTypes* originalModelTypesPtr = handle.getOriginalModelTypes();
    VORSK_ASSERT(originalModelTypesPtr != NULL);
    types = *originalModelTypesPtr;
  }
  // An empty type (a name the handle lacks) is ignored by the setters.
  for (NameEnumerator names = api.getPortNames(); names.next();)
    api.setPortType(names.get(), types.getInputPortType(names.get()));
  for (NameEnumerator names = api.getWireNames(); names.next();)
    api.setWireType(names.get(), types.getOutputPortType(names.get()));
}

std::vector<std::pair<DomainPoint, PureValueRef>>
ScheduledModelDomainHandler::inferStatic(const Block& block, const RefChain& refChain) const {
  std::vector<std::pair<DomainPoint, PureValueRef>> result;
  Context* ctx = block.getContext();
  const ScheduledModelHandle handle = storedHandle(block.getParam(A_SCHEDULED_MODEL_VALUE.get(ctx)));
  if (!handle.valid()) return result;
  ScheduledModelDomains domains = handle.getScheduledModelDomains();
  if (showsOriginalModel(block.getParam(A_SCHEDULED_MODEL_ORIGINAL_TYPES.get(ctx)))) {
    const ScheduledModelDomains* originalModelDomainsPtr = handle.getOriginalModelDomains();
    VORSK_ASSERT(originalModelDomainsPtr != NULL);
    domains = *originalModelDomainsPtr;
  }
  for (const Port& port : block.ports()) {
    const PureValueRef domain = domains.getInputPortDomain(port.getName());
    if (domain.valid()) result.emplace_back(DomainPoint(port, refChain), domain);
  }
  for (const Wire& wire : block) {
    const PureValueRef domain = domains.getOutputPortDomain(wire.getName());
    if (domain.valid()) result.emplace_back(DomainPoint(wire, refChain), domain);
  }
  return result;
}

std::vector<DomainPoint> ScheduledModelDomainHandler::propagateFromPoint(const DomainPoint&) const { return {}; }

namespace {
void passThroughByName(TypeInferAPI2& api) {
  for (NameEnumerator names = api.getPortNames(); names.next();) {
    const PureValueRef type = api.getPortType(names.get());
    api.setPortType(names.get(), type);
    api.setWireType(names.get(), type);
  }
}
} // namespace

void BoundaryTypeHandler::inferForward(TypeInferAPI2& api) const { passThroughByName(api); }

void UnschedTypeHandler::inferForward(TypeInferAPI2& api) const { passThroughByName(api); }

} // namespace internal
} // namespace vorsk
