// The classic flow of the core generator: the start of a run, the options
// of the command line, the device of the run and the program's main.

#include "cmd_tools/classic_flow.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include <mpfr.h>

#include "cmd_tools/command_text.h"
#include "cmd_tools/kit_flow.h"
#include "cmd_tools/run_outputs.h"
#include "cmd_tools/run_trace.h"
#include "cmd_tools/usage.h"
#include "device/device.h"
#include "mqx_common/messages.h"
#include "mqx_common/netlist.h"
#include "mqx_common/units.h"
#include "nomora/framework/hw_fxp_table_generator.h"
#include "util/feature_map.h"
#include "util/message_interface.h"
#include "util/zarn_assert.h"
#include "vorsk/context.h"
#include "vorsk/generator_types.h"
#include "vorsk/signal.h"

// ---------------------------------------------------------------- arguments

void ClassicRun::Arguments::require(int n, const std::string& owner) const {
  // The refusal names the number of missing values, not the number asked for. With m_argc 5 and
  // m_index 4, one word is left, so a request for n = 2 reports that 1 value is lacking. A request
  // for 0 values passes even at the end of the line.
  const int available = m_argc - m_index;
  if (n > available)
    refuseCommandLine("    " + owner + " lacks " + std::to_string(n - available) +
                      " value(s) at the end of the command line\n");
}

// Calls require before next, so an operator parameter missing at the end of the line ends in a
// refusal that names its owner instead of a read past the last word. The owner text goes into the
// messages of both checks.
int ClassicRun::Arguments::nextInteger(const std::string& owner) {
  require(1, owner);
  return commandLineInteger(next(), owner);
}

// ---------------------------------------------------------------- devices

namespace {

// Why the factory could not read a description file, from the parameters
// of its parse error: the file, then what is wrong with it (the place in
// the file where the parser stopped).
std::string unreadableDescription(const util::MessageInterface::Parameters& parameters) {
  // A key that the factory did not supply reads as empty text, so the tests below need no separate
  // check for presence.
  const auto parameter = [&](const std::string& key) {
    const auto found = parameters.find(key);
    return found == parameters.end() ? std::string() : found->second;
  };
  const std::string file = parameter("filename");
  // The error_code overloads keep the filesystem queries from throwing while a message is being
  // handled. A query that fails then counts as its ordinary result: file_size returns the largest
  // value of its type, which is not 0, so such a file falls through to the parser's own reason.
  std::error_code error;
  std::string reason;
  // The tests run from the most basic cause to the most specific, because a parser's complaint
  // about a missing or empty file would mislead. A place is named only when the parser gave a line
  // other than 0; without one its error text stands alone.
  if (!std::filesystem::exists(file, error))
    reason = "the file does not exist";
  else if (!std::filesystem::is_regular_file(file, error))
    reason = "it is no file";
  else if (std::filesystem::file_size(file, error) == 0)
    reason = "the file is empty";
  else if (!parameter("line").empty() && parameter("line") != "0")
    reason = "line " + parameter("line") + ", column " + parameter("column") + ": " + parameter("error");
  else
    reason = parameter("error");
  return printableText(file) + ": " + printableText(reason);
}

// Receives the device factory's messages while one device is asked for: a
// family or speed grade that is not found is then answered by null rather
// than by ending the process, and the caller reports it; a description that
// cannot be read is kept to be named.
class DeviceRequestMessages : public util::MessageInterface {
public:
  using util::MessageInterface::error;
  using util::MessageInterface::info;
  using util::MessageInterface::warning;
  void error(const std::string& id, const Parameters& parameters) override {
    // The first unreadable description is kept and later ones are dropped, so the refusal in
    // requestDevice names one file. Other errors leave no trace here; the null device tells of
    // them.
    if (id == "ERROR_PARSING_DEVICES_FILE" && unreadable.empty()) unreadable = unreadableDescription(parameters);
  }
  void warning(const std::string&, const Parameters&) override {}
  void info(const std::string&, const Parameters&) override {}
  // Stays empty as long as no parse error has come in, which is the condition requestDevice tests.
  std::string unreadable;
};

} // namespace

// Returns null when the factory knows no such family or grade, and leaves the wording of that
// refusal to the caller. An unreadable description is refused here instead, since a message about
// an unknown family would hide the real cause.
device::Device* requestDevice(const std::string& family, const std::string& subFamily, const std::string& grade) {
  DeviceRequestMessages messages;
  device::setMessageInterface(&messages);
  device::Device* found = device::deviceFactory.GetDevice(family, subFamily, grade, "Auto");
  // The factory holds a pointer to the local object above, so the interface has to be replaced
  // before this function is left, by the return or by the refusal below. The text in messages
  // stays readable until then.
  device::setMessageInterface(&util::nullMessageInterface);
  // A parse error counts only when no device came back: a device that was found is used even if
  // some description could not be read.
  if (!found && !messages.unreadable.empty())
    refuseCommandLine("Error: cannot read the device descriptions " + messages.unreadable + "\n");
  return found;
}

// ---------------------------------------------------------------- run

