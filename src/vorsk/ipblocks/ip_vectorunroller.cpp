// The vector unroller of the IP blocks and the registration of their
// handlers.

#include <algorithm>

#include "vorsk/block.h"
#include "vorsk/commonblocks/commonblock_registration.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/ipblocks/ipblocks.h"
#include "vorsk/ipblocks/ipblocks_util.h"
#include "vorsk/key_constants.h"
#include "vorsk/nodevalue.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"
#include "vorsk/wire.h"

namespace vorsk {
namespace internal {

namespace {

// The signal classes of the IP blocks' ports and wires.
enum class IPSignal {
  MAIN_NUMBERED,  // main data signals, per channel named by the number c
  MAIN_KEYED,     // main per-channel signals named (key, c)
  AUX,            // secondary per-channel signals named (key, c)
  OTHER           // everything else: kept whole under its name
};

bool isKey(const PureValueRef& name, const StaticString& key) {
  return name.get_ptr() == static_cast<const Value*>(key.get_ptr());
}

bool isAnyKey(const PureValueRef& name, std::initializer_list<const StaticString*> keys) {
  return std::any_of(keys.begin(), keys.end(), [&](const StaticString* k) { return isKey(name, *k); });
}

IPSignal portClass(const PureValueRef& name) {
  if (isAnyKey(name, {&A_CIC_PORT_DATA, &A_FIR_PORT_DATA, &A_SCALE_PORT_DATA, &A_CHANVIEW_PORT_DATA}))
    return IPSignal::MAIN_NUMBERED;
  if (isAnyKey(name, {&A_MIXER_PORT_REAL, &A_MIXER_PORT_QUAD, &A_NCO_PORT_PHASE, &A_NCO_PORT_SYNC}))
    return IPSignal::MAIN_KEYED;
  if (isAnyKey(name, {&A_FIR_PORT_BANK, &A_MIXER_PORT_SIN, &A_MIXER_PORT_COS})) return IPSignal::AUX;
  return IPSignal::OTHER;
}

IPSignal wireClass(const PureValueRef& name) {
  if (isAnyKey(name, {&A_CIC_WIRE_DATA, &A_FIR_WIRE_DATA, &A_SCALE_WIRE_DATA})) return IPSignal::MAIN_NUMBERED;
  if (isAnyKey(name, {&A_MIXER_WIRE_REAL, &A_NCO_WIRE_SIN})) return IPSignal::MAIN_KEYED;
  if (isAnyKey(name, {&A_SCALE_WIRE_OVERFLOW, &A_MIXER_WIRE_QUAD, &A_NCO_WIRE_COS})) return IPSignal::AUX;
  return IPSignal::OTHER;
}

// The element count of a signal's own vector type.
int ownLength(const VectorDecorSpec& spec) { return spec.isVector() ? spec.elementCount() : 1; }

} // namespace

IPVectorUnroller::IPVectorUnroller(Block& block)
    : mBlock(block), mNewBlock(nullptr) {}

IPVectorUnroller::~IPVectorUnroller() = default;

VectorUnroller::AttachMode IPVectorUnroller::originalWire(Wire& wire, const VectorDecorSpec& spec) {
  if (wireClass(wire.getName()) == IPSignal::OTHER) return ATTACH_WHOLE;
  mWireLengths.emplace_back(wire.getName(), ownLength(spec));
  return ATTACH_OWN_TYPE;
}

VectorUnroller::AttachMode IPVectorUnroller::originalPort(Port& port, const VectorDecorSpec&) {
  return portClass(port.getName()) == IPSignal::OTHER ? ATTACH_WHOLE : ATTACH_OWN_TYPE;
}

int IPVectorUnroller::wireLength(const PureValueRef& name) const {
  for (const auto& [wireName, length] : mWireLengths)
    if (wireName == name) return length;
  return 1;
}

PureValueRef IPVectorUnroller::channelName(const PureValueRef& name, bool numbered, int c) const {
  Context* ctx = mBlock.getContext();
  return numbered ? numberName(c, ctx) : ipChannelName(name, c, ctx);
}

void IPVectorUnroller::preAttach(const VectorDecorSpec&) {
  Context* ctx = mBlock.getContext();
  mNewBlock = Block::create(mBlock.getModel(), PureValueRef(PureTupleValue::get(
                                                   mBlock.getName(), StringValue::get(getSuffix(), ctx), ctx)));
  // Node values are the connections of the ports; they are made anew.
  for (auto it = mBlock.param_begin(); it != mBlock.param_end(); ++it) {
    const auto [key, param] = *it;
    if (!dynamic_cast<const NodeValue*>(param.get_ptr())) (*mNewBlock)[key] = param;
  }
  for (const Wire& wire : mBlock) {
    const PureValueRef name = wire.getName();
    const IPSignal cls = wireClass(name);
    const int length = wireLength(name);
    if (cls == IPSignal::OTHER || length <= 1) {
      Wire::create(*mNewBlock, name);
      continue;
    }
    for (int c = 0; c < length; ++c) Wire::create(*mNewBlock, channelName(name, cls == IPSignal::MAIN_NUMBERED, c));
  }
}

void IPVectorUnroller::attachPort(Port& port, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                  Wire& source) {
  const PureValueRef name = port.getName();
  const IPSignal cls = portClass(name);
  // A signal is split when its own type is a vector of more than one
  // element; a scalar (or a vector of one) is kept whole under its name.
  if (cls == IPSignal::OTHER || indices.empty() || ownLength(spec) <= 1) {
    mNewBlock->setParam(name, source);
    return;
  }
  mNewBlock->setParam(channelName(name, cls == IPSignal::MAIN_NUMBERED, spec.elementIndex(indices)), source);
}

void IPVectorUnroller::attachWire(Wire& wire, const VectorDecorSpec& spec, const std::vector<int>& indices,
                                  MaybePort& target) {
  const PureValueRef name = wire.getName();
  const IPSignal cls = wireClass(name);
  PureValueRef newName = name;
  if (cls != IPSignal::OTHER && !indices.empty() && ownLength(spec) > 1)
    newName = channelName(name, cls == IPSignal::MAIN_NUMBERED, spec.elementIndex(indices));
  Wire* replacement = mNewBlock->getWire(newName);
  VORSK_ASSERT(replacement != nullptr);
  target.setWire(*replacement);
}

void IPVectorUnroller::postAttach() {
  const PureValueRef name = mBlock.getName();
  delete &mBlock;
  mNewBlock->setName(name);
}

} // namespace internal

void registerIPBlockHandlers(Context* ctx) {
  ContextMgr scope(ctx);
  using namespace internal;
  // Per block type: the type rule, then the IP vector unroller.
  const auto install = [ctx]<class TypeHandler>(const StaticString& blockType) {
    BlockClass& cls = *ctx->getBlockClass(blockType);
    registerNewHandler<TypeInferHandler2, TypeHandler>(cls);
    registerNewHandler<VectorUnrollHandler, VectorUnrollHandlerT<IPVectorUnroller>>(cls);
  };
  install.operator()<CICTypeHandler>(A_CIC_BLOCK);
  install.operator()<FIRTypeHandler>(A_FIR_BLOCK);
  install.operator()<ScaleTypeHandler>(A_SCALE_BLOCK);
  install.operator()<MixerTypeHandler>(A_MIXER_BLOCK);
  install.operator()<NCOTypeHandler>(A_NCO_BLOCK);
  install.operator()<ChanViewTypeHandler>(A_CHANVIEW_BLOCK);
}

} // namespace vorsk
