/*
 * Splits the signals of aggregate type on one block at a time into signals for their elements, and
 * swaps the block for a replacement that works on those elements. The BlockUnrollerImpl
 * constructor reads the types and lets the unroller pick a mode for each wire and port, and
 * unroll() then drives the same unroller through preAttach, the port attaches, the wire attaches
 * and postAttach. Input data runs from the old source through unpack blocks into the replacement,
 * and results run from the replacement through pack blocks to the old readers. What an unroller
 * learns in originalWire and originalPort (the kept type, the wire names) shapes what its
 * preAttach builds, so the calls cannot be reordered. The passes at the end supply only the
 * handler kind, the empty check and the unroll step to shared traversal helpers.
 */
#include "vorsk/passes/unrolling/unrollaggpass.h"

#include <cstdio>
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
#include "vorsk/vorskutils.h"

namespace vorsk {

using unrollsupport::PortKeys;
using unrollsupport::portKey;
using unrollsupport::portKeys;

// ================================================================ unroller base

const char* const AggregateUnroller::mNameSuffix = "aunroll";

AggregateUnroller::AggregateUnroller() = default;
AggregateUnroller::~AggregateUnroller() = default;

const char* AggregateUnroller::getSuffix() const { return mNameSuffix; }

// The index is inserted as a number value, not as text, so the result stays a structured name. A
// name belonging to a type that is no aggregate comes back unchanged, and callers may therefore
// pass any port or wire through here.
PureValueRef AggregateUnroller::unrolledName(PureValueRef name, const AggregateTypeSpec& spec, int index) const {
  if (!spec.isAggregate()) return name;
  Context* ctx = ContextMgr::get();
  return unrollsupport::insertBeforeLast(name, NumberValue::get(index, ctx), ctx);
}

// ================================================================ simple primitive unroller

SimplePrimAggregateUnroller::SimplePrimAggregateUnroller(Block& block)
    : mBlock(&block), mHaveSpec(false), mActive(false) {}

SimplePrimAggregateUnroller::~SimplePrimAggregateUnroller() = default;

// The first aggregate type offered fixes mSpec for good, and with it the number of copies. Types
// that are no aggregate agree with everything and leave mHaveSpec alone.
bool SimplePrimAggregateUnroller::agreesWithKeptSpec(const AggregateTypeSpec& spec) {
  if (!spec.isAggregate()) return true;
  if (!mHaveSpec) {
    mSpec = spec;
    mHaveSpec = true;
    return true;
  }
  Context* ctx = ContextMgr::get();
  // Compares object identity, not structure: two specs agree only when toValue yields the very
  // same value object for both.
  return mSpec.toValue(ctx).get_ptr() == spec.toValue(ctx).get_ptr();
}

// A mismatch is reported; the unrolling follows the kept type all the same.
AggregateUnroller::AttachMode SimplePrimAggregateUnroller::originalWire(Wire& wire, const AggregateTypeSpec& spec) {
  // Reporting does not stop the unrolling, because the mode returned is the same either way. The
  // extra elements are dropped later, when copyOf finds no copy for them.
  if (!agreesWithKeptSpec(spec)) log::error("UNAGG_INVALID_WIRE_TYPE", log::LogParams("wire", wire.value()));
  return ATTACH_DEEP;
}

AggregateUnroller::AttachMode SimplePrimAggregateUnroller::originalPort(Port& port, const AggregateTypeSpec& spec) {
  if (!agreesWithKeptSpec(spec))
    log::error("UNAGG_INVALID_PORT_TYPE",
               log::LogParams("port", port.getName()) % log::LogParams("block", port.getBlock().value()));
  return ATTACH_DEEP;
}

PureValueRef SimplePrimAggregateUnroller::makeUnrollBlockName(int index) const {
  Context* ctx = mBlock->getContext();
  return PureTupleValue::get(mBlock->getName(), NumberValue::get(index, ctx), ctx);
}

// Builds the copies while the original block is still whole, since its model, parameters and wires
// are the template. The assertion rejects a second build, which would add a second set of copies
// behind the first. With a kept type of four flat elements the loop makes the blocks (name, 0) to
// (name, 3).
void SimplePrimAggregateUnroller::preAttach() {
  mActive = mHaveSpec;
  VORSK_ASSERT(mUnrollBlocks.empty());
  if (!mActive) return;
  const int count = static_cast<int>(mSpec.getFlatSize());
  for (int i = 0; i < count; ++i) {
    Block* copy = Block::create(mBlock->getModel(), makeUnrollBlockName(i));
    mUnrollBlocks.push_back(copy);
    // This also copies the input connections, so each copy at first reads the original sources,
    // whole aggregates included. attachPort later overwrites the connections element by element;
    // an input that is no aggregate is overwritten on copy 0 alone, and the other copies rely on
    // what was copied here.
    VorskUtils::copyParams(*copy, *mBlock);
    for (const Wire& wire : *mBlock) {
      // Wires are not parameters of the block and have to be created one by one. attachWire looks
      // them up by the old name and asserts that they exist.
      Wire* copyWire = Wire::create(*copy, wire.getName());
      VorskUtils::copyParams(*copyWire, wire);
    }
  }
}

// Null is an expected answer, not an error: an aggregate larger than the kept type asks for
// indices past the last copy, and both attach methods then return without connecting anything.
Block* SimplePrimAggregateUnroller::copyOf(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= mUnrollBlocks.size()) return nullptr;
  return mUnrollBlocks[static_cast<std::size_t>(index)];
}

