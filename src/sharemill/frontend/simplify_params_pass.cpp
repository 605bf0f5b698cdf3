/*
 * Rewrites block parameters in a marked model by running an ordered table of rules over its
 * blocks. The pass entry obtains the instance chain and the type pass, builds the table and hands
 * them to applyUpdateRules, which classifies the blocks once and then runs one rule at a time over
 * the whole model. The rules themselves hold no changing state. Since a rule sees the values left
 * by the rules before it, table order is part of the behaviour.
 */
#include "sharemill/frontend/simplify_params_pass.h"

#include <functional>
#include <map>
#include <utility>

#include "sharemill/frontend/sharemill_preparation.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace folder {

using vorsk::Block;
using vorsk::Context;
using vorsk::PureValueRef;
using vorsk::Value;
using vorsk::ValueRefBase;

VORSK_PASS_DEFINITIONS(SimplifyParamsPass)
SimplifyParamsPass::SimplifyParamsPass() = default;
SimplifyParamsPass::~SimplifyParamsPass() = default;

void SimplifyParamsPass::declare(vorsk::PassDeclarations& declarations) { declareModelTreeThenTypes(declarations); }

void SimplifyParamsPass::apply(vorsk::ModelPassContext& context) {
  std::vector<const Block*> chain;
  // Fills the chain that names the instance whose types are read later; on false the model is left
  // as it was.
  if (!markedModelChain(context, chain)) return;
  auto* types = context.getPass<vorsk::GlobalTypePass>();
  vorsk::Model& model = context.getModel();
  const SimplifyParamsPassImpl::UpdateRules rules = SimplifyParamsPassImpl::makeUpdateRules(model.getContext());
  SimplifyParamsPassImpl::applyUpdateRules(model, chain, *types, rules);
}