ClassicRun::ClassicRun() : m_context(std::make_unique<vorsk::ContextMgr>()) {}

ClassicRun::~ClassicRun() {
  // The models own their units; the port types outlive the models.
  delete unitModel;
  delete testBenchModel;
  // The unit pointers refer into the models just deleted, so they are cleared rather than deleted
  // a second time.
  unitModel = testBenchModel = nullptr;
  unit = testBenchUnit = nullptr;
  // The signals the units' datapaths were built on.
  SignalManager::clearCreatedSignals();
  // The values come from -injectTestVector, which allocates each number with new and then
  // initialises it. Freeing takes both steps in this order: mpfr_clear gives back the digits,
  // delete the structure that points to them.
  for (mpfr_ptr value : testing.injectedValues) {
    mpfr_clear(value);
    delete value;
  }
  testing.injectedValues.clear();
}

// Puts the type into the run's own list and hands the same pointer back, so a caller can create a
// type and use it in one expression. As a member, the list is destroyed after the destructor's
// body, which is where the models using these types are deleted.
vorsk::Type* ClassicRun::keepType(vorsk::Type* type) {
  m_types.emplace_back(type);
  return type;
}

// Puts the run into its default state before the first option is read: faithful rounding, VHDL,
// files generated, a device at 400 MHz. The options overwrite these values one at a time, so a
// default set after reading began would undo what the user typed. It runs inside the try block of
// readCommandLine, which turns a refusal here into an exit status.
void ClassicRun::start(int argc) {
  m_argumentCount = argc - 1;
  tracef("starting execution ... \n");
  // Comes before anything that goes through m_options or options(), since both this function and
  // the option handlers use the object without checking that it exists.
  m_options = std::make_unique<CModelOptions>(true);
  tracef("build model options ... \n");
  settings.wrapperType = WRAPPER_NONE;
  m_options->setOptionValue(floatOption::faithfulRes, 1);
  testing.faithful = true;
  inputs.clear();
  outputs.clear();
  settings.generateFabrixProject = false;
  // -1 means that no test bench was asked for. It has to differ from 0, which -testbench accepts
  // as a count.
  settings.testBenchCount = -1;

  // A provisional device, so that the model options have one while the command line is read.
  // selectDeviceOfRun replaces it when the first operator is met, with the family, grade and
  // frequency typed by then.
  device = requestDevice("Helvane V", "Helvane V GX", "fast");
  if (!device) refuseCommandLine("Error: the device family 'Helvane V' is not found in the device descriptions\n");
  device->SetSystemSettings(400.0, 0.0, -1, -1, -1);

  settings.exponentWidth = settings.fractionWidth = -1;
  settings.methodText = "default";
  settings.componentKind = 0;
  m_options->setDevice(device);

  tracef("argc=%d\n", argc);
  // The usage text does not end the run by itself. With no arguments the loop in readCommandLine
  // finds nothing to read, and control goes on to generate.
  if (argc == 1) printUsage();

  settings.unitModelName = "topModel";
  settings.testBenchModelName = "topModelTest";
  m_options->stimulusBase2 = true;
  m_options->setOptionValue(floatOption::faithfulRes, 1);
  m_options->setOptionValue(synthOption::rigorousTesting, 1);
  // The same frequency that SetSystemSettings received above. The device and the options each hold
  // a copy, and selectDeviceOfRun likewise updates both.
  m_options->clockFrequencyMHz = 400.0;
  m_options->testBenchFlag2 = true;
  m_options->setCreateFlatFileStructure(true);

  // Left without a value rather than set to a default, so that selectDeviceOfRun can supply "fast"
  // when no grade was typed.
  settings.speedGrade.reset();
  settings.generateFiles = true;
  settings.printMachineReadable = false;
  settings.hdlLanguage = LANGUAGE_VHDL;
  settings.valMinText.clear();
  settings.valMaxText.clear();
  settings.responsesFileName.clear();
  settings.stimuliFileName.clear();
  settings.operatorName.clear();
  // -1 leaves the latency unconstrained; 0 could not serve for that, as -constrainLatency takes it
  // as a latency.
  settings.constrainLatency = -1;
  settings.evaluateAccuracy = false;
  tracef("Generation context:\n");
}

namespace {

// Whether the command line asks for the trace as it comes: "-verbose n"
// with a whole number n of 1 or more anywhere on it, read before any option
// so that a refusal of an earlier one shows it too.
bool asksForTrace(int argc, const char* const* argv) {
  // The loop stops one word early because the option needs a value after it. An occurrence that
  // does not qualify does not end the search: "-verbose 0 -verbose 2" still shows the trace.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-verbose") != 0) continue;
    char* end = nullptr;
    const long n = std::strtol(argv[i + 1], &end, 10);
    // Accepts the word only if strtol consumed at least one character and stopped at its end, so
    // "2x" and an empty word do not count. A malformed value is simply passed over here; the
    // -verbose handler judges it when its turn comes.
    if (end != argv[i + 1] && *end == '\0' && n >= 1) return true;
  }
  return false;
}

} // namespace

