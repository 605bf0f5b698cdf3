// The single-port RAM: its model stepped directly (the timeline of
// registered requests: wait request, landing one step after the request,
// read latency, the window, the same-address check, the byte-wise end of
// the wide form's store) and its S-function sMonoPortRAM in simulation-host
// models (parameter check, ports, the read data output over time, wide
// words through 32-bit regions under each storage setting).

#include "ram_testing.h"

#include "sMonoPortRAM/mono_port_ram_model.h"

#include "fixedpoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ram_testing::RamHarness;
using simhost::Simulation;
using simhost::WideStorage;

// One step of the double form: write data, addresses and enables.
struct Step {
  double data;
  uint32_t writeAddress, readAddress;
  bool readEnable, writeEnable;
};

void run(sMonoPortRAM& ram, const Step& s) {
  ram.step(s.data, nullptr, s.writeAddress, s.readAddress, s.readEnable, s.writeEnable);
}

TEST(MonoPortModel, WaitRequestPatternsWhileEveryWriteLandsOneStepAfterItsRequest) {
  struct Row {
    uint32_t waitStates;
    const char* writes;   // write enable per step
    const char* requests; // wait request after each step
  };
  for (const Row& row : {Row{2, "111111111", "110110110"}, Row{0, "111111", "000000"}, Row{1, "1101", "1001"},
                         Row{3, "11111111", "11101110"}}) {
    SCOPED_TRACE(std::string("wait states ") + std::to_string(row.waitStates) + ", writes " + row.writes);
    sMonoPortRAM ram(32, row.waitStates, 1, 16, 0);
    std::string requests;
    for (uint32_t n = 0; row.writes[n]; ++n) {
      const bool write = row.writes[n] == '1';
      run(ram, Step{100.0 + n, n, 0, false, write});
      requests += ram.waitRequest() ? '1' : '0';
      // The write of the step before has landed, this step's has not.
      if (n > 0 && row.writes[n - 1] == '1') {
        EXPECT_EQ(ram.storedDouble(n - 1), 100.0 + n - 1) << "step " << n;
      }
      EXPECT_EQ(ram.storedDouble(n), 0.0) << "step " << n;
    }
    ASSERT_FALSE(ram.error()) << ram.message();
    EXPECT_EQ(requests, row.requests);
  }
}

TEST(MonoPortModel, AReadIsAnsweredLatencyUpdatesAfterTheStepThatRegisteredIt) {
  for (uint32_t latency : {1u, 2u, 4u}) {
    SCOPED_TRACE(latency);
    sMonoPortRAM ram(16, 0, latency, 8, 0);
    EXPECT_EQ(ram.readQueueLength(), latency - 1);
    // Step 1 writes 5 to address 3; step 2 reads it.
    const int requested = 2;
    for (int n = 1; n <= requested + static_cast<int>(latency) + 2; ++n) {
      run(ram, Step{5, 3, 3, n == requested, n == 1});
      const bool answered = n == requested + static_cast<int>(latency);
      EXPECT_EQ(ram.readValid(), answered) << "step " << n;
      if (answered) {
        EXPECT_EQ(ram.readData(), 5.0);
      }
      EXPECT_EQ(ram.readQueueLength(), latency - 1);
    }
    ASSERT_FALSE(ram.error()) << ram.message();
  }
}

TEST(MonoPortModel, ANeverWrittenWordReadsZeroWithValid) {
  sMonoPortRAM ram(32, 0, 1, 8, 4);
  run(ram, Step{9, 4, 0, false, true});  // writes 9 to address 4
  run(ram, Step{0, 0, 4, true, false});  // reads it
  run(ram, Step{0, 0, 11, true, false}); // reads the never-written last address
  EXPECT_EQ(ram.readData(), 9.0);
  run(ram, Step{0, 0, 0, false, false});
  EXPECT_TRUE(ram.readValid());
  EXPECT_EQ(ram.readData(), 0.0);
  EXPECT_FALSE(ram.spareFlag());
}

