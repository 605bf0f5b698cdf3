// The input description as a graph held, edited and queried by hand, its
// log text, the schedule record, and the latency services with the delay
// information.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "sharemill/core/input_description.h"
#include "sharemill/backend/latency_services.h"
#include "sharemill/core/sample_delay_splitter.h"
#include "sharemill/core/schedule.h"
#include "sharemill_support.h"

namespace {

using folder::InputDescription;
using folder::Operation;
using folder::Schedule;
using folder::Variable;
using folder::VariableRead;
using sharemill_test::FolderTest;
using sharemill_test::LogCapture;

class InputDescriptionTest : public FolderTest {
protected:
  InputDescription graph{4};
};

// Identifiers start at 1 and come from a counter that removal does not turn back. Removing number
// 5, the highest, shows it: the next operation gets 6, where one more than the highest living
// identifier would give 5.
TEST_F(InputDescriptionTest, IdentifiersAreNeverReused) {
  std::vector<Operation*> ops;
  for (int i = 0; i < 4; ++i) ops.push_back(graph.addNewOperation(opType("addBlock", 1, 1), 4, "op" + std::to_string(i)));
  EXPECT_EQ(ops[0]->getUniqueIdentifier(), 1);
  graph.removeAndDeleteOperation(ops[2]);
  Operation* next = graph.addNewOperation(opType("addBlock", 1, 1), 1, "next");
  EXPECT_EQ(next->getUniqueIdentifier(), 5);
  graph.removeAndDeleteOperation(next);
  EXPECT_EQ(graph.addNewOperation(opType("addBlock", 1, 1), 1, "last")->getUniqueIdentifier(), 6);
  EXPECT_EQ(sharemill_test::opList(graph), (std::vector<std::string>{"1:op0", "2:op1", "4:op3", "6:last"}));
  EXPECT_TRUE(graph.operationExists(ops[3]));
  EXPECT_FALSE(graph.operationExists(nullptr));
  EXPECT_EQ(graph.getOperationsConst().size(), graph.getOperations().size());
  EXPECT_EQ(graph.getNumChannels(), 4);
  EXPECT_EQ(graph.getDevice(), nullptr);
}

// Reads are reached in three ways: from an input port, from a connection specification and from
// the variable that is read. A read joins a variable with the operation, port and channel that
// take it, so the writing and the reading channel can differ.
TEST_F(InputDescriptionTest, ReadsByPortAndByConnection) {
  Operation* a = graph.addNewOperation(opType("addBlock", 0, 1), 4, "A");
  Operation* b = graph.addNewOperation(opType("addBlock", 2, 1), 3, "B");
  Operation* c = graph.addNewOperation(opType("addBlock", 1, 1), 3, "C");
  Operation* d = graph.addNewOperation(opType("addBlock", 1, 1), 2, "D");
  graph.addConnection(c, 0, b, 0);  // whole port, 3 channels
  // Channels 2 and 3 of A into channels 0 and 1 of D, one by one.
  graph.addConnection(a, 0, 2, d, 0, 0);
  graph.addConnection(a, 0, 3, d, 0, 1);
  const std::vector<VariableRead> reads = graph.getVariableReadsFromInPort(b, 0);
  // Asserted, so that a short list stops the test before the loop indexes past its end.
  ASSERT_EQ(reads.size(), 3u);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(reads[ch].getVariable(), c->getPortVariable(0, ch));
    EXPECT_EQ(reads[ch].getReadingOperation(), b);
    EXPECT_EQ(reads[ch].getReadingPortNum(), 0);
    EXPECT_EQ(reads[ch].getReadingChannelNum(), ch);
  }
  // A connection from channels 2 to 3 of A to channels 0 to 1 of B.
  const folder::ConnectionSpecification connection(
      folder::TerminalSpecification(folder::OpPortPair(a, 0), 2, 2),
      folder::TerminalSpecification(folder::OpPortPair(b, 1), 0, 2));
  // The numbers in a terminal are the first channel and the width, so 2, 2 covers channels 2 and
  // 3. This connection is not added to the graph; the reads are worked out from the specification
  // alone.
  const std::vector<VariableRead> byConnection = graph.getVariableReadsInConnection(connection);
  ASSERT_EQ(byConnection.size(), 2u);
  EXPECT_EQ(byConnection[0].getVariable(), a->getPortVariable(0, 2));
  EXPECT_EQ(byConnection[1].getVariable(), a->getPortVariable(0, 3));
  EXPECT_EQ(byConnection[1].getReadingChannelNum(), 1);
  EXPECT_EQ(byConnection[1].getReadingPortNum(), 1);
  // The reads of a variable, and a variable nobody reads.
  const std::vector<VariableRead> ofA3 = graph.getVariableReadOps(a->getPortVariable(0, 3));
  // D is the only reader found, although the specification above also leads channel 3 of A to B:
  // this query follows the connections held in the graph.
  ASSERT_EQ(ofA3.size(), 1u);
  EXPECT_EQ(ofA3[0].getReadingOperation(), d);
  EXPECT_EQ(ofA3[0].getReadingChannelNum(), 1);
  EXPECT_TRUE(graph.getVariableReadOps(a->getPortVariable(0, 0)).empty());