std::optional<int> ClassicRun::readCommandLine(int argc, const char* const* argv) {
  try {
    // Without arguments the start lines frame the usage text.
    if (argc == 1 || asksForTrace(argc, argv)) m_trace.show();
    // Must precede the loop below, because the handlers write into the options object that start
    // creates. Status and empty result have distinct meanings: a value says the run is over with
    // that exit status, an empty one says that the whole line was read and generate may follow.
    start(argc);
    Arguments args(argc, argv);
    while (!args.atEnd()) readArgument(args);
  } catch (const ArithforgeStop& stop) {
    std::fflush(stdout);
    return stop.status;
  }
  return std::nullopt;
}

// Handles one option or one operator together with the values that belong to it, so the next call
// starts at a fresh word. Options are tried first, on the word exactly as typed; only the rest
// goes through canonicalOperatorName.
void ClassicRun::readArgument(Arguments& args) {
  const std::string typed = args.next();
  if (applyOption(typed, args)) return;
  const std::string word = canonicalOperatorName(typed);
  const auto& names = operatorNames();
  if (std::find(names.begin(), names.end(), word) == names.end()) {
    // The usage first, so that the error stays in sight at its end.
    discardTrace();
    printUsage();
    std::printf("    Unknown option '%s'\n", printableText(word).c_str());
    throw ArithforgeStop{-1};
  }
  // The device is settled when the first operator is built and kept for later ones, because a unit
  // is made for a specific device. Options that describe the device therefore have to stand before
  // the first operator to have an effect.
  if (!unitModel) selectDeviceOfRun();
  buildOperator(word, args);
}

// Combines -target, -speedgrade and -frequency, which may come in any order among themselves, into
// the device of the run. Their handlers merely store the values before an operator exists, since a
// family can be checked against its grade only when both are known.
void ClassicRun::selectDeviceOfRun() {
  const std::string grade = settings.speedGrade.value_or("fast");
  requireDescribedDevice(settings.targetFamily, grade);
  device::Device* chosen = requestDevice(settings.targetFamily, "", grade);
  if (!chosen)
    refuseCommandLine("    The target family '" + settings.targetFamily + "' with speed grade '" + grade +
                      "' is not found in the device descriptions\n");
  // Assigned only after the null check, so the run keeps its earlier device until a valid one is
  // there. The options hold their own pointer to the device and have to be given the new one as
  // well.
  device = chosen;
  m_options->setDevice(device);
  device->SetSystemSettings(static_cast<double>(settings.frequencyMHz), 0.0, -1, -1, -1);
  m_options->clockFrequencyMHz = settings.frequencyMHz;
  tracef("    Deployment FPGA %s \n", settings.targetFamily.c_str());
}

// ---------------------------------------------------------------- options

