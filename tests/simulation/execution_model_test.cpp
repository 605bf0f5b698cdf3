/*
 * Drives an execution model from outside and checks what it stores, returns, reports and prints. A
 * typical case creates named port groups, appends steps to the selected segment, fixes the layout,
 * selects a page and then executes one group at a time; segments have to exist before the layout
 * and a page has to be selected before a run. Refused calls are observed in two ways: a recording
 * handler collects the report and lets the call return, while the death tests install no handler
 * and expect exit code 1. RunModel, DumpModel and AccumulatorModel are ready-made models, and
 * hostRun plays the part of a simulation host.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch_dir.h"

#include "exec_test_steps.h"
#include "recording_handler.h"
#include "simulation/execution_model.h"

namespace simulation {
namespace {

using testing::uniquePath;

using testing::AddTestStep;
using testing::ConstTestStep;
using testing::IncrementTestStep;
using testing::readAll;
using testing::readFile;
using testing::setAt;
using testing::valueAt;

using Port = ExecModelPortInfo;

// GoogleTest builds a new fixture for each test, so the stacks are in place before the body
// creates a model. Models are locals of the body and are gone before the guard is destroyed.
class ExecutionModelTest : public ::testing::Test {
protected:
  testing::TempStacksGuard stacks;
};

class ExecutionModelDeathTest : public ExecutionModelTest {
protected:
  // Has to be set before EXPECT_EXIT runs, which is why it sits in SetUp and not in the test
  // bodies.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// --- storage layout and pages ---------------------------------------------

TEST_F(ExecutionModelTest, LayoutGrowsThePageBeforeTheStoreExistsAndPagesFollowIt) {
  ExecutionModel m("layout");
  EXPECT_EQ(m.getName(), "layout");
  // A page size of -1 means that no layout has been set; increasePageSize relies on this through
  // its condition m_pageSize >= 0.
  EXPECT_EQ(m.getPageSize(), -1);
  EXPECT_EQ(m.getPageCount(), 0);
  m.setStorageLayout(8, 3);
  EXPECT_EQ(m.getTemporarySize(), 3);
  EXPECT_EQ(m.getSlotCount(), 2); // one ordinary segment + the update segment
  // The return value is the old page size, which is the first of the added locations: 8 to 11 are
  // new and the page now holds 12.
  EXPECT_EQ(m.increasePageSize(4), 8);
  EXPECT_EQ(m.getPageSize(), 12);
  EXPECT_TRUE(m.getStorage().empty());

  // Selecting a path for the first time creates its page. The 3 temporaries are stored once and 12
  // locations are added per page, so the store grows to 15 and then to 27 values.
  m.selectStoragePage({0}, 1);
  EXPECT_EQ(m.getStorage().size(), 3u + 12u);
  m.selectStoragePage({1}, 1);
  EXPECT_EQ(m.getStorage().size(), 3u + 12u * 2u);
  EXPECT_EQ(m.getPageCount(), 2);
  EXPECT_EQ(m.getCurrentPage(), 1);
}

TEST_F(ExecutionModelTest, LocationsMapToPagesAndNegativeOnesToTemporaries) {
  ExecutionModel m;
  m.setStorageLayout(2, 3);
  m.selectStoragePage({0}, 0);
  m.selectStoragePage({1}, 0);
  setAt(m, -1, 11); // last temporary
  setAt(m, -3, 13); // first temporary
  setAt(m, 1, 21);  // page 1, location 1
  const std::vector<MPZ>& store = m.getStorage();
  // Temporaries come first in the store. Location -k lies at index 3 - k, so -1 is index 2 and -3
  // is index 0. Location l of page p lies at 3 + p * 2 + l, which gives index 6 for location 1 of
  // page 1.
  EXPECT_EQ(mpz_get_si(store[2].value), 11);
  EXPECT_EQ(mpz_get_si(store[0].value), 13);
  EXPECT_EQ(mpz_get_si(store[3 + 2 + 1].value), 21);

  // Temporaries are shared by the pages; page locations are not.
  m.selectStoragePage({0}, 0);
  EXPECT_EQ(valueAt(m, -1), 11);
  // Location 1 of page 0 is index 4 of the store, so the 21 written to index 6 does not show here.
  EXPECT_EQ(valueAt(m, 1), 0);

  // References have to resolve a location the same way as read and write do. getStorageRef gives
  // the address in two parts, a container and an index, and binding through them must reach the
  // same value.
  FixedRef r(&WideFixedType::legacy);
  m.bindToStorage(r, -3);
  EXPECT_EQ(mpz_get_si(r.getRef()), 13);
  auto [vector, index] = m.getStorageRef(-1);
  EXPECT_EQ(index, 2);
  vector.bindElem(r, index);
  EXPECT_EQ(mpz_get_si(r.getRef()), 11);
}

// Each row breaks exactly one of the three conditions in the expected expression, so a dropped
// condition shows up as a row without a report.
TEST_F(ExecutionModelTest, IncreasePageSizeRestrictions) {
  struct Case {
    const char* what;
    bool layout;
    bool storeExists;
    int n;
  };
  const Case cases[] = {
      {"store already created", true, true, 2},
      {"zero locations", true, false, 0},
      {"negative count", true, false, -1},
      {"no layout", false, false, 2},
  };
  for (const Case& c : cases) {
    ExecutionModel m;
    if (c.layout)
      m.setStorageLayout(4, 0);
    if (c.storeExists)
      m.selectStoragePage({0}, 0);
    // Taken after the optional setup, so it is 4 with a layout and -1 without one. A refused call
    // must leave either value as it was.
    const int before = m.getPageSize();
    // With this handler installed the restriction is recorded and the call returns, so the page
    // size can still be examined afterwards.
    testing::RecordingHandler handler;
    m.increasePageSize(c.n);
    ASSERT_EQ(handler.reports.size(), 1u) << c.what;
    EXPECT_EQ(handler.reports[0].expression, "m_storage.size() == 0 && n > 0 && m_pageSize >= 0") << c.what;
    EXPECT_EQ(handler.reports[0].file, "src/simulation/execution_model");
    EXPECT_NE(handler.reports[0].function.find("increasePageSize"), std::string::npos);
    EXPECT_EQ(m.getPageSize(), before) << c.what;
  }
}

// The first row of the table above, this time without a handler: the same report goes to stderr
// and the process exits with 1. The parentheses are escaped because the expected text is a regular
// expression.
TEST_F(ExecutionModelDeathTest, IncreasePageSizeAfterTheStoreExistsEndsTheProcess) {
  EXPECT_EXIT(
      {
        ExecutionModel m;
        m.setStorageLayout(4, 0);
        m.selectStoragePage({0}, 0);
        m.increasePageSize(1);
      },
      ::testing::ExitedWithCode(1),
      "Simulation restriction: 'm_storage.size\\(\\) == 0 && n > 0 && m_pageSize >= 0'.*increasePageSize");
}

TEST_F(ExecutionModelTest, TemporaryWidthsAndLocationInfos) {
  ExecutionModel m;
  m.setStorageLayout(4, 3);
  EXPECT_EQ(m.getTemporaryWidths(), (std::vector<int>{0, 0, 0}));
  // The first argument counts temporaries from 1 and stands for location -k. With three of them
  // the valid range is 1 to 3, and k is kept at index 3 - k of the widths.
  m.setTemporaryBitWidth(0, 9); // outside: nothing
  m.setTemporaryBitWidth(4, 9); // outside: nothing
  m.setTemporaryBitWidth(-1, 9);
  EXPECT_EQ(m.getTemporaryWidths(), (std::vector<int>{0, 0, 0}));
  m.setTemporaryBitWidth(1, 32); // location -1: the last entry
  m.setTemporaryBitWidth(3, 8);  // location -3: the first entry
  EXPECT_EQ(m.getTemporaryWidths(), (std::vector<int>{8, 0, 32}));
  // Only the widths are cleared; the number of temporaries stays at three.
  m.resetTemporaries();
  EXPECT_EQ(m.getTemporaryWidths(), (std::vector<int>{0, 0, 0}));

  // The table starts empty and grows on demand. Setting entry 10 makes 11 entries, with width 0 in
  // those skipped, and a lookup past the end gives null instead of growing the table.
  EXPECT_EQ(m.getLocationInfo(0), nullptr);
  m.setLocationInfo(10, LocationInfo{17});
  ASSERT_EQ(m.getLocationInfos().size(), 11u);
  EXPECT_EQ(m.getLocationInfo(0)->width, 0);
  EXPECT_EQ(m.getLocationInfo(10)->width, 17);
  EXPECT_EQ(m.getLocationInfo(11), nullptr);
  // An entry inside the table is overwritten in place and the size stays at 11.
  m.setLocationInfo(2, LocationInfo{5});
  EXPECT_EQ(m.getLocationInfos().size(), 11u);
  EXPECT_EQ(m.getLocationInfo(2)->width, 5);
}

TEST_F(ExecutionModelTest, InitStorageIndexesTopPathsAndResetsEachPageOncePerLabel) {
  ExecutionModel m;
  m.setStorageLayout(2, 0);
  MPZ reset(7);
  // A reset value for location 1 also creates the entry for location 0, which is filled with 0.
  // That is why location 0 reads 0 after a reset further down.
  m.locationResetValue(1, reset);
  ASSERT_EQ(m.getResetValues().size(), 2u);
  EXPECT_EQ(mpz_get_si(m.getResetValues()[0].value), 0);

  const std::string a = uniquePath("top_a");
  const std::string b = uniquePath("top_b");
  m.initStorage(a, 5);
  // The index depends on how many top paths the process has seen before, so it is read here and
  // later checks compare against it instead of a fixed number.
  const unsigned indexA = m.getBlackBoxPath().at(0);
  EXPECT_EQ(m.currentUniqueSimLabel(), 5);
  EXPECT_EQ(valueAt(m, 1), 7); // reset value applied
  setAt(m, 0, 100);

  m.initStorage(b, 5);
  ASSERT_EQ(m.getBlackBoxPath().size(), 1u);
  EXPECT_EQ(m.getBlackBoxPath()[0], indexA + 1); // next index of the process
  EXPECT_EQ(m.getPageCount(), 2);
  setAt(m, 0, 200);

  // Same label: the page keeps its state.
  m.initStorage(a, 5);
  EXPECT_EQ(m.getCurrentPage(), 0);
  EXPECT_EQ(valueAt(m, 0), 100);
  // New label: the page is reset once.
  m.initStorage(a, 6);
  EXPECT_EQ(valueAt(m, 0), 0);
  EXPECT_EQ(valueAt(m, 1), 7);
  EXPECT_EQ(m.currentUniqueSimLabel(), 6);
  // The other page still holds its value until it is selected with label 6.
  m.initStorage(b, 5);
  // The label is kept per page: page a has moved on to 6, but b was last reset with 5, so
  // selecting it with 5 leaves its 200 alone.
  EXPECT_EQ(valueAt(m, 0), 200);
  EXPECT_EQ(m.getPageCount(), 2);

  // A second model sees the same process-wide index for path a.
  ExecutionModel other;
  other.setStorageLayout(1, 0);
  other.initStorage(a, 0);
  EXPECT_EQ(other.getBlackBoxPath(), (std::vector<unsigned>{indexA}));
}

TEST_F(ExecutionModelTest, NestedInstancePathsAndSimulationLabels) {
  ExecutionModel m;
  m.setStorageLayout(1, 0);
  m.selectStoragePage({3}, 0);
  // The old contents must be discarded: the result is the model's current path {3} followed by 4,
  // without any of the nines.
  std::vector<unsigned> path{9, 9, 9};
  m.extendBlackBoxPath(path, 4);
  EXPECT_EQ(path, (std::vector<unsigned>{3, 4}));
  m.selectStoragePage(path, 0);
  EXPECT_EQ(m.getCurrentPage(), 1);
  // Other tests in the same process may have drawn labels already, so only the step of one between
  // two calls is checked.
  const int first = ExecutionModel::getUniqueSimLabel();
  EXPECT_EQ(ExecutionModel::getUniqueSimLabel(), first + 1);
}

TEST_F(ExecutionModelTest, NamedGroupsKeepTheirFirstPorts) {
  ExecutionModel m;
  InOutLocations* g = m.createNamedInOutStorage("in", {Port(0, Port::INPUT_PORT, "x", true)});
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->getPortCount(), 1u);
  EXPECT_TRUE(g->m_label.empty());
  // The flag does not follow from the port types: the group has an input port and still starts as
  // false. Whoever builds the model has to set m_isInput, as the later tests do.
  EXPECT_FALSE(g->m_isInput);
  // Asking for a known name returns the existing group, and the two ports given here are dropped.
  InOutLocations* again = m.createNamedInOutStorage(
      "in", {Port(1, Port::INPUT_PORT, "y", true), Port(2, Port::INPUT_PORT, "z", false)});
  EXPECT_EQ(again, g);
  ASSERT_EQ(g->getPortCount(), 1u);
  EXPECT_EQ(g->m_ports[0].getName(), "x");
  EXPECT_EQ(g->m_ports[0].getPortType(), Port::INPUT_PORT);
  EXPECT_EQ(m.getInOut("in"), g);
  EXPECT_EQ(m.getInOut("missing"), nullptr);
  EXPECT_EQ(m.getInOutMap().size(), 1u);
  // Pins the numeric values of the port types, so reordering the enumerators fails here.
  EXPECT_EQ(Port::OUTPUT_PORT, 0);
  EXPECT_EQ(Port::INPUT_PORT, 1);
}

// --- identity and segments ---------------------------------------------------

TEST_F(ExecutionModelDeathTest, TheFirstModelOfTheProcessHasIdZero) {
  // The threadsafe style runs this in a fresh process.
  EXPECT_EXIT(
      {
        ExecutionModel first;
        const int id = first.getId();
        std::exit(id == 0 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

// The model and its segments own their steps: a copy that shared them would
// delete them twice, so neither can be copied.
static_assert(!std::is_copy_constructible_v<ExecutionModel> && !std::is_copy_assignable_v<ExecutionModel>);
// Segments need their own check, since a copied segment would hold the same step pointers even if
// the model itself could not be copied.
static_assert(!std::is_copy_constructible_v<ExecSegment> && !std::is_copy_assignable_v<ExecSegment>);

TEST_F(ExecutionModelTest, ModelsAreRegisteredUntilDestroyed) {
  auto m = std::make_unique<ExecutionModel>();
  ExecutionModel* raw = m.get();
  const int id = m->getId();
  EXPECT_TRUE(ExecutionModel::stillExists(raw));
  m.reset();
  // The pointer dangles by now, so stillExists may only compare its value and must not look into
  // the object.
  EXPECT_FALSE(ExecutionModel::stillExists(raw));
  ExecutionModel next;
  // Ids are not handed out again: the destroyed model's id stays used and the next model gets the
  // following one.
  EXPECT_EQ(next.getId(), id + 1);
  EXPECT_TRUE(ExecutionModel::stillExists(&next));
}

TEST_F(ExecutionModelTest, SegmentsAreFoundByTheirDependencies) {
  ExecutionModel m;
  InOutLocations* a = m.createNamedInOutStorage("a", {});
  InOutLocations* b = m.createNamedInOutStorage("b", {});
  ExecSegment* front = m.getSegment();
  EXPECT_TRUE(front->depends.empty());

  m.newSegment(a);
  ExecSegment* segA = m.getSegment();
  EXPECT_NE(segA, front);
  m.newSegment(b);
  ExecSegment* segB = m.getSegment();
  // A segment is identified by the set of groups it depends on. Asking for a again selects the
  // segment made earlier, so there are still three: front, a and b. The update segment is not part
  // of this list.
  m.newSegment(a);
  EXPECT_EQ(m.getSegment(), segA);
  EXPECT_EQ(m.getSegments().size(), 3u);

  // The merged segment depends on the union of the given segments' groups. Since that is a set,
  // passing them in the other order below finds the same segment and adds none.
  m.mergedSegment({segA, segB});
  ExecSegment* merged = m.getSegment();
  EXPECT_EQ(merged->depends, (std::set<InOutLocations*>{a, b}));
  EXPECT_EQ(m.getSegments().size(), 4u);
  m.selectFrontSegment();
  m.mergedSegment({segB, segA});
  EXPECT_EQ(m.getSegment(), merged);
  EXPECT_EQ(m.getSegments().size(), 4u);

  // The argument is not a position in the segment list: 1 selects the update segment and 0 the
  // front segment, even though four ordinary segments exist.
  m.selectSegment(1);
  EXPECT_EQ(m.getSegment(), &m.getUpdateSegment());
  m.selectSegment(0);
  EXPECT_EQ(m.getSegment(), front);
  m.selectUpdateSegment();
  EXPECT_EQ(m.getSegment(), &m.getUpdateSegment());

  // Adds the dependencies of the given segments to the update segment; a occurs in both of them
  // and is held once.
  m.updateDepends({segA, merged});
  EXPECT_EQ(m.getUpdateSegment().depends, (std::set<InOutLocations*>{a, b}));

  m.setStorageLayout(1, 0);
  std::vector<int> indexes;
  for (const ExecSegment& s : m.getSegments())
    indexes.push_back(s.index);
  // After the layout the ordinary segments are numbered in list order and the update segment takes
  // the next number, 4. The slot count is therefore 5, the update segment included.
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(m.getUpdateSegment().index, 4);
  EXPECT_EQ(m.getSlotCount(), 5);
}

TEST_F(ExecutionModelTest, OutputDependsFollowsTheSegmentOfTheOutputGroup) {
  ExecutionModel m;
  InOutLocations* in = m.createNamedInOutStorage("inBlock", {});
  InOutLocations* out = m.createNamedInOutStorage("outBlock", {});
  m.createNamedInOutStorage("other", {});
  // Gives each port name its group. outputDepends goes from the output name to its group, from
  // there to the segment that computes it, and then looks for the input's group among that
  // segment's dependencies.
  m.namePortBlockIndex("x", "inBlock", 0);
  m.namePortBlockIndex("y", "outBlock", 0);
  m.namePortBlockIndex("y", "outBlock", 1); // overwrite keeps the block

  EXPECT_FALSE(m.outputDepends("y", "x")); // no segment computes y yet
  m.newSegment(in);
  // Records the currently selected segment as the one that computes out, so it has to follow the
  // newSegment call. A later call for the same group replaces the entry.
  m.outputRequiresCurrentSegment(out);
  EXPECT_TRUE(m.outputDepends("y", "x"));
  EXPECT_TRUE(m.outputDepends("outBlock", "inBlock")); // names without a port entry
  EXPECT_FALSE(m.outputDepends("y", "other"));
  // An empty input name asks whether the segment has no dependencies at all. The segment of y
  // depends on inBlock, so the answer is no; it turns to yes once y is moved to the front segment.
  EXPECT_FALSE(m.outputDepends("y", ""));
  EXPECT_FALSE(m.outputDepends("nowhere", "x"));
  // Empty output: the update segment, which depends on nothing yet.
  EXPECT_TRUE(m.outputDepends("", ""));
  m.updateDepends({m.getSegment()});
  EXPECT_TRUE(m.outputDepends("", "x"));
  EXPECT_FALSE(m.outputDepends("", ""));
  // Redirecting the output to the front segment removes the dependency.
  m.selectFrontSegment();
  m.outputRequiresCurrentSegment(out);
  EXPECT_FALSE(m.outputDepends("y", "x"));
  EXPECT_TRUE(m.outputDepends("y", ""));
}

// --- runs -----------------------------------------------------------------

// A model with two input groups a (location 0) and b (location 1): the
// front segment counts its runs in location 2, the segment of a in 3, the
// segment of b in 4 and the update segment in 5.
class RunModel {
public:
  // appendStep adds to the selected segment, so each selection comes before its step. The layout
  // follows once all segments exist, because it hands out their slots. Each step reads and writes
  // the same location and thereby counts the runs of its segment.
  RunModel() {
    a = m.createNamedInOutStorage("a", {Port(0, Port::INPUT_PORT, "pa", true)});
    b = m.createNamedInOutStorage("b", {Port(1, Port::INPUT_PORT, "pb", true)});
    a->m_isInput = true;
    b->m_isInput = true;
    m.appendStep(new IncrementTestStep(2, 2));
    m.newSegment(a);
    m.appendStep(new IncrementTestStep(3, 3));
    m.newSegment(b);
    m.appendStep(new IncrementTestStep(4, 4));
    m.selectUpdateSegment();
    m.appendStep(new IncrementTestStep(5, 5));
    m.setStorageLayout(6, 0);
    m.selectStoragePage({0}, 0);
  }
  // Ordered as front, a, b, update; the expected vectors in the tests rely on this order.
  std::vector<long> counts() const { return {valueAt(m, 2), valueAt(m, 3), valueAt(m, 4), valueAt(m, 5)}; }

  ExecutionModel m;
  // Both pointers refer to groups held in the model's own map, so they are valid as long as m and
  // must not be deleted.
  InOutLocations* a;
  InOutLocations* b;
};

TEST_F(ExecutionModelTest, SegmentsRunWhenTheirGroupsArriveAndTheUpdateSegmentLast) {
  RunModel r;
  // The first group of a cycle also brings the front segment to run, since it waits for no group.
  // The update segment holds back until every ordinary segment has run.
  EXPECT_EQ(r.m.executeSteps(r.a), ExecutionModel::EXECUTED);
  // Front and a's segment ran; b's segment waits, so the cycle is open.
  EXPECT_EQ(r.counts(), (std::vector<long>{1, 1, 0, 0}));
  EXPECT_EQ(r.m.executeSteps(r.b), ExecutionModel::EXECUTED);
  EXPECT_EQ(r.counts(), (std::vector<long>{1, 1, 1, 1}));

  // Next cycle, other order.
  EXPECT_EQ(r.m.executeSteps(r.b), ExecutionModel::EXECUTED);
  // b opens the second cycle: the front segment and b's segment reach 2, while a's segment and the
  // update segment remain at 1 until a arrives.
  EXPECT_EQ(r.counts(), (std::vector<long>{2, 1, 2, 1}));
  EXPECT_EQ(r.m.executeSteps(r.a), ExecutionModel::EXECUTED);
  EXPECT_EQ(r.counts(), (std::vector<long>{2, 2, 2, 2}));
}

TEST_F(ExecutionModelTest, RepeatedCallsForACompletedCycleAnswerCycleAlreadyDone) {
  ExecutionModel m;
  InOutLocations* a = m.createNamedInOutStorage("a", {Port(0, Port::INPUT_PORT, "pa", true)});
  InOutLocations* out = m.createNamedInOutStorage("out", {Port(1, Port::OUTPUT_PORT, "po", true)});
  // Location -1 means that the port has no place in the page, so this group has no access counter
  // from which to derive a cycle.
  InOutLocations* none = m.createNamedInOutStorage("none", {Port(-1, Port::OUTPUT_PORT, "pn", true)});
  a->m_isInput = true;
  m.newSegment(a);
  m.appendStep(new IncrementTestStep(2, 2));
  m.selectUpdateSegment();
  m.appendStep(new IncrementTestStep(3, 3));
  m.setStorageLayout(4, 1);
  m.selectStoragePage({0}, 0);

  // A group without located ports on a fresh page: nothing has completed
  // and its cycle counts as -1, which equals the update counter.
  EXPECT_EQ(m.executeSteps(none), ExecutionModel::CYCLE_ALREADY_DONE);
  EXPECT_EQ(m.executeSteps(a), ExecutionModel::EXECUTED);
  EXPECT_EQ(valueAt(m, 2), 1);
  EXPECT_EQ(valueAt(m, 3), 1);
  // The output group belongs to the cycle just completed.
  EXPECT_EQ(m.executeSteps(out), ExecutionModel::CYCLE_ALREADY_DONE);
  // A second call for a in the same cycle starts the next cycle.
  const std::vector<ExecutionModel::EExecuteResult> results = m.executeSteps(std::vector<InOutLocations*>{a, out});
  // The overload for several groups returns one result per group in the given order. a completes
  // the second cycle first, so out then finds it already done.
  EXPECT_EQ(results,
            (std::vector<ExecutionModel::EExecuteResult>{ExecutionModel::EXECUTED, ExecutionModel::CYCLE_ALREADY_DONE}));
  EXPECT_EQ(valueAt(m, 3), 2);
}

TEST_F(ExecutionModelTest, ResettingAPageRestartsItsCycleCounters) {
  RunModel r;
  r.m.executeSteps(r.a);
  r.m.executeSteps(r.b);
  // Reselecting with the same label keeps the counters: b is expected next
  // after a.
  r.m.selectStoragePage({0}, 0);
  r.m.executeSteps(r.a);
  // The second cycle is half done: front and a have run twice, b and the update segment once.
  EXPECT_EQ(r.counts(), (std::vector<long>{2, 2, 1, 1}));
  // A new label resets values and counters; a fresh cycle begins.
  r.m.selectStoragePage({0}, 1);
  // The reset takes effect even though a cycle was still open, and it clears the locations to 0
  // because no reset values were registered.
  EXPECT_EQ(r.counts(), (std::vector<long>{0, 0, 0, 0}));
  r.m.executeSteps(r.b);
  r.m.executeSteps(r.a);
  EXPECT_EQ(r.counts(), (std::vector<long>{1, 1, 1, 1}));
}

TEST_F(ExecutionModelTest, PortsOfOneGroupOnDifferentCyclesAreARestriction) {
  ExecutionModel m;
  InOutLocations* both =
      m.createNamedInOutStorage("both", {Port(0, Port::INPUT_PORT, "p0", true), Port(1, Port::INPUT_PORT, "p1", true)});
  // Shares location 1 with the other group. Accesses are counted per location, so running this
  // group alone moves only one of the two ports of both.
  InOutLocations* second = m.createNamedInOutStorage("second", {Port(1, Port::INPUT_PORT, "p1", true)});
  m.setStorageLayout(2, 0);
  m.selectStoragePage({0}, 0);
  m.executeSteps(second); // location 1 is now one access ahead of location 0
  // Installed after the permitted run, so the single report expected below can only come from the
  // call for both.
  testing::RecordingHandler handler;
  m.executeSteps(both);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].expression, "nextCycle == -1 || nextCycle == ioCycle");
  EXPECT_EQ(handler.reports[0].file, "src/simulation/execution_model");
  EXPECT_NE(handler.reports[0].function.find("executeSteps"), std::string::npos);
}

// The same sequence without a handler, where the restriction ends the process.
TEST_F(ExecutionModelDeathTest, MismatchedPortCyclesEndTheProcess) {
  EXPECT_EXIT(
      {
        ExecutionModel m;
        InOutLocations* both = m.createNamedInOutStorage(
            "both", {Port(0, Port::INPUT_PORT, "p0", true), Port(1, Port::INPUT_PORT, "p1", true)});
        InOutLocations* second = m.createNamedInOutStorage("second", {Port(1, Port::INPUT_PORT, "p1", true)});
        m.setStorageLayout(2, 0);
        m.selectStoragePage({0}, 0);
        m.executeSteps(second);
        m.executeSteps(both);
      },
      ::testing::ExitedWithCode(1), "Simulation restriction: 'nextCycle == -1 \\|\\| nextCycle == ioCycle'");
}

TEST_F(ExecutionModelTest, RunningOrAskingForTheLabelWithoutASelectedPageIsRefused) {
  ExecutionModel m;
  InOutLocations* g = m.createNamedInOutStorage("g", {});
  m.appendStep(new IncrementTestStep(0, 0));
  m.setStorageLayout(1, 0);
  testing::RecordingHandler handler;
  // The refusal shows only in the report: the result is EXECUTED although the step did not run and
  // no store was created.
  EXPECT_EQ(m.executeSteps(g), ExecutionModel::EXECUTED);
  EXPECT_EQ(m.currentUniqueSimLabel(), -1);
  ASSERT_EQ(handler.reports.size(), 2u);
  EXPECT_EQ(handler.reports[0].file, "src/simulation/execution_model");
  EXPECT_NE(handler.reports[0].function.find("executeSteps"), std::string::npos);
  EXPECT_NE(handler.reports[1].function.find("currentUniqueSimLabel"), std::string::npos);
  EXPECT_TRUE(m.getStorage().empty());
}

TEST_F(ExecutionModelTest, ASegmentAddedAfterTheLayoutIsReportedAndSkipped) {
  ExecutionModel m;
  InOutLocations* a = m.createNamedInOutStorage("a", {Port(0, Port::INPUT_PORT, "pa", true)});
  a->m_isInput = true;
  m.appendStep(new IncrementTestStep(1, 1));
  m.setStorageLayout(3, 0);
  // The layout has given slots to the front and update segments only. Running a reports this new
  // segment and passes over it, while the front segment still runs, so location 1 becomes 1 and
  // location 2 stays 0.
  m.newSegment(a); // no slot
  m.appendStep(new IncrementTestStep(2, 2));
  m.selectStoragePage({0}, 0);
  testing::RecordingHandler handler;
  EXPECT_EQ(m.executeSteps(a), ExecutionModel::EXECUTED);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].message, "Segments added after setStorageLayout have no slot.");
  EXPECT_EQ(valueAt(m, 1), 1);
  EXPECT_EQ(valueAt(m, 2), 0);
}

TEST_F(ExecutionModelTest, ANegativeResetLocationIsRefused) {
  ExecutionModel m;
  MPZ v(3);
  testing::RecordingHandler handler;
  m.locationResetValue(-1, v);
  ASSERT_EQ(handler.reports.size(), 1u);
  EXPECT_EQ(handler.reports[0].expression, "l >= 0");
  // The refused call must not grow the list. The valid call that follows makes three entries, for
  // locations 0 to 2.
  EXPECT_TRUE(m.getResetValues().empty());
  m.locationResetValue(2, v);
  ASSERT_EQ(m.getResetValues().size(), 3u);
  EXPECT_EQ(mpz_get_si(m.getResetValues()[2].value), 3);
}

// --- port and location access ---------------------------------------------

TEST_F(ExecutionModelTest, PortAccessAnswersLookupResults) {
  ExecutionModel withTemps;
  // One port for each kind of answer: location 0 lies in the page, -1 has no place in it and 9 is
  // beyond the page size of 2. Port number 3 does not exist.
  InOutLocations* g = withTemps.createNamedInOutStorage(
      "g", {Port(0, Port::INPUT_PORT, "a", true), Port(-1, Port::INPUT_PORT, "none", true),
            Port(9, Port::INPUT_PORT, "far", true)});
  withTemps.setStorageLayout(2, 1);
  withTemps.selectStoragePage({0}, 0);
  MPZ v(5);
  EXPECT_EQ(withTemps.write(g, 0, v.value), ExecutionModel::LOOKUP_OK);
  MPZ got;
  EXPECT_EQ(withTemps.read(g, 0, got.value), ExecutionModel::LOOKUP_OK);
  EXPECT_EQ(mpz_get_si(got.value), 5);
  EXPECT_EQ(withTemps.getLocationExists(g, 0), ExecutionModel::LOOKUP_OK);
  // Only this query tells a temporary apart; reading or writing through the same port answers
  // LOOKUP_OK.
  EXPECT_EQ(withTemps.getLocationExists(g, 1), ExecutionModel::LOOKUP_TEMPORARY);
  EXPECT_EQ(withTemps.getLocationExists(g, 2), ExecutionModel::LOOKUP_OUTSIDE_STORAGE);
  EXPECT_EQ(withTemps.getLocationExists(g, 3), ExecutionModel::LOOKUP_NO_PORT);

  // A missing port or an outside location leaves the value argument alone.
  MPZ untouched(77);
  EXPECT_EQ(withTemps.read(g, 5, untouched.value), ExecutionModel::LOOKUP_NO_PORT);
  EXPECT_EQ(withTemps.read(g, 2, untouched.value), ExecutionModel::LOOKUP_OUTSIDE_STORAGE);
  EXPECT_EQ(withTemps.write(g, 2, v.value), ExecutionModel::LOOKUP_OUTSIDE_STORAGE);
  EXPECT_EQ(mpz_get_si(untouched.value), 77);
  // A port without storage reaches the last temporary.
  EXPECT_EQ(withTemps.write(g, 1, v.value), ExecutionModel::LOOKUP_OK);
  EXPECT_EQ(valueAt(withTemps, -1), 5);

  // Without temporaries there is nothing behind location -1, so the same kind of port is now
  // outside the storage. Location 2 is the first one past a page of two.
  ExecutionModel noTemps;
  InOutLocations* h = noTemps.createNamedInOutStorage("h", {Port(-1, Port::INPUT_PORT, "none", true)});
  noTemps.setStorageLayout(2, 0);
  noTemps.selectStoragePage({0}, 0);
  EXPECT_EQ(noTemps.getLocationExists(h, 0), ExecutionModel::LOOKUP_OUTSIDE_STORAGE);
  EXPECT_EQ(noTemps.read(-1, untouched.value), ExecutionModel::LOOKUP_OUTSIDE_STORAGE);
  EXPECT_EQ(noTemps.write(2, v.value), ExecutionModel::LOOKUP_OUTSIDE_STORAGE);
}

// --- texts ------------------------------------------------------------------

TEST_F(ExecutionModelTest, StimulusRecordsSplitValuesIntoThirtyTwoBitWords) {
  // Words are written lowest first as signed 32-bit numbers, and the last one keeps only the
  // remaining bits. For -1 at width 33 the low 32 bits print as -1 and the single bit left over as
  // 1. For 300 at width 8 the result is 300 - 256 = 44.
  struct Case {
    const char* value; // decimal
    int width;
    const char* words;
    int count;
  };
  const Case cases[] = {
      {"-1", 8, "255 ", 1},
      {"4294967301", 40, "5 1 ", 2}, // 2^32 + 5
      {"-1", 32, "-1 ", 1},
      {"-1", 33, "-1 1 ", 2},
      {"-2", 64, "-2 -1 ", 2},
      {"2147483648", 32, "-2147483648 ", 1},
      {"300", 8, "44 ", 1}, // only the low width bits
      {"5", 0, "", 0},
      {"5", -3, "", 0},
  };
  for (const Case& c : cases) {
    ExecutionModel m;
    InOutLocations* g = m.createNamedInOutStorage("g", {Port(0, Port::INPUT_PORT, "p", true)});
    m.setStorageLayout(1, 0);
    m.setLocationInfo(0, LocationInfo{c.width});
    m.selectStoragePage({0}, 0);
    MPZ v;
    ASSERT_EQ(mpz_set_str(v.value, c.value, 10), 0);
    m.write(0, v.value);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // The result is the number of words, not of ports: width 40 needs two. A width of zero or less
    // gives no words, but the line end is still written.
    EXPECT_EQ(m.writeStimulusRecord(f, g), c.count) << c.value << "/" << c.width;
    EXPECT_EQ(readAll(f), std::string(c.words) + "\n") << c.value << "/" << c.width;
    std::fclose(f);
  }
}

TEST_F(ExecutionModelTest, StimulusRecordCoversEveryEnabledPortOnOneLine) {
  ExecutionModel m;
  InOutLocations* g = m.createNamedInOutStorage(
      "g", {Port(0, Port::INPUT_PORT, "a", true), Port(-1, Port::INPUT_PORT, "none", true),
            Port(1, Port::INPUT_PORT, "hidden", false), Port(7, Port::INPUT_PORT, "outside", true),
            Port(2, Port::INPUT_PORT, "b", true)});
  m.setStorageLayout(3, 0);
  m.setLocationInfo(0, LocationInfo{4});
  m.setLocationInfo(1, LocationInfo{8});
  m.setLocationInfo(2, LocationInfo{16});
  // Gives the port outside the page a width as well, so its 0 in the record comes from the missing
  // storage and not from a missing width.
  m.setLocationInfo(7, LocationInfo{8});
  m.selectStoragePage({0}, 0);
  setAt(m, 0, -3);
  setAt(m, 1, 99);
  setAt(m, 2, 1234);
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // Four words for five ports: the disabled port is left out entirely, while the two without
  // storage each print 0 and keep their place in the line. The -3 at width 4 becomes 16 - 3 = 13.
  EXPECT_EQ(m.writeStimulusRecord(f, g), 4);
  EXPECT_EQ(readAll(f), "13 0 0 1234 \n");
  std::fclose(f);
}

// A model with two ordinary segments and two page locations holding 255
// and -1.
class DumpModel {
public:
  DumpModel() {
    InOutLocations* g = m.createNamedInOutStorage("g", {});
    // Adds a second ordinary segment, so with the update segment a page has three slots; these are
    // the three numbers in the dump headers.
    m.newSegment(g);
    m.setStorageLayout(2, 1);
    MPZ a(255), b(-1);
    // Reset values are registered before the page is selected, so the new page starts with them.
    m.locationResetValue(0, a);
    m.locationResetValue(1, b);
    m.selectStoragePage({0}, 0);
  }
  ExecutionModel m;
};

TEST_F(ExecutionModelTest, DumpStorageWritesOnlyToAnInstalledStream) {
  DumpModel d;
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  d.m.dumpStorage(0); // no stream: nothing
  // A null stream or a negative level installs nothing, so the dump file remains null after both
  // calls.
  d.m.beginDump(nullptr, 0);
  d.m.beginDump(f, -1);
  EXPECT_EQ(d.m.getDumpFile(), nullptr);
  d.m.beginDump(f, 0);
  EXPECT_EQ(d.m.getDumpLevel(), 0);
  d.m.dumpStorage(0);
  d.m.dumpStorage(5); // no such page: nothing
  // The header has one number per slot, -1 on a page that has not run yet. Values follow in
  // hexadecimal with a sign, so 255 is FF and -1 stays -1. The model's one temporary is not
  // listed.
  EXPECT_EQ(readAll(f), "PAGE 0 : -1 -1 -1\n0: FF\n1: -1\n");

  // endDump forgets the caller's stream without closing it.
  d.m.endDump();
  EXPECT_EQ(d.m.getDumpFile(), nullptr);
  EXPECT_EQ(d.m.getDumpLevel(), -1);
  // An update stream generally needs a positioning call between reading and writing. Going to the
  // end also puts the new text behind the dump.
  std::fseek(f, 0, SEEK_END);
  EXPECT_GT(std::fprintf(f, "after\n"), 0);
  EXPECT_EQ(std::fflush(f), 0);
  d.m.dumpStorage(0);
  EXPECT_EQ(readAll(f), "PAGE 0 : -1 -1 -1\n0: FF\n1: -1\nafter\n");
  std::fclose(f);
}

TEST_F(ExecutionModelTest, RunsDumpThePageBeforeSegmentsWithoutDependencies) {
  RunModel r;
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  r.m.beginDump(f, 0);
  r.m.executeSteps(r.a);
  r.m.executeSteps(r.b); // the front segment already ran: no second dump
  r.m.endDump();
  // All counts are 0 and all slots -1, so the dump was taken before the front segment ran. A
  // single header shows that none of the later segments caused another one.
  EXPECT_EQ(readAll(f), "PAGE 0 : -1 -1 -1 -1\n0: 0\n1: 0\n2: 0\n3: 0\n4: 0\n5: 0\n");
  std::fclose(f);
}

TEST_F(ExecutionModelTest, DumpToAPathTheModelOpensIsClosedByEndDump) {
  const ostrel_test::ScratchDir scratch("exec_dump_owned");
  const std::string path = (scratch / "dump.txt").string();
  DumpModel d;
  ASSERT_TRUE(d.m.beginDump(path, 0));
  d.m.dumpStorage(0);
  // Has to come before the file is read: closing the stream flushes the dump to disk.
  d.m.endDump();
  EXPECT_EQ(readFile(path), "PAGE 0 : -1 -1 -1\n0: FF\n1: -1\n");
  // A path that cannot be opened gives false and leaves no stream installed.
  EXPECT_FALSE(d.m.beginDump("/nonexistent-dir/x/dump.txt", 0));
  EXPECT_EQ(d.m.getDumpFile(), nullptr);
}

TEST_F(ExecutionModelTest, DumpToFileWritesTheDecimalForm) {
  const ostrel_test::ScratchDir scratch("exec_dump");
  const std::string path = (scratch / "dump.txt").string();
  DumpModel d;
  d.m.dumpToFile(path, 0, 0);
  // This form differs from the stream dump: there is no colon after the page number, and values
  // are decimal, 255 instead of FF.
  EXPECT_EQ(readFile(path), "PAGE 0 -1 -1 -1\n0: 255\n1: -1\n");
  // Truncated on the next dump.
  setAt(d.m, 0, 4096);
  d.m.dumpToFile(path, 0, 1);
  EXPECT_EQ(readFile(path), "PAGE 0 -1 -1 -1\n0: 4096\n1: -1\n");
  d.m.dumpToFile("/nonexistent-dir/x/dump.txt", 0, 0); // nothing, no report
}

TEST_F(ExecutionModelTest, TranscriptOfAnEmptyModelHasTwoSegmentMarkers) {
  ExecutionModel m;
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ExecModelFileWriter w(f);
  m.transcribe(w);
  // The front and update segments exist from the start, and each prints its marker even without
  // steps.
  EXPECT_EQ(readAll(f), "[SEGMENT]\n[SEGMENT]\n");
  std::fclose(f);
}

TEST_F(ExecutionModelTest, TranscriptListsSegmentsStepsClassNamesValuesAndLocations) {
  {
    ExecutionModel m;
    m.appendStep(new ConstTestStep(3, 5));
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ExecModelFileWriter w(f);
    m.transcribe(w);
    // For each step the class name comes first, then the operation name, its parameters and its
    // locations, inputs before outputs. The constant has no input and therefore no "in" line.
    EXPECT_EQ(readAll(f), "[SEGMENT]\n[[class simulation::testing::ConstTestStep]]\n[Constant]\nvalue=5\nout 3\n"
                          "[SEGMENT]\n");
    std::fclose(f);
  }
  ExecutionModel m;
  InOutLocations* g = m.createNamedInOutStorage("g", {});
  m.newSegment(g);
  auto* add = new AddTestStep(4, 1, -2);
  // The enable has no line in the expected text, so the transcript does not show it.
  add->setEnable(6);
  m.appendStep(add);
  m.selectUpdateSegment();
  m.appendStep(new IncrementTestStep(0, 4, 3));
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ExecModelFileWriter w(f);
  m.transcribe(w);
  // The first marker belongs to the front segment, which stays empty because newSegment was called
  // before any step was added. The update segment comes last.
  EXPECT_EQ(readAll(f), "[SEGMENT]\n"
                        "[SEGMENT]\n"
                        "[[class simulation::testing::AddTestStep]]\n[Add]\nin 1\nin -2\nout 4\n"
                        "[SEGMENT]\n"
                        "[[class simulation::testing::IncrementTestStep<class simulation::FixedRef>]]\n"
                        "[Assign]\nincrement=3\nin 4\nout 0\n");
  std::fclose(f);
}

// --- a host driving a model -------------------------------------------------

// y = acc + x on input group "in"; the update segment stores y in acc, which
// starts at 10 in every run.
class AccumulatorModel {
public:
  AccumulatorModel() {
    InOutLocations* in = m.createNamedInOutStorage("in", {Port(0, Port::INPUT_PORT, "x", true)});
    InOutLocations* out = m.createNamedInOutStorage("out", {Port(1, Port::OUTPUT_PORT, "y", true)});
    in->m_isInput = true;
    m.namePortBlockIndex("x", "in", 0);
    m.namePortBlockIndex("y", "out", 0);
    m.newSegment(in);
    // Location 0 is x, 1 is y and 2 is acc. This step reads the old acc, which works because the
    // update segment overwrites it only after the ordinary segments have run.
    m.appendStep(new AddTestStep(1, 2, 0));
    m.outputRequiresCurrentSegment(out);
    m.selectUpdateSegment();
    // An increment of 0 makes this step a plain copy from y to acc.
    m.appendStep(new IncrementTestStep(2, 1, 0));
    m.setStorageLayout(3, 0);
    for (unsigned l = 0; l < 3; ++l)
      m.setLocationInfo(l, LocationInfo{8});
    MPZ start(10);
    m.locationResetValue(2, start);
  }
  ExecutionModel m;
};

// Runs one simulation of the model as a host does; returns the outputs and
// appends the stimulus lines to f.
std::vector<long> hostRun(ExecutionModel& m, const std::string& topPath, const std::vector<long>& inputs, FILE* f) {
  // A label not used before makes initStorage reset the page, so each run starts from the reset
  // values.
  const int label = ExecutionModel::getUniqueSimLabel();
  m.initStorage(topPath, label);
  std::vector<long> outputs;
  for (long x : inputs) {
    // Relies on the map yielding "in" before "out", since y is read in the same pass that writes
    // x. The expected records, with 1 ahead of 11, depend on this order too.
    for (auto& [name, group] : m.getInOutMap()) {
      InOutLocations* g = &group;
      EXPECT_EQ(m.getInOut(name), g);
      if (g->m_isInput) {
        for (unsigned k = 0; k < g->getPortCount(); ++k) {
          // Ports without a place in the page are skipped; writing to them would reach a temporary
          // or be refused.
          if (m.getLocationExists(g, k) == ExecutionModel::LOOKUP_OK) {
            MPZ v(x);
            EXPECT_EQ(m.write(g, k, v.value), ExecutionModel::LOOKUP_OK);
          }
        }
        m.executeSteps(g);
      } else {
        m.executeSteps(g);
        MPZ y;
        EXPECT_EQ(m.read(g, 0, y.value), ExecutionModel::LOOKUP_OK);
        outputs.push_back(mpz_get_si(y.value));
      }
      // Written after the group has been executed, so the record of an output group holds the
      // value of the current cycle.
      m.writeStimulusRecord(f, g);
    }
  }
  return outputs;
}

TEST_F(ExecutionModelTest, HostDrivesAModelCycleByCycle) {
  AccumulatorModel acc;
  ASSERT_TRUE(acc.m.outputDepends("y", "x"));
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const std::string top = uniquePath("host_top");
  // Starting from acc = 10 the outputs are 10 + 1 = 11, 11 + 2 = 13, 13 + 3 = 16 and 16 - 20 = -4.
  EXPECT_EQ(hostRun(acc.m, top, {1, 2, 3, -20}, f), (std::vector<long>{11, 13, 16, -4}));
  // Records hold the low 8 bits without a sign, so -20 appears as 236 and -4 as 252.
  EXPECT_EQ(readAll(f), "1 \n11 \n2 \n13 \n3 \n16 \n236 \n252 \n");

  // A new run resets the page; a nested instance has its own state.
  std::fclose(f);
  f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // 10 + 5 = 15 shows that acc was reset; with the -4 left over from the first run the output
  // would be 1.
  EXPECT_EQ(hostRun(acc.m, top, {5}, f), (std::vector<long>{15}));
  std::vector<unsigned> nested;
  acc.m.extendBlackBoxPath(nested, 0);
  // The path is the current one extended by 0, which has no page yet, so this call creates the
  // second page with acc = 10.
  acc.m.selectStoragePage(nested, acc.m.currentUniqueSimLabel() + 1000);
  InOutLocations* in = acc.m.getInOut("in");
  MPZ x(1);
  acc.m.write(in, 0, x.value);
  acc.m.executeSteps(in);
  // 10 + 1 = 11 comes from the nested page's own acc; the 15 held by the top page would have given
  // 16.
  EXPECT_EQ(valueAt(acc.m, 1), 11);
  EXPECT_EQ(acc.m.getPageCount(), 2);
  // Only hostRun writes records, so the nested run, which was driven by hand, leaves no line here.
  EXPECT_EQ(readAll(f), "5 \n15 \n");
  std::fclose(f);
}

} // namespace
} // namespace simulation
