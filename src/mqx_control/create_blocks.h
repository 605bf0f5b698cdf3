#pragma once
// Creation of the block tree from the list of all blocks of a compiled model.
//
// CreateBlocks walks the list (12 columns per block, as MATLAB's
// getBlocksAndParametersForKitcore gives it) once, row by row: the model row
// becomes the top subsystem node of the control object, every block row the
// node that the five block-kind tables choose (or a primitive node from the
// primitive creator), with its named ports and the ports of the compiled
// widths, types and complexity. After the walk it checks the design-level
// blocks, hands the system settings to every selected device, reports the
// messages it held back for blocks inside device subsystems, registers the
// scoped Goto tags and runs the commands of the bus blocks.
//
// The tables map a key text to a creation function, port names and flags;
// TBlockFactory::createBlock looks a text up in one of them. The creation
// functions of the host's own blocks, of the subsystem-level blocks and of
// the general kinds are declared here.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "matrix.h"
#include "simstruc.h"

class CControl;
class TBlock;
class TLinkBlock;
class TPrimBlock;
class TSubSystemBlock;

namespace device {
class Device;
}

// A connection command of the bus blocks, run after the walk: without a
// source it runs noSrc, with a source and destinations connect, and noDest
// otherwise. A second source runs multipleSrc as it arrives. The base's
// operations do nothing.
class TBlockCommand {
public:
  virtual void connect() {}
  virtual void noSrc() {}
  virtual void noDest() {}
  virtual void multipleSrc() {}
  virtual ~TBlockCommand() = default;

  TBlock* src = nullptr;
  std::vector<TBlock*> dst;
};

// A scoped Goto block, registered with its subsystem after the last row.
struct ScopedGotoRegistration {
  TSubSystemBlock* system;
  std::string tag;
  TLinkBlock* link;
};

// What the creation functions share during one CreateBlocks call.
struct BlockCreationContext {
  explicit BlockCreationContext(SimStruct* S);
  BlockCreationContext(const BlockCreationContext&) = delete;
  BlockCreationContext& operator=(const BlockCreationContext&) = delete;

  // The devices of the Device blocks (not owned) and the paths of the
  // systems that hold them, in creation order.
  std::vector<device::Device*> devices;
  std::vector<std::string> deviceSubsystemPaths;
  std::int32_t controlBlockCount = 0;
  std::int32_t signalsBlockCount = 0;
  std::int32_t busStimulusCount = 0;
  // The bus blocks' commands by key (owned).
  std::unordered_map<std::string, std::unique_ptr<TBlockCommand>> commands;
  // Memory read and write nodes in creation order.
  std::vector<TBlock*> memoryPorts;
  std::vector<ScopedGotoRegistration> scopedGotos;
  // The control block's SimStruct.
  SimStruct* S;
};

// The per-block record every creation function receives.
class TBlockFactory {
public:
  // The first construction in the process fills the five tables.
  TBlockFactory(const char* name, CControl* control, const char* path, TSubSystemBlock* parent,
                const mxArray* block, bool hasEnable, BlockCreationContext* context);

  // Looks the text up in a table (0 to 4) with the options below; the first
  // matching entry creates the node, names its first ports and places it.
  // Null when the creation function gave none, or on a miss with option 1.
  TBlock* createBlock(int table, const char* text, int options);

  BlockCreationContext* context;
  const char* name;
  CControl* control;
  const char* libraryRef = nullptr;
  const char* path;
  TSubSystemBlock* parent;
  const mxArray* block;
  bool hasEnable;
  // The compiled ports get the names "i%d" and "o%d".
  bool numberedPorts = false;
  // The creation function dealt with the block completely: no ports are
  // added and no node is required.
  bool handled = false;
  // The name of the node's kind, set by the lookup.
  const char* typeName = nullptr;
};

using BlockCreateFunction = TBlock* (*)(TBlockFactory* factory);

// Flags of a table entry.
enum BlockKindFlag : int {
  KIND_NUMBERED_PORTS = 4,
  KIND_PLACED_BY_CREATOR = 8,
  KIND_PREFIX_MATCH = 16,
  KIND_LIBRARY_MATCH = 32,
  KIND_PRODUCT_MASK_TYPE = 64,
  KIND_TYPE_NAME_IS_LIBRARY_REF = 128,
  KIND_REGROUP = 256
};

// Options of a lookup.
enum BlockLookupOption : int {
  LOOKUP_MISS_GIVES_NONE = 1,
  LOOKUP_MISS_GIVES_SUBSYSTEM = 2,
  LOOKUP_MISS_NUMBERS_PORTS = 4,
  LOOKUP_DOES_NOT_PLACE = 8
};

// One row of a table.
struct BlockKindEntry {
  std::string key;
  std::string alias;
  // Port names separated by commas.
  std::string inputPorts;
  std::string outputPorts;
  int flags;
  BlockCreateFunction create;
};

// The text in front of the product's mask types.
inline constexpr const char* kProductMaskPrefix = "Ostrel Advanced Blockset ";

// A table's rows (filled on first use).
const std::vector<BlockKindEntry>& blockKindTable(int table);
// Whether an entry matches a looked-up text.
bool blockKindMatches(const BlockKindEntry& entry, const char* text);

