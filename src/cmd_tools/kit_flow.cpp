// The design-kit flow of the core generator: its options, the operator
// from the typed table, the run records and the kit-flow generator.

#include "cmd_tools/kit_flow.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "cmd_tools/classic_flow.h"
#include "cmd_tools/command_text.h"
#include "cmd_tools/kit_flow_operators.h"
#include "cmd_tools/kit_flow_records.h"
#include "cmd_tools/system_generator_vorsk.h"
#include "cmd_tools/test_vector_driver.h"
#include "mqx_common/messages.h"
#include "nomora/framework/core_makeup.h"
#include "util/feature_map.h"
#include "vorsk/context.h"

namespace {

bool present(const Options& args, const std::string& option) {
  return std::any_of(args.begin(), args.end(), [&](const char* a) { return option == a; });
}

// The value of an option that takes a whole number, refused as the classic
// flow refuses it.
int integerOption(const Options& args, const std::string& option) {
  return commandLineInteger(optionValue(args, option, ""), "option '" + option + "'");
}

// Ends the run with one of the flow's stop texts.
[[noreturn]] void stop(const std::string& text) { refuseCommandLine(text + "\n"); }

// Everything a run holds, released at its end in reverse order.
struct KitRun {
  TestingOptions testing;
  PortSpecList inputs;
  PortSpecList outputs;
  ~KitRun() {
    releasePortTypes(inputs);
    releasePortTypes(outputs);
  }
};

int runKitFlow(const Options& argList) {
  Options args = argList;
  KitRun run;
  TestingOptions& t = run.testing;
  t.faithful = true;
  t.errors = {1.0f};
  t.roundType = 0;
  std::string family = "Helvane V", speedGrade = "2";
  int frequencyMHz = 50;
  bool combinational = false, hardFP = false;

  if (present(args, "-testbench")) {
    const int n = integerOption(args, "-testbench");
    if (n <= 0) stop("testbench count needs a positive integer");
    t.testCount = n;
  }
  if (present(args, "-randomTests")) t.randomTests = true;
  if (present(args, "-exhaustiveTests")) t.exhaustiveTests = true;
  if (present(args, "-subnormals")) t.subnormals = integerOption(args, "-subnormals") > 0;
  if (present(args, "-expRange")) {
    const std::vector<std::string> range = optionValues(args, "-expRange", 2, "0");
    t.expMin = commandLineInteger(range[0], "option '-expRange'");
    t.expMax = commandLineInteger(range[1], "option '-expRange'");
    std::printf("        Exponent range eMin=%d eMax=%d\n", t.expMin, t.expMax);
  }
  if (present(args, "-positiveStimuli")) t.positiveStimuli = true;
  if (present(args, "-negativeStimuli")) t.negativeStimuli = true;
  if (present(args, "-target")) {
    family = optionValue(args, "-target", "");
    std::printf("\t The target FPGA is : %s \n", family.c_str());
  }
  if (present(args, "-enableHardFP")) {
    hardFP = integerOption(args, "-enableHardFP") >= 1;
    std::printf("    HardFP is enabled enabling set to %s \n", hardFP ? "true" : "false");
  }
  if (present(args, "-speedgrade")) speedGrade = optionValue(args, "-speedgrade", "");
  if (present(args, "-frequency")) {
    frequencyMHz = integerOption(args, "-frequency");
    if (frequencyMHz < 1) stop("frequency (in MHz) needs a positive integer");
  }
  if (present(args, "-pipelining")) {
    if (integerOption(args, "-pipelining") != 0)
      refuseCommandLine("    The design-kit flow builds only combinatorial designs with -pipelining: give 0\n");
    util::SetFeatureInteger("SchedulerMethod", 0);
    std::printf("    Combinatorial design (debugging) \n");
    combinational = true;
  }
  if (present(args, "-correctRounding")) {
    t.faithful = false;
    t.errors[0] = 0.5f;
  }
  if (present(args, "-faithfulRounding")) {
    t.faithful = true;
    t.errors[0] = 1.0f;
  }
  if (present(args, "-error")) {
    const double e = commandLineReal(optionValue(args, "-error", ""));
    if (!(e >= 0.5)) stop("error needs a value >= 0.5");
    t.errors[0] = static_cast<float>(e);
    t.faithful = true;
  }

  const std::vector<std::string> parameters = fetchUnitOperator(args, run.inputs, run.outputs, t);
  const std::string coreClass = cmdline::kitFlowCoreClass(t.component);
  const std::vector<std::string>& unbuilt = nomora::coresWithoutDatapath();
  if (coreClass.empty() || std::find(unbuilt.begin(), unbuilt.end(), coreClass) != unbuilt.end()) {
    std::string name;
    for (const OperatorEntry& row : buildOperatorTable())
      if (row.getType() == t.component) name = row.getName();
    refuseCommandLine("    Operator '" + name + "' is not built yet\n");
  }
  while (t.errors.size() < run.outputs.size()) t.errors.push_back(t.errors.front());
  // The test vectors' refusals come before anything is written.
  checkTestVectorRun("topModel", run.inputs, run.outputs, t);

  vorsk::ContextMgr scope;
  DeviceSpec device(family, speedGrade);
  TargetSpec target{&device, static_cast<float>(frequencyMHz)};
  GenerationSettings settings;
  settings.language = 0;
  settings.target = &target;
  settings.interfaceStyle = 0;
  settings.unitMode = 1;
  settings.combinatorial = combinational;
  settings.enableHardFP = hardFP;
  const vorsk::FunctionGenerationOptions options;
  UnitSpec unit(t.component, parameters, "topModel", run.inputs, run.outputs, 0, &target, options);
  auto generator = std::make_unique<cmdline::SystemGeneratorVORSK>(&unit, &settings);
  // The driver's component: none of its special modes applies to this flow.
  t.component = 34;
  generator->generate(t);
  generator.reset();
  return 0;
}

} // namespace

int arithforgeKitFlow(int argc, const char* const* argv) {
  Options args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int status = -1;
  try {
    status = runKitFlow(args);
  } catch (const ArithforgeStop& s) {
    status = s.status;
  } catch (const OSRLAException& e) {
    std::printf("Error: %s\n", e.getMessage().c_str());
  } catch (const std::exception& e) {
    std::printf("Error: %s\n", e.what());
  }
  std::fflush(stdout);
  return status;
}
