/*
 * Finds start steps for the operations of a folded design by solving an integer linear program in
 * which each operation is one column and each timing rule is a row or a column bound. The basic
 * path solves for data dependencies, the latency bound and the sample period, and stores that
 * result as the schedule. The constrained path solves the same program first, orders the
 * operations of each functional unit by the early steps found, then solves again with that order
 * added as rows. An unsolvable program raises an exception that names the cause; the two
 * constrained front ends turn it into a failed result, while the basic one passes it on to its
 * caller.
 */
#include "sharemill/core/scheduler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <tuple>

#include "sharemill/core/input_description.h"
#include "sharemill/core/sample_delay_splitter.h"
#include "util/redirect_console_output.h"
#include "util/zarn_assert.h"
#include "vorsk/key_constants.h"

// The solver's headers: only this source includes them (as system headers).
#include <CoinMessageHandler.hpp>
#include <CoinModel.hpp>
#include <OsiSymSolverInterface.hpp>
#include <symphony.h>

namespace folder {

namespace {

const char* const kLoadOutputFile = "redirectedShareMillILPSolve.txt";
const char* const kSolveOutputFile = "redirectedShareMillILPSolver.txt";

bool hasBlockType(const Operation* op, const vorsk::StaticString& blockType) {
  return op->getOpType().getBlockTypeRef() == vorsk::PureValueRef(blockType);
}

} // namespace

// ---------------------------------------------------------------- results and latencies

int InputVariableLatencyInfo::getVariableLatency(const Variable& variable) const {
  // Each variable needs an entry, even one of latency 0; both functions that build this
  // information insert one for every variable of every operation.
  auto it = m_variableLatencyMap.find(variable);
  ZARN_ASSERT(it != m_variableLatencyMap.end(), nullptr);
  return it->second;
}

SchedulerResults SchedulerResults::SuccessfulSchedulerResults(Schedule* schedule) {
  ZARN_ASSERT(schedule != NULL, nullptr);
  return SchedulerResults(schedule, true);
}

// Valid only for a passed result, so callers must check for success before asking for the
// schedule.
Schedule* SchedulerResults::getSchedule() {
  ZARN_ASSERT(m_hasPassed && m_schedule != NULL, nullptr);
  return m_schedule;
}

const Schedule* SchedulerResults::getSchedule() const {
  ZARN_ASSERT(m_hasPassed && m_schedule != NULL, nullptr);
  return m_schedule;
}

// Turns a solver value into the nearest integer, with halves going away from zero: 2.5 becomes 3
// and -2.5 becomes -3. On failure step keeps its old value.
bool columnValueToStep(double value, int& step) {
  if (!std::isfinite(value)) return false;
  // Solvers return integers as doubles that can be slightly off. Plain truncation would turn
  // 2.9999999 into 2 and could break a constraint the solver had met.
  const double rounded = value > 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5);
  // The range must be tested before the cast, because converting a double outside the range of int
  // is undefined behaviour.
  if (rounded < static_cast<double>(INT_MIN) || rounded > static_cast<double>(INT_MAX)) return false;
  step = static_cast<int>(rounded);
  return true;
}

// ---------------------------------------------------------------- the solver wrapper

class BasicSchedulerImpl::ILPSolve {
public:
  // Works on its own copy of the model, so the caller may go on changing or drop its model after
  // construction.
  explicit ILPSolve(const CoinModel& model) : m_model(model), m_solver(std::make_unique<OsiSymSolverInterface>()) {
    m_solver->messageHandler()->setLogLevel(0);
    sym_environment* env = m_solver->getSymphonyEnvironment();
    sym_set_defaults(env);
    sym_set_int_param(env, "verbosity", -2);
    // The solver prints while it loads, whatever its verbosity.
    util::RedirectConsoleOutput redirect(kLoadOutputFile);
    const int errors = m_solver->loadFromCoinModel(m_model, false);
    ZARN_ASSERT(errors == 0, nullptr);
  }
  ILPSolve(const ILPSolve&) = delete;
  ILPSolve& operator=(const ILPSolve&) = delete;

