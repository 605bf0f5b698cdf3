/*
 * The scale block's S-function: declares the block's ports (the output type
 * from the output format and the multiplication factor), and drives the
 * scale model the control block generated for the block, through its
 * execution model when it has one, else through its word buffers.
 *
 * Parameters (six): 1 and 2 the output format, 4 the multiplication factor,
 * 6 the shifts (their count is the select input's range); 3 and 5 are not
 * read here.
 */
#define S_FUNCTION_NAME mqx_scale
// Sizing runs under a temporary exception handler and fixes all types except that of the data
// input, whose type and width arrive later through the propagation callbacks. The first output
// call finds the generated model, opens its log and keeps it in PWork[0]. From then on each call
// moves one set of samples through the model by one of two paths, and both leave the valid flag
// and channel in model fields that are written to the ports at the end. The execution-model path
// shares one scratch vector among all scale blocks, so nothing may be kept in it between calls.
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"
#include "fixedpoint.h"
#include "mex.h"

#include <cmath>
#include <memory>

#include "kitcore_common.h"
#include "mqx_common/ip_models.h"
#include "mqx_common/messages.h"
#include "simulation/amath.h"
#include "simulation/execution_model.h"
#include "vorsk/context.h"

using simulation::bitsForValue;
using simulation::SINT;

#define MDL_SET_INPUT_PORT_DATA_TYPE
#define MDL_SET_OUTPUT_PORT_DATA_TYPE
#define MDL_SET_DEFAULT_PORT_DATA_TYPES
#define MDL_START
#define MDL_SET_INPUT_PORT_DIMENSION_INFO

namespace {

enum { kOutputTypeWidth = 0, kOutputTypeFraction = 1, kMultFactor = 3, kShifts = 5, kParameterCount = 6 };

// The select input must hold 0 to count - 1, hence the subtraction. One shift would need no bits
// at all, but a port type needs at least one, so the result is never below 1.
int selectWidthFor(int count) {
  const int bits = static_cast<int>(bitsForValue(count - 1));
  return bits < 1 ? 1 : bits;
}

// The process-wide scratch values of the execution-model path.
simulation::WideTypedFormatVector& scratch() {
  static simulation::WideTypedFormatVector values;
  return values;
}

std::int32_t computeShiftFactor(SimStruct* S) {
  const double m = mxGetScalar(ssGetSFcnParam(S, kMultFactor));
  if (g_debug) mexPrintf("multFactor:%f\n", m);
  std::int32_t s;
  if (std::fabs(m - 1.0) < 0.001)
    s = 0;
  else if (m > 1.0)
    s = static_cast<std::int32_t>(bitsForValue(static_cast<SINT>(m + 0.5))) - 1;
  else
    s = 1 - static_cast<std::int32_t>(bitsForValue(static_cast<SINT>(1.0 / m + 0.5)));
  if (g_debug) mexPrintf("shiftFactor:%d\n", s);
  return s;
}

void readValidAndChannel(SimStruct* S, int validPort, int channelPort, bool& valid, std::int32_t& channel) {
  // Through the element pointers: neither input is declared contiguous.
  const auto* v = static_cast<const std::uint8_t*>(ssGetInputPortSignalPtrs(S, validPort)[0]);
  const auto* c = static_cast<const std::uint8_t*>(ssGetInputPortSignalPtrs(S, channelPort)[0]);
  // Only the lowest bit of the byte counts as the valid flag.
  valid = (v[0] & 1u) != 0;
  channel = c[0];
}

void sizes(SimStruct* S) {
  kitcoreBeginSizes(S);
  ssSetNumSFcnParams(S, kParameterCount);
  // On a count mismatch the host reports the error itself, and the parameters must not be read.
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;

  if (!ssSetNumInputPorts(S, 4)) return;
  const int K = static_cast<int>(mxGetNumberOfElements(ssGetSFcnParam(S, kShifts)));
  ssSetInputPortWidth(S, 0, DYNAMICALLY_SIZED);
  ssSetInputPortDataType(S, 0, DYNAMICALLY_TYPED);
  ssSetInputPortRequiredContiguous(S, 0, 1);
  ssSetInputPortWidth(S, 1, 1);
  ssSetInputPortDataType(S, 1, SS_BOOLEAN);
  ssSetInputPortWidth(S, 2, 1);
  ssSetInputPortDataType(S, 2, SS_UINT8);
  ssSetInputPortWidth(S, 3, 1);
  ssSetInputPortDataType(S, 3, registerFixedDataType(S, false, selectWidthFor(K), 0));
  // Ports 0 and 3 are declared contiguous and ports 1 and 2 are not, which is why the latter are
  // read through element pointers.
  ssSetInputPortRequiredContiguous(S, 3, 1);
  for (int p = 0; p < 4; ++p) ssSetInputPortDirectFeedThrough(S, p, 1);

  if (!ssSetNumOutputPorts(S, 4)) return;
  ssSetOutputPortWidth(S, 0, DYNAMICALLY_SIZED);
  ssSetOutputPortWidth(S, 1, 1);
  ssSetOutputPortDataType(S, 1, SS_BOOLEAN);
  ssSetOutputPortWidth(S, 2, 1);
  ssSetOutputPortDataType(S, 2, SS_UINT8);
  ssSetOutputPortWidth(S, 3, DYNAMICALLY_SIZED);
  ssSetOutputPortDataType(S, 3, SS_BOOLEAN);

  dataType_t format;
  bool readable = true;
  try {
    readable = getDataTypeAndScale(S, -1, kOutputTypeWidth, kOutputTypeFraction, format);
  } catch (const OSRLAException&) {
    readable = false;
  }
  if (!readable) {
    // A stand-by format of 10 bits with 8 fraction bits lets the declarations below finish; the
    // error status still stops the model.
    format = dataType_t();
    format.isSigned = true;
    format.width = 10;
    format.frac = 8;
    ssSetErrorStatus(S, "Error in Output data format\n");
  }
  const int s = computeShiftFactor(S);
  // The factor is applied by moving the binary point, not by changing bits. With 8 fraction bits
  // and s = 2 the port gets 6, so the same word stands for four times the value.
  ssSetOutputPortDataType(S, 0, registerFixedDataType(S, format.isSigned, format.width, format.frac - s));
  kitcoreEndSizes(S, 0);
}

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  OSRLA_loadMessageHandler();
  OSRLAExceptionErrorHandler handler;
  // The handler lives on this stack frame, so the previous one must be restored before returning.
  // Catching the exception below makes sure that line is reached after a failed sizing too.
  OSRLAExceptionErrorHandler* previous = registerExceptionHandler(&handler);
  try {
    sizes(S);
  } catch (const OSRLAException& e) {
    setErrorFromException(S, e);
  }
  restoreExceptionHandler(previous);
}

