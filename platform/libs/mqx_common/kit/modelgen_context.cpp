// The generation context: unit-factory registry, database and query
// answers.

#include "mqx_common/modelgen_context.h"

#include <algorithm>

#include "mqx_common/modelgen_database.h"
#include "util/zarn_assert.h"

namespace vorsk {

// Keeps the state that generation passes and services share: a table of unit factories looked up
// by value address, and a model database from which schedule, delay and name queries are answered.
// A new context creates its database and then runs the registered setup callbacks on itself, so a
// callback has to be registered before the context is built. Queries forward to the database and
// turn a missing entry into an empty result. During a pass run the context travels as a pointer
// inside a state item, and contextOfRun fetches it back under the state key.
const StaticString A_MODELGEN_CONTEXT_STATE_KEY("mqxModelGenContextState");
const StaticString A_MQX_SLACK_GROUP("mqxSlackGroup");
const StaticString A_MQX_NCO_TABLE_BITS("mqxNcoTableBits");

namespace {

// The list is built on the first call, so a static initializer in another source file can register
// a callback before this file's own statics are ready.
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

// Gives the same answer for any index: an empty reference paired with -1, which cannot be a port
// index.
std::pair<ValueRefBase<const Value>, int> CModelGenContext::UnitFactory::portMap(int) {
  return {ValueRefBase<const Value>(), -1};
}

ValueRefBase<const Value> CModelGenContext::UnitFactory::wireMap(int) { return ValueRefBase<const Value>(); }

CModelGenContext::UnitFactory::~UnitFactory() = default;

// The database exists before the first callback runs, so callbacks can use it. Size and element
// are read afresh on each turn because a callback that registers another may reallocate the
// vector, which would leave an iterator dangling. With two callbacks, the first of which adds a
// third, the loop runs indexes 0, 1 and 2.
CModelGenContext::CModelGenContext() : m_database(std::make_shared<mqx::ModelDatabase>()) {
  // A callback may hand over further callbacks; those run too, once.
  for (std::size_t i = 0; i < setupCallbacks().size(); ++i) setupCallbacks()[i](this);
}

CModelGenContext::~CModelGenContext() = default;

// Null is dropped here because the constructor calls entries without checking them. A callback
// that is already listed is not added again, so registering it twice still runs it once per
// context.
void CModelGenContext::addSetupCallback(SetupCallback callback) {
  if (!callback) return;
  std::vector<SetupCallback>& callbacks = setupCallbacks();
  if (std::find(callbacks.begin(), callbacks.end(), callback) == callbacks.end()) callbacks.push_back(callback);
}

std::vector<CModelGenContext::SetupCallback> CModelGenContext::getSetupCallbacks() { return setupCallbacks(); }

// Takes the list as it is, without the null and duplicate checks of addSetupCallback, so callers
// must not pass a null entry. Passing back a copy from getSetupCallbacks restores an earlier
// state.
void CModelGenContext::setSetupCallbacks(const std::vector<SetupCallback>& callbacks) { setupCallbacks() = callbacks; }

void CModelGenContext::setUnitFactory(ValueRefBase<const Value> key, UnitFactory* factory, bool flag) {
  // The address must be read before key is moved into the binding. Lookup goes by this address and
  // not by content, and binding the same address again replaces both factory and flag.
  const Value* value = key.get_ptr();
  m_factories[value] = Binding{std::move(key), factory, flag};
}

std::pair<CModelGenContext::UnitFactory*, bool> CModelGenContext::getUnitFactory(ValueRefBase<const Value> key) const {
  auto it = m_factories.find(key.get_ptr());
  if (it == m_factories.end()) return {nullptr, false};
  return {it->second.factory, it->second.flag};
}

} // namespace vorsk

namespace vorsk {

ValueRefBase<PureTupleValue> CModelGenContext::getScheduleTimesForQueryKey(PureValueRef key) const {
  return m_database->scheduleTimes(key);
}

CModelGenContext::GroupDelayMap CModelGenContext::getModelGroupDelayMap() const { return m_database->groupDelays(); }

// The handle shares ownership of the database, so generated models stay reachable through it after
// the context is gone.
CModelDatabaseHandle CModelGenContext::getCModelDatabase() const { return CModelDatabaseHandle(m_database); }

namespace {

// Copies the name out of the entry, so the answer stays usable after the database drops that
// entry. An empty string means that nothing is recorded.
std::string correspondingUnit(const mqx::ModelDatabase& database, const Model* model, bool input,
                              const PureValueRef& name) {
  const mqx::ModelDatabase::Correspondence* c = database.correspondence(model, input, name);
  return c ? c->unit : std::string();
}

std::string correspondingPort(const mqx::ModelDatabase& database, const Model* model, bool input,
                              const PureValueRef& name) {
  const mqx::ModelDatabase::Correspondence* c = database.correspondence(model, input, name);
  return c ? c->port : std::string();
}

} // namespace

std::string CModelGenContext::getInputCorrespondPortName(const Model* model, PureValueRef ioName) const {
  return correspondingPort(*m_database, model, true, ioName);
}

std::string CModelGenContext::getInputCorrespondFuName(const Model* model, PureValueRef ioName) const {
  return correspondingUnit(*m_database, model, true, ioName);
}

std::string CModelGenContext::getOutputCorrespondPortName(const Model* model, PureValueRef ioName) const {
  return correspondingPort(*m_database, model, false, ioName);
}

std::string CModelGenContext::getOutputCorrespondFuName(const Model* model, PureValueRef ioName) const {
  return correspondingUnit(*m_database, model, false, ioName);
}

std::string CModelGenContext::getIpFuCorrespondName(const Model* model, PureValueRef blockName) const {
  const mqx::ModelDatabase::IpCorrespondence* c = m_database->ipCorrespondence(model, blockName);
  return c ? c->unit : std::string();
}

// Looks up the block first and then the input within it. A miss at either step gives the same
// empty string, so callers cannot tell an unknown block from an unknown input.
std::string CModelGenContext::getIpInputCorrespondName(const Model* model, PureValueRef blockName,
                                                       PureValueRef ioName) const {
  const mqx::ModelDatabase::IpCorrespondence* c = m_database->ipCorrespondence(model, blockName);
  if (!c) return std::string();
  auto it = c->inputs.find(ioName);
  return it == c->inputs.end() ? std::string() : it->second;
}

std::string CModelGenContext::getIpOutputCorrespondName(const Model* model, PureValueRef blockName,
                                                        PureValueRef ioName) const {
  const mqx::ModelDatabase::IpCorrespondence* c = m_database->ipCorrespondence(model, blockName);
  if (!c) return std::string();
  auto it = c->outputs.find(ioName);
  return it == c->outputs.end() ? std::string() : it->second;
}

// ---------------------------------------------------------------- state item

CModelGenContextStateItem::CModelGenContextStateItem(CModelGenContext* context) : m_context(context) {}
CModelGenContextStateItem::CModelGenContextStateItem(const CModelGenContextStateItem& other) = default;
CModelGenContextStateItem& CModelGenContextStateItem::operator=(const CModelGenContextStateItem& other) = default;
CModelGenContextStateItem::~CModelGenContextStateItem() = default;

std::string CModelGenContextStateItem::getName() { return "CModelGenContextStateItem"; }

CModelGenContext& CModelGenContextStateItem::contextOfRun(const PassContext& context, const std::string& passName) {
  // The cast also gives null for an item of another type, so one check covers both cases before
  // the pointer is used.
  auto* item = dynamic_cast<CModelGenContextStateItem*>(context.lookupStateItem(A_MODELGEN_CONTEXT_STATE_KEY));
  ZARN_ASSERT(item != nullptr && item->getContext() != nullptr,
              (passName + ": the run has no generation context (no CModelGenContextStateItem under \"" +
               A_MODELGEN_CONTEXT_STATE_KEY.getString() + "\")")
                  .c_str());
  return *item->getContext();
}

} // namespace vorsk