TEST(MonoPortModel, WindowAndSameAddressChecks) {
  struct Row {
    Step step;
    const char* message; // null: accepted
  };
  const char* below = "Address data must be greater than the offset parameter ";
  const char* above = "Address data must be less than the offset + size ";
  const char* same = "Attempt to read and write simultaneously from/to same address ";
  // Window: offset 10, size 6 (addresses 10 to 15).
  const std::vector<Row> rows = {
      {{1, 13, 13, true, true}, same},   {{1, 13, 14, true, true}, nullptr}, {{1, 0, 15, true, false}, nullptr},
      {{1, 0, 16, true, false}, above},  {{1, 9, 0, false, true}, below},    {{1, 16, 0, false, true}, above},
      {{1, 15, 10, true, true}, nullptr}, {{1, 0, 9, true, false}, below},
      // Disabled requests are not checked.
      {{1, 99, 3, false, false}, nullptr},
      // The write is checked first.
      {{1, 16, 9, true, true}, above},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.step.writeAddress) + " / " + std::to_string(row.step.readAddress));
    sMonoPortRAM ram(32, 0, 1, 6, 10);
    run(ram, row.step);
    EXPECT_EQ(ram.error(), row.message != nullptr);
    EXPECT_EQ(ram.message() ? std::string(ram.message()) : "", row.message ? row.message : "");
  }
}

TEST(MonoPortModel, TheWideStoreEndsByteByByte) {
  // Width 64 over a store of 8 bytes (addresses 0 to 7): a word written at
  // the last address writes its first byte and fails at the next.
  const uint8_t word[8] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
  {
    sMonoPortRAM ram(64, 0, 1, 8, 0);
    ram.step(0, word, 7, 0, false, true);
    EXPECT_FALSE(ram.error());
    ram.step(0, word, 0, 0, false, false); // lands the write
    EXPECT_TRUE(ram.error());
    EXPECT_STREQ(ram.message(), "Out of range error during write to char");
    EXPECT_EQ(ram.storedByte(7), 0xA1);
    EXPECT_EQ(ram.storedByte(6), 0);
  }
  {
    // A read at the last address reads its first byte, fails for the others
    // and is still valid.
    sMonoPortRAM ram(64, 0, 1, 8, 0);
    ram.step(0, word, 0, 0, false, true);
    ram.step(0, word, 0, 7, true, false);
    ram.step(0, word, 0, 0, false, false);
    EXPECT_TRUE(ram.error());
    EXPECT_STREQ(ram.message(), "Out of range error during read from char");
    EXPECT_TRUE(ram.readValid());
    uint8_t out[8];
    ram.readDataBytes(out);
    EXPECT_EQ(out[0], 0x18);
    EXPECT_EQ(out[1], 0);
  }
}

// --- The S-function ---------------------------------------------------------

// Parameters: data width, address width, wait states, latency, size, offset.
std::vector<std::string> monoParameters(int width, int waitStates = 0, int latency = 1, int size = 16, int offset = 0) {
  return {std::to_string(width), "8", std::to_string(waitStates), std::to_string(latency), std::to_string(size),
          std::to_string(offset)};
}

TEST(MonoPortSFunction, ParameterCheck) {
  const char* const names[] = {"Data Width", "Address Width", "Wait States Per Write", "Maximum Latency", "Size", "Offset"};
  struct Row {
    int index;
    std::string value;
    std::string message;
  };
  std::vector<Row> rows;
  for (int i = 0; i < 6; ++i) rows.push_back({i, "[]", std::string("Error!  Parameter was not defined : ") + names[i]});
  const std::vector<Row> more = {
      {0, "24", "Data width parameter must be 8, 16, 32, 64 or 128 "},
      {0, "-8", "Data width parameter must be 8, 16, 32, 64 or 128 "},
      {1, "33", "Address width parameter cannot be less than 1 or greater than 32 "},
      {2, "11", "Wait states per write parameter cannot be less than 0 or greater than 10 "},
      {3, "0", "Latency parameter cannot be less than 1 or greater than 255 "},
      {4, "257", "Incorrect value of parameter 'size' "},
      {5, "257", "Incorrect value of parameter 'offset' "},
      {5, "241", "SIZE + OFFSET must be smaller than the maximum address "},
      {5, "240", ""},
      {0, "128", ""},
      // Each range at its limit, and one past the limits not above.
      {0, "8", ""},
      {1, "32", ""},
      {1, "1", "Incorrect value of parameter 'size' "},  // two words: size 16 does not fit
      {1, "0", "Address width parameter cannot be less than 1 or greater than 32 "},
      {2, "10", ""},
      {2, "-1", "Wait states per write parameter cannot be less than 0 or greater than 10 "},
      {3, "1", ""},
      {3, "255", ""},
      {3, "256", "Latency parameter cannot be less than 1 or greater than 255 "},
      {4, "256", ""},
      {4, "0", "Incorrect value of parameter 'size' "},
      {5, "256", "SIZE + OFFSET must be smaller than the maximum address "},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.index) + " = " + row.value);
    simhost::Model m("m");
    std::vector<std::string> p = monoParameters(32);
    p[static_cast<size_t>(row.index)] = row.value;
    m.addSFunction("m/ram", "sMonoPortRAM", p);
    Simulation sim(m);
    EXPECT_EQ(sim.compile(), row.message.empty());
    if (!row.message.empty()) {
      EXPECT_EQ(sim.errorText(), row.message);
    }
    // The same through a dialog change, which keeps the old value.
    simhost::Model n("m");
    n.addSFunction("m/ram", "sMonoPortRAM", monoParameters(32));
    Simulation dialog(n);
    ASSERT_TRUE(dialog.compile()) << dialog.errorText();
    EXPECT_EQ(dialog.setDialogParameter("m/ram", row.index, row.value), row.message.empty());
    if (!row.message.empty()) {
      EXPECT_EQ(dialog.errorText(), row.message);
      EXPECT_FALSE(mxIsEmpty(ssGetSFcnParam(dialog.block("m/ram").simstruct(), row.index)));
    }
  }
  simhost::Model m("m");
  m.addSFunction("m/ram", "sMonoPortRAM", {"32", "8", "0", "1", "16"});
  Simulation sim(m);
  EXPECT_FALSE(sim.compile());
  EXPECT_EQ(sim.errorText(), "Error - incorrect number of parameters");
}

