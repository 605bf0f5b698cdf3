// Frame coding of the HDL-import link over byte buffers: the layouts of the
// frame kinds, the size field of an oversized data block, decoding of short
// and partial frames, and the frame length the stream reader relies on.

#include "import_utils/common/types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace import_utils {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes encoded(const command_type& command) {
  uint8_t buffer[max_frame_size];
  std::memset(buffer, 0xee, sizeof buffer);
  std::size_t n = encode_command(command, buffer);
  return Bytes(buffer, buffer + n);
}

TEST(FrameCoding, EachCodeHasItsLayout) {
  uint8_t data[3] = {0x11, 0x22, 0x33};
  struct Case {
    int32_t code;
    uint8_t parameter;
    uint16_t dataSize;
    Bytes expected;
  } cases[] = {
      {0, 9, 3, {0x00}},
      {1, 9, 3, {0x01}},
      {5, 9, 3, {0x05, 0x09}},
      {7, 0xab, 3, {0x07, 0xab}},
      {2, 9, 3, {0x02, 0x09, 0x03, 0x00, 0x11, 0x22, 0x33}},
      // Only the low 8 bits of the code go out; 0x105 is laid out as code 5.
      {0x105, 4, 3, {0x05, 0x04}},
      {0x100, 4, 3, {0x00}},
      {255, 1, 2, {0xff, 0x01, 0x02, 0x00, 0x11, 0x22}},
  };
  for (const Case& c : cases) {
    command_type command;
    command.code = c.code;
    command.parameter = c.parameter;
    command.data_size = c.dataSize;
    command.data = data;
    EXPECT_EQ(encoded(command), c.expected) << "code " << c.code;
  }
}

TEST(FrameCoding, OversizedDataSendsOneFullFrameWithTheWholeSize) {
  std::vector<uint8_t> data(1500);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  command_type command;
  command.code = 3;
  command.parameter = 1;
  command.data_size = 1500;
  command.data = data.data();
  Bytes frame = encoded(command);
  ASSERT_EQ(frame.size(), max_frame_size);
  EXPECT_EQ(frame[2] | (frame[3] << 8), 1500);
  EXPECT_TRUE(std::equal(frame.begin() + 4, frame.end(), data.begin()));

  uint8_t received[max_data_size];
  std::memset(received, 0x5a, sizeof received);
  command_type decoded;
  decoded.data = received;
  decode_command(frame.data(), frame.size(), decoded);
  EXPECT_TRUE(decoded.valid);
  EXPECT_FALSE(decoded.complete);
  EXPECT_EQ(decoded.data_size, 1500);
  EXPECT_EQ(received[0], 0x5a) << "an incomplete frame copies nothing";
}

TEST(FrameCoding, DecodingChecksTheFieldsItsCodeNeeds) {
  struct Case {
    const char* name;
    Bytes frame;
    bool valid;
    bool complete;
    int32_t code;
    Bytes data; // copied data (empty: nothing copied)
  } cases[] = {
      {"code 0 alone", {0x00}, true, false, 0, {}},
      {"code 1 alone", {0x01}, true, false, 1, {}},
      {"code 5 without its parameter", {0x05}, false, false, 5, {}},
      {"code 7 with its parameter", {0x07, 0x03}, true, false, 7, {}},
      {"code 2 with three bytes", {0x02, 0x01, 0x02}, false, false, 2, {}},
      {"10 announced, 6 arrived", {0x02, 0x01, 0x0a, 0x00, 1, 2, 3, 4, 5, 6}, true, false, 2, {}},
      {"3 announced, 3 arrived", {0x04, 0x01, 0x03, 0x00, 7, 8, 9}, true, true, 4, {7, 8, 9}},
      // A data frame of no data cannot be encoded again: refused.
      {"size field 0", {0x04, 0x01, 0x00, 0x00}, false, false, 4, {}},
      {"empty buffer", {}, false, false, 0, {}},
  };
  for (const Case& c : cases) {
    uint8_t buffer[max_data_size];
    std::memset(buffer, 0x5a, sizeof buffer);
    command_type decoded;
    // Left over from an earlier frame: decoding must clear both flags.
    decoded.valid = true;
    decoded.complete = true;
    decoded.data = buffer;
    decode_command(c.frame.data(), c.frame.size(), decoded);
    EXPECT_EQ(decoded.valid, c.valid) << c.name;
    EXPECT_EQ(decoded.complete, c.complete) << c.name;
    if (!c.frame.empty()) {
      EXPECT_EQ(decoded.code, c.code) << c.name;
    }
    EXPECT_EQ(Bytes(buffer, buffer + c.data.size()), c.data) << c.name;
    EXPECT_EQ(buffer[c.data.size()], 0x5a) << c.name << ": no byte past the data is written";
  }
}

