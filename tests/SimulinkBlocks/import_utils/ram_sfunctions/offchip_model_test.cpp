// The external RAM model stepped directly, in both forms (data width 32:
// doubles; 64 and 128: byte words at byte addresses): reads of written and
// never-written words, the order of writes and reads within a step, the
// read latency, disabled reads, failed window checks, the wait counter of
// write slots, the window of the wide form, missing interfaces and the cost
// of a large memory.

#include "offchip_adapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using ram_testing::AnyOffchip;
using ram_testing::hex;
using ram_testing::u128;

// A word whose every byte differs, masked to the form.
u128 pattern(const AnyOffchip& ram, unsigned seed) {
  u128 v = 0;
  for (unsigned b = 0; b < 16; ++b) v |= u128{static_cast<uint8_t>(0x11 * (b + 1) + seed)} << (8 * b);
  return v & ram.mask();
}

class OffchipForms : public ::testing::TestWithParam<uint32_t> {};

INSTANTIATE_TEST_SUITE_P(Widths, OffchipForms, ::testing::Values(32u, 64u, 128u),
                         [](const auto& info) { return "width" + std::to_string(info.param); });

TEST_P(OffchipForms, ReadsAnswerWrittenWordsAndZeroForNeverWrittenOnes) {
  AnyOffchip ram(1, 1, GetParam(), 0, 1, 8, 3);
  const u128 v = pattern(ram, 1);
  // Step 1 writes word 2; steps 1 to 4 read words 2, 0, 7 (the last) and 2.
  const std::vector<uint32_t> reads = {2, 0, 7, 2};
  std::vector<u128> answers;
  for (size_t step = 0; step < reads.size() + 1; ++step) {
    ram.write(v, ram.address(2), step == 0, 0);
    ram.read(step < reads.size() ? ram.address(reads[step]) : 0, step < reads.size(), 0);
    ram.update();
    if (step >= 1) {
      EXPECT_TRUE(ram.valid(0)) << step;
      EXPECT_FALSE(ram.flag(0)) << step;
      answers.push_back(ram.data(0));
    }
  }
  ASSERT_FALSE(ram.error()) << ram.message();
  EXPECT_EQ(answers, (std::vector<u128>{v, 0, 0, v}));
}

TEST(OffchipModel, DoubleFormStoresTheInputDoubleUnchanged) {
  // No rounding or wrapping to the data width: the bits come back as given.
  const double values[] = {1.7, 300.5, -2.25, 1e300, -0.0, 5e-324};
  for (uint32_t width : {8u, 16u, 32u}) {
    sOffchipRAM<double, double> ram(1, 1, width, 0, 1, 16, 0);
    for (size_t i = 0; i <= std::size(values); ++i) {
      ram.setWrite(i < std::size(values) ? values[i] : 0.0, static_cast<uint32_t>(i), i < std::size(values), 0);
      ReadRequest request{static_cast<uint32_t>(i), i < std::size(values)};
      ram.queueRead(request, 0);
      ram.update();
      if (i == 0) continue;
      const double got = ram.readResults()[0].data;
      EXPECT_EQ(std::memcmp(&got, &values[i - 1], sizeof got), 0) << "width " << width << ": " << values[i - 1];
    }
  }
}

TEST_P(OffchipForms, ADisabledReadAnswersZeroInvalidAfterTheLatency) {
  AnyOffchip ram(1, 1, GetParam(), 0, 3, 4, 0);
  const u128 v = pattern(ram, 2);
  // Step 1 writes word 1 and reads it; step 2 reads disabled. The answers
  // come with the updates of steps 4 and 5; the three before answer the
  // queue's initial disabled requests.
  std::vector<std::pair<bool, u128>> answers;
  for (int step = 1; step <= 5; ++step) {
    ram.write(v, ram.address(1), step == 1, 0);
    ram.read(ram.address(1), step == 1, 0);
    ram.update();
    EXPECT_FALSE(ram.flag(0));
    answers.emplace_back(ram.valid(0), ram.data(0));
  }
  const std::vector<std::pair<bool, u128>> expected = {{false, 0}, {false, 0}, {false, 0}, {true, v}, {false, 0}};
  EXPECT_EQ(answers, expected);
}