void SimplePrimAggregateUnroller::attachWire(Wire& wire, const AggregateTypeSpec& spec, int index,
                                             MaybePort& target) {
  // BlockUnrollerImpl calls preAttach only when some type is an aggregate, and it has offered that
  // type to this unroller before, so under that driver mActive is true here. The inactive branch
  // keeps the original wire as the driver.
  if (!mActive) {
    VORSK_ASSERT(!spec.isAggregate());
    target.setWire(wire);
    return;
  }
  // An element beyond the kept type (a mismatch already reported) has no
  // copy to come from and stays unattached.
  Block* copy = copyOf(index);
  if (!copy) return;
  Wire* copyWire = copy->getWire(wire.getName());
  VORSK_ASSERT(copyWire != NULL);
  target.setWire(*copyWire);
}

// Setting the parameter on the copy replaces the connection taken over in preAttach under the same
// port name. For an aggregate port, copy i thereby stops reading the whole aggregate and reads its
// element i.
void SimplePrimAggregateUnroller::attachPort(Port& port, const AggregateTypeSpec& spec, int index, Wire& source) {
  if (!mActive) {
    VORSK_ASSERT(!spec.isAggregate());
    mBlock->setParam(port.getName(), source);
    return;
  }
  Block* copy = copyOf(index);
  if (!copy) return;
  copy->setParam(port.getName(), source);
}

// Has to come after all attaches, which still read names from the old block's ports and wires.
// Clearing the pointer makes a repeated call harmless.
void SimplePrimAggregateUnroller::postAttach() {
  if (!mBlock) return;
  delete mBlock;
  mBlock = nullptr;
}

// ================================================================ boundary unroller

BoundaryAggregateUnroller::BoundaryAggregateUnroller(Block& block, UnrollMappings* portMappings,
                                                     UnrollMappings* wireMappings)
    : mBlock(&block), mPortMappings(portMappings), mWireMappings(wireMappings), mSubstitute(nullptr) {}

BoundaryAggregateUnroller::~BoundaryAggregateUnroller() = default;

