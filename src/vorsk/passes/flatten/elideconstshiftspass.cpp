#include "vorsk/passes/flatten/elideconstshiftspass.h"

#include <gmp.h>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/static_string.h"
#include "vorsk/utilimpl.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

// The negation of the number, exact at any size.
ValueRefBase<NumberValue> negated(const NumberValue& number, Context* ctx) {
  mpf_t value;
  mpf_init2(value, mpf_get_prec(number.getMPF()));
  mpf_neg(value, number.getMPF());
  ValueRefBase<NumberValue> result = NumberValue::get(value, ctx);
  mpf_clear(value);
  return result;
}

} // namespace

VORSK_PASS_DEFINITIONS(ElideConstShiftsPass)
ElideConstShiftsPass::ElideConstShiftsPass() = default;
ElideConstShiftsPass::~ElideConstShiftsPass() = default;

void ElideConstShiftsPass::apply(ModelPassContext& context) {
  Model& model = context.getModel();
  Context* ctx = model.getContext();
  const PureValueRef blockTypeKey = A_BLOCK_TYPE.get(ctx);
  const PureValueRef valueKey = A_RAW_SHIFT_VALUE.get(ctx);
  // The constants join the model while it is iterated; they are no raw
  // shifts and are passed over when reached.
  for (Block& block : model) {
    if (!util::internal::hasBlockType(block, A_RAW_SHIFT_BLOCK)) continue;
    VORSK_ASSERT(block[A_RAW_SHIFT_MODE].valid());
    ValueRefBase<NumberValue> shiftAmount = dynamic_ref_cast<ValueRefBase<NumberValue>>(block.getParam(valueKey));
    if (!shiftAmount.valid()) {
      // The decompositions that make raw shifts always set the amount; a
      // block without one is left as it is.
      log::error("RAW_SHIFT_WITHOUT_AMOUNT", log::LogParams("block", block.value()));
      continue;
    }
    const bool left = block[A_RAW_SHIFT_MODE] == A_RAW_SHIFT_MODE_LEFT;
    block.setParam(blockTypeKey, ValueRefBase<Value>((left ? A_BARREL_LEFT_BLOCK : A_BARREL_RIGHT_BLOCK).get(ctx)));

    Block* amount = Block::create(model, "shiftamount");
    amount->setParam(blockTypeKey, ValueRefBase<Value>(A_CONST_BLOCK.get(ctx)));
    if (shiftAmount->isNegative()) {
      VORSK_ASSERT(shiftAmount->isInt());
      shiftAmount = negated(*shiftAmount, ctx);
      block.setParam(blockTypeKey,
                     ValueRefBase<Value>((left ? A_BARREL_RIGHT_BLOCK : A_BARREL_LEFT_BLOCK).get(ctx)));
    }
    amount->setParam(A_CONST_VALUE.get(ctx), ValueRefBase<Value>(shiftAmount));
    block.setParam(valueKey, ValueRefBase<Value>());
    Wire* out = Wire::create(*amount, A_PRIM_WIRE_OUT.get(ctx));
    block.setParam(A_BARREL_PORT_SHIFT.get(ctx), *out);
  }
}

} // namespace vorsk