TEST_P(OffchipForms, WritesOfAStepLandBeforeItsReadsAreAnswered) {
  {
    // A read and a write of one address in one step: the new word.
    AnyOffchip ram(1, 1, GetParam(), 0, 1, 8, 2);
    const u128 old = pattern(ram, 3), fresh = pattern(ram, 4);
    ram.write(old, ram.address(4), true, 0);
    ram.read(0, false, 0);
    ram.update();
    ram.write(fresh, ram.address(4), true, 0);
    ram.read(ram.address(4), true, 0);
    ram.update();
    ram.write(0, 0, false, 0);
    ram.read(0, false, 0);
    ram.update();
    EXPECT_TRUE(ram.valid(0));
    EXPECT_EQ(hex(ram.data(0)), hex(fresh));
  }
  {
    // Latency 3: a read queued in step 1 is answered by the update of step
    // 4, which sees the write requested in step 4.
    AnyOffchip ram(1, 1, GetParam(), 0, 3, 8, 2);
    const u128 first = pattern(ram, 5), later = pattern(ram, 6);
    for (int step = 1; step <= 4; ++step) {
      ram.write(step == 1 ? first : later, ram.address(4), step == 1 || step == 4, 0);
      ram.read(ram.address(4), step == 1, 0);
      ram.update();
    }
    EXPECT_TRUE(ram.valid(0));
    EXPECT_EQ(hex(ram.data(0)), hex(later));
  }
}

TEST_P(OffchipForms, AReadQueuedInStepNIsAnsweredByTheUpdateOfStepNPlusLatency) {
  for (uint32_t latency : {1u, 2u, 5u}) {
    SCOPED_TRACE(latency);
    AnyOffchip ram(1, 1, GetParam(), 0, latency, 4, 0);
    const u128 v = pattern(ram, 7);
    const int requested = 2;
    for (int step = 1; step <= requested + static_cast<int>(latency) + 2; ++step) {
      ram.write(v, ram.address(3), step == 1, 0);
      ram.read(ram.address(3), step == requested, 0);
      ram.update();
      const bool answered = step == requested + static_cast<int>(latency);
      EXPECT_EQ(ram.valid(0), answered) << "step " << step;
      EXPECT_EQ(hex(ram.data(0)), hex(answered ? v : 0)) << "step " << step;
      EXPECT_EQ(ram.queueLength(0), latency);
    }
  }
}

TEST_P(OffchipForms, EveryReadQueueHoldsLatencyRequestsBetweenSteps) {
  for (uint32_t latency : {1u, 4u}) {
    AnyOffchip ram(1, 3, GetParam(), 0, latency, 16, 0);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(ram.queueLength(k), latency);
    for (uint32_t step = 0; step < 10; ++step) {
      for (uint32_t k = 0; k < 3; ++k) {
        ram.read(ram.address((step + k) % 16), (step + k) % 3 != 0, k);
        EXPECT_EQ(ram.queueLength(k), latency + 1);
      }
      ram.update();
      for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(ram.queueLength(k), latency) << "step " << step;
    }
    EXPECT_FALSE(ram.error()) << ram.message();
  }
}

TEST_P(OffchipForms, AWriteFailingTheWindowReplacesOnlyTheSlotsData) {
  AnyOffchip ram(1, 0, GetParam(), 2, 1, 8, 4);
  const u128 first = pattern(ram, 8), second = pattern(ram, 9);
  ram.write(first, ram.address(3), true, 0);
  ram.update(); // counts the wait counter down from 2 to 1
  ASSERT_FALSE(ram.error());
  ram.write(second, ram.address(0) - 1, true, 0);
  EXPECT_TRUE(ram.error());
  EXPECT_EQ(ram.message(), offchip_ram::kBelowWindow);
  const AnyOffchip::Slot slot = ram.slot(0);
  EXPECT_EQ(hex(slot.data), hex(second));
  EXPECT_EQ(slot.address, ram.address(3) - ram.address(0));
  EXPECT_TRUE(slot.enable);
  EXPECT_EQ(slot.waitCounter, 1u);
}

