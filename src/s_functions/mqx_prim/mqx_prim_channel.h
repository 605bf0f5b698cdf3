#pragma once
// Channel blocks and folding support: the post-compile commands that check
// and build the channel and buffer blocks' objects, the folded channel-out
// buffer, the demultiplexer's table with its validator, and the stimulus
// recording of blocks at the boundary of a generated subsystem.

#include <cstdint>
#include <vector>

#include "mqx_prim_helper.h"

// A channel block without a packet-begin port may not stand in a subsystem
// whose folding block has more than one channel (ALUFOLDING_NO_PACKET_BEGIN).
class PacketBeginChecker : public PostCompileCommand {
public:
  explicit PacketBeginChecker(SimStruct* S) : m_block(S) {}
  void execute(CControl* control) override;

  SimStruct* m_block;
};

// Builds the channel-out buffer after compilation and stores it in the
// legacy work object: the folded buffer when the block's subsystem has an
// ALU folding block and a signals block and the feature "PerformFolding" is
// off, the flat buffer otherwise. Then runs the buffer's set-up (latency,
// binding, correction) at once.
class ChannelOutFactory : public PostCompileCommand {
public:
  // dataWidths: the vector widths of the data outputs; target: where the
  // buffer is stored (the work object owns what is stored there).
  ChannelOutFactory(int numOutputs, int numDataOutputs, std::vector<int> dataWidths, SimStruct* S,
                    PInOutBuffer** target)
      : m_numOutputs(numOutputs), m_numDataOutputs(numDataOutputs), m_widths(std::move(dataWidths)), m_block(S),
        m_target(target) {}
  void execute(CControl* control) override;

  int m_numOutputs;
  int m_numDataOutputs;
  std::vector<int> m_widths;
  SimStruct* m_block;
  PInOutBuffer** m_target;
};

// The channel-out buffer of a folded subsystem: a packet begin starts a
// capture window of `channels` steps in which the captured values are played
// out, the packet-begin (or, without that port, the valid) signal high in the
// first step only. After the window the outputs are 0, or with `latch` the
// last values.
class PChannelOutAluFold : public PChannelOut {
public:
  PChannelOutAluFold(int channels, int numDataOutputs, const std::vector<int>& vecWidths,
                     const std::vector<bool>& complexities, bool latch)
      : PChannelOut(numDataOutputs, vecWidths, complexities), latch(latch), channels(channels) {}

  // A packet begin (the first, or any while `restart` is set) restarts the
  // window; values are stored only while capturing. Answers the port's
  // value count either way.
  int capture(int dataPort, int packetBegin, int valid, int channel,
              const simulation::WideTypedFormat* values) override;
  int emit(const ChannelBlockdex& layout, simulation::WideTypedFormat* outputs) override;

  std::uint8_t lastValid = 0;
  int lastChannel = 0;
  bool latch;
  int channels;
  bool restart = true;
  bool started = false;
  int count = 0;
  bool capturing = false;
};

// The channel demultiplexer's table (P_DEMUX): which input element carries
// each channel, which outputs select each channel, and the held outputs.
class PDemuxData {
public:
  // Parameter 10: the number of input channels; parameter 9: the channel of
  // each output (rounded half up; validateDemux has refused channels out of
  // range, an internal restriction here). vecWidth: input 0's vector width.
  PDemuxData(SimStruct* S, int vecWidth, bool complex);
  virtual ~PDemuxData();
  PDemuxData(const PDemuxData&) = delete;
  PDemuxData& operator=(const PDemuxData&) = delete;

  std::uint64_t numInputChans = 0;
  std::uint64_t numOutputs = 0;
  std::int64_t complexity = 1;
  std::int64_t vecWidth = 1;
  std::uint64_t chansPerElement = 1;
  std::vector<std::int64_t> elementOfChannel;
  std::vector<std::vector<std::int64_t>> outputsOfChannel;
  std::vector<simulation::WideTypedFormat> values;
};

// Each element of parameter 9, rounded half up (floor of the element + 0.5),
// must be a channel from 0 to
// parameter 10 - 1: DEMUX_VECTOR_INDEX_BELOW_ZERO or DEMUX_VECTOR_INDEX_TOOBIG
// ("block", "outchan", "index") for the first that is not. Values beyond the
// 32-bit range are refused the same way (the index printed saturated).
void validateDemux(SimStruct* S, PBlockPortInfo& ports);

// Stimulus recording of a block at the boundary of a generated subsystem,
// called once per output step after the outputs are written. slotWork is the
// work object of the block's slot 0 (it keeps the stimulus file and the
// recording flag), work the one that ran the step (the same, or a channel's
// work object of a PWorkChannelVector). On the first call with the flag set:
// the file is opened when the block's subsystem has a generated model with
// an interface unit under the block's path, the control object generates
// hardware and test benches, and the block is a channel or buffer block (any
// kind with the internal-stimulus debug switch); otherwise the flag is
// cleared. With a file, one line of the step's signals in hardware order:
// P_CHANNELIN its inputs, P_CHANNELOUT its outputs, P_GPIN its inputs,
// others their outputs.
void recordBoundaryStimulus(SimStruct* S, PWork* slotWork, PWork* work, const simulation::WideTypedFormat* inputs,
                            const simulation::WideTypedFormat* outputs);

// One stimulus line: each signal as ceil(w / 32) words of 32 bits, least
// significant first (two's complement), printed "%d ", the last word masked
// to its remaining bits; then a line break.
void writeStimulusLine(std::FILE* file, const SignalsInHardwareOrder& signals);
