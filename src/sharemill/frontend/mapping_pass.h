#pragma once
// Operation mapping: small logic, comparison, minimum and maximum, negation,
// absolute-value, or-reduction and three-way selection blocks become
// sensitive units standing for the kit's fixed-point or floating-point
// multi-function block, so that all of them can share one kind of
// functional unit. A mapped block keeps its name, parameters and output
// wire (renamed to the unit output that carries its result); its data
// inputs 0, 1 and 2 arrive at one wide type, missing ones read an unused
// constant ("dataUnused"), a constant (block, "opcode") selects the
// function, and the select input reads the block's select or a zero
// ("selZero").

#include "vorsk/blockclass.h"
#include "vorsk/pass.h"
#include "vorsk/refbase.h"
#include "vorsk/types.h"
#include "sharemill/frontend/widening_pass.h"

namespace vorsk {
class Block;
class Context;
class GlobalTypePass;
class Model;
} // namespace vorsk

namespace folder {

// The common type of a block's numbered data inputs 0, 1, ... (up to the
// first missing number), each made scalar and real. A block without an
// input 0 is an internal restriction.
vorsk::NumTypeSpec findWideSpec(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain);

// Casts the block's input of that name to the wide type ("preSensitiveCast",
// truncating, without saturation) unless it already has that type or the
// block has no such input.
void addPreSensitiveCast(vorsk::Block& block, const vorsk::PureValueRef& portName, const vorsk::NumTypeSpec& wideType,
                         vorsk::GlobalTypePass& types, const RefChain& refChain);

// The mapping of one block type, registered on its block class (which owns
// it). Types read through the type pass are those from before the mapping
// pass began.
class FolderMappingHandler : public vorsk::BlockHandler {
public:
  ~FolderMappingHandler() override;
  virtual void mapBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain) const = 0;

protected:
  // Rewrites the block as a sensitive unit of the multi-function block the
  // wide type selects (floating point or fixed point), computing the opcode;
  // its result on the flag output when resultOnFlag is set, else on the
  // main output. Missing data inputs 1 and 2 read unusedDataValue in the
  // wide type; the select input reads the block's port selectPort (an
  // empty name for none), else a zero constant.
  void convToMfunc(vorsk::Block& block, const vorsk::NumTypeSpec& wideType, vorsk::GlobalTypePass& types,
                   const RefChain& refChain, bool resultOnFlag, int unusedDataValue, int opcode,
                   vorsk::PureValueRef selectPort) const;
  // The largest n + 1 over the block's ports named by a number n; 0 without.
  static int countInputs(const vorsk::Block& block);
};

// One row of the mapping: what the block must satisfy and how it is mapped.
struct MappingRule {
  // The input count the block must not exceed (-1: any), or must have
  // exactly when exact is set.
  int inputLimit;
  bool exact;
  // Which kind of wide type the block may have: 0 any, 1 fixed point only,
  // 2 floating point only. A block of another kind stays as it is.
  int kind;
  int fixedOpcode;
  int floatOpcode;
  int unusedDataValue;
  bool resultOnFlag;
  // The select port's name as a key constant, or null for none.
  const vorsk::StaticString* selectPort;
};

// A handler that maps by its rule.
class RuleMappingHandler : public FolderMappingHandler {
public:
  explicit RuleMappingHandler(const MappingRule& rule) : m_rule(rule) {}
  void mapBlock(vorsk::Block& block, vorsk::GlobalTypePass& types, const RefChain& refChain) const override;
  const MappingRule& rule() const { return m_rule; }

private:
  MappingRule m_rule;
};

#define FOLDER_MAPPING_HANDLER(Name)                                                                               \
  class Name : public RuleMappingHandler {                                                                       \
  public:                                                                                                        \
    Name();                                                                                                      \
  }
FOLDER_MAPPING_HANDLER(AndMappingHandler);
FOLDER_MAPPING_HANDLER(OrMappingHandler);
FOLDER_MAPPING_HANDLER(XorMappingHandler);
FOLDER_MAPPING_HANDLER(NandMappingHandler);
FOLDER_MAPPING_HANDLER(NorMappingHandler);
FOLDER_MAPPING_HANDLER(XnorMappingHandler);
FOLDER_MAPPING_HANDLER(NotMappingHandler);
FOLDER_MAPPING_HANDLER(CmpEqMappingHandler);
FOLDER_MAPPING_HANDLER(CmpNeMappingHandler);
FOLDER_MAPPING_HANDLER(CmpGeMappingHandler);
FOLDER_MAPPING_HANDLER(CmpLtMappingHandler);
FOLDER_MAPPING_HANDLER(MinMappingHandler);
FOLDER_MAPPING_HANDLER(MaxMappingHandler);
FOLDER_MAPPING_HANDLER(MinMagMappingHandler);
FOLDER_MAPPING_HANDLER(MaxMagMappingHandler);
FOLDER_MAPPING_HANDLER(NegMappingHandler);
FOLDER_MAPPING_HANDLER(AbsMappingHandler);
FOLDER_MAPPING_HANDLER(RedOrMappingHandler);
FOLDER_MAPPING_HANDLER(Mux3MappingHandler);
#undef FOLDER_MAPPING_HANDLER

// Maps the blocks of every model its predicate admits (and that has a
// reference chain), with the type pass frozen; the blocks it creates are
// not mapped, and every block the model held before loses its
// "simulinkExtraCacheKeys".
class GenericMappingPass : public vorsk::ModelPass {
public:
  void declare(vorsk::PassDeclarations& declarations) override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;
  virtual bool modelPredicate(const vorsk::Model& model) const = 0;
};

// The model marked for folding.
class FolderMappingPass : public GenericMappingPass {
  VORSK_PASS_MEMBERS(FolderMappingPass);

public:
  FolderMappingPass();
  ~FolderMappingPass() override;
  bool modelPredicate(const vorsk::Model& model) const override;
};

// Every model.
class MappingEverythingPass : public GenericMappingPass {
  VORSK_PASS_MEMBERS(MappingEverythingPass);

public:
  MappingEverythingPass();
  ~MappingEverythingPass() override;
  bool modelPredicate(const vorsk::Model& model) const override;
};

} // namespace folder

extern "C" {
// Registers FolderMappingPass and MappingEverythingPass and the mapping
// handlers of the context's block classes.
void init_cfunc_mapping_pass(vorsk::Context* context);
}
