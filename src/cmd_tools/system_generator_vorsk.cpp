// The kit-flow generator: its construction and the component-to-block-type
// map, the one-unit design builder with its interface wires, and the
// generation of the design through the design kit.

#include "cmd_tools/system_generator_vorsk.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "cmd_tools/kit_flow_operators.h"
#include "cmd_tools/operator_table.h"
#include "cmd_tools/quiet_nan_outputs.h"
#include "cmd_tools/restriction.h"
#include "cmd_tools/test_vector_driver.h"
#include "emitkit/vorsk_generation.h"
#include "mqx_common/builders.h"
#include "mqx_common/kit_generator.h"
#include "mqx_common/modelgen_database.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_common/synth.h"
#include "mqx_common/units.h"
#include "nomora/framework/core_registry.h"
#include "util/created_files.h"
#include "nomora/fused/hw_fpc_adder_tree.h"
#include "nomora/fused/hw_fpc_ieee_adder_tree.h"
#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/generator_types.h"
#include "vorsk/key_constants.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"
#include "vorsk/xmlservices.h"

namespace cmdline {

namespace {

// The design the run builds, as the generation reads it.
constexpr const char* kDesignFile = "somefile.xml";

// The helpers below turn C++ values into references to context values, so the design builder can
// pass attribute keys, strings and numbers without naming the context at each call. They all go
// through the context that ContextMgr hands out.
vorsk::Context* context() { return vorsk::ContextMgr::get(); }
vorsk::PureValueRef key(const vorsk::StaticString& k) { return vorsk::PureValueRef(k.get(context())); }
vorsk::PureValueRef str(const std::string& s) { return vorsk::PureValueRef(vorsk::StringValue::get(s, context())); }
// The int overload numbers block ports and wires; the double overload carries quantities such as
// the clock frequency and the error bounds. Callers that hold another numeric type cast to double
// so that the overload is settled at the call.
vorsk::PureValueRef num(int n) { return vorsk::PureValueRef(vorsk::NumberValue::get(n, context())); }
vorsk::PureValueRef num(double d) { return vorsk::PureValueRef(vorsk::NumberValue::get(d, context())); }

void set(vorsk::Node& node, const vorsk::StaticString& k, const vorsk::PureValueRef& value) {
  // The value goes in as a general Value reference, the form setParam takes for attributes. Ports
  // use connect instead, which hands setParam a wire under the port's number or key.
  node.setParam(key(k), vorsk::ValueRefBase<vorsk::Value>(value));
}
void set(vorsk::Node& node, const vorsk::StaticString& k, const vorsk::StaticString& value) {
  set(node, k, key(value));
}
// Connects the wire to the block's input k.
void connect(vorsk::Block& block, int k, vorsk::Wire* wire) { block.setParam(num(k), *wire); }
void connect(vorsk::Block& block, const vorsk::PureValueRef& port, vorsk::Wire* wire) { block.setParam(port, *wire); }

vorsk::Block* typedBlock(vorsk::Model& model, const std::string& name, const vorsk::StaticString& type) {
  // Creates the block and gives it its type at once, so the builder steps below only have
  // connections and extra attributes left to add. The model is the block's parent, and the pointer
  // returned is not for the caller to delete.
  vorsk::Block* block = vorsk::Block::create(model, name);
  set(*block, vorsk::A_BLOCK_TYPE, type);
  return block;
}

// The values 1 and 2 both count as an enable here. The wire builders and the block builders share
// this test, so a set made with an enable wire is also the one later cast to EnableInterfaceWires.
bool hasEnable(const UnitSpec& unit) { return unit.hasEnable == 1 || unit.hasEnable == 2; }

// The set of the class the switches give.
InterfaceWires* wireSet(bool chanValid, bool enable, vorsk::Wire* valid, vorsk::Wire* channel, vorsk::Wire* en,
                        std::vector<vorsk::Wire*> data) {
  // The combined case has to come first: with both switches on, either single test would also hold
  // and one group of wires would be dropped. The class chosen matters later, because the block
  // builders dynamic_cast the set to reach its channel, valid and enable wires. The result is a
  // raw new object, which callers pass to keep() for ownership.
  if (chanValid && enable) return new ChanValidEnableInterfaceWires(valid, channel, en, std::move(data));
  if (chanValid) return new ChanValidInterfaceWires(valid, channel, std::move(data));
  if (enable) return new EnableInterfaceWires(en, std::move(data));
  return new InterfaceWires(std::move(data));
}

// The operator name of a component type in the operator table.
std::string operatorNameOf(componentType type) {
  // The first row with the type gives the name. A type without a row still gets a usable text for
  // messages: code 300 would read "component 300".
  for (const OperatorEntry& row : buildOperatorTable())
    if (row.getType() == type) return row.getName();
  return "component " + std::to_string(type);
}

// ---------------------------------------------------------------- the unit table

// The kit form of a component type: the first of the operator table's forms
// (by place) with the code, null for a type without one.
const KitForm* kitFormOf(componentType type) {
  // Several rows can share one code, in which case the earliest place decides. The pointer refers
  // to the form held by the table, so callers read it and do not release it.
  for (const auto& [row, form] : kitFlowForms())
    if (form->code == type) return form;
  return nullptr;
}

// The first form of the type that makes its core (unit mode 1), null when
// the design builder makes it itself.
const KitForm* coreRowOf(componentType type) {
  // This can return a different form than kitFormOf for the same type: a form with the right code
  // but no make function is passed over, and the search goes on to a later one.
  for (const auto& [row, form] : kitFlowForms())
    if (form->code == type && form->make) return form;
  return nullptr;
}

// A bit-accurate model whose outputs come in another order: output k is
// output order[k] of the inner model.
class ReorderedOutputs : public CFuncUnitFunctionInterface {
public:
  // The inner model is borrowed, not owned, so it must outlive this adapter. populateStimulusFiles
  // meets this by wrapping m_testModel in a local object for the length of one call.
  ReorderedOutputs(CFuncUnitFunctionInterface* inner, std::vector<std::size_t> order)
      : m_inner(inner), m_order(std::move(order)) {}

