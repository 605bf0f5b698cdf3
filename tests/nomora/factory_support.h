#pragma once
// The fixture of the unit-factory tests: a kit design whose function-core
// blocks are typed from their own parameters, a generation context set up
// after requireMathematicalFunctions (the process-wide setup list saved and
// restored), a core model for the units, and the check of a unit a factory
// built against the core the test expects.
//
//   FactoryBench bench;
//   vorsk::Block* b = bench.block("root", vorsk::A_SQRT_BLOCK, {{"i0", single}}, {{"out", single}});
//   FactoryRun run = bench.run(vorsk::A_SQRT_BLOCK, *b);
//   expectUnit(bench, run, {"DMFloatSqrt", [](const FuncUnitInfo&) { return new DMFloatSqrt(8, 23, true); }});

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "mqx_common/core_bases.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/testing/run_factory.h"
#include "vorsk/context.h"
#include "vorsk/design.h"
#include "vorsk/static_string.h"
#include "vorsk/types.h"

namespace nomora_test {

// One binding of the registry as the tests expect it.
struct BindingRow {
  const char* keyText;
  const vorsk::StaticString* key;
  std::type_index factoryClass;
  bool flag;
};
// The 62 bindings in their order.
const std::vector<BindingRow>& expectedBindings();

// Saves the process-wide list of setup functions and restores it when it
// goes.
class SetupCallbacksGuard {
public:
  SetupCallbacksGuard() : m_saved(vorsk::CModelGenContext::getSetupCallbacks()) {}
  ~SetupCallbacksGuard() { vorsk::CModelGenContext::setSetupCallbacks(m_saved); }
  SetupCallbacksGuard(const SetupCallbacksGuard&) = delete;
  SetupCallbacksGuard& operator=(const SetupCallbacksGuard&) = delete;

private:
  std::vector<vorsk::CModelGenContext::SetupCallback> m_saved;
};

// A port or wire of a test block: its name and type.
struct Pin {
  std::string name;
  vorsk::NumTypeSpec type;
};

class FactoryBench {
public:
  FactoryBench();
  ~FactoryBench();
  FactoryBench(const FactoryBench&) = delete;
  FactoryBench& operator=(const FactoryBench&) = delete;

  vorsk::PureValueRef str(const std::string& text) const;
  vorsk::PureValueRef num(int value) const;
  vorsk::PureValueRef real(double value) const;

  // A block of the type in model "top": one input port per pin, each fed by
  // a source block of its own, one wire per pin, the types the pins give.
  vorsk::Block* block(const std::string& name, const vorsk::StaticString& type, const std::vector<Pin>& ports,
                      const std::vector<Pin>& wires);
  // The factory the generation context binds to the type.
  vorsk::CModelGenContext::UnitFactory& factory(const vorsk::StaticString& type) const;
  // runFactory with the type's factory; the unit is named after the block.
  mqx::testing::FactoryRun run(const vorsk::StaticString& type, const vorsk::Block& block,
                               const FuncUnitInfo& preset = FuncUnitInfo(), std::optional<bool> isFloat = std::nullopt,
                               bool keepPresetMethod = false);

  SetupCallbacksGuard callbacks;
  vorsk::ContextMgr scope;
  vorsk::Context* ctx = scope.context();
  vorsk::Design design{ctx};
  vorsk::Model* top = nullptr;
  CModelOptions options{true};
  CModel model{&options, "units"};
  std::unique_ptr<vorsk::CModelGenContext> generation;
};

// How a unit's input or output maps to the block: a named port or wire key
// (null: the block input or output of the same index) and, for inputs, the
// int the port map gives.
struct MapExpect {
  const vorsk::StaticString* key = nullptr;
  int mapInt = -1;
};

struct UnitExpect {
  // The class of the core, as the core table names it.
  std::string core;
  // The core the factory should have built, from the record it ran with.
  std::function<DecomposeMathFunc*(const FuncUnitInfo&)> build;
  int numInputs = 1;
  int numOutputs = 1;
  // Per unit input and output; empty: every one by index (inputs with -1).
  std::vector<MapExpect> inputs = {};
  std::vector<MapExpect> outputs = {};
};

// Checks the unit of the run: the core's class and members against the
// expected core, the unit's ports (one per core input and output), the core's
// last input on the model's constant-one net and no other port connected,
// the counts and the port and wire maps.
void expectUnit(const FactoryBench& bench, const mqx::testing::FactoryRun& run, const UnitExpect& expect,
                const std::string& what);

// The type specs the tests use most.
vorsk::NumTypeSpec single();
vorsk::NumTypeSpec doublePrecision();
vorsk::NumTypeSpec sfix(int intBits, int fracBits);
vorsk::NumTypeSpec ufix(int intBits, int fracBits);

} // namespace nomora_test
