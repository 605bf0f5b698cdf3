#include "vorsk/primblocks/fusefloat/fusefloat_handlers.h"

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/node.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/primblocks/decompose/decompose_util.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {

namespace {

using internal::connectInput;
using internal::createPrimBlock;
using internal::createPrimOutput;
using internal::numberName;

using Chain = std::vector<const Block*>;

// Reads of one block and its neighbours during a rewrite.
class Rewrite {
public:
  Rewrite(Block& block, GlobalTypePass& types, const Chain& chain)
      : mBlock(block), mTypes(types), mChain(chain), mCtx(block.getContext()) {}

  Context* ctx() const { return mCtx; }

  // The wire that drives input n of b, or null.
  Wire* input(Block& b, int n) const {
    Port* port = b.getPort(numberName(n, mCtx));
    return port ? &port->getWire() : nullptr;
  }
  Wire* output(const StaticString& name) const { return mBlock.getWire(name.get(mCtx)); }

  // Hard single precision: a recorded type that a hard single-precision
  // block can carry.
  bool single(const Wire* wire) const {
    if (!wire) return false;
    return internal::typeSpec(mTypes.getType(wire, mChain), mCtx).canbeHardFloatSingle();
  }

  // True when b is a block of the type with exactly that many inputs.
  bool is(const Block& b, const StaticString& type, std::size_t inputs) const {
    return b.getParam(A_BLOCK_TYPE.get(mCtx)).get_ptr() == static_cast<const Value*>(type.get(mCtx).get_ptr()) &&
           b.port_size() == inputs;
  }

  // A new block under the rewritten block's name with its inputs connected
  // in order and its output made.
  Wire& make(const StaticString& type, std::initializer_list<Wire*> inputs) {
    Block& made = createPrimBlock(mBlock.getModel(), mBlock.getName(), type);
    int n = 0;
    for (Wire* in : inputs) connectInput(made, n++, *in);
    return createPrimOutput(made);
  }
  // A constant of the single-precision type.
  Wire& singleConstant(const ValueRefBase<Value>& value) {
    Block& made = createPrimBlock(mBlock.getModel(), mBlock.getName(), A_CONST_BLOCK);
    made.setParam(A_CONST_VALUE.get(mCtx), value);
    made.setParam(A_CONST_TYPE.get(mCtx), NumTypeSpec::sfloatIEEE(23, 8).toValue(mCtx));
    return createPrimOutput(made);
  }

  // The block's constant when it is a number.
  const NumberValue* constant(const Block& b) const {
    return dynamic_cast<const NumberValue*>(b.getParam(A_CONST_VALUE.get(mCtx)).get_ptr());
  }
  ValueRefBase<Value> negated(const NumberValue& k) const {
    return ValueRefBase<Value>(NumberValue::get(-k.toDouble(), mCtx));
  }

  // Moves the readers of the block's output to the wire and deletes the
  // block.
  void finish(Wire* out, Wire& replacement) {
    if (out) out->replace(replacement);
    delete &mBlock;
  }

private:
  Block& mBlock;
  GlobalTypePass& mTypes;
  const Chain& mChain;
  Context* mCtx;
};

// The output and the two inputs of a two-input add or subtract, all of
// hard single precision.
struct AddSubOperands {
  bool subtracts = false;
  Wire* out = nullptr;
  Wire* a = nullptr;
  Wire* c = nullptr;
  Block* d0 = nullptr; // drives a
  Block* d1 = nullptr; // drives c
};

bool singleAddSub(Block& block, const Rewrite& rw, AddSubOperands& ops) {
  VORSK_ASSERT(block[A_BLOCK_TYPE] == A_ADD_BLOCK || block[A_BLOCK_TYPE] == A_SUB_BLOCK);
  if (block.port_size() != 2) return false;
  ops.subtracts = block[A_BLOCK_TYPE] == A_SUB_BLOCK;
  ops.out = rw.output(A_PRIM_WIRE_OUT);
  ops.a = rw.input(block, 0);
  ops.c = rw.input(block, 1);
  if (!rw.single(ops.out) || !rw.single(ops.a) || !rw.single(ops.c)) return false;
  ops.d0 = &ops.a->getBlock();
  ops.d1 = &ops.c->getBlock();
  return true;
}

} // namespace

// ---------------------------------------------------------------- split

void AddSubFuseFloatSplitHandler::fusefloatsplit(Block& block, GlobalTypePass& types, const Chain& chain) const {
  VORSK_ASSERT(block[A_BLOCK_TYPE] == A_ADDSUB_BLOCK);
  VORSK_ASSERT(block.port_size() == 3);
  Rewrite rw(block, types, chain);
  Wire* out = rw.output(A_PRIM_WIRE_OUT);
  Port* selectPort = block.getPort(A_ADDSUB_PORT_SELECT.get(rw.ctx()));
  Wire* select = selectPort ? &selectPort->getWire() : nullptr;
  Wire* a = rw.input(block, 0);
  Wire* b = rw.input(block, 1);
  if (!select || !rw.single(out) || !rw.single(a) || !rw.single(b)) return;
  Wire& negB = rw.make(A_NEG_BLOCK, {b});
  Block& mux = createPrimBlock(block.getModel(), block.getName(), A_MUX_BLOCK);
  connectInput(mux, A_MUX_PORT_SELECT.get(rw.ctx()), *select);
  connectInput(mux, 0, negB);
  connectInput(mux, 1, *b);
  Wire& chosen = createPrimOutput(mux);
  rw.finish(out, rw.make(A_ADD_BLOCK, {a, &chosen}));
}

void AddSubFusedFuseFloatSplitHandler::fusefloatsplit(Block& block, GlobalTypePass& types, const Chain& chain) const {
  VORSK_ASSERT(block[A_BLOCK_TYPE] == A_ADDSUBFUSED_BLOCK);
  VORSK_ASSERT(block.port_size() == 2);
  Rewrite rw(block, types, chain);
  Wire* sumOut = rw.output(A_PRIM_WIRE_OUT);
  Wire* diffOut = rw.output(A_PRIM_WIRE_AUX);
  Wire* a = rw.input(block, 0);
  Wire* b = rw.input(block, 1);
  if (!rw.single(sumOut) || !rw.single(diffOut) || !rw.single(a) || !rw.single(b)) return;
  Wire& sum = rw.make(A_ADD_BLOCK, {a, b});
  Wire& difference = rw.make(A_SUB_BLOCK, {a, b});
  sumOut->replace(sum);
  rw.finish(diffOut, difference);
}

// ---------------------------------------------------------------- join

void AddFuseFloatJoinHandler::fusefloatjoin(Block& block, GlobalTypePass& types, const Chain& chain) const {
  Rewrite rw(block, types, chain);
  AddSubOperands ops;
  if (!singleAddSub(block, rw, ops)) return;
  auto& [subtracts, out, a, c, d0, d1] = ops;
  const StaticString& fused = subtracts ? A_FLOAT_MULTSUB_BLOCK : A_FLOAT_MULTADD_BLOCK;

  // Rule 1: x*y +/- c.
  if (rw.is(*d0, A_MULT_BLOCK, 2)) {
    Wire* x = rw.input(*d0, 0);
    Wire* y = rw.input(*d0, 1);
    if (rw.single(x) && rw.single(y)) return rw.finish(out, rw.make(fused, {x, y, c}));
  }
  // Rule 2: a + x*y, or a - x*y as -(x*y - a).
  if (rw.is(*d1, A_MULT_BLOCK, 2)) {
    Wire* x = rw.input(*d1, 0);
    Wire* y = rw.input(*d1, 1);
    if (rw.single(x) && rw.single(y)) {
      if (!subtracts) return rw.finish(out, rw.make(A_FLOAT_MULTADD_BLOCK, {x, y, a}));
      Wire& difference = rw.make(A_FLOAT_MULTSUB_BLOCK, {x, y, a});
      return rw.finish(out, rw.make(A_NEG_BLOCK, {&difference}));
    }
  }
  // Rule 3: k*x +/- c.
  if (rw.is(*d0, A_CONSTMULT_BLOCK, 1)) {
    Wire* x = rw.input(*d0, 0);
    const NumberValue* k = rw.constant(*d0);
    if (rw.single(x) && k) {
      Wire& constant = rw.singleConstant(d0->getParam(A_CONST_VALUE.get(rw.ctx())));
      return rw.finish(out, rw.make(fused, {x, &constant, c}));
    }
  }
  // Rule 4: a +/- k*x as a + (+/-k)*x.
  if (rw.is(*d1, A_CONSTMULT_BLOCK, 1)) {
    Wire* x = rw.input(*d1, 0);
    const NumberValue* k = rw.constant(*d1);
    if (rw.single(x) && k) {
      Wire& constant = rw.singleConstant(subtracts ? rw.negated(*k) : d1->getParam(A_CONST_VALUE.get(rw.ctx())));
      return rw.finish(out, rw.make(A_FLOAT_MULTADD_BLOCK, {x, &constant, a}));
    }
  }
}

// ---------------------------------------------------------------- negation

void AddFuseFloatNegHandler::fusefloatneg(Block& block, GlobalTypePass& types, const Chain& chain) const {
  Rewrite rw(block, types, chain);
  AddSubOperands ops;
  if (!singleAddSub(block, rw, ops)) return;
  auto& [subtracts, out, a, c, d0, d1] = ops;
  // Rule 1: (-x) + c = c - x.
  if (!subtracts && rw.is(*d0, A_NEG_BLOCK, 1)) {
    Wire* x = rw.input(*d0, 0);
    if (rw.single(x)) return rw.finish(out, rw.make(A_SUB_BLOCK, {c, x}));
  }
  // Rule 2: a + (-y) = a - y, a - (-y) = a + y.
  if (rw.is(*d1, A_NEG_BLOCK, 1)) {
    Wire* y = rw.input(*d1, 0);
    if (rw.single(y)) return rw.finish(out, rw.make(subtracts ? A_ADD_BLOCK : A_SUB_BLOCK, {a, y}));
  }
}

void NegFuseFloatNegHandler::fusefloatneg(Block& block, GlobalTypePass& types, const Chain& chain) const {
  VORSK_ASSERT(block[A_BLOCK_TYPE] == A_NEG_BLOCK);
  if (block.port_size() != 1) return;
  Rewrite rw(block, types, chain);
  Wire* out = rw.output(A_PRIM_WIRE_OUT);
  Wire* x = rw.input(block, 0);
  if (!rw.single(out) || !rw.single(x)) return;
  Block& d = x->getBlock();
  // Rule A: -(-y) = y, unless y is this block's own output (a loop of two
  // negates).
  if (rw.is(d, A_NEG_BLOCK, 1)) {
    Wire* y = rw.input(d, 0);
    if (rw.single(y) && &y->getBlock() != &block) return rw.finish(out, *y);
  }
  // Rule B: the negated constant.
  if (rw.is(d, A_CONST_BLOCK, 0)) {
    if (const NumberValue* v = rw.constant(d)) return rw.finish(out, rw.singleConstant(rw.negated(*v)));
  }
  // The remaining folds replace the driver's only use.
  if (x->port_size() != 1) return;
  // Rule C: -(p - q) = q - p.
  if (rw.is(d, A_SUB_BLOCK, 2)) {
    Wire* p = rw.input(d, 0);
    Wire* q = rw.input(d, 1);
    if (rw.single(p) && rw.single(q)) return rw.finish(out, rw.make(A_SUB_BLOCK, {q, p}));
  }
  // Rule D: -(k*z) = (-k)*z.
  if (rw.is(d, A_CONSTMULT_BLOCK, 1)) {
    Wire* z = rw.input(d, 0);
    const NumberValue* k = rw.constant(d);
    if (rw.single(z) && k) {
      Block& made = createPrimBlock(block.getModel(), block.getName(), A_CONSTMULT_BLOCK);
      made.setParam(A_CONST_VALUE.get(rw.ctx()), rw.negated(*k));
      connectInput(made, 0, *z);
      return rw.finish(out, createPrimOutput(made));
    }
  }
}

} // namespace vorsk
