#pragma once
// The folded machine as kit blocks. The system generator builds, in a new
// model of the design, every functional unit and storage implementation of
// a machine description as a small group of blocks, the program counter
// with its start-up control, the ready logic, the interconnect's
// multiplexers with the ROMs that drive their selects, the storage control
// ROMs and the model's schedule-domain annotation, and returns the machine
// implementation that the machine programmer then fills.
//
// Units (Fu) and storage elements (Si) are working objects of one
// generation: they record which block input each input is driven through
// and which wire carries each output. Their blocks and wires belong to the
// folded model.

#include <string>
#include <vector>

#include "sharemill/backend/latency_services.h"
#include "sharemill/core/machine_component_desc.h"
#include "sharemill/backend/machine_implementation.h"
#include "vorsk/refbase.h"
#include "vorsk/wire.h"

namespace vorsk {
class Block;
class Design;
class Model;
class Wire;
} // namespace vorsk

namespace folder {

struct MachineDescription;

// ---------------------------------------------------------------- functional units

class Fu {
public:
  // Input i is driven through input inputKeys[i] of inputBlocks[i]; the
  // number of output wires is the operation type's.
  Fu(const FuDescription& description, std::string name, vorsk::Block& block,
     const std::vector<vorsk::Wire*>& outputWires, const std::vector<vorsk::PureValueRef>& inputKeys,
     const std::vector<vorsk::Block*>& inputBlocks);
  Fu(const Fu&) = delete;
  Fu& operator=(const Fu&) = delete;

  virtual vorsk::Block* getBlock();
  // Connects the unit's input to the wire, replacing an earlier driver.
  virtual void setDriving(int input, vorsk::Wire* wire);
  virtual vorsk::Wire* getWire(int output);
  virtual ~Fu();

  const FuDescription& getDescription() const { return m_fud; }
  const std::string& getName() const { return m_name; }
  int numInputKeys() const { return static_cast<int>(m_inputKeys.size()); }

protected:
  const FuDescription& m_fud;

private:
  std::string m_name;
  vorsk::Block& m_block;
  std::vector<vorsk::PureValueRef> m_inputKeys;
  std::vector<vorsk::Block*> m_inputBlocks;
  std::vector<vorsk::Wire*> m_outputWires;
};

// The unit of the machine's input block.
class InputFu : public Fu {
public:
  using Fu::Fu;
  // Its packet-begin output, else its valid output.
  vorsk::Wire* getPacketBeginWire();
};

// The machine's output unit, with the ready port its operation names.
class OutputFu : public Fu {
public:
  OutputFu(const FuDescription& description, std::string name, vorsk::Block& block,
           const std::vector<vorsk::Wire*>& outputWires, const std::vector<vorsk::PureValueRef>& inputKeys,
           const std::vector<vorsk::Block*>& inputBlocks);
  bool hasReadyPort() const { return m_hasReadyPort; }
  vorsk::PureValueRef getReadySignalPortName() const;
  // Connects the wire to the output block's ready port.
  void setReadySignalDriving(vorsk::Wire* driving);

private:
  bool m_hasReadyPort;
  vorsk::PureValueRef m_readySignalPortName;
};

class FuGenerator {
public:
  explicit FuGenerator(const FuDescription& description) : m_fud(description) {}
  FuGenerator(const FuGenerator&) = delete;
  FuGenerator& operator=(const FuGenerator&) = delete;
  // A new unit in the model, owned by the caller.
  virtual Fu* generate(vorsk::Model* model, const DelayInformation& delays) = 0;
  virtual ~FuGenerator();

protected:
  const FuDescription& m_fud;
};

// A unit around one block that performs the operation: casts on the inputs
// and outputs that are not register free, a delay of the operation's delay
// on each such output, a clone per unit of a nested model.
class DefaultFuGenerator : public FuGenerator {
public:
  explicit DefaultFuGenerator(const FuDescription& description);
  Fu* generate(vorsk::Model* model, const DelayInformation& delays) override;

private:
  std::vector<vorsk::PureValueRef> m_outputNames;
  std::vector<vorsk::PureValueRef> m_inputNames;
  OperationType m_opType;
};

// The output unit: the output block behind a terminal or cast per input,
// with latches that hold the outputs between packets when asked.
class OutputFuGenerator : public FuGenerator {
public:
  OutputFuGenerator(const FuDescription& description, int numChannels, bool latchOutputs);
  Fu* generate(vorsk::Model* model, const DelayInformation& delays) override;

private:
  std::vector<vorsk::PureValueRef> m_inputNames;
  OperationType m_opType;
  int m_numChannels;
  bool m_latchOutputs;
};

// A constant unit read from a ROM addressed by the program counter; its
// output is the entry of the step the counter addresses.
class ConstRomFuGenerator : public FuGenerator {
public:
  explicit ConstRomFuGenerator(const ConstRomFuDescription& description);
  void setProgramCounterWire(vorsk::Wire* wire) { m_programCounterWire = wire; }
  Fu* generate(vorsk::Model* model, const DelayInformation& delays) override;
  // The ROM made by generate; the caller takes it.
  Rom* getRom() const { return m_rom; }

private:
  vorsk::Wire* m_programCounterWire = nullptr;
  const ConstRomFuDescription& m_constRomDescription;
  Rom* m_rom = nullptr;
  std::vector<vorsk::PureValueRef> m_outputNames;
  std::vector<vorsk::PureValueRef> m_inputNames;
  OperationType m_opType;
};

class FuGeneratorFactory {
public:
  // The output generator for an output block, the constant-ROM generator
  // for a constant-ROM unit, else the default one; owned by the caller.
  static FuGenerator* newFuGenerator(const FuDescription& description, int numChannels, bool latchOutputs);
};

// ---------------------------------------------------------------- storage

class Si {
public:
  explicit Si(const SiDescription& description) : m_sid(&description) {}
  Si(const Si&) = delete;
  Si& operator=(const Si&) = delete;

