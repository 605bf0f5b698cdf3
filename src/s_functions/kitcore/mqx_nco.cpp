/*
 * The NCO block's S-function: checks the block's parameters against the
 * NCO's limits, declares a port layout that depends on the banks, the
 * channels, the ratio of clock to output rate and the optional memory-mapped
 * bus, and drives the NCO model the control block generated for the block
 * through its fields.
 *
 * Parameters (seven): 1 and 2 the output type, 3 the accumulator width, 4
 * the output rate, 5 the frequency table (banks x channels), 6 the bus
 * read/write mode, 7 whether the bus is exposed ("on").
 */
#define S_FUNCTION_NAME mqx_nco
// Sizing turns the parameter values into a port layout and stops at the first value it rejects,
// leaving the reason in a shared error text. The first output call looks up the generated model,
// prepares it and keeps it in PWork[0]; later calls reuse that pointer. With a model at hand, an
// output call copies the inputs into model fields, executes the model, steps its testbench and
// copies the results out. Sizing derives the port numbers from the parameters and the output call
// derives them from the model's flags, so both must keep the same port order.
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"
#include "fixedpoint.h"
#include "mex.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "kitcore_common.h"
#include "mqx_common/frontend_utils.h"
#include "mqx_common/ip_models.h"
#include "mqx_common/meridel.h"
#include "mqx_common/messages.h"
#include "mqx_sfunc_common/params.h"
#include "sim_util/sim_util_internal.h"
#include "vorsk/context.h"

#define MDL_SET_DEFAULT_PORT_DATA_TYPES
#define MDL_START

namespace {

// Zero-based parameter indices, so each is one less than the number used in the description above.
enum { kTypeWidth = 0, kTypeFraction = 1, kAccumulator = 2, kRate = 3, kFrequencies = 4, kRWMode = 5, kExpose = 6 };

// The error status must outlive the callback: one process-wide text.
std::string& errorText() {
  static std::string text;
  return text;
}

// The format attribute lets the compiler check the arguments against the format string; positions
// 2 and 3 count the block pointer as argument 1.
void setError(SimStruct* S, const char* format, ...) __attribute__((format(printf, 2, 3)));
void setError(SimStruct* S, const char* format, ...) {
  char buffer[2048];
  va_list arguments;
  va_start(arguments, format);
  // Text beyond 2047 characters is cut off, and the buffer stays terminated. The copy into
  // errorText() is needed because the host keeps the pointer it is given, and this buffer ends
  // with the call.
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  errorText() = buffer;
  ssSetErrorStatus(S, errorText().c_str());
}

// Returns the one-character text "\x01" when the parameter cannot be converted to a string, so
// callers can tell that from a parameter that is an empty string.
std::string textParameter(SimStruct* S, int index) {
  char* text = mxArrayToString(ssGetSFcnParam(S, index));
  std::string result = text ? text : "";
  const bool converted = text != nullptr;
  mxFree(text);
  return converted ? result : std::string("\x01");
}

// The blocks of the root model whose mask type is the advanced blockset's
// block of that kind (MATLAB's bdroot, then find_system); the caller
// destroys the list.
mxArray* findBlocksByMaskType(const char* kind) {
  mxArray* root = nullptr;
  mexCallMATLAB(1, &root, 0, nullptr, "bdroot");
  const std::string maskType = std::string("Ostrel Advanced Blockset ") + kind;
  // All five arguments belong to this function, including the root that bdroot returned, and are
  // destroyed after the search. The result list is separate and passes to the caller.
  mxArray* arguments[5] = {root, mxCreateString("type"), mxCreateString("block"), mxCreateString("MaskType"),
                           mxCreateString(maskType.c_str())};
  mxArray* list = nullptr;
  mexCallMATLAB(1, &list, 5, arguments, "find_system");
  for (mxArray* a : arguments) mxDestroyArray(a);
  return list;
}

// Accepts both shapes a search result can have: a cell array, whose first cell is returned, or a
// plain array, which is returned itself. The result points into the list, so the list must outlive
// its use. An absent or empty list gives null.
const mxArray* firstBlock(const mxArray* list) {
  if (!list || mxGetNumberOfElements(list) == 0) return nullptr;
  return mxIsCell(list) ? mxGetCell(list, 0) : list;
}

// Returns -1 when the model has no such block, which sizing takes as "no clock known" and replaces
// with the output rate. The list is destroyed only after the parameter has been read, since the
// block pointer lies inside it.
double getClockFrequency() {
  mxArray* list = findBlocksByMaskType("Signals Block");
  const mxArray* block = firstBlock(list);
  const double clock = block ? getDoubleParamFromBase(block, "freq", false) : -1.0;
  if (list) mxDestroyArray(list);
  return clock;
}

// Without a control block, or with a width of zero or less, the address port falls back to
// unsigned 16 bits.
DTypeId getAddressTypeId(SimStruct* S) {
  mxArray* list = findBlocksByMaskType("Control Block");
  const mxArray* block = firstBlock(list);
  const int width = block ? getIntParam(block, "addrwidth", false) : 0;
  if (list) mxDestroyArray(list);
  if (width > 0) return registerFixedDataType(S, false, width, 0);
  return SS_UINT16;
}

// An error of the model's cycle: the block's error status, which stops the
// run through the host once the output call returns.
void ncoModelError(CModel*, int, const char* text, void* user) {
  // The user pointer is the block that was passed along with this callback when the model was
  // prepared.
  auto* S = static_cast<SimStruct*>(user);
  setError(S, "Error occured executing model %s, at time %f, error: %s\n", ssGetPath(S), ssGetT(S), text ? text : "");
}

// The contiguous setting is what allows inputByte to read the port through one plain signal
// pointer.
void setInputPort(SimStruct* S, int port, int width, DTypeId type) {
  ssSetInputPortWidth(S, port, width);
  ssSetInputPortDataType(S, port, type);
  ssSetInputPortDirectFeedThrough(S, port, 1);
  ssSetInputPortRequiredContiguous(S, port, 1);
}

void setOutputPort(SimStruct* S, int port, int width, DTypeId type) {
  ssSetOutputPortWidth(S, port, width);
  ssSetOutputPortDataType(S, port, type);
}

std::uint8_t inputByte(SimStruct* S, int port) {
  return *static_cast<const std::uint8_t*>(ssGetInputPortSignal(S, port));
}

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  kitcoreBeginSizes(S);
  ssSetNumSFcnParams(S, 7);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  const char* path = ssGetPath(S);

