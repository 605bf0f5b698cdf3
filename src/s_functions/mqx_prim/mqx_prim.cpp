/*
 * The S-function behind every primitive block of the advanced blockset.
 *
 * Size initialisation declares the ports from the block's kind and its
 * eleven dialog parameters; propagation derives types, complexities and
 * dimensions (mqx_prim_typeprop has the per-kind rules); the start creates
 * the block's work object, or, in a model with a control block, queues its
 * validation and creation on the control object; each step converts the
 * inputs into wide values in the shared scratch arrays, runs the work
 * object and writes the outputs back.
 *
 * Keyed errors leave the callbacks as OSRLAException: size initialisation
 * turns them into the error status itself, the other callbacks let the host
 * report them.
 */
#define S_FUNCTION_NAME mqx_prim
// Both S_FUNCTION macros have to be defined before simstruc.h is included, since that header reads
// them.
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"
#include "fixedpoint.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "mqx_common/frontend_utils.h"
#include "mqx_common/messages.h"
#include "mqx_prim_helper.h"
#include "mqx_prim_registry.h"
#include "mqx_prim_runtime.h"
#include "mqx_prim_typeprop.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/params.h"
#include "sim_util/sim_util.h"
#include "sim_util/sim_util_internal.h"
#include "simulation/operator_info.h"

#define MDL_START
#define MDL_UPDATE
#define MDL_SET_INPUT_PORT_DIMENSION_INFO
#define MDL_SET_OUTPUT_PORT_DIMENSION_INFO
#define MDL_SET_DEFAULT_PORT_DIMENSION_INFO
#define MDL_SET_INPUT_PORT_DATA_TYPE
#define MDL_SET_OUTPUT_PORT_DATA_TYPE
#define MDL_SET_DEFAULT_PORT_DATA_TYPES
#define MDL_SET_INPUT_PORT_COMPLEX_SIGNAL
#define MDL_SET_OUTPUT_PORT_COMPLEX_SIGNAL
#define MDL_SET_DEFAULT_PORT_COMPLEX_SIGNALS
#define MDL_PORT_ACCESS_FAULT

