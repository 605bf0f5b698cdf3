// The data-type step of the primitive blocks' propagation, the outputs of
// the older kinds, stimulus recording and the fatal dialog.

#include "mqx_prim_runtime.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mqx_common/messages.h"
#include "mqx_prim_channel.h"
#include "mqx_prim_helper.h"
#include "mqx_prim_legacy.h"
#include "mqx_prim_registry.h"
#include "mqx_control/model_cache.h"
#include "simulation/temp_stacks.h"
#include "vorsk/context.h"
#include "mqx_prim_typeprop.h"
#include "sim_util/sim_util.h"
#include "sim_util/sim_util_internal.h"

namespace {

// Carries a primitive block from typing its ports to freeing its work object. Type propagation
// first tries the rules of kinds that settle their own ports; for other kinds it waits until the
// inputs are typed, infers the output types, lets the dialog override them and checks the result.
// At start the block takes its share of the common scratch storage, and its work object is built
// at once or by a command run after compile. That object stays in pointer slot 0 until terminate
// deletes it and gives the share back.
std::string typeName(SimStruct* S, DTypeId id) {
  const char* name = ssGetDataTypeName(S, id);
  SIM_RESTRICT(name != nullptr, "sTypeName != NULL", nullptr);
  return name;
}

bool isBooleanType(SimStruct* S, DTypeId id) { return id == SS_BOOLEAN || typeName(S, id) == "ufix1"; }

// Ports outside the output range are ignored, so callers may pass an input's number or a computed
// index without checking it. An output that already has a type keeps it.
void setOutputIfUnset(SimStruct* S, int port, DTypeId id) {
  if (port >= 0 && port < ssGetNumOutputPorts(S) && ssGetOutputPortDataType(S, port) == DYNAMICALLY_TYPED)
    ssSetOutputPortDataType(S, port, id);
}

// The port rules of the kinds that end the data-type step; false for the
// kinds that go on to inference.
bool ownPortRules(SimStruct* S, int kind, int port, DTypeId t) {
  const std::string path = ssGetPath(S);
  switch (kind) {
  case P_DUALMEM: {
    const bool six = dualMemHasSixInputs(S);
    // Port 2, and port 5 in the six-input form, must be boolean. The message numbers them 1 and 2,
    // so a bad type on port 5 is reported as portno 2.
    if ((port == 2 || (six && port == 5)) && !isBooleanType(S, t))
      OSRLA_showErrorMessage("DUAL_MEM_WEN_NOT_BOOLEAN",
                             {{"portno", port == 2 ? "1" : "2"}, {"wrongtype", typeName(S, t)}});
    // The types are read back from the ports rather than taken from t, so it doesn't matter which
    // input was typed last. Output 0 follows input 0; output 1 follows input 3 in the six-input
    // form and input 0 otherwise.
    const DTypeId in0 = ssGetInputPortDataType(S, 0);
    if (in0 != DYNAMICALLY_TYPED) setOutputIfUnset(S, 0, in0);
    const int source = six ? 3 : 0;
    if (source < ssGetNumInputPorts(S)) {
      const DTypeId s = ssGetInputPortDataType(S, source);
      if (s != DYNAMICALLY_TYPED) setOutputIfUnset(S, 1, s);
    }
    return true;
  }
  case P_CHANNELIN:
  case P_CHANNELOUT: {
    const ChannelBlockdex layout(S);
    if (port == layout.getValidPortIndex()) {
      if (!isBooleanType(S, t))
        OSRLA_showErrorMessage("CHANNEL_BLOCK_BAD_VALID_PORT", {{"block", path}, {"type", typeName(S, t)}});
    } else if (layout.hasPacketBeginIn() && port == layout.getPacketBeginInIndex()) {
      if (!isBooleanType(S, t))
        OSRLA_showErrorMessage("CHANNEL_BLOCK_BAD_PACKET_BEGIN_PORT", {{"block", path}, {"type", typeName(S, t)}});
    } else if (port == layout.getChannelPortIndex()) {
      // A wrong channel type only warns, unlike the valid and packet-begin ports, whose wrong
      // types are errors.
      const std::string name = typeName(S, t);
      if (name != "uint8" && name != "ufix8")
        OSRLA_showWarningMessage("CHANNEL_BLOCK_BAD_CHANNEL_PORT", {{"block", path}, {"type", name}});
    } else {
      setOutputIfUnset(S, layout.getOutputIndexOfInput(port), t);
    }
    return true;
  }
  case P_GPIN:
  case P_GPOUT: setOutputIfUnset(S, port, t); return true;
  case P_STALLENTRY:
  case P_STALLEXIT:
    if (port == 0) {
      if (!isBooleanType(S, t)) OSRLA_showErrorMessage("STALL_VALID_NOT_BOOLEAN");
    } else {
      setOutputIfUnset(S, port, t);
    }
    return true;
  default: return false;
  }
}

// The value parameter's parts.
void readValueParts(SimStruct* S, std::vector<double>& real, std::vector<double>& imag) {
  const mxArray* a = readValueParameter(S, 10);
  if (!a || mxIsEmpty(a)) return;
  MatrixParam p;
  if (p.initializeFromArray(a) != 0) return;
  const int n = p.getNumElements();
  if (const double* r = p.getRealData()) real.assign(r, r + n);
  if (const double* i = p.getImagData()) imag.assign(i, i + n);
}

} // namespace

