// The design-kit flow of the core generator: its options, the operator
// from the typed table, the run records and the kit-flow generator.

#include "cmd_tools/kit_flow.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "cmd_tools/classic_flow.h"
#include "cmd_tools/command_text.h"
#include "cmd_tools/kit_flow_operators.h"
#include "cmd_tools/kit_flow_records.h"
#include "cmd_tools/operator_accuracy.h"
#include "cmd_tools/operator_table.h"
#include "cmd_tools/option_refusals.h"
#include "cmd_tools/run_outputs.h"
#include "cmd_tools/stimulus_files.h"
#include "cmd_tools/run_trace.h"
#include "cmd_tools/system_generator_vorsk.h"
#include "device/device.h"
#include "cmd_tools/test_vector_driver.h"
#include "cmd_tools/test_vector_space.h"
#include "mqx_common/messages.h"
#include "nomora/framework/core_makeup.h"
#include "util/feature_map.h"
#include "vorsk/context.h"

namespace {

bool present(const Options& args, const std::string& option) {
  return std::any_of(args.begin(), args.end(), [&](const char* a) { return option == a; });
}

// The value of an option that takes a whole number, without the 32-bit
// limit: it is checked against a range.
long long wideOption(const Options& args, const std::string& option) {
  return commandLineWideInteger(optionValue(args, option, ""), "option '" + option + "'");
}

// The value of an option that switches something off (0) or on (1), read
// as the classic flow reads it.
bool flagOption(const Options& args, const std::string& option) {
  return optionFlag(option, optionValue(args, option, ""));
}

// The component the test-vector driver is given: none of its special modes
// applies to this flow.
constexpr componentType kKitDriverComponent = 34;

// The options this flow reads, with the number of values each takes.
struct KitOption {
  const char* name;
  int values;
};
constexpr KitOption kKitOptions[] = {
    {"-vorsk", 0},           {"-testbench", 1},       {"-randomTests", 0},      {"-exhaustiveTests", 0},
    {"-subnormals", 1},      {"-expRange", 2},        {"-positiveStimuli", 0},  {"-negativeStimuli", 0},
    {"-target", 1},          {"-enableHardFP", 1},    {"-speedgrade", 1},       {"-frequency", 1},
    {"-pipelining", 1},      {"-correctRounding", 0}, {"-faithfulRounding", 0}, {"-error", 1},
    {"-qnan", 0},
};

std::string kitOptionList() {
  std::string list;
  for (const KitOption& option : kKitOptions) {
    if (std::string(option.name) == "-vorsk") continue;
    list += (list.empty() ? "" : ", ") + std::string(option.name);
  }
  return list;
}

// Every word of the command line must be one of this flow's options with
// its values, or the operator with its parameters: an option of the
// classic flow, a stray word or a parameter too many would otherwise be
// ignored without a word.
void checkKitFlowWords(const Options& args) {
  const OperatorTable table = buildOperatorTable();
  // Each option and the operator once: the flow reads the first of each,
  // so a second would change nothing without a word.
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < args.size();) {
    const std::string word = args[i];
    int follow = -1;
    for (const KitOption& option : kKitOptions)
      if (word == option.name) follow = option.values;
    const std::string name = canonicalOperatorName(word);
    const bool isOperator = follow < 0 && std::any_of(table.begin(), table.end(), [&](const OperatorEntry& row) {
      return row.getName() == name;
    });
    if (follow >= 0 || isOperator) {
      if (std::find(seen.begin(), seen.end(), name) != seen.end())
        refuseCommandLine(isOperator ? "    A second operator '" + name + "' follows '" + name +
                                           "': one command line builds one operator\n"
                                     : "    Option '" + name +
                                           "' is given twice: the design-kit flow reads each "
                                           "option once\n");
      seen.push_back(name);
    }
    if (isOperator) {
      for (const OperatorEntry& row : table)
        if (row.getName() == name) follow = row.getParamCount();
    } else if (follow >= 0) {
      const std::size_t available = args.size() - i - 1;
      if (static_cast<std::size_t>(follow) > available)
        refuseCommandLine("    Option '" + printableText(word) + "' lacks " + std::to_string(static_cast<std::size_t>(follow) - available) +
                          " value(s) at the end of the command line\n");
    } else {
      const auto& classic = operatorNames();
      if (std::find(classic.begin(), classic.end(), name) != classic.end())
        refuseCommandLine("    Operator '" + printableText(word) + "' is not known to the design-kit flow\n");
      if (!word.empty() && word[0] == '-')
        refuseCommandLine("    Option '" + printableText(word) + "' is not read by the design-kit flow (-vorsk), which reads " +
                          kitOptionList() + "\n");
      refuseCommandLine("    The word '" + printableText(word) +
                        "' is not read by the design-kit flow (-vorsk): it is no option of the flow, no value of one "
                        "and no operator or parameter\n");
    }
    // An operator's missing parameters are named when it is read.
    i = std::min(args.size(), i + 1 + static_cast<std::size_t>(follow));
  }
}

