/*
 * The probe S-function of the helper tests: a block with the dialog
 * parameters of a primitive block that declares the ports its parameters
 * ask for, computes nothing, and calls the test's hook from every callback
 * (support/probe_hook.h).
 *
 * Parameters (3 or more): 0 the kind name, 1 the number of inputs, 2 the
 * number of outputs, 3 to 10 as a primitive block's (3 the type mode, 4 and 5
 * the type and fraction, 10 the value); 11 and 12, when given, describe the
 * inputs and the outputs: items separated by ';', each "type[:width[:c]]"
 * ("sfix12_En3:4", "double:2:c", ":3" for a width with the type left to
 * propagation, "sfix8:2x3" for a matrix of 2 rows and 3 columns, more
 * sizes for more dimensions). A type name is a host name (built-in, registered by the
 * hook at size initialisation) or a binary-point name ("sfix17_En8"); a
 * port without an item takes what propagation gives it.
 */
#define S_FUNCTION_NAME mqx_prim_probe
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"
#include "fixedpoint.h"

#include <string>
#include <vector>

#include "mqx_sfunc_common/type_readers.h"
#include "probe_hook.h"
#include "vorsk/types.h"

#define MDL_START
#define MDL_UPDATE

namespace {

struct PortSpec {
  std::string type;
  int width = DYNAMICALLY_SIZED;
  // The sizes of a port of several dimensions ("RxC", "2x1x3" in the
  // width's place); empty for a vector.
  std::vector<int> dims;
  bool complex = false;
};

int countParameter(SimStruct* S, int index) {
  const mxArray* p = ssGetSFcnParam(S, index);
  if (!p || mxIsEmpty(p) || !mxIsNumeric(p)) return 0;
  const double v = mxGetScalar(p);
  return v >= 0 && v <= 1000 ? static_cast<int>(v) : 0;
}

std::vector<PortSpec> portSpecs(SimStruct* S, int index) {
  std::vector<PortSpec> specs;
  if (ssGetSFcnParamsCount(S) <= index) return specs;
  const mxArray* p = ssGetSFcnParam(S, index);
  if (!p || !mxIsChar(p)) return specs;
  char* text = mxArrayToString(p);
  const std::string all = text ? text : "";
  mxFree(text);
  size_t start = 0;
  while (start <= all.size() && !all.empty()) {
    const size_t end = all.find(';', start);
    const std::string item = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    PortSpec spec;
    const size_t c1 = item.find(':');
    spec.type = item.substr(0, c1);
    if (c1 != std::string::npos) {
      const size_t c2 = item.find(':', c1 + 1);
      const std::string size = item.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
      spec.width = std::stoi(size);
      if (size.find('x') != std::string::npos) {
        for (size_t at = 0; at <= size.size();) {
          const size_t x = size.find('x', at);
          spec.dims.push_back(std::stoi(size.substr(at, x == std::string::npos ? std::string::npos : x - at)));
          if (x == std::string::npos) break;
          at = x + 1;
        }
      }
      spec.complex = c2 != std::string::npos && item.substr(c2 + 1) == "c";
    }
    specs.push_back(spec);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return specs;
}

DTypeId typeId(SimStruct* S, const std::string& name) {
  DTypeId id = ssGetDataTypeId(S, name.c_str());
  if (id != INVALID_DTYPE_ID) return id;
  vorsk::NumTypeSpec t;
  bool builtin = false;
  if (!mqx::sfunc::parseTypeName(name, 0, t, builtin) || !t.isFixed()) return INVALID_DTYPE_ID;
  return ssRegisterDataTypeFxpBinaryPoint(S, t.isSigned(), t.fixedBits(), t.fracBits(), 0);
}

bool declare(SimStruct* S, int port, bool input, const PortSpec* spec) {
  DTypeId id = DYNAMICALLY_TYPED;
  int width = DYNAMICALLY_SIZED;
  CSignal_T complexity = COMPLEX_INHERITED;
  if (spec) {
    width = spec->width;
    if (!spec->type.empty()) {
      id = typeId(S, spec->type);
      if (id == INVALID_DTYPE_ID) {
        ssSetErrorStatus(S, "mqx_prim_probe: a port type is not a type name");
        return false;
      }
    }
    if (!spec->type.empty() || spec->width != DYNAMICALLY_SIZED) complexity = spec->complex ? COMPLEX_YES : COMPLEX_NO;
  }
  if (spec && !spec->dims.empty()) {
    std::vector<int_T> dims(spec->dims.begin(), spec->dims.end());
    int_T elements = 1;
    for (int_T d : dims) elements *= d;
    DimsInfo_T info{elements, static_cast<int_T>(dims.size()), dims.data(), nullptr};
    if (input) ssSetInputPortDimensionInfo(S, port, &info);
    else ssSetOutputPortDimensionInfo(S, port, &info);
  } else if (input) {
    ssSetInputPortWidth(S, port, width);
  } else {
    ssSetOutputPortWidth(S, port, width);
  }
  if (input) {
    ssSetInputPortDataType(S, port, id);
    ssSetInputPortComplexSignal(S, port, complexity);
    ssSetInputPortDirectFeedThrough(S, port, 1);
  } else {
    ssSetOutputPortDataType(S, port, id);
    ssSetOutputPortComplexSignal(S, port, complexity);
  }
  return true;
}

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  const int given = ssGetSFcnParamsCount(S);
  ssSetNumSFcnParams(S, given < 3 ? 3 : given);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  ssFxpSetU32BitRegionCompliant(S, 1);
  mqx_prim_testing::callProbeHook(S, "sizes");
  if (ssGetErrorStatus(S)) return;
  const int inputs = countParameter(S, 1);
  const int outputs = countParameter(S, 2);
  const std::vector<PortSpec> in = portSpecs(S, 11);
  const std::vector<PortSpec> out = portSpecs(S, 12);
  if (!ssSetNumInputPorts(S, inputs)) return;
  for (int i = 0; i < inputs; ++i)
    if (!declare(S, i, true, static_cast<size_t>(i) < in.size() ? &in[static_cast<size_t>(i)] : nullptr)) return;
  if (!ssSetNumOutputPorts(S, outputs)) return;
  for (int i = 0; i < outputs; ++i)
    if (!declare(S, i, false, static_cast<size_t>(i) < out.size() ? &out[static_cast<size_t>(i)] : nullptr)) return;
  ssSetNumSampleTimes(S, 1);
  ssSetNumPWork(S, 1);
  mqx_prim_testing::callProbeHook(S, "declared");
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
}

static void mdlStart(SimStruct* S) { mqx_prim_testing::callProbeHook(S, "start"); }

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)tid;
  mqx_prim_testing::callProbeHook(S, "outputs");
}

static void mdlUpdate(SimStruct* S, int_T tid) {
  (void)tid;
  mqx_prim_testing::callProbeHook(S, "update");
}

static void mdlTerminate(SimStruct* S) { mqx_prim_testing::callProbeHook(S, "terminate"); }

#include "sfunction_template.inc"
