#pragma once
// The generator of the core generator's design-kit flow: it places one unit
// in a one-model design of the design kit between an input and an output
// interface, writes the design as "somefile.xml", generates it through the
// kit's generation flow and, for a run with test cases, writes its automatic
// test bench and has the test-vector driver write the stimulus and response
// files.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cmd_tools/kit_flow_records.h"
#include "cmd_tools/testing_options.h"
#include "mqx_common/core_bases.h"
#include "mqx_common/port_spec.h"
#include "vorsk/refbase.h"
#include "vorsk/signal.h"
#include "vorsk/value.h"

class CModel;
class CModelOptions;

namespace vorsk {
class Block;
class Design;
class Model;
class StringValue;
class Wire;
} // namespace vorsk

namespace cmdline {

// A generator of one run. The owner destroys it through its concrete type.
class SystemGenerator {
public:
  virtual void generate(TestingOptions& testing) = 0;

protected:
  SystemGenerator() = default;
  SystemGenerator(const SystemGenerator&) = default;
  SystemGenerator& operator=(const SystemGenerator&) = default;
  ~SystemGenerator() = default;
};

// The wires of one interface: the data wires in port order. The wires
// belong to their kit model.
class InterfaceWires {
public:
  explicit InterfaceWires(std::vector<vorsk::Wire*> wires) : m_wires(std::move(wires)) {}
  virtual ~InterfaceWires() = default;
  std::vector<vorsk::Wire*> getWires() const { return m_wires; }

  std::vector<vorsk::Wire*> m_wires;
};

// With valid and channel wires.
class ChanValidInterfaceWires : public virtual InterfaceWires {
public:
  ChanValidInterfaceWires(vorsk::Wire* valid, vorsk::Wire* channel, std::vector<vorsk::Wire*> wires)
      : InterfaceWires(std::move(wires)), m_valid(valid), m_channel(channel) {}

  vorsk::Wire* m_valid;
  vorsk::Wire* m_channel;

protected:
  // For the class with an enable as well, which builds the shared part.
  ChanValidInterfaceWires(vorsk::Wire* valid, vorsk::Wire* channel) : InterfaceWires({}), m_valid(valid), m_channel(channel) {}
};

// With an enable wire.
class EnableInterfaceWires : public virtual InterfaceWires {
public:
  EnableInterfaceWires(vorsk::Wire* enable, std::vector<vorsk::Wire*> wires)
      : InterfaceWires(std::move(wires)), m_enable(enable) {}

  vorsk::Wire* m_enable;

protected:
  explicit EnableInterfaceWires(vorsk::Wire* enable) : InterfaceWires({}), m_enable(enable) {}
};

// With valid, channel and enable wires; one shared set of data wires.
class ChanValidEnableInterfaceWires : public ChanValidInterfaceWires, public EnableInterfaceWires {
public:
  ChanValidEnableInterfaceWires(vorsk::Wire* valid, vorsk::Wire* channel, vorsk::Wire* enable,
                                std::vector<vorsk::Wire*> wires)
      : InterfaceWires(std::move(wires)), ChanValidInterfaceWires(valid, channel), EnableInterfaceWires(enable) {}
};

// The kit-flow generator. It keeps the records it is given (not owned) and
// owns the design, the core objects, the dummy parent model of the
// generation layer's units, the interface wire sets, the signals and types
// the builder made and the option objects, all released when it is
// destroyed.
class SystemGeneratorVORSK : public SystemGenerator {
public:
  SystemGeneratorVORSK(UnitSpec* unitSpec, GenerationSettings* settings);
  ~SystemGeneratorVORSK();
  SystemGeneratorVORSK(const SystemGeneratorVORSK&) = delete;
  SystemGeneratorVORSK& operator=(const SystemGeneratorVORSK&) = delete;

  // The whole flow: the design with its parameters, the one-unit model,
  // "somefile.xml", generation, the pipeline-depth line, the test bench and
  // the test vectors when testing asks for test cases (none without), and
  // "Should have generated %d tests \n". Failures of the
  // kit passes, of generation and of the layer pass through as exceptions;
  // so does a file that cannot be written (the design file, the bench, the
  // vectors: the keyed errors MQX_FILE_OPEN and MQX_FILE_WRITE, or
  // TestVectorError, naming the file and the reason).
  void generate(TestingOptions& testing) override;

  std::string getUnitName() const { return m_unitSpec->name; }
  // The block type of the component type; an empty reference (and a new
  // empty entry) for one without.
  vorsk::ValueRefBase<vorsk::StringValue> getBlockType(componentType type);