  void Function(std::vector<NumValue>& out, std::vector<NumValue> in, std::vector<unsigned> precisions,
                std::vector<mpfr_rnd_t> roundings, bool subnormalize) override {
    // Precisions and roundings arrive in the outer order, while the inner model expects its own,
    // so they are scattered through the order before the call. With order {1, 0} and precisions
    // {24, 53}, inner output 1 gets 24 and inner output 0 gets 53. The copies start from the
    // incoming values, so a position the order does not reach keeps what was passed.
    std::vector<unsigned> innerPrecisions(precisions);
    std::vector<mpfr_rnd_t> innerRoundings(roundings);
    for (std::size_t k = 0; k < m_order.size(); ++k) {
      if (k < precisions.size() && m_order[k] < innerPrecisions.size()) innerPrecisions[m_order[k]] = precisions[k];
      if (k < roundings.size() && m_order[k] < innerRoundings.size()) innerRoundings[m_order[k]] = roundings[k];
    }
    // Results are gathered in the opposite direction: with order {1, 0}, out receives inner result
    // 1 and then inner result 0. They are appended to out, which is not cleared here, and the
    // gathering stops at the first order entry that lies beyond the results.
    std::vector<NumValue> results;
    m_inner->Function(results, std::move(in), innerPrecisions, innerRoundings, subnormalize);
    // The records move over with their numbers.
    for (std::size_t k = 0; k < m_order.size() && m_order[k] < results.size(); ++k) out.push_back(results[m_order[k]]);
  }

private:
  CFuncUnitFunctionInterface* m_inner;
  std::vector<std::size_t> m_order;
};

} // namespace

// Gives an empty string for a type without a form. The name comes from the first form with the
// code, and setupCoreDecomposition puts it into its message about mismatched ports.
std::string kitFlowCoreClass(componentType type) {
  const KitForm* form = kitFormOf(type);
  return form ? form->coreClass : "";
}

// ---------------------------------------------------------------- construction

SystemGeneratorVORSK::SystemGeneratorVORSK(UnitSpec* unitSpec, GenerationSettings* settings)
    : m_unitSpec(unitSpec), m_settings(settings), m_testModel(nullptr), dUnit(nullptr), m_model(nullptr),
      m_design(nullptr) {
  // Filled at construction because getBlockType only reads this map. The model pointers stay null
  // until generate() runs, and a null m_testModel is what tells populateStimulusFiles that there
  // is nothing to compute vectors with.
  setupComponentBlockTypes();
}

SystemGeneratorVORSK::~SystemGeneratorVORSK() {
  // The signals first: they were made on the design's wires.
  for (vorsk::Signal* signal : m_signals) {
    // Only a signal still listed in the registry is deleted. One that has left the list is taken
    // as already released, and deleting it again would be a double delete.
    const auto& all = SignalManager::createdSignals;
    if (std::find(all.begin(), all.end(), signal) != all.end()) delete signal;
  }
  m_signals.clear();
  // The option list holds plain pointers to the objects that m_optionObjects owns, so it is
  // emptied before they go.
  m_generationOptions.mOptions.clear();
  m_optionObjects.clear();
  m_wireSets.clear();
  // Cores made through the operator table or as tree models are released here. m_testModel and
  // dUnit may point to them or to units of the dummy model, so both are reset and neither is
  // deleted through its own pointer.
  m_cores.clear();
  m_testModel = nullptr;
  dUnit = nullptr;
  // The layer's units belong to their dummy model, which reads its options.
  m_dummyModel.reset();
  m_dummyOptions.reset();
  // The design goes after the signals and wire sets that refer to its wires. The model was created
  // inside the design, so its pointer is cleared without a delete of its own.
  delete m_design;
  m_design = nullptr;
  m_model = nullptr;
  m_blockTypes.clear();
}

void SystemGeneratorVORSK::setupComponentBlockTypes() {
  // Forms without a block type leave no entry. If several forms of one code carry a block type,
  // the last one in table order stays in the map, unlike kitFormOf, which takes the first.
  for (const auto& [row, form] : kitFlowForms())
    if (form->blockType) m_blockTypes[form->code] = form->blockType->get(context());
}

vorsk::ValueRefBase<vorsk::StringValue> SystemGeneratorVORSK::getBlockType(componentType type) {
  // A type that was not entered yields a default-made reference, and the lookup adds that entry to
  // the map. The caller has to test valid() before using the result, as setupUnitBlock does.
  return m_blockTypes[type];
}

// ---------------------------------------------------------------- generation

void SystemGeneratorVORSK::setupLanguageOptions(vorsk::Design& design) {
  // Code 0 selects VHDL and code 1 Verilog; any other value is reported as a restriction instead
  // of falling back to a default language.
  if (m_settings->language == 0)
    set(design, vorsk::A_GENERATE_LANGUAGE, str("VHDL"));
  else if (m_settings->language == 1)
    set(design, vorsk::A_GENERATE_LANGUAGE, str("VERILOG"));
  else
    ARITHFORGE_RESTRICTION(nullptr, "Unsupported generation language selected");
}

void SystemGeneratorVORSK::setupOutputPathOption(vorsk::Design& design) {
  set(design, vorsk::A_GENERATE_OUTPUT_PATH, str("./" + getUnitName()));
}

void SystemGeneratorVORSK::setupOutputModeOptions(vorsk::Model& model) {
  set(model, vorsk::A_SYNTH_OUTPUT_MODE, vorsk::A_SYNTH_OUTPUT_HDL_ROOT);
  set(model, vorsk::A_SYNTH_ATB_STM_FILE_MODE, vorsk::A_SYNTH_ATB_STM_FILE_MODE_BINARY);
}

void SystemGeneratorVORSK::setupClockAndResetOptions(vorsk::Model& model) {
  set(model, vorsk::A_SYNTH_CLOCK_NAME, str("clk"));
  set(model, vorsk::A_SYNTH_CLOCK_FREQ, num(static_cast<double>(m_settings->target->frequency)));
  set(model, vorsk::A_SYNTH_RESET_NAME, str("reset"));
  // The attribute is written for a combinatorial run alone; otherwise the model carries no such
  // entry, rather than one set to false. The hard floating-point attribute in setupModelOptions
  // differs, being written as true or false in both cases.
  if (m_settings->combinatorial) set(model, vorsk::A_SYNTH_COMBINATORIAL, vorsk::A_TRUE);
  set(model, vorsk::A_SYNTH_RESET_ACTIVE_MODE, vorsk::A_SYNTH_RESET_ACTIVE_HIGH);
}

void SystemGeneratorVORSK::setupDeviceOptions(vorsk::Model& model) {
  // Both the target and its device are dereferenced without a test, so the settings must name a
  // target with a device before generate() is called.
  const DeviceSpec& device = *m_settings->target->device;
  set(model, vorsk::A_SYNTH_DEVICE_FAMILY, str(device.family));
  set(model, vorsk::A_SYNTH_DEVICE_SPEED_GRADE, str(device.speedGrade));
  set(model, vorsk::A_SYNTH_DEVICE_PART, str(device.part));
}

void SystemGeneratorVORSK::setupModelOptions(vorsk::Model& model) {
  setupOutputModeOptions(model);
  setupClockAndResetOptions(model);
  setupDeviceOptions(model);
  set(model, vorsk::A_SYNTH_DEVICE_ENABLE_HARDFP, m_settings->enableHardFP ? vorsk::A_TRUE : vorsk::A_FALSE);
}

// The steps depend on each other: the design and its options come first, then the model with its
// blocks, then the design file, then the generation, and last the bench and its vectors. Building
// the blocks also creates the bit-accurate model, where the unit has one, so populateStimulusFiles
// must come after setupSingleUnitModelDesign.
void SystemGeneratorVORSK::generate(TestingOptions& testing) {
  vorsk::XMLServices xml;
  std::ostringstream text;
  // The generator owns the design through this raw pointer and deletes it in the destructor, after
  // the signals made on its wires.
  m_design = new vorsk::Design(context());
  requireMathematicalFunctions();
  setupLanguageOptions(*m_design);
  setupOutputPathOption(*m_design);
  m_model = vorsk::Model::create(*m_design, getUnitName());
  setupModelOptions(*m_model);
  setupSingleUnitModelDesign(*m_model, testing);

  // The text is taken before the test-bench attributes below are set, so the file describes the
  // design without them. The generation itself is handed the design object, which by then does
  // carry them.
  xml.toXML(text, *m_design);
  // The design file is written whole or not at all; a failure ends the run
  // naming the file and the reason.
  if (const std::optional<util::files::WriteFailure> failure = util::files::writeWholeFile(kDesignFile, text.str()))
    OSRLA_showErrorMessage(failure->opening ? "MQX_FILE_OPEN" : "MQX_FILE_WRITE",
                           {{"model", getUnitName()}, {"file", kDesignFile}, {"reason", failure->reason}});

  set(*m_model, vorsk::A_SYNTH_ATB_UNIT_RIGUROUS_TESTING, vorsk::A_TRUE);
  if (testing.subnormals) set(*m_model, vorsk::A_SYNTH_ATB_SUBNORMALS, vorsk::A_TRUE);
  // The bounds become one tuple of doubles, still in the order of the unit's outputs. The
  // generated model's own copy is rearranged further down, once its output order is known.
  std::vector<vorsk::PureValueRef> ulps;
  for (float e : testing.errors) ulps.push_back(num(static_cast<double>(e)));
  set(*m_model, vorsk::A_SYNTH_ATB_UNIT_ULP_VALUES,
      vorsk::PureValueRef(vorsk::PureTupleValue::get(ulps, context())));

  vorsk::CModelDatabaseHandle handle = vorsk::runVorskGeneration(*m_design);
  CModel* cmodel = handle.getCModel(m_model);
  if (!cmodel) ARITHFORGE_RESTRICTION("cmodel != NULL", nullptr);
  // The generated model orders its outputs by their names; the test vectors
  // follow its order.
  m_outputOrder.clear();
  // Builds m_outputOrder, where entry i is the unit's index of the generated model's output i.
  // Without a database or a core entry it stays empty, which later code reads as the unit's own
  // order.
  if (mqx::ModelDatabase* database = handle.database())
    if (mqx::GeneratedCore* core = database->core(database->indexOf(m_model))) {
      const PortSpecList outputs = m_unitSpec->getOutputs();
      for (const mqx::GeneratedCore::InterfacePoint& point : core->outputs) {
        // Names are the link between the two orders. If the unit lists its outputs as s, c and the
        // generated core lists c, s, the matches are 1 and then 0, so m_outputOrder becomes {1,
        // 0}.
        const std::string name = mqx::kitNameText(point.name);
        for (std::size_t k = 0; k < outputs.size(); ++k)
          if (outputs[k].name == name) m_outputOrder.push_back(k);
      }
      // An unmatched or repeated name makes the count differ from the number of outputs. A partial
      // order would pair vectors and bounds with the wrong outputs, so it is dropped whole and the
      // unit's order applies.
      if (m_outputOrder.size() != outputs.size()) m_outputOrder.clear();
      // The bench reads one error bound per output of the generated model,
      // in its order; the run's bounds are in the unit's order.
      if (!m_outputOrder.empty() && core->options) {
        std::vector<float>& bounds = core->options->errors;
        // Works on a copy because testing must stay in the unit's order: populateStimulusFiles
        // applies the same reordering again for the vectors. The list is completed first, since
        // the loop below indexes it by output number. With bounds {0.5, 1.0} and order {1, 0}, the
        // bench gets {1.0, 0.5}.
        TestingOptions ordered = testing;
        ordered.completeErrors(outputs.size());
        bounds.clear();
        for (std::size_t k : m_outputOrder) bounds.push_back(ordered.errors[k]);
      }
    }
  // The latency is needed beyond the printed line: it is passed on to populateStimulusFiles, so
  // that the vectors fit the pipeline of the generated core.
  const int latency = cmodel->inputToOutputLatency(true);
  if (cmodel->getOptionValue(CSynthSingleEntity::optionSplitOutputPorts) == 0)
    std::printf("The pipeline depth of the block is %d cycle(s)\n", latency);
  // Without test cases the run writes the core and its design only: a
  // bench of no vectors would end in a failure.
  int count = 0;
  if (testing.testCount > 0) {
    // The generation layer makes a stimulus folder below the output folder
    // for the bench; this flow writes its vectors beside the bench, so a
    // folder made here and left empty goes again.
    const std::filesystem::path stimulusFolder =
        std::filesystem::path(cmodel->GetOutputDirectory()) / cmodel->GetSTMFileBaseName();
    // With an error code the filesystem queries report failure as false instead of throwing. A
    // folder that was not created therefore also fails the emptiness test below and is left out of
    // the removal.
    std::error_code error;
    // This has to be asked before the bench is written, because afterwards a folder made by this
    // run looks the same as an older one. A folder that was there before is kept even when it is
    // empty.
    const bool existed = std::filesystem::exists(stimulusFolder, error);
    cmodel->WriteAutomaticKitcoreTestBench();
    // The bench is renamed into place here: a failure ends the run.
    cmodel->CloseTestbenchHandles();
    if (!existed && std::filesystem::is_empty(stimulusFolder, error)) std::filesystem::remove(stimulusFolder, error);
    // Runs after the bench is closed and still before the handle releases its models. The count
    // stays 0 when no test cases were asked for.
    count = populateStimulusFiles(*m_model, latency, testing);
  }
  std::printf("Should have generated %d tests \n", count);
  // Comes last because cmodel, the database and the core's options are all reached through this
  // handle. Nothing after this line may use them.
  handle.releaseCModels();
}

// The testing options are taken by value because their error bounds may be rearranged below, and
// the caller's copy has to keep the unit's order.
int SystemGeneratorVORSK::populateStimulusFiles(vorsk::Model&, int latency, TestingOptions testing) {
  // The model is set by setupTreeBlock or setupCoreDecomposition. A unit built as a plain block of
  // the kit gets none from setupUnitBlock, so that route ends here with no vectors written.
  if (!m_testModel) {
    std::printf("Run the system generation first\n");
    return 0;
  }
  const PortSpecList inputs = m_unitSpec->getInputs();
  PortSpecList outputs = m_unitSpec->getOutputs();
  const std::string name = m_unitSpec->name;
  // The bit-accurate model's subnormal support follows the run.
  if (testing.subnormals) m_testModel->m_interfaceFlag = true;
  bool reordered = false;
  // An empty order and an identity order such as {0, 1} both count as not reordered and use the
  // model directly. One displaced entry, as in {1, 0}, is enough to need the adapter.
  for (std::size_t k = 0; k < m_outputOrder.size(); ++k) reordered = reordered || m_outputOrder[k] != k;
  if (!reordered) return populateStmFilesFP(m_testModel, name, inputs, outputs, latency, testing);
  PortSpecList generatedOrder;
  std::vector<float> errors;
  // Completed before the loop, which reads one bound for each entry of the order by its unit
  // index. Ports and bounds are then rearranged together, so that output k of the adapter, its
  // port and its bound all mean the same output.
  testing.completeErrors(outputs.size());
  for (std::size_t k : m_outputOrder) {
    generatedOrder.push_back(outputs[k]);
    errors.push_back(testing.errors[k]);
  }
  testing.errors = errors;
  ReorderedOutputs model(m_testModel, m_outputOrder);
  return populateStmFilesFP(&model, name, inputs, generatedOrder, latency, testing);
}

// ---------------------------------------------------------------- the design builder

InterfaceWires* SystemGeneratorVORSK::keep(InterfaceWires* wires) {
  // Takes ownership of a wire set and hands the same pointer back, so a builder can return it
  // directly. The sets live until the destructor clears the list, which lets later steps hold
  // plain pointers and references to them.
  m_wireSets.emplace_back(wires);
  return wires;
}

void SystemGeneratorVORSK::pushOption(vorsk::FunctionGenerationOption* option) {
  // The object is stored twice on purpose: m_optionObjects owns it, while m_generationOptions is
  // the plain list given to decomposeKernel. Options reach the core in the order they were pushed.
  m_optionObjects.emplace_back(option);
  m_generationOptions.push_back(option);
}

// Builds the chain from the input block through xIn, the unit and xOut to the output block, each
// step taking the wires of the one before. Valid and channel bypass the unit: xOut gets them
// straight from the wires of xIn.
void SystemGeneratorVORSK::setupSingleUnitModelDesign(vorsk::Model& model, TestingOptions& testing) {
  vorsk::Block* inBlock = setupInputBlock(model);
  InterfaceWires* inputWires = setupInputWires(model, *inBlock);
  setupInputTypePins(model, *inputWires);
  vorsk::Block* xIn = setupChannelInBlock(model, *inputWires);
  InterfaceWires* unitInputs = setupChannelInWires(model, *xIn);
  InterfaceWires* unitOutputs = nullptr;
  // Trees are tested before the unit mode, so a tree is built as a block of the kit whichever mode
  // is set, with its bit-accurate model alongside.
  if (isKitFlowTree(m_unitSpec->type)) {
    unitOutputs = setupTreeBlock(model, *unitInputs, testing);
  } else if (m_settings->unitMode == 0) {
    vorsk::Block* unit = setupUnitBlock(model, *unitInputs, testing);
    unitOutputs = setupUnitOutputWires(model, *unit);
  } else if (m_settings->unitMode == 1) {
    unitOutputs = setupCoreDecomposition(model, *unitInputs, testing);
  } else {
    ARITHFORGE_RESTRICTION(nullptr, "Code should be unreachable");
  }
  // Has to run before xOut is connected, because it swaps wires inside unitOutputs. Run later,
  // xOut would already be wired to the unquieted results.
  quietNaNOutputs(model, *unitOutputs, testing);
  vorsk::Block* xOut = setupChannelOutBlock(model, *unitInputs, *unitOutputs);
  InterfaceWires* outputWires = setupChannelOutWires(model, *xOut);
  setupOutputBlock(model, *outputWires);
}

void SystemGeneratorVORSK::quietNaNOutputs(vorsk::Model& model, InterfaceWires& unitOutputs,
                                            const TestingOptions& testing) {
  const PortSpecList outputs = m_unitSpec->getOutputs();
  // Remembers how long the signal registry is, so that what is added from here on can be told from
  // older signals and taken over for release at the end.
  const std::size_t first = SignalManager::createdSignals.size();
  for (std::size_t k = 0; k < outputs.size() && k < unitOutputs.m_wires.size(); ++k) {
    if (!quietsNaNsOf(outputs, k, testing)) continue;
    auto* result = new vorsk::Signal(&model, unitOutputs.m_wires[k], outputs[k].type, outputs[k].name + "Result",
                                     m_unitSpec->name);
    vorsk::Signal* quiet = quietNaN(result, nullptr, outputs[k].name + "Quiet");
    // quietNaN returns a signal, but the interface sets hold wires, so its connection must be a
    // Wire. The wire then takes the old one's place in the set, and setupChannelOutBlock picks it
    // up without knowing about the change.
    auto* wire = dynamic_cast<vorsk::Wire*>(quiet->getConnection());
    if (!wire) ARITHFORGE_RESTRICTION("wire!=NULL", nullptr);
    unitOutputs.m_wires[k] = wire;
  }
  const std::vector<vorsk::Signal*>& all = SignalManager::createdSignals;
  // Takes over the signals made directly in this method and those made inside quietNaN alike. The
  // destructor deletes them.
  for (std::size_t k = first; k < all.size(); ++k) m_signals.push_back(all[k]);
}

vorsk::Block* SystemGeneratorVORSK::setupInputBlock(vorsk::Model& model) {
  return typedBlock(model, "inBlock", vorsk::A_INPUT_BLOCK);
}

InterfaceWires* SystemGeneratorVORSK::setupInputWires(vorsk::Model&, vorsk::Block& inBlock) {
  // Interface style 0 is the one with channel and valid wires. Without it, or without an enable,
  // the matching pointers stay null and wireSet picks a class that does not take them.
  const bool chanValid = m_settings->interfaceStyle == 0;
  const bool enable = hasEnable(*m_unitSpec);
  vorsk::Wire *valid = nullptr, *channel = nullptr, *en = nullptr;
  if (chanValid) {
    valid = vorsk::Wire::create(inBlock, "xIn_v");
    channel = vorsk::Wire::create(inBlock, "xIn_c");
  }
  if (enable) en = vorsk::Wire::create(inBlock, "en");
  std::vector<vorsk::Wire*> data;
  // The wires are named after the unit's ports and kept in port order. The later steps find data
  // wires by that position alone.
  for (const PortSpec& port : m_unitSpec->getInputs()) data.push_back(vorsk::Wire::create(inBlock, port.name));
  return keep(wireSet(chanValid, enable, valid, channel, en, std::move(data)));
}

void SystemGeneratorVORSK::setupInputTypePins(vorsk::Model& model, InterfaceWires& wires) {
  // A type pin is a block that carries a type attribute and has the wire to be typed on its input
  // 0. This is how the input block's wires, which are created by name alone, get their formats.
  auto pin = [&](const std::string& name, const vorsk::NumTypeSpec& type, vorsk::Wire* wire) {
    vorsk::Block* block = typedBlock(model, name, vorsk::A_TYPE_PIN_BLOCK);
    set(*block, vorsk::A_TYPE_PIN_TYPE, type.toValue(context()));
    connect(*block, 0, wire);
  };
  if (auto* cv = dynamic_cast<ChanValidInterfaceWires*>(&wires); cv && m_settings->interfaceStyle == 0) {
    // Valid is one unsigned bit and channel eight, each without fraction bits.
    pin("validTypePin", vorsk::NumTypeSpec::ufixed(1, 0), cv->m_valid);
    pin("channelTypePin", vorsk::NumTypeSpec::ufixed(8, 0), cv->m_channel);
  }
  if (auto* ew = dynamic_cast<EnableInterfaceWires*>(&wires); ew && hasEnable(*m_unitSpec))
    pin("enableTypePin", vorsk::NumTypeSpec::ufixed(1, 0), ew->m_enable);
  const PortSpecList inputs = m_unitSpec->getInputs();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // The buffer is large enough for any index: the prefix has 11 characters, an int needs at most
    // 11 more, and one goes to the terminator, 23 in all.
    char name[32];
    std::snprintf(name, sizeof name, "dataTypePin%d", static_cast<int>(i));
    const vorsk::Type* type = inputs[i].type;
    vorsk::NumTypeSpec spec;
    // The FPLib test stands ahead of the FloatingPoint one, so such a port gets the FPLib form
    // whatever the second cast would say. The argument orders vary: the float forms take fraction
    // before exponent, so exponent 8 and fraction 23 are passed as (23, 8). The fixed form takes
    // integer bits, so width 16 with fraction 10 becomes 6 and 10.
    if (auto* lib = dynamic_cast<const vorsk::FPLib*>(type))
      spec = vorsk::NumTypeSpec::sfloatFPLib(static_cast<int>(lib->frac()), static_cast<int>(lib->exp()));
    else if (auto* fp = dynamic_cast<const vorsk::FloatingPoint*>(type))
      spec = vorsk::NumTypeSpec::sfloatIEEE(static_cast<int>(fp->frac()), static_cast<int>(fp->exp()));
    else if (auto* fx = dynamic_cast<const vorsk::FixedPoint*>(type))
      spec = vorsk::NumTypeSpec::fixed(fx->sign(), fx->width() - fx->fraction(), fx->fraction());
    else
      ARITHFORGE_RESTRICTION(nullptr, "Code should be unreachable");
    pin(name, spec, wires.m_wires.at(i));
  }
}