  EXPECT_RESTRICTION(graph.getVariableReadsFromInPort(b, 2), "inPortNum < op->numInputs()");
  EXPECT_RESTRICTION(graph.getVariableReadsFromInPort(b, -1), "inPortNum >= 0");
  // Input 1 of B has no driver.
  EXPECT_RESTRICTION(graph.getVariableReadsFromInPort(b, 1), "connectedSpecs.size() == 1");
}

// The list holds each type once and in the order of the types, not of creation: subBlock is added
// first and comes last, and the two addBlock operations give one entry.
TEST_F(InputDescriptionTest, OperationTypesInTypeOrder) {
  graph.addNewOperation(opType("subBlock", 2, 1), 1, "s");
  graph.addNewOperation(opType("addBlock", 2, 1), 1, "a1");
  graph.addNewOperation(opType("addBlock", 2, 1), 1, "a2");
  const std::vector<folder::OperationType> types = graph.getOperationTypes();
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(text(types[0].getBlockTypeRef()), "addBlock");
  EXPECT_EQ(text(types[1].getBlockTypeRef()), "subBlock");
}

// A variable exists when its operation belongs to this description and its channel lies below the
// description's own channel count. The width of the operation does not matter, so channel 4 of the
// five-channel operation is refused in a graph of four.
TEST_F(InputDescriptionTest, VariableExists) {
  Operation* one = graph.addNewOperation(opType("addBlock", 0, 2), 1, "one");
  InputDescription other(4);
  // The variable taken from foreign has port 0 and channel 0, and its description has four
  // channels too, so the operation alone makes the answer false.
  Operation* foreign = other.addNewOperation(opType("addBlock", 0, 1), 4, "foreign");
  const std::vector<std::pair<std::string, bool>> expected = {
      {"channel 1 of a one-channel operation", true}, {"channel 3", true}, {"channel 4", false},
      {"second output", true}, {"operation of another description", false}};
  // Variables beyond an operation's own channels can only be named through
  // a wider operation; the description checks its own channel count.
  Operation* wide = graph.addNewOperation(opType("addBlock", 0, 1), 5, "wide");
  const std::vector<Variable> vars = {wide->getPortVariable(0, 1), wide->getPortVariable(0, 3),
                                      wide->getPortVariable(0, 4), one->getPortVariable(1, 0),
                                      foreign->getPortVariable(0, 0)};
  for (std::size_t i = 0; i < vars.size(); ++i) EXPECT_EQ(graph.variableExists(vars[i]), expected[i].second) << expected[i].first;
  graph.removeAndDeleteOperation(one);
  // Only the pointer is looked up, so a removed operation is simply absent.
  EXPECT_FALSE(graph.variableExists(vars[3]));
}