namespace {

// Size initialisation stops early unless the host passes exactly this many parameters. Indices
// count from zero, so kValueParameter = 10 is the last of the eleven.
constexpr int kDialogParameters = 11;
constexpr int kValueParameter = 10;

// Kinds whose outputs mirror their inputs position by position.
bool mirrorsPorts(int kind) {
  // For these kinds, input i and output i share complexity and dimensions, so the propagation
  // callbacks copy between equal port numbers and return before the general rules.
  return kind == P_CHANNELIN || kind == P_CHANNELOUT || kind == P_GPIN || kind == P_GPOUT || kind == P_STALLENTRY ||
         kind == P_STALLEXIT;
}
bool isChannelKind(int kind) { return kind == P_CHANNELIN || kind == P_CHANNELOUT; }

// The value parameter, read once per call.
struct ValueParameter {
  std::vector<double> real;
  std::vector<double> imag; // empty for a real value
  // Row count of the parameter matrix, which the FIFO kind takes as its vector width. It stays 0
  // when nothing could be read.
  int rows = 0;
  bool complex() const { return !imag.empty(); }
  int count() const { return static_cast<int>(real.size()); }
};

// Returns an empty value, with rows 0 and count 0, when the parameter is absent, empty, of an
// unusable class or rejected by MatrixParam. Callers therefore have to cope with count() == 0.
ValueParameter readValue(SimStruct* S) {
  ValueParameter v;
  if (ssGetSFcnParamsCount(S) <= kValueParameter) return v;
  const mxArray* a = readValueParameter(S, kValueParameter);
  if (!a || !mxIsNumeric(a) || mxIsEmpty(a)) {
    // mxIsNumeric is false for logical arrays, so they land in the rejecting branch and are picked
    // out here. [true false] becomes the real values 1.0 and 0.0.
    if (a && mxIsLogical(a) && !mxIsEmpty(a)) {
      const mxLogical* l = mxGetLogicals(a);
      for (size_t i = 0; i < mxGetNumberOfElements(a); ++i) v.real.push_back(l[i] ? 1.0 : 0.0);
      v.rows = static_cast<int>(mxGetM(a));
    }
    return v;
  }
  MatrixParam p;
  if (p.initializeFromArray(a) != 0) return v;
  const int n = p.getNumElements();
  if (const double* r = p.getRealData()) v.real.assign(r, r + n);
  // A real matrix has no imaginary data, so imag stays empty, and that is what complex() tests.
  if (const double* i = p.getImagData()) v.imag.assign(i, i + n);
  v.rows = p.getRows();
  return v;
}

// The dimensions the host holds for a port; nothing while unknown.
std::optional<PortDims> portDims(SimStruct* S, int port, bool input) {
  // The width decides whether a port is known. The dimension list is looked at only afterwards,
  // and a port with a width but no list is described as a one-dimensional vector of that width.
  const int width = input ? ssGetInputPortWidth(S, port) : ssGetOutputPortWidth(S, port);
  if (width == DYNAMICALLY_SIZED) return std::nullopt;
  const int n = input ? ssGetInputPortNumDimensions(S, port) : ssGetOutputPortNumDimensions(S, port);
  const int_T* d = input ? ssGetInputPortDimensions(S, port) : ssGetOutputPortDimensions(S, port);
  if (n <= 0 || !d) return PortDims{width};
  return PortDims(d, d + n);
}

std::vector<std::optional<PortDims>> inputDims(SimStruct* S) {
  std::vector<std::optional<PortDims>> dims;
  for (int i = 0; i < ssGetNumInputPorts(S); ++i) dims.push_back(portDims(S, i, true));
  return dims;
}

// Sizes below 1 count as 1, so {3, 2} gives 6, {4, 0} gives 4 and an empty list gives 1. A zero
// size therefore can't be detected from this product.
long elements(const PortDims& d) {
  long n = 1;
  for (int s : d) n *= std::max(s, 1);
  return n;
}

void setHostOutputDims(SimStruct* S, int port, const PortDims& d) {
  std::vector<int_T> sizes(d.begin(), d.end());
  // The width handed to the host is the product of the sizes, so {2, 3} is passed as width 6 with
  // two dimensions. The info points into the local vector, which has to outlive the call below.
  DimsInfo_T info{static_cast<int_T>(elements(d)), static_cast<int_T>(sizes.size()), sizes.data(), nullptr};
  ssSetOutputPortDimensionInfo(S, port, &info);
}

// Hands dimensions to an output: refused when zero, accepted silently when
// the output already has dimensions of the same count.
void setOutputDims(SimStruct* S, int port, const PortDims& d) {
  // Callers pass the number of an input port for the mirrored kinds, or a fixed index for the
  // FIFO, so the number can lie beyond the last output. Such a request is dropped.
  if (port >= ssGetNumOutputPorts(S)) return;
  checkDimensionCount(ssGetPath(S), port, d);
  if (acceptOutputDimensions(port, portDims(S, port, false), d)) setHostOutputDims(S, port, d);
}

// The number of flat values of the ports on one side whose widths are
// known (a complex port counts twice).
long flatValues(SimStruct* S, bool input) {
  long n = 0;
  const int ports = input ? ssGetNumInputPorts(S) : ssGetNumOutputPorts(S);
  for (int p = 0; p < ports; ++p) {
    const int width = input ? ssGetInputPortWidth(S, p) : ssGetOutputPortWidth(S, p);
    // An unknown width is DYNAMICALLY_SIZED, which is negative, and must not reduce the sum. While
    // propagation is still running the result is thus a lower bound.
    if (width <= 0) continue;
    // Only a settled COMPLEX_YES doubles the count; inherited complexity counts once. A port of
    // width 8 adds 8 at first and 16 once it turns complex.
    const int c = input ? ssGetInputPortComplexSignal(S, p) : ssGetOutputPortComplexSignal(S, p);
    n += static_cast<long>(width) * (c == COMPLEX_YES ? 2 : 1);
  }
  return n;
}

// A block whose ports carry more flat values in one direction than the
// shared value arrays hold is refused.
void checkFlatValues(SimStruct* S) {
  // Inputs and outputs are tested separately because each direction has its own shared array, so
  // each may use the full limit.
  for (bool input : {true, false}) {
    const long n = flatValues(S, input);
    if (n > PORT_WIRE_LIMIT)
      OSRLA_showErrorMessage(
          "PRIM_TOO_MANY_FLAT_VALUES",
          {{"block", ssGetPath(S)}, {"count", std::to_string(n)}, {"limit", std::to_string(PORT_WIRE_LIMIT)}});
  }
}

// Installs the keyed-error handler of the generation layer around a
// callback body; the exception a keyed error raises becomes the error
// status.
template <class Body>
void guarded(SimStruct* S, Body body) {
  // The handler lives on this stack frame, so the previous one has to be registered again before
  // returning, on the normal path as well as after a keyed error.
  OSRLAExceptionErrorHandler handler;
  OSRLAExceptionErrorHandler* previous = registerExceptionHandler(&handler);
  OSRLA_loadMessageHandler();
  try {
    body();
  } catch (const OSRLAException& e) {
    // The previous handler goes back in before the report, so nothing raised while reporting
    // reaches the handler of this frame.
    restoreExceptionHandler(previous);
    reportExceptionToSimulink(S, e);
    return;
  }
  restoreExceptionHandler(previous);
}

// Warnings and information of the keyed messages go to MATLAB's console
// while a propagation callback runs.
class ConsoleMessages : public OSRLAMessageHandler {
public:
  // Installs itself on construction and keeps the handler it replaces. As the destructor puts that
  // one back, an exception leaving the scope restores it too.
  ConsoleMessages() : m_previous(OSRLAMessageHandler::setMessageHandler(this)) {}
  ~ConsoleMessages() override { OSRLAMessageHandler::setMessageHandler(m_previous); }
  // A copy would run the destructor a second time and reinstall the old handler at the wrong
  // moment, so copying is ruled out.
  ConsoleMessages(const ConsoleMessages&) = delete;
  ConsoleMessages& operator=(const ConsoleMessages&) = delete;

