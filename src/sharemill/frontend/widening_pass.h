#pragma once
// Widening of a model to be folded and the lifting of its widened region.
//
// Two operations can run on one shared functional unit only when they have
// the same ports with the same types. FolderWideningPass groups the blocks
// of the marked model into foldable units (one operation kind, the same
// port and wire names, the same coarse class of data and the same schedule
// domains on each), merges the types seen on each port of a unit into one
// wide type, puts a "wideningCast" to that type in front of every input
// that is not register-free, and has the widening handler of the block's
// class rewrite the block for the wide types (unit blocks, retyped
// constants, boundary blocks at the model's inputs and outputs).
//
// FolderLiftWidenedPass then moves everything between the tagged boundary
// blocks into a new model (marked model's name, "wideModel") behind a model
// block "wideModelRef"; the folding mark moves with it.
//
// The record of blocks moved from one model into another
// (ModelLifting::LiftedModelCorrespondence) is shared with the core
// extraction and read by ModelLifting::moveDomainInformation
// (model_replacer.h).

#include <map>
#include <set>
#include <vector>

#include "vorsk/blockclass.h"
#include "vorsk/node.h"
#include "vorsk/pass.h"
#include "vorsk/refbase.h"
#include "vorsk/types.h"

namespace vorsk {
class Block;
class Context;
class DomainAnalysisInfo;
class GlobalTypePass;
class Wire;
} // namespace vorsk

namespace folder {

using RefChain = std::vector<const vorsk::Block*>;

namespace ModelLifting {

// Both passes that fill it keep a moved block's name in the new model, so
// every entry of nameMap maps a name to itself and its keys are exactly the
// members of liftedBlocks. Names are ordered by content.
struct LiftedModelCorrespondence {
  // The name of a moved block in the model it came from -> its name in the
  // new model.
  std::map<vorsk::PureValueRef, vorsk::PureValueRef, vorsk::NameCmp> nameMap;
  // The names, in the model they came from, of all moved blocks.
  std::set<vorsk::PureValueRef, vorsk::NameCmp> liftedBlocks;
};

} // namespace ModelLifting

// ---------------------------------------------------------------- foldable units

// The grouping key of one block: blocks with equal keys run on one kind of
// functional unit. Maps and sets are ordered by the identity of their keys.
class FoldableUnit {
public:
  // The coarse class of the data on a port or wire.
  enum SimplifiedDataType {
    ONE_BIT_DATA_TYPE = 0,      // fixed point of one bit
    FIXED_DATA_TYPE = 1,        // fixed point wider than one bit
    FLOAT_DATA_TYPE = 2,        // floating point
    REGISTER_FREE_DATA_TYPE = 3 // an input on the ignore schedule domain
  };

  // The key of the block: its ports' and wires' types (scalar and real) and
  // domains in this instance of its model.
  FoldableUnit(vorsk::Block& block, vorsk::GlobalTypePass& types, const vorsk::DomainAnalysisInfo& domains,
               const RefChain& refChain);

  // The class of an output wire of the block.
  SimplifiedDataType getSimplifiedOutputType(vorsk::PureValueRef outputName) const;
  // Whether the input lies on the ignore schedule domain.
  bool isInputOnRegisterFreeDomain(vorsk::PureValueRef inputName) const;

  // Equal members, "subBlock" counting as "addBlock".
  bool operator==(const FoldableUnit& other) const;
  bool operator!=(const FoldableUnit& other) const { return !(*this == other); }
  // Lexicographic over the block type ("subBlock" read as "addBlock"), the
  // input and output names, the input and output classes, the input and
  // output domains and the register-free input types.
  bool operator<(const FoldableUnit& other) const;

private:
  std::set<vorsk::PureValueRef> m_inputNamesSet;
  std::set<vorsk::PureValueRef> m_outputNamesSet;
  std::map<vorsk::PureValueRef, SimplifiedDataType> m_inputPortTypesMap;
  std::map<vorsk::PureValueRef, SimplifiedDataType> m_outputPortTypesMap;
  vorsk::PureValueRef m_blockType;
  std::map<vorsk::PureValueRef, vorsk::PureValueRef> m_inputPortDomainsMap;
  std::map<vorsk::PureValueRef, vorsk::PureValueRef> m_outputPortDomainsMap;
  std::map<vorsk::PureValueRef, vorsk::PureValueRef> m_registerFreeInputTypesMap;
  // The block type with "subBlock" read as "addBlock", which equivalence and
  // order compare.
  vorsk::PureValueRef m_unitBlockType;
};

// The wide types of one unit: per port and per wire the union of the types
// seen there over every block of the unit, scalar and real.
class UnitTypeInformation {
public:
  // Merges the block's types into the unit's.
  void addBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain);

  vorsk::NumTypeSpec getInputTypeSpec(const vorsk::PureValueRef& inputName) const;
  vorsk::NumTypeSpec getOutputTypeSpec(const vorsk::PureValueRef& outputName) const;

private:
  std::map<vorsk::PureValueRef, vorsk::NumTypeSpec> m_inputSpecMap;
  std::map<vorsk::PureValueRef, vorsk::NumTypeSpec> m_outputSpecMap;
};

// The type without its vector and complex decorations: what a unit's port
// types are merged from.
vorsk::NumTypeSpec scalarReal(const vorsk::PureValueRef& type, vorsk::Context* ctx);

// The largest n + 1 over the block's input ports named by a number n; 0
// when no input is numbered.
int countNumberedInputs(const vorsk::Block& block);

