#pragma once
// The legacy work object: the work object of every block kind without a
// factory (or whose factory declined the block). Its step hands the block to
// the S-function's output callback, which computes the block's operation
// with computeLegacyOutputs from the per-kind data the object keeps.

#include "mqx_prim_channel.h"
#include "mqx_prim_helper.h"

// The work object of blocks that no factory serves. Its constructor sets the
// inputs exempt from fraction alignment per kind, builds the per-kind data
// and, for buffer and channel blocks, queues their post-compile commands.
class PWorkLegacy : public PWork {
public:
  PWorkLegacy(SimStruct* S, PBlockPortInfo& ports);
  ~PWorkLegacy() override;

  // Always -1: the output callback computes the block (computeLegacyOutputs).
  int executeStep(StepParam& step) override;

  // The per-kind data; which member is set depends on the kind.
  // P_COUNTLEADING: 0 count leading zeroes, 1 ones, 2 digits.
  int countLeadingMode = 0;
  // P_CONVERT.
  std::unique_ptr<PConvertData> convert;
  // P_CHANNELIN (a PChannelIn), P_GPIN and P_GPOUT; P_CHANNELOUT's
  // channel-out buffer is stored here by its post-compile factory (null until then).
  PInOutBuffer* buffer = nullptr;
  // P_CORDIC: one angle table per flat output value of output 0, built on
  // first use.
  std::vector<simulation::WideTypedFormat*> cordicCells;
  // P_DEMUX.
  std::unique_ptr<PDemuxData> demux;
  // P_CHANNELIN and P_CHANNELOUT: the port layout, read from the block once.
  std::unique_ptr<ChannelBlockdex> channelLayout;
};

// The factory of the legacy work object (the registry's fallback).
PWork* createLegacyWork(SimStruct* S, PBlockPortInfo& ports);

// Computes the block's outputs when its work object's step answered -1:
// runs the operation of the block's kind on the step's flat input and output
// values (ports in order, real part before imaginary part). `work` must be a
// PWorkLegacy (internal restriction "pLegacy != NULL" otherwise). Task id -2
// is the host's minor time step: channel-out blocks neither capture nor emit
// in it. Answers 0; kinds without an operation leave the outputs as they
// are.
int computeLegacyOutputs(SimStruct* S, PWork* work, simulation::WideTypedFormat* inputs,
                         simulation::WideTypedFormat* outputs, int tid);