  void handleMessage(Severity severity, const std::string& id, const std::string& text) override {
    // Errors are passed on to the previous handler, so they keep their usual route and don't end
    // as mere console text.
    if (severity == ERROR) {
      m_previous->handleMessage(severity, id, text);
      return;
    }
    mexPrintf("%s%s\n", severity == WARNING ? "Warning: " : "", text.c_str());
  }

private:
  OSRLAMessageHandler* m_previous;
};

// ---------------------------------------------------------------------------
// Sizes

void initializeSizes(SimStruct* S) {
  resetDataTypeStorageCache();
  ssFxpSetU32BitRegionCompliant(S, 1);
  PFloatPrecisionDict::initialize(S);
  InputTypeValidation::instance().buildRuleTable();

  ssSetNumSFcnParams(S, kDialogParameters);
  // With a wrong parameter count nothing may be read from the dialog. Returning here leaves it to
  // the host to report the mismatch between expected and actual counts.
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  const int kind = getPrimBlockType(S);

  int nIn = 0, nOut = 0;
  // The counts read here are the starting point. Kinds with a fixed shape overwrite them in the
  // switch below, while kinds that fall to the default keep them.
  readPortCounts(S, nIn, nOut);
  int feedthrough = 1;
  const ValueParameter value = readValue(S);
  switch (kind) {
  case P_FANOUT:
    nIn = 1;
    nOut = PrimMaskParameters::value(S);
    break;
  case P_MIN:
  case P_MAX:
  case P_DIVIDE:
  case P_HYPOT:
  case P_ATAN2:
  case P_DIM:
  case P_MOD:
  case P_MAGMIN:
  case P_MAGMAX:
  case P_POW:
  case P_POWR:
  case P_POWN:
  case P_FLOATACC:
  case P_LDEXP:
    nIn = 2;
    nOut = 1;
    break;
  case P_SATURATE:
  case P_HYPOT3D:
  case P_FLOATMULTACC:
    nIn = 3;
    nOut = 1;
    break;
  case P_COT:
  case P_SINPIX:
  case P_COSPIX:
  case P_TANPIX:
  case P_COTPIX:
  case P_ACOSPI:
  case P_ASINPI:
  case P_ATANPI:
  case P_CBRT:
  case P_RINT:
  case P_ROUND:
  case P_FLOOR:
  case P_CEIL:
  case P_SQRT:
  case P_EXP2:
  case P_EXP10:
  case P_LOG2:
  case P_LOG10:
  case P_EXPM1:
  case P_LOG1P:
  case P_FRAC:
  case P_ILOGB:
    nIn = 1;
    nOut = 1;
    break;
  case P_SINCOS:
  case P_SINCOSPIX:
    nIn = 1;
    nOut = 2;
    break;
  case P_ADDSUBFUSED:
    nIn = 2;
    nOut = 2;
    break;
  case P_POLYNOMIALBANK: nIn = PrimMaskParameters::banks(S) >= 2 ? 2 : 1; break;
  case P_SAMPLEDELAY:
    // A delay whose value truncates to zero passes its input through in the same step. One such
    // element is enough: {3, 0.5} gives feedthrough 1, {1, 2} gives 0, and so does an empty value.
    feedthrough =
        std::any_of(value.real.begin(), value.real.end(), [](double d) { return std::trunc(d) == 0.0; }) ? 1 : 0;
    break;
  // Without direct feedthrough the host may run the outputs before this step's inputs are
  // computed, so these kinds can be part of a loop.
  case P_FIFO:
  case P_FORLOOPB: feedthrough = 0; break;
  default: break;
  }

  if (!ssSetNumInputPorts(S, nIn)) return;
  for (int i = 0; i < nIn; ++i) {
    ssSetInputPortAttributeBits(S, i, ssGetInputPortAttributeBits(S, i) | 0x20u);
    ssSetInputPortWidth(S, i, DYNAMICALLY_SIZED);
    ssSetInputPortDataType(S, i, DYNAMICALLY_TYPED);
    // The flag is the same for every input, so a kind can't declare feedthrough for some of its
    // ports only.
    ssSetInputPortDirectFeedThrough(S, i, feedthrough);
    ssSetInputPortComplexSignal(S, i, COMPLEX_INHERITED);
  }
  if (!ssSetNumOutputPorts(S, nOut)) return;

  // Output data types.
  PDialogDataTypeInfo dialog(S);
  if (dialog.isValid) {
    // Every output starts with the type chosen in the dialog, and the switch then replaces those
    // whose type the kind dictates. With an invalid dialog no output type is set here.
    std::vector<DTypeId> types(static_cast<size_t>(nOut), dialog.GetDataTypeId(S));
    // Indices outside the existing outputs are ignored, so the lists below may name optional
    // ports. For a FIFO with three outputs, for example, the entry for output 3 has no effect.
    auto setType = [&](int j, DTypeId id) {
      if (j >= 0 && j < nOut) types[static_cast<size_t>(j)] = id;
    };
    switch (kind) {
    case P_CONVERT:
      // The second output is an unsigned fixed-point type of one bit with no fraction bits, not
      // SS_BOOLEAN.
      if (nOut >= 2) setType(1, ssRegisterDataTypeFxpBinaryPoint(S, 0, 1, 0, 0));
      break;
    case P_CHANNELIN:
    case P_CHANNELOUT: {
      const ChannelBlockdex layout = ChannelBlockdex(S);
      if (layout.hasPacketBeginOut()) setType(layout.getPacketBeginOutIndex(), SS_BOOLEAN);
      setType(layout.getValidPortIndex(), SS_BOOLEAN);
      setType(layout.getChannelPortIndex(), SS_UINT8);
      break;
    }
    case P_CONSTANT:
      // For dialog kind 0 the type follows from the constant's own real and imaginary values,
      // which yield width w, fraction f and sign s. For kind 2 it is left open for propagation,
      // and otherwise the dialog type stands.
      if (dialog.kind == 0) {
        int w = 0, f = 0;
        bool s = false;
        determineBestDataTypeForVectorComplex(value.real.data(), value.complex() ? value.imag.data() : nullptr,
                                              value.real.size(), w, f, s);
        setType(0, ssRegisterDataTypeFxpBinaryPoint(S, s ? 1 : 0, w, f, 0));
      } else if (dialog.kind == 2) {
        setType(0, DYNAMICALLY_TYPED);
      }
      break;
    case P_SELECT:
      if (nOut >= 2) setType(1, SS_BOOLEAN);
      break;
    case P_SEQUENCE:
    case P_STALLENTRY:
    case P_STALLEXIT: setType(0, SS_BOOLEAN); break;
    case P_FIFO:
      // Output 1 is left out because it carries the data and keeps the dialog type.
      for (int j : {0, 2, 3}) setType(j, SS_BOOLEAN);
      break;
    case P_NESTEDLOOP:
      for (int j : {0, 2, 3}) setType(j, SS_BOOLEAN);
      break;
    case P_FORLOOPA:
      for (int j : {0, 1}) setType(j, SS_BOOLEAN);
      break;
    case P_FORLOOPB:
      for (int j = 0; j <= 4; ++j) setType(j, SS_BOOLEAN);
      break;
    case P_ACCUMULATOR:
      for (int j = 1; j <= 3; ++j) setType(j, SS_BOOLEAN);
      break;
    case P_FLOATCLASSIFIER:
      for (int j = 0; j <= 3; ++j) setType(j, SS_BOOLEAN);
      break;
    case P_BOOLEANCONSTANT: setType(0, SS_BOOLEAN); break;
    default: break;
    }
    for (int j = 0; j < nOut; ++j) ssSetOutputPortDataType(S, j, types[static_cast<size_t>(j)]);
  }

  // Output complexity.
  for (int j = 0; j < nOut; ++j) {
    CSignal_T c = COMPLEX_INHERITED;
    // A complex value makes the outputs of these four kinds complex from the start. With a real
    // value, P_LUT and P_CONSTANT become real, but P_CONSTMULT and P_DUALMEM stay inherited
    // because a complex input can still make them complex.
    if ((kind == P_CONSTMULT || kind == P_DUALMEM || kind == P_LUT || kind == P_CONSTANT) && value.complex())
      c = COMPLEX_YES;
    else if (kind == P_LUT || kind == P_CONSTANT || kind == P_BOOLEANCONSTANT)
      c = COMPLEX_NO;
    ssSetOutputPortComplexSignal(S, j, c);
  }

  // Output dimensions, and the inputs that a kind keeps real.
  std::vector<int> widths(static_cast<size_t>(nOut), DYNAMICALLY_SIZED);
  auto setWidth = [&](int j, int w) {
    if (j >= 0 && j < nOut) widths[static_cast<size_t>(j)] = w;
  };
  // Fixing an input as real here is final, since mdlSetInputPortComplexSignal only changes ports
  // that are still inherited.
  auto realInput = [&](int i) {
    if (i >= 0 && i < nIn) ssSetInputPortComplexSignal(S, i, COMPLEX_NO);
  };
  auto realOutput = [&](int j) {
    if (j >= 0 && j < nOut) ssSetOutputPortComplexSignal(S, j, COMPLEX_NO);
  };
  switch (kind) {
  case P_CONSTMULT:
    // A vector of constants fixes the output width, so three constants give width 3. A single
    // constant leaves it open, as the output then takes the width of the input.
    if (value.count() > 1) setWidth(0, value.count());
    break;
  case P_MUX:
  case P_LUT: realInput(0); break;
  case P_DUALMEM:
    // Inputs 0 and 3 stay open to complex signals in the six-input layout, and only input 0 in the
    // other one.
    if (dualMemHasSixInputs(S)) {
      for (int i : {1, 2, 4, 5}) realInput(i);
    } else {
      for (int i : {1, 2, 3}) realInput(i);
    }
    break;
  case P_CHANNELIN:
  case P_CHANNELOUT: {
    const ChannelBlockdex layout = ChannelBlockdex(S);
    if (layout.hasPacketBeginOut()) {
      setWidth(layout.getPacketBeginOutIndex(), 1);
      realInput(layout.getPacketBeginInIndex());
      realOutput(layout.getPacketBeginOutIndex());
    }
    // These two positions are used for both directions, as the channel kinds mirror their ports.
    for (int p : {layout.getValidPortIndex(), layout.getChannelPortIndex()}) {
      realInput(p);
      realOutput(p);
    }
    break;
  }
  case P_FIFO: {
    // The control outputs 0, 2 and 3 take the row count even when it is 1. The data output 1 is
    // fixed only for more than one row, so that with a single row it can follow the width of the
    // data input.
    const int d = value.rows;
    for (int j : {0, 2, 3}) setWidth(j, d);
    if (d > 1) setWidth(1, d);
    for (int j : {0, 2, 3}) realOutput(j);
    for (int i : {0, 2}) realInput(i);
    if (nIn == 4) realInput(3);
    break;
  }
  case P_NESTEDLOOP: setWidth(0, 1); break;
  case P_CONSTANT:
  case P_BOOLEANCONSTANT: setWidth(0, value.count()); break;
  default: break;
  }
  for (int j = 0; j < nOut; ++j) {
    const int w = widths[static_cast<size_t>(j)];
    if (w == DYNAMICALLY_SIZED) {
      ssSetOutputPortWidth(S, j, DYNAMICALLY_SIZED);
    } else {
      ssSetOutputPortVectorDimension(S, j, w);
      if (kind == P_CONSTANT || kind == P_BOOLEANCONSTANT) ssSetOutputPortWidth(S, j, w);
    }
  }

  ssSetNumSampleTimes(S, 1);
  // The single pointer slot holds the block's work object, which slotWork reads back in each step.
  ssSetNumPWork(S, 1);
  ssSetNumIWork(S, 0);
  ssSetOptions(S, 0);
  // The shared arrays need room for the full limit before the first step, because the steps write
  // into them without growing them. The flat value check that follows holds each direction to the
  // same number.
  GlobalTempVars::Reserve(PORT_WIRE_LIMIT, PORT_WIRE_LIMIT);
  checkFlatValues(S);
}

// ---------------------------------------------------------------------------
// Work objects and commands

// The work object of slot 0, or of the current channel of a channelised
// block.
PWork* selectWork(SimStruct* S, PWork* work) {
  // Both conditions have to hold before the cast, as only then is the slot treated as a
  // PWorkChannelVector. The channel comes from the current simulation time, and other blocks use
  // the slot object itself.
  PWork::ChannelState& state = work->getChannelState();
  if (state.channelised && isChannelCyclingPrimType(S)) {
    const int channel = state.advance(ssGetT(S));
    return static_cast<PWorkChannelVector*>(work)->getPWork(channel);
  }
  return work;
}

// Slot 0, or the keyed error PRIM_WORK_OBJECT_MISSING as the error status
// when the work object was never created.
PWork* slotWork(SimStruct* S) {
  // The keyed error is caught by guarded and turned into the error status, so callers only have to
  // test for null and return.
  auto* work = static_cast<PWork*>(ssGetPWorkValue(S, 0));
  if (work) return work;
  guarded(S, [&] { OSRLA_showErrorMessage("PRIM_WORK_OBJECT_MISSING", {{"block", ssGetPath(S)}}); });
  return nullptr;
}

// Reads every input port of the work object into the shared input values,
// aligned by each port's shift.
void readInputs(SimStruct* S, PWork* work, simulation::WideTypedFormat* values) {
  int n = 0;
  for (size_t p = 0; p < work->inputs.size(); ++p) {
    const PPortInfo* port = work->inputs[p];
    const int count = port->vecWidth * port->complexity;
    // The room is tested before the port is read, because the values of all ports lie one after
    // another in one array. A vector of 4 with complexity 2 needs 8 places.
    SIM_RESTRICT(n + count <= PORT_WIRE_LIMIT, "n + count <= PORT_WIRE_LIMIT", nullptr);
    const int used =
        readInputPortValues(S, static_cast<int>(p), port->dataType->width, port->dataType->isSigned, values + n);
    // Multiplying by a power of two brings the values to the scale the work object expects: with a
    // shift of 3, a raw 5 becomes 40. Only the values just read for this port are changed.
    if (port->alignShift != 0)
      for (int k = 0; k < used; ++k)
        mpz_mul_2exp(values[n + k].m_value, values[n + k].m_value, static_cast<mp_bitcnt_t>(port->alignShift));
    n += used;
  }
}

// A null array tells the work object what it can't use yet: mdlOutputs starts without inputs, and
// mdlUpdate passes no outputs.
PWork::StepParam stepParam(SimStruct* S, int tid, simulation::WideTypedFormat* inputs,
                           simulation::WideTypedFormat* outputs) {
  PWork::StepParam step;
  step.block = S;
  step.tid = tid;
  step.inputs = inputs;
  step.outputs = outputs;
  step.time = ssGetT(S);
  return step;
}

void setOperatorContext(SimStruct* S) {
  // These are static members shared by all blocks, so they have to be set again before each run of
  // a work object, or they would still name the block that ran before. The cast drops the fraction
  // of the time, so 2.7 becomes 2.
  simulation::OperatorInfo::m_blockPath = ssGetPath(S);
  simulation::OperatorInfo::m_sampleTime = static_cast<int>(ssGetT(S));
}

} // namespace

