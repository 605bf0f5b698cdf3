#pragma once
// Reduces the distinct parameter settings of the blocks of a marked model by
// a fixed table of rules, so that more blocks of one kind can share a unit:
// floating-point adders and subtractors get fixed datapath settings,
// fixed-point blocks lose their floating-point parameters, floating-point
// blocks get correct rounding by default, and faithful rounding is raised to
// correct rounding where another block of the same kind already rounds
// correctly. A block's kind (BlockClass) is its block type together with
// whether any of its ports or output wires is floating point.

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "vorsk/pass.h"
#include "vorsk/refbase.h"

namespace vorsk {
class Block;
class Context;
class GlobalTypePass;
class Model;
} // namespace vorsk

namespace folder {

class SimplifyParamsPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(SimplifyParamsPass);

public:
  SimplifyParamsPass();
  ~SimplifyParamsPass() override;
  void declare(vorsk::PassDeclarations& declarations) override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;
};

namespace SimplifyParamsPassImpl {

struct BlockClass {
  vorsk::PureValueRef blockType;
  bool floatingPoint = false;

  bool operator==(const BlockClass& other) const {
    return blockType == other.blockType && floatingPoint == other.floatingPoint;
  }
  // By the identity of the block-type value, then the flag.
  bool operator<(const BlockClass& other) const;
};

// Values compared by identity.
using ValueSet = std::set<vorsk::ValueRefBase<vorsk::Value>>;

// One rule of the table: what it does to one parameter.
class UpdateRule {
public:
  explicit UpdateRule(vorsk::PureValueRef param) : m_param(std::move(param)) {}
  UpdateRule(const UpdateRule&) = delete;
  UpdateRule& operator=(const UpdateRule&) = delete;

  // Whether the rule concerns blocks of the class.
  virtual bool appliesTo(const BlockClass& blockClass) const;
  // Whether the rule also acts on blocks that lack the parameter.
  virtual bool appliesWhenAbsent() const = 0;
  // The parameter's new value (empty removes it) from the values in use
  // among blocks of the same class and the block's current value.
  virtual vorsk::ValueRefBase<vorsk::Value> newValue(const ValueSet& inUse,
                                                     const vorsk::ValueRefBase<vorsk::Value>& current) const = 0;
  virtual ~UpdateRule();

  vorsk::PureValueRef getParam() const { return m_param; }

private:
  vorsk::PureValueRef m_param;
};

// A rule for the blocks of one class.
class BlockClassUpdateRule : public UpdateRule {
public:
  BlockClassUpdateRule(vorsk::PureValueRef param, BlockClass blockClass)
      : UpdateRule(std::move(param)), m_class(std::move(blockClass)) {}
  bool appliesTo(const BlockClass& blockClass) const override;

private:
  BlockClass m_class;
};

// Always the given value, whether the block had the parameter or not.
class BlockClassDefaultAlways : public BlockClassUpdateRule {
public:
  BlockClassDefaultAlways(vorsk::PureValueRef param, BlockClass blockClass, vorsk::ValueRefBase<vorsk::Value> value)
      : BlockClassUpdateRule(std::move(param), std::move(blockClass)), m_value(std::move(value)) {}
  bool appliesWhenAbsent() const override { return true; }
  vorsk::ValueRefBase<vorsk::Value> newValue(const ValueSet& inUse,
                                             const vorsk::ValueRefBase<vorsk::Value>& current) const override;

private:
  vorsk::ValueRefBase<vorsk::Value> m_value;
};

// On floating-point classes: the default where the block has no value.
class FloatingPointDefaultNotSpecified : public UpdateRule {
public:
  FloatingPointDefaultNotSpecified(vorsk::PureValueRef param, vorsk::ValueRefBase<vorsk::Value> defaultValue)
      : UpdateRule(std::move(param)), m_default(std::move(defaultValue)) {}
  bool appliesTo(const BlockClass& blockClass) const override { return blockClass.floatingPoint; }
  bool appliesWhenAbsent() const override { return true; }
  vorsk::ValueRefBase<vorsk::Value> newValue(const ValueSet& inUse,
                                             const vorsk::ValueRefBase<vorsk::Value>& current) const override;

private:
  vorsk::ValueRefBase<vorsk::Value> m_default;
};

// On fixed-point classes: the parameter is removed.
class RemoveParamOnFixedPoint : public UpdateRule {
public:
  explicit RemoveParamOnFixedPoint(vorsk::PureValueRef param) : UpdateRule(std::move(param)) {}
  bool appliesTo(const BlockClass& blockClass) const override { return !blockClass.floatingPoint; }
  bool appliesWhenAbsent() const override { return false; }
  vorsk::ValueRefBase<vorsk::Value> newValue(const ValueSet& inUse,
                                             const vorsk::ValueRefBase<vorsk::Value>& current) const override;
};

// The from value becomes the to value when some block of the class already
// holds the to value.
class PromoteIfRequired : public UpdateRule {
public:
  PromoteIfRequired(vorsk::PureValueRef param, vorsk::ValueRefBase<vorsk::Value> from,
                    vorsk::ValueRefBase<vorsk::Value> to)
      : UpdateRule(std::move(param)), m_from(std::move(from)), m_to(std::move(to)) {}
  bool appliesWhenAbsent() const override { return false; }
  vorsk::ValueRefBase<vorsk::Value> newValue(const ValueSet& inUse,
                                             const vorsk::ValueRefBase<vorsk::Value>& current) const override;

private:
  vorsk::ValueRefBase<vorsk::Value> m_from;
  vorsk::ValueRefBase<vorsk::Value> m_to;
};

using UpdateRules = std::vector<std::unique_ptr<UpdateRule>>;

// The seventeen rules, in the order they are applied.
UpdateRules makeUpdateRules(vorsk::Context* ctx);
// The block's class for the instance the chain names. A block without a
// block type is an internal restriction.
BlockClass makeBlockClass(const vorsk::Block& block, const std::vector<const vorsk::Block*>& chain,
                          vorsk::GlobalTypePass& types);
// Applies the rules in order to every block of the model.
void applyUpdateRules(vorsk::Model& model, const std::vector<const vorsk::Block*>& chain,
                      vorsk::GlobalTypePass& types, const UpdateRules& rules);

} // namespace SimplifyParamsPassImpl
} // namespace folder
