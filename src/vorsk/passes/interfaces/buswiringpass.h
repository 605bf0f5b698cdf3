#pragma once
// The memory-mapped slave bus of a design.
//
// BusModelSetupPass makes the bus settings consistent across the model
// hierarchy: every model with a string interface name gets the union of its
// blocks' access modes ("busAccessMode"), and so does every model block that
// instantiates it, so that the parent sees the child's bus access; the
// pipelined-read switch ("busUsePipelinedReads") defaults to "true", and one
// "false" on a block (or on a model below the top of a bus hierarchy) ends
// up on every model and model block of that hierarchy.
//
// BusWiringPass wires the bus blocks of each model (blocks whose access mode
// says the bus reads or writes them, model blocks included) to the bus
// signals of the model's input and output blocks, without address decoding:
// a bus-in block hands address, write data, write strobe and (with
// pipelined reads) read strobe to every bus block, a read-back selector
// "bus_selector" with the default "bus_zero" chooses among the read data of
// the readable ones and a bus-out block drives read data, read-data-valid
// and (with pipelined reads) a wait request tied to zero. An unscheduled
// block stands between the bus and each bus block in both directions. Bus
// signals are named by the tuple (interface name, signal name).
//
// DecodeMagicBusWiringPass is the default wiring of the slave bus: every
// register and shared memory of the design moves into one generated model,
// the slave fabric ("busSlaveFabric", bus model name), instantiated by the
// block "busSlaveFabric" of the bus model. The fabric decodes addresses
// centrally (one comparator per address, read and write hits), serves the
// registers of one address with one merged synchronising register
// ("mm_reg", address) holding the whole bus word, hands shared memories the
// bus signals directly and reads back through a selector with a zero
// default. The design-side signals of every moved block still reach the
// model where it stood, through goto/from pairs tagged as bus signals and
// unscheduled blocks (with a boundary block in between for registers with
// two or more inputs or outputs). The work of one run is done by
// DecodeMagicBusWiringPassImpl, whose steps are public so that each can be
// tried on its own.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <gmpxx.h>

#include "vorsk/corevalues.h"
#include "vorsk/pass.h"
#include "vorsk/refbase.h"

namespace vorsk {

class Block;
class Design;
class Model;
class Port;
class Wire;

class BusModelSetupPass : public Pass {
  VORSK_PASS_MEMBERS(BusModelSetupPass);

public:
  BusModelSetupPass();
  ~BusModelSetupPass() override;
  void apply(PassContext& context) override;
  // Requires ModelTreePass.
  void declare(PassDeclarations& declarations) override;
};

class BusWiringPass : public ModelPass {
  VORSK_PASS_MEMBERS(BusWiringPass);

public:
  BusWiringPass();
  ~BusWiringPass() override;
  using ModelPass::apply;
  // Wires the bus blocks of the context's model that are not wired yet. A
  // model without a string interface name is wired under the empty string,
  // so every bus signal name is a complete tuple ("", signal).
  void apply(ModelPassContext& context) override;
  // Every model but a slave fabric built by DecodeMagicBusWiringPass
  // ("isDecodeMagicBlock" true): the fabric is wired inside already, and
  // wiring its register copies again would take the fabric's read-back
  // outputs over. Its block in the bus model is wired like any bus block.
  bool isApplicable(const Model& model) override;
};

class DecodeMagicBusWiringPass : public Pass {
  VORSK_PASS_MEMBERS(DecodeMagicBusWiringPass);

public:
  DecodeMagicBusWiringPass();
  ~DecodeMagicBusWiringPass() override;
  DecodeMagicBusWiringPass(const DecodeMagicBusWiringPass&) = delete;
  DecodeMagicBusWiringPass& operator=(const DecodeMagicBusWiringPass&) = delete;
  // Runs one DecodeMagicBusWiringPassImpl over the context's design.
  void apply(PassContext& context) override;
};

// One run of the decode-magic bus wiring. The bus model is the one model of
// the design with a synthesis output mode and a string interface name; a
// design without one is left unchanged, and a design with two or more is
// refused ("BUS_MODEL_NOT_UNIQUE"), since every bus block of the design
// goes into one fabric. The settings the fabric is built from (bus widths,
// register addresses, types and bit ranges) are checked before anything is
// built; a fault is reported as a keyed error naming the node and leaves the
// design unchanged.
//
// A name argument of the block builders is extended by the builder: the
// bit select is named (name, "bitsel"), the cast (name, "cast"), the bit
// join (name, "bitjoin"), the OR (name, "or"), the AND (name, "and"), the
// comparator (name, "cmp") and the constant (name, ("const", value)). The
// builders create and parameterise a block of the fabric model; the callers
// connect its inputs and create its output wire "primWireOut".
class DecodeMagicBusWiringPassImpl {
public:
  using BlockList = std::list<Block*>;
  using RegistersByAddress = std::map<std::int32_t, BlockList>;
  using HitsByAddress = std::map<std::int32_t, Wire*>;

  DecodeMagicBusWiringPassImpl();
  ~DecodeMagicBusWiringPassImpl();
  DecodeMagicBusWiringPassImpl(const DecodeMagicBusWiringPassImpl&) = delete;
  DecodeMagicBusWiringPassImpl& operator=(const DecodeMagicBusWiringPassImpl&) = delete;

  // ---- the whole run and the extraction of the bus blocks

