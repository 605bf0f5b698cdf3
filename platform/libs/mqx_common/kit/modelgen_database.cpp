// The database of generated core models and its handles.

#include "mqx_common/modelgen_database.h"

#include <algorithm>
#include <cctype>

#include "mqx_common/netlist.h"
#include "vorsk/design.h"
#include "vorsk/node.h"

namespace mqx {

namespace {

// Owns the generated cores in a list, where a core's position is its index, and maps design nodes
// and models to those indexes and to port names, group delays and schedule times. Because node
// addresses serve as keys, a listener follows each design that gets entries and drops those of a
// node when it dies. The cores stay in the list after their design has gone, so an index keeps its
// meaning for the life of the database. Outside code reaches a core through a handle that shares
// the database, or through a value tuple that is turned back into an index.
int g_nextSerial = 1;

const char* const kGenerationInfoTag = "mqxGenerationInfo";

std::string lowerCase(std::string text) {
  // The detour through unsigned char is needed because tolower is undefined for negative values
  // other than EOF, which a plain char may hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

} // namespace

GeneratedCore::GeneratedCore() = default;

GeneratedCore::~GeneratedCore() {
  // The model first: it reads its options until it dies.
  model.reset();
  options.reset();
}

// Follows one design: drops the entries of its nodes as they die. The
// design announces its own death before its models', and the watch then
// stays silent towards it (the design forgets its listeners itself).
class ModelDatabase::Watch : public vorsk::DesignListener {
public:
  Watch(ModelDatabase& database, const vorsk::Design& design) : m_database(database), m_design(&design) {
    design.addDesignListener(this);
  }
  ~Watch() override {
    if (m_alive) m_design->removeDesignListener(this);
  }
  // A copy would have an address that was never registered, yet its destructor would still try to
  // deregister it.
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  void notifyDying(vorsk::Node* node) override {
    if (node == m_design) m_alive = false;
    m_database.forget(node);
  }
  // Gives null once the design has died. A later design allocated at the same address is then not
  // mistaken for the old one and gets a watch of its own.
  const vorsk::Design* design() const { return m_alive ? m_design : nullptr; }

private:
  ModelDatabase& m_database;
  const vorsk::Design* m_design;
  bool m_alive = true;
};

ModelDatabase::ModelDatabase() : m_serial(g_nextSerial++) {}

ModelDatabase::~ModelDatabase() {
  // Stop listening before anything else goes.
  m_watches.clear();
  // Latest first, as they were made.
  while (!m_cores.empty()) m_cores.pop_back();
}

// The core must not be null. Its design is read before the move, which empties the pointer. The
// result is the new core's position: with three cores stored, the next one gets index 3.
int ModelDatabase::add(std::unique_ptr<GeneratedCore> core) {
  if (core->design) watch(*core->design);
  m_cores.push_back(std::move(core));
  return static_cast<int>(m_cores.size()) - 1;
}

// Accepts any integer, so the -1 that indexOf returns for an unknown node can be passed straight
// in and comes out as null.
GeneratedCore* ModelDatabase::core(int index) const {
  if (index < 0 || index >= static_cast<int>(m_cores.size())) return nullptr;
  return m_cores[static_cast<std::size_t>(index)].get();
}

CModel* ModelDatabase::at(int index) const {
  GeneratedCore* c = core(index);
  return c ? c->model.get() : nullptr;
}

// Keeps one live watch per design, however many of its nodes are recorded. A node whose root is
// not a design gets no watch, so nothing here drops its entries when it dies.
void ModelDatabase::watch(const vorsk::Node& node) {
  const auto* design = dynamic_cast<const vorsk::Design*>(node.getRoot());
  if (!design) return;
  for (const std::unique_ptr<Watch>& w : m_watches)
    if (w->design() == design) return;
  m_watches.push_back(std::make_unique<Watch>(*this, *design));
}

void ModelDatabase::record(const vorsk::Node& node, int index) {
  watch(node);
  m_byNode[&node] = index;
}

// Runs for each dying node. The core itself is kept in either case; what goes are the lookups that
// use the node's address and the references into a dying design.
void ModelDatabase::forget(const vorsk::Node* node) {
  m_byNode.erase(node);
  if (const auto* design = dynamic_cast<const vorsk::Design*>(node)) {
    for (const std::unique_ptr<GeneratedCore>& core : m_cores) {
      if (core->design != design) continue;
      // The cores outlive the design, so they let go of the names and types they hold from it.
      // Units, ports and cycles stay readable.
      for (auto* points : {&core->inputs, &core->outputs})
        for (GeneratedCore::InterfacePoint& p : *points) {
          p.name = vorsk::PureValueRef();
          p.type = vorsk::PureValueRef();
        }
      core->design = nullptr;
    }
    // erase returns the next valid iterator, so the loop moves on without touching the removed
    // element.
    for (auto it = m_scheduleTimes.begin(); it != m_scheduleTimes.end();)
      it = it->second.design == design ? m_scheduleTimes.erase(it) : std::next(it);
    // The entries of the design's models are left to the models' own death notices.
    return;
  }
  if (const auto* model = dynamic_cast<const vorsk::Model*>(node)) {
    m_groupDelays.erase(model);
    m_correspondences.erase(model);
    m_ipCorrespondences.erase(model);
  }
}

int ModelDatabase::indexOf(const vorsk::Node* node) const {
  if (!node) return -1;
  auto it = m_byNode.find(node);
  return it == m_byNode.end() ? -1 : it->second;
}

CModel* ModelDatabase::find(const vorsk::Node* node) const { return at(indexOf(node)); }

std::vector<std::pair<const vorsk::Node*, int>> ModelDatabase::records() const {
  std::vector<std::pair<const vorsk::Node*, int>> out(m_byNode.begin(), m_byNode.end());
  // Sorts by core index and then by node address, which settles ties when several nodes share a
  // core, as after a model redirect. Nodes B, A and C with indexes 1, 0 and 1 come out as A first,
  // then B and C by address.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return out;
}

// Names a core in a form that can travel inside the design's values. Core 4 of the database with
// serial 2 becomes the tag followed by 2 and 4; a database with another serial answers -1 for it.
vorsk::PureValueRef ModelDatabase::generationInfo(int index, vorsk::Context* ctx) const {
  return vorsk::PureTupleValue::get(vorsk::StringValue::get(kGenerationInfoTag, ctx),
                                    vorsk::NumberValue::get(m_serial, ctx), vorsk::NumberValue::get(index, ctx), ctx);
}

// The inverse of generationInfo. The value may be anything, so size, element types, tag and serial
// are checked in turn before the index is used, and any mismatch gives -1.
int ModelDatabase::entryOfGenerationInfo(const vorsk::PureValueRef& value) const {
  const auto* tuple = dynamic_cast<const vorsk::PureTupleValue*>(value.get_ptr());
  if (!tuple || tuple->size() != 3) return -1;
  const auto* tag = dynamic_cast<const vorsk::StringValue*>(tuple->maybeAt(0).get_ptr());
  const auto* serial = dynamic_cast<const vorsk::NumberValue*>(tuple->maybeAt(1).get_ptr());
  const auto* index = dynamic_cast<const vorsk::NumberValue*>(tuple->maybeAt(2).get_ptr());
  if (!tag || tag->text() != kGenerationInfoTag || !serial || !index) return -1;
  if (!serial->isInt() || serial->toInt() != m_serial || !index->isInt()) return -1;
  const int entry = index->toInt();
  // The final lookup rejects an index outside the list, including a negative one.
  return core(entry) ? entry : -1;
}

void ModelDatabase::setScheduleTimes(const vorsk::Design& design, const vorsk::PureValueRef& key,
                                     vorsk::ValueRefBase<vorsk::PureTupleValue> times) {
  watch(design);
  // The key alone identifies the entry. Storing it again for another design replaces both the
  // times and the design whose death removes them.
  m_scheduleTimes[key] = Times{&design, std::move(times)};
}

vorsk::ValueRefBase<vorsk::PureTupleValue> ModelDatabase::scheduleTimes(const vorsk::PureValueRef& key) const {
  auto it = m_scheduleTimes.find(key);
  return it == m_scheduleTimes.end() ? vorsk::ValueRefBase<vorsk::PureTupleValue>() : it->second.times;
}

void ModelDatabase::setGroupDelays(const vorsk::Model& model, const GroupDelays& delays) {
  // Returning early keeps a model without delays out of the groupDelays result.
  if (delays.empty()) return;
  watch(model);
  GroupDelays& entry = m_groupDelays[&model];
  // Merges into what is already stored: {a: 2} updated with {a: 3, b: 1} becomes {a: 3, b: 1}.
  for (const auto& [group, delay] : delays) entry[group] = delay;
}

std::map<const vorsk::Model*, ModelDatabase::GroupDelays> ModelDatabase::groupDelays() const {
  return std::map<const vorsk::Model*, GroupDelays>(m_groupDelays.begin(), m_groupDelays.end());
}

void ModelDatabase::setCorrespondence(const vorsk::Model& model, bool input, const vorsk::PureValueRef& name,
                                      const Correspondence& correspondence) {
  watch(model);
  Correspondences& entry = m_correspondences[&model];
  (input ? entry.inputs : entry.outputs)[name] = correspondence;
}

// The result points into the stored map, so it is valid just until the entry is removed. Callers
// that need the names for longer must copy them.
const ModelDatabase::Correspondence* ModelDatabase::correspondence(const vorsk::Model* model, bool input,
                                                                   const vorsk::PureValueRef& name) const {
  auto it = m_correspondences.find(model);
  if (it == m_correspondences.end()) return nullptr;
  const std::map<vorsk::PureValueRef, Correspondence>& map = input ? it->second.inputs : it->second.outputs;
  auto found = map.find(name);
  return found == map.end() ? nullptr : &found->second;
}

void ModelDatabase::setIpCorrespondence(const vorsk::Model& model, const vorsk::PureValueRef& block,
                                        const IpCorrespondence& correspondence) {
  watch(model);
  m_ipCorrespondences[&model][block] = correspondence;
}

const ModelDatabase::IpCorrespondence* ModelDatabase::ipCorrespondence(const vorsk::Model* model,
                                                                       const vorsk::PureValueRef& block) const {
  auto it = m_ipCorrespondences.find(model);
  if (it == m_ipCorrespondences.end()) return nullptr;
  auto found = it->second.find(block);
  return found == it->second.end() ? nullptr : &found->second;
}

// Names are compared in lower case, so two stems that differ only in case do not end up in one
// file on a case-insensitive file system. In one directory, "Fir", "fir" and "FIR" give "Fir",
// "fir_2" and "FIR_3". The directory is compared exactly as spelled.
std::string ModelDatabase::claimFileStem(const std::string& directory, const std::string& stem) {
  std::set<std::string>& used = m_fileStems[directory];
  std::string name = stem;
  for (int k = 2; used.count(lowerCase(name)); ++k) name = stem + "_" + std::to_string(k);
  used.insert(lowerCase(name));
  return name;
}

} // namespace mqx

namespace vorsk {

CModelDatabaseHandle::CModelDatabaseHandle() = default;
CModelDatabaseHandle::CModelDatabaseHandle(std::shared_ptr<mqx::ModelDatabase> database)
    : m_database(std::move(database)) {}
CModelDatabaseHandle::CModelDatabaseHandle(const CModelDatabaseHandle& other) = default;
CModelDatabaseHandle& CModelDatabaseHandle::operator=(const CModelDatabaseHandle& other) = default;
CModelDatabaseHandle::~CModelDatabaseHandle() = default;

// Null means either that the handle has no database or that the node has no core.
CModel* CModelDatabaseHandle::getCModel(const Node* node) const {
  return m_database ? m_database->find(node) : nullptr;
}

// Gives up this handle's share only. The models live on while a context or another handle still
// holds the database.
void CModelDatabaseHandle::releaseCModels() { m_database.reset(); }

ScheduledModelGenerationInfo::ScheduledModelGenerationInfo() = default;

// A value that this database did not issue gives an info without a database, whose getCModel
// returns null. Otherwise the info takes its own share, so it works after the handle is released.
ScheduledModelGenerationInfo ScheduledModelGenerationInfo::fromValue(const CModelDatabaseHandle& database,
                                                                     PureValueRef value) {
  ScheduledModelGenerationInfo info;
  if (!database.valid()) return info;
  const int index = database.database()->entryOfGenerationInfo(value);
  if (index < 0) return info;
  info.m_database = database.share();
  info.m_index = index;
  return info;
}

CModel* ScheduledModelGenerationInfo::getCModel() const { return m_database ? m_database->at(m_index) : nullptr; }

} // namespace vorsk