// Only collects names, because nothing in the design may change at this stage; preAttach creates
// the wires from the list. A wire (p im) with three flat elements contributes (p 0 im), (p 1 im)
// and (p 2 im).
AggregateUnroller::AttachMode BoundaryAggregateUnroller::originalWire(Wire& wire, const AggregateTypeSpec& spec) {
  if (spec.isAggregate()) {
    const int count = static_cast<int>(spec.getFlatSize());
    for (int i = 0; i < count; ++i) mWireNames.push_back(unrolledName(wire.getName(), spec, i));
  } else {
    mWireNames.push_back(wire.getName());
  }
  return ATTACH_DEEP;
}

AggregateUnroller::AttachMode BoundaryAggregateUnroller::originalPort(Port&, const AggregateTypeSpec&) {
  return ATTACH_DEEP;
}

// All the output wires must exist before the first attachWire, which finds them by name and
// asserts success. Ports need no such preparation, since attachPort sets them as parameters on the
// substitute.
void BoundaryAggregateUnroller::preAttach() {
  mSubstitute = createSubstitute(*mBlock);
  for (const PureValueRef& name : mWireNames) Wire::create(*mSubstitute, name);
}

// Both attach methods get their names here, so a signal's name and its recorded mapping cannot
// drift apart. The wire names must also match those collected by originalWire, which holds because
// both come from unrolledName with the same spec and index.
PureValueRef BoundaryAggregateUnroller::elementName(PureValueRef name, const AggregateTypeSpec& spec, int index,
                                                    UnrollMappings* mappings) const {
  if (!spec.isAggregate()) return name;
  const PureValueRef element = unrolledName(name, spec, index);
  if (mappings) {
    const CompoundTypeInfo aggregateInfo = CompoundTypeInfo::createAggregateTypeInfo(spec, false);
    VORSK_ASSERT(aggregateInfo.valid());
    // Turns the flat index into a path through the nested members. In (a, (b, c), d), flat element
    // 2 is c, reached through member 1 and then member 1 of that.
    const CompoundDecorIndex indexIntoType = aggregateInfo.getIndexDeep(index);
    VORSK_ASSERT(indexIntoType.valid());
    mappings->addMapping(name, indexIntoType, element);
  }
  return element;
}

void BoundaryAggregateUnroller::attachWire(Wire& wire, const AggregateTypeSpec& spec, int index,
                                           MaybePort& target) {
  const PureValueRef name = elementName(wire.getName(), spec, index, mWireMappings);
  Wire* substituteWire = mSubstitute->getWire(name);
  VORSK_ASSERT(substituteWire != NULL);
  target.setWire(*substituteWire);
}

void BoundaryAggregateUnroller::attachPort(Port& port, const AggregateTypeSpec& spec, int index, Wire& source) {
  const PureValueRef name = elementName(port.getName(), spec, index, mPortMappings);
  mSubstitute->setParam(name, source);
}

void BoundaryAggregateUnroller::postAttach() {
  if (!mBlock) return;
  delete mBlock;
  mBlock = nullptr;
}

BoundaryAggregateUnrollHandler::BoundaryAggregateUnrollHandler() : mPortMappings(nullptr), mWireMappings(nullptr) {}

BoundaryAggregateUnrollHandler::~BoundaryAggregateUnrollHandler() = default;

AggregateUnroller* BoundaryAggregateUnrollHandler::createUnroller(Block& block) const {
  return new BoundaryAggregateUnroller(block, mPortMappings, mWireMappings);
}

// ================================================================ block unroller

