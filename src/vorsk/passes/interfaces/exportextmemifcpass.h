#pragma once
// External-memory interfaces. ExportExtMemIfcPass replaces each external-
// memory read or write block ("extMemReadBlock", "extMemWriteBlock") of a
// design by a model block that instantiates a generated structure model,
// and exports the interface as a memory-mapped master through every model
// from the block's model up to the top of the hierarchy.
//
// The structure holds the request (address, burst count, read or write
// strobe, write data, byte enables) in registers that are enabled while the
// memory does not assert waitrequest, derives the block's "ready" output as
// NOT(waitrequest AND registered strobe), turns the word address into a
// byte address by appending zero bits below it, passes read data and its
// valid flag straight through, and pins the types of the replaced block's
// ports and wires. Interface signals are named by the tuple (interface
// name, signal name); every model on the way up gets a master-in and a
// master-out block and new inputs and outputs of those names.
//
// The models whose blocks are converted are marked "modelToBeFlattened", so
// that the explicit flattening later merges the structure back in.
//
// External-memory blocks are written by designers: a block whose interface
// name or widths are missing or unusable, whose connected ports the
// structure cannot carry, or whose interface name is already exported in a
// model on its way up, is reported with a keyed error naming it and left as
// it is. A model instantiated more than once is left alone.

#include <string>
#include <utility>
#include <vector>

#include "vorsk/corevalues.h"
#include "vorsk/pass.h"
#include "vorsk/refbase.h"

namespace vorsk {

class Block;
class Design;
class GlobalTypePass;
class Model;
class ModelTreePass;
class Wire;

// One interface, as read from its external-memory block.
struct ExtMemIfcSettings {
  // "extMemBlock_Name".
  ValueRefBase<StringValue> ifcName;
  // The block is a write block.
  bool isWrite = false;
  // "extMemBlock_BurstCountWidth"; 0: no burst count.
  int burstWidth = 0;
  // "extMemBlock_ByteEnableWidth" of a write block (0 for a read block); 0:
  // no byte enables.
  int byteEnableWidth = 0;
  // "extMemBlock_DataWidth", bits.
  int dataWidth = 0;
  // "extMemBlock_AddrWidth": the width of the word address.
  int addrWidth = 0;
  // The byte-address bits below the word address (byteAddrBits(dataWidth)).
  int byteAddrBits = 0;
};

class ExportExtMemIfcPass : public Pass {
  VORSK_PASS_MEMBERS(ExportExtMemIfcPass);

public:
  // (model, block inside it): a model block through which the traversal
  // descended or, on top during an export, the converted block itself.
  using HierarchyStack = std::vector<std::pair<Model*, Block*>>;
  using RefChain = std::vector<const Block*>;

  ExportExtMemIfcPass();
  ~ExportExtMemIfcPass() override;

  // Requires GlobalTypePass, then ModelTreePass.
  void declare(PassDeclarations& declarations) override;
  // Traverses the design from each top model (one that no model block
  // instantiates) in the design's order. Every other model is only asked
  // for its chain of references, so that a loop of references that no top
  // model reaches is reported ("RECURSIVE_MODEL_REFERENCE").
  void apply(PassContext& context) override;
  void invalidate(Block& block) override;
  void invalidate(Model& model) override;
  void invalidate(Design& design) override;

  // Scans one model reached through the stack: descends through its model
  // blocks and converts its external-memory blocks. Does nothing for a model
  // without a single chain of references to the top.
  void applyForModel(Model& model, HierarchyStack stack, Design& design, GlobalTypePass& types,
                     ModelTreePass& tree);

  // The block already carries a string interface name ("meridelMMInterfaceName").
  static bool isBlockProcessed(const Block& block);
  // Copies the interface name and the data and burst-count widths to the
  // memory-mapped keys of the block (a missing source removes the target)
  // and sets the memory-mapped address width to the word address width
  // plus the byte-address bits. The widths must be positive numbers.
  static void setupExtMemBlock(Block& block);
  // Fills the settings from the block. Reports what the block lacks or
  // holds wrongly (keyed errors naming the block) and answers false;
  // settings are then incomplete.
  static bool extractIfcSettings(const Block& block, ExtMemIfcSettings& settings);
  // The number of times dataWidth / 8 - 1 can be halved while it stays
  // above 0: ceil(log2(dataWidth / 8)) for 8 bits and more, 0 below.
  static int byteAddrBits(int dataWidth);

  // Builds the structure model of the block (in the design, named
  // (interface name, model name)) and returns it; the chain is the model's
  // reference chain for the type look-ups of the type pins.
  static Model* createExtMemStructure(Block& block, Model& model, Design& design, const ExtMemIfcSettings& settings,
                                      GlobalTypePass& types, const RefChain& chain);
  // A block name + "_reg" of type "registerBlock": data input 0 from `in`,
  // enable from `enable`, initial value 0; `out` is its new output wire.
  static void createEnabledReg(Wire*& out, Wire& in, Wire& enable, const std::string& name, Model& model);
  // A block name + "_mux" of type "muxBlock" selecting between in0 and in1;
  // returns its new output wire.
  static Wire* createMux(Wire& select, Wire& in0, Wire& in1, const std::string& name, Model& model);

  // Exports the interface level by level, from the top of the stack (the
  // converted block in its model) down to its bottom.
  static void exportIfcThroughHierachy(HierarchyStack stack, const ExtMemIfcSettings& settings);
  static void setupMasterBlocks(Block& in, Block& out, Model& model, const ExtMemIfcSettings& settings);
  // Wires one level: signals towards the memory leave the inner block
  // through the master-out block to new outputs of the model; signals from
  // the memory come from new inputs of the model through the master-in
  // block to the inner block.
  static void makeConnections(Block& inputs, Block& outputs, Block& in, Block& out, Block& inner,
                              const ExtMemIfcSettings& settings);

  // The interface signal names of the settings, towards the memory and from
  // it, in connection order.
  static std::vector<PureValueRef> signalsToMemory(const ExtMemIfcSettings& settings);
  static std::vector<PureValueRef> signalsFromMemory(const ExtMemIfcSettings& settings);

private:
  // Converts one external-memory block of the model, or reports why not.
  void convertBlock(Block& block, Model& model, const HierarchyStack& stack, Design& design, GlobalTypePass& types,
                    const RefChain& chain);
};

} // namespace vorsk
