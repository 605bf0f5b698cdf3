// The S-function of the external RAM block: up to five write interfaces and
// up to five read interfaces on one memory model (offchip_ram_model.h), with
// bursts, wait flags and read answers after a fixed latency. Data widths up
// to 32 bits travel as doubles; 64 and 128 bits as unsigned fixed-point
// values, moved through four 32-bit regions.
//
// Parameters: write interfaces, read interfaces, data width, address width,
// wait states per write, maximum latency, size, offset. Inputs, write
// interfaces first: data, address, enable, burst count (4 per write
// interface); address, enable, burst count (3 per read interface). Outputs:
// one wait flag per write interface, then data, valid and flag per read
// interface. No input feeds through: the outputs of a step show the model as
// the update of the step before left it.

#define S_FUNCTION_NAME sOffchipRAM
#define S_FUNCTION_LEVEL 2

#include "fixedpoint.h"
#include "simstruc.h"

#include "sOffchipRAM/offchip_ram_work.h"
#include "sOffchipRAM/ram_sfunction.h"

#include <cstdint>
#include <memory>
#include <type_traits>

#define MDL_CHECK_PARAMETERS
#define MDL_START
#define MDL_UPDATE

using namespace ram_sfunction;

namespace {

constexpr const char* kUnknownTypeAtEnd = "Unknown data type found in mdlTerminate ";

// A burst count input: truncated; 0 and below (and not-a-number) are no
// burst, counts beyond 2^64 - 1 saturate.
uint64_t burstCount(double x) {
  if (!(x >= 1.0)) return 0;
  if (x >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(x);
}

double input(SimStruct* S, int port) { return *static_cast<const real_T*>(ssGetInputPortSignal(S, port)); }

void setOutput(SimStruct* S, int port, double value) { *ssGetOutputPortRealSignal(S, port) = value; }

OffchipRamModel* model(SimStruct* S) { return static_cast<OffchipRamModel*>(ssGetPWorkValue(S, kOffchipModelSlot)); }

// The storage category of input port 0 must be the double or a wide one
// (a block without ports has nothing to check). Reports otherwise.
bool supportedType(SimStruct* S, const char* text) {
  if (ssGetNumInputPorts(S) == 0) return true;
  const int category = ssGetDataTypeStorageContainCat(S, ssGetInputPortDataType(S, 0));
  if (isDoubleCategory(category) || isWideCategory(category)) return true;
  ssSetErrorStatus(S, text);
  return false;
}

// The requests of one step and the model's update.
template <class T, class E> void step(SimStruct* S, sOffchipRAM<T, E>& ram) {
  auto& readBursts = *static_cast<BurstQueues*>(ssGetPWorkValue(S, kOffchipReadBurstSlot));
  auto& writeBursts = *static_cast<BurstQueues*>(ssGetPWorkValue(S, kOffchipWriteBurstSlot));
  const int writes = static_cast<int>(ram.writeInterfaces());
  const int reads = static_cast<int>(ram.readInterfaces());
  const uint32_t stride = ram.wide() ? ram.wordBytes() : 1;
  for (int j = 0; j < writes; ++j) {
    const void* value = ssGetInputPortSignal(S, 4 * j);
    const uint32_t address = addressOf(input(S, 4 * j + 1));
    const bool enable = isSet(input(S, 4 * j + 2));
    const uint64_t count = burstCount(input(S, 4 * j + 3));
    T data{};
    uint8_t bytes[16];
    if constexpr (std::is_same_v<T, double>) {
      data = *static_cast<const real_T*>(value);
    } else {
      readRegions(S, value, ssGetInputPortDataType(S, 4 * j), bytes);
      data = reinterpret_cast<char*>(bytes);
    }
    BurstQueue& burst = writeBursts[static_cast<size_t>(j)];
    // A write burst starts on an empty queue only and advances one beat per
    // step with the enable set; the address input waits meanwhile.
    if (count && burst.empty() && enable) burst.append(address, count, stride);
    if (!burst.empty()) {
      ram.setWrite(data, burst.front(), enable, static_cast<uint32_t>(j));
      if (enable) burst.pop();
    } else {
      ram.setWrite(data, address, enable, static_cast<uint32_t>(j));
    }
  }
  for (int k = 0; k < reads; ++k) {
    const int base = 4 * writes + 3 * k;
    const uint32_t address = addressOf(input(S, base));
    const bool enable = isSet(input(S, base + 1));
    const uint64_t count = burstCount(input(S, base + 2));
    BurstQueue& burst = readBursts[static_cast<size_t>(k)];
    // A read burst reads one address per step whatever the enable shows
    // later; a further burst request lengthens it.
    if (count && enable) burst.append(address, count, stride);
    ReadRequest request{address, enable};
    if (!burst.empty()) {
      request = ReadRequest{burst.front(), true};
      burst.pop();
    }
    ram.queueRead(request, static_cast<uint32_t>(k));
  }
  if (ram.error()) {
    ssSetErrorStatus(S, ram.message());
    return;
  }
  ram.update();
  if (ram.error()) ssSetErrorStatus(S, ram.message());
}

template <class T, class E> void show(SimStruct* S, const sOffchipRAM<T, E>& ram) {
  const int writes = static_cast<int>(ram.writeInterfaces());
  const int reads = static_cast<int>(ram.readInterfaces());
  for (int j = 0; j < writes; ++j) setOutput(S, j, ram.waitFlags()[static_cast<size_t>(j)] ? 1.0 : 0.0);
  for (int k = 0; k < reads; ++k) {
    const ReadResult<T>& result = ram.readResults()[static_cast<size_t>(k)];
    const int port = writes + 3 * k;
    if constexpr (std::is_same_v<T, double>)
      setOutput(S, port, result.data);
    else
      writeRegions(S, ssGetOutputPortSignal(S, port), ssGetOutputPortDataType(S, port),
                   reinterpret_cast<const uint8_t*>(result.data), result.length);
    setOutput(S, port + 1, result.valid ? 1.0 : 0.0);
    setOutput(S, port + 2, result.flag ? 1.0 : 0.0);
  }
}

} // namespace

static void mdlCheckParameters(SimStruct* S) {
  if (const char* text = checkParameters(S, true, kExternalWidthText)) ssSetErrorStatus(S, text);
}

static void mdlInitializeSizes(SimStruct* S) {
  if (!declareAndCheckParameters(S, 8, true, kExternalWidthText)) return;
  ssFxpSetU32BitRegionCompliant(S, 1);
  ssSetNumContStates(S, 0);
  ssSetNumDiscStates(S, 0);
  const int writes = static_cast<int>(readParameter(S, 0).value);
  const int reads = static_cast<int>(readParameter(S, 1).value);
  const uint32_t width = readParameter(S, 2).value;
  if (!ssSetNumInputPorts(S, 4 * writes + 3 * reads)) {
    ssSetErrorStatus(S, kInputPortsText);
    return;
  }
  if (!ssSetNumOutputPorts(S, writes + 3 * reads)) {
    ssSetErrorStatus(S, kOutputPortsText);
    return;
  }
  const DTypeId data = dataPortType(S, width);
  if (data == INVALID_DTYPE_ID) return; // the host has reported why
  auto declareInput = [S](int port, DTypeId type) {
    ssSetInputPortWidth(S, port, 1);
    ssSetInputPortDataType(S, port, type);
    ssSetInputPortDirectFeedThrough(S, port, 0);
    ssSetInputPortRequiredContiguous(S, port, 1);
  };
  auto declareOutput = [S](int port, DTypeId type) {
    ssSetOutputPortWidth(S, port, 1);
    ssSetOutputPortDataType(S, port, type);
  };
  for (int j = 0; j < writes; ++j) {
    declareInput(4 * j, data);
    for (int i = 1; i < 4; ++i) declareInput(4 * j + i, SS_DOUBLE);
    declareOutput(j, SS_DOUBLE);
  }
  for (int k = 0; k < reads; ++k) {
    for (int i = 0; i < 3; ++i) declareInput(4 * writes + 3 * k + i, SS_DOUBLE);
    declareOutput(writes + 3 * k, data);
    declareOutput(writes + 3 * k + 1, SS_DOUBLE);
    declareOutput(writes + 3 * k + 2, SS_DOUBLE);
  }
  declareWork(S, 3);
}

static void mdlInitializeSampleTimes(SimStruct* S) { inheritSampleTime(S); }

static void mdlStart(SimStruct* S) {
  const uint32_t writes = readParameter(S, 0).value, reads = readParameter(S, 1).value;
  const uint32_t width = readParameter(S, 2).value, waitStates = readParameter(S, 4).value;
  const uint32_t latency = readParameter(S, 5).value, size = readParameter(S, 6).value;
  const uint32_t offset = readParameter(S, 7).value;
  // The data ports' types must be those of the width's form. Without a read
  // interface only input port 0 is compared; without any interface nothing.
  if (writes + reads > 0) {
    bool fits = categoryFits(S, ssGetInputPortDataType(S, 0), width);
    if (reads > 0) fits = fits && categoryFits(S, ssGetOutputPortDataType(S, static_cast<int>(writes)), width);
    if (!fits) {
      ssSetErrorStatus(S, kTypeMismatchText);
      return;
    }
  }
  auto* work = new OffchipRamModel;
  ssSetPWorkValue(S, kOffchipModelSlot, work);
  ssSetPWorkValue(S, kOffchipReadBurstSlot, new BurstQueues(reads));
  ssSetPWorkValue(S, kOffchipWriteBurstSlot, new BurstQueues(writes));
  bool error = false;
  const char* message = nullptr;
  if (width <= 32) {
    work->narrow = std::make_unique<sOffchipRAM<double, double>>(writes, reads, width, waitStates, latency, size, offset);
    error = work->narrow->error();
    message = work->narrow->message();
  } else {
    work->wide = std::make_unique<sOffchipRAM<char*, char>>(writes, reads, width, waitStates, latency, size, offset);
    error = work->wide->error();
    message = work->wide->message();
  }
  if (error) ssSetErrorStatus(S, message);
}

static void mdlUpdate(SimStruct* S, int_T tid) {
  (void)tid;
  OffchipRamModel* work = model(S);
  if (!work || !supportedType(S, kUnsupportedTypeText)) return;
  if (work->narrow)
    step(S, *work->narrow);
  else
    step(S, *work->wide);
}

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)tid;
  OffchipRamModel* work = model(S);
  if (!work || !supportedType(S, kUnsupportedTypeText)) return;
  if (work->narrow)
    show(S, *work->narrow);
  else
    show(S, *work->wide);
}

static void mdlTerminate(SimStruct* S) {
  // Everything is released whatever the type; an unexpected one is still
  // reported.
  supportedType(S, kUnknownTypeAtEnd);
  delete model(S);
  delete static_cast<BurstQueues*>(ssGetPWorkValue(S, kOffchipReadBurstSlot));
  delete static_cast<BurstQueues*>(ssGetPWorkValue(S, kOffchipWriteBurstSlot));
  for (int slot = 0; slot < 3; ++slot) ssSetPWorkValue(S, slot, nullptr);
}

#include "sfunction_template.inc"