// B is driven by A and drives two inputs of C and one of D, so the removal has to clear the driven
// list of its writer and the driver lists of its readers, twice in the same reader. A link left
// behind would point to a deleted operation.
TEST_F(InputDescriptionTest, RemovalDisconnectsEveryPartner) {
  Operation* a = graph.addNewOperation(opType("addBlock", 0, 1), 2, "A");
  Operation* b = graph.addNewOperation(opType("addBlock", 1, 2), 2, "B");
  Operation* c = graph.addNewOperation(opType("addBlock", 2, 1), 2, "C");
  Operation* d = graph.addNewOperation(opType("addBlock", 1, 1), 2, "D");
  graph.addConnection(a, 0, b, 0);
  graph.addConnection(b, 0, c, 0);
  graph.addConnection(b, 1, c, 1);
  graph.addConnection(b, 1, d, 0);
  graph.removeAndDeleteOperation(b);
  EXPECT_TRUE(a->getDrivenList(0).empty());
  EXPECT_TRUE(c->getDriverList(0).empty());
  EXPECT_TRUE(c->getDriverList(1).empty());
  EXPECT_TRUE(d->getDriverList(0).empty());
  EXPECT_EQ(sharemill_test::connectionList(graph), std::vector<std::string>{});
}

// Removing an operation leaves the signpost list as it was; the signposts of
// the removed operation are no longer live, those of the others still are,
// and so is a signpost made afresh for a later operation.
TEST_F(InputDescriptionTest, RemovalKeepsTheSignposts) {
  using Post = folder::InputSignpostDescription;
  Operation* a = graph.addNewOperation(opType("addBlock", 1, 1), 1, "A");
  Operation* b = graph.addNewOperation(opType("addBlock", 1, 1), 1, "B");
  graph.addConnection(a, 0, b, 0);
  graph.addInputSignpostDescription(Post(Post::Input, b, 0, Post::StartPost));
  graph.addInputSignpostDescription(Post(Post::Output, a, 0, Post::StartPost));
  graph.addInputSignpostDescription(Post(Post::Output, b, 0, Post::EndPost));
  // Two of the posts now refer to a deleted operation. Their identifier, 2, must still be readable
  // from the post itself, and signpostIsLive has to decide without following the pointer.
  graph.removeAndDeleteOperation(b);
  const std::vector<Post> posts = graph.getInputSignpostDescriptions();
  ASSERT_EQ(posts.size(), 3u);
  const std::vector<std::tuple<int, int, int, bool>> expected = {
      {Post::Input, Post::StartPost, 2, false}, {Post::Output, Post::StartPost, 1, true},
      {Post::Output, Post::EndPost, 2, false}};
  for (std::size_t i = 0; i < posts.size(); ++i) {
    EXPECT_EQ(posts[i].getIOType(), std::get<0>(expected[i])) << i;
    EXPECT_EQ(posts[i].getPostType(), std::get<1>(expected[i])) << i;
    EXPECT_EQ(posts[i].getOperationIdentifier(), std::get<2>(expected[i])) << i;
    EXPECT_EQ(graph.signpostIsLive(posts[i]), std::get<3>(expected[i])) << i;
  }
  EXPECT_EQ(posts[1].getOperation(), a);
  Operation* c = graph.addNewOperation(opType("addBlock", 1, 1), 1, "C");
  // This post is never added to the list, so being live is a matter of its operation and not of
  // membership.
  EXPECT_TRUE(graph.signpostIsLive(Post(Post::Input, c, 0, Post::EndPost)));
  // A signpost made for an operation of another description is not live.
  InputDescription other(1);
  // D is the first operation of its own description and so has identifier 1, the same as A here.
  // Matching the identifier alone would find it live.
  EXPECT_FALSE(graph.signpostIsLive(Post(Post::Input, other.addNewOperation(opType("addBlock", 1, 1), 1, "D"), 0,
                                          Post::EndPost)));
}

