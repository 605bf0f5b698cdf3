/*
 * A test S-function standing in for the primitive-block S-function: it
 * declares the ports its parameters ask for and computes nothing.
 *
 * Parameters (3 or more; those beyond the third are there for the blocks'
 * named parameters): 0 the kind name, 1 the number of inputs, 2 the number
 * of outputs; 3, when it is a text, the types of the outputs, names
 * separated by ';' ("sfix17_En8;boolean;double"); 4, when it is a text, the
 * widths of the outputs, separated by ';' ("3;1"; an empty entry leaves the
 * width to propagation). Every other port takes what propagation proposes.
 *
 * Built a second time as sfc_test_prim_cmd (SFC_QUEUE_COMMANDS): with a
 * control object handed to the test modules, it queues a validation command
 * from its sample-time callback and a set-up command from its start
 * callback, as the primitive blocks do in a model with a control block.
 */
#ifndef S_FUNCTION_NAME
#define S_FUNCTION_NAME sfc_test_prim
#endif
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"
#include "fixedpoint.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "mqx_sfunc_common/type_readers.h"
#include "vorsk/types.h"

#ifdef SFC_QUEUE_COMMANDS
#include "mqx_sfunc_common/testing/module_support.h"
#define MDL_START
#endif

static int countParameter(SimStruct* S, int index) {
  const mxArray* p = ssGetSFcnParam(S, index);
  if (!p || mxIsEmpty(p) || !mxIsNumeric(p)) return 0;
  const double v = mxGetScalar(p);
  return v >= 0 && v <= 100 ? static_cast<int>(v) : 0;
}

// The id of a type name: built-in floats and Boolean, else a binary-point
// fixed-point type; INVALID_DTYPE_ID for a name that is not a type.
static DTypeId typeId(SimStruct* S, const std::string& name) {
  if (name == "double") return SS_DOUBLE;
  if (name == "single") return SS_SINGLE;
  if (name == "boolean") return SS_BOOLEAN;
  vorsk::NumTypeSpec t;
  bool builtin = false;
  if (!mqx::sfunc::parseTypeName(name, 0, t, builtin) || !t.isFixed()) return INVALID_DTYPE_ID;
  return ssRegisterDataTypeFxpBinaryPoint(S, t.isSigned(), t.fixedBits(), t.fracBits(), 0);
}

// The entries of a text parameter separated by ';' (none when the
// parameter is absent or not a text).
static std::vector<std::string> listParameter(SimStruct* S, int index) {
  std::vector<std::string> names;
  if (ssGetSFcnParamsCount(S) <= index) return names;
  const mxArray* p = ssGetSFcnParam(S, index);
  if (!p || !mxIsChar(p)) return names;
  char* text = mxArrayToString(p);
  std::string all = text ? text : "";
  mxFree(text);
  for (size_t start = 0; start <= all.size();) {
    const size_t end = all.find(';', start);
    names.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return names;
}

static void mdlInitializeSizes(SimStruct* S) {
  const int given = ssGetSFcnParamsCount(S);
  ssSetNumSFcnParams(S, given < 3 ? 3 : given);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  const int inputs = countParameter(S, 1);
  const int outputs = countParameter(S, 2);
  if (!ssSetNumInputPorts(S, inputs)) return;
  for (int i = 0; i < inputs; ++i) {
    ssSetInputPortWidth(S, i, DYNAMICALLY_SIZED);
    ssSetInputPortDataType(S, i, DYNAMICALLY_TYPED);
    ssSetInputPortComplexSignal(S, i, COMPLEX_INHERITED);
    ssSetInputPortDirectFeedThrough(S, i, 1);
  }
  if (!ssSetNumOutputPorts(S, outputs)) return;
  const std::vector<std::string> types = listParameter(S, 3);
  const std::vector<std::string> widths = listParameter(S, 4);
  for (int i = 0; i < outputs; ++i) {
    const std::string width = static_cast<size_t>(i) < widths.size() ? widths[i] : std::string();
    ssSetOutputPortWidth(S, i, width.empty() ? DYNAMICALLY_SIZED : std::atoi(width.c_str()));
    DTypeId id = DYNAMICALLY_TYPED;
    if (static_cast<size_t>(i) < types.size() && !types[i].empty()) {
      id = typeId(S, types[i]);
      if (id == INVALID_DTYPE_ID) {
        ssSetErrorStatus(S, "sfc_test_prim: an output type is not a type name");
        return;
      }
    }
    ssSetOutputPortDataType(S, i, id);
    ssSetOutputPortComplexSignal(S, i, COMPLEX_INHERITED);
  }
  ssSetNumSampleTimes(S, 1);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
#ifdef SFC_QUEUE_COMMANDS
  if (CControl* control = mqx::sfunc::testing::moduleControl())
    control->ExecuteCommandBeforeCompile(new mqx::sfunc::testing::RecordingValidate(ssGetPath(S)));
#endif
}

#ifdef SFC_QUEUE_COMMANDS
static void mdlStart(SimStruct* S) {
  if (CControl* control = mqx::sfunc::testing::moduleControl())
    control->ExecuteCommandAfterCompile(new mqx::sfunc::testing::RecordingSetup(ssGetPath(S)));
}
#endif

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)S;
  (void)tid;
}

static void mdlTerminate(SimStruct* S) { (void)S; }

#include "sfunction_template.inc"
