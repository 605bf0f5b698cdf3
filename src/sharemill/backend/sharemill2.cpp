/*
 * Folds a model onto shared functional units and puts the resulting machine in the model's place
 * in the design. Constructing SharemillImpl prepares the output directory and publishes the log
 * through g_folderLog, which generateFoldedModel then writes to. That method is one long pipeline:
 * operation graph, unit allocation and schedule, storage, machine description, programmed
 * implementation, and finally replacement and output. The stages work on the same graph, component
 * database and delay information, so their order matters. HardwareGenerator is the step that
 * removes zero-length delays and runs the decomposing passes over the whole design before the
 * replacement.
 */
#include "sharemill/backend/sharemill2.h"

#include <map>
#include <string>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <boost/format.hpp>
#include <boost/shared_ptr.hpp>

#include "device/device.h"
#include "mqx_common/messages.h"
#include "mqx_common/modelgen_context.h"
#include "mqx_common/modelgen_passes.h"
#include "sharemill/backend/dot_serialiser.h"
#include "sharemill/folder_key_constants.h"
#include "sharemill/core/folder_log.h"
#include "sharemill/frontend/folder_pass_registration.h"
#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/input_description.h"
#include "sharemill/backend/latency_services.h"
#include "sharemill/core/machine_description.h"
#include "sharemill/backend/machine_implementation.h"
#include "sharemill/backend/machine_programmer.h"
#include "sharemill/frontend/model_replacer.h"
#include "sharemill/core/outputs_and_state_handler.h"
#include "sharemill/core/sample_delay_splitter.h"
#include "sharemill/core/schedule.h"
#include "sharemill/backend/schedule_chart_generator.h"
#include "sharemill/core/scheduler.h"
#include "sharemill/sharemill_exception.h"
#include "sharemill/core/storage_allocation.h"
#include "sharemill/core/storage_allocator.h"
#include "sharemill/backend/system_generator.h"
#include "sharemill/frontend/wide_units.h"
#include "util/feature_map.h"
#include "util/zarn_assert.h"
#include "vorsk/block.h"
#include "vorsk/corevalues.h"
#include "vorsk/design.h"
#include "vorsk/passes/types/domaininfer.h"
#include "vorsk/passes/flatten/elideterminalunpackpass.h"
#include "vorsk/key_constants.h"
#include "vorsk/kit_util.h"
#include "vorsk/pass.h"
#include "vorsk/synthesisoptions.h"
#include "vorsk/passes/types/typeinferpass.h"
#include "vorsk/passes/decompose/unrelaxboolspass.h"
#include "vorsk/wire.h"
#include "vorsk/xmlservices.h"

