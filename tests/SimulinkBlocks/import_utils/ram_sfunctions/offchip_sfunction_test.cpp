// The external RAM S-function sOffchipRAM in simulation-host models: its
// parameter check (at compile and on a dialog change), its ports and data
// types, the type agreement at start, bursts, read timing, error reports,
// and wide words moved bit-exactly through 32-bit regions under each of the
// host's storage settings (GMP integers as the oracle).

#include "ram_testing.h"

#include "sOffchipRAM/offchip_ram_work.h"

#include "fixedpoint.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using ram_testing::OffchipParameters;
using ram_testing::OffchipPorts;
using ram_testing::RamHarness;
using simhost::Simulation;
using simhost::WideStorage;

// The position in this list is the dialog parameter index: `parameterRows()` appends entry i to
// the message expected for an empty parameter i. The order must therefore stay that of the texts
// in `baseParameters()`.
const char* const kEmptyNames[] = {"Number Of Write Interfaces", "Number Of Read Interfaces", "Data Width",
                                   "Address Width", "Wait States Per Write", "Maximum Latency", "Size", "Offset"};
// The messages are compared as whole strings, so the trailing space that some of them carry is
// part of the expectation and must not be trimmed.
const char* const kWrites = "Number of write interfaces must be less than or equal to 5.";
const char* const kReads = "Number of read interfaces must be less than or equal to 5.";
const char* const kWidth = "Data width parameter must be 8, 16, 32, 64 or 128.";
const char* const kAddressWidth = "Address width parameter cannot be less than 1 or greater than 32 ";
const char* const kWaitStates = "Wait states per write parameter cannot be less than 0 or greater than 10 ";
const char* const kLatency = "Latency parameter cannot be less than 1 or greater than 255 ";
const char* const kSize = "Incorrect value of parameter 'size' ";
const char* const kOffset = "Incorrect value of parameter 'offset' ";
const char* const kSum = "SIZE + OFFSET must be smaller than the maximum address ";
const char* const kMismatch = "Data width parameter did not match either input or output data type ";
const char* const kAbove = "Address data must be less than the offset + size ";

// The reference points into the block's own work slot. Tests take it after `start()` and stop
// using it before `terminate()`. The `narrow` member serves the data width 32 tests here and
// `wide` the 64-bit one.
OffchipRamModel& work(Simulation& sim) {
  return *static_cast<OffchipRamModel*>(sim.block("m/ram").pwork(kOffchipModelSlot));
}
// `slot` picks the write or the read queues; the result is then indexed by interface number within
// that kind.
BurstQueues& bursts(Simulation& sim, OffchipRamWorkSlot slot) {
  return *static_cast<BurstQueues*>(sim.block("m/ram").pwork(slot));
}

// One parameter row: the base (nw 1, nr 1, width 32, address width 8,
// wait states 0, latency 1, size 16, offset 0) with overrides, and one
// parameter changed; null: accepted.
struct ParameterRow {
  // Keys are parameter indices. Values are dialog texts that replace the defaults before `value`
  // is put at `index`.
  std::map<int, std::string> base;
  int index;
  std::string value;
  // An empty string means that the parameter set is accepted; anything else is the exact error
  // text.
  std::string message;
};

// Gives the eight dialog texts in parameter order. Overrides {3: "32", 7: "4294967295"} yield 1,
// 1, 32, 32, 0, 1, 16, 4294967295. Keys must lie in 0 to 7, as the index is not range checked.
std::vector<std::string> baseParameters(const std::map<int, std::string>& overrides) {
  std::vector<std::string> p = {"1", "1", "32", "8", "0", "1", "16", "0"};
  for (const auto& [i, v] : overrides) p[static_cast<size_t>(i)] = v;
  return p;
}