// A default description can be asked for its operations but cannot take any, because it has no
// connectivity to enter them in.
TEST_F(InputDescriptionTest, DefaultDescriptionHasNoIndex) {
  InputDescription empty;
  EXPECT_TRUE(empty.getOperations().empty());
  EXPECT_RESTRICTION(empty.addNewOperation(opType("addBlock", 0, 1), 1, "x"), "m_connectivity != NULL");
}

TEST_F(InputDescriptionTest, LogText) {
  graph.addNewOperation(opType("addBlock", 2, 1), 4, "sum");
  graph.addNewOperation(opType("constBlock", 0, 1), 4, "k");
  {
    // Each capture has a block of its own, so that it ends before the next one starts.
    LogCapture capture(1);
    graph.log();
    EXPECT_EQ(capture.text(), "Operations:\n\t1: sum OpType(addBlock)\n\t2: k OpType(constBlock)\n");
  }
  {
    LogCapture capture(0);
    graph.log();
    EXPECT_EQ(capture.text(), "");
  }
  // The pointer is global, so it is put back by hand for the tests that follow. A description
  // insists on an open log, whereas Schedule::log returns quietly without one, as
  // IterationLogAndCopies shows.
  folder::FolderLog* previous = folder::g_folderLog;
  folder::g_folderLog = nullptr;
  EXPECT_RESTRICTION(graph.log(), "g_folderLog != NULL");
  folder::g_folderLog = previous;
}

// ---------------------------------------------------------------- schedule

class ScheduleTest : public FolderTest {
protected:
  InputDescription graph{3};
};

// The last event is the later of two: the last start plus the channel count less one, when the
// last channel begins, and the last variable write. The program length is one more, because steps
// count from 0. With three channels an empty schedule gives 0 + 2 = 2 and length 3.
TEST_F(ScheduleTest, DerivedTimes) {
  Schedule empty;
  empty.setNumChannels(3);
  EXPECT_EQ(empty.getLastScheduleTime(), 0);
  EXPECT_EQ(empty.getLastVariableWriteTime(), 0);
  EXPECT_EQ(empty.getLastEventTimestep(), 2);
  EXPECT_EQ(empty.getProgramLength(), 3);
  EXPECT_EQ(empty.size(), 0u);

  Operation* a = graph.addNewOperation(opType("addBlock", 0, 1), 3, "a");
  Operation* b = graph.addNewOperation(opType("addBlock", 0, 1), 3, "b");
  Schedule s;
  s.setNumChannels(3);
  s.setScheduleTime(*a, 0);
  s.setScheduleTime(*b, 4);
  // A write at 5 comes before 4 + 2 = 6, so the start of b still decides the last event; only the
  // later write at 9 overtakes it.
  s.setVariableWriteTime(a->getPortVariable(0, 0), 5);
  EXPECT_EQ(s.getLastEventTimestep(), 6);
  EXPECT_EQ(s.getProgramLength(), 7);
  s.setVariableWriteTime(a->getPortVariable(0, 0), 9);
  EXPECT_EQ(s.getLastVariableWriteTime(), 9);
  EXPECT_EQ(s.getLastEventTimestep(), 9);
  EXPECT_EQ(s.getProgramLength(), 10);
  // Negative times do not lower the floor of 0.
  Schedule negative;
  negative.setScheduleTime(*a, -4);
  negative.setVariableWriteTime(a->getPortVariable(0, 1), -2);
  EXPECT_EQ(negative.getLastScheduleTime(), 0);
  EXPECT_EQ(negative.getLastVariableWriteTime(), 0);
}