// ---------------------------------------------------------------------------
// Callbacks

static void mdlInitializeSizes(SimStruct* S) {
  guarded(S, [&] { initializeSizes(S); });
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  // The command is handed over here and the block keeps no pointer to it.
  if (CControl* control = getControl(S)) control->ExecuteCommandBeforeCompile(new PWorkValidate(S));
  const int kind = getPrimBlockType(S);
  // Constants get an infinite sample time, since their output doesn't change during the
  // simulation. Other kinds inherit their rate from the connected signals.
  ssSetSampleTime(S, 0, kind == P_CONSTANT || kind == P_BOOLEANCONSTANT ? mxGetInf() : INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
  ssSetBlockFlags(S, (ssGetBlockFlags(S) & ~0x1000u) | 0x800u);
}

static void mdlStart(SimStruct* S) {
  // Complexities that were inherited during propagation are settled by now, so ports that counted
  // once may count twice. The earlier checks can't replace this one.
  guarded(S, [&] { checkFlatValues(S); });
  // guarded doesn't throw but sets the error status, so it has to be tested here to keep primStart
  // from running on a refused block.
  if (ssGetErrorStatus(S)) return;
  primStart(S);
}

// The slot object is kept as base beside the selected one because the recording at the end needs
// both. For a block that isn't channelised they are the same object.
static void mdlOutputs(SimStruct* S, int_T tid) {
  PWork* base = slotWork(S);
  if (!base) return;
  PWork* work = selectWork(S, base);
  simulation::WideTypedFormat* inputs = GlobalTempVars::inputs();
  simulation::WideTypedFormat* outputs = GlobalTempVars::outputs();

  // The output array is shared, so its entries may still have the format of another block. Each
  // one is set to the port's floating-point precision, or to fixed point when the type has none,
  // before the work object writes to it.
  int n = 0;
  for (const PPortInfo* port : work->outputs) {
    const simulation::VarFloatType* f = port->dataType->getFloatPrecision();
    const int count = port->vecWidth * port->complexity;
    SIM_RESTRICT(n + count <= PORT_WIRE_LIMIT, "n + count <= PORT_WIRE_LIMIT", nullptr);
    for (int k = 0; k < count; ++k, ++n) {
      if (f)
        outputs[n].setVarType(f);
      else
        outputs[n].setSimPortType(simulation::SPT_FIXED);
    }
  }
  setOperatorContext(S);

  PWork::StepParam step = stepParam(S, tid, nullptr, outputs);
  // Inputs are read only if the work object asks for them by returning true. Otherwise the outputs
  // go to the ports as prepareOutputs left them.
  if (work->prepareOutputs(step)) {
    readInputs(S, work, inputs);
    step.inputs = inputs;
    // A negative result means that the work object didn't compute this step itself, and the
    // outputs are then computed by the shared routine for such kinds.
    if (work->executeStep(step) < 0) computeOlderKindOutputs(S, work, inputs, outputs, tid);
  }
  // After an error the output ports are left unwritten and nothing is recorded.
  if (ssGetErrorStatus(S)) return;

  // The offset starts again at zero and moves on by the number of values each port consumed, so
  // the ports have to be visited in the same order as in the format loop above.
  n = 0;
  for (size_t p = 0; p < work->outputs.size(); ++p) {
    const PPortInfo* port = work->outputs[p];
    n += writeOutputPortValues(S, static_cast<int>(p), port->dataType->width, port->dataType->isSigned, outputs + n);
  }
  recordStepStimulus(S, base, work, inputs, outputs);
}

static void mdlUpdate(SimStruct* S, int_T tid) {
  PWork* base = slotWork(S);
  if (!base) return;
  PWork* work = selectWork(S, base);
  // Kinds without an update leave before the inputs are converted, which saves the work in every
  // step.
  if (!work->hasUpdate()) return;
  simulation::WideTypedFormat* inputs = GlobalTempVars::inputs();
  // The inputs are converted again because other blocks may have overwritten the shared array
  // since this block's outputs were computed.
  readInputs(S, work, inputs);
  setOperatorContext(S);
  PWork::StepParam step = stepParam(S, tid, inputs, nullptr);
  work->updateStep(step);
}

static void mdlTerminate(SimStruct* S) { primTerminate(S); }

// ---------------------------------------------------------------------------
// Complexity

static void mdlSetInputPortComplexSignal(SimStruct* S, int_T port, CSignal_T c) {
  // A complexity fixed earlier is kept, so an input that size initialisation made real stays real
  // even if a complex signal is offered.
  if (ssGetInputPortComplexSignal(S, port) == COMPLEX_INHERITED) ssSetInputPortComplexSignal(S, port, c);
  const int kind = getPrimBlockType(S);
  const int nIn = ssGetNumInputPorts(S), nOut = ssGetNumOutputPorts(S);
  if (mirrorsPorts(kind)) {
    if (port < nOut && ssGetOutputPortComplexSignal(S, port) == COMPLEX_INHERITED)
      ssSetOutputPortComplexSignal(S, port, c);
    return;
  }
  // P_FLOATMULTACC and P_ACCUMULATOR refuse a complex signal on any input, P_FLOATACC only on
  // input 0.
  if ((kind == P_FLOATMULTACC || kind == P_ACCUMULATOR || (kind == P_FLOATACC && port == 0)) && c == COMPLEX_YES)
    OSRLA_showErrorMessage("BLOCK_DOES_NOT_SUPPORT_COMPLEX", {{"block", ssGetPath(S)}, {"port", std::to_string(port)}});
  std::vector<int> inputs, outputs;
  for (int i = 0; i < nIn; ++i) inputs.push_back(ssGetInputPortComplexSignal(S, i));
  for (int j = 0; j < nOut; ++j) outputs.push_back(ssGetOutputPortComplexSignal(S, j));
  // The copy lets the loop below report only the outputs that the rules really changed, so the
  // host isn't told again what it already knows.
  const std::vector<int> before = outputs;
  propagateInputComplexity(forcedOutputs(kind, nOut, readValue(S).complex()), inputs, outputs);
  for (int j = 0; j < nOut; ++j)
    if (outputs[static_cast<size_t>(j)] != before[static_cast<size_t>(j)])
      ssSetOutputPortComplexSignal(S, j, static_cast<CSignal_T>(outputs[static_cast<size_t>(j)]));
}

static void mdlSetOutputPortComplexSignal(SimStruct* S, int_T port, CSignal_T c) {
  // The first decision stands. Later proposals for a settled output are ignored without an error.
  if (ssGetOutputPortComplexSignal(S, port) != COMPLEX_INHERITED) return;
  ssSetOutputPortComplexSignal(S, port, c);
  const int kind = getPrimBlockType(S);
  const int nIn = ssGetNumInputPorts(S), nOut = ssGetNumOutputPorts(S);
  if (mirrorsPorts(kind)) {
    if (port < nIn && ssGetInputPortComplexSignal(S, port) == COMPLEX_INHERITED)
      ssSetInputPortComplexSignal(S, port, c);
    return;
  }
  const ForcedOutputs forced = forcedOutputs(kind, nOut, readValue(S).complex());
  // Works backwards from outputs to inputs: only if every output that isn't forced is real can the
  // open inputs be made real. An output that is complex or still unknown ends the search, and so
  // does one forced complex.
  bool sawReal = false;
  for (int j = 0; j < nOut; ++j) {
    if (forced.complex[static_cast<size_t>(j)]) {
      if (j == port && c != COMPLEX_YES)
        OSRLA_showErrorMessage("COMPLEX_OUTPUT_PORT_SET_REAL",
                               {{"port", std::to_string(j)}, {"compset1", "Real"}, {"compset2", "Complex"}});
      return;
    }
    if (forced.real[static_cast<size_t>(j)]) {
      if (j == port && c != COMPLEX_NO)
        OSRLA_showErrorMessage("COMPLEX_OUTPUT_PORT_SET_REAL",
                               {{"port", std::to_string(j)}, {"compset1", "Complex"}, {"compset2", "Real"}});
      // A forced real output says nothing about the inputs and is passed over. If all outputs are
      // of this sort, sawReal stays false and the inputs remain open.
      continue;
    }
    if (ssGetOutputPortComplexSignal(S, j) != COMPLEX_NO) return;
    sawReal = true;
  }
  if (sawReal)
    for (int i = 0; i < nIn; ++i)
      if (ssGetInputPortComplexSignal(S, i) == COMPLEX_INHERITED) ssSetInputPortComplexSignal(S, i, COMPLEX_NO);
}

static void mdlSetDefaultPortComplexSignals(SimStruct* S) {
  const int kind = getPrimBlockType(S);
  const int nIn = ssGetNumInputPorts(S), nOut = ssGetNumOutputPorts(S);
  if (mirrorsPorts(kind)) {
    // Inputs come first and take the complexity of the opposite output, or real if that is open
    // too. The outputs can then copy from inputs that are settled, so a pair with both sides open
    // ends as real on both.
    for (int i = 0; i < nIn; ++i)
      if (ssGetInputPortComplexSignal(S, i) == COMPLEX_INHERITED) {
        const CSignal_T o = i < nOut ? ssGetOutputPortComplexSignal(S, i) : COMPLEX_INHERITED;
        ssSetInputPortComplexSignal(S, i, o == COMPLEX_INHERITED ? COMPLEX_NO : o);
      }
    for (int j = 0; j < nOut; ++j)
      if (ssGetOutputPortComplexSignal(S, j) == COMPLEX_INHERITED) {
        const CSignal_T i = j < nIn ? ssGetInputPortComplexSignal(S, j) : COMPLEX_INHERITED;
        ssSetOutputPortComplexSignal(S, j, i == COMPLEX_INHERITED ? COMPLEX_NO : i);
      }
    return;
  }
  // Open inputs become real first, so the outputs can be decided from a complete picture. An open
  // output turns complex if the kind forces it or any input is complex, unless the kind keeps it
  // real.
  bool anyComplex = false;
  for (int i = 0; i < nIn; ++i) {
    if (ssGetInputPortComplexSignal(S, i) == COMPLEX_YES) anyComplex = true;
    if (ssGetInputPortComplexSignal(S, i) == COMPLEX_INHERITED) ssSetInputPortComplexSignal(S, i, COMPLEX_NO);
  }
  const ForcedOutputs forced = forcedOutputs(kind, nOut, readValue(S).complex());
  for (int j = 0; j < nOut; ++j) {
    if (ssGetOutputPortComplexSignal(S, j) != COMPLEX_INHERITED) continue;
    const bool complex = !forced.real[static_cast<size_t>(j)] && (forced.complex[static_cast<size_t>(j)] || anyComplex);
    ssSetOutputPortComplexSignal(S, j, complex ? COMPLEX_YES : COMPLEX_NO);
  }
}

// ---------------------------------------------------------------------------
// Dimensions

static void mdlSetInputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* info) {
  // The number of dimensions can be negative while unknown, and is raised to zero so that the
  // range stays valid and the list is empty.
  const PortDims proposal(info->dims, info->dims + std::max(info->numDims, 0));
  checkDimensionCount(ssGetPath(S), port, proposal);
  // The port has to be set before inputDims runs below, or the result would be worked out without
  // the new dimensions.
  ssSetInputPortDimensionInfo(S, port, info);
  const int kind = getPrimBlockType(S);
  if (mirrorsPorts(kind)) {
    setOutputDims(S, port, proposal);
    checkFlatValues(S);
    return;
  }
  const ValueParameter value =
      (kind == P_CONSTMULT || kind == P_BITEXTRACT || kind == P_FIFO) ? readValue(S) : ValueParameter{};
  if (kind == P_FIFO && (port <= 3)) {
    const int r = value.rows;
    int width = info->width;
    // The data input may be scalar or match the rows, and with one row any width passes. With four
    // rows, width 1 is raised to 4 and width 3 is refused.
    if (port == 1) {
      if (width != 1 && r != 1 && width != r)
        OSRLA_showErrorMessage("FIFO_DATA_VECTOR_MISMATCH",
                               {{"vecsize", std::to_string(width)}, {"rows", std::to_string(r)}});
      // The control inputs may be scalar or must match the row count exactly, also when there is
      // only one row.
      if (r != 1) width = r;
    } else if (width != 1 && width != r) {
      OSRLA_showErrorMessage(
          "FIFO_CTRL_VECTOR_MISMATCH",
          {{"vecsize", std::to_string(width)}, {"port", std::to_string(port)}, {"rows", std::to_string(r)}});
    }
    // Scalars are not passed on here, since a later port may still bring a vector.
    if (width >= 2) setOutputDims(S, 1, port == 1 ? PortDims{width} : proposal);
  }
  const auto inputs = inputDims(S);
  const PortDims result = resultDimensions(inputs);
  const bool allKnown = std::all_of(inputs.begin(), inputs.end(), [](const auto& d) { return d.has_value(); });
  const int nIn = ssGetNumInputPorts(S), nOut = ssGetNumOutputPorts(S);
  // A result of more than one element is acted on at once. A scalar result has to wait until every
  // input is known, because a port still open could turn out to be a vector.
  if (allKnown || elements(result) > 1) {
    switch (kind) {
    case P_ADD:
    case P_BITCOMBINE:
    case P_SUM:
      // With a single input these kinds combine the elements of the vector, so an input of width 4
      // gives one value. With several inputs they work element by element and the dimensions have
      // to agree.
      if (nIn == 1) {
        setOutputDims(S, 0, {1});
      } else {
        checkCompatibleDimensions(ssGetPath(S), port, proposal, inputs);
        setOutputDims(S, 0, result);
      }
      break;
    case P_CONSTMULT:
      // The input dimensions are combined with the number of constants, and the key names the
      // error raised if the two don't fit.
      setOutputDims(S, 0, valueVectorDimensions(result, value.count(), "CONSTMULT_VECTOR_INPUT_WIDTH_MISMATCH"));
      break;
    case P_SCALARPRODUCT:
    case P_DEMUX: setOutputDims(S, 0, {1}); break;
    // Unlike the default case, the inputs are not checked against each other here.
    case P_MUX: setOutputDims(S, 0, result); break;
    case P_BITEXTRACT: {
      const PortDims d = valueVectorDimensions(result, value.count(), "BITEXTRACT_VECTOR_INPUT_WIDTH_MISMATCH");
      for (int j = 0; j < nOut; ++j) setOutputDims(S, j, d);
      break;
    }
    default:
      // The inputs are compared only for kinds with several inputs and one output. With more
      // outputs the result is handed on without this check.
      if (nIn > 1 && nOut == 1) checkCompatibleDimensions(ssGetPath(S), port, proposal, inputs);
      for (int j = 0; j < nOut; ++j) setOutputDims(S, j, result);
      break;
    }
  }
  checkFlatValues(S);
}

