/*
 * Replaces multiplications that a constant operand makes trivial. For each model, apply first
 * scans the blocks and records the intended rewrites in a list, then creates the new blocks and
 * moves the readers of the old result wires onto them. isConstMult judges one operand and hands
 * back its constant, leaving the numeric decision to isPowerOfTwoOrSpecial. The types and the
 * model's reference chain come from the two passes named in declare.
 */
#include "vorsk/passes/decompose/constmultpass.h"

#include <gmp.h>

#include <vector>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/utilimpl.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

using util::internal::hasBlockType;

// Zero, an infinity, not-a-number or a power of two, decided on the exact
// number: a double would turn constants beyond its range into zeros or
// infinities.
bool isPowerOfTwoOrSpecial(const NumberValue& number) {
  if (number.isSpecial()) return true;
  mpz_t mantissa;
  mpz_init(mantissa);
  number.toUpscaledMPZ(mantissa, true);
  // The sign is ignored: a mantissa of -1 counts just as 1 does, so negative powers of two
  // qualify, while a mantissa of 3 does not.
  const bool result = mpz_sgn(mantissa) == 0 || mpz_cmpabs_ui(mantissa, 1) == 0;
  mpz_clear(mantissa);
  return result;
}

NumTypeSpec specOf(const PureValueRef& type, Context* ctx) { return NumTypeSpec(ValueRefBase<const Value>(type), ctx); }

// What the pass does with one block, decided before the model changes.
struct Rewrite {
  Block* block;
  bool multiplier;
  // Multiplier: the constant and the port of the other operand.
  ValueRefBase<NumberValue> constant;
  PureValueRef otherPort;
  // Zero constant multiplier: the type of the new constant.
  PureValueRef type;
};

} // namespace

VORSK_PASS_DEFINITIONS(ConstMultPass)
ConstMultPass::ConstMultPass() = default;
ConstMultPass::~ConstMultPass() = default;

// Both are required with empty parameter sets because apply fetches them by name alone, and that
// lookup prefers the instance with an empty set.
void ConstMultPass::declare(PassDeclarations& declarations) {
  declarations.requirePass(GlobalTypePass::sName, ParamContext());
  declarations.requirePass(ModelTreePass::sName, ParamContext());
}

bool ConstMultPass::isConstMult(const Wire& wire, const NumTypeSpec&, const NumTypeSpec& other,
                                const NumTypeSpec& result, ValueRefBase<NumberValue>& constant) const {
  const Block& driver = wire.getBlock();
  if (!hasBlockType(driver, A_CONST_BLOCK)) return false;
  // The candidate's own format is not compared: if the other operand and the result both have 8
  // exponent and 24 significand bits, the constant may be of a different float width.
  if (other.exponentWidth() != result.exponentWidth() || other.significandWidth() != result.significandWidth())
    return false;
  // Assigned even when the value then fails to qualify, such as 3. The caller can still reuse the
  // variable for the second port, since a true answer comes only after a fresh assignment.
  constant = dynamic_ref_cast<ValueRefBase<NumberValue>>(to_pure(driver.getParam(A_CONST_VALUE.get(driver.getContext()))));
  return constant.valid() && isPowerOfTwoOrSpecial(*constant);
}

void ConstMultPass::apply(ModelPassContext& context) {
  GlobalTypePass& types = *context.getPass<GlobalTypePass>();
  ModelTreePass& tree = *context.getPass<ModelTreePass>();
  Model& model = context.getModel();
  Context* ctx = model.getContext();
  std::vector<const Block*> chain;
  if (!tree.getRefChain(model, chain)) return;

  const PureValueRef typeKey = A_BLOCK_TYPE.get(ctx);
  const PureValueRef out = A_PRIM_WIRE_OUT.get(ctx);
  const PureValueRef port0 = NumberValue::get(0, ctx);
  const PureValueRef port1 = NumberValue::get(1, ctx);

  // Every block of the model is looked at with the types it had before the
  // pass; the blocks the pass creates are not looked at.
  std::vector<Rewrite> rewrites;
  for (Block& block : model) {
    if (hasBlockType(block, A_MULT_BLOCK)) {
      const Port* p0 = block.getPort(port0);
      const Port* p1 = block.getPort(port1);
      const NumTypeSpec t0 = specOf(types.getType(p0, chain), ctx);
      const NumTypeSpec t1 = specOf(types.getType(p1, chain), ctx);
      const NumTypeSpec to = specOf(types.getType(block.getWire(out), chain), ctx);
      if (!t0.isFloat() || !t1.isFloat() || !to.isFloat()) continue;
      Rewrite r{&block, true, {}, {}, {}};
      // Port 0 is tried first, so when both operands qualify its constant is absorbed and port 1
      // stays the input.
      if (isConstMult(p0->getWire(), t0, t1, to, r.constant))
        r.otherPort = port1;
      else if (isConstMult(p1->getWire(), t1, t0, to, r.constant))
        r.otherPort = port0;
      else
        continue;
      rewrites.push_back(r);
    } else if (hasBlockType(block, A_CONSTMULT_BLOCK)) {
      const PureValueRef type = types.getType(block.getWire(out), chain);
      // In floating point, 0 times an infinity or not-a-number is not 0, so only a fixed-point
      // result may become a plain zero.
      if (specOf(type, ctx).isFloat()) continue;
      const auto constant = dynamic_ref_cast<ValueRefBase<NumberValue>>(block.getParam(A_CONST_VALUE.get(ctx)));
      if (!constant.valid() || constant->isSpecial() || mpf_sgn(constant->getMPF()) != 0) continue;
      rewrites.push_back(Rewrite{&block, false, {}, {}, type});
    }
  }

  for (const Rewrite& r : rewrites) {
    Wire* result = r.block->getWire(out);
    if (!result) continue;
    if (r.multiplier) {
      Block* cm = Block::create(model, "constMult");
      cm->setParam(typeKey, ValueRefBase<Value>(A_CONSTMULT_BLOCK.get(ctx)));
      cm->setParam(A_CONST_VALUE.get(ctx), ValueRefBase<Value>(r.constant));
      Wire* product = Wire::create(*cm, out);
      result->replace(*product);
      // The port is read only now, after earlier replacements: in (a * 2) * 4, if the inner
      // multiplication was rewritten first, this picks up the wire of its new block, not the
      // abandoned one.
      if (Port* other = r.block->getPort(r.otherPort)) cm->setParam(port0, other->getWire());
    } else {
      Block* zero = Block::create(model, "const");
      zero->setParam(typeKey, ValueRefBase<Value>(A_CONST_BLOCK.get(ctx)));
      zero->setParam(A_CONST_VALUE.get(ctx), ValueRefBase<Value>(NumberValue::get(0, ctx)));
      // The number 0 does not tell its format, so the type recorded during the scan is set
      // explicitly.
      zero->setParam(A_CONST_TYPE.get(ctx), ValueRefBase<Value>(r.type));
      result->replace(*Wire::create(*zero, out));
    }
  }
}

} // namespace vorsk
