/*
 * Rebuilds blocks that handle complex values as blocks that handle only real ones. Data passes
 * through BlockUnrollerImpl: its constructor records the type and attach mode of each input port
 * and output wire without changing the design, and unroll then drives the block's ComplexUnroller
 * through preAttach, ports, wires and postAttach. The driver places unpack, zero and pack blocks
 * around the replacement, while the unroller builds the replacement and connects it. Both
 * unrollers here delete the old block in postAttach, so nothing may use that block afterwards. The
 * two passes at the end hand this machinery, together with the RealOnlyPorts table, to shared
 * helpers that choose the blocks.
 */
#include "vorsk/passes/unrolling/unrollcomplexpass.h"

#include <string>
#include <utility>

#include "vorsk/block.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/key_constants.h"
#include "vorsk/log.h"
#include "vorsk/passes/modeltreepass.h"
#include "vorsk/nodevalue.h"
#include "vorsk/static_string.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/passes/unrolling/unrollpassrun.h"
#include "vorsk/vorskassert.h"

namespace vorsk {

using unrollsupport::isKey;
using unrollsupport::PortKeys;
using unrollsupport::portKey;
using unrollsupport::portKeys;

// ================================================================ unroller base

const char* const ComplexUnroller::mNameSuffix = "cunroll";

ComplexUnroller::ComplexUnroller() : mTypePass(nullptr), mRefChain(nullptr) {}
ComplexUnroller::~ComplexUnroller() = default;

const char* ComplexUnroller::getSuffix() const { return mNameSuffix; }

// Only addresses are kept. Passing a temporary vector as the chain would leave getRefChain
// pointing at a destroyed object.
void ComplexUnroller::setTypePassRefChain(GlobalTypePass& types, const std::vector<const Block*>& refChain) {
  mTypePass = &types;
  mRefChain = &refChain;
}

// For a complex type the two calls with imag false and true must yield different names, because
// BoundaryComplexUnroller places both parts on one block. For a real type imag is ignored and the
// name comes back unchanged.
PureValueRef ComplexUnroller::unrolledName(PureValueRef name, const ComplexDecorSpec& spec, bool imag) {
  if (!spec.isComplex()) return name;
  Context* ctx = ContextMgr::get();
  return unrollsupport::insertBeforeLast(name, StringValue::get(imag ? "imag" : "real", ctx), ctx);
}

// ================================================================ handler

ComplexUnroller* ComplexUnrollHandler::createUnroller(Block& block) const { return new DefaultComplexUnroller(block); }

// ================================================================ real and imaginary copies

DefaultComplexUnroller::DefaultComplexUnroller(Block& block) : mBlock(&block), mReal(nullptr), mImag(nullptr) {}

DefaultComplexUnroller::~DefaultComplexUnroller() = default;

// A real wire's readers all move to the real copy. A complex wire's readers move to a pack block
// fed by both copies.
ComplexUnroller::AttachMode DefaultComplexUnroller::originalWire(Wire&, const ComplexDecorSpec&) {
  return ATTACH_SPLIT;
}

// With this mode both copies get an input even when the port is real: attachPort is called twice,
// the second time with the output of a zero constant.
ComplexUnroller::AttachMode DefaultComplexUnroller::originalPort(Port&, const ComplexDecorSpec&) {
  return ATTACH_SPLIT_ZERO;
}

bool DefaultComplexUnroller::isNumericParam(const PureValueRef&) const { return false; }

// Rebuilds tuples recursively and returns whatever is neither number nor tuple as it is: (a 5 (3
// b)) becomes (a 0 (0 b)). An empty reference gives an empty reference. A pure tuple stays pure,
// which the caller relies on when it nests the result in another pure tuple.
ValueRefBase<Value> DefaultComplexUnroller::zeroNumbers(const ValueRefBase<Value>& value) {
  const Value* raw = value.get_ptr();
  if (!raw) return ValueRefBase<Value>();
  Context* ctx = raw->getContext();
  if (dynamic_cast<const NumberValue*>(raw)) return ValueRefBase<Value>(NumberValue::get(0, ctx));
  if (const auto* pure = dynamic_cast<const PureTupleValue*>(raw)) {
    // Empty items stay in a pure tuple.
    std::vector<PureValueRef> items;
    // The recursive result can be converted back with to_pure because a pure item yields a zero, a
    // rebuilt pure tuple or itself.
    for (const PureValueRef& item : *pure)
      items.push_back(item.valid() ? to_pure(zeroNumbers(ValueRefBase<Value>(item))) : item);
    return ValueRefBase<Value>(PureTupleValue::get(items, ctx));
  }
  if (const auto* tuple = dynamic_cast<const TupleValue*>(raw)) {
    TupleValue::Elements items;
    for (const ValueRefBase<Value>& item : tuple->elements()) items.push_back(zeroNumbers(item));
    return ValueRefBase<Value>(TupleValue::get(items, ctx));
  }
  return value;
}

// Runs after the modes are chosen and before any attach call, since attachWire and attachPort both
// write to the copies made here. The old block is only read, so its connections are still in place
// for the attach steps.
void DefaultComplexUnroller::preAttach() {
  Context* ctx = mBlock->getContext();
  Model& model = mBlock->getModel();
  mReal = Block::create(model, PureTupleValue::get(mBlock->getName(), StringValue::get("real", ctx), ctx));
  mImag = Block::create(model, PureTupleValue::get(mBlock->getName(), StringValue::get("imag", ctx), ctx));
  // The order of the tests matters. Complex types and rolled values are recognised by their tuple
  // form before isNumericParam is asked, so a rolled value (tag 3 4) gives 3 to the real copy and
  // 4 to the imaginary one even under a numeric key. A plain 7 under a numeric key gives 7 and 0;
  // under any other key both copies get 7.
  for (auto it = mBlock->param_begin(); it != mBlock->param_end(); ++it) {
    const auto [key, param] = *it;
    const ValueRefBase<Value> value = param;
    const auto* tuple = dynamic_cast<const TupleValue*>(value.get_ptr());
    if (tuple && tuple->size() == 2 && isKey(tuple->maybeAt(0), A_TYPE_COMPLEX)) {
      PureValueRef base;
      // The constructor fills base with the type stripped of its complex decoration; it must run
      // before base is read below.
      const ComplexDecorSpec spec(tuple->maybeAt(1), base, ctx);
      mReal->setParam(key, ValueRefBase<Value>(base));
      mImag->setParam(key, ValueRefBase<Value>(base));
    } else if (tuple && tuple->size() == 3 && isKey(tuple->maybeAt(0), A_COMPLEX_ROLL_TAG)) {
      mReal->setParam(key, tuple->elements()[1]);
      mImag->setParam(key, tuple->elements()[2]);
    } else if (dynamic_cast<const NodeValue*>(value.get_ptr())) {
      // Input connections: the copies are connected by attachPort.
    } else {
      mReal->setParam(key, value);
      mImag->setParam(key, isNumericParam(key) ? zeroNumbers(value) : value);
    }
  }
  // Wires keep their original names on both copies, which is what lets attachWire find them by
  // name. The imaginary copy gets a wire even where the original is real; that wire is then simply
  // not offered to any reader.
  for (Wire& wire : *mBlock) {
    for (Block* copy : {mReal, mImag}) {
      Wire* created = Wire::create(*copy, wire.getName());
      for (auto it = wire.param_begin(); it != wire.param_end(); ++it) {
        const auto [key, param] = *it;
        created->setParam(key, ValueRefBase<Value>(param));
      }
    }
  }
}

// Called once per target. For a complex wire the target is an input of the pack block, for a real
// wire it is one of the former readers.
void DefaultComplexUnroller::attachWire(Wire& wire, const ComplexDecorSpec&, bool imag, MaybePort& target) {
  Wire* copyWire = (imag ? mImag : mReal)->getWire(wire.getName());
  VORSK_ASSERT(copyWire != NULL);
  target.setWire(*copyWire);
}

void DefaultComplexUnroller::attachPort(Port& port, const ComplexDecorSpec&, bool imag, Wire& source) {
  (imag ? mImag : mReal)->setParam(port.getName(), source);
}

// Deletion has to wait until now: the attach steps still read the old block's ports, wires and
// names. Clearing the pointer turns a second call into a no-op.
void DefaultComplexUnroller::postAttach() {
  if (!mBlock) return;
  delete mBlock;
  mBlock = nullptr;
}

// ================================================================ boundary unroller

BoundaryComplexUnroller::BoundaryComplexUnroller(Block& block, UnrollMappings* portMappings,
                                                 UnrollMappings* wireMappings)
    : mBlock(&block), mPortMappings(portMappings), mWireMappings(wireMappings), mSubstitute(nullptr) {}

BoundaryComplexUnroller::~BoundaryComplexUnroller() = default;

// Called while the driver analyses the block, before a substitute exists, so the names are only
// collected here and the wires are made in preAttach. A real wire adds one name, a complex wire
// two, real before imaginary.
ComplexUnroller::AttachMode BoundaryComplexUnroller::originalWire(Wire& wire, const ComplexDecorSpec& spec) {
  mWireNames.push_back(unrolledName(wire.getName(), spec, false));
  if (spec.isComplex()) mWireNames.push_back(unrolledName(wire.getName(), spec, true));
  return ATTACH_SPLIT;
}

// Unlike the default unroller, no zero is supplied for a real port: it stays a single input under
// its old name, and attachPort is not called for an imaginary side.
ComplexUnroller::AttachMode BoundaryComplexUnroller::originalPort(Port&, const ComplexDecorSpec&) {
  return ATTACH_SPLIT;
}

// Every name attachWire will look up must have its wire created here, hence both sides derive
// names through unrolledName.
void BoundaryComplexUnroller::preAttach() {
  mSubstitute = createSubstitute(*mBlock);
  for (const PureValueRef& name : mWireNames) Wire::create(*mSubstitute, name);
}

namespace {
// Gives the index under which a part is recorded in the mappings, so that real and imaginary
// entries for the same old name stay distinct.
CompoundDecorIndex partIndex(bool imag) {
  const CompoundDecorIndex complexIndex =
      CompoundDecorIndex::createComplexIndex(imag ? CompoundDecorIndex::IMAGINARY : CompoundDecorIndex::REAL);
  VORSK_ASSERT(complexIndex.valid());
  return complexIndex;
}
} // namespace

// Each part of a complex wire is recorded once, since the driver passes exactly one target per
// part, the matching pack input. A real wire may come here many times, once per reader, but its
// name does not change and nothing is recorded.
void BoundaryComplexUnroller::attachWire(Wire& wire, const ComplexDecorSpec& spec, bool imag, MaybePort& target) {
  const PureValueRef name = unrolledName(wire.getName(), spec, imag);
  if (spec.isComplex() && mWireMappings) mWireMappings->addMapping(wire.getName(), partIndex(imag), name);
  Wire* substituteWire = mSubstitute->getWire(name);
  VORSK_ASSERT(substituteWire != NULL);
  target.setWire(*substituteWire);
}

// Setting the parameter named after the part to the source wire is what creates the substitute's
// input. The name recorded in the mapping and the name of that input must be the same.
void BoundaryComplexUnroller::attachPort(Port& port, const ComplexDecorSpec& spec, bool imag, Wire& source) {
  const PureValueRef name = unrolledName(port.getName(), spec, imag);
  if (spec.isComplex() && mPortMappings) mPortMappings->addMapping(port.getName(), partIndex(imag), name);
  mSubstitute->setParam(name, source);
}

void BoundaryComplexUnroller::postAttach() {
  if (!mBlock) return;
  delete mBlock;
  mBlock = nullptr;
}

BoundaryComplexUnrollHandler::BoundaryComplexUnrollHandler() : mPortMappings(nullptr), mWireMappings(nullptr) {}

BoundaryComplexUnrollHandler::~BoundaryComplexUnrollHandler() = default;

ComplexUnroller* BoundaryComplexUnrollHandler::createUnroller(Block& block) const {
  return new BoundaryComplexUnroller(block, mPortMappings, mWireMappings);
}

namespace internal_complex {

// ================================================================ block procedure

BlockUnrollerImpl::BlockUnrollerImpl(Block& block, std::vector<const Block*> refChain, GlobalTypePass& types,
                                     std::shared_ptr<ComplexUnroller> unroller)
    : mBlock(&block), mUnroller(std::move(unroller)), mAnyComplex(false), mInvalidType(false) {
  // The unroller is shared and must be set, as the loops below already call it for the modes.
  VORSK_ASSERT(mUnroller);
  Context* ctx = block.getContext();
  for (Wire& wire : block) {
    const ComplexDecorSpec spec(types.getType(wire, refChain), ctx);
    // The unroller is asked even when the type is invalid or real, so it sees every wire, and the
    // analysis goes on after an error so that all bad types are reported in one run.
    mWires.push_back({&wire, spec, mUnroller->originalWire(wire, spec)});
    if (spec.isComplex()) mAnyComplex = true;
    if (!spec.valid()) {
      log::error("UNCOMPLEX_INVALID_WIRE_TYPE", log::LogParams("wire", wire.value()));
      mInvalidType = true;
    }
  }
  for (Port& port : block.ports()) {
    PureValueRef baseType;
    // Besides the spec this fills baseType, which is kept because the zero constant of
    // ATTACH_SPLIT_ZERO needs a type later.
    const ComplexDecorSpec spec(types.getType(port, refChain), baseType, ctx);
    const ComplexUnroller::AttachMode mode = mUnroller->originalPort(port, spec);
    mPorts.push_back({MaybePort(port), spec, baseType, mode});
    if (spec.isComplex()) mAnyComplex = true;
    if (!spec.valid()) {
      log::error("UNCOMPLEX_INVALID_PORT_TYPE",
                 log::LogParams("port", port.getName()) % log::LogParams("block", block.value()));
      mInvalidType = true;
    }
  }
}

// The tag is paired with the unrolled block's name, so a block b gets helpers such as (b cunpack)
// and (b cpack).
Block* BlockUnrollerImpl::createAuxiliary(const char* tag, const StaticString& blockType) {
  Context* ctx = mBlock->getContext();
  Block* block = Block::create(mBlock->getModel(), PureTupleValue::get(mBlock->getName(), StringValue::get(tag, ctx), ctx));
  block->setParam(A_BLOCK_TYPE.get(ctx), blockType.get(ctx));
  return block;
}

// A single invalid type stops the whole block from being rebuilt, even if its other ports and
// wires are usable. On a feedback loop, going through ports first means that the replacement's new
// readers of the old wire are already there when attachWireInfo collects that wire's readers, and
// they move along with the rest.
void BlockUnrollerImpl::unroll() {
  if (!mAnyComplex || mInvalidType) return;
  // Cleared before any work, so a second call returns at the test above without touching mBlock,
  // which postAttach may have deleted.
  mAnyComplex = false;
  mUnroller->preAttach();
  for (PortInfo& info : mPorts) attachPortInfo(info);
  for (WireInfo& info : mWires) attachWireInfo(info);
  mUnroller->postAttach();
}

// Chooses a source wire for each side, lets the unroller connect its replacement, then finds what
// was connected by comparing the wire's readers before and after. The unroller therefore need not
// report its new ports itself.
void BlockUnrollerImpl::attachPortInfo(PortInfo& info) {
  Port* portPtr = info.port.getPort();
  VORSK_ASSERT(portPtr);
  if (info.mode == ComplexUnroller::ATTACH_NONE) return;
  Context* ctx = mBlock->getContext();
  const PureValueRef portName = info.port.getName();
  Wire& present = portPtr->getWire();
  Wire* realSide = nullptr;
  Wire* imagSide = nullptr;
  switch (info.mode) {
  case ComplexUnroller::ATTACH_REAL:
    realSide = &present;
    break;
  case ComplexUnroller::ATTACH_SPLIT:
  case ComplexUnroller::ATTACH_SPLIT_SHARE:
  case ComplexUnroller::ATTACH_SPLIT_ZERO:
    // A complex port always gets both sides from an unpack block, whichever of the three split
    // modes is set; the modes differ only for real ports. For a real port, ATTACH_SPLIT leaves
    // imagSide null, ATTACH_SPLIT_SHARE uses the present wire twice and ATTACH_SPLIT_ZERO adds a
    // constant.
    if (info.spec.isComplex()) {
      Block* unpack = createAuxiliary("cunpack", A_CUNPACK_BLOCK);
      unpack->setParam(A_CUNPACK_PORT_IN.get(ctx), present);
      realSide = Wire::create(*unpack, A_CUNPACK_WIRE_REAL.get(ctx));
      imagSide = Wire::create(*unpack, A_CUNPACK_WIRE_IMAG.get(ctx));
    } else if (info.mode == ComplexUnroller::ATTACH_SPLIT) {
      realSide = &present;
    } else if (info.mode == ComplexUnroller::ATTACH_SPLIT_SHARE) {
      realSide = &present;
      imagSide = &present;
    } else {
      realSide = &present;
      Block* zero = createAuxiliary("imagZero", A_CONST_BLOCK);
      zero->setParam(A_CONST_VALUE.get(ctx), NumberValue::get(0, ctx));
      // The constant takes the port's own base type, so the imaginary side matches the real side
      // in type.
      zero->setParam(A_CONST_TYPE.get(ctx), ValueRefBase<Value>(info.baseType));
      imagSide = Wire::create(*zero, A_PRIM_WIRE_OUT.get(ctx));
    }
    break;
  default:
    VORSK_ASSERT(0);
  }

  // The present wire may already feed unrelated blocks. If it has two readers before attachPort
  // and three after, only the third is reported as a successor of the old port. The snapshot must
  // be taken before the call.
  const PortKeys beforeReal = portKeys(*realSide);
  mUnroller->attachPort(*portPtr, info.spec, false, *realSide);
  bool newPortAttached = false;
  bool oldPortReads = false;
  for (Port& port : realSide->ports()) {
    if (!beforeReal.count(portKey(port))) {
      mUnroller->notifyUnrollPort(*mBlock, portName, port.getBlock(), port.getName());
      newPortAttached = true;
    } else if (port.getBlock().getName() == mBlock->getName() && port.getName() == portName) {
      oldPortReads = true;
    }
  }
  if (imagSide) {
    // Taken again: when both sides read the same wire, the ports the real
    // side attached are not reported twice.
    const PortKeys beforeImag = portKeys(*imagSide);
    // Looked up afresh instead of reusing portPtr, because attachPort for the real side has run in
    // between and may have changed the connections.
    Port* port = info.port.getPort();
    VORSK_ASSERT(port);
    mUnroller->attachPort(*port, info.spec, true, *imagSide);
    for (Port& reader : imagSide->ports()) {
      if (beforeImag.count(portKey(reader))) continue;
      mUnroller->notifyUnrollPort(*mBlock, portName, reader.getBlock(), reader.getName());
      newPortAttached = true;
    }
  }
  // Covers an unroller that keeps the old port in place: nothing new reads the wire, so the port
  // is reported as its own successor. As soon as one new port is found this is skipped.
  if (oldPortReads && !newPortAttached) mUnroller->notifyUnrollPort(*mBlock, portName, *mBlock, portName);
}

// Moves the old wire's readers to the replacement. A real wire with three readers leads to three
// attachWire calls for the real side. A complex one puts those three on the pack output and leads
// to two calls, one for each pack input.
void BlockUnrollerImpl::attachWireInfo(WireInfo& info) {
  if (info.mode == ComplexUnroller::ATTACH_NONE) return;
  // The sharing and zero modes describe inputs only and have no meaning for an output wire.
  VORSK_ASSERT(info.mode == ComplexUnroller::ATTACH_REAL || info.mode == ComplexUnroller::ATTACH_SPLIT);
  Context* ctx = mBlock->getContext();
  Wire& wire = *info.wire;
  const PureValueRef wireName = wire.getName();
  std::vector<MaybePort> realTargets;
  std::vector<MaybePort> imagTargets;
  // Copied into a separate list first, because reconnecting a reader changes the very collection
  // this loop walks.
  for (Port& port : wire.ports()) realTargets.emplace_back(port);
  if (info.mode == ComplexUnroller::ATTACH_SPLIT && info.spec.isComplex()) {
    Block* pack = createAuxiliary("cpack", A_CPACK_BLOCK);
    Wire* packed = Wire::create(*pack, A_CPACK_WIRE_OUT.get(ctx));
    // The old readers must be moved before realTargets is overwritten below, as the list is the
    // only record of them. They go on reading one complex value, now from the pack block.
    for (MaybePort& target : realTargets) target.setWire(*packed);
    realTargets = {MaybePort(*pack, A_CPACK_PORT_REAL.get(ctx))};
    imagTargets = {MaybePort(*pack, A_CPACK_PORT_IMAG.get(ctx))};
  }
  auto attach = [&](std::vector<MaybePort>& targets, bool imag) {
    for (MaybePort& target : targets) {
      mUnroller->attachWire(wire, info.spec, imag, target);
      // Fetched only after attachWire: a pack input does not exist as a port until it is
      // connected. An unroller must leave every target connected, and the wire reported is the one
      // the target really reads.
      const Port* targetPort = target.getPort();
      VORSK_ASSERT(targetPort != NULL);
      const Wire& driver = targetPort->getWire();
      mUnroller->notifyUnrollWire(*mBlock, wireName, driver.getBlock(), driver.getName());
    }
  };
  // Real targets come before imaginary ones, the order the ComplexUnroller contract promises.
  attach(realTargets, false);
  attach(imagTargets, true);
}

// ================================================================ real-only inputs

RealOnlyPorts::RealOnlyPorts(Context* ctx) : mContext(ctx), mTrue(A_TRUE.get(ctx)) {
  for (const StaticString* type :
       {&A_ACOS_BLOCK,          &A_ASIN_BLOCK,         &A_ATAN_BLOCK,           &A_ABS_BLOCK,
        &A_ACC_BLOCK,           &A_ARCCOSPI_BLOCK,     &A_ARCSINPI_BLOCK,       &A_ARCTAN2_BLOCK,
        &A_ARCTANPI_BLOCK,      &A_BIT_COUNT_BLOCK,    &A_COMPARECTRL_BLOCK,    &A_COS_BLOCK,
        &A_COSPIX_BLOCK,        &A_COT_BLOCK,          &A_COTPIX_BLOCK,         &A_COUNTER_BLOCK,
        &A_CUBEROOT_BLOCK,      &A_DIM_BLOCK,          &A_DIVIDE_BLOCK,         &A_EXP10_BLOCK,
        &A_EXP2_BLOCK,          &A_EXP_BLOCK,          &A_EXPM1_BLOCK,          &A_FOR_LOOP_BLOCK,
        &A_HYPOT_BLOCK,         &A_ILOGB_BLOCK,        &A_MULT_POW2_BLOCK,      &A_LD_COUNTER_BLOCK,
        &A_LOG10_BLOCK,         &A_LOG1P_BLOCK,        &A_LOG2_BLOCK,           &A_LOG_BLOCK,
        &A_LOOP_BLOCK,          &A_MAGMAX_BLOCK,       &A_MAGMIN_BLOCK,         &A_MAX_BLOCK,
        &A_MIN_BLOCK,           &A_MINMAX_BLOCK,       &A_MOD_BLOCK,            &A_POLYNOMIAL_BLOCK,
        &A_POW_BLOCK,           &A_POWR_BLOCK,         &A_RECIP_SQRT_BLOCK,     &A_RECIPROCAL_BLOCK,
        &A_SEQUENCE_BLOCK,      &A_SIN_BLOCK,          &A_SINCOSFUSED_BLOCK,    &A_SINCOSPIXFUSED_BLOCK,
        &A_SINPIX_BLOCK,        &A_SQRT_BLOCK,         &A_TAN_BLOCK,            &A_TANPIX_BLOCK,
        &A_FLOAT_MULTACC_BLOCK, &A_BIT_JOIN_REDUCE_BLOCK, &A_CMP_GE_BLOCK,      &A_CMP_LT_BLOCK,
        &A_AND_REDUCE_BLOCK,    &A_AND_BLOCK,          &A_NAND_REDUCE_BLOCK,    &A_NAND_BLOCK,
        &A_OR_REDUCE_BLOCK,     &A_OR_BLOCK,           &A_NOR_REDUCE_BLOCK,     &A_NOR_BLOCK,
        &A_XOR_REDUCE_BLOCK,    &A_XOR_BLOCK,          &A_XNOR_REDUCE_BLOCK,    &A_XNOR_BLOCK,
        &A_NOT_BLOCK,           &A_REVERSE_BLOCK})
    addBlockType(type->get(ctx));
  // These types restrict just the named input; their other inputs may be complex.
  addPort(A_CORDIC_BLOCK.get(ctx), A_CORDIC_PORT_MODE.get(ctx));
  addPort(A_BARREL_RIGHT_BLOCK.get(ctx), A_BARREL_PORT_SHIFT.get(ctx));
  addPort(A_BARREL_LEFT_BLOCK.get(ctx), A_BARREL_PORT_SHIFT.get(ctx));
}

// A new type starts with an empty entry that the caller is expected to fill at once. The returned
// reference stays valid when more types are added, since std::map does not move its elements.
PureValueRef& RealOnlyPorts::entryToChange(const PureValueRef& blockType) {
  auto [it, added] = mEntries.emplace(blockType.get_ptr(), PureValueRef());
  if (added) mBlockTypes.push_back(blockType);
  return it->second;
}

// Replaces a tuple of names left by earlier addPort calls, as the wider rule includes them.
void RealOnlyPorts::addBlockType(const PureValueRef& blockType) { entryToChange(blockType) = mTrue; }

// Tuples are not changed in place, so each call builds a longer one: adding p and then q gives (p)
// and then (p q). A repeated name is stored twice, which costs check a second look but no second
// error.
void RealOnlyPorts::addPort(const PureValueRef& blockType, const PureValueRef& portName) {
  PureValueRef& entry = entryToChange(blockType);
  if (entry.get_ptr() == mTrue.get_ptr()) return;
  std::vector<PureValueRef> names;
  if (const auto* present = dynamic_cast<const PureTupleValue*>(entry.get_ptr()))
    names.assign(present->begin(), present->end());
  names.push_back(portName);
  entry = PureTupleValue::get(names, mContext);
}

PureValueRef RealOnlyPorts::entry(const PureValueRef& blockType) const {
  auto it = mEntries.find(blockType.get_ptr());
  return it == mEntries.end() ? PureValueRef() : it->second;
}

// Picks the inputs to test from the entry, then reads their types. Block types without an entry
// return before any type is asked for.
void RealOnlyPorts::check(Block& block, std::vector<const Block*> refChain, GlobalTypePass& types) const {
  const auto found = mEntries.find(block.findParam(A_BLOCK_TYPE.get(mContext).get_ptr()));
  if (found == mEntries.end()) return;
  const PureValueRef& entry = found->second;
  std::vector<const Port*> walked;
  if (entry.get_ptr() == mTrue.get_ptr()) {
    for (const Port& port : block.ports()) walked.push_back(&port);
  } else if (const auto* names = dynamic_cast<const PureTupleValue*>(entry.get_ptr())) {
    // Ports exist only while connected: a listed input left unconnected is
    // not there to be complex.
    for (const PureValueRef& name : *names)
      if (const Port* port = block.getPort(name)) walked.push_back(port);
  } else {
    return;
  }
  PureValueRef complexPort;
  // Each complex input overwrites the one before, so a block with two of them yields a single
  // error naming the later one.
  for (const Port* port : walked)
    if (ComplexDecorSpec(types.getType(*port, refChain), mContext).isComplex()) complexPort = port->getName();
  if (complexPort.valid())
    log::error("REAL_ONLY_PORT_IS_COMPLEX",
               log::LogParams("block", block.value()) % log::LogParams("port", complexPort));
}

} // namespace internal_complex

// ================================================================ passes

VORSK_PASS_DEFINITIONS(UnrollComplexPass)

UnrollComplexPass::UnrollComplexPass() = default;
UnrollComplexPass::~UnrollComplexPass() = default;

void UnrollComplexPass::declare(PassDeclarations& declarations) {
  unrollsupport::declareUnrollPrerequisites(declarations);
}

// Paired with the thaw in after; a change to one needs the other.
void UnrollComplexPass::before(PassContext& context) { context.getPass<GlobalTypePass>()->freeze(false); }

void UnrollComplexPass::after(PassContext& context) { context.getPass<GlobalTypePass>()->thaw(); }

// Supplies the shared helper with the handler kind, the real-only table and two callbacks: one
// hands each unroller the type pass and chain, the other runs the rebuild.
void UnrollComplexPass::apply(ModelPassContext& context) {
  GlobalTypePass* types = context.getPass<GlobalTypePass>();
  // The unrollers read the types of the block under the model's chain (the
  // multiply's choice of form does).
  unrollsupport::unrollModelBlocks<ComplexUnrollHandler, internal_complex::BlockUnrollerImpl>(
      context.getModel(), *context.getPass<ModelTreePass>(), *types,
      internal_complex::RealOnlyPorts(context.getModel().getContext()),
      [types](ComplexUnroller& unroller, const std::vector<const Block*>& chain) {
        unroller.setTypePassRefChain(*types, chain);
      },
      [](internal_complex::BlockUnrollerImpl& procedure) { procedure.unroll(); });
}

VORSK_PASS_DEFINITIONS(UnrollComplexCrossModelPass)

UnrollComplexCrossModelPass::UnrollComplexCrossModelPass() = default;
UnrollComplexCrossModelPass::~UnrollComplexCrossModelPass() = default;

void UnrollComplexCrossModelPass::declare(PassDeclarations& declarations) {
  unrollsupport::declareUnrollPrerequisites(declarations);
}

// No callback passes on the type pass here: BoundaryComplexUnroller works from the specs it is
// given and does not call getTypePass or getRefChain.
void UnrollComplexCrossModelPass::apply(PassContext& context) {
  unrollsupport::unrollBoundaries<BoundaryComplexUnrollHandler, internal_complex::BlockUnrollerImpl>(
      context, internal_complex::RealOnlyPorts(context.getDesign().getContext()),
      [](internal_complex::BlockUnrollerImpl& procedure) { procedure.unroll(); });
}

} // namespace vorsk