static void mdlSetOutputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* info) {
  // Output dimensions set from outside are checked and stored, but not passed back to the inputs.
  checkDimensionCount(ssGetPath(S), port, PortDims(info->dims, info->dims + std::max(info->numDims, 0)));
  ssSetOutputPortDimensionInfo(S, port, info);
  checkFlatValues(S);
}

static void mdlSetDefaultPortDimensionInfo(SimStruct* S) {
  const int kind = getPrimBlockType(S);
  const int nIn = ssGetNumInputPorts(S), nOut = ssGetNumOutputPorts(S);
  // Open inputs take the widest known input width; unknown widths are negative and never win.
  // Widths 4, unknown and 1 make the second input 4 wide. Channel kinds and the FIFO use 1
  // instead, as their ports need not agree in width.
  int w = 1;
  if (!isChannelKind(kind) && kind != P_FIFO)
    for (int i = 0; i < nIn; ++i) w = std::max(w, ssGetInputPortWidth(S, i));
  for (int i = 0; i < nIn; ++i)
    if (ssGetInputPortWidth(S, i) == DYNAMICALLY_SIZED && !ssSetInputPortVectorDimension(S, i, w)) return;
  for (int j = 0; j < nOut; ++j) {
    if (ssGetOutputPortWidth(S, j) != DYNAMICALLY_SIZED) continue;
    // Output 0 of P_BITEXTRACT gets one element per entry of the value parameter, and at least one
    // if that is empty. Other open outputs become scalar.
    const int width = kind == P_BITEXTRACT && j == 0 ? std::max(readValue(S).count(), 1) : 1;
    if (!ssSetOutputPortVectorDimension(S, j, width)) return;
  }
  checkFlatValues(S);
}

