// The HIL node with the numbers the link and the model rely on: the 18 ROM
// values, the sync echo that the link's search finds at every offset, the
// offset register, data frames answered two frames later by the design, and
// the synchronous clear. Frames are packed and unpacked here bit by bit, in
// the frame format the model writes, independently of the world's code.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "jtag_test_support.h"

namespace jtag_hil_node_test {

using jtag_test::bitOf;
using jtag_test::bitsOf;
using jtag_test::putBit;
using jtag_test::putBits;

// The link's offset write: overlay 2, a scan of c bits of the offset as a
// 32-bit little-endian word, flags 1, nothing read, no flush.
void writeOffset(OZI_OPEN* node, std::uint32_t offset, unsigned c) {
  const std::uint8_t word[4] = {std::uint8_t(offset), std::uint8_t(offset >> 8), std::uint8_t(offset >> 16),
                                std::uint8_t(offset >> 24)};
  ASSERT_EQ(ozi_access_overlay(node, 2, nullptr), OZI_SUCCESS);
  ASSERT_EQ(ozi_access_dr(node, c, 1, 0, c, word, 0, 0, nullptr), OZI_SUCCESS);
}

// One data exchange as the link makes it: overlay 0, a scan of 8L bits
// written and read whole, flags 0x11, then the flush.
std::vector<std::uint8_t> transfer(OZI_OPEN* node, const std::vector<std::uint8_t>& write) {
  std::vector<std::uint8_t> read(write.size(), 0xEE);
  const auto bits = static_cast<std::uint32_t>(8 * write.size());
  EXPECT_EQ(ozi_access_overlay(node, 0, nullptr), OZI_SUCCESS);
  EXPECT_EQ(ozi_access_dr(node, bits, 0x11, 0, bits, write.data(), 0, bits, read.data()), OZI_SUCCESS);
  EXPECT_EQ(ozi_flush(node), OZI_SUCCESS);
  return read;
}

// The write area of an exchange: one frame of F bytes per input (value in
// bits 0 up, bit 7 of the last byte the valid flag, set unless the input's
// slot is in `invalid`), then two zero frames.
// With `junk`, the bits between the input and the flag are set too: the
// node must not hand them to the design.
std::vector<std::uint8_t> writeArea(const std::vector<std::uint64_t>& inputs, unsigned inputWidth,
                                    std::size_t f, const std::vector<std::size_t>& invalid = {},
                                    bool junk = false) {
  std::vector<std::uint8_t> write((inputs.size() + 2) * f, 0);
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    putBits(write, 8 * k * f, inputs[k], inputWidth);
    if (junk)
      putBits(write, 8 * k * f + inputWidth, ~std::uint64_t(0),
              static_cast<unsigned>(8 * f - 1 - inputWidth));
    bool valid = true;
    for (std::size_t i : invalid) valid = valid && i != k;
    putBit(write, 8 * (k * f + f - 1) + 7, valid);
  }
  return write;
}

// The standard node with a design that answers all ones and counts its calls.
jtagsim::HilConfig countedAllOnes(unsigned& calls) {
  jtagsim::HilConfig config = jtag_worlds::standardHil();
  config.design = [&calls](const std::vector<std::uint8_t>&) {
    ++calls;
    return std::vector<std::uint8_t>{0xFF, 0xFF};
  };
  return config;
}