TEST(MonoPortSFunction, Ports) {
  for (int width : {16, 64, 128}) {
    SCOPED_TRACE(width);
    simhost::Model m("m");
    m.addSFunction("m/ram", "sMonoPortRAM", monoParameters(width));
    Simulation sim(m);
    ASSERT_TRUE(sim.compile()) << sim.errorText();
    const simhost::CompiledBlock b = sim.block("m/ram");
    ASSERT_EQ(b.numInputs(), 5);
    ASSERT_EQ(b.numOutputs(), 4);
    EXPECT_EQ(b.numPWork(), 1);
    const std::string data = width <= 32 ? "double" : "ufix" + std::to_string(width);
    for (int port = 0; port < 5; ++port) {
      EXPECT_FALSE(b.input(port).directFeedthrough);
      EXPECT_EQ(b.input(port).requiredContiguous, port == 0 && width > 32) << port;
      EXPECT_EQ(b.input(port).dataTypeName, port == 0 ? data : "double") << port;
    }
    for (int port = 0; port < 4; ++port) EXPECT_EQ(b.output(port).dataTypeName, port == 0 ? data : "double") << port;
    EXPECT_TRUE(sim.sizesOnlyCall("m/ram").ok);
  }
}

// Inputs: 0 write data, 1 write address, 2 read address, 3 read enable,
// 4 write enable. Outputs: 0 read data, 1 wait request, 2 flag, 3 valid.
TEST(MonoPortSFunction, TheReadDataOutputKeepsTheLastAnswerUntilAStepWithoutARead) {
  RamHarness h("sMonoPortRAM", monoParameters(32, 0, 2));
  h.drive(0, {5, 7});
  h.drive(1, {3, 4});
  h.drive(4, {1, 1, 0});
  h.drive(2, {0, 3, 0, 4});
  h.drive(3, {0, 1, 0, 1, 0});
  h.record(4);
  Simulation sim(h.model());
  ASSERT_TRUE(sim.run(8)) << sim.errorText();
  // Reads in steps 2 and 4 (latency 2) show in steps 5 and 7; step 6 keeps
  // the answer of step 5 (its update answered nothing and the step before
  // it read), step 8 is cleared (the step before it read nothing).
  EXPECT_EQ(h.values(0), (std::vector<double>{0, 0, 0, 0, 5, 5, 7, 0}));
  EXPECT_EQ(h.values(3), (std::vector<double>{0, 0, 0, 0, 1, 0, 1, 0}));
  for (double flag : h.values(2)) EXPECT_EQ(flag, 0.0);
}

