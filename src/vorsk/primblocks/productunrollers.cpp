#include "vorsk/primblocks/productunrollers.h"

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/primblocks/vectorunrollers.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/passes/unrolling/unrollsupport.h"
#include "vorsk/vorskassert.h"

namespace vorsk {
namespace internal {

namespace {

// The index of a port named by a whole number, else -1.
int numberedPort(const PureValueRef& name) {
  int number = -1;
  return nameNumber(name, number) ? number : -1;
}

Block* createNamed(Block& owner, const char* word, const StaticString& blockType) {
  Context* ctx = owner.getContext();
  Block* block = Block::create(owner.getModel(), PureTupleValue::get(owner.getName(), StringValue::get(word, ctx), ctx));
  block->setParam(A_BLOCK_TYPE.get(ctx), blockType.get(ctx));
  return block;
}

// Sets the parameter unless the value is empty.
void setIfAny(Block& block, const StaticString& key, const ValueRefBase<Value>& value) {
  if (value.valid()) block.setParam(key.get(block.getContext()), value);
}

} // namespace

// ================================================================ constant multiplier

PureValueRef ConstMultComplexUnroller::combinerRounding(const ValueRefBase<const Value>& rounding, Context* ctx) {
  bool correct;
  if (!rounding.valid() || unrollsupport::isKey(rounding, A_CORRECT_ROUNDING)) {
    correct = true;
  } else if (const auto* number = dynamic_cast<const NumberValue*>(rounding.get_ptr())) {
    correct = number->toInt() == 0;
  } else {
    correct = false;
  }
  return (correct ? A_CORRECT_ROUNDING : A_FAITHFUL_ROUNDING).get(ctx);
}

void ConstMultComplexUnroller::preAttach() {
  Context* ctx = mBlock->getContext();
  const ValueRefBase<Value> constant = mBlock->getParam(A_CONST_VALUE.get(ctx));
  ValueRefBase<Value> realConst = constant;
  ValueRefBase<Value> imagConst = NumberValue::get(0, ctx);
  const auto* tuple = dynamic_cast<const TupleValue*>(constant.get_ptr());
  mInputComplex[1] = tuple && tuple->size() == 3 && unrollsupport::isKey(tuple->maybeAt(0), A_COMPLEX_ROLL_TAG);
  if (mInputComplex[1]) {
    realConst = tuple->elements()[1];
    imagConst = tuple->elements()[2];
  }
  const ValueRefBase<Value> precision = mBlock->getParam(A_OUTPUT_PRECISION.get(ctx));
  auto product = [&](const char* word, const ValueRefBase<Value>& value) {
    Block* mult = createBlock(word, A_CONSTMULT_BLOCK);
    mult->setParam(A_CONST_VALUE.get(ctx), value);
    setIfAny(*mult, A_OUTPUT_PRECISION, precision);
    return mult;
  };
  mRealMult[0] = product("realMult1", realConst);
  // With a real constant the imaginary product scales the data's imaginary
  // part by the constant. A real constant and real data (a complex result
  // only) give an imaginary part of data * 0.
  mImagMult[0] = product("imagMult1", mInputComplex[1] || !mInputComplex[0] ? imagConst : realConst);
  if (mInputComplex[0] && mInputComplex[1]) {
    mRealMult[1] = product("realMult2", imagConst);
    mImagMult[1] = product("imagMult2", realConst);
    const ValueRefBase<Value> rounding(combinerRounding(mBlock->getParam(A_FLOAT_ROUNDING.get(ctx)), ctx));
    Block* realSub = createBlock("realSub", A_SUB_BLOCK);
    realSub->setParam(A_FLOAT_ROUNDING.get(ctx), rounding);
    readsOut(realSub, 0, mRealMult[0]);
    readsOut(realSub, 1, mRealMult[1]);
    mRealOut = outOf(realSub);
    Block* imagAdd = createBlock("imagAdd", A_ADD_BLOCK);
    imagAdd->setParam(A_FLOAT_ROUNDING.get(ctx), realSub->getParam(A_FLOAT_ROUNDING.get(ctx)));
    readsOut(imagAdd, 0, mImagMult[0]);
    readsOut(imagAdd, 1, mImagMult[1]);
    mImagOut = outOf(imagAdd);
  } else {
    mRealOut = outOf(mRealMult[0]);
    mImagOut = outOf(mImagMult[0]);
  }
}

void ConstMultComplexUnroller::attachPort(Port& port, const ComplexDecorSpec&, bool imag, Wire& source) {
  if (numberedPort(port.getName()) != 0) return;
  Context* ctx = mBlock->getContext();
  const PureValueRef data = NumberValue::get(0, ctx);
  auto feed = [&](Block* product) {
    if (product) product->setParam(data, source);
  };
  if (!mInputComplex[0]) {
    // Real data times either part of the constant.
    feed(mRealMult[0]);
    feed(mImagMult[0]);
  } else if (!mInputComplex[1]) {
    feed(imag ? mImagMult[0] : mRealMult[0]);
  } else if (!imag) {
    feed(mRealMult[0]);
    feed(mImagMult[0]);
  } else {
    feed(mRealMult[1]);
    feed(mImagMult[1]);
  }
}

// ================================================================ scalar product

ScalarProductComplexUnroller::ScalarProductComplexUnroller(Block& block)
    : mBlock(&block), mRealOut(nullptr), mImagOut(nullptr), mEvenComplex(false), mOddComplex(false) {}

ScalarProductComplexUnroller::~ScalarProductComplexUnroller() = default;

ComplexUnroller::AttachMode ScalarProductComplexUnroller::originalWire(Wire&, const ComplexDecorSpec&) {
  return ATTACH_SPLIT;
}

ComplexUnroller::AttachMode ScalarProductComplexUnroller::originalPort(Port& port, const ComplexDecorSpec& spec) {
  const int index = numberedPort(port.getName());
  if (index >= 0) {
    (index % 2 ? mOddComplex : mEvenComplex) |= spec.isComplex();
    // Only numbers the block can have (its port count) are remembered.
    if (static_cast<std::size_t>(index) < mBlock->getPortCount()) {
      if (mComplexInputs.size() <= static_cast<std::size_t>(index)) mComplexInputs.resize(index + 1, false);
      mComplexInputs[index] = spec.isComplex();
    }
  }
  return ATTACH_SPLIT;
}

void ScalarProductComplexUnroller::preAttach() {
  Context* ctx = mBlock->getContext();
  // The products multiply real parts: the multiplication type without its
  // complex decoration, vectors kept.
  ValueRefBase<Value> multType;
  if (mBlock->getParam(A_MULT_TYPE.get(ctx)).valid()) {
    PureValueRef rest;
    const ComplexDecorSpec complexSpec(mBlock->getParam(A_MULT_TYPE.get(ctx)), rest, ctx);
    if (complexSpec.valid()) multType = ValueRefBase<Value>(ComplexDecorSpec(false).toValue(rest, ctx));
  }
  auto numberParam = [&](const StaticString& key) {
    const ValueRefBase<Value> value = mBlock->getParam(key.get(ctx));
    return dynamic_cast<const NumberValue*>(value.get_ptr()) ? value : ValueRefBase<Value>();
  };
  const ValueRefBase<Value> fused = numberParam(A_FUSED_DATAPATH);
  const ValueRefBase<Value> rounding = mBlock->getParam(A_FLOAT_ROUNDING.get(ctx));
  const ValueRefBase<Value> threshold = numberParam(A_FPC_NORM_THRESHOLD);

  const std::size_t portCount = mBlock->getPortCount();
  VORSK_ASSERT(portCount % 2 == 0);
  mRealUses.assign(portCount, {});
  mImagUses.assign(portCount, {});
  mRealOut = nullptr;
  mImagOut = nullptr;

  // A product whose even ports read the one part and odd ports the other.
  auto product = [&](const char* word, bool evenImag, bool oddImag) {
    Block* dot = createNamed(*mBlock, word, A_SCALAR_PRODUCT_BLOCK);
    setIfAny(*dot, A_MULT_TYPE, multType);
    setIfAny(*dot, A_FUSED_DATAPATH, fused);
    setIfAny(*dot, A_FLOAT_ROUNDING, rounding);
    setIfAny(*dot, A_FPC_NORM_THRESHOLD, threshold);
    Wire* out = Wire::create(*dot, A_PRIM_WIRE_OUT.get(ctx));
    for (std::size_t i = 0; i < portCount; ++i) {
      const bool imag = i % 2 ? oddImag : evenImag;
      (imag ? mImagUses : mRealUses)[i].emplace_back(*dot, NumberValue::get(static_cast<int>(i), ctx));
    }
    return out;
  };
  Wire* dotRR = product("dotRR", false, false);
  mRealOut = dotRR;
  Wire* dotIR = nullptr;
  Wire* dotRI = nullptr;
  if (mEvenComplex) mImagOut = dotIR = product("dotIR", true, false);
  if (mOddComplex) mImagOut = dotRI = product("dotRI", false, true);
  if (mEvenComplex && mOddComplex) {
    Wire* dotII = product("dotII", true, true);
    auto combiner = [&](const char* word, const StaticString& type, Wire& a, Wire& b) {
      Block* block = createNamed(*mBlock, word, type);
      setIfAny(*block, A_FLOAT_ROUNDING, rounding);
      block->setParam(NumberValue::get(0, ctx), a);
      block->setParam(NumberValue::get(1, ctx), b);
      return Wire::create(*block, A_PRIM_WIRE_OUT.get(ctx));
    };
    mRealOut = combiner("realSub", A_SUB_BLOCK, *dotRR, *dotII);
    mImagOut = combiner("imagAdd", A_ADD_BLOCK, *dotIR, *dotRI);
  }

  // The imaginary part of a real input is zero. The pass hands such an
  // input to the real side only, so its imaginary product ports read a
  // zero constant of the input's real type.
  for (std::size_t i = 0; i < portCount; ++i) {
    if (mImagUses[i].empty() || (i < mComplexInputs.size() && mComplexInputs[i])) continue;
    const Port* port = mBlock->getPort(NumberValue::get(static_cast<int>(i), ctx));
    if (!port) continue;
    Block* zero = createNamed(*mBlock, "imagZero", A_CONST_BLOCK);
    zero->setParam(A_CONST_VALUE.get(ctx), NumberValue::get(0, ctx));
    if (getTypePass() && getRefChain()) {
      PureValueRef realType;
      const ComplexDecorSpec spec(getTypePass()->getType(*port, *getRefChain()), realType, ctx);
      if (spec.valid()) setIfAny(*zero, A_CONST_TYPE, ValueRefBase<Value>(realType));
    }
    Wire* zeroWire = Wire::create(*zero, A_PRIM_WIRE_OUT.get(ctx));
    for (MaybePort& target : mImagUses[i]) target.setWire(*zeroWire);
    mImagUses[i].clear();
  }
}

void ScalarProductComplexUnroller::fanOut(std::vector<MaybePort>& ports, Wire& wire, const char* word) {
  if (ports.empty()) return;
  if (ports.size() == 1) {
    ports.front().setWire(wire);
    return;
  }
  Context* ctx = mBlock->getContext();
  Block* fanout = createNamed(*mBlock, word, A_FANOUT_BLOCK);
  fanout->setParam(A_FANOUT_OUTPUT_COUNT.get(ctx), NumberValue::get(2, ctx));
  fanout->setParam(A_FANOUT_UNINITIALISED.get(ctx), NumberValue::get(1, ctx));
  fanout->setParam(NumberValue::get(0, ctx), wire);
  for (std::size_t k = 0; k < ports.size(); ++k)
    ports[k].setWire(*Wire::create(*fanout, NumberValue::get(static_cast<int>(k), ctx)));
}

void ScalarProductComplexUnroller::attachPort(Port& port, const ComplexDecorSpec&, bool imag, Wire& source) {
  if (!dynamic_cast<const NumberValue*>(port.getName().get_ptr())) return;
  const int index = numberedPort(port.getName());
  VORSK_ASSERT(0 <= index && index < int(mBlock->getPortCount()));
  if (imag)
    fanOut(mImagUses[index], source, "imagFanout");
  else
    fanOut(mRealUses[index], source, "realFanout");
}

void ScalarProductComplexUnroller::attachWire(Wire&, const ComplexDecorSpec&, bool imag, MaybePort& target) {
  Wire* part = imag ? mImagOut : mRealOut;
  VORSK_ASSERT(part != NULL);
  target.setWire(*part);
}

void ScalarProductComplexUnroller::postAttach() { deleteReplacedBlock(mBlock); }

} // namespace internal
} // namespace vorsk
