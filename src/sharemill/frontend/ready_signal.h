#pragma once
// The ready signal of a subsystem to fold. The folded machine has no Ready
// blocks: ElideReadyBlocksPass removes them from the marked model, records
// whether there were any ("foldingHasIdleState" "true" or "false", which
// gives the machine an idle state) and records on the output block the
// name of the port each one fed ("outputReadyPortName").
// FlagReadyOnChannelOutPass then follows each such ready output out through
// the instances of its model, through blocks of one input and one output
// and further output blocks, to the channel-out blocks it reaches, and
// records on each the name of its port that carries the signal
// ("channelOutReadyPortName").

#include <vector>

#include "vorsk/pass.h"
#include "vorsk/refbase.h"

namespace vorsk {
class Block;
class ModelTreePass;
class Port;
} // namespace vorsk

namespace folder {

class ElideReadyBlocksPass : public vorsk::ModelPass {
  VORSK_PASS_MEMBERS(ElideReadyBlocksPass);

public:
  ElideReadyBlocksPass();
  ~ElideReadyBlocksPass() override;
  using vorsk::ModelPass::apply;
  // A Ready block whose output does not feed exactly one port of an output
  // block rejects the model with a SharemillException naming the block.
  void apply(vorsk::ModelPassContext& context) override;
};

class FlagReadyOnChannelOutPass : public vorsk::Pass {
  VORSK_PASS_MEMBERS(FlagReadyOnChannelOutPass);

public:
  FlagReadyOnChannelOutPass();
  ~FlagReadyOnChannelOutPass() override;
  void declare(vorsk::PassDeclarations& declarations) override;
  void apply(vorsk::PassContext& context) override;

private:
  // The channel-out ports that the named input of the block reaches, in
  // the order the breadth-first walk reaches them.
  std::vector<vorsk::Port*> getConnectedChannelOutBlocks(vorsk::ModelTreePass& tree, vorsk::Block* block,
                                                         const vorsk::PureValueRef& portName);
};

} // namespace folder
