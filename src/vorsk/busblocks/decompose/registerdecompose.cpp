/*
 * Replaces a constant register by a constant block and then deletes the register. The constructor
 * records the data wire and compares the access mode, decompose stops on any mode but constant,
 * and createConstantStructure copies the value and type and moves the readers. Nothing of the
 * register is read after its deletion.
 */
#include "vorsk/busblocks/decompose/registerdecompose.h"

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/decompose/decompose_util.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

void MDMMRegisterDecomposeHandler::decompose(Block& block, GlobalTypePass& typePass,
                                             const std::vector<const Block*>& refChain) const {
  MDMMRegisterDecomposeHandlerImpl impl(block);
  impl.decompose(block, typePass, refChain);
  // This has to come last: the readers of the data wire must have moved to the constant first, and
  // the caller's reference dangles afterwards.
  delete &block;
}

MDMMRegisterDecomposeHandlerImpl::MDMMRegisterDecomposeHandlerImpl(Block& reg) {
  Context* ctx = reg.getContext();
  m_OutRdData = reg.getWire(A_MM_REGISTER_WIRE_DATA.get(ctx));
  const ValueRefBase<const Value> mode = static_cast<const Block&>(reg)[A_BUS_ACCESS_MODE.get(ctx)];
  // The identity of the stored value object decides, not its text; an absent mode counts as not
  // constant.
  m_isConstant = mode.valid() && mode.get_ptr() == static_cast<const Value*>(A_BUS_ACCESS_CONSTANT.get(ctx).get_ptr());
}

void MDMMRegisterDecomposeHandlerImpl::decompose(Block& reg, GlobalTypePass&, const std::vector<const Block*>&) {
  if (!m_isConstant)
    VORSK_UNREACHABLE("Non constant RegField/Bit/Out blocks should be already replaced with flat logic");
  createConstantStructure(reg);
}

void MDMMRegisterDecomposeHandlerImpl::createConstantStructure(Block& reg) {
  Context* ctx = reg.getContext();
  const PureValueRef name(PureTupleValue::get(reg.getName(), PureValueRef(StringValue::get("regValue", ctx)), ctx));
  Block& constant = internal::createPrimBlock(reg.getModel(), name, A_CONST_BLOCK);
  constant[A_CONST_VALUE.get(ctx)] = reg[A_MM_REGISTER_INITIAL_VALUE.get(ctx)];
  constant[A_CONST_TYPE.get(ctx)] = reg[A_MM_REGISTER_OUTPUT_TYPE.get(ctx)];
  VORSK_ASSERT(NULL != m_OutRdData);
  Wire& out = internal::createPrimOutput(constant);
  m_OutRdData->replace(out);
}

} // namespace vorsk