  virtual void setDriving(int input, vorsk::Wire* driving) = 0;
  virtual void addDriving(int input, vorsk::Wire* driving) = 0;
  virtual vorsk::Block* getInputMuxBlock(int input) = 0;
  virtual vorsk::Wire* getWire(int output) = 0;
  virtual vorsk::Block& getInputBlock(int input) = 0;
  virtual vorsk::PureValueRef getInputPortName(int input) = 0;
  virtual ~Si();

  const SiDescription& getDescription() const { return *m_sid; }

private:
  const SiDescription* m_sid;
};

class FeedthroughSi : public Si {
public:
  FeedthroughSi(const SiFeedthroughDescription& description, vorsk::Block& inputBlock, vorsk::Wire* output);
  void setDriving(int input, vorsk::Wire* driving) override;
  void addDriving(int input, vorsk::Wire* driving) override;
  vorsk::Block* getInputMuxBlock(int input) override;
  vorsk::Wire* getWire(int output) override;
  vorsk::Block& getInputBlock(int input) override;
  vorsk::PureValueRef getInputPortName(int input) override;

private:
  vorsk::Block& m_inputBlock;
  vorsk::Wire* m_output;
  bool m_drivingWireSet = false;
};

class DelayChainSi : public Si {
public:
  DelayChainSi(const DelayChainDescription& description, vorsk::Block& inputBlock, std::vector<vorsk::Wire*> tapOuts);
  void setDriving(int input, vorsk::Wire* driving) override;
  void addDriving(int input, vorsk::Wire* driving) override;
  vorsk::Block* getInputMuxBlock(int input) override;
  vorsk::Wire* getWire(int output) override;
  vorsk::Block& getInputBlock(int input) override;
  vorsk::PureValueRef getInputPortName(int input) override;

private:
  const DelayChainDescription& m_description;
  vorsk::Block& m_inputBlock;
  std::vector<vorsk::Wire*> m_tapOuts;
  bool m_drivingWireSet = false;
  vorsk::Block* m_drivingMux = nullptr;
  std::vector<vorsk::Wire*> m_drivers;
};

class RegisterSi : public Si {
public:
  RegisterSi(const RegisterDescription& description, vorsk::Block& boundary, vorsk::Wire* output);
  void setDriving(int input, vorsk::Wire* driving) override;
  void addDriving(int input, vorsk::Wire* driving) override;
  vorsk::Block* getInputMuxBlock(int input) override;
  vorsk::Wire* getWire(int output) override;
  vorsk::Block& getInputBlock(int input) override;
  vorsk::PureValueRef getInputPortName(int input) override;

private:
  const RegisterDescription& m_registerDescription;
  vorsk::Block& m_boundary;
  vorsk::Wire* m_output;
  std::vector<bool> m_drivingWiresSpecified;
  std::vector<vorsk::Wire*> m_drivers;
};

class DualMemSi : public Si {
public:
  DualMemSi(const DualMemDescription& description, vorsk::Block& memory, vorsk::Block& dataDelay,
            vorsk::Wire* read1, vorsk::Wire* read2);
  void setDriving(int input, vorsk::Wire* driving) override;
  void addDriving(int input, vorsk::Wire* driving) override;
  vorsk::Block* getInputMuxBlock(int input) override;
  vorsk::Wire* getWire(int output) override;
  vorsk::Block& getInputBlock(int input) override;
  vorsk::PureValueRef getInputPortName(int input) override;

private:
  const DualMemDescription& m_description;
  vorsk::Block& m_memory;
  // One per input: 0 the data delay's input 0, 1 to 3 the memory's write
  // enable, port-1 address and port-2 address.
  std::vector<vorsk::MaybePort> m_ports;
  std::vector<vorsk::Wire*> m_drivers;
  vorsk::Block* m_drivingDataMux = nullptr;
  vorsk::Wire* m_read1;
  vorsk::Wire* m_read2;
};

class SiGenerator {
public:
  SiGenerator() = default;
  SiGenerator(const SiGenerator&) = delete;
  SiGenerator& operator=(const SiGenerator&) = delete;
  virtual ~SiGenerator();
  // A new storage element in the model, owned by the caller.
  virtual Si* generate(vorsk::Model& model) = 0;
};

// A generator of one storage kind, made for one description.
template <class Description> class SiGeneratorOf : public SiGenerator {
public:
  explicit SiGeneratorOf(const Description& description) : m_description(&description) {}

protected:
  const Description* m_description;
};

class SiFeedthroughGenerator : public SiGeneratorOf<SiFeedthroughDescription> {
public:
  using SiGeneratorOf::SiGeneratorOf;
  Si* generate(vorsk::Model& model) override;
};

class DelayChainSiGenerator : public SiGeneratorOf<DelayChainDescription> {
public:
  using SiGeneratorOf::SiGeneratorOf;
  Si* generate(vorsk::Model& model) override;
};

class RegisterGenerator : public SiGeneratorOf<RegisterDescription> {
public:
  using SiGeneratorOf::SiGeneratorOf;
  Si* generate(vorsk::Model& model) override;
};

class DualMemSiGenerator : public SiGeneratorOf<DualMemDescription> {
public:
  using SiGeneratorOf::SiGeneratorOf;
  Si* generate(vorsk::Model& model) override;
};

class SiGeneratorFactory {
public:
  // The generator of the description's storage kind; owned by the caller.
  static SiGenerator* newSiGenerator(const SiDescription& description);
};

// ---------------------------------------------------------------- the system generator

class SysGenImpl {
public:
  SysGenImpl(std::string name, const MachineDescription& description, const DelayInformation& delays,
             int programLength, int numChannels, bool latchOutputs);

