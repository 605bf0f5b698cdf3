// A test S-function (C++) that logs every callback as "<path> <callback>"
// and, in the callback named by parameter 0, does what parameter 1 says:
//   status      sets the error status to a module-wide text
//   stack       sets the error status to a text on its own stack (wrong:
//               the host reads it after the callback returned)
//   mex         ends the callback with mexErrMsgTxt
//   runtime     throws std::runtime_error
//   unknown     throws an object of no known base
//   temp        makes three arrays and keeps none
//   probe       calls the host's function "probe" through mexCallMATLAB
//   readstatus  prints the model's error status ("status none" when unset)
//   ignore      returns at once: sets nothing (a proposal left unanswered)
//   trap        turns trapping on (mexSetTrapFlag(1)) and leaves it on
//   callbad     calls the undefined function "nosuchfunction" through
//               mexCallMATLAB and prints what it answered when trapped
//   trapcall    the same with trapping turned on first
//   progress    evaluates "osrla.openProgressBar(gcs);" and
//               "osrla.closeProgressBar(gcs);" (mexEvalString) and prints
//               "progress <answer> <answer>"
//   fatal       shows the fatal dialog: errordlg(message, 'Fatal Error',
//               'modal') through mexCallMATLAB
//   hilite      hilite_system(<its path>) through mexCallMATLAB
//   connectivity  with trapping on, pdc_ostrel_internal_get_connectivity(
//               'query of <path>'); on failure prints "connectivity failed:
//               <lasterr>", else "connectivity ok"
// Ports: one input and one output of any size, type and complexity, handed
// on as the logging module does; direct feedthrough; inherited sample time.
#define S_FUNCTION_NAME sh_fail
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"
#include "sh_handon.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#define MDL_CHECK_PARAMETERS
#define MDL_SET_INPUT_PORT_DIMENSION_INFO
#define MDL_SET_OUTPUT_PORT_DIMENSION_INFO
#define MDL_SET_DEFAULT_PORT_DIMENSION_INFO
#define MDL_SET_INPUT_PORT_DATA_TYPE
#define MDL_SET_OUTPUT_PORT_DATA_TYPE
#define MDL_SET_DEFAULT_PORT_DATA_TYPES
#define MDL_SET_INPUT_PORT_COMPLEX_SIGNAL
#define MDL_SET_OUTPUT_PORT_COMPLEX_SIGNAL
#define MDL_SET_DEFAULT_PORT_COMPLEX_SIGNALS
#define MDL_START
#define MDL_UPDATE

namespace {

char moduleText[256];

struct NoKnownBase {
  int code;
};

std::string text(SimStruct* S, int index) {
  char buffer[128] = "";
  if (ssGetSFcnParamsCount(S) > index) mxGetString(ssGetSFcnParam(S, index), buffer, sizeof buffer);
  return buffer;
}

__attribute__((noinline)) void setStackStatus(SimStruct* S, const char* callback) {
  char local[96];
  std::snprintf(local, sizeof local, "sh_fail: %s failed (stack text)", callback);
  ssSetErrorStatus(S, local);
}

// Answers false when the callback is to return at once.
bool act(SimStruct* S, const char* callback) {
  mexPrintf("%s %s\n", ssGetPath(S), callback);
  if (text(S, 0) != callback) return true;
  std::string action = text(S, 1);
  if (action == "ignore") return false;
  if (action == "status") {
    std::snprintf(moduleText, sizeof moduleText, "sh_fail: %s failed", callback);
    ssSetErrorStatus(S, moduleText);
  } else if (action == "stack") {
    setStackStatus(S, callback);
  } else if (action == "mex") {
    std::string message = std::string("sh_fail: mex error in ") + callback;
    mexErrMsgTxt(message.c_str());
  } else if (action == "runtime") {
    throw std::runtime_error(std::string("sh_fail: runtime error in ") + callback);
  } else if (action == "unknown") {
    throw NoKnownBase{7};
  } else if (action == "temp") {
    for (int i = 0; i < 3; ++i) mxCreateDoubleMatrix(10, 10, mxREAL);
  } else if (action == "probe") {
    mexCallMATLAB(0, nullptr, 0, nullptr, "probe");
  } else if (action == "trap") {
    mexSetTrapFlag(1);
  } else if (action == "callbad" || action == "trapcall") {
    if (action == "trapcall") mexSetTrapFlag(1);
    int answer = mexCallMATLAB(0, nullptr, 0, nullptr, "nosuchfunction");
    mexPrintf("trapped %d\n", answer);
  } else if (action == "progress") {
    int open = mexEvalString("osrla.openProgressBar(gcs);");
    int close = mexEvalString("osrla.closeProgressBar(gcs);");
    mexPrintf("progress %d %d\n", open, close);
  } else if (action == "fatal") {
    mxArray* arguments[3] = {mxCreateString("Input port 3 read outside 0..1"), mxCreateString("Fatal Error"),
                             mxCreateString("modal")};
    mexCallMATLAB(0, nullptr, 3, arguments, "errordlg");
  } else if (action == "hilite") {
    mxArray* path = mxCreateString(ssGetPath(S));
    mexCallMATLAB(0, nullptr, 1, &path, "hilite_system");
  } else if (action == "connectivity") {
    std::string query = std::string("query of ") + ssGetPath(S);
    mxArray* argument = mxCreateString(query.c_str());
    mexSetTrapFlag(1);
    int failed = mexCallMATLAB(0, nullptr, 1, &argument, "pdc_ostrel_internal_get_connectivity");
    mexSetTrapFlag(0);
    if (failed) {
      mxArray* message = nullptr;
      mexCallMATLAB(1, &message, 0, nullptr, "lasterr");
      char text[256] = "";
      mxGetString(message, text, sizeof text);
      mexPrintf("connectivity failed: %s\n", text);
    } else {
      mexPrintf("connectivity ok\n");
    }
  } else if (action == "readstatus") {
    const char* status = ssGetErrorStatus(S);
    mexPrintf("status %s\n", status ? status : "none");
  }
  return true;
}

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  if (!act(S, "mdlInitializeSizes")) return;
  ssSetNumSFcnParams(S, 2);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  if (ssGetErrorStatus(S)) return;
  declareDynamicPorts(S, 1);
}