TEST_P(OffchipForms, TheLaterOfTwoFailingChecksGivesTheMessageAndTheFlagStays) {
  struct Row {
    bool writeBelow;
    const char* message;
  };
  for (const Row& row : {Row{true, offchip_ram::kAboveWindow}, Row{false, offchip_ram::kBelowWindow}}) {
    AnyOffchip ram(1, 1, GetParam(), 0, 1, 8, 4);
    const uint32_t below = ram.address(0) - 1, above = ram.address(8);
    ram.write(1, row.writeBelow ? below : above, true, 0);
    const ReadRequest request = ram.read(row.writeBelow ? above : below, true, 0);
    EXPECT_EQ(request.address, row.writeBelow ? above : below); // not replaced by an index
    EXPECT_EQ(ram.queueLength(0), 1u);                          // nothing queued
    EXPECT_TRUE(ram.error());
    EXPECT_EQ(ram.message(), row.message);
    // A later check that passes clears nothing.
    ram.write(1, ram.address(2), true, 0);
    EXPECT_TRUE(ram.error());
    EXPECT_EQ(ram.message(), row.message);
  }
}

TEST_P(OffchipForms, MissingInterfacesHaveNoSlotsQueuesOrResults) {
  AnyOffchip readsOnly(0, 2, GetParam(), 3, 2, 4, 0);
  EXPECT_EQ(readsOnly.slotCount(), 0u);
  EXPECT_EQ(readsOnly.waitFlagCount(), 0u);
  EXPECT_EQ(readsOnly.resultCount(), 2u);
  EXPECT_EQ(readsOnly.queueLength(1), 2u);
  EXPECT_THROW(readsOnly.write(1, 0, true, 0), std::out_of_range);

  AnyOffchip writesOnly(2, 0, GetParam(), 3, 2, 4, 0);
  EXPECT_EQ(writesOnly.slotCount(), 2u);
  EXPECT_EQ(writesOnly.waitFlagCount(), 2u);
  EXPECT_EQ(writesOnly.resultCount(), 0u);
  EXPECT_THROW(writesOnly.queueLength(0), std::out_of_range);
  writesOnly.update();
  EXPECT_EQ(writesOnly.waitFlag(1), 1);
  EXPECT_FALSE(writesOnly.error());
}

// The wait flags and landings of one write slot. Every step requests a
// write of the step's number to word 0 with the step's enable; a write that
// lands stores the data its slot holds then.
struct WaitRow {
  uint32_t waitStates;
  const char* enables; // per step, '1' set
  const char* flags;   // wait flag after each update
  std::vector<int> stored; // word 0 after each update
};

TEST_P(OffchipForms, WaitCounterPatterns) {
  const std::vector<WaitRow> rows = {
      {0, "1111", "0000", {1, 2, 3, 4}},
      {1, "11111", "10101", {0, 2, 2, 4, 4}},
      {2, "111111", "110110", {0, 0, 3, 3, 3, 6}},
      // Idle steps: the counter of the start runs down without a request;
      // the next request waits its full count again.
      {2, "00011101111", "11011001101", {0, 0, 0, 0, 0, 6, 6, 6, 6, 10, 10}},
      // A request withdrawn before its landing step lands nothing.
      {1, "1011", "1010", {0, 0, 0, 4}},
      {3, "1111111111", "1110111011", {0, 0, 0, 4, 4, 4, 4, 8, 8, 8}},
  };
  for (const WaitRow& row : rows) {
    SCOPED_TRACE(std::string("wait states ") + std::to_string(row.waitStates) + ", enables " + row.enables);
    AnyOffchip ram(1, 0, GetParam(), row.waitStates, 1, 4, 0);
    std::string flags;
    std::vector<int> stored;
    for (size_t step = 0; row.enables[step]; ++step) {
      ram.write(step + 1, ram.address(0), row.enables[step] == '1', 0);
      ram.update();
      flags += static_cast<char>('0' + ram.waitFlag(0));
      stored.push_back(static_cast<int>(ram.stored(0)));
    }
    EXPECT_EQ(flags, row.flags);
    EXPECT_EQ(stored, row.stored);
  }
}