namespace internal_aggregate {

namespace {

// Looking one level down is enough: an aggregate buried deeper must itself lie inside a member
// that is an aggregate.
bool hasAggregateMember(const AggregateTypeSpec& spec, Context* ctx) {
  for (std::uint64_t i = 0; i < spec.size(); ++i)
    if (AggregateTypeSpec(spec.at(i), ctx).isAggregate()) return true;
  return false;
}

// "aunpack"/"apack" for one level of an aggregate without aggregate
// members, else the level's tag.
PureValueRef levelTag(const char* single, const char* levelFormat, const AggregateTypeSpec& spec, int level,
                      Context* ctx) {
  // For (a, b) the single unpack block gets the plain tag. For (a, (b, c), d) the root gets
  // "unapack_level_0" and the block for (b, c) "unapack_level_1"; a nested level never gets the
  // plain tag, even when its own members are all simple.
  if (level == 0 && !hasAggregateMember(spec, ctx)) return StringValue::get(single, ctx);
  char text[40];
  std::snprintf(text, sizeof text, levelFormat, level);
  return StringValue::get(text, ctx);
}

Block* createTreeBlock(Model& model, const PureValueRef& blockName, const PureValueRef& signalName,
                       const PureValueRef& tag, const StaticString& blockType) {
  Context* ctx = model.getContext();
  Block* block = Block::create(model, PureTupleValue::get(blockName, signalName, tag, ctx));
  block->setParam(A_BLOCK_TYPE.get(ctx), blockType.get(ctx));
  return block;
}

} // namespace

// Wires are offered before ports, and unrollers that keep the first aggregate type depend on that
// order. A missing type is still offered to the unroller, but it sets mInvalidType, which keeps
// the whole block from being unrolled, not just that signal. The specs are stored, so unroll()
// works from the types as they stood here.
BlockUnrollerImpl::BlockUnrollerImpl(Block& block, std::vector<const Block*> refChain, GlobalTypePass& types,
                                     std::shared_ptr<AggregateUnroller> unroller)
    : mBlock(&block), mUnroller(std::move(unroller)), mAnyAggregate(false), mInvalidType(false) {
  VORSK_ASSERT(mUnroller);
  Context* ctx = block.getContext();
  for (Wire& wire : block) {
    const AggregateTypeSpec spec(types.getType(wire, refChain), ctx);
    const AggregateUnroller::AttachMode mode = mUnroller->originalWire(wire, spec);
    mWires.push_back({&wire, spec, mode});
    if (spec.isAggregate()) mAnyAggregate = true;
    if (!spec.valid()) {
      log::error("UNAGG_INVALID_WIRE_TYPE", log::LogParams("wire", wire.value()));
      mInvalidType = true;
    }
  }
  for (Port& port : block.ports()) {
    const AggregateTypeSpec spec(types.getType(port, refChain), ctx);
    const AggregateUnroller::AttachMode mode = mUnroller->originalPort(port, spec);
    mPorts.push_back({MaybePort(port), spec, mode});
    if (spec.isAggregate()) mAnyAggregate = true;
    if (!spec.valid()) {
      log::error("UNAGG_INVALID_PORT_TYPE",
                 log::LogParams("port", port.getName()) % log::LogParams("block", block.value()));
      mInvalidType = true;
    }
  }
}

void BlockUnrollerImpl::unroll() {
  if (!wantsUnrolling()) return;
  // Cleared before any work starts, so wantsUnrolling() is false from here on and a second call
  // cannot touch a block that postAttach has deleted.
  mAnyAggregate = false;

  // The ports that each source wire drives before the unroller builds
  // anything: copies that take over the block's connections while they are
  // built still count as the port's replacements.
  unrollsupport::DrivenPorts driven;
  for (const PortInfo& info : mPorts) {
    if (info.mode == AggregateUnroller::ATTACH_NONE) continue;
    // Keyed by source wire. When two ports of the block share a source, the second emplace changes
    // nothing, and the set already holds both ports.
    if (const Port* port = info.port.getPort()) driven.emplace(&port->getWire(), portKeys(port->getWire()));
  }

  // preAttach must come first because the attaches connect to what it builds. postAttach must come
  // last: the unrollers here delete the old block in it, after which the wire pointers in mWires
  // and mBlock itself must not be used.
  mUnroller->preAttach();
  for (PortInfo& info : mPorts) attachPortInfo(info, driven);
  for (WireInfo& info : mWires) attachWireInfo(info);
  mUnroller->postAttach();
}

// Splits the source as the mode asks and hands each piece to the unroller, then reports which
// ports now stand for the old one. A split port is reported by listing the readers of each element
// wire: those wires were just created, so whatever reads them was connected by the attach.
void BlockUnrollerImpl::attachPortInfo(PortInfo& info, const unrollsupport::DrivenPorts& driven) {
  Port* portPtr = info.port.getPort();
  VORSK_ASSERT(portPtr);
  if (info.mode == AggregateUnroller::ATTACH_NONE) return;
  Context* ctx = mBlock->getContext();
  const PureValueRef name = info.port.getName();
  Wire& source = portPtr->getWire();

  auto notifyPortsOn = [&](Wire& wire) {
    for (Port& q : wire.ports()) mUnroller->notifyUnrollPort(*mBlock, name, q.getBlock(), q.getName());
  };

  if (info.spec.isAggregate() && info.mode == AggregateUnroller::ATTACH_SHALLOW) {
    Block* unpack = createTreeBlock(mBlock->getModel(), mBlock->getName(), name, StringValue::get("aunpack", ctx),
                                    A_AUNPACK_BLOCK);
    unpack->setParam(A_AUNPACK_PORT_IN.get(ctx), source);
    for (std::uint64_t u = 0; u < info.spec.size(); ++u) {
      Wire* element = Wire::create(*unpack, NumberValue::get(static_cast<int>(u), ctx));
      // Fetched again on each round instead of reusing portPtr, since the preceding attachPort is
      // free to change the block's connections.
      Port* port = info.port.getPort();
      VORSK_ASSERT(port);
      mUnroller->attachPort(*port, info.spec, static_cast<int>(u), *element);
      notifyPortsOn(*element);
    }
    return;
  }
  if (info.spec.isAggregate() && info.mode == AggregateUnroller::ATTACH_DEEP) {
    const std::vector<Wire*> leaves =
        makeUnpack(mBlock->getModel(), mBlock->getName(), name, &source, info.spec, 0);
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      Port* port = info.port.getPort();
      VORSK_ASSERT(port);
      mUnroller->attachPort(*port, info.spec, static_cast<int>(i), *leaves[i]);
      notifyPortsOn(*leaves[i]);
    }
    return;
  }