namespace {

using Values = std::vector<std::string>;
using OptionHandler = void (*)(ClassicRun& run, const Values& values, const std::string& owner);

// An option with a fixed number of values, or (values -1) a count followed
// by that many values.
struct OptionRow {
  // Compared with the whole typed word, so -valRange and -valRangeB do not interfere, whichever
  // stands first in the table.
  const char* name;
  int values;
  // A plain function pointer: the lambdas in the table can capture nothing and reach the run
  // solely through their parameter. For an option with a count, values[0] is the count and the
  // real values start at index 1.
  OptionHandler apply;
};

// Sets the two records of the rounding choice together: testing.faithful for the test vectors and
// faithfulRes for the core. If they differed, the vectors would be made for another rounding than
// the core's. The options that give error bounds come through here too.
void faithfulRounding(ClassicRun& run) {
  run.testing.faithful = true;
  run.options().setOptionValue(floatOption::faithfulRes, 1);
  tracef("    Faithful rounding constraint detected \n");
}

void setFlagOption(ClassicRun& run, OptionLabel& label) { run.options().setOptionValue(label, 1); }

// The two rounding options ask for different units: one of them.
void roundingOption(ClassicRun& run, const std::string& name) {
  // Remembers the name first given, so repeating the same option passes and the other one is
  // refused in either order. The default set by start is not recorded, so -correctRounding alone
  // contradicts nothing.
  std::string& given = run.settings.roundingOption;
  if (!given.empty() && given != name) refuseContradictingOptions(given, name);
  given = name;
}

// The stimuli of one sign: not both.
void stimulusSign(ClassicRun& run, bool positive) {
  // Looks at the flag of the opposite sign, so repeating one option does no harm. With neither
  // flag set, the stimuli have both signs.
  TestingOptions& t = run.testing;
  if (positive ? t.negativeStimuli : t.positiveStimuli)
    refuseContradictingOptions(positive ? "-negativeStimuli" : "-positiveStimuli",
                               positive ? "-positiveStimuli" : "-negativeStimuli",
                               ", or neither for stimuli of both signs");
  (positive ? t.positiveStimuli : t.negativeStimuli) = true;
}

// A value range: both texts as typed, and as integers of the base.
void valueRange(ClassicRun& run, const Values& v, const std::string& owner, int base) {
  // Nothing is stored in the run until both bounds have passed all checks. mpz_set_str returns 0
  // only if the whole text is a number in the base, and the sign is tested separately because it
  // accepts a minus. For example, -valRangeB 101 1000 gives the bounds 5 and 8.
  simulation::MPZ bounds[2];
  for (int k = 0; k < 2; ++k)
    if (v[k].empty() || mpz_set_str(bounds[k].get(), v[k].c_str(), base) != 0 || mpz_sgn(bounds[k].get()) < 0)
      refuseCommandLine("    The bound '" + printableText(v[k]) + "' of " + owner + " is no non-negative integer in base " +
                        std::to_string(base) + "\n");
  // Equal bounds are allowed and give a range of one value. The message replaces the first letter
  // of the owner by a capital, so it relies on the owner beginning with "option".
  if (mpz_cmp(bounds[0].get(), bounds[1].get()) > 0)
    refuseCommandLine("    O" + owner.substr(1) + " needs valMin at most valMax, got " + printableText(v[0]) + " and " +
                      printableText(v[1]) + "\n");
  run.settings.valMinText = v[0];
  run.settings.valMaxText = v[1];
  run.testing.valMin = bounds[0];
  run.testing.valMax = bounds[1];
}

// A hard floating-point latency: set, then read back.
void hardLatency(ClassicRun& run, const Values& v, const std::string& owner, OptionLabel& label, const char* unit) {
  // The owner is "option 'NAME'".
  const int cycles =
      optionInteger(owner.substr(8, owner.size() - 9), "a latency in cycles", v[0], 0, kMaxConstrainedLatency);
  // The value has already been checked against 0 and kMaxConstrainedLatency. The trace prints what
  // the options object returns, so it shows the latency really in force.
  run.options().setOptionValue(label, cycles);
  tracef("    Hard FP %s Latency set to %d cycles\n", unit, run.options().getOptionValue(label));
}

// The one list of the classic options: applyOption looks words up in it and classicOptionNames
// reports its names, so a new row is enough to make an option known to both. The handlers run in
// the order of the command line, and where two write the same setting the later one decides.
const OptionRow kOptions[] = {
    // After the operator they change nothing, but are still names that
    // exist.
    {"-target", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       // Once a unit exists, selectDeviceOfRun is not called again, so the name is checked here or
       // nowhere. Before that the check waits, because a speed grade may still follow.
       if (run.unitModel) requireDescribedDevice(v[0], "fast");
       run.settings.targetFamily = v[0];
     }},
    {"-speedgrade", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       if (run.unitModel) requireDescribedDevice(run.settings.targetFamily, v[0]);
       run.settings.speedGrade = v[0];
     }},
    {"-frequency", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       const int mhz = optionInteger("-frequency", "a clock frequency in MHz", v[0], 1, kMaxFrequencyMHz);
       run.settings.frequencyMHz = mhz;
       tracef("    Frequency %dMHz \n", mhz);
     }},
    {"-pipelining", 1,
     [](ClassicRun& run, const Values& v, const std::string& owner) {
       // Indexed by the type typed, not by the scheduler's own number: type 4 selects method 3,
       // and types 0 and 3 both select method 0. What tells those two apart is forceCombinational,
       // set below for type 0 alone.
       static const int kSchedulerMethod[] = {0, 1, 2, 0, 3};
       static const char* const kMessages[] = {
           "    Combinatorial design (debugging) \n", "    Subcycle pipelining DAG-based enabled! \n",
           "    Subcycle pipelining DAG-based enabled gen2! \n",
           "    Large granularity pipelining enabled (old way)! \n",
           "    Combined min-area delay balancing + subcycle pipelining [Leiserson and Saxe 1991] \n"};
       // Read as a wide integer so that a number beyond the range of int reaches the range test
       // unchanged instead of being cut down to a type that exists.
       const long long wide = commandLineWideInteger(v[0], owner);
       if (wide < 0 || wide > 4) {
         // The usage first, so that the error stays in sight at its end.
         discardTrace();
         printUsage();
         // Reports the refusal and has to leave the handler, since the table lookups below take
         // the type as an index. A number that does not fit an int is passed on as its typed text
         // too.
         requireOptionInRange("-pipelining", "a type", wide, 0, 4, wide > INT_MAX || wide < INT_MIN ? v[0] : "");
       }
       const int type = static_cast<int>(wide);
       // The method goes into the feature map of util, not into the options of this run, so it is
       // not bound to the lifetime of the ClassicRun object.
       util::SetFeatureInteger("SchedulerMethod", kSchedulerMethod[type]);
       if (type == 0) run.options().setOptionValue(synthOption::forceCombinational, 1);
       tracef("%s", kMessages[type]);
     }},
    {"-constrainLatency", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       // Without the option the latency is the scheduler's own.
       run.settings.constrainLatency =
           optionInteger("-constrainLatency", "a latency in cycles", v[0], 0, kMaxConstrainedLatency);
     }},
    {"-forceRegisters", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       const int mask = optionInteger("-forceRegisters", "a value k (0 the device's latencies of hard floating-point blocks, "
                                    "any other those of the -hardFP...Latency options)",
                                    v[0], 0, 7);
       run.options().setOptionValue(floatOption::overrideHardFPRegisters, mask);
     }},
    {"-evaluateAccuracy", 2,
     [](ClassicRun& run, const Values& v, const std::string&) {
       run.settings.stimuliFileName = v[0];
       run.settings.responsesFileName = v[1];
       run.settings.evaluateAccuracy = true;
     }},
    {"-name", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       if (!isUsableModelName(v[0]))
         refuseCommandLine("    The name '" + printableText(v[0]) +
                           "' cannot name a model: it must start with a letter, hold only letters, digits and "
                           "single underscores, not end in an underscore, and be no VHDL reserved word\n");
       // The two names are set together so that they cannot collide: "-name adder" gives the unit
       // adder and the test bench adderTest.
       run.settings.unitModelName = v[0];
       run.settings.testBenchModelName = v[0] + "Test";
       tracef("    The new component name is %s\n", v[0].c_str());
     }},
    {"-enable", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       // The core's enable input and the enable in the test vectors belong together: a core with
       // the input needs stimuli that drive it.
       setFlagOption(run, synthOption::genGlobalEnableInput);
       run.testing.enable = true;
     }},
    {"-dontCareOnReset", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       setFlagOption(run, synthOption::globalDontCareOnReset);
     }},
    {"-splitOutputPorts", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       setFlagOption(run, CSynthSingleEntity::optionSplitOutputPorts);
     }},
    {"-useDSPForAlignment", 0,
     [](ClassicRun& run, const Values&, const std::string&) { setFlagOption(run, synthOption::useDSPForAlignment); }},
    {"-noFileGenerate", 0,
     [](ClassicRun& run, const Values&, const std::string&) { run.settings.generateFiles = false; }},
    {"-printMachineReadable", 0,
     [](ClassicRun& run, const Values&, const std::string&) { run.settings.printMachineReadable = true; }},
    {"-wrapper", 0, [](ClassicRun& run, const Values&, const std::string&) { run.settings.wrapperType = WRAPPER_BOTH; }},
    {"-wrapperIn", 0,
     [](ClassicRun& run, const Values&, const std::string&) { run.settings.wrapperType = WRAPPER_INPUTS; }},
    {"-wrapperOut", 0,
     [](ClassicRun& run, const Values&, const std::string&) { run.settings.wrapperType = WRAPPER_OUTPUTS; }},
    {"-debug", 0,
     [](ClassicRun&, const Values&, const std::string&) {
       util::SetFeatureBoolean("DebugMessages", true);
       util::SetFeatureString("DebugMessagesFile", "log.txt");
       util::SetFeatureBoolean("DumpDotty", true);
       util::SetFeatureBoolean("DottyShortFormat", true);
       tracef("    Debug pipelining enabled! \n");
     }},
    {"-label", 1, [](ClassicRun&, const Values&, const std::string&) {}},
    {"-base2stimuli", 0, [](ClassicRun& run, const Values&, const std::string&) { run.options().stimulusBase2 = true; }},
    {"-intStimuli", 0, [](ClassicRun& run, const Values&, const std::string&) { run.options().stimulusBase2 = false; }},
    {"-correctRounding", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       // Has to come first: a contradiction with -faithfulRounding is refused before either record
       // of the rounding is changed. The two lines after it then undo the faithful default of
       // start in both places.
       roundingOption(run, "-correctRounding");
       run.options().setOptionValue(floatOption::faithfulRes, 0);
       run.testing.faithful = false;
       tracef("    Correct rounding constraint detected \n");
     }},
    {"-subcomponents", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       setFlagOption(run, synthOption::subcomponents);
       tracef("    Subcomponents will be used for basic operations.\n");
     }},
    {"-faithfulRounding", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       // Faithful rounding is the default already; recording the name is what lets a
       // -correctRounding elsewhere on the line be refused as a contradiction.
       roundingOption(run, "-faithfulRounding");
       faithfulRounding(run);
     }},
    // Bounds the test vectors can hold, read as the design-kit flow reads
    // them (errorBoundValue).
    {"-error", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       // Appends one bound, so repeated options build up the list in the order typed: "-error 1
       // -error 2" leaves 1 for the first output and 2 for the second.
       run.testing.errors.push_back(errorBoundValue("-error", v[0]));
       faithfulRounding(run);
     }},
    {"-errors", -1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       // Index 0 holds the count, so the bounds start at 1: "-errors 2 0.5 1" arrives as three
       // texts and appends 0.5 and then 1. They are added behind bounds given earlier, not put in
       // their place.
       for (std::size_t k = 1; k < v.size(); ++k) {
         const float u = errorBoundValue("-errors", v[k]);
         run.testing.errors.push_back(u);
         run.options().errors.push_back(u);
       }
       faithfulRounding(run);
     }},
    {"-roundType", 1,
     [](ClassicRun& run, const Values& v, const std::string& owner) {
       const long long wide = commandLineWideInteger(v[0], owner);
       if (wide < 0 || wide > 3) refuseCommandLine("Rounding mode is an option in the range 0-3");
       const int r = static_cast<int>(wide);
       run.testing.roundType = r;
       tracef("    Explicit rounding mode detected %d\n", r);
     }},
    {"-hardFPAddLatency", 1,
     [](ClassicRun& run, const Values& v, const std::string& owner) {
       hardLatency(run, v, owner, floatOption::hardFPAddLatency, "Adder/Subtracter");
     }},
    {"-hardFPMultLatency", 1,
     [](ClassicRun& run, const Values& v, const std::string& owner) {
       hardLatency(run, v, owner, floatOption::hardFPMultLatency, "Multiplier");
     }},
    {"-hardFPMultAddLatency", 1,
     [](ClassicRun& run, const Values& v, const std::string& owner) {
       hardLatency(run, v, owner, floatOption::hardFPMultAddLatency, "MultAdd");
     }},
    {"-testbench", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       const int n = optionInteger("-testbench", "a count of test cases", v[0], 0, INT_MAX);
       run.settings.testBenchCount = n;
       run.testing.testCount = n;
       // A run with a test bench gives up the flat file structure that start chose as the default.
       // This also holds for a count of 0.
       run.options().setCreateFlatFileStructure(false);
       tracef("    Generating test-bench with %d test-cases\n", n);
     }},
    {"-vsimToFile", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       run.options().vsimResultsToFile = true;
       run.options().testBenchFlag2 = false;
       run.options().testBenchFlag1 = false;
       run.options().setCreateFlatFileStructure(false);
       tracef("    Will generate the code for vsim to output the results to file\n");
     }},
    {"-simulateHardFP", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       setFlagOption(run, floatOption::simulateHardFP);
       tracef("    HardFP Simulation (not good for performance) is enabled \n");
     }},
    {"-enableHardFP", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       const bool enabled = optionFlag("-enableHardFP", v[0]);
       run.options().setOptionValue(floatOption::enableHardFP, enabled ? 1 : 0);
       tracef("    HardFP is enabled enabling set to %s \n", enabled ? "true" : "false");
     }},
    {"-fuseCoefTables", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       setFlagOption(run, DMFxPTableGenerator::optionFuseCoefTables);
       tracef("    -fuseCoefTables changes no core: no core of this generator stitches its coefficient tables\n");
     }},
    {"-expRange", 2,
     [](ClassicRun& run, const Values& v, const std::string& owner) {
       const int eMin = commandLineInteger(v[0], owner), eMax = commandLineInteger(v[1], owner);
       // The order is checked before either limit is stored, so a refused range leaves the
       // previous one as it was.
       requireOrderedExponentRange(eMin, eMax);
       run.testing.expMin = eMin;
       run.testing.expMax = eMax;
       tracef("        Exponent range eMin=%d eMax=%d\n", run.testing.expMin, run.testing.expMax);
     }},
    {"-valRangeB", 2,
     [](ClassicRun& run, const Values& v, const std::string& owner) { valueRange(run, v, owner, 2); }},
    {"-valRange", 2,
     [](ClassicRun& run, const Values& v, const std::string& owner) { valueRange(run, v, owner, 10); }},
    {"-injectTestVector", -1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       // The new numbers are collected in a local list and reach the run only when all of them
       // have been read, so a refusal leaves the earlier vector untouched.
       std::vector<mpfr_ptr> values;
       for (std::size_t k = 1; k < v.size(); ++k) {
         mpfr_ptr value = new __mpfr_struct;
         // Each number gets 100 bits and is rounded to nearest when read, so a decimal such as 0.1
         // is held as a close approximation, not exactly.
         mpfr_init2(value, 100);
         // Stored before the text is parsed, so that the clean-up loop below also frees the number
         // whose text turns out to be bad.
         values.push_back(value);
         if (v[k].empty() || mpfr_set_str(value, v[k].c_str(), 10, MPFR_RNDN) != 0) {
           // The list holds raw pointers, and the refusal leaves this handler without returning to
           // it, so the numbers have to be freed by hand beforehand.
           for (mpfr_ptr made : values) {
             mpfr_clear(made);
             delete made;
           }
           refuseCommandLine("    The value '" + printableText(v[k]) +
                             "' of option '-injectTestVector' is no decimal number\n");
         }
       }
       // A repeated option replaces the vector instead of extending it. The old numbers belong to
       // the run and would be lost by the assignment below; the destructor frees just the last
       // set.
       for (mpfr_ptr old : run.testing.injectedValues) {
         mpfr_clear(old);
         delete old;
       }
       run.testing.injectedValues = values;
       run.testing.injectTestVector = true;
     }},
    {"-genNaN", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       run.testing.genNaN = optionFlag("-genNaN", v[0]);
       tracef("        Generate NaNs is =%d\n", run.testing.genNaN ? 1 : 0);
     }},
    {"-genInf", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       run.testing.genInf = optionFlag("-genInf", v[0]);
       tracef("        Generate Infs is =%d\n", run.testing.genInf ? 1 : 0);
     }},
    {"-subnormals", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       run.testing.subnormals = optionFlag("-subnormals", v[0]);
       // The test vectors and the core have to agree on subnormal numbers, so the same choice goes
       // to both.
       run.options().setOptionValue(floatOption::subnormals, run.testing.subnormals ? 1 : 0);
       tracef("        Generate Subnormals is =%d\n", run.testing.subnormals ? 1 : 0);
     }},
    {"-positiveStimuli", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       stimulusSign(run, true);
       tracef("        Positive stimuli detected\n");
     }},
    {"-negativeStimuli", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       stimulusSign(run, false);
       tracef("        Negative stimuli detected\n");
     }},
    {"-specialCaseTests", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       run.testing.specialCaseTests = true;
       tracef("        Will generate test vectors of the special values of floating-point inputs and every "
              "value of fixed-point inputs\n");
     }},
    {"-cancellationTests", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       run.testing.cancellationTests = true;
       tracef("        Will generate test vectors produce cancellations \n");
     }},
    {"-nearInfinityTests", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       run.testing.nearInfinityTests = true;
       tracef("        Will generate test vectors which test the regions around largest FP, +infinity \n");
     }},
    {"-nearZeroTests", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       run.testing.nearZeroTests = true;
       tracef("        Will generate test vectors which test the regions around smallest FP, -infinity \n");
     }},
    {"-handTesting", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       run.testing.handTesting = true;
       tracef("        Will generate test vectors hand selected \n");
     }},
    {"-randomTests", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       run.testing.randomTests = true;
       tracef("        Will generate random test vectors \n");
     }},
    {"-exhaustiveTests", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       run.testing.exhaustiveTests = true;
       tracef("        Will generate exhaustive test vectors \n");
     }},
    {"-piTesting", 2,
     [](ClassicRun& run, const Values& v, const std::string&) {
       // Either value alone may be as large as INT_MAX, so their product is formed in 64 bits
       // before it is compared. For instance, 65536 multiples with a width of 32768 make
       // 2147483648 vectors, one more than INT_MAX, and are refused.
       const int count = optionInteger("-piTesting", "a count n of multiples of pi/2", v[0], 1, INT_MAX);
       const int width = optionInteger("-piTesting", "a width w of the region around each", v[1], 1, INT_MAX);
       // The n w vectors are counted in 32 bits.
       if (static_cast<long long>(count) * width > INT_MAX)
         refuseCommandLine("    Option '-piTesting' needs n * w of at most " + std::to_string(INT_MAX) +
                           " vectors, got " + std::to_string(count) + " * " + std::to_string(width) + "\n");
       run.testing.piTestCount = count;
       run.testing.piTestWidth = width;
       tracef("        Will generate test vectors around %d multiples of pi/2, with each interval size %d, "
              "centered\n",
              run.testing.piTestCount, run.testing.piTestWidth);
     }},
    {"-noChanValid", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       run.testing.noChanValid = true;
       tracef("        Will not generate valid and channel signals \n");
     }},
    {"-qnan", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       run.testing.qnan = true;
       tracef("        Will generate quiet NaN signals \n");
     }},
    {"-noTruncMult", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       setFlagOption(run, CFxPTruncMult::optionNoTruncMult);
       tracef("        Will disable truncated multipliers\n");
     }},
    {"-allTests", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       TestingOptions& t = run.testing;
       // Switches on these five groups and leaves exhaustiveTests and specialCaseTests as they
       // are; those two need their own options.
       t.cancellationTests = t.nearInfinityTests = t.nearZeroTests = t.handTesting = t.randomTests = true;
       // No exponent range: every exponent of the format.
       t.expMin = 1;
       // A lower limit above the upper one marks the range as absent. It also discards an
       // -expRange typed earlier, while one typed later takes effect again.
       t.expMax = -1;
       // Clearing both flags asks for stimuli of both signs, and a sign option typed earlier is
       // dropped without a refusal.
       t.positiveStimuli = t.negativeStimuli = false;
       // Copies the count as it stands at this moment, so a -testbench typed after -allTests does
       // not change the number of multiples of pi/2.
       t.piTestCount = t.testCount;
       tracef("        Will generate all possible test vectors \n");
     }},
    {"-testOutputType", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       const int type = optionInteger("-testOutputType", "a type (0 binary, 1 hexadecimal, 2 signed)", v[0], 0, 2);
       run.testing.testOutputType = type;
       tracef("        Will generate the corresponding output test type\n");
     }},
    // A test of the core through its execution model is not built: with a
    // test bench the vectors are those of the bit-accurate model, without
    // one nothing would read the option.
    {"-useExecuteModel", 0,
     [](ClassicRun&, const Values&, const std::string&) {
       refuseCommandLine("    Option '-useExecuteModel' is refused, with or without -testbench: the test vectors are "
                         "made from the unit's bit-accurate model; a test through the execution model is not built\n");
     }},
    {"-lang", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       const LANGUAGE language = GetLanguageFromName(v[0]);
       if (language == LANGUAGE_UNKNOWN) {
         // The error service ends the process: its message alone.
         discardTrace();
         zarn_error_printf("Unknown language '%s'", v[0].c_str());
       }
       run.settings.hdlLanguage = language;
     }},
    {"-generateFabrixProject", 0,
     [](ClassicRun& run, const Values&, const std::string&) {
       run.settings.generateFabrixProject = true;
       tracef("        Will generate a Fabrix project\n");
     }},
    {"-verbose", 1,
     [](ClassicRun& run, const Values& v, const std::string&) {
       const int n = optionInteger("-verbose", "a verbosity level", v[0], 0, INT_MAX);
       // The level goes to the core's options and to the testing options. Showing the trace at
       // once does not depend on this line: asksForTrace has looked for the option before the
       // first word was read.
       run.options().setOptionValue(synthOption::verbosity, n);
       run.testing.verbosity = n;
       tracef("        Verbosity set to %d\n", n);
     }},
};

} // namespace

