// Type rules of the CIC, scale, channel-view and mixer blocks, and the
// multi-channel input rule they share with the FIR and NCO blocks.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "vorsk/bitwidth.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/ipblocks/ipblocks.h"
#include "vorsk/ipblocks/ipblocks_util.h"
#include "vorsk/key_constants.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/static_string.h"
#include "vorsk/vorskassert.h"

namespace vorsk {
namespace internal {

// ---------------------------------------------------------------- helpers

double ipDoubleParam(const ValueRefBase<const Value>& value, double fallback) {
  // The fallback covers every value for which plainNumber gives null, so callers choose what an
  // unusable parameter means: 0 channels, for example, but an interpolation factor of 1.
  const NumberValue* n = plainNumber(value);
  return n ? n->toDouble() : fallback;
}

int ipIntParam(const ValueRefBase<const Value>& value, int fallback) {
  const NumberValue* n = plainNumber(value);
  return n ? n->toInt() : fallback;
}

// Without a usable clock the rate is 0.0, which IP_CalcPhysChannels turns into a count of 0.
double ipClockRate(TypeInferAPI2& api) { return ipDoubleParam(api.getModelParam(A_SYNTH_CLOCK_FREQ), 0.0); }

ValueRefBase<const TupleValue> ipTupleParam(TypeInferAPI2& api, const StaticString& key) {
  return dynamic_ref_cast<ValueRefBase<const TupleValue>>(api.getParam(key));
}

NumTypeSpec ipTypeParam(TypeInferAPI2& api, const StaticString& key) {
  const ValueRefBase<const Value> value = api.getParam(key);
  return value.valid() ? NumTypeSpec(value, ContextMgr::get()) : NumTypeSpec();
}

ValueRefBase<StringValue> ipStringParam(TypeInferAPI2& api, const StaticString& key) {
  // A parameter that is missing or not a string becomes an empty StringValue, so the result can be
  // passed on without a null check.
  const ValueRefBase<const StringValue> value = dynamic_ref_cast<ValueRefBase<const StringValue>>(api.getParam(key));
  return StringValue::get(value.valid() ? value->getString() : std::string(), ContextMgr::get());
}

PureValueRef ipChannelName(const PureValueRef& key, int c, Context* ctx) {
  // The name is the pair of key and channel number, which keeps signals with different keys apart
  // where bare numbers would collide, as with the mixer's real and quadrature wires.
  return PureValueRef(PureTupleValue::get(key, numberName(c, ctx), ctx));
}

void ipSetPortSpec(TypeInferAPI2& api, const PureValueRef& name, const NumTypeSpec& spec) {
  api.setPortType(name, typeValue(spec, ContextMgr::get()));
}

void ipSetWireSpec(TypeInferAPI2& api, const PureValueRef& name, const NumTypeSpec& spec) {
  api.setWireType(name, typeValue(spec, ContextMgr::get()));
}

NumTypeSpec ipVectorOf(NumTypeSpec spec, int length) {
  // A length of 1 or less leaves the type scalar. A single channel therefore gets no vector level,
  // and a length of 0 is accepted too.
  if (spec.valid() && length > 1) spec.addVector(length);
  return spec;
}

NumTypeSpec ipFixedSpec(bool isSigned, std::int64_t intBits, std::int64_t fracBits) {
  // The one-bit format is only a starting point for setCheckedFixedBits. Both counts are 64-bit so
  // that callers can add int widths without overflow before the check.
  NumTypeSpec spec = NumTypeSpec::fixed(isSigned, 1, 0);
  setCheckedFixedBits(spec, intBits, fracBits);
  return spec;
}

// ---------------------------------------------------------------- shared rules

NumTypeSpec getIPBlockInputType(TypeInferAPI2& api, PureValueRef portName, int chansIn, PureValueRef channelKey) {
  // A count of 0 would satisfy the loop's end condition at once and build a vector of length 0
  // from an untyped element. Callers return early on counts below 1, or pass -1 to accept however
  // many numbered ports there are.
  VORSK_ASSERT(chansIn != 0);
  Context* ctx = ContextMgr::get();
  const NumTypeSpec declared = typeSpec(api.getPortType(portName), ctx);
  // The vector-typed port of the block before unrolling.
  if (declared.valid() && declared.vectorDepth() <= 1 && declared.vectorLength(0) == chansIn) {
    // The restricted type is also written back to the port, so the port and the caller's
    // calculation agree on it.
    NumTypeSpec t = declared;
    t.requireReal();
    t.requireFixed();
    ipSetPortSpec(api, portName, t);
    return t;
  }
  // The per-channel ports of an unrolled block.
  int count = 0;
  PureValueRef first;
  NumTypeSpec element;
  // Counts ports from 0 upwards until chansIn is reached or, for -1, until a port is not a real
  // fixed-point scalar. With -1, three matching ports followed by an untyped one give a count of
  // 3.
  while (!(chansIn >= 0 && count == chansIn)) {
    const PureValueRef name = channelKey.valid() ? ipChannelName(channelKey, count, ctx) : numberName(count, ctx);
    const PureValueRef type = api.getPortType(name);
    const NumTypeSpec e = typeSpec(type, ctx);
    if (!e.isFixed() || e.isComplex() || e.isVector()) break;
    if (count == 0) {
      first = type;
      // Channel 0 sets the type for the whole run. Later ports must carry the same type object,
      // since the comparison is by pointer.
      element = e;
    } else if (type.get_ptr() != first.get_ptr()) {
      break;
    }
    api.setPortType(name, type);
    ++count;
  }
  // A run shorter than a requested count is rejected: with chansIn 4 and three matching ports, the
  // declared type is returned instead. With -1, one matching port is enough.
  if ((chansIn < 0 && count > 0) || count == chansIn) {
    element.addVector(count);
    return element;
  }
  // Also the way out for a vector-typed port when no numbered ports were found, and the result may
  // be invalid, so callers test it.
  return declared;
}

// Needs no port or parameter, so it can run in inferStatic, before anything on the block is typed.
void setIPValidChannelTypes(TypeInferAPI2& api) {
  ipSetPortSpec(api, A_PORT_VALID, NumTypeSpec::ufixed(1, 0));
  ipSetPortSpec(api, A_PORT_CHANNEL, NumTypeSpec::ufixed(8, 0));
  ipSetWireSpec(api, A_WIRE_VALID, NumTypeSpec::ufixed(1, 0));
  ipSetWireSpec(api, A_WIRE_CHANNEL, NumTypeSpec::ufixed(8, 0));
}

// Sets out on the numbered wires 0 to chans - 1 and, as a vector of chans
// (a scalar for one channel), on the keyed wire.
static void setNumberedOutputs(TypeInferAPI2& api, const StaticString& key, const NumTypeSpec& out, int chans) {
  Context* ctx = ContextMgr::get();
  for (int c = 0; c < chans; ++c) ipSetWireSpec(api, numberName(c, ctx), out);
  ipSetWireSpec(api, key, ipVectorOf(out, chans));
}

// ---------------------------------------------------------------- CIC

void CICTypeHandler::inferStatic(TypeInferAPI2& api) const {
  // These widths are constant, unlike the data wires, which have to wait for the input type in
  // inferForward.
  ipSetPortSpec(api, A_PORT_VALID, NumTypeSpec::ufixed(1, 0));
  ipSetPortSpec(api, A_PORT_CHANNEL, NumTypeSpec::ufixed(8, 0));
  ipSetPortSpec(api, A_CIC_PORT_BYPASS, NumTypeSpec::ufixed(1, 0));
  ipSetWireSpec(api, A_WIRE_VALID, NumTypeSpec::ufixed(1, 0));
  ipSetWireSpec(api, A_WIRE_CHANNEL, NumTypeSpec::ufixed(8, 0));
}

// Works from parameters to channel counts, then to the input type and the bit growth. A step
// without a usable result returns early and leaves the data wires unset.
void CICTypeHandler::inferForward(TypeInferAPI2& api) const {
  const double clock = ipClockRate(api);
  const double inputRate = ipDoubleParam(api.getParam(A_CIC_INPUT_RATE), 0.0);
  const double rateFactor = ipDoubleParam(api.getParam(A_CIC_RATE_FACTOR), 0.0);
  const int stages = ipIntParam(api.getParam(A_CIC_STAGE_COUNT), 0);
  const int channels = ipIntParam(api.getParam(A_CIC_CHANNEL_COUNT), 0);
  const int delay = ipIntParam(api.getParam(A_CIC_DELAY_COUNT), 0);
  const int finalDecim = ipIntParam(api.getParam(A_CIC_FINAL_DECIM), 1);

  // With clock 200, input rate 50 and 8 channels, the input needs 400 / 200 = 2 wires. A rate
  // factor of 0.5 halves the output rate to 25, which gives 8 slots per wire and so 1 output wire.
  const int chansIn = CIC_CalcPhysChanIn(clock, inputRate, channels);
  const int chansOut = CIC_CalcPhysChanOut(clock, inputRate, rateFactor, channels, finalDecim);
  // Counts below one channel (no channels, rates that give no count) leave
  // the block untyped rather than reaching the restriction of the input rule.
  if (chansIn < 1) return;

  const NumTypeSpec in = getIPBlockInputType(api, A_CIC_PORT_DATA, chansIn, PureValueRef());
  if (!in.valid() || chansOut < 1) return;

  const ValueRefBase<const Value> scaleType = api.getParam(A_CIC_SCALE_TYPE);
  int width = 0;
  // The scale type is recognised by object identity with the key constants. Any other value leaves
  // the outputs untyped.
  if (scaleType.get_ptr() == static_cast<const Value*>(A_CIC_SCALE_INTERP.get_ptr())) {
    width = CIC_InterpCalcOutputWidth(in.fixedBits(), stages, ipTruncate(rateFactor), delay);
  } else if (scaleType.get_ptr() == static_cast<const Value*>(A_CIC_SCALE_DECIM.get_ptr())) {
    // The rate factor is output rate over input rate, so decimation inverts it: 0.125 becomes 8. A
    // 16-bit input with 3 stages and delay 1 then grows by 3 * 3 bits to 25.
    width = CIC_DecimCalcOutputWidth(in.fixedBits(), stages, ipTruncate(1.0 / rateFactor), delay);
  } else {
    return;
  }
  // The width calculations return 0 when they have no answer, for instance for a decimator whose
  // delay count is 0.
  if (width == 0) return;

  // Growth goes entirely to the integer side: 25 bits from an input with 15 fraction bits become
  // 10 integer and 15 fraction bits.
  const NumTypeSpec out =
      ipFixedSpec(in.isSigned(), static_cast<std::int64_t>(width) - in.fracBits(), in.fracBits());
  if (!out.valid()) return;
  setNumberedOutputs(api, A_CIC_WIRE_DATA, out, chansOut);
}

// ---------------------------------------------------------------- scale

void ScaleTypeHandler::inferStatic(TypeInferAPI2& api) const {
  setIPValidChannelTypes(api);
  const ValueRefBase<const TupleValue> shifts = ipTupleParam(api, A_SCALE_SHIFT_VECTOR);
  // A missing shift vector counts as 0 entries, and the shift port is typed all the same.
  const std::uint32_t n = shifts.valid() ? static_cast<std::uint32_t>(shifts->size()) : 0u;
  ipSetPortSpec(api, A_SCALE_PORT_SHIFT, NumTypeSpec::ufixed(static_cast<int>(::util::addrWidth(n)), 0));
}

void ScaleTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  // No channel count is computed for this block; -1 takes it from the ports, and the vector length
  // found sets the number of outputs.
  const NumTypeSpec in = getIPBlockInputType(api, A_SCALE_PORT_DATA, -1, PureValueRef());
  NumTypeSpec out = ipTypeParam(api, A_SCALE_OUTPUT_TYPE);
  // Reduces the declared output type to its element, because ipVectorOf adds the channel dimension
  // again below.
  out.stripVectors();
  const NumTypeSpec ovf = NumTypeSpec::ufixed(1, 0);
  const int len = in.valid() ? in.vectorLength(0) : 0;
  for (int c = 0; c < len; ++c) {
    ipSetWireSpec(api, numberName(c, ctx), out);
    ipSetWireSpec(api, ipChannelName(A_SCALE_WIRE_OVERFLOW, c, ctx), ovf);
  }
  // The output types are set even before the input type is known.
  ipSetWireSpec(api, A_SCALE_WIRE_DATA, ipVectorOf(out, len));
  // While the input is unknown len is 0, so the loop sets no per-channel wires and both keyed
  // wires get scalar types.
  ipSetWireSpec(api, A_SCALE_WIRE_OVERFLOW, ipVectorOf(ovf, len));
}

// ---------------------------------------------------------------- channel view

void ChanViewTypeHandler::inferStatic(TypeInferAPI2& api) const { setIPValidChannelTypes(api); }

void ChanViewTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  NumTypeSpec valid = typeSpec(api.getPortType(A_PORT_VALID), ctx);
  NumTypeSpec channel = typeSpec(api.getPortType(A_PORT_CHANNEL), ctx);
  NumTypeSpec data = getIPBlockInputType(api, A_CHANVIEW_PORT_DATA, -1, PureValueRef());
  // The port types are read, restricted and written back, replacing the defaults from inferStatic.
  // Vectors are invalidated because one valid and one channel signal serve all data channels.
  valid.requireBool(false);
  channel.requireFixed();
  channel.requireReal();
  if (valid.isVector()) valid.invalidate();
  if (channel.isVector()) channel.invalidate();
  ipSetPortSpec(api, A_PORT_VALID, valid);
  ipSetPortSpec(api, A_PORT_CHANNEL, channel);
  data.stripVectors();
  // Every numbered output carries the input's element type.
  NameEnumerator wires = api.getWireNames();
  while (wires.next()) {
    int n = 0;
    // Only the success of nameNumber matters, not the number. Wires with other names, such as
    // valid and channel, keep the types set in inferStatic.
    if (nameNumber(wires.get(), n)) ipSetWireSpec(api, wires.get(), data);
  }
}