// Everything a run holds, released at its end in reverse order.
struct KitRun {
  // The lines the run prints of itself, held until it is accepted.
  RunTrace trace;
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

  checkKitFlowWords(args);
  if (present(args, "-correctRounding") && present(args, "-faithfulRounding"))
    refuseContradictingOptions("-correctRounding", "-faithfulRounding");
  if (present(args, "-positiveStimuli") && present(args, "-negativeStimuli"))
    refuseContradictingOptions("-positiveStimuli", "-negativeStimuli", ", or neither for stimuli of both signs");
  if (present(args, "-testbench")) {
    // A test bench of no test case is not written: the kinds of vector
    // given with it are refused as the classic flow refuses them.
    const std::string text = optionValue(args, "-testbench", "");
    if (wideOption(args, "-testbench") == 0) {
      TestingOptions kinds;
      kinds.randomTests = present(args, "-randomTests");
      kinds.exhaustiveTests = present(args, "-exhaustiveTests");
      if (!kinds.vectorKindsAskedFor().empty()) refuseEmptyTestBench(kinds.vectorKindsAskedFor());
    }
    t.testCount = optionInteger("-testbench", "a count of test cases", text, 1, INT_MAX);
  }
  if (present(args, "-randomTests")) t.randomTests = true;
  if (present(args, "-exhaustiveTests")) t.exhaustiveTests = true;
  if (present(args, "-subnormals")) t.subnormals = flagOption(args, "-subnormals");
  if (present(args, "-expRange")) {
    const std::vector<std::string> range = optionValues(args, "-expRange", 2, "0");
    t.expMin = commandLineInteger(range[0], "option '-expRange'");
    t.expMax = commandLineInteger(range[1], "option '-expRange'");
    requireOrderedExponentRange(t.expMin, t.expMax);
    tracef("        Exponent range eMin=%d eMax=%d\n", t.expMin, t.expMax);
  }
  if (t.testCount > 0 && !t.randomTests && !t.exhaustiveTests) refuseTestBenchWithoutVectors(t.testCount, "-exhaustiveTests");
  if (present(args, "-qnan")) {
    t.qnan = true;
    tracef("        Will generate quiet NaN signals \n");
  }
  if (present(args, "-positiveStimuli")) t.positiveStimuli = true;
  if (present(args, "-negativeStimuli")) t.negativeStimuli = true;
  if (present(args, "-target")) {
    family = optionValue(args, "-target", "");
    tracef("\t The target FPGA is : %s \n", family.c_str());
  }
  if (present(args, "-enableHardFP")) {
    hardFP = flagOption(args, "-enableHardFP");
    tracef("    HardFP is enabled enabling set to %s \n", hardFP ? "true" : "false");
  }
  if (present(args, "-speedgrade")) speedGrade = optionValue(args, "-speedgrade", "");
  if (present(args, "-frequency"))
    frequencyMHz = optionInteger("-frequency", "a clock frequency in MHz", optionValue(args, "-frequency", ""), 1,
                                 kMaxFrequencyMHz);
  if (present(args, "-pipelining")) {
    if (wideOption(args, "-pipelining") != 0)
      refuseCommandLine("    The design-kit flow builds only combinatorial designs with -pipelining: give 0\n");
    util::SetFeatureInteger("SchedulerMethod", 0);
    tracef("    Combinatorial design (debugging) \n");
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
    // The bounds the test vectors can hold, read as the classic flow reads
    // them.
    t.errors[0] = errorBoundValue("-error", optionValue(args, "-error", ""));
    t.faithful = true;
  }

