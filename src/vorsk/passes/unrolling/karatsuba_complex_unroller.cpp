/*
 * Replaces a complex multiply block with real multiplies, adders and subtractors in the same
 * model. The recorded complex flags of the inputs choose the structure, so originalPort has to see
 * the numbered ports before preAttach builds it. While building, connections between new blocks
 * are made at once, whereas reads of the multiply's own operands are queued per input and part
 * until attachPort supplies their wires. attachWire hands out the two result wires, and postAttach
 * finally deletes the old block. The Karatsuba variant changes only the building step and falls
 * back to the general one when its conditions do not hold.
 */
#include "vorsk/passes/unrolling/karatsuba_complex_unroller.h"

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/types.h"
#include "vorsk/passes/unrolling/unrollsupport.h"
#include "vorsk/vorskassert.h"

namespace vorsk {

namespace {
// The number of a port named by a number, or -1.
int portNumber(const PureValueRef& name) {
  const auto* number = dynamic_cast<const NumberValue*>(name.get_ptr());
  return number && number->isInt() ? number->toInt() : -1;
}
} // namespace

// ================================================================ four multipliers

MultiplyComplexUnroller::MultiplyComplexUnroller(Block& block)
    : mBlock(&block), mRealMult{nullptr, nullptr}, mImagMult{nullptr, nullptr}, mRealOut(nullptr),
      mImagOut(nullptr), mInputComplex{false, false} {}

MultiplyComplexUnroller::~MultiplyComplexUnroller() = default;

ComplexUnroller::AttachMode MultiplyComplexUnroller::originalWire(Wire&, const ComplexDecorSpec&) {
  return ATTACH_SPLIT;
}

// Notes whether numbered input 0 or 1 is complex; ports with other names leave the flags alone.
// Both flags start false, so an input not seen before preAttach is built as a real operand.
ComplexUnroller::AttachMode MultiplyComplexUnroller::originalPort(Port& port, const ComplexDecorSpec& spec) {
  if (dynamic_cast<const NumberValue*>(port.getName().get_ptr()))
    mInputComplex[portNumber(port.getName()) == 0 ? 0 : 1] = spec.isComplex();
  return ATTACH_SPLIT;
}

// The new name pairs the old block's name with the tag, so tags must differ within one unrolling.
// The output wire is created here because outOf looks it up later, and because mBlock supplies
// model and name, this cannot run after postAttach.
Block* MultiplyComplexUnroller::createBlock(const char* tag, const StaticString& blockType) {
  Context* ctx = mBlock->getContext();
  Block* block = Block::create(mBlock->getModel(), PureTupleValue::get(mBlock->getName(), StringValue::get(tag, ctx), ctx));
  block->setParam(A_BLOCK_TYPE.get(ctx), blockType.get(ctx));
  Wire::create(*block, A_PRIM_WIRE_OUT.get(ctx));
  return block;
}

Wire* MultiplyComplexUnroller::outOf(Block* block) {
  return block->getWire(A_PRIM_WIRE_OUT.get(block->getContext()));
}

// Queues a port that needs the real part of an operand. One part may feed several multipliers, so
// each input keeps a list, which attachPort later connects to a single wire.
void MultiplyComplexUnroller::readsReal(int input, Block* block, int port) {
  mRealInputs[input].emplace_back(*block, NumberValue::get(port, block->getContext()));
}

void MultiplyComplexUnroller::readsImag(int input, Block* block, int port) {
  mImagInputs[input].emplace_back(*block, NumberValue::get(port, block->getContext()));
}

// Connects immediately, unlike the queued operand reads, so the source block must already have
// been created with its output wire.
void MultiplyComplexUnroller::readsOut(Block* block, int port, Block* source) {
  block->setParam(NumberValue::get(port, block->getContext()), *outOf(source));
}

void MultiplyComplexUnroller::preAttach() {
  Context* ctx = mBlock->getContext();
  // The products are of the multiply's number type without its complex
  // flag; the adder and subtractor keep the multiply's growth setting.
  NumTypeSpec productType(mBlock->getParam(A_MULT_TYPE.get(ctx)), ctx);
  productType.setComplex(false);
  const PureValueRef product = productType.toValue(ctx);
  const ValueRefBase<Value> rounding = mBlock->getParam(A_FLOAT_ROUNDING.get(ctx));
  // Anything other than A_FALSE in A_ADD_NO_GROWTH is passed on to the combiners as A_TRUE.
  const bool growth = !unrollsupport::isKey(mBlock->getParam(A_ADD_NO_GROWTH.get(ctx)), A_FALSE);
  auto multiplier = [&](const char* tag) {
    Block* mult = createBlock(tag, A_MULT_BLOCK);
    mult->setParam(A_MULT_TYPE.get(ctx), ValueRefBase<Value>(product));
    mult->setParam(A_FLOAT_ROUNDING.get(ctx), rounding);
    return mult;
  };
  auto combiner = [&](const char* tag, const StaticString& type) {
    Block* block = createBlock(tag, type);
    block->setParam(A_ADD_TYPE.get(ctx), ValueRefBase<Value>(product));
    block->setParam(A_ADD_NO_GROWTH.get(ctx), (growth ? A_TRUE : A_FALSE).get(ctx));
    block->setParam(A_FLOAT_ROUNDING.get(ctx), rounding);
    return block;
  };

  const bool anyComplex = mInputComplex[0] || mInputComplex[1];
  mRealMult[0] = multiplier("realMult1");
  if (anyComplex) mImagMult[0] = multiplier("imagMult1");
  // Full product: (1+2i)*(3+4i) gives realMult1 = 1*3 = 3 and realMult2 = 2*4 = 8, so realSub =
  // 3-8 = -5; imagMult1 = 1*4 = 4 and imagMult2 = 2*3 = 6, so imagAdd = 10. Port order matters for
  // realSub, which takes the product of the imaginary parts away from that of the real parts.
  if (mInputComplex[0] && mInputComplex[1]) {
    mRealMult[1] = multiplier("realMult2");
    mImagMult[1] = multiplier("imagMult2");
    readsReal(0, mRealMult[0], 0);
    readsReal(1, mRealMult[0], 1);
    readsImag(0, mRealMult[1], 0);
    readsImag(1, mRealMult[1], 1);
    Block* realSub = combiner("realSub", A_SUB_BLOCK);
    readsOut(realSub, 0, mRealMult[0]);
    readsOut(realSub, 1, mRealMult[1]);
    mRealOut = outOf(realSub);
    readsReal(0, mImagMult[0], 0);
    readsImag(1, mImagMult[0], 1);
    readsImag(0, mImagMult[1], 0);
    readsReal(1, mImagMult[1], 1);
    Block* imagAdd = combiner("imagAdd", A_ADD_BLOCK);
    readsOut(imagAdd, 0, mImagMult[0]);
    readsOut(imagAdd, 1, mImagMult[1]);
    mImagOut = outOf(imagAdd);
    return;
  }
  // With one real operand each part is a single product and no combiner is needed: (1+2i)*3 gives
  // 1*3 = 3 and 2*3 = 6. The real operand's wire then feeds both multipliers.
  if (mInputComplex[0]) {
    readsReal(0, mRealMult[0], 0);
    readsReal(1, mRealMult[0], 1);
    readsImag(0, mImagMult[0], 0);
    readsReal(1, mImagMult[0], 1);
  } else if (mInputComplex[1]) {
    readsReal(0, mRealMult[0], 0);
    readsReal(1, mRealMult[0], 1);
    readsReal(0, mImagMult[0], 0);
    readsImag(1, mImagMult[0], 1);
  } else {
    // Two real inputs with a complex product: no imaginary input is ever
    // attached, so the imaginary part is the constant zero of the product
    // type instead of a multiplier with an open input.
    readsReal(0, mRealMult[0], 0);
    readsReal(1, mRealMult[0], 1);
    mRealOut = outOf(mRealMult[0]);
    Block* zero = createBlock("imagZero", A_CONST_BLOCK);
    zero->setParam(A_CONST_VALUE.get(ctx), NumberValue::get(0, ctx));
    zero->setParam(A_CONST_TYPE.get(ctx), ValueRefBase<Value>(product));
    mImagOut = outOf(zero);
    return;
  }
  mRealOut = outOf(mRealMult[0]);
  mImagOut = outOf(mImagMult[0]);
}

// Needs the result wires chosen by preAttach; the assertion catches a call made before it.
void MultiplyComplexUnroller::attachWire(Wire&, const ComplexDecorSpec&, bool imag, MaybePort& target) {
  Wire* part = imag ? mImagOut : mRealOut;
  VORSK_ASSERT(part != NULL);
  target.setWire(*part);
}

// Connects one operand part to every port queued for it. Ports not named by a number are skipped,
// and a part that no new block reads has an empty list, so nothing happens for it.
void MultiplyComplexUnroller::attachPort(Port& port, const ComplexDecorSpec&, bool imag, Wire& source) {
  if (!dynamic_cast<const NumberValue*>(port.getName().get_ptr())) return;
  const int index = portNumber(port.getName());
  VORSK_ASSERT(index == 0 || index == 1);
  for (MaybePort& target : (imag ? mImagInputs : mRealInputs)[index]) target.setWire(source);
}

// Deletes the replaced block and clears the pointer, so a second call does nothing. Everything
// that reads mBlock, such as createBlock and the parameter lookups, must be finished by now.
void MultiplyComplexUnroller::postAttach() {
  if (!mBlock) return;
  delete mBlock;
  mBlock = nullptr;
}

// ================================================================ Karatsuba

MultiplyKaratsubaComplexUnroller::MultiplyKaratsubaComplexUnroller(Block& block) : MultiplyComplexUnroller(block) {}

MultiplyKaratsubaComplexUnroller::~MultiplyKaratsubaComplexUnroller() = default;

// Both operands must be complex, since with a real one two multipliers already suffice. The
// request may come from the block or from its model. A true result also guarantees the type pass
// and reference chain that preAttach dereferences.
bool MultiplyKaratsubaComplexUnroller::threeMultipliers() const {
  if (!mInputComplex[0] || !mInputComplex[1]) return false;
  Context* ctx = mBlock->getContext();
  const bool asked = unrollsupport::isKey(mBlock->getParam(A_COMPLEX_KARATSUBA.get(ctx)), A_TRUE) ||
                     unrollsupport::isKey(mBlock->getModel().getParam(A_SYNTH_COMPLEX_MULT_KARATSUBA.get(ctx)), A_TRUE);
  // Without the types the product may be floating point: the form that
  // suits every type.
  if (!asked || !getTypePass() || !getRefChain()) return false;
  const NumTypeSpec outputType(getTypePass()->getType(mBlock->getWire(A_PRIM_WIRE_OUT.get(ctx)), *getRefChain()), ctx);
  // Floating-point products keep the general form, because the regrouped sums round differently
  // and can change the result.
  return !outputType.isFloat();
}

void MultiplyKaratsubaComplexUnroller::preAttach() {
  if (!threeMultipliers()) {
    MultiplyComplexUnroller::preAttach();
    return;
  }
  Context* ctx = mBlock->getContext();
  // re a*re b - im a*im b = re a*(re b + im b) - im b*(re a + im a)
  // im a*re b + re a*im b = im a*(re b - im b) + im b*(re a + im a)
  Block* add0 = createBlock("add0", A_ADD_BLOCK);
  readsReal(1, add0, 0);
  readsImag(1, add0, 1);
  Block* prod0 = createBlock("prod0", A_MULT_BLOCK);
  readsReal(0, prod0, 0);
  readsOut(prod0, 1, add0);
  Block* sub0 = createBlock("sub0", A_SUB_BLOCK);
  readsReal(1, sub0, 0);
  readsImag(1, sub0, 1);
  Block* prod1 = createBlock("prod1", A_MULT_BLOCK);
  readsImag(0, prod1, 0);
  readsOut(prod1, 1, sub0);
  Block* add1 = createBlock("add1", A_ADD_BLOCK);
  readsReal(0, add1, 0);
  readsImag(0, add1, 1);
  // This product is used by both subReal and addImag, which is what saves the fourth multiplier.
  Block* prod2 = createBlock("prod2", A_MULT_BLOCK);
  readsImag(1, prod2, 0);
  readsOut(prod2, 1, add1);
  Block* subReal = createBlock("subReal", A_SUB_BLOCK);
  readsOut(subReal, 0, prod0);
  readsOut(subReal, 1, prod2);
  Block* addImag = createBlock("addImag", A_ADD_BLOCK);
  readsOut(addImag, 0, prod1);
  readsOut(addImag, 1, prod2);

  // Both parts are brought back to the product's type, truncated and
  // wrapped.
  PureValueRef realOutputType;
  // Reads the type of the old block's output wire, so the old block must still exist. The
  // constructor fills realOutputType with the type of one part, which both casts below use.
  const ComplexDecorSpec outputSpec(getTypePass()->getType(mBlock->getWire(A_PRIM_WIRE_OUT.get(ctx)), *getRefChain()),
                                    realOutputType, ctx);
  auto truncation = [&](const char* tag, Block* source) {
    Block* cast = createBlock(tag, A_CAST_BLOCK);
    readsOut(cast, 0, source);
    cast->setParam(A_CAST_MODE.get(ctx), A_CAST_MODE_CONVERT.get(ctx));
    cast->setParam(A_CAST_OUTPUT_TYPE.get(ctx), ValueRefBase<Value>(realOutputType));
    cast->setParam(A_CAST_ROUNDING_MODE.get(ctx), A_ROUNDING_TRUNC.get(ctx));
    cast->setParam(A_CAST_SATURATE_MODE.get(ctx), A_SATURATE_NONE.get(ctx));
    return outOf(cast);
  };
  mRealOut = truncation("truncReal", subReal);
  mImagOut = truncation("truncImag", addImag);
}

} // namespace vorsk