vorsk::Block* SystemGeneratorVORSK::setupChannelInBlock(vorsk::Model& model, InterfaceWires& wires) {
  vorsk::Block* xIn = nullptr;
  if (m_settings->interfaceStyle == 0) {
    xIn = typedBlock(model, "xIn", vorsk::A_CHANNEL_IN_BLOCK);
    // The reference cast throws std::bad_cast if the set is of another class. It holds because
    // setupInputWires chose the class by the same interface style.
    auto& cv = dynamic_cast<ChanValidInterfaceWires&>(wires);
    connect(*xIn, key(vorsk::A_PORT_VALID), cv.m_valid);
    connect(*xIn, key(vorsk::A_PORT_CHANNEL), cv.m_channel);
  } else {
    xIn = typedBlock(model, "xIn", vorsk::A_SIGNAL_IN_BLOCK);
  }
  // An enable takes input 0 and moves the data up by one: inputs a and b sit at 1 and 2 with an
  // enable, at 0 and 1 without. setupChannelInWires numbers the block's outputs in the same way,
  // and the two must be changed together.
  int first = 0;
  if (hasEnable(*m_unitSpec)) {
    connect(*xIn, 0, dynamic_cast<EnableInterfaceWires&>(wires).m_enable);
    first = 1;
  }
  for (std::size_t i = 0; i < wires.m_wires.size(); ++i) connect(*xIn, first + static_cast<int>(i), wires.m_wires[i]);
  return xIn;
}