// Setting a step again replaces it, so the size stays 1. The latency is taken from output
// operations only: with just add scheduled at 8 it is 0.
TEST_F(ScheduleTest, SetTwiceAndOutputLatency) {
  Operation* add = graph.addNewOperation(opType("addBlock", 0, 1), 3, "add");
  Operation* out1 = graph.addNewOperation(opType("outputBlock", 1, 0), 3, "out1");
  Operation* out2 = graph.addNewOperation(opType("outputBlock", 1, 0), 3, "out2");
  Schedule s;
  s.setScheduleTime(*add, 3);
  s.setScheduleTime(*add, 8);
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(s.getScheduleTime(*add), 8);
  EXPECT_EQ(s.getScheduleLatency(), 0);
  s.setScheduleTime(*out1, 17);
  EXPECT_EQ(s.getScheduleLatency(), 17);
  s.setScheduleTime(*out2, 12);
  // The latency is not the largest output step. After 17 and 12 it is 12, the step of out2, which
  // was both created and scheduled last.
  EXPECT_EQ(s.getScheduleLatency(), 12);
  s.setUnconstrainedLatency(11);
  EXPECT_EQ(s.getUnconstrainedLatency(), 11);
}

// A terminal reads at the step of its operation plus the reading channel, not the channel of the
// variable. Channel 2 of src is read by channel 1 of r1 at 3 + 1 = 4 and by channel 0 of r2 at 5 +
// 0 = 5.
TEST_F(ScheduleTest, ReadTimeSets) {
  Operation* src = graph.addNewOperation(opType("addBlock", 0, 1), 3, "src");
  Operation* r1 = graph.addNewOperation(opType("addBlock", 1, 1), 3, "r1");
  Operation* r2 = graph.addNewOperation(opType("addBlock", 1, 1), 3, "r2");
  Operation* r3 = graph.addNewOperation(opType("addBlock", 1, 1), 3, "r3");
  Operation* wideReader = graph.addNewOperation(opType("addBlock", 1, 1), 3, "wide");
  graph.addConnection(src, 0, 2, r1, 0, 1);
  graph.addConnection(src, 0, 2, r2, 0, 0);
  graph.addConnection(src, 0, 1, r1, 0, 0);
  graph.addConnection(src, 0, 1, r3, 0, 2);
  Schedule s;
  s.setScheduleTime(*r1, 3);
  s.setScheduleTime(*r2, 5);
  s.setScheduleTime(*r3, 2);
  EXPECT_EQ(s.getVariableReadTimesSet(src->getPortVariable(0, 2)), (std::set<int>{4, 5}));
  // Two terminals at the same time give one element.
  EXPECT_EQ(s.getVariableReadTimesSet(src->getPortVariable(0, 1)), (std::set<int>{3, 4}));
  // Now r3 reads at 1 + 2 = 3, the same step as r1 at 3 + 0. The set follows the current steps, so
  // moving an operation shows in the next query.
  s.setScheduleTime(*r3, 1);
  EXPECT_EQ(s.getVariableReadTimesSet(src->getPortVariable(0, 1)), (std::set<int>{3}));
  EXPECT_TRUE(s.getVariableReadTimesSet(src->getPortVariable(0, 0)).empty());
  // A whole-port reader is asked per channel, so its terminals are one
  // channel wide.
  Operation* src2 = graph.addNewOperation(opType("addBlock", 0, 1), 3, "src2");
  graph.addConnection(src2, 0, wideReader, 0);
  s.setScheduleTime(*wideReader, 10);
  EXPECT_EQ(s.getVariableReadTimesSet(src2->getPortVariable(0, 2)), (std::set<int>{12}));
  // A reader never scheduled.
  graph.addConnection(src, 0, 0, r2, 0, 1);
  graph.addConnection(src, 0, 0, r3, 0, 0);
  Operation* unscheduled = graph.addNewOperation(opType("addBlock", 1, 1), 1, "u");
  // One unscheduled reader is enough for the restriction, although wideReader, which reads the
  // same variable, has its step.
  graph.addConnection(src2, 0, 0, unscheduled, 0, 0);
  EXPECT_RESTRICTION(s.getVariableReadTimesSet(src2->getPortVariable(0, 0)), "it != m_scheduleMap.end()");
}