// Built from the table itself, in its order, so the names reported are the ones applyOption
// accepts.
std::vector<std::string> classicOptionNames() {
  std::vector<std::string> names;
  for (const OptionRow& row : kOptions) names.emplace_back(row.name);
  return names;
}

// Returns false without consuming a value when the word is no option, which lets readArgument try
// it as an operator. Otherwise all values are taken from the line before the handler runs, so a
// handler never sees too few.
bool ClassicRun::applyOption(const std::string& name, Arguments& args) {
  for (const OptionRow& row : kOptions) {
    if (name != row.name) continue;
    // The handlers depend on this exact form: hardLatency cuts the name back out by dropping the 8
    // characters up to the opening quote and the closing quote, and valueRange replaces the first
    // letter.
    const std::string owner = "option '" + name + "'";
    const std::string ownerInMessage = "Option '" + name + "'";
    Values values;
    if (row.values >= 0) {
      args.require(row.values, ownerInMessage);
      // The words are taken as they come, even if they begin with a dash. This is what lets
      // "-expRange -3 4" pass a negative limit.
      for (int k = 0; k < row.values; ++k) values.push_back(args.next());
    } else {
      // A count, then that many values.
      args.require(1, ownerInMessage);
      // The count stays in the list as element 0, and the handlers with a count start reading at
      // element 1.
      values.push_back(args.next());
      const int count = commandLineInteger(values[0], owner);
      // A count of none asks for nothing.
      if (count < 1)
        refuseCommandLine("    Option '" + name + "' needs a count of 1 or more " +
                          (name == "-errors" ? "bounds" : "values") + ", got " + values[0] + "\n");
      if (count > 0) {
        // Checked before any of the values is taken: "-errors 3 1 2" at the end of the line is
        // refused with 1 value lacking.
        args.require(count, ownerInMessage);
        for (int k = 0; k < count; ++k) values.push_back(args.next());
      }
    }
    row.apply(*this, values, owner);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- main

int arithforgeMain(int argc, const char* const* argv) {
  // What a run writes is put in place once it has succeeded; what a run
  // that does not succeed began to write is removed.
  RunOutputs outputs;
  // The outputs object above has to exist before the flows start and to outlive them, because the
  // flows discard through it what a failed run wrote.
  const int status = arithforgeFlows(argc, argv);
  if (status != 0) return status;
  // A run can still fail here, after its flow has succeeded: if the files cannot be put in place,
  // the reason is printed and the status becomes -1.
  if (const std::optional<std::string> failure = outputs.keep()) {
    std::printf("Error: %s\n", failure->c_str());
    std::fflush(stdout);
    return -1;
  }
  return 0;
}

int arithforgeFlows(int argc, const char* const* argv) {
  // The word may stand anywhere on the line, and it hands the whole command line to the other
  // flow, before any classic option is read.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-vorsk") == 0) return arithforgeKitFlow(argc, argv);
  // The status for exceptions that carry none of their own. The handlers for generation and
  // standard exceptions leave it as it is.
  int status = -1;
  try {
    // Lives inside the try block, so when generate throws, the models and the rest of the run are
    // destroyed before a handler prints its message.
    ClassicRun run;
    if (std::optional<int> stop = run.readCommandLine(argc, argv))
      status = *stop;
    else
      status = run.generate();
  } catch (const ArithforgeStop& stop) {
    // Reached by stops raised in generate; those raised while the command line is read have
    // already become a status in readCommandLine. Nothing is printed here, only the status is
    // taken over.
    status = stop.status;
  } catch (const OSRLAException& e) {
    // The generation layer's errors: their text, a core's refusal as the
    // operator's; what the run created goes first.
    RunOutputs::discardCurrent();
    // The operator is looked up in the words after the program name. An empty result means that
    // the error is no refusal of a core, and the exception's own text is printed instead.
    const std::string refusal = operatorRefusalOfCore(e.getId(), e.getMessage(),
                                                      namedOperator(std::vector<std::string>(argv + 1, argv + argc)));
    if (refusal.empty())
      std::printf("Error: %s\n", e.what());
    else
      std::fputs(refusal.c_str(), stdout);
  } catch (const std::exception& e) {
    // The test-vector writers' TestVectorError, filesystem and range
    // errors: their text.
    RunOutputs::discardCurrent();
    std::printf("Error: %s\n", e.what());
  }
  // Every path through the try block and its handlers comes by here, so buffered text is written
  // out before the status goes back to the caller.
  std::fflush(stdout);
  return status;
}
