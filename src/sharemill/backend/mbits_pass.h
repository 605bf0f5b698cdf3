#pragma once
// The model-script export. MbitsPass writes a script that rebuilds models of
// the design through the blockset's script-side block constructors: every
// block becomes one constructor call whose result is a script variable,
// every signal the variable (or element) of the output that drives it.
// Blocks are declared after the blocks that drive them; feedback loops are
// broken by From/Goto pairs under numbered tags. On request the script
// records per block the type of each port and wire, the latencies and the
// vector widths of channel signals in maps, and ends each model with the
// calls that generate a top level around it.
//
// The design parameters "mbitsPassFilenameOut" (path of the script),
// "mbitsPassPerformGeneration", "mbitsPassMbitsGenerationScope" and the
// model parameters "mbitsPassGenerateForModel" and
// "mbitsPassGenerateTypeMapping" steer the export.
//
// Process-wide state: the block counter (the number in every block
// variable, from 1), the set of names handed out and the flag that
// "typeTrace.txt" was started are kept for the whole process and never
// reset, so two exports in one process number on and see each other's
// names. Two exports must not run at the same time.
//
// Failures meant for the user are raised inside the pass as
// MBitsPassFailedException and reported by apply through the generation
// layer's error function (which does not return); whatever the script held
// up to the failure stays in the file.

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vorsk/corevalues.h"
#include "vorsk/pass.h"
#include "vorsk/portorderinghandlers.h"
#include "vorsk/refbase.h"

namespace vorsk {
class Block;
class GlobalTypePass;
class Model;
class Port;
class StringValue;
class TupleValue;
class NumberValue;
class Wire;
} // namespace vorsk

namespace folder {

// Serialisation options of constructor arguments (bits).
// PARAM_OPTION_QUOTED: the whole serialised value between single quotes.
// PARAM_OPTION_SCALAR_IF_SINGLE: a one-element tuple written as its element.
enum : unsigned { PARAM_OPTION_QUOTED = 1u, PARAM_OPTION_SCALAR_IF_SINGLE = 2u };

// ---------------------------------------------------------------- format managers

// How the outputs of a block's constructor call are named. `numInputs` is
// the number of the block's outputs, `i` a 0-based output index. The base
// manager serves every block type without a manager of its own: one output
// is the variable itself, several are its elements x(1), x(2), ...
class MbitsFormatManager {
public:
  MbitsFormatManager() = default;
  MbitsFormatManager(const MbitsFormatManager&) = delete;
  MbitsFormatManager& operator=(const MbitsFormatManager&) = delete;
  virtual ~MbitsFormatManager();
  // The expression of output i.
  virtual std::string getOutputNameFromIndex(std::string name, int numInputs, int i) const;
  // The left-hand side that receives all outputs of the call.
  virtual std::string getOutputsFormat(std::string name, int numInputs) const;
  // The object whose hardware properties the script addresses.
  virtual std::string getHardwareFormat(std::string name) const;
};

// Input and output blocks: one variable per output, name_1, name_2, ...
// (the name alone for one output).
class IOFormatManager : public MbitsFormatManager {
public:
  std::string getOutputNameFromIndex(std::string name, int numInputs, int i) const override;
  std::string getOutputsFormat(std::string name, int numInputs) const override;
  std::string getHardwareFormat(std::string name) const override;
};

// Model blocks: the outputs are the subsystem's output ports.
class SubsystemBlockFormatManager : public MbitsFormatManager {
public:
  std::string getOutputNameFromIndex(std::string name, int numInputs, int i) const override;
  std::string getOutputsFormat(std::string name, int numInputs) const override;
  std::string getHardwareFormat(std::string name) const override;
};

// Channel-in and channel-out blocks: the constructor returns three results,
// the first two outputs and a vector of all further outputs.
class ChannelInAndOutFormatManager : public MbitsFormatManager {
public:
  std::string getOutputNameFromIndex(std::string name, int numInputs, int i) const override;
  std::string getOutputsFormat(std::string name, int numInputs) const override;
  std::string getHardwareFormat(std::string name) const override;
};

// The managers of one pass, by block-type text; built with the kit context
// of the pass current.
class MbitsFormatManagerRegistry {
public:
  MbitsFormatManagerRegistry();
  MbitsFormatManagerRegistry(const MbitsFormatManagerRegistry&) = delete;
  MbitsFormatManagerRegistry& operator=(const MbitsFormatManagerRegistry&) = delete;
  ~MbitsFormatManagerRegistry();