// ---------------------------------------------------------------- mixer

void MixerTypeHandler::inferStatic(TypeInferAPI2& api) const { setIPValidChannelTypes(api); }

void MixerTypeHandler::inferForward(TypeInferAPI2& api) const {
  Context* ctx = ContextMgr::get();
  const double clock = ipClockRate(api);
  const double inputRate = ipDoubleParam(api.getParam(A_MIXER_INPUT_RATE), 0.0);
  const int channels = ipIntParam(api.getParam(A_MIXER_CHANNEL_COUNT), 0);
  const int freqs = ipIntParam(api.getParam(A_MIXER_FREQ_COUNT), 0);

  // Both counts use the same clock and rate. At clock 200 and rate 50 a wire has 4 slots, so 8
  // channels need 2 wires and 3 frequencies need 1.
  const int chansIn = IP_CalcPhysChannels(clock, inputRate, channels);
  const int chansFreq = IP_CalcPhysChannels(clock, inputRate, freqs);
  // No physical channels on either side: nothing can be typed, and the
  // input rule must not be asked for zero channels.
  if (chansIn < 1 || chansFreq < 1) return;

  // The port name doubles as channel key, so unrolled ports are looked up as pairs of key and
  // number. Bare numbers could not tell the four inputs apart.
  NumTypeSpec real = getIPBlockInputType(api, A_MIXER_PORT_REAL, chansIn, A_MIXER_PORT_REAL);
  const NumTypeSpec quad = getIPBlockInputType(api, A_MIXER_PORT_QUAD, chansIn, A_MIXER_PORT_QUAD);
  NumTypeSpec sin = getIPBlockInputType(api, A_MIXER_PORT_SIN, chansFreq, A_MIXER_PORT_SIN);
  NumTypeSpec cos = getIPBlockInputType(api, A_MIXER_PORT_COS, chansFreq, A_MIXER_PORT_COS);
  real.requireFixed();
  sin.requireFixed();
  cos.requireFixed();
  // The quadrature input is not tested here because its absence is legal and selects the second
  // branch below.
  if (!real.valid() || !sin.valid() || !cos.valid()) return;

  NumTypeSpec outReal;
  NumTypeSpec outQuad;
  int phys = 0;
  if (quad.valid()) {
    // Each output sums two products, hence the extra integer bit. A real input of 1 integer and 15
    // fraction bits with sine and cosine of 2 and 10 gives 4 and 25.
    outReal = ipFixedSpec(true,
                          static_cast<std::int64_t>(real.intBits()) + std::max(sin.intBits(), cos.intBits()) + 1,
                          static_cast<std::int64_t>(real.fracBits()) + std::max(sin.fracBits(), cos.fracBits()));
    outQuad = outReal;
    phys = std::max(chansIn, chansFreq);
  } else {
    // Each output is a single product here, so the bit counts simply add: 1 and 15 with 2 and 10
    // give 3 and 25.
    outReal = ipFixedSpec(true, static_cast<std::int64_t>(sin.intBits()) + real.intBits(),
                          static_cast<std::int64_t>(sin.fracBits()) + real.fracBits());
    outQuad = ipFixedSpec(true, static_cast<std::int64_t>(cos.intBits()) + real.intBits(),
                          static_cast<std::int64_t>(cos.fracBits()) + real.fracBits());
    // Every physical input channel meets every frequency; a product beyond
    // the int range gives no count.
    const std::int64_t mixed = static_cast<std::int64_t>(chansIn) * freqs;
    // The range check must precede the cast to int. Continuing the example of 4 slots, 2 input
    // wires and 3 frequencies make 6 signals, which need 2 wires.
    phys = mixed > INT_MAX ? 0 : IP_CalcPhysChannels(clock, inputRate, static_cast<int>(mixed));
  }
  if (phys < 1) return;
  for (int c = 0; c < phys; ++c) {
    ipSetWireSpec(api, ipChannelName(A_MIXER_WIRE_REAL, c, ctx), outReal);
    ipSetWireSpec(api, ipChannelName(A_MIXER_WIRE_QUAD, c, ctx), outQuad);
  }
  // The keyed wires repeat the per-channel types as one vector, covering the block both before and
  // after unrolling.
  ipSetWireSpec(api, A_MIXER_WIRE_REAL, ipVectorOf(outReal, phys));
  ipSetWireSpec(api, A_MIXER_WIRE_QUAD, ipVectorOf(outQuad, phys));
}

} // namespace internal
} // namespace vorsk