  const std::string expose = textParameter(S, kExpose);
  SIM_RESTRICT(expose != "\x01", "exposeStr != NULL", nullptr);
  const bool exposed = expose == "on";
  if (g_debug) mexPrintf("exposeBus set to %s\n", exposed ? "true" : "false");
  const std::string rw = textParameter(S, kRWMode);
  SIM_RESTRICT(rw != "\x01", "rwMode != NULL", nullptr);
  if (g_debug) mexPrintf("rwMode set to %s\n", rw.c_str());
  // As used below, mode 1 gives read back, 2 gives writing, 3 gives both, and 4 leaves the bus out
  // even when it is exposed.
  const int mode = GetRWMode(rw.c_str());
  const bool readBack = mode == 1 || mode == 3;
  const bool writeable = mode == 2 || mode == 3;
  const bool bus = exposed && mode != 4;

  const double rate = mxGetScalar(ssGetSFcnParam(S, kRate));
  if (g_debug) mexPrintf("outputRate set to %f\n", rate);
  const mxArray* table = ssGetSFcnParam(S, kFrequencies);
  const double count = static_cast<double>(mxGetNumberOfElements(table));
  if (g_debug) mexPrintf("nFreq set to %f\n", count);
  const mwSize* dims = mxGetDimensions(table);
  // Rows are banks and columns are channels, so a 2 x 3 table means two banks of three channels.
  const int banks = mxGetNumberOfDimensions(table) >= 1 ? static_cast<int>(dims[0]) : 0;
  const int channels = mxGetNumberOfDimensions(table) >= 2 ? static_cast<int>(dims[1]) : 1;
  if (banks < 1) {
    setError(S, "The number of banks must be greater than 0.\n");
    return;
  }
  // The bank selection port exists only with more than one bank, on both sides. It takes index 4,
  // which moves the first bus port from 4 to 5.
  const int baseInputs = banks > 1 ? 5 : 4;
  const int baseOutputs = banks > 1 ? 5 : 4;
  if (bus) SIM_RESTRICT(readBack || writeable, "readback || writeable", nullptr);
  // The address input comes with any bus, data and write enable come with writing, and the read
  // strobe comes with read back. Four banks with a read and write bus give 5 + 1 + 2 + 1 = 9
  // inputs and 5 + 2 = 7 outputs.
  const int inputs = baseInputs + (bus ? 1 + (writeable ? 2 : 0) + (readBack ? 1 : 0) : 0);
  const int outputs = baseOutputs + (bus && readBack ? 2 : 0);
  // A plain matrix always passes. A table with further dimensions does not: 2 x 3 x 2 holds 12
  // frequencies, while banks times channels is 6.
  if (count != static_cast<double>(banks) * channels) {
    setError(S, "In NCO '%s' the total number of frequencies must be equal to (numChannels * numBanks)", path);
    return;
  }
  if (!ssSetNumInputPorts(S, inputs)) return;

