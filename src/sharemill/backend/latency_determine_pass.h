#pragma once
// Block annotations of the folding back end. RecordChanInOutVectorInfoPass
// records on every channel-in and channel-out block of a model (with a
// reference chain) the vector width of each of its signals, as the tuple
// "recVectorWidths": valid, channel, then the numbered data signals from 0;
// a channel-in block is measured over its ports, a channel-out block over
// its wires, the packet-begin signal left out. The width of a signal is the
// length of its type's first vector dimension, 1 for a scalar. A channel
// block lacking one of these signals is skipped.
//
// LatencyDeterminePass records on every block of a model (with a reference
// chain) the cycles from its inputs to its outputs, "latencyOfBlock": 0 for
// boundary, type-pin and model blocks and for blocks without ports or
// wires; every other block is copied into a one-block model of a private
// scratch design (generated into "junk/"), and all of them are generated
// together by one run of the decomposition passes and the generation pass,
// whose core models report the latency.

#include "vorsk/pass.h"

namespace folder {

class RecordChanInOutVectorInfoPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(RecordChanInOutVectorInfoPass);

public:
  RecordChanInOutVectorInfoPass();
  ~RecordChanInOutVectorInfoPass() override;
  void declare(vorsk::PassDeclarations& declarations) override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;
};

class LatencyDeterminePass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(LatencyDeterminePass);

public:
  LatencyDeterminePass();
  ~LatencyDeterminePass() override;
  void declare(vorsk::PassDeclarations& declarations) override;
  using vorsk::ModelPass::apply;
  void apply(vorsk::ModelPassContext& context) override;
};

} // namespace folder