  // The manager of the block type (a block's "blockType" value), the base
  // manager for a type without one of its own or a value that is no string.
  const MbitsFormatManager& getFormatManager(const vorsk::ValueRefBase<const vorsk::Value>& blockType) const;
  bool initialised() const { return m_initialised; }

private:
  bool m_initialised = false;
  std::map<std::string, const MbitsFormatManager*> m_managers;
  std::unique_ptr<MbitsFormatManager> m_base;
  std::unique_ptr<ChannelInAndOutFormatManager> m_channel;
  std::unique_ptr<SubsystemBlockFormatManager> m_subsystem;
  std::unique_ptr<IOFormatManager> m_io;
};

// The script identifier of a kit name: its printed text with every
// character that is no ASCII letter or digit replaced by "_", and "m" put
// in front of a leading "_" (so `add_1` stays, `"my block"` becomes
// `m_my_block_`).
std::string getMatlabIdentifier(vorsk::PureValueRef name);

// ---------------------------------------------------------------- the pass

class MbitsExportState;

class MbitsPass : public vorsk::Pass {
  VORSK_PASS_MEMBERS(MbitsPass);

public:
  // A failure of the export: a message id of the generation layer's
  // catalogue with its named parameters, when it has any.
  class MBitsPassFailedException {
  public:
    explicit MBitsPassFailedException(std::string messageId);
    MBitsPassFailedException(std::string messageId, std::map<std::string, std::string> parameters);
    MBitsPassFailedException(const MBitsPassFailedException& other);
    MBitsPassFailedException& operator=(const MBitsPassFailedException& other) = default;

    const std::string& getMessageId() const { return m_messageId; }
    std::map<std::string, std::string> getParameters() const { return m_parameters; }
    bool hasParameters() const { return m_hasParameters; }

  private:
    std::string m_messageId;
    std::map<std::string, std::string> m_parameters;
    bool m_hasParameters;
  };

  using TypeKey = vorsk::ValueRefBase<const vorsk::StringValue>;
  using RefChain = std::vector<const vorsk::Block*>;
  // Fills the argument list of a block's constructor: the list (appended
  // to), the script expressions of the block's inputs in port order, the
  // block and the pass.
  using ParameterGenerator = std::function<void(std::vector<std::string>&, const std::vector<std::string>&,
                                                const vorsk::Block*, const MbitsPass*)>;
  using ParameterGeneratorBundle = std::map<TypeKey, ParameterGenerator>;

  // Builds the tables with the kit context that is current.
  MbitsPass();
  ~MbitsPass() override;

  // Requires GlobalTypePass, so that types are inferred before the export.
  void declare(vorsk::PassDeclarations& declarations) override;
  void apply(vorsk::PassContext& context) override;

  // The script name recorded for an exported model ("" for any other; the
  // empty entry is then made).
  std::string getMbitsRootModelNames(const vorsk::Model* model);

  // Value serialisation: a tuple, number or string as a script expression.
  std::string getSimulinkSerialisation(vorsk::ValueRefBase<const vorsk::Value> value, unsigned options) const;
  std::string getSimulinkSerialisationTuple(vorsk::ValueRefBase<const vorsk::TupleValue> tuple,
                                            unsigned options) const;
  std::string getSimulinkSerialisationNumber(vorsk::ValueRefBase<const vorsk::NumberValue> number,
                                             unsigned options) const;
  std::string getSimulinkSerialisationString(vorsk::ValueRefBase<const vorsk::StringValue> text,
                                             unsigned options) const;

  // Clears the bits of the mask in the option word.
  void unsetParamOption(unsigned& options, unsigned mask) const;