namespace folder {

using vorsk::Block;
using vorsk::PureValueRef;

// ---------------------------------------------------------------- hardware generation

HardwareGenerator::HardwareGenerator(const vorsk::SynthesisOptions& options, bool usingExternalFlow)
    : m_impl(std::make_unique<Impl>(Impl{&options, usingExternalFlow})) {}
// Each copy owns its own Impl, but the options inside are held by address, so the options object
// must outlive every copy.
HardwareGenerator::HardwareGenerator(const HardwareGenerator& other) : m_impl(std::make_unique<Impl>(*other.m_impl)) {}
// Assigns into the Impl that already exists, so nothing is reallocated and assigning an object to
// itself changes nothing.
HardwareGenerator& HardwareGenerator::operator=(const HardwareGenerator& other) {
  *m_impl = *other.m_impl;
  return *this;
}
// Defined here because unique_ptr needs the complete Impl type to delete it.
HardwareGenerator::~HardwareGenerator() = default;

void HardwareGenerator::generateHardware(vorsk::Design& design, const MachineImplementation&) const {
  vorsk::Context* ctx = design.getContext();
  const PureValueRef port0 = vorsk::NumberValue::get(0, ctx);
  // Bypass every delay of length 0: its consumers read the wire that feeds
  // it. The delays are deleted after the walk, which a deletion would upset.
  std::vector<Block*> bypassed;
  // The walk covers every model of the design, not just the folded machine. Chains of zero delays
  // resolve in either order: if A feeds B, whichever is handled first, B's consumers end up
  // reading the wire that feeds A.
  for (vorsk::Model& model : design)
    for (Block& block : model) {
      if (!vorsk::util::hasParamValue(block, vorsk::A_BLOCK_TYPE, vorsk::A_DELAY_BLOCK)) continue;
      const auto length = block.getParam(PureValueRef(vorsk::A_DELAY_LENGTH));
      const auto* number = dynamic_cast<const vorsk::NumberValue*>(length.get_ptr());
      // A length that is missing or not a number fails the cast above, and the delay stays, as
      // does one with a nonzero length.
      if (!number || number->toDouble() != 0) continue;
      vorsk::Port* in = block.getPort(port0);
      vorsk::Wire* out = block.getWire(PureValueRef(vorsk::A_PRIM_WIRE_OUT));
      if (in && out) {
        // The consumers are copied out first, because connecting a port to another wire changes
        // the port list of the wire being iterated.
        std::vector<std::pair<Block*, PureValueRef>> consumers;
        for (vorsk::Port& consumer : out->ports()) consumers.emplace_back(&consumer.getBlock(), consumer.getName());
        for (auto& [consumer, name] : consumers) (*consumer)[name] = in->getWire();
      }
      bypassed.push_back(&block);
    }
  for (Block* block : bypassed) delete block;

  // Passes are scheduled by name, so they are registered before a scheduler asks for them.
  // CModelGenPass is not run here; generateFoldedModel adds it by name at its end when the
  // external flow is on, and so depends on this call having been made.
  registerPassClass<DecomposeWideUnitsPass>();
  registerPassClass<vorsk::CModelGenPass>();
  vorsk::PassScheduler scheduler;
  scheduler.addPass(vorsk::ElideTerminalPass::sName);
  scheduler.addPass(DecomposeWideUnitsPass::sName);
  scheduler.addPass(vorsk::UnrelaxBoolsPass::sName);
  scheduler.apply(design);
}

// ---------------------------------------------------------------- driver

class SharemillImpl {
public:
  SharemillImpl(vorsk::Design& design, vorsk::Model& model, const std::vector<const Block*>& refChain,
                int foldingFactor, int numChannels, int maxLatency, bool hasIdleState, bool latchOutputs);
  SharemillImpl(const SharemillImpl&) = delete;
  SharemillImpl& operator=(const SharemillImpl&) = delete;
  ~SharemillImpl();