  // True when the program is proven optimal and every column value is a
  // step; the steps are then kept.
  bool solve() {
    // Declared outside the inner block so that the redirect object lives just for the solver calls
    // and the outcome is still known after it.
    bool optimal = false;
    {
      util::RedirectConsoleOutput redirect(kSolveOutputFile);
      m_solver->initialSolve();
      optimal = m_solver->isProvenOptimal();
    }
    if (!optimal) return false;
    // The array belongs to the solver, so the steps are copied out as integers instead of being
    // read from it later.
    m_solution = m_solver->getColSolution();
    // A value that is not a step (not finite, or beyond int) is no schedule.
    m_steps.assign(m_model.numberColumns(), 0);
    for (int i = 0; i < m_model.numberColumns(); ++i)
      if (!columnValueToStep(m_solution[i], m_steps[i])) return false;
    return true;
  }

  // Meaningful only after solve() has returned true. Before any solve the vector is empty and at()
  // throws.
  int step(int column) const { return m_steps.at(column); }

private:
  CoinModel m_model;
  std::unique_ptr<OsiSymSolverInterface> m_solver;
  const double* m_solution = nullptr;
  std::vector<int> m_steps;
};

// ---------------------------------------------------------------- BasicSchedulerImpl

BasicSchedulerImpl::BasicSchedulerImpl(const InputDescription& inputDescription,
                                       const InputVariableLatencyInfo& latencyInfo,
                                       const DelayInformation& delayInformation, int numChannels, int moduloLength,
                                       int latencyConstraint)
    : m_inputDescription(&inputDescription), m_latencyInfo(latencyInfo), m_delayInformation(&delayInformation),
      m_numChannels(numChannels), m_moduloLength(moduloLength) {
  // The bound is the smaller of the user's constraint and the last step of the sample period, and
  // the type records which one applied so that a failure can name it. With a modulo length of 10,
  // a constraint of 6 gives bound 6 and the block type; a constraint of 9 or more gives bound 9
  // and the sample period type.
  if (latencyConstraint < moduloLength - 1) {
    m_latencyBound = latencyConstraint;
    m_latencyConstraintType = BLOCK_LATENCY_CONSTRAINT;
  } else {
    m_latencyBound = moduloLength - 1;
    m_latencyConstraintType = SAMPLE_PERIOD_LATENCY_CONSTRAINT;
  }
}

int BasicSchedulerImpl::delay(const Operation* op) const { return m_delayInformation->getDelay(op->getOpType()); }

// Leaves by an exception for every reason, which is why generateSimpleSchedule can end on a call
// to it without returning a value.
void BasicSchedulerImpl::throwImpossibleScheduleException(FailureReason reason) const {
  switch (reason) {
  case LATENCY_NOT_MET:
    // Raising the block's constraint helps only when that constraint is the tighter bound, so the
    // advice depends on the type chosen in the constructor.
    if (m_latencyConstraintType == BLOCK_LATENCY_CONSTRAINT)
      throw ImpossibleScheduleException(
          "Unable to meet the latency constraint specified on the ALU Folding Block. To get the design to schedule "
          "please increase the latency constraint.");
    ZARN_ASSERT(m_latencyConstraintType == SAMPLE_PERIOD_LATENCY_CONSTRAINT, nullptr);
    throw ImpossibleScheduleException(
        "Unable to complete the schedule for the Share Mill within one data sample period. Unless the sample rate "
        "is lowered, the design will not schedule.");
  case SAMPLE_WRITE_NOT_MET:
    throw ImpossibleScheduleException(
        "Unable to complete the schedule for the Share Mill within one data sample period. Specifically the Share "
        "Mill was unable to write a result into a sample delay within the data sample period, even though it was "
        "able to calculate the overall output within this time. Unless the sample rate is lowered, the design will "
        "not schedule.");
  case FU_CONSTRAINTS_NOT_MET:
    throw ImpossibleScheduleException(
        "Unable to schedule the design with the Share Mill. It was possible to schedule the design without any "
        "constraints on on functional unit allocation, but not with them. It may be possible to schedule the design "
        "if the latency constraint is increased or the data sample rate is lowered");
  }
  ZARN_FAIL("Code should be unreachable");
}

