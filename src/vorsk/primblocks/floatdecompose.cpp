/*
 * Builds the key entries that tell float cores apart and breaks two composite blocks into simpler
 * ones. The key methods append to a vector in a fixed order, and the two adder classes put their
 * own entries in front of those of the base they call. Both rewrites first read and check the old
 * block, then create new blocks in its model on the same driving wires, move the readers of the
 * old output over and delete the block. When a check fails they return before anything has
 * changed.
 */
#include "vorsk/primblocks/floatdecompose.h"

#include <cmath>
#include <utility>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/primblocks/decompose/decompose_util.h"
#include "vorsk/refbase.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// The block's parameter as a pure value (empty when absent or not pure).
PureValueRef pureParam(const Block& block, const StaticString& key) {
  return to_pure(block[key.get(block.getContext())]);
}

// The parameter, or the default when it is empty.
void appendOr(std::vector<PureValueRef>& key, const Block& block, const StaticString& param, const PureValueRef& otherwise) {
  PureValueRef value = pureParam(block, param);
  key.push_back(value.valid() ? value : otherwise);
}

void appendNumberOr0(std::vector<PureValueRef>& key, const Block& block, const StaticString& param) {
  appendOr(key, block, param, PureValueRef(NumberValue::get(0, block.getContext())));
}

void appendRounding(std::vector<PureValueRef>& key, const Block& block) {
  appendOr(key, block, A_FLOAT_ROUNDING, A_CORRECT_ROUNDING.get(block.getContext()));
}

// Null when the block has no such port; the synchronous-load rewrite relies on this to notice a
// missing input.
Wire* drivingWire(Block& block, const PureValueRef& port) {
  Port* p = block.getPort(port);
  return p ? &p->getWire() : nullptr;
}

} // namespace

void DecomposeFloatRoundingHandler::appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const {
  appendRounding(key, block);
}

void DecomposeFloatAdderHandler::appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const {
  appendOr(key, block, A_ADD_FP_ARCH, A_ADD_FP_ARCH_SOLE_DATAPATH.get(block.getContext()));
  DecomposeFloatRoundingHandler::appendBlockParameters(key, block);
}

// A block with none of the four parameters set appends 0, 0, the sole datapath and correct
// rounding, in that order.
void DecomposeFloatAdderTreeHandler::appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const {
  appendNumberOr0(key, block, A_FUSED_DATAPATH);
  appendNumberOr0(key, block, A_FPC_NORM_THRESHOLD);
  DecomposeFloatAdderHandler::appendBlockParameters(key, block);
}

void DecomposePolynomialFloatHandler::appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const {
  key.push_back(pureParam(block, A_POLYNOMIAL_BANKS));
  key.push_back(pureParam(block, A_POLYNOMIAL_DATA));
}

void DecomposeCastFloatHandler::appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const {
  key.push_back(pureParam(block, A_CAST_MODE));
}

void DecomposeConstMultFloatHandler::appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const {
  key.push_back(pureParam(block, A_CONST_VALUE));
}

// An absent parameter leaves an empty entry rather than none, so a block with only A_ACC_MSB
// appends empty, value, empty and differs from one with the same value in A_ACC_LSB.
void DecomposeAccFloatHandler::appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const {
  key.push_back(pureParam(block, A_ACC_LSB));
  key.push_back(pureParam(block, A_ACC_MSB));
  key.push_back(pureParam(block, A_ACC_MAXMSB));
}

void DecomposeScalarProductFloatHandler::appendBlockParameters(std::vector<PureValueRef>& key, const Block& block) const {
  appendNumberOr0(key, block, A_FUSED_DATAPATH);
  appendNumberOr0(key, block, A_FPC_NORM_THRESHOLD);
  appendRounding(key, block);
}