TEST(MonoPortSFunction, TimelineThroughThePorts) {
  struct Row {
    int waitStates, latency;
    std::vector<double> writeEnable, readAddress, readEnable;
    std::vector<double> data, wait, valid; // per step
  };
  const std::vector<Row> rows = {
      // Wait states 2, a write in every step: the wait request, one step late
      // on the output.
      {2, 1, {1}, {0}, {0}, {0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0}},
      // Latency 1: 5 written to 3 in step 1, read in step 2, visible in step 4.
      {0, 1, {1, 0}, {0, 3, 0}, {0, 1, 0}, {0, 0, 0, 5, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}},
      // A never-written address answers 0 with valid.
      {0, 1, {0}, {0, 9, 0}, {0, 1, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 1, 0}},
  };
  for (const Row& row : rows) {
    RamHarness h("sMonoPortRAM", monoParameters(32, row.waitStates, row.latency));
    h.drive(0, {5});
    h.drive(1, {3});
    h.drive(4, row.writeEnable);
    h.drive(2, row.readAddress);
    h.drive(3, row.readEnable);
    h.record(4);
    Simulation sim(h.model());
    ASSERT_TRUE(sim.run(static_cast<int>(row.data.size()))) << sim.errorText();
    EXPECT_EQ(h.values(0), row.data);
    EXPECT_EQ(h.values(1), row.wait);
    EXPECT_EQ(h.values(3), row.valid);
  }
}

TEST(MonoPortSFunction, ErrorsStopTheRunWithTheModelsMessage) {
  {
    RamHarness h("sMonoPortRAM", monoParameters(32));
    h.drive(1, {3});
    h.drive(4, {1});
    h.drive(2, {3});
    h.drive(3, {0, 1});
    Simulation sim(h.model());
    EXPECT_FALSE(sim.run(4));
    EXPECT_EQ(sim.errorText(), "Attempt to read and write simultaneously from/to same address ");
  }
  {
    RamHarness h("sMonoPortRAM", monoParameters(64, 0, 1, 16, 0));
    h.drive(1, {0, 15});
    h.drive(4, {1});
    Simulation sim(h.model());
    EXPECT_FALSE(sim.run(4));
    EXPECT_EQ(sim.errorText(), "Out of range error during write to char");
  }
}

TEST(MonoPortSFunction, WideWordsCrossThePortsBitExact) {
  for (WideStorage storage : {WideStorage::Chunks, WideStorage::SingleWord, WideStorage::ChunkArray}) {
    for (int width : {64, 128}) {
      SCOPED_TRACE("storage " + std::to_string(static_cast<int>(storage)) + ", width " + std::to_string(width));
      gmp_randclass random(gmp_randinit_mt);
      random.seed(20260112u + static_cast<unsigned>(width) + 3u * static_cast<unsigned>(storage));
      const int count = 8, wb = width / 8;
      std::vector<mpz_class> words;
      for (int i = 0; i < count; ++i) words.push_back(ram_testing::randomWord(random, width, i % 3 != 1));
      words[2] = (mpz_class(1) << width) - 1;
      // Steps 1 to count write word i at byte address wb * i; steps
      // count + 1 to 2 count read them back.
      RamHarness h("sMonoPortRAM", monoParameters(width, 1, 1, count * wb, 0), storage);
      std::vector<double> addresses, writeEnable, readEnable;
      for (int i = 0; i < count; ++i) {
        addresses.push_back(wb * i);
        writeEnable.push_back(1);
        readEnable.push_back(0);
      }
      for (int i = 0; i < count; ++i) {
        writeEnable.push_back(0);
        readEnable.push_back(1);
      }
      readEnable.push_back(0);
      std::vector<double> readAddresses(addresses);
      readAddresses.insert(readAddresses.begin(), addresses.begin(), addresses.end());
      h.driveWide(0, width, words);
      h.drive(1, addresses);
      h.drive(4, writeEnable);
      h.drive(2, readAddresses);
      h.drive(3, readEnable);
      h.record(4);
      Simulation sim(h.model());
      ASSERT_TRUE(sim.run(2 * count + 2)) << sim.errorText();
      const std::vector<mpz_class> got = h.words(0, width);
      for (int i = 0; i < count; ++i) EXPECT_EQ(got[static_cast<size_t>(count + i + 2)], words[static_cast<size_t>(i)]) << i;
      const std::vector<double> valid = h.values(3);
      EXPECT_EQ(valid[static_cast<size_t>(count + 1)], 0.0);
      EXPECT_EQ(valid[static_cast<size_t>(count + 2)], 1.0);
    }
  }
}

} // namespace
