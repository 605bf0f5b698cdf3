#pragma once
// The database of core models generated from design-kit models.
//
// One record (mqx::ModelDatabase) is shared by the generation context, by
// every CModelDatabaseHandle taken from it and by every
// ScheduledModelGenerationInfo read back from a handle's generation
// information, so a handle outlives the context and the pass results. The
// record owns each core model and its options and frees them once, when its
// last share goes.
//
// Entries are recorded under kit nodes (a generated model, the model a
// generation was redirected from). The record watches the designs of those
// nodes: when a node dies its entry goes, so that a node made later at the
// same address never finds another's core model; the core model itself
// stays, reachable through the generation information of its handles. When
// a design dies the record lets go of every kit value of it (names, types,
// schedule times), so it may outlive the design's context.
//
// The generation information of a core model is the kit value
// ("mqxGenerationInfo", serial number of the record, entry index).

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mqx_common/options.h"
#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/corevalues.h"
#include "vorsk/refbase.h"
#include "vorsk/value.h"

class CModel;

namespace vorsk {
class Context;
class Design;
class Model;
class Node;
} // namespace vorsk

namespace mqx {

// One generated core model and what its generation learned.
struct GeneratedCore {
  GeneratedCore();
  ~GeneratedCore();
  GeneratedCore(const GeneratedCore&) = delete;
  GeneratedCore& operator=(const GeneratedCore&) = delete;

  // Declared before the model, which reads them until it dies.
  std::unique_ptr<CModelOptions> options;
  std::unique_ptr<CModel> model;
  // The text of the kit model's name, and its design while it lives (its
  // kit values below are dropped when the design dies).
  std::string kitName;
  const vorsk::Design* design = nullptr;

  // The kit model's inputs (input-block wires) and outputs (output-block
  // ports) in order: the kit name, its kit type, the unit and port of the
  // core model that carry it, the entity port and its width, and its cycle.
  struct InterfacePoint {
    vorsk::PureValueRef name;
    vorsk::PureValueRef type;
    std::string unit;
    std::string port;
    std::string entityPort;
    int width = 0;
    int cycle = 0;
  };
  std::vector<InterfacePoint> inputs;
  std::vector<InterfacePoint> outputs;

  // The VHDL files written for the model (paths), after Generate.
  std::vector<std::string> files;
};

class ModelDatabase {
public:
  // Takes the next serial number of the process.
  ModelDatabase();
  ~ModelDatabase();
  ModelDatabase(const ModelDatabase&) = delete;
  ModelDatabase& operator=(const ModelDatabase&) = delete;

  int serial() const { return m_serial; }
  std::size_t size() const { return m_cores.size(); }

  // Adds a core model and returns its entry index.
  int add(std::unique_ptr<GeneratedCore> core);
  GeneratedCore* core(int index) const;
  // The core model of an entry, null out of range.
  CModel* at(int index) const;

  // Records an entry under a kit node (replacing an earlier entry of the
  // node) and watches the node's design.
  void record(const vorsk::Node& node, int index);
  // The entry of a node, -1 for none (also for null).
  int indexOf(const vorsk::Node* node) const;
  CModel* find(const vorsk::Node* node) const;
  // The entries that the node of each record holds, in entry order: the
  // models that were generated and are alive.
  std::vector<std::pair<const vorsk::Node*, int>> records() const;

  // The generation information of an entry.
  vorsk::PureValueRef generationInfo(int index, vorsk::Context* ctx) const;
  // The entry of a generation information value of this record; -1 for a
  // value of another record, of another form, or out of range.
  int entryOfGenerationInfo(const vorsk::PureValueRef& value) const;

  // ---------------------------------------------------------------- queries

  void setScheduleTimes(const vorsk::Design& design, const vorsk::PureValueRef& key,
                        vorsk::ValueRefBase<vorsk::PureTupleValue> times);
  vorsk::ValueRefBase<vorsk::PureTupleValue> scheduleTimes(const vorsk::PureValueRef& key) const;

  using GroupDelays = std::map<vorsk::PureValueRef, int, vorsk::PureValueContentLess>;
  void setGroupDelays(const vorsk::Model& model, const GroupDelays& delays);
  std::map<const vorsk::Model*, GroupDelays> groupDelays() const;