void DecomposeScalarProductFloatHandler::decompose(Block& block, GlobalTypePass& types) const {
  Context* ctx = block.getContext();
  int code = 0;
  if (const NumberValue* number = dynamic_cast<const NumberValue*>(block.getParam(A_FUSED_DATAPATH.get(ctx)).get_ptr()))
    code = number->toInt();

  // The formats of the even and of the odd inputs; the numbered inputs must
  // be 0 to n-1 for an even n, so that they pair up.
  std::pair<int, int> slots[2] = {{0, 0}, {0, 0}};
  bool mixed = false;
  int n = 0;
  bool gaps = false;
  for (const Port& port : block.ports()) {
    int k = 0;
    // Ports whose name is not a number are passed over and do not count in n.
    if (!nameNumber(port.getName(), k)) continue;
    // The number is compared with the count so far, so the ports also have to be listed in
    // ascending order: 0, 1, 3 sets gaps at 3, where n is 2.
    if (k != n) gaps = true;
    ++n;
    const NumTypeSpec type = typeSpec(types.getType(port), ctx);
    if (!type.isFloat()) {
      mixed = true;
      continue;
    }
    const std::pair<int, int> format{type.exponentWidth(), type.significandWidth()};
    // A slot of 0, 0 is still unset and takes the first usable format; later ports of the same
    // parity must equal it. With exponent and significand widths 8, 23 on inputs 0 and 2 and 5, 10
    // on inputs 1 and 3, the slots end as 8, 23 and 5, 10; a format of 11, 52 on input 2 would set
    // mixed.
    std::pair<int, int>& slot = slots[k % 2 == 0 ? 0 : 1];
    if (format.first >= 1 && format.second >= 1 && slot == std::pair<int, int>{0, 0})
      slot = format;
    else if (slot != format)
      mixed = true;
  }
  if (mixed || gaps || n == 0 || n % 2 != 0) return;
  // The code stays 0 when the parameter is absent or not a number, so this case needs an explicit
  // 5.
  if (code == 5 && slots[0] == slots[1]) return;

  Wire* out = block.getWire(A_PRIM_WIRE_OUT.get(ctx));
  // The new blocks take their format from the old output, not from the inputs, whose two formats
  // may differ.
  const NumTypeSpec T = typeSpec(out ? types.getType(out) : PureValueRef(), ctx);
  const ValueRefBase<Value> rounding = block.getParam(A_FLOAT_ROUNDING.get(ctx));
  Model& model = block.getModel();
  const PureValueRef name = block.getName();

  Block& adder = createPrimBlock(model, name, A_ADD_BLOCK);
  adder.setParam(A_FLOAT_ROUNDING.get(ctx), rounding);
  adder.setParam(A_FUSED_DATAPATH.get(ctx), PureValueRef(NumberValue::get(1, ctx)));
  // The port scan has shown that inputs 0 to n-1 exist, so both wires of each pair are present.
  for (int i = 0; i < n; i += 2) {
    Wire* left = drivingWire(block, numberName(i, ctx));
    Wire* right = drivingWire(block, numberName(i + 1, ctx));
    Block& mult = createPrimBlock(model, name, A_MULT_BLOCK);
    mult.setParam(A_FLOAT_ROUNDING.get(ctx), rounding);
    // sfloatFPLib takes the significand width first, the reverse of the order in slots.
    mult.setParam(A_MULT_TYPE.get(ctx), NumTypeSpec::sfloatFPLib(T.significandWidth(), T.exponentWidth()).toValue(ctx));
    adder.setParam(A_ADD_TYPE.get(ctx), T.toValue(ctx));
    connectInput(mult, 0, *left);
    connectInput(mult, 1, *right);
    // Pairs map to adder inputs by halving: inputs 4 and 5 feed one multiplier, whose output
    // becomes adder input 2.
    connectInput(adder, i / 2, createPrimOutput(mult));
  }
  Wire& sum = createPrimOutput(adder);
  // Readers have to move to the new sum before the block is deleted; after that the caller's
  // reference to the block is dead.
  if (out) out->replace(sum);
  delete &block;
}

void DecomposeAddSloadFloatHandler::decompose(Block& block, GlobalTypePass&) const {
  Context* ctx = block.getContext();
  Wire* out = block.getWire(A_PRIM_WIRE_OUT.get(ctx));
  Wire* a = drivingWire(block, numberName(0, ctx));
  Wire* b = drivingWire(block, numberName(1, ctx));
  Wire* loadCtrl = drivingWire(block, A_ADD_SLOAD_PORT_LOAD_CTRL.get(ctx));
  Wire* loadValue = drivingWire(block, A_ADD_SLOAD_PORT_LOAD_VALUE.get(ctx));
  // These four inputs are required; a missing output wire only means that there are no readers to
  // move.
  if (!a || !b || !loadCtrl || !loadValue) return;
  Model& model = block.getModel();
  const PureValueRef name = block.getName();
  Block& adder = createPrimBlock(model, name, A_ADD_BLOCK);
  connectInput(adder, 0, *a);
  connectInput(adder, 1, *b);
  // An explicit 0, where the scalar-product rewrite gives its adder 1.
  adder.setParam(A_FUSED_DATAPATH.get(ctx), PureValueRef(NumberValue::get(0, ctx)));
  Wire& sum = createPrimOutput(adder);
  Block& mux = createPrimBlock(model, name, A_MUX_BLOCK);
  // The sum belongs on input 0 and the load value on input 1; swapping them would invert the load
  // control.
  connectInput(mux, 0, sum);
  connectInput(mux, 1, *loadValue);
  connectInput(mux, A_MUX_PORT_SELECT.get(ctx), *loadCtrl);
  Wire& result = createPrimOutput(mux);
  if (out) out->replace(result);
  // Nothing reads the block any more; it goes like the other rewrites'.
  delete &block;
}

} // namespace internal
} // namespace vorsk