// Requires exactly one input and one output operation. The program pins a single input to step 0
// and minimises a single output, so neither can be missing or doubled.
void BasicSchedulerImpl::findInputAndOutput(const Operation*& inputOp, const Operation*& outputOp) const {
  inputOp = nullptr;
  outputOp = nullptr;
  for (const Operation* op : m_inputDescription->getOperationsConst()) {
    if (hasBlockType(op, vorsk::A_INPUT_BLOCK)) {
      ZARN_ASSERT(inputOp == NULL, nullptr);
      inputOp = op;
    } else if (hasBlockType(op, vorsk::A_OUTPUT_BLOCK)) {
      ZARN_ASSERT(outputOp == NULL, nullptr);
      outputOp = op;
    }
  }
  ZARN_ASSERT(inputOp != NULL, nullptr);
  ZARN_ASSERT(outputOp != NULL, nullptr);
}

// An operation's column number is its index in ops. Each column is an integer of at least 0 with
// no upper bound yet; the functions that add constraints set those. The same ops list must be used
// for the map and for reading the solution back.
BasicSchedulerImpl::ColumnMap BasicSchedulerImpl::setUpColumns(CoinModel& model,
                                                               const std::vector<const Operation*>& ops) const {
  ColumnMap columns;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const int column = static_cast<int>(i);
    columns[ops[i]] = column;
    model.setColumnLower(column, 0.0);
    model.setInteger(column);
  }
  return columns;
}

// Adds the dependency rows, the bounds and the objective, and returns the first free row number,
// which the caller uses to append further rows.
int BasicSchedulerImpl::addTimingConstraints(CoinModel& model, const ColumnMap& columns,
                                             const std::vector<const Operation*>& ops, const Operation* inputOp,
                                             const Operation* outputOp, int latencyBound) const {
  int nextRow = 0;
  // The input starts at step 0.
  model.setColumnUpper(columns.at(inputOp), 0.0);

  std::vector<const Operation*> sampleReads;
  std::vector<const Operation*> sampleReadDrivers;
  const vorsk::PureValueRef ignore(vorsk::A_SCHEDULE_DOMAIN_IGNORE);
  for (const Operation* op : ops) {
    const OperationType type = op->getOpType();
    // A sample read delivers the value of the sample before, so it must not wait for the write
    // that drives it. It gets no dependency row on its input; the loop further down places it
    // before that write instead.
    if (SampleDelaySplitter::isSampleReadOpType(type)) {
      sampleReads.push_back(op);
      sampleReadDrivers.push_back(op->getDriverList(0).front().getOpPortPair().first);
      continue;
    }
    for (int input = 0; input < op->numInputs(); ++input) {
      // Inputs marked with this domain take no part in scheduling and so delay nothing.
      if (type.getInputDomain(input) == ignore) continue;
      for (const ConnectionSpecification& connection : op->getInputConnectionList(input)) {
        const TerminalSpecification outSpec = connection.getOutputSpecification();
        const Operation* src = outSpec.getOpPortPair().first;
        // The longest storage latency of the values the connection carries,
        // a dual memory's read one step more.
        int storage = 0;
        // One connection can carry several variables, and the slowest decides. A variable with
        // storage latency 2 counts as 2, or as 3 when it is held in dual memory.
        for (const VariableRead& read : m_inputDescription->getVariableReadsInConnection(connection)) {
          const Variable v = read.getVariable();
          storage = std::max(storage, m_latencyInfo.getVariableLatency(v) + (m_latencyInfo.isDualMemVariable(v) ? 1 : 0));
        }
        // t(op) + dstBase >= t(src) + srcBase + delay(src) + storage.
        model.setElement(nextRow, columns.at(src), 1.0);
        // The rule is stored as t(src) - t(op) <= dstBase - delay - storage - srcBase. With a
        // delay of 2, storage of 1, source channel 2 and destination channel 0, the bound is 0 - 2
        // - 1 - 2 = -5, so op starts at least 5 steps after src.
        model.setElement(nextRow, columns.at(op), -1.0);
        model.setRowUpper(nextRow, connection.getInputSpecification().getBaseChannelNum() - delay(src) - storage -
                                       outSpec.getBaseChannelNum());
        ++nextRow;
      }
    }
    // A sink handles all its channels inside one sample period.
    if (op->numOutputs() == 0) model.setColumnUpper(columns.at(op), m_moduloLength - m_numChannels);
  }
  // A sample delay is written only after its old value was read.
  for (const Operation* read : sampleReads) {
    // The row says t(read) - t(write) <= -1: a write at step 7 allows its read at step 6 at the
    // latest. In the other order the new sample could replace the old one before it was read.
    const Operation* write = read->getDriver(0, 0).getOpPortPair().first;
    model.setElement(nextRow, columns.at(write), -1.0);
    model.setElement(nextRow, columns.at(read), 1.0);
    model.setRowUpper(nextRow, -1.0);
    ++nextRow;
  }
  model.setColumnUpper(columns.at(outputOp), latencyBound);
  model.setObjective(columns.at(outputOp), 1.0);
  // Dividing by the number of reads keeps designs with many delays from swamping the output's own
  // term. With 4 reads, each read and each write that drives one weighs 0.25, against 1 for the
  // output.
  const double weight = sampleReads.empty() ? 0.0 : 1.0 / static_cast<double>(sampleReads.size());
  for (const Operation* read : sampleReads) model.setObjective(columns.at(read), weight);
  for (const Operation* driver : sampleReadDrivers) model.setObjective(columns.at(driver), weight);
  // A direction of 1 means minimise, so the output and the weighted operations are pulled to early
  // steps.
  model.setOptimizationDirection(1.0);
  return nextRow;
}