// Starts, variable writes and read operations are kept in three maps. Looking up a key that was
// never set is a restriction in each of them, not a time of 0.
TEST_F(ScheduleTest, MissingKeysAreRestrictions) {
  Operation* a = graph.addNewOperation(opType("addBlock", 0, 1), 3, "a");
  Operation* b = graph.addNewOperation(opType("addBlock", 1, 1), 3, "b");
  graph.addConnection(a, 0, b, 0);
  Schedule s;
  EXPECT_RESTRICTION(s.getScheduleTime(*a), "it != m_scheduleMap.end()");
  EXPECT_RESTRICTION(s.getVariableWriteTime(a->getPortVariable(0, 0)), "it != m_variableWriteTimeMap.end()");
  const VariableRead read = graph.getVariableReadsFromInPort(b, 0)[1];
  EXPECT_RESTRICTION(s.getVariableReadOpTime(read), "it != m_varReadOpTimeMap.end()");
  s.setVariableReadOpTime(read, 7);
  EXPECT_EQ(s.getVariableReadOpTime(read), 7);
  s.setVariableReadOpTime(read, 8);
  EXPECT_EQ(s.getVariableReadOpTime(read), 8);
}

// Iterating gives the operations by identifier, while the log sorts them by step and, within a
// step, by identifier. So q, number 2, is logged before t, number 4, although t was scheduled
// first and both start at step 2.
TEST_F(ScheduleTest, IterationLogAndCopies) {
  std::vector<Operation*> ops;
  for (const char* name : {"p", "q", "r", "t"}) ops.push_back(graph.addNewOperation(opType("addBlock", 0, 1), 3, name));
  Operation* out = graph.addNewOperation(opType("outputBlock", 1, 0), 3, "out");
  Schedule s;
  s.setNumChannels(3);
  s.setUnconstrainedLatency(4);
  // Set in scrambled order.
  s.setScheduleTime(*ops[3], 2);
  s.setScheduleTime(*ops[1], 2);
  s.setScheduleTime(*out, 6);
  s.setScheduleTime(*ops[2], 0);
  s.setScheduleTime(*ops[0], 5);
  std::vector<std::string> order;
  for (const Operation& op : s) order.push_back(op.getName());
  EXPECT_EQ(order, (std::vector<std::string>{"p", "q", "r", "t", "out"}));
  {
    LogCapture capture(1);
    s.log();
    EXPECT_EQ(capture.text(),
              "Latency of system: 6\nUnconstrained latency: 4\nSchedule times of operations:\n"
              "\tTimestep 0, Operation: 3:r \n\tTimestep 2, Operation: 2:q \n\tTimestep 2, Operation: 4:t \n"
              "\tTimestep 5, Operation: 1:p \n\tTimestep 6, Operation: 5:out \n");
  }
  {
    LogCapture capture(0);
    s.log();
    EXPECT_EQ(capture.text(), "");
  }
  {
    folder::FolderLog* previous = folder::g_folderLog;
    folder::g_folderLog = nullptr;
    s.log();  // no log open: nothing written, nothing ends
    folder::g_folderLog = previous;
  }
  // Deep copies: changing the copy leaves the original.
  s.setVariableWriteTime(ops[0]->getPortVariable(0, 0), 9);
  // Here the copy is changed and the original checked; for the assignment below it is the other
  // way round, so maps shared between the two would show from either side.
  Schedule copy(s);
  copy.setScheduleTime(*ops[0], 1);
  copy.setVariableWriteTime(ops[0]->getPortVariable(0, 0), 1);
  EXPECT_EQ(s.getScheduleTime(*ops[0]), 5);
  EXPECT_EQ(s.getVariableWriteTime(ops[0]->getPortVariable(0, 0)), 9);
  Schedule assigned;
  assigned = s;
  s.setScheduleTime(*ops[1], 30);
  EXPECT_EQ(assigned.getScheduleTime(*ops[1]), 2);
  EXPECT_EQ(assigned.getScheduleLatency(), 6);
  EXPECT_EQ(assigned.getNumChannels(), 3);
  EXPECT_EQ(assigned.getUnconstrainedLatency(), 4);
}