  // Handed over as it is. The ports that now stand for it: those the
  // attach connected, and those the unroller's build connected to the
  // source under the port's name.
  const PortKeys before = portKeys(source);
  // Take a plain input "en" on a block that becomes four copies. preAttach has already connected
  // "en" of all four to the source, so they are in the set taken just before the attach and do not
  // look new. They are missing from the set taken before the build, however, and so all four are
  // reported.
  auto built = driven.find(&source);
  mUnroller->attachPort(*portPtr, info.spec, 0, source);
  bool anyNew = false;
  bool stillThere = false;
  for (Port& q : source.ports()) {
    const unrollsupport::PortKey key = portKey(q);
    const bool connectedByAttach = before.count(key) == 0;
    // The name test matters when one source feeds several ports of the block: copies of the other
    // ports are also new on this wire, and they are reported when their own port is handled.
    const bool connectedByBuild =
        built != driven.end() && built->second.count(key) == 0 && q.getName() == name && &q.getBlock() != mBlock;
    if (connectedByAttach || connectedByBuild) {
      anyNew = true;
      mUnroller->notifyUnrollPort(*mBlock, name, q.getBlock(), q.getName());
    } else if (&q.getBlock() == mBlock && q.getName() == name) {
      stillThere = true;
    }
  }
  // If nothing took the port over and it still reads the source, it is reported as its own
  // replacement, so the notifier hears about kept ports too.
  if (!anyNew && stillThere) mUnroller->notifyUnrollPort(*mBlock, name, *mBlock, name);
}