InterfaceWires* SystemGeneratorVORSK::setupChannelInWires(vorsk::Model&, vorsk::Block& xIn) {
  const bool chanValid = m_settings->interfaceStyle == 0;
  const bool enable = hasEnable(*m_unitSpec);
  vorsk::Wire *valid = nullptr, *channel = nullptr, *en = nullptr;
  if (chanValid) {
    valid = vorsk::Wire::create(xIn, key(vorsk::A_WIRE_VALID));
    channel = vorsk::Wire::create(xIn, key(vorsk::A_WIRE_CHANNEL));
  }
  int first = 0;
  if (enable) {
    // Output 0 is the enable that entered at input 0 in setupChannelInBlock. The data wires start
    // after it, so data wire i of this set carries input port i in both cases.
    en = vorsk::Wire::create(xIn, num(0));
    first = 1;
  }
  std::vector<vorsk::Wire*> data;
  const std::size_t n = m_unitSpec->getInputs().size();
  for (std::size_t i = 0; i < n; ++i) data.push_back(vorsk::Wire::create(xIn, num(first + static_cast<int>(i))));
  return keep(wireSet(chanValid, enable, valid, channel, en, std::move(data)));
}

vorsk::Block* SystemGeneratorVORSK::setupUnitBlock(vorsk::Model& model, InterfaceWires& unitInputs,
                                                   TestingOptions& testing) {
  // The block type follows testing.component, not the type in the unit's specification. That is
  // why setupTreeBlock passes a copy of the options with its own type filled in.
  const vorsk::ValueRefBase<vorsk::StringValue> blockType = getBlockType(testing.component);
  // A component type without a block type would give a block nothing can
  // generate.
  if (!blockType.valid())
    ARITHFORGE_RESTRICTION("blockType.valid()",
                           ("Operator " + operatorNameOf(testing.component) + " has no block type of the design kit")
                               .c_str());
  // The unit's block bears the model's name, which generate() took from getUnitName().
  vorsk::Block* unit = vorsk::Block::create(model, model.getName());
  unit->setParam(key(vorsk::A_BLOCK_TYPE), vorsk::ValueRefBase<vorsk::Value>(vorsk::PureValueRef(blockType)));
  int first = 0;
  if (hasEnable(*m_unitSpec)) {
    connect(*unit, 0, dynamic_cast<EnableInterfaceWires&>(unitInputs).m_enable);
    first = 1;
  }
  // A copy, so that the exchange of operands below stays local and the set passed in keeps its
  // port order.
  std::vector<vorsk::Wire*> data = unitInputs.m_wires;
  // Less-or-equal and greater-than are the mirrored comparators: a <= b is
  // b >= a, a > b is b < a.
  if ((testing.component == kitComparisonCode(-1) || testing.component == kitComparisonCode(2)) && data.size() == 2)
    std::swap(data[0], data[1]);
  for (std::size_t i = 0; i < data.size(); ++i) connect(*unit, first + static_cast<int>(i), data[i]);
  return unit;
}