  void generateFoldedModel();

private:
  vorsk::Design& m_design;
  vorsk::Model& m_model;
  // A reference to the caller's vector, not a copy: the vector must live until generateFoldedModel
  // has returned, since the hierarchy walk reads it near the end.
  const std::vector<const Block*>& m_refChain;
  int m_foldingFactor;
  int m_numChannels;
  int m_maxLatency;
  bool m_hasIdleState;
  bool m_latchOutputs;
  // Set by the constructor to a directory that exists by then; the charts and folded_model.xml are
  // written into it.
  std::string m_outputDirectory;
  // Owns the log that g_folderLog points to while this object is the current one.
  std::unique_ptr<FolderLog> m_log;
};

namespace {

// The text of a string parameter; false when the parameter is absent.
bool stringParam(const vorsk::Node& node, const vorsk::StaticString& key, std::string& text) {
  // When the parameter is absent, text keeps the value it had. A parameter that is present but not
  // a string is an assertion failure, unlike in stringOrEmpty.
  const auto value = node.getParam(PureValueRef(key));
  if (!value.valid()) return false;
  const auto* string = dynamic_cast<const vorsk::StringValue*>(value.get_ptr());
  ZARN_ASSERT(string != nullptr, "an output-path parameter holds a string");
  text = string->getString();
  return true;
}

std::string stringOrEmpty(const vorsk::Node& node, const vorsk::StaticString& key) {
  const auto value = node.getParam(PureValueRef(key));
  // A null pointer and a value of another type both fail this cast, so either gives the empty
  // string without an assertion.
  const auto* string = dynamic_cast<const vorsk::StringValue*>(value.get_ptr());
  return string ? string->getString() : std::string();
}

// Clears every model's output mode and puts each back when it goes, also
// when the run ends by an exception.
class OutputModeGuard {
public:
  explicit OutputModeGuard(vorsk::Design& design) {
    const PureValueRef key(vorsk::A_SYNTH_OUTPUT_MODE);
    for (vorsk::Model& model : design) {
      // The old value is saved before the parameter is overwritten. A model that had no mode is
      // saved with an empty value and goes back to that.
      m_saved[&model] = model.getParam(key);
      model.setParam(key, vorsk::ValueRefBase<vorsk::Value>());
    }
  }
  OutputModeGuard(const OutputModeGuard&) = delete;
  OutputModeGuard& operator=(const OutputModeGuard&) = delete;
  ~OutputModeGuard() {
    const PureValueRef key(vorsk::A_SYNTH_OUTPUT_MODE);
    for (auto& [model, mode] : m_saved) model->setParam(key, mode);
  }

private:
  // Keyed by plain pointers, so no model of the design may be deleted while the guard is alive.
  std::map<vorsk::Model*, vorsk::ValueRefBase<vorsk::Value>> m_saved;
};

} // namespace

SharemillImpl::SharemillImpl(vorsk::Design& design, vorsk::Model& model, const std::vector<const Block*>& refChain,
                             int foldingFactor, int numChannels, int maxLatency, bool hasIdleState,
                             bool latchOutputs)
    : m_design(design), m_model(model), m_refChain(refChain), m_foldingFactor(foldingFactor),
      m_numChannels(numChannels), m_maxLatency(maxLatency), m_hasIdleState(hasIdleState),
      m_latchOutputs(latchOutputs) {
  std::string path, subPath;
  const bool hasPath = stringParam(design, vorsk::A_GENERATE_OUTPUT_PATH, path);
  const bool hasSubPath = stringParam(design, vorsk::A_GENERATE_SUB_PATH, subPath);
  // Both parameters are needed: "out" and "run1" give "out/run1", while either one alone falls
  // back to the current directory.
  const std::string directory = hasPath && hasSubPath ? (boost::format("%s/%s") % path % subPath).str() : ".";
  const boost::filesystem::path dir(directory);
  // Existence is tested first because create_directories also returns false for a directory that
  // is already there, which would otherwise be reported as a failure.
  if (boost::filesystem::exists(dir)) {
    if (!boost::filesystem::is_directory(dir))
      throw SharemillException((boost::format("Error: %s exists, but it's not a directory.") % directory).str());
  } else if (!boost::filesystem::create_directories(dir)) {
    throw SharemillException((boost::format("Cannot create output directory %s.") % directory).str());
  }
  m_outputDirectory = directory;
  // The log is opened inside the directory, so this has to follow its creation.
  m_log = std::make_unique<FolderLog>(dir / "sharemill.log", static_cast<FolderLog::LogLevel>(4));
  g_folderLog = m_log.get();
}

SharemillImpl::~SharemillImpl() {
  // The global is cleared only if it still points to this object's log, so destroying an older
  // instance does not disconnect the log of a newer one.
  if (g_folderLog == m_log.get()) g_folderLog = nullptr;
}

void SharemillImpl::generateFoldedModel() {
  const std::string name = vorsk::util::parseName(m_model.getName());
  g_folderLog->log(1, boost::format("Folder was invoked on model \"%s\"\n") % name);
  const std::string foldedName = (boost::format("%s_folded") % name).str();

  const boost::shared_ptr<const vorsk::SynthesisOptions> options(
      vorsk::SynthesisOptions::createSynthesisOptionsFromExistingModel(m_model));
  const LatencyServices services(options);
  // The same delays go to the schedulers, the chart and the system generator. They must agree,
  // since a result is expected exactly that many steps after its operation starts.
  const DelayInformation delays(services);

  vorsk::PassScheduler typeScheduler;
  typeScheduler.requirePass(vorsk::GlobalTypePass::sName);
  vorsk::PassResults typeResults = typeScheduler.apply(m_design);
  vorsk::GlobalTypePass* types = typeResults.getPass<vorsk::GlobalTypePass>();
  ZARN_ASSERT(types != nullptr, nullptr);
  const vorsk::DomainAnalysisInfo domains = vorsk::DomainInference::inferDomains(m_design);

  const device::Device* device = device::deviceFactory.GetDevice(
      stringOrEmpty(m_model, vorsk::A_SYNTH_DEVICE_FAMILY), stringOrEmpty(m_model, vorsk::A_SYNTH_DEVICE_SUBFAMILY),
      stringOrEmpty(m_model, vorsk::A_SYNTH_DEVICE_SPEED_GRADE), stringOrEmpty(m_model, vorsk::A_SYNTH_DEVICE_PART));

  // The operation graph.
  std::unique_ptr<InputDescription> graph(
      InputDescription::newFromVORSK(m_model, m_refChain, m_numChannels, *types, domains, device));
  // Splitting comes before the log and dechannelising after it, so the logged graph shows the
  // split delays but still has the stateful operations in their channelled form.
  SampleDelaySplitter().splitSampleDelays(*graph);
  graph->log();
  OutputsAndStateHandler::dechanneliseStatefulOperations(*graph);

  boost::shared_ptr<MachineComponentFactory> factory = MachineComponentFactory::createFactory();
  boost::shared_ptr<MachineComponentDatabase> database = MachineComponentDatabase::createDatabase();

  // Unconstrained, then on shared units, relaxing the requirements after
  // each failure with a fresh factory and database.
  std::unique_ptr<Schedule> unconstrained(
      BasicAlgorithmScheduler(*graph, delays, m_numChannels, m_foldingFactor, m_maxLatency).generateSchedule());
  // Kept aside because the schedule that is finally used is a different object; the figure is
  // copied into it once scheduling has passed.
  const int unconstrainedLatency = unconstrained->getUnconstrainedLatency();
  // Computed once, outside the loop, since relaxing changes these requirements in place. Each
  // round thus starts from the limits the previous failure left, not from the minimum.
  FuResourceRequirements requirements =
      FuAllocation::calculateMinimalResourceRequirements(m_maxLatency, m_foldingFactor, m_numChannels, *graph);
  std::unique_ptr<FuAllocation> fuAllocation;
  std::unique_ptr<Schedule> fuSchedule;
  for (;;) {
    // Every round allocates from the same unconstrained schedule; only the requirements, the
    // factory and the database differ.
    FuAllocation allocation =
        FuAllocation::generateComponentsAndAllocation(unconstrained.get(), requirements, factory, database, *graph);
    SchedulerResults results = FuConstrainedScheduler(*graph, database->getAllFunctionalUnits(), allocation, delays,
                                                      m_foldingFactor, m_numChannels, m_maxLatency)
                                   .runScheduler();
    // Leaving here keeps the factory and database that this allocation was made with. The later
    // stages use all of them together, so they must not be replaced once a round has passed.
    if (results.hasPassed()) {
      fuAllocation = std::make_unique<FuAllocation>(allocation);
      fuSchedule.reset(results.getSchedule());
      break;
    }
    FuAllocation::relaxResourceRequirements(requirements, *graph);
    // Components generated for the failed attempt would otherwise remain in the database and be
    // offered to the scheduler in the next round.
    factory = MachineComponentFactory::createFactory();
    database = MachineComponentDatabase::createDatabase();
  }
  ZARN_ASSERT(fuSchedule != nullptr, "the unit-constrained results hold a schedule");

  // Storage kinds, refined while the storage-aware schedule fails.
  StorageTypeAllocation storageTypes = determineStorageTypes(*graph, *fuSchedule, *fuAllocation);
  std::unique_ptr<Schedule> finalSchedule;
  for (;;) {
    // The functional units are settled by now; between rounds only storageTypes changes.
    SchedulerResults results = Scheduler(*graph, database->getAllFunctionalUnits(), *fuAllocation, storageTypes,
                                         delays, m_foldingFactor, m_numChannels, m_maxLatency)
                                   .runScheduler();
    if (results.hasPassed()) {
      finalSchedule.reset(results.getSchedule());
      break;
    }
    // Refinement updates storageTypes in place and is guided by the unit-constrained schedule, not
    // by the failed attempt. Its result tells whether anything was left to refine; without a
    // change the next round would repeat the same failure.
    const bool refined = refineStorageTypes(storageTypes, *graph, *fuSchedule);
    ZARN_ASSERT(refined, "a storage refinement is available until scheduling passes");
  }
  finalSchedule->setUnconstrainedLatency(unconstrainedLatency);
  finalSchedule->log();

  // Storage, the machine description and the reports.
  const StorageAllocation storage = StorageAllocator::generateAndAllocateStorage(
      factory, database, *graph, *fuAllocation, storageTypes, *finalSchedule);
  std::unique_ptr<MachineDescription> machine(MachineDescription::inferBasicMachineDescription(
      factory, database, *graph, *finalSchedule, *fuAllocation, storage, m_foldingFactor, m_hasIdleState));
  ZARN_ASSERT(machine->checkValid(), "the machine description is valid");
  // Off unless the feature is set. The reports are written before outputs and stateful blocks are
  // worked into the description, so data_path.dot shows the basic machine.
  if (util::GetFeatureBooleanWithDefault("ShareMillCharts", false)) {
    const boost::filesystem::path dir(m_outputDirectory);
    DotSerialiser().serialiseToDotFile(dir / "data_path.dot", *machine);
    ScheduleChartGenerator::createHTMLChart(dir / "fu_schedule_chart.html", database, *graph, *fuAllocation, storage,
                                            *finalSchedule, delays);
  }
  // This changes the description in place and has to precede both the logging and SystemGenerator,
  // which build on the completed machine.
  OutputsAndStateHandler::modifyMachineDescriptionToHandleOutputsAndBlocksWithState(machine.get(), *finalSchedule,
                                                                                    *fuAllocation, factory);
  MachineDescription::FuNumberMap fuNumbers;
  MachineDescription::SiNumberMap siNumbers;
  MachineDescription::RomNumberMap romNumbers;
  // The three maps start empty and are handed on to logRegisterTransfers, so that both logs can
  // refer to units, storage and ROMs by the same numbers. This call therefore has to come first.
  machine->logMachineDescription(fuNumbers, siNumbers, romNumbers);

  // The folded machine, programmed from the schedule.
  std::unique_ptr<MachineImplementation> implementation(
      SystemGenerator(foldedName, *machine, delays, finalSchedule->getProgramLength(), m_numChannels, m_latchOutputs)
          .generate(m_design));
  // The programmer works on the generated implementation with the same schedule and allocations
  // that shaped it; programMachine must run before the programmed machine is fetched.
  MachineProgrammer programmer(*graph, *finalSchedule, *fuAllocation, storage, *implementation);
  programmer.programMachine();
  MachineImplementation& programmed = programmer.getProgrammedMachine();
  programmer.logRegisterTransfers(fuNumbers, siNumbers, romNumbers);

  // Its hardware, in place of the model.
  const bool externalFlow = vorsk::util::hasParamValue(m_model, vorsk::A_FOLDING_USING_EXTERNAL_FLOW, vorsk::A_TRUE);
  // Runs before the replacement, while the folded machine and the model it replaces are both still
  // separate parts of the design.
  HardwareGenerator(*options, externalFlow).generateHardware(m_design, programmed);
  ModelReplacer().replaceModel(m_model, programmed.getModel());
  // The hierarchy top that the folded machine is flattened into.
  vorsk::Model* top = &m_model;
  // The chain is followed from its last block towards its first, one enclosing model per step. For
  // a chain of blocks a, b the candidates are m_model, the model containing b, then the model
  // containing a. If m_model itself is marked as the top, the chain is not read at all.
  auto link = m_refChain.rbegin();
  while (!vorsk::util::hasParamValue(*top, vorsk::A_FOLDING_IS_HIER_TOPLEVEL, vorsk::A_TRUE)) {
    ZARN_ASSERT(link != m_refChain.rend(), "a hierarchy top exists on the reference chain");
    top = const_cast<vorsk::Model*>(&(*link)->getModel());
    ++link;
  }
  // The folded machine keeps its own timing: each unit's pipeline is the
  // delay that follows it (its measured latency and more) and each ROM is
  // read in the step it addresses. Generation must neither add a register
  // to it nor shuffle its delays nor rewrite its blocks, so the hierarchy
  // top, and with it every model below, is marked as neither scheduled nor
  // shuffled and not optimised, whatever the design asked. That is also the
  // one unscheduled marking under which the machine's channel blocks are
  // legal.
  top->setParam(PureValueRef(vorsk::A_SYNTH_CIRCUIT_TIMED), PureValueRef(vorsk::A_SYNTH_NO_SCHEDULE_NO_SHUFFLE));
  top->setParam(PureValueRef(vorsk::A_SYNTH_OPTIMIZE), PureValueRef(vorsk::A_FALSE));
  // Must follow the two settings above, because this is what carries them from the top to the
  // models below.
  vorsk::SynthesisOptions::propogateSynthesisOptions(m_design);
  const int latency = finalSchedule->getScheduleLatency();

  // The folded design as XML: only the hierarchy top carries an output
  // mode. The modes come back however the dump ends.
  {
    // Constructed before the top receives its mode, since the constructor clears the mode of every
    // model, the top included. Leaving the block, normally or by an exception, restores them all.
    OutputModeGuard modes(m_design);
    vorsk::Context* ctx = m_design.getContext();
    top->setParam(PureValueRef(vorsk::A_SYNTH_OUTPUT_MODE), PureValueRef(vorsk::A_SYNTH_OUTPUT_HDL_ROOT));
    // The guard restores output modes only, so this latency and the cleared subsystem mark below
    // remain on the design after the dump.
    top->setParam(PureValueRef(vorsk::A_FOLDING_LATENCY), vorsk::NumberValue::get(latency, ctx));
    m_model.setParam(PureValueRef(vorsk::A_FOLDING_IS_TOP_SUBSYSTEM_TO_FOLD), PureValueRef(vorsk::A_FALSE));
    const boost::filesystem::path file = boost::filesystem::path(m_outputDirectory) / "folded_model.xml";
    boost::filesystem::ofstream out(file, std::ios::out | std::ios::trunc);
    if (!out) throw SharemillException((boost::format("Cannot write %s.") % file.string()).str());
    vorsk::XMLServices().toXML(out, m_design);
    // Buffered text may fail to reach the disk only when flushed, so the stream is flushed before
    // its state is tested a second time. Without this a full disk could go unnoticed.
    out.flush();
    if (!out) throw SharemillException((boost::format("Cannot write %s.") % file.string()).str());
  }

  if (util::GetFeatureBooleanWithDefault("ALUDebug", false)) {
    vorsk::Context* ctx = m_design.getContext();
    // The pass takes its file name and scope from parameters on the design, so they are set before
    // the scheduler applies it. This branch is off by default.
    m_design.setParam(A_MBITS_PASS_FILENAME_OUT.get(ctx), vorsk::StringValue::get("mbits_code.m", ctx));
    m_design.setParam(A_MBITS_PASS_PERFORM_GENERATION.get(ctx), PureValueRef(vorsk::A_TRUE));
    m_design.setParam(A_MBITS_PASS_MBITS_GENERATION_SCOPE.get(ctx), A_MBITS_PERFORM_GLOBALLY.get(ctx));
    vorsk::PassScheduler scheduler;
    scheduler.requirePass("MbitsPass");
    scheduler.apply(m_design);
  }
  if (externalFlow) {
    // The generation pass finds its context in the scheduler's state.
    vorsk::CModelGenContext context;
    // The item holds the address of the context, and the state holds the address of the item.
    // Declared in this order, they are destroyed in reverse, so neither address dangles while the
    // scheduler is in use.
    vorsk::CModelGenContextStateItem item(&context);
    vorsk::PassSchedulerState state;
    state.setItemOfState(vorsk::A_MODELGEN_CONTEXT_STATE_KEY.get(m_design.getContext()), &item);
    vorsk::PassScheduler scheduler(&state);
    scheduler.addPass(vorsk::CModelGenPass::sName);
    scheduler.apply(m_design);
  }
}

// The pointers are dereferenced at once, so neither may be null, and the design, model and
// reference chain must outlive this object. Building the implementation already creates the
// directory and log, so construction can throw SharemillException.
Sharemill::Sharemill(vorsk::Design* design, vorsk::Model* model, const std::vector<const Block*>& refChain,
                     int foldingFactor, int numChannels, int maxLatency, bool hasIdleState, bool latchOutputs)
    : m_impl(std::make_unique<SharemillImpl>(*design, *model, refChain, foldingFactor, numChannels, maxLatency,
                                             hasIdleState, latchOutputs)) {}

// Defaulted here, where SharemillImpl is complete, as its unique_ptr requires; destroying it also
// releases the log.
Sharemill::~Sharemill() = default;

void Sharemill::generateFoldedModel() { m_impl->generateFoldedModel(); }

} // namespace folder
