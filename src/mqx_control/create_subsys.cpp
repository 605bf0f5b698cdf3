// Nodes of the blocks that configure a whole design or one subsystem: For
// Loop, Device, Threshold, Signals, Run All Testbenches, ALU Folding, the
// Ignored Block and the streaming-interface markers.

#include <cstdio>
#include <memory>
#include <string>

#include "create_blocks.h"
#include "device/device.h"
#include "mex.h"
#include "mqx_common/messages.h"
#include "mqx_sfunc_common/design_blocks.h"
#include "mqx_sfunc_common/params.h"
#include "mqx_sfunc_common/prim_blocks.h"
#include "mqx_sfunc_common/sim_parameters.h"
#include "parameters/param_keys.h"
#include "simulation/amath.h"
#include "util/feature_map.h"
#include "util/zarn_assert.h"
#include "vorsk/context.h"
#include "vorsk/corevalues.h"
#include "vorsk/key_constants.h"

namespace {

using mqx::control::restrictTo;

// Design parameter values: a number, a text, or the kit's true.
double numberOf(const vorsk::PureValueRef& value) {
  auto* number = dynamic_cast<const vorsk::NumberValue*>(value.get_ptr());
  return number ? number->toDouble() : 0.0;
}

std::string textOf(const vorsk::PureValueRef& value) {
  auto* text = dynamic_cast<const vorsk::StringValue*>(value.get_ptr());
  return text ? text->getString() : std::string();
}

bool isTrue(const vorsk::PureValueRef& value) {
  return value.valid() && value.get_ptr() == vorsk::A_TRUE.get_ptr();
}

// The kit's text form of a value ("" for none).
std::string kitText(const vorsk::PureValueRef& value) { return value.valid() ? value->toString() : std::string(); }

std::string seventeenDigits(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

TBlock* createStreamingMarker(TBlockFactory* f, int interfaceType) {
  char description[1024];
  const char* text = getStringParam(f->block, "Description", description, sizeof description, false);
  return new TSubSystemBlock(f->name, f->control, f->path, f->parent, f->hasEnable, interfaceType, text);
}

} // namespace

TBlock* createPrimForLoopBlock(TBlockFactory* f) {
  auto* node = new TPrimForLoopBlock(f->name, f->control, f->path, f->libraryRef, f->parent);
  // The node is not in the tree yet: an error below must not lose it.
  std::unique_ptr<TPrimForLoopBlock> guard(node);
  char buffer[256];
  const char* data = getStringParam(f->block, "looptest", buffer, sizeof buffer, false);
  restrictTo(data != nullptr, "data != 0");
  const char* const tests[] = {"<", "<=", ">", ">="};
  int test = -1;
  for (int i = 0; i < 4 && test < 0; ++i)
    if (util::caseInsensitiveEquals(data, tests[i])) test = i;
  if (test < 0) OSRLA_showErrorMessage("UNKNOWN_LOOP_TEST", {{"block", f->path}, {"testvalue", data}});
  node->setLoopTest(test);
  return guard.release();
}

TBlock* createDeviceBlock(TBlockFactory* f) {
  vorsk::ParameterGroup group = SimParameters::getInstance().getParameterGroup(param::DEVICE, param::DEFAULT_ID);
  const std::string family = textOf(group[param::DEVICE_FAMILY]);
  const std::string member = textOf(group[param::DEVICE_MEMBER]);
  const std::string part = textOf(group[param::DEVICE_PART]);
  const std::string speedGrade = textOf(group[param::DEVICE_SPEED_GRADE]);
  const bool noMemInit = isTrue(group[param::DEVICE_TINDAL_10_NO_MEM_INIT]);
  device::Device* d = device::deviceFactory.GetDevice(family, member, speedGrade, part, true);
  // An unknown device is the user's setting, not a fault of the program:
  // when the device factory's message interface returns from its report, a
  // keyed error names the device instead of ending the process.
  if (!d)
    OSRLA_showErrorMessage("DEVICE_UNKNOWN", {{"block", f->path},
                                              {"family", family},
                                              {"member", member},
                                              {"speedgrade", speedGrade},
                                              {"part", part}});
  std::string parent;
  const char* base = TBlock::getBaseName(f->path);
  restrictTo(base != f->path, "slashPos != std::string::npos");
  parent.assign(f->path, static_cast<size_t>(base - f->path) - 1);
  auto* node = new TDeviceBlock(f->name, f->control, f->path, d, f->parent);
  f->context->devices.push_back(d);
  d->setInitialiseMemories(!noMemInit);
  f->context->deviceSubsystemPaths.push_back(parent);
  return node;
}

TBlock* createThresholdBlock(TBlockFactory* f) {
  const double margin = getDoubleParam(f->block, "margin", false);
  const int delayRegOrRam = static_cast<int>(getDoubleParam(f->block, "delayRegOrRAMThresholdBits", false));
  const int medium = static_cast<int>(getDoubleParam(f->block, "mediumDualMemThresholdBits", false));
  const int large = static_cast<int>(getDoubleParam(f->block, "largeDualMemThresholdBits", false));
  const int hardMult = static_cast<int>(getDoubleParam(f->block, "hardMultiplierThresholdLuts", false));
  const bool karatsuba = getStringParam(f->block, "complexMultKaratsuba", false) == "on";
  return new TThresholdBlock(f->name, f->control, f->path, margin, delayRegOrRam, medium, large, hardMult, karatsuba,
                             f->parent);
}

TBlock* createSignalsBlock(TBlockFactory* f) {
  SimParameters& p = SimParameters::getInstance();
  const std::string clockName = textOf(p[param::CLOCK_NAME]);
  const vorsk::PureValueRef clockValue = p[param::CLOCK_FREQUENCY];
  const double clock = numberOf(clockValue);
  if (clock <= 0) OSRLA_showErrorMessage("SYS_CLOCK_NOT_VALID", {{"sysfreq", kitText(clockValue)}});
  if (clock > 2000) OSRLA_showErrorMessage("CLOCK_RATE_TOO_HIGH");
  const double margin = numberOf(p[param::CLOCK_MARGIN]);
  const std::string resetName = textOf(p[param::RESET_NAME]);
  const vorsk::PureValueRef resetActive = p[param::RESET_ACTIVE];
  const bool activeHigh =
      resetActive.valid() &&
      resetActive.get_ptr() == vorsk::PureValueRef(vorsk::StringValue::get("High", vorsk::ContextMgr::get())).get_ptr();

  vorsk::ParameterGroup bus = p.getParameterGroup(param::MERIDELMMSLAVE, param::DEFAULT_ID);
  if (isTrue(bus[param::MDMM_SEPARATE_BUS_CLK]) && isTrue(bus[param::MDMM_BUS_IS_SYNCHRONOUS])) {
    const vorsk::PureValueRef busValue = bus[param::MDMM_BUS_CLK_FREQ];
    const double busClock = numberOf(busValue);
    if (busClock <= 0) OSRLA_showErrorMessage("BUS_CLOCK_NOT_VALID", {{"busfreq", kitText(busValue)}});
    int num = 0, den = 1;
    simulation::rational(clock / busClock, &num, &den, 1e-8);
    if (den != 1)
      OSRLA_showErrorMessage("BUS_CLOCK_NOT_SYNCHRONOUS",
                             {{"sysfreq", seventeenDigits(clock)}, {"busfreq", seventeenDigits(busClock)}});
  }
  if (g_debug) mexPrintf("Signals:%s clk=%s, rst=%s\n", f->path, clockName.c_str(), resetName.c_str());
  ++f->context->signalsBlockCount;
  return new TSignalsBlock(f->name, f->control, f->path, clockName.c_str(), clock, margin, resetName.c_str(),
                           activeHigh ? 1 : 0, f->parent);
}

TBlock* createTestbenchBlock(TBlockFactory* f) {
  OSRLA_showWarningMessage("RUN_ALL_ATBS_DEPRECATED", {{"blockname", f->name}});
  const bool exportDeviceOutput = getBoolParamNoEval(f->block, "exportDeviceOutput", false);
  const bool warnOnGPIOMismatch = getBoolParamNoEval(f->block, "warnOnGPIOMismatch", false);
  const bool warnOnChanMismatch = getBoolParamNoEval(f->block, "warnOnChanMismatch", false);
  return new TTestbenchBlock(f->name, f->control, f->path, warnOnChanMismatch, warnOnGPIOMismatch, exportDeviceOutput,
                             f->parent);
}

TBlock* createFoldingBlock(TBlockFactory* f) {
  const bool simRate = getStringParam(f->block, "simRate", false) == "Data rate";
  const std::string genModelFileName = getStringParam(f->block, "genModelFileName", false);
  const std::string outputFormat = getStringParam(f->block, "outputFormat", false);
  const std::string inputFormat = getStringParam(f->block, "inputFormat", false);
  const bool hasIdleState = getBoolParamNoEval(f->block, "hasIdleState", false);
  const bool originalRate = getBoolParamNoEval(f->block, "originalRate", false);
  const bool latchOutputs = getBoolParamNoEval(f->block, "latchOutputs", false);
  const double maxLatency = getDoubleParam(f->block, "maxLatency", false);
  const double numChannels = getDoubleParam(f->block, "numChannels", false);
  const double sampleRate = getDoubleParam(f->block, "sampleRate", false);
  return new TFoldingBlock(f->name, f->control, f->path, f->parent, sampleRate, numChannels, maxLatency, inputFormat,
                           outputFormat, latchOutputs, originalRate, genModelFileName.c_str(), hasIdleState, simRate);
}

TBlock* createIgnoredBlock(TBlockFactory* f) {
  auto* node = new TSubSystemBlock(f->name, f->control, f->path, f->parent, false, 0, nullptr);
  node->m_ignore = true;
  return node;
}

TBlock* createMeridelStreamingInput(TBlockFactory* f) { return createStreamingMarker(f, MERIDEL_INTERFACE_INPUT); }

TBlock* createMeridelStreamingOutput(TBlockFactory* f) { return createStreamingMarker(f, MERIDEL_INTERFACE_OUTPUT); }