InterfaceWires* SystemGeneratorVORSK::setupTreeBlock(vorsk::Model& model, InterfaceWires& unitInputs,
                                                     TestingOptions& testing) {
  const componentType type = m_unitSpec->type;
  // The caller's options stay untouched; the copy exists to make setupUnitBlock look up the tree's
  // own block type.
  TestingOptions asOperator = testing;
  asOperator.component = type;
  vorsk::Block* unit = setupUnitBlock(model, unitInputs, asOperator);
  const bool fpc = type == kKitFPCAdderTree;
  // The FPC form renormalises every fourth level, as the classic flow's.
  constexpr int kPeriod = 4;
  // The same period goes to the block here and to the bit-accurate model below. If the two
  // differed, the model would renormalise at other levels than the hardware and the expected
  // results could disagree.
  if (fpc) set(*unit, vorsk::A_FPC_NORM_THRESHOLD, num(kPeriod));
  const PortSpecList inputs = m_unitSpec->getInputs();
  // The format of the first input stands for all inputs of the tree. An empty port list gives a
  // null format and ends in the same restriction as an input that is not floating point.
  const auto* format = inputs.empty() ? nullptr : dynamic_cast<const vorsk::FloatingPoint*>(inputs[0].type);
  if (!format) ARITHFORGE_RESTRICTION("format != NULL", "a tree's inputs are floating point");
  const unsigned wE = format->exp(), wF = format->frac();
  const int n = static_cast<int>(inputs.size());
  DecomposeMathFunc* core = fpc ? static_cast<DecomposeMathFunc*>(new DMFloatFPCAdderTree(wE, wF, n, 0, kPeriod))
                                : new DMFloatFPCIEEEAdderTree(wE, wF, n, 0);
  // m_cores owns the model and m_testModel only points to it. dUnit is not set, since the tree's
  // hardware comes from the kit's block and no datapath is decomposed here.
  m_cores.emplace_back(core);
  m_testModel = core;
  return setupUnitOutputWires(model, *unit);
}

