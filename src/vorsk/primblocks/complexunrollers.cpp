/*
 * Decides how primitive blocks working on complex values are split into a real and an imaginary
 * half. The default splitting works with two copies of a block, and the originalPort overrides
 * tell it whether a real input feeds both copies or gets a zero imaginary part. The equality and
 * conjugate unrollers also create blocks in preAttach and hand out their wires in attachWire, so
 * preAttach has to run first. The conjugate gathers its sources in attachPort, and its postAttach
 * must come last because it removes the terminal and the original block.
 */
#include "vorsk/primblocks/complexunrollers.h"

#include <initializer_list>

#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/vectorunrollers.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/unrolling/unrollsupport.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// A name matching no key gives false. Callers that list control names therefore treat an unknown
// port as data, while callers that negate the result treat it as shared.
bool nameIsOneOf(const Port& port, std::initializer_list<const StaticString*> keys) {
  for (const StaticString* key : keys)
    if (unrollsupport::isKey(port.getName(), *key)) return true;
  return false;
}

// Shared by both copies when the name is one of the keys, else data.
ComplexUnroller::AttachMode sharedIf(bool shared) {
  return shared ? ComplexUnroller::ATTACH_SPLIT_SHARE : ComplexUnroller::ATTACH_SPLIT_ZERO;
}

bool isNumber(const PureValueRef& value) {
  return value.valid() && dynamic_cast<const NumberValue*>(value.get_ptr()) != nullptr;
}

bool sameKey(const PureValueRef& key, const StaticString& constant) { return unrollsupport::isKey(key, constant); }

} // namespace

// ---------------------------------------------------------------- equality

EqualityComplexUnroller::EqualityComplexUnroller(Block& block) : DefaultComplexUnroller(block), mCombinedWire(nullptr) {}

// The default preparation runs first because the code below reads the copies mReal and mImag.
// Comparing 3+4i with 3+5i, the equality copies give 1 and 0, so the AND gives 0; the inequality
// copies give 0 and 1, so the OR gives 1. The combining block is named (name "and") in both cases.
void EqualityComplexUnroller::preAttach() {
  DefaultComplexUnroller::preAttach();
  Context* ctx = mBlock->getContext();
  const bool inequality = unrollsupport::isKey(mBlock->getParam(A_BLOCK_TYPE.get(ctx)), A_CMP_NE_BLOCK);
  Block* combine =
      Block::create(mBlock->getModel(), PureTupleValue::get(mBlock->getName(), StringValue::get("and", ctx), ctx));
  combine->setParam(A_BLOCK_TYPE.get(ctx), (inequality ? A_OR_BLOCK : A_AND_BLOCK).get(ctx));
  Wire* realOut = mReal->getWire(A_PRIM_WIRE_OUT.get(ctx));
  Wire* imagOut = mImag->getWire(A_PRIM_WIRE_OUT.get(ctx));
  // The copies have the comparison's wires; a comparison without its output
  // wire has nothing to combine.
  if (realOut) combine->setParam(NumberValue::get(0, ctx), *realOut);
  if (imagOut) combine->setParam(NumberValue::get(1, ctx), *imagOut);
  mCombinedWire = Wire::create(*combine, A_PRIM_WIRE_OUT.get(ctx));
}

void EqualityComplexUnroller::attachWire(Wire&, const ComplexDecorSpec&, bool, MaybePort& target) {
  // preAttach sets this wire; without it the consumer would have nothing to read.
  VORSK_ASSERT(mCombinedWire != NULL);
  target.setWire(*mCombinedWire);
}

// ---------------------------------------------------------------- attach modes

ComplexUnroller::AttachMode BarrelComplexUnroller::originalPort(Port& port, const ComplexDecorSpec&) {
  return sharedIf(nameIsOneOf(port, {&A_BARREL_PORT_SHIFT}));
}

ComplexUnroller::AttachMode AddSubComplexUnroller::originalPort(Port& port, const ComplexDecorSpec&) {
  return sharedIf(nameIsOneOf(port, {&A_ADDSUB_PORT_SELECT}));
}

ComplexUnroller::AttachMode FloatAccComplexUnroller::originalPort(Port& port, const ComplexDecorSpec&) {
  // The accumulator's inputs are numbered; a port of any other name is
  // treated as data.
  const auto* number = dynamic_cast<const NumberValue*>(port.getName().get_ptr());
  // isInt is tested before toInt, so a fractional name such as 0.25 counts as data and is not
  // converted.
  return sharedIf(number && number->isInt() && number->toInt() == 0);
}

ComplexUnroller::AttachMode AddSloadComplexUnroller::originalPort(Port& port, const ComplexDecorSpec&) {
  return sharedIf(nameIsOneOf(port, {&A_ADD_SLOAD_PORT_LOAD_CTRL}));
}

ComplexUnroller::AttachMode SelectComplexUnroller::originalPort(Port& port, const ComplexDecorSpec&) {
  const PureValueRef name = port.getName();
  const auto* tuple = dynamic_cast<const PureTupleValue*>(name.get_ptr());
  // The name has to be a pair: (selectPortkeyCtrl 2) is shared, while a plain name, or a pair with
  // another first element or without a number in second place, is data.
  return sharedIf(tuple && tuple->size() == 2 && sameKey(tuple->maybeAt(0), A_SELECT_PORTKEY_CTRL) &&
                  isNumber(tuple->maybeAt(1)));
}