// Both parameter tests walk this table, so a row added here is tried at compile and, when its base
// compiles, as a dialog change too.
std::vector<ParameterRow> parameterRows() {
  std::vector<ParameterRow> rows;
  for (int i = 0; i < 8; ++i) rows.push_back({{}, i, "[]", std::string("Error!  Parameter was not defined : ") + kEmptyNames[i]});
  // Most size and offset limits follow from address width 8, which gives 256 addresses. Size 256
  // at offset 0 just fits and 257 does not. With size 16, offset 240 ends exactly at 256, while
  // 241 makes 257 and fails the sum check. Offset 256 passes the check of the offset alone and
  // fails on the sum; 257 already fails the offset's own check.
  const std::vector<ParameterRow> more = {
      {{}, 0, "6", kWrites},         {{}, 0, "-1", kWrites},      {{}, 0, "nan", kWrites},
      {{}, 0, "inf", kWrites},       {{}, 0, "5.9", ""},          {{}, 0, "0", ""},
      {{}, 1, "6", kReads},          {{}, 1, "-1", kReads},       {{}, 1, "5", ""},
      {{}, 2, "24", kWidth},         {{}, 2, "-32", kWidth},      {{}, 2, "0", kWidth},
      {{}, 2, "8", ""},              {{}, 2, "16", ""},           {{}, 2, "64", ""},
      {{}, 2, "128", ""},            {{}, 3, "0", kAddressWidth}, {{}, 3, "33", kAddressWidth},
      {{}, 3, "-1", kAddressWidth},  {{}, 3, "32", ""},
      // Address width 1 leaves room for 2 words: size 16 fails.
      {{}, 3, "1", kSize},           {{}, 4, "11", kWaitStates},  {{}, 4, "-1", kWaitStates},
      {{}, 4, "10", ""},             {{}, 5, "0", kLatency},      {{}, 5, "256", kLatency},
      {{}, 5, "-1", kLatency},       {{}, 5, "255", ""},          {{}, 6, "0", kSize},
      {{}, 6, "257", kSize},         {{}, 6, "-1", kSize},        {{}, 6, "0.5", kSize},
      {{}, 6, "256", ""},            {{}, 7, "257", kOffset},     {{}, 7, "256", kSum},
      {{}, 7, "241", kSum},          {{}, 7, "240", ""},
      // Offset + size equal to the address space passes, one more fails.
      {{{3, "32"}, {7, "4294967295"}}, 6, "1", ""},
      {{{3, "32"}, {7, "4294967295"}}, 6, "2", kSum},
      {{{3, "32"}, {6, "4294967295"}}, 7, "1", ""},
      {{{3, "32"}, {6, "4294967295"}}, 7, "2", kSum},
      // The first failure wins.
      {{{0, "6"}}, 1, "6", kWrites},
      {{{5, "0"}}, 6, "0", kLatency},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// Each row gets a fresh model holding just the S-function, with no port connected, so the outcome
// of `compile()` rests on the parameters alone.
TEST(OffchipSFunction, ParameterCheckAtCompile) {
  for (const ParameterRow& row : parameterRows()) {
    SCOPED_TRACE("parameter " + std::to_string(row.index) + " = " + row.value);
    simhost::Model m("m");
    std::vector<std::string> p = baseParameters(row.base);
    // Set after the overrides, so the tested value wins even if the base names the same index.
    p[static_cast<size_t>(row.index)] = row.value;
    m.addSFunction("m/ram", "sOffchipRAM", p);
    Simulation sim(m);
    if (row.message.empty()) {
      EXPECT_TRUE(sim.compile()) << sim.errorText();
    } else {
      EXPECT_FALSE(sim.compile());
      EXPECT_EQ(sim.errorText(), row.message);
      EXPECT_EQ(sim.errorBlock(), "m/ram");
    }
  }
}

// Starts from a base that compiles and changes one parameter through the dialog path. A refused
// value must give the same message as at compile and leave the earlier value in place.
TEST(OffchipSFunction, ParameterCheckOnADialogChangeKeepsTheOldValue) {
  int checked = 0;
  for (const ParameterRow& row : parameterRows()) {
    simhost::Model m("m");
    m.addSFunction("m/ram", "sOffchipRAM", baseParameters(row.base));
    Simulation sim(m);
    // The base with offset 4294967295 is among those skipped: with the default size 16 it passes
    // the end of the 32-bit address space, so both of its rows count at compile only.
    if (!sim.compile()) continue; // rows whose base itself fails are checked at compile
    SCOPED_TRACE("parameter " + std::to_string(row.index) + " = " + row.value);
    SimStruct* S = sim.block("m/ram").simstruct();
    // Read before the change, since afterwards there is nothing else to compare the kept value
    // with.
    const double before = mxGetScalar(ssGetSFcnParam(S, row.index));
    const bool accepted = sim.setDialogParameter("m/ram", row.index, row.value);
    EXPECT_EQ(accepted, row.message.empty());
    if (row.message.empty()) continue;
    EXPECT_EQ(sim.errorText(), row.message);
    // The parameter is fetched again rather than reusing the earlier array, so the comparison sees
    // what the block holds after the refusal. The emptiness check comes first because a scalar
    // read from an empty array would mean nothing.
    const mxArray* kept = ssGetSFcnParam(S, row.index);
    ASSERT_FALSE(mxIsEmpty(kept));
    EXPECT_EQ(mxGetScalar(kept), before);
    ++checked;
  }
  // Keeps the test from passing with nearly every row skipped. By the table's own limits, 34
  // refused rows have a base that compiles.
  EXPECT_GT(checked, 30);
}

TEST(OffchipSFunction, AWrongParameterCountIsReported) {
  for (size_t count : {7u, 9u}) {
    simhost::Model m("m");
    std::vector<std::string> p = baseParameters({});
    // Seven drops the offset from the end of the list; nine appends an extra "0". Both counts must
    // give the same message.
    p.resize(count, "0");
    m.addSFunction("m/ram", "sOffchipRAM", p);
    Simulation sim(m);
    EXPECT_FALSE(sim.compile());
    EXPECT_EQ(sim.errorText(), "Error - incorrect number of parameters");
  }
}

// Checks the port layout that the other tests reach through `OffchipPorts`. A mistake here would
// make them drive or record the wrong ports.
TEST(OffchipSFunction, PortsDataTypesAndWork) {
  struct Layout {
    int writes, reads;
  };
  for (const Layout layout : {Layout{0, 1}, Layout{1, 0}, Layout{2, 3}, Layout{5, 5}}) {
    for (int width : {32, 64, 128}) {
      SCOPED_TRACE(std::to_string(layout.writes) + " writes, " + std::to_string(layout.reads) + " reads, width " +
                   std::to_string(width));
      OffchipParameters p;
      p.writes = layout.writes;
      p.reads = layout.reads;
      p.width = width;
      simhost::Model m("m");
      m.addSFunction("m/ram", "sOffchipRAM", p.texts());
      Simulation sim(m);
      ASSERT_TRUE(sim.compile()) << sim.errorText();
      const simhost::CompiledBlock b = sim.block("m/ram");
      const OffchipPorts ports{layout.writes};
      // A write interface has four inputs, data first, and one wait flag output. A read interface
      // has three inputs and three outputs, data first. With 2 writes and 3 reads that makes 17
      // inputs with data at 0 and 4, and 11 outputs with data at 2, 5 and 8.
      ASSERT_EQ(b.numInputs(), 4 * layout.writes + 3 * layout.reads);
      ASSERT_EQ(b.numOutputs(), layout.writes + 3 * layout.reads);
      // One slot holds the model and the other two hold the write and read burst queues.
      EXPECT_EQ(b.numPWork(), 3);
      const std::string data = width == 32 ? "double" : "ufix" + std::to_string(width);
      for (int port = 0; port < b.numInputs(); ++port) {
        const simhost::PortInfo in = b.input(port);
        EXPECT_EQ(in.width, 1);
        // Without direct feedthrough an input cannot affect the outputs of its own step. This is
        // why results in the timing tests appear one step after the update that makes them.
        EXPECT_FALSE(in.directFeedthrough) << port;
        EXPECT_TRUE(in.requiredContiguous) << port;
        const bool isData = port < 4 * layout.writes && port % 4 == 0;
        EXPECT_EQ(in.dataTypeName, isData ? data : "double") << "input " << port;
      }
      for (int port = 0; port < b.numOutputs(); ++port) {
        const simhost::PortInfo out = b.output(port);
        EXPECT_EQ(out.width, 1);
        const bool isData = port >= layout.writes && (port - layout.writes) % 3 == 0;
        EXPECT_EQ(out.dataTypeName, isData ? data : "double") << "output " << port;
      }
      if (width > 32) {
        SimStruct* S = b.simstruct();
        // Without write interfaces input 0 is a read control port of type double, so the wide type
        // must be taken from the first read data output instead.
        const DTypeId id = layout.writes ? b.input(0).dataType : b.output(ports.readData(0)).dataType;
        EXPECT_EQ(ssGetDataTypeFxpWordLength(S, id), width);
        EXPECT_EQ(ssGetDataTypeFxpIsSigned(S, id), 0);
        EXPECT_EQ(ssGetDataTypeFractionLength(S, id), 0);
      }
      // The sizes-only call declares the data ports as doubles.
      const simhost::SizesOnlyResult sizes = sim.sizesOnlyCall("m/ram");
      ASSERT_TRUE(sizes.ok) << sizes.error;
      for (const auto& in : sizes.inputs) EXPECT_EQ(in.dataType, SS_DOUBLE);
      for (const auto& out : sizes.outputs) EXPECT_EQ(out.dataType, SS_DOUBLE);
      EXPECT_EQ(sizes.pwork, 3);
    }
  }
}

// With reads but no writes, widths 64 and 128 are expected to fail at start while 32 starts. A
// block with neither kind of interface has no data port and starts at either width listed.
TEST(OffchipSFunction, StartChecksTheDataTypesOfThePortsItHas) {
  struct Row {
    int writes, reads, width;
    bool starts;
  };
  for (const Row& row : {Row{0, 1, 64, false}, Row{0, 2, 128, false}, Row{0, 1, 32, true}, Row{1, 0, 64, true},
                         Row{1, 0, 16, true}, Row{0, 0, 32, true}, Row{0, 0, 128, true}, Row{2, 2, 128, true}}) {
    SCOPED_TRACE(std::to_string(row.writes) + " writes, " + std::to_string(row.reads) + " reads, width " +
                 std::to_string(row.width));
    OffchipParameters p;
    p.writes = row.writes;
    p.reads = row.reads;
    p.width = row.width;
    RamHarness h("sOffchipRAM", p.texts());
    Simulation sim(h.model());
    EXPECT_EQ(sim.run(3), row.starts) << sim.errorText();
    if (!row.starts) {
      EXPECT_EQ(sim.errorText(), kMismatch);
    }
  }
  // A width changed between compile and start no longer fits the ports.
  OffchipParameters p;
  RamHarness h("sOffchipRAM", p.texts());
  Simulation sim(h.model());
  ASSERT_TRUE(sim.compile());
  // The change itself succeeds because 64 is a legal width. The ports keep the double type they
  // got at compile, and only the comparison at start finds the disagreement.
  ASSERT_TRUE(sim.setDialogParameter("m/ram", 2, "64"));
  EXPECT_FALSE(sim.start());
  EXPECT_EQ(sim.errorText(), kMismatch);
}

// Write bursts: the address input is ignored while a burst runs, and a beat
// is used only in a step with the enable set.
TEST(OffchipSFunction, WriteBurstsTakeOneAddressPerEnabledStep) {
  struct Row {
    std::vector<double> enables;
    std::vector<std::map<uint32_t, double>> stored; // words 10 to 13 after each step (absent: 0)
  };
  // In the second row the enable is clear in step 3, so 103 is dropped and the burst does not
  // advance: 104 lands in word 12 and 105 in word 13, one step later than in the first row.
  const std::vector<Row> rows = {
      {{1, 1, 1, 1}, {{{10, 101}}, {{10, 101}, {11, 102}}, {{10, 101}, {11, 102}, {12, 103}},
                      {{10, 101}, {11, 102}, {12, 103}, {13, 104}}}},
      {{1, 1, 0, 1, 1},
       {{{10, 101}}, {{10, 101}, {11, 102}}, {{10, 101}, {11, 102}}, {{10, 101}, {11, 102}, {12, 104}},
        {{10, 101}, {11, 102}, {12, 104}, {13, 105}}}},
  };
  for (const Row& row : rows) {
    OffchipParameters p;
    p.reads = 0;
    RamHarness h("sOffchipRAM", p.texts());
    OffchipPorts ports{1};
    // The address input shows other addresses (99 lies outside the window)
    // while the burst runs.
    h.drive(ports.writeAddress(0), {10, 99, 50, 7, 99});
    // The 9 in step 3 comes while the burst of 4 is running. In the first row the enable is set
    // then, yet the count must be ignored: had it been queued, the queue would not be empty at the
    // end. Read bursts differ, as a second count there is appended.
    h.drive(ports.writeBurst(0), {4, 0, 9, 0, 0});
    h.drive(ports.writeEnable(0), row.enables);
    h.drive(ports.writeData(0), {101, 102, 103, 104, 105});
    Simulation sim(h.model());
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    ASSERT_TRUE(sim.start()) << sim.errorText();
    for (size_t step = 0; step < row.enables.size(); ++step) {
      ASSERT_TRUE(sim.step()) << sim.errorText();
      for (uint32_t a = 10; a <= 13; ++a) {
        auto it = row.stored[step].find(a);
        // The window starts at address 0, so the store index equals the word address.
        EXPECT_EQ(work(sim).narrow->storeElement(a), it == row.stored[step].end() ? 0.0 : it->second)
            << "step " << step + 1 << ", word " << a;
      }
    }
    EXPECT_TRUE(bursts(sim, kOffchipWriteBurstSlot)[0].empty());
    EXPECT_TRUE(sim.terminate());
  }
}

// Read bursts over words 20 to 35, which hold 181 + address (a write burst
// of 16 fills them in steps 1 to 16); the read scenario starts in step 17.
// Answers of reads in step n show in step n + 2 (latency 1).
std::vector<double> readBurstAnswers(const std::vector<double>& addresses, const std::vector<double>& enables,
                                     const std::vector<double>& counts, std::vector<double>* valids = nullptr) {
  OffchipParameters p;
  RamHarness h("sOffchipRAM", p.texts());
  OffchipPorts ports{1};
  std::vector<double> data, writeEnable(16, 1.0);
  // Word 20 gets 201 and word 35 gets 216, so each answer tells which address was read.
  for (int s = 1; s <= 16; ++s) data.push_back(200 + s);
  // The last value of a driven list is held for the remaining steps, so this 0 ends the writing
  // after step 16.
  writeEnable.push_back(0);
  h.drive(ports.writeData(0), data);
  h.drive(ports.writeAddress(0), {20});
  h.drive(ports.writeBurst(0), {16, 0});
  h.drive(ports.writeEnable(0), writeEnable);
  auto delayed = [](std::vector<double> values, double idle) {
    // Sixteen idle values move the first scenario value to step 17, after the last word is
    // written. The closing idle value is then held, so that the last request or burst count is not
    // repeated.
    values.insert(values.begin(), 16, idle);
    values.push_back(idle);
    return values;
  };
  h.drive(ports.readAddress(0), delayed(addresses, 63));
  h.drive(ports.readEnable(0), delayed(enables, 0));
  h.drive(ports.readBurst(0), delayed(counts, 0));
  h.record(4);
  Simulation sim(h.model());
  // With n scenario steps this leaves n + 1 samples after the 18 dropped ones. The extra one shows
  // whether a burst ran on too long: 4 addresses give 23 steps and 5 answers.
  const int steps = 16 + static_cast<int>(addresses.size()) + 3;
  EXPECT_TRUE(sim.run(steps)) << sim.errorText();
  // The samples of steps 19 on: answers of the reads of steps 17 on.
  std::vector<double> out = h.values(ports.readData(0)), valid = h.values(ports.readValid(0));
  // The read of step 17 shows in step 19, which is sample index 18.
  out.erase(out.begin(), out.begin() + 18);
  valid.erase(valid.begin(), valid.begin() + 18);
  for (double flag : h.values(ports.readFlag(0))) EXPECT_EQ(flag, 0.0);
  if (valids) *valids = valid;
  return out;
}

TEST(OffchipSFunction, ReadBurstsReadConsecutiveWordsWhateverTheEnableShowsLater) {
  std::vector<double> valid;
  // A burst of 3 at 20 requested with the enable set in its first step only;
  // the address input shows 99 (outside the window) meanwhile.
  EXPECT_EQ(readBurstAnswers({20, 99, 99, 99}, {1, 0, 0, 0}, {3, 0, 0, 0}, &valid),
            (std::vector<double>{201, 202, 203, 0, 0}));
  EXPECT_EQ(valid, (std::vector<double>{1, 1, 1, 0, 0}));
  // A second burst during the first lengthens it: 20, 21, then 30, 31.
  EXPECT_EQ(readBurstAnswers({20, 30, 99, 99, 99}, {1, 1, 0, 0, 0}, {2, 2, 0, 0, 0}, &valid),
            (std::vector<double>{201, 202, 211, 212, 0, 0}));
  EXPECT_EQ(valid, (std::vector<double>{1, 1, 1, 1, 0, 0}));
  // Counts of 0 and below, and a count with the enable clear, are no burst;
  // a fractional count is truncated.
  EXPECT_EQ(readBurstAnswers({25, 26, 27, 99}, {1, 1, 1, 0}, {0, -3, 0, 5}, &valid),
            (std::vector<double>{206, 207, 208, 0, 0}));
  EXPECT_EQ(valid, (std::vector<double>{1, 1, 1, 0, 0}));
  EXPECT_EQ(readBurstAnswers({25, 99, 99, 99}, {1, 0, 0, 0}, {2.9, 0, 0, 0}, &valid),
            (std::vector<double>{206, 207, 0, 0, 0}));
}

TEST(OffchipSFunction, LargeBurstCountsCostNoMemory) {
  OffchipParameters p;
  // A window of 2^20 words does not fit the default address space, so the address width has to be
  // raised with the size.
  p.addressWidth = 32;
  p.size = 1 << 20;
  RamHarness h("sOffchipRAM", p.texts());
  OffchipPorts ports{1};
  // The count far exceeds the window. That is no error here, because a beat's address is checked
  // only when the beat is issued, and the five steps stay near the start.
  h.drive(ports.writeBurst(0), {1e9, 0});
  h.drive(ports.writeEnable(0), {1, 0});
  h.drive(ports.readBurst(0), {1e9, 1e9, 0});
  h.drive(ports.readEnable(0), {1, 1, 0});
  h.drive(ports.readAddress(0), {0, 5000, 0});
  Simulation sim(h.model());
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  ASSERT_TRUE(sim.start());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(sim.step()) << sim.errorText();
  const BurstQueue& writes = bursts(sim, kOffchipWriteBurstSlot)[0];
  const BurstQueue& reads = bursts(sim, kOffchipReadBurstSlot)[0];
  EXPECT_EQ(writes.bursts(), 1u);
  // Step 1 uses one beat of 10^9. The enable is clear from then on, so the write burst stands
  // still with address 1 next.
  EXPECT_EQ(writes.remaining(), 999999999u);
  EXPECT_EQ(writes.front(), 1u);
  EXPECT_EQ(reads.bursts(), 2u);
  // Read beats go on whatever the enable shows, one in each of the five steps. They all come from
  // the first burst, so both bursts remain queued and address 5 is next.
  EXPECT_EQ(reads.remaining(), 2000000000u - 5u);
  EXPECT_EQ(reads.front(), 5u);
  EXPECT_TRUE(sim.terminate());
}

TEST(OffchipSFunction, BurstAddressesWrapAtTheTopOfTheAddressSpace) {
  BurstQueue q;
  // The arguments are the first address, the number of beats and the address step. The third beat
  // is 0xFFFFFFF8 + 8, which is 0 in 32 bits.
  q.append(0xFFFFFFF0u, 3, 8);
  std::vector<uint32_t> seen;
  while (!q.empty()) {
    seen.push_back(q.front());
    q.pop();
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{0xFFFFFFF0u, 0xFFFFFFF8u, 0u}));
}

TEST(OffchipSFunction, AReadRequestedInStepNIsVisibleInStepNPlusLatencyPlusOne) {
  for (int latency : {1, 2, 5}) {
    SCOPED_TRACE(latency);
    OffchipParameters p;
    p.latency = latency;
    RamHarness h("sOffchipRAM", p.texts());
    OffchipPorts ports{1};
    h.drive(ports.writeData(0), {42});
    h.drive(ports.writeAddress(0), {3});
    h.drive(ports.writeEnable(0), {1, 0});
    const int n = 3;
    std::vector<double> readEnable(static_cast<size_t>(n), 0.0);
    readEnable[n - 1] = 1;
    readEnable.push_back(0);
    h.drive(ports.readAddress(0), {3});
    h.drive(ports.readEnable(0), readEnable);
    h.record(4);
    Simulation sim(h.model());
    // Leaves two steps after the answer, so a valid flag that stayed set would be noticed. With
    // latency 2 the run has 8 steps, the answer is in step 6, and steps 7 and 8 must be 0.
    const int steps = n + latency + 3;
    ASSERT_TRUE(sim.run(steps)) << sim.errorText();
    std::vector<double> expectedData(static_cast<size_t>(steps), 0.0), expectedValid(static_cast<size_t>(steps), 0.0);
    expectedData[static_cast<size_t>(n + latency)] = 42; // step n + latency + 1
    expectedValid[static_cast<size_t>(n + latency)] = 1;
    EXPECT_EQ(h.values(ports.readData(0)), expectedData);
    EXPECT_EQ(h.values(ports.readValid(0)), expectedValid);
  }
}

TEST(OffchipSFunction, WaitFlagsReachTheOutputsOneStepLater) {
  OffchipParameters p;
  p.reads = 0;
  p.waitStates = 2;
  RamHarness h("sOffchipRAM", p.texts());
  OffchipPorts ports{1};
  h.drive(ports.writeEnable(0), {1});
  h.drive(ports.writeAddress(0), {7});
  h.record(1);
  Simulation sim(h.model());
  ASSERT_TRUE(sim.run(7)) << sim.errorText();
  // The first 0 precedes any update. The counter starts at 2, so the updates of steps 1 to 3 give
  // 1, 1, 0. The held enable reloads it in step 4, and the pattern repeats.
  EXPECT_EQ(h.values(ports.waitFlag(0)), (std::vector<double>{0, 1, 1, 0, 1, 1, 0}));
}

TEST(OffchipSFunction, AFailedCheckStopsTheRunWithTheLatestMessageBeforeTheUpdate) {
  OffchipParameters p;
  p.writes = 2;
  // One wait state makes the update of step 1 use up the starting count. Interface 0 could then
  // land its word in the update of step 2, so an unwritten word 5 proves that this update never
  // ran.
  p.waitStates = 1;
  OffchipPorts ports{2};
  {
    // Step 2: interface 0 writes word 5 (its wait counter is at 0 by then),
    // interface 1 writes word 70 and the read interface reads word 90, both
    // above the window of 64 words.
    RamHarness h("sOffchipRAM", p.texts());
    h.drive(ports.writeData(0), {7});
    h.drive(ports.writeAddress(0), {5});
    h.drive(ports.writeEnable(0), {0, 1});
    h.drive(ports.writeAddress(1), {0, 70});
    h.drive(ports.writeEnable(1), {0, 1});
    h.drive(ports.readAddress(0), {0, 90});
    h.drive(ports.readEnable(0), {0, 1});
    Simulation sim(h.model());
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(sim.step()) << sim.errorText();
    const auto& ram = *work(sim).narrow;
    EXPECT_EQ(ram.waitFlags(), (std::vector<uint8_t>{1, 1}));
    EXPECT_FALSE(sim.step());
    EXPECT_EQ(sim.errorText(), kAbove);
    EXPECT_EQ(sim.errorBlock(), "m/ram");
    // The update did not run: nothing landed, the wait flags are those of
    // step 1, and the read queue holds the request of step 1 alone.
    EXPECT_EQ(ram.storeElement(5), 0.0);
    EXPECT_EQ(ram.waitFlags(), (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(ram.readQueue(0).size(), 1u);
    EXPECT_TRUE(sim.terminate());
  }
  {
    // Two failures in one step: the write above the window, then the read
    // below it; the read's message is reported.
    p.offset = 8;
    RamHarness h("sOffchipRAM", p.texts());
    h.drive(ports.writeAddress(1), {80});
    h.drive(ports.writeEnable(1), {1});
    h.drive(ports.readAddress(0), {0});
    h.drive(ports.readEnable(0), {1});
    Simulation sim(h.model());
    EXPECT_FALSE(sim.run(2));
    EXPECT_EQ(sim.errorText(), "Address data must be greater than the offset parameter ");
  }
}

// Wide words of 64 and 128 bits written and read back through the ports,
// under each storage setting of the host: each step writes a word at word
// address i and reads it in the same step; the answer shows two steps later.
TEST(OffchipSFunction, WideWordsCrossThePortsBitExact) {
  for (WideStorage storage : {WideStorage::Chunks, WideStorage::SingleWord, WideStorage::ChunkArray}) {
    for (int width : {64, 128}) {
      SCOPED_TRACE("storage " + std::to_string(static_cast<int>(storage)) + ", width " + std::to_string(width));
      gmp_randclass random(gmp_randinit_mt);
      // The seed is fixed for each storage and width pair, so a failing word comes up again on
      // every run.
      random.seed(20260128u + static_cast<unsigned>(width) + 7u * static_cast<unsigned>(storage));
      const int count = 12, wb = width / 8;
      std::vector<mpz_class> words;
      for (int i = 0; i < count; ++i) words.push_back(ram_testing::randomWord(random, width, i % 2 == 0));
      // A word of all ones and a zero word cover both ends of the unsigned range; the first would
      // expose a sign extension or a lost chunk.
      words[3] = (mpz_class(1) << width) - 1; // every bit set
      words[4] = 0;
      OffchipParameters p;
      p.width = width;
      p.size = count;
      p.offset = 2;
      RamHarness h("sOffchipRAM", p.texts(), storage);
      OffchipPorts ports{1};
      std::vector<double> addresses, enables(static_cast<size_t>(count), 1.0);
      // Wide addresses count bytes. At width 64 with offset 2 they run 16, 24 and so on up to 104.
      for (int i = 0; i < count; ++i) addresses.push_back(wb * (p.offset + i));
      enables.push_back(0);
      h.driveWide(ports.writeData(0), width, words);
      h.drive(ports.writeAddress(0), addresses);
      h.drive(ports.writeEnable(0), enables);
      h.drive(ports.readAddress(0), addresses);
      h.drive(ports.readEnable(0), enables);
      h.record(4);
      Simulation sim(h.model());
      ASSERT_TRUE(sim.compile()) << sim.errorText();
      // The single word setting can hold only the 64-bit type that way. At width 128 it is
      // expected to fall back to the multiword category, as the chunk setting gives for both
      // widths.
      const int expectedCategory = storage == WideStorage::ChunkArray                    ? FXP_STORAGE_CHUNKARRAY
                                   : storage == WideStorage::SingleWord && width == 64 ? FXP_STORAGE_OTHER_SINGLE_WORD
                                                                                        : FXP_STORAGE_MULTIWORD;
      SimStruct* S = sim.block("m/ram").simstruct();
      EXPECT_EQ(ssGetDataTypeStorageContainCat(S, sim.block("m/ram").input(0).dataType), expectedCategory);
      ASSERT_TRUE(sim.run(count + 2)) << sim.errorText();
      const std::vector<mpz_class> got = h.words(ports.readData(0), width);
      ASSERT_EQ(got.size(), static_cast<size_t>(count + 2));
      EXPECT_EQ(got[0], 0);
      EXPECT_EQ(got[1], 0);
      for (int i = 0; i < count; ++i) EXPECT_EQ(got[static_cast<size_t>(i + 2)], words[static_cast<size_t>(i)]) << i;
    }
  }
}

TEST(OffchipSFunction, WideBurstsStepByTheWordsBytes) {
  gmp_randclass random(gmp_randinit_mt);
  random.seed(64u);
  std::vector<mpz_class> words;
  for (int i = 0; i < 3; ++i) words.push_back(ram_testing::randomWord(random, 64, true));
  OffchipParameters p;
  p.width = 64;
  p.size = 16;
  // The last word starts at 8 * (8 + 15) = 184.
  p.offset = 8; // byte addresses 64 to 184
  RamHarness h("sOffchipRAM", p.texts());
  OffchipPorts ports{1};
  h.driveWide(ports.writeData(0), 64, words);
  h.drive(ports.writeAddress(0), {64, 0, 0, 0});
  h.drive(ports.writeBurst(0), {3, 0});
  h.drive(ports.writeEnable(0), {1, 1, 1, 0});
  h.drive(ports.readAddress(0), {0, 0, 0, 64, 0});
  h.drive(ports.readBurst(0), {0, 0, 0, 3, 0});
  h.drive(ports.readEnable(0), {0, 0, 0, 1, 0});
  h.record(4);
  Simulation sim(h.model());
  ASSERT_TRUE(sim.compile()) << sim.errorText();
  ASSERT_TRUE(sim.start());
  // Steps 1 to 3 write the burst and steps 4 to 6 read it. The answers show two steps later, in
  // steps 6 to 8, which are samples 5 to 7.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(sim.step()) << sim.errorText();
  // Byte addresses 64, 72 and 80 are store indices 0, 8 and 16.
  const auto& ram = *work(sim).wide;
  for (int w = 0; w < 3; ++w) {
    std::vector<uint8_t> bytes;
    // The store of the wide form is indexed by byte, so word w begins at 8 * w and its bytes are
    // collected in rising order for `valueOf`.
    for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<uint8_t>(ram.storeElement(static_cast<uint64_t>(8 * w + b))));
    EXPECT_EQ(ram_testing::valueOf(bytes.data(), 8), words[static_cast<size_t>(w)]) << w;
  }
  EXPECT_TRUE(sim.terminate());
  const std::vector<mpz_class> got = h.words(ports.readData(0), 64);
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[5], words[0]);
  EXPECT_EQ(got[6], words[1]);
  EXPECT_EQ(got[7], words[2]);
}

TEST(OffchipSFunction, DoubleWordsReachTheOutputsUnchanged) {
  // Width 8 still carries any double: no rounding or wrapping.
  OffchipParameters p;
  p.width = 8;
  RamHarness h("sOffchipRAM", p.texts());
  OffchipPorts ports{1};
  h.drive(ports.writeData(0), {1.7, -1e300, 300.25});
  h.drive(ports.writeAddress(0), {0, 1, 2});
  h.drive(ports.writeEnable(0), {1, 1, 1, 0});
  h.drive(ports.readAddress(0), {0, 1, 2});
  h.drive(ports.readEnable(0), {1, 1, 1, 0});
  h.record(4);
  Simulation sim(h.model());
  ASSERT_TRUE(sim.run(5)) << sim.errorText();
  // The two leading zeros are the steps before the first answer. The values are compared exactly,
  // so even a small rounding would fail.
  EXPECT_EQ(h.values(ports.readData(0)), (std::vector<double>{0, 0, 1.7, -1e300, 300.25}));
}

} // namespace