// Builds the block tree of the list of all blocks on the control object in
// the block's pointer-work slot 0, and enters every row's handle and path
// in the map. 0, or -1 when a block inside a device subsystem has a port
// type that cannot be synthesised.
std::int32_t CreateBlocks(SimStruct* S, const mxArray* allBlocks, std::unordered_map<double, std::string>& handles);

// Connects the ports of the tree as the list's connectivity column connects
// the blocks: one net per driven output port, its sinks in row order; an
// output feeding a subsystem node's input becomes the outer source of the
// port block behind that input. A connection through a commented-through
// block raises COMMENT_THROUGH_UNSUPPORTED, a port label past the node's
// ports PORT_INDEX_OUT_OF_RANGE.
void CreatePorts(SimStruct* S, const mxArray* allBlocks, const std::unordered_map<double, std::string>& handles);
// Raises COMMENT_THROUGH_UNSUPPORTED with the full name when the block of
// the handle value is commented through; nothing otherwise.
void errorIfCommentThrough(const mxArray* value);

// Gives a primitive node its named ports and dialog values, and a SynthInfo
// block's settings to its subsystem.
void setUpPrimitiveNode(TPrimBlock* node, TBlockFactory* factory, const char* functionName);

// General kinds.
TBlock* createTBlackBox(TBlockFactory* factory);
TBlock* createTTypeDup(TBlockFactory* factory);
TBlock* createTModelBlock(TBlockFactory* factory);
TBlock* createTModelBlockForLibrary(TBlockFactory* factory);
TBlock* createTControlBlock(TBlockFactory* factory);
TBlock* createTKitcoreFromFileBlock(TBlockFactory* factory);
TBlock* createTMDSTSinkBlock(TBlockFactory* factory);
TBlock* createTMDSTSourceBlock(TBlockFactory* factory);
TBlock* createCaptureValuesBlock(TBlockFactory* factory);
TBlock* createComplexToRealImagFromMask(TBlockFactory* factory);
TBlock* skipBlock(TBlockFactory* factory);
TBlock* createTBusSlaveBlock(TBlockFactory* factory);

// The memory-mapped bus blocks. An External Memory registers as the source
// of its identifier's command, each Memory Read and Write as a destination.
TBlock* createSharedMem(TBlockFactory* factory);
TBlock* createBusStimulus(TBlockFactory* factory);
TBlock* createBusStimulusFileReader(TBlockFactory* factory);
TBlock* createRegField(TBlockFactory* factory);
TBlock* createRegOut(TBlockFactory* factory);
TBlock* createRegBit(TBlockFactory* factory);
TBlock* createExternalMemory(TBlockFactory* factory);
TBlock* createMemoryRead(TBlockFactory* factory);
TBlock* createMemoryWrite(TBlockFactory* factory);

// The host's own blocks.
TBlock* createTPortBlockInOut(TBlockFactory* factory, bool isInport);
TBlock* createTPortBlockIn(TBlockFactory* factory);
TBlock* createTPortBlockOut(TBlockFactory* factory);
TBlock* createTEnablePort(TBlockFactory* factory);
TBlock* createTriggerPort(TBlockFactory* factory);
TBlock* createTLinkBlockGoto(TBlockFactory* factory);
TBlock* createTLinkBlockFrom(TBlockFactory* factory);
TBlock* createTLinkBlockGotoTagVisibility(TBlockFactory* factory);
TBlock* createTSimulinkMuxBlock(TBlockFactory* factory);
TBlock* createTSimulinkDemuxBlock(TBlockFactory* factory);
TBlock* createTSimulinkBusCreatorBlock(TBlockFactory* factory);
TBlock* createTSimulinkBusSelectorBlock(TBlockFactory* factory);
TBlock* createTSimulinkRealImagToComplexBlock(TBlockFactory* factory);
TBlock* createTSimulinkComplexToRealImagBlock(TBlockFactory* factory);
TBlock* createTSelectorBlock(TBlockFactory* factory);
TBlock* createTTerminatorBlock(TBlockFactory* factory);

// Subsystem-level blocks.
TBlock* createPrimForLoopBlock(TBlockFactory* factory);
TBlock* createDeviceBlock(TBlockFactory* factory);
TBlock* createThresholdBlock(TBlockFactory* factory);
TBlock* createSignalsBlock(TBlockFactory* factory);
TBlock* createTestbenchBlock(TBlockFactory* factory);
TBlock* createFoldingBlock(TBlockFactory* factory);
TBlock* createIgnoredBlock(TBlockFactory* factory);
TBlock* createMeridelStreamingInput(TBlockFactory* factory);
TBlock* createMeridelStreamingOutput(TBlockFactory* factory);

namespace mqx::control {
// An mxArray the caller destroys (the parameter readers' raw values and
// MATLAB results; inside a callback the host would free them at its end).
struct ArrayDestroyer {
  void operator()(mxArray* array) const {
    if (array) mxDestroyArray(array);
  }
};
using OwnedArray = std::unique_ptr<mxArray, ArrayDestroyer>;

// An internal restriction of the tree creation: reports the expression text
// and the message, and ends the process, when the condition does not hold.
void restrictTo(bool condition, const char* expression, const char* message = nullptr);
} // namespace mqx::control