// Puts a "wideningCast" (convert mode, to the unit's type carrying the
// port's own vector and complex decorations) between the wire and the
// block's input port of that name.
void insertWideningCast(vorsk::Block& block, vorsk::PureValueRef portName, vorsk::Wire& wire,
                        const vorsk::NumTypeSpec& unitType, const vorsk::NumTypeSpec& ownType);

// ---------------------------------------------------------------- handlers

// The widening of one block type, registered on its block class (which owns
// it). Types read through the type pass are those from before the widening
// pass began: the pass keeps it frozen while the handlers run.
class FolderWideningHandler : public vorsk::BlockHandler {
public:
  ~FolderWideningHandler() override;
  virtual void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                          const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const = 0;
};

// Input, signal-in and channel-in blocks: a delimiter terminal
// ("inputDelim", block, wire) behind each output wire, or a "widenCast" to
// the unit's wide floating-point type where that differs from the wire's.
// Wires of an input block that reach a signal-in or channel-in block are
// left to that block.
class InputWideningHandler : public FolderWideningHandler {
public:
  void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                  const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const override;
};

// Output, signal-out and channel-out blocks: a "narrowCast" back to the
// port's own type in front of each input port, or a delimiter terminal
// ("outputDelim", block, port) on a register-free port. Ports of an output
// block driven by a signal-out or channel-out block are left to that block.
class OutputNarrowingHandler : public FolderWideningHandler {
public:
  void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                  const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const override;
};

// Multiplexers keep selecting with the select's own type: a cast
// "muxCastToOriginal" back to it in front of the select port.
class MuxWideningHandler : public FolderWideningHandler {
public:
  void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                  const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const override;
};

// Two-input adds and subtracts share one unit: an opcode constant
// ("opcode", block) of 1 (add) or 0 (subtract) chooses the operation of a
// floating-point "addSubBlock" or of a fixed-point adder unit.
class AddWideningHandler : public FolderWideningHandler {
public:
  void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                  const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const override;

  static vorsk::Block* makeOpcodeConst(vorsk::Block& block);
  static void convertToAddSub(vorsk::Block& block);
  static void convertToAdderUnit(vorsk::Block& block, const UnitTypeInformation& unitTypes,
                                 const vorsk::NumTypeSpec& outSpec);
};

// Fixed-point multipliers become multiply units that record their wide
// input and output types; floating-point ones stay.
class MultWideningHandler : public FolderWideningHandler {
public:
  void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                  const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const override;
};

// Casts become double-cast units: an optional cast back to the input's own
// type (reinterpreting casts), the cast itself, a cast to the wide output
// type and a one-bit type for the clip wire.
class CastWideningHandler : public FolderWideningHandler {
public:
  void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                  const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const override;
};

// Look-up tables become wide table units that record the address's own type
// and the wide output type.
class LutWideningHandler : public FolderWideningHandler {
public:
  void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                  const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const override;
};

// Constants take the unit's wide type (one-bit and floating-point ones keep
// theirs); a fixed-point value is stored as the nearest multiple of its old
// type's step, halves away from zero.
class ConstWideningHandler : public FolderWideningHandler {
public:
  void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                  const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const override;
};

// A raw shift cannot be widened: the design is rejected.
class RawShiftWideningHandler : public FolderWideningHandler {
public:
  void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                  const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const override;
};

// Blocks with Boolean control ports accept the one-bit values that reach
// them after widening ("primRelaxBools" "true").
class BoolPortWideningHandler : public FolderWideningHandler {
public:
  void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                  const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const override;
};

// Blocks whose result depends on their port types (barrel shifts, bit join,
// select, count and reversal) become sensitive units that record their
// former block type, the own type of each port and the type of each wire.
class SensitiveWideningHandler : public FolderWideningHandler {
public:
  void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                  const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const override;
};

// And- and nand-reductions become comparisons of the input with the value
// whose pattern in the input's own type has every bit set, which stays true
// when the input arrives extended to the wide type.
class ReducingAndWideningHandler : public FolderWideningHandler {
public:
  void widenBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain,
                  const FoldableUnit& unit, const UnitTypeInformation& unitTypes) const override;

  // The value whose pattern in the type has every bit set.
  static vorsk::PureValueRef allOnesMask(const vorsk::NumTypeSpec& type, vorsk::Context* ctx);
};

// ---------------------------------------------------------------- passes

class FolderWideningPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(FolderWideningPass);

public:
  FolderWideningPass();
  ~FolderWideningPass() override;
  void declare(vorsk::PassDeclarations& declarations) override;
  using vorsk::ModelPass::apply;
  // Widens the model when it is marked for folding and has a reference
  // chain. A model holding a raw shift block is rejected with a
  // SharemillException before anything of it changes.
  void apply(vorsk::ModelPassContext& context) override;
};

// Marks every scheduled model for folding; for pass lists that name it.
class TestSetFoldingFlagPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(TestSetFoldingFlagPass);

public:
  TestSetFoldingFlagPass();
  ~TestSetFoldingFlagPass() override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;
};

class FolderLiftWidenedPass : public vorsk::Pass {
  VORSK_PASS_MEMBERS(FolderLiftWidenedPass);

public:
  FolderLiftWidenedPass();
  ~FolderLiftWidenedPass() override;
  // Lifts the widened region of every marked model of the design (models it
  // makes itself are not visited).
  void apply(vorsk::PassContext& context) override;
};

} // namespace folder

extern "C" {
// Registers FolderWideningPass, FolderLiftWidenedPass and
// TestSetFoldingFlagPass and the widening handlers of the context's block
// classes.
void init_cfunc_widening_pass(vorsk::Context* context);
}