// Limits each sample write so that its last channel is stored within the sample period. It sets
// column bounds only and adds no rows, so a row number obtained earlier stays valid.
void BasicSchedulerImpl::addModuloConstraints(CoinModel& model, const ColumnMap& columns,
                                              const std::vector<const Operation*>& ops, int moduloLength) const {
  for (const Operation* write : ops) {
    if (!SampleDelaySplitter::isSampleWriteOpType(write->getOpType())) continue;
    const int d = delay(write);
    // The largest sum of storage latency and channel number over the variables the write produces,
    // or 0 if it has none.
    int b = 0;
    for (const Variable& v : write->getVariables())
      b = std::max(b, m_latencyInfo.getVariableLatency(v) + v.getChannelNum());
    // Below this length the upper bound would be negative, under the lower bound of 0, and no
    // start step could exist.
    if (moduloLength < d + b + 1)
      throw ImpossibleScheduleException(
          "modulo length less than length of single write operation. This should never occur in sane designs");
    // With a modulo length of 16, a delay of 1 and b = 4, the latest start is 16 - 1 - 4 - 1 = 10;
    // the last value then lands at 10 + 1 + 4 = 15, the final step of the period.
    model.setColumnUpper(columns.at(write), moduloLength - d - b - 1);
  }
}

// Solves without regard to functional units and returns a step for each operation, or throws with
// the reason for the failure.
BasicSchedulerImpl::EarlySchedule BasicSchedulerImpl::generateSimpleSchedule(const std::vector<const Operation*>& ops,
                                                                             const Operation* inputOp,
                                                                             const Operation* outputOp,
                                                                             int latencyBound) const {
  CoinModel model;
  const ColumnMap columns = setUpColumns(model, ops);
  const int numGeneratedConstraints = addTimingConstraints(model, columns, ops, inputOp, outputOp, latencyBound);
  ZARN_ASSERT(numGeneratedConstraints != 0, nullptr);
  // This copy must be taken before the sample period limits go in, since it serves to find out
  // whether they caused a failure.
  const CoinModel relaxed(model);
  addModuloConstraints(model, columns, ops, m_moduloLength);
  {
    ILPSolve full(model);
    if (full.solve()) {
      EarlySchedule early;
      for (const Operation* op : ops) early[op] = std::min(full.step(columns.at(op)), latencyBound);
      return early;
    }
  }
  // Reached only when the full program failed. If the program can be solved without the limits on
  // sample writes, those limits were the obstacle; if it still cannot, the latency bound is.
  ILPSolve withoutSamplePeriod(relaxed);
  throwImpossibleScheduleException(withoutSamplePeriod.solve() ? SAMPLE_WRITE_NOT_MET : LATENCY_NOT_MET);
}

