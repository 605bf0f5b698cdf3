// The S-function of the single-port RAM block (model in
// mono_port_ram_model.h). Parameters: data width, address width, wait states
// per write, maximum latency, size, offset. Inputs: write data, write
// address, read address, read enable, write enable. Outputs: read data, wait
// request, a status flag (always 0) and read data valid. Data widths up to
// 32 bits travel as doubles; 64 and 128 bits as unsigned fixed-point values,
// moved through four 32-bit regions.

#define S_FUNCTION_NAME sMonoPortRAM
#define S_FUNCTION_LEVEL 2

#include "fixedpoint.h"
#include "simstruc.h"

#include "sMonoPortRAM/mono_port_ram_model.h"
#include "sOffchipRAM/ram_sfunction.h"

#include <cstdint>

#define MDL_CHECK_PARAMETERS
#define MDL_START
#define MDL_UPDATE

using namespace ram_sfunction;

namespace {

// Slot 0 owns the model: mdlStart fills it and mdlTerminate deletes it. The callers allow for
// null, as mdlStart can return before it makes one.
sMonoPortRAM* model(SimStruct* S) { return static_cast<sMonoPortRAM*>(ssGetPWorkValue(S, 0)); }

// Reads element 0 through the port's pointer array, so it serves ports declared non-contiguous. In
// the wide form port 0 is contiguous and is read with readRegions instead.
double input(SimStruct* S, int port) { return *ssGetInputPortRealSignalPtrs(S, port)[0]; }

} // namespace

// Checks values only. The model takes its parameters in mdlStart, so a change accepted here does
// not alter a model that already exists.
static void mdlCheckParameters(SimStruct* S) {
  if (const char* text = checkParameters(S, false, kSinglePortWidthText)) ssSetErrorStatus(S, text);
}

static void mdlInitializeSizes(SimStruct* S) {
  if (!declareAndCheckParameters(S, 6, false, kSinglePortWidthText)) return;
  ssSetNumContStates(S, 0);
  ssSetNumDiscStates(S, 0);
  if (!ssSetNumInputPorts(S, 5)) return;
  for (int port = 0; port < 5; ++port) {
    ssSetInputPortWidth(S, port, 1);
    // mdlOutputs reads nothing but the state the model already holds, so no output depends on an
    // input of the same step.
    ssSetInputPortDirectFeedThrough(S, port, 0);
    if (port > 0) {
      ssSetInputPortDataType(S, port, SS_DOUBLE);
      ssSetInputPortRequiredContiguous(S, port, 0);
    }
  }
  if (!ssSetNumOutputPorts(S, 4)) {
    ssSetErrorStatus(S, kOutputPortsText);
    return;
  }
  for (int port = 0; port < 4; ++port) {
    ssSetOutputPortWidth(S, port, 1);
    if (port > 0) ssSetOutputPortDataType(S, port, SS_DOUBLE);
  }
  declareWork(S, 1);
  // Reading the raw value is enough here, since declareAndCheckParameters has already limited it
  // to the five supported widths.
  const uint32_t width = readParameter(S, 0).value;
  if (width <= 32) {
    ssSetInputPortRequiredContiguous(S, 0, 0);
    ssSetInputPortDataType(S, 0, SS_DOUBLE);
    ssSetOutputPortDataType(S, 0, SS_DOUBLE);
  } else {
    // Declares that this block handles fixed-point words in 32-bit regions, which is how
    // readRegions and writeRegions move them.
    ssFxpSetU32BitRegionCompliant(S, 1);
    // The sizes-only call leaves the data ports' types open.
    if (ssGetSimMode(S) != SS_SIMMODE_SIZES_CALL_ONLY) {
      const DTypeId data = dataPortType(S, width);
      if (data == INVALID_DTYPE_ID) return; // the host has reported why
      ssSetInputPortDataType(S, 0, data);
      ssSetOutputPortDataType(S, 0, data);
    }
    // mdlUpdate hands readRegions one pointer to the whole word, so the signal must lie in one
    // piece.
    ssSetInputPortRequiredContiguous(S, 0, 1);
  }
}