// Called with one input port and its new type. Kinds without port rules of their own do nothing
// until the last input is typed, and the whole inference then runs in that one call.
void propagateInputDataTypes(SimStruct* S, int port, DTypeId t) {
  const int kind = getPrimBlockType(S);
  if (ownPortRules(S, kind, port, t)) return;
  const int nIn = ssGetNumInputPorts(S), nOut = ssGetNumOutputPorts(S);
  for (int i = 0; i < nIn; ++i)
    if (ssGetInputPortDataType(S, i) == DYNAMICALLY_TYPED) return;

  // The inputs' descriptions.
  const std::string path = ssGetPath(S);
  std::vector<PDataType> inputs;
  std::vector<const simulation::VarFloatType*> floats;
  std::vector<int> widths;
  for (int i = 0; i < nIn; ++i) {
    PDataType d(S, ssGetInputPortDataType(S, i));
    if (!d.isFloat() && !d.isBoolean && d.frac < 0)
      OSRLA_showErrorMessage("NEGATIVE_FRACLEN_FIXEDPOINT_TYPE", {{"path", path},
                                                                  {"signbit", d.isSigned ? "1" : "0"},
                                                                  {"width", std::to_string(d.width)},
                                                                  {"fraclen", std::to_string(d.frac)}});
    floats.push_back(d.getFloatPrecision());
    widths.push_back(d.width);
    inputs.push_back(d);
  }

  dataType_t dialog;
  // When the dialog's type can't be read the step ends here, with no output typed.
  if (!getDataTypeAndScale(S, 3, 4, 5, dialog)) return;
  InputTypeValidation& rules = InputTypeValidation::instance();
  // commonFloatType takes no arguments, so its answer rests on the state of this shared instance.
  // Keep the check of this block's inputs ahead of it.
  rules.checkInputTypes(S, floats.data(), widths.data(), nIn, kind);

  PropContext ctx;
  ctx.growth = dialog.mode5 ? 1 : 0;
  // A width below 1, such as one not yet set, counts as 1.
  ctx.input0VectorWidth = nIn > 0 ? std::max(ssGetInputPortWidth(S, 0), 1) : 1;
  ctx.commonFloat = rules.commonFloatType();
  ctx.dialogGivesType = !dialog.inherited;
  ctx.block = path;
  readValueParts(S, ctx.valueReal, ctx.valueImag);
  ctx.valueCount = static_cast<int>(ctx.valueReal.size());
  for (double v : ctx.valueReal) ctx.positions.push_back(static_cast<int>(v));
  // A bit-extract position beyond the input's word width would be hidden by
  // the clamp of the inferred type: refused here, at compile.
  if (kind == P_BITEXTRACT && !inputs.empty() && !inputs[0].isFloat()) {
    int maxPos = 0;
    // A negative position counts down from the top: with a 16-bit input, -1 becomes 15 and passes,
    // while 16 is refused.
    for (int p : ctx.positions) maxPos = std::max(maxPos, p < 0 ? p + inputs[0].width : p);
    if (maxPos >= inputs[0].width)
      OSRLA_showErrorMessage("BITEXTRACT_BEYOND_WORD_WIDTH",
                             {{"maxpos", std::to_string(maxPos)}, {"width", std::to_string(inputs[0].width)}});
  }
  if (kind == P_MULT || kind == P_CONSTMULT) ctx.wordGrowth = static_cast<int>(PrimMaskParameters::wordGrowth(S));

  auto inferred = inferFullPrecisionTypes(kind, inputs, nOut, ctx);
  // Without an inferred result the outputs keep whatever types they had, and the checks below are
  // skipped.
  if (!inferred) return;
  std::vector<PropResult>& out = *inferred;

  // The dialog's explicit type replaces the inferred one on every output
  // that receives the result, and on outputs no rule names.
  std::vector<bool> receives(out.size());
  for (size_t j = 0; j < out.size(); ++j) {
    // Noted before the override, because the assignment below changes out[j] and the float check
    // at the end still needs the answer. An entry equal to a default PropResult is one that no
    // rule named; an entry a rule typed on its own keeps that type whatever the dialog says.
    receives[j] = out[j].fromInference || out[j] == PropResult{};
    if (!receives[j] || dialog.mode6 || dialog.inherited) continue;
    PropResult d;
    d.width = dialog.width;
    d.frac = dialog.frac;
    d.isSigned = dialog.isSigned;
    d.boolean = dialog.isBoolean;
    // A boolean choice drops the float type, so the id below comes from the fixed-point branch.
    d.floatType = dialog.isBoolean ? nullptr : dialog.floatPrecision;
    d.fromInference = out[j].fromInference;
    out[j] = d;
  }

  if (!dialog.mode6) {
    for (int j = 0; j < nOut; ++j) {
      // out is indexed by output port without a bounds check, so the inference must return at
      // least nOut entries.
      const PropResult& r = out[static_cast<size_t>(j)];
      const DTypeId id = r.floatType ? ssGetDataTypeId(S, r.floatType->getName().c_str())
                                     : getFixedPointDataTypeId(S, r.boolean, false, r.isSigned, r.width, r.frac);
      const DTypeId current = ssGetOutputPortDataType(S, j);
      // An output typed earlier is never overwritten. If its type differs, that is an error only
      // where the rule set checkSet.
      if (current == DYNAMICALLY_TYPED) {
        ssSetOutputPortDataType(S, j, id);
      } else if (r.checkSet && current != id) {
        OSRLA_showErrorMessage("BACKPROP_OUTPUT_TYPE_MISMATCH", {{"port", std::to_string(j)},
                                                                 {"block", path},
                                                                 {"typegot", typeName(S, current)},
                                                                 {"typeexp", typeName(S, id)}});
      }
    }
  }

  // These kinds may turn fixed-point inputs into float outputs or the reverse, so the mix check
  // below doesn't apply to them.
  if (kind == P_CONVERT || kind == P_LUT || kind == P_CONSTANT || kind == P_BITSELECT || kind == P_BOOLEANCONSTANT)
    return;
  for (int j = 0; j < nOut; ++j) {
    if (!receives[static_cast<size_t>(j)]) continue;
    // Read back from the port, since a type set earlier may differ from the inferred one, and in
    // mode6 nothing was set above.
    const DTypeId id = ssGetOutputPortDataType(S, j);
    if (id == DYNAMICALLY_TYPED) continue;
    const std::string name = typeName(S, id);
    const bool floatOutput = PFloatPrecisionDict::find(name) != nullptr;
    if (ctx.commonFloat && !floatOutput)
      OSRLA_showErrorMessage("TYPEPROP_FLOATIN_FIXEDOUT", {{"port", std::to_string(j)}, {"type", name}});
    if (!ctx.commonFloat && floatOutput)
      OSRLA_showErrorMessage("TYPEPROP_FIXEDIN_FLOATOUT", {{"port", std::to_string(j)}, {"type", name}});
  }
}