// ---------------------------------------------------------------------------
// Data types

static void mdlSetOutputPortDataType(SimStruct* S, int_T port, DTypeId t) {
  // An open output takes the type and a repeat of the same type passes without effect. A different
  // one is an error, so a type fixed by the dialog is never replaced from outside.
  const DTypeId current = ssGetOutputPortDataType(S, port);
  if (current == DYNAMICALLY_TYPED) {
    ssSetOutputPortDataType(S, port, t);
  } else if (current != t) {
    OSRLA_showErrorMessage("BACKPROP_OUTPUT_TYPE_MISMATCH", {{"port", std::to_string(port)},
                                                             {"block", ssGetPath(S)},
                                                             {"typegot", ssGetDataTypeName(S, current)},
                                                             {"typeexp", ssGetDataTypeName(S, t)}});
  }
}

static void mdlSetDefaultPortDataTypes(SimStruct* S) {
  const int kind = getPrimBlockType(S);
  if (kind == P_DUALMEM && ssGetNumInputPorts(S) > 3) {
    const DTypeId a = ssGetInputPortDataType(S, 1), b = ssGetInputPortDataType(S, 3);
    if (a == DYNAMICALLY_TYPED && b != DYNAMICALLY_TYPED) ssSetInputPortDataType(S, 1, b);
    if (b == DYNAMICALLY_TYPED && a != DYNAMICALLY_TYPED) ssSetInputPortDataType(S, 3, a);
  }
  if (isChannelKind(kind)) {
    const ChannelBlockdex layout = ChannelBlockdex(S);
    // Fills in a type only where an existing input has none, so a connected signal keeps its own.
    // The defaults match the types that size initialisation gives to the outputs at the same
    // positions.
    auto byDefault = [&](int i, DTypeId id) {
      if (i < ssGetNumInputPorts(S) && ssGetInputPortDataType(S, i) == DYNAMICALLY_TYPED)
        ssSetInputPortDataType(S, i, id);
    };
    if (layout.hasPacketBeginIn()) byDefault(layout.getPacketBeginInIndex(), SS_BOOLEAN);
    byDefault(layout.getValidPortIndex(), SS_BOOLEAN);
    byDefault(layout.getChannelPortIndex(), SS_UINT8);
  }
  // Has to come last, so that ports typed by the defaults above are not reported as unknown.
  checkPortDataTypesKnown(S);
}

static void mdlSetInputPortDataType(SimStruct* S, int_T port, DTypeId t) {
  if (g_debug) mexPrintf("prim: mdlSetInputPortDataType(%p) for port %d=type%d\n", static_cast<void*>(S), port, t);
  // An unsupported type ends the callback before the port is touched, so nothing is derived from
  // it.
  if (!checkDataTypeSupported(S, t)) return;
  ssSetInputPortDataType(S, port, t);
  // Lives until the callback ends, so only messages from this propagation go to the console, and
  // the former handler returns even if a keyed error leaves as an exception.
  ConsoleMessages console;
  propagateInputDataTypes(S, port, t);
}

static void mdlPortAccessFault(SimStruct* S, const char* message) { showFatalDialog(S, message); }

#include "sfunction_template.inc"
