#pragma once
// The stall/valid check. A stall/valid region of a model is what lies
// between its stall-enter and stall-exit blocks, found by a breadth-first
// flood from each stall block over the data connections in both directions.
// Delays, registers, FIFOs, loops and for-loops are not supported inside a
// region; StallValidCheckPass reports each one it finds, and stall blocks
// that the flood meets in a sub-model, as keyed errors.

#include <set>
#include <vector>

#include "vorsk/pass.h"

namespace vorsk {

class Block;
class Model;

namespace sv_region_extraction {

// The state of one extraction, shared by all scans of one model.
struct SvScanningWork {
  // Every block already taken from a scan queue and processed.
  std::set<const Block*> visitedBlocks;
  // The same blocks in processing order.
  std::vector<const Block*> regionBlocks;
};

// Floods one region from the start block. A model block whose model has the
// timing mode of the model that holds it is entered (the flood goes on
// inside and not behind it); one of another mode is passed like any other
// block. Stall blocks met outside the top model are reported as
// "STALLVALID_ENTEROREXIT_DIFFERENT_MODEL" {topModel, model, block}; a model
// block without a model as "STALLVALID_MODEL_BLOCK_WITHOUT_MODEL" {block,
// model, topModel}, and it is then passed like any other block.
void scanFromBlock(SvScanningWork& work, const Model& top, const Block& start);

// The blocks of all stall/valid regions of the model, in processing order.
std::vector<const Block*> collectRegionBlocks(const Model& model);

} // namespace sv_region_extraction

class StallValidCheckPass : public ModelPass {
  VORSK_PASS_MEMBERS(StallValidCheckPass);

public:
  StallValidCheckPass();
  ~StallValidCheckPass() override;
  using ModelPass::apply;
  // Reports "STALLVALID_UNSUPPORTED_BLOCK" {blockType, block, model} for
  // every block of an unsupported kind in the model's regions.
  void apply(ModelPassContext& context) override;
};

} // namespace vorsk