TEST(JtagHilNode, RomHoldsValidityDesignIdAndWidthsAsEighteenNibbles) {
  jtagsim::World world;
  jtagsim::HilConfig config = jtag_worlds::standardHil();
  config.designId = 0x12345678;
  config.inputWidth = 24;
  config.outputWidth = 16;
  jtag_worlds::hilWorld(world, config);
  OZI_OPEN* node = jtag_test::openStandardHil();
  ASSERT_NE(node, nullptr);

  ASSERT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);
  std::vector<std::uint8_t> rom(18, 0xEE);
  ASSERT_EQ(ozi_access_dr(node, 4, 0x11, 0, 0, nullptr, 0, 4, rom.data(), 18), OZI_SUCCESS);
  ASSERT_EQ(ozi_flush(node), OZI_SUCCESS);
  EXPECT_EQ(rom, (std::vector<std::uint8_t>{14, 6, 8, 7, 6, 5, 4, 3, 2, 1, 8, 1, 0, 0, 0, 1, 0, 0}));

  // Read back as the link reads the fields: the higher-numbered value the
  // more significant nibble.
  auto field = [&rom](int low, int high) {
    std::uint32_t value = 0;
    for (int r = high; r >= low; --r) value = value << 4 | rom[r];
    return value;
  };
  EXPECT_EQ(field(0, 1), 110u);
  EXPECT_EQ(field(2, 9), 0x12345678u);
  EXPECT_EQ(field(10, 13), 24u);
  EXPECT_EQ(field(14, 17), 16u);

  // Single 4-bit reads go on where the last left off, and selecting the ROM
  // overlay again starts over at r0.
  std::uint8_t one[3] = {0xEE, 0xEE, 0xEE};
  ASSERT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);
  ASSERT_EQ(ozi_access_dr(node, 4, 0x11, 0, 0, nullptr, 0, 4, &one[0]), OZI_SUCCESS);
  ASSERT_EQ(ozi_access_dr(node, 4, 0x11, 0, 0, nullptr, 0, 4, &one[1]), OZI_SUCCESS);
  ASSERT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);
  ASSERT_EQ(ozi_access_dr(node, 4, 0x11, 0, 0, nullptr, 0, 4, &one[2]), OZI_SUCCESS);
  ASSERT_EQ(ozi_flush(node), OZI_SUCCESS);
  EXPECT_EQ(one[0], 14);
  EXPECT_EQ(one[1], 6);
  EXPECT_EQ(one[2], 14);
}

class SyncEcho : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SyncEcho, TheLinksSearchFindsTheConfiguredOffset) {
  const std::uint32_t offset = GetParam();
  // For widths 24 and 16 the offset register has c = 5 bits: 31 is the
  // largest offset it holds.
  ASSERT_EQ(jtag_test::offsetWidth(24, 16), 5u);
  ASSERT_LT(offset, 32u);
  jtagsim::World world;
  jtagsim::HilConfig config = jtag_worlds::standardHil();
  config.offset = offset;
  jtag_worlds::hilWorld(world, config);
  OZI_OPEN* node = jtag_test::openStandardHil();
  ASSERT_NE(node, nullptr);

  ASSERT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);
  const std::uint8_t marker[4] = {0xC0, 0x51, 0x8A, 0x00};
  std::vector<std::uint8_t> captured(65, 0xEE);
  ASSERT_EQ(ozi_access_dr(node, 520, 0x11, 0, 32, marker, 0, 520, captured.data()), OZI_SUCCESS);
  ASSERT_EQ(ozi_flush(node), OZI_SUCCESS);
  EXPECT_EQ(bitsOf(captured, offset + 4, 24), 0x8A51C0u);
  EXPECT_EQ(bitsOf(captured, 0, offset + 4), 0u);
  EXPECT_EQ(jtag_test::findSyncOffset(captured), static_cast<int>(offset));
}

INSTANTIATE_TEST_SUITE_P(JtagHilNode, SyncEcho, ::testing::Values(0u, 7u, 31u));

struct FrameCase {
  std::uint32_t registerLength;
  unsigned inputWidth;
  unsigned outputWidth;
  std::size_t frameCount;
  bool junk;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << "register of " << c.registerLength << " bits, " << c.inputWidth << " bits in, " << c.outputWidth
      << " bits out, " << c.frameCount << " frames" << (c.junk ? ", junk between them" : "");
}

class Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Frames, EachValidFrameIsAnsweredByTheDesignTwoFramesLater) {
  const FrameCase& fc = GetParam();
  const std::size_t f = fc.registerLength / 8;
  const std::uint64_t inputMask = (std::uint64_t(1) << fc.inputWidth) - 1;
  const std::uint64_t outputMask = (std::uint64_t(1) << fc.outputWidth) - 1;
  // The design: 3 x + 1 in the output width, the input decoded bit by bit.
  std::vector<std::uint64_t> seen;
  jtagsim::HilConfig config;
  config.designId = 1;
  config.inputWidth = fc.inputWidth;
  config.outputWidth = fc.outputWidth;
  config.registerLength = fc.registerLength;
  config.offset = 3;
  const unsigned outputWidth = fc.outputWidth;
  config.design = [&seen, outputWidth](const std::vector<std::uint8_t>& input) {
    const std::uint64_t x = bitsOf(input, 0, static_cast<unsigned>(8 * input.size()));
    seen.push_back(x);
    // One byte more than the width needs, and every bit past the width set:
    // the node must leave them out of the answer.
    std::vector<std::uint8_t> output((outputWidth + 7) / 8 + 1, 0);
    putBits(output, 0, 3 * x + 1, outputWidth);
    putBits(output, outputWidth, ~std::uint64_t(0), static_cast<unsigned>(8 * output.size() - outputWidth));
    return output;
  };
  jtagsim::World world;
  jtag_worlds::hilWorld(world, config);
  OZI_OPEN* node = jtag_test::openStandardHil();
  ASSERT_NE(node, nullptr);
  writeOffset(node, 3, jtag_test::offsetWidth(fc.inputWidth, fc.outputWidth));