// ---------------------------------------------------------------------------

void computeOlderKindOutputs(SimStruct* S, PWork* work, simulation::WideTypedFormat* inputs,
                             simulation::WideTypedFormat* outputs, int tid) {
  // The first group is computed by the legacy code; the second returns with its outputs untouched.
  // A kind between P_ADD and P_BOOLEANCONSTANT that has no case trips the restriction, so a new
  // kind in that range that gets here needs a case.
  switch (work->type) {
  case P_SHIFTRIGHT:
  case P_CONVERT:
  case P_CHANNELIN:
  case P_CHANNELOUT:
  case P_GPIN:
  case P_SHIFTLEFT:
  case P_GPOUT:
  case P_COUNTLEADING:
  case P_CORDIC:
  case P_DEMUX: computeLegacyOutputs(S, work, inputs, outputs, tid); return;
  case P_ADDSUB:
  case P_CONSTMULT:
  case P_NEGATE:
  case P_FANOUT:
  case P_CHOOSEBITS:
  case P_KIND27:
  case P_COMPARECTRL:
  case P_SYNTHINFO:
  case P_SAMPLEDELAY:
  case P_KIND49:
  case P_CONJUGATE:
  case P_FIFO:
  case P_FORLOOPB:
  case P_FORLOOPBLOCK:
  case P_COT:
  case P_COSPIX:
  case P_TANPIX:
  case P_COTPIX:
  case P_ACOSPI:
  case P_ASINPI:
  case P_ATANPI:
  case P_CBRT:
  case P_RINT:
  case P_ROUND:
  case P_HYPOT:
  case P_HYPOT3D:
  case P_ATAN2:
  case P_DIM:
  case P_SINCOS:
  case P_SINCOSPIX:
  case P_ADDSUBFUSED:
  case P_MAGMIN:
  case P_MAGMAX:
  case P_EXP2:
  case P_EXP10:
  case P_LOG2:
  case P_LOG10:
  case P_EXPM1:
  case P_LOG1P:
  case P_POW:
  case P_POWR:
  case P_POWN:
  case P_FRAC:
  case P_POLYNOMIALBANK:
  case P_ILOGB:
  case P_FLOATCLASSIFIER:
  case P_KIND112: return;
  default:
    SIM_RESTRICT(work->type < P_ADD || work->type > P_BOOLEANCONSTANT, "Code should be unreachable", nullptr);
    return;
  }
}