// ---------------------------------------------------------------- delays

class DelayInformationTest : public FolderTest {};

// A delay is the latency of the type plus 2, except for the listed block types, whose delay is 0.
// The services answer from the table given and count measurements per block name in measured,
// which lets the test see when a cached value was used.
TEST_F(DelayInformationTest, ZeroDelayTypesSampleTypesAndTheCache) {
  sharemill_test::TableLatencyServices services({{"multBlock", 3}, {"addBlock", 1}});
  const folder::DelayInformation delays(services);
  for (const char* zero : {"inputBlock", "outputBlock", "constBlock", "MDMMregisterBlock"})
    EXPECT_EQ(delays.getDelay(opType(zero, 1, 1)), 0) << zero;
  EXPECT_TRUE(services.measured.empty());
  // Sample-delay operations: latency 0 without measuring, delay 2.
  EXPECT_TRUE(folder::SampleDelaySplitter::isSampleWriteOpType(sampleWriteType()));
  EXPECT_TRUE(folder::SampleDelaySplitter::isSampleReadOpType(sampleReadType()));
  EXPECT_FALSE(folder::SampleDelaySplitter::isSampleReadOpType(sampleWriteType()));
  EXPECT_TRUE(folder::SampleDelaySplitter::isSampleOpType(sampleReadType()));
  // Being a terminalBlock does not make a sample type, and neither does a splitDelayOperation
  // parameter that holds another value or further text after splitDelayRead.
  EXPECT_FALSE(folder::SampleDelaySplitter::isSampleOpType(opType("terminalBlock", 1, 1)));
  EXPECT_FALSE(folder::SampleDelaySplitter::isSampleOpType(
      opType("terminalBlock", 1, 1, "u8.0", {{"splitDelayOperation", "splitDelayOther"}})));
  EXPECT_FALSE(folder::SampleDelaySplitter::isSampleOpType(
      opType("terminalBlock", 1, 1, "u8.0", {{"splitDelayOperation", "\"splitDelayRead x\""}})));
  // The services answer 0 for a sample type without measuring, and the delay then adds its usual
  // 2.
  EXPECT_EQ(services.getLatency(sampleWriteType(18)), 0);
  EXPECT_EQ(delays.getDelay(sampleReadType()), 2);
  EXPECT_TRUE(services.measured.empty());
  // A measured type, measured once however often it is asked.
  EXPECT_EQ(delays.getDelay(opType("multBlock", 2, 1)), 5);
  // The result is 3 + 2 = 5 both times. The cache belongs to the services, since the direct
  // getLatency call is answered without another measurement too.
  EXPECT_EQ(delays.getDelay(opType("multBlock", 2, 1)), 5);
  EXPECT_EQ(services.getLatency(opType("multBlock", 2, 1)), 3);
  EXPECT_EQ(services.measured["multBlock"], 1);
  // Another type of the same block kind is measured on its own.
  EXPECT_EQ(delays.getDelay(opType("multBlock", 2, 1, "s8.0")), 5);
  // The cache tells whole types apart, data type included, whereas measured counts by block name,
  // so the count goes from 1 to 2.
  EXPECT_EQ(services.measured["multBlock"], 2);
}

// The overload that takes a block of a model caches as well: two calls for the same block both
// give 7 and cost one measurement.
TEST_F(DelayInformationTest, LatencyOfAKitBlock) {
  vorsk::Model* top = model("top");
  vorsk::Block* b = block(top, "op", test_design::kPassBlock);
  connect(sourceWire(top, "s", "u4.0"), b, "in");
  wire(b, "out");
  sharemill_test::TableLatencyServices services({{test_design::kPassBlock, 7}});
  EXPECT_EQ(services.getLatency(*b, {}), 7);
  EXPECT_EQ(services.getLatency(*b, {}), 7);
  EXPECT_EQ(services.measured[test_design::kPassBlock], 1);
}

} // namespace