  double clock = getClockFrequency();
  // With no usable clock the ratio becomes exactly 1, so the block is sized as if it produced an
  // output on every clock cycle.
  if (!(clock > 0)) clock = rate;
  // Has to come before the division below.
  if (rate <= 0) {
    setError(S, "The output rate (%f) must be greater than zero.", rate);
    return;
  }
  const double f = clock / rate;
  // Rounding lets a ratio just below 1 through the next test: clock 60 and rate 100 give f = 0.6
  // and h = 1. The integer test after it then rejects the block, because 1 and 0.6 differ by 0.4.
  const int h = static_cast<int>(std::round(f));
  if (h < 1) {
    setError(S,
             "The NCO '%s' has a output sample rate (%f)that is greater than the clock rate (%f).\n"
             "Only sample rates less than the clock rate are supported.",
             path, rate, clock);
    return;
  }
  // The tolerance absorbs rounding in the two rates. Clock 100 and rate 30 give f = 3.333 and h =
  // 3, which is refused.
  if (std::fabs(h - f) > 0.00001) {
    setError(S,
             "The NCO '%s' has a non-integer number of clock cycles (%g) between outputs.\n"
             "Only an integer ratio of (Clock Frequency) / (Output Sample Rate) is supported. Please check that "
             "these two parameters are defined to sufficient precision such that this ratio is an integer.",
             path, f);
    return;
  }
  const int a = static_cast<int>(mxGetScalar(ssGetSFcnParam(S, kAccumulator)));
  // Only the upper bound is tested before the accumulator type is registered; the narrower range
  // of 15 to 40 is applied further down, once the output format has been accepted.
  if (a > 64) {
    setError(S,
             "The NCO '%s' has an accumulator bitwidth set greater than 64. (The memory interface supports up to "
             "32-bits and there are maximum of 2 bus-words per accumulator register).",
             path);
    return;
  }
  const DTypeId accumulatorType = registerFixedDataType(S, false, a, 0);
  // The number of parallel values per cycle: channels divided by h, rounded up. Ten channels with
  // h = 4 need (10 + 3) / 4 = 3 values, while three channels with h = 4 need one.
  const int o = std::max(1, (channels + h - 1) / h);
  setInputPort(S, 0, 1, SS_UINT8);
  setInputPort(S, 1, 1, SS_BOOLEAN);
  setInputPort(S, 2, o, accumulatorType);
  setInputPort(S, 3, o, SS_BOOLEAN);
  if (banks > 1) setInputPort(S, 4, 1, SS_UINT8);

  if (!ssSetNumOutputPorts(S, outputs)) return;
  dataType_t type;
  bool readable = true;
  // A format that cannot be read may show up as a false result or as an exception. Both end in the
  // same error text, and the exception does not reach the host.
  try {
    readable = getDataTypeAndScale(S, -1, kTypeWidth, kTypeFraction, type);
  } catch (const OSRLAException&) {
    readable = false;
  }
  if (!readable) {
    setError(S, "The NCO '%s' has an error the in output data format:\n", path);
    return;
  }
  if (!type.isSigned) {
    setError(S, "The NCO '%s' has an unsigned output type. Output must be a signed type.\n", path);
    return;
  }
  if (type.width < 3 || type.width > 28) {
    setError(S, "The NCO '%s' has output type width (%d) which is out of the supported range [3..28].\n", path,
             type.width);
    return;
  }
  if (a < 15 || a > 40) {
    setError(S, "The NCO '%s' Accumumator Bit Width (%d) is out of the supported range [15..40].\n", path, a);
    return;
  }
  const DTypeId outputType = registerFixedDataType(S, true, type.width, type.frac);
  setOutputPort(S, 0, o, outputType);
  setOutputPort(S, 1, o, outputType);
  setOutputPort(S, 2, 1, SS_BOOLEAN);
  setOutputPort(S, 3, 1, SS_UINT8);
  if (banks > 1) setOutputPort(S, 4, 1, SS_UINT8);

  if (bus) {
    const DTypeId busType = registerFixedDataType(S, false, a + 2, 0);
    // The running port number must advance in the same order as in ncoOutputs: write data,
    // address, write enable, read strobe, with the unused ones left out.
    int port = baseInputs;
    if (writeable) setInputPort(S, port++, 1, busType);
    setInputPort(S, port++, 1, getAddressTypeId(S));
    if (writeable) setInputPort(S, port++, 1, SS_BOOLEAN);
    if (readBack) setInputPort(S, port++, 1, SS_BOOLEAN);
    if (readBack) {
      setOutputPort(S, baseOutputs, 1, SS_BOOLEAN);
      setOutputPort(S, baseOutputs + 1, 1, busType);
    }
  }
  // Reached only when every check has passed; the early returns above skip it.
  kitcoreEndSizes(S, 0);
}