  std::mt19937_64 random(fc.registerLength * 31 + fc.frameCount);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::uint64_t> inputs;
    for (std::size_t k = 0; k < fc.frameCount; ++k) inputs.push_back(random() & inputMask);
    seen.clear();
    const std::vector<std::uint8_t> read = transfer(node, writeArea(inputs, fc.inputWidth, f, {}, fc.junk));
    ASSERT_EQ(read.size(), (fc.frameCount + 2) * f);
    // The first two answer frames come before any frame was answered.
    for (std::size_t i = 0; i < 2 * f; ++i) EXPECT_EQ(read[i], 0) << "byte " << i;
    for (std::size_t k = 0; k < fc.frameCount; ++k) {
      const std::size_t at = 8 * (2 * f + k * f);
      EXPECT_EQ(bitsOf(read, at, fc.outputWidth), (3 * inputs[k] + 1) & outputMask) << "slot " << k;
      for (std::size_t bit = fc.outputWidth; bit < 8 * f; ++bit)
        EXPECT_FALSE(bitOf(read, at + bit)) << "slot " << k << " bit " << bit;
    }
    EXPECT_EQ(seen, inputs);
  }
}

INSTANTIATE_TEST_SUITE_P(JtagHilNode, Frames,
                         ::testing::Values(FrameCase{16, 8, 8, 1, false}, FrameCase{16, 8, 8, 4, false},
                                           FrameCase{36, 24, 16, 1, false}, FrameCase{36, 24, 16, 4, false},
                                           FrameCase{16, 9, 11, 4, true}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           return "register" + std::to_string(info.param.registerLength) + "_in" +
                                  std::to_string(info.param.inputWidth) + "_frames" +
                                  std::to_string(info.param.frameCount);
                         });

TEST(JtagHilNode, FramesWithoutTheValidFlagAreAnsweredWithZerosAndNotComputed) {
  jtagsim::World world;
  unsigned calls = 0;
  const jtagsim::HilConfig config = countedAllOnes(calls);
  jtag_worlds::hilWorld(world, config);
  OZI_OPEN* node = jtag_test::openStandardHil();
  ASSERT_NE(node, nullptr);
  writeOffset(node, jtag_worlds::kOffset, 5);
  const std::vector<std::uint8_t> read = transfer(node, writeArea({1, 2, 3, 4}, 24, 4, {1, 2}));
  EXPECT_EQ(calls, 2u);
  EXPECT_EQ(bitsOf(read, 8 * (8 + 0), 32), 0xFFFFu);
  EXPECT_EQ(bitsOf(read, 8 * (8 + 4), 32), 0u);
  EXPECT_EQ(bitsOf(read, 8 * (8 + 8), 32), 0u);
  EXPECT_EQ(bitsOf(read, 8 * (8 + 12), 32), 0xFFFFu);
}

TEST(JtagHilNode, WithoutTheRightOffsetEveryFrameIsZeroAndTheLogSaysSo) {
  for (const int written : {-1, 6, 8}) {
    SCOPED_TRACE(written);
    jtagsim::World world;
    unsigned calls = 0;
    const jtagsim::HilConfig config = countedAllOnes(calls);
    jtagsim::Node& hil = jtag_worlds::hilWorld(world, config);
    OZI_OPEN* node = jtag_test::openStandardHil();
    ASSERT_NE(node, nullptr);
    if (written >= 0) writeOffset(node, static_cast<std::uint32_t>(written), 5);
    const std::vector<std::uint8_t> read = transfer(node, writeArea({1, 2}, 24, 4));
    EXPECT_FALSE(hil.synchronised());
    EXPECT_EQ(calls, 0u);
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], 0) << "byte " << i;
    EXPECT_EQ(world.log().back(),
              "note: node 1 is not synchronised: its data frames are answered with zeros");

    // The configured offset mends it.
    writeOffset(node, jtag_worlds::kOffset, 5);
    const std::vector<std::uint8_t> good = transfer(node, writeArea({1, 2}, 24, 4));
    EXPECT_TRUE(hil.synchronised());
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(bitsOf(good, 8 * 8, 16), 0xFFFFu);
    EXPECT_EQ(world.log().back(), "ozi_flush(node 1) -> 0");
  }
}

