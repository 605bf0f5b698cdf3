// The generation context's unit-factory registry.

#include "mqx_common/modelgen_context.h"

#include <algorithm>

namespace vorsk {

namespace {

// Setup functions gather in one process-wide list, which each new context runs through in its
// constructor. Those functions call back into the context to bind factories, which lookups then
// find by the key's pointer. The list is built on first use, so code running during static
// initialization can already add to it.
std::vector<CModelGenContext::SetupCallback>& setupCallbacks() {
  static std::vector<CModelGenContext::SetupCallback> callbacks;
  return callbacks;
}

} // namespace

void CModelGenContext::UnitFactory::initParam(const vorsk::Block&, bool) {}

void CModelGenContext::UnitFactory::setupParam(FuncUnitInfo&, const vorsk::Block&) {}

int CModelGenContext::UnitFactory::mapInputIndex(int i) { return i; }

int CModelGenContext::UnitFactory::mapOutputIndex(int i) { return i; }

int CModelGenContext::UnitFactory::numInputs() { return 1; }

int CModelGenContext::UnitFactory::numOutputs() { return 1; }

std::pair<ValueRefBase<const Value>, int> CModelGenContext::UnitFactory::portMap(int) {
  return {ValueRefBase<const Value>(), -1};
}

ValueRefBase<const Value> CModelGenContext::UnitFactory::wireMap(int) { return ValueRefBase<const Value>(); }

CModelGenContext::UnitFactory::~UnitFactory() = default;

// Indexing with a fresh size each turn matters: a push_back during the loop may reallocate the
// vector and would invalidate iterators.
CModelGenContext::CModelGenContext() {
  // A callback may hand over further callbacks; those run too, once.
  for (std::size_t i = 0; i < setupCallbacks().size(); ++i) setupCallbacks()[i](this);
}

CModelGenContext::~CModelGenContext() = default;

void CModelGenContext::addSetupCallback(SetupCallback callback) {
  if (!callback) return;
  std::vector<SetupCallback>& callbacks = setupCallbacks();
  // A repeat keeps its first position: adding A, B, A leaves A, B.
  if (std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end()) callbacks.push_back(callback);
}

std::vector<CModelGenContext::SetupCallback> CModelGenContext::getSetupCallbacks() { return setupCallbacks(); }

// Takes the list as given, without addSetupCallback's null and duplicate checks; contexts already
// constructed keep their bindings.
void CModelGenContext::setSetupCallbacks(const std::vector<SetupCallback>& callbacks) { setupCallbacks() = callbacks; }

void CModelGenContext::setUnitFactory(ValueRefBase<const Value> key, UnitFactory* factory, bool flag) {
  // Read before key is moved from, since the assignment's right side may be evaluated before its
  // subscript.
  const Value* value = key.get_ptr();
  m_factories[value] = Binding{std::move(key), factory, flag};
}

std::pair<CModelGenContext::UnitFactory*, bool> CModelGenContext::getUnitFactory(ValueRefBase<const Value> key) const {
  auto it = m_factories.find(key.get_ptr());
  if (it == m_factories.end()) return {nullptr, false};
  return {it->second.factory, it->second.flag};
}

} // namespace vorsk