void BlockUnrollerImpl::notifyTarget(const PureValueRef& wireName, MaybePort& target) {
  // A target that the unroller left unattached has no replacement to report.
  if (const Port* port = target.getPort()) {
    const Wire& driver = port->getWire();
    mUnroller->notifyUnrollWire(*mBlock, wireName, driver.getBlock(), driver.getName());
  }
}

void BlockUnrollerImpl::attachWireInfo(WireInfo& info) {
  if (info.mode == AggregateUnroller::ATTACH_NONE) return;
  Context* ctx = mBlock->getContext();
  Wire& wire = *info.wire;
  const PureValueRef name = wire.getName();

  if (info.spec.isAggregate() && info.mode == AggregateUnroller::ATTACH_SHALLOW) {
    Block* pack = createTreeBlock(mBlock->getModel(), mBlock->getName(), name, StringValue::get("apack", ctx),
                                  A_APACK_BLOCK);
    for (std::uint64_t i = 0; i < info.spec.size(); ++i) {
      // Names a port of the pack block that is not connected yet; the unroller's attachWire
      // connects it by setting the target's wire.
      MaybePort target(*pack, NumberValue::get(static_cast<int>(i), ctx));
      mUnroller->attachWire(wire, info.spec, static_cast<int>(i), target);
      notifyTarget(name, target);
    }
    // Done after the members are attached, so the readers of the old wire move to a pack block
    // whose inputs are already connected.
    wire.replace(*Wire::create(*pack, A_APACK_WIRE_OUT.get(ctx)));
    return;
  }
  // Unlike the direct case below, this runs even when the wire has no readers, so attachWire is
  // called for every flat element and a boundary unroller records all its renamings.
  if (info.spec.isAggregate() && info.mode == AggregateUnroller::ATTACH_DEEP) {
    wire.replace(*makePack(mBlock->getModel(), wire, mBlock->getName(), info.spec, info.spec, 0, 0));
    return;
  }

  // Handed over as it is, once per reader; a wire nobody reads is not
  // handed over.
  std::vector<MaybePort> targets;
  // The readers are copied to a list first, because attachWire moves a target to another wire and
  // would change wire.ports() while it is being walked.
  for (Port& port : wire.ports()) targets.emplace_back(port);
  for (MaybePort& target : targets) {
    mUnroller->attachWire(wire, info.spec, 0, target);
    notifyTarget(name, target);
  }
}

// Returns the leaves in flat element order, so a position in the result is the index given to
// attachPort. For (a, (b, c), d) the root drives wires 0, 1 and 2, and wire 1 feeds a second block
// with wires 0 and 1. The result is root 0, inner 0, inner 1, root 2.
std::vector<Wire*> BlockUnrollerImpl::makeUnpack(Model& model, PureValueRef blockName, PureValueRef portName,
                                                 Wire* source, const AggregateTypeSpec& spec, int level) {
  if (!spec.isAggregate()) return {source};
  Context* ctx = model.getContext();
  Block* unpack = createTreeBlock(model, blockName, portName,
                                  levelTag("aunpack", "unapack_level_%d", spec, level, ctx), A_AUNPACK_BLOCK);
  unpack->setParam(A_AUNPACK_PORT_IN.get(ctx), *source);
  std::vector<Wire*> leaves;
  for (std::uint64_t i = 0; i < spec.size(); ++i) {
    Wire* element = Wire::create(*unpack, NumberValue::get(static_cast<int>(i), ctx));
    const AggregateTypeSpec member(spec.at(i), ctx);
    if (member.isAggregate()) {
      const std::vector<Wire*> below = makeUnpack(model, blockName, portName, element, member, level + 1);
      leaves.insert(leaves.end(), below.begin(), below.end());
    } else {
      leaves.push_back(element);
    }
  }
  return leaves;
}