static void mdlInitializeSampleTimes(SimStruct* S) { kitcoreInitializeSampleTimes(S); }

static void mdlSetInputPortDataType(SimStruct* S, int_T port, DTypeId id) { ssSetInputPortDataType(S, port, id); }
static void mdlSetOutputPortDataType(SimStruct* S, int_T port, DTypeId id) { ssSetOutputPortDataType(S, port, id); }
// The data input's width is the element count of the scaled output and of
// the flags; the scalar inputs take what they are given.
static void mdlSetInputPortDimensionInfo(SimStruct* S, int_T port, const DimsInfo_T* dims) {
  ssSetInputPortDimensionInfo(S, port, dims);
  // Only the data input sets the output widths; ports 1 to 3 have nothing to pass on.
  if (port != 0) return;
  ssSetOutputPortVectorDimension(S, 0, dims->width);
  ssSetOutputPortVectorDimension(S, 3, dims->width);
}

static void mdlSetDefaultPortDataTypes(SimStruct* S) { checkPortDataTypesKnown(S); }

// Clearing the slot makes the first output call look up the model again for the new run.
static void mdlStart(SimStruct* S) { ssGetPWork(S)[0] = nullptr; }

static void mdlOutputs(SimStruct* S, int_T tid) {
  const std::unique_ptr<vorsk::ContextMgr> context = borrowRootContext(S);
  auto* model = static_cast<CScaleBlock*>(ssGetPWork(S)[0]);
  if (!model) {
    CModel* found = lookupBlockModel(S, ssGetPath(S));
    if (!found) return;
    // Checked once, before the pointer is stored; later calls cast the slot without a test.
    model = dynamic_cast<CScaleBlock*>(found);
    if (!model) {
      ssSetErrorStatus(S, "The model stored for this scale block is not a scale model.");
      return;
    }
    ssGetPWork(S)[0] = model;
    kitcoreWriteBenchIfAsked(model);
    model->OpenLog();
    kitcoreBindStorageOrReset(S, model);
  }
  publishLatency(S, model, tid);

  readValidAndChannel(S, 1, 2, model->validIn, model->channelIn);
  const int N = model->numElements;
  if (simulation::ExecutionModel* em = model->GetExecutionModel()) {
    simulation::WideTypedFormatVector& values = scratch();
    // At least one element is kept even with no data elements, because the select value below
    // passes through values[0].
    values.EnsureSize(static_cast<std::size_t>(N > 0 ? N : 1));
    simulation::InOutLocations* inLocs = em->getInOut("xIn");
    setInputWide(S, 0, model->inputWidth, true, &values[0]);
    // One big integer serves as carrier for the valid flag and the channel, in both directions.
    simulation::MPZ word;
    mpz_set_si(word.get(), model->validIn ? 1 : 0);
    em->write(inLocs, 0, word.get());
    mpz_set_si(word.get(), model->channelIn);
    em->write(inLocs, 1, word.get());
    // Input slots are valid, channel, N data values, then select. With N = 4 the data fill slots 2
    // to 5 and select is slot 6.
    for (int i = 0; i < N; ++i)
      em->write(inLocs, static_cast<unsigned>(i + 2), values[static_cast<std::size_t>(i)].m_value);
    // Overwrites the first data value in the scratch vector, so the data must already have been
    // written to the execution model.
    setInputWide(S, 3, selectWidthFor(model->numSelect), false, &values[0]);
    em->write(inLocs, static_cast<unsigned>(N + 2), values[0].m_value);
    em->executeSteps(inLocs);
    simulation::InOutLocations* outLocs = em->getInOut("qOut");
    // The output steps have to run before the results are read.
    em->executeSteps(outLocs);
    em->read(outLocs, 0, word.get());
    model->validOut = mpz_sgn(word.get()) != 0;
    em->read(outLocs, 1, word.get());
    model->channelOut = static_cast<std::int32_t>(mpz_get_si(word.get()));
    // Output slots are valid, channel, N values, then N flags. With N = 4 the values are slots 2
    // to 5 and the flags 6 to 9.
    for (int i = 0; i < N; ++i)
      em->read(outLocs, static_cast<unsigned>(i + 2), values[static_cast<std::size_t>(i)].m_value);
    setOutputWide(S, 0, model->outputWidth, true, &values[0]);
    // Reuses the scratch vector for the flags, which is possible only because the scaled values
    // have already gone to port 0.
    for (int i = 0; i < N; ++i)
      em->read(outLocs, static_cast<unsigned>(N + 2 + i), values[static_cast<std::size_t>(i)].m_value);
    setOutputWide(S, 3, 1, false, &values[0]);
    // Appends this call's values to the stimulus files: input units record the input slots, output
    // units the output slots. Units of another kind, or without an open file, are passed over.
    for (CFuncUnit* unit : model->GetFuncUnits()) {
      auto* io = dynamic_cast<CInOutBase*>(unit);
      if (!io || !io->getStimulusFile()) continue;
      if (io->m_fuType == CFuncUnit::FU_PORTIN) em->writeStimulusRecord(io->getStimulusFile(), inLocs);
      if (io->m_fuType == CFuncUnit::FU_PORTOUT) em->writeStimulusRecord(io->getStimulusFile(), outLocs);
    }
  } else {
    // An empty buffer is passed as a null pointer.
    setInput(S, 0, model->inputWords.empty() ? nullptr : model->inputWords.data(), N);
    setInput(S, 3, model->selectWord.data(), 1);
    model->Execute();
    model->StepTestbench();
    model->Trace(false);
    setOutput(S, 0, model->outputWords.data(), N);
    setOutput(S, 3, model->flagWords.data(), N);
  }
  // After an error the valid and channel ports stay unwritten. Otherwise the channel is cut to its
  // low 8 bits to fit the port, so 300 would appear as 44.
  if (ssGetErrorStatus(S)) return;
  *static_cast<std::uint8_t*>(ssGetOutputPortSignal(S, 1)) = model->validOut ? 1 : 0;
  *static_cast<std::uint8_t*>(ssGetOutputPortSignal(S, 2)) = static_cast<std::uint8_t>(model->channelOut & 0xff);
}

static void mdlTerminate(SimStruct* S) {
  const std::unique_ptr<vorsk::ContextMgr> context = borrowRootContext(S);
  if (auto* model = static_cast<CModel*>(ssGetPWork(S)[0])) {
    model->CloseLog();
    model->CloseTestbenchHandles();
  }
  // The model is not deleted, since it was only looked up; clearing the slot drops the reference
  // to it.
  ssGetPWork(S)[0] = nullptr;
}

#include "sfunction_template.inc"