InterfaceWires* SystemGeneratorVORSK::setupUnitOutputWires(vorsk::Model&, vorsk::Block& unit) {
  const std::size_t n = m_unitSpec->getOutputs().size();
  std::vector<vorsk::Wire*> wires;
  // One or two outputs use the named wires of a primitive block, the second being the auxiliary
  // one. From three on the wires are numbered from 0. Either way wire k of the set belongs to
  // output port k.
  if (n == 1) {
    wires.push_back(vorsk::Wire::create(unit, key(vorsk::A_PRIM_WIRE_OUT)));
  } else if (n == 2) {
    wires.push_back(vorsk::Wire::create(unit, key(vorsk::A_PRIM_WIRE_OUT)));
    wires.push_back(vorsk::Wire::create(unit, key(vorsk::A_PRIM_WIRE_AUX)));
  } else {
    for (std::size_t k = 0; k < n; ++k) wires.push_back(vorsk::Wire::create(unit, num(static_cast<int>(k))));
  }
  return keep(new InterfaceWires(std::move(wires)));
}

vorsk::Block* SystemGeneratorVORSK::setupChannelOutBlock(vorsk::Model& model, InterfaceWires& unitInputs,
                                                         InterfaceWires& unitOutputs) {
  vorsk::Block* xOut = nullptr;
  if (m_settings->interfaceStyle == 0) {
    xOut = typedBlock(model, "xOut", vorsk::A_CHANNEL_OUT_BLOCK);
    // These are the wires that left xIn, not outputs of the unit. The set passed as unitInputs
    // must therefore be the one from setupChannelInWires.
    auto& cv = dynamic_cast<ChanValidInterfaceWires&>(unitInputs);
    connect(*xOut, key(vorsk::A_PORT_VALID), cv.m_valid);
    connect(*xOut, key(vorsk::A_PORT_CHANNEL), cv.m_channel);
  } else {
    xOut = typedBlock(model, "xOut", vorsk::A_SIGNAL_OUT_BLOCK);
  }
  for (std::size_t k = 0; k < unitOutputs.m_wires.size(); ++k)
    connect(*xOut, static_cast<int>(k), unitOutputs.m_wires[k]);
  return xOut;
}

InterfaceWires* SystemGeneratorVORSK::setupChannelOutWires(vorsk::Model&, vorsk::Block& xOut) {
  const bool chanValid = m_settings->interfaceStyle == 0;
  vorsk::Wire *valid = nullptr, *channel = nullptr;
  if (chanValid) {
    valid = vorsk::Wire::create(xOut, key(vorsk::A_WIRE_VALID));
    channel = vorsk::Wire::create(xOut, key(vorsk::A_WIRE_CHANNEL));
  }
  std::vector<vorsk::Wire*> data;
  const std::size_t n = m_unitSpec->getOutputs().size();
  for (std::size_t k = 0; k < n; ++k) data.push_back(vorsk::Wire::create(xOut, num(static_cast<int>(k))));
  // The enable ends at the unit, so the switch is false here and the set is either the channel and
  // valid class or the plain one. setupOutputBlock relies on the first when the interface style is
  // 0.
  return keep(wireSet(chanValid, false, valid, channel, nullptr, std::move(data)));
}

void SystemGeneratorVORSK::setupOutputBlock(vorsk::Model& model, InterfaceWires& wires) {
  vorsk::Block* out = typedBlock(model, "outputBlock", vorsk::A_OUTPUT_BLOCK);
  if (m_settings->interfaceStyle == 0) {
    auto& cv = dynamic_cast<ChanValidInterfaceWires&>(wires);
    // The output block's inputs are keyed by name rather than by number, so xOut_v, xOut_c and the
    // unit's output names become its ports. An output called by one of the first two names would
    // collide with them.
    connect(*out, str("xOut_v"), cv.m_valid);
    connect(*out, str("xOut_c"), cv.m_channel);
  }
  const PortSpecList outputs = m_unitSpec->getOutputs();
  for (std::size_t k = 0; k < outputs.size() && k < wires.m_wires.size(); ++k)
    connect(*out, str(outputs[k].name), wires.m_wires[k]);
}

std::vector<vorsk::Signal*> SystemGeneratorVORSK::setupInputSignalVector(vorsk::Model& model,
                                                                         InterfaceWires& unitInputs) {
  std::vector<vorsk::Signal*> signals;
  const PortSpecList inputs = m_unitSpec->getInputs();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const vorsk::Type* type = inputs[i].type;
    // Each signal gets a fresh type of the same format, owned by m_types, instead of a pointer
    // into the unit's port list. The constructors take exponent before fraction, and for fixed
    // point the full width, unlike the type pin forms.
    vorsk::Type* made = nullptr;
    if (auto* lib = dynamic_cast<const vorsk::FPLib*>(type))
      made = new vorsk::FPLib(lib->exp(), lib->frac());
    else if (auto* fp = dynamic_cast<const vorsk::FloatingPoint*>(type))
      made = new vorsk::FloatingPoint(fp->exp(), fp->frac());
    else if (auto* fx = dynamic_cast<const vorsk::FixedPoint*>(type))
      made = new vorsk::FixedPoint(fx->width(), fx->fraction(), fx->sign());
    else
      ARITHFORGE_RESTRICTION(nullptr, "Error in signal type during input signal vector creation;");
    m_types.emplace_back(made);
    auto* signal = new vorsk::Signal(&model, unitInputs.m_wires.at(i), made, inputs[i].name, m_unitSpec->name);
    // Recorded by hand for release. The caller notes the length of the registry after this call,
    // so these signals are not collected a second time with those of the datapath.
    m_signals.push_back(signal);
    signals.push_back(signal);
  }
  return signals;
}