// Uses the early steps directly as the schedule, so operations that share a functional unit may
// overlap here.
void BasicSchedulerImpl::generateBasicSchedule(Schedule* schedule) const {
  const Operation* inputOp = nullptr;
  const Operation* outputOp = nullptr;
  findInputAndOutput(inputOp, outputOp);
  const std::vector<const Operation*> ops = m_inputDescription->getOperationsConst();
  const EarlySchedule early = generateSimpleSchedule(ops, inputOp, outputOp, m_latencyBound);
  schedule->setUnconstrainedLatency(early.at(outputOp));
  schedule->setNumChannels(m_numChannels);
  for (const Operation* op : ops) {
    const int t = early.at(op);
    schedule->setScheduleTime(*op, t);
    // An operation that starts at 4 with a delay of 2 writes its channel 1 variable at 4 + 2 + 1 =
    // 7; storage latency is not part of this time.
    for (const Variable& v : op->getVariables()) schedule->setVariableWriteTime(v, t + delay(op) + v.getChannelNum());
    for (int input = 0; input < op->numInputs(); ++input)
      for (const VariableRead& read : m_inputDescription->getVariableReadsFromInPort(op, input))
        schedule->setVariableReadOpTime(read, t + read.getReadingChannelNum());
  }
}

// ---------------------------------------------------------------- SchedulerImpl

SchedulerImpl::SchedulerImpl(const InputDescription& inputDescription, const InputVariableLatencyInfo& latencyInfo,
                             const std::vector<const FuDescription*>& fus, const FuAllocation& fuAllocation,
                             const DelayInformation& delayInformation, int moduloLength, int numChannels,
                             int latencyConstraint)
    : BasicSchedulerImpl(inputDescription, latencyInfo, delayInformation, numChannels, moduloLength,
                         latencyConstraint),
      m_inputDescriptionForSchedule(&inputDescription), m_latencyInfoForSchedule(latencyInfo), m_fus(fus),
      m_fuAllocation(&fuAllocation), m_delayInformationForSchedule(&delayInformation),
      m_numChannelsForSchedule(numChannels) {}

// Fixes the sequence of operations on each unit from their early steps. Units of an unscheduled
// type or without operations get no entry, which generateSchedule takes to mean that they need no
// rows.
SchedulerImpl::OperationOrdering SchedulerImpl::generateOperationOrdering(const EarlySchedule& earlyScheduleMap) const {
  const FuAllocationReverse reverse(*m_inputDescriptionForSchedule, *m_fuAllocation);
  OperationOrdering ordering;
  for (const FuDescription* fu : m_fus) {
    // A unit without operations orders nothing.
    if (!fu->getOpType().isScheduledOpType() || !reverse.hasAllocatedOperations(fu)) continue;
    std::vector<std::tuple<int, int, const Operation*>> keys;
    for (const Operation* op : reverse.getAllocatedOperations(fu)) {
      auto timestepIt = earlyScheduleMap.find(op);
      ZARN_ASSERT(timestepIt != earlyScheduleMap.end(), nullptr);
      keys.emplace_back(timestepIt->second, op->getUniqueIdentifier(), op);
    }
    // Equal steps are settled by the unique identifier, so the order never depends on pointer
    // values. Operations 7, 9 and 5 at steps 3, 1 and 3 are ordered 9, 5, 7.
    std::sort(keys.begin(), keys.end());
    std::vector<const Operation*> order;
    for (const auto& key : keys) order.push_back(std::get<2>(key));
    ordering[fu] = order;
  }
  return ordering;
}