static void mdlCheckParameters(SimStruct* S) { (void)act(S, "mdlCheckParameters"); }

static void mdlSetInputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* d) {
  if (!act(S, "mdlSetInputPortDimensionInfo")) return;
  handOnInputDims(S, port, d);
}
static void mdlSetOutputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* d) {
  if (!act(S, "mdlSetOutputPortDimensionInfo")) return;
  handOnOutputDims(S, port, d);
}
static void mdlSetDefaultPortDimensionInfo(SimStruct* S) {
  if (!act(S, "mdlSetDefaultPortDimensionInfo")) return;
  if (ssGetInputPortWidth(S, 0) == DYNAMICALLY_SIZED) ssSetInputPortWidth(S, 0, 1);
  if (ssGetOutputPortWidth(S, 0) == DYNAMICALLY_SIZED) ssSetOutputPortWidth(S, 0, 1);
}
static void mdlInitializeSampleTimes(SimStruct* S) {
  if (!act(S, "mdlInitializeSampleTimes")) return;
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}
static void mdlSetInputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  if (!act(S, "mdlSetInputPortDataType")) return;
  handOnInputType(S, port, id);
}
static void mdlSetOutputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  if (!act(S, "mdlSetOutputPortDataType")) return;
  handOnOutputType(S, port, id);
}
static void mdlSetDefaultPortDataTypes(SimStruct* S) {
  if (!act(S, "mdlSetDefaultPortDataTypes")) return;
  if (ssGetInputPortDataType(S, 0) == DYNAMICALLY_TYPED) ssSetInputPortDataType(S, 0, SS_DOUBLE);
  if (ssGetOutputPortDataType(S, 0) == DYNAMICALLY_TYPED) ssSetOutputPortDataType(S, 0, SS_DOUBLE);
}
static void mdlSetInputPortComplexSignal(SimStruct* S, int_T port, CSignal_T c) {
  if (!act(S, "mdlSetInputPortComplexSignal")) return;
  handOnInputComplexity(S, port, c);
}
static void mdlSetOutputPortComplexSignal(SimStruct* S, int_T port, CSignal_T c) {
  if (!act(S, "mdlSetOutputPortComplexSignal")) return;
  handOnOutputComplexity(S, port, c);
}
static void mdlSetDefaultPortComplexSignals(SimStruct* S) {
  if (!act(S, "mdlSetDefaultPortComplexSignals")) return;
  if (ssGetInputPortComplexSignal(S, 0) == COMPLEX_INHERITED) ssSetInputPortComplexSignal(S, 0, COMPLEX_NO);
  if (ssGetOutputPortComplexSignal(S, 0) == COMPLEX_INHERITED) ssSetOutputPortComplexSignal(S, 0, COMPLEX_NO);
}
static void mdlStart(SimStruct* S) { (void)act(S, "mdlStart"); }
static void mdlOutputs(SimStruct* S, int_T) { (void)act(S, "mdlOutputs"); }
static void mdlUpdate(SimStruct* S, int_T) { (void)act(S, "mdlUpdate"); }
static void mdlTerminate(SimStruct* S) { (void)act(S, "mdlTerminate"); }

#include "sfunction_template.inc"
