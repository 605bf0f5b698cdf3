#pragma once
// The generation context: the registry of unit factories, the database of
// the core models generated in it, and the answers of the last generation
// (schedule times of query keys, delays of delay groups, the units and ports
// that carry each model's inputs and outputs).
//
// A library offers units for block types of the design kit by handing a
// setup function to CModelGenContext::addSetupCallback; every context set up
// afterwards (each constructed one) runs every such function once, in the
// order they were handed over, and the functions bind their factories to
// block-type keys with setUnitFactory. A factory turns one block into a
// function-core unit through the protocol of UnitFactory, driven for one
// block at a time (mqx::testing::runFactory drives it in tests).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <mpfr.h>

#include "vorsk/passes/unrolling/compoundportcorrespondence.h"
#include "vorsk/corevalues.h"
#include "vorsk/pass.h"
#include "vorsk/refbase.h"
#include "vorsk/static_string.h"
#include "vorsk/value.h"

namespace vorsk {
class Block;
class FixedPoint;
class Model;
class CModelDatabaseHandle;
} // namespace vorsk

namespace mqx {
class ModelDatabase;
}

class CMathFunc;
class CModel;

// What a unit factory builds its unit from. The layer fills wE and wF (from
// the block's first floating-point port or wire type), fixedTypes (the
// fixed-point types of the block's input ports in order, then of its output
// wires) and, for the comparison, cast, adder-tree, scalar-product and
// fixed-point multi-function blocks, method and intParams; the factory's
// setupParam fills the rest.
struct FuncUnitInfo {
  std::uint32_t wE = 0;
  std::uint32_t wF = 0;
  std::vector<vorsk::FixedPoint*> fixedTypes;
  // Rows of coefficients (MPFR numbers owned by whoever made them).
  std::vector<std::vector<mpfr_ptr>> coefficients;
  // 1 correct rounding, 0 faithful rounding.
  std::int32_t rounding = 1;
  bool inputInterval1To2 = false;
  std::int32_t method = 0;
  // Table-address width; 0 or below: not given.
  std::int32_t wA = 0;
  std::vector<std::int32_t> intParams;
};

namespace vorsk {

class CModelGenContext {
public:
  using SetupCallback = void (*)(CModelGenContext*);

  // Turns blocks of one type into units. The virtual operations, in this
  // order, are the protocol every factory keeps.
  class UnitFactory {
  public:
    UnitFactory() = default;
    UnitFactory(const UnitFactory&) = default;
    UnitFactory& operator=(const UnitFactory&) = default;

    // Takes per-block state from the block; the base does nothing.
    virtual void initParam(const vorsk::Block& block, bool flag);
    // Reads the block's parameters into the record; the base does nothing.
    virtual void setupParam(FuncUnitInfo& info, const vorsk::Block& block);
    // Builds the unit in the model under the name.
    virtual CMathFunc* create(CModel* model, const std::string& name, FuncUnitInfo& info) = 0;
    // The block input (output) of unit input (output) i when its port map
    // (wire map) is empty: i itself in the base.
    virtual int mapInputIndex(int i);
    virtual int mapOutputIndex(int i);
    // The unit's data inputs and outputs: 1 and 1 in the base.
    virtual int numInputs();
    virtual int numOutputs();
    // The block port key of unit input i (empty: by index) and an int the
    // layer does not use; the base gives (empty, -1).
    virtual std::pair<ValueRefBase<const Value>, int> portMap(int i);
    // The block wire key of unit output i (empty: by index).
    virtual ValueRefBase<const Value> wireMap(int i);
    virtual ~UnitFactory();

    // Set by the layer before a block's protocol: the floating-point core is
    // to be built.
    bool m_isFloat = false;
  };

  // Sets the context up: runs every setup function handed over so far. The
  // context starts with an empty database.
  CModelGenContext();
  ~CModelGenContext();
  CModelGenContext(const CModelGenContext&) = delete;
  CModelGenContext& operator=(const CModelGenContext&) = delete;

  // Hands a setup function over for every context set up from now on; a
  // function handed over again is kept once.
  static void addSetupCallback(SetupCallback callback);
  // The setup functions, in hand-over order.
  static std::vector<SetupCallback> getSetupCallbacks();
  // Forgets the setup functions (for tests that restore the process state).
  static void setSetupCallbacks(const std::vector<SetupCallback>& callbacks);