  // The test vectors of the generated unit through the test-vector driver;
  // without a unit built by the design builder prints "Run the system
  // generation first\n" and gives 0.
  int populateStimulusFiles(vorsk::Model& model, int latency, TestingOptions testing);

  // ---------------------------------------------------------------- steps
  void setupLanguageOptions(vorsk::Design& design);
  void setupOutputPathOption(vorsk::Design& design);
  void setupModelOptions(vorsk::Model& model);
  void setupOutputModeOptions(vorsk::Model& model);
  void setupClockAndResetOptions(vorsk::Model& model);
  void setupDeviceOptions(vorsk::Model& model);

  void setupSingleUnitModelDesign(vorsk::Model& model, TestingOptions& testing);
  vorsk::Block* setupInputBlock(vorsk::Model& model);
  InterfaceWires* setupInputWires(vorsk::Model& model, vorsk::Block& inBlock);
  void setupInputTypePins(vorsk::Model& model, InterfaceWires& wires);
  vorsk::Block* setupChannelInBlock(vorsk::Model& model, InterfaceWires& wires);
  InterfaceWires* setupChannelInWires(vorsk::Model& model, vorsk::Block& xIn);
  vorsk::Block* setupUnitBlock(vorsk::Model& model, InterfaceWires& unitInputs, TestingOptions& testing);
  InterfaceWires* setupUnitOutputWires(vorsk::Model& model, vorsk::Block& unit);
  vorsk::Block* setupChannelOutBlock(vorsk::Model& model, InterfaceWires& unitInputs, InterfaceWires& unitOutputs);
  InterfaceWires* setupChannelOutWires(vorsk::Model& model, vorsk::Block& xOut);
  void setupOutputBlock(vorsk::Model& model, InterfaceWires& wires);
  std::vector<vorsk::Signal*> setupInputSignalVector(vorsk::Model& model, InterfaceWires& unitInputs);

  // ---------------------------------------------------------------- state
  CFuncUnitFunctionInterface* getTestModel() const { return m_testModel; }
  DMKernelDecomposition* getKernel() const { return dUnit; }
  vorsk::Design* getDesign() const { return m_design; }
  vorsk::Model* getModel() const { return m_model; }
  std::size_t blockTypeCount() const { return m_blockTypes.size(); }
  // The options the design builder pushed, in order.
  const vorsk::FunctionGenerationOptions& generationOptions() const { return m_generationOptions; }

private:
  void setupComponentBlockTypes();
  // The one adder block of an FPC adder tree (isKitFlowTree),
  // whose unit factory makes the core, and the core as the bit-accurate
  // model of the test vectors: the unit's output wires.
  InterfaceWires* setupTreeBlock(vorsk::Model& model, InterfaceWires& unitInputs, TestingOptions& testing);
  // The core decomposition of unit mode 1: the unit's output wires.
  // With -qnan: each IEEE output wire of the unit replaced by the wire of
  // its value through quietNaN (quiet_nan_outputs.h).
  void quietNaNOutputs(vorsk::Model& model, InterfaceWires& unitOutputs, const TestingOptions& testing);
  InterfaceWires* setupCoreDecomposition(vorsk::Model& model, InterfaceWires& unitInputs, TestingOptions& testing);
  InterfaceWires* keep(InterfaceWires* wires);
  void pushOption(vorsk::FunctionGenerationOption* option);

  UnitSpec* m_unitSpec;
  GenerationSettings* m_settings;
  CFuncUnitFunctionInterface* m_testModel;
  DMKernelDecomposition* dUnit;
  vorsk::Model* m_model;
  vorsk::Design* m_design;
  std::map<componentType, vorsk::ValueRefBase<vorsk::StringValue>> m_blockTypes;

  // What the builder made and the generator releases.
  std::unique_ptr<CModelOptions> m_dummyOptions;
  std::unique_ptr<CModel> m_dummyModel;
  std::vector<std::unique_ptr<CFuncUnitFunctionInterface>> m_cores;
  std::vector<std::unique_ptr<InterfaceWires>> m_wireSets;
  std::vector<std::unique_ptr<vorsk::FunctionGenerationOption>> m_optionObjects;
  vorsk::FunctionGenerationOptions m_generationOptions;
  std::vector<std::unique_ptr<vorsk::Type>> m_types;
  std::vector<vorsk::Signal*> m_signals;
  // The generated model's output k is the unit's output m_outputOrder[k];
  // empty before generation.
  std::vector<std::size_t> m_outputOrder;
};

// The function-core class of the component type in the design builder's
// unit table ("CFloatAdd" and "CFloatMult" for the generation layer's
// units); empty for a type without a row.
std::string kitFlowCoreClass(componentType type);

} // namespace cmdline
