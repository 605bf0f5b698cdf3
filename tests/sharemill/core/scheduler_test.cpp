// The folding scheduler: the integer program as built, schedules checked
// against the timing rules and, for small graphs, against the best
// objective a brute-force search finds; failure reasons and their texts;
// steps from column values; the front ends; the solver's output kept off
// standard output; and the same schedule in every run.

#include <gtest/gtest.h>

#include <CoinModel.hpp>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "sharemill/core/fu_allocation.h"
#include "sharemill/core/input_description.h"
#include "sharemill/core/sample_delay_splitter.h"
#include "sharemill/core/scheduler.h"
#include "schedule_checks.h"
#include "sharemill_support.h"
#include "vorsk/key_constants.h"

namespace {

using namespace folder;
using sharemill_test::AllocationTestAccess;
using sharemill_test::FolderTest;
using sharemill_test::ScratchDir;

using Rules = sharemill_test::ScheduleRules;
using sharemill_test::stepsOf;
using sharemill_test::unitOverlaps;

// Shared setting for the scheduler tests: a two-channel graph to be filled by the test, a fixed
// table of latencies, and a factory and database for functional units. Members are initialised in
// the order they are declared, so services has to stay above delays, which is built from it.
class SchedulerTest : public FolderTest {
protected:
  // The solver's redirected output is looked for here by SolverOutputStaysOffStandardOutput.
  ScratchDir dir{true};
  InputDescription graph{2};
  // The expected numbers in the tests use the delay, which is the table's latency plus 2: 3 for
  // add and negate, 4 for mult. Changing an entry here shifts the steps, bounds and rows the tests
  // spell out.
  sharemill_test::TableLatencyServices services{{{"addBlock", 1}, {"multBlock", 2}, {"negateBlock", 1}}};
  DelayInformation delays{services};
  boost::shared_ptr<MachineComponentFactory> factory = MachineComponentFactory::createFactory();
  boost::shared_ptr<MachineComponentDatabase> database = MachineComponentDatabase::createDatabase();