static void mdlInitializeSampleTimes(SimStruct* S) { inheritSampleTime(S); }

static void mdlStart(SimStruct* S) {
  const uint32_t width = readParameter(S, 0).value, waitStates = readParameter(S, 2).value;
  const uint32_t latency = readParameter(S, 3).value, size = readParameter(S, 4).value;
  const uint32_t offset = readParameter(S, 5).value;
  // The port types must agree with the width before the model exists, because mdlUpdate and
  // mdlOutputs choose the double or wide path by port type while the model chooses by width.
  if (!categoryFits(S, ssGetInputPortDataType(S, 0), width) || !categoryFits(S, ssGetOutputPortDataType(S, 0), width)) {
    ssSetErrorStatus(S, kTypeMismatchText);
    return;
  }
  auto* ram = new sMonoPortRAM(width, waitStates, latency, size, offset);
  ssSetPWorkValue(S, 0, ram);
  // Reports a check that failed during construction now instead of after the first step.
  if (ram->error()) ssSetErrorStatus(S, ram->message());
}

static void mdlUpdate(SimStruct* S, int_T tid) {
  (void)tid;
  sMonoPortRAM* ram = model(S);
  if (!ram) return;
  const int category = ssGetDataTypeStorageContainCat(S, ssGetInputPortDataType(S, 0));
  double data = 0.0;
  // Sixteen bytes hold the widest word, 128 bits. In the double form they stay zero, and a 64-bit
  // model uses the first 8.
  uint8_t bytes[16] = {};
  if (isDoubleCategory(category)) {
    data = input(S, 0);
  } else if (isWideCategory(category)) {
    readRegions(S, ssGetInputPortSignal(S, 0), ssGetInputPortDataType(S, 0), bytes);
  } else {
    ssSetErrorStatus(S, kUnsupportedTypeText);
    return;
  }
  const uint32_t writeAddress = addressOf(input(S, 1)), readAddress = addressOf(input(S, 2));
  const bool readEnable = isSet(input(S, 3)), writeEnable = isSet(input(S, 4));
  ram->step(data, bytes, writeAddress, readAddress, readEnable, writeEnable);
  // The model never clears its error flag, so after one failed check each later update reports the
  // message again.
  if (ram->error()) ssSetErrorStatus(S, ram->message());
}

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)tid;
  sMonoPortRAM* ram = model(S);
  if (!ram) return;
  const DTypeId type = ssGetOutputPortDataType(S, 0);
  const int category = ssGetDataTypeStorageContainCat(S, type);
  if (isDoubleCategory(category)) {
    *ssGetOutputPortRealSignal(S, 0) = ram->readData();
  } else if (isWideCategory(category)) {
    // The zero fill matters at width 64: readDataBytes writes bytes 0 to 7, and the upper two
    // regions passed on by writeRegions are then zero.
    uint8_t bytes[16] = {};
    ram->readDataBytes(bytes);
    writeRegions(S, ssGetOutputPortSignal(S, 0), type, bytes, 16);
  } else {
    ssSetErrorStatus(S, kUnsupportedTypeText);
    return;
  }
  *ssGetOutputPortRealSignal(S, 1) = ram->waitRequest() ? 1.0 : 0.0;
  *ssGetOutputPortRealSignal(S, 2) = ram->spareFlag() ? 1.0 : 0.0;
  *ssGetOutputPortRealSignal(S, 3) = ram->readValid() ? 1.0 : 0.0;
  if (ram->error()) ssSetErrorStatus(S, ram->message());
}

static void mdlTerminate(SimStruct* S) {
  delete model(S);
  // Clearing the slot makes a later callback see no model rather than a dangling pointer.
  ssSetPWorkValue(S, 0, nullptr);
}

#include "sfunction_template.inc"