TEST(FrameCoding, EveryValidFrameOfAPeerCanBeSentBack) {
  // Every code with the size fields around the limits: a frame that decodes
  // as valid is encoded again without the encoder's assertion ending the
  // program, and a complete one gives back the very bytes received.
  std::vector<uint8_t> data(max_data_size + 4);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  for (int code = 0; code < 256; ++code) {
    for (uint16_t size : {0, 1, 2, 1019, 1020, 1021, 65535}) {
      Bytes frame = {static_cast<uint8_t>(code), 0x11, static_cast<uint8_t>(size & 0xff),
                     static_cast<uint8_t>(size >> 8)};
      frame.insert(frame.end(), data.begin(), data.begin() + std::min<std::size_t>(size, max_data_size));
      frame.resize(std::min(frame.size(), max_frame_size));
      std::vector<uint8_t> buffer(max_data_size);
      command_type received;
      received.data = buffer.data();
      decode_command(frame.data(), frame.size(), received);
      if (!received.valid) {
        EXPECT_EQ(size, 0) << "code " << code;
        continue;
      }
      Bytes again = encoded(received);
      const std::size_t length = frame_length(frame.data(), frame.size());
      if (received.complete || length <= 2) {
        frame.resize(length);
        EXPECT_EQ(again, frame) << "code " << code << ", size " << size;
      }
    }
  }
}

TEST(FrameCoding, ACompleteFrameIsNotCopiedIntoAMissingBuffer) {
  Bytes frame = {0x02, 0x00, 0x02, 0x00, 1, 2};
  command_type decoded;
  decode_command(frame.data(), frame.size(), decoded);
  EXPECT_TRUE(decoded.valid);
  EXPECT_FALSE(decoded.complete);
}

TEST(FrameCoding, RoundTripOfEveryDataSizeUpToOneFrame) {
  std::vector<uint8_t> data(max_data_size);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 5);
  for (uint16_t size : {1, 2, 16, 511, 1019, 1020}) {
    command_type command;
    command.code = 9;
    command.parameter = 0x42;
    command.data_size = size;
    command.data = data.data();
    Bytes frame = encoded(command);
    ASSERT_EQ(frame.size(), 4u + size);
    EXPECT_EQ(frame_length(frame.data(), frame.size()), frame.size());
    std::vector<uint8_t> out(max_data_size);
    command_type decoded;
    decoded.data = out.data();
    decode_command(frame.data(), frame.size(), decoded);
    EXPECT_TRUE(decoded.valid && decoded.complete) << size;
    EXPECT_EQ(decoded.parameter, 0x42);
    EXPECT_EQ(decoded.data_size, size);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + size, data.begin())) << size;
  }
}

TEST(FrameCoding, FrameLengthFollowsFromTheFirstBytes) {
  struct Case {
    Bytes start;
    std::size_t length;
  } cases[] = {
      {{}, 1},
      {{0x00}, 1},
      {{0x01, 0x09, 0x09}, 1},
      {{0x05}, 2},
      {{0x07, 0x01}, 2},
      {{0x02}, 4},
      {{0x02, 0x00, 0x10}, 4},
      {{0x02, 0x00, 0x10, 0x00}, 20},
      {{0x02, 0x00, 0xfc, 0x03}, 1024},            // 1020 bytes
      {{0x02, 0x00, 0xdc, 0x05}, 1024},            // 1500 announced: one full frame
      {{0x02, 0x00, 0x00, 0x00}, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frame_length(c.start.data(), c.start.size()), c.length) << c.start.size() << " bytes";
}

// The data block's limit of 1020 bytes, at the limit and one past it: 1020
// bytes fill one frame of 1024 bytes and arrive whole; 1021 announced send
// the same full frame (the size field says 1021) and decode as valid but not
// complete, with nothing copied.
TEST(FrameCoding, DataSizesAtTheLimitAndOnePast) {
  std::vector<uint8_t> data(1021);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
  struct Row {
    uint16_t size;
    bool complete;
  };
  for (const Row row : {Row{1020, true}, Row{1021, false}}) {
    SCOPED_TRACE(row.size);
    command_type command;
    command.code = 6;
    command.parameter = 9;
    command.data_size = row.size;
    command.data = data.data();
    const Bytes frame = encoded(command);
    ASSERT_EQ(frame.size(), max_frame_size);
    EXPECT_EQ(frame[2] | (frame[3] << 8), row.size);
    EXPECT_EQ(frame_length(frame.data(), frame.size()), max_frame_size);
    std::vector<uint8_t> out(max_data_size + 1, 0x5a);
    command_type decoded;
    decoded.data = out.data();
    decode_command(frame.data(), frame.size(), decoded);
    EXPECT_TRUE(decoded.valid);
    EXPECT_EQ(decoded.complete, row.complete);
    EXPECT_EQ(decoded.data_size, row.size);
    if (row.complete) {
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + row.size, data.begin()));
    } else {
      EXPECT_EQ(out[0], 0x5a) << "an incomplete block copies nothing";
    }
    EXPECT_EQ(out[max_data_size], 0x5a) << "no byte past one frame's data is written";
  }
}

} // namespace
} // namespace import_utils