void SchedulerImpl::generateSchedule(Schedule* schedule) const {
  const Operation* inputOp = nullptr;
  const Operation* outputOp = nullptr;
  findInputAndOutput(inputOp, outputOp);
  const std::vector<const Operation*> ops = m_inputDescriptionForSchedule->getOperationsConst();
  // This first solve also sorts out failures: a latency or sample period that cannot be met throws
  // here, so a failure of the second solve is put down to the unit constraints.
  const EarlySchedule early = generateSimpleSchedule(ops, inputOp, outputOp, m_latencyBound);
  schedule->setUnconstrainedLatency(early.at(outputOp));
  const OperationOrdering ordering = generateOperationOrdering(early);

  // The first solve built its model locally, so the program is set up afresh before the unit rows
  // are added to it.
  CoinModel model;
  const ColumnMap columns = setUpColumns(model, ops);
  int nextConstraintNum = addTimingConstraints(model, columns, ops, inputOp, outputOp, m_latencyBound);
  addModuloConstraints(model, columns, ops, m_moduloLength);
  // One unit handles one channel per step: the next operation on a unit
  // starts after all channels of the one before.
  for (const FuDescription* fu : m_fus) {
    auto it = ordering.find(fu);
    if (it == ordering.end()) continue;
    const std::vector<const Operation*>& order = it->second;
    // Starts at the second operation, so a unit with a single one adds no row. Chaining neighbours
    // is enough, because the gaps add up along the order.
    for (std::size_t k = 1; k < order.size(); ++k) {
      model.setElement(nextConstraintNum, columns.at(order[k - 1]), -1.0);
      model.setElement(nextConstraintNum, columns.at(order[k]), 1.0);
      // The row demands t(next) - t(previous) >= channels: with 4 channels and a previous start at
      // 2, the next may start at 6 or later.
      model.setRowLower(nextConstraintNum, m_numChannels);
      ++nextConstraintNum;
    }
  }
  ZARN_ASSERT(nextConstraintNum != 0, nullptr);

  ILPSolve solver(model);
  // The order on each unit is fixed by now, so failure means that these sequences do not fit the
  // bounds; the solver does not try others.
  if (!solver.solve()) throwImpossibleScheduleException(FU_CONSTRAINTS_NOT_MET);
  schedule->setNumChannels(m_numChannelsForSchedule);
  for (const Operation* op : ops) {
    const int t = solver.step(columns.at(op));
    schedule->setScheduleTime(*op, t);
    // The write time below also includes storage latency: a start at 4, a delay of 2, a latency of
    // 3 and channel 1 give 4 + 2 + 3 + 1 = 10.
    const int d = m_delayInformationForSchedule->getDelay(op->getOpType());
    for (const Variable& v : op->getVariables())
      schedule->setVariableWriteTime(v, t + d + m_latencyInfoForSchedule.getVariableLatency(v) + v.getChannelNum());
    for (int input = 0; input < op->numInputs(); ++input)
      for (const VariableRead& read : m_inputDescriptionForSchedule->getVariableReadsFromInPort(op, input))
        schedule->setVariableReadOpTime(read, t + read.getReadingChannelNum());
  }
}

// ---------------------------------------------------------------- front ends

InputVariableLatencyInfo sampleWriteLatencyInfo(const InputDescription& inputDescription) {
  // Estimates latencies without a storage allocation: variables of sample writes count as dual
  // memory, and all others as available without storage delay.
  InputVariableLatencyInfo info;
  for (const Operation* op : inputDescription.getOperationsConst()) {
    const bool sampleWrite = SampleDelaySplitter::isSampleWriteOpType(op->getOpType());
    for (const Variable& v : op->getVariables()) {
      // The zero entries matter too, as looking up a variable that has no entry fails an
      // assertion.
      info.m_variableLatencyMap.insert_or_assign(v, sampleWrite ? 3 : 0);
      if (sampleWrite) info.m_dualMemVariables.insert(v);
    }
  }
  return info;
}