  // Type information. Whether the block's constructor takes a type
  // expression (constants, casts, look-up tables, dual memories, counters).
  bool blockCanSetTypeInfo(const vorsk::Block* block) const;
  // The type expression of the block's input port (input set) or output
  // wire number `number`, under the reference chain of the running export;
  // "" when the type is missing and the type-debug settings let the export
  // go on. Throws MBitsPassFailedException.
  std::string getTypeInfoString(const vorsk::Block* block, bool input, int number) const;
  // Every chain of model blocks from `start` to an instance of `target`,
  // each beginning with the prefix (the prefix alone when start is target).
  std::vector<RefChain> getAllRefChainsToModel(const vorsk::Model* start, const vorsk::Model* target,
                                               RefChain prefix) const;

  // The default argument list (the parameters of the block type, the
  // inputs, the type expression, "'grow'", the block name).
  void defaultParameterGenerator(std::vector<std::string>& params, const std::vector<std::string>& inputs,
                                 const vorsk::Block* block) const;

  // The tables, read-only (by tests and the generators).
  const std::map<TypeKey, std::string>& getConstructorMapping() const { return constructorMapping; }
  const std::map<TypeKey, std::vector<vorsk::PureValueRef>>& getParameterMapping() const { return parameterMapping; }
  unsigned getParameterOptions(const TypeKey& blockType, const vorsk::PureValueRef& key) const;
  const std::set<TypeKey>& getTypeInfoBlockTypes() const { return typeInfoBlockTypes; }
  // The argument list the block's generator makes from the inputs.
  std::vector<std::string> generateParameters(const vorsk::Block* block, const std::vector<std::string>& inputs) const;
  const MbitsFormatManagerRegistry& getFormatManagers() const { return *formatManagers; }

  // Points the type queries at a type pass and a reference chain, as a run
  // does (for queries outside a run).
  void setTypeContext(vorsk::GlobalTypePass* typePass, const RefChain& refChain);

private:
  friend class MbitsPassTestAccess;
  struct PtrLess {
    bool operator()(const vorsk::PureValueRef& a, const vorsk::PureValueRef& b) const {
      return a.get_ptr() < b.get_ptr();
    }
  };

  void performPass(vorsk::PassContext& context);
  void generateModel(const vorsk::Model* model, std::string parent, const std::vector<std::string>& inputs);
  void declareBlock(const vorsk::Block* block, const vorsk::Model* model, std::string parent,
                    const std::vector<std::string>& inputs);
  void declareFrom(const vorsk::Model* model, const std::string& tag);
  void declareGoto(const vorsk::Model* model, const std::string& signal, const std::string& tag);
  std::string getNameForMatlab(std::string name);

  void vorskBlockToMbitsConstructorMapping();
  void setHasTypeInfoSet();
  void setParameterMapping();
  void registerParameterGenerators();
  const vorsk::PortOrderingHandler& portOrdering(const vorsk::Block* block) const;
  bool isBooleanOutput(const vorsk::Wire& wire) const;

  std::ofstream out;
  bool generateTypeMapping = false;
  std::set<TypeKey> typeInfoBlockTypes;
  std::map<TypeKey, std::string> constructorMapping;
  std::map<TypeKey, std::vector<vorsk::PureValueRef>> parameterMapping;
  std::map<TypeKey, std::map<vorsk::PureValueRef, unsigned, PtrLess>> parameterOptions;
  std::map<const vorsk::Wire*, std::string> mbitsWireMapping;
  ParameterGeneratorBundle parameterGenerators;
  std::unique_ptr<vorsk::DefaultPortOrderingHandler> defaultPortOrdering;
  std::unique_ptr<MbitsExportState> exportState;
  std::unique_ptr<MbitsFormatManagerRegistry> formatManagers;
  std::map<const vorsk::Model*, std::string> rootModelNames;
};

// The state of one run of the export.
class MbitsExportState {
public:
  void reset();

  // Loop-break tags: the tag under which a wire's value is sent through a
  // Goto, and the tag an input port reads through a From.
  std::map<const vorsk::Wire*, std::string> gotoTags;
  std::map<const vorsk::Port*, std::string> fromTags;
  int loopBreakCount = 0;
  vorsk::GlobalTypePass* typePass = nullptr;
  // The model blocks from an HDL root down to the model being written.
  std::vector<const vorsk::Block*> refChain;
  bool typeInfoMappingStarted = false;
  bool vectorWidthMapStarted = false;
  bool latencyMappingStarted = false;
};

} // namespace folder