  requireDescribedDevice(family, speedGrade);
  const std::vector<std::string> parameters = fetchUnitOperator(args, run.inputs, run.outputs, t);
  const std::string coreClass = cmdline::kitFlowCoreClass(t.component);
  const std::vector<std::string>& unbuilt = nomora::coresWithoutDatapath();
  // The operator's name, from the table row of its component: the one the
  // command line names where several rows share the component.
  std::string name;
  for (const OperatorEntry& row : buildOperatorTable())
    if (row.getType() == t.component &&
        (name.empty() || std::any_of(args.begin(), args.end(), [&](const char* a) {
          return canonicalOperatorName(a) == row.getName();
        })))
      name = row.getName();
  if (coreClass.empty() || std::find(unbuilt.begin(), unbuilt.end(), coreClass) != unbuilt.end())
    refuseCommandLine("    Operator '" + name + "' is not built yet\n");
  const KitForm* form = nullptr;
  for (const auto& [row, candidate] : kitFlowForms())
    if (candidate->code == t.component && row->name == name) form = candidate;
  refuseOptionsNotTaken(name, t, form);
  // A tree's model rounds at every node: rounded down and up throughout it
  // does not bracket the tree's result, so its test vectors hold the one
  // value of correct rounding.
  if (isKitFlowTree(t.component) && t.testCount > 0 && t.faithful)
    refuseCommandLine("    Operator '" + name + "' writes test vectors of correct rounding only: give -correctRounding\n");
  // Without "-error", the bound the operator's core meets.
  if (!present(args, "-error")) {
    AccuracySetting setting;
    for (const OperatorEntry& row : buildOperatorTable())
      if (row.getType() == t.component && present(args, row.getName())) setting.operatorName = row.getName();
    if (!run.outputs.empty())
      if (const vorsk::FloatingPoint* format = run.outputs.front().asFloatingPoint()) {
        setting.wE = static_cast<int>(format->exp());
        setting.wF = static_cast<int>(format->frac());
      }
    setting.correctRounding = !t.faithful;
    const device::Device* chosen = hardFP ? requestDevice(family, "", speedGrade) : nullptr;
    setting.hardFloatingPoint = chosen && chosen->SupportsSPMultAdd();
    setting.outputs = run.outputs.size();
    t.errors = operatorErrorBounds(setting);
  }
  while (t.errors.size() < run.outputs.size()) t.errors.push_back(t.errors.front());
  // The test vectors' refusals, and the room their files need, come before
  // anything is written; the driver sees the component the flow gives it.
  {
    TestingOptions vectors = t;
    vectors.component = kKitDriverComponent;
    checkTestBenchOf(name, [&] { checkTestVectorRun("topModel", run.inputs, run.outputs, vectors); });
    checkTestVectorSpace("topModel", run.inputs, run.outputs, vectors);
  }

  // From here on the run writes its design file and the model's folder.
  if (RunOutputs* files = RunOutputs::current()) {
    files->watch("somefile.xml");
    files->watch("topModel");
    files->replaceEarlier("topModel",
                          [](const std::string& file) { return isGeneratorOutput("topModel", file, true); });
    // The files the run writes, as the generation layer names them: the
    // design file, the core and its listing, the bench and its vectors.
    std::vector<std::string> writes{"somefile.xml", "./topModel/topModel.vhd", "./topModel/topModel_component.tcl"};
    if (t.testCount > 0) {
      writes.push_back("./topModel/topModel_tb.vhd");
      for (const std::string& path : testVectorFilePaths("topModel", 0)) writes.push_back(path);
    }
    files->refuseUnwritable(writes);
  }

  // The command line is accepted and every output can be written: the
  // lines it held are printed.
  run.trace.show();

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
  // The responses keep within the range of the operator's function.
  t.functionCode = t.component;
  t.component = kKitDriverComponent;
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
    // What the run created goes before its error is printed.
    RunOutputs::discardCurrent();
    const std::string refusal =
        operatorRefusalOfCore(e.getId(), e.getMessage(), namedOperator({args.begin(), args.end()}));
    if (refusal.empty())
      std::printf("Error: %s\n", e.getMessage().c_str());
    else
      std::fputs(refusal.c_str(), stdout);
  } catch (const std::exception& e) {
    RunOutputs::discardCurrent();
    std::printf("Error: %s\n", e.what());
  }
  std::fflush(stdout);
  return status;
}
