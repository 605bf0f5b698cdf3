// Type rules of the FIR filter and the NCO, the two IP blocks that also
// carry memory-mapped bus signals.

#include <climits>
#include <cstdint>

#include "vorsk/bitwidth.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/ipblocks/ipblocks.h"
#include "vorsk/ipblocks/ipblocks_util.h"
#include "vorsk/key_constants.h"
#include "vorsk/meridel_names.h"
#include "vorsk/primblocks/primtypehandler.h"
#include "vorsk/static_string.h"

namespace vorsk {
namespace internal {

namespace {

// The size of the first element of a tuple parameter whose first element
// is a tuple, else the fallback.
int firstElementSize(const ValueRefBase<const TupleValue>& tuple, int fallback) {
  if (!tuple.valid() || tuple->size() == 0) return fallback;
  const ValueRefBase<const TupleValue> first = dynamic_ref_cast<ValueRefBase<const TupleValue>>(tuple->at(0));
  if (!first.valid()) return fallback;
  return first->size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(first->size());
}

// Types the bus interface's write-data port and read-data wire.
void setBusData(TypeInferAPI2& api, const NumTypeSpec& spec) {
  const ValueRefBase<StringValue> iface = ipStringParam(api, A_MERIDEL_MM_INTERFACE_NAME);
  ipSetPortSpec(api, PureValueRef(getMeridelMMPortName(A_MERIDEL_MM_WRITEDATA, iface)), spec);
  ipSetWireSpec(api, PureValueRef(getMeridelMMPortName(A_MERIDEL_MM_READDATA, iface)), spec);
}

unsigned addressBits(std::int64_t entries) {
  return ::util::addrWidth(entries > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(entries));
}

} // namespace

// ---------------------------------------------------------------- FIR

void FIRTypeHandler::inferStatic(TypeInferAPI2& api) const {
  MeridelMMTypeHandlerBase::inferStatic(api);
  setIPValidChannelTypes(api);
}

void FIRTypeHandler::inferForward(TypeInferAPI2& api) const {
  const double clock = ipClockRate(api);
  const int channels = ipIntParam(api.getParam(A_FIR_CHANNEL_COUNT), 0);
  const double inputRate = ipDoubleParam(api.getParam(A_FIR_INPUT_RATE), 0.0);
  const int interp = ipIntParam(api.getParam(A_FIR_INTERP_FACTOR), 1);
  const int decim = ipIntParam(api.getParam(A_FIR_DECIM_FACTOR), 1);

  const int chansIn = IP_CalcPhysChannels(clock, inputRate, channels);
  // A decimation factor of 0 makes the output rate infinite, which counts
  // no channels.
  const int chansOut =
      IP_CalcPhysChannels(clock, static_cast<double>(interp) * inputRate / static_cast<double>(decim), channels);
  // No physical input channels (no channels, no clock or rate) and
  // interpolation factors below 1 (the growth divides by it) leave the
  // block untyped.
  if (chansIn < 1 || interp < 1) return;

  NumTypeSpec coefType = ipTypeParam(api, A_FIR_COEFS_TYPE);
  const ValueRefBase<const TupleValue> coefs = ipTupleParam(api, A_FIR_COEFS);
  if (!coefType.valid() && coefs.valid()) coefType.fromFixedValue(coefs, false);

  if (isTrueKey(api.getParam(A_FIR_RECON))) {
    const ValueRefBase<const TupleValue> sets = ipTupleParam(api, A_FIR_MM);
    const std::int64_t n = sets.valid() ? static_cast<std::int64_t>(sets->size()) : 0;
    if (n > 1) ipSetPortSpec(api, A_FIR_PORT_MODE, NumTypeSpec::fixed(false, static_cast<int>(addressBits(n)), 0));
  }

  // The bits added by summing the taps of one polyphase branch.
  const std::int64_t taps = firstElementSize(coefs, 0);
  const unsigned growth = addressBits((taps + interp - 1) / interp);

  const NumTypeSpec in = getIPBlockInputType(api, A_FIR_PORT_DATA, chansIn, PureValueRef());
  if (!in.valid()) return;
  // Types the bank-select ports; the answer is not needed.
  getIPBlockInputType(api, A_FIR_PORT_BANK, chansIn, A_FIR_PORT_BANK);

  const NumTypeSpec out =
      ipFixedSpec(in.isSigned(), static_cast<std::int64_t>(growth) + in.intBits() + coefType.intBits(),
                  static_cast<std::int64_t>(in.fracBits()) + coefType.fracBits());
  if (out.valid() && chansOut >= 1) {
    Context* ctx = ContextMgr::get();
    for (int c = 0; c < chansOut; ++c) ipSetWireSpec(api, numberName(c, ctx), out);
    ipSetWireSpec(api, A_FIR_WIRE_DATA, ipVectorOf(out, chansOut));
  }
  // Coefficients are written and read back over the bus at their type.
  if (isTrueKey(api.getParam(A_BUS_EXPOSE))) setBusData(api, coefType);
}

// ---------------------------------------------------------------- NCO

void NCOTypeHandler::inferStatic(TypeInferAPI2& api) const {
  MeridelMMTypeHandlerBase::inferStatic(api);
  const NumTypeSpec bit = NumTypeSpec::ufixed(1, 0);
  const NumTypeSpec byte = NumTypeSpec::ufixed(8, 0);
  ipSetPortSpec(api, A_PORT_VALID, bit);
  ipSetPortSpec(api, A_PORT_CHANNEL, byte);
  ipSetPortSpec(api, A_NCO_PORT_BANK, byte);
  ipSetWireSpec(api, A_WIRE_VALID, bit);
  ipSetWireSpec(api, A_WIRE_CHANNEL, byte);
  ipSetWireSpec(api, A_NCO_WIRE_BANK, byte);

  Context* ctx = ContextMgr::get();
  const double clock = ipClockRate(api);
  const double rate = ipDoubleParam(api.getParam(A_NCO_OUTPUT_RATE), 1.0);
  const int accum = ipIntParam(api.getParam(A_NCO_ACCUM_BIT_COUNT), 1);
  const int channels = firstElementSize(ipTupleParam(api, A_NCO_PHASE_DATA), 1);
  const int phys = IP_CalcPhysChannels(clock, rate, channels);

  // An accumulator narrower than one bit gives no phase type (and no bus
  // type); a count below one channel leaves every per-channel signal open.
  const NumTypeSpec phase = accum >= 1 ? NumTypeSpec::ufixed(accum, 0) : NumTypeSpec();
  if (phys >= 1) {
    const NumTypeSpec out = ipTypeParam(api, A_NCO_OUTPUT_TYPE);
    for (int c = 0; c < phys; ++c) {
      ipSetPortSpec(api, ipChannelName(A_NCO_PORT_PHASE, c, ctx), phase);
      ipSetPortSpec(api, ipChannelName(A_NCO_PORT_SYNC, c, ctx), bit);
    }
    ipSetPortSpec(api, A_NCO_PORT_PHASE, ipVectorOf(phase, phys));
    ipSetPortSpec(api, A_NCO_PORT_SYNC, ipVectorOf(bit, phys));
    for (int c = 0; c < phys; ++c) {
      ipSetWireSpec(api, ipChannelName(A_NCO_WIRE_SIN, c, ctx), out);
      ipSetWireSpec(api, ipChannelName(A_NCO_WIRE_COS, c, ctx), out);
    }
    ipSetWireSpec(api, A_NCO_WIRE_SIN, ipVectorOf(out, phys));
    ipSetWireSpec(api, A_NCO_WIRE_COS, ipVectorOf(out, phys));
  }
  // The bus carries the phase settings two bits wider than the accumulator.
  if (isTrueKey(api.getParam(A_BUS_EXPOSE)) && accum >= 1)
    setBusData(api, ipFixedSpec(false, static_cast<std::int64_t>(accum) + 2, 0));
}

} // namespace internal
} // namespace vorsk