// Takes the latencies from the storage type allocated to each variable, so each variable of the
// description must already have one.
InputVariableLatencyInfo storageTypeLatencyInfo(const InputDescription& inputDescription,
                                                const StorageTypeAllocation& storageTypes) {
  InputVariableLatencyInfo info;
  for (const Operation* op : inputDescription.getOperationsConst())
    for (const Variable& v : op->getVariables()) {
      const StorageImplementationType kind = storageTypes.getStorageType(v);
      info.m_variableLatencyMap.insert_or_assign(v, getSiTypeLatency(kind));
      if (kind == SI_DUAL_MEM) info.m_dualMemVariables.insert(v);
    }
  return info;
}

// The implementation keeps the addresses of the input description and the delay information, so
// both must outlive the scheduler. The channel count comes before the modulo length here, the
// reverse of the other two front ends; both are int, so the compiler does not notice a swap.
BasicAlgorithmScheduler::BasicAlgorithmScheduler(const InputDescription& inputDescription,
                                                 const DelayInformation& delayInformation, int numChannels,
                                                 int moduloLength, int latencyConstraint)
    : m_impl(new BasicSchedulerImpl(inputDescription, sampleWriteLatencyInfo(inputDescription), delayInformation,
                                    numChannels, moduloLength, latencyConstraint)) {}

BasicAlgorithmScheduler::~BasicAlgorithmScheduler() { delete m_impl; }

// The caller owns the returned schedule. Until the release the unique pointer holds it, so a
// partly filled one is freed when scheduling throws.
Schedule* BasicAlgorithmScheduler::generateSchedule() {
  auto schedule = std::make_unique<Schedule>();
  try {
    m_impl->generateBasicSchedule(schedule.get());
  } catch (const ImpossibleScheduleException& e) {
    throw ImpossibleScheduleException(e);
  }
  return schedule.release();
}

FuConstrainedScheduler::FuConstrainedScheduler(const InputDescription& inputDescription,
                                               const std::vector<const FuDescription*>& fus,
                                               const FuAllocation& fuAllocation,
                                               const DelayInformation& delayInformation, int moduloLength,
                                               int numChannels, int latencyConstraint)
    : m_impl(new SchedulerImpl(inputDescription, sampleWriteLatencyInfo(inputDescription), fus, fuAllocation,
                               delayInformation, moduloLength, numChannels, latencyConstraint)) {}

FuConstrainedScheduler::~FuConstrainedScheduler() { delete m_impl; }

namespace {

// Shared by both constrained front ends. Only the exception for an impossible schedule becomes a
// failed result, and its message is dropped; any other exception passes through.
SchedulerResults runOn(const SchedulerImpl& impl) {
  auto schedule = std::make_unique<Schedule>();
  try {
    impl.generateSchedule(schedule.get());
  } catch (const ImpossibleScheduleException&) {
    return SchedulerResults::FailedSchedulerResults();
  }
  // Ownership leaves the unique pointer here, and from then on the result carries the plain
  // pointer.
  return SchedulerResults::SuccessfulSchedulerResults(schedule.release());
}

} // namespace

SchedulerResults FuConstrainedScheduler::runScheduler() { return runOn(*m_impl); }

// Differs from FuConstrainedScheduler only in where the latencies come from: the allocated storage
// types instead of the fixed estimate for sample writes.
Scheduler::Scheduler(const InputDescription& inputDescription, const std::vector<const FuDescription*>& fus,
                     const FuAllocation& fuAllocation, const StorageTypeAllocation& storageTypes,
                     const DelayInformation& delayInformation, int moduloLength, int numChannels,
                     int latencyConstraint)
    : m_impl(new SchedulerImpl(inputDescription, storageTypeLatencyInfo(inputDescription, storageTypes), fus,
                               fuAllocation, delayInformation, moduloLength, numChannels, latencyConstraint)) {}

Scheduler::~Scheduler() { delete m_impl; }

SchedulerResults Scheduler::runScheduler() { return runOn(*m_impl); }

} // namespace folder