void recordStepStimulus(SimStruct* S, PWork* base, PWork* work, const simulation::WideTypedFormat* inputs,
                        const simulation::WideTypedFormat* outputs) {
  recordBoundaryStimulus(S, base, work, inputs, outputs);
}

void PWorkValidate::execute(CControl*) { primWorkRegistry().validate(m_block); }

void PWorkSetup::execute(CControl* control) {
  // Slot 0 owns the object from here on; primTerminate deletes it.
  ssSetPWorkValue(m_block, 0, primWorkRegistry().createForContext(control, m_block));
}

PrimInstanceUses& primInstanceUses() {
  static PrimInstanceUses uses;
  return uses;
}

void primStart(SimStruct* S) {
  GlobalTempVars::Alloc();
  primInstanceUses().take(S);
  simulation::allocateTempVarStacks();
  auto* cache = static_cast<CModelCache*>(ssGetUserData(ssGetRootSS(S)));
  // Optional because the manager is built in one of two ways, yet must stay alive until the
  // function returns, covering the build below.
  std::optional<vorsk::ContextMgr> scope;
  if (cache && cache->getContext()) {
    scope.emplace(cache->getContext());
  } else {
    scope.emplace();
  }
  if (CControl* control = getControl(S)) {
    // With a control the build waits until after compile, so slot 0 isn't filled on return.
    // Without one, the block is validated and built right here, in that order.
    control->ExecuteCommandAfterCompile(new PWorkSetup(S));
    return;
  }
  primWorkRegistry().validate(S);
  ssSetPWorkValue(S, 0, primWorkRegistry().createForContext(nullptr, S));
}

// Clearing the slot makes a second call delete nothing. The release test then returns before Free
// when this block holds no recorded use, which keeps Free matched to the Alloc in primStart.
void primTerminate(SimStruct* S) {
  delete static_cast<PWork*>(ssGetPWorkValue(S, 0));
  ssSetPWorkValue(S, 0, nullptr);
  if (!primInstanceUses().release(S)) return;
  GlobalTempVars::Free();
  // The temporaries live as long as the scratch storage: a work object
  // still held by another block may refer to them.
  if (GlobalTempVars::refCount() == 0) simulation::deallocateTempVarStacks();
}

void showFatalDialog(SimStruct* S, const char* message) {
  // mexCallMATLAB leaves its input arrays with the caller, so they are destroyed here after the
  // dialog call.
  mxArray* args[3] = {mxCreateString(message), mxCreateString("Fatal Error"), mxCreateString("modal")};
  mexCallMATLAB(0, nullptr, 3, args, "errordlg");
  for (mxArray* a : args) mxDestroyArray(a);
  // The host keeps the pointer and reads the text after the callback.
  static std::string status;
  status = message;
  ssSetErrorStatus(S, status.c_str());
}