  void applyToDesign(PassContext& context);
  void applyToDesign(Design& design);
  // Reads the bus widths of the bus model into busDataWidth and
  // busAddrWidth (16 and 10 where the model gives no number); a width that
  // is not an integer of at least 1 is reported and answers false.
  bool readBusWidths(Model& busModel);
  // Checks the settings of every bus block the collection will take, under
  // the current widths; reports each fault and answers false if any.
  bool checkBusBlocks(Design& design);
  // True when the collection takes the block: not exposed, readable or
  // writable (set into the flags), and neither a slave fabric block nor in
  // a slave fabric model.
  static bool isCollectedBusBlock(Block& block, bool& readable, bool& writable);
  void buildBusSlaveFabric(Design& design);
  void collectBusBlocks(Model& model);
  void saveRegisterByAddress(Block& copy);
  // The placeholder of a shared memory, the boundary of a register with two
  // or more inputs or outputs, else null.
  Block* createBusBlockBoundary(Block& source, Model& model, Block& copy);
  void routeDesignInputsToFabric(Block& source, Model& model, Block& copy, Block* boundary);
  void routeFabricOutputsToDesign(Block& source, Model& model, Block& copy, Block* boundary);
  Block* createFromBlock(const PureValueRef& namePart, const PureValueRef& tag, Model& model);
  Block* createGotoBlock(const PureValueRef& namePart, const PureValueRef& tag, Model& model);
  // The port is driven by a constant block whose value is the number 0.
  static bool isDrivenByZeroConstant(const Port* port);
  void removeSourceBusBlocks();

  // ---- merged registers

  void buildRegisterLogic();
  Block* buildMergedRegister(std::int32_t address, const BlockList& registers, bool input);
  // Read-write, read, write, or no value when no register says.
  PureValueRef getMergedBusAccessMode(const BlockList& registers) const;
  // The OR of the registers' placed initial values, as a number value.
  ValueRefBase<NumberValue> getMergedInitValue(const BlockList& registers) const;
  // The initial value of an input register placed in its field: the low
  // msb - lsb + 1 bits of its pattern (IEEE single or double precision for
  // a float field, the value scaled by its fraction bits otherwise), shifted
  // to bit lsb. Never negative, at any bus width.
  mpz_class getInitialValueForRange(const Block& reg) const;
  void wireUpBusReadWriteLogic(Block& reg, std::int32_t address, const BlockList& registers, bool input);
  void buildAndWireUpDesignOutputInterface(Block& reg, const BlockList& registers);
  void buildAndWireUpDesignInputInterface(Block& reg, const BlockList& registers);
  Block* buildAndWireUpBitJoinBlock(const PureValueRef& name, Wire& data, std::int32_t msb, std::int32_t lsb);

  // ---- bus side

  void buildFabricSkeleton();
  void buildBusWriteSignals(const ValueRefBase<StringValue>& interfaceNameValue);
  void buildBusReadSignals(const ValueRefBase<StringValue>& interfaceNameValue);
  void wireUpSharedMemory(Block& copy, Block& source, bool readable, bool writable,
                          const ValueRefBase<StringValue>& interfaceNameValue);
  void buildAddressDecoders();
  void finishBusSlaveFabric();

  // ---- block builders (in fabricModel)

  Block* createBitSelectBlock(const PureValueRef& name, std::int32_t lsb, std::int32_t msb);
  Block* createCastBlock(const PureValueRef& name, const ValueRefBase<const Value>& type);
  Block* createBitJoinBlock(const PureValueRef& name);
  Block* createOrBlock(const PureValueRef& name);
  Block* createAndBlock(const PureValueRef& name);
  Block* createCmpEqBlock(const PureValueRef& name);
  Block* createConstBlock(const PureValueRef& name, std::int32_t value, const PureValueRef& type);

  // The bus signal name (interface name, signal) of a signal key.
  PureValueRef busSignal(const StaticString& key) const;
  // The names of the bus inputs: address, write data, write, read.
  std::vector<PureValueRef> busInputNames() const;
  ValueRefBase<StringValue> interfaceValue() const;

  // ---- state of one run

  std::string interfaceName;
  std::int32_t busDataWidth = 16;
  std::int32_t busAddrWidth = 10;
  // The source blocks taken into the fabric, deleted at the end.
  BlockList busBlocks;
  // Fabric copies of input and output registers by base address.
  RegistersByAddress inputRegistersByAddress;
  RegistersByAddress outputRegistersByAddress;
  HitsByAddress readHitByAddress;
  HitsByAddress writeHitByAddress;
  // Next free input index of the read-back selector.
  std::int32_t busSelectorIdx = 0;
  bool anyReadable = false;
  bool anyWritable = false;
  bool readPortsBuilt = false;
  bool writePortsBuilt = false;
  Model* fabricModel = nullptr;
  Block* fabricBlock = nullptr;
  Block* fabricInputBlock = nullptr;
  Block* fabricOutputBlock = nullptr;
  Block* busInBlock = nullptr;
  Block* busOutBlock = nullptr;
  Block* busSelectorBlock = nullptr;
};

// The tuple (name of the block's model, name of the block): the name of a
// block or port that stands for the block elsewhere in the hierarchy.
// Blocks of different models, or of different names, get different names.
ValueRefBase<PureTupleValue> generateBusBlockName(const Block& block);
// The tuple (name, generateBusBlockName(block)).
ValueRefBase<PureTupleValue> generateBusBlockPortName(const PureValueRef& name, const Block& block);

} // namespace vorsk