static void mdlInitializeSampleTimes(SimStruct* S) { kitcoreInitializeSampleTimes(S); }
static void mdlSetDefaultPortDataTypes(SimStruct* S) { checkPortDataTypesKnown(S); }
// An empty slot tells the first output call of the run to look up and prepare the model.
static void mdlStart(SimStruct* S) { ssGetPWork(S)[0] = nullptr; }

static void ncoOutputs(SimStruct* S, int_T tid) {
  // Not used by name again: the local object holds the context until the function returns, so it
  // covers all model calls below.
  const std::unique_ptr<vorsk::ContextMgr> context = borrowRootContext(S);
  auto* model = static_cast<CNCO*>(ssGetPWork(S)[0]);
  if (!model) {
    CModel* found = lookupBlockModel(S, ssGetPath(S));
    if (!found) return;
    // The stored model may be of another class, so the cast is checked before the pointer is kept.
    // Later calls rely on that check and cast without testing.
    model = dynamic_cast<CNCO*>(found);
    if (!model) {
      ssSetErrorStatus(S, "The model stored for this NCO block is not an NCO model.");
      return;
    }
    ssGetPWork(S)[0] = model;
    kitcoreWriteBenchIfAsked(model);
    if (model->GetOptions().logToFile) model->OpenLog();
    // Set before Reset, so that the callback is already in place for everything the model does
    // from there on.
    model->setErrorCallback(ncoModelError, S);
    model->Reset();
  }

  const int o = model->valuesPerCycle;
  model->validIn = (inputByte(S, 1) & 1u) != 0;
  model->channelIn = inputByte(S, 0);
  setInput(S, 2, model->phaseIn.data(), o);
  setInput(S, 3, model->syncIn.data(), o);
  const bool banks = model->numBanks > 1;
  if (banks) setInput(S, 4, &model->bankIn, 1);

  const int firstBus = banks ? 5 : 4;
  // These flags repeat the sizing decision at run time. If they differed from the parameters, the
  // port numbers below would point at the wrong signals.
  if (model->exposeBus && (model->readBack || model->writeable)) {
    MeridelMMPortValues record{};
    int port = firstBus;
    if (model->writeable) setInput(S, port++, &record.writeData, 1);
    std::int64_t address = 0;
    setInput(S, port++, &address, 1);
    // Keeps the low 16 bits and stores them in a signed field, so 0x12345 becomes 0x2345 and
    // 0x8000 becomes -32768.
    record.address = static_cast<std::int16_t>(static_cast<std::uint16_t>(address & 0xffff));
    if (model->writeable) record.write = inputByte(S, port++);
    if (model->readBack) record.read = inputByte(S, port++);
    model->setMeridelInputValues(record);
  }
  // All input fields, the bus record included, must be filled by now.
  model->Execute();
  const int firstBusOutput = banks ? 5 : 4;
  if (model->exposeBus && model->readBack) {
    const MeridelMMPortValues& answer = model->readMeridelValues();
    *static_cast<std::uint8_t*>(ssGetOutputPortSignal(S, firstBusOutput)) = answer.readDataValid;
    setOutput(S, firstBusOutput + 1, &answer.readData, 1);
  }
  model->StepTestbench();
  setOutput(S, 0, model->sinOut.data(), o);
  setOutput(S, 1, model->cosOut.data(), o);
  // The error callback may have set the status during the calls above; these two ports are then
  // left unwritten.
  if (!ssGetErrorStatus(S)) {
    *static_cast<std::uint8_t*>(ssGetOutputPortSignal(S, 2)) = model->validOut ? 1 : 0;
    *static_cast<std::uint8_t*>(ssGetOutputPortSignal(S, 3)) = model->channelOut;
  }
  if (banks) setOutput(S, 4, &model->bankOut, 1);
  // A task id of -2 asks for the outputs without publishing the latency.
  if (tid != -2) publishLatency(S, model, tid);
}

static void mdlOutputs(SimStruct* S, int_T tid) { ncoOutputs(S, tid); }

static void mdlTerminate(SimStruct* S) {
  const std::unique_ptr<vorsk::ContextMgr> context = borrowRootContext(S);
  // The slot is empty when the run ended before a model was found. The model was looked up and not
  // created here, so its files are closed but it is not deleted.
  if (auto* model = static_cast<CModel*>(ssGetPWork(S)[0])) {
    model->CloseLog();
    model->CloseTestbenchHandles();
  }
}

#include "sfunction_template.inc"