// ---------------------------------------------------------------- the core decomposition

InterfaceWires* SystemGeneratorVORSK::setupCoreDecomposition(vorsk::Model& model, InterfaceWires& unitInputs,
                                                             TestingOptions& testing) {
  using namespace vorsk;
  const componentType type = m_unitSpec->type;
  const std::string name = operatorNameOf(type);
  const PortSpecList inputs = m_unitSpec->getInputs();
  const PortSpecList outputs = m_unitSpec->getOutputs();
  const std::vector<std::string> texts = m_unitSpec->getParameters();
  std::vector<int> p;
  for (std::int32_t v : parseIntParameters(texts)) p.push_back(v);

  // 1: the dummy parent model of the generation layer's units.
  m_dummyOptions = std::make_unique<CModelOptions>(true);
  // The dummy model gives the layer's adders and multipliers a parent and reads the options object
  // made just before. The options must outlive it, which is why the destructor resets the model
  // first.
  m_dummyModel = std::make_unique<CSynth>(m_dummyOptions.get(), "dummyModel");

  // 2: the operator's arguments and leading options.
  CoreArgs args;
  args.p = p;
  // The arguments are gathered before any core is made, because the make functions of the operator
  // table get this struct and nothing else.
  args.faithful = testing.faithful;
  // The operator's own format: its first floating-point input, or the
  // output of the conversion from fixed point.
  const PortSpecList& formatPorts = type == 10 ? outputs : inputs;
  for (const PortSpec& port : formatPorts)
    if (auto* fp = dynamic_cast<const FloatingPoint*>(port.type)) {
      // The first floating-point port decides, and the search ends there. If no port is floating
      // point, the widths keep the values a new CoreArgs starts with.
      args.wE = fp->exp();
      args.wF = fp->frac();
      break;
    }
  if (inputs.size() > 1)
    if (auto* fx = dynamic_cast<const FixedPoint*>(inputs[1].type)) args.integerWidth = fx->width();
  if (type == 10 || type == 17 || type == 18) {
    // For these types the result format is sent as an option of its own. at(0) throws when the
    // unit has no output, and an output of another kind of type gives a null pointer and a
    // restriction.
    auto* fpOutType = dynamic_cast<FloatingPoint*>(outputs.at(0).type);
    if (!fpOutType) ARITHFORGE_RESTRICTION("fpOutType!=NULL", nullptr);
    functionGenerationOptionOutFPType value;
    value.exponentWidth = static_cast<std::int32_t>(fpOutType->exp());
    value.fractionWidth = static_cast<std::int32_t>(fpOutType->frac());
    pushOption(new FunctionGenerationOptionValue<functionGenerationOptionOutFPType>(FUNC_GEN_OPT_OUT_FP_TYPE, value));
  }
  if (type == 11 || type == 12) {
    auto* fxpOutType = dynamic_cast<FixedPoint*>(outputs.at(0).type);
    if (!fxpOutType) ARITHFORGE_RESTRICTION("fxpOutType!=NULL", nullptr);
    functionGenerationOptionOutFXPType value;
    value.width = fxpOutType->width();
    value.fraction = fxpOutType->fraction();
    value.sign = fxpOutType->sign() ? 1 : 0;
    pushOption(new FunctionGenerationOptionValue<functionGenerationOptionOutFXPType>(FUNC_GEN_OPT_OUT_FXP_TYPE, value));
    // The rounding type for these conversions is the operator's parameter at index 5 and is passed
    // on as it stands.
    pushOption(new FunctionGenerationOptionValue<int>(FUNC_GEN_OPT_FPTOFXP_RND_TYPE, args.param(5)));
  }

  // 3: the two core objects and the operator's own keys.
  const int wE = static_cast<int>(args.wE), wF = static_cast<int>(args.wF);
  // The layer's units read their ports' formats: those of the operator.
  auto formatUnit = [&](CFuncUnit* unit, std::vector<int> inPorts) {
    // Pairs the k-th entry of inPorts with the k-th input port of the operator, stopping at the
    // shorter list. Ports that are not floating point are passed over, leaving the unit's own
    // setting in place.
    for (std::size_t k = 0; k < inPorts.size() && k < inputs.size(); ++k)
      if (auto* fp = dynamic_cast<const FloatingPoint*>(inputs[k].type))
        unit->getInPort(inPorts[k])->setIEEE(static_cast<int>(fp->exp()), static_cast<int>(fp->frac()));
    if (auto* fp = dynamic_cast<const FloatingPoint*>(outputs.at(0).type))
      unit->getOutPort(0)->setIEEE(static_cast<int>(fp->exp()), static_cast<int>(fp->frac()));
  };
  if (type == 15) {
    // Two separate objects are made with equal arguments: one computes the expected values for the
    // vectors, the other builds the datapath. Both belong to the dummy model, so they are not
    // added to m_cores, which would release them a second time.
    auto* test = new CFloatAdd(m_dummyModel.get(), "dummy", wE, wF, 2, testing.faithful, testing.faithful ? 0 : 1, 0,
                               false, false);
    auto* kernel = new CFloatAdd(m_dummyModel.get(), "dummy", wE, wF, 2, testing.faithful, testing.faithful ? 0 : 1,
                                 0, false, false);
    m_testModel = test;
    dUnit = kernel;
    pushOption(new FunctionGenerationOptionValue<FunctionGenerationOptionFPAddTypes>(FUNC_GEN_OPT_ADD_ARCHITECTURE,
                                                                                       FUNC_GEN_ADD_SINGLE_PATH));
  } else if (type == 16) {
    // Here the tie rule, the architecture and the degrade switch come from the operator's
    // parameters 2, 3 and 4. The same values go into both constructors and into the options, so
    // the model and the datapath describe the same adder. For example, architecture 0 asks for a
    // single path and 1 for a dual path.
    const int tieBreak = args.param(2), architecture = args.param(3);
    const bool degrade = args.param(4) == 1;
    m_testModel = new CFloatAdd(m_dummyModel.get(), "dummy", wE, wF, 2, testing.faithful, tieBreak, architecture,
                                degrade, false);
    dUnit = new CFloatAdd(m_dummyModel.get(), "dummy", wE, wF, 2, testing.faithful, tieBreak, architecture, degrade,
                          false);
    if (tieBreak != 0) pushOption(new FunctionGenerationOption(FUNC_GEN_OPT_TIE_BREAK_EVEN));
    pushOption(new FunctionGenerationOptionValue<FunctionGenerationOptionFPAddTypes>(
        FUNC_GEN_OPT_ADD_ARCHITECTURE, architecture != 0 ? FUNC_GEN_ADD_DUAL_PATH : FUNC_GEN_ADD_SINGLE_PATH));
    if (degrade) pushOption(new FunctionGenerationOption(FUNC_GEN_OPT_DEGRADE_ACCURACY));
  } else if (type == 17) {
    auto* test = new CFloatMult(m_dummyModel.get(), "dummy", wE, wF, 1, !testing.faithful, testing.faithful);
    auto* kernel = new CFloatMult(m_dummyModel.get(), "dummy", wE, wF, 2, !testing.faithful, testing.faithful);
    // Both objects need the port formats of the operator: the datapath to get its widths, the test
    // model to give results that match it.
    formatUnit(test, {CFloatUnit::I_A, CFloatUnit::I_B});
    formatUnit(kernel, {CFloatUnit::I_A, CFloatUnit::I_B});
    m_testModel = test;
    dUnit = kernel;
  } else if (type == 18) {
    const int tieRule = args.param(6);
    auto* test = new CFloatMult(m_dummyModel.get(), "dummy", wE, wF, 1, tieRule == 1, testing.faithful);
    auto* kernel = new CFloatMult(m_dummyModel.get(), "dummy", wE, wF, 1, tieRule == 1, testing.faithful);
    formatUnit(test, {CFloatUnit::I_A, CFloatUnit::I_B});
    formatUnit(kernel, {CFloatUnit::I_A, CFloatUnit::I_B});
    m_testModel = test;
    dUnit = kernel;
    if (tieRule != 0) pushOption(new FunctionGenerationOption(FUNC_GEN_OPT_TIE_BREAK_EVEN));
  } else if (const KitForm* row = coreRowOf(type)) {
    // The make function is called twice for two independent cores. They have no parent model, so
    // m_cores takes ownership of both.
    CFuncUnitFunctionInterface* test = row->make(args);
    CFuncUnitFunctionInterface* kernel = row->make(args);
    m_cores.emplace_back(test);
    m_cores.emplace_back(kernel);
    m_testModel = test;
    // The cast gives null when the core cannot decompose itself into a datapath. The check of step
    // 4 then stops the run before dUnit is used.
    dUnit = dynamic_cast<DMKernelDecomposition*>(kernel);
    // The six codes from 49 to 54 lie in the order of the comparison enumeration, so subtracting
    // 49 gives its value: code 51 becomes 2. Inserting a code or an enumerator in between would
    // break this.
    if (type >= 49 && type <= 54)
      pushOption(new FunctionGenerationOptionValue<FunctionGenerationOptionCmpTypes>(
          FUNC_GEN_OPT_CMPTYPE, static_cast<FunctionGenerationOptionCmpTypes>(type - 49)));
    if (type == 59) pushOption(new FunctionGenerationOption(FUNC_GEN_OPT_NO_RANGE_RED));
    if (type == 21) pushOption(new FunctionGenerationOption(FUNC_GEN_OPT_DIV_PANR));
    // The codes overlap on purpose across these two lines: 45 gets both the magnitude and the
    // greater option, 44 and 47 the magnitude alone, and 43 the greater one alone.
    if (type == 44 || type == 45 || type == 47) pushOption(new FunctionGenerationOption(FUNC_GEN_OPT_MAGNITUDE));
    if (type == 43 || type == 45) pushOption(new FunctionGenerationOption(FUNC_GEN_OPT_GREATER));
  }

  // 4: every operator has its row.
  if (!(m_testModel != nullptr && dUnit != nullptr)) ARITHFORGE_RESTRICTION("m_testModel!=NULL && dUnit!=NULL", nullptr);

  // A function core whose ports differ from the operator's row cannot be
  // driven by the unit's wires.
  if (auto* core = dynamic_cast<DecomposeMathFunc*>(m_testModel))
    if (core->countInputs() - 1 != static_cast<int>(inputs.size()) ||
        core->countOutputs() != static_cast<int>(outputs.size()))
      throw std::runtime_error("Operator '" + name + "' gives " + std::to_string(inputs.size()) + " input(s) and " +
                               std::to_string(outputs.size()) + " output(s), its core " + kitFlowCoreClass(type) +
                               " takes " + std::to_string(core->countInputs() - 1) + " and gives " +
                               std::to_string(core->countOutputs()) + ": the design-kit flow cannot build it");

  // 5: rounding and subnormals last.
  if (!testing.faithful) pushOption(new FunctionGenerationOption(FUNC_GEN_OPT_CORRECT_ROUNDING));
  if (testing.subnormals) pushOption(new FunctionGenerationOption(FUNC_GEN_OPT_SUBNORMALS));

  // 6-7: the input signals and the enable.
  std::vector<Signal*> is = setupInputSignalVector(model, unitInputs);
  // Stays null for a unit without an enable, and decomposeKernel is then called with that null
  // pointer.
  Signal* enable = nullptr;
  if (m_unitSpec->hasEnable != 0) {
    auto* eiw = dynamic_cast<EnableInterfaceWires*>(&unitInputs);
    if (!(eiw != nullptr)) ARITHFORGE_RESTRICTION("eiw!=NULL", nullptr);
    // The type goes into m_types before the signal is made, because the signal holds a plain
    // pointer to it. back() is valid here as nothing is added in between.
    m_types.emplace_back(new Unsigned(1));
    enable = new Signal(&model, eiw->m_enable, m_types.back().get(), "en", m_unitSpec->name);
    m_signals.push_back(enable);
  }

  // 8: the datapath; every signal it makes is the generator's to release.
  const std::size_t first = SignalManager::createdSignals.size();
  std::vector<Signal*> os;
  // Fills os with the result signals and builds the logic in between from the inputs, the enable
  // and the options. All options must have been pushed by now, since the list is read in this
  // call.
  dUnit->decomposeKernel(os, is, enable, m_generationOptions);
  const std::vector<Signal*>& all = SignalManager::createdSignals;
  // Collects what the decomposition added to the registry, from the length noted before the call.
  // The input signals and the enable were recorded earlier and lie before that mark.
  for (std::size_t k = first; k < all.size(); ++k) m_signals.push_back(all[k]);

  // 9: the unit's output wires, one per output port.
  if (os.size() < outputs.size())
    ARITHFORGE_RESTRICTION("os.size()>=outputs.size()",
                           ("The core of operator " + name + " gives " + std::to_string(os.size()) +
                            " output(s) for " + std::to_string(outputs.size()) + " output port(s)")
                               .c_str());
  std::vector<Wire*> wires;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    // Result k serves output port k, and results beyond the port count are left unused. The
    // channel-out block connects wires, so a result whose connection is something else cannot be
    // passed on and ends in a restriction.
    auto* ow = dynamic_cast<Wire*>(os[k]->getConnection());
    if (!(ow != nullptr)) ARITHFORGE_RESTRICTION("ow!=NULL", nullptr);
    wires.push_back(ow);
  }
  return keep(new InterfaceWires(std::move(wires)));
}

} // namespace cmdline