TEST_P(OffchipForms, TheWindowAdmitsWholeWordsFromItsFirstToItsLastAddress) {
  const uint32_t offset = 5, size = 4;
  AnyOffchip probe(1, 1, GetParam(), 0, 1, size, offset);
  const uint32_t wb = probe.wordBytes();
  EXPECT_EQ(probe.storeLength(), uint64_t{size} * wb);
  {
    AnyOffchip ram(1, 1, GetParam(), 0, 1, size, offset);
    const u128 first = pattern(ram, 10), last = pattern(ram, 11);
    const uint32_t firstAddress = wb * offset, lastAddress = wb * (offset + size - 1);
    // Steps 1 and 2 write the two words, steps 3 and 4 read them back.
    const uint32_t writes[] = {firstAddress, lastAddress, 0, 0, 0};
    const uint32_t reads[] = {0, 0, firstAddress, lastAddress, 0};
    for (int step = 0; step < 5; ++step) {
      ram.write(step == 0 ? first : last, writes[step], step < 2, 0);
      ram.read(reads[step], step == 2 || step == 3, 0);
      ram.update();
      if (step == 3) {
        EXPECT_EQ(hex(ram.data(0)), hex(first));
      }
    }
    ASSERT_FALSE(ram.error()) << ram.message();
    EXPECT_EQ(hex(ram.data(0)), hex(last));
    EXPECT_EQ(hex(ram.stored(0)), hex(first));
    EXPECT_EQ(hex(ram.stored(size - 1)), hex(last));
  }
  // One word and one byte outside each end fail, writes and reads alike.
  struct Outside {
    uint32_t address;
    const char* message;
  };
  std::vector<Outside> outside = {{wb * (offset - 1), offchip_ram::kBelowWindow},
                                  {wb * offset - 1, offchip_ram::kBelowWindow},
                                  {wb * (offset + size), offchip_ram::kAboveWindow},
                                  {wb * (offset + size - 1) + 1, offchip_ram::kAboveWindow}};
  for (const Outside& o : outside) {
    for (bool viaRead : {false, true}) {
      SCOPED_TRACE(std::to_string(o.address) + (viaRead ? " read" : " write"));
      AnyOffchip ram(1, 1, GetParam(), 0, 1, size, offset);
      if (viaRead)
        ram.read(o.address, true, 0);
      else
        ram.write(1, o.address, true, 0);
      EXPECT_TRUE(ram.error());
      EXPECT_EQ(ram.message(), o.message);
      // Disabled requests are not checked.
      AnyOffchip quiet(1, 1, GetParam(), 0, 1, size, offset);
      quiet.write(1, o.address, false, 0);
      quiet.read(o.address, false, 0);
      EXPECT_FALSE(quiet.error());
    }
  }
}

TEST_P(OffchipForms, ALargeMemoryCostsOnlyWhatIsWritten) {
  // The largest window the parameter check admits: 2^32 - 1 words at offset
  // 1 (the wide form's byte addresses reach its first 2^32 / wordBytes
  // words).
  AnyOffchip ram(1, 1, GetParam(), 0, 1, 0xFFFFFFFFu, 1);
  EXPECT_EQ(ram.storeLength(), uint64_t{0xFFFFFFFFu} * ram.wordBytes());
  EXPECT_EQ(ram.storePages(), 0u);
  const uint32_t top = 0xFFFFFFFFu / ram.wordBytes() * ram.wordBytes() - ram.wordBytes();
  const u128 v = pattern(ram, 12);
  ram.write(v, top, true, 0);
  ram.read(top, true, 0);
  ram.update();
  ram.write(0, 0, false, 0);
  ram.read(ram.address(0), true, 0);
  ram.update();
  EXPECT_EQ(hex(ram.data(0)), hex(v));
  ram.write(0, 0, false, 0);
  ram.read(0, false, 0);
  ram.update();
  ASSERT_FALSE(ram.error()) << ram.message();
  EXPECT_TRUE(ram.valid(0));
  EXPECT_EQ(hex(ram.data(0)), hex(0)) << "word 0 of the window was never written";
  EXPECT_LE(ram.storePages(), 2u);
}

TEST(OffchipModel, WideRecordsOwnCopiesOfTheirWords) {
  WriteSlot<char*> slot(8, 3);
  for (int i = 0; i < 8; ++i) slot.data[i] = static_cast<char>(i + 1);
  WriteSlot<char*> copy(slot);
  WriteSlot<char*> assigned(8, 0);
  assigned = slot;
  slot.data[0] = 42;
  EXPECT_EQ(copy.data[0], 1);
  EXPECT_EQ(assigned.data[0], 1);
  EXPECT_EQ(assigned.waitCounter, 3u);
  ReadResult<char*> result(16);
  result.data[15] = 7;
  ReadResult<char*> resultCopy(result);
  result.data[15] = 9;
  EXPECT_EQ(resultCopy.data[15], 7);
  EXPECT_EQ(resultCopy.length, 16u);
}

} // namespace
