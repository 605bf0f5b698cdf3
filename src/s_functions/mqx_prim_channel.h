#pragma once
// Channel blocks and folding support: the post-compile commands that check
// and build the channel and buffer blocks' objects, the folded channel-out
// buffer, the hardware ordering of a channel block's signals and the
// demultiplexer's data with its validator.

#include <cstdint>
#include <vector>

#include "mqx_prim_helper.h"

// The channel demultiplexer's table (kind 54): which input element carries
// each channel, which outputs select each channel, and the held outputs.
class PDemuxData {
public:
  // Parameter 10: the number of input channels; parameter 9: the channel of
  // each output (rounded half up). vecWidth is input 0's vector width.
  PDemuxData(SimStruct* S, int vecWidth, bool complex);
  ~PDemuxData();
  PDemuxData(const PDemuxData&) = delete;
  PDemuxData& operator=(const PDemuxData&) = delete;

  std::uint64_t numInputChans = 0;
  int numOutputs = 0;
  int complexity = 1;
  int vecWidth = 1;
  std::uint64_t chansPerElement = 1;
  std::vector<int> elementOfChannel;
  std::vector<std::vector<int>> outputsOfChannel;
  std::vector<simulation::WideTypedFormat> values;
};