  MachineImplementation* generate(vorsk::Design& design) const;

  // The program counter with its start-up control; returns the counter's
  // output. The new program length unit is stored through lengthUnit, the
  // load-allow wire through loadAllow when hasReadySignal is set.
  vorsk::Wire* generateProgramCounter(vorsk::Model& model, InputFu& inputUnit, bool hasReadySignal,
                                      vorsk::Wire** loadAllow, ProgramLengthUnit** lengthUnit) const;
  // The ready flag, set by load allow and reset one cycle after a packet
  // begin; returns the ready wire.
  vorsk::Wire* generateReadySignal(vorsk::Model& model, vorsk::Wire* packetBegin, vorsk::Wire* loadAllow) const;

  // Rewrites the counter's parameters and the constants that follow the
  // program length.
  class SysGenProgramLengthChangeCallback : public ProgramLengthChangeCallback {
  public:
    void operator()(int programLength) override;
    void setProgramCounter(vorsk::Block* counter) { m_programCounter = counter; }
    // The constant's value is the program length plus the offset.
    void addConstBlock(vorsk::Block* block, int offset);

  private:
    vorsk::Block* m_programCounter = nullptr;
    std::vector<vorsk::Block*> m_constBlocks;
    std::vector<int> m_programLengthOffsets;
  };

private:
  std::string m_name;
  const MachineDescription& m_description;
  const DelayInformation& m_delays;
  int m_programLength;
  int m_numChannels;
  bool m_latchOutputs;
};

class SystemGenerator {
public:
  // The description and the delay information must outlive the generator.
  SystemGenerator(const std::string& name, const MachineDescription& description, const DelayInformation& delays,
                  int programLength, int numChannels, bool latchOutputs);
  SystemGenerator(const SystemGenerator&) = delete;
  SystemGenerator& operator=(const SystemGenerator&) = delete;
  ~SystemGenerator();

  // Builds the folded model in the design; the machine implementation is
  // the caller's.
  MachineImplementation* generate(vorsk::Design& design) const;

private:
  SysGenImpl* m_impl;
};

} // namespace folder