  // Binds the factory (not owned) to a block-type key, compared by its
  // interned value; binding a key again replaces. The flag is kept with it:
  // a flagged type is also a fixed-point kit primitive, whose factory serves
  // a block only when the block has a floating-point port or wire or the
  // type has no node of its own.
  void setUnitFactory(ValueRefBase<const Value> key, UnitFactory* factory, bool flag);
  // The factory bound to the key and its flag; (null, false) when none.
  std::pair<UnitFactory*, bool> getUnitFactory(ValueRefBase<const Value> key) const;
  std::size_t unitFactoryCount() const { return m_factories.size(); }

  // ---------------------------------------------------------------- after generation

  // The cycles of the block that carries the query key ("scheduleQueryKey"):
  // those of its input ports, then of its output wires, in the kit's
  // orders; null for a key no generated block carries.
  ValueRefBase<PureTupleValue> getScheduleTimesForQueryKey(PureValueRef key) const;
  // Per generated kit model, the delay that the delay blocks of each delay
  // group ("delayEquivGroup") got: the largest any of them asks. A model
  // without grouped delays has no entry.
  using GroupDelays = std::map<PureValueRef, int, PureValueContentLess>;
  using GroupDelayMap = std::map<const Model*, GroupDelays>;
  GroupDelayMap getModelGroupDelayMap() const;
  // A handle on the database of the core models generated with the context.
  CModelDatabaseHandle getCModelDatabase() const;
  // The unit of the core model and its port that carry an input (an output)
  // of a generated kit model: the input unit and its output port (the
  // output unit and its input port). Empty for a name of no generated input
  // (output).
  std::string getInputCorrespondPortName(const Model* model, PureValueRef ioName) const;
  std::string getInputCorrespondFuName(const Model* model, PureValueRef ioName) const;
  std::string getOutputCorrespondPortName(const Model* model, PureValueRef ioName) const;
  std::string getOutputCorrespondFuName(const Model* model, PureValueRef ioName) const;
  // The unit that holds an IP block of a generated kit model, and the unit's
  // port for a port (input) or wire (output) of the block; empty for a
  // block or name the generation did not make.
  std::string getIpFuCorrespondName(const Model* model, PureValueRef blockName) const;
  std::string getIpInputCorrespondName(const Model* model, PureValueRef blockName, PureValueRef ioName) const;
  std::string getIpOutputCorrespondName(const Model* model, PureValueRef blockName, PureValueRef ioName) const;

  // The database record itself (shared by the context and the handles).
  mqx::ModelDatabase& database() const { return *m_database; }
  const std::shared_ptr<mqx::ModelDatabase>& databaseShare() const { return m_database; }

private:
  struct Binding {
    ValueRefBase<const Value> key;
    UnitFactory* factory = nullptr;
    bool flag = false;
  };
  // By the key's value; only looked up.
  std::map<const Value*, Binding> m_factories;
  std::shared_ptr<mqx::ModelDatabase> m_database;
};

// The key under which the generation passes find the context of a run in
// the pass scheduler's state ("mqxModelGenContextState").
extern const StaticString A_MODELGEN_CONTEXT_STATE_KEY;

// The parameter that makes a delay block a flexible delay: its text value
// names the delay's slack group ("mqxSlackGroup"; see CModel's latency
// queries and mqx_common/schedule.h).
extern const StaticString A_MQX_SLACK_GROUP;

// The parameter of a kit NCO block that gives the address bits of its sine
// table ("mqxNcoTableBits"; without it the smaller of the accumulator width
// and 12).
extern const StaticString A_MQX_NCO_TABLE_BITS;

// A state item that refers to a generation context (not owned).
class CModelGenContextStateItem : public PassSchedulerStateItem {
public:
  explicit CModelGenContextStateItem(CModelGenContext* context);
  CModelGenContextStateItem(const CModelGenContextStateItem& other);
  CModelGenContextStateItem& operator=(const CModelGenContextStateItem& other);
  ~CModelGenContextStateItem() override;

  // "CModelGenContextStateItem".
  std::string getName() override;
  CModelGenContext* getContext() const { return m_context; }

  // The context of a pass's run: the item under A_MODELGEN_CONTEXT_STATE_KEY
  // in the run's state. Without one the run ends with an internal
  // restriction naming the pass.
  static CModelGenContext& contextOfRun(const PassContext& context, const std::string& passName);

private:
  CModelGenContext* m_context;
};

} // namespace vorsk