  // A negative channel count stands for the channel count of the graph.
  Operation* node(const std::string& name, const std::string& blockType, int inputs, int outputs, int channels = -1) {
    return graph.addNewOperation(opType(blockType, inputs, outputs), channels < 0 ? graph.getNumChannels() : channels,
                                 name);
  }
  Operation* sampleWrite(const std::string& name) {
    return graph.addNewOperation(sampleWriteType(), graph.getNumChannels(), name);
  }
  Operation* sampleRead(const std::string& name) {
    return graph.addNewOperation(sampleReadType(), graph.getNumChannels(), name);
  }
  // A unit of its own for every operation of the graph, in the database
  // when one is given; returns the units in creation order.
  std::vector<const FuDescription*> unitPerOperation(const InputDescription& g, FuAllocation& allocation,
                                                     MachineComponentFactory& maker,
                                                     MachineComponentDatabase* in = nullptr) {
    // With no unit shared, no two operations compete for one, so the timing rules alone decide the
    // schedule.
    std::vector<const FuDescription*> units;
    for (const Operation* op : g.getOperationsConst()) {
      FuDescription* fu = maker.createFuDescription(op->getOpType());
      if (in) in->addFunctionalUnit(fu);
      allocation.setFuDescription(op, fu);
      units.push_back(fu);
    }
    return units;
  }
  // One unit per operation type, or unitsPerType dealt in turn; returns the
  // units in creation order.
  std::vector<const FuDescription*> allocate(FuAllocation& allocation, int unitsPerType = 1) {
    // Units are grouped by the whole operation type, not just the block type: an adder of one
    // input and an adder of two inputs get different units.
    std::map<OperationType, std::vector<FuDescription*>> units;
    std::map<OperationType, int> next;
    std::vector<const FuDescription*> all;
    for (const Operation* op : graph.getOperationsConst()) {
      std::vector<FuDescription*>& list = units[op->getOpType()];
      if (list.empty())
        for (int i = 0; i < unitsPerType; ++i) {
          list.push_back(factory->createFuDescription(op->getOpType()));
          database->addFunctionalUnit(list.back());
          all.push_back(list.back());
        }
      // The counter of the type runs on over the operations, so units are dealt in turn. Six
      // adders on two units go 0, 1, 0, 1, 0, 1, three on each.
      allocation.setFuDescription(op, list[next[op->getOpType()]++ % unitsPerType]);
    }
    return all;
  }
};

// ---------------------------------------------------------------- the program as built

TEST_F(SchedulerTest, IntegerProgramAsBuilt) {
  // Creation order fixes the column numbers used in the tables below; an operation added in
  // between would shift them.
  Operation* in = node("in", "inputBlock", 0, 1);
  Operation* a = node("A", "addBlock", 1, 1);
  Operation* b = node("B", "multBlock", 1, 1, 1);
  Operation* c = graph.addNewOperation(opTypeInDomains("negateBlock", {"scheduleDomainIgnore"}, {"scheduleDomainDefault"}),
                                       2, "C");
  Operation* w = sampleWrite("W");
  Operation* r = sampleRead("R");
  Operation* d = node("D", "addBlock", 2, 1);
  Operation* s = node("S", "probeBlock", 1, 0);
  Operation* out = node("out", "outputBlock", 1, 0);
  graph.addConnection(in, 0, a, 0);
  graph.getConnectivity().setConnection(*a, 0, 1, *b, 0);  // channel 1 of A into one-channel B
  graph.addConnection(a, 0, c, 0);                          // an ignored-domain input
  graph.addConnection(c, 0, w, 0);
  graph.addConnection(w, 0, r, 0);
  graph.addConnection(r, 0, d, 0);
  graph.addConnection(w, 0, d, 1);                          // reads a dual-memory variable
  graph.addConnection(d, 0, s, 0);
  graph.getConnectivity().setConnection(*b, 0, *out, 0, 0);
  graph.addConnection(d, 0, 1, out, 0, 1);

  // Channels 2, modulo length 20, latency constraint 10. The bound is the smaller of the
  // constraint and modulo length - 1, here 10 against 19, so it counts as a latency constraint.
  BasicSchedulerImpl impl(graph, sampleWriteLatencyInfo(graph), delays, 2, 20, 10);
  EXPECT_EQ(impl.getLatencyBound(), 10);
  EXPECT_EQ(impl.getLatencyConstraintType(), BasicSchedulerImpl::BLOCK_LATENCY_CONSTRAINT);
  CoinModel model;
  const std::vector<const Operation*> ops = graph.getOperationsConst();
  BasicSchedulerImpl::ColumnMap columns;
  // Column i belongs to ops[i]. The test makes the columns itself, starting at 0 and integer, and
  // hands the map to the two functions that add to the model.
  for (std::size_t i = 0; i < ops.size(); ++i) {
    columns[ops[i]] = static_cast<int>(i);
    model.setColumnLower(static_cast<int>(i), 0.0);
    model.setInteger(static_cast<int>(i));
  }
  EXPECT_EQ(impl.addTimingConstraints(model, columns, ops, in, out, 10), 9);
  impl.addModuloConstraints(model, columns, ops, 20);

  // Delays: input, output 0; add and negate 3; mult 4; sample operations 2.
  // Columns: in 0, A 1, B 2, C 3, W 4, R 5, D 6, S 7, out 8.
  struct Row {
    int plus, minus;  // the columns with +1 and -1
    double upper;
  };
  // A row means step[plus] - step[minus] <= upper. The bound is the driver's channel, minus its
  // delay, minus what storage adds, minus the reader's channel with its sign turned. Channel 1 of
  // A leaves at step A + 1 + 3 and B reads it in its channel 0, so A - B <= -4. The ten
  // connections give nine rows: A to C has none, and W to R is turned round, since R must read the
  // old value before W replaces it.
  const std::vector<Row> rows = {
      {0, 1, 0},   // A after in
      {1, 2, -4},  // B after channel 1 of A: 0 - 3 - 0 - 1
      {3, 4, -3},  // W after C (C's own input is ignored)
      {5, 6, -2},  // D.0 after R
      {4, 6, -6},  // D.1 after W: delay 2, storage 3 + 1
      {6, 7, -3},  // S after D
      {2, 8, -4},  // out channel 0 after B
      {6, 8, -3},  // out channel 1 after D channel 1: 1 - 3 - 0 - 1
      {5, 4, -1},  // W written after R read
  };
  ASSERT_EQ(model.numberRows(), static_cast<int>(rows.size()));
  ASSERT_EQ(model.numberColumns(), 9);
  for (int i = 0; i < model.numberRows(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    for (int col = 0; col < 9; ++col) {
      // Zeros are checked as well, so a stray coefficient in an unrelated column fails the test.
      const double expected = col == rows[i].plus ? 1.0 : col == rows[i].minus ? -1.0 : 0.0;
      EXPECT_EQ(model.getElement(i, col), expected) << "column " << col;
    }
    EXPECT_EQ(model.getRowUpper(i), rows[i].upper);
    // Rows are bounded on one side; a large negative lower bound stands for none.
    EXPECT_LE(model.getRowLower(i), -1e30);
  }
  // An unbounded column carries the largest double. The input is fixed at 0 and the output stops
  // at the latency bound 10. W may start at 20 - 2 - 3 - 1 - 1 = 13 at the latest: its delay, the
  // storage latency, the step of the second channel and one more must fit into the modulo length.
  const double inf = std::numeric_limits<double>::max();
  //                               in   A    B    C    W   R    D    S    out
  const std::vector<double> upper = {0, inf, inf, inf, 13, inf, inf, 18, 10};
  // Weights go to the output, to the sample read and to the write that drives it. Minimising thus
  // pulls the output and the sample pair early, while the other operations are free within their
  // rows.
  const std::vector<double> objective = {0, 0, 0, 0, 1, 1, 0, 0, 1};
  for (int col = 0; col < 9; ++col) {
    SCOPED_TRACE("column " + std::to_string(col));
    EXPECT_EQ(model.getColumnLower(col), 0.0);
    EXPECT_EQ(model.getColumnUpper(col), upper[col]);
    EXPECT_TRUE(model.getColumnIsInteger(col));
    EXPECT_EQ(model.getColumnObjective(col), objective[col]);
  }
  // In CoinModel, direction 1 means minimise.
  EXPECT_EQ(model.optimizationDirection(), 1.0);
}

TEST_F(SchedulerTest, SampleWriteBoundsAndTheModuloException) {
  // One channel feeds both channels of the writes, so the sample operations have two channels
  // while their source has one.
  Operation* in = node("in", "inputBlock", 0, 1, 1);
  Operation* w = sampleWrite("W");
  Operation* r = sampleRead("R");
  Operation* w2 = sampleWrite("W2");
  Operation* r2 = sampleRead("R2");
  Operation* out = node("out", "outputBlock", 2, 0);
  graph.addConnection(in, 0, 0, w, 0, 0);
  graph.addConnection(in, 0, 0, w, 0, 1);
  graph.addConnection(w, 0, r, 0);
  graph.addConnection(r, 0, out, 0);
  graph.addConnection(in, 0, 0, w2, 0, 0);
  graph.addConnection(in, 0, 0, w2, 0, 1);
  graph.addConnection(w2, 0, r2, 0);
  graph.addConnection(r2, 0, out, 1);
  BasicSchedulerImpl impl(graph, sampleWriteLatencyInfo(graph), delays, 2, 7, 100);
  const std::vector<const Operation*> ops = graph.getOperationsConst();
  BasicSchedulerImpl::ColumnMap columns;
  for (std::size_t i = 0; i < ops.size(); ++i) columns[ops[i]] = static_cast<int>(i);
  // d + b + 1 = 2 + (3 + 1) + 1 = 7: upper bound 0.
  CoinModel fits;
  // The whole of the modulo length is used up, so both writes are forced to step 0. This is the
  // shortest length that still works.
  impl.addModuloConstraints(fits, columns, ops, 7);
  EXPECT_EQ(fits.getColumnUpper(columns[w]), 0.0);
  EXPECT_EQ(fits.getColumnUpper(columns[w2]), 0.0);
  // Two sample reads: each read and driver weighs one half.
  CoinModel timing;
  impl.addTimingConstraints(timing, columns, ops, in, out, 6);
  // The weight of the sample pairs is shared among the reads: with one read it is 1, as in the
  // test above, with two it is 0.5 each. The output keeps its full weight of 1.
  EXPECT_EQ(timing.getColumnObjective(columns[r]), 0.5);
  EXPECT_EQ(timing.getColumnObjective(columns[w2]), 0.5);
  EXPECT_EQ(timing.getColumnObjective(columns[out]), 1.0);
  CoinModel tooShort;
  try {
    // One step less would need an upper bound of 6 - 7 = -1, below the first step, so the function
    // throws instead of adding a column that cannot be met.
    impl.addModuloConstraints(tooShort, columns, ops, 6);
    ADD_FAILURE() << "no exception";
  } catch (const ImpossibleScheduleException& e) {
    EXPECT_EQ(e.getErrorMessage(),
              "modulo length less than length of single write operation. This should never occur in sane designs");
  }
}

// ---------------------------------------------------------------- bounds and messages

TEST_F(SchedulerTest, LatencyBoundKindsAndMessages) {
  node("in", "inputBlock", 0, 1);
  node("out", "outputBlock", 1, 0);
  const InputVariableLatencyInfo info = sampleWriteLatencyInfo(graph);
  struct Case {
    int latencyConstraint;
    int bound;
    BasicSchedulerImpl::LatencyConstraintType kind;
  };
  // The modulo length is 10, so the sample period gives a bound of 9. A constraint of 8 is tighter
  // and names the reason. At 9 the two are equal and the sample period is named; at 50 it cuts the
  // constraint down to 9.
  for (const Case& c : std::vector<Case>{{8, 8, BasicSchedulerImpl::BLOCK_LATENCY_CONSTRAINT},
                                         {9, 9, BasicSchedulerImpl::SAMPLE_PERIOD_LATENCY_CONSTRAINT},
                                         {50, 9, BasicSchedulerImpl::SAMPLE_PERIOD_LATENCY_CONSTRAINT}}) {
    BasicSchedulerImpl impl(graph, info, delays, 2, 10, c.latencyConstraint);
    EXPECT_EQ(impl.getLatencyBound(), c.bound);
    EXPECT_EQ(impl.getLatencyConstraintType(), c.kind);
  }
  // Builds a scheduler for the constraint and returns the text thrown for the reason. No schedule
  // is computed, so the choice of text is tested apart from the solver.
  auto message = [&](int latencyConstraint, BasicSchedulerImpl::FailureReason reason) {
    BasicSchedulerImpl impl(graph, info, delays, 2, 10, latencyConstraint);
    try {
      impl.throwImpossibleScheduleException(reason);
    } catch (const ImpossibleScheduleException& e) {
      return e.getErrorMessage();
    }
    return std::string("no exception");
  };
  // One reason has two texts, picked by the kind of bound: at 8 the advice is to raise the
  // constraint, at 9 that would not help, as the sample period is the limit.
  EXPECT_EQ(message(8, BasicSchedulerImpl::LATENCY_NOT_MET),
            "Unable to meet the latency constraint specified on the ALU Folding Block. To get the design to schedule "
            "please increase the latency constraint.");
  EXPECT_EQ(message(9, BasicSchedulerImpl::LATENCY_NOT_MET),
            "Unable to complete the schedule for the Share Mill within one data sample period. Unless the sample rate "
            "is lowered, the design will not schedule.");
  // The text speaks of the sample period even though the bound of 8 is a latency constraint; this
  // reason has a text of its own.
  EXPECT_EQ(message(8, BasicSchedulerImpl::SAMPLE_WRITE_NOT_MET),
            "Unable to complete the schedule for the Share Mill within one data sample period. Specifically the Share "
            "Mill was unable to write a result into a sample delay within the data sample period, even though it was "
            "able to calculate the overall output within this time. Unless the sample rate is lowered, the design "
            "will not schedule.");
  EXPECT_EQ(message(9, BasicSchedulerImpl::FU_CONSTRAINTS_NOT_MET),
            "Unable to schedule the design with the Share Mill. It was possible to schedule the design without any "
            "constraints on on functional unit allocation, but not with them. It may be possible to schedule the "
            "design if the latency constraint is increased or the data sample rate is lowered");
  // The exception is a folder exception without a model.
  try {
    BasicSchedulerImpl(graph, info, delays, 2, 10, 8).throwImpossibleScheduleException(BasicSchedulerImpl::LATENCY_NOT_MET);
  } catch (const SharemillException& e) {
    EXPECT_EQ(e.getModel(), nullptr);
  }
}

TEST(ColumnValueToStepTest, RoundsHalvesAwayFromZeroAndRefusesWhatIsNoStep) {
  struct Case {
    double value;
    bool ok;
    int step;
  };
  // Solver values are doubles that may lie slightly beside a whole number, so 6.9999999 has to
  // become 7 and not 6. The range is checked after rounding: 2147483647.6 would round to
  // 2147483648, one more than an int can hold, and is refused, as are infinities and NaN.
  const std::vector<Case> cases = {
      {0.5, true, 1},      {-0.5, true, -1},    {2.4999, true, 2},   {2.5, true, 3},    {-2.5, true, -3},
      {0.0, true, 0},      {-0.0, true, 0},     {7.0000001, true, 7}, {6.9999999, true, 7},
      {2147483647.0, true, INT_MAX},              {-2147483648.0, true, INT_MIN},
      {2147483647.6, false, 0},                   {-2147483648.6, false, 0},
      {3e9, false, 0},     {-3e9, false, 0},     {std::nan(""), false, 0},
      {std::numeric_limits<double>::infinity(), false, 0}, {-std::numeric_limits<double>::infinity(), false, 0},
  };
  for (const Case& c : cases) {
    // A marker value shows that a refused conversion leaves the caller's variable as it was.
    int step = 12345;
    EXPECT_EQ(columnValueToStep(c.value, step), c.ok) << c.value;
    EXPECT_EQ(step, c.ok ? c.step : 12345) << c.value;
  }
}

// ---------------------------------------------------------------- schedules

TEST_F(SchedulerTest, BasicScheduleIsCappedAndUnitScheduleCarriesStorageLatency) {
  // in -> A1 -> A2 -> A3 -> sink; in -> out. A3's step lies beyond the
  // latency bound 2 and is capped in the basic schedule.
  Operation* in = node("in", "inputBlock", 0, 1);
  Operation* a1 = node("A1", "addBlock", 1, 1);
  Operation* a2 = node("A2", "addBlock", 1, 1);
  Operation* a3 = node("A3", "addBlock", 1, 1);
  Operation* sink = node("S", "probeBlock", 1, 0);
  Operation* out = node("out", "outputBlock", 1, 0);
  graph.addConnection(in, 0, a1, 0);
  graph.addConnection(a1, 0, a2, 0);
  graph.addConnection(a2, 0, a3, 0);
  graph.addConnection(a3, 0, sink, 0);
  graph.addConnection(in, 0, out, 0);
  // Channels 2, modulo length 30, latency constraint 2. The output reads the input directly and
  // meets the bound at step 0, whatever the adders do.
  BasicAlgorithmScheduler basic(graph, delays, 2, 30, 2);
  std::unique_ptr<Schedule> s(basic.generateSchedule());
  // Each adder takes 3 steps, so A3 cannot really start before step 6; the basic schedule reports
  // the bound 2 instead. Its steps are therefore not fit for checking the timing rules of
  // operations that lie beyond the output.
  EXPECT_EQ(s->getScheduleTime(*a3), 2);
  EXPECT_EQ(s->getScheduleTime(*out), 0);
  EXPECT_EQ(s->getNumChannels(), 2);
  EXPECT_EQ(s->getUnconstrainedLatency(), 0);
  EXPECT_EQ(s->getScheduleLatency(), 0);
  // Write times without storage latency, read times per channel.
  EXPECT_EQ(s->getVariableWriteTime(a1->getPortVariable(0, 1)), s->getScheduleTime(*a1) + 3 + 1);
  // Channels enter one step apart, so channel 1 is read one step after the operation starts.
  EXPECT_EQ(s->getVariableReadOpTime(graph.getVariableReadsFromInPort(a2, 0)[1]), s->getScheduleTime(*a2) + 1);

  // The same graph under the storage-aware scheduler, A1's values in a dual
  // memory: uncapped steps, write times with storage latency 3.
  StorageTypeAllocation types(graph);
  for (const Operation* op : graph.getOperationsConst())
    for (const Variable& v : op->getVariables()) types.setStorageType(v, SI_REGISTER);
  for (const Variable& v : a1->getVariables()) types.setStorageType(v, SI_DUAL_MEM);
  FuAllocation allocation = AllocationTestAccess::makeFuAllocation(database, graph);
  // Three units for each type give each adder one of its own. Sharing would add ordering rows and
  // hide the effect of the storage type.
  const std::vector<const FuDescription*> units = allocate(allocation, 3);
  Scheduler storageAware(graph, units, allocation, types, delays, 30, 2, 2);
  SchedulerResults result = storageAware.runScheduler();
  // Has to stop the test, since getSchedule() on a failed result breaks a restriction.
  ASSERT_TRUE(result.hasPassed());
  // The schedule is handed over as a raw pointer, and the caller has to delete it.
  std::unique_ptr<Schedule> u(result.getSchedule());
  const int t1 = u->getScheduleTime(*a1);
  // Delay 3, dual-memory latency 3 and channel 1 give t1 + 7. The basic schedule leaves the middle
  // term out.
  EXPECT_EQ(u->getVariableWriteTime(a1->getPortVariable(0, 1)), t1 + 3 + 3 + 1);
  // A2 reads A1 through the dual memory: 3 + 1 more steps.
  EXPECT_GE(u->getScheduleTime(*a2), t1 + 3 + 4);
  // A2 starts at 7 or later and A3 at 10 or later, so a step above 2 shows that nothing was capped
  // here.
  EXPECT_GT(u->getScheduleTime(*a3), 2);
  EXPECT_EQ(u->getUnconstrainedLatency(), 0);
  // The checker gets the same latencies and numbers as the scheduler: 2 channels, modulo length
  // 30, bound 2. With other storage latencies it would judge the steps by rules they were not made
  // for.
  Rules rules{&graph, &delays, storageTypeLatencyInfo(graph, types), 2, 30, 2};
  EXPECT_EQ(rules.violations(stepsOf(*u, graph)), std::vector<std::string>{});
}

TEST_F(SchedulerTest, WriteTimesOfADualMemoryVariable) {
  // Delay 5 (latency 3), storage latency 3, channel 2: t + 7 in the basic
  // schedule, t + 10 in the unit-constrained one.
  InputDescription three(3);
  // Latency 3 makes the delay 5, different from the other numbers in play, so that a mix-up of
  // delay and storage latency shows in the sums.
  sharemill_test::TableLatencyServices slow({{"multBlock", 3}});
  const DelayInformation slowDelays(slow);
  Operation* in = three.addNewOperation(opType("inputBlock", 0, 1), 3, "in");
  Operation* m = three.addNewOperation(opType("multBlock", 1, 1), 3, "m");
  Operation* out = three.addNewOperation(opType("outputBlock", 1, 0), 3, "out");
  three.addConnection(in, 0, m, 0);
  three.addConnection(m, 0, out, 0);
  // Channels 3, modulo length 40, constraint 30: long enough that no bound touches the steps
  // compared.
  BasicAlgorithmScheduler basic(three, slowDelays, 3, 40, 30);
  std::unique_ptr<Schedule> s(basic.generateSchedule());
  // 5 for the delay and 2 for channel 2; storage latency is not counted in this kind of schedule.
  EXPECT_EQ(s->getVariableWriteTime(m->getPortVariable(0, 2)), s->getScheduleTime(*m) + 7);
  // The input's values go through a dual memory too, so m itself cannot start before step 0 + 3 +
  // 1 = 4.
  StorageTypeAllocation types(three);
  for (const Operation* op : three.getOperationsConst())
    for (const Variable& v : op->getVariables()) types.setStorageType(v, SI_DUAL_MEM);
  FuAllocation allocation = AllocationTestAccess::makeFuAllocation(database, three);
  const std::vector<const FuDescription*> units = unitPerOperation(three, allocation, *factory, database.get());
  Scheduler scheduler(three, units, allocation, types, slowDelays, 40, 3, 30);
  SchedulerResults result = scheduler.runScheduler();
  ASSERT_TRUE(result.hasPassed());
  std::unique_ptr<Schedule> u(result.getSchedule());
  EXPECT_EQ(u->getVariableWriteTime(m->getPortVariable(0, 2)), u->getScheduleTime(*m) + 10);
  // The output reads m through the dual memory: 5 + 3 + 1 steps.
  EXPECT_EQ(u->getScheduleTime(*out), u->getScheduleTime(*m) + 9);
}

TEST_F(SchedulerTest, UnitOrderingTiesGoByIdentifier) {
  Operation* in = node("in", "inputBlock", 0, 1);
  Operation* x = node("x", "addBlock", 1, 1);
  Operation* y = node("y", "addBlock", 1, 1);
  Operation* z = node("z", "addBlock", 1, 1);
  Operation* k = node("k", "constBlock", 0, 1);
  Operation* out = node("out", "outputBlock", 1, 0);
  (void)in;
  (void)out;
  // x and y share one unit and z has another of the same type, so the ordering has to follow the
  // allocation and not the operation type.
  FuDescription* adders = factory->createFuDescription(x->getOpType());
  FuDescription* lone = factory->createFuDescription(x->getOpType());
  FuDescription* constants = factory->createFuDescription(k->getOpType());
  FuDescription* io = factory->createFuDescription(in->getOpType());
  FuDescription* outs = factory->createFuDescription(out->getOpType());
  FuAllocation allocation = AllocationTestAccess::makeFuAllocation(database, graph);
  allocation.setFuDescription(in, io);
  allocation.setFuDescription(out, outs);
  allocation.setFuDescription(x, adders);
  allocation.setFuDescription(y, adders);
  allocation.setFuDescription(z, lone);
  allocation.setFuDescription(k, constants);
  SchedulerImpl impl(graph, sampleWriteLatencyInfo(graph), {adders, lone, constants, io, outs}, allocation, delays, 20,
                     2, 10);
  // y and x tie at 4 (x has the smaller identifier); z alone on its unit.
  const BasicSchedulerImpl::EarlySchedule early = {{in, 0}, {x, 4}, {y, 4}, {z, 1}, {k, 0}, {out, 9}};
  const SchedulerImpl::OperationOrdering ordering = impl.generateOperationOrdering(early);
  // Equal steps would leave the order open. Falling back to the identifier makes it the same in
  // each run, which SameInputSameScheduleAlsoInAnotherProcess relies on.
  EXPECT_EQ(ordering.at(adders), (std::vector<const Operation*>{x, y}));
  EXPECT_EQ(ordering.at(lone), (std::vector<const Operation*>{z}));
  EXPECT_EQ(ordering.count(constants), 0u);  // not a scheduled type
  // A unit without operations gets no entry (and no ordering rows).
  FuDescription* idle = factory->createFuDescription(x->getOpType());
  SchedulerImpl withIdle(graph, sampleWriteLatencyInfo(graph), {adders, idle, lone, constants, io, outs}, allocation,
                         delays, 20, 2, 10);
  EXPECT_EQ(withIdle.generateOperationOrdering(early).count(idle), 0u);
  // With x one step later, y comes first although its identifier is larger: the step counts before
  // the identifier.
  const BasicSchedulerImpl::EarlySchedule reordered = {{in, 0}, {x, 5}, {y, 4}, {z, 1}, {k, 0}, {out, 9}};
  EXPECT_EQ(impl.generateOperationOrdering(reordered).at(adders), (std::vector<const Operation*>{y, x}));
  // y is allocated to a unit but has no early step, so it cannot be placed and the restriction
  // fires.
  const BasicSchedulerImpl::EarlySchedule missing = {{in, 0}, {x, 5}, {z, 1}, {out, 9}};
  EXPECT_RESTRICTION(impl.generateOperationOrdering(missing), "timestepIt != earlyScheduleMap.end()");
}

TEST_F(SchedulerTest, ConstructorArgumentOrders) {
  Operation* in = node("in", "inputBlock", 0, 1);
  Operation* a = node("A", "addBlock", 1, 1);
  Operation* b = node("B", "addBlock", 1, 1);
  Operation* out = node("out", "outputBlock", 2, 0);
  graph.addConnection(in, 0, a, 0);
  graph.addConnection(in, 0, b, 0);
  graph.addConnection(a, 0, out, 0);
  graph.addConnection(b, 0, out, 1);
  const InputVariableLatencyInfo info = sampleWriteLatencyInfo(graph);
  // The two constructors take the channel count and the modulo length in opposite order. Both are
  // int, so a swap compiles; the getters below are what would show it.
  const BasicSchedulerImpl basic(graph, info, delays, 2, 16, 12);  // channels, then modulo length
  FuAllocation allocation = AllocationTestAccess::makeFuAllocation(database, graph);
  const std::vector<const FuDescription*> units = allocate(allocation);
  const SchedulerImpl constrained(graph, info, units, allocation, delays, 16, 2, 12);  // modulo length first
  EXPECT_EQ(basic.getNumChannels(), constrained.getNumChannels());
  EXPECT_EQ(basic.getModuloLength(), constrained.getModuloLength());
  EXPECT_EQ(basic.getLatencyBound(), 12);
  EXPECT_EQ(constrained.getLatencyBound(), 12);
  // The front ends with the numbers in each one's order: A and B share one
  // adder, so the second starts two steps after the first.
  std::unique_ptr<Schedule> s(BasicAlgorithmScheduler(graph, delays, 2, 16, 12).generateSchedule());
  // The bound of this front end has room for both adders at step 0, and it knows no units, so the
  // output comes after one adder delay of 3.
  EXPECT_EQ(s->getScheduleLatency(), 3);
  SchedulerResults result = FuConstrainedScheduler(graph, units, allocation, delays, 16, 2, 12).runScheduler();
  ASSERT_TRUE(result.hasPassed());
  std::unique_ptr<Schedule> u(result.getSchedule());
  EXPECT_EQ(u->getNumChannels(), 2);
  // A unit is busy for one step per channel, so with two channels the next operation can start two
  // steps later. The absolute value leaves open which of the two goes first.
  EXPECT_EQ(std::abs(u->getScheduleTime(*a) - u->getScheduleTime(*b)), 2);
  // The second adder starts at 2 and ends at 5. The unconstrained latency is kept beside it, so
  // the cost of sharing, 2 steps, can be read from the schedule.
  EXPECT_EQ(u->getScheduleLatency(), 5);
  EXPECT_EQ(u->getUnconstrainedLatency(), 3);
  EXPECT_EQ(unitOverlaps(stepsOf(*u, graph), graph, allocation), std::vector<std::string>{});
}

TEST_F(SchedulerTest, LatencyInformationOfTheFrontEnds) {
  Operation* in = node("in", "inputBlock", 0, 1);
  Operation* w = sampleWrite("W");
  Operation* r = sampleRead("R");
  Operation* d = node("D", "addBlock", 2, 1);
  graph.addConnection(in, 0, w, 0);
  graph.addConnection(w, 0, r, 0);
  graph.addConnection(r, 0, d, 0);
  graph.addConnection(w, 0, d, 1);
  const InputVariableLatencyInfo bySampleWrites = sampleWriteLatencyInfo(graph);
  // In this table the kind of operation decides: the results of sample writes count as dual-memory
  // values with latency 3, the rest as 0.
  for (const Variable& v : w->getVariables()) {
    EXPECT_EQ(bySampleWrites.getVariableLatency(v), 3);
    EXPECT_TRUE(bySampleWrites.isDualMemVariable(v));
  }
  for (const Operation* op : {in, r, d})
    for (const Variable& v : op->getVariables()) {
      EXPECT_EQ(bySampleWrites.getVariableLatency(v), 0);
      EXPECT_FALSE(bySampleWrites.isDualMemVariable(v));
    }
  // Here the storage type decides and the operation does not matter. W's channel 1 loses its
  // latency although W is a sample write, and D's channel 0 gains 3 although D is an adder. Types
  // are set for single channels.
  StorageTypeAllocation types(graph);
  for (const Operation* op : graph.getOperationsConst())
    for (const Variable& v : op->getVariables()) types.setStorageType(v, SI_DELAY_CHAIN);
  types.setStorageType(w->getPortVariable(0, 1), SI_FEEDTHROUGH);
  types.setStorageType(d->getPortVariable(0, 0), SI_DUAL_MEM);
  const InputVariableLatencyInfo byKinds = storageTypeLatencyInfo(graph, types);
  EXPECT_EQ(byKinds.getVariableLatency(w->getPortVariable(0, 1)), 0);
  EXPECT_FALSE(byKinds.isDualMemVariable(w->getPortVariable(0, 1)));
  EXPECT_EQ(byKinds.getVariableLatency(d->getPortVariable(0, 0)), 3);
  EXPECT_TRUE(byKinds.isDualMemVariable(d->getPortVariable(0, 0)));
  InputDescription other(2);
  Operation* foreign = other.addNewOperation(opType("addBlock", 0, 1), 2, "f");
  // Ends with the sixth operation of its graph, two more than the first graph has, so its
  // identifier matches none of the four there and the lookup has to fail.
  for (int i = 0; i < 5; ++i) foreign = other.addNewOperation(opType("addBlock", 0, 1), 2, "f");
  EXPECT_RESTRICTION(byKinds.getVariableLatency(foreign->getPortVariable(0, 0)), "it != m_variableLatencyMap.end()");
  // Casts a number that the function has no case for, to reach the branch behind its known storage
  // types.
  types.setStorageType(in->getPortVariable(0, 0), static_cast<StorageImplementationType>(7));
  EXPECT_UNREACHABLE(storageTypeLatencyInfo(graph, types));
}

// ---------------------------------------------------------------- failures

TEST_F(SchedulerTest, FailureReasons) {
  Operation* in = node("in", "inputBlock", 0, 1);
  Operation* a = node("A", "addBlock", 1, 1);
  Operation* out = node("out", "outputBlock", 1, 0);
  graph.addConnection(in, 0, a, 0);
  graph.addConnection(a, 0, out, 0);
  // Returns the text of the failure, or "scheduled". The temporary unique_ptr deletes the schedule
  // at once, since its steps are not needed here.
  auto failure = [&](int moduloLength, int latencyConstraint) {
    try {
      std::unique_ptr<Schedule>(BasicAlgorithmScheduler(graph, delays, 2, moduloLength, latencyConstraint).generateSchedule());
    } catch (const ImpossibleScheduleException& e) {
      return e.getErrorMessage();
    }
    return std::string("scheduled");
  };
  // A ends at 3: a bound of 2 fails as a latency constraint, a sample
  // period of 3 (bound 2) as the period; a bound of 3 schedules.
  EXPECT_EQ(failure(20, 2),
            "Unable to meet the latency constraint specified on the ALU Folding Block. To get the design to schedule "
            "please increase the latency constraint.");
  EXPECT_EQ(failure(3, 100),
            "Unable to complete the schedule for the Share Mill within one data sample period. Unless the sample rate "
            "is lowered, the design will not schedule.");
  // The bound is min(3, 5 - 1) = 3 and A ends at 3: meeting the bound exactly is allowed.
  EXPECT_EQ(failure(5, 3), "scheduled");
}

TEST_F(SchedulerTest, SampleWriteMissesThePeriodWhileTheOutputFits) {
  InputDescription one(1);
  Operation* in = one.addNewOperation(opType("inputBlock", 0, 1), 1, "in");
  Operation* a = one.addNewOperation(opType("addBlock", 1, 1), 1, "A");
  Operation* w = one.addNewOperation(sampleWriteType(), 1, "W");
  Operation* r = one.addNewOperation(sampleReadType(), 1, "R");
  Operation* out = one.addNewOperation(opType("outputBlock", 1, 0), 1, "out");
  one.addConnection(in, 0, a, 0);
  one.addConnection(a, 0, w, 0);
  one.addConnection(w, 0, r, 0);
  one.addConnection(r, 0, out, 0);
  // W may start no later than 8 - 2 - 3 - 1 = 2 but A ends at 3.
  try {
    // Channels 1, modulo length 8, so the bound is 7. The output reads R, which needs nothing from
    // this sample's A, and fits easily; the sample write is what cannot be placed. This difference
    // selects the text about sample delays.
    std::unique_ptr<Schedule>(BasicAlgorithmScheduler(one, delays, 1, 8, 100).generateSchedule());
    ADD_FAILURE() << "scheduled";
  } catch (const ImpossibleScheduleException& e) {
    EXPECT_NE(e.getErrorMessage().find("unable to write a result into a sample delay"), std::string::npos);
  }
  // The unit-constrained generator reports the same reason.
  FuAllocation allocation = AllocationTestAccess::makeFuAllocation(database, one);
  const std::vector<const FuDescription*> units = unitPerOperation(one, allocation, *factory, database.get());
  SchedulerImpl impl(one, sampleWriteLatencyInfo(one), units, allocation, delays, 8, 1, 100);
  // The generator fills a schedule supplied by the caller and reports failure by throwing; the
  // front ends wrap it and return a schedule or a result.
  Schedule s;
  try {
    impl.generateSchedule(&s);
    ADD_FAILURE() << "scheduled";
  } catch (const ImpossibleScheduleException& e) {
    EXPECT_NE(e.getErrorMessage().find("unable to write a result into a sample delay"), std::string::npos);
  }
  // The modulo-length exception, from both front ends.
  try {
    // A single-channel write needs 2 + 3 + 1 = 6 steps, one more than the period.
    std::unique_ptr<Schedule>(BasicAlgorithmScheduler(one, delays, 1, 5, 100).generateSchedule());
    ADD_FAILURE() << "scheduled";
  } catch (const ImpossibleScheduleException& e) {
    EXPECT_EQ(e.getErrorMessage(),
              "modulo length less than length of single write operation. This should never occur in sane designs");
  }
  // This front end does not let the exception out: the same failure becomes a result whose
  // hasPassed() is false.
  EXPECT_FALSE(FuConstrainedScheduler(one, units, allocation, delays, 5, 1, 100).runScheduler().hasPassed());
}

TEST_F(SchedulerTest, UnitConstrainedFailureAfterUnconstrainedSuccess) {
  Operation* in = node("in", "inputBlock", 0, 1);
  Operation* a = node("A", "addBlock", 1, 1);
  Operation* b = node("B", "addBlock", 1, 1);
  Operation* out = node("out", "outputBlock", 2, 0);
  graph.addConnection(in, 0, a, 0);
  graph.addConnection(in, 0, b, 0);
  graph.addConnection(a, 0, out, 0);
  graph.addConnection(b, 0, out, 1);
  // Without units both adders run at once and the output is ready at 3, within the bound of 4.
  std::unique_ptr<Schedule> s(BasicAlgorithmScheduler(graph, delays, 2, 20, 4).generateSchedule());
  EXPECT_EQ(s->getScheduleLatency(), 3);
  FuAllocation allocation = AllocationTestAccess::makeFuAllocation(database, graph);
  const std::vector<const FuDescription*> units = allocate(allocation);
  // One shared adder would need 2 + 3 = 5 steps. The bound of 4 therefore lies between the two
  // latencies, which is the one way to reach this failure here.
  SchedulerImpl impl(graph, sampleWriteLatencyInfo(graph), units, allocation, delays, 20, 2, 4);
  Schedule partial;
  try {
    impl.generateSchedule(&partial);
    ADD_FAILURE() << "scheduled";
  } catch (const ImpossibleScheduleException& e) {
    EXPECT_EQ(e.getErrorMessage().substr(0, 52), "Unable to schedule the design with the Share Mill. I");
  }
  // The unconstrained latency is stored before the constrained attempt, so it can be read from the
  // schedule even though the call threw.
  EXPECT_EQ(partial.getUnconstrainedLatency(), 3);
  SchedulerResults failed = FuConstrainedScheduler(graph, units, allocation, delays, 20, 2, 4).runScheduler();
  EXPECT_FALSE(failed.hasPassed());
  EXPECT_RESTRICTION(failed.getSchedule(), "m_hasPassed && m_schedule != NULL");
  // The const copy selects the const overload of getSchedule(), which must keep the same
  // restriction.
  const SchedulerResults constFailed = failed;
  EXPECT_RESTRICTION(constFailed.getSchedule(), "m_hasPassed && m_schedule != NULL");
  EXPECT_RESTRICTION(SchedulerResults::SuccessfulSchedulerResults(nullptr), "schedule != NULL");
  // With two adders it schedules.
  FuAllocation two = AllocationTestAccess::makeFuAllocation(database, graph);
  auto otherFactory = MachineComponentFactory::createFactory();
  // No database is passed: the units are made and allocated but not registered, and the scheduler
  // works with the list it is given.
  const std::vector<const FuDescription*> twoUnits = unitPerOperation(graph, two, *otherFactory);
  SchedulerResults passed = FuConstrainedScheduler(graph, twoUnits, two, delays, 20, 2, 4).runScheduler();
  ASSERT_TRUE(passed.hasPassed());
  // The test keeps just the fact that it passed, but it still owns the schedule and has to delete
  // it.
  delete passed.getSchedule();
}

TEST_F(SchedulerTest, InputAndOutputMustBeOne) {
  node("A", "addBlock", 0, 1);
  node("out", "outputBlock", 1, 0);
  // At this point the graph has an output but no input block, so the search for the input ends
  // with a null pointer.
  BasicSchedulerImpl impl(graph, sampleWriteLatencyInfo(graph), delays, 2, 10, 5);
  Schedule s;
  EXPECT_RESTRICTION(impl.generateBasicSchedule(&s), "inputOp != NULL");
  node("in", "inputBlock", 0, 1);
  node("in2", "inputBlock", 0, 1);
  // Now there are two input blocks; the second one found trips the check that none was found
  // before.
  BasicSchedulerImpl twice(graph, sampleWriteLatencyInfo(graph), delays, 2, 10, 5);
  EXPECT_RESTRICTION(twice.generateBasicSchedule(&s), "inputOp == NULL");
}

// ---------------------------------------------------------------- the solver's output

std::string solverFileText(const std::string& path) {
  // A file that cannot be opened gives an empty string, so the test for non-empty text below also
  // fails when the file is missing.
  std::ifstream in(path);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

TEST_F(SchedulerTest, SolverOutputStaysOffStandardOutput) {
  Operation* in = node("in", "inputBlock", 0, 1);
  Operation* a = node("A", "addBlock", 1, 1);
  Operation* out = node("out", "outputBlock", 1, 0);
  graph.addConnection(in, 0, a, 0);
  graph.addConnection(a, 0, out, 0);
  // Text still in the buffer would otherwise be written after descriptor 1 has been switched, and
  // would turn up in the pipe.
  std::fflush(stdout);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Keeps the real standard output reachable, so that it can be put back before the expectations
  // report anything.
  const int saved = ::dup(1);
  ::dup2(fds[1], 1);
  std::unique_ptr<Schedule> s(BasicAlgorithmScheduler(graph, delays, 2, 20, 10).generateSchedule());
  // Shows that descriptor 1 leads to the pipe again after scheduling. If the scheduler left its
  // redirection in place, this line would be missing from the pipe.
  std::printf("after scheduling\n");
  bool failed = false;
  try {
    // A bound of 1 cannot hold an adder of 3 steps. The exception path is tested too, because
    // standard output has to be restored when the scheduler throws as well.
    std::unique_ptr<Schedule>(BasicAlgorithmScheduler(graph, delays, 2, 20, 1).generateSchedule());
  } catch (const ImpossibleScheduleException&) {
    failed = true;
  }
  std::printf("after failing\n");
  // Has to come before descriptor 1 is switched back, or the buffered lines would go to the real
  // output and the pipe would stay empty.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(fds[1]);
  // Reading ends when the last write end is closed. Switching descriptor 1 back closed one and
  // close(fds[1]) the other; with either left open, the loop would wait for ever. Since nothing
  // reads earlier, the captured text must also fit into the pipe's buffer.
  std::string piped;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) piped.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_TRUE(failed);
  EXPECT_EQ(piped, "after scheduling\nafter failing\n");
  // The solver's own words went to the two files of the current directory.
  EXPECT_TRUE(boost::filesystem::exists(dir.path() / "redirectedShareMillILPSolve.txt"));
  EXPECT_TRUE(boost::filesystem::exists(dir.path() / "redirectedShareMillILPSolver.txt"));
  EXPECT_FALSE(solverFileText((dir.path() / "redirectedShareMillILPSolve.txt").string()).empty());
}

// ---------------------------------------------------------------- against brute force

// A seeded graph of up to eight operations: the input, middle operations of
// three kinds, possibly a sample write and read and a sink, and an output
// that reads every operation nothing else reads.
struct SmallGraph {
  std::unique_ptr<InputDescription> graph;
};

class BruteForceTest : public SchedulerTest, public ::testing::WithParamInterface<unsigned> {
protected:
  // Odd seeds give two channels, even ones one. The modulo length runs from 10 to 12: seed 1 gives
  // 2 channels and 11 steps. The short period keeps the search small and lets some graphs be
  // impossible to schedule.
  int channels = 1 + GetParam() % 2;
  int moduloLength = 10 + GetParam() % 3;

  // Sources are drawn from operations made earlier, so the graph has no cycles. The graph depends
  // on the order of the random draws: adding, removing or moving one changes what the seeds build.
  void buildRandom(InputDescription& g) {
    std::mt19937 random(GetParam());
    const int n = g.getNumChannels();
    std::vector<Operation*> producers;
    Operation* in = g.addNewOperation(opType("inputBlock", 0, 1), n, "in");
    producers.push_back(in);
    std::map<const Operation*, int> readers;
    const char* kinds[] = {"addBlock", "multBlock", "negateBlock"};
    const int middle = 2 + random() % 3;
    Operation* read = nullptr;
    const bool withSample = random() % 2;
    for (int i = 0; i < middle; ++i) {
      // The pair goes in after the first middle operation, so the write can read the input or that
      // operation, and later ones may read R.
      if (withSample && i == 1) {
        Operation* w = g.addNewOperation(sampleWriteType(), n, "W");
        Operation* r = g.addNewOperation(sampleReadType(), n, "R");
        Operation* src = producers[random() % producers.size()];
        g.addConnection(src, 0, w, 0);
        ++readers[src];
        g.addConnection(w, 0, r, 0);
        ++readers[w];
        read = r;
        // R can be read by later operations, but W is left out of the list. Its one reader is R,
        // and no dual-memory read of W arises in these graphs.
        producers.push_back(r);
      }
      const int inputs = 1 + random() % 2;
      Operation* op = g.addNewOperation(opType(kinds[random() % 3], inputs, 1), n, "m" + std::to_string(i));
      for (int k = 0; k < inputs; ++k) {
        Operation* src = producers[random() % producers.size()];
        g.addConnection(src, 0, op, k);
        ++readers[src];
      }
      producers.push_back(op);
    }
    (void)read;
    std::vector<Operation*> loose;
    // The last middle operation has no later reader, so this list is never empty and the output
    // has at least one input.
    for (Operation* p : producers)
      if (!readers[p]) loose.push_back(p);
    // A sink takes an operation away from the output, so at least two must be loose. The sink then
    // ends a path on which the output's step does not depend.
    if (random() % 2 && loose.size() > 1) {
      Operation* sink = g.addNewOperation(opType("probeBlock", 1, 0), n, "sink");
      g.addConnection(loose.back(), 0, sink, 0);
      loose.pop_back();
    }
    Operation* out = g.addNewOperation(opType("outputBlock", static_cast<int>(loose.size()), 0), n, "out");
    for (std::size_t k = 0; k < loose.size(); ++k) g.addConnection(loose[k], 0, out, static_cast<int>(k));
  }

  // The smallest scaled objective over every step vector that keeps the
  // rules (and, when given, the unit orderings); -1 when none does.
  long long bruteForce(const Rules& rules, const SchedulerImpl::OperationOrdering* ordering) {
    const std::vector<const Operation*> ops = rules.graph->getOperationsConst();
    std::map<const Operation*, int> t;
    long long best = -1;
    // Steps 0 to modulo length - 1 are tried, which reaches the largest latency bound a schedule
    // can have.
    const int box = rules.moduloLength - 1;
    // Places the operations one after another, depth first, and backtracks when a step breaks a
    // rule against those already placed. For eight operations and 12 steps, trying all vectors in
    // full would mean 12 to the power of 8, about 430 million.
    std::function<void(std::size_t)> place = [&](std::size_t i) {
      if (i == ops.size()) {
        const long long value = rules.scaledObjective(t);
        if (best < 0 || value < best) best = value;
        return;
      }
      const Operation* op = ops[i];
      for (int step = 0; step <= box; ++step) {
        t[op] = step;
        if (!rules.violations(t, op).empty()) continue;
        // On one unit, neighbours in the ordering must start at least numChannels steps apart.
        // Pairs without op are skipped because they were checked when their second member was
        // placed, and a partner not placed yet is checked later.
        bool ordered = true;
        if (ordering)
          for (const auto& [fu, order] : *ordering)
            for (std::size_t k = 1; k < order.size(); ++k)
              if (t.count(order[k]) && t.count(order[k - 1]) && (order[k] == op || order[k - 1] == op) &&
                  t[order[k]] < t[order[k - 1]] + rules.numChannels)
                ordered = false;
        if (ordered) place(i + 1);
      }
      // After the loop, op must no longer count as placed, or its last step would be held against
      // earlier operations when they try their next one.
      t.erase(op);
    };
    place(0);
    return best;
  }
};

TEST_P(BruteForceTest, UnconstrainedScheduleReachesTheBestObjective) {
  InputDescription g(channels);
  buildRandom(g);
  // Four middle operations with the sample pair, a sink, the input and the output would make nine.
  // A new seed that draws such a graph stops here instead of running a long search.
  ASSERT_LE(g.getOperationsConst().size(), 8u);
  // The constraint passed to the scheduler is 1000, so the sample period sets the bound; the rules
  // have to be given modulo length - 1 to match.
  Rules rules{&g, &delays, sampleWriteLatencyInfo(g), channels, moduloLength, moduloLength - 1};
  const long long best = bruteForce(rules, nullptr);
  try {
    std::unique_ptr<Schedule> s(BasicAlgorithmScheduler(g, delays, channels, moduloLength, 1000).generateSchedule());
    const auto steps = stepsOf(*s, g);
    EXPECT_EQ(rules.violations(steps), std::vector<std::string>{});
    // Several schedules may share the best objective, so the values are compared and not the
    // steps.
    EXPECT_EQ(rules.scaledObjective(steps), best);
  } catch (const ImpossibleScheduleException& e) {
    // A failure is right just when the search finds no schedule either. The other way round, a
    // schedule where the search found none would fail in the checks above.
    EXPECT_EQ(best, -1) << e.getErrorMessage();
  }
}

TEST_P(BruteForceTest, UnitConstrainedScheduleReachesTheBestObjectiveOfItsOrdering) {
  InputDescription g(channels);
  buildRandom(g);
  FuAllocation allocation = AllocationTestAccess::makeFuAllocation(database, g);
  std::map<OperationType, FuDescription*> unitOf;
  std::vector<const FuDescription*> units;
  for (const Operation* op : g.getOperationsConst()) {
    // A reference into the map: the first operation of a type finds a null pointer and stores its
    // unit there, and later ones share it.
    FuDescription*& fu = unitOf[op->getOpType()];
    if (!fu) {
      fu = factory->createFuDescription(op->getOpType());
      units.push_back(fu);
    }
    allocation.setFuDescription(op, fu);
  }
  const InputVariableLatencyInfo info = sampleWriteLatencyInfo(g);
  Rules rules{&g, &delays, info, channels, moduloLength, moduloLength - 1};
  SchedulerImpl impl(g, info, units, allocation, delays, moduloLength, channels, 1000);
  // The ordering the generator uses comes from its early schedule.
  const Operation* inputOp = nullptr;
  const Operation* outputOp = nullptr;
  for (const Operation* op : g.getOperationsConst()) {
    if (op->getName() == "in") inputOp = op;
    if (op->getName() == "out") outputOp = op;
  }
  SchedulerImpl::OperationOrdering ordering;
  try {
    // Rebuilds the ordering from the early schedule that the generator also starts from. The
    // result is the best for this ordering, not for the units as such; another order on a shared
    // unit might do better, so the search is held to the same one.
    ordering = impl.generateOperationOrdering(
        impl.generateSimpleSchedule(g.getOperationsConst(), inputOp, outputOp, impl.getLatencyBound()));
  } catch (const ImpossibleScheduleException& e) {
    // With no early schedule there is no ordering to hand over, so the plain timing rules alone
    // must already be impossible to meet.
    EXPECT_EQ(bruteForce(rules, nullptr), -1) << e.getErrorMessage();
    return;
  }
  Schedule s;
  try {
    impl.generateSchedule(&s);
  } catch (const ImpossibleScheduleException& e) {
    // Here the ordering may be the cause: the search has to fail with the ordering rows included,
    // though it might succeed without them.
    EXPECT_EQ(bruteForce(rules, &ordering), -1) << e.getErrorMessage();
    return;
  }
  const auto steps = stepsOf(s, g);
  EXPECT_EQ(rules.violations(steps), std::vector<std::string>{});
  EXPECT_EQ(unitOverlaps(steps, g, allocation), std::vector<std::string>{});
  EXPECT_EQ(rules.scaledObjective(steps), bruteForce(rules, &ordering));
  // Write times carry the storage latency.
  for (const Operation* op : g.getOperationsConst())
    for (const Variable& v : op->getVariables())
      EXPECT_EQ(s.getVariableWriteTime(v),
                steps.at(op) + delays.getDelay(op->getOpType()) + info.getVariableLatency(v) + v.getChannelNum());
}

// The end of the range is not included: seeds 1 to 12, covering both channel counts with each of
// the three modulo lengths.
INSTANTIATE_TEST_SUITE_P(Seeds, BruteForceTest, ::testing::Range(1u, 13u));

// ---------------------------------------------------------------- the same schedule every time

std::string scheduleText(const Schedule& s, const InputDescription& g) {
  // Names, steps and write times of each variable in creation order, such as "a0@0 w3 w4;" for a
  // two-channel adder at step 0 with delay 3. No addresses are printed, as they would differ
  // between processes.
  std::ostringstream os;
  for (const Operation* op : g.getOperationsConst()) {
    os << op->getName() << "@" << s.getScheduleTime(*op);
    for (const Variable& v : op->getVariables()) os << " w" << s.getVariableWriteTime(v);
    os << ";";
  }
  return os.str();
}

TEST_F(SchedulerTest, SameInputSameScheduleAlsoInAnotherProcess) {
  // A graph with many equally good schedules: a fan of adders on two units.
  Operation* in = node("in", "inputBlock", 0, 1);
  // The six adders are alike and three share each unit, so swapping them gives schedules of the
  // same value. An ordering taken from addresses could then change the result from run to run.
  Operation* out = node("out", "outputBlock", 6, 0);
  for (int i = 0; i < 6; ++i) {
    Operation* a = node("a" + std::to_string(i), "addBlock", 1, 1);
    graph.addConnection(in, 0, a, 0);
    graph.addConnection(a, 0, out, i);
  }
  FuAllocation allocation = AllocationTestAccess::makeFuAllocation(database, graph);
  const std::vector<const FuDescription*> units = allocate(allocation, 2);
  auto once = [&]() {
    SchedulerResults r = FuConstrainedScheduler(graph, units, allocation, delays, 40, 2, 30).runScheduler();
    if (!r.hasPassed()) return std::string("failed");
    std::unique_ptr<Schedule> s(r.getSchedule());
    return scheduleText(*s, graph);
  };
  const std::string first = once();
  EXPECT_NE(first, "failed");
  // A second run in the same process shows that no state left by the first one affects the result.
  EXPECT_EQ(once(), first);
  // Another process (the death-test child runs this test from the start)
  // prints its own schedule, which must be the same text.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In the "threadsafe" style the child starts the program anew, so its memory layout can differ
  // from this one's, which a plain fork would have copied. The expected text contains brackets,
  // which mean something in a regular expression, hence literal().
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "[%s]", once().c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), sharemill_test::literal("[" + first + "]"));
}

} // namespace