ComplexUnroller::AttachMode CordicComplexUnroller::originalPort(Port& port, const ComplexDecorSpec&) {
  return sharedIf(nameIsOneOf(port, {&A_CORDIC_PORT_MODE}));
}

ComplexUnroller::AttachMode MuxComplexUnroller::originalPort(Port& port, const ComplexDecorSpec&) {
  return sharedIf(nameIsOneOf(port, {&A_MUX_PORT_SELECT}));
}

ComplexUnroller::AttachMode DemuxComplexUnroller::originalPort(Port& port, const ComplexDecorSpec&) {
  return sharedIf(nameIsOneOf(port, {&A_PORT_VALID, &A_PORT_CHANNEL}));
}

ComplexUnroller::AttachMode LUTComplexUnroller::originalPort(Port&, const ComplexDecorSpec&) {
  return ATTACH_SPLIT_SHARE;
}

bool LUTComplexUnroller::isNumericParam(const PureValueRef& key) const { return sameKey(key, A_LUT_DATA); }

ComplexUnroller::AttachMode DualMemComplexUnroller::originalPort(Port& port, const ComplexDecorSpec&) {
  // The test is negated, so a port of any unlisted name is shared. If the address got a zero
  // imaginary part instead, the imaginary copy would reach a different word than the real copy.
  return sharedIf(!nameIsOneOf(port, {&A_DUAL_MEM_PORT_DATA1, &A_DUAL_MEM_PORT_DATA2}));
}

bool DualMemComplexUnroller::isNumericParam(const PureValueRef& key) const { return sameKey(key, A_DUAL_MEM_DATA); }

ComplexUnroller::AttachMode FIFOComplexUnroller::originalPort(Port& port, const ComplexDecorSpec&) {
  // The control inputs must reach both copies alike, or the two queues would fall out of step and
  // pair parts of different values.
  return sharedIf(!nameIsOneOf(port, {&A_FIFO_PORT_DATA}));
}

// ---------------------------------------------------------------- conjugate

ConjugateComplexUnroller::ConjugateComplexUnroller(Block& block)
    : mBlock(&block), mRealTerm(nullptr), mImagNeg(nullptr), mRealTermWire(nullptr), mImagNegWire(nullptr) {}

ConjugateComplexUnroller::~ConjugateComplexUnroller() = default;

ComplexUnroller::AttachMode ConjugateComplexUnroller::originalWire(Wire&, const ComplexDecorSpec&) {
  return ATTACH_SPLIT;
}

ComplexUnroller::AttachMode ConjugateComplexUnroller::originalPort(Port&, const ComplexDecorSpec&) {
  return ATTACH_SPLIT_ZERO;
}

// Both output wires exist before anything is attached, so attachWire can hand them out at once;
// the inputs follow through attachPort.
void ConjugateComplexUnroller::preAttach() {
  Context* ctx = mBlock->getContext();
  Model& model = mBlock->getModel();
  mRealTerm = Block::create(model, PureTupleValue::get(mBlock->getName(), StringValue::get("realTerm", ctx), ctx));
  mRealTerm->setParam(A_BLOCK_TYPE.get(ctx), A_TERMINAL_BLOCK.get(ctx));
  mRealTermWire = Wire::create(*mRealTerm, NumberValue::get(0, ctx));
  mImagNeg = Block::create(model, PureTupleValue::get(mBlock->getName(), StringValue::get("imagNeg", ctx), ctx));
  mImagNeg->setParam(A_BLOCK_TYPE.get(ctx), A_NEG_BLOCK.get(ctx));
  mImagNegWire = Wire::create(*mImagNeg, A_PRIM_WIRE_OUT.get(ctx));
}

// The port keeps its name on the block that receives the part, and postAttach relies on that when
// it looks up input 0 of the terminal. For 3+4i, the 3 goes to the terminal and the 4 to the
// negation, giving 3-4i.
void ConjugateComplexUnroller::attachPort(Port& port, const ComplexDecorSpec&, bool imag, Wire& source) {
  (imag ? mImagNeg : mRealTerm)->setParam(port.getName(), source);
}

void ConjugateComplexUnroller::attachWire(Wire&, const ComplexDecorSpec&, bool imag, MaybePort& target) {
  Wire* part = imag ? mImagNegWire : mRealTermWire;
  VORSK_ASSERT(part != NULL);
  target.setWire(*part);
}

void ConjugateComplexUnroller::postAttach() {
  if (mRealTerm) {
    Context* ctx = mRealTerm->getContext();
    // The real part's readers read its driver directly. An unconnected
    // conjugate input leaves them unconnected, as the input was.
    if (Port* input = mRealTerm->getPort(NumberValue::get(0, ctx))) mRealTermWire->replace(input->getWire());
    // The deletion follows the replacement, which still needs the terminal's port and wire.
    // Clearing the pointers lets a repeated call skip this branch.
    delete mRealTerm;
    mRealTerm = nullptr;
    mRealTermWire = nullptr;
  }
  // The negation stays in the model, since readers of the imaginary part depend on it.
  deleteReplacedBlock(mBlock);
}

} // namespace internal
} // namespace vorsk