  // The unit and port of the core model that carry a kit model's input or
  // output; null for none.
  struct Correspondence {
    std::string unit;
    std::string port;
  };
  void setCorrespondence(const vorsk::Model& model, bool input, const vorsk::PureValueRef& name,
                         const Correspondence& correspondence);
  const Correspondence* correspondence(const vorsk::Model* model, bool input, const vorsk::PureValueRef& name) const;

  // The unit of the core model that holds an IP block of a kit model, and
  // the unit's port for each of the block's ports (inputs) and wires
  // (outputs); null for none.
  struct IpCorrespondence {
    std::string unit;
    std::map<vorsk::PureValueRef, std::string> inputs;
    std::map<vorsk::PureValueRef, std::string> outputs;
  };
  void setIpCorrespondence(const vorsk::Model& model, const vorsk::PureValueRef& block,
                           const IpCorrespondence& correspondence);
  const IpCorrespondence* ipCorrespondence(const vorsk::Model* model, const vorsk::PureValueRef& block) const;

  // A file stem not yet used in the directory: the name, else with "_2",
  // "_3", ... appended (compared without case, as VHDL identifiers are).
  std::string claimFileStem(const std::string& directory, const std::string& stem);

private:
  class Watch;
  void watch(const vorsk::Node& node);
  void forget(const vorsk::Node* node);

  int m_serial;
  std::vector<std::unique_ptr<GeneratedCore>> m_cores;
  // Looked up only; the order of records() comes from entry order.
  std::unordered_map<const vorsk::Node*, int> m_byNode;
  std::vector<std::unique_ptr<Watch>> m_watches;

  // By key, with the design of the block that carries it.
  struct Times {
    const vorsk::Design* design = nullptr;
    vorsk::ValueRefBase<vorsk::PureTupleValue> times;
  };
  std::map<vorsk::PureValueRef, Times> m_scheduleTimes;
  std::unordered_map<const vorsk::Model*, GroupDelays> m_groupDelays;
  struct Correspondences {
    std::map<vorsk::PureValueRef, Correspondence> inputs;
    std::map<vorsk::PureValueRef, Correspondence> outputs;
  };
  std::unordered_map<const vorsk::Model*, Correspondences> m_correspondences;
  std::unordered_map<const vorsk::Model*, std::map<vorsk::PureValueRef, IpCorrespondence>> m_ipCorrespondences;
  std::map<std::string, std::set<std::string>> m_fileStems;
};

} // namespace mqx

namespace vorsk {

// A handle on the database of a generation context; copies share the
// record. A default handle is empty.
class CModelDatabaseHandle {
public:
  CModelDatabaseHandle();
  explicit CModelDatabaseHandle(std::shared_ptr<mqx::ModelDatabase> database);
  CModelDatabaseHandle(const CModelDatabaseHandle& other);
  CModelDatabaseHandle& operator=(const CModelDatabaseHandle& other);
  ~CModelDatabaseHandle();

  // The core model generated for the kit node (a generated model, or the
  // model a generation was redirected from); null for none, for a node that
  // died since, and for an empty handle.
  CModel* getCModel(const Node* node) const;
  // Drops this handle's share of the record; the other handles keep
  // theirs, and the core models go with the last share.
  void releaseCModels();

  bool valid() const { return static_cast<bool>(m_database); }
  mqx::ModelDatabase* database() const { return m_database.get(); }
  const std::shared_ptr<mqx::ModelDatabase>& share() const { return m_database; }

private:
  std::shared_ptr<mqx::ModelDatabase> m_database;
};

// The core model a scheduled-model handle's generation information names.
class ScheduledModelGenerationInfo {
public:
  ScheduledModelGenerationInfo();
  // Reads the value against the database: a value of another database (or
  // of another form) gives an object without a core model.
  static ScheduledModelGenerationInfo fromValue(const CModelDatabaseHandle& database, PureValueRef value);

  // The core model, or null.
  CModel* getCModel() const;
  int getEntryIndex() const { return m_index; }

private:
  std::shared_ptr<mqx::ModelDatabase> m_database;
  int m_index = -1;
};

} // namespace vorsk
