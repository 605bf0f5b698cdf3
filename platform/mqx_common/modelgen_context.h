#pragma once
// The generation context's registry of unit factories.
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
#include <string>
#include <utility>
#include <vector>

#include <mpfr.h>

#include "vorsk/refbase.h"
#include "vorsk/value.h"

namespace vorsk {
class Block;
class FixedPoint;
} // namespace vorsk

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

  // Sets the context up: runs every setup function handed over so far.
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

private:
  struct Binding {
    ValueRefBase<const Value> key;
    UnitFactory* factory = nullptr;
    bool flag = false;
  };
  // By the key's value; only looked up.
  std::map<const Value*, Binding> m_factories;
};

} // namespace vorsk
