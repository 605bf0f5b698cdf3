// The S-function interface: every ss... and dta... function, with C
// linkage, on the SimStruct records of the engine.

#include "internal.h"

#include <cmath>
#include <cstring>

using simhost::detail::DataTypeInfo;
using simhost::detail::Phase;
using simhost::detail::Port;

namespace simhost::detail {

void fault(SimStruct* S, std::string message) {
  if (S->faulted) return;
  S->faulted = true;
  S->faultMessage = std::move(message);
  if (S->fn && S->fn->portAccessFault && S->phase != Phase::None)
    S->fn->portAccessFault(S, S->faultMessage.c_str());
  else
    S->sim->root.errorStatus = S->faultMessage.c_str();
}

} // namespace simhost::detail

namespace {

using simhost::detail::fault;

// What a faulty access reads: zeros, and element pointers to zeros.
alignas(16) const uint8_t kZeros[4096] = {};
const void* const* zeroPointers() {
  static const void* pointers[512];
  static bool filled = false;
  if (!filled) {
    for (auto& p : pointers) p = kZeros;
    filled = true;
  }
  return pointers;
}

void* outputScratch(SimStruct* S) {
  auto& scratch = S->sim->scratchOut;
  if (scratch.empty()) scratch.assign(512, 0);
  return scratch.data();
}

std::string where(const SimStruct* S) { return S->isRoot ? "the model's root" : "block '" + S->path + "'"; }

std::string plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

Port* port(SimStruct* S, int_T index, bool output, const char* call) {
  auto& ports = output ? S->outputs : S->inputs;
  if (index < 0 || static_cast<size_t>(index) >= ports.size()) {
    fault(S, where(S) + ": " + call + " on " + (output ? "output" : "input") + " port " + std::to_string(index) +
                 ", but the block has " + plural(ports.size(), output ? "output port" : "input port"));
    return nullptr;
  }
  return &ports[static_cast<size_t>(index)];
}

// Sizes and ports are settable until the model is compiled.
bool configurable(SimStruct* S, const char* call) {
  if (S->scratch || !S->sim->compiled) return true;
  fault(S, where(S) + ": " + call + " after compile: sizes and ports are fixed once the model is compiled");
  return false;
}

// Reading an input's signal: the port-access checks of the template.
Port* readable(SimStruct* S, int_T index, const char* call) {
  Port* p = port(S, index, false, call);
  if (!p) return nullptr;
  if (S->phase == Phase::Outputs && !p->directFeedthrough)
    fault(S, where(S) + ": " + call + " reads input port " + std::to_string(index) +
                 " in mdlOutputs, but the port has no direct feedthrough");
  return p;
}

int_T setWidth(SimStruct* S, int_T index, int_T width, bool output, const char* call) {
  if (!configurable(S, call)) return 0;
  Port* p = port(S, index, output, call);
  if (!p) return 0;
  if (width == DYNAMICALLY_SIZED) {
    p->width = -1;
    p->numDims = -1;
    p->dims = {-1};
    return 1;
  }
  if (width < 0 || width > simhost::kMaxPortWidth) return 0;
  p->width = width;
  p->numDims = 1;
  p->dims = {width};
  return 1;
}

int_T setDims(SimStruct* S, int_T index, const DimsInfo_T* info, bool output, const char* call) {
  if (!configurable(S, call) || !info) return 0;
  Port* p = port(S, index, output, call);
  if (!p) return 0;
  if (info->numDims == DYNAMIC_DIMENSION || info->width == DYNAMICALLY_SIZED) {
    p->width = -1;
    p->numDims = -1;
    p->dims = {-1};
    if (info->numDims > 0 && info->numDims <= simhost::kMaxDimensions && info->dims) {
      p->numDims = info->numDims;
      p->dims.assign(info->dims, info->dims + info->numDims);
    }
    return 1;
  }
  if (info->numDims < 1 || info->numDims > simhost::kMaxDimensions) return 0;
  std::vector<int_T> dims;
  if (info->dims)
    dims.assign(info->dims, info->dims + info->numDims);
  else if (info->numDims == 1)
    dims = {info->width};
  else
    return 0;
  long long product = 1;
  bool unknown = false;
  for (int_T d : dims) {
    if (d < 0) {
      unknown = true;
      continue;
    }
    product *= d;
    if (product > simhost::kMaxPortWidth) return 0;
  }
  if (!unknown && product != info->width) return 0;
  p->numDims = info->numDims;
  p->dims = dims;
  p->width = unknown ? -1 : info->width;
  return 1;
}

const DataTypeInfo* type(SimStruct* S, DTypeId id) { return S->registry->find(id); }

const DataTypeInfo* regionType(SimStruct* S, DTypeId id, const void* value, const char* call) {
  if (!S->regionCompliant) {
    fault(S, where(S) + ": " + call + " without declaring 32-bit region compliance (ssFxpSetU32BitRegionCompliant)");
    return nullptr;
  }
  const DataTypeInfo* t = type(S, id);
  if (!t || !t->isInteger()) {
    fault(S, where(S) + ": " + call + " on data type id " + std::to_string(id) + ", which is not a fixed-point type");
    return nullptr;
  }
  if (!value) {
    fault(S, where(S) + ": " + call + " on a null value");
    return nullptr;
  }
  return t;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Parameters and sizes

void ssSetNumSFcnParams(SimStruct* S, int_T count) {
  if (configurable(S, "ssSetNumSFcnParams")) S->declaredParams = count;
}
int_T ssGetNumSFcnParams(SimStruct* S) { return S->declaredParams; }
int_T ssGetSFcnParamsCount(SimStruct* S) { return static_cast<int_T>(S->params.size()); }

const mxArray* ssGetSFcnParam(SimStruct* S, int_T index) {
  if (index < 0 || static_cast<size_t>(index) >= S->params.size()) {
    fault(S, where(S) + ": ssGetSFcnParam of parameter " + std::to_string(index) + ", but the block has " +
                 plural(S->params.size(), "parameter"));
    return nullptr;
  }
  return S->params[static_cast<size_t>(index)].get();
}

void ssSetSFcnParamTunable(SimStruct* S, int_T index, int_T tunable) {
  if (index < 0 || static_cast<size_t>(index) >= S->tunable.size()) {
    fault(S, where(S) + ": ssSetSFcnParamTunable of parameter " + std::to_string(index) + ", but the block has " +
                 plural(S->tunable.size(), "parameter"));
    return;
  }
  S->tunable[static_cast<size_t>(index)] = tunable != 0;
}

void ssSetNumContStates(SimStruct* S, int_T count) {
  if (configurable(S, "ssSetNumContStates")) S->contStates = count;
}
void ssSetNumDiscStates(SimStruct* S, int_T count) {
  if (configurable(S, "ssSetNumDiscStates")) S->discStates = count;
}
void ssSetNumSampleTimes(SimStruct* S, int_T count) {
  if (!configurable(S, "ssSetNumSampleTimes")) return;
  S->numSampleTimes = count;
  size_t slots = static_cast<size_t>(count < 1 ? 1 : count > 1000 ? 1000 : count);
  S->periods.resize(slots, -1.0);
  S->offsets.resize(slots, 0.0);
}
void ssSetNumRWork(SimStruct* S, int_T count) {
  if (configurable(S, "ssSetNumRWork")) S->rwork = count;
}
void ssSetNumIWork(SimStruct* S, int_T count) {
  if (configurable(S, "ssSetNumIWork")) S->iwork = count;
}
void ssSetNumPWork(SimStruct* S, int_T count) {
  if (configurable(S, "ssSetNumPWork")) S->numPWork = count;
}
int_T ssGetNumPWork(SimStruct* S) { return S->numPWork; }
void ssSetNumModes(SimStruct* S, int_T count) {
  if (configurable(S, "ssSetNumModes")) S->modes = count;
}
void ssSetNumNonsampledZCs(SimStruct* S, int_T count) {
  if (configurable(S, "ssSetNumNonsampledZCs")) S->zcs = count;
}
void ssSetOptions(SimStruct* S, uint_T options) { S->options = options; }
uint_T ssGetOptions(SimStruct* S) { return S->options; }

int_T ssSetNumInputPorts(SimStruct* S, int_T count) {
  if (!configurable(S, "ssSetNumInputPorts")) return 0;
  if (count < 0 || count > simhost::kMaxPorts) return 0;
  S->inputs.assign(static_cast<size_t>(count), Port{});
  return 1;
}
int_T ssSetNumOutputPorts(SimStruct* S, int_T count) {
  if (!configurable(S, "ssSetNumOutputPorts")) return 0;
  if (count < 0 || count > simhost::kMaxPorts) return 0;
  S->outputs.assign(static_cast<size_t>(count), Port{});
  return 1;
}
int_T ssGetNumInputPorts(SimStruct* S) { return static_cast<int_T>(S->inputs.size()); }
int_T ssGetNumOutputPorts(SimStruct* S) { return static_cast<int_T>(S->outputs.size()); }

// ---------------------------------------------------------------------------
// Port dimensions, data types, complexity, flags

int_T ssSetInputPortWidth(SimStruct* S, int_T p, int_T w) { return setWidth(S, p, w, false, "ssSetInputPortWidth"); }
int_T ssSetOutputPortWidth(SimStruct* S, int_T p, int_T w) { return setWidth(S, p, w, true, "ssSetOutputPortWidth"); }
int_T ssSetInputPortVectorDimension(SimStruct* S, int_T p, int_T w) {
  return setWidth(S, p, w, false, "ssSetInputPortVectorDimension");
}
int_T ssSetOutputPortVectorDimension(SimStruct* S, int_T p, int_T w) {
  return setWidth(S, p, w, true, "ssSetOutputPortVectorDimension");
}
int_T ssSetInputPortDimensionInfo(SimStruct* S, int_T p, const DimsInfo_T* d) {
  return setDims(S, p, d, false, "ssSetInputPortDimensionInfo");
}
int_T ssSetOutputPortDimensionInfo(SimStruct* S, int_T p, const DimsInfo_T* d) {
  return setDims(S, p, d, true, "ssSetOutputPortDimensionInfo");
}
int_T ssGetInputPortWidth(SimStruct* S, int_T index) {
  Port* p = port(S, index, false, "ssGetInputPortWidth");
  return p ? p->width : 0;
}
int_T ssGetOutputPortWidth(SimStruct* S, int_T index) {
  Port* p = port(S, index, true, "ssGetOutputPortWidth");
  return p ? p->width : 0;
}
int_T ssGetInputPortNumDimensions(SimStruct* S, int_T index) {
  Port* p = port(S, index, false, "ssGetInputPortNumDimensions");
  return p ? p->numDims : 0;
}
int_T* ssGetInputPortDimensions(SimStruct* S, int_T index) {
  Port* p = port(S, index, false, "ssGetInputPortDimensions");
  return p ? p->dims.data() : nullptr;
}
int_T ssGetOutputPortNumDimensions(SimStruct* S, int_T index) {
  Port* p = port(S, index, true, "ssGetOutputPortNumDimensions");
  return p ? p->numDims : 0;
}
int_T* ssGetOutputPortDimensions(SimStruct* S, int_T index) {
  Port* p = port(S, index, true, "ssGetOutputPortDimensions");
  return p ? p->dims.data() : nullptr;
}

void ssSetInputPortDataType(SimStruct* S, int_T index, DTypeId id) {
  if (!configurable(S, "ssSetInputPortDataType")) return;
  if (Port* p = port(S, index, false, "ssSetInputPortDataType")) p->dataType = id;
}
void ssSetOutputPortDataType(SimStruct* S, int_T index, DTypeId id) {
  if (!configurable(S, "ssSetOutputPortDataType")) return;
  if (Port* p = port(S, index, true, "ssSetOutputPortDataType")) p->dataType = id;
}
DTypeId ssGetInputPortDataType(SimStruct* S, int_T index) {
  Port* p = port(S, index, false, "ssGetInputPortDataType");
  return p ? p->dataType : DYNAMICALLY_TYPED;
}
DTypeId ssGetOutputPortDataType(SimStruct* S, int_T index) {
  Port* p = port(S, index, true, "ssGetOutputPortDataType");
  return p ? p->dataType : DYNAMICALLY_TYPED;
}

static void setComplexity(SimStruct* S, int_T index, CSignal_T c, bool output, const char* call) {
  if (!configurable(S, call)) return;
  Port* p = port(S, index, output, call);
  if (!p) return;
  if (c != COMPLEX_INHERITED && c != COMPLEX_NO && c != COMPLEX_YES) {
    fault(S, where(S) + ": " + call + " with " + std::to_string(static_cast<int>(c)) +
                 ", which is not COMPLEX_INHERITED, COMPLEX_NO or COMPLEX_YES");
    return;
  }
  p->complexity = c;
}
void ssSetInputPortComplexSignal(SimStruct* S, int_T p, CSignal_T c) {
  setComplexity(S, p, c, false, "ssSetInputPortComplexSignal");
}
void ssSetOutputPortComplexSignal(SimStruct* S, int_T p, CSignal_T c) {
  setComplexity(S, p, c, true, "ssSetOutputPortComplexSignal");
}
CSignal_T ssGetInputPortComplexSignal(SimStruct* S, int_T index) {
  Port* p = port(S, index, false, "ssGetInputPortComplexSignal");
  return p ? static_cast<CSignal_T>(p->complexity) : COMPLEX_INHERITED;
}
CSignal_T ssGetOutputPortComplexSignal(SimStruct* S, int_T index) {
  Port* p = port(S, index, true, "ssGetOutputPortComplexSignal");
  return p ? static_cast<CSignal_T>(p->complexity) : COMPLEX_INHERITED;
}

void ssSetInputPortDirectFeedThrough(SimStruct* S, int_T index, int_T flag) {
  if (!configurable(S, "ssSetInputPortDirectFeedThrough")) return;
  if (Port* p = port(S, index, false, "ssSetInputPortDirectFeedThrough")) p->directFeedthrough = flag != 0;
}
int_T ssGetInputPortDirectFeedThrough(SimStruct* S, int_T index) {
  Port* p = port(S, index, false, "ssGetInputPortDirectFeedThrough");
  return p ? p->directFeedthrough : 0;
}
void ssSetInputPortRequiredContiguous(SimStruct* S, int_T index, int_T flag) {
  if (!configurable(S, "ssSetInputPortRequiredContiguous")) return;
  if (Port* p = port(S, index, false, "ssSetInputPortRequiredContiguous")) p->contiguous = flag != 0;
}
int_T ssGetInputPortRequiredContiguous(SimStruct* S, int_T index) {
  Port* p = port(S, index, false, "ssGetInputPortRequiredContiguous");
  return p ? p->contiguous : 0;
}
int_T ssGetInputPortConnected(SimStruct* S, int_T index) {
  Port* p = port(S, index, false, "ssGetInputPortConnected");
  return p && p->driver ? 1 : 0;
}
int_T ssGetOutputPortConnected(SimStruct* S, int_T index) {
  Port* p = port(S, index, true, "ssGetOutputPortConnected");
  return p && !p->consumers.empty() ? 1 : 0;
}

void ssSetInputPortAttributeBits(SimStruct* S, int_T index, uint_T bits) {
  if (Port* p = port(S, index, false, "ssSetInputPortAttributeBits")) p->attributes = bits;
}
uint_T ssGetInputPortAttributeBits(SimStruct* S, int_T index) {
  Port* p = port(S, index, false, "ssGetInputPortAttributeBits");
  return p ? p->attributes : 0;
}
void ssSetBlockFlags(SimStruct* S, uint_T flags) { S->blockFlags = flags; }
uint_T ssGetBlockFlags(SimStruct* S) { return S->blockFlags; }

// ---------------------------------------------------------------------------
// Signals

const void* ssGetInputPortSignal(SimStruct* S, int_T index) {
  Port* p = readable(S, index, "ssGetInputPortSignal");
  if (!p) return kZeros;
  if (!p->contiguous)
    fault(S, where(S) + ": ssGetInputPortSignal on input port " + std::to_string(index) +
                 ", which is not declared contiguous (ssGetInputPortSignalPtrs reads it)");
  return p->data ? p->data : kZeros;
}

InputPtrsType ssGetInputPortSignalPtrs(SimStruct* S, int_T index) {
  Port* p = readable(S, index, "ssGetInputPortSignalPtrs");
  if (!p || p->pointers.empty()) return zeroPointers();
  return p->pointers.data();
}

InputRealPtrsType ssGetInputPortRealSignalPtrs(SimStruct* S, int_T index) {
  Port* p = readable(S, index, "ssGetInputPortRealSignalPtrs");
  if (!p || p->pointers.empty()) return reinterpret_cast<InputRealPtrsType>(zeroPointers());
  return reinterpret_cast<InputRealPtrsType>(p->pointers.data());
}

void* ssGetOutputPortSignal(SimStruct* S, int_T index) {
  Port* p = port(S, index, true, "ssGetOutputPortSignal");
  if (!p || !p->data) return outputScratch(S);
  return p->data;
}

real_T* ssGetOutputPortRealSignal(SimStruct* S, int_T index) {
  return static_cast<real_T*>(ssGetOutputPortSignal(S, index));
}

// ---------------------------------------------------------------------------
// Sample times and time

static bool sampleTimeIndex(SimStruct* S, int_T index, const char* call) {
  if (index >= 0 && static_cast<size_t>(index) < S->periods.size()) return true;
  fault(S, where(S) + ": " + call + " of sample time " + std::to_string(index) + ", but the block declares " +
               plural(S->periods.size(), "sample time"));
  return false;
}

void ssSetSampleTime(SimStruct* S, int_T index, time_T period) {
  if (configurable(S, "ssSetSampleTime") && sampleTimeIndex(S, index, "ssSetSampleTime"))
    S->periods[static_cast<size_t>(index)] = period;
}
void ssSetOffsetTime(SimStruct* S, int_T index, time_T offset) {
  if (configurable(S, "ssSetOffsetTime") && sampleTimeIndex(S, index, "ssSetOffsetTime"))
    S->offsets[static_cast<size_t>(index)] = offset;
}
time_T ssGetSampleTime(SimStruct* S, int_T index) {
  if (S->isRoot) {
    const auto& rates = S->sim->rates;
    return index >= 0 && static_cast<size_t>(index) < rates.size() ? rates[static_cast<size_t>(index)] : -1.0;
  }
  if (!sampleTimeIndex(S, index, "ssGetSampleTime")) return -1.0;
  if (S->sim->compiled && !S->scratch && index == 0) return S->period;
  return S->periods[static_cast<size_t>(index)];
}
time_T ssGetOffsetTime(SimStruct* S, int_T index) {
  if (S->isRoot) return 0.0;
  if (!sampleTimeIndex(S, index, "ssGetOffsetTime")) return 0.0;
  return S->offsets[static_cast<size_t>(index)];
}
void ssSetModelReferenceSampleTimeDefaultInheritance(SimStruct* S) { S->modelRefInheritance = true; }
int_T ssGetNumSampleTimes(SimStruct* S) {
  return S->isRoot ? static_cast<int_T>(S->sim->rates.size()) : S->numSampleTimes;
}
int_T ssIsSampleHit(SimStruct* S, int_T index, int_T) {
  const auto& hits = S->sim->hits;
  if (S->isRoot) return index >= 0 && static_cast<size_t>(index) < hits.size() ? hits[static_cast<size_t>(index)] : 0;
  if (index != 0 || !S->sim->compiled || S->scratch || S->taskId < 0 || static_cast<size_t>(S->taskId) >= hits.size())
    return 0;
  return hits[static_cast<size_t>(S->taskId)];
}
int_T ssIsMajorTimeStep(SimStruct*) { return 1; }
// The time of the latest hit of the rate: the root's rate `index`, or the
// block's own (a constant block's outputs are computed at the start time).
time_T ssGetTaskTime(SimStruct* S, int_T index) {
  if (S->isRoot) return S->sim->taskTime(index);
  return S->scratch ? S->sim->t : S->sim->taskTime(S->taskId);
}
time_T ssGetT(SimStruct* S) { return S->sim->t; }

// ---------------------------------------------------------------------------
// Work, root, error status, names

void** ssGetPWork(SimStruct* S) { return S->pwork.empty() ? nullptr : S->pwork.data(); }

void* ssGetPWorkValue(SimStruct* S, int_T index) {
  if (index < 0 || static_cast<size_t>(index) >= S->pwork.size()) {
    fault(S, where(S) + ": ssGetPWorkValue of slot " + std::to_string(index) + ", but the block has " +
                 plural(S->pwork.size(), "work slot"));
    return nullptr;
  }
  return S->pwork[static_cast<size_t>(index)];
}

void ssSetPWorkValue(SimStruct* S, int_T index, void* value) {
  if (index < 0 || static_cast<size_t>(index) >= S->pwork.size()) {
    fault(S, where(S) + ": ssSetPWorkValue of slot " + std::to_string(index) + ", but the block has " +
                 plural(S->pwork.size(), "work slot"));
    return;
  }
  S->pwork[static_cast<size_t>(index)] = value;
}

SimStruct* ssGetRootSS(SimStruct* S) { return &S->sim->root; }
void* ssGetUserData(SimStruct* S) { return S->userData; }
void ssSetUserData(SimStruct* S, void* data) { S->userData = data; }
const char_T* ssGetErrorStatus(SimStruct* S) { return S->sim->root.errorStatus; }
void ssSetErrorStatus(SimStruct* S, const char_T* message) { S->sim->root.errorStatus = message; }
const char_T* ssGetModelName(SimStruct* S) { return S->sim->root.path.c_str(); }
const char_T* ssGetPath(SimStruct* S) { return S->path.c_str(); }
int_T ssGetSimMode(SimStruct* S) { return S->simMode; }

// ---------------------------------------------------------------------------
// Data types

DTypeId ssRegisterDataType(SimStruct* S, const char_T* name) {
  if (!name) return INVALID_DTYPE_ID;
  return S->registry->custom(name, S->phase == Phase::Sizes);
}
int_T ssSetDataTypeSize(SimStruct* S, DTypeId id, int_T size) { return S->registry->setSize(id, size); }
int_T ssGetDataTypeSize(SimStruct* S, DTypeId id) {
  const DataTypeInfo* t = type(S, id);
  return t ? t->size : 0;
}
int_T ssSetDataTypeZero(SimStruct* S, DTypeId id, void* zero) { return S->registry->setZero(id, zero); }
const void* ssGetDataTypeZero(SimStruct* S, DTypeId id) { return S->registry->zero(id); }
const char_T* ssGetDataTypeName(SimStruct* S, DTypeId id) {
  const DataTypeInfo* t = type(S, id);
  return t ? t->name.c_str() : nullptr;
}
DTypeId ssGetDataTypeId(SimStruct* S, const char_T* name) { return name ? S->registry->idOf(name) : INVALID_DTYPE_ID; }
slDataTypeAccess* ssGetDataTypeAccess(SimStruct* S) { return S->registry->access(); }

int_T dtaSetConvertBetweenFcn(slDataTypeAccess* access, const char_T* blockPath, DTypeId id,
                              ConvertBetweenFcn function) {
  if (!access || !function) return 0;
  DataTypeInfo* t = access->registry->find(id);
  if (!t || t->kind != DataTypeInfo::Kind::Custom || access->registry->conversionRefused(t->name)) return 0;
  t->convert = function;
  t->convertPath = blockPath ? blockPath : "";
  return 1;
}

int_T dtaSetErrorString(slDataTypeAccess* access, const char_T* text) {
  if (!access) return 0;
  access->errorString = text ? text : "";
  return 1;
}

// ---------------------------------------------------------------------------
// Fixed point

DTypeId ssRegisterDataTypeFxpBinaryPoint(SimStruct* S, int_T isSigned, int_T wordLength, int_T fractionLength,
                                         int_T obeyDataTypeOverride) {
  std::string error;
  DTypeId id = S->registry->fixedPoint(isSigned != 0, wordLength, fractionLength, obeyDataTypeOverride != 0, error);
  if (id == INVALID_DTYPE_ID) {
    S->sim->registrationError = where(S) + ": ssRegisterDataTypeFxpBinaryPoint: " + error;
    S->sim->root.errorStatus = S->sim->registrationError.c_str();
  }
  return id;
}

int_T ssGetDataTypeStorageContainCat(SimStruct* S, DTypeId id) {
  const DataTypeInfo* t = type(S, id);
  return t ? t->category : FXP_STORAGE_UNKNOWN;
}
int_T ssGetDataTypeStorageContainerSize(SimStruct* S, DTypeId id) {
  const DataTypeInfo* t = type(S, id);
  return t && t->kind != DataTypeInfo::Kind::Custom ? t->size : 0;
}
int_T ssGetDataTypeFxpWordLength(SimStruct* S, DTypeId id) {
  const DataTypeInfo* t = type(S, id);
  return t ? t->wordLength : 0;
}
int_T ssGetDataTypeFxpIsSigned(SimStruct* S, DTypeId id) {
  const DataTypeInfo* t = type(S, id);
  return t && t->isSigned ? 1 : 0;
}
int_T ssGetDataTypeFractionLength(SimStruct* S, DTypeId id) {
  const DataTypeInfo* t = type(S, id);
  return t ? t->fractionLength : 0;
}
int_T ssGetDataTypeFxpContainWordLen(SimStruct* S, DTypeId id) {
  const DataTypeInfo* t = type(S, id);
  return t && t->kind != DataTypeInfo::Kind::Custom ? t->containerBits : 0;
}
int_T ssGetDataTypeNumberOfChunks(SimStruct* S, DTypeId id) {
  const DataTypeInfo* t = type(S, id);
  return t ? t->chunks : 0;
}
int_T ssGetDataTypeIsScalingPow2(SimStruct* S, DTypeId id) {
  const DataTypeInfo* t = type(S, id);
  return t && t->kind != DataTypeInfo::Kind::Custom && t->pow2 ? 1 : 0;
}
int_T ssGetDataTypeIsFxpFltApiCompat(SimStruct* S, DTypeId id) {
  const DataTypeInfo* t = type(S, id);
  return t && t->kind != DataTypeInfo::Kind::Custom ? 1 : 0;
}
int_T ssGetDataTypeIsFloatingPoint(SimStruct* S, DTypeId id) {
  const DataTypeInfo* t = type(S, id);
  return t && (t->kind == DataTypeInfo::Kind::Double || t->kind == DataTypeInfo::Kind::Single) ? 1 : 0;
}

uint32_T ssFxpGetU32BitRegion(SimStruct* S, const void* value, DTypeId id, uint_T region) {
  const DataTypeInfo* t = regionType(S, id, value, "ssFxpGetU32BitRegion");
  return t ? simhost::detail::getRegion(*t, value, region) : 0;
}

void ssFxpSetU32BitRegion(SimStruct* S, void* value, DTypeId id, uint32_T regionValue, uint_T region) {
  const DataTypeInfo* t = regionType(S, id, value, "ssFxpSetU32BitRegion");
  if (t) simhost::detail::setRegion(*t, value, regionValue, region);
}

void ssFxpSetU32BitRegionCompliant(SimStruct* S, int_T compliant) { S->regionCompliant = compliant != 0; }

} // extern "C"