// Mirrors makeUnpack, with the running index g in place of a list of leaves. For (a, (b, c), d), a
// is attached with 0, the nested call starts at 1 and attaches b with 1 and c with 2, then g
// advances by the member's flat size of 2, and d gets 3.
Wire* BlockUnrollerImpl::makePack(Model& model, Wire& oldWire, PureValueRef blockName,
                                  const AggregateTypeSpec& wholeSpec, const AggregateTypeSpec& spec, int firstIndex,
                                  int level) {
  Context* ctx = model.getContext();
  const PureValueRef wireName = oldWire.getName();
  Block* pack = createTreeBlock(model, blockName, wireName, levelTag("apack", "apack_level_%d", spec, level, ctx),
                                A_APACK_BLOCK);
  int g = firstIndex;
  for (std::uint64_t i = 0; i < spec.size(); ++i) {
    MaybePort target(*pack, NumberValue::get(static_cast<int>(i), ctx));
    const AggregateTypeSpec member(spec.at(i), ctx);
    if (member.isAggregate()) {
      target.setWire(*makePack(model, oldWire, blockName, wholeSpec, member, g, level + 1));
      g += static_cast<int>(member.getFlatSize());
    } else {
      // Passes the whole type, not the member's, because g counts flat elements from the start of
      // the old wire and the unroller derives names and paths from that pair.
      mUnroller->attachWire(oldWire, wholeSpec, g, target);
      notifyTarget(wireName, target);
      ++g;
    }
  }
  return Wire::create(*pack, A_APACK_WIRE_OUT.get(ctx));
}

} // namespace internal_aggregate

// ================================================================ passes

namespace {

// Aggregates need no test beyond the block unroller's own.
struct NoAggregateCheck {
  void check(Block&, const std::vector<const Block*>&, GlobalTypePass&) const {}
};

void unrollProcedure(internal_aggregate::BlockUnrollerImpl& procedure) { procedure.unroll(); }

} // namespace

VORSK_PASS_DEFINITIONS(UnrollAggregatePass)

UnrollAggregatePass::UnrollAggregatePass() = default;
UnrollAggregatePass::~UnrollAggregatePass() = default;

void UnrollAggregatePass::declare(PassDeclarations& declarations) {
  unrollsupport::declareUnrollPrerequisites(declarations);
}

// Paired with the thaw in after(); without it the type pass would stay frozen once this pass is
// done.
void UnrollAggregatePass::before(PassContext& context) { context.getPass<GlobalTypePass>()->freeze(false); }

void UnrollAggregatePass::after(PassContext& context) { context.getPass<GlobalTypePass>()->thaw(); }

// The empty lambda fills the helper's hook that receives the unroller and the reference chain;
// aggregate unrollers need nothing from the chain, as their types were resolved through it in the
// BlockUnrollerImpl constructor.
void UnrollAggregatePass::apply(ModelPassContext& context) {
  unrollsupport::unrollModelBlocks<AggregateUnrollHandler, internal_aggregate::BlockUnrollerImpl>(
      context.getModel(), *context.getPass<ModelTreePass>(), *context.getPass<GlobalTypePass>(), NoAggregateCheck(),
      [](AggregateUnroller&, const std::vector<const Block*>&) {}, unrollProcedure);
}

VORSK_PASS_DEFINITIONS(UnrollAggregateCrossModelPass)

UnrollAggregateCrossModelPass::UnrollAggregateCrossModelPass() = default;
UnrollAggregateCrossModelPass::~UnrollAggregateCrossModelPass() = default;

void UnrollAggregateCrossModelPass::declare(PassDeclarations& declarations) {
  unrollsupport::declareUnrollPrerequisites(declarations);
}

// Uses the same BlockUnrollerImpl and unroll step as the per-model pass; only the handler kind and
// the traversal differ, so a change to the attach logic affects both passes.
void UnrollAggregateCrossModelPass::apply(PassContext& context) {
  unrollsupport::unrollBoundaries<BoundaryAggregateUnrollHandler, internal_aggregate::BlockUnrollerImpl>(
      context, NoAggregateCheck(), unrollProcedure);
}

} // namespace vorsk
