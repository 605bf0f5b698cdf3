/*
 * The control block's S-function. Size initialisation creates the process's
 * kit context (when it has none), reads the design parameters into the
 * control object and hangs the model cache on the root model; the start
 * runs the generation flow; the outputs at time 0 publish the sample delays
 * that generation grew; termination writes the simulation-output list and
 * frees what the control block owns.
 *
 * One kit context serves every model of the process. Each model cache holds
 * it; the context goes when the last cache goes, so that a model that is
 * still open keeps a live context when another one terminates.
 *
 * Parameters (25): 6 (on/off) the switch of simulation results written to
 * file, 24 (on/off) reinterpreting casts of multiplications; the others are
 * read by the blocks' masks.
 */
#define S_FUNCTION_NAME mqx_control
#define S_FUNCTION_LEVEL 2

#include "simstruc.h"
#include "fixedpoint.h"
#include "mex.h"

#include <cstring>
#include <string>

#include "control_flow.h"
#include "model_cache.h"
#include "mqx_common/frontend_utils.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/options.h"
#include "mqx_control.h"
#include "mqx_sfunc_common/control.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/sim_parameters.h"
#include "parameters/param_keys.h"
#include "device/device.h"
#include "sim_util/sim_util.h"
#include "util/zarn_assert.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"
#include "vorsk/signal.h"

#define MDL_SET_INPUT_PORT_DATA_TYPE
#define MDL_START

namespace {

enum { kParameterCount = 25, kSimResultsToFile = 5, kReinterpretCastMult = 23 };

// The process's kit context and the number of model caches that hold it.
vorsk::Context* g_context = nullptr;
int g_cachesHoldingContext = 0;

// The last error text of a size initialisation: the host keeps the pointer.
std::string& sizesErrorText() {
  static std::string text;
  return text;
}

bool lookupFloatPrecision(const char* name, int& exponentWidth, int& fractionWidth) {
  const simulation::VarFloatType* precision = PFloatPrecisionDict::lookupName(name);
  if (!precision) return false;
  exponentWidth = precision->getWE();
  fractionWidth = precision->getWF();
  return true;
}

// A dialog switch: a text of at most 29 characters that is exactly "on".
bool dialogSwitch(SimStruct* S, int index) {
  const mxArray* value = ssGetSFcnParam(S, index);
  char text[30];
  if (!value || !mxIsChar(value) || mxGetString(value, text, sizeof text) != 0) return false;
  return std::strcmp(text, "on") == 0;
}

bool isTrue(const vorsk::PureValueRef& value) {
  return value.valid() && value.get_ptr() == vorsk::A_TRUE.get(vorsk::ContextMgr::get()).get_ptr();
}

double doubleOr(const vorsk::PureValueRef& value, double otherwise) {
  auto* number = dynamic_cast<const vorsk::NumberValue*>(value.get_ptr());
  return number ? number->toDouble() : otherwise;
}

// An integer design parameter, or the error status naming it with its kit
// text.
bool readInteger(SimStruct* S, const vorsk::PureValueRef& value, const std::string& label, const std::string& group,
                 const std::string& name, int& out) {
  if (auto* number = dynamic_cast<const vorsk::NumberValue*>(value.get_ptr())) {
    out = number->toInt();
    return true;
  }
  sizesErrorText() = "Illegal value for " + label + " (" + designParameterText(group, name) + "), expected an integer";
  ssSetErrorStatus(S, sizesErrorText().c_str());
  return false;
}

} // namespace