namespace SimplifyParamsPassImpl {

bool BlockClass::operator<(const BlockClass& other) const {
  // std::less gives unrelated pointers a total order, which the built-in operator does not promise
  // and the containers keyed by class need. The order can differ between runs, so it must not
  // decide results.
  if (blockType.get_ptr() != other.blockType.get_ptr())
    return std::less<const Value*>()(blockType.get_ptr(), other.blockType.get_ptr());
  return floatingPoint < other.floatingPoint;
}

UpdateRule::~UpdateRule() = default;
bool UpdateRule::appliesTo(const BlockClass&) const { return true; }

bool BlockClassUpdateRule::appliesTo(const BlockClass& blockClass) const { return blockClass == m_class; }

ValueRefBase<Value> BlockClassDefaultAlways::newValue(const ValueSet&, const ValueRefBase<Value>&) const {
  return m_value;
}

ValueRefBase<Value> FloatingPointDefaultNotSpecified::newValue(const ValueSet&,
                                                              const ValueRefBase<Value>& current) const {
  return current.valid() ? current : m_default;
}

ValueRefBase<Value> RemoveParamOnFixedPoint::newValue(const ValueSet&, const ValueRefBase<Value>&) const {
  return ValueRefBase<Value>();
}

ValueRefBase<Value> PromoteIfRequired::newValue(const ValueSet& inUse, const ValueRefBase<Value>& current) const {
  // inUse covers the block's own class alone. With faithful and correct in use a faithful block
  // gets correct; with faithful alone it keeps its value.
  if (current == m_from && inUse.count(m_to)) return m_to;
  return current;
}

UpdateRules makeUpdateRules(Context* ctx) {
  const ValueRefBase<Value> zero = vorsk::NumberValue::get(0, ctx);
  auto floatClass = [&](const vorsk::StaticString& type) { return BlockClass{type.get(ctx), true}; };
  const vorsk::StaticString* addSubKinds[] = {&vorsk::A_ADD_BLOCK, &vorsk::A_SUB_BLOCK, &vorsk::A_ADDSUBFUSED_BLOCK,
                                              &vorsk::A_ADDSUB_BLOCK};
  UpdateRules rules;
  // Two parameters times four kinds give eight rules. A fixed-point adder matches none of them, as
  // the floating-point flag is part of the class comparison.
  for (const vorsk::StaticString* param : {&vorsk::A_FUSED_DATAPATH, &vorsk::A_FPC_NORM_THRESHOLD})
    for (const vorsk::StaticString* kind : addSubKinds)
      rules.push_back(std::make_unique<BlockClassDefaultAlways>(param->get(ctx), floatClass(*kind), zero));
  for (const vorsk::StaticString* param :
       {&vorsk::A_FUSED_DATAPATH, &vorsk::A_FPC_NORM_THRESHOLD, &vorsk::A_FLOAT_ROUNDING, &vorsk::A_ADD_FP_ARCH})
    rules.push_back(std::make_unique<RemoveParamOnFixedPoint>(param->get(ctx)));
  // Must precede the promotion below. Take two float adders, one faithful and one without a
  // rounding: this rule gives the second correct rounding, then the promotion finds both values in
  // use and raises the first. In the reverse order the first would stay faithful.
  rules.push_back(std::make_unique<FloatingPointDefaultNotSpecified>(vorsk::A_FLOAT_ROUNDING.get(ctx),
                                                                     vorsk::A_CORRECT_ROUNDING.get(ctx)));
  rules.push_back(std::make_unique<PromoteIfRequired>(vorsk::A_FLOAT_ROUNDING.get(ctx),
                                                      vorsk::A_FAITHFUL_ROUNDING.get(ctx),
                                                      vorsk::A_CORRECT_ROUNDING.get(ctx)));
  // The fused add/subtract block keeps its architecture.
  for (const vorsk::StaticString* kind : {&vorsk::A_ADD_BLOCK, &vorsk::A_SUB_BLOCK, &vorsk::A_ADDSUB_BLOCK})
    rules.push_back(std::make_unique<BlockClassDefaultAlways>(vorsk::A_ADD_FP_ARCH.get(ctx), floatClass(*kind),
                                                              vorsk::A_ADD_FP_ARCH_DUAL_DATAPATH.get(ctx)));
  return rules;
}

BlockClass makeBlockClass(const Block& block, const std::vector<const Block*>& chain, vorsk::GlobalTypePass& types) {
  Context* ctx = block.getContext();
  const PureValueRef blockTypeRef = vorsk::to_pure(block[vorsk::A_BLOCK_TYPE.get(ctx)]);
  ZARN_ASSERT(blockTypeRef.valid(), nullptr);
  // Validity is tested first, so NumTypeSpec is built only from a valid type; an invalid one
  // counts as not floating point.
  auto isFloat = [&](const PureValueRef& type) { return type.valid() && vorsk::NumTypeSpec(type, ctx).isFloat(); };
  bool floatingPoint = false;
  for (auto port = block.port_begin(); port != block.port_end() && !floatingPoint; ++port)
    floatingPoint = isFloat(types.getType(*port, chain));
  // Output wires decide when no input is floating point: a cast from fixed to float still gets the
  // floating-point class.
  for (const vorsk::Wire& wire : block) {
    if (floatingPoint) break;
    floatingPoint = isFloat(types.getType(wire, chain));
  }
  return BlockClass{blockTypeRef, floatingPoint};
}

void applyUpdateRules(vorsk::Model& model, const std::vector<const Block*>& chain, vorsk::GlobalTypePass& types,
                      const UpdateRules& rules) {
  // Parameters only change, never types, so the classes hold throughout.
  std::vector<std::pair<Block*, BlockClass>> blocks;
  std::set<BlockClass> classes;
  for (Block& block : model) {
    blocks.emplace_back(&block, makeBlockClass(block, chain, types));
    classes.insert(blocks.back().second);
  }
  std::map<BlockClass, std::set<PureValueRef, vorsk::NameCmp>> relevant;
  for (const BlockClass& blockClass : classes)
    for (const std::unique_ptr<UpdateRule>& rule : rules)
      if (rule->appliesTo(blockClass)) relevant[blockClass].insert(rule->getParam());

  for (const std::unique_ptr<UpdateRule>& rule : rules) {
    const PureValueRef param = rule->getParam();
    // The values in use before this rule changes anything, per class.
    std::map<BlockClass, ValueSet> inUse;
    // Completed before the loop below writes, so the outcome of a rule does not depend on the
    // order of the blocks.
    for (const auto& [block, blockClass] : blocks) {
      const ValueRefBase<Value> value = block->getParam(param);
      if (value.valid() && relevant[blockClass].count(param)) inUse[blockClass].insert(value);
    }
    for (const auto& [block, blockClass] : blocks) {
      if (!rule->appliesTo(blockClass)) continue;
      // A class with no value in use gets an empty set from the map lookup below, so newValue can
      // be called for it too.
      const ValueRefBase<Value> current = block->getParam(param);
      if (current.valid() || rule->appliesWhenAbsent())
        block->setParam(param, rule->newValue(inUse[blockClass], current));
    }
  }
}

} // namespace SimplifyParamsPassImpl
} // namespace folder