TEST(JtagHilNode, SelectingTheClearOverlayResetsAStatefulDesign) {
  jtagsim::World world;
  unsigned counter = 0;
  jtagsim::HilConfig config = jtag_worlds::standardHil();
  config.design = [&counter](const std::vector<std::uint8_t>&) {
    ++counter;
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(counter), 0};
  };
  config.reset = [&counter] { counter = 0; };
  jtagsim::Node& hil = jtag_worlds::hilWorld(world, config);
  OZI_OPEN* node = jtag_test::openStandardHil();
  ASSERT_NE(node, nullptr);
  writeOffset(node, jtag_worlds::kOffset, 5);

  auto answers = [node] {
    const std::vector<std::uint8_t> read = transfer(node, writeArea({0, 0, 0}, 24, 4));
    return std::vector<std::uint64_t>{bitsOf(read, 64, 16), bitsOf(read, 96, 16), bitsOf(read, 128, 16)};
  };
  EXPECT_EQ(answers(), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(answers(), (std::vector<std::uint64_t>{4, 5, 6}));
  ASSERT_EQ(ozi_access_overlay(node, 1, nullptr), OZI_SUCCESS);
  EXPECT_EQ(hil.resets(), 0u);  // selected at the next flush
  EXPECT_EQ(answers(), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(hil.resets(), 1u);
  // The clear leaves the node synchronised.
  EXPECT_TRUE(hil.synchronised());
}

TEST(JtagHilNode, ADesignThatThrowsEndsTheFlushAndDropsTheRestOfItsQueue) {
  jtagsim::World world;
  bool fail = true;
  jtagsim::HilConfig config = jtag_worlds::standardHil();
  config.design = [&fail](const std::vector<std::uint8_t>&) {
    if (fail) throw std::runtime_error("design fault");
    return std::vector<std::uint8_t>{1, 0};
  };
  jtagsim::Node& hil = jtag_worlds::hilWorld(world, config);
  OZI_OPEN* node = jtag_test::openStandardHil();
  ASSERT_NE(node, nullptr);
  writeOffset(node, jtag_worlds::kOffset, 5);
  std::vector<std::uint8_t> write = writeArea({5}, 24, 4);
  std::vector<std::uint8_t> read(write.size(), 0xEE);
  ASSERT_EQ(ozi_access_overlay(node, 0, nullptr), OZI_SUCCESS);
  ASSERT_EQ(ozi_access_dr(node, 96, 0x11, 0, 96, write.data(), 0, 96, read.data()), OZI_SUCCESS);
  ASSERT_EQ(ozi_access_overlay(node, 3, nullptr), OZI_SUCCESS);
  EXPECT_THROW(ozi_flush(node), std::runtime_error);
  EXPECT_EQ(read[0], 0xEE);
  EXPECT_EQ(hil.selectedOverlay(), 0u);  // the selection after the scan was dropped
  EXPECT_TRUE(hil.locked());
  fail = false;
  EXPECT_EQ(transfer(node, write)[8], 1);
}

TEST(JtagHilNode, ConfigurationsTheRomOrTheFramesCannotHoldAreRefused) {
  jtagsim::World world;
  jtagsim::Hub& hub = jtag_worlds::hubWithoutNodes(world);
  jtagsim::HilConfig config = jtag_worlds::standardHil();
  config.inputWidth = 65536;
  EXPECT_THROW(hub.addHilNode(config), std::invalid_argument);
  config = jtag_worlds::standardHil();
  config.outputWidth = 70000;
  EXPECT_THROW(hub.addHilNode(config), std::invalid_argument);
  config = jtag_worlds::standardHil();
  config.registerLength = 7;
  EXPECT_THROW(hub.addHilNode(config), std::invalid_argument);
  EXPECT_EQ(hub.nodeCount(), 0u);
}

}  // namespace jtag_hil_node_test