static void mdlInitializeSizes(SimStruct* S) {
  if (!g_context) g_context = vorsk::Context::create();
  vorsk::ContextMgr scope(g_context);
  SimParameters::resetInstance();

  // Until the sizes are declared, a failure still terminates the block: the
  // kit context may be new.
  ssSetOptions(S, SS_OPTION_CALL_TERMINATE_ON_EXIT);
  ssFxpSetU32BitRegionCompliant(S, 1);
  if (g_debug) mexPrintf("mdlInitializeSizes(%p)\n", static_cast<void*>(S));

  PFloatPrecisionDict::initialize(S);
  TPrimBlock::setFloatPrecisionLookupFunction(lookupFloatPrecision);
  (void)newGeneration();

  ssSetNumSFcnParams(S, kParameterCount);
  if (ssGetNumSFcnParams(S) != ssGetSFcnParamsCount(S)) return;
  if (!ssSetNumInputPorts(S, 0)) return;
  if (!ssSetNumOutputPorts(S, 0)) return;

  SimParameters& params = SimParameters::getInstance();
  vorsk::ParameterGroup bus = params.getParameterGroup(param::MERIDELMMSLAVE, param::DEFAULT_ID);
  const bool generateHardware = isTrue(params.getParam(param::GENERATE_HARDWARE));
  const bool createTestbenches = isTrue(params.getParam(param::CREATE_ATBS));
  const bool simResultsToFile = dialogSwitch(S, kSimResultsToFile);

  // Every number is checked before anything is allocated.
  int addressWidth = 0, dataWidth = 0;
  if (!readInteger(S, bus[param::MDMM_ADDR_WIDTH], "Address Width", param::MERIDELMMSLAVE, param::MDMM_ADDR_WIDTH,
                   addressWidth))
    return;
  if (!readInteger(S, bus[param::MDMM_DATA_WIDTH], "Data Width", param::MERIDELMMSLAVE, param::MDMM_DATA_WIDTH,
                   dataWidth))
    return;
  const vorsk::PureValueRef endian = bus[param::MDMM_BUS_ENDIAN];
  const bool bigEndian =
      endian.valid() && endian.get_ptr() == vorsk::StringValue::get("Big Endian", vorsk::ContextMgr::get()).get_ptr();
  int thresholds[4] = {0, 0, 0, 0};
  const std::string* thresholdKeys[4] = {&param::REGISTER_RAM_THRESHOLD, &param::DUALMEM_SMALL_MEDIUM_THRESHOLD,
                                         &param::DUALMEM_MEDIUM_LARGE_THRESHOLD, &param::MULTIPLIER_LOGIC_DSP_THRESHOLD};
  for (int i = 0; i < 4; ++i)
    if (!readInteger(S, params.getParam(*thresholdKeys[i]), *thresholdKeys[i], "", *thresholdKeys[i], thresholds[i]))
      return;
  const bool errorOnChannelMismatch = isTrue(params.getParam(param::ERROR_ON_CHAN_MISMATCH));
  const bool errorOnGpioMismatch = isTrue(params.getParam(param::ERROR_ON_GPIO_MISMATCH));
  const bool importResults = isTrue(params.getParam(param::IMPORT_MODELSIM_RESULTS));
  const double tolerance = doubleOr(params.getParam(param::FLOAT_MISMATCH_TOLERANCE), -1.0);
  const double zeroTolerance = doubleOr(params.getParam(param::FLOAT_MISMATCH_ZERO_TOLERANCE), -1.0);

  // A sizes-only call (a dialog applied) makes nothing that a termination
  // would have to free: it declares the block's sizes and stops.
  if (ssGetSimMode(S) == SS_SIMMODE_SIZES_CALL_ONLY) {
    ssSetNumSampleTimes(S, 1);
    ssSetNumPWork(S, 1);
    ssSetOptions(S, 0);
    return;
  }

  const char* path = ssGetPath(S);
  // The benches of library models read the word files that their blocks
  // write while the host runs (the only records this host makes).
  auto* options = new CModelOptions(false);
  options->unitStimulusFiles = true;
  auto* control = new CControl(options, path, generateHardware, createTestbenches, addressWidth,
                               dataWidth, "", bigEndian, thresholds[0], thresholds[1], thresholds[2], thresholds[3],
                               errorOnChannelMismatch, errorOnGpioMismatch, importResults, tolerance, zeroTolerance);
  control->m_simResultsToFile = simResultsToFile;
  control->m_cycleAccurate = isTrue(params.getParam(param::CYCLE_ACCURATE));
  control->setReinterpretCastMult(dialogSwitch(S, kReinterpretCastMult));
  setModelLibraryAndHelp(control, path);

  if (ssGetSimMode(S) == SS_SIMMODE_NORMAL) {
    // A temporary of the host, valid during the callback.
    if (const mxArray* stopTime = resolveBeyondChar(ssGetModelName(ssGetRootSS(S)), "StopTime"))
      control->m_stopTime = mxGetScalar(stopTime);
  }

  SimStruct* root = ssGetRootSS(S);
  auto* cache = static_cast<CModelCache*>(ssGetUserData(root));
  if (!cache) {
    cache = new CModelCache(g_context);
    ssSetUserData(root, cache);
    ++g_cachesHoldingContext;
  }
  cache->registerModel(path, control);

  ssSetNumSampleTimes(S, 1);
  ssSetNumPWork(S, 1);
  // The cache hangs on the root model: a compile that fails after this
  // (another block's type error) terminates the block, which frees it.
  ssSetOptions(S, SS_OPTION_CALL_TERMINATE_ON_EXIT);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
  ssSetSampleTime(S, 0, INHERITED_SAMPLE_TIME);
  ssSetOffsetTime(S, 0, 0.0);
  ssSetBlockFlags(S, (ssGetBlockFlags(S) & ~0x1000u) | 0x800u);
}

static void mdlSetInputPortDataType(SimStruct* S, int_T port, DTypeId id) {
  (void)port;
  (void)id;
  if (g_debug) mexPrintf("mdlSetInputPortDataType(%p)\n", static_cast<void*>(S));
}

static void mdlStart(SimStruct* S) { guardedStart(S); }

static void mdlOutputs(SimStruct* S, int_T tid) {
  (void)tid;
  runGuarded(S, publishAugmentedSampleDelays);
}

static void terminateBody(SimStruct* S) {
  if (releaseModelCache(S) && g_cachesHoldingContext > 0) --g_cachesHoldingContext;
  if (g_context && g_cachesHoldingContext == 0) {
    {
      // The signals the dispatched models made live in this context.
      vorsk::ContextMgr scope(g_context);
      SignalManager::clearCreatedSignals();
    }
    delete g_context;
    g_context = nullptr;
  }
  osrla_close_log_file();
  device::deviceFactory.ClearDevices();
}

static void mdlTerminate(SimStruct* S) { runGuarded(S, terminateBody); }

#include "sfunction_template.inc"
